// The disk tile cache: where blocks land in the side file and what they hold
// (read with plain file reads), pending and failed writes through a side file
// that holds its requests until the test lets them go, alpha kept as a
// channel, windows stored packed, edge tiles, and concurrent use.

#include "ImfFileTestKit.h"

#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "ImfFile/ImfFileSaveCache.h"
#include "Irs/IrsCreate.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;
using IgcFfFormatKit::Samples;

// A side file that holds its asynchronous writes until release(), and can
// fail the synchronous ones or pretend to be nearly 4 GiB long.
class HoldFile : public IgcFileRaw_Path {
public:
    using IgcFileRaw_Path::IgcFileRaw_Path;

    // Nothing reaches the disk here. The queue keeps a reference to each request, so it stays
    // alive after the caller lets go of it, and a tile stored this way stays pending until
    // release() runs.
    void write_(IgcSmartPointer<IgcFileRequest> const& request) override
    {
        std::lock_guard<std::mutex> hold(m_);
        held_.push_back(request);
    }
    void write_(void const* data, int size, unsigned offset) override
    {
        // The hook runs before the failure check, so a test can look at the cache in the middle of
        // a write that will succeed and of one that will fail.
        if (duringSyncWrite)
            duringSyncWrite();
        if (failSync)
            IgcThrow(new IgcIoEx_WriteFailure(identifier(), IGC_WHERE));
        IgcFileRaw_Path::write_(data, size, offset);
    }
    // The reported length is 256 bytes short of 2^32, while the real file stays small. Blocks
    // already written can still be read.
    unsigned length_() const override { return nearLimit ? 0xFFFFFF00u : IgcFileRaw_Path::length_(); }

    int held() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return int(held_.size());
    }
    // Issues the held writes for real, or fails them without a write.
    void release(bool ok)
    {
        // The list is swapped out under the lock and worked through after it is dropped.
        // Completing a request calls its receivers, and one that came back into write_() or held()
        // would block on m_ if it were still locked. The swap also means each request is released
        // once.
        std::vector<IgcSmartPointer<IgcFileRequest>> rs;
        {
            std::lock_guard<std::mutex> hold(m_);
            rs.swap(held_);
        }
        for (auto const& r : rs) {
            if (ok) {
                IgcFileRaw_Path::write_(r);
            } else {
                // The failure is recorded first, because receivers read the request's state when
                // they are told it is done.
                r->fail();
                r->notifyDone();
            }
        }
    }

    bool failSync = false;
    bool nearLimit = false;
    // Called as a synchronous write starts, before any byte is written.
    std::function<void()> duringSyncWrite;

private:
    mutable std::mutex m_;
    std::vector<IgcSmartPointer<IgcFileRequest>> held_;
};

class HoldSpec : public IgcFileSpec_Path {
public:
    using IgcFileSpec_Path::IgcFileSpec_Path;
    // The virtual hook through which a temporary file made from this spec becomes a HoldFile.
    IgcSmartPointer<IgcFileRaw> createTemp_(unsigned size) const override
    {
        return IgcSmartPointer<IgcFileRaw>(new HoldFile(this, IgcIo::Temporary, size));
    }
};

// A cache that counts the requests it is attached to and can be waited on
// until none is left; with `hold` its side file holds its writes.
class Cache : public ImfFileSaveCache {
public:
    explicit Cache(bool hold = false) : hold_(hold) {}

