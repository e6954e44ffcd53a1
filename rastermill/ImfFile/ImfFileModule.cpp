// The image-file module's use count, its component id and the order in which
// it brings up and gives back the modules below it.

#include "ImfFile/ImfFileModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcModuleChain.h"
#include "IgcFf/IgcFfModule.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcMath/IgcMathModule.h"
#include "IgcTiff/IgcTiffModule.h"
#include "IgcWork/IgcWork.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsModule.h"
#include "JpegFile/IrsBuf_Jpeg.h"

#include <array>
#include <atomic>
#include <iterator>
#include <utility>

#ifndef IMFFILE_COMPID_TAG
#define IMFFILE_COMPID_TAG "$Name:  $"
#endif

namespace {

// Writable: the id shortens its tag in place.
char ImfFileTag_[] = IMFFILE_COMPID_TAG;

std::atomic<void (*)(char const*)> Observer_{nullptr};

void Step_(char const* step)
{
    if (void (*const o)(char const*) = Observer_.load(std::memory_order_acquire))
        o(step);
}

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

// Each module below as the chain reaches it, named to the observer first.
template <int I>
void ObservedGrab_()
{
    Step_(Lower_[I].grabName);
    Lower_[I].grab();
}
template <int I>
void ObservedDrop_()
{
    Step_(Lower_[I].dropName);
    Lower_[I].drop();
}
template <int... I>
constexpr std::array<IgcLowerModule, sizeof...(I)> Observed_(std::integer_sequence<int, I...>)
{
    return {IgcLowerModule{Lower_[I].grabName, ObservedGrab_<I>, ObservedDrop_<I>}...};
}
constexpr auto Chained_ = Observed_(std::make_integer_sequence<int, int(std::size(Lower_))>());

// Indexes into Lower_ in drop order: the image graph first, geometry before
// I/O, the core last.
constexpr int DropOrder_[] = {7, 6, 5, 4, 3, 1, 2, 0};
static_assert(std::size(DropOrder_) == std::size(Lower_));

constinit IgcModuleChain Chain_(Chained_.data(), int(Chained_.size()), DropOrder_);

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

void ImfFile_Grab() { Chain_.grab(Init_); }

void ImfFile_Drop() { Chain_.drop(Uninit_); }

bool ImfFile_Test_IsAlive() noexcept { return Chain_.alive(); }

void ImfFile_Test_Observer(void (*observer)(char const*)) noexcept
{
    Observer_.store(observer, std::memory_order_release);
}
