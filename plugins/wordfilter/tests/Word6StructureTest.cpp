// The Word 6/95 file layer on "WordDocument" streams assembled in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "glue/Records/Filter.h"
#include "wordfilter/Import.h"
#include "wordfilter/Shell.h"
#include "wordfilter/Word6.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, and the buffer grows when the field would end past it, with zeros in any gap.
// That makes Put16(b, b.size(), v) an append, which the style sheet and font builders below rely
// on.
void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// Low byte first as well: 0x300 is stored as 00 03 00 00.
void Put32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// A stream over bytes in memory, as the compound-file library hands one out.
class MemStream final : public IStream {
 public:
  explicit MemStream(Bytes b) : bytes_(std::move(b)) {}
  ~MemStream() override = default;
  // Does not destroy the object. The fixture owns the stream and deletes it in Open or TearDown,
  // so a delete here would free it twice.
  uint32_t Release() override { return 0; }
  // A read that meets the end still returns S_OK and gives the shorter count in *read, down to 0.
  // Callers learn of the end from the count, not from the result.
  HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override {
    // The position is compared first because Seek may leave it past the end, where the unsigned
    // subtraction would wrap to a huge count.
    size_t n = pos_ < bytes_.size() ? std::min<size_t>(count, bytes_.size() - pos_) : 0;
    if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    if (read) *read = uint32_t(n);
    return S_OK;
  }
  HRESULT Write(const void*, uint32_t, uint32_t*) override { return STG_E_ACCESSDENIED; }
  // Refuses only a target before the start, and then leaves the position as it was. A target past
  // the end is accepted, and reads from there give 0 bytes.
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(pos_) : int64_t(bytes_.size());
    if (base + move < 0) return STG_E_INVALIDFUNCTION;
    pos_ = size_t(base + move);
    if (position) *position = pos_;
    return S_OK;
  }
  HRESULT Commit(uint32_t) override { return S_OK; }

 private:
  Bytes bytes_;
  size_t pos_ = 0;
};

// The reader works on globals such as wstream6 and fserr, so the fixture has to set them up and
// detach them around each test. Its members are public because the free helpers ReadAll and
// BuildStyles take the fixture and call Open.
class Word6Structures : public ::testing::Test {
 public:
  // Each kind of refusal gets a number of its own, so a test can tell from the result which check
  // refused the file.
  void SetUp() override {
    fserr = 0;
    NoFSaveerror = 101;
    NoPasswderror = 102;
    FarEasterror = 103;
  }
  // The global is cleared as the stream goes, so no later test can read through a pointer to a
  // deleted object.
  void TearDown() override {
    wstream6 = nullptr;
    delete stream_;
  }
  // Replaces the stream of an earlier call, so a test can open many in a row. The bytes come by
  // value: changing the caller's buffer afterwards does not change the stream.
  void Open(Bytes b) {
    delete stream_;
    stream_ = new MemStream(std::move(b));
    wstream6 = stream_;
  }
  MemStream* stream_ = nullptr;
};

// The smallest header the tests start from: the identifier at 0, 101 at 2, the two flag bytes at
// 10 and 11, and zeros elsewhere, so offsets and lengths are zero until a test sets them.
Bytes Fib(uint16_t ident, uint8_t flags10 = 0, uint8_t flags11 = 0) {
  Bytes b(kFib6Bytes);
  Put16(b, 0, ident);
  Put16(b, 2, 101);
  b[10] = flags10;
  b[11] = flags11;
  return b;
}

