// The colour preferences store: the application and document blocks, the
// item bytes against Python's struct, a block written on a little-endian
// host, truncated stored blocks, a read-only preferences file, box blocks,
// the signature and the picture comparison.
#include <tuple>

#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "carbonlite/Quickdraw.h"
#include "colormatch/Globals.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "glue/HostFunctions.h"
#include "vfhost/HostFn.h"

namespace {

using cmtest::Bytes;
using cmtest::P;

// Digits are taken in pairs, so "0A1F" gives the two bytes 0x0A and 0x1F. An odd last digit is
// dropped, and std::stoi throws when a pair does not start with a hex digit.
Bytes Hex(const std::string& hex) {
  Bytes b;
  for (size_t k = 0; k + 1 < hex.size(); k += 2) b.push_back(char(std::stoi(hex.substr(k, 2), nullptr, 16)));
  return b;
}
// The expected bytes come from a separate encoder, so a layout error in the store cannot cancel
// itself out in a test. The first argument is the struct byte order: '>' for big-endian, '<' for
// little-endian.
Bytes Packed(const std::string& args) {
  return Hex(cmtest::Output(std::string("/usr/bin/python3 ") + CM_PACK_SCRIPT + " " + args));
}
// An offset of 0 means the block has no such item and gives an empty string. Two absent items
// therefore compare equal, and n is not checked against the item's real length.
Bytes Item(Handle block, uint16_t id, int16_t kind, size_t n) {
  const int32_t at = ad::adsdb_1573(block, id, kind);
  return at ? Bytes(*block + at, n) : Bytes();
}

// Base fixture: the plugin is started and the profile name table set up, but cmsprf_init is left
// to each test, so that a test can replace host functions or open a document first.
class Prefs : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
    ASSERT_EQ(rtpc_init(), 0);
    spas_init();
  }
  // The preferences are shut down before the name table their descriptors refer to. sgh is a
  // global, so it is set to null after disposal; otherwise the next test would dispose of a stale
  // handle.
  void TearDown() override {
    AsPlugin([] { cmsprf_deinit(); });
    rtpc_deinit();
    if (sgh) DisposeHandle(sgh);
    sgh = nullptr;
    CmTest::TearDown();
  }
  // The new layout must be made current, because the docprf_getcurdocprefs calls in the tests work
  // on the current document.
  vfhost::Layout& Open() {
    vfhost::Project& p = model().newProject("Project");
    vfhost::Layout& l = model().newLayout(p, "Layout");
    model().makeCurrent(&l);
    return l;
  }
  // The result of slugs() is dereferenced unchecked, so the collection must belong to an existing
  // layout or box.
  std::map<uint32_t, std::string>& Slugs(int32_t collection) { return *model().slugs(collection); }
};

// The argument of the get calls chooses the block: 1 gives the shared master and counts a use, 2 a
// private copy, 3 a block read afresh from the slug.
TEST_F(Prefs, ADocumentStartsAsACopyOfTheApplicationBlock) {
  AsPlugin([] { cmsprf_init(); });
  EXPECT_EQ(gPrefsPermission, 2);
  vfhost::Layout& l = Open();
  Handle app = docprf_getapplicationprefs(1);
  ASSERT_NE(app, nullptr);
  // Made by default and written to the writable preferences file.
  EXPECT_EQ(HomeResFile(app), gPrefsFileID);
  Handle doc = docprf_getcurdocprefs(1);
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(doc, app);
  EXPECT_EQ(Item(doc, 1, kItemDocHeader, 22), Item(app, 1, kItemDocHeader, 22));
  cmsdocprefsrec h{};
  docprf_getheader(doc, &h);
  EXPECT_EQ(h.version, 400);
  EXPECT_EQ(h.displayCorrection, 20);
  EXPECT_EQ(h.useCount, 1);
  int32_t kind = 0;
  EXPECT_EQ(profdesc_get(doc, h.monitor, &kind, nullptr), 0);
  EXPECT_EQ(kind, 1);
  // A copy is private; the master is the same block at every read.
  Handle copy = docprf_getcurdocprefs(2);
  docprf_getheader(copy, &h);
  EXPECT_EQ(h.flags & kPrivateCopy, kPrivateCopy);
  h.flags |= kCMOn;
  docprf_setheader(copy, &h);
  // Changing the copy's header touches only the copy. The document gets its slug when
  // docprf_setcurdocprefs stores the block.
  EXPECT_FALSE(Slugs(l.slugs).count(kDocSlug));
  EXPECT_EQ(docprf_setcurdocprefs(copy), 0);
  docprf_freeprefs(copy);  // disposed (LeakSanitizer)
  ASSERT_TRUE(Slugs(l.slugs).count(kDocSlug));
  EXPECT_EQ(docprf_getcurdocprefs(1), doc);
  docprf_getheader(doc, &h);
  // Exact equality matters here: the private-copy flag that the copy carried must not reach the
  // master.
  EXPECT_EQ(h.flags, kCMOn);
  // One use comes from the first read of the master and one from the read just above. The next two
  // frees bring the count to 0.
  EXPECT_EQ(h.useCount, 2);
  docprf_freeprefs(doc);
  docprf_freeprefs(doc);
  docprf_getheader(doc, &h);
  EXPECT_EQ(h.useCount, 0);
  docprf_freeprefs(doc);
  docprf_getheader(doc, &h);
  EXPECT_EQ(h.useCount, 0);  // never below 0
  // The slug holds the block; read afresh (kind 3) it gives the same header.
  Handle again = docprf_getcurdocprefs(3);
  docprf_getheader(again, &h);
  EXPECT_EQ(h.flags, kCMOn);
  docprf_freeprefs(again);
  docprf_freeprefs(app);
}

