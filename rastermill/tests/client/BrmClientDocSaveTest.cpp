// Saving documents: every format code written and read back by a decoder of
// its own, the result codes of a failed save-as, the files a failure leaves,
// and save onto the document's own file.

#include "BrmClientTestKit.h"

#include "client/BrmClientDoc.h"
#include "client/PreviewReceiver.h"

#include "IgcIo/IgcFileRaw.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"
#include "ImfCore/ImfRasSupplier.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

using Bytes = std::vector<uint8_t>;

class BrmDocSave : public BrmClientTest {
protected:
    // A smooth 16 x 16 RGB ramp: 256 colours, so a GIF palette holds them
    // all, and no edges for JPEG to blur.
    std::string source(std::string const& name = "src.tif")
    {
        return pillow(name, "im = Image.new('RGB', (16, 16)); "
                            "im.putdata([(x * 16, y * 16, 128 + x * 4 - y * 4) "
                            "for y in range(16) for x in range(16)]); im.save(P, dpi=(72, 72))");
    }
    // The image's current state in RGB, computed by the engine.
    static Bytes Pixels(BrmClientDoc const& doc)
    {
        IgcSmartPointer<ImfImageState> const state = doc.image()->node()->state();
        IgcRect const r(IgcXY(0, 0), state->props().dim());
        IgcSmartPointer<ImfRasSupplier> const s = state->rasSupplier(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0));
        IgcWaiter w(s.get());
        EXPECT_TRUE(w.wait(IgcWork::Make(3, 0)));
        return IgcFfFormatKit::Samples(s->ras());
    }
    static std::string Bytes_(std::string const& p) { return IgcFfTestKit::ReadAll(p); }
    static bool Exists(std::string const& p) { return std::filesystem::exists(p); }
    // The names in the scratch directory.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (auto const& e : std::filesystem::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};
BRM_CLIENT_WORKERS(BrmDocSave);

