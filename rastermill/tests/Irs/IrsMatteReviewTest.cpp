// IrsMatte: operands on the destination's own store at another offset, whose
// form changes when the destination is made a raster.

#include "IrsMatteTestPixels.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"

#include <gtest/gtest.h>

#include <new>
#include <random>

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

// a is the destination's constant store seen 6 pixels further on, so most of
// its rect lies past the store; once the destination is a raster, a is one
// too and may only be read where the store has pixels: (0,0)-(4,4) of the
// rect, whose a pixels (6..9) the composite does not write.
TEST(IrsMatteReview, OperandOnTheDestinationsStoreAtAnotherOffset)
{
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "alpha pass" : "colour pass");
        IrsRas const d = IrsCreateStandard(IrsSpec(Irs::RGB, Rect(0, 0, 10, 10), 1.0),
                                           IgcSmartPointer<IgcAllocator>(new ExactAllocator));
        d.fill(Rect(0, 0, 10, 10), 0, 0, 0, 0, 0);
        if (alpha) {
            Buf(d).mutateAlphaEnabled(true);
            d.alphaFill(Rect(0, 0, 10, 10), 0);
        }
        ASSERT_EQ(Buf(d).valueCase(), Irs::Zero);
        ASSERT_TRUE(IrsBuf::IsSolid(Buf(d).valueCase()));
        IrsRasConst a = d;
        a.pos(IgcXY(-6, -6));
        a.rect(Rect(0, 0, 10, 10));
        IrsRas const b = RGBA(Irs::RGB, Rect(0, 0, 10, 10));
        std::mt19937 rng(5);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                int const al = std::uniform_int_distribution<int>(1, 254)(rng);
                Set(b, x, y, {al / 2, al / 3, al});
                SetAlpha(b, x, y, al);
            }
        IrsMatte(d, a, IrsRasConst(), IrsRasConst(), b);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                bool const in = x < 4 && y < 4;
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Get(d, x, y, k), in ? Get(b, x, y, k) : 0) << x << "," << y << " comp " << k;
                if (alpha) {
                    ASSERT_EQ(GetAlpha(d, x, y), in ? GetAlpha(b, x, y) : 0) << x << "," << y;
                }
            }
        }
    }
}

// The same with a constant matte on the destination's store: it counts as a
// raster matte, and becomes one when the destination does. Where the store
// has matte pixels (0,0)-(4,4) the matte is 100: b weighted by 155/255.
TEST(IrsMatteReview, MatteOnTheDestinationsStoreAtAnotherOffset)
{
    IrsRas const d = IrsCreateStandard(IrsSpec(Irs::Matte, Rect(0, 0, 10, 10), 1.0),
                                       IgcSmartPointer<IgcAllocator>(new ExactAllocator));
    d.fill(Rect(0, 0, 10, 10), 100, 0, 0, 0, 0);
    ASSERT_EQ(Buf(d).valueCase(), Irs::Solid);
    IrsRasConst m = d;
    m.pos(IgcXY(-6, -6));
    m.rect(Rect(0, 0, 10, 10));
    IrsRas const a = Plain(Irs::Matte, Rect(0, 0, 10, 10)), b = Plain(Irs::Matte, Rect(0, 0, 10, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            Set(a, x, y, {x * 20 + y});
            Set(b, x, y, {y * 20 + x});
        }
    IrsMatte(d, a, m, IrsRasConst(), b);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool const in = x < 4 && y < 4;
            int64_t const ba = GetAlpha(b, x, y);
            EXPECT_EQ(Get(d, x, y, 0), in ? Over(x * 20 + y, y * 20 + x, ba, 100, 0, 255) : 100) << x << "," << y;
        }
}
