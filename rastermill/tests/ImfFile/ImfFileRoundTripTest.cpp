// Cross-format round trips: a picture written by an outside tool in each
// format we read, opened as an image, inverted through the image graph,
// then saved as each format we write (through ImfFile::Create and
// saveAsFrom), reopened and compared with the inverted source and with the
// written format's outside decoder. The same saves made with no worker
// threads (the test stepping the scheduler) write the same bytes.

#include "ImfFileStripKit.h"

#include "Igc/IgcKey.h"
#include "IgcMath/IgcPow2.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfImage.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfFilter1/ImfOp_Invert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ImfFileTestKit::Bytes;
using ImfFileTestKit::WriteSct;
using Format = ImfFile::Format;
using S = std::string const&;

constexpr int W = 37, H = 41;

// The kit's picture in blocks of 16 x 16: every sample a multiple of 51 (a
// GIF keeps it in its default table), neighbouring blocks differ, and each
// JPEG block is flat, so that JPEG coding changes it only a little.
Bytes Picture()
{
    Bytes out;
    uint8_t rgb[3];
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            ImfFileTestKit::Pixel(x / 16, y / 16, rgb);
            out.insert(out.end(), rgb, rgb + 3);
        }
    return out;
}

Bytes Shell(std::string const& command, std::string const& ppm)
{
    IgcFfTestKit::ToolResult const r = IgcFfTestKit::Run("{ " + command + "; }");
    EXPECT_EQ(0, r.status) << command << ": " << r.out;
    return IgcFfFormatKit::PpmBody(IgcFfTestKit::ReadAll(ppm));
}

// Ghostscript's rendering of an EPS at one pixel a point.
Bytes Render(std::string const& eps)
{
    std::string const out = eps + ".gs.ppm";
    IgcFfTestKit::Tool("/usr/bin/gs", "-q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=ppmraw -o " + out + " " + eps);
    return IgcFfFormatKit::PillowRgb(out);
}

// The plates of a DCS set whose main file is "<stem>.eps": "<stem>.c" and
// so on.
std::vector<std::string> Plates(std::string const& main)
{
    std::string const stem = main.substr(0, main.size() - 4);
    return {stem + ".c", stem + ".m", stem + ".y", stem + ".k"};
}

// A DCS set's CMYK as Ghostscript renders its four plates, each ink the
// complement of its plate's grey. (Its pgm device maps some greys one
// level off; the grey TIFF device keeps them.)
Bytes RenderPlates(std::string const& main)
{
    Bytes cmyk;
    std::vector<std::string> const plates = Plates(main);
    for (int k = 0; k < 4; ++k) {
        std::string const plate = plates[size_t(k)], out = plate + ".gs.tif";
        IgcFfTestKit::Tool("/usr/bin/gs", "-q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=tiffgray -o " + out + " " +
                                              plate);
        Bytes const grey = IgcFfFormatKit::PillowRgb(out, "L");
        cmyk.resize(grey.size() * 4);
        for (size_t i = 0; i < grey.size(); ++i)
            cmyk[i * 4 + size_t(k)] = uint8_t(255 - grey[i]);
    }
    return cmyk;
}


// Pillow's EPS of the picture, its %ImageData line set right to hex (Pillow
// writes hex data but says binary).
void PillowEps(std::string const& ppm, std::string const& eps)
{
    IgcFfTestKit::Tool("/usr/bin/python3",
                       "-c \"import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], 'EPS')\" " +
                           ppm + " " + eps);
    std::string text = IgcFfTestKit::ReadAll(eps);
    std::string const said = "%ImageData: " + std::to_string(W) + " " + std::to_string(H) + " 8 3 0 1 1 ";
    size_t const at = text.find(said);
    ASSERT_NE(std::string::npos, at) << "Pillow's %ImageData line";
    text[at + said.size() - 2] = '2';
    IgcFfTestKit::WriteAll(eps, text);
}

// A format we read: how an outside tool writes the picture's PPM in it, and
// how another decoder reads it back as RGB.
struct Source {
    char const* name;
    Format format;
    std::function<void(S ppm, S file)> make;
    std::function<Bytes(S file)> decode;
    // 0: we read what the decoder reads; else the largest mean absolute
    // difference of a sample (decoders of JPEG in TIFF expand chroma
    // differently).
    double tolerance = 0;
};

