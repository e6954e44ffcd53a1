// The asynchronous strip and tile forms over a file that holds every request
// it is given until the test lets it go: what the library did to a request
// (position, length, receivers) is seen before any completion, and the data
// after it.

#include "IgcTiffIoKit.h"

#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcTiff/IgcTiffException.h"
#include "IgcTiff/IgcTiffReadReceiver.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

using namespace IgcTiffIoKit;

// Holds the requests handed to it; release() issues them for real.
class DelayFile : public IgcFileRaw_Path {
public:
    using IgcFileRaw_Path::IgcFileRaw_Path;
    void read_(IgcSmartPointer<IgcFileRequest> const& request) override { held.push_back({request, true}); }
    void write_(IgcSmartPointer<IgcFileRequest> const& request) override { held.push_back({request, false}); }
    void release()
    {
        // Qualified calls go to the base class; a virtual call would come back to the overrides
        // above and grow held while the loop walks it. Requests go out in the order they were
        // queued.
        for (auto& h : held) {
            if (h.read)
                IgcFileRaw_Path::read_(h.request);
            else
                IgcFileRaw_Path::write_(h.request);
        }
        held.clear();
    }
    struct Held {
        IgcSmartPointer<IgcFileRequest> request;
        bool read;
    };
    std::vector<Held> held;
};

class DelaySpec : public IgcFileSpec_Path {
public:
    using IgcFileSpec_Path::IgcFileSpec_Path;
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr attr) const override
    {
        return IgcSmartPointer<IgcFileRaw>(new DelayFile(this, attr));
    }
};

// The caller's receiver: keeps a copy of the bytes it was shown.
class Waiter : public IgcIoReceiver {
public:
    // The request's buffer is copied under the lock, since completion may come on another thread
    // than the test's. The waiting test is not woken here but by the drop below.
    void notifyDone_(IgcIoRequest* request) override
    {
        std::lock_guard<std::mutex> hold(m);
        state = request->state();
        seen.assign(request->buf(), request->buf() + request->length());
    }
    void ioReceiverGrab_() override {}
    // The flag is set and the waiter notified with the mutex still held: wait() cannot return, and
    // the test cannot destroy the condition variable, while notify_all() is running.
    void ioReceiverDrop_() override
    {
        std::lock_guard<std::mutex> hold(m);
        dropped = true;
        cv.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> hold(m);
        // The predicate covers a drop that came before the call as well as a spurious wake-up. A
        // request that is never finished gives false after ten seconds instead of hanging the run.
        return cv.wait_for(hold, std::chrono::seconds(10), [&] { return dropped; });
    }
    std::mutex m;
    std::condition_variable cv;
    bool dropped = false;
    int state = -1;
    std::vector<unsigned char> seen;
};

class Idle : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest*) override {}
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override {}
};

class IgcTiffAsync : public Scratch {
protected:
    void TearDown() override
    {
        tiff_ = nullptr;
        file_ = nullptr;
        Scratch::TearDown();
    }
    void open(std::string const& p, IgcIo::FileAttr attr)
    {
        IgcSmartPointerConst<IgcFileSpec> const spec(new DelaySpec(IgcFilePath(p.c_str())));
        IgcSmartPointer<IgcFileRaw> const f = IgcFileRaw::FindCreate(spec.get(), attr);
        // The cast gives the tests access to held and release(). It yields null if FindCreate
        // returned another kind of file, and the fatal assertion then leaves open(), which has to
        // return void for that.
        file_ = dynamic_cast<DelayFile*>(f.get());
        ASSERT_NE(nullptr, file_);
        tiff_ = IgcTiff::Create(f, 0, false);
    }
    static IgcSmartPointer<IgcFileRequest> Request(int length)
    {
        IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
        r->length(length);
        return r;
    }

    IgcSmartPointer<IgcTiff> tiff_;
    IgcSmartPointer<DelayFile> file_;
};

