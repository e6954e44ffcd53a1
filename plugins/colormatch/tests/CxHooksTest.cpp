// The colour conversion hooks as the host calls them, nested in its colour
// contexts: solid colours, colour lists against transicc, pixel maps with
// the cached transform, TIFF tags, the import's box settings, plates and the
// device model, and a picture with an embedded profile against tificc.
#include <cmath>
#include <set>
#include <sstream>
#include <tuple>

#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "carbonlite/Files.h"
#include "carbonlite/Gestalt.h"
#include "colormatch/Engine.h"
#include "colormatch/Hooks.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "colormatch/Shell.h"
#include "glue/ADConstants.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Color.h"
#include "glue/Records/ColorConversion.h"
#include "glue/Records/Picture.h"

namespace {

using cmtest::Names;
using vfhost::host;

constexpr OSType kRGB = FourCC("VRGB"), kCMYK = FourCC("VCMK"), kBox = FourCC("VBOX"), kFile = FourCC("VFIL");

// Unlike the other fixtures this one enters through the plug-in's real ADActivateCallback, and the
// tests then fire callback codes as the host would. Opened contexts, the host model and the global
// cxg carry the state from one hook to the next.
class Hooks : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    // The Gestalt answer, the profile files and the folder list are set before link, because the
    // fixture never scans for profiles itself: Managed finds them only if the plug-in's start did.
    cl::SetGestaltValue(FourCC("cmtc"), 0x201);
    folder_ = Folder("Profiles", &hfs_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"}) std::filesystem::copy_file(cmtest::kGsIcc + f, folder_ + "/" + f);
    // With CM_ECHO set in the environment, the log of host calls is also printed to stderr.
    if (std::getenv("CM_ECHO")) log().echoTo(stderr);
    cl::test::SetColorSyncFolders({hfs_});
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = CM_TEST_RESOURCES;
    ASSERT_TRUE(link("colormatch", ADActivateCallback, o).setUp());
    vfhost::Project& p = model().newProject("Project");
    layout_ = &model().newLayout(p, "Layout");
    model().makeCurrent(layout_);
    // Needs the current layout made just above, since it changes the preferences of the current
    // document.
    Managed(3, 3);
  }
  // A failed assertion can end a test with the picture file still open; 0 means that none is.
  void TearDown() override {
    if (model().pictureBeingRead) FSClose(model().pictureBeingRead);
    model().pictureBeingRead = 0;
    cl::test::SetColorSyncFolders({});
    CmTest::TearDown();
  }
  // Colour management on, sRGB on screen and CMYK for composite output and
  // separations; class defaults for RGB and CMYK with these flags.
  void Managed(int32_t rgbFlags, int32_t cmykFlags) {
    // A test may call this again to change the flags, as the solid colour cases do; the last
    // call's class defaults then apply.
    AsPlugin([&] {
      rgb_ = icc_getfirstprofilebytype(FourCC("mntr"), 0);
      cmyk_ = icc_getfirstprofilebytype(FourCC("prtr"), 0);
      Handle doc = docprf_getcurdocprefs(1);
      cmsdocprefsrec h{};
      docprf_getheader(doc, &h);
      // Only the one bit is added, so the other header flags keep their values.
      h.flags |= kCMOn;
      docprf_setheader(doc, &h);
      profdesc_set(doc, h.monitor, 4, rtpc_lookupbyiccprofid(rgb_));
      profdesc_set(doc, h.composite, 4, rtpc_lookupbyiccprofid(cmyk_));
      profdesc_set(doc, h.separation, 4, rtpc_lookupbyiccprofid(cmyk_));
      for (auto [cls, profile, flags] : {std::tuple{kRGB, rgb_, rgbFlags}, std::tuple{kCMYK, cmyk_, cmykFlags}}) {
        cmscldefrec e{};
        e.solid = profdesc_new(doc, 4, rtpc_lookupbyiccprofid(profile));
        e.picture = profdesc_new(doc, 4, rtpc_lookupbyiccprofid(profile));
        e.flags = flags;
        e.solidIntent = e.pictureIntent = 1;
        docprf_setclassdefaults(doc, cls, &e);
      }
      docprf_freeprefs(doc);
    });
  }
  // A context of the host: the hook runs before the host's stack grows and
  // before it shrinks.
  void Open(int32_t kind, int32_t sub = 0, OSType type = 0, int32_t object = 0) {
    // Both records live on this stack frame, so they are valid for the hook only during the call.
    adcxcontextobject c{1, kind, sub, type, object};
    adcxcontextrec r{};
    r.header.code = ADCB_CXCONTEXT;
    r.event = 1;
    r.object = &c;
    fire(ADCB_CXCONTEXT, &r);
    ++model().cxStackDepth;
  }
  // Closing names no object: it ends the innermost context, so each Open needs its Close, in
  // reverse order.
  void Close() {
    adcxcontextrec r{};
    r.header.code = ADCB_CXCONTEXT;
    r.event = 2;
    fire(ADCB_CXCONTEXT, &r);
    --model().cxStackDepth;
  }
  vfhost::Box& Picture(OSType cls, const std::string& file = "") {
    vfhost::Box& b = model().addPictureBox(*layout_);
    b.picture = 1;
    b.pictureColorClass = cls;
    b.pictureFileType = FourCC("TIFF");
    // Hfs cuts off the disk's path and would throw on an empty string, so a box without a file
    // skips it.
    b.pictureFile = file.empty() ? file : Hfs(file);
    return b;
  }
  // The box's block: descriptor kind, intent 1.
  void BoxSettings(int32_t box, int32_t kind) {
    AsPlugin([&] {
      Handle b = boxprf_getprefs(box, 1);
      // The assertion leaves only the lambda, not the test that called BoxSettings; the failure is
      // still recorded.
      ASSERT_NE(b, nullptr);
      cmsboxprefsrec h{};
      boxprf_getheader(b, &h);
      h.intent = 1;
      boxprf_setheader(b, &h);
      // Kind 5 asks for the embedded profile; kind 4 with entry 0 is a named profile that resolves
      // to none.
      profdesc_set(b, h.descriptor, kind, 0);
      boxprf_setprefs(box, b);
      boxprf_freeprefs(b);
    });
  }
  // The path must lie on the test's disk. With disk() as /tmp/d, /tmp/d/Documents/in.tif becomes
  // VFDisk:Documents:in.tif.
  std::string Hfs(const std::string& posix) {
    std::string p = "VFDisk:" + posix.substr(disk().size() + 1);
    std::replace(p.begin(), p.end(), '/', ':');
    return p;
  }
  // Leaves the file open as the picture the host is reading, which is where the tag hook finds it;
  // the test or TearDown closes it.
  void ReadPicture(const std::string& posix) {
    Str255 path;
    cl::PSet(path, Hfs(posix));
    FSSpec spec;
    ASSERT_EQ(FSMakeFSSpec(0, 0, path, &spec), noErr);
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &model().pictureBeingRead), noErr);
  }
  static size_t Count(const Names& names, const std::string& n) { return size_t(std::count(names.begin(), names.end(), n)); }
  std::string folder_, hfs_;
  vfhost::Layout* layout_ = nullptr;
  uint16_t rgb_ = 0, cmyk_ = 0;
};

