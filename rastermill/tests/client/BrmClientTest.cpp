// The exported boundary driven as the host drives it, in process: opening
// and describing files, views and their clones, pixels, history.

#include "BrmClientViewKit.h"

#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Props = Brastomil::ImageProperties;

// The fixture adds no members to BrmClientViewTest; the derived class gives these cases a suite
// name of their own. The instantiation at the end runs each case twice, with 0 workers and with 4,
// so nothing here may depend on work finishing by itself in the background.
class BrmClientExports : public BrmClientViewTest {};

// ---- OpenImage

TEST_P(BrmClientExports, OpenImageOfAMissingFileWritesOnlyUnsupported)
{
    std::string const missing = path("missing.tif");
    Props p;
    // Filling the struct with a nonzero pattern makes a stray write visible: the memcmp below
    // compares it with a copy in which unSupported alone was set to 1.
    std::memset(&p, 0xA5, sizeof p);
    Props expect = p;
    expect.unSupported = 1;
    EXPECT_EQ(OpenImage(missing.c_str(), &p), -9);
    EXPECT_EQ(std::memcmp(&p, &expect, sizeof p), 0);
    // The properties pointer may be null; the return code has to be the same as with a struct to
    // fill.
    EXPECT_EQ(OpenImage(missing.c_str(), nullptr), -9);
}

TEST_P(BrmClientExports, OpenImageOfAFileTheFileLayerCannotReadIsOneWithUnsupported)
{
    std::string const junk = path("junk.tif");
    // The file exists, so the answer is 1 from the failed read and not the -9 of a missing path.
    IgcFfTestKit::WriteAll(junk, "this is not an image file at all");
    Props p{};
    EXPECT_EQ(OpenImage(junk.c_str(), &p), 1);
    EXPECT_EQ(p.unSupported, 1);
    EXPECT_EQ(OpenImage(junk.c_str(), nullptr), 1);
}

TEST_P(BrmClientExports, OpenImageReportsTheLowByteOfThePathCount)
{
    // 300 Photoshop path resources (ids 2000 on, one fill-rule record each)
    // in the TIFF's image-resource tag.
    std::string const f =
        py("paths.tif",
           "import struct\n"
           "from PIL import TiffImagePlugin\n"
           "rec = struct.pack('>H', 6) + bytes(24)\n"
           "res = b''.join(b'8BIM' + struct.pack('>H', 2000 + i) + b'\\x00\\x00' + struct.pack('>I', len(rec)) + rec"
           " for i in range(300))\n"
           "info = TiffImagePlugin.ImageFileDirectory_v2()\n"
           "info[34377] = res\n"
           "info.tagtype[34377] = 1\n"
           "Image.new('RGB', (8, 8), (1, 2, 3)).save(P, tiffinfo=info)\n");
    Props p{};
    ASSERT_EQ(OpenImage(f.c_str(), &p), 0);
    // The count is narrowed to one byte: 300 = 256 + 44, so 44 is reported.
    EXPECT_EQ(p.pathCount, 44);
    // The resource ids run from 2000 to 2299. Photoshop names the clipping path in resource 2999,
    // which is not written here, so many paths still mean no clip path.
    EXPECT_EQ(p.imageHasClipPath, 0);
}

TEST_P(BrmClientExports, OpenImageDescribesATiffWithAlphaAndAGifWithAColourMap)
{
    std::string const tif = py("alpha.tif", "Image.new('RGBA', (9, 5), (10, 20, 30, 128)).save(P)");
    Props p;
    // The pattern matches none of the values expected below, so a field that a successful
    // OpenImage left unwritten fails its check.
    std::memset(&p, 0x5A, sizeof p);
    ASSERT_EQ(OpenImage(tif.c_str(), &p), 0);
    EXPECT_EQ(p.imageDepth, 8);
    EXPECT_EQ(p.imageTransIndex, -1);
    EXPECT_EQ(p.hasAlpha, 1);
    EXPECT_EQ(p.pixelType, 0);
    EXPECT_EQ(p.imageIsIndexed, 0);
    EXPECT_EQ(p.unSupported, 0);
    EXPECT_EQ(p.hasLayers, 0);
    EXPECT_EQ(p.pathCount, 0);
    EXPECT_EQ(p.imageHasClipPath, 0);

    // Pillow may renumber the palette as it writes: the index it reads back
    // is the file's.
    std::string const gif = py("map.gif",
                               "im = Image.new('P', (6, 4), 3)\n"
                               "im.putpixel((0, 0), 1)\n"
                               "im.putpalette([i % 256 for i in range(768)])\n"
                               "im.save(P, transparency=3)\n"
                               "open(P + '.index', 'w').write(str(Image.open(P).info['transparency']))\n");
    int const index = std::stoi(IgcFfTestKit::ReadAll(gif + ".index"));
    // The struct is filled again because several fields, such as a depth of 8, are the same for
    // both files; values left from the TIFF would otherwise pass for the GIF's.
    std::memset(&p, 0x5A, sizeof p);
    ASSERT_EQ(OpenImage(gif.c_str(), &p), 0);
    EXPECT_EQ(p.imageDepth, 8);
    EXPECT_EQ(p.imageTransIndex, index);
    // The file layer reports a transparency index as alpha.
    EXPECT_EQ(p.hasAlpha, 1);
    EXPECT_EQ(p.pixelType, 0);
    EXPECT_EQ(p.imageIsIndexed, 1);
    EXPECT_EQ(p.unSupported, 0);
    EXPECT_EQ(p.hasLayers, 0);
    EXPECT_EQ(p.pathCount, 0);
    EXPECT_EQ(p.imageHasClipPath, 0);
}

