// The codec frame: the scheme table, the default steps' messages, the read
// and write buffers, and a stand-in codec (a plain copy) installed in the
// table to drive the encoded paths before the real codecs are built in.

#include "IgcTiffIoKit.h"

#include "Igc/IgcLogEvent.h"
#include "IgcTiff/IgcTiffCompressor.h"
#include "IgcTiff/IgcTiffException.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using namespace IgcTiffIoKit;

// Stores the bytes as they are, handing them over in pieces of Piece bytes.
class CopyCodec : public IgcTiffCompressor {
public:
    using IgcTiffCompressor::IgcTiffCompressor;
    static constexpr int Piece = 1000;
    // Static, because the directory makes its codec itself during a write and the test never gets
    // hold of that object.
    static inline int LastBufferSize = 0;
    static inline int Flushes = 0;

    // Copying needs no preparation and leaves nothing to finish, so these steps just report
    // success with 1.
    int tif_predecode() override { return 1; }
    int tif_preencode() override { return 1; }
    int tif_postencode() override { return 1; }
    void tif_close() override {}
    void tif_cleanup() override {}
    int tif_decodestrip(unsigned char* buf, int cc, int) override { return take(buf, cc); }
    int tif_decodetile(unsigned char* buf, int cc, int) override { return take(buf, cc); }
    int tif_encodestrip(unsigned char* buf, int cc, int) override { return put(buf, cc); }
    int tif_encodetile(unsigned char* buf, int cc, int) override { return put(buf, cc); }

    // Has the signature SetFactory takes. One class serves both directions, so the second argument
    // is ignored, and the new object belongs to whoever asked for the codec.
    static IgcTiffCompressor* Make(IgcTiffDir* dir, IgcTiffDir::DecodeOrEncode)
    {
        return new CopyCodec(dir, "Copy");
    }

private:
    // Takes cc bytes from the raw data and moves the pointer and the remaining count together. If
    // fewer are left it fails before copying, so neither buf nor the position changes.
    int take(unsigned char* buf, int cc)
    {
        if (rawCc_ < cc)
            return 0;
        std::memcpy(buf, rawCp_, size_t(cc));
        rawCp_ += cc;
        rawCc_ -= cc;
        return 1;
    }
    // Fills the raw buffer up to Piece bytes, or to its own size if that is smaller, and hands
    // over each full piece. Of 2500 bytes, two pieces of 1000 go out here and 500 stay in the
    // buffer, counted by rawCc_, for the writer to store at the end.
    int put(unsigned char* buf, int cc)
    {
        LastBufferSize = rawDataSize_;
        while (cc > 0) {
            int const room = std::min(rawDataSize_, Piece) - rawCc_;
            int const n = std::min(room, cc);
            std::memcpy(rawCp_, buf, size_t(n));
            rawCp_ += n;
            rawCc_ += n;
            buf += n;
            cc -= n;
            if (rawCc_ == std::min(rawDataSize_, Piece)) {
                ++Flushes;
                // The loop relies on flushData1 emptying the buffer: were rawCc_ left at the
                // limit, room would stay 0 and cc would never shrink.
                if (!flushData1())
                    return 0;
            }
        }
        return 1;
    }
};

// This is PackBits' number in the scheme table, so the directory accepts it as a known scheme, and
// SetFactory can put CopyCodec in its place.
constexpr unsigned StandIn = 32773;

// Gives each test a new file with one empty directory. dir_ is a plain pointer into tiff_, so it
// is good only while the stream lives.
class IgcTiffCodecFrame : public Scratch {
protected:
    void SetUp() override
    {
        Scratch::SetUp();
        tiff_ = Fresh("codec.tif");
        dir_ = tiff_->append();
        ASSERT_NE(nullptr, dir_);
    }
    void TearDown() override
    {
        // Lets go of the stream while the scratch directory still exists, since closing it may
        // write to the file.
        tiff_ = nullptr;
        Scratch::TearDown();
    }
    // Sets the tags that decide the strip layout for 8-bit grey: a strip holds w * rps bytes, and
    // 32 rows at 16 per strip make two strips. It works on whatever dir_ points at.
    void grey(uint32_t w, uint32_t h, uint32_t rps, unsigned compression)
    {
        uint32_t const bits = 8;
        dir_->imageWidth_.set(w);
        dir_->imageLength_.set(h);
        dir_->bitsPerSample_.setArray(1, &bits);
        dir_->photometric_.set(1);
        dir_->rowsPerStrip_.set(rps);
        dir_->compression_.set(compression);
    }