TEST_F(Prefs, ClassDefaultsAppendAndReplace) {
  Handle b = docprf_makedefaultprefs();
  ASSERT_NE(b, nullptr);
  cmscldefrec e{};
  EXPECT_FALSE(docprf_getclassdefaults(b, FourCC("VRGB"), &e));
  // The record itself names no class; the entry is filed under the class argument, as the read by
  // index below shows with VCMK.
  e = {0, 7, 8, 1, 0, 0, 2, 3};
  EXPECT_EQ(docprf_setclassdefaults(b, FourCC("VRGB"), &e), 1);
  e.flags = 3;
  docprf_setclassdefaults(b, FourCC("VCMK"), &e);
  EXPECT_EQ(docprf_getclassdefaultscount(b), 2);
  e.pictureIntent = 4;
  // VRGB already has an entry, so it is replaced and the count stays 2. The record still carries
  // the flags value 3 set for VCMK, which is why VRGB reads back 3 and not its first value 1.
  docprf_setclassdefaults(b, FourCC("VRGB"), &e);
  EXPECT_EQ(docprf_getclassdefaultscount(b), 2);
  cmscldefrec got{};
  ASSERT_TRUE(docprf_getclassdefaults(b, FourCC("VRGB"), &got));
  EXPECT_EQ(got.pictureIntent, 4);
  EXPECT_EQ(got.flags, 3);
  // Indexes start at 0, and the result is 0 on success and 1 out of range. With two entries, 1 is
  // the last valid index, and both 2 and -1 are refused.
  EXPECT_EQ(docprf_getclassdefaultsbyindex(b, 1, &got), 0);
  EXPECT_EQ(got.colorClass, FourCC("VCMK"));
  EXPECT_EQ(docprf_getclassdefaultsbyindex(b, 2, &got), 1);
  EXPECT_EQ(docprf_getclassdefaultsbyindex(b, -1, &got), 1);
  // The item bytes are the big-endian image Python's struct packs.
  cmsdocprefsrec h{};
  docprf_getheader(b, &h);
  EXPECT_EQ(Item(b, 1, kItemDocHeader, 40),
            Packed("'>' header 400 20 0 " + std::to_string(h.monitor) + " " + std::to_string(h.composite) + " " +
                   std::to_string(h.separation) + " " + std::to_string(h.classDefaults) + " 1 0 0"));
  // The list item is a four-byte count followed by entries of 24 bytes. VRGB was replaced in
  // place, so it is still the first entry, at offset 4.
  const int32_t list = ad::adsdb_1573(b, h.classDefaults, kItemClassDefaults);
  EXPECT_EQ(Bytes(*b + list, 4), Bytes("\0\0\0\2", 4));
  EXPECT_EQ(Bytes(*b + list + 4, 24), Packed("'>' cldef VRGB 7 8 3 2 4"));
  // The application extra: zero until set, then its own item.
  cmsappextrarec x{};
  // A value other than zero is put in first, so the check below proves that the getter overwrites
  // the record even when the block has no such item.
  x.h = 5;
  docprf_getappextra(b, &x);
  EXPECT_EQ(x.h, 0);
  x.flags = 1;
  x.h = 100;
  x.v = -20;
  docprf_setappextra(b, &x);
  cmsappextrarec y{};
  docprf_getappextra(b, &y);
  EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
  ad::adsdb_1562(b);
}