std::vector<Source> Sources()
{
    std::string const im = "/usr/bin/convert-im6.q16 ";
    auto tool = [](std::string const& how) {
        return [how](S ppm, S file) { Shell(how + " " + ppm + " > " + file, ppm); };
    };
    auto netpbm = [](std::string const& how) { return [how](S file) { return Shell(how + " " + file + " > " + file + ".ppm", file + ".ppm"); }; };
    // The first frame: ImageMagick lists a PSD's composite and its layers.
    auto magick = [](std::string const& coder) {
        return [coder](S file) { return IgcFfFormatKit::MagickRgb(coder + file + "[0]"); };
    };
    return {
        {"BMP", ImfFile::FF_Bmp, tool("/usr/bin/ppmtobmp"), netpbm("/usr/bin/bmptopnm")},
        {"GIF", ImfFile::FF_Gif, [im](S ppm, S file) { Shell(im + ppm + " -depth 8 -compress none GIF:" + file, ppm); },
         netpbm("/usr/bin/giftopnm")},
        {"PCX", ImfFile::FF_Pcx, tool("/usr/bin/ppmtopcx"), netpbm("/usr/bin/pcxtoppm")},
        {"PNG", ImfFile::FF_Png, tool("/usr/bin/pnmtopng"), netpbm("/usr/bin/pngtopnm")},
        {"SCT", ImfFile::FF_Sct,
         [](S ppm, S file) { WriteSct(file, W, H, IgcFfFormatKit::PpmBody(IgcFfTestKit::ReadAll(ppm))); },
         magick("SCT:")},
        {"PICT", ImfFile::FF_Pict, tool("/usr/bin/ppmtopict"), magick("PICT:")},
        {"JPEG", ImfFile::FF_Jpeg, [](S ppm, S file) { Shell("/usr/bin/cjpeg -outfile " + file + " " + ppm, ppm); },
         netpbm("/usr/bin/djpeg -dct int -nosmooth -ppm")},
        // Tiled and LZW-compressed by tiffcp from ImageMagick's strips.
        {"TIFF", ImfFile::FF_Tiff,
         [im](S ppm, S file) {
             Shell(im + ppm + " -depth 8 -compress none TIFF:" + file + ".s && /usr/bin/tiffcp -c lzw -t -w 16 -l 16 " +
                       file + ".s " + file,
                   ppm);
         },
         [](S file) { return IgcFfFormatKit::PillowRgb(file); }},
        // JPEG tiles by libtiff, read back through the graph's encoded tiles.
        {"TIFF-JPEG", ImfFile::FF_Tiff,
         [im](S ppm, S file) {
             Shell(im + ppm + " -depth 8 -compress none TIFF:" + file + ".s && /usr/bin/tiffcp -c jpeg -t -w 16 -l 16 " +
                       file + ".s " + file,
                   ppm);
         },
         [](S file) {
             IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c none " + file + " " + file + ".u.tif");
             return IgcFfFormatKit::PillowRgb(file + ".u.tif");
         },
         2},
        {"EPS", ImfFile::FF_Eps, [](S ppm, S file) { PillowEps(ppm, file); }, [](S file) { return Render(file); }},
        {"PSD", ImfFile::FF_Psd, [im](S ppm, S file) { Shell(im + ppm + " -depth 8 -compress RLE PSD:" + file, ppm); },
         magick("PSD:")},
    };
}

// A format we write: the pixel type its file holds (what the comparisons
// read), its options, and an outside decoder of the written file giving
// samples of that type.
struct Target {
    char const* name;
    Format format;
    Irs::PixelTypeId type;
    std::function<void(IgcBag&)> options;
    std::function<Bytes(S file)> decode;
    // The reopened pixels against the inverted source: 0 exact, else the
    // largest mean absolute difference a sample may show (lossy coding).
    double tolerance;
    // GIF keeps the nearest colour of its 6 x 6 x 6 table.
    bool webPalette;
    // The outside decoder reads what we read; else within the tolerance
    // (libtiff and we expand JPEG chroma differently).
    bool decoderExact = true;
};

