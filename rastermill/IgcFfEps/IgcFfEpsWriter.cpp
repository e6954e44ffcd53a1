// The EPS and DCS writer: one per-file writer for an ordinary EPS file, or
// a DCS master with one grey writer per plate file; strips routed by their
// scale, CMYK strips split into inverted channel views for the plates.

#include "IgcFfEps/IgcFfEpsWriter.h"

#include "Igc/IgcKey.h"
#include "IgcFfEps/IgcFfEpsWriter_.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIo.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoSync.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"

#include <algorithm>
#include <string>

namespace {

// The plate file name of a main file name: ".eps" (any case) replaced by the
// suffix, or the suffix appended.
std::string PlateName(char const* mainName, int plate)
{
    std::string buf(mainName ? mainName : "");
    size_t const n = buf.size();
    buf.resize(n + 8, '\0');
    IgcFfEps_SeparationFilename(buf.data(), IgcFfEpsDcs::Suffix[plate]);
    return std::string(buf.c_str());
}

IgcFilePath PlatePath(IgcFilePath const& mainPath, int plate)
{
    IgcFilePath p;
    p.init_(mainPath.directory(), PlateName(mainPath.filename(), plate).c_str());
    return p;
}

char const* Id(IgcSmartPointer<IgcFileRaw> const& file) { return file ? file->identifier() : ""; }

// A plate given up before the set's commit: a new file beside an old one
// goes and the old one stays; one made where nothing was goes by its name.
void Abandon(IgcFileRaw& file, bool made) noexcept
{
    if (file.isStaged()) {
        file.discard();
        return;
    }
    if (!made)
        return;
    try {
        file.close();
        IgcIo::DeleteFile(file.pathname());
    } catch (IgcException* e) {
        IgcAdopt(e);
    }
}

}  // namespace

void IgcFfEpsWriter::Delete_::operator()(IgcFfEpsWriter_* w) const noexcept { delete w; }

