// The preference file, its record and versions, the preferences tab and
// custom file icons.
#include <cstring>
#include <sys/stat.h>

#include "ErrorTextKit.h"
#include "ShellKit.h"
#include "carbonlite/ColorPicker.h"
#include "carbonlite/Files.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/Preferences.h"

namespace {

using vfhost::host;

// The stored record, read as the file holds it (big-endian).
struct Stored {
  // A copy of the record, so it stays valid after the file is closed. It is empty when the file
  // can't be opened or lacks the record. The readers below index it without a range check, so a
  // caller checks the size first.
  std::string bytes;
  // Each byte is made unsigned before the shift, or one above 0x7F would carry its sign into the
  // result. The bytes C0 C0 read as 0xC0C0.
  int U16(size_t at) const { return uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]); }
  int S16(size_t at) const { return int16_t(U16(at)); }
  uint32_t U32(size_t at) const { return uint32_t(U16(at)) << 16 | uint32_t(U16(at + 2)); }
  uint8_t Byte(size_t at) const { return uint8_t(bytes[at]); }
  // A Pascal string: the length byte at the offset, then the text. Such a field takes 256 bytes,
  // which is why the three strings lie at 38, 294 and 550.
  std::string PStr(size_t at) const { return bytes.substr(at + 1, Byte(at)); }
};

class Prefs : public xmltest::ShellTest {
 protected:
  FSSpec File() {
    FSSpec spec{};
    // fnfErr is fine here: the spec is filled in even when there is no such file yet, and Seed
    // needs it to create one.
    OSErr e = cl::SpecFromPosix(disk() + "/System Folder/Preferences/XML Prefs", &spec);
    EXPECT_TRUE(e == noErr || e == fnfErr) << e;
    return spec;
  }
  // A preference file made before the plug-in starts, holding one 'PRFS'.
  void Seed(const std::string& record) {
    FSSpec spec = File();
    FSpCreateResFile(&spec, FourCC("FLN3"), FourCC("FDTA"), 0);
    ASSERT_EQ(ResError(), noErr);
    // Opening a resource file makes it the current one, so the caller's file is kept here and put
    // back at the end.
    int16_t cur = CurResFile();
    int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    Handle h = nullptr;
    PtrToHand(record.data(), &h, Size(record.size()));
    // The handle belongs to the resource file from here on. Closing the file writes the record and
    // releases the handle, so it must not be disposed of here as well.
    AddResource(h, FourCC("PRFS"), 20000, reinterpret_cast<const uint8_t*>("\0"));
    CloseResFile(ref);
    if (cur > 0) UseResFile(cur);
  }
  // After the plug-in's end: the file's one record.
  Stored Read() {
    FSSpec spec = File();
    int16_t cur = CurResFile();
    int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    Stored s;
    EXPECT_GT(ref, 0);
    if (ref <= 0) return s;
    // The calls with a 1 in their name look in the current file alone, here the one just opened. A
    // 'PRFS' in another open file can't be taken for the stored one.
    EXPECT_EQ(Count1Resources(FourCC("PRFS")), 1);
    // The bytes are copied before CloseResFile, which releases the handle with its file.
    if (Handle h = Get1Resource(FourCC("PRFS"), 20000)) s.bytes.assign(*h, size_t(GetHandleSize(h)));
    CloseResFile(ref);
    if (cur > 0) UseResFile(cur);
    return s;
  }
  static std::string Record(size_t size) { return std::string(size, '\0'); }
  static void Put16(std::string& r, size_t at, int v) {
    // High byte first, as Stored reads it back: 77 is written as 00 4D.
    r[at] = char(uint16_t(v) >> 8);
    r[at + 1] = char(v);
  }
  static void PutPStr(std::string& r, size_t at, const std::string& s) {
    r[at] = char(s.size());
    // As many bytes are replaced as are put in, so the record keeps its size. The text must be no
    // longer than 255 bytes and fit behind its length byte.
    r.replace(at + 1, s.size(), s);
  }
  static void ExpectDefaults(const Stored& s) {
    // The offsets below are valid only in a record of the full size. A failed ASSERT leaves this
    // helper but not the test that called it.
    ASSERT_EQ(s.bytes.size(), 808u);
    EXPECT_EQ(s.S16(0), 3);
    // Eight 16-bit values, at 4, 6 and so on up to 18.
    for (size_t at = 4; at < 20; at += 2) {
      EXPECT_EQ(s.S16(at), 100) << at;
    }
    EXPECT_EQ(s.U32(20), 0u);
    // Bit 0x10 is the linked-content update flag. It is the one flag that is on by default, which
    // agrees with what the getters return after a first start.
    EXPECT_EQ(s.Byte(24), 0x10);
    // Two colours of red, green and blue, 16 bits each. The tag colour is the first, at 26 to 30.
    EXPECT_EQ(std::vector<int>({s.U16(26), s.U16(28), s.U16(30), s.U16(32), s.U16(34), s.U16(36)}),
              std::vector<int>({0xC0C0, 0xC0C0, 0xC0C0, 0, 0, 0}));
    for (size_t at : {38, 294, 550}) {
      EXPECT_EQ(s.Byte(at), 0) << at;
    }
  }
};

