// The workspace object other plug-ins receive, over open workspaces and
// their windows: names and paths, the selected row, content links, the
// editor's selection, attached data, export, saving and assisted tagging of
// an article.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "InterfaceKit.h"
#include "ShellKit.h"
#include "WorkspaceCommands.h"
#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "vfhost/Fakes.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/ADData.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/ClientXmlItems.h"
#include "xmlweave/ClientXmlWorkspace.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

using vfhost::host;
using vfhost::model;

// The tests reach items by position in this tree: child 0 of the book is the title with id t1,
// child 1 the sec holding the paras p1 and p2. Changing the order or the attribute values breaks
// expectations in both fixtures.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title, sec)><!ELEMENT title (#PCDATA)><!ELEMENT sec (para+)>"
    "<!ELEMENT para (#PCDATA)><!ATTLIST para ref ID #REQUIRED>"
    "<!ATTLIST title id ID #IMPLIED>]>"
    "<book><title id='t1'>Text</title><sec><para ref='p1'>P</para><para ref='p2'>Q</para></sec></book>";

// Reads a length-prefixed string: byte 0 holds the length and the text starts at byte 1, with no
// terminator needed.
std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Tests drive ws_, the interface object, and check the result on doc_, the workspace behind it, or
// the other way round. Rows, links and boxes are made through doc_ and the host model because the
// interface only reads them.
class WorkspaceObject : public xmltest::WorkspaceViewTest {
 protected:
  WorkspaceObject() : WorkspaceViewTest(kSource) {}
  // Puts the length byte in front of the text, the reverse of PText. One byte holds the length, so
  // the text must not exceed 255 characters.
  static std::string PStr(const std::string& s) { return char(s.size()) + s; }
  // The tree control's row hangs on the item as untyped auxiliary data, hence the cast. The
  // attribute form below works the same way.
  static TCRow* RowOf(const XMLItem* i) { return reinterpret_cast<TCRow*>(i->GetAuxData()); }
  static TCRow* RowOf(const XMLAttribute* a) { return reinterpret_cast<TCRow*>(a->GetAuxData()); }
  // The row is selected between the 2084 call, which takes the dialog's id, and the closing 2085
  // call. The other tests that show or select rows directly use the same pair.
  void Select(TCRow* row) {
    ad::adfdcore_2084(doc_->GetDlgID());
    doc_->GetTreeControl()->SelectRow(row, doc_->GetColumnID(Doc::kColName));
    ad::adfdcore_2085(0);
  }
  // xmllint's verdict on a file.
  static int Lint(const std::string& path) {
    // Answers 0 when the file is well-formed. Without a validation option the document type is not
    // enforced, so this checks syntax only. The path is put in single quotes for the shell and
    // must not contain one itself.
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str());
  }
};

TEST_F(WorkspaceObject, NamesAndPathsOfAnOpenedAndANeverSavedWorkspace) {
  unsigned char buf[256];
  ws_->GetName(buf);
  EXPECT_EQ(PText(buf), "w.xml");
  ws_->GetFullPath(buf);
  EXPECT_EQ(PText(buf), Hfs("w.xml"));
  // The path ends with its separator, so appending the bare name has to give the full path again.
  ws_->GetPath(buf);
  EXPECT_EQ(PText(buf) + "w.xml", Hfs("w.xml"));
  EXPECT_EQ(ws_->IsNew(), 0);
  EXPECT_EQ(ws_->IsTemplate(), 0);
  // The host file reference names the workspace's file.
  int32_t ref = 0;
  // The reference is created here, filled by the workspace, read back as a file specification and
  // then released. Its release must come after the last read.
  ad::adfile_4984(&ref);
  EXPECT_EQ(ws_->GetStandardFileReply(&ref), 0);
  FSSpec spec{};
  ad::adfile_4993(ref, &spec);
  EXPECT_EQ(PText(spec.name), "w.xml");
  ad::adfile_4985(ref);

  Doc fresh;
  DocList::thisOne->DecrementDocCount();  // made outside the list
  auto* tree = new XMLTree;
  tree->InsertXMLItem(nullptr, kInsertFirstXML);
  fresh.AdoptTree(tree, false);
  fresh.SetDocName(P("Untitled"));
  ClientXmlWorkspace never(&fresh);
  // Fills the buffer so that a zero length byte can only have been written by GetPath itself.
  std::memset(buf, 'x', sizeof buf);
  never.GetPath(buf);
  EXPECT_EQ(buf[0], 0);
  never.GetName(buf);
  EXPECT_EQ(PText(buf), "Untitled");
  EXPECT_EQ(never.IsNew(), 1);
  // Without a cross-reference pool there is no unique id.
  unsigned char id[37] = {9};
  // The first byte was set to 9 beforehand; finding it unchanged shows that a failing call leaves
  // the caller's buffer alone.
  EXPECT_EQ(never.GetUniqueId(&id), 0);
  EXPECT_EQ(id[0], 9);
  ASSERT_EQ(ws_->GetUniqueId(&id), 1);
  unsigned char want[37];
  // The expected id is the text of the workspace's own reference in its pool. The 37 bytes are one
  // length byte and 36 characters, 32 hexadecimal digits and 4 hyphens.
  doc_->GetXRefPool()->GetSelf()->GetVuuid().GetString(want);
  EXPECT_EQ(std::memcmp(id, want, 37), 0);
  // A workspace object without a workspace has no tree and answers nothing.
  ClientXmlWorkspace empty(nullptr);
  EXPECT_EQ(empty.GetXml(), nullptr);
  // A nonzero length is planted first, so the empty name below is something the call wrote, not
  // something left over.
  buf[0] = 5;
  empty.GetName(buf);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(empty.CreateCurrentItem(), nullptr);
  // Joining the answers with a bitwise or calls all three methods, with no short circuit, and
  // gives 0 only if each answered 0.
  EXPECT_EQ(empty.IsDirty() | empty.IsNew() | empty.TeGetSelection(nullptr, nullptr), 0);
  // The failure answer depends on the method: -1 for a size, paramErr for a save and a null handle
  // for an export. Callers cannot test them all in one way.
  EXPECT_EQ(empty.GetClientDataSize(1), -1);
  EXPECT_EQ(empty.Save(), paramErr);
  EXPECT_EQ(empty.ExportXMLWorkSpace(121, 0), nullptr);
  // The copy belongs to the caller. It refers to the same workspace but has a tree object of its
  // own, so the two GetXml pointers must differ.
  std::unique_ptr<korlanAD::XmlWorkspace> copy(ws_->Duplicate());
  EXPECT_EQ(static_cast<ClientXmlWorkspace*>(copy.get())->GetDoc(), doc_);
  EXPECT_NE(copy->GetXml(), ws_->GetXml());
}

