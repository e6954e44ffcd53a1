// Style files: the exported image against one packed by Python's struct,
// files of the other byte order, bad files, and the merge of a file's
// styles into the sets (conflicts, equal styles, missing colours).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "TypeextrasTestKit.h"
#include "glue/HostFunctions.h"
#include "typeextras/Commands.h"
#include "vfhost/Dialogs.h"

namespace {

using typeextras_test::P;
using typeextras_test::TypeextrasTest;
using vfhost::dialogs;

// Runs the packing script and turns the hex it prints into bytes. The arguments pass through a
// shell, so callers must quote the byte order mark, or > would redirect the output.
std::string Pack(const std::string& args) {
  const std::string cmd = std::string("/usr/bin/python3 ") + TYPEEXTRAS_STYLEFILE_SCRIPT + " " + args;
  FILE* f = popen(cmd.c_str(), "r");
  EXPECT_NE(f, nullptr);
  std::string hex;
  char buf[512];
  while (f && std::fgets(buf, sizeof buf, f)) hex += buf;
  // A script that exits with an error fails the test here and shows its command, before its short
  // output can puzzle a later comparison.
  EXPECT_EQ(f ? pclose(f) : -1, 0) << cmd;
  std::string out;
  // Two digits make one byte, so FF gives 255. Decoding stops at the first line end, and a lone
  // last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Joins the fields with colons and wraps them in single quotes, so a name with a space such as Red
// One stays one argument. Names must therefore hold neither a colon nor a single quote.
std::string Entry(const rulerec& r, const std::string& name, const std::string& colour) {
  std::ostringstream s;
  s << "'" << r.id << ":" << r.width << ":" << r.shade << ":" << r.offset << ":" << r.unit << ":" << r.colour << ":"
    << name << ":" << colour << "'";
  return s.str();
}

ulstylerec Set(const std::string& name, const rulerec& r) {
  ulstylerec s{};
  s.rule = r;
  s.name[0] = uint8_t(name.size());
  std::memcpy(s.name + 1, name.data(), name.size());
  return s;
}

// Gives each test a started plug-in, its layout and sets_, which starts with the default style
// alone. Counts in the tests therefore begin at 1.
class StyleFiles : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    layout_ = &Layout();
    ASSERT_EQ(ulstyle_loadsets(&sets_), 0);
  }
  void TearDown() override {
    if (sets_) DisposeHandle(sets_);
    TypeextrasTest::TearDown();
  }
  // Runs as the plug-in does (its dialogs' resources are the caller's).
  int16_t AsPlugin(std::function<int16_t()> f) {
    // Static because the registered callback is a function pointer without captures. The body runs
    // before AsPlugin returns, so lambdas passed in may capture the test's locals by reference.
    static std::function<int16_t()> body;
    static int16_t result;
    body = std::move(f);
    vfhost::Plugin& p = *vfhost::host().plugins().back();
    constexpr int32_t kThunk = 0x7FFF0101;
    p.registrations.push_back({kThunk, [](void*) -> int32_t {
                                 result = body();
                                 return 0;
                               },
                               AD_MODE_ACTIVE, 0, 0, 0});
    ADCallbackHeader header{};
    vfhost::host().fire(kThunk, &header, vfhost::Fire::All, &p);
    p.registrations.pop_back();
    return result;
  }
  std::string Write(const std::string& bytes) {
    const std::string path = disk() + "/in.styles";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is handed out. Each call replaces the file of the one before.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  int16_t Import(const std::string& bytes) {
    // The file must be chosen first, as the import asks for it through the scripted open dialog.
    dialogs().chooseFile(Write(bytes));
    return AsPlugin([&] { return ulstyle_importsets(sets_); });
  }
  std::string ColourName(int16_t colour) {
    unsigned char n[64] = {0};
    ad::adcolor_369(nullptr, colour, 0, 64, n);
    return P(n);
  }
  // A bad index fails the test but still returns a zeroed record, so the checks after it run on
  // zeros.
  ulstylerec At(int32_t i) {
    ulstylerec s{};
    EXPECT_EQ(ulstyle_getsetbyindex(sets_, i, &s), 0);
    return s;
  }
  int32_t Count() {
    int32_t n = 0;
    ulstyle_getnumberofsets(sets_, &n);
    return n;
  }
  vfhost::Layout* layout_ = nullptr;
  Handle sets_ = nullptr;
};

TEST_F(StyleFiles, ExportEqualsTheStructImage) {
  for (vfhost::Color& c : layout_->colors)
    if (c.number == 2) c.properties.insert(3);  // red is exportable, blue is not
  const ulstylerec redSet = Set("Red One", rulerec{0, 0x28000, 0x8000, -0x10000, 101, 2}),
                   blueSet = Set("Blue", rulerec{0, 0x10000, 0x10000, 0x4000, 106, 4});
  ASSERT_EQ(ulstyle_addset(sets_, &redSet, nullptr), 0);
  ASSERT_EQ(ulstyle_addset(sets_, &blueSet, nullptr), 0);
  const std::string path = disk() + "/out.styles";
  for (int round = 0; round < 2; ++round) {  // the second replaces the file
    // Save steps are queued for each round, since each export asks for a destination. Both rounds
    // name the same path, so leftover bytes of the first would spoil the size check.
    dialogs().saveSteps({{vfhost::SaveStep::Save, path}});
    ASSERT_EQ(ulstyle_exportsets(sets_), 0);
  }
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ulstylerec d = At(0), red = At(1);
  rulerec blue = At(2).rule, dr = d.rule;
  dr.colour = -1;  // black lacks the property too
  blue.colour = -1;
  const std::string expected = Pack("'>' 1 " + Entry(dr, P(d.name), "") + " " + Entry(red.rule, "Red One", ColourName(2)) +
                                    " " + Entry(blue, "Blue", ""));
  // Eight header bytes and 116 for each of the three styles make 356.
  ASSERT_EQ(bytes.size(), 8u + 116u * 3);
  EXPECT_EQ(uint8_t(bytes[6]), 0xFF);
  EXPECT_EQ(uint8_t(bytes[7]), 0xFF);
  EXPECT_EQ(bytes, expected);
  FSSpec spec{};
  FInfo info{};
  ASSERT_EQ(cl::SpecFromPosix(path, &spec), noErr);
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdType, FourCC("VLoZ"));
  EXPECT_EQ(info.fdCreator, FourCC("FLN3"));

