// Files laid out in advance: every strip and tile has its place before any
// data arrives, the last single tile holds the signature until it is
// written, and libtiff reads the filled files back as written.

#include "IgcTiffIoKit.h"

#include "Igc/IgcBufBase.h"

#include <cstring>

namespace {

using namespace IgcTiffIoKit;

class IgcTiffPrealloc : public Scratch {
protected:
    // An 8-bit grey directory of w x h, tiled by `tile` or in strips of
    // `rows` rows.
    static IgcTiffDir* Grey(IgcTiff& t, uint32_t w, uint32_t h, uint32_t tile, uint32_t rows = 0)
    {
        IgcTiffDir* const d = t.append();
        d->imageWidth_.set(w);
        d->imageLength_.set(h);
        uint32_t const eight = 8;
        d->bitsPerSample_.setArray(1, &eight);
        d->samplesPerPixel_.set(1);
        d->photometric_.set(1);
        d->compression_.set(1);
        if (tile) {
            d->tileWidth_.set(tile);
            d->tileLength_.set(tile);
            d->setFlag(IgcTiffDir::TiledFlag, true);
        } else if (rows) {
            d->rowsPerStrip_.set(rows);
        }
        return d;
    }
    // The three levels of a 40 x 40 image in 16 x 16 tiles: 3 x 3, 2 x 2, 1.
    IgcSmartPointer<IgcTiff> Pyramid(std::string const& name)
    {
        IgcSmartPointer<IgcTiff> t = Fresh(name);
        Grey(*t, 40, 40, 16);
        Grey(*t, 20, 20, 16)->newSubfileType_.set(1);
        Grey(*t, 10, 10, 16)->newSubfileType_.set(1);
        return t;
    }
};

TEST_F(IgcTiffPrealloc, SignatureMarksTheLastTileUntilItIsWritten)
{
    IgcSmartPointer<IgcTiff> const t = Pyramid("p.tif");
    t->preallocate();
    int64_t const tile = 256;
    uint32_t expectAt = t->dir(0)->tileOffsets_[0];
    for (unsigned k = 0; k < 3; ++k) {
        IgcTiffDir* const d = t->dir(k);
        ASSERT_EQ(uint32_t(d->numberOfTiles()), d->tileOffsets_.count());
        for (uint32_t i = 0; i < d->tileOffsets_.count(); ++i) {
            SCOPED_TRACE(testing::Message() << "dir " << k << " tile " << i);
            EXPECT_EQ(expectAt, d->tileOffsets_[i]);
            EXPECT_EQ(uint32_t(tile), d->tileByteCounts_[i]);
            expectAt += uint32_t(tile);
        }
    }
    EXPECT_EQ(uint64_t(expectAt), t->streamLength());

    IgcTiffDir* const last = t->dir(2);
    std::vector<unsigned char> have(tile);
    t->readFile(last->tileOffsets_[0], have.data(), int(tile));
    IgcSmartPointer<IgcBufBase> const sig = IgcTiff::gen_prealloc_Tiff_Signature(long(tile));
    EXPECT_EQ(0, std::memcmp(sig->bufConst(), have.data(), size_t(tile)));
    EXPECT_FALSE(t->test_prealloc_Tiff());

    // The same length gives the same signature; a tile of any one value is
    // no signature.
    EXPECT_EQ(0, std::memcmp(sig->bufConst(), IgcTiff::gen_prealloc_Tiff_Signature(long(tile))->bufConst(), size_t(tile)));
    uint32_t const before = last->tileOffsets_[0];
    std::vector<unsigned char> zeros(tile, 0);
    last->writeRawTile(0, zeros.data(), int(tile));
    EXPECT_EQ(before, last->tileOffsets_[0]);
    EXPECT_TRUE(t->test_prealloc_Tiff());
}

TEST_F(IgcTiffPrealloc, AlignedDataAreaWithoutGaps)
{
    IgcSmartPointer<IgcTiff> const t = Pyramid("a.tif");
    t->tileAlign(4096);
    t->preallocate();
    IgcTiffDir* const d0 = t->dir(0);
    EXPECT_EQ(0u, d0->tileOffsets_[0] % 4096);
    uint32_t prevEnd = 0;
    for (unsigned k = 0; k < 3; ++k)
        for (uint32_t i = 0; i < t->dir(k)->tileOffsets_.count(); ++i) {
            if (prevEnd) {
                EXPECT_EQ(prevEnd, t->dir(k)->tileOffsets_[i]);
            }
            prevEnd = t->dir(k)->tileOffsets_[i] + t->dir(k)->tileByteCounts_[i];
        }
    // The directories lie before the data area, inside the room estimated.
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_LT(t->dir(k)->offset(), d0->tileOffsets_[0]);
}

TEST_F(IgcTiffPrealloc, StripDirectoryTakesEverySubStripAndGetsNoSignature)
{
    Image const im = Pattern(24, 50, 1, 8);
    std::string const p = path("s.tif");
    {
        IgcSmartPointer<IgcTiff> const t = Fresh("s.tif");
        IgcTiffDir* const d = Grey(*t, 24, 50, 0, 16);
        t->preallocate();
        ASSERT_EQ(4u, d->stripOffsets_.count());
        EXPECT_EQ(16u * 24, d->stripByteCounts_[0]);
        EXPECT_TRUE(t->test_prealloc_Tiff());
        // Rows in pieces of 8 that straddle no strip.
        for (int y = 0; y < 50; y += 8) {
            int const y1 = std::min(y + 8, 50) - 1;
            std::vector<unsigned char> rows(im.bytes.begin() + y * 24, im.bytes.begin() + (y1 + 1) * 24);
            d->writeRawSubStrip(y, y1, rows.data(), int(rows.size()), 0);
        }
        t->flush();
    }
    Shell("tiffinfo -D " + p + " > " + path("s.info") + " 2>&1");
    Shell("tiffcp -c none " + p + " " + path("s2.tif"));
    Shell("convert-im6.q16 " + path("s2.tif") + " -depth 8 -compress none gray:" + path("s.gray"));
    std::string const grey = Slurp(path("s.gray"));
    EXPECT_EQ(std::string(im.bytes.begin(), im.bytes.end()), grey);
}

TEST_F(IgcTiffPrealloc, PlacedTileKeepsItsPlaceAndTagsOnlyReservesRoom)
{
    IgcSmartPointer<IgcTiff> const t = Fresh("k.tif");
    IgcTiffDir* const d = Grey(*t, 32, 16, 16);
    std::vector<unsigned char> data(256, 7);
    d->writeRawTile(1, data.data(), 256);
    uint32_t const at = d->tileOffsets_[1];
    d->tileByteCounts_.set(1, 100);
    t->preallocate();
    EXPECT_EQ(at, d->tileOffsets_[1]);
    EXPECT_EQ(100u, d->tileByteCounts_[1]);
    EXPECT_NE(0u, d->tileOffsets_[0]);

    IgcSmartPointer<IgcTiff> const u = Fresh("r.tif");
    IgcTiffDir* const e = Grey(*u, 32, 16, 16);
    u->preallocateTags();
    EXPECT_EQ(0u, e->tileOffsets_[0]);
    EXPECT_NE(0u, e->offset());
    // The room of the estimate (JPEGTables placeholder included) lies
    // before the end; the placeholder itself is gone.
    EXPECT_FALSE(e->jpegTables_.isSet());
    EXPECT_GE(u->streamLength(), uint64_t(8 + e->totalTagSetSize() + 1000));
}

}  // namespace