// The length grows by two bytes for each component: 7 for an RGB colour, 9 for a CMYK one.
colorblock Block(std::initializer_list<uint16_t> c) {
  colorblock b{};
  b.length = uint8_t(1 + 2 * c.size());
  std::copy(c.begin(), c.end(), b.component);
  return b;
}

// One row of the solid colour test. Empty calls and out mean that the hook must leave the colour
// to the host and not touch the destination.
struct SolidCase {
  const char* what;
  int32_t rgbFlags;
  OSType dst;
  int32_t shade;
  std::set<OSType> shadesNotThroughWork;
  bool done;
  Names calls;  // the colour-model and conversion calls, in order
  std::vector<uint16_t> out;
};

// Red into CMYK by the host's work values (vfhost's converts by complements).
TEST_F(Hooks, SolidColoursAreMatchedOnlyWhenTheirClassIsManaged) {
  // Red (65535, 0, 0) turns by complements into (0, 65535, 65535, 0), and shade 0x8000 of 0xFFFF
  // halves that to 32768. The call lists tell whether the shade (adcc 307) was applied before or
  // after the change of model.
  const SolidCase cases[] = {
      {"full shade", 3, kCMYK, 0xFFFF, {}, true, {"adcc 302", "adcx 440", "adcc 274"}, {0, 65535, 65535, 0}},
      {"shade through the destination's work value", 3, kCMYK, 0x8000, {}, true,
       {"adcc 302", "adcc 307", "adcx 440", "adcc 274"}, {0, 32768, 32768, 0}},
      {"shade on the source first", 3, kCMYK, 0x8000, {kCMYK}, true,
       {"adcc 275", "adcc 307", "adcc 274", "adcc 302", "adcx 440", "adcc 274"}, {0, 32768, 32768, 0}},
      {"shades of neither model through work values", 3, kCMYK, 0x8000, {kCMYK, kRGB}, false, {}, {}},
      {"class lacks flag 2", 1, kCMYK, 0xFFFF, {}, false, {}, {}},
      {"into its own model", 3, kRGB, 0xFFFF, {}, false, {}, {}},
  };
  for (const SolidCase& c : cases) {
    SCOPED_TRACE(c.what);
    Managed(c.rgbFlags, 3);
    model().shadesNotThroughWork = c.shadesNotThroughWork;
    const colorblock red = Block({65535, 0, 0});
    // The values 1 to 4 are a marker: still there afterwards, they show that the hook wrote
    // nothing.
    colorblock out = Block({1, 2, 3, 4});
    adcxsolidrec r{};
    r.code = ADCB_CXTRANSLATE;
    r.shade = c.shade;
    r.srcModel = kRGB;
    r.srcValue = &red;
    r.dstModel = c.dst;
    r.dstKind = 0x30002;
    r.dstValue = &out;
    const size_t mark = log().mark();
    fire(ADCB_CXTRANSLATE, &r);
    Names calls;
    // Only the five listed calls are compared; reading preferences also reaches the log and would
    // otherwise make the order depend on it.
    for (const std::string& n : log().names(mark))
      if (n == "adcc 302" || n == "adcc 307" || n == "adcc 275" || n == "adcc 274" || n == "adcx 440") calls.push_back(n);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(r.done, c.done ? 1 : 0);
    const std::vector<uint16_t> got(out.component, out.component + (c.out.empty() ? 4 : c.out.size()));
    EXPECT_EQ(got, c.out.empty() ? std::vector<uint16_t>({1, 2, 3, 4}) : c.out);
    // Set only when the class lacks flag 2. The two other refusals, same model and shades of
    // neither model, leave it 0 although the colour was not done either.
    EXPECT_EQ(cxg.solidNotMatched, c.rgbFlags & 2 ? 0 : 1);
  }
}

