// The articles palette: a floating dialog listing the current document's
// articles with their entries under the expanded ones. Rows are rebuilt
// from the model after every change; each row's record carries its kind and
// the model object it shows.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "articlepal/Articles.h"
#include "articlepal/Globals.h"
#include "articlepal/Palette.h"
#include "articlepal/Undo.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

namespace {

// Shows a document's articles as rows and turns button and list events into changes of the model.
// The host's messages arrive at articlePaletteWap, which sets up the palette's data and passes
// control hits to ControlHit, and from there to an action. An action finds its model object
// through the selected row's record, changes the model, brings the rows into line and updates the
// buttons. Rows hold plain pointers to model objects, so a row must go before anything reads it
// once its object is deleted.
constexpr int32_t kList = kArticleListControl;
constexpr uint32_t kRowDataKey = 0x40000000u;
constexpr uint32_t kTextKey = 0x30000000u;
constexpr int32_t kTextFlags = 0x80;
constexpr uint32_t IconKey(int column) { return 0x49434E30u + uint32_t(column); }  // 'ICN0' + column
constexpr int16_t kRowHeight = 16;

// Made at message 0x80000001 and freed at 0x48000000. It may be null at other messages, or when
// memory ran out, so users test it first.
PaletteData* gPaletteData = nullptr;

// The palette made current for a scope, outside its own messages.
class PaletteCurrent {
 public:
  PaletteCurrent() : on_(gArticlePalXdid != 0) {
    if (on_) ad::adfdcore_2084(gArticlePalXdid);
  }
  ~PaletteCurrent() {
    if (on_) ad::adfdcore_2085(0);
  }
  PaletteCurrent(const PaletteCurrent&) = delete;
  PaletteCurrent& operator=(const PaletteCurrent&) = delete;

 private:
  // Remembered from construction, so that the destructor undoes just what the constructor did even
  // if gArticlePalXdid changes in between.
  bool on_;
};

// Redraw suspended for a scope, resumed on every path out.
class Suspend {
 public:
  Suspend() { ad::adfdctllst_2208(kList, 0); }
  ~Suspend() { ad::adfdctllst_2208(kList, 1); }
  Suspend(const Suspend&) = delete;
  Suspend& operator=(const Suspend&) = delete;
};

int32_t RowCount() {
  int32_t n = 0;
  ad::adfdctllst_2211(kList, &n);
  return n;
}

void DeleteRow(int32_t row) {
  ADWord rec = 0;
  // The record is fetched and released first, as it can no longer be reached through the list once
  // the row is gone.
  if (ad::adfdctllst_2219(kList, row, &rec) == 0 && rec) ad::adxmetalist_2446(rec);
  ad::adfdctllst_2215(kList, row);
}

void DeleteAllRows() {
  // From the last row up, so the numbers of the rows still to be deleted do not shift.
  for (int32_t r = RowCount() - 1; r >= 0; --r) DeleteRow(r);
}

int32_t InsertRow(int32_t at) {
  int32_t line = -1;
  if (ad::adfdctllst_2212(kList, at, &line) != 0) return -1;
  return line;
}

// A fresh record for the row: its data, icons and texts.
void WriteRow(int32_t row, const articlerowrec& data, const int16_t icons[2], const unsigned char* texts[3]) {
  ADWord rec = 0;
  if (ad::adxmetalist_2444(&rec) != 0 || !rec) return;
  ad::adxmetalist_2455(rec, kRowDataKey, 0, &data, int32_t(sizeof data), 0, 0);
  ad::adxmetalist_2471(rec, 0, 0, 0, kRowHeight);
  for (int c = 0; c < 2; ++c)
    if (icons[c] > 0) ad::adxmetalist_2455(rec, IconKey(c), 0, &icons[c], int32_t(sizeof icons[c]), 0, 0);
  for (int c = 0; c < 3; ++c)
    if (texts[c]) ad::adxmetalist_2470(rec, kTextKey, c, kTextFlags, 0, texts[c]);
  // The old record is released only after the new one is in place, so the row does not point at a
  // freed record in between.
  ADWord old = 0;
  ad::adfdctllst_2219(kList, row, &old);
  ad::adfdctllst_2218(kList, row, rec);
  if (old) ad::adxmetalist_2446(old);
}

int32_t GetSelectedRow() {
  int32_t row = -1;
  ad::adfdctllst_2228(kList, &row);
  return row;
}

void Select(int32_t row) { ad::adfdctllst_2224(kList, row); }

void SetState(int16_t control, bool enabled) { SetControlState(control, enabled ? 4 : 2); }

Articles* Shown() { return gPaletteData ? gPaletteData->shown : nullptr; }

// The undo step of a palette action: a compound step of the registered type.
void RecordUndo(Undo* u, int16_t type) {
  // Null comes from a failed allocation; the action then stands without an undo step.
  if (!u) return;
  beginCompoundUndo(type, 0);
  ad::adundo_4482(ad::adundo_4480(ad::adundo_4479(u, PLUGINID_ARTICLES, type)));
}

// A line record holding icons, as picture buttons and cells show them.
ADWord IconList(std::initializer_list<int16_t> icons) {
  ADWord rec = 0;
  if (ad::adxmetalist_2444(&rec) != 0) return 0;
  int column = 0;
  for (int16_t icon : icons) ad::adxmetalist_2455(rec, IconKey(column++), 0, &icon, int32_t(sizeof icon), 0, 0);
  return rec;
}

// Zeroes the caller's variable as well, so a second release of the same list does nothing.
void ReleaseList(ADWord& rec) {
  if (rec) ad::adxmetalist_2446(rec);
  rec = 0;
}

// Does nothing harmful when there is no data, so the create message can call it before it makes a
// fresh set.
void FreePaletteData() {
  if (gPaletteData) {
    ReleaseList(gPaletteData->normalFind);
    ReleaseList(gPaletteData->linkedFind);
    ReleaseList(gPaletteData->triangles);
  }
  delete gPaletteData;
  gPaletteData = nullptr;
}

// Laid out as the host passes it with a list hit; the first eight bytes are not read here.
struct ClickRecord {
  uint8_t host0[8];
  int32_t row;
  int32_t column;
  int16_t value;
};

struct RowClickedNotice {
  ADCallbackHeader header;
  int32_t list;
  int32_t row;
  int32_t position;
  // The receivers' answer: HandleClick sends it as 0 and reads it back after the notice.
  uint8_t handled;
};

}  // namespace

