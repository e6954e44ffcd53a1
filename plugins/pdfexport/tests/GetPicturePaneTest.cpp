// The PDF pane of the host's Get Picture dialog, driven as the host drives
// it: file selections, the picture import's statuses and typed page numbers.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Print.h"
#include "pdfexport/Dialogs.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Picture.h"
#include "pdfexport/Shell.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"
#include "vfhost/PrintJob.h"

// Exercises the Get Picture pane and the generic printer description through the plugin's
// activation callback and a simulated host. The pane tests call Start() first, then act through
// Select, Status and Type, and read the outcome from the pane's items, the host's alerts and
// plugin globals such as gIsPDFFile, gImportPage and gFileOK. SubstituteValParam is tested on bare
// strings, with no host. The printer description tests fire hook 948, check the blocks it fills at
// their offsets, and run the PostScript procedure it supplies.
extern "C" int32_t ADActivateCallback(void* record);

namespace {

using vfhost::Dialog;
using vfhost::host;

class GetPicture : public vfhost::HostTest {
 protected:
  // Must come first in each test of this fixture: dialog_ and pane_ are set here, and pane_ is
  // null until then. The pane is a dialog of its own, found by its resource number, while dialog_
  // names the dialog that contains it.
  void Start() {
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = PDF_TEST_RESOURCES;
    ASSERT_TRUE(link("pdfexport", ADActivateCallback, o).setUp());
    dialog_ = vfhost::dialogs().openGetPicture(&preparation_);
    pane_ = vfhost::dialogs().byResource(20800);
    ASSERT_NE(pane_, nullptr);
  }
  // A file on the test's disk with a Finder type.
  std::string File(const std::string& name, OSType type) {
    const std::string path = disk() + "/Documents/" + name;
    FSSpec spec;
    cl::SpecFromPosix(path, &spec);
    // The file is created without content, so a selection made straight afterwards can only be
    // judged by its name and Finder type.
    FSpCreate(&spec, FourCC("CARO"), type, 0);
    return path;
  }
  void Select(const std::optional<std::string>& path) { vfhost::dialogs().selectFile(dialog_, path); }
  void Status(int32_t status, int16_t pages = 1) {
    // The count has to be in place before the message is sent, because the pane builds its page
    // text from it while handling status 0.
    gCurDocNumPages = pages;
    vfhost::dialogs().send(*pane_, 0x20000001, 0, 0, nullptr, status);
  }
  // The text is set before the message goes out, since the pane reads the field when it handles
  // it.
  void Type(const std::string& page) {
    pane_->item(2)->text = page;
    vfhost::dialogs().send(*pane_, 2, 2, 1);
  }
  // In order: item 1, the page field (2) and the status text (3). In these tests 4 stands for a
  // pane that is on and 2 for one that is off.
  std::vector<int32_t> States() { return {pane_->item(1)->state(), pane_->item(2)->state(), pane_->item(3)->state()}; }
  std::string Text() { return pane_->item(3)->text; }
  int32_t dialog_ = 0;
  Dialog* pane_ = nullptr;
  adPrepTabGetPutGenericRec preparation_{};
};

TEST_F(GetPicture, PreparationCountsTheTabAndItsHeight) {
  Start();
  EXPECT_EQ(preparation_.count, 1);
  EXPECT_EQ(preparation_.height, 35);
  adPrepTabGetPutGenericRec taller{};
  taller.count = 2;
  taller.height = 50;
  // A record that already holds tabs: the hook adds one to the count (2 becomes 3) and leaves a
  // height above its own 35 alone, so 50 stays.
  fire(77, &taller);
  EXPECT_EQ(taller.count, 3);
  EXPECT_EQ(taller.height, 50);
  // The pane is the only tab: shown, items left in place.
  EXPECT_EQ(vfhost::dialogs().find(dialog_)->item(1)->paneShown, 0);
  // Read after the second firing too, so that record's count of 2 must not have moved the index.
  EXPECT_EQ(gPDFTabIndex, 0);
  EXPECT_NE(gGetPDFDialogID, nullptr);
}

TEST_F(GetPicture, WhichSelectionsArePDFFiles) {
  Start();
  std::filesystem::create_directories(disk() + "/Documents/Folder.pdf");
  struct Case {
    std::optional<std::string> path;
    bool pdf;
  };
  // Either sign is enough: report.pdf passes by name although its type is TEXT, and scan passes by
  // type although it has no extension. A bare ".pdf" has nothing before the extension and fails,
  // as do a folder with a fitting name and an empty selection.
  const Case cases[] = {{File("report.pdf", FourCC("TEXT")), true}, {File("scan", FourCC("PDF ")), true},
                        {File(".pdf", FourCC("TEXT")), false},      {File("notes.txt", FourCC("TEXT")), false},
                        {disk() + "/Documents/Folder.pdf", false},  {std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("(none)"));
    Status(0, 2);  // a file before: the pane on, with its text
    ASSERT_EQ(States(), (std::vector<int32_t>{4, 4, 4}));
    Select(c.path);
    EXPECT_EQ(gIsPDFFile, c.pdf ? 1 : 0);
    if (!c.pdf) {
      EXPECT_EQ(States(), (std::vector<int32_t>{2, 2, 2}));
      EXPECT_EQ(Text(), "");
    }
  }
}

TEST_F(GetPicture, StatusesShowTheirTexts) {
  Start();
  Select(File("a.pdf", FourCC("PDF ")));
  Status(0, 1);
  EXPECT_EQ(Text(), "The file has 1 page.");
  Status(0, 3);
  EXPECT_EQ(Text(), "The file has 3 pages.");
  EXPECT_EQ(States(), (std::vector<int32_t>{4, 4, 4}));
  // The maximum is a Fixed value, with the whole number in the upper 16 bits, so three pages are 3
  // << 16.
  EXPECT_EQ(pane_->item(2)->maximum, 3 << 16);
  EXPECT_EQ(pane_->item(2)->text, "1");
  Status(1);
  EXPECT_EQ(Text(), "The file cannot be opened.");
  EXPECT_EQ(States(), (std::vector<int32_t>{2, 2, 2}));
  // A failing status turns the field off but does not clear the page number in it.
  EXPECT_EQ(pane_->item(2)->text, "1");
  const struct {
    int32_t status;
    const char* text;
  } rows[] = {{2, "The file is not a PDF file."},
              {4, "This PDF file\xD5s version is not supported."},  // Mac Roman
              {5, "The page cannot be shown: not enough memory."},
              {6, "The page cannot be shown."}};
  for (const auto& r : rows) {
    Status(r.status);
    EXPECT_EQ(Text(), r.text) << r.status;
  }
  // A drawing error leaves the pane off at status 0.
  gPDFDrawErr = 3;
  Status(0, 3);
  EXPECT_EQ(States(), (std::vector<int32_t>{2, 2, 2}));
}

TEST_F(GetPicture, ARefusedPageWaitsForAValidOneOrAnotherFile) {
  Start();
  const std::string a = File("a.pdf", FourCC("PDF ")), b = File("b.pdf", FourCC("PDF "));
  Select(a);
  Status(0, 3);
  Type("2");
  // gImportPage counts from 0 while the field counts from 1, so "2" is stored as 1.
  EXPECT_EQ(gImportPage, 1);
  // The containing dialog renders again with the new page.
  Dialog* host = vfhost::dialogs().find(dialog_);
  // Status sends this message to the pane, not to the containing dialog, so the single one counted
  // here comes from the typed page.
  EXPECT_EQ(std::count(host->messages.begin(), host->messages.end(), 0x20000001), 1);
  Type("7");
  // Page 7 lies beyond the three pages reported above. A refused page is held as -1 in gImportPage
  // together with the sInvalidPage flag, and both are reset only when another file is selected
  // below.
  EXPECT_EQ(gImportPage, -1);
  EXPECT_EQ(sInvalidPage, 1);
  EXPECT_EQ(pane_->fieldErrors.back(), (std::pair<int32_t, int32_t>{146, 2}));
  // The same file again keeps it refused; the dialog does not take it.
  Select(a);
  EXPECT_EQ(gImportPage, -1);
  Select(b);
  EXPECT_EQ(gImportPage, 0);
  EXPECT_EQ(sInvalidPage, 0);
}

TEST_F(GetPicture, ThePageOfTheCurrentBoxShowsWhenTheFileHasIt) {
  Start();
  vfhost::Project& p = model().newProject("P");
  vfhost::Layout& l = model().newLayout(p, "L");
  model().addPages(l, {1});
  vfhost::Box& box = model().addPictureBox(l, 1, 1);
  // The pane looks up the stored page on the current box, so the box must be current before a
  // status arrives.
  model().makeCurrent(&l, &box);
  Select(File("a.pdf", FourCC("PDF ")));
  struct Case {
    int16_t stored;  // from 0
    std::string shown;
  };
  // With three pages the stored values 0 to 2 are usable: 2 shows as "3". 5 is past the end and -1
  // is no page, and both fall back to "1".
  for (const Case& c : {Case{2, "3"}, Case{5, "1"}, Case{-1, "1"}}) {
    ASSERT_EQ(SetPDFSlugInfo(box.ref, c.stored, 1), 0);
    Status(0, 3);
    EXPECT_EQ(pane_->item(2)->text, c.shown) << c.stored;
  }
}

TEST_F(GetPicture, TakingTheFileChecksTheRendering) {
  Start();
  Select(File("a.pdf", FourCC("PDF ")));
  gPDFDrawErr = 6;
  // A pending drawing error makes the pane refuse the file, and the dialog stays open, which is
  // why its ID is still set. The second call, with false, ends the dialog without the file and
  // clears the ID.
  EXPECT_EQ(vfhost::dialogs().takeFile(dialog_), 0);
  EXPECT_NE(gGetPDFDialogID, nullptr);
  vfhost::dialogs().takeFile(dialog_, false);
  EXPECT_EQ(gFileOK, 0);
  EXPECT_EQ(gGetPDFDialogID, nullptr);
}

// The file is opened before the dialog takes it: one the library cannot
// open, or of a refused version, is refused with its alert.
TEST_F(GetPicture, TheFileIsOpenedBeforeItIsTaken) {
  Start();
  struct Case {
    std::string name, bytes;
    int32_t taken;
    const char* alertText;  // of the refusal, nullptr for none
  };
  const std::string fixtures = PDF_PICTURE_FIXTURES;
  // Reads in binary and appends by length, so zero bytes inside a PDF survive. A file that cannot
  // be opened gives an empty string.
  auto read = [](const std::string& path) {
    std::string b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) b.append(buf, n);
      std::fclose(f);
    }
    return b;
  };
  // The literal with the file name is split after \xD2 because a hex escape takes every hex digit
  // that follows, and the "b" of "broken" is one.
  const Case cases[] = {{"pages.pdf", read(fixtures + "/pages.pdf"), 1, nullptr},
                        {"broken.pdf", "%PDF-1.4\nnot a document\n", 0, "The PDF file \xD2" "broken.pdf\xD3 cannot be opened."},
                        {"v15.pdf", read(fixtures + "/v15.pdf"), 0, "This PDF file\xD5s version is not supported."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File(c.name, FourCC("PDF "));
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
      std::fclose(f);
    }
    // Taking a file closes the dialog, so the case after pages.pdf needs a new one. After a
    // refusal the dialog is still open and is used again.
    if (!vfhost::dialogs().find(dialog_)->open) {
      dialog_ = vfhost::dialogs().openGetPicture();
      pane_ = vfhost::dialogs().byResource(20800);
    }
    Select(path);
    const size_t alerts = host().alerts().size();
    // The answer is queued before takeFile because the alert comes up inside that call. It is
    // queued only where an alert is expected, so none is left over for the next case.
    if (c.alertText) host().alertAnswers().push_back(1);
    EXPECT_EQ(vfhost::dialogs().takeFile(dialog_), c.taken);
    ASSERT_EQ(host().alerts().size(), alerts + (c.alertText ? 1 : 0));
    if (c.alertText) {
      EXPECT_EQ(host().alerts().back().texts[0], c.alertText);
    }
    if (c.taken) {
      EXPECT_EQ(gFileOK, 1);
    }
  }
}