// The mean absolute difference per sample, for lossy formats.
double MeanDiff(Bytes const& a, Bytes const& b)
{
    if (a.size() != b.size() || a.empty())
        return 1000.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

TEST_P(BrmDocSave, EveryFormatCodeWritesAFileItsDecoderReads)
{
    std::string const src = source();
    Bytes const expected = IgcFfFormatKit::PillowRgb(src);
    struct Case {
        long type;
        char const* name;
        int tolerance;  // JPEG: of the mean difference
        std::function<Bytes(std::string const&)> decode;
    };
    auto pillow = [](std::string const& p) { return IgcFfFormatKit::PillowRgb(p); };
    auto magick = [](std::string const& p) { return IgcFfFormatKit::MagickRgb(p); };
    auto gif = [](std::string const& p) {
        return IgcFfFormatKit::PpmBody(IgcFfTestKit::Netpbm("giftopnm", p));
    };
    std::string const dir = dir_;
    auto eps = [dir](std::string const& p) {
        std::string const out = dir + "/eps.ppm";
        IgcFfTestKit::Tool("/usr/bin/gs", "-q -dSAFER -dNOPAUSE -dBATCH -dEPSCrop -r72 -sDEVICE=ppmraw -o " + out +
                                              " " + p);
        return IgcFfFormatKit::PillowRgb(out);
    };
    Case const cases[] = {
        {0, "o0.tif", 0, pillow},  {1, "o1.tif", 0, pillow},  {2, "o2.jpg", 12, pillow}, {3, "o3.jpg", 16, pillow},
        {4, "o4.jpg", 18, pillow}, {5, "o5.jpg", 20, pillow}, {6, "o6.jpg", 24, pillow}, {7, "o7.bmp", 0, pillow},
        {8, "o8.eps", 0, eps},     {9, "o9.gif", 0, gif},     {10, "o10.pct", 0, magick}, {11, "o11.pcx", 0, pillow},
        {12, "o12.png", 0, pillow}, {13, "o13.sct", 0, magick},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BrmClientDoc doc;
        doc.open(src.c_str(), -1.0);
        ASSERT_EQ(Pixels(doc), expected);
        std::string const out = path(c.name);
        EXPECT_EQ(doc.saveAsResult(out.c_str(), c.type, 0, 1.0, 1.0, -1.0), 0);
        EXPECT_STREQ(doc.path(), out.c_str());
        EXPECT_FALSE(doc.readOnly());
        EXPECT_EQ(rcvrSemaphore.count(), 0u);
        Bytes const decoded = c.decode(out);
        bool const jpeg = c.type >= 2 && c.type <= 6;
        if (jpeg) {
            EXPECT_LE(MeanDiff(decoded, expected), c.tolerance);
            // The document now reads the new file (decoders differ a little).
            EXPECT_LE(MeanDiff(Pixels(doc), decoded), 8.0);
        } else {
            EXPECT_EQ(decoded, expected);
            EXPECT_EQ(Pixels(doc), expected);
        }
    }
}

// An EPS carrying an ICC profile (Pillow's EPS, its profile added by
// exiftool): saved as EPS again, the new file carries the same profile, as
// exiftool reads it.
TEST_P(BrmDocSave, AnEpsProfileIsWrittenBackByAnEpsSave)
{
    std::string const src = pillow("p.eps", "im = Image.new('RGB', (16, 8), (200, 100, 50)); im.save(P, 'EPS')");
    // Pillow's %ImageData line says binary; its data are hex.
    std::string text = Bytes_(src);
    std::string const said = "%ImageData: 16 8 8 3 0 1 1 ";
    size_t const at = text.find(said);
    ASSERT_NE(std::string::npos, at);
    text[at + said.size() - 2] = '2';
    IgcFfTestKit::WriteAll(src, text);
    std::string const icc = "/usr/share/color/icc/ghostscript/srgb.icc";
    IgcFfTestKit::Tool("/usr/bin/exiftool", "-q -overwrite_original \"-icc_profile<=" + icc + "\" " + src);
    auto const description = [](std::string const& file) {
        return IgcFfTestKit::Tool("/usr/bin/exiftool", "-s3 -ICC_Profile:ProfileDescription " + file);
    };
    std::string const want = description(src);
    ASSERT_NE(std::string::npos, want.find("sRGB")) << want;
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    std::string const out = path("again.eps");
    ASSERT_EQ(doc.saveAsResult(out.c_str(), 8, 0, 1.0, 1.0, -1.0), 0);
    EXPECT_EQ(want, description(out));
    EXPECT_NE(std::string::npos, Bytes_(out).find("%%BeginICCProfile: (Photoshop Profile)"));
}

TEST_P(BrmDocSave, TiffCodesWriteWholeWidthStrips)
{
    std::string const src = tiff("wide.tif", 2000, 400);
    std::string const rows = "Rows/Strip: " + std::to_string(BrmClientDoc::TiffStripHeight(IgcXY(2000, 400)));
    ASSERT_LT(BrmClientDoc::TiffStripHeight(IgcXY(2000, 400)), 400);
    for (long type : {0L, 1L}) {
        SCOPED_TRACE(type);
        BrmClientDoc doc;
        doc.open(src.c_str(), -1.0);
        std::string const out = path("strips" + std::to_string(type) + ".tif");
        ASSERT_EQ(doc.saveAsResult(out.c_str(), type, 0, 1.0, 1.0, 200.0), 0);
        std::string const info = IgcFfTestKit::TiffInfo(out);
        EXPECT_NE(info.find(type == 0 ? "Compression Scheme: None" : "Compression Scheme: LZW"), std::string::npos)
            << info;
        EXPECT_NE(info.find(rows), std::string::npos) << info;
        EXPECT_EQ(info.find("Tile Width"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 200, 200"), std::string::npos) << info;
    }
}

TEST_P(BrmDocSave, ColourCodesWriteTheirModels)
{
    std::string const src = source();
    struct Case {
        long type;
        long mode;
        char const* name;
        char const* pillowMode;
    } const cases[] = {
        {0, 1, "cmyk.tif", "CMYK"}, {0, 3, "grey.tif", "L"}, {0, 4, "bw.tif", "1"},
        {0, 2, "rgb.tif", "RGB"},   {7, 2, "bgr.bmp", "RGB"}, {12, 3, "grey.png", "L"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BrmClientDoc doc;
        doc.open(src.c_str(), -1.0);
        std::string const out = path(c.name);
        ASSERT_EQ(doc.saveAsResult(out.c_str(), c.type, c.mode, 1.0, 1.0, -1.0), 0);
        std::string const mode = IgcFfTestKit::Tool(
            "/usr/bin/python3", "-c \"import sys; from PIL import Image; print(Image.open(sys.argv[1]).mode)\" " + out);
        EXPECT_EQ(mode, std::string(c.pillowMode) + "\n");
    }
}

// Starts with workers and then stops them: the same save without workers
// writes the same bytes.
class BrmDocSaveWorkersThenNone : public BrmDocSave {};
INSTANTIATE_TEST_SUITE_P(Workers, BrmDocSaveWorkersThenNone, ::testing::Values(4));

TEST_P(BrmDocSaveWorkersThenNone, ZeroWorkersWriteTheSameBytes)
{
    std::string const src = source();
    std::string const a = path("a.tif"), b = path("b.tif");
    {
        BrmClientDoc doc;
        doc.open(src.c_str(), -1.0);
        ASSERT_EQ(doc.saveAsResult(a.c_str(), 1, 0, 1.0, 1.0, -1.0), 0);
    }
    IgcWork__::SchedulerSafe().numWorkers(0);
    ASSERT_EQ(IgcWork::numWorkers(), 0);
    {
        BrmClientDoc doc;
        doc.open(src.c_str(), -1.0);
        ASSERT_EQ(doc.saveAsResult(b.c_str(), 1, 0, 1.0, 1.0, -1.0), 0);
    }
    EXPECT_EQ(Bytes_(a), Bytes_(b));
}

TEST_P(BrmDocSave, CodesOutsideTheTablesTouchNothing)
{
    std::string const src = source();
    std::string const existing = path("existing.tif");
    IgcFfTestKit::WriteAll(existing, "precious");
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    struct Case {
        long type;
        long mode;
    } const cases[] = {{-1, 0}, {14, 0}, {0, -1}, {0, 5}, {99, 99}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.mode);
        EXPECT_EQ(doc.saveAsResult(existing.c_str(), c.type, c.mode, 1.0, 1.0, -1.0), -6);
        EXPECT_EQ(doc.saveAsResult(path("new.tif").c_str(), c.type, c.mode, 1.0, 1.0, -1.0), -6);
    }
    EXPECT_EQ(Bytes_(existing), "precious");
    EXPECT_FALSE(Exists(path("new.tif")));
    EXPECT_TRUE(doc.readOnly());
    EXPECT_STREQ(doc.path(), IgcFilePath(src.c_str()).path());
}

// A resolution other than the file's (-1) or a finite positive number is
// refused like an unknown code: nothing is written, moved or emptied.
TEST_P(BrmDocSave, ResolutionsOutsideTheRangeTouchNothing)
{
    std::string const src = source();
    std::string const existing = path("existing.bmp");
    IgcFfTestKit::WriteAll(existing, "precious");
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    double const refused[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 0.0, -0.0, -2.0, -0.5, -197.0};
    for (double r : refused) {
        SCOPED_TRACE(r);
        EXPECT_EQ(doc.saveAsResult(existing.c_str(), 7, 0, 1.0, 1.0, r), -6);
        EXPECT_EQ(doc.saveAsResult(path("new.bmp").c_str(), 7, 0, 1.0, 1.0, r), -6);
        IgcException* caught = nullptr;
        try {
            doc.saveAs(existing.c_str(), 7, 0, 1.0, 1.0, r);
        } catch (IgcException* e) {
            caught = e;
        }
        ASSERT_NE(caught, nullptr);
        IgcAdopt(caught);
    }
    EXPECT_EQ(Bytes_(existing), "precious");
    EXPECT_EQ(names(), (std::vector<std::string>{"existing.bmp", "src.tif"}));
    EXPECT_TRUE(doc.readOnly());
    // The file's resolution and a positive one still save.
    EXPECT_EQ(doc.saveAsResult(path("a.bmp").c_str(), 7, 0, 1.0, 1.0, -1.0), 0);
    EXPECT_EQ(doc.saveAsResult(path("b.bmp").c_str(), 7, 0, 1.0, 1.0, 0.25), 0);
}

// saveAs itself refuses an unknown colour code before it empties the file.
TEST_P(BrmDocSave, SaveAsRefusesAColourCodeOutsideTheTableBeforeTouchingTheFile)
{
    std::string const src = source();
    std::string const existing = path("existing.tif");
    IgcFfTestKit::WriteAll(existing, "precious");
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    for (long mode : {-1L, 5L}) {
        SCOPED_TRACE(mode);
        IgcException* caught = nullptr;
        try {
            doc.saveAs(existing.c_str(), 0, mode, 1.0, 1.0, -1.0);
        } catch (IgcException* e) {
            caught = e;
        }
        ASSERT_NE(caught, nullptr);
        IgcAdopt(caught);
    }
    EXPECT_EQ(Bytes_(existing), "precious");
    EXPECT_TRUE(doc.readOnly());
}

// A target that is no regular file (a directory, a pipe) is refused with
// -8, without blocking on it and without moving it aside.
TEST_P(BrmDocSave, ATargetThatIsNoRegularFileIsMinusEight)
{
    std::string const src = source();
    std::string const fifo = path("pipe"), dir = path("dir");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir);
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    for (std::string const& p : {fifo, dir}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(doc.saveAsResult(p.c_str(), 12, 0, 1.0, 1.0, -1.0), -8);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"dir", "pipe", "src.tif"}));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(doc.readOnly());
}

