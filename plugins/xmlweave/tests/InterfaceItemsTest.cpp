// The tree, item, attribute, content-link, cross-reference, UUID and
// context-menu objects other plug-ins receive, over an open workspace and
// the layout content linked to it.
#include <cstring>
#include <memory>
#include <string>

#include "InterfaceKit.h"
#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "support/VuuId.h"
#include "vfhost/Fakes.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/ClientXmlItems.h"
#include "xmlweave/ClientXmlWorkspace.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

using vfhost::host;
using vfhost::model;

// Checks the client objects by comparing their answers with the XMLItem, pool and layout objects
// beneath them. The fixture opens this source anew for each test, so a test may edit items or
// close the project without disturbing the next. Helpers turn counted strings and tree walks into
// plain text that one comparison can check. The source is shaped for the tests: title omits its
// fixed attribute, so a value has to be filled in, and the second para holds text, a comment and a
// processing instruction, so it gets child items where the first has none.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title, sec)><!ELEMENT title (#PCDATA)><!ELEMENT sec (para+)>"
    "<!ELEMENT para (#PCDATA)><!ATTLIST para ref ID #REQUIRED>"
    "<!ATTLIST title id ID #IMPLIED kind CDATA #FIXED \"main\">]>"
    "<book><title id='t1'>Text</title><sec><para ref='p1'>P</para><para ref='p2'>Q<!--c--><?pi x?></para></sec></book>";

// Names come as 16-bit units with the count in unit 0, so the text runs from 1 to s[0]. Null gives
// an empty string. Each unit is narrowed to a char, which suits only the ASCII names used here.
std::string Ascii(const uint16_t* s) {
  std::string out;
  for (int i = 1; s && i <= s[0]; ++i) out += char(s[i]);
  return out;
}

// Reads a Pascal string: byte 0 is the length and the text follows without a terminator.
std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Binds the shared workspace fixture to kSource, so doc_, ws_, layout_ and project_ are ready when
// a test body starts. Expected names, child positions and attribute values below all depend on
// that source.
class Items : public xmltest::WorkspaceViewTest {
 protected:
  Items() : WorkspaceViewTest(kSource) {}
  // A tree id is the XMLItem pointer under another type, so a cast is enough to move between a
  // client id and the document's own item.
  static korlanAD::XmlItemId* Id(XMLItem* i) { return reinterpret_cast<korlanAD::XmlItemId*>(i); }
};

// The tree's walk by ids, forwards from each first child and backwards from
// each last child, as a bracketed outline; the ends give null.
std::string Outline(const korlanAD::XmlTree& t, korlanAD::XmlItemId* id, bool backwards) {
  // The temporary item object serves only to read the name; the walk itself goes on with bare ids.
  std::string s = Ascii(ClientXmlItem(reinterpret_cast<XMLItem*>(id)).GetName());
  korlanAD::XmlItemId* c = backwards ? t.GetLastChild(id) : t.GetChild(id);
  // A leaf is its name alone, without brackets.
  if (!c) return s;
  std::string inner;
  for (; c; c = backwards ? t.GetPrevSibl(c) : t.GetNextSibl(c)) {
    // Checked at each step, so a sibling link that led into another parent's children would fail
    // here.
    EXPECT_EQ(t.GetParent(c), id);
    const std::string part = Outline(t, c, backwards);
    // Going backwards, each part is put in front of those already gathered: (PI), then
    // (COMMENT),(PI), then (PCDATA),(COMMENT),(PI). Both directions therefore spell the same
    // outline when the links agree.
    inner = inner.empty() ? part : backwards ? part + "," + inner : inner + "," + part;
  }
  return s + "(" + inner + ")";
}