// ---- Views

TEST_P(BrmClientExports, CreateViewOnAHandleThatHoldsAViewChangesNothing)
{
    std::string const a = tiff("a.tif", 12, 7);
    std::string const b = tiff("b.tif", 30, 3);
    long& v = open(a);
    long const before = v;
    // A handle that is not zero is accepted with 0, yet no view is made, whether the path is the
    // one already shown or another.
    EXPECT_EQ(CreateView(a.c_str(), -1.0, v), 0);
    EXPECT_EQ(v, before);
    EXPECT_EQ(CreateView(b.c_str(), -1.0, v), 0);
    EXPECT_EQ(v, before);
    // 12 is the width of a.tif; 30 would mean that the call with b.tif had replaced the document.
    EXPECT_EQ(GetOriginalWidthHeight(v).imageWidth, 12);
    // The path is tested first.
    EXPECT_EQ(CreateView(path("missing.tif").c_str(), -1.0, v), -9);
    EXPECT_EQ(v, before);
    // The same missing path with an empty handle: -9 again, and the handle stays 0 so it can be
    // used for a later CreateView.
    long fresh = 0;
    EXPECT_EQ(CreateView(path("missing.tif").c_str(), -1.0, fresh), -9);
    EXPECT_EQ(fresh, 0);
}

TEST_P(BrmClientExports, AFileThatCannotBeOpenedLeavesTheHandleAsItWas)
{
    std::string const junk = path("junk.png");
    IgcFfTestKit::WriteAll(junk, "not a png");
    long v = 0;
    // As with OpenImage, a file that exists but cannot be read gives 1, while a missing one gives
    // -9.
    EXPECT_EQ(CreateView(junk.c_str(), -1.0, v), 1);
    EXPECT_EQ(v, 0);
}

TEST_P(BrmClientExports, ANewViewSetsTheTileSizeToTheLargerSideAndDeleteViewZeroesTheHandle)
{
    std::string const a = tiff("a.tif", 37, 23);
    std::string const b = tiff("b.tif", 11, 40);
    long& va = open(a);
    // TileSize_ is one value shared by the whole process, and each open overwrites it: max(37, 23)
    // = 37 here, then max(11, 40) = 40 after the second file. The document's own tile size is
    // therefore compared before b.tif is opened.
    EXPECT_EQ(ImfCore::TileSize_.load(), 37);
    EXPECT_EQ(Doc(va)->GetTileSize(), 37);
    long& vb = open(b);
    EXPECT_EQ(ImfCore::TileSize_.load(), 40);
    Brastomil::ImageRect const r = GetOriginalWidthHeight(vb);
    EXPECT_EQ(r.imageWidth, 11);
    EXPECT_EQ(r.imageHeight, 40);
    EXPECT_TRUE(View(va)->repairIsOn());
    DeleteView(va);
    EXPECT_EQ(va, 0);
    DeleteView(vb);
    EXPECT_EQ(vb, 0);
}

