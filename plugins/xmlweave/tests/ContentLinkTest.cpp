// Content links kept in step with the layout: vanished placeholders break
// their links, typing updates the linked items, unsaved links leave the
// layout with their workspace's changes, pasted placeholders take their
// items along, older picture links take the box's path; the window's Break
// Link button.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "LinkKit.h"
#include "carbonlite/Files.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Project.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/Undo.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

using vfhost::fakes::PlaceholderList;

class ContentLinks : public xmltest::LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    ASSERT_NE(DynamicContent::thisOne, nullptr);
  }
  Doc* Workspace(int items = 2) { return ListedWorkspace(items); }
  // Counts from zero among the root's children and gives null when n is past the last one.
  static XMLItem* Item(Doc* d, int n) {
    XMLItem* c = d->XMLItemFromID(0)->GetChildItem();
    while (c && n--) c = c->GetNext();
    return c;
  }
  static void Link(Doc* d, XMLItem* item, const vfhost::Box& b, long start, long end) {
    long index = -1;
    ASSERT_TRUE(DynamicContent::InsertDCInfo(d, item, 0, b.ref, start, end, 0, &index, 0xFFFFFFFFUL, 1));
  }
  // Another item on the content of the box's first placeholder.
  static void Share(Doc* d, XMLItem* item, const vfhost::Box& b) {
    // The placeholder's range includes a mark at either end, so the content lies between start + 1
    // and end - 1. Linking exactly that range adds a record to the existing placeholder instead of
    // creating another; the callers rely on this when they expect one placeholder for several
    // items.
    for (const auto& p : PlaceholderList())
      if (p.story == b.story->text) return Link(d, item, b, p.start + 1, p.end - 1);
    // Reached only when no placeholder lies in the box's story, since a match returns from the
    // loop.
    FAIL() << "no placeholder";
  }
  // The auxiliary data is a run of records of fixed size, one per linked item, so its length gives
  // their number.
  static size_t RecordsOf(const vfhost::fakes::PlaceholderRec& p) { return p.aux.size() / DCInfo::kSize; }
  int32_t Collection() const { return PHInterface::ProjectCollection(project_->ref); }
};

