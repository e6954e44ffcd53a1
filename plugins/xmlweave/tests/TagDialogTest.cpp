// The tag dialogs in a workspace window: which tags each offers by the DTD,
// the sequences they insert, which deletions they allow, the preview of a
// choice, the dialog itself and the context menu's tag entries; and, as the
// independent check, xmllint's validation of the standalone export after
// every offered insertion and deletion.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "UndoKit.h"
#include "carbonlite/Menus.h"
#include "carbonlite/Quickdraw.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Menus.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/InsertTagDialog.h"
#include "xmlweave/Undo.h"
#include "xmlweave/XMLExport.h"

namespace {

using vfhost::dialogs;

std::string Name(const U16String* n) {
  if (!n) return {};
  U16String c(*n);
  c.ToEncoding(U16String::kDefault);
  return std::string(reinterpret_cast<const char*>(c.GetStrStart()), size_t(c.BytesLen()));
}

// An item as the tables write it: its element name, or #c, #pi, #t, #cd.
std::string Show(uint8_t type, const U16String* name) {
  switch (type) {
    case kXMLElement: return Name(name);
    case kXMLComment: return "#c";
    case kXMLPI: return "#pi";
    case kXMLPCDATA: return "#t";
    case kXMLCDATA: return "#cd";
    default: return "?";
  }
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

std::string Offered(InsertTagDialog& d) {
  std::vector<std::string> v;
  for (const InsertionData& e : *d.GetSelectionList())
    v.push_back(Show(e.GetTagType(), e.GetElement() ? e.GetElement()->GetName() : nullptr));
  return Join(v);
}

std::string Kids(const XMLItem* parent) {
  std::vector<std::string> v;
  for (XMLItem* c = parent->GetChildItem(); c; c = c->GetNext()) v.push_back(Show(c->GetItemType(), c->GetTagName()));
  return Join(v);
}

enum Kind { kChild, kBefore, kAfter, kReplace, kDelete };

std::unique_ptr<InsertTagDialog> Make(Kind k, Doc* d) {
  switch (k) {
    case kChild: return std::make_unique<InsertChildTagDialog>(d);
    case kBefore: return std::make_unique<InsertTagBeforeDialog>(d);
    case kAfter: return std::make_unique<InsertTagAfterDialog>(d);
    case kReplace: return std::make_unique<ReplaceTagDialog>(d);
    default: return std::make_unique<DeleteTagDialog>(d);
  }
}

class TagDialogs : public xmltest::WorkspaceTest {
 protected:
  // A workspace of root r with the content model given; a, b, c, d, e are
  // empty elements unless the declarations say otherwise. The reader takes
  // valid files only: the children listed in `drop` (indexes) are removed
  // after, to reach content the DTD refuses.
  Doc* Workspace(const std::string& model, const std::string& children, const std::string& more = "",
                 std::vector<int> drop = {}) {
    std::string decls = "<!ELEMENT r " + model + ">" + more;
    for (const char* n : {"a", "b", "c", "d", "e"})
      if (more.find(std::string("<!ELEMENT ") + n + " ") == std::string::npos)
        decls += std::string("<!ELEMENT ") + n + " EMPTY>";
    Doc* d = Open("<?xml version=\"1.0\"?><!DOCTYPE r [" + decls + "]><r>" + children + "</r>",
                  "w" + std::to_string(++opened_) + ".xml");
    std::sort(drop.rbegin(), drop.rend());
    ad::adfdcore_2084(d->GetDlgID());
    for (int i : drop) {
      XMLItem* item = Child(d->GetXML()->GetXMLRoot(), i);
      d->GetTreeControl()->DeleteRow(RowOf(item), 0);
      d->GetXML()->DestroyXMLItem(item);
    }
    ad::adfdcore_2085(0);
    return d;
  }
  // The preview's rows, indented by depth, "+" after a checked entry's text.
  static std::vector<std::string> PreviewRows(InsertTagDialog& dialog) {
    std::vector<std::string> rows;
    std::function<void(TCRow*, int)> walk = [&](TCRow* row, int depth) {
      for (; row; row = row->GetNextSiblingRow()) {
        auto* e = reinterpret_cast<InsertionData*>(row->GetAuxData());
        auto* cell = dynamic_cast<TCColumnString*>(row->GetColumn(dialog.GetTextCellID()));
        std::string text =
            cell && cell->mText ? std::string(reinterpret_cast<char*>(cell->mText + 1), cell->mText[0]) : "";
        rows.push_back(std::string(size_t(depth) * 2, ' ') + text + (e && e->IsChecked() ? "+" : ""));
        walk(row->GetChildRow(), depth + 1);
      }
    };
    walk(dialog.GetPreviewTree()->GetRootRow(), 0);
    return rows;
  }
  // Selects the item's row (null: the root) as a click does.
  void Select(Doc* d, XMLItem* item) {
    ad::adfdcore_2084(d->GetDlgID());
    d->GetTreeControl()->SelectRow(RowOf(item));
    ad::adfdcore_2085(0);
  }
  static InsertionData* Entry(InsertTagDialog& dialog, const std::string& shown) {
    for (InsertionData& e : *dialog.GetSelectionList())
      if (Show(e.GetTagType(), e.GetElement() ? e.GetElement()->GetName() : nullptr) == shown) return &e;
    return nullptr;
  }
  // The standalone export as xmllint reads it.
  std::string Export(Doc* d, const std::string& name) {
    const std::string path = disk() + "/" + name;
    XMLExport e(d->GetXML(), 121, XMLExport::kOptStandalone, 0, 0);
    Handle h = e.GetExportHandle();
    EXPECT_TRUE(h);
    if (h) {
      std::ofstream(path, std::ios::binary).write(*h, GetHandleSize(h) - 1);
      DisposeHandle(h);
    }
    return path;
  }
  static std::string Lint(const std::string& files) {
    int rc = -1;
    std::string out = xmltest::Shell("xmllint --valid --noout " + files, &rc);
    if (rc != 0 && out.empty()) out = "xmllint failed";
    return out;
  }
  // Tags the first six characters of a new current box's text with the item.
  void LinkToText(Doc* d, XMLItem* item) {
    vfhost::Box& box = model().addTextBox(*layout_, "linked text");
    box.story->selStart = 0;
    box.story->selEnd = 6;
    model().currentBox = box.ref;
    ASSERT_EQ(d->TagCurrentTextRange(item, 0), 1);
  }
  int opened_ = 0;
};

// Model and children, the item the dialog works on (index among r's
// children, -1 for r), what it offers, the choice and r's children after.
TEST_F(TagDialogs, OfferAndInsertWhatTheContentModelAllows) {
  struct Row {
    const char* what;
    std::string model, children;
    std::vector<int> drop;
    int at;
    Kind kind;
    std::string offered, choice, after;
  };
  const std::vector<Row> rows = {
      {"before b in (a, b): a, from the first set", "(a, b)", "<a/><b/>", {0}, 0, kBefore, "#c #pi a", "a", "a b"},
      {"after a in (a, b, c) with c: b alone", "(a, b, c)", "<a/><b/><c/>", {1}, 0, kAfter, "#c #pi b", "b", "a b c"},
      {"after a in (a, b, c): b, then c to end", "(a, b, c)", "<a/><b/><c/>", {1, 2}, 0, kAfter, "#c #pi b", "b",
       "a b c"},
      {"after a leading comment: a, before b", "(a, b)", "<!--x--><a/><b/>", {1}, 0, kAfter, "#c #pi a", "a", "#c a b"},
      {"child of ANY: every element in DTD order", "ANY", "", {}, -1, kChild, "#c #pi #t #cd r a b c d e", "c", "c"},
      {"child of an EMPTY element: nothing", "(a)", "<a/>", {}, 0, kChild, "", "", "a"},
      {"child of a sequence: the chain to its end", "(a, b, c?)", "<a/><b/>", {0, 1}, -1, kChild, "#c #pi a", "a",
       "a b"},
      {"mixed content: text and CDATA too", "(#PCDATA | a)*", "<a/>", {}, 0, kAfter, "#c #pi #t #cd a", "#t", "a #t"},
      {"replace by a tag the next may follow", "(e?, (a | b), c)", "<a/><c/>", {}, 0, kReplace, "e a b", "b", "b c"},
      {"replace strikes out until the content can end", "((a, c) | (b, d))", "<a/><c/>", {}, 0, kReplace, "a b", "b",
       "b d"},
      {"a comment is replaced by non-elements only", "(a)", "<!--x--><a/>", {}, 0, kReplace, "#c #pi", "#pi",
       "#pi a"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Doc* d = Workspace(r.model, r.children, "", r.drop);
    XMLItem* root = d->GetXML()->GetXMLRoot();
    Select(d, r.at < 0 ? root : Child(root, r.at));
    std::unique_ptr<InsertTagDialog> dialog = Make(r.kind, d);
    EXPECT_EQ(Offered(*dialog), r.offered);
    if (!r.choice.empty()) {
      InsertionData* e = Entry(*dialog, r.choice);
      ASSERT_NE(e, nullptr);
      dialog->CreateSelectedTagList(e);
      if (r.kind == kReplace)
        CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceActionUndoData::kReplaceTags, *dialog);
      else
        dialog->InsertTags(1);
    }
    EXPECT_EQ(Kids(root), r.after);
    EXPECT_EQ(Join([&] {
                std::vector<std::string> v;
                for (XMLItem* i : RowItems(root)) v.push_back(Show(i->GetItemType(), i->GetTagName()));
                return v;
              }()),
              r.after);
    dialog.reset();
    d->Close(Doc::kCloseNoAsk);
  }
}

// The deletion rule: the delete entry exists only when what is left stays
// valid; the siblings that must go with the item go too.
TEST_F(TagDialogs, DeleteOnlyWhatLeavesTheContentValid) {
  struct Row {
    std::string model, children;
    int at;
    bool offered;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"(a, b?)", "<a/><b/>", 1, true, "a"},
      {"(a, b?)", "<a/><b/>", 0, false, "a b"},
      {"(a?, b*)", "<a/><b/><b/>", 0, true, "b b"},
      {"(a, b*)", "<a/><b/><b/>", 0, false, "a b b"},
      {"(a, (b, c)?)", "<a/><b/><!--x--><c/>", 1, true, "a #c"},
      {"(a, b?)", "<a/><!--x--><b/>", 1, true, "a b"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model + " " + r.children + " at " + std::to_string(r.at));
    Doc* d = Workspace(r.model, r.children);
    XMLItem* root = d->GetXML()->GetXMLRoot();
    Select(d, Child(root, r.at));
    {
      DeleteTagDialog dialog(d);
      EXPECT_EQ(!dialog.GetSelectionList()->empty(), r.offered);
      if (r.offered) CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceActionUndoData::kDeleteTags, dialog);
    }
    EXPECT_EQ(Kids(root), r.after);
    // Nothing linked went: no undo record.
    EXPECT_EQ(Records(), 0u);
    d->Close(Doc::kCloseNoAsk);
  }
}

