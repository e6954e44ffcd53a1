/*
 * Blurs 8- and 16-bit images with a recursive Gaussian, whose cost per pixel does not grow with a
 * window as a direct convolution's would. The constructors turn the radius into a margin and, when
 * it is positive, into the coefficients in c_; filter_ only reads them. filter_ settles type,
 * emptiness, zero radius and coverage before Blur_ opens either store. Blur_ then brings source
 * and destination into packed form through Packed_, runs GaussianIIR on at most four channels at a
 * time and writes the result back.
 */
#include "ImfFilter1/ImfOp_GaussianBlur.h"

#include "Igc/IgcException.h"
#include "IgcMath/MtrxGaussian.h"
#include "ImfCore/ImfException.h"
#include "ImfFilter1/ImfFilter1_Family.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

char const Cls_[] = "ImfOp_GaussianBlur";

// The Gaussian fit as two damped cosine terms.
constexpr double a0 = 1.6803, a1 = 3.735, b0 = 1.783, w0 = 0.6318;
constexpr double c0 = -0.6803, c1 = -0.2598, b1 = 1.723, w1 = 1.997;

// The samples of a rectangle of a store, packed (rows without gaps), either
// read in place when the store already holds them so or gathered into a
// vector. With write set, put() scatters a gathered block back.
template <class S>
class Packed_ {
public:
    static constexpr IgcDataTypeId D = sizeof(S) == 1 ? IgcDtBit8Id : IgcDtBit16Id;

    // The rectangle is in store coordinates. A gathered block for writing is not filled from the
    // store but starts as zeros, so the caller has to set every sample before put().
    Packed_(IrsBuf const* b, IgcRect const& r, int n, bool write) : r_(r), n_(n), acc_(write)
    {
        acc_.access(b, r, r.mn());
        IgcXY const incs = acc_.incs();
        int64_t const w = r.width(), h = r.height();
        // Pixels must lie n samples apart and rows w * n apart. A single row has no next row, so
        // its row step does not matter. Example: 10 pixels of 3 components need steps of 3 and 30;
        // a row step of 32 forces the copy.
        if (incs.x == n && (h <= 1 || incs.y == w * n)) {
            p_ = acc_.ptr();
            return;
        }
        own_.resize(std::size_t(w * h * n));
        if (!write) {
            S* q = own_.data();
            for (int64_t y = 0; y < h; ++y) {
                S const* row = acc_.ptr() + y * incs.y;
                for (int64_t x = 0; x < w; ++x, q += n)
                    std::memcpy(q, row + x * incs.x, sizeof(S) * std::size_t(n));
            }
        }
        p_ = own_.data();
    }
    ~Packed_() = default;

    S* data() const noexcept { return p_; }
    // Gives a gathered block back to the store.
    void put()
    {
        // own_ stays empty when the store is used in place; the results are then already where
        // they belong.
        if (own_.empty())
            return;
        IgcXY const incs = acc_.incs();
        int64_t const w = r_.width(), h = r_.height();
        S const* q = own_.data();
        for (int64_t y = 0; y < h; ++y) {
            S* row = acc_.ptr() + y * incs.y;
            for (int64_t x = 0; x < w; ++x, q += n_)
                std::memcpy(row + x * incs.x, q, sizeof(S) * std::size_t(n_));
        }
    }
    void release() { acc_.unaccess(); }

private:
    IgcRect r_;
    int n_;
    IrsTAccessR<D> acc_;
    std::vector<S> own_;
    S* p_ = nullptr;
};

// Components first .. first + g - 1 of n-component packed pixels, packed.
template <class S>
std::vector<S> Group_(S const* p, int64_t pixels, int n, int first, int g)
{
    // With n = 6, first = 4 and g = 2, pixel i supplies samples 6i + 4 and 6i + 5, which land at
    // 2i and 2i + 1.
    std::vector<S> out(std::size_t(pixels * g));
    for (int64_t i = 0; i < pixels; ++i)
        for (int k = 0; k < g; ++k)
            out[std::size_t(i * g + k)] = p[i * n + first + k];
    return out;
}

