/*
 * Changes boxes in the model and fires the callbacks that let plug-ins follow each change.
 * Deletion and content replacement run inside an undo step, opened before their first callback and
 * closed after the last change. Undoing a deletion reattaches the detached boxes, which the undo
 * action owns until then. Replacement gives the box a new ref, so its undo and redo look the box
 * up by layout and unique id instead.
 */
#include "vfhost/Edits.h"

#include <memory>
#include <vector>

#include "glue/Records/Dialog.h"
#include "glue/Records/Edits.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace vfhost {

namespace {

void FireBox(int32_t code, int32_t box) {
  adboxoprec r{};
  r.box = box;
  host().fire(code, &r);
}

// The detached boxes of a deletion, put back in reverse order at undo.
struct Detached {
  std::vector<std::pair<std::unique_ptr<Box>, size_t>> boxes;
};

void Detach(Detached& d, int32_t ref) {
  const size_t at = model().positionOf(ref);
  d.boxes.push_back({model().detachBox(ref), at});
}

// The replacement of one box between 846 and 847; the answer is the new box.
int32_t Replace(int32_t ref, uint8_t kind) {
  const bool current = model().currentBox == ref;
  int32_t oldBox = ref, newBox = 0;
  adReplaceItemRec r{};
  r.count = 1;
  // The record points at the two locals, so handlers of the first callback read 0 as the new box
  // and those of the second read its ref.
  r.oldBoxes = &oldBox;
  r.newBoxes = &newBox;
  host().fire(ADCB_PREREPLACEITEM, &r);
  newBox = model().replaceBox(ref, kind).ref;
  if (current) model().currentBox = newBox;
  host().fire(ADCB_POSTREPLACEITEM, &r);
  return newBox;
}

int32_t BoxOfUnique(int32_t layout, int32_t uniqueId) {
  Layout* l = model().layoutByRef(layout);
  if (!l) return 0;
  for (int32_t ref : l->boxes)
    if (model().box(ref)->uniqueId == uniqueId) return ref;
  return 0;
}

}  // namespace

bool DeleteBox(int32_t ref) {
  Box* b = model().box(ref);
  if (!b) return false;
  auto d = std::make_shared<Detached>();
  host().beginUndoStep(
      [d] {
        for (auto it = d->boxes.rbegin(); it != d->boxes.rend(); ++it) model().reattachBox(std::move(it->first), it->second);
        d->boxes.clear();
      },
      nullptr);
  FireBox(ADCB_DELETEITEMCHECK, ref);
  // Taken as a copy, since handlers run and boxes leave the model during the loop.
  const std::vector<int32_t> members = b->group ? b->members : std::vector<int32_t>{};
  for (int32_t m : members) {
    FireBox(ADCB_DELITEM, m);
    Detach(*d, m);
  }
  FireBox(ADCB_DELITEM, ref);
  Detach(*d, ref);
  host().endUndoStep();
  return true;
}

bool LinkBoxes(int32_t from, int32_t to) {
  Box* f = model().box(from);
  Box* t = model().box(to);
  if (!f || !t) return false;
  adlinkitemrec r{};
  r.from = from;
  r.to = to;
  host().fire(ADCB_LINKITEMCHECK, &r);
  model().chain(*f, *t);
  host().fire(ADCB_LINKITEM, &r);
  return true;
}

bool UnlinkBox(int32_t from) {
  Box* f = model().box(from);
  if (!f) return false;
  adlinkitemrec r{};
  r.from = from;
  // Noted before the link is cleared, so handlers still learn which box was cut off; it is 0 when
  // there was none.
  r.to = f->next;
  if (Box* t = model().box(f->next)) {
    t->prev = 0;
    // The box cut off gets an empty story of its own in its layout, while the text stays with the
    // first box.
    t->story = std::make_shared<Story>();
    t->story->layout = t->layout;
  }
  f->next = 0;
  host().fire(ADCB_UNLINKITEM, &r);
  return true;
}

int32_t ChangeContentKind(int32_t ref, uint8_t kind) {
  Box* b = model().box(ref);
  if (!b) return 0;
  // Kept as values, because b must not be used once Replace has run and the undo actions outlive
  // this call.
  const int32_t uid = b->uniqueId, layout = b->layout;
  const uint8_t oldKind = b->contentKind;
  host().beginUndoStep([=] { Replace(BoxOfUnique(layout, uid), oldKind); },
                       [=] { Replace(BoxOfUnique(layout, uid), kind); });
  FireBox(ADCB_CHANGEITEM, ref);
  // Older hosts register no replacement handlers: they see the new box as
  // the current one at the next idle time.
  const int32_t result = Replace(ref, kind);
  host().endUndoStep();
  return result;
}

void ReshapeBox(int32_t ref) { FireBox(ADCB_ITEMSHAPECHANGED, ref); }

void Idle() {
  adidlerec r{};
  host().fire(ADCB_IDLE, &r);
}

void Idle(EventRecord& event) {
  model().currentEvent = event;
  // A record made up on the spot, with the event pointer directly behind the callback header.
  struct {
    ADCallbackHeader header;
    EventRecord* event;
  } r{{}, &event};
  host().fire(ADCB_IDLE, &r);
}

}  // namespace vfhost
