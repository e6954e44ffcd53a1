// The codec frame: the scheme table, the default steps and the buffers in
// which stored strips and tiles are loaded and encoded output is gathered.

#include "IgcTiff/IgcTiffCompressor.h"

#include "IgcTiff/IgcTiffCompressorCCITTFax3.h"
#include "IgcTiff/IgcTiffCompressorDeflate.h"
#include "IgcTiff/IgcTiffCompressorJPEG.h"
#include "IgcTiff/IgcTiffCompressorLZW.h"
#include "IgcTiff/IgcTiffCompressorPackBits.h"

#include "Igc/IgcException.h"
#include "Igc/IgcHeap.h"
#include "IgcIo/IgcIoException.h"
#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffException.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <algorithm>
#include <cerrno>
#include <climits>

using namespace IgcTiffIo_;

namespace {

template <class Codec>
IgcTiffCompressor* Make(IgcTiffDir* dir, char const* name)
{
    return new Codec(dir, name);
}

// The schemes with a codec, each built in its own source.
struct Scheme {
    unsigned compression;
    char const* name;
    IgcTiffCompressor::Factory factory;
};

// Declared ahead because the table takes its address, while its body calls Find, which in turn
// reads the table.
template <class Codec>
IgcTiffCompressor* Built(IgcTiffDir* dir, IgcTiffDir::DecodeOrEncode);

// Not const, since SetFactory replaces factories in place. Deflate has two rows, so replacing the
// factory for 8 leaves the one for 32946 as it was.
Scheme Schemes[] = {
    {2, "CCITT RLE", Built<IgcTiffCompressorCCITTRLE>},
    {3, "CCITT Group3", Built<IgcTiffCompressorCCITTFax3>},
    {4, "CCITT Group4", Built<IgcTiffCompressorCCITTFax4>},
    {5, "LZW", Built<IgcTiffCompressorLZW>},
    {7, "JPEG", IgcTiffCompressorJPEG::Create},
    {8, "Deflate", Built<IgcTiffCompressorDeflate>},
    {32766, "NeXT", Built<IgcTiffCompressorNeXT>},
    {32771, "CCITT RLE/W", Built<IgcTiffCompressorCCITTRLEW>},
    {32773, "PackBits", Built<IgcTiffCompressorPackBits>},
    {32809, "ThunderScan", Built<IgcTiffCompressorThunderScan>},
    {32946, "Deflate", Built<IgcTiffCompressorDeflate>},
};

// The result points into the table itself, so a write through it affects later lookups. An
// unlisted scheme gives nullptr.
Scheme* Find(unsigned compression) noexcept
{
    for (Scheme& s : Schemes)
        if (s.compression == compression)
            return &s;
    return nullptr;
}

template <class Codec>
IgcTiffCompressor* Built(IgcTiffDir* dir, IgcTiffDir::DecodeOrEncode)
{
    // Reached through createDecodeOrEncode, this tag has just matched a row, so Find has a name to
    // give.
    return Make<Codec>(dir, Find(dir->compression_.get())->name);
}

// Reports the current system error, so call it before anything else can overwrite that.
[[noreturn]] void ThrowSystem()
{
    IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), IGC_TIFF_WHERE("tif_compress")));
}

// Rounds up: 1025 by 1024 gives 2. A zero divisor gives 0, which startTile tests before it divides
// by the result.
int64_t CeilDiv(int64_t a, int64_t b) noexcept
{
    return b ? (a + b - 1) / b : 0;
}

}  // namespace

// Returns the factory it replaces, so that a caller can put it back. A nullptr result can also
// mean that the scheme has no row, in which case nothing changed.
IgcTiffCompressor::Factory IgcTiffCompressor::SetFactory(unsigned compression, Factory factory) noexcept
{
    Scheme* const s = Find(compression);
    if (!s)
        return nullptr;
    Factory const old = s->factory;
    s->factory = factory;
    return old;
}

char const* IgcTiffCompressor::SchemeName(unsigned compression) noexcept
{
    Scheme const* const s = Find(compression);
    return s ? s->name : nullptr;
}

// ------------------------------------------------- made by the directory

