// The JPEG-encoded pixel store: its shape, its refusals, the joined stream,
// the encoding factory and decoding on demand against djpeg.

#include "IrsJpegTestKit.h"

#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsDerive.h"
#include "JpegFile/IrsBuf_Jpeg.h"
#include "JpegFile/IrsJpegCodec.h"

#include <sys/mman.h>

#include <functional>
#include <thread>
#include <sstream>

using namespace IrsJpegTestKit;

namespace {

// The returned handle is often a temporary whose raw pointer goes straight into a store. The block
// outlives that statement because the store takes its own reference, which the held-bytes test
// further down depends on.
IgcSmartPointer<IgcBufBase> B(std::string const& s)
{
    IgcSmartPointer<IgcBufBase> b = Buf(s);
    b->freeze();
    return b;
}

// SOI, n - 4 bytes of filler (never 0xFF), EOI.
std::string Framed(size_t n, char fill)
{
    // n must be at least 4, because n - 4 is unsigned and would wrap to a huge length. Framed(8,
    // 'a') is FF D8, four 'a' and FF D9, so it has a valid frame but no decodable image.
    return std::string("\xFF\xD8") + std::string(n - 4, fill) + std::string("\xFF\xD9");
}

// The cast is unchecked, so the raster must come from IrsCreateEncodedJpeg. The reference is
// borrowed and ends with the last handle on the store.
IrsBuf_Jpeg const& Store(IrsRasConst const& r) { return *static_cast<IrsBuf_Jpeg const*>(r.bufRawConst()); }

// Remembers the size of every block it serves.
class RecordingAllocator : public IgcAllocator {
public:
    // Sizes stay in the order of the requests and are not removed on free, so a test can tell the
    // first block from the second and see whether a buffer was grown.
    std::vector<unsigned long> sizes;
    void* alloc_(unsigned long bytes) override
    {
        sizes.push_back(bytes);
        // malloc(0) may return null, which a caller could take for a failure, so an empty request
        // still gets one byte. The recorded size stays 0.
        return std::malloc(bytes ? bytes : 1);
    }
    void free_(void* p, unsigned long) override { std::free(p); }
};

// The bytes of the blocks it has out.
class LiveAllocator : public IgcAllocator {
public:
    // The balance holds only if free_ is given the same byte count as alloc_ was. It is signed, so
    // a block released with too large a count shows as a negative number instead of wrapping.
    long long live = 0;
    void* alloc_(unsigned long bytes) override
    {
        live += (long long)bytes;
        return std::malloc(bytes ? bytes : 1);
    }
    void free_(void* p, unsigned long bytes) override
    {
        live -= (long long)bytes;
        std::free(p);
    }
};

// Address space only: pages are made as they are touched.
class ReservingAllocator : public IgcAllocator {
public:
    void* alloc_(unsigned long bytes) override
    {
        // MAP_NORESERVE asks the kernel not to set aside swap for the mapping, so blocks of over a
        // gigabyte can be handed out while just the touched pages take memory.
        void* const p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // mmap reports failure as MAP_FAILED, which is not null, so it is translated for callers
        // that test for null.
        return p == MAP_FAILED ? nullptr : p;
    }
    void free_(void* p, unsigned long bytes) override { munmap(p, bytes); }
};

// A framed stream of n bytes whose pages between its markers are never
// touched.
IgcSmartPointer<IgcBufBase> Huge(int n, IgcSmartPointer<IgcAllocator> const& a)
{
    // The same spec serves both the placement form of new and the constructor, so the object and
    // its bytes come from the allocator passed in.
    IgcBufSpec spec(n, 8, a);
    IgcSmartPointer<IgcBufBase> b(new (spec) IgcBufBase(spec));
    unsigned char* p = b->buf();
    // Just the first two and the last two bytes are written, which touches the pages at the two
    // ends. n must be at least 4 or the markers would overlap.
    p[0] = p[n - 2] = 0xFF;
    p[1] = 0xD8;
    p[n - 1] = 0xD9;
    b->freeze();
    return b;
}

}  // namespace

class IrsBufJpeg : public IrsJpegScratch {};

