#pragma once
// What the image-history tests build on: a leaf that changes a given
// rectangle (its clones say whose clone they are), a receiver that records
// every change notice, and the module held for one test.

#include "Igc/IgcBag.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfAnchor_Solid.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLeafNode.h"
#include "ImfStateTestKit.h"
#include "Irs/IrsPixelValue.h"

#include <string>
#include <vector>

// A leaf whose delta area is `delta`; `tag` names it in failure messages and
// survives cloning. `failFreeze` makes its freeze raise.
class ImfTestHistLeaf : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<ImfTestHistLeaf>;

    static Ptr Create(std::string tag, IgcRect const& delta = IgcRect())
    {
        Ptr p(new ImfTestHistLeaf);
        p->tag = std::move(tag);
        p->delta = delta;
        return p;
    }

    int tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    IgcSmartPointer<ImfNode> clone_() const override
    {
        if (noClone)
            return nullptr;
        Ptr c = Create(tag, delta);
        c->cloneOf = this;
        return c;
    }
    void freeze() override
    {
        if (failFreeze)
            IgcThrow(new IgcEx_LogicError("test leaf refuses to freeze", IGC_WHERE));
        ImfLeafNode::deltaArea(delta.isEmpty() ? IgcRectArea() : IgcRectArea(delta));
        ImfLeafNode::freeze();
    }
    IgcSmartPointer<ImfNode> realize_() override { return realized; }
    void nodeAttachReceiver(IgcReceiver* r) override { receiver = r; }
    void nodeDetachReceiver(IgcReceiver* r) override
    {
        if (receiver == r)
            receiver = nullptr;
    }

    // Sets the clip path into the leaf's own properties (before freezing).
    void clipPath(IgcPath const& p)
    {
        ImfNode::props().bag()->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), p));
    }

    std::string tag;
    IgcRect delta;
    ImfTestHistLeaf const* cloneOf = nullptr;  // for identity only
    IgcReceiver* receiver = nullptr;           // the image attached to it
    IgcSmartPointer<ImfNode> realized;         // what realize_ answers
    bool failFreeze = false;
    bool noClone = false;  // clone_ gives none, as anchors do
};

// Every change notice, copied.
class ImfTestRecorder : public IgcReceiver {
public:
    struct Notice {
        ImfImage* img;
        IgcRectArea area;
        IgcReceiver* r;
        ImfMsgNotifyDelta::OpType op;
    };

    void receive(IgcMessage const& msg) override
    {
        if (auto const* d = dynamic_cast<ImfMsgNotifyDelta const*>(&msg))
            notices.push_back({d->img_, d->area_, d->r_, d->opType_});
        else
            ++others;
    }

    std::vector<Notice> notices;
    int others = 0;
};

// A closed rectangle contour.
inline IgcPath ImfTestRectPath(double x0, double y0, double x1, double y1)
{
    IgcPath p;
    p.moveto(IgcFXY(x0, y0));
    p.lineto(IgcFXY(x1, y0));
    p.lineto(IgcFXY(x1, y1));
    p.lineto(IgcFXY(x0, y1));
    p.closepath();
    return p;
}

inline IgcRectArea ImfTestArea(IgcRect const& r) { return r.isEmpty() ? IgcRectArea() : IgcRectArea(r); }

// The module up for one test.
struct ImfTestModule {
    ImfTestModule() { ImfCore::Grab(); }
    ~ImfTestModule() { ImfCore::Drop(); }
};
