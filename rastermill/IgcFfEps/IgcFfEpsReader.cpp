// The EPS and DCS reader: one parser for the main file and one per plate,
// plate discovery beside the main file, CMYK assembly from the plates, and
// rename, delete and close over every file of the set.

#include "IgcFfEps/IgcFfEpsReader.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIo.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"
#include "IgcFf/detail/IgcFfRowAccess_.h"

#include <cstring>
#include <string>

namespace {

// A plate name from the file's text may only name a file beside the main
// file: no folder part, not "." or "..".
bool BareName(char const* name)
{
    // The test on *name comes first, so an empty name is refused. A name such as "plate.C" passes,
    // while "sub/plate.C" fails on the slash.
    return *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// There are three outcomes: a handle, an empty pointer with failed false when no such file exists,
// and an empty pointer with failed true when the file exists but could not be opened. FindPlate
// needs the last two kept apart.
IgcSmartPointer<IgcFileRaw> OpenIfExists(IgcFilePath const& path, bool& failed)
{
    failed = false;
    if (!path.exists())
        return {};
    try {
        return IgcFileRaw::FindCreate(path, IgcIo::ReadOnly);
    } catch (IgcException* e) {
        IgcAdopt(e);
        failed = true;
        return {};
    }
}

// The plate's file in the folder, or the one of the same type suffix named
// after the main file (a set renamed together).
IgcSmartPointer<IgcFileRaw> FindPlate(IgcFilePath const& folder, char const* plateName, IgcFilePath const& mainPath)
{
    // The name from the text is tried first, but a file named after the main file wins when both
    // exist. With suffix C and base name photo, an existing photo.C is returned even if the named
    // file was opened. A file that exists but cannot be opened ends the search with an empty
    // result instead of falling back to the other one.
    IgcFilePath first;
    first.init_(folder, plateName);
    bool failed = false;
    IgcSmartPointer<IgcFileRaw> f = OpenIfExists(first, failed);
    if (failed)
        return {};
    IgcString const suffix = first.extension(3);
    IgcString const base = mainPath.basename(3);
    if (!suffix.c_str() || !*suffix.c_str() || !base.c_str())
        return f;
    std::string const name = std::string(base.c_str()) + "." + suffix.c_str();
    IgcFilePath second;
    second.init_(folder, name.c_str());
    if (!second.exists())
        return f;
    IgcSmartPointer<IgcFileRaw> g = OpenIfExists(second, failed);
    if (failed)
        return {};
    return g;
}

// A null path equals nothing, not even another null. The comparison is by bytes, so two spellings
// of one location count as different paths.
bool SamePath(IgcFilePath const& a, IgcFilePath const& b)
{
    return a.path() && b.path() && std::strcmp(a.path(), b.path()) == 0;
}

// mainName must not be null, since a std::string is built from it directly.
std::string DerivedName(char const* mainName, int plate)
{
    std::string buf(mainName);
    // IgcFfEps_SeparationFilename edits the buffer in place, so it gets eight spare zero bytes to
    // grow into. The return through c_str() then cuts the result at the first zero byte.
    buf.resize(buf.size() + 8, '\0');
    IgcFfEps_SeparationFilename(buf.data(), IgcFfEpsDcs::Suffix[plate]);
    return std::string(buf.c_str());
}

}  // namespace

// The main file is parsed first, because its comments decide whether this is a DCS set. In a set
// the image's size, resolution and encoding come from a plate, while creator, paths and profile
// still come from the main file.
IgcFfEpsReader::IgcFfEpsReader(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& options,
                               int windowSize)
{
    // This stands outside the try block: if this parse throws, nothing has been built yet that
    // destroy_() would have to free.
    main_ = new IgcFfEpsReader_(file, 0, windowSize);
    try {
        attach_(file.get());
        bag_ = IgcBag::Create(main_->props.get());
        for (char const* n : main_->plateNames)
            dcs_ = dcs_ || n;
        bag_->set(new IgcBagItemT_<bool>(IGC_KEY_ID(IgcKey_EpsIsDcs), dcs_));
        if (main_->creator.c_str() && *main_->creator.c_str())
            bag_->set(new IgcBagItemT_<IgcString>(IGC_KEY_ID(IgcKey_EpsCreator), main_->creator));

        IrsPixelType type;
        int depth = 0;
        // desc is the parser whose geometry describes the image: the main file here, replaced by
        // the first plate present in a set.
        IgcFfEpsReader_ const* desc = main_;
        if (dcs_) {
            IgcFilePath const mainPath = file->pathname();
            IgcFilePath const folder = mainPath.directory();
            char const* const mainName = mainPath.filename();
            bool const sepNames = IgcFfEps_UseSepNames(options.get());
            IgcSmartPointer<IgcFileRaw> files[IgcFfEpsReader_::PlateCount];
            int missing = -1;
            for (int i = 0; i < IgcFfEpsReader_::PlateCount; ++i) {
                char const* const name = main_->plateNames[i];
                if (!name)
                    continue;
                // A plate is found in one of three ways: by a name derived from the main file's,
                // inside the main file, or by the bare name in the text. An entry left null counts
                // as missing.
                if (sepNames) {
                    files[i] = FindPlate(folder, DerivedName(mainName, i).c_str(), mainPath);
                } else if (mainPath.path() && std::strcmp(name, mainPath.path()) == 0) {
                    // checkSepNames stores the main file's own path as the name of a plate
                    // embedded in it, so equality means "in this file". A negative offset leaves
                    // the entry null, and the plate is then reported as not found.
                    if (main_->plateOffsets[i] >= 0)
                        files[i] = file;
                } else if (BareName(name)) {
                    files[i] = FindPlate(folder, name, mainPath);
                }
                if (files[i].isNull() && missing < 0)
                    missing = i;
            }
            // Raised before any plate is parsed, and naming the first missing one. Past this point
            // each plate that the main file names has an open file.
            if (missing >= 0)
                IgcThrow(new IgcFfEpsEx_CantFindSepFile(main_->plateNames[missing], IGC_WHERE));
            for (int i = 0; i < IgcFfEpsReader_::PlateCount; ++i)
                if (!files[i].isNull())
                    plates_[i] = new IgcFfEpsReader_(files[i], files[i].get() == file.get() ? main_->plateOffsets[i] : 0,
                                                     windowSize);
            // Plates 0 to 2 are the colour channels and 3 is black. Plates 0 and 3 alone still
            // give CMYK at 32 bits; plate 3 alone gives BW at 8 bits.
            bool const colour = plates_[0] || plates_[1] || plates_[2];
            type = IrsPixelType(colour ? Irs::CMYK : Irs::BW);
            depth = colour ? 32 : 8;
            // The first plate present sets the reference size. One exists for certain: dcs_ means
            // that at least one name was given, and each named plate was found above.
            for (IgcFfEpsReader_* p : plates_)
                if (p) {
                    desc = p;
                    break;
                }
            // Planes of unequal plates would be left unset.
            for (IgcFfEpsReader_* p : plates_)
                if (p && (p->width != desc->width || p->height != desc->height || p->mode != 1))
                    IgcThrow(new IgcFfEpsEx_FileCorrupt(file->identifier(), "Plates differ in size or kind",
                                                        IGC_WHERE));
        } else {
            type = main_->pixelType;
            // The parser's depth is per component, the file depth per pixel: 8 bits with four CMYK
            // components gives 32.
            depth = main_->depth * Irs::NumCompsOf(type.id());
        }
        setPixelType(type);
        setFileDepth(depth);
        setDpi(IgcFXY(desc->dpi[0], desc->dpi[1]));
        setDim(IgcXY(desc->width, desc->height));
        bag_->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_EpsEncoding), desc->encoding));
        setFileFormat(FF_Eps);

        // The order matters: entry 0 is the clip path and entry k belongs to embeddedPaths[k - 1].
        // A larger EmbeddedPathMax needs more keys here, or the added entries would be zero.
        int const keys[1 + IgcFfPhotoshopResourceReader::EmbeddedPathMax] = {
            IGC_KEY_ID(IgcKey_ImageClipPath),      IGC_KEY_ID(IgcKey_ImageEmbeddedPath1),
            IGC_KEY_ID(IgcKey_ImageEmbeddedPath2), IGC_KEY_ID(IgcKey_ImageEmbeddedPath3),
            IGC_KEY_ID(IgcKey_ImageEmbeddedPath4), IGC_KEY_ID(IgcKey_ImageEmbeddedPath5)};
        for (int k = 0; k < 1 + IgcFfPhotoshopResourceReader::EmbeddedPathMax; ++k) {
            // The path conversion takes its size from desc, because the parser of a DCS main file
            // returns before it reads any image size.
            IgcPath const& p = k == 0 ? main_->clipPath : main_->embeddedPaths[k - 1];
            if (p.len() != 0)
                bag_->set(new IgcBagItem_IgcPath(
                    keys[k], IgcFfPhotoshopResourceReader::ConvertPathFromPhotoshop(p, desc->width, desc->height)));
        }
        if (main_->hasTiffPreview)
            bag_->set(new IgcBagItemT_<bool>(IGC_KEY_ID(IgcKey_EpsHasTiffPreview), true));
        // The profile is the image's as much as its paths: in the reader's own
        // bag, a save that takes the file's properties writes it back.
        if (main_->iccProfile)
            bag_->set(new IgcBagItem_IgcBufBase_Ptr(IGC_KEY_ID(IgcKey_ImageIccProfile), main_->iccProfile));
        // The properties have to be in the bag before this call; a new one belongs above it.
        freeze_();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the parsers held
        // by raw pointers are freed here.
        destroy_();
        bag_.reset();
        rawFile_.reset();
        throw;
    }
}

