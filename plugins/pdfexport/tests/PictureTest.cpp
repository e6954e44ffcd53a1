// PDF pages placed in picture boxes, through vfhost's picture import
// driver and the real bridge; the fixtures are Ghostscript's and qpdf's
// (fixtures/make_pictures.sh), the rendering oracle poppler's pdftoppm.
#include <algorithm>
#include <array>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/Printing.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Collect.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Picture.h"
#include "glue/Records/Print.h"
#include "glue/Records/Xio.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Picture.h"
#include "pdfexport/PictureCallbacks.h"
#include "pdfexport/PictureColors.h"
#include "pdfexport/PicturePrint.h"
#include "pdfexport/Shell.h"
#include "vfhost/HostTest.h"
#include "vfhost/PrintJob.h"

// These tests enter through the plug-in's own activation, so its callbacks are registered as in
// real use.
extern "C" int32_t ADActivateCallback(void* record);

namespace {

using vfhost::host;

// The four characters 'PDF ' with a blank at the end, as a file type needs four.
constexpr OSType kPDF = 0x50444620;
const std::string kFixtures = PDF_PICTURE_FIXTURES;

// A file that cannot be opened gives an empty string and no error, so a missing output shows up in
// the caller's own checks.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A binary PPM (P6, maxval 255) as width, height and RGB bytes.
struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
// A file that cannot be opened gives a picture of 0 by 0 without bytes. Callers notice it when
// they compare the sizes.
Ppm ReadPpm(const std::string& path) {
  Ppm p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic;
  // Comment lines (Ghostscript writes one) before the numbers.
  for (in >> std::ws; in.peek() == '#'; in >> std::ws) in.ignore(1 << 20, '\n');
  in >> p.width >> p.height >> maxval;
  // Exactly one whitespace byte stands between maxval and the pixels. Skipping with std::ws would
  // also eat leading pixel bytes that happen to equal a blank, such as 0x20.
  in.get();
  p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
  return p;
}

// Calls of the bridge's state saving, counted around the plug-in's.
int gSaves = 0, gRestores = 0;
// The bridge's own pointers, to which the counting wrappers pass each call on. SetUp fills them
// after link, and before that the wrappers must not be called.
decltype(pdfb::VPDFSave) gRealSave = nullptr;
decltype(pdfb::VPDFRestore) gRealRestore = nullptr;
int CountingSave() {
  ++gSaves;
  return gRealSave();
}
int CountingRestore() {
  ++gRestores;
  return gRealRestore();
}

// The resolution a peer answers at base+2 (set: whether it says so), and
// an allocation failure it arms for the preview's first block.
Fixed gAnswer = 0;
uint8_t gAnswerSet = 0;
int gFailNextBlock = 0;  // the blocks that fail
// The resolution is written even when gAnswerSet is 0, so a test can show that the flag decides
// and not the value. With gAnswer at 0 the record stays as it came.
int32_t OnResolution(void* r) {
  auto* q = static_cast<PDFResolutionQuery*>(r);
  if (gAnswer) {
    q->horizontal = q->vertical = gAnswer;
    q->set = gAnswerSet;
  }
  // Armed from inside the import, because a failure armed before importPicture would hit whatever
  // the host allocates first.
  if (gFailNextBlock) cl::test::FailAllocations(0, gFailNextBlock);
  return 0;
}

// What the dialog was told (adfdcore 2092 with 0x20000001).
std::vector<int32_t> gStatuses;
int32_t RecordStatus(int32_t, int32_t message, int32_t, int32_t, int32_t status, void*) {
  if (message == 0x20000001) gStatuses.push_back(status);
  return 0;
}

// Loads the whole plug-in into the simulated host, with one current layout of one page. The
// plug-in's globals outlive a single test, so SetUp puts the import state back by hand, and
// TearDown checks that saves and restores of the interpreter state balance, after failed imports
// too.
class Picture : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    app_ = disk() + "/Applications";
    std::filesystem::create_directories(app_);
    // Set before link, so that plug-in code which runs during loading already sees the folder.
    model().applicationFolder = app_;
    gSaves = gRestores = 0;
    gAnswer = 0;
    gAnswerSet = 0;
    gFailNextBlock = 0;
    gStatuses.clear();
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = PDF_TEST_RESOURCES;
    ASSERT_TRUE(link("pdfexport", ADActivateCallback, o).setUp());
    if (vfhost::Plugin* p = host().plugin("pdfexport"); p && p->resFile > 0) UseResFile(p->resFile);
    // The bridge's pointers are copied just below, so a library that did not start has to end the
    // setup here.
    ASSERT_EQ(gInitedLibrary, 1);
    // The originals are kept before the wrappers go in. In the other order CountingSave would find
    // itself in gRealSave and call itself without end.
    gRealSave = pdfb::VPDFSave;
    gRealRestore = pdfb::VPDFRestore;
    pdfb::VPDFSave = CountingSave;
    pdfb::VPDFRestore = CountingRestore;
    // The peer is there in each test, but changes nothing until a test sets gAnswer or
    // gFailNextBlock.
    host().addFake(FourCC("PEER")).on(pdfcbcode + 2, OnResolution);
    vfhost::Project& p = model().newProject("Project");
    layout_ = &model().newLayout(p, "Layout");
    model().addPages(*layout_, {1});
    model().makeCurrent(layout_);
    // gImportPage counts pages from zero. In gReimportPage, -1 means that no page is waiting.
    gImportPage = 0;
    gReimportPage = -1;
    sJustCalledAfterImport = 0;
  }
  void TearDown() override {
    EXPECT_EQ(gSaves, gRestores) << "every saved interpreter state is restored";
    HostTest::TearDown();
  }
  // A fixture copied into the Documents folder under a name, with a Finder
  // type; its POSIX path.
  std::string Place(const std::string& fixture, const std::string& name, OSType type = kPDF,
                    OSType creator = FourCC("prvw")) {
    const std::string path = disk() + "/Documents/" + name;
    // Overwriting lets a test place the same name again, as Placed does for each shape in its
    // loop.
    std::filesystem::copy_file(kFixtures + "/" + fixture, path, std::filesystem::copy_options::overwrite_existing);
    FSSpec spec;
    EXPECT_EQ(cl::SpecFromPosix(path, &spec), noErr);
    FInfo info{};
    info.fdType = type;
    info.fdCreator = creator;
    FSpSetFInfo(&spec, &info);
    return path;
  }
  int32_t NewBox() { return model().addPictureBox(*layout_, 1, 1).ref; }
  vfhost::Box& BoxOf(int32_t ref) { return *model().box(ref); }
  std::string Run(const std::string& cmd) {
    // The parentheses make one redirection cover the whole command. Without them, in "gs ... |
    // grep -c Error || true" it would belong to the last "true" alone, and the count would be
    // lost.
    const std::string out = disk() + "/.cmd.txt";
    EXPECT_EQ(std::system(("(" + cmd + ") >" + out + " 2>&1").c_str()), 0) << cmd;
    return ReadFile(out);
  }
  // pdftoppm's rendering of page n at a resolution, without anti-aliasing.
  Ppm Poppler(const std::string& pdf, int page, int dpi) {
    // With -singlefile the output is base.ppm without a page number. The name is the same for each
    // call, so the picture is read before the next rendering replaces it.
    const std::string base = disk() + "/poppler";
    Run("pdftoppm -cropbox -r " + std::to_string(dpi) + " -aa no -aaVector no -f " + std::to_string(page) + " -l " +
        std::to_string(page) + " -singlefile '" + pdf + "' '" + base + "'");
    return ReadPpm(base + ".ppm");
  }
  std::string SlugBytes(int32_t box) {
    auto* s = model().slugs(BoxOf(box).slugs2);
    auto it = s ? s->find(PDFPictureSlug) : decltype(s->end()){};
    // A box without a slug set and a box without this slug both give an empty string. s is tested
    // first, so the placeholder iterator is not compared.
    return s && it != s->end() ? it->second : std::string();
  }
  void SetSlug(int32_t box, const std::string& bytes) { (*model().slugs(BoxOf(box).slugs2))[PDFPictureSlug] = bytes; }
  // The mode a callback is registered with at this moment. Mode 0 means switched off, and -1 keeps
  // a code that was never registered apart from it.
  int16_t Mode(int32_t code) {
    for (auto& r : host().plugin("pdfexport")->registrations)
      if (r.code == code) return int16_t(r.mode);
    return -1;
  }

  vfhost::Layout* layout_ = nullptr;

 private:
  std::string app_;
};

// Gives -1 for a tag that was not written, a value that none of the expected tags has.
int32_t TagOf(const vfhost::PictureImportResult& r, int16_t tag) {
  for (auto& t : r.tags)
    if (t.first == tag) return t.second;
  return -1;
}