TEST_F(WorkspaceObject, TheCurrentItemOfAnAttributeRowIsItsOwner) {
  {
    // No window, so no row selected.
    Doc bare;
    DocList::thisOne->DecrementDocCount();  // made outside the list
    ClientXmlWorkspace unseen(&bare);
    EXPECT_EQ(unseen.CreateCurrentItem(), nullptr);
    // Both pointers start as an invalid nonnull value. The call answers 0 and must still set them
    // to null, or a caller would go on to use garbage.
    korlanAD::XmlItem* item = reinterpret_cast<korlanAD::XmlItem*>(1);
    korlanAD::XmlItemAttribute* attribute = reinterpret_cast<korlanAD::XmlItemAttribute*>(1);
    EXPECT_EQ(unseen.CreateCurrentItem(&item, &attribute), 0);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(attribute, nullptr);
    EXPECT_EQ(unseen.ShowDynamicContent(nullptr), 0);
  }
  korlanAD::XmlItem* item = nullptr;
  korlanAD::XmlItemAttribute* attribute = nullptr;

  XMLItem* title = Child(Book(), 0);
  XMLAttribute* id = title->GetAttList()->GetAt(0);
  ad::adfdcore_2084(doc_->GetDlgID());
  // Shows the title's property rows first, as the attribute's row is needed for the selection. The
  // assertion after the bracket makes sure it exists before Select uses it.
  doc_->GetTreeControl()->ShowPropertyRow(RowOf(title));
  ad::adfdcore_2085(0);
  ASSERT_TRUE(RowOf(id));
  Select(RowOf(id));
  std::unique_ptr<korlanAD::XmlItem> owner(ws_->CreateCurrentItem());
  EXPECT_EQ(Of(owner.get()), title);
  // On success both objects pass to the caller. The unique pointers below take them over, so the
  // raw variables can be reused for the next call without a leak.
  ASSERT_EQ(ws_->CreateCurrentItem(&item, &attribute), 1);
  std::unique_ptr<korlanAD::XmlItem> i(item);
  std::unique_ptr<korlanAD::XmlItemAttribute> a(attribute);
  EXPECT_EQ(Of(item), title);
  ASSERT_TRUE(attribute);
  unsigned char name[256];
  attribute->GetName(name);
  EXPECT_EQ(PText(name), "id");
  // An element row: the item alone.
  Select(RowOf(Child(Book(), 1)));
  // The attribute variable still holds the earlier object's address here, so reading null
  // afterwards proves that the call clears it for an element row.
  ASSERT_EQ(ws_->CreateCurrentItem(&item, &attribute), 1);
  std::unique_ptr<korlanAD::XmlItem> j(item);
  EXPECT_EQ(Of(item), Child(Book(), 1));
  EXPECT_EQ(attribute, nullptr);
}

