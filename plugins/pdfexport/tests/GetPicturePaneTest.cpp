// The PDF pane of the host's Get Picture dialog, driven as the host drives
// it: file selections, the picture import's statuses and typed page numbers.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "pdfexport/Dialogs.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Picture.h"
#include "pdfexport/Shell.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

using vfhost::Dialog;
using vfhost::host;

class GetPicture : public vfhost::HostTest {
 protected:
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
    FSpCreate(&spec, FourCC("CARO"), type, 0);
    return path;
  }
  void Select(const std::optional<std::string>& path) { vfhost::dialogs().selectFile(dialog_, path); }
  void Status(int32_t status, int16_t pages = 1) {
    gCurDocNumPages = pages;
    vfhost::dialogs().send(*pane_, 0x20000001, 0, 0, nullptr, status);
  }
  void Type(const std::string& page) {
    pane_->item(2)->text = page;
    vfhost::dialogs().send(*pane_, 2, 2, 1);
  }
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
  fire(77, &taller);
  EXPECT_EQ(taller.count, 3);
  EXPECT_EQ(taller.height, 50);
  // The pane is the only tab: shown, items left in place.
  EXPECT_EQ(vfhost::dialogs().find(dialog_)->item(1)->paneShown, 0);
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
  EXPECT_EQ(pane_->item(2)->maximum, 3 << 16);
  EXPECT_EQ(pane_->item(2)->text, "1");
  Status(1);
  EXPECT_EQ(Text(), "The file cannot be opened.");
  EXPECT_EQ(States(), (std::vector<int32_t>{2, 2, 2}));
  EXPECT_EQ(pane_->item(2)->text, "1");
  for (int32_t status : {2, 4, 5, 6}) {
    Status(status);
    EXPECT_EQ(Text().rfind("PDF export message ", 0), 0u) << status;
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
  EXPECT_EQ(gImportPage, 1);
  // The containing dialog renders again with the new page.
  Dialog* host = vfhost::dialogs().find(dialog_);
  EXPECT_EQ(std::count(host->messages.begin(), host->messages.end(), 0x20000001), 1);
  Type("7");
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
  model().makeCurrent(&l, &box);
  Select(File("a.pdf", FourCC("PDF ")));
  struct Case {
    int16_t stored;  // from 0
    std::string shown;
  };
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
  EXPECT_EQ(vfhost::dialogs().takeFile(dialog_), 0);
  EXPECT_NE(gGetPDFDialogID, nullptr);
  vfhost::dialogs().takeFile(dialog_, false);
  EXPECT_EQ(gFileOK, 0);
  EXPECT_EQ(gGetPDFDialogID, nullptr);
}

TEST(SubstituteValParam, OnlyTheLastCaret) {
  struct Case {
    std::string text;
    int32_t value;
    std::string result;
  };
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
