// Open workspaces: files written by the workspace writer opened through the
// workspace list, their ids and window order, the limit of ten, quitting,
// reverting, closing, templates and the relinking of layout projects.
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ShellKit.h"
#include "carbonlite/Files.h"
#include "carbonlite/Quickdraw.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Menu.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Menus.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

using xmltest::SetP;
using vfhost::host;
using xmltest::ReadFile;

// Works on a copy, because the conversion changes the string it is called on. The byte length is
// read after the conversion, so it fits the converted text.
std::string Ascii(const U16String& s) {
  U16String c(s);
  c.ToEncoding(U16String::kDefault);
  return std::string(reinterpret_cast<const char*>(c.GetStrStart()), size_t(c.BytesLen()));
}

// The required ID on title gives the check something to refuse once a test clears it. The single
// quotes around t matter too: a saved file shows double quotes there, which proves it was written
// anew.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title)><!ELEMENT title (#PCDATA)>"
    "<!ATTLIST title id ID #REQUIRED>]>"
    "<book><title id='t'>Text</title></book>";
// Two levels of repeated elements, so that a walk over the tree has to get both children and
// siblings right.
const char kNested[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (part+)><!ELEMENT part (title, para*)>"
    "<!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA)>]>"
    "<book><part><title>A</title><para>a</para></part><part><title>B</title><para>b</para></part></book>";

// Visits the item first, then its children from left to right. Siblings of the starting item are
// left out, and a null item is accepted. The next sibling is read after f has run on the current
// one, so f must not remove or delete items.
template <typename F>
void EachItem(XMLItem* item, F f) {
  if (!item) return;
  f(item);
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) EachItem(c, f);
}

class Workspaces : public xmltest::DocumentsTest {
 protected:
  // The host is started with options_ here, so a derived fixture has to fill them in before it
  // calls this.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start(options_).setUp());
    ASSERT_TRUE(DocList::thisOne);
    DocRead::sReportErrors = 0;
  }
  // A workspace file written by the writer; `edit` changes the workspace
  // before it is saved.
  const char* source = kSource;
  // The document text is taken from source at the time of the call; a test that wants another
  // document assigns source first. The result is the path that Open expects.
  std::string WorkspaceFile(const std::string& name, int32_t flags = 0, const std::function<void(Doc&)>& edit = {}) {
    return WriteWorkspace(name, source, flags, edit);
  }
  // Answers 0 for success and otherwise an error code, such as -49 for a file that is already open
  // or 94 when the list is full.
  short Open(const std::string& hfs, long flags = 0) { return OpenInList(hfs, flags); }
  // The list must not be empty, so the tests assert that Open succeeded before calling this.
  Doc* Last() { return DocList::thisOne->GetDocList().back(); }
  vfhost::Dialog* WindowOf(Doc* d) { return vfhost::dialogs().find(d->GetDlgID()); }
  std::vector<int16_t> AlertIds() {
    std::vector<int16_t> ids;
    for (const vfhost::Alert& a : host().alerts()) ids.push_back(a.id);
    return ids;
  }
  size_t Calls(const std::string& name, size_t since = 0) { return Count(name, since); }

  vfhost::LoadOptions options_;
};

TEST_F(Workspaces, IdsComeFromTheCountAndAreReusedAfterAClose) {
  const std::string a = WorkspaceFile("a.xml"), b = WorkspaceFile("b.xml"), c = WorkspaceFile("c.xml");
  ASSERT_EQ(Open(a), 0);
  Doc* first = Last();
  ASSERT_EQ(Open(b), 0);
  Doc* second = Last();
  EXPECT_EQ(first->GetDocID(), 0);
  EXPECT_EQ(second->GetDocID(), 1);
  // With ids 0 and 1 given out, this close brings the count down to 1. The next workspace
  // therefore gets id 1 while the second one still holds it, and a lookup of 1 finds the second,
  // which stands earlier in the list.
  EXPECT_EQ(first->Close(Doc::kCloseAskAndClose), 1);  // clean: closed without a question
  EXPECT_EQ(DocList::thisOne->GetCount(), 1);
  ASSERT_EQ(Open(c), 0);
  EXPECT_EQ(Last()->GetDocID(), 1);
  EXPECT_EQ(DocList::thisOne->DocFromID(1), second);
  EXPECT_TRUE(host().alerts().empty());
}