void Tiff(IgcBag& b, int compression)
{
    b.set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffCompression), compression));
    b.set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), IgcXY(16, 16)));
    b.set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2().n(0)));
    b.set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMaxScale), IgcPow2().n(0)));
}

std::vector<Target> Targets()
{
    auto none = [](IgcBag&) {};
    auto netpbm = [](std::string const& how) {
        return [how](S file) { return Shell(how + " " + file + " > " + file + ".ppm", file + ".ppm"); };
    };
    // libtiff undoes the compression, Pillow reads the plain copy.
    auto libtiff = [](S file) {
        IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c none " + file + " " + file + ".u.tif");
        return IgcFfFormatKit::PillowRgb(file + ".u.tif");
    };
    return {
        {"BMP", ImfFile::FF_Bmp, Irs::RGB, none, netpbm("/usr/bin/bmptopnm"), 0, false},
        {"GIF", ImfFile::FF_Gif, Irs::RGB, none, netpbm("/usr/bin/giftopnm"), 0, true},
        {"EPS", ImfFile::FF_Eps, Irs::RGB,
         [](IgcBag& b) { b.set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 1)); },
         [](S file) { return Render(file); }, 0, false},
        {"DCS", ImfFile::FF_Eps, Irs::CMYK,
         [](IgcBag& b) {
             b.set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 1));
             b.set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsIsDcs), true));
             b.set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(1)));
         },
         RenderPlates, 0, false},
        // The mean loss of one JPEG coding: 1.03 for the libtiff JPEG source,
        // whose edge tiles keep the detail of their own streams.
        {"JPEG", ImfFile::FF_Jpeg, Irs::RGB, none, netpbm("/usr/bin/djpeg -dct int -nosmooth -ppm"), 1.25, false},
        {"PSD", ImfFile::FF_Psd, Irs::RGB, none, [](S file) { return IgcFfFormatKit::MagickRgb("PSD:" + file + "[0]"); },
         0, false},
        {"TIFF", ImfFile::FF_Tiff, Irs::RGB, [](IgcBag& b) { Tiff(b, 1); }, libtiff, 0, false},
        {"TIFF-LZW", ImfFile::FF_Tiff, Irs::RGB, [](IgcBag& b) { Tiff(b, 5); }, libtiff, 0, false},
        {"TIFF-JPEG", ImfFile::FF_Tiff, Irs::RGB, [](IgcBag& b) { Tiff(b, 7); }, libtiff, 2, false, false},
    };
}

// The samples of the image's current state over the whole picture, in the
// pixel type.
Bytes Pixels(ImfImage const& image, IrsPixelType type)
{
    ImfImageState* const state = image.node()->stateRef();
    IgcSmartPointer<ImfRasSupplier> const s =
        state->rasSupplier(IrsSpec(type, IgcRect(IgcXY(0, 0), IgcXY(W, H)), 1.0));
    IgcWaiter w(s.get());
    if (!w.wait(ImfTestPri())) {
        IgcSmartPointer<IgcException> const e = w->exception();
        ADD_FAILURE() << "reading the image failed: " << (e ? e->what() : "without an exception");
        return {};
    }
    return IgcFfFormatKit::Samples(s->ras().matchPixelType(type, {}, {}));
}

Bytes Inverted(Bytes b)
{
    for (uint8_t& v : b)
        v = uint8_t(255 - v);
    return b;
}

// The bytes with an EPS file's creation time blanked: the two passes of a
// test may write in different seconds.
std::string WithoutCreationDate(std::string s)
{
    std::string const key = "%%CreationDate:";
    size_t const at = s.find(key);
    if (at != std::string::npos)
        for (size_t i = at + key.size(); i < s.size() && s[i] != '\n' && s[i] != '\r'; ++i)
            s[i] = ' ';
    return s;
}

// Each sample to the nearest multiple of 51.
Bytes WebPalette(Bytes b)
{
    for (uint8_t& v : b)
        v = uint8_t(51 * ((v + 25) / 51));
    return b;
}

