#pragma once
// The eight orientations of a square: four quarter turns and four mirrorings.
// Rasters carry one as their orientation, so that turning or mirroring by a
// multiple of 90 degrees only changes how the buffer is read. The matrix of a
// state is IgcMat3x2(IgcSymmetry, IgcFXY centre).
//
// A state outside 0..7 is carried, never indexed with: apply and doAction_
// leave it alone, its inverse is SymId and it prints nothing.

#include <iosfwd>

class IgcSymmetry {
public:
    // Point maps (the y axis of a raster grows downward):
    //   SymId (x, y)   SymR (-y, x)   SymR2 (-x, -y)   SymR3 (y, -x)
    //   SymF  (y, x)   SymFR (x, -y)  SymFR2 (-y, -x)  SymFR3 (-x, y)
    enum SymState : int {
        SymId = 0,
        SymR = 1,
        SymR2 = 2,
        SymR3 = 3,
        SymF = 4,
        SymFR = 5,
        SymFR2 = 6,
        SymFR3 = 7,
    };

    enum SymAction : int {
        ActNone = 0,
        ActFlipH = 1,      // apply(SymFR3): mirror left and right
        ActFlipV = 2,      // apply(SymFR): mirror top and bottom
        ActTranspose = 3,  // apply(SymF): exchange the axes
        ActRotate = 4,     // apply(SymR): one quarter turn
        ActKeep = 5,
    };

    constexpr IgcSymmetry() noexcept = default;
    constexpr IgcSymmetry(SymState s) noexcept : state_(s) {}

    constexpr SymState state() const noexcept { return static_cast<SymState>(state_); }
    constexpr operator SymState() const noexcept { return state(); }

    // The state becomes the symmetry that first applies o, then the old
    // state: M(new) = M(o) * M(old) with points as row vectors.
    void apply(SymState o) noexcept;
    void doAction_(SymAction act) noexcept;

    IgcSymmetry inverse() const noexcept;
    void invert() noexcept { state_ = inverse().state_; }

private:
    int state_ = SymId;
};

// "abcd (Id)" ... "dcba (fr^3)": for the corners a, b, c, d (top-left,
// bottom-left, bottom-right, top-right) in turn, the corner it moves to.
std::ostream& operator<<(std::ostream& os, IgcSymmetry s);
