// PDF documents, rendering, translation and inventories through the
// Ghostscript kit, checked with independent tools: pdfinfo, pdftoppm and
// gs run as a separate process. Fixtures: fixtures/make-fixtures.sh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Run.h"
#include "TempDir.h"
#include "pdfbridge/BridgeTesting.h"
#include "pdfbridge/GsKit.h"
#include "pdfbridge/pdfbridge.h"

namespace {

// Rounds where a cast would cut: 0.1 * 65536 is 6553.6 and gives 6554, not 6553. The boxes read
// from pdfinfo are decimals and are compared exactly.
constexpr int32_t Fix(double v) { return static_cast<int32_t>(std::lround(v * 65536)); }

std::string Fixture(const char* name) { return std::string(PB_FIXTURES) + "/" + name; }

// Rows run from the top down with three bytes a pixel and no padding. A file that is no such PPM
// gives an empty image, which MaxDifference counts as a mismatch.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// A binary PPM as pdftoppm and gs write it.
Image ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Image im;
  std::string magic;
  in >> magic;
  auto next = [&] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    int v = 0;
    in >> v;
    return v;
  };
  im.width = next();
  im.height = next();
  int max = next();
  // Exactly one white-space byte separates the header from the pixels. Skipping more would eat
  // pixels whose value happens to be 10 or 32.
  in.get();
  if (magic != "P6" || max != 255) return {};
  im.rgb.resize(static_cast<size_t>(im.width) * im.height * 3);
  in.read(reinterpret_cast<char*>(im.rgb.data()), static_cast<std::streamsize>(im.rgb.size()));
  return im;
}

// The largest difference of a channel; 256 when the sizes differ.
int MaxDifference(const Image& a, const Image& b) {
  // Two empty images count as different too, or a comparison of two failed renderings would pass.
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
    return 256;
  int most = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) most = std::max(most, std::abs(a.rgb[i] - b.rgb[i]));
  return most;
}

class PdfBridgeGsPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    pdfbridge::InstallKit(std::make_unique<pdfbridge::GsKit>());
    pdfbridge::testing::TapOutput(&out, &err);
    ASSERT_EQ(postscript_dll_startup(0, nullptr, ("%os%=;%temp%=" + dir.path()).c_str()), 0);
  }
  void TearDown() override {
    // Expected to succeed after every test, so a test that causes a fatal stop has to start the
    // bridge again before it ends. The tap is removed last, since finishing may still write to out
    // and err.
    EXPECT_EQ(postscript_dll_finish(), 0);
    pdfbridge::testing::TapOutput(nullptr, nullptr);
  }
  // Renders a page of a PDF through the bridge at 32 bits per pixel.
  Image Draw(const std::string& pdf, double w, double h, double dpi, int page = 1) {
    EXPECT_NE(VPDFDocOpen(pdf.c_str()), nullptr) << out << err;
    return DrawOpen(page, w, h, dpi);
  }
  // Renders a page of the PDF already open.
  Image DrawOpen(int page, double w, double h, double dpi) {
    Image im;
    // Points to pixels: 612 points at 300 dpi are 612 * 300 / 72 = 2550. A row takes four times
    // that in bytes and has to fit the int16_t below, which allows up to 8191 pixels.
    im.width = static_cast<int>(std::lround(w * dpi / 72));
    im.height = static_cast<int>(std::lround(h * dpi / 72));
    // 0x55 marks what the draw leaves alone. A rendered pixel has 255 in its fourth byte, so one
    // still at 0x55 was missed.
    std::vector<uint8_t> px(static_cast<size_t>(im.width) * im.height * 4, 0x55);
    PDFBitmapRec b{px.data(), static_cast<int32_t>(px.size()), 32,
                   static_cast<int16_t>(im.width * 4)};
    EXPECT_EQ(VPDFDrawPageContents(page, Fix(w), Fix(h), Fix(dpi), Fix(dpi), 24, &b), 0)
        << out << err;
    for (size_t i = 0; i < px.size(); i += 4) {
      EXPECT_EQ(px[i + 3], 255) << "not rendered at " << i / 4;
      if (px[i + 3] != 255) break;
      im.rgb.insert(im.rgb.end(), px.begin() + static_cast<long>(i), px.begin() + static_cast<long>(i) + 3);
    }
    return im;
  }
  Image Pdftoppm(const std::string& pdf, int dpi, int page = 1, const char* box = nullptr) {
    std::string root = dir.path() + "/poppler";
    // Anti-aliasing is off, as soft edges would differ between renderers. -singlefile leaves the
    // page number out of the name, so the result is poppler.ppm for whichever page, and the next
    // call overwrites it.
    std::vector<std::string> argv = {PB_PDFTOPPM, "-r", std::to_string(dpi), "-aa", "no",
                                     "-aaVector", "no", "-singlefile", "-f", std::to_string(page),
                                     "-l", std::to_string(page)};
    if (box) argv.push_back(box);
    argv.push_back(pdf);
    argv.push_back(root);
    EXPECT_EQ(RunTool(argv).status, 0);
    return ReadPpm(root + ".ppm");
  }
  Image Gs(const std::vector<std::string>& args, const std::string& input) {
    std::string ppm = dir.path() + "/gs.ppm";
    std::vector<std::string> argv = {PB_GS, "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH",
                                     "-sDEVICE=ppmraw", "-sOutputFile=" + ppm};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(input);
    EXPECT_EQ(RunTool(argv).status, 0);
    return ReadPpm(ppm);
  }

  // Returns void because ASSERT can only be used in a function without a result.
  void RefusesTheFirstPage(const std::string& pdf);

  TempDir dir;
  std::string out, err;
};

