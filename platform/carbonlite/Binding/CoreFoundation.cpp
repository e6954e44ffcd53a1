/*
 * Provides reference-counted strings, numbers, URLs and bundles on top of POSIX file calls, dlopen
 * and iconv. Create and Copy functions hand the caller one use of a new object, to be given back
 * with CFRelease; objects lent by the main bundle, Info and constant string lookups stay with
 * their owner and ignore the count. A string's base form is UTF-8, and one made from UTF-16 units
 * keeps those as well; bytes in other encodings are decoded to such units first. URLs hold a POSIX
 * path whatever style they came in, and HFS paths are converted at the border. A bundle opens its
 * library when a symbol is first asked for.
 */
#include "carbonlite/CoreFoundation.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iconv.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Binding/LibraryPath.h"
#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"

// Every object starts with its use count; immortal objects have none.
struct __CFType {
  // CFGetTypeID returns the kind plus one, so that 0 is left for a null object: String gives 1 and
  // Number 4.
  enum Kind { String, URL, Bundle, Number } kind;
  int uses = 1;
  // Set on objects owned by a unique_ptr. CFRetain and CFRelease pass over them, since a delete at
  // count zero would free them a second time.
  bool immortal = false;
  explicit __CFType(Kind k) : kind(k) {}
  // CFRelease deletes through this base type; the virtual destructor is what frees the derived
  // members and closes a bundle's library.
  virtual ~__CFType() = default;
};

struct __CFString : __CFType {
  std::string utf8;
  // The UTF-16 units when the string was made from them (the text
  // encodings' strings), so that taking them out again costs no decoding.
  std::u16string utf16;
  // Tells an empty string whose units are known from one whose units were not stored;
  // utf16.empty() could not.
  bool hasUtf16 = false;
  explicit __CFString(std::string s) : __CFType(String), utf8(std::move(s)) {}
};

struct __CFNumber : __CFType {
  int64_t value;
  explicit __CFNumber(int64_t v) : __CFType(Number), value(v) {}
};

struct __CFURL : __CFType {
  std::string path;  // no trailing "/" but for the root
  bool directory;
  __CFURL(std::string p, bool d) : __CFType(URL), path(std::move(p)), directory(d) {}
};

struct __CFBundle : __CFType {
  std::string path;
  bool file = false;  // a library file is its own executable, with no Info
  std::map<std::string, std::unique_ptr<__CFType>> info;  // strings and numbers
  // Null until CFBundleLoadExecutable succeeds, and null again after an unload.
  void* dl = nullptr;
  explicit __CFBundle(std::string p) : __CFType(Bundle), path(std::move(p)) {}
  ~__CFBundle() override {
    // Releasing the last use closes the library, so function and data pointers taken from the
    // bundle must not be used after that.
    if (dl) ::dlclose(dl);
  }
};

namespace {

// Blanks inside the text stay. Dropping \r lets Info files with CRLF line ends read the same, and
// text of blanks alone gives an empty string.
std::string Trim(std::string s) {
  size_t a = s.find_first_not_of(" \t\r");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Stops at one character, so "/" stays the root while "/a//" becomes "/a". CFURLGetFSRef and
// CFBundleGetMainBundle use paths as map keys, where a stray slash would make a second entry.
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

// An Info value: a decimal integer is a number, text in double quotes or
// any other text a string.
std::unique_ptr<__CFType> InfoValue(const std::string& v) {
  // The length test keeps a lone quote from counting as both its ends. Quotes also force a string:
  // "12" in quotes is text, 12 without them a number.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return std::make_unique<__CFString>(v.substr(1, v.size() - 2));
  // On an empty v, v[0] is the terminating zero, so the read is valid. "-12" is a number, while
  // "1.0", a lone "-" and empty text are strings. The limit of 18 characters keeps stoll from
  // overflowing 64 bits; longer runs of digits become strings.
  const size_t digits = v.find_first_not_of("0123456789", v[0] == '-' ? 1 : 0);
  if (digits == std::string::npos && v.size() > (v[0] == '-' ? 1u : 0u) && v.size() <= 18)
    return std::make_unique<__CFNumber>(std::stoll(v));
  return std::make_unique<__CFString>(v);
}

// Returns null unless path is a folder. Without a readable Info.txt the loop does not run and the
// bundle simply has no keys.
CFBundleRef MakeBundle(const std::string& path) {
  if (!IsDir(path)) return nullptr;
  auto* b = new __CFBundle(Clean(path));
  std::ifstream in(b->path + "/Contents/Info.txt");
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || Trim(line).empty() || Trim(line)[0] == '#') continue;
    // The first = splits the line, so a value may hold more of them. A key that comes twice keeps
    // its last value.
    b->info[Trim(line.substr(0, eq))] = InfoValue(Trim(line.substr(eq + 1)));
  }
  for (auto& [k, v] : b->info) v->immortal = true;  // owned by the bundle
  return b;
}

