#pragma once
// What the layer-state list tests build on: props of a pixel type, frozen
// test states, and lists made in the makers' calling order.

#include "ImfStateTestKit.h"

#include "Igc/IgcKey.h"
#include "ImfCore/ImfLayerStateList.h"
#include "Irs/IrsPixelType.h"

#include <utility>
#include <vector>

// Props whose own bag names a pixel type (and, when given, a dimension).
struct ImfTestProps {
    explicit ImfTestProps(Irs::PixelTypeId pt = Irs::RGB)
    {
        p.bag()->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(pt)));
    }
    ImfImageProps p;
};

// A frozen test state of a dimension and pixel type.
inline ImfTestLeafPtr ImfTestState(IgcXY dim, Irs::PixelTypeId pt = Irs::RGB)
{
    ImfTestLeafPtr s = new ImfTestLeaf(dim, pt);
    s->freeze();
    return s;
}

inline ImfLayerAttr ImfTestAttr(int opacity = 255, IgcXY at = IgcXY(0, 0), int viewOpacity = 255)
{
    ImfLayerAttr a;
    a.opacity(opacity);
    a.viewOpacity(viewOpacity);
    a.xy(at);
    return a;
}

using ImfTestLayers = std::vector<std::pair<IgcSmartPointer<ImfImageState>, ImfLayerAttr>>;

// A prototype filled bottom first, each layer state normalised.
inline IgcSmartPointer<ImfLayerStateListProto> ImfTestProto(ImfImageProps const& props, ImfTestLayers const& layers)
{
    IgcSmartPointer<ImfLayerStateListProto> p = new ImfLayerStateListProto;
    p->init_(props);
    for (auto const& [state, attr] : layers) {
        ImfLayerState::Ptr const ls = new ImfLayerState(state, attr);
        ls->normalize();
        p->add_(ls);
    }
    return p;
}

inline ImfLayerStateList::Ptr ImfTestIntern(ImfImageProps const& props, ImfTestLayers const& layers)
{
    ImfLayerStateList::Ptr out;
    ImfTestProto(props, layers)->coalesce(out);
    return out;
}

// Whether the interned table holds that list.
inline bool ImfTestInTable(ImfLayerStateList__ const* list)
{
    for (IgcSmallHashTableIter i = ImfLayerStateList__::HashTable.begin(); i.element != nullptr; i.next_())
        if (i.element == static_cast<IgcSmallHashable const*>(list))
            return true;
    return false;
}

inline int ImfTestTableEntries()
{
    int n = 0;
    for (IgcSmallHashTableIter i = ImfLayerStateList__::HashTable.begin(); i.element != nullptr; i.next_())
        ++n;
    return n;
}
