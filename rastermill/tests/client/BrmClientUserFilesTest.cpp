// The user's files through the exported functions: a save that would write
// pixels the engine could not compute fails and leaves the file as it was; a
// save-as onto a file the engine still reads is refused by the file's
// identity, however the path reaches it; a save onto a file its format
// cannot write again is refused before anything is renamed; and the host's
// copy of the current image holds whole rows at every sample depth.

#include "BrmClientViewKit.h"

#include "IgcIo/IgcIoException.h"
#include "ImfCore/ImfException.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class BrmClientUserFiles : public BrmClientViewTest {
protected:
    // Every name in the scratch folder but the scripts that made the files.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (auto const& e : fs::directory_iterator(dir_)) {
            std::string const n = e.path().filename().string();
            if (n.size() < 3 || n.compare(n.size() - 3, 3, ".py") != 0)
                out.push_back(n);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The exception the call raises, held; null when it raises none.
    template <class F>
    static IgcSmartPointerConst<IgcException> Raised(F&& f)
    {
        try {
            f();
        } catch (IgcException* e) {
            return IgcAdopt(e);
        }
        return nullptr;
    }
    // Samples of w x h pixels with c components of `bits` each (16-bit ones
    // in the host's byte order): every sample differs from its neighbours,
    // so a row out of place shows.
    static Bytes Samples(int w, int h, int c, int bits)
    {
        Bytes out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c; ++k) {
                    uint32_t const v = (uint32_t(x) * 7919u + uint32_t(y) * 104729u + uint32_t(k) * 15485863u) *
                                       2654435761u >> 16;
                    out.push_back(uint8_t(v));
                    if (bits == 16)
                        out.push_back(uint8_t(v >> 8));
                }
        return out;
    }
    // The samples written by ImageMagick from raw input (big-endian at 16
    // bits) into `name`, with the options and the output format given.
    std::string picture(std::string const& name, int w, int h, int c, int bits, std::string const& options,
                        std::string const& format = "")
    {
        Bytes raw = Samples(w, h, c, bits);
        if (bits == 16)
            for (size_t i = 0; i + 1 < raw.size(); i += 2)
                std::swap(raw[i], raw[i + 1]);
        std::string const src = path(name + ".raw");
        IgcFfTestKit::WriteAll(src, std::string(raw.begin(), raw.end()));
        std::string const out = path(name);
        IgcFfTestKit::ImageMagick("-size " + std::to_string(w) + "x" + std::to_string(h) + " -depth " +
                                  std::to_string(bits) + " -endian MSB " + (c == 1 ? "gray:" : c == 3 ? "rgb:" : "cmyk:") +
                                  src + " " + options + " " + format + out);
        fs::remove(src);
        return out;
    }
};
BRM_CLIENT_WORKERS(BrmClientUserFiles);

// ---- pixels the engine could not compute are never saved

// A 512 x 512 LZW TIFF of sixteen 128 x 128 tiles (ImageMagick, then
// tiffcp) whose sixth tile's bytes are all zero: the host's read of the view
// says it failed, and saving the inverted image must fail and leave every
// byte of the file, with no backup beside it.
TEST_P(BrmClientUserFiles, ASaveOverAnUnreadableTileFailsAndLeavesTheFileAsItWas)
{
    std::string const strips = picture("strips.tif", 512, 512, 3, 8, "-compress none");
    std::string const file = path("tiles.tif");
    IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c lzw -t -w 128 -l 128 " + strips + " " + file);
    fs::remove(strips);
    py("zero", "im = Image.open('" + file + "')\n"
               "offsets, counts = im.tag_v2[324], im.tag_v2[325]\n"
               "assert len(offsets) == 16\n"
               "f = open('" + file + "', 'r+b')\n"
               "f.seek(offsets[5]); f.write(bytes(counts[5]))\n");
    std::string const bytes = IgcFfTestKit::ReadAll(file);
    long& v = open(file);
    long w = 0, h = 0, depth = 0, len = 0;
    EXPECT_NE(Raised([&] { GetImageData(w, h, depth, len, v); }), nullptr) << "the read reported success";
    Invert(v);
    IgcSmartPointerConst<IgcException> const e = Raised([&] { Save(v); });
    ASSERT_NE(e, nullptr) << "the save reported success";
    EXPECT_NE(dynamic_cast<ImfEx_SaveFailed const*>(e.get()), nullptr) << e->what();
    EXPECT_TRUE(IgcFfTestKit::ReadAll(file) == bytes) << "the file changed";
    EXPECT_EQ(names(), std::vector<std::string>{"tiles.tif"});
    // The host's copy of the image is refused the same way.
    EXPECT_NE(Raised([&] { CurrentRaster(v, size_t(512) * 512 * 3); }), nullptr);
}