// transicc's floating-point answers for lines of input values.
std::vector<double> Transicc(const std::string& in, const std::string& out, int intent, const std::string& values) {
  // The values pass through the shell's printf, so line ends arrive as a backslash and n. A
  // missing tool or an error gives an empty list, which the caller's size check catches.
  std::istringstream s(cmtest::Output("printf '" + values + "' | transicc -n -t " + std::to_string(intent) + " -i " +
                                      in + " -o " + out + " 2>/dev/null"));
  std::vector<double> v;
  std::string w;
  // Words that are not made of digits, points and minus signs are dropped, so labels in the output
  // do no harm.
  while (s >> w)
    if (w.find_first_not_of("0123456789.-") == std::string::npos) v.push_back(std::stod(w));
  return v;
}

// The record points into both vectors, so they must outlive the call of the hook and must not be
// resized before it.
std::vector<uint16_t> SpaceList(adcxspacerec* r, const std::vector<uint16_t>& in, std::vector<uint16_t>& out) {
  r->host0[0] = ADCB_CXTRANSLATESPACES;
  r->count = int32_t(in.size() / 3);
  r->srcModel = kRGB, r->srcKind = 4;
  r->src = const_cast<uint16_t*>(in.data());
  r->srcComponents = 3;
  r->dstModel = kCMYK, r->dstKind = 0x30002;
  // 0x1234 marks components that no hook has written; four RGB colours make room for 16 CMYK
  // values.
  out.assign(in.size() / 3 * 4, 0x1234);
  r->dst = out.data();
  r->dstComponents = 4;
  return out;
}

