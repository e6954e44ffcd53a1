#include "IgcMath/IgcSymmetry.h"

#include <ostream>

namespace {

constexpr bool ValidState(int s) noexcept { return s >= 0 && s < 8; }

// Row: old state s; column: the state o applied first.
constexpr signed char ApplyTable[64] = {
    0, 1, 2, 3, 4, 5, 6, 7,
    1, 2, 3, 0, 7, 4, 5, 6,
    2, 3, 0, 1, 6, 7, 4, 5,
    3, 0, 1, 2, 5, 6, 7, 4,
    4, 5, 6, 7, 0, 1, 2, 3,
    5, 6, 7, 4, 3, 0, 1, 2,
    6, 7, 4, 5, 2, 3, 0, 1,
    7, 4, 5, 6, 1, 2, 3, 0,
};

// The state each action applies; ActNone and ActKeep apply the identity.
constexpr IgcSymmetry::SymState ActionState[6] = {
    IgcSymmetry::SymId, IgcSymmetry::SymFR3, IgcSymmetry::SymFR,
    IgcSymmetry::SymF,  IgcSymmetry::SymR,   IgcSymmetry::SymId,
};

constexpr char const* Names[8] = {
    "abcd (Id)", "dabc (r)", "cdab (r^2)", "bcda (r^3)",
    "adcb (f)",  "badc (fr)", "cbad (fr^2)", "dcba (fr^3)",
};

}  // namespace

void IgcSymmetry::apply(SymState o) noexcept
{
    // Either state out of range would index outside the table.
    if (!ValidState(state_) || !ValidState(o))
        return;
    state_ = ApplyTable[state_ * 8 + o];
}

void IgcSymmetry::doAction_(SymAction act) noexcept
{
    if (act < ActNone || act > ActKeep)
        return;
    apply(ActionState[act]);
}

IgcSymmetry IgcSymmetry::inverse() const noexcept
{
    switch (state_) {
    case SymR:
        return SymR3;
    case SymR3:
        return SymR;
    default:
        // The mirrorings and the half turn are their own inverses.
        return ValidState(state_) ? IgcSymmetry(state()) : IgcSymmetry(SymId);
    }
}

std::ostream& operator<<(std::ostream& os, IgcSymmetry s)
{
    int const st = s.state();
    if (ValidState(st))
        os << Names[st];
    return os;
}
