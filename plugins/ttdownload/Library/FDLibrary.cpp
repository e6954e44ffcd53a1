/*
 * Loads the conversion library from a folder beside the application bundle, looks up its two
 * functions and unloads it again. LoadFDLibrary must succeed before BindFDLibrary, which searches
 * the image it stored.
 */
#include "ttdownload/FDLibrary.h"

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Dyld.h"
#include "glue/ADHelpers.h"

const mach_header* sLibHinst = nullptr;
void* gModuleName = nullptr;
VarloTTMainProc VarloTTMain = nullptr;
FreeDllFuncProc FreeDllFuncPtr = nullptr;

bool LoadFDLibrary() {
  CFURLRef app = CFBundleCopyBundleURL(CFBundleGetMainBundle());
  if (!app) return false;
  CFURLRef lib = CFURLCreateCopyAppendingPathComponent(nullptr, app, CFSTR("../Addendix/VarloTT.dylib"), false);
  UInt8 path[256];
  if (lib && CFURLGetFileSystemRepresentation(lib, true, path, sizeof path))
    sLibHinst = NSAddImage(reinterpret_cast<const char*>(path), NSADDIMAGE_OPTION_RETURN_ON_ERROR);
  if (lib) CFRelease(lib);
  CFRelease(app);
  return sLibHinst != nullptr;
}

void BindFDLibrary() {
  VarloTTMain = reinterpret_cast<VarloTTMainProc>(GetFunctionPointer(sLibHinst, "VarloTTMain", &gModuleName));
  FreeDllFuncPtr = reinterpret_cast<FreeDllFuncProc>(GetFunctionPointer(sLibHinst, "FreeDllFuncPtr", &gModuleName));
}

bool UnloadFDLibrary() {
  bool result = false;
  // The module is known only after binding; without one the result is false.
  if (gModuleName) result = NSUnLinkModule(static_cast<NSModule>(gModuleName), NSUNLINKMODULE_OPTION_NONE);
  gModuleName = nullptr;
  sLibHinst = nullptr;
  return result;
}
