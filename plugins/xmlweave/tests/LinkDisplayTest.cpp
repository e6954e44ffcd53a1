// Showing links: the highlight colours of linked text and the project's
// switch for them, going to an item's layout content; and synchronising a
// workspace's linked items with the layout, older links converted first.
#include <memory>
#include <string>
#include <vector>

#include "LinkKit.h"
#include "carbonlite/Menus.h"
#include "glue/ADHelpers.h"
#include "glue/Records/ScreenColor.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/SearchDynamicContent.h"
#include "xmlweave/SyncXMLWorkspaceContent.h"
#include "xmlweave/XMLTree.h"

namespace {

using vfhost::host;
using vfhost::menus;
using xmltest::Content;

// Key of the project slug that holds the highlight switch as a single byte, 1 for on and 0 for
// off.
constexpr uint32_t kSTCM = FourCC("STCM");

// Sets up links for the tests to show, colour or synchronise. Workspace comes first, because it
// provides outside_ and items_; then a box is added, and Link ties an item to part of its text.
class LinkDisplay : public xmltest::LinkTest {
 protected:
  // Links an item to [start, end) of the box's story with its text as content.
  void Link(XMLItem* item, vfhost::Box& b, long start, long end) {
    // Inserting the link puts a boundary character before and after the range, so the linked text
    // starts at start + 1 afterwards. For "0123456789abcdefgh" with 4 and 8 the story becomes
    // "0123[4567]89abcdefgh", and the four characters from 5 are "4567".
    long index = -1;
    ASSERT_TRUE(DynamicContent::InsertDCInfo(outside_.get(), item, 0, b.ref, start, end, 0, &index, 0xFFFFFFFFUL, 1));
    SetContent(item, Text(b).substr(size_t(start + 1), size_t(end - start)));
  }
  static void SetContent(XMLItem* item, const std::string& s) {
    Handle h = nullptr;
    // PtrToHand copies the bytes into a new handle, so a temporary string will do. An empty string
    // gives a handle of size zero.
    ASSERT_EQ(PtrToHand(s.data(), &h, Size(s.size())), noErr);
    item->SetTag(h, 1, nullptr);
  }
  // Writes the slug directly instead of going through the menu command. Off is one zero byte, not
  // an empty string.
  void Highlight(bool on) { (*model().slugs(project_->slugs))[kSTCM] = std::string(1, on ? '\1' : '\0'); }
};

bool Same(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

TEST_F(LinkDisplay, LinkedTextTakesTheTaggedColourAndOtherTextTheUntaggedOne) {
  Workspace();
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789abcdefgh");
  Link(items_[0], b, 4, 8);  // the placeholder occupies [4, 10)
  // The host's colour differs from both preferences, so a record left alone can be told from one
  // that was coloured.
  const RGBColor tagged{0x1111, 0x2222, 0x3333}, untagged{0x4444, 0x5555, 0x6666}, host{1, 2, 3};
  gPrefs->SetTPTagColor(tagged);
  gPrefs->SetTPUntagColor(untagged);
  enum Colour { kHost, kTagged, kUntagged };
  struct Case {
    // Offsets count in "0123[4567]89abcdefgh": 5 and 8 are the first and last linked characters, 9
    // is the closing boundary, 3 stands just before the opening one, and 12 and 0 are plain text.
    int32_t offset;
    Colour colour;
  } cases[] = {{5, kTagged}, {8, kTagged}, {9, kHost},  // the closing boundary
               {3, kHost},                              // the next character opens the placeholder
               {12, kUntagged}, {0, kUntagged}};
  for (bool on : {false, true}) {
    Highlight(on);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(on) + " at " + std::to_string(c.offset));
      textscreencolorrec r{};
      r.header.code = 617;
      r.box = b.ref;
      r.offset = c.offset;
      r.color = host;
      const int32_t result = fire(617, &r);
      if (!on) {
        // With the switch off the call is declined and the record keeps its colour.
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(Same(r.color, host));
        continue;
      }
      // The call counts as handled even at the offsets where the host's colour stays.
      EXPECT_EQ(result, ADERR_HANDLED);
      EXPECT_TRUE(Same(r.color, c.colour == kTagged ? tagged : c.colour == kUntagged ? untagged : host));
    }
  }
  // No workspace current and no placeholder in the project: nothing is
  // coloured; a current workspace does not need one.
  vfhost::fakes::PlaceholderList().clear();
  for (bool current : {false, true}) {
    SCOPED_TRACE(current);
    // Highlighting is still on from the last pass above, so only the current workspace decides the
    // result here.
    DocList::thisOne->SetCurrentDoc(current ? outside_.get() : nullptr);
    textscreencolorrec r{};
    r.box = b.ref;
    r.offset = 12;
    r.color = host;
    EXPECT_EQ(fire(617, &r), current ? ADERR_HANDLED : 0);
    EXPECT_TRUE(Same(r.color, current ? untagged : host));
  }
  // Leaves no current workspace behind for whatever runs after this test.
  DocList::thisOne->SetCurrentDoc(nullptr);
}