TEST_F(PdfBridgeGsPdf, CountsBoxesAndRotationAsPdfinfo) {
  std::string pdf = Fixture("boxes.pdf");
  ASSERT_EQ(VPDFDocOpen(pdf.c_str()), sCurrentPDFFile) << out << err;
  EXPECT_EQ(VPDFDocGetNumPages(), 3);
  for (short page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    RunResult info = RunTool({PB_PDFINFO, "-box", "-f", std::to_string(page), "-l",
                              std::to_string(page), pdf});
    std::istringstream lines(info.out);
    double b[4] = {0, 0, 0, 0};
    int rot = -1;
    // pdfinfo writes lines such as "Page 1 rot: 90", so the third word tells what follows. rot
    // starts at -1 to show up a page whose line was not found.
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string w1, w2, key;
      words >> w1 >> w2 >> key;
      if (key == "rot:") words >> rot;
      if (key == "CropBox:") words >> b[0] >> b[1] >> b[2] >> b[3];
    }
    ASSERT_GE(rot, 0) << info.out;
    double x0 = b[0], y0 = b[1], x1 = b[2], y1 = b[3];
    // The bridge gives the box as the turned page shows it. For 10 20 110 220 turned by 90 it is
    // 20 -110 220 -10: now 200 wide and 100 high, where the unturned box is 100 wide and 200 high.
    // Corners may be negative, but the lower left one still comes first.
    std::vector<double> want = rot == 90    ? std::vector<double>{y0, -x1, y1, -x0}
                               : rot == 180 ? std::vector<double>{-x1, -y1, -x0, -y0}
                               : rot == 270 ? std::vector<double>{-y1, x0, -y0, x1}
                                            : std::vector<double>{x0, y0, x1, y1};
    Fixed got[4];
    ASSERT_EQ(VPDFDocGetCropBox(page, &got[0], &got[1], &got[2], &got[3]), 0) << out;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], Fix(want[static_cast<size_t>(i)])) << i;
    Fixed w, h;
    ASSERT_EQ(VPDFGetPageSize(page, &w, &h), 0);
    EXPECT_EQ(w, got[2] - got[0]);
  }
  EXPECT_EQ(VPDFDocGetCropBox(4, nullptr, nullptr, nullptr, nullptr), -1);
  Fixed v[4];
  EXPECT_EQ(VPDFDocGetCropBox(4, &v[0], &v[1], &v[2], &v[3]), -1);  // rangecheck
  EXPECT_NE(out.find("%%[ Error: rangecheck; OffendingCommand: VPDFpagecropbox ]%%"),
            std::string::npos)
      << out;

  // Save and restore around an open: the open PDF is boxes.pdf again.
  EXPECT_EQ(VPDFSave(), 0);
  EXPECT_NE(VPDFDocOpen(Fixture("flat.pdf").c_str()), nullptr);
  EXPECT_EQ(VPDFDocGetNumPages(), 1);
  EXPECT_EQ(VPDFRestore(), 0);
  EXPECT_EQ(VPDFDocGetNumPages(), 3) << out;
  EXPECT_EQ(out.find("invalidrestore"), std::string::npos) << out;

  // A file with no PDF in it, one cut off inside its catalog and a missing one are refused with a
  // null pointer, without a fatal stop.
  std::string text = dir.file("note.pdf", "just some text, no PDF\n");
  EXPECT_EQ(VPDFDocOpen(text.c_str()), nullptr);
  std::string cut = dir.file("cut.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R");
  EXPECT_EQ(VPDFDocOpen(cut.c_str()), nullptr);
  EXPECT_EQ(VPDFDocOpen((dir.path() + "/missing.pdf").c_str()), nullptr);
  EXPECT_EQ(panicked, 0);
}