// Finds the library to open: the path itself for a library file, else a name under Contents/MacOs
// taken from Info or, without that key, from the folder.
std::string Executable(CFBundleRef b) {
  if (b->file) return b->path;
  std::string name;
  auto it = b->info.find("CFBundleExecutable");
  if (it != b->info.end()) {
    if (it->second->kind == __CFType::String) name = static_cast<__CFString*>(it->second.get())->utf8;
  } else {
    // "/Apps/Foo.app" gives "Foo". For a path without a slash, npos + 1 wraps to 0 and the whole
    // path is the name. A dot in first place is no extension and stays.
    name = b->path.substr(b->path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  }
  std::string p = b->path + "/Contents/MacOs/" + name;
  struct stat st;
  if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
  // Returned without a check: if this file is missing too, dlopen fails and CFBundleLoadExecutable
  // reports it.
  return p + ".so";
}

std::string gMainPath;

// Derives the bundle from the running program: "/Apps/Foo.app/Contents/MacOs/Foo" gives
// "/Apps/Foo.app". A program that does not lie directly in such a folder gives an empty string,
// and so no main bundle.
std::string DefaultMainPath() {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length has to come from n.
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
  // At zero the object is gone, together with pointers lent from it, such as a bundle's Info
  // values.
  if (o && !o->immortal && --o->uses == 0) delete o;
}

// What is accepted is stored as valid UTF-8, which Utf8ToUtf16 relies on because it checks nothing
// itself. Bytes above 127 refuse ASCII, malformed text refuses UTF-8, and encodings other than
// these three and MacRoman's are left to CFStringCreateWithBytes.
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
  // The text goes on as a C string, which a zero inside it would cut short without notice.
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
  // All or nothing: size counts the terminating zero, so five bytes of text need a size of 6, and
  // a false result leaves the buffer untouched.
  if (CFIndex(out.size()) + 1 > size) return false;
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return true;
}