TEST_P(BrmClientExports, QueriesReportTheDocument)
{
    // The two resolutions differ so that swapped axes would show.
    std::string const f = py("q.tif", "Image.new('CMYK', (5, 3), (1, 2, 3, 4)).save(P, dpi=(300, 150))");
    long& v = open(f);
    Brastomil::ImageResolution const dpi = GetDPI(v);
    EXPECT_DOUBLE_EQ(dpi.xResolution, 300.0);
    EXPECT_DOUBLE_EQ(dpi.yResolution, 150.0);
    EXPECT_EQ(GetImageDepth(v), 8);
    // The pixel type follows the colour model: 1 for this CMYK file, 2 for the greyscale PNG
    // below, and 0 for the RGBA TIFF and the palette GIF in the OpenImage test.
    EXPECT_EQ(GetPixelType(v), 1);
    EXPECT_EQ(ImageHasTransIndex(v), 0);
    EXPECT_EQ(ImageHasAlpha(v), 0);
    EXPECT_EQ(AlphaChannelCount(v), 0);
    EXPECT_EQ(UndoLength(v), 0);
    EXPECT_EQ(GetRect(Doc(v)), IgcRect(IgcXY(0, 0), IgcXY(5, 3)));

    std::string const g = py("g.png", "Image.new('L', (4, 4), 9).save(P)");
    EXPECT_EQ(GetPixelType(open(g)), 2);
}

TEST_P(BrmClientExports, ACloneKeepsRepairOffAndServesItsOwnEdits)
{
    std::string const f = py("c.png",
                             "im = Image.new('RGB', (6, 4))\n"
                             "im.putdata([(x * 40, y * 60, 200) for y in range(4) for x in range(6)])\n"
                             "im.save(P)\n");
    long& v = open(f);
    std::vector<uint8_t> const original = pillowRgb(f);
    long c = 0;
    CreateViewClone(v, c);
    long& clone = keep(c);
    ASSERT_NE(clone, 0);
    ASSERT_NE(clone, v);
    EXPECT_FALSE(View(clone)->repairIsOn());
    EXPECT_EQ(View(clone)->GetView(), View(clone));
    // The clone shares the file and copies the path.
    EXPECT_EQ(Doc(clone)->GetIgcFileRawPtr().get(), Doc(v)->GetIgcFileRawPtr().get());
    EXPECT_STREQ(Doc(clone)->path(), Doc(v)->path());
    EXPECT_NE(Doc(clone)->path(), Doc(v)->path());
    // The source's buffer was given up.
    EXPECT_EQ(View(v)->GetDataLength(), 0u);

    // The step goes to the clone's image alone, so the two histories and the two rasters must part
    // from here on.
    InvertStep(*Doc(clone)->image());
    EXPECT_EQ(UndoLength(clone), 1);
    EXPECT_EQ(UndoLength(v), 0);
    std::vector<uint8_t> inverted = original;
    for (uint8_t& b : inverted)
        b = uint8_t(255 - b);
    EXPECT_EQ(CurrentRaster(clone, original.size()), inverted);
    // The source still answers with its original pixels, although its buffer length was 0 after
    // the cloning.
    EXPECT_EQ(CurrentRaster(v, original.size()), original);
    EXPECT_FALSE(View(clone)->repairIsOn());
}

TEST_P(BrmClientExports, ACloneHasAnEmptyHistoryOfItsOwnAndTheSourceKeepsItsHistory)
{
    std::string const f = tiff("red.tif", 5, 3);
    std::vector<uint8_t> const red = pillowRgb(f);
    // Inverting every byte turns (255, 0, 0) into (0, 255, 255), so cyan marks the inverted state
    // and red the file's own.
    std::vector<uint8_t> cyan = red;
    for (uint8_t& b : cyan)
        b = uint8_t(255 - b);
    long& v = open(f);
    // The source is edited before it is cloned, so the clone starts out cyan and not with the
    // pixels of the file.
    InvertStep(*Doc(v)->image());
    ASSERT_EQ(UndoLength(v), 1);
    long c = 0;
    CreateViewClone(v, c);
    long& clone = keep(c);
    ASSERT_NE(clone, 0);

    // The source's Invert is no step of the clone's.
    EXPECT_EQ(UndoLength(clone), 0);
    // Both calls ask for more than the empty history holds. Neither may reach back past the
    // clone's starting point into the source's Invert, which would turn the raster red.
    Undo(clone, 5);
    Clear(clone, -1);
    EXPECT_EQ(UndoLength(clone), 0);
    EXPECT_EQ(CurrentRaster(clone, red.size()), cyan);

    // Its own steps undo back to where it started.
    InvertStep(*Doc(clone)->image());
    // Two Inverts cancel each other in the pixels, so the raster alone could not tell whether they
    // were undone; the undo and redo lengths show it. Undo with a count of 5 stops at the 2 steps
    // there are.
    InvertStep(*Doc(clone)->image());
    EXPECT_EQ(UndoLength(clone), 2);
    Undo(clone, 5);
    EXPECT_EQ(UndoLength(clone), 0);
    EXPECT_EQ(View(clone)->redoLen(), 2);
    EXPECT_EQ(CurrentRaster(clone, red.size()), cyan);

    // The source's history is as it was.
    EXPECT_EQ(UndoLength(v), 1);
    EXPECT_EQ(View(v)->redoLen(), 0);
    // Independence is checked the other way too: the source goes back to red while the clone stays
    // cyan.
    Undo(v, 5);
    EXPECT_EQ(UndoLength(v), 0);
    EXPECT_EQ(CurrentRaster(v, red.size()), red);
    EXPECT_EQ(CurrentRaster(clone, red.size()), cyan);
}