    // Attaching needs no lock: a rising count can only make the wait in settled() go on longer.
    void ioReceiverGrab_() override { inFlight_.fetch_add(1); }
    void ioReceiverDrop_() override
    {
        // The count falls under the mutex that settled() holds while testing it. Without the lock,
        // the last drop could fall between that test and the start of the wait, and its wake-up
        // would be lost.
        std::lock_guard<std::mutex> hold(m_);
        inFlight_.fetch_sub(1);
        cv_.notify_all();
    }
    // Returns at once when nothing is in flight. After 30 seconds it gives false, so a completion
    // that never comes fails the test instead of hanging it.
    bool settled()
    {
        std::unique_lock<std::mutex> hold(m_);
        return cv_.wait_for(hold, std::chrono::seconds(30), [&] { return inFlight_.load() == 0; });
    }
    // Null until the first store has made the side file, and null for a cache built without
    // `hold`.
    HoldFile* holdFile() const { return dynamic_cast<HoldFile*>(test_sideFile().get()); }
    // Needs an existing side file, so call it only after a store.
    std::string path() const { return test_sideFile()->identifier(); }

protected:
    IgcSmartPointer<IgcFileRaw> sideFileCreate_() override
    {
        if (!hold_)
            return ImfFileSaveCache::sideFileCreate_();
        // CreateTemp picks the name; the same path is then wrapped in a HoldSpec, whose
        // createTemp_() supplies the HoldFile. The file keeps an ordinary temporary name and
        // starts out empty.
        IgcSmartPointerConst<IgcFileSpec> const made = IgcFileSpec_Path::CreateTemp("_itmp");
        IgcSmartPointerConst<IgcFileSpec> const spec(new HoldSpec(IgcFilePath(made->identifier_())));
        return IgcFileRaw::CreateTemp(spec.get(), 0);
    }

private:
    bool hold_;
    std::atomic<int> inFlight_{0};
    std::mutex m_;
    std::condition_variable cv_;
};

// Sample k of pixel (x, y), distinct for neighbouring pixels and channels.
uint8_t Sample(int x, int y, int k, int seed) { return uint8_t(x * 7 + y * 31 + k * 59 + seed * 101); }

// The bytes run in the order the side file is expected to hold them: row by row, pixel by pixel,
// channels interleaved. The sums wrap at 256: with seed 1, channel 2 of pixel (3, 2) is 21 + 62 +
// 118 + 101 = 302, stored as 46.
Bytes Pattern(IgcRect r, int n, int seed)
{
    Bytes out;
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            for (int k = 0; k < n; ++k)
                out.push_back(Sample(x, y, k, seed));
    return out;
}

// A standard in-memory raster: packed, so a whole one is written as it is.
IrsRas Rgb(IgcRect r, int seed = 0)
{
    IrsRas const s = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), nullptr);
    s.copyFrom(IgcFfFormatKit::Raster(IrsPixelType(Irs::RGB), r, Pattern(r, 3, seed)));
    return s;
}

// The upper corner is exclusive, so neighbours share no pixel: Tile(1, 0) spans (4, 0) to (8, 3).
// At the default size an RGB tile takes 4 * 3 * 3 = 36 bytes, the unit behind most offsets and
// lengths below.
IgcRect Tile(int tx, int ty, IgcXY d = IgcXY(4, 3))
{
    return IgcRect(IgcXY(tx * d.x, ty * d.y), IgcXY((tx + 1) * d.x, (ty + 1) * d.y));
}

Bytes FileBytes(std::string const& path)
{
    // Reads what is on disk at this moment, without going through the cache. A file that can't be
    // opened gives an empty result.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Slice(Bytes const& b, size_t off, size_t n)
{
    // A file that is too short gives an empty slice, so the comparison fails cleanly instead of
    // reading past the end.
    if (off + n > b.size())
        return {};
    return Bytes(b.begin() + std::ptrdiff_t(off), b.begin() + std::ptrdiff_t(off + n));
}

// With the same arguments, names the tile whose pixels Tile() covers, at scale 1.
ImfTileAddrSpatial Addr(int tx, int ty, IgcXY d = IgcXY(4, 3)) { return {1.0, IgcUnitSquare(tx, ty), d}; }

class ImfFileSaveCacheTest : public ::testing::Test {
protected:
    // Built before each test body and destroyed after it, so it outlives the caches and rasters
    // local to the body.
    ImfFileTestModule module_;
};

}  // namespace