// Counts UTF-16 units straight from the UTF-8 bytes. Continuation bytes add nothing, and a lead
// byte of 0xF0 or more stands for a surrogate pair: a two-byte character counts 1, the four bytes
// of U+1F600 count 2.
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
  if (!path || path->utf8.empty()) return nullptr;
  if (style == kCFURLHFSPathStyle) {
    std::string roman;
    // A Str255 has one length byte, so 255 is the most that PSet can be given here.
    if (!cl::Utf8ToRoman(path->utf8, roman) || roman.size() > 255) return nullptr;
    Str255 hfs;
    cl::PSet(hfs, roman);
    FSSpec spec{};
    // fnfErr is let through so that a URL can name a file that is yet to be created.
    const OSErr e = FSMakeFSSpec(0, 0, hfs, &spec);
    if (e != noErr && e != fnfErr) return nullptr;
    return new __CFURL(Clean(cl::PosixPath(spec)), isDirectory);
  }
  if (style != kCFURLPOSIXPathStyle) return nullptr;
  return new __CFURL(Clean(path->utf8), isDirectory);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef component,
                                               Boolean isDirectory) {
  if (!url || !component) return nullptr;
  // The root already ends in a slash; joining it like other paths would give "//tmp".
  std::string p = url->path == "/" ? "/" + component->utf8 : url->path + "/" + component->utf8;
  return new __CFURL(Clean(p), isDirectory);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  if (!url) return nullptr;
  size_t s = url->path.rfind('/');
  // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".". The root is its own parent.
  std::string p = s == std::string::npos ? "." : s == 0 ? "/" : url->path.substr(0, s);
  return new __CFURL(p, true);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  // The terminating zero needs room as well; on false nothing has been written.
  if (!url || !buffer || CFIndex(url->path.size()) + 1 > maxBufLen) return false;
  std::memcpy(buffer, url->path.c_str(), url->path.size() + 1);
  return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style) {
  if (!url) return nullptr;
  if (style == kCFURLHFSPathStyle) {
    // The volume's name and the folders' up from the node, colon-separated.
    FSSpec spec;
    const OSErr e = cl::SpecFromPosix(url->path, &spec);
    if (e != noErr && e != fnfErr) return nullptr;
    std::string path(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
    // A parent of fsRtParID means the spec names a volume, which has no folders above it and is
    // written with a colon at its end, as in "Disk:".
    if (spec.parID == fsRtParID) return new __CFString(cl::RomanToUtf8(path) + ":");
    // Climbs from the parent folder to the root, putting each name in front: "File",
    // "Folder:File", "Disk:Folder:File". The text stays in Roman bytes until the end, so it is
    // converted once.
    for (int32_t dir = spec.parID;;) {
      CInfoPBRec pb{};
      Str255 name{};
      pb.dirInfo.ioNamePtr = name;
      pb.dirInfo.ioVRefNum = spec.vRefNum;
      // Index -1 asks for the folder whose ID is in ioDrDirID, whatever ioNamePtr holds; the name
      // comes back through that pointer.
      pb.dirInfo.ioFDirIndex = -1;
      pb.dirInfo.ioDrDirID = dir;
      if (PBGetCatInfoSync(&pb) != noErr) return nullptr;
      path = std::string(reinterpret_cast<const char*>(name + 1), name[0]) + ":" + path;
      // Tested after the name is added, because the root folder's name is the volume's and belongs
      // in the path.
      if (dir == fsRtDirID) break;
      dir = pb.dirInfo.ioDrParID;
    }
    return new __CFString(cl::RomanToUtf8(path));
  }
  if (style != kCFURLPOSIXPathStyle) return nullptr;
  return new __CFString(url->path);
}

CFBundleRef CFBundleGetMainBundle() {
  // A Get result: each main bundle lives as long as the process.
  static std::map<std::string, std::unique_ptr<__CFBundle>> mains;
  std::string want = Clean(gMainPath.empty() ? DefaultMainPath() : gMainPath);
  if (want.empty()) return nullptr;
  // Keyed by path, so a bundle handed out earlier stays valid when SetMainBundlePath names
  // another. A failed attempt leaves the entry null and is tried again on the next call.
  auto& b = mains[want];
  if (!b) b.reset(MakeBundle(want));
  if (b) b->immortal = true;
  return b.get();
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  if (!bundleURL) return nullptr;
  if (IsDir(bundleURL->path)) return MakeBundle(bundleURL->path);
  // What is no folder is taken for a library file. Its bundle has no Info, so key lookups on it
  // give null.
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
  // Opened at most once until it is unloaded; a failure leaves dl null, so a later call tries
  // again. RTLD_NOW makes an unresolved function fail here and not at its first call, and
  // RTLD_LOCAL keeps the library's symbols from serving other libraries.
  if (!bundle->dl) bundle->dl = ::dlopen(Executable(bundle).c_str(), RTLD_NOW | RTLD_LOCAL);
  return bundle->dl != nullptr;
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) { return bundle && bundle->dl; }

void CFBundleUnloadExecutable(CFBundleRef bundle) {
  if (bundle && bundle->dl) {
    ::dlclose(bundle->dl);
    // Without this the destructor would close the handle a second time, and a later lookup would
    // use it instead of loading again.
    bundle->dl = nullptr;
  }
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name) {
  // Loads the library on demand. A null bundle is refused inside CFBundleLoadExecutable, so it
  // needs no test of its own.
  if (!name || !CFBundleLoadExecutable(bundle)) return nullptr;
  return ::dlsym(bundle->dl, name->utf8.c_str());
}

void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef name) {
  return CFBundleGetFunctionPointerForName(bundle, name);  // one namespace on this platform
}

