// Palettes for indexed output: a colour census of the source (exact, or by
// buckets of a coarse grid), sorted by count, thinned by a similarity test
// (selective: a box in RGB; adaptive: a shrinking radius in L*a*b*), or the
// web colours.

#include "Irs/IrsPalette.h"
#include "Irs/IrsRas.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

using Census = std::vector<storeRGBnCount>;

constexpr std::size_t ExactLimit = 2000;
constexpr std::size_t BucketEnough = 255;

// Walks the pixels of the source's rect as 8-bit RGB, row by row, left to
// right, while f returns true. Brought to RGB without touching the caller's
// store: an in-place swap would change pixels that other handles (and
// other threads) share.
template <class F>
void ForEachRgb(IrsRas const& source, F&& f)
{
    IrsRasConst const src =
        source.matchPixelType(IrsPixelType(Irs::RGB), IgcSmartPointer<VccColorSpace>(), IgcSmartPointer<VccOptions>());
    IrsBuf const* b = src.bufRawConst();
    if (!b)
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    // Only pixels the store holds are read: a rect may reach past it.
    IgcRect sr = IgcRect::FromCorners(src.rect().mn() + src.offset(), src.rect().mx() + src.offset());
    sr.intersect1D(b->rdim(), IgcCoordIndex_X);
    sr.intersect1D(b->rdim(), IgcCoordIndex_Y);
    if (sr.isEmpty())
        return;
    IgcRect const& r = sr;
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(b, sr, sr.mn());
    std::ptrdiff_t const xi = acc.incs().x, yi = acc.incs().y;
    IgcUChar const* row = acc.ptr();
    bool more = true;
    for (int64_t y = 0; more && y < r.height(); ++y, row += yi) {
        IgcUChar const* p = row;
        for (int64_t x = 0; more && x < r.width(); ++x, p += xi)
            more = f(p[0], p[1], p[2]);
    }
    acc.unaccess();
}

uint32_t Key(unsigned r, unsigned g, unsigned b) noexcept { return (r << 16) | (g << 8) | b; }

// Counts colours under a key in first-seen order. The hash index stands in
// for a linear search of the list and finds the same entry.
class Counter {
public:
    void add(uint32_t key, IgcUChar r, IgcUChar g, IgcUChar b)
    {
        auto const [it, fresh] = index_.try_emplace(key, list_.size());
        if (fresh)
            list_.push_back(storeRGBnCount{r, g, b, 1});
        else
            ++list_[it->second].count;
    }
    std::size_t size() const noexcept { return list_.size(); }
    Census take() { return std::move(list_); }

private:
    std::unordered_map<uint32_t, std::size_t> index_;
    Census list_;
};

Census TakeCensus(IrsRas const& source)
{
    {
        Counter exact;
        ForEachRgb(source, [&](IgcUChar r, IgcUChar g, IgcUChar b) {
            exact.add(Key(r, g, b), r, g, b);
            return exact.size() <= ExactLimit;
        });
        if (exact.size() <= ExactLimit)
            return exact.take();
    }
    Census c;
    for (unsigned step = 20; step > 4; step /= 2) {
        Counter buckets;
        ForEachRgb(source, [&](IgcUChar r, IgcUChar g, IgcUChar b) {
            buckets.add(Key(IrsRas::getMappedVal(r, step), IrsRas::getMappedVal(g, step),
                            IrsRas::getMappedVal(b, step)),
                        r, g, b);
            return true;
        });
        c = buckets.take();
        if (c.size() > BucketEnough)
            break;
    }
    return c;
}

Census SortedCensus(IrsRas const& source)
{
    Census c = TakeCensus(source);
    if (!c.empty())
        IrsRas::bubbleSort(c.data(), unsigned(c.size() - 1));
    return c;
}