// A colour list through the solid profiles within 0.5% of full scale; a
// solid colour left to the host leaves the next list to it too.
TEST_F(Hooks, ColourListsMatchTransiccUnlessTheSolidWasLeft) {
  const std::vector<uint16_t> in = {65535, 0, 0, 0, 65535, 0, 0x8000, 0x4000, 0xC000, 0x3333, 0x9999, 0x1111};
  std::vector<uint16_t> out;
  adcxspacerec r{};
  SpaceList(&r, in, out);
  fire(ADCB_CXTRANSLATESPACES, &r);
  ASSERT_EQ(r.done, 1);
  std::string lines;
  // transicc takes RGB from 0 to 255, so 0x8000 goes out as about 127.5; every third value ends a
  // line, one colour each.
  for (size_t i = 0; i < in.size(); ++i) lines += std::to_string(in[i] * 255.0 / 65535) + (i % 3 == 2 ? "\\n" : " ");
  // The plug-in's intent 1, set by Managed, is compared with transicc's intent 0.
  const std::vector<double> want = Transicc(folder_ + "/srgb.icc", folder_ + "/default_cmyk.icc", 0, lines);
  ASSERT_EQ(want.size(), out.size());
  // transicc prints ink in percent, and dividing by 655.35 brings 65535 to 100, so the tolerance
  // is half a percent.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i] / 655.35, want[i], 0.5) << i;

  // Takes flag 2 from the RGB class, so the solid fired next is left to the host and sets
  // solidNotMatched.
  Managed(1, 3);
  const colorblock red = Block({65535, 0, 0});
  colorblock dst{};
  adcxsolidrec s{};
  s.code = ADCB_CXTRANSLATE;
  s.shade = 0xFFFF, s.srcModel = kRGB, s.srcValue = &red, s.dstModel = kCMYK, s.dstKind = 0x30002, s.dstValue = &dst;
  fire(ADCB_CXTRANSLATE, &s);
  EXPECT_EQ(cxg.solidNotMatched, 1);
  adcxspacerec left{};
  SpaceList(&left, in, out);
  fire(ADCB_CXTRANSLATESPACES, &left);
  EXPECT_EQ(left.done, 0);
  EXPECT_EQ(out, std::vector<uint16_t>(out.size(), 0x1234));
  // The list used the mark up, so it does not hold back a later list.
  EXPECT_EQ(cxg.solidNotMatched, 0);
}

// Runs f inside a call of the host on the plug-in's behalf.
void Run(std::function<void()> f) {
  static std::function<void()> pending;
  pending = std::move(f);
  host().call(*host().plugin("colormatch"),
              [](void*) -> int32_t {
                pending();
                return 0;
              },
              nullptr, "test");
}

// A pixel map of the host: 8-bit interleaved, one conversion step.
struct Pixmap {
  s_cxpixmap pm{};
  Pixmap(OSType from, OSType to, int32_t w, int32_t h, const cmtest::Bytes& pixels) {
    pm.host0[0] = ADCB_CXTRANSLATEPIXMAP;
    pm.model = from;
    pm.kind = 5;
    pm.packing.width = w, pm.packing.height = h, pm.packing.model = from, pm.packing.bitsPerSample = 8;
    // After a successful conversion the map takes over this step's kind and model, and its step
    // count becomes 1.
    pm.steps[0] = {1, 0x30002, to, {}};
    // Besides the host call, the lambda gives the assertion a void function to return from, which
    // a constructor is not.
    Run([&] {
      // Works out totalBytes from the size, model and depth set above, so it comes before the
      // allocation that uses it.
      ASSERT_EQ(ad::adcx_441(&pm.packing, nullptr, nullptr), 0);
      pm.pixels = NewHandleClear(pm.packing.totalBytes);
      pm.scratch = NewHandle(0);
      // The smaller size wins: a short pixel string leaves the rest of the map zero and a long one
      // is cut.
      std::memcpy(*pm.pixels, pixels.data(), std::min<size_t>(pixels.size(), size_t(pm.packing.totalBytes)));
    });
  }
  ~Pixmap() {
    DisposeHandle(pm.pixels);
    DisposeHandle(pm.scratch);
  }
  // Uses the packing as it stands now, so after a conversion to CMYK it covers the larger,
  // converted map.
  cmtest::Bytes bytes() const { return cmtest::Bytes(*pm.pixels, size_t(pm.packing.totalBytes)); }
};

// Red, green, blue and a mixed brown as RGB bytes; the casts are needed because 255 does not fit a
// signed char in a braced list.
const cmtest::Bytes kFour = {char(255), 0, 0, 0, char(255), 0, 0, 0, char(255), char(128), char(64), char(32)};

