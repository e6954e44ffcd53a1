// Text of boxes: stories, selections, attribute sets and runs.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "carbonlite/Quickdraw.h"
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
  const vfhost::Runs& list = paragraphs ? s->paraRuns : s->charRuns;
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
  for (size_t i = 1; i < runs.size();)  // runs the cut brought together join
    if (runs[i].first == runs[i - 1].first) {
      runs[i - 1].second += runs[i].second;
      runs.erase(runs.begin() + ptrdiff_t(i));
    } else {
      ++i;
    }
}

// Splits the run that straddles `at`, so that a run starts there.
void SplitAt(std::vector<std::pair<int32_t, int32_t>>& runs, int32_t at) {
  int32_t start = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    int32_t end = start + runs[i].second;
    if (at > start && at < end) {
      runs[i].second = at - start;
      runs.insert(runs.begin() + ptrdiff_t(i) + 1, {runs[i].first, end - at});
      return;
    }
    start = end;
  }
}

int32_t RunKindOf(const vfhost::Layout& l, int32_t set) {
  return set >= 0 && size_t(set) < l.charSets.size() ? l.charSets[size_t(set)].runkind : 0;
}

// The set new text at the insertion point takes.
int32_t TypingSet(const vfhost::Story& s) {
  return s.typingSet >= 0 ? s.typingSet : vfhost::Model::charSetAt(s, s.selStart > 0 ? s.selStart - 1 : 0);
}

int32_t ParaSetAt(const vfhost::Story& s, int32_t offset) {
  int32_t pos = 0;
  for (auto& r : s.paraRuns) {
    pos += r.second;
    if (offset < pos) return r.first;
  }
  return s.paraRuns.empty() ? 0 : s.paraRuns.back().first;
}

constexpr int16_t kRunKindAttribute = 11;

// The text group numbers style sheets as the read and write records do,
// 1-based with 0 for none; the model keeps the style group's 0-based
// numbers (-1 none).
int16_t TextStyleNumber(int16_t hostNumber) { return hostNumber < 0 ? int16_t(0) : int16_t(hostNumber + 1); }

}  // namespace

VF_HOSTFN(adgetsettext, 4759)(int32_t project, int32_t* reference) {
  if (!reference || !vfhost::model().project(project)) return int32_t(paramErr);
  *reference = project;
  return 0;
}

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
  *styleId = TextStyleNumber(l->charStyles[size_t(run)]);
  return 0;
}

VF_HOSTFN(adgetsettext, 873)(Handle formats, int32_t run, paraattrib* attributes, int16_t* styleId) {
  vfhost::Layout* l = model().layoutOfFormats(formats);
  if (!l || run < 0 || size_t(run) >= l->paraSets.size()) return int32_t(paramErr);
  *attributes = l->paraSets[size_t(run)];
  *styleId = TextStyleNumber(l->paraStyles[size_t(run)]);
  return 0;
}

VF_HOSTFN(adgetsettext, 4734)(Handle text, int32_t start, int32_t end, int16_t) {
  vfhost::Story* s = model().storyOfText(text);
  if (!s) return int32_t(paramErr);
  int32_t n = GetHandleSize(text);
  if (start < 0 || end < start || end > n) return int32_t(paramErr);
  s->selStart = start;
  s->selEnd = end;
  s->typingSet = -1;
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

VF_HOSTFN(adgetsettext, 856)(Handle text, int16_t attribute, int32_t offset, void* out) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (l && attribute == 0 && out) {  // the attributes text inserted at the offset takes
    const int32_t set = offset > 0 ? vfhost::Model::charSetAt(*s, offset - 1) : vfhost::Model::charSetAt(*s, 0);
    if (set < 0 || size_t(set) >= l->charSets.size()) return int32_t(paramErr);
    std::memcpy(out, &l->charSets[size_t(set)], sizeof(txtattrib));
    return 0;
  }
  if (!l) return int32_t(paramErr);
  // A selection answers its first character's; an insertion point the
  // typing set's.
  const int32_t set = s->selStart < s->selEnd ? vfhost::Model::charSetAt(*s, s->selStart) : TypingSet(*s);
  if (attribute == kRunKindAttribute) return RunKindOf(*l, set);
  const txtattrib a = set >= 0 && size_t(set) < l->charSets.size() ? l->charSets[size_t(set)] : txtattrib{};
  int32_t value = 0;
  switch (attribute) {
    case 2: value = a.face; break;
    case 3: value = a.size; break;
    case 4: value = a.scale; break;
    case 8: value = a.kern; break;
    case 10: value = a.baseline; break;
    default: return int32_t(paramErr);
  }
  if (out) std::memcpy(out, &value, 4);
  return 0;
}

