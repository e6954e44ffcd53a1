// The print-stream callbacks, fired through the host as the print job
// fires them, and what they write into the stream; then whole exports
// checked with poppler's and qpdf's readers and Ghostscript.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Print.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/Export.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Links.h"
#include "pdfexport/Prefs.h"
#include "pdfexport/PrintStream.h"
#include "pdfexport/Shell.h"
#include "vfhost/Fakes.h"
#include "vfhost/HostTest.h"
#include "vfhost/Model.h"
#include "vfhost/PrintJob.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

using vfhost::host;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PrintStream : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The application's folder, where the private temporary folder lies,
    // on the test's own disk: tests running at once must not share it.
    model().applicationFolder = disk() + "/Applications";
    std::filesystem::create_directories(model().applicationFolder);
  }
  void Start() {
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = PDF_TEST_RESOURCES;
    ASSERT_TRUE(link("pdfexport", ADActivateCallback, o).setUp());
    if (vfhost::Plugin* p = host().plugin("pdfexport"); p && p->resFile > 0) UseResFile(p->resFile);
  }
  vfhost::Layout& Open(const std::vector<int>& perSpread = {1, 1, 1}) {
    vfhost::Project& p = model().newProject("Project");
    vfhost::Layout& l = model().newLayout(p, "Layout");
    model().addPages(l, perSpread);
    model().makeCurrent(&l);
    layout_ = &l;
    return l;
  }
  // An empty text box on page 1 framed (72, 72) to (400, 400), and its
  // text's visible characters and hidden items appended at the end.
  vfhost::Box& FramedTextBox(vfhost::Layout& l) {
    vfhost::Box& b = model().addTextBox(l, "");
    b.page = 1;
    b.frame[0] = 72 << 16;
    b.frame[1] = 72 << 16;
    b.frame[2] = 400 << 16;
    b.frame[3] = 400 << 16;
    return b;
  }
  void AppendVisible(vfhost::Box& b, const std::string& t) {
    model().insertText(*b.story, int32_t(GetHandleSize(b.story->text)), t.data(), int32_t(t.size()), 0);
  }
  void AppendHidden(vfhost::Box& b, int32_t kind, const std::string& data) {
    Handle text = b.story->text;
    ASSERT_EQ(ad::adhidden_932(text, int32_t(GetHandleSize(text)), uint32_t(kind), int32_t(data.size()), data.data(), nullptr), 0);
  }
  // Stores the settings as the layout's slug.
  void Store(const PDFSettingsRec& r) {
    std::string b(kSettingsSize, '\0');
    EncodeSettings(r, reinterpret_cast<uint8_t*>(b.data()));
    (*model().slugs(layout_->slugs))[kDocSlugId] = b;
  }
  static PDFSettingsRec Defaults() {
    PDFSettingsRec r{};
    r.marker = kSettingsMarker;
    r.version = kSettingsVersion;
    r.color = {150 << 16, 1, 17, 18, 0xC0, 0};
    r.gray = {150 << 16, 0, 17, 33, 0xC0, 0};
    r.mono = {300 << 16, 0, 0, 48, 0xC0, 0};
    return r;
  }
  std::string Sent(const std::function<void()>& f) {
    model().printStream.clear();
    f();
    return model().printStream;
  }
  std::string Documents() const { return disk() + "/Documents"; }
  int32_t Ref(const std::string& name) {
    FSSpec inside{};
    cl::SpecFromPosix(Documents() + "/x", &inside);
    Str255 n;
    cl::PSet(n, name);
    int32_t ref = 0;
    ad::adfile_4983(inside.vRefNum, inside.parID, n, 0, 0, 0, &ref);
    return ref;
  }
  std::string Tool(const std::string& cmd) {
    const std::string out = disk() + "/.tool.txt";
    EXPECT_EQ(std::system((cmd + " >" + out + " 2>&1").c_str()), 0) << cmd;
    return ReadFile(out);
  }
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(PrintStream, AJobOfAnotherKindIsAbortedAtTheNextCheck) {
  Start();
  Open();
  psactivate(1);
  host().alertAnswers().push_back(1);
  adprintjobrec job{};
  job.kind = 2;
  host().fire(ADCB_PRINTJOBSTART, &job);
  ASSERT_EQ(host().alerts().size(), 1u);
  Str255 item10;
  GetIndString(item10, 20100, 10);
  EXPECT_EQ(host().alerts()[0].texts[0], cl::PView(item10));
  uint8_t abort = 0;
  adabortprintrec check{};
  check.abort = &abort;
  host().fire(ADCB_ABORTPRINT, &check);
  EXPECT_EQ(abort, 1);
  EXPECT_EQ(vfhost::printJob().statusWords, (std::vector<int32_t>{128}));
  EXPECT_EQ(host().alerts().size(), 1u);
  // An export's job starts clean.
  job.kind = 3;
  host().fire(ADCB_PRINTJOBSTART, &job);
  abort = 0;
  host().fire(ADCB_ABORTPRINT, &check);
  EXPECT_EQ(abort, 0);
}

TEST_F(PrintStream, CreatorText) {
  Start();
  const struct {
    uint32_t version;
    uint8_t attribute;
    const char* text;
  } rows[] = {{0x06500003, 1, "Varlo PDF Export 6.5r3"},
              {0x10520000, 0, "Varlo Folian 10.52"},
              {0x04000012, 0, "Varlo Folian 4.0r12"}};
  for (const auto& r : rows) {
    gHostInfo.version = r.version;
    gHostInfo.attribute = r.attribute;
    Str255 t;
    MakeCreatorText(t);
    EXPECT_EQ(cl::PView(t), r.text);
  }
}

