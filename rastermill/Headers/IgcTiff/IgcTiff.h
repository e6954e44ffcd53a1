#pragma once
// One TIFF stream inside an open engine file, at a base offset: the 8-byte
// header and the byte order, the main chain of directories with their
// SubIFDs chains, the writers' per-file settings, and the positioned reads,
// writes and appends through which the rest of the library touches the file.
//
// Positions handed to and returned by this class are relative to the base
// offset; only this class adds it (in 64 bits: TIFF positions are 32-bit).
// No lock of its own: one thread builds and writes a file object; several
// may read through it at once, since every read is a positioned read.

#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcTiff/IgcTiffDir.h"
#include "IgcTiff/IgcTiffException.h"

#include <cstdint>
#include <string>

class IgcFileRequest;

class IgcTiff : public IgcRefCount {
public:
    // Opens the stream: reads the header and the whole main chain, or writes
    // a fresh header into an empty writeable file. `lenient` lets
    // directories without the image tags through.
    IgcTiff(IgcSmartPointer<IgcFileRaw> const& file, long offset, bool lenient);
    // Flushes (a failure is posted, not thrown) and deletes the directories.
    ~IgcTiff() override;
    IgcTiff(IgcTiff const&) = delete;
    IgcTiff& operator=(IgcTiff const&) = delete;

    static IgcSmartPointer<IgcTiff> Create(IgcSmartPointer<IgcFileRaw> const& file, long offset, bool lenient);
    // A stream that is only a window of `length` bytes of the file (a block
    // inside another format), read leniently: nothing outside the window
    // is read, only the first `maxDirs` directories of the main chain and
    // no SubIFDs; a link that leaves the window ends the chain.
    static IgcSmartPointer<IgcTiff> CreateWindow(IgcSmartPointer<IgcFileRaw> const& file, long offset,
                                                 uint32_t length, unsigned maxDirs);
    // Whether the file's first two bytes (absolute position 0) are "MM" or
    // "II"; false when that read fails with an engine exception.
    static bool QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file);

    // Directory `index` of the main chain, or with sub > 0 its sub-th
    // SubIFDs directory (1-based); null past either end.
    IgcTiffDir* dir(unsigned index, unsigned sub = 0) const;
    unsigned numDirs() const;
    // A new empty directory at the end of the main chain; null when the
    // file is not writeable.
    IgcTiffDir* append();
    // Appends directories until `index` exists and returns it; null when
    // the file is not writeable.
    IgcTiffDir* create(unsigned index);
    // Writes the main chain: when any directory changed, all of it anew at
    // the end of the file; otherwise nothing.
    void flush();

    // ---- Laying out a new file once its directories hold their tags.
    // Room for every directory of the main chain, which are written into it.
    void preallocateTags();
    // The same, then every strip or tile without a place gets tileSize() or
    // stripSize() bytes (from the next tileAlign multiple, back to back); a
    // last directory of one tile gets the signature in that tile.
    void preallocate();
    // False while the last directory's single tile still holds the signature.
    bool test_prealloc_Tiff();
    // The signature for a tile of len bytes: the same bytes for the same len.
    static IgcSmartPointer<IgcBufBase> gen_prealloc_Tiff_Signature(long len);

    IgcSmartPointer<IgcFileRaw> const& file() const noexcept { return file_; }
    // The file's path, for messages.
    char const* path() const noexcept { return path_.c_str(); }
    uint32_t baseOffset() const noexcept { return baseOffset_; }
    bool lenient() const noexcept { return lenient_; }
    unsigned char nativeFillOrder() const noexcept { return nativeFillOrder_; }

    void tileAlign(int align) noexcept { tileAlign_ = align; }
    int tileAlign() const noexcept { return tileAlign_; }
    void jpegCompressionQuality(int q) noexcept { jpegQuality_ = q; }
    int jpegCompressionQuality() const noexcept { return jpegQuality_; }
    void jpegTilesIncludeTables(bool on) noexcept { jpegTilesIncludeTables_ = on; }
    bool jpegTilesIncludeTables() const noexcept { return jpegTilesIncludeTables_ != 0; }
    void isByteSwapped(int on) noexcept { byteSwapped_ = on != 0; }
    bool isByteSwapped() const noexcept { return byteSwapped_ != 0; }
    void isBigEndian(int on) noexcept { bigEndian_ = on != 0; }
    bool isBigEndian() const noexcept { return bigEndian_ != 0; }

    // Positioned transfers at pos + the base offset.
    void readFile(uint32_t pos, void* buf, int len) const;
    void writeFile(uint32_t pos, void const* buf, int len) const;
    // Appends at the first position at or after the end that lies a whole
    // multiple of align after the base offset; returns it, relative.
    uint32_t appendFile(void const* buf, int len, int align) const;
    // The request's position (relative) gets the base offset added; then it
    // is issued on the file.
    void readFile(IgcSmartPointer<IgcFileRequest> const& request) const;
    void writeFile(IgcSmartPointer<IgcFileRequest> const& request) const;
    uint32_t appendFile(IgcSmartPointer<IgcFileRequest> const& request, int align) const;
    // Bytes of the stream: the file's length less the base offset (at most
    // the window's length).
    uint64_t streamLength() const;

    // Tests only: new files get the "MM" mark (and so are written swapped
    // on this host). Process-wide; set before the file object is made.
    static void Test_NewFilesBigEndian(bool on) noexcept;

private:
    IgcTiff(IgcSmartPointer<IgcFileRaw> const& file, long offset, bool lenient, uint64_t window, unsigned maxDirs);
    void open_(bool lenient);
    void readChain_(uint32_t first, bool lenient);
    void deleteChain_() noexcept;
    void chooseByteOrder_(bool markIsBig) noexcept;
    uint32_t absolute_(uint32_t pos, int64_t len) const;

    IgcSmartPointer<IgcFileRaw> file_;
    IgcTiffDir* firstDir_ = nullptr;
    int32_t tileAlign_ = 0;
    unsigned char nativeFillOrder_ = 0;
    uint32_t baseOffset_;
    int32_t jpegQuality_ = 75;
    int32_t jpegTilesIncludeTables_ = 0;
    unsigned char byteSwapped_ = 0;
    unsigned char bigEndian_;
    bool lenient_;
    std::string path_;
    // The window's length (none: the rest of the file) and directory cap (0
    // none).
    uint64_t window_ = UINT64_MAX;
    unsigned maxDirs_ = 0;
};