TEST_F(Picture, FilesTakenByTypeOrSuffix) {
  // The type 'PDF ' is enough whatever the name. Any other type needs a name that ends in .pdf
  // with at least one character before it. Both count only when the host asks about 'PDF ', as the
  // last case shows.
  struct Case {
    OSType fileType, asked;
    const char* name;
    int16_t taken;
  } cases[] = {
      {kPDF, kPDF, "anything", 1},
      {FourCC("TEXT"), kPDF, "report.pdf", 1},
      {FourCC("TEXT"), kPDF, "REPORT.PDF", 1},  // names compare without case
      {FourCC("TEXT"), kPDF, ".pdf", 0},        // no longer than the suffix
      {FourCC("TEXT"), kPDF, "pdf", 0},
      {FourCC("TEXT"), kPDF, "report.pdfx", 0},
      {kPDF, FourCC("TIFF"), "report.pdf", 0},  // another import type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    checkfiletyperec r{};
    r.filetype = c.fileType;
    r.checktype = c.asked;
    cl::PSet(r.filename, c.name);
    const int32_t answer = fire(ADCB_CHECKFILETYPE, &r);
    EXPECT_EQ(r.istype, c.taken);
    // Only a file that is taken answers ADERR_HANDLED; a refused one answers 0 and has istype at
    // 0.
    EXPECT_EQ(answer, c.taken ? ADERR_HANDLED : 0);
  }
}

// Versions 1.0 to 1.4 are read, 1.5 refused: status 4 to the dialog while
// it exists, alert 31 otherwise; a zero byte before the header is skipped.
TEST_F(Picture, VersionsAcceptedAndRefused) {
  host().override<ad::G_adfdcore, 2092>(RecordStatus);
  struct Case {
    const char* fixture;
    bool dialog;  // the dialog's previews are quiet
    int16_t err;
    size_t alerts;
    std::vector<int32_t> statuses;
  } cases[] = {
      {"pages.pdf", false, 0, 0, {}},
      {"zero13.pdf", false, 0, 0, {}},
      {"v15.pdf", false, kPDFNoPicture, 1, {}},
      // The rendering and the bounding box each open the file.
      {"v15.pdf", true, kPDFNoPicture, 0, {kPDFStatusVersion, kPDFStatusVersion}},
      {"pages.pdf", true, 0, 0, {kPDFStatusOpened}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.dialog ? " in the dialog" : ""));
    gStatuses.clear();
    // A length byte of 0 empties the Pascal string, so no case starts with the file name that the
    // one before it left.
    gCurPDFFileNameStr[0] = 0;
    // Any non-null value marks the dialog as open. It is cleared right after the import and before
    // the assertions, so that a failing ASSERT cannot leave it set for the next test.
    gGetPDFDialogID = c.dialog ? reinterpret_cast<void*>(intptr_t(0x4000)) : nullptr;
    const size_t alerts = host().alerts().size();
    if (c.alerts) host().alertAnswers().push_back(1);
    const std::string path = Place(c.fixture, "f" + std::to_string(n++) + ".pdf");
    vfhost::PictureImportOptions o;
    o.quiet = c.dialog;
    vfhost::PictureImportResult r = importPicture(NewBox(), path, o);
    gGetPDFDialogID = nullptr;
    ASSERT_TRUE(r.taken);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.initResult, c.err);
    EXPECT_EQ(gStatuses, c.statuses);
    ASSERT_EQ(host().alerts().size() - alerts, c.alerts);
    if (c.alerts) {
      EXPECT_EQ(host().alerts().back().id, 22100);
    }
    // Tags and errors exclude each other: a refused file leaves no tags, and a rendered one has
    // some.
    EXPECT_EQ(r.tags.empty(), c.err != 0);
  }
}

TEST_F(Picture, Art5FilesRefusedWhileThePrintSettingIsZero) {
  const std::string path = Place("pages.pdf", "art.pdf", kPDF, FourCC("ART5"));
  // The same file goes in twice and only the setting differs. The alert's answer is queued for
  // setting 0 alone, since with 1 the import goes through.
  for (int16_t setting : {int16_t(0), int16_t(1)}) {
    SCOPED_TRACE(setting);
    model().printValue1462 = setting;
    if (setting == 0) host().alertAnswers().push_back(1);
    EXPECT_EQ(importPicture(NewBox(), path).err, setting == 0 ? kPDFNoPicture : 0);
  }
}

// The tags in order, the line code, and the page as pdftoppm draws it (the
// unrotated pages: the rotated one's size is checked below).
TEST_F(Picture, PagesRenderAsPopplerDoes) {
  const std::string path = Place("pages.pdf", "pages.pdf");
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    // The plug-in counts pages from zero and pdftoppm from one, so page 1 here is index 0 there.
    gImportPage = int16_t(page - 1);
    const int32_t box = NewBox();
    vfhost::PictureImportResult r = importPicture(box, path);
    ASSERT_EQ(r.err, 0);
    EXPECT_EQ(r.lineCode, pdfcbcode + 8);
    const Ppm want = Poppler(path, page, 72);
    ASSERT_EQ((std::vector<int16_t>{262, 282, 283, 256, 257, 258, 277, 338}), [&] {
      std::vector<int16_t> tags;
      for (auto& t : r.tags) tags.push_back(t.first);
      return tags;
    }());
    // In TIFF terms the picture is RGB with 8 bits in each of 4 samples, the fourth being alpha.
    // The two resolutions are 16.16 fixed point, so 72 dpi is 72 << 16.
    EXPECT_EQ(TagOf(r, 262), 2);
    EXPECT_EQ(TagOf(r, 282), 72 << 16);
    EXPECT_EQ(TagOf(r, 283), 72 << 16);
    EXPECT_EQ(TagOf(r, 256), want.width);
    EXPECT_EQ(TagOf(r, 257), want.height);
    EXPECT_EQ(TagOf(r, 258), 8);
    EXPECT_EQ(TagOf(r, 277), 4);
    EXPECT_EQ(TagOf(r, 338), 2);
    EXPECT_EQ(r.rows, want.height);
    const vfhost::Box& b = BoxOf(box);
    ASSERT_EQ(b.rasterWidth, want.width);
    ASSERT_EQ(b.rasterHeight, want.height);
    int worst = 0;
    // The raster has four bytes per pixel and the PPM three: pixel 1 compares raster bytes 4 to 6
    // with PPM bytes 3 to 5. Alpha is left out, and a difference of 2 per channel is allowed
    // between the two renderers.
    for (size_t i = 0, n = size_t(want.width) * size_t(want.height); i < n; ++i)
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(b.raster[4 * i + c]) - int(want.rgb[3 * i + c])));
    EXPECT_LE(worst, 2);
  }
}

// A peer's resolution counts only when it says it wrote one.
TEST_F(Picture, ResolutionFromAPeer) {
  const std::string path = Place("pages.pdf", "pages.pdf");
  gAnswer = 150 << 16;
  for (uint8_t set : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(set));
    // Both rounds write 150 dpi into the query. With the flag at 0 the picture must still come out
    // at 72, in the tags as well as in its size.
    gAnswerSet = set;
    vfhost::PictureImportResult r = importPicture(NewBox(), path);
    ASSERT_EQ(r.err, 0);
    const Ppm want = Poppler(path, 1, set ? 150 : 72);
    EXPECT_EQ(TagOf(r, 282), set ? 150 << 16 : 72 << 16);
    EXPECT_EQ(TagOf(r, 256), want.width);
    EXPECT_EQ(TagOf(r, 257), want.height);
  }
}

TEST_F(Picture, NothingRenderedForAMissingPageOrAnEmptyOne) {
  const std::string pages = Place("pages.pdf", "pages.pdf"), tiny = Place("tiny.pdf", "tiny.pdf");
  // The three pages have the indexes 0 to 2, so 3 is the first one past the end. The failed import
  // also puts gImportPage back to 0, and the imports after it start from the first page again.
  gImportPage = 3;  // of three pages
  vfhost::PictureImportResult r = importPicture(NewBox(), pages);
  EXPECT_EQ(r.err, kPDFNoPicture);
  EXPECT_TRUE(r.tags.empty());
  EXPECT_EQ(gImportPage, 0);
  r = importPicture(NewBox(), tiny);
  EXPECT_EQ(r.err, kPDFNoPicture);
  EXPECT_TRUE(r.tags.empty());
  // A size the 16-bit fields cannot hold is no picture either.
  gAnswer = 20000 << 16;
  gAnswerSet = 1;
  r = importPicture(NewBox(), pages);
  EXPECT_EQ(r.err, kPDFNoPicture);
  EXPECT_TRUE(r.tags.empty());
  gAnswer = 0;
  gImportPage = -1;  // imports switched off
  // Switched off is no error: the answer is 0, and the empty tag list is the only sign that
  // nothing was rendered.
  EXPECT_EQ(importPicture(NewBox(), pages).err, 0);
  EXPECT_TRUE(model().tiffTags.empty());
}

