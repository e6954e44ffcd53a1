#pragma once
// The work node of one tile address. Only the class's place in the work
// graph is declared here, so that tile pointers can be counted and listed as
// suppliers; the tile classes fill it in.

#include "IgcWork/IgcWorkNode.h"

class ImfTile : public IgcWorkNode {
public:
    ~ImfTile() override = default;
};