// Walks the tree first by bare ids and then by created item objects, which the test holds in
// unique_ptr because the caller owns them.
TEST_F(Items, TheTreeWalksBothWaysAndItsEndsAreNull) {
  korlanAD::XmlTree* tree = ws_->GetXml();
  ASSERT_TRUE(tree);
  EXPECT_EQ(ws_->GetXml(), tree);  // the workspace's own, not a new one
  korlanAD::XmlItemId* root = tree->GetRootItemId();
  EXPECT_EQ(tree->GetParent(root), nullptr);
  EXPECT_EQ(tree->GetChild(nullptr), nullptr);  // not an id: nothing
  korlanAD::XmlItemId* book = Id(Book());
  // Title and the first para show no children although they have text: text on its own is the
  // element's content, and (PCDATA) items appear where it stands beside a comment or processing
  // instruction.
  EXPECT_EQ(Outline(*tree, book, false), "book(title,sec(para,para((PCDATA),(COMMENT),(PI))))");
  // The line before fixes the forward outline, so comparing the two directions is enough to fix
  // the backward one.
  EXPECT_EQ(Outline(*tree, book, true), Outline(*tree, book, false));
  korlanAD::XmlItemId* first = tree->GetChild(book);
  EXPECT_EQ(tree->GetPrevSibl(first), nullptr);
  EXPECT_EQ(tree->GetNextSibl(tree->GetLastChild(book)), nullptr);

  std::unique_ptr<korlanAD::XmlItem> rootItem(tree->CreateRootItem());
  ASSERT_TRUE(rootItem);
  EXPECT_EQ(Of(rootItem.get()), reinterpret_cast<XMLItem*>(root));
  EXPECT_EQ(rootItem->CreateParent(), nullptr);
  std::unique_ptr<korlanAD::XmlItem> title(tree->CreateXmlItem(first));
  EXPECT_EQ(Ascii(title->GetName()), "title");
  // Title's text does not count as a child, so there is no item to create.
  EXPECT_EQ(title->CreateChild(), nullptr);
  std::unique_ptr<korlanAD::XmlItem> sec(title->CreateNextSibl());
  EXPECT_EQ(sec->CreateNextSibl(), nullptr);
  std::unique_ptr<korlanAD::XmlItem> para(sec->CreateChild());
  std::unique_ptr<korlanAD::XmlItem> up(para->CreateParent());
  // up and sec are separate objects reached by different routes, so equality must go by the item
  // they stand for and not by the object's address.
  EXPECT_TRUE(*up == *sec);
  EXPECT_FALSE(*up != *sec);
  EXPECT_FALSE(*para == *sec);
  EXPECT_TRUE(*para != *sec);
  std::unique_ptr<korlanAD::XmlTree> copy(tree->Duplicate());
  // The duplicate gives the same root id, so it is a second view of the same items and not a copy
  // of them.
  EXPECT_EQ(copy->GetRootItemId(), root);
  // An empty tree has no root item.
  XMLTree empty;
  ClientXmlTree none(&empty);
  EXPECT_EQ(none.CreateRootItem(), nullptr);
}

// Checks the type tests against a table, then the content calls, and last that edits reach both
// the item and the document's changed state.
TEST_F(Items, ItemTestsAndContentFollowTheDocument) {
  // Child 1 of book is sec, and child 1 of sec is the para holding three kinds of node.
  XMLItem* mixed = Child(Child(Book(), 1), 1);
  ClientXmlItem title(Child(Book(), 0)), para(mixed), text(Child(mixed, 0)), comment(Child(mixed, 1)),
      pi(Child(mixed, 2));
  struct Case {
    const char* name;
    ClientXmlItem* item;
    // The expected type numbers are 0 for an element, 1 for text, 2 for a processing instruction
    // and 3 for a comment.
    int type;
    // Mixed content is expected to be false even for para, whose children are text, a comment and
    // a processing instruction.
    bool mixed, pcdata, comment, pi, attributes;
  } cases[] = {{"title", &title, 0, false, false, false, false, true},
               {"para", &para, 0, false, false, false, false, true},
               {"(PCDATA)", &text, 1, false, true, false, false, false},
               {"(COMMENT)", &comment, 3, false, false, true, false, false},
               {"(PI)", &pi, 2, false, false, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ascii(c.item->GetName()), c.name);
    EXPECT_EQ(c.item->GetItemType(), c.type);
    EXPECT_EQ(c.item->IsMixedContent(), c.mixed);
    EXPECT_EQ(c.item->IsPCDATA(), c.pcdata);
    EXPECT_EQ(c.item->IsCOMMENT(), c.comment);
    EXPECT_EQ(c.item->IsPI(), c.pi);
    EXPECT_EQ(c.item->HasAttributes(), c.attributes);
    EXPECT_FALSE(c.item->IsCDATA() || c.item->IsEMPTY() || c.item->IsANY());
  }
  EXPECT_TRUE(title.CanHaveContent());
  ASSERT_TRUE(title.HasContent());
  // Content is a handle to bytes without a terminator, so the length has to come from
  // GetContentSize.
  EXPECT_EQ(std::string(*title.GetContent(), size_t(title.GetContentSize())), "Text");
  ASSERT_TRUE(text.HasContent());
  EXPECT_EQ(std::string(*text.GetContent(), size_t(text.GetContentSize())), "Q");
  // An item object without an item answers nothing.
  ClientXmlItem none(nullptr);
  EXPECT_EQ(none.GetName(), nullptr);
  EXPECT_EQ(none.HasContent(), 0);
  EXPECT_EQ(none.CreateChild(), nullptr);

  // A change goes into the item and marks the front workspace changed.
  doc_->CleanDoc();
  Handle h = nullptr;
  // The 8 is the length of "New text" without its terminating zero, which would otherwise become
  // part of the content.
  ASSERT_EQ(PtrToHand("New text", &h, 8), noErr);
  title.SetContent(h, 0, nullptr);
  EXPECT_EQ(std::string(*title.GetContent(), size_t(title.GetContentSize())), "New text");
  EXPECT_TRUE(doc_->IsContentDirty());
  // Cleaned again so that the last check shows RemoveContent marking the document itself, not the
  // mark left by SetContent.
  doc_->CleanDoc();
  title.RemoveContent();
  EXPECT_FALSE(title.HasContent());
  EXPECT_EQ(title.GetContentSize(), 0);
  EXPECT_TRUE(doc_->IsContentDirty());
}

