// The window port: the host's BGR buffer, its allocation and the copy of
// rendered rasters into it.

#include "BrmClientTestKit.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsSpec.h"
#include "client/BrmClientView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

IrsPixelType const Bgr(Irs::BGR);

// A raster over r whose pixel (x, y) holds (x, y, 7) in its three samples
// (in the raster's own component order).
IrsRas Numbered(IrsPixelType t, IgcRect const& r)
{
    IrsRas ras = IrsCreateStandard(IrsSpec(t, r, 1.0), {});
    for (int32_t y = r.mn().y; y < r.mx().y; ++y)
        for (int32_t x = r.mn().x; x < r.mx().x; ++x)
            ras.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), x, y, 7, 0, 0);
    return ras;
}

std::vector<uint8_t> Bytes(UserWindowPort const& p)
{
    uint8_t const* b = static_cast<uint8_t const*>(p.getRasterData());
    return std::vector<uint8_t>(b, b + p.getRasterDataLength());
}

class UserWindowPortTest : public BrmClientTest {};

TEST_P(UserWindowPortTest, TheBufferFollowsSizeAndTypeAndIsKeptWhenNothingChanged)
{
    UserWindowPort p;
    ASSERT_TRUE(p.InitUserWindowPort(8, 4, Bgr));
    EXPECT_EQ(p.getRasterDataLength(), 8u * 4 * 3);
    void* const first = p.getRasterData();
    ASSERT_NE(first, nullptr);

    // The same arguments keep the very buffer.
    p.InitUserWindowPort(8, 4, Bgr);
    EXPECT_EQ(p.getRasterData(), first);
    EXPECT_EQ(p.getRasterDataLength(), 96u);

    // Another width: a buffer of the new size.
    p.InitUserWindowPort(5, 4, Bgr);
    EXPECT_EQ(p.getWidth(), 5u);
    EXPECT_EQ(p.getRasterDataLength(), 60u);
    EXPECT_NE(p.getRasterData(), nullptr);

    // After a free the old arguments allocate anew.
    EXPECT_TRUE(p.freeRasterData());
    EXPECT_EQ(p.getRasterData(), nullptr);
    EXPECT_EQ(p.getRasterDataLength(), 0u);
    p.InitUserWindowPort(5, 4, Bgr);
    EXPECT_NE(p.getRasterData(), nullptr);
    EXPECT_EQ(p.getRasterDataLength(), 60u);
}

TEST_P(UserWindowPortTest, AnEmptySizeHoldsNoBufferAndPutDoesNothing)
{
    for (IgcXY const size : {IgcXY(0, 4), IgcXY(4, 0), IgcXY(0, 0)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        UserWindowPort p;
        p.InitUserWindowPort(size.x, size.y, Bgr);
        EXPECT_EQ(p.getRasterData(), nullptr);
        EXPECT_EQ(p.getRasterDataLength(), 0u);
        p.put(IgcRect(IgcXY(0, 0), IgcXY(4, 4)), Numbered(Bgr, IgcRect(IgcXY(0, 0), IgcXY(4, 4))));
        EXPECT_EQ(p.getRasterData(), nullptr);
    }
}

TEST_P(UserWindowPortTest, ABufferThatCannotBeHadLeavesNoneAndRaisesTheAllocationFailure)
{
    UserWindowPort p;
    p.InitUserWindowPort(4, 4, Bgr);
    // More bytes than 64 bits count.
    unsigned long const huge = 1ul << 40;
    IgcException* caught = nullptr;
    try {
        p.InitUserWindowPort(huge, huge, Bgr);
    } catch (IgcException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    IgcSmartPointerConst<IgcException> const hold = IgcAdopt(caught);
    EXPECT_NE(dynamic_cast<IgcEx_Alloc*>(caught), nullptr);
    EXPECT_STREQ(caught->what(), "Out of memory");
    EXPECT_EQ(p.getRasterDataLength(), 0u);
    EXPECT_EQ(p.getRasterData(), nullptr);
    // put relies on dataLen alone: nothing is written.
    p.put(IgcRect(IgcXY(0, 0), IgcXY(4, 4)), Numbered(Bgr, IgcRect(IgcXY(0, 0), IgcXY(4, 4))));
    EXPECT_EQ(p.getRasterData(), nullptr);
}

// Each case puts one numbered raster into a 6 x 4 buffer cleared to 0xEE and
// compares every byte with the expectation worked out here.
TEST_P(UserWindowPortTest, PutCopiesTheRectangleToItsPlaceAndClipsToTheBuffer)
{
    struct Case {
        char const* what;
        IgcRect rect;
    } const cases[] = {
        {"full width, one piece", IgcRect(IgcXY(0, 1), IgcXY(6, 3))},
        {"narrower, row by row", IgcRect(IgcXY(2, 1), IgcXY(5, 4))},
        {"hanging over the right and bottom", IgcRect(IgcXY(4, 2), IgcXY(9, 7))},
        {"hanging over the left and top", IgcRect(IgcXY(-2, -3), IgcXY(2, 2))},
        {"wholly outside", IgcRect(IgcXY(7, 0), IgcXY(9, 2))},
        {"larger than the buffer", IgcRect(IgcXY(-1, -1), IgcXY(8, 6))},
    };
    int const W = 6, H = 4;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        UserWindowPort p;
        p.InitUserWindowPort(W, H, Bgr);
        std::memset(p.getRasterData(), 0xEE, p.getRasterDataLength());
        p.put(c.rect, Numbered(Bgr, c.rect));
        std::vector<uint8_t> expect(size_t(W * H * 3), 0xEE);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (c.rect.includes(IgcUnitSquare(x, y))) {
                    // BGR stores its first component (blue) first.
                    uint8_t* const px = &expect[size_t((y * W + x) * 3)];
                    px[0] = uint8_t(x);
                    px[1] = uint8_t(y);
                    px[2] = 7;
                }
        EXPECT_EQ(Bytes(p), expect);
    }
}

TEST_P(UserWindowPortTest, AnRgbRasterArrivesAsBlueGreenRed)
{
    UserWindowPort p;
    p.InitUserWindowPort(3, 2, Bgr);
    IgcRect const r(IgcXY(0, 0), IgcXY(3, 2));
    IrsRas red = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), {});
    red.fill(255, 0, 0, 0, 0);
    p.put(r, red);
    std::vector<uint8_t> expect;
    for (int i = 0; i < 6; ++i)
        expect.insert(expect.end(), {0, 0, 255});
    EXPECT_EQ(Bytes(p), expect);
}

