// The scan converter's construction, edge loading, row requests and skipping,
// and the span and list basics shared by both modes.

#include "IgcMath/IgcScanConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr double kLimit = (1 << 30) - 1;

// Whole and finite, within the converter's range.
int ClampRow(double v) noexcept
{
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

bool Finite(IgcFXY p) noexcept { return std::isfinite(p.x) && std::isfinite(p.y); }

// Every segment end point (and start) of the path is finite. The bounds alone
// do not tell: a NaN drops out of the comparisons that build them.
bool AllFinite(IgcPath const& path) noexcept
{
    for (IgcContour const* c = path.body()->contours().first(); c != nullptr; c = c->next()) {
        if (!Finite(c->body()->pointFirst()))
            return false;
        for (IgcContourSegment const* s = c->body()->segments().first(); s != nullptr; s = s->next())
            if (!Finite(s->pointLast()) || !Finite(s->point1()) || !Finite(s->point2()))
                return false;
    }
    return true;
}

// The point of the segment a-b at the given coordinate of axis `i`, which lies
// strictly between the ends. Halved differences cannot overflow, and the
// weighted form keeps the other coordinate between the ends.
IgcFXY At(IgcFXY a, IgcFXY b, IgcCoordIndex i, double v) noexcept
{
    IgcCoordIndex const o = i == IgcCoordIndex_X ? IgcCoordIndex_Y : IgcCoordIndex_X;
    double const t = (v / 2 - a[i] / 2) / (b[i] / 2 - a[i] / 2);
    IgcFXY r;
    r[i] = v;
    r[o] = std::clamp(a[o] * (1 - t) + b[o] * t, std::min(a[o], b[o]), std::max(a[o], b[o]));
    return r;
}

}  // namespace

// ---- Memory of the small objects ----------------------------------------------

namespace {

// Blocks come in size classes of 16 bytes up to 128; larger ones go straight
// to the pool. A thread keeps at most kKeep blocks per class (1 MiB of the
// 64-byte class, about what one row of ten thousand edges holds at once).
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 8;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer must see every block freed, to catch a use after it.
constexpr int kKeep = 0;
#else
constexpr int kKeep = 16384;
#endif

struct FreeBlock {
    FreeBlock* next;
};

struct BlockCache {
    FreeBlock* head[kClasses] = {};
    int count[kClasses] = {};
    // Cleared as the thread ends; what is freed later (by static objects
    // at process exit) goes straight back to the pool.
    bool alive = true;

    ~BlockCache()
    {
        alive = false;
        for (FreeBlock*& h : head)
            while (h != nullptr) {
                FreeBlock* const b = h;
                h = b->next;
                IgcAllocPoolCDT::Free(b);
            }
    }
};

thread_local BlockCache tBlocks;

}  // namespace

void* IgcScan_detail::Alloc(std::size_t size)
{
    std::size_t const c = (size + kGrain - 1) / kGrain - 1;
    if (c >= kClasses)
        return IgcAllocPoolCDT::Alloc(size);
    BlockCache& cache = tBlocks;
    if (FreeBlock* const b = cache.alive ? cache.head[c] : nullptr) {
        cache.head[c] = b->next;
        --cache.count[c];
        return b;
    }
    // The whole class size, so that the block can serve any size of its class.
    return IgcAllocPoolCDT::Alloc((c + 1) * kGrain);
}

void IgcScan_detail::Free(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
    std::size_t const c = (size + kGrain - 1) / kGrain - 1;
    if (c < kClasses) {
        BlockCache& cache = tBlocks;
        if (cache.alive && cache.count[c] < kKeep) {
            auto* const b = static_cast<FreeBlock*>(block);
            b->next = cache.head[c];
            cache.head[c] = b;
            ++cache.count[c];
            return;
        }
    }
    IgcAllocPoolCDT::Free(block);
}

// ---- Spans --------------------------------------------------------------------

IgcSpan::~IgcSpan()
{
    delete[] values;
    dropCaches();
}

void IgcSpan::dropCaches() noexcept
{
    delete[] cache8;
    delete[] cache16;
    cache8 = nullptr;
    cache16 = nullptr;
}

IgcSpan& IgcSpan::operator=(IgcSpan const& o)
{
    if (this == &o)
        return *this;
    delete[] values;
    values = nullptr;
    dropCaches();
    x0 = std::trunc(o.x0);
    x1 = std::trunc(o.x1);
    if (o.values != nullptr) {
        std::ptrdiff_t const n = width();
        std::unique_ptr<double[]> v(new double[n]);
        std::unique_ptr<uint8_t[]> c8(o.cache8 != nullptr ? new uint8_t[n] : nullptr);
        std::unique_ptr<uint16_t[]> c16(o.cache16 != nullptr ? new uint16_t[n] : nullptr);
        std::memcpy(v.get(), o.values, sizeof(double) * n);
        if (c8)
            std::memcpy(c8.get(), o.cache8, n);
        if (c16)
            std::memcpy(c16.get(), o.cache16, sizeof(uint16_t) * n);
        values = v.release();
        cache8 = c8.release();
        cache16 = c16.release();
    }
    return *this;
}