TEST_F(WorkspaceObject, GotoOpensTheAncestorsAndSelectsTheRowInThePluginsResourceFile) {
  // The second para, two levels below the book. Its parent sec has to be expanded before the row
  // can be shown, which the check on sec's row confirms.
  XMLItem* para = Child(Child(Book(), 1), 1);
  // Brings a resource file other than the plug-in's to the front. If the plug-in's file were
  // already current, the comparison after Goto would hold even without a restore.
  AddTestResource(FourCC("TEXT"), 1, "x");
  const int16_t before = CurResFile();
  ws_->Goto(ClientXmlItem(para));
  EXPECT_EQ(CurResFile(), before);
  EXPECT_EQ(doc_->GetTreeControl()->GetCurrentRow(), RowOf(para));
  EXPECT_TRUE(RowOf(Child(Book(), 1))->IsRowExpanding());
  std::unique_ptr<korlanAD::XmlItem> current(ws_->CreateCurrentItem());
  EXPECT_EQ(Of(current.get()), para);
}

TEST_F(WorkspaceObject, ContentLinkInfoOfTextPictureAndUnlinkedItems) {
  XMLItem* title = Child(Book(), 0);
  XMLItem* para = Child(Child(Book(), 1), 0);
  vfhost::Box& text = model().addTextBox(*layout_, "0123456789");
  vfhost::Box& pict = model().addPictureBox(*layout_);
  long index = -1;
  // Links the title to characters 2 to 5 of the text box, which are "234". The picture form on the
  // next line takes a layout number and a box and has no range.
  ASSERT_TRUE(DynamicContent::InsertDCInfo(doc_, title, 0, text.ref, 2, 5, 0, &index, 0xFFFFFFFFUL, 1));
  ASSERT_TRUE(DynamicContent::InsertDCInfo(doc_, para, layout_->number, pict.ref, &index));
  ClientXmlItem t(title), p(para), unlinked(Child(Book(), 1));
  int16_t docId = 99;
  // The value 99 marks what a call leaves alone. The sec item has no link, so its call answers 0
  // and the variables checked keep their 99.
  int32_t box = 99, start = 99, end = 99;
  EXPECT_EQ(ws_->GetDynamicContentInfo(&unlinked, &docId, &box, &start, &end), 0);
  EXPECT_EQ(docId, 99);
  EXPECT_EQ(box, 99);
  ASSERT_EQ(ws_->GetDynamicContentInfo(&p, &docId, &box, &start, &end), 1);
  EXPECT_EQ(docId, layout_->number);
  EXPECT_EQ(box, pict.ref);
  // A picture has no character range, so both ends come back as -65535. A caller must test for
  // this value before using them as offsets.
  EXPECT_EQ(start, -65535);
  EXPECT_EQ(end, -65535);
  // The pointers a caller does not need may be null; the box is still filled in.
  ASSERT_EQ(ws_->GetDynamicContentInfo(&t, nullptr, &box, nullptr, nullptr), 1);
  EXPECT_EQ(box, text.ref);
  // A text link's range is its placeholder's, boundary characters included.
  ASSERT_EQ(ws_->GetDynamicContentInfo(&t, &docId, &box, &start, &end), 1);
  // The link was made over [2, 5), but inserting the boundaries turns the story into
  // "01[234]56789". The range reported is therefore [2, 7), five characters instead of three.
  EXPECT_EQ(std::string(*text.story->text + start, size_t(end - start)), "[234]");
}

