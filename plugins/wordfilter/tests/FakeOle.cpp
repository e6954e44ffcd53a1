// A compound-file library that only reports: the five functions, each
// appending its name to the file named by WF_FAKE_OLE_LOG; CoInitialize
// answers WF_FAKE_OLE_INIT (0 when unset); the others fail.
#include <cstdio>
#include <cstdlib>

#include "olestorage/OleStorage.h"

namespace {
void Note(const char* name) {
  if (const char* path = std::getenv("WF_FAKE_OLE_LOG"))
    if (std::FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", name);
      std::fclose(f);
    }
}
}  // namespace

OLE_API HRESULT CoInitialize(void*) {
  Note("CoInitialize");
  const char* v = std::getenv("WF_FAKE_OLE_INIT");
  return v ? HRESULT(std::strtol(v, nullptr, 0)) : S_OK;
}
OLE_API void CoUninitialize() { Note("CoUninitialize"); }
OLE_API HRESULT StgIsStorageFile(const char*) { return STG_E_FILENOTFOUND; }
OLE_API HRESULT StgOpenStorage(const char*, IStorage*, uint32_t, char**, uint32_t, IStorage** s) {
  *s = nullptr;
  return STG_E_FILENOTFOUND;
}
OLE_API HRESULT StgCreateDocfileMac(const char*, int16_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                    IStorage** s) {
  *s = nullptr;
  return STG_E_ACCESSDENIED;
}