TEST_F(PrintStream, Comments) {
  Start();
  Open();
  PDFSettingsRec s = Defaults();
  s.flags314 = 0x20 | 0x10;
  s.jobValue = 0x8000;  // 50 percent
  std::memcpy(s.info[0], "\005Title", 6);
  std::memcpy(s.info[1], "\007Subject", 8);
  std::memcpy(s.info[2], "\006Author", 7);
  Store(s);
  // 600 bytes, a parenthesis among them.
  std::string block = std::string(300, 'a') + "(" + std::string(299, 'b');
  vfhost::printJob().commentBlock = block;
  adpscommentsrec r{};
  r.header.code = ADCB_PSCOMMENTS;
  const std::string out = Sent([&] { pscomments_cb(&r); });
  EXPECT_EQ(out.rfind("/currentdistillerparams where {pop}\n{userdict /currentdistillerparams {1 dict} put} ifelse\n"
                      "/setdistillerparams where {pop}\n{userdict /setdistillerparams {pop} put} ifelse\n"
                      "/pdfmark where {pop}\n{userdict /pdfmark /cleartomark load put} ifelse\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("/EmbedAllFonts true\r"), std::string::npos);
  EXPECT_NE(out.find("/SubsetFonts true\r/MaxSubsetPct 50\r>>setdistillerparams"), std::string::npos) << out;
  EXPECT_NE(out.find(" /Title <FEFF005400690074006C0065>"), std::string::npos);
  EXPECT_NE(out.find(" /Author <FEFF0041"), std::string::npos);  // the third string
  EXPECT_EQ(out.find(" /Keywords"), std::string::npos);                   // empty: left out
  const std::string escaped = std::string(300, 'a') + "\\(" + std::string(299, 'b');
  EXPECT_NE(out.find("\r/Comments (" + escaped + "%%EndComments)\r/DOCINFO pdfmark\r"), std::string::npos) << out;
  // The block goes out in pieces of at most 255 bytes.
  size_t pieces = 0;
  for (const auto& e : log().entries())
    if (e.name == "adutility 2029") ++pieces;
  EXPECT_GT(pieces, 3u);
  // A quiet job gets nothing.
  r.quiet = 1;
  EXPECT_EQ(Sent([&] { pscomments_cb(&r); }), "");
}

TEST_F(PrintStream, MonochromeForms) {
  Start();
  Open();
  const struct {
    int16_t code;
    const char* form;
  } rows[] = {{48, "/MonoImageFilter /CCITTFaxEncode\r/MonoImageDict <<\r/K 0\r>>\r"},
              {49, "/MonoImageFilter /CCITTFaxEncode\r/MonoImageDict <<\r/K -1\r>>\r"},
              {50, "/MonoImageFilter /FlateEncode\r"},
              {51, "/MonoImageFilter /RunLengthEncode\r"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    PDFSettingsRec s = Defaults();
    s.mono.compression = r.code;
    Store(s);
    adpsrec rec{};
    const std::string out = Sent([&] { psinitialization_cb(&rec); });
    EXPECT_NE(out.find("\r/EncodeMonoImages true\r" + std::string(r.form)), std::string::npos) << out;
    EXPECT_NE(out.find("/PreserveOPIComments false\r>>setdistillerparams\r"), std::string::npos) << out;
  }
  // Without compression, the word false; with the OPI bit, OPI comments kept.
  PDFSettingsRec s = Defaults();
  s.mono.flags = 0x80;
  s.output.flags1 = 0x20;
  Store(s);
  adpsrec rec{};
  const std::string out = Sent([&] { psinitialization_cb(&rec); });
  EXPECT_NE(out.find("\r/EncodeMonoImages false\r/PreserveOverprintSettings true\r/PreserveOPIComments true\r"),
            std::string::npos)
      << out;
}

TEST_F(PrintStream, PageLabelsAndTheOutline) {
  Start();
  vfhost::Layout& l = Open();
  l.pages[1].label = "iv";
  Store(Defaults());
  gPageList.setPageRange(1, 3, 0);
  adpspagerec page{};
  page.header.code = ADCB_PSPAGE;
  page.page = 1;
  EXPECT_EQ(Sent([&] { pspage_cb(&page); }), "");  // no label: nothing
  EXPECT_EQ(gCurPage, 1);
  page.page = 2;
  EXPECT_EQ(Sent([&] { pspage_cb(&page); }), "[ /Label (iv)\n/PAGELABEL pdfmark\r");
  // A root of level -1 without siblings: the outline of its children at
  // the last exported page, the root freed with them.
  _bookmarkelem* root = createbm(-1, reinterpret_cast<const unsigned char*>("root"), 0);
  root->child = createbm(0, reinterpret_cast<const unsigned char*>("A"), 1);
  root->child->next = createbm(0, reinterpret_cast<const unsigned char*>("B"), 3);
  gBookMarkListP = root;
  page.header.code = ADCB_PSPAGE2;
  page.page = 2;
  EXPECT_EQ(Sent([&] { pspage_cb(&page); }), "");  // not the last page
  EXPECT_EQ(gCurPage, -1);
  page.header.code = ADCB_PSPAGE;
  page.page = 3;
  pspage_cb(&page);
  page.header.code = ADCB_PSPAGE2;
  const std::string out = Sent([&] { pspage_cb(&page); });
  EXPECT_EQ(out.find("<FEFF0072006F006F0074>"), std::string::npos);
  EXPECT_NE(out.find("/Title <FEFF0041>"), std::string::npos);
  EXPECT_NE(out.find("/Title <FEFF0042>"), std::string::npos);
  EXPECT_EQ(gBookMarkListP, nullptr);
}

TEST_F(PrintStream, FontDownloadAnswers) {
  Start();
  Open();
  gExportingAsPDF = 1;
  const struct {
    uint8_t flags314;
    uint8_t supplemental;
    int32_t answer;
  } rows[] = {{0x20, 0, 0},    {0x30, 0, ADERR_HANDLED}, {0x00, 0, ADERR_HANDLED},
              {0x10, 0, ADERR_HANDLED}, {0x00, 0x10, 0}, {0x30, 0x08, 0}, {0x00, 0x04, ADERR_HANDLED}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.flags314) * 256 + r.supplemental);
    PDFSettingsRec s = Defaults();
    s.flags314 = r.flags314;
    Store(s);
    model().languageSupport[2] = r.supplemental;
    adfontdownloadrec rec{};
    rec.downloaded = 1;
    EXPECT_EQ(DownloadFontCB(&rec), r.answer);
    EXPECT_EQ(rec.downloaded, 0);
  }
  // Outside an export, no answer of its own.
  gExportingAsPDF = 0;
  adfontdownloadrec rec{};
  rec.downloaded = 1;
  EXPECT_EQ(DownloadFontCB(&rec), 0);
  EXPECT_EQ(rec.downloaded, 1);
}

TEST_F(PrintStream, BleedAndClip) {
  Start();
  vfhost::Layout& l = Open();
  vfhost::printJob().bleedLimit = 5;
  gExportingAsPDF = 1;
  const Fixed k1 = 1 << 16, k2 = 2 << 16, k3 = 3 << 16, k4 = 4 << 16, kAll = 9 << 16, kOld = 7 << 16;
  const struct {
    const char* what;
    int kind;
    bool facing;
    int16_t pageValue;
    uint8_t flags16;
    Fixed want[4];
    uint8_t clip;
  } rows[] = {
      {"none", 0, false, 0, 0, {0, 0, 0, 0}, 1},
      {"all sides", 1, false, 0, 0, {kAll, kAll, kAll, kAll}, 0},
      {"four edges", 2, false, 0, 0, {k1, k3, k2, k4}, 0},
      {"facing, below the limit: swapped", 2, true, 3, 0, {k1, k3, k4, k2}, 0},
      {"facing, at the limit", 2, true, 5, 0, {k1, k3, k2, k4}, 0},
      {"facing, spreads as pages", 2, true, 3, 0x80, {k1, k3, k2, k4}, 0},
      {"left as it is", 3, false, 0, 0, {kOld, kOld, kOld, kOld}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    PDFSettingsRec s = Defaults();
    s.flags16 = r.flags16;
    s.output.flags1 = uint8_t(r.kind >> 1);
    s.output.flags2 = uint8_t((r.kind & 1) << 7);
    s.output.bleed = kAll;
    s.output.bleedEdges[0] = k1;
    s.output.bleedEdges[1] = k2;
    s.output.bleedEdges[2] = k3;
    s.output.bleedEdges[3] = k4;
    Store(s);
    l.facingPages = r.facing;
    adbleedrec b{};
    for (Fixed& f : b.bleed) f = kOld;
    b.pageValue = r.pageValue;
    EXPECT_EQ(SetBleedValuesCB(&b), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.bleed[i], r.want[i]) << i;
    adcliprec c{};
    SetClipRectCB(&c);
    EXPECT_EQ(c.clip, r.clip);
  }
  gExportingAsPDF = 0;
  adcliprec c{};
  Store(Defaults());
  SetClipRectCB(&c);
  EXPECT_EQ(c.clip, 0);
  model().slugs(layout_->slugs)->clear();
  gExportingAsPDF = 1;
}

TEST_F(PrintStream, PictureText) {
  Start();
  adpictoktextrec r{};
  EXPECT_EQ(pictoktext_cb(&r), ADERR_NOTDONE);
  unsigned char text[256] = {};
  r.text = text;
  EXPECT_EQ(pictoktext_cb(&r), 0);
  Str255 item1;
  GetIndString(item1, 20100, 1);
  EXPECT_EQ(cl::PView(text), cl::PView(item1));
}

// A whole export: information, page labels and pages as readers see them.
TEST_F(PrintStream, AnExportReadBackByPopplerAndQpdf) {
  Start();
  vfhost::Layout& l = Open();
  for (size_t i = 0; i < l.pages.size(); ++i) {
    vfhost::Box& b = model().addTextBox(l, "Text of page " + std::to_string(i + 1));
    b.page = int16_t(i + 1);
    b.frame[0] = l.pages[i].rect[0] + (100 << 16);
    b.frame[1] = l.pages[i].rect[1] + (72 << 16);
    b.frame[2] = l.pages[i].rect[0] + (200 << 16);
    b.frame[3] = l.pages[i].rect[1] + (400 << 16);
  }
  l.pages[0].label = "i";
  l.pages[1].label = "ii";
  PDFSettingsRec s = Defaults();
  std::memcpy(s.info[0], "\010My Title", 9);
  std::memcpy(s.info[1], "\007Subject", 8);
  std::memcpy(s.info[2], "\006Author", 7);
  std::memcpy(s.info[3], "\010Keywords", 9);
  s.flags314 = 0x20;
  Store(s);
  gHostInfo.version = 0x06500003;
  gHostInfo.attribute = 1;
  const int32_t ref = Ref("All");
  ASSERT_EQ(adpdf_export(0, ref), 0);
  const std::string pdf = Documents() + "/All.pdf";
  Tool("qpdf --check " + pdf);
  const std::string info = "\n" + Tool("pdfinfo " + pdf);
  auto field = [&](const std::string& key) {
    const size_t at = info.find("\n" + key + ":");
    if (at == std::string::npos) return std::string();
    const size_t from = info.find_first_not_of(' ', at + key.size() + 2);
    return info.substr(from, info.find('\n', from) - from);
  };
  EXPECT_EQ(field("Title"), "My Title");
  EXPECT_EQ(field("Subject"), "Subject");
  EXPECT_EQ(field("Author"), "Author");
  EXPECT_EQ(field("Keywords"), "Keywords");
  EXPECT_EQ(field("Creator"), "Varlo PDF Export 6.5r3");
  EXPECT_EQ(field("Pages"), "3");
  EXPECT_EQ(field("Page size").substr(0, 9), "612 x 792");
  const std::string labels = Tool("qpdf --json --json-key=pagelabels " + pdf);
  EXPECT_NE(labels.find("\"/P\": \"u:ii\""), std::string::npos) << labels;
  const std::string text = Tool("pdftotext " + pdf + " -");
  for (const char* t : {"Text of page 1", "Text of page 2", "Text of page 3"})
    EXPECT_NE(text.find(t), std::string::npos) << t;
  EXPECT_EQ(gExportingAsPDF, 0);
}

// Kept PostScript: the copy replaces the destination; a failing copy
// leaves the old file as it was.
TEST_F(PrintStream, KeptPostScriptAndAFailedCopy) {
  Start();
  Open();
  Store(Defaults());
  ASSERT_EQ(setdistillerflags(kDistPostScript), noErr);
  const std::string dest = Documents() + "/Kept.ps";
  int32_t ref = Ref("Kept.ps");
  ASSERT_EQ(adpdf_export(ref, 0), 0);
  const std::string ps = ReadFile(dest);
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_EQ(Tool("gs -q -dBATCH -dNOPAUSE -dSAFER -dSHORTERRORS -sDEVICE=nullpage " + dest), "");
  host().override<ad::G_adfile, 4008>(+[](int32_t, int32_t, uint8_t, uint8_t, uint8_t) -> int32_t { return ioErr; });
  std::ofstream(dest, std::ios::binary | std::ios::trunc) << "the previous file";
  ASSERT_EQ(adpdf_export(ref, 0), 0);
  EXPECT_EQ(ReadFile(dest), "the previous file");
  for (const auto& e : std::filesystem::directory_iterator(Documents()))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

// The print settings of an export's job (53 while exporting).
class ExportPrintSettings : public PrintStream {
 protected:
  // Fires 53 with the host's print settings starting at `fill`; the
  // settings after it, and the image mode the record got.
  std::array<uint8_t, 376> Apply(const PDFSettingsRec& s, uint8_t fill = 0, int16_t* mode = nullptr) {
    Store(s);
    model().printVars.fill(fill);
    Set32(model().printVars.data() + 32, 612 << 16);
    gExportingAsPDF = 1;
    adinitprintrec r{};
    host().fire(ADCB_INITPRINT, &r);
    gExportingAsPDF = 0;
    if (mode) *mode = r.imageMode;
    return model().printVars;
  }
  static void Set32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
  static int32_t Get32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
};

TEST_F(ExportPrintSettings, MarksAndBleedWidenThePage) {
  Start();
  Open();
  vfhost::printJob().markDistance = 18;
  const struct {
    const char* what;
    uint8_t flags1, flags2;
    Fixed bleed;
    Fixed widening, bleedAfter;
  } rows[] = {
      {"marks 2, no bleed", 0x04, 0x00, 0, 48 << 16, 0},
      {"marks, bleed 9 raised to 24", 0x04, 0x80, 9 << 16, 48 << 16, 24 << 16},
      {"bleed 30 alone", 0x00, 0x80, 30 << 16, 60 << 16, 30 << 16},
      {"neither", 0x00, 0x00, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    PDFSettingsRec s = Defaults();
    s.output.flags1 = r.flags1;
    s.output.flags2 = r.flags2;
    s.output.markOffset = 6 << 16;
    s.output.bleed = r.bleed;
    const auto p = Apply(s);
    EXPECT_EQ(Get32(p.data() + 32) - (612 << 16), r.widening);
    EXPECT_EQ(Get32(p.data() + 372), 6 << 16);
    EXPECT_EQ((p[9] >> 4) & 0x06, r.flags1 & 0x06);
  }
  // The slug itself keeps its bleed: only the copy was raised.
  PDFSettingsRec stored{};
  DecodeSettings(reinterpret_cast<const uint8_t*>((*model().slugs(layout_->slugs))[kDocSlugId].data()), &stored);
  EXPECT_EQ(stored.output.bleed, 0);
}

TEST_F(ExportPrintSettings, PageOptionsFollowThePrinterWithoutMarks) {
  Start();
  Open();
  for (uint8_t printer : {uint8_t(0x08), uint8_t(0x00)}) {
    SCOPED_TRACE(int(printer));
    vfhost::printJob().printerFlags = printer;
    vfhost::printJob().printerValue6 = 77;
    vfhost::printJob().printerValue16 = 0x12345;
    const auto p = Apply(Defaults());
    EXPECT_EQ(p[0] & 0x18, printer ? 0x10 : 0);
    EXPECT_EQ(p[0] & 0x80, printer ? 0x80 : 0);
    EXPECT_EQ(p[1] & 0x08, printer ? 0x08 : 0);
    EXPECT_EQ(p[9] & 0x02, printer ? 0 : 0x02);
    EXPECT_EQ(p[14] & 0x08, printer ? 0x08 : 0);
    EXPECT_EQ(p[14] & 0x10, 0x10);  // no separations
    int16_t at18 = 0;
    std::memcpy(&at18, &p[18], 2);
    EXPECT_EQ(at18, 77);
    EXPECT_EQ(Get32(p.data() + 20), 0x12345);
  }
  // A page-mark option of the settings wins over the printer.
  PDFSettingsRec s = Defaults();
  s.output.composite = 0x08;
  vfhost::printJob().printerFlags = 0;
  const auto p = Apply(s);
  EXPECT_EQ(p[1] & 0x08, 0x08);
  EXPECT_EQ(p[9] & 0x02, 0);
  // The generic description, chosen twice.
  Str255 generic;
  GetIndString(generic, 20100, 43);
  ASSERT_FALSE(vfhost::printJob().selectedDescriptions.empty());
  EXPECT_EQ(vfhost::printJob().selectedDescriptions.back(), cl::PView(generic));
  EXPECT_EQ(vfhost::printJob().chosenDescriptions.back(), cl::PView(generic));
}

TEST_F(ExportPrintSettings, SeparationsAndFixedSettings) {
  Start();
  Open();
  PDFSettingsRec s = Defaults();
  s.output.flags1 = 0x80;  // separations
  s.output.separation = 2;
  s.output.composite2 = 0x80;
  s.flags314 = 0x40;
  const auto p = Apply(s, 0xFF);
  EXPECT_EQ(p[8] & 0x40, 0x40);
  EXPECT_EQ(p[8] & 0x20, 0);
  EXPECT_EQ(p[14] & 0x20, 0x20);
  EXPECT_EQ(p[9] & 0x01, 0);
  EXPECT_EQ(p[1] & 0x01, 0);  // cleared for separations
  EXPECT_EQ(p[11] & 0xC0, 0);
  // The fixed settings over a record of all ones.
  EXPECT_EQ(p[8] & 0x0B, 0);
  EXPECT_EQ(p[9] & 0x98, 0);
  EXPECT_EQ(p[10] & 0x1F, 0x01);
  EXPECT_EQ(p[11] & 0x07, 0x05);
  EXPECT_EQ(p[12] & 0xF0, 0x10);
  int16_t at6 = 1;
  std::memcpy(&at6, &p[6], 2);
  EXPECT_EQ(at6, 0);
}

TEST_F(ExportPrintSettings, ImageModeWithoutTheOpiPlugin) {
  Start();
  Open();
  const struct {
    uint8_t flags1;
    int16_t mode;
  } rows[] = {{0x20 | 0x10, 2}, {0x20 | 0x08, 1}, {0x20, 0}, {0x10, 3}, {0x00, 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.flags1));
    PDFSettingsRec s = Defaults();
    s.output.flags1 = r.flags1;
    int16_t mode = -1;
    Apply(s, 0, &mode);
    EXPECT_EQ(mode, r.mode);
  }
  // Outside an export the print start changes nothing.
  Store(Defaults());
  model().printVars.fill(0xAB);
  adinitprintrec r{};
  host().fire(ADCB_INITPRINT, &r);
  EXPECT_EQ(model().printVars[10], 0xAB);
}

// With the OPI plug-in its byte decides, not the settings' bit; it also
// asks the distiller to keep the OPI comments.
TEST_F(ExportPrintSettings, ImageModeAndCommentsWithTheOpiPlugin) {
  vfhost::fakes::Opi();
  Start();
  Open();
  const struct {
    uint8_t opi, flags1;
    int16_t mode;
    const char* keep;
  } rows[] = {{1, 0x10, 2, "true"}, {1, 0x08, 1, "true"}, {0, 0x20 | 0x10, 3, "false"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.flags1));
    vfhost::fakes::OpiByte() = r.opi;
    PDFSettingsRec s = Defaults();
    s.output.flags1 = r.flags1;
    int16_t mode = -1;
    Apply(s, 0, &mode);
    EXPECT_EQ(mode, r.mode);
    adpsrec rec{};
    const std::string sent = Sent([&] { psinitialization_cb(&rec); });
    EXPECT_NE(sent.find(std::string("/PreserveOPIComments ") + r.keep), std::string::npos) << sent;
  }
}

// Bookmarks from list entries: titles, the tree, the lists used, and the
// frame entries of links.
TEST_F(PrintStream, BookmarkTitles) {
  const struct {
    const char* text;
    uint8_t format;
    const char* page;
    const char* title;
  } rows[] = {{"Intro\t12", 1, "12", "Intro"},
              {"12\tIntro", 2, "12", "Intro"},
              {"Intro\t12", 0, "12", "Intro\t12"},
              {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", 0, "", "abcdefghijklmnopqrstuvwxyz01..."},
              {"x", 1, "123", ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    Str255 text, page;
    cl::PSet(text, r.text);
    cl::PSet(page, r.page);
    unsigned char title[32];
    BookmarkTitle(text, r.format, page, title);
    EXPECT_STREQ(reinterpret_cast<char*>(title), r.title);
  }
}

TEST_F(PrintStream, TheBookmarkTree) {
  Start();
  Str255 list;
  cl::PSet(list, "Contents");
  const auto t = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
  ASSERT_TRUE(AddBookmark(list, 0, t("A"), 1, 1));
  ASSERT_TRUE(AddBookmark(list, 1, t("A1"), 1, 1));
  ASSERT_TRUE(AddBookmark(list, 1, t("A2"), 2, 1));
  ASSERT_TRUE(AddBookmark(list, 0, t("B"), 3, 1));
  _bookmarkelem* root = gBookMarkListP;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->level, -1);
  EXPECT_EQ(root->next, nullptr);
  EXPECT_EQ(root->count, 2);
  _bookmarkelem* a = root->child;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 2);
  ASSERT_NE(a->next, nullptr);
  EXPECT_EQ(cl::PView(a->next->title), "B");
  ASSERT_NE(a->child, nullptr);
  EXPECT_EQ(cl::PView(a->child->title), "A1");
  ASSERT_NE(a->child->next, nullptr);
  EXPECT_EQ(cl::PView(a->child->next->title), "A2");
  EXPECT_EQ(a->child->next->page, 2);
  // A second list gets a root of its own beside the first.
  Str255 other;
  cl::PSet(other, "Figures");
  ASSERT_TRUE(AddBookmark(other, 0, t("F"), 2, 1));
  ASSERT_NE(root->next, nullptr);
  EXPECT_EQ(cl::PView(root->next->title), "Figures");
  EXPECT_EQ(cl::PView(root->next->child->title), "F");
  FreeBookmarks(gBookMarkListP);
  gBookMarkListP = nullptr;
}

TEST_F(PrintStream, ListsUsedAndLinkFrames) {
  Start();
  Open();
  PDFSettingsRec s = Defaults();
  Str255 a, b;
  cl::PSet(a, "Contents");
  cl::PSet(b, "Index");
  EXPECT_TRUE(uselistname(a, &s));  // count 0: every list
  EXPECT_TRUE(uselistname(b, &s));
  s.lists.count = 1;
  std::memcpy(s.lists.names[0], a, a[0] + 1);
  EXPECT_TRUE(uselistname(a, &s));
  EXPECT_FALSE(uselistname(b, &s));
  // Frames: hidden, then shown in the layout's colour 2 (red).
  s.flags16 = 0x40;
  s.output.flags2 = 0x02;  // highlight 1
  EXPECT_EQ(Sent([&] { SetHyperlinkFrameAttributes(&s); }), "[0 0 0] /H /I\r");
  s.flags16 = 0;
  EXPECT_EQ(Sent([&] { SetHyperlinkFrameAttributes(&s); }), "[0 0 0]\r/H /I\r");
  s.flags17 = 0x40;
  s.linkColor = 2;
  s.output.flags2 = 0x10 | 0x08 | 0x06;  // width 1, dashed, highlight 3
  EXPECT_EQ(Sent([&] { SetHyperlinkFrameAttributes(&s); }), "[ 0 0 2 [3] ]\r/Color [ 1 0 0 ]\r/H /P\r");
}

// A table of contents of hidden list markers exports as the outline.
TEST_F(PrintStream, ListEntriesBecomeTheOutline) {
  Start();
  vfhost::Layout& l = Open();
  vfhost::Box& b = FramedTextBox(l);
  auto visible = [&](const std::string& t) { AppendVisible(b, t); };
  auto hidden = [&](int32_t kind, const std::string& data) { AppendHidden(b, kind, data); };
  const struct {
    const char* title;
    const char* page;
    signed char level;
  } entries[] = {{"Intro", "1", 0}, {"Part", "2", 1}, {"More", "2", 1}, {"End", "3", 0}};
  for (const auto& e : entries) {
    hidden(FourCC("VPFA"), "");
    visible(std::string(e.title) + "\t" + e.page);
    std::string data = {char(1), char(std::strlen(e.page))};
    data += e.page;
    data += char(e.level);
    hidden(FourCC("VPF!"), data);
    hidden(0x23, "Contents");
    visible("\r");
  }
  PDFSettingsRec s = Defaults();
  s.flags16 = 0x20;
  Store(s);
  const int32_t ref = Ref("Outline");
  ASSERT_EQ(adpdf_export(0, ref), 0);
  const std::string pdf = Documents() + "/Outline.pdf";
  Tool("qpdf --check " + pdf);
  const std::string outlines = Tool("qpdf --json --json-key=outlines " + pdf);
  // Intro (1) with Part and More (2) as its kids (qpdf lists the kids
  // before the title), then End (3); the list's own root is not written.
  auto pos = [&](const char* t) { return outlines.find("\"title\": \"" + std::string(t) + "\""); };
  for (const char* t : {"Intro", "Part", "More", "End"}) ASSERT_NE(pos(t), std::string::npos) << t << outlines;
  EXPECT_LT(pos("Part"), pos("More"));
  EXPECT_LT(pos("More"), pos("Intro"));
  EXPECT_LT(pos("Intro"), pos("End"));
  EXPECT_EQ(outlines.find("Contents"), std::string::npos);
  EXPECT_NE(outlines.find("\"destpageposfrom1\": 3"), std::string::npos) << outlines;
  EXPECT_NE(outlines.find("\"open\": true"), std::string::npos) << outlines;  // the first level open
  EXPECT_EQ(gBookMarkListP, nullptr);
}

// List and index entries as links to their pages, over the drawn text.
TEST_F(PrintStream, ListAndIndexEntriesBecomeLinks) {
  Start();
  vfhost::Layout& l = Open();
  vfhost::Box& b = FramedTextBox(l);
  auto visible = [&](const std::string& t) { AppendVisible(b, t); };
  auto hidden = [&](int32_t kind, const std::string& data) { AppendHidden(b, kind, data); };
  // Line 1: a list entry for page 2; line 2: an index entry for page 3.
  hidden(FourCC("VPFA"), "");
  visible("Intro\t2");
  hidden(FourCC("VPF!"), std::string{char(1), char(1), '2'});
  hidden(0x23, "Contents");
  visible("\r");
  hidden(FourCC("INDD"), "");
  visible("Term");
  hidden(FourCC("IND$"), std::string{char(0), char(3)});
  PDFSettingsRec s = Defaults();
  s.flags16 = 0x40 | 0x10;
  Store(s);
  const int32_t ref = Ref("Links");
  ASSERT_EQ(adpdf_export(0, ref), 0);
  const std::string pdf = Documents() + "/Links.pdf";
  Tool("qpdf --check " + pdf);
  const std::string objects = Tool("qpdf --json=1 --json-key=objects " + pdf);
  // The drawn lines: baselines 84 and 96 from the top, 6 points a
  // character, Helvetica 12 (ascent 9, descent 3); in the page's default
  // space y runs up from 792.
  auto compact = [](std::string j) {
    std::string out;
    for (char c : j)
      if (c != ' ' && c != '\n') out += c;
    return out;
  };
  const std::string flat = compact(objects);
  EXPECT_NE(flat.find("\"/Rect\":[72,705,114,717]"), std::string::npos) << objects;
  EXPECT_NE(flat.find("\"/Rect\":[72,693,96,705]"), std::string::npos) << objects;
}

hyperlinkrec LinkRecord(uint8_t kind, const std::string& data) {
  hyperlinkrec r{};
  r.kind = kind;
  r.data[0] = uint8_t(data.size());
  std::memcpy(r.data + 1, data.data(), data.size());
  return r;
}

// The link annotations' rectangles in qpdf's JSON without white space,
// each as (left, bottom, right, top), in the file's order.
std::vector<std::array<double, 4>> Rects(const std::string& flat) {
  std::vector<std::array<double, 4>> out;
  for (size_t at = flat.find("\"/Rect\":["); at != std::string::npos; at = flat.find("\"/Rect\":[", at + 1)) {
    std::array<double, 4> r{};
    if (std::sscanf(flat.c_str() + at + 9, "%lf,%lf,%lf,%lf", &r[0], &r[1], &r[2], &r[3]) != 4) continue;
    out.push_back({std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])});
  }
  return out;
}