TEST_F(IrsBufJpeg, WithoutTablesTheDataIsTheWholeStream)
{
    std::string const stream = Cjpeg("-sample 2x2", 33, 21);
    IgcSmartPointer<IgcBufBase> const data = B(stream);
    // This form takes no spec: type and size come from the stream's own header, which is why the
    // checks below can expect 33 x 21 RGB without stating it to the call.
    IrsRasConst const r = IrsCreateEncodedJpeg(data.get(), nullptr, false);
    IrsBuf const& b = *r.bufRawConst();
    // With no tables there is nothing to join, so the very block that was passed in comes back.
    // Comparing pointers shows that no copy is made, and that a null allocator is enough here.
    EXPECT_EQ(data.get(), Store(r).dataWithTables(nullptr).get());
    EXPECT_EQ(data.get(), b.igcBuf().get());
    EXPECT_EQ(int(stream.size()), b.bufSize());
    EXPECT_EQ(b.bufSize(), b.byteCost());
    // This is the decoded size, 33 * 21 * 3 = 2,079 bytes, as opposed to byteCost, which is the
    // length of the compressed stream.
    EXPECT_EQ(33 * 21 * 3, b.maxByteCost());
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(33, 21)), r.rect());
    EXPECT_EQ(1.0, r.scale());
    EXPECT_EQ(Irs::RGB, b.pixelTypeId());
    // The increments describe the decoded layout although no pixels exist: 3 samples from pixel to
    // pixel and 33 * 3 = 99 from row to row.
    EXPECT_EQ(IgcXY(3, 99), b.incs());
    EXPECT_FALSE(b.hasAlpha());
    EXPECT_EQ(Irs::One, b.alphaValueCase());
}

TEST_F(IrsBufJpeg, TablesAndDataJoinIntoOneStream)
{
    std::string const tables = Framed(600, 't'), data = Framed(10000, 'd');
    IrsRasConst const r = IrsCreateEncodedJpeg(IrsSpec(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(10, 10)), 1.0),
                                               B(data).get(), B(tables).get(), false);
    // The cost counts both streams, 600 + 10,000, while bufSize on the next line covers the data
    // stream alone.
    EXPECT_EQ(10600, r.bufRawConst()->byteCost());
    EXPECT_EQ(10000, r.bufRawConst()->bufSize());
    RecordingAllocator* const a = new RecordingAllocator;
    // The smart pointer owns the allocator; the raw pointer beside it stays valid for reading the
    // recorded sizes as long as this handle lives.
    IgcSmartPointer<IgcAllocator> const keep(a);
    IgcSmartPointer<IgcBufBase> const joined = Store(r).dataWithTables(keep);
    // The join drops the EOI of the tables and the SOI of the data, so 600 + 10,000 - 4 = 10,596
    // bytes remain between one SOI and one EOI.
    ASSERT_EQ(10596, joined->count());
    EXPECT_EQ(std::vector<unsigned long>{10600}, a->sizes);  // rounded up to 8 bytes
    // The joined block is a fresh one that belongs to the caller, unlike the shared block returned
    // when there are no tables, so it may still be written.
    EXPECT_FALSE(joined->isFrozen());
    std::string const j = Str(*joined);
    EXPECT_TRUE(j == tables.substr(0, 598) + data.substr(2));
}

TEST_F(IrsBufJpeg, JoinBeyondTheIntRangeOverflows)
{
    // Each stream fits an int, the joined one would not.
    IgcSmartPointer<IgcAllocator> const a(new ReservingAllocator);
    // The joined length would be 1,100,000,000 * 2 - 4 = 2,199,999,996, above the int limit of
    // 2,147,483,647. Real memory for both streams would make the test far too heavy, hence the
    // reserving allocator.
    IgcSmartPointer<IgcBufBase> const data = Huge(1100000000, a), tables = Huge(1100000000, a);
    IrsRasConst const enc = IrsCreateEncodedJpeg(IrsSpec(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(8, 8)), 1.0), data.get(),
                                                 tables.get(), false);
    EXPECT_EQ("Computation overflowed", Raised<IgcEx_Overflow>([&] { Store(enc).dataWithTables(a); }));
}

