// Rendering pages into bitmaps on ScriptKit: the texts sent, the band
// device's options and the copy of bands into the caller's bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "ScriptKit.h"
#include "pdfbridge/BridgeTesting.h"
#include "pdfbridge/Inventory.h"
#include "pdfbridge/pdfbridge.h"

namespace {

constexpr int32_t Fix(double v) { return static_cast<int32_t>(v * 65536); }

// A bitmap with guard bytes after its end.
struct Bitmap {
  // Every byte starts as 0xAB, the pixels as well as the 64 guards, so the tests can spot both a
  // write past the end and a write to pixels that should stay untouched.
  Bitmap(int rows, int rowBytes, int depth) : bytes(static_cast<size_t>(rows * rowBytes) + 64, 0xAB) {
    // The record points into this object's own vector. A copied Bitmap would still point at the
    // original's bytes, so pass it by reference.
    rec.pixels = bytes.data();
    rec.size = rows * rowBytes;
    rec.depth = static_cast<int16_t>(depth);
    rec.rowBytes = static_cast<int16_t>(rowBytes);
  }
  // Builds the value with the first byte in memory as the highest, the same order as Pattern, so
  // the two compare directly on any machine.
  uint32_t pixel32(int x, int y) const {
    const uint8_t* p = bytes.data() + y * rec.rowBytes + x * 4;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  }
  // Reads the pixel in the machine's own byte order, and through memcpy because the address comes
  // from a byte buffer.
  uint16_t pixel16(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, bytes.data() + y * rec.rowBytes + x * 2, 2);
    return v;
  }
  bool guardsIntact() const {
    for (size_t i = static_cast<size_t>(rec.size); i < bytes.size(); ++i)
      if (bytes[i] != 0xAB) return false;
    return true;
  }
  std::vector<uint8_t> bytes;
  PDFBitmapRec rec{};
};

// The page's pixel at (x, y from the top): a pattern no two rows share.
uint32_t Pattern(int x, int y) {
  // For example, Pattern(3, 5) is 0x030508FF: x, y, their sum and a fixed last byte. Since x, y
  // and the sum sit in separate bytes, a swapped axis or a swapped channel shows up as well.
  return static_cast<uint32_t>(x & 0xFF) << 24 | static_cast<uint32_t>(y & 0xFF) << 16 |
         static_cast<uint32_t>((x + y) & 0xFF) << 8 | 0xFF;
}

class PdfBridgeRender : public ::testing::Test {
 protected:
  void SetUp() override {
    kit = &ScriptKit::Install();
    ASSERT_EQ(postscript_dll_startup(0, nullptr, "%os%="), 0);
    // Error output is collected in err, which lets the cases check the messages the band writer
    // prints.
    pdfbridge::testing::TapOutput(nullptr, &err);
    kit->calls.clear();
    kit->inputs.clear();
  }
  // err goes away with the fixture, so the tap on it must be removed before that.
  void TearDown() override { pdfbridge::testing::TapOutput(nullptr, nullptr); }
  // Sizes are in points and go out as 16.16 fixed numbers. The record is passed as it stands, so a
  // case can change its fields first.
  int Draw(const Bitmap& b, double w = 612, double h = 792, double dpi = 72, int page = 1) {
    return VPDFDrawPageContents(page, Fix(w), Fix(h), Fix(dpi), Fix(dpi), 24, &b.rec);
  }
  ScriptKit* kit = nullptr;
  std::string err;
};

TEST_F(PdfBridgeRender, SendsTheBandDeviceAndThePage) {
  Bitmap b(1, 8, 32);
  ASSERT_EQ(Draw(b, 612, 792, 72, 3), 0);
  // The sizes carry a u, which marks them as points. In the last text, 2 copy doubles the file and
  // the page number, leaving one pair for PDFsetpagesize and one for PDFpage.
  EXPECT_EQ(kit->inputs, (std::vector<std::string>{
                             "<</OutputDevice (fileband;roll;bits=24;width=612u;height=792u)\n",
                             "/PageSize [612 792]\n", "/HWResolution [72 72]\n",
                             ">> setpagedevice\n",
                             "currentPDFFile 3 2 copy PDFsetpagesize PDFpage showpage\n"}));
  EXPECT_EQ(kit->calls.back(), "eof");
  ASSERT_NE(kit->bandDevice, nullptr);
  EXPECT_EQ(kit->bandDevice->widthPixels, 2550);  // 612 points at the device's own 300 dpi
  // This word comes from the device's depth of 24, not from the 32 bits of the bitmap.
  EXPECT_EQ(kit->rasterFormat, (24 << 23) + 4161);
}