TEST_F(LinkDisplay, TheHighlightCommandSwitchesTheProjectAndTheSwitchIsSavedWithIt) {
  // The menu items have to be added before the command can be looked up in the menu.
  menus().addItems();
  MenuAPI& m = *adInit->GetMenus();
  MenuRef menu = menus().menu(1);
  const int16_t item = menus().itemOf(menu, m.GetHighlightCommand());
  ASSERT_GT(item, 0);
  // Only calls logged after this mark are counted below.
  const size_t mark = log().mark();
  EXPECT_EQ(menus().command(m.GetHighlightCommand()), 0);
  EXPECT_EQ((*model().slugs(project_->slugs))[kSTCM], "\1");
  EXPECT_EQ(layout_->viewInvalidations, 1);  // the front layout is redrawn
  EXPECT_EQ(Count("addoc 758", mark), 1u);
  // The check mark is read after an update, which brings the menu in line with the switch.
  EXPECT_EQ(menus().update(), 0);
  EXPECT_TRUE(IsMenuItemChecked(menu, item));
  uint8_t on = 0;
  // With 1 as the second argument the stored switch is returned as it is; with 0 the answer also
  // depends on there being something to highlight.
  EXPECT_EQ(DynamicContent::GetHiliteTagContent(on, 1), 0);
  EXPECT_EQ(on, 1);
  // Without a workspace current, a project without placeholders shows none.
  EXPECT_EQ(DynamicContent::GetHiliteTagContent(on, 0), 0);
  EXPECT_EQ(on, 0);
  // Saved with the project and read back with it.
  const std::string file = disk() + "/P.vfp";
  ASSERT_EQ(host().saveProject(project_->ref, 67, 0, file), 0);
  // project_ refers to a closed project from here on; the rest of the test works through the
  // reopened reference.
  ASSERT_EQ(host().closeProject(project_->ref), 0);
  int32_t reopened = 0;
  ASSERT_EQ(host().openProject(file, &reopened), 0);
  // GetHiliteTagContent takes no project, so the reopened one has to be made current first.
  vfhost::menus().currentProject = reopened;
  EXPECT_EQ(DynamicContent::GetHiliteTagContent(on, 1), 0);
  EXPECT_EQ(on, 1);
  // This call takes no value: it turns the switch over, here from the 1 read back from the file to
  // 0.
  EXPECT_EQ(DynamicContent::SetHiliteTagContent(reopened), 0);
  EXPECT_EQ(DynamicContent::GetHiliteTagContent(on, 1), 0);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(menus().update(), 0);
  EXPECT_FALSE(IsMenuItemChecked(menu, item));
}