IgcTiffCompressor* IgcTiffDir::createCompressor()
{
    return createDecodeOrEncode(encode);
}

IgcTiffCompressor* IgcTiffDir::createDecompressor()
{
    return createDecodeOrEncode(decode);
}

// Returns nullptr when the tag is unset, the scheme has no row or its factory was set to null.
// Built ignores the direction; a factory such as the JPEG one receives it.
IgcTiffCompressor* IgcTiffDir::createDecodeOrEncode(DecodeOrEncode which)
{
    if (!compression_.isSet())
        return nullptr;
    // 1 and 6 (and anything else) are stored as they are.
    Scheme const* const s = Find(compression_.get());
    return s && s->factory ? s->factory(this, which) : nullptr;
}

// ---------------------------------------------------------------- the frame

IgcTiffCompressor::IgcTiffCompressor(IgcTiffDir* dir, char const* name) noexcept
    : dir_(dir), tiff_(dir->tiff()), name_(name)
{
}

IgcTiffCompressor::~IgcTiffCompressor()
{
    // A derived codec's state must therefore come from IgcHeap and not be freed by the codec as
    // well.
    IgcHeap::Free(state_);
}

// This and the steps below are defaults that throw; a codec overrides those it supports.
int IgcTiffCompressor::tif_decoderow(unsigned char*, int, int)
{
    noDecode("scanline");
}

int IgcTiffCompressor::tif_encoderow(unsigned char*, int, int)
{
    noEncode("scanline");
}

int IgcTiffCompressor::tif_decodestrip(unsigned char*, int, int)
{
    noDecode("strip");
}

int IgcTiffCompressor::tif_encodestrip(unsigned char*, int, int)
{
    noEncode("strip");
}

int IgcTiffCompressor::tif_decodetile(unsigned char*, int, int)
{
    noDecode("tile");
}

int IgcTiffCompressor::tif_encodetile(unsigned char*, int, int)
{
    noEncode("tile");
}

int IgcTiffCompressor::tif_seek(unsigned)
{
    IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_compress"), tiff_->path(),
                     "Compression algorithm does not support random access");
}

void IgcTiffCompressor::noDecode(char const* what) const
{
    IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_compress"), tiff_->path(), "%s %s decoding is not implemented", name_, what);
}

void IgcTiffCompressor::noEncode(char const* what) const
{
    IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_compress"), tiff_->path(), "%s %s encoding is not implemented", name_, what);
}

// Leaves an empty buffer of at least size bytes, rounded up to whole KiB: 1500 gives 2048. A
// larger buffer is kept.
void IgcTiffCompressor::readBufferSetup(int size)
{
    if (rawBuf_ && rawDataSize_ < size) {
        // Cleared together, so that if NewBytes throws, no field still describes the old buffer.
        rawBuf_ = nullptr;
        rawData_ = nullptr;
        rawDataSize_ = 0;
    }
    if (!rawBuf_) {
        rawBuf_ = NewBytes(CeilDiv(size, 1024) * 1024);
        rawData_ = rawBuf_->buf();
        rawDataSize_ = rawBuf_->bytes();
    }
    rawCc_ = 0;
    rawCp_ = rawData_;
}

void IgcTiffCompressor::writeBufferSetup()
{
    // One whole strip or tile, but at least 8192 bytes, so that tiny strips do not make for tiny
    // buffers.
    int64_t size = dir_->isTiled() ? dir_->tileSize() : dir_->stripSize();
    if (size <= 8192)
        size = 8192;
    if (!rawBuf_ || rawDataSize_ < size) {
        rawBuf_ = NewBytes(size);
        rawData_ = rawBuf_->buf();
        rawDataSize_ = rawBuf_->bytes();
    }
    rawCc_ = 0;
    rawCp_ = rawData_;
}