// The cases with two causes fix the order of the checks: flag 0x04 of byte 10 wins over flag 0x01
// of byte 11 (101, not 102), and that one wins over the identifiers refused with 103. An
// identifier of 0x1234 is accepted just as 0xA5DC is.
TEST_F(Word6Structures, AcceptanceOfTheFib) {
  struct Case {
    uint16_t ident;
    uint8_t f10, f11;
    int16_t result;
  } cases[] = {
      {0xA5DC, 0, 0, 0},      {0x1234, 0, 0, 0},      {0xA697, 0, 0, 103},    {0xA698, 0, 0, 103},
      {0x8098, 0, 0, 103},    {0xA699, 0, 0, 103},    {0x8099, 0, 0, 103},    {0xA5DC, 0x04, 0, 101},
      {0xA5DC, 0, 0x01, 102}, {0xA5DC, 0x04, 0x01, 101}, {0xA697, 0, 0x01, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    // Cleared for each case, so that a code left by the one before cannot pass for this one's.
    fserr = 0;
    Open(Fib(c.ident, c.f10, c.f11));
    EXPECT_EQ(decipherFIB6(), c.result);
    EXPECT_EQ(fserr, c.result);
  }
}

TEST_F(Word6Structures, FibFieldsAndRecomputedPageCounts) {
  Bytes b = Fib(0xA5DC);
  b[18] = 1;
  Put16(b, 20, 256);
  Put32(b, 24, 0x300);
  Put32(b, 52, 10);
  Put32(b, 56, 20);
  // The three lengths at 60, 64 and 68 come back as one: 3 + 4 + 5 = 12 in size6[4].
  Put32(b, 60, 3);
  Put32(b, 64, 4);
  Put32(b, 68, 5);
  Put32(b, 72, 30);
  Put32(b, 96, 0x1000);
  Put32(b, 100, 0x80);
  Put32(b, 184, 0x2000);
  // A table of n pages has n + 1 positions of 4 bytes and n page numbers of 2, which is 6n + 4
  // bytes. So 64 bytes give (64 - 4) / 6 = 10 pages.
  Put32(b, 188, 4 + 6 * 10);  // ten pages by its length
  Put32(b, 192, 0x2100);
  Put32(b, 196, 2);  // negative by its length
  Put32(b, 208, 0x3000);
  Put32(b, 212, 0x40);
  // The counts stored here, 9 and 3, do not come back: count6 holds 10 and 0, which follow from
  // the table lengths at 188 and 196.
  Put16(b, 398, 9);
  Put16(b, 400, 3);
  Open(b);
  ASSERT_EQ(decipherFIB6(), 0);
  EXPECT_EQ(docinfo6.envr, 1);
  EXPECT_EQ(docinfo6.fareast, 0);
  EXPECT_EQ(docinfo6.chse, 256);
  EXPECT_EQ(offset6[0], 0x1000);
  EXPECT_EQ(offset6[1], 0x3000);
  EXPECT_EQ(offset6[2], 0x300);
  // The OR is zero only if the three offsets are all zero, so one check covers them.
  EXPECT_EQ(offset6[3] | offset6[4] | offset6[5], 0);
  EXPECT_EQ(offset6[7], 0x2000);
  EXPECT_EQ(offset6[8], 0x2100);
  EXPECT_EQ(size6[0], 0x80);
  EXPECT_EQ(size6[1], 0x40);
  EXPECT_EQ(size6[2], 10);
  EXPECT_EQ(size6[3], 20);
  EXPECT_EQ(size6[4], 12);
  EXPECT_EQ(size6[5], 30);
  EXPECT_EQ(count6[0], 10);
  EXPECT_EQ(count6[1], 0);
}

// The text lengths (and their sum, which the reader forms) must fit the
// stream; else the file is refused as damaged.
TEST_F(Word6Structures, TextLengthsMustFitTheStream) {
  // Set here because SetUp gives the other three error numbers but not this one.
  Damagederror = 104;
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint32_t>> lengths;
    int16_t result;
  } const cases[] = {
      {"all fit", {{52, 100}, {56, 100}, {72, 312}}, 0},
      {"negative", {{56, 0xFFFFFFFF}}, 104},
      {"one past the stream", {{52, 513}}, 104},
      {"the sum past the stream", {{52, 300}, {72, 300}}, 104},
      {"a sum that overflows", {{60, 0x7FFFFFF0}, {64, 0x7FFFFFF0}, {68, 0x7FFFFFF0}}, 104},
  };
  // The limit shows in two cases: 100 + 100 + 312 = 512 is accepted and 513 is refused. 0xFFFFFFFF
  // is -1 as a signed length. In the overflow case two of the lengths already add up to
  // 0xFFFFFFE0, which is -32 in signed 32 bits, so a plain 32-bit sum could slip under the limit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fserr = 0;
    Bytes b = Fib(0xA5DC);
    for (auto [at, v] : c.lengths) Put32(b, at, v);
    Open(b);
    EXPECT_EQ(decipherFIB6(), c.result);
    EXPECT_EQ(fserr, c.result);
  }
}

TEST_F(Word6Structures, ShortAndMissingStreams) {
  Open(Bytes{0xDC, 0xA5, 0, 0, 0, 0, 0, 0, 0, 0, 0x04});  // the rest reads as zeros
  EXPECT_EQ(decipherFIB6(), 101);
  fserr = 0;
  // Only the global is cleared; stream_ still owns the object and TearDown deletes it. Having no
  // stream at all gives -1, not one of the error numbers.
  wstream6 = nullptr;
  EXPECT_EQ(decipherFIB6(), -1);
}

TEST_F(Word6Structures, BinTablePages) {
  Bytes b(0x100);
  // Three positions, 0x300, 0x30A and 0x314, bound two pages. They fill 12 bytes, so the page
  // numbers start at 0x40 + 12 and the table ends after 16 bytes.
  for (int k = 0; k < 3; ++k) Put32(b, 0x40 + 4 * size_t(k), 0x300 + 10 * uint32_t(k));
  Put16(b, 0x40 + 12, 7);
  Put16(b, 0x40 + 14, 9);
  Open(b);
  EXPECT_EQ(binpages6(0x40, 16, 2), (std::vector<uint16_t>{7, 9}));
  // A table that claims more pages than its bytes hold stops at its end.
  EXPECT_EQ(binpages6(0x40, 16, 3).size(), 0u);
  // With two pages the first number lies at 0x4C and 0x4D, the last bytes of this stream, so one
  // page is still found. A claim of three pages moves the numbers to 0x50, the table's end, which
  // is why that call finds none.
  Open(Bytes(0x4E));
  EXPECT_EQ(binpages6(0x40, 16, 2).size(), 1u);  // the stream ends inside the second page number
  // A table cut short yields fewer pages but is not reported as an error.
  EXPECT_EQ(fserr, 0);
}

// A page for crun runs: crun + 1 positions 10 bytes apart from its start, and the run count in its
// last byte. The entries that follow the positions stay zero, which means a run without
// properties.
Bytes Page(int crun) {
  Bytes p(kFkp6Bytes);
  for (int j = 0; j <= crun; ++j) Put32(p, 4 * size_t(j), 0x300 + 10 * uint32_t(j));
  p[511] = uint8_t(crun);
  return p;
}