TEST_F(ContentLinks, ADeletedBoxBreaksLinksOnlyWhenItsWholeStoryGoes) {
  // Both settings of the preference are tried: with 0 the items keep their text when the link
  // breaks, with 1 it becomes "(none)".
  for (uint8_t follow : {0, 1}) {
    SCOPED_TRACE(int(follow));
    // The passes share one layout, so placeholders and undo records of the first would upset the
    // counts of the second.
    PlaceholderList().clear();
    model().undo.clear();
    gPrefs->SetTPDCUpdate(follow);
    Doc* a = Workspace();
    Doc* closed = Workspace();
    vfhost::Box& first = model().addTextBox(*layout_, "0123456789abcdef", 1, 1);
    vfhost::Box& second = model().addTextBox(*layout_, "", 1, 1);
    // Two boxes now carry one story, which makes deleting a box differ from deleting its text.
    model().chain(first, second);
    Link(a, Item(a, 0), first, 2, 6);
    Share(a, Item(a, 1), first);
    Share(closed, Item(closed, 0), first);
    ASSERT_EQ(PlaceholderList().size(), 1u);
    for (XMLItem* i : {Item(a, 0), Item(a, 1), Item(closed, 0)}) SetText(i, "2345");
    // Marking the reference invalid makes the workspace count as closed, while its Doc stays in
    // memory so that the test can still look at its item.
    GlobalXRefPool::thisOne->XRefFromVuuid(closed->GetXRefPool()->GetSelf()->GetVuuid())->SetValid(0);
    // Kept now because breaking sets the items' ID to 0xFFFFFFFF, and undo has to bring this one
    // back.
    const uint32_t id = PlaceholderList()[0].id;

    // One box of two: the story lives on in the other.
    DynamicContent::thisOne->BreakLinkOnBox(first.ref, 1, &id);
    EXPECT_TRUE(Item(a, 0)->IsContentLinked());
    EXPECT_EQ(Records(), 0u);

    // The whole chain, in a group: every link of the story breaks, once.
    vfhost::Box& group = model().addGroup(*layout_, {first.ref, second.ref});
    DynamicContent::thisOne->DelPhIdsForGroupBox(group.ref);
    for (int n : {0, 1}) {
      XMLItem* i = Item(a, n);
      EXPECT_FALSE(i->IsContentLinked());
      EXPECT_EQ(i->GetPhID(), 0xFFFFFFFFu);
      EXPECT_EQ(TextOf(i), follow ? "(none)" : "2345");
    }
    // Two items lost their links, yet there is a single record, so one undo restores both.
    EXPECT_EQ(Records(), 1u);
    EXPECT_TRUE(a->IsContentDirty());
    // The closed workspace's record is passed over and stays.
    EXPECT_TRUE(Item(closed, 0)->IsContentLinked());
    EXPECT_EQ(TextOf(Item(closed, 0)), "2345");
    ASSERT_EQ(PlaceholderList().size(), 1u);
    // Breaking changes the items, not the placeholder's own data: the records of both broken links
    // and of the closed workspace are all still there.
    EXPECT_EQ(RecordsOf(PlaceholderList()[0]), 3u);
    EXPECT_TRUE(DynamicContent::thisOne->GetDeletePhInfoVector().empty());
    // The record gives the links and the content back, and takes them again.
    ASSERT_EQ(vfhost::host().undo(), 1);
    for (int n : {0, 1}) {
      EXPECT_TRUE(Item(a, n)->IsContentLinked());
      EXPECT_EQ(Item(a, n)->GetPhID(), id);
      EXPECT_EQ(TextOf(Item(a, n)), "2345");
    }
    ASSERT_EQ(vfhost::host().redo(), 1);
    EXPECT_FALSE(Item(a, 1)->IsContentLinked());
    EXPECT_EQ(TextOf(Item(a, 1)), follow ? "(none)" : "2345");
  }
}

