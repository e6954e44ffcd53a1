// Content links: the older format (hidden begin and end markers around the
// text, the picture slug), located links, linking and unlinking.
#include <memory>
#include <string>

#include "LinkKit.h"
#include "glue/ADHelpers.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "support/BitArray.h"
#include "glue/Records/Project.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/SearchDynamicContent.h"
#include "xmlweave/XMLTree.h"

namespace {

// Checks how content links are found, made and removed, both as markers in text or in a picture
// slug and as placeholders in the host. Workspace() registers outside_ with the project's pool and
// answers an index; that index and an item's id together lead a search back to the item. A marker
// is 11 bytes, the character 4 and a 10-byte record, and a placeholder keeps 10-byte records of
// the same kind, so the expected offsets and sizes count in 11s and 10s. Results are read from the
// box text, the alerts and the fakes' placeholder list.
class Links : public xmltest::LinkTest {
 protected:
  // A workspace with one item under its root, known to the project's pool:
  // answers the workspace's index there.
  long Workspace() {
    // The qualified name is needed: this method hides the base one, and a plain Workspace(1) would
    // not compile.
    const long index = LinkTest::Workspace(1);
    // The base call makes a new document and refills items_, so item_ has to be taken again each
    // time; an older pointer would belong to the document just replaced.
    item_ = items_[0];
    return index;
  }
  // The link record of the item in the workspace at the pool index.
  DCInfo ItemInfo(long index) const {
    DCInfo info;
    // An id alone does not name an item, since another workspace in the pool can use the same id.
    // The record therefore carries the pool index as well.
    info.xrefIndex = int32_t(index);
    info.xmlID = item_->GetID();
    return info;
  }
  // Borrowed from the tree that outside_ adopted. Null until Workspace() has run, so ItemInfo can
  // only be called after it.
  XMLItem* item_ = nullptr;
};

TEST_F(Links, AMarkerPairGivesTheContentBetweenAndTheLinkedItem) {
  const long index = Workspace();
  vfhost::Box& b = model().addTextBox(*layout_, "abXYcd");
  // The end marker goes in first, so 2 is still an offset into the plain text for the begin
  // marker. The other way round the end marker would belong at 4 + 11 = 15.
  model().insertOwned(*b.story, 4, Marker(index, item_->GetID(), false), 0x566B5460);
  model().insertOwned(*b.story, 2, Marker(index, item_->GetID(), true), 0x566B5460);
  SearchDynamicContent search(layout_->number, b.ref, 0, 28);
  EXPECT_EQ(search.FindFirst(), DCSEARCH_FOUND | DCSEARCH_FOUNDMARKER);
  // The text is now ab, the begin marker at 2 to 13, XY at 13 to 15, the end marker at 15 to 26
  // and cd at 26 to 28. The end offset is where the end marker starts, so it equals the end of the
  // content.
  EXPECT_EQ(search.GetBeginOffset(), 2);
  EXPECT_EQ(search.GetEndOffset(), 15);
  EXPECT_EQ(search.GetContentStart(), 13);
  EXPECT_EQ(search.GetContentEnd(), 15);
  EXPECT_EQ(search.GetDoc(), outside_.get());
  EXPECT_EQ(search.GetItem(), item_);
  EXPECT_EQ(search.FindNext(), DCSEARCH_NOTFOUND);
  // A search range past the pair still finds it, marked out of range.
  SearchDynamicContent later(layout_->number, b.ref, 27, 28);
  // The pair ends at 26 and this range starts at 27. The out-of-range flag is added to the two
  // found flags and does not replace them.
  EXPECT_EQ(later.FindFirst(), DCSEARCH_FOUND | DCSEARCH_FOUNDMARKER | DCSEARCH_OUTOFRANGE);
  EXPECT_TRUE(vfhost::host().alerts().empty());
}

TEST_F(Links, ABeginMarkerAloneIsRemovedOnlyWhenTheUserSaysSo) {
  // Answer 1 takes the 11 marker bytes out and moves the selection behind them along, 14 to 3 and
  // 15 to 4. Answer 2 leaves both the text and the selection as they were.
  struct Case {
    int32_t answer;
    std::string text;
    int32_t selStart, selEnd;
  } cases[] = {{1, "abcdef", 3, 4}, {2, "ab" + Marker(1, 7, true) + "cdef", 14, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    vfhost::Box& b = model().addTextBox(*layout_, "abcdef");
    model().insertOwned(*b.story, 2, Marker(1, 7, true), 0x566B5460);
    b.story->selStart = 14;
    b.story->selEnd = 15;
    // Alerts pile up in the host from case to case; without this the count of 1 below would fail
    // in the second round.
    vfhost::host().alerts().clear();
    vfhost::host().alertAnswers().push_back(c.answer);
    // The text is 6 letters and 11 marker bytes long, so 17, the offset searched from, is its end.
    SearchDynamicContent search(layout_->number, b.ref, 0, 17);
    EXPECT_EQ(search.FindByOffset(17), DCSEARCH_NOTFOUND);
    ASSERT_EQ(vfhost::host().alerts().size(), 1u);
    EXPECT_EQ(vfhost::host().alerts()[0].id, 25900);
    EXPECT_EQ(Text(b), c.text);
    EXPECT_EQ(b.story->selStart, c.selStart);
    EXPECT_EQ(b.story->selEnd, c.selEnd);
  }
}

TEST_F(Links, AMarkerOfNoKnownWorkspaceIsReportedQuietly) {
  vfhost::Box& b = model().addTextBox(*layout_, "abXYcd");
  // No workspace is registered in this case, so index 5 leads nowhere although the pair itself is
  // complete.
  model().insertOwned(*b.story, 4, Marker(5, 1, false), 0x566B5460);
  model().insertOwned(*b.story, 2, Marker(5, 1, true), 0x566B5460);
  // The log keeps earlier entries; counting from this mark leaves them out.
  const size_t mark = log().mark();
  SearchDynamicContent search(layout_->number, b.ref, 0, 28);
  EXPECT_EQ(search.FindFirst(), DCSEARCH_NOTFOUND);
  EXPECT_EQ(Count("aderror 637", mark), 1u);
  // The last argument decides how the unknown workspace is told. Left out, the search logs error
  // 637 and answers not found; with 0 the same search throws.
  SearchDynamicContent loud(layout_->number, b.ref, 0, 28, 0);
  EXPECT_THROW(loud.FindFirst(), KorlanErr);
}

TEST_F(Links, AMarkerTellsWhatIsMissingOfALink) {
  const long index = Workspace();
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789abcdefgh");
  DCInfo info = ItemInfo(index);
  const unsigned long ph = PHInterface::CreatePlaceholder(b.ref, 4, 8, info, 4);
  ASSERT_NE(ph, 0xFFFFFFFFUL);
  long projectIndex = -1;
  XRefPool* own = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  ASSERT_NE(own, nullptr);
  // A link is numbered from both sides. The project's pool knows the workspace as index, which
  // goes into the placeholder's record; the workspace's pool knows the project as projectIndex,
  // which goes into the item.
  outside_->GetXRefPool()->RegisterExternal(*own->GetSelf(), projectIndex);
  XRef* global = GlobalXRefPool::thisOne->XRefFromVuuid(own->GetSelf()->GetVuuid());
  ASSERT_NE(global, nullptr);
  // The item's side of the link is set by hand, because CreatePlaceholder was given only the
  // record. DCMarker starts from the item and follows these values to the project, the box and the
  // placeholder.
  item_->SetContentLinkData(int32_t(projectIndex), b.uniqueId);
  item_->SetPhID(uint32_t(ph));
  item_->SetContentLink(true);
  {
    DCMarker m(outside_.get(), item_, kMarkerProject, 1);
    EXPECT_EQ(m.status, DCMarker::kFound);
    EXPECT_EQ(m.box, b.ref);
    EXPECT_EQ(m.xrefIndex, index);
    EXPECT_EQ(m.layout, layout_->number);
    ASSERT_NE(m.projectID, nullptr);
  }
  global->SetValid(0);  // the project is closed
  EXPECT_EQ(DCMarker(outside_.get(), item_, kMarkerPlain, 1).status, DCMarker::kProjectNotOpen);
  // Valid again, so that the box removed next is the only thing missing.
  global->SetValid(1);
  model().removeBox(b.ref);
  EXPECT_EQ(DCMarker(outside_.get(), item_, kMarkerPlain, 1).status, DCMarker::kNoBox);
  // The box is still gone at this point, yet the answer is kNotLinked: the item's flag is looked
  // at before the box.
  item_->SetContentLink(false);
  EXPECT_EQ(DCMarker(outside_.get(), item_, kMarkerPlain, 1).status, DCMarker::kNotLinked);
}

TEST_F(Links, AScanFindsOlderLinksAndRemovesThemWhenAsked) {
  for (uint8_t remove : {0, 1}) {
    SCOPED_TRACE(int(remove));
    // Each pass gets a layout of its own, so the markers the first pass leaves in place are not
    // met by the second.
    vfhost::Layout& l = model().newLayout(*project_, "S" + std::to_string(remove));
    vfhost::Box& text = model().addTextBox(l, "abXYcd!", 1, 1);
    // Inserted from back to front, at 6, 4 and 2, so that each offset still counts in the plain
    // text.
    model().insertOwned(*text.story, 6, "\x04", 0x566B5400);
    model().insertOwned(*text.story, 4, Marker(1, 3, false), 0x566B5460);
    model().insertOwned(*text.story, 2, Marker(1, 3, true), 0x566B5460);
    vfhost::Box& pict = model().addPictureBox(l, 1, 1);
    (*model().slugs(pict.slugs))[kDynamicContentUpdateBoxSlugID] = std::string(16, '\0');
    vfhost::host().alerts().clear();
    vfhost::host().alertAnswers().push_back(1);
    // The flag decides only whether links are taken out; found becomes 1 in both passes.
    DynamicContent::deleteMarkers = remove;
    uint8_t found = 0;
    EXPECT_EQ(DynamicContent::ScanVfd(l.ref, found), 0);
    EXPECT_EQ(found, 1);
    // Removal also takes the lone character 4 in front of the exclamation mark, which has no
    // record behind it.
    EXPECT_EQ(Text(text), remove ? "abXYcd!" : "ab" + Marker(1, 3, true) + "XY" + Marker(1, 3, false) + "cd\x04!");
    EXPECT_EQ(model().slugs(pict.slugs)->count(kDynamicContentUpdateBoxSlugID), remove ? 0u : 1u);
    ASSERT_EQ(vfhost::host().alerts().size(), remove ? 1u : 0u);
    if (remove) {
      EXPECT_EQ(vfhost::host().alerts()[0].id, 26400);
      EXPECT_EQ(vfhost::host().alerts()[0].texts[0], "This layout holds links of an older version. They are removed.");
    }
    // With remove at 0 no alert appears and the queued answer is left over; it would otherwise be
    // given to the next alert.
    vfhost::host().alertAnswers().clear();
  }
  // The flag is static and outlives this case, so it must not stay as the loop left it by chance.
  DynamicContent::deleteMarkers = 1;
}

TEST_F(Links, RemovingOneOfTwoLinksKeepsThePlaceholderAndTheLastDeletesIt) {
  const long index = Workspace();
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789abcdefgh");
  DCInfo info = ItemInfo(index);
  const unsigned long ph = PHInterface::CreatePlaceholder(b.ref, 4, 8, info, 4);
  ASSERT_NE(ph, 0xFFFFFFFFUL);
  // A second record on the same placeholder. No workspace is registered under 9, which is enough
  // here because the removal below goes by the numbers alone.
  DCInfo other;
  other.xrefIndex = 9;
  other.xmlID = 5;
  ASSERT_EQ(PHInterface::ModifyPlaceholder(ph, other), 0);
  long projectIndex = -1;
  outside_->GetXRefPool()->RegisterExternal(*GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1)->GetSelf(), projectIndex);
  item_->SetContentLinkData(int32_t(projectIndex), b.uniqueId);
  item_->SetPhID(uint32_t(ph));
  item_->SetContentLink(true);
  long removedIndex = -1;
  // This form works out the layout, box and placeholder from the item, and hands back the index
  // under which the project's pool knows the workspace.
  EXPECT_EQ(DynamicContent::RemoveContentLinkMarker(outside_.get(), item_, 1, &removedIndex), 1);
  EXPECT_EQ(removedIndex, index);
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
  // What stays is the other record, highest byte first: index 9 in four bytes, id 5 in four, then
  // two zero bytes. The length is given because the string begins with a zero.
  EXPECT_EQ(vfhost::fakes::PlaceholderList()[0].aux, std::string("\0\0\0\x09\0\0\0\x05\0\0", 10));
  // This form is told the numbers and needs no item. It takes the last record, and with that the
  // placeholder itself goes.
  EXPECT_TRUE(DynamicContent::RemoveContentLinkMarker(layout_->number, b.ref, 9, 5, ph, 1));
  EXPECT_TRUE(vfhost::fakes::PlaceholderList().empty());
  EXPECT_EQ(DynamicContent::mAllowPhAction, 0);
  // The placeholder is gone: nothing left to take.
  EXPECT_EQ(DynamicContent::RemoveContentLinkMarker(outside_.get(), item_, 1, &removedIndex), 0);
}

TEST_F(Links, UnsavedLinksOfOneWorkspaceLeaveThePlaceholdersOfABox) {
  const long index = Workspace();
  XMLItem* saved = outside_->XMLItemFromID(0);
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789abcdefgh");
  DCInfo info = ItemInfo(index);
  const unsigned long ph = PHInterface::CreatePlaceholder(b.ref, 4, 8, info, 4);
  // Three records will share the placeholder, 30 bytes in all: item_ and the item with id 0 under
  // this index, and item_'s id under index 9. The last one matches item_ by id only, so it shows
  // that the index is compared too.
  DCInfo kept = info;
  kept.xmlID = saved->GetID();
  DCInfo foreign;
  foreign.xrefIndex = 9;
  foreign.xmlID = item_->GetID();
  ASSERT_EQ(PHInterface::ModifyPlaceholder(ph, kept), 0);
  ASSERT_EQ(PHInterface::ModifyPlaceholder(ph, foreign), 0);
  for (XMLItem* i : {item_, saved}) {
    i->SetContentLink(true);
    i->SetPhID(uint32_t(ph));
  }
  // Of the two linked items only item_ counts as new for the first removal.
  item_->SetNewTagFlag(true);
  Doc* d = nullptr;
  XMLItem* found = nullptr;
  EXPECT_TRUE(DynamicContent::GetXWSandTag(index, item_->GetID(), &d, &found, nullptr));
  EXPECT_EQ(d, outside_.get());
  EXPECT_EQ(found, item_);
  // When a placeholder is passed, it must be the item's own; the null in the call above skips that
  // check. Here ph + 1 differs from the stored id, so the answer is false.
  unsigned long otherPh = ph + 1;
  EXPECT_FALSE(DynamicContent::GetXWSandTag(index, item_->GetID(), &d, &found, &otherPh));
  DynamicContent::RemoveNewEntriesInAuxData(b.ref, outside_.get(), index);
  // The flag is cleared as the record goes. The data shrinks from 30 to 20 bytes, leaving the
  // saved item's record and the foreign one.
  EXPECT_FALSE(item_->GetNewTagFlag());
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
  EXPECT_EQ(vfhost::fakes::PlaceholderList()[0].aux.size(), 20u);
  saved->SetNewTagFlag(true);
  DynamicContent::RemoveNewEntriesInAuxData(b.ref, outside_.get(), index);
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);  // the foreign record stays
  EXPECT_EQ(vfhost::fakes::PlaceholderList()[0].aux.size(), 10u);
  DynamicContent::RemoveNewEntriesInAuxData(b.ref, outside_.get(), 9);  // index 9 names no item of it
  EXPECT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
}