TEST_F(Prefs, DisplayFlagsAndPictureConversion) {
  // The expected values are sums of bits. Colour management alone gives 2; corrections 21 and 24
  // add 4, giving 6; 22 adds 8 more, giving 14, and 23 adds 16 instead, giving 22. Colour
  // management off, too few colours or an unsuitable monitor profile gives 0 whatever the
  // correction.
  const struct {
    int32_t flags, correction, expected;
  } displays[] = {{0, 22, 0}, {kCMOn, 20, 2}, {kCMOn, 19, 2}, {kCMOn, 21, 6}, {kCMOn, 24, 6}, {kCMOn, 22, 14},
                  {kCMOn, 23, 22}, {kCMOn | kFewColors, 22, 0}, {kCMOn | kMonitorUnsuitable, 21, 0}};
  for (const auto& d : displays) {
    cmsdocprefsrec h{};
    h.flags = d.flags;
    h.displayCorrection = d.correction;
    EXPECT_EQ(getdisplayflags(&h), d.expected) << d.flags << " " << d.correction;
  }
  // Refreshing: the monitor descriptor names no suitable profile, so 0x20 is set.
  Handle b = docprf_makedefaultprefs();
  cmsdocprefsrec h{};
  docprf_getheader(b, &h);
  h.flags = kCMOn;
  h.displayCorrection = 21;
  docprf_setheader(b, &h);
  // With 0 the stored flags are used as they are, giving 6. With -1 the monitor is checked again:
  // its flag is set, the correction drops to 0, and what remains is 1, which fits a bit reporting
  // that the flags changed.
  EXPECT_EQ(geteffectivedisplaycorrection(b, 0), 6);
  EXPECT_EQ(geteffectivedisplaycorrection(b, -1), 1);
  docprf_getheader(b, &h);
  EXPECT_EQ(h.flags, kCMOn | kMonitorUnsuitable);
  ad::adsdb_1562(b);
  // The file type can settle the answer before the colour class does: both EPS types give 0 even
  // for RGB and CMYK. For TIFF the class decides, and RGB reaches 3 there but only 2 as PICT.
  const struct {
    const char* type;
    const char* cls;
    int32_t expected;
  } conversions[] = {{"EPSF", "VRGB", 0}, {"EPSP", "VCMK", 0}, {"PDF ", "", 1}, {"WMF\0", "VRGB", 1}, {"TIFF", "", -1},
                     {"TIFF", "VGRY", 0}, {"TIFF", "VHSB", 0}, {"TIFF", "VNOT", 0}, {"TIFF", "VLAB", 1},
                     {"TIFF", "VCMK", 3}, {"TIFF", "VRGB", 3}, {"PICT", "VRGB", 2}};
  // The four characters are read by index, not up to a terminator, so a type padded with a zero
  // byte such as "WMF\0" keeps its last byte. The casts to uint8_t stop characters above 127 from
  // spreading their sign into the higher bytes.
  auto code = [](const char* c) {
    return *c ? uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3])
              : 0u;
  };
  for (const auto& c : conversions)
    EXPECT_EQ(allowfiletypeconversion(code(c.type), code(c.cls)), c.expected) << c.type << " " << c.cls;
}

// A stored block written on a little-endian host, packed by Python.
Bytes ForeignBlock() {
  auto le16 = [](uint16_t v) { return Bytes{char(v), char(v >> 8)}; };
  auto le32 = [&](uint32_t v) { return le16(uint16_t(v)) + le16(uint16_t(v >> 16)); };
  // The size field holds the length without padding, and zero bytes then fill the item to a
  // multiple of 4. The named descriptor has 4 + 4 + 18 = 26 bytes of data; with its 8-byte head
  // that is 34, padded to 36.
  auto item = [&](uint16_t id, uint16_t kind, const Bytes& data) {
    Bytes b = le16(id) + le16(kind) + le32(uint32_t(data.size())) + data;
    while (b.size() % 4) b.push_back('\0');
    return b;
  };
  // After version, correction and flags come the item ids 2, 3, 4 and 5 for monitor, composite,
  // separation and class defaults. They must match the ids given to the items assembled below.
  Bytes header = Packed("'<' header 400 22 1 2 3 4 5 0 0 1");
  Bytes list = le32(2) + Packed("'<' cldef VRGB 2 3 3 1 2") + Packed("'<' cldef VCMK 4 0 1 0 3");
  Bytes desc = le32(1) + le32(0) + Bytes("\0", 1);
  // The name is a C string with its terminator counted: 17 characters and a zero byte make 18.
  // Reading the block has to turn it into a length-prefixed string.
  Bytes named = le32(4) + le32(0) + Bytes("sRGB IEC61966-2.1\0", 18);
  return Bytes("CMSDII\0\0", 8) + le32(6) + le32(7) + item(1, 1, header) + item(2, 3, named) + item(3, 3, desc) +
         item(4, 3, desc) + item(5, 2, list) + item(6, 4, le32(1) + Bytes("VRGB", 4) + le16(9) + le16(10));
}

