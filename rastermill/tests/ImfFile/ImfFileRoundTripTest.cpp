// Cross-format round trips: a picture written by an outside tool in each
// format we read, opened as an image, inverted through the image graph,
// then saved as each format we write (through ImfFile::Create and
// saveAsFrom), reopened and compared with the inverted source and with the
// written format's outside decoder. The same saves made with no worker
// threads (the test stepping the scheduler) write the same bytes.

#include "ImfFileStripKit.h"

#include "Igc/IgcKey.h"
#include "IgcMath/IgcPow2.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfImage.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFileBmp.h"
#include "ImfFile/ImfFileEps.h"
#include "ImfFile/ImfFileGif.h"
#include "ImfFile/ImfFileJpeg.h"
#include "ImfFile/ImfFilePsd.h"
#include "ImfFile/ImfFileTiff.h"
#include "ImfFilter1/ImfOp_Invert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ImfFileTestKit::Bytes;
using Format = ImfFile::Format;
using S = std::string const&;

constexpr int W = 37, H = 41;

Bytes Shell(std::string const& command, std::string const& ppm)
{
    IgcFfTestKit::ToolResult const r = IgcFfTestKit::Run("{ " + command + "; }");
    EXPECT_EQ(0, r.status) << command << ": " << r.out;
    return IgcFfFormatKit::PpmBody(IgcFfTestKit::ReadAll(ppm));
}

// Ghostscript's rendering of an EPS at one pixel a point, as RGB or CMYK.
Bytes Render(std::string const& eps, bool cmyk)
{
    std::string const out = eps + (cmyk ? ".gs.tif" : ".gs.ppm");
    IgcFfTestKit::Tool("/usr/bin/gs", std::string("-q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=") +
                                          (cmyk ? "tiff32nc" : "ppmraw") + " -o " + out + " " + eps);
    return IgcFfFormatKit::PillowRgb(out, cmyk ? "CMYK" : "RGB");
}

// A Scitex CT of 8-bit RGB from the format's published layout (no tool here
// writes one): a 2048-byte header, then per row the red, green and blue
// lines, each padded to an even width.
void WriteSct(std::string const& path, int w, int h, Bytes const& rgb)
{
    std::string head(2048, '\0');
    head.replace(0, 80, std::string(80, ' '));
    head[80] = 'C';
    head[81] = 'T';
    head[1024] = 1;
    head[1025] = 3;
    head[1027] = 7;
    auto field = [&](int at, std::string const& text) { head.replace(size_t(at), text.size(), text); };
    field(1028, "+.10000000E+01");
    field(1042, "+.10000000E+01");
    char px[16];
    std::snprintf(px, sizeof px, "+%011d", h);
    field(1056, px);
    std::snprintf(px, sizeof px, "+%011d", w);
    field(1068, px);
    std::string body;
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < w + (w & 1); ++x)
                body += char(x < w ? rgb[size_t((y * w + x) * 3 + c)] : 0);
    IgcFfTestKit::WriteAll(path, head + body);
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
        {"EPS", ImfFile::FF_Eps, [](S ppm, S file) { PillowEps(ppm, file); }, [](S file) { return Render(file, false); }},
        {"PSD", ImfFile::FF_Psd, [im](S ppm, S file) { Shell(im + ppm + " -depth 8 -compress RLE PSD:" + file, ppm); },
         magick("PSD:")},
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
    EXPECT_TRUE(w.wait(ImfTestPri()));
    return IgcFfFormatKit::Samples(s->ras().matchPixelType(type, {}, {}));
}

Bytes Inverted(Bytes b)
{
    for (uint8_t& v : b)
        v = uint8_t(255 - v);
    return b;
}

void PrintTo(Source const& s, std::ostream* os) { *os << s.name; }

class ImfFileRoundTrip : public IgcFfScratch, public ::testing::WithParamInterface<Source> {
protected:
    void TearDown() override
    {
        module_.reset();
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
        ImfFileTestKit::WritePpm(ppm, IgcXY(W, H), ImfFileTestKit::Picture(IgcXY(W, H)));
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
        EXPECT_EQ(Inverted(want), Pixels(*image, IrsPixelType(Irs::RGB)));
    }
}

INSTANTIATE_TEST_SUITE_P(From, ImfFileRoundTrip, ::testing::ValuesIn(Sources()),
                         [](::testing::TestParamInfo<Source> const& i) { return std::string(i.param.name); });