// The destinations of links: an anchor by name (its delimiters left out),
// a page with its page entry only when it is exported, an address as one
// string literal.
TEST_F(PrintStream, LinkTargets) {
  Start();
  Open();
  Store(Defaults());
  gPageList.setPageRange(1, 2, 0);
  hyperlinkrec page = LinkRecord(4, "");
  const int16_t seq = 2;
  std::memcpy(page.data, &seq, 2);
  hyperlinkrec outside = page;
  const int16_t three = 3;
  std::memcpy(outside.data, &three, 2);
  const struct {
    hyperlinkrec rec;
    const char* sent;
  } rows[] = {
      {LinkRecord(3, "Top (1)"), "\r/Dest /#Top1"},
      {page, "\r/View [/XYZ 0 796 null]\r\r/Page 2"},
      {outside, "\r/View [/XYZ 0 4 null]\r"},  // no page, no page rectangle
      {LinkRecord(0, "http://example.com/a(b)"), "\r/A << /S /URI /URI (http://example.com/a\\(b\\))>>\r"},
  };
  for (const auto& r : rows) EXPECT_EQ(Sent([&] { SendLinkTarget(r.rec); }), r.sent);
}

// Hyperlinks and anchors in text, exported end to end: the URL and the
// named destination read back by poppler, the annotations' rectangles
// over the drawn lines.
TEST_F(PrintStream, HyperlinksAndAnchorsInText) {
  vfhost::fakes::Hyperlinks();
  Start();
  vfhost::Layout& l = Open();
  vfhost::Box& b = FramedTextBox(l);
  auto at = [&] { return int32_t(GetHandleSize(b.story->text)); };
  auto& links = vfhost::fakes::Hyperlinked();
  // Line 1: a link to an address; line 2: a link to the anchor, which sits
  // behind the last drawn character of line 3.
  // The text's size, which the simulator draws at whatever it is.
  if (l.charSets.empty()) l.charSets.emplace_back();
  l.charSets[0].size = 12 << 16;
  links.textLinks[{b.ref, at()}] = 1;
  AppendHidden(b, FourCC("HYPB"), "");
  AppendVisible(b, "See site");
  AppendHidden(b, FourCC("HYP\""), "");
  AppendVisible(b, "\r");
  links.textLinks[{b.ref, at()}] = 2;
  AppendHidden(b, FourCC("HYPB"), "");
  AppendVisible(b, "back");
  AppendHidden(b, FourCC("HYP\""), "");
  AppendVisible(b, "\rEnd");
  links.textAnchors[{b.ref, at()}] = "Top";
  AppendHidden(b, FourCC("HYPc"), "x");
  links.records[1] = LinkRecord(0, "http://example.com/");
  links.records[2] = LinkRecord(3, "Top");
  PDFSettingsRec s = Defaults();
  s.flags16 = 0x04;
  Store(s);
  const int32_t ref = Ref("Hyper");
  ASSERT_EQ(adpdf_export(0, ref), 0);
  const std::string pdf = Documents() + "/Hyper.pdf";
  Tool("qpdf --check " + pdf);
  const std::string urls = Tool("pdfinfo -url " + pdf);
  EXPECT_NE(urls.find("http://example.com/"), std::string::npos) << urls;
  const std::string dests = Tool("pdfinfo -dests " + pdf);
  // The anchor behind the last line's text: on page 1 at that line's top
  // (baseline 108, ascent 9, and the view's 4 points).
  EXPECT_NE(dests.find("   1 [ XYZ   72  697 null      ] \"#Top\""), std::string::npos) << dests;
  const std::string objects = Tool("qpdf --json=1 --json-key=objects " + pdf);
  std::string flat;
  for (char c : objects)
    if (c != ' ' && c != '\n') flat += c;
  // Both lines from the box's left edge, 6 points a character, size 12:
  // a tenth of the size beyond the pen on each side, the baselines at 84
  // and 96 from the top of the 792-point page.
  const std::vector<std::array<double, 4>> rects = Rects(flat);
  ASSERT_EQ(rects.size(), 2u) << objects;
  const std::array<double, 4> want[2] = {{70.8, 706.8, 121.2, 718.8}, {70.8, 694.8, 97.2, 706.8}};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(rects[size_t(i)][size_t(k)], want[i][size_t(k)], 1.0) << i;
  EXPECT_NE(flat.find("\"/URI\":\"http://example.com/\""), std::string::npos) << objects;
}