TEST_P(BrmDocSave, AnOpenFailureIsMinusEight)
{
    std::string const src = source();
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    std::string const out = path("no/such/dir/out.tif");
    EXPECT_EQ(doc.saveAsResult(out.c_str(), 0, 0, 1.0, 1.0, -1.0), -8);
    EXPECT_TRUE(doc.readOnly());
    EXPECT_STREQ(doc.path(), IgcFilePath(src.c_str()).path());
    EXPECT_EQ(rcvrSemaphore.count(), 0u);
}

TEST_P(BrmDocSave, ThePathsTheEngineHoldsAreRefusedUntouched)
{
    std::string const src = source(), other = source("other.tif");
    std::string const srcBytes = Bytes_(src), otherBytes = Bytes_(other);
    BrmClientDoc doc, second;
    doc.open(src.c_str(), -1.0);
    second.open(other.c_str(), -1.0);
    for (long type : {0L, 12L, 4L}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(doc.saveAsResult(src.c_str(), type, 0, 1.0, 1.0, -1.0), -8);
        EXPECT_EQ(doc.saveAsResult(other.c_str(), type, 0, 1.0, 1.0, -1.0), -8);
    }
    EXPECT_EQ(Bytes_(src), srcBytes);
    EXPECT_EQ(Bytes_(other), otherBytes);
    EXPECT_EQ(names(), (std::vector<std::string>{"other.tif", "src.tif"}));
    EXPECT_EQ(Pixels(doc), IgcFfFormatKit::PillowRgb(src));
    EXPECT_TRUE(doc.readOnly());
}

