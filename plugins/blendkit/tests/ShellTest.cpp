// The shell: the required-component entry, activation and setup, the blend
// kinds and their names, and the document's required mark at saving.
#include <gtest/gtest.h>

#include "BlendkitTestKit.h"

namespace {

using blendkit_test::BlendTest;
using vfhost::host;

class BlendShell : public BlendTest {
 protected:
  std::vector<int32_t> Registrations() {
    std::vector<int32_t> out;
    for (const auto& r : host().plugins().back()->registrations) out.push_back(r.code);
    return out;
  }
  void Save() {
    advoidrec rec{};
    Fire(ADCB_SAVEPREP, &rec);
  }
};

TEST_F(BlendShell, EntryStoresBothFunctionsOnlyForProtocol804) {
  for (int32_t protocol : {803, 0, 805}) {
    SCOPED_TRACE(protocol);
    adcomponentrec rec{};
    rec.protocol = protocol;
    EXPECT_EQ(ADActivateCallback(&rec), ADERR_FAIL);
    EXPECT_EQ(rec.activate, nullptr);
    EXPECT_EQ(rec.versionCheck, nullptr);
  }
  adcomponentrec rec{};
  rec.protocol = 804;
  EXPECT_EQ(ADActivateCallback(&rec), 0);
  EXPECT_EQ(rec.activate, &BlendRCActivate);
  EXPECT_EQ(rec.versionCheck, &BlendRCVersionCheck);
  RCVersCheckRec answer{};
  EXPECT_EQ(rec.versionCheck(nullptr, &answer), 0);
  EXPECT_EQ(answer.pluginId, FourCC("VFCB"));
  EXPECT_EQ(answer.version, 0x06508000u);
  EXPECT_EQ(answer.status, 0x56000400);
}

TEST_F(BlendShell, ActivatesThroughTheComponentAndRegistersInOrder) {
  ASSERT_TRUE(Start().setUp());
  const vfhost::Plugin& p = *host().plugins().back();
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, FourCC("VFCB"));
  EXPECT_EQ(p.accepts[0].major, 5);
  EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
  EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
  EXPECT_EQ(p.addHooksCallback, nullptr);
  EXPECT_EQ(gResFileNum, p.resFile);
  EXPECT_EQ(Registrations(), (std::vector<int32_t>{7, 6, 192, 190, 191, 576, 48, 49, 55}));
  for (const auto& r : p.registrations) {
    EXPECT_EQ(r.mode, AD_MODE_ACTIVE);
    EXPECT_EQ(r.order, 200);
  }
}

TEST_F(BlendShell, RefusedAcceptOrFailedGroupStaysInactive) {
  faults().refuse.insert(FourCC("VFCB"));
  vfhost::LoadResult r = Start();
  EXPECT_EQ(r.activation, ADERR_FAIL);
  EXPECT_TRUE(host().plugins().back()->registrations.empty());
  TearDown();
  SetUp();
  faults().failGroupRow[103] = 1;  // the last of the 103 groups
  r = Start();
  EXPECT_EQ(r.setup, ADERR_FAIL);
  EXPECT_TRUE(host().plugins().back()->registrations.empty());
}

// The language the host gives at 6 picks the list; a list with an empty or
// missing item gives way to the base list for all five names.
TEST_F(BlendShell, RegistersFiveKindsNamedFromTheLanguagesList) {
  const struct {
    int16_t language;
    std::string second;  // the name of 27673
    std::string diamond;
  } cases[] = {
      {0, "Rectangular Blend", "Diamond Blend"},
      {3, "D\x8Egrad\x8E rectangulaire", "D\x8Egrad\x8E en losange"},  // Mac Roman
      {2, "Rectangular Blend", "Diamond Blend"},  // its list lacks item 4
      {7, "Rectangular Blend", "Diamond Blend"},  // no list at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    TearDown();
    SetUp();
    ASSERT_TRUE(Start().setUp());
    adsetlanguagerec lang{};
    lang.language = c.language;
    Fire(ADCB_SETLANGUAGE, &lang);
    model().blendKinds.clear();  // the host's own round of 7 at loading
    advoidrec rec{};
    Fire(ADCB_ADDMENUITEMS, &rec);
    const auto& kinds = model().blendKinds;
    ASSERT_EQ(kinds.size(), 5u);
    const int32_t flags[] = {0, 4, 4, 4, 4};
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(kinds[i].owner, FourCC("VFCB"));
      EXPECT_EQ(kinds[i].id, 27672 + int(i));
      EXPECT_EQ(kinds[i].flags, flags[i]);
      EXPECT_EQ(kinds[i].value, 2);
      EXPECT_FALSE(kinds[i].name.empty());
    }
    EXPECT_EQ(kinds[1].name, c.second);
    EXPECT_EQ(kinds[2].name, c.diamond);
  }
}