TEST_F(PdfBridgeGsPdf, RelativePathsOpenInTheCurrentFolder) {
  std::filesystem::create_directory(dir.path() + "/sub");
  // The space and the parentheses test the quoting of the name. The same file is opened from two
  // current folders, so a relative path must be resolved at the time of each open, not at the
  // start-up.
  std::filesystem::copy_file(Fixture("boxes.pdf"), dir.path() + "/sub/b (1).pdf");
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_NE(VPDFDocOpen("sub/b (1).pdf"), nullptr) << out;
  EXPECT_EQ(VPDFDocGetNumPages(), 3);
  std::filesystem::current_path(dir.path() + "/sub");
  EXPECT_NE(VPDFDocOpen("b (1).pdf"), nullptr) << out;
  EXPECT_EQ(VPDFDocGetNumPages(), 3);
  std::filesystem::current_path(was);
}

TEST_F(PdfBridgeGsPdf, RendersAsGsAndPdftoppm) {
  std::string pdf = Fixture("flat.pdf");
  for (int dpi : {72, 300}) {
    SCOPED_TRACE(dpi);
    Image bridge = Draw(pdf, 612, 792, dpi);
    std::string r = "-r" + std::to_string(dpi);
    // The bridge draws with gs, so it must match gs to the byte; poppler is another renderer and
    // may be off by 2 in a channel.
    EXPECT_EQ(MaxDifference(bridge, Gs({r, "-dUseCropBox"}, pdf)), 0);
    EXPECT_LE(MaxDifference(bridge, Pdftoppm(pdf, dpi)), 2);
  }
  // At half the size, the page is fitted: as rendered at half the resolution.
  EXPECT_LE(MaxDifference(Draw(pdf, 306, 396, 72), Pdftoppm(pdf, 36)), 2);
}

TEST_F(PdfBridgeGsPdf, DrawsEpsStreamedInTwoCalls) {
  const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 6\n";
  const std::string body = "1 0 0 setrgbcolor 0 0 10 3 rectfill 0 0 1 setrgbcolor 0 3 10 3 rectfill\n";
  std::vector<uint8_t> px(10 * 6 * 4, 0);
  PDFBitmapRec b{px.data(), static_cast<int32_t>(px.size()), 32, 40};
  // The first call brings the size, the resolution and the header comments, the second the
  // drawing. The zeros in the second leave the first call's measures in force.
  ASSERT_EQ(VEPSDrawPageContents(1, Fix(10), Fix(6), Fix(72), Fix(72), 24, head.data(),
                                 static_cast<int>(head.size()), "", 0, &b),
            0);
  ASSERT_EQ(VEPSDrawPageContents(2, 0, 0, 0, 0, 24, body.data(), static_cast<int>(body.size()),
                                 nullptr, 0, &b),
            0)
      << out << err;
  // PostScript counts y upwards while the bitmap's rows go down: red fills y from 0 to 3 and lands
  // in rows 3 to 5, blue in rows 0 to 2.
  for (int y = 0; y < 6; ++y) {
    // Blue on top, red below: the bitmap is upright.
    const uint8_t* p = px.data() + y * 40;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
              (y < 3 ? std::vector<int>{0, 0, 255, 255} : std::vector<int>{255, 0, 0, 255}))
        << y;
  }
}

