// An export run through the host: adpdf_export (slot 0 of the published
// group) names the files, has vfhost's print-job simulator print the
// layout into the temporary PostScript file, and PStoPDF distils it with
// the bridge (or a recording stand-in of VPDFStartDistill, where a test
// needs to see or choose what the distil did).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/Printing.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/Export.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Shell.h"
#include "glue/Records/Menu.h"
#include "pdfexport/DocSettings.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"
#include "vfhost/Menus.h"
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

// What the recording distil saw, and what it does.
struct Distil {
  int calls = 0;
  PDFDistillSettingsRec settings{};
  std::string ps, pdf, psText;
  int answer = 0;
  bool write = true;
};
Distil gDistil;
int RecordDistil(const char* ps, const char* pdf, const PDFDistillSettingsRec* s) {
  ++gDistil.calls;
  gDistil.settings = *s;
  gDistil.ps = ps;
  gDistil.pdf = pdf;
  gDistil.psText = ReadFile(ps);
  if (gDistil.write) std::ofstream(pdf, std::ios::binary) << "%PDF-1.4 stand-in\n";
  return gDistil.answer;
}

// Notices other plug-ins get (a fake's callbacks), and the resolution a
// fake answers.
std::vector<std::vector<int32_t>> gNotices;
Fixed gAnswerH = 0, gAnswerV = 0;
int32_t OnExport(void* r) {
  auto* n = static_cast<PDFExportNotice*>(r);
  gNotices.push_back({4, n->header.code - pdfcbcode, n->output});
  return 0;
}
int32_t OnResolution(void* r) {
  auto* q = static_cast<PDFDistillResolutionQuery*>(r);
  if (gAnswerH) {
    q->horizontal = gAnswerH;
    q->vertical = gAnswerV;
    q->set = 1;
  }
  return 0;
}
int32_t OnDistilled(void* r) {
  auto* n = static_cast<PDFDistillNotice*>(r);
  gNotices.push_back({0, n->result, n->pdf ? 1 : 0});
  return 0;
}

class Export : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The application's folder, where the private temporary folder lies,
    // on the test's own disk: tests running at once must not share it.
    model().applicationFolder = disk() + "/Applications";
    std::filesystem::create_directories(model().applicationFolder);
    gDistil = {};
    gNotices.clear();
    gAnswerH = gAnswerV = 0;
  }
  void Start() {
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = PDF_TEST_RESOURCES;
    ASSERT_TRUE(link("pdfexport", ADActivateCallback, o).setUp());
    if (vfhost::Plugin* p = host().plugin("pdfexport"); p && p->resFile > 0) UseResFile(p->resFile);
    vfhost::Fake& peer = host().addFake(FourCC("PEER"));
    peer.on(pdfcbcode + 4, OnExport);
    peer.on(pdfcbcode + 5, OnResolution);
    peer.on(pdfcbcode + 0, OnDistilled);
  }
  vfhost::Layout& Open(const std::vector<int>& perSpread = {1, 1, 1}) {
    vfhost::Project& p = model().newProject("Project");
    vfhost::Layout& l = model().newLayout(p, "Layout");
    model().addPages(l, perSpread);
    model().makeCurrent(&l);
    for (size_t i = 0; i < l.pages.size(); ++i) {
      vfhost::Box& b = model().addTextBox(l, "Page " + std::to_string(i + 1) + "\rsecond line");
      b.page = int16_t(i + 1);
      const vfhost::Page& pg = l.pages[i];
      b.frame[0] = pg.rect[0] + (72 << 16);
      b.frame[1] = pg.rect[1] + (72 << 16);
      b.frame[2] = pg.rect[0] + (144 << 16);
      b.frame[3] = pg.rect[1] + (300 << 16);
    }
    return l;
  }
  std::string Documents() const { return disk() + "/Documents"; }
  // A file reference to a name in the Documents folder.
  int32_t Ref(const std::string& name) {
    FSSpec inside{};
    cl::SpecFromPosix(Documents() + "/x", &inside);
    Str255 n;
    cl::PSet(n, name);
    int32_t ref = 0;
    ad::adfile_4983(inside.vRefNum, inside.parID, n, 0, 0, 0, &ref);
    return ref;
  }
  std::string RefName(int32_t ref) {
    Str255 n = {0};
    ad::adfile_4987(ref, n);
    return std::string(cl::PView(n));
  }
  int16_t Run(int32_t ps, int32_t pdf) {
    auto* slots = reinterpret_cast<ADWord*>(*host().published.at(pdffuncgrp).second.first);
    return reinterpret_cast<int16_t (*)(int32_t, int32_t)>(slots[0])(ps, pdf);
  }
  std::string TempPath() {
    FSSpec s{};
    ad::adfile_4993(gTempPSFileRef, &s);
    return cl::PosixPath(s);
  }
  void UseRecorder() { pdfb::VPDFStartDistill = RecordDistil; }
  std::string Run(const std::string& cmd) {
    const std::string out = Documents() + "/.cmd.txt";
    EXPECT_EQ(std::system((cmd + " >" + out + " 2>&1").c_str()), 0) << cmd;
    return ReadFile(out);
  }
};

