// The shell: activation, the registration table, the setup's host calls,
// the key table, the preferences file, the language and the character
// classes.
#include <gtest/gtest.h>

#include <cstring>

#include "TypeextrasTestKit.h"
#include "carbonlite/Resources.h"
#include "glue/ADConstants.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "typeextras/Markers.h"

namespace {

using typeextras_test::P;
using typeextras_test::TypeextrasTest;
using vfhost::host;

class Shell : public TypeextrasTest {};

std::string gReadOnlyPrefs;

TEST_F(Shell, RefusingHostGetsFailAndNoRegistration) {
  faults().refuse.insert(kTypeExtrasId);
  const size_t mark = log().mark();
  const vfhost::LoadResult r = Start();
  EXPECT_EQ(r.activation, ADERR_FAIL);
  EXPECT_TRUE(Registrations(mark).empty());
  EXPECT_TRUE(Calls("rec registerSetupCallback", mark).empty());
}

TEST_F(Shell, AcceptsAsVLoZAndRegistersTheTableInOrder) {
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  const vfhost::Plugin& p = *host().plugins().back();
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, kTypeExtrasId);
  EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
  EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
  ASSERT_EQ(p.codeRuns.size(), 1u);
  EXPECT_EQ(p.codeRuns[0], std::make_pair(basecbcode, 5));
  const int32_t b = basecbcode;
  const std::vector<int32_t> table = {7, 8, 618, 4, 6, 10, 22, 121, 868, 952, 46, 953, 177, 178, 184, 185, 53,
                                      b, b + 1, b + 2, b + 3, b + 4, 386};
  EXPECT_EQ(Registrations(mark), table);
}

// The setup's host calls with their arguments, and what they leave.
TEST_F(Shell, SetupCallsAndDefaults) {
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  const auto undo = Calls("adundo 4485", mark);
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_EQ(undo[0][0], 6);
  EXPECT_EQ(undo[0][2], 20000);
  EXPECT_EQ(undo[0][3], 33);
  EXPECT_EQ(undo[0][4], 34);
  ASSERT_FALSE(model().undoTypes.empty());
  EXPECT_EQ(gUndoTypeRemoveKerning, 100 + int16_t(model().undoTypes.size()) - 1);
  EXPECT_EQ(Calls("adfile 4639", mark), (std::vector<std::vector<int64_t>>{{kTypeExtrasId, 4, kSetsSlugId, 1, 0}}));
  EXPECT_EQ(Calls("adfilter 734", mark), (std::vector<std::vector<int64_t>>{{kTypeExtrasId, 0}}));
  EXPECT_EQ(model().undoHiddenCodes, std::vector<uint32_t>{kStartMarker});
  const uint8_t keys[6] = {0x5D, 0x7D, 0x5B, 0x7B, 0x2F, 0xDA};
  EXPECT_EQ(std::memcmp(keyequivs, keys, 6), 0);
  const rulerec def{0, 0x10000, 0x10000, 0, 106, 1};
  EXPECT_EQ(std::memcmp(&defaultrule, &def, sizeof def), 0);
  EXPECT_EQ(std::memcmp(&drawrule, &def, sizeof def), 0);
  // A fresh preferences file gets both records with their defaults.
  ASSERT_NE(pricefractprefs, nullptr);
  ASSERT_EQ(GetHandleSize(pricefractprefs), 48);
  const uint8_t fped[48] = {1, 1, 1, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x59, 0x9A,
                            0, 0, 0, 0, 0xFF, 0xF1, 0, 0, 0xFF, 0xF1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(std::memcmp(*pricefractprefs, fped, 48), 0);
  ASSERT_NE(badhndl, nullptr);
  const uint8_t lbad[12] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  ASSERT_EQ(GetHandleSize(badhndl), 12);
  EXPECT_EQ(std::memcmp(*badhndl, lbad, 12), 0);
  EXPECT_NE(gPrefsFileID, -1);
}

class KeyTable : public TypeextrasTest, public testing::WithParamInterface<Size> {};

TEST_P(KeyTable, OfWrongSizeFailsSetupAfterRegistering) {
  const size_t mark = log().mark();
  const vfhost::LoadResult r = Start(ResourcesWithKeyTable(GetParam()));
  EXPECT_EQ(r.setup, ADERR_FAIL);
  EXPECT_EQ(Registrations(mark).size(), 23u);
}
INSTANTIATE_TEST_SUITE_P(FiveAndSeven, KeyTable, testing::Values(Size(5), Size(7)));

// A preferences file with 'FPED' alone gets 'LBAD' at setup; its 'FPED'
// stays as it was.
TEST_F(Shell, PrefsFileWithoutLBADGetsSixOnes) {
  ASSERT_EQ(cl::CreateResFilePath(PrefsPath()), noErr);
  const int16_t previous = CurResFile();
  const int16_t ref = cl::OpenResFilePath(PrefsPath(), fsRdWrPerm);
  ASSERT_GT(ref, 0);
  Handle fped = NewHandleClear(48);
  (*fped)[0] = 7;
  static const unsigned char kEmpty[1] = {0};
  AddResource(fped, FourCC("FPED"), 20000, kEmpty);
  CloseResFile(ref);
  UseResFile(previous);
  ASSERT_TRUE(Start().setUp());
  ASSERT_NE(pricefractprefs, nullptr);
  EXPECT_EQ((*pricefractprefs)[0], 7);
  ASSERT_NE(badhndl, nullptr);
  ASSERT_EQ(GetHandleSize(badhndl), 12);
  for (int i = 0; i < 6; ++i) EXPECT_EQ((*badhndl)[2 * i] << 8 | (*badhndl)[2 * i + 1], 1) << i;
}

TEST_F(Shell, ReadOnlyPrefsGetNoLBADAndNoDefaults) {
  host().override<ad::G_adfile, 4151>([](const uint8_t*, int16_t, int16_t permission, int32_t* ref) -> int32_t {
    if (permission == 3) return -54;  // permErr: read-write refused
    *ref = cl::OpenResFilePath(gReadOnlyPrefs, fsRdPerm);
    return *ref > 0 ? 0 : -43;
  });
  ASSERT_EQ(cl::CreateResFilePath(PrefsPath()), noErr);
  gReadOnlyPrefs = PrefsPath();
  ASSERT_TRUE(Start().setUp());
  EXPECT_NE(gPrefsFileID, -1);
  EXPECT_EQ(pricefractprefs, nullptr);
  EXPECT_EQ(badhndl, nullptr);
}

TEST_F(Shell, PrefsNotOpenableStillSetsUp) {
  host().override<ad::G_adfile, 4151>([](const uint8_t*, int16_t, int16_t, int32_t*) -> int32_t { return -43; });
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(gPrefsFileID, -1);
  EXPECT_EQ(pricefractprefs, nullptr);
}

// Language 3 has no list 20003: lookups go to 20000. Language 2 has its own.
TEST_F(Shell, LanguageWithoutItsListFallsBackToZero) {
  ASSERT_TRUE(Start().setUp());
  adsetlanguagerec r{};
  const size_t mark = log().mark();
  r.language = 3;
  fire(ADCB_SETLANGUAGE, &r);
  EXPECT_EQ(language, 0);
  EXPECT_EQ(Calls("aderror 641", mark).size(), 4u);
  Str255 s;
  GetTypeString(20000, 17, s);
  EXPECT_EQ(P(s), "Default");
  r.language = 2;
  fire(ADCB_SETLANGUAGE, &r);
  EXPECT_EQ(language, 2);
  GetTypeString(20000, 17, s);
  EXPECT_EQ(P(s), "Standard");
  EXPECT_EQ(host().errorTexts()[gStyleNameInUseErr], "Dieser Stilname wird schon verwendet.");
}

TEST_F(Shell, PreferencesPaneOnTheFirstPrivateCode) {
  ASSERT_TRUE(Start().setUp());
  adgenericaddtabrec r{};
  r.dialog = 4242;
  const size_t mark = log().mark();
  fire(ADCB_APPPREFSTABS, &r);
  const auto calls = Calls("adfdctltab 2321", mark);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][1], basecbcode);
}

