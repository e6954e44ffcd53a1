// The adjustment exports: tones and colours. Settings the ops cannot use
// without dividing by zero or reading past their tables are refused here,
// before the frame touches the history; the rest reach the ops unchecked.

#include "client/BrmClient.h"
#include "client/BrmClientEdit.h"

#include "Igc/IgcException.h"
#include "ImfFilter1/ImfOp_BrightnessContrast.h"
#include "ImfFilter1/ImfOp_ColorBalance.h"
#include "ImfFilter1/ImfOp_GammaCorrection.h"
#include "ImfFilter1/ImfOp_HueSaturation.h"
#include "ImfFilter1/ImfOp_LevelsAdjust.h"
#include "ImfFilter1/ImfOp_Posterize.h"
#include "ImfFilter1/ImfOp_SelectiveColor.h"
#include "ImfFilter1/ImfOp_Threshold.h"
#include "ImfOp/ImfOp_ChangePixelType.h"
#include "ImfOp/ImfOp_RemapChannels.h"

#include <algorithm>
#include <cstring>

using BrmEdit::Bare;
using BrmEdit::Frame;
using BrmEdit::Whole;

namespace {

using Area = IgcRectArea const&;

// Builds the op first, then tries the step undone last against it; the new
// op goes when the redone node is kept.
template <class Op, class Same>
void BuiltFirst(Frame& f, IgcSmartPointer<Op> const& op, char const* name, Same&& same)
{
    if (f.reuse<Op>(name, [&](Op const& old) { return same(old, *op); }))
        return;
    f.apply<Op>(op.get(), name);
}

// The tables a Levels call fills: table 0 alone for one record, else one
// per record after the master.
int LevelsTables(int count) { return count == 1 ? 1 : count - 1; }

// The host's gamma setting: 0 to 100 spreads over 1 to 4, -100 to 0 over
// 0.5 to 1.
double GammaOf(int g) { return g >= 0 ? double(g) * 3.0 / 100.0 + 1.0 : 1.0 / (1.0 - double(g) / 100.0); }

}  // namespace

void BrightnessContrast(long view, int brightnessValue, int contrastValue)
{
    double const b = double(brightnessValue) / 100.0, c = double(contrastValue) / 100.0;
    Whole<ImfOp_BrightnessContrast>(
        view, "Brightness/Contrast",
        [=](Area a) { return new ImfOp_BrightnessContrast(a, brightnessValue, contrastValue); },
        [=](ImfOp_BrightnessContrast const& op) { return op.brightness() == b && op.contrast() == c; });
}

void ChangePixelType(long view, long colorMode)
{
    Bare<ImfOp_ChangePixelType>(view, "ChangePixelType", [&](Area) {
        IrsPixelType type;
        switch (static_cast<unsigned long>(colorMode)) {
        case 1:
            type = IrsPixelType(Irs::CMYK);
            break;
        case 2:
            type = IrsPixelType(Irs::BGR);
            break;
        case 3:
            type = IrsPixelType(Irs::WB);
            break;
        case 4:
            type = IrsPixelType(Irs::BW1);
            break;
        default:
            type = BrmEdit::DocOf(view)->image()->node()->props().pixelType();
            break;
        }
        return new ImfOp_ChangePixelType(type);
    });
}

void ColorBalance(long view, int8_t const* colorSettings, bool preserveLuminosity)
{
    Frame f(view);
    // The constructor normalises the settings, so two calls that normalise
    // alike are the same edit.
    IgcSmartPointer<ImfOp_ColorBalance> const op(
        new ImfOp_ColorBalance(BrmEdit::AreaOf(f.doc()), colorSettings, preserveLuminosity ? 1 : 0));
    BuiltFirst(f, op, "Color Balance", [](ImfOp_ColorBalance const& old, ImfOp_ColorBalance const& now) {
        return old.mode() == now.mode() && std::equal(old.settings(), old.settings() + 9, now.settings());
    });
}

void HueSaturation(long view, int hueValue, int saturationValue, int lightnessValue)
{
    Whole<ImfOp_HueSaturation>(
        view, "Hue/Saturation",
        [=](Area) {
            return new ImfOp_HueSaturation(double(hueValue), double(lightnessValue) / 100.0,
                                           double(saturationValue) / 100.0);
        },
        [=](ImfOp_HueSaturation const& op) {
            return op.hue() == hueValue && op.saturation() == saturationValue && op.lightness() == lightnessValue;
        });
}

