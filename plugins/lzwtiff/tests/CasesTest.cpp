// Single cases of the start, the strip start, the code loop, the predictor
// and the host's side, each on the smallest file that shows it.
#include <gtest/gtest.h>

#include <functional>

#include "LzwtiffTestKit.h"
#include "carbonlite/MacMemory.h"

namespace {

using lzwtiff_test::LzwCodes;
using lzwtiff_test::LzwTest;
using lzwtiff_test::MakeTiff;
using lzwtiff_test::TiffSpec;

// One 8-bit grey row by TiffSpec's defaults: height 1, one sample, one strip. The width is not
// checked against the codes, so a case can ask for more or fewer bytes than its codes give.
TiffSpec OneRow(uint32_t width, std::vector<int> codes) {
  TiffSpec s;
  s.width = width;
  s.strips = {LzwCodes(codes)};
  return s;
}

// Clear, then n literal codes (the table fills after 3838 of them).
std::vector<int> Literals(int n) {
  // Clear comes first because a strip that starts with another code ends its first row with 68.
  std::vector<int> c = {256};
  // The remainder keeps each value within 0 to 250, below Clear (256) and 257, so each code stands
  // for one byte. The raster check of the nearly full table repeats this formula.
  for (int i = 0; i < n; ++i) c.push_back(i % 251);
  return c;
}

// One import and what it must give. The file is built by a function, called only when the loop
// reaches the case.
struct Case {
  const char* name;
  std::function<std::vector<uint8_t>()> file;
  vfhost::PictureImportOptions options;
  int32_t startResult, tiffErr;
  // A case that expects no rows at all has to say so in check.
  std::vector<int16_t> rowResults;  // empty: not checked
  // Runs after the comparisons above, on the box's raster; nullptr when they are enough.
  std::function<void(const vfhost::PictureImportResult&, const std::vector<uint8_t>& raster)> check;
};

vfhost::PictureImportOptions Buffer(int32_t size, int32_t refillErrorAt = 0, int16_t error = 0) {
  vfhost::PictureImportOptions o;
  o.bufferSize = size;
  o.refillErrorAt = refillErrorAt;
  o.refillError = error;
  return o;
}

// The cases of one test import into the same box one after another, so each also runs on what the
// previous one left there.
class Cases : public LzwTest {
 protected:
  // Expectations here do not stop the loop, and an ASSERT inside a case's check leaves only that
  // check, so the later cases still run.
  void Check(const Case& c, const std::vector<uint8_t>& file) {
    SCOPED_TRACE(c.name);
    const vfhost::PictureImportResult r = ImportBytes(file, c.options);
    EXPECT_EQ(r.startResult, c.startResult);
    EXPECT_EQ(r.tiffErr, c.tiffErr);
    if (!c.rowResults.empty()) {
      EXPECT_EQ(r.rowResults, c.rowResults);
    }
    if (c.check) c.check(r, Raster());
  }
};

TEST_F(Cases, HostSideCompressions) {
  const Case cases[] = {
      {"compression 1: the host reads it itself", [] { return lzwtiff_test::Fixture("none_grey8"); }, {}, 0, 0, {},
       [](const vfhost::PictureImportResult& r, const std::vector<uint8_t>& raster) {
         EXPECT_TRUE(r.readUntouched);
         EXPECT_EQ(r.rowCode, 0);
         // One byte per pixel: 61 columns by 37 rows, 2257 bytes.
         EXPECT_EQ(raster.size(), 61u * 37u);
       }},
      {"compression 7: refused by the host", [] { return lzwtiff_test::Fixture("jpeg"); }, {}, 0,
       vfhost::kTiffCompressionRefused, {},
       [](const vfhost::PictureImportResult& r, const std::vector<uint8_t>& raster) {
         EXPECT_TRUE(r.readUntouched);
         // The box held the previous case's 2257 bytes, so this also shows that a refused import
         // leaves no old rows behind.
         EXPECT_TRUE(raster.empty());
       }},
      {"a directory beyond the file's end: the host's own error",
       [] { return std::vector<uint8_t>{'I', 'I', 42, 0, 0xFF, 0, 0, 0}; }, {}, 0, vfhost::kTiffMalformed, {},
       [](const vfhost::PictureImportResult& r, const std::vector<uint8_t>&) { EXPECT_EQ(r.rowCode, 0); }},
      {"strip offsets beyond the file's end",
       [] {
         // The strip table is read from the whole file before the cut. Header and directory stay
         // intact, and the strip's offset then equals the file's size.
         std::vector<uint8_t> f = MakeTiff(OneRow(1, {256, 65, 257}));
         const lzwtiff_test::StripTable t = lzwtiff_test::Strips(f);
         f.resize(t.offsets[0]);
         return f;
       },
       {}, 0, vfhost::kTiffMalformed, {}, nullptr},
  };
  for (const Case& c : cases) Check(c, c.file());
}

TEST_F(Cases, StartOfAPicture) {
  const Case cases[] = {
      {"missing 278: 68 with the row code written",
       [] {
         TiffSpec s = OneRow(1, {256, 65, 257});
         s.drop = {278};
         return MakeTiff(s);
       },
       {}, 68, 68, {},
       [](const vfhost::PictureImportResult& r, const std::vector<uint8_t>&) {
         // The start fails after it has written the row code; no row is asked for, and the code
         // still ends as -1.
         EXPECT_EQ(r.rowCode, lzwreadcbcode);
         EXPECT_EQ(r.rows, 0);
         EXPECT_EQ(r.endRowCode, -1);
       }},
      {"row length 0", [] { return MakeTiff(OneRow(0, {256, 65, 257})); }, {}, 68, 68, {}, nullptr},
      {"row length above 2^31 - 1 bytes", [] { return MakeTiff(OneRow(0x80000000u, {256, 65, 257})); }, {}, 68, 68,
       {}, nullptr},
      {"predictor 2 on 4-bit samples",
       [] {
         // Two 4-bit samples make a row of one byte, so the length is valid and the predictor is
         // what gets refused.
         TiffSpec s = OneRow(2, {256, 65, 257});
         s.bps = 4;
         s.predictor = 2;
         return MakeTiff(s);
       },
       {}, 68, 68, {}, nullptr},
      {"the finished byte frees the block and ends the row code", [] { return lzwtiff_test::Fixture("grey8"); }, {},
       0, 0, {},
       [](const vfhost::PictureImportResult& r, const std::vector<uint8_t>&) {
         EXPECT_EQ(r.endRowCode, -1);
         // These globals belong to the decoder and outlast an import, so a pointer left here would
         // be seen by the next case.
         EXPECT_EQ(lzwstr, nullptr);
         EXPECT_EQ(lzwstrarray, nullptr);
       }},
  };
  for (const Case& c : cases) Check(c, c.file());
}

// The decoder's block is the first allocation after the host offers the
// picture.
TEST_F(Cases, AllocationFailureAtTheStart) {
  const std::vector<uint8_t> file = lzwtiff_test::Fixture("grey8");
  cl::test::FailAllocations(0, 1);
  const vfhost::PictureImportResult r = ImportBytes(file);
  // Switched off before the checks, so that later allocations work again.
  cl::test::FailAllocations(0, 0);
  // The memory error comes through as it is, not turned into 68.
  EXPECT_EQ(r.startResult, -108);
  EXPECT_EQ(r.tiffErr, -108);
  EXPECT_EQ(lzwstr, nullptr);
}

// Faults in the strip data show up in the row's result while the start still returns 0. Code 300,
// for example, comes when 258 is the next free entry.
TEST_F(Cases, StripsAndCodes) {
  const Case cases[] = {
      {"first code not Clear in either byte order",
       [] {
         TiffSpec s;
         // The first nine bits are 36 as stored and 104 with the byte pairs swapped; Clear would
         // be 256.
         s.strips = {{0x12, 0x34, 0x56, 0x78}};
         return MakeTiff(s);
       },
       {}, 0, 68, {68}, nullptr},
      // 27 bits of codes: at an odd address the start takes 24 of them, and
      // the row needs 18, so the row ends three bytes into the strip.
      {"odd address: three bytes before the first code",
       [] {
         TiffSpec s = OneRow(1, {256, 65, 257});
         s.oddOffsets = true;
         return MakeTiff(s);
       },
       {}, 0, 0, {0},
       [](const vfhost::PictureImportResult& r, const std::vector<uint8_t>& raster) {
         EXPECT_EQ(raster, std::vector<uint8_t>{65});
         ASSERT_EQ(r.rowOffsets.size(), 1u);
         EXPECT_EQ(r.rowOffsets[0] % 2, 0);
         // The check is not handed the file, so it builds the same one again to find the strip's
         // offset.
         EXPECT_EQ(r.rowOffsets[0], int32_t(lzwtiff_test::Strips(MakeTiff([] {
                                           TiffSpec s = OneRow(1, {256, 65, 257});
                                           s.oddOffsets = true;
                                           return s;
                                         }())).offsets[0] + 3));
       }},
      {"even address: two bytes, then a fetch of two",
       [] { return MakeTiff(OneRow(1, {256, 65, 257})); }, {}, 0, 0, {0},
       [](const vfhost::PictureImportResult& r, const std::vector<uint8_t>&) {
         const uint32_t at = lzwtiff_test::Strips(MakeTiff(OneRow(1, {256, 65, 257}))).offsets[0];
         // Clear and 65 need 18 bits. The first two bytes hold 16, so two more are fetched and the
         // row ends four bytes into the strip.
         EXPECT_EQ(r.rowOffsets, std::vector<int32_t>{int32_t(at + 4)});
       }},
      {"a code beyond the next free entry", [] { return MakeTiff(OneRow(4, {256, 65, 300, 66})); }, {}, 0, 68, {68},
       nullptr},
      {"an undefined code right after Clear", [] { return MakeTiff(OneRow(4, {256, 258, 65})); }, {}, 0, 68, {68},
       nullptr},
      {"a full table", [] { return MakeTiff(OneRow(4000, Literals(3840))); }, {}, 0, 68, {68},
       [](const vfhost::PictureImportResult&, const std::vector<uint8_t>&) { EXPECT_EQ(biggestlzw, 16380); }},
      {"one entry short of a full table", [] { return MakeTiff(OneRow(3838, Literals(3838))); }, {}, 0, 0, {0},
       [](const vfhost::PictureImportResult&, const std::vector<uint8_t>& raster) {
         // The first code after Clear makes no entry, so 3838 literals make 3837, from 258 to
         // 4094, and 4095 stays free. The 3840 literals of the case before would need an entry
         // 4096.
         ASSERT_EQ(raster.size(), 3838u);
         for (size_t i = 0; i < raster.size(); ++i) ASSERT_EQ(raster[i], i % 251) << i;
       }},
      {"a refill error ends the row with it", [] { return lzwtiff_test::Fixture("grey8"); }, Buffer(2, 5, -36), 0,
       -36, {},
       [](const vfhost::PictureImportResult& r, const std::vector<uint8_t>&) {
         // Calling back() on an empty vector is undefined, so the check stops here if no row was
         // tried.
         ASSERT_FALSE(r.rowResults.empty());
         EXPECT_EQ(r.rowResults.back(), -36);
         // The fifth refill fails and no further one is asked for.
         EXPECT_EQ(r.refills, 5);
       }},
  };
  for (const Case& c : cases) Check(c, c.file());
}

// Predictor 2 on 8-bit RGB: stride 3, the first pixel as decoded.
TEST_F(Cases, PredictorRestoresWithStrideThree) {
  // Three pixels of three samples: the first as they are, the other two as differences from the
  // pixel before.
  TiffSpec s = OneRow(3, {256, 10, 20, 30, 1, 2, 3, 250, 250, 250, 257});
  s.spp = 3;
  s.photometric = 2;
  s.predictor = 2;
  ASSERT_EQ(ImportBytes(MakeTiff(s)).tiffErr, 0);
  // Sums wrap at 256: 11 + 250 = 261 gives 5, 22 + 250 gives 16 and 33 + 250 gives 27.
  EXPECT_EQ(Raster(), (std::vector<uint8_t>{10, 20, 30, 11, 22, 33, 5, 16, 27}));
}

// More extra samples than samples: the decoder's rows (from the answers
// 277 = 0 and three extra samples) are three times the host's, and the host
// gives it a row buffer they fit in, keeping its own part of each row.
TEST_F(Cases, DecoderRowsLongerThanTheHostsFitItsBuffer) {
  // Twelve literals fill the decoder's row of 3 x 4 bytes; the host's row is the first four.
  TiffSpec s = OneRow(4, Literals(12));
  s.extraSamples = {0, 0, 0};
  const vfhost::PictureImportResult r = ImportBytes(MakeTiff(s));
  ASSERT_EQ(r.tiffErr, 0);
  EXPECT_EQ(Raster(), (std::vector<uint8_t>{0, 1, 2, 3}));
}

// The host going back to the strip's start before row 3 restarts the strip
// there, although only three of its seven rows were read; the next strip
// starts where the host moves again.
TEST_F(Cases, MovedFileOffsetRestartsTheStrip) {
  const std::vector<uint8_t> oracle = Oracle("grey8_r7");
  vfhost::PictureImportOptions o;
  o.restartStripAtRow = 3;
  const vfhost::PictureImportResult r = Import("grey8_r7", o);
  ASSERT_EQ(r.tiffErr, 0);
  const std::vector<uint8_t>& raster = Raster();
  const size_t w = 61;
  for (size_t y = 0; y < 37; ++y) {
    SCOPED_TRACE(y);
    // Rows 3 to 6 repeat the strip's rows 0 to 3, so row 6 equals the oracle's row 3. From row 7,
    // the next strip's first, the rows match again.
    const size_t from = (y >= 3 && y < 7) ? y - 3 : y;
    EXPECT_TRUE(std::equal(raster.begin() + long(y * w), raster.begin() + long((y + 1) * w),
                           oracle.begin() + long(from * w)));
  }
}

}  // namespace
