#pragma once
// LZW (TIFF Compression 5): 9- to 12-bit codes, most significant bit first;
// the decoder also reads the early bit-reversed variant, whose width grows
// one code later. Around its coding it applies the horizontal differencing
// predictor (Predictor 2) to 8- and 16-bit samples; the accumulating
// functions serve the Deflate codec too.

#include "IgcTiff/IgcTiffCompressor.h"

class IgcTiffCompressorLZW : public IgcTiffCompressor {
public:
    using IgcTiffCompressor::IgcTiffCompressor;
    ~IgcTiffCompressorLZW() override;

    int tif_predecode() override;
    int tif_preencode() override;
    int tif_postencode() override;
    void tif_close() override {}
    void tif_cleanup() override;
    int tif_decoderow(unsigned char* buf, int cc, int sample) override;
    int tif_decodestrip(unsigned char* buf, int cc, int sample) override;
    int tif_decodetile(unsigned char* buf, int cc, int sample) override;
    int tif_encoderow(unsigned char* buf, int cc, int sample) override;
    int tif_encodestrip(unsigned char* buf, int cc, int sample) override;
    int tif_encodetile(unsigned char* buf, int cc, int sample) override;

    // The predictor over one row of cc bytes, in place; stride in samples.
    using PredictFn = void (*)(unsigned char* cp, int cc, int stride);
    static void horAcc8(unsigned char* cp, int cc, int stride);
    static void horAcc16(unsigned char* cp, int cc, int stride);
    // Values of the other byte order: swapped, then accumulated.
    static void swabHorAcc16(unsigned char* cp, int cc, int stride);
    static void horDiff8(unsigned char* cp, int cc, int stride);
    static void horDiff16(unsigned char* cp, int cc, int stride);

    // Predictor 2 for a directory: the row size and stride it works on, and
    // whether the samples are 16-bit. Fails with the predictor messages.
    struct Predictor {
        bool on = false;
        bool wide = false;
        int rowSize = 0;
        int stride = 1;
    };
    static Predictor CheckPredictor(IgcTiffDir const& dir);

    // bit 0: predictor after decoding; bit 1: old-style codes.
    uint32_t decodeFlags = 0;
    // bit 0: predictor before encoding.
    uint32_t encodeFlags = 0;

private:
    struct State;
    State* state() const noexcept { return static_cast<State*>(state_); }
    int LZWDecode(unsigned char* op, int occ);
    int LZWDecodeCompat(unsigned char* op, int occ);
    template <bool Compat>
    int decode_(unsigned char* op, int occ);
    int decodeAny_(unsigned char* op, int occ);
    int LZWEncode(unsigned char* bp, int cc);
    int encodePred_(unsigned char* bp, int cc, bool tile);
    void LZWCleanup() noexcept;
    void LZWCheckPredictor(bool decoding);
    bool warnedOldStyle_ = false;
};