TEST_F(Prefs, ABlockOfTheOtherByteOrderIsSwappedFieldByField) {
  vfhost::Layout& l = Open();
  // The slug is filled before the first read, since the master block is kept once it has been made
  // and a later change to the slug would go unseen.
  Slugs(l.slugs)[kDocSlug] = ForeignBlock();
  Handle doc = docprf_getcurdocprefs(1);
  ASSERT_NE(doc, nullptr);
  cmsdocprefsrec h{};
  docprf_getheader(doc, &h);
  EXPECT_EQ(h.version, 400);
  EXPECT_EQ(h.displayCorrection, 22);
  EXPECT_EQ(h.flags, 1);
  // The four ids all differ, so a field swapped at the wrong place or mixed up with its neighbour
  // shows up as a wrong number.
  EXPECT_EQ(h.monitor, 2);
  EXPECT_EQ(h.composite, 3);
  EXPECT_EQ(h.separation, 4);
  EXPECT_EQ(h.classDefaults, 5);
  EXPECT_EQ(h.cmMark, 1);
  EXPECT_EQ(docprf_getclassdefaultscount(doc), 2);
  cmscldefrec e{};
  ASSERT_TRUE(docprf_getclassdefaults(doc, FourCC("VCMK"), &e));
  EXPECT_EQ(e.solid, 4);
  EXPECT_EQ(e.flags, 1);
  EXPECT_EQ(e.pictureIntent, 3);
  // The C string became length-prefixed: the name is found in the table.
  int32_t kind = 0, r = 0;
  EXPECT_EQ(profdesc_get(doc, 2, &kind, &r), 0);
  EXPECT_EQ(kind, 4);
  uint8_t name[256] = {0};
  rtpc_getname(r, 0, name);
  EXPECT_EQ(cmtest::S(name), "sRGB IEC61966-2.1");
  // Only the numbers change order: the count becomes 0 0 0 1 and the last two values 0 9 and 0 10,
  // while the four characters of the class stay as they were written.
  const int32_t k4 = ad::adsdb_1573(doc, 6, kItemKind4);
  EXPECT_EQ(Bytes(*doc + k4, 12), Bytes("\0\0\0\1VRGB\0\x09\0\x0A", 12));
  // Swapping twice gives the bytes back.
  const Bytes before(*doc, size_t(GetHandleSize(doc)));
  for (int pass = 0; pass < 2; ++pass)
    for (auto [id, kind] : std::vector<std::pair<uint16_t, int16_t>>{{1, 1}, {5, 2}, {6, 4}}) {
      // The offset is looked up anew for each item and each pass, and the swap works directly on
      // the block's bytes at that offset.
      SDBSwapTag t{};
      t.block = doc;
      t.kind = kind;
      t.offset = ad::adsdb_1573(doc, id, kind);
      t.swapNumbers = 1;
      cmsprfi_swapprefs(&t);
    }
  // The whole block is compared, not just the three items, so a write outside them would be
  // noticed too.
  EXPECT_EQ(Bytes(*doc, size_t(GetHandleSize(doc))), before);
  docprf_freeprefs(doc);
}

