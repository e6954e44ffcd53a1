#pragma once
// A pair x then y of one number type: the source positions and steps of
// affine resampling are IrsXY_<IgcFixedPoint<17>>.

template <class T>
struct IrsXY_ {
    T x;
    T y;
};
