#pragma once
// Compositing: b laid over a, through up to two mattes, into a destination.
// The operand kinds decide first whether the result is a copy, one solid
// value or real per-pixel work; only the last reaches a matte kernel, once
// for the colour planes and once for the alpha plane.
//
// An operand "shares" the destination when it names the same store at the
// same offset: it is then read through the destination's own access. The
// same store at another offset is read through an access of its own, at its
// own positions.

#include "Irs/IrsRas.h"

// b over a by b's alpha and the inverse of the mattes (an empty handle is no
// matte) over the rectangle all handles share. Operands whose alpha has
// more than one component go to IrsMatteAAA.
void IrsMatte(IrsRas const& dst, IrsRasConst const& a, IrsRasConst m1, IrsRasConst m2, IrsRasConst const& b);

// The three-alpha composite (RGB3A and kin): each colour channel of b over
// a's by its own alpha sample of b, the destination made opaque; the mattes
// take no part. Operands that all have one-component alphas go back to
// IrsMatte.
void IrsMatteAAA(IrsRas const& dst, IrsRasConst const& a, IrsRasConst m1, IrsRasConst m2, IrsRasConst const& b);
void IrsMatteAAAPhase1(IrsRas const& dst, IrsRasConst const& a, IrsRasConst const& m1, IrsRasConst const& m2,
                       IrsRasConst const& b);