TEST_F(PdfBridgeGsPdf, TranslatesAPageIntoEps) {
  std::string pdf = Fixture("flat.pdf");
  std::string eps = dir.path() + "/page (1).eps";
  vpdfPrintConfigRec c{};
  c.size = 832;
  c.version = 1;
  std::strcpy(c.fileName, eps.c_str());
  c.level = 3;
  c.page = 1;
  c.width = Fix(612);
  c.height = Fix(792);
  c.flags1 = 0x80 | 0x40;
  c.flags2 = 0x08 | 0x04;
  ASSERT_EQ(VPDFPrintPageContents(pdf.c_str(), &c), 0) << out << err;
  std::ifstream in(eps);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
  EXPECT_NE(text.find("%%BoundingBox: 0 0 612 792"), std::string::npos);
  // -dEPSCrop makes the page as large as the bounding box. Rendering the EPS with gs and the
  // source PDF with poppler compares the translation with its origin without using the bridge for
  // either.
  EXPECT_LE(MaxDifference(Gs({"-dEPSCrop", "-r72"}, eps), Pdftoppm(pdf, 72)), 2);
}

TEST_F(PdfBridgeGsPdf, InventoriesOfASpotPage) {
  VPDFColorInfoClear();
  VPDFFontInfoClear();
  Draw(Fixture("spot.pdf"), 300, 300, 72);
  ASSERT_EQ(VPDFColorInfoCount(), 1) << out << err;
  const jawsColorInfo* r = VPDFColorInfoBegin();
  EXPECT_STREQ(r->name, "PANTONE 185 C");
  EXPECT_EQ(r->kind, 0);
  const double want[4] = {0, 0.91, 0.76, 0};
  // Dividing by 65534 brings the components to the range 0 to 1: 0.91 is stored near 59636. The
  // tolerance leaves room for rounding on the way.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r->components[i] / 65534.0, want[i], 0.01) << i;
  EXPECT_EQ(VPDFColorInfoNext(), VPDFColorInfoEnd());
  EXPECT_EQ(VPDFFontInfoCount(), 1);
  EXPECT_STREQ(VPDFFontInfoBegin(), "Helvetica");
  EXPECT_EQ(VPDFGetProcessColorFlags(), 1);
}

}  // namespace

// The open document lives on across draws and queries until a distil, a
// translation or a close.
TEST_F(PdfBridgeGsPdf, DrawsPagesOfOneOpenDocumentAgainAndAgain) {
  std::string pdf = Fixture("pages.pdf");
  ASSERT_NE(VPDFDocOpen(pdf.c_str()), nullptr) << out << err;
  // Both references are made up front. The second round goes back from page 2 to page 1, which a
  // document read just once from front to back would fail.
  Image want[2] = {Pdftoppm(pdf, 72, 1), Pdftoppm(pdf, 72, 2)};
  for (int round = 0; round < 2; ++round) {
    for (int page = 1; page <= 2; ++page) {
      SCOPED_TRACE(testing::Message() << "round " << round << " page " << page);
      Image got = DrawOpen(page, 200, 100, 72);
      EXPECT_LE(MaxDifference(got, want[page - 1]), 2) << out << err;
      Fixed w = 0, h = 0;
      EXPECT_EQ(VPDFGetPageSize(static_cast<short>(page), &w, &h), 0) << out;
      EXPECT_EQ(w, Fix(200));
      EXPECT_EQ(h, Fix(100));
      EXPECT_EQ(VPDFDocGetNumPages(), 2);
    }
  }
}

