// The image-file base: the defaults of every virtual operation, the public
// wrappers that add something, and the helpers the format classes share.

#include "ImfFile/ImfFile.h"

#include "Igc/IgcException.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIo.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddrSpatialList.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfFile_TileSaver.h"

#include <algorithm>
#include <climits>
#include <cstdint>

// Public calls forward to virtual hooks with a trailing underscore, which format classes override.
// Several base hooks work through the open file from fileRaw_() when there is one; renaming falls
// back to path_ when there is none. A save writes tiles through tileWriteAsync_, which reports to
// the save root, then ends in writeFinalize, or in discard_ when it is given up. rename and
// renamed record the new path only after their hook has returned.
ImfFile::ImfFile(IgcFilePath const& path, bool doAlpha) : path_(path), doAlpha_(doAlpha)
{
    fileLock_.initNonStatic();
}

ImfFile::~ImfFile() { fileLock_.uninitNonStatic(); }

// ---- defaults

int ImfFile::tileRead_(ImfTile&)
{
    IgcHurl();
}

// The work suppliers are ignored, so a format that overrides only tileRead_ still runs its tiles.
int ImfFile::tileRun_(ImfTile& tile, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    return tileRead_(tile);
}

void ImfFile::close_()
{
    if (IgcSmartPointer<IgcFileRaw> const f = fileRaw_())
        f->close();
}

void ImfFile::tileWriteAsync_(ImfTile& tile, ImfFile_TileSaver* saver)
{
    // The write finishes on the calling thread before the root is told. If it throws, no
    // completion is notified from here.
    tileWrite_(tile);
    if (saver != nullptr)
        if (ImfFile_SaveRoot* const root = saver->root())
            root->notifyCompletion(saver);
}

IrsRasConst ImfFile::colorMapRas_() const { return IrsRasConst(); }

IgcSmartPointer<IgcFileRaw> ImfFile::fileRaw_() const { return {}; }

void ImfFile::writeFinalize()
{
    // The format's last writes must come before the commit; if they throw, the commit is skipped.
    writeFinalize_();
    if (IgcSmartPointer<IgcFileRaw> const f = fileRaw_())
        f->commit();
}

void ImfFile::forgetFiles_()
{
    if (IgcSmartPointer<IgcFileRaw> const f = fileRaw_())
        f->die();
}

IrsRasConst ImfFile::loadThumbnailRas_(IgcXY const&, IgcSmartPointer<IgcAllocator>) { return IrsRasConst(); }

int ImfFile::suppliesTn_(ImfTnAddr&) const { return 0; }

ImfTileAddrSpatialOrder ImfFile::order_() const { return ImfTileAddrSpatialOrder(); }

void ImfFile::rename_(IgcFilePath const& to)
{
    if (IgcSmartPointer<IgcFileRaw> const f = fileRaw_()) {
        // The open file renames on disk and takes the new path under the
        // registry's lock.
        IgcSmartPointerConst<IgcFileSpec> const spec(new IgcFileSpec_Path(to));
        f->rename(spec.get());
        // The disk rename is done by now; going on would rename path_ a second time, from a name
        // that is gone.
        return;
    }
    close_();
    IgcIo::RenameFile(path_, to);
}

void ImfFile::renamed_(IgcFilePath const& to)
{
    if (IgcSmartPointer<IgcFileRaw> const f = fileRaw_()) {
        IgcSmartPointerConst<IgcFileSpec> const spec(new IgcFileSpec_Path(to));
        f->renamed(spec.get());
    }
    path_ = to;
}

void ImfFile::deleteFile_() { IgcIo::DeleteFile(path_); }