    IgcSmartPointer<IgcTiff> tiff_;
    IgcTiffDir* dir_ = nullptr;
};

TEST_F(IgcTiffCodecFrame, SchemesMakeTheirCodecs)
{
    struct Case {
        unsigned compression;
        char const* name;  // null: stored as is, no codec
    } const cases[] = {
        {1, nullptr},          {2, "CCITT RLE"}, {3, "CCITT Group3"}, {4, "CCITT Group4"},
        {5, "LZW"},            {6, nullptr},     {7, "JPEG"},         {8, "Deflate"},
        {32766, "NeXT"},       {32771, "CCITT RLE/W"}, {32773, "PackBits"}, {32809, "ThunderScan"},
        {32946, "Deflate"},
    };
    // The JPEG codec sets itself up at construction: it needs 8-bit samples.
    grey(16, 16, 16, 1);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.compression);
        EXPECT_EQ("", ThrownText([&] { dir_->setCompressor(c.compression); }));
        // The codec is chosen from the tag, so the tag has to follow each case before a codec is
        // asked for.
        dir_->compression_.set(c.compression);
        for (auto which : {IgcTiffDir::decode, IgcTiffDir::encode}) {
            // The caller owns the codec made here. For schemes 1 and 6 null is the right answer
            // and not a failure: such data needs no coding step.
            std::unique_ptr<IgcTiffCompressor> const codec(dir_->createDecodeOrEncode(which));
            if (!c.name) {
                EXPECT_EQ(nullptr, codec);
                continue;
            }
            ASSERT_NE(nullptr, codec);
            EXPECT_STREQ(c.name, codec->name_);
            EXPECT_EQ(dir_, codec->dir_);
            EXPECT_EQ(tiff_.get(), codec->tiff_);
            // A new codec has no strip loaded and no raw buffer yet; both come with the first read
            // or write.
            EXPECT_EQ(-1, codec->curStrip_);
            EXPECT_EQ(nullptr, codec->rawBuf_);
        }
    }
}

TEST_F(IgcTiffCodecFrame, NoCompressionTagNoCodec)
{
    // The directory is fresh from SetUp and its compression tag was never set, which counts as
    // uncompressed in both directions.
    EXPECT_EQ(nullptr, std::unique_ptr<IgcTiffCompressor>(dir_->createDecompressor()));
    EXPECT_EQ(nullptr, std::unique_ptr<IgcTiffCompressor>(dir_->createCompressor()));
}

TEST_F(IgcTiffCodecFrame, UnknownSchemeIsUnsupported)
{
    // Besides 0 and the far ends, the list holds near misses: 9 follows the known 8, and 32767
    // follows the known 32766.
    for (unsigned c : {0u, 9u, 99u, 32767u, 65535u}) {
        SCOPED_TRACE(c);
        EXPECT_EQ("Unsupported: Unsupported compression scheme.", ThrownText([&] { dir_->setCompressor(c); }));
    }
}

TEST_F(IgcTiffCodecFrame, DefaultStepsSayWhatIsMissing)
{
    // ThunderScan leaves tiles, row encoding and seeking to the base class, whose default steps
    // throw and put the codec's name in the message. The buffer is never filled, since each call
    // fails first.
    dir_->compression_.set(32809);
    std::unique_ptr<IgcTiffCompressor> const codec(dir_->createDecompressor());
    std::string const head = std::string("IgcTiff (") + tiff_->path() + "): ";
    unsigned char b[4];
    EXPECT_EQ(head + "ThunderScan tile decoding is not implemented",
              ThrownText([&] { codec->tif_decodetile(b, 4, 0); }));
    EXPECT_EQ(head + "ThunderScan scanline encoding is not implemented",
              ThrownText([&] { codec->tif_encoderow(b, 4, 0); }));
    EXPECT_EQ(head + "Compression algorithm does not support random access",
              ThrownText([&] { codec->tif_seek(3); }));
}

