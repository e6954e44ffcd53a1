// Decompressor cloning: after the header and between raw row groups.

#include "JpegTestKit.h"

#include "Jpeg/IgcFfJpegSourceFile.h"

#include <thread>

using namespace JpegTestKit;

namespace {

struct Raw {
    std::vector<std::vector<JSAMPLE>> planes;
    std::vector<std::vector<JSAMPROW>> rows;
    JSAMPARRAY comp[MAX_COMPONENTS];
    JDIMENSION group = 0;
    explicit Raw(j_decompress_ptr d) : planes(size_t(d->num_components)), rows(size_t(d->num_components))
    {
        for (int c = 0; c < d->num_components; ++c) {
            jpeg_component_info const& ci = d->comp_info[c];
            size_t const w = size_t(ci.width_in_blocks) * size_t(ci.DCT_scaled_size);
            size_t const h = size_t(ci.v_samp_factor) * size_t(ci.DCT_scaled_size);
            planes[size_t(c)].assign(w * h, 0);
            for (size_t r = 0; r < h; ++r)
                rows[size_t(c)].push_back(planes[size_t(c)].data() + r * w);
            comp[c] = rows[size_t(c)].data();
        }
        group = JDIMENSION(d->max_v_samp_factor * d->min_DCT_scaled_size);
    }
    // One row group, expanded; appended to px.
    bool next(j_decompress_ptr d, std::string& px)
    {
        if (d->output_scanline >= d->output_height)
            return false;
        jpeg_read_raw_data(d, comp, group);
        int const n = IgcJpeg_RawOutComponents(d);
        size_t const stride = size_t(d->output_width) * size_t(n);
        std::string g(stride * group, '\0');
        std::vector<JSAMPROW> out;
        for (JDIMENSION r = 0; r < group; ++r)
            out.push_back(reinterpret_cast<JSAMPROW>(g.data()) + r * stride);
        JDIMENSION const got = jpeg_upsample_raw_data(d, out.data(), group, comp);
        px.append(g.data(), stride * got);
        return true;
    }
};

void Open(IgcJpegDecompress& d, RecordingErr& err, std::string const& stream)
{
    d.err = Recording(&err);
    IgcJpeg_CreateDecompress(&d);
    IgcJpegSrcMem::Create(Buf(stream).get())->attach(&d);
    jpeg_read_header(&d, TRUE);
    d.raw_data_out = TRUE;
    d.do_fancy_upsampling = FALSE;
    d.dct_method = JDCT_ISLOW;
}

std::string Make(std::string const& dir, std::string const& args, int w = 301, int h = 203)
{
    WriteAll(dir + "/in.ppm", Pnm(w, h, 3, 7));
    IgcFfTestKit::Tool("/usr/bin/cjpeg", args + " -dct int -outfile " + dir + "/in.jpg " + dir + "/in.ppm");
    return IgcFfTestKit::ReadAll(dir + "/in.jpg");
}

std::string Djpeg(std::string const& dir) { return PnmPixels(IgcFfTestKit::Tool("/usr/bin/djpeg", "-nosmooth -dct int " + dir + "/in.jpg")); }

}  // namespace

class JpegClone : public IgcFfScratch {};

TEST_F(JpegClone, CloneBetweenRowGroupsContinuesLikeItsSource)
{
    for (char const* args : {"-sample 2x2", "-sample 2x1 -restart 1", "-sample 1x1 -restart 3B", "-grayscale"}) {
        std::string const stream = Make(dir_, args);
        std::string const ref = Djpeg(dir_);
        IgcJpegDecompress d;
        RecordingErr err;
        Open(d, err, stream);
        IgcJpeg_StartDecompress(&d);
        Raw raw(&d);
        std::string head;
        for (int i = 0; i < 3; ++i)
            raw.next(&d, head);
        IgcJpegDecompress c;
        jpeg_clone_decompress(&d, &c);
        std::string a = head, b = head;
        Raw rawC(&c);
        while (raw.next(&d, a)) {
        }
        while (rawC.next(&c, b)) {
        }
        EXPECT_TRUE(a == b) << args;
        ASSERT_EQ(ref.size(), a.size()) << args;
        EXPECT_TRUE(ref == a) << args << ": our decoder against djpeg";
        IgcJpeg_DestroyDecompress(&c);
        IgcJpeg_DestroyDecompress(&d);
        std::string codes;
        for (Message const& m : err.messages)
            if (m.level < 0)
                codes += std::to_string(m.code) + " ";
        EXPECT_EQ(0, err.num_warnings) << args << ": " << codes;
    }
}

TEST_F(JpegClone, CloneAfterTheHeaderDecodesTheWholeImage)
{
    for (char const* args : {"-sample 2x2", "-progressive", "-arithmetic"}) {
        std::string const stream = Make(dir_, args, 64, 48);
        std::string const ref = Djpeg(dir_);
        IgcJpegDecompress d;
        RecordingErr err;
        Open(d, err, stream);
        IgcJpegDecompress c;
        jpeg_clone_decompress(&d, &c);
        std::string px[2];
        IgcJpegDecompress* const objs[2] = {&d, &c};
        for (int k = 0; k < 2; ++k) {
            IgcJpegDecompress* o = objs[k];
            o->raw_data_out = FALSE;
            jpeg_start_decompress(o);
            size_t const stride = size_t(o->output_width) * size_t(o->output_components);
            px[k].assign(stride * o->output_height, '\0');
            while (o->output_scanline < o->output_height) {
                JSAMPROW row = reinterpret_cast<JSAMPROW>(px[k].data()) + o->output_scanline * stride;
                jpeg_read_scanlines(o, &row, 1);
            }
        }
        EXPECT_TRUE(px[0] == px[1]) << args;
        EXPECT_TRUE(ref == px[0]) << args;
        IgcJpeg_DestroyDecompress(&c);
        IgcJpeg_DestroyDecompress(&d);
    }
}

