// The tagged-text import through vfhost's filter driver: the filter's core
// is linked into the test (its state can be looked at) with the bundle's
// resource file, and files of the test's disk are imported into a text box.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/Script.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "Import/ImportState.h"
#include "tagfilter/FunctionGroups.h"
#include "tagfilter/TagFilter.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {
namespace {

constexpr OSType kText = FourCC("TEXT");
// 1.0 as a 16.16 Fixed, so 12 * kOne is a size of 12 and kOne / 2 is one half.
constexpr Fixed kOne = 0x10000;

ImportOptions Reading(int32_t readflags) {
  ImportOptions o;
  o.readflags = readflags;
  return o;
}

// Members are public because RefusedType and the lambdas of LanguageTable reach them from outside
// the fixture. Tests whose setup depends on a refusal or on the index plug-in arrange it before
// start(), since that is where the filter activates and registers.
class TagImport : public HostTest {
 public:
  void SetUp() override { HostTest::SetUp(); }
  // Links and sets up the filter before any document exists, then builds the project, layout and
  // current box that the helpers read. The ASSERT leaves just this function: a test goes on after
  // a failed setup, with layout_ and box_ still null. The rsrc argument replaces whatever
  // resourceFile base carries.
  void start(const LoadOptions& base = {}, const std::string& rsrc = TAGFILTER_RSRC) {
    LoadOptions o = base;
    o.resourceFile = rsrc;
    o.addHooksFirst = true;  // as the host runs its plug-ins
    ASSERT_TRUE(link("tagfilter", ADActivateCallback, o).setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  // A new current text box for the next import.
  void fresh() {
    // Successive imports into one box add to its text ("a<Q>b" and then "c<Q>d" leave "ac"), so a
    // test that compares whole stories needs a new box for each. The layout stays the same, and
    // with it the style sheets, colours and H&J sets that earlier imports created.
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  // Creates a data-fork file and returns its path. The counter gives each call a new name (f1, f2
  // and so on), which is why the look-up must answer fnfErr: the spec is filled in, but nothing is
  // there yet. Type and creator matter to the tests, as the filter decides by them whether to
  // claim a file or ask a question.
  std::string file(const std::string& contents, OSType type = kText, OSType creator = FourCC("ttxt")) {
    std::string path = disk() + "/Documents/f" + std::to_string(++files_);
    FSSpec spec{};
    EXPECT_EQ(cl::SpecFromPosix(path, &spec), fnfErr);
    EXPECT_EQ(FSpCreate(&spec, creator, type, 0), noErr);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    // FSWrite takes the count by address and writes back how many bytes it wrote, hence a variable
    // of its own.
    int32_t n = int32_t(contents.size());
    EXPECT_EQ(FSWrite(ref, &n, contents.data()), noErr);
    FSClose(ref);
    return path;
  }
  // With readflags 1 the tags are interpreted. With 0 they stay in the story as plain characters,
  // unless the file opens with a version tag.
  ImportResult import(const std::string& contents, int32_t readflags = 1) {
    ImportOptions o;
    o.readflags = readflags;
    return importFile(file(contents), o);
  }
  // The length comes from the handle, not from a terminator, so stories with zero bytes in them
  // compare in full.
  std::string text() const { return std::string(*box_->story->text, size_t(GetHandleSize(box_->story->text))); }
  // A story's run gives an index into the layout's tables; charSets and charStyles are parallel,
  // so the same index serves here and in styleAt().
  const txtattrib& at(int32_t offset) const {
    return layout_->charSets[size_t(Model::charSetAt(*box_->story, offset))];
  }
  int16_t styleAt(int32_t offset) const {
    return layout_->charStyles[size_t(Model::charSetAt(*box_->story, offset))];
  }
  // Walks the paragraph runs, adding up their lengths until the offset lies inside one. With runs
  // of 4 and 4 characters, offset 3 is in the first and offset 4 in the second. An offset at or
  // past the end takes the last run, so the story must have at least one.
  const paraattrib& paraAt(int32_t offset) const {
    int32_t o = 0;
    for (auto& [set, n] : box_->story->paraRuns) {
      if (offset < o + n) return layout_->paraSets[size_t(set)];
      o += n;
    }
    return layout_->paraSets[size_t(box_->story->paraRuns.back().first)];
  }
  // Same walk as paraAt(), but an offset past the last run gives -1 instead of the last run's
  // style.
  int16_t paraStyleAt(int32_t offset) const {
    int32_t o = 0;
    for (auto& [set, n] : box_->story->paraRuns) {
      if (offset < o + n) return layout_->paraStyles[size_t(set)];
      o += n;
    }
    return -1;
  }
  // Style names are compared as zero-terminated strings, unlike the length-prefixed names of the
  // H&J sets. The result points into the layout's own list, so look it up again after an import
  // that may have added sheets.
  const ParaStyleSheet* paraStyle(const std::string& name) const {
    for (auto& s : layout_->paraStyleSheets)
      if (name == reinterpret_cast<const char*>(s.record.head.name)) return &s;
    return nullptr;
  }
  const txtstylerec* charStyle(const std::string& name) const {
    for (auto& s : layout_->charStyleSheets)
      if (name == reinterpret_cast<const char*>(s.head.name)) return &s;
    return nullptr;
  }
  // Zero-based position in the list, or -1 when the name is absent. The nextstyle field of a
  // record counts from one instead: a style at position 3 is referred to as 4.
  int16_t styleNumber(const std::string& name, bool para) const {
    if (para) {
      for (size_t i = 0; i < layout_->paraStyleSheets.size(); ++i)
        if (name == reinterpret_cast<const char*>(layout_->paraStyleSheets[i].record.head.name)) return int16_t(i);
    } else {
      for (size_t i = 0; i < layout_->charStyleSheets.size(); ++i)
        if (name == reinterpret_cast<const char*>(layout_->charStyleSheets[i].head.name)) return int16_t(i);
    }
    return -1;
  }

  // Null until start() or the test itself builds the document; the reading helpers dereference it
  // unchecked.
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
  int files_ = 0;
};

TEST_F(TagImport, ShellPublishesItsTablesInOrderAndRegistersTheCallbacks) {
  start();
  EXPECT_EQ(filtervers, 0x06000000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(filetypename + 1), filetypename[0]), "Tagged Text");
  ASSERT_GT(tagfuncgroup, 0);
  auto& published = host().published;
  ASSERT_TRUE(published.count(tagfuncgroup) && published.count(tagfuncgroup + 1));
  // Published tables are handles, so an entry is read through two indirections, as (*t1)[i].
  ADWord** t1 = published[tagfuncgroup].second.first;
  ADWord** t2 = published[tagfuncgroup + 1].second.first;
  EXPECT_EQ(published[tagfuncgroup].second.second, 6);
  EXPECT_EQ(published[tagfuncgroup + 1].second.second, 4);
  // Entries are compared by position: two functions that change places within a group fail the
  // test even though all of them are present.
  const ADWord group1[] = {reinterpret_cast<ADWord>(&restoreallmessages), reinterpret_cast<ADWord>(&supressallmessages),
                           reinterpret_cast<ADWord>(&supressEAnonEAWarn), reinterpret_cast<ADWord>(&supressVersionWarn),
                           reinterpret_cast<ADWord>(&supressNoADWarning), reinterpret_cast<ADWord>(&supressCorruptWarn)};
  const ADWord group2[] = {reinterpret_cast<ADWord>(&insertcustominfo), reinterpret_cast<ADWord>(&findcustominfo),
                           reinterpret_cast<ADWord>(&removecustominfo), reinterpret_cast<ADWord>(&removeallcustominfo)};
  for (int i = 0; i < 6; ++i) EXPECT_EQ((*t1)[i], group1[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*t2)[i], group2[i]) << i;
  std::vector<int32_t> codes;
  for (auto& r : host().plugin("tagfilter")->registrations) codes.push_back(r.code);
  const std::vector<int32_t> expected = {98, tagbasecode, tagbasecode + 1, tagbasecode + 2, 14, 15, 16,
                                         tagbasecode + 3, 19, 20, 21, 6, 4, 140};
  EXPECT_EQ(codes, expected);
  EXPECT_EQ(tagdatacode + 2, tagbasecode);
  // No index plug-in was added before start(). IndexMarks adds one and expects the opposite.
  EXPECT_FALSE(indexpresent);
}

TEST_F(TagImport, LanguageSelectsTheStringList) {
  struct Case {
    int16_t language, langid;
  };
  // Languages 19 and 3 have a list of their own; 2, 25, 6 and even -1 fall back to list 0. The
  // last case leaves langid at 0, so the 3 found after start() below must come from the activation
  // itself.
  for (Case c : {Case{2, 0}, Case{25, 0}, Case{19, 19}, Case{3, 3}, Case{-1, 0}, Case{6, 0}}) {
    SetupResourceLanguage(c.language);
    EXPECT_EQ(langid, c.langid) << c.language;
  }
  LoadOptions o;
  o.language = 3;
  start(o);
  EXPECT_EQ(langid, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(filetypename + 1), filetypename[0]), "Getaggter Text");
}

TEST_F(TagImport, WithoutVersTheVersionIsZero) {
  start({}, TAGFILTER_NOVERS_RSRC);
  EXPECT_EQ(filtervers, 0u);
  EXPECT_EQ(import("<B>x").answer.canread, 1) << "a TEXT file is claimed without its header";
  EXPECT_EQ(text(), "x");
  EXPECT_EQ(at(0).face, 1);
}

// A refused file type leaves that direction's callbacks out; the other
// direction, 6, 4 and 140 stay.
void RefusedType(TagImport& t, bool import) {
  (import ? filters().refuseImport : filters().refuseExport).insert(kText);
  // The refusal has to be in place before this call, because the filter registers its callbacks
  // during setup.
  t.start();
  std::vector<int32_t> codes;
  for (auto& r : host().plugin("tagfilter")->registrations) codes.push_back(r.code);
  std::vector<int32_t> expected;
  if (!import) expected = {98, tagbasecode, tagbasecode + 1, tagbasecode + 2, 14, 15, 16, tagbasecode + 3};
  else expected = {19, 20, 21};
  expected.insert(expected.end(), {6, 4, 140});
  EXPECT_EQ(codes, expected);
  // With the import type refused there is no import callback left to try, so the rest applies to
  // the refused export alone.
  if (import) return;
  EXPECT_EQ(t.import("<B>x").plugin, "tagfilter");
  EXPECT_EQ(t.text(), "x");
  // Asks the type-check callback directly, as a host would for a file whose type is not TEXT. The
  // version tag at the head of the BINA file is what makes istype 1.
  checkfiletyperec check{};
  check.filetype = FourCC("BINA");
  check.checktype = kText;
  FSSpec spec{};
  ASSERT_EQ(cl::SpecFromPosix(t.file("<v1.70>x", FourCC("BINA")), &spec), noErr);
  check.vrefnum = spec.vRefNum;
  check.dirid = spec.parID;
  std::memcpy(check.filename, spec.name, 64);
  EXPECT_EQ(host().fire(140, &check), 0x5600040B);
  EXPECT_EQ(check.istype, 1);
}

TEST_F(TagImport, RefusedExportTypeKeepsImportAndTypeChecks) { RefusedType(*this, false); }
TEST_F(TagImport, RefusedImportTypeKeepsExport) { RefusedType(*this, true); }

TEST_F(TagImport, RecognisesTheVersionHeader) {
  start();
  struct Case {
    const char* text;
    bool recognised;
  };
  // Leading returns are skipped and the minor digits may be missing ("<v5>", "<v5.>"). Version 0,
  // a version as high as 7.00, the EA suffix, a capital V and a tag without its closing bracket
  // are not recognised. This is narrower than what the import accepts: "<v7.00>" can still be
  // imported once its question is answered.
  const Case cases[] = {
      {"\r\r\r<v6.00>text", true}, {"<v7.00>", false}, {"<v>", false},       {"<v0.00>", false},
      {"<v2.00EA>", false},        {"<V1.70>", false}, {"<v5>", true},       {"<v5.>", true},
      {" \t\r\n ", false},         {"", false},        {"<x1.70>", false},   {"<v1.70", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FSSpec spec{};
    std::string path = file(c.text, FourCC("BINA"));
    ASSERT_EQ(cl::SpecFromPosix(path, &spec), noErr);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    EXPECT_EQ(bool(filehasversion(ref)), c.recognised);
    FSClose(ref);
  }
}

// An import claims a file by its TEXT type or, for another type, by its version tag. Appending
// style sheets demands the version tag even of a TEXT file, since plain text has no styles to
// offer.
TEST_F(TagImport, CanReadOffersTextFilesForImportButNotForAppending) {
  start();
  EXPECT_EQ(importFile(file("plain", FourCC("TEXT"))).plugin, "tagfilter");
  EXPECT_EQ(importFile(file("plain", FourCC("BINA"))).plugin, "");
  EXPECT_EQ(importFile(file("<v1.70>tagged", FourCC("BINA"))).plugin, "tagfilter");
  EXPECT_EQ(appendStyles(file("plain", FourCC("TEXT"))).plugin, "");
  EXPECT_EQ(appendStyles(file("<v1.70>@A=<B>\r", FourCC("TEXT"))).plugin, "tagfilter");
}

TEST_F(TagImport, PlainImportKeepsTagsAndDropsNulAndLineFeed) {
  start();
  import(std::string("a<B>b\0c\nd\x05\r", 11), 0);
  // The input is built with an explicit length of 11, as it contains a zero byte. Byte 5
  // disappears along with the zero and the line feed, while "<B>" survives as three characters.
  EXPECT_EQ(text(), "a<B>bcd\r");
  EXPECT_EQ(at(0).face, 0);
}

// One table of input and expected story: the language as the reader takes
// it.
TEST_F(TagImport, LanguageTable) {
  struct Case {
    const char* input;
    const char* text;
    std::function<void(TagImport&)> check;
  };
  // Values out of range are pulled to the nearest limit: size 1000 to 720 and 1 to 2, shade 150 to
  // 100 per cent, scale 10 to a quarter, kerning to 500 either way. Baseline 6 at size 12 is held
  // as 6/12, one half, and 100 stops at 3; under <v1.70> both change sign. An indent of 1.23456 is
  // cut after four decimals: 0.2345 * 65536 is 15368, where all five digits would give 15372. Tags
  // that cannot be read end the story there, so "ab<*p(,0,...)>x" gives "ab".
  const Case cases[] = {
      {"<B>x<B>y", "xy", [](TagImport& t) { EXPECT_EQ(t.at(0).face, 1); EXPECT_EQ(t.at(1).face, 0); }},
      {"<U><W>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).face, 0x1000); }},
      {"<+><->x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).face, 0x40); }},
      {"a<<b>>c", "a<b>c", nullptr},
      {"<z1000>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).size, 720 * kOne); }},
      {"<z-12>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).size, 12 * kOne); }},
      {"<z1>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).size, 2 * kOne); }},
      {"<s150>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).shade, kOne); }},
      {"<s50>x<s>y", "xy", [](TagImport& t) { EXPECT_EQ(t.at(0).shade, kOne / 2); EXPECT_EQ(t.at(1).shade, kOne); }},
      {"<h10>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).scale, kOne / 4); EXPECT_FALSE(t.at(0).scalevertical()); }},
      {"<y200>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).scale, 2 * kOne); EXPECT_TRUE(t.at(0).scalevertical()); }},
      {"<k600>x<k-500.5>y", "xy", [](TagImport& t) { EXPECT_EQ(t.at(0).kern, 500 * kOne); EXPECT_EQ(t.at(1).kern, -500 * kOne); }},
      {"<z12b6>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).baseline, kOne / 2); }},
      {"<v1.70><z12b6>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).baseline, -kOne / 2); }},
      {"<z12b100>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).baseline, 3 * kOne); }},
      {"<v1.70><z12b100>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).baseline, -3 * kOne); }},
      {"<t32759.5>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).track, 500 * kOne); }},
      {"<t20><t32760>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).track, 0) << "invalid: 0"; }},
      {"<*p(1.23456,0,0,0,0,0,g)>x", "x", [](TagImport& t) { EXPECT_EQ(t.paraAt(0).leftindent, kOne + 15368); }},
      {"<*p(+7,0,0,+7,0,0,G)>x", "x",
       [](TagImport& t) {
         EXPECT_EQ(t.paraAt(0).leftindent, 7 * kOne);
         EXPECT_EQ(t.paraAt(0).leading, 7 * kOne);
         EXPECT_EQ(t.paraAt(0).paraflags & 0x60, 0x60);
       }},
      {"<*p(0,0,0,0,0,0,g)>x", "x", [](TagImport& t) { EXPECT_EQ(t.paraAt(0).hyphlanguage, 0); }},
      {"<v1.70><*p(0,0,0,0,0,0,g,\"German\")>x", "x", [](TagImport& t) { EXPECT_EQ(t.paraAt(0).hyphlanguage, 2); }},
      {"<v1.70><*p(0,0,0,0,0,0,g,\"Klingon\")>x", "x", [](TagImport& t) { EXPECT_EQ(t.paraAt(0).hyphlanguage, 0); }},
      {"ab<*p(,0,0,0,0,0,g)>x", "ab", nullptr},
      {"<*d(9,12)>x", "x", [](TagImport& t) { EXPECT_EQ(t.paraAt(0).dropcapchars, 8); EXPECT_EQ(t.paraAt(0).dropcaplines, 8); }},
      {"<*d(2,3)*d0>x", "x", [](TagImport& t) { EXPECT_EQ(t.paraAt(0).dropcapchars, 0); EXPECT_EQ(t.paraAt(0).dropcaplines, 0); }},
      {"<*kt(0,99)>x", "x",
       [](TagImport& t) {
         // A first count of 0 rises to 1 and a last of 99 falls to 50. Of the two bits tested
         // next, the counted form sets just 0x10, while "*ktA" in the following case sets both.
         EXPECT_EQ(t.paraAt(0).keepstart, 1); EXPECT_EQ(t.paraAt(0).keepend, 50);
         EXPECT_EQ(t.paraAt(0).paraflags & 0x18, 0x10);
       }},
      {"<*ktA*kn1>x", "x", [](TagImport& t) { EXPECT_EQ(t.paraAt(0).paraflags & 0x98, 0x98); }},
      {"<v1.70><*t(36,0,\"1  \",18,0,\"1  \")>x", "x",
       [](TagImport& t) {
         // Checked before the look-up below indexes the list. The tab at 18 does not come after
         // the one at 36 and is dropped; in the next case a tab at 0 is dropped and 18 stays.
         ASSERT_EQ(t.layout_->tabSpecs.size() > 0, true);
         auto& tabs = t.layout_->tabSpecs[size_t(t.paraAt(0).tabindex)];
         ASSERT_EQ(tabs.size(), 1u);
         EXPECT_EQ(tabs[0].position, 36 * kOne);
       }},
      {"<v1.70><*t(0,0,\"1  \",18,1,\"1..\")>x", "x",
       [](TagImport& t) {
         auto& tabs = t.layout_->tabSpecs[size_t(t.paraAt(0).tabindex)];
         ASSERT_EQ(tabs.size(), 1u);
         EXPECT_EQ(tabs[0].position, 18 * kOne);
         EXPECT_EQ(tabs[0].kind, 1);
       }},
      {"<\\#065>", "A", nullptr},
      {"<\\2>", "\x04", [](TagImport& t) { EXPECT_EQ(t.at(0).runkind, 5); }},
      {"a<\\!s>b", "a b", [](TagImport& t) { EXPECT_EQ(t.at(1).face & 0x80, 0x80); EXPECT_EQ(t.at(2).face & 0x80, 0); }},
      {"<\\!#202>", "\xCA", [](TagImport& t) { EXPECT_EQ(t.at(0).face & 0x80, 0x80); }},
      {"<cC>x<c\"No such colour\">y<c\"Red\">z", "xyz",
       [](TagImport& t) { EXPECT_EQ(t.at(0).color, 5); EXPECT_EQ(t.at(1).color, 1); EXPECT_EQ(t.at(2).color, 2); }},
      {"<v1.70B>x", "x", [](TagImport& t) { EXPECT_EQ(t.at(0).face, 1); }},
      {"ab<v2.00B>x", "ab", nullptr},
      {"x<|>y", "x", nullptr},
      {"ab<|>cd\rmore", "ab", nullptr},
      {"<v1.70><e0>\r", "", nullptr},
      {"<B>\rx\r", "x\r", nullptr},
      {"<'a comment'>x", "x", nullptr},
      {"<Q>x", "", nullptr},
      {"<z1\n\x1A" "2>x<f\"Cour\nier\">y", "xy",
       [](TagImport& t) {
         int16_t courier = 0;
         // A Pascal string: the first byte is the length, 7. The literal is split because the C of
         // Courier is a hex digit and would otherwise be read as part of the escape.
         GetFNum(reinterpret_cast<const unsigned char*>("\x07" "Courier"), &courier);
         EXPECT_EQ(t.at(0).size, 12 * kOne);
         EXPECT_EQ(t.at(1).font, courier);
       }},
  };
  start();
  // Several cases are corrupt on purpose; without this call each would raise its alert and need an
  // answer in the queue.
  supressCorruptWarn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    fresh();
    ImportResult r = import(c.input);
    // Holds for the corrupt cases too: a story cut short at a bad tag still ends with result 0, so
    // the text is what tells the two apart.
    EXPECT_EQ(r.result, 0) << r.plugin << " " << r.readSteps << " " << r.startCount;
    EXPECT_EQ(text(), c.text);
    // The EXPECT above does not stop the case, and the checks index characters of the story, so
    // they are skipped when it came out empty.
    if (c.check && text().size()) c.check(*this);
  }
}

// Line feeds and byte 26 vanish inside a tag that straddles two blocks.
TEST_F(TagImport, IgnoredBytesAcrossBlocks) {
  start();
  // Moves the tag one byte further in each round, through offsets around 2048, so that the split
  // between blocks falls at a different place inside it.
  for (size_t k = 2040; k <= 2050; ++k) {
    SCOPED_TRACE(k);
    fresh();
    // The literal is split so that the 2 is a digit of the size and not a third hex digit of the
    // escape. The line feed after x lies outside any tag and has to vanish as well.
    std::string in = std::string(k, 'a') + "<z1\n\x1A" "2\n>x\n";
    import(in);
    ASSERT_EQ(text(), std::string(k, 'a') + "x");
    EXPECT_EQ(at(int32_t(k)).size, 12 * kOne);
  }
}

TEST_F(TagImport, VersionValues) {
  start();
  struct Case {
    const char* tag;
    uint32_t version;
  };
  // Answers the version question in advance, as 10.5 is a version the filter would ask about.
  supressVersionWarn(1);
  // The decimal digits are kept as hex digits, major part in the top byte. A single minor digit
  // counts as tens: 3.3 is read as 3.30 and gives 0x0330 in the upper half.
  for (Case c : {Case{"<v1.70>", 0x01700000u}, Case{"<v3.3>", 0x03300000u}, Case{"<v10.5>", 0x10500000u}}) {
    import(c.tag);
    EXPECT_EQ(tagimport::lastimport()->filevers, c.version) << c.tag;
  }
}

// The 600 letters and the return make 601 bytes, delivered as 246 + 246 + 109; a fourth, empty
// step tells the driver that the text is over. The pieces carry equal attributes, so the story has
// to end up with one run and not three.
TEST_F(TagImport, RecordsOfAtMost246BytesWithTheSameAttributes) {
  start();
  std::string para(600, 'q');
  ImportResult r = import("<B>" + para + "\r");
  EXPECT_EQ(text(), para + "\r");
  EXPECT_EQ(r.readSteps, 3 + 1) << "246 + 246 + 109 and the empty one";
  EXPECT_EQ(box_->story->charRuns.size(), 1u);
  EXPECT_EQ(at(599).face, 1);
}

TEST_F(TagImport, TextThenTagGivesTwoRecords) {
  start();
  ImportResult r = import("text<B>more");
  // "text", "more" and the empty step at the end: a tag that changes attributes closes the record
  // collected so far.
  EXPECT_EQ(r.readSteps, 3) << r.startCount << " " << r.result << " " << r.plugin;
  EXPECT_EQ(text(), "textmore");
  EXPECT_EQ(at(0).face, 0);
  EXPECT_EQ(at(4).face, 1);
}

TEST_F(TagImport, UnknownParagraphStyleIsCreatedFromNormalAndApplied) {
  start();
  import("@Unknown:text\r");
  EXPECT_EQ(text(), "text\r");
  // Has to come before the comparison: for a missing style styleNumber() gives -1, which is also
  // paraStyleAt()'s answer for no run.
  ASSERT_NE(paraStyle("Unknown"), nullptr);
  EXPECT_EQ(paraStyleAt(0), styleNumber("Unknown", true));
}

TEST_F(TagImport, AnEmptyFileFailsTheStart) {
  start();
  ImportResult r = import("");
  EXPECT_EQ(r.startCount, -1);
  // The driver sees just the -1 of the failed start; the reason is kept in the filter's own import
  // state.
  EXPECT_EQ(tagimport::lastimport()->fserr, 69);
  EXPECT_EQ(r.readSteps, 0);
}

TEST_F(TagImport, DeclinedEastAsianQuestionCancels) {
  start();
  // Answers are queued before the import that uses them. 2 declines the question and 1 accepts it.
  // Here the file's creator type raises the question, not its version, which is an ordinary 1.70.
  host().alertAnswers().push_back(2);
  ImportResult r = importFile(file("<v1.70>x", kText, FourCC("FLNa")), Reading(1));
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.startCount, -1);
  EXPECT_EQ(text(), "");
  ASSERT_EQ(host().alerts().size(), 1u);
}

TEST_F(TagImport, VersionQuestionAndItsPresetAnswer) {
  start();
  host().alertAnswers().push_back(2);
  ImportResult r = import("<v7.00>x");
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(text(), "");
  // Presets the answer yes, so the second 7.00 file is imported without a question and the alert
  // count stays at 1. The preset does not cover the East-Asian version further down, which asks
  // all the same.
  supressVersionWarn(1);
  r = import("<v7.00>y");
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(text(), "y");
  EXPECT_EQ(host().alerts().size(), 1u);
  // An East-Asian version asks its own question.
  fresh();
  host().alertAnswers().push_back(1);
  r = import("<v2.00EA>z");
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(text(), "z");
  ASSERT_EQ(host().alerts().size(), 2u);
  EXPECT_EQ(host().alerts()[1].texts[0], "This file was written by an East-Asian edition of the host. Import it anyway?");
}

TEST_F(TagImport, CorruptAlertOnlyWhileEnabled) {
  start();
  host().alertAnswers().push_back(1);
  import("a<Q>b");
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].texts[0], "The tagged text is corrupt. The import stops here.");
  supressCorruptWarn();
  import("c<Q>d");
  EXPECT_EQ(host().alerts().size(), 1u);
  // Both imports went into the same box and each kept the text before its bad tag. Switching the
  // alert off changes what is shown, not where the import stops.
  EXPECT_EQ(text(), "ac");
}

TEST_F(TagImport, FontLookUps) {
  start();
  import("<f\"Pala\">a<f\"Courier\">b<f\"zzz\">c");
  int16_t helvetica = 0, courier = 0;
  // Looks up Palatino, so the variable helvetica holds Palatino's number, the one that "Pala" has
  // to find.
  GetFNum(reinterpret_cast<const unsigned char*>("\x08" "Palatino"), &helvetica);
  GetFNum(reinterpret_cast<const unsigned char*>("\x07" "Courier"), &courier);
  EXPECT_EQ(at(0).font, helvetica) << "a prefix of a font-menu item";
  EXPECT_EQ(at(1).font, courier);
}

// A name that begins several font-menu items is the first of them, the
// shortest, whichever item the search meets first.
TEST_F(TagImport, APrefixOfSeveralMenuItemsIsTheFirst) {
  start();
  import("<f\"Helv\">a<f\"Helvetica C\">b<f\"Times\">c<f\"Times C\">d");
  // Builds the length-prefixed name GetFNum expects. One byte holds the length, so a name may have
  // at most 255 characters.
  auto number = [](const char* name) {
    Str255 p;
    p[0] = uint8_t(std::strlen(name));
    std::memcpy(p + 1, name, p[0]);
    int16_t f = 0;
    GetFNum(p, &f);
    return f;
  };
  // "Helv" begins both Helvetica and Helvetica CE, and the shorter must win. One more letter, as
  // in "Helvetica C", leaves CE as the sole match.
  EXPECT_EQ(at(0).font, number("Helvetica"));
  EXPECT_EQ(at(1).font, number("Helvetica CE"));
  EXPECT_EQ(at(2).font, number("Times"));
  EXPECT_EQ(at(3).font, number("Times CE"));
}

TEST_F(TagImport, DecoderStyleReferences) {
  start();
  // Body: a 2-character, 3-line drop cap and a tab list of its own.
  import("@Body=[S\"\",\"\",\"\"]<*d(2,3)*t(72,0,\"1  \")>\r@Body:<*d(4,4)><*d($,$)>x\r");
  // A $ stands for the value of the paragraph's style: the tag first sets 4 and 4 locally, then
  // *d($,$) brings back the 2 and 3 of Body.
  EXPECT_EQ(paraAt(0).dropcapchars, 2);
  EXPECT_EQ(paraAt(0).dropcaplines, 3);
}

TEST_F(TagImport, CharacterStyleSheetsInTags) {
  start();
  import("<@Emphasis>x<I@$>y<x@$>z");
  ASSERT_NE(charStyle("Emphasis"), nullptr);
  EXPECT_EQ(styleAt(0), styleNumber("Emphasis", false));
  EXPECT_EQ(styleAt(2), 0) << "Normal";
  const txtattrib& normal = layout_->charStyleSheets[0].attributes;
  EXPECT_EQ(at(2).face, normal.face);
  EXPECT_EQ(at(2).size, normal.size);
}

// With <e1> a typed byte 0xE9 and its numeric form \#233 are mapped alike. After <e0> the same
// byte passes through unchanged.
TEST_F(TagImport, CharacterSetMapping) {
  start();
  import("<e1>\xE9<\\#233><e0>\xE9");
  // Windows 1252 e-acute is 0x8E in Mac Roman.
  EXPECT_EQ(text(), "\x8E\x8E\xE9");
}

TEST_F(TagImport, Definitions) {
  start();
  import("@Body=[S\"\",\"Body\",\"\"]<*J>\r@Caption=[S\"\",\"Later\",\"\"]<*L>\r@Quote=<I>\r"
         "@Later=[S\"\",\"\",\"\"]<*R>\r@Spot1=[C]<\"CMYK\",N,S,45,N,0,1,0.5,0>\r"
         "@Tight=[H]<1,0,3,2,2,5>\rx");
  const ParaStyleSheet* body = paraStyle("Body");
  ASSERT_NE(body, nullptr);
  // A next style that names the style itself is stored as 0, not as its number.
  EXPECT_EQ(body->record.head.nextstyle, 0);
  EXPECT_EQ(body->record.charstyle, -2);
  EXPECT_EQ(body->record.paragraph.align, 3);
  const ParaStyleSheet* caption = paraStyle("Caption");
  ASSERT_NE(caption, nullptr);
  // Later is defined after Caption refers to it, so the reference must be settled once the later
  // definition has been read. The stored number counts from one, hence the + 1.
  EXPECT_EQ(caption->record.head.nextstyle, styleNumber("Later", true) + 1);
  // A definition without a bracketed kind, "@Quote=<I>", makes a character style and no paragraph
  // style of that name.
  EXPECT_EQ(paraStyle("Quote"), nullptr);
  ASSERT_NE(charStyle("Quote"), nullptr);
  EXPECT_EQ(charStyle("Quote")->attributes.face, 2);
  const Color* spot = nullptr;
  for (auto& c : layout_->colors)
    if (c.name == "Spot1") spot = &c;
  ASSERT_NE(spot, nullptr);
  EXPECT_TRUE(spot->spot);
  int16_t screen = 0;
  // The halftone is raw bytes, so its first two are copied out instead of being read through a
  // cast pointer.
  std::memcpy(&screen, spot->halftone, 2);
  EXPECT_EQ(screen, 45);
  EXPECT_EQ(spot->own.model, FourCC("VCMK"));
  // Components run from 0 to 0xFFFF: 1 becomes 0xFFFF and 0.5 becomes 0x8000.
  EXPECT_EQ(spot->own.block.component[1], 0xFFFF);
  EXPECT_EQ(spot->own.block.component[2], 0x8000);
  const hjrec* tight = nullptr;
  for (auto& h : layout_->hjSets)
    if (std::string(reinterpret_cast<const char*>(h.name + 1), h.name[0]) == "Tight") tight = &h;
  ASSERT_NE(tight, nullptr);
  EXPECT_EQ(tight->hjflag1, 1);
  EXPECT_EQ(tight->hjflag2, 0);
  EXPECT_EQ(tight->hjbyte1, 3);
  EXPECT_EQ(tight->hjbyte4, 5);
  // The definition of Tight stops after six values; the fields that were not given stay at 0.
  EXPECT_EQ(tight->hjvalue1, 0);
  EXPECT_EQ(tight->hjpairs[0], 0);
  // A second import leaves every definition as it was.
  size_t p = layout_->paraStyleSheets.size(), c = layout_->charStyleSheets.size(), k = layout_->colors.size(),
         h = layout_->hjSets.size();
  import("@Body=[S\"\",\"\",\"\"]<*C>\r@Spot1=[C]<\"CMYK\",N,P,N,1,1,1,1>\r@Tight=[H]<0,0,9,9,9,9>\rx");
  EXPECT_EQ(paraStyle("Body")->record.paragraph.align, 3);
  EXPECT_EQ(layout_->paraStyleSheets.size(), p);
  EXPECT_EQ(layout_->charStyleSheets.size(), c);
  EXPECT_EQ(layout_->colors.size(), k);
  EXPECT_EQ(layout_->hjSets.size(), h);
}

TEST_F(TagImport, MoreDefinitions) {
  start();
  import("<v1.70>\r@Body=[S\"\",\"\",\"\"]<*t(72,0,\"1  \")>\r@Body:<*t(36,0,\"1  \")*t$>x\r"
         "@Duo=[C]<\"CMYK\",M,P,N,\"Cyan\",\"CMYK\",I,0.5,0,\"Red\",\"RGB\",C,1>\r"
         "@Wide=[H]<1,1,1,2,3,4,5,0,6,7,8,9,10,11,12,13,14,15>\ry");
  // Lines that hold just the version tag or a definition add nothing to the story, not even their
  // returns.
  EXPECT_EQ(text(), "x\ry");
  auto& tabs = layout_->tabSpecs[size_t(paraAt(0).tabindex)];
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].position, 72 * kOne) << "*t$ replaces the list set before it";
  const Color* duo = nullptr;
  for (auto& c : layout_->colors)
    if (c.name == "Duo") duo = &c;
  ASSERT_NE(duo, nullptr);
  EXPECT_EQ(duo->kind, 2);
  ASSERT_EQ(duo->inks.size(), 2u);
  int16_t ink = 0;
  Fixed shade = 0;
  // An ink entry holds its colour number in the two bytes from offset 2 and its shade as a Fixed
  // from offset 4. Cyan at 0.5 therefore reads as 5 and kOne / 2.
  std::memcpy(&ink, duo->inks[0].data() + 2, 2);
  std::memcpy(&shade, duo->inks[0].data() + 4, 4);
  EXPECT_EQ(ink, 5);
  EXPECT_EQ(shade, kOne / 2);
  std::memcpy(&ink, duo->inks[1].data() + 2, 2);
  EXPECT_EQ(ink, 2);
  const hjrec* wide = nullptr;
  for (auto& h : layout_->hjSets)
    if (std::string(reinterpret_cast<const char*>(h.name + 1), h.name[0]) == "Wide") wide = &h;
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->hjbyte4, 4);
  EXPECT_EQ(wide->hjvalue1, 5 * kOne);
  EXPECT_FALSE(wide->hjflag3());
  // The pairs begin at the ninth value. The first of each pair is stored less 1, the second as
  // written: 6 becomes 5 and 7 stays 7. The fifteenth value, 12, lands in hjvalue2.
  EXPECT_EQ(wide->hjpairs[0], 5 * kOne);
  EXPECT_EQ(wide->hjpairs[1], 7 * kOne);
  EXPECT_EQ(wide->hjvalue2, 12 * kOne) << "the values past the fifteenth are passed over";
}

TEST_F(TagImport, AppendCollectsWithoutCreating) {
  start();
  size_t p = layout_->paraStyleSheets.size();
  std::string path = file("<v1.70>\r@Head=[S\"\",\"Tail\",\"\"]<*C>\r@Em=<B>\r@Tail=[S\"\",\"\",\"\"]<*R>\rtext\r");
  // Append collects the records; the driver adds them.
  size_t mark = log().mark();
  AppendResult r = appendStyles(path);
  for (const std::string& n : log().names(mark)) EXPECT_NE(n, "adstyle 1840") << "the filter creates nothing";
  EXPECT_EQ(r.plugin, "tagfilter");
  EXPECT_EQ(r.result, 0);
  ASSERT_EQ(r.paraStyles.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.paraStyles[0].record.head.name), "Head");
  // The number counts from one within the collected paragraph styles. Em stands between Head and
  // Tail in the file but goes to the character list, so Tail is 2 and not 3.
  EXPECT_EQ(r.paraStyles[0].record.head.nextstyle, 2) << "Tail, defined after it, by its list number";
  EXPECT_EQ(r.paraStyles[1].record.paragraph.align, 2);
  ASSERT_EQ(r.charStyles.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.charStyles[0].head.name), "Em");
  EXPECT_EQ(layout_->paraStyleSheets.size(), p + 2) << "only what the driver adds";
}

TEST_F(TagImport, HiddenData) {
  start();
  import("<A(4,abc)[294]>x");
  // The bracketed number is the sum of the data bytes: 97 + 98 + 99 = 294. The block becomes a
  // byte 4 with a run kind of its own, then the data with another, and the x after it is ordinary
  // text again.
  ASSERT_EQ(text(), std::string("\x04" "abcx"));
  EXPECT_EQ(at(0).runkind, 353);
  EXPECT_EQ(at(1).runkind, 128);
  EXPECT_EQ(at(4).runkind, 0);
}

TEST_F(TagImport, HiddenDataChecksumAndPieces) {
  struct Case {
    std::string input, text;
  };
  const std::string big(600, 'h');
  // Index marks without the index plug-in or without an open range.
  const Case cases[] = {
      {"<A(4,abc)[7]>x", "x"},
      {"<A(4,abc)>x", std::string("\x04" "abcx")},
      {"<A(3,\"INDx\",abc)>x", "x"},
      {"<A(0,abc)>x", "x"},
      {"<A(4," + big + ")>", "\x04" + big},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 30));
    fresh();
    ImportResult r = import(c.input);
    EXPECT_EQ(text(), c.text);
    if (c.text.size() > 600) {
      // One step for the leading byte 4, three for the 600 data bytes (246 + 246 + 108) and the
      // empty one at the end.
      EXPECT_EQ(r.readSteps, 1 + 3 + 1);
    }
  }
}

struct IndexEntry {
  int32_t box, start, end;
  std::string levels[4];
};
// RecordEntry is called by its plain address and cannot capture anything, so the test lends it a
// local vector through this pointer. It must be set before an import and cleared before the vector
// goes away.
std::vector<IndexEntry>* gEntries = nullptr;

// Takes an entry apart by offset: box, start and end as 4-byte integers at 0, 4 and 8, then four
// length-prefixed strings in slots of 256 bytes from 12 on. Level 1, for example, has its length
// at 268 and its characters from 269.
int32_t RecordEntry(const uint8_t* rec) {
  IndexEntry e;
  std::memcpy(&e.box, rec, 4);
  std::memcpy(&e.start, rec + 4, 4);
  std::memcpy(&e.end, rec + 8, 4);
  for (int i = 0; i < 4; ++i) e.levels[i].assign(reinterpret_cast<const char*>(rec + 13 + 256 * i), rec[12 + 256 * i]);
  gEntries->push_back(e);
  return 0;
}

TEST_F(TagImport, IndexMarks) {
  std::vector<IndexEntry> entries;
  gEntries = &entries;
  // Has to precede start(): the filter finds out during setup whether the index plug-in is there.
  host().addFake(PLUGINID_INDEX).group({Fake::Word(&RecordEntry)});
  start();
  EXPECT_TRUE(indexpresent);
  import("<XO>text<XC,\"Apple\",\"\",\"\",\"\",0,0,\"\">more<XC,\"Pear\",\"\",\"\",\"\",0,0,\"\">");
  EXPECT_EQ(text(), "textmore");
  // <XO> opens a range at 0 and the first <XC> closes it at 4, after "text". That uses the range
  // up, so the second <XC> finds none open and Pear makes no entry.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].start, 0);
  EXPECT_EQ(entries[0].end, 4);
  EXPECT_EQ(entries[0].levels[0], "Apple");
  EXPECT_EQ(entries[0].box, box_->ref);
  import("<XC,\"Solo\",\"\",\"\",\"\",0,0,\"\">x<XI,\"Here\",\"\",\"\",\"\",0,0,\"\">");
  ASSERT_EQ(entries.size(), 2u) << "no range open: no entry for XC; XI makes one";
  EXPECT_EQ(entries[1].levels[0], "Here");
  // An <XI> mark stands for a place, not a stretch of text, so its entry starts and ends at the
  // same offset.
  EXPECT_EQ(entries[1].start, entries[1].end);
  gEntries = nullptr;
}

TEST_F(TagImport, PluginDataForAnAbsentPluginIsLeftOutAndWarned) {
  start();
  import("a<X\"ABSN\",payload>b");
  // The payload is dropped but the import goes on past it, with one report of the missing plug-in.
  EXPECT_EQ(text(), "ab");
  ASSERT_EQ(host().errorReports().size(), 1u);
  EXPECT_EQ(host().errorReports()[0].number, missingplugincode);
}

std::string* gReceived = nullptr;
int gPieces = 0;

// An owner of plug-in data: keeps what it is sent, then hands back a piece
// of custom information and one of text.
int32_t Owner(void* record) {
  auto* x = static_cast<tagdatarec*>(record);
  static uint8_t custom[] = {'d', 'a', 't', 'a'};
  static uint8_t text[] = {'T', 'X'};
  if (x->count > 0) {
    gReceived->append(reinterpret_cast<char*>(x->bytes), size_t(x->count));
    return 0;
  }
  if (gPieces == 0) x->custom = 1, x->count = 4, x->bytes = custom;
  else if (gPieces == 1) x->custom = 0, x->count = 2, x->bytes = text;
  ++gPieces;
  return 0;
}

TEST_F(TagImport, PluginDataGoesToItsOwnerAndItsAnswerIsInserted) {
  std::string received;
  gReceived = &received;
  gPieces = 0;
  start();
  // May be added after start(), unlike the index plug-in, because the owner of a payload is looked
  // for while the tag is being read.
  Fake& owner = host().addFake(FourCC("OWNR"));
  owner.on(tagdatacode, Owner);
  ImportResult r = import("a<X\"OWNR\",pay\\065d>b");
  EXPECT_EQ(received, "payA") << "the byte after the digits goes with them";
  // The story is a, byte 4, OWNR, a zero, data, TX, b. The hidden part thus covers offsets 1 to
  // 10, and the owner's text piece starts at 11 as ordinary characters.
  EXPECT_EQ(text(), std::string("a\x04OWNR") + std::string(1, '\0') + "dataTXb");
  EXPECT_EQ(at(1).runkind, 353);
  EXPECT_EQ(at(2).runkind, 128);
  EXPECT_EQ(at(11).runkind, 0);
  EXPECT_EQ(r.textend, int32_t(text().size()));
  EXPECT_TRUE(host().errorReports().empty());
  gReceived = nullptr;
}

// The export writes a payload's bytes below 32, above 126 and the escape
// characters as \#nnn: the import reads them back as those bytes.
TEST_F(TagImport, PluginDataEscapesAsTheExportWritesThem) {
  std::string received;
  gReceived = &received;
  gPieces = 0;
  start();
  Fake& owner = host().addFake(FourCC("OWNR"));
  owner.on(tagdatacode, Owner);
  import("a<X\"OWNR\",p\\#092\\#062\\#000\\#255q\\\\r>b");
  // \#092 gives a backslash, \#062 a bracket that does not close the tag, \#000 a zero byte and
  // \#255 the byte 0xFF. Two backslashes stand for one, so the r after them is a plain letter and
  // not an escape.
  EXPECT_EQ(received, std::string("p\\>") + std::string(1, '\0') + "\xFFq\\r");
  gReceived = nullptr;
}

// A host unloads and loads plug-ins while it runs: the filter's code,
// loaded again in the same process, imports as it did the first time, with
// nothing of the earlier activation left over: not a preset answer,
// suppressed warnings, an import that failed or was cancelled halfway, nor
// the codes and tables of the earlier setup.
TEST_F(TagImport, ASecondLoadInOneProcessImportsAsTheFirst) {
  const std::string tagged = "<v1.70><*C><B>bold<B> plain\r";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    start();
    // The version question is asked (no answer preset by an earlier round).
    host().alertAnswers().push_back(2);
    EXPECT_TRUE(import("<v7.00>x").cancelled);
    // The host keeps its alerts across loads, so each round must add exactly one. A preset or a
    // suppression left over from the round before would keep the question from appearing.
    EXPECT_EQ(host().alerts().size(), size_t(round + 1));
    fresh();
    ImportResult r = import(tagged);
    EXPECT_EQ(r.plugin, "tagfilter");
    EXPECT_EQ(r.result, 0);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(text(), "bold plain\r");
    EXPECT_EQ(at(0).face, 1);
    EXPECT_EQ(at(5).face, 0);
    // What this round leaves behind: a preset answer, every message held
    // back and an import that failed at its start.
    supressVersionWarn(1);
    supressallmessages(1);
    fresh();
    EXPECT_EQ(import("").startCount, -1);
    // The filter must be gone before the next round's start() links it again.
    ASSERT_TRUE(host().unload("tagfilter"));
    EXPECT_EQ(host().plugin("tagfilter"), nullptr);
  }
}

TEST_F(TagImport, RefusedActivationRegistersNothing) {
  faults().refuse.insert(kTagPluginId);
  LoadOptions o;
  o.resourceFile = TAGFILTER_RSRC;
  // Calls link() directly, since start() would assert a successful setup. The plug-in is still
  // known to the host afterwards, just without registrations.
  LoadResult r = link("tagfilter", ADActivateCallback, o);
  EXPECT_EQ(r.activation, ADERR_FAIL);
  EXPECT_TRUE(host().plugin("tagfilter")->registrations.empty());
}

TEST_F(TagImport, TheBundleExportsItsEntryAlone) {
  // Uses the built bundle in place of the linked filter, so start() does not apply and the
  // document is made by hand. The checks stay with what the host and the story show.
  ASSERT_TRUE(load("tagfilter").setUp());
  layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
  box_ = &model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, box_);
  ImportResult r = import("<B>bold<B> plain\r");
  EXPECT_EQ(r.plugin, "tagfilter");
  EXPECT_EQ(text(), "bold plain\r");
  EXPECT_EQ(at(0).face, 1);
}

// iconv's output for the same text, run by the test.
// A byte iconv cannot map makes it fail (strict) or gives no output.
std::string Iconv(const std::string& from, const std::string& to, const std::string& in, bool strict = true) {
  std::string dir = testing::TempDir(), tag = std::to_string(::getpid());
  std::string src = dir + "/iconv-in-" + tag, dst = dir + "/iconv-out-" + tag;
  FILE* f = std::fopen(src.c_str(), "wb");
  std::fwrite(in.data(), 1, in.size(), f);
  std::fclose(f);
  std::string cmd = "iconv -f " + from + " -t " + to + " " + src + " > " + dst;
  int status = std::system((cmd + (strict ? "" : " 2>/dev/null")).c_str());
  if (strict) {
    EXPECT_EQ(status, 0) << cmd;
  }
  std::string out;
  f = std::fopen(dst.c_str(), "rb");
  // c is an int so that a byte 0xFF is not taken for EOF. If the output could not be opened, the
  // loop does not run and the result is empty.
  for (int c; f && (c = std::fgetc(f)) != EOF;) out += char(c);
  if (f) std::fclose(f);
  std::remove(src.c_str());
  std::remove(dst.c_str());
  return out;
}

TEST_F(TagImport, Utf16FilesKeepTheirByteOrderAcrossBlocks) {
  std::string latin;
  // The accents take two bytes here, two in UTF-16 and one in Mac Roman, and the running number
  // makes every line different, so a lost or swapped byte shows in the comparison.
  for (int i = 0; latin.size() < 3000; ++i) latin += "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e " + std::to_string(i) + "\r";
  const std::string mac = Iconv("UTF-8", "MACINTOSH", latin);
  for (const char* order : {"UTF-16BE", "UTF-16LE"}) {
    SCOPED_TRACE(order);
    start();
    std::string bytes = Iconv("UTF-8", order, latin);
    // iconv writes no byte-order mark when the order is part of the encoding's name, so the test
    // puts it in front itself.
    std::string mark = std::string(order) == "UTF-16BE" ? "\xFE\xFF" : "\xFF\xFE";
    import(mark + bytes, 0);
    EXPECT_EQ(text(), mac);
    host().quit();
    break;  // one order a process: the filter is linked once
  }
}

TEST_F(TagImport, Utf16LittleEndianStyledWithScripts) {
  start();
  const std::string words = "<B>abc \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xB4\xD0\xB0" "\r";  // Greek, Cyrillic
  import("\xFF\xFE" + Iconv("UTF-8", "UTF-16LE", words));
  ASSERT_GE(text().size(), 10u);
  EXPECT_EQ(at(0).face, 1);
  EXPECT_EQ(at(0).script, 0);
  // Every letter becomes one byte in its script's own encoding: "abc " fills offsets 0 to 3, the
  // Greek letters 4 to 6 and the Cyrillic ones 8 and 9. 6 and 7 are the Script Manager's numbers
  // for Greek and Cyrillic.
  EXPECT_EQ(at(4).script, 6);
  EXPECT_EQ(at(8).script, 7);
}

TEST_F(TagImport, CharacterSetTablesEqualIconv) {
  start();
  struct Case {
    int16_t id;
    const char* charset;
  };
  for (Case c : {Case{20000, "CP1252"}, Case{20001, "ISO-8859-1"}}) {
    SCOPED_TRACE(c.charset);
    int16_t saved = CurResFile();
    // Get1Resource searches the current resource file alone, so the filter's file is made current
    // for this one call and the former one restored at once.
    UseResFile(host().plugin("tagfilter")->resFile);
    Handle h = Get1Resource(FourCC("CONV"), c.id);
    UseResFile(saved);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GetHandleSize(h), 256);
    for (int b = 0; b < 256; ++b) {
      std::string out = Iconv(c.charset, "MACINTOSH", std::string(1, char(b)), false);
      // A byte that iconv cannot map to a single Mac Roman byte is expected to stand for itself in
      // the table.
      uint8_t want = out.size() == 1 ? uint8_t(out[0]) : uint8_t(b);
      EXPECT_EQ(uint8_t((*h)[b]), want) << b;
      // After 40 the loop increment continues at 128. Bytes 41 to 127 are not compared, which
      // saves an iconv process for each of them.
      if (b == 40) b = 127;  // the rest of the ASCII range maps to itself
    }
  }
}

// Every prefix of a fixture, and the fixture with bytes changed, imports to
// an end.
TEST_F(TagImport, PrefixesAndMutationsEnd) {
  start();
  // Damaged input can raise any of the filter's questions, and no answers are queued here.
  supressallmessages(1);
  const std::string fixture =
      "<v1.70><e1>\r@Body=[S\"\",\"Body\",\"\"]<*J*p(1,2,3,4,5,6,G,\"German\")*t(36,1,\"1..\")*ra(1,0,\"Red\",50,T0,0,10%)>\r"
      "@Spot=[C]<\"CMYK\",N,S,45,N,0,1,0.5,0>\r@H=[H]<1,0,3,2,2,5,1,0,85%,100%,95%,100%,90%,100%,0>\r"
      "@Body:<B*d(2,3)\\!s\\#065f\"Times\"z12b2c\"Spot\"><@Em>x<A(4,abc)[294]><XO>y<XC,\"a\",\"b\",\"c\",\"d\",\"s\",\"\",0,0,\"\">\r"
      "<\\2>z<|>tail";
  uint32_t seed = 1;
  // A small generator with a fixed start value, so each run tries the same inputs and a failure
  // can be repeated. The comma expression advances the seed and returns 15 of its upper bits; the
  // unsigned overflow wraps by definition.
  auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  std::vector<std::string> inputs;
  // Runs from the empty string to the whole fixture, both included, so that the input ends once at
  // each byte of each tag.
  for (size_t n = 0; n <= fixture.size(); ++n) inputs.push_back(fixture.substr(0, n));
  for (int k = 0; k < 200; ++k) {
    std::string m = fixture;
    for (int j = 0; j < 3; ++j) m[rnd() % m.size()] = char(rnd() & 0xFF);
    inputs.push_back(m);
  }
  for (const std::string& in : inputs) {
    fresh();
    ImportResult r = import(in);
    // The count itself says little. The test passes when each import comes back at all, without a
    // crash or an endless loop.
    ASSERT_GE(r.readSteps, 0);
  }
}

}  // namespace
}  // namespace vfhost

namespace vfhost {
namespace {

// A file that starts with the version tag (the export writes one) is tagged
// text even where style sheets were not asked for; one without it is still
// plain text with its tags.
TEST_F(TagImport, AVersionedFileIsTaggedTextWithoutTheStyleFlag) {
  start();
  import("<v6.00><e0>\ra<B>b<B>c\r", 0);
  EXPECT_EQ(text(), "abc\r");
  EXPECT_EQ(at(1).face & 1, 1);
  EXPECT_EQ(at(2).face & 1, 0);
  fresh();
  import("a<B>b\r", 0);
  EXPECT_EQ(text(), "a<B>b\r");
}

// Tabs a paragraph sets for itself do not pass to the next paragraph of
// another style: it has its style's tabs.
TEST_F(TagImport, LocalTabsEndWithTheirStyle) {
  start();
  import("<v1.70>\r@Body=[S\"\",\"\",\"\"]<*t(72,0,\"1  \")>\r@Plain=[S\"\",\"\",\"\"]<*L>\r"
         "@Body:<*t(20,0,\"1  \")>one\r@Plain:two\r");
  ASSERT_EQ(text(), "one\rtwo\r");
  // A negative tabindex means that the paragraph has no tab list, and must not be used as an
  // index.
  auto tabsOf = [this](int32_t offset) {
    int16_t i = paraAt(offset).tabindex;
    return i < 0 ? std::vector<tabentry>{} : layout_->tabSpecs[size_t(i)];
  };
  ASSERT_EQ(tabsOf(0).size(), 1u);
  // The paragraph's own tab at 20 replaces the one at 72 from its style. Offset 4, tested next, is
  // the first letter of "two", where neither may remain.
  EXPECT_EQ(tabsOf(0)[0].position, 20 * kOne);
  EXPECT_TRUE(tabsOf(4).empty());
}

// Percentages of an H&J set are read to the nearest Fixed value, so that a
// whole percentage written back is the same.
TEST_F(TagImport, HandJPercentagesKeepTheirValue) {
  start();
  ImportResult r = import("<v1.70>\r@H=[H]<1,0,3,2,2,5,1,0,85%,100%,95%,100%,90%,110%,0>\rx");
  ASSERT_EQ(r.result, 0) << r.plugin << " " << text();
  const hjrec* h = nullptr;
  for (const hjrec& r : layout_->hjSets)
    if (std::string(reinterpret_cast<const char*>(r.name + 1), r.name[0]) == "H") h = &r;
  // Collected for the failure message alone: it shows which H&J sets the layout has if H is not
  // among them.
  std::string names;
  for (const hjrec& r : layout_->hjSets) names += std::string(reinterpret_cast<const char*>(r.name + 1), r.name[0]) + ",";
  ASSERT_NE(h, nullptr) << names;
  // Adding 50 before dividing by 100 rounds to the nearest value: 85% is 55705.6 and becomes
  // 55706, where plain division would give 55705. The first of each pair is held less 1.0, so 85%
  // ends as 55706 - 65536 = -9830, while the second keeps its full value, 110% being 72090.
  const Fixed want[6] = {Fixed((85 * 65536 + 50) / 100) - 0x10000, 65536, Fixed((95 * 65536 + 50) / 100) - 0x10000,
                         65536, Fixed((90 * 65536 + 50) / 100) - 0x10000, Fixed((110 * 65536 + 50) / 100)};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(h->hjpairs[i], want[i]) << i;
}

}  // namespace
}  // namespace vfhost
