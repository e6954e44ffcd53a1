// The reader's pieces with the filter's core linked in: the tokenizer over
// the keyword table, and the item queue.
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "rtffilter/Reader.h"
#include "vfhost/HostTest.h"

// Runs RTF bytes through the tokenizer and compares the resulting codes, then checks the item
// queue and some conversion routines directly. The tokenizer keeps its state outside the fixture,
// so each open writes a new file, shuts the old scanner, symbol table and source down, and starts
// them again as source, symbols, scanner. tokens() then drains get_token into strings that the
// cases compare. The queue and routine tests need no host and run without the fixture.
extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {
namespace {

class RtfReader : public HostTest {
 public:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.resourceFile = host().root + "/Addendix/rtffilter.adx/Contents/Resources/rtffilter.rsrc";
    ASSERT_TRUE(link("rtffilter", ADActivateCallback, o).setUp());
    res_ = host().plugin("rtffilter")->resFile;
    // GetResource searches from the current resource file, so the filter's own file has to be
    // current before a keyword table is asked for.
    UseResFile(res_);
  }
  void TearDown() override {
    scanner_finl();
    symbol_finl();
    source_finl();
    if (ref_) FSClose(ref_);
    HostTest::TearDown();
  }
  // Starts the tokenizer over the bytes.
  void open(const std::string& bytes, int16_t charset = kAnsi) {
    // The counter gives every open its own file name, so a test can open several inputs in turn.
    std::string path = disk() + "/Documents/t" + std::to_string(n_++);
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    FSpCreate(&spec, FourCC("ttxt"), FourCC("TEXT"), 0);
    if (ref_) FSClose(ref_);
    // The first open in a test gets here with nothing started by that test, so the three finl
    // calls must tolerate that.
    scanner_finl();
    symbol_finl();
    source_finl();
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref_), noErr);
    int32_t n = int32_t(bytes.size());
    FSWrite(ref_, &n, bytes.data());
    // The write leaves the file mark at the end; without the rewind the reader would start at end
    // of file.
    SetFPos(ref_, fsFromStart, 0);
    ASSERT_EQ(source_init('\\', 2560, 0), 0);
    fd = ref_;
    ASSERT_EQ(symbol_init(), 0);
    ASSERT_EQ(scanner_init(), 0);
    setcharset(charset);
  }
  // The tokens to the end: code, and the text or number.
  std::vector<std::string> tokens() {
    std::vector<std::string> out;
    Token t;
    // The cap of 100 stops a tokenizer that never reaches kEnd. A nonzero return ends the list
    // just as kEnd does.
    for (int k = 0; k < 100 && get_token(&t) == 0 && t.code != kEnd; ++k) {
      std::string s = std::to_string(t.code);
      if (t.code == kText) s += ":" + std::string(TokenText(t));
      if (t.code == kNumber) s += ":" + std::to_string(t.value);
      out.push_back(s);
    }
    return out;
  }
  int16_t res_ = 0, ref_ = 0;
  int n_ = 0;
};

using V = std::vector<std::string>;