TEST_F(JpegClone, ProgressiveOrArithmeticStartedDecompressorsAreRefused)
{
    for (char const* args : {"-progressive", "-arithmetic"}) {
        std::string const stream = Make(dir_, args, 32, 32);
        IgcJpegDecompress d;
        RecordingErr err;
        Open(d, err, stream);
        IgcJpeg_StartDecompress(&d);
        IgcJpegDecompress c;
        try {
            jpeg_clone_decompress(&d, &c);
            ADD_FAILURE() << "no exception";
            IgcJpeg_DestroyDecompress(&c);
        } catch (IgcEx_LogicError* e) {
            EXPECT_STREQ("Internal Logic Error: Not implemented yet", e->what()) << args;
            IgcAdopt(e);
        }
        IgcJpeg_DestroyDecompress(&d);
    }
}

TEST_F(JpegClone, TheCloneReadsNoByteAgain)
{
    std::string const stream = Make(dir_, "-sample 2x2", 640, 480);
    IgcSmartPointer<JpegFakeFile> f = JpegFakeFile::Make(stream);
    IgcJpegDecompress d;
    RecordingErr err;
    d.err = Recording(&err);
    IgcJpeg_CreateDecompress(&d);
    IgcSmartPointer<IgcFfJpegSourceFile> src(new IgcFfJpegSourceFile(f, 0, 4096));
    src->attach(&d);
    jpeg_read_header(&d, TRUE);
    d.raw_data_out = TRUE;
    d.dct_method = JDCT_ISLOW;
    IgcJpeg_StartDecompress(&d);
    Raw raw(&d);
    std::string a;
    for (int i = 0; i < 10; ++i)
        raw.next(&d, a);
    unsigned const consumed = unsigned(src->position()) - unsigned(src->bytes_in_buffer);
    size_t const before = f->reads.size();
    IgcJpegDecompress c;
    jpeg_clone_decompress(&d, &c);
    std::string b = a;
    Raw rawC(&c);
    while (rawC.next(&c, b)) {
    }
    ASSERT_GT(f->reads.size(), before);
    EXPECT_EQ(consumed, f->reads[before].offset);
    for (size_t i = before + 1; i < f->reads.size(); ++i)
        EXPECT_EQ(f->reads[i - 1].offset + unsigned(f->reads[i - 1].size), f->reads[i].offset);
    while (raw.next(&d, a)) {
    }
    EXPECT_TRUE(a == b);
    IgcJpeg_DestroyDecompress(&c);
    IgcJpeg_DestroyDecompress(&d);
    EXPECT_EQ(1, src->refCount());
}

TEST_F(JpegClone, CloneAndSourceDecodeOnTwoThreads)
{
    std::string const stream = Make(dir_, "-sample 2x2", 512, 384);
    IgcJpegDecompress d;
    RecordingErr err;
    Open(d, err, stream);
    IgcJpeg_StartDecompress(&d);
    Raw raw(&d);
    std::string head;
    raw.next(&d, head);
    // The clones get error managers of their own: nothing but read-only
    // data is shared between the threads.
    RecordingErr errC;
    IgcJpegDecompress c;
    jpeg_clone_decompress(&d, &c);
    c.err = Recording(&errC);
    std::string a = head, b = head;
    std::thread t([&] {
        Raw r(&c);
        while (r.next(&c, b)) {
        }
    });
    while (raw.next(&d, a)) {
    }
    t.join();
    EXPECT_TRUE(a == b);
    IgcJpeg_DestroyDecompress(&c);
    IgcJpeg_DestroyDecompress(&d);
}

TEST_F(JpegClone, ClonesAreDestroyedInAnyOrder)
{
    std::string const stream = Make(dir_, "-sample 2x1", 100, 70);
    IgcJpegDecompress d;
    RecordingErr err;
    Open(d, err, stream);
    IgcJpeg_StartDecompress(&d);
    Raw raw(&d);
    std::string px;
    raw.next(&d, px);
    IgcJpegDecompress c1, c2, c3;
    jpeg_clone_decompress(&d, &c1);
    jpeg_clone_decompress(&c1, &c2);
    IgcJpeg_DestroyDecompress(&c1);
    jpeg_clone_decompress(&d, &c3);
    std::string p2 = px, p3 = px;
    Raw r2(&c2), r3(&c3);
    while (r2.next(&c2, p2)) {
    }
    while (r3.next(&c3, p3)) {
    }
    EXPECT_TRUE(p2 == p3);
    IgcJpeg_DestroyDecompress(&c3);
    IgcJpeg_DestroyDecompress(&c2);
    IgcJpeg_DestroyDecompress(&d);
}