// The preview of a new tag: its required children, optional particles left
// out, a choice's first valid alternative, a recursive element not
// expanded again; a replace shows the replaced items struck out.
TEST_F(TagDialogs, ThePreviewShowsRequiredChildrenAndStruckOutItems) {
  Doc* d = Workspace("(s?)", "",
                     "<!ELEMENT s (a, b?, (c | d), e*, s?, t)><!ELEMENT t (a, (t | c))>");
  Select(d, d->GetXML()->GetXMLRoot());
  InsertChildTagDialog dialog(d);
  ASSERT_EQ(Offered(dialog), "#c #pi s");
  std::vector<std::string> rows;
  dialogs().script(22200, {vfhost::pick(4, 2), vfhost::act([&](vfhost::Dialog&) {
                             ASSERT_NE(dialog.GetPreviewTree(), nullptr);
                             rows = PreviewRows(dialog);
                           }),
                           vfhost::cancel()});
  EXPECT_EQ(dialog.ShowDialog(), 1);
  // Under t, t itself is being expanded: its choice's c stands in.
  EXPECT_EQ(Join(rows), "r   s+     a+     c+     t+       a+       c+");
  EXPECT_TRUE(d->GetXML()->GetXMLRoot()->GetChildItem() == nullptr);
  EXPECT_EQ(InsertTagDialog::itemPrevSel, -1);
}