// "" when equal, else where and how two runs of samples first differ.
std::string Difference(Bytes const& a, Bytes const& b, int perPixel)
{
    if (a.size() != b.size())
        return std::to_string(a.size()) + " samples against " + std::to_string(b.size());
    size_t n = 0, first = a.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            first = std::min(first, i);
            ++n;
        }
    if (n == 0)
        return "";
    size_t const px = first / size_t(perPixel);
    return std::to_string(n) + " samples differ, the first at (" + std::to_string(px % W) + ", " +
           std::to_string(px / W) + ") sample " + std::to_string(first % size_t(perPixel)) + ": " +
           std::to_string(a[first]) + " against " + std::to_string(b[first]);
}

double MeanAbsDiff(Bytes const& a, Bytes const& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// Hears the save's end.
class SaveDone : public IgcReceiver {
public:
    void receive(IgcMessage const& m) override
    {
        auto const* d = dynamic_cast<ImfMsg_SaveDone const*>(&m);
        if (!d)
            return;
        std::lock_guard<std::mutex> hold(m_);
        ++notices_;
        failure_ = d->succeeded() ? "" : d->exception()->what();
    }
    int notices() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return notices_;
    }
    std::string failure() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return failure_;
    }

private:
    mutable std::mutex m_;
    int notices_ = 0;
    std::string failure_;
};

// Saves the image's current state into a new file of the target at the
// path, through saveAsFrom, and waits for the save-done notice: without
// workers by stepping the scheduler. "" when the save succeeded.
std::string SaveAs(ImfImage& image, Target const& t, std::string const& path, bool step)
{
    IgcXY const dim(W, H);
    IrsPixelType type(t.type);
    IgcSmartPointer<IgcBag> const bag = ImfFileStripKit::ImageBag(dim, type, IgcFXY(72, 72));
    t.options(*bag);
    bag->freeze();
    SaveDone done;
    ImfNode* before = image.node().get();
    try {
        ImfFile::Ptr const file = ImfFile::Create(t.format, bag.get(), IgcFilePath(path.c_str()));
        file->saveAsFrom(&image, ImfTestPri(), &done);
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        return std::string("raised: ") + e->what();
    }
    auto* const anchor = dynamic_cast<ImfAnchor_File*>(image.node().get());
    EXPECT_NE(before, image.node().get()) << "the image shows the anchor of the save";
    if (!anchor)
        return "the image's node is not a file anchor";
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done.notices() == 0 && std::chrono::steady_clock::now() < until) {
        if (step)
            IgcWork::Step();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    anchor->detachAndAwait(&done);
    EXPECT_EQ(1, done.notices());
    return done.notices() == 0 ? "no save-done notice" : done.failure();
}

void PrintTo(Source const& s, std::ostream* os) { *os << s.name; }

