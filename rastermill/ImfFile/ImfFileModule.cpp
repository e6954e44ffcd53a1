// The image-file module's use count, its component id and the order in which
// it brings up and gives back the modules below it.

#include "ImfFile/ImfFileModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcMutex.h"
#include "IgcFf/IgcFfModule.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcMath/IgcMathModule.h"
#include "IgcTiff/IgcTiffModule.h"
#include "IgcWork/IgcWork.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsModule.h"
#include "JpegFile/IrsBuf_Jpeg.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <iterator>

#ifndef IMFFILE_COMPID_TAG
#define IMFFILE_COMPID_TAG "$Name:  $"
#endif

namespace {

// Writable: the id shortens its tag in place.
char ImfFileTag_[] = IMFFILE_COMPID_TAG;

struct Lower {
    char const* grabName;
    void (*grab)();
    char const* dropName;
    void (*drop)();
};

void ImfCoreGrab_() { ImfCore::Grab(); }
void ImfCoreDrop_() { ImfCore::Drop(); }

// In grab order.
constexpr Lower Lower_[] = {
    {"Igc_Grab", Igc_Grab, "Igc_Drop", Igc_Drop},
    {"IgcMath_Grab", IgcMath_Grab, "IgcMath_Drop", IgcMath_Drop},
    {"IgcIo_Grab", IgcIo_Grab, "IgcIo_Drop", IgcIo_Drop},
    {"IgcWork_Grab", IgcWork_Grab, "IgcWork_Drop", IgcWork_Drop},
    {"Irs_Grab", Irs_Grab, "Irs_Drop", Irs_Drop},
    {"IgcTiff_Grab", IgcTiff_Grab, "IgcTiff_Drop", IgcTiff_Drop},
    {"IgcFf_Grab", IgcFf_Grab, "IgcFf_Drop", IgcFf_Drop},
    {"ImfCore::Grab", ImfCoreGrab_, "ImfCore::Drop", ImfCoreDrop_},
};
// Indexes into Lower_ in drop order: the image graph first, geometry before
// I/O, the core last.
constexpr int DropOrder_[] = {7, 6, 5, 4, 3, 1, 2, 0};
static_assert(std::size(DropOrder_) == std::size(Lower_));

// Plain: every take locks; guards only the count and the start or stop in
// progress.
constinit IgcMutex_Static__ Mutex;
// Changed under Mutex; read without it by ImfFile_Test_IsAlive.
std::atomic<int32_t> UseCount_{0};
std::atomic<void (*)(char const*)> Observer_{nullptr};

void Step_(char const* step)
{
    if (void (*const o)(char const*) = Observer_.load(std::memory_order_acquire))
        o(step);
}

// The image graph's JPEG-encoded tiles (the JPEG levels of TIFF files read
// and written, tiles handed to them by a save) are streams of the JPEG codec
// below this module, which the core cannot see.
class TileJpegCodec final : public ImfTile_JpegCodec {
public:
    bool isJpeg(IrsRasConst const& ras) const override { return IrsBuf_Jpeg::IsJpeg(ras); }
    IrsRas encode(IrsRasConst const& ras, int quality, IgcSmartPointer<IgcAllocator> const& allocator) const override
    {
        IrsEncoderSpecJpeg spec;
        spec.quality = quality;
        IrsRasConst const enc = IrsCreateEncodedJpeg(ras, spec, allocator);
        IrsRas out(IgcSmartPointer<IrsBuf>(const_cast<IrsBuf*>(enc.bufRawConst())));
        static_cast<IrsRasConst&>(out) = enc;
        return out;
    }
};
constinit TileJpegCodec const TileCodec_;

void Init_()
{
    Step_("init");
    // Read so that the module's tag is linked in.
    (void)ImfFileCompid.str();
    ImfTile::JpegCodec(&TileCodec_);
}

void Uninit_()
{
    Step_("uninit");
    if (ImfTile::JpegCodec() == &TileCodec_)
        ImfTile::JpegCodec(nullptr);
}

}  // namespace

IgcCompid ImfFileCompid(ImfFileTag_);

void ImfFile_Grab()
{
    IgcLocker<IgcMutex_Static__> hold(Mutex);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    UseCount_.store(was + 1, std::memory_order_relaxed);
    if (was != 0)
        return;
    // A failing start gives back what it brought up and the use, so the next
    // grab starts afresh.
    int up = 0;
    try {
        for (; up < int(std::size(Lower_)); ++up) {
            Step_(Lower_[up].grabName);
            Lower_[up].grab();
        }
        Init_();
    } catch (...) {
        for (int i : DropOrder_)
            if (i < up)
                Lower_[i].drop();
        UseCount_.store(was, std::memory_order_relaxed);
        throw;
    }
}

void ImfFile_Drop()
{
    IgcLocker<IgcMutex_Static__> hold(Mutex);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    if (was <= 0)
        return;
    UseCount_.store(was - 1, std::memory_order_relaxed);
    if (was != 1)
        return;
    Uninit_();
    // Every module gets its use back even when the stop of one raises; the
    // first failure then passes on.
    std::exception_ptr first;
    for (int i : DropOrder_) {
        try {
            Step_(Lower_[i].dropName);
            Lower_[i].drop();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

bool ImfFile_Test_IsAlive() noexcept { return UseCount_.load(std::memory_order_relaxed) != 0; }

void ImfFile_Test_Observer(void (*observer)(char const*)) noexcept
{
    Observer_.store(observer, std::memory_order_release);
}