TEST_F(Workspaces, OpeningAnOpenFileAnswersOpWrErrButARevertMayReopenIt) {
  const std::string a = WorkspaceFile("a.xml");
  ASSERT_EQ(Open(a), 0);
  Doc* old = Last();
  EXPECT_EQ(Open(a), -49);
  EXPECT_EQ(DocList::thisOne->GetCount(), 1);
  // Queued answers are used up by the alerts in order. Here 1 agrees to the revert question,
  // 25400.
  host().alertAnswers() = {1};
  EXPECT_EQ(old->RevertToSaved(), 0);
  EXPECT_EQ(AlertIds(), std::vector<int16_t>{25400});
  ASSERT_EQ(DocList::thisOne->GetDocList().size(), 1u);
  Doc* fresh = DocList::thisOne->GetDocList()[0];
  EXPECT_NE(fresh, old);
  // The old one waits for the next idle, then goes without a question.
  ASSERT_EQ(DocList::thisOne->PendingClose(), std::vector<Doc*>{old});
  // Made dirty on purpose: a close that asks would now raise an alert. The alert list is emptied
  // as well, since it still holds the one from the revert.
  old->ContentDirty();
  host().alerts().clear();
  adidlerec idle{};
  EXPECT_EQ(fire(ADCB_IDLE, &idle), 0);
  EXPECT_TRUE(DocList::thisOne->PendingClose().empty());
  EXPECT_TRUE(host().alerts().empty());
  EXPECT_EQ(DocList::thisOne->GetDocList(), std::vector<Doc*>{fresh});
  EXPECT_EQ(DocList::thisOne->GetCount(), 1);
}

TEST_F(Workspaces, ATemplateOpensAsANewDirtyWorkspaceWithoutContentLinks) {
  source = kNested;
  // Link data is put on the items before saving, so the file really contains links that the
  // opening has to drop. Without it the checks at the end would prove nothing.
  const std::string t = WorkspaceFile("t.xmt", ADSaveXwsInfo::kTemplate, [](Doc& d) {
    // Every item, the deepest and last ones too.
    EachItem(d.GetXML()->GetTopItem(), [](XMLItem* i) {
      i->SetContentLinkData(3, 77);
      i->SetContentLink(true);
    });
  });
  ASSERT_NE(ReadFile(Posix("t.xmt")).find("dtyp=\"template\""), std::string::npos);
  // Read before opening, because the new workspace's name uses the next index: with 0 here the
  // name ends in 1.
  const short before = Doc::newDocIndex;
  ASSERT_EQ(Open(t), 0);
  Doc* d = Last();
  Str255 base;
  GetIndString(base, 21000, 5);
  // The resource string is a Pascal string: byte 0 holds the length and the characters start at
  // byte 1.
  EXPECT_EQ(Ascii(d->GetDocName()),
            std::string(reinterpret_cast<const char*>(base + 1), base[0]) + std::to_string(before + 1));
  EXPECT_EQ(d->GetOpenFlag(), 0);
  EXPECT_TRUE(d->IsContentDirty());
  int items = 0;
  EachItem(d->GetXML()->GetTopItem(), [&](XMLItem* i) {
    ++items;
    EXPECT_FALSE(i->IsContentLinked());
    EXPECT_EQ(i->GetReferenceIndex(), -1);
  });
  // Guards against a walk that stops early, in which case the checks inside it would pass without
  // having seen the items.
  EXPECT_EQ(items, 8);  // virtual root, book, two parts with two children each
  // A template may be open many times.
  EXPECT_EQ(Open(t), 0);
}