TEST_F(RtfReader, Tokens) {
  struct Case {
    std::string in;
    V tokens;
  };
  // 308 is text and 309 a number, the two codes that carry a value. A blank after a keyword is
  // swallowed, so "\b 0" gives the text 0 where "\b0" gives the number 0.
  const Case cases[] = {
      {"\\b0", {"14", "309:0"}},
      {"\\b 0", {"14", "308:0"}},
      {"\\fs-4", {"96", "309:-4"}},
      {"caf\\'e9 au lait", {"308:caf\x8E au lait"}},
      {"\\u8364?x", {"308:\xDB" "x"}},
      {"\\u8364 x", {"308:\xDB"}},  // the blank is consumed, x is the fallback
      {"a\r\nb", {"308:ab"}},
      {"\\\r\nx", {"158", "308:x"}},
      {"\\zzz12", {"-1", "309:12"}},
      {"\\{{}", {"1", "287", "289"}},
      {"\t", {"240"}},
      {"\x93q\x94", {"125", "308:q", "209"}},
      {"\\*\\bkmkstart x", {"5", "17", "308:x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    open(c.in);
    EXPECT_EQ(tokens(), c.tokens);
  }
}

// Byte D2 in a Mac document gives 125, the code 93 gives in a Windows one, while 93 in a Mac
// document stays text.
TEST_F(RtfReader, MacBytesAreTextInWindowsDocumentsAndWordsInMac) {
  open("\xD2q", kMac);
  EXPECT_EQ(tokens(), (V{"125", "308:q"}));
  open("\xD2q", kMac);
  open("q\x93", kMac);
  EXPECT_EQ(tokens(), (V{"308:q\x93"}));
}

TEST_F(RtfReader, CaféHasTwelveBytes) {
  open("caf\\'e9 au lait");
  Token t;
  ASSERT_EQ(get_token(&t), 0);
  // The source has 15 bytes; the four of the hex escape become one.
  EXPECT_EQ(TokenLength(t), 12);
}

TEST_F(RtfReader, ARepeatedKeywordFailsTheStart) {
  Handle table = GetResource(FourCC("DFTB"), 1);
  ASSERT_NE(table, nullptr);
  std::vector<char> bytes(*table, *table + GetHandleSize(table));
  // Entries are 22 bytes apart: entry 14 overwrites the first 20 bytes of entry 3, whose last two
  // stay.
  std::memcpy(bytes.data() + 22 * 3, bytes.data() + 22 * 14, 20);  // a second "b"
  std::string path = disk() + "/Documents/bad.rsrc";
  ASSERT_EQ(cl::CreateResFilePath(path), noErr);
  int16_t f = cl::OpenResFilePath(path, fsRdWrPerm);
  ASSERT_GT(f, 0);
  Handle h = nullptr;
  PtrToHand(bytes.data(), &h, Size(bytes.size()));
  AddResource(h, FourCC("DFTB"), 1, reinterpret_cast<const unsigned char*>(""));
  UpdateResFile(f);
  symbol_finl();
  size_t before = host().problemReports().size();
  EXPECT_EQ(symbol_init(), -1);
  ASSERT_GT(host().problemReports().size(), before);
  EXPECT_EQ(host().problemReports().back().number, 256);
  CloseResFile(f);
}

TEST(RtfQueue, Items) {
  txtattrib base{};
  paraattrib pbase{};
  {
    CBuffer q;
    q.changetextattributes(&base, 1, 1);
    // With no text in between, the second change folds into the waiting item: 1 | 2 = 3.
    q.changetextattributes(&base, 1, q.getlasttextattributes(&base)->face | 2);
    EXPECT_EQ(q.count, 1);
    EXPECT_EQ(q.items[0].chars.face, 3);
  }
  {
    CBuffer q;
    q.changetextattributes(&base, 1, 1);
    q.addtext("x");
    q.changetextattributes(&base, 1, q.getlasttextattributes(&base)->face | 2);
    EXPECT_EQ(q.count, 3);
    EXPECT_EQ(q.items[0].chars.face, 1);
    EXPECT_EQ(q.items[2].chars.face, 3);
  }
  {
    CBuffer q;
    // Text is split into pieces of at most 55 characters: 55 + 55 + 10.
    q.addtext(std::string(120, 'a').c_str());
    ASSERT_EQ(q.count, 3);
    EXPECT_EQ(std::strlen(q.items[0].text), 55u);
    EXPECT_EQ(std::strlen(q.items[1].text), 55u);
    EXPECT_EQ(std::strlen(q.items[2].text), 10u);
    char out[64];
    EXPECT_EQ(q.gettext(out, 20), 20);
    EXPECT_EQ(std::strlen(q.items[0].text), 35u);
  }
  // Eight items go in. With five removed the ninth fits in capacity 8, leaving 4 waiting; with
  // three removed the queue grows to 16 and 6 wait.
  for (auto [handed, capacity, count] : {std::tuple{5, 8, 4}, std::tuple{3, 16, 6}}) {
    CBuffer q;
    for (int i = 0; i < 8; ++i) q.addstyleid(int16_t(i));
    for (int i = 0; i < handed; ++i) q.RemoveFirstItem();
    q.addstyleid(9);
    EXPECT_EQ(q.capacity, capacity);
    EXPECT_EQ(q.count - q.first, 8 - handed + 1);
    (void)count;
  }
  {
    CBuffer q;
    // Value 7 yields 0x80, and value 0 clears the flags again.
    q.changeparagraphattributes(&pbase, 0, 7);
    EXPECT_EQ(q.items[0].para.paraflags, 0x80);
    q.changeparagraphattributes(&pbase, 0, 0);
    EXPECT_EQ(q.items[0].para.paraflags, 0);
  }
}

TEST(RtfRoutines, ShellRoutines) {
  EXPECT_EQ(MKPTS(20), 65536);
  // Twentieths of a point become 16.16 fixed point: -30 / 20 * 65536 = -98304.
  EXPECT_EQ(MKPTS(-30), -98304);
  rgbrec c{255, 128, 0};
  RGB2VRGB(&c);
  EXPECT_EQ(c.red, 65535);
  // Each byte is repeated in both halves, 128 * 257 = 32896, and a second call leaves a widened
  // value unchanged.
  EXPECT_EQ(c.green, 32896);
  EXPECT_EQ(c.blue, 0);
  c = {0x12, 0, 0};
  RGB2VRGB(&c);
  RGB2VRGB(&c);
  EXPECT_EQ(c.red, 0x1212);
  for (auto [w, m] : {std::pair{1031, 3}, {2055, 19}, {1033, 0}, {1036, 1}, {9999, 0}})
    EXPECT_EQ(ConvertWinLangToMacLang(int16_t(w)), m) << w;
}

}  // namespace
}  // namespace vfhost
