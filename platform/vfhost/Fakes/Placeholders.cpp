// The placeholder plug-in 'VRPL': placeholders around boxes and text ranges
// with their auxiliary data. Every call names an owner, which sees only its
// own placeholders (-1 sees all); auxiliary data goes out as copies that
// the receiver owns.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "glue/Records/Placeholder.h"
#include "vfhost/Fakes.h"
#include "vfhost/Model.h"

namespace vfhost::fakes {

namespace {
void Settle();
}  // namespace

PlaceholderStore& PlaceholderList() {
  static PlaceholderStore list(&Settle);
  return list;
}

namespace {

constexpr int32_t kNoError = 0, kBad = -50;
constexpr uint32_t kAllOwners = 0xFFFFFFFF;

std::vector<PlaceholderRec>& Items() { return PlaceholderList().raw(); }

// Beside the list, so that an edit costs what it touches and a new id no
// walk. Per story, the positions of its text placeholders in two orders,
// by end and by start, both descending: an insertion moves every end after
// it and every start at or after it, a leading run of each order, by the
// same amount. That amount is kept pending on the run (what lies before
// `from` is off by `shift`) and moved only between the runs of one edit and
// the next; everything pending goes into the list before anyone reads it.
// Per collection, the highest id. Built again after any change the fake did
// not make itself.
struct Order {
  int32_t PlaceholderRec::*field;
  std::vector<size_t> positions;
  size_t from = 0;
  int32_t shift = 0;

  int32_t value(size_t k) const {
    return PlaceholderList().raw()[positions[k]].*field + (k < from ? shift : 0);
  }
  // The number of leading entries whose value is above `at` (or at it too).
  size_t lead(int32_t at, bool inclusive) const {
    size_t lo = 0, hi = positions.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      const int32_t v = value(mid);
      if (v > at || (inclusive && v == at))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  void moveTo(size_t to) {
    auto& list = PlaceholderList().raw();
    for (size_t k = from; k < to; ++k) list[positions[k]].*field -= shift;
    for (size_t k = to; k < from; ++k) list[positions[k]].*field += shift;
    from = to;
  }
  // The first `n` entries move by `count`.
  void move(size_t n, int32_t count) {
    if (shift == 0) from = n;
    moveTo(n);
    shift += count;
  }
  void settle() {
    moveTo(0);
    shift = 0;
  }
  void add(size_t position) {
    const int32_t v = PlaceholderList().raw()[position].*field;
    size_t lo = 0, hi = positions.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (value(mid) >= v)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo < from) {
      PlaceholderList().raw()[position].*field -= shift;
      ++from;
    }
    positions.insert(positions.begin() + ptrdiff_t(lo), position);
  }
  void sort() {
    auto& list = PlaceholderList().raw();
    auto f = field;
    std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) { return list[a].*f > list[b].*f; });
    from = 0;
    shift = 0;
  }
};

struct StoryIndex {
  Order byEnd{&PlaceholderRec::end, {}}, byStart{&PlaceholderRec::start, {}};
  bool degenerate = false;  // an empty range, which a later edit takes
};

struct Index {
  uint64_t builtAt = ~uint64_t(0);
  std::map<Handle, StoryIndex> stories;
  std::set<Handle> pending;  // stories with moves not yet in the list
  std::map<int32_t, uint32_t> maxId;
};

Index& TheIndex() {
  static Index index;
  return index;
}

// Puts every pending move into the list.
void Settle() {
  Index& x = TheIndex();
  for (Handle h : x.pending) {
    StoryIndex& si = x.stories[h];
    si.byEnd.settle();
    si.byStart.settle();
  }
  x.pending.clear();
  PlaceholderList().setPending(false);
}

Index& Current() {
  Index& x = TheIndex();
  if (x.builtAt == PlaceholderList().changes()) return x;
  Settle();
  x.stories.clear();
  x.maxId.clear();
  const auto& list = Items();
  for (size_t i = 0; i < list.size(); ++i) {
    const PlaceholderRec& p = list[i];
    uint32_t& top = x.maxId[p.collection];
    top = std::max(top, p.id);
    if (p.type != 4) continue;
    StoryIndex& si = x.stories[p.story];
    si.byEnd.positions.push_back(i);
    si.byStart.positions.push_back(i);
    si.degenerate |= p.end <= p.start;
  }
  for (auto& [story, si] : x.stories) {
    si.byEnd.sort();
    si.byStart.sort();
  }
  x.builtAt = PlaceholderList().changes();
  return x;
}