TEST_F(LinkDisplay, ANewHighlightColourRedrawsTheLayoutOnlyWhileHighlighting) {
  const RGBColor red{0xFFFF, 0, 0};
  struct Case {
    bool on;
    RGBColor picked;
    int redraws;
  } cases[] = {{true, red, 1}, {false, red, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on);
    // Each case starts from blue, so picking red is a real change and the switch alone decides
    // about the redraw.
    gPrefs->SetTPTagColor(RGBColor{0, 0, 0xFFFF});
    Highlight(c.on);
    const int before = layout_->viewInvalidations;
    // The script is laid down before the dialog runs, with the colour answer queued ahead of the
    // click that needs it.
    vfhost::dialogs().script(23000, {vfhost::pickColor(c.picked), vfhost::click(5), vfhost::ok()});
    EXPECT_EQ(vfhost::dialogs().appPrefs(), 2);
    EXPECT_EQ(layout_->viewInvalidations - before, c.redraws);
  }
  // The same colour again: nothing to redraw.
  Highlight(true);
  // The preference is red after the cases above and highlighting is on, so only the unchanged
  // colour can hold back the redraw.
  const int before = layout_->viewInvalidations;
  vfhost::dialogs().script(23000, {vfhost::ok()});
  EXPECT_EQ(vfhost::dialogs().appPrefs(), 2);
  EXPECT_EQ(layout_->viewInvalidations, before);
}

TEST_F(LinkDisplay, ShowingAPlaceholderLinkMakesItsBoxCurrentAndSelectsNothing) {
  Workspace(2);
  vfhost::Layout& other = model().newLayout(*project_, "M");
  model().addTextBox(other, "elsewhere");
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789abcdefgh");
  Link(items_[0], b, 4, 8);
  // The selection is put at 2, outside the placeholder at [4, 10), so that a selection made by
  // showing the link would be noticed.
  b.story->selStart = b.story->selEnd = 2;
  // Another layout is in front and no box is current, so showing the link has to change both.
  model().makeCurrent(&other);
  model().currentDocument = other.number;
  model().currentBox = 0;
  EXPECT_EQ(DynamicContent::ShowDynamicContent(outside_.get(), items_[0]), 1);
  EXPECT_EQ(model().currentDocument, layout_->number);
  EXPECT_EQ(model().currentBox, b.ref);
  EXPECT_EQ(model().selections, std::vector<int32_t>{b.ref});
  EXPECT_EQ(b.story->selStart, 2);
  EXPECT_EQ(b.story->selEnd, 2);
  EXPECT_TRUE(model().shownRanges.empty());
  EXPECT_TRUE(host().alerts().empty());
  // Not linked, or linked to a box that is gone: nothing is shown.
  EXPECT_EQ(DynamicContent::ShowDynamicContent(outside_.get(), items_[1]), 0);
  // The item keeps its link while the box is gone, which is a different path from the item that
  // was never linked.
  model().removeBox(b.ref);
  EXPECT_EQ(DynamicContent::ShowDynamicContent(outside_.get(), items_[0]), 0);
}

TEST_F(LinkDisplay, ShowingOlderMarkedTextSelectsItAndTellsWhenItDoesNotFit) {
  const long index = Workspace();
  for (bool fits : {true, false}) {
    SCOPED_TRACE(fits);
    // The longer text puts XY past the 20 characters the box can show; the shorter one keeps the
    // unmarked text well inside.
    vfhost::Box& b = model().addTextBox(*layout_, "ab" + std::string(fits ? 4 : 40, 'x') + "XYcd");
    b.layoutChars = 20;  // one line: the story overflows the box at 20
    b.layoutLines = 1;
    Link(items_[0], b, 0, 1);  // the box is found through its placeholder
    // Searched for only after linking, since the two boundary characters move the text: in
    // "[a]bxxxxXYcd" XY is at 8, not 6.
    const int32_t xy = int32_t(Text(b).find("XY"));
    // The end marker goes in first; inserting the begin marker earlier would shift the place where
    // the end belongs.
    model().insertOwned(*b.story, xy + 2, Marker(index, items_[0]->GetID(), false), HIDDENID_XML);
    model().insertOwned(*b.story, xy, Marker(index, items_[0]->GetID(), true), HIDDENID_XML);
    model().shownRanges.clear();
    host().alerts().clear();
    host().alertAnswers().push_back(1);
    EXPECT_EQ(DynamicContent::ShowDynamicContent(outside_.get(), items_[0]), 1);
    // The selection starts behind the begin marker and covers the two characters XY, without
    // either marker.
    const int32_t content = xy + int32_t(kLegacyMarkerLength);
    EXPECT_EQ(b.story->selStart, content);
    EXPECT_EQ(b.story->selEnd, content + 2);
    EXPECT_EQ(model().shownRanges, (std::vector<vfhost::Model::ShownRange>{{b.ref, content, content + 2}}));
    EXPECT_EQ(ad::adsystem_1886(), 1);
    ASSERT_EQ(host().alerts().size(), fits ? 0u : 1u);
    if (!fits) {
      EXPECT_EQ(host().alerts()[0].id, 26400);
      EXPECT_EQ(host().alerts()[0].texts[0], "This text lies past the end of its box chain and is not visible.");
    }
    // An answer is queued in both passes but used in only one, so the rest is cleared before the
    // next.
    host().alertAnswers().clear();
    model().removeBox(b.ref);
    vfhost::fakes::PlaceholderList().clear();
  }
}

