// The tagging commands: layout text and pictures into items with their
// links and undo records, the refusals, the content check of the editor,
// and the clearing of the linked layouts' undo history.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UndoKit.h"
#include "vfhost/Fakes.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/InsertTagDialog.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Undo.h"
#include "xmlweave/VEdit.h"

namespace {

// title takes text and has an ID, a fixed and a reference attribute; note
// is mixed content.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title, note, para*)><!ELEMENT title (#PCDATA)>"
    "<!ELEMENT note (#PCDATA|em)*><!ELEMENT em (#PCDATA)><!ELEMENT para (#PCDATA)>"
    "<!ATTLIST title id ID #IMPLIED kind CDATA #FIXED \"main\" ref IDREF #IMPLIED>"
    "<!ATTLIST para ref ID #REQUIRED>]>"
    "<book><title>Old</title><note/><para ref='p1'>P</para><!--c--></book>";

// Fixture for the tagging tests. Each test starts with kSource freshly opened, so the children of
// book are title (0), note (1), para (2) and the comment (3); the tests rely on these indexes. The
// tagging calls take no box argument: they work on model().currentBox, which is why Text and
// Picture set it.
class TagCommands : public xmltest::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    doc_ = Open(kSource);
    book_ = doc_->GetXML()->GetXMLRoot();
    title_ = Child(book_, 0);
    note_ = Child(book_, 1);
  }
  // A text box made current with the selection.
  vfhost::Box& Text(const std::string& text, int32_t start, int32_t end) {
    // Offsets are zero-based and the end is exclusive: 0 to 5 in "Hello world" selects "Hello".
    // Each call adds another box to the layout and moves currentBox to it; earlier boxes stay in
    // place with their links.
    vfhost::Box& b = model().addTextBox(*layout_, text);
    b.story->selStart = start;
    b.story->selEnd = end;
    model().currentBox = b.ref;
    return b;
  }
  // Both picture and pictureFile matter to the tests: the content a tag receives is the last part
  // of this colon-separated path, so "Disk:Pictures:a.tif" gives "a.tif".
  vfhost::Box& Picture(const std::string& path) {
    vfhost::Box& b = model().addPictureBox(*layout_);
    b.picture = 1;
    b.pictureData = 1;
    b.pictureFile = path;
    model().currentBox = b.ref;
    return b;
  }
  static std::string Story(const vfhost::Box& b) { return Bytes(b.story->text); }
  // Turns the exception of a refused tagging into its code, so that a table can list accepted and
  // refused cases side by side. 0 means that nothing was thrown; the return value of
  // TagCurrentTextRange is dropped.
  int16_t Refusal(XMLItem* item, uint8_t wholeBox) {
    try {
      doc_->TagCurrentTextRange(item, wholeBox);
    } catch (const KorlanErr& e) {
      return e.mCode;
    }
    return 0;
  }

  Doc* doc_ = nullptr;
  XMLItem *book_ = nullptr, *title_ = nullptr, *note_ = nullptr;
};

TEST_F(TagCommands, TaggingTheSameTextAgainChangesNothingAndRecordsNothing) {
  vfhost::Box& b = Text("Hello world", 0, 5);
  // The tool is set to a known value beforehand because tagging must hand back the tool that was
  // active, on success as well as on a refusal.
  model().tool = 5;
  ASSERT_EQ(doc_->TagCurrentTextRange(title_, 0), 1);
  EXPECT_EQ(model().tool, 5);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Hello");
  EXPECT_TRUE(title_->IsContentLinked());
  EXPECT_EQ(Story(b), "[Hello] world");
  ASSERT_EQ(Records(), 1u);
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
  // Kept to show below that tagging again reuses the same placeholder instead of deleting it and
  // making a new one.
  const uint32_t ph = title_->GetPhID();
  // The same content again (the range now between the boundaries), twice.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    // The boundaries take up a position each: in "[Hello] world" the opening one is at 0, so the
    // same five letters now run from 1 to 6.
    b.story->selStart = 1;
    b.story->selEnd = 6;
    // The first tagging changed the document, so the dirty mark is reset here. Otherwise the check
    // below could not tell whether the second tagging set it.
    doc_->CleanDoc();
    ASSERT_EQ(doc_->TagCurrentTextRange(title_, 0), 1);
    EXPECT_EQ(Records(), 1u);
    EXPECT_FALSE(doc_->IsContentDirty());
    EXPECT_EQ(title_->GetPhID(), ph);
    EXPECT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
    EXPECT_EQ(vfhost::fakes::PlaceholderList()[0].aux.size(), 10u);
  }
  // The step undoes to the old text and no link.
  ASSERT_EQ(vfhost::host().undo(), 1);
  // A single undo must reverse both parts of the step, the text and the link. Had the repeated
  // taggings recorded steps of their own, this one would not reach "Old".
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Old");
  EXPECT_FALSE(title_->IsContentLinked());
}