TEST_F(Workspaces, CloseAnswersForCleanAndDirtyWorkspaces) {
  struct Case {
    Doc::CloseFlags how;
    bool dirty;
    std::vector<int32_t> answers;
    unsigned char result;
    bool windowOpen;
    std::vector<int16_t> alerts;
  } cases[] = {
      {Doc::kCloseAsk, false, {}, 1, true, {}},
      {Doc::kCloseAskAndClose, false, {}, 1, false, {}},
      {Doc::kCloseAsk, true, {2}, 0, true, {25100}},         // cancelled
      {Doc::kCloseAskAndClose, true, {3}, 1, false, {25100}},  // changes discarded
      {Doc::kCloseNoAsk, true, {}, 1, false, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    ASSERT_EQ(Open(WorkspaceFile("w" + std::to_string(n++) + ".xml")), 0);
    Doc* d = Last();
    // The id is kept because the workspace must not be used after a close that removes it. The
    // host's record of the window can still be looked up by this id afterwards and tells whether
    // it is open.
    const fdlgid dialog = d->GetDlgID();
    ASSERT_TRUE(WindowOf(d) && WindowOf(d)->open);
    if (c.dirty) d->ContentDirty();
    // Alerts and answers live in the host across the rounds of this loop, so both are reset to
    // what the current case needs.
    host().alerts().clear();
    host().alertAnswers().assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(d->Close(c.how), c.result);
    EXPECT_EQ(vfhost::dialogs().find(dialog)->open, c.windowOpen);
    EXPECT_EQ(AlertIds(), c.alerts);
    // Cases that leave the window open are cleaned up without a question; otherwise the count of 0
    // after the loop could not be reached.
    if (c.windowOpen) d->Close(Doc::kCloseNoAsk);
  }
  EXPECT_EQ(DocList::thisOne->GetCount(), 0);
}

TEST_F(Workspaces, SavingWithFlag4SkipsTheCheck) {
  ASSERT_EQ(Open(WorkspaceFile("w.xml")), 0);
  Doc* d = Last();
  // Root element book, its first child title, and that element's first attribute, id.
  XMLAttribute* id = d->GetXML()->GetXMLRoot()->GetChildItem()->GetAttList()->GetAt(0);
  // The ID is taken out of the tree while the attribute still has its value; the value is cleared
  // only afterwards. The required attribute is then empty, which the check refuses.
  d->GetXML()->RemoveIDREF(id);
  id->ClearValue();
  d->ContentDirty();
  std::string full = Hfs("w.xml");
  uint8_t p[256];
  SetP(p, full);
  {
    ADSaveXwsInfo info(p, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kNoValidate, 1);
    EXPECT_EQ(d->Save(0, &info), 1);
    EXPECT_TRUE(host().alerts().empty());
    EXPECT_FALSE(d->IsContentDirty());
  }
  // Without the flag the check asks; refused, nothing is saved.
  host().alertAnswers() = {2};
  // The workspace is clean by now, yet this save still runs the check. A refusal shows both in the
  // return value 0 and in a nonzero result in the record.
  ADSaveXwsInfo info(p, 121, ADSaveXwsInfo::kToPath, 1);
  EXPECT_EQ(d->Save(0, &info), 0);
  EXPECT_EQ(AlertIds(), std::vector<int16_t>{26200});
  EXPECT_NE(info.result, 0);
}

TEST_F(Workspaces, ATitleBarClickAtIdleBringsABackgroundWorkspaceForward) {
  ASSERT_EQ(Open(WorkspaceFile("a.xml")), 0);
  Doc* a = Last();
  // Five pixels above the top of the window's content and 30 to the right of its left edge, which
  // is inside the title bar. Point holds v before h.
  const Point above{int16_t(cl::WindowOrigin(a->GetOSDlgID()).v - 5), int16_t(cl::WindowOrigin(a->GetOSDlgID()).h + 30)};
  adidleevent down{1, nullptr, above};
  adidlerec idle{};
  idle.event = &down;
  // One workspace: nothing changes.
  fire(ADCB_IDLE, &idle);
  EXPECT_EQ(DocList::docStack.GetLast(), a);
  ASSERT_EQ(Open(WorkspaceFile("b.xml")), 0);
  Doc* b = Last();
  DocList::thisOne->SetCurrentDoc(b);
  ASSERT_EQ(DocList::docStack.GetLast(), b);
  // b's window away from a's title bar.
  MoveWindow(b->GetOSDlgID(), 700, 300, true);
  WindowRef hit = nullptr;
  // Makes sure of the setup: 4 is inDrag, the title bar, and the window hit must be a's. If b
  // still covered the point, the idle call would be tested with the wrong click.
  ASSERT_EQ(FindWindow(above, &hit), 4);
  ASSERT_EQ(hit, a->GetOSDlgID());
  // The Command key bit, set before the idle call so that it can be found in clickModifier
  // afterwards.
  vfhost::dialogs().modifiers = 0x100;
  fire(ADCB_IDLE, &idle);
  EXPECT_EQ(DocList::docStack.GetLast(), a);
  EXPECT_EQ(DocList::thisOne->GetCurrentDoc(), a);
  EXPECT_EQ(DocList::clickModifier, 0x100);
}

TEST_F(Workspaces, QuittingAsksFromTheFrontAndTheFirstCancelStops) {
  std::vector<Doc*> docs;
  for (const char* n : {"a.xml", "b.xml", "c.xml"}) {
    ASSERT_EQ(Open(WorkspaceFile(n)), 0);
    docs.push_back(Last());
    Last()->ContentDirty();
  }
  host().alertAnswers() = {3, 2};  // the front discards, the next cancels
  adhandlecommandrec quit{};
  quit.command = DocList::kQuitCommand;
  fire(ADCB_HANDLECOMMAND, &quit);
  EXPECT_EQ(quit.cancel, 1);
  ASSERT_EQ(host().alerts().size(), 2u);
  // c, opened last, is in front and is discarded by answer 3. Answer 2 then cancels at b, so a is
  // not asked, and both a and b stay open.
  EXPECT_EQ(DocList::thisOne->GetDocList(), (std::vector<Doc*>{docs[0], docs[1]}));
}

TEST_F(Workspaces, TheEleventhOpenAnswers94AndTheNewItemFollowsTheCount) {
  vfhost::menus().addItems();
  // A template, because the same file has to be opened ten times; an ordinary workspace file would
  // answer -49 the second time.
  const std::string path = WorkspaceFile("t.xmt", ADSaveXwsInfo::kTemplate);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Open(path), 0);
  // Only calls logged after this point count, which keeps the menu calls of the first ten openings
  // out.
  const size_t mark = log().mark();
  EXPECT_EQ(Open(path), 94);
  EXPECT_EQ(DocList::thisOne->GetCount(), 10);
  EXPECT_EQ(Calls("adxmenu 4938", mark), 0u);
  Last()->Close(Doc::kCloseNoAsk);
  EXPECT_EQ(DocList::thisOne->GetCount(), 9);
  EXPECT_GE(Calls("adxmenu 4938", mark), 1u);
}