// The palette raster of n entries; write fills it entry by entry.
template <class F>
IrsRas MakePalette(std::size_t n, F&& write)
{
    int32_t const w = int32_t(n);
    IrsRas const pal = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(w, 1)), 1.0),
                                       IgcSmartPointer<IgcAllocator>(), IgcXY(3, 3 * w));
    if (n == 0)
        return pal;
    IrsTAccessR<IgcDtBit8Id> acc;
    acc.access(pal.bufRawConst(), pal.rect(), IgcXY(0, 0));
    IgcUChar* p = acc.ptr();
    for (std::size_t i = 0; i < n; ++i, p += acc.incs().x)
        write(i, p);
    acc.unaccess();
    return pal;
}

// Similar entries first give way to dissimilar ones, then fill what is left.
IrsRas ChooseEntries(Census const& c, std::vector<int> const& similar, unsigned requested)
{
    std::size_t const n = std::min<std::size_t>(c.size(), requested);
    std::vector<int> taken(c.size(), 0);
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t i = 0; i < c.size() && order.size() < n; ++i)
        if (!similar[i]) {
            taken[i] = 1;
            order.push_back(i);
        }
    for (std::size_t i = 0; i < c.size() && order.size() < n; ++i)
        if (!taken[i])
            order.push_back(i);
    return MakePalette(n, [&](std::size_t k, IgcUChar* p) {
        storeRGBnCount const& e = c[order[k]];
        p[0] = e.red;
        p[1] = e.green;
        p[2] = e.blue;
    });
}

// The census, its working arrays and the palette are all the engine's heap
// use here; running out of memory is reported as the engine reports it.
template <class F>
IrsRas Guarded(F&& f)
{
    try {
        return f();
    } catch (std::bad_alloc const&) {
        throw static_cast<IgcException*>(new IgcEx_Alloc(IGC_WHERE));
    }
}

bool AllIn(int a, int b, int c, int lo, int hi) noexcept
{
    return a >= lo && a <= hi && b >= lo && b <= hi && c >= lo && c <= hi;
}

struct Lab {
    double L, a, b;
};

}  // namespace

IrsRas IrsRas::createPLTE(int mode, unsigned count) const
{
    switch (mode) {
    case 1: return adaptivePLTE(count);
    case 2: return exactPLTE(count);
    case 4: return selectivePLTE(count);
    case 8: return webPLTE(count);
    default: return IrsRas();
    }
}

IrsRas IrsRas::exactPLTE(unsigned count) const
{
    return adaptivePLTE(count);
}

IrsRas IrsRas::selectivePLTE(unsigned count) const
{
    return Guarded([&] {
        Census const c = SortedCensus(*this);
        std::vector<int> similar(c.size(), 0);
        for (std::size_t j = 0; j < c.size(); ++j)
            for (std::size_t k = 0; k < j; ++k) {
                if (similar[k])
                    continue;
                int const dr = int(c[j].red) - c[k].red;
                int const dg = int(c[j].green) - c[k].green;
                int const db = int(c[j].blue) - c[k].blue;
                if (AllIn(dr, dg, db, 0, 50) || AllIn(dr, dg, db, -50, -1)) {
                    similar[j] = 1;
                    break;
                }
            }
        return ChooseEntries(c, similar, count);
    });
}

IrsRas IrsRas::adaptivePLTE(unsigned count) const
{
    return Guarded([&] {
        Census const c = SortedCensus(*this);
        std::vector<int> similar(c.size(), 0);
        if (count == c.size())
            return ChooseEntries(c, similar, count);
        std::vector<Lab> lab(c.size());
        for (std::size_t i = 0; i < c.size(); ++i)
            convertRGBtoLab(c[i].red, c[i].green, c[i].blue, lab[i].L, lab[i].a, lab[i].b);
        std::size_t const target = std::min<std::size_t>(2 * std::size_t(count), 256);
        int h = 160;
        std::size_t survivors;
        do {
            h /= 2;
            std::fill(similar.begin(), similar.end(), 0);
            survivors = 0;
            for (std::size_t j = 0; j < c.size(); ++j) {
                for (std::size_t k = 0; k < j; ++k) {
                    if (similar[k])
                        continue;
                    double const dL = lab[j].L - lab[k].L;
                    double const da = lab[j].a - lab[k].a;
                    double const db = lab[j].b - lab[k].b;
                    if (std::sqrt(dL * dL + da * da + db * db) < h) {
                        similar[j] = 1;
                        break;
                    }
                }
                survivors += !similar[j];
            }
        } while (survivors < target && h > 0);
        return ChooseEntries(c, similar, count);
    });
}