TEST_F(BlendShell, NameBufferAndIndexOutsideTheListAreIgnored) {
  ASSERT_TRUE(Start().setUp());
  unsigned char name[256] = {9, 'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd'};
  GetBlendNameString(nullptr, 2);
  for (int16_t n : {0, 7, -1}) {
    GetBlendNameString(name, n);
    EXPECT_EQ(name[0], 9) << n;
  }
  GetBlendNameString(name, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Custom Blends");
}

// Saving marks the document as needing the plug-in only while a box has one
// of its five blends; the host's linear blend and other owners do not count.
TEST_F(BlendShell, SaveKeepsTheRequiredMarkInStepWithTheBlends) {
  ASSERT_TRUE(Start().setUp());
  vfhost::Layout& l = Layout();
  vfhost::Box& text = model().addTextBox(l, "x", 1, 1);
  vfhost::Box& picture = model().addPictureBox(l, 1, 1);
  SetBlend(text, FourCC("VFCB"), 10000);
  const vfhost::Layout::RequiredExt mark{FourCC("VFCB"), 5, 0};
  Save();
  EXPECT_TRUE(l.requiredExts.empty());
  l.requiredExts.push_back({FourCC("XTRA"), 1, 0});
  SetBlend(picture, FourCC("VFCB"), 27673);
  Save();
  EXPECT_EQ(l.requiredExts, (std::vector<vfhost::Layout::RequiredExt>{{FourCC("XTRA"), 1, 0}, mark}));
  ClearBlend(picture);
  Save();
  EXPECT_EQ(l.requiredExts, (std::vector<vfhost::Layout::RequiredExt>{{FourCC("XTRA"), 1, 0}}));
  const auto& names = log().names();
  EXPECT_NE(std::find(names.begin(), names.end(), "addoc 498"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "addoc 499"), names.end());
}

// Which boxes count: text boxes always; other boxes when 961 holds and the
// kind byte is at most 11; and only our owner with ids 27672 to 27676.
TEST_F(BlendShell, DocumentCheckOfBoxesAndSlugs) {
  ASSERT_TRUE(Start().setUp());
  const struct {
    bool text;
    int32_t test961;
    uint8_t kind;
    uint32_t owner;
    int16_t id;
    uint8_t has;
  } cases[] = {
      {true, 0, 99, FourCC("VFCB"), 27672, 1},  {true, 0, 0, FourCC("VFCB"), 27676, 1},  {true, 0, 0, FourCC("VFCB"), 27671, 0},
      {true, 0, 0, FourCC("VFCB"), 27677, 0},   {true, 0, 0, FourCC("XXXX"), 27673, 0},  {false, 1, 11, FourCC("VFCB"), 27674, 1},
      {false, 1, 12, FourCC("VFCB"), 27674, 0}, {false, 0, 0, FourCC("VFCB"), 27674, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.test961 << " " << int(c.kind) << " " << c.id);
    vfhost::Layout& l = Layout();
    vfhost::Box& b = c.text ? model().addTextBox(l, "x", 1, 1) : model().addPictureBox(l, 1, 1);
    b.kind = c.text ? vfhost::BoxKind::Text : vfhost::BoxKind::Picture;
    b.tests[961] = c.test961;
    b.fieldKind = c.kind;
    SetBlend(b, c.owner, c.id);
    EXPECT_EQ(DocHasRavuvevBlends(), c.has);
  }
  vfhost::Layout& l = Layout();
  vfhost::Box& b = model().addTextBox(l, "x", 1, 1);
  (*model().slugs(b.slugs))[kBlendSlug] = "";  // an empty slug
  EXPECT_EQ(DocHasRavuvevBlends(), 0);
}

}  // namespace