TEST_F(Prefs, AFirstStartMakesTheFileWithTheDefaults) {
  ASSERT_TRUE(Start().setUp());
  EXPECT_TRUE(gPrefs->GetTPDCUpdate());
  EXPECT_FALSE(gPrefs->GetAssTagAskInsertPos() || gPrefs->GetAssTagAskMultPath() || gPrefs->GetAssTag1stRuleOnConflict());
  // The file is written when the plug-in ends, so the record can be read back only after this.
  host().quit();
  FSSpec spec = File();
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdType, FourCC("FDTA"));
  EXPECT_EQ(info.fdCreator, FourCC("FLN3"));
  ExpectDefaults(Read());
}

// The file is rewritten at the end only when the record changed: an
// unchanged one leaves the file as it was (a rewrite makes a new file).
class PrefsRewrite : public Prefs, public testing::WithParamInterface<bool> {};

TEST_P(PrefsRewrite, OnlyAChangedRecordIsWrittenAtTheEnd) {
  const bool change = GetParam();
  // The resource fork is a file of its own on the test disk, and this is the one a rewrite
  // replaces.
  const std::string fork = disk() + "/System Folder/Preferences/.forks/XML Prefs.rsrc";
  std::string r = Record(808);
  // The record already has the current version. An older one would be converted, and so written
  // back even without a change by the test.
  Put16(r, 0, 3);
  r[24] = 0x10;
  PutPStr(r, 550, "Kept");
  Seed(r);
  struct stat before{};
  ASSERT_EQ(::stat(fork.c_str(), &before), 0);
  ASSERT_TRUE(Start().setUp());
  // A Pascal string with the length 4. The hex escape ends before the N, which is no hex digit.
  uint8_t name[] = "\x04Next";
  if (change) gPrefs->SetPrevTemplateName(name);
  host().quit();
  struct stat after{};
  ASSERT_EQ(::stat(fork.c_str(), &after), 0);
  // A new file has another inode number, so the number tells a rewrite from a file left alone,
  // even where the contents would be equal.
  EXPECT_EQ(after.st_ino != before.st_ino, change);
  EXPECT_EQ(Read().PStr(550), change ? "Next" : "Kept");
}

INSTANTIATE_TEST_SUITE_P(Changed, PrefsRewrite, testing::Bool());

TEST_F(Prefs, AnOlderHostOpensTheFileItself) {
  vfhost::LoadOptions o;
  o.hostVersion = 0x04000000;
  ASSERT_TRUE(Start(o).setUp());
  // The host call isn't used at this version, yet the file must come out with the same defaults as
  // on a first start.
  EXPECT_EQ(Count("adfile 4151"), 0u);
  host().quit();
  ExpectDefaults(Read());
}