TEST_F(ContentLinks, BreakingWithoutUndoClearsContentAndBreakingLinksOnlyKeepsIt) {
  // The lambdas capture nothing, so they convert to plain function pointers. `records` is the
  // number of undo records expected and `text` what the item holds afterwards.
  struct Case {
    const char* name;
    void (*run)();
    size_t records;
    const char* text;
  } cases[] = {{"without undo", [] { DynamicContent::thisOne->ContentAndLinkUpdate(0); }, 0, "(none)"},
               {"links only", [] { DynamicContent::thisOne->LinkUpdate(); }, 1, "4567"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model().undo.clear();
    Doc* d = Workspace(1);
    vfhost::Box& b = model().addTextBox(*layout_, "0123456789", 1, 1);
    Link(d, Item(d, 0), b, 4, 8);
    SetText(Item(d, 0), "4567");
    // The list is not cleared between cases, so the placeholder just made is the last one.
    const uint32_t id = PlaceholderList().back().id;
    // Queues the placeholder as deleted. The update called next works from this queue and must
    // leave it empty.
    DynamicContent::thisOne->FillDelPhAuxData(b.ref, &id, 1, nullptr);
    ASSERT_EQ(DynamicContent::thisOne->GetDeletePhInfoVector().size(), 1u);
    c.run();
    EXPECT_FALSE(Item(d, 0)->IsContentLinked());
    EXPECT_EQ(TextOf(Item(d, 0)), c.text);
    EXPECT_EQ(Records(), c.records);
    EXPECT_TRUE(DynamicContent::thisOne->GetDeletePhInfoVector().empty());
  }
}

TEST_F(ContentLinks, TypingIntoLinkedTextUpdatesEveryItemOfItsPlaceholderWithOneRecord) {
  Doc* d = Workspace(3);
  vfhost::Box& b = model().addTextBox(*layout_, "Hello world", 1, 1);
  vfhost::Box& other = model().addTextBox(*layout_, "zzzz", 1, 1);
  Link(d, Item(d, 0), b, 0, 5);
  Share(d, Item(d, 1), b);
  // This placeholder must be untouched by the update, which shows that the update goes by
  // placeholder and not by workspace.
  Link(d, Item(d, 2), other, 0, 2);  // a later placeholder of another story
  SetText(Item(d, 2), "keep");
  ASSERT_EQ(PlaceholderList().size(), 2u);
  const uint32_t id = PlaceholderList()[0].id;
  // The opening mark takes position 0, so position 3 falls after "He" and inside the placeholder.
  ASSERT_EQ(model().insertText(*b.story, 3, "X", 1), 0);  // "[HeXllo] world"
  model().makeCurrent(layout_, &b);
  // Drops what the setup recorded, so the count below covers the update alone.
  model().undo.clear();
  // The update takes its placeholder from this field and resets it to -1, so the ID must be set
  // again before another update.
  DynamicContent::thisOne->SetContentUpdatePhID(long(id));
  DynamicContent::thisOne->ContentUpdate();
  EXPECT_EQ(TextOf(Item(d, 0)), "HeXllo");
  EXPECT_EQ(TextOf(Item(d, 1)), "HeXllo");
  EXPECT_EQ(TextOf(Item(d, 2)), "keep");
  EXPECT_EQ(Records(), 1u);
  EXPECT_EQ(DynamicContent::thisOne->GetContentUpdatePhID(), -1);
}

TEST_F(ContentLinks, ClosingWithoutSavingTakesOnlyThatWorkspacesNewLinks) {
  Doc* a = Workspace();
  Doc* b = Workspace();
  vfhost::Box& text = model().addTextBox(*layout_, "0123456789abcdef", 1, 1);
  vfhost::Box& pict = model().addPictureBox(*layout_, 1, 1);
  Link(a, Item(a, 0), text, 2, 6);
  Share(b, Item(b, 0), text);
  long index = -1;
  ASSERT_TRUE(DynamicContent::InsertDCInfo(a, Item(a, 1), layout_->number, pict.ref, &index));
  // Clearing the flag makes a link count as saved. That leaves item 0 of the first workspace as
  // the one new link that closing has to remove.
  Item(a, 1)->SetNewTagFlag(false);  // saved since
  Item(b, 0)->SetNewTagFlag(false);
  ASSERT_EQ(PlaceholderList().size(), 2u);
  // Without unsaved changes there would be no question to answer; the answer must be queued before
  // Close runs.
  a->ContentDirty();
  vfhost::host().alertAnswers().push_back(3);  // don't save
  EXPECT_EQ(a->Close(Doc::kCloseAsk), 1);
  ASSERT_EQ(PlaceholderList().size(), 2u);
  // The text placeholder goes from two records to one, keeping the other workspace's, and the
  // picture's keeps its saved one. Neither is emptied, so both placeholders stay.
  for (const vfhost::fakes::PlaceholderRec& p : PlaceholderList()) EXPECT_EQ(RecordsOf(p), 1u);
  EXPECT_FALSE(Item(a, 0)->GetNewTagFlag());
  EXPECT_TRUE(Item(b, 0)->IsContentLinked());
  // Both switches must be back at their resting values after the close, or later changes to the
  // layout would be handled wrongly.
  EXPECT_EQ(DynamicContent::changeTextEnabled, 1);
  EXPECT_EQ(DynamicContent::mAllowPhAction, 0);
}

TEST_F(ContentLinks, ALayoutRevertTakesTheNewLinksOfEveryOpenWorkspaceInIt) {
  Doc* a = Workspace(1);
  Doc* b = Workspace(1);
  Doc* saved = Workspace(1);
  vfhost::Box& one = model().addTextBox(*layout_, "0123456789", 1, 1);
  vfhost::Box& two = model().addTextBox(*layout_, "abcdefghij", 1, 1);
  Link(a, Item(a, 0), one, 1, 3);
  Link(b, Item(b, 0), two, 1, 3);
  // The second placeholder holds one new and one saved record, so it must survive the revert with
  // one record. The first holds a new one alone and disappears.
  Share(saved, Item(saved, 0), two);
  Item(saved, 0)->SetNewTagFlag(false);
  ASSERT_EQ(PlaceholderList().size(), 2u);
  adfileoprec r{};
  r.header.code = ADCB_FILEOP64;
  // The callback learns from this reference which layout is reverted.
  r.docRef = layout_->ref;
  EXPECT_EQ(fire(ADCB_FILEOP64, &r), 0);
  ASSERT_EQ(PlaceholderList().size(), 1u);
  EXPECT_EQ(PlaceholderList()[0].id, Item(saved, 0)->GetPhID());
  EXPECT_EQ(RecordsOf(PlaceholderList()[0]), 1u);
  EXPECT_FALSE(Item(a, 0)->GetNewTagFlag());
}

TEST_F(ContentLinks, APastedPlaceholderTakesItsItemsUpToTheFirstForeignRecord) {
  Doc* d = Workspace(3);
  vfhost::Box& from = model().addPictureBox(*layout_, 1, 1);
  vfhost::Box& to = model().addPictureBox(*layout_, 1, 1);
  long index = -1;
  for (int n : {0, 1}) ASSERT_TRUE(DynamicContent::InsertDCInfo(d, Item(d, n), layout_->number, from.ref, &index));
  ASSERT_TRUE(DynamicContent::InsertDCInfo(d, Item(d, 2), layout_->number, to.ref, &index));
  const uint32_t oldId = Item(d, 0)->GetPhID(), otherId = Item(d, 2)->GetPhID();
  // The copy: item 0, then item 2 (linked elsewhere), then item 1.
  DCInfo info;
  // One reference index serves all the copied records, since the three items belong to the same
  // workspace.
  info.xrefIndex = int32_t(index);
  std::string aux;
  // The expected result follows from reading the records from the end. Item 1 still has the old ID
  // and moves to the new placeholder, item 2 has another ID and stops the walk, and item 0 is not
  // reached although it would match.
  for (int n : {0, 2, 1}) {
    info.xmlID = Item(d, n)->GetID();
    uint8_t bytes[DCInfo::kSize];
    info.Write(bytes);
    aux.append(reinterpret_cast<char*>(bytes), sizeof bytes);
  }
  vfhost::Box& pasted = model().addPictureBox(*layout_, 1, 1);
  // A placeholder needs some record to be created with; this one is replaced by the prepared data
  // just below.
  info.xmlID = 999;
  const unsigned long newId = PHInterface::CreatePlaceholder(pasted.ref, 0, 0, info, 1);
  for (auto& p : PlaceholderList())
    if (p.id == newId) p.aux = aux;
  auto* record = new CPhPasteUndo;
  // Must be set before the links are re-established, so that the changes are collected in it, and
  // taken away afterwards so that later calls do not write to it.
  DynamicContent::thisOne->SetPhPasteUndo(record);
  DynamicContent::thisOne->ReEstablishLinks(pasted.ref, oldId, long(newId), Collection(), 1);
  DynamicContent::thisOne->SetPhPasteUndo(nullptr);
  EXPECT_EQ(Item(d, 1)->GetPhID(), newId);
  EXPECT_EQ(Item(d, 1)->GetReferenceBoxUniqueID(), pasted.uniqueId);
  EXPECT_EQ(Item(d, 0)->GetPhID(), oldId);
  EXPECT_EQ(Item(d, 2)->GetPhID(), otherId);
  // One entry for the one item that moved, holding its state before and after.
  ASSERT_EQ(record->GetData()->size(), 1u);
  EXPECT_EQ((*record->GetData())[0]->mOld->mPhID, oldId);
  EXPECT_EQ((*record->GetData())[0]->mNew->mBoxUniqueID, pasted.uniqueId);
}

TEST_F(ContentLinks, AnOlderPictureLinkTakesTheBoxsPathInEitherByteOrder) {
  Doc* d = Workspace(1);
  XMLItem* item = Item(d, 0);
  const long index = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1)->IndexFromXRef(*d->GetXRefPool()->GetSelf());
  // These write the same number in either byte order: 1 becomes 0 0 0 1 with `be` and 1 0 0 0 with
  // `le`.
  auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto le = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const uint32_t id = uint32_t(item->GetID());
  // A slug has four header bytes, a count, and then that many pairs of workspace index and item
  // ID. The second case adds a pair with ID 99 and expects a false answer, though its first pair
  // must still take the path. The explicit length 4 is needed because the headers contain zero
  // bytes.
  struct Case {
    std::string slug;
    bool foreign, answer;
  } cases[] = {
      {std::string("\1\1\0\2", 4) + be(1) + be(uint32_t(index)) + be(id), false, true},
      {std::string("\0\1\2\0", 4) + le(2) + le(uint32_t(index)) + le(id) + le(uint32_t(index)) + le(99), true, false},
      {std::string("\0\1\2\0", 4) + le(1) + le(uint32_t(index)) + le(id), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.foreign);
    // The cases share one item, so the tag left by the one before must go, or its path would
    // satisfy the checks.
    item->RemoveTag();
    vfhost::Box& pict = model().addPictureBox(*layout_, 1, 1);
    pict.pictureFile = "Disk:Pictures:a.tif";
    EXPECT_FALSE(DynamicContent::SyncPictBox(pict.ref));  // no slug yet
    (*model().slugs(pict.slugs))[kDynamicContentUpdateBoxSlugID] = c.slug;
    // Tells the fake host that the slug was written in the other byte order.
    if (c.foreign) model().foreignSlugs.insert({pict.slugs, kDynamicContentUpdateBoxSlugID});
    EXPECT_EQ(DynamicContent::SyncPictBox(pict.ref), c.answer);
    EXPECT_EQ(TextOf(item), "Disk:Pictures:a.tif");
    EXPECT_EQ(item->GetTagContentType(), 2);
  }
}

