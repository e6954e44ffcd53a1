// The export options dialog and its panes, run through the host's dialog
// layer with scripts.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Menu.h"
#include "pdfexport/Dialogs.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Shell.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Fakes.h"
#include "vfhost/HostTest.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

using vfhost::host;
using vfhost::Dialog;

constexpr int32_t kDialog = 22500, kInfo = 20200, kLinks = 20300, kJob = 21300, kOutput = 20500;

class Options : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    sLastTab = 0;
    dlgposition = {-32767, -32767};
  }
  void Start() {
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = PDF_TEST_RESOURCES;
    ASSERT_TRUE(link("pdfexport", ADActivateCallback, o).setUp());
  }
  vfhost::Layout& Open(const std::string& name = "Spring") {
    vfhost::Project& p = model().newProject("Project");
    vfhost::Layout& l = model().newLayout(p, name);
    model().addPages(l, {1});
    model().makeCurrent(&l);
    return l;
  }
  PDFSettingsRec Stored() {
    PDFSettingsRec s{};
    Handle h = nullptr;
    EXPECT_EQ(getdocslug(&h), noErr);
    if (h) std::memcpy(&s, *h, sizeof s);
    DisposeHandle(h);
    return s;
  }
  template <class F>
  void Store(F change) {
    Handle h = nullptr;
    ASSERT_EQ(getdocslug(&h), noErr);
    change(*reinterpret_cast<PDFSettingsRec*>(*h));
    ASSERT_EQ(setdocslug(h), noErr);
    DisposeHandle(h);
  }
  // Runs the dialog as the distiller pane's button does (no handle) or as
  // the save pane's does (its copy).
  int32_t Run(Handle handed = nullptr) {
    struct Call {
      Handle handed;
      int32_t result, answer;
    } call{handed, 0, 0};
    vfhost::Plugin* p = host().plugin("pdfexport");
    if (!p) return -1;
    // From inside the plug-in, as its panes' buttons open it.
    host().call(*p, +[](void* r) -> int32_t {
      auto* c = static_cast<Call*>(r);
      c->answer = ad::adfdcore_2082(pdfcbcode + 9, reinterpret_cast<ADWord>(c->handed), &c->result);
      return 0;
    }, &call, "test options dialog");
    EXPECT_EQ(call.answer, 0);
    return call.result;
  }
  vfhost::Dialogs& dialogs() { return vfhost::dialogs(); }
  Dialog& Last(int32_t resource) {
    Dialog* d = dialogs().byResource(resource);
    EXPECT_NE(d, nullptr) << resource;
    static Dialog none;
    return d ? *d : none;
  }
  static int32_t State(Dialog& d, int32_t item) { return d.item(item) ? d.item(item)->state() : 0; }
  static std::vector<int32_t> States(Dialog& d, int32_t from, int32_t to) {
    std::vector<int32_t> v;
    for (int32_t i = from; i <= to; ++i) v.push_back(State(d, i));
    return v;
  }
};

TEST_F(Options, WithoutALayoutTheDefaultIsEditedAndStored) {
  Start();
  dialogs().script(kInfo, {vfhost::edit(1, "Annual report"), vfhost::edit(2, "Ada")});
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Last(kDialog).title, "Default export settings");
  const PDFSettingsRec s = Stored();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.info[0] + 1), s.info[0][0]), "Annual report");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.info[1] + 1), s.info[1][0]), "Ada");
  // A cancelled dialog stores nothing.
  dialogs().script(kInfo, {vfhost::edit(1, "Draft")});
  dialogs().script(kDialog, {vfhost::cancel()});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Stored().info[0][1], 'A');
}

TEST_F(Options, ALayoutNamesTheTitleAndAHandedHandleIsNeverStored) {
  Start();
  Open("Spring");
  dialogs().script(kDialog, {vfhost::ok()});
  // The layout's name shows in the empty title field.
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Last(kDialog).title, "Export settings of \xD2Spring\xD3");
  EXPECT_EQ(Last(kInfo).item(1)->text, "Spring");
  Handle copy = nullptr;
  ASSERT_EQ(getdocslug(&copy), noErr);
  const PDFSettingsRec before = Stored();
  dialogs().script(kInfo, {vfhost::edit(3, "Spring catalogue")});
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(copy), 2);
  const auto& edited = *reinterpret_cast<PDFSettingsRec*>(*copy);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(edited.info[2] + 1), edited.info[2][0]), "Spring catalogue");
  const PDFSettingsRec after = Stored();
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
  EXPECT_EQ(writeprefs, 0);
  DisposeHandle(copy);
}