TEST_F(Prefs, AVersion2RecordIsConvertedAndWrittenBack) {
  std::string r = Record(808);
  Put16(r, 0, 2);
  Put16(r, 2, 77);
  // The values 10 to 17 all differ, so two fields swapped by the conversion would show.
  for (size_t k = 0; k < 8; ++k) Put16(r, 4 + 2 * k, int(10 + k));
  // With all 32 bits set, the test sees which ones the conversion keeps: just 0x04000000.
  r[20] = char(0xFF), r[21] = char(0xFF), r[22] = char(0xFF), r[23] = char(0xFF);
  // 0xEF becomes 0xF0: the top three flags are kept, 0x10 is switched on and the low four bits are
  // dropped.
  r[24] = char(0xEF);  // every flag but linked-content update
  // A stray value that the conversion must clear to 0.
  r[25] = 9;
  for (size_t k = 0; k < 6; ++k) Put16(r, 26 + 2 * k, int(0x1111 * (k + 1)));
  PutPStr(r, 38, "one");
  PutPStr(r, 294, "two");
  PutPStr(r, 550, "Template");
  Seed(r);
  ASSERT_TRUE(Start().setUp());
  EXPECT_TRUE(gPrefs->GetTPDCUpdate());
  EXPECT_FALSE(gPrefs->GetAssTagAskInsertPos() || gPrefs->GetAssTagAskMultPath() || gPrefs->GetAssTag1stRuleOnConflict());
  EXPECT_EQ(gPrefs->GetTPTagColor().green, 0x2222);
  host().quit();
  Stored s = Read();
  ASSERT_EQ(s.bytes.size(), 808u);
  EXPECT_EQ(s.S16(0), 3);
  EXPECT_EQ(s.S16(2), 77);
  for (size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(s.S16(4 + 2 * k), int(10 + k));
  }
  EXPECT_EQ(s.U32(20), 0x04000000u);
  EXPECT_EQ(s.Byte(24), 0xE0 | 0x10);
  EXPECT_EQ(s.Byte(25), 0);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(s.U16(26 + 2 * k), int(0x1111 * (k + 1)));
  }
  EXPECT_EQ(std::vector<std::string>({s.PStr(38), s.PStr(294), s.PStr(550)}),
            std::vector<std::string>({"one", "two", "Template"}));
}

// A first value of 0 or 1 means version 1; each in a process of its own.
class PrefsVersion1 : public Prefs, public testing::WithParamInterface<int> {};

TEST_P(PrefsVersion1, IsReadInItsOwnLayout) {
  {
    const int first = GetParam();
    // The version 1 record is 580 bytes long: its second and last string starts at 324 and takes
    // 256. The third string of the new record has no source and must come out empty.
    std::string r = Record(580);
    Put16(r, 0, first);
    for (size_t k = 0; k < 4; ++k) Put16(r, 2 + 2 * k, int(20 + k));
    // The eight values lie in two groups here, at 2 and at 26. They are joined in the new record,
    // at 4 and at 12.
    for (size_t k = 0; k < 4; ++k) Put16(r, 26 + 2 * k, int(30 + k));
    r[48] = 0x01;
    // The three top flags keep their places and 0x10 is added, so 0xE0 is stored as 0xF0.
    r[52] = char(0xE0);
    for (size_t k = 0; k < 6; ++k) Put16(r, 56 + 2 * k, int(0x0101 * (k + 1)));
    PutPStr(r, 68, "a");
    PutPStr(r, 324, "b");
    Seed(r);
    ASSERT_TRUE(Start().setUp());
    host().quit();
    Stored s = Read();
    ASSERT_EQ(s.bytes.size(), 808u);
    EXPECT_EQ(s.S16(0), 3);
    // In this layout the first value is no version number but data. It moves to offset 2 to make
    // room for the version.
    EXPECT_EQ(s.S16(2), first);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(s.S16(4 + 2 * k), int(20 + k));
      EXPECT_EQ(s.S16(12 + 2 * k), int(30 + k));
    }
    EXPECT_EQ(s.U32(20), 0x04000000u);
    EXPECT_EQ(s.Byte(24), 0xF0);
    for (size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(s.U16(26 + 2 * k), int(0x0101 * (k + 1)));
    }
    EXPECT_EQ(std::vector<std::string>({s.PStr(38), s.PStr(294), s.PStr(550)}), std::vector<std::string>({"a", "b", ""}));
  }
}

INSTANTIATE_TEST_SUITE_P(FirstValue, PrefsVersion1, testing::Values(0, 1));