template <class S>
void Blur_(ImfOp_GaussianBlur::Coefficients const& c, double sigma, IrsRas const& dst, IrsRas const& src, int f,
           int n)
{
    IgcRect const dr = dst.rect();
    int const w = dr.width(), h = dr.height();
    // The source rectangle is the destination grown by the margin f on each side. GaussianIIR is
    // told only the destination's w and h, so the input block must have exactly this larger size.
    IgcRect const sr(dr.mn() - IgcXY(f, f), dr.mx() + IgcXY(f, f));
    IgcRect const dIn(dr.mn() + dst.offset(), dr.mx() + dst.offset());
    IgcRect const sIn(sr.mn() + src.offset(), sr.mx() + src.offset());
    Packed_<S> in(src.bufRawConst(), sIn, n, false);
    Packed_<S> out(dst.bufRawConst(), dIn, n, true);
    int const max = sizeof(S) == 1 ? 255 : 65535;
    if (n <= 4) {
        S* d = out.data();
        GaussianIIR<S>(in.data(), w, h, &d, sigma, n, max, c.nPlus, c.nMinus, c.dPlus, c.dMinus, c.edgePlus,
                       c.edgeMinus);
    } else {
        // At most four channels a run: groups of four and the rest.
        int64_t const sp = int64_t(sr.width()) * sr.height(), dp = int64_t(w) * h;
        // Five components run as 4 + 1 and six as 4 + 2. Each run has its own buffers, and its
        // output is interleaved back at the same component positions.
        for (int first = 0; first < n; first += 4) {
            int const g = n - first < 4 ? n - first : 4;
            std::vector<S> const gin = Group_(in.data(), sp, n, first, g);
            std::vector<S> gout(std::size_t(dp * g));
            S* d = gout.data();
            GaussianIIR<S>(gin.data(), w, h, &d, sigma, g, max, c.nPlus, c.nMinus, c.dPlus, c.dMinus, c.edgePlus,
                           c.edgeMinus);
            S* o = out.data();
            for (int64_t i = 0; i < dp; ++i)
                for (int k = 0; k < g; ++k)
                    o[i * n + first + k] = gout[std::size_t(i * g + k)];
        }
    }
    // put() writes through the accessor's pointer, so it has to come before release().
    out.put();
    out.release();
    in.release();
}

}  // namespace

// Without a positive radius c_ is not computed; filter_ then copies and never reaches it.
ImfOp_GaussianBlur::ImfOp_GaussianBlur(IgcRectArea area, double radius) : Radius_(radius)
{
    halfK_(ImfFilter1Family::GaussianMargin(Cls_, radius));
    deltaArea(area);
    if (radius > 0.0)
        calcConstants(radius);
}

// The coefficients are derived again from the radius, so both objects blur alike.
ImfOp_GaussianBlur::ImfOp_GaussianBlur(ImfOp_GaussianBlur const& o) : ImfOp_FilterNxN(o), Radius_(o.Radius_)
{
    halfK_(ImfFilter1Family::GaussianMargin(Cls_, Radius_));
    deltaArea(o.deltaArea());
    if (Radius_ > 0.0)
        calcConstants(Radius_);
}

ImfOp_GaussianBlur::~ImfOp_GaussianBlur() = default;

// sigma must be above zero, since it divides throughout. The fit is sampled at whole pixels and
// rewritten as a fourth-order recursion: nPlus and dPlus serve the forward pass, nMinus and dMinus
// the backward one.
void ImfOp_GaussianBlur::calcConstants(double sigma)
{
    double const s = std::sqrt(2.0 * std::numbers::pi) * sigma;
    double const A0 = a0 / s, A1 = a1 / s, C0 = c0 / s, C1 = c1 / s;
    double const E0 = std::exp(-b0 / sigma), E1 = std::exp(-b1 / sigma);
    double const W0 = w0 / sigma, W1 = w1 / sigma;
    double const cw0 = std::cos(W0), sw0 = std::sin(W0), cw1 = std::cos(W1), sw1 = std::sin(W1);
    double* const np = c_.nPlus;
    double* const d = c_.dPlus;
    // The response at distance zero. a0 + c0 is 1, so this is 1 / s, the peak of a normalised
    // Gaussian: about 0.399 for sigma 1.
    np[0] = A0 + C0;
    np[1] = E0 * (A1 * sw0 - (2.0 * C0 + A0) * cw0) + E1 * (C1 * sw1 - (C0 + 2.0 * A0) * cw1);
    np[2] = 2.0 * E0 * E1 * ((A0 + C0) * cw1 * cw0 - A1 * cw1 * sw0 - C1 * cw0 * sw1) + C0 * E0 * E0 +
            A0 * E1 * E1;
    np[3] = E0 * E1 * E1 * (A1 * sw0 - A0 * cw0) + E0 * E0 * E1 * (C1 * sw1 - C0 * cw1);
    np[4] = 0.0;
    // d holds the product of the two quadratics 1 - 2 E cos(W) z + E * E z^2, one for each damped
    // term. Its leading 1 is left out and stored as 0, which is why the sums below use 1.0 + sd.
    d[0] = 0.0;
    d[1] = -2.0 * E1 * cw1 - 2.0 * E0 * cw0;
    d[2] = 4.0 * cw1 * cw0 * E0 * E1 + E1 * E1 + E0 * E0;
    d[3] = -2.0 * cw0 * E0 * E1 * E1 - 2.0 * cw1 * E0 * E0 * E1;
    d[4] = E0 * E0 * E1 * E1;
    // The centre sample belongs to the forward pass alone. Taking d[i] * np[0] off each term
    // removes it from the backward pass; otherwise it would count twice.
    c_.nMinus[0] = 0.0;
    for (int i = 1; i < 5; ++i)
        c_.nMinus[i] = np[i] - d[i] * np[0];
    double sp = 0.0, sm = 0.0, sd = 0.0;
    for (int i = 0; i < 5; ++i) {
        c_.dMinus[i] = d[i];
        sp += np[i];
        sm += c_.nMinus[i];
        sd += d[i];
    }
    // sp / (1.0 + sd) is the steady output for a constant input of 1. Multiplied by d[i] it gives
    // the feedback terms of a past that was constant, so a pass can start at an edge as if the
    // edge value continued outwards.
    for (int i = 0; i < 5; ++i) {
        c_.edgePlus[i] = d[i] * sp / (1.0 + sd);
        c_.edgeMinus[i] = d[i] * sm / (1.0 + sd);
    }
}

