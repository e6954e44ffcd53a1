// The filter driver with the test filters (probes/TestFilter.cpp): import,
// append and export as the model and the call log show them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"
#include "ProgramKit.h"

namespace vfhost {
namespace {

using Names = std::vector<std::string>;

// The only case that asks for other than the default options passes 0x40000000 here, which sends
// the filter to the I/O buffer.
ImportOptions Reading(int32_t readflags) {
  ImportOptions o;
  o.readflags = readflags;
  return o;
}

// The type file() gives by default. Of the two filters loaded, testfilter is the one that claims
// it.
constexpr OSType kType = FourCC("VTST");
constexpr OSType kCreator = FourCC("VTFC");

// Each test starts with both filters loaded and one empty text box made current. An import goes
// into the model's current box while text() reads box_, so a test that switches boxes must change
// both together.
class FilterDriver : public HostTest {
 public:
  void SetUp() override {
    HostTest::SetUp();
    // testfilter2 registers first: it is asked first and declines VTST.
    ASSERT_TRUE(load("testfilter2").setUp());
    // The load order fixes the order of the registries and of the questions: index 0 in imports,
    // exports and signatures belongs to testfilter2 and index 1 to testfilter. Swapping the two
    // loads breaks the checks that use these indices.
    ASSERT_TRUE(load("testfilter").setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  // A file of the Documents folder with that type and contents.
  std::string file(const std::string& name, const std::string& contents, OSType type = kType) {
    std::string path = disk() + "/Documents/" + name;
    FSSpec spec{};
    // fnfErr is the wanted answer: the spec is filled in for a file that does not exist yet. A
    // name therefore serves once per test, and a second call with it fails here. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(cl::SpecFromPosix(path, &spec), fnfErr);
    EXPECT_EQ(FSpCreate(&spec, kCreator, type, 0), noErr);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    // FSWrite takes the count by pointer and writes back how many bytes it wrote, so it needs a
    // variable of its own.
    int32_t n = int32_t(contents.size());
    EXPECT_EQ(FSWrite(ref, &n, contents.data()), noErr);
    FSClose(ref);
    return path;
  }
  std::string read(const std::string& path) {
    FSSpec spec{};
    int16_t ref = 0;
    int32_t eof = 0;
    // The open is tried only when the spec resolves. A file that cannot be opened gives
    // "<missing>", which keeps it apart from one that exists but is empty and gives "".
    if (cl::SpecFromPosix(path, &spec) || FSpOpenDF(&spec, fsRdPerm, &ref)) return "<missing>";
    // The file's length goes straight into FSRead as the number of bytes wanted.
    GetEOF(ref, &eof);
    std::string s(size_t(eof), '\0');
    FSRead(ref, &eof, s.data());
    FSClose(ref);
    return s;
  }
  // The text in the handle has no terminator, so its length comes from the handle's size.
  std::string text() const { return std::string(*box_->story->text, size_t(GetHandleSize(box_->story->text))); }
  // The callbacks of the filters since the mark, by code.
  Names callbacks(size_t mark) {
    Names out;
    // rfind with position 0 matches only at the start of the name, so this is a prefix test; other
    // log entries are dropped and the order is kept.
    for (auto& n : log().names(mark))
      if (n.rfind("cb ", 0) == 0) out.push_back(n);
    return out;
  }
  // Finds the first registration of testfilter at 10000 or above and counts on from there, so the
  // filter must register its private codes in a row, start step first. If that first code were
  // 10000, code(2) would be 10002. Gives -1 when there is no such registration.
  int32_t code(int k) {
    for (auto& r : host().plugin("testfilter")->registrations)
      if (r.code >= 10000) return r.code + k;  // its private codes: start, read, end, append
    return -1;
  }
  // Spells a private callback as the log does: with a start code of 10000, cb(1) is "cb 10001
  // TFLT".
  std::string cb(int k) { return "cb " + std::to_string(code(k)) + " TFLT"; }

  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
};

TEST_F(FilterDriver, Imports) {
  // Named character and paragraph sets that the chunk lines refer to, put in front of every case's
  // input.
  const std::string kSets = "char plain\nchar big size=24\npara left\npara right align=2 tabs=36:0,72:2\n";
  struct Case {
    const char* what;
    std::string input;
    ImportOptions options;
    std::string text;
    std::function<void(FilterDriver&, const ImportResult&)> check;
  };
  // Placed in the I/O buffer for every case, not just the one that asks for it: a filter that read
  // the buffer unasked would insert "buffer" and fail the text check.
  std::string buffered = kSets + "chunk plain left 0 0 buffer\n";
  const Case cases[] = {
      {"a first filter declines, the second claims", kSets + "chunk plain left 0 0 Hi\n", {}, "Hi",
       [](FilterDriver&, const ImportResult& r) {
         EXPECT_EQ(r.plugin, "testfilter");
         EXPECT_EQ(r.filterName, "Test text");
         EXPECT_EQ(r.result, 0);
         // One chunk takes two read steps and the three chunks of the next case take four: one
         // step more than there are chunks.
         EXPECT_EQ(r.readSteps, 2);
       }},
      {"600 bytes in chunks are one paragraph",
       kSets + "chunk plain left 0 0 " + std::string(200, 'a') + "\nchunk plain left 0 0 " + std::string(200, 'b') +
           "\nchunk plain left 0 0 " + std::string(200, 'c') + "\n",
       {}, std::string(200, 'a') + std::string(200, 'b') + std::string(200, 'c'),
       [](FilterDriver& t, const ImportResult& r) {
         EXPECT_EQ(r.readSteps, 4);
         // Chunk borders are not paragraph ends: there is no \r in the 600 bytes, and equal
         // attributes join into one run.
         EXPECT_EQ(t.box_->story->paraRuns.size(), 1u);
         EXPECT_EQ(t.box_->story->charRuns.size(), 1u);
         EXPECT_EQ(r.textend, 600);
       }},
      {"count -1 at the start: no read step, the end step", kSets + "start -1\nchunk plain left 0 0 x\n", {}, "",
       [](FilterDriver&, const ImportResult& r) {
         EXPECT_EQ(r.startCount, -1);
         EXPECT_EQ(r.readSteps, 0);
       }},
      {"cancelled is recorded", kSets + "cancel\n", {}, "",
       [](FilterDriver&, const ImportResult& r) { EXPECT_TRUE(r.cancelled); }},
      {"textend follows the text and moves back with the filter",
       kSets + "chunk plain left 0 0 abc\nback 1\nchunk big left 0 0 d\n", {}, "abd",
       [](FilterDriver& t, const ImportResult& r) {
         // Three characters, one taken back, one added: 3 - 1 + 1 = 3.
         EXPECT_EQ(r.textend, 3);
         auto& runs = t.box_->story->charRuns;
         ASSERT_EQ(runs.size(), 2u);
         // A run is a pair of an index into the layout's sets and a length. Here "ab" is the first
         // run and "d" the second, of length 1.
         EXPECT_EQ(runs[1].second, 1);
         // Sizes are 16.16 fixed point, so size=24 is held as 24 << 16. Tab positions below are
         // held the same way.
         EXPECT_EQ(t.layout_->charSets[size_t(runs[1].first)].size, 24 << 16);
       }},
      {"a paragraph touched by three chunks takes the last one's",
       kSets + "chunk plain left 0 0 one \nchunk big left 0 0 two \nchunk plain right 0 0 three\\rnext\n", {},
       "one two three\rnext",
       [](FilterDriver& t, const ImportResult&) {
         auto& runs = t.box_->story->paraRuns;
         ASSERT_EQ(runs.size(), 1u);  // "next" is touched by the last chunk too
         const paraattrib& p = t.layout_->paraSets[size_t(runs[0].first)];
         EXPECT_EQ(p.align, 2);
         // A negative tabindex would be used as an index two lines on, so the check has to stop
         // the case here.
         ASSERT_GE(p.tabindex, 0);
         auto& tabs = t.layout_->tabSpecs[size_t(p.tabindex)];
         ASSERT_EQ(tabs.size(), 2u);
         EXPECT_EQ(tabs[1].position, 72 << 16);
         // The second tab was given as 72:2, position 72 and kind 2.
         EXPECT_EQ(tabs[1].kind, 2);
       }},
      {"the I/O buffer, not the file", kSets + "chunk plain left 0 0 file\n", Reading(0x40000000), "buffer",
       [](FilterDriver&, const ImportResult& r) { EXPECT_EQ(r.answer.requestflags, 0x40000000); }},
      {"a failing read step keeps what came before", kSets + "chunk plain left 0 0 ab\nfail -36\nchunk plain left 0 0 c\n",
       {}, "ab", [](FilterDriver&, const ImportResult& r) { EXPECT_EQ(r.result, -36); }},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A number per case keeps the names apart, since file() accepts only a name that is not taken.
    std::string path = file("in" + std::to_string(k++), c.input);
    filters().ioInput = buffered;
    // The read position goes back to the start, as an earlier case may have moved it.
    filters().ioInputAt = 0;
    // A fresh box per case, so that the text and runs checked come from this import alone. box_
    // moves along with the current box because text() and the check functions look at it.
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    // Taken after the box is set up and right before the import, so the names that follow belong
    // to this import.
    size_t mark = log().mark();
    ImportResult r = importFile(path, c.options);
    EXPECT_EQ(text(), c.text);
    c.check(*this, r);
    Names cbs = callbacks(mark);
    // Guards the three indexed checks below: two filters asked, then the start step.
    ASSERT_GE(cbs.size(), 3u);
    EXPECT_EQ(cbs[0], "cb 98 TFL2");
    EXPECT_EQ(cbs[1], "cb 98 TFLT");
    EXPECT_EQ(cbs[2], cb(0));
    EXPECT_EQ(cbs.back(), cb(2)) << "the end step always runs";
    // The step count in the result must agree with the log, also for the count of -1, where both
    // are 0.
    EXPECT_EQ(std::count(cbs.begin(), cbs.end(), cb(1)), r.readSteps);
  }
}

TEST_F(FilterDriver, AFileNoFilterClaimsInsertsNothing) {
  std::string path = file("plain.txt", "chunk plain left 0 0 Hi\n", FourCC("TEXT"));
  size_t mark = log().mark();
  ImportResult r = importFile(path);
  EXPECT_EQ(r.result, kNoFilter);
  EXPECT_EQ(text(), "");
  // Both filters are asked and that is all: no start, read or end step follows.
  EXPECT_EQ(callbacks(mark), (Names{"cb 98 TFL2", "cb 98 TFLT"}));
}

TEST_F(FilterDriver, ASuffixNamesTheType) {
  // Type 0 leaves just the suffix to go by; .vtst is the one testfilter offers.
  std::string path = file("typeless.vtst", "char c\npara p\nchunk c p 0 0 Hi\n", 0);
  EXPECT_EQ(importFile(path).result, 0);
  EXPECT_EQ(text(), "Hi");
}

int32_t CheckType(void* record) {
  auto* r = static_cast<checkfiletyperec*>(record);
  // filename is a Pascal string whose first byte is its length, and 6 is the length of "noname".
  // Any other type or length returns 0, which leaves the question unanswered.
  if (r->checktype != FourCC("VTST") || r->filename[0] != 6) return 0;
  r->istype = 1;
  return ADERR_HANDLED;
}

// A file of no type or suffix the filters offered: a file-type check of
// another plug-in names its type.
TEST_F(FilterDriver, AFileTypeCheckNamesTheType) {
  host().addFake(FourCC("CHKT")).on(ADCB_CHECKFILETYPE, CheckType);
  std::string path = file("noname", "char c\npara p\nchunk c p 0 0 Hi\n", 0);
  size_t mark = log().mark();
  EXPECT_EQ(importFile(path).result, 0);
  EXPECT_EQ(text(), "Hi");
  // The file-type check comes before either filter is asked whether it can read the file.
  EXPECT_EQ(callbacks(mark)[0], "cb 140 CHKT");
}

TEST_F(FilterDriver, TabsHandleLetGoOf) {
  // A host that has let go clears the field; the filter still owns and frees
  // its handles (LeakSanitizer sees a handle freed twice or never).
  std::string path = file("tabs", "char c\npara p tabs=10,20\nchunk c p 0 0 a\\r\nchunk c p 0 0 b\\r\n");
  ImportOptions o;
  o.releaseTabs = true;
  EXPECT_EQ(importFile(path, o).result, 0);
  // Both chunks use the paragraph set p, so its tabs are recorded once.
  EXPECT_EQ(layout_->tabSpecs.size(), 1u);
}

TEST_F(FilterDriver, AppendsStyleSheets) {
  std::string path = file("styles", "pstyle Body\npstyle Normal\ncstyle Emphasis\n");
  AppendResult r = appendStyles(path);
  EXPECT_EQ(r.result, 0);
  ASSERT_EQ(r.paraStyles.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.paraStyles[0].record.head.name), "Body");
  ASSERT_EQ(r.charStyles.size(), 1u);
  EXPECT_EQ(r.added, 2) << "Normal exists";
  // Normal, which the layout had, and the added Body.
  ASSERT_EQ(layout_->paraStyleSheets.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(layout_->charStyleSheets[1].head.name), "Emphasis");

  // Between a start and an end step.
  std::string both = file("both", "pstyle Quote\nchar c\npara p\nchunk c p 0 0 x\n");
  ImportOptions o;
  AppendResult inner;
  // Runs the append step on the file the import has open, after the filter's start step and before
  // its end step. The result is kept in inner, as the hook itself hands nothing back.
  o.afterStart = [&](Plugin& filter, const adcanreadrec& answer, adreadrec& record) {
    inner = RunAppend(filter, answer.appendcode, record.fileref);
  };
  EXPECT_EQ(importFile(both, o).result, 0);
  EXPECT_EQ(inner.added, 1);
  EXPECT_EQ(text(), "x");
}

// A story stated as a dump to load: the text, its character runs as
// (length, attributes) and one paragraph run over it all.
std::string Story(const std::string& text, const std::vector<std::pair<int, std::string>>& runs,
                  const std::string& items = "[]") {
  std::string chars;
  // Sums the run lengths, giving each run its offset and, at the end, the length of the paragraph
  // run. Runs of 3 and 4 get offsets 0 and 3 and a paragraph run of 7. The lengths must count
  // decoded characters: the \r escape in the text is one.
  int at = 0;
  for (auto& [n, attributes] : runs) {
    chars += std::string(chars.empty() ? "" : ", ") + "{\"offset\": " + std::to_string(at) + ", \"length\": " +
             std::to_string(n) + ", \"attributes\": {" + attributes + "}}";
    at += n;
  }
  return "{\"format\": \"vfhost story 1\", \"text\": \"" + text + "\", \"characterRuns\": [" + chars +
         "], \"paragraphRuns\": [{\"offset\": 0, \"length\": " + std::to_string(at) + "}], \"hiddenItems\": " + items +
         "}";
}

TEST_F(FilterDriver, ExportSplitsChunks) {
  // Longer than two full chunks of 256: 600 = 256 + 256 + 88.
  const std::string x600(600, 'x');
  struct Case {
    const char* what;
    std::string story;
    // A line starts with the chunk's offset, the end of the exported range and the chunk's length;
    // the last number is the size, and the one before it tells special runs apart. For the hidden
    // item's marker that is 1229866051, the four characters INDC as a number.
    std::string chunks;  // the filter's chunk lines
  };
  const Case cases[] = {
      {"an attribute change mid-paragraph", Story("abcdef\\r", {{3, "\"size\": \"12\""}, {4, "\"size\": \"14\""}}),
       "chunk 0 7 3 0 0 0 12 abc\nchunk 3 7 4 0 0 0 14 def\\r\n"},
      {"a paragraph end", Story("ab\\rcd", {{5, "\"size\": \"12\""}}),
       "chunk 0 5 3 0 0 0 12 ab\\r\nchunk 3 5 2 0 0 0 12 cd\n"},
      {"a 600-character paragraph", Story(x600, {{600, "\"size\": \"12\""}}),
       "chunk 0 600 256 0 0 0 12 " + x600.substr(0, 256) + "\nchunk 256 600 256 0 0 0 12 " + x600.substr(0, 256) +
           "\nchunk 512 600 88 0 0 0 12 " + x600.substr(0, 88) + "\n"},
      {"a hidden item: marker alone, data alone (its 13 no paragraph end)",
       Story("ab\\u0004cd", {{2, "\"size\": \"12\""}, {1, "\"size\": \"12\", \"runkind\": \"INDC\""}, {2, "\"size\": \"12\""}},
             "[{\"offset\": 2, \"kind\": \"INDC\", \"data\": \"640d74\"}]"),
       "chunk 0 8 2 0 0 0 12 ab\nchunk 2 8 1 0 0 1229866051 12 \\x04\nchunk 3 8 3 0 0 128 12 d\\rt\n"
       "chunk 6 8 2 0 0 0 12 cd\n"},
      {"a picture character", Story("a\\u0001b", {{1, "\"size\": \"12\""}, {1, "\"size\": \"12\", \"runkind\": 1"}, {1, "\"size\": \"12\""}}),
       "chunk 0 3 1 0 0 0 12 a\nchunk 1 3 1 0 0 1 12 \\x01\nchunk 2 3 1 0 0 0 12 b\n"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Box& b = LoadStory(*layout_, c.story);
    // Taken from the handle, because hidden data lies in the text: the five characters with a
    // hidden item of three bytes make 8, and "cd" starts at 6.
    int32_t n = GetHandleSize(b.story->text);
    std::string path = disk() + "/Documents/out" + std::to_string(k++);
    ExportResult r = exportStory(b.ref, {0, n}, kType, 0, path);
    EXPECT_EQ(r.result, 0);
    // The creator is passed as 0, yet the filter is told VTFC, the one it registered.
    EXPECT_EQ(read(path), "start 00000000 0 " + std::to_string(n) + " VTFC VTST\n" + c.chunks + "end\n");
  }
}

TEST_F(FilterDriver, ExportFlagsRangeAndBuffer) {
  Box& b = model().addTextBox(*layout_, "Hello\rWorld");
  std::string path = disk() + "/Documents/out";
  size_t mark = log().mark();
  ExportResult r = exportStory(b.ref, {2, 8}, kType, FourCC("VTFC"), path, {0x1000, false, {}});
  EXPECT_EQ(r.startChunklen, 1);
  EXPECT_EQ(r.chunks, 2);
  // The range 2 to 8 leaves out its end: bytes 2 to 7 are "llo\r" and "Wo", split after the
  // paragraph end.
  EXPECT_EQ(read(path), "start 00001000 2 8 VTFC VTST\nchunk 2 8 4 1 1 0 0 llo\\r\nchunk 6 8 2 1 1 0 0 Wo\nend\n");
  EXPECT_EQ(callbacks(mark), (Names{"cb 19 TFLT", "cb 20 TFLT", "cb 20 TFLT", "cb 21 TFLT"}));

  // Through the I/O buffer; the file is made but stays empty.
  r = exportStory(b.ref, {0, 5}, kType, 0, path, {0x40000000, false, {}});
  // The path still held the previous export, so this also shows that the old contents are
  // replaced.
  EXPECT_EQ(read(path), "");
  EXPECT_EQ(filters().ioOutput, "start 40000000 0 5 VTFC VTST\nchunk 0 5 5 1 1 0 0 Hello\nend\n");

  // Without a box: the range as given, no chunks.
  filters().ioOutput.clear();
  r = exportStory(0, {-1, -1}, kType, 0, path);
  EXPECT_EQ(read(path), "start 00000000 -1 -1 VTFC VTST\nend\n");

  // A type no filter offers.
  EXPECT_EQ(exportStory(b.ref, {0, 5}, FourCC("NONE"), 0, path).result, kNoFilter);
}

// A filter that writes into the file it is handed, as the text filters do:
// over a file the user has, a full disk from each write on in turn leaves
// that file as it was and nothing beside it, and a new file that fails is
// not left half written.
TEST_F(FilterDriver, AFailedExportLeavesTheFileThereWas) {
  Box& b = model().addTextBox(*layout_, "Hello\rWorld\rAgain\r");
  const int32_t n = GetHandleSize(b.story->text);
  const std::string dir = disk() + "/Documents/", path = dir + "mine", fresh = dir + "fresh";
  const std::string old = "the user's own bytes";
  // Lists the names in the folder without those that start with a dot. The directory iterator
  // promises no order, hence the sort.
  auto files = [&] {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string()[0] != '.') out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  int failures = 0;
  // Each round lets one more write through before the failures begin, and the loop ends at the
  // first export that succeeds. The limit of 100 only stops a loop that would not end.
  for (int after = 0; after < 100; ++after) {
    SCOPED_TRACE(after);
    // The temporary stream closes at the end of this statement, so the old bytes are on disk
    // before the export starts.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
    cl::test::FailWrites(after, 1000000);
    const int32_t r = exportStory(b.ref, {0, n}, kType, 0, path).result;
    // Runs while writes still fail, so it tests a path with no file before it.
    const int32_t r2 = exportStory(b.ref, {0, n}, kType, 0, fresh).result;
    // Failures are switched off before anything is checked.
    cl::test::FailWrites(0, 0);
    if (r == 0) {
      EXPECT_EQ(read(path).rfind("start ", 0), 0u);
      break;
    }
    ++failures;
    EXPECT_NE(r2, 0);
    EXPECT_EQ(read(path), old);
    // Neither the new file nor any other visible leftover may remain beside the user's.
    EXPECT_EQ(files(), (std::vector<std::string>{"mine"}));
  }
  // At least three different points of failure must have been met; otherwise the loop could pass
  // without testing much.
  EXPECT_GT(failures, 2);
}

class FilterDriverRefusing : public FilterDriver {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which loads the filters and so registers their types.
    filters().refuse.insert(kType);
    FilterDriver::SetUp();
  }
};

TEST_F(FilterDriverRefusing, ARefusedTypeIsNotExported) {
  // The refused entry stays in the list, marked as not accepted, and the export then ends like one
  // of a type no filter offers.
  EXPECT_FALSE(filters().exports[1].accepted);
  EXPECT_TRUE(filters().exports[0].accepted);
  Box& b = model().addTextBox(*layout_, "Hello");
  EXPECT_EQ(exportStory(b.ref, {0, 5}, kType, 0, disk() + "/Documents/out").result, kNoFilter);
}

TEST_F(FilterDriver, OfferedTypes) {
  FilterRegistry& f = filters();
  ASSERT_EQ(f.imports.size(), 2u);
  EXPECT_EQ(f.imports[1].type, kType);
  EXPECT_EQ(f.imports[1].plugin, "testfilter");
  EXPECT_EQ(f.imports[1].name, "Test text");
  EXPECT_TRUE(f.imports[1].accepted);
  ASSERT_EQ(f.exports.size(), 2u);
  EXPECT_EQ(f.exports[1].creator, kCreator);
  ASSERT_EQ(f.signatures.size(), 2u);
  EXPECT_EQ(f.signatures[1].suffix, ".vtst");
  EXPECT_EQ(f.signatures[1].offset, -1);
}

std::string Output(const std::string& cmd, int* status) {
  std::string out;
  // Runs the command through the shell and collects its standard output; error output is not
  // captured. The pipe is read to its end before pclose, which waits for the program and gives its
  // exit status.
  FILE* f = popen(cmd.c_str(), "r");
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  *status = WEXITSTATUS(pclose(f));
  return out;
}

// The program's verbs do what the fixture's methods do.
TEST_F(FilterDriver, TheProgramsVerbs) {
  std::string path = file("story.vtst", "char c size=9\npara p align=1 tabs=20\nchunk c p 0 0 One\\r\nchunk c p 0 0 two\n");
  ASSERT_EQ(importFile(path).result, 0);
  std::string dump = DumpStory(*box_);
  // The same plug-ins in the same order as SetUp, so that the program and the fixture can be
  // compared.
  const std::string plugins = " --plugin testfilter2 testfilter 2>/dev/null";
  int status = -1;
  // The import verb prints the story dump, which must match the fixture's dump byte for byte.
  EXPECT_EQ(Output(vfhost::testkit::Vfhost() + " import '" + path + "'" + plugins, &status), dump);
  EXPECT_EQ(status, 0);

  std::string json = disk() + "/story.json", out = disk() + "/Documents/by-program";
  std::ofstream(json) << dump;
  Output(vfhost::testkit::Vfhost() + " export '" + json + "' --type VTST --out '" + out + "'" + plugins, &status);
  EXPECT_EQ(status, 0);
  // The fixture exports the story loaded from the dump, not the imported box, so both sides start
  // from the same input.
  Box& loaded = LoadStory(*layout_, dump);
  std::string mine = disk() + "/Documents/by-fixture";
  ASSERT_EQ(exportStory(loaded.ref, {0, GetHandleSize(loaded.story->text)}, kType, 0, mine).result, 0);
  EXPECT_EQ(read(out), read(mine));
  // "One\r" is 4 of the 7 bytes, at size 9. This pins the contents, which comparing the two files
  // alone would not.
  EXPECT_NE(read(mine).find("chunk 0 7 4 0 0 0 9 One\\r\n"), std::string::npos) << read(mine);

  // A file no filter claims, a malformed dump.
  std::string plain = file("plain", "x", FourCC("TEXT"));
  Output(vfhost::testkit::Vfhost() + " import '" + plain + "'" + plugins, &status);
  EXPECT_EQ(status, 2);
  // Valid JSON, but with none of a story's members.
  std::ofstream(json) << "{}";
  Output(vfhost::testkit::Vfhost() + " export '" + json + "' --type VTST --out '" + out + "'" + plugins, &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace vfhost