void SelectiveColor(long view, int8_t const* selectiveColor, int absolute)
{
    Whole<ImfOp_SelectiveColor>(
        view, "Selective Color", [=](Area a) { return new ImfOp_SelectiveColor(a, selectiveColor, absolute); },
        [=](ImfOp_SelectiveColor const& op) {
            return op.relative() == absolute &&
                   std::memcmp(op.colorSettings(), selectiveColor, ImfOp_SelectiveColor::SettingsBytes) == 0;
        });
}

void GammaCorrection(long view, int gammaCorrection)
{
    double const gamma = GammaOf(gammaCorrection);
    Whole<ImfOp_GammaCorrection>(
        view, "Gamma Correction", [=](Area a) { return new ImfOp_GammaCorrection(a, gamma); },
        [=](ImfOp_GammaCorrection const& op) { return op.gamma() == gamma; });
}

void Threshold(long view, int thresholdLevel)
{
    Whole<ImfOp_Threshold>(
        view, "Threshold", [=](Area a) { return new ImfOp_Threshold(a, thresholdLevel); },
        [=](ImfOp_Threshold const& op) { return op.threshold() == thresholdLevel; });
}

void Posterize(long view, int posterizeLevel)
{
    // The table divides by one less than the level count.
    if (posterizeLevel < 2)
        IgcThrow(new IgcEx_Unsupported("Posterize needs at least 2 levels", IGC_WHERE));
    Whole<ImfOp_Posterize>(
        view, "Posterize", [=](Area a) { return new ImfOp_Posterize(a, posterizeLevel); },
        [=](ImfOp_Posterize const& op) { return op.level() == posterizeLevel; });
}

void Levels(long view, int count, ImfOp_DataLevels const* channeldata)
{
    // Four tables and a master: more records have nowhere to go, none
    // leaves the tables undefined, and a record without an input range
    // divides by zero.
    if (count < 1 || count > 5)
        IgcThrow(new IgcEx_Unsupported("Levels takes 1 to 5 records", IGC_WHERE));
    for (int i = 0; i < count; ++i)
        if (channeldata[i].inputLow == channeldata[i].inputHigh)
            IgcThrow(new IgcEx_Unsupported("Levels record with equal shadow and highlight", IGC_WHERE));
    Frame f(view);
    IgcSmartPointer<ImfOp_LevelsAdjust> const op(
        new ImfOp_LevelsAdjust(BrmEdit::AreaOf(f.doc()), count, channeldata));
    int const tables = LevelsTables(count);
    BuiltFirst(f, op, "Levels", [tables](ImfOp_LevelsAdjust const& old, ImfOp_LevelsAdjust const& now) {
        for (int t = 0; t < tables; ++t)
            if (!std::equal(old.transTable(t), old.transTable(t) + 256, now.transTable(t)))
                return false;
        return true;
    });
}

void Curves(long view, unsigned char const* ch0, unsigned char const* ch1, unsigned char const* ch2,
            unsigned char const* ch3)
{
    Frame f(view);
    unsigned char tempCh0[256];
    std::memcpy(tempCh0, ch0, sizeof tempCh0);
    // The host gives a grey image's curve in the other sense of its
    // samples: mirrored and inverted it says the same.
    if (GetPixelType(view) == 2)
        for (int i = 0; i < 256; ++i)
            tempCh0[255 - i] = static_cast<unsigned char>(255 - ch0[i]);
    IgcSmartPointer<ImfOp_RemapChannels> const op(
        new ImfOp_RemapChannels(BrmEdit::AreaOf(f.doc()), tempCh0, ch1, ch2, ch3));
    BuiltFirst(f, op, "RemapChannels", [](ImfOp_RemapChannels const& old, ImfOp_RemapChannels const& now) {
        if (old.channelCount() != now.channelCount())
            return false;
        for (int i = 0; i < now.channelCount(); ++i)
            if (std::memcmp(old.table(i), now.table(i), 256) != 0)
                return false;
        return true;
    });
}
