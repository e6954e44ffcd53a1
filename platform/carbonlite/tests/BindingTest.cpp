/*
 * Loads real probe libraries and plug-in bundles from disk, calls into them, and checks the
 * strings, ports, mouse and Gestalt table that such code relies on. PROBE_DIR and VF_APP locate
 * the files, and a test that needs the main bundle sets its path first, since later URLs are built
 * from that bundle. Each probe function answers a number of its own, so a wrong library shows as a
 * wrong answer and not merely as a missing symbol. The current port, the mouse and the Gestalt
 * table are shared by the whole process, so tests that touch them set the state they depend on
 * themselves. Core Foundation objects follow the Create and Copy rule: what such a call returns is
 * released here, what a Get call returns is not.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Dyld.h"
#include "carbonlite/Events.h"
#include "carbonlite/Gestalt.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"

namespace {

// The path comes back resolved against any base URL, as a C string in the file system's own
// encoding. Paths of 1024 bytes or more do not fit.
std::string Path(CFURLRef url) {
  UInt8 buf[1024];
  EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, buf, sizeof buf));
  return reinterpret_cast<char*>(buf);
}

TEST(Dyld, ImagesLoadByPathWithTheSuffixRetriedAsSo) {
  std::string lib = std::string(PROBE_DIR) + "/libclprobe";
  const mach_header* img = NSAddImage((lib + ".dylib").c_str(), NSADDIMAGE_OPTION_RETURN_ON_ERROR);
  ASSERT_NE(img, nullptr);
  // This second load takes a second reference on the image, which the unlinking below counts on.
  EXPECT_EQ(NSAddImage((lib + ".so").c_str(), 0), img);  // the same image twice
  // The leading underscore is how Mach-O spells a C name. The lookup takes the name with or
  // without it and answers the same symbol either way.
  NSSymbol s = NSLookupSymbolInImage(img, "_cl_probe_answer", NSLOOKUPSYMBOLINIMAGE_OPTION_RETURN_ON_ERROR);
  ASSERT_NE(s, nullptr);
  auto f = reinterpret_cast<int (*)()>(NSAddressOfSymbol(s));
  EXPECT_EQ(f(), 42);
  EXPECT_EQ(NSLookupSymbolInImage(img, "cl_probe_answer", 0), s);
  EXPECT_EQ(NSLookupSymbolInImage(img, "_nothing_here", 4), nullptr);
  NSModule m = NSModuleForSymbol(s);
  // Two NSAddImage calls succeeded above, so two unlinks succeed and the third finds nothing left
  // to give back.
  EXPECT_TRUE(NSUnLinkModule(m, NSUNLINKMODULE_OPTION_NONE));
  EXPECT_TRUE(NSUnLinkModule(m, NSUNLINKMODULE_OPTION_NONE));
  EXPECT_FALSE(NSUnLinkModule(m, NSUNLINKMODULE_OPTION_NONE));
  // The retry as .so finds no file either, and the caller gets null.
  EXPECT_EQ(NSAddImage((lib + "-missing.dylib").c_str(), 1), nullptr);
  // A .cfm suffix is retried like .dylib, and so reaches libclprobe.so.
  EXPECT_EQ(NSAddImage((lib + ".cfm").c_str(), 1) != nullptr, true);
}

// A path relative to the main bundle, with the platform's suffix, reaches
// the library beside the plug-ins.
TEST(Dyld, ALibraryBesideThePlugInsByAPathFromTheMainBundle) {
  cl::SetMainBundlePath(VF_APP);
  CFURLRef app = CFBundleCopyBundleURL(CFBundleGetMainBundle());
  // The ".." steps out of the application's folder to its neighbour. It stays in the path handed
  // to NSAddImage.
  CFURLRef lib = CFURLCreateCopyAppendingPathComponent(nullptr, app, CFSTR("../Addendix/probe_lib.dylib"), false);
  const mach_header* img = NSAddImage(Path(lib).c_str(), NSADDIMAGE_OPTION_RETURN_ON_ERROR);
  ASSERT_NE(img, nullptr);
  NSSymbol s = NSLookupSymbolInImage(img, "_probe_answer", NSLOOKUPSYMBOLINIMAGE_OPTION_RETURN_ON_ERROR);
  ASSERT_NE(s, nullptr);
  // 43 tells this library from libclprobe, whose function answers 42.
  EXPECT_EQ(reinterpret_cast<int (*)()>(NSAddressOfSymbol(s))(), 43);
  CFURLRef none = CFURLCreateCopyAppendingPathComponent(nullptr, app, CFSTR("../Addendix/no_lib.dylib"), false);
  EXPECT_EQ(NSAddImage(Path(none).c_str(), NSADDIMAGE_OPTION_RETURN_ON_ERROR), nullptr);
  // These three came from Copy and Create calls. The main bundle came from a Get call and is left
  // alone.
  for (CFTypeRef o : {CFTypeRef(app), CFTypeRef(lib), CFTypeRef(none)}) CFRelease(o);
}

TEST(CoreFoundation, TheMainBundleAndAPlugInBundle) {
  cl::SetMainBundlePath(VF_APP);
  CFBundleRef main = CFBundleGetMainBundle();
  ASSERT_NE(main, nullptr);
  // Repeated calls answer the same object, so callers may compare bundles by pointer.
  EXPECT_EQ(CFBundleGetMainBundle(), main);
  auto name = static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(main, CFSTR("CFBundleName")));
  EXPECT_EQ(cl::StringText(name), "VarloFolian");
  // A key the dictionary lacks gives null, not an empty string.
  EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(main, CFSTR("NoSuchKey")), nullptr);

  CFURLRef app = CFBundleCopyBundleURL(main);
  EXPECT_EQ(Path(app), VF_APP);
  CFURLRef root = CFURLCreateCopyDeletingLastPathComponent(nullptr, app);
  CFURLRef add = CFURLCreateCopyAppendingPathComponent(nullptr, root, CFSTR("Addendix"), true);
  CFURLRef adx = CFURLCreateCopyAppendingPathComponent(nullptr, add, CFSTR("clprobe.adx"), true);
  // The expected text swaps the last component of VF_APP: with "/x/App" it would be
  // "/x/Addendix/clprobe.adx".
  EXPECT_EQ(Path(adx), std::string(VF_APP).substr(0, std::string(VF_APP).rfind('/')) + "/Addendix/clprobe.adx");
  UInt8 tiny[4];
  // A path that does not fit makes the call answer false, so a caller can tell it from a complete
  // one.
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(adx, true, tiny, sizeof tiny));

  CFBundleRef plug = CFBundleCreate(nullptr, adx);
  ASSERT_NE(plug, nullptr);
  // The module exports its entry point alone.
  auto entry = reinterpret_cast<int32_t (*)(void*)>(
      CFBundleGetFunctionPointerForName(plug, CFSTR("ADActivateCallback")));
  ASSERT_NE(entry, nullptr);
  // The callback is really called, with a null argument, so the test covers the binding and not
  // just the lookup.
  EXPECT_EQ(entry(nullptr), 0x1021);
  // Names the module holds but does not export must stay hidden, both a plain C name and a mangled
  // C++ one. Otherwise a plug-in's internals could be bound by accident.
  EXPECT_EQ(CFBundleGetFunctionPointerForName(plug, CFSTR("cl_probe_not_exported")), nullptr);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(plug, CFSTR("_Z14ProbeGlueValuev")), nullptr);
  // Looking up a function has loaded the module by now.
  EXPECT_TRUE(CFBundleIsExecutableLoaded(plug));

  std::string rsrc = Path(adx) + "/Contents/Resources/clprobe.rsrc";
  // The opened file becomes the current resource file, so the GetIndString that follows finds the
  // plug-in's string list. Its index counts from 1.
  ASSERT_GT(cl::OpenResFilePath(rsrc, fsRdPerm), 0);
  Str255 s;
  GetIndString(s, 1000, 1);
  EXPECT_EQ(cl::PView(s), "probe");

  CFURLRef none = CFURLCreateCopyAppendingPathComponent(nullptr, add, CFSTR("none.adx"), true);
  // A folder that does not exist gives no bundle at all, so null has to be checked before any
  // lookup.
  EXPECT_EQ(CFBundleCreate(nullptr, none), nullptr);
  for (CFTypeRef o : {CFTypeRef(app), CFTypeRef(root), CFTypeRef(add), CFTypeRef(adx), CFTypeRef(none),
                      CFTypeRef(plug)})
    CFRelease(o);
}

// The library the file-bundle table binds, without its suffix.
std::string ProbeLibrary() {
  std::string app = VF_APP;
  return app.substr(0, app.rfind('/')) + "/Addendix/probe_lib";
}

// A library named by its file binds as a bundle of its own, the suffix
// retried as NSAddImage does; a folder stays a folder bundle.
TEST(CoreFoundation, BundlesOfLibraryFiles) {
  const std::string lib = ProbeLibrary();
  std::string app = VF_APP;
  const std::string adx = app.substr(0, app.rfind('/')) + "/Addendix/clprobe.adx";
  // "x.cfm" is there but is no library: it is taken as given, though "x.so"
  // beside it is one.
  cltest::TempDir dir;
  cltest::WriteBytes(dir / "x.cfm", "not a library");
  // With a real library beside it, a mistaken retry of "x.cfm" as "x.so" would find probe_answer
  // and contradict the row's answer of 0.
  std::filesystem::copy_file(lib + ".so", dir / "x.so");
  // In "only the last suffix", "probe_lib.cfm.dylib" is retried as "probe_lib.cfm.so", which does
  // not exist. Stripping both suffixes would wrongly reach probe_lib.so. The bundle field says
  // whether creation succeeds, the answer what the symbol returns when called.
  struct Row {
    const char* what;
    std::string path;
    bool bundle;
    const char* symbol;
    int answer;  // 0: the symbol is not found
  } rows[] = {{"the file", lib + ".so", true, "probe_answer", 43},
              {".cfm retried as .so", lib + ".cfm", true, "probe_answer", 43},
              {".dylib retried as .so", lib + ".dylib", true, "probe_answer", 43},
              {"only the last suffix", lib + ".cfm.dylib", false, nullptr, 0},
              {"missing", lib + "-missing.cfm", false, nullptr, 0},
              {"present as given, not retried", dir / "x.cfm", true, "probe_answer", 0},
              {"a bundle folder", adx, true, "ADActivateCallback", 0x1021}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CFStringRef path = CFStringCreateWithCString(nullptr, r.path.c_str(), kCFStringEncodingUTF8);
    // The URL is marked as no folder in each row, even for clprobe.adx, so CFBundleCreate has to
    // find out from the disk which kind it is given.
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false);
    CFBundleRef b = CFBundleCreate(nullptr, url);
    EXPECT_EQ(b != nullptr, r.bundle);
    if (b) {
      CFStringRef name = CFStringCreateWithCString(nullptr, r.symbol, kCFStringEncodingUTF8);
      void* f = CFBundleGetFunctionPointerForName(b, name);
      // The answer also picks the signature: the plug-in's callback takes a pointer, while
      // probe_answer takes nothing. Calling through the wrong type would be undefined behaviour.
      if (r.answer == 0x1021) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(reinterpret_cast<int32_t (*)(void*)>(f)(nullptr), r.answer);
      } else if (r.answer) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(reinterpret_cast<int (*)()>(f)(), r.answer);
        CFStringRef data = CFStringCreateWithCString(nullptr, "probe_data", kCFStringEncodingUTF8);
        // Data symbols have a lookup of their own. The value is read as a signed 16-bit integer,
        // so the type here has to match the library's.
        auto* d = static_cast<const int16_t*>(CFBundleGetDataPointerForName(b, data));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(*d, -7);
        CFRelease(data);
        EXPECT_TRUE(CFBundleIsExecutableLoaded(b));
        // A bare library has no information dictionary, and asking for a key gives null.
        EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(b, CFSTR("CFBundleExecutable")), nullptr);
      } else {
        // Creating the bundle does not prove that the file is a library. For "x.cfm" the bundle
        // exists, the lookup fails, and nothing counts as loaded.
        EXPECT_EQ(f, nullptr);
        EXPECT_FALSE(CFBundleIsExecutableLoaded(b));
      }
      CFRelease(name);
      CFRelease(b);
    }
    CFRelease(url);
    CFRelease(path);
  }
}

TEST(CoreFoundation, StringsConvert) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "Caf\x8E", kCFStringEncodingMacRoman);
  // 0x8E is é in MacRoman, U+00E9, which takes the two bytes C3 A9 in UTF-8. The length below
  // stays 4, as it counts characters and not bytes.
  EXPECT_EQ(cl::StringText(s), "Caf\xC3\xA9");
  EXPECT_EQ(CFStringGetLength(s), 4);
  char buf[8];
  ASSERT_TRUE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingMacRoman));
  EXPECT_STREQ(buf, "Caf\x8E");
  EXPECT_FALSE(CFStringGetCString(s, buf, 5, kCFStringEncodingUTF8));  // 5 bytes and the zero
  // ASCII has no é. The conversion fails as a whole and puts no substitute in its place.
  EXPECT_FALSE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingASCII));
  // The count goes from 1 to 2 and back through 1 to 0, so s must not be used after the second
  // release.
  CFRetain(s);
  CFRelease(s);
  CFRelease(s);
  CFStringRef u = CFStringCreateWithCString(nullptr, "\xC4\x80\xF0\x9F\x98\x80", kCFStringEncodingUTF8);
  // Length counts UTF-16 units: U+0100 takes one, and U+1F600 lies beyond 16 bits and takes a
  // surrogate pair, which makes 3.
  EXPECT_EQ(CFStringGetLength(u), 3);
  EXPECT_FALSE(CFStringGetCString(u, buf, sizeof buf, kCFStringEncodingMacRoman));
  CFRelease(u);
  // Malformed input gives null: here a two-byte sequence cut after its first byte, then a byte
  // above 127 offered as ASCII.
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xC3", kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xE9", kCFStringEncodingASCII), nullptr);
  Str255 p;
  cl::PSet(p, "x\x80");
  CFStringRef q = CFStringCreateWithPascalString(nullptr, p, kCFStringEncodingMacRoman);
  // 0x80 is Ä in MacRoman, U+00C4, hence C3 84 in UTF-8.
  EXPECT_EQ(cl::StringText(q), "x\xC3\x84");
  CFRelease(q);
  // Equal literals share one object, and the comparison is of pointers. CFSTR strings are
  // therefore not released anywhere in these tests.
  EXPECT_EQ(CFSTR("same"), CFSTR("same"));
}

// The Mac text encodings through iconv: bytes to characters and back, a loss
// byte for what the encoding lacks, nothing for an unknown encoding.
TEST(CoreFoundation, TextEncodings) {
  // Each row is tried in both directions. Where two bytes make one character, as 82 A0 gives
  // U+3042, chars is shorter than bytes, which keeps the two counts from being confused.
  struct Case {
    CFStringEncoding encoding;
    std::string bytes;
    std::vector<UniChar> chars;
  } cases[] = {
      {0, "A\x8E\xDB", {'A', 0xE9, 0x20AC}},
      {7, "\x80\xE0", {0x0410, 0x0430}},
      {29, "\x81", {0x0100}},
      {6, "\xE1", {0x03B1}},
      {35, "\xF0", {0x011F}},
      {1, "\x82\xA0", {0x3042}},
      {3, "\xB0\xA1", {0xAC00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes.data()),
                                            CFIndex(c.bytes.size()), c.encoding, false);
    ASSERT_NE(s, nullptr);
    // An assertion, since the characters are next copied into a vector of the expected size.
    ASSERT_EQ(CFStringGetLength(s), CFIndex(c.chars.size()));
    std::vector<UniChar> got(c.chars.size());
    CFStringGetCharacters(s, CFRangeMake(0, CFIndex(got.size())), got.data());
    EXPECT_EQ(got, c.chars);
    CFRelease(s);
    CFStringRef back = CFStringCreateWithCharacters(nullptr, c.chars.data(), CFIndex(c.chars.size()));
    UInt8 out[16];
    CFIndex used = 0;
    // The result counts characters converted, while used counts bytes written: for U+3042 they are
    // 1 and 2.
    EXPECT_EQ(CFStringGetBytes(back, CFRangeMake(0, CFIndex(c.chars.size())), c.encoding, '?', false, out, 16, &used),
              CFIndex(c.chars.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(used)), c.bytes);
    CFRelease(back);
  }
  // U+0416 is a Cyrillic letter that encoding 0 lacks. Replaced by '?', it still counts as
  // converted, so the first call answers 3.
  const UniChar mixed[] = {'a', 0x0416, 'b'};
  CFStringRef m = CFStringCreateWithCharacters(nullptr, mixed, 3);
  UInt8 out[8] = {};
  CFIndex used = 0;
  EXPECT_EQ(CFStringGetBytes(m, CFRangeMake(0, 3), 0, '?', false, out, 8, &used), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(used)), "a?b");
  // Without a loss byte the conversion stops; the length bounds it too.
  EXPECT_EQ(CFStringGetBytes(m, CFRangeMake(0, 3), 0, 0, false, out, 8, &used), 1);
  // Room for two bytes takes 'a' and the '?', and the conversion ends before 'b' with both counts
  // at 2.
  EXPECT_EQ(CFStringGetBytes(m, CFRangeMake(0, 3), 0, '?', false, out, 2, &used), 2);
  EXPECT_EQ(used, 2);
  // An encoding that is unknown converts no characters, and further down gives no string when
  // creating one.
  EXPECT_EQ(CFStringGetBytes(m, CFRangeMake(0, 3), kCFStringEncodingInvalidId, '?', false, out, 8, &used), 0);
  EXPECT_EQ(CFStringGetBytes(m, CFRangeMake(0, 3), 52, '?', false, out, 8, &used), 0);
  CFRelease(m);
  EXPECT_EQ(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>("x"), 1, 52, false), nullptr);
  // An unpaired surrogate stands as U+FFFD.
  const UniChar lone[] = {0xD800, 'z'};
  CFStringRef l = CFStringCreateWithCharacters(nullptr, lone, 2);
  UniChar got[2] = {};
  CFStringGetCharacters(l, CFRangeMake(0, 2), got);
  // The replacement takes one unit, so the 'z' after it keeps its index.
  EXPECT_EQ(got[0], 0xFFFD);
  EXPECT_EQ(got[1], 'z');
  CFRelease(l);
}

TEST(Quickdraw, PortsAndWindows) {
  GrafPtr screen = nullptr;
  GetPort(&screen);
  ASSERT_NE(screen, nullptr);
  // The screen's port exists before any port or window is made. It is what the tests below fall
  // back to.
  EXPECT_TRUE(IsValidPort(screen));
  CGrafPtr p = CreateNewPort();
  SetPort(p);
  GrafPtr now = nullptr;
  GetPort(&now);
  EXPECT_EQ(now, p);
  CGrafPtr old = nullptr;
  // The result tells whether the port changed, and old receives the previous one. Swapping to the
  // port already in use answers false.
  EXPECT_TRUE(QDSwapPort(screen, &old));
  EXPECT_EQ(old, p);
  EXPECT_FALSE(QDSwapPort(screen, &old));
  SetPort(p);
  // p is made current again first, because disposing the current port must leave a valid one in
  // its place: the screen's.
  DisposePort(p);
  GetPort(&now);
  EXPECT_EQ(now, screen);

  // The rectangle reads top, left, bottom, right, so the window is 240 - 40 = 200 high and 400 -
  // 100 = 300 wide.
  WindowRef w = cl::NewHostWindow({40, 100, 240, 400}, "Layout 1");
  CGrafPtr wp = GetWindowPort(w);
  EXPECT_EQ(GetWindowFromPort(wp), w);
  // A port that belongs to no window has none to report.
  EXPECT_EQ(GetWindowFromPort(screen), nullptr);
  Rect r;
  // Port bounds are local and start at 0, 0 wherever the window stands.
  GetPortBounds(wp, &r);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 200);
  EXPECT_EQ(r.right, 300);
  Point origin = cl::WindowOrigin(w);  // the window keeps its place on the screen
  EXPECT_EQ(origin.v, 40);
  EXPECT_EQ(origin.h, 100);
  EXPECT_EQ(cl::WindowTitle(w), "Layout 1");
  SetPort(wp);
  // Its port is current at this moment, so the fallback to the screen has to work for windows as
  // well as for bare ports.
  cl::DisposeHostWindow(w);
  GetPort(&now);
  EXPECT_EQ(now, screen);
}

TEST(Ports, LocalAndGlobalPointsAndTheMouse) {
  WindowRef w = cl::NewHostWindow({40, 100, 240, 400}, "Layout 1");
  // Points are written v first, then h. The window's corner is at v 40, h 100, so local 5, 7
  // becomes 45, 107, and local -40, -100 is the screen's corner.
  struct Row {
    CGrafPtr port;
    Point local, global;
  } rows[] = {
      {GetWindowPort(w), {5, 7}, {45, 107}},
      {GetWindowPort(w), {-40, -100}, {0, 0}},
      {GetQDGlobalsThePort(), {5, 7}, {5, 7}},  // the screen's port is at 0, 0
  };
  CGrafPtr old;
  GetPort(&old);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.local.v);
    SetPort(r.port);
    Point p = r.local;
    LocalToGlobal(&p);
    EXPECT_EQ(p.v, r.global.v);
    EXPECT_EQ(p.h, r.global.h);
    // Converting back must undo the first step exactly, so p ends as it began.
    GlobalToLocal(&p);
    EXPECT_EQ(p.v, r.local.v);
    EXPECT_EQ(p.h, r.local.h);
  }
  EXPECT_FALSE(Button());
  // The position is given in screen coordinates, here 10 down and 30 right of the window's corner.
  cl::test::SetMouse({50, 130}, true);
  SetPort(GetWindowPort(w));
  Point m;
  GetMouse(&m);  // in the current port's coordinates
  EXPECT_EQ(m.v, 10);
  EXPECT_EQ(m.h, 30);
  EXPECT_TRUE(Button());
  // The old port is put back before the window goes. With its corner at 0, 0 the same mouse
  // position now reads as 50, 130.
  SetPort(old);
  GetMouse(&m);
  EXPECT_EQ(m.v, 50);
  EXPECT_EQ(m.h, 130);
  cl::DisposeHostWindow(w);
}

TEST(Gestalt, ATableTheHostFills) {
  // 7 is a marker: an unknown selector must leave the response as it was.
  int32_t v = 7;
  EXPECT_EQ(Gestalt(FourCC("cmtc"), &v), gestaltUndefSelectorErr);
  EXPECT_EQ(v, 7);
  cl::SetGestaltValue(FourCC("cmtc"), 0x200);
  EXPECT_EQ(Gestalt(FourCC("cmtc"), &v), noErr);
  EXPECT_EQ(v, 0x200);
  // The table outlives the test, so the entry is taken out, and the lookup below shows that
  // removal works.
  cl::RemoveGestaltValue(FourCC("cmtc"));
  EXPECT_EQ(Gestalt(FourCC("cmtc"), &v), gestaltUndefSelectorErr);
}

// A selector holding an address answers it whole through the pointer-sized
// call and is refused by the 32-bit one, which leaves its response alone.
int32_t gSelectorFunction;
TEST(Gestalt, AddressesThroughThePointerSizedCallAlone) {
  void* address = &gSelectorFunction;
  // Precondition of the test: if the address fitted in 32 bits, a cut-off copy would equal the
  // whole one.
  ASSERT_GT(uintptr_t(address), uintptr_t(UINT32_MAX));  // a truncation would show
  // The top bit is set on purpose. As an int32_t the value is negative, yet the pointer-sized call
  // must answer 0x80001040 and not the sign-extended 0xFFFFFFFF80001040.
  cl::SetGestaltValue(FourCC("sysv"), int32_t(0x80001040));
  cl::SetGestaltPointer(FourCC("T9ex"), address);
  struct Row {
    OSType selector;
    OSErr value;        // Gestalt's answer
    int32_t word;       // and its response (7: left alone)
    OSErr pointer;      // GestaltPointer's answer
    uintptr_t address;  // and its response (7: left alone)
  } rows[] = {{FourCC("sysv"), noErr, int32_t(0x80001040), noErr, 0x80001040u},
              {FourCC("T9ex"), paramErr, 7, noErr, uintptr_t(address)},
              {FourCC("none"), gestaltUndefSelectorErr, 7, gestaltUndefSelectorErr, 7}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.selector);
    int32_t word = 7;
    // Both responses are reset to 7 on each pass, so a refused call cannot pass on the value of
    // the row before.
    void* pointer = reinterpret_cast<void*>(uintptr_t(7));
    EXPECT_EQ(Gestalt(r.selector, &word), r.value);
    EXPECT_EQ(word, r.word);
    EXPECT_EQ(cl::GestaltPointer(r.selector, &pointer), r.pointer);
    EXPECT_EQ(uintptr_t(pointer), r.address);
  }
  cl::RemoveGestaltValue(FourCC("T9ex"));
  // With an unknown selector the response pointer may be null.
  EXPECT_EQ(cl::GestaltPointer(FourCC("T9ex"), nullptr), gestaltUndefSelectorErr);
}

}  // namespace
