/*
 * Handles the parts of a tile address that depend on its image state: clipping to the image,
 * filling in defaults, stepping to the next tile and fitting the image into one tile. Position and
 * scale sit in spatial_, while the image size is fetched from the state's props when needed. Those
 * requests go through StateOf(), which turns a null state into a logic error. Pixel type and
 * encoding may stay unspecified until the bind calls take them from the state; satisfies() reads
 * them as wildcards on the wanted side.
 */
#include "ImfCore/ImfTileAddr.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfTile.h"

#include <cmath>
#include <ostream>

using IgcMath_detail::Narrow;
using IgcMath_detail::NarrowWhole;

namespace {
// The state an address must have for the members that ask it.
ImfImageState const& StateOf(ImfImageState const* s)
{
    if (s == nullptr)
        ImfCore::ThrowLogicError("Tile address has no image state", IGC_WHERE);
    return *s;
}

IgcXY DefaultTileDim() noexcept
{
    // Read once, so width and height agree even if the shared size changes meanwhile.
    int const t = ImfCore::TileSize_.load(std::memory_order_relaxed);
    return {t, t};
}
}  // namespace

// ---- The spatial members that ask a state.

IgcRect ImfTileAddrSpatial::rasRect(ImfImageState const* state) const
{
    // The size is asked for at the tile's own scale because rect() is in that scale's pixels. A
    // 256 wide tile at x = 768 in a 1000 wide image keeps 232 columns.
    IgcXY const d = StateOf(state).props().dim(scl_);
    IgcRect const image(IgcXY(0, 0), d);
    IgcRect r = rect();
    r.intersect1D(image, IgcCoordIndex_X);
    r.intersect1D(image, IgcCoordIndex_Y);
    return r;
}

bool ImfTileAddrSpatial::isOutside(ImfImageState const* state) const
{
    IgcXY const d = StateOf(state).props().dim();
    IgcRect const r = rectFullScale();
    // Upper corners are exclusive: a tile ending at 0 or starting at d is outside, while a partial
    // overlap counts as inside.
    return r.mx().x <= 0 || r.mx().y <= 0 || !(r.mn().x < d.x && r.mn().y < d.y);
}

// ---- The address.

ImfTileAddr::ImfTileAddr() : spatial_(1.0, IgcUnitSquare(0, 0), DefaultTileDim()) {}

ImfTileAddr::ImfTileAddr(ImfImageState const* state) : ImfTileAddr()
{
    this->state(state);
}

ImfTileAddr::ImfTileAddr(ImfTileAddrSpatial const& spatial, ImfImageState const* state, IrsPixelType pixelType,
                         Encoding encoding)
    : spatial_(spatial),
      state_(const_cast<ImfImageState*>(state)),
      pixelType_(static_cast<IgcUInt8>(pixelType.id())),
      encoding_(static_cast<IgcUInt8>(encoding))
{
}

void ImfTileAddr::state(ImfImageState const* s)
{
    state_ = ImfImageState_SPtr(const_cast<ImfImageState*>(s));
}

bool operator==(ImfTileAddr const& a, ImfTileAddr const& b) noexcept
{
    // Exact comparison: an unspecified encoding equals only another unspecified one, unlike in
    // satisfies().
    return a.spatial_ == b.spatial_ && a.state_ == b.state_ && a.pixelType_ == b.pixelType_ &&
           a.encoding_ == b.encoding_;
}

bool ImfTileAddr::PixelTypeMatch(IrsPixelType have, IrsPixelType want) noexcept
{
    return want.id() == Irs::NoPixelTypeId || want == have;
}

bool ImfTileAddr::EncodingMatch(Encoding have, Encoding want) noexcept
{
    if (want == EncodingUnspecified)
        return true;
    if (want == EncodingJpeg_Unspecified)
        return have >= EncodingJpeg_First && have <= EncodingJpeg_Last;
    return have == want;
}

// Not symmetric: only the wildcards of `want` count, so an unbound address does not satisfy a
// request for a specific type.
bool ImfTileAddr::satisfies(ImfTileAddr const& want) const noexcept
{
    return spatial_ == want.spatial_ && state_ == want.state_ && PixelTypeMatch(pixelType(), want.pixelType()) &&
           EncodingMatch(encoding(), want.encoding());
}

void ImfTileAddr::setDefaultPixelType()
{
    pixelType(StateOf(state()).props().pixelType());
}

void ImfTileAddr::bindPixelType()
{
    if (pixelType_ == Irs::NoPixelTypeId)
        setDefaultPixelType();
}

void ImfTileAddr::bindEncoding()
{
    // Chosen for the current scale. Once set it is kept, even when operator++ or tnDimBounds()
    // changes the scale afterwards.
    if (encoding_ == EncodingUnspecified)
        encoding_ = static_cast<IgcUInt8>(StateOf(state()).tileEncoding(scale()));
}

bool ImfTileAddr::isPrimary() const
{
    return StateOf(state()).tileIsPrimary(*this);
}

ImageStateImp__* ImfTileAddr::stateImp() const
{
    return StateOf(state()).imp_();
}

void ImfTileAddr::reduce()
{
    // Reduction rewrites this address's state: keep the state it starts
    // from alive while it runs.
    ImfImageState_SPtr const from = state_;
    StateOf(from.get()).reduce(*this);
}

void ImfTileAddr::tnDimBounds(IgcXY bound)
{
    IgcXY const d = StateOf(state()).props().dim();
    IgcXY fitted = d;
    // fitTo() works on a copy, since the full size in d is still needed below. With f = 0.25, a
    // 1001 x 600 image gives one tile of 251 x 150; rounding up keeps the partial last column.
    double const f = fitted.fitTo(bound);
    spatial_ = ImfTileAddrSpatial(f, IgcUnitSquare(0, 0),
                                  IgcXY(NarrowWhole(std::ceil(d.x * f)), NarrowWhole(std::ceil(d.y * f))));
}

// Steps right, then to the start of the next row, then to tile (0, 0) at half the scale. For a
// 1000 x 500 image in 256 pixel tiles, (3, 1) at scale 1 is followed by (0, 0) at 0.5. The walk
// has no end of its own, so the caller must bound it.
ImfTileAddr& ImfTileAddr::operator++()
{
    ImfImageState const* const s = state();
    IgcUnitSquare xy = spatial_.xy();
    // Added in 64 bits, so the largest index cannot overflow before Narrow() gets it.
    spatial_.xy(IgcUnitSquare(Narrow(int64_t(xy.x) + 1), xy.y));
    if (spatial_.isOutside(s)) {
        spatial_.xy(IgcUnitSquare(0, Narrow(int64_t(xy.y) + 1)));
        if (spatial_.isOutside(s)) {
            spatial_.xy(IgcUnitSquare(0, 0));
            spatial_.scale_(spatial_.scale() * 0.5);
        }
    }
    return *this;
}

std::ostream& operator<<(std::ostream& os, ImfTileAddr const& a)
{
    os << ' ' << a.pixelType() << ' ' << a.spatial() << " enc" << static_cast<int>(a.encoding()) << " st";
    // An unfrozen state has no id yet; a dump must not fail over it.
    if (a.state() != nullptr && a.state()->isFrozen())
        os << a.state()->id();
    else
        os << 0;
    return os;
}

void IgcDump(ImfTileAddr const& a, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << a << '\n';
}
