// libcurl, opened on its first use. The game makes its first request after its first frame, and
// libcurl brings some twenty libraries of its own (TLS, Kerberos, LDAP, SSH, IDN); loading them at
// the program's start cost a quarter of the dynamic loader's time before anything could be drawn.
// So nothing links libcurl: the functions of its interface that we call are defined here, and each
// looks up libcurl's own on its first call (the library is opened once, then every call goes
// straight through). A function missing here fails the link of whoever calls it; add it below.
//
// Where libcurl cannot be opened, the calls fail as libcurl fails when it cannot start: no
// handles, CURLE_FAILED_INIT and CURLM_INTERNAL_ERROR, which every caller handles already.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

#ifndef MB_CURL_SONAME
#error "MB_CURL_SONAME (the soname of libcurl, e.g. libcurl.so.4) is set by engine/net/CMakeLists.txt"
#endif

namespace {

void* Library() {
  static void* const handle = [] {
    void* h = dlopen(MB_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!h) std::fprintf(stderr, "[net] cannot open %s: %s\n", MB_CURL_SONAME, dlerror());
    return h;
  }();
  return handle;
}

// libcurl's definition of `name` (nullptr when the library or the function is missing). The
// handle's own lookup starts in libcurl, so it never finds the definitions below.
template <class Fn>
Fn Real(const char* name) {
  void* lib = Library();
  return lib ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
}

}  // namespace

// Each function keeps its pointer in a static of its own, looked up once (thread-safe).
#define MB_CURL_REAL(name) static const auto real = Real<decltype(&name)>(#name)
#define MB_CURL_FORWARD(name, fallback, ...) \
  MB_CURL_REAL(name);                        \
  return real ? real(__VA_ARGS__) : (fallback)
#define MB_CURL_FORWARD_VOID(name, ...) \
  MB_CURL_REAL(name);                   \
  if (real) real(__VA_ARGS__)

extern "C" {

CURLcode curl_global_init(long flags) { MB_CURL_FORWARD(curl_global_init, CURLE_FAILED_INIT, flags); }
void curl_free(void* p) { MB_CURL_FORWARD_VOID(curl_free, p); }

CURL* curl_easy_init(void) { MB_CURL_FORWARD(curl_easy_init, nullptr); }
void curl_easy_cleanup(CURL* curl) { MB_CURL_FORWARD_VOID(curl_easy_cleanup, curl); }
void curl_easy_reset(CURL* curl) { MB_CURL_FORWARD_VOID(curl_easy_reset, curl); }
CURLcode curl_easy_perform(CURL* curl) { MB_CURL_FORWARD(curl_easy_perform, CURLE_FAILED_INIT, curl); }
const char* curl_easy_strerror(CURLcode code) {
  MB_CURL_FORWARD(curl_easy_strerror, "libcurl could not be loaded", code);
}

// The options' values are passed on with the type libcurl reads them as, which the option's
// number range says (curl.h, CURLOPTTYPE_*; the multi interface numbers its options alike).
#define MB_CURL_FORWARD_OPTION(real, handle, option, ap)                                     \
  ((option) < CURLOPTTYPE_OBJECTPOINT     ? real(handle, option, va_arg(ap, long))           \
   : (option) < CURLOPTTYPE_FUNCTIONPOINT ? real(handle, option, va_arg(ap, void*))          \
   : (option) < CURLOPTTYPE_OFF_T         ? real(handle, option, va_arg(ap, void (*)(void))) \
   : (option) < CURLOPTTYPE_BLOB          ? real(handle, option, va_arg(ap, curl_off_t))     \
                                          : real(handle, option, va_arg(ap, void*)))

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  MB_CURL_REAL(curl_easy_setopt);
  if (!real) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  const CURLcode result = MB_CURL_FORWARD_OPTION(real, curl, option, ap);
  va_end(ap);
  return result;
}

// Every information is written through a pointer the caller passes.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  MB_CURL_REAL(curl_easy_getinfo);
  if (!real) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  void* out = va_arg(ap, void*);
  va_end(ap);
  return real(curl, info, out);
}

CURLM* curl_multi_init(void) { MB_CURL_FORWARD(curl_multi_init, nullptr); }
CURLMcode curl_multi_cleanup(CURLM* multi) { MB_CURL_FORWARD(curl_multi_cleanup, CURLM_INTERNAL_ERROR, multi); }
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
  MB_CURL_FORWARD(curl_multi_add_handle, CURLM_INTERNAL_ERROR, multi, curl);
}
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
  MB_CURL_FORWARD(curl_multi_remove_handle, CURLM_INTERNAL_ERROR, multi, curl);
}
CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  MB_CURL_FORWARD(curl_multi_perform, CURLM_INTERNAL_ERROR, multi, running);
}
CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra_fds[], unsigned int extra_nfds, int timeout_ms,
                          int* ret) {
  MB_CURL_FORWARD(curl_multi_poll, CURLM_INTERNAL_ERROR, multi, extra_fds, extra_nfds, timeout_ms, ret);
}
CURLMcode curl_multi_wakeup(CURLM* multi) { MB_CURL_FORWARD(curl_multi_wakeup, CURLM_INTERNAL_ERROR, multi); }
CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  MB_CURL_FORWARD(curl_multi_info_read, nullptr, multi, queued);
}
CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  MB_CURL_REAL(curl_multi_setopt);
  if (!real) return CURLM_INTERNAL_ERROR;
  va_list ap;
  va_start(ap, option);
  const CURLMcode result = MB_CURL_FORWARD_OPTION(real, multi, option, ap);
  va_end(ap);
  return result;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data) {
  MB_CURL_FORWARD(curl_slist_append, nullptr, list, data);
}
void curl_slist_free_all(struct curl_slist* list) { MB_CURL_FORWARD_VOID(curl_slist_free_all, list); }

curl_mime* curl_mime_init(CURL* easy) { MB_CURL_FORWARD(curl_mime_init, nullptr, easy); }
void curl_mime_free(curl_mime* mime) { MB_CURL_FORWARD_VOID(curl_mime_free, mime); }
curl_mimepart* curl_mime_addpart(curl_mime* mime) { MB_CURL_FORWARD(curl_mime_addpart, nullptr, mime); }
CURLcode curl_mime_name(curl_mimepart* part, const char* name) {
  MB_CURL_FORWARD(curl_mime_name, CURLE_FAILED_INIT, part, name);
}
CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t size) {
  MB_CURL_FORWARD(curl_mime_data, CURLE_FAILED_INIT, part, data, size);
}
CURLcode curl_mime_filename(curl_mimepart* part, const char* filename) {
  MB_CURL_FORWARD(curl_mime_filename, CURLE_FAILED_INIT, part, filename);
}
CURLcode curl_mime_type(curl_mimepart* part, const char* type) {
  MB_CURL_FORWARD(curl_mime_type, CURLE_FAILED_INIT, part, type);
}

CURLU* curl_url(void) { MB_CURL_FORWARD(curl_url, nullptr); }
void curl_url_cleanup(CURLU* handle) { MB_CURL_FORWARD_VOID(curl_url_cleanup, handle); }
CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  MB_CURL_FORWARD(curl_url_get, CURLUE_OUT_OF_MEMORY, handle, what, part, flags);
}
CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  MB_CURL_FORWARD(curl_url_set, CURLUE_OUT_OF_MEMORY, handle, what, part, flags);
}

}  // extern "C"