IgcFfEpsWriter::IgcFfEpsWriter(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& props)
{
    // 1 and 2.
    downSampleLevel_ = IgcPow2().n(1);
    attach_(file.get());
    IgcBag const* const bag = props.get();
    IgcFXY const dpi = IgcFf_Dpi_(bag);
    IrsPixelType type = IgcFf_PixelType_(bag);
    IgcXY const dim = IgcFf_Dim_(bag);
    isDcs_ = IgcFfEps_IsDcs(bag);
    hasTiffPreview_ = IgcFfEps_HasTiffPreview(bag);
    IgcFfEps::AdjustPixelType(type);

    // What would give a file no reader can take is refused before anything
    // is written.
    int const encoding = IgcFfEps_Encoding(bag);
    hex_ = encoding == IgcFfEpsImageData::Hex;
    if (encoding < IgcFfEpsImageData::Binary || encoding > IgcFfEpsImageData::Jpeg100)
        IgcThrow(new IgcFfEpsEx_Unsupported(Id(file), "Encoding other than 1 to 6", IGC_WHERE));
    if (!(dpi.x > 0) || !(dpi.y > 0))
        IgcThrow(new IgcFfEpsEx_Unsupported(Id(file), "Resolution of zero", IGC_WHERE));
    if (isDcs_ && type.id() != Irs::CMYK && type.id() != Irs::BW)
        IgcThrow(new IgcFfEpsEx_Unsupported(Id(file), "DCS of an image neither grey nor CMYK", IGC_WHERE));

    // 3. The master's bag: the caller's, or a reduced composite's.
    masterProps_ = props;
    if (isDcs_) {
        IgcPow2 const n = IgcFfEps_DownSampleScale(bag);
        downSampleLevel_ = n;
        if (n.n() < 0) {
            double const f = n.value();
            IgcSmartPointer<IgcBag> const reduced(new IgcBag(bag));
            reduced->set(new IgcBagItem_IgcFXY(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(dpi.x * f, dpi.y * f)));
            IgcXY const size(IgcMath_detail::NarrowWhole(IgcFXY::ceil(dim.x * f)),
                             IgcMath_detail::NarrowWhole(IgcFXY::ceil(dim.y * f)));
            reduced->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), size));
            reduced->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageFileFormat), int(FF_Eps)));
            reduced->freeze();
            masterProps_ = reduced;
        }
    }

    // 4 and 5.
    if (hasTiffPreview_)
        tiffScale_ = IgcFfEps_TiffScale(bag);
    setPixelType(type);
    setDim(dim);
    setDpi(dpi);
    setFileFormat(FF_Eps);

    // 6.
    master_.reset(new IgcFfEpsWriter_(file, masterProps_, isDcs_, false));

    // 7.
    if (!isDcs_) {
        setFileDepth(8 * type.bytes());
        return;
    }

    // 8 to 12. The plates, each opened as the main file is: a file at its
    // name stays as it was until the set is committed (commit), so that a
    // failure anywhere before leaves the user's plates whole. When a later
    // plate fails, those made are given up again.
    IgcFilePath const mainPath = file->pathname();
    IgcSmartPointer<IgcBag> const plateBag(new IgcBag(bag));
    plateBag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::BW)));
    plateBag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsHasTiffPreview), false));
    plateBag->clear(IGC_KEY_ID(IgcKey_EpsTiffScale));
    plateBag->freeze();
    try {
        for (int p = type.id() == Irs::CMYK ? IgcFfEpsDcs::Cyan : IgcFfEpsDcs::Black; p < PlateCount; ++p) {
            IgcFilePath const platePath = PlatePath(mainPath, p);
            // Only a name where nothing was is ours to remove again: never
            // what is no regular file (opened as Truncate opens it).
            bool const nothingThere = !platePath.exists();
            IgcSmartPointer<IgcFileRaw> const plateFile = IgcFileRaw::FindCreate(platePath, IgcIo::Replace);
            // One the registry holds comes back read-only, with its holder
            // reading it: refused, as ImfFile::Create refuses the main file.
            if (!plateFile->isWriteable())
                IgcThrow(new IgcIoEx_WriteAccess_UseConflict_ThisApplication(plateFile->identifier(), IGC_WHERE));
            made_[p] = nothingThere && !plateFile->isStaged();
            try {
                plates_[p].reset(new IgcFfEpsWriter_(plateFile, plateBag, false, true));
            } catch (...) {
                Abandon(*plateFile, made_[p]);
                throw;
            }
        }
    } catch (...) {
        for (int p = 0; p < PlateCount; ++p) {
            if (!plates_[p])
                continue;
            IgcSmartPointer<IgcFileRaw> const f = plates_[p]->file;
            plates_[p].reset();
            Abandon(*f, made_[p]);
        }
        throw;
    }

    // 13.
    setFileDepth(type.id() == Irs::CMYK ? 32 : 8);
}

IgcFfEpsWriter::~IgcFfEpsWriter()
{
    master_.reset();
    for (Owned_& w : plates_)
        w.reset();
}

void IgcFfEpsWriter::writeStrip(IrsRas const& strip)
{
    double const s = strip.scale();
    if (hex_ && s == 1.0)
        regroup_(strip, 0, dim().y);
    else if (hex_ && isDcs_ && s == downSampleLevel_.value())
        regroup_(strip, 1, IgcFf_Dim_(masterProps_.get()).y);
    else
        return route_(strip);
    route_(strip, Use_::Preview);
}

void IgcFfEpsWriter::regroup_(IrsRas const& strip, int slot, int imageRows)
{
    int const rows = stripSize();
    IgcRect const r = strip.rect();
    int64_t y = r.mn().y;
    IrsRas& pending = pending_[slot];
    auto view = [&](int64_t top, int64_t bottom) {
        IrsRas v = strip;
        v.rect(IgcRect(IgcXY(r.mn().x, int(top)), IgcXY(r.mx().x, int(bottom))));
        return v;
    };
    while (y < r.mx().y) {
        int64_t const top = y / rows * rows;
        int64_t const bottom = std::min<int64_t>(top + rows, imageRows);
        if (bottom <= y)
            return;  // below the image: nothing is announced for it
        if (pending.hasBuf() || y != top || r.mx().y < bottom) {
            // Rows of a strip still to be completed.
            if (!pending.hasBuf())
                pending = IrsCreateRaster(IrsSpec(strip.bufRawConst()->pixelType(),
                                                  IgcRect(IgcXY(r.mn().x, int(top)), IgcXY(r.mx().x, int(bottom))),
                                                  strip.scale()),
                                          nullptr, IgcXY(0, 0));
            int64_t const end = std::min<int64_t>(r.mx().y, bottom);
            pending.copyFrom(view(y, end));
            y = end;
            if (y == bottom) {
                IrsRas const done = pending;
                pending = IrsRas();
                route_(done, Use_::Data);
            }
        } else {
            route_(view(top, bottom), Use_::Data);
            y = bottom;
        }
    }
}