TEST_F(WorkspaceObject, TheEditorsSelectionAndShowSelectionsSteps) {
  VEdit* te = doc_->GetTEControl();
  ASSERT_TRUE(te);
  Handle h = nullptr;
  // Ten characters leave room for all the offsets used below, the largest of which is 8. The
  // handle goes to SetContent and is not disposed here.
  ASSERT_EQ(PtrToHand("0123456789", &h, 10), noErr);
  ClientXmlItem(Child(Book(), 0)).SetContent(h, 0, nullptr);
  Select(RowOf(Child(Book(), 0)));
  // The editor has to hold the title's content before a selection can be set in it, so the row is
  // selected and its content shown first.
  doc_->ShowTagContent(RowOf(Child(Book(), 0)));
  EXPECT_EQ(ws_->TeSetSelection(2, 4, 1), 1);
  int32_t start = -1, end = -1;
  ASSERT_EQ(ws_->TeGetSelection(&start, &end), 1);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(ws_->TeSetSelection(7, 3, 0), 1);  // the end is kept at the start or after
  // Each end is asked for alone, with null for the other, so both pointers are shown to be
  // optional.
  ws_->TeGetSelection(&start, nullptr);
  ws_->TeGetSelection(nullptr, &end);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(end, 7);
  ws_->TeSetSelection(2, 4, 1);
  const long flags = te->GetFlags();
  // The bit must be clear beforehand. Only then does the last comparison show that TeShowSelection
  // adds exactly this bit and leaves the other flags as they were.
  ASSERT_EQ(flags & 0x400000, 0);
  EXPECT_EQ(ws_->TeShowSelection(5, 8), 1);
  // The previous selection comes back; the added flag stays.
  ws_->TeGetSelection(&start, &end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(te->GetFlags(), flags | 0x400000);
}

TEST_F(WorkspaceObject, AttachedDataAndTheDirtyAndHiddenStates) {
  char data[] = "abc";
  EXPECT_EQ(ws_->GetClientDataSize(7), -1);
  EXPECT_EQ(ws_->GetClientData(7), nullptr);
  // Stores three bytes under the key 7 with the flags value 1. The size and flags are then read
  // back separately, and the flags are changed without storing the data again.
  EXPECT_EQ(ws_->SetClientData(7, data, 3, 1, 0), 1);
  EXPECT_EQ(ws_->GetClientDataSize(7), 3);
  ASSERT_TRUE(ws_->GetClientData(7));
  // The length is given explicitly, since the data is stored as three bytes without the terminator
  // of the source array.
  EXPECT_EQ(std::string(ws_->GetClientData(7), 3), "abc");
  EXPECT_EQ(ws_->GetClientDataFlags(7), 1);
  EXPECT_EQ(ws_->SetClientDataFlags(7, 0), 1);
  EXPECT_EQ(ws_->GetClientDataFlags(7), 0);
  EXPECT_EQ(ws_->RemoveClientData(7), 1);
  EXPECT_EQ(ws_->GetClientDataSize(7), -1);

  ws_->SetDirty(1);
  EXPECT_EQ(ws_->IsDirty(), 1);
  ws_->SetDirty(0);
  EXPECT_EQ(ws_->IsDirty(), 0);
  ws_->Hide();
  EXPECT_EQ(ws_->IsHidden(), 1);
  ws_->Show();
  EXPECT_EQ(ws_->IsHidden(), 0);
  EXPECT_EQ(ws_->GetDialogId(), int32_t(doc_->GetDlgID()));
  EXPECT_EQ(ws_->IsDocValid(0), 1);
}

TEST_F(WorkspaceObject, ExportAndSaveAsGiveFilesXmllintAccepts) {
  // The handle returned belongs to the caller, who disposes of it once the text has been copied
  // out.
  Handle h = ws_->ExportXMLWorkSpace(121, 0);
  ASSERT_TRUE(h);
  // Copies by handle size, not up to a terminator. Zero bytes at the end are then removed, because
  // XML allows no such character and xmllint would reject the file.
  std::string xml(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  while (!xml.empty() && xml.back() == '\0') xml.pop_back();
  std::ofstream(Posix("export.xml"), std::ios::binary) << xml;
  EXPECT_EQ(Lint(Posix("export.xml")), 0) << xml;
  // The source has the attribute in single quotes. Finding double quotes shows that the text was
  // written anew from the tree and not copied from the input.
  EXPECT_NE(xml.find("<title id=\"t1\">Text</title>"), std::string::npos) << xml;

  std::string to = Hfs("copy.xml");
  unsigned char path[256];
  // Builds the length-prefixed path by hand; the length must fit into one byte.
  path[0] = uint8_t(to.size());
  std::memcpy(path + 1, to.data(), to.size());
  // The encoding is passed by address, so the call could change it. The check after saving makes
  // sure that it comes back as 121.
  int16_t encoding = 121;
  // The save runs in the plug-in's resource file; the caller's is current
  // again afterwards.
  AddTestResource(FourCC("TEXT"), 1, "x");
  const int16_t before = CurResFile();
  EXPECT_EQ(ws_->SaveAs(path, ADSaveXwsInfo::kToPath, &encoding), 0);
  EXPECT_EQ(CurResFile(), before);
  EXPECT_EQ(encoding, 121);
  EXPECT_EQ(Lint(Posix("copy.xml")), 0) << ReadFile(Posix("copy.xml"));
  // Marks the workspace changed by hand, so the clean state afterwards can only come from Save.
  ws_->SetDirty(1);
  EXPECT_EQ(ws_->Save(), 0);
  EXPECT_EQ(ws_->IsDirty(), 0);

  // Through a host file reference.
  int32_t ref = 0;
  ad::adfile_4984(&ref);
  FSSpec spec{};
  // The temporary string made by PStr lives until the end of this statement. The pointer into it
  // is valid for this call only and must not be kept.
  FSMakeFSSpec(0, 0, reinterpret_cast<const unsigned char*>(PStr(Hfs("ref.xml")).c_str()), &spec);
  ad::adfile_4994(ref, &spec);
  EXPECT_EQ(ws_->SaveAs(&ref, ADSaveXwsInfo::kToPath, &encoding), 0);
  ad::adfile_4985(ref);
  EXPECT_EQ(Lint(Posix("ref.xml")), 0) << ReadFile(Posix("ref.xml"));
  EXPECT_TRUE(host().alerts().empty());
}

TEST_F(WorkspaceObject, AssistTagItemSequenceNeedsAnArticleAndAnItem) {
  vfhost::Box& a = model().addTextBox(*layout_, "First");
  vfhost::Box& b = model().addTextBox(*layout_, "Second");
  // Gives article 0 two boxes, in this order. The table is shared by all tests of the process, so
  // it is emptied again at the end.
  vfhost::fakes::ArticleBoxes() = {{0, {a.ref, b.ref}}};
  ClientXmlItem title(Child(Book(), 0)), none(nullptr);
  // Articles -1 and 1 do not exist and a null item is refused, so these answer 0. An item object
  // that wraps nothing answers 1, yet it tags nothing either.
  struct Case {
    int32_t article;
    korlanAD::XmlItem* item;
    int result;
  } cases[] = {{-1, &title, 0}, {1, &title, 0}, {0, nullptr, 0}, {0, &none, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.article);
    // Remembers the length of the log, so that the counts cover only the entries made by this
    // call.
    const size_t mark = log().mark();
    EXPECT_EQ(ws_->AssistTagItemSequence(c.article, c.item, 0, 1, 0), c.result);
    EXPECT_EQ(Count("fake VRPL 12", mark), 0u);
    EXPECT_EQ(Count("adfdcore 2084", mark), 0u);  // nothing was tagged
  }
  // An article: its boxes tagged, then each box's placeholders asked for.
  const size_t mark = log().mark();
  // Starts from a known 0; the check after the call shows that the flag is still what it was.
  doc_->SetExtractPictAttributesFlag(0);
  // Queues eight answers of 1 for alerts that tagging may raise.
  host().alertAnswers().assign(8, 1);
  EXPECT_EQ(ws_->AssistTagItemSequence(0, &title, 0, 1, 1), 1);
  EXPECT_EQ(doc_->GetExtractPictAttributesFlag(), 0);
  std::vector<std::vector<int64_t>> requests;
  for (size_t i = mark; i < log().entries().size(); ++i)
    if (log().entries()[i].name == "fake VRPL 12") requests.push_back(log().entries()[i].args);
  // Exactly one request for each box, in the article's order, with the box reference as second
  // argument. A missing, repeated or swapped request fails the comparison.
  EXPECT_EQ(requests, (std::vector<std::vector<int64_t>>{{1, a.ref}, {1, b.ref}}));
  vfhost::fakes::ArticleBoxes().clear();
}

// An item of another workspace reaches nothing of this one: no link
// answer, no tagging of the current workspace with it.
TEST_F(WorkspaceObject, ItemsOfAnotherWorkspaceAreNotThisOnes) {
  // Opening a second workspace makes it the current one, while ws_ still stands for the first, now
  // in the background.
  Doc* other = Open("v.xml");
  ASSERT_EQ(DocList::thisOne->GetCurrentDoc(), other);
  XMLItem* title = Child(other->GetXML()->GetXMLRoot(), 0);
  vfhost::Box& text = model().addTextBox(*layout_, "0123456789");
  long index = -1;
  ASSERT_TRUE(DynamicContent::InsertDCInfo(other, title, 0, text.ref, 2, 5, 0, &index, 0xFFFFFFFFUL, 1));
  ClientXmlItem foreign(title), own(Child(Book(), 0));
  ClientXmlWorkspace owner(other);
  int16_t docId = 99;
  int32_t box = 99, start = 99, end = 99;
  // The link's own workspace does answer 1. The 0 below therefore comes from asking the wrong
  // workspace, not from a missing link.
  EXPECT_EQ(owner.GetDynamicContentInfo(&foreign, &docId, &box, &start, &end), 1);
  // The successful call has overwritten the marker, so it is set again before the call that must
  // not write.
  box = 99;
  EXPECT_EQ(ws_->GetDynamicContentInfo(&foreign, &docId, &box, &start, &end), 0);
  EXPECT_EQ(box, 99);
  EXPECT_EQ(ws_->ShowDynamicContent(&foreign), 0);
  // The current workspace is the other one: this one's item is not its.
  vfhost::fakes::ArticleBoxes() = {{0, {text.ref}}};
  const size_t mark = log().mark();
  // Article 0 exists and the item is a real one of ws_, which leaves only the current workspace as
  // the reason for the 0.
  EXPECT_EQ(ws_->AssistTagItemSequence(0, &own, 0, 1, 0), 0);
  EXPECT_EQ(Count("adfdcore 2084", mark), 0u);
  vfhost::fakes::ArticleBoxes().clear();
}

// A change to a background workspace's item through the interface marks
// that workspace changed, not the front one.
TEST_F(WorkspaceObject, ContentChangesMarkTheItemsOwnWorkspace) {
  Doc* front = Open("v.xml");
  ASSERT_EQ(DocList::thisOne->GetCurrentDoc(), front);
  // The item objects are built from tree items alone and are given no workspace, so the one to
  // mark as changed has to be found from the item.
  ClientXmlItem title(Child(Book(), 0)), para(Child(Child(Book(), 1), 0));
  ASSERT_FALSE(doc_->IsContentDirty());
  ASSERT_FALSE(front->IsContentDirty());
  Handle text = nullptr;
  ASSERT_EQ(PtrToHand("New", &text, 3), noErr);
  title.SetContent(text, 0, nullptr);
  EXPECT_TRUE(doc_->IsContentDirty());
  EXPECT_FALSE(front->IsContentDirty());
  // Clears the mark left by SetContent, so that RemoveContent has to set it again by itself.
  doc_->CleanDoc();
  ASSERT_FALSE(doc_->IsContentDirty());
  para.RemoveContent();
  EXPECT_FALSE(Child(Child(Book(), 1), 0)->HasContent());
  EXPECT_TRUE(doc_->IsContentDirty());
  EXPECT_FALSE(front->IsContentDirty());
}

class WithoutArticles : public WorkspaceObject {
 protected:
  void SetUp() override {
    // Must come before the base class's SetUp, so that everything started there already finds no
    // articles.
    neighbours_.articles = false;
    WorkspaceObject::SetUp();
  }
};

TEST_F(WithoutArticles, AssistTagItemSequenceAnswers0) {
  ClientXmlItem title(Child(Book(), 0)), none(nullptr);
  EXPECT_EQ(ws_->AssistTagItemSequence(0, &title, 0, 1, 0), 0);
  // With articles present the same empty item answers 1. Here it answers 0, so the check for
  // articles takes precedence over the one for the item.
  EXPECT_EQ(ws_->AssistTagItemSequence(0, &none, 0, 1, 0), 0);
}

}  // namespace

// ---- as the client plug-in sees it ------------------------------------------

namespace {

// Here a client plug-in makes the interface calls. A test sends it a command with numbers, and the
// client answers with a result, an array of values and a text. Objects the client creates stay in
// numbered slots between commands.
class ClientWorkspaces : public xmltest::InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    StartWithClient();
    DocRead::sReportErrors = 0;
  }
  // Disposes of all eight slots, filled or not, so a test that stops at a failed assertion is
  // tidied up too. The base class's part comes last.
  void TearDown() override {
    // The client's objects go back before the workspaces close.
    for (int64_t slot = 0; slot < 8; ++slot) Send(client::kWsDispose, {slot});
    Send(client::kLinksReset, {1});
    InterfaceTest::TearDown();
  }
  // A workspace file written by the plug-in's writer, opened through the
  // workspace list (as the host's open does).
  Doc* OpenWorkspace(const std::string& name) {
    EXPECT_EQ(OpenInList(WriteWorkspace(name, kSource)), 0);
    // A newly opened workspace is added at the end of the list, so the last entry is the one just
    // opened.
    return DocList::thisOne->GetDocList().back();
  }
  std::string Name(const ClientCommand& c) { return Text(c); }
};

