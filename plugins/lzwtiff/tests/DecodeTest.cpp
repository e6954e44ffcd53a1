// Every fixture, those of both tools' depths and sample counts among them,
// decodes to the rows of its "tiffcp -c none" copy, through
// the default buffer, a 2-byte buffer (a refill before every fetch) and
// buffers of 6, 10 and 22 bytes (refills at every place of the reading
// ahead), each row leaving the file at the same offset; byte-swapped strips
// decode like plain ones at even offsets.
#include <gtest/gtest.h>

#include <sstream>

#include "LzwtiffTestKit.h"

namespace {

using lzwtiff_test::LzwTest;

class Decode : public LzwTest, public testing::WithParamInterface<std::string> {};

TEST_P(Decode, RowsEqualTheUncompressedCopy) {
  const std::vector<uint8_t> oracle = Oracle(GetParam());
  ASSERT_FALSE(oracle.empty());
  std::vector<int32_t> offsets;  // where each row left the file, whatever the buffer
  for (int32_t size : {4096, 2, 6, 10, 22}) {
    SCOPED_TRACE(size);
    vfhost::PictureImportOptions o;
    o.bufferSize = size;
    const vfhost::PictureImportResult r = Import(GetParam(), o);
    EXPECT_FALSE(r.readUntouched);
    EXPECT_EQ(r.startResult, 0);
    EXPECT_EQ(r.rowCode, lzwreadcbcode);
    ASSERT_EQ(r.tiffErr, 0);
    EXPECT_EQ(r.endRowCode, -1);
    EXPECT_TRUE(Raster() == oracle) << "decoded rows differ";
    if (size == 2) {
      EXPECT_GT(r.refills, 0);
    }
    if (offsets.empty()) offsets = r.rowOffsets;
    EXPECT_EQ(r.rowOffsets, offsets);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Decode, testing::ValuesIn(lzwtiff_test::kFixtures));
INSTANTIATE_TEST_SUITE_P(Tools, Decode, testing::ValuesIn(lzwtiff_test::kToolFixtures));

TEST_F(LzwTest, ByteSwappedStripsDecodeAtEvenOffsetsOnly) {
  const std::vector<uint8_t> oracle = Oracle("grey8_r7");
  for (int32_t size : {4096, 2, 6}) {
    SCOPED_TRACE(size);
    vfhost::PictureImportOptions o;
    o.bufferSize = size;
    ASSERT_EQ(Import("grey8_swapped", o).tiffErr, 0);
    EXPECT_TRUE(Raster() == oracle);
    const vfhost::PictureImportResult odd = Import("grey8_swapped_odd", o);
    EXPECT_EQ(odd.rowResults, std::vector<int16_t>{68});
    EXPECT_EQ(odd.tiffErr, 68);
  }
}

}  // namespace

namespace {

// netpbm's reading of the same files: 16-bit samples big-endian, the
// colour planes of separate planes interleaved, alpha left out. tifftopnm
// reads separate planes of multi-row strips only through libtiff's RGBA
// interface, which keeps 8 bits of a sample (scaled back to 16).
TEST_F(LzwTest, SixteenBitPredictorsAndSeparatePlanesAsTifftopnmReadsThem) {
  const struct {
    const char* name;
    int samples, bytes;  // per pixel in the decoded rows, per sample
    bool big, planes;
  } rows[] = {{"grey16_pred", 1, 2, false, false},    {"grey16_pred_big", 1, 2, true, false},
              {"rgb16_pred", 3, 2, false, false},     {"rgb16_pred_big", 3, 2, true, false},
              {"rgba8_planes", 4, 1, false, true},    {"rgba16_planes_pred_big", 4, 2, true, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(Import(r.name).tiffErr, 0);
    const std::vector<uint8_t> raster = Raster();
    int status = -1;
    const std::string pnm =
        lzwtiff_test::RunCommand(std::string("tifftopnm -quiet ") + (r.planes ? "" : "-byrow ") +
                                     lzwtiff_test::Fixtures() + "/" + r.name + ".tif",
                                 &status);
    ASSERT_EQ(status, 0) << pnm;
    std::istringstream in(pnm);
    std::string magic;
    size_t width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    const std::string data = pnm.substr(size_t(in.tellg()));
    const size_t colours = magic == "P6" ? 3 : 1;
    ASSERT_EQ(max, r.bytes == 2 ? 65535u : 255u);
    ASSERT_EQ(data.size(), width * height * colours * size_t(r.bytes));
    const size_t plane = width * height * size_t(r.bytes);
    ASSERT_EQ(raster.size(), plane * size_t(r.samples));
    size_t wrong = 0;
    for (size_t px = 0; px < width * height; ++px)
      for (size_t c = 0; c < colours; ++c)
        for (size_t b = 0; b < size_t(r.bytes); ++b) {
          // our sample c of pixel px, byte b in big-endian order
          const size_t byte = r.bytes == 2 && !r.big ? 1 - b : b;
          const size_t at = r.planes ? c * plane + px * size_t(r.bytes) + byte
                                     : (px * size_t(r.samples) + c) * size_t(r.bytes) + byte;
          // through the RGBA interface only the high byte is libtiff's
          const bool eightBits = r.planes && r.bytes == 2;
          const size_t high = r.planes ? c * plane + px * size_t(r.bytes) + (r.big ? 0 : 1) : at;
          const uint8_t want = uint8_t(data[(px * colours + c) * size_t(r.bytes) + b]);
          uint8_t got = eightBits ? raster[high] : raster[at];
          if (r.planes) {
            // the RGBA interface's 8-bit reduction and its premultiplied
            // colour of unassociated alpha
            auto eight = [&](size_t sample) {
              const size_t p0 = sample * plane + px * size_t(r.bytes);
              if (r.bytes == 1) return unsigned(raster[p0]);
              const unsigned v = r.big ? unsigned(raster[p0]) << 8 | raster[p0 + 1]
                                       : unsigned(raster[p0 + 1]) << 8 | raster[p0];
              return (v * 255 + 32767) / 65535;
            };
            got = uint8_t((eight(c) * eight(3) + 127) / 255);
          }
          if (got != want) ++wrong;
        }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