// Whole boxes: an anchor as a destination at the box's top left, a link
// over the box (or its shape's bounds), turned boxes by the bounds of
// their turned corners except for a half turn; without the plug-in's
// answers nothing is written.
TEST_F(PrintStream, BoxAnchorsAndLinks) {
  vfhost::fakes::Hyperlinks();
  Start();
  vfhost::Layout& l = Open();
  vfhost::Box& b = model().addPictureBox(l);
  b.page = 1;
  b.frame[0] = 100 << 16;
  b.frame[1] = 100 << 16;
  b.frame[2] = 200 << 16;
  b.frame[3] = 300 << 16;
  PDFSettingsRec s = Defaults();
  s.flags16 = 0x04 | 0x40;
  Store(s);
  addrawboxrec r{};
  r.header.code = ADCB_DRAWBOX;
  r.box = b.ref;
  r.stage = 2;
  auto& links = vfhost::fakes::Hyperlinked();
  EXPECT_EQ(Sent([&] { EXPECT_EQ(drawbox_cb(&r), -1); }), "");
  links.boxAnchors[b.ref] = "Box";
  EXPECT_EQ(Sent([&] { EXPECT_EQ(drawbox_cb(&r), 0); }), "\r[ /Dest /#Box\r/View [/XYZ 100 696 null]\r/DEST pdfmark\r");
  links.boxAnchors.clear();
  links.boxLinks[b.ref] = 7;
  links.records[7] = LinkRecord(0, "http://example.com/");
  const std::string tail = "\r/A << /S /URI /URI (http://example.com/)>>\r\r/Border [0 0 0] /H /N\r/Subtype /Link /ANN pdfmark\r";
  const struct {
    int angle;
    const char* rect;
  } rows[] = {{0, "[ 100 100 300 200 ]"}, {180, "[ 100 100 300 200 ]"}, {90, "[ 150 50 250 250 ]"}, {-270, "[ 150 50 250 250 ]"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.angle);
    b.angle = row.angle * 65536;
    EXPECT_EQ(Sent([&] { EXPECT_EQ(drawbox_cb(&r), 0); }), std::string("\r[ /Rect ") + row.rect + tail);
  }
  // A shaped box (an oval) covers its shape's bounds.
  b.angle = 0;
  b.shapeKind = 10;
  b.shapeBounds[0] = 110 << 16;
  b.shapeBounds[1] = 120 << 16;
  b.shapeBounds[2] = 190 << 16;
  b.shapeBounds[3] = 280 << 16;
  EXPECT_EQ(Sent([&] { drawbox_cb(&r); }), "\r[ /Rect [ 120 110 280 190 ]" + tail);
  r.stage = 1;
  EXPECT_EQ(Sent([&] { drawbox_cb(&r); }), "");
}