TEST_F(PdfBridgeRender, RefusalsSendNothing) {
  Bitmap b(4, 16, 32);
  EXPECT_EQ(Draw(b, 612, 792, 72, 0), -1);
  EXPECT_EQ(VPDFDrawPageContents(1, Fix(1), Fix(1), Fix(72), Fix(72), 24, nullptr), -1);
  // Each bad field is put back before the next one is tried, so each refusal has a single cause.
  b.rec.rowBytes = 0;
  EXPECT_EQ(Draw(b), -1);
  b.rec.rowBytes = 16;
  b.rec.depth = -32;
  EXPECT_EQ(Draw(b), -1);
  b.rec.depth = 32;
  // In state 3 all three drawing entry points answer -8, although the same bitmap would be
  // accepted in state 1.
  postscript_state(3);
  EXPECT_EQ(Draw(b), -8);
  vpdfPrintConfigRec c{};
  EXPECT_EQ(VPDFPrintPageContents("/a.pdf", &c), -8);
  EXPECT_EQ(VEPSDrawPageContents(3, Fix(1), Fix(1), Fix(72), Fix(72), 24, "x", 1, nullptr, 0,
                                 &b.rec),
            -8);
  postscript_state(1);
  EXPECT_TRUE(kit->calls.empty());
}

TEST_F(PdfBridgeRender, InvalidFontMakesTheDrawMinusTwo) {
  Bitmap b(1, 8, 32);
  // The message is printed at the first eof only. It raises the font flag, the draw turns that
  // into -2 and clears the flag, and so the second draw, whose eof prints nothing, gives 0 again.
  kit->on("eof", 1).output = {"%%[ Error: invalidfont; OffendingCommand: show ]%%\n"};
  EXPECT_EQ(Draw(b), -2);
  EXPECT_EQ(gJawsInvalidFontError, 0);
  EXPECT_EQ(Draw(b), 0);
}