void Forget() { TheIndex().builtAt = ~uint64_t(0); }

// Appends a placeholder, keeping the index in step.
void Add(const PlaceholderRec& p) {
  Index& x = Current();
  Items().push_back(p);
  uint32_t& top = x.maxId[p.collection];
  top = std::max(top, p.id);
  if (p.type != 4) return;
  StoryIndex& si = x.stories[p.story];
  const size_t at = Items().size() - 1;
  si.byEnd.add(at);
  si.byStart.add(at);
  si.degenerate |= p.end <= p.start;
}

bool Sees(uint32_t owner, const PlaceholderRec& p) { return owner == kAllOwners || owner == p.owner; }

PlaceholderRec* Find(uint32_t owner, uint32_t id, int32_t collection) {
  for (auto& p : Items())
    if (p.id == id && p.collection == collection && Sees(owner, p)) return &p;
  return nullptr;
}

int32_t ProjectOfLayout(int32_t layout) {
  Layout* l = model().layoutByRef(layout);
  return l ? l->project : 0;
}

int32_t CollectionOfStory(Handle story) {
  Story* s = model().storyOfText(story);
  return s ? ProjectOfLayout(s->layout) : 0;
}

uint32_t NextId(int32_t collection) {
  const Index& x = Current();
  auto it = x.maxId.find(collection);
  return (it == x.maxId.end() ? 0 : it->second) + 1;
}

std::string AuxOf(Handle h) { return h && *h ? std::string(*h, size_t(GetHandleSize(h))) : std::string(); }

Handle CopyOut(const std::string& s) {
  Handle h = NewHandle(Size(s.size()));
  if (h && !s.empty()) std::memcpy(*h, s.data(), s.size());
  return h;
}

Ptr IdBlock(const std::vector<uint32_t>& ids) {
  Ptr p = NewPtr(Size(ids.size() * sizeof(uint32_t)));
  if (p && !ids.empty()) std::memcpy(p, ids.data(), ids.size() * sizeof(uint32_t));
  return p;
}

// The first box of the chain that shows a text placeholder's story.
int32_t FirstBox(const PlaceholderRec& p) {
  Story* s = model().storyOfText(p.story);
  Layout* l = s ? model().layoutByRef(s->layout) : nullptr;
  if (l)
    for (int32_t ref : l->boxes)
      if (Box* b = model().box(ref); b && b->story.get() == s && !b->prev) return ref;
  return 0;
}

// Base group.
int32_t CreateBox(uint32_t owner, PHBoxCreateRec* r) {
  Box* b = r ? model().box(r->box) : nullptr;
  if (!b) return kBad;
  PlaceholderRec p;
  p.owner = owner;
  p.type = 1;
  p.collection = ProjectOfLayout(b->layout);
  p.box = b->ref;
  p.aux = AuxOf(r->auxData);
  p.id = r->id = NextId(p.collection);
  Add(p);
  return kNoError;
}

int32_t Delete(uint32_t owner, PHEditRec* r) {
  auto& list = PlaceholderList().vec();
  for (size_t i = 0; r && i < list.size(); ++i)
    if (list[i].id == r->id && list[i].collection == r->collection && Sees(owner, list[i])) {
      list.erase(list.begin() + ptrdiff_t(i));
      return kNoError;
    }
  return kBad;
}

// Word 12 also takes a scope record (its size tells): the request is only
// logged ("fake VRPL 12" with the scope and the object).
int32_t DeleteOrScope(uint32_t owner, PHEditRec* r) {
  if (r && r->size == int32_t(sizeof(PHScopeRec))) {
    const auto* scope = reinterpret_cast<const PHScopeRec*>(r);
    Plugin* caller = host().caller();
    host().log().add({"fake VRPL 12", caller ? CodeName(caller->id) : "", {scope->scope, scope->object}, kNoError});
    return kNoError;
  }
  return Delete(owner, r);
}

