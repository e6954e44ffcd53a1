#pragma once
// Deflate (TIFF Compression 8 and 32946): each strip or tile one zlib
// stream, inflated straight into the caller's buffer and compressed
// straight into the stored-byte buffer. Decoding honours Predictor 2;
// encoding never differences.

#include "IgcTiff/IgcTiffCompressor.h"

class IgcTiffCompressorDeflate : public IgcTiffCompressor {
public:
    using IgcTiffCompressor::IgcTiffCompressor;
    int tif_predecode() override { return 1; }
    int tif_preencode() override { return 1; }
    int tif_postencode() override { return 1; }
    void tif_close() override {}
    void tif_cleanup() override {}
    int tif_decoderow(unsigned char* buf, int cc, int) override { return DeflateDecode(buf, cc); }
    int tif_decodestrip(unsigned char* buf, int cc, int) override { return DeflateDecode(buf, cc); }
    int tif_decodetile(unsigned char* buf, int cc, int) override { return DeflateDecode(buf, cc); }
    int tif_encoderow(unsigned char* buf, int cc, int) override { return DeflateEncode(buf, cc); }
    int tif_encodestrip(unsigned char* buf, int cc, int sample) override { return tif_encodetile(buf, cc, sample); }
    int tif_encodetile(unsigned char* buf, int cc, int) override { return DeflateEncode(buf, cc); }

private:
    int DeflateDecode(unsigned char* op, int occ);
    int DeflateEncode(unsigned char const* bp, int cc);
};