TEST(ImfFileSaveCacheRasSpatial, AddressOfARasterAndBack)
{
    struct Case {
        IgcRect rect;
        double scale;
        IgcUnitSquare xy;
        IgcXY dim;
    };
    // The cell is the lower corner divided by the size: (256, 64) over 128 x 32 gives (2, 2). The
    // scale is carried along and plays no part in the division.
    for (Case const& c : {Case{IgcRect(IgcXY(0, 0), IgcXY(128, 128)), 1.0, {0, 0}, {128, 128}},
                          Case{IgcRect(IgcXY(256, 64), IgcXY(384, 96)), 0.5, {2, 2}, {128, 32}},
                          Case{IgcRect(IgcXY(12, 9), IgcXY(16, 12)), 0.25, {3, 3}, {4, 3}}}) {
        IrsRas r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), c.rect, c.scale), nullptr);
        ImfTileAddrSpatial const a = RasSpatial(r);
        EXPECT_EQ(a, ImfTileAddrSpatial(c.scale, c.xy, c.dim)) << c.rect;
        EXPECT_EQ(a.rect(), c.rect);
    }
}

TEST_F(ImfFileSaveCacheTest, FirstStoreMakesThePrivateSideFileAndBlocksFollowEachOther)
{
    // Declared outside the block so that the file can be looked for once the cache is gone.
    std::string path;
    {
        Cache cache;
        // Building a cache touches no disk; the side file appears with the first store.
        EXPECT_FALSE(cache.test_hasSideFile());
        cache.put(Rgb(Tile(0, 0), 1));
        ASSERT_TRUE(cache.test_hasSideFile());
        path = cache.path();
        EXPECT_EQ(path.substr(path.rfind('/') + 1, 5), "_itmp");
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Only the owner may read or write the file.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        cache.put(Rgb(Tile(1, 0), 2));
        Bytes const file = FileBytes(path);
        ASSERT_EQ(file.size(), 72u);
        EXPECT_EQ(Slice(file, 0, 36), Pattern(Tile(0, 0), 3, 1));
        EXPECT_EQ(Slice(file, 36, 36), Pattern(Tile(1, 0), 3, 2));

        IrsPixelType pt, ptg;
        unsigned off = 0;
        // find_() also reports the block's offset and pixel types. The second tile starts where
        // the first one's 36 bytes end.
        ASSERT_TRUE(cache.find_(Addr(1, 0), pt, ptg, off));
        EXPECT_EQ(off, 36u);
        EXPECT_EQ(pt.id(), Irs::RGB);
        EXPECT_EQ(ptg.id(), Irs::RGB);
        IrsRas const back = cache.getRas(Addr(1, 0));
        EXPECT_EQ(back.rect(), Tile(1, 0));
        EXPECT_EQ(Samples(back), Pattern(Tile(1, 0), 3, 2));
        EXPECT_EQ(cache.test_entries(), 2);
    }
    // Destroying the cache deletes its side file.
    struct stat st;
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

TEST_F(ImfFileSaveCacheTest, SixteenBitSamplesKeepTheirWidth)
{
    Cache cache;
    IgcRect const r = Tile(0, 1);
    IrsRas const src = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB16), r, 1.0), nullptr);
    src.convertFrom(Rgb(r, 3), Irs::DitherNearest);
    cache.put(src);
    // 4 x 3 pixels of three 2-byte samples make 72 bytes, twice the 8-bit size.
    EXPECT_EQ(FileBytes(cache.path()).size(), 72u);
    // Compared with the converted source rather than with computed values, so the result does not
    // depend on how the conversion rounds.
    EXPECT_EQ(IgcFfFormatKit::Samples16(cache.getRas(Addr(0, 1))), IgcFfFormatKit::Samples16(src));
}