void IgcFfEpsWriter::route_(IrsRas const& strip, Use_ use)
{
    double const s = strip.scale();
    // 1. The master takes what it needs at its scales.
    if (!isDcs_ || s == downSampleLevel_.value() || s == tiffScale_) {
        if (use != Use_::Preview)
            master_->writeStripData(strip);
        if (use != Use_::Data)
            master_->writeStripPreview(strip);
    }
    // 2 and 3. The plates have no preview.
    if (!isDcs_ || s != 1.0 || use == Use_::Preview)
        return;
    if (pixelType().id() != Irs::CMYK) {
        plates_[IgcFfEpsDcs::Black]->writeStrip(strip);
        return;
    }

    // 4. A private copy, inverted as CMYK is stored; made 8-bit CMYK on the
    // way, so that the channel views below see four bytes per pixel whatever
    // the strip holds.
    IgcRect const r = strip.rect();
    IgcRect const inStore(r.mn() + strip.offset(), r.mx() + strip.offset());
    IrsRas copy(strip.bufRawConst()->clone(IrsSpec(IrsPixelType(Irs::CMYK), inStore, 1.0)));
    copy.pos(r.mn());
    PhotoshopInvertCmyk(copy);

    // 5 and 6. Four grey views of its channels, one per plate.
    IrsTAccessR<IgcDtBit8Id> a(false);
    a.access(copy.bufRawConst(), IgcRect(r.mn() + copy.offset(), r.mx() + copy.offset()), r.mn() + copy.offset());
    for (int p = 0; p < PlateCount; ++p) {
        IrsBufP first;
        first.c() = a.ptr() + p;
        IrsRas const channel = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::BW), r, 1.0), a.incs(), &first);
        plates_[p]->writeStrip(channel);
    }
    a.unaccess();
}

bool IgcFfEpsWriter::hasScale(double scale) const noexcept
{
    if (scale == 1.0)
        return true;
    if (!(scale < 1.0))
        return false;
    return scale == downSampleLevel_.value() || scale == tiffScale_;
}

bool IgcFfEpsWriter::hasScale(IgcPow2 level) const noexcept { return hasScale(level.value()); }

int IgcFfEpsWriter::stripSize() const noexcept { return master_->stripRows; }

void IgcFfEpsWriter::stripSize(int rows) noexcept
{
    master_->stripRows = rows;
    for (Owned_ const& w : plates_)
        if (w)
            w->stripRows = rows;
}

void IgcFfEpsWriter::rename(IgcFilePath const& path)
{
    IgcSmartPointerConst<IgcFileSpec> const spec(new IgcFileSpec_Path(path));
    master_->file->rename(spec.get());
    for (int p = 0; p < PlateCount; ++p) {
        if (!plates_[p])
            continue;
        IgcSmartPointerConst<IgcFileSpec> const ps(new IgcFileSpec_Path(PlatePath(path, p)));
        plates_[p]->file->rename(ps.get());
    }
}