TEST_F(LinkDisplay, ScrollingMakesTheChainBoxOfTheSelectionCurrent) {
  vfhost::Box& first = model().addTextBox(*layout_, "0123456789abcdefghij");
  vfhost::Box& second = model().addTextBox(*layout_, "");
  model().chain(first, second);
  // Both boxes share one story of twenty characters: the first shows 0 to 9 and the second begins
  // at 10. A selection at 12 therefore belongs to the second box, although the first was current.
  second.textStart = 10;
  struct Case {
    int32_t start, end, box;
  } cases[] = {{3, 5, first.ref}, {12, 15, second.ref}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    first.story->selStart = c.start;
    first.story->selEnd = c.end;
    model().currentBox = first.ref;
    model().shownRanges.clear();
    DynamicContent::ScrollDynamicContent();
    EXPECT_EQ(model().currentBox, c.box);
    EXPECT_EQ(model().shownRanges, (std::vector<vfhost::Model::ShownRange>{{c.box, c.start, c.end}}));
  }
}

// Adds a story with several links and a way to edit its text behind the items' backs.
class Sync : public LinkDisplay {
 protected:
  // Three items linked to "abc", "def" and "ghi" of one story.
  vfhost::Box& ThreeLinks() {
    // The fourth item is left unlinked, for the tests that need such a one.
    Workspace(4);
    vfhost::Box& b = model().addTextBox(*layout_, "abc def ghi");
    Link(items_[0], b, 0, 3);
    // Each link adds two characters ahead of the next word: "def" moves from 4 to 6, and "ghi"
    // from 8 to 12.
    Link(items_[1], b, 6, 9);
    Link(items_[2], b, 12, 15);
    EXPECT_EQ(Text(b), "[abc] [def] [ghi]");
    return b;
  }
  void Insert(vfhost::Box& b, int32_t at, const std::string& s) {
    model().insertText(*b.story, at, s.data(), int32_t(s.size()));
  }
};

TEST_F(Sync, DifferingItemsAreUpdatedOrMarkedBrokenByTheOneAnswer) {
  struct Case {
    uint8_t withoutAsking;
    // Answer 1 takes over the layout's text; answer 2 keeps the items' text and marks their links
    // broken.
    int32_t answer;  // 0: not asked
    bool broken;
  } cases[] = {{1, 0, false}, {0, 1, false}, {0, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.withoutAsking) + "/" + std::to_string(c.answer));
    vfhost::Box& b = ThreeLinks();
    // The later place is edited first, so the insertion at 2 cannot shift the one at 14.
    Insert(b, 14, "!");  // "[abc] [def] [g!hi]"
    Insert(b, 2, "?");   // "[a?bc] [def] [g!hi]"
    // This item's text still agrees with the layout, so its link has to be mended whichever answer
    // is given.
    items_[1]->SetBrokenLink(true);
    host().alerts().clear();
    if (c.answer) host().alertAnswers().push_back(c.answer);
    SyncXMLWorkspaceContent run(c.withoutAsking);
    // True means that content was updated. Marking links broken gives false, and so does the
    // mended link alone.
    EXPECT_EQ(run.SyncContent(outside_.get()), !c.broken);
    // Two items differ, yet the question is put once and its answer holds for both.
    EXPECT_EQ(host().alerts().size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(host().alerts()[0].id, 25300);
    }
    EXPECT_EQ(Content(items_[0]), c.broken ? "abc" : "a?bc");
    EXPECT_EQ(Content(items_[2]), c.broken ? "ghi" : "g!hi");
    EXPECT_EQ(items_[0]->IsBrokenLink(), c.broken);
    EXPECT_EQ(items_[2]->IsBrokenLink(), c.broken);
    // The same text is taken again and the link is whole.
    EXPECT_EQ(Content(items_[1]), "def");
    EXPECT_FALSE(items_[1]->IsBrokenLink());
    EXPECT_NE(items_[1]->GetTagContentRun(), nullptr);
    // The items count as synchronised after either outcome, the unlinked one included.
    for (XMLItem* i : items_) EXPECT_TRUE(i->IsContentSync());
    EXPECT_EQ(run.SyncXMLItemContent(items_[3]), SyncXMLWorkspaceContent::kSyncNotLinked);
    host().alertAnswers().clear();
    model().removeBox(b.ref);
    vfhost::fakes::PlaceholderList().clear();
  }
}