TEST_P(BrmClientExports, CreateRasterDataDoesNothing)
{
    long& v = open(tiff("a.tif", 4, 4));
    std::vector<uint8_t> const before = ImageDataRgb(v);
    // The address is compared as well as the pixels, because a new buffer with the same picture
    // would pass the pixel comparison alone.
    void* const buffer = View(v)->GetWindowPort().getRasterData();
    CreateRasterData(v);
    EXPECT_EQ(View(v)->GetWindowPort().getRasterData(), buffer);
    EXPECT_EQ(ImageDataRgb(v), before);
    EXPECT_EQ(UndoLength(v), 0);
}

// Run under the leak checker: the first document goes with the second open.
TEST_P(BrmClientExports, CreatePictureSpecsTwiceOnOneViewReplacesTheDocument)
{
    std::string const a = tiff("a.tif", 8, 4);
    std::string const b = tiff("b.tif", 5, 9, "", "RGB", "(0, 255, 0)");
    long& v = open(a);
    BrmClientView* view = View(v);
    // The view object stays and its document is exchanged, so the pointer and the handle must
    // still agree after the call.
    ASSERT_EQ(CreatePictureSpecs(b.c_str(), -1.0, view), 0);
    EXPECT_EQ(view, View(v));
    EXPECT_EQ(GetOriginalWidthHeight(v).imageWidth, 5);
    // The shared tile size follows the new document: max(5, 9) = 9.
    EXPECT_EQ(ImfCore::TileSize_.load(), 9);
    long w = 0, h = 0;
    std::vector<uint8_t> const rgb = ImageDataRgb(v, &w, &h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(rgb, pillowRgb(b));
    // A failed open leaves the view with the document it had.
    std::string const junk = path("junk.tif");
    IgcFfTestKit::WriteAll(junk, "junk");
    // The pointer is taken after b.tif has replaced a.tif, so it names the document that the
    // failed open has to leave in place.
    BrmClientDoc* const doc = Doc(v);
    EXPECT_EQ(CreatePictureSpecs(junk.c_str(), -1.0, view), 1);
    EXPECT_EQ(Doc(v), doc);
}

// ---- Pixels

TEST_P(BrmClientExports, GetImageDataOfARedImageIsBlueGreenRedBytes)
{
    long& v = open(tiff("red.tif", 7, 3));
    long w = 0, h = 0, depth = 0, len = 0;
    uint8_t const* d = static_cast<uint8_t const*>(GetImageData(w, h, depth, len, v));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(depth, 8);
    // Rows follow each other without padding: 7 pixels take 21 bytes, not rounded up to 24, which
    // makes 63 for the 3 rows. The index 3 * i below relies on this.
    EXPECT_EQ(len, 7 * 3 * 3);
    for (long i = 0; i < w * h; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d[3 * i], 0);
        EXPECT_EQ(d[3 * i + 1], 0);
        EXPECT_EQ(d[3 * i + 2], 255);
    }
}

TEST_P(BrmClientExports, GetImageDataEqualsPillowsDecodeAtFullAndHalfScale)
{
    // Colours depend on x // 2 and y // 2, so each 2 x 2 block is uniform and halving gives the
    // same value whether it picks or averages the four pixels. The width of 33 leaves one odd
    // column.
    std::string const script =
        "im = Image.new('RGB', (33, 18))\n"
        "im.putdata([((x // 2) * 13 % 256, (y // 2) * 29 % 256, (x // 2 + y // 2) * 7 % 256)"
        " for y in range(18) for x in range(33)])\n"
        "im.save(P, dpi=(300, 300))\n";
    std::string const f = py("p.tif", script);
    std::vector<uint8_t> const full = pillowRgb(f);
    long w = 0, h = 0;
    EXPECT_EQ(ImageDataRgb(open(f), &w, &h), full);
    EXPECT_EQ(w, 33);

    // At 150 dpi the view shows the 2 x 2 blocks, one pixel each.
    long& half = open(f, 150.0);
    std::vector<uint8_t> const got = ImageDataRgb(half, &w, &h);
    // 33 / 2 drops the odd column and gives 16; 18 / 2 is 9.
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 9);
    // Each half-scale pixel is compared with the top left pixel of its block in the 33-wide
    // raster. Pixel (3, 1) has its first sample at got[(16 + 3) * 3] = got[57] and its match at
    // full[(66 + 6) * 3] = full[216].
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(got[size_t((y * w + x) * 3 + k)], full[size_t((2 * y * 33 + 2 * x) * 3 + k)])
                    << x << "," << y << " sample " << k;
}