// Without the 32-bit block the page comes through the 16-bit buffer: the
// same lines, each channel from 5 bits, alpha 0 or 255.
TEST_F(Picture, SixteenBitPathWhenTheBlockCannotBeHad) {
  const std::string path = Place("pages.pdf", "pages.pdf");
  const int32_t full = NewBox(), half = NewBox();
  ASSERT_EQ(importPicture(full, path).err, 0);
  // Two refusals take away the 32-bit block and then the 16-bit one. The import ends with -108,
  // the Mac's code for full memory, and gPixelDepth at 0 says that there is no block of either
  // depth.
  gFailNextBlock = 2;  // neither depth
  EXPECT_EQ(importPicture(NewBox(), path).err, -108);
  EXPECT_EQ(gPixelDepth, 0);
  cl::test::FailAllocations(0, 0);
  // A single refusal takes only the 32-bit block, and the 16-bit request after it succeeds.
  gFailNextBlock = 1;
  vfhost::PictureImportResult r = importPicture(half, path);
  gFailNextBlock = 0;
  ASSERT_EQ(r.err, 0);
  EXPECT_EQ(gPixelDepth, 16);
  const vfhost::Box &a = BoxOf(full), &b = BoxOf(half);
  ASSERT_EQ(a.raster.size(), b.raster.size());
  // The table maps the 32 values of a 5-bit channel to bytes. A colour byte outside it would mean
  // that the line did not come through the 16-bit buffer.
  const std::vector<uint8_t> levels(sConv5to8, sConv5to8 + 32);
  for (size_t i = 0; i < b.raster.size(); ++i) {
    if (i % 4 == 3) {
      ASSERT_TRUE(b.raster[i] == 0 || b.raster[i] == 255) << i;
      continue;
    }
    ASSERT_NE(std::find(levels.begin(), levels.end(), b.raster[i]), levels.end()) << i;
    // 32 levels spread over 0 to 255 lie about 8 apart, so a channel cut to 5 bits stays within 8
    // of its full value.
    ASSERT_LE(std::abs(int(a.raster[i]) - int(b.raster[i])), 8) << i;
  }
}

// The unpacking of the bridge's 16-bit pixels, and the answer past the rows.
TEST_F(Picture, SixteenBitLinesUnpackIntoTheTagsOrder) {
  const uint16_t pixels[4] = {uint16_t(0x7FFF), uint16_t(0x8000 | 31 << 5), uint16_t(1 | 2 << 5 | 3 << 10),
                              uint16_t(0x8000 | 31 << 10)};
  // Bits 0 to 4 go to the first byte, 5 to 9 to the second and 10 to 14 to the third, while bit 15
  // becomes alpha 0 or 255. Values are scaled from 31 to 255: in the third pixel 3 gives 3 * 255 /
  // 31 = 24.7, so 25.
  const uint8_t want[16] = {255, 255, 255, 0, 0, 255, 0, 255, 8, 16, 25, 0, 0, 0, 255, 255};
  Ptr block = NewPtrClear(sizeof pixels);
  std::memcpy(block, pixels, sizeof pixels);
  // From here the plug-in's globals hold the block. DeInitPDFBitMap lets go of it and clears the
  // pointer at the end, so the test does not free it itself.
  gPixMapP = block;
  gPixelDepth = 16;
  // Four pixels of two bytes make a row of 8 bytes. With a single row, the second call below is
  // already past the end.
  gRowBytes = 8;
  gNumScanLines = 1;
  gScanLine = 0;
  uint8_t line[16];
  bitmapgetlinerec r{};
  r.line = line;
  EXPECT_EQ(GetPDFPixMapScanLine(&r), 0);
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(std::vector<uint8_t>(line, line + 16), std::vector<uint8_t>(want, want + 16));
  // The pattern shows that a call past the last row writes nothing: all 16 bytes must still be
  // 0xAA, with only err telling the caller.
  std::memset(line, 0xAA, sizeof line);
  GetPDFPixMapScanLine(&r);
  EXPECT_EQ(r.err, 69);
  EXPECT_EQ(std::count(line, line + 16, uint8_t(0xAA)), 16);
  DeInitPDFBitMap();
  EXPECT_EQ(gPixMapP, nullptr);
}

TEST_F(Picture, OneLineMoreThanTheRowsAnswers69) {
  const std::string path = Place("pages.pdf", "pages.pdf");
  vfhost::PictureImportResult r = importPicture(NewBox(), path, {}, 1);
  EXPECT_EQ(r.rows, 72);
  EXPECT_EQ(r.lastLineErr, 69);
}

TEST_F(Picture, SlugPageBytesSwappedUnderAnotherMarker) {
  // The second byte decides how the page is read. With 2 the high byte comes first, so 00 02 is
  // page 2; with 1 or 0 the low byte comes first, so 02 00 is page 2 as well.
  struct Case {
    std::string bytes;
    uint8_t has;
    int16_t page;
  } cases[] = {
      {std::string("\x02\x02\x00\x02", 4), 1, 2},
      {std::string("\x02\x01\x02\x00", 4), 1, 2},
      {std::string("\x00\x00\x01\x00", 4), 1, 1},
      {std::string("\x02\x02\x00", 3), 0, -9},  // too short to read
  };
  const int32_t box = NewBox();
  for (const Case& c : cases) {
    SetSlug(box, c.bytes);
    // Preset to a value that no slug here holds, so the short slug can be seen to leave the
    // caller's variable alone.
    int16_t page = -9;
    EXPECT_EQ(GetPDFSlugInfo(box, &page), c.has);
    EXPECT_EQ(page, c.page);
  }
}

// The first rendering writes the slug; the host's second import of the same
// box gets its picture data's page corrected.
TEST_F(Picture, FirstRenderingWritesTheSlugTheSecondCorrectsTheBox) {
  const std::string path = Place("pages.pdf", "pages.pdf");
  const int32_t box = NewBox();
  gImportPage = 1;
  ASSERT_EQ(importPicture(box, path).err, 0);
  // The slug stores the page counted from zero, high byte first, behind the marker bytes 02 02.
  EXPECT_EQ(SlugBytes(box), std::string("\x02\x02\x00\x01", 4));
  EXPECT_EQ(sJustCalledAfterImport, 1);
  vfhost::Box& b = BoxOf(box);
  // Each value differs from the one expected after the second import, so a field that was not
  // corrected shows.
  b.picturePage = 7;
  b.pictureFlags = 0x03;
  b.pictureChanged = 1;
  gImportPage = 1;
  ASSERT_EQ(importPicture(box, path).err, 0);
  // The box counts pages from one, so index 1 becomes 2. Of the flags 0x03 only the lowest bit
  // goes off, which leaves 0x02.
  EXPECT_EQ(b.picturePage, 2);
  EXPECT_EQ(b.pictureFlags, 0x02);
  EXPECT_EQ(b.pictureChanged, 0);
  EXPECT_EQ(sJustCalledAfterImport, 0);
  // A quiet import leaves the slug alone.
  const int32_t quiet = NewBox();
  vfhost::PictureImportOptions o;
  o.quiet = 1;
  ASSERT_EQ(importPicture(quiet, path, o).err, 0);
  EXPECT_EQ(SlugBytes(quiet), "");
}

TEST_F(Picture, BoundingBoxIsTheRotatedCropBox) {
  const std::string path = Place("pages.pdf", "pages.pdf");
  const std::string info = Run("pdfinfo -box -f 1 -l 3 '" + path + "'");
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    double x0, y0, x1, y1;
    int rot = 0;
    // pdfinfo pads the page number to a fixed width, so the four blanks fit one-digit pages only.
    const std::string crop = "Page    " + std::to_string(page) + " CropBox:";
    const size_t at = info.find(crop);
    ASSERT_NE(at, std::string::npos);
    std::sscanf(info.c_str() + at + crop.size(), "%lf %lf %lf %lf", &x0, &y0, &x1, &y1);
    const std::string rl = "Page    " + std::to_string(page) + " rot:";
    std::sscanf(info.c_str() + info.find(rl) + rl.size(), "%d", &rot);
    double l = x0, t = y0, r = x1, b = y1;
    // Turns the crop box about the origin and sorts its edges again. A box of 0 0 144 72 at 90
    // degrees gives l = 0, t = -144, r = 72, b = 0, that is 72 wide and 144 high.
    switch ((rot / 90) % 4) {
      case 1: l = y0, t = -x1, r = y1, b = -x0; break;
      case 2: l = -x1, t = -y1, r = -x0, b = -y0; break;
      case 3: l = -y1, t = x0, r = -y0, b = x1; break;
    }
    // An edge that the rotation put below zero moves to zero, and the opposite edge moves with it:
    // t = -144, b = 0 becomes t = 0, b = 144. The far edge must change first, while t still has
    // its old value. An edge above zero keeps its offset.
    if (l < 0) r -= l, l = 0;
    if (t < 0) b -= t, t = 0;
    gImportPage = int16_t(page - 1);
    vfhost::PictureImportResult res = importPicture(NewBox(), path);
    // The bounds are top, left, bottom, right in 16.16 fixed point, hence the order 1, 0, 3, 2 and
    // the factor 65536.
    EXPECT_EQ(res.bounds[1], Fixed(l * 65536));
    EXPECT_EQ(res.bounds[0], Fixed(t * 65536));
    EXPECT_EQ(res.bounds[3], Fixed(r * 65536));
    EXPECT_EQ(res.bounds[2], Fixed(b * 65536));
  }
}

