// Memory and file sources and destinations, destroying with an attached
// manager, and the error exits.

#include "JpegTestKit.h"

#include "IgcFf/IgcFfException.h"
#include "Jpeg/IgcFfJpeg.h"
#include "Jpeg/IgcFfJpegSourceFile.h"

#include <cstring>
#include <limits>

using namespace JpegTestKit;

namespace {

// A decompress object with the recording error manager; destroyed at the end.
struct Decomp {
    IgcJpegDecompress d;
    RecordingErr err;
    Decomp()
    {
        // The error manager has to be in place before the create call, which may already report
        // through it. The pointer leads into this same object, so a Decomp must stay where it was
        // built.
        d.err = Recording(&err);
        IgcJpeg_CreateDecompress(&d);
    }
    ~Decomp() { IgcJpeg_DestroyDecompress(&d); }
};

// The compressing counterpart of Decomp, with the same order: error manager, create, and destroy
// at the end of the scope.
struct Comp {
    jpeg_compress_struct c;
    RecordingErr err;
    Comp()
    {
        c.err = Recording(&err);
        IgcJpeg_CreateCompress(&c);
    }
    ~Comp() { IgcJpeg_DestroyCompress(&c); }
};

// A baseline stream made by cjpeg.
std::string CjpegStream(std::string const& dir, int w, int h, std::string const& args = "")
{
    // The file names are fixed, so a second call with the same directory overwrites the first
    // picture; the stream is returned as a copy.
    WriteAll(dir + "/in.ppm", Pnm(w, h, 3));
    IgcFfTestKit::Tool("/usr/bin/cjpeg", args + " -outfile " + dir + "/out.jpg " + dir + "/in.ppm");
    return IgcFfTestKit::ReadAll(dir + "/out.jpg");
}

// Decodes every scanline; the pixels.
std::string DecodeAll(j_decompress_ptr d)
{
    // A source must be attached before the call. The function then goes through the whole sequence
    // from header to finish, which leaves the object ready for another stream.
    jpeg_read_header(d, TRUE);
    jpeg_start_decompress(d);
    // The output sizes are known only after the start, so the string is allocated between it and
    // the first row.
    std::string px(size_t(d->output_width) * d->output_height * size_t(d->output_components), '\0');
    while (d->output_scanline < d->output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(px.data()) +
                       size_t(d->output_scanline) * d->output_width * size_t(d->output_components);
        jpeg_read_scanlines(d, &row, 1);
    }
    jpeg_finish_decompress(d);
    return px;
}

// Feeds n bytes into a destination as libjpeg does (emptying the moment
// the buffer is full); the buffer count seen before termination.
template <class Dst>
int Feed(Dst& dst, j_compress_ptr c, int n)
{
    dst.initDestination(c);
    for (int i = 0; i < n; ++i) {
        *dst.next_output_byte++ = JOCTET(i & 0xFF);
        if (--dst.free_in_buffer == 0)
            dst.emptyOutputBuffer(c);
    }
    return 0;
}

}  // namespace

class JpegSrc : public IgcFfScratch {};

TEST_F(JpegSrc, MemoryStreamWithoutEoiDecodesWithOnePrematureEndWarning)
{
    std::string const whole = CjpegStream(dir_, 40, 24);
    // Cutting two bytes proves something only if they are the EOI marker, so this is asserted
    // first.
    ASSERT_EQ(std::string("\xFF\xD9"), whole.substr(whole.size() - 2));
    Decomp ref;
    IgcSmartPointer<IgcJpegSrcMem> full = IgcJpegSrcMem::Create(Buf(whole).get());
    full->attach(&ref.d);
    std::string const expected = DecodeAll(&ref.d);
    EXPECT_EQ(0, ref.err.num_warnings);

    Decomp cut;
    IgcJpegSrcMem::Create(Buf(whole.substr(0, whole.size() - 2)).get())->attach(&cut.d);
    // All the entropy-coded data is still there, so the pixels must be identical; only the closing
    // marker has to be made up.
    EXPECT_EQ(expected, DecodeAll(&cut.d));
    EXPECT_EQ(1, cut.err.num_warnings);
    int eof = 0;
    // Code and level are matched together, which shows that the single warning counted above is
    // the premature-end one.
    for (Message const& m : cut.err.messages)
        eof += m.code == JWRN_JPEG_EOF && m.level == -1;
    EXPECT_EQ(1, eof);
}

