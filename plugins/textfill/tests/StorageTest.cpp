// Word-set storage through the list dialog: 'JABR' files against images
// packed by Python's struct, their versions and forms, cut-short files,
// the replace question, and pending copies committed on Save.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "TextfillTestKit.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "textfill/Storage.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Menus.h"

namespace {

using textfill_test::P;
using vfhost::dialogs;
using vfhost::host;

constexpr ResType kPOSP = 0x504F5350, kPOST = 0x504F5354;

std::string Pack(const std::string& args) {
  const std::string cmd = std::string("/usr/bin/python3 ") + TEXTFILL_PACK_SCRIPT + " " + args;
  FILE* f = popen(cmd.c_str(), "r");
  EXPECT_NE(f, nullptr);
  std::string hex;
  char buf[512];
  while (f && std::fgets(buf, sizeof buf, f)) hex += buf;
  EXPECT_EQ(f ? pclose(f) : -1, 0) << cmd;
  std::string out;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

const std::vector<std::vector<std::string>> kZoo = {{"odd"}, {}, {"a", "bb"}, {}, {"gnu", "yak%0"}, {}, {"x"}, {"run*"}};
const char* kZooArgs = "odd '' a,bb '' gnu,yak%0 '' x 'run*'";  // the eighth record has a pad byte

class Storage : public textfill_test::TextfillTest {
 protected:
  void SetUp() override {
    TextfillTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    ASSERT_NE(gPrefsFileID, -1);
    vfhost::menus().addItems();
  }
  void AddSet(const std::string& name, const std::vector<uint8_t>& bytes) {
    const int16_t previous = CurResFile();
    UseResFile(gPrefsFileID);
    Str255 n;
    textfill_test::ToP(name, n);
    AddResource(textfill_test::Block(bytes), kPOSP, Unique1ID(kPOSP), n);
    UpdateResFile(gPrefsFileID);
    UseResFile(previous);
  }
  // The bytes of the set of that name and type, "-" when there is none.
  std::string SetOf(ResType type, const std::string& name) {
    const int16_t previous = CurResFile();
    UseResFile(gPrefsFileID);
    Str255 n;
    textfill_test::ToP(name, n);
    Handle h = Get1NamedResource(type, n);
    std::string out = h ? std::string(*h, size_t(GetHandleSize(h))) : "-";
    UseResFile(previous);
    return out;
  }
  std::string Write(const std::string& bytes) {
    const std::string path = disk() + "/in.jabr";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
  // The list dialog run with the steps.
  void List(std::vector<vfhost::DialogStep> steps) {
    dialogs().script(21000, std::move(steps));
    vfhost::menus().command(editmitem);
  }
  std::vector<std::string> rows_;
  vfhost::DialogStep Rows() {
    return vfhost::act([this](vfhost::Dialog& d) { rows_ = d.item(1)->lineTexts; });
  }
  int32_t RowOf(const std::string& name) {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i] == name) return int32_t(i);
    return -1;
  }
};

TEST_F(Storage, ExportEqualsTheStructImageAndImportGivesTheBlockBack) {
  const std::vector<uint8_t> block = textfill_test::SetBytes(kZoo);
  ASSERT_EQ(block.size() % 2, 0u);
  const std::string records(block.begin(), block.end() - 1);  // up to the eighth record's end
  AddSet("Zoo", block);
  const std::string path = disk() + "/zoo.jabr";
  dialogs().saveSteps({{vfhost::SaveStep::Save, path}});
  List({vfhost::act([&](vfhost::Dialog& d) {
          for (size_t i = 0; i < d.item(1)->lineTexts.size(); ++i)
            if (d.item(1)->lineTexts[i] == "Zoo") d.item(1)->selected = int32_t(i);
        }),
        vfhost::click(8), vfhost::click(2)});
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, Pack(std::string("4d4d 256 8 Zoo ") + kZooArgs));

  // Imported under its own name: replaced after the first button, one row.
  const std::string withPad = bytes + std::string(1, '\x55');
  dialogs().chooseFile(Write(withPad));
  host().alertAnswers().push_back(1);
  List({vfhost::click(7), Rows(), vfhost::click(9)});
  EXPECT_EQ(std::count(rows_.begin(), rows_.end(), "Zoo"), 1);
  EXPECT_EQ(host().alerts().back().texts[1].find("Zoo") != std::string::npos, true);
  // The eighth record's pad byte and what follows are not kept.
  EXPECT_EQ(SetOf(kPOSP, "Zoo"), records);
  EXPECT_EQ(SetOf(kPOST, "Zoo"), "-");

