// The compound-file library lies in the filter's own bundle; its functions
// are found by name and called directly (no call stubs on this platform).
#include "wordfilter/Shell.h"

// Loads the compound-file library from a path relative to the host's bundle and fills the five
// function pointers that the filter calls through. Setup must run GetFunctionPointerForCFMLibFun
// successfully before it uses one of them. The URL and the bundle stay referenced in globals until
// the take-down releases them.
CFURLRef OleLibURL = nullptr;
CFBundleRef OleBundleHandle = nullptr;
CoInitialize_fn CoInitializeExp = nullptr;
CoUninitialize_fn CoUninitializeExp = nullptr;
StgIsStorageFile_fn StgIsStorageFileExp = nullptr;
StgOpenStorage_fn StgOpenStorageExp = nullptr;
StgCreateDocfileMac_fn StgCreateDocfileMacExp = nullptr;

namespace {

constexpr const char* kLibraryPath = "../Addendix/wordfilter.adx/Contents/MacOs/OLE.CARBON.Shared.cfm";

void* Bind(const char* name) {
  CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingASCII);
  // Null when the library has no such name; the caller tests the five results together.
  void* p = CFBundleGetFunctionPointerForName(OleBundleHandle, s);
  CFRelease(s);
  return p;
}

}  // namespace

int32_t GetFunctionPointerForCFMLibFun() {
  CFBundleRef main = CFBundleGetMainBundle();
  if (!main) return -1;
  CFURLRef mainURL = CFBundleCopyBundleURL(main);
  if (!mainURL) return -1;
  CFStringRef path = CFStringCreateWithCString(kCFAllocatorDefault, kLibraryPath, kCFStringEncodingMacRoman);
  // A setup that runs again drops the reference of the earlier one first. After a failure the URL
  // and bundle stay in the globals, to be released here or at the take-down.
  if (OleLibURL) CFRelease(OleLibURL);
  OleLibURL = CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, mainURL, path, false);
  CFRelease(path);
  CFRelease(mainURL);
  if (OleBundleHandle) CFRelease(OleBundleHandle);
  OleBundleHandle = OleLibURL ? CFBundleCreate(kCFAllocatorDefault, OleLibURL) : nullptr;
  // The code must be loaded before names are looked up in it, so Bind is reached only past this
  // test.
  if (!OleBundleHandle || !CFBundleLoadExecutable(OleBundleHandle)) return -1;
  CoUninitializeExp = reinterpret_cast<CoUninitialize_fn>(Bind("CoUninitialize"));
  StgCreateDocfileMacExp = reinterpret_cast<StgCreateDocfileMac_fn>(Bind("StgCreateDocfileMac"));
  StgOpenStorageExp = reinterpret_cast<StgOpenStorage_fn>(Bind("StgOpenStorage"));
  StgIsStorageFileExp = reinterpret_cast<StgIsStorageFile_fn>(Bind("StgIsStorageFile"));
  CoInitializeExp = reinterpret_cast<CoInitialize_fn>(Bind("CoInitialize"));
  if (!CoUninitializeExp || !StgCreateDocfileMacExp || !StgOpenStorageExp || !StgIsStorageFileExp || !CoInitializeExp)
    return -1;
  return 0;
}
