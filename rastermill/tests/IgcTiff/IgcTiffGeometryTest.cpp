// Strip and tile geometry of a directory, against the TIFF 6.0 layout rules
// written out in each case.

#include "IgcTiffIoKit.h"

#include "IgcTiff/IgcTiffCompressor.h"
#include "IgcTiff/IgcTiffException.h"

#include <memory>

namespace {

using namespace IgcTiffIoKit;

// Checks the sizes and indexes that a directory derives from its tags, for strips, tiles, separate
// planes and subsampled YCbCr, and the bit reversal helpers. The fixture opens a fresh file and
// appends one directory for each test. A test describes the picture with image(), sets further
// layout tags directly and compares the results with numbers worked out by hand; no pixel data is
// involved.
class IgcTiffGeometry : public Scratch {
protected:
    void SetUp() override
    {
        Scratch::SetUp();
        tiff_ = Fresh("geometry.tif");
        dir_ = tiff_->append();
        ASSERT_NE(nullptr, dir_);
    }
    void TearDown() override
    {
        // Releases the file before the base class tears down, the reverse of the order in SetUp.
        // dir_ came from this file and is of no use afterwards.
        tiff_ = nullptr;
        Scratch::TearDown();
    }
    // Sets the size, the sample count and the same bit depth for every sample. Strip, tile and
    // planar tags keep what the test gave them before, so a loop over cases has to set those
    // itself.
    void image(uint32_t w, uint32_t h, uint32_t bits, uint32_t spp = 1)
    {
        dir_->imageWidth_.set(w);
        dir_->imageLength_.set(h);
        std::vector<uint32_t> const b(spp, bits);
        dir_->bitsPerSample_.setArray(spp, b.data());
        dir_->samplesPerPixel_.set(spp);
    }

    IgcSmartPointer<IgcTiff> tiff_;
    IgcTiffDir* dir_ = nullptr;
};

// 100 rows in strips of 30 give 4 strips, and row 99 falls in strip 99 / 30 = 3. A row count
// beyond the image is limited to its 100 rows.
TEST_F(IgcTiffGeometry, StripsOfOnePlane)
{
    image(10, 100, 8);
    dir_->rowsPerStrip_.set(30);
    EXPECT_EQ(4, dir_->numberOfStrips());
    EXPECT_EQ(30 * 10, dir_->stripSize());
    EXPECT_EQ(10 * 10, dir_->vStripSize(10));
    EXPECT_EQ(3, dir_->computeStrip(99, 0));
    // The last strip holds the 10 remaining rows: a full strip read is cut.
    EXPECT_EQ(100 * 10, dir_->vStripSize(0xFFFFFFFFu));
}

TEST_F(IgcTiffGeometry, NoRowsPerStripIsOneStrip)
{
    image(10, 100, 8);
    EXPECT_EQ(1, dir_->numberOfStrips());
    EXPECT_EQ(100 * 10, dir_->stripSize());
    dir_->imageLength_.set(0);
    EXPECT_EQ(0, dir_->numberOfStrips());
}

// The zero is set on the directory directly here, so the calculations themselves must cope with it
// and not divide by it.
TEST_F(IgcTiffGeometry, RowsPerStripZeroCountsAsAbsent)
{
    image(10, 100, 8);
    dir_->rowsPerStrip_.set(0);
    EXPECT_EQ(0, dir_->computeStrip(99, 0));
    EXPECT_EQ(100 * 10, dir_->stripSize());
}

// Strips are numbered plane after plane: with 4 strips a plane, row 35 of sample 2 is in strip 2 x
// 4 + 35 / 30 = 9. A row holds one sample per pixel, hence 10 bytes and not 30.
TEST_F(IgcTiffGeometry, SeparatePlanes)
{
    image(10, 100, 8, 3);
    dir_->rowsPerStrip_.set(30);
    dir_->planarConfig_.set(2);
    EXPECT_EQ(12, dir_->numberOfStrips());
    EXPECT_EQ(9, dir_->computeStrip(35, 2));
    EXPECT_EQ(10, dir_->scanlineSize());
    EXPECT_EQ("Sample number range error (3)", ThrownText([&] { dir_->computeStrip(0, 3); }));
}

// Bits are summed over the whole row and rounded up once: 9 pixels of 4 bits are 36 bits, so 5
// bytes. Separate planes count one sample per pixel.
TEST_F(IgcTiffGeometry, ScanlineSizes)
{
    struct Case {
        uint32_t w, bits, spp, planar;
        int64_t expected;  // ceil(bits x w x samples-in-a-row / 8)
    } const cases[] = {
        {10, 1, 1, 1, 2}, {8, 1, 1, 1, 1}, {9, 4, 1, 1, 5}, {10, 8, 3, 1, 30}, {10, 8, 3, 2, 10}, {7, 16, 3, 1, 42},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.bits << "x" << c.spp << " planar " << c.planar);
        image(c.w, 4, c.bits, c.spp);
        dir_->planarConfig_.set(c.planar);
        EXPECT_EQ(c.expected, dir_->scanlineSize());
    }
}