TEST_F(ImfFileSaveCacheTest, AStoreOfATileThereOrPendingDoesNoIo)
{
    Cache cache(true);
    IgcSmartPointer<IgcFileRequest> const first = IgcFileRequest::Create();
    cache.put_(Rgb(Tile(0, 0), 1), first);
    HoldFile* const f = cache.holdFile();
    ASSERT_TRUE(f);
    // Pending: not found by any lookup, and not stored again.
    EXPECT_FALSE(cache.find(Addr(0, 0)));
    EXPECT_FALSE(cache.getRas(Addr(0, 0)).hasBuf());
    IgcSmartPointer<IgcFileRequest> const second = IgcFileRequest::Create();
    // The repeat stores use other seeds, so a second write would show up in the pixels as well as
    // in the file length.
    cache.put_(Rgb(Tile(0, 0), 5), second);
    // The synchronous form does not wait for the pending write either. It returns at once,
    // although the tile can't be read yet.
    cache.put(Rgb(Tile(0, 0), 6));
    EXPECT_EQ(cache.test_entries(), 1);
    EXPECT_EQ(f->length(), 36u);
    EXPECT_EQ(f->held(), 1);
    // The cache never attached itself to the second request, which stays as created. A caller
    // can't count on a completion for every request it passes in.
    EXPECT_FALSE(second->test_hasReceiver(&cache));
    EXPECT_EQ(second->state(), IgcIoRequest::Created);

    f->release(true);
    ASSERT_TRUE(cache.settled());
    EXPECT_TRUE(cache.find(Addr(0, 0)));
    // The pixels are those of the first store, seed 1.
    EXPECT_EQ(Samples(cache.getRas(Addr(0, 0))), Pattern(Tile(0, 0), 3, 1));
    // The same rule holds once the tile is readable: no new block and no new entry.
    cache.put(Rgb(Tile(0, 0), 7));
    EXPECT_EQ(f->length(), 36u);
    EXPECT_EQ(cache.test_entries(), 1);
}

TEST_F(ImfFileSaveCacheTest, AFailedAsynchronousWriteRemovesTheTileAndTheNextStoreAppends)
{
    Cache cache(true);
    cache.put(Rgb(Tile(0, 0), 1));
    cache.put_(Rgb(Tile(1, 0), 2), IgcFileRequest::Create());
    HoldFile* const f = cache.holdFile();
    // The block's 36 bytes were reserved when the store was made, before its write could fail.
    f->release(false);
    ASSERT_TRUE(cache.settled());
    EXPECT_FALSE(cache.find(Addr(1, 0)));
    EXPECT_EQ(cache.test_entries(), 1);

    // Storing again works only because the failed entry was removed; a leftover one would turn
    // this call into a no-op. Bytes 0 to 35 hold tile (0, 0) and 36 to 71 the failed block, so the
    // new one starts at 72.
    cache.put(Rgb(Tile(1, 0), 3));
    IrsPixelType pt, ptg;
    unsigned off = 0;
    ASSERT_TRUE(cache.find_(Addr(1, 0), pt, ptg, off));
    EXPECT_EQ(off, 72u);  // the failed block stays a hole
    EXPECT_EQ(Samples(cache.getRas(Addr(1, 0))), Pattern(Tile(1, 0), 3, 3));
    EXPECT_TRUE(cache.find(Addr(0, 0)));
}

TEST_F(ImfFileSaveCacheTest, AFailedSynchronousWriteLeavesNoEntry)
{
    Cache cache(true);
    cache.put(Rgb(Tile(0, 0), 1));
    // Set after a first good store, since the HoldFile does not exist before one.
    cache.holdFile()->failSync = true;
    EXPECT_EQ(ImfTestRaises<IgcIoEx_WriteFailure>([&] { cache.put(Rgb(Tile(1, 0), 2)); }),
              "Failure in writing to file " + cache.path());
    // The caller gets the exception, and the tile must not stay behind as pending, or it could
    // never be stored again.
    EXPECT_FALSE(cache.find(Addr(1, 0)));
    EXPECT_FALSE(cache.getRas(Addr(1, 0)).hasBuf());
    EXPECT_EQ(cache.test_entries(), 1);
}

