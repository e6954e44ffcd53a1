// The shell's helpers that need no host, and callbacks whose cases need the
// document's colour settings set from inside the plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carbonlite/Gestalt.h"
#include "colormatch/Engine.h"
#include "colormatch/Prefs.h"
#include "colormatch/Rendering.h"
#include "colormatch/Shell.h"
#include "glue/ADConstants.h"
#include "glue/Records/Dialog.h"
#include "vfhost/Fakes.h"
#include "vfhost/HostTest.h"

namespace {

TEST(TerminatorOn, EndsEveryPathInOneColon) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {Case{"", ":"}, Case{"Disk:Profiles:", "Disk:Profiles:"}, Case{"Disk:Profiles", "Disk:Profiles:"},
                        Case{std::string(255, 'a'), std::string(255, 'a')}}) {
    uint8_t path[256] = {uint8_t(c.in.size())};
    c.in.copy(reinterpret_cast<char*>(path + 1), c.in.size());
    EXPECT_EQ(terminator_on(path), path);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path + 1), path[0]), c.out) << c.in;
  }
}

using vfhost::host;

// The shell linked in: its state is this program's, so a test can switch
// colour management on for the current document as the panes would.
class LinkedShell : public vfhost::HostTest {
 protected:
  void SetUp() override {
    vfhost::HostTest::SetUp();
    cl::SetGestaltValue(FourCC("cmtc"), 0x201);
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = CM_TEST_RESOURCES;
    ASSERT_TRUE(link("colormatch", ADActivateCallback, o).setUp());
    vfhost::Project& p = model().newProject("Project");
    model().makeCurrent(&model().newLayout(p, "Layout"));
  }
  void ColourManaged(bool on) {
    host().call(*host().plugin("colormatch"),
                [](void* on) -> int32_t {
                  Handle doc = docprf_getcurdocprefs(1);
                  cmsdocprefsrec h{};
                  docprf_getheader(doc, &h);
                  h.flags = *static_cast<bool*>(on) ? (h.flags | kCMOn) : (h.flags & ~kCMOn);
                  docprf_setheader(doc, &h);
                  docprf_setcurdocprefs(doc);  // into the slug, as a saved document has it
                  docprf_freeprefs(doc);
                  return 0;
                },
                &on, "test");
  }
  int64_t Base() { return host().plugin("colormatch")->codeRuns.front().first; }
};