TEST_F(Export, NoFileIsParamErr) {
  Start();
  Open();
  EXPECT_EQ(Run(0, 0), paramErr);
  EXPECT_EQ(vfhost::printJob().jobs, 0);
}

// The output name gets the suffix; the PostScript name follows it; an
// existing file is replaced without asking only when its name had it.
TEST_F(Export, NamesAndTheReplaceQuestion) {
  struct Case {
    std::string given;
    bool exists;
    std::string pdf, ps;
    int asked;  // the answer scripted, 0 for none
    int16_t result;
  } cases[] = {
      {"Report", false, "Report.pdf", "Report.ps", 0, 0},
      {std::string(255, 'a'), false, std::string(251, 'a') + ".pdf", std::string(60, 'a') + ".ps", 0, 0},
      {"Old.pdf", true, "Old.pdf", "Old.ps", 0, 0},
      {"Old", true, "Old.pdf", "Old.ps", 1, 0},
      {"Keep", true, "Keep.pdf", "Keep.ps", 2, 1},
      {"a.pdf.txt", false, "a.pdf.txt", "a.pdf.txt.ps", 0, 0},  // the suffix inside: appended to the working name
  };
  Start();
  Open();
  UseRecorder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.substr(0, 12));
    gDistil.psText.clear();
    if (c.exists) std::ofstream(Documents() + "/" + c.pdf) << "old";
    if (c.asked) host().alertAnswers().push_back(c.asked);
    const size_t alerts = host().alerts().size();
    const int32_t ref = Ref(c.given);
    EXPECT_EQ(Run(0, ref), c.result);
    EXPECT_EQ(RefName(gDestinationFileRef), c.pdf);
    EXPECT_EQ(RefName(gTempPSFileRef), c.ps);
    ASSERT_EQ(host().alerts().size() - alerts, c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(host().alerts().back().id, 22000);
      EXPECT_NE(host().alerts().back().texts[0].find(c.pdf), std::string::npos);
    }
    if (c.result == 0) {
      // The job ran into the private temporary file, which the distil read
      // and the job's end removed; the export is off again.
      EXPECT_EQ(gDistil.psText.rfind("%!PS-Adobe-3.0", 0), 0u);
      EXPECT_NE(gDistil.psText.find("%%EOF"), std::string::npos);
      EXPECT_NE(gDistil.ps.find("/jaws/temp/"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(gDistil.ps));
      EXPECT_EQ(gExportingAsPDF, 0);
    }
    ad::adfile_4985(ref);
  }
}

TEST_F(Export, PrintSettingsNoticeAndTheJob) {
  Start();
  vfhost::Layout& l = Open({1, 2});
  UseRecorder();
  model().printVars.fill(0xFF);
  const int32_t ref = Ref("Out");
  ASSERT_EQ(Run(0, ref), 0);
  // The export notice names the output; the print settings take the
  // export's values.
  ASSERT_EQ(gNotices.size(), 2u);
  EXPECT_EQ(gNotices[0], (std::vector<int32_t>{4, 4, gDestinationFileRef}));
  EXPECT_EQ(gNotices[1], (std::vector<int32_t>{0, 0, 1}));
  const auto& v = model().printVars;
  int16_t at16 = 0;
  int32_t at32 = 0, at36 = 0, at48 = 0;
  uint16_t at8 = 0;
  std::memcpy(&at16, &v[16], 2);
  std::memcpy(&at32, &v[32], 4);
  std::memcpy(&at36, &v[36], 4);
  std::memcpy(&at48, &v[48], 4);
  std::memcpy(&at8, &v[8], 2);
  EXPECT_EQ(at16, 0);
  EXPECT_EQ(at32, l.pageWidth);
  EXPECT_EQ(at36, 0);
  EXPECT_EQ(at48, 0x10000);
  EXPECT_EQ(v[10] & 3, 1);
  EXPECT_EQ(at8 & 0x0180, 0);
  EXPECT_EQ(v[8] & 0x10, 0);  // pages, not spreads
  // Every page of the layout, with its text, in a file Ghostscript runs.
  const std::string ps = gDistil.psText;
  std::ofstream(Documents() + "/job.ps", std::ios::binary) << ps;
  for (const char* page : {"%%Page: 1 1", "%%Page: 2 2", "%%Page: 3 3", "(Page 3)"})
    EXPECT_NE(ps.find(page), std::string::npos) << page;
  EXPECT_EQ(Run("gs -q -dBATCH -dNOPAUSE -dSAFER -dSHORTERRORS -sDEVICE=nullpage " + Documents() + "/job.ps"), "");
  // The printing objects went back.
  EXPECT_EQ(cl::PMLiveObjects(), 2);  // the host keeps the job's format and settings
  EXPECT_EQ(vfhost::printJob().statusWords, (std::vector<int32_t>{0}));
  // The job's end cleared bits 0x10 and 0x08 of byte 14.
  EXPECT_EQ(v[14] & 0x18, 0);
  const std::vector<std::string> n = log().names();
  EXPECT_NE(std::find(n.begin(), n.end(), "adprint 4829"), n.end());
}