TEST_F(Options, PanesComeInOrderAndTheOutsidePanesJoin) {
  vfhost::fakes::Opi();
  static int opiCalls = 0;
  opiCalls = 0;
  vfhost::fakes::Opi().on(587, +[](void*) -> int32_t {
    ++opiCalls;
    return 0;
  });
  vfhost::fakes::Colour();
  Start();
  dialogs().script(kDialog, {vfhost::ok()});
  const size_t mark = log().mark();
  EXPECT_EQ(Run(), 2);
  Dialog& d = Last(kDialog);
  ASSERT_EQ(d.item(3)->panes.size(), 5u);
  std::vector<int32_t> codes, resources;
  for (int32_t id : d.item(3)->panes) {
    codes.push_back(dialogs().find(id)->code - pdfcbcode);
    resources.push_back(dialogs().find(id)->resourceId);
  }
  EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 4), (std::vector<int32_t>{11, 10, 15, 16}));
  EXPECT_EQ(resources, (std::vector<int32_t>{kInfo, kLinks, kJob, kOutput, 29500}));
  EXPECT_EQ(opiCalls, 1);
  const auto names = log().names(mark);
  EXPECT_NE(std::find(names.begin(), names.end(), "adaddendix 4529"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "adprint 4657"), names.end());
  // The colour pane heard that it sits in the export dialog.
  const auto& heard = vfhost::fakes::ColourPaneState().messages;
  EXPECT_NE(std::find(heard.begin(), heard.end(), std::pair<int32_t, int32_t>{0x2800000E, 1}), heard.end());
  // An OPI plug-in of another status adds nothing.
  host().addFake(FourCC("FOPI")).plugin().status = 3;
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(opiCalls, 1);
}

TEST_F(Options, TheLastPaneAndThePositionComeBack) {
  Start();
  dialogs().script(kDialog, {vfhost::tab(3, 2), vfhost::ok()});
  dlgposition = {120, 60};
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Last(kDialog).rect.top, 120);
  EXPECT_EQ(Last(kDialog).rect.left, 60);
  EXPECT_EQ(sLastTab, 2);
  EXPECT_EQ(dlgposition.v, 120);
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Last(kDialog).item(3)->paneShown, 2);
  // Each pane was shown once before the last one's second showing.
  const auto& m = Last(kJob).messages;
  EXPECT_EQ(std::count(m.begin(), m.end(), 20), 2);
  EXPECT_EQ(std::count(Last(kInfo).messages.begin(), Last(kInfo).messages.end(), 20), 1);
}

TEST_F(Options, CompressionItemsStoreByIndexAndValue) {
  Start();
  struct Case {
    int32_t index;
    int16_t value;  // the item's value as the popup holds it
    uint8_t flags;  // of 0x60 afterwards
    int16_t quality, compression;
  };
  const Case cases[] = {{7, 1016, 0x40, -1, 16}, {3, 18, 0x20, 18, -1}, {0, -999, 0, -1, -1}, {11, 1032, 0x40, -1, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Store([](PDFSettingsRec& s) {
      s.color.quality = s.color.compression = -1;
      s.color.flags = 0x80;
    });
    dialogs().script(kJob, {vfhost::act([c](Dialog& d) {
                              std::vector<uint8_t>& data = d.item(12)->lineData[size_t(c.index)];
                              data.resize(2);
                              std::memcpy(data.data(), &c.value, 2);
                            }),
                            vfhost::pick(12, c.index)});
    dialogs().script(kDialog, {vfhost::ok()});
    EXPECT_EQ(Run(), 2);
    const PDFSettingsRec s = Stored();
    EXPECT_EQ(s.color.flags & 0x60, c.flags);
    EXPECT_EQ(s.color.quality, c.quality);
    EXPECT_EQ(s.color.compression, c.compression);
  }
  // Monochrome codes are stored as they stand; the shown item follows them.
  dialogs().script(kJob, {vfhost::pick(28, 2)});
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Stored().mono.compression, 49);
  EXPECT_EQ(Stored().mono.flags & 0x60, 0x40);
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Last(kJob).item(28)->selected, 2);
  EXPECT_EQ(Last(kJob).item(12)->selected, 11);  // the last case's code 32 as 1032
}

TEST_F(Options, NoDownsamplingDisablesItsResolutionAtOnce) {
  Start();
  std::vector<int32_t> seen;
  dialogs().script(kJob, {vfhost::pick(13, 0), vfhost::act([&seen](Dialog& d) {
                            seen = {State(d, 14), State(d, 15), State(d, 22), State(d, 23)};
                          }),
                          vfhost::pick(13, 2), vfhost::act([&seen](Dialog& d) {
                            seen.push_back(State(d, 14));
                          })});
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 2, 4, 4, 4}));
  EXPECT_EQ(Stored().color.flags & 0x80, 0x80);
  EXPECT_EQ(Stored().color.downsampling, 1);
}