TEST_F(PdfBridgeGsPdf, RotatedPagesDrawAsPdftoppm) {
  std::string pdf = Fixture("rotate.pdf");
  ASSERT_NE(VPDFDocOpen(pdf.c_str()), nullptr) << out << err;
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    Fixed x0, y0, x1, y1;
    ASSERT_EQ(VPDFDocGetCropBox(static_cast<short>(page), &x0, &y0, &x1, &y1), 0) << out;
    double w = (x1 - x0) / 65536.0, h = (y1 - y0) / 65536.0;
    // Width and height swap on the even pages: 200 is the width of pages 1 and 3 and the height of
    // pages 2 and 4. The crop box already has the turn in it, so w and h go to the draw as they
    // are.
    EXPECT_EQ(page % 2 ? w : h, 200);
    for (int dpi : {72, 144})
      EXPECT_LE(MaxDifference(DrawOpen(page, w, h, dpi), Pdftoppm(pdf, dpi, page)), 2)
          << dpi << out << err;
  }
}

TEST_F(PdfBridgeGsPdf, ACroppedPageDrawsAsPdftoppmCropBox) {
  std::string pdf = Fixture("crop.pdf");
  // pdftoppm and gs both draw the media box unless told otherwise, so each is asked for the crop
  // box, the part the bridge draws.
  Image bridge = Draw(pdf, 200, 130, 72);
  EXPECT_LE(MaxDifference(bridge, Pdftoppm(pdf, 72, 1, "-cropbox")), 2) << out << err;
  EXPECT_EQ(MaxDifference(bridge, Gs({"-r72", "-dUseCropBox"}, pdf)), 0);
}

// The first page's /Parent is the integer 42, in a file with a
// cross-reference table and in one with object streams.
TEST_F(PdfBridgeGsPdf, ABrokenParentIsRefused) {
  for (const char* name : {"badparent.pdf", "badparent-objstm.pdf"}) {
    SCOPED_TRACE(name);
    out.clear();
    RefusesTheFirstPage(Fixture(name));
  }
}

void PdfBridgeGsPdf::RefusesTheFirstPage(const std::string& pdf) {
  // The file opens, since the fault lies in one page: it shows when that page's box is asked for.
  ASSERT_NE(VPDFDocOpen(pdf.c_str()), nullptr);
  Fixed v[4];
  int r = VPDFDocGetCropBox(1, &v[0], &v[1], &v[2], &v[3]);
  EXPECT_TRUE(r == -1 || r == 162) << r;
  EXPECT_NE(out.find("%%[ Error: typecheck; OffendingCommand: VPDFpagecropbox ]%%"),
            std::string::npos)
      << out;
  Fixed w, h;
  r = VPDFGetPageSize(1, &w, &h);
  EXPECT_TRUE(r == -1 || r == 162) << r;
  // The second page's chain is whole.
  ASSERT_EQ(VPDFDocGetCropBox(2, &v[0], &v[1], &v[2], &v[3]), 0) << out;
  EXPECT_EQ(v[2], Fix(200));
}

TEST_F(PdfBridgeGsPdf, ANamelessType3FontIsNoMissingFont) {
  VPDFFontInfoClear();
  Draw(Fixture("type3.pdf"), 300, 200, 72);
  ASSERT_EQ(VPDFFontInfoCount(), 1) << out << err;
  EXPECT_STREQ(VPDFFontInfoBegin(), "Times-Roman");
}

