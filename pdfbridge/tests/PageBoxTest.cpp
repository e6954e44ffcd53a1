// PDF documents and page boxes on ScriptKit's object model: the texts sent,
// the page-tree walk and the box operators as the exports see them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PdfModel.h"
#include "ScriptKit.h"
#include "pdfbridge/pdfbridge.h"

namespace {

// The cast cuts toward zero, so this is exact only for values that 16 fraction bits can hold, such
// as whole and half points.
constexpr int32_t Fix(double v) { return static_cast<int32_t>(v * 65536); }

class PdfBridgePageBoxes : public ::testing::Test {
 protected:
  // Startup leaves its own entries in calls and inputs, so both are cleared for a case to compare
  // against its own texts only. m.d must be set before a builder of m runs, because each builder
  // allocates from that document.
  void SetUp() override {
    kit = &ScriptKit::Install();
    ASSERT_EQ(postscript_dll_startup(0, nullptr, "%os%="), 0);
    kit->calls.clear();
    kit->inputs.clear();
    m.d = &kit->document;
  }
  // One page under a root whose entries the case gives.
  void OnePage(std::initializer_list<std::pair<const std::string, PdfObject*>> page,
               std::initializer_list<std::pair<const std::string, PdfObject*>> root = {}) {
    // The page is built first because m.pages writes the Parent link into it. The root's extra
    // entries are stored last, so they can also replace Count or Kids.
    PdfObject* p = m.page(page);
    PdfObject* r = m.pages({p}, 1);
    for (const auto& [k, v] : root) r->dict[k] = v;
    kit->file = m.file(r);
  }
  // The four outputs start at 7, so a case can tell a value that was written from one left alone.
  std::vector<int32_t> Crop(short page, int* result) {
    std::vector<int32_t> b(4, 7);
    *result = VPDFDocGetCropBox(page, &b[0], &b[1], &b[2], &b[3]);
    return b;
  }

