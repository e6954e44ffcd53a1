// The geometry exports: crop, rotation, skew and mirror, each one affine
// node over the image. They run bare: no repair suspension, no reuse of an
// undone step (the affine settings are not compared), no tile-size push.

#include "client/BrmClient.h"
#include "client/BrmClientEdit.h"

#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcSymmetry.h"
#include "ImfOp/ImfOp_Affine.h"
#include "ImfOp/ImfOp_AffineSpec.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsPixelValue.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// Creates the node, names it when there is a name and applies it above the
// image's current node; the image drops its redo list.
void ApplyAffine(long view, ImfOp_AffineSpec const& spec, char const* name)
{
    IgcSmartPointer<ImfImage> const image = BrmEdit::DocOf(view)->image();
    ImfOp_Affine::Ptr const node = ImfOp_Affine::Create(spec);
    if (name)
        node->name(name);
    image->apply(node.get(), nullptr);
}

// The background of a rotation or skew: the colour as 8-bit codes of the
// model, opaque, without a colour space; no colour leaves the op its own.
void SetBackground(ImfOp_AffineSpec& spec, Brastomil::BoxBGColorModel const& bg)
{
    IrsPixelType type;
    IrsBufSolid colour;
    if (bg.colorModel == 0) {
        type = IrsPixelType(Irs::RGB);
        Brastomil::BoxBackgroundColor const& c = bg.BGColor.rgbColor;
        colour.setInt(type.datatype(), c.redColor, c.greenColor, c.blueColor, 0, 0);
    } else if (bg.colorModel == 1) {
        type = IrsPixelType(Irs::CMYK);
        Brastomil::BoxBackgroundCMYKColor const& c = bg.BGColor.cmykColor;
        colour.setInt(type.datatype(), c.cyanColor, c.magentaColor, c.yellowColor, c.blackColor, 0);
    } else {
        return;
    }
    spec.background = IrsPixelValue(type, colour);
}

// Rotation and skew share everything but the matrix.
void Transform(long view, IgcMat3x2 const& m, Brastomil::BoxBGColorModel const& bg)
{
    ImfOp_AffineSpec spec;
    spec.mat = m;
    spec.mat.snapToInt(spec.snapTolerance);
    spec.mode = Irs::Lanczos2;
    SetBackground(spec, bg);
    ApplyAffine(view, spec, nullptr);
}

void Mirror(long view, IgcSymmetry::SymAction act)
{
    IgcSymmetry s;
    s.doAction_(act);
    ImfOp_AffineSpec spec;
    spec.mat = IgcMat3x2(s, IgcFXY(0, 0));
    spec.mat.snapToInt(spec.snapTolerance);
    ApplyAffine(view, spec, "Image Symmetry");
}

}  // namespace

void Crop(long view, long top, long left, long bottom, long right)
{
    IgcXY const pos = BrmEdit::DocOf(view)->image()->node()->props().position();
    IgcXY const cropPos(int32_t(left + pos.x), int32_t(top + pos.y));
    IgcXY const cropDim(int32_t(right - left), int32_t(bottom - top));
    ImfOp_AffineSpec spec;
    spec.mat.snapToInt(spec.snapTolerance);
    spec.mode = Irs::Lanczos2;
    // The rectangle's constructor orders each axis, so swapped edges crop
    // the same rectangle.
    spec.rect = IgcRect(cropPos, cropPos + cropDim);
    spec.hasRect = 1;
    spec.spareFlag = 0;
    ApplyAffine(view, spec, nullptr);
}

void Rotate(long view, float rotation, Brastomil::BoxBGColorModel boxBackgroundColor)
{
    double const theta = double(rotation) * kPi / 180.0;
    IgcMat3x2 m;
    m.rot(theta);
    Transform(view, m, boxBackgroundColor);
}

void Skew(long view, float skew, Brastomil::BoxBGColorModel boxBackgroundColor)
{
    double const t = std::tan(double(skew) * kPi / 180.0);
    // Each row (u, v) becomes (u - t v, v): x moves by -t y.
    IgcMat3x2 const m(1, 0, -t, 1, 0, 0);
    Transform(view, m, boxBackgroundColor);
}

void Flip(long view, unsigned char hFlip, unsigned char vFlip)
{
    if (hFlip)
        Mirror(view, IgcSymmetry::ActFlipH);
    if (vFlip)
        Mirror(view, IgcSymmetry::ActFlipV);
}