  // The second button leaves the set as it is.
  dialogs().chooseFile(Write(Pack("4d4d 256 8 Zoo other")));
  host().alertAnswers().push_back(2);
  List({vfhost::click(7), vfhost::click(9)});
  EXPECT_EQ(SetOf(kPOSP, "Zoo"), records);
}

TEST_F(Storage, VersionsFormsAndClassCounts) {
  struct Case {
    std::string args;
    int16_t* message;  // null: none
    bool imported;
  } cases[] = {
      {"4d4d 255 8 V a", &earlierverserrid, true}, {"5757 256 8 V a", nullptr, true},
      {"4d4d 257 8 V a", &laterverserrid, false},  {"none 256 8 V a", nullptr, true},
      {"4d4d 256 7 V a", &badfmterrid, false},     {"4e4e 256 8 V a", &badfmterrid, false},
  };
  for (const Case& c : cases) {
    const std::string file = Pack(c.args + " '' '' '' '' '' '' ''");
    dialogs().chooseFile(Write(file));
    const size_t reports = host().errorReports().size();
    List({vfhost::click(7), vfhost::click(9)});
    EXPECT_EQ(SetOf(kPOSP, "V") != "-", c.imported) << c.args;
    if (c.message) {
      ASSERT_EQ(host().errorReports().size(), reports + 1) << c.args;
      EXPECT_EQ(host().errorReports().back().number, *c.message) << c.args;
    } else {
      EXPECT_EQ(host().errorReports().size(), reports) << c.args;
    }
    if (c.imported) {
      const std::vector<uint8_t> expected = textfill_test::SetBytes({{"a"}});
      EXPECT_EQ(SetOf(kPOSP, "V"), std::string(expected.begin(), expected.end())) << c.args;
    }
    List({Rows(), vfhost::act([&](vfhost::Dialog& d) { d.item(1)->selected = RowOf("V"); }), vfhost::click(6),
          vfhost::click(9)});
  }
}

// A file cut at every length is refused or imported whole, never in part.
TEST_F(Storage, ACutShortFileNeverLeavesAPartialSet) {
  const std::string file = Pack(std::string("4d4d 256 8 Cut ") + kZooArgs);
  const std::vector<uint8_t> block = textfill_test::SetBytes(kZoo);
  const std::string records(block.begin(), block.end() - 1);
  for (size_t n = 0; n <= file.size(); ++n) {
    dialogs().chooseFile(Write(file.substr(0, n)));
    const size_t reports = host().errorReports().size();
    List({vfhost::click(7), vfhost::click(9)});
    // Only the final pad byte may be missing.
    EXPECT_EQ(SetOf(kPOSP, "Cut"), n + 1 >= file.size() ? records : "-") << n;
    EXPECT_EQ(host().errorReports().size(), reports + (n + 1 >= file.size() ? 0 : 1)) << n;
    if (SetOf(kPOSP, "Cut") != "-")
      List({vfhost::act([](vfhost::Dialog& d) {
              for (size_t i = 0; i < d.item(1)->lineTexts.size(); ++i)
                if (d.item(1)->lineTexts[i] == "Cut") d.item(1)->selected = int32_t(i);
            }),
            vfhost::click(6), vfhost::click(9)});
  }
}

// Pending copies reach the committed sets only on Save; a deletion saved
// leaves no set of the name, cancelled leaves it.
TEST_F(Storage, PendingCopiesAreCommittedOnSaveAndDroppedOnCancel) {
  AddSet("Keep", textfill_test::SetBytes({{"k"}}));
  auto deleteKeep = vfhost::act([&](vfhost::Dialog& d) {
    for (size_t i = 0; i < d.item(1)->lineTexts.size(); ++i)
      if (d.item(1)->lineTexts[i] == "Keep") d.item(1)->selected = int32_t(i);
  });
  List({deleteKeep, vfhost::click(6), vfhost::click(2)});
  EXPECT_NE(SetOf(kPOSP, "Keep"), "-");
  EXPECT_EQ(SetOf(kPOST, "Keep"), "-");
  List({deleteKeep, vfhost::click(6), vfhost::click(9)});
  EXPECT_EQ(SetOf(kPOSP, "Keep"), "-");
}

}  // namespace
