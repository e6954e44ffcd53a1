#pragma once
// A frozen test state whose tile runs, supplies and encodings a test sets,
// raster suppliers over given rasters, a test-only encoded store kind with a
// fake JPEG codec, and running a node through the work graph.

#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace ImfTileTest {

using Iter = IgcWorkSupplierList__::Iter;

// Steps the scheduler by hand until the graph is done (bounded).
inline void StepAll()
{
    for (int i = 0; i < 100000 && IgcWork::Step() == IgcWork::GraphNotDone; ++i) {
    }
}

// Starts the work module without workers (a waiter steps the scheduler
// itself) and stops it at the end.
class Module {
public:
    explicit Module(int workers = 0)
    {
        IgcWork__::SchedulerSafe().numWorkers(workers);
        IgcWork_Grab();
    }
    // What the test released is taken apart by its messages first.
    ~Module()
    {
        StepAll();
        IgcWork_Drop();
    }
    Module(Module const&) = delete;
    Module& operator=(Module const&) = delete;
};

inline IgcPri Pri(int rank = 3) { return IgcWork::Make(rank, 0); }

// Whether the node completed, run through a waiter.
inline bool RunToDone(IgcWorkNode* n)
{
    IgcWaiter w(n);
    return w.wait(Pri());
}

class TState : public ImfImageState {
public:
    explicit TState(IgcXY dim, Irs::PixelTypeId pt = Irs::RGB)
    {
        p_.bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
        p_.bag()->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(pt)));
    }

    int tileRun(ImfTile& t, Iter b, Iter e) override
    {
        runs.fetch_add(1);
        lastRangeEmpty = b == e;
        sawBackground = t.hasBackground();
        if (onRun)
            return onRun(t, b, e);
        return 0;
    }
    ImfImageProps& props_() override { return p_; }
    int tileEncoding_(double) const override { return encoding; }
    bool tileNeedsBackground(ImfTile&) const override { return needsBg; }
    void getRasSuppliers_(IgcWorkSupplierList& l, ImfRasSupplierSpec const& spec) const override
    {
        specs.push_back(spec);
        if (supply)
            supply(l, spec);
        else
            ImfImageState::getRasSuppliers_(l, spec);
    }

    std::atomic<int> runs{0};
    std::atomic<bool> lastRangeEmpty{false};
    std::atomic<bool> sawBackground{false};
    std::function<int(ImfTile&, Iter, Iter)> onRun;
    std::function<void(IgcWorkSupplierList&, ImfRasSupplierSpec const&)> supply;
    mutable std::vector<ImfRasSupplierSpec> specs;
    int encoding = ImfTileAddr::EncodingNone;
    bool needsBg = false;

private:
    ImfImageProps p_;
};

inline IgcSmartPointer<TState> Frozen(IgcXY dim, Irs::PixelTypeId pt = Irs::RGB)
{
    IgcSmartPointer<TState> s(new TState(dim, pt));
    s->freeze();
    return s;
}

inline ImfTileAddr Addr(ImfImageState const* s, double scale, int x, int y, IgcXY size = IgcXY(128, 128),
                        Irs::PixelTypeId pt = Irs::RGB, int enc = ImfTileAddr::EncodingNone)
{
    return ImfTileAddr(ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), size), s, IrsPixelType(pt),
                       static_cast<ImfTileAddr::Encoding>(enc));
}

// A supplier whose result is a given raster; done on its first run.
class RasSupplier : public ImfRasSupplier {
public:
    explicit RasSupplier(IrsRasConst r) : r_(std::move(r)) {}
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException>) override {}
    bool hasPurgeableMem() const override { return false; }
    int run_(Iter, Iter) override
    {
        runs.fetch_add(1);
        return 0;
    }
    std::atomic<int> runs{0};

protected:
    IrsRasConst ras_() const override { return r_; }

private:
    IrsRasConst r_;
};

// A raster of type pt over rect whose pixel (x, y) holds a formula of its
// position in every component.
inline IrsRas Pattern(Irs::PixelTypeId pt, IgcRect const& rect, double scale = 1.0)
{
    IrsRas r = IrsCreateStandard(IrsSpec(IrsPixelType(pt), rect, scale), nullptr);
    for (int y = rect.mn().y; y < rect.mx().y; ++y)
        for (int x = rect.mn().x; x < rect.mx().x; ++x) {
            int const v = (x * 7 + y * 13) & 0xff;
            r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), IrsPixelValue(IrsPixelType(pt), v, 255 - v, v / 2, 0, 0));
        }
    return r;
}

inline IrsPixelValue At(IrsRasConst const& r, int x, int y)
{
    return r.pixelValue(IgcUnitSquare(x, y));
}

// Test-only encoded store: a standard store that says its pixels are
// encoded; decoding copies the pixels it was made from. Counts freezes.
class FakeEncodedBuf : public IrsBuf_Standard {
public:
    FakeEncodedBuf(IrsRasConst const& plain)
        : IrsBuf_Standard(IrsSpec(plain.bufRawConst()->pixelType(), plain.rect(), plain.scale()), IgcXY(0, 0),
                          nullptr),
          plain_(plain)
    {
    }
    int freezes = 0;

private:
    // As a JPEG store answers: contents, no alpha.
    ValueCase valueCase_() const override { return Encoded; }
    bool hasContents_() const override { return true; }
    bool alphaEnabled_() const override { return false; }
    void freeze_() override { ++freezes; }
    IgcSmartPointer<IrsBuf> makeDecoded_(IgcSmartPointer<IgcAllocator> a) const override
    {
        IrsRas const d = IrsCreateStandard(IrsSpec(plain_.bufRawConst()->pixelType(), plain_.rect(), plain_.scale()),
                                           std::move(a));
        d.copyFrom(plain_);
        return d.buf();
    }
    IrsRasConst plain_;
};

// An encoded raster over plain's rect, placed as plain is.
inline IrsRas Encoded(IrsRasConst const& plain)
{
    IrsRas r(IgcSmartPointer<IrsBuf>(new FakeEncodedBuf(plain)));
    r.pos(plain.rect().mn());
    r.rect(plain.rect());
    return r;
}

inline FakeEncodedBuf* FakeOf(IrsRasConst const& r)
{
    return dynamic_cast<FakeEncodedBuf*>(const_cast<IrsBuf*>(r.bufRawConst()));
}

// Records the qualities it is asked for; installed for its lifetime.
class FakeJpegCodec : public ImfTile_JpegCodec {
public:
    FakeJpegCodec() { ImfTile::JpegCodec(this); }
    ~FakeJpegCodec() override { ImfTile::JpegCodec(nullptr); }
    bool isJpeg(IrsRasConst const& r) const override { return FakeOf(r) != nullptr; }
    IrsRas encode(IrsRasConst const& r, int quality, IgcSmartPointer<IgcAllocator> const&) const override
    {
        qualities.push_back(quality);
        if (r.bufRawConst()->isEncoded())
            ++encodedInputs;
        return Encoded(r);
    }
    mutable std::vector<int> qualities;
    mutable int encodedInputs = 0;
};

template <class E, class F>
std::string Raises(F f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
        EXPECT_NE(dynamic_cast<E const*>(e), nullptr) << e->what();
        return e->what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

}  // namespace ImfTileTest