PaletteData* getPaletteData() { return gArticlePalXdid ? gPaletteData : nullptr; }

void SetControlState(int16_t control, int32_t state) {
  int32_t now = 0;
  ad::adfdcore_2130(control, &now);
  if (now != state) ad::adfdcore_2131(control, state);
}

// True promises a non-null object, so callers use it without a test of their own. A row of -1
// gives false, so the result of GetSelectedRow can be passed in directly.
bool GetRowData(int32_t row, articlerowrec* out) {
  ADWord rec = 0;
  if (row < 0 || ad::adfdctllst_2219(kList, row, &rec) != 0 || !rec) return false;
  return ad::adxmetalist_2452(rec, 0, 0, int32_t(sizeof *out), out) == 0 && out->object;
}

bool GetSelectedRowData(articlerowrec* out) { return GetRowData(GetSelectedRow(), out); }

// ---- What a box row shows, read back from its line record.

// The host's line records give back their texts and row data, not their
// icons, so the icon is the one the row's entry shows.
bool ArticleBox::GetIconIDFromRow(int32_t row, int16_t* icon) {
  articlerowrec d{};
  if (!GetRowData(row, &d) || d.kind != 1) return false;
  *icon = static_cast<const ArticleBox*>(d.object)->GetDisplayIconID();
  return true;
}

bool ArticleBox::GetAbbrevBoxNameFromRow(int32_t row, int16_t limit, unsigned char* out) {
  ADWord rec = 0;
  return ad::adfdctllst_2219(kList, row, &rec) == 0 && ad::adxmetalist_2477(rec, kTextKey, 0, out, limit) == 0;
}

bool ArticleBox::GetAbbrevContentFromRow(int32_t row, int16_t limit, unsigned char* out) {
  ADWord rec = 0;
  return ad::adfdctllst_2219(kList, row, &rec) == 0 && ad::adxmetalist_2477(rec, kTextKey, 1, out, limit) == 0;
}

// ---- Rows of the model's objects.

void Article::SetupRow(int32_t row) const {
  // The row stores a pointer that can be written through, because the actions later change the
  // article by way of it.
  articlerowrec d{0, const_cast<Article*>(this)};
  const int16_t icons[2] = {int16_t(Expanded() ? 20004 : 20005), 0};
  const unsigned char* texts[3] = {nullptr, name_, nullptr};
  WriteRow(row, d, icons, texts);
}

// A hidden entry gets no row: the one offered is deleted, and false tells the caller not to count
// it.
bool ArticleBox::SetupRow(int32_t row) const {
  if (IsHidden()) {
    DeleteRow(row);
    return false;
  }
  articlerowrec d{1, const_cast<ArticleBox*>(this)};
  const int16_t icon = GetDisplayIconID();
  const int16_t icons[2] = {0, icon > 0 ? icon : int16_t(0)};
  Str255 name, preview;
  GetName(name);
  // UpdateContent builds its preview with the same limit of 31. If the two differed, a long
  // preview would look stale at every check.
  GetAbbrevContent(31, preview);
  const unsigned char* texts[3] = {nullptr, name, preview};
  WriteRow(row, d, icons, texts);
  return true;
}