TEST_F(JpegSrc, SkippingPastTheEndGivesTheFakeEoiNext)
{
    Decomp d;
    IgcSmartPointer<IgcJpegSrcMem> src = IgcJpegSrcMem::Create(Buf("0123456789").get());
    src->attach(&d.d);
    // No header is read in this test, so the initialisation that libjpeg would trigger is called
    // by hand.
    src->initSource(&d.d);
    src->skipInputData(&d.d, 4);
    EXPECT_EQ(6u, src->bytes_in_buffer);
    EXPECT_EQ('4', char(*src->next_input_byte));
    // Zero and negative distances must leave the position alone, so 6 bytes remain after both
    // calls.
    src->skipInputData(&d.d, 0);
    src->skipInputData(&d.d, -3);
    EXPECT_EQ(6u, src->bytes_in_buffer);
    // Seven is one more than the 6 bytes left. The source gives up its buffer instead of moving
    // the pointer past the end.
    src->skipInputData(&d.d, 7);
    EXPECT_EQ(0u, src->bytes_in_buffer);
    EXPECT_EQ(nullptr, src->next_input_byte);
    // Called through the function pointer in the manager, as libjpeg does, so the hook-up of the
    // callback is tested along with the refill.
    EXPECT_TRUE((*d.d.src->fill_input_buffer)(&d.d));
    ASSERT_EQ(2u, src->bytes_in_buffer);
    EXPECT_EQ(0xFF, src->next_input_byte[0]);
    EXPECT_EQ(0xD9, src->next_input_byte[1]);
    EXPECT_EQ(1, d.err.num_warnings);
}

TEST_F(JpegSrc, MemoryDestinationDoublesWhenFull)
{
    struct Case {
        int bytes;
        int capacity;
    };
    // Growth happens when the last free byte is used, not when one more arrives: 4096 bytes
    // already give 8192, which also holds 4097. Writing 8193 doubles twice, to 16384, while 100
    // stay within the first 4096.
    for (Case const k : {Case{100, 4096}, Case{4096, 8192}, Case{4097, 8192}, Case{8193, 16384}}) {
        Comp c;
        IgcJpegDstMem dst{IgcBufSpec(0, 8)};
        Feed(dst, &c.c, k.bytes);
        EXPECT_EQ(k.capacity, dst.buffer()->count()) << k.bytes;
        dst.termDestination(&c.c);
        // Termination cuts the count from the capacity down to the bytes written, so the buffer's
        // length is the stream's length.
        EXPECT_EQ(k.bytes, dst.buffer()->count()) << k.bytes;
        EXPECT_EQ(0u, dst.free_in_buffer);
        unsigned char const* p = dst.buffer()->bufConst();
        bool same = true;
        for (int i = 0; i < k.bytes; ++i)
            same = same && p[i] == (i & 0xFF);
        EXPECT_TRUE(same) << k.bytes;
    }
}

// A buffer counts its bytes in an int: full at that limit, the stream fails
// through the error exit instead of doubling a count that would wrap (and
// tell the encoder of room the buffer lacks). The block is only reserved,
// never written, so it costs address space, not memory.
TEST_F(JpegSrc, MemoryDestinationFullAtTheIntLimitFailsThroughTheErrorExit)
{
    Comp c;
    IgcJpegDstMem dst{IgcBufSpec(std::numeric_limits<int>::max(), 8)};
    dst.initDestination(&c.c);
    ASSERT_EQ(size_t(std::numeric_limits<int>::max()), dst.free_in_buffer);
    try {
        // Called directly to stand for a full buffer; going through Feed would mean writing more
        // than 2 GB.
        dst.emptyOutputBuffer(&c.c);
        ADD_FAILURE() << "no exception";
    } catch (IgcEx_LogicError* e) {
        EXPECT_NE(nullptr, std::strstr(e->what(), "Insufficient memory")) << e->what();
        IgcAdopt(e);
    }
}

TEST_F(JpegSrc, DetachingASourceThatIsNotCurrentLeavesSrcAlone)
{
    Decomp d;
    IgcSmartPointer<IgcJpegSrcMem> a = IgcJpegSrcMem::Create(Buf("a").get());
    IgcSmartPointer<IgcJpegSrcMem> b = IgcJpegSrcMem::Create(Buf("b").get());
    a->attach(&d.d);
    b->attach(&d.d);
    // One reference is the local pointer's, the other was taken by attach. Attaching b does not
    // release a, because b keeps it as its previous source.
    EXPECT_EQ(2, a->refCount());
    EXPECT_EQ(static_cast<jpeg_source_mgr*>(a.get()), b->previous());
    // a is not the current source, so its detach drops its reference but must not touch src, which
    // still points to b.
    a->detach(&d.d);
    EXPECT_EQ(static_cast<jpeg_source_mgr*>(b.get()), d.d.src);
    EXPECT_EQ(1, a->refCount());
    // Detaching the current source puts its previous one back, here a, even though a has been
    // detached already.
    b->detach(&d.d);
    EXPECT_EQ(static_cast<jpeg_source_mgr*>(a.get()), d.d.src);
    EXPECT_EQ(1, b->refCount());
    // a has given up its attach reference, so the field is cleared before Decomp's destructor
    // would release an attached source.
    d.d.src = nullptr;
}