TEST_P(BrmClientExports, GetImageDataOfAReadThatFailsRaisesAndPrintsNothing)
{
    // cjpeg's JPEG cut at 5 000 bytes: the header opens, most rows are gone.
    std::string const ppm = py("g.ppm",
                               "im = Image.new('RGB', (300, 200))\n"
                               "im.putdata([((x * 7) % 256, (y * 11) % 256, (x * y) % 256)"
                               " for y in range(200) for x in range(300)])\n"
                               "im.save(P)\n");
    std::string const whole = path("whole.jpg");
    IgcFfTestKit::Tool("/usr/bin/cjpeg", "-quality 90 -outfile " + whole + " " + ppm);
    std::string const bytes = IgcFfTestKit::ReadAll(whole);
    // The cut only truncates if the whole file is longer than 5000 bytes; a smaller one would be
    // copied intact and the read would succeed.
    ASSERT_GT(bytes.size(), 5000u);
    std::string const cut = path("cut.jpg");
    IgcFfTestKit::WriteAll(cut, bytes.substr(0, 5000));
    long& v = open(cut);
    // Opening succeeds because the header is intact; the failure has to come from asking for the
    // pixels.
    ASSERT_NE(v, 0);
    // Asked twice: a failure stays a failure.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // len and data start with values that the failure message can show if GetImageData returns
        // instead of raising.
        long w = 0, h = 0, depth = 0, len = -1;
        void* data = reinterpret_cast<void*>(1);
        bool raised = false;
        // Capturing starts before the call and is ended after the catch, so both outcomes pass
        // through it. Google Test allows one capture of a stream at a time, so each round must end
        // its own before the next begins.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            data = GetImageData(w, h, depth, len, v);
        } catch (IgcException* e) {
            // The exception is thrown as a pointer, which a handler by reference would not catch;
            // the pointer is handed to IgcAdopt.
            IgcAdopt(e);
            raised = true;
        }
        std::string const out = testing::internal::GetCapturedStdout();
        std::string const err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(raised) << "a buffer of " << len << " bytes at " << data;
        EXPECT_EQ(out, "");
        // Standard output must be empty, but standard error only has to be free of this one text.
        EXPECT_EQ(err.find("IQA Failure"), std::string::npos) << err;
    }
    // The queue belongs to the class and not to the view, so whatever the failed reads left in it
    // is drained before the next test.
    while (!IgcException::QueueIsEmpty())
        IgcException::Poll();
}

TEST_P(BrmClientExports, AfterFreeRasterDataTheNextRepairMakesANewBuffer)
{
    long& v = open(tiff("red.tif", 8, 6, "(300, 300)"));
    ASSERT_FALSE(ImageDataRgb(v).empty());
    FreeRasterData(v);
    // len starts at 123 so that the 0 expected below must have been written by the call. Without a
    // buffer, GetImageData returns null and does not make one.
    long w = 0, h = 0, depth = 0, len = 123;
    EXPECT_EQ(GetImageData(w, h, depth, len, v), nullptr);
    EXPECT_EQ(len, 0);
    // A zoom to half scale repairs the view.
    Doc(v)->SetScaleFactor(0.5);
    // The document's scale is set before the view zooms to the same value. 8 x 6 at 0.5 gives 4 x
    // 3 pixels, or 36 bytes.
    View(v)->Zoom(0.5);
    void* const d = GetImageData(w, h, depth, len, v);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(len, 4 * 3 * 3);
}

