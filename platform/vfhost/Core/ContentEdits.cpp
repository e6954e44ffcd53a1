// The user's edits of layout content that plug-ins keep links in step with:
// typing and deleting text, deleting boxes and pages, copying text and
// boxes with the placeholders they hold, and layout property changes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "glue/Records/Edits.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace vfhost {

namespace {

using fakes::PlaceholderList;
using fakes::PlaceholderRec;

// One null answer covers both a missing box and a box that holds no text. The story stays owned by
// the box.
Story* StoryOf(int32_t box) {
  Box* b = model().box(box);
  return b && b->kind == BoxKind::Text ? b->story.get() : nullptr;
}

// Run before callbacks fire or text changes, so that handlers find the edited box and its layout
// as the model's current ones.
void MakeCurrent(int32_t box) {
  Box* b = model().box(box);
  if (b) model().makeCurrent(model().layoutByRef(b->layout), b);
}

// Runs are (value, length) pairs laid end to end, so a run starts where the lengths before it add
// up to. Cutting 6 characters at 3 from lengths 5, 3, 4 leaves 3, 0, 3, and the empty run is then
// dropped.
void Cut(std::vector<std::pair<int32_t, int32_t>>& runs, int32_t at, int32_t n) {
  int32_t pos = 0;
  for (auto& r : runs) {
    const int32_t from = std::max(at, pos), to = std::min(at + n, pos + r.second);
    // Must add the length from before the cut, as `at` and `n` are offsets into the uncut text.
    pos += r.second;
    if (to > from) r.second -= to - from;
  }
  std::erase_if(runs, [](auto& r) { return r.second == 0; });
}

// The caller has checked that the range lies within the text. Text, runs and selection are brought
// into step before the model hears of the edit.
void Erase(Story& s, int32_t at, int32_t n) {
  const int32_t size = int32_t(GetHandleSize(s.text));
  std::memmove(*s.text + at, *s.text + at + n, size_t(size - at - n));
  // The tail moves down first, since shrinking the handle earlier would cut off the very bytes to
  // be moved.
  SetHandleSize(s.text, size - n);
  Cut(s.charRuns, at, n);
  Cut(s.paraRuns, at, n);
  // A selection end inside the cut falls back to its start, one behind it moves by the whole
  // count. With 5 characters cut at 10, offset 12 becomes 10, 20 becomes 15, and 10 or less stays.
  for (int32_t* sel : {&s.selStart, &s.selEnd})
    if (*sel > at) *sel -= std::min(n, *sel - at);
  model().textEdited(s, at, -n);
}

// The character's run gives an index into the layout's charSets. A story without a layout or an
// index outside the list counts as kind 0.
int32_t RunKind(const Story& s, int32_t at) {
  Layout* l = model().layoutOfStory(s);
  const int32_t set = Model::charSetAt(s, at);
  return l && set >= 0 && size_t(set) < l->charSets.size() ? l->charSets[size_t(set)].runkind : 0;
}

// The first private code of the placeholder fake, 0 without it.
int32_t PlaceholderBase() {
  for (auto& p : host().plugins())
    if (p->fake && p->id == FourCC("VRPL") && !p->codeRuns.empty()) return p->codeRuns.front().first;
  return 0;
}

// Ids are counted per collection, one above the highest in use: 1, 2, 5 gives 6, and an empty
// collection starts at 1.
uint32_t NextPlaceholderId(int32_t collection) {
  uint32_t id = 0;
  for (auto& p : PlaceholderList())
    if (p.collection == collection) id = std::max(id, p.id);
  return id + 1;
}

// A copy of a placeholder, told to the plug-ins through the fake's code:
// it goes again when one of them answers that the copy keeps no link.
void PastePlaceholder(PlaceholderRec copy, uint32_t from) {
  copy.id = NextPlaceholderId(copy.collection);
  // Listed before the callback fires, so the copy can already be found by its new id while
  // handlers run.
  PlaceholderList().push_back(copy);
  const int32_t base = PlaceholderBase();
  // Without the fake there is no code to fire, and the copy simply stays in the list.
  if (!base) return;
  // Only type 4 goes out with a record whose unlink answer is read. Removal compares the
  // collection too, as the same id may occur in another one.
  if (copy.type == 4) {
    PHInsertTextPHRec r{};
    r.pastedId = copy.id;
    r.collection = copy.collection;
    r.copiedId = from;
    host().fire(base + 4, &r);
    if (r.unlink)
      std::erase_if(PlaceholderList().vec(),
                    [&](const PlaceholderRec& p) { return p.id == copy.id && p.collection == copy.collection; });
  } else {
    PHDuplicateImagePHRec r{};
    r.collection = copy.collection;
    r.newId = copy.id;
    r.copiedId = from;
    r.box = copy.box;
    host().fire(base + 2, &r);
  }
}

// Owns deleted boxes until undo, each with the position it had when it was detached. Earlier
// removals are already counted in that position, so it fits only when the boxes go back last
// first.
struct Detached {
  std::vector<std::pair<std::unique_ptr<Box>, size_t>> boxes;
};

void FireBox(int32_t code, int32_t box) {
  adboxdeleterec r{};
  r.box = box;
  host().fire(code, &r);
}

// A group is checked once as a whole, then its members go one by one before the group itself. Each
// ADCB_DELITEM fires while its box is still in the model.
void RemoveBox(Detached& d, int32_t ref) {
  Box* b = model().box(ref);
  if (!b) return;
  FireBox(ADCB_DELETEITEMCHECK, ref);
  // Copied, so the loop does not hang on the group's own list while handlers run and boxes are
  // detached.
  const std::vector<int32_t> members = b->group ? b->members : std::vector<int32_t>{};
  for (int32_t m : members) {
    FireBox(ADCB_DELITEM, m);
    const size_t at = model().positionOf(m);
    d.boxes.push_back({model().detachBox(m), at});
  }
  FireBox(ADCB_DELITEM, ref);
  const size_t at = model().positionOf(ref);
  d.boxes.push_back({model().detachBox(ref), at});
}

}  // namespace