TEST_P(BrmDocSave, SavingOverAFileTheEngineDoesNotHoldReplacesItAndLeavesNoBackup)
{
    std::string const src = source();
    std::string const out = path("out.png");
    IgcFfTestKit::WriteAll(out, "old bytes");
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    ASSERT_EQ(doc.saveAsResult(out.c_str(), 12, 0, 1.0, 1.0, -1.0), 0);
    EXPECT_EQ(IgcFfFormatKit::PillowRgb(out), IgcFfFormatKit::PillowRgb(src));
    EXPECT_EQ(names(), (std::vector<std::string>{"out.png", "src.tif"}));
}

// A write failure while the tiles are written arrives with the done notice:
// -7, the path and flag unchanged, the old file at the path as it was, the
// created file gone.
TEST_P(BrmDocSave, AnAsynchronousWriteFailureIsMinusSeven)
{
    std::string const src = source();
    std::string const fresh = path("fresh.tif"), over = path("over.tif");
    IgcFfTestKit::WriteAll(over, "keep me");
    for (std::string const& out : {fresh, over}) {
        SCOPED_TRACE(out);
        BrmClientDoc doc;
        doc.open(src.c_str(), -1.0);
        Bytes const before = Pixels(doc);
        IgcFileRaw::TotalWriteBytes(0);
        IgcFileRaw::MaxWriteBytes(200);
        IgcFileRaw::MaxWriteFailure(true);
        int const code = doc.saveAsResult(out.c_str(), 0, 0, 1.0, 1.0, -1.0);
        IgcFileRaw::MaxWriteFailure(false);
        EXPECT_EQ(code, -7);
        EXPECT_TRUE(doc.readOnly());
        EXPECT_STREQ(doc.path(), IgcFilePath(src.c_str()).path());
        EXPECT_EQ(rcvrSemaphore.count(), 0u);
        EXPECT_TRUE(doc.image()->notifyDeltaIsOn());
        // The image still reads its old file.
        EXPECT_EQ(Pixels(doc), before);
    }
    EXPECT_FALSE(Exists(fresh));
    EXPECT_EQ(Bytes_(over), "keep me");
    EXPECT_EQ(names(), (std::vector<std::string>{"over.tif", "src.tif"}));
}