// Covers three things: values filled in from the definition, writes through a value's handle, and
// indices checked against both the count at making and the list's present length.
TEST_F(Items, AnAttributeListKeepsTheCountOfItsMaking) {
  XMLItem* title = Child(Book(), 0);
  std::unique_ptr<korlanAD::XmlItemAttributeList> list(ClientXmlItem(title).CreateAttributeList());
  // The source writes only id on title; the second attribute is the fixed kind from the DTD.
  ASSERT_EQ(list->GetXmlItemAttributeCount(), 2);
  std::string seen;
  for (int32_t i = 0; i < 2; ++i) {
    std::unique_ptr<korlanAD::XmlItemAttribute> a(list->CreateXmlItemAttributeAt(i));
    ASSERT_TRUE(a);
    // Room for the longest Pascal string, a length byte and 255 characters.
    unsigned char name[256];
    a->GetName(name);
    char** v = a->GetValue();
    seen += PText(name) + "=" + (v ? std::string(*v, size_t(GetHandleSize(v))) : "-") + ";";
  }
  EXPECT_EQ(seen, "id=t1;kind=main;");  // the fixed value is filled in
  // A client writing into the fixed value's handle changes that item's value
  // alone, not another attribute of the same definition.
  XMLAttribute other(title->GetAttList()->GetAt(1)->GetDefinition());
  std::unique_ptr<korlanAD::XmlItemAttribute> kind(list->CreateXmlItemAttributeAt(1));
  char** v = kind->GetValue();
  // Four bytes for "main": the handle's size is the value's length, with no terminator counted.
  ASSERT_TRUE(v && GetHandleSize(v) == 4);
  (*v)[0] = 'M';
  // Read back through the item's own list, which shows that the client's handle is the item's
  // storage and not a copy.
  EXPECT_EQ(std::string(*title->GetAttList()->GetAt(1)->GetValue(), 4), "Main");
  EXPECT_EQ(std::string(*other.GetValue(), size_t(other.GetValueSize())), "main");
  EXPECT_EQ(list->CreateXmlItemAttributeAt(-1), nullptr);
  EXPECT_EQ(list->CreateXmlItemAttributeAt(2), nullptr);
  // An item without attributes gives an empty list.
  std::unique_ptr<korlanAD::XmlItemAttributeList> none(ClientXmlItem(Child(Book(), 1)).CreateAttributeList());
  EXPECT_EQ(none->GetXmlItemAttributeCount(), 0);
  EXPECT_EQ(none->CreateXmlItemAttributeAt(0), nullptr);

  // The count stays that of the making while the list changes.
  XMLAttList own;
  own.AddArrayItem(new XMLAttribute);
  own.AddArrayItem(new XMLAttribute);
  // Made while the list holds two attributes; the third, added next, must stay out of its reach.
  ClientXmlItemAttributeList view(&own);
  own.AddArrayItem(new XMLAttribute);
  EXPECT_EQ(view.GetXmlItemAttributeCount(), 2);
  // Index 2 exists in the list by now but lies beyond the view's count of two.
  EXPECT_EQ(view.CreateXmlItemAttributeAt(2), nullptr);
  own.RemoveArrayItem(int32_t(2));
  own.RemoveArrayItem(int32_t(1));
  EXPECT_EQ(view.GetXmlItemAttributeCount(), 2);
  // Index 1 is within the count, yet only one attribute is left. A caller must therefore test each
  // created attribute for null, even below the count.
  EXPECT_EQ(view.CreateXmlItemAttributeAt(1), nullptr);  // the list has become shorter
  std::unique_ptr<korlanAD::XmlItemAttribute> first(view.CreateXmlItemAttributeAt(0));
  EXPECT_TRUE(first);
}