// An offset equal to the text's size appends. When the insertion fails its error is returned and
// no callback fires.
int32_t Host::typeText(int32_t box, int32_t offset, const std::string& text) {
  Story* s = StoryOf(box);
  if (!s || offset < 0 || offset > GetHandleSize(s->text)) return int32_t(paramErr);
  MakeCurrent(box);
  if (int32_t e = model().insertText(*s, offset, text.data(), int32_t(text.size()))) return e;
  ADInsertTextRec r{};
  r.story = s->text;
  r.offset = offset;
  return fire(ADCB_POSTTEXTINSERT, &r);
}

// The range must be non-empty and end within the text: of 10 characters, 2 can go from offset 8,
// but 3 give paramErr. The first callback sees the text still whole, the second sees it shortened.
int32_t Host::deleteText(int32_t box, int32_t from, int32_t count) {
  Story* s = StoryOf(box);
  if (!s || from < 0 || count <= 0 || from + count > GetHandleSize(s->text)) return int32_t(paramErr);
  MakeCurrent(box);
  ADDeleteTextRec r{};
  r.story = s->text;
  r.first = from;
  r.count = count;
  fire(ADCB_PRETEXTDELETE, &r);
  Erase(*s, from, count);
  // The same record serves both callbacks, so it is filled again in case a handler of the first
  // one wrote to it.
  r.story = s->text;
  r.first = from;
  r.count = count;
  return fire(ADCB_POSTTEXTDELETE, &r);
}

// The undo and redo actions share one Detached with the deletion itself. Redo runs RemoveBox
// again, so its callbacks fire again as well.
bool Host::deleteBox(int32_t ref) {
  if (!model().box(ref)) return false;
  auto d = std::make_shared<Detached>();
  beginUndoStep(
      [d] {
        // Say members stood at 3 and 4 and their group at 5: each was at 3 when its turn came.
        // Reinserting group, second member, first member at 3 restores the order.
        for (auto it = d->boxes.rbegin(); it != d->boxes.rend(); ++it) model().reattachBox(std::move(it->first), it->second);
        // The pointers have been moved out; the list must be empty before a redo fills it again.
        d->boxes.clear();
      },
      [d, ref] { RemoveBox(*d, ref); });
  RemoveBox(*d, ref);
  endUndoStep();
  return true;
}

// Pages count from 1 and the range includes both ends. With cancel set both callbacks still fire,
// but no box is removed.
int32_t Host::deletePages(int32_t layout, int16_t first, int16_t last, bool cancel) {
  Layout* l = model().layoutByRef(layout);
  if (!l || first < 1 || last < first) return int32_t(paramErr);
  adpredelpagesrec pre{};
  pre.firstPage = first;
  pre.lastPage = last;
  pre.layout = layout;
  fire(ADCB_PREDELPAGES, &pre);
  if (!cancel) {
    // Refs are gathered first, so that l->boxes is not walked while boxes are being removed.
    std::vector<int32_t> gone;
    for (int32_t ref : l->boxes)
      if (Box* b = model().box(ref); b && b->page >= first && b->page <= last) gone.push_back(ref);
    for (int32_t ref : gone) model().removeBox(ref);
  }
  adPostDelPagesRec post{};
  post.layout = layout;
  return fire(ADCB_POSTDELPAGES, &post);
}