VF_HOSTFN(adgetsettext, 861)(Handle text, int32_t start, int32_t end, txtattrib* attributes,
                             paraattrib* paragraph, int16_t* styleId) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (!l || start < 0 || end < start || end > GetHandleSize(text)) return int32_t(paramErr);
  size_t c = size_t(vfhost::Model::charSetAt(*s, start)), p = size_t(ParaSetAt(*s, start));
  if (c >= l->charSets.size() || p >= l->paraSets.size()) return int32_t(paramErr);
  if (attributes) *attributes = l->charSets[c];
  if (paragraph) *paragraph = l->paraSets[p];
  if (styleId) *styleId = TextStyleNumber(l->paraStyles[p]);
  return 0;
}

VF_HOSTFN(adgetsettext, 874)(Handle formats, int16_t number, tabspec* spec) {
  vfhost::Layout* l = model().layoutOfFormats(formats);
  if (!l || number < 0 || size_t(number) >= l->tabSpecs.size()) return int32_t(paramErr);
  auto& entries = l->tabSpecs[size_t(number)];
  Handle tabs = nullptr;
  if (OSErr e = PtrToHand(entries.data(), &tabs, Size(entries.size() * sizeof(tabentry)))) return int32_t(e);
  *spec = tabspec{0, uint16_t(entries.size()), tabs};
  return 0;
}

VF_HOSTFN(adgetsettext, 4735)(Handle text) { return model().storyOfText(text) ? 0 : int32_t(paramErr); }

// An empty selection keeps the attribute for the text typed next.
// The attribute codes: 11 the run kind, 2 the whole style, 65434 style
// bits added, 65433 size, 65432 horizontal scale, 65428 kerning, 65426
// baseline shift.
VF_HOSTFN(adgetsettext, 4736)(Handle text, int16_t attribute, int32_t value) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (!l) return int32_t(paramErr);
  const uint16_t code = uint16_t(attribute);
  if (code != uint16_t(kRunKindAttribute) && code != 2 && code != 65434 && code != 65433 && code != 65432 &&
      code != 65428 && code != 65426)
    return int32_t(paramErr);
  auto with = [&](int32_t base) {
    if (code == uint16_t(kRunKindAttribute)) return model().charSetWithRunKind(*l, base, value);
    txtattrib a = base >= 0 && size_t(base) < l->charSets.size() ? l->charSets[size_t(base)] : txtattrib{};
    const int16_t style = base >= 0 && size_t(base) < l->charStyles.size() ? l->charStyles[size_t(base)] : -1;
    switch (code) {
      case 2: a.face = uint16_t(value); break;
      case 65434: a.face = uint16_t(a.face | value); break;
      case 65433: a.size = value; break;
      case 65432: a.scale = value; break;
      case 65428: a.kern = value; break;
      default: a.baseline = value; break;
    }
    return vfhost::Model::charSet(*l, a, style);
  };
  // Each character's write of a character attribute goes into the call log:
  // "attribute <code>" with (offset, value); "attribute <code> typing" for
  // the insertion point's.
  const bool logged = code != uint16_t(kRunKindAttribute);
  const std::string entry = "attribute " + std::to_string(code);
  if (s->selStart == s->selEnd) {
    s->typingSet = with(TypingSet(*s));
    if (logged) vfhost::host().log().add({entry + " typing", "", {s->selStart, value}, 0});
    return 0;
  }
  if (logged)
    for (int32_t at = s->selStart; at < s->selEnd; ++at) vfhost::host().log().add({entry, "", {at, value}, 0});
  SplitAt(s->charRuns, s->selStart);
  SplitAt(s->charRuns, s->selEnd);
  int32_t pos = 0;
  for (auto& r : s->charRuns) {
    if (pos >= s->selStart && pos < s->selEnd) r.first = with(r.first);
    pos += r.second;
  }
  for (size_t i = 1; i < s->charRuns.size();)  // neighbours of one set join
    if (s->charRuns[i].first == s->charRuns[i - 1].first) {
      s->charRuns[i - 1].second += s->charRuns[i].second;
      s->charRuns.erase(s->charRuns.begin() + ptrdiff_t(i));
    } else {
      ++i;
    }
  return 0;
}