TEST_F(JpegSrc, CloneOfAnAttachedMemorySourceContinuesAndOwnsItself)
{
    Decomp d;
    IgcSmartPointer<IgcJpegSrcMem> src = IgcJpegSrcMem::Create(Buf("0123456789").get());
    src->attach(&d.d);
    src->initSource(&d.d);
    src->skipInputData(&d.d, 3);
    jpeg_source_mgr* const made = IgcJpegSrc::Clone(&d.d, src.get());
    // Of leads from libjpeg's record back to the engine's object. The cast to the memory source
    // holds because the clone was made from one.
    auto* const clone = static_cast<IgcJpegSrcMem*>(IgcJpegSrc::Of(made));
    ASSERT_NE(nullptr, clone);
    // The single reference is the one the clone holds on itself for being attached; no smart
    // pointer owns it yet.
    EXPECT_EQ(1, clone->refCount());
    EXPECT_TRUE(clone->attached());
    EXPECT_EQ(nullptr, clone->previous());
    // Three of the ten bytes were skipped before cloning, so the clone goes on at '3' with 7 left,
    // reading from the same shared buffer.
    EXPECT_EQ(7u, clone->bytes_in_buffer);
    EXPECT_EQ('3', char(*clone->next_input_byte));
    EXPECT_EQ(src->buf().get(), clone->buf().get());
    // This gives back the clone's only reference, so the clone must not be touched afterwards.
    clone->releaseSelf_();  // the clone's decompressor would do this

    src->detach(&d.d);
    // The source is detached now, and its clone is detached too: it holds no reference on itself
    // and needs the smart pointer below to own it.
    jpeg_source_mgr* const loose = IgcJpegSrc::Clone(&d.d, src.get());
    IgcSmartPointer<IgcJpegSrc> hold(IgcJpegSrc::Of(loose));
    EXPECT_FALSE(hold->attached());
    EXPECT_EQ(1, hold->refCount());  // it was floating: only our pointer
}

TEST_F(JpegSrc, FileSourceRefillsToTheEndThenRaisesEndOfFile)
{
    IgcSmartPointer<JpegFakeFile> f = JpegFakeFile::Make(IgcFfFakeFile::Pattern(5000), "five.jpg");
    Decomp d;
    // Reading starts at offset 100 with a 4096-byte buffer. Attaching reads nothing, so the buffer
    // is still empty below.
    IgcSmartPointer<IgcFfJpegSourceFile> src(new IgcFfJpegSourceFile(f, 100, 4096));
    src->attach(&d.d);
    EXPECT_EQ(0u, src->bytes_in_buffer);
    EXPECT_TRUE(src->fillInputBuffer(&d.d));
    EXPECT_EQ(4096u, src->bytes_in_buffer);
    EXPECT_EQ(100 % 251, *src->next_input_byte);
    src->skipInputData(&d.d, 4096);
    EXPECT_TRUE(src->fillInputBuffer(&d.d));
    // The first read ended at 100 + 4096 = 4196, which leaves 5000 - 4196 = 804 bytes; the request
    // is cut to that.
    EXPECT_EQ(804u, src->bytes_in_buffer);
    EXPECT_EQ((std::vector<JpegFakeFile::Io>{{100, 4096}, {4196, 804}}), f->reads);
    try {
        src->fillInputBuffer(&d.d);
        ADD_FAILURE() << "no exception";
    } catch (IgcIoEx_Unexpected_EndOfFile* e) {
        EXPECT_EQ(std::string("Unexpected end of file reading file ") + f->pathname().path(), e->what());
        EXPECT_NE(nullptr, std::strstr(e->what(), "five.jpg"));
        IgcAdopt(e);
    }
    // The end is recognised from the position, so the failing refill adds no third read.
    EXPECT_EQ(2u, f->reads.size());
}