void ImfOp_GaussianBlur::freeze()
{
    // Otherwise every tile would fail in the recursion.
    ImfFilter1Family::RefuseGaussianSigma(Cls_, Radius_);
    ImfFilter1Family::RefuseIndexed(*this);
    ImfLeafNode::freeze();
}

void ImfOp_GaussianBlur::filter_(IrsRas const& dst, IrsRas const& src) const
{
    IrsPixelType const t = dst.bufRawConst()->pixelType();
    IgcDataTypeId const dt = t.datatype();
    int const n = t.numComps();
    if (t.group() == Irs::CG_Index || (dt != IgcDtBit8Id && dt != IgcDtBit16Id) || n < 1 || n > 6) {
        leaveUnchanged_(dst, src);
        return;
    }
    if (src.bufRawConst()->pixelType() != t)
        IgcThrow(new ImfOpEx_Unsupported("ImfOp_GaussianBlur: source and destination pixel types differ.", IGC_WHERE));
    IgcRect const dr = dst.rect();
    if (dr.isEmpty())
        return;
    // No blur: the source's centre.
    if (!(Radius_ > 0.0)) {
        dst.copyFrom(src);
        return;
    }
    int const f = halfK();
    IgcRect const sr = src.rect();
    IgcXY const so = src.offset(), sd = src.bufRawConst()->dim();
    IgcXY const dd = dst.bufRawConst()->dim(), doff = dst.offset();
    // Upper bounds are exclusive. A destination spanning 10 to 20 with f = 3 needs a source
    // spanning 7 to 23, both in the raster's rectangle and, after the offset, within the store.
    bool const covered = sr.mn().x <= dr.mn().x - f && sr.mn().y <= dr.mn().y - f && sr.mx().x >= dr.mx().x + f &&
                         sr.mx().y >= dr.mx().y + f && dr.mn().x - f + so.x >= 0 && dr.mn().y - f + so.y >= 0 &&
                         dr.mx().x + f + so.x <= sd.x && dr.mx().y + f + so.y <= sd.y;
    bool const inside = dr.mn().x + doff.x >= 0 && dr.mn().y + doff.y >= 0 && dr.mx().x + doff.x <= dd.x &&
                        dr.mx().y + doff.y <= dd.y;
    if (!covered || !inside)
        IgcThrow(new ImfOpEx_Unsupported("ImfOp_GaussianBlur: source does not cover the neighbourhood.", IGC_WHERE));
    // Both blocks may be used in place, so with one shared store the blur would write into memory
    // it is still reading.
    if (&*src.bufRawConst() == &*dst.bufRawConst())
        IgcThrow(new ImfOpEx_Unsupported("ImfOp_GaussianBlur: source and destination share a store.", IGC_WHERE));
    // Samples are blurred as stored: premultiplied types premultiplied,
    // others not (switching only the destination would divide the result of
    // an unpremultiplied source by its alpha).
    if (dt == IgcDtBit8Id)
        Blur_<IgcUChar>(c_, Radius_, dst, src, f, n);
    else
        Blur_<IgcUShort>(c_, Radius_, dst, src, f, n);
}

// Alpha goes to copyAlpha_ and does not pass through the recursion.
void ImfOp_GaussianBlur::filterAlpha_(IrsRas const& dst, IrsRas const& src) const { copyAlpha_(dst, src); }

IgcSmartPointer<ImfNode> ImfOp_GaussianBlur::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_GaussianBlur(*this));
}
