// The export options dialog and its panes, run through the host's dialog
// layer with scripts.
#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/ColorSync.h"
#include "carbonlite/Gestalt.h"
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
#include "vfhost/PrintJob.h"
#include "pdfexport/Prefs.h"

// Runs the export options dialog, its panes and the distiller preferences pane by script, and
// compares the settings they leave behind with expected values. Tests load the plug-in with Start,
// after Colour when the colour pane is needed, seed settings through Store or SetPrefs, and queue
// steps per dialog resource. Run or appPrefs then plays the whole dialog in one call, so the
// scripts must be queued beforehand. Afterwards the finished dialogs are read through Last and the
// stored records through Stored or Prefs.
extern "C" int32_t ADActivateCallback(void* record);

namespace {

using vfhost::host;
using vfhost::Dialog;

// Resource numbers of the dialog and its panes, used both to queue a script and to find the dialog
// afterwards. The colour pane comes from the plug-in that Colour loads.
constexpr int32_t kDialog = 22500, kInfo = 20200, kLinks = 20300, kJob = 21300, kOutput = 20500, kColour = 23700;

// Base for the dialog tests, which Distiller extends further down. The export plug-in is linked
// into the test program, so the tests reach its globals and functions, such as writeprefs and
// getdocslug, by name.
class Options : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // These are globals of the linked plug-in, so a pane or position remembered in one test would
    // otherwise carry over into the next.
    sLastTab = 0;
    dlgposition = {-32767, -32767};
  }
  void TearDown() override {
    // The folder list is kept outside the fixture and names a folder on this test's disk, so it is
    // emptied before the host is taken down.
    cl::test::SetColorSyncFolders({});
    HostTest::TearDown();
  }
  // The colour plug-in as the host loads it, with the system's sRGB and
  // CMYK profiles, and colour management switched on in a layout through
  // its document preferences pane; before the export plug-in, which looks
  // for it at setup.
  void Colour() {
    cl::SetGestaltValue(FourCC("cmtc"), 0x201);
    const std::string folder = disk() + "/Profiles";
    std::filesystem::create_directories(folder);
    // copy_file throws when a profile is not installed, so tests that use Colour fail here on a
    // machine without these files.
    for (const char* f : {"srgb.icc", "default_cmyk.icc"})
      std::filesystem::copy_file(std::string("/usr/share/color/icc/ghostscript/") + f, folder + "/" + f);
    cl::test::SetColorSyncFolders({"VFDisk:Profiles:"});
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    ASSERT_TRUE(load("colormatch", o).setUp());
    Open();
    // The record begins with the callback header carrying 387, the same code the tab set is opened
    // with, and has room for the tab control, whose address openTabbed is given.
    struct {
      ADCallbackHeader header;
      ADWord tabcontrol;
    } rec{{387, 0}, 0};
    std::vector<Dialog*> panes = dialogs().openTabbed(387, &rec, &rec.tabcontrol);
    ASSERT_EQ(panes.size(), 1u);
    dialogs().steps(panes[0]->id, {vfhost::check(3, 1)});
    dialogs().closeTabbed(panes, true);
  }
  void Start() {
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = PDF_TEST_RESOURCES;
    // ASSERT_TRUE returns from this helper, not from the test: the failure is recorded, but the
    // caller goes on with its next line.
    ASSERT_TRUE(link("pdfexport", ADActivateCallback, o).setUp());
  }
  // Makes a layout with one page the current one, so that getdocslug and setdocslug work on its
  // settings rather than on the default record used when no layout is open.
  vfhost::Layout& Open(const std::string& name = "Spring") {
    vfhost::Project& p = model().newProject("Project");
    vfhost::Layout& l = model().newLayout(p, name);
    model().addPages(l, {1});
    model().makeCurrent(&l);
    return l;
  }
  // Returns a copy of the settings in force. The caller owns the handle that getdocslug gives out,
  // so it is disposed of here; without a handle the result stays all zero.
  PDFSettingsRec Stored() {
    PDFSettingsRec s{};
    Handle h = nullptr;
    EXPECT_EQ(getdocslug(&h), noErr);
    if (h) std::memcpy(&s, *h, sizeof s);
    DisposeHandle(h);
    return s;
  }
  // Lets change edit the record inside the handle and then writes it back. The handle still
  // belongs to this helper after setdocslug, so it is disposed of here.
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
    // The function given to the host is a plain pointer and cannot capture, so the handle and both
    // results travel through this struct. answer is the status of the call itself; result is what
    // the dialog gives back, in these tests 2 after OK and 1 after cancel.
    struct Call {
      Handle handed;
      int32_t result, answer;
    } call{handed, 0, 0};
    vfhost::Plugin* p = host().plugin("pdfexport");
    // A missing plug-in gives -1, which cannot be mistaken for OK or cancel.
    if (!p) return -1;
    // From inside the plug-in, as its panes' buttons open it.
    host().call(*p, +[](void* r) -> int32_t {
      auto* c = static_cast<Call*>(r);
      // Offset 9 from the plug-in's callback code opens the options dialog. With a null handle the
      // stored settings are edited; otherwise the edits go into the handed record.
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
    // Static, so that the reference returned for a missing dialog stays valid after the return.
    // The expectation above has already failed the test by then.
    static Dialog none;
    return d ? *d : none;
  }
  // 0 stands for an item that does not exist. In the tests below 4 is a usable control, 2 a
  // disabled one and 1 a hidden one.
  static int32_t State(Dialog& d, int32_t item) { return d.item(item) ? d.item(item)->state() : 0; }
  // Both ends are included: 6 to 8 gives three states.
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
  // The info fields are Pascal strings: byte 0 holds the length, here 13, and the text starts at
  // byte 1.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.info[0] + 1), s.info[0][0]), "Annual report");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.info[1] + 1), s.info[1][0]), "Ada");
  // A cancelled dialog stores nothing.
  dialogs().script(kInfo, {vfhost::edit(1, "Draft")});
  dialogs().script(kDialog, {vfhost::cancel()});
  EXPECT_EQ(Run(), 1);
  // Still the 'A' of "Annual report"; the cancelled "Draft" would have left a 'D'.
  EXPECT_EQ(Stored().info[0][1], 'A');
}