TEST_F(Options, HyperlinkEnablingRules) {
  Start();
  Open();
  struct Case {
    uint8_t flags16;
    int32_t lists;
    std::vector<int32_t> states68;  // of 6, 7 and 8 after loading
  };
  const Case cases[] = {{0x04, 1, {2, 2, 2}}, {0x04, 0, {2, 2, 2}}, {0x24, 1, {4, 4, 4}}, {0x24, 0, {4, 4, 2}},
                        {0x20, 1, {2, 2, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags16) * 10 + c.lists);
    Store([&c](PDFSettingsRec& s) {
      s.flags16 = c.flags16;
      s.lists.count = c.lists;
    });
    dialogs().script(kDialog, {vfhost::cancel()});
    Run();
    Dialog& d = Last(kLinks);
    EXPECT_EQ(States(d, 6, 8), c.states68);
    EXPECT_EQ(State(d, 3), (c.flags16 & 0x04) ? 4 : 2);
  }
  // Switching hyperlinks off disables 3 to 23; on again with 5 off keeps 6
  // to 8 disabled.
  std::vector<int32_t> off, on;
  dialogs().script(kLinks, {vfhost::check(1, 0), vfhost::act([&off](Dialog& d) { off = States(d, 3, 23); }),
                            vfhost::check(5, 0), vfhost::check(1, 1),
                            vfhost::act([&on](Dialog& d) { on = States(d, 6, 8); })});
  dialogs().script(kDialog, {vfhost::ok()});
  Run();
  EXPECT_EQ(off, std::vector<int32_t>(21, 2));
  EXPECT_EQ(on, (std::vector<int32_t>{2, 2, 2}));
  EXPECT_EQ(Stored().flags16 & 0x24, 0x04);
  EXPECT_EQ(int32_t(Stored().lists.count), 0);
}

TEST_F(Options, HyperlinkListsColoursAndPopupsRoundTrip) {
  Start();
  vfhost::Layout& l = Open();
  l.listNames = {"Contents", "Figures"};
  Store([](PDFSettingsRec& s) {
    s.flags16 = 0x24;
    s.flags17 = 0x40;
    s.lists.count = 0;
    s.linkColor = 2;  // red
  });
  dialogs().script(kLinks, {vfhost::check(7, 1), vfhost::pick(8, 1), vfhost::pick(18, 4), vfhost::pick(14, 2),
                            vfhost::pick(22, 3), vfhost::pick(12, 0),
                            vfhost::act([](Dialog& d) { EXPECT_EQ(States(d, 15, 20), std::vector<int32_t>(6, 2)); })});
  dialogs().script(kDialog, {vfhost::ok()});
  Run();
  Dialog& d = Last(kLinks);
  EXPECT_EQ(d.item(8)->lineTexts, (std::vector<std::string>{"Contents", "Figures"}));
  const PDFSettingsRec s = Stored();
  EXPECT_EQ(int32_t(s.lists.count), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.lists.names[0] + 1), s.lists.names[0][0]), "Figures");
  EXPECT_EQ(s.linkColor, l.colors[4].number);
  EXPECT_EQ(s.output.flags2 & 0x06, 2 << 1);
  EXPECT_EQ(s.flags17 & 0x70, 3 << 4);
  // The stored choices show again.
  dialogs().script(kDialog, {vfhost::cancel()});
  Run();
  EXPECT_EQ(Last(kLinks).item(8)->selected, 1);
  EXPECT_EQ(Last(kLinks).item(18)->selected, 4);
  EXPECT_EQ(Last(kLinks).item(22)->selected, 3);
}

TEST_F(Options, ASupplementalLanguageFixesFontSubsetting) {
  Start();
  Store([](PDFSettingsRec& s) { s.flags314 = 0; });
  dialogs().script(kDialog, {vfhost::cancel()});
  Run();
  EXPECT_EQ(Last(kJob).item(3)->value, 0);
  EXPECT_EQ(States(Last(kJob), 3, 5), (std::vector<int32_t>{4, 2, 2}));
  model().languageSupport[1] = 0x02;
  dialogs().script(kDialog, {vfhost::cancel()});
  Run();
  EXPECT_EQ(Last(kJob).item(3)->value, 1);
  EXPECT_EQ(States(Last(kJob), 3, 5), (std::vector<int32_t>{2, 2, 2}));
}

}  // namespace