TEST_F(Links, LinkingTheSameTextTwiceSharesOnePlaceholder) {
  Workspace();
  XMLItem* root = outside_->XMLItemFromID(0);
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789abcdefgh");
  long index = -1;
  // The fake shows the placeholder's bounds as brackets, so 4567 becomes [4567] and the content
  // moves on by one.
  ASSERT_TRUE(DynamicContent::InsertDCInfo(outside_.get(), item_, 0, b.ref, 4, 8, 0, &index, 0xFFFFFFFFUL, 1));
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
  const vfhost::fakes::PlaceholderRec& p = vfhost::fakes::PlaceholderList()[0];
  EXPECT_EQ(std::string(*b.story->text + 4, 6), "[4567]");
  EXPECT_TRUE(item_->IsContentLinked());
  EXPECT_TRUE(item_->GetNewTagFlag());
  EXPECT_EQ(item_->GetPhID(), p.id);
  EXPECT_EQ(item_->GetReferenceBoxUniqueID(), b.uniqueId);
  // The content is now [5, 9): found again for the second item and for the
  // first, which is named once.
  ASSERT_TRUE(DynamicContent::InsertDCInfo(outside_.get(), root, 0, b.ref, 5, 9, 0, &index, 0xFFFFFFFFUL, 1));
  ASSERT_TRUE(DynamicContent::InsertDCInfo(outside_.get(), item_, 0, b.ref, 5, 9, 0, &index, 0xFFFFFFFFUL, 1));
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
  // Three calls but two records of 10 bytes: the repeated call for item_ finds its record there
  // and adds none.
  EXPECT_EQ(vfhost::fakes::PlaceholderList()[0].aux.size(), 20u);
  EXPECT_EQ(root->GetPhID(), p.id);
  Doc* d = nullptr;
  XMLItem* found = nullptr;
  EXPECT_TRUE(DynamicContent::GetXWSandTag(index, root->GetID(), &d, &found, nullptr));
  EXPECT_EQ(found, root);
  EXPECT_FALSE(DynamicContent::InsertDCInfo(outside_.get(), item_, 0, model().addPictureBox(*layout_).ref, 0, 1, 0,
                                            &index, 0xFFFFFFFFUL, 1));
  // The refused call must leave this static flag at 1 as well, or the setting would carry over to
  // later cases.
  EXPECT_EQ(DynamicContent::changeTextEnabled, 1);
}