TEST_F(Options, ALayoutNamesTheTitleAndAHandedHandleIsNeverStored) {
  Start();
  Open("Spring");
  dialogs().script(kDialog, {vfhost::ok()});
  // The layout's name shows in the empty title field.
  EXPECT_EQ(Run(), 2);
  // 0xD2 and 0xD3 are the curly double quotes in Mac Roman.
  EXPECT_EQ(Last(kDialog).title, "Export settings of \xD2Spring\xD3");
  EXPECT_EQ(Last(kInfo).item(1)->text, "Spring");
  Handle copy = nullptr;
  ASSERT_EQ(getdocslug(&copy), noErr);
  // Both the copy and this record are taken after the first run has stored its settings, so a
  // later difference can only come from the run with the handle.
  const PDFSettingsRec before = Stored();
  dialogs().script(kInfo, {vfhost::edit(3, "Spring catalogue")});
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(copy), 2);
  const auto& edited = *reinterpret_cast<PDFSettingsRec*>(*copy);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(edited.info[2] + 1), edited.info[2][0]), "Spring catalogue");
  const PDFSettingsRec after = Stored();
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
  // Neither run asks for the preferences to be written, not even the first, which stored into the
  // layout.
  EXPECT_EQ(writeprefs, 0);
  DisposeHandle(copy);
}