int32_t ReplaceAux(uint32_t owner, PHEditRec* r) {
  PlaceholderRec* p = r ? Find(owner, r->id, r->collection) : nullptr;
  if (!p) return kBad;
  p->aux = AuxOf(r->auxData);
  return kNoError;
}

int32_t FindContained(uint32_t owner, PHScopeRec* r, int32_t, uint8_t* found, int32_t* count, Ptr* ids, int32_t) {
  if (!r) return kBad;
  std::vector<uint32_t> hits;
  for (auto& p : Items()) {
    if (!Sees(owner, p)) continue;
    Box* b = p.type == 1 ? model().box(p.box) : model().box(FirstBox(p));
    Box* o = model().box(r->object);
    bool in = false;
    switch (r->scope) {
      case 1: in = o && (p.type == 1 ? p.box == o->ref : o->story && o->story->text == p.story); break;
      case 3: in = b && b->layout == r->object; break;
      case 4: in = p.collection == r->object; break;
      default: break;
    }
    if (in) hits.push_back(p.id);
  }
  if (found) *found = hits.empty() ? 0 : 1;
  if (count) *count = int32_t(hits.size());
  if (ids) *ids = hits.empty() ? nullptr : IdBlock(hits);
  return kNoError;
}

int32_t BoxOf(uint32_t owner, uint32_t id, int32_t collection, int32_t* box) {
  PlaceholderRec* p = Find(owner, id, collection);
  if (box) *box = 0;
  if (!p) return kBad;
  if (p->type == 1) {
    if (box) *box = model().box(p->box) ? p->box : 0;
    return kNoError;
  }
  if (box) *box = FirstBox(*p);
  return kNoError;
}

int32_t TypeOf(uint32_t owner, uint32_t id, int32_t collection, int16_t* type) {
  PlaceholderRec* p = Find(owner, id, collection);
  if (type) *type = p ? p->type : int16_t(0);
  return p ? kNoError : kBad;
}

int32_t AuxOut(uint32_t owner, uint32_t id, int32_t collection, Handle* aux) {
  PlaceholderRec* p = Find(owner, id, collection);
  if (aux) *aux = p && !p->aux.empty() ? CopyOut(p->aux) : nullptr;
  return p ? kNoError : kBad;
}

int32_t CollectionOfProject(uint32_t, int32_t project) { return model().project(project) ? project : 0; }
int32_t CollectionOfDoc(uint32_t, int32_t layout) { return ProjectOfLayout(layout); }
int32_t CollectionOfStoryFn(uint32_t, Handle story) { return CollectionOfStory(story); }

// Text group.
int32_t CreateText(uint32_t owner, PHTextCreateRec* r) {
  Story* s = r ? model().storyOfText(r->story) : nullptr;
  if (!s || r->start < 0 || r->end < r->start || r->end > GetHandleSize(s->text)) return kBad;
  // The closing character first, so that the opening one moves it along.
  if (model().insertAround(*s, r->start, r->end, kPlaceholderOpen, kPlaceholderClose)) return kBad;
  PlaceholderRec p;
  p.owner = owner;
  p.type = 4;
  p.collection = CollectionOfStory(r->story);
  p.story = r->story;
  p.start = r->start;
  p.end = r->end + 2;
  p.aux = AuxOf(r->auxData);
  p.id = r->id = NextId(p.collection);
  Add(p);
  return kNoError;
}

int32_t InRun(uint32_t owner, Handle story, int32_t start, int32_t end, int32_t* count, Ptr* ids, int32_t, int32_t) {
  Settle();
  std::vector<uint32_t> hits;
  for (auto& p : Items())
    if (p.type == 4 && p.story == story && Sees(owner, p) && p.start < end && p.end > start) hits.push_back(p.id);
  if (count) *count = int32_t(hits.size());
  if (ids) *ids = hits.empty() ? nullptr : IdBlock(hits);
  return kNoError;
}

int32_t RangeOf(uint32_t owner, uint32_t id, int32_t collection, int32_t* start, int32_t, int32_t* end) {
  Settle();
  PlaceholderRec* p = Find(owner, id, collection);
  if (!p || p->type != 4) return kBad;
  if (start) *start = p->start;
  if (end) *end = p->end;
  return kNoError;
}

