#pragma once
// The codec tests' kit: files through our writer with a chosen scheme, the
// decoded strips or tiles of a directory, and hand-made one-strip files.

#include "IgcTiffIoKit.h"
#include "IgcTiffTestKit.h"

#include "IgcTiff/IgcTiffCompressor.h"

#include <algorithm>
#include <cstring>

namespace IgcTiffCodecKit {

using namespace IgcTiffIoKit;

// Every strip or tile of the directory decoded, one after the other.
inline std::vector<unsigned char> DecodeAll(IgcTiffDir* d)
{
    std::vector<unsigned char> out;
    bool const tiled = d->isTiled();
    int64_t const n = tiled ? d->numberOfTiles() : d->numberOfStrips();
    for (int64_t i = 0; i < n; ++i) {
        std::vector<unsigned char> piece(size_t(tiled ? d->tileSize() : d->stripSize()));
        if (tiled) {
            d->readEncodedTile(int(i), piece.data(), int(piece.size()));
        } else {
            int64_t const rows = std::min<int64_t>(d->rowsPerStrip_.get(), d->imageLength_.get() - (i % d->stripsPerImage()) * d->rowsPerStrip_.get());
            piece.resize(size_t(rows * d->scanlineSize()));
            d->readEncodedStrip(int(i), piece.data(), int(piece.size()));
        }
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

inline std::vector<unsigned char> DecodeFile(std::string const& p)
{
    IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(
        IgcFileRaw::FindCreate(IgcFilePath(p.c_str()), IgcIo::ReadOnly), 0, false);
    return DecodeAll(t->dir(0));
}

struct Layout {
    bool tiled = false;
    int rows = 5;  // rows per strip, or the tile's edge
};

// The source cut into strips or tiles (cells outside the image 0), in the
// order the writer stores them; written with the scheme when a file is named.
inline std::vector<unsigned char> Pieces(Image const& im, Layout const& l)
{
    std::vector<unsigned char> out;
    int const cell = im.channels * im.sampleBytes();
    int const e = l.rows;
    int const pw = l.tiled ? e : im.w;
    int const across = l.tiled ? (im.w + e - 1) / e : 1, down = (im.h + e - 1) / e;
    for (int ty = 0; ty < down; ++ty)
        for (int tx = 0; tx < across; ++tx) {
            int const ph = l.tiled ? e : std::min(e, im.h - ty * e);
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    int const sx = tx * pw + x, sy = ty * e + y;
                    for (int k = 0; k < cell; ++k)
                        out.push_back(sx < im.w && sy < im.h ? im.bytes[(size_t(sy) * im.w + size_t(sx)) * cell + size_t(k)] : 0);
                }
        }
    return out;
}

// Decoded pieces with the cells outside the image set to 0 (libtiff fills
// the padding of tiles as it likes).
inline std::vector<unsigned char> InImage(std::vector<unsigned char> v, Image const& im, Layout const& l)
{
    if (!l.tiled)
        return v;
    int const cell = im.channels * im.sampleBytes();
    int const e = l.rows;
    int const across = (im.w + e - 1) / e;
    size_t at = 0;
    for (int ty = 0; ty < (im.h + e - 1) / e; ++ty)
        for (int tx = 0; tx < across; ++tx)
            for (int y = 0; y < e; ++y)
                for (int x = 0; x < e; ++x, at += size_t(cell))
                    if ((tx * e + x >= im.w || ty * e + y >= im.h) && at + size_t(cell) <= v.size())
                        std::memset(v.data() + at, 0, size_t(cell));
    return v;
}

inline void WriteOurs(std::string const& file, Image const& im, Layout const& l, unsigned compression,
                      unsigned predictor, bool bigEndian)
{
    IgcTiff::Test_NewFilesBigEndian(bigEndian);
    IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(
        IgcFileRaw::FindCreate(IgcFilePath(file.c_str()), IgcIo::CreateReadWrite), 0, false);
    IgcTiff::Test_NewFilesBigEndian(false);
    IgcTiffDir* const d = t->append();
    d->imageWidth_.set(uint32_t(im.w));
    d->imageLength_.set(uint32_t(im.h));
    std::vector<uint32_t> const bits(size_t(im.channels), uint32_t(im.bits));
    d->bitsPerSample_.setArray(uint32_t(im.channels), bits.data());
    d->samplesPerPixel_.set(uint32_t(im.channels));
    d->photometric_.set(im.channels == 3 ? 2 : 1);
    d->compression_.set(compression);
    d->predictor_.set(predictor);
    d->planarConfig_.set(1);
    std::vector<unsigned char> all = Pieces(im, l);
    std::vector<unsigned char> const kept = all;
    size_t at = 0;
    if (l.tiled) {
        d->tileWidth_.set(uint32_t(l.rows));
        d->tileLength_.set(uint32_t(l.rows));
        d->setFlag(IgcTiffDir::TiledFlag, true);
        int64_t const n = d->numberOfTiles();
        for (int64_t i = 0; i < n; ++i) {
            d->writeEncodedTile(int(i), all.data() + at, int(d->tileSize()));
            at += size_t(d->tileSize());
        }
    } else {
        d->rowsPerStrip_.set(uint32_t(l.rows));
        int64_t const n = d->numberOfStrips();
        for (int64_t i = 0; i < n; ++i) {
            int const rows = std::min(l.rows, im.h - int(i) * l.rows);
            int const cc = rows * int(d->scanlineSize());
            d->writeEncodedStrip(int(i), all.data() + at, cc);
            at += size_t(cc);
        }
    }
    EXPECT_EQ(kept, all) << "the caller's bytes changed";
    t->flush();
}

// tiffcp's options for the layout.
inline std::string LayoutOptions(Layout const& l)
{
    return l.tiled ? " -t -w " + std::to_string(l.rows) + " -l " + std::to_string(l.rows)
                   : " -r " + std::to_string(l.rows);
}

// A one-strip file of `w` x `h` samples of `bits` bits, the strip's stored
// bytes given, in either byte order; extra entries appended.
inline std::string OneStrip(bool big, uint32_t w, uint32_t h, uint32_t bits, unsigned compression,
                            std::string const& stored, std::vector<TiffMaker::Entry> extra = {})
{
    // Stored bytes right after the header.
    TiffMaker g(big);
    uint32_t const dataAt = g.here();
    for (char c : stored)
        g.pad(1, c);
    std::vector<TiffMaker::Entry> e = {g.longs(256, {w}),           g.longs(257, {h}),
                                       g.shorts(258, {bits}),        g.shorts(259, {compression}),
                                       g.shorts(262, {1}),           g.longs(273, {dataAt}),
                                       g.shorts(277, {1}),           g.longs(278, {h}),
                                       g.longs(279, {uint32_t(stored.size())})};
    for (auto& x : extra)
        e.push_back(x);
    std::sort(e.begin(), e.end(), [](auto const& a, auto const& b2) { return a.tag < b2.tag; });
    g.first(g.ifd(e));
    return g.bytes();
}

// Opens bytes held in memory as a TIFF stream.
inline IgcSmartPointer<IgcTiff> OpenBytes(std::string const& bytes, std::string const& name = "/mem.tif")
{
    return IgcTiff::Create(IgcTiffMemFile::Make(bytes, false, name), 0, false);
}

// A scratch directory and the stream under test, dropped before the
// directory goes.
class StreamScratch : public Scratch {
protected:
    void TearDown() override
    {
        tiff_ = nullptr;
        Scratch::TearDown();
    }
    // Bytes in memory opened as the stream; its first directory.
    IgcTiffDir* open(std::string const& bytes)
    {
        tiff_ = OpenBytes(bytes);
        return tiff_->dir(0);
    }
    // What the stream's messages start with.
    std::string head() const { return std::string("IgcTiff (") + tiff_->path() + "): "; }

    IgcSmartPointer<IgcTiff> tiff_;
};

}  // namespace IgcTiffCodecKit