// A map already in the step's model is matched only inside a same-model
// context; within one context the same step reuses the cached transform.
TEST_F(Hooks, PixelMapsByContextAndCache) {
  vfhost::Box& box = Picture(kRGB);
  model().currentBox = box.ref;
  {
    Pixmap same(kRGB, kRGB, 2, 2, kFour);
    // The context is of another kind than the picture context below, so the RGB map stays at step
    // 0 with its bytes unchanged.
    Open(1, 103);
    fire(ADCB_CXTRANSLATEPIXMAP, &same.pm);
    EXPECT_EQ(same.pm.step, 0);
    EXPECT_EQ(same.bytes(), kFour);
    Close();
  }
  {
    Pixmap same(kRGB, kRGB, 2, 2, kFour);
    Open(6, 0, kBox, box.ref);  // a picture context notes the same-model depth
    ASSERT_EQ(cxg.sameModelDepth, 1);
    fire(ADCB_CXTRANSLATEPIXMAP, &same.pm);
    Close();
    EXPECT_EQ(cxg.sameModelDepth, 0);
  }
  Open(1, 103);
  // Both maps hold the same pixels and step, so equal bytes after the second, cached run show that
  // the same transform was used.
  Pixmap a(kRGB, kCMYK, 2, 2, kFour), b(kRGB, kCMYK, 2, 2, kFour);
  size_t mark = log().mark();
  fire(ADCB_CXTRANSLATEPIXMAP, &a.pm);
  EXPECT_EQ(Count(log().names(mark), "adbox 217"), 1u);
  ASSERT_EQ(a.pm.step, 1);
  EXPECT_EQ(a.pm.model, kCMYK);
  EXPECT_EQ(a.pm.kind, 0x30002);
  EXPECT_EQ(cxg.pixmapValid, 1);
  EXPECT_EQ(cxg.pixmapDepth, 1);
  mark = log().mark();
  fire(ADCB_CXTRANSLATEPIXMAP, &b.pm);
  EXPECT_EQ(Count(log().names(mark), "adbox 217"), 0u);  // buildmxid not asked again
  EXPECT_EQ(b.bytes(), a.bytes());
  Close();
  // The cached transform belongs to its context and ends with it, so a map in a later context must
  // ask again.
  EXPECT_EQ(cxg.pixmapValid, 0);
  EXPECT_EQ(cxg.depth, 0);
}

// A TIFF of one directory with the ICC tag of the given field type.
cmtest::Bytes TiffWithIccTag(uint16_t type, const cmtest::Bytes& value, uint32_t count = 0) {
  // Little-endian header, with the directory at offset 8 right behind it.
  cmtest::Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint16_t v) { f += char(v & 0xFF), f += char(v >> 8); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f += char(v >> (8 * i));
  };
  u16(2);
  u16(256), u16(3), u32(1), u32(1);
  // The directory is a 2-byte count, two entries of 12 bytes and a 4-byte link, so the value
  // begins at 8 + 2 + 24 + 4 = 38. A non-zero count replaces the true size, so an entry can claim
  // more bytes than the file has.
  u16(34675), u16(type), u32(count ? count : uint32_t(value.size())), u32(8 + 2 + 24 + 4);
  u32(0);
  return f + value;
}

TEST_F(Hooks, TiffTagsSetHadEmbeddedAndReadOnlyProfileFieldTypes) {
  const cmtest::Bytes profile = cmtest::ReadFile(cmtest::kGsIcc + "a98.icc");
  struct Case {
    uint16_t type;
    uint32_t count;  // 0: the profile's size
    bool read;
  };
  int k = 0;
  // Beyond the profile size bound, or more than the file holds: none read.
  for (const Case& c : {Case{2, 0, false}, Case{7, 0, true}, Case{1, 0, true}, Case{7, 100000001, false},
                        Case{7, 5000000, false}}) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.count);
    // Each case writes a file of its own, so no result can come from the picture before it.
    const std::string path = disk() + "/Documents/tag" + std::to_string(k++) + ".tif";
    cmtest::WriteFile(path, TiffWithIccTag(c.type, profile, c.count));
    vfhost::Box& box = Picture(kRGB, path);
    // Kind 5 makes the box want its embedded profile; the two contexts opened next turn that into
    // readEmbedded, which the tag hook needs.
    BoxSettings(box.ref, 5);
    Open(1, 104, kBox, box.ref);
    Open(1, 102);
    ASSERT_EQ(cxg.readEmbedded, 1);
    ReadPicture(path);
    fire(ADCB_TIFFTAGSREAD, nullptr);
    // The tag counts as present in each case, also when its type or size keeps the profile from
    // being read.
    EXPECT_EQ(cxg.hadEmbedded, 1);
    EXPECT_EQ(tiffhadembedded, 1);
    EXPECT_EQ(cxg.embeddedRead, c.read ? 1 : 0);
    AsPlugin([&] {
      Handle h = icc_getembeddedprofile();
      EXPECT_EQ(h != nullptr, c.read);
      if (h && c.read) {
        EXPECT_EQ(cmtest::Bytes(*h, size_t(GetHandleSize(h))), profile);
      }
    });
    FSClose(model().pictureBeingRead);
    // Zeroed after closing, or TearDown would close the same file again.
    model().pictureBeingRead = 0;
    Close();
    Close();
    // Closing the contexts lets go of the embedded profile, so the next picture cannot take it
    // over.
    AsPlugin([&] { EXPECT_EQ(icc_getembeddedprofile(), nullptr); });
  }
}