TEST_F(Picture, PublishedImportFunctions) {
  const auto* slots = reinterpret_cast<ADWord*>(*host().published.at(pdffuncgrp).second.first);
  // The published block is an array of plain words, so the compiler cannot check these casts.
  // Index and signature have to match what the plug-in stores there.
  auto setOptions = reinterpret_cast<int32_t (*)(PDFImportOptionsRec*)>(slots[3]);
  auto numPages = reinterpret_cast<int32_t (*)(Handle, int32_t*)>(slots[4]);
  gImportPage = 5;
  // The record counts pages from one, so 0 is out of range. It is refused like a null record, and
  // the page 5 set above survives both calls.
  PDFImportOptionsRec o{0};
  model().extendedErrorReports.clear();
  EXPECT_EQ(setOptions(&o), 4);
  EXPECT_EQ(setOptions(nullptr), 4);
  EXPECT_EQ(gImportPage, 5);
  o.page = 3;
  EXPECT_EQ(setOptions(&o), 0);
  // Page 3 of the record is index 2.
  EXPECT_EQ(gImportPage, 2);
  // One report for each of the two refused calls, none for the accepted one.
  EXPECT_EQ(model().extendedErrorReports.size(), 2u);

  int32_t count = -1;
  EXPECT_EQ(numPages(nullptr, &count), 4);
  const std::string path = Place("pages.pdf", "pages.pdf");
  FSSpec spec;
  cl::SpecFromPosix(path, &spec);
  Handle file = model().xioFile(spec);
  EXPECT_EQ(numPages(file, nullptr), 5);
  EXPECT_EQ(numPages(file, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(ad::adxio_4099(file), 0) << "the file it opened is closed again";
  FSSpec gone;
  cl::SpecFromPosix(disk() + "/Documents/gone.pdf", &gone);
  Handle missing = model().xioFile(gone);
  // A file that is not there is no error: the answer is 0 and the count is set to 0. The preset -1
  // shows that the count is really written.
  count = -1;
  EXPECT_EQ(numPages(missing, &count), 0);
  EXPECT_EQ(count, 0);
}

// A stored page the file no longer has: the alert names file and page,
// 878 and 879 come on, and 879 puts them off; status 2 becomes 1.
TEST_F(Picture, MissingPages) {
  const std::string path = Place("pages.pdf", "pages.pdf");
  const int32_t box = NewBox();
  ASSERT_EQ(importPicture(box, path).err, 0);
  EXPECT_EQ(Mode(ADCB_PICSTATUS), 0);
  // The slug's page 5 counts from zero, so the alert speaks of page 6. The file has three pages.
  SetSlug(box, std::string("\x02\x02\x00\x05", 4));
  host().alertAnswers().push_back(1);
  adPrePicContentDeleteRec del{};
  del.box = box;
  fire(ADCB_PREPICCONTENTDELETE, &del);
  EXPECT_EQ(del.missing, 1);
  ASSERT_FALSE(host().alerts().empty());
  const std::string text = host().alerts().back().texts[0];
  EXPECT_NE(text.find("Page 6 of"), std::string::npos) << text;
  EXPECT_NE(text.find("pages.pdf"), std::string::npos) << text;
  EXPECT_EQ(Mode(ADCB_PICSTATUS), 7);
  EXPECT_EQ(Mode(ADCB_USAGEREIMPORTPICDONE), 7);
  adPicStatusRec st{};
  // The status is changed only for the time between the missing page and the end of the re-import.
  // The mode checks around this block show the callback coming on and going off again.
  st.box = box;
  st.filetype = kPDF;
  st.status = 2;
  fire(ADCB_PICSTATUS, &st);
  EXPECT_EQ(st.status, 1);
  advoidrec done{};
  fire(ADCB_USAGEREIMPORTPICDONE, &done);
  EXPECT_EQ(Mode(ADCB_PICSTATUS), 0);
  EXPECT_EQ(Mode(ADCB_USAGEREIMPORTPICDONE), 0);
  // A page that is there: the re-import renders it.
  SetSlug(box, std::string("\x02\x02\x00\x02", 4));
  gImportPage = 0;
  // The preset 9 shows that the callback writes 0 for a page that exists and does not merely leave
  // the field.
  del.missing = 9;
  fire(ADCB_PREPICCONTENTDELETE, &del);
  EXPECT_EQ(del.missing, 0);
  EXPECT_EQ(gImportPage, 2);
}

TEST_F(Picture, PictureInformationAndComparison) {
  const int32_t a = NewBox(), b = NewBox(), plain = NewBox();
  SetSlug(a, std::string("\x02\x02\x00\x01", 4));
  SetSlug(b, std::string("\x02\x02\x00\x02", 4));
  // A box without a slug still answers shown = 1, but with empty texts. The stored page 1 counts
  // from zero and is shown as 2.
  for (int32_t box : {a, plain}) {
    PicInfoRec r{};
    r.box = box;
    fire(ADCB_APPENDPICINFO, &r);
    EXPECT_EQ(r.shown, 1);
    EXPECT_EQ(std::string(cl::PView(r.label)), box == a ? "PDF Page" : "");
    EXPECT_EQ(std::string(cl::PView(r.value)), box == a ? "2" : "");
  }
  // A new file chosen in the dialog: its page goes into the slug.
  gFileOK = 1;
  gPDFChangedPage = 1;
  gImportPage = 3;
  PicInfoRec r{};
  r.box = a;
  fire(ADCB_APPENDPICINFO, &r);
  EXPECT_EQ(std::string(cl::PView(r.value)), "4");
  EXPECT_EQ(SlugBytes(a), std::string("\x02\x02\x00\x03", 4));
  EXPECT_EQ(gPDFChangedPage, 0);
  // SetUp does not reset gFileOK, so the test puts it back itself.
  gFileOK = 0;

  struct Case {
    int32_t one, two;
    uint8_t differ;
  } cases[] = {{a, plain, 1}, {plain, a, 1}, {a, a, 0}, {a, b, 1}, {plain, plain, 0}};
  // A slug on one side only counts as a difference in either order, two boxes without slugs count
  // as equal, and two slugs are compared by their page.
  for (const Case& c : cases) {
    ADComparePictureInfoRec cmp{};
    cmp.box1 = c.one;
    cmp.box2 = c.two;
    EXPECT_EQ(fire(ADCB_COMPAREPICTUREINFO, &cmp), c.differ ? ADERR_HANDLED : 0);
    EXPECT_EQ(cmp.differ, c.differ);
  }
}

TEST_F(Picture, ReimportPageFromTheContextAndPreviewSharing) {
  const int32_t box = NewBox(), other = NewBox(), plain = NewBox();
  SetSlug(box, std::string("\x02\x02\x00\x02", 4));
  SetSlug(other, std::string("\x02\x02\x00\x01", 4));
  // The context names the box, and its stored page 2 goes into gReimportPage. The sharing
  // callbacks and the rendering below both work from that value.
  adcxcontextobject object{0, 1, 104, FourCC("VBOX"), box};
  adcxcontextrec cx{};
  cx.event = 1;
  cx.object = &object;
  fire(ADCB_CXCONTEXT, &cx);
  EXPECT_EQ(gReimportPage, 2);
  for (int32_t b : {box, other, plain}) {
    adpreviewsharingrec s{};
    s.box = b;
    fire(ADCB_PREVIEWSHARING, &s);
    // Same page means that the stored page equals the waiting one. Only a box with a different
    // stored page may share, and a box without a slug gets neither mark.
    EXPECT_EQ(s.samePage, b == box ? 1 : 0);
    EXPECT_EQ(s.share, b == other ? 1 : 0);
  }
  // The next rendering takes that page and forgets it.
  const std::string path = Place("pages.pdf", "pages.pdf");
  // Set to the first page on purpose: the rendering still has the width of page 3, since the
  // waiting index 2 goes before gImportPage.
  gImportPage = 0;
  vfhost::PictureImportResult r = importPicture(NewBox(), path);
  EXPECT_EQ(TagOf(r, 256), Poppler(path, 3, 72).width);
  EXPECT_EQ(gReimportPage, -1);
}

TEST_F(Picture, ShowingErrorSwitchesItselfOff) {
  vfhost::Plugin* p = host().plugin("pdfexport");
  EXPECT_EQ(Mode(ADCB_SHOWINGERRORMESSAGE), 0);
  // The callback starts switched off, so its registration is turned on by hand for fire to reach
  // it. At the end codeSwitches shows that the callback has asked the host to turn it off again.
  for (auto& r : p->registrations)
    if (r.code == ADCB_SHOWINGERRORMESSAGE) r.mode = 7;
  adshowingerrorrec r{};
  r.show = 1;
  fire(ADCB_SHOWINGERRORMESSAGE, &r);
  EXPECT_EQ(r.show, 0);
  EXPECT_EQ(r.handled, 1);
  EXPECT_EQ(p->codeSwitches.at(ADCB_SHOWINGERRORMESSAGE), 0);
}

}  // namespace

namespace {

// A stand-in inventory for the bridge's colour and font lists.
std::vector<jawsColorInfo> gSpots;
size_t gSpotAt = 0;
int gProcessFlags = 0;
std::vector<std::string> gFonts;
size_t gFontAt = 0;
const jawsColorInfo* SpotAt() { return gSpotAt < gSpots.size() ? &gSpots[gSpotAt] : nullptr; }
// The comma operator rewinds the cursor first and then returns the entry there, so an empty list
// gives null at once. The pointer leads into gSpots and holds until that vector changes.
const jawsColorInfo* SpotBegin() { return gSpotAt = 0, SpotAt(); }
const jawsColorInfo* SpotNext() { return ++gSpotAt, SpotAt(); }
const jawsColorInfo* SpotEnd() { return nullptr; }
int SpotCount() { return int(gSpots.size()); }
int ProcessFlags() { return gProcessFlags; }
const char* FontAt() { return gFontAt < gFonts.size() ? gFonts[gFontAt].c_str() : nullptr; }
const char* FontBegin() { return gFontAt = 0, FontAt(); }
const char* FontNext() { return ++gFontAt, FontAt(); }
const char* FontEnd() { return nullptr; }
int FontCount() { return int(gFonts.size()); }

jawsColorInfo Spot(const std::string& name, int16_t kind, std::array<uint16_t, 4> c) {
  jawsColorInfo s{};
  s.kind = kind;
  std::copy(c.begin(), c.end(), s.components);
  // The record is zeroed first and the last byte is left out of the copy, so a name that is cut
  // still ends in a zero.
  std::strncpy(s.name, name.c_str(), sizeof s.name - 1);
  return s;
}

Handle HandleOf(const std::string& bytes) {
  Handle h = nullptr;
  PtrToHand(bytes.data(), &h, Size(bytes.size()));
  return h;
}
std::string BytesOf(Handle h) { return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string(); }

// Reads the slugs high byte first, whatever the machine's own order. Without the cast to uint8_t a
// byte like 0xFF would be extended as -1, and 00 FF would read as 0xFFFF.
uint16_t Be16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) << 8 | uint8_t(s[at + 1])); }
uint32_t Be32(const std::string& s, size_t at) { return uint32_t(Be16(s, at)) << 16 | Be16(s, at + 2); }