TEST_F(TagDialogs, ThePreviewOfSingleParticleModelsShowsEachRequiredChildOnce) {
  struct Row {
    int line;  // of the offered list "#c #pi #t #cd a b p q s"
    const char* rows;
  } rows[] = {{4, "r   a+"}, {5, "r   b+"}, {6, "r   p+     a+"}, {7, "r   q+"}, {8, "r   s+     t+"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rows);
    Doc* d = Workspace("(#PCDATA | a | b | p | q | s)*", "",
                       "<!ELEMENT b (c)?><!ELEMENT c (a)*><!ELEMENT p (a)+><!ELEMENT q (a)?><!ELEMENT s (t)>"
                       "<!ELEMENT t (a)*>");
    Select(d, d->GetXML()->GetXMLRoot());
    InsertChildTagDialog dialog(d);
    ASSERT_EQ(Offered(dialog), "#c #pi #t #cd a b p q s");
    std::vector<std::string> shown;
    dialogs().script(22200, {vfhost::pick(4, row.line), vfhost::act([&](vfhost::Dialog&) {
                               ASSERT_NE(dialog.GetPreviewTree(), nullptr);
                               shown = PreviewRows(dialog);
                             }),
                             vfhost::cancel()});
    EXPECT_EQ(dialog.ShowDialog(), 1);
    EXPECT_EQ(Join(shown), row.rows);
    d->Close(Doc::kCloseNoAsk);
  }
}