TEST_F(JpegSrc, FileSourceCopyRestartsAfterTheConsumedBytes)
{
    IgcSmartPointer<JpegFakeFile> f = JpegFakeFile::Make(IgcFfFakeFile::Pattern(9000));
    Decomp d;
    IgcSmartPointer<IgcFfJpegSourceFile> src(new IgcFfJpegSourceFile(f, 50, 4096));
    src->attach(&d.d);
    src->fillInputBuffer(&d.d);
    // Stands for libjpeg consuming ten bytes: pointer and count must move together.
    src->next_input_byte += 10;
    src->bytes_in_buffer -= 10;
    IgcSmartPointer<IgcFfJpegSourceFile> copy(new IgcFfJpegSourceFile(*src));
    EXPECT_TRUE(copy->attached());
    // The copy of an attached source holds a reference on itself. No decompressor will release it
    // here, so the test does, and the smart pointer remains as the owner.
    copy->releaseSelf_();
    // The copy takes over no buffered bytes. It starts at the first unconsumed one, 50 + 10 = 60,
    // and has to read the file again.
    EXPECT_EQ(60, copy->position());
    EXPECT_EQ(0u, copy->bytes_in_buffer);
    copy->fillInputBuffer(&d.d);
    EXPECT_EQ((JpegFakeFile::Io{60, 4096}), f->reads.back());
    EXPECT_NE(src->next_input_byte, copy->next_input_byte);
    // The source has 4086 bytes left and the copy read 4096 from the same offset, so the shorter
    // length is the part they share.
    EXPECT_EQ(0, std::memcmp(src->next_input_byte, copy->next_input_byte, src->bytes_in_buffer));
    // The copy's clone through the source record behaves the same.
    IgcSmartPointer<IgcJpegSrc> clone(IgcJpegSrc::Of(IgcJpegSrc::Clone(&d.d, src.get())));
    EXPECT_EQ(60, static_cast<IgcFfJpegSourceFile*>(clone.get())->position());
    clone->releaseSelf_();
}

TEST_F(JpegSrc, FileSourceSkipPassesOverTheFileWithoutReading)
{
    IgcSmartPointer<JpegFakeFile> f = JpegFakeFile::Make(IgcFfFakeFile::Pattern(20000));
    Decomp d;
    IgcSmartPointer<IgcFfJpegSourceFile> src(new IgcFfJpegSourceFile(f, 0, 4096));
    src->attach(&d.d);
    src->fillInputBuffer(&d.d);
    // Skipping 3996 of 4096 bytes stays inside the buffer and leaves 100, which sets up the skip
    // across its end.
    src->skipInputData(&d.d, 3996);
    ASSERT_EQ(100u, src->bytes_in_buffer);
    src->skipInputData(&d.d, 10000);
    EXPECT_EQ(0u, src->bytes_in_buffer);
    // Of the 10000 bytes, 100 come from the buffer and 9900 from the file, so the position moves
    // from 4096 to 13996 with no read.
    EXPECT_EQ(4096 + 9900, src->position());
    EXPECT_EQ(1u, f->reads.size());
    src->fillInputBuffer(&d.d);
    EXPECT_EQ((JpegFakeFile::Io{13996, 4096}), f->reads.back());
}

TEST_F(JpegSrc, FileDestinationAppendsWholeBuffersAndTheRest)
{
    struct Case {
        int bytes;
        std::vector<int> appends;
    };
    // A full buffer is appended at once, so for 4096 and 8192 bytes the termination has nothing
    // left and must not add an empty append. With 4097 it writes the single remaining byte.
    for (Case const& k : {Case{4096, {4096}}, Case{4097, {4096, 1}}, Case{10, {10}}, Case{8192, {4096, 4096}}}) {
        IgcSmartPointer<JpegFakeFile> f = JpegFakeFile::Make("");
        Comp c;
        IgcFfJpegDestFile dst(f);
        Feed(dst, &c.c, k.bytes);
        dst.termDestination(&c.c);
        EXPECT_EQ(k.appends, f->appends) << k.bytes;
        ASSERT_EQ(size_t(k.bytes), f->bytes.size());
        EXPECT_EQ(char((k.bytes - 1) & 0xFF), f->bytes.back());
    }
}

