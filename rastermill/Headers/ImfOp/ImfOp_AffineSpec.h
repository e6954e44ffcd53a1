#pragma once
// The settings of the affine operation (crop, rotation, skew, flip, scaling):
// a plain value that the affine node keeps and whose completed copy its
// state keeps.
//
// `mat` maps source positions (pixel position plus the source's image
// position) into the destination frame, row vectors on the left. `rect` is
// the destination rectangle in that frame. `clampTrans`, worked out when the
// node freezes, maps source pixels (relative to the source's origin) to
// destination pixels (relative to `rect`'s minimum corner).
//
// The path fields feed the state's path edit; assignment copies them only
// from a specification whose `pathAction` names an edit that takes a path
// (1 to 7), so an ordinary copy never clobbers a target's own path.

#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcRect.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsTypes.h"

#include <cstdint>

class ImfOp_AffineSpec {
public:
    static constexpr int PathNameMax = 255;

    ImfOp_AffineSpec();
    // `mat` = m, snapped to whole numbers at the default tolerance.
    explicit ImfOp_AffineSpec(IgcMat3x2 const& m);
    // The defaults, then assignment.
    ImfOp_AffineSpec(ImfOp_AffineSpec const& o);
    ImfOp_AffineSpec& operator=(ImfOp_AffineSpec const& o);
    ~ImfOp_AffineSpec();

    // Copies at most PathNameMax bytes of text (null: the empty name); the
    // name always ends in a NUL.
    void setPathName(char const* text) noexcept;
    // Whether an edit code takes the path and its name along in assignment.
    static bool CopiesPath(int32_t action) noexcept { return action >= 1 && action <= 7; }

    int32_t pathAction = 0;
    IgcPath path;
    char pathName[PathNameMax + 1] = {};
    IgcMat3x2 mat;
    double snapTolerance = 1e-15;
    Irs::FilterId mode = Irs::Bilinear;
    IrsPixelValue background;
    IgcRect rect;
    int32_t hasRect = 0;
    int32_t spareFlag = 1;
    IgcMat3x2 clampTrans;
    int32_t hasClampTrans = 0;
};