// The file layer's own receiver takes a slot when a request is queued, so a
// request is probed for free slots only while it is held back, and then
// dropped unissued.
TEST_F(IgcTiffAsync, EightBitSwappedTileNeedsNoReceiver)
{
    Image const im = Pattern(16, 16, 1, 8);
    open(tiffOf(im, "t8.tif", "-t -w 16 -l 16 -B"), IgcIo::ReadOnly);
    ASSERT_TRUE(tiff_->isByteSwapped());
    IgcTiffDir* const d = tiff_->dir(0);
    // A request has three slots, as NoFreeSlotIssuesNothing shows. With a and b attached, c fits
    // only if readRawTile added no receiver of its own: single bytes have no order to swap.
    Idle a, b, c;
    IgcSmartPointer<IgcFileRequest> const probe = Request(256);
    probe->addReceiver(&a);
    probe->addReceiver(&b);
    d->readRawTile(0, probe, 0);
    ASSERT_EQ(1u, file_->held.size());
    EXPECT_EQ(d->tileOffsets_[0], probe->offset());
    EXPECT_EQ("", ThrownText([&] { probe->addReceiver(&c); }));
    // With c attached the probe is full. Left in held, it would be issued by release() below and
    // the file layer's receiver would find no slot.
    file_->held.clear();

    Waiter w;
    IgcSmartPointer<IgcFileRequest> const r = Request(256);
    r->addReceiver(&w);
    d->readRawTile(0, r, 0);
    file_->release();
    ASSERT_TRUE(w.wait());
    EXPECT_EQ(IgcIoRequest::CompletedSuccess, w.state);
    EXPECT_EQ(im.bytes, w.seen);
}

TEST_F(IgcTiffAsync, SixteenBitSwappedTileIsSwappedBeforeTheCallerSeesIt)
{
    Image const im = Pattern(16, 16, 1, 16);
    open(tiffOf(im, "t16.tif", "-t -w 16 -l 16 -B"), IgcIo::ReadOnly);
    IgcTiffDir* const d = tiff_->dir(0);
    Idle a, b, c;
    IgcSmartPointer<IgcFileRequest> const probe = Request(100);
    probe->addReceiver(&a);
    probe->addReceiver(&b);
    // Offset 12 and length 100 are both even, so the request holds 50 whole samples of the
    // 512-byte tile.
    d->readRawTile(0, probe, 12);
    // The swap receiver took the last slot.
    EXPECT_EQ("Internal Logic Error: too many receivers for IgcIoRequest", ThrownText([&] { probe->addReceiver(&c); }));
    file_->held.clear();

    // The caller's receiver, attached first, is told last: after the swap.
    Waiter w;
    IgcSmartPointer<IgcFileRequest> const r = Request(100);
    r->addReceiver(&w);
    d->readRawTile(0, r, 12);
    ASSERT_EQ(1u, file_->held.size());
    EXPECT_EQ(d->tileOffsets_[0] + 12, r->offset());
    file_->release();
    ASSERT_TRUE(w.wait());
    EXPECT_EQ(IgcIoRequest::CompletedSuccess, w.state);
    EXPECT_EQ(std::vector<unsigned char>(im.bytes.begin() + 12, im.bytes.begin() + 112), w.seen);
}

TEST_F(IgcTiffAsync, NoFreeSlotIssuesNothing)
{
    Image const im = Pattern(16, 16, 1, 16);
    open(tiffOf(im, "full.tif", "-t -w 16 -l 16 -B"), IgcIo::ReadOnly);
    IgcTiffDir* const d = tiff_->dir(0);
    Idle a, b, c;
    IgcSmartPointer<IgcFileRequest> const r = Request(64);
    r->addReceiver(&a);
    r->addReceiver(&b);
    r->addReceiver(&c);
    std::string text;
    try {
        d->readRawTile(0, r, 0);
    } catch (IgcEx_LogicError* e) {
        // IgcAdopt's temporary lasts to the end of the statement, by which time text has its own
        // copy of the message. An exception of another type is not caught here and fails the test.
        text = IgcAdopt(e)->what();
    }
    EXPECT_EQ("Internal Logic Error: too many receivers for IgcIoRequest", text);
    EXPECT_TRUE(file_->held.empty());
    EXPECT_EQ(IgcIoRequest::Created, r->state());
}

