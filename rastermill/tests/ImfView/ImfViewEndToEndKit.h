#pragma once
// What the end-to-end view tests share: images of real pixels (a plain one
// and a three-layer one split around its middle layer), planes of samples
// pulled from an image state or kept as a model, the 2 x 2 reduction, and
// the window an independent formula says the test view must show.

#include "ImfLayerCompositeKit.h"
#include "TestView.h"

#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ImfViewE2E {

// Samples of an image at one scale, row by row, n components a pixel.
struct Plane {
    IgcXY dim;
    int n = 0;
    std::vector<int> v;

    Plane() = default;
    Plane(IgcXY d, int comps) : dim(d), n(comps), v(std::size_t(d.x) * d.y * comps, 0) {}
    int& at(int x, int y, int k) { return v[(std::size_t(y) * dim.x + x) * n + k]; }
    int at(int x, int y, int k) const { return v[(std::size_t(y) * dim.x + x) * n + k]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < dim.x && y < dim.y; }
};

// The first n components of the state's pixels at a scale, pulled through
// the graph in the pixel type.
inline Plane Pull(ImfImage const& img, Irs::PixelTypeId pt, double scale)
{
    IgcXY const dim = img.props().dim(scale);
    int const n = IrsPixelType(pt).numComps();
    Plane p(dim, n);
    IrsRasConst const r = ImfTestPull(*img.stateRef(), IrsPixelType(pt), IgcRect(IgcXY(0, 0), dim), scale);
    if (!r.hasBuf()) {
        ADD_FAILURE() << "the pull failed";
        return p;
    }
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x) {
            ImfTestPx const px = ImfTestRead(r, x, y);
            for (int k = 0; k < n; ++k)
                p.at(x, y, k) = px[k];
        }
    return p;
}

// Each 2 x 2 block's mean, rounded half up (even dimensions).
inline Plane Reduce(Plane const& p)
{
    Plane out(IgcXY(p.dim.x / 2, p.dim.y / 2), p.n);
    for (int y = 0; y < out.dim.y; ++y)
        for (int x = 0; x < out.dim.x; ++x)
            for (int k = 0; k < p.n; ++k)
                out.at(x, y, k) = (p.at(2 * x, 2 * y, k) + p.at(2 * x + 1, 2 * y, k) + p.at(2 * x, 2 * y + 1, k) +
                                   p.at(2 * x + 1, 2 * y + 1, k) + 2) /
                                  4;
    return out;
}

// The plane with every sample inside r complemented, as Invert does.
inline Plane Inverted(Plane p, IgcRect const& r)
{
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            if (p.inside(x, y))
                for (int k = 0; k < p.n; ++k)
                    p.at(x, y, k) = 255 - p.at(x, y, k);
    return p;
}

// An image over a raster whose pixel (x, y) is f(x, y).
template <class F>
ImfImage::Ptr RasterImage(Irs::PixelTypeId pt, IgcXY dim, F f)
{
    return ImfImage::Create(ImfTestRaster(pt, dim, false, [&](int x, int y) { return f(x, y); }));
}

// The three images of the layered case and the pixels of the plain one.
inline ImfTestPx Back(int x, int y) { return {(x * 5 + y * 3) & 255, (x * y) & 255, (200 - x - 2 * y) & 255}; }
inline ImfTestPx Middle(int x, int y) { return {(x * 11) & 255, (y * 9 + x) & 255, ((x ^ y) * 3) & 255}; }
// Binary in 8 x 8 blocks, so that its 2 x 2 reduction stays binary.
inline ImfTestPx Mask(int x, int y) { return {((x / 8 + y / 8) % 3 == 0) ? 255 : 0}; }

// The middle layer's opacity and the front mask layer's colour.
inline constexpr int MiddleOpacity = 200;
inline constexpr int MaskR = 20, MaskG = 200, MaskB = 90;

struct Layered {
    ImfImage::Ptr back, middle, mask, group;
};

inline Layered MakeLayered(IgcXY dim)
{
    Layered l;
    l.back = RasterImage(Irs::RGB, dim, Back);
    l.middle = RasterImage(Irs::RGB, dim, Middle);
    l.mask = RasterImage(Irs::Matte, dim, Mask);
    ImfLayerAttr mid;
    mid.opacity(MiddleOpacity);
    ImfLayerAttr front;
    front.maskColor(ImfColor(MaskR, MaskG, MaskB, 255 - MaskR, 255 - MaskG, 255 - MaskB, 0, 255));
    front.maskColorIsSet(true);
    ImfGroupNode::Ptr const g = new ImfGroupNode;
    g->addFront(IgcSmartPointer<ImfLayer>(new ImfLayer(l.back, ImfLayerAttr())));
    g->addFront(IgcSmartPointer<ImfLayer>(new ImfLayer(l.middle, mid)));
    g->addFront(IgcSmartPointer<ImfLayer>(new ImfLayer(l.mask, front)));
    g->freeze();
    l.group = ImfImage::Create(g.get());
    return l;
}