IrsRas IrsRas::webPLTE(unsigned count) const
{
    if (count >= 216)
        return MakePalette(216, [](std::size_t e, IgcUChar* p) {
            p[0] = IgcUChar(51 * (e % 6));
            p[1] = IgcUChar(51 * (e / 6 % 6));
            p[2] = IgcUChar(51 * (e / 36));
        });
    return Guarded([&] {
        Counter web;
        ForEachRgb(*this, [&](IgcUChar r, IgcUChar g, IgcUChar b) {
            mapToWebColor(&r);
            mapToWebColor(&g);
            mapToWebColor(&b);
            web.add(Key(r, g, b), r, g, b);
            return true;
        });
        Census c = web.take();
        if (!c.empty())
            bubbleSort(c.data(), unsigned(c.size() - 1));
        std::size_t const n = std::min<std::size_t>(c.size(), count);
        return MakePalette(n, [&](std::size_t k, IgcUChar* p) {
            p[0] = c[k].red;
            p[1] = c[k].green;
            p[2] = c[k].blue;
        });
    });
}

void IrsRas::reduceColors(storeRGBnCount** census, unsigned* entries) const
{
    Census c;
    try {
        c = TakeCensus(*this);
    } catch (std::bad_alloc const&) {
        throw static_cast<IgcException*>(new IgcEx_Alloc(IGC_WHERE));
    }
    storeRGBnCount* out = nullptr;
    if (!c.empty()) {
        out = new (std::nothrow) storeRGBnCount[c.size()];
        if (!out)
            throw static_cast<IgcException*>(new IgcEx_Alloc(IGC_WHERE));
        std::copy(c.begin(), c.end(), out);
    }
    *census = out;
    *entries = unsigned(c.size());
}

void IrsRas::bubbleSort(storeRGBnCount* census, unsigned last)
{
    // A stable sort that swaps only on a strictly greater later count
    // leaves the order a bubble sort leaves, without its quadratic passes
    // over a large bucketed census.
    std::stable_sort(census, census + std::size_t(last) + 1,
                     [](storeRGBnCount const& a, storeRGBnCount const& b) { return a.count > b.count; });
}

void IrsRas::convertRGBtoLab(unsigned char r, unsigned char g, unsigned char b, double& L, double& A, double& B)
{
    double const R = r / 255.0, G = g / 255.0, Bl = b / 255.0;
    double const X = 0.412453 * R + 0.357580 * G + 0.180423 * Bl;
    double const Y = 0.212671 * R + 0.715160 * G + 0.072169 * Bl;
    double const Z = 0.019334 * R + 0.119193 * G + 0.950227 * Bl;
    double const Xn = 0.3127 / 0.3290, Yn = 1.0, Zn = 0.3583 / 0.3290;
    auto f = [](double t) { return t > 0.008856 ? std::pow(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; };
    double const fx = f(X / Xn), fy = f(Y / Yn), fz = f(Z / Zn);
    L = std::clamp(116.0 * fy - 16.0, 0.0, 100.0);
    A = std::clamp(500.0 * (fx - fy), -100.0, 100.0);
    B = std::clamp(200.0 * (fy - fz), -100.0, 100.0);
}

unsigned char IrsRas::getMappedVal(unsigned char v, unsigned step)
{
    if (step == 0)
        return v;  // no grid: every value is its own bucket
    unsigned const lo = v - v % step;
    unsigned const key = v - lo > step / 2 ? lo + step : lo;  // halfway goes down
    // A key above 255 wraps (260 to 4 for step 20); no value maps to the
    // wrapped key otherwise, so its bucket stays its own.
    return static_cast<unsigned char>(key);
}

void IrsRas::mapToWebColor(unsigned char* v)
{
    // Levels lie 51 apart, an odd distance: no value is halfway.
    unsigned const lo = *v / 51u * 51u;
    *v = static_cast<unsigned char>(*v - lo > 25 ? lo + 51 : lo);
}