TEST_F(Sync, ItemResultsTellWhatWasFound) {
  vfhost::Box& b = ThreeLinks();
  vfhost::Box& pict = model().addPictureBox(*layout_);
  pict.pictureData = 1;
  pict.pictureFile = "Disk:Pictures:a.tif";
  long index = -1;
  // A picture is linked as a whole box, by layout number and box reference without a text range,
  // and its content is the file's path.
  ASSERT_TRUE(DynamicContent::InsertDCInfo(outside_.get(), items_[3], layout_->number, pict.ref, &index));
  SetContent(items_[3], "Disk:Pictures:a.tif");
  SyncXMLWorkspaceContent run(1);
  EXPECT_FALSE(run.SyncContent(outside_.get()));  // all the same
  // SetContent changes the item alone, so the difference lies on the workspace's side this time,
  // not the layout's.
  SetContent(items_[1], "");  // empty beside "def": different
  EXPECT_EQ(run.SyncXMLItemContent(items_[0]), SyncXMLWorkspaceContent::kSyncSame);
  EXPECT_EQ(run.SyncXMLItemContent(items_[1]), SyncXMLWorkspaceContent::kSyncUpdated);
  EXPECT_EQ(Content(items_[1]), "def");
  EXPECT_EQ(run.SyncXMLItemContent(items_[3]), SyncXMLWorkspaceContent::kSyncSame);
  pict.pictureFile = "Disk:Pictures:b.tif";
  EXPECT_EQ(run.SyncXMLItemContent(items_[3]), SyncXMLWorkspaceContent::kSyncUpdated);
  EXPECT_EQ(Content(items_[3]), "Disk:Pictures:b.tif");
  EXPECT_EQ(items_[3]->GetTagContentType(), 2);
  // A record of another item on the placeholder is not this item's link.
  const int32_t id = items_[0]->GetID();
  // Emptied first, so that text wrongly taken from the placeholder would show. With ID 99 the item
  // no longer matches the record, which still names the old ID.
  SetContent(items_[0], "");
  items_[0]->SetID(99);
  EXPECT_EQ(run.SyncXMLItemContent(items_[0]), SyncXMLWorkspaceContent::kSyncSame);
  EXPECT_EQ(Content(items_[0]), "");
  items_[0]->SetID(id);
  // The items stay linked while their box is gone, and that is reported apart from an item that
  // has no link.
  model().removeBox(b.ref);
  EXPECT_EQ(run.SyncXMLItemContent(items_[2]), SyncXMLWorkspaceContent::kSyncNoBox);
  // The run was made with 1, so even the differing items raise no question.
  EXPECT_TRUE(host().alerts().empty());
}