// The normalised product of two 8-bit values.
inline int N8(int a, int b) { return (a * b + 127) / 255; }

// What the window shows over the layer rectangle `window`, as raw BGR
// samples: the background outside the image; inside, the plain image, or
// the back layer under the middle one at its opacity under the mask
// colour where the mask is set.
struct Expected {
    IgcRect window;
    Plane shown;  // 3 components, B G R, over `window`
};

inline Expected Background(IgcRect const& window)
{
    Expected e{window, Plane(window.mx() - window.mn(), 3)};
    for (int y = 0; y < e.shown.dim.y; ++y)
        for (int x = 0; x < e.shown.dim.x; ++x) {
            e.shown.at(x, y, 0) = TestView::BgA;
            e.shown.at(x, y, 1) = TestView::BgB;
            e.shown.at(x, y, 2) = TestView::BgC;
        }
    return e;
}

inline Expected ShowPlain(IgcRect const& window, Plane const& rgb)
{
    Expected e = Background(window);
    for (int y = 0; y < e.shown.dim.y; ++y)
        for (int x = 0; x < e.shown.dim.x; ++x) {
            int const ix = x + window.mn().x, iy = y + window.mn().y;
            if (!rgb.inside(ix, iy))
                continue;
            for (int k = 0; k < 3; ++k)
                e.shown.at(x, y, k) = rgb.at(ix, iy, 2 - k);
        }
    return e;
}

inline Expected ShowLayered(IgcRect const& window, Plane const& back, Plane const& middle, Plane const& mask)
{
    Expected e = Background(window);
    int const colour[3] = {MaskB, MaskG, MaskR};
    for (int y = 0; y < e.shown.dim.y; ++y)
        for (int x = 0; x < e.shown.dim.x; ++x) {
            int const ix = x + window.mn().x, iy = y + window.mn().y;
            if (!back.inside(ix, iy))
                continue;
            for (int k = 0; k < 3; ++k) {
                int const a = back.at(ix, iy, 2 - k), b = middle.at(ix, iy, 2 - k);
                int const mixed = N8(MiddleOpacity, b) + a - N8(a, MiddleOpacity);
                e.shown.at(x, y, k) = mask.at(ix, iy, 0) == 255 ? colour[k] : mixed;
            }
        }
    return e;
}

// The canvas against the expected window, naming the first mismatch.
inline ::testing::AssertionResult Shows(TestView const& v, Expected const& e)
{
    IrsRasConst const c = v.canvas();
    if (c.rect() != e.window)
        return ::testing::AssertionFailure() << "the canvas covers " << c.rect() << ", not " << e.window;
    int wrong = 0;
    IgcXY lo(1 << 30, 1 << 30), hi(-(1 << 30), -(1 << 30));
    ::testing::AssertionResult out = ::testing::AssertionSuccess();
    for (int y = 0; y < e.shown.dim.y; ++y)
        for (int x = 0; x < e.shown.dim.x; ++x) {
            int const wx = x + e.window.mn().x, wy = y + e.window.mn().y;
            ImfTestPx const got = ImfTestRead(c, wx, wy);
            if (got[0] == e.shown.at(x, y, 0) && got[1] == e.shown.at(x, y, 1) && got[2] == e.shown.at(x, y, 2))
                continue;
            lo = IgcXY(std::min(lo.x, wx), std::min(lo.y, wy));
            hi = IgcXY(std::max(hi.x, wx + 1), std::max(hi.y, wy + 1));
            if (wrong++ == 0)
                out = ::testing::AssertionFailure()
                      << "pixel " << wx << "," << wy << " shows " << got[0] << " " << got[1] << " " << got[2]
                      << ", wanted " << e.shown.at(x, y, 0) << " " << e.shown.at(x, y, 1) << " "
                      << e.shown.at(x, y, 2);
        }
    if (wrong > 0)
        out << " (" << wrong << " pixels differ, within " << lo << "-" << hi << ")";
    return out;
}

}  // namespace ImfViewE2E