// A distilled page has the size and the scale of the page it came from at
// every resolution of the distil.
TEST_F(PdfBridgeGsPdf, DistilsAtTheSourcesScaleAtEveryResolution) {
  // The rectangles lie unevenly on the page, so a flip, a shift or a wrong scale changes the
  // picture.
  const char ps[] =
      "%!PS\n1 0 0 setrgbcolor 36 36 180 360 rectfill\n"
      "0 0.5 1 setrgbcolor 216 396 360 360 rectfill\n"
      "0 0 0 setrgbcolor 402 36 174 72 rectfill showpage\n"
      "0 0.6 0 setrgbcolor 72 72 144 144 rectfill showpage\n";
  std::string in = dir.file("job.ps", ps);
  // The distil gets its page size from the settings. The direct rendering has no such settings, so
  // the size is put in front of the same text.
  std::string source = dir.file("source.ps",
                                "<< /PageSize [612 792] >> setpagedevice\n" + std::string(ps));
  for (int dpi : {72, 300, 2400}) {
    SCOPED_TRACE(dpi);
    std::string pdf = dir.path() + "/d" + std::to_string(dpi) + ".pdf";
    PDFDistillSettingsRec s{};
    s.width = Fix(612);
    s.height = Fix(792);
    s.xResolution = s.yResolution = Fix(dpi);
    ASSERT_EQ(VPDFStartDistill(in.c_str(), pdf.c_str(), &s), 0) << out << err;
    EXPECT_EQ(RunTool({PB_QPDF, "--check", pdf}).status, 0);
    RunResult info = RunTool({PB_PDFINFO, "-f", "1", "-l", "2", pdf});
    EXPECT_NE(info.out.find("Page    1 size:  612 x 792 pts"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Page    2 size:  612 x 792 pts"), std::string::npos) << info.out;
    for (int page = 1; page <= 2; ++page) {
      // Compared at 72 dpi whatever the distil's resolution: a page scaled by it would come out
      // 2400 / 72, some 33 times, too large.
      Image want = Gs({"-r72", "-dFirstPage=" + std::to_string(page),
                       "-dLastPage=" + std::to_string(page)},
                      source);
      EXPECT_LE(MaxDifference(Pdftoppm(pdf, 72, page), want), 2) << page;
    }
  }
}

// The inventory of a drawn page is taken when asked for; a clear before
// that drops it, as it drops what was recorded.
TEST_F(PdfBridgeGsPdf, InventoriesComeWhenAskedAndGoWithAClear) {
  VPDFColorInfoClear();
  VPDFFontInfoClear();
  Draw(Fixture("spot.pdf"), 300, 300, 72);
  // Each clear touches one list only: here the fonts are gone and the colours still come, and
  // after the second draw it is the other way round.
  VPDFFontInfoClear();
  EXPECT_EQ(VPDFFontInfoCount(), 0);
  EXPECT_EQ(VPDFColorInfoCount(), 1) << out << err;
  Draw(Fixture("spot.pdf"), 300, 300, 72);
  VPDFColorInfoClear();
  EXPECT_EQ(VPDFColorInfoCount(), 0);
  EXPECT_EQ(VPDFGetProcessColorFlags(), 0);
  EXPECT_EQ(VPDFFontInfoCount(), 1);
}

// Every cut of a file with object streams, and bytes changed through it:
// box queries answer, nothing crashes, no verdict without a reason.
TEST_F(PdfBridgeGsPdf, CutAndDamagedFilesAnswerTheBoxQueries) {
  std::ifstream in(Fixture("badparent-objstm.pdf"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 100u);
  std::string pdf = dir.path() + "/cut.pdf";
  for (size_t step = 0; step < 12; ++step) {
    std::string bytes = whole;
    if (step < 6) {
      bytes.resize(whole.size() * (step + 1) / 7);
    } else {
      // Step 6 begins at byte 222 and changes one byte in every 97. As 222 % 7 is 5, the first
      // becomes a space; 97 % 7 is 6, so the following ones step backwards through the list, to
      // the slash and on. Most of these characters have a meaning in PDF syntax, so they upset the
      // parsing.
      for (size_t at = step * 37; at < bytes.size(); at += 97) bytes[at] = "9)]>/ -"[at % 7];
    }
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when it is opened below.
    std::ofstream(pdf, std::ios::binary | std::ios::trunc) << bytes;
    SCOPED_TRACE(step);
    if (!VPDFDocOpen(pdf.c_str())) continue;
    Fixed v[4];
    int r = VPDFDocGetCropBox(2, &v[0], &v[1], &v[2], &v[3]);
    EXPECT_TRUE(r == 0 || r == -1 || r == 162) << r;
  }
  EXPECT_EQ(panicked, 0);
}

namespace {

// A 4 x 4 page in gs's P6 form, of one colour.
std::string P6Page(uint8_t r, uint8_t g, uint8_t b) {
  // Eleven header bytes and 16 pixels of three bytes make 59 in all, the length a reader of the
  // pipe must count to know where the page ends.
  std::string page = "P6\n4 4\n255\n";
  for (int i = 0; i < 16; ++i) page += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  return page;
}

// A hex string carries parentheses, newlines and zero bytes through the job text untouched: "P6"
// becomes 5036 between angle brackets. The casts matter because a char can be signed, and a byte
// above 127 would then give a negative index.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex = "<";
  for (char c : bytes) {
    hex += kDigits[static_cast<uint8_t>(c) >> 4];
    hex += kDigits[static_cast<uint8_t>(c) & 15];
  }
  return hex + ">";
}

}  // namespace

// What an EPS draw job writes on the page pipe itself, before the page
// gs's device prints at its end: the draw answers as the same job without
// those bytes does, the bitmap gets the first whole page, and the next
// draw gets its own page, whole.
TEST_F(PdfBridgeGsPdf, PagesGoneWrongOnThePipeEndAsTheJobDoes) {
  // Bytes that are no page are passed over, and the device's white page is drawn. After a short
  // page the outcome rests on the job: a quit gives 0 and a stall a fatal stop, and neither
  // touches the bitmap.
  struct Case {
    const char* name;
    std::string bytes;  // written down the pipe first
    const char* then;   // the job's rest
    int pixel;          // the bitmap's first pixel after the draw, 0xRRGGBB; -1 untouched
    int result;
    int stop;           // panicked
  } cases[] = {
      {"a whole page, then the device's", P6Page(255, 0, 0), "", 0xff0000, 0, 0},
      {"bytes that are no page", "hello, no page\n", "", 0xffffff, 0, 0},
      {"a short page, then gs quits", "P6\n4 4\n255\nabcde", "quit", -1, 0, 0},
      {"a short page, then gs stalls", "P6\n4 4\n255\nabcde", "{} loop", -1, -1, 1},
      {"half a header, then gs stalls", "P6\n4 ", "{} loop", -1, -1, 1},
  };
  auto setTimeout = [](int ms) {
    static_cast<pdfbridge::GsKit&>(pdfbridge::CurrentKit()).setTimeout(std::chrono::milliseconds(ms));
  };
  const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 4\n";
  for (const Case& c : cases) {
    for (bool withBytes : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (withBytes ? "" : ", without the bytes"));
      std::string body = "1 setgray 0 0 4 4 rectfill\n";
      // File descriptor 3 is the pipe the pages come through. flushfile sends the bytes out at
      // once, before the job goes on to quit or stall.
      if (withBytes) body += "(/dev/fd/3) (w) file dup " + Hex(c.bytes) + " writestring flushfile\n";
      body += c.then + std::string("\n");
      std::vector<uint8_t> px(4 * 4 * 4, 0x55);
      PDFBitmapRec b{px.data(), static_cast<int32_t>(px.size()), 32, 16};
      // Short only where the job stalls: a busy machine may keep gs quiet
      // longer in a draw.
      setTimeout(c.stop ? 400 : 120000);
      int r = VEPSDrawPageContents(1, Fix(4), Fix(4), Fix(72), Fix(72), 24, head.data(),
                                   static_cast<int>(head.size()), "", 0, &b);
      if (r == 0)
        r = VEPSDrawPageContents(2, 0, 0, 0, 0, 24, body.data(), static_cast<int>(body.size()), nullptr, 0, &b);
      EXPECT_EQ(r, c.result) << out << err;
      EXPECT_EQ(panicked, c.stop);
      // Without the bytes nothing red is written, so the first case then expects the white of the
      // job's own drawing. The others expect the same either way.
      const int pixel = withBytes || c.pixel != 0xff0000 ? c.pixel : 0xffffff;
      if (pixel < 0) {
        EXPECT_EQ((std::vector<int>{px[0], px[3]}), (std::vector<int>{0x55, 0x55}));
      } else {
        EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}),
                  (std::vector<int>{pixel >> 16, (pixel >> 8) & 255, pixel & 255, 255}));
      }
      // finish, VPDFResetJawsVMSize and a start-up, with the flag cleared by hand, make the bridge
      // usable for the next case and for TearDown.
      if (panicked) {
        EXPECT_EQ(postscript_dll_finish(), 0);
        EXPECT_EQ(VPDFResetJawsVMSize(100), 0);
        panicked = 0;
        ASSERT_EQ(postscript_dll_startup(0, nullptr, ("%os%=;%temp%=" + dir.path()).c_str()), 0);
      }
      // The next page is its own, whole.
      setTimeout(120000);
      // Bytes left in the pipe would push this page out of place, so an exact match shows that
      // none were taken for part of it.
      std::string pdf = Fixture("flat.pdf");
      EXPECT_EQ(MaxDifference(Draw(pdf, 612, 792, 72), Gs({"-r72", "-dUseCropBox"}, pdf)), 0);
    }
  }
}

