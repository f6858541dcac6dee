// libcurl, and the digest of libcrypto that travels with it, loaded when the first exchange needs
// them rather than when the program starts: a program that has not spoken HTTP yet (a window on
// its way to the screen) neither loads nor relocates the TLS stack's thirty-odd libraries.
//
// CurlLibrary() loads libcurl (dlopen, symbols bound at once, kept to itself) and runs
// curl_global_init, once per process; later calls return the same table. Null when the library or
// one of its functions is missing; CurlLoadError() then says why (dlerror's words). The table's
// functions are libcurl's own, called as documented there.
//
// Thread-safe: the first call may come from any thread; the table never changes afterwards.
#ifndef QUNBOT_NET_CURL_LIBRARY_H_
#define QUNBOT_NET_CURL_LIBRARY_H_

#include <curl/curl.h>

#include <string>

namespace qunbot {

struct CurlFunctions {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_share_cleanup) share_cleanup;
};

const CurlFunctions* CurlLibrary();
// Why CurlLibrary() is null; "" while it is not.
std::string CurlLoadError();

// MD5 of `bytes` into `digest` (16 bytes) with libcrypto's digest, loaded on first use like
// libcurl; false when it cannot be loaded or the digest fails.
bool Md5Digest(const void* bytes, size_t size, unsigned char digest[16]);

}  // namespace qunbot

#endif  // QUNBOT_NET_CURL_LIBRARY_H_