TEST_F(ClientWorkspaces, TheClientReadsNamesPathsStatesAndTheCurrentItem) {
  Doc* d = OpenWorkspace("a.xml");
  // The client keeps the workspace object in slot 0, and the commands that follow refer to it by
  // that number.
  ASSERT_EQ(Send(client::kWsAt, {0, 0, 0}).values[0], 1);
  ClientCommand info = Send(client::kWsInfo, {0});
  // The text joins name, folder path and full path with bars. Hfs of an empty name gives the
  // folder alone.
  EXPECT_EQ(Text(info), "a.xml|" + Hfs("") + "|" + Hfs("a.xml"));
  EXPECT_EQ(info.values[0], 0);  // saved to a file
  EXPECT_EQ(info.values[1], 0);
  EXPECT_EQ(info.values[2], 0);
  EXPECT_EQ(info.values[3], 0);
  // An attribute row selected: the item that owns it, and the attribute.
  XMLItem* title = d->GetXML()->GetXMLRoot()->GetChildItem();
  ad::adfdcore_2084(d->GetDlgID());
  d->GetTreeControl()->ShowPropertyRow(reinterpret_cast<TCRow*>(title->GetAuxData()));
  auto* row = reinterpret_cast<TCRow*>(title->GetAttList()->GetAt(0)->GetAuxData());
  ASSERT_TRUE(row);
  d->GetTreeControl()->SelectRow(row, d->GetColumnID(Doc::kColName));
  ad::adfdcore_2085(0);
  ClientCommand current = Send(client::kWsCurrentItem, {0});
  EXPECT_EQ(current.values[0], 1);
  // The first word comes from the call that returns only an item, the rest from the one that also
  // returns the attribute. Without an attribute both parts are the same, as in "book book".
  EXPECT_EQ(Text(current), "title title/id");
}