TEST_F(IrsBufJpeg, ShapeBeyondTheIntRangeOverflows)
{
    // A rectangle across the whole coordinate range is 2^32 - 1 wide: never
    // a store of width -1.
    int32_t const lo = INT32_MIN, hi = INT32_MAX;
    // One rectangle is too wide and the other too high, each with a harmless 8 on the other axis,
    // so both dimensions are checked on their own.
    for (IgcRect const r : {IgcRect(IgcXY(lo, 0), IgcXY(hi, 8)), IgcRect(IgcXY(0, lo), IgcXY(8, hi))}) {
        IrsSpec const spec(Irs::BW, r, 1.0);
        EXPECT_EQ("Computation overflowed", Raised<IgcEx_Overflow>([&] {
                      // The stream is properly framed, so the shape is the one thing to object to,
                      // and the refusal has to come at creation and not at a later decode.
                      IrsCreateEncodedJpeg(spec, B(Framed(8, 'a')).get(), nullptr, false);
                  }));
    }
}

TEST_F(IrsBufJpeg, StreamsWithoutTheirMarkersAreInvalidTables)
{
    struct K {
        char const* what;
        std::string data, tables;
    };
    // Each case spoils one stream and leaves the other well framed. The 3-byte data starts with FF
    // D8 and ends in D9, yet is too short to hold two separate markers.
    for (K const& k : {K{"data of 3 bytes", "\xFF\xD8\xD9", Framed(20, 't')},
                       K{"tables of 2 bytes", Framed(20, 'd'), "\xFF\xD9"},
                       K{"tables without SOI", Framed(20, 'd'), "xx" + Framed(20, 't').substr(2)},
                       K{"data without EOI", Framed(20, 'd').substr(0, 18) + "xx", Framed(20, 't')}}) {
        SCOPED_TRACE(k.what);
        // Creation from an explicit spec succeeds even with these streams; the markers are checked
        // when the two are joined. An exception here would escape the Raised call below and fail
        // the test.
        IrsRasConst const r = IrsCreateEncodedJpeg(IrsSpec(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(4, 4)), 1.0),
                                                   B(k.data).get(), B(k.tables).get(), false);
        EXPECT_EQ("Internal Logic Error: Invalid Jpeg tables", Raised<IgcEx_LogicError>([&] { Store(r).dataWithTables(nullptr); }));
    }
}

TEST_F(IrsBufJpeg, PixelsCannotBeReached)
{
    IrsRasConst const r = IrsCreateEncodedJpeg(B(Cjpeg("-grayscale", 8, 8)).get(), nullptr, false);
    // The raster hands out a const store, while the operations below include writing ones. The
    // cast lets the test reach their refusals, which must come before anything is changed.
    IrsBuf& b = const_cast<IrsBuf&>(*r.bufRawConst());
    EXPECT_EQ(Irs::Encoded, b.valueCase());
    EXPECT_TRUE(b.isEncoded());
    EXPECT_FALSE(b.canClone());
    std::string const encoded = "Illegal operation attempted on encoded buffer";
    IrsBufSolid v;
    IrsBufSolid1 v1;
    IgcUnitSquare const p(1, 1);
    // The lambdas capture the store and the solids by reference and run within this scope. Putting
    // them in a table lets one loop demand the same message from each.
    std::vector<std::pair<char const*, std::function<void()>>> const ops = {
        {"read access", [&] { IrsTAccessConst<IgcDtBit8Id>().access(&b, b.rdim(), IgcXY(0, 0)); }},
        {"write access", [&] { IrsTAccessR<IgcDtBit8Id>(true, true).access(&b, b.rdim(), IgcXY(0, 0)); }},
        {"fill", [&] { b.fill(b.rdim(), v); }},
        {"get", [&] { b.get(p, v); }},
        {"get one", [&] { b.get(p, v1, 0); }},
        {"set", [&] { b.set(p, v); }},
        {"alpha get", [&] { b.alphaGet(p, v1); }},
        {"alpha fill", [&] { b.alphaFill(b.rdim(), v1); }},
        {"clone", [&] { b.clone(b.spec()); }},
    };
    for (auto const& [what, op] : ops) {
        SCOPED_TRACE(what);
        // These refusals are logic errors, whereas printing the store below raises the Unsupported
        // kind with the same text, so the two exception types must not be merged.
        EXPECT_EQ("Internal Logic Error: " + encoded, Raised<IgcEx_LogicError>(op));
    }
    EXPECT_EQ("Unsupported: " + encoded, Raised<IgcEx_Unsupported>([&] {
                  std::ostringstream os;
                  os << &b;
              }));
    // The mutations stop at the front ends: the store says it cannot.
    EXPECT_EQ("Unsupported: IrsBuf can't mutate", Raised<IgcEx_Unsupported>([&] { b.mutateDecode(); }));
    EXPECT_EQ("Unsupported: IrsBuf can't mutate",
              Raised<IgcEx_Unsupported>([&] { b.mutateSymmetry(IgcSymmetry(IgcSymmetry::SymR)); }));
    EXPECT_EQ("Unsupported: IrsBuf can't mutate", Raised<IgcEx_Unsupported>([&] { b.mutatePremul(false); }));
    // The helper is static and throws whatever the state of a store, so it is called without an
    // object.
    EXPECT_EQ("Internal Logic Error: Operation requires Jpeg-encoded buffer",
              Raised<IgcEx_LogicError>([&] { IrsBuf_Jpeg::ThrowNotJpeg(IGC_WHERE); }));
}