TEST(SubstituteValParam, OnlyTheLastCaret) {
  struct Case {
    std::string text;
    int32_t value;
    std::string result;
  };
  // In the last case 254 characters and the caret fill a Str255. Putting "10" in place of the
  // caret would need 254 + 2 = 256, so the text stays as it was.
  const Case cases[] = {{"^ of ^ pages", 12, "^ of 12 pages"}, {"no caret", 3, "no caret"}, {"^", -4, "-4"},
                        {std::string(254, 'x') + "^", 10, std::string(254, 'x') + "^"}};
  for (const Case& c : cases) {
    Str255 t;
    cl::PSet(t, c.text);
    SubstituteValParam(t, c.value);
    EXPECT_EQ(std::string(cl::PView(t)), c.result) << c.text;
  }
}

}  // namespace

// ---- The generic printer description (948).

namespace {

class GenericPPD : public vfhost::HostTest {
 protected:
  void TearDown() override {
    // The hook allocates the blocks and the test releases them. The name and the procedure are
    // blocks of their own, reachable only through entries 2 and 4, so they go before those
    // entries, and the handle that holds the six pointers goes last. If the hook never ran,
    // entries is still null and nothing is released.
    if (rec_.entries) {
      Ptr* t = reinterpret_cast<Ptr*>(*rec_.entries);
      if (auto* e = reinterpret_cast<ppdresolutionentry*>(t[2])) DisposePtr(e->name);
      if (auto* e = reinterpret_cast<ppdpagesizeentry*>(t[4])) DisposePtr(e->procedure);
      for (int k = 0; k < 6; ++k) DisposePtr(t[k]);
      DisposeHandle(rec_.entries);
    }
    HostTest::TearDown();
  }
  adAddGenericPPDRec rec_{};
};

std::string Ghostscript(const std::string& program) {
  // The process ID in the name keeps test processes running at the same time from overwriting each
  // other's program.
  const std::string ps = (std::filesystem::temp_directory_path() / ("ppd-" + std::to_string(getpid()) + ".ps")).string();
  FILE* f = std::fopen(ps.c_str(), "w");
  if (!f) return {};
  std::fputs(program.c_str(), f);
  std::fclose(f);
  // Standard error is merged into the output, so a PostScript error turns up in the compared text
  // instead of being lost.
  FILE* p = popen(("gs -dSAFER -dQUIET -dNOPAUSE -dBATCH -sDEVICE=nullpage " + ps + " 2>&1").c_str(), "r");
  std::string out;
  char b[256];
  while (p && std::fgets(b, sizeof b, p)) out += b;
  if (p) pclose(p);
  std::remove(ps.c_str());
  return out;
}

TEST_F(GenericPPD, TheEntriesAsTheHostReadsThem) {
  vfhost::LoadOptions o;
  o.addHooksFirst = true;
  o.resourceFile = PDF_TEST_RESOURCES;
  ASSERT_TRUE(link("pdfexport", ADActivateCallback, o).setUp());
  EXPECT_EQ(fire(948, &rec_), 0);
  EXPECT_EQ(rec_.supplied, 1);
  // The sum of the six entry sizes checked below: 44 + 24 + 92 + 56 + 144 + 12 = 372.
  EXPECT_EQ(rec_.total, 372);
  EXPECT_EQ(std::string(cl::PView(rec_.name)), "Generic PDF Printer");
  EXPECT_EQ(std::string(cl::PView(rec_.name2)), "Generic PDF");
  EXPECT_EQ(std::vector<int32_t>(rec_.words, rec_.words + 6), (std::vector<int32_t>{0, 1, 1, 0, 1, 0}));
  ASSERT_NE(rec_.entries, nullptr);
  Ptr* t = reinterpret_cast<Ptr*>(*rec_.entries);
  const int16_t kinds[6] = {1, 2, 3, 4, 5, 6};
  const int32_t sizes[6] = {44, 24, 92, 56, 144, 12};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    ASSERT_NE(t[k], nullptr);
    // All six entries begin with the same head, whose size field tells the length of the whole
    // entry.
    const auto* h = reinterpret_cast<const ppdentryhead*>(t[k]);
    EXPECT_EQ(h->kind, kinds[k]);
    EXPECT_EQ(h->one, 1);
    EXPECT_EQ(h->size, sizes[k]);
  }
  const auto* b1 = reinterpret_cast<const uint8_t*>(t[1]);
  int16_t word18 = 0;
  // Copied rather than read through a cast pointer, which avoids alignment and aliasing trouble at
  // a raw byte offset.
  std::memcpy(&word18, b1 + 18, 2);
  EXPECT_EQ(b1[16], 1);
  EXPECT_EQ(b1[8], 0x40);
  EXPECT_EQ(word18, 3);
  const auto& res = *reinterpret_cast<const ppdresolutionentry*>(t[2]);
  // The number and the name are separate values: 300 as Fixed here, 3600 in the name and in the
  // option's text.
  EXPECT_EQ(res.resolution, 300 << 16);
  EXPECT_STREQ(res.name, "3600dpi");
  EXPECT_EQ(res.word28, 0);
  EXPECT_EQ(res.byte30, 1);
  EXPECT_EQ(res.options, 1);
  ASSERT_EQ(vfhost::printJob().ppdOptions.size(), 1u);
  const vfhost::PpdOptionCopy& opt = vfhost::printJob().ppdOptions[0];
  // The host's option refers to the list by its address inside entry 2, so that entry must stay
  // where it was when the option was added.
  EXPECT_EQ(opt.list, &res.options);
  EXPECT_EQ(opt.flags, 0x61);
  EXPECT_EQ(opt.value4, 14);
  EXPECT_EQ(opt.texts[0], "Resolution");
  EXPECT_EQ(opt.texts[1], "3600");
  EXPECT_EQ(opt.texts[2], "dpi: \"{ }\"");
  // Each length includes the terminating zero: "Resolution" has 10 characters and counts 11,
  // "3600" counts 5.
  EXPECT_EQ(std::vector<int16_t>(opt.lengths, opt.lengths + 3), (std::vector<int16_t>{11, 5, 11}));
  EXPECT_EQ(vfhost::printJob().ppdEntryInits, 1);
  EXPECT_EQ(vfhost::printJob().ppdEntryDeinits, 1);
  const auto& size = *reinterpret_cast<const ppdpagesizeentry*>(t[4]);
  // 0x3840 is 14400, so the limit is 14400 as a Fixed value. The ranges below use the same upper
  // bound, and their 0x10000 is 1.
  EXPECT_EQ(size.maxWidth, 0x38400000);
  EXPECT_EQ(size.maxHeight, 0x38400000);
  for (int32_t z : size.zero40) EXPECT_EQ(z, 0);
  const ppdrange ranges[5] = {{0x10000, 0x38400000, 1, 3, 1}, {0x10000, 0x38400000, 1, 3, 2},
                              {0, 0x38400000, 1, 3, 3},       {0, 0x38400000, 1, 3, 4},
                              {0, 0x38400000, 1, 1, 5}};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(size.ranges[k].minimum, ranges[k].minimum);
    EXPECT_EQ(size.ranges[k].maximum, ranges[k].maximum);
    EXPECT_EQ(size.ranges[k].type, ranges[k].type);
    EXPECT_EQ(size.ranges[k].kind, ranges[k].kind);
    EXPECT_EQ(size.ranges[k].order, ranges[k].order);
  }
  EXPECT_EQ(size.byte140[0] | size.byte140[1] | size.byte140[2], 0);
  ASSERT_NE(size.procedure, nullptr);
  // White space means nothing to PostScript, so the run below would not notice a lost tab; the
  // count pins the text's layout.
  EXPECT_EQ(std::count(size.procedure, size.procedure + std::strlen(size.procedure), '\t'), 15);
  // Ghostscript runs the procedure: the last operand picks the orientation.
  struct Case {
    const char* operands;
    const char* pageSize;
  };
  for (const Case& c : {Case{"612 792 0 0 1", "612 792"}, Case{"612 792 0 0 0", "792 612"}}) {
    // The operands are on the stack when the procedure runs. Afterwards aload leaves width and
    // height with the height on top, and exch brings the width up to be printed first.
    std::string out = Ghostscript(std::string(c.operands) + " " + size.procedure +
                                  "\ncurrentpagedevice /PageSize get aload pop exch cvi =only ( ) print cvi =\n");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    EXPECT_EQ(out, c.pageSize) << c.operands;
  }
}

}  // namespace