class PictureColors : public Picture {
 protected:
  // Replaces only the colour and font lists. Pages still open and render through the real bridge,
  // so a test can import a page and have these lists stored for it.
  void UseStandIn() {
    gSpots.clear();
    gFonts.clear();
    gProcessFlags = 0;
    pdfb::VPDFColorInfoBegin = SpotBegin;
    pdfb::VPDFColorInfoNext = SpotNext;
    pdfb::VPDFColorInfoEnd = SpotEnd;
    pdfb::VPDFColorInfoCount = SpotCount;
    pdfb::VPDFGetProcessColorFlags = ProcessFlags;
    pdfb::VPDFFontInfoBegin = FontBegin;
    pdfb::VPDFFontInfoNext = FontNext;
    pdfb::VPDFFontInfoEnd = FontEnd;
    pdfb::VPDFFontInfoCount = FontCount;
  }
  // The picture box's content slugs.
  std::map<uint32_t, std::string>& Content(int32_t box) { return *model().slugs(BoxOf(box).slugs); }
  // Counts and does not index, because Content(box)[id] would itself create an empty slug.
  bool Has(int32_t box, uint32_t id) { return Content(box).count(id) != 0; }
  int32_t Colors(int32_t box, uint8_t skip = 0) {
    adImportPictColorsRec r{};
    r.box = box;
    r.skip = skip;
    return fire(ADCB_IMPORTPICTCOLORS, &r);
  }
  // The pointer leads into the layout's vector of colours, so it must not be used after another
  // colour was added.
  const vfhost::Color* ColorNamed(const std::string& name) {
    for (const vfhost::Color& c : layout_->colors)
      if (c.name == name) return &c;
    return nullptr;
  }
};

// The process and spot-to-process sets from the bridge's inventory.
TEST_F(PictureColors, ProcessSetsFromTheInventory) {
  // Bits 1, 2, 4 and 8 follow the four components, cyan first: Red Spot has its second and third
  // component, so 2 + 4 = 6. Without any spot or colour flag the set becomes black, 8, and
  // registration gets 8 added to its 16. A spot without components sets no bit, but it keeps that
  // 8 away.
  struct Case {
    const char* what;
    std::vector<jawsColorInfo> spots;
    int flags;
    uint16_t process, toProcess;
  } cases[] = {
      {"registration only", {}, 16, 16 | 8, 0},
      {"nothing", {}, 0, 8, 0},
      {"cyan", {}, 1, 1, 0},
      {"a spot of no components", {Spot("Clear", 0, {0, 0, 0, 0})}, 0, 0, 0},
      {"a red spot", {Spot("Red Spot", 0, {0, 0xE8F5, 0xC28F, 0})}, 0, 0, 2 | 4},
      {"an RGB spot and black", {Spot("Blue", 1, {0, 0, 0xFFFF, 0})}, 8, 8, 4},
  };
  UseStandIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gSpots = c.spots;
    gProcessFlags = c.flags;
    const int32_t box = NewBox();
    EXPECT_EQ(Colors(box), 0);
    ASSERT_TRUE(Has(box, PDFProcessColorSlug));
    EXPECT_EQ(Be16(Content(box)[PDFProcessColorSlug], 0), c.process);
    EXPECT_EQ(Be16(Content(box)[PDFSpotToProcessSlug], 0), c.toProcess);
    const std::string names = Content(box)[PDFColorNameSlug];
    // A 32-bit count is followed by 128 bytes per name, each a C string filled up with zeros.
    ASSERT_EQ(names.size(), 4 + 128 * c.spots.size());
    EXPECT_EQ(Be32(names, 0), c.spots.size());
    for (size_t i = 0; i < c.spots.size(); ++i) {
      EXPECT_EQ(std::string(names.c_str() + 4 + 128 * i), c.spots[i].name);
      EXPECT_NE(ColorNamed(c.spots[i].name), nullptr) << "added to the document";
    }
    EXPECT_EQ(PDFColorInfoSlugCache::GetInstance().GetProcessColor(), c.process);
  }
  // A record that asks for no inventory keeps the host's answer alone.
  gSpots = {Spot("Red Spot", 0, {0, 0xE8F5, 0xC28F, 0})};
  const int32_t box = NewBox();
  Colors(box, 1);
  EXPECT_FALSE(Has(box, PDFColorNameSlug));
  // The length is given because a plain literal would end at its first zero byte and compare as
  // empty.
  EXPECT_EQ(Content(box)[PDFProcessColorSlug], std::string("\0\0", 2));
}

// A spot colour the host keeps under another name: 'VPDM' has the host's
// number, and it is found again.
TEST_F(PictureColors, MappedColours) {
  UseStandIn();
  model().colorStoredAs["Spot X"] = "Host Spot X";
  gSpots = {Spot("Spot X", 0, {0xFFFF, 0, 0, 0})};
  const int32_t box = NewBox();
  Colors(box);
  const vfhost::Color* c = ColorNamed("Host Spot X");
  ASSERT_NE(c, nullptr);
  const std::string m = Content(box)[PDFMappedColorSlug];
  // The count takes 4 bytes and the entry 136. The entry starts with a Pascal name in 128 bytes,
  // and the colour's number follows it, high byte first.
  ASSERT_EQ(m.size(), 4u + 136u);
  EXPECT_EQ(Be32(m, 0), 1u);
  EXPECT_EQ(m.substr(4, 7), std::string("\006Spot X"));
  EXPECT_EQ(int16_t(Be16(m, 4 + 128)), c->number);
  Str255 name;
  cl::PSet(name, "Spot X");
  EXPECT_EQ(FindMappedColorFromSlug(box, name), c->number);
  cl::PSet(name, "Other");
  // One answer, -4, stands for an unknown name, a null name and a box of 0.
  EXPECT_EQ(FindMappedColorFromSlug(box, name), -4);
  EXPECT_EQ(FindMappedColorFromSlug(box, nullptr), -4);
  EXPECT_EQ(FindMappedColorFromSlug(0, name), -4);
}

// Counts that claim more entries than the bytes hold read only those.
TEST_F(PictureColors, SlugCountsAreBoundedByTheirBytes) {
  const int32_t box = NewBox();
  // The count claims 32767 entries while the bytes hold one. Gold is in that entry; the search for
  // Silver goes past it and has to stop where the bytes end.
  std::string mapped("\x00\x00\x7F\xFF", 4);
  mapped += std::string("\004Gold") + std::string(123, '\0') + std::string("\x00\x09", 2) + std::string(6, '\0');
  Content(box)[PDFMappedColorSlug] = mapped;
  Str255 name;
  cl::PSet(name, "Gold");
  EXPECT_EQ(FindMappedColorFromSlug(box, name), 9);
  cl::PSet(name, "Silver");
  EXPECT_EQ(FindMappedColorFromSlug(box, name), -4);
  // This time 65536 names are claimed and one is there, so the callback must answer 1 and hand
  // over 128 bytes.
  std::string names("\x00\x01\x00\x00", 4);
  names += std::string("Gold") + std::string(124, '\0');
  Content(box)[PDFColorNameSlug] = names;
  adUpdatePictColorsRec r{};
  r.box = box;
  // The caller makes the handle empty and disposes of it; the callback only makes it grow.
  r.names = NewHandle(0);
  fire(ADCB_UPDATEPICTCOLORS, &r);
  EXPECT_EQ(r.count, 1);
  ASSERT_EQ(GetHandleSize(r.names), 128);
  EXPECT_STREQ(*r.names, "Gold");
  DisposeHandle(r.names);
}