TEST_F(IgcTiffCodecFrame, ZeroStripByteCountFailsBeforeReading)
{
    grey(4, 4, 4, StandIn);
    // Offset 8 lies just behind the header and is plausible, so the count of 0 alone must stop the
    // read. The -1 asks for the whole strip.
    uint32_t const off = 8, count = 0;
    dir_->stripOffsets_.setArray(1, &off);
    dir_->stripByteCounts_.setArray(1, &count);
    unsigned char buf[16];
    EXPECT_EQ("Strip byte count range error (0)", ThrownText([&] { dir_->readEncodedStrip(0, buf, -1); }));
}

TEST_F(IgcTiffCodecFrame, ByteCountPastTheFileEndIsRefusedBeforeAnyBuffer)
{
    grey(4, 4, 4, StandIn);
    // The count is 2147483392, which still fits a signed 32-bit int. It therefore does not show up
    // as negative, and only a comparison with the file's size can refuse it.
    uint32_t const off = 8, count = 0x7FFFFF00u;
    dir_->stripOffsets_.setArray(1, &off);
    dir_->stripByteCounts_.setArray(1, &count);
    unsigned char buf[16];
    EXPECT_EQ("Unexpected end of file reading file " + std::string(tiff_->path()),
              ThrownText([&] { dir_->readEncodedStrip(0, buf, -1); }));
}

TEST_F(IgcTiffCodecFrame, WriteBufferIsAtLeast8192Bytes)
{
    IgcTiffCompressor::SetFactory(StandIn, CopyCodec::Make);
    std::vector<unsigned char> data(100 * 100, 7);
    // One strip of 10 x 10 is 100 bytes, far below the minimum, so the buffer has 8192. The 100 x
    // 100 strip further down is 10000 bytes and sets the size itself.
    grey(10, 10, 10, StandIn);
    dir_->writeEncodedStrip(0, data.data(), 100);
    EXPECT_EQ(8192, CopyCodec::LastBufferSize);
    EXPECT_EQ(100u, dir_->stripByteCounts_[0]);

    // A strip larger than that gets a buffer of its own size.
    IgcTiffDir* big = tiff_->append();
    // grey() writes through dir_, so it is pointed at the second directory first.
    dir_ = big;
    grey(100, 100, 100, StandIn);
    dir_->writeEncodedStrip(0, data.data(), 10000);
    EXPECT_EQ(10000, CopyCodec::LastBufferSize);
}

TEST_F(IgcTiffCodecFrame, EncodedPiecesFollowEachOtherAndReadBack)
{
    IgcTiffCompressor::SetFactory(StandIn, CopyCodec::Make);
    // 25 whole pieces handed over while encoding, the rest at the end.
    Image const im = Pattern(251, 102, 1, 8);
    grey(251, 102, 102, StandIn);
    dir_->writeEncodedStrip(0, const_cast<unsigned char*>(im.bytes.data()), int(im.bytes.size()));
    EXPECT_EQ(25, CopyCodec::Flushes);
    // The byte count has to cover every piece and the remainder: 251 * 102 is 25602, which is 25
    // pieces of 1000 and 602 more.
    EXPECT_EQ(im.bytes.size(), dir_->stripByteCounts_[0]);
    std::vector<unsigned char> back(im.bytes.size());
    dir_->readEncodedStrip(0, back.data(), -1);
    EXPECT_EQ(im.bytes, back);
}

TEST_F(IgcTiffCodecFrame, CompressedSubStripDecodesTheWholeStripAndSaysSoOnce)
{
    IgcTiffCompressor::SetFactory(StandIn, CopyCodec::Make);
    IgcLogEvent::Level(2);
    Image const im = Pattern(8, 32, 1, 8);
    grey(8, 32, 16, StandIn);
    for (int s = 0; s < 2; ++s)
        dir_->writeEncodedStrip(s, const_cast<unsigned char*>(im.bytes.data()) + s * 128, 128);
    // Rows 5 to 9 lie in strip 0 and rows 21 to 25 in strip 1, both bounds included. Two partial
    // reads of different strips must still log the message once.
    for (int first : {5, 21}) {
        SCOPED_TRACE(first);
        // Five rows of 8 bytes fill 40; the 3 bytes behind them keep 0xEE unless the read goes too
        // far.
        std::vector<unsigned char> rows(5 * 8 + 3, 0xEE);
        dir_->readSubStrip(first, first + 4, rows.data(), int(rows.size()), 0);
        EXPECT_TRUE(std::equal(rows.begin(), rows.begin() + 40, im.bytes.begin() + first * 8));
        EXPECT_EQ(0xEE, rows[40]);
    }
    // A whole strip is one read: no message for it.
    std::vector<unsigned char> whole(128);
    dir_->readSubStrip(0, 15, whole.data(), 128, 0);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), im.bytes.begin()));

    std::ostringstream log;
    IgcLogEvent::Dump(log);
    std::string const text = log.str();
    std::string const line = "IgcTiffDir::readSubStrip: It is extremely inefficient to read compressed sub strips";
    size_t const first = text.find(line);
    ASSERT_NE(std::string::npos, first);
    // Searching on from just behind the first hit finds a second message, if there is one.
    EXPECT_EQ(std::string::npos, text.find(line, first + 1));
}

