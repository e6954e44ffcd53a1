// The savers: one table of the formats a save can write, with what each
// can do, and the one door through which both Save (ImfFile::Create) and
// Save As (ImfFile::CreateSaveAs) make a new file.

#include "Igc/IgcException.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcIo.h"
#include "IgcIo/IgcIoException.h"
#include "ImfCore/ImfException.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileBmp.h"
#include "ImfFile/ImfFileEps.h"
#include "ImfFile/ImfFileGif.h"
#include "ImfFile/ImfFileJpeg.h"
#include "ImfFile/ImfFilePcx.h"
#include "ImfFile/ImfFilePict.h"
#include "ImfFile/ImfFilePng.h"
#include "ImfFile/ImfFilePsd.h"
#include "ImfFile/ImfFileSct.h"
#include "ImfFile/ImfFileTiff.h"

#include <sys/stat.h>

namespace {

using Maker = ImfFile* (*)(IgcFileRaw*, IgcBag const*);
using Adjust = bool (*)(IrsPixelType&);
// The names a new file of the format writes at the path: the main file
// first.
using Names = std::vector<IgcFilePath> (*)(IgcBag const*, IgcFilePath const&);

template <class F>
ImfFile* Make(IgcFileRaw* file, IgcBag const* bag)
{
    return new F(file, bag, true);
}

std::vector<IgcFilePath> MainOnly(IgcBag const*, IgcFilePath const& path) { return {path}; }

struct SaverRow {
    ImfFile::Format format;
    Maker make;
    Adjust adjust;
    Names names;
    // A save onto the image's own file writes the format again (Create).
    bool inPlace;
    // A file of it opened for reading becomes writeable for a save onto
    // itself.
    bool ontoItself;
};

constexpr SaverRow Savers[] = {
    {ImfFile::FF_Tiff, &Make<ImfFileTiff>, &ImfFileTiff::AdjustPixelType, &MainOnly, true, true},
    {ImfFile::FF_Jpeg, &Make<ImfFileJpeg>, &ImfFileJpeg::AdjustPixelType, &MainOnly, true, false},
    {ImfFile::FF_Bmp, &Make<ImfFileBmp>, &ImfFileBmp::AdjustPixelType, &MainOnly, true, true},
    {ImfFile::FF_Eps, &Make<ImfFileEps>, &ImfFileEps::AdjustPixelType, &ImfFileEps::SetPaths, true, false},
    {ImfFile::FF_Gif, &Make<ImfFileGif>, &ImfFileGif::AdjustPixelType, &MainOnly, true, false},
    {ImfFile::FF_Psd, &Make<ImfFilePsd>, &ImfFilePsd::AdjustPixelType, &MainOnly, true, true},
    {ImfFile::FF_Pict, &Make<ImfFilePict>, &ImfFilePict::AdjustPixelType, &MainOnly, false, false},
    {ImfFile::FF_Pcx, &Make<ImfFilePcx>, &ImfFilePcx::AdjustPixelType, &MainOnly, false, false},
    {ImfFile::FF_Png, &Make<ImfFilePng>, &ImfFilePng::AdjustPixelType, &MainOnly, false, false},
    {ImfFile::FF_Sct, &Make<ImfFileSct>, &ImfFileSct::AdjustPixelType, &MainOnly, false, false},
};

SaverRow const* RowOf(ImfFile::Format format) noexcept
{
    for (SaverRow const& r : Savers)
        if (r.format == format)
            return &r;
    return nullptr;
}

// Whether nothing at all, not even a dangling link, has the name.
bool NothingAt(IgcFilePath const& path)
{
    struct stat st;
    return !path.empty() && ::lstat(path.path(), &st) != 0;
}

// A name of the new set that is a file the engine holds, through any link
// or spelling, is refused: the host's save-as never writes over a file
// still read from.
void RefuseHeld(std::vector<IgcFilePath> const& names)
{
    for (IgcFilePath const& n : names)
        if (IgcFileRaw_Path::HoldsFile(n))
            IgcThrow(new IgcIoEx_WriteAccess_UseConflict_ThisApplication(n.path(), IGC_WHERE));
}

}  // namespace

class ImfFile_Door {
public:
    // `host`: a host's save-as, which refuses the engine's files and
    // removes what it made itself.
    static ImfFile::Ptr Make(SaverRow const* row, IgcBag const* options, IgcFilePath const& path, bool host)
    {
        if (row != nullptr && host)
            RefuseHeld(row->names(options, path));
        bool const fresh = !host && NothingAt(path);
        // A path the registry does not hold is created; a file there stays
        // as it was until the new one, finished, takes its place
        // (writeFinalize). One the registry holds comes back read-only,
        // with its holder reading it: refused (a writeable one FindCreate
        // refuses itself).
        IgcSmartPointer<IgcFileRaw> const raw = IgcFileRaw::FindCreate(path, IgcIo::Replace);
        if (!raw->isWriteable())
            IgcThrow(new IgcIoEx_WriteAccess_UseConflict_ThisApplication(raw->identifier(), IGC_WHERE));
        if (row == nullptr)
            IgcThrow(new ImfFileEx_UnsupportedFormat(raw->identifier(), IGC_WHERE));
        ImfFile::Ptr made;
        try {
            made = ImfFile::Ptr(row->make(raw.get(), options));
        } catch (...) {
            // What the constructor made where nothing was goes again; a
            // file beside an old one goes with its last holder.
            if (fresh && !raw->isStaged()) {
                try {
                    raw->close();
                    if (!NothingAt(path))
                        IgcIo::DeleteFile(path);
                } catch (IgcException* e) {
                    IgcAdopt(e);
                }
            }
            throw;
        }
        made->madeHere_ = fresh && !raw->isStaged();
        return made;
    }
};

ImfFile::Ptr ImfFile::Create(Format format, IgcBag const* options, IgcFilePath const& path)
{
    SaverRow const* const row = RowOf(format);
    return ImfFile_Door::Make(row && row->inPlace ? row : nullptr, options, path, false);
}

ImfFile::Ptr ImfFile::CreateSaveAs(Format format, IgcBag const* options, char const* path)
{
    IgcFilePath const target(path);
    struct stat st;
    // Opening a pipe to look at it would block, and nothing is saved into a
    // directory.
    if (!target.empty() && ::stat(target.path(), &st) == 0 && !S_ISREG(st.st_mode))
        IgcThrow(new IgcEx_Unsupported("Cannot save into what is no regular file", IGC_WHERE));
    return ImfFile_Door::Make(RowOf(format), options, target, true);
}

bool ImfFile::SavesOntoItself(Format format) noexcept
{
    SaverRow const* const row = RowOf(format);
    return row && row->ontoItself;
}

void ImfFile::AdjustPixelType(Format format, IrsPixelType& type)
{
    if (SaverRow const* const row = RowOf(format))
        row->adjust(type);
}