TEST_F(Word6Structures, ParagraphPages) {
  Bytes p = Page(3);
  // Four positions of 4 bytes come before the entries, which take 7 bytes each here; hence e, e +
  // 7 and e + 14 below.
  size_t e = 4 * 4;
  p[e] = 0x80;  // PAPX at 0x100: cw 3, istd 0x0102, four group bytes
  // An entry's first byte counts in words: 0x80 points to 0x100 and 0x90 to 0x120. The length byte
  // counts words too, so 3 means six bytes: two for the style index and four for the group.
  p[0x100] = 3;
  Put16(p, 0x101, 0x0102);
  p[0x103] = 16;
  Put16(p, 0x104, 256);
  p[0x106] = 0;
  p[e + 7] = 0;  // no PAPX
  p[e + 14] = 0x90;  // cw 1: a style, no group
  p[0x120] = 1;
  Put16(p, 0x121, 0x0005);
  std::vector<fkprun6> runs = papfkpruns6(p.data());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].fcFirst, 0x300);
  EXPECT_EQ(runs[0].fcLim, 0x30A);
  // The style is the low byte of the stored word, so 0x0102 gives 2.
  EXPECT_EQ(runs[0].istd, 2);
  // The four group bytes come back behind a length word of their own, the form in which forsprms6
  // walks a group.
  EXPECT_EQ(runs[0].grp, (Bytes{4, 0, 16, 0, 1, 0}));
  EXPECT_EQ(runs[1].istd, 0);
  EXPECT_TRUE(runs[1].grp.empty());
  EXPECT_EQ(runs[2].istd, 5);
  EXPECT_TRUE(runs[2].grp.empty());

  // Run counts whose FCs and entries leave the page give no runs; a PAPX
  // that runs past the page ends the walk.
  EXPECT_EQ(papfkpruns6(Page(47).data()).size(), 0u);
  // 46 runs need 47 * 4 + 46 * 7 = 510 bytes, which fit before the count in byte 511. 47 runs need
  // 48 * 4 + 47 * 7 = 521, so that page gives nothing.
  EXPECT_EQ(papfkpruns6(Page(46).data()).size(), 46u);
  Bytes q = Page(2);
  // 0xFE points to 0x1FC, four bytes before the page's end, while the length there claims 400
  // bytes. As this is the first run, the second is not returned either.
  q[12] = 0xFE;
  q[0x1FC] = 200;
  EXPECT_EQ(papfkpruns6(q.data()).size(), 0u);
}

TEST_F(Word6Structures, CharacterPages) {
  Bytes p = Page(2);
  // Character entries are one byte each, so they start at 12, after three positions. 0x80 again
  // means 0x100, but the length found there counts bytes, not words.
  p[12] = 0x80;
  p[0x100] = 2;
  p[0x101] = 85;
  p[0x102] = 1;
  std::vector<fkprun6> runs = chpfkpruns6(p.data());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].grp, (Bytes{2, 0, 85, 1}));
  EXPECT_TRUE(runs[1].grp.empty());
  EXPECT_EQ(chpfkpruns6(Page(102).data()).size(), 0u);
  // 101 runs need 102 * 4 + 101 = 509 bytes and fit; 102 runs need 412 + 102 = 514 and do not.
  EXPECT_EQ(chpfkpruns6(Page(101).data()).size(), 101u);
  // 255 bytes from 0x101 would take in offset 511, where the run count lies. The walk ends at this
  // first run, so the empty second one is lost with it.
  p[0x100] = 0xFF;  // the CHPX would reach past the page
  EXPECT_EQ(chpfkpruns6(p.data()).size(), 0u);
}

// A style sheet: header of cbStshi bytes (cstd first, the default font
// last), then the slots.
struct Stsh {
  Bytes b;
  // The word 6 counts the header bytes that follow it. The header therefore ends, and the first
  // slot begins, at offset 8.
  explicit Stsh(uint16_t cstd, uint16_t font = 0) {
    Put16(b, 0, 6);
    Put16(b, 2, cstd);
    Put16(b, 6, font);
  }
  // A slot is a length word and its data. Length 0 means no style, yet the slot still uses up an
  // index, so later styles keep their numbers.
  void Empty() { Put16(b, b.size(), 0); }
  // An STD with its UPXs, each on an even offset of the style sheet.
  void Style(uint16_t sti, uint8_t sgc, uint16_t base, uint16_t next, const std::string& name, const Bytes& pap,
             const Bytes& chp) {
    size_t q = b.size();
    Bytes d;
    Put16(d, 0, sti);
    // The kind takes the low four bits and the base style the upper twelve: kind 1 without a base
    // (0xFFF) is stored as 0xFFF1.
    Put16(d, 2, uint32_t(sgc) | uint32_t(base) << 4);
    Put16(d, 4, uint32_t(next) << 4);
    Put16(d, 6, 0);
    d.push_back(uint8_t(name.size()));
    d.insert(d.end(), name.begin(), name.end());
    d.push_back(0);
    // Works on a copy of the whole sheet, because a UPX must be even in the sheet, not in its
    // style: the parity of all.size() is then the one that counts. Two bytes are kept free for the
    // length word, which is known only at the end.
    Bytes all = b;
    all.resize(q + 2);
    all.insert(all.end(), d.begin(), d.end());
    // Pads to an even offset, then writes the length and the data. The length leaves the padding
    // out but counts the two bytes of a paragraph UPX's style index, so a group of 3 bytes is
    // stored with length 5.
    auto upx = [&](const Bytes& g, bool withIstd) {
      if (all.size() & 1) all.push_back(0);
      size_t n = g.size() + (withIstd ? 2 : 0);
      Put16(all, all.size(), uint32_t(n));
      if (withIstd) Put16(all, all.size(), 0);
      all.insert(all.end(), g.begin(), g.end());
    };
    // Only kind 1 gets a paragraph UPX; for the other kinds pap is dropped.
    if (sgc == 1) upx(pap, true);
    upx(chp, false);
    // The length does not count its own two bytes. "Normal" with the groups of StyleSheetSlots
    // starts at 8, has its UPXs at 26 and 34 and ends at 38, so its length is 28.
    Put16(all, q, uint32_t(all.size() - q - 2));
    b = all;
  }
  // The pointer passed on is good only until the next Style or Empty, which may move the bytes of
  // b.
  stsh6view View() const { return {b.data(), int32_t(b.size())}; }
};