// Each prefix length from 0 up to the complete block is tried. Apart from the null check nothing
// is compared: the point is that every reader copes with counts, sizes and ids that refer to bytes
// no longer there.
TEST_F(Prefs, EveryTruncatedPrefixOfAStoredBlockReads) {
  vfhost::Layout& l = Open();
  const Bytes full = ForeignBlock();
  for (size_t n = 0; n <= full.size(); ++n) {
    Slugs(l.slugs)[kDocSlug] = full.substr(0, n);
    // Kind 3 is needed here, because kind 1 would hand back the master kept from an earlier round
    // instead of reading the shortened slug.
    Handle doc = docprf_getcurdocprefs(3);
    ASSERT_NE(doc, nullptr) << n;  // a copy of the application's when refused
    cmsdocprefsrec h{};
    docprf_getheader(doc, &h);
    cmscldefrec e{};
    docprf_getclassdefaults(doc, FourCC("VCMK"), &e);
    for (int32_t k = 0; k < docprf_getclassdefaultscount(doc); ++k) docprf_getclassdefaultsbyindex(doc, k, &e);
    int32_t kind = 0, r = 0;
    profdesc_get(doc, h.monitor, &kind, &r);
    docprf_freeprefs(doc);
  }
}

TEST_F(Prefs, AReadOnlyPreferencesFileWarnsOnceAndIsNeverWritten) {
  using Open4151 = ad::HostFn<ad::G_adfile, 4151>::Type;
  // The host's own function has to be fetched before the override, or the replacement would call
  // itself. It is static because the lambda captures nothing and can still use a static variable.
  static Open4151 real = reinterpret_cast<Open4151>(vfhost::host().implementation(ad::G_adfile, 4151));
  vfhost::host().override<ad::G_adfile, 4151>(
      [](const uint8_t* name, int16_t kind, int16_t permission, int32_t* ref) -> int32_t {
        // Opening with permission 3 fails with -61, as for a file that may not be written. Other
        // permissions go through to the real function, so the plugin can still open the file for
        // reading.
        return permission == 3 ? int32_t(-61) : real(name, kind, permission, ref);
      });
  AsPlugin([] { cmsprf_init(); });
  EXPECT_EQ(gPrefsPermission, 1);
  ASSERT_EQ(vfhost::host().errorReports().size(), 1u);
  EXPECT_NE(vfhost::host().errorReports()[0].text.find("can only be read"), std::string::npos);
  Handle app = docprf_getapplicationprefs(1);
  ASSERT_NE(app, nullptr);
  Handle copy = docprf_getapplicationprefs(2);
  // Storing must neither write to the file nor warn again. The report count is checked once more
  // after cmsprf_deinit, so shutting down is covered as well.
  docprf_setapplicationprefs(copy);
  docprf_freeprefs(copy);
  docprf_freeprefs(app);
  AsPlugin([] { cmsprf_deinit(); });
  EXPECT_EQ(vfhost::host().errorReports().size(), 1u);
  // No resource was added to the file.
  int32_t ref = 0;
  ASSERT_EQ(real(P("Varlo Color Prefs"), 2, 1, &ref), 0);
  // Get1Resource searches only the current resource file, so the preferences file is made current
  // for the check. The previous one is restored before the file is closed.
  const int16_t saved = CurResFile();
  UseResFile(int16_t(ref));
  EXPECT_EQ(Get1Resource(FourCC("SZCZ"), 0), nullptr);
  UseResFile(saved);
  CloseResFile(int16_t(ref));
}



// Adds two real profiles and a current layout. The order in SetUp counts: files are copied and the
// folder registered before the scan, and the table is rebuilt from the scan before the preferences
// start.
class BoxPrefs : public Prefs {
 protected:
  void SetUp() override {
    Prefs::SetUp();
    const std::string folder = Folder("Profiles", &hfs_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"}) std::filesystem::copy_file(cmtest::kGsIcc + f, folder + "/" + f);
    cl::test::SetColorSyncFolders({hfs_});
    ASSERT_NE(icc_push(true), nullptr);
    icc_scanforprofiles(0);
    spas_rebuildtable();
    AsPlugin([] { cmsprf_init(); });
    layout_ = &Open();
  }
  void TearDown() override {
    // The folder list is global state; emptying it keeps this test's folder out of the next one.
    cl::test::SetColorSyncFolders({});
    Prefs::TearDown();
  }
  vfhost::Box& Picture(OSType cls, OSType type = FourCC("TIFF")) {
    vfhost::Box& b = model().addPictureBox(*layout_);
    b.picture = 1;
    b.pictureColorClass = cls;
    b.pictureFileType = type;
    return b;
  }
  // The document's block with colour management on, display correction d,
  // a monitor descriptor naming the sRGB profile and CMYK pictures managed.
  Handle Doc(int32_t d) {
    // This is the master block, so the changes are visible to later reads without storing them. It
    // counts a use that the caller has to release with docprf_freeprefs.
    Handle doc = docprf_getcurdocprefs(1);
    cmsdocprefsrec h{};
    docprf_getheader(doc, &h);
    h.flags = kCMOn;
    h.displayCorrection = d;
    docprf_setheader(doc, &h);
    // Kind 4 names a particular profile through its table entry. Of the two installed files, the
    // 'mntr' one is the sRGB profile and the 'prtr' one the CMYK profile.
    profdesc_set(doc, h.monitor, 4, rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(FourCC("mntr"), 0)));
    profdesc_set(doc, h.composite, 4, rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(FourCC("prtr"), 0)));
    cmscldefrec e{};
    e.flags = 1 | 2;
    // The class entry holds a descriptor's id, not the profile, so the descriptor has to be made
    // in the same block first.
    e.picture = profdesc_new(doc, 4, rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(FourCC("prtr"), 0)));
    docprf_setclassdefaults(doc, FourCC("VCMK"), &e);
    return doc;
  }
  std::string hfs_;
  vfhost::Layout* layout_ = nullptr;
};

