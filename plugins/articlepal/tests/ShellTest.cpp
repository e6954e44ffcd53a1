// The shell: activation by host version, the registration table, add-hooks,
// the outside plug-ins, the settings record, the language and the menu.
#include <gtest/gtest.h>

#include "ArticlepalTestKit.h"
#include "articlepal/Undo.h"
#include "carbonlite/Dialogs.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "vfhost/Fakes.h"
#include "vfhost/Menus.h"

namespace {

using articlepal_test::ArticlesTest;
using articlepal_test::P;
using vfhost::host;

class Shell : public ArticlesTest {};

// Looks the text up through the plug-in's own GetArticleString, so the language test can compare
// what was registered with what the plug-in itself now returns, without spelling out the whole
// message.
std::string Item(int16_t list, int16_t index) {
  Str255 s;
  GetArticleString(list, index, s);
  return P(s);
}

TEST_F(Shell, CurrentHostActivates) {
  // The lowest version the tests know to be accepted. The next test starts with 0x064FFFFF,
  // exactly one less, and is refused, so the two together pin the boundary.
  const vfhost::LoadResult r = Start(0x06500000u);
  ASSERT_TRUE(r.setUp());
  const vfhost::Plugin& p = *host().plugins().back();
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, FourCC("VLOw"));
  EXPECT_EQ(p.accepts[0].major, 5);
  EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
  EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
  EXPECT_TRUE(cl::NoteAlerts().empty());
}

// The alert of 'ALRT' 25600 (40..400 wide, 360) moves to left 332 on the
// 1024-pixel screen; its top stays 60.
TEST_F(Shell, OlderHostShowsTheCentredAlertAndRefuses) {
  const vfhost::LoadResult r = Start(0x064FFFFFu);
  EXPECT_EQ(r.activation, ADERR_FAIL);
  EXPECT_TRUE(host().plugins().back()->accepts.empty());
  ASSERT_EQ(cl::NoteAlerts().size(), 1u);
  const cl::NoteAlertShown& a = cl::NoteAlerts()[0];
  EXPECT_EQ(a.id, 25600);
  EXPECT_EQ(a.rect.top, 60);
  EXPECT_EQ(a.rect.bottom, 160);
  // Centring is (1024 - 360) / 2 = 332, and 332 + 360 = 692 gives the right edge. Top and bottom
  // stay 100 apart, so the alert is moved and not resized.
  EXPECT_EQ(a.rect.left, 332);
  EXPECT_EQ(a.rect.right, 692);
  EXPECT_EQ(a.texts[0], "");
  EXPECT_EQ(a.texts[1], "The articles palette needs a newer host.");
  EXPECT_EQ(a.texts[2], "");
}

// Builds the callback codes in the order they must be registered; the tests compare whole vectors,
// so a reordered registration fails as surely as a lost one. A current host gets 20 + 3 + 5 = 28
// codes, an older one 25. The choice between 632 and 107 changes the seventh entry and not its
// place.
std::vector<int32_t> Table(bool post411, int32_t base) {
  std::vector<int32_t> t = {7, 8, 27, 4, 46, 47, post411 ? 632 : 107, 952, 71, 62, 358, 359, 144, 10, 618, 135,
                            826, 827, 828, 143};
  if (post411) t.insert(t.end(), {846, 847, 829});
  // These three come from the run of nine codes the plug-in reserves at its base, so they have to
  // be worked out from the base and cannot be written as constants.
  t.insert(t.end(), {base + 4, base + 5, base + 6, 6, 121});
  return t;
}

TEST_F(Shell, RegistrationTableOnACurrentHost) {
  // Taken before Start, so that the comparison covers just the registrations made from here on.
  // The base code is read after Start, because it is reserved while the plug-in starts.
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(gPostFolian411, 1);
  EXPECT_EQ(Registrations(mark), Table(true, gArticleBaseCbCode));
}