TEST_F(Sync, AnOlderWorkspaceKeepsItsProperlyNestedLinksAsPlaceholders) {
  const long index = Workspace(5);
  // a B0 x B1 y E1 z E0 b B2 p B3 q E2 r E3 c, a foreign pair around "c", and
  // one plug-in character after each of the first three end markers.
  std::string text = "axyzbpqrc";
  vfhost::Box& b = model().addTextBox(*layout_, text);
  struct Mark {
    int32_t at;  // in the marker-free text
    // An index into items_; the item's real ID is put in when the marker is written.
    long id;
    bool begin;
    long workspace;
  };
  const long foreign = index + 7;
  // Item 1 lies inside item 0, [2, 3) within [1, 4). Items 2 and 3 cross, [5, 7) against [6, 8),
  // so they cannot both become nested placeholders.
  const Mark marks[] = {{1, 0, true, index},  {2, 1, true, index},  {3, 1, false, index}, {4, 0, false, index},
                        {5, 2, true, index},  {6, 3, true, index},  {7, 2, false, index}, {8, 3, false, index},
                        {8, 4, true, foreign}, {9, 4, false, foreign}};
  // Going backwards keeps the positions still to come valid. At equal positions the mark listed
  // first ends up in front, so item 3's end precedes the foreign begin at 8.
  for (auto m = std::rbegin(marks); m != std::rend(marks); ++m) {
    // Inserted before the marker at the same position, so it ends up right behind it.
    if (!m->begin && m->workspace == index && m->id <= 2) model().insertOwned(*b.story, m->at, "\x04", PLUGINID_XML);
    model().insertOwned(*b.story, m->at, Marker(m->workspace, items_[size_t(m->id)]->GetID(), m->begin), HIDDENID_XML);
  }
  long projectIndex = -1;
  // The project is registered in the workspace's pool first, because the older link data stores
  // its index together with the box's unique ID.
  outside_->GetXRefPool()->RegisterExternal(*GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1)->GetSelf(), projectIndex);
  // The fifth item gets no link data; it serves only for the foreign pair.
  for (int i = 0; i < 4; ++i) {
    items_[size_t(i)]->SetContentLinkData(int32_t(projectIndex), b.uniqueId);
    items_[size_t(i)]->SetContentLink(true);
  }
  SetContent(items_[1], "y");
  // The old version number makes the run convert the links; the conversion raises it to
  // 0x00010200.
  outside_->SetDocVersion(0x00010000);
  // The conversion notice is shown even though the run does not ask about differing items, so it
  // needs an answer.
  host().alertAnswers().push_back(1);
  DynamicContent::deleteMarkers = 0;
  SyncXMLWorkspaceContent run(1);
  run.SyncContent(outside_.get());
  EXPECT_EQ(outside_->GetDocVersion(), 0x00010200);
  EXPECT_EQ(DynamicContent::deleteMarkers, 1);
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 25500);
  EXPECT_TRUE(host().alerts()[0].filtered);
  EXPECT_EQ(host().alerts()[0].texts[0], "This workspace links layout text in an older way. Its links are converted.");
  // Only the foreign pair's markers are left.
  EXPECT_EQ(Text(b), "a[x[y]z]b[pq]r" + Marker(foreign, items_[4]->GetID(), true) + "c" +
                         Marker(foreign, items_[4]->GetID(), false));
  auto& list = vfhost::fakes::PlaceholderList();
  ASSERT_EQ(list.size(), 3u);
  struct Want {
    // Ranges count in "a[x[y]z]b[pq]r" and include the boundaries: item 0 runs from its bracket at
    // 1 to just past the one at 7, and item 2 from 9 to 13.
    size_t item;
    int32_t start, end;
  } wants[] = {{0, 1, 8}, {1, 3, 6}, {2, 9, 13}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.item);
    XMLItem* item = items_[w.item];
    // Found by placeholder ID, so the order in which the links were converted does not matter.
    auto p = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.id == item->GetPhID(); });
    ASSERT_NE(p, list.end());
    EXPECT_EQ(p->start, w.start);
    EXPECT_EQ(p->end, w.end);
    // The placeholder must carry exactly one record, byte for byte, naming the workspace's index
    // and the item.
    DCInfo d;
    d.xrefIndex = int32_t(index);
    d.xmlID = item->GetID();
    uint8_t bytes[DCInfo::kSize];
    d.Write(bytes);
    EXPECT_EQ(p->aux, std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  }
  EXPECT_EQ(items_[3]->GetPhID(), 0xFFFFFFFFu);  // its link crossed item 2's
  // The converted links are synchronised in the same run.
  EXPECT_EQ(Content(items_[0]), "x[y]z");
  EXPECT_EQ(Content(items_[1]), "y");
  EXPECT_EQ(Content(items_[2]), "pq");
  EXPECT_TRUE(outside_->IsContentDirty());
}