CFTypeID CFGetTypeID(CFTypeRef object) {
  return object ? CFTypeID(static_cast<const __CFType*>(object)->kind) + 1 : 0;
}
CFTypeID CFStringGetTypeID() { return CFTypeID(__CFType::String) + 1; }
CFTypeID CFNumberGetTypeID() { return CFTypeID(__CFType::Number) + 1; }

Boolean CFURLGetFSRef(CFURLRef url, FSRef* ref) {
  if (!url || !ref) return false;
  FSSpec spec;
  OSErr e = cl::SpecFromPosix(url->path, &spec);
  if (e == nsvErr && IsDir(url->path)) {
    // A folder under no mounted volume (a program's own bundle) becomes a
    // volume of its own, mounted once.
    static std::map<std::string, int16_t> mounted;
    // The path is entered before its volume is named, so the size already counts it: the first
    // folder becomes CFURL1, the next CFURL2. A path seen before is not mounted again.
    auto [it, added] = mounted.try_emplace(url->path, 0);
    if (added) it->second = cl::MountVolume("CFURL" + std::to_string(mounted.size()), url->path, false);
    e = cl::SpecFromPosix(url->path, &spec);
  }
  // A file that does not exist still yields fnfErr and so false, unlike in the functions that
  // create or convert a URL.
  return e == noErr && FSpMakeFSRef(&spec, ref) == noErr;
}

// The value is lent: it lives as long as the bundle, so a caller that needs it longer must keep
// the bundle.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  if (!bundle || !key) return nullptr;
  auto it = bundle->info.find(key->utf8);
  return it == bundle->info.end() ? nullptr : static_cast<CFTypeRef>(it->second.get());
}

namespace cl {

// Equal texts share one object for the life of the process, so its pointer can be kept without a
// retain. The text must not be null, as it becomes a map key.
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

// Takes effect at the next CFBundleGetMainBundle; an empty path goes back to the one derived from
// the running program.
void SetMainBundlePath(const std::string& path) { gMainPath = path; }

}  // namespace cl

// ---- text encodings