TEST_P(BrmClientExports, GetCMYKImagePixelReadsTheViewsTiles)
{
    long& red = open(tiff("red.tif", 6, 6));
    // The pixel is looked up among cached tiles, so the view has to be repaired first; the tests
    // of a missing and a purged tile show what happens otherwise.
    ImageDataRgb(red);  // repaired
    Brastomil::BoxBackgroundColor rgb{-1, -1, -1};
    Brastomil::BoxBackgroundCMYKColor cmyk{-1, -1, -1, -1};
    GetCMYKImagePixel(red, 2, 3, rgb, cmyk, 1.0, 1);
    EXPECT_EQ(rgb.redColor, 255);
    EXPECT_EQ(rgb.greenColor, 0);
    EXPECT_EQ(rgb.blueColor, 0);
    // For an RGB image, only the fact that cyan was written is checked, since the start value was
    // -1; the converted amount is left open.
    EXPECT_GE(cmyk.cyanColor, 0);

    // A CMYK sample of 128 is trunc(128 / 255 * 100) = 50 percent.
    long& c = open(py("c.tif", "Image.new('CMYK', (5, 5), (128, 0, 255, 64)).save(P)"));
    ImageDataRgb(c);
    GetCMYKImagePixel(c, 1, 1, rgb, cmyk, 1.0, 1);
    EXPECT_EQ(cmyk.cyanColor, 50);
    EXPECT_EQ(cmyk.magentaColor, 0);
    EXPECT_EQ(cmyk.yellowColor, 100);
    // 64 / 255 * 100 is 25.09, truncated to 25; likewise 255 gives exactly 100.
    EXPECT_EQ(cmyk.blackColor, 25);
}

TEST_P(BrmClientExports, GetCMYKImagePixelAtTheDocumentsScaleReadsTheHalfScalePixel)
{
    // Every 2 x 2 block has a colour of its own: block (50, 25) is the
    // half-scale pixel (50, 25).
    std::string const f = py("h.tif",
                             "im = Image.new('RGB', (120, 60))\n"
                             "im.putdata([(x // 2 * 4 % 256, y // 2 * 8 % 256, 17) for y in range(60) for x in range(120)])\n"
                             "im.save(P, dpi=(300, 300))\n");
    long& v = open(f, 150.0);
    // The scale is the requested resolution over the file's: 150 / 300 = 0.5.
    ASSERT_EQ(Doc(v)->GetScaleFactor(), 0.5);
    ImageDataRgb(v);
    Brastomil::BoxBackgroundColor rgb{-1, -1, -1};
    Brastomil::BoxBackgroundCMYKColor cmyk{-1, -1, -1, -1};
    // With a last argument of 0 the document's scale is used and not the 1.0 passed in. The
    // position is in full-scale pixels: (101, 51) becomes (50.5, 25.5) and is cut to (50, 25).
    GetCMYKImagePixel(v, 101, 51, rgb, cmyk, 1.0, 0);
    // With 60 x 30 blocks the largest samples are 59 * 4 = 236 and 29 * 8 = 232, so the modulus
    // does not wrap and no two blocks share a colour.
    EXPECT_EQ(rgb.redColor, 50 * 4 % 256);
    EXPECT_EQ(rgb.greenColor, 25 * 8 % 256);
    EXPECT_EQ(rgb.blueColor, 17);
}

TEST_P(BrmClientExports, GetCMYKImagePixelOfATileNotInTheCacheChangesNothingAndStartsNoWork)
{
    long& v = open(tiff("red.tif", 6, 6, "(300, 300)"));
    ImageDataRgb(v);
    // The view showed full scale: nothing asked for half-scale tiles.
    Doc(v)->SetScaleFactor(0.5);
    Brastomil::BoxBackgroundColor rgb{-7, -7, -7};
    Brastomil::BoxBackgroundCMYKColor cmyk{-7, -7, -7, -7};
    // The second round gives the test its force: had the first call requested the tile, the steps
    // and the pause below would let it be computed, and the second call would find it and
    // overwrite the -7.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        GetCMYKImagePixel(v, 1, 1, rgb, cmyk, 1.0, 0);
        EXPECT_EQ(rgb.redColor, -7);
        EXPECT_EQ(rgb.greenColor, -7);
        EXPECT_EQ(rgb.blueColor, -7);
        EXPECT_EQ(cmyk.cyanColor, -7);
        EXPECT_EQ(cmyk.blackColor, -7);
        // Nothing was asked for: whatever runs meanwhile computes no tile.
        for (int i = 0; i < 1000 && IgcWork::Step() == IgcWork::GraphNotDone; ++i) {
        }
        // Stepping the scheduler serves the run without workers; the pause gives worker threads
        // their chance in the other run.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The full-scale tile is there.
    GetCMYKImagePixel(v, 1, 1, rgb, cmyk, 1.0, 1);
    EXPECT_EQ(rgb.redColor, 255);
}

