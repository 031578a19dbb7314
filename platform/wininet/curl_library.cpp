/*
 * Loads libcurl at run time and gathers the functions used from it in one table of pointers.
 * LoadCurl opens the library and fills the table once per process; Curl then hands out that table
 * without checking it. Callers must therefore see LoadCurl return true before using a pointer from
 * Curl.
 */
#include "platform/wininet/curl_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace wininet {
namespace {

constexpr const char* kCurlLibrary = "libcurl.so.4";

CurlLibrary loaded;
bool available = false;

template <typename Function>
bool Bind(void* module, const char* name, Function& function) {
  // The pointer type is deduced from the table member, so `name` has to be the function that
  // member was declared for.
  function = reinterpret_cast<Function>(dlsym(module, name));
  return function != nullptr;
}

// Stops at the first missing symbol, leaving later pointers null, so a partly filled table counts
// as unavailable.
bool BindAll(void* module) {
  return module && Bind(module, "curl_easy_cleanup", loaded.easy_cleanup) &&
         Bind(module, "curl_easy_getinfo", loaded.easy_getinfo) && Bind(module, "curl_easy_init", loaded.easy_init) &&
         Bind(module, "curl_easy_pause", loaded.easy_pause) && Bind(module, "curl_easy_setopt", loaded.easy_setopt) &&
         Bind(module, "curl_free", loaded.free) && Bind(module, "curl_global_init", loaded.global_init) &&
         Bind(module, "curl_multi_add_handle", loaded.multi_add_handle) &&
         Bind(module, "curl_multi_info_read", loaded.multi_info_read) &&
         Bind(module, "curl_multi_init", loaded.multi_init) &&
         Bind(module, "curl_multi_perform", loaded.multi_perform) &&
         Bind(module, "curl_multi_poll", loaded.multi_poll) &&
         Bind(module, "curl_multi_remove_handle", loaded.multi_remove_handle) &&
         Bind(module, "curl_multi_wakeup", loaded.multi_wakeup) && Bind(module, "curl_share_init", loaded.share_init) &&
         Bind(module, "curl_share_setopt", loaded.share_setopt) &&
         Bind(module, "curl_slist_append", loaded.slist_append) &&
         Bind(module, "curl_slist_free_all", loaded.slist_free_all) && Bind(module, "curl_url", loaded.url) &&
         Bind(module, "curl_url_cleanup", loaded.url_cleanup) && Bind(module, "curl_url_get", loaded.url_get) &&
         Bind(module, "curl_url_set", loaded.url_set);
}

}  // namespace

bool LoadCurl() {
  static std::once_flag once;
  // Threads arriving together wait for the first to finish. A failure is remembered and not
  // retried.
  std::call_once(once, [] {
    available = BindAll(dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL));
    if (!available) std::fprintf(stderr, "wininet: cannot load %s: %s\n", kCurlLibrary, dlerror());
  });
  return available;
}

const CurlLibrary& Curl() { return loaded; }

}  // namespace wininet