// A caller's bitmap of fewer rows than the page takes what fits; the page's
// rest is read past, and the next draw is whole.
TEST_F(PdfBridgeGsPdf, APageLargerThanTheBitmapLeavesTheNextWhole) {
  std::string pdf = Fixture("flat.pdf");
  ASSERT_NE(VPDFDocOpen(pdf.c_str()), nullptr) << out << err;
  // Room for 300 of the page's 792 rows; the other 492 still come down the pipe.
  std::vector<uint8_t> px(612 * 4 * 300, 0x55);
  PDFBitmapRec b{px.data(), static_cast<int32_t>(px.size()), 32, 612 * 4};
  EXPECT_EQ(VPDFDrawPageContents(1, Fix(612), Fix(792), Fix(72), Fix(72), 24, &b), 0) << out << err;
  Image want = Gs({"-r72", "-dUseCropBox"}, pdf);
  EXPECT_EQ(MaxDifference(DrawOpen(1, 612, 792, 72), want), 0) << out << err;
  // And after one at another resolution.
  EXPECT_EQ(MaxDifference(DrawOpen(1, 612, 792, 300), Gs({"-r300", "-dUseCropBox"}, pdf)), 0);
  EXPECT_EQ(MaxDifference(DrawOpen(1, 612, 792, 72), want), 0) << out << err;
}