TEST_P(BrmClientExports, GetCMYKImagePixelOfAPurgedTileChangesNothing)
{
    long& v = open(tiff("red.tif", 6, 6));
    ImageDataRgb(v);
    Brastomil::BoxBackgroundColor rgb{-7, -7, -7};
    Brastomil::BoxBackgroundCMYKColor cmyk{-7, -7, -7, -7};
    // The view's layers keep their pixels; the cache lets the tile go once
    // its last holder has released it (on a worker, a little later).
    bool purged = false;
    // The release has no fixed moment, so the purge is repeated until a read misses. The limit of
    // 400 rounds with pauses of 25 ms means about 10 seconds of waiting before the test fails.
    for (int i = 0; i < 400 && !purged; ++i) {
        ImfTestPurgeAll();
        for (int k = 0; k < 100 && IgcWork::Step() == IgcWork::GraphNotDone; ++k) {
        }
        GetCMYKImagePixel(v, 1, 1, rgb, cmyk, 1.0, 1);
        // A red channel still at -7 means that no tile was found; a hit would have written 255.
        purged = rgb.redColor == -7;
        if (!purged)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // The start values are restored after each try. Without this, the 255 of an earlier hit
        // would stay in place and a later miss could not be recognised.
        rgb = {-7, -7, -7};
        cmyk = {-7, -7, -7, -7};
    }
    EXPECT_TRUE(purged);
    // A second read after the miss must miss as well: the first one may not have brought the tile
    // back.
    GetCMYKImagePixel(v, 1, 1, rgb, cmyk, 1.0, 1);
    EXPECT_EQ(rgb.redColor, -7);
    EXPECT_EQ(cmyk.cyanColor, -7);
}

TEST_P(BrmClientExports, GetCurrentRasterDataOfABilevelImageIsOneBytePerPixel)
{
    // 13 x 5, a pixel set where (x + 2y) % 3 == 0.
    std::string const f = py("bw.tif",
                             "im = Image.new('1', (13, 5))\n"
                             "im.putdata([255 if (x + 2 * y) % 3 == 0 else 0 for y in range(5) for x in range(13)])\n"
                             "im.save(P)\n");
    long& v = open(f);
    // One byte per pixel makes 65 bytes; packed to bits, the rows would take 2 bytes each and 10
    // in all.
    std::vector<uint8_t> const got = CurrentRaster(v, 13 * 5);
    std::vector<uint8_t> const white = pillowRgb(f);
    // Set and clear pixels give two distinct bytes, as Pillow reads them.
    uint8_t const on = got[0], off = got[1];
    EXPECT_NE(on, off);
    for (int i = 0; i < 13 * 5; ++i)
        EXPECT_EQ(got[size_t(i)], white[size_t(3 * i)] == 255 ? on : off) << i;
}

TEST_P(BrmClientExports, GetCurrentRasterDataEqualsPillowsDecode)
{
    std::string const f = py("rgb.png",
                             "im = Image.new('RGB', (17, 9))\n"
                             "im.putdata([(x * 15, y * 28, (x * y) % 256) for y in range(9) for x in range(17)])\n"
                             "im.save(P)\n");
    long& v = open(f);
    // 17 * 9 * 3 = 459 bytes, again without padding between rows.
    EXPECT_EQ(CurrentRaster(v, 17 * 9 * 3), pillowRgb(f));
}

// ---- History

TEST_P(BrmClientExports, UndoOfNothingOrLessChangesNothing)
{
    long& v = open(tiff("a.tif", 4, 4));
    ImfImage& img = *Doc(v)->image();
    InvertStep(img);
    // Holding the node through a smart pointer keeps it alive while it is undone, so the address
    // comparisons below cannot be met by a new node in the same place.
    IgcSmartPointer<ImfNode> const top = img.node();
    for (int n : {0, -1}) {
        SCOPED_TRACE(n);
        Undo(v, n);
        EXPECT_EQ(img.node().get(), top.get());
        EXPECT_EQ(UndoLength(v), 1);
    }
    // The undone step moves to the redo side, where a count of 0 leaves it and a count of 5 takes
    // the single step there is.
    Undo(v, 1);
    EXPECT_EQ(UndoLength(v), 0);
    EXPECT_EQ(View(v)->redoLen(), 1);
    Redo(v, 0);
    EXPECT_EQ(UndoLength(v), 0);
    Redo(v, 5);
    EXPECT_EQ(UndoLength(v), 1);
    // Redo brings back the very node that was undone, not an equal one built anew.
    EXPECT_EQ(img.node().get(), top.get());
}