TEST_F(PictureColors, FontNamesCutTo254Characters) {
  UseStandIn();
  gFonts = {"Helvetica", std::string(300, 'F'), "Times-Roman"};
  const int32_t box = NewBox();
  // Each name ends in a zero byte. The cut shortens only the name of 300 characters, and the one
  // behind it still follows whole.
  EXPECT_EQ(AddFontInformation(box), 0);
  EXPECT_EQ(Content(box)[PDFFontNameSlug],
            std::string("Helvetica") + '\0' + std::string(254, 'F') + '\0' + "Times-Roman" + '\0');
}

TEST_F(PictureColors, PictureUpdateCarriesTheCacheOntoPdfBoxesOnly) {
  UseStandIn();
  gSpots = {Spot("Red Spot", 0, {0, 0xE8F5, 0xC28F, 0})};
  const int32_t source = NewBox();
  Colors(source);
  const int32_t pdf = NewBox(), other = NewBox();
  BoxOf(pdf).pictureFileType = kPDF;
  BoxOf(other).pictureFileType = FourCC("TIFF");
  Content(other)[PDFProcessColorSlug] = std::string("\x00\x01", 2);
  // The record names nothing but the box, so what the PDF box receives can only be what
  // Colors(source) left in the cache.
  for (int32_t box : {pdf, other}) {
    ADUpdateDocPicRec r{};
    r.box = box;
    EXPECT_EQ(fire(ADCB_POSTPICUPDATE, &r), 0);
  }
  // A set of nothing is no value to carry.
  Content(source).erase(PDFProcessColorSlug);
  EXPECT_EQ(Content(pdf), Content(source));
  // The TIFF box keeps the one slug it had, with its old value, and gains none.
  EXPECT_EQ(Content(other).size(), 1u);
  EXPECT_EQ(Content(other)[PDFProcessColorSlug], std::string("\x00\x01", 2));
}

// The host's own list of the picture's custom colours comes first; a name
// without values makes the bridge's inventory the source.
TEST_F(PictureColors, HostListFirst) {
  UseStandIn();
  model().customColors["Gold"] = vfhost::CustomColor{true, {0, 0x3333, 0xFFFF, 0x1999}, ""};
  const int32_t box = NewBox();
  BoxOf(box).epsCustomNames = {"Gold"};
  // The host's 0x20 comes out as 1, cyan, in the slug. On this path there is no spot-to-process
  // slug, as the bridge's inventory is not asked.
  BoxOf(box).epsProcess = 0x20;
  Colors(box);
  const vfhost::Color* gold = ColorNamed("Gold");
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold->own.model, FourCC("VCMK"));
  EXPECT_EQ(gold->own.block.component[2], 0xFFFF);
  EXPECT_EQ(Be32(Content(box)[PDFColorNameSlug], 0), 1u);
  EXPECT_EQ(Be16(Content(box)[PDFProcessColorSlug], 0), 1);
  EXPECT_FALSE(Has(box, PDFSpotToProcessSlug));
  EXPECT_EQ(model().colourMenuRebuilds, (std::vector<int32_t>{-1}));

  const int32_t unknown = NewBox();
  // This name has no entry in customColors, so the inventory is used and gives Red Spot's 6.
  BoxOf(unknown).epsCustomNames = {"Nameless"};
  gSpots = {Spot("Red Spot", 0, {0, 0xE8F5, 0xC28F, 0})};
  Colors(unknown);
  EXPECT_EQ(Be16(Content(unknown)[PDFSpotToProcessSlug], 0), 6);
  EXPECT_NE(ColorNamed("Red Spot"), nullptr);
}

// With the bridge: the separation's name and alternate as pdfinfo's
// neighbours see them, and the font that pdffonts lists as not embedded.
TEST_F(PictureColors, SpotAndFontOfARenderedPage) {
  const std::string path = Place("spot.pdf", "spot.pdf");
  // The tools first confirm that the fixture still has what the test relies on: a font that is not
  // embedded and the named separation.
  const std::string fonts = Run("pdffonts '" + path + "'");
  ASSERT_NE(fonts.find("Helvetica"), std::string::npos);
  std::istringstream lines(fonts);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Helvetica", 0) == 0) {
      std::istringstream w(line);
      std::string name, type1, type2, enc, emb;
      // pdffonts writes the type as two words, as in Type 1, so the mark for embedding is the
      // fifth word of the line.
      w >> name >> type1 >> type2 >> enc >> emb;
      EXPECT_EQ(emb, "no") << line;
    }
  ASSERT_NE(Run("qpdf --json '" + path + "'").find("PANTONE 185 C"), std::string::npos);
  const int32_t box = NewBox();
  ASSERT_EQ(importPicture(box, path).err, 0);
  const vfhost::Color* c = ColorNamed("PANTONE 185 C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->own.model, FourCC("VCMK"));
  const double want[4] = {0, 0.91, 0.76, 0};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(c->own.block.component[k] / 65535.0, want[k], 0.01) << k;
  const std::string names = Content(box)[PDFColorNameSlug];
  ASSERT_GE(names.size(), 4u + 128u);
  EXPECT_EQ(Be32(names, 0), 1u);
  EXPECT_STREQ(names.c_str() + 4, "PANTONE 185 C");
  EXPECT_EQ(Content(box)[PDFFontNameSlug], std::string("Helvetica") + '\0');
}

}  // namespace

namespace {

// The colour of a name, with the next block refused: the array that the
// name goes into cannot grow.
int16_t FailingLookup(const uint8_t* name) {
  cl::test::FailAllocations(0, 1);
  for (const vfhost::Color& c : vfhost::model().layoutOfColors(nullptr)->colors)
    if (c.name == cl::PView(name)) return c.number;
  return -4;
}

class PicturePrint : public PictureColors {
 protected:
  // A box on page 1 showing page `page` of pages.pdf, placed at (left, top)
  // of its page by its transform (none when `transform` is false).
  int32_t Placed(int16_t page, Fixed left, Fixed top, bool transform = true) {
    path_ = Place("pages.pdf", "pages.pdf");
    const int32_t box = NewBox();
    // The index counts from zero: Placed(0, ...) shows what pdftoppm calls page 1.
    gImportPage = page;
    EXPECT_EQ(importPicture(box, path_).err, 0);
    vfhost::Box& b = BoxOf(box);
    b.page = 1;
    // The frame is top, left, bottom, right in 16.16 fixed point. It is always 144 wide and 72
    // high, which is the size of the first page.
    b.frame[0] = top;
    b.frame[1] = left;
    b.frame[2] = top + (72 << 16);
    b.frame[3] = left + (144 << 16);
    // The matrix below is filled in either way, so hasTransform alone decides whether the
    // placement is written.
    b.hasTransform = transform;
    b.transform = xform{0, 0x10000, 0, 0, 0x10000, left, top};
    return box;
  }
  // The current layout printed by the simulator into a file; its text.
  std::string Print() {
    const std::string out = disk() + "/Documents/job.ps";
    PMPrintSession session = nullptr;
    PMPageFormat format = nullptr;
    PMPrintSettings settings = nullptr;
    PMCreateSession(&session);
    PMCreatePageFormat(&format);
    PMCreatePrintSettings(&settings);
    CFStringRef p = CFStringCreateWithCString(nullptr, out.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, false);
    PMSessionSetDestination(session, settings, kPMDestinationFile, nullptr, url);
    CFRelease(url);
    CFRelease(p);
    // The host gets the format and settings before addoc_496 prints with them, and both are
    // released only when the job has ended.
    ad::adprint_4690(format, settings);
    EXPECT_EQ(ad::addoc_496(0, 0, 0, 0), 0);
    PMRelease(settings);
    PMRelease(format);
    PMRelease(session);
    return ReadFile(out);
  }
  size_t TempEPSFiles() {
    size_t n = 0;
    // Counts the translated pages left on disk. A folder that does not exist counts as none.
    const std::string temp = model().applicationFolder + "/jaws/temp";
    if (std::filesystem::exists(temp))
      for (auto& e : std::filesystem::directory_iterator(temp)) n += e.path().extension() == ".eps";
    return n;
  }
  std::string path_;
};

size_t Find(const std::string& s, const std::string& what, size_t from = 0) { return s.find(what, from); }

// The placement around the page's EPS in composite, in order; the page's
// PostScript runs in Ghostscript and shows the page where the box is.
TEST_F(PicturePrint, CompositeJobShowsThePageWhereTheBoxIs) {
  Placed(0, 50 << 16, 100 << 16);
  const std::string ps = Print();
  const std::vector<std::string> order = {"epS\n", "/showpage {} def\n", "0 72 translate\n", "1 -1 scale\n",
                                          "[1 0 0 1 50 -100 ] concat\n", "0 0 72 144 F rc u np\n", "epR\n"};
  size_t at = 0;
  for (const std::string& s : order) {
    SCOPED_TRACE(s);
    // Each search starts where the last one matched, so the pieces have to appear in this order.
    // The first two coordinate lines turn the page's 72 points of height upside down, and the
    // box's top of 100 appears as -100 in the matrix.
    at = Find(ps, s, at);
    ASSERT_NE(at, std::string::npos);
  }
  EXPECT_EQ(Find(ps, "clip newpath"), std::string::npos) << "a rectangle is not clipped";
  EXPECT_EQ(Find(ps, "mark\n"), std::string::npos);
  EXPECT_EQ(TempEPSFiles(), 0u);
  const std::string job = disk() + "/Documents/job.ps";
  // Counts the lines in which Ghostscript reports an error. grep ends with status 1 when it counts
  // none, and "|| true" keeps that from failing the check in Run.
  EXPECT_EQ(Run("gs -q -dBATCH -dNOPAUSE -dSAFER -dSHORTERRORS -sDEVICE=nullpage '" + job + "' 2>&1 | grep -c Error || true"),
            "0\n");
  // At 72 dpi one pixel is one point, so the box at (50, 100) starts at pixel column 50 of row
  // 100. The first pixel of the source is compared with printed pixel 100 * 612 + 50 = 61250.
  Run("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile='" + disk() + "/printed.ppm' '" + job + "'");
  const Ppm printed = ReadPpm(disk() + "/printed.ppm"), source = Poppler(path_, 1, 72);
  ASSERT_EQ(printed.width, 612);
  int worst = 0;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(printed.rgb[(size_t(100 + y) * 612 + size_t(50 + x)) * 3 + c]) -
                                         int(source.rgb[(size_t(y) * size_t(source.width) + size_t(x)) * 3 + c])));
  EXPECT_LE(worst, 3);
}

