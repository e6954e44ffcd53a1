// The settings record in the layout's slug and in print styles: defaults,
// older versions, the other byte order, the stored image, the
// down-conversion for older files, new print styles and the group offered
// to other plug-ins. Stored images come from Python's struct.
#include <gtest/gtest.h>

#include "BleedkitTestKit.h"
#include "vfhost/PrintStyles.h"

namespace {

using bleedkit_test::BleedTest;
using bleedkit_test::Pt;
using bleedkit_test::PyPack;
using vfhost::host;

// The version-4 slug, 52 bytes.
constexpr const char* kV4 = "B3xiHBB4i4iii";
// The version-3 slug, 44 bytes.
constexpr const char* kV3 = "B3xiHBB4i4i";

// Turns points into 16.16 longs as argument text for struct.pack: Pts({1, 2}) gives "65536,
// 131072".
std::string Pts(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) s += (s.empty() ? "" : ", ") + std::to_string(x * 65536);
  return s;
}

class BleedRecord : public BleedTest {
 protected:
  void SetUp() override {
    BleedTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    // Fields a slug or style does not supply fall back to this amount, so a 7 in the expectations
    // below is often the host's value.
    SetHostBleed(Pt(7));
  }
  // Sides run top, bottom, left, right. The index has already advanced when the message is built,
  // hence i - 1.
  void ExpectSides(const Fixed* got, std::initializer_list<int> want) {
    int i = 0;
    for (int w : want) EXPECT_EQ(got[i++], Pt(w)) << "side " << i - 1;
  }
};

// The argument picks the half, 1 for EPS and 0 for print. A result of 0 means the half was not
// stored, yet the record is still filled with defaults.
TEST_F(BleedRecord, WithoutASlugTheEpsHalfIsTheHostsBleedOnEverySide) {
  vfhost::Layout& l = Layout();
  gUsingPrintValues = 0;
  EXPECT_EQ(GetBleedSlug(1), 0);
  EXPECT_EQ(gAsymBleedRec.epstype, 1);
  ExpectSides(gAsymBleedRec.eps, {7, 7, 7, 7});
  EXPECT_EQ(gAsymBleedRec.epsuniform, Pt(7));
  EXPECT_TRUE(gAsymBleedRec.clip());
  // The print half without a style's data: one value, the host's, clipped.
  gUsingPrintValues = 1;
  l.lastSaveAs[0] = 70;
  EXPECT_EQ(GetBleedSlug(0), 0);
  EXPECT_EQ(gAsymBleedRec.printtype, 2);
  EXPECT_EQ(gAsymBleedRec.printuniform, Pt(7));
  EXPECT_EQ(Slug(l), nullptr) << "reading stores nothing";
}

// Version 3 ends after the eight sides; version 4 adds two uniform longs, which makes 44 bytes
// into 52.
TEST_F(BleedRecord, Version3ReadsAsPerSideAndSavesAsVersion4KeepingTheEpsSides) {
  vfhost::Layout& l = Layout();
  Slugs(l)[PLUGINID_ASYMBLEED] =
      PyPack(std::string(">") + kV3, "0xFF, 3, 0xE000, 0, 1, " + Pts({1, 2, 3, 4}) + ", " + Pts({5, 6, 7, 8}));
  gUsingPrintValues = 1;
  ASSERT_EQ(GetBleedSlug(0), 1);
  // The stored type bytes 0 and 1 are not taken over: the record gets print type 1 and EPS type 0,
  // the values that mean separate sides in each half.
  EXPECT_EQ(gAsymBleedRec.printtype, 1);
  EXPECT_EQ(gAsymBleedRec.epstype, 0);
  ExpectSides(gAsymBleedRec.print, {1, 2, 3, 4});
  ExpectSides(gAsymBleedRec.eps, {5, 6, 7, 8});
  // Version 3 has no uniform amounts, so both come from the host.
  EXPECT_EQ(gAsymBleedRec.printuniform, Pt(7));
  EXPECT_EQ(gAsymBleedRec.epsuniform, Pt(7));

  gAsymBleedRec.print[kTop] = Pt(10);
  gAsymBleedRec.eps[kTop] = Pt(99);  // the EPS half is not saved with the print half
  gAsymBleedRec.setFlag(kClipBit, false);
  const size_t changes = l.changes.size();
  ASSERT_EQ(SetBleedSlug(0), 0);
  ASSERT_NE(Slug(l), nullptr);
  // Flags 0xE000 lose the clip bit 0x2000 and become 0xC000. The EPS top is 5 from the old slug,
  // not the 99 put in the record, and the two 7s are the uniform amounts filled in on reading.
  EXPECT_EQ(*Slug(l), PyPack(std::string(">") + kV4, "0xFF, 4, 0xC000, 1, 0, " + Pts({10, 2, 3, 4}) + ", " +
                                                         Pts({5, 6, 7, 8}) + ", " + Pts({7, 7})));
  ASSERT_EQ(l.changes.size(), changes + 1);
  EXPECT_EQ(l.changes.back(), 3);
}

