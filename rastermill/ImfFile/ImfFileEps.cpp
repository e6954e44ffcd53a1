// The EPS and DCS image file: reading over per-strip copies of the EPS
// reader, writing through the EPS writer, and the switch from one to the
// other at the end of a save.

#include "ImfFile/ImfFileEps.h"

#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcFfEps/IgcFfEpsWriter.h"
#include "IgcFfEps/IgcFfEpsWriter_.h"
#include "IgcIo/IgcIo.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfTile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using Locker = IgcLocker<IgcMutex_Static__>;

// Up to a multiple of 16, at least 1.
int Rows16(int v) { return std::max(int(std::min<int64_t>((int64_t(v) + 15) / 16 * 16, INT_MAX / 16 * 16)), 1); }

// The full-width strip ImfCore::ConstrainTileDim allows at scale level
// `level` for an image of `size`, bounded by the next power of two of its
// height.
int ConstrainedRows(IgcXY size, int level)
{
    int64_t p = 1;
    while (p < size.y)
        p *= 2;
    return ImfCore::ConstrainTileDim(size, IgcXY(size.x, int32_t(std::min<int64_t>(p, INT32_MAX))),
                                     IgcPow2().n(level))
        .y;
}

// The DCS composite's scale the bag asks for: 2^n when it is a DCS and
// holds a level, else 1.
double DcsFactor(IgcBag const* bag)
{
    if (!IgcFfEps_IsDcs(bag))
        return 1.0;
    int const key = IGC_KEY_ID(IgcKey_EpsDownSampleScale);
    if (auto const* p = IgcBag::GetAs<IgcPow2>(bag, key))
        return p->value.value();
    if (auto const* n = IgcBag::GetAs<int>(bag, key))
        return std::ldexp(1.0, n->value);
    return 1.0;
}

// The requested preview scale, capped by the DCS factor and halved until the
// whole preview fits the engine's largest strip area, so that it is made and
// written as one tile. Without a dimension the capped request stands.
double PreviewScale(IgcBag const* bag, IgcXY dim, double dcsFactor)
{
    auto const* item = IgcBag::GetAs<double>(bag, IGC_KEY_ID(IgcKey_EpsTiffScale));
    double s = item ? item->value : 1.0;
    if (s > dcsFactor)
        s = dcsFactor;
    // Halving would never end, or never begin to mean anything.
    if (!(s > 0.0) || !std::isfinite(s))
        IgcThrow(new IgcEx_Unsupported(("EPS preview scale " + std::to_string(s)).c_str(), IGC_WHERE));
    double const limit = ImfCore::TileDimMaxArea_.load(std::memory_order_relaxed);
    while (double(dim.x) * s * double(dim.y) * s > limit)
        s *= 0.5;
    return s;
}

// The paths of every file of the reader's set, the main file first.
std::vector<IgcFilePath> PathsOf(IgcFfEpsReader const& r)
{
    IgcSmartPointer<IgcFileRaw> const main = r.file_();
    std::vector<IgcFilePath> out{main->pathname()};
    for (int i = 0; i < IgcFfEpsReader_::PlateCount; ++i)
        if (IgcFfEpsReader_ const* const p = r.plate(i); p && p->file.get() != main.get())
            out.push_back(p->file->pathname());
    return out;
}

}  // namespace

ImfFileEps::ImfFileEps(IgcFileRaw* file, IgcBag const* bag, bool create) : ImfFile(file->pathname(), false)
{
    if (!create) {
        file_ = IgcSmartPointer<IgcFileRaw>(file);
        L_initReader_(file, bag);
        return;
    }
    IgcXY const dim = IgcFf_Dim_(bag);
    rect_f_ = IgcRect(IgcXY(0, 0), dim);
    // The caller's bag is frozen and shared: the chosen preview scale goes
    // into a bag of the file's own over it, which the writer is given.
    IgcSmartPointer<IgcBag> const own = IgcBag::Create(bag);
    if (IgcFfEps_HasTiffPreview(bag))
        own->set(new IgcBagItem_double(IGC_KEY_ID(IgcKey_EpsTiffScale), PreviewScale(bag, dim, DcsFactor(bag))));
    writer_ = std::make_unique<IgcFfEpsWriter>(IgcSmartPointer<IgcFileRaw>(file), own);
    // The file's properties are the writer's over that bag: they show the
    // preview scale chosen and whatever else the caller asked for.
    writer_->bag()->inheritFrom(own.get());
    written_ = writer_->paths();
    pixelType_f_ = writer_->pixelType();
    L_setUpStrips_(nullptr);
}

