#pragma once
// The work node of one layer's asynchronous repair. A layer holds its current
// root counted; the repair itself is built with asynchronous layer repair, so
// for now the root is only a counted object a layer can hold and drop.

#include "Igc/IgcRefCount.h"

class ImfView_LayerRoot : public IgcRefCount {
public:
    ImfView_LayerRoot() = default;
    ImfView_LayerRoot(ImfView_LayerRoot const&) = delete;
    ImfView_LayerRoot& operator=(ImfView_LayerRoot const&) = delete;
    ~ImfView_LayerRoot() override = default;
};