TEST_F(TagDialogs, ReplacePreviewStrikesOutTheReplacedItems) {
  Doc* d = Workspace("((a, c) | (b, d))", "<a/><c/>");
  XMLItem* root = d->GetXML()->GetXMLRoot();
  Select(d, Child(root, 0));
  ReplaceTagDialog dialog(d);
  std::vector<std::string> rows;
  dialogs().script(22200, {vfhost::pick(4, 1), vfhost::act([&](vfhost::Dialog&) {
                             for (TCRow* r = dialog.GetPreviewTree()->GetRootRow()->GetChildRow(); r;
                                  r = r->GetNextSiblingRow()) {
                               auto* cell = dynamic_cast<TCColumnString*>(r->GetColumn(dialog.GetTextCellID()));
                               ASSERT_NE(cell, nullptr);
                               rows.push_back(std::string(reinterpret_cast<char*>(cell->mText + 1), cell->mText[0]) +
                                              ((cell->mFace & 0x200) ? "~" : ""));
                             }
                           }),
                           vfhost::ok()});
  EXPECT_EQ(dialog.ShowDialog(), 2);
  EXPECT_EQ(Join(rows), "b d a~ c~");
  ASSERT_EQ(dialog.GetReplacedList()->size(), 2u);
}

// Replacing a linked item is one undo step: undo brings the item back and
// takes the new one away, redo the other way round.
TEST_F(TagDialogs, ReplacingALinkedItemIsUndoneAsOneAction) {
  Doc* d = Workspace("(x | y)", "<x>Old</x>", "<!ELEMENT x (#PCDATA)><!ELEMENT y (#PCDATA)>");
  XMLItem* root = d->GetXML()->GetXMLRoot();
  ASSERT_NO_FATAL_FAILURE(LinkToText(d, Child(root, 0)));
  ASSERT_TRUE(Child(root, 0)->IsContentLinked());
  const long id = Child(root, 0)->GetID();
  const size_t before = Records();
  Select(d, Child(root, 0));
  {
    ReplaceTagDialog dialog(d);
    ASSERT_EQ(Offered(dialog), "x y");
    handleSelectedItem(d->GetTreeControl(), &dialog, 2, dialog.GetSelectionList(), 3, 1);
  }
  EXPECT_EQ(Kids(root), "y");
  EXPECT_EQ(Records(), before + 1);
  ASSERT_EQ(vfhost::host().undo(), 1);
  EXPECT_EQ(Kids(root), "x");
  EXPECT_EQ(Child(root, 0)->GetID(), id);
  ASSERT_EQ(vfhost::host().redo(), 1);
  EXPECT_EQ(Kids(root), "y");
}