// Links two items to one stretch of text and a third to a picture box, then asks for the links by
// range, by box and by single offset.
TEST_F(Items, ContentLinkAnswersAppendAndComeFromThePlaceholders) {
  XMLItem* title = Child(Book(), 0);
  XMLItem* para = Child(Child(Book(), 1), 0);
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789abcdefgh");
  long index = -1;
  // Links title to [4, 8). The placeholder adds a boundary character at each end, so it takes up
  // [4, 10) and the linked text moves to [5, 9).
  ASSERT_TRUE(DynamicContent::InsertDCInfo(doc_, title, 0, b.ref, 4, 8, 0, &index, 0xFFFFFFFFUL, 1));
  // 5 to 9 is just the text between the boundary characters, so para joins title's placeholder
  // instead of making a second one, as the size check confirms.
  ASSERT_TRUE(DynamicContent::InsertDCInfo(doc_, para, 0, b.ref, 5, 9, 0, &index, 0xFFFFFFFFUL, 1));
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
  vfhost::Box& pict = model().addPictureBox(*layout_);
  ASSERT_TRUE(DynamicContent::InsertDCInfo(doc_, Child(Child(Book(), 1), 1), layout_->number, pict.ref, &index));
  // Taken after the links are made, because the boundary characters have lengthened the story.
  const int32_t length = int32_t(GetHandleSize(b.story->text));

  ClientDynamicContent links;
  EXPECT_EQ(links.GetDynamicContentCount(0, length, b.ref), 2);
  // The return value counts what this call found, not the total held: it is 2 again while the
  // object now holds 4.
  EXPECT_EQ(links.GetDynamicContentCount(0, length, b.ref), 2);  // a second time: appended again
  EXPECT_EQ(links.GetDynamicContentCount(0, 0, pict.ref), 1);
  std::string seen;
  // Runs until an index has no link, which also tests the end of the list: 2 + 2 + 1 gives indices
  // 0 to 4. The picture's link has no text range and reports -65535 for both ends.
  for (int32_t i = 0;; ++i) {
    korlanAD::XmlWorkspace* w = nullptr;
    korlanAD::XmlItem* item = nullptr;
    int32_t start = 0, end = 0;
    if (!links.GetDynamicContentInfoAt(i, &w, &item, &start, &end)) break;
    EXPECT_EQ(static_cast<ClientXmlWorkspace*>(w)->GetDoc(), doc_);
    seen += Ascii(item->GetName()) + " " + std::to_string(start) + " " + std::to_string(end) + ";";
  }
  // The placeholder spans its boundary characters: [4, 10).
  EXPECT_EQ(seen, "title 4 10;para 4 10;title 4 10;para 4 10;para -65535 -65535;");
  // Null outputs are passed here and below only for indices that have no link to write out.
  EXPECT_EQ(links.GetDynamicContentInfoAt(-1, nullptr, nullptr, nullptr, nullptr), 0);

  // The current box and its selection stand in for -65536.
  model().makeCurrent(layout_, &b);
  // The selection [0, 3) ends before the placeholder starts at 4, so the expected count is 0.
  b.story->selStart = 0;
  b.story->selEnd = 3;
  ClientDynamicContent none;
  EXPECT_EQ(none.GetDynamicContentCount(-65536, -65536, -65536), 0);
  EXPECT_EQ(none.GetDynamicContentInfoAt(0, nullptr, nullptr, nullptr, nullptr), 0);

  // One offset: the first link of its placeholder; none, outputs untouched.
  ClientDynamicContent at;
  // Recognisable values that no real answer would give, so a write to any output on a failed call
  // is noticed.
  korlanAD::XmlWorkspace* w = reinterpret_cast<korlanAD::XmlWorkspace*>(1);
  korlanAD::XmlItem* item = reinterpret_cast<korlanAD::XmlItem*>(1);
  int32_t start = 77, end = 78;
  EXPECT_EQ(at.GetDynamicContentInfoAtOffset(1, b.ref, &w, &item, &start, &end), 0);
  EXPECT_EQ(w, reinterpret_cast<korlanAD::XmlWorkspace*>(1));
  EXPECT_EQ(item, reinterpret_cast<korlanAD::XmlItem*>(1));
  EXPECT_EQ(start, 77);
  EXPECT_EQ(end, 78);
  EXPECT_EQ(at.GetDynamicContentInfoAtOffset(0, pict.ref, &w, &item, &start, &end), 0);  // not a text box
  // Offset 6 lies inside [4, 10), where both title and para are linked; title was linked first and
  // is the one given.
  ASSERT_EQ(at.GetDynamicContentInfoAtOffset(6, b.ref, &w, &item, &start, &end), 1);
  EXPECT_EQ(Of(item), title);
  EXPECT_EQ(static_cast<ClientXmlWorkspace*>(w)->GetDoc(), doc_);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 10);
  EXPECT_TRUE(host().alerts().empty());
}