// A page asked at a size of another shape is fitted by resolution and lies
// centred on white, across or down.
TEST_F(PdfBridgeGsPdf, APageOfAnotherShapeLiesCentredOnWhite) {
  std::string pdf = Fixture("flat.pdf");
  // The letter page fitted into 612 points: 72 * 612 / 792 dpi.
  Image fitted = Gs({"-r55.636364", "-dUseCropBox"}, pdf);
  // The fitted page fills all 612 rows, so white is left at the sides alone and the loop copies
  // rows without a vertical offset.
  ASSERT_EQ(fitted.height, 612);
  for (int width : {612, 792}) {
    SCOPED_TRACE(width);
    Image want{width, 612, std::vector<uint8_t>(static_cast<size_t>(width) * 612 * 3, 255)};
    // Integer division puts an odd column on the right. A fitted width of 473 would leave 69
    // columns on the left of 612, and 159 on the left of 792.
    const int dx = (width - fitted.width) / 2;
    for (int y = 0; y < 612; ++y)
      std::copy_n(fitted.rgb.begin() + static_cast<long>(y) * fitted.width * 3, fitted.width * 3,
                  want.rgb.begin() + (static_cast<long>(y) * width + dx) * 3);
    EXPECT_EQ(MaxDifference(Draw(pdf, width, 612, 72), want), 0) << out << err;
  }
}