// A deletion taking two neighbours with it comes back in its order.
TEST_F(TagDialogs, UndoingADeletionPutsTheRemovedNeighboursBackInOrder) {
  Doc* d = Workspace("(e?, (b, c)?, a)", "<b>Old</b><c/><a/>", "<!ELEMENT b (#PCDATA)>");
  XMLItem* root = d->GetXML()->GetXMLRoot();
  ASSERT_NO_FATAL_FAILURE(LinkToText(d, Child(root, 0)));
  Select(d, Child(root, 0));
  {
    DeleteTagDialog dialog(d);
    ASSERT_FALSE(dialog.GetSelectionList()->empty());
    CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceActionUndoData::kDeleteTags, dialog);
  }
  EXPECT_EQ(Kids(root), "a");
  ASSERT_EQ(vfhost::host().undo(), 1);
  EXPECT_EQ(Kids(root), "b c a");
  ASSERT_EQ(vfhost::host().redo(), 1);
  EXPECT_EQ(Kids(root), "a");
}

// A deleted item's subtree shows under its row, struck out and checked
// with it; the items that stay are plain.
TEST_F(TagDialogs, DeletePreviewShowsTheRemovedSubtree) {
  Doc* d = Workspace("(x?, a)", "<x><b/><c/></x><a/>", "<!ELEMENT x (b, c)>");
  XMLItem* root = d->GetXML()->GetXMLRoot();
  Select(d, Child(root, 0));
  DeleteTagDialog dialog(d);
  std::vector<std::string> rows;
  std::function<void(TCRow*, int)> walk = [&](TCRow* row, int depth) {
    for (; row; row = row->GetNextSiblingRow()) {
      auto* e = reinterpret_cast<InsertionData*>(row->GetAuxData());
      auto* cell = dynamic_cast<TCColumnString*>(row->GetColumn(dialog.GetTextCellID()));
      ASSERT_NE(cell, nullptr);
      rows.push_back(std::string(size_t(depth) * 2, ' ') +
                     std::string(reinterpret_cast<char*>(cell->mText + 1), cell->mText[0]) +
                     ((cell->mFace & 0x200) ? "~" : "") + (e && e->IsChecked() ? "+" : ""));
      walk(row->GetChildRow(), depth + 1);
    }
  };
  dialogs().script(22200, {vfhost::act([&](vfhost::Dialog&) { walk(dialog.GetPreviewTree()->GetRootRow(), 0); }),
                           vfhost::ok()});
  ASSERT_EQ(dialog.ShowDialog(), 2);
  EXPECT_EQ(Join(rows), "r   x~+     b~+     c~+   a");
  CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceActionUndoData::kDeleteTags, dialog);
  EXPECT_EQ(Kids(root), "a");
}

// The dialog: its title by kind, a line per offered tag holding the entry,
// a selection lost is put back to the remembered line, a double click
// answers whether OK would take it (not in the delete dialog).
TEST_F(TagDialogs, TheDialogListsTheOfferedTagsAndKeepsItsSelection) {
  struct Row {
    Kind kind;
    int at;
    const char* title;
  };
  const Row rows[] = {{kChild, -1, "Insert Child Tag"}, {kBefore, 0, "Insert Tag Before"},
                      {kAfter, 0, "Insert Tag After"}, {kReplace, 0, "Replace Tag"}, {kDelete, 1, "Delete Tag"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.title);
    Doc* d = Workspace("(a, b?, c*)", "<a/><c/>");
    XMLItem* root = d->GetXML()->GetXMLRoot();
    Select(d, r.at < 0 ? root : Child(root, r.at));
    std::unique_ptr<InsertTagDialog> dialog = Make(r.kind, d);
    std::vector<InsertionData>* list = dialog->GetSelectionList();
    ASSERT_FALSE(list->empty());
    const int32_t second = list->size() > 1 ? 1 : 0;
    dialogs().script(22200, {vfhost::act([&](vfhost::Dialog& w) {
                               EXPECT_EQ(w.title, r.title);
                               ASSERT_EQ(w.item(4)->lines.size(), list->size());
                               for (int32_t line = 0; line < int32_t(list->size()); ++line) {
                                 InsertionData* e = nullptr;
                                 const std::vector<uint8_t>& data = w.item(4)->lineData[size_t(line)];
                                 ASSERT_EQ(data.size(), sizeof e);
                                 std::memcpy(&e, data.data(), sizeof e);
                                 EXPECT_EQ(e, &(*list)[size_t(line)]);
                               }
                               EXPECT_EQ(w.item(4)->selected, 0);
                             }),
                             vfhost::pick(4, second), vfhost::pick(4, -1),
                             vfhost::act([&](vfhost::Dialog& w) {
                               EXPECT_EQ(w.item(4)->selected, second);
                               EXPECT_EQ(InsertTagDialog::itemPrevSel, second);
                             }),
                             vfhost::event(4, 22), vfhost::act([&](vfhost::Dialog& w) {
                               EXPECT_EQ(w.answers.back(), r.kind == kDelete ? 0 : 1);
                             }),
                             vfhost::cancel()});
    EXPECT_EQ(dialog->ShowDialog(), 1);
    EXPECT_EQ(Kids(root), "a c");
    dialog.reset();
    d->Close(Doc::kCloseNoAsk);
  }
}