namespace {

// Null means that there is no converter: CFStringCreateWithBytes then returns null and
// CFStringGetBytes 0.
const char* IconvName(CFStringEncoding e) {
  switch (e) {
    case 0: return "MACINTOSH";
    case 1: return "SHIFT_JIS";
    case 2: return "BIG5";
    case 3: return "EUC-KR";
    case 5: return "ISO-8859-8";
    case 6: return "ISO-8859-7";
    case 7: return "MAC-CYRILLIC";
    case 25: return "GB2312";
    case 29: return "MAC-CENTRALEUROPE";
    case 35: return "ISO-8859-9";
    case kCFStringEncodingDOSJapanese: return "CP932";
    case kCFStringEncodingWindowsLatin1: return "CP1252";
    case kCFStringEncodingWindowsLatin2: return "CP1250";
    case kCFStringEncodingWindowsCyrillic: return "CP1251";
    case kCFStringEncodingWindowsGreek: return "CP1253";
    case kCFStringEncodingWindowsHebrew: return "CP1255";
    case kCFStringEncodingUTF8: return "UTF-8";
    default: return nullptr;
  }
}

// Closes the converter on every way out. iconv_open reports failure as -1 and not as null, and
// that value must not reach iconv_close.
struct Iconv {
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  bool ok() const { return cd != iconv_t(-1); }
};

// Writes one to four bytes by the size of c: U+20AC becomes E2 82 AC. Surrogates are not checked,
// so callers replace them first.
void PutUtf8(std::string& s, uint32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xF0 | (c >> 18));
    s += char(0x80 | ((c >> 12) & 0x3F));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8(const UniChar* u, CFIndex n) {
  std::string s;
  s.reserve(size_t(n));
  for (CFIndex i = 0; i < n; ++i) {
    uint32_t c = u[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner has no valid UTF-8 form, so the replacement character
      // stands in for it.
      c = 0xFFFD;
    }
    PutUtf8(s, c);
  }
  return s;
}

// The string is valid UTF-8 by construction.
std::u16string Utf8ToUtf16(const std::string& s);

// The result refers either to the string's own units or to decoded, so both must outlive its use.
const std::u16string& UnitsOf(CFStringRef string, std::u16string& decoded) {
  if (string->hasUtf16) return string->utf16;
  decoded = Utf8ToUtf16(string->utf8);
  return decoded;
}

std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string u;
  u.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint8_t b = uint8_t(s[i]);
    uint32_t c;
    // The lead byte alone gives the number of bytes that follow, which is right for valid UTF-8
    // only; the bound in the loop below keeps a cut-off end from being read past.
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    for (int k = 1; k <= extra && i + size_t(k) < s.size(); ++k) c = (c << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
    i += size_t(extra) + 1;
    if (c >= 0x10000) {
      // 0x1F600 leaves 0xF600, whose upper bits give D83D and whose lower ten give DE00.
      c -= 0x10000;
      u += char16_t(0xD800 + (c >> 10));
      u += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      u += char16_t(c);
    }
  }
  return u;
}

}  // namespace

namespace {
CFStringEncoding gSystemEncoding = kCFStringEncodingMacRoman;
}  // namespace

