#pragma once
// A port through which a view writes pixels into a window: the raster it
// shows, written to its place in the window by flush. The client's and the
// view's port kinds derive from it.

#include "Igc/IgcAllocPool.h"
#include "Irs/IrsRas.h"

class ImfWindowPort : public IgcAllocPool {
public:
    ImfWindowPort() = default;
    ImfWindowPort(ImfWindowPort const&) = delete;
    ImfWindowPort& operator=(ImfWindowPort const&) = delete;
    // Releases the raster's buffer.
    ~ImfWindowPort() override = default;

    // Writes the raster's pixels to their place in the window.
    virtual void flush() = 0;
    // The scale of the port's pixels relative to the image.
    virtual double scale() const = 0;

    IrsRas const& ras() const noexcept { return ras_; }

protected:
    void ras(IrsRas const& r) { ras_ = r; }

private:
    IrsRas ras_;
};
