// The rendering table and the colour-space associations over a scanned
// database: hash chains, missing profiles resolved after invalidation,
// growth, suitability by purpose and the ColorSync 2.0 rule.
#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "colormatch/Globals.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"

namespace {

using cmtest::Bytes;
using cmtest::P;
using cmtest::S;

Bytes BE(uint32_t v) { return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A version 2 profile of a class and space with these tags beside 'desc'.
Bytes Profile(const char* cls, const char* space, const std::string& desc, std::vector<std::string> tables) {
  // The count is the text's length plus its NUL, as the examination expects: "RGB printer" stores
  // 12.
  Bytes d = "desc" + Bytes(4, '\0') + BE(uint32_t(desc.size() + 1)) + desc + Bytes(1, '\0') + Bytes(78, '\0');
  std::vector<std::pair<std::string, Bytes>> tags = {{"desc", d}};
  // The tables are 32 zero bytes. For these tests it is enough that a table tag is present; no
  // colour is converted with it.
  for (const std::string& t : tables) tags.push_back({t, Bytes(32, '\0')});
  Bytes table, data;
  const uint32_t at = uint32_t(132 + 12 * tags.size());
  for (const auto& [sig, bytes] : tags) {
    table += sig + BE(uint32_t(at + data.size())) + BE(uint32_t(bytes.size()));
    data += bytes;
  }
  // cls and space must be four characters each, padded as in "RGB ", to keep the header at 128
  // bytes and 'acsp' at 36.
  Bytes h = BE(uint32_t(at + data.size())) + "lcms" + BE(0x02100000) + cls + space + "Lab " + Bytes(12, '\0') + "acsp" +
            Bytes(88, '\0');
  return h + BE(uint32_t(tags.size())) + table + data;
}

class Rendering : public cmtest::CmTest {
 protected:
  // The order matters: the files must be in the folder before the scan, and the scan comes before
  // the rendering and association tables, which look at the scanned profiles. The version is set
  // for each test because SuitabilityByPurpose changes it.
  void SetUp() override {
    CmTest::SetUp();
    Start();
    folder_ = Folder("Profiles", &hfs_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"}) std::filesystem::copy_file(cmtest::kGsIcc + f, folder_ + "/" + f);
    cmtest::WriteFile(folder_ + "/rgbprinter.icc", Profile("prtr", "RGB ", "RGB printer", {"B2A0"}));
    cl::test::SetColorSyncFolders({hfs_});
    ASSERT_NE(icc_push(true), nullptr);
    icc_scanforprofiles(0);
    ASSERT_EQ(rtpc_init(), 0);
    spas_init();
    spas_rebuildtable();
    colorsync_version = 0x201;
  }
  void TearDown() override {
    // A test may have released the table already. A second rtpc_deinit only returns 1, so the
    // result is ignored here.
    rtpc_deinit();
    if (sgh) DisposeHandle(sgh);
    sgh = nullptr;
    cl::test::SetColorSyncFolders({});
    CmTest::TearDown();
  }
  // Reads through the handle on each call. The block can move when the table grows, so a reference
  // must not be kept across a lookup.
  rtpchdr& Header() { return *reinterpret_cast<rtpchdr*>(*rgh); }
  std::string folder_, hfs_;
};

TEST_F(Rendering, NamesOfEqualByteSumShareABucket) {
  // 'a' + 'b' is 97 + 98 = 195 in either order, so both names reach the same bucket and only a
  // comparison of the names tells them apart.
  EXPECT_EQ(rtpci_gethash(P("ab")), rtpci_gethash(P("ba")));
  const int32_t ab = rtpc_lookup(P("ab")), ba = rtpc_lookup(P("ba"));
  EXPECT_NE(ab, ba);
  EXPECT_EQ(rtpc_lookup(P("ab")), ab);
  EXPECT_EQ(rtpc_lookup(P("ba")), ba);
  EXPECT_EQ(Header().buckets[rtpci_gethash(P("ab"))], ba);  // the newer heads the chain
  // Four lookups made two entries: a known name is found again and not added.
  EXPECT_EQ(Header().count, 2);
}

TEST_F(Rendering, AMissingProfileIsResolvedAfterInvalidation) {
  const std::string name = "Lab space of the test";
  // A lookup of an unknown name still makes an entry, with profile 0 until it can be resolved.
  const int32_t e = rtpc_lookup(P(name));
  ASSERT_NE(e, 0);
  cmsrtpcinforec info{};
  rtpc_getinfo(e, &info);
  EXPECT_EQ(info.profile, 0);
  EXPECT_EQ(info.flags, 0);
  uint8_t out[256] = {0};
  rtpc_getname(e, 0, out);
  EXPECT_EQ(S(out), name);
  cmtest::WriteFile(folder_ + "/lab.icc", Profile("abst", "Lab ", name, {"A2B0"}));
  icc_scanforprofiles(0);
  rtpc_getinfo(e, &info);
  // The failed resolution is remembered. A scan alone does not renew it, so rtpc_invalidateall has
  // to follow whenever profiles may have changed.
  EXPECT_EQ(info.profile, 0);  // still of this generation
  EXPECT_EQ(rtpc_invalidateall(), 0);
  rtpc_getinfo(e, &info);
  EXPECT_NE(info.profile, 0);
  EXPECT_EQ(info.profile, icc_findprofilebydescription(P(name)));
  EXPECT_EQ(info.flags, 1);
  EXPECT_EQ(info.colorSpace, FourCC("Lab "));
  EXPECT_EQ(info.colorClass, FourCC("VLAB"));
  // Invalidation renews what an entry says but not its number, so numbers held elsewhere stay
  // valid.
  EXPECT_EQ(rtpc_lookup(P(name)), e);
  // By id: the same entry; the 'EFIx' mark is cleared by the next resolution.
  EXPECT_EQ(rtpc_lookupbyiccprofid(info.profile), e);
  rtpc_efisource(e);
  rtpc_getinfo(e, &info);
  EXPECT_EQ(info.flags & 2, 2);
  rtpc_invalidateall();
  rtpc_getinfo(e, &info);
  EXPECT_EQ(info.flags, 1);
}

TEST_F(Rendering, The33rdEntryGrowsTheTableByEight) {
  // Entry numbers count from 1 in order of creation, which leaves 0 free to mean "none".
  for (int k = 1; k <= 32; ++k) ASSERT_EQ(rtpc_lookup(P("name " + std::to_string(k))), k);
  EXPECT_EQ(Header().capacity, 32);
  EXPECT_EQ(rtpc_lookup(P("name 33")), 33);
  EXPECT_EQ(Header().capacity, 40);
  // An old name must still be found after the growth, which shows that the chains survived it.
  EXPECT_EQ(rtpc_lookup(P("name 1")), 1);
  uint8_t out[256] = {0};
  rtpc_getname(33, 0, out);
  EXPECT_EQ(S(out), "name 33");
  EXPECT_EQ(rtpc_deinit(), 0);
  EXPECT_EQ(rtpc_deinit(), 1);
  EXPECT_EQ(rtpc_invalidateall(), 1);
  // Without a table a lookup gives 0 and does not create a new table.
  EXPECT_EQ(rtpc_lookup(P("x")), 0);
}

TEST_F(Rendering, SuitabilityByPurpose) {
  const uint16_t rgb = icc_getfirstprofilebytype(FourCC("mntr"), 0);
  const uint16_t cmyk = icc_getfirstprofilebytype(FourCC("prtr"), FourCC("CMYK"));
  const uint16_t rgbPrinter = icc_getfirstprofilebytype(FourCC("prtr"), FourCC("RGB "));
  ASSERT_TRUE(rgb && cmyk && rgbPrinter);
  const OSType vrgb = FourCC("VRGB"), vcmk = FourCC("VCMK"), vlab = FourCC("VLAB");
  struct Row {
    const char* what;
    uint16_t profile;
    OSType asked;
    std::string purposes;  // 'T' or 'F' for 100 to 108
  };
  // The asked class matters for purposes 101 and 102: the sRGB monitor passes both as VRGB and
  // neither as VCMK, while its other letters stay the same. The RGB printer passes only 100 and
  // 104.
  const Row rows[] = {
      {"sRGB monitor", rgb, vrgb, "TTTTFFFFT"},
      {"sRGB monitor asked as CMYK", rgb, vcmk, "TFFTFFFFT"},
      {"CMYK printer", cmyk, vcmk, "TTTFTTTTT"},
      {"CMYK printer asked as RGB", cmyk, vrgb, "TFFFTTTTT"},
      {"RGB printer", rgbPrinter, vrgb, "TFFFTFFFF"},
      {"Lab pseudo-profile", 0xFFF0, vlab, "TTTFFFFFF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int32_t e = rtpc_lookupbyiccprofid(row.profile);
    ASSERT_NE(e, 0);
    std::string got;
    for (int32_t purpose = 100; purpose <= 108; ++purpose) got += rtpc_suitablefor(e, purpose, row.asked) ? 'T' : 'F';
    EXPECT_EQ(got, row.purposes);
    // 99 and 109 lie just outside the known purposes and are refused even for entries that pass
    // 100.
    EXPECT_FALSE(rtpc_suitablefor(e, 99, row.asked));
    EXPECT_FALSE(rtpc_suitablefor(e, 109, row.asked));
  }
  // ColorSync 2.0 offers no printer profile but CMYK ones.
  const int32_t printer = rtpc_lookupbyiccprofid(rgbPrinter);
  colorsync_version = 0x200;
  EXPECT_FALSE(rtpc_suitablefor(printer, 104, vrgb));
  EXPECT_TRUE(rtpc_suitablefor(rtpc_lookupbyiccprofid(cmyk), 104, vcmk));
  colorsync_version = 0x201;
  EXPECT_TRUE(rtpc_suitablefor(printer, 104, vrgb));
  // A profile taken out of use, a missing one and an unknown entry.
  iccinforec r{};
  icc_getprofileinfo(cmyk, &r);
  // The flag is changed without rtpc_invalidateall, yet the profile is refused at once, even for
  // purpose 100, which it passed above.
  r.flags &= ~kICCIncluded;
  icc_setprofileinfo(cmyk, &r);
  EXPECT_FALSE(rtpc_suitablefor(rtpc_lookupbyiccprofid(cmyk), 100, vcmk));
  EXPECT_FALSE(rtpc_suitablefor(rtpc_lookup(P("no such profile")), 100, vcmk));
  EXPECT_FALSE(rtpc_suitablefor(999, 100, vcmk));
}

TEST_F(Rendering, ColourSpaceAssociations) {
  // Starts at -1, so that both a written position and the 0 of an empty result can be seen.
  int32_t iter = -1;
  EXPECT_EQ(spas_getfirstcc4icc(FourCC("RGB "), &iter), FourCC("VRGB"));
  EXPECT_NE(iter, 0);
  EXPECT_EQ(spas_getfirstcc4icc(FourCC("CMYK"), nullptr), FourCC("VCMK"));
  // 'UNKN' (the embedded pseudo-profile) is in the table, but no class uses it.
  EXPECT_GE(findicc(FourCC("UNKN")), 0);
  EXPECT_EQ(spas_getfirstcc4icc(FourCC("UNKN"), &iter), 0u);
  EXPECT_EQ(iter, 0);
  EXPECT_EQ(spas_getfirstcc4icc(FourCC("GRAY"), &iter), 0u);
  EXPECT_EQ(iter, 0);
  EXPECT_EQ(spas_getfirsticc4cc(FourCC("VXYZ"), &iter), FourCC("XYZ "));
  EXPECT_EQ(spas_getnexticc4cc(&iter), 0u);
  EXPECT_EQ(spas_getnexticc4cc(nullptr), 0u);
  // Only CMYK is used by an ink model.
  const spashdr& h = *reinterpret_cast<spashdr*>(*sgh);
  EXPECT_EQ(h.spaceTable[findicc(FourCC("CMYK"))].flags, 1);
  EXPECT_EQ(h.spaceTable[findicc(FourCC("RGB "))].flags, 0);
  // Chains list the most recent association first; the area grows by 16.
  const int32_t before = h.associations;
  addicc(FourCC("6CLR"));
  // The same pair may be added repeatedly and each time takes a new place. With 13 associations
  // before, 13 + 20 = 33 exceeds 32 and the capacity becomes 48; with 12 it stays at 32.
  for (int k = 0; k < 20; ++k) ASSERT_NE(addassoc(FourCC("VRGB"), FourCC("6CLR")), 0);
  // sgh is read again here because growing the area may have moved the block, which would leave h
  // pointing at the old place.
  EXPECT_EQ(reinterpret_cast<spashdr*>(*sgh)->capacity, 32 + (before + 20 > 32 ? 16 : 0));
  EXPECT_EQ(spas_getfirsticc4cc(FourCC("VRGB"), &iter), FourCC("6CLR"));
  // A class that is not in the table gets no association, and 0 reports that.
  EXPECT_EQ(addassoc(FourCC("VNOT"), FourCC("6CLR")), 0);
}

}  // namespace