TEST_F(Links, LinkingAPictureBoxReusesItsPlaceholder) {
  Workspace();
  XMLItem* root = outside_->XMLItemFromID(0);
  vfhost::Box& pict = model().addPictureBox(*layout_);
  long index = -1;
  // The form for picture boxes takes a layout and no offsets, because the box is linked as a
  // whole.
  ASSERT_TRUE(DynamicContent::InsertDCInfo(outside_.get(), item_, layout_->number, pict.ref, &index));
  ASSERT_TRUE(DynamicContent::InsertDCInfo(outside_.get(), root, layout_->number, pict.ref, &index));
  // The same link once more; the record count below stays at two, 20 bytes.
  ASSERT_TRUE(DynamicContent::InsertDCInfo(outside_.get(), root, layout_->number, pict.ref, &index));
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
  EXPECT_EQ(vfhost::fakes::PlaceholderList()[0].type, 1);
  EXPECT_EQ(vfhost::fakes::PlaceholderList()[0].aux.size(), 20u);
  EXPECT_EQ(root->GetPhID(), item_->GetPhID());
  vfhost::Box& text = model().addTextBox(*layout_, "abc");
  // Each form keeps to its kind of box: this one refuses a text box, as the form with offsets
  // refuses a picture box.
  EXPECT_FALSE(DynamicContent::InsertDCInfo(outside_.get(), item_, layout_->number, text.ref, &index));
}