TEST_F(TagCommands, TheWholeBoxIgnoresTheSelection) {
  struct Case {
    uint8_t wholeBox;
    // The selection is 2 to 5 in both cases. With wholeBox 0 it cuts "llo" out of "Hello world";
    // with 1 it is ignored and the full text is taken.
    const char* content;
  } cases[] = {{0, "llo"}, {1, "Hello world"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.wholeBox));
    Text("Hello world", 2, 5);
    ASSERT_EQ(doc_->TagCurrentTextRange(title_, c.wholeBox), 1);
    EXPECT_EQ(Bytes(title_->GetTagContent()), c.content);
  }
}

TEST_F(TagCommands, AMixedElementGetsANewTextChildHoldingTheContent) {
  Text("Hello world", 6, 11);
  ASSERT_EQ(doc_->TagCurrentTextRange(note_, 0), 1);
  // In mixed content the text belongs to a text child, so note itself stays without content and
  // without the link. The new child carries both, and its row must appear in the tree under the
  // row of note.
  EXPECT_FALSE(note_->HasContent());
  const std::vector<XMLItem*> children = Children(note_);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_TRUE(children[0]->IsPCDATA());
  EXPECT_EQ(Bytes(children[0]->GetTagContent()), "world");
  EXPECT_TRUE(children[0]->IsContentLinked());
  EXPECT_EQ(RowItems(note_), children);
}

TEST_F(TagCommands, ARangeWithAnotherPlugInsPlaceholderIsRefused) {
  struct Case {
    const char* name;
    uint32_t owner;
    int16_t error;
  } cases[] = {{"another plug-in's", FourCC("Othr"), 32}, {"this plug-in's own", PLUGINID_XML, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the placeholder of the previous case, so that index 0 below is the one this pass
    // creates.
    vfhost::fakes::PlaceholderList().clear();
    vfhost::Box& b = Text("Hello world", 0, 0);
    DCInfo info;
    info.xrefIndex = int32_t(xref_);
    info.xmlID = book_->GetID();
    ASSERT_NE(PHInterface::CreatePlaceholder(b.ref, 6, 11, info, 4), 0xFFFFFFFFUL);
    // The placeholder is created the normal way and only its owner is changed afterwards. The two
    // cases therefore differ in nothing but the owner, which is what decides between refusal 32
    // and success.
    vfhost::fakes::PlaceholderList()[0].owner = c.owner;
    const size_t records = Records();
    // The selection is empty (0 to 0), so the whole box has to be asked for; the range then covers
    // the placeholder around "world".
    EXPECT_EQ(Refusal(title_, 1), c.error);
    EXPECT_EQ(Records(), records + (c.error ? 0 : 1));
    // The order of the cases matters: title still holds "Old" in the refused case because that
    // case runs before the successful one.
    EXPECT_EQ(Bytes(title_->GetTagContent()), c.error ? "Old" : "Hello [world]");  // a boundary inside a run stays
    EXPECT_EQ(title_->IsContentLinked(), c.error == 0);
  }
}

// Each way to be refused has its own code: 36 for a range without text (2 to 2), 3 for a missing
// item, and 5 both for an item that takes only elements and for a box that holds no text. None may
// leave an undo record.
TEST_F(TagCommands, EmptyTextAndWrongKindsAreRefused) {
  struct Case {
    const char* name;
    bool picture;
    XMLItem* item;
    int16_t error;
  } cases[] = {{"empty range", false, title_, 36},
               {"no item", false, nullptr, 3},
               {"element content", false, book_, 5},
               {"picture box", true, title_, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.picture)
      Picture("Disk:a.tif");
    else
      Text("Hello", 2, 2);
    model().tool = 5;  // the item tool: given back on every way out
    EXPECT_EQ(Refusal(c.item, 0), c.error);
    EXPECT_EQ(model().tool, 5);
  }
  EXPECT_EQ(Records(), 0u);
}

TEST_F(TagCommands, APictureTaggedAgainIsLeftAsItIsEvenUnderAnotherFile) {
  vfhost::Box& p = Picture("Disk:Pictures:a.tif");
  ASSERT_EQ(doc_->TagCurrentPicture(title_), 1);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "a.tif");
  EXPECT_EQ(title_->GetTagContentType(), 2);
  ASSERT_EQ(Records(), 1u);
  // The box stays the same and only its file changes. Since title is already linked to this box,
  // the second tagging succeeds but neither updates the content to "b.tif" nor adds a record.
  p.pictureFile = "Disk:Pictures:b.tif";
  ASSERT_EQ(doc_->TagCurrentPicture(title_), 1);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "a.tif");
  EXPECT_EQ(Records(), 1u);
  vfhost::Box& none = model().addPictureBox(*layout_);
  model().currentBox = none.ref;
  EXPECT_THROW(doc_->TagCurrentPicture(title_), KorlanErr);  // no picture file: 37
}