// Closing the import context stores the box's new signature, model and
// embedded flag, so the box then compares equal to its preview.
TEST_F(Hooks, ClosingTheImportStoresTheBoxSettings) {
  vfhost::Box& box = Picture(kRGB);
  vfhost::Box& preview = Picture(kCMYK);
  // Both boxes start with kind 4, so the kind 3 found later on the imported box was set by the
  // import.
  BoxSettings(box.ref, 4);
  BoxSettings(preview.ref, 4);
  Open(1, 104, kBox, box.ref);
  // The change falls between opening and closing the import context, as the hook must see the old
  // model first and the new one at the end.
  box.pictureColorClass = kCMYK;  // the new picture is CMYK
  Open(5, 0, kFile, int32_t(FourCC("TIFF")));
  Close();
  Close();
  cmsboxprefsrec h{}, p{};
  AsPlugin([&] {
    // The settings are fetched only now, after both contexts are closed, since a block read
    // earlier would hold the values from before the import.
    Handle b = boxprf_getprefs(box.ref, 1), q = boxprf_getprefs(preview.ref, 1);
    boxprf_getheader(b, &h);
    boxprf_getheader(q, &p);
    Handle doc = docprf_getcurdocprefs(1);
    EXPECT_EQ(h.signature, boxprf_calcsignature(doc, q));
    int32_t kind = 0, rtpc = 0;
    profdesc_get(b, h.descriptor, &kind, &rtpc);
    EXPECT_EQ(kind, 3);  // the model changed: back to the class default
    docprf_freeprefs(doc);
    boxprf_freeprefs(b);
    boxprf_freeprefs(q);
  });
  EXPECT_EQ(h.colorClass, kCMYK);
  EXPECT_EQ(h.fileType, FourCC("TIFF"));
  EXPECT_EQ(h.flags & 4, 0);
  EXPECT_EQ(h.flags & 1, 1);  // CMYK's class defaults are managed
  // The record is built by offset: the two box references at 8 and 12, and the answer at 16, where
  // 0 means no difference.
  uint8_t compare[18] = {0};
  std::memcpy(compare + 8, &box.ref, 4);
  std::memcpy(compare + 12, &preview.ref, 4);
  // The preview takes the same settings the import gave the box.
  AsPlugin([&] {
    Handle b = boxprf_getprefs(box.ref, 1);
    boxprf_setprefs(preview.ref, b);
    boxprf_freeprefs(b);
  });
  EXPECT_EQ(fire(ADCB_COMPAREPICTUREINFO, compare), 0);
  EXPECT_EQ(compare[16], 0);
}