TEST_F(Links, APictureSlugsPairsAreReadInEitherByteOrder) {
  const long index = Workspace();
  auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto le = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const uint32_t id = uint32_t(item_->GetID());
  // A header of four bytes, the number of pairs, then index and id for each pair: 4 + 4 + 2 * 8 =
  // 24 bytes. The header's length is spelled out because it holds zero bytes, at which a plain
  // literal would end.
  const std::string mac = std::string("\1\1\0\2", 4) + be(2) + be(uint32_t(index)) + be(id) + be(uint32_t(index)) + be(99);
  const std::string win = std::string("\0\1\2\0", 4) + le(2) + le(uint32_t(index)) + le(id) + le(uint32_t(index)) + le(99);
  for (const std::string& slug : {mac, win}) {
    SCOPED_TRACE(int(slug[0]));
    vfhost::Box& pict = model().addPictureBox(*layout_, 1, 1);
    (*model().slugs(pict.slugs))[kDynamicContentUpdateBoxSlugID] = slug;
    SearchDynamicContent search(layout_->number, pict.ref, 0, 0);
    EXPECT_EQ(search.FindFirst(), DCSEARCH_FOUND | DCSEARCH_FOUNDMARKER);
    // The count includes the pair for id 99, although no item answers to it.
    EXPECT_EQ(search.GetPairCount(), 2);
    EXPECT_EQ(search.GetItem(), item_);
    const size_t mark = log().mark();
    EXPECT_EQ(search.FindNext(), DCSEARCH_NOTFOUND);  // no item 99: reported
    EXPECT_EQ(Count("aderror 637", mark), 1u);
    EXPECT_EQ(search.FindNext(), DCSEARCH_NOTFOUND);
    // Access by position does not depend on the walk, which has already run out; pair 0 is found
    // again.
    EXPECT_EQ(search.FindPictDataByIndex(0), DCSEARCH_FOUND | DCSEARCH_FOUNDMARKER);
  }
}