TEST_F(Workspaces, AProjectWithoutAStoredPathIsNotFoundWithoutAFileCall) {
  const std::string path = WorkspaceFile("w.xml", 0, [](Doc& d) {
    VuuId id;
    CreateVuuId(id);
    // The reference gets a type but no path, which is the case under test. The workspace itself
    // still opens with 0.
    XRef project(id);
    project.SetType(kXRefProject);
    d.GetXRefPool()->RegisterExternal(project);
  });
  host().alertAnswers() = {2};
  const size_t mark = log().mark();
  ASSERT_EQ(Open(path), 0);
  EXPECT_EQ(AlertIds(), std::vector<int16_t>{25200});
  Str255 text;
  GetIndString(text, 21000, 62);
  EXPECT_EQ(host().alerts()[0].texts[0], std::string(reinterpret_cast<const char*>(text + 1), text[0]));
  EXPECT_EQ(Calls("addoc 4804", mark), 0u);
}

TEST_F(Workspaces, AProjectWithAnotherIdentityIsClosedAndAskedForAgain) {
  int32_t project = 0;
  ASSERT_EQ(host().createProject("Layout", &project), 0);
  const std::string layout = Posix("layout.vfp");
  ASSERT_EQ(host().saveProject(project, 0, 0, layout), 0);
  // Saved and closed first, so that a real layout file lies at the stored path but is not open
  // when the workspace looks for it.
  ASSERT_EQ(host().closeProject(project), 0);
  FSSpec spec;
  ASSERT_EQ(cl::SpecFromPosix(layout, &spec), noErr);
  uint8_t hfs[256] = {0};
  ad::adfile_4006(&spec, hfs, 1);
  const std::string path = WorkspaceFile("w.xml", 0, [&](Doc& d) {
    VuuId id;
    // A newly created identity cannot match that of the saved project, so the path leads to an
    // existing file with the wrong identity.
    CreateVuuId(id);
    XRef other(id);
    other.SetType(kXRefProject);
    other.SetPath(hfs);
    d.GetXRefPool()->RegisterExternal(other);
  });
  host().alertAnswers() = {2};
  const size_t mark = log().mark();
  ASSERT_EQ(Open(path), 0);
  EXPECT_EQ(AlertIds(), std::vector<int16_t>{26300});
  EXPECT_GE(Calls("addoc 4804", mark), 2u);
  EXPECT_GE(Calls("adwap 2057", mark), 2u);
}

class OlderHost : public Workspaces {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which starts the host with these options.
    options_.hostVersion = 0x04000000;
    Workspaces::SetUp();
  }
};