// Returns the row after the last one filled, which the caller passes on to the next article. An
// expanded article at row 4 with two visible entries fills rows 4 to 6 and returns 7; if its own
// row cannot be inserted, it returns 4.
int32_t Article::LoadIntoPalette(int32_t at) const {
  int32_t row = InsertRow(at);
  if (row < 0) return at;
  SetupRow(row);
  int32_t next = row + 1;
  if (Expanded())
    for (ArticleBox* e : boxes_) {
      if (e->IsHidden()) continue;
      const int32_t r = InsertRow(next);
      if (r >= 0 && e->SetupRow(r)) ++next;
    }
  return next;
}

void Articles::LoadIntoPalette() const {
  int32_t at = RowCount();
  for (Article* a : articles_) at = a->LoadIntoPalette(at);
}

// Only the rows whose shown preview or name went stale are built again, from
// the last up, so that a hidden entry's row can go without shifting the rest.
void Articles::UpdateContent() const {
  PaletteCurrent current;
  const int32_t selected = GetSelectedRow();
  {
    Suspend suspend;
    for (int32_t row = RowCount() - 1; row >= 0; --row) {
      articlerowrec d{};
      if (!GetRowData(row, &d) || d.kind != 1) continue;
      Str255 shownName{}, shownPreview{}, name, preview;
      if (!ArticleBox::GetAbbrevBoxNameFromRow(row, 32, shownName) ||
          !ArticleBox::GetAbbrevContentFromRow(row, 32, shownPreview))
        continue;
      const auto* e = static_cast<const ArticleBox*>(d.object);
      e->GetName(name);
      e->GetAbbrevContent(31, preview);
      // The shown name was read with a limit of 32, so the live one is cut to match; a name of 40
      // characters would otherwise differ each time.
      name[0] = std::min<uint8_t>(name[0], 32);
      if (!ad::adnumstr_1091(name, shownName) || !ad::adnumstr_1091(preview, shownPreview)) e->SetupRow(row);
    }
  }
  // Rows may have gone in the loop, so the old selection is set again only if that number still
  // exists.
  if (selected >= 0 && selected < RowCount()) Select(selected);
}

void Article::Collapse(int32_t row) {
  Suspend suspend;
  const int32_t shown = VisibleCount();
  SetExpanded(false);
  SetupRow(row);
  // Relies on the rows below showing just the visible entries. For an article at row 2 with three
  // of them, rows 5, 4 and 3 go in that order, so no number shifts before its turn.
  for (int32_t r = row + shown; r > row; --r) DeleteRow(r);
}

void Article::Expand(int32_t row) {
  Suspend suspend;
  SetExpanded(true);
  SetupRow(row);
  // Each entry goes in at row + 1 and pushes the earlier ones down, so walking backwards leaves
  // the rows in entry order.
  for (auto e = boxes_.rbegin(); e != boxes_.rend(); ++e) {
    if ((*e)->IsHidden()) continue;
    const int32_t r = InsertRow(row + 1);
    if (r >= 0) (*e)->SetupRow(r);
  }
}

// Worked out from the model and not read from the list, so it must agree with the layout that
// LoadIntoPalette makes. If the first article is expanded with two visible entries, the second is
// at row 3.
int32_t Articles::ArticleRow(const Article* article) const {
  int32_t row = 0;
  for (Article* a : articles_) {
    if (a == article) return row;
    row += 1 + (a->Expanded() ? a->VisibleCount() : 0);
  }
  return -1;
}

// Gives -1 when the entry has no row: it is null or hidden, its article is collapsed, or either is
// not in the list.
int32_t Articles::GetArticleBoxRowIndex(const ArticleBox* entry) const {
  if (!entry || entry->IsHidden()) return -1;
  const Article* a = entry->GetArticle();
  const int32_t row = ArticleRow(a);
  if (row < 0 || !a->Expanded()) return -1;
  int32_t at = row + 1;
  for (const ArticleBox* e : a->Boxes()) {
    if (e == entry) return at;
    at += e->IsHidden() ? 0 : 1;
  }
  return -1;
}

int32_t Article::VisibleCount() const {
  int32_t n = 0;
  for (ArticleBox* e : boxes_) n += e->IsHidden() ? 0 : 1;
  return n;
}