// The copy gets parsers of its own, which take over the strip position of the originals, so both
// readers go on independently from the same row. The parsers still share the underlying file
// objects.
IgcFfEpsReader::IgcFfEpsReader(IgcFfEpsReader const& o) : IgcFfEps(o), dcs_(o.dcs_)
{
    try {
        bag_ = IgcBag::Create(o.bag_.get());
        bag_->freeze();
        frozen_ = true;
        main_ = new IgcFfEpsReader_(*o.main_);
        for (int i = 0; i < IgcFfEpsReader_::PlateCount; ++i)
            if (o.plates_[i])
                plates_[i] = new IgcFfEpsReader_(*o.plates_[i]);
    } catch (...) {
        destroy_();
        throw;
    }
}

IgcFfEpsReader::~IgcFfEpsReader() { destroy_(); }

// Deleting null does nothing and each pointer is cleared afterwards, so a partly built set can be
// passed through here as well as a complete one.
void IgcFfEpsReader::destroy_() noexcept
{
    delete main_;
    main_ = nullptr;
    for (IgcFfEpsReader_*& p : plates_) {
        delete p;
        p = nullptr;
    }
}

// The main parser's value stands for the whole set, since the setter below writes the same number
// to each parser.
int IgcFfEpsReader::stripSize() const { return main_->stripRows; }