TEST_F(IgcTiffAsync, SubStripRequestIsShortenedToTheRows)
{
    Image const im = Pattern(100, 40, 1, 8);
    open(tiffOf(im, "s.tif", "-r 20"), IgcIo::ReadOnly);
    IgcTiffDir* const d = tiff_->dir(0);
    Waiter w;
    IgcSmartPointer<IgcFileRequest> const r = Request(4096);
    r->addReceiver(&w);
    // Rows are inclusive: 0 to 9 is ten rows of 100 bytes, so the 4096 asked for becomes 1000.
    d->readRawSubStrip(0, 9, r, 0);
    EXPECT_EQ(1000, r->length());
    EXPECT_EQ(d->stripOffsets_[0], r->offset());
    // Rows inside the second strip start at their own row.
    IgcSmartPointer<IgcFileRequest> const r2 = Request(4096);
    // Strip 1 holds rows 20 to 39. The request starts 5 rows in, 5 x 100 = 500 bytes, and row 60
    // is cut back to 39, which leaves 15 rows or 1500 bytes.
    d->readRawSubStrip(25, 60, r2, 0);
    EXPECT_EQ(1500, r2->length());
    EXPECT_EQ(d->stripOffsets_[1] + 500, r2->offset());
    file_->release();
    ASSERT_TRUE(w.wait());
    EXPECT_EQ(std::vector<unsigned char>(im.bytes.begin(), im.bytes.begin() + 1000), w.seen);
}

TEST_F(IgcTiffAsync, RangeAndKindChecksComeFirst)
{
    Image const im = Pattern(20, 20, 1, 8);
    open(tiffOf(im, "k.tif", "-r 10"), IgcIo::ReadOnly);
    IgcTiffDir* const d = tiff_->dir(0);
    IgcSmartPointer<IgcFileRequest> const r = Request(10);
    EXPECT_EQ("TIFF image is not tiled.", ThrownText([&] { d->readRawTile(0, r, 0); }));
    // Two strips of ten rows exist, 0 and 1; row 20 falls in strip 20 / 10 = 2, and the message
    // gives the strip, not the row.
    EXPECT_EQ("Strip number range error (2)", ThrownText([&] { d->readRawSubStrip(20, 21, r, 0); }));
    EXPECT_TRUE(file_->held.empty());
}

// Uncompressed data one byte short of its rows (the count patched, as no
// tool writes it): the request is refused before it is issued, and rows
// that are all stored still go out.
TEST_F(IgcTiffAsync, ShortUncompressedDataIssuesNothing)
{
    Image const im = Pattern(32, 32, 1, 8);
    for (bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiles" : "strips");
        std::string const p = tiffOf(im, tiled ? "t.tif" : "s.tif", tiled ? "-L -t -w 16 -l 16" : "-L -r 8");
        std::string bytes = Slurp(p);
        // Tags 325 and 279 are the tile and strip byte counts. Either layout stores 256 bytes, 16
        // x 16 or 8 x 32, so a count of 255 in entry 1 takes the last byte from the last row.
        PatchArray(bytes, tiled ? 325 : 279, 1, 255);
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        open(p, IgcIo::ReadOnly);
        IgcTiffDir* const d = tiff_->dir(0);
        std::string const eof = "Unexpected end of file reading file " + std::string(tiff_->path());
        auto read = [&](int first, int rows) {
            // Rows `first` on of strip or tile 1, each 16 (tiles) or 32 bytes.
            if (tiled)
                d->readRawTile(1, Request(16 * rows), 16 * first);
            else
                d->readRawSubStrip(8 + first, 8 + first + rows - 1, Request(4096), 0);
        };
        // Sixteen rows is the whole tile; for strips the range runs to row 23 and is cut to the
        // strip's 8 rows. Both need 256 bytes of 255.
        EXPECT_EQ(eof, ThrownText([&] { read(0, 16); }));
        // The last row alone also reaches byte 255, the missing one: it starts at 15 x 16 = 240 in
        // the tile, at 7 x 32 = 224 in the strip.
        EXPECT_EQ(eof, ThrownText([&] { read(tiled ? 15 : 7, 1); }));
        EXPECT_TRUE(file_->held.empty());
        EXPECT_EQ("", ThrownText([&] { read(0, tiled ? 15 : 7); }));
        EXPECT_EQ(1u, file_->held.size());
        file_->release();
        tiff_ = nullptr;
        file_ = nullptr;
    }
}

