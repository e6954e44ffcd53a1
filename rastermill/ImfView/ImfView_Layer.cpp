#include "ImfView/ImfView_Layer.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLayer.h"

namespace {
[[noreturn]] void notYet(char const* what)
{
    IgcThrow(new IgcEx_LogicError(what, IGC_WHERE));
}
}  // namespace

ImfBufUpdateMessage::~ImfBufUpdateMessage() = default;

ImfView_Layer::ImfView_Layer(ImfView* v) : view_(v)
{
    bufLock.initNonStatic();
}

ImfView_Layer::~ImfView_Layer()
{
    delete attr_;
    bufLock.uninitNonStatic();
}

void ImfView_Layer::setWhichLayer() {}
char const* ImfView_Layer::layerName() const noexcept { return whichLayer == 1 ? "Under" : whichLayer == 2 ? "Edit" : "Over"; }
bool ImfView_Layer::attrIsOpaque() const { notYet("attrIsOpaque"); }
int ImfView_Layer::attrEffectiveOpacity() const { notYet("attrEffectiveOpacity"); }
IgcXY ImfView_Layer::attrXY() const { notYet("attrXY"); }
void ImfView_Layer::image(ImfImage*, ImfLayerAttr const*) { notYet("image"); }
void ImfView_Layer::receive(IgcMessage const&) {}
void ImfView_Layer::notifyDelta(ImfMsgNotifyDelta const&) { notYet("notifyDelta"); }
void ImfView_Layer::isProxy(bool) { notYet("isProxy"); }
void ImfView_Layer::deleteBuf() { notYet("deleteBuf"); }
IrsRas const& ImfView_Layer::ras() { notYet("ras"); }
void ImfView_Layer::L_resetBuf() { notYet("L_resetBuf"); }
void ImfView_Layer::resetBuf() { notYet("resetBuf"); }
void ImfView_Layer::resizeBuf() { notYet("resizeBuf"); }
void ImfView_Layer::repositionBuf() { notYet("repositionBuf"); }
void ImfView_Layer::repairOn() {}
void ImfView_Layer::repairOff() {}
void ImfView_Layer::test_wait() {}
IrsPixelType ImfView_Layer::pixelType() const { notYet("pixelType"); }
IgcXY ImfView_Layer::layerToLayerOff(IgcXY) const { notYet("layerToLayerOff"); }
IgcRect ImfView_Layer::layerToLayerOff(IgcRect const&) const { notYet("layerToLayerOff"); }
IgcRectArea ImfView_Layer::layerToLayerOff(IgcRectArea const&) const { notYet("layerToLayerOff"); }
IgcXY ImfView_Layer::layerOffToLayer(IgcXY) const { notYet("layerOffToLayer"); }
IgcRect ImfView_Layer::layerOffToLayer(IgcRect const&) const { notYet("layerOffToLayer"); }
IgcRectArea ImfView_Layer::layerOffToLayer(IgcRectArea const&) const { notYet("layerOffToLayer"); }
double ImfView_Layer::layerScale() const { notYet("layerScale"); }
int32_t ImfView_Layer::layerRelS() const { notYet("layerRelS"); }
IgcXY ImfView_Layer::layerFocus() const { notYet("layerFocus"); }
IgcRect ImfView_Layer::layerRect() const { notYet("layerRect"); }
IgcRect ImfView_Layer::layerRectPad() const { notYet("layerRectPad"); }
IgcXY ImfView_Layer::layerPos() const { notYet("layerPos"); }