// An opened workspace's window is made inside the plug-in's own resource
// bracket and raises code 1 there: a handler calling back into the
// interface leaves that bracket's restore intact.
TEST_F(ClientWorkspaces, AHandlerCallingBackDuringTheWindowsCreationKeepsTheEnclosingFile) {
  Register(1, 1, 100, 0, client::kUiCall);
  AddTestResource(FourCC("TEXT"), 1, "x");
  const int16_t before = CurResFile();
  // If the plug-in's file were current already, the final comparison could not tell a correct
  // restore from none at all.
  ASSERT_NE(before, Plugin().resFile);
  OpenWorkspace("a.xml");
  // Proves that the handler did run while the window was being made and a.xml was not yet shown.
  // Without this the check of the current file would mean little.
  EXPECT_NE(ClientLog().find("cb 1 reason 0 ws a.xml shown 0 res 1"), std::string::npos) << ClientLog();
  EXPECT_EQ(CurResFile(), before);
  ADInterface::UnregisterAllAdCall(1);
}

// A client's Goto with another workspace's item leaves this one's tree
// alone, so its current row never is one of a tree that goes away.
TEST_F(ClientWorkspaces, GotoWithAnotherWorkspacesItemDoesNothing) {
  Doc* a = OpenWorkspace("a.xml");
  Doc* b = OpenWorkspace("b.xml");
  ASSERT_EQ(Send(client::kWsAt, {0, 0, 0}).values[0], 1);
  ASSERT_EQ(Send(client::kWsAt, {1, 1, 0}).values[0], 1);
  TCRow* before = a->GetTreeControl()->GetCurrentRow();
  // Asks the workspace in slot 0 to go to item 2 of the one in slot 1. Counting in pre-order from
  // the root as 0, item 2 is the title.
  ClientCommand go = Send(client::kGotoItemOf, {0, 1, 2});
  ASSERT_EQ(go.result, 0);
  EXPECT_EQ(go.values[0], 0);
  EXPECT_EQ(go.values[1], 0);
  EXPECT_EQ(a->GetTreeControl()->GetCurrentRow(), before);
  // The client gives back its object for b before b closes. The current item of a is then read
  // once more, which would fail if a had kept a row from b's tree.
  Send(client::kWsDispose, {1});
  ASSERT_TRUE(b->Close(Doc::kCloseNoAsk));
  EXPECT_EQ(Text(Send(client::kWsCurrentItem, {0})), "book book");
  // Its own item is found as before.
  EXPECT_EQ(Send(client::kGotoItemOf, {0, 0, 2}).result, 0);
  EXPECT_EQ(Text(Send(client::kWsCurrentItem, {0})), "title title");
}