TEST_F(ImfFileSaveCacheTest, ATileIsNotServedWhileItsSynchronousWriteRuns)
{
    // Another thread may look the tile up while its store is still writing:
    // the block's space is reserved but holds no pixels yet.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        Cache c(true);
        // Another tile goes in first to bring the side file into being, so that the hook can be
        // installed before the store under test.
        c.put(Rgb(Tile(1, 0)));
        // Starts as true, so the test also fails if the hook never runs.
        bool seenDuring = true;
        c.holdFile()->failSync = fail;
        // The hook runs on the storing thread, inside put(). The lookups must therefore return
        // while the write is under way; waiting for it to end would hang.
        c.holdFile()->duringSyncWrite = [&] {
            seenDuring = c.find(Addr(0, 0)) || c.getRas(Addr(0, 0)).hasBuf();
        };
        if (fail)
            EXPECT_EQ(ImfTestRaises<IgcIoEx_WriteFailure>([&] { c.put(Rgb(Tile(0, 0))); }),
                      "Failure in writing to file " + c.path());
        else
            c.put(Rgb(Tile(0, 0)));
        EXPECT_FALSE(seenDuring);
        // The hook refers to seenDuring, which is destroyed before the cache, so it is removed
        // while both still exist.
        c.holdFile()->duringSyncWrite = nullptr;
        EXPECT_EQ(!fail, c.find(Addr(0, 0)));
        // Tile (1, 0) is there in both rounds; the second entry exists only if the write went
        // through.
        EXPECT_EQ(fail ? 1 : 2, c.test_entries());
        if (!fail) {
            EXPECT_EQ(Pattern(Tile(0, 0), 3, 0), Samples(c.getRas(Addr(0, 0))));
        }
    }
}

TEST_F(ImfFileSaveCacheTest, ABlockBeyondFourGigabytesIsRefused)
{
    Cache cache(true);
    cache.put(Rgb(Tile(0, 0), 1));
    HoldFile* const f = cache.holdFile();
    f->nearLimit = true;  // 256 bytes left: a 64 x 2 RGB block does not fit
    // 64 * 2 * 3 = 384 bytes, 128 more than are left. A 32-bit sum of length and size would wrap
    // round to 128 and look like a good offset.
    IgcRect const big(IgcXY(0, 2), IgcXY(64, 4));
    EXPECT_EQ(ImfTestRaises<IgcIoEx_ExtendFailure>([&] { cache.put(Rgb(big)); }),
              "Failure in extending file " + cache.path());
    EXPECT_FALSE(cache.find(RasSpatial(Rgb(big))));
    EXPECT_EQ(cache.test_entries(), 1);
}

TEST_F(ImfFileSaveCacheTest, AlphaIsAFourthChannelOnlyWhenKept)
{
    IgcRect const r = Tile(2, 1);
    Bytes const rgb = Pattern(r, 3, 4), alpha = Pattern(r, 1, 9);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        Cache cache;
        // Set before the store, because it decides the layout of the block being written.
        cache.doAlpha(keep);
        IrsRas const src = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), true, false, nullptr);
        src.copyFrom(IgcFfFormatKit::Raster(IrsPixelType(Irs::RGB), r, rgb));
        src.alphaBuf().copyFrom(IgcFfFormatKit::Raster(IrsPixelType(Irs::Matte), r, alpha));
        cache.put(src);

        Bytes block = rgb;
        if (keep) {
            block.clear();
            // The expected block interleaves alpha after each pixel's three colours: 12 pixels
            // take 48 bytes instead of 36.
            for (size_t i = 0; i < alpha.size(); ++i)
                block.insert(block.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], alpha[i]});
        }
        EXPECT_EQ(FileBytes(cache.path()), block);
        IrsPixelType pt, ptg;
        unsigned off = 0;
        ASSERT_TRUE(cache.find_(Addr(2, 1), pt, ptg, off));
        EXPECT_EQ(ptg.numComps(), keep ? 4 : 3);

        IrsRas const back = cache.getRas(Addr(2, 1));
        // Alpha is a channel only inside the file. On reading it is split off again, and the
        // raster is plain RGB with its alpha beside it.
        EXPECT_EQ(back.bufRawConst()->pixelType().id(), Irs::RGB);
        EXPECT_EQ(Samples(back), rgb);
        if (keep)
            EXPECT_EQ(Samples(back.alphaBuf()), alpha);
        else
            EXPECT_FALSE(back.bufRawConst()->hasAlpha() && back.bufRawConst()->alphaHasContents());
    }
}