TEST_F(Word6Structures, StyleSheetSlots) {
  Stsh s(4, 3);
  s.Style(0, 1, 0xFFF, 0, "Normal", {16, 0, 1}, {85, 1});
  s.Empty();
  s.Style(38, 2, 0xFFF, 2, "Footnote Reference", {}, {104, 1});
  s.Style(12, 3, 0xFFF, 3, "Odd", {}, {});
  stsh6view v = s.View();
  EXPECT_EQ(v.cstd(), 4);
  EXPECT_EQ(v.deffont(), 3);

  std6 d{};
  ASSERT_TRUE(readstd6(v, 0, d));
  EXPECT_EQ(d.sti, 0);
  EXPECT_EQ(d.sgc, 1);
  EXPECT_EQ(d.istdBase, 0xFFF);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.name + 1), d.name[0]), "Normal");
  // Stored with length 5 for the style index and three bytes; the index is left out here and the
  // group gets a length word of 3.
  EXPECT_EQ(d.papgrp, (Bytes{3, 0, 16, 0, 1}));
  EXPECT_EQ(d.chpgrp, (Bytes{2, 0, 85, 1}));
  EXPECT_FALSE(readstd6(v, 1, d));  // empty
  ASSERT_TRUE(readstd6(v, 2, d));
  EXPECT_EQ(d.sgc, 2);
  EXPECT_EQ(d.istdNext, 2);
  // The same d is filled again, so readstd6 must empty a group the new style lacks instead of
  // leaving the one from "Normal".
  EXPECT_TRUE(d.papgrp.empty());
  EXPECT_EQ(d.chpgrp, (Bytes{2, 0, 104, 1}));
  EXPECT_FALSE(readstd6(v, 3, d));  // sgc 3
  EXPECT_FALSE(readstd6(v, 4, d));  // beyond cstd

  // istd2sti6 takes the slots without the header. It does not look at the kind, so slot 3 gives 12
  // although readstd6 refuses it. A negative index gives the first slot's number, an empty slot
  // -1, and an index past the count kNoSti6.
  const uint8_t* slots = s.b.data() + v.slots();
  int32_t n = int32_t(s.b.size()) - v.slots();
  struct Case {
    int32_t i;
    int16_t sti;
  } cases[] = {{0, 0}, {-3, 0}, {1, -1}, {2, 38}, {3, 12}, {4, kNoSti6}, {9, kNoSti6}};
  for (const Case& c : cases) EXPECT_EQ(istd2sti6(c.i, slots, n, 4), c.sti) << c.i;
  EXPECT_EQ(istd2sti6(0, nullptr, 0, 4), kNoSti6);
  EXPECT_EQ(istd2sti6(0, slots, n, -1), kNoSti6);
}

TEST_F(Word6Structures, UpxPositionsAreEvenInTheStyleSheet) {
  // The length word, 8 fixed bytes, the name's length byte, the name and its zero come first: 8 +
  // 2 + 8 + 1 + 6 + 1 = 26. A name of five ends at 25 and is rounded up to 26; from offset 9 a
  // name of six ends at 27, giving 28.
  EXPECT_EQ(firstupx6(8, 6), 26);
  EXPECT_EQ(firstupx6(8, 5), 26);
  EXPECT_EQ(firstupx6(9, 6), 28);
  // A style sheet cut inside a slot gives no style.
  Stsh s(1);
  s.Style(0, 1, 0xFFF, 0, "Normal", {16, 0, 1}, {85, 1});
  // The slot's length word still claims the three bytes that are gone.
  Bytes cut(s.b.begin(), s.b.end() - 3);
  std6 d{};
  EXPECT_TRUE(readstd6(s.View(), 0, d));
  EXPECT_FALSE(readstd6({cut.data(), int32_t(cut.size())}, 0, d));
}

TEST_F(Word6Structures, FontNames) {
  Bytes t;
  Put16(t, 0, 0);
  // An entry is a length byte that does not count itself, five more bytes, the name and a zero.
  // "Times New Roman" makes 22 bytes with a length byte of 21.
  auto entry = [&](const std::string& name) {
    size_t at = t.size();
    t.resize(at + 6);
    t.insert(t.end(), name.begin(), name.end());
    t.push_back(0);
    t[at] = uint8_t(t.size() - at - 1);
  };
  entry("Times New Roman");
  entry("Symbol");
  entry("Arial");
  // The table's leading word holds its whole size, itself included, so it can be set only after
  // the last entry.
  Put16(t, 0, uint32_t(t.size()));
  uint8_t name[256];
  struct Case {
    int32_t k;
    const char* name;
  } cases[] = {{0, "Times New Roman"}, {1, "Symbol"}, {2, "Arial"}, {3, "Times New Roman"}, {-1, "Times New Roman"}};
  // An index outside the table, 3 or -1 here, falls back to the first font instead of failing.
  // Names come back with a length byte in front.
  for (const Case& c : cases) {
    ASSERT_TRUE(fontname6(t.data(), int32_t(t.size()), c.k, name));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.name) << c.k;
  }
  EXPECT_FALSE(fontname6(t.data(), 2, 0, name));
  // An entry cut by the table's end keeps the bytes inside it.
  ASSERT_TRUE(fontname6(t.data(), 10, 0, name));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Ti");
}