// The rectangle of one box link as sent: (left, top, right, bottom).
std::array<double, 4> SentRect(const std::string& sent) {
  std::array<double, 4> r{-1, -1, -1, -1};
  const size_t at = sent.find("/Rect [");
  if (at != std::string::npos) std::sscanf(sent.c_str() + at + 7, "%lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3]);
  return r;
}

// An oval inside (top, left, bottom, right) as the host's Bezier outline:
// an (in-control, anchor, out-control) triple for the top, right, bottom
// and left points, the first repeated to close it.
std::vector<Fixed> OvalPath(double top, double left, double bottom, double right) {
  const double k = 0.5522847498, cy = (top + bottom) / 2, cx = (left + right) / 2;
  const double a = (right - left) / 2, b = (bottom - top) / 2;
  const double pts[5][6] = {{top, cx - k * a, top, cx, top, cx + k * a},
                            {cy - k * b, right, cy, right, cy + k * b, right},
                            {bottom, cx + k * a, bottom, cx, bottom, cx - k * a},
                            {cy + k * b, left, cy, left, cy - k * b, left},
                            {top, cx - k * a, top, cx, top, cx + k * a}};
  std::vector<Fixed> out;
  for (const auto& p : pts)
    for (double v : p) out.push_back(Fixed(std::lround(v * 65536.0)));
  return out;
}

struct LinkBoxCase {
  const char* what;
  uint8_t shape;
  double frame[4];  // top, left, bottom, right
  double angle, width;
  bool oval;
  double want[4];  // left, top, right, bottom
  double within;
};

// Worked by hand. Lines: the zero-width direction widened by half the
// width; a slanted line (45 degrees) by half the width times cos 45 on
// each axis. Turns are counter-clockwise about the frame's centre: the
// falling diagonal (shape 3) of (100, 100)-(200, 200) turned by 45 lies
// flat at 150 from 150 - 50 sqrt 2 to 150 + 50 sqrt 2, the rising one
// (shape 4) upright. The oval of half axes 100 and 50 turned by 30 has
// half extents sqrt(100^2 cos^2 + 50^2 sin^2) = sqrt 8125 across and
// sqrt(100^2 sin^2 + 50^2 cos^2) = sqrt 4375 down (the Bezier outline is
// within 0.03 of the true oval); its frame's turned corners would give
// 100 cos + 50 sin = 111.603 and 100 sin + 50 cos = 93.301, which a plain
// box turned by 30 covers.
const LinkBoxCase kLinkBoxCases[] = {
    {"flat line", 1, {150, 100, 150, 300}, 0, 4, false, {100, 148, 300, 152}, 0.001},
    {"upright line", 2, {100, 200, 300, 200}, 0, 3, false, {198.5, 100, 201.5, 300}, 0.001},
    {"flat line a quarter turned", 1, {150, 100, 150, 300}, 90, 4, false, {198, 50, 202, 250}, 0.001},
    {"upright line turned by -270", 2, {100, 200, 300, 200}, -270, 3, false, {100, 198.5, 300, 201.5}, 0.001},
    {"slanted line", 3, {100, 100, 200, 200}, 0, 2, false, {99.293, 99.293, 200.707, 200.707}, 0.001},
    {"falling line turned by 45", 3, {100, 100, 200, 200}, 45, 2, false, {79.289, 149, 220.711, 151}, 0.002},
    {"rising line turned by 45", 4, {100, 100, 200, 200}, 45, 2, false, {149, 79.289, 151, 220.711}, 0.002},
    // Its ends at 200 -+ 100 cos 30 across and 150 -+ 100 sin 30 down,
    // widened by 2 sin 30 across and 2 cos 30 down.
    {"flat line turned by 30", 1, {150, 100, 150, 300}, 30, 4, false, {112.397, 98.268, 287.603, 201.732}, 0.01},
    {"line without width", 1, {150, 100, 150, 300}, 0, 0, false, {100, 150, 300, 150}, 0.001},
    {"oval turned by 30", 10, {100, 100, 200, 300}, 30, 0, true,
     {200 - 90.139, 150 - 66.144, 200 + 90.139, 150 + 66.144}, 0.03},
    {"oval a quarter turned", 11, {100, 100, 200, 300}, 90, 0, true, {150, 50, 250, 250}, 0.001},
    {"oval a half turned", 11, {100, 100, 200, 300}, 180, 0, true, {100, 100, 300, 200}, 0.001},
    {"box turned by 30", 0, {100, 100, 200, 300}, 30, 0, false, {88.397, 56.699, 311.603, 243.301}, 0.01},
};

// Lines cover their stroke and turned ovals and lines the bounds of the
// turned shape itself.
TEST_F(PrintStream, LinesAndTurnedShapesCoverWhatIsDrawn) {
  vfhost::fakes::Hyperlinks();
  Start();
  vfhost::Layout& l = Open();
  vfhost::Box& b = model().addPictureBox(l);
  b.page = 1;
  PDFSettingsRec s = Defaults();
  s.flags16 = 0x04;
  Store(s);
  auto& links = vfhost::fakes::Hyperlinked();
  links.boxLinks[b.ref] = 7;
  links.records[7] = LinkRecord(0, "http://example.com/");
  addrawboxrec r{};
  r.header.code = ADCB_DRAWBOX;
  r.box = b.ref;
  r.stage = 2;
  for (const LinkBoxCase& c : kLinkBoxCases) {
    SCOPED_TRACE(c.what);
    b.shapeKind = c.shape;
    for (int k = 0; k < 4; ++k) b.frame[k] = Fixed(std::lround(c.frame[k] * 65536.0));
    b.angle = Fixed(std::lround(c.angle * 65536.0));
    b.lineWidth = Fixed(std::lround(c.width * 65536.0));
    b.shapePath = c.oval ? OvalPath(c.frame[0], c.frame[1], c.frame[2], c.frame[3]) : std::vector<Fixed>{};
    b.shapeBezier = c.oval;
    const std::string sent = Sent([&] { EXPECT_EQ(drawbox_cb(&r), 0); });
    const std::array<double, 4> got = SentRect(sent);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[size_t(k)], c.want[k], c.within) << k << ": " << sent;
  }
}