TEST_F(IrsBufJpeg, AdjustPixelTypeMapsToWhatJpegHolds)
{
    struct K {
        Irs::PixelTypeId in, out;
        bool lost;
    };
    // The function rewrites its argument and returns whether the change loses something: BW16
    // becomes BW and gives true, WB1 becomes WB and gives false. BW is already storable, so it
    // stays as it is and gives false.
    for (K const k : {K{Irs::BW16, Irs::BW, true}, K{Irs::WB1, Irs::WB, false}, K{Irs::RGBU, Irs::RGB, false},
                      K{Irs::GenericThree, Irs::RGB, true}, K{Irs::CMYK16U, Irs::CMYK, true},
                      K{Irs::BW, Irs::BW, false}, K{Irs::xBGR, Irs::RGB, false}}) {
        SCOPED_TRACE(int(k.in));
        IrsPixelType pt(k.in);
        EXPECT_EQ(k.lost, IrsBuf_Jpeg::AdjustPixelType(pt));
        EXPECT_EQ(k.out, pt.id());
    }
}

TEST_F(IrsBufJpeg, EncodingStartsWithTheEstimatedOutputBuffer)
{
    // 200 x 200 RGB: 120,000 decoded bytes; a quarter at quality 90.
    RecordingAllocator* const a = new RecordingAllocator;
    IgcSmartPointer<IgcAllocator> const keep(a);
    IrsEncoderSpecJpeg spec;
    spec.quality = 90;
    IrsRas const ras = Ras(Irs::RGB, 200, 200, PnmPixels(Pnm(200, 200, 3)));
    // This pins the input of the estimate: 200 * 200 * 3 = 120,000, and a quarter of it is the
    // 30,000 expected of the second block.
    ASSERT_EQ(120000, ras.bufRawConst()->maxByteCost());
    IrsRasConst const enc = IrsCreateEncodedJpeg(ras, spec, keep);
    // The tables stream's 1,024 bytes, then the output buffer, never grown.
    ASSERT_LE(2u, a->sizes.size());
    EXPECT_EQ(1024u, a->sizes[0]);
    EXPECT_EQ(30000u, a->sizes[1]);
    // The finished data is shorter than the estimate, so the first output buffer was large enough
    // for this picture.
    EXPECT_LT(Store(enc).data()->count(), 30000);
    // The encoded store keeps the allocator it was made with, not the one of the source raster.
    EXPECT_EQ(keep.get(), enc.bufRawConst()->allocator().get());
}

TEST_F(IrsBufJpeg, TileOfALargeStoreIsEstimatedByItsOwnPixels)
{
    // 40 x 32 RGB pixels of a 1000 x 800 store: 3,840 decoded bytes, a
    // quarter at quality 90 (the store's own 2,400,000 bytes would give
    // 600,000).
    RecordingAllocator* const a = new RecordingAllocator;
    IgcSmartPointer<IgcAllocator> const keep(a);
    IrsRas tile = Ras(Irs::RGB, 1000, 800, PnmPixels(Pnm(1000, 800, 3)));
    // The handle still refers to the whole 1000 x 800 store; only its rect shrinks to the bottom
    // right corner, 1000 - 960 = 40 by 800 - 768 = 32 pixels.
    tile.rect(IgcRect(IgcXY(960, 768), IgcXY(1000, 800)));
    IrsEncoderSpecJpeg spec;
    spec.quality = 90;
    IrsRasConst const enc = IrsCreateEncodedJpeg(tile, spec, keep);
    // The tables stream's 1,024 bytes, then the output buffer.
    ASSERT_LE(2u, a->sizes.size());
    EXPECT_EQ(1024u, a->sizes[0]);
    // 40 * 32 * 3 = 3,840, and a quarter is 960. An estimate taken from the store instead of the
    // rect would show here as 600,000.
    EXPECT_EQ(960u, a->sizes[1]);
    // The encoded raster keeps the tile's place in the picture and does not move to the origin.
    EXPECT_EQ(tile.rect(), enc.rect());
}