// Starts as 1, which is neither of the values RecordingOpen stores, so the test also fails if the
// replacement is never called.
OSType gTextDuringOpen = 1;
// Stands in for the host's open call. It opens nothing but records whether TEXT is in the host's
// type list at that moment: 0 if absent, otherwise the type itself.
int32_t RecordingOpen(const FSSpec*, int16_t option) {
  OSType* types = nullptr;
  int16_t n = 0;
  ad::addoc_515(&types);
  ad::addoc_516(&n);
  gTextDuringOpen = 0;
  for (int16_t i = 0; i < n; ++i)
    if (types[i] == FourCC("TEXT")) gTextDuringOpen = FourCC("TEXT");
  return option;
}

TEST_F(OlderHost, ALayoutFileOfferedAsOwnTypeGoesBackToTheHost) {
  // The length of 12 is given explicitly because the text begins with zero bytes; without it the
  // string would end up empty.
  std::ofstream(Posix("layout"), std::ios::binary) << std::string("\0\0\0\1FLN3rest", 12);
  FSSpec spec;
  ASSERT_EQ(cl::SpecFromPosix(Posix("layout"), &spec), noErr);
  host().override<ad::G_addoc, 4804>(&RecordingOpen);
  // The plug-in's document type on an older host.
  vfhost::menus().fileTypes.push_back({FourCC("TEXT"), FourCC("FLN3"), "XML", 0, 550});
  int32_t ref = 0;
  ad::adfile_4984(&ref);
  ad::adfile_4994(ref, &spec);
  adopenmydoctyperec rec{};
  rec.header.code = ADCB_OPENMYDOC;
  rec.fileref = ref;
  const size_t mark = log().mark();
  EXPECT_EQ(fire(ADCB_OPENMYDOC, &rec), 0);
  ad::adfile_4985(ref);
  EXPECT_GE(Calls("addoc 4804", mark), 1u);
  // TEXT has to be gone while the host opens the file, as it would otherwise be offered to the
  // plug-in again. The list is read once more below to see that the type was put back.
  EXPECT_EQ(gTextDuringOpen, 0u);
  OSType* types = nullptr;
  int16_t n = 0;
  ad::addoc_515(&types);
  ad::addoc_516(&n);
  EXPECT_NE(std::find(types, types + n, FourCC("TEXT")), types + n);
  EXPECT_EQ(DocList::thisOne->GetCount(), 0);
}

}  // namespace

namespace {

// Foreign XML saved in place stays plain XML: no banners, no application
// instruction.
TEST_F(Workspaces, AForeignFileSavedInPlaceStaysPlainXML) {
  // Written directly instead of through the workspace writer, so the file carries nothing of the
  // plug-in's own.
  std::ofstream(Posix("plain.xml"), std::ios::binary) << kSource;
  host().alertAnswers() = {1};  // open the foreign file
  ASSERT_EQ(Open(Hfs("plain.xml")), 0);
  Doc* d = Last();
  EXPECT_TRUE(d->IsThirdParty());
  EXPECT_EQ(d->GetOpenFlag(), 3);
  d->ContentDirty();
  EXPECT_EQ(d->Save(0, nullptr), 1);
  const std::string bytes = ReadFile(Posix("plain.xml"));
  // Searching backwards from position 0 can only match at the very start, so this tests that the
  // file begins with the declaration.
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << bytes;
  EXPECT_EQ(bytes.find("korlan"), std::string::npos);
  EXPECT_EQ(bytes.find("<!--"), std::string::npos);
  EXPECT_NE(bytes.find("<title id=\"t\">Text</title>"), std::string::npos);
  EXPECT_FALSE(d->IsContentDirty());
}

}  // namespace

namespace {

// Only a Command-click on the articles palette's list starts a drag of the
// article: the drag outline is 32 by 12, the article's position is kept.
TEST_F(Workspaces, ACommandClickOnThePalettesListDragsTheArticle) {
  for (uint16_t keys : {uint16_t(0), uint16_t(0x100)}) {
    SCOPED_TRACE(keys);
    vfhost::dialogs().modifiers = keys;
    articleAD_listclickrec click{};
    click.line = 2;
    click.articlePos = 41;
    // Reset in each round, so that a 41 found afterwards can only come from this click.
    DocList::articlePos = 0;
    const size_t mark = log().mark();
    EXPECT_EQ(DocList::articleListClick_callback(&click), 0);
    EXPECT_EQ(click.handled, keys ? 1 : 0);
    EXPECT_EQ(DocList::articlePos, keys ? 41 : 0);
    EXPECT_EQ(Calls("adxrect 2486", mark), keys ? 1u : 0u);
  }
}

}  // namespace