// Null out pointers from a client are answered 0 and write nothing.
TEST_F(ClientWorkspaces, NullOutPointersAreAnsweredWithoutWriting) {
  OpenWorkspace("a.xml");
  ASSERT_EQ(Send(client::kWsAt, {0, 0, 0}).values[0], 1);
  ClientCommand c = Send(client::kNullArguments, {0});
  ASSERT_EQ(c.result, 0);
  // Compares the eleven answers as one vector, so a failure prints them all together.
  EXPECT_EQ(std::vector<int64_t>(c.values, c.values + 11),
            (std::vector<int64_t>{1, 0, 10, 0, 0, 0, 0, 0, 0, -1, 0}));
}

TEST_F(ClientWorkspaces, TheClientWalksTheTreeThroughIdsAndItemObjects) {
  OpenWorkspace("a.xml");
  ASSERT_EQ(Send(client::kWsAt, {0, 0, 0}).values[0], 1);
  ClientCommand outline = Send(client::kWsOutline, {0});
  ASSERT_EQ(outline.result, 0);
  EXPECT_EQ(outline.values[0], 1);
  EXPECT_EQ(outline.values[1], 0);
  // Attributes stand in square brackets, content in quotes and children in parentheses, so one
  // string checks structure, order and values at once.
  EXPECT_NE(Text(outline).find("book(title[id=t1]\"Text\",sec(para[ref=p1]\"P\",para[ref=p2]\"Q\"))"),
            std::string::npos)
      << Text(outline);
}

