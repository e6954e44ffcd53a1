// IrsLerp: a source on the destination's own store at another offset, whose
// form changes when the destination is written.

#include "IrsMatteTestPixels.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsLerp.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using namespace IrsMatteTest;

IgcRect Rect(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

// Memory blocks of exactly the size asked for, apart from the buffer object,
// so that the sanitizer sees a read past a plane.
class ExactAllocator : public IgcAllocator {
public:
    void* alloc_(unsigned long bytes) override { return ::operator new(bytes, std::nothrow); }
    void free_(void* p, unsigned long) override { ::operator delete(p); }
};

}  // namespace

// The first source is the destination's constant store (0) seen 6 pixels
// further on; once the destination is written it is a raster, and it may
// only be read where the store has pixels: (0,0)-(4,4), whose first-source
// pixels (6..9) stay unwritten. t = 1 gives the second source there.
TEST(IrsMatteLerpReview, SourceOnTheDestinationsStoreAtAnotherOffset)
{
    IrsRas d = IrsCreateStandard(IrsSpec(Irs::RGB, Rect(0, 0, 10, 10), 1.0),
                                 IgcSmartPointer<IgcAllocator>(new ExactAllocator));
    d.fill(Rect(0, 0, 10, 10), 0, 0, 0, 0, 0);
    ASSERT_EQ(Buf(d).valueCase(), Irs::Zero);
    IrsRasConst first = d;
    first.pos(IgcXY(-6, -6));
    first.rect(Rect(0, 0, 10, 10));
    IrsRasConst second = Plain(Irs::RGB, Rect(0, 0, 10, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            Set(second, x, y, {x * 10 + y, 100, 200});
    IrsLerp(d, first, 1.0, second);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool const in = x < 4 && y < 4;
            EXPECT_EQ(Get(d, x, y, 0), in ? x * 10 + y : 0) << x << "," << y;
            EXPECT_EQ(Get(d, x, y, 2), in ? 200 : 0) << x << "," << y;
        }
}