// Written in the other byte order: the flags bits 0, 1, 2 are printset,
// epsset and clip there; the longs are little-endian; bytes 10 and 11 stay.
TEST_F(BleedRecord, OtherByteOrderMovesTheFlagBitsAndSwapsTheLongs) {
  vfhost::Layout& l = Layout();
  // The marker 0x77 tells this byte order from 0xFF. The low bits 0b101 set printset and clip and
  // leave epsset clear, while 0x155 fills the other 13 bits.
  Slugs(l)[PLUGINID_ASYMBLEED] = PyPack(std::string("<") + kV4, "0x77, 4, 0b101 | (0x155 << 3), 2, 1, " +
                                                                   Pts({1, 2, 3, 4}) + ", " + Pts({5, 6, 7, 8}) +
                                                                   ", " + Pts({9, 10}));
  ASSERT_EQ(GetBleedSlug(0), 1);
  // Bits 0 and 2 move to 0x8000 and 0x2000, and the remaining 13 bits shift down by three, giving
  // 0xA155.
  EXPECT_EQ(gAsymBleedRec.flags, 0x8000 | 0x2000 | 0x155);
  EXPECT_EQ(gAsymBleedRec.version, 4);
  EXPECT_EQ(gAsymBleedRec.printtype, 2);
  EXPECT_EQ(gAsymBleedRec.epstype, 1);
  ExpectSides(gAsymBleedRec.print, {1, 2, 3, 4});
  ExpectSides(gAsymBleedRec.eps, {5, 6, 7, 8});
  EXPECT_EQ(gAsymBleedRec.printuniform, Pt(9));
  EXPECT_EQ(gAsymBleedRec.epsuniform, Pt(10));
  // The other half was readable above, so the result depends on each half's own flag and not just
  // on the slug being there.
  EXPECT_EQ(GetBleedSlug(1), 0) << "epsset is clear";
  // Saving rewrites it in our order.
  gAsymBleedRec.epsuniform = Pt(3);
  ASSERT_EQ(SetBleedSlug(1), 0);
  const AsymBleedStruct back = DecodeBleed(reinterpret_cast<const uint8_t*>(Slug(l)->data()));
  EXPECT_EQ(back.marker, 0xFF);
  // Saving the EPS half sets epsset, 0x4000, and leaves the other flags as they were.
  EXPECT_EQ(back.flags, 0x8000 | 0x4000 | 0x2000 | 0x155);
  EXPECT_EQ(back.epsuniform, Pt(3));
  EXPECT_EQ(back.printuniform, Pt(9));
}

// Bytes 0F FF are the little-endian word 0xFF0F. Its low three bits go to the top as 0xE000, the
// rest shifted right by three is 0x1FE1, and together they make FF E1.
TEST_F(BleedRecord, SwapBitsBothWays) {
  const struct {
    uint8_t in[2];
    uint8_t out[2];
  } cases[] = {{{0x01, 0x00}, {0x80, 0x00}}, {{0x02, 0x00}, {0x40, 0x00}}, {{0x04, 0x00}, {0x20, 0x00}},
               {{0x08, 0x00}, {0x00, 0x01}}, {{0x00, 0x80}, {0x10, 0x00}}, {{0x0F, 0xFF}, {0xFF, 0xE1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.in[0]) * 256 + c.in[1]);
    uint8_t b[2] = {c.in[0], c.in[1]};
    ASSERT_EQ(SwapBits(b, kBitFieldPattern, 2, 0), 0);
    EXPECT_EQ(b[0], c.out[0]);
    EXPECT_EQ(b[1], c.out[1]);
    // The last argument gives the direction: 1 undoes in place what 0 did, so the input must come
    // back exactly.
    ASSERT_EQ(SwapBits(b, kBitFieldPattern, 2, 1), 0);
    EXPECT_EQ(b[0], c.in[0]);
    EXPECT_EQ(b[1], c.in[1]);
  }
}