// The tab is added on the profiles code with the dialog's flags; 0x80 shows
// the last tab at once.
TEST_F(LinkedShell, TheUsageDialogGetsTheProfilesTabAsItsFlagsAsk) {
  struct Case {
    bool on;
    int32_t flags;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> added = {"adfdctltab 2321"};
  const std::vector<std::string> shown = {"adfdctltab 2321", "adfdctltab 2319", "adfdctltab 2317"};
  for (const Case& c : {Case{true, 2, added}, Case{true, 0x80, shown}, Case{true, 0x82, shown}, Case{true, 0x100, {}},
                        Case{true, 0, {}}, Case{false, 0x82, {}}}) {
    SCOPED_TRACE(testing::Message() << c.on << " " << c.flags);
    ColourManaged(c.on);
    ASSERT_EQ(cm_on(), c.on);
    const size_t mark = log().mark();
    adtabdlgusagerec r{};
    r.header.code = ADCB_USAGEADDTABS;
    r.tabcontrol = 0x30007;
    r.flags = c.flags;
    EXPECT_EQ(fire(ADCB_USAGEADDTABS, &r), 0);
    std::vector<std::string> calls;
    for (const std::string& n : log().names(mark))
      if (n.rfind("adfdctltab ", 0) == 0) calls.push_back(n);
    EXPECT_EQ(calls, c.calls);
    for (size_t i = mark; i < log().entries().size(); ++i) {
      const vfhost::LogEntry& e = log().entries()[i];
      if (e.name == "adfdctltab 2321") {
        EXPECT_EQ(e.args, (std::vector<int64_t>{0x30007, Base() + 6, c.flags, 0}));
      }
    }
  }
}

// The document's monitor descriptor names a profile that is not installed.
void NameAMissingProfile() {
  host().call(*host().plugin("colormatch"),
              [](void*) -> int32_t {
                Handle doc = docprf_getcurdocprefs(1);
                cmsdocprefsrec h{};
                docprf_getheader(doc, &h);
                const uint8_t name[] = "\x04Gone";
                profdesc_set(doc, h.monitor, 4, rtpc_lookup(name));
                docprf_freeprefs(doc);
                return 0;
              },
              nullptr, "test");
}

// Printing warns of a missing profile with alert 23600 and the document's
// name; answer 1 opens the Usage dialog on its profiles tab.
TEST_F(LinkedShell, PrintingWarnsOfMissingProfilesOnlyWhileColoursAreManaged) {
  struct Case {
    bool on;
    int32_t answer;
    size_t alerts, dialogs;
  };
  for (const Case& c : {Case{true, 1, 1, 1}, Case{true, 2, 1, 0}, Case{false, 1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.on << " " << c.answer);
    ColourManaged(c.on);
    NameAMissingProfile();
    host().alerts().clear();
    model().fontUsageDialogs.clear();
    host().alertAnswers().push_back(c.answer);
    ADCallbackHeader r{ADCB_LAUNCHPRINT, 0};
    EXPECT_EQ(fire(ADCB_LAUNCHPRINT, &r), 0);
    host().alertAnswers().clear();
    ASSERT_EQ(host().alerts().size(), c.alerts);
    if (c.alerts) {
      EXPECT_EQ(host().alerts()[0].id, 23600);
      EXPECT_EQ(host().alerts()[0].kind, 2);
      EXPECT_EQ(host().alerts()[0].texts[0], "Layout");
    }
    ASSERT_EQ(model().fontUsageDialogs.size(), c.dialogs);
    if (c.dialogs) {
      EXPECT_EQ(model().fontUsageDialogs[0], (std::pair<int32_t, int32_t>{0, int32_t(0x80000080u)}));
    }
  }
}

// A picture of no colour class is re-imported at open, one of a class is not.
TEST_F(LinkedShell, OpeningReimportsOnlyClasslessPictures) {
  ColourManaged(true);
  vfhost::Layout* layout = model().layoutByNumber(model().currentDocument);
  ASSERT_NE(layout, nullptr);
  for (OSType cls : {OSType(FourCC("VRGB")), OSType(0)}) {
    SCOPED_TRACE(cls);
    vfhost::Box& b = model().addPictureBox(*layout, 1);
    b.picture = 1;
    b.pictureColorClass = cls;
    b.pictureFileType = FourCC("TIFF");
    const size_t mark = log().mark();
    ADCallbackHeader r{ADCB_OPEN, 0};
    EXPECT_EQ(fire(ADCB_OPEN, &r), 0);
    const std::vector<std::string> names = log().names(mark);
    EXPECT_EQ(std::count(names.begin(), names.end(), "adpicture 1160"), cls ? 0 : 1);
    model().removeBox(b.ref);
  }
}

// A missing profile in the application preferences is reported by the next
// setup: alert 23600 with item 38, and answer 1 opens the profiles tab.
class SetupWarning : public vfhost::HostTest {
 protected:
  void Link() {
    cl::SetGestaltValue(FourCC("cmtc"), 0x201);
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = CM_TEST_RESOURCES;
    ASSERT_TRUE(link("colormatch", ADActivateCallback, o).setUp());
  }
};

TEST_F(SetupWarning, AMissingProfileAtSetupShowsTheAlert) {
  Link();
  EXPECT_TRUE(host().alerts().empty());
  host().call(*host().plugin("colormatch"),
              [](void*) -> int32_t {
                Handle app = docprf_getapplicationprefs(2);  // a copy, written back whole
                cmsdocprefsrec h{};
                docprf_getheader(app, &h);
                h.flags |= kCMOn;
                docprf_setheader(app, &h);
                const uint8_t name[] = "\x04Gone";
                profdesc_set(app, h.monitor, 4, rtpc_lookup(name));
                docprf_setapplicationprefs(app);
                docprf_freeprefs(app);
                return 0;
              },
              nullptr, "test");
  host().quit();
  host().alertAnswers().push_back(1);
  Link();
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 23600);
  EXPECT_EQ(host().alerts()[0].texts[0], "Some profiles used in this document are missing.");
  ASSERT_EQ(model().fontUsageDialogs.size(), 1u);
  EXPECT_EQ(model().fontUsageDialogs[0], (std::pair<int32_t, int32_t>{0, int32_t(0x80000080u)}));
}

// Take-down: the engine goes first, then the preferences file is closed,
// the profile paths are deleted and the database popped.
TEST_F(LinkedShell, TakeDownInItsOrder) {
  ASSERT_NE(cxg.implementation.init, nullptr);
  const size_t mark = log().mark();
  ADCallbackHeader r{ADCB_DEACTIVATE, 0};
  EXPECT_EQ(fire(ADCB_DEACTIVATE, &r), 0);
  EXPECT_EQ(cxg.implementation.init, nullptr);
  const std::vector<std::string> names = log().names(mark);
  auto at = [&](const std::string& n, size_t from = 0) {
    return size_t(std::find(names.begin() + std::ptrdiff_t(from), names.end(), n) - names.begin());
  };
  const size_t file = at("adfile 4152"), paths = at("adfiledb 700", file), pop = at("adfiledb 698", paths);
  EXPECT_LT(file, names.size());
  EXPECT_LT(paths, names.size());
  EXPECT_LT(pop, names.size());
}

// A new web document is never colour managed, whatever the application
// preferences say; another document takes them as they are.
TEST_F(SetupWarning, ANewWebDocumentGetsColourManagementOff) {
  vfhost::fakes::WebTools();
  Link();
  host().call(*host().plugin("colormatch"),
              [](void*) -> int32_t {
                Handle app = docprf_getapplicationprefs(2);
                cmsdocprefsrec h{};
                docprf_getheader(app, &h);
                h.flags |= kCMOn;
                h.cmMark = 1;
                docprf_setheader(app, &h);
                docprf_setapplicationprefs(app);
                docprf_freeprefs(app);
                return 0;
              },
              nullptr, "test");
  vfhost::Project& p = model().newProject("Project");
  for (bool web : {true, false}) {
    SCOPED_TRACE(web);
    model().makeCurrent(&model().newLayout(p, web ? "Web" : "Print"));
    vfhost::fakes::WebDocuments().clear();
    if (web) vfhost::fakes::WebDocuments().insert(model().currentDocument);
    ADCallbackHeader r{ADCB_DOCUMENTCREATE, 0};
    EXPECT_EQ(fire(ADCB_DOCUMENTCREATE, &r), 0);
    static cmsdocprefsrec h;
    h = {};
    host().call(*host().plugin("colormatch"),
                [](void*) -> int32_t {
                  Handle doc = docprf_getcurdocprefs(0);
                  docprf_getheader(doc, &h);
                  docprf_freeprefs(doc);
                  return 0;
                },
                nullptr, "test");
    EXPECT_EQ(h.flags & kCMOn, web ? 0 : kCMOn);
    EXPECT_EQ(h.cmMark, web ? 0 : 1);
    EXPECT_EQ(cm_on(), web ? 0 : 1);
  }
  vfhost::fakes::WebDocuments().clear();
}

}  // namespace