TEST_F(Export, PStoPDFDistilsWithTheBridge) {
  Start();
  Open();
  std::ofstream(Documents() + "/Book.pdf") << "previous";
  const int32_t ref = Ref("Book.pdf");
  ASSERT_EQ(Run(0, ref), 0);
  const std::string pdf = Documents() + "/Book.pdf";
  EXPECT_EQ(ReadFile(pdf).rfind("%PDF", 0), 0u);
  EXPECT_EQ(Run("pdfinfo " + pdf).find("Pages:           3") != std::string::npos, true);
  Run("qpdf --check " + pdf);
  ASSERT_EQ(gNotices.size(), 2u);
  EXPECT_EQ(gNotices[1], (std::vector<int32_t>{0, 0, 1}));
  // Nothing of the distil's own name is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(Documents()))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

// What the distil is given and what its outcome makes of the destination.
TEST_F(Export, DistilOutcomes) {
  struct Case {
    const char* what;
    Fixed h, v;  // the responder's resolution (0: none)
    int answer;
    bool write;
    Fixed wantH, wantV;
    int result;
    int alertItem;  // 0 for none
  } cases[] = {
      {"no responder", 0, 0, 0, true, 2400 << 16, 2400 << 16, 0, 0},
      {"3000 dpi is ignored", 3000 << 16, 3000 << 16, 0, true, 2400 << 16, 2400 << 16, 0, 0},
      {"72 dpi is used", 72 << 16, 72 << 16, 0, true, 72 << 16, 72 << 16, 0, 0},
      {"an empty PDF", 0, 0, 0, false, 2400 << 16, 2400 << 16, -1, 47},
      {"out of memory", 0, 0, -10, false, 2400 << 16, 2400 << 16, -10, 52},
  };
  Start();
  vfhost::Layout& l = Open();
  UseRecorder();
  Str255 item47, item52;
  GetIndString(item47, 20100, 47);
  GetIndString(item52, 20100, 52);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dest = Documents() + "/Kept.pdf";
    std::ofstream(dest, std::ios::binary) << "the old file";
    gAnswerH = c.h;
    gAnswerV = c.v;
    gDistil.answer = c.answer;
    gDistil.write = c.write;
    gNotices.clear();
    const size_t alerts = host().alerts().size();
    if (c.alertItem) host().alertAnswers().push_back(1);
    const int32_t ref = Ref("Kept.pdf");
    ASSERT_EQ(Run(0, ref), 0);
    EXPECT_EQ(gDistil.settings.xResolution, c.wantH);
    EXPECT_EQ(gDistil.settings.yResolution, c.wantV);
    EXPECT_EQ(gDistil.settings.width, l.pageWidth);
    EXPECT_EQ(gDistil.settings.height, l.pageHeight);
    EXPECT_NE(gDistil.ps.find("/jaws/temp/Kept.ps"), std::string::npos);
    EXPECT_NE(gDistil.pdf, dest);  // beside it, under its own name
    ASSERT_FALSE(gNotices.empty());
    EXPECT_EQ(gNotices.back(), (std::vector<int32_t>{0, c.result, c.result == 0 ? 1 : 0}));
    // A failure keeps the old file and leaves nothing else.
    EXPECT_EQ(ReadFile(dest), c.result == 0 ? "%PDF-1.4 stand-in\n" : "the old file");
    EXPECT_FALSE(std::filesystem::exists(gDistil.pdf));
    ASSERT_EQ(host().alerts().size() - alerts, c.alertItem ? 1u : 0u);
    if (c.alertItem) {
      std::string text(cl::PView(c.alertItem == 47 ? item47 : item52));
      text = text.substr(0, text.find('^'));
      EXPECT_EQ(host().alerts().back().texts[0].rfind(text, 0), 0u) << host().alerts().back().texts[0];
      EXPECT_NE(host().alerts().back().texts[0].find("Kept.pdf"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(gDistil.ps));
    ad::adfile_4985(ref);
  }
}

// A PostScript file that stops growing short of "%%EOF": after a minute
// of the manual clock the waiting alert; declining ends the wait, and
// nothing is distilled.
TEST_F(Export, AStalledFileAsksAndDecliningGivesUp) {
  Start();
  Open();
  UseRecorder();
  const int32_t ref = Ref("Stalled.pdf");
  ASSERT_EQ(Run(0, ref), 0);
  ASSERT_EQ(gDistil.calls, 1);
  // The temporary file again, as a job that stopped writing would leave it.
  std::ofstream(TempPath(), std::ios::binary) << "%!PS-Adobe-3.0\n% no end yet, and more than ten bytes\n";
  FSSpec ps{};
  ad::adfile_4993(gTempPSFileRef, &ps);
  const uint32_t start = TickCount();
  host().alertAnswers().push_back(2);
  EXPECT_EQ(DelayUntilPSFileCreated(&ps), -39);
  EXPECT_GE(TickCount() - start, 60u * 60);
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 549);
  EXPECT_EQ(host().alerts()[0].kind, 2);
  // Through PStoPDF: waiting longer once, then giving up; no distil.
  host().alertAnswers().push_back(1);
  host().alertAnswers().push_back(2);
  EXPECT_EQ(PStoPDF(), -39);
  EXPECT_EQ(gDistil.calls, 1);
  EXPECT_EQ(host().alerts().size(), 3u);
  // A complete file needs no wait beyond the first pass.
  std::ofstream(TempPath(), std::ios::binary | std::ios::app) << "%%EOF\n";
  EXPECT_EQ(DelayUntilPSFileCreated(&ps), 0);
  ad::adfile_4985(ref);
}

// The export command end to end: the save dialog's pane with its range,
// the options its button opens, the distilled file, the replace question.
TEST_F(Export, TheCommandExportsTheChosenPages) {
  Start();
  vfhost::menus().currentProject = Open().project;
  auto choose = [this] {
    adhandlecommandrec r{};
    r.header.code = ADCB_HANDLECOMMAND;
    r.command = gMenu_savepdf;
    fire(ADCB_HANDLECOMMAND, &r);
  };
  vfhost::Dialogs& d = vfhost::dialogs();
  d.script(20000, {vfhost::edit(5, "2-3"), vfhost::click(4)});
  d.script(20200, {vfhost::edit(1, "Two pages")});
  d.script(22500, {vfhost::ok()});
  const std::string pdf = Documents() + "/Two.pdf";
  d.saveSteps({{vfhost::SaveStep::Save, Documents() + "/Two"}});
  choose();
  // The options dialog edited the pane's copy, which the export stored.
  Handle h = nullptr;
  ASSERT_EQ(getdocslug(&h), noErr);
  const auto& s = *reinterpret_cast<const PDFSettingsRec*>(*h);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.info[0] + 1), s.info[0][0]), "Two pages");
  DisposeHandle(h);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_NE(Run("pdfinfo " + pdf).find("Pages:           2"), std::string::npos);
  EXPECT_NE(Run("pdfinfo " + pdf).find("Two pages"), std::string::npos);
  Run("qpdf --check " + pdf);
  // Again onto the same name: declining the question keeps the file.
  const std::string before = ReadFile(pdf);
  d.script(20000, {vfhost::edit(5, "1")});
  d.saveSteps({{vfhost::SaveStep::Save, Documents() + "/Two"}});
  host().alertAnswers().push_back(2);
  const size_t alerts = host().alerts().size();
  choose();
  ASSERT_EQ(host().alerts().size(), alerts + 1);
  EXPECT_NE(host().alerts().back().texts[0].find("Two.pdf"), std::string::npos);
  EXPECT_EQ(ReadFile(pdf), before);
}

}  // namespace