TEST_F(BleedRecord, SavingForVersion65WritesVersion3) {
  vfhost::Layout& l = Layout();
  // Both halves hold one value for all sides, 9 for print and 6 for EPS, while their stored sides
  // differ, so the result shows which were used.
  Slugs(l)[PLUGINID_ASYMBLEED] = PyPack(std::string(">") + kV4, "0xFF, 4, 0xE000, 2, 1, " + Pts({1, 2, 3, 4}) +
                                                                    ", " + Pts({5, 6, 7, 8}) + ", " + Pts({9, 6}));
  const std::string v4 = *Slug(l);
  // 66 is the first version above the limit and must leave the slug untouched; 65 triggers the
  // rewrite.
  adsavepreprec r{{ADCB_SAVEPREP, 0}, 66, {}};
  fire(ADCB_SAVEPREP, &r);
  EXPECT_EQ(*Slug(l), v4) << "newer versions keep it";
  r.version = 65;
  fire(ADCB_SAVEPREP, &r);
  ASSERT_NE(Slug(l), nullptr);
  // Version 3 cannot hold a uniform amount, so each is spread over the four sides: 9 four times
  // for print and 6 four times for EPS. The stored sides 1 to 8 are dropped.
  EXPECT_EQ(*Slug(l), PyPack(std::string(">") + kV3, "0xFF, 3, 0xE000, 0, 1, " + Pts({9, 9, 9, 9}) + ", " +
                                                         Pts({6, 6, 6, 6})));
  EXPECT_EQ(l.changes.back(), 3);
  // An unusable slug is removed.
  Slugs(l)[PLUGINID_ASYMBLEED] = std::string(52, '\x12');
  // The 52 bytes have version 4's length, but the marker and version are made of 0x12 bytes, so
  // length alone does not make a slug usable.
  fire(ADCB_SAVEPREP, &r);
  EXPECT_EQ(Slug(l), nullptr);
}

// Version 2 is tested as the version 3 layout with four more bytes, 48 in all.
TEST_F(BleedRecord, ShortSlugsReadAsAbsent) {
  vfhost::Layout& l = Layout();
  const struct {
    const char* format;
    int version;
    size_t size;
  } cases[] = {{kV4, 4, 52}, {kV3, 3, 44}, {"B3xiHBB4i4i4x", 2, 48}};
  for (const auto& c : cases) {
    for (const char* order : {">", "<"}) {
      // The flags set printset and epsset in both orders: 0xC000 in ours, 3 in the other.
      std::string full = PyPack(std::string(order) + c.format, std::string(*order == '>' ? "0xFF" : "0x77") + ", " +
                                                                   std::to_string(c.version) + (*order == '>' ? ", 0xC000" : ", 3") + ", 1, 1" +
                                                                   std::string(c.version == 4 ? ", 0, 0" : "") +
                                                                   ", 0, 0, 0, 0, 0, 0, 0, 0");
      ASSERT_EQ(full.size(), c.size);
      Slugs(l)[PLUGINID_ASYMBLEED] = full;
      // The whole slug must read first, so that the failures below can only come from the cut.
      EXPECT_EQ(GetBleedSlug(0), 1) << c.version << order;
      // Cutting version 4 at 44 bytes leaves exactly version 3's length and must still fail, so
      // the length needed follows from the version the slug states.
      for (size_t n = 0; n < c.size; ++n) {
        SCOPED_TRACE(std::to_string(c.version) + order + " " + std::to_string(n));
        Slugs(l)[PLUGINID_ASYMBLEED] = full.substr(0, n);
        EXPECT_EQ(GetBleedSlug(0), 0);
      }
    }
  }
}