TEST_F(ClientWorkspaces, ContentLinksReferencesUuidsAndMenusAsTheClientSeesThem) {
  vfhost::Project* project = nullptr;
  vfhost::Layout& layout = xmltest::FrontLayout(project);
  Doc* d = OpenWorkspace("a.xml");
  long index = -1;
  // Enters the workspace's own reference in the project's pool, if there is one. The query from
  // the project's side below expects to find it there.
  if (XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1))
    pool->RegisterExternal(*d->GetXRefPool()->GetSelf(), index);
  XMLItem* title = d->GetXML()->GetXMLRoot()->GetChildItem();
  vfhost::Box& text = model().addTextBox(layout, "0123456789");
  vfhost::Box& pict = model().addPictureBox(layout);
  ASSERT_TRUE(DynamicContent::InsertDCInfo(d, title, 0, text.ref, 2, 5, 0, &index, 0xFFFFFFFFUL, 1));
  ASSERT_TRUE(DynamicContent::InsertDCInfo(d, title->GetNext()->GetChildItem(), layout.number, pict.ref, &index));

  ASSERT_EQ(Send(client::kLinksReset).result, 0);
  EXPECT_EQ(Send(client::kLinksCount, {0, 12, text.ref}).values[0], 1);
  ClientCommand twice = Send(client::kLinksCount, {0, 12, text.ref});
  // The list grows from one count to the next until it is reset, so the same link appears twice.
  // The range 2 to 7 is "[234]" with its boundaries.
  EXPECT_EQ(Text(twice), "a.xml title 2 7\na.xml title 2 7\n");
  // Offset 0 lies before the placeholder's range [2, 7), so no link is found and the preset 77, 78
  // and text stay as they were. Offset 3 below lies inside it.
  ClientCommand none = Send(client::kLinksAtOffset, {0, text.ref});
  EXPECT_EQ(none.values[0], 0);
  EXPECT_EQ(none.values[1], 77);
  EXPECT_EQ(none.values[2], 78);
  EXPECT_EQ(Text(none), "(untouched)");
  ClientCommand at = Send(client::kLinksAtOffset, {3, text.ref});
  EXPECT_EQ(at.values[0], 1);
  EXPECT_EQ(Text(at), "a.xml/title");

  ASSERT_EQ(Send(client::kWsAt, {0, 0, 0}).values[0], 1);
  // Pre-order from the root: the root 0, book 1, title 2, sec 3, para 4.
  ClientCommand picture = Send(client::kLinkInfo, {0, 4});
  ASSERT_EQ(picture.result, 0);
  EXPECT_EQ(picture.values[0], 1);
  EXPECT_EQ(picture.values[1], layout.number);
  EXPECT_EQ(picture.values[2], pict.ref);
  EXPECT_EQ(picture.values[3], -65535);
  EXPECT_EQ(picture.values[4], -65535);

  ClientCommand byWorkspace = Send(client::kXRef, {1, 0});
  const std::string workspaceRefs = Text(byWorkspace);
  EXPECT_EQ(byWorkspace.values[0], 2);  // before any count
  EXPECT_EQ(byWorkspace.values[1], 1);
  EXPECT_EQ(byWorkspace.values[2], 1);
  ClientCommand byProject = Send(client::kXRef, {0, project->ref});
  EXPECT_EQ(byProject.values[2], 0);
  EXPECT_EQ(byProject.values[1], 1);
  unsigned char own[37];
  d->GetXRefPool()->GetSelf()->GetVuuid().GetString(own);
  // A search with rfind from position 0 can only match at the very start, so this is a prefix
  // test; what follows in the text is ignored.
  EXPECT_EQ(Text(byProject).rfind("1 1 " + PText(own), 0), 0u) << Text(byProject);  // a workspace, open
  EXPECT_EQ(workspaceRefs.rfind("0 1 ", 0), 0u) << workspaceRefs;                  // a project, open

  ClientCommand uuid = Send(client::kUuid, {}, "0123ABCD-4567-89AB-CDEF-0123456789AB");
  ASSERT_EQ(uuid.result, 0);
  EXPECT_EQ(uuid.values[0], 0);
  EXPECT_EQ(uuid.values[1], 1);
  EXPECT_EQ(uuid.values[2], 1);
  EXPECT_EQ(uuid.values[3], 0);
  EXPECT_EQ(uuid.values[4], 1);
  EXPECT_EQ(Text(uuid), "0123ABCD-4567-89AB-CDEF-0123456789AB");

  ClientCommand menu = Send(client::kMenu);
  ASSERT_EQ(menu.result, 0);
  EXPECT_GE(menu.values[0], 30000);
  EXPECT_EQ(menu.values[1], 3);
  EXPECT_EQ(menu.values[2], 42);
  EXPECT_EQ(menu.values[3], 1);
  EXPECT_EQ(menu.values[4], 1);
  EXPECT_TRUE(host().alerts().empty());
}

}  // namespace