// An end marker that no open link matches goes alone: the links open
// around it are converted still.
TEST_F(Sync, AStrayEndMarkerLeavesTheOpenLinks) {
  const long index = Workspace(5);
  // a B0 x B1 y E2 E1 z E0 b, where nothing began item 2's link.
  vfhost::Box& b = model().addTextBox(*layout_, "axyzb");
  struct Mark {
    int32_t at;
    long id;
    bool begin;
  };
  // Both end markers stand at 3, and the backward insertion puts item 2's in front of item 1's.
  // The stray end is thus met while items 0 and 1 are both open.
  const Mark marks[] = {{1, 0, true}, {2, 1, true}, {3, 2, false}, {3, 1, false}, {4, 0, false}};
  for (auto m = std::rbegin(marks); m != std::rend(marks); ++m)
    model().insertOwned(*b.story, m->at, Marker(index, items_[size_t(m->id)]->GetID(), m->begin), HIDDENID_XML);
  long projectIndex = -1;
  outside_->GetXRefPool()->RegisterExternal(*GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1)->GetSelf(), projectIndex);
  // Item 2 also claims an older link, so it is the text, not the item, that lacks a beginning.
  for (int i = 0; i < 3; ++i) {
    items_[size_t(i)]->SetContentLinkData(int32_t(projectIndex), b.uniqueId);
    items_[size_t(i)]->SetContentLink(true);
  }
  outside_->SetDocVersion(0x00010000);
  host().alertAnswers().push_back(1);
  SyncXMLWorkspaceContent run(1);
  run.SyncContent(outside_.get());
  // The stray marker is removed from the text along with the matched ones.
  EXPECT_EQ(Text(b), "a[x[y]z]b");
  EXPECT_EQ(vfhost::fakes::PlaceholderList().size(), 2u);
  EXPECT_NE(items_[0]->GetPhID(), 0xFFFFFFFFu);
  EXPECT_NE(items_[1]->GetPhID(), 0xFFFFFFFFu);
  EXPECT_EQ(items_[2]->GetPhID(), 0xFFFFFFFFu);
}

TEST_F(Sync, AnOlderPictureSlugBecomesABoxPlaceholder) {
  const long index = Workspace(2);
  vfhost::Box& pict = model().addPictureBox(*layout_);
  // Writes a number as four bytes, highest first: 2 becomes 0, 0, 0, 2. The slug built with it
  // holds a four-byte head, the number of pairs, then a workspace index and an item ID for each
  // pair. The head is given its length because it contains a zero byte.
  auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  (*model().slugs(pict.slugs))[kDynamicContentUpdateBoxSlugID] =
      std::string("\1\1\0\2", 4) + be(2) + be(uint32_t(index)) + be(uint32_t(items_[0]->GetID())) +
      be(uint32_t(index + 3)) + be(uint32_t(items_[1]->GetID()));
  long projectIndex = -1;
  outside_->GetXRefPool()->RegisterExternal(*GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1)->GetSelf(), projectIndex);
  // Both items claim the older link, but the slug's second pair names another workspace index, so
  // only the first item can get the placeholder.
  for (XMLItem* i : items_) {
    i->SetContentLinkData(int32_t(projectIndex), pict.uniqueId);
    i->SetContentLink(true);
  }
  outside_->SetDocVersion(0x00010000);
  host().alertAnswers().push_back(1);
  SyncXMLWorkspaceContent run(1);
  run.SyncContent(outside_.get());
  // The old slug is removed once its records have moved to the placeholder.
  EXPECT_EQ(model().slugs(pict.slugs)->count(kDynamicContentUpdateBoxSlugID), 0u);
  ASSERT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
  EXPECT_EQ(vfhost::fakes::PlaceholderList()[0].type, 1);
  EXPECT_EQ(vfhost::fakes::PlaceholderList()[0].aux.size(), 20u);  // both pairs
  EXPECT_EQ(items_[0]->GetPhID(), vfhost::fakes::PlaceholderList()[0].id);
  EXPECT_EQ(items_[1]->GetPhID(), 0xFFFFFFFFu);  // the second pair is another workspace's
}

}  // namespace