// Exported end to end: the annotations of a line link and of a turned
// oval's link have the rectangles worked above, on the 792-point page.
TEST_F(PrintStream, LineAndTurnedOvalLinksExported) {
  vfhost::fakes::Hyperlinks();
  Start();
  vfhost::Layout& l = Open();
  auto& links = vfhost::fakes::Hyperlinked();
  links.records[7] = LinkRecord(0, "http://example.com/");
  auto named = [](const std::string& what) {
    for (const LinkBoxCase& c : kLinkBoxCases)
      if (what == c.what) return &c;
    return static_cast<const LinkBoxCase*>(nullptr);
  };
  const LinkBoxCase* shown[2] = {named("falling line turned by 45"), named("oval turned by 30")};
  ASSERT_TRUE(shown[0] && shown[1]);
  for (const LinkBoxCase* c : shown) {
    vfhost::Box& b = model().addPictureBox(l);
    b.page = 1;
    b.shapeKind = c->shape;
    for (int k = 0; k < 4; ++k) b.frame[k] = Fixed(std::lround(c->frame[k] * 65536.0));
    b.angle = Fixed(std::lround(c->angle * 65536.0));
    b.lineWidth = Fixed(std::lround(c->width * 65536.0));
    if (c->oval) b.shapePath = OvalPath(c->frame[0], c->frame[1], c->frame[2], c->frame[3]);
    b.shapeBezier = c->oval;
    links.boxLinks[b.ref] = 7;
  }
  PDFSettingsRec s = Defaults();
  s.flags16 = 0x04;
  Store(s);
  const int32_t ref = Ref("Shapes");
  ASSERT_EQ(adpdf_export(0, ref), 0);
  const std::string pdf = Documents() + "/Shapes.pdf";
  Tool("qpdf --check " + pdf);
  const std::string objects = Tool("qpdf --json=1 --json-key=objects " + pdf);
  std::string flat;
  for (char c : objects)
    if (c != ' ' && c != '\n') flat += c;
  std::vector<std::array<double, 4>> rects = Rects(flat);
  ASSERT_EQ(rects.size(), 2u) << objects;
  // The line's left edge (79.289) lies left of the oval's (109.861).
  std::sort(rects.begin(), rects.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  for (int i = 0; i < 2; ++i) {
    // (left, bottom, right, top) with the page's origin at its bottom.
    const double* w = shown[i]->want;
    const double want[4] = {w[0], 792 - w[3], w[2], 792 - w[1]};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(rects[size_t(i)][size_t(k)], want[k], shown[i]->within + 0.01) << i << " " << k;
  }
}

// A hyperlink over three lines, the middle one nothing but spaces: one
// annotation a line, each written when its line has been drawn.
TEST_F(PrintStream, AHyperlinkOverSeveralLines) {
  vfhost::fakes::Hyperlinks();
  Start();
  vfhost::Layout& l = Open();
  if (l.charSets.empty()) l.charSets.emplace_back();
  l.charSets[0].size = 12 << 16;
  vfhost::Box& b = FramedTextBox(l);
  auto& links = vfhost::fakes::Hyperlinked();
  links.textLinks[{b.ref, 0}] = 1;
  links.records[1] = LinkRecord(0, "http://example.com/");
  AppendHidden(b, FourCC("HYPB"), "");
  AppendVisible(b, "Go\r   \rthere");
  AppendHidden(b, FourCC("HYP\""), "");
  AppendVisible(b, "\rafter");
  PDFSettingsRec s = Defaults();
  s.flags16 = 0x04;
  Store(s);
  const int32_t ref = Ref("Lines");
  ASSERT_EQ(adpdf_export(0, ref), 0);
  const std::string pdf = Documents() + "/Lines.pdf";
  Tool("qpdf --check " + pdf);
  const std::string objects = Tool("qpdf --json=1 --json-key=objects " + pdf);
  std::string flat;
  for (char c : objects)
    if (c != ' ' && c != '\n') flat += c;
  std::vector<std::array<double, 4>> rects = Rects(flat);
  std::sort(rects.begin(), rects.end(), [](const auto& a, const auto& b) { return a[1] > b[1]; });
  ASSERT_EQ(rects.size(), 3u) << objects;
  const double right[3] = {84 + 1.2, 90 + 1.2, 102 + 1.2};  // 2, 3 and 5 characters from 72
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(rects[size_t(i)][0], 70.8, 1.0) << i;
    EXPECT_NEAR(rects[size_t(i)][2], right[i], 1.0) << i;
    EXPECT_NEAR(rects[size_t(i)][3], 792 - 84 - 12 * i + 10.8, 1.0) << i;
  }
}