// The window's side: the Break Link button, and the mismatch dialog's resource.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title)><!ELEMENT title (#PCDATA)>]><book><title>Text</title></book>";

// A workspace read from a file, in its window.
Doc* OpenWorkspaceFile(const std::string& disk) {
  DocRead::sReportErrors = 0;
  std::ofstream(disk + "/Documents/w.xml", std::ios::binary) << kSource;
  FSSpec folder;
  cl::SpecFromPosix(disk + "/Documents", &folder);
  uint8_t full[256] = {0};
  ad::adfile_4006(&folder, full, 1);
  // The full path arrives as a Pascal string: byte 0 is the length and the text starts at byte 1.
  // A colon separates folder and file in this form of path.
  const std::string path = std::string(reinterpret_cast<const char*>(full + 1), full[0]) + ":w.xml";
  // Queued ahead because OpenDoc asks while it runs.
  vfhost::host().alertAnswers().push_back(1);  // open the foreign file
  Doc* d = new Doc;
  DocList::thisOne->AddDoc(d);
  DocList::thisOne->SetCurrentDoc(d);
  // Puts the length byte back in front of the path, which limits it to 255 characters.
  EXPECT_EQ(d->OpenDoc(U16String(reinterpret_cast<const uint8_t*>((char(path.size()) + path).c_str()),
                                 U16String::kDefault),
                       0, -3),
            0);
  d->ShowWindow(true);
  return d;
}