TEST_F(TagCommands, AMasterPageBoxFillsTheItemWithoutALinkAndBreaksTheOldOne) {
  Text("Hello world", 0, 5);
  ASSERT_EQ(doc_->TagCurrentTextRange(title_, 0), 1);
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
  const size_t records = Records();
  vfhost::Box& master = Text("Running head", 0, 7);
  // Text has already made the box current; the flag only has to be set before the tagging call
  // reads it.
  master.onMaster = true;
  ASSERT_EQ(doc_->TagCurrentTextRange(title_, 0), 1);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Running");
  EXPECT_FALSE(title_->IsContentLinked());
  EXPECT_EQ(title_->GetPhID(), 0xFFFFFFFFu);
  // Only one placeholder existed, the one for "Hello". An empty list therefore shows both that the
  // old link was removed and that the master page box was given none, which is also why its story
  // has no boundaries.
  EXPECT_TRUE(vfhost::fakes::PlaceholderList().empty());
  EXPECT_EQ(Story(master), "Running head");
  EXPECT_EQ(Records(), records);
}

TEST_F(TagCommands, AnAttributeTakesTheTextOrThePicturesFileName) {
  // Attributes come in the order of the ATTLIST in kSource: 0 is id, 1 is kind, 2 is ref.
  XMLAttribute* id = title_->GetAttList()->GetAt(0);
  Text("Hello world", 0, 5);
  ASSERT_EQ(doc_->TagAttribute(id, 0), 1);
  EXPECT_EQ(Bytes(id->GetValue()), "Hello");
  // Setting an ID also enters it in the tree's register of IDs, and replacing it must take the old
  // name out again. The check after the picture covers that second half: "Hello" must no longer be
  // known once the value is "a.tif".
  EXPECT_TRUE(doc_->GetXML()->DupIDREF(P("Hello")));
  Picture("Disk:Pictures:a.tif");
  ASSERT_EQ(doc_->TagAttribute(id, 0), 1);
  EXPECT_EQ(Bytes(id->GetValue()), "a.tif");
  EXPECT_FALSE(doc_->GetXML()->DupIDREF(P("Hello")));
  // Two words are no ID: reported, the value kept.
  Text("two words", 0, 9);
  EXPECT_EQ(doc_->TagAttribute(id, 0), 0);
  EXPECT_EQ(Bytes(id->GetValue()), "a.tif");
  ASSERT_FALSE(vfhost::host().errorReports().empty());
  // Reports carry the host's number, not the plug-in's own code, so the expected code 30 goes
  // through GetFolianError before it is compared.
  EXPECT_EQ(vfhost::host().errorReports().back().number, KorlanErr(30).GetFolianError());
  EXPECT_EQ(Records(), 0u);
}

