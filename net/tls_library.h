// OpenSSL (libssl with its libcrypto), loaded when the first HTTPS exchange or the first digest
// needs it rather than when the program starts: a program that has not spoken HTTPS yet (a window
// on its way to the screen) neither loads nor relocates the TLS libraries.
//
// TlsLibrary() loads libssl (dlopen, symbols bound at once, kept to itself), once per process;
// OpenSSL initialises itself at first use, with the system's configuration (its minimum protocol
// and security level). Later calls return the same table. Null when the library or one of its functions is missing; TlsLoadError() then says
// why (dlerror's words). The table's functions are OpenSSL's own, called as documented there (the
// header's macros are spelled out with SSL_ctrl and SSL_CTX_ctrl).
//
// Thread-safe: the first call may come from any thread; the table never changes afterwards.
#ifndef QUNBOT_NET_TLS_LIBRARY_H_
#define QUNBOT_NET_TLS_LIBRARY_H_

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <string>

namespace qunbot {

struct TlsFunctions {
  decltype(&::TLS_client_method) client_method;
  decltype(&::SSL_CTX_new) ctx_new;
  decltype(&::SSL_CTX_free) ctx_free;
  decltype(&::SSL_CTX_ctrl) ctx_ctrl;
  decltype(&::SSL_CTX_set_options) ctx_set_options;
  decltype(&::SSL_CTX_set_verify) ctx_set_verify;
  decltype(&::SSL_CTX_load_verify_locations) ctx_load_verify_locations;
  decltype(&::SSL_CTX_set_default_verify_paths) ctx_set_default_verify_paths;
  decltype(&::SSL_CTX_set_default_verify_dir) ctx_set_default_verify_dir;
  decltype(&::X509_get_default_cert_dir) default_cert_dir;
  decltype(&::X509_get_default_cert_dir_env) default_cert_dir_env;
  decltype(&::SSL_CTX_use_certificate_chain_file) ctx_use_certificate_chain_file;
  decltype(&::SSL_CTX_use_PrivateKey_file) ctx_use_private_key_file;
  decltype(&::SSL_new) ssl_new;
  decltype(&::SSL_free) ssl_free;
  decltype(&::SSL_set_fd) set_fd;
  decltype(&::SSL_ctrl) ctrl;
  decltype(&::SSL_set1_host) set1_host;
  decltype(&::SSL_get0_param) get0_param;
  decltype(&::X509_VERIFY_PARAM_set1_ip_asc) param_set1_ip_asc;
  decltype(&::SSL_connect) connect;
  decltype(&::SSL_read) read;
  decltype(&::SSL_write) write;
  decltype(&::SSL_get_error) get_error;
  decltype(&::SSL_get_verify_result) get_verify_result;
  decltype(&::SSL_get1_session) get1_session;
  decltype(&::SSL_set_session) set_session;
  decltype(&::SSL_SESSION_dup) session_dup;
  decltype(&::SSL_SESSION_free) session_free;
  decltype(&::X509_verify_cert_error_string) verify_error_string;
  decltype(&::ERR_get_error) err_get_error;
  decltype(&::ERR_error_string_n) err_error_string_n;
  decltype(&::ERR_clear_error) err_clear_error;
  decltype(&::EVP_md5) md5;
  decltype(&::EVP_Digest) digest;
};

const TlsFunctions* TlsLibrary();
// Why TlsLibrary() is null; "" while it is not.
std::string TlsLoadError();

// MD5 of `bytes` into `digest` (16 bytes) with libcrypto's digest; false when the library cannot
// be loaded or the digest fails.
bool Md5Digest(const void* bytes, size_t size, unsigned char digest[16]);

}  // namespace qunbot

#endif  // QUNBOT_NET_TLS_LIBRARY_H_
