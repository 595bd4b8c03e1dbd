#pragma once
// libcurl, loaded on first use rather than linked. The MCP mode never makes an HTTP request and
// the desktop window needs none to start; a linked libcurl would make every start map the
// thirty-odd libraries it pulls in (TLS, Kerberos, LDAP, ...). Only curl's headers are used at
// build time.
//
// Header-only, because the desktop shell module (which links no module's compiled code) and
// the assistant both use it; each binary keeps its own loaded table.
//
// Threads: libcurl's global set-up must not run beside other threads using libcurl, so call
// curl_api() once on the main thread before handing work to a thread that uses the table.

#include <dlfcn.h>

#include <memory>
#include <string>
#include <type_traits>

#include <curl/curl.h>

#include "support/result.h"

namespace dayweaver {

// The libcurl functions the program calls, looked up in the library loaded at run time. Their
// types come from curl's own declarations, so a mismatch cannot compile.
struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_free) free;
  decltype(&curl_url_strerror) url_strerror;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// The library whose ABI the headers describe. Once loaded it stays until the process ends.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";

namespace detail {

inline Result<CurlApi> load_curl() {
  void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    return fail(std::string("the HTTP client could not be loaded (") + (error ? error : kCurlLibrary) + ")");
  }
  CurlApi api{};
  const char* missing = nullptr;
  auto find = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    if (!function && !missing) missing = name;
  };
  find(api.global_init, "curl_global_init");
  find(api.easy_init, "curl_easy_init");
  find(api.easy_setopt, "curl_easy_setopt");
  find(api.easy_perform, "curl_easy_perform");
  find(api.easy_getinfo, "curl_easy_getinfo");
  find(api.easy_strerror, "curl_easy_strerror");
  find(api.easy_cleanup, "curl_easy_cleanup");
  find(api.url, "curl_url");
  find(api.url_set, "curl_url_set");
  find(api.url_get, "curl_url_get");
  find(api.free, "curl_free");
  find(api.url_strerror, "curl_url_strerror");
  find(api.url_cleanup, "curl_url_cleanup");
  find(api.slist_append, "curl_slist_append");
  find(api.slist_free_all, "curl_slist_free_all");
  if (missing) {
    dlclose(library);
    return fail(std::string("the HTTP client ") + kCurlLibrary + " is too old (it has no " + missing + ")");
  }
  (void)api.global_init(CURL_GLOBAL_DEFAULT);  // a failed set-up shows as a failed easy_init() later
  return api;
}

}  // namespace detail

// Loaded and set up once, by the first call; a failure is kept and answered to every call.
inline const Result<CurlApi>& curl_api() {
  static const Result<CurlApi> api = detail::load_curl();
  return api;
}

// Releases libcurl's handles through the loaded table.
struct CurlCleanup {
  const CurlApi* api;
  void operator()(CURL* handle) const { api->easy_cleanup(handle); }
  void operator()(CURLU* url) const { api->url_cleanup(url); }
  void operator()(curl_slist* list) const { api->slist_free_all(list); }
};
using Curl = std::unique_ptr<CURL, CurlCleanup>;
using CurlUrl = std::unique_ptr<CURLU, CurlCleanup>;
using CurlHeaders = std::unique_ptr<curl_slist, CurlCleanup>;

}  // namespace dayweaver