  ScriptKit* kit = nullptr;
  PdfModel m;
};

// With a box (x0, y0, x1, y1), 90 degrees gives (y0, -x1, y1, -x0), 180 gives (-x1, -y1, -x0, -y0)
// and 270 gives (-y1, x0, -y0, x1). So 10 20 300 400 at 90 becomes 20 -300 400 -10. Angles outside
// 0 to 270 are first brought into that range: 450 counts as 90 and -90 as 270.
TEST_F(PdfBridgePageBoxes, BoxesAreInheritedRotatedAndFixed) {
  struct Case {
    const char* what;
    double crop[4];  // x1 == 0: none
    long rotate;     // 1: none
    std::vector<double> points;
  } cases[] = {
      {"media box of the parent", {0, 0, 0, 0}, 1, {0, 0, 595, 842}},
      {"crop box, 90", {10, 20, 300, 400}, 90, {20, -300, 400, -10}},
      {"crop box, 180", {10, 20, 300, 400}, 180, {-300, -400, -10, -20}},
      {"crop box, -90 as 270", {10, 20, 300, 400}, -90, {-400, 10, -20, 300}},
      {"crop box, 450 as 90", {10, 20, 300, 400}, 450, {20, -300, 400, -10}},
      {"half points round", {0.25, 0.5, 100.00001, 50}, 0, {0.25, 0.5, 100.00001, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared in each round, so the check after the loop sees the texts of the last case alone.
    kit->inputs.clear();
    PdfObject* page = m.page({});
    if (c.crop[2] != 0) page->dict["CropBox"] = m.box(c.crop[0], c.crop[1], c.crop[2], c.crop[3]);
    // 1 can serve as the mark for no entry because it is not a multiple of 90 and so not a usable
    // rotation.
    if (c.rotate != 1) page->dict["Rotate"] = m.integer(c.rotate);
    PdfObject* root = m.pages({page}, 1);
    // The media box sits on the root only, so the first case passes only if the lookup climbs the
    // Parent link. In the other cases the page's own crop box has to win over it.
    root->dict["MediaBox"] = m.box(0, 0, 595, 842);
    kit->file = m.file(root);
    int r = 0;
    std::vector<int32_t> b = Crop(1, &r);
    ASSERT_EQ(r, 0);
    // Rounds to nearest, where Fix would cut: 100.00001 * 65536 is about 6553600.66, which must
    // come back as 6553601 and not 6553600.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b[static_cast<size_t>(i)], std::lround(c.points[static_cast<size_t>(i)] * 65536)) << i;
  }
  // The call goes out as three texts, so the operands must stay on the stack from one text to the
  // next. Four pops follow, one for each integer read back.
  EXPECT_EQ(kit->inputs, (std::vector<std::string>{" currentPDFFile ", "1", " VPDFpagecropbox\n",
                                                   "pop\n", "pop\n", "pop\n", "pop\n"}));
  EXPECT_TRUE(kit->stack.items.empty());
}

TEST_F(PdfBridgePageBoxes, TheDefaultBoxAndThePageSize) {
  // Neither the page nor its root has a box here, so the size comes from the built-in 612 by 792.
  OnePage({});
  Fixed w = 0, h = 0;
  ASSERT_EQ(VPDFGetPageSize(1, &w, &h), 0);
  EXPECT_EQ(w, Fix(612));
  EXPECT_EQ(h, Fix(792));
  // The media box when the crop box is missing; the bounding box is the same query.
  OnePage({{"MediaBox", m.box(10, 10, 110, 60)}, {"Rotate", m.integer(270)}});
  // The box is 100 wide and 50 high; at 270 degrees it becomes (-60, 10, -10, 110), so the width
  // is -10 + 60 = 50 and the height 110 - 10 = 100.
  ASSERT_EQ(VPDFGetPageSize(1, &w, &h), 0);
  EXPECT_EQ(w, Fix(50));
  EXPECT_EQ(h, Fix(100));
  Fixed b[4];
  ASSERT_EQ(VPDFDocGetBoundingBox(1, &b[0], &b[1], &b[2], &b[3]), 0);
  EXPECT_EQ(b[0], Fix(-60));
  EXPECT_EQ(b[3], Fix(110));
}

// A failing operator leaves its own name on top of the stack instead of a number. The integer read
// then refuses, and the export answers -1 without writing an output.
TEST_F(PdfBridgePageBoxes, OperatorErrorsBecomeTheNonIntegerAnswer) {
  struct Case {
    const char* what;
    // Held as a function and run inside the loop, because each build replaces kit->file; built
    // while the table is set up, the last tree would serve every case.
    std::function<void()> build;
    short page;
    int error;
  } cases[] = {
      {"rotation 45", [&] { OnePage({{"Rotate", m.integer(45)}}); }, 1, pdfbridge::kRangeCheck},
      {"a parent that is no dictionary", [&] { OnePage({}); m.d->pages->dict["Kids"]->array[0]->dict["Parent"] = m.integer(3); },
       1, pdfbridge::kTypeCheck},
      {"out of kids", [&] { OnePage({}); }, 2, pdfbridge::kRangeCheck},
      {"kids not an array", [&] { OnePage({}); m.d->pages->dict["Kids"] = m.integer(1); }, 1,
       pdfbridge::kTypeCheck},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The failed operator's name stays on the stack, since only integers are popped, and the
    // errors add up. Both are cleared so that one round cannot answer for the next.
    kit->operatorErrors.clear();
    kit->stack.items.clear();
    c.build();
    int r = 0;
    std::vector<int32_t> b = Crop(c.page, &r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(b, std::vector<int32_t>(4, 7));  // untouched
    // Comparing the whole list also proves that the operator ran once and failed once.
    EXPECT_EQ(kit->operatorErrors, std::vector<int>{c.error});
  }
}

TEST_F(PdfBridgePageBoxes, TheWalkCountsPagesResolvesKidsAndCachesThem) {
  // root: [ p1, Pages(2)[ p2, ref 7 -> p3 ], p4 ]
  PdfObject* p1 = m.page({{"CropBox", m.box(0, 0, 1, 1)}});
  PdfObject* p2 = m.page({{"CropBox", m.box(0, 0, 2, 2)}});
  PdfObject* p3 = m.page({{"CropBox", m.box(0, 0, 3, 3)}});
  // p3 is reachable only through reference number 7, so the walk has to resolve it before it can
  // read the page.
  PdfObject* ref = m.indirect(7, p3);
  PdfObject* mid = m.pages({p2, ref}, 2);
  // m.pages links only kids that are dictionaries. Here the kid is a reference, so the link from
  // p3 up to its node has to be set by hand.
  p3->dict["Parent"] = mid;
  PdfObject* p4 = m.page({{"CropBox", m.box(0, 0, 4, 4)}});
  kit->file = m.file(m.pages({p1, mid, p4}, 4));
  for (short page = 1; page <= 4; ++page) {
    int r = 0;
    std::vector<int32_t> b = Crop(page, &r);
    ASSERT_EQ(r, 0) << page;
    // The right edge of each crop box equals the page's number, so this value tells which page the
    // walk arrived at.
    EXPECT_EQ(b[2], Fix(page));
  }
  EXPECT_EQ(mid->dict["Kids"]->array[1], p3);  // written back
  // The cache is keyed by object number, here the 7 given to the reference.
  EXPECT_EQ(m.d->cache.at(7), p3);
  // A reference to something that is no dictionary is a typecheck.
  mid->dict["Kids"]->array[1] = m.indirect(8, m.integer(1));
  int r = 0;
  // Page 3 is the second kid of the inner node, the slot just overwritten. Number 8 is not the
  // number cached above, so its target has to be looked up and its type checked.
  Crop(3, &r);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(kit->operatorErrors.back(), pdfbridge::kTypeCheck);
  // The walk's functions, directly.
  PdfObject* dict = nullptr;
  // Page 4 lies behind the inner node, whose Count of 2 stands for pages 2 and 3.
  EXPECT_EQ(Vpdfpagedict(kit->file, 4, &dict), 0);
  EXPECT_EQ(dict, p4);
  // The tree holds four pages, so 5 runs past the last kid and gives an error code instead of a
  // dictionary.
  EXPECT_EQ(Vpdfpagedict(kit->file, 5, &dict), pdfbridge::kRangeCheck);
  EXPECT_EQ(Vpdfdictval(kit->file, p4, kPdfType)->text, "Page");
  // Starts at 1 so that the 0 below must have been written: a page with no Rotate entry counts as
  // unrotated.
  int rotation = 1;
  EXPECT_EQ(Vpdfrotate(kit->file, 1, &rotation), 0);
  EXPECT_EQ(rotation, 0);
  double x1 = 0;
  EXPECT_EQ(Vpdfcropbox(kit->file, 2, nullptr, nullptr, &x1, nullptr, nullptr), 0);
  EXPECT_EQ(x1, 612);  // no media box anywhere: the default
}

// Page numbers start at 1 and every output pointer is required. The check is on calls and not just
// inputs, so even a look at the stack before the refusal would fail the case.
TEST_F(PdfBridgePageBoxes, BadArgumentsSendNothing) {
  OnePage({});
  Fixed v;
  EXPECT_EQ(VPDFDocGetCropBox(0, &v, &v, &v, &v), -1);
  EXPECT_EQ(VPDFDocGetCropBox(-3, &v, &v, &v, &v), -1);
  EXPECT_EQ(VPDFDocGetCropBox(1, &v, nullptr, &v, &v), -1);
  EXPECT_EQ(VPDFDocGetBoundingBox(1, &v, &v, &v, nullptr), -1);
  EXPECT_EQ(VPDFGetPageSize(1, nullptr, &v), -1);
  EXPECT_EQ(VPDFGetPageSize(0, &v, &v), -1);
  EXPECT_TRUE(kit->calls.empty());
}

// There are three outcomes: 162 for an empty stack, -1 for a top that is no integer, and 0 with
// the value stored. Only the last one sends a pop, so a refused object stays where it was and the
// caller's variable keeps its value.
TEST_F(PdfBridgePageBoxes, GetIntegerReadsPopsOrRefuses) {
  int v = 5;
  EXPECT_EQ(GetInteger(&v), 162);  // empty
  kit->tops.push_back({pdfbridge::StackTop::Other, 0});
  EXPECT_EQ(GetInteger(&v), -1);
  EXPECT_EQ(v, 5);
  EXPECT_TRUE(kit->inputs.empty());
  kit->tops.push_back({pdfbridge::StackTop::Integer, -42});
  EXPECT_EQ(GetInteger(&v), 0);
  EXPECT_EQ(v, -42);
  EXPECT_EQ(kit->inputs, std::vector<std::string>{"pop\n"});
}

TEST_F(PdfBridgePageBoxes, OpenCountSaveAndRestoreSendTheirSnippets) {
  // Queues the number that the opening script would leave behind: 0 when the file opened, -1 when
  // it did not.
  kit->tops.push_back({pdfbridge::StackTop::Integer, 0});
  const char* kept = VPDFDocOpen("/pdfs/a(b)\\c.pdf");
  EXPECT_EQ(kept, sCurrentPDFFile);
  EXPECT_STREQ(kept, "/pdfs/a(b)\\c.pdf");
  ASSERT_EQ(kit->inputs.size(), 2u);
  // The path's parentheses and backslash are escaped, or they would end or change the PostScript
  // string. PDFfile runs under stopped and gets a second try if the first fails. On success the
  // roll moves the file below the path and the mark, cleartomark and pop drop those two, def
  // stores the file and 0 is left. After two failures the name and the path are popped and -1 is
  // left.
  EXPECT_EQ(kit->inputs[0],
            "/currentPDFFile (/pdfs/a\\(b\\)\\\\c.pdf) mark 1 index {PDFfile} stopped\n{\n"
            " cleartomark mark 1 index () cvn {PDFfile} stopped\n {cleartomark pop pop -1}\n"
            " {counttomark 2 add 1 roll cleartomark pop def 0}\n ifelse\n}\n"
            "{counttomark 2 add 1 roll cleartomark pop def 0}\nifelse\n");
  EXPECT_EQ(kit->inputs[1], "pop\n");
  // Read access to the folder is granted before the script is sent, since the script itself opens
  // the file.
  EXPECT_EQ(kit->calls[0], "permit read /pdfs");

  kit->tops.push_back({pdfbridge::StackTop::Integer, -1});
  EXPECT_EQ(VPDFDocOpen("/pdfs/not.pdf"), nullptr);
  EXPECT_STREQ(sCurrentPDFFile, "/pdfs/not.pdf");  // kept all the same
  // With no queued answer and an empty stack the read gives 162, and that counts as a failed open
  // too.
  EXPECT_EQ(VPDFDocOpen("/pdfs/nothing-on-the-stack.pdf"), nullptr);

  kit->inputs.clear();
  EXPECT_EQ(VPDFDocOpen(nullptr), nullptr);
  // 256 characters are refused before a text goes out, while the 255 tried below are accepted.
  EXPECT_EQ(VPDFDocOpen(std::string(256, 'x').c_str()), nullptr);
  EXPECT_TRUE(kit->inputs.empty());
  kit->tops.push_back({pdfbridge::StackTop::Integer, 0});
  EXPECT_NE(VPDFDocOpen(("/" + std::string(254, 'x')).c_str()), nullptr);  // 255 fit

  kit->inputs.clear();
  kit->tops.push_back({pdfbridge::StackTop::Integer, 12});
  EXPECT_EQ(VPDFDocGetNumPages(), 12);
  // The queued 12 was used up by the first call. The count then falls back to 0 and no pop is
  // sent, which is why the list below has one pop for two queries.
  EXPECT_EQ(VPDFDocGetNumPages(), 0);  // no answer
  EXPECT_EQ(VPDFSave(), 0);
  EXPECT_EQ(VPDFRestore(), 0);
  EXPECT_EQ(kit->inputs, (std::vector<std::string>{"currentPDFFile PDFpagecount\n", "pop\n",
                                                   "currentPDFFile PDFpagecount\n",
                                                   "save /saveobj exch def \n",
                                                   " saveobj restore \n"}));
}

TEST(PdfBridgeFilePage, OptionsDefaultsAndFormats) {
  ScriptKit& kit = ScriptKit::Install();
  FilePageDevice* d = filepage_open("");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->fileName, "%%os%%jaws%03d.out");
  EXPECT_EQ(d->format, 1);
  EXPECT_EQ(d->dpi, 300);
  EXPECT_EQ(d->width, 612);
  EXPECT_EQ(d->height, 792);
  EXPECT_EQ(d->bits, 1);
  EXPECT_EQ(d->granularity, 0);
  EXPECT_EQ(d->writeWhite, 0);
  // The depth is shifted up by 23 bits and a constant that depends on it is added: depth 1 goes
  // with 5154, depth 8 with 4130.
  EXPECT_EQ(d->rasterFormat, (1 << 23) + 5154);
  EXPECT_EQ(kit.rasterFormat, d->rasterFormat);
  // Opening this device is also what registers the two box operators with the kit.
  EXPECT_EQ(kit.operators.count("VPDFpagebbox") + kit.operators.count("VPDFpagecropbox"), 2u);

  struct Case {
    const char* format;
    int code;
  } cases[] = {{"sun", 0},   {"tiffpackbits", 2}, {"tifflzw", 3}, {"tiffg3", 4}, {"tiffg4x", 5},
               {"tiff", 1},  {"tiff24nc", 1},     {"targa", 7},   {"jfif", 6},   {"hplj4", 8},
               {"png", 7}};  // unmatched: the previous format stays
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Options apply from left to right and a later one replaces an earlier one. Starting from
    // targa, code 7, shows that png changes nothing. tiffg4x still gives 5 and tiff24nc gives the
    // same 1 as tiff, so extra characters after a known name do not spoil the match.
    d = filepage_open((std::string(";format=targa;format=") + c.format).c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->format, c.code);
  }
  // A bare 2 is taken as inches, so the height is 2 * 72 = 144 points. The minus on the width is
  // dropped, and at 72 dpi 100 pixels and 100 points are the same length.
  d = filepage_open(";dpi=72;width=-100;height=2;bits=8;granularity=4;writewhite=1;"
                    "filename=/o/p%d;filename=");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->width, 100);
  EXPECT_EQ(d->height, 144);
  EXPECT_EQ(d->rasterFormat, (8 << 23) + 4130);
  EXPECT_STREQ(d->fileName, "%%os%%jaws%03d.out");
  EXPECT_EQ(filepage_open(";colour=1"), nullptr);
  // The option list has to begin with a semicolon; without it the open fails even though dpi is a
  // known option.
  EXPECT_EQ(filepage_open("dpi=72"), nullptr);
}

}  // namespace