TEST_F(ImfFileSaveCacheTest, AWindowOntoALargerBufferIsStoredAndReadBackPacked)
{
    // A narrower window, and one as wide as its buffer but lower down: both
    // are stored as the window's own pixels.
    struct Case {
        IgcRect buffer;
        IgcRect window;
    };
    // The first window skips pixels in every row. The second has full-width rows but starts at row
    // 4, so matching widths alone do not allow writing from the start of the buffer.
    for (Case const& c : {Case{IgcRect(IgcXY(0, 0), IgcXY(10, 8)), IgcRect(IgcXY(4, 4), IgcXY(8, 8))},
                          Case{IgcRect(IgcXY(4, 0), IgcXY(8, 8)), IgcRect(IgcXY(4, 4), IgcXY(8, 8))}}) {
        SCOPED_TRACE(c.buffer);
        Cache cache;
        IrsRas w = Rgb(c.buffer, 2);
        // Narrows the view only; the pixels around the window stay in the buffer and must not
        // reach the file.
        w.rect(c.window);
        ASSERT_FALSE(w.rect() == c.buffer);
        cache.put(w);
        // 4 x 4 pixels give 48 bytes, against 240 and 96 for the two whole buffers.
        EXPECT_EQ(FileBytes(cache.path()), Pattern(c.window, 3, 2));
        IrsRas const back = cache.getRas(RasSpatial(w));
        EXPECT_EQ(back.rect(), c.window);
        EXPECT_TRUE(back.hasNormalIncs());
        EXPECT_EQ(Samples(back), Pattern(c.window, 3, 2));
    }
}

TEST_F(ImfFileSaveCacheTest, NothingStoredGivesTheEmptyRaster)
{
    Cache cache;
    IrsRas const r = cache.getRas(Addr(3, 3));
    EXPECT_FALSE(r.hasBuf());
    EXPECT_TRUE(r.rect().isEmpty());
    EXPECT_EQ(r.scale(), 1.0);
    // A lookup must not create the side file.
    EXPECT_FALSE(cache.test_hasSideFile());
}

TEST_F(ImfFileSaveCacheTest, SamplesNarrowerThanAByteAreNotStored)
{
    Cache cache;
    IrsRas const bits = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::Matte1), Tile(0, 0, IgcXY(8, 2)), 1.0), nullptr);
    bits.fill(1, 0, 0, 0, 0);
    // put() returns normally here, so a caller finds out that nothing was kept only by asking
    // find().
    cache.put(bits);
    EXPECT_FALSE(cache.find(RasSpatial(bits)));
    EXPECT_EQ(cache.test_entries(), 0);
}

TEST_F(ImfFileSaveCacheTest, AnEdgeTileIsKeptUnderItsOwnAddress)
{
    // 300 x 200 in 128-pixel tiles: tile (2, 1) is cut to 44 x 72.
    ImfTestLeafPtr const leaf(new ImfTestLeaf(IgcXY(300, 200), Irs::RGB));
    leaf->tileDimAt = [](double) { return IgcXY(128, 128); };
    leaf->onRun = [](ImfTile& t, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) {
        IrsRas& r = t.ras(t.rasSpec());
        r.copyFrom(Rgb(r.rect(), 8));
        return 0;
    };
    leaf->freeze();
    // The address keeps the full 128 x 128 size although the tile is cut. It can't be worked out
    // from the cut rectangle, since 256 is no multiple of 44, so it has to come from the tile
    // itself.
    ImfTileAddrSpatial const a(1.0, IgcUnitSquare(2, 1), IgcXY(128, 128));
    IgcSmartPointer<ImfTile> t;
    ASSERT_EQ(ImfFileTestKit::Compute(ImfTileAddr(a, leaf.get(), IrsPixelType(Irs::RGB), ImfTileAddr::EncodingNone), &t),
              "");
    IgcRect const edge(IgcXY(256, 128), IgcXY(300, 200));
    ASSERT_EQ(t->rasRaw().rect(), edge);

    Cache cache;
    cache.putAsync(*t);
    ASSERT_TRUE(cache.settled());
    ASSERT_TRUE(cache.find(a));
    // Only the 44 x 72 pixels that exist are stored, 9504 bytes, with no padding to the full tile.
    EXPECT_EQ(FileBytes(cache.path()).size(), 44u * 72u * 3u);
    IrsRas const back = cache.getRas(a);
    EXPECT_EQ(back.rect(), edge);
    EXPECT_EQ(Samples(back), Pattern(edge, 3, 8));

    // The tile already holds the right pixels, so comparing samples alone would pass even if get()
    // did nothing. The changed buffer shows that it put in a raster of its own.
    IrsBuf const* const before = t->rasRaw().bufRawConst();
    ASSERT_TRUE(cache.get(*t));
    EXPECT_NE(t->rasRaw().bufRawConst(), before);
    EXPECT_EQ(Samples(t->rasRaw()), Pattern(edge, 3, 8));
}