void ImfFile::discard_() noexcept
{
    try {
        if (IgcSmartPointer<IgcFileRaw> const f = fileRaw_())
            f->discard();
    } catch (IgcException* e) {
        IgcAdopt(e);
    } catch (...) {
    }
    // Without this mark, the file at path_ may be one the save did not make, so it is not deleted
    // by name.
    if (!madeHere_)
        return;
    // Made where nothing was: it goes by its name, and no file object of it
    // opens the name again.
    auto quietly = [](auto&& step) {
        try {
            step();
        } catch (IgcException* e) {
            IgcAdopt(e);
        } catch (...) {
        }
    };
    // Each step swallows its own failure, so a close that throws still lets the delete and the
    // forgetting run.
    quietly([&] { close_(); });
    quietly([&] {
        if (path_.exists())
            IgcIo::DeleteFile(path_);
    });
    quietly([&] { forgetFiles_(); });
}

ImfTile* ImfFile::tileCreate_(ImfTileAddr const& addr) { return new ImfTile(addr); }

IgcXY ImfFile::tileDim_(double) const
{
    int const s = ImfCore::TileSize_.load(std::memory_order_relaxed);
    return IgcXY(s, s);
}

int ImfFile::tileEncoding_(double) const { return 0; }

IgcFileTime ImfFile::time_() const { return IgcFileTime(); }

void ImfFile::treatFileAsPrimary_(bool) {}

void ImfFile::saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining, int runsRemaining)
{
    // While runs are still out the batch is left as it came; the next row is taken only once none
    // remain.
    if (runsRemaining == 0)
        getNextRow(batch, remaining, 1);
}

// ---- wrappers that add something

IgcSmartPointerConst<IgcBag> ImfFile::props() const
{
    IgcSmartPointer<IgcBag> const bag = const_cast<ImfFile*>(this)->props_();
    return IgcSmartPointerConst<IgcBag>(bag.get());
}

void ImfFile::rename(IgcFilePath const& to)
{
    // If the hook throws, path_ keeps the old name, so a caller can try another one.
    rename_(to);
    path_ = to;
}

void ImfFile::rename(char const* to) { rename(IgcFilePath(to)); }

void ImfFile::renamed(IgcFilePath const& to)
{
    renamed_(to);
    path_ = to;
}

// ---- the rest

ImfFile::Format ImfFile::format() const
{
    IgcSmartPointerConst<IgcBag> const bag = props();
    return Format(IgcFf_FileFormat_(bag.get()));
}

ImfFile::Format ImfFile::FormatOfNode(ImfNode const* node)
{
    if (node == nullptr)
        return FF_None;
    // The format is read from the anchor's properties, not the node's own; a null node or a
    // missing anchor gives FF_None.
    IgcSmartPointer<ImfNode> const anchor = node->anchor();
    if (!anchor)
        return FF_None;
    ImfNode const& a = *anchor;
    return Format(IgcFf_FileFormat_(a.props().bag()));
}

ImfFile::Format ImfFile::FormatOf(ImfImage const* image)
{
    return image == nullptr ? FF_None : FormatOfNode(image->node().get());
}

int ImfFile::getNextRow(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining, int count)
{
    return remaining.getTileRowBatch(batch, count);
}

void ImfFile::getNextOne(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining)
{
    ImfTAS_HL_Node* const first = remaining.first();
    if (first == nullptr)
        return;
    // The key is copied first because deleting the node destroys it.
    ImfTAS_HL_Key const key = *first;
    delete first;  // leaves the queue and the table
    batch.push_(key);
}

IgcRect ImfFile::ScaledRect(IgcRect const& full, double scale)
{
    IgcRect r = full;
    r *= scale;
    return r;
}

IgcXY ImfFile::StripDim(IgcXY dim)
{
    // The smallest power of two not below the height: 700 gives 1024. In 64 bits, a height above
    // 2^30 reaches 2^31 without overflow and is then capped at INT32_MAX.
    int64_t p = 1;
    while (p < dim.y)
        p *= 2;
    IgcXY const c = ImfCore::ConstrainTileDim(dim, IgcXY(dim.x, int32_t(std::min<int64_t>(p, INT32_MAX))), IgcPow2());
    // A strip spans the full width and is at least 16 rows high, but never higher than the image:
    // a height of 10 gives 10.
    return IgcXY(dim.x, std::min(dim.y, std::max(c.y, 16)));
}