VF_HOSTFN(adgetsettext, 4771)(Handle text, int32_t* start, int32_t* end, int32_t) {
  vfhost::Story* s = model().storyOfText(text);
  if (!s) return int32_t(paramErr);
  *start = s->selStart;
  *end = s->selEnd;
  return 0;
}

VF_HOSTFN(adhidden, 924)(Handle text, int32_t position, int32_t count, void* buffer) {
  if (!model().storyOfText(text) || position < 0 || count < 0 || position + count > GetHandleSize(text))
    return int32_t(paramErr);
  std::memcpy(buffer, *text + position, size_t(count));
  return 0;
}

VF_HOSTFN(adhidden, 927)(Handle text, int32_t position, int16_t direction, int32_t kind) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  int32_t n = GetHandleSize(text);
  if (!l || position < 0 || position > n) return int32_t(paramErr);
  if (kind == 192 || kind == 160) {  // across hidden text of any code, forward or backward
    auto hidden = [&](int32_t i) { return RunKindOf(*l, vfhost::Model::charSetAt(*s, i)) != 0; };
    if (direction >= 0)
      while (position < n && hidden(position)) ++position;
    else
      while (position > 0 && hidden(position - 1)) --position;
    return position;
  }
  int32_t start = 0;
  std::vector<std::pair<int32_t, int32_t>> spans;  // (start, end) of runs of the kind, in order
  for (auto& r : s->charRuns) {
    if (RunKindOf(*l, r.first) == kind) {
      if (!spans.empty() && spans.back().second == start) spans.back().second += r.second;
      else spans.push_back({start, start + r.second});
    }
    start += r.second;
  }
  for (auto& sp : spans) {
    if (direction >= 0 && position >= sp.first && position < sp.second) return sp.second;
    if (direction < 0 && position > sp.first && position <= sp.second) return sp.first;
  }
  return position;  // not in a run of the kind
}

// Markers are character 4 of a run whose runkind is a code (not 0 text, not
// 128 hidden content). Forward searches [*offset, limit), backward
// (direction 0) searches from *offset down to limit; *offset becomes the
// marker's position, -1 when none.
VF_HOSTFN(adhidden, 928)(Handle text, int32_t* offset, int16_t direction, uint32_t code, uint32_t* found,
                         int32_t limit) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (!l || !offset) return 0;
  const int32_t n = GetHandleSize(text);
  auto markerAt = [&](int32_t i) -> uint32_t {
    if ((*text)[i] != 4) return 0;
    const int32_t kind = RunKindOf(*l, vfhost::Model::charSetAt(*s, i));
    return kind != 0 && kind != 128 ? uint32_t(kind) : 0;
  };
  auto match = [&](int32_t i) {
    const uint32_t m = markerAt(i);
    if (!m || (code && m != code)) return false;
    *offset = i;
    if (found) *found = m;
    return true;
  };
  if (direction) {
    for (int32_t i = std::max(*offset, 0); i < std::min(limit, n); ++i)
      if (match(i)) return 1;
  } else {
    for (int32_t i = std::min(*offset, n - 1); i >= std::max(limit, 0); --i)
      if (match(i)) return 1;
  }
  *offset = -1;
  return 0;
}

// A marker of the item's code, then its data as hidden content (128), both
// with the given attributes, or like the text before the offset.
VF_HOSTFN(adhidden, 932)(Handle text, int32_t offset, uint32_t code, int32_t length, const void* data,
                         const txtattrib* attributes) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (!l || offset < 0 || offset > GetHandleSize(text) || length < 0 || (length > 0 && !data))
    return int32_t(paramErr);
  int32_t base = attributes ? vfhost::Model::charSet(*l, *attributes, -1)
                            : vfhost::Model::charSetAt(*s, offset > 0 ? offset - 1 : 0);
  int32_t marker = model().charSetWithRunKind(*l, base, int32_t(code));
  int32_t content = model().charSetWithRunKind(*l, base, 128);
  const char m = 4;
  if (int32_t e = model().insertText(*s, offset, &m, 1, marker)) return e;
  return length ? model().insertText(*s, offset + 1, data, length, content) : 0;
}

