// The host's packed font list (packed here by Python's struct) into font
// records, and full paths of files on a volume named HD.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Python.h"
#include "TestEntry.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "fontlink/FontList.h"

namespace {

using fontlink::FontRecord;
using fontlink::test::Python;

// A Pascal string keeps its length in the first byte, so the text starts at p + 1 and is not ended
// by a zero.
std::string S(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Copies the bytes into a new handle, which the caller must dispose. The result of PtrToHand is
// not looked at, so h stays null if no handle is made.
Handle ToHandle(const std::vector<uint8_t>& b) {
  Handle h = nullptr;
  PtrToHand(b.data(), &h, Size(b.size()));
  return h;
}

class FontList : public fontlink::test::LinkedTest {};

TEST_F(FontList, TheHostsListBecomesFontRecords) {
  // Native order, as the host keeps the list in memory.
  const std::string longName(70, 'L');
  // "=" packs without padding, so entries follow each other directly: a count of 2, then per entry
  // two shorts and two Pascal strings. A 5p field is a length byte and four characters, 71p one
  // and seventy. The first entry takes 14 bytes, the second 77, and the whole list 93.
  const auto list = Python("struct.pack(\"=hhh5p5phh71p2p\", 2, 7, 1, b\"Body\", b\"Alt1\", -3, 0, b\"" + longName +
                           "\", b\"B\")");
  ASSERT_FALSE(list.empty());
  Handle h = ToHandle(list);
  // Has to start as null, because the call refuses a variable that already holds an array.
  fontlink::VArray array = nullptr;
  ASSERT_EQ(ExtractFontDataToArray(h, &array), 0);
  ASSERT_EQ(VA_GetCount(array), 2);
  // Items are numbered from 1, not 0.
  const auto* a = static_cast<const FontRecord*>(VA_GetNthBytes(array, 1));
  const auto* b = static_cast<const FontRecord*>(VA_GetNthBytes(array, 2));
  EXPECT_EQ(a->number, 7);
  EXPECT_EQ(a->second, 1);
  EXPECT_EQ(S(a->firstName), "Body");
  EXPECT_EQ(S(a->secondName), "Alt1");
  EXPECT_EQ(a->state, fontlink::kFontNew);
  EXPECT_EQ(a->candidates, nullptr);
  EXPECT_EQ(b->number, -3);
  EXPECT_EQ(S(b->firstName), std::string(63, 'L'));  // cut to its field
  // Reading "B" here shows that the parser steps over the long name by its packed length of 70,
  // not by the 63 characters it kept.
  EXPECT_EQ(S(b->secondName), "B");
  EXPECT_EQ(ExtractFontDataToArray(h, &array), -1);  // an array already present
  VA_Dispose(array);
  DisposeHandle(h);
}

// A null handle is an error (-1), but a list with a count of 0 or below succeeds and leaves the
// array null. In the last row the count says 3 and the handle ends inside the second entry: its
// name claims 9 characters and only "Cut" follows. The first entry is kept and the broken one
// dropped.
TEST_F(FontList, EmptyShortAndMissingLists) {
  fontlink::VArray array = nullptr;
  EXPECT_EQ(ExtractFontDataToArray(nullptr, &array), -1);
  struct Row {
    const char* name;
    std::string pack;
    int32_t records;  // -1: no array
  } rows[] = {
      {"count 0", "struct.pack(\"=h\", 0)", -1},
      {"negative count", "struct.pack(\"=h\", -2)", -1},
      {"entries past the handle", "struct.pack(\"=hhh5p5phh\", 3, 7, 0, b\"Body\", b\"Body\", 8, 0) + b\"\\x09Cut\"", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Handle h = ToHandle(Python(r.pack));
    fontlink::VArray a = nullptr;
    EXPECT_EQ(ExtractFontDataToArray(h, &a), 0);
    if (r.records < 0) {
      EXPECT_EQ(a, nullptr);
    } else {
      EXPECT_EQ(VA_GetCount(a), r.records);
    }
    // Still null for the first two rows, so VA_Dispose is also called with null.
    VA_Dispose(a);
    DisposeHandle(h);
  }
}

class FilePath : public fontlink::test::LinkedTest {
 protected:
  // The base class goes first. The folder and both files named Body are made before the directory
  // is mounted as HD, one file two folders deep and one at the root.
  void SetUp() override {
    LinkedTest::SetUp();
    root_ = disk() + "-HD";
    std::filesystem::create_directories(root_ + "/Library/Fonts");
    std::ofstream(root_ + "/Library/Fonts/Body") << "x";
    std::ofstream(root_ + "/Body") << "x";
    hd_ = cl::MountVolume("HD", root_, false);
  }
  // Undoes SetUp in reverse: the volume is unmounted before its directory is deleted.
  void TearDown() override {
    cl::UnmountVolume(hd_);
    std::filesystem::remove_all(root_);
    LinkedTest::TearDown();
  }
  // Uses EXPECT because ASSERT cannot return from a function with a value; on failure the caller
  // gets a spec that may still be zeroed.
  FSSpec Spec(const std::string& rel) {
    FSSpec s{};
    EXPECT_EQ(cl::SpecFromPosix(root_ + "/" + rel, &s), 0);
    return s;
  }
  // Measures in font 1 at size 9, then sets font 0 at size 12 whatever was set before.
  static int16_t Width(const std::string& s) {
    TextFont(1);
    TextSize(9);
    const int16_t w = TextWidth(s.data(), 0, int16_t(s.size()));
    TextFont(0);
    TextSize(12);
    return w;
  }
  std::string root_;
  int16_t hd_ = 0;
};

TEST_F(FilePath, WholeAndShortenedPaths) {
  // The limit is the measured width of the wanted text plus 30, so it follows the font's metrics
  // instead of a fixed number.
  const int16_t oneFolder = int16_t(Width("HD:...:Fonts:Body") + 30);
  ASSERT_LT(Width("HD:...:Fonts:Body"), Width("HD:Library:...:Fonts:Body"));
  // A width of 0 asks for the whole path, which then ends in a colon; any other width in the rows
  // gives a path without the final colon. Folders are replaced by "..." from the volume's end, and
  // the folder nearest the file is the last to go, as the width of 31 shows.
  struct Row {
    const char* file;
    bool spacing;
    int16_t width;
    std::string want;
  } rows[] = {
      {"Library/Fonts/Body", false, 0, "HD:Library:Fonts:Body:"},
      {"Library/Fonts/Body", true, 0, "HD : Library : Fonts : Body :"},
      {"Library/Fonts/Body", false, oneFolder, "HD:...:Fonts:Body"},
      {"Library/Fonts/Body", false, 1000, "HD:Library:Fonts:Body"},
      {"Library/Fonts/Body", false, 31, "HD:...:Body"},
      {"Body", false, 0, "HD:Body:"},
      {"Body", false, 1000, "HD:Body"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.file << " " << r.width);
    const FSSpec s = Spec(r.file);
    Str255 first, second;
    EXPECT_EQ(FSpGetFilePath(&s, first, second, r.spacing, r.width), 0);
    EXPECT_EQ(S(first), r.want);
    EXPECT_EQ(second[0], 0);
  }
}

TEST_F(FilePath, LongPathsGoOnInTheSecondString) {
  std::string rel, want;
  // Each folder takes 31 characters with its colon.
  for (char c = 'a'; c < 'a' + 10; ++c) rel += std::string(30, c) + "/";
  std::filesystem::create_directories(root_ + "/" + rel);
  std::ofstream(root_ + "/" + rel + "Body") << "x";
  const FSSpec s = Spec(rel + "Body");
  Str255 first, second;
  ASSERT_EQ(FSpGetFilePath(&s, first, second, 0, 0), 0);
  // HD: and eight folders fit in 255 characters; the ninth does not.
  std::string a = "HD:", b;
  // The break falls between names, never inside one: 3 + 8 * 31 = 251 characters go to the first
  // string. The ninth folder would make 282, so it starts the second string, which gets 2 * 31 + 5
  // = 67.
  for (char c = 'a'; c < 'a' + 10; ++c) (c < 'a' + 8 ? a : b) += std::string(30, c) + ":";
  b += "Body:";
  EXPECT_EQ(S(first), a);
  EXPECT_EQ(S(second), b);
  ASSERT_EQ(FSpGetFilePath(&s, first, nullptr, 0, 0), 0);  // without a second string the rest is left out
  EXPECT_EQ(S(first), a);
}

TEST_F(FilePath, PathsThatCannotBeBuilt) {
  FSSpec volume{};
  // fsRtParID is the parent of a volume's root, so this spec names the volume itself and not a
  // file on it.
  ASSERT_EQ(FSMakeFSSpec(hd_, fsRtParID, reinterpret_cast<const unsigned char*>("\002HD"), &volume), 0);
  Str255 first;
  EXPECT_EQ(FSpGetFilePath(&volume, first, nullptr, 0, 0), fnfErr);
  // The string is filled in even when the call fails: "missing:" and the name from the spec.
  EXPECT_EQ(S(first), "missing:HD");
  FSSpec lost = Spec("Body");
  // The name stays right but the parent id leads to no folder, which gives a different error from
  // the one for the volume.
  lost.parID = 9999;
  EXPECT_EQ(FSpGetFilePath(&lost, first, nullptr, 0, 0), dirNFErr);
  EXPECT_EQ(S(first), "missing:Body");
}

}  // namespace
