#pragma once
// The frame every TIFF codec is built on: the state all codecs share, the
// steps through which the strip and tile code drives one, their defaults,
// and the loading of stored strips and tiles before decoding.
//
// A codec object serves one strip or tile operation on one thread: the
// directory makes it from its Compression value, the operation sets it up
// (writeBufferSetup, or fillStrip / fillTile), drives its steps and deletes
// it. Steps return non-zero for success and 0 for failure; the callers turn
// a failure into an exception. Missing capabilities throw at once.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcRefCount.h"
#include "IgcTiff/IgcTiffDir.h"

class IgcTiff;

class IgcTiffCompressor {
public:
    IgcTiffCompressor(IgcTiffDir* dir, char const* name) noexcept;
    // Frees state_ (engine heap) and releases the buffer.
    virtual ~IgcTiffCompressor();
    IgcTiffCompressor(IgcTiffCompressor const&) = delete;
    IgcTiffCompressor& operator=(IgcTiffCompressor const&) = delete;

    virtual int tif_predecode() = 0;
    virtual int tif_preencode() = 0;
    virtual int tif_postencode() = 0;
    virtual void tif_close() = 0;
    virtual void tif_cleanup() = 0;
    // The defaults fail with the scheme's "... is not implemented" text.
    virtual int tif_decoderow(unsigned char* buf, int cc, int sample);
    virtual int tif_encoderow(unsigned char* buf, int cc, int sample);
    virtual int tif_decodestrip(unsigned char* buf, int cc, int sample);
    virtual int tif_encodestrip(unsigned char* buf, int cc, int sample);
    virtual int tif_decodetile(unsigned char* buf, int cc, int sample);
    virtual int tif_encodetile(unsigned char* buf, int cc, int sample);
    // By default the scheme has no random access.
    virtual int tif_seek(unsigned row);

    // The buffer holds at least size bytes (grown in steps of 1024).
    void readBufferSetup(int size);
    // The output buffer for one strip or tile: at least 8192 bytes.
    void writeBufferSetup();
    // Load the stored bytes of a strip or tile and start decoding it.
    void fillStrip(int strip);
    void fillTile(int tile);
    void startStrip(int strip);
    void startTile(int tile);
    // Hands the buffered output to the directory's strip or tile.
    bool flushData1();

    [[noreturn]] void noDecode(char const* what) const;
    [[noreturn]] void noEncode(char const* what) const;

    // A codec maker for one Compression value. The frame's table holds one
    // per scheme the library knows; a codec (or a test) installs its own.
    using Factory = IgcTiffCompressor* (*)(IgcTiffDir* dir, IgcTiffDir::DecodeOrEncode which);
    // Returns the maker it replaces; null for a scheme outside the table.
    // Process-wide and unlocked: set before any directory is read.
    static Factory SetFactory(unsigned compression, Factory factory) noexcept;
    // The scheme's name ("Deflate"), null for 1, 6 and unknown values.
    static char const* SchemeName(unsigned compression) noexcept;

    IgcTiffDir* dir_;
    IgcTiff* tiff_;
    char const* name_;
    void* state_ = nullptr;            // the codec's working state, engine heap
    int32_t ownsBitOrder_ = 0;         // the codec reverses bits itself
    int32_t mode_ = 0;
    IgcSmartPointer<IgcBufBase> rawBuf_;
    unsigned char* rawData_ = nullptr;
    int rawDataSize_ = 0;
    unsigned char* rawCp_ = nullptr;
    int rawCc_ = 0;                    // stored (writing) or left (reading)
    int row_ = -1;
    int col_ = -1;
    int curStrip_ = -1;
    int curTile_ = -1;

private:
    // The stored bytes at `offset`, bit-reversed as the frame must.
    void load_(uint32_t offset, int64_t n);
};