int32_t AtOffset(uint32_t owner, Handle story, int32_t offset, uint8_t* found, uint32_t* id) {
  Settle();
  if (found) *found = 0;
  if (id) *id = 0xFFFFFFFF;
  for (auto& p : Items())
    if (p.type == 4 && p.story == story && Sees(owner, p) && offset >= p.start && offset < p.end) {
      if (found) *found = 1;
      if (id) *id = p.id;
      break;
    }
  return kNoError;
}

int32_t Next(uint32_t owner, uint32_t id, int32_t collection, uint32_t* next, int32_t) {
  if (next) *next = 0xFFFFFFFF;
  bool after = false;
  for (auto& p : Items()) {
    if (p.collection != collection || !Sees(owner, p)) continue;
    if (after) {
      if (next) *next = p.id;
      return kNoError;
    }
    after = p.id == id;
  }
  return after ? kNoError : kBad;
}

// Ranges follow the text: an insertion at a placeholder's start moves it,
// one inside grows it; a deletion shrinks it, and one that takes all of it
// takes the placeholder.
void FollowEdit(const Story& s, int32_t at, int32_t count) {
  Index& x = Current();
  auto it = x.stories.find(s.text);
  if (it == x.stories.end()) return;
  StoryIndex& si = it->second;
  if (count > 0 && !si.degenerate) {
    si.byEnd.move(si.byEnd.lead(at, false), count);
    si.byStart.move(si.byStart.lead(at, true), count);
    x.pending.insert(s.text);
    PlaceholderList().setPending(true);
    return;
  }
  Settle();
  auto& list = Items();
  if (si.degenerate) {  // the plain walk, which also takes the empty ranges
    for (auto& p : list) {
      if (p.type != 4 || p.story != s.text) continue;
      if (count > 0) {
        if (at <= p.start) p.start += count;
        if (at < p.end) p.end += count;
      } else {
        const int32_t n = -count;
        auto map = [&](int32_t v) { return v <= at ? v : std::max(at, v - n); };
        p.start = map(p.start);
        p.end = map(p.end);
      }
    }
  } else {
    // A deletion: a range that ends at or before it is not touched; the
    // others keep their order in both.
    const int32_t n = -count;
    auto map = [&](int32_t v) { return v <= at ? v : std::max(at, v - n); };
    bool emptied = false;
    for (size_t k = 0, lead = si.byEnd.lead(at, false); k < lead; ++k) {
      PlaceholderRec& p = list[si.byEnd.positions[k]];
      p.start = map(p.start);
      p.end = map(p.end);
      emptied |= p.end <= p.start;
    }
    if (!emptied) return;
  }
  std::erase_if(list, [&](const PlaceholderRec& p) { return p.type == 4 && p.story == s.text && p.end <= p.start; });
  Forget();
}

}  // namespace

Fake& Placeholder(int groups) {
  Fake& f = host().addFake(FourCC("VRPL"));
  if (!f.plugin().codeRuns.empty()) return f;
  f.codes(8);
  model().textEdits.push_back(&FollowEdit);
  std::vector<ADWord> base(16, 0), relation(4, 0), text(7, 0);
  base[0] = Fake::Word(&CreateBox);
  base[1] = Fake::Word(&Delete);
  base[2] = Fake::Word(&ReplaceAux);
  base[3] = Fake::Word(&FindContained);
  base[4] = Fake::Word(&BoxOf);
  base[8] = Fake::Word(&TypeOf);
  base[10] = Fake::Word(&AuxOut);
  base[12] = Fake::Word(&DeleteOrScope);
  base[13] = Fake::Word(&CollectionOfProject);
  base[14] = Fake::Word(&CollectionOfDoc);
  base[15] = Fake::Word(&CollectionOfStoryFn);
  text[1] = Fake::Word(&CreateText);
  text[2] = Fake::Word(&InRun);
  text[3] = Fake::Word(&RangeOf);
  text[4] = Fake::Word(&AtOffset);
  text[6] = Fake::Word(&Next);
  const std::vector<ADWord>* all[] = {&base, &relation, &text};
  for (int g = 0; g < groups && g < 3; ++g) f.group(*all[g]);
  return f;
}

}  // namespace vfhost::fakes