TEST_F(BleedRecord, NewPrintStylesCarryTheHostsBleedClipped) {
  const int32_t id = vfhost::CreatePrintStyle("Proof");
  const vfhost::PrintStyle* s = vfhost::FindPrintStyle(id);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->data.count(PLUGINID_ASYMBLEED), 1u);
  // The style's data is 24 bytes without padding: a short for the type, the uniform amount, the
  // four sides, then two bytes of which the first is the clip.
  EXPECT_EQ(s->data.at(PLUGINID_ASYMBLEED), PyPack(">hi4iBB", "2, " + Pts({7, 7, 7, 7, 7}) + ", 1, 0"));
  // Loads the style's data into the print half of the shared record.
  SetPrintBleedValues(id);
  EXPECT_EQ(gAsymBleedRec.printtype, 2);
  EXPECT_EQ(gAsymBleedRec.printuniform, Pt(7));
  EXPECT_TRUE(gAsymBleedRec.clip());
}

// A style's data written in the other byte order is swapped by 1045 at the
// first read.
TEST_F(BleedRecord, PrintStyleDataFromTheOtherByteOrder) {
  const int32_t id = vfhost::CreatePrintStyle("Foreign");
  vfhost::PrintStyle* s = vfhost::FindPrintStyle(id);
  s->data[PLUGINID_ASYMBLEED] = PyPack("<hi4iBB", "1, " + Pts({8, 1, 2, 3, 4}) + ", 0, 0");
  // Marks the data as foreign to the simulated host, which is what makes the first read swap it.
  s->foreign.insert(PLUGINID_ASYMBLEED);
  SetPrintBleedValues(id);
  EXPECT_EQ(gAsymBleedRec.printtype, 1);
  EXPECT_EQ(gAsymBleedRec.printuniform, Pt(8));
  ExpectSides(gAsymBleedRec.print, {1, 2, 3, 4});
  EXPECT_FALSE(gAsymBleedRec.clip());
  // The swapped form replaces the stored one, so the style now holds our byte order.
  EXPECT_EQ(s->data.at(PLUGINID_ASYMBLEED), PyPack(">hi4iBB", "1, " + Pts({8, 1, 2, 3, 4}) + ", 0, 0"));
}

// The published group: the extended errors 4 and 5 and the style's data.
TEST_F(BleedRecord, GroupFunctionsAnswerExtendedErrors) {
  // The plug-in under test was loaded last, and the first group it reserved is the one it
  // published.
  const vfhost::Plugin& p = *host().plugins().back();
  ADWord* words = *host().published.at(p.groupRuns[0].first).second.first;
  auto get = reinterpret_cast<int32_t (*)(int32_t, Handle*)>(words[0]);
  auto set = reinterpret_cast<int32_t (*)(int32_t, Handle)>(words[1]);
  const int32_t id = vfhost::CreatePrintStyle("S");
  // Too small on purpose: a successful get must resize it to the 24 bytes of the style's data.
  Handle h = NewHandle(4);
  // A negative style id gives 4 and a null handle 5, for get and set alike.
  EXPECT_EQ(get(-1, &h), 4);
  EXPECT_EQ(model().extendedErrorReports, std::vector<int32_t>{4});
  EXPECT_EQ(get(id, nullptr), 5);
  EXPECT_EQ(set(id, nullptr), 5);
  EXPECT_EQ(set(-2, h), 4);
  ASSERT_EQ(get(id, &h), 0);
  // Success also clears the extended error the failed calls above left behind.
  EXPECT_EQ(model().extendedError, 0);
  ASSERT_EQ(GetHandleSize(h), 24);
  EXPECT_EQ(std::string(*h, 24), PyPack(">hi4iBB", "2, " + Pts({7, 7, 7, 7, 7}) + ", 1, 0"));
  (*h)[0] = 0;
  (*h)[1] = 1;
  ASSERT_EQ(set(id, h), 0);
  // The type is a big-endian short, so the 1 is found in the second byte.
  EXPECT_EQ(vfhost::FindPrintStyle(id)->data.at(PLUGINID_ASYMBLEED)[1], 1);
  EXPECT_NE(get(id + 5, &h), 0) << "an unknown style";
  DisposeHandle(h);
}

}  // namespace