// A group is neither a text nor a picture box; it must give a count of zero and leave the list
// empty.
TEST_F(Items, AnotherKindOfBoxHasNoContentLinks) {
  vfhost::Box& group = model().addGroup(*layout_, {});
  ClientDynamicContent links;
  EXPECT_EQ(links.GetDynamicContentCount(0, 10, group.ref), 0);
  EXPECT_EQ(links.GetDynamicContentInfoAt(0, nullptr, nullptr, nullptr, nullptr), 0);
}

// Looks at one link from both sides, workspace to project and project to workspace. The order of
// calls matters: the pool becomes known when GetXRefCount is called, and until then the other
// questions get their empty answers.
TEST_F(Items, CrossReferencesAnswerByIndexOnceTheirPoolIsKnown) {
  // The workspace's pool: the project it is linked to.
  XMLItem* title = Child(Book(), 0);
  long index = -1;
  // The link brings the project into the workspace's pool; without it there would be no reference
  // to count.
  ASSERT_TRUE(DynamicContent::InsertDCInfo(doc_, title, layout_->number, model().addPictureBox(*layout_).ref, &index));
  ClientXRef ofWorkspace(ws_.get());
  EXPECT_EQ(ofWorkspace.GetSourceType(), 1);
  // Type 2 is the answer when there is no reference to describe; the same value comes back below
  // for a bad index and for a missing pool.
  EXPECT_EQ(ofWorkspace.GetXRefType(0), 2);  // no pool known yet
  EXPECT_EQ(ofWorkspace.IsOpen(0), 0);
  // Holds a length byte and the 36 characters of a UUID, which is why 37 bytes are compared.
  unsigned char text[37] = {0};
  EXPECT_EQ(ofWorkspace.GetSourceUniqueId(&text), 0);
  ASSERT_EQ(ofWorkspace.GetXRefCount(), 1);
  XRef* project = doc_->GetXRefPool()->XRefFromIndex(0);
  ASSERT_TRUE(project);
  unsigned char want[37];
  project->GetVuuid().GetString(want);
  ASSERT_EQ(ofWorkspace.GetUniqueId(0, &text), 1);
  EXPECT_EQ(std::memcmp(text, want, 37), 0);
  EXPECT_EQ(ofWorkspace.IsOpen(0), 1);
  EXPECT_EQ(ofWorkspace.GetXRefType(0), 0);  // a layout project
  // One reference is held, so index 1 is the first one past the end.
  EXPECT_EQ(ofWorkspace.GetUniqueId(1, &text), 0);
  EXPECT_EQ(ofWorkspace.GetXRefType(-1), 2);
  ASSERT_EQ(ofWorkspace.GetSourceUniqueId(&text), 1);
  doc_->GetXRefPool()->GetSelf()->GetVuuid().GetString(want);
  EXPECT_EQ(std::memcmp(text, want, 37), 0);

  // The project's pool holds the workspace.
  ClientXRef ofProject(project_->ref);
  EXPECT_EQ(ofProject.GetSourceType(), 0);
  // The one reference is the workspace that the fixture registered in the current project's pool
  // when it opened the file.
  ASSERT_EQ(ofProject.GetXRefCount(), 1);
  ASSERT_EQ(ofProject.GetUniqueId(0, &text), 1);
  doc_->GetXRefPool()->GetSelf()->GetVuuid().GetString(want);
  EXPECT_EQ(std::memcmp(text, want, 37), 0);
  EXPECT_EQ(ofProject.IsOpen(0), 1);
  EXPECT_EQ(ofProject.GetXRefType(0), 1);  // a workspace
  unsigned char path[256] = {0};
  EXPECT_EQ(ofProject.GetSourcePath(path), 1);
  // A project that is not open, and no project at all, give no pool.
  for (int32_t id : {project_->ref + 100, -1}) {
    // With -1 the fixture's pool lookup means the current project; here it has to mean no project,
    // although one is open.
    ClientXRef gone(id);
    EXPECT_EQ(gone.GetXRefCount(), 0);
    EXPECT_EQ(gone.GetXRefType(0), 2);
    EXPECT_EQ(gone.GetSourcePath(path), 0);
  }
  project_->closed = true;
  // The same reference number answered above while the project was open, so the difference comes
  // from its being closed.
  EXPECT_EQ(ClientXRef(project_->ref).GetXRefCount(), 0);
}