  // Cancelled: nothing written, success.
  dialogs().saveSteps({{vfhost::SaveStep::Cancel}});
  EXPECT_EQ(ulstyle_exportsets(sets_), 0);
}

// The values would show a missed swap: the width 0x28000 is stored as 00 80 02 00, which reads as
// 0x800200 in the other order.
TEST_F(StyleFiles, LittleEndianFileImportsSwapped) {
  const rulerec d = At(0).rule;
  // This entry has the default style's rule under another name. The rule decides whether it is
  // equal, so the name Whatever must not reach the sets.
  const std::string file = Pack("'<' 1 " + Entry(d, "Whatever", ColourName(d.colour)) + " " +
                                Entry(rulerec{9, 0x28000, 0x8000, -0x10000, 101, 2}, "Swapped", ColourName(2)));
  EXPECT_EQ(Import(file), 0);
  ASSERT_EQ(Count(), 2);  // the first entry met the default style, equal: nothing
  const ulstylerec s = At(1);
  EXPECT_EQ(P(s.name), "Swapped");
  EXPECT_EQ(s.rule.width, 0x28000);
  EXPECT_EQ(s.rule.shade, 0x8000);
  EXPECT_EQ(s.rule.offset, -0x10000);
  EXPECT_EQ(s.rule.unit, 101);
  EXPECT_EQ(s.rule.colour, 2);
  EXPECT_NE(s.rule.id, 9);  // a new id

  // Importing it again adds nothing.
  EXPECT_EQ(Import(file), 0);
  EXPECT_EQ(Count(), 2);
}

TEST_F(StyleFiles, BadFilesPostTheirMessagesAndChangeNothing) {
  // Just a header, with version 2 where the good files have 1, so the version is the one thing to
  // refuse.
  std::string version2 = Pack("'>' 2");
  struct Case {
    std::string bytes;
    int16_t code;
  } cases[] = {{"", gNotStyleFileErr}, {"VLo", gNotStyleFileErr}, {"XLoZ\0\1\xFF\xFF", gNotStyleFileErr},
               {version2, gWrongVersionErr}};
  for (const Case& c : cases) {
    // Taken afresh for each case, since reports pile up in the host and each bad file must add
    // exactly one.
    const size_t reports = vfhost::host().errorReports().size();
    EXPECT_EQ(Import(c.bytes), c.code);
    ASSERT_EQ(vfhost::host().errorReports().size(), reports + 1);
    EXPECT_EQ(vfhost::host().errorReports().back().number, c.code);
    EXPECT_EQ(Count(), 1);
  }
  // A cancelled open dialog is success with no change.
  dialogs().cancelFile();
  EXPECT_EQ(AsPlugin([&] { return ulstyle_importsets(sets_); }), 0);
}

TEST_F(StyleFiles, DefaultConflictReplacesKeepingTheIdAndMissingColoursFallBack) {
  rulerec other = At(0).rule;
  // Entry and default style share id 0, and the changed width makes them differ. That is a
  // conflict, where an equal rule would be passed over silently.
  other.width = 0x30000;
  std::string asked;
  // Button 4 replaces the existing style. Item 9 is read first and shows the default style's own
  // name, not the file's Standard.
  dialogs().script(20500, {vfhost::act([&](vfhost::Dialog& d) { asked = d.item(9)->text; }), vfhost::click(4)});
  const std::string file = Pack("'>' 1 " + Entry(other, "Standard", "") + " " +
                                Entry(rulerec{-1, 0x10000, 0x10000, 0, 106, -1}, "Teal A", "Teal") + " " +
                                Entry(rulerec{-1, 0x20000, 0x10000, 0, 106, -1}, "Teal B", "Teal"));
  const size_t problems = vfhost::host().problemReports().size();
  EXPECT_EQ(Import(file), 0);
  EXPECT_EQ(asked, "Default");
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(At(0).rule.id, 0);
  EXPECT_EQ(At(0).rule.width, 0x30000);
  EXPECT_EQ(P(At(0).name), "Default");
  EXPECT_EQ(At(1).rule.colour, 1);
  EXPECT_EQ(At(2).rule.colour, 1);
  // One notice for the one missing name.
  ASSERT_EQ(vfhost::host().problemReports().size(), problems + 1);
  EXPECT_EQ(vfhost::host().problemReports().back().text1, "Teal");
  EXPECT_EQ(vfhost::host().problemReports().back().text2, ColourName(1));
}

}  // namespace