// saveAs itself over an existing file: a write failure raises, naming the
// path, and leaves the old file as it was, with nothing beside it; a success
// puts the whole new file in its place.
TEST_P(BrmDocSave, SaveAsOverAnExistingFileKeepsItUntilTheNewOneIsWhole)
{
    std::string const src = source();
    std::string const over = path("over.tif");
    IgcFfTestKit::WriteAll(over, "keep me");
    {
        BrmClientDoc doc;
        doc.open(src.c_str(), -1.0);
        IgcFileRaw::TotalWriteBytes(0);
        IgcFileRaw::MaxWriteBytes(200);
        IgcFileRaw::MaxWriteFailure(true);
        IgcException* caught = nullptr;
        try {
            doc.saveAs(over.c_str(), 0, 0, 1.0, 1.0, -1.0);
        } catch (IgcException* e) {
            caught = e;
        }
        IgcFileRaw::MaxWriteFailure(false);
        ASSERT_NE(caught, nullptr);
        IgcSmartPointerConst<IgcException> const hold = IgcAdopt(caught);
        EXPECT_NE(std::string(caught->what()).find(over), std::string::npos) << caught->what();
        EXPECT_EQ(Bytes_(over), "keep me");
        EXPECT_EQ(names(), (std::vector<std::string>{"over.tif", "src.tif"}));
    }
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    Bytes const want = Pixels(doc);
    doc.saveAs(over.c_str(), 0, 0, 1.0, 1.0, -1.0);
    EXPECT_EQ(IgcFfFormatKit::PillowRgb(over), want);
    EXPECT_EQ(names(), (std::vector<std::string>{"over.tif", "src.tif"}));
}

// Any other failure is -6; only a file the call created is deleted, and a
// path of one character never.
TEST_P(BrmDocSave, AnyOtherFailureIsMinusSixAndDeletesOnlyWhatTheCallCreated)
{
    // Too large for a BMP: its writer refuses after the file was made.
    auto bigDoc = [](BrmClientDoc& doc) {
        doc.image(ImfImage::Create(IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0),
                                   IgcRect(IgcXY(0, 0), IgcXY(70000, 70000))));
    };
    std::string const fresh = path("fresh.bmp"), over = path("over.bmp");
    IgcFfTestKit::WriteAll(over, "keep me");
    for (std::string const& out : {fresh, over}) {
        SCOPED_TRACE(out);
        BrmClientDoc doc;
        bigDoc(doc);
        EXPECT_EQ(doc.saveAsResult(out.c_str(), 7, 0, 1.0, 1.0, -1.0), -6);
        EXPECT_EQ(doc.path(), nullptr);
        EXPECT_EQ(rcvrSemaphore.count(), 0u);
    }
    EXPECT_FALSE(Exists(fresh));
    EXPECT_EQ(Bytes_(over), "keep me");
    EXPECT_EQ(names(), (std::vector<std::string>{"over.bmp"}));

    std::filesystem::path const cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    BrmClientDoc doc;
    bigDoc(doc);
    EXPECT_EQ(doc.saveAsResult("x", 7, 0, 1.0, 1.0, -1.0), -6);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(Exists(path("x")));
}

// A failure over an existing file of a one-character name: the created
// file is not deleted by name, yet the old file must come back to its name.
TEST_P(BrmDocSave, AFailureOverAnExistingFileOfOneCharacterRestoresIt)
{
    std::filesystem::path const cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    IgcFfTestKit::WriteAll(path("y"), "keep me");
    BrmClientDoc doc;
    doc.image(ImfImage::Create(IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0),
                               IgcRect(IgcXY(0, 0), IgcXY(70000, 70000))));
    int const code = doc.saveAsResult("y", 7, 0, 1.0, 1.0, -1.0);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(code, -6);
    EXPECT_EQ(Bytes_(path("y")), "keep me");
    EXPECT_EQ(names(), (std::vector<std::string>{"y"}));
}