// The signature as the formula gives it.
struct Sig {
  uint32_t s = 0;
  // Unsigned arithmetic wraps modulo 2^32, and the multiplication makes the order count. Starting
  // from 0, adding 1 and then 2 gives 198 and then 198 * 12355 + 2 + 197 = 2446489; adding 2 and
  // then 1 gives 2458843.
  void add(uint32_t v) { s = s * 12355u + v + 197u; }
  // No entry adds only 'INVL'. An entry adds its profile's stamp, or 'MSNG' when no profile is
  // installed for it, and then its name. The loop starts at the length byte, so a four-letter name
  // adds five values.
  void entry(int32_t r) {
    if (!r) return add(FourCC("INVL"));
    cmsrtpcinforec info{};
    rtpc_getinfo(r, &info);
    iccinforec rec{};
    icc_getprofileinfo(info.profile, &rec);
    add(info.profile ? uint32_t(rec.stamp) : FourCC("MSNG"));
    uint8_t name[256] = {0};
    rtpc_getname(r, 0, name);
    for (int k = 0; k <= name[0]; ++k) add(name[k]);
  }
};

TEST_F(BoxPrefs, ANewBoxBlockAndItsSignature) {
  vfhost::Box& box = Picture(FourCC("VCMK"));
  // The document's CMYK defaults must be in place before the box block is made, because a new
  // block takes its managed flag from them.
  Handle doc = Doc(22);
  Handle b = boxprf_getprefs(box.ref, 1);
  ASSERT_NE(b, nullptr);
  cmsboxprefsrec h{};
  ASSERT_EQ(boxprf_getheader(b, &h), 0);
  EXPECT_EQ(h.version, 400);
  EXPECT_EQ(h.colorClass, FourCC("VCMK"));
  EXPECT_EQ(h.flags, 1);  // CMYK pictures are managed
  EXPECT_EQ(h.useCount, 1);
  int32_t kind = 0;
  profdesc_get(b, h.descriptor, &kind, nullptr);
  EXPECT_EQ(kind, 3);
  h.fileType = FourCC("TIFF");
  boxprf_setheader(b, &h);
  EXPECT_EQ(Item(b, 1, kItemBoxHeader, 36),
            Packed("'>' box 400 1 VCMK 0 " + std::to_string(h.descriptor) + " 1 TIFF 0"));
  // The expected value, by the formula.
  cmsdocprefsrec dh{};
  docprf_getheader(doc, &dh);
  cmscldefrec e{};
  docprf_getclassdefaults(doc, FourCC("VCMK"), &e);
  int32_t picture = 0, composite = 0, monitor = 0;
  profdesc_get(doc, e.picture, nullptr, &picture);
  profdesc_get(doc, dh.composite, nullptr, &composite);
  profdesc_get(doc, dh.monitor, nullptr, &monitor);
  // The order is fixed: tag, colour class, source profile, simulated output, monitor. The box's
  // own descriptor is of kind 3, so the source is the picture profile of the document's class
  // defaults.
  Sig s;
  s.add(FourCC("BOXP"));
  s.add(FourCC("VCMK"));
  s.entry(picture);
  s.entry(composite);
  s.entry(monitor);
  const uint32_t sig22 = boxprf_calcsignature(doc, b);
  EXPECT_EQ(sig22, s.s);
  // 23: the separation descriptor (kind 1 here: no entry, so 'INVL').
  dh.displayCorrection = 23;
  docprf_setheader(doc, &dh);
  Sig t;
  t.add(FourCC("BOXP"));
  t.add(FourCC("VCMK"));
  t.entry(picture);
  t.add(FourCC("INVL"));
  t.entry(monitor);
  EXPECT_EQ(boxprf_calcsignature(doc, b), t.s);
  EXPECT_NE(t.s, sig22);
  // Another monitor descriptor, another signature.
  profdesc_set(doc, dh.monitor, 1, 0);
  EXPECT_NE(boxprf_calcsignature(doc, b), t.s);
  // Colour management off: 0.
  dh.flags = 0;
  docprf_setheader(doc, &dh);
  EXPECT_EQ(boxprf_calcsignature(doc, b), 0u);
  boxprf_freeprefs(b);
  docprf_freeprefs(doc);
}