TEST_F(Word6Structures, SprmLengths) {
  struct Case {
    uint8_t code;
    int32_t len;
  } chp[] = {{65, 2}, {68, 6}, {69, 3}, {70, 5}, {73, 4}, {74, 5}, {80, 3}, {85, 2}, {92, 2}, {93, 3},
             {101, 3}, {104, 2}, {107, 3}, {113, 3}, {117, 2}, {118, 2}, {77, 1}, {119, 1}, {0, 1}};
  // Lengths include the code byte. Codes 77, 119 and 0 give 1, so a walk still moves on past them.
  for (const Case& c : chp) EXPECT_EQ(chpsprmlen6(c.code), c.len) << int(c.code);

  struct PapCase {
    Bytes sprm;
    int32_t len;
  } pap[] = {
      {{3, 4, 0, 0, 0, 0}, 6}, {{12}, 54}, {{15, 5}, 7}, {{16, 0, 1}, 3}, {{17, 0, 5}, 3}, {{19, 0, 0}, 3},
      {{20, 0, 0, 0, 0}, 5},   {{21, 0, 0}, 3}, {{22, 0, 0}, 3}, {{18, 1, 0}, 3}, {{26, 0, 0}, 3}, {{29, 0}, 2},
      {{37, 0}, 2},            {{44, 0}, 2}, {{50, 0}, 2},     {{189, 0, 0}, 3}, {{188, 4, 0}, 6},
      {{190, 0, 0, 2}, 33},    {{191, 0, 0, 2}, 13}, {{5, 0}, 2},
  };
  // Where a count follows the code it adds to those two bytes: {15, 5} is 7 long and {3, 4} is 6.
  // The length may exceed the bytes passed in, as {12} with its 54 shows, so a walker has to
  // compare it with what is left.
  for (const PapCase& c : pap) EXPECT_EQ(papsprmlen6(c.sprm.data(), int32_t(c.sprm.size())), c.len) << int(c.sprm[0]);
  // The count byte itself is missing, so no length can be worked out and 0 comes back.
  EXPECT_EQ(papsprmlen6(Bytes{15}.data(), 1), 0);
}

TEST_F(Word6Structures, GroupWalks) {
  // Right indent 256 twips, incremental leading 0, then a justification.
  Bytes grp{10, 0, 16, 0, 1, 20, 0, 0, 0, 0, 5, 1};
  std::vector<std::pair<int, int>> seen;
  forsprms6(grp, true, [&](uint8_t code, const uint8_t* op, int32_t len) {
    // op points past the code while len counts it, so a length above 2 means at least two operand
    // bytes, read here low byte first.
    seen.push_back({code, len > 2 ? op[0] | op[1] << 8 : op[0]});
  });
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{16, 256}, {20, 0}, {5, 1}}));

  // A paragraph sprm on the group's last byte is not read; one that would
  // reach past the group ends the walk.
  seen.clear();
  forsprms6(Bytes{3, 0, 5, 1, 7}, true, [&](uint8_t code, const uint8_t*, int32_t) { seen.push_back({code, 0}); });
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{5, 0}}));
  seen.clear();
  forsprms6(Bytes{3, 0, 85, 1, 68}, false, [&](uint8_t code, const uint8_t*, int32_t) { seen.push_back({code, 0}); });
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{85, 0}}));
  // A length word beyond the bytes held is cut to them.
  seen.clear();
  forsprms6(Bytes{40, 0, 85, 1}, false, [&](uint8_t code, const uint8_t*, int32_t) { seen.push_back({code, 0}); });
  EXPECT_EQ(seen.size(), 1u);
}


// The "WordDocument" stream of a fixture.
Bytes FixtureStream(const std::string& name) {
  IStorage* st = nullptr;
  Bytes b;
  std::string path = std::string(WORD_FIXTURES) + "/" + name + ".doc";
  // A fixture that cannot be opened gives an empty vector, as does a missing stream, so callers
  // check for that before they use the bytes.
  if (StgOpenStorage(path.c_str(), nullptr, STGM_PRIORITY | STGM_SHARE_DENY_NONE, nullptr, 0, &st) < 0) return b;
  IStream* s = nullptr;
  if (st->OpenStream("WordDocument", nullptr, STGM_SHARE_EXCLUSIVE, 0, &s) >= 0) {
    uint8_t buf[4096];
    uint32_t got = 0;
    while (s->Read(buf, sizeof buf, &got) >= 0 && got) b.insert(b.end(), buf, buf + got);
    s->Release();
  }
  st->Release();
  return b;
}

// The file layer and the text steps over a stream, to the end or a refusal;
// the number of chunks handed back.
int32_t ReadAll(Word6Structures& t, const Bytes& stream, std::string* text = nullptr) {
  t.Open(stream);
  fserr = 0;
  int32_t chunks = 0;
  // The run maps are found through the offsets and sizes that decipherFIB6 sets, so they are
  // filled only after the header is accepted.
  if (decipherFIB6() == 0 && fillrunmap6() == 0) {
    uint8_t buf[272];
    txtattrib ta{};
    paraattrib pa{};
    adreadrec r{};
    r.textbuf = reinterpret_cast<Ptr>(buf);
    r.textattr = &ta;
    r.paraattr = &pa;
    // The reading position lives in globals between callbacks. Left over from another stream, it
    // would make the reader start in the middle or use runs that are not there.
    runcounter6 = runposition = remainbytes6 = 0;
    footenoteflag6 = hasreturn6 = 0;
    // The bound keeps a damaged stream whose text does not end from hanging the test.
    for (int step = 0; step < 100000; ++step) {
      readstuff_callback6(&r);
      if (r.count <= 0) break;
      EXPECT_LE(r.count, 256);
      if (text) text->append(reinterpret_cast<char*>(buf), size_t(r.count));
      ++chunks;
    }
  }
  // Runs after a refusal as well, so that hundreds of damaged streams in a row leave nothing
  // behind for the next.
  if (savedtabs6) DisposeHandle(savedtabs6);
  savedtabs6 = nullptr;
  clearw6text();
  return chunks;
}

