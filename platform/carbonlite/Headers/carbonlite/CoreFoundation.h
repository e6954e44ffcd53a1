// CoreFoundation strings, URLs and bundles, as far as the plug-ins use them
// to find and bind libraries.
//
// Objects follow the platform's ownership rule: what a Create or Copy call
// answers is released with CFRelease; what a Get call answers is not. URLs
// are POSIX paths. A bundle is a folder with Contents/Info.txt (lines
// "key = value") and its executable Contents/MacOs/<name>.so, <name> being
// the bundle's folder name without its extension unless Info.txt names
// CFBundleExecutable. A URL naming a library file (found by the rule
// NSAddImage follows, Dyld.h) makes a bundle whose executable is that file
// and whose Info is empty. Executables open with dlopen(RTLD_NOW |
// RTLD_LOCAL). The main bundle is the host's, VarloFolian.app.
#pragma once

#include <string>

#include "carbonlite/MacTypes.h"

struct __CFType;
using CFTypeRef = const void*;
using CFStringRef = const struct __CFString*;
using CFURLRef = const struct __CFURL*;
using CFBundleRef = struct __CFBundle*;
using CFAllocatorRef = const void*;
using CFIndex = intptr_t;
using CFStringEncoding = uint32_t;
using CFURLPathStyle = CFIndex;

inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
inline constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
inline constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
inline constexpr CFURLPathStyle kCFURLPOSIXPathStyle = 0;

CL_API CFTypeRef CFRetain(CFTypeRef object);
CL_API void CFRelease(CFTypeRef object);

CL_API CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* text,
                                             CFStringEncoding encoding);
CL_API CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param text,
                                                  CFStringEncoding encoding);
// False when the text does not fit (with its terminating zero) or the
// encoding lacks one of its characters.
CL_API Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex size,
                                  CFStringEncoding encoding);
CL_API CFIndex CFStringGetLength(CFStringRef string);  // in UTF-16 units
// Constant strings live as long as the process.
#define CFSTR(text) (::cl::ConstantString(text))

CL_API CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef path,
                                              CFURLPathStyle style, Boolean isDirectory);
CL_API CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url,
                                                      CFStringRef component, Boolean isDirectory);
CL_API CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef alloc, CFURLRef url);
CL_API Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase,
                                                UInt8* buffer, CFIndex maxBufLen);
CL_API CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);

CL_API CFBundleRef CFBundleGetMainBundle();
CL_API CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
CL_API CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CL_API Boolean CFBundleLoadExecutable(CFBundleRef bundle);
CL_API Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
CL_API void CFBundleUnloadExecutable(CFBundleRef bundle);
// Loads the executable when needed; null when the name is not there.
CL_API void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name);
// The address of a data symbol, loading the executable when needed; null
// when the name is not there.
CL_API void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef name);
CL_API CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

namespace cl {
CL_API CFStringRef ConstantString(const char* text);
// The UTF-8 text of a string.
CL_API std::string StringText(CFStringRef string);
// Where the host's main bundle is; by default the .app folder three levels
// above the running program when it runs from <x>.app/Contents/MacOs.
CL_API void SetMainBundlePath(const std::string& path);
}  // namespace cl
