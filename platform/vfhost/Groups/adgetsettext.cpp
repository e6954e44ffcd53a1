// Text of boxes: stories, selections, attribute sets and runs.
#include <cstring>

#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

namespace {

// The runs as a host-owned block of (set number, length) pairs.
Handle RunBlock(Handle& block, const std::vector<std::pair<int32_t, int32_t>>& runs) {
  if (block) DisposeHandle(block);
  block = NewHandle(Size(runs.size() * 8));
  auto* w = reinterpret_cast<int32_t*>(*block);
  for (size_t i = 0; i < runs.size(); ++i) {
    w[2 * i] = runs[i].first;
    w[2 * i + 1] = runs[i].second;
  }
  return block;
}

int32_t Runs(Handle text, int32_t* count, Handle* runs, bool paragraphs) {
  vfhost::Story* s = model().storyOfText(text);
  if (!s) return int32_t(paramErr);
  auto& list = paragraphs ? s->paraRuns : s->charRuns;
  *count = int32_t(list.size());
  *runs = RunBlock(paragraphs ? s->paraRunBlock : s->charRunBlock, list);
  return 0;
}

// Removes `n` characters at `at` from a run list.
void Cut(std::vector<std::pair<int32_t, int32_t>>& runs, int32_t at, int32_t n) {
  int32_t pos = 0;
  for (auto& r : runs) {
    int32_t from = std::max(at, pos), to = std::min(at + n, pos + r.second);
    pos += r.second;
    if (to > from) r.second -= to - from;
  }
  std::erase_if(runs, [](auto& r) { return r.second == 0; });
}

}  // namespace

VF_HOSTFN(adgetsettext, 849)(int32_t box, Handle* text, int32_t* start, int32_t* end, int32_t* length) {
  vfhost::Box* b = model().box(box ? box : model().currentBox);
  if (!b || !b->story) return int32_t(paramErr);
  vfhost::Story& s = *b->story;
  if (text) *text = s.text;
  if (start) *start = s.selStart;
  if (end) *end = s.selEnd;
  if (length) *length = int32_t(GetHandleSize(s.text));
  return 0;
}

VF_HOSTFN(adgetsettext, 872)(Handle formats, int32_t run, txtattrib* attributes, int16_t* styleId) {
  vfhost::Layout* l = model().layoutOfFormats(formats);
  if (!l || run < 0 || size_t(run) >= l->charSets.size()) return int32_t(paramErr);
  *attributes = l->charSets[size_t(run)];
  *styleId = l->charStyles[size_t(run)];
  return 0;
}

VF_HOSTFN(adgetsettext, 873)(Handle formats, int32_t run, paraattrib* attributes, int16_t* styleId) {
  vfhost::Layout* l = model().layoutOfFormats(formats);
  if (!l || run < 0 || size_t(run) >= l->paraSets.size()) return int32_t(paramErr);
  *attributes = l->paraSets[size_t(run)];
  *styleId = l->paraStyles[size_t(run)];
  return 0;
}

VF_HOSTFN(adgetsettext, 4734)(Handle text, int32_t start, int32_t end, int16_t) {
  vfhost::Story* s = model().storyOfText(text);
  if (!s) return int32_t(paramErr);
  int32_t n = GetHandleSize(text);
  if (start < 0 || end < start || end > n) return int32_t(paramErr);
  s->selStart = start;
  s->selEnd = end;
  return 0;
}

VF_HOSTFN(adgetsettext, 4737)(Handle text, int32_t* count, Handle* runs) { return Runs(text, count, runs, false); }
VF_HOSTFN(adgetsettext, 4738)(Handle text, int32_t* count, Handle* runs) { return Runs(text, count, runs, true); }
VF_HOSTFN(adgetsettext, 4739)(Handle text, int32_t* count, Handle* runs) { return Runs(text, count, runs, false); }
VF_HOSTFN(adgetsettext, 4740)(Handle text, int32_t* count, Handle* runs) { return Runs(text, count, runs, true); }

VF_HOSTFN(adgetsettext, 4758)(int32_t docRef, Handle* formats) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *formats = l->formats;
  return 0;
}

VF_HOSTFN(adhidden, 4750)(Handle text, int32_t start, int32_t end) {
  vfhost::Story* s = model().storyOfText(text);
  if (!s) return int32_t(paramErr);
  int32_t n = GetHandleSize(text);
  if (start < 0 || end < start || end > n) return int32_t(paramErr);
  std::memmove(*text + start, *text + end, size_t(n - end));
  SetHandleSize(text, n - (end - start));
  Cut(s->charRuns, start, end - start);
  Cut(s->paraRuns, start, end - start);
  s->selStart = s->selEnd = start;
  return 0;
}
