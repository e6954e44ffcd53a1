#pragma once
// A view whose window is a canvas in memory, in layer coordinates, over a
// background that is not black (so a write of black shows). Every virtual
// call is logged with its arguments under a lock, every write must land
// inside the canvas, and a test chooses what pixelType_, restore_,
// viewChanged_ and interruptSyncUpdate_ answer. putScaled_ brings a raster
// of another scale to the layer scale (whole factors: replicated or block
// means) and writes only inside its clip, given in view coordinates.

#include "ImfView/ImfView.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsSpec.h"
#include "Irs/Vcc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class TestView : public ImfView {
public:
    // The background's raw samples, in the order the window type lays them out.
    static constexpr int BgA = 40, BgB = 80, BgC = 120;

    explicit TestView(IgcRect const& window = IgcRect(IgcXY(0, 0), IgcXY(64, 64))) { canvas(window); }
    // No tile repair may reach this window once it starts going away.
    ~TestView() override
    {
        for (ImfView_Layer* l : {&underLayer(), &editLayer(), &overLayer()})
            l->repairOff();
    }

    // ---- what the test chooses
    IrsPixelType pixelType = IrsPixelType(Irs::BGR);
    std::optional<IgcRectArea> restoreAnswer;
    bool viewChangedAnswer = false;
    bool interruptAnswer = false;
    // The colour space of the rasters of new ports (none when null).
    IgcSmartPointer<VccColorSpace> portSpace;

    // A fresh canvas over r, all background.
    void canvas(IgcRect const& r)
    {
        std::lock_guard<std::mutex> g(mutex_);
        canvas_ = IrsCreateStandard(IrsSpec(pixelType, r, 1.0), nullptr);
        canvas_.fill(BgA, BgB, BgC, 0, 0);
    }
    IrsRas const& canvas() const { return canvas_; }

    std::vector<std::string> log() const
    {
        std::lock_guard<std::mutex> g(mutex_);
        return log_;
    }
    void clearLog()
    {
        std::lock_guard<std::mutex> g(mutex_);
        log_.clear();
    }
    // How many entries begin with `name` followed by a blank or the end.
    int calls(std::string const& name) const
    {
        std::lock_guard<std::mutex> g(mutex_);
        int n = 0;
        for (std::string const& e : log_)
            if (e.compare(0, name.size(), name) == 0 && (e.size() == name.size() || e[name.size()] == ' '))
                ++n;
        return n;
    }

    // ---- the window
    void receive(IgcMessage const& m) override
    {
        note("receive");
        ImfView::receive(m);
    }
    void repairOff() override
    {
        note("repairOff");
        ImfView::repairOff();
    }
    void asynchRemainingChanged() override { note("asynchRemainingChanged"); }
    void put_(IrsRas const& ras) override
    {
        note("put_", ras.rect());
        write(ras);
    }
    void putScaled_(IrsRas const& ras, double scale, IgcRect const* clip) override
    {
        std::ostringstream os;
        os << ras.rect() << ' ' << scale << ' ';
        if (clip)
            os << *clip;
        else
            os << "-";
        note("putScaled_", os.str());
        std::optional<IgcRect> within;
        if (clip) {
            double const k = 1.0 / layerRelS();
            within = IgcRect::FromCorners(IgcXY(int(std::floor(clip->mn().x * k)), int(std::floor(clip->mn().y * k))),
                                          IgcXY(int(std::ceil(clip->mx().x * k)), int(std::ceil(clip->mx().y * k))));
        }
        write(AtLayerScale(ras, scale), within);
    }
    void eraseTrash_(IgcRectArea const& area) override
    {
        note("eraseTrash_", area.rect());
        ImfView::eraseTrash_(area);
    }
    void drawBackground_(IgcRectArea const& area) override
    {
        note("drawBackground_", area.rect());
        std::lock_guard<std::mutex> g(mutex_);
        for (IgcRect const& r : area) {
            inside(r);
            canvas_.fill(r, BgA, BgB, BgC, 0, 0);
        }
    }
    IrsPixelType const& pixelType_() override
    {
        note("pixelType_");
        return pixelType;
    }
    IrsRas background_(IgcRect const& r, IrsPixelType const& pt) override
    {
        note("background_", r);
        IrsRas b = IrsCreateStandard(IrsSpec(pt, r, 1.0), nullptr);
        b.fill(BgA, BgB, BgC, 0, 0);
        return b;
    }
    ImfWindowPort* windowPort_(IgcRect const& r, double scale) override
    {
        note("windowPort_", r, scale);
        return new Port(*this, r, scale);
    }
    ImfWindowPort* windowPortWriteOnly_(IgcRect const& r, double scale) override
    {
        note("windowPortWriteOnly_", r, scale);
        return new Port(*this, r, scale);
    }
    bool viewChanged_(IgcRect const& oldRect, double oldScale, IgcRect const* clip) override
    {
        std::ostringstream os;
        os << oldRect << ' ' << oldScale << ' ' << (clip ? "clip" : "-");
        note("viewChanged_", os.str());
        return viewChangedAnswer;
    }
    IgcRectArea restore_(IgcRectArea const& area) override
    {
        note("restore_", area.rect());
        return restoreAnswer ? *restoreAnswer : ImfView::restore_(area);
    }
    bool interruptSyncUpdate_() override
    {
        note("interruptSyncUpdate_");
        return interruptAnswer;
    }
    void is16Bit_(bool on) override
    {
        note("is16Bit_", on ? 1 : 0);
        ImfView::is16Bit_(on);
    }
    void suggestPixelType_(IrsPixelType const& pt) override { note("suggestPixelType_", int(pt.id())); }