TEST_F(BoxPrefs, TheSignatureFollowsTheProfileFilesStamp) {
  vfhost::Box& box = Picture(FourCC("VCMK"));
  Handle doc = Doc(21);
  Handle b = boxprf_getprefs(box.ref, 1);
  const uint32_t before = boxprf_calcsignature(doc, b);
  EXPECT_NE(before, 0u);
  const uint16_t cmyk = icc_getfirstprofilebytype(FourCC("prtr"), 0);
  iccinforec r{};
  icc_getprofileinfo(cmyk, &r);
  // Only the stamp changes; names, class and descriptors stay the same. A profile file replaced
  // under the same name therefore still gives a new signature.
  r.stamp += 1;
  icc_setprofileinfo(cmyk, &r);
  EXPECT_NE(boxprf_calcsignature(doc, b), before);
  // An RGB picture without its own settings takes no part.
  vfhost::Box& rgb = Picture(FourCC("VRGB"));
  Handle rb = boxprf_getprefs(rgb.ref, 1);
  cmsboxprefsrec h{};
  boxprf_getheader(rb, &h);
  EXPECT_EQ(h.flags & 1, 0);
  EXPECT_EQ(boxprf_calcsignature(doc, rb), 0u);
  boxprf_freeprefs(rb);
  boxprf_freeprefs(b);
  docprf_freeprefs(doc);
}

TEST_F(BoxPrefs, AnOlderPluginsSlugIsTakenOver) {
  vfhost::Box& box = Picture(FourCC("VCMK"));
  Bytes efi(400, '\0');
  const std::string name = "Coated FOGRA";
  // The profile name is a length-prefixed string at byte 268: the length 12 there and the
  // characters at 269 to 280. The replacement covers as many bytes as it inserts, so the slug
  // stays 400 bytes long.
  efi[268] = char(name.size());
  efi.replace(269, name.size(), name);
  Slugs(box.slugs2)[kEfiSlug] = efi;
  Handle b = boxprf_getprefs(box.ref, 1);
  ASSERT_NE(b, nullptr);
  cmsboxprefsrec h{};
  boxprf_getheader(b, &h);
  EXPECT_EQ(h.flags & 2, 2);
  int32_t kind = 0, r = 0;
  profdesc_get(b, h.descriptor, &kind, &r);
  // The descriptor names a profile even though none is installed under that name: the table entry
  // exists with profile 0, so the name is not lost.
  EXPECT_EQ(kind, 4);
  uint8_t got[256] = {0};
  rtpc_getname(r, 0, got);
  EXPECT_EQ(cmtest::S(got), name);
  cmsrtpcinforec info{};
  rtpc_getinfo(r, &info);
  EXPECT_EQ(info.profile, 0);  // no such profile here
  // Storing completes the takeover: the old slug goes, the new one appears, and the layout records
  // one change.
  boxprf_setprefs(box.ref, b);
  EXPECT_FALSE(Slugs(box.slugs2).count(kEfiSlug));
  EXPECT_TRUE(Slugs(box.slugs2).count(kBoxSlug));
  EXPECT_EQ(layout_->changes, std::vector<int16_t>{3});
  boxprf_freeprefs(b);
  // Read back from its slug.
  Handle again = boxprf_getprefs(box.ref, 1);
  boxprf_getheader(again, &h);
  EXPECT_EQ(h.flags & 2, 2);
  boxprf_freeprefs(again);
  // Not a picture box: none.
  vfhost::Box& text = model().addTextBox(*layout_, "x");
  EXPECT_EQ(boxprf_getprefs(text.ref, 1), nullptr);
  EXPECT_EQ(boxprf_getprefs(0, 1), nullptr);
}

