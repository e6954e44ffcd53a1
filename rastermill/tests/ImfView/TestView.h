#pragma once
// A view whose window is a canvas in memory, in layer coordinates, over a
// background that is not black (so a write of black shows). Every virtual
// call is logged with its arguments under a lock, every write must land
// inside the canvas (and its rectangle is kept), and a test chooses what
// pixelType_, restore_, viewChanged_ and interruptSyncUpdate_ answer.
// Areas the view hands over in view coordinates (background, trash) are
// drawn at layer scale; a raster of a coarser scale is drawn enlarged, as
// a window shows a preview.

#include "ImfView/ImfView.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsSpec.h"
#include "Irs/Vcc.h"

#include <gtest/gtest.h>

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
    // A placement gives the window a fresh canvas over the new layer
    // rectangle, as a client's window follows its view.
    bool followView = false;

    // A fresh canvas over r, all background.
    void canvas(IgcRect const& r)
    {
        std::lock_guard<std::mutex> g(mutex_);
        canvas_ = IrsCreateStandard(IrsSpec(pixelType, r, 1.0), nullptr);
        canvas_.fill(BgA, BgB, BgC, 0, 0);
    }
    IrsRas const& canvas() const { return canvas_; }
    // The rectangles written into the canvas (layer coordinates).
    std::vector<IgcRect> writes() const
    {
        std::lock_guard<std::mutex> g(mutex_);
        return writes_;
    }
    void clearWrites()
    {
        std::lock_guard<std::mutex> g(mutex_);
        writes_.clear();
    }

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
        if (scale == layerScale())
            write(ras);
        else
            writeEnlarged(ras, scale, clip);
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
        for (IgcRect const& v : area) {
            IgcRect const r = ToLayer(v, layerRelS());
            inside(r);
            writes_.push_back(r);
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
        if (followView)
            canvas(layerRect());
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

    // View to layer coordinates, outward.
    static IgcRect ToLayer(IgcRect const& v, int k)
    {
        if (k == 1)
            return v;
        auto down = [k](int a) { return a >= 0 ? a / k : -((-a + k - 1) / k); };
        auto up = [k](int a) { return a >= 0 ? (a + k - 1) / k : -(-a / k); };
        return IgcRect::FromCorners(IgcXY(down(v.mn().x), down(v.mn().y)), IgcXY(up(v.mx().x), up(v.mx().y)));
    }

    static IgcRect Meet(IgcRect r, IgcRect const& o)
    {
        r.intersect1D(o, IgcCoordIndex_X);
        r.intersect1D(o, IgcCoordIndex_Y);
        return r;
    }

    void write(IrsRasConst const& src)
    {
        std::lock_guard<std::mutex> g(mutex_);
        inside(src.rect());
        writes_.push_back(src.rect());
        IrsRas dst = canvas_;
        IgcRect const r = Meet(src.rect(), dst.rect());
        if (r.isEmpty())
            return;
        dst.rect(r);
        if (src.bufRawConst()->pixelType().id() == dst.bufRawConst()->pixelType().id())
            dst.copyFrom(src);
        else
            dst.convertFrom(src, Irs::DitherNearest);
    }

    // A raster of scale `scale` below the layer scale, each pixel drawn as
    // a block, inside the clip (view coordinates) when there is one.
    void writeEnlarged(IrsRasConst const& src, double scale, IgcRect const* clip)
    {
        int const k = static_cast<int>(layerScale() / scale);
        if (k < 1 || layerScale() / scale != k) {
            ADD_FAILURE() << "a raster of scale " << scale << " at layer scale " << layerScale();
            return;
        }
        IgcRect r = IgcRect::FromCorners(IgcXY(src.rect().mn().x * k, src.rect().mn().y * k),
                                          IgcXY(src.rect().mx().x * k, src.rect().mx().y * k));
        if (clip)
            r = Meet(r, ToLayer(*clip, layerRelS()));
        std::lock_guard<std::mutex> g(mutex_);
        inside(r);
        r = Meet(r, canvas_.rect());
        if (r.isEmpty())
            return;
        writes_.push_back(r);
        IrsRas dst = canvas_;
        dst.rect(r);
        IrsRasConst from = src;
        IrsRas converted;
        if (src.bufRawConst()->pixelType().id() != dst.bufRawConst()->pixelType().id()) {
            converted = IrsCreateStandard(IrsSpec(pixelType, src.rect(), src.scale()), nullptr);
            converted.convertFrom(src, Irs::DitherNearest);
            from = converted;
        }
        dst.scaleUpFrom(from, k);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    std::vector<IgcRect> writes_;
    IrsRas canvas_;
};