TEST_F(PicturePrint, WithoutATransformOnlyThePage) {
  Placed(0, 50 << 16, 100 << 16, false);
  const std::string ps = Print();
  EXPECT_EQ(Find(ps, "epS\n/showpage"), std::string::npos);
  EXPECT_EQ(Find(ps, "concat"), std::string::npos);
  EXPECT_NE(Find(ps, "%!PS-Adobe-3.0 EPSF"), std::string::npos) << "the translated page is there";
}

TEST_F(PicturePrint, ShapesThatAreNoRectangleClip) {
  struct Case {
    uint8_t kind;
    bool clipped;
  } cases[] = {{0, false}, {4, false}, {5, true}, {11, true}, {12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    const int32_t box = Placed(0, 50 << 16, 100 << 16);
    BoxOf(box).shapeKind = c.kind;
    const std::string ps = Print();
    const size_t clip = Find(ps, "clip newpath\n");
    EXPECT_EQ(clip != std::string::npos, c.clipped);
    if (c.clipped) {
      // The path follows the frame's corners: 50 + 144 = 194 on the right and 100 + 72 = 172 at
      // the bottom.
      EXPECT_NE(Find(ps, "newpath 50 100 moveto\n194 100 lineto\n194 172 lineto\n50 172 lineto\nclip newpath"),
                std::string::npos);
    }
    // A box left on the page would print again with the next case and bring its clip along.
    model().removeBox(box);
  }
}

// Separations: the plate's arrays and number before the placement, one
// pass per plate, and a job that runs.
TEST_F(PicturePrint, SeparatedJobRuns) {
  Placed(0, 50 << 16, 100 << 16);
  // This bit turns separations on. The job itself then sets gPrintingPDFSeparations and the bit
  // 0x80 that the next lines check.
  layout_->printVars[8] |= 0x40;
  const std::string ps = Print();
  EXPECT_EQ(gPrintingPDFSeparations, 1);
  EXPECT_EQ(model().printOptionWord & 0x80, 0x80);
  const std::vector<std::string> order = {"\nepS\nmark\n/showpage {} def\n", "T\n[][]5 epsdict begin epsetup\n",
                                          "70 dict begin\n/showpage {} def /copypage {} def np\nF stovp 0 H\n",
                                          "0 0 72 144 F rc u np\n", "end\nend\nepR\n"};
  size_t at = 0;
  for (const std::string& s : order) {
    SCOPED_TRACE(s);
    at = Find(ps, s, at);
    ASSERT_NE(at, std::string::npos);
  }
  size_t passes = 0;
  // The step of one moves the search off the match just found; without it the loop would find the
  // same place forever.
  for (size_t p = 0; (p = Find(ps, "F stovp 0 H", p)) != std::string::npos; ++p) ++passes;
  EXPECT_EQ(passes, 4u);  // cyan, magenta, yellow, black
  // The last plate's number stays behind after the job, and black is plate 1.
  EXPECT_EQ(gCurPrintColor, 1);
  const std::string job = disk() + "/Documents/job.ps";
  EXPECT_EQ(Run("gs -q -dBATCH -dNOPAUSE -dSAFER -dSHORTERRORS -sDEVICE=nullpage '" + job + "' 2>&1 | grep -c Error || true"),
            "0\n");
  EXPECT_EQ(TempEPSFiles(), 0u);
}

TEST_F(PicturePrint, PlatesAPageContributesTo) {
  const int32_t box = NewBox();
  // The process set alone decides here: bit 1 reaches plate 5, cyan, and neither plate 6 nor
  // black's plate 1.
  Content(box)[PDFProcessColorSlug] = std::string("\x00\x01", 2);  // cyan only
  EXPECT_TRUE(PDFContributesToPlate(box, 5));
  EXPECT_FALSE(PDFContributesToPlate(box, 6));
  EXPECT_FALSE(PDFContributesToPlate(box, 1));
  // A spot colour that prints on black brings it to plate 1.
  vfhost::Color& spot = layout_->colors.emplace_back();
  spot.number = 40;
  spot.name = "Ink";
  spot.properties.insert(0x10000);
  std::string names("\x00\x00\x00\x01", 4);
  names += std::string("Ink") + std::string(125, '\0');
  // The page's spot colours are taken from this slug by name. The new colour in the layout brings
  // plates 1 and 40 only once the page is said to use it.
  Content(box)[PDFColorNameSlug] = names;
  EXPECT_TRUE(PDFContributesToPlate(box, 1));
  EXPECT_TRUE(PDFContributesToPlate(box, 40)) << "its own plate";
  EXPECT_FALSE(PDFContributesToPlate(box, 41));
  // Registration prints on every plate, so plate 41, refused just above, now counts.
  Content(box)[PDFProcessColorSlug] = std::string("\x00\x10", 2);  // registration
  EXPECT_TRUE(PDFContributesToPlate(box, 41));
}

TEST_F(PicturePrint, ColourArraysAndTheirFailure) {
  vfhost::Color& ink = layout_->colors.emplace_back();
  ink.number = 40;
  // The parentheses make the escaping visible, since they also delimit a PostScript string.
  ink.name = "Gold (1)";
  ink.properties = {0x6A};
  Str255 name;
  cl::PSet(name, "Gold (1)");
  printvars vars{};
  // Both arrays start as an empty pair of brackets. An entry goes in front of the closing one,
  // which the call names as its first argument.
  Handle all = HandleOf("[]"), plates = HandleOf("[]");
  // On the colour's own plate both arrays get the name. On plate 5 only the list of all colours
  // grows, and it takes the same name a second time.
  gCurPrintColor = 40;
  EXPECT_EQ(AddColorToPostScriptColorArray(']', name, vars, nullptr, all, plates), 0);
  EXPECT_EQ(BytesOf(all), "[(Gold \\(1\\))]");
  EXPECT_EQ(BytesOf(plates), "[(Gold \\(1\\))]");
  gCurPrintColor = 5;
  EXPECT_EQ(AddColorToPostScriptColorArray(']', name, vars, nullptr, all, plates), 0);
  EXPECT_EQ(BytesOf(all), "[(Gold \\(1\\))(Gold \\(1\\))]");
  EXPECT_EQ(BytesOf(plates), "[(Gold \\(1\\))]");
  vars.bytes[9] = 1;  // spot colours as process: a plain spot is left out
  EXPECT_EQ(AddColorToPostScriptColorArray(']', name, vars, nullptr, all, plates), 0);
  EXPECT_EQ(BytesOf(plates), "[(Gold \\(1\\))]");
  vars.bytes[9] = 0;
  cl::test::FailAllocations(0, 1);
  EXPECT_EQ(AddColorToPostScriptColorArray(']', name, vars, nullptr, all, plates), -108);
  cl::test::FailAllocations(0, 0);
  DisposeHandle(all);
  DisposeHandle(plates);

  // In the stream: an entry that cannot grow drops both arrays.
  const int32_t box = Placed(0, 50 << 16, 100 << 16);
  std::string names("\x00\x00\x00\x01", 4);
  names += std::string("Gold (1)") + std::string(120, '\0');
  Content(box)[PDFColorNameSlug] = names;
  layout_->printVars[8] |= 0x40;
  const std::string ps = Print();
  // The plate's array comes first and the list of all colours second, then the plate number. On
  // plate 5 the first is empty.
  EXPECT_NE(Find(ps, "T\n[][(Gold \\(1\\))]5 epsdict begin epsetup\n"), std::string::npos);
  // Its own plate takes it into the plate array too.
  ink.spot = true;
  EXPECT_NE(Find(Print(), "T\n[(Gold \\(1\\))][(Gold \\(1\\))]40 epsdict begin epsetup\n"), std::string::npos);
  // An entry that cannot grow the array drops both.
  host().override<ad::G_adcolor, 5014>(FailingLookup);
  const std::string dropped = Print();
  // The job goes on with two empty arrays, where one filled array alone would not match the other.
  EXPECT_NE(Find(dropped, "T\n[]\n[]\n40 epsdict begin epsetup\n"), std::string::npos);
}

TEST_F(PicturePrint, ConfigurationRecord) {
  Placed(0, 0, 0);
  ASSERT_NE(pdfb::VPDFDocOpen(path_.c_str()), nullptr);
  struct Case {
    // Printing an EPS and printing separations each add the same bit: 0x4C + 0x10 = 0x5C.
    uint8_t eps, separations, byte829;
  } cases[] = {{0, 0, 0x4C}, {1, 0, 0x5C}, {0, 1, 0x5C}};
  for (const Case& c : cases) {
    doingEPS = c.eps;
    gPrintingPDFSeparations = c.separations;
    vpdfPrintConfigRec r;
    // Filled with a pattern, so a field that the function does not set shows as 0x55 and not as a
    // harmless zero.
    std::memset(&r, 0x55, sizeof r);
    EXPECT_EQ(SetPrintConfigurations(1, &r), 0);
    EXPECT_EQ(r.size, 832);
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.reserved, -1);
    EXPECT_EQ(r.level, 3);
    // The argument counts pages from zero and the record from one, so 1 becomes 2. The second page
    // is upright, 72 by 144 points.
    EXPECT_EQ(r.page, 2);
    EXPECT_EQ(r.width, 72 << 16);
    EXPECT_EQ(r.height, 144 << 16);
    EXPECT_EQ(r.flags1, 0xC0);
    EXPECT_EQ(r.flags2, c.byte829);
    EXPECT_EQ(std::string(r.fileName).rfind(model().applicationFolder + "/jaws/temp/VPDF", 0), 0u) << r.fileName;
    EXPECT_EQ(r.epsDir[0], 0);
  }
  // SetUp does not reset these two, so the test does it for those that follow.
  doingEPS = gPrintingPDFSeparations = 0;
  std::filesystem::remove(CurrentTempEPSPath());
}

