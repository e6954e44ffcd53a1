#pragma once
// JPEG inside TIFF (Compression 7): each strip or tile one JPEG stream,
// abbreviated when the directory's JPEGTables holds the shared tables.
//
// Unlike the other codecs it is set up at construction, for one direction:
// the decompressor keeps the tables of JPEGTables for every stream it reads,
// and the compressor's "sent" flags decide which tables a stream carries.
// The first encoder of a directory makes its JPEGTables value under the
// directory's lock and publishes it; every later one, on any thread, reuses
// it. 8-bit samples only; YCbCr data (PhotometricInterpretation 6) are given
// and returned as RGB, libjpeg converting and subsampling; other colour
// spaces pass unconverted.

#include "IgcTiff/IgcTiffCompressor.h"

#include <memory>

struct JPEGState;

class IgcTiffCompressorJPEG : public IgcTiffCompressor {
public:
    // The codec of the directory set up for `which`; a failing set-up
    // destroys the half-built codec and passes the error on.
    static IgcTiffCompressor* Create(IgcTiffDir* dir, IgcTiffDir::DecodeOrEncode which);
    ~IgcTiffCompressorJPEG() override;

    int tif_predecode() override { return JPEGPreDecode(); }
    int tif_preencode() override { return JPEGPreEncode(); }
    int tif_postencode() override { return JPEGPostEncode(); }
    void tif_close() override {}
    void tif_cleanup() override {}
    int tif_decoderow(unsigned char* buf, int cc, int) override { return JPEGDecode(buf, cc); }
    int tif_decodestrip(unsigned char* buf, int cc, int) override { return JPEGDecode(buf, cc); }
    int tif_decodetile(unsigned char* buf, int cc, int) override { return JPEGDecode(buf, cc); }
    int tif_encoderow(unsigned char* buf, int cc, int) override { return JPEGEncode(buf, cc); }
    int tif_encodestrip(unsigned char* buf, int cc, int sample) override { return tif_encodetile(buf, cc, sample); }
    int tif_encodetile(unsigned char* buf, int cc, int) override { return JPEGEncode(buf, cc); }

    // Layout helpers for callers that choose strip and tile sizes: rows per
    // strip s below ImageLength rounded up to a multiple of 8 x the vertical
    // YCbCr subsampling (0 stays 0); tile edges to multiples of 8 x the
    // subsampling. The subsampling is the directory's, or its default.
    static uint32_t JPEGDefaultStripSize(IgcTiffDir const& dir, uint32_t s);
    static void JPEGDefaultTileSize(IgcTiffDir const& dir, uint32_t* tw, uint32_t* th);

    // The directory's JPEGTables value, read whole while an encoder on
    // another thread may be making it: without the lock once published,
    // else under it.
    static IgcSmartPointer<IgcBufBase> SharedTables(IgcTiffDir const& dir);

private:
    IgcTiffCompressorJPEG(IgcTiffDir* dir, char const* name);

    void JPEGSetupDecode();
    void JPEGSetupEncode();
    int JPEGPreDecode();
    int JPEGPreEncode();
    int JPEGPostEncode();
    int JPEGDecode(unsigned char* buf, int cc);
    int JPEGEncode(unsigned char const* buf, int cc);
    void prepare_JPEGTables();
    // Makes the shared tables once per directory (double-checked under the
    // directory's lock); an encoder whose own tables differ from the value
    // found codes with the value's tables.
    void makeSharedTables_();
    void JPEGCleanup() noexcept;

    std::unique_ptr<JPEGState> sp_;
};