TEST_F(Shell, DeactivationWritesAndClosesThePrefs) {
  ASSERT_TRUE(Start().setUp());
  (*badhndl)[1] = 9;
  advoidrec r{};
  fire(ADCB_DEACTIVATE, &r);
  EXPECT_EQ(gPrefsFileID, -1);
  EXPECT_EQ(badhndl, nullptr);
  const int16_t previous = CurResFile();
  const int16_t ref = cl::OpenResFilePath(PrefsPath(), fsRdPerm);
  ASSERT_GT(ref, 0);
  Handle h = Get1Resource(FourCC("LBAD"), 20000);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ((*h)[1], 9);
  CloseResFile(ref);
  UseResFile(previous);
}

TEST_F(Shell, IdleAndInitPrintCloseTheOpenRun) {
  ASSERT_TRUE(Start().setUp());
  for (int32_t code : {ADCB_IDLE, ADCB_INITPRINT}) {
    startpx = 0x50000;
    adidlerec r{};  // no event: as large as either record
    fire(code, &r);
    EXPECT_EQ(startpx, -1) << code;
  }
}

TEST(CharClasses, SpacebreakExactlyTheBreakAndSpaceCodes) {
  for (int c = 0; c < 0x10000; ++c) {
    const bool expected = c == 7 || c == 9 || c == 11 || c == 12 || c == 13 || c == 15 || c == 16 || c == 32 || c == 202;
    ASSERT_EQ(spacebreak(uint16_t(c)), expected) << c;
  }
}

TEST(CharClasses, ScriptDependentClasses) {
  keyequivs[4] = '/';
  keyequivs[5] = 0xDA;
  struct Case {
    uint16_t c;
    int16_t script;
    bool digit, slash, letter;
  } cases[] = {
      {'0', 0, true, false, false},      {'9', 0, true, false, false},      {0x824F, 0, false, false, false},
      {0x824F, 1, true, false, false},   {0x8258, 1, true, false, false},   {0x8259, 1, false, false, false},
      {'/', 0, false, true, false},      {0xDA, 0, false, true, false},     {0x815E, 0, false, false, false},
      {0x815E, 1, false, true, false},   {'A', 0, false, false, true},      {'z', 0, false, false, true},
      {'[', 0, false, false, false},     {0x8260, 0, false, false, false},  {0x8260, 1, false, false, true},
      {0x8279, 1, false, false, true},   {0x827A, 1, false, false, false},  {0x8281, 1, false, false, true},
      {0x829A, 1, false, false, true},   {0x829B, 1, false, false, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(isFractDigit(k.c, k.script), k.digit) << std::hex << k.c << " " << k.script;
    EXPECT_EQ(isSlash(k.c, k.script), k.slash) << std::hex << k.c << " " << k.script;
    EXPECT_EQ(IsLetter(k.c, k.script), k.letter) << std::hex << k.c << " " << k.script;
  }
  EXPECT_TRUE(isRadix('.') && isRadix(',') && isDot('.') && isComma(','));
  EXPECT_FALSE(isRadix(';') || isDot(',') || isComma('.'));
}

}  // namespace