TEST_F(Hooks, ProcessColoursOnSeparationPlates) {
  struct Case {
    int16_t colour, plate;
    int32_t shade;
    OSType model;
    std::vector<uint16_t> components;
  };
  // Plate 0x8000 asks for all four inks: colour 5 fills the first component, colour 1 the last. A
  // single plate answers in grey: colour 6 gives its shade on plate 6 and 0 on plate 5. A shade of
  // 0x20000 is held at 0xFFFF.
  const Case cases[] = {
      {5, int16_t(0x8000), 0xC000, kCMYK, {0xC000, 0, 0, 0}},
      {1, int16_t(0x8000), 0x20000, kCMYK, {0, 0, 0, 0xFFFF}},
      {6, 6, 0x8000, FourCC("VGRY"), {0x8000}},
      {6, 5, 0x8000, FourCC("VGRY"), {0}},
  };
  Handle table = nullptr;
  AsPlugin([&] { table = ad::adcolor_343(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    OSType m = 0;
    // Filled with a marker, so that zeros in the answer are known to be written; the list is cut
    // to the expected length before comparing.
    std::vector<uint16_t> comps(4, 0x5555);
    colorprocdatarec r{};
    r.code = ADCB_COLORGETCOMPONENTS;
    r.table = table, r.colour = c.colour, r.shade = c.shade, r.kind = 0x10001, r.plate = c.plate;
    r.model = &m, r.components = comps.data();
    fire(ADCB_COLORGETCOMPONENTS, &r);
    EXPECT_EQ(r.answer, 1);
    EXPECT_EQ(r.answered, 1);
    EXPECT_EQ(m, c.model);
    comps.resize(c.components.size());
    EXPECT_EQ(comps, c.components);
  }
  // A colour made of full cyan takes cyan's plate and component.
  for (vfhost::Color& c : layout_->colors)
    if (c.number == 5) c.modelCode = kCMYK, c.modelComponent = 0;
  vfhost::Color& made = layout_->colors.emplace_back();
  made.number = 20, made.kind = 2;
  // An ink entry is 28 bytes with the colour number at offset 2 and its amount at 4, where 0x10000
  // is the full amount. Full cyan at shade 0x8000 therefore gives 0x8000.
  std::vector<uint8_t> ink(28, 0);
  const int16_t inkColour = 5;
  const int32_t full = 0x10000;
  std::memcpy(ink.data() + 2, &inkColour, 2);
  std::memcpy(ink.data() + 4, &full, 4);
  made.inks.push_back(ink);
  for (auto [plate, model, first] : {std::tuple{int16_t(0x8000), kCMYK, uint16_t(0x8000)},
                                     std::tuple{int16_t(5), OSType(FourCC("VGRY")), uint16_t(0x8000)},
                                     std::tuple{int16_t(6), OSType(FourCC("VGRY")), uint16_t(0)}}) {
    SCOPED_TRACE(plate);
    OSType m = 0;
    std::vector<uint16_t> comps(4, 0x5555);
    colorprocdatarec r{};
    r.code = ADCB_COLORGETCOMPONENTS;
    r.table = table, r.colour = 20, r.shade = 0x8000, r.kind = 1, r.plate = plate;
    r.model = &m, r.components = comps.data();
    fire(ADCB_COLORGETCOMPONENTS, &r);
    EXPECT_EQ(r.answer, 1);
    EXPECT_EQ(m, model);
    EXPECT_EQ(comps[0], first);
  }
  // A shade of 0 skips the next solid colour; composite output answers nothing.
  colorprocdatarec r{};
  r.code = ADCB_COLORGETCOMPONENTS;
  r.table = table, r.colour = 5, r.shade = 0, r.kind = 2;
  fire(ADCB_COLORGETCOMPONENTS, &r);
  EXPECT_EQ(r.answer, 0);
  EXPECT_EQ(cxg.skipSolids, 1);
}

TEST_F(Hooks, DeviceModelPlatesAndTiffBuffer) {
  colorprocdatarec r{};
  r.code = ADCB_COLORGETDEVICESPACE;
  r.kind = 0x10001;
  size_t mark = log().mark();
  fire(ADCB_COLORGETDEVICESPACE, &r);
  EXPECT_EQ(r.answer, int32_t(kCMYK));
  EXPECT_EQ(r.answered, 1);
  // Collects the second argument of each adcolor 416 call made since the mark, to check the order
  // in which the plates were handled.
  std::vector<int64_t> plates;
  for (size_t i = mark; i < log().entries().size(); ++i)
    if (log().entries()[i].name == "adcolor 416") plates.push_back(log().entries()[i].args.at(1));
  EXPECT_EQ(plates, (std::vector<int64_t>{0, 3, 2, 1, 0}));  // asked, then from the last down
  colorprocdatarec screen{};
  screen.code = ADCB_COLORGETDEVICESPACE;
  screen.kind = 3;
  fire(ADCB_COLORGETDEVICESPACE, &screen);
  EXPECT_EQ(screen.answered, 0);

  adpssettiffbuffersizerec t{};
  t.code = ADCB_PSSETTIFFBUFFERSIZE;
  // With colour management on, 0x8000 is raised to 0x40000; once the flag is cleared below, the
  // same request stays as it is.
  t.size = 0x8000;
  fire(ADCB_PSSETTIFFBUFFERSIZE, &t);
  EXPECT_EQ(t.size, 0x40000);
  AsPlugin([] {
    Handle doc = docprf_getcurdocprefs(1);
    cmsdocprefsrec h{};
    docprf_getheader(doc, &h);
    h.flags &= ~kCMOn;
    docprf_setheader(doc, &h);
    docprf_freeprefs(doc);
  });
  // The hook wrote its answer into the same field, so the request is set anew.
  t.size = 0x8000;
  fire(ADCB_PSSETTIFFBUFFERSIZE, &t);
  EXPECT_EQ(t.size, 0x8000);
}

// An RGB picture carrying a profile (tificc -e) imported into CMYK output
// through the context, tag and pixel-map hooks, against tificc with the same
// profiles and intent.
TEST_F(Hooks, EmbeddedProfilePictureMatchesTificc) {
  constexpr int W = 64, H = 48;
  const std::string d = disk() + "/Documents/";
  {
    std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    // A gradient that keeps each byte in range: x * 4 ends at 252 and y * 5 at 235, while the
    // third channel is masked and wraps.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ppm += char(x * 4), ppm += char(y * 5), ppm += char((x * 7 + y * 3) & 0xFF);
    cmtest::WriteFile(d + "in.ppm", ppm);
  }
  const std::string srgb = folder_ + "/srgb.icc", a98 = cmtest::kGsIcc + "a98.icc", cmyk = folder_ + "/default_cmyk.icc";
  // The tools make both sides of the comparison: a TIFF with a98 embedded, its conversion to CMYK
  // as reference, and raw bytes of each. A missing tool fails here and not in the comparison.
  ASSERT_EQ(cmtest::Run("convert-im6.q16 '" + d + "in.ppm' -depth 8 -compress none '" + d + "rgb.tif'"), 0);
  ASSERT_EQ(cmtest::Run("tificc -i " + srgb + " -o " + a98 + " -e '" + d + "rgb.tif' '" + d + "emb.tif'"), 0);
  ASSERT_EQ(cmtest::Run("tificc -i " + a98 + " -o " + cmyk + " -t 0 '" + d + "emb.tif' '" + d + "ref.tif'"), 0);
  ASSERT_EQ(cmtest::Run("convert-im6.q16 '" + d + "emb.tif' -depth 8 'rgb:" + d + "emb.raw'"), 0);
  ASSERT_EQ(cmtest::Run("convert-im6.q16 '" + d + "ref.tif' -depth 8 'cmyk:" + d + "ref.raw'"), 0);
  const cmtest::Bytes pixels = cmtest::ReadFile(d + "emb.raw"), want = cmtest::ReadFile(d + "ref.raw");
  // 64 by 48 pixels give 9216 bytes of RGB and 12288 of CMYK, so raw files of another depth or
  // size are caught early.
  ASSERT_EQ(pixels.size(), size_t(W * H * 3));
  ASSERT_EQ(want.size(), size_t(W * H * 4));

  vfhost::Box& box = Picture(kRGB, d + "emb.tif");
  BoxSettings(box.ref, 5);
  Pixmap pm(kRGB, kCMYK, W, H, pixels);
  // The contexts nest as box, file, then reading, and the tags are read before the pixels, because
  // the conversion needs the embedded profile.
  Open(1, 104, kBox, box.ref);
  Open(5, 0, kFile, int32_t(FourCC("TIFF")));
  Open(1, 102);
  ReadPicture(d + "emb.tif");
  fire(ADCB_TIFFTAGSREAD, nullptr);
  ASSERT_EQ(cxg.embeddedRead, 1);
  // Converted before the contexts close, as closing them drops the embedded profile.
  fire(ADCB_CXTRANSLATEPIXMAP, &pm.pm);
  Close();
  Close();
  Close();
  ASSERT_EQ(pm.pm.step, 1);
  const cmtest::Bytes got = pm.bytes();
  int worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    // The bytes go through uint8_t because char may be signed: 255 would count as -1 and differ
    // from 1 by only 2.
    const int e = std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i])));
    if (e > worst) worst = e, at = i;
  }
  // One step of 255 is allowed for rounding. The message turns the byte index into a place: 4097
  // is pixel 1024, channel 1.
  EXPECT_LE(worst, 1) << "pixel " << at / 4 << " channel " << at % 4;
}

}  // namespace