TEST_F(Word6Structures, IndentsWhoseLowByteIsZeroReadExactly) {
  Bytes s = FixtureStream("w6indents");
  ASSERT_FALSE(s.empty());
  Open(s);
  ASSERT_EQ(decipherFIB6(), 0);
  ASSERT_EQ(fillrunmap6(), 0);
  // The next lines use run 0, so the test must stop here if there is none.
  ASSERT_GE(Paragraphruns6, 1);
  std::vector<std::pair<int, int>> seen;
  forsprms6(paragraphrunmap6[0].grp, true, [&](uint8_t code, const uint8_t* op, int32_t len) {
    seen.push_back({code, len >= 3 ? op[0] | op[1] << 8 : op[0]});
  });
  // 256 and 1280 are stored as 00 01 and 00 05. A reader that took the zero low byte for the end
  // or for padding would get other values.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{16, 256}, {17, 1280}, {20, 0}}));
  clearw6text();
}

TEST_F(Word6Structures, PrefixesAndDamagedStructuresEndCleanly) {
  for (const char* name : {"w6plain", "w6breaks", "w6indents", "w6header", "w6notes", "w6dropcap"}) {
    SCOPED_TRACE(name);
    Bytes s = FixtureStream(name);
    ASSERT_GT(s.size(), 2048u);
    std::string whole;
    EXPECT_GT(ReadAll(*this, s, &whole), 0);
    EXPECT_NE(whole.find("Filler text"), std::string::npos);
    // Each length below 1100 is tried, then every thirteenth. The results are not compared, since
    // a cut file may be read or refused; what counts is that the reader returns and keeps its
    // chunks within 256 bytes.
    for (size_t n = 0; n < s.size(); n += n < 1100 ? 1 : 13) ReadAll(*this, Bytes(s.begin(), s.begin() + long(n)));

    // Bytes changed in the FIB and in the structures after the text.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    // Takes the low two bytes at offset 28, so it suits fixtures where this value is below 64 KB
    // and also below the stream's size; otherwise the remainder taken below would go wrong.
    uint32_t fcmac = uint32_t(s[28] | s[29] << 8);
    for (int k = 0; k < 600; ++k) {
      Bytes d = s;
      for (int j = 0; j < 4; ++j) {
        // Odd rounds hit the first 512 bytes, even rounds the part from fcmac to the end.
        size_t at = k % 2 ? next() % 512 : fcmac + next() % (d.size() - fcmac);
        d[at] = uint8_t(next());
      }
      ReadAll(*this, d);
    }
  }
}