TEST_F(IrsBufJpeg, ByteCostIsTheMemoryItsStreamsHold)
{
    // The output buffer starts at an estimate and doubles; the tables at
    // 1,024 bytes. What the store keeps is its streams, up to the 8-byte
    // rounding of each block.
    struct K {
        int w, h, quality;
        bool all;
    };
    // The cases cover both layouts, one stream with all tables inside and two streams otherwise,
    // and pictures from 8 x 8 up, since a small one needs far less than the 1,024 bytes the tables
    // start with.
    for (K const k : {K{200, 200, 90, false}, K{200, 200, 90, true}, K{8, 8, 50, false}, K{64, 64, 100, false}}) {
        SCOPED_TRACE(std::to_string(k.w) + " q" + std::to_string(k.quality) + (k.all ? " all tables" : ""));
        LiveAllocator* const a = new LiveAllocator;
        IgcSmartPointer<IgcAllocator> const keep(a);
        IrsEncoderSpecJpeg spec;
        spec.quality = k.quality;
        spec.writeAllTables = k.all;
        IrsRasConst enc = IrsCreateEncodedJpeg(Ras(Irs::RGB, k.w, k.h, PnmPixels(Pnm(k.w, k.h, 3))), spec, keep);
        int const cost = enc.bufRawConst()->byteCost();
        EXPECT_LE(cost, a->live);
        // Rounding to 8 adds at most 7 bytes a block. One stream therefore stays below cost + 8,
        // and two streams, at most 14 over, below cost + 16. A buffer kept at its estimated size
        // would break this bound.
        EXPECT_GT(cost + (k.all ? 8 : 16), a->live);
        // Dropping the last handle must return both streams, and with them any working memory the
        // encoder took from this allocator, which brings the balance to zero.
        enc = IrsRasConst();
        EXPECT_EQ(0, a->live);
    }
}

// What the store holds is its object and the blocks of its streams (each
// cjpeg's length rounded up to 8, with the block's object); tables another
// store shares are that one's as much, and count for neither.
TEST_F(IrsBufJpeg, HeldBytesAreTheStreamsItAloneHolds)
{
    // (n + 7) / 8 * 8 rounds up to a multiple of 8: 10,000 stays 10,000, and 10,001 would become
    // 10,008. The size of the block's own object is added on top.
    auto const block = [](size_t n) { return int64_t((n + 7) / 8 * 8 + sizeof(IgcBufBase)); };
    int64_t const object = sizeof(IrsBuf_Jpeg);
    std::string const stream = Cjpeg("-sample 2x2", 33, 21);
    IrsRasConst const whole = IrsCreateEncodedJpeg(B(stream).get(), nullptr, false);
    // The temporary handle on the stream is gone by now, so the store is its sole holder and the
    // block counts in full.
    EXPECT_EQ(object + block(stream.size()), whole.bufRawConst()->heldBytes());

    std::string const tables = Framed(600, 't'), data = Framed(10000, 'd');
    IrsSpec const spec(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(10, 10)), 1.0);
    IgcSmartPointer<IgcBufBase> shared = B(tables);
    IrsRasConst const r = IrsCreateEncodedJpeg(spec, B(data).get(), shared.get(), false);
    // The handle named shared still refers to the tables, so their 600 bytes are left out although
    // the store uses them.
    EXPECT_EQ(object + block(10000), r.bufRawConst()->heldBytes());
    // The release changes who holds the tables, not the store itself. The larger figure on the
    // next line shows that the count is worked out when asked for and not fixed at creation.
    shared = nullptr;
    EXPECT_EQ(object + block(10000) + block(600), r.bufRawConst()->heldBytes());
}

