// libcurl's functions that Xerces-C's network accessor calls, standing in
// for the library: the real one (VF_REAL_CURL) is loaded on the first call
// that needs it, so that a program that never reads an entity over the
// network never maps libcurl and the libraries it needs in turn.
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

#define VF_CURL_API extern "C" __attribute__((visibility("default")))

namespace {

void* gReal = nullptr;
std::once_flag gOnce;
// curl_global_init as asked for before the library is there, made when it is.
long gInitFlags = 0;
int gInits = 0;

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlvsym(gReal, name, "CURL_GNUTLS_3"));
}

bool Load() {
  std::call_once(gOnce, [] {
    gReal = ::dlopen(VF_REAL_CURL, RTLD_NOW | RTLD_LOCAL);
    if (gReal && gInits > 0) Real<int (*)(long)>("curl_global_init")(gInitFlags);
  });
  return gReal != nullptr;
}

// libcurl's codes for a failed call: CURLE_FAILED_INIT, CURLM_INTERNAL_ERROR.
constexpr int kEasyFailed = 2, kMultiFailed = 4;

}  // namespace

// Counted as libcurl counts them: the first init and the last cleanup are
// the ones that act.
VF_CURL_API int curl_global_init(long flags) {
  if (gReal) return Real<int (*)(long)>("curl_global_init")(flags);
  if (gInits++ == 0) gInitFlags = flags;
  return 0;
}

VF_CURL_API void curl_global_cleanup() {
  if (gReal) Real<void (*)()>("curl_global_cleanup")();
  else if (gInits > 0) --gInits;
}

VF_CURL_API void* curl_easy_init() { return Load() ? Real<void* (*)()>("curl_easy_init")() : nullptr; }

VF_CURL_API void curl_easy_cleanup(void* easy) {
  if (easy && Load()) Real<void (*)(void*)>("curl_easy_cleanup")(easy);
}

// The one argument after the option is a long, a pointer or a curl_off_t:
// each goes in an integer register, as a pointer does.
VF_CURL_API int curl_easy_setopt(void* easy, int option, ...) {
  va_list ap;
  va_start(ap, option);
  void* value = va_arg(ap, void*);
  va_end(ap);
  return Load() ? Real<int (*)(void*, int, void*)>("curl_easy_setopt")(easy, option, value) : kEasyFailed;
}

VF_CURL_API int curl_easy_getinfo(void* easy, int info, ...) {
  va_list ap;
  va_start(ap, info);
  void* out = va_arg(ap, void*);
  va_end(ap);
  return Load() ? Real<int (*)(void*, int, void*)>("curl_easy_getinfo")(easy, info, out) : kEasyFailed;
}

VF_CURL_API void* curl_multi_init() { return Load() ? Real<void* (*)()>("curl_multi_init")() : nullptr; }

VF_CURL_API int curl_multi_add_handle(void* multi, void* easy) {
  return Load() ? Real<int (*)(void*, void*)>("curl_multi_add_handle")(multi, easy) : kMultiFailed;
}

VF_CURL_API int curl_multi_remove_handle(void* multi, void* easy) {
  return Load() ? Real<int (*)(void*, void*)>("curl_multi_remove_handle")(multi, easy) : kMultiFailed;
}

VF_CURL_API int curl_multi_cleanup(void* multi) {
  return Load() ? Real<int (*)(void*)>("curl_multi_cleanup")(multi) : kMultiFailed;
}

VF_CURL_API int curl_multi_fdset(void* multi, void* read, void* write, void* except, int* max) {
  return Load() ? Real<int (*)(void*, void*, void*, void*, int*)>("curl_multi_fdset")(multi, read, write, except, max)
                : kMultiFailed;
}

VF_CURL_API void* curl_multi_info_read(void* multi, int* left) {
  return Load() ? Real<void* (*)(void*, int*)>("curl_multi_info_read")(multi, left) : nullptr;
}

VF_CURL_API int curl_multi_perform(void* multi, int* running) {
  return Load() ? Real<int (*)(void*, int*)>("curl_multi_perform")(multi, running) : kMultiFailed;
}

VF_CURL_API int curl_multi_timeout(void* multi, long* ms) {
  return Load() ? Real<int (*)(void*, long*)>("curl_multi_timeout")(multi, ms) : kMultiFailed;
}

VF_CURL_API void* curl_slist_append(void* list, const char* text) {
  return Load() ? Real<void* (*)(void*, const char*)>("curl_slist_append")(list, text) : nullptr;
}

VF_CURL_API void curl_slist_free_all(void* list) {
  if (list && Load()) Real<void (*)(void*)>("curl_slist_free_all")(list);
}