void IgcTiffCompressor::load_(uint32_t offset, int64_t n)
{
    // A count from the file never sizes a buffer beyond the file.
    if (uint64_t(offset) + uint64_t(n) > tiff_->streamLength())
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(tiff_->path(), IGC_TIFF_WHERE("tif_read")));
    // The old contents are lost when the buffer grows, which is why the fill methods reset the
    // current strip or tile first.
    if (rawDataSize_ < n)
        readBufferSetup(int(CeilDiv(n, 1024) * 1024));
    tiff_->readFile(offset, rawData_, int(n));
    // A codec that sets ownsBitOrder_ handles the fill order itself; reversing here too would undo
    // its work.
    if (ReversedBits(*dir_) && !ownsBitOrder_)
        IgcTiffReverseBits(rawData_, static_cast<unsigned long>(n));
}

void IgcTiffCompressor::fillStrip(int strip)
{
    int const n = int(dir_->stripByteCounts_[uint32_t(strip)]);
    // A count above INT_MAX turns negative in the conversion and is refused here along with zero.
    if (n <= 0)
        IgcThrow(new IgcTiffEx_RangeError("Strip byte count", n, IGC_TIFF_WHERE("tif_read")));
    // The buffer is about to be replaced, so the strip it held stops being current even if the
    // load then throws.
    if (rawDataSize_ < n)
        curStrip_ = -1;
    load_(StripData(*dir_, strip), n);
    startStrip(strip);
}

void IgcTiffCompressor::fillTile(int tile)
{
    int const n = int(dir_->tileByteCounts_[uint32_t(tile)]);
    if (n <= 0)
        IgcThrow(new IgcTiffEx_RangeError("Tile byte count", n, IGC_TIFF_WHERE("tif_read")));
    if (rawDataSize_ < n)
        curTile_ = -1;
    load_(TileData(*dir_, tile), n);
    startTile(tile);
}

void IgcTiffCompressor::startStrip(int strip)
{
    curStrip_ = strip;
    dir_->numberOfStrips();
    int64_t const perImage = dir_->stripsPerImage();
    uint32_t const rps = RowsPerStrip(*dir_);
    // The remainder restarts the rows for each plane: with 16 rows per strip and 10 strips per
    // image, strip 23 is the fourth of its plane and starts at row 48. Without a row limit a strip
    // starts at row 0.
    row_ = perImage > 0 && rps != All ? int(std::min<int64_t>(int64_t(rps) * (strip % perImage), INT_MAX)) : 0;
    rawCp_ = rawData_;
    rawCc_ = int(dir_->stripByteCounts_[uint32_t(strip)]);
    // Runs last, once the position and the input pointer and count are set for the codec.
    if (!tif_predecode())
        ThrowSystem();
}

void IgcTiffCompressor::startTile(int tile)
{
    curTile_ = tile;
    int64_t const across = CeilDiv(dir_->imageWidth_.get(), dir_->tileWidth_.get());
    int64_t const down = CeilDiv(dir_->imageLength_.get(), dir_->tileLength_.get());
    // For an image of 1000 x 500 in 256 x 256 tiles, across is 4 and down is 2. Tile 6 starts at
    // row 256, column 512; tile 9 belongs to the next plane and starts at row 0, column 256.
    row_ = across && down ? int(std::min<int64_t>(int64_t(dir_->tileLength_.get()) * ((tile / across) % down), INT_MAX)) : 0;
    col_ = across ? int(std::min<int64_t>(int64_t(dir_->tileWidth_.get()) * (tile % across), INT_MAX)) : 0;
    rawCp_ = rawData_;
    rawCc_ = int(dir_->tileByteCounts_[uint32_t(tile)]);
    if (!tif_predecode())
        ThrowSystem();
}

// Hands the gathered bytes to the current tile or strip and empties the buffer. An empty buffer
// counts as success.
bool IgcTiffCompressor::flushData1()
{
    if (rawCc_ <= 0)
        return true;
    // Reversed in place, since the buffer is emptied once the bytes are appended.
    if (ReversedBits(*dir_) && !ownsBitOrder_)
        IgcTiffReverseBits(rawData_, static_cast<unsigned long>(rawCc_));
    if (dir_->isTiled())
        dir_->appendToTile(curTile_, rawData_, rawCc_);
    else
        dir_->appendToStrip(curStrip_, rawData_, rawCc_);
    rawCc_ = 0;
    rawCp_ = rawData_;
    return true;
}
