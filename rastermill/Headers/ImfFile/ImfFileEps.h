#pragma once
// ImfFileEps: an EPS file or DCS set as an image of the graph.
//
// Read, the EPS reader delivers strips in file order only: the object keeps
// for every strip a copy of the reader as it stood at the strip's first row
// (ImfFileSequentialStrips, shared with the GIF file), so each strip is read
// from the main reader once, in order, and again at any time from a copy.
// Written, tiles go to the EPS writer at full scale, at the DCS composite
// scale and at the preview scale; writeFinalize_ ends the files and turns
// the object into their reader.

#include "IgcFfEps/IgcFfEpsReader.h"
#include "IgcWork/IgcCache.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileSequentialStrips.h"

#include <memory>
#include <vector>

class IgcFfEpsWriter;

class ImfFileEps : public ImfFile, public IgcCache {
public:
    using Ptr = IgcSmartPointer<ImfFileEps>;
    // The window each of the reader's per-file parsers reads through.
    static constexpr int ReaderWindow = 4096;

    ImfFileEps(IgcFileRaw* file, IgcBag const* bag, bool create);
    ~ImfFileEps() override;

    static Ptr Open(IgcFileRaw* file, IgcBag const* bag);
    static Ptr Open(IgcFileRaw* file) { return Open(file, nullptr); }
    // The preview scale chosen goes into a bag of the file's own over
    // `bag`, which stays as it was.
    static Ptr Create(IgcFileRaw* file, IgcBag const* bag);
    static bool AdjustPixelType(IrsPixelType& type) { return IgcFfEps::AdjustPixelType(type); }
    // The names a new file over `bag` writes at `main`: the main file, then
    // a DCS set's plates.
    static std::vector<IgcFilePath> SetPaths(IgcBag const* bag, IgcFilePath const& main);

    // The reader's bag, else the writer's. With neither (a finish that
    // failed half-way) this, the queries that need one and the tile
    // operations raise IgcEx_LogicError.
    IgcSmartPointer<IgcBag> props_() override;
    IrsPixelType pixelType_() const override { return pixelType_f_; }
    IgcRect rect_(double scale) const override { return ScaledRect(rect_f_, scale); }
    // "Save onto existing eps file".
    void setWriteable_() override;
    int tileRun_(ImfTile& tile, IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    void tileWrite_(ImfTile& tile) override;
    void close_() override;
    void writeFinalize_() override;
    IgcFXY dpi_() const override;
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override;
    // The main file and every plate's.
    void forgetFiles_() override;
    bool hasScale_(double scale) const override;
    void rename_(IgcFilePath const& to) override;
    void deleteFile_() override;
    // While the writer stays, every file of the set; after the finish the
    // files made where nothing was.
    void discard_() noexcept override;
    IgcXY tileDim_(double scale) const override;
    bool readsBackWritten_() const override { return false; }
    // One address, and only while nothing is under way.
    void saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                   int runsRemaining) override;

    // The part of the raster inside the image, to the writer.
    void tileWrite__(IrsRas const& raster);

    // The main file and plates this object wrote (empty for one opened to
    // read): what a failed save removes, also once the object has neither
    // reader nor writer. A plate waiting to replace the file at its name
    // joins at the set's commit.
    std::vector<IgcFilePath> writtenPaths_() const override;

    int stripCount() const noexcept { return stripCount_; }
    int test_mainReads() const noexcept { return strips_.test_mainReads(); }

private:
    // The reader and the strips over it; the reader lock is held or the
    // object not yet shared.
    void L_initReader_(IgcFileRaw* file, IgcBag const* bag);
    void L_setUpStrips_(std::unique_ptr<IgcFfEpsReader> reader);
    // IgcEx_LogicError naming the file: neither reader nor writer.
    [[noreturn]] void brokenFile_() const;

    // Kept only when opened for reading.
    IgcSmartPointer<IgcFileRaw> file_;
    // Set when created, updated by rename_; guarded by the reader lock.
    std::vector<IgcFilePath> written_;
    // The files of the set made where nothing was, once the writer has
    // gone: what a failed save removes.
    std::vector<IgcFilePath> madeFiles_;
    // The reader lock (strips_.lock()) guards the writer, the main reader,
    // its strip copies and the switch from writer to reader.
    std::unique_ptr<IgcFfEpsWriter> writer_;
    ImfFileSequentialStrips<IgcFfEpsReader> strips_;
    IgcRect rect_f_;
    IrsPixelType pixelType_f_;
    IgcXY stripDim_;
    int stripCount_ = 0;
};