// The version the system group reports decides, not the activation's: a
// host reporting 0x04FFFFFF gets 107 and no replacement or reshape handlers.
TEST_F(Shell, RegistrationTableOnAnOlderSystemVersion) {
  // Has to be in place before Start, which is when the plug-in settles gPostFolian411 and
  // registers its handlers. Start still uses its default activation version, so the plug-in loads
  // as usual.
  host().override<ad::G_adsystem, 1882>([](uint32_t* v) -> Boolean {
    *v = 0x04FFFFFFu;
    return true;
  });
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(gPostFolian411, 0);
  EXPECT_EQ(Registrations(mark), Table(false, gArticleBaseCbCode));
}

TEST_F(Shell, AddHooksReservesNineCodesAndPublishesSeventeenSlots) {
  ASSERT_TRUE(Start().setUp());
  const vfhost::Plugin& p = *host().plugins().back();
  ASSERT_EQ(p.codeRuns.size(), 1u);
  // The pair is the first code and the length of the run: one request for nine codes, not nine
  // requests.
  EXPECT_EQ(p.codeRuns[0], std::make_pair(gArticleBaseCbCode, 9));
  ASSERT_EQ(p.groupRuns.size(), 1u);
  EXPECT_EQ(p.groupRuns[0].first, gArticleBaseFuncGrp);
  auto it = host().published.find(gArticleBaseFuncGrp);
  ASSERT_NE(it, host().published.end());
  EXPECT_EQ(it->second.second.second, 17);
  // The published entry leads to the slot array through one more pointer, hence the double step.
  // Slot order is the contract with other plug-ins, which call by index, so each slot is compared
  // with kArticleGroupFunctions at the same position.
  ADWord* slots = *it->second.second.first;
  for (int i = 0; i < 17; ++i) EXPECT_EQ(slots[i], kArticleGroupFunctions[i]) << i;
  // Called through a cast, as a caller that knows no more than the slot number would. The
  // signature has to match the function in that slot; moving a slot means changing these casts
  // too.
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(slots[5])(), 2);          // the group's version
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(slots[4])(), -1);         // no current list
  EXPECT_EQ(reinterpret_cast<int32_t (*)(int32_t)>(slots[13])(-5), -1);
}

TEST_F(Shell, BothOutsidePluginsPresent) {
  vfhost::fakes::WebTools();
  vfhost::fakes::Tables();
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(gWebToolsPresent, 1);
  EXPECT_EQ(tablePresent, 1);
}

TEST_F(Shell, WebToolsFailingAtTheFifthGroupAreAbsent) {
  vfhost::Fake& f = host().addFake(FourCC("VLoP"));
  f.codes(4);
  for (int g = 0; g < 4; ++g) f.group(std::vector<ADWord>(4, 0));
  // Start publishes the articles plug-in's own group. Were it numbered directly after the four
  // fake ones, it could pass for the fifth group that this test needs to be missing.
  faults().nextGroup = 5000;  // nothing published right after the four
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(gWebToolsPresent, 0);
  EXPECT_EQ(tablePresent, 0);
}

// Get1Resource searches the current resource file alone, so the settings file is made current for
// the lookup. The previous file is put back at once, since later resource calls depend on it.
AWLCRecord SettingsRecord() {
  const int16_t previous = CurResFile();
  UseResFile(host().settingsFile());
  Handle h = Get1Resource(FourCC("AWLC"), 20000);
  UseResFile(previous);
  return ReadAWLC(h);
}

TEST_F(Shell, MissingSettingsRecordIsAddedAtOnceWithTheDefaults) {
  ASSERT_TRUE(Start().setUp());
  // Read from the file with no quit in between; a record written as late as deactivation would not
  // be there yet.
  const AWLCRecord r = SettingsRecord();
  EXPECT_EQ(r.h, 500);
  EXPECT_EQ(r.v, 480);
  EXPECT_EQ(r.width, 252);
  EXPECT_EQ(r.height, 160);
  EXPECT_EQ(r.shown, 0);
  ASSERT_NE(gArticleWlocHndl, nullptr);
  EXPECT_EQ(ReadAWLC(gArticleWlocHndl).width, 252);
}

