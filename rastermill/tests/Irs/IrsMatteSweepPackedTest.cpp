// Every kernel on packed samples (1, 2 and 4 bits) the tables hold, against
// the reference interpreter (see IrsMatteSweepKit.h).

#include "IrsMatteSweepKit.h"

namespace {

using namespace IrsMatteSweep;

TEST(IrsMatteSweep, AlphaOnly1) { SweepAlphaOnly<uint8_t, 1>(O::Type::N1); }
TEST(IrsMatteSweep, AlphaOnly2) { SweepAlphaOnly<uint8_t, 2>(O::Type::N2); }
TEST(IrsMatteSweep, AlphaOnly4) { SweepAlphaOnly<uint8_t, 4>(O::Type::N4); }
TEST(IrsMatteSweep, Color1) { SweepColor<uint8_t, 1>(O::Type::N1); }
TEST(IrsMatteSweep, Color2) { SweepColor<uint8_t, 2>(O::Type::N2); }
TEST(IrsMatteSweep, Color4) { SweepColor<uint8_t, 4>(O::Type::N4); }

}  // namespace
