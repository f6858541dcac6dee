// A system library loaded when first needed (dlopen) instead of at program start, and its functions
// bound by name: for the libraries a program may never use in a run (the network stack before the
// first request, the workbook writer before the first export), so that starting does not load and
// relocate them.
//
// Any thread; each caller keeps what it loaded for the life of the process (nothing is unloaded).
#ifndef QUNBOT_NET_SHARED_LIBRARY_H_
#define QUNBOT_NET_SHARED_LIBRARY_H_

#include <dlfcn.h>

#include <string>

namespace qunbot {

// The library `soname` with its symbols bound at once and kept to itself; null (the reason in
// *error) when it cannot be loaded.
inline void* OpenSharedLibrary(const char* soname, std::string* error) {
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = ::dlerror();
    *error = reason != nullptr ? reason : soname;
  }
  return library;
}

// Binds `*function` to the symbol `name` of `library`; false (the reason in *error) when missing.
template <typename F>
bool BindFunction(void* library, const char* name, F* function, std::string* error) {
  *function = reinterpret_cast<F>(::dlsym(library, name));
  if (*function == nullptr) *error = std::string(name) + ": " + ::dlerror();
  return *function != nullptr;
}

}  // namespace qunbot

#endif  // QUNBOT_NET_SHARED_LIBRARY_H_