TEST_F(Prefs, ANewerRecordIsReportedAndReplacedByTheDefaults) {
  std::string r = Record(808);
  Put16(r, 0, 4);
  // Flags unlike the defaults: if anything were taken over from the newer record, byte 24 would
  // not be 0x10 at the end.
  r[24] = 0x0F;
  Seed(r);
  ASSERT_TRUE(Start().setUp());
  ASSERT_EQ(host().errorReports().size(), 1u);
  EXPECT_EQ(host().errorReports()[0].text, xmltest::ExpectedError(23).en);
  host().quit();
  ExpectDefaults(Read());
}

TEST_F(Prefs, ATruncatedRecordReadsAsMissing) {
  // The version is the current one, so the size of 100 bytes instead of 808 is the only thing that
  // marks the record as unusable. Unlike a newer version, this raises no error report.
  std::string r = Record(100);
  Put16(r, 0, 3);
  r[24] = 0x0F;
  Seed(r);
  ASSERT_TRUE(Start().setUp());
  EXPECT_TRUE(host().errorReports().empty());
  EXPECT_TRUE(gPrefs->GetTPDCUpdate());
  EXPECT_FALSE(gPrefs->GetAssTagAskInsertPos());
  host().quit();
  ExpectDefaults(Read());
}

TEST_F(Prefs, EnablingWarningsClearsOnlyTheDownSaveFlag) {
  ASSERT_TRUE(Start().setUp());
  gPrefs->SetDownSaveAlertFlag(1);
  // A second flag is set beside the first, to show that the event doesn't reset the others.
  gPrefs->SetAssTagMultPath(1);
  advoidrec rec{};
  EXPECT_EQ(fire(ADCB_ENABLEWARNINGS, &rec), 0);
  EXPECT_FALSE(gPrefs->GetDownSaveAlertFlag());
  EXPECT_TRUE(gPrefs->GetAssTagAskMultPath());
  EXPECT_TRUE(gPrefs->GetTPDCUpdate());
}

TEST_F(Prefs, TheTabShowsAndStoresTheChoices) {
  ASSERT_TRUE(Start().setUp());
  SetLanguage(3);
  vfhost::dialogs().script(23003, {vfhost::ok()});
  EXPECT_EQ(vfhost::dialogs().appPrefs(), 2);
  vfhost::Dialog& shown = *vfhost::dialogs().byResource(23003);
  EXPECT_EQ(shown.item(1)->text, xmltest::Roman("Couleurs"));
  // The box shows the opposite of the preference: 1 stands for not asking. Unchecking it below
  // therefore turns GetAssTagAskInsertPos on, while box 12 is stored as it stands.
  EXPECT_EQ(shown.item(10)->value, 1);  // asking for the insertion position is off
  EXPECT_EQ(shown.item(7)->value, 1);
  EXPECT_TRUE(shown.item(2)->frame && shown.item(9)->frame && shown.item(5)->colourButton);
  // Laid out for a newer host: up 11, left to the colour frame, frames across the pane.
  EXPECT_EQ(std::vector<int>({shown.item(3)->rect.top, shown.item(3)->rect.left}), std::vector<int>({39, 20}));
  EXPECT_EQ(std::vector<int>({shown.item(9)->rect.left, shown.item(9)->rect.right}), std::vector<int>({0, 420}));

  const RGBColor red{0xFFFF, 0, 0};
  // The colour is queued before the click on item 5, because the colour prompt opens during that
  // click and needs its answer ready.
  vfhost::dialogs().script(23003, {vfhost::check(10, 0), vfhost::check(12, 1), vfhost::pickColor(red),
                                   vfhost::click(5), vfhost::ok()});
  EXPECT_EQ(vfhost::dialogs().appPrefs(), 2);
  EXPECT_TRUE(gPrefs->GetAssTagAskInsertPos());
  EXPECT_TRUE(gPrefs->GetAssTag1stRuleOnConflict());
  EXPECT_FALSE(gPrefs->GetAssTagAskMultPath());
  const RGBColor tag = gPrefs->GetTPTagColor();
  EXPECT_EQ(std::vector<int>({tag.red, tag.green, tag.blue}), std::vector<int>({0xFFFF, 0, 0}));
  EXPECT_EQ(cl::test::ColorPrompts().back(), xmltest::Roman("Couleur de balise :"));
}