TEST_F(BoxPrefs, PicturesDifferingOnlyInTheUseCountCompareEqual) {
  vfhost::Box& a = Picture(FourCC("VCMK"));
  vfhost::Box& b = Picture(FourCC("VCMK"));
  for (vfhost::Box* box : {&a, &b}) {
    Handle h = boxprf_getprefs(box->ref, 1);
    boxprf_setprefs(box->ref, h);
    boxprf_freeprefs(h);
  }
  // b's stored use count differs.
  Handle hb = boxprf_getprefs(b.ref, 1);
  cmsboxprefsrec h{};
  boxprf_getheader(hb, &h);
  h.useCount = 7;
  boxprf_setheader(hb, &h);
  boxprf_setprefs(b.ref, hb);
  // The count of 7 was meant only for the stored slug. The block in memory gets its real count of
  // 1 back before it is released.
  h.useCount = 1;
  boxprf_setheader(hb, &h);
  boxprf_freeprefs(hb);
  // Laid out as the callback reads it: the two box references at bytes 8 and 12, and the answer
  // byte at 16.
  struct {
    uint8_t head[8];
    int32_t a, b;
    uint8_t differ;
    uint8_t pad[3];
  } rec{};
  rec.a = a.ref;
  rec.b = b.ref;
  EXPECT_EQ(compare_picture_callback(&rec), 0);
  EXPECT_EQ(rec.differ, 0);
  // Another intent differs.
  Handle ha = boxprf_getprefs(a.ref, 1);
  boxprf_getheader(ha, &h);
  h.intent = 2;
  boxprf_setheader(ha, &h);
  boxprf_setprefs(a.ref, ha);
  boxprf_freeprefs(ha);
  // A difference is reported twice, by a result other than 0 and by the answer byte, and both must
  // change together.
  EXPECT_EQ(compare_picture_callback(&rec), int32_t(0x5600040B));
  EXPECT_EQ(rec.differ, 1);
}

TEST_F(BoxPrefs, DocumentCloseAndDuplication) {
  vfhost::Layout& first = *layout_;
  Handle doc = Doc(21);
  // Releasing the last use does not discard the block: the document stays in pg.docs until
  // docclose_callback, as the end of the test checks.
  docprf_freeprefs(doc);
  vfhost::Layout& second = model().newLayout(*model().project(first.project), "Second");
  struct {
    uint8_t head[8];
    int32_t source, target;
  } dup{{}, first.ref, second.ref};
  // The second layout has no settings of its own yet, so the values read from it below can only
  // have come from the first.
  EXPECT_EQ(PreDuplicateLayout_Callback(&dup), 0);
  Handle copy = docprf_getdocprefs(second.ref, 1);
  cmsdocprefsrec h{};
  docprf_getheader(copy, &h);
  EXPECT_EQ(h.flags, kCMOn);
  EXPECT_EQ(h.displayCorrection, 21);
  docprf_freeprefs(copy);
  EXPECT_EQ(pg.docs.count(first.ref), 1u);
  EXPECT_EQ(docclose_callback(nullptr), 0);
  EXPECT_EQ(pg.docs.count(first.ref), 0u);
}

}  // namespace

namespace {

// A screen of 256 colours or fewer turns the display correction off.
TEST_F(Prefs, TheScreensDepthDecidesTheFewColoursFlag) {
  Handle b = docprf_makedefaultprefs();
  cmsdocprefsrec h{};
  docprf_getheader(b, &h);
  h.flags = kCMOn;
  h.displayCorrection = 21;
  docprf_setheader(b, &h);
  // Bit 1 of the answer appears where the few-colours flag changes. 8 bits sets it and the
  // correction falls to 0, giving 1; 16 clears it, giving 1 | 6 = 7; 32 changes nothing, giving 6;
  // 1 bit sets it again. The rows depend on this order.
  for (auto [depth, few, answer] : {std::tuple{8, true, 1}, {16, false, 1 | 6}, {32, false, 6}, {1, true, 1}}) {
    SCOPED_TRACE(depth);
    cl::test::SetPixelDepth(int16_t(depth));
    EXPECT_EQ(thousands_of_colors(), !few);
    EXPECT_EQ(geteffectivedisplaycorrection(b, 1), answer);
    docprf_getheader(b, &h);
    EXPECT_EQ((h.flags & kFewColors) != 0, few);
  }
  // The depth is a setting shared by all tests, so it is put back to 32 for those that follow.
  cl::test::SetPixelDepth(32);
  ad::adsdb_1562(b);
}

}  // namespace
