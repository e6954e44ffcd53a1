#pragma once
// ImfFile: what the image graph sees of a file. One class per file format
// derives from it, wraps that format's reader or writer and answers, through
// one fixed set of virtual operations, the file's properties, pixel type,
// rectangle and tiling, how a tile is read or produced, how a tile is written
// during a save, and how the file is renamed, deleted and closed.
//
// A format class answers props_, pixelType_, rect_, setWriteable_ and
// tileWrite_, and either tileRead_ (strips that can be read independently) or
// tileRun_ (a decoder that runs in sequence). The base takes no lock on the
// tile paths; each format serialises what it must itself.
//
// The public wrappers call their virtual operation and add only what their
// comment says.

#include "Igc/IgcBag.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "IgcFf/IgcFf_Types.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcFileTime.h"
#include "IgcMath/IgcPri.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcXY.h"
#include "IgcWork/IgcWorkNode.h"
#include "ImfCore/ImfTileAddrSpatialOrder.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"

#include <string>
#include <vector>

class IgcAllocator;
class IgcReceiver;
class ImfFile_TileSaver;
class ImfImage;
class ImfNode;
class ImfTile;
class ImfTileAddr;
class ImfTileAddrSpatialHashList;
class ImfTnAddr;

class ImfFile : public IgcRefCount2, public IgcFf_Types {
    friend class ImfFile_Door;

public:
    using Ptr = IgcSmartPointer<ImfFile>;

    // The counts start floating; the path text is copied.
    ImfFile(IgcFilePath const& path, bool doAlpha);
    ~ImfFile() override;
    ImfFile(ImfFile const&) = delete;
    ImfFile& operator=(ImfFile const&) = delete;

    // The last hard release: nothing to let go of in the base.
    void destroy() override {}

