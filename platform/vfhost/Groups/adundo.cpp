// The undo group's custom records and types, and the host's undo journal of
// them: undo and redo fire 826 and 827 at the plug-in that handed the
// record over, and every record kept is discarded with 828 when the journal
// is cleared and before the host quits.
#include <string>

#include "glue/Records/Undo.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::host;
using vfhost::model;

namespace vfhost {

namespace {

int32_t FireAt(int32_t code, const UndoRecord& r) {
  adCustomUndoRec rec{};
  rec.object = r.object;
  Plugin* p = nullptr;
  for (auto& q : host().plugins())
    if (q->name == r.plugin) p = q.get();
  if (!p) return 0;
  return host().fire(code, &rec, Fire::All, p);
}

}  // namespace

int32_t Host::undo() {
  Model& m = model();
  if (m.undoSteps.empty()) return 0;
  UndoStep step = std::move(m.undoSteps.back());
  m.undoSteps.pop_back();
  if (step.hostUndo) step.hostUndo();
  m.undoState = 1;
  for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) FireAt(ADCB_CUSTOMUNDO, *it);
  m.undoState = 0;
  m.redoSteps.push_back(std::move(step));
  return 1;
}

int32_t Host::redo() {
  Model& m = model();
  if (m.redoSteps.empty()) return 0;
  UndoStep step = std::move(m.redoSteps.back());
  m.redoSteps.pop_back();
  m.undoState = 2;
  for (const UndoRecord& r : step.records) FireAt(ADCB_CUSTOMREDO, r);
  if (step.hostRedo) step.hostRedo();
  m.undoState = 0;
  m.undoSteps.push_back(std::move(step));
  return 1;
}

void Host::clearUndo() {
  Model& m = model();
  for (auto* steps : {&m.undoSteps, &m.redoSteps})
    for (UndoStep& s : *steps)
      for (const UndoRecord& r : s.records) FireAt(ADCB_CLEARUNDO, r);
  m.undoSteps.clear();
  m.redoSteps.clear();
  m.pendingRecords.clear();
}

// A host change that the next records belong to: undone before the
// plug-ins' records are, redone after theirs.
void Host::beginUndoStep(std::function<void()> hostUndo, std::function<void()> hostRedo) {
  Model& m = model();
  for (UndoStep& s : m.redoSteps)
    for (const UndoRecord& r : s.records) FireAt(ADCB_CLEARUNDO, r);
  m.redoSteps.clear();
  m.undoSteps.push_back({{}, std::move(hostUndo), std::move(hostRedo)});
  m.undoStepOpen = true;
}

void Host::endUndoStep() { model().undoStepOpen = false; }

}  // namespace vfhost

// Kept until 4480 makes the record part of the current step (a record never
// made current is still discarded when the journal is cleared).
VF_HOSTFN(adundo, 4479)(void* object, uint32_t owner, int16_t kind) {
  // A test calling directly stands for the last plug-in loaded.
  vfhost::Plugin* p = host().caller();
  if (!p && !host().plugins().empty()) p = host().plugins().back().get();
  if (!object) return int32_t(paramErr);
  model().pendingRecords.push_back({object, owner, kind, p ? p->name : std::string()});
  model().undo.push_back("record " + std::to_string(kind));
  return int32_t(model().pendingRecords.size());
}

VF_HOSTFN(adundo, 4480)(int32_t step) {
  auto& pending = model().pendingRecords;
  if (step < 1 || size_t(step) > pending.size()) return int32_t(paramErr);
  if (model().undoSteps.empty() || !model().undoStepOpen) {
    host().beginUndoStep(nullptr, nullptr);
    model().undoStepOpen = false;
  }
  for (auto& r : pending) model().undoSteps.back().records.push_back(r);
  pending.clear();
  return 0;
}

VF_HOSTFN(adundo, 4485)(uint32_t owner, int16_t resFile, int16_t listId, int16_t undoItem, int16_t redoItem) {
  auto& types = model().undoTypes;
  types.push_back({owner, resFile, listId, undoItem, redoItem});
  return int16_t(100 + types.size() - 1);
}

VF_HOSTFN(adundo, 4495)() { return model().undoState; }

VF_HOSTFN(adundo, 4486)(int16_t on) {
  model().undo.push_back("modal edit " + std::to_string(on));
  return 0;
}

VF_HOSTFN(adundo, 4675)(uint32_t hiddenCode) {
  model().undoHiddenCodes.push_back(hiddenCode);
  return 0;
}

// Only recorded: the journal keeps what the step did.
VF_HOSTFN(adundo, 4489)(int32_t, int32_t, int32_t) {
  vfhost::model().undo.push_back("drop");
  return 0;
}

// Only recorded: a step of kind 0 leaves nothing to undo, so the journal
// goes as the host's own does.
VF_HOSTFN(adundo, 4477)(int32_t kind, int32_t b, int32_t value) {
  model().undo.push_back("step " + std::to_string(kind) + " " + std::to_string(b) + " " + std::to_string(value));
  if (kind == 0) host().clearUndo();
  return int32_t(model().undo.size());
}

VF_HOSTFN(adundo, 4478)(int32_t step) {
  model().undo.push_back("step end " + std::to_string(step));
  return int32_t(0);
}