TEST_F(IrsBufJpeg, EncodedRastersDecodeLikeDjpegOfTheirStream)
{
    struct K {
        Irs::PixelTypeId pt;
        int w, h;
        bool all;
    };
    // 31 x 17 and 301 x 203 are not multiples of 8, so blocks at the right and bottom edges are
    // only partly used. The last case has its tables inside the data and takes the path without a
    // join.
    for (K const k : {K{Irs::RGB, 64, 64, false}, K{Irs::BW, 64, 64, false}, K{Irs::WB, 31, 17, false},
                      K{Irs::RGB, 301, 203, true}}) {
        SCOPED_TRACE(std::to_string(k.pt) + " " + std::to_string(k.w));
        int const comps = IrsPixelType(k.pt).numComps();
        IrsRas ras = Ras(k.pt, k.w, k.h, PnmPixels(Pnm(k.w, k.h, comps, 9)));
        // An offset away from the origin would expose a position lost in encoding or decoding,
        // which a raster at (0, 0) could not.
        ras.pos(IgcXY(100, 200));
        IrsEncoderSpecJpeg spec;
        spec.writeAllTables = k.all;
        IrsRasConst const enc = IrsCreateEncodedJpeg(ras, spec, nullptr);
        EXPECT_TRUE(IrsBuf_Jpeg::IsJpeg(enc));
        EXPECT_EQ(ras.rect(), enc.rect());
        EXPECT_EQ(k.pt, enc.bufRawConst()->pixelTypeId());
        IrsRasConst const dec = IrsEnsureDecoded(enc, nullptr);
        EXPECT_FALSE(IrsBuf_Jpeg::IsJpeg(dec));
        EXPECT_EQ(enc.rect(), dec.rect());
        // djpeg needs a complete stream, so it gets the joined one; the data alone lacks the
        // tables its scan refers to.
        EXPECT_TRUE(Bytes(dec) == Djpeg(Str(*Store(enc).dataWithTables(nullptr))));
        // The store is left encoded; a second decode gives the same.
        EXPECT_TRUE(Bytes(IrsEnsureDecoded(enc, nullptr)) == Bytes(dec));
    }
    // An empty handle has no store to ask, and the answer must be false and not a crash.
    EXPECT_FALSE(IrsBuf_Jpeg::IsJpeg(IrsRasConst()));
    EXPECT_FALSE(IrsBuf_Jpeg::IsJpeg(Ras(Irs::BW, 2, 2, "abcd")));
}

TEST_F(IrsBufJpeg, CmykEncodedWithInvertDecodesToItsOwnValues)
{
    int const w = 40, h = 24;
    std::string px;
    // Samples run in pixel order, four to a pixel. At x = 39, y = 23, c = 3 the sum is 156 + 69 +
    // 150 = 375, and & 255 leaves 119.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                px += char((x * 4 + y * 3 + c * 50) & 255);
    IrsRas const ras = Ras(Irs::CMYK, w, h, px);
    IrsEncoderSpecJpeg spec;
    spec.quality = 100;
    spec.invertCmyk = true;
    IrsRasConst const enc = IrsCreateEncodedJpeg(ras, spec, nullptr);
    EXPECT_TRUE(Store(enc).invertedCmyk());
    std::string const back = Bytes(IrsEnsureDecoded(enc, nullptr));
    // Exactly the complement of the stored samples ...
    IrsRasConst const raw = IrsCreateEncodedJpeg(Store(enc).data().get(), Store(enc).tables().get(), false);
    // The second store is built on the same two streams but with the flag off, so this decode
    // shows the samples as the file holds them.
    std::string const stored = Bytes(IrsEnsureDecoded(raw, nullptr));
    // Equal sizes are asserted first because the loop indexes both results by the length of the
    // original.
    ASSERT_EQ(px.size(), back.size());
    int worst = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        ASSERT_EQ(255 - static_cast<unsigned char>(stored[i]), static_cast<unsigned char>(back[i])) << i;
        // The loss is tracked apart from the exact complement check: inversion must be exact,
        // while quality 100 still rounds.
        worst = std::max(worst, std::abs(int(static_cast<unsigned char>(back[i])) - int(static_cast<unsigned char>(px[i]))));
    }
    // ... which are the raster's own up to the loss of quality 100.
    EXPECT_LE(worst, 3);
}