TEST_F(PdfBridgeRender, BandsFillTheBitmapUprightAtBothDepths) {
  struct Case {
    const char* what;
    int pageW, pageH, bandRows;
    int rows, rowBytes, depth;
  } cases[] = {
      {"32 bpp, bitmap as the page, bands of 3", 5, 7, 3, 7, 24, 32},
      {"32 bpp, wider rows than the page", 5, 4, 0, 4, 32, 32},
      {"32 bpp, short bitmap: the page's bottom rows", 5, 9, 4, 6, 20, 32},
      {"32 bpp, page shorter than the bitmap", 5, 3, 2, 6, 20, 32},
      {"32 bpp, narrow bitmap: its own pixels only", 6, 4, 0, 4, 12, 32},
      {"16 bpp, odd row", 5, 6, 4, 6, 12, 16},
      {"16 bpp, short bitmap", 4, 8, 3, 5, 8, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The kit renders this page through Pattern in bands of the given height, so the expected
    // pixels can be computed without a stored image.
    kit->page = {c.pageW, c.pageH, Pattern, c.bandRows};
    kit->bands.clear();
    Bitmap b(c.rows, c.rowBytes, c.depth);
    ASSERT_EQ(Draw(b), 0) << err;
    EXPECT_EQ(gWidth, c.pageW);
    EXPECT_EQ(gBitsPerPixel, 24);
    EXPECT_TRUE(b.guardsIntact());
    // Bands from the top of the page down, rows counted from its bottom.
    ASSERT_FALSE(kit->bands.empty());
    EXPECT_EQ(kit->bands.front().second, c.pageH);
    EXPECT_EQ(kit->bands.back().first, 0);
    // A bitmap row of 12 bytes at 32 bits holds 3 pixels, so of a page 6 wide only the left 3
    // columns are copied.
    int pixels = std::min(c.pageW, c.rowBytes * 8 / c.depth);
    // A page of 9 rows in a bitmap of 6 gives 3, so the bitmap's first row shows page row 3 and
    // the page's top is what gets lost.
    int skip = std::max(0, c.pageH - c.rows);  // the page rows above the bitmap's first
    for (int y = 0; y < std::min(c.rows, c.pageH); ++y) {
      for (int x = 0; x < pixels; ++x) {
        uint32_t want = Pattern(x, y + skip);
        if (c.depth == 32) {
          ASSERT_EQ(b.pixel32(x, y), want) << x << "," << y;
        } else {
          // Rounds 8 bits to 5: 12 gives 16 >> 3 = 2. From 252 up the sum would reach 32, which
          // needs a sixth bit, hence the cap at 31.
          auto five = [](uint32_t v) { return v >= 248 ? 31u : (v + 4) >> 3; };
          // The top bit is set, and the channels are reversed against memory order: the page's
          // first byte goes to the lowest five bits and the third to the highest.
          uint32_t p = 1u << 15 | five((want >> 8) & 0xFF) << 10 | five((want >> 16) & 0xFF) << 5 |
                       five(want >> 24);
          ASSERT_EQ(b.pixel16(x, y), p) << x << "," << y;
        }
      }
      // Five pixels of 32 bits use 20 bytes, so in a row of 32 the last 12 must still hold the
      // fill value.
      int used = pixels * c.depth / 8;
      for (int i = used; i < c.rowBytes; ++i)  // what lies past the pixels is untouched
        ASSERT_EQ(b.bytes[static_cast<size_t>(y * c.rowBytes + i)], 0xAB) << y << " " << i;
    }
    // A page shorter than the bitmap fills it from the top, so a page of 3 rows in a bitmap of 6
    // leaves the lower three rows alone.
    for (size_t i = static_cast<size_t>(std::min(c.rows, c.pageH) * c.rowBytes);
         i < static_cast<size_t>(b.rec.size); ++i)
      ASSERT_EQ(b.bytes[i], 0xAB);  // rows the page has none for
  }
}

TEST_F(PdfBridgeRender, WriteBitsPacksChecksAndComplains) {
  // Bytes 0x00 0x0C 0x80 0x01 -> 0xC040; 0xF7 and 0xF8 both give 31.
  uint8_t band[16] = {0x00, 0x0C, 0x80, 0x01, 0xF7, 0xF8, 0x07, 0x00};
  uint8_t out[8];
  std::memset(out, 0xAB, sizeof out);
  // The record covers only the first 4 of the 8 bytes, so out[4] can show a write beyond the
  // bitmap.
  PDFBitmapRec rec{out, 4, 16, 4};
  Bitmap probe(1, 4, 16);  // set the globals through a first draw of nothing
  probe.rec = rec;
  // An empty page makes the kit hand over no bands. The draw only records the target bitmap, which
  // the direct calls below then write to.
  kit->page = {};
  ASSERT_EQ(Draw(probe), 0);
  // Sets the page to 2 by 1 pixels at 24 bits; the row written next is measured by these numbers.
  dll_writeheader(2, 1, 24);
  ASSERT_EQ(dll_writebits(0, 1, band), 0);
  uint16_t px[2];
  std::memcpy(px, out, 4);
  EXPECT_EQ(px[0], 0xC040);
  EXPECT_EQ(px[1], (1 << 10) | (31 << 5) | 31);  // 0xF7 and 0xF8 both 31
  EXPECT_EQ(out[4], 0xAB);

  // Depth 8 fails at the first band; a null cursor and a full bitmap complain.
  Bitmap eight(2, 8, 8);
  kit->page = {2, 2, Pattern, 0};
  EXPECT_EQ(Draw(eight), 0);  // the draw ends with the input's result
  EXPECT_NE(err.find("We only support 32 and 16 bpp.\n"), std::string::npos);
  // The failure lasts beyond the draw: a further band is refused as well, and the bitmap still
  // holds its fill value.
  EXPECT_EQ(dll_writebits(0, 2, band), -1);
  EXPECT_TRUE(eight.guardsIntact());
  EXPECT_EQ(eight.bytes[0], 0xAB);

  Bitmap none(2, 8, 32);
  none.rec.pixels = nullptr;
  err.clear();
  EXPECT_EQ(Draw(none), 0);
  // The whole text is compared, so the message must come exactly once, even though the draw itself
  // reports success.
  EXPECT_EQ(err, "Viewport pointer is NULL\n");
  EXPECT_EQ(dll_writebits(0, 1, band), -1);
}

TEST(PdfBridgeBandDevice, OptionsDefaultsAndRasterFormats) {
  ScriptKit& kit = ScriptKit::Install();
  BandDevice* d = fileband_open("");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->dpi, 300);
  EXPECT_EQ(d->bits, 1);
  // 612 points are 8.5 inches, times 300 gives 2550 pixels; 792 points are 11 inches and give
  // 3300.
  EXPECT_EQ(d->widthPixels, 2550);
  EXPECT_EQ(d->heightPixels, 3300);
  EXPECT_EQ(d->width, 612);
  EXPECT_EQ(d->height, 792);
  EXPECT_EQ(d->granularity, 0);
  EXPECT_EQ(d->bandSize, 2000000);
  EXPECT_EQ(d->threshold, 1500000);
  EXPECT_EQ(d->bufSize, 0);
  EXPECT_EQ(d->totalSize, 0);
  // With no total size set, the raster buffer takes the band size.
  EXPECT_EQ(d->rasterSize, 2000000);
  EXPECT_EQ(d->buffering, 1);
  EXPECT_STREQ(d->temp, "%temp%jaws");
  EXPECT_EQ(d->roll + d->ignoreBBox + d->autoBBox + d->sixteen + d->reverse, 0);
  EXPECT_EQ(kit.buffering, 1);
  // Opening the device also puts the capture class at the head of the kit's class chain.
  EXPECT_EQ(kit.deviceClasses(), &pdfbridge::CaptureDeviceClass::Instance());

  d = fileband_open(";roll");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->width, 18 * 72);
  EXPECT_EQ(d->height, 99 * 72);
  d = fileband_open(";autobbox;ignorebbox;discard;16;reverse;dpi=72;width=-100;height=2.5;"
                    "bits=32;granularity=2;bandsize=4096;threshold=9;bufsize=7;totalsize=4095;"
                    "buffering=0;temp=/t");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->roll + d->ignoreBBox + d->autoBBox + d->sixteen + d->reverse, 5);
  // A negative size is a number of pixels and 2.5 is in inches, so the height is 2.5 * 72 = 180
  // pixels.
  EXPECT_EQ(d->widthPixels, 100);
  EXPECT_EQ(d->heightPixels, 180);
  EXPECT_EQ(d->totalSize, 0);  // below the band size: unset
  EXPECT_EQ(d->rasterSize, 4096);
  EXPECT_EQ(kit.buffering, 0);
  d = fileband_open(";bandsize=4096;totalsize=10000;width=612u");
  ASSERT_NE(d, nullptr);
  // A total size of at least the band size decides the buffer, so 10000 is used and not 4096.
  EXPECT_EQ(d->rasterSize, 10000);
  EXPECT_EQ(d->widthPixels, 2550);
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // a decimal comma, if the machine has it
  // Numbers have to be read with a point whatever the locale. 2.5 inches at 150.5 dpi are 376.25
  // pixels, rounded to 376, and 36.25 points are about 75.8, rounded to 76. Reading that stopped
  // at the point would give other sizes.
  d = fileband_open(";dpi=150.5;width=2.5;height=36.25u");
  // Set back before the assertion, which leaves the test at once when it fails and would carry the
  // locale into later tests.
  std::setlocale(LC_ALL, "C");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->widthPixels, 376);
  EXPECT_EQ(d->heightPixels, 76);
  // In turn: an unknown option, a value that is no number, an unknown unit, a missing leading
  // semicolon and a depth of zero. Each one fails the whole open.
  for (const char* bad : {";colour", ";dpi=abc", ";width=3furlong", "roll", ";bits=0"})
    EXPECT_EQ(fileband_open(bad), nullptr) << bad;
  // A resolution request changes the pixels, not the points, and is used up;
  // not while a page is in progress.
  d = fileband_open(";dpi=72;width=1;height=2");
  ASSERT_NE(d, nullptr);
  double x = 144, y = 144;
  EXPECT_EQ(fileband_setmedia(d, &x, &y), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(d->widthPixels, 144);
  EXPECT_EQ(d->heightPixels, 288);
  d->inProgress = 1;
  x = 300;
  fileband_setmedia(d, &x, nullptr);
  // The request for 300 was ignored, since a page was in progress. Erasing the page ends that
  // condition.
  EXPECT_EQ(d->dpi, 144);
  EXPECT_EQ(fileband_erasepage(d), 0);
  EXPECT_EQ(d->inProgress, 0);
  double w = 0, h = 0, dpi = 0;
  EXPECT_EQ(fileband_defaultpagedevice(d, &w, &h, &dpi), 0);
  EXPECT_EQ(w, 72);
  EXPECT_EQ(h, 144);
  // Makes the second allocation fail, so the open must give null and not a device without its
  // buffer.
  pdfbridge::testing::FailAllocation(2);  // the raster buffer
  EXPECT_EQ(fileband_open(""), nullptr);

  struct Case {
    int bits, word;
  } cases[] = {{1, (1 << 23) + 5154}, {4, (4 << 23) + 4130}, {8, (8 << 23) + 4130},
               {24, (24 << 23) + 4161}, {32, (32 << 23) + 5252}, {16, (16 << 23) + 5252}};
  // The depth sits from bit 23 upward and the rest depends on it. 16 is not a case of its own: it
  // gets the same lower part as 32.
  for (const Case& c : cases) EXPECT_EQ(RasterFormat(c.bits), c.word) << c.bits;
  EXPECT_EQ(FixedToFloat(Fix(2.5)), 2.5);
  EXPECT_EQ(reverse_bits(77, 1, 2), 77);
}