class ImfFileRoundTrip : public IgcFfScratch, public ::testing::WithParamInterface<Source> {
protected:
    void TearDown() override
    {
        module_.reset();
        if (!std::getenv("RM_KEEP_SCRATCH"))
            IgcFfScratch::TearDown();
    }
    // The module up with that many workers (0: the test steps the scheduler).
    void up(int workers)
    {
        module_.reset();
        IgcWork__::SchedulerSafe().numWorkers(workers);
        module_.reset(new ImfFileTestModule(workers));
    }
    // The source file by its tool, and what its decoder reads.
    std::string source(Bytes* decoded)
    {
        Source const& s = GetParam();
        std::string const ppm = path("picture.ppm"), file = path(std::string("source.") + s.name);
        ImfFileTestKit::WritePpm(ppm, IgcXY(W, H), Picture());
        s.make(ppm, file);
        *decoded = s.decode(file);
        return file;
    }
    // The source opened as an image and inverted through the graph.
    ImfImage::Ptr openInverted(std::string const& file)
    {
        ImfImage::Ptr image;
        IgcFfFormatKit::NoThrow([&] { image = ImfFile::FindCreateImage(file.c_str()); });
        if (image)
            image->apply(ImfOp_Invert::Create(IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(W, H)))).get(), nullptr);
        return image;
    }

    // Saves the inverted source as every target and, when `check`, compares
    // each reopened file with the source and with its outside decoder. The
    // bytes written, a target's plates after its main file, creation times
    // blanked.
    std::vector<std::string> saveAsEveryTarget(int workers, bool check)
    {
        bool const stepped = workers == 0;
        SCOPED_TRACE(stepped ? "no workers" : "workers");
        up(workers);
        ImfFileStripKit::SmallStrips();
        std::vector<std::string> bytes;
        Bytes decoded;
        std::string const file = source(&decoded);
        EXPECT_EQ(size_t(W) * H * 3, decoded.size());
        Bytes const inverted = Inverted(decoded);
        for (Target const& t : Targets()) {
            SCOPED_TRACE(t.name);
            ImfImage::Ptr const image = openInverted(file);
            if (!image)
                break;
            IrsPixelType const type(t.type);
            // What is saved, in the file's type: the engine's own conversion
            // of the inverted source where the type is not RGB.
            Bytes const saved = Pixels(*image, type);
            if (check && t.type == Irs::RGB && GetParam().tolerance == 0) {
                EXPECT_EQ("", Difference(inverted, saved, 3));
            }
            // The same name in both passes: EPS files carry theirs.
            std::string const dir = path(stepped ? "stepped" : "workers");
            std::filesystem::create_directories(dir);
            std::string const out = dir + "/" + t.name + (t.format == ImfFile::FF_Eps ? ".eps" : "");
            std::string const failure = SaveAs(*image, t, out, stepped);
            EXPECT_EQ("", failure);
            if (!failure.empty())
                continue;
            std::string all = WithoutCreationDate(IgcFfTestKit::ReadAll(out));
            if (t.type == Irs::CMYK)
                for (std::string const& plate : Plates(out))
                    all += WithoutCreationDate(IgcFfTestKit::ReadAll(plate));
            bytes.push_back(all);
            if (check)
                compare(*image, t, out, saved);
        }
        return bytes;
    }

    // The written file reopened against what was saved, its outside decoder
    // against our reading, and the saved image against the file.
    void compare(ImfImage const& image, Target const& t, std::string const& out, Bytes const& saved)
    {
        IrsPixelType const type(t.type);
        ImfImage::Ptr back;
        IgcFfFormatKit::NoThrow([&] { back = ImfFile::FindCreateImage(out.c_str()); });
        if (!back)
            return;
        EXPECT_EQ(t.format, ImfFile::FormatOf(back.get()));
        Bytes const reopened = Pixels(*back, type);
        Bytes const want = t.webPalette ? WebPalette(saved) : saved;
        int const n = type.numComps();
        if (t.tolerance == 0) {
            EXPECT_EQ("", Difference(want, reopened, n));
        } else {
            EXPECT_LE(MeanAbsDiff(want, reopened), t.tolerance);
        }
        if (t.decoderExact) {
            EXPECT_EQ("", Difference(t.decode(out), reopened, n)) << "the outside decoder against ours";
        } else {
            EXPECT_LE(MeanAbsDiff(t.decode(out), reopened), t.tolerance) << "the outside decoder against ours";
        }
        // The saved image shows each pixel as the file holds it, or as it
        // was saved where a tile the save computed is still cached (a lossy
        // file's tiles may also be coded again from those).
        Bytes const shown = Pixels(image, type);
        ASSERT_EQ(reopened.size(), shown.size());
        if (t.tolerance > 0) {
            EXPECT_LE(MeanAbsDiff(reopened, shown), t.tolerance) << "the saved image";
            return;
        }
        size_t odd = 0;
        for (size_t i = 0; i < shown.size(); i += size_t(n))
            if (!std::equal(&shown[i], &shown[i] + n, &reopened[i]) && !std::equal(&shown[i], &shown[i] + n, &saved[i]))
                ++odd;
        EXPECT_EQ(0u, odd) << "pixels of the saved image neither saved nor in the file";
    }

