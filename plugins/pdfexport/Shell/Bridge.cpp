/*
 * Loads the PDF library at run time and calls it through function pointers in pdfb.
 * LoadVPDFLibrary sets sJawsLibHinst, BindVPDFLibrary looks the functions up in it, and
 * StartVPDFLibrary calls through those pointers, so they have to run in that order.
 * UnloadVPDFLibrary puts all the shared state back to its starting values. The path helpers here
 * also serve the folder and font code.
 */
#include "pdfexport/Bridge.h"

#include <cstring>
#include <string>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Dyld.h"
#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "pdfexport/FontDevice.h"
#include "pdfexport/Folders.h"
#include "pdfexport/Prefs.h"

namespace pdfb {
#define PDF_BRIDGE_DEFINE(name) decltype(&::name) name = nullptr;
// Each name in PDF_BRIDGE_EXPORTS gets a pointer with the type of its declared function. The same
// list drives binding and clearing, so a new function is added there alone.
PDF_BRIDGE_EXPORTS(PDF_BRIDGE_DEFINE)
#undef PDF_BRIDGE_DEFINE
}  // namespace pdfb

const mach_header* sJawsLibHinst = nullptr;
void* gJawsModuleName = nullptr;
uint8_t gInitedLibrary = 0;

namespace {

// The main bundle's URL with a relative path appended, as a file-system
// path; empty when any step fails.
std::string BundleRelative(const char* relative) {
  // The main bundle is borrowed and not released; the objects from Copy and Create calls below
  // are.
  CFBundleRef main = CFBundleGetMainBundle();
  if (!main) return {};
  CFURLRef url = CFBundleCopyBundleURL(main);
  if (!url) return {};
  CFStringRef rel = CFStringCreateWithCString(nullptr, relative, kCFStringEncodingUTF8);
  CFURLRef lib = rel ? CFURLCreateCopyAppendingPathComponent(nullptr, url, rel, false) : nullptr;
  std::string out;
  char buf[1024];
  // Passing true resolves the relative part into an absolute path. One that does not fit the 1024
  // bytes leaves out empty.
  if (lib && CFURLGetFileSystemRepresentation(lib, true, reinterpret_cast<UInt8*>(buf), sizeof buf)) out = buf;
  if (lib) CFRelease(lib);
  if (rel) CFRelease(rel);
  CFRelease(url);
  return out;
}

}  // namespace

std::string VPDFLibraryPath() { return BundleRelative("../Addendix/pdfbridge.dylib"); }

bool LoadVPDFLibrary() {
  const std::string path = VPDFLibraryPath();
  if (path.empty()) return false;
  // With this option a failed load returns null; without it dyld would end the process.
  sJawsLibHinst = NSAddImage(path.c_str(), NSADDIMAGE_OPTION_RETURN_ON_ERROR);
  return sJawsLibHinst != nullptr;
}

bool BindVPDFLibrary() {
  bool all = true;
// The lookup comes before the test, so one missing function does not keep the rest from being
// bound. True means that none is missing.
#define PDF_BRIDGE_BIND(name)                                                                         \
  pdfb::name = reinterpret_cast<decltype(&::name)>(GetFunctionPointer(sJawsLibHinst, #name, &gJawsModuleName)); \
  all = all && pdfb::name;
  PDF_BRIDGE_EXPORTS(PDF_BRIDGE_BIND)
#undef PDF_BRIDGE_BIND
  return all;
}

void UnloadVPDFLibrary() {
  if (!sJawsLibHinst) return;
  // The library's own shutdown must run while its code is still linked in.
  if (pdfb::postscript_dll_finish) pdfb::postscript_dll_finish();
  if (gJawsModuleName) NSUnLinkModule(static_cast<NSModule>(gJawsModuleName), NSUNLINKMODULE_OPTION_NONE);
  gJawsModuleName = nullptr;
  sJawsLibHinst = nullptr;
#define PDF_BRIDGE_CLEAR(name) pdfb::name = nullptr;
  // The pointers would otherwise lead into the unlinked module.
  PDF_BRIDGE_EXPORTS(PDF_BRIDGE_CLEAR)
#undef PDF_BRIDGE_CLEAR
  gInitedLibrary = 0;
}

// Measured in a buffer grown as needed, so a long path is never cut.
int FSSpecToUnixPath(const FSSpec* spec, char* out, int size, CFStringEncoding) {
  // Returns the path's length without its terminator, or -1 on failure. The path is written only
  // if it fits, so a caller compares the result with size to see whether it got it.
  FSRef ref;
  if (!spec || FSpMakeFSRef(spec, &ref) != noErr) return -1;
  std::string buf(size_t(size > 256 ? size : 256), '\0');
  for (;;) {
    const OSStatus e = FSRefMakePath(&ref, reinterpret_cast<UInt8*>(buf.data()), UInt32(buf.size()));
    if (e == noErr) break;
    if (e != pathTooLongErr || buf.size() > (1u << 20)) return -1;
    buf.resize(buf.size() * 2);
  }
  const size_t n = std::strlen(buf.c_str());
  if (out && size > 0 && n < size_t(size)) std::memcpy(out, buf.c_str(), n + 1);
  return int(n);
}

// The fixed text in MakeDevicePath is 54 characters, plus one for a terminator, and the
// application path appears twice: a 10-character path gives 75.
unsigned long GetJawsDevicePathLen(unsigned long pathLength) { return 2 * pathLength + 55; }

std::string MakeDevicePath(const std::string& app, const std::string& fontPart) {
  return "%os%=;" + fontPart + "%temp%=" + app + "/jaws/temp;" + "%default%+" + app + "/jaws/default;" + "%ram%!";
}

bool StartVPDFLibrary() {
  const FontDevice& fonts = FontDevice::GetInstance();
  const std::string app = ApplicationFolderPath();
  if (app.empty()) return false;
  // The temporary PostScript files' folder, made again when it went away.
  std::string hfs;
  FSSpec temp{};
  // The 9 is the length of "jaws:temp"; 255 is the most a Pascal string holds.
  if (ApplicationFolderHfsPath(hfs) && hfs.size() + 9 <= 255) {
    const int32_t e = ad::adfile_5022(0, 0, (hfs + "jaws:temp").c_str(), &temp);
    if (e == fnfErr)
      CreateDirWithPrivileges(&temp, kJawsFolderAccess);
    else if (e == noErr)
      SetPrivileges(&temp, kJawsFolderAccess);
  }
  std::string device;
  device.reserve(GetJawsDevicePathLen(app.size()) + fonts.GetDevicePathStringLength());
  device = MakeDevicePath(app, std::string(fonts.GetDevicePathString(), fonts.GetDevicePathStringLength()));
  uint32_t megabytes = 0;
  if (GetDistMemAllocSize(&megabytes) != 0) megabytes = 0;
  // 100 megabytes is used when the setting cannot be read or is 0.
  pdfb::VPDFResetJawsVMSize(int(megabytes ? megabytes : 100));
  const int r = pdfb::postscript_dll_startup(0, "%lib%init.ps", device.c_str());
  // Results 0 and -2 both count as started. The outcome is kept in gInitedLibrary only: the
  // function returns true even when startup failed, and false just when the application folder is
  // unknown.
  gInitedLibrary = (r == 0 || r == -2) ? 1 : 0;
  return true;
}
