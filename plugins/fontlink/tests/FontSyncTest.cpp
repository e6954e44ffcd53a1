// FontSync records in a document's slugs, read back by Python's struct; the
// references' digests checked against fontTools' reading of the font files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Python.h"
#include "TestEntry.h"
#include "carbonlite/FontSync.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/MacMemory.h"
#include "fontlink/FontSync.h"
#include "fontlink/Preferences.h"

namespace {

using fontlink::FontSyncRecord;
using fontlink::test::Python;

// kSansAgain is a second family on the same font file as kSans, so two records can differ by name
// alone.
constexpr int16_t kSans = 3101, kSerif = 3102, kSansAgain = 3103;
// The slug at kBase holds the number of records; the records themselves have the ids from kBase +
// 1 on.
constexpr uint32_t kBase = fontlink::kFontSyncCountSlug;

// The literals passed in carry their length as an octal escape, so \013 is 11 for "DejaVu Sans".
// An octal escape ends after three digits, so it can't swallow the letters that follow.
const unsigned char* P(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

class FontSync : public fontlink::test::LinkedTest {
 protected:
  void SetUp() override {
    LinkedTest::SetUp();
    layout_ = &model().newLayout(model().newProject("P"), "L");
    layout_->paraStyleSheets.clear();
    layout_->charStyleSheets.clear();
    // The calls that store, find and update slugs take no document argument; they work on the
    // current layout, so it must be set before any of them.
    model().makeCurrent(layout_);
    std::filesystem::create_directories(disk() + "/Library/Fonts");
    AddFace(kSans, "DejaVu Sans", "DejaVuSans.ttf");
    AddFace(kSerif, "DejaVu Serif", "DejaVuSerif.ttf");
    AddFace(kSansAgain, "DejaVu Sans Again", "DejaVuSans.ttf");
  }
  void TearDown() override {
    for (int16_t f : {kSans, kSerif, kSansAgain}) cl::test::RemoveFontFamily(f);
    LinkedTest::TearDown();
  }
  // A failed ASSERT leaves only this function, and SetUp goes on with the next face.
  void AddFace(int16_t family, const std::string& name, const std::string& file) {
    const std::string path = disk() + "/Library/Fonts/" + file;
    // copy_file fails on an existing target, and the third face uses the file that the first one
    // already copied.
    if (!std::filesystem::exists(path)) std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/" + file, path);
    FSSpec s{};
    ASSERT_EQ(cl::SpecFromPosix(path, &s), 0);
    cl::test::AddFontFace({family, name, 0, FourCC("true"), name, s});
  }
  // A reference to the layout's own map: tests write through it to plant records, and indexing it
  // with [] creates a missing id.
  std::map<uint32_t, std::string>& Slugs() { return *model().slugs(layout_->slugs); }
  // Python's reading of a stored form: the record's fields, then what follows.
  std::string Decode(const std::string& bytes) {
    const std::string file = disk() + "/slug";
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before Python opens the file.
    std::ofstream(file, std::ios::binary) << bytes;
    // The fields before the reference take 160 bytes, with the reference's size at offset 152. The
    // slice starts at 160 plus that size and yields the four bytes just after the reference. The
    // result is the text of a Python tuple: tag, family, font number, name, two numbers, reference
    // size, total length and those four bytes.
    const auto out = Python(
        "(lambda d: repr(struct.unpack_from(\">4sh2xi128pII4xi4x\", d) + (len(d), d[160+struct.unpack_from(\">i\", "
        "d, 152)[0]:][:4])).encode())(open(\"" + file + "\", \"rb\").read())");
    return std::string(out.begin(), out.end());
  }
  std::string Count() {
    // Looked up with find, since [] would create the slug that the test wants to see missing.
    auto it = Slugs().find(kBase);
    if (it == Slugs().end()) return "none";
    const std::string file = disk() + "/count";
    std::ofstream(file, std::ios::binary) << it->second;
    const auto out = Python("repr(struct.unpack(\">i\", open(\"" + file + "\", \"rb\").read())[0]).encode()");
    return std::string(out.begin(), out.end());
  }
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(FontSync, RecordsOfKnownAndUnknownFonts) {
  // A font that isn't installed still gets a record, with family -6969 and no reference. "chicago"
  // in lower case finds family 0, so names match without regard to case.
  struct Row {
    const char* name;
    int16_t family;
    bool reference;
  } rows[] = {{"\007Nowhere", -6969, false}, {"\013DejaVu Sans", kSans, true}, {"\007chicago", 0, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name + 1);
    FontSyncRecord rec;
    ASSERT_EQ(CreateFontSyncRecord(P(r.name), 12, &rec), 0);
    EXPECT_EQ(rec.family, r.family);
    EXPECT_EQ(rec.reference != nullptr, r.reference);
    Handle h = nullptr;
    ASSERT_EQ(FlattenFontSyncRecord(&rec, &h), 0);
    const std::string bytes(*h, size_t(GetHandleSize(h)));
    const std::string name(reinterpret_cast<const char*>(r.name + 1), r.name[0]);
    const std::string size = std::to_string(rec.referenceSize);
    // 160 bytes of fields, the reference, and 64 bytes after it make 224 plus the reference's
    // size. Without a reference the length is exactly 224.
    EXPECT_EQ(bytes.size(), 224u + size_t(rec.referenceSize));
    EXPECT_EQ(Decode(bytes), "(b'fSnk', " + std::to_string(r.family) + ", 12, b'" + name + "', 3880526400, 3880526400, " +
                                 size + ", " + std::to_string(bytes.size()) + ", b'" +
                                 (r.reference ? "zEND" : std::string("\\x00\\x00\\x00\\x00")) + "')");
    FontSyncRecord back;
    ASSERT_EQ(UnflattenFontSyncRecord(h, &back), 0);
    EXPECT_EQ(back.family, r.family);
    EXPECT_EQ(back.reference != nullptr, r.reference);
    // Left out for the unknown font, because two records without references have nothing to score.
    if (r.reference) {
      EXPECT_EQ(RateFontSyncRecordMatch(&rec, &back), 20);
    }
    DisposeFontSyncRecord(&back);
    DisposeFontSyncRecord(&rec);
    DisposeHandle(h);
  }
  // Counts references across all rows, so a record or its unflattened copy that kept one would
  // show up here.
  EXPECT_EQ(cl::test::LiveFontSyncReferences(), 0);
}

TEST_F(FontSync, TheReferenceDigestsTheFontFilesTables) {
  FontSyncRecord rec;
  ASSERT_EQ(CreateFontSyncRecord(P("\013DejaVu Sans"), 1, &rec), 0);
  std::vector<uint8_t> flat(size_t(rec.referenceSize));
  // Passed in as the room in the buffer, which is sized from the record's own referenceSize.
  ByteCount n = ByteCount(flat.size());
  ASSERT_EQ(FNSReferenceFlatten(rec.reference, flat.data(), &n), 0);
  const std::string font = disk() + "/Library/Fonts/DejaVuSans.ttf";
  // The script builds the expected bytes from the family name and the font file without using the
  // code under test, so the whole blob can be compared.
  const auto want = fontlink::test::PythonScript(FONTLINK_TEST_DIR "/reference_blob.py", {"DejaVu Sans", font});
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(flat, want);
  DisposeFontSyncRecord(&rec);
}

TEST_F(FontSync, ScoresOfMatches) {
  FontSyncRecord sans, again, serif;
  ASSERT_EQ(CreateFontSyncRecord(P("\013DejaVu Sans"), 1, &sans), 0);
  ASSERT_EQ(CreateFontSyncRecord(P("\021DejaVu Sans Again"), 1, &again), 0);
  ASSERT_EQ(CreateFontSyncRecord(P("\014DejaVu Serif"), 2, &serif), 0);
  EXPECT_EQ(RateFontSyncRecordMatch(&sans, &sans), 20);
  EXPECT_EQ(RateFontSyncRecordMatch(&sans, &again), 19);  // the same file under another name
  EXPECT_LT(RateFontSyncRecordMatch(&sans, &serif), 19);
  // References that differ in chosen parts, packed here.
  struct Row {
    const char* name;
    std::string pack;
    int32_t score;
  } rows[] = {
      {"same", "b\"ab\", b\"true\", 5, 1, 2, 3, 4", 20},
      {"technology", "b\"ab\", b\"OTTO\", 5, 1, 2, 3, 4", 13},
      {"name and kerning", "b\"xy\", b\"true\", 5, 1, 2, 9, 4", 14},
      {"glyphs", "b\"ab\", b\"true\", 6, 1, 2, 3, 4", 19},
      {"metrics", "b\"ab\", b\"true\", 5, 1, 9, 3, 4", 18},
      {"all", "b\"xy\", b\"OTTO\", 6, 9, 9, 9, 9", 2},
  };
  auto make = [](const std::string& args, FontSyncRecord* r) {
    // Lays out a flattened reference by hand, big-endian: the tag, a short of 1, a length byte and
    // the name, four bytes of technology, the glyph count and four 8-byte numbers. With a
    // two-letter name that is 47 bytes.
    const auto blob = Python("(lambda n, t, g, *d: b\"FNSr\" + struct.pack(\">HB\", 1, len(n)) + n + t + "
                             "struct.pack(\">H4Q\", g, *d))(" + args + ")");
    // Only the reference is filled in below, so the other fields get their values here.
    InitFontSyncRecord(r);
    return FNSReferenceUnflatten(blob.data(), ByteCount(blob.size()), &r->reference);
  };
  FontSyncRecord base;
  // Built from the first row, so that row compares two separate but equal references.
  ASSERT_EQ(make(rows[0].pack, &base), 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FontSyncRecord other;
    ASSERT_EQ(make(r.pack, &other), 0);
    EXPECT_EQ(RateFontSyncRecordMatch(&base, &other), r.score);
    DisposeFontSyncRecord(&other);
  }
  FontSyncRecord none;
  InitFontSyncRecord(&none);
  EXPECT_EQ(RateFontSyncRecordMatch(&base, &none), 0);  // nothing to compare is no match
  for (FontSyncRecord* r : {&base, &sans, &again, &serif}) DisposeFontSyncRecord(r);
}

TEST_F(FontSync, StoringReplacesARecordOfTheSameName) {
  FontSyncRecord a, b;
  ASSERT_EQ(CreateFontSyncRecord(P("\013DejaVu Sans"), 4, &a), 0);
  ASSERT_EQ(StoreFontSyncSlug(&a), 0);
  EXPECT_EQ(Count(), "1");
  // Differs from the stored name only in case, and must still replace that record: the count stays
  // at 1 and no second id appears.
  ASSERT_EQ(CreateFontSyncRecord(P("\013dejavu sans"), 9, &b), 0);
  ASSERT_EQ(StoreFontSyncSlug(&b), 0);
  EXPECT_EQ(Count(), "1");
  EXPECT_EQ(Slugs().count(kBase + 2), 0u);
  uint32_t id = 0;
  EXPECT_EQ(FindFontSyncSlugID(P("\013DEJAVU SANS"), &id), 0);
  EXPECT_EQ(id, kBase + 1);
  FontSyncRecord found;
  ASSERT_EQ(FindFontSyncSlug(P("\013DejaVu Sans"), &found), 0);
  // The font number tells the two records apart: 9 comes from the second one, 4 would mean the
  // first was still there.
  EXPECT_EQ(found.fontNumber, 9);
  EXPECT_EQ(RateFontSyncRecordMatch(&found, &a), 20);
  // One entry for each of the two stores, the replacing one included.
  EXPECT_EQ(layout_->changes, std::vector<int16_t>({3, 3}));
  for (FontSyncRecord* r : {&a, &b, &found}) DisposeFontSyncRecord(r);
  EXPECT_EQ(FindFontSyncSlugID(P("\005Other"), &id), fontlink::kNoFontSync);
  // A failed search also clears the id left from the earlier hit.
  EXPECT_EQ(id, 0u);
}

TEST_F(FontSync, SearchesStopAfter4999IdsAndStoresAtTheLimit) {
  FontSyncRecord far;
  ASSERT_EQ(CreateFontSyncRecord(P("\003Far"), 1, &far), 0);
  Handle h = nullptr;
  ASSERT_EQ(FlattenFontSyncRecord(&far, &h), 0);
  // The flattened bytes don't contain their slug's id, so the same copy can be planted at any
  // position.
  const std::string stored(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  DisposeFontSyncRecord(&far);
  // The length is given because the bytes start with zeros, which would end a plain C string at
  // once.
  Slugs()[kBase] = std::string("\x00\x00\x17\x70", 4);  // 6000
  uint32_t id = 0;
  // Within the count of 6000 but one past the last id searched, so it isn't found; the same record
  // at 4999 is.
  Slugs()[kBase + 5000] = stored;
  EXPECT_EQ(FindFontSyncSlugID(P("\003Far"), &id), fontlink::kNoFontSync);
  Slugs()[kBase + 4999] = stored;
  EXPECT_EQ(FindFontSyncSlugID(P("\003Far"), &id), 0);
  EXPECT_EQ(id, kBase + 4999);
  // A count of 5000 leaves no room for another record.
  Slugs()[kBase] = std::string("\x00\x00\x13\x88", 4);
  // The count just written, 0x1388, is 5000.
  FontSyncRecord more;
  ASSERT_EQ(CreateFontSyncRecord(P("\004More"), 1, &more), 0);
  EXPECT_EQ(StoreFontSyncSlug(&more), 5001);
  DisposeFontSyncRecord(&more);
}

TEST_F(FontSync, UpdatingBeforeASaveKeepsTheRecordsOfTheDocumentsFonts) {
  // Plants a record straight into the map without touching the count, which lets the test make
  // gaps that storing would not. All are given font number 1, so a later change of number shows
  // that a record was rewritten.
  auto put = [&](const char* name, uint32_t at) {
    FontSyncRecord r;
    ASSERT_EQ(CreateFontSyncRecord(P(name), 1, &r), 0);
    Handle h = nullptr;
    ASSERT_EQ(FlattenFontSyncRecord(&r, &h), 0);
    Slugs()[at] = std::string(*h, size_t(GetHandleSize(h)));
    DisposeHandle(h);
    DisposeFontSyncRecord(&r);
  };
  // Records with a gap: "Gone" at 1, "DejaVu Serif" at 3; the count says 2.
  put("\004Gone", kBase + 1);
  put("\014DejaVu Serif", kBase + 3);
  Slugs()[kBase] = std::string("\x00\x00\x00\x02", 4);
  // The document's list: DejaVu Sans and DejaVu Serif, and a font it lacks.
  const auto list = Python("struct.pack(\"=hhh12p12phh13p13phh5p5p\", 3, 5, 0, b\"DejaVu Sans\", b\"DejaVu Sans\", 6, "
                           "0, b\"DejaVu Serif\", b\"DejaVu Serif\", -2, 0, b\"Lost\", b\"Lost\")");
  ASSERT_FALSE(list.empty());
  ASSERT_EQ(PtrToHand(list.data(), &layout_->fontList, Size(list.size())), 0);
  ASSERT_EQ(UpdateFontSyncSlugsForDocument(), 0);
  // The count is of records, not the highest id: one was deleted and one added, so it stays at 2
  // although the last id is 4.
  EXPECT_EQ(Count(), "2");
  EXPECT_EQ(Slugs().count(kBase + 1), 0u);  // Gone went
  // Serif was replaced where it was; Sans, new, went past it (id 3 = count
  // + 1 holds a record of another name) to id 4.
  ASSERT_EQ(Slugs().count(kBase + 3), 1u);
  // The number after the name's comma is the one in the document's list, 6, in place of the 1 that
  // was planted.
  EXPECT_NE(Decode(Slugs()[kBase + 3]).find(", 6, b'DejaVu Serif'"), std::string::npos);
  uint32_t id = 0;
  ASSERT_EQ(FindFontSyncSlugID(P("\013DejaVu Sans"), &id), 0);
  EXPECT_EQ(id, kBase + 4);
  EXPECT_NE(Decode(Slugs()[id]).find(", 5, b'DejaVu Sans'"), std::string::npos);
  EXPECT_EQ(FindFontSyncSlugID(P("\004Lost"), &id), fontlink::kNoFontSync);
  EXPECT_EQ(cl::test::LiveFontSyncReferences(), 0);
}

TEST_F(FontSync, AListOfNoFontsDeletesEveryRecord) {
  FontSyncRecord r;
  ASSERT_EQ(CreateFontSyncRecord(P("\013DejaVu Sans"), 1, &r), 0);
  ASSERT_EQ(StoreFontSyncSlug(&r), 0);
  DisposeFontSyncRecord(&r);
  layout_->fontList = NewHandleClear(2);  // a count of 0
  ASSERT_EQ(UpdateFontSyncSlugsForDocument(), 0);
  EXPECT_EQ(Slugs().count(kBase + 1), 0u);
  // The count slug is kept and set to 0 rather than removed, or this would read "none".
  EXPECT_EQ(Count(), "0");
}

// Both switches must be on. The system's is turned off and on again before the preference is
// cleared, so each is seen to be enough by itself to disable FontSync.
TEST_F(FontSync, EnabledByThePreferenceAndTheSystem) {
  PreferencesStartup();
  EXPECT_TRUE(FontSyncEnabled());
  cl::test::SetFontSyncEnabled(false);
  EXPECT_FALSE(FontSyncEnabled());
  cl::test::SetFontSyncEnabled(true);
  SetPreference_fontSync(0);
  EXPECT_FALSE(FontSyncEnabled());
}

}  // namespace
