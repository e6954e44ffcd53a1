/*
 * Turns HFS file specs and paths into POSIX paths, and creates folders with given access rights.
 * Paths are handled as UTF-8 inside, with Convert at the edges and FSSpecToUnixPath doing the step
 * from spec to path. The application's folder is offered in both notations, built from the spec
 * the host gives for the application itself.
 */
#include "pdfexport/Folders.h"

#include <cstring>
#include <string>

#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Bridge.h"

namespace {

constexpr ScriptCode kSystemScript = -1;
constexpr CFURLPathStyle kHFSPathStyle = 1;

// The text of `s` in another encoding; false when a character is missing.
bool Convert(const std::string& s, CFStringEncoding from, CFStringEncoding to, std::string& out) {
  CFStringRef str = CFStringCreateWithCString(nullptr, s.c_str(), from);
  if (!str) return false;
  // Four bytes for each input byte plus the terminator. CFStringGetCString fails when a character
  // has no place in the target encoding, and out is then left alone.
  std::string buf(s.size() * 4 + 1, '\0');
  const bool ok = CFStringGetCString(str, buf.data(), CFIndex(buf.size()), to);
  CFRelease(str);
  if (ok) out = buf.c_str();
  return ok;
}

bool PosixOf(const FSSpec& spec, std::string& out) {
  out = PosixPathOf(spec);
  return !out.empty();
}

int Deliver(const std::string& path, char* out, int size) {
  // The length is returned even if nothing was written, so a caller can come back with a larger
  // buffer.
  if (out && size > 0 && path.size() < size_t(size)) std::memcpy(out, path.c_str(), path.size() + 1);
  return int(path.size());
}

}  // namespace

// A 256-byte try first, then the length reported plus one.
std::string PosixPathOf(const FSSpec& spec) {
  char small[256];
  const int n = FSSpecToUnixPath(&spec, small, sizeof small, kCFStringEncodingUTF8);
  if (n < 0) return {};
  // n leaves out the terminator, so 255 still fits in the 256 bytes and 256 does not.
  if (n < int(sizeof small)) return small;
  std::string big(size_t(n) + 1, '\0');
  // A different length means the path changed between the two calls, and the buffer cannot be
  // relied on.
  if (FSSpecToUnixPath(&spec, big.data(), n + 1, kCFStringEncodingUTF8) != n) return {};
  return big.c_str();
}

OSErr SetPrivileges(const FSSpec* spec, unsigned long access) {
  if (!spec) return paramErr;
  Str255 path;
  if (const int32_t e = ad::adfile_4006(spec, path, 1)) return OSErr(e);
  HParamBlockRec pb{};
  pb.accessParam.ioNamePtr = path;
  pb.accessParam.ioVRefNum = spec->vRefNum;
  pb.accessParam.ioACAccess = int32_t(access);
  return PBHSetDirAccessSync(&pb);
}

OSErr CreateDirWithPrivileges(const FSSpec* spec, unsigned long access) {
  if (!spec) return paramErr;
  int32_t created = 0;
  if (const OSErr e = FSpDirCreate(spec, kSystemScript, &created)) return e;
  return SetPrivileges(spec, access);
}

OSErr MakePrivateFolder(const FSSpec* spec, unsigned long access) {
  FSSpec probe{};
  const OSErr e = FSMakeFSSpec(spec->vRefNum, spec->parID, spec->name, &probe);
  // fnfErr means the parent is there and only the folder is missing. An existing folder has its
  // rights set again, so this can run at every start.
  if (e == fnfErr) return CreateDirWithPrivileges(spec, access);
  if (e) return e;
  return SetPrivileges(spec, access);
}

int FileSystemPathToUnixPath(const char* path, CFURLPathStyle style, Boolean isFolder, char* out, int size,
                             CFStringEncoding inputEncoding, CFStringEncoding outputEncoding) {
  // Returns the length in the output encoding, or -1 for a null path, an unknown style or a failed
  // step. As in Deliver, a result of size or more means that out was not written.
  if (!path) return -1;
  std::string posix;
  if (style == kCFURLPOSIXPathStyle) {
    if (!Convert(path, inputEncoding, kCFStringEncodingUTF8, posix)) return -1;
  } else if (style == kHFSPathStyle) {
    std::string mac;
    // The File Manager call below takes a Pascal string in MacRoman, which also explains the 255
    // limit.
    if (!Convert(path, inputEncoding, kCFStringEncodingMacRoman, mac)) return -1;
    // "Disk:jaws:" becomes "Disk:jaws". A lone colon is kept.
    if (isFolder && mac.size() > 1 && mac.back() == ':') mac.pop_back();
    if (mac.empty() || mac.size() > 255) return -1;
    Str255 p;
    cl::PSet(p, mac);
    FSSpec spec{};
    const OSErr e = FSMakeFSSpec(0, 0, p, &spec);
    if (e == noErr) {
      if (!PosixOf(spec, posix)) return -1;
    } else if (e == fnfErr) {
      // Only its folder exists: the folder's path and the name as the disk
      // writes it ("/" inside an HFS name is ":" there).
      FSSpec folder = spec;
      // A spec with an empty name stands for the directory parID itself.
      folder.name[0] = 0;
      std::string leaf;
      if (!PosixOf(folder, posix) || !Convert(std::string(cl::PView(spec.name)), kCFStringEncodingMacRoman,
                                              kCFStringEncodingUTF8, leaf))
        return -1;
      // For a folder /Docs and the missing name "a/b" the result is /Docs/a:b.
      for (char& c : leaf)
        if (c == '/') c = ':';
      posix += "/" + leaf;
    } else {
      return -1;
    }
  } else {
    return -1;
  }
  if (isFolder)
    while (posix.size() > 1 && posix.back() == '/') posix.pop_back();
  // Trailing slashes were dropped before this, except that the root stays "/".
  std::string encoded;
  if (!Convert(posix, kCFStringEncodingUTF8, outputEncoding, encoded)) return -1;
  return Deliver(encoded, out, size);
}

OSErr ApplicationSpec(FSSpec* spec) {
  *spec = FSSpec{};
  return OSErr(ad::addoc_4014(nullptr, spec));
}

bool ApplicationFolderHfsPath(std::string& path) {
  FSSpec app;
  if (ApplicationSpec(&app)) return false;
  Str255 p;
  if (ad::adfile_4006(&app, p, 1) || ad::adfile_646(p) || p[0] == 0) return false;
  path = std::string(cl::PView(p));
  // The empty case is ruled out above, so back() is valid. The closing colon lets callers append a
  // name directly, as in path + "jaws".
  if (path.back() != ':') path += ':';
  return true;
}

std::string ApplicationFolderPath() {
  FSSpec folder;
  if (ApplicationSpec(&folder)) return {};
  // Dropping the application's name leaves a spec for the folder that contains it.
  folder.name[0] = 0;
  std::string path;
  if (!PosixOf(folder, path)) return {};
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