// Works in three passes: choose what stays behind, insert the rest, then move the placeholders
// along. Source and target must be different stories, as inserting into the source would shift the
// offsets still to be read.
int32_t Host::copyPasteText(int32_t fromBox, int32_t from, int32_t count, int32_t toBox, int32_t at,
                            int32_t hiddenCode) {
  Story* src = StoryOf(fromBox);
  Story* dst = StoryOf(toBox);
  if (!src || !dst || src == dst || from < 0 || count <= 0 || from + count > GetHandleSize(src->text) || at < 0 ||
      at > GetHandleSize(dst->text))
    return int32_t(paramErr);
  // Hidden items whose owner clears the keep word stay behind.
  std::vector<bool> skip(size_t(count), false);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t kind = RunKind(*src, from + i);
    if ((*src->text)[from + i] != 4 || kind == 0 || kind == 128) continue;
    ad_copypasterec r{};
    // Set beforehand, so an item that no handler answers for is copied.
    r.keep = 1;
    r.owner = uint32_t(kind);
    fire(hiddenCode, &r);
    // Asked only while the first callback left the keep word set; either one can clear it.
    if (r.keep && hiddenCode == ADCB_HIDDENCOPYPASTE) fire(ADCB_HIDDENCOPYPASTE2, &r);
    if (r.keep) continue;
    skip[size_t(i)] = true;
    // The characters of kind 128 right behind a dropped item go with it.
    for (int32_t j = i + 1; j < count && RunKind(*src, from + j) == 128; ++j) skip[size_t(j)] = true;
  }
  MakeCurrent(toBox);
  // Maps each source offset to its place in the target. With 5 characters pasted at 10 and the
  // second and third skipped it holds 10, 11, 11, 11, 12, 13; the extra last entry serves
  // placeholders that end with the range.
  std::vector<int32_t> newOffset(size_t(count) + 1, 0);
  int32_t put = at;
  for (int32_t i = 0; i < count; ++i) {
    newOffset[size_t(i)] = put;
    if (skip[size_t(i)]) continue;
    const char c = (*src->text)[from + i];
    model().insertText(*dst, put++, &c, 1, Model::charSetAt(*src, from + i));
  }
  newOffset[size_t(count)] = put;
  // Collected first because PastePlaceholder adds to the list being searched. Text placeholders
  // only partly inside the range are not copied.
  std::vector<PlaceholderRec> copies;
  for (const PlaceholderRec& p : PlaceholderList())
    if (p.type == 4 && p.story == src->text && p.start >= from && p.end <= from + count) copies.push_back(p);
  for (PlaceholderRec p : copies) {
    const uint32_t old = p.id;
    p.story = dst->text;
    p.start = newOffset[size_t(p.start - from)];
    p.end = newOffset[size_t(p.end - from)];
    PastePlaceholder(p, old);
  }
  return 0;
}

int32_t Host::duplicateBox(int32_t ref) {
  Box* b = model().box(ref);
  Layout* l = b ? model().layoutByRef(b->layout) : nullptr;
  if (!l) return 0;
  const bool text = b->kind == BoxKind::Text;
  std::string content;
  if (text && b->story && b->story->text) content.assign(*b->story->text, size_t(GetHandleSize(b->story->text)));
  Box& copy = text ? model().addTextBox(*l, content, b->spread, b->page) : model().addPictureBox(*l, b->spread, b->page);
  // Looked up again, so nothing rests on a pointer taken before a box was added to the model.
  b = model().box(ref);
  copy.pictureFile = b->pictureFile;
  // The whole text was copied, so the run lengths still fit it and the placeholders' offsets need
  // no mapping.
  if (text) copy.story->charRuns = b->story->charRuns, copy.story->paraRuns = b->story->paraRuns;
  std::vector<PlaceholderRec> copies;
  for (const PlaceholderRec& p : PlaceholderList())
    if ((p.type == 1 && p.box == ref) || (p.type == 4 && text && p.story == b->story->text)) copies.push_back(p);
  for (PlaceholderRec p : copies) {
    const uint32_t old = p.id;
    if (p.type == 1)
      p.box = copy.ref;
    else
      p.story = copy.story->text;
    PastePlaceholder(p, old);
  }
  return copy.ref;
}

// The change may be an empty function; both callbacks fire regardless.
void Host::changeLayoutProperties(int32_t layout, const std::function<void()>& change) {
  ADPreChangeLayoutPropertiesRec pre{};
  pre.layout = layout;
  fire(ADCB_PRECHANGELAYOUTPROP, &pre);
  if (change) change();
  ADPostChangeLayoutPropertiesRec post{};
  post.layout = layout;
  fire(ADCB_POSTCHANGELAYOUTPROP, &post);
}

}  // namespace vfhost
