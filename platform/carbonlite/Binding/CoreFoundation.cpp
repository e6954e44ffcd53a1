#include "carbonlite/CoreFoundation.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "Binding/LibraryPath.h"
#include "carbonlite/TextUtils.h"

// Every object starts with its use count; immortal objects have none.
struct __CFType {
  enum Kind { String, URL, Bundle } kind;
  int uses = 1;
  bool immortal = false;
  explicit __CFType(Kind k) : kind(k) {}
  virtual ~__CFType() = default;
};

struct __CFString : __CFType {
  std::string utf8;
  explicit __CFString(std::string s) : __CFType(String), utf8(std::move(s)) {}
};

struct __CFURL : __CFType {
  std::string path;  // no trailing "/" but for the root
  bool directory;
  __CFURL(std::string p, bool d) : __CFType(URL), path(std::move(p)), directory(d) {}
};

struct __CFBundle : __CFType {
  std::string path;
  bool file = false;  // a library file is its own executable, with no Info
  std::map<std::string, std::unique_ptr<__CFString>> info;
  void* dl = nullptr;
  explicit __CFBundle(std::string p) : __CFType(Bundle), path(std::move(p)) {}
  ~__CFBundle() override {
    if (dl) ::dlclose(dl);
  }
};

namespace {

std::string Trim(std::string s) {
  size_t a = s.find_first_not_of(" \t\r");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string Clean(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool IsDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

CFBundleRef MakeBundle(const std::string& path) {
  if (!IsDir(path)) return nullptr;
  auto* b = new __CFBundle(Clean(path));
  std::ifstream in(b->path + "/Contents/Info.txt");
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || Trim(line).empty() || Trim(line)[0] == '#') continue;
    b->info[Trim(line.substr(0, eq))] = std::make_unique<__CFString>(Trim(line.substr(eq + 1)));
  }
  for (auto& [k, v] : b->info) v->immortal = true;  // owned by the bundle
  return b;
}

std::string Executable(CFBundleRef b) {
  if (b->file) return b->path;
  std::string name;
  auto it = b->info.find("CFBundleExecutable");
  if (it != b->info.end()) {
    name = it->second->utf8;
  } else {
    name = b->path.substr(b->path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  }
  std::string p = b->path + "/Contents/MacOs/" + name;
  struct stat st;
  if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
  return p + ".so";
}

std::string gMainPath;

std::string DefaultMainPath() {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string p(exe, size_t(n));
  const std::string tail = "/Contents/MacOs/";
  size_t at = p.rfind(tail);
  if (at == std::string::npos || p.find('/', at + tail.size()) != std::string::npos) return {};
  std::string app = p.substr(0, at);
  return app.size() > 4 && app.compare(app.size() - 4, 4, ".app") == 0 ? app : std::string();
}

}  // namespace

CFTypeRef CFRetain(CFTypeRef object) {
  auto* o = static_cast<__CFType*>(const_cast<void*>(object));
  if (o && !o->immortal) ++o->uses;
  return object;
}

void CFRelease(CFTypeRef object) {
  auto* o = static_cast<__CFType*>(const_cast<void*>(object));
  if (o && !o->immortal && --o->uses == 0) delete o;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
  if (!text) return nullptr;
  std::string s = text;
  if (encoding == kCFStringEncodingMacRoman) {
    s = cl::RomanToUtf8(s);
  } else if (encoding == kCFStringEncodingASCII) {
    for (char c : s)
      if (uint8_t(c) > 127) return nullptr;
  } else if (encoding != kCFStringEncodingUTF8 || !cl::ValidUtf8(s)) {
    return nullptr;
  }
  return new __CFString(std::move(s));
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param text,
                                           CFStringEncoding encoding) {
  if (!text) return nullptr;
  std::string s(cl::PView(text));
  if (s.find('\0') != std::string::npos) return nullptr;
  return CFStringCreateWithCString(alloc, s.c_str(), encoding);
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex size, CFStringEncoding encoding) {
  if (!string || !buffer || size <= 0) return false;
  std::string out = string->utf8;
  if (encoding == kCFStringEncodingMacRoman) {
    if (!cl::Utf8ToRoman(string->utf8, out)) return false;
  } else if (encoding == kCFStringEncodingASCII) {
    for (char c : out)
      if (uint8_t(c) > 127) return false;
  } else if (encoding != kCFStringEncodingUTF8) {
    return false;
  }
  if (CFIndex(out.size()) + 1 > size) return false;
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return true;
}

CFIndex CFStringGetLength(CFStringRef string) {
  if (!string) return 0;
  CFIndex n = 0;
  for (size_t i = 0; i < string->utf8.size(); ++i) {
    uint8_t c = uint8_t(string->utf8[i]);
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef path, CFURLPathStyle style,
                                       Boolean isDirectory) {
  if (!path || style != kCFURLPOSIXPathStyle || path->utf8.empty()) return nullptr;
  return new __CFURL(Clean(path->utf8), isDirectory);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef component,
                                               Boolean isDirectory) {
  if (!url || !component) return nullptr;
  std::string p = url->path == "/" ? "/" + component->utf8 : url->path + "/" + component->utf8;
  return new __CFURL(Clean(p), isDirectory);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  if (!url) return nullptr;
  size_t s = url->path.rfind('/');
  std::string p = s == std::string::npos ? "." : s == 0 ? "/" : url->path.substr(0, s);
  return new __CFURL(p, true);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  if (!url || !buffer || CFIndex(url->path.size()) + 1 > maxBufLen) return false;
  std::memcpy(buffer, url->path.c_str(), url->path.size() + 1);
  return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style) {
  if (!url || style != kCFURLPOSIXPathStyle) return nullptr;
  return new __CFString(url->path);
}

CFBundleRef CFBundleGetMainBundle() {
  // A Get result: each main bundle lives as long as the process.
  static std::map<std::string, std::unique_ptr<__CFBundle>> mains;
  std::string want = Clean(gMainPath.empty() ? DefaultMainPath() : gMainPath);
  if (want.empty()) return nullptr;
  auto& b = mains[want];
  if (!b) b.reset(MakeBundle(want));
  if (b) b->immortal = true;
  return b.get();
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  if (!bundleURL) return nullptr;
  if (IsDir(bundleURL->path)) return MakeBundle(bundleURL->path);
  std::string lib = cl::binding::LibraryPath(bundleURL->path);
  if (!IsFile(lib)) return nullptr;
  auto* b = new __CFBundle(lib);
  b->file = true;
  return b;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  return bundle ? new __CFURL(bundle->path, !bundle->file) : nullptr;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  if (!bundle) return false;
  if (!bundle->dl) bundle->dl = ::dlopen(Executable(bundle).c_str(), RTLD_NOW | RTLD_LOCAL);
  return bundle->dl != nullptr;
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) { return bundle && bundle->dl; }

void CFBundleUnloadExecutable(CFBundleRef bundle) {
  if (bundle && bundle->dl) {
    ::dlclose(bundle->dl);
    bundle->dl = nullptr;
  }
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name) {
  if (!name || !CFBundleLoadExecutable(bundle)) return nullptr;
  return ::dlsym(bundle->dl, name->utf8.c_str());
}

void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef name) {
  return CFBundleGetFunctionPointerForName(bundle, name);  // one namespace on this platform
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  if (!bundle || !key) return nullptr;
  auto it = bundle->info.find(key->utf8);
  return it == bundle->info.end() ? nullptr : static_cast<CFTypeRef>(it->second.get());
}

namespace cl {

CFStringRef ConstantString(const char* text) {
  static std::map<std::string, std::unique_ptr<__CFString>> strings;
  auto& s = strings[text];
  if (!s) {
    s = std::make_unique<__CFString>(text);
    s->immortal = true;
  }
  return s.get();
}

std::string StringText(CFStringRef string) { return string ? string->utf8 : std::string(); }

void SetMainBundlePath(const std::string& path) { gMainPath = path; }

}  // namespace cl