// ---- a save-as onto a file the engine reads

// One document's file, reached as it is, through a hard link and through
// "..", is refused with -8 from every document, its own included, also once
// the registry has closed its idle descriptor; nothing at the path changes.
TEST_P(BrmClientUserFiles, ASaveAsOntoAFileTheEngineReadsIsRefusedByItsIdentity)
{
    std::string const a = tiff("a.tif", 9, 7), b = tiff("b.tif", 5, 3, "", "RGB", "(0, 255, 0)");
    fs::create_directory(path("sub"));
    std::string const link = path("link.tif");
    ASSERT_EQ(::link(b.c_str(), link.c_str()), 0);
    std::string const dotdot = path("sub/../b.tif");
    std::string const aBytes = IgcFfTestKit::ReadAll(a), bBytes = IgcFfTestKit::ReadAll(b);
    long& va = open(a);
    long& vb = open(b);
    // Both views repaired: each document's descriptor is closed now.
    ImageDataRgb(va);
    ImageDataRgb(vb);
    struct Case {
        char const* label;
        long view;
        std::string target;
    } const cases[] = {
        {"another document's file", va, b},
        {"its own file", vb, b},
        {"a hard link to it", va, link},
        {"a path through ..", va, dotdot},
        {"the other's own file after its repair", vb, a},
    };
    for (Case const& c : cases) {
        for (long type : {0L, 12L}) {
            SCOPED_TRACE(std::string(c.label) + ", format " + std::to_string(type));
            EXPECT_EQ(SaveAs(c.view, c.target.c_str(), type, 0, 1.0, 1.0, -1.0), -8);
            EXPECT_TRUE(IgcFfTestKit::ReadAll(a) == aBytes) << "a.tif changed";
            EXPECT_TRUE(IgcFfTestKit::ReadAll(b) == bBytes) << "b.tif changed";
            EXPECT_EQ(names(), (std::vector<std::string>{"a.tif", "b.tif", "link.tif", "sub"}));
        }
    }
    // Both documents still read their files.
    EXPECT_EQ(ImageDataRgb(va), pillowRgb(a));
    EXPECT_EQ(ImageDataRgb(vb), pillowRgb(b));
    // Once no document holds it, the file can be saved over.
    DeleteView(vb);
    // Without workers the document's last releases wait for a step.
    for (int i = 0; i < 100000 && IgcWork::Step() == IgcWork::GraphNotDone; ++i) {
    }
    EXPECT_EQ(SaveAs(va, link.c_str(), 12, 0, 1.0, 1.0, -1.0), 0);
    EXPECT_EQ(pillowRgb(link), pillowRgb(a));
}

// ---- a save onto a file another document reads

// Two documents on one TIFF, the second's descriptor closed while idle:
// saving the first after an Invert is refused as the file in use, nothing
// is renamed and the second still reads the file's own pixels. Once the
// second is gone the first saves onto its own file.
TEST_P(BrmClientUserFiles, ASaveOntoAFileAnotherDocumentReadsIsRefused)
{
    std::string const a = tiff("a.tif", 9, 7);
    std::string const bytes = IgcFfTestKit::ReadAll(a);
    std::vector<uint8_t> const original = pillowRgb(a);
    std::vector<std::string> const files = names();
    long& first = open(a);
    long& second = open(a);
    ImageDataRgb(first);
    ASSERT_EQ(ImageDataRgb(second), original);
    Invert(first);
    IgcSmartPointerConst<IgcException> const e = Raised([&] { Save(first); });
    ASSERT_NE(e, nullptr) << "the save went ahead";
    ASSERT_NE(dynamic_cast<ImfEx_SaveFailed const*>(e.get()), nullptr) << e->what();
    ASSERT_NE(e->cause(), nullptr);
    EXPECT_NE(dynamic_cast<IgcIoEx_WriteAccess_UseConflict_ThisApplication const*>(e->cause().get()), nullptr)
        << e->cause()->what();
    EXPECT_TRUE(IgcFfTestKit::ReadAll(a) == bytes) << "the file changed";
    EXPECT_EQ(names(), files);
    // Read through the path again, as an idle descriptor is reopened.
    IgcFileRaw::CloseReadOnlyFiles();
    EXPECT_EQ(CurrentRaster(second, original.size()), original);
    DeleteView(second);
    for (int i = 0; i < 100000 && IgcWork::Step() == IgcWork::GraphNotDone; ++i) {
    }
    ASSERT_EQ(Raised([&] { Save(first); }), nullptr);
    std::vector<uint8_t> inverted = original;
    for (uint8_t& v : inverted)
        v = uint8_t(255 - v);
    EXPECT_EQ(names(), files);
    EXPECT_EQ(pillowRgb(a), inverted);
}