TEST_F(Options, PanesComeInOrderAndTheOutsidePanesJoin) {
  vfhost::fakes::Opi();
  // Static because the lambda becomes a plain function pointer and cannot capture a local. The
  // assignment below resets it when the test is repeated in the same process.
  static int opiCalls = 0;
  opiCalls = 0;
  vfhost::fakes::Opi().on(587, +[](void*) -> int32_t {
    ++opiCalls;
    return 0;
  });
  Colour();
  Start();
  // No PostScript printer: only inside the export dialog does the colour
  // pane offer its profiles.
  vfhost::printJob().postScriptPrinter = 0;
  dialogs().script(kDialog, {vfhost::ok()});
  const size_t mark = log().mark();
  EXPECT_EQ(Run(), 2);
  Dialog& d = Last(kDialog);
  ASSERT_EQ(d.item(3)->panes.size(), 5u);
  std::vector<int32_t> codes, resources;
  for (int32_t id : d.item(3)->panes) {
    // Codes are taken relative to the plug-in's own base. The fifth pane belongs to the colour
    // plug-in, so its difference says nothing here and the comparison below stops after four.
    codes.push_back(dialogs().find(id)->code - pdfcbcode);
    resources.push_back(dialogs().find(id)->resourceId);
  }
  EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 4), (std::vector<int32_t>{11, 10, 15, 16}));
  EXPECT_EQ(resources, (std::vector<int32_t>{kInfo, kLinks, kJob, kOutput, kColour}));
  EXPECT_EQ(opiCalls, 1);
  const auto names = log().names(mark);
  EXPECT_NE(std::find(names.begin(), names.end(), "adaddendix 4529"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "adprint 4657"), names.end());
  // The colour pane heard that it sits in the export dialog.
  Dialog& colour = Last(kColour);
  EXPECT_EQ(State(colour, 2), 4);
  EXPECT_EQ(State(colour, 4), 4);
  // An OPI plug-in of another status adds nothing.
  host().addFake(FourCC("FOPI")).plugin().status = 3;
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(opiCalls, 1);
}

TEST_F(Options, TheLastPaneAndThePositionComeBack) {
  Start();
  // Item 3 is the tab control and its panes count from 0, so 2 is the job pane.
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
  // Message 20 tells a pane that it is shown. The job pane gets it once with the others and again
  // as the remembered pane; the info pane gets it the first time only.
  EXPECT_EQ(std::count(m.begin(), m.end(), 20), 2);
  EXPECT_EQ(std::count(Last(kInfo).messages.begin(), Last(kInfo).messages.end(), 20), 1);
}