TEST_F(Prefs, ACustomIconGoesIntoAForkThePlugInHasOpen) {
  ASSERT_TRUE(Start().setUp());
  FSSpec spec{};
  ASSERT_EQ(cl::SpecFromPosix(disk() + "/Documents/a.xml", &spec), fnfErr);
  FSpCreateResFile(&spec, PLUGINID_XML, FourCC("XMLF"), 0);
  const int16_t cur = CurResFile();
  const int16_t fork = FSpOpenResFile(&spec, fsRdWrPerm);
  ASSERT_GT(fork, 0);
  // The fork stays open but is no longer current, so putfileicon has to find it by itself and
  // leave the current file as it was.
  UseResFile(cur);
  EXPECT_EQ(putfileicon(&spec, 20000, PLUGINID_XML, FourCC("XMLF")), noErr);
  EXPECT_EQ(CurResFile(), cur);
  // UseResFile fails for a file that has been closed, so a clean ResError shows that putfileicon
  // left the fork open.
  UseResFile(fork);  // still open
  ASSERT_EQ(ResError(), noErr);
  // -16455 is the resource number under which the Finder looks for a custom icon, the same for
  // each of the six types.
  for (const char* t : {"icl4", "icl8", "ICN#", "ics#", "ics4", "ics8"}) {
    SCOPED_TRACE(t);
    Handle h = Get1Resource(xmltest::Code(t), -16455);
    ASSERT_NE(h, nullptr);
    EXPECT_GT(GetHandleSize(h), 0);
  }
  EXPECT_EQ(uint8_t(**Get1Resource(FourCC("ics4"), -16455)), 5);  // the fifth of the family
  UseResFile(cur);
  CloseResFile(fork);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  // 0x0400 is the Finder flag for a custom icon. Without it the icon resources are ignored.
  EXPECT_TRUE(info.fdFlags & 0x0400);
}

}  // namespace

namespace {

// A switch made inside another goes back to the file the outer one left
// current, and then to the caller's; an unpaired restore changes nothing.
TEST_F(Prefs, ResourceFileSwitchesNest) {
  ASSERT_TRUE(Start().setUp());
  // Makes the current file differ from the plug-in's two, or the last restore could not be told
  // from the ones before it.
  AddTestResource(FourCC("TEST"), 128, "x");  // the test's own file is current
  const int16_t caller = CurResFile();
  ASSERT_GT(Preferences::prefResFNum, 0);
  ASSERT_GT(Preferences::adResFNum, 0);
  ASSERT_NE(caller, Preferences::prefResFNum);
  ASSERT_NE(caller, Preferences::adResFNum);
  Preferences::ADResBegin();
  EXPECT_EQ(CurResFile(), Preferences::adResFNum);
  Preferences::PrefResBegin();
  EXPECT_EQ(CurResFile(), Preferences::prefResFNum);
  Preferences::ADResBegin();
  EXPECT_EQ(CurResFile(), Preferences::adResFNum);
  Preferences::RestoreResFile();
  EXPECT_EQ(CurResFile(), Preferences::prefResFNum);
  Preferences::RestoreResFile();
  EXPECT_EQ(CurResFile(), Preferences::adResFNum);
  Preferences::RestoreResFile();
  EXPECT_EQ(CurResFile(), caller);
  Preferences::RestoreResFile();
  EXPECT_EQ(CurResFile(), caller);
  // Deeper than the files kept: the outer pairs still restore theirs.
  Preferences::PrefResBegin();
  // These go five deeper than the files kept. Begins beyond the depth must still be counted, or
  // the extra restores would use up the outer pair and the caller's file would be current too
  // early.
  for (int i = 0; i < Preferences::kResDepth + 5; ++i) Preferences::ADResBegin();
  for (int i = 0; i < Preferences::kResDepth + 5; ++i) Preferences::RestoreResFile();
  EXPECT_EQ(CurResFile(), Preferences::prefResFNum);
  Preferences::RestoreResFile();
  EXPECT_EQ(CurResFile(), caller);
}

}  // namespace