// ---- files a save cannot write again

// A PSD with RLE image data and an 8-bit BMP with RLE8 data (both by
// ImageMagick, -compress RLE) are refused with their format's text, and
// the file is never renamed or rewritten.
TEST_P(BrmClientUserFiles, SaveOntoARunLengthPsdOrBmpIsRefusedWithItsText)
{
    struct Case {
        char const* name;
        char const* options;
        char const* format;
        char const* text;
    } const cases[] = {
        {"rle.psd", "-compress RLE", "PSD:", "Unsupported: Photoshop compressed save"},
        {"rle8.bmp", "-type Palette -compress RLE", "BMP3:", "Unsupported: Save RLE compressed"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const file = picture(c.name, 13, 9, 3, 8, c.options, c.format);
        if (std::string(c.name) == "rle8.bmp") {
            // 8 bits a pixel, compression 1 (RLE8).
            std::string const head = IgcFfTestKit::ReadAll(file);
            ASSERT_GT(head.size(), 34u);
            ASSERT_EQ(head[28], 8) << "ImageMagick wrote no 8-bit file";
            ASSERT_EQ(head[30], 1) << "ImageMagick wrote no RLE8 file";
        }
        std::string const bytes = IgcFfTestKit::ReadAll(file);
        long& v = open(file);
        Invert(v);
        IgcSmartPointerConst<IgcException> const e = Raised([&] { Save(v); });
        ASSERT_NE(e, nullptr) << "the save reported success";
        ASSERT_NE(dynamic_cast<ImfEx_SaveFailed const*>(e.get()), nullptr) << e->what();
        // The refusal is the innermost cause.
        IgcSmartPointerConst<IgcException> cause = e;
        while (cause->cause())
            cause = cause->cause();
        EXPECT_STREQ(cause->what(), c.text);
        EXPECT_TRUE(IgcFfTestKit::ReadAll(file) == bytes) << "the file changed";
        EXPECT_EQ(names(), std::vector<std::string>{c.name});
        DeleteView(v);
        fs::remove(file);
    }
}

// ---- the host's copy of the current image

// Whole rows from the top at 8 and 16 bits a sample, for 1, 3 and 4
// components and odd widths: the samples the files were made of, which
// netpbm decodes the same (16-bit samples in the host's byte order).
TEST_P(BrmClientUserFiles, TheCurrentRasterHoldsWholeRowsAtEveryDepth)
{
    struct Case {
        char const* name;
        int w, h, c, bits;
        char const* decode;  // netpbm's decoder of the file; none for CMYK, which it turns into RGB
    } const cases[] = {
        {"g8.png", 13, 5, 1, 8, "pngtopam"},
        {"g16.png", 13, 5, 1, 16, "pngtopam"},
        {"c8.png", 11, 7, 3, 8, "pngtopam"},
        {"c16.png", 11, 7, 3, 16, "pngtopam"},
        {"g16.tif", 9, 6, 1, 16, "tifftopnm -byrow"},
        {"c16.tif", 9, 6, 3, 16, "tifftopnm -byrow"},
        {"k8.tif", 7, 5, 4, 8, nullptr},
        {"k16.tif", 7, 5, 4, 16, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const file = picture(c.name, c.w, c.h, c.c, c.bits, "-compress none");
        Bytes const want = Samples(c.w, c.h, c.c, c.bits);
        if (c.decode) {
            IgcFfTestKit::ToolResult const r =
                IgcFfTestKit::Run("{ /usr/bin/" + std::string(c.decode) + " " + file + " > " + file + ".pnm; }");
            ASSERT_EQ(r.status, 0) << r.out;
            std::string const pnm = IgcFfTestKit::ReadAll(file + ".pnm");
            fs::remove(file + ".pnm");
            ASSERT_GE(pnm.size(), want.size());
            // The samples end the file, big-endian at 16 bits.
            Bytes decoded(pnm.end() - std::ptrdiff_t(want.size()), pnm.end());
            if (c.bits == 16)
                for (size_t i = 0; i + 1 < decoded.size(); i += 2)
                    std::swap(decoded[i], decoded[i + 1]);
            ASSERT_EQ(decoded, want) << "netpbm reads other samples";
        }
        long& v = open(file);
        EXPECT_EQ(CurrentRaster(v, want.size()), want);
        DeleteView(v);
    }
}

}  // namespace