TEST_F(Links, OpeningALayoutRemovesOlderMarkersOnlyFromOlderDocuments) {
  vfhost::Box& text = model().addTextBox(*layout_, "abXYcd", 1, 1);
  const std::string old = "ab" + Marker(1, 3, true) + "XY" + Marker(1, 3, false) + "cd";
  model().insertOwned(*text.story, 4, Marker(1, 3, false), 0x566B5460);
  model().insertOwned(*text.story, 2, Marker(1, 3, true), 0x566B5460);
  adopenrec r{};
  r.docRef = layout_->ref;
  r.fileVersion = 67;  // newer: placeholders are looked for, markers are not
  // The newer version has to be tried first, since the run with 66 takes the markers out and would
  // leave nothing to compare.
  EXPECT_EQ(GlobalXRefPool::thisOne->ADOpenFile(&r), 0);
  EXPECT_EQ(Text(text), old);
  EXPECT_TRUE(vfhost::host().alerts().empty());
  r.fileVersion = 66;
  vfhost::host().alertAnswers().push_back(1);
  EXPECT_EQ(GlobalXRefPool::thisOne->ADOpenFile(&r), 0);
  EXPECT_EQ(Text(text), "abXYcd");
  EXPECT_EQ(vfhost::host().alerts().size(), 1u);
}

}  // namespace