// Every marker of the code (with its data) from *start up to *end goes; both
// offsets and the selection move back by what went before them.
VF_HOSTFN(adhidden, 933)(Handle text, int32_t* start, int32_t* end, uint32_t code) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (!l || !start || !end) return int32_t(paramErr);
  for (int32_t at = std::max(*start, 0); at < std::min(*end, int32_t(GetHandleSize(text)));) {
    const int32_t kind = (*text)[at] == 4 ? RunKindOf(*l, vfhost::Model::charSetAt(*s, at)) : 0;
    if (kind == 0 || kind == 128 || uint32_t(kind) != code) {
      ++at;
      continue;
    }
    const int32_t n = GetHandleSize(text);
    int32_t stop = at + 1;
    while (stop < n && RunKindOf(*l, vfhost::Model::charSetAt(*s, stop)) == 128) ++stop;
    const int32_t count = stop - at;
    std::memmove(*text + at, *text + stop, size_t(n - stop));
    SetHandleSize(text, n - count);
    Cut(s->charRuns, at, count);
    Cut(s->paraRuns, at, count);
    model().textEdited(*s, at, -count);
    *end -= std::min(count, std::max(*end - at, 0));
    for (int32_t* sel : {&s->selStart, &s->selEnd})
      if (*sel > at) *sel -= std::min(count, *sel - at);
  }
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
  model().textEdited(*s, start, -(end - start));
  s->selStart = s->selEnd = start;
  s->typingSet = -1;
  return 0;
}

// The character at a position; the font and size of its run become current.
VF_HOSTFN(adhidden, 925)(Handle text, int32_t position) {
  if (!text || !*text || position < 0 || position >= GetHandleSize(text)) return int16_t(-1);
  if (vfhost::Story* s = model().storyOfText(text)) {
    vfhost::Layout* l = model().layoutOfStory(*s);
    const int32_t set = vfhost::Model::charSetAt(*s, position);
    if (l && set >= 0 && size_t(set) < l->charSets.size()) {
      const txtattrib& a = l->charSets[size_t(set)];
      TextFont(a.font);
      TextSize(int16_t(a.size > 0 ? a.size >> 16 : 12));
    }
  }
  return int16_t(static_cast<uint8_t>((*text)[position]));
}

// After a marker (4) come its data characters of runkind 128: the position
// after them; -1 when no marker is at the position.
VF_HOSTFN(adtext, 1949)(Handle text, int32_t position) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  const int32_t n = text ? int32_t(GetHandleSize(text)) : 0;
  if (!l || position < 0 || position >= n || (*text)[position] != 4) return -1;
  int32_t start = 0, after = position + 1;
  for (auto& r : s->charRuns) {
    if (start == after && RunKindOf(*l, r.first) == 128) after += r.second;
    start += r.second;
  }
  return after;
}

namespace {

// The value of the run holding offset and, through end, where that run ends
// (the text's end and -1 past the last run).
int32_t RunAt(const vfhost::Runs& runs, int32_t offset, int32_t* end) {
  int32_t start = 0;
  const size_t i = runs.find(offset, &start);
  if (i == runs.size()) {
    if (end) *end = start;
    return int32_t(-1);
  }
  if (end) *end = start + runs[i].second;
  return runs[i].first;
}

}  // namespace

VF_HOSTFN(adgetsettext, 864)(Handle text, int32_t offset, int32_t, int32_t* end) {
  vfhost::Story* s = model().storyOfText(text);
  if (!s || offset < 0) return int32_t(-1);
  return RunAt(s->charRuns, offset, end);
}

VF_HOSTFN(adgetsettext, 863)(Handle text, int32_t offset, int32_t, int32_t* end) {
  vfhost::Story* s = model().storyOfText(text);
  if (!s || offset < 0) return int32_t(-1);
  return RunAt(s->paraRuns, offset, end);
}

VF_HOSTFN(adhidden, 929)(Handle text, int32_t* position, int16_t direction, int32_t type, int32_t, int32_t limit) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (!l || !position) return int32_t(paramErr);
  const int32_t n = int32_t(GetHandleSize(text));
  auto marker = [&](int32_t i) {
    if ((*text)[i] != 4) return false;
    const int32_t kind = RunKindOf(*l, vfhost::Model::charSetAt(*s, i));
    return kind != 0 && kind != 128 && (type == 0 || kind == type);
  };
  const int32_t from = *position;
  *position = -1;
  if (direction == 0) {
    for (int32_t i = std::min(from, n - 1); i >= std::max(limit, 0); --i)
      if (marker(i)) {
        *position = i;
        break;
      }
  } else {
    for (int32_t i = std::max(from, 0); i < std::min(limit, n); ++i)
      if (marker(i)) {
        *position = i;
        break;
      }
  }
  return 0;
}