TEST_F(TagCommands, TheContentCheckOfAnAttributeRow) {
  XMLAttribute* id = title_->GetAttList()->GetAt(0);
  XMLAttribute* ref = title_->GetAttList()->GetAt(2);
  ASSERT_EQ(ref->GetType(), kAttIDREF);
  // A reference whose free entry is still empty passes.
  doc_->ShowTagContent(RowOf(ref));
  ASSERT_TRUE(doc_->GetTEControl()->GetEditItemEmpty());
  const size_t reports = vfhost::host().errorReports().size();
  EXPECT_EQ(doc_->ValidateContent(RowOf(ref)), 1);
  EXPECT_EQ(vfhost::host().errorReports().size(), reports);
  struct Case {
    const char* text;
    // "p1" is refused as a duplicate, because para already has it as the value of an attribute
    // declared as ID. "1st" is refused because an XML name cannot start with a digit. "fresh" is
    // neither.
    int16_t error;
  } cases[] = {{"fresh", 0}, {"p1", 28}, {"1st", 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TCRow* row = RowOf(id);
    // The editor must show the row before the text is replaced, since showing a row loads the
    // attribute's stored value into the field and would overwrite "fresh" or "p1".
    doc_->ShowTagContent(row);
    Handle h = nullptr;
    PtrToHand(c.text, &h, Size(std::strlen(c.text)));
    doc_->GetTEControl()->SetText(h, 0, false);
    DisposeHandle(h);
    EXPECT_EQ(doc_->ValidateContent(row), c.error ? 0 : 1);
    if (c.error) {
      const int16_t number = KorlanErr(c.error).GetFolianError();
      EXPECT_EQ(vfhost::host().errorReports().back().number, number);
      EXPECT_EQ(doc_->GetLastError(), number);
    }
  }
}

TEST_F(TagCommands, TheContentCheckOfACommentRowAndNoneForAnElement) {
  XMLItem* comment = Child(book_, 3);
  ASSERT_TRUE(comment && comment->IsCOMMENT());
  struct Case {
    XMLItem* item;
    const char* text;
    // XML forbids "--" inside a comment, so "a--b" fails there, while the same text in title
    // passes because an element's text is not checked for it. An empty comment is allowed.
    uint8_t ok;
  } cases[] = {{comment, "fine", 1}, {comment, "a--b", 0}, {comment, "", 1}, {title_, "a--b", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t reports = vfhost::host().errorReports().size();
    doc_->ShowTagContent(RowOf(c.item));
    Handle h = nullptr;
    PtrToHand(c.text, &h, Size(std::strlen(c.text)));
    doc_->GetTEControl()->SetText(h, 0, false);
    DisposeHandle(h);
    EXPECT_EQ(doc_->ValidateContent(RowOf(c.item)), c.ok);
    EXPECT_EQ(vfhost::host().errorReports().size(), reports + (c.ok ? 0 : 1));
  }
}

TEST_F(TagCommands, TheUndoHistoryIsClearedOnlyForLinkedProjects) {
  auto owned = std::make_unique<Doc>();
  DocList::thisOne->DecrementDocCount();  // made outside the list
  Doc* alone = owned.get();
  alone->NewDocXRef();
  for (Doc* d : {alone, doc_}) {
    SCOPED_TRACE(d == alone ? "no links" : "linked");
    // An empty step gives the history something to lose; without it the check for an emptied
    // history would pass even if nothing had been cleared.
    vfhost::host().beginUndoStep(nullptr, nullptr);
    vfhost::host().endUndoStep();
    const size_t mark = log().mark();
    d->ClearUndoHistoryOfProjectsTagged();
    EXPECT_EQ(Count("adproject 4725", mark), d == alone ? 0u : 1u);
    EXPECT_EQ(model().undoSteps.empty(), d != alone);
    // The pass without links leaves its step behind, so it is removed before the next document is
    // tried.
    model().undoSteps.clear();
  }
}

}  // namespace

namespace {

// Records what a tree operation reports; completes elements itself when
// asked to.
struct Reports : Doc::Callbacks {
  // The return value tells the tree whether the callback has completed the element itself. The
  // test runs with both answers and expects the same reports each time.
  uint8_t AddRequiredSubtree(XMLTree*, XMLItem* item) override {
    completed.push_back(item);
    return complete;
  }
  void TagAdded(XMLTree*, XMLItem* item) override { added.push_back(item); }
  uint8_t complete = 0;
  std::vector<XMLItem*> completed, added;
};

TEST_F(TagCommands, InsertedTagsGetTheirRowsInOrderAndReportToTheCallbacks) {
  DTDItem* para = Child(book_, 2)->GetDTDItem();
  for (uint8_t complete : {0, 1}) {
    SCOPED_TRACE(int(complete));
    XMLItem* note = Child(book_, 1);
    std::vector<InsertionData> list{{para, 1, kXMLElement, 0, 1, 0},
                                    {nullptr, 0, kXMLElement, 0, 1, 0},  // not checked
                                    {nullptr, 1, kXMLComment, 0, 1, 0}};
    Reports reports;
    reports.complete = complete;
    doc_->SetCallbacks(&reports);
    // Resets the dirty mark so that the check below proves the insertion sets it.
    doc_->CleanDoc();
    doc_->InsertTags(&list, RowOf(note), note, kInsertFirstXML, kRowFirst, 1);
    // The callbacks object lives only for this pass, so the document must let go of it before the
    // loop goes on.
    doc_->SetCallbacks(nullptr);
    const std::vector<XMLItem*> made = Children(note);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->GetDTDItem(), para);
    EXPECT_TRUE(made[0]->GetExpandingFlag());
    EXPECT_TRUE(made[1]->IsCOMMENT());
    EXPECT_EQ(reports.completed, std::vector<XMLItem*>{made[0]});
    // An item is reported through one callback or the other: the para element is offered for
    // completion, and the comment, which has no required content, goes to TagAdded.
    EXPECT_EQ(reports.added, std::vector<XMLItem*>{made[1]});
    EXPECT_EQ(RowItems(note), made);
    EXPECT_TRUE(doc_->IsContentDirty());
    for (XMLItem* i : made) {
      // Empties note for the second pass, which again expects exactly two children. The row goes
      // first because RowOf finds it through the item.
      doc_->GetTreeControl()->DeleteRow(RowOf(i), 0);
      doc_->GetXML()->DestroyXMLItem(i);
    }
  }
}

TEST_F(TagCommands, APictureTaggedByAnAssistedRunRecordsIntoTheRunsData) {
  Picture("Disk:Pictures:a.tif");
  auto* data = new WorkspaceActionUndoData;
  data->SetReusedItems(new std::vector<XmlItemReuseData*>{new XmlItemReuseData});
  XmlItemReuseData* reuse = (*data->GetReusedItems())[0];
  reuse->SetXmlID(title_->GetID());
  // A copy, not a pointer: tagging changes the live flags, and the record must hold the values
  // from before.
  const XMLItem::FLAGS before = *title_->GetFlags();
  (*Doc::GetXmlIdXmlItemMapper())[title_->GetID()] = {1, reuse};
  // The action and its data are static members of Doc and outlive this test's document, so they
  // are reset right after the call, as is the mapper, or later tests would record into deleted
  // data.
  Doc::SetWorkspaceAction(1);
  Doc::SetWorkspaceUndoData(data);
  const size_t steps = model().undo.size();
  EXPECT_EQ(doc_->TagCurrentPicture(title_), 1);
  Doc::SetWorkspaceUndoData(nullptr);
  Doc::SetWorkspaceAction(0);
  Doc::GetXmlIdXmlItemMapper()->clear();
  EXPECT_EQ(model().undo.size(), steps);  // no step of its own
  EXPECT_EQ(Records(), 0u);
  EXPECT_EQ(data->GetXmlXref(), xref_);
  EXPECT_EQ(reuse->GetOldFlags(), before);
  ASSERT_NE(reuse->GetTaggingInfo(), nullptr);
  EXPECT_EQ(Bytes(reuse->GetTaggingInfo()->GetContent()->GetContentHandle()), "a.tif");
  // The data was never handed to an undo object here, so the test frees it itself.
  delete data;
}

}  // namespace