// The plates need equal strip sizes, because readStripRas copies their strips into one raster. The
// value is stored as given; the strip readers raise anything below 1 to 1.
void IgcFfEpsReader::stripSize(int rows)
{
    main_->stripRows = rows;
    for (IgcFfEpsReader_* p : plates_)
        if (p)
            p->stripRows = rows;
}

IrsRas IgcFfEpsReader::readStripRas(IgcSmartPointer<IgcAllocator> allocator)
{
    if (!dcs_)
        return main_->readStripRas(std::move(allocator));
    // The constructor chooses BW for a set just when plates 0 to 2 are absent, so plate 3 is there
    // and its strip needs no assembly.
    if (pixelType().id() == Irs::BW)
        return plates_[3]->readStripRas(std::move(allocator));
    IrsRas result;
    bool missing = false;
    for (int i = 0; i < IgcFfEpsReader_::PlateCount; ++i) {
        if (!plates_[i]) {
            missing = true;
            continue;
        }
        // The allocator is copied here, not moved as in the single calls above, since the next
        // plates and the rasters below use it again.
        IrsRas const strip = plates_[i]->readStripRas(allocator);
        // At the end of the image the first plate yields no buffer, and the still empty result
        // tells the caller that no strips are left.
        if (!strip.hasBuf())
            return result;
        // The CMYK raster takes its rectangle from the first strip read. Plane 0 of each grey
        // strip then becomes plane i of the result.
        if (!result.hasBuf())
            result = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::CMYK), strip.rect(), 1.0), allocator, IgcXY(0, 0));
        result.copyPlane(i, strip, 0);
    }
    if (missing) {
        // Channels without a plate are filled with 255, white in a grey plate. This happens before
        // the inversion below, so they go through the same conversion as the planes read from
        // files.
        IrsRas const white = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::BW), result.rect(), 1.0), allocator, IgcXY(0, 0));
        {
            IgcFfRowAccess_<> acc(white);
            IgcRect const& r = white.rect();
            for (int y = r.mn().y; y < r.mx().y; ++y)
                std::memset(acc.row(y), 255, size_t(r.width()));
            acc.done();
        }
        for (int i = 0; i < IgcFfEpsReader_::PlateCount; ++i)
            if (!plates_[i])
                result.copyPlane(i, white, 0);
    }
    // Done once, after the last plane is in place; inverting earlier would leave planes copied
    // later in the plates' sense.
    PhotoshopInvertCmyk(result);
    return result;
}

// One file may hold several plates. If plates 0 and 2 share a file, plate 2 gives true and is
// skipped, so the file is handled once. The caller must have checked that plates_[plate] is not
// null.
bool IgcFfEpsReader::sharedWithEarlier_(int plate) const noexcept
{
    for (int q = 0; q < plate; ++q)
        if (plates_[q] && plates_[q]->file.get() == plates_[plate]->file.get())
            return true;
    return false;
}

