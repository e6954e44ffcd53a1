// ImfFile::Create: a new, empty image file of one of the formats a save can
// write in place, on the open file the registry gives for the path.

#include "Igc/IgcException.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoException.h"
#include "ImfCore/ImfException.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileBmp.h"
#include "ImfFile/ImfFileEps.h"
#include "ImfFile/ImfFileGif.h"
#include "ImfFile/ImfFileJpeg.h"
#include "ImfFile/ImfFilePsd.h"
#include "ImfFile/ImfFileTiff.h"

ImfFile::Ptr ImfFile::Create(Format format, IgcBag const* options, IgcFilePath const& path)
{
    // A path the registry does not hold is created; a file there stays as
    // it was until the new one, finished, takes its place (writeFinalize).
    // One the registry holds comes back read-only, with its holder reading
    // it: refused (a writeable one FindCreate refuses itself).
    IgcSmartPointer<IgcFileRaw> const raw = IgcFileRaw::FindCreate(path, IgcIo::Replace);
    if (!raw->isWriteable())
        IgcThrow(new IgcIoEx_WriteAccess_UseConflict_ThisApplication(raw->identifier(), IGC_WHERE));
    switch (format) {
    case FF_Bmp: return Ptr(new ImfFileBmp(raw.get(), options, true));
    case FF_Eps: return Ptr(new ImfFileEps(raw.get(), options, true));
    case FF_Gif: return Ptr(new ImfFileGif(raw.get(), options, true));
    case FF_Jpeg: return Ptr(new ImfFileJpeg(raw.get(), options, true));
    case FF_Psd: return Ptr(new ImfFilePsd(raw.get(), options, true));
    case FF_Tiff: return Ptr(new ImfFileTiff(raw.get(), options, true));
    default: break;
    }
    IgcThrow(new ImfFileEx_UnsupportedFormat(raw->identifier(), IGC_WHERE));
}
