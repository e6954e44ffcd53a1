#pragma once
// The byte-oriented run-length codecs: PackBits (both directions), and the
// decoders of the NeXT 2-bit and ThunderScan 4-bit grey schemes.

#include "IgcTiff/IgcTiffCompressor.h"

class IgcTiffCompressorPackBits : public IgcTiffCompressor {
public:
    using IgcTiffCompressor::IgcTiffCompressor;
    int tif_predecode() override { return 1; }
    int tif_preencode() override;
    int tif_postencode() override { return 1; }
    void tif_close() override {}
    void tif_cleanup() override {}
    int tif_decoderow(unsigned char* buf, int cc, int) override { return PackBitsDecode(buf, cc); }
    int tif_decodestrip(unsigned char* buf, int cc, int) override { return PackBitsDecode(buf, cc); }
    int tif_decodetile(unsigned char* buf, int cc, int) override { return PackBitsDecode(buf, cc); }
    int tif_encoderow(unsigned char* buf, int cc, int) override { return PackBitsEncode(buf, cc); }
    int tif_encodestrip(unsigned char* buf, int cc, int) override { return PackBitsEncodeChunk(buf, cc); }
    int tif_encodetile(unsigned char* buf, int cc, int) override { return PackBitsEncodeChunk(buf, cc); }

    int32_t rowSize_ = 0;

private:
    int PackBitsDecode(unsigned char* op, int occ);
    // One piece: no run or literal reaches past it.
    int PackBitsEncode(unsigned char const* bp, int cc);
    // Piece by piece of rowSize_ bytes, so that rows decode one by one.
    int PackBitsEncodeChunk(unsigned char const* bp, int cc);
};

class IgcTiffCompressorNeXT : public IgcTiffCompressor {
public:
    using IgcTiffCompressor::IgcTiffCompressor;
    int tif_predecode() override { return 1; }
    int tif_preencode() override { return 1; }
    int tif_postencode() override { return 1; }
    void tif_close() override {}
    void tif_cleanup() override {}
    int tif_decoderow(unsigned char* buf, int cc, int) override { return NeXTDecode(buf, cc); }
    int tif_decodestrip(unsigned char* buf, int cc, int) override { return NeXTDecode(buf, cc); }
    int tif_decodetile(unsigned char* buf, int cc, int) override { return NeXTDecode(buf, cc); }

private:
    int NeXTDecode(unsigned char* buf, int occ);
};

// Strips and rows only: tiles and every encoding fail as not implemented.
class IgcTiffCompressorThunderScan : public IgcTiffCompressor {
public:
    using IgcTiffCompressor::IgcTiffCompressor;
    int tif_predecode() override { return 1; }
    int tif_preencode() override { return 1; }
    int tif_postencode() override { return 1; }
    void tif_close() override {}
    void tif_cleanup() override {}
    int tif_decoderow(unsigned char* buf, int cc, int) override { return ThunderDecodeRow(buf, cc); }
    int tif_decodestrip(unsigned char* buf, int cc, int) override { return ThunderDecodeRow(buf, cc); }

private:
    int ThunderDecodeRow(unsigned char* buf, int occ);
    // One row of `rowBytes` bytes holding `width` pixels.
    void ThunderDecode(unsigned char* op, int rowBytes, uint32_t width);
};