// A rendered part of a larger store (a tile's raster cut to its rect) keeps
// its rows apart by the store's width.
TEST_P(UserWindowPortTest, APartOfALargerStoreIsCopiedRowByRow)
{
    UserWindowPort p;
    p.InitUserWindowPort(4, 3, Bgr);
    std::memset(p.getRasterData(), 0, p.getRasterDataLength());
    IrsRasConst part = Numbered(Bgr, IgcRect(IgcXY(0, 0), IgcXY(10, 10)));
    IgcRect const r(IgcXY(1, 1), IgcXY(3, 3));
    part.rect(r);
    p.put(r, part);
    std::vector<uint8_t> const b = Bytes(p);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            bool const in = r.includes(IgcUnitSquare(x, y));
            uint8_t const* px = &b[size_t((y * 4 + x) * 3)];
            EXPECT_EQ(px[0], in ? x : 0);
            EXPECT_EQ(px[1], in ? y : 0);
            EXPECT_EQ(px[2], in ? 7 : 0);
        }
}

TEST_P(UserWindowPortTest, AViewPortFlushesItsRasterIntoTheWindowPort)
{
    UserWindowPort w;
    w.InitUserWindowPort(4, 4, Bgr);
    std::memset(w.getRasterData(), 0, w.getRasterDataLength());
    IgcRect const r(IgcXY(1, 2), IgcXY(3, 4));
    UserViewPort port(&w, r, 0.5);
    EXPECT_EQ(port.scale(), 0.5);
    EXPECT_EQ(port.getImgRect(), r);
    EXPECT_EQ(port.ras().rect(), r);
    EXPECT_EQ(port.ras().bufRawConst()->pixelType(), Bgr);
    port.ras().fill(9, 8, 7, 0, 0);
    port.flush();
    std::vector<uint8_t> const b = Bytes(w);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool const in = r.includes(IgcUnitSquare(x, y));
            uint8_t const* px = &b[size_t((y * 4 + x) * 3)];
            EXPECT_EQ(px[0], in ? 9 : 0) << x << "," << y;
            EXPECT_EQ(px[2], in ? 7 : 0) << x << "," << y;
        }
}

// Repair makes and fills the buffer on a worker while the host frees it:
// each put lands in a whole buffer or finds none, and nothing is freed twice
// or written after its free.
TEST_P(UserWindowPortTest, AFreeFromTheHostWhileRepairDrawsIsSafe)
{
    UserWindowPort w;
    IrsRas tile = IrsCreateStandard(IrsSpec(Bgr, IgcRect(IgcXY(0, 0), IgcXY(16, 16)), 1.0), {});
    tile.fill(9, 8, 7, 0, 0);
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    std::thread repair([&] {
        started.store(true);
        for (int round = 0; round < 3000 && !stop.load(std::memory_order_relaxed); ++round) {
            w.InitUserWindowPort(16, 16, Bgr);
            w.put(IgcRect(IgcXY(0, 0), IgcXY(16, 16)), tile);
        }
    });
    while (!started.load())
        std::this_thread::yield();
    for (int round = 0; round < 3000; ++round) {
        unsigned long const n = w.getRasterDataLength();
        if (n != 0 && n != 16u * 16 * 3)
            ADD_FAILURE() << "length " << n;
        w.freeRasterData();
    }
    stop.store(true);
    repair.join();
    // The port stays usable: the next repair allocates anew.
    w.InitUserWindowPort(16, 16, Bgr);
    w.put(IgcRect(IgcXY(0, 0), IgcXY(16, 16)), tile);
    std::vector<uint8_t> const b = Bytes(w);
    ASSERT_EQ(b.size(), 16u * 16 * 3);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(b[b.size() - 1], 7);
}

BRM_CLIENT_WORKERS(UserWindowPortTest);

}  // namespace