ImfFileEps::~ImfFileEps() = default;

std::vector<IgcFilePath> ImfFileEps::SetPaths(IgcBag const* bag, IgcFilePath const& main)
{
    return IgcFfEpsWriter::SetPaths(bag, main);
}

ImfFileEps::Ptr ImfFileEps::Open(IgcFileRaw* file, IgcBag const* bag) { return Ptr(new ImfFileEps(file, bag, false)); }

ImfFileEps::Ptr ImfFileEps::Create(IgcFileRaw* file, IgcBag const* bag) { return Ptr(new ImfFileEps(file, bag, true)); }

void ImfFileEps::L_initReader_(IgcFileRaw* file, IgcBag const* bag)
{
    // The reader takes the bag as options only.
    std::unique_ptr<IgcFfEpsReader> reader(new IgcFfEpsReader(
        IgcSmartPointer<IgcFileRaw>(file), IgcSmartPointer<IgcBag>(const_cast<IgcBag*>(bag)), ReaderWindow));
    rect_f_ = reader->rect();
    pixelType_f_ = reader->pixelType();
    L_setUpStrips_(std::move(reader));
}

void ImfFileEps::L_setUpStrips_(std::unique_ptr<IgcFfEpsReader> reader)
{
    IgcRect const r = rect_(1.0);
    IgcXY const size = r.mx() - r.mn();
    int const rows = Rows16(ConstrainedRows(size, 0));
    if (reader)
        reader->stripSize(rows);
    stripDim_ = IgcXY(size.x, std::min(size.y, rows));
    stripCount_ = size.y <= 0 ? 0 : (size.y - 1) / rows + 1;
    strips_.L_install(std::move(reader), stripCount_);
}

void ImfFileEps::brokenFile_() const
{
    IgcThrow(new IgcEx_LogicError(
        (std::string("EPS file ") + (fileName() ? fileName() : "") + " has neither reader nor writer").c_str(),
        IGC_WHERE));
}

IgcSmartPointer<IgcBag> ImfFileEps::props_()
{
    Locker hold(strips_.lock());
    if (IgcFfEpsReader* const r = strips_.L_main())
        return IgcSmartPointer<IgcBag>(r->bag());
    if (writer_)
        return IgcSmartPointer<IgcBag>(writer_->bag());
    brokenFile_();
}

void ImfFileEps::setWriteable_() { IgcThrow(new IgcEx_Unsupported("Save onto existing eps file", IGC_WHERE)); }

int ImfFileEps::tileRun_(ImfTile& tile, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    bool const single = stripCount_ == 1;
    return strips_.run(tile, fileName() ? fileName() : "",
                       [single](IgcFfEpsReader& r, IgcSmartPointer<IgcAllocator> const& a) {
                           // The scheme reads a single strip from the main reader
                           // every time, which for GIF starts over at the end; the
                           // EPS reader does not, so the main reader stays at the
                           // first row and each read takes a copy of it.
                           if (single) {
                               IgcFfEpsReader from(r);
                               return from.readStripRas(a);
                           }
                           return r.readStripRas(a);
                       });
}

void ImfFileEps::tileWrite_(ImfTile& tile) { tileWrite__(tile.ras_()); }