namespace {
template <class T, int Max>
T* MakeCache(double const* values, std::ptrdiff_t n)
{
    T* const c = new T[n];
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double const v = values[i];
        c[i] = v < 0 ? T(0) : v > 1 ? T(Max) : static_cast<T>(v * Max);
    }
    return c;
}
}  // namespace

uint8_t const* IgcSpan::values8() const
{
    if (values == nullptr)
        return nullptr;
    if (cache8 == nullptr)
        cache8 = MakeCache<uint8_t, 255>(values, width());
    return cache8;
}

uint16_t const* IgcSpan::values16() const
{
    if (values == nullptr)
        return nullptr;
    if (cache16 == nullptr)
        cache16 = MakeCache<uint16_t, 65535>(values, width());
    return cache16;
}

void IgcSpan::solidValues(double h)
{
    std::ptrdiff_t const n = width();
    double* const v = new double[n];
    std::fill(v, v + n, h);
    delete[] values;
    values = v;
    dropCaches();
}

IgcSpan* IgcSpan::splitSpan(int x)
{
    double const start = std::trunc(x0);
    std::ptrdiff_t const left = static_cast<std::ptrdiff_t>(x - start);
    std::ptrdiff_t const right = static_cast<std::ptrdiff_t>(x1 - x);
    if (values == nullptr) {
        IgcSpan* const s = new IgcSpan(start, x);
        x0 = x;
        dropCaches();
        return s;
    }
    std::unique_ptr<double[]> a(new double[left]);
    std::unique_ptr<double[]> b(new double[right]);
    std::memcpy(a.get(), values, sizeof(double) * left);
    std::memcpy(b.get(), values + left, sizeof(double) * right);
    IgcSpan* const s = new IgcSpan(start, x, a.get());
    a.release();
    delete[] values;
    values = b.release();
    x0 = x;
    // The caches described the whole span.
    dropCaches();
    return s;
}

void IgcSpanList::flush() noexcept
{
    while (IgcSpan* const s = removeHead())
        delete s;
}

void IgcEdgeList::flush() noexcept
{
    while (IgcEdge* const e = removeHead())
        delete e;
}

void IgcIsectList::flush() noexcept
{
    while (IgcIsect* const i = removeHead())
        delete i;
}

// ---- Construction and loading ----------------------------------------------

IgcScanConverter::IgcScanConverter(IgcPath p) : path(std::move(p))
{
    // A member lock: its storage is not zero-filled, so set it up now.
    lock.initStatic();
    if (!path.closed())
        path = path.closeAll();
    if (path.curved())
        path = path.flatten(0.1);
    fill = path.fill();
    IgcFRect const b = path.boundRect();
    if (!Finite(b.mn()) || !Finite(b.mx()) || !AllFinite(path)) {
        path = IgcPath();
        bounds = IgcRect();
    } else {
        bounds = IgcRect::FromCorners(IgcXY(ClampRow(std::floor(b.mn().x)), ClampRow(std::floor(b.mn().y))),
                                      IgcXY(ClampRow(std::ceil(b.mx().x)), ClampRow(std::ceil(b.mx().y))));
    }
    y = bounds.mn().y;
}

IgcScanConverter::~IgcScanConverter()
{
    edges.flush();
    active.flush();
    crossings.flush();
    lock.uninitNonStatic();
}

void IgcScanConverter::initMT()
{
    if (loaded.load(std::memory_order_acquire) != 0)
        return;
    IgcLocker<IgcMutex_Static__> hold(lock);
    if (loaded.load(std::memory_order_relaxed) != 0)
        return;
    try {
        L_loadPathEdges();
    } catch (...) {
        // Half a path would be loaded again on the next request.
        edges.flush();
        throw;
    }
    path = IgcPath();
    loaded.store(1, std::memory_order_release);
}

void IgcScanConverter::L_loadPathEdges()
{
    for (IgcContour const* c = path.body()->contours().first(); c != nullptr; c = c->next())
        for (IgcContourSegment const* s = c->body()->segments().first(); s != nullptr; s = s->next())
            L_addPathEdge_(s->pointFirst(), s->pointLast());
    edges.sortAll();
}

void IgcScanConverter::L_addModeEdge_(IgcFXY p, IgcFXY q)
{
    if (antialias != 0)
        L_addPathEdgeAA(p, q);
    else
        L_addPathEdgePS(p, q);
}