namespace {

TEST_F(TagCommands, ABoxHasContentWhenItHoldsTextOrAPicture) {
  vfhost::Box& full = model().addTextBox(*layout_, "abc");
  vfhost::Box& empty = model().addTextBox(*layout_, "");
  vfhost::Box& picture = model().addPictureBox(*layout_);
  picture.picture = 1;
  vfhost::Box& none = model().addPictureBox(*layout_);
  vfhost::Box& other = model().addTextBox(*layout_, "abc");
  // This box holds the same text as the first one but has no content kind, which shows that the
  // kind is looked at before the text.
  other.contentKind = 0;
  const struct {
    const char* name;
    int32_t box;
    uint8_t has;
  } cases[] = {{"text", full.ref, 1}, {"no text", empty.ref, 0}, {"picture", picture.ref, 1},
               {"no picture", none.ref, 0}, {"no content kind", other.ref, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BoxHasContent(c.box), c.has);
  }
}

TEST_F(TagCommands, TheLinkMarkersOfASubtreeGoWithTheirFlags) {
  Text("Hello world", 0, 5);
  ASSERT_EQ(doc_->TagCurrentTextRange(title_, 0), 1);
  Text("Other text", 0, 5);
  ASSERT_EQ(doc_->TagCurrentTextRange(Child(book_, 2), 0), 1);
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 2u);
  long position = -1;
  // Called on the root, which is not tagged itself, so both links must be found by walking down to
  // title and para. The position is an output: it starts at -1 and must have been changed by the
  // call.
  doc_->RemoveContentLinkMarker(book_, position);
  EXPECT_TRUE(vfhost::fakes::PlaceholderList().empty());
  EXPECT_FALSE(title_->IsContentLinked());
  EXPECT_FALSE(Child(book_, 2)->IsContentLinked());
  EXPECT_NE(position, -1);
}

