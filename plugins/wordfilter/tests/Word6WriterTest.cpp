// Pieces of the Word 6/95 export with the filter's core linked in: the font
// table, Word's colour numbers and an export whose compound file fails.
#include <cstring>

#include "WordFileKit.h"
#include "carbonlite/MacMemory.h"
#include "glue/Records/Font.h"
#include "olestorage/OleStorage.h"
#include "wordfilter/Word6.h"
#include "wordfilter/Word6Export.h"

namespace wordtest {
namespace {

// Gives each test a project with a current layout. The layout belongs to the host model; layout_
// only points to it.
class Word6Writer : public WordFile {
 protected:
  void SetUp() override {
    WordFile::SetUp();
    layout_ = &vfhost::model().newLayout(vfhost::model().newProject("Book"), "Layout 1");
    vfhost::model().makeCurrent(layout_, nullptr);
  }
  void TearDown() override {
    // The table and the creation function are globals, so both are put back for the next test.
    // original_ is null unless a test replaced the function.
    clearw6fonts();
    if (original_) StgCreateDocfileMacExp = original_;
    WordFile::TearDown();
  }
  vfhost::Layout* layout_ = nullptr;
  StgCreateDocfileMac_fn original_ = nullptr;
};

TEST_F(Word6Writer, FontIndexesAndTheEntriesNewFontsAdd) {
  BuildFontTable6();
  ASSERT_TRUE(hasfonttable6);
  // The size before fonts are added. Appended entries begin at this offset, and the table's
  // leading word must keep matching size6[1].
  const int32_t prepared = size6[1];
  EXPECT_EQ(int32_t(fonttable6[0] | fonttable6[1] << 8), prepared);
  // A font of the document's list that has an installed font's name.
  Handle list = nullptr;
  ASSERT_EQ(ad::adfont_771(&list), 0);
  fontlistentry e{};
  // The number differs from that of the installed font while the name is the same, so a lookup by
  // number alone would add Palatino twice.
  e.number = -7;
  e.name[0] = e.altname[0] = 8;
  std::memcpy(e.name + 1, "Palatino", 8);
  std::memcpy(e.altname + 1, "Palatino", 8);
  int32_t size = 0;
  ASSERT_EQ(ad::adfont_768(list, nullptr, &e, nullptr, &size, 2), 0);
  // The list's leading 16-bit word goes up by one for the entry just added.
  ++*reinterpret_cast<int16_t*>(*list);
  struct Case {
    const char* what;
    int16_t font;
    int16_t index;
    int32_t growth;  // of the table since the case before
  } cases[] = {
      {"a prepared font", 20, 3, 0},       // Times
      {"a new font of 8 characters", 16, 6, 15},  // Palatino
      {"the same font again", 16, 6, 0},
      {"another number of that name", -7, 6, 0},
      {"a font the host cannot name", 999, 0, 0},
  };
  int32_t before = prepared;
  // The order matters: case two appends Palatino, and the next two must find it again without
  // growth. The entry takes 6 bytes, 8 characters and a zero, 15 in all. A font without a name
  // falls back to index 0 and adds nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindWordFontId6(c.font), c.index);
    EXPECT_EQ(size6[1] - before, c.growth);
    EXPECT_EQ(int32_t(fonttable6[0] | fonttable6[1] << 8), size6[1]);
    before = size6[1];
  }
  // The first byte, 14, is the entry's length without itself.
  const std::vector<uint8_t> entry(fonttable6.begin() + prepared, fonttable6.end());
  const std::vector<uint8_t> want = {14, 0, 0, 0, 0, 0, 'P', 'a', 'l', 'a', 't', 'i', 'n', 'o', 0};
  EXPECT_EQ(entry, want);
}

TEST_F(Word6Writer, WordColourNumbers) {
  // Adds a colour to the current layout under a number of the test's choosing, with 16-bit red,
  // green and blue.
  auto add = [&](int16_t number, const char* name, uint16_t r, uint16_t g, uint16_t b) {
    vfhost::Color& c = layout_->colors.emplace_back();
    c.number = number;
    c.name = name;
    c.own.model = FourCC("VRGB");
    c.own.block.length = 7;
    c.own.block.component[0] = r;
    c.own.block.component[1] = g;
    c.own.block.component[2] = b;
  };
  add(8, "Dark Green", 0, 0x8000, 0);  // item 12 of the list
  add(9, "Brick", 0xFFFF, 0, 0);
  add(10, "Night", 1, 2, 3);
  add(11, "Sea", 0x2000, 0x9000, 0xF000);
  add(12, "Lime", 0xB000, 0xF000, 0x1000);
  struct Case {
    int16_t color;
    Fixed shade;
    uint8_t word;
  } cases[] = {
      {0, 0x10000, 8}, {1, 0x10000, 1}, {2, 0x10000, 6}, {7, 0x10000, 7}, {8, 0x10000, 11},
      {9, 0x10000, 6},    // pure red
      {10, 0x10000, 15},  // components averaging below 5
      {11, 0x10000, 2},   // blue largest, green above red (swapped), green and red dark: entry 43
      {12, 0x10000, 7},   // green largest, red light, blue dark: entry 17
      {9, 0, 16},         // white at shade 0: entry 0
  };
  // A shade of 0x10000 is 1.0, the full colour. The same colour 9 gives 6 at full shade and 16 at
  // shade 0, where nothing of the red is left. Colour 10 averages (1 + 2 + 3) / 3 = 2 and so
  // counts as dark.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.color << " at " << c.shade);
    EXPECT_EQ(wordcolor6(c.color, c.shade), c.word);
  }
}

