/*
 * Copies affine specs and keeps the path name within its fixed buffer; copy construction is
 * assignment onto a default object, so both follow the same path rule.
 */
#include "ImfOp/ImfOp_AffineSpec.h"

#include <cstring>

ImfOp_AffineSpec::ImfOp_AffineSpec() = default;

ImfOp_AffineSpec::ImfOp_AffineSpec(IgcMat3x2 const& m) : mat(m) { mat.snapToInt(snapTolerance); }

ImfOp_AffineSpec::ImfOp_AffineSpec(ImfOp_AffineSpec const& o) { *this = o; }

ImfOp_AffineSpec::~ImfOp_AffineSpec() = default;

ImfOp_AffineSpec& ImfOp_AffineSpec::operator=(ImfOp_AffineSpec const& o)
{
    if (this == &o)
        return *this;
    pathAction = o.pathAction;
    // For other actions the target's path and name stay as they were, so assignment does not
    // always make two specs equal.
    if (CopiesPath(o.pathAction)) {
        path = o.path;
        setPathName(o.pathName);
    }
    mat = o.mat;
    snapTolerance = o.snapTolerance;
    mode = o.mode;
    background = o.background;
    rect = o.rect;
    hasRect = o.hasRect;
    spareFlag = o.spareFlag;
    clampTrans = o.clampTrans;
    hasClampTrans = o.hasClampTrans;
    return *this;
}

void ImfOp_AffineSpec::setPathName(char const* text) noexcept
{
    // Longer names are cut to PathNameMax characters; null gives an empty name.
    std::size_t const n = text != nullptr ? strnlen(text, PathNameMax) : 0;
    // The source may be this very name.
    std::memmove(pathName, text != nullptr ? text : "", n);
    pathName[n] = '\0';
}