VF_HOSTFN(adgetsettext, 858)(Handle text, int32_t offset) {
  if (!model().storyOfText(text) || offset < 0 || offset >= GetHandleSize(text)) return -1;
  return int16_t(uint8_t((*text)[offset]));
}

// Hidden runs are left out; the answer is the number of characters copied.
// Fewer at the story's end; 0 for a bad story.
VF_HOSTFN(adgetsettext, 859)(Handle text, int32_t start, int32_t length, void* buffer, int32_t) {
  vfhost::Story* s = model().storyOfText(text);
  if (!s || !buffer || start < 0 || length < 0) return 0;
  vfhost::Layout* l = model().layoutOfStory(*s);
  const int32_t end = int32_t(std::min<int64_t>(int64_t(start) + length, GetHandleSize(text)));
  int32_t copied = 0;
  for (int32_t i = start; i < end; ++i)
    if (!l || RunKindOf(*l, vfhost::Model::charSetAt(*s, i)) == 0) static_cast<char*>(buffer)[copied++] = (*text)[i];
  return copied;
}

namespace {

struct LaidLine {
  int32_t start = 0;  // in the story
  uint8_t flags = 0;
  uint32_t kind = 0;
};

// The boxes of the chain of `box`, first to last.
std::vector<vfhost::Box*> ChainOf(vfhost::Box* b) {
  while (b->prev && model().box(b->prev)) b = model().box(b->prev);
  std::vector<vfhost::Box*> chain;
  for (; b && chain.size() < 100000; b = b->next ? model().box(b->next) : nullptr) chain.push_back(b);
  return chain;
}

// Each box's first offset in the story and its records (the final one
// included), for the three ways a story is laid out: lines a test states,
// a chain of boxes of some lines of some characters, or one line per
// return in the box alone.
struct Layout {
  std::vector<vfhost::Box*> boxes;
  std::vector<int32_t> firsts;
  std::vector<std::vector<LaidLine>> records;
};

Layout LayOut(vfhost::Box* b) {
  Layout out;
  const int32_t n = int32_t(GetHandleSize(b->story->text));
  const std::vector<vfhost::Box*> chain = ChainOf(b);
  if (const vfhost::Box* head = chain.front(); head->layoutChars > 0 && head->layoutLines > 0) {
    const char* t = *b->story->text;
    int32_t at = 0;
    for (size_t k = 0; k < chain.size(); ++k) {
      out.boxes.push_back(chain[k]);
      out.firsts.push_back(at);
      std::vector<LaidLine> lines;
      for (int32_t line = 0; line < head->layoutLines && at < n; ++line) {
        lines.push_back({at, 0, 0});
        int32_t stop = at;
        while (stop < n && stop - at < head->layoutChars && t[stop] != '\r') ++stop;
        if (stop < n && t[stop] == '\r') ++stop;
        at = stop;
      }
      const bool overflow = k + 1 == chain.size() && at < n;
      lines.push_back({at, 0, overflow ? 0x7CCCCCCCu : 0x70000000u});
      out.records.push_back(std::move(lines));
    }
    return out;
  }
  if (!b->lines.empty()) {
    for (vfhost::Box* c : chain) {
      if (c->lines.empty() && c != b) continue;
      std::vector<LaidLine> lines;
      for (const vfhost::Box::Line& l : c->lines) lines.push_back({c->textStart + l.start, l.flags, l.kind});
      if (c->overflowAt >= 0) lines.push_back({c->textStart + c->overflowAt, 0, 0x7CCCCCCCu});
      vfhost::Box* next = c->next ? model().box(c->next) : nullptr;
      lines.push_back({next ? next->textStart : n, 0, 0x70000000u});
      out.boxes.push_back(c);
      out.firsts.push_back(c->textStart);
      out.records.push_back(std::move(lines));
    }
    return out;
  }
  // Lines end at returns, as the print job draws them.
  std::vector<LaidLine> lines{{0, 0, 0}};
  const char* t = *b->story->text;
  for (int32_t i = 0; i + 1 < n; ++i)
    if (t[i] == '\r') lines.push_back({i + 1, 0, 0});
  out.boxes.push_back(b);
  out.firsts.push_back(0);
  out.records.push_back(std::move(lines));
  return out;
}

}  // namespace