// The context menu: a submenu entry inserts its tag at once, the first
// entry runs the dialog, the delete entry the delete dialog; each as the
// window's tree shows it afterwards.
TEST_F(TagDialogs, TheContextMenuInsertsReplacesAndDeletes) {
  Doc* d = Workspace("(a, b?, c*)", "<a/>");
  XMLItem* root = d->GetXML()->GetXMLRoot();
  const uint16_t first = vfhost::menus().nextCommand;
  auto menu = [&](XMLItem* on, int16_t menuId, int16_t item) {
    Select(d, on);
    if (menuId == 20600)
      cl::test::ScriptPopUp(20600, item);
    else
      cl::test::ScriptPopUp(int16_t(first + menuId), item);
    ClickRow(d, RowOf(on), 0x1000);
  };
  // After a: rows Other…, -, comment, PI, -, b, c (items from 1).
  menu(Child(root, 0), 2, 7);
  EXPECT_EQ(Kids(root), "a c");
  // The dialog of "insert after" on a, its b chosen and accepted.
  dialogs().script(22200, {vfhost::pick(4, 2), vfhost::ok()});
  menu(Child(root, 0), 2, 1);
  EXPECT_EQ(Kids(root), "a b c");
  // Insert before a: a comment.
  menu(Child(root, 0), 1, 3);
  EXPECT_EQ(Kids(root), "#c a b c");
  // The delete dialog removes b, which c may follow.
  dialogs().script(22200, {vfhost::ok()});
  menu(Child(root, 2), 20600, 5);
  EXPECT_EQ(Kids(root), "#c a c");
  EXPECT_EQ(Join([&] {
              std::vector<std::string> v;
              for (XMLItem* i : RowItems(root)) v.push_back(Show(i->GetItemType(), i->GetTagName()));
              return v;
            }()),
            "#c a c");
  // Replace c: its submenu holds elements only (b, c from row 2), and the
  // choice runs as one workspace action.
  menu(Child(root, 2), 3, 3);
  EXPECT_EQ(Kids(root), "#c a b");
}