TEST_F(ContentLinks, TheBreakLinkButtonTakesTheLinkOutOfTheLayoutInOneUndoStep) {
  Doc* d = OpenWorkspaceFile(disk());
  XMLItem* title = d->GetXML()->GetXMLRoot()->GetChildItem();
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789", 1, 1);
  Link(d, title, b, 2, 5);
  ASSERT_EQ(PlaceholderList().size(), 1u);
  auto* row = reinterpret_cast<TCRow*>(title->GetAuxData());
  // The button acts on the selected row, so the selection has to come before the click.
  d->GetTreeControl()->SelectRow(row, d->GetColumnID(Doc::kColName));
  model().undo.clear();
  vfhost::Dialog& w = *vfhost::dialogs().find(d->GetDlgID());
  vfhost::dialogs().send(w, 2, 14, 1, nullptr);
  EXPECT_TRUE(PlaceholderList().empty());
  EXPECT_FALSE(title->IsContentLinked());
  EXPECT_EQ(title->GetPhID(), 0xFFFFFFFFu);
  // Placeholder removal and item change lie between one begin and one end, so the user undoes them
  // together.
  EXPECT_EQ(model().undo, (std::vector<std::string>{"begin " + std::to_string(CUndo::sRegisteredTypes[1]) + " 0",
                                                    "record " + std::to_string(CUndo::sRegisteredTypes[0]), "end 0"}));
  // The button's state follows the selected item's link: 2 once it is broken, 4 again after the
  // undo.
  EXPECT_EQ(w.item(14)->state(), 2);
  EXPECT_TRUE(d->IsContentDirty());
  // Undone, the item is linked again (the layout's side is the host's).
  ASSERT_EQ(vfhost::host().undo(), 1);
  EXPECT_TRUE(title->IsContentLinked());
  EXPECT_EQ(w.item(14)->state(), 4);
  // The row's mark shows a broken link only.
  auto* mark = dynamic_cast<TCColumnIcon*>(row->GetColumn(d->GetColumnID(Doc::kColMark)));
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->mIcon, nullptr);
  title->SetBrokenLink(true);
  // Changing the flag does not touch the row; this call brings the icon in line with it.
  d->SetContentLinkIcon(title);
  EXPECT_NE(mark->mIcon, nullptr);
  title->SetBrokenLink(false);
  d->SetContentLinkIcon(title);
  EXPECT_EQ(mark->mIcon, nullptr);

  fdcreaterec create{};
  fdwapparamrec rec{};
  // The value does not fit a signed 32-bit integer as written, hence the cast. With this message,
  // `value` points to the record in which the procedure puts its resource ID.
  rec.message = int32_t(0x80000000u);
  rec.value = reinterpret_cast<intptr_t>(&create);
  Doc::ContentMismatchWAP(&rec);
  EXPECT_EQ(create.resourceid, 22400);
  rec.message = 0;
  rec.result = 0;
  Doc::ContentMismatchWAP(&rec);
  EXPECT_EQ(rec.result, 0);
  const std::vector<int32_t> codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), adCustomCBCode + 4), codes.end());
}

TEST_F(ContentLinks, RevertingAChangedWorkspaceTakesItsNewLinksOutOfTheLayout) {
  Doc* d = OpenWorkspaceFile(disk());
  XMLItem* title = d->GetXML()->GetXMLRoot()->GetChildItem();
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789", 1, 1);
  Link(d, title, b, 2, 5);
  ASSERT_EQ(PlaceholderList().size(), 1u);
  // Makes the workspace count as changed, so that the revert asks first and uses up the first of
  // the two answers below.
  d->ContentDirty();
  vfhost::host().alertAnswers().push_back(1);  // revert
  // The answers are taken in order; this one serves the second reading of the file during the
  // revert.
  vfhost::host().alertAnswers().push_back(1);  // open the foreign file again
  EXPECT_EQ(d->RevertToSaved(), 0);
  EXPECT_TRUE(PlaceholderList().empty());
}

}  // namespace