VF_HOSTFN(adgetsettext, 4326)(int32_t* box, int32_t* offset, int16_t flag, void*, Handle* lines) {
  vfhost::Box* b = box ? model().box(*box) : nullptr;
  if (!b || !b->story || !offset || !lines) return int32_t(paramErr);
  const Layout laid = LayOut(b);
  size_t k = 0;
  if (flag) {  // the box whose text holds the offset; the last box holds what does not fit
    for (size_t i = 0; i < laid.boxes.size(); ++i) {
      if (laid.firsts[i] > *offset) break;
      k = i;
      if (i + 1 < laid.boxes.size() && *offset < laid.firsts[i + 1]) break;
    }
  } else {
    for (size_t i = 0; i < laid.boxes.size(); ++i)
      if (laid.boxes[i] == b) k = i;
  }
  // Host-owned, one per box, kept until the process ends.
  static struct Tables {
    std::map<int32_t, Handle> byBox;
    ~Tables() {
      for (auto& [box, h] : byBox) DisposeHandle(h);
    }
  } tables;
  const int32_t first = laid.firsts[k];
  const std::vector<LaidLine>& records = laid.records[k];
  Handle& h = tables.byBox[laid.boxes[k]->ref];
  if (!h) h = NewHandle(0);
  SetHandleSize(h, Size(64 * records.size()));
  if (MemError()) return int32_t(MemError());
  std::memset(*h, 0, 64 * records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t* r = reinterpret_cast<uint8_t*>(*h) + 64 * i;
    const int32_t start = records[i].start - first;
    std::memcpy(r, &start, 4);
    std::memcpy(r + 24, &records[i].kind, 4);
    std::memcpy(r + 36, &records[i].kind, 4);  // the kind again, where the link display reads it
    r[5] = records[i].flags;
  }
  *box = laid.boxes[k]->ref;
  *offset = first;
  *lines = h;
  return 0;
}

VF_HOSTFN(adgetsettext, 860)(Handle text, int32_t from, int32_t to, int32_t, int32_t) {
  return vf_impl_adhidden_4750(text, from, to);
}

// Every story may change; tests script a refusal.
VF_HOSTFN(adstory, 4745)(Handle) { return 0; }

// A story starts at the first box of its chain; stories follow the boxes'
// order in the current layout.
VF_HOSTFN(adstory, 1832)(int32_t box) {
  vfhost::Layout* l = model().layoutByNumber(model().currentDocument);
  if (!l) return int32_t(0);
  auto head = [](int32_t ref) {
    vfhost::Box* b = model().box(ref);
    while (b && b->prev && model().box(b->prev)) b = model().box(b->prev);
    return b ? b->ref : 0;
  };
  const int32_t after = box ? head(box) : 0;
  bool passed = after == 0;
  for (int32_t ref : l->boxes) {
    vfhost::Box* b = model().box(ref);
    if (!b || b->kind != vfhost::BoxKind::Text || b->group || b->prev) continue;
    if (passed) return ref;
    if (ref == after) passed = true;
  }
  return int32_t(0);
}

// Where a range lies: its ends, into the caller's area for adtext 1950.
VF_HOSTFN(adgetsettext, 855)(int32_t start, int32_t end, void* area, int32_t box) {
  if (!area || !model().box(box)) return int32_t(paramErr);
  const int32_t ends[2] = {start, end};
  std::memcpy(area, ends, sizeof ends);
  return 0;
}

VF_HOSTFN(adtext, 1950)(const void* area, int32_t box) {
  if (!area || !model().box(box)) return int32_t(paramErr);
  int32_t ends[2];
  std::memcpy(ends, area, sizeof ends);
  model().shownRanges.push_back({box, ends[0], ends[1]});
  return 0;
}

// The content-link display's scroll into view: the same as 1950.
VF_HOSTFN(adtext, 1946)(const void* area, int32_t box) { return vf_impl_adtext_1950(area, box); }

VF_HOSTFN(adgetsettext, 4780)(Handle text, int32_t* reference) {
  vfhost::Story* s = model().storyOfText(text);
  if (!s || !reference) return int32_t(paramErr);
  *reference = s->layout;
  return 0;
}

// The last box of the chain whose text starts at or before the offset.
VF_HOSTFN(adgetsettext, 852)(int32_t box, int32_t offset) {
  vfhost::Box* b = model().box(box);
  while (b && b->prev && model().box(b->prev)) b = model().box(b->prev);
  if (!b) return 0;
  int32_t found = b->ref;
  for (vfhost::Box* n = model().box(b->next); n && offset > 0; n = model().box(n->next))
    if (n->textStart <= offset) found = n->ref;
  return found;
}