int16_t docChanged(int16_t, int16_t docId) {
  if (!gArticlePalXdid || !gPaletteData || !docArticles) return 0;
  PaletteCurrent current;
  Suspend suspend;
  // The rows go before shown changes. After a call with a negative number no row points into a
  // list, which lets closeCallback delete one.
  DeleteAllRows();
  int16_t r = 0;
  gPaletteData->docShown = docId;
  gPaletteData->shown = nullptr;
  if (docId >= 0) {
    Articles* list = docArticles->FindDocArticles(docId);
    if (!list) {
      // A document without a list gets an empty one here, and only this call can make the result
      // other than 0.
      r = docArticles->CreateNewArticles(docId);
      list = docArticles->FindDocArticles(docId);
    }
    gPaletteData->shown = list;
    if (list) list->LoadIntoPalette();
  }
  return r;
}

// Refills for the current document keeping the selected row where it can.
void RefillArticlePalette(int16_t listControl) {
  if (!gArticlePalXdid) return;
  int32_t selected = -1;
  {
    PaletteCurrent current;
    // Read before docChanged deletes every row. Only the number is kept, not the object the row
    // showed.
    selected = GetSelectedRow();
  }
  docChanged(listControl, DocumentValid(-1) ? CurrentDocNumber() : -1);
  PaletteCurrent current;
  if (selected >= 0 && selected < RowCount()) Select(selected);
  SetArticlePalButtonState();
}

void RedrawArticlePalette() {
  if (PaletteShown()) RefillArticlePalette(kList);
}

int32_t GetItemCount() {
  Articles* list = Shown();
  int32_t n = 0;
  if (list)
    for (int32_t i = 0; i < list->Count(); ++i) n += list->At(i)->Count();
  return n;
}

void SetArticlePalButtonState() {
  if (!gArticlePalXdid) return;
  PaletteCurrent current;
  const bool valid = DocumentValid(-1);
  uint8_t master = 0;
  if (valid) adget_showmaster(&master);
  int32_t box = 0;
  ad::adbox_217(&box);
  bool addable = valid && !master && box && BoxCanBeAdded(box);
  const int32_t row = GetSelectedRow();
  articlerowrec d{};
  const bool selected = GetRowData(row, &d);
  Article* article = nullptr;
  ArticleBox* entry = nullptr;
  if (selected) {
    if (d.kind == 0) {
      article = static_cast<Article*>(d.object);
    } else {
      entry = static_cast<ArticleBox*>(d.object);
      // A selected entry stands for its article too, since a new box would be added to that
      // article.
      article = entry->GetArticle();
    }
    bool found = false;
    if (addable && article->Count() > 0) {
      // Any box of a chain that is already listed is found here, so Add is turned off for the
      // whole chain.
      article->FindBoxPos(box, &found);
      if (found) addable = false;
    }
  }
  Articles* list = Shown();
  bool notFirst = false, notLast = false;
  if (selected && entry) {
    bool f = false;
    // Among three entries, position 0 can only move down and position 2 only up; the branch below
    // does the same for articles.
    const int32_t pos = article->FindBoxPos(entry, &f);
    notFirst = pos > 0;
    notLast = pos + 1 < article->Count();
  } else if (selected && list) {
    const int32_t pos = list->FindArticlePos(article);
    notFirst = pos > 0;
    notLast = pos + 1 < list->Count();
  }
  // The numbers match the cases in ControlHit: 3 adds an article, 4 adds a box, 5 renames, 6
  // finds, 7 and 8 move up and down, 9 deletes and 10 updates the shown contents.
  SetState(3, valid);
  SetState(4, selected && addable);
  SetState(5, selected);
  SetState(6, selected && entry && !master);
  SetState(7, notFirst);
  SetState(8, notLast);
  SetState(9, selected);
  SetState(10, GetItemCount() > 0);
}

// ---- Actions.