TEST_F(IgcTiffAsync, AppendedTileIsAlignedAndRecordedAtOnce)
{
    open(path("w.tif"), IgcIo::CreateReadWrite);
    // The file ends at 1000, off the 512 grid, so the first tile has to move up to 2 x 512 = 1024.
    file_->extend(1000);
    tiff_->tileAlign(512);
    IgcTiffDir* const d = tiff_->append();
    uint32_t const bits = 8;
    d->imageWidth_.set(32);
    d->imageLength_.set(32);
    d->bitsPerSample_.setArray(1, &bits);
    d->tileWidth_.set(16);
    d->tileLength_.set(16);
    d->setFlag(IgcTiffDir::TiledFlag, true);
    IgcSmartPointer<IgcFileRequest> const r = Request(256);
    std::memset(r->buf(), 0x5A, 256);
    // Tiles are 2 across and 2 down, so tile 2 begins the second row and is written before 0 and
    // 1. Its offset and count must be in the directory while the write is still held.
    d->writeRawTile(2, r);
    EXPECT_EQ(1024u, r->offset());
    EXPECT_EQ(1024u, d->tileOffsets_[2]);
    EXPECT_EQ(256u, d->tileByteCounts_[2]);
    ASSERT_EQ(1u, file_->held.size());
    EXPECT_FALSE(file_->held[0].read);

    // The space now exists: a rewrite that fits goes there.
    IgcSmartPointer<IgcFileRequest> const again = Request(200);
    d->writeRawTile(2, again);
    EXPECT_EQ(1024u, again->offset());
    EXPECT_EQ(256u, d->tileByteCounts_[2]);
    // One that does not fit moves to the next aligned place.
    IgcSmartPointer<IgcFileRequest> const longer = Request(300);
    // Tile 2 occupied 1024 to 1279. From an end at 1280 the next multiple of 512 is 1536, which
    // comes out only if the held writes already count towards the file's end.
    d->writeRawTile(2, longer);
    EXPECT_EQ(1536u, longer->offset());
    EXPECT_EQ(1536u, d->tileOffsets_[2]);
    EXPECT_EQ(300u, d->tileByteCounts_[2]);
    file_->release();
}

TEST_F(IgcTiffAsync, SwappedWriteGoesFromACopy)
{
    // The switch is static and outlives the test, so it is on only around open(). A fatal
    // assertion in open() leaves only that function, and the reset still runs.
    IgcTiff::Test_NewFilesBigEndian(true);
    open(path("mm.tif"), IgcIo::CreateReadWrite);
    IgcTiff::Test_NewFilesBigEndian(false);
    ASSERT_TRUE(tiff_->isByteSwapped());
    IgcTiffDir* const d = tiff_->append();
    uint32_t const bits = 16;
    d->imageWidth_.set(4);
    d->imageLength_.set(4);
    d->bitsPerSample_.setArray(1, &bits);
    d->tileWidth_.set(16);
    d->tileLength_.set(16);
    d->setFlag(IgcTiffDir::TiledFlag, true);
    std::vector<unsigned char> mine = {1, 2, 3, 4};
    IgcSmartPointer<IgcFileRequest> const r = Request(4);
    // The request works on the caller's own memory, so a swap in place would show up in mine. The
    // vector is declared before the request and so outlives it.
    r->initNoRefCount_(false, mine.data(), 4);
    d->writeRawTile(0, r);
    EXPECT_EQ((std::vector<unsigned char>{1, 2, 3, 4}), mine);
    EXPECT_EQ((std::vector<unsigned char>{2, 1, 4, 3}), std::vector<unsigned char>(r->buf(), r->buf() + 4));
    file_->release();
}