// The export's bleed reaches the job's pages: one value on every side
// widens each page by twice it.
TEST_F(PrintStream, TheBleedWidensTheExportedPages) {
  Start();
  Open();
  PDFSettingsRec s = Defaults();
  s.output.flags2 |= 0x80;  // one value for all sides
  s.output.bleed = 9 << 16;
  Store(s);
  const int32_t ref = Ref("Bleed");
  ASSERT_EQ(adpdf_export(0, ref), 0);
  const std::string info = Tool("pdfinfo " + Documents() + "/Bleed.pdf");
  EXPECT_NE(info.find(" 630 x 810 pts"), std::string::npos) << info;
}

// The job's images and fonts as the options ask, read back by poppler: a
// 300 ppi colour picture downsampled to 72 ppi, JPEG or ZIP compressed;
// the text's standard font left out when the options do not embed fonts
// (Ghostscript keeps the standard fonts out even when they do).
TEST_F(PrintStream, ImagesAndFontsAsTheOptionsAsk) {
  const struct {
    int16_t compression;
    uint8_t fonts;
    const char* encoding;
    const char* embedded;
  } rows[] = {{16, 0x20, "jpeg", nullptr}, {32, 0x00, "image", "no"}};
  Start();
  vfhost::Layout& l = Open();
  vfhost::Box& text = FramedTextBox(l);
  AppendVisible(text, "Caption");
  vfhost::Box& pic = model().addPictureBox(l);
  pic.page = 1;
  pic.frame[0] = 500 << 16;
  pic.frame[1] = 72 << 16;
  pic.frame[2] = 572 << 16;
  pic.frame[3] = 144 << 16;
  pic.picture = 1;
  pic.rasterWidth = pic.rasterHeight = 300;
  pic.raster.resize(300 * 300 * 4);
  for (size_t i = 0; i < 300 * 300; ++i) {
    pic.raster[4 * i] = uint8_t(i % 300 * 255 / 299);
    pic.raster[4 * i + 1] = uint8_t(i / 300 * 255 / 299);
    pic.raster[4 * i + 2] = 128;
  }
  for (const auto& r : rows) {
    SCOPED_TRACE(r.encoding);
    PDFSettingsRec s = Defaults();
    s.color.resolution = 72 << 16;
    s.color.flags = 0x80 | 0x40;
    s.color.compression = r.compression;
    s.flags314 = r.fonts;
    Store(s);
    const std::string name = std::string("Images-") + r.encoding;
    ASSERT_EQ(adpdf_export(0, Ref(name)), 0);
    const std::string pdf = Documents() + "/" + name + ".pdf";
    std::istringstream images(Tool("pdfimages -list " + pdf));
    std::string line;
    std::getline(images, line);
    std::getline(images, line);
    ASSERT_TRUE(std::getline(images, line)) << images.str();
    std::istringstream row(line);
    std::string page, num, type, width, height, color, comp, bpc, enc;
    row >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
    EXPECT_EQ(width + "x" + height + " " + color + " " + enc, std::string("72x72 rgb ") + r.encoding) << images.str();
    if (!r.embedded) continue;
    const std::string fonts = Tool("pdffonts " + pdf);
    std::istringstream lines(fonts);
    std::getline(lines, line);
    std::getline(lines, line);
    ASSERT_TRUE(std::getline(lines, line)) << fonts;
    // name, type (two words for Type 1C and the like), encoding, emb
    std::istringstream f(line);
    std::vector<std::string> words;
    for (std::string w; f >> w;) words.push_back(w);
    ASSERT_GE(words.size(), 7u) << fonts;
    EXPECT_EQ(words[0], "Helvetica") << fonts;
    EXPECT_EQ(words[words.size() - 5], r.embedded) << fonts;
  }
}

// Everything together in one box of page 1 and an anchor on page 3: a
// two-level list, a link to an address, a link to the anchor and an index
// entry, with page labels; the readers find each where it belongs.
TEST_F(PrintStream, NavigationOfAWholeExport) {
  vfhost::fakes::Hyperlinks();
  Start();
  vfhost::Layout& l = Open();
  if (l.charSets.empty()) l.charSets.emplace_back();
  l.charSets[0].size = 12 << 16;
  l.pages[0].label = "i";
  l.pages[1].label = "1";
  l.pages[2].label = "2";
  vfhost::Box& b = FramedTextBox(l);
  auto at = [&](vfhost::Box& box) { return int32_t(GetHandleSize(box.story->text)); };
  auto& links = vfhost::fakes::Hyperlinked();
  const struct {
    const char* title;
    const char* page;
    signed char level;
  } entries[] = {{"Start", "2", 0}, {"Detail", "3", 1}};
  for (const auto& e : entries) {
    AppendHidden(b, FourCC("VPFA"), "");
    AppendVisible(b, std::string(e.title) + "\t" + e.page);
    AppendHidden(b, FourCC("VPF!"), std::string{char(1), char(1), e.page[0], char(e.level)});
    AppendHidden(b, 0x23, "Contents");
    AppendVisible(b, "\r");
  }
  links.textLinks[{b.ref, at(b)}] = 1;
  AppendHidden(b, FourCC("HYPB"), "");
  AppendVisible(b, "Web");
  AppendHidden(b, FourCC("HYP\""), "");
  AppendVisible(b, "\r");
  links.textLinks[{b.ref, at(b)}] = 2;
  AppendHidden(b, FourCC("HYPB"), "");
  AppendVisible(b, "See the end");
  AppendHidden(b, FourCC("HYP\""), "");
  AppendVisible(b, "\r");
  AppendHidden(b, FourCC("INDD"), "");
  AppendVisible(b, "Term");
  AppendHidden(b, FourCC("IND$"), std::string{char(0), char(2)});
  links.records[1] = LinkRecord(0, "http://example.com/");
  links.records[2] = LinkRecord(3, "End");
  vfhost::Box& last = model().addTextBox(l, "The end");
  last.page = 3;
  last.frame[0] = l.pages[2].rect[0] + (72 << 16);
  last.frame[1] = l.pages[2].rect[1] + (72 << 16);
  last.frame[2] = l.pages[2].rect[0] + (200 << 16);
  last.frame[3] = l.pages[2].rect[1] + (400 << 16);
  links.textAnchors[{last.ref, at(last)}] = "End";
  AppendHidden(last, FourCC("HYPc"), "x");
  PDFSettingsRec s = Defaults();
  s.flags16 = 0x04 | 0x10 | 0x20;
  Store(s);
  ASSERT_EQ(adpdf_export(0, Ref("Whole")), 0);
  const std::string pdf = Documents() + "/Whole.pdf";
  Tool("qpdf --check " + pdf);
  const std::string outlines = Tool("qpdf --json --json-key=outlines --json-key=pagelabels " + pdf);
  EXPECT_LT(outlines.find("\"title\": \"Detail\""), outlines.find("\"title\": \"Start\"")) << outlines;
  EXPECT_NE(outlines.find("\"destpageposfrom1\": 2"), std::string::npos) << outlines;
  EXPECT_NE(outlines.find("\"destpageposfrom1\": 3"), std::string::npos) << outlines;
  EXPECT_NE(outlines.find("\"/P\": \"u:i\""), std::string::npos) << outlines;
  EXPECT_NE(Tool("pdfinfo -url " + pdf).find("http://example.com/"), std::string::npos);
  EXPECT_NE(Tool("pdfinfo -dests " + pdf).find("   3 [ XYZ   72  721 null      ] \"#End\""), std::string::npos);
  const std::string objects = Tool("qpdf --json=1 --json-key=objects " + pdf);
  std::string flat;
  for (char c : objects)
    if (c != ' ' && c != '\n') flat += c;
  // The address on line 3, the anchor's link on line 4, the index entry on
  // line 5 (Helvetica 12: ascent 9, descent 3).
  std::vector<std::array<double, 4>> rects = Rects(flat);
  std::sort(rects.begin(), rects.end(), [](const auto& a, const auto& b) { return a[1] > b[1]; });
  ASSERT_EQ(rects.size(), 3u) << objects;
  const std::array<double, 4> want[3] = {{70.8, 682.8, 91.2, 694.8}, {70.8, 670.8, 139.2, 682.8}, {72, 657, 96, 669}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(rects[size_t(i)][size_t(k)], want[i][size_t(k)], 1.0) << i << " " << k;
  EXPECT_NE(flat.find("\"/Dest\":\"#End\""), std::string::npos) << objects;
  const std::string text = Tool("pdftotext " + pdf + " -");
  EXPECT_NE(text.find("The end"), std::string::npos) << text;
}

}  // namespace

