// Raw files: reads stay inside the plane being dumped.

#include "Irs/IrsRasRaw.h"
#include "Irs/IrsRas.h"

#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

// Memory blocks of exactly the size asked for, apart from the buffer object,
// so that the sanitizer sees a read past a plane.
class ExactAllocator : public IgcAllocator {
public:
    void* alloc_(unsigned long bytes) override { return ::operator new(bytes, std::nothrow); }
    void free_(void* p, unsigned long) override { ::operator delete(p); }
};

}  // namespace

// The last row of a 25 x 64 one-bit store starts at bit 1575 (bit 7 of byte
// 196) and ends with the store's last byte (200 bytes, whole words); its 25
// samples fill 4 file bytes, whose making must not read a byte past the store.
TEST(IrsRasRawReview, SubByteRowEndingTheStore)
{
    std::string dir = testing::TempDir() + "rawrevXXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    IrsRas const bw = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::BW1), R(0, 0, 25, 64), 1.0), false, false,
                                         IgcSmartPointer<IgcAllocator>(new ExactAllocator));
    bw.fill(R(0, 0, 25, 64), 1, 0, 0, 0, 0);
    IrsRas row = bw;
    row.rect(R(0, 63, 25, 64));
    row.dump((dir + "/r").c_str());
    std::ifstream f(dir + "/r_25x1_BW1.raw", std::ios::binary);
    std::vector<unsigned char> const got{std::istreambuf_iterator<char>(f), {}};
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], 0xFF);
    EXPECT_EQ(got[1], 0xFF);
    EXPECT_EQ(got[2], 0xFF);
    EXPECT_EQ(got[3] & 0x80, 0x80);
}
