/*
 * Loads libcurl at run time into a table of its functions and runs curl_global_init, once per
 * process, through a function-local static that the first caller on any thread builds. CurlLibrary
 * and CurlLoadError both read that same LoadedCurl, so whichever is called first does the loading,
 * and the error text is fixed from then on. Md5Digest loads libcrypto's EVP_Digest and EVP_md5 on
 * its own first call, into a separate static, and reports failure instead of an error text.
 */
#include "net/curl_library.h"

#include "net/shared_library.h"

namespace qunbot {
namespace {

// The sonames the program was built against (Debian's libcurl4 and libssl3).
constexpr char kCurlSoname[] = "libcurl.so.4";
constexpr char kCryptoSoname[] = "libcrypto.so.3";

struct LoadedCurl {
  CurlFunctions functions = {};
  bool ok = false;
  std::string error;

  LoadedCurl() {
    void* library = OpenSharedLibrary(kCurlSoname, &error);
    if (library == nullptr) return;
    CurlFunctions& f = functions;
    // The && chain stops at the first symbol that cannot be bound, so `error` names that one; the
    // table may be partly filled, but CurlLibrary hides it whenever `ok` is false.
    ok = BindFunction(library, "curl_easy_init", &f.easy_init, &error) &&
         BindFunction(library, "curl_easy_cleanup", &f.easy_cleanup, &error) &&
         BindFunction(library, "curl_easy_reset", &f.easy_reset, &error) &&
         BindFunction(library, "curl_easy_setopt", &f.easy_setopt, &error) &&
         BindFunction(library, "curl_easy_perform", &f.easy_perform, &error) &&
         BindFunction(library, "curl_easy_getinfo", &f.easy_getinfo, &error) &&
         BindFunction(library, "curl_easy_strerror", &f.easy_strerror, &error) &&
         BindFunction(library, "curl_slist_append", &f.slist_append, &error) &&
         BindFunction(library, "curl_slist_free_all", &f.slist_free_all, &error) &&
         BindFunction(library, "curl_share_init", &f.share_init, &error) &&
         BindFunction(library, "curl_share_setopt", &f.share_setopt, &error) &&
         BindFunction(library, "curl_share_cleanup", &f.share_cleanup, &error);
    // curl_global_init is bound only here because it runs once and is not part of the table.
    decltype(&::curl_global_init) globalInit = nullptr;
    ok = ok && BindFunction(library, "curl_global_init", &globalInit, &error);
    // Runs only when every binding succeeded, since `ok` short-circuits the call.
    if (ok && globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      ok = false;
      error = "curl_global_init failed";
    }
    // The library stays loaded for the life of the process (handles may outlive any caller).
  }
};

const LoadedCurl& Loaded() {
  static const LoadedCurl loaded;  // made once, by the first caller on any thread
  return loaded;
}

// libcrypto's one-shot digest: EVP_Digest with EVP_md5 (opaque types as void*).
struct LoadedMd5 {
  using Md5Type = const void* (*)();
  using DigestFunction = int (*)(const void*, size_t, unsigned char*, unsigned int*, const void*, void*);
  Md5Type md5 = nullptr;
  DigestFunction digest = nullptr;

  LoadedMd5() {
    std::string error;
    void* library = OpenSharedLibrary(kCryptoSoname, &error);
    if (library == nullptr) return;
    // Either failure clears both pointers, so Md5Digest's single check on `digest` also covers
    // `md5`.
    if (!BindFunction(library, "EVP_md5", &md5, &error) || !BindFunction(library, "EVP_Digest", &digest, &error)) {
      md5 = nullptr;
      digest = nullptr;
    }
  }
};

}  // namespace

const CurlFunctions* CurlLibrary() {
  const LoadedCurl& loaded = Loaded();
  // A pointer into the static, valid for the rest of the process; null on any loading failure.
  return loaded.ok ? &loaded.functions : nullptr;
}

std::string CurlLoadError() {
  const LoadedCurl& loaded = Loaded();
  return loaded.ok ? std::string() : "libcurl: " + loaded.error;
}

bool Md5Digest(const void* bytes, size_t size, unsigned char digest[16]) {
  static const LoadedMd5 loaded;
  if (loaded.digest == nullptr) return false;
  unsigned int length = 0;
  // Accepted only when EVP_Digest reports 1 and wrote exactly 16 bytes.
  return loaded.digest(bytes, size, digest, &length, loaded.md5(), nullptr) == 1 && length == 16;
}

}  // namespace qunbot
