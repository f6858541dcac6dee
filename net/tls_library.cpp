/*
 * Loads libssl.so.3 once per process on first use and binds a fixed set of OpenSSL entry points by
 * name into a TlsFunctions table. The function-local static in Loaded() makes that single attempt,
 * and C++ static initialization lets any thread be the first caller. TlsLibrary hands out the
 * table only when every binding succeeded; otherwise TlsLoadError returns the recorded reason.
 * Md5Digest draws on the same table, so the first digest may be what loads the library.
 */
#include "net/tls_library.h"

#include "net/shared_library.h"

namespace qunbot {
namespace {

// The soname the program was built against (Debian's libssl3); it brings libcrypto.so.3.
constexpr char kSslSoname[] = "libssl.so.3";

// Holds the outcome of the one load attempt: the bound table, whether every function was found,
// and the error text. `functions` starts value-initialized, so any pointer that is never bound
// stays null.
struct LoadedTls {
  TlsFunctions functions = {};
  bool ok = false;
  std::string error;

  // If opening fails, ok stays false and error already holds dlerror's text. The && chain stops at
  // the first missing symbol, so error names only that symbol and the entries after it stay null.
  // In that case ok is false and the table is never handed out.
  LoadedTls() {
    void* library = OpenSharedLibrary(kSslSoname, &error);
    if (library == nullptr) return;
    TlsFunctions& f = functions;
    // dlsym on libssl's handle also finds libcrypto's functions (its dependency).
    ok = BindFunction(library, "TLS_client_method", &f.client_method, &error) &&
         BindFunction(library, "SSL_CTX_new", &f.ctx_new, &error) &&
         BindFunction(library, "SSL_CTX_free", &f.ctx_free, &error) &&
         BindFunction(library, "SSL_CTX_ctrl", &f.ctx_ctrl, &error) &&
         BindFunction(library, "SSL_CTX_set_options", &f.ctx_set_options, &error) &&
         BindFunction(library, "SSL_CTX_set_verify", &f.ctx_set_verify, &error) &&
         BindFunction(library, "SSL_CTX_load_verify_locations", &f.ctx_load_verify_locations, &error) &&
         BindFunction(library, "SSL_CTX_set_default_verify_paths", &f.ctx_set_default_verify_paths, &error) &&
         BindFunction(library, "SSL_CTX_set_default_verify_dir", &f.ctx_set_default_verify_dir, &error) &&
         BindFunction(library, "X509_get_default_cert_dir", &f.default_cert_dir, &error) &&
         BindFunction(library, "X509_get_default_cert_dir_env", &f.default_cert_dir_env, &error) &&
         BindFunction(library, "SSL_CTX_use_certificate_chain_file", &f.ctx_use_certificate_chain_file, &error) &&
         BindFunction(library, "SSL_CTX_use_PrivateKey_file", &f.ctx_use_private_key_file, &error) &&
         BindFunction(library, "SSL_new", &f.ssl_new, &error) &&
         BindFunction(library, "SSL_free", &f.ssl_free, &error) &&
         BindFunction(library, "SSL_set_fd", &f.set_fd, &error) &&
         BindFunction(library, "SSL_ctrl", &f.ctrl, &error) &&
         BindFunction(library, "SSL_set1_host", &f.set1_host, &error) &&
         BindFunction(library, "SSL_get0_param", &f.get0_param, &error) &&
         BindFunction(library, "X509_VERIFY_PARAM_set1_ip_asc", &f.param_set1_ip_asc, &error) &&
         BindFunction(library, "SSL_connect", &f.connect, &error) &&
         BindFunction(library, "SSL_read", &f.read, &error) &&
         BindFunction(library, "SSL_write", &f.write, &error) &&
         BindFunction(library, "SSL_get_error", &f.get_error, &error) &&
         BindFunction(library, "SSL_get_verify_result", &f.get_verify_result, &error) &&
         BindFunction(library, "SSL_get1_session", &f.get1_session, &error) &&
         BindFunction(library, "SSL_set_session", &f.set_session, &error) &&
         BindFunction(library, "SSL_SESSION_dup", &f.session_dup, &error) &&
         BindFunction(library, "SSL_SESSION_free", &f.session_free, &error) &&
         BindFunction(library, "X509_verify_cert_error_string", &f.verify_error_string, &error) &&
         BindFunction(library, "ERR_get_error", &f.err_get_error, &error) &&
         BindFunction(library, "ERR_error_string_n", &f.err_error_string_n, &error) &&
         BindFunction(library, "ERR_clear_error", &f.err_clear_error, &error) &&
         BindFunction(library, "EVP_md5", &f.md5, &error) &&
         BindFunction(library, "EVP_Digest", &f.digest, &error);
    // The library stays loaded for the life of the process (contexts may outlive any caller).
  }
};

const LoadedTls& Loaded() {
  // A failed attempt is stored too and never retried: every later call sees the same ok == false
  // and the same error.
  static const LoadedTls loaded;  // made once, by the first caller on any thread
  return loaded;
}

}  // namespace

const TlsFunctions* TlsLibrary() { return Loaded().ok ? &Loaded().functions : nullptr; }

std::string TlsLoadError() { return Loaded().ok ? std::string() : Loaded().error; }

bool Md5Digest(const void* bytes, size_t size, unsigned char digest[16]) {
  const TlsFunctions* tls = TlsLibrary();
  if (tls == nullptr) return false;
  unsigned int length = 0;
  // EVP_Digest returns 1 on success. The length check also rejects any result that is not the 16
  // bytes the caller's buffer holds. The null argument is the engine, so the default
  // implementation is used.
  return tls->digest(bytes, size, digest, &length, tls->md5(), nullptr) == 1 && length == 16;
}

}  // namespace qunbot