TEST_F(Word6Structures, CharacterGroups) {
  struct Case {
    const char* what;
    Bytes sprms;
    uint16_t faceBefore, face;
    Fixed size, baseline, track = 0;
  } cases[] = {
      {"all caps 0 leaves bold", {91, 0}, 0x0001, 0x0001, 10 << 16, 0},
      {"bold 129 inverts", {85, 129}, 0x0001, 0x0000, 10 << 16, 0},
      {"bold 128 leaves", {85, 128}, 0x0001, 0x0001, 10 << 16, 0},
      {"italic 1, small caps 1", {86, 1, 90, 1}, 0, 0x0802, 10 << 16, 0},
      {"face cleared", {82, 0, 85, 1}, 0x0FFF, 0x0001, 10 << 16, 0},
      {"word underline", {94, 2}, 0x0004, 0x1000, 10 << 16, 0},
      {"underline 6 leaves", {94, 6}, 0x0004, 0x0004, 10 << 16, 0},
      {"superscript", {104, 1}, 0x0040, 0x0060, 10 << 16, 0},
      {"size 24 half points", {99, 24, 0}, 0, 0, 12 << 16, 0},
      // Raised 6 points at the 12 points set before it: -0.5.
      {"baseline by the size before it", {99, 24, 0, 101, 12, 0}, 0, 0, 12 << 16, -(1 << 15)},
      // Spacing in twips: 30 is 1.5 points, -10 half a point tighter.
      {"spacing", {96, 30, 0}, 0, 0, 10 << 16, 0, 3 << 15},
      {"negative spacing", {96, 0xF6, 0xFF}, 0, 0, 10 << 16, 0, -(1 << 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh record at 10 points, a 16.16 fixed number. The expected size
    // is therefore 10 << 16 unless code 99 changes it, and values left by one case cannot reach
    // the next.
    txtattrib a{};
    a.face = c.faceBefore;
    a.size = 10 << 16;
    Bytes g{uint8_t(c.sprms.size()), 0};
    g.insert(g.end(), c.sprms.begin(), c.sprms.end());
    EXPECT_EQ(maketextstyle6(g, &a, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(a.face, c.face);
    EXPECT_EQ(a.size, c.size);
    EXPECT_EQ(a.baseline, c.baseline);
    EXPECT_EQ(a.track, c.track);
  }
  // The hidden state goes to a global and not into the record, so it is cleared before the check
  // and again after it for the tests that follow.
  hiddentext6 = 0;
  txtattrib a{};
  maketextstyle6(Bytes{3, 0, 76, 1, 0}, &a, nullptr, nullptr, nullptr);
  EXPECT_TRUE(hiddentext6);
  hiddentext6 = 0;
}

TEST_F(Word6Structures, ReferenceMarksAreNumbered) {
  Stsh s(3);
  s.Style(0, 1, 0xFFF, 0, "Normal", {}, {});
  s.Style(38, 2, 0xFFF, 1, "Footnote Reference", {}, {});
  s.Style(42, 2, 0xFFF, 2, "Endnote Reference", {}, {});
  stsh6 = s.b;
  // The counters start apart, so the results show which one a mark used. Each mark takes the
  // current number and moves its counter on: notes give 1, then 2; endnotes give iv, then v.
  autonumber_foot6 = 1;
  autonumber_end6 = 4;
  auto mark = [](uint16_t istd, std::string tail = "") {
    // A mark is the single byte 2 at the start of the text. Its number may be longer, as "iv" is,
    // so the text can grow in place and needs a buffer larger than its bytes.
    uint8_t text[kChunkBuffer6] = {2};
    std::memcpy(text + 1, tail.data(), tail.size());
    int32_t n = int32_t(1 + tail.size());
    txtattrib a{};
    // The kind of note is found through the style: index 1 leads to sti 38 and index 2 to sti 42
    // in stsh6. Index 0 is neither, and its mark becomes a space.
    maketextstyle6(Bytes{3, 0, 80, uint8_t(istd), 0}, &a, text, &n, nullptr);
    return std::string(reinterpret_cast<char*>(text), size_t(n));
  };
  EXPECT_EQ(mark(1), "1");
  EXPECT_EQ(mark(1), "2");
  EXPECT_EQ(mark(2), "iv");
  EXPECT_EQ(mark(2, "ab"), "vab");  // the bytes after the mark move on
  EXPECT_EQ(mark(0), " ");
  stsh6.clear();

  struct Case {
    int32_t n;
    const char* roman;
  } roman[] = {{0, ""}, {4, "iv"}, {14, "xiv"}, {40, "xl"}, {90, "xc"}, {400, "cd"}, {1994, "mcmxciv"}};
  for (const Case& c : roman) {
    uint8_t out[256];
    // The numeral is written with its length byte first; 0 gives length 0.
    makeendnotestring6(c.n, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), c.roman) << c.n;
  }
}

TEST_F(Word6Structures, ParagraphGroups) {
  paraattrib p{};
  Handle tabs = nullptr;
  // Left -360 twips, right 256, after 120, leading 240, centred.
  Bytes g{0, 0, 17, 0x98, 0xFE, 16, 0, 1, 22, 120, 0, 20, 240, 0, 0, 0, 5, 1};
  // The length word leaves itself out, 18 - 2 = 16 here. Setting its low byte is enough for groups
  // under 256 bytes.
  g[0] = uint8_t(g.size() - 2);
  makeparastyle6(g, &p, nullptr, &tabs, 0);
  // 0xFE98 is -360, and the negative indent comes out as 0.
  EXPECT_EQ(p.leftindent, 0);
  // A point is 20 twips, so 256 twips are 12.8 points, kept as a fixed number with the fraction
  // cut off.
  EXPECT_EQ(p.rightindent, Fixed(256 * 65536 / 20));
  EXPECT_EQ(p.spaceafter, 6 << 16);
  EXPECT_EQ(p.leading, 12 << 16);
  EXPECT_EQ(p.align, 1);
  EXPECT_EQ(tabs, nullptr);

  // Tabs: add 1 inch (type 0x1C: bar kind as left, leader "_") and 2 inches
  // decimal, then delete 1 inch.
  Bytes t{0, 0, 15, 8, 0, 2, 0xA0, 0x05, 0x40, 0x0B, 0x1C, 0x03};
  t[0] = uint8_t(t.size() - 2);
  tabspec spec{};
  makeparastyle6(t, &p, &spec, &tabs, 0);
  ASSERT_NE(spec.tabs, nullptr);
  // The operand lists no deletions, then two positions, 0x05A0 = 1440 and 0x0B40 = 2880 twips,
  // then their two type bytes. In 0x1C the low three bits are 4, the bar, and the next three are
  // 3, the underscore leader.
  ASSERT_EQ(spec.count, 2);
  const auto* e = reinterpret_cast<const tabentry*>(*spec.tabs);
  EXPECT_EQ(e[0].kind, 0);
  EXPECT_EQ(e[0].fill, '_');
  EXPECT_EQ(e[0].position, 72 << 16);
  EXPECT_EQ(e[1].kind, 3);
  EXPECT_EQ(e[1].alignchar, 1);
  Bytes d{0, 0, 15, 4, 1, 0xA0, 0x05, 0};
  d[0] = uint8_t(d.size() - 2);
  // Works on the list left by the call before: 1440 twips goes and 2880, which is 144 points,
  // stays.
  makeparastyle6(d, &p, &spec, &tabs, 0);
  EXPECT_EQ(spec.count, 1);
  EXPECT_EQ(reinterpret_cast<const tabentry*>(*spec.tabs)[0].position, 144 << 16);
  // The list outlives the calls that made it, so the test disposes of it.
  DisposeHandle(spec.tabs);

  // A drop cap of type 1 over three lines.
  hasdropcap6 = 0;
  paraattrib q{};
  makeparastyle6(Bytes{3, 0, 46, 0x19, 0}, &q, nullptr, nullptr, 0);
  EXPECT_TRUE(hasdropcap6);
  // 0x19 holds the type in its low three bits, 1, and the lines above them: 0x19 >> 3 = 3.
  EXPECT_EQ(q.dropcaplines, 3);
  EXPECT_EQ(q.dropcapchars, 1);
  hasdropcap6 = 0;
}


// Builds the style sheet s as the file's, from an empty font table.
void BuildStyles(Word6Structures& t, const Stsh& s) {
  t.Open(s.b);
  fserr = 0;
  // There is no header in this stream: the style sheet is the whole of it, so its offset and size
  // are set by hand where decipherFIB6 would otherwise set them.
  offset6[0] = 0;
  size6[0] = int32_t(s.b.size());
  size6[1] = 0;
  ASSERT_EQ(getwrdstyles6(), 0);
}

// The entry must not be null, and the reference ends with clearw6styles.
const parastylerec& Para(int16_t i) { return *reinterpret_cast<const parastylerec*>(stylesheetlist6[size_t(i)]); }

TEST_F(Word6Structures, StylesAreBuiltBasesFirst) {
  Stsh s(10);
  s.Style(0, 1, 0xFFF, 0, "Normal", {}, {});
  // Fills slots 1 to 4 so that "Five" really gets index 5.
  for (int k = 1; k < 5; ++k) s.Empty();
  s.Style(20, 1, 9, 5, "Five", {}, {86, 1});              // italic over its base
  s.Style(21, 1, 0, 3, "Six", {17, 0xA0, 0x05}, {});        // left 1 inch
  s.Empty();
  s.Style(23, 3, 0xFFF, 0, "Odd kind", {}, {});
  s.Style(24, 1, 0xFFF, 9, "Nine", {15, 5, 0, 1, 0xA0, 0x05, 0}, {85, 1});  // a tab, bold
  BuildStyles(*this, s);
  ASSERT_EQ(numstds6, 10);
  EXPECT_EQ(stylesheetlist6[1], nullptr);
  EXPECT_EQ(stylesheetlist6[8], nullptr);  // sgc 3
  ASSERT_NE(stylesheetlist6[5], nullptr);
  ASSERT_NE(stylesheetlist6[9], nullptr);
  // Style 9 comes later in the sheet than style 5, so it has to be built first for its bold to be
  // there to copy.
  EXPECT_EQ(Para(5).attributes.face, 0x0003);  // bold from style 9, italic its own
  EXPECT_EQ(Para(5).head.basedon, 9);
  // References are coded: style 0 becomes 0x8003, a style's own index 0x8004 and no base 0x8005,
  // while other indexes stay as they are. For style 0, whose next style is itself, 0x8003 wins.
  EXPECT_EQ(Para(5).head.nextstyle, int16_t(0x8004));
  EXPECT_EQ(Para(9).head.basedon, int16_t(0x8005));
  EXPECT_EQ(Para(9).head.nextstyle, int16_t(0x8004));
  EXPECT_EQ(Para(6).head.basedon, int16_t(0x8003));
  EXPECT_EQ(Para(6).head.nextstyle, 3);
  EXPECT_EQ(Para(0).head.nextstyle, int16_t(0x8003));
  EXPECT_EQ(Para(6).paragraph.leftindent, 72 << 16);
  // Style 5 copied style 9's tab list into a handle of its own.
  EXPECT_EQ(Para(9).tabs.count, 1);
  ASSERT_NE(Para(5).tabs.tabs, nullptr);
  EXPECT_NE(Para(5).tabs.tabs, Para(9).tabs.tabs);
  EXPECT_EQ(Para(6).tabs.tabs, nullptr);  // no tab changes, no handle
  EXPECT_STREQ(reinterpret_cast<const char*>(Para(9).head.name), "Nine");  // zero-terminated, as the host keeps it

  // The defaults.
  const parastylerec& n = Para(0);
  EXPECT_EQ(n.charstyle, -2);
  EXPECT_EQ(n.attributes.size, 10 << 16);
  EXPECT_EQ(n.attributes.scale, 1 << 16);
  EXPECT_EQ(n.attributes.color, 1);
  EXPECT_EQ(n.attributes.shade, 1 << 16);
  EXPECT_EQ(n.paragraph.paraflags2, 0x60);
  EXPECT_EQ(n.paragraph.paraflags, 0x08);
  EXPECT_EQ(n.paragraph.keepstart, 2);
  EXPECT_EQ(n.paragraph.tabindex, -1);
  EXPECT_EQ(n.paragraph.ruleabove.width, 1 << 15);
  EXPECT_EQ(n.paragraph.rulebelow.color, 1);
  clearw6styles();
}

TEST_F(Word6Structures, StylesBasedOnEachOther) {
  Stsh s(2);
  s.Style(10, 1, 1, 0, "First", {}, {85, 1});
  s.Style(11, 1, 0, 1, "Second", {}, {86, 1});
  BuildStyles(*this, s);
  // Style 0 asks for its base 1 first, and 1 asks for 0, which is not finished. So 1 starts from
  // the defaults and gets just its italic; then 0 copies it and adds bold. Without a stop at the
  // style in progress the two would call for each other without end.
  EXPECT_EQ(Para(1).attributes.face, 0x0002);  // reached second: from the defaults
  EXPECT_EQ(Para(0).attributes.face, 0x0003);  // from the second
  clearw6styles();

  // A name longer than the field keeps 63 characters and the flags after it.
  Stsh l(1);
  l.Style(0, 1, 0xFFF, 0, std::string(80, 'n'), {}, {});
  BuildStyles(*this, l);
  EXPECT_EQ(reinterpret_cast<const char*>(Para(0).head.name), std::string(63, 'n'));
  EXPECT_EQ(Para(0).head.keycode, 0);
  clearw6styles();
}

}  // namespace