private:
    // A port over a raster of its own, copied into the canvas by flush.
    class Port : public ImfWindowPort {
    public:
        Port(TestView& v, IgcRect const& r, double scale) : view_(v), scale_(scale)
        {
            ras(IrsCreateStandard(IrsSpec(v.pixelType, r, scale), nullptr));
            if (v.portSpace)
                ras().buf()->mutateColorSpace(v.portSpace);
        }
        void flush() override
        {
            view_.note("flush", ras().rect());
            view_.write(ras());
        }
        double scale() const override { return scale_; }

    private:
        TestView& view_;
        double scale_;
    };

    template <class... A>
    void note(char const* name, A const&... args)
    {
        std::ostringstream os;
        os << name;
        ((os << ' ' << args), ...);
        std::lock_guard<std::mutex> g(mutex_);
        log_.push_back(os.str());
    }

    // Called with mutex_ held.
    void inside(IgcRect const& r) const
    {
        if (!canvas_.rect().includes(r))
            ADD_FAILURE() << "write at " << r << " outside the window " << canvas_.rect();
    }

    // ras, drawn at `scale`, in the canvas's grid at the layer scale.
    IrsRas AtLayerScale(IrsRas const& ras, double scale)
    {
        double const f = layerScale() / scale;
        if (f == 1.0)
            return ras;
        bool const up = f > 1.0;
        int const k = int(std::lround(up ? f : 1.0 / f));
        if (k < 2 || std::abs((up ? f : 1.0 / f) - k) > 1e-9) {
            ADD_FAILURE() << "putScaled_ at " << scale << " onto layer scale " << layerScale()
                          << ": not a whole factor";
            return ras;
        }
        IgcRect const& s = ras.rect();
        // Downwards only the blocks wholly inside the raster.
        IgcRect const r = up ? IgcRect::FromCorners(IgcXY(s.mn().x * k, s.mn().y * k), IgcXY(s.mx().x * k, s.mx().y * k))
                             : IgcRect::FromCorners(IgcXY(int(std::ceil(s.mn().x / double(k))), int(std::ceil(s.mn().y / double(k)))),
                                                    IgcXY(int(std::floor(s.mx().x / double(k))), int(std::floor(s.mx().y / double(k)))));
        IrsRas out = IrsCreateNormal(IrsSpec(ras.bufRawConst()->pixelType(), r, layerScale()),
                                     ras.bufRawConst()->hasAlpha(), false, nullptr);
        if (up)
            out.scaleUpFrom(ras, k);
        else if (!r.isEmpty())
            out.scaleDownFrom(ras, k);
        return out;
    }

    void write(IrsRasConst const& src, std::optional<IgcRect> const& clip = std::nullopt)
    {
        std::lock_guard<std::mutex> g(mutex_);
        IgcRect r = src.rect();
        if (clip) {
            r.intersect1D(*clip, IgcCoordIndex_X);
            r.intersect1D(*clip, IgcCoordIndex_Y);
        }
        inside(r);
        IrsRas dst = canvas_;
        r.intersect1D(dst.rect(), IgcCoordIndex_X);
        r.intersect1D(dst.rect(), IgcCoordIndex_Y);
        if (r.isEmpty())
            return;
        dst.rect(r);
        dst.copyFrom(src);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    IrsRas canvas_;
};