void IgcFfEpsReader::rename(IgcFilePath const& newPath)
{
    // The set moves whole or not at all: a plate that cannot take its name
    // sends the plates already moved, then the main file, back. A plate
    // named after the main file takes the name derived from the new one; a
    // plate of another name keeps its name and only follows the main file
    // into its new folder, so that renaming there and back gives the user's
    // names again and never takes a name the set did not have.
    IgcSmartPointer<IgcFileRaw> const mainFile = main_->file;
    // The old path is kept before anything moves: the derived names are compared with it, and the
    // way back needs it.
    IgcFilePath const mainFrom = mainFile->pathname();
    IgcFilePath const folder = newPath.directory();
    IgcFilePath to[IgcFfEpsReader_::PlateCount];
    // The targets are worked out before the first rename. An entry left empty means "do not move":
    // an absent plate, one inside the main file, or one whose file an earlier plate already
    // covers.
    for (int p = 0; p < IgcFfEpsReader_::PlateCount; ++p) {
        if (!plates_[p] || plates_[p]->file.get() == mainFile.get() || sharedWithEarlier_(p))
            continue;
        IgcFilePath derived;
        derived.init_(mainFrom.directory(), DerivedName(mainFrom.filename() ? mainFrom.filename() : "", p).c_str());
        IgcFilePath const at = plates_[p]->file->pathname();
        if (SamePath(at, derived))
            to[p].init_(folder, DerivedName(newPath.filename(), p).c_str());
        else
            to[p].init_(folder, at.filename());
        // A plate already at its target is dropped from the move. This is the case for a plate of
        // another name when the main file is renamed within its folder.
        if (SamePath(at, to[p]))
            to[p] = IgcFilePath();
    }
    IgcSmartPointerConst<IgcFileSpec> spec(new IgcFileSpec_Path(newPath));
    // Outside the try block: if the main file cannot be renamed, no plate has moved and there is
    // nothing to undo.
    mainFile->rename(spec.get());
    IgcFilePath from[IgcFfEpsReader_::PlateCount];
    // Declared outside the try block so that the handler knows how far the loop came. If plate 2
    // fails, plates 1 and 0 go back, then the main file; plate 2 itself did not move.
    int i = 0;
    try {
        for (; i < IgcFfEpsReader_::PlateCount; ++i) {
            if (to[i].empty())
                continue;
            from[i] = plates_[i]->file->pathname();
            IgcSmartPointerConst<IgcFileSpec> ps(new IgcFileSpec_Path(to[i]));
            plates_[i]->file->rename(ps.get());
        }
    } catch (IgcException* e) {
        for (int j = i - 1; j >= 0; --j) {
            if (to[j].empty())
                continue;
            // A failure on the way back is dropped, so the remaining files are still tried and the
            // caller gets the error that started the undo.
            try {
                IgcSmartPointerConst<IgcFileSpec> back(new IgcFileSpec_Path(from[j]));
                plates_[j]->file->rename(back.get());
            } catch (IgcException* e2) {
                IgcAdopt(e2);
            }
        }
        try {
            IgcSmartPointerConst<IgcFileSpec> back(new IgcFileSpec_Path(mainFrom));
            mainFile->rename(back.get());
        } catch (IgcException* e2) {
            IgcAdopt(e2);
        }
        throw e;
    }
}

void IgcFfEpsReader::deleteFile()
{
    // Every file of the set is tried; one that stays is deleted when its
    // last user drops it, and the first failure is raised at the end.
    IgcSmartPointer<IgcFileRaw> const mainFile = main_->file;
    IgcException* first = nullptr;
    // Keeps the first exception for the caller and adopts later ones, so that one stubborn file
    // does not stop the others from being deleted.
    auto remove = [&first](IgcFileRaw* f) {
        try {
            IgcIo::DeleteFile(f->pathname());
        } catch (IgcException* e) {
            f->deleteOnDrop(true);
            if (first == nullptr)
                first = e;
            else
                IgcAdopt(e);
        }
    };
    remove(mainFile.get());
    // Plates inside the main file or in a file already handled are skipped; a second attempt on
    // the same path would report a failure for a file that is already gone.
    for (int p = 0; p < IgcFfEpsReader_::PlateCount; ++p)
        if (plates_[p] && plates_[p]->file.get() != mainFile.get() && !sharedWithEarlier_(p))
            remove(plates_[p]->file.get());
    if (first != nullptr)
        throw first;
}

// Shared files are not filtered here as in rename and deleteFile: a file that holds several plates
// gets one close() for each of them.
void IgcFfEpsReader::close()
{
    main_->file->close();
    for (IgcFfEpsReader_* p : plates_)
        if (p)
            p->file->close();
}