void ImfFileEps::tileWrite__(IrsRas const& raster)
{
    IgcFfEpsWriter* w;
    {
        Locker hold(strips_.lock());
        w = writer_.get();
    }
    if (w == nullptr)
        brokenFile_();
    // Only the part inside the image reaches the writer: the last strip's
    // tile may reach below the last row.
    IgcRect const f = rect_(raster.scale());
    IgcRect inside = raster.rect();
    inside.intersect1D(f, IgcCoordIndex_X);
    inside.intersect1D(f, IgcCoordIndex_Y);
    IrsRas part = raster;
    part.rect(inside);
    w->writeStrip(part);
}

void ImfFileEps::close_()
{
    Locker hold(strips_.lock());
    if (IgcFfEpsReader* const r = strips_.L_main())
        r->close();
    else if (writer_)
        writer_->close();
}

void ImfFileEps::writeFinalize_()
{
    Locker hold(strips_.lock());
    if (!writer_)
        brokenFile_();
    IgcSmartPointer<IgcFileRaw> const f = writer_->file_();
    IgcSmartPointer<IgcBag> bag(writer_->bag());
    if (IgcFfEps_UseSepNames(writer_->masterProps().get())) {
        // The reader is to find the plates under the names they were written
        // with; the writer's bag is not ours to change.
        bag = IgcBag::Create(bag.get());
        bag->set(new IgcBagItemT_<bool>(IGC_KEY_ID(IgcKey_EpsUseSeparationNames), true));
    }
    // A trailer that cannot be written fails the save; the writer stays, so
    // that closing and deleting still reach every file of the set.
    writer_->finish();
    // A set over one that was there takes its place before the reader
    // looks for the plates by their names. A failure before the first
    // rename leaves the old set whole and the writer, which discards the
    // new files; the plates renamed by then are ours to remove. Once the
    // main file is renamed the set is saved, whatever fails after it.
    IgcSmartPointerConst<IgcException> afterCommit;
    bool replaced = false;
    if (writer_->isDcs()) {
        try {
            writer_->commit();
        } catch (IgcException* e) {
            written_ = writer_->paths();
            if (!writer_->committed())
                throw;
            afterCommit = IgcAdopt(e);
        }
        written_ = writer_->paths();
        replaced = writer_->replaces();
    }
    madeFiles_ = writer_->madePaths();
    if (madeHere())
        madeFiles_.insert(madeFiles_.begin(), f->pathname());
    writer_.reset();
    strips_.L_clear();
    // A reader that cannot be made leaves the object with neither. A set
    // that replaced another is saved all the same: the failure says so. One
    // that replaced nothing fails the save, which removes it by its names.
    try {
        L_initReader_(f.get(), bag.get());
    } catch (IgcException* e) {
        if (!replaced)
            throw;
        IgcSmartPointerConst<IgcException> const cause = IgcAdopt(e);
        IgcThrow(new ImfFileEx_SavedThenFailed(fileName(), "reading it back", IGC_WHERE,
                                              const_cast<IgcException*>(cause.get())));
    }
    if (afterCommit)
        IgcThrow(new ImfFileEx_SavedThenFailed(fileName(), "syncing its folder", IGC_WHERE,
                                              const_cast<IgcException*>(afterCommit.get())));
}

void ImfFileEps::forgetFiles_()
{
    std::vector<IgcSmartPointer<IgcFileRaw>> files;
    {
        Locker hold(strips_.lock());
        files.push_back(file_);
        if (IgcFfEpsReader const* const r = strips_.L_main()) {
            files.push_back(r->file_());
            for (int p = 0; p < IgcFfEpsReader_::PlateCount; ++p)
                if (IgcFfEpsReader_ const* const plate = r->plate(p))
                    files.push_back(plate->file);
        }
        if (writer_) {
            files.push_back(writer_->file_());
            for (int p = 0; p < IgcFfEpsWriter::PlateCount; ++p)
                if (auto const* const plate = writer_->plate(p))
                    files.push_back(plate->file);
        }
    }
    // Outside the lock: a dying file cancels its requests, whose ends may
    // come back here.
    for (IgcSmartPointer<IgcFileRaw> const& f : files)
        if (f)
            f->die();
}