namespace {

void AddArticle() {
  Articles* list = Shown();
  if (!list) return;
  Article* a = list->AddArticle();
  if (!a) return;
  {
    Suspend suspend;
    // LoadIntoPalette returns the row after the article's last one, so its entries and 1 are taken
    // off. A new article without entries loaded at row 5 returns 6 and is selected at 5.
    const int32_t row = a->LoadIntoPalette(RowCount()) - 1 - (a->Expanded() ? a->VisibleCount() : 0);
    Select(row);
  }
  verydirty();
  SetArticlePalButtonState();
  RecordUndo(new (std::nothrow) SeqUndo(1, a->GetArticleId()), Undo::sUndoTypes[2]);
}

void AddArticleBox() {
  Articles* list = Shown();
  int32_t box = 0;
  ad::adbox_217(&box);
  articlerowrec d{};
  if (!list || !box || !BoxCanBeAdded(box) || !GetSelectedRowData(&d)) return;
  Article* a = d.kind == 0 ? static_cast<Article*>(d.object) : static_cast<ArticleBox*>(d.object)->GetArticle();
  bool found = false;
  a->FindBoxPos(box, &found);
  if (found) return;
  int32_t pos = a->Count();
  if (d.kind == 1) {
    bool f = false;
    // The new box goes right below a selected entry: with entry 1 selected it becomes entry 2.
    // With an article selected it goes to the end.
    pos = a->FindBoxPos(static_cast<ArticleBox*>(d.object), &f) + 1;
  }
  const int32_t added = a->AddBox(box, pos);
  if (added >= 0) {
    PaletteCurrent current;
    docChanged(kList, gPaletteData->docShown);
    // Gives -1 when the article is collapsed; the new entry then has no row and nothing is
    // selected here.
    const int32_t at = list->GetArticleBoxRowIndex(a->BoxAt(added));
    if (at >= 0) Select(at);
  }
  verydirty();
  SetArticlePalButtonState();
  if (added >= 0) {
    ArticleBox* e = a->BoxAt(added);
    RecordUndo(new (std::nothrow) BoxUndo(2, e ? e->GetUniqueID() : 0, a->GetArticleId()), Undo::sUndoTypes[0]);
  }
}

void FindArticleBox() {
  articlerowrec d{};
  if (!GetSelectedRowData(&d) || d.kind != 1) return;
  auto* e = static_cast<ArticleBox*>(d.object);
  if (gPaletteData->option) {
    int32_t current = 0;
    ad::adbox_217(&current);
    // With the option key down, Find steps along the chain: in 5, 6, 7 with 5 current it shows 6,
    // and at 7 it does nothing. If the current box is outside the chain, the entry's own box is
    // shown.
    if (current && e->IsInTextChain(current)) {
      const int32_t next = ad::adadbox_2496(current);
      if (next) e->ShowInDoc(next);
      return;
    }
  }
  e->ShowInDoc();
}

void NoticeMoved(const Article* a, int32_t newPos, int32_t oldPos) {
  struct {
    ADCallbackHeader header;
    int16_t id;
    // Spells out the two bytes that would otherwise be put in before the 32-bit positions.
    int16_t pad;
    int32_t newPos, oldPos;
  } n{};
  n.id = int16_t(a->GetArticleId());
  n.newPos = newPos;
  n.oldPos = oldPos;
  if (gArticleBaseCbCode) ad::adaddendix_2501(-1, gArticleBaseCbCode + 3, &n, 0, 0);
}

void MoveInPalette(bool up) {
  Articles* list = Shown();
  articlerowrec d{};
  const int32_t row = GetSelectedRow();
  if (!list || !GetRowData(row, &d)) return;
  int32_t select = row;
  if (d.kind == 1) {
    auto* e = static_cast<ArticleBox*>(d.object);
    if (!e->GetArticle()->MoveArticleBox(e, up)) return;
    select = row + (up ? -1 : 1);
  } else {
    auto* a = static_cast<Article*>(d.object);
    const int32_t pos = list->FindArticlePos(a);
    const int32_t to = up ? pos - 1 : pos + 1;
    Article* neighbour = list->At(to);
    // At returns null past either end, so the first article cannot go up nor the last one down.
    if (!neighbour) return;
    // An article jumps over its neighbour's entries as well. An expanded neighbour with three
    // visible entries takes 4 rows, so the selection moves by 4.
    const int32_t rows = 1 + (neighbour->Expanded() ? neighbour->VisibleCount() : 0);
    if (!list->MoveArticle(a, to)) return;
    NoticeMoved(a, to, pos);
    select = up ? row - rows : row + rows;
  }
  {
    Suspend suspend;
    DeleteAllRows();
    list->LoadIntoPalette();
    Select(select);
  }
  verydirty();
  SetArticlePalButtonState();
}

void DeleteFromPalette() {
  Articles* list = Shown();
  articlerowrec d{};
  const int32_t row = GetSelectedRow();
  if (!list || !GetRowData(row, &d)) return;
  Article* owner = nullptr;
  {
    Suspend suspend;
    if (d.kind == 1) {
      auto* e = static_cast<ArticleBox*>(d.object);
      owner = e->GetArticle();
      // The ids are read while the entry still exists, because DeleteBox frees it on the next
      // step.
      RecordUndo(new (std::nothrow) BoxUndo(0, e->GetUniqueID(), owner->GetArticleId()), Undo::sUndoTypes[1]);
      owner->DeleteBox(e, true);
    } else {
      auto* a = static_cast<Article*>(d.object);
      RecordUndo(new (std::nothrow) SeqUndo(0, a->GetArticleId()), Undo::sUndoTypes[3]);
      list->DeleteArticle(a, true);
    }
    // Until this call the deleted object's row still holds its pointer, so no row data may be read
    // between the deletion and here.
    DeleteAllRows();
    list->LoadIntoPalette();
    // The nearest article row above, else row 0, else nothing.
    int32_t select = -1;
    if (owner) {
      select = list->ArticleRow(owner);
    } else {
      // Starts one above the deleted article's old row and passes over entry rows. With row 5
      // deleted it begins at 4 and climbs to the article that owns that entry.
      for (int32_t r = std::min(row, RowCount()) - 1; r >= 0 && select < 0; --r) {
        articlerowrec x{};
        if (GetRowData(r, &x) && x.kind == 0) select = r;
      }
      if (select < 0 && RowCount() > 0) select = 0;
    }
    Select(select);
  }
  verydirty();
  SetArticlePalButtonState();
}

void ExpandCollapse(Article* a) {
  Articles* list = Shown();
  // The row is looked up from the model, since both branches add or delete the rows directly below
  // it.
  const int32_t row = list ? list->ArticleRow(a) : -1;
  if (row < 0) return;
  if (a->Expanded())
    a->Collapse(row);
  else
    a->Expand(row);
  Select(row);
}

// True when a receiver of the notice took the click.
bool HandleClick(const ClickRecord* click) {
  articlerowrec d{};
  if (!click || !GetRowData(click->row, &d) || d.kind != 0) return false;
  auto* a = static_cast<Article*>(d.object);
  RowClickedNotice n{};
  n.list = kList;
  n.row = click->row;
  n.position = Shown() ? Shown()->FindArticlePos(a) : -1;
  if (gArticleBaseCbCode) ad::adaddendix_2501(-1, gArticleBaseCbCode + 0, &n, 0, 0);
  if (n.handled) {
    // The receiver may have changed names or contents, so stale rows are built again; the click
    // has no further effect here.
    if (Articles* list = Shown()) list->UpdateContent();
    return true;
  }
  if (click->column == 0) {
    ExpandCollapse(a);
    SetArticlePalButtonState();
  }
  return false;
}

void HandleDoubleClick(const ClickRecord* click) {
  articlerowrec d{};
  if (!click || click->column != 1 || !GetRowData(click->row, &d)) return;
  if (d.kind == 0) {
    ExpandCollapse(static_cast<Article*>(d.object));
  } else {
    uint8_t master = 0;
    adget_showmaster(&master);
    if (!master) {
      // FindArticleBox works on the selected row, so the clicked one must be selected first.
      Select(click->row);
      FindArticleBox();
      SetArticlePalButtonState();
    }
  }
}

void HandleChangeDoc() {
  int32_t box = 0;
  ad::adbox_217(&box);
  const int16_t doc = DocumentValid(-1) ? CurrentDocNumber() : int16_t(-1);
  // Rows are rebuilt only when the document number differs, so a change of box within one document
  // keeps the rows and their selection.
  if (doc != gPaletteData->docShown) {
    docChanged(kList, doc);
    gPaletteData->lastBox = 0;
  }
  if (box && box != gPaletteData->lastBox && !ad::adinfo_958(box) && !ad::adinfo_962(box)) gPaletteData->lastBox = box;
  SetArticlePalButtonState();
}

// The list follows the window: its bottom 11 above the window's, its right
// edge the window's.
void ResizeList(int32_t height, int32_t width) {
  Rect list{};
  if (ad::adfdcore_2133(kList, &list) != 0) return;
  list.bottom = int16_t(height - 11);
  list.right = int16_t(width);
  ad::adfdcore_2135(kList, &list, 1);
}

// The stored height, rounded down to whole rows from the present one, and
// the stored width: the list grows by the differences.
void FitList(const AWLCRecord& w) {
  Rect window{}, list{};
  if (ad::adfdcore_2107(&window) != 0 || ad::adfdcore_2133(kList, &list) != 0) return;
  const int32_t height = window.bottom - window.top, width = window.right - window.left;
  int32_t dh = w.height - height;
  // The remainder takes the sign of dh in C++, so the second step brings it to 0 to 15 before it
  // is taken off. A difference of 37 becomes 32, and -5 becomes -16.
  dh -= ((dh % kRowHeight) + kRowHeight) % kRowHeight;
  list.bottom = int16_t(list.bottom + dh);
  list.right = int16_t(list.right + (w.width - width));
  ad::adfdcore_2135(kList, &list, 0);
}

// The option key on a selected box row makes Find look past the layout's
// current box in its chain; on a linked text box its button says so.
void OptionKeyChanged() {
  uint16_t modifiers = 0;
  ad::adfdcore_2094(&modifiers);
  articlerowrec d{};
  if (!GetSelectedRowData(&d) || d.kind != 1) return;
  // 0x800 is the option key's bit in the Mac modifier word.
  const uint8_t option = (modifiers & 0x800) ? 1 : 0;
  if (option == gPaletteData->option) return;
  gPaletteData->option = option;
  int16_t icon = 0;
  // The icon 20013 is the one DefaultsOf gives to a text box with a following box in its chain.
  const bool linked = option && ArticleBox::GetIconIDFromRow(GetSelectedRow(), &icon) && icon == 20013;
  ad::adfdctlpcb_2268(6, 64, linked ? gPaletteData->linkedFind : gPaletteData->normalFind);
}

// A proposed window size keeps whole rows: its height differs from the
// present one by a multiple of the row height, rounded towards the smaller.
constexpr int32_t kMinPaletteHeight = 120;

void WholeRows(Rect* proposed) {
  Rect window{};
  if (!proposed || ad::adfdcore_2112(&window) != 0) return;
  // Measured against the present height: a proposal 10 taller ends as no change, and one 20 taller
  // grows by 16.
  int32_t dh = (proposed->bottom - proposed->top) - (window.bottom - window.top);
  dh -= ((dh % kRowHeight) + kRowHeight) % kRowHeight;
  // Cut down to whole rows, but never below the palette's own minimum.
  if ((window.bottom - window.top) + dh < kMinPaletteHeight) dh += kRowHeight;
  proposed->bottom = int16_t(proposed->top + (window.bottom - window.top) + dh);
}

// Renames the selected row's article or box through its name dialog.
void EditPaletteRow(int32_t row) {
  articlerowrec d{};
  if (!GetRowData(row, &d)) return;
  int32_t result = 0;
  if (d.kind == 1) {
    auto* e = static_cast<ArticleBox*>(d.object);
    Str255 before, name;
    e->GetName(before);
    std::memcpy(name, before, size_t(before[0]) + 1);
    {
      // The scope ends with the dialog, so the plug-in's resources are not held during the refill.
      PluginResources res;
      ad::adfdcore_2082(gArticleBaseCbCode + 6, reinterpret_cast<ADWord>(name), &result);
    }
    // Only a result of 2 is acted on. The names must differ too, so confirming an unchanged name
    // marks nothing dirty and begins no undo step.
    if (result == 2 && !ad::adnumstr_1091(before, name)) {
      e->SetName(name);
      verydirty();
      RefillArticlePalette(kList);
    }
  } else {
    {
      PluginResources res;
      // This dialog gets the article itself, whereas the box dialog fills a buffer that is applied
      // afterwards, so there is no name to copy back.
      ad::adfdcore_2082(gArticleBaseCbCode + 5, reinterpret_cast<ADWord>(d.object), &result);
    }
    if (result == 2) {
      RefillArticlePalette(kList);
      verydirty();
    }
  }
}

void EditFromPalette() {
  // Paired with the call after the edit; a return added between them would leave this one without
  // its match.
  ad::adundo_4486(1);
  EditPaletteRow(GetSelectedRow());
  ad::adundo_4486(0);
}

// A command-click on a box row edits its name.
void HandleClickOnItem(int32_t row) {
  articlerowrec d{};
  uint16_t modifiers = 0;
  ad::adfdcore_2094(&modifiers);
  // 0x100 is the command key's bit in the Mac modifier word.
  if (GetRowData(row, &d) && d.kind == 1 && (modifiers & 0x100)) EditPaletteRow(row);
}

void ControlHit(int32_t control, intptr_t parameter, const void* data, int32_t* result) {
  // These buttons act on parameter 1 alone. Control 10 is outside the range and acts on whatever
  // parameter comes.
  if (control >= 3 && control <= 9 && parameter != 1) return;
  switch (control) {
    case 3: AddArticle(); break;
    case 4: AddArticleBox(); break;
    case 5: EditFromPalette(); break;
    case 6: FindArticleBox(); break;
    case 7: MoveInPalette(true); break;
    case 8: MoveInPalette(false); break;
    case 9: DeleteFromPalette(); break;
    case 10:
      if (Articles* list = Shown()) list->UpdateContent();
      break;
    case kList: {
      const auto* click = static_cast<const ClickRecord*>(data);
      if (parameter == 21) {
        if (GetSelectedRow() >= 0) HandleClickOnItem(GetSelectedRow());
        SetArticlePalButtonState();
      } else if (parameter == 22) {
        if (DocumentValid(-1)) HandleDoubleClick(click);
        *result = 1;
      } else if (parameter == 23) {
        // Without a valid document HandleClick is not run, and the result is 1 just as when a
        // receiver took the click.
        if (!DocumentValid(-1) || HandleClick(click)) *result = 1;
        if (click && DocumentValid(-1) && click->row == GetSelectedRow()) HandleClickOnItem(click->row);
      }
      break;
    }
    default: break;
  }
}

}  // namespace

