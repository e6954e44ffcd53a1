// Opening: an open file becomes the image file of its format, and an image
// file becomes an image whose first node is its anchor.

#include "Igc/IgcException.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcFf/IgcFfBmp.h"
#include "IgcFf/IgcFfEps.h"
#include "IgcFf/IgcFfGif.h"
#include "IgcFf/IgcFfPcx.h"
#include "IgcFf/IgcFfPict.h"
#include "IgcFf/IgcFfPng.h"
#include "IgcFf/IgcFfPsd.h"
#include "IgcFf/IgcFfSct.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcTiff/IgcTiff.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImage.h"
#include "ImfFile/ImfAnchor_File.h"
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
#include "Jpeg/IgcFfJpeg.h"

#include <atomic>
#include <utility>

namespace {

using QuickTest = bool (*)(IgcSmartPointer<IgcFileRaw> const&);
using Maker = ImfFile* (*)(IgcFileRaw*, IgcBag const*);

template <class F>
ImfFile* Make(IgcFileRaw* file, IgcBag const* bag)
{
    return new F(file, bag, false);
}

struct FormatRow {
    ImfFile::Format format;
    QuickTest test;
    Maker make;
};

// In the order the tests are tried: an earlier format wins a file that a
// later test would accept too.
constexpr FormatRow FormatTable[] = {
    {ImfFile::FF_Tiff, &IgcTiff::QuickFormatTest, &Make<ImfFileTiff>},
    {ImfFile::FF_Gif, &IgcFfGif::QuickFormatTest, &Make<ImfFileGif>},
    {ImfFile::FF_Jpeg, &IgcFfJpeg::QuickFormatTest, &Make<ImfFileJpeg>},
    {ImfFile::FF_Eps, &IgcFfEps::QuickFormatTest, &Make<ImfFileEps>},
    {ImfFile::FF_Psd, &IgcFfPsd::QuickFormatTest, &Make<ImfFilePsd>},
    {ImfFile::FF_Bmp, &IgcFfBmp::QuickFormatTest, &Make<ImfFileBmp>},
    {ImfFile::FF_Pict, &IgcFfPict::QuickFormatTest, &Make<ImfFilePict>},
    {ImfFile::FF_Pcx, &IgcFfPcx::QuickFormatTest, &Make<ImfFilePcx>},
    {ImfFile::FF_Sct, &IgcFfSct::QuickFormatTest, &Make<ImfFileSct>},
    {ImfFile::FF_Png, &IgcFfPng::QuickFormatTest, &Make<ImfFilePng>},
};

std::atomic<void (*)(ImfFile::Format)> QuickTestObserver_{nullptr};

}  // namespace

void ImfFile::Test_QuickTestObserver(void (*observer)(Format)) noexcept
{
    QuickTestObserver_.store(observer, std::memory_order_release);
}

ImfFile::Ptr ImfFile::Open(IgcSmartPointer<IgcFileRaw>& file, IgcBag const* bag)
{
    if (file->length() == 0)
        IgcThrow(new ImfFileEx_Empty(file->identifier(), IGC_WHERE));

    int const asked = IgcFf_FileFormat_(bag);
    Ptr image;
    for (FormatRow const& row : FormatTable) {
        if (asked != FF_None && asked != row.format)
            continue;
        if (auto const observe = QuickTestObserver_.load(std::memory_order_acquire))
            observe(row.format);
        if (row.test(file))
            image = Ptr(row.make(file.get(), bag));
        if (asked == row.format && !image)
            IgcThrow(new ImfFileEx_NotSpecifiedFileType(file->identifier(), Str(row.format), IGC_WHERE));
        if (image)
            break;
    }
    if (!image)
        IgcThrow(new ImfFileEx_UnsupportedFormat(file->identifier(), IGC_WHERE));

    if (image->hasScale(1.0)) {
        IgcXY const tile = image->tileDim(1.0);
        double const area = double(tile.x) * double(tile.y);
        if (area > double(ImfCore::TileDimHardLimitArea_.load(std::memory_order_relaxed))) {
            image = nullptr;
            IgcThrow(new ImfFileEx_TileDimTooLarge(file->identifier(), area, IGC_WHERE));
        }
    }
    return image;
}

// ---- images over files

namespace {

IgcSmartPointer<IgcFileRaw> OpenReadOnly_(char const* path)
{
    return IgcFileRaw::FindCreate(IgcFilePath(path), IgcIo::ReadOnly);
}

// The anchor frozen, and the image over it. The image holds the anchor's
// node; our reference goes when we return.
IgcSmartPointer<ImfImage> ImageOver_(ImfAnchor_File::Ptr const& anchor)
{
    anchor->freeze();
    return ImfImage::Create(anchor.get());
}

// A secondary cache for a file that cannot supply half scale; `raw` null
// asks for a new temporary file. A temporary file the anchor declines goes
// when this returns.
void AttachSecondary_(ImfAnchor_File& anchor, ImfFile const& file, IgcSmartPointer<IgcFileRaw> raw)
{
    if (file.hasScale(0.5))
        return;
    if (!raw)
        raw = IgcFileRaw::CreateTemp("iTmp_", 0);
    IgcSmartPointer<IgcBag> const options = IgcBag::Create(nullptr);
    options->freeze();
    anchor.associateSecondary(raw, options.get());
}

}  // namespace

IgcSmartPointer<ImfImage> ImfFile::FindCreateImage(char const* path)
{
    IgcSmartPointer<IgcFileRaw> raw = OpenReadOnly_(path);
    Ptr const file = Open(raw);
    ImfAnchor_File::Ptr const anchor = ImfAnchor_File::Create(file.get());
    anchor->doSpeculativeWork(false);
    return ImageOver_(anchor);
}

IgcSmartPointer<ImfImage> ImfFile::CreateImage(char const* path)
{
    IgcSmartPointer<IgcFileRaw> raw = OpenReadOnly_(path);
    return CreateImage(Open(raw));
}

IgcSmartPointer<ImfImage> ImfFile::CreateImage(Ptr file) { return CreateImage(std::move(file), nullptr); }

IgcSmartPointer<ImfImage> ImfFile::CreateImage(Ptr file, IgcSmartPointer<IgcFileRaw> secondary)
{
    ImfAnchor_File::Ptr const anchor = ImfAnchor_File::Create(file.get());
    AttachSecondary_(*anchor, *file, std::move(secondary));
    file = nullptr;
    return ImageOver_(anchor);
}