TEST_F(IgcTiffAsync, SubStripWriteNeedsReservedSpace)
{
    open(path("ws.tif"), IgcIo::CreateReadWrite);
    IgcTiffDir* const d = tiff_->append();
    uint32_t const bits = 8;
    d->imageWidth_.set(10);
    d->imageLength_.set(20);
    d->bitsPerSample_.setArray(1, &bits);
    d->rowsPerStrip_.set(10);
    IgcSmartPointer<IgcFileRequest> const r = Request(30);
    EXPECT_EQ("Unsupported: Append raw sub-strip to image: must preallocate strip data.",
              ThrownText([&] { d->writeRawSubStrip(0, 2, r, 0); }));
    EXPECT_TRUE(file_->held.empty());

    // With the space reserved the rows go to their place, never past the
    // strip's end.
    std::vector<unsigned char> zeros(100, 0);
    d->writeRawStrip(1, zeros.data(), 100);
    IgcSmartPointer<IgcFileRequest> const rows = Request(100);
    // Row 17 is row 7 of strip 1, 7 x 10 = 70 bytes in. Row 30 is cut back to 19, the strip's
    // last, so 3 rows or 30 bytes remain of the 100.
    d->writeRawSubStrip(17, 30, rows, 0);
    EXPECT_EQ(d->stripOffsets_[1] + 70, rows->offset());
    EXPECT_EQ(30, rows->length());
    file_->release();
}

TEST_F(IgcTiffAsync, ReceiverLeavesUnfinishedRequestsAlone)
{
    struct Case {
        IgcIoRequest::IoReqState state;
        bool swapped;
    } const cases[] = {
        {IgcIoRequest::CompletedSuccess, true},  {IgcIoRequest::CompletedFailure, false},
        {IgcIoRequest::Unused, false},           {IgcIoRequest::Canceled, false},
        {IgcIoRequest::CanceledPending, false},  {IgcIoRequest::CanceledIssued, false},
        {IgcIoRequest::CanceledCompleted, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.state));
        for (int depth : {16, 32}) {
            IgcSmartPointer<IgcFileRequest> const r = Request(8);
            unsigned char const src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            std::memcpy(r->buf(), src, 8);
            r->state(c.state);
            IgcTiffReadReceiver rec(depth);
            rec.notifyDone_(r.get());
            std::vector<unsigned char> const got(r->buf(), r->buf() + 8);
            std::vector<unsigned char> want(src, src + 8);
            if (c.swapped)
                want = depth == 16 ? std::vector<unsigned char>{2, 1, 4, 3, 6, 5, 8, 7}
                                   : std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5};
            EXPECT_EQ(want, got) << depth;
        }
    }
    // An empty queue here shows that none of the listed states posts an error, and that the
    // exception polled below comes from the Pending request.
    EXPECT_TRUE(IgcException::QueueIsEmpty());
    IgcSmartPointer<IgcFileRequest> const odd = Request(4);
    odd->state(IgcIoRequest::Pending);
    // A state the receiver does not expect is reported through the exception queue; nothing is
    // thrown out of notifyDone_.
    IgcTiffReadReceiver(16).notifyDone_(odd.get());
    IgcSmartPointerConst<IgcException> const posted = IgcException::Poll();
    ASSERT_NE(nullptr, posted);
    EXPECT_STREQ("Internal Error - Bad Enum Value", posted->what());
}

}  // namespace
