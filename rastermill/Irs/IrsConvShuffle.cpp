/*
 * Converts pixels between a type and the standard type it rearranges, by picking, dropping or
 * zeroing components. A caller first asks IrsConvShuffleSrcFP or IrsConvShuffleDstFP; both go
 * through Select, which looks the base type up in Rules and hands back a row function together
 * with the standard type. A null function means that no shuffle applies. The row functions are
 * thin instances of Shuffle, which tries the plain layouts first and falls back to a generic walk
 * over the pixels.
 */
#include "Irs/IrsConvShuffle.h"

#include "Irs/IrsConvColor.h"
#include "Irs/IrsPixelType.h"

using namespace IrsConvColor_detail;

namespace {

// The components a shuffle's source pixel holds.
template <int... Pick>
constexpr int SourceComps()
{
    // The highest picked index plus one; -1 gives 0 and so does not count. <2, 1, 0> needs 3
    // components, <0, -1, -1, -1> needs 1.
    int n = 0;
    for (int p : {Pick...})
        n = p + 1 > n ? p + 1 : n;
    // A narrowing reads one of four inks.
    return sizeof...(Pick) == 1 ? 4 : n;
}

// Destination component j takes source component Pick[j]; -1 writes the
// map's zero.
template <int... Pick>
void Shuffle(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, IrsConvArgU const* arg)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        // The rows of plain plans: tight pixels, or three components padded to four.
        constexpr int NI = SourceComps<Pick...>(), NO = int(sizeof...(Pick));
        if constexpr (!S::packed) {
            using T = typename S::Store;
            // A pixel is gathered in v before the first store. With out and in on the same memory,
            // <2, 1, 0> would otherwise write o[0] from i[2] and then read that value back for
            // o[2].
            auto pixel = [](T* o, T const* i) {
                constexpr int pick[] = {Pick...};
                // NO again, spelled so that clang takes it as a constant
                // inside the lambda.
                T v[sizeof...(Pick)];
                for (int j = 0; j < NO; ++j)
                    v[j] = pick[j] < 0 ? T(S::zero) : i[pick[j]];
                for (int j = 0; j < NO; ++j)
                    o[j] = v[j];
            };
            // True means the rows had this layout and are done; false leaves them to the attempts
            // below.
            if (EachPixelFixed<M, NI, NO>(out, in, count, pixel))
                return;
            if constexpr (NI == 3 && NO == 3) {
                if (EachPixelFixed<M, 4, 3>(out, in, count, pixel) || EachPixelFixed<M, 3, 4>(out, in, count, pixel) ||
                    EachPixelFixed<M, 4, 4>(out, in, count, pixel))
                    return;
            }
        }
        // Packed samples and layouts refused above come here, where components are read and
        // written in the map's code type.
        EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
            constexpr int pick[] = {Pick...};
            typename S::Code v[sizeof...(Pick)];
            for (int j = 0; j < int(sizeof...(Pick)); ++j)
                v[j] = pick[j] < 0 ? S::zero : i[pick[j]];
            for (int j = 0; j < int(sizeof...(Pick)); ++j)
                o.set(j, v[j]);
        });
    });
}

struct ShuffleRule {
    Irs::PixelTypeId base;
    IrsConvFP fromType;  // the type into its standard type
    IrsConvFP toType;    // the standard type into the type
    Irs::PixelTypeId standard;
};

// A swap undoes itself, so one function serves both directions. The single-ink types need a pair:
// expanding zeroes the three other inks, contracting drops them.
constexpr ShuffleRule Rules[] = {
    {Irs::BGR, IrsConvSwapRB, IrsConvSwapRB, Irs::RGB},
    {Irs::BGR16, IrsConvSwapRB, IrsConvSwapRB, Irs::RGB16},
    {Irs::YMCK228, IrsConvSwapCY, IrsConvSwapCY, Irs::CMYK228},
    {Irs::COnly, IrsConvExpandCOnly, IrsConvContractCOnly, Irs::CMYK},
    {Irs::MOnly, IrsConvExpandMOnly, IrsConvContractMOnly, Irs::CMYK},
    {Irs::YOnly, IrsConvExpandYOnly, IrsConvContractYOnly, Irs::CMYK},
    {Irs::KOnly, IrsConvExpandKOnly, IrsConvContractKOnly, Irs::CMYK},
};

IrsConvFP Select(Irs::PixelTypeId t, Irs::PixelTypeId* standard, bool fromType)
{
    // An id outside the table has no descriptor to read: no shuffle.
    if (t < Irs::NoPixelTypeId || t >= Irs::MaxPixelTypeId) {
        *standard = t;
        return nullptr;
    }
    IrsPixelType const type(t);
    IrsPixelType result = type.base();
    IrsConvFP f = nullptr;
    for (ShuffleRule const& r : Rules)
        if (r.base == result.id()) {
            f = fromType ? r.fromType : r.toType;
            result = r.standard;
            break;
        }
    // The lookup ran on the base type, so the premultiplied state is put back here, for types
    // without a rule as well.
    result.setPremul(type.isPremul());
    *standard = result.id();
    return f;
}

}  // namespace

#define IRS_SHUFFLE_ARGS_                                                                                  \
    IrsConvPAndI const *out, IrsConvConstPAndI const *in, IrsConvConstPAndI const *, int count,           \
        IrsConvArgU const *arg

void IrsConvSwapRB(IRS_SHUFFLE_ARGS_) { Shuffle<2, 1, 0>(out, in, count, arg); }
void IrsConvSwapCY(IRS_SHUFFLE_ARGS_) { Shuffle<2, 1, 0, 3>(out, in, count, arg); }
void IrsConvExpandCOnly(IRS_SHUFFLE_ARGS_) { Shuffle<0, -1, -1, -1>(out, in, count, arg); }
void IrsConvExpandMOnly(IRS_SHUFFLE_ARGS_) { Shuffle<-1, 0, -1, -1>(out, in, count, arg); }
void IrsConvExpandYOnly(IRS_SHUFFLE_ARGS_) { Shuffle<-1, -1, 0, -1>(out, in, count, arg); }
void IrsConvExpandKOnly(IRS_SHUFFLE_ARGS_) { Shuffle<-1, -1, -1, 0>(out, in, count, arg); }
// The number names the ink to keep: (10, 20, 30, 40) becomes 10 here and 40 in the K case.
void IrsConvContractCOnly(IRS_SHUFFLE_ARGS_) { Shuffle<0>(out, in, count, arg); }
void IrsConvContractMOnly(IRS_SHUFFLE_ARGS_) { Shuffle<1>(out, in, count, arg); }
void IrsConvContractYOnly(IRS_SHUFFLE_ARGS_) { Shuffle<2>(out, in, count, arg); }
void IrsConvContractKOnly(IRS_SHUFFLE_ARGS_) { Shuffle<3>(out, in, count, arg); }

IrsConvFP IrsConvShuffleSrcFP(Irs::PixelTypeId src, Irs::PixelTypeId* standard)
{
    return Select(src, standard, true);
}

IrsConvFP IrsConvShuffleDstFP(Irs::PixelTypeId dst, Irs::PixelTypeId* standard)
{
    return Select(dst, standard, false);
}