// Short of memory, the copy block halves, but not below 512 bytes.
TEST_F(PicturePrint, CopyBlockHalvesWhenMemoryIsShort) {
  const std::string path = disk() + "/Documents/big.eps";
  std::ofstream(path, std::ios::binary) << std::string(40000, 'x');
  FSSpec spec;
  cl::SpecFromPosix(path, &spec);
  Str255 hfs;
  ad::adfile_4049(hfs, spec.vRefNum, spec.parID, spec.name, 1);
  // Each refusal halves the block: after two of them 32768 has become 8192. Twenty outlast the
  // seven sizes from 32768 down to 512, so the call gives up with -108.
  struct Case {
    int failures;
    int64_t block;
  } cases[] = {{0, 32768}, {2, 8192}, {20, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failures);
    const size_t mark = log().mark();
    model().printStream.clear();
    cl::test::FailAllocations(1, c.failures);  // the file's handle first
    EXPECT_EQ(PDFPostSendFile(hfs, 0), c.failures >= 20 ? -108 : 0);
    cl::test::FailAllocations(0, 0);
    int64_t first = -1;
    for (size_t i = mark; i < log().entries().size(); ++i)
      if (log().entries()[i].name == "adutility 2028" && first < 0) first = log().entries()[i].args.back();
    // The last argument of the first send is the block's size. 40000 bytes do not fit one block of
    // either size, so the total shows that the rest was sent too.
    if (c.failures < 20) {
      EXPECT_EQ(first, c.block);
      EXPECT_EQ(model().printStream.size(), 40000u);
    }
  }
  // The second argument decides about the file: 0 leaves it where it is, and 1 removes it after
  // sending.
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(PDFPostSendFile(hfs, 1), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PicturePrint, FontsColoursAndSmallCallbacks) {
  UseStandIn();
  gFonts = {"Helvetica", "Times-Roman"};
  gSpots = {Spot("Red Spot", 0, {0, 0xE8F5, 0xC28F, 0})};
  const int32_t box = Placed(0, 0, 0);
  addopicprintoprec fonts{};
  fonts.opcode = 0;
  fonts.box = box;
  fonts.output = NewHandle(0);
  EXPECT_EQ(fire(ADCB_DOPICPRINTOP, &fonts), 0);
  EXPECT_EQ(fonts.done, 1);
  // The names come out as Pascal strings with octal lengths in front, 011 for 9 and 013 for 11
  // characters.
  EXPECT_EQ(BytesOf(fonts.output), "\011Helvetica\013Times-Roman");
  DisposeHandle(fonts.output);
  addopicprintoprec colours{};
  colours.opcode = 1;
  colours.box = box;
  colours.output = NewHandle(0);
  EXPECT_EQ(fire(ADCB_DOPICPRINTOP, &colours), 0);
  EXPECT_EQ(colours.valid, 1);
  EXPECT_EQ(colours.process, 0);
  // The colours come out as 16-bit numbers without a count, so one colour makes 2 bytes.
  ASSERT_EQ(GetHandleSize(colours.output), 2);
  EXPECT_EQ(*reinterpret_cast<int16_t*>(*colours.output), ColorNamed("Red Spot")->number);
  DisposeHandle(colours.output);
  // Without a slug, and without a file.
  const int32_t plain = NewBox();
  addopicprintoprec none{};
  none.opcode = 0;
  none.box = plain;
  // The file is looked at before the slug. Without one the answer is -43, the Mac's code for a
  // file not found. With a borrowed file the missing font slug shows, and the answer is 1.
  EXPECT_EQ(fire(ADCB_DOPICPRINTOP, &none), -43);
  BoxOf(plain).pictureFile = BoxOf(box).pictureFile;
  EXPECT_EQ(fire(ADCB_DOPICPRINTOP, &none), 1);
  EXPECT_EQ(none.header.result, 1);

  adallowtransparencyrec allow{};
  fire(ADCB_ALLOWTRANSPARENCY, &allow);
  EXPECT_EQ(allow.allowed, 1);
  for (OSType t : {kPDF, FourCC("TIFF")}) {
    adimagetransparentrec im{};
    im.filetype = t;
    // Both marks start at 1, so the PDF has its mark cleared while the TIFF keeps it.
    im.transparent[0] = im.transparent[1] = 1;
    fire(ADCB_IMAGETRANSPARENT, &im);
    EXPECT_EQ(im.transparent[0], t == kPDF ? 0 : 1);
  }
  // The callback has to read the separation bit from the print variables itself, as no job runs
  // here to do it.
  model().printVars[8] = 0x40;
  adlauncheepsrec eps{};
  fire(ADCB_LAUNCHEPS, &eps);
  EXPECT_EQ(doingEPS, 1);
  EXPECT_EQ(gPrintingPDFSeparations, 1);
  EXPECT_EQ(model().printOptionWord & 0x80, 0x80);
  int16_t plate = 6;
  adsetplaterec set{};
  // The record carries a pointer to the plate number, and the callback takes over the value behind
  // it.
  set.plate = &plate;
  fire(ADCB_SETPLATE, &set);
  EXPECT_EQ(gCurPrintColor, 6);
}

// An EPS save of the page: the translation is asked for with the EPS
// export's bit, and the file runs.
TEST_F(PicturePrint, EpsSaveOfAPage) {
  Placed(0, 50 << 16, 100 << 16);
  const std::string eps = disk() + "/Documents/page.eps";
  EXPECT_EQ(vfhost::SaveEPS(1, eps), 0);
  EXPECT_EQ(doingEPS, 1);
  const std::string ps = ReadFile(eps);
  // The matrix is the one that the printed job has for the same placement.
  EXPECT_NE(Find(ps, "[1 0 0 1 50 -100 ] concat\n"), std::string::npos);
  EXPECT_EQ(Run("gs -q -dBATCH -dNOPAUSE -dSAFER -dSHORTERRORS -sDEVICE=nullpage '" + eps + "' 2>&1 | grep -c Error || true"),
            "0\n");
  EXPECT_EQ(TempEPSFiles(), 0u);
}

}  // namespace
