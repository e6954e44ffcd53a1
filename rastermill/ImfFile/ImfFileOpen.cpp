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
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileBmp.h"
#include "ImfFile/ImfFileEps.h"
#include "ImfFile/ImfFileGif.h"
#include "ImfFile/ImfFileJpeg.h"
#include "ImfFile/ImfFilePict.h"
#include "ImfFile/ImfFilePng.h"
#include "ImfFile/ImfFilePsd.h"
#include "ImfFile/ImfFileSct.h"
#include "ImfFile/ImfFileTiff.h"
#include "Jpeg/IgcFfJpeg.h"

#include <atomic>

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
