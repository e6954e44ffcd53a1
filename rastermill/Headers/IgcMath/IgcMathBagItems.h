#pragma once
// Bag item kinds over the geometry types. The bag module cannot name them
// (a core header includes no math header), so they are declared here, each a
// concrete class over IgcBagItemT_ that adds nothing but its name.

#include "Igc/IgcBagItem.h"
#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcPow2.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcXY.h"

class IgcBagItem_IgcXY : public IgcBagItemT_<IgcXY> {
public:
    using IgcBagItemT_<IgcXY>::IgcBagItemT_;
};

class IgcBagItem_IgcFXY : public IgcBagItemT_<IgcFXY> {
public:
    using IgcBagItemT_<IgcFXY>::IgcBagItemT_;
};

class IgcBagItem_IgcPow2 : public IgcBagItemT_<IgcPow2> {
public:
    using IgcBagItemT_<IgcPow2>::IgcBagItemT_;
};

class IgcBagItem_IgcRect : public IgcBagItemT_<IgcRect> {
public:
    using IgcBagItemT_<IgcRect>::IgcBagItemT_;
};

// Shares the path's body: a copy is one more reference.
class IgcBagItem_IgcPath : public IgcBagItemT_<IgcPath> {
public:
    using IgcBagItemT_<IgcPath>::IgcBagItemT_;
};
