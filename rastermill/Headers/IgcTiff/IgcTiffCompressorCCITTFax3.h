#pragma once
// The CCITT bilevel codecs: modified Huffman rows (Compression 2, rows on
// byte boundaries; 32771, rows on 16-bit boundaries), Group 3 (3: EOL codes,
// one- or two-dimensional rows by T4Options) and Group 4 (4: every row
// two-dimensional, EOFB at the end). A 1 bit is black whatever the
// Photometric says. These codecs translate FillOrder themselves, a byte at
// a time, so the frame leaves their stored bytes alone. RTC is never
// written: the close step that would write it is never called.

#include "IgcTiff/IgcTiffCompressor.h"

#include <cstdint>

// A code of the encoder's tables: run -1 is EOL, -2 an invalid entry.
struct IgcTiffG3TableEntry {
    uint16_t length;
    uint16_t code;
    int16_t runlen;
};
extern IgcTiffG3TableEntry const IgcTiffFaxWhiteCodes[109];
extern IgcTiffG3TableEntry const IgcTiffFaxBlackCodes[109];

class IgcTiffCompressorCCITTFax3 : public IgcTiffCompressor {
public:
    // The bits of mode_.
    static constexpr int32_t NoRTC = 1;       // close writes no RTC
    static constexpr int32_t NoEOL = 2;       // rows carry no EOL codes
    static constexpr int32_t ByteAlign = 4;   // rows start on a byte boundary
    static constexpr int32_t WordAlign = 8;   // rows start on a 16-bit boundary

    IgcTiffCompressorCCITTFax3(IgcTiffDir* dir, char const* name) noexcept;

    int tif_predecode() override { return Fax3PreDecode(); }
    int tif_preencode() override { return Fax3PreEncode(); }
    int tif_postencode() override { return Fax3PostEncode(); }
    void tif_close() override { Fax3Close(); }
    void tif_cleanup() override {}
    int tif_decoderow(unsigned char* buf, int cc, int) override { return Fax3Decode(buf, cc); }
    int tif_decodestrip(unsigned char* buf, int cc, int) override { return Fax3Decode(buf, cc); }
    int tif_decodetile(unsigned char* buf, int cc, int) override { return Fax3Decode(buf, cc); }
    int tif_encoderow(unsigned char* buf, int cc, int) override { return Fax3Encode(buf, cc); }
    int tif_encodestrip(unsigned char* buf, int cc, int) override { return Fax3Encode(buf, cc); }
    int tif_encodetile(unsigned char* buf, int cc, int) override { return Fax3Encode(buf, cc); }

    // Sets NoRTC for non-zero, clears it for 0.
    void modeCCITTFax3(int noRTC) noexcept;

    struct State;

protected:
    int Fax3PreDecode();
    int Fax3PreEncode();
    int Fax3PostEncode();
    int Fax4PostEncode();
    void Fax3Close();
    int Fax3Decode(unsigned char* buf, int cc);
    int Fax4Decode(unsigned char* buf, int cc);
    int Fax3Encode(unsigned char const* buf, int cc);
    int Fax4Encode(unsigned char const* buf, int cc);

private:
    State& Fax3SetupState();
    State& st() const noexcept { return *static_cast<State*>(state_); }

    // Decoding. A row is rowPixels pixels into an all-white buffer.
    void Fax3Decode1DRow(unsigned char* row);
    void Fax3Decode2DRow(unsigned char* row);
    // A run length of the colour's table, or one of the Run* results.
    int decode_run(bool black);
    int decode_uncomp_code();
    int nextbit();
    void skiptoeol(int zeros);
    void refill() noexcept;
    // Drops the bits left in the current byte.
    void alignToByte() noexcept;

    // Encoding.
    void Fax3Encode1DRow(unsigned char const* row);
    void Fax3Encode2DRow(unsigned char const* row, unsigned char const* ref);
    void Fax3PutEOL();
    void Fax3PutBits(uint32_t bits, int length);
    void putcode(IgcTiffG3TableEntry const& e) { Fax3PutBits(e.code, e.length); }
    void putspan(int run, IgcTiffG3TableEntry const* table);
    void putByte(unsigned char b);
    void flushBits();
};

class IgcTiffCompressorCCITTRLE : public IgcTiffCompressorCCITTFax3 {
public:
    IgcTiffCompressorCCITTRLE(IgcTiffDir* dir, char const* name) noexcept;
};

class IgcTiffCompressorCCITTRLEW : public IgcTiffCompressorCCITTFax3 {
public:
    IgcTiffCompressorCCITTRLEW(IgcTiffDir* dir, char const* name) noexcept;
};

class IgcTiffCompressorCCITTFax4 : public IgcTiffCompressorCCITTFax3 {
public:
    IgcTiffCompressorCCITTFax4(IgcTiffDir* dir, char const* name) noexcept;
    int tif_postencode() override { return Fax4PostEncode(); }
    int tif_decoderow(unsigned char* buf, int cc, int) override { return Fax4Decode(buf, cc); }
    int tif_decodestrip(unsigned char* buf, int cc, int) override { return Fax4Decode(buf, cc); }
    int tif_decodetile(unsigned char* buf, int cc, int) override { return Fax4Decode(buf, cc); }
    int tif_encoderow(unsigned char* buf, int cc, int) override { return Fax4Encode(buf, cc); }
    int tif_encodestrip(unsigned char* buf, int cc, int) override { return Fax4Encode(buf, cc); }
    int tif_encodetile(unsigned char* buf, int cc, int) override { return Fax4Encode(buf, cc); }
};