TEST_F(Options, CompressionItemsStoreByIndexAndValue) {
  Start();
  // Each case puts value into popup line index and picks that line. 1016 sets 0x40 and stores
  // compression 16, that is the value less 1000; 18 sets 0x20 and is stored as quality unchanged;
  // -999 sets neither bit and stores no code.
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
      // With both fields at -1 beforehand, the one that the choice should leave alone can be seen
      // to stay untouched. The 0x60 bits start clear for the same reason.
      s.color.quality = s.color.compression = -1;
      s.color.flags = 0x80;
    });
    dialogs().script(kJob, {vfhost::act([c](Dialog& d) {
                              // A popup line carries its value as two raw bytes. They are replaced
                              // before the pick, because the pane takes the value from the line
                              // that is picked.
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
  // Items 6 and 7 need both 0x04, hyperlinks on, and 0x20, item 5 on. Item 8 needs a stored list
  // as well: 0x24 with one list gives 4, 4, 4, but with none 4, 4, 2. 0x20 without 0x04 leaves all
  // three disabled.
  const Case cases[] = {{0x04, 1, {2, 2, 2}}, {0x04, 0, {2, 2, 2}}, {0x24, 1, {4, 4, 4}}, {0x24, 0, {4, 4, 2}},
                        {0x20, 1, {2, 2, 2}}};
  for (const Case& c : cases) {
    // Packs both inputs into one number: flags 0x24, which is 36, with one list shows as 361.
    SCOPED_TRACE(int(c.flags16) * 10 + c.lists);
    Store([&c](PDFSettingsRec& s) {
      s.flags16 = c.flags16;
      s.lists.count = c.lists;
    });
    // Cancel leaves the seeded record as it is; only the states after loading matter here.
    dialogs().script(kDialog, {vfhost::cancel()});
    Run();
    Dialog& d = Last(kLinks);
    EXPECT_EQ(States(d, 6, 8), c.states68);
    EXPECT_EQ(State(d, 3), (c.flags16 & 0x04) ? 4 : 2);
  }
  // Switching hyperlinks off disables 3 to 23; on again with 5 off keeps 6
  // to 8 disabled.
  std::vector<int32_t> off, on;
  // Items 3 to 23 are 21 items, hence the 21 twos expected below. Item 5 is switched off while
  // hyperlinks are off, so switching them on again must take its new value into account.
  dialogs().script(kLinks, {vfhost::check(1, 0), vfhost::act([&off](Dialog& d) { off = States(d, 3, 23); }),
                            vfhost::check(5, 0), vfhost::check(1, 1),
                            vfhost::act([&on](Dialog& d) { on = States(d, 6, 8); })});
  dialogs().script(kDialog, {vfhost::ok()});
  Run();
  EXPECT_EQ(off, std::vector<int32_t>(21, 2));
  EXPECT_EQ(on, (std::vector<int32_t>{2, 2, 2}));
  EXPECT_EQ(Stored().flags16 & 0x24, 0x04);
  // The last case left a count of 1, so the zero shows that OK with item 5 off drops the chosen
  // list.
  EXPECT_EQ(int32_t(Stored().lists.count), 0);
}

TEST_F(Options, HyperlinkListsColoursAndPopupsRoundTrip) {
  Start();
  vfhost::Layout& l = Open();
  l.listNames = {"Contents", "Figures"};
  Store([](PDFSettingsRec& s) {
    s.flags16 = 0x24;
    // 0x40 is choice 4 in the 0x70 bits, so the pick of 3 below is a real change and must replace
    // it with 0x30.
    s.flags17 = 0x40;
    s.lists.count = 0;
    s.linkColor = 2;  // red
  });
  // The colour is picked in item 18 before item 12 goes to 0, because that disables 15 to 20. The
  // pick is stored all the same, as the checks of linkColor and of the next opening show.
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
  // The popup line is an index into the layout's colours, but the record keeps the colour's
  // number, so the pane has to translate in both directions.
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
  // Starts with the subsetting flag off, so that a checked item 3 can come only from the language
  // support.
  Store([](PDFSettingsRec& s) { s.flags314 = 0; });
  dialogs().script(kDialog, {vfhost::cancel()});
  Run();
  EXPECT_EQ(Last(kJob).item(3)->value, 0);
  EXPECT_EQ(States(Last(kJob), 3, 5), (std::vector<int32_t>{4, 2, 2}));
  model().languageSupport[1] = 0x02;
  dialogs().script(kDialog, {vfhost::cancel()});
  Run();
  // The item shows 1 and is disabled, although the stored flags are still 0 after the cancelled
  // run.
  EXPECT_EQ(Last(kJob).item(3)->value, 1);
  EXPECT_EQ(States(Last(kJob), 3, 5), (std::vector<int32_t>{2, 2, 2}));
}

// ---- The output pane.

TEST_F(Options, SeparationsSwapTheirControls) {
  Start();
  std::vector<int32_t> composite, separations;
  auto look = [](std::vector<int32_t>& into) {
    // into refers to the caller's vector, so the step may still write through it when it runs,
    // long after look has returned.
    return vfhost::act([&into](Dialog& d) {
      // The order groups the items: 3, 4 and 7 belong to separations, 5, 6 and 8 to composite
      // output. That way each half of the result is uniform.
      into = {State(d, 3), State(d, 4), State(d, 7), State(d, 5), State(d, 6), State(d, 8)};
    });
  };
  dialogs().script(kOutput, {look(composite), vfhost::pick(2, 1), look(separations), vfhost::pick(4, 2)});
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(composite, (std::vector<int32_t>{1, 1, 1, 4, 4, 4}));
  EXPECT_EQ(separations, (std::vector<int32_t>{4, 4, 4, 1, 1, 1}));
  const PDFSettingsRec s = Stored();
  EXPECT_EQ(s.output.flags1 & 0x80, 0x80);
  EXPECT_EQ(s.output.separation, 2);
  // 0xD9 covers 0x80, 0x40, 0x10, 0x08 and 0x01, so the bits of a composite choice are gone once
  // separations are stored.
  EXPECT_EQ(s.output.composite & 0xD9, 0);  // 0x20 stays
}

TEST_F(Options, TheCompositeChoiceFollowsThePrinterAndTheColourManagement) {
  Start();
  struct Case {
    uint8_t printer;  // 0x08 a colour device
    bool managed;
    OSType space;
    uint8_t stored;  // byte 258
    int32_t shown;
    std::vector<bool> enabled25;  // lines 2 to 5
    uint8_t stores;  // byte 258 after OK
  };
  const Case cases[] = {
      {0x00, false, 0, 0x30, 1, {false, false, false, false}, 0x80},
      {0x08, true, FourCC("VRGB"), 0x28, 3, {false, true, false, true}, 0x30},
      {0x08, true, FourCC("VCMK"), 0x30, 2, {true, false, false, true}, 0x28},
      {0x08, false, 0, 0x21, 4, {true, true, true, true}, 0x21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.stored));
    vfhost::printJob().printerFlags = c.printer;
    model().outputManaged = c.managed;
    model().managedOutputSpace = c.space;
    Store([&c](PDFSettingsRec& s) {
      // Clearing 0x80 here selects composite output, for which item 6 is the popup in use.
      s.output.flags1 = 0;
      s.output.composite = c.stored;
      s.output.composite2 = 0;
    });
    dialogs().script(kDialog, {vfhost::ok()});
    EXPECT_EQ(Run(), 2);
    vfhost::DialogItem& popup = *Last(kOutput).item(6);
    EXPECT_EQ(popup.selected, c.shown);
    EXPECT_EQ(std::vector<bool>(popup.lineEnabled.begin() + 2, popup.lineEnabled.end()), c.enabled25);
    EXPECT_EQ(Stored().output.composite, c.stores);
  }
  // The printer description's default space gives the choice of a record
  // without one.
  vfhost::printJob().printerFlags = 0x08;
  vfhost::printJob().printerSpace = 0x10;
  model().outputManaged = false;
  Store([](PDFSettingsRec& s) { s.output.composite = s.output.composite2 = s.output.flags1 = 0; });
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Last(kOutput).item(6)->selected, 3);
}

TEST_F(Options, BleedChoicesShowTheirFields) {
  Start();
  std::vector<std::vector<int32_t>> seen;
  // Adds one row for items 20 to 29 at each call, so the rows follow the order of the picks.
  auto look = [&seen] { return vfhost::act([&seen](Dialog& d) { seen.push_back(States(d, 20, 29)); }); };
  dialogs().script(kOutput, {vfhost::pick(19, 1), look(), vfhost::pick(19, 2), look(), vfhost::pick(19, 0), look(),
                             vfhost::pick(19, 2), vfhost::edit(25, "12.5")});
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(Run(), 2);
  ASSERT_EQ(seen.size(), 3u);
  // Choice 1 shows 20 and 21, choice 2 shows 22 to 29, and choice 0 hides all ten.
  EXPECT_EQ(seen[0], (std::vector<int32_t>{4, 4, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(seen[1], (std::vector<int32_t>{1, 1, 4, 4, 4, 4, 4, 4, 4, 4}));
  EXPECT_EQ(seen[2], std::vector<int32_t>(10, 1));
  const PDFSettingsRec s = Stored();
  // The choice is split over two bytes, its high bit in 0x01 of flags1 and its low bit in 0x80 of
  // flags2. Choice 2 is binary 10, so the first is set and the second clear.
  EXPECT_EQ(s.output.flags1 & 0x01, 0x01);
  EXPECT_EQ(s.output.flags2 & 0x80, 0);
  // 12.5 in 16.16 fixed point is 819200. Field 25 belongs to edge 1 and is edited after choice 2
  // has made it visible.
  EXPECT_EQ(s.output.bleedEdges[1], Fixed(12.5 * 65536));
}

TEST_F(Options, TheColourPaneTalksWithTheDialog) {
  Colour();
  Start();
  vfhost::printJob().printerFlags = 0x08;
  vfhost::printJob().postScriptPrinter = 0;
  model().outputManaged = true;
  model().managedOutputSpace = 0;
  dialogs().script(kOutput, {vfhost::pick(6, 5)});
  std::vector<int32_t> states;
  dialogs().script(kColour, {vfhost::act([this, &states](Dialog& d) {
                               // The pane brings its items up to date when it is shown, so the
                               // message is sent before the states are read.
                               dialogs().send(d, 20);  // shown again
                               states = {State(d, 2), State(d, 4)};
                               // Setting selected directly changes the item without telling the
                               // pane; the event after this step reports the change.
                               d.item(4)->selected = int32_t(d.item(4)->lines.size()) - 1;
                             }),
                             vfhost::event(4, 21)});
  dialogs().script(kDialog, {vfhost::ok()});
  const size_t mark = log().mark();
  EXPECT_EQ(Run(), 2);
  // Choice 5 told the colour pane that DeviceN output is on: it takes the
  // composite profile away; the pane's profile change made the dialog check
  // the output pane again.
  EXPECT_EQ(states, (std::vector<int32_t>{2, 4}));
  // With a single line the last one would be the one already shown, and the profile change would
  // prove nothing.
  EXPECT_GT(Last(kColour).item(4)->lines.size(), 1u);
  const auto& m = Last(kDialog).messages;
  EXPECT_NE(std::find(m.begin(), m.end(), 0x28000008), m.end());
  const auto names = log().names(mark);
  EXPECT_NE(std::find(names.begin(), names.end(), "adfdctltab 2325"), names.end());
}

// ---- The distiller preferences pane.

class Distiller : public Options {
 protected:
  distprefrec Prefs() {
    distprefrec r{};
    getdistillerpref(&r);
    return r;
  }
  // Reads the record first and replaces three fields, so the folder and the other preferences keep
  // their values.
  void SetPrefs(uint32_t megabytes, uint8_t naming, uint8_t postscript) {
    distprefrec r = Prefs();
    r.megabytes = megabytes;
    r.naming = naming;
    r.postscript = postscript;
    ASSERT_EQ(setdistillerpref(&r), noErr);
  }
};

TEST_F(Distiller, MemorySizesAndTheRestartNotice) {
  Start();
  struct Case {
    uint32_t stored;
    const char* typed;  // nullptr: left as shown
    std::string shown;
    uint32_t stores;
    size_t notices;
  };
  // Stored sizes of 5000 and 16 are shown as 100, and OK stores that without a notice. A notice
  // comes when the typed size differs from the shown one: 100 to 1024 gives one, 200 typed over
  // 200 gives none.
  const Case cases[] = {{100, "1024", "100", 1024, 1}, {5000, nullptr, "100", 100, 0}, {16, nullptr, "100", 100, 0},
                        {100, "200", "100", 200, 1}, {200, "200", "200", 200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SetPrefs(c.stored, 0, 0);
    std::string shown;
    // The field is read before the edit, so shown holds what the pane loaded.
    std::vector<vfhost::DialogStep> steps{vfhost::act([&shown](Dialog& d) { shown = d.item(11)->text; })};
    if (c.typed) steps.push_back(vfhost::edit(11, c.typed));
    dialogs().script(21100, steps);
    host().alerts().clear();
    // The answer must be waiting before the pane opens, since the notice comes up inside appPrefs.
    // Cases without a notice leave it unused, which is why the queue is cleared at the end of the
    // loop.
    host().alertAnswers().push_back(1);
    EXPECT_EQ(dialogs().appPrefs(), 2);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Prefs().megabytes, c.stores);
    ASSERT_EQ(host().alerts().size(), c.notices);
    if (c.notices) {
      EXPECT_EQ(host().alerts()[0].texts[0], "The PDF export needs VarloFolian to start again for this change.");
    }
    host().alertAnswers().clear();
  }
}

TEST_F(Distiller, TheNamingListFollowsTheOutputKind) {
  Start();
  SetPrefs(100, 2, 0);
  std::vector<std::string> pdf, ps;
  int32_t keptSelection = -1;
  std::vector<int32_t> folderStates;
  dialogs().script(21100, {vfhost::act([&pdf](Dialog& d) { pdf = d.item(13)->lineTexts; }), vfhost::check(2, 1),
                           vfhost::act([&](Dialog& d) {
                             // Read after the output kind has changed: the file names now end in
                             // .ps, while the selected line is still the stored naming 2.
                             ps = d.item(13)->lineTexts;
                             keptSelection = d.item(13)->selected;
                             folderStates = {State(d, 7), State(d, 5), State(d, 6)};
                           }),
                           vfhost::pick(13, 3)});
  EXPECT_EQ(dialogs().appPrefs(), 2);
  EXPECT_EQ(pdf, (std::vector<std::string>{"Document_Layout.pdf", "Layout_Document.pdf", "Layout.pdf", "Document.pdf"}));
  EXPECT_EQ(ps, (std::vector<std::string>{"Document_Layout.ps", "Layout_Document.ps", "Layout.ps", "Document.ps"}));
  EXPECT_EQ(keptSelection, 2);
  // Item 7 becomes usable with PostScript output, but the folder path in 5 and its button 6 stay
  // disabled as long as 7 is off.
  EXPECT_EQ(folderStates, (std::vector<int32_t>{4, 2, 2}));
  EXPECT_EQ(Prefs().naming, 3);
  EXPECT_EQ(Prefs().postscript, 1);
}

TEST_F(Distiller, ItsButtonOpensTheOptionsDialogThatStores) {
  Start();
  // The click opens the options dialog from within the preferences pane, so the scripts for both
  // levels are queued before appPrefs starts.
  dialogs().script(21100, {vfhost::click(10)});
  dialogs().script(kInfo, {vfhost::edit(4, "pdf")});
  dialogs().script(kDialog, {vfhost::ok()});
  EXPECT_EQ(dialogs().appPrefs(), 2);
  EXPECT_EQ(Stored().info[3][0], 3);
  // No layout is open, so the edit goes into the default settings and asks for the preferences to
  // be written, unlike an edit in a layout.
  EXPECT_EQ(writeprefs, 1);
}

TEST_F(Distiller, AChosenFolderIsShownAndKept) {
  Start();
  std::filesystem::create_directories(disk() + "/Documents/Watch");
  SetPrefs(100, 0, 1);
  // The two choices are used up in order, one for each click on item 6. The second folder was not
  // created on the disk.
  dialogs().chooseFile(disk() + "/Documents/Watch");
  dialogs().chooseFile(disk() + "/Documents/Missing");
  std::string first, second;
  // Item 7 is checked first because button 6 is disabled without it.
  dialogs().script(21100, {vfhost::check(7, 1), vfhost::click(6), vfhost::act([&first](Dialog& d) { first = d.item(5)->text; }),
                           vfhost::click(6), vfhost::act([&second](Dialog& d) { second = d.item(5)->text; })});
  EXPECT_EQ(dialogs().appPrefs(), 2);
  EXPECT_EQ(first, "VFDisk:Documents:Watch");
  EXPECT_EQ(second, first);  // a folder the host cannot open changes nothing
  const distprefrec p = Prefs();
  EXPECT_EQ(p.watched, 1);
  EXPECT_NE(p.folder.vRefNum, 0);
  // The next opening shows it.
  std::string shown;
  dialogs().script(21100, {vfhost::act([&shown](Dialog& d) { shown = d.item(5)->text; })});
  EXPECT_EQ(dialogs().appPrefs(), 2);
  // rfind with position 0 matches at the start only, so this tests that shown begins with the
  // path.
  EXPECT_EQ(shown.rfind(first, 0), 0u) << shown;  // the stored folder: its path, with or without the last ":"
}

}  // namespace