void IgcScanConverter::L_addPathEdge_(IgcFXY p, IgcFXY q)
{
    double const X0 = bounds.mn().x, X1 = bounds.mx().x;
    double const Y0 = bounds.mn().y, Y1 = bounds.mx().y;
    auto inside = [&](IgcFXY a) { return a.x >= X0 && a.x <= X1 && a.y >= Y0 && a.y <= Y1; };
    if (inside(p) && inside(q)) {
        L_addModeEdge_(p, q);
        return;
    }
    // Only a path beyond the converter's range gets here. Rows outside the
    // bounds are never produced: their parts go.
    if ((p.y <= Y0 && q.y <= Y0) || (p.y >= Y1 && q.y >= Y1))
        return;
    IgcFXY const po = p, qo = q;
    if (po.y < Y0)
        p = At(po, qo, IgcCoordIndex_Y, Y0);
    else if (po.y > Y1)
        p = At(po, qo, IgcCoordIndex_Y, Y1);
    if (qo.y < Y0)
        q = At(po, qo, IgcCoordIndex_Y, Y0);
    else if (qo.y > Y1)
        q = At(po, qo, IgcCoordIndex_Y, Y1);
    // Columns outside are folded onto the nearer bound: a piece beyond it
    // becomes a vertical edge on it, which leaves the winding of every point
    // inside as it was.
    // In order along the segment.
    IgcFXY pts[4] = {p};
    int n = 1;
    double const xs[2] = {p.x < q.x ? X0 : X1, p.x < q.x ? X1 : X0};
    for (double xb : xs)
        if (std::min(p.x, q.x) < xb && xb < std::max(p.x, q.x))
            pts[n++] = At(p, q, IgcCoordIndex_X, xb);
    pts[n++] = q;
    for (int i = 0; i + 1 < n; ++i) {
        IgcFXY a = pts[i], b = pts[i + 1];
        a.x = std::clamp(a.x, X0, X1);
        b.x = std::clamp(b.x, X0, X1);
        L_addModeEdge_(a, b);
    }
}

// ---- Row requests -------------------------------------------------------------

bool IgcScanConverter::get(IgcSpanList& list)
{
    initMT();
    list.flush();
    return antialias != 0 ? getAA(list) : getPS(list);
}

bool IgcScanConverter::getMT(IgcSpanList& list)
{
    initMT();
    for (;;) {
        list.flush();
        // The jump over rows without edges is taken with the row, under the
        // same hold of the lock.
        if (!(antialias != 0 ? getAA_(list, true) : getPS_(list, true)))
            return false;
        if (!list.isEmpty())
            return true;
    }
}

void IgcScanConverter::skipTo(int row)
{
    initMT();
    IgcLocker<IgcMutex_Static__> hold(lock);
    int const limit = std::min(row, bounds.mx().y);
    // Rows where no edge begins are passed over in one step, whatever their
    // number; only the rows where edges begin are swept one by one.
    while (y < limit) {
        int next = limit;
        if (IgcEdge const* e = edges.first())
            next = std::min(next, L_firstRow_(*e));
        if (next > y) {
            L_advanceRows_(next - y);
            y = next;
        } else {
            L_advanceRow_();
        }
    }
}

int IgcScanConverter::L_firstRow_(IgcEdge const& e) const noexcept
{
    // An anti-aliased edge is loaded on the row holding its upper end, a
    // point-sampled one on the whole row it begins on; both lie inside the
    // bounds, so the row fits an int.
    return static_cast<int>(std::floor(e.y0));
}

void IgcScanConverter::L_advanceRows_(int k)
{
    if (antialias != 0) {
        IgcEdge* e = active.first();
        while (e != nullptr) {
            IgcEdge* const following = e->next();
            auto* a = static_cast<IgcActiveEdge*>(e);
            if (k > a->steps) {
                a->remove();
                delete a;
            } else {
                a->x0 += k * a->dx;
                a->y0 += k * a->dy;
                a->steps -= k;
                if (a->steps == 0) {
                    a->x1 = a->end.x;
                    a->y1 = a->end.y;
                } else {
                    a->x1 = a->x0 + a->dx;
                    a->y1 = a->y0 + a->dy;
                }
            }
            e = following;
        }
        return;
    }
    IgcIsect* i = crossings.first();
    while (i != nullptr) {
        IgcIsect* const following = i->next();
        auto* a = static_cast<IgcActiveIsect*>(i);
        if (k > a->steps) {
            a->remove();
            delete a;
        } else if (k == a->steps) {
            a->point = a->end;
            a->steps = 0;
        } else {
            a->point.x += k * a->dx;
            a->point.y += k;
            a->steps -= k;
        }
        i = following;
    }
}

void IgcScanConverter::L_advanceRow_()
{
    double const r = y;
    ++y;
    if (antialias != 0) {
        L_loadActiveEdges(r, r + 1);
        L_stepActiveEdges(r + 1);
    } else {
        L_loadActiveIsects(r);
        L_stepActiveIsects(r);
    }
}

void IgcScanConverter::L_skipEmptyRows_(int limit)
{
    if (y >= limit)
        return;
    if (antialias != 0 ? !active.isEmpty() : !crossings.isEmpty())
        return;
    int next = limit;
    if (IgcEdge const* e = edges.first())
        next = std::min(next, L_firstRow_(*e));
    if (next > y)
        y = next;
}