// A compound file whose "WordDocument" writes or whose commit fail.
class FailingStream : public IStream {
 public:
  explicit FailingStream(IStream* s) : s_(s) {}
  // Deletes the wrapper whatever count the wrapped stream returns, so it suits a single holder who
  // releases it once. The count is kept in a local because the object is gone by the return.
  uint32_t Release() override {
    uint32_t n = s_->Release();
    delete this;
    return n;
  }
  HRESULT Read(void* b, uint32_t n, uint32_t* got) override { return s_->Read(b, n, got); }
  // Reports 0 bytes done along with the error, so a caller that looks at either one sees the
  // failure.
  HRESULT Write(const void*, uint32_t, uint32_t* done) override {
    if (done) *done = 0;
    return STG_E_MEDIUMFULL;
  }
  HRESULT Seek(int64_t m, uint32_t o, uint64_t* p) override { return s_->Seek(m, o, p); }
  HRESULT Commit(uint32_t f) override { return s_->Commit(f); }

 private:
  IStream* s_;
};
class FailingStorage : public IStorage {
 public:
  // writes picks the failure: true makes writes to "WordDocument" fail and lets the commit
  // through, false lets the writes through and fails the commit.
  FailingStorage(IStorage* s, bool writes) : s_(s), writes_(writes) {}
  uint32_t Release() override {
    uint32_t n = s_->Release();
    delete this;
    return n;
  }
  HRESULT CreateStream(const char* name, uint32_t mode, uint32_t a, uint32_t b, IStream** out) override {
    HRESULT r = s_->CreateStream(name, mode, a, b, out);
    // Wraps a stream only if it was created, as *out is usable only then. Streams of other names
    // write normally.
    if (r >= 0 && writes_ && !std::strcmp(name, "WordDocument")) *out = new FailingStream(*out);
    return r;
  }
  HRESULT OpenStream(const char* name, void* a, uint32_t mode, uint32_t b, IStream** out) override {
    return s_->OpenStream(name, a, mode, b, out);
  }
  HRESULT Commit(uint32_t f) override { return writes_ ? s_->Commit(f) : STG_E_WRITEFAULT; }

 private:
  IStorage* s_;
  bool writes_;
};
// The hook is a plain function pointer and carries no state, so the real function and the chosen
// failure are kept in globals.
StgCreateDocfileMac_fn gCreate = nullptr;
bool gFailWrites = true;
HRESULT FailingCreate(const char* name, int16_t v, int32_t d, uint32_t c, uint32_t t, uint32_t m, uint32_t r,
                      IStorage** out) {
  HRESULT h = gCreate(name, v, d, c, t, m, r, out);
  // The real file is created first, so the export has something on disk to clean up when it fails
  // later.
  if (h >= 0) *out = new FailingStorage(*out, gFailWrites);
  return h;
}

TEST_F(Word6Writer, AFailingCompoundFileFailsTheExportAndLeavesNoTemporaryFile) {
  vfhost::Box& box = vfhost::model().addTextBox(*layout_, "Some text.\r");
  vfhost::model().makeCurrent(layout_, &box);
  // Saved before the hook is replaced; in the other order FailingCreate would call itself.
  // TearDown restores from original_, also when a check ends the test early.
  original_ = gCreate = StgCreateDocfileMacExp;
  StgCreateDocfileMacExp = &FailingCreate;
  for (bool writes : {true, false}) {
    SCOPED_TRACE(writes ? "a failed write" : "a failed commit");
    gFailWrites = writes;
    const std::string path = Documents() + "/out.doc";
    // The unnamed stream closes at the end of the statement, so the old file is complete on disk
    // before the export begins.
    std::ofstream(path) << "before";
    // The range 0 to 11 covers the whole text, the final return included.
    vfhost::ExportResult r = exportStory(box.ref, {0, 11}, FourCC("W6BN"), 0, path);
    EXPECT_EQ(r.result, -1);
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(Documents()))
      if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename());
    // Only the file that was there before may remain; names that start with a dot are left out of
    // the count.
    EXPECT_EQ(names, std::vector<std::string>{"out.doc"});
    // Clears the error of the first round so the second starts without it.
    fserr = 0;
  }
}

}  // namespace
}  // namespace wordtest