// An assisted run's record: an item it made and an item it re-tagged.
TEST_F(TagCommands, AnAssistedRunsRecordTakesItsItemsAwayAndBringsThemBack) {
  XMLItem* para = Child(book_, 2);
  // The new item goes in after para, so it becomes child 3 and the comment moves to 4. Its row is
  // placed after para's row to match.
  XMLItem* made = doc_->GetXML()->InsertXMLItem(book_, para);
  made->SetDTDItem(para->GetDTDItem());
  doc_->CreateXMLTreeView(made, RowOf(book_), RowOf(para));
  auto* data = new WorkspaceActionUndoData;
  data->SetWorkspaceAction(1);
  data->SetNewNodes(new std::vector<XmlNode*>);
  WorkspaceActionUndoData::CopyTree(made, data->GetNewNodes(), -1);
  auto* reuse = new XmlItemReuseData;
  reuse->SetXmlID(title_->GetID());
  // The flags are taken before SetTag and the tagging info after it: the first is the state undo
  // returns to, the second the content "tagged" that redo puts back.
  reuse->SetOldFlags(*title_->GetFlags());
  Handle h = nullptr;
  PtrToHand("tagged", &h, 6);
  title_->SetTag(h, 1, nullptr);
  reuse->SetTaggingInfo(new TaggingInfo(title_));
  data->SetReusedItems(new std::vector<XmlItemReuseData*>{reuse});
  data->SetXmlXref(xref_);
  // Undo takes the item out of the tree, so from there on it is looked up by its ID and the made
  // pointer is not used again.
  const long id = made->GetID();
  new CWorkspaceActionUndo(data);
  ASSERT_EQ(vfhost::host().undo(), 1);
  EXPECT_EQ(doc_->XMLItemFromID(id), nullptr);
  EXPECT_EQ(RowItems(book_), Children(book_));
  // The record was given the old flags but not the old text, so undo leaves title without content
  // and does not bring "Old" back.
  EXPECT_FALSE(title_->HasContent());
  ASSERT_EQ(vfhost::host().redo(), 1);
  ASSERT_NE(doc_->XMLItemFromID(id), nullptr);
  EXPECT_EQ(Child(book_, 3)->GetID(), id);
  EXPECT_EQ(RowItems(book_), Children(book_));
  EXPECT_EQ(Bytes(title_->GetTagContent()), "tagged");
}

}  // namespace