namespace {

// Adds files that keep their styles as resources. The data fork is left empty, so an import that
// succeeds must have read the resource fork.
class OlderStyleFiles : public StyleFiles {
 protected:
  // A file whose resource fork holds the older resources given.
  std::string OlderFile(const std::string& records, bool withCount) {
    const std::string path = Write("");
    FSSpec spec{};
    EXPECT_EQ(cl::SpecFromPosix(path, &spec), noErr);
    FSpCreateResFile(&spec, FourCC("FLN3"), FourCC("VlO\0"), ScriptCode(-1));
    // Opening a resource file makes it the current one, and AddResource writes to the current one.
    // The previous file is remembered here and restored after the close.
    const int16_t previous = CurResFile();
    const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    EXPECT_NE(ref, -1);
    auto add = [](const std::string& bytes, int16_t id) {
      Handle h = NewHandle(Size(bytes.size()));
      std::memcpy(*h, bytes.data(), bytes.size());
      // From here the resource file owns the handle, so it is not disposed; closing the file
      // writes it out.
      AddResource(h, 0x566C4F00, id, reinterpret_cast<const unsigned char*>(""));
    };
    add(records, 26000);
    // The length is given because the bytes start with zeros, which would end a plain C string at
    // once.
    if (withCount) add(std::string("\0\0\0\x08", 4), 26001);
    CloseResFile(ref);
    UseResFile(previous);
    return path;
  }
};

TEST_F(OlderStyleFiles, StripeStylesConvertWithinTheLimits) {
  // 58982400 is 900 << 16, beyond the limit of 864 points in either direction. Far tests the
  // positive offset, Wide the width and the negative offset.
  const std::string records = Pack("older '5:65536:65536:58982400:104:" + ColourName(2) + ":Far' '6:" +
                                   std::to_string(900 << 16) + ":32768:-58982400:101:Nowhere:Wide'");
  // Two older records of 114 bytes each.
  ASSERT_EQ(records.size(), 228u);
  dialogs().chooseFile(OlderFile(records, true));
  EXPECT_EQ(AsPlugin([&] { return ulstyle_importsets(sets_); }), 0);
  ASSERT_EQ(Count(), 3);
  const ulstylerec far = At(1), wide = At(2);
  EXPECT_EQ(P(far.name), "Far");
  EXPECT_EQ(far.rule.offset, 864 << 16);  // 900 points
  EXPECT_EQ(far.rule.unit, 106);          // 104 is absolute
  EXPECT_EQ(far.rule.colour, 2);
  EXPECT_EQ(wide.rule.width, 864 << 16);
  EXPECT_EQ(wide.rule.offset, -(864 << 16));
  EXPECT_EQ(wide.rule.unit, 101);
  EXPECT_EQ(wide.rule.colour, 1);
  EXPECT_EQ(vfhost::host().problemReports().back().text1, "Nowhere");

  // An index map gets each old index's id; indexes outside it are left.
  Handle map = NewHandle(4);
  EXPECT_EQ(AsPlugin([&] {
              Handle h = NewHandle(Size(records.size()));
              std::memcpy(*h, records.data(), records.size());
              // With six entries the map covers indexes 0 to 5. Far's old index 5 fills the last
              // one, Wide's 6 falls outside, and entries without a record hold -1.
              const int16_t s = convertoldstripestyles(sets_, h, 6, map);
              DisposeHandle(h);
              return s;
            }),
            0);
  ASSERT_EQ(GetHandleSize(map), 24);
  int32_t ids[6];
  std::memcpy(ids, *map, 24);
  EXPECT_EQ(ids[5], far.rule.id);  // equal: the existing set
  EXPECT_EQ(ids[0], -1);
  DisposeHandle(map);
  // Both records match styles from the import above, so converting them again adds none.
  EXPECT_EQ(Count(), 3);
}

TEST_F(OlderStyleFiles, ForkWithoutTheCountIsClosedAndTheDataForkRead) {
  dialogs().chooseFile(OlderFile(Pack("older '5:65536:65536:0:106:Red:Far'"), false));
  // Taken after the file is built and before the import, so the last check shows that the opened
  // fork was closed and the current resource file restored.
  const int16_t before = CurResFile();
  EXPECT_EQ(AsPlugin([&] { return ulstyle_importsets(sets_); }), gNotStyleFileErr);  // the data fork is empty
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(CurResFile(), before);
}

}  // namespace