TEST_F(IrsBufJpeg, SpecFormsPlaceTheStore)
{
    std::string const stream = Cjpeg("-grayscale", 16, 8);
    // The corners are 26 - 10 = 16 and 28 - 20 = 8 apart, which matches the stream. The offset and
    // the scale come from the spec, since the stream supplies neither.
    IgcRect const rect(IgcXY(10, 20), IgcXY(26, 28));
    IrsRasConst const r = IrsCreateEncodedJpeg(IrsSpec(Irs::BW, rect, 0.25), B(stream).get(), nullptr, false);
    EXPECT_EQ(rect, r.rect());
    EXPECT_EQ(0.25, r.scale());
    EXPECT_EQ(IgcXY(16, 8), r.bufRawConst()->dim());
    IrsRasConst const dec = IrsEnsureDecoded(r, nullptr);
    EXPECT_EQ(rect, dec.rect());
    EXPECT_TRUE(Bytes(dec) == Djpeg(stream));
    // A spec that does not fit the stream is refused when decoding.
    IrsRasConst const wrong =
        IrsCreateEncodedJpeg(IrsSpec(Irs::RGB, rect, 1.0), B(stream).get(), nullptr, false);
    EXPECT_EQ("Internal Logic Error: Jpeg stream does not fit the raster",
              Raised<IgcEx_LogicError>([&] { IrsEnsureDecoded(wrong, nullptr); }));
}

TEST_F(IrsBufJpeg, DumpListsShapeAndBytes)
{
    std::string const data = "\xFF\xD8\x01\x02\xFF\xD9";
    std::string const tables = "\xFF\xD8\xFF\xD9";
    IrsRasConst const r = IrsCreateEncodedJpeg(IrsSpec(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(3, 2)), 1.0),
                                               B(data).get(), B(tables).get(), false);
    std::ostringstream os;
    r.bufRawConst()->test_asciiDump(os, "t");
    // The type and point texts are produced with their own output operators, so this test fixes
    // the layout of the dump and not how those types print.
    std::ostringstream pt, dim, incs;
    pt << IrsPixelType(Irs::BW);
    dim << IgcXY(3, 2);
    // A BW pixel has one sample and a row has three, hence increments of 1 and 3.
    incs << IgcXY(1, 3);
    // Each value is followed by a space, and each full group of four by two more. The data has
    // four values and then two, so the gap falls in the middle; the four table bytes end with it.
    EXPECT_EQ("\n\nASCII DUMP OF IrsBuf_Jpeg: t\nptD:  " + pt.str() + "\ndimD:  " + dim.str() + "\nincsD:  " +
                  incs.str() + "\nbufD (as bytes): 255 216 1 2   255 217 \ntabD (as bytes): 255 216 255 217   \n",
              os.str());
}

TEST_F(IrsBufJpeg, BadStreamsAreRefusedCleanly)
{
    std::string const stream = Cjpeg("-sample 2x2", 40, 30);
    // Not JPEG, only an SOI, nothing at all: libjpeg's refusals as logic
    // errors when the header is read.
    for (std::string const& bad : {std::string(200, 'x'), std::string("\xFF\xD8"), std::string()}) {
        SCOPED_TRACE(bad.size());
        // find returning 0 means the text begins with the prefix. What follows comes from libjpeg
        // and is left open.
        EXPECT_EQ(0u, Raised<IgcEx_LogicError>([&] { IrsCreateEncodedJpeg(B(bad).get(), nullptr, false); })
                          .find("Internal Logic Error: "));
    }
    // A stream cut inside its scan decodes (libjpeg warns and ends it), to
    // the full size.
    size_t const sos = stream.find("\xFF\xDA");
    ASSERT_NE(std::string::npos, sos);
    // Everything before the scan is kept whole and the scan loses about half, so the header and
    // tables are intact and only image data is missing.
    std::string const half = stream.substr(0, sos + (stream.size() - sos) / 2);
    IrsRasConst const cut = IrsCreateEncodedJpeg(B(half).get(), nullptr, false);
    EXPECT_EQ(size_t(40 * 30 * 3), Bytes(IrsEnsureDecoded(cut, nullptr)).size());
    // An abbreviated stream without its tables is refused when decoding.
    IrsRasConst const enc = IrsCreateEncodedJpeg(Ras(Irs::BW, 16, 16, std::string(256, 'a')), {}, nullptr);
    // The data stream carries a frame header, so creation works without a spec. The missing
    // quantisation and Huffman tables are noticed when decoding starts.
    IrsRasConst const bare = IrsCreateEncodedJpeg(Store(enc).data().get(), nullptr, false);
    EXPECT_EQ(0u, Raised<IgcEx_LogicError>([&] { IrsEnsureDecoded(bare, nullptr); }).find("Internal Logic Error: "));
}