// A failed save-as leaves nothing of the engine open on the path: the next
// save-as there is not refused as a file the engine holds.
TEST_P(BrmDocSave, AFailedSaveAsLeavesThePathFree)
{
    std::string const src = source();
    std::string const out = path("again.tif");
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    IgcFileRaw::TotalWriteBytes(0);
    IgcFileRaw::MaxWriteBytes(200);
    IgcFileRaw::MaxWriteFailure(true);
    int const failed = doc.saveAsResult(out.c_str(), 0, 0, 1.0, 1.0, -1.0);
    IgcFileRaw::MaxWriteFailure(false);
    ASSERT_EQ(failed, -7);
    EXPECT_EQ(doc.saveAsResult(out.c_str(), 0, 0, 1.0, 1.0, -1.0), 0);
    EXPECT_EQ(IgcFfFormatKit::PillowRgb(out), IgcFfFormatKit::PillowRgb(src));
}

TEST_P(BrmDocSave, SaveOntoAJpegIsRefusedWithItsCause)
{
    std::string const jpg = pillow("a.jpg", "Image.new('RGB', (8, 8), (9, 9, 9)).save(P)");
    std::string const bytes = Bytes_(jpg);
    BrmClientDoc doc;
    doc.open(jpg.c_str(), -1.0);
    ImfEx_SaveFailed* caught = nullptr;
    try {
        doc.save();
    } catch (ImfEx_SaveFailed* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    IgcSmartPointerConst<IgcException> const hold = IgcAdopt(caught);
    EXPECT_STREQ(caught->what(), "Save failed.");
    ASSERT_TRUE(caught->cause());
    EXPECT_STREQ(caught->cause()->what(), "Unsupported: Save onto existing jpeg file");
    EXPECT_TRUE(doc.readOnly());
    EXPECT_TRUE(doc.image()->notifyDeltaIsOn());
    EXPECT_EQ(Bytes_(jpg), bytes);
}

TEST_P(BrmDocSave, SaveOfAnImageNotFromAFile)
{
    BrmClientDoc doc;
    doc.image(ImfImage::Create(IrsPixelValue(), IgcRect(IgcXY(0, 0), IgcXY(4, 4))));
    doc.readOnly(true);
    doc.image()->notifyDeltaIsOn(false);
    ImfEx_SaveFailed* caught = nullptr;
    try {
        doc.save();
    } catch (ImfEx_SaveFailed* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    IgcSmartPointerConst<IgcException> const hold = IgcAdopt(caught);
    ASSERT_TRUE(caught->cause());
    EXPECT_STREQ(caught->cause()->what(), "Unsupported: Cannot save: not a file");
    EXPECT_TRUE(doc.readOnly());
    // The setting in force before the save comes back.
    EXPECT_FALSE(doc.image()->notifyDeltaIsOn());
}

TEST_P(BrmDocSave, SaveOntoItsOwnTiff)
{
    std::string const src = source();
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    Bytes const before = Pixels(doc);
    doc.close();
    doc.save();
    EXPECT_FALSE(doc.readOnly());
    EXPECT_EQ(rcvrSemaphore.count(), 0u);
    EXPECT_EQ(IgcFfFormatKit::PillowRgb(src), before);
    EXPECT_EQ(Pixels(doc), before);
    EXPECT_EQ(names(), (std::vector<std::string>{"src.tif"}));
}

// A write failure during the save arrives with its notice and is raised
// as "Save failed." with it as the cause; the document keeps its flag and
// reads what it read before.
TEST_P(BrmDocSave, AnAsynchronousFailureOfSaveIsRaised)
{
    std::string const src = source();
    std::string const bytes = Bytes_(src);
    BrmClientDoc doc;
    doc.open(src.c_str(), -1.0);
    Bytes const before = Pixels(doc);
    doc.close();
    IgcFileRaw::TotalWriteBytes(0);
    IgcFileRaw::MaxWriteBytes(200);
    IgcFileRaw::MaxWriteFailure(true);
    ImfEx_SaveFailed* caught = nullptr;
    try {
        doc.save();
    } catch (ImfEx_SaveFailed* e) {
        caught = e;
    }
    IgcFileRaw::MaxWriteFailure(false);
    ASSERT_NE(caught, nullptr);
    IgcSmartPointerConst<IgcException> const hold = IgcAdopt(caught);
    EXPECT_STREQ(caught->what(), "Save failed.");
    EXPECT_TRUE(caught->cause());
    EXPECT_TRUE(doc.readOnly());
    EXPECT_TRUE(doc.image()->notifyDeltaIsOn());
    EXPECT_EQ(rcvrSemaphore.count(), 0u);
    EXPECT_EQ(Pixels(doc), before);
    EXPECT_EQ(Bytes_(src), bytes);
    EXPECT_EQ(names(), (std::vector<std::string>{"src.tif"}));
}

}  // namespace