TEST_F(IgcTiffGeometry, Tiles)
{
    image(300, 200, 8);
    dir_->tileWidth_.set(128);
    dir_->tileLength_.set(128);
    EXPECT_EQ(6, dir_->numberOfTiles());
    // Column 130 / 128 = 1 and row 129 / 128 = 1, with 3 tiles across: 1 x 3 + 1 = 4.
    EXPECT_EQ(4, dir_->computeTile(130, 129, 0, 0));
    EXPECT_EQ(128, dir_->tileRowSize());
    EXPECT_EQ(128 * 128, dir_->tileSize());
    // Byte offset of a pixel inside its tile: (x mod 128) + 128 (y mod 128).
    EXPECT_EQ(2 + 128 * 1, dir_->computeTileOffset(130, 129));
}

TEST_F(IgcTiffGeometry, TilesOfSeparatePlanes)
{
    image(300, 200, 16, 3);
    dir_->tileWidth_.set(128);
    dir_->tileLength_.set(64);
    dir_->planarConfig_.set(2);
    // 3 x 4 tiles a plane.
    EXPECT_EQ(36, dir_->numberOfTiles());
    // Two planes of 12 tiles come first, then two rows of 3, since 129 / 64 = 2, then one column:
    // tile 31.
    EXPECT_EQ(12 * 2 + 3 * 2 + 1, dir_->computeTile(130, 129, 0, 2));
    EXPECT_EQ(2 * 128, dir_->tileRowSize());
    // Inside its tile the pixel is at column 133 - 128 = 5 and row 195 - 192 = 3, with 2 bytes for
    // each sample.
    EXPECT_EQ(2 * (5 + 128 * 3), dir_->computeTileOffset(133, 195));
}

// The maximum in a message is the size itself, not the last valid index: column 300 is refused
// with "max 300", while 299 is accepted.
TEST_F(IgcTiffGeometry, CheckTileMessages)
{
    image(300, 200, 8, 2);
    dir_->planarConfig_.set(2);
    std::string const p = tiff_->path();
    struct Case {
        unsigned x, y, z, s;
        std::string text;
    } const cases[] = {
        {300, 0, 0, 0, "IgcTiff (" + p + "): Col 300 out of range, max 300"},
        {0, 200, 0, 0, "IgcTiff (" + p + "): Row 200 out of range, max 200"},
        {0, 0, 1, 0, "IgcTiff (" + p + "): Depth 1 out of range, max 1"},
        {0, 0, 0, 2, "IgcTiff (" + p + "): Sample 2 out of range, max 2"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, ThrownText([&] { dir_->checkTile(c.x, c.y, c.z, c.s); }));
    }
    EXPECT_TRUE(dir_->checkTile(299, 199, 0, 1));
}

TEST_F(IgcTiffGeometry, SubsampledYCbCrSizes)
{
    // Blocks of h x v luma samples with one Cb and one Cr each.
    auto expected = [](int64_t w, int64_t rows, int64_t h, int64_t v) {
        // Width and rows are rounded up to whole blocks before the chroma is added. For 10 x 5
        // with 2 x 2 blocks that is 10 x 6 = 60 luma samples and 15 each of Cb and Cr, 90 bytes in
        // all.
        int64_t const r = (w + h - 1) / h * h;
        int64_t const n = r * ((rows + v - 1) / v * v);
        return n + 2 * (n / (h * v));
    };
    image(10, 9, 8, 3);
    dir_->photometric_.set(6);
    // No subsampling has been set yet, so this takes the default factors 2 and 2.
    EXPECT_EQ(expected(10, 5, 2, 2), dir_->vStripSize(5));
    uint32_t const four[2] = {4, 1};
    dir_->ycbcrSubsampling_.setArray(2, four);
    EXPECT_EQ(expected(10, 5, 4, 1), dir_->vStripSize(5));
    // A missing or zero factor is the TIFF default 2.
    uint32_t const one[1] = {4};
    dir_->ycbcrSubsampling_.setArray(1, one);
    EXPECT_EQ(expected(10, 5, 4, 2), dir_->vStripSize(5));
    uint32_t const zero[2] = {0, 0};
    dir_->ycbcrSubsampling_.setArray(2, zero);
    EXPECT_EQ(expected(10, 5, 2, 2), dir_->vStripSize(5));
    // JPEG data and separate planes are sized by rows.
    dir_->compression_.set(7);
    // Five full rows of 10 pixels with 3 samples, without any reduction for subsampling.
    EXPECT_EQ(5 * 30, dir_->vStripSize(5));
}

// Table 1 maps a byte to its mirror image and table 0 maps it to itself. The expected value is
// built bit by bit, with bit b going to position 7 - b, so 0xF0 turns into 0x0F.
TEST_F(IgcTiffGeometry, BitReversal)
{
    unsigned char const* rev = IgcTiffGetBitRevTable(1);
    unsigned char const* same = IgcTiffGetBitRevTable(0);
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            r |= ((i >> b) & 1) << (7 - b);
        ASSERT_EQ(r, rev[i]) << i;
        ASSERT_EQ(i, same[i]) << i;
    }
    unsigned char bytes[3] = {0x01, 0x80, 0xF0};
    IgcTiffReverseBits(bytes, 3);
    EXPECT_EQ(0x80, bytes[0]);
    EXPECT_EQ(0x01, bytes[1]);
    EXPECT_EQ(0x0F, bytes[2]);
}

}  // namespace