TEST_F(IrsBufJpeg, OneStoreDecodesOnSeveralThreadsAtOnce)
{
    std::string const stream = Cjpeg("-sample 2x2 -dct int", 257, 129);
    IrsRasConst const enc = IrsCreateEncodedJpeg(B(stream).get(), nullptr, false);
    std::string const want = Djpeg(stream);
    // The results are sized before the threads start, so each thread writes its own element and
    // none is moved under it.
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            // Repeating the decode makes overlap between threads more likely. Each pass overwrites
            // the last, so the final result of each thread is what gets compared.
            for (int k = 0; k < 3; ++k)
                got[i] = Bytes(IrsEnsureDecoded(enc, nullptr));
        });
    for (std::thread& t : threads)
        t.join();
    for (std::string const& g : got)
        EXPECT_TRUE(g == want);
}

TEST_F(IrsBufJpeg, OneRasterEncodesOnSeveralThreadsAtOnce)
{
    // A CMYK raster with padded pixels: each encoder makes its own packed,
    // inverted copy and reads the shared pixels only.
    IrsRas const src = IrsCreateRaster(IrsSpec(Irs::CMYK, IgcRect(IgcXY(0, 0), IgcXY(67, 45)), 1.0), nullptr,
                                       IgcXY(5, 5 * 67));
    // A grey picture 67 * 4 = 268 samples wide serves as 67 CMYK pixels a row. The writing loop
    // spreads these packed rows over the raster's 5-byte pixels.
    std::string const px = PnmPixels(Pnm(67 * 4, 45, 1, 11));
    for (int y = 0; y < 45; ++y)
        IgcFfRows_::WriteRow(src, y, reinterpret_cast<unsigned char const*>(px.data()) + y * 67 * 4, 4);
    IrsEncoderSpecJpeg spec;
    spec.invertCmyk = true;
    // The joined stream and the decoded pixels are returned as one string, so a single comparison
    // covers both encoding and decoding.
    auto once = [&] {
        IrsRasConst const enc = IrsCreateEncodedJpeg(src, spec, nullptr);
        return Str(*Store(enc).dataWithTables(nullptr)) + Bytes(IrsEnsureDecoded(enc, nullptr));
    };
    // The reference is made on this thread before the others start, so nothing can disturb it.
    std::string const want = once();
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 3; ++k)
                got[i] = once();
        });
    for (std::thread& t : threads)
        t.join();
    for (std::string const& g : got)
        EXPECT_TRUE(g == want);
    // The shared source must still hold its original samples, which shows that the inversion
    // worked on copies.
    EXPECT_TRUE(Bytes(src) == px);
}

TEST(IrsEncoderSpecJpeg, CopiesTakeQualityAndFlagsOnly)
{
    IrsEncoderSpecJpeg s;
    s.quality = 42;
    s.writeAllTables = s.progressive = s.invertCmyk = true;
    s.fifthWord = 1;
    s.tables = IrsJpegTestKit::Buf("\xFF\xD8\xFF\xD9");
    // One element comes from the copy constructor and the other from assignment, so a member
    // handled in just one of them is noticed.
    for (IrsEncoderSpecJpeg const& c : {IrsEncoderSpecJpeg(s), [&] {
                                            IrsEncoderSpecJpeg a;
                                            a = s;
                                            return a;
                                        }()}) {
        EXPECT_EQ(42, c.quality);
        EXPECT_TRUE(c.writeAllTables && c.progressive && c.invertCmyk);
        // Both members were set on the source, so finding them empty here proves that they are
        // left behind on purpose and not merely unset.
        EXPECT_EQ(0, c.fifthWord);
        EXPECT_TRUE(c.tables.isNull());
    }
    // The encoder marks its own copy.
    IrsEncoderJpeg e(IrsEncoderSpecJpeg(), nullptr);
    e.encode(IrsJpegTestKit::Ras(Irs::BW, 8, 8, std::string(64, 'q')));
    // The encoder was given a default spec and set the mark during encode, in the copy it holds.
    EXPECT_EQ(1, e.spec().fifthWord);
}