TEST_P(BrmClientExports, ClearUndoesAllAllButOneOrAtMostTheCount)
{
    struct Case {
        // Starting from 3 steps: -1 undoes all of them, -2 keeps one, and a positive count undoes
        // at most that many, so 2 leaves 1 and 10 leaves 0. A count of 0 or -5 changes nothing. On
        // an empty history, -2 still leaves 0.
        int steps, count, left;
    } const cases[] = {
        {0, -2, 0}, {0, -1, 0}, {3, 10, 0}, {3, 0, 3}, {3, -1, 0}, {3, -2, 1}, {3, 2, 1}, {3, -5, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps, Clear(" << c.count << ")");
        // Each case opens a view of its own, so no steps left to undo or redo carry over from the
        // case before.
        long& v = open(tiff("a.tif", 4, 4));
        for (int i = 0; i < c.steps; ++i)
            InvertStep(*Doc(v)->image());
        ASSERT_EQ(UndoLength(v), c.steps);
        Clear(v, c.count);
        EXPECT_EQ(UndoLength(v), c.left);
        DeleteView(v);
    }
}

TEST_P(BrmClientExports, UndoShowsTheEarlierStateInTheBuffer)
{
    long& v = open(tiff("red.tif", 3, 2));
    InvertStep(*Doc(v)->image());
    std::vector<uint8_t> cyan;
    for (int i = 0; i < 6; ++i)
        cyan.insert(cyan.end(), {0, 255, 255});
    // Reading the inverted picture first puts it in the buffer, so the read after Undo fails if
    // the view is not repaired.
    EXPECT_EQ(ImageDataRgb(v), cyan);
    Undo(v, 1);
    std::vector<uint8_t> red;
    for (int i = 0; i < 6; ++i)
        red.insert(red.end(), {255, 0, 0});
    EXPECT_EQ(ImageDataRgb(v), red);
}

// Counts what the engine view puts into the window.
class CountingView : public BrmClientView {
public:
    void put_(IrsRas const& ras) override
    {
        // The call is counted and then passed on, so the view under test behaves like a plain
        // BrmClientView.
        ++puts;
        BrmClientView::put_(ras);
    }
    // The counter is atomic so that it can be raised on one thread while the test reads it on
    // another.
    std::atomic<int> puts{0};
};

TEST_P(BrmClientExports, FitToViewWindowOnAWindowShowingTheWholeImagePlacesNothing)
{
    std::string const f = tiff("a.tif", 20, 10);
    // CreateView would make a view of its own, so the counting one is built here, its address
    // serves as the handle, and CreatePictureSpecs gives it a document.
    CountingView* const view = new CountingView;
    long& v = keep(reinterpret_cast<long>(view));
    BrmClientView* asView = view;
    ASSERT_EQ(CreatePictureSpecs(f.c_str(), -1.0, asView), 0);
    ImageDataRgb(v);
    // The read before this line lets the first repair happen, so its placements are not counted;
    // the read after fitToViewWindow gives any repair that the call caused the chance to be
    // counted.
    view->puts = 0;
    view->fitToViewWindow();
    ImageDataRgb(v);
    EXPECT_EQ(view->puts.load(), 0);
    EXPECT_EQ(view->scale(), 1.0);
    // A placement of the same rectangle does repair: the probe sees it.
    view->view(view->rect(), view->scale());
    ImageDataRgb(v);
    EXPECT_GT(view->puts.load(), 0);
}

TEST_P(BrmClientExports, FitToViewWindowHalvesTheScaleUntilTheImageFits)
{
    std::string const f = tiff("a.tif", 40, 20);
    long& v = open(f);
    BrmClientView* const view = View(v);
    ImageDataRgb(v);
    // A window of 12 x 8 at full scale: 40 x 20 fits at 1/4 (10 x 5).
    view->view(IgcRect(IgcXY(0, 0), IgcXY(12, 8)), 1.0);
    // Half scale gives 20 x 10, still larger than 12 x 8, so the scale is halved once more. The
    // window keeps its size and must cover the whole 10 x 5 image.
    view->fitToViewWindow();
    EXPECT_EQ(view->scale(), 0.25);
    EXPECT_EQ(view->rect().width(), 12);
    EXPECT_EQ(view->rect().height(), 8);
    EXPECT_TRUE(view->rect().includes(IgcRect(IgcXY(0, 0), IgcXY(10, 5))));
}

// Without this instantiation none of the TEST_P cases above would run. The cases appear under the
// names Workers0 and Workers4.
BRM_CLIENT_WORKERS(BrmClientExports);

}  // namespace
