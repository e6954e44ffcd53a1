// dyld's image calls over dlopen (RTLD_NOW | RTLD_LOCAL) and dlsym.
//
// A path that does not exist as given is tried again with its last suffix
// (".dylib", ".cfm") replaced by ".so"; a symbol name starting with "_" is
// looked up without it. Failures answer null whatever the options say (the
// platform would stop the process without the return-on-error option) and
// print the loader's message.
#pragma once

#include "carbonlite/MacTypes.h"

struct mach_header;
using NSSymbol = struct __NSSymbol*;
using NSModule = struct __NSModule*;

enum : uint32_t {
  NSADDIMAGE_OPTION_NONE = 0x0,
  NSADDIMAGE_OPTION_RETURN_ON_ERROR = 0x1,
  NSADDIMAGE_OPTION_WITH_SEARCHING = 0x2,
  NSADDIMAGE_OPTION_RETURN_ONLY_IF_LOADED = 0x4,
  NSLOOKUPSYMBOLINIMAGE_OPTION_BIND = 0x0,
  NSLOOKUPSYMBOLINIMAGE_OPTION_RETURN_ON_ERROR = 0x4,
  NSUNLINKMODULE_OPTION_NONE = 0x0,
};

CL_API const mach_header* NSAddImage(const char* path, uint32_t options);
CL_API NSSymbol NSLookupSymbolInImage(const mach_header* image, const char* name, uint32_t options);
CL_API void* NSAddressOfSymbol(NSSymbol symbol);
CL_API NSModule NSModuleForSymbol(NSSymbol symbol);
// Unloads the image of a module once as often as it was added.
CL_API bool NSUnLinkModule(NSModule module, uint32_t options);
