// The three-alpha matte: an operand on the destination's own store at
// another offset, whose form changes when the destination is written.

#include "IrsMatteTestPixels.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"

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

// a is the destination's constant store seen 6 pixels further on; once the
// destination is written it is a raster, and a may only be read where the
// store has pixels: (0,0)-(4,4), whose a pixels (6..9) stay unwritten. With
// b's alphas zero the result there is a (0) plus b.
TEST(IrsMatteAAAReview, OperandOnTheDestinationsStoreAtAnotherOffset)
{
    IrsRas const d = IrsCreateStandard(IrsSpec(Irs::RGB3A, Rect(0, 0, 10, 10), 1.0),
                                       IgcSmartPointer<IgcAllocator>(new ExactAllocator));
    d.fill(Rect(0, 0, 10, 10), 0, 0, 0, 0, 0);
    Buf(d).mutateAlphaEnabled(true);
    ASSERT_EQ(Buf(d).valueCase(), Irs::Zero);
    ASSERT_EQ(Buf(d).alphaNumComps(), 3);
    IrsRasConst a = d;
    a.pos(IgcXY(-6, -6));
    a.rect(Rect(0, 0, 10, 10));
    IrsRas const b = RGBA(Irs::RGB3A, Rect(0, 0, 10, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            Set(b, x, y, {x * 10 + y, 100, 200});
            IrsBufSolid v = IrsBufSolid();
            v.setInt(IgcDtBit8Id, 0, 0, 0, 0, 0);
            Buf(b).alphaSet(At(b, x, y), v);
        }
    IrsMatte(d, a, IrsRasConst(), IrsRasConst(), b);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool const in = x < 4 && y < 4;
            EXPECT_EQ(Get(d, x, y, 0), in ? x * 10 + y : 0) << x << "," << y;
            EXPECT_EQ(Get(d, x, y, 2), in ? 200 : 0) << x << "," << y;
        }
}