TEST_F(IgcTiffCodecFrame, StoredAsIsSchemeMovesDataUnchanged)
{
    // Compression 6 has no codec: its strips go and come as they are.
    Image const im = Pattern(16, 6, 1, 8);
    grey(16, 6, 3, 6);
    // Three rows of 16 bytes make strips of 48, so the second strip is written from and read back
    // to byte 48.
    for (int s = 0; s < 2; ++s)
        dir_->writeEncodedStrip(s, const_cast<unsigned char*>(im.bytes.data()) + s * 48, 48);
    std::vector<unsigned char> back(96);
    dir_->readEncodedStrip(0, back.data(), -1);
    dir_->readEncodedStrip(1, back.data() + 48, -1);
    EXPECT_EQ(im.bytes, back);
}

TEST_F(IgcTiffCodecFrame, RewrittenStripMovesToTheEnd)
{
    IgcTiffCompressor::SetFactory(StandIn, CopyCodec::Make);
    std::vector<unsigned char> a(40, 1), b(80, 2);
    grey(10, 8, 4, StandIn);
    dir_->writeEncodedStrip(0, a.data(), 40);
    dir_->writeEncodedStrip(1, a.data(), 40);
    // Kept before the rewrite, as the mark that strip 0's new place must lie beyond.
    uint32_t const neighbour = dir_->stripOffsets_[1];
    // Twice as long as before: it must not run into strip 1.
    dir_->writeEncodedStrip(0, b.data(), 80);
    EXPECT_GT(dir_->stripOffsets_[0], neighbour);
    EXPECT_EQ(80u, dir_->stripByteCounts_[0]);
    std::vector<unsigned char> back(40);
    // The raw read shows strip 1's stored bytes. CopyCodec stores them unchanged, so they can be
    // compared with the input directly.
    dir_->readRawStrip(1, back.data(), -1);
    EXPECT_EQ(a, back);
}

// Coded strips of one directory read by many threads at once, parts of
// strips among them: each read has its own codec and buffer.
TEST_F(IgcTiffCodecFrame, ConcurrentCodedStripReads)
{
    IgcTiffCompressor::SetFactory(StandIn, CopyCodec::Make);
    IgcLogEvent::Level(2);
    Image const im = Pattern(64, 128, 1, 8);
    grey(64, 128, 8, StandIn);
    // All 16 strips of 8 rows, 512 bytes each, are written before any thread starts; from then on
    // the directory is only read.
    for (int s = 0; s < 16; ++s)
        dir_->writeEncodedStrip(s, const_cast<unsigned char*>(im.bytes.data()) + s * 512, 512);
    // Each thread counts in its own element, so no lock is needed, and the checks wait until all
    // have been joined.
    std::vector<int> bad(8, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            std::vector<unsigned char> buf(512);
            for (int round = 0; round < 8; ++round)
                for (int s = k % 4; s < 16; s += 2) {
                    // Odd rounds start 3 rows into the strip. For s = 2 that is rows 19 to 23,
                    // image bytes 1216 to 1535, so 320 of the 512 bytes are compared.
                    int const first = s * 8 + (round % 2) * 3;
                    dir_->readSubStrip(first, s * 8 + 7, buf.data(), 512, 0);
                    if (!std::equal(im.bytes.begin() + first * 64, im.bytes.begin() + (s + 1) * 512, buf.begin()))
                        ++bad[size_t(k)];
                }
        });
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(0, bad[size_t(k)]) << "thread " << k;
}

}  // namespace