TEST_F(JpegSrc, DestroyReleasesTheAttachedManagers)
{
    IgcSmartPointer<IgcJpegSrcMem> src = IgcJpegSrcMem::Create(Buf("x").get());
    IgcSmartPointer<IgcJpegDstMem> dst(new IgcJpegDstMem(IgcBufSpec(0, 8)));
    {
        // The inner block ends both objects while the two smart pointers outside live on, so the
        // counts can be checked after the destructors have run.
        Decomp d;
        src->attach(&d.d);
        EXPECT_EQ(2, src->refCount());
        Comp c;
        dst->attach(&c.c);
        EXPECT_EQ(2, dst->refCount());
    }
    EXPECT_EQ(1, src->refCount());
    EXPECT_EQ(1, dst->refCount());
    EXPECT_FALSE(src->attached());
}

// Also the proof that C++ exceptions unwind through turbo's frames.
TEST_F(JpegSrc, ErrorExitRaisesInternalErrorAndReleasesTheSource)
{
    IgcSmartPointer<IgcJpegSrcMem> src = IgcJpegSrcMem::Create(Buf("GIF89a not a jpeg at all").get());
    IgcJpegDecompress d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    // The standard manager fills in every callback, so the engine's exit has to be installed after
    // it, and before the create call that may use it.
    err.error_exit = &IgcFfJpeg::Error_exit;
    IgcJpeg_CreateDecompress(&d);
    src->attach(&d);
    ASSERT_EQ(2, src->refCount());
    try {
        jpeg_read_header(&d, TRUE);
        ADD_FAILURE() << "no exception";
    } catch (IgcFfEx_JpegInternal* e) {
        EXPECT_STREQ("Jpeg Internal Error: Not a JPEG file: starts with 0x47 0x49", e->what());
        IgcAdopt(e);
    }
    // The error exit itself has released the source: the count is back to 1 before the destroy
    // call below.
    EXPECT_EQ(1, src->refCount());
    IgcJpeg_DestroyDecompress(&d);  // does nothing now
}

TEST_F(JpegSrc, StandardErrorExitRaisesLogicError)
{
    IgcJpegDecompress d;
    jpeg_error_mgr err;
    d.err = IgcJpeg_StdError(&err);
    IgcJpeg_CreateDecompress(&d);
    // SOI followed directly by EOI is a valid start with no image in it, and reading the header
    // with TRUE requires an image.
    IgcJpegSrcMem::Create(Buf("\xFF\xD8\xFF\xD9").get())->attach(&d);
    try {
        jpeg_read_header(&d, TRUE);
        ADD_FAILURE() << "no exception";
    } catch (IgcEx_LogicError* e) {
        EXPECT_NE(nullptr, std::strstr(e->what(), "JPEG")) << e->what();
        IgcAdopt(e);
    }
}

TEST_F(JpegSrc, TwelveBitStreamIsRefusedAtTheHeader)
{
    std::string s = CjpegStream(dir_, 16, 16);
    std::vector<Segment> const segs = Segments(s);
    // The two length bytes at g.at come first in the frame header, so the precision is at g.at +
    // 2. Changing 8 to 12 there leaves the rest of the baseline stream as it was.
    for (Segment const& g : segs)
        if (g.marker == 0xC0)
            s[g.at + 2] = 12;  // the precision byte
    IgcJpegDecompress d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    err.error_exit = &IgcFfJpeg::Error_exit;
    IgcJpeg_CreateDecompress(&d);
    IgcJpegSrcMem::Create(Buf(s).get())->attach(&d);
    try {
        jpeg_read_header(&d, TRUE);
        ADD_FAILURE() << "no exception";
    } catch (IgcFfEx_JpegUnsupported* e) {
        // Only the 20 characters of the prefix are compared; the text after it is left open.
        EXPECT_EQ(0, std::strncmp(e->what(), "Unsupported (Jpeg): ", 20)) << e->what();
        IgcAdopt(e);
    }
}

TEST_F(JpegSrc, MemoryUsedIsNonzeroAndGrowsWithTheImage)
{
    std::string const s = CjpegStream(dir_, 600, 400);
    Decomp d;
    // Measured before a source is attached, so it covers what creating the object takes and serves
    // as the baseline.
    long const created = jpeg_mem_used_decompress(&d.d);
    EXPECT_GT(created, 0);
    IgcJpegSrcMem::Create(Buf(s).get())->attach(&d.d);
    jpeg_read_header(&d.d, TRUE);
    jpeg_start_decompress(&d.d);
    // The bound is modest: starting must add more than one output row, 600 * 3 = 1800 bytes.
    EXPECT_GT(jpeg_mem_used_decompress(&d.d), created + 600 * 3);
    jpeg_abort_decompress(&d.d);

    Comp c;
    EXPECT_GT(jpeg_mem_used_compress(&c.c), 0);
}