void IgcFfEpsWriter::commit()
{
    // The plates first, the main file last, the one a reader opens.
    std::vector<IgcFileRaw*> files;
    for (Owned_ const& w : plates_)
        if (w)
            files.push_back(w->file.get());
    files.push_back(master_->file.get());
    if (std::none_of(files.begin(), files.end(), [](IgcFileRaw* f) { return f->isStaged(); }))
        return;  // nothing to replace: the save syncs the set by its names
    // Every file on the disk, and the names made where nothing was, before
    // the first takes an old file's place: a failure up to here leaves
    // every old file of the set as it was.
    bool fresh = false;
    for (IgcFileRaw* f : files) {
        if (f->isStaged()) {
            f->commitSync();
        } else {
            // Closed first: what waits in memory goes to the file.
            f->close();
            IgcIoSync::File(f->pathname());
            fresh = true;
        }
    }
    if (fresh)
        IgcIoSync::Folder(master_->file->pathname());
    // One rename per file, each synced with its folder: a failed rename or
    // a crash between two of them leaves new files of the set beside old
    // ones, which nothing here makes whole again. A file whose rename was
    // made but whose folder's sync failed is in its place: the renames go
    // on, so that the set is whole at its names, and the failure is told
    // at the end.
    replaces_ = true;
    renaming_ = true;
    IgcException* afterRename = nullptr;
    for (IgcFileRaw* f : files) {
        try {
            f->commit();
        } catch (IgcException* e) {
            if (f->isStaged()) {
                if (afterRename != nullptr)
                    IgcAdopt(afterRename);
                throw;
            }
            if (afterRename == nullptr)
                afterRename = e;
            else
                IgcAdopt(e);
        }
    }
    committed_ = true;
    if (afterRename != nullptr)
        throw afterRename;
}

void IgcFfEpsWriter::discard(bool mainMadeHere) noexcept
{
    // Once the renames began, a plate at its name may be new already: only
    // what still waits is given up.
    for (int p = 0; p < PlateCount; ++p)
        if (plates_[p])
            Abandon(*plates_[p]->file, made_[p] && !renaming_);
    Abandon(*master_->file, mainMadeHere && !renaming_);
}

std::vector<IgcFilePath> IgcFfEpsWriter::SetPaths(IgcBag const* props, IgcFilePath const& main)
{
    std::vector<IgcFilePath> out{main};
    if (!IgcFfEps_IsDcs(props))
        return out;
    IrsPixelType type = IgcFf_PixelType_(props);
    IgcFfEps::AdjustPixelType(type);
    if (type.id() != Irs::CMYK && type.id() != Irs::BW)
        return out;
    for (int p = type.id() == Irs::CMYK ? IgcFfEpsDcs::Cyan : IgcFfEpsDcs::Black; p < PlateCount; ++p)
        out.push_back(PlatePath(main, p));
    return out;
}

std::vector<IgcFilePath> IgcFfEpsWriter::madePaths() const
{
    std::vector<IgcFilePath> out;
    for (int p = 0; p < PlateCount; ++p)
        if (plates_[p] && made_[p])
            out.push_back(plates_[p]->file->pathname());
    return out;
}

void IgcFfEpsWriter::deleteFile()
{
    // Every file of the set is tried; the first failure is raised at the end.
    // A file waiting for its commit is given up instead: its name holds
    // the old file still.
    IgcException* first = nullptr;
    auto remove = [&first](IgcFileRaw* f) {
        if (f->isStaged()) {
            f->discard();
            return;
        }
        try {
            IgcIo::DeleteFile(f->pathname());
        } catch (IgcException* e) {
            if (first == nullptr)
                first = e;
            else
                IgcAdopt(e);
        }
    };
    remove(master_->file.get());
    for (Owned_ const& w : plates_)
        if (w)
            remove(w->file.get());
    if (first != nullptr)
        throw first;
}

void IgcFfEpsWriter::close()
{
    master_->file->close();
    for (Owned_ const& w : plates_)
        if (w)
            w->file->close();
}

void IgcFfEpsWriter::finish()
{
    master_->writeTrailer();
    for (Owned_ const& w : plates_)
        if (w)
            w->writeTrailer();
}

std::vector<IgcFilePath> IgcFfEpsWriter::paths() const
{
    std::vector<IgcFilePath> out{master_->file->pathname()};
    for (Owned_ const& w : plates_)
        if (w && !w->file->isStaged())
            out.push_back(w->file->pathname());
    return out;
}

double IgcFfEpsWriter::xLowerLeft() const noexcept { return master_->lowerLeft.x; }
double IgcFfEpsWriter::yLowerLeft() const noexcept { return master_->lowerLeft.y; }