TEST_F(ImfFileSaveCacheTest, ACompletionInAnUnfinishedStateLeavesTheTilePending)
{
    Cache cache(true);
    IgcSmartPointer<IgcFileRequest> const r = IgcFileRequest::Create();
    cache.put_(Rgb(Tile(0, 0)), r);
    // The state is set by hand and the cache is notified directly. As the request has neither
    // succeeded nor failed, the entry must be neither made readable nor removed.
    r->state(IgcIoRequest::Issued);
    cache.notifyDone_(r.get());
    EXPECT_FALSE(cache.find(Addr(0, 0)));
    EXPECT_EQ(cache.test_entries(), 1);
    // Lets the real write finish, so that no request is still attached when the cache is
    // destroyed.
    cache.holdFile()->release(true);
    ASSERT_TRUE(cache.settled());
}

TEST_F(ImfFileSaveCacheTest, StoresReadsAndCompletionsFromSeveralThreads)
{
    Cache cache;
    constexpr int Threads = 4, Tiles = 24;
    std::vector<std::thread> ts;
    std::atomic<int> wrong{0};
    for (int k = 0; k < Threads; ++k)
        ts.emplace_back([&, k] {
            for (int i = 0; i < Tiles; ++i) {
                // Every thread stores every tile, in its own order, and
                // reads the ones it finds.
                int const j = (i * 5 + k * 7) % Tiles;
                cache.put_(Rgb(Tile(j % 6, j / 6), j), IgcFileRequest::Create());
                int const m = (i * 11 + k) % Tiles;
                // Not finding a tile is fine, as its write may still be pending. Once it is found,
                // its pixels must be complete.
                if (cache.find(Addr(m % 6, m / 6)) &&
                    Samples(cache.getRas(Addr(m % 6, m / 6))) != Pattern(Tile(m % 6, m / 6), 3, m))
                    wrong.fetch_add(1);
            }
        });
    // The threads are joined before settled(), because a running one could still attach new
    // requests.
    for (auto& t : ts)
        t.join();
    ASSERT_TRUE(cache.settled());
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(cache.test_entries(), Tiles);
    // 96 stores leave 24 blocks, 864 bytes: racing stores of one tile reserve space only once.
    EXPECT_EQ(FileBytes(cache.path()).size(), size_t(Tiles) * 36u);
    for (int j = 0; j < Tiles; ++j)
        EXPECT_EQ(Samples(cache.getRas(Addr(j % 6, j / 6))), Pattern(Tile(j % 6, j / 6), 3, j)) << j;
}

TEST_F(ImfFileSaveCacheTest, ARequestWithNoFreeReceiverSlotIsRefusedAndLeavesNoEntry)
{
    struct Idle : IgcIoReceiver {
        void notifyDone_(IgcIoRequest*) override {}
        void ioReceiverGrab_() override {}
        void ioReceiverDrop_() override {}
    } idle[3];
    Cache cache(true);
    IgcSmartPointer<IgcFileRequest> const full = IgcFileRequest::Create();
    // Three receivers fill the request, so the cache's own would be the fourth.
    for (Idle& i : idle)
        full->addReceiver(&i);
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { cache.put_(Rgb(Tile(0, 0), 1), full); }),
              "Internal Logic Error: too many receivers for IgcIoRequest");
    // No completion will ever arrive for this store, so an entry left behind would stay pending
    // for good and make the next put() a no-op.
    EXPECT_EQ(cache.test_entries(), 0);
    cache.put(Rgb(Tile(0, 0), 2));
    EXPECT_EQ(Samples(cache.getRas(Addr(0, 0))), Pattern(Tile(0, 0), 3, 2));
}