void ImfFileEps::discard_() noexcept
{
    IgcSmartPointer<IgcFileRaw> raw;
    std::vector<IgcFilePath> made;
    {
        Locker hold(strips_.lock());
        if (writer_) {
            writer_->discard(madeHere());
            return;
        }
        raw = file_;
        if (IgcFfEpsReader const* const r = strips_.L_main())
            raw = r->file_();
        made = madeFiles_;
    }
    if (raw)
        raw->discard();
    if (made.empty())
        return;
    // The finished set of a save that failed after it: what was made where
    // nothing was goes by its names, and no file object of it opens them
    // again.
    try {
        close_();
    } catch (IgcException* e) {
        IgcAdopt(e);
    }
    for (IgcFilePath const& p : made) {
        try {
            if (p.exists())
                IgcIo::DeleteFile(p);
        } catch (IgcException* e) {
            IgcAdopt(e);
        }
    }
    try {
        forgetFiles_();
    } catch (IgcException* e) {
        IgcAdopt(e);
    }
}

std::vector<IgcFilePath> ImfFileEps::writtenPaths_() const
{
    Locker hold(strips_.lock());
    return written_;
}

IgcFXY ImfFileEps::dpi_() const
{
    Locker hold(strips_.lock());
    if (IgcFfEpsReader const* const r = strips_.L_main())
        return r->dpi();
    if (writer_)
        return writer_->dpi();
    brokenFile_();
}

IgcSmartPointer<IgcFileRaw> ImfFileEps::fileRaw_() const
{
    Locker hold(strips_.lock());
    if (IgcFfEpsReader const* const r = strips_.L_main())
        return r->file_();
    if (writer_)
        return writer_->file_();
    return file_;
}

bool ImfFileEps::hasScale_(double scale) const
{
    Locker hold(strips_.lock());
    if (IgcFfEpsReader const* const r = strips_.L_main())
        return r->hasScale(scale);
    if (writer_)
        return writer_->hasScale(scale);
    brokenFile_();
}

void ImfFileEps::rename_(IgcFilePath const& to)
{
    Locker hold(strips_.lock());
    if (IgcFfEpsReader* const r = strips_.L_main()) {
        r->rename(to);
        if (!written_.empty())
            written_ = PathsOf(*r);
    } else if (writer_) {
        writer_->rename(to);
        written_ = writer_->paths();
    }
}

void ImfFileEps::deleteFile_()
{
    Locker hold(strips_.lock());
    if (IgcFfEpsReader* const r = strips_.L_main()) {
        r->deleteFile();
        return;
    }
    if (writer_) {
        writer_->deleteFile();
        return;
    }
    // Neither (a finish that failed): the files this object wrote, by name;
    // every one is tried and the first failure raised at the end.
    IgcException* first = nullptr;
    for (IgcFilePath const& p : written_) {
        try {
            if (p.exists())
                IgcIo::DeleteFile(p);
        } catch (IgcException* e) {
            if (first == nullptr)
                first = e;
            else
                IgcAdopt(e);
        }
    }
    if (first != nullptr)
        throw first;
}

IgcXY ImfFileEps::tileDim_(double scale) const
{
    if (scale == 1.0 || !(scale > 0.0))
        return stripDim_;
    IgcRect const r = rect_(scale);
    IgcXY const scaled = r.mx() - r.mn();
    {
        Locker hold(strips_.lock());
        // The whole preview is one tile.
        if (writer_ && writer_->hasTiffPreview() && scale == writer_->tiffScale())
            return IgcXY(scaled.x, Rows16(scaled.y));
    }
    IgcRect const full = rect_(1.0);
    int const level = int(std::lround(std::log2(scale)));
    return IgcXY(scaled.x, std::min(scaled.y, Rows16(ConstrainedRows(full.mx() - full.mn(), level))));
}

void ImfFileEps::saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                           int runsRemaining)
{
    if (runsRemaining == 0)
        getNextOne(batch, remaining);
}
