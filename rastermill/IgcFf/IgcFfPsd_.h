#pragma once
// What the PSD reader and writer share: the channel-to-component map and a
// strip buffer kept on the stack when small.

#include "Irs/IrsPixelType.h"

#include <cstdint>
#include <memory>

namespace IgcFfPsd_ {

// File channel c to the raster component it fills: red, green and blue by
// meaning in the RGB group, the non-pad components in order otherwise.
inline int ComponentOf(IrsPixelType type, int c)
{
    if (type.group() == Irs::CG_RGB)
        return type.index(Irs::CompSemantics(Irs::SemRGB_R + c));
    int k = 0;
    for (int i = 0; i < type.numComps(); ++i) {
        if (Irs::SemanticsOf(type.comp(i)) == Irs::SemPad)
            continue;
        if (k++ == c)
            return i;
    }
    return -1;
}

// A buffer of n bytes, on the stack up to 4096.
class StripBuffer {
public:
    explicit StripBuffer(int64_t n)
    {
        if (n > int64_t(sizeof local_))
            heap_.reset(new unsigned char[size_t(n)]);
    }
    unsigned char* data() noexcept { return heap_ ? heap_.get() : local_; }

private:
    unsigned char local_[4096];
    std::unique_ptr<unsigned char[]> heap_;
};

}  // namespace IgcFfPsd_