namespace {

struct Raster {
  int width = 0, height = 0;
  std::string rgb;
};

Raster ReadPpm(const std::string& path) {
  const std::string d = ReadFile(path);
  Raster r;
  std::istringstream in(d);
  std::string magic;
  int max = 0;
  auto number = [&](int* v) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> *v;
  };
  in >> magic;
  number(&r.width);
  number(&r.height);
  number(&max);
  in.get();
  if (magic != "P6" || max != 255) return {};
  r.rgb = d.substr(size_t(in.tellg()));
  if (r.rgb.size() != size_t(r.width) * r.height * 3) return {};
  return r;
}

// Pixels whose colour differs by more than `tolerance` in a channel; -1
// when the sizes differ.
long Differing(const Raster& a, const Raster& b, int tolerance) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return -1;
  long n = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(uint8_t(a.rgb[i + c])) - int(uint8_t(b.rgb[i + c]))) > tolerance) {
        ++n;
        break;
      }
  return n;
}

long Inked(const Raster& a) {
  long n = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3)
    if (uint8_t(a.rgb[i]) < 128) ++n;
  return n;
}

}  // namespace

class ExportedPages : public PrintStream {
 protected:
  // Three pages, each a text box and a grey picture box.
  void Layout() {
    Start();
    vfhost::Layout& l = Open();
    for (size_t i = 0; i < l.pages.size(); ++i) {
      vfhost::Box& b = model().addTextBox(l, "Page " + std::to_string(i + 1) + " of the export, in words");
      b.page = int16_t(i + 1);
      b.frame[0] = l.pages[i].rect[0] + (72 << 16);
      b.frame[1] = l.pages[i].rect[1] + (72 << 16);
      b.frame[2] = l.pages[i].rect[0] + (300 << 16);
      b.frame[3] = l.pages[i].rect[1] + (500 << 16);
      vfhost::Box& p = model().addPictureBox(l);
      p.page = int16_t(i + 1);
      p.frame[0] = l.pages[i].rect[0] + ((320 + 60 * int32_t(i)) << 16);
      p.frame[1] = l.pages[i].rect[1] + (100 << 16);
      p.frame[2] = l.pages[i].rect[0] + (520 << 16);
      p.frame[3] = l.pages[i].rect[1] + (400 << 16);
    }
  }
  // The pages of a PostScript or PDF file as gs renders them at 72 dpi.
  std::vector<Raster> Render(const std::string& file, const std::string& tool = "gs") {
    const std::string dir = Documents();
    std::vector<Raster> pages;
    if (tool == "gs") {
      Tool("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile=" + dir + "/r%d.ppm " + file);
      for (int p = 1; p <= 3; ++p) pages.push_back(ReadPpm(dir + "/r" + std::to_string(p) + ".ppm"));
    } else {
      Tool("pdftoppm -r 72 -aa no -aaVector no " + file + " " + dir + "/q");
      for (int p = 1; p <= 3; ++p) pages.push_back(ReadPpm(dir + "/q-" + std::to_string(p) + ".ppm"));
    }
    return pages;
  }
  // The printed PostScript of the layout, rendered.
  std::vector<Raster> Printed() {
    EXPECT_EQ(setdistillerflags(kDistPostScript), noErr);
    EXPECT_EQ(adpdf_export(Ref("Printed.ps"), 0), 0);
    EXPECT_EQ(setdistillerflags(0), noErr);
    return Render(Documents() + "/Printed.ps");
  }
  // Exports the layout and checks the PDF against the printed pages.
  void ExportAndCompare(const std::string& name, const std::vector<Raster>& printed, bool poppler = false) {
    // The job the distil runs has no error in it (an error is no failure
    // of the distil, which goes on after it).
    ASSERT_EQ(setdistillerflags(kDistPostScript), noErr);
    ASSERT_EQ(adpdf_export(Ref(name + ".ps"), 0), 0);
    ASSERT_EQ(setdistillerflags(0), noErr);
    EXPECT_EQ(Tool("gs -q -dBATCH -dNOPAUSE -dSAFER -dSHORTERRORS -sDEVICE=nullpage " + Documents() + "/" + name +
                   ".ps"),
              "");
    ASSERT_EQ(adpdf_export(0, Ref(name)), 0);
    const std::string pdf = Documents() + "/" + name + ".pdf";
    Tool("qpdf --check " + pdf);
    const std::string info = Tool("pdfinfo -f 1 -l 3 " + pdf);
    for (int page = 1; page <= 3; ++page)
      EXPECT_NE(info.find("Page    " + std::to_string(page) + " size:  612 x 792 pts"), std::string::npos) << info;
    const std::string text = Tool("pdftotext " + pdf + " -");
    for (int page = 1; page <= 3; ++page)
      EXPECT_NE(text.find("Page " + std::to_string(page) + " of the export, in words"), std::string::npos) << text;
    std::vector<Raster> got = Render(pdf);
    if (poppler) {
      std::vector<Raster> more = Render(pdf, "pdftoppm");
      got.insert(got.end(), more.begin(), more.end());
    }
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "page " << i % 3 + 1 << (i >= 3 ? " by pdftoppm" : " by gs"));
      const Raster& want = printed[i % 3];
      ASSERT_GT(Inked(want), 20000);
      // The grey boxes match to the pixel; the text and the frames, which
      // the export strokes without stroke adjustment, and two rasterisers'
      // glyphs, differ at edges.
      const long differing = Differing(got[i], want, 2);
      EXPECT_GE(differing, 0);
      EXPECT_LE(differing, 2500) << Inked(want);
    }
  }
};

// A three-page export is its printed PostScript, page for page: the page
// sizes, the text and the pixels, at the default settings, with the host
// writing decimal commas, and at each JPEG quality and monochrome code the
// options dialog offers (and at codes it never stores).
TEST_F(ExportedPages, AtTheDefaultsAndWithDecimalCommas) {
  Layout();
  const std::vector<Raster> printed = Printed();
  ExportAndCompare("Defaults", printed, true);
  model().decimalComma = true;
  ExportAndCompare("Commas", printed);
  model().decimalComma = false;
}

TEST_F(ExportedPages, AtEachJpegQuality) {
  Layout();
  const std::vector<Raster> printed = Printed();
  for (int16_t q : {16, 17, 18, 19, 20}) {
    SCOPED_TRACE(q);
    PDFSettingsRec s = Defaults();
    s.color = s.gray = {150 << 16, 0, q, 18, 0xA0, 0};
    Store(s);
    ExportAndCompare("Quality" + std::to_string(q), printed);
  }
}

TEST_F(ExportedPages, AtEachMonochromeCode) {
  Layout();
  const std::vector<Raster> printed = Printed();
  for (int16_t m : {48, 49, 50, 51}) {
    SCOPED_TRACE(m);
    PDFSettingsRec s = Defaults();
    s.mono = {300 << 16, 0, 0, m, 0xC0, 0};
    Store(s);
    ExportAndCompare("Mono" + std::to_string(m), printed);
  }
}

// Codes the dialog never stores: no compression, and a job that runs.
TEST_F(ExportedPages, AtCodesTheDialogNeverStores) {
  Layout();
  const std::vector<Raster> printed = Printed();
  for (int16_t code : {15, 21, 47, 52}) {
    SCOPED_TRACE(code);
    PDFSettingsRec s = Defaults();
    if (code < 40)
      s.color = s.gray = {150 << 16, 0, code, 18, 0xA0, 0};
    else
      s.mono = {300 << 16, 0, 0, code, 0xC0, 0};
    Store(s);
    ExportAndCompare("Code" + std::to_string(code), printed);
  }
}