// Uses separately made values to show that comparison goes by content, and that an object without
// a UUID takes part in no comparison.
TEST_F(Items, UUIDsCompareOnlyWhenBothHoldOne) {
  // A length byte and 45 characters: the 36 of the UUID and a further group of 9, "-00000000".
  unsigned char form[46];
  const std::string text45 = "0123ABCD-4567-89AB-CDEF-0123456789AB-00000000";
  form[0] = uint8_t(text45.size());
  std::memcpy(form + 1, text45.data(), text45.size());
  ClientVUUID none(nullptr), a(new VuuId(form)), same(new VuuId(form)), nil(new VuuId());
  struct Case {
    const ClientVUUID& x;
    const ClientVUUID& y;
    // The two operators are not opposites: with a UUID missing on either side both give 0, so a
    // false == does not prove that two UUIDs differ.
    int eq, ne;
  } cases[] = {{none, a, 0, 0}, {a, none, 0, 0}, {none, none, 0, 0}, {a, same, 1, 0}, {a, nil, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.x == c.y, c.eq);
    EXPECT_EQ(c.x != c.y, c.ne);
  }
  // The 7 marks the buffer, so a failed GetString that still wrote to it would be seen.
  unsigned char text[37] = {7};
  EXPECT_EQ(none.GetString(&text), 0);
  EXPECT_EQ(text[0], 7);
  ASSERT_EQ(a.GetString(&text), 1);
  // The trailing group is dropped, leaving 36 characters that just fill the 37-byte buffer with
  // their length.
  EXPECT_EQ(PText(text), "0123ABCD-4567-89AB-CDEF-0123456789AB");
}

// Checks row numbers and row data first, then that attaching a submenu leaves the caller's current
// resource file as it was.
TEST_F(Items, AContextMenuForwardsToItsPopupAndAttachesInThePluginsResourceFile) {
  const int16_t id = DPopup::AllocatePopupMenuId();
  ClientContextMenu menu(new DPopup(id, 0, 1, 1, uint16_t(id)));
  const int16_t subId = DPopup::AllocatePopupMenuId();
  ClientContextMenu sub(new DPopup(subId, 0, 1, 1, uint16_t(subId)));
  EXPECT_EQ(menu.GetMenuId(), id);
  // Pascal strings with the length written as an octal escape, which stops at the capital letter
  // after it.
  unsigned char one[] = "\3One", two[] = "\3Two";
  // The inserts return the zero-based row they made; with -3 each new row goes after the last,
  // giving 0, 1 and 2.
  EXPECT_EQ(menu.InsertMenuItem(one, -3), 0);
  EXPECT_EQ(menu.InsertSeparator(-3), 1);
  EXPECT_EQ(menu.InsertMenuItem(two, -3), 2);
  EXPECT_EQ(menu.GetRowCount(), 3);
  menu.SetAuxData(2, 42);
  int32_t value = -1;
  EXPECT_EQ(menu.GetAuxData(2, &value), 1);
  EXPECT_EQ(value, 42);
  // There are only three rows, so row 9 has no data to give.
  EXPECT_EQ(menu.GetAuxData(9, &value), 0);
  EXPECT_EQ(sub.InsertMenuItem(one, -3), 0);
  // Another file current on entry is current again afterwards.
  AddTestResource(FourCC("TEXT"), 1, "x");
  const int16_t before = CurResFile();
  // If the plug-in's own file were already current, the last check would pass even when nothing
  // was restored.
  ASSERT_NE(before, MainAD::adResFNum);
  EXPECT_EQ(menu.AttachHierMenu(nullptr, 0), 0);
  EXPECT_EQ(menu.AttachHierMenu(&sub, 0), 1);
  // Covers both calls above, the one refused for a null submenu and the one that succeeded.
  EXPECT_EQ(CurResFile(), before);
}

}  // namespace
