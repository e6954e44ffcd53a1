// CoreFoundation strings, URLs and bundles, as far as the plug-ins use them
// to find and bind libraries.
//
// Objects follow the platform's ownership rule: what a Create or Copy call
// answers is released with CFRelease; what a Get call answers is not. URLs
// are POSIX paths (made from HFS paths too). A bundle is a folder with Contents/Info.txt (lines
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
using CFTypeID = uintptr_t;
using CFNumberRef = const struct __CFNumber*;
struct FSRef;
using UniChar = uint16_t;
struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return {location, length}; }

inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
inline constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
inline constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
inline constexpr CFStringEncoding kCFStringEncodingDOSJapanese = 0x0420;     // code page 932
inline constexpr CFStringEncoding kCFStringEncodingWindowsLatin1 = 0x0500;   // 1252
inline constexpr CFStringEncoding kCFStringEncodingWindowsLatin2 = 0x0501;   // 1250
inline constexpr CFStringEncoding kCFStringEncodingWindowsCyrillic = 0x0502;  // 1251
inline constexpr CFStringEncoding kCFStringEncodingWindowsGreek = 0x0503;     // 1253
inline constexpr CFStringEncoding kCFStringEncodingWindowsHebrew = 0x0505;    // 1255
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
inline constexpr CFStringEncoding kCFStringEncodingInvalidId = 0xFFFFFFFFu;
inline constexpr CFURLPathStyle kCFURLPOSIXPathStyle = 0;
// Mac Roman HFS paths ("VFDisk:Docs:a"), resolved through FSMakeFSSpec; an
// item that is missing in an existing folder still makes a URL.
inline constexpr CFURLPathStyle kCFURLHFSPathStyle = 1;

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
// The system's text encoding: Mac Roman (0) unless a test sets another with
// cl::test::SetSystemEncoding.
CL_API CFStringEncoding CFStringGetSystemEncoding();

// The Mac text encodings below go through the C library's iconv with the
// charsets the support library's tables are made from: 0 MACINTOSH,
// 1 SHIFT_JIS, 2 BIG5, 3 EUC-KR, 5 ISO-8859-8 (the nearest to Mac Hebrew
// iconv offers, as ISO-8859-7 is to Mac Greek), 6 ISO-8859-7, 7 MAC-CYRILLIC, 25 GB2312,
// 29 MAC-CENTRALEUROPE, 35 ISO-8859-9 (and UTF-8). Any other encoding,
// kCFStringEncodingInvalidId among them, converts nothing: Create answers
// null, GetBytes 0. Bytes the encoding cannot decode are skipped.
CL_API CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex count,
                                           CFStringEncoding encoding, Boolean isExternal);
// Unpaired surrogates become U+FFFD.
CL_API CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                                CFIndex count);
// Converts the characters of `range` into `buffer` (or only measures when it
// is null) until `maxLength` bytes are used; a character the encoding lacks
// becomes `lossByte`, or ends the conversion when that is 0. Answers the
// characters (UTF-16 units) converted; *used the bytes.
CL_API CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding,
                                UInt8 lossByte, Boolean isExternal, UInt8* buffer,
                                CFIndex maxLength, CFIndex* used);
CL_API void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer);
// Constant strings live as long as the process.
#define CFSTR(text) (::cl::ConstantString(text))

CL_API CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef path,
                                              CFURLPathStyle style, Boolean isDirectory);
CL_API CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url,
                                                      CFStringRef component, Boolean isDirectory);
CL_API CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef alloc, CFURLRef url);
CL_API Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase,
                                                UInt8* buffer, CFIndex maxBufLen);
// The HFS style names the node by its volume and folders ("VFDisk:Docs:a");
// null for a path on no mounted volume.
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
// In Info.txt a value written as a decimal integer is a CFNumber; one in
// double quotes (without them) or any other text a CFString.
CL_API CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
CL_API CFTypeID CFGetTypeID(CFTypeRef object);
CL_API CFTypeID CFStringGetTypeID();
CL_API CFTypeID CFNumberGetTypeID();
// The file reference of the URL's item, which must exist.
CL_API Boolean CFURLGetFSRef(CFURLRef url, FSRef* ref);

namespace cl {
CL_API CFStringRef ConstantString(const char* text);
// The UTF-8 text of a string.
CL_API std::string StringText(CFStringRef string);
// Where the host's main bundle is; by default the .app folder three levels
// above the running program when it runs from <x>.app/Contents/MacOs.
CL_API void SetMainBundlePath(const std::string& path);
namespace test {
CL_API void SetSystemEncoding(CFStringEncoding encoding);
}  // namespace test
}  // namespace cl