    // ---- virtual operations, in slot order
    virtual IgcSmartPointer<IgcBag> props_() = 0;
    virtual IrsPixelType pixelType_() const = 0;
    virtual IgcRect rect_(double scale) const = 0;
    // A format that cannot be saved onto throws IgcEx_Unsupported.
    virtual void setWriteable_() = 0;
    // Reached only by a format that overrides neither this nor tileRun_: a
    // programming error, which stops the process.
    virtual int tileRead_(ImfTile& tile);
    // tileRead_(tile); the suppliers are not used.
    virtual int tileRun_(ImfTile& tile, IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end);
    virtual void tileWrite_(ImfTile& tile) = 0;
    // Closes the open file's descriptor, when there is an open file.
    virtual void close_();
    // tileWrite_ on the calling thread, then the save root that the saver
    // names hears that the saver is complete.
    virtual void tileWriteAsync_(ImfTile& tile, ImfFile_TileSaver* saver);
    virtual void writeFinalize_() {}
    // The empty raster.
    virtual IrsRasConst colorMapRas_() const;
    virtual IgcFXY dpi_() const { return IgcFXY(0.0, 0.0); }
    // None.
    virtual IgcSmartPointer<IgcFileRaw> fileRaw_() const;
    // Every open-file object of this file dies (fileRaw_ here).
    virtual void forgetFiles_();
    // Scale 1.0 only.
    virtual bool hasScale_(double scale) const { return scale == 1.0; }
    virtual bool saveScale_(double scale) const { return hasScale_(scale); }
    virtual bool hasAlpha_() const { return false; }
    // The empty raster; the allocator is released.
    virtual IrsRasConst loadThumbnailRas_(IgcXY const& dim, IgcSmartPointer<IgcAllocator> allocator);
    // 0: no thumbnail of the file's own.
    virtual int suppliesTn_(ImfTnAddr& addr) const;
    virtual double maxScale_() const { return 1.0; }
    // Rows left to right, top to bottom.
    virtual ImfTileAddrSpatialOrder order_() const;
    // With an open file, renames it on disk and gives it the new path under
    // the open-file registry's lock; without, closes and renames the path.
    virtual void rename_(IgcFilePath const& to);
    // The file was renamed by someone else: the open file (if any) takes the
    // new path, nothing on disk changes.
    virtual void renamed_(IgcFilePath const& to);
    virtual void deleteFile_();
    // A file made for a save that failed: made over one that was there, the
    // new file beside the old one goes before its commit (IgcFileRaw::discard
    // of fileRaw_ here); made where nothing was (Create), it is deleted.
    virtual void discard_() noexcept;
    // A plain tile from the tile pool.
    virtual ImfTile* tileCreate_(ImfTileAddr const& addr);
    // The engine's square tile, read at each call.
    virtual IgcXY tileDim_(double scale) const;
    virtual int tileEncoding_(double scale) const;
    // Three dates, each the current time.
    virtual IgcFileTime time_() const;
    virtual void treatFileAsPrimary_(bool on);
    virtual bool treatFileAsPrimary_() const { return false; }
    // Whether a tile written into this file reads back from it while the
    // file is still being written, and afterwards through this object (a
    // strip writer reads the finished file through a reader of its own).
    virtual bool readsBackWritten_() const { return true; }
    // Moves the next tiles to request from `remaining` into `batch`: one row
    // batch when no run is outstanding.
    virtual void saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                           int runsRemaining);
    // What a save onto this file, opened for reading, cannot write again is
    // refused, with the format's own failure, before anything is renamed or
    // created (a run-length BMP, a compressed PSD). Nothing here.
    virtual void refuseSaveOnto_() const {}
    // Every file this object writes, its main file first (a DCS set's
    // plates follow): what a finished save syncs and a failed one removes.
    virtual std::vector<IgcFilePath> writtenPaths_() const { return {path_}; }
    // The share of the raw pixel bytes a save of this file's format is
    // expected to take on the disk.
    virtual double saveSizeFactor_() const { return 1.0; }

    // ---- public wrappers
    void setWriteable() { setWriteable_(); }
    // writeFinalize_, then a file created over one that was there takes its
    // place, synced (IgcFileRaw::commit).
    void writeFinalize();
    void close() { close_(); }
    void deleteFile() { deleteFile_(); }
    void discard() noexcept { discard_(); }
    // Once its files are deleted behind it: none of its file objects may
    // open a path again (where they would pass for the file now there).
    void forgetFiles() { forgetFiles_(); }
    IgcSmartPointer<IgcFileRaw> fileRaw() const { return fileRaw_(); }
    bool hasAlpha() const { return hasAlpha_(); }
    bool hasScale(double scale) const { return hasScale_(scale); }
    bool saveScale(double scale) const { return saveScale_(scale); }
    double maxScale() const { return maxScale_(); }
    IgcRect rect(double scale) const { return rect_(scale); }
    IrsPixelType pixelType() const { return pixelType_(); }
    IgcXY tileDim(double scale) const { return tileDim_(scale); }
    ImfTileAddrSpatialOrder order() const { return order_(); }
    IgcFXY dpi() const { return dpi_(); }
    IrsRasConst colorMapRas() const { return colorMapRas_(); }
    IgcFileTime time() const { return time_(); }
    int tileEncoding(double scale) const { return tileEncoding_(scale); }
    int suppliesTn(ImfTnAddr& addr) const { return suppliesTn_(addr); }
    void treatFileAsPrimary(bool on) { treatFileAsPrimary_(on); }
    bool treatFileAsPrimary() const { return treatFileAsPrimary_(); }
    bool readsBackWritten() const { return readsBackWritten_(); }
    void saveNext(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining, int runsRemaining)
    {
        saveNext_(batch, remaining, runsRemaining);
    }
    void refuseSaveOnto() const { refuseSaveOnto_(); }
    std::vector<IgcFilePath> writtenPaths() const { return writtenPaths_(); }
    double saveSizeFactor() const { return saveSizeFactor_(); }
    IrsRasConst loadThumbnailRas(IgcXY const& dim, IgcSmartPointer<IgcAllocator> const& allocator)
    {
        return loadThumbnailRas_(dim, allocator);
    }
    IgcSmartPointerConst<IgcBag> props() const;
    IgcSmartPointer<IgcBag> propsMutable() { return props_(); }
    // The path becomes `to` once rename_ has returned; a failure leaves it.
    void rename(IgcFilePath const& to);
    void rename(char const* to);
    void renamed(IgcFilePath const& to);

    // A new, empty file of the format at the path, for writing: BMP, EPS,
    // GIF, JPEG, PSD and TIFF. The path is opened through the open-file
    // registry first with IgcIo::Replace: created, or, over a regular file,
    // written beside it until writeFinalize puts it in that file's place
    // (a link's target is replaced, not the link; other hard links keep the
    // old bytes, as after a save onto the image's own file), and removed
    // when it is dropped unfinished. A folder we cannot make a file in fails
    // with IgcIoEx_OpenFailure, the old file untouched. A path the registry
    // holds for another object raises
    // IgcIoEx_WriteAccess_UseConflict_ThisApplication and is left as it is.
    // Any other format then raises ImfFileEx_UnsupportedFormat.
    // A failure of the format's constructor removes a main file made where
    // nothing was; a save that fails later does (discard).
    static Ptr Create(Format format, IgcBag const* options, IgcFilePath const& path);
    // The same for a host's save-as: every format the savers' table lists
    // (PICT, PCX, PNG and Scitex CT too). Refused first, with nothing
    // touched: what is no regular file at the path (IgcEx_Unsupported
    // "Cannot save into what is no regular file"), and any name of the new
    // set (the main file, a DCS set's plates) that is a file the engine
    // holds, open or closed while idle, through any link or spelling:
    // compared by device and inode, it raises
    // IgcIoEx_WriteAccess_UseConflict_ThisApplication. What a failure leaves
    // where nothing was is the host's to remove, by its own rules.
    static Ptr CreateSaveAs(Format format, IgcBag const* options, char const* path);
    // Whether a file of the format opened for reading can become writeable
    // for a save onto itself (TIFF, PSD and BMP).
    static bool SavesOntoItself(Format format) noexcept;
    // The format's own adjustment of a pixel type it is asked to write (its
    // AdjustPixelType); a format the table does not list leaves it.
    static void AdjustPixelType(Format format, IrsPixelType& type);

    // ---- saving
    // Saves the image's current state into the file of its anchor, which
    // keeps a backup name until the new file is finished, and makes the
    // image show the new anchor the save runs on. Returns before any tile is
    // written; the end arrives as ImfMsg_SaveDone to `receiver` (may be
    // null). Every synchronous failure is ImfEx_SaveFailed with the cause.
    static void Save(ImfImage* image, IgcPri pri, IgcReceiver* receiver);
    // The same into this file, a writer the caller made; failures are
    // ImfEx_SaveAsFailed.
    void saveAsFrom(ImfImage* image, IgcPri pri, IgcReceiver* receiver);
    // ImfAnchor_File::PixelsToSave of this file.
    double pixelsToSave() const;

    // ---- for a host's save-as
    // What the first open or write failure along the cause chain was:
    // opening a file (a file in use by another object of this application
    // counts), writing one, or neither.
    enum class FailureKind { Open, Write, Other };
    static FailureKind FailureKindOf(IgcException const* e);
    // Whether a save-as into the path is refused before anything is
    // touched: a path that is none, what is no regular file, or a file the
    // engine holds (compared by device and inode).
    static bool SaveAsRefused(char const* path) noexcept;
    // IgcIoEx_WriteAccess_UseConflict_ThisApplication naming the path.
    [[noreturn]] static void RefuseInUse(char const* path);
    // Whether anything is at the path.
    static bool Exists(char const* path) noexcept;
    // The file at the path under a free name "<path>.rm-save-<i>" (never
    // replacing anything), i from 0 to 99; false when none could be taken.
    static bool MoveAside(char const* path, std::string& aside) noexcept;
    // The file moved aside takes its name back over whatever is there, and
    // the folder is synced; failures are swallowed.
    static void PutBack(char const* aside, char const* path) noexcept;
    // Deletes what is at the path, if anything; failures are swallowed.
    static void RemoveQuietly(char const* path) noexcept;

    // ---- opening
    // The image file of the open file, for reading. The format is the bag's
    // IgcKey_ImageFileFormat when set (only that format's quick test runs),
    // else the first of TIFF, GIF, JPEG, EPS, PSD, BMP, PICT, PCX, Scitex CT
    // and PNG whose quick test accepts the file. Raises ImfFileEx_Empty,
    // ImfFileEx_NotSpecifiedFileType, ImfFileEx_UnsupportedFormat, or
    // ImfFileEx_TileDimTooLarge for full-scale tiles above
    // ImfCore::TileDimHardLimitArea_; a format constructor's own failure
    // passes unchanged. The bag goes to the constructor as it is.
    static Ptr Open(IgcSmartPointer<IgcFileRaw>& file, IgcBag const* bag);
    static Ptr Open(IgcSmartPointer<IgcFileRaw>& file) { return Open(file, nullptr); }
    // The path opened read-only and without a bag, as an image over a frozen
    // anchor that does no speculative work and has no secondary cache.
    static IgcSmartPointer<ImfImage> FindCreateImage(char const* path);
    // The same opening, then CreateImage(file).
    static IgcSmartPointer<ImfImage> CreateImage(char const* path);
    // An image over a frozen anchor of the file. A file without half scale
    // gets a secondary cache in a new "iTmp_" temporary file (which the
    // anchor declines for small images: the file then goes at once).
    static IgcSmartPointer<ImfImage> CreateImage(Ptr file);
    // The same with the caller's open file as the secondary cache; unused
    // when the file has half scale.
    static IgcSmartPointer<ImfImage> CreateImage(Ptr file, IgcSmartPointer<IgcFileRaw> secondary);
    // Called with each format whose quick test Open is about to run (null:
    // none); a hook of the regression harness.
    static void Test_QuickTestObserver(void (*observer)(Format)) noexcept;

    // ---- the rest
    char const* fileName() const noexcept { return path_.path(); }
    IgcFilePath const& filePath() const noexcept { return path_; }
    bool doAlpha() const noexcept { return doAlpha_; }
    // Taken by no operation of the engine: offered to callers that group
    // operations on one file.
    IgcMutex_Static__& fileLock() const noexcept { return fileLock_; }

    // IgcKey_ImageFileFormat of props_(); FF_None without a bag or the key.
    Format format() const;
    char const* formatStr() const { return Str(format()); }
    // The same key of the bag of the anchor of the image's current node.
    static Format FormatOf(ImfImage const* image);
    // The same for a node's anchor (FormatOf's second half).
    static Format FormatOfNode(ImfNode const* node);
    bool isMultiRes() const { return hasScale(0.5); }

    // Moves a row batch of at least `count` addresses; the number moved.
    static int getNextRow(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining, int count);
    // Moves the first address of `remaining`, if any.
    static void getNextOne(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining);

    // ---- for the format classes
    // The full-scale rectangle times `scale` (corners swapped for a negative
    // scale), rounded outward: minimum down, maximum up.
    static IgcRect ScaledRect(IgcRect const& full, double scale);
    // The full-width strip of an image read in bands: the engine's tile-area
    // limits applied to a strip of the next power of two of the height, at
    // least 16 rows, at most the image.
    static IgcXY StripDim(IgcXY dim);

protected:
    // Whether the main file was made where nothing was (by Create): a save
    // that fails removes it again.
    bool madeHere() const noexcept { return madeHere_; }

private:
    IgcFilePath path_;
    bool madeHere_ = false;
    mutable IgcMutex_Static__ fileLock_;
    bool doAlpha_;
};