// The menu's entries as the lists allow: insert child only where a child
// may go, replace where a replacement exists, delete where the rest stays
// valid; before and after always.
TEST_F(TagDialogs, TheContextMenuEnablesTheEntriesTheListsAllow) {
  struct Row {
    std::string model, children, more;
    int at;
    std::vector<bool> entries;  // child, before, after, replace, delete
  };
  const std::vector<Row> rows = {
      {"(a, b?)", "<a/><b/>", "", 1, {false, true, true, true, true}},
      {"(a, b?)", "<a/><b/>", "", 0, {false, true, true, true, false}},
      {"(x)", "<x><a/></x>", "<!ELEMENT x (a*)>", 0, {true, true, true, true, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model + " at " + std::to_string(r.at));
    Doc* d = Workspace(r.model, r.children, r.more);
    XMLItem* on = Child(d->GetXML()->GetXMLRoot(), r.at);
    Select(d, on);
    cl::test::ScriptPopUp(20600, 0);
    const size_t calls = cl::test::PopUpCalls().size();
    ClickRow(d, RowOf(on), 0x1000);
    ASSERT_EQ(cl::test::PopUpCalls().size(), calls + 1);
    ASSERT_FALSE(cl::test::PopUpCalls().empty());
    const std::vector<bool>& shown = cl::test::PopUpCalls().back().enabled;
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(std::vector<bool>(shown.begin(), shown.begin() + 5), r.entries);
    d->Close(Doc::kCloseNoAsk);
  }
}

// The independent check: on deterministic models and valid trees, every
// offered insertion (with its sequence) and every offered deletion leaves
// a tree that xmllint finds valid.
TEST_F(TagDialogs, EveryOfferedChangeLeavesAValidDocument) {
  struct Fixture {
    std::string model, more, children;
  };
  const std::vector<Fixture> fixtures = {
      {"(a, b?, c*)", "", "<a/><c/>"},
      {"(h, (p | l)*, f?)", "<!ELEMENT h (#PCDATA)><!ELEMENT p (#PCDATA | e)*><!ELEMENT l (i+)><!ELEMENT i (p)>"
                            "<!ELEMENT f EMPTY>",
       "<h>T</h><p>x<e/></p><l><i><p/></i></l>"},
      {"(s+)", "<!ELEMENT s (t, (a | b)*, s*)><!ELEMENT t (#PCDATA)>", "<s><t/><a/><s><t/></s></s>"},
      {"(a?, (b, c)+, d)", "", "<b/><c/><d/>"},
      {"(a, (b, c)*, (d, e)?)", "", "<a/><b/><c/>"},
      // Single-particle models, repeated or optional, over an EMPTY element.
      {"(#PCDATA | a | b | p | q | s)*",
       "<!ELEMENT b (c)?><!ELEMENT c (a)*><!ELEMENT p (a)+><!ELEMENT q (a)?><!ELEMENT s (t)><!ELEMENT t (a)*>",
       "<b><c><a/></c></b><p><a/></p><s><t/></s>"},
  };
  std::string files;
  int n = 0;
  for (const Fixture& f : fixtures) {
    // Every item of the fixture, counted in document order.
    Doc* probe = Workspace(f.model, f.children, f.more);
    std::vector<std::vector<int>> paths;
    std::function<void(XMLItem*, std::vector<int>)> collect = [&](XMLItem* item, std::vector<int> path) {
      paths.push_back(path);
      int k = 0;
      for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext(), ++k) {
        std::vector<int> p = path;
        p.push_back(k);
        collect(c, p);
      }
    };
    collect(probe->GetXML()->GetXMLRoot(), {});
    files += " " + Export(probe, "fixture" + std::to_string(n++) + ".xml");
    probe->Close(Doc::kCloseNoAsk);
    auto at = [](Doc* d, const std::vector<int>& path) {
      XMLItem* i = d->GetXML()->GetXMLRoot();
      for (int k : path) i = Child(i, k);
      return i;
    };
    for (const std::vector<int>& path : paths)
      for (Kind kind : {kChild, kBefore, kAfter, kDelete}) {
        size_t entries = 0;
        {
          Doc* d = Workspace(f.model, f.children, f.more);
          Select(d, at(d, path));
          entries = Make(kind, d)->GetSelectionList()->size();
          d->Close(Doc::kCloseNoAsk);
        }
        for (size_t e = 0; e < entries; ++e) {
          Doc* d = Workspace(f.model, f.children, f.more);
          Select(d, at(d, path));
          std::unique_ptr<InsertTagDialog> dialog = Make(kind, d);
          InsertionData& entry = (*dialog->GetSelectionList())[e];
          // Text-like items need content to be valid in no model here.
          if (entry.GetTagType() == kXMLPI) {
            dialog.reset();
            d->Close(Doc::kCloseNoAsk);
            continue;
          }
          if (kind == kDelete) {
            CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceActionUndoData::kDeleteTags, *dialog);
          } else {
            dialog->CreateSelectedTagList(&entry);
            dialog->InsertTags(1);
          }
          dialog.reset();
          files += " " + Export(d, "change" + std::to_string(n++) + ".xml");
          d->Close(Doc::kCloseNoAsk);
        }
      }
  }
  EXPECT_GT(n, 40);
  EXPECT_EQ(Lint(files), "");
}

}  // namespace