// The settings file's record is used as it is, and deactivation writes the
// palette's state back into the file.
TEST_F(Shell, SettingsRecordSurvivesAQuit) {
  {
    const int16_t previous = CurResFile();
    UseResFile(host().settingsFile());
    Handle h = NewHandleClear(Size(kAWLCSize));
    // Each value that is checked later differs from the defaults (h is 10 and not 500, width 300
    // and not 252), so a start that ignored the file would show.
    WriteAWLC(h, {10, 20, 300, 200, 0});
    static const unsigned char kEmpty[1] = {0};
    AddResource(h, FourCC("AWLC"), 20000, kEmpty);
    UseResFile(previous);
  }
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(ReadAWLC(gArticleWlocHndl).h, 10);
  // Changes just the copy in memory. Finding shown = 1 in the file afterwards therefore proves
  // that the quit wrote it, while h and width show that the rest of the record came through
  // unharmed.
  AWLCRecord r = ReadAWLC(gArticleWlocHndl);
  r.shown = 1;
  WriteAWLC(gArticleWlocHndl, r);
  host().quit();
  FSSpec spec{};
  host().settingsFile(&spec);
  const AWLCRecord back = SettingsRecord();
  EXPECT_EQ(back.h, 10);
  EXPECT_EQ(back.width, 300);
  EXPECT_EQ(back.shown, 1);
}

TEST_F(Shell, LanguageChangeReRegistersTheDuplicateNameMessageOnly) {
  ASSERT_TRUE(Start().setUp());
  // Both values are taken before the language change: the message must end up under a different
  // error code, while the number of undo types must stay as it was.
  const size_t types = model().undoTypes.size();
  const int16_t before = gArticleDupNameErr;
  adsetlanguagerec r{};
  r.language = 3;
  fire(ADCB_SETLANGUAGE, &r);
  EXPECT_EQ(gLanguage, 3);
  EXPECT_NE(gArticleDupNameErr, before);
  EXPECT_EQ(host().errorTexts()[gArticleDupNameErr], Item(20000, 9));
  EXPECT_EQ(Item(20000, 9).substr(0, 10), "Un article");
  EXPECT_EQ(model().undoTypes.size(), types);
}

TEST_F(Shell, UndoNamesAreRegisteredOnceWithLanguageZero) {
  ASSERT_TRUE(Start().setUp());
  ASSERT_EQ(model().undoTypes.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const vfhost::UndoType& t = model().undoTypes[size_t(i)];
    EXPECT_EQ(t.owner, 0u);
    EXPECT_EQ(t.resFile, gMyAdResFnum);
    EXPECT_EQ(t.listId, 20000);
    // The names lie in the string list as undo and redo pairs: i = 0 gives 33 and 34, i = 3 gives
    // 39 and 40.
    EXPECT_EQ(t.undoItem, 33 + 2 * i);
    EXPECT_EQ(t.redoItem, 34 + 2 * i);
  }
}

TEST_F(Shell, MenuItemFollowsThePaletteAndTheDisableFlag) {
  ASSERT_TRUE(Start().setUp());
  vfhost::menus().addItems();
  MenuRef m = vfhost::menus().menu(1);
  ASSERT_EQ(gWindowMenu, m);
  const int16_t item = vfhost::menus().itemOf(m, gArticlePos);
  ASSERT_GT(item, 0);
  EXPECT_EQ(vfhost::menus().text(m, gArticlePos), "Show Articles");
  // The shown field is set directly in the settings handle, without opening a palette: the menu
  // text is derived from that record at the next update.
  AWLCRecord r = ReadAWLC(gArticleWlocHndl);
  r.shown = 1;
  WriteAWLC(gArticleWlocHndl, r);
  vfhost::menus().update();
  EXPECT_EQ(vfhost::menus().text(m, gArticlePos), "Hide Articles");
  EXPECT_TRUE(IsMenuItemEnabled(m, MenuItemIndex(item)));
  // Another plug-in disables the item through slot 15.
  reinterpret_cast<void (*)(uint8_t)>(kArticleGroupFunctions[15])(1);
  vfhost::menus().update();
  // The record still says shown = 1, so this proves that the disable flag outranks the palette
  // state for the text as well as for the enabled state.
  EXPECT_EQ(vfhost::menus().text(m, gArticlePos), "Show Articles");
  EXPECT_FALSE(IsMenuItemEnabled(m, MenuItemIndex(item)));
}

}  // namespace
