// Scripted import and export: requests sent through the handler the filter
// handed to the scripting plug-in, against the host's model and log.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "carbonlite/AppleEvents.h"
#include "carbonlite/Files.h"
#include "vfhost/Fakes.h"
#include "vfhost/HostTest.h"

namespace vfhost {
namespace {

const std::string kFixtures = WORD_FIXTURES;

// Puts the first character in the top byte, so "FDOC" gives 0x46444F43. Each character is cast to
// uint8_t first, so one above 0x7F cannot sign-extend over the others. The string must hold at
// least four characters.
OSType Code(const char* s) {
  return OSType(uint8_t(s[0])) << 24 | OSType(uint8_t(s[1])) << 16 | OSType(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

class WordScripting : public HostTest {
 protected:
  // The fake plug-in is set up here, before Start loads the filter, because the filter hands its
  // handlers over during its own setup.
  void SetUp() override {
    HostTest::SetUp();
    fakes::Scripting();
  }
  // A failed ASSERT leaves only this helper, with layout_ and box_ still null. Tests therefore
  // wrap the call in ASSERT_NO_FATAL_FAILURE and stop before using either pointer.
  void Start() {
    LoadOptions o;
    o.addHooksFirst = true;
    ASSERT_TRUE(load("wordfilter", o).setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    box_ = &model().addTextBox(*layout_, "Scripted text.\r");
    model().makeCurrent(layout_, box_);
  }
  // A request of an event and direct object, with parameters.
  struct Request {
    aerequestrec r{};
    Request(const char* event, const char* direct) {
      r.eventid = Code(event);
      r.directclass = Code(direct);
      AEInitializeDesc(&r.event);
    }
    // The request owns its event descriptor, so pass it by reference: a copy would dispose the
    // same descriptor a second time.
    ~Request() { AEDisposeDesc(&r.event); }
    // Sends the path's characters without a terminating zero, the length going along separately.
    // Returning the request lets a test chain this call inside Send.
    Request& file(const std::string& hfs) {
      AEPutParamPtr(&r.event, FourCC("kfil"), typeChar, hfs.data(), Size(hfs.size()));
      return *this;
    }
    // A keyword that is never put stays absent from the event, which is a different request from
    // one carrying false.
    Request& flag(const char* keyword, bool on) {
      const Boolean b = on;
      AEPutParamPtr(&r.event, Code(keyword), typeBoolean, &b, 1);
      return *this;
    }
  };
  int32_t Send(Request& q) { return fakes::SendScriptingRequest(q.r); }
  std::string Document(const std::string& name) { return disk() + "/Documents/" + name; }
  std::string Hfs(const std::string& name) { return "VFDisk:Documents:" + name; }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
};

TEST_F(WordScripting, RefusedRequests) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::filesystem::copy_file(kFixtures + "/plain.doc", Document("plain.doc"));
  Box& masterLocked = model().addTextBox(*layout_, "");
  masterLocked.noMasterImport = 0x40;
  struct Case {
    const char* what;
    const char* event;
    const char* direct;
    std::string file;
    int32_t box;  // 0 the fixture's box, -1 none
    bool masters;
    // A missing file parameter has its own result in each direction, -1715 for the export and
    // -1701 for the import, while a named file that does not exist gives -43.
    int32_t result;
  } cases[] = {
      {"no current box", "FDOC", "cflo", Hfs("a.doc"), -1, false, -1708},
      {"an unknown event", "XDOC", "cflo", Hfs("a.doc"), 0, false, -1708},
      {"an export of a box", "FDOC", "TXTB", Hfs("a.doc"), 0, false, -1708},
      {"an import of a story", "IDOC", "cflo", Hfs("plain.doc"), 0, false, -1708},
      {"no import under shown masters", "IDOC", "TXTB", Hfs("plain.doc"), masterLocked.ref, true, -1708},
      {"an empty selection", "FDOC", "csel", Hfs("a.doc"), 0, false, -1708},
      {"an export without a file", "FDOC", "cflo", "", 0, false, -1715},
      {"an import without a file", "IDOC", "TXTB", "", 0, false, -1701},
      {"an import of a missing file", "IDOC", "GNBX", Hfs("none.doc"), 0, false, -43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Request q(c.event, c.direct);
    // An empty name leaves the parameter out altogether instead of sending an empty path.
    if (!c.file.empty()) q.file(c.file);
    // Maps the row's box to the model: -1 becomes 0, no current box; 0 becomes the fixture's box;
    // another value is taken as a box reference, here that of masterLocked.
    model().currentBox = c.box < 0 ? 0 : c.box ? c.box : box_->ref;
    layout_->mastersShown = c.masters;
    EXPECT_EQ(Send(q), c.result);
    // The list is not cleared between rows, so a refused row that still reached an import would
    // show here.
    EXPECT_TRUE(model().filterImports.empty());
  }
  // The export rows with a file share one name, so a single look after the loop covers them.
  EXPECT_FALSE(std::filesystem::exists(Document("a.doc")));
  // The flag alone does not refuse the import.
  model().currentBox = masterLocked.ref;
  // The box keeps its 0x40, yet the same import now returns 0: the refusal needs both the box's
  // flag and the shown masters.
  layout_->mastersShown = false;
  Request q("IDOC", "TXTB");
  EXPECT_EQ(Send(q.file(Hfs("plain.doc"))), 0);
}

TEST_F(WordScripting, WithoutTheWordFilterInTheListBothEventsAnswer909) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Removed after Start, because setup is what registers the offer. The import request depends on
  // this export entry too, and answers the same -909.
  std::erase_if(filters().exports, [](const FileTypeOffer& o) { return o.type == FourCC("W8BN"); });
  std::filesystem::copy_file(kFixtures + "/plain.doc", Document("plain.doc"));
  Request e("FDOC", "cflo"), i("IDOC", "TXTB");
  EXPECT_EQ(Send(e.file(Hfs("a.doc"))), -909);
  EXPECT_EQ(Send(i.file(Hfs("plain.doc"))), -909);
}

TEST_F(WordScripting, AStoryExportCreatesTheFileAsAWord97Document) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Request q("FDOC", "cflo");
  ASSERT_EQ(Send(q.file(Hfs("out.doc"))), 0);
  FSSpec spec{};
  ASSERT_EQ(cl::SpecFromPosix(Document("out.doc"), &spec), 0);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&spec, &info), 0);
  EXPECT_EQ(info.fdCreator, FourCC("MSWD"));
  EXPECT_EQ(info.fdType, FourCC("W8BN"));
  ASSERT_EQ(model().filterExports.size(), 1u);
  // A story export is recorded with scope 2, a selection export with scope 1.
  EXPECT_EQ(model().filterExports[0].scope, 2);
  std::ifstream f(Document("out.doc"), std::ios::binary);
  // Zeroed so that a short or missing file fails the comparisons below instead of leaving them to
  // read unset bytes.
  char head[2] = {0};
  f.read(head, 2);
  EXPECT_EQ(uint8_t(head[0]), 0xD0);
  EXPECT_EQ(uint8_t(head[1]), 0xCF);
}

TEST_F(WordScripting, ASelectionExportAndImportFlags) {
  ASSERT_NO_FATAL_FAILURE(Start());
  box_->story->selStart = 0;
  // Characters 0 to 8 are exactly the word "Scripted".
  box_->story->selEnd = 8;
  Request e("FDOC", "csel");
  ASSERT_EQ(Send(e.file(Hfs("sel.doc"))), 0);
  ASSERT_EQ(model().filterExports.size(), 1u);
  EXPECT_EQ(model().filterExports[0].scope, 1);
  struct Case {
    int qote, stls;  // -1 absent
    // The flags start from 10; a true "qote" adds 4 and a true "stls" adds 1, so both together
    // give 10 + 4 + 1 = 15. A false value adds nothing, as if the keyword were absent.
    int32_t flags;
  } cases[] = {{-1, -1, 10}, {1, 0, 14}, {0, 1, 11}, {1, 1, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Request i("IDOC", "TXTB");
    i.file(Hfs("sel.doc"));
    if (c.qote >= 0) i.flag("qote", c.qote);
    if (c.stls >= 0) i.flag("stls", c.stls);
    // Collapses the selection to the start so that each round inserts there and replaces nothing.
    box_->story->selStart = box_->story->selEnd = 0;
    EXPECT_EQ(Send(i), 0);
    ASSERT_FALSE(model().filterImports.empty());
    EXPECT_EQ(model().filterImports.back().second, c.flags);
  }
  // The imported selection stands at the start of the story.
  EXPECT_EQ(std::string(*box_->story->text, 8), "Scripted");
}

TEST_F(WordScripting, ARequestForAnotherDocumentLeavesTheCurrentOneCurrent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Layout& other = model().newLayout(model().newProject("Other"), "Layout 2");
  // Makes the first document current again, whatever creating the second one did, so the request
  // really aims at a document that is not current.
  model().makeCurrent(layout_, box_);
  Request q("FDOC", "cflo");
  q.file(Hfs("other.doc"));
  q.r.targetclass = FourCC("docu");
  q.r.targetindex = other.number;
  // Taken after the preparations, so that the switches counted below come from the request alone.
  size_t mark = log().mark();
  ASSERT_EQ(Send(q), 0);
  EXPECT_EQ(model().currentDocument, layout_->number);
  std::vector<int64_t> switches;
  for (size_t k = mark; k < log().entries().size(); ++k)
    if (log().entries()[k].name == "addoc 508") switches.push_back(log().entries()[k].args.at(0));
  // The whole list is compared: one switch to the target and one back, with no others.
  EXPECT_EQ(switches, (std::vector<int64_t>{other.number, layout_->number}));
}

}  // namespace
}  // namespace vfhost