// A first argument of 1 sends the set-up and the prolog, 0 sends only data, and 2 sends its data
// and then closes the page. The sizes count in the first call alone. While the data runs, showpage
// is defined as an empty procedure, so a showpage inside it prints nothing; the restore brings the
// real one back for the final page.
TEST_F(PdfBridgeRender, EpsDataStreamsBetweenTheSetUpAndThePage) {
  Bitmap b(1, 8, 32);
  EXPECT_EQ(VEPSDrawPageContents(1, Fix(100), Fix(50), Fix(72), Fix(72), 24, "A", 1, "P", 1,
                                 &b.rec),
            0);
  EXPECT_EQ(VEPSDrawPageContents(0, 0, 0, 0, 0, 0, "B", 1, nullptr, 0, &b.rec), 0);
  EXPECT_EQ(VEPSDrawPageContents(2, 0, 0, 0, 0, 0, "C", 1, nullptr, 0, &b.rec), 0);
  // No data is an error here, and the list below shows that this call added no text.
  EXPECT_EQ(VEPSDrawPageContents(1, 0, 0, 0, 0, 0, nullptr, 0, nullptr, 0, &b.rec), -1);
  EXPECT_EQ(kit->inputs, (std::vector<std::string>{
                             "<</OutputDevice (fileband;roll;bits=24;width=100u;height=50u)\n",
                             "/PageSize [100 50]\n", "/HWResolution [72 72]\n",
                             ">> setpagedevice\n", "/EPSSave save def /showpage {} def\n", "P",
                             "A", "B", "C", "EPSSave restore showpage\n"}));
  EXPECT_EQ(kit->calls.back(), "eof");
}

}  // namespace