private:
    struct ModuleDown {
        void operator()(ImfFileTestModule* m) const
        {
            // Without workers the releases of the last image wait in the
            // scheduler's queue until someone steps it.
            for (int i = 0; i < 100000 && IgcWork::Step() == IgcWork::GraphNotDone; ++i) {
            }
            delete m;
        }
    };
    std::unique_ptr<ImfFileTestModule, ModuleDown> module_;
};

}  // namespace

TEST_P(ImfFileRoundTrip, TheSourceOpensAsItsDecoderReadsItAndInvertsThroughTheGraph)
{
    for (int workers : {4, 0}) {
        SCOPED_TRACE(workers);
        up(workers);
        ImfFileStripKit::SmallStrips();
        Bytes want;
        std::string const file = source(&want);
        ASSERT_EQ(size_t(W) * H * 3, want.size()) << "the other decoder's output";
        ImfImage::Ptr const image = openInverted(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(GetParam().format, ImfFile::FormatOf(image.get()));
        Bytes const ours = Pixels(*image, IrsPixelType(Irs::RGB));
        if (GetParam().tolerance == 0) {
            EXPECT_EQ("", Difference(Inverted(want), ours, 3));
        } else {
            EXPECT_LE(MeanAbsDiff(Inverted(want), ours), GetParam().tolerance);
        }
    }
}

TEST_P(ImfFileRoundTrip, SavedAsEachWrittenFormatItReopensAsTheInvertedSourceAndAsItsDecoderReadsIt)
{
    saveAsEveryTarget(4, true);
}

TEST_P(ImfFileRoundTrip, WithoutWorkersTheSteppedSavesRoundTripAndWriteTheSameBytes)
{
    std::vector<std::string> const workers = saveAsEveryTarget(4, false);
    std::vector<std::string> const stepped = saveAsEveryTarget(0, true);
    std::vector<Target> const targets = Targets();
    ASSERT_EQ(targets.size(), workers.size());
    ASSERT_EQ(targets.size(), stepped.size());
    for (size_t k = 0; k < targets.size(); ++k) {
        SCOPED_TRACE(targets[k].name);
        EXPECT_TRUE(workers[k] == stepped[k]) << "the bytes written with workers and without differ";
    }
}

INSTANTIATE_TEST_SUITE_P(From, ImfFileRoundTrip, ::testing::ValuesIn(Sources()),
                         [](::testing::TestParamInfo<Source> const& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

// Saved with no one-pass allowance and then purged, every tile of the saved
// image is read back from the new file: the image shows what was saved, as
// the file's outside decoder reads it.
class ImfFileReadBack : public ImfFileRoundTrip {
protected:
    void TearDown() override
    {
        ThePurger().onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
        ImfFileRoundTrip::TearDown();
    }
};

TEST_P(ImfFileReadBack, APurgedTileOfASavedImageReadsBackFromTheNewFile)
{
    ThePurger().onePassMaxKB(0);
    up(4);
    ImfFileStripKit::SmallStrips();
    Bytes decoded;
    std::string const file = source(&decoded);
    std::filesystem::create_directories(path("back"));
    for (Target const& t : Targets()) {
        SCOPED_TRACE(t.name);
        ImfImage::Ptr const image = openInverted(file);
        ASSERT_TRUE(image);
        IrsPixelType const type(t.type);
        Bytes const saved = Pixels(*image, type);
        std::string const out = path("back") + "/" + t.name + (t.format == ImfFile::FF_Eps ? ".eps" : "");
        ASSERT_EQ("", SaveAs(*image, t, out, false));
        ImfTestPurgeAll();
        Bytes const back = Pixels(*image, type);
        int const n = type.numComps();
        Bytes const outside = t.decode(out);
        if (t.tolerance == 0) {
            EXPECT_EQ("", Difference(t.webPalette ? WebPalette(saved) : saved, back, n));
            EXPECT_EQ("", Difference(outside, back, n)) << "the outside decoder against the image";
        } else {
            EXPECT_LE(MeanAbsDiff(outside, back), t.tolerance) << "the outside decoder against the image";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(From, ImfFileReadBack, ::testing::Values(Sources().front()),
                         [](::testing::TestParamInfo<Source> const& i) { return std::string(i.param.name); });