int32_t articlePaletteWap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  ad::adxerr_4393(0, 0);
  switch (r->message) {
    case int32_t(0x80000000u): {
      auto* c = reinterpret_cast<fdcreaterec*>(r->value);
      if (c) {
        // The dialog is picked by language: a gLanguage of 3 opens 25003.
        c->resourceid = 25000 + gLanguage;
        c->kind = 3;
      }
      r->result = 1;
      break;
    }
    case int32_t(0x80000001u): {
      AWLCRecord w = ReadAWLC(gArticleWlocHndl);
      w.shown = 1;
      WriteAWLC(gArticleWlocHndl, w);
      // Drops the data of an earlier opening, if there is still some, before the pointer is
      // overwritten.
      FreePaletteData();
      gPaletteData = new (std::nothrow) PaletteData;
      if (gPaletteData) {
        gPaletteData->normalFind = IconList({20007});
        gPaletteData->linkedFind = IconList({20009});
        gPaletteData->triangles = IconList({20004, 20005});
      }
      ad::adfdcore_2089(&gArticlePalXdid);
      ad::adfdcore_2104(reinterpret_cast<ADWord>(gPaletteData));
      r->result = 1;
      break;
    }
    case int32_t(0x80000002u):
      for (int32_t c = 3; c <= 10; ++c) ad::adfdctlpcb_2259(c, 0, 42, 0);
      ad::adfdctllst_2203(kList, 0xC0000006u);
      for (auto [width, flags] : {std::pair{15, 0x40000000u}, std::pair{150, 0xC0000000u}, std::pair{100, 0xC0000001u},
                                  std::pair{24, 0x40000000u}})
        ad::adfdctllst_2243(kList, flags, 0, width, 0, 0);
      ad::adfdctllst_2244(kList);
      r->result = 1;
      break;
    case 0: {
      const AWLCRecord w = ReadAWLC(gArticleWlocHndl);
      if (auto* place = reinterpret_cast<int32_t*>(r->value)) {
        place[0] |= 2;
        place[1] = w.h;
        place[2] = w.v;
        place[3] = w.width;
        place[4] = w.height;
      }
      FitList(w);
      ad::adfdcore_2119(200, 0, nullptr);
      // Fills the rows for the first time. It relies on the data and the id set at 0x80000001,
      // without which docChanged returns at once.
      docChanged(kList, DocumentValid(-1) ? CurrentDocNumber() : int16_t(-1));
      SetArticlePalButtonState();
      r->result = 1;
      break;
    }
    case 11: {
      Rect window{};
      ad::adfdcore_2107(&window);
      ResizeList(window.bottom - window.top, window.right - window.left);
      break;
    }
    case 16: ResizeList(int32_t(r->value), r->value2); break;
    case 14: WholeRows(reinterpret_cast<Rect*>(r->value)); break;
    case 22:
    case 0x10000001:
      // Key handling compares with the stored option flag, so it needs the data.
      if (gPaletteData) OptionKeyChanged();
      break;
    case 13: {
      auto* limits = reinterpret_cast<int16_t*>(r->value);
      if (limits) {
        limits[0] = kMinPaletteHeight;
        limits[1] = 300;
        limits[2] = 900;
        limits[3] = 600;
      }
      r->result = 1;
      break;
    }
    case 0x8000007:
      if (gPaletteData) HandleChangeDoc();
      break;
    case 0x48000000: {
      ad::adfdcore_2116(gArticleWlocHndl);
      // The stored shown flag is cleared only when this call returns 0; otherwise the 1 set at
      // creation stays in the record.
      if (!ad::adapplication_143()) {
        AWLCRecord w = ReadAWLC(gArticleWlocHndl);
        w.shown = 0;
        WriteAWLC(gArticleWlocHndl, w);
      }
      // The data and the id are cleared together, because some callers test only one of them to
      // learn whether the palette is open.
      FreePaletteData();
      gArticlePalXdid = 0;
      break;
    }
    case 1:
    case 2:
      if (gPaletteData) ControlHit(r->item, r->value, r->data, &r->result);
      break;
    default: break;
  }
  return 0;
}

void OpenArticlePalette() {
  // A non-zero id means the palette is open already, so a second call changes nothing.
  if (gArticlePalXdid) return;
  PluginResources res;
  ad::adfdcore_2080(gArticleBaseCbCode + 4, 0, &gArticlePalXdid);
}

void CloseArticlePalette() {
  if (!gArticlePalXdid) return;
  // The closing call names no dialog, so the palette has to be made current around it.
  ad::adfdcore_2084(gArticlePalXdid);
  ad::adfdcore_2099(0, 0, 0);
  ad::adfdcore_2085(0);
}