CFStringEncoding CFStringGetSystemEncoding() { return gSystemEncoding; }
// Holds for the whole process until it is set again, so a test that changes it affects those that
// run after it.
void cl::test::SetSystemEncoding(CFStringEncoding encoding) { gSystemEncoding = encoding; }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex count,
                                    CFStringEncoding encoding, Boolean) {
  const char* name = IconvName(encoding);
  if (!name || count < 0 || (count > 0 && !bytes)) return nullptr;
  // Naming the byte order keeps iconv from putting a byte order mark in front, which would become
  // a character of the string.
  Iconv cv("UTF-16LE", name);
  if (!cv.ok()) return nullptr;
  std::vector<char> out(size_t(count) * 4 + 8);
  char* in = reinterpret_cast<char*>(const_cast<UInt8*>(bytes));
  size_t inLeft = size_t(count), outLeft = out.size();
  char* o = out.data();
  while (inLeft > 0) {
    // iconv moves in and inLeft itself and stops at the first byte it cannot decode. That byte is
    // dropped and decoding goes on after it, so 'a', 0xFF, 'b' read as UTF-8 gives "ab".
    if (iconv(cv.cd, &in, &inLeft, &o, &outLeft) != size_t(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    ++in;  // an undecodable byte
    --inLeft;
  }
  // A decoder that composes (code page 1255's letters and points) holds its
  // last character until it is flushed.
  iconv(cv.cd, nullptr, nullptr, &o, &outLeft);
  // Counted after the flush, so that a character held back until then is included.
  size_t units = size_t(o - out.data()) / 2;
  std::vector<UniChar> u(units);
  for (size_t i = 0; i < units; ++i) u[i] = UniChar(uint8_t(out[2 * i]) | (uint8_t(out[2 * i + 1]) << 8));
  return CFStringCreateWithCharacters(nullptr, u.data(), CFIndex(units));
}

// Builds both forms with the same replacements, so that CFStringGetLength, which counts from the
// UTF-8, agrees with the stored units.
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex count) {
  if (count < 0 || (count > 0 && !chars)) return nullptr;
  auto* s = new __CFString(Utf16ToUtf8(chars, count));
  s->utf16.assign(chars, chars + count);
  for (size_t i = 0; i < s->utf16.size(); ++i) {
    char16_t& c = s->utf16[i];
    const bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
    // A whole pair is stepped over together; otherwise its low half would be taken for a lone one
    // on the next turn. D800 0041 becomes FFFD 0041.
    if (high && i + 1 < s->utf16.size() && s->utf16[i + 1] >= 0xDC00 && s->utf16[i + 1] < 0xE000) ++i;
    else if (high || low) c = 0xFFFD;  // as in the UTF-8 text
  }
  s->hasUtf16 = true;
  return s;
}

// In one pass of iconv over the range; a character the encoding lacks
// becomes the loss byte and the pass goes on after it.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean, UInt8* buffer, CFIndex maxLength, CFIndex* used) {
  // The return value counts UTF-16 units taken from the range, while used receives the bytes
  // produced. It is cleared first, so every refusal leaves it at 0.
  if (used) *used = 0;
  const char* name = IconvName(encoding);
  if (!string || !name || range.location < 0 || range.length <= 0) return 0;
  std::u16string decoded;
  const std::u16string& u = UnitsOf(string, decoded);
  if (size_t(range.location) >= u.size()) return 0;
  // A range that runs past the string's end is cut to what is there.
  const size_t end = std::min(u.size(), size_t(range.location + range.length));
  Iconv cv(name, "UTF-16LE");
  if (!cv.ok()) return 0;
  std::vector<char> in(2 * (end - size_t(range.location)));
  for (size_t i = size_t(range.location), k = 0; i < end; ++i, k += 2) {
    in[k] = char(u[i] & 0xFF);
    in[k + 1] = char(u[i] >> 8);
  }
  // Measuring writes into a scratch block, a piece at a time.
  std::vector<char> scratch(buffer ? 0 : 4096);
  char* ip = in.data();
  size_t inLeft = in.size();
  CFIndex bytes = 0;
  while (inLeft > 0) {
    char* o = buffer ? reinterpret_cast<char*>(buffer) + bytes : scratch.data();
    // With a buffer the room shrinks as bytes arrive; when measuring, each round has the whole
    // scratch block again and overwrites it.
    size_t room = buffer ? size_t(std::max<CFIndex>(0, maxLength - bytes)) : scratch.size();
    const size_t before = room;
    const size_t r = iconv(cv.cd, &ip, &inLeft, &o, &room);
    bytes += CFIndex(before - room);
    if (r != size_t(-1)) break;
    // A full buffer ends the work, and the result tells how far it came. A full scratch block just
    // means another round.
    if (errno == E2BIG) {
      if (buffer) break;
      continue;
    }
    if (errno != EILSEQ && errno != EINVAL) break;
    iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
    // Without a loss byte, or room for one, the count stops in front of the character that could
    // not be written, so a caller knows where to resume.
    if (!lossByte || (buffer && bytes >= maxLength)) break;
    if (buffer) buffer[bytes] = lossByte;
    ++bytes;
    // Turns the byte position back into an index into u. A pair takes four bytes and must be
    // skipped whole: a, U+1F600, b in CP1252 with loss byte '?' gives "a?b", used 3 and a result
    // of 4.
    const size_t at = size_t(ip - in.data()) / 2 + size_t(range.location);
    const size_t skip = (u[at] >= 0xD800 && u[at] < 0xDC00 && at + 1 < end) ? 4 : 2;
    ip += std::min(skip, inLeft);
    inLeft -= std::min(skip, inLeft);
  }
  if (used) *used = bytes;
  return CFIndex((ip - in.data()) / 2);
}

void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer) {
  if (!string || !buffer || range.location < 0 || range.length <= 0) return;
  std::u16string decoded;
  const std::u16string& u = UnitsOf(string, decoded);
  for (CFIndex i = 0; i < range.length; ++i) {
    size_t k = size_t(range.location + i);
    // Units past the string's end are written as 0, so the buffer must have room for range.length
    // units: "ab" with location 1 and length 3 gives b, 0, 0.
    buffer[i] = k < u.size() ? UniChar(u[k]) : 0;
  }
}
