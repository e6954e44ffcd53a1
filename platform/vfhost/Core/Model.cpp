/*
 * Holds the projects, layouts, boxes and stories that a plug-in host works on, and edits them in
 * memory. One Model owns them in lists; they name one another by number, and look-ups give null
 * for a number not found. A text edit changes the bytes in the story's handle first, then
 * noteInsertion brings the character runs, paragraph runs and selection into step. Runs hold
 * indexes into the layout's set tables, so equal records share one entry. Run starts are cached
 * with a pending shift, which spares an edit from rewriting every later start.
 */
#include "vfhost/Model.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/Resources.h"
#include "vfhost/Host.h"

namespace vfhost {

Story::~Story() {
  for (Handle h : {text, charRunBlock, paraRunBlock})
    if (h) DisposeHandle(h);
}

// Const because find calls it on first use: the starts and total are a cache of runs_. Runs of 5
// and 3 give starts 0 and 5 and a total of 8.
void Runs::build() const {
  starts_.resize(runs_.size());
  int32_t at = 0;
  for (size_t i = 0; i < runs_.size(); ++i) {
    starts_[i] = at;
    at += runs_[i].second;
  }
  total_ = at;
  shiftFrom_ = 0;
  shift_ = 0;
  built_ = true;
}

// Makes run i the last one whose stored start is exact; starts past shiftFrom_ are short by
// shift_. Moving right adds the shift to the starts passed over, moving left takes it out again.
// With starts 0, 5, 8, shiftFrom_ 0 and shift_ 2, moving to 1 stores 7 for run 1 and leaves 8 to
// be read as 10.
void Runs::moveShift(size_t i) const {
  if (shift_ != 0 && i > shiftFrom_) {
    for (size_t k = shiftFrom_ + 1; k <= i && k < starts_.size(); ++k) starts_[k] += shift_;
  } else if (shift_ != 0) {
    for (size_t k = i + 1; k <= shiftFrom_ && k < starts_.size(); ++k) starts_[k] -= shift_;
  }
  shiftFrom_ = i;
}

size_t Runs::find(int32_t offset, int32_t* start) const {
  if (!built_) build();
  // An offset at or past the total is in no run: the caller gets the run count, with the total as
  // the start.
  if (runs_.empty() || offset >= total_) {
    if (start) *start = total_;
    return runs_.size();
  }
  // The first run that ends after the offset: the one before the first run
  // starting after it.
  size_t lo = 1, hi = runs_.size();
  // With runs of 5 and 3 and offset 5, startOf(1) is not after the offset, so lo becomes 2 and run
  // 1 is returned. When empty runs share a start, the last run with that start wins.
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (startOf(mid) > offset)
      hi = mid;
    else
      lo = mid + 1;
  }
  if (start) *start = startOf(lo - 1);
  return lo - 1;
}

// A negative n shortens the run, as Grow does when it splits one. With the boundary moved to i
// first, one addition to shift_ corrects every later start.
void Runs::lengthen(size_t i, int32_t n) {
  runs_[i].second += n;
  if (!built_) return;
  moveShift(i);
  shift_ += n;
  total_ += n;
}

// Growing the last run changes no start. The whole run takes the new set, so it must already have
// that set or be empty.
void Runs::growBack(int32_t set, int32_t n) {
  runs_.back().first = set;
  runs_.back().second += n;
  if (built_) total_ += n;
}

void Runs::pushBack(const Run& r) {
  if (built_) {
    // A start past the boundary is stored less the shift, because reading it adds the shift back.
    // After runs of 5 and 3 have their first lengthened by 2, the total is 10 and the new start is
    // stored as 8.
    starts_.push_back(total_ - (runs_.size() > shiftFrom_ ? shift_ : 0));
    total_ += r.second;
  }
  runs_.push_back(r);
}

void Runs::insertAt(size_t i, const Run& r) {
  if (built_) {
    moveShift(i);  // starts up to run i are now exact
    const int32_t at = i < starts_.size() ? starts_[i] : total_;
    starts_.insert(starts_.begin() + ptrdiff_t(i), at);
    // The old run i now sits at i + 1 and is made exact here; the runs after it move by the same
    // length through shift_, so the boundary goes to i + 1.
    if (i + 1 < starts_.size()) starts_[i + 1] += r.second;
    shiftFrom_ = i + 1;
    shift_ += r.second;
    total_ += r.second;
  }
  runs_.insert(runs_.begin() + ptrdiff_t(i), r);
}

namespace {

// Adds `n` characters of `set` at `at` to the runs of a text of `total`
// characters, lengthening the run they join when its set is theirs.
void Grow(Runs& runs, int32_t at, int32_t n, int32_t set, int32_t total) {
  const Runs& c = runs;
  int32_t start = 0;
  const size_t i = at == total || c.empty() ? c.size() : c.find(at, &start);
  if (i == c.size()) {  // appending (or past runs that fall short of the text)
    // An empty last run takes the new set instead of staying behind with no characters. A box made
    // without text starts with the run {0, 0}, which its first insertion turns into {set, n}.
    if (!c.empty() && (c.back().first == set || c.back().second == 0))
      runs.growBack(set, n);
    else
      runs.pushBack({set, n});
    return;
  }
  // On a boundary the run before is tried first, then the run starting here; a run is added only
  // if neither has the set.
  if (at == start && i > 0 && c[i - 1].first == set) {
    runs.lengthen(i - 1, n);
  } else if (c[i].first == set) {
    runs.lengthen(i, n);
  } else if (at == start) {
    runs.insertAt(i, {set, n});
  } else {
    // Two characters of set 7 put at offset 4 of a ten-character run of set 3 leave runs of 4, 2
    // and 6. The tail is worked out before the run is cut, since c and runs are the same object.
    const Runs::Run tail{c[i].first, start + c[i].second - at};
    runs.lengthen(i, -tail.second);
    runs.insertAt(i + 1, {set, n});
    runs.insertAt(i + 2, tail);
  }
}

}  // namespace

// Past the last run the last set still applies; with no runs the answer is 0, the default set
// newLayout adds first.
int32_t Model::charSetAt(const Story& story, int32_t offset) {
  const Runs& runs = story.charRuns;
  const size_t i = runs.find(offset, nullptr);
  if (i < runs.size()) return runs[i].first;
  return runs.empty() ? 0 : runs.back().first;
}

// What an insertion of count characters at offset into a story of n does
// beside moving its bytes: the runs, the selection and the edit's news.
void Model::noteInsertion(Story& s, int32_t offset, int32_t count, int32_t set, int32_t n) {
  // A negative set means the typing set or, without one, the set of the character before the
  // insertion. It has to be settled before Grow changes the runs.
  if (set < 0) set = s.typingSet >= 0 ? s.typingSet : charSetAt(s, offset > 0 ? offset - 1 : 0);
  const Runs& paras = s.paraRuns;
  int32_t para = paras.empty() ? 0 : paras.back().first;
  if (offset < n) {  // appending takes the last paragraph's set without a look-up
    const size_t i = paras.find(offset, nullptr);
    if (i < paras.size()) para = paras[i].first;
  }
  Grow(s.charRuns, offset, count, set, n);
  Grow(s.paraRuns, offset, count, para, n);
  // A caret exactly at the offset moves past the new text: with both ends at 4, inserting 3
  // characters at 4 puts them at 7.
  if (s.selStart >= offset) s.selStart += count;
  if (s.selEnd >= offset) s.selEnd += count;
  textEdited(s, offset, count);
}

// Returns 0 or an error code. Runs and selection change only once the handle has grown, so a
// failed growth leaves them alone. Inserting no characters succeeds without calling textEdited.
int32_t Model::insertText(Story& s, int32_t offset, const void* characters, int32_t count, int32_t set) {
  int32_t n = GetHandleSize(s.text);
  if (offset < 0 || offset > n || count < 0 || (count && !characters)) return int32_t(paramErr);
  if (!count) return 0;
  cl::GrowHandle(s.text, n + count);
  if (MemError()) return int32_t(MemError());
  // The text pointer is read from the handle again because growing can move the block. The tail
  // overlaps its new place, hence memmove.
  std::memmove(*s.text + offset + count, *s.text + offset, size_t(n - offset));
  std::memcpy(*s.text + offset, characters, size_t(count));
  noteInsertion(s, offset, count, set, n);
  return 0;
}

// Puts open before and close after the range with a single growth. For abcd with start 1 and end
// 3, d moves to 5, close goes to 4, bc moves to 2 and open goes to 1.
int32_t Model::insertAround(Story& s, int32_t start, int32_t end, char open, char close) {
  const int32_t n = GetHandleSize(s.text);
  if (start < 0 || start > end || end > n) return int32_t(paramErr);
  cl::GrowHandle(s.text, n + 2);
  if (MemError()) return int32_t(MemError());
  // The bytes move once: what follows end by two, the range by one.
  char* t = *s.text;
  std::memmove(t + end + 2, t + end, size_t(n - end));
  t[end + 1] = close;
  std::memmove(t + start + 1, t + start, size_t(end - start));
  t[start] = open;
  // The rest as the two insertions, the closing one first, do it.
  noteInsertion(s, end, 1, charSetAt(s, end > 0 ? end - 1 : 0), n);
  // With the closing character noted first, start still names the same place, and the length
  // before this insertion is n + 1.
  noteInsertion(s, start, 1, charSetAt(s, start), n + 1);
  return 0;
}

// Marks the text with its owner through the run kind of its character set; the other attributes
// come from the character before it. The explicit set keeps the typing set out of it.
int32_t Model::insertOwned(Story& s, int32_t offset, const std::string& characters, uint32_t owner) {
  Layout* l = layoutOfStory(s);
  if (!l) return int32_t(paramErr);
  const int32_t base = charSetAt(s, offset > 0 ? offset - 1 : 0);
  return insertText(s, offset, characters.data(), int32_t(characters.size()),
                    charSetWithRunKind(*l, base, int32_t(owner)));
}

// Index counts from 1. An empty result covers no file, no resource and no such string. The current
// resource file is put back before any result is tested, so no return leaves it switched.
std::string HostString(int16_t id, int16_t index) {
  int16_t file = host().resFile;
  if (file <= 0 || index < 1) return {};
  int16_t cur = CurResFile();
  UseResFile(file);
  Handle h = Get1Resource(FourCC("STR#"), id);
  UseResFile(cur);
  if (!h || !*h) return {};
  // Big-endian: a 16-bit count, then length-byte strings.
  const auto* d = reinterpret_cast<const uint8_t*>(*h);
  size_t n = size_t(GetHandleSize(h)), at = 2;
  if (n < 2 || index > (d[0] << 8 | d[1])) return {};
  // The strings have to be walked, as each one's place depends on the lengths before it. After a
  // two-byte count, a three-letter first string has its length at byte 2 and the second at byte 6.
  for (int16_t i = 1; at < n; ++i) {
    size_t len = d[at];
    if (at + 1 + len > n) return {};
    if (i == index) return std::string(reinterpret_cast<const char*>(d + at + 1), len);
    at += 1 + len;
  }
  return {};
}

// Built on the first call, which also reads host() for the colour names. Nothing reached from the
// constructor may call model(), as the static is not finished by then.
Model& model() {
  static Model m;
  return m;
}

Model::Model() {
  // Document 25, the clipboard, is always there.
  Project& p = newProject("Clipboard");
  // The number newLayout dealt out is overwritten, and the counter is set to 1 so that the first
  // ordinary layout gets 1.
  newLayout(p, "Clipboard").number = 25;
  nextNumber_ = 1;
}

Model::~Model() {
  if (textAttributeRecords) DisposeHandle(textAttributeRecords);
  for (auto& f : fondHandles) DisposeHandle(f.second);
  for (auto& l : layouts_) DisposeLayoutHandles(*l);
  for (Handle h : xioFiles) DisposeHandle(h);
}

// Each tab specification in the block owns a handle of its own, which must go before the block
// that lists it.
void Model::DisposeLayoutHandles(Layout& l) {
  if (l.formats) DisposeHandle(l.formats);
  if (l.tabSpecBlock) {
    auto* specs = reinterpret_cast<tabspec*>(*l.tabSpecBlock);
    for (size_t i = 0, n = size_t(GetHandleSize(l.tabSpecBlock)) / sizeof(tabspec); i < n; ++i)
      if (specs[i].tabs) DisposeHandle(specs[i].tabs);
    DisposeHandle(l.tabSpecBlock);
  }
  for (Handle h : {l.colorList, l.fontList, l.fontDetails, l.textSpecs})
    if (h) DisposeHandle(h);
}

void Model::closeLayout(int32_t ref) {
  auto it = std::find_if(layouts_.begin(), layouts_.end(), [&](const auto& l) { return l->ref == ref; });
  if (it == layouts_.end()) return;
  if (currentDocument == (*it)->number) currentDocument = -1;
  DisposeLayoutHandles(**it);
  layouts_.erase(it);
}

// Spreads count from 1 and pages are named by their place in the whole layout. With perSpread 1, 2
// and a width of 600, page 3 is on spread 2 and spans 600 to 1200.
void Model::addPages(Layout& layout, const std::vector<int>& perSpread) {
  layout.pages.clear();
  for (size_t k = 0; k < perSpread.size(); ++k)
    for (int i = 0; i < perSpread[k]; ++i) {
      Page& p = layout.pages.emplace_back();
      p.spread = int16_t(k + 1);
      p.name = std::to_string(layout.pages.size());
      p.rect[0] = 0;
      p.rect[1] = i * layout.pageWidth;
      p.rect[2] = layout.pageHeight;
      p.rect[3] = (i + 1) * layout.pageWidth;
    }
  layout.spreads = int16_t(perSpread.size());
}

// This block holds just the two bytes of the number. Either kind of block is listed in xioFiles,
// so one not given back is freed with the model.
Handle Model::xioFile(int16_t refNum) {
  Handle h = nullptr;
  PtrToHand(&refNum, &h, Size(sizeof refNum));
  if (h) xioFiles.push_back(h);
  return h;
}

Handle Model::xioFile(const FSSpec& spec) {
  XioBlock b{};
  b.spec = spec;
  b.hasSpec = 1;
  Handle h = nullptr;
  PtrToHand(&b, &h, Size(sizeof b));
  if (h) xioFiles.push_back(h);
  return h;
}

// Only a listed handle is disposed, so a second call for the same one does nothing.
void Model::disposeXioFile(Handle file) {
  auto it = std::find(xioFiles.begin(), xioFiles.end(), file);
  if (it == xioFiles.end()) return;
  xioFiles.erase(it);
  DisposeHandle(file);
}

// Finds or adds a copy of set base that differs only in run kind, leaving base itself as it is for
// the runs using it. A base out of range starts from empty attributes and style 0.
int32_t Model::charSetWithRunKind(Layout& layout, int32_t base, int32_t runkind) {
  txtattrib a = base >= 0 && size_t(base) < layout.charSets.size() ? layout.charSets[size_t(base)] : txtattrib{};
  int16_t style = base >= 0 && size_t(base) < layout.charStyles.size() ? layout.charStyles[size_t(base)] : 0;
  a.runkind = runkind;
  for (size_t i = 0; i < layout.charSets.size(); ++i)  // the host's own packed records: no padding
    if (!std::memcmp(&layout.charSets[i], &a, sizeof a) && layout.charStyles[i] == style) return int32_t(i);
  layout.charSets.push_back(a);
  layout.charStyles.push_back(style);
  return int32_t(layout.charSets.size() - 1);
}

namespace {

// Searched from the newest: an import adds the sets it uses next.
template <class Rec>
int32_t FindOrAdd(std::vector<Rec>& sets, std::vector<int16_t>& styles, const Rec& a, int16_t style) {
  // Entry i of styles belongs to entry i of sets, so the two must grow together. Runs keep the
  // index, so entries must not be moved.
  for (size_t i = sets.size(); i-- > 0;)  // packed records: no padding
    if (styles[i] == style && !std::memcmp(&sets[i], &a, sizeof a)) return int32_t(i);
  sets.push_back(a);
  styles.push_back(style);
  return int32_t(sets.size() - 1);
}

std::string StyleName(const stylehead& h) {
  return std::string(reinterpret_cast<const char*>(h.name), strnlen(reinterpret_cast<const char*>(h.name), 63));
}

void SetStyleName(stylehead& h, const std::string& name) {
  // Clearing the whole field leaves no old bytes after a shorter name.
  std::memset(h.name, 0, sizeof h.name);
  std::memcpy(h.name, name.data(), std::min<size_t>(name.size(), 63));
}

}  // namespace

int32_t Model::charSet(Layout& layout, const txtattrib& attributes, int16_t style) {
  return FindOrAdd(layout.charSets, layout.charStyles, attributes, style);
}

int32_t Model::paraSet(Layout& layout, const paraattrib& attributes, int16_t style) {
  return FindOrAdd(layout.paraSets, layout.paraStyles, attributes, style);
}

int16_t Model::tabSpec(Layout& layout, const std::vector<tabentry>& entries) {
  for (size_t i = 0; i < layout.tabSpecs.size(); ++i) {
    auto& e = layout.tabSpecs[i];
    // Two empty lists match without memcmp, whose pointers could be null.
    if (e.size() == entries.size() && (e.empty() || !std::memcmp(e.data(), entries.data(), e.size() * sizeof(tabentry))))
      return int16_t(i);
  }
  layout.tabSpecs.push_back(entries);
  return int16_t(layout.tabSpecs.size() - 1);
}

// Refuses a name already in use, compared on its first 63 bytes. The tabs are copied out of the
// caller's handle.
bool Model::addStyle(Layout& layout, const parastylerec& record) {
  std::string name = StyleName(record.head);
  for (auto& s : layout.paraStyleSheets)
    if (StyleName(s.record.head) == name) return false;
  ParaStyleSheet s;
  s.record = record;
  SetStyleName(s.record.head, name);
  if (record.tabs.tabs && *record.tabs.tabs && record.tabs.count) {
    // The count is held to what the handle really contains, so a larger one cannot read past its
    // end.
    size_t n = std::min<size_t>(record.tabs.count, size_t(GetHandleSize(record.tabs.tabs)) / sizeof(tabentry));
    auto* e = reinterpret_cast<const tabentry*>(*record.tabs.tabs);
    s.tabs.assign(e, e + n);
  }
  s.record.tabs.count = uint16_t(s.tabs.size());
  // The stored record drops the caller's handle, leaving s.tabs as the one source of the tabs.
  s.record.tabs.tabs = nullptr;
  layout.paraStyleSheets.push_back(std::move(s));
  return true;
}

bool Model::addStyle(Layout& layout, const txtstylerec& record) {
  std::string name = StyleName(record.head);
  for (auto& s : layout.charStyleSheets)
    if (StyleName(s.head) == name) return false;
  txtstylerec s = record;
  SetStyleName(s.head, name);
  layout.charStyleSheets.push_back(s);
  return true;
}

Project& Model::newProject(const std::string& name) {
  auto p = std::make_unique<Project>();
  // Project ids are small numbers, as the host's are: plug-ins keep a bit
  // per project.
  p->ref = nextProject_++;
  p->name = name;
  p->slugs = newCollection();
  projects_.push_back(std::move(p));
  return *projects_.back();
}

Layout& Model::newLayout(Project& project, const std::string& name) {
  auto l = std::make_unique<Layout>();
  // 25 belongs to the clipboard, so 26 follows 24.
  if (nextNumber_ == 25) ++nextNumber_;
  l->number = nextNumber_++;
  l->ref = nextRef_++;
  l->project = project.ref;
  l->name = name;
  l->slugs = newCollection();
  l->formats = NewHandle(0);
  // Index 0 must exist in each table: new boxes start with set 0, and charSetAt falls back on it.
  l->charSets.push_back(txtattrib{});
  l->charStyles.push_back(0);
  l->paraSets.push_back(paraattrib{});
  l->paraStyles.push_back(0);
  ParaStyleSheet normal;
  std::memcpy(normal.record.head.name, "Normal", 7);
  normal.record.tabs.host0 = 0;
  l->paraStyleSheets.push_back(normal);
  txtstylerec normalChars{};
  std::memcpy(normalChars.head.name, "Normal", 7);
  l->charStyleSheets.push_back(normalChars);
  hjrec standard{};
  // This name starts with a length byte, unlike the zero-ended style names above.
  standard.name[0] = 8;
  std::memcpy(standard.name + 1, "Standard", 8);
  l->hjSets.push_back(standard);
  static const uint16_t kRGB[8][3] = {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0},      {0xFFFF, 0, 0},      {0, 0xFFFF, 0},
                                      {0, 0, 0xFFFF},          {0, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 0}};
  for (int16_t c = 0; c < 8; ++c) {
    Color& k = l->colors.emplace_back();
    k.number = c;
    k.name = HostString(7000, int16_t(c + 1));
    k.own.model = FourCC("VRGB");
    k.own.block.length = 7;
    for (int i = 0; i < 3; ++i) k.own.block.component[i] = kRGB[c][i];
  }
  l->colorList = NewHandle(0);
  project.layouts.push_back(l->ref);
  layouts_.push_back(std::move(l));
  return *layouts_.back();
}

Box& Model::addTextBox(Layout& layout, const std::string& text, int16_t spread, int16_t page) {
  auto b = std::make_unique<Box>();
  // Layouts, boxes and collections draw on the same counter, so no two of them share a ref.
  b->ref = nextRef_++;
  b->uniqueId = nextUnique_++;
  b->kind = BoxKind::Text;
  b->layout = layout.ref;
  b->spread = spread;
  b->page = page;
  b->slugs = newCollection();
  b->slugs2 = newCollection();
  b->story = std::make_shared<Story>();
  b->story->layout = layout.ref;
  PtrToHand(text.data(), &b->story->text, Size(text.size()));
  b->story->charRuns = {{0, int32_t(text.size())}};
  b->story->paraRuns = {{0, int32_t(text.size())}};
  // Spread counts from 0 here: a box on spread 3 makes the layout at least 4 spreads long.
  if (spread >= layout.spreads) layout.spreads = int16_t(spread + 1);
  layout.boxes.push_back(b->ref);
  boxes_.push_back(std::move(b));
  return *boxes_.back();
}

Box& Model::addGroup(Layout& layout, const std::vector<int32_t>& members) {
  Box& g = addPictureBox(layout);
  g.group = true;
  g.contentKind = 0;
  g.members = members;
  // A member that names no box stays in the list but gets no parent link.
  for (int32_t m : members)
    if (Box* b = box(m)) b->parent = g.ref;
  return g;
}

void Model::removeBox(int32_t ref) {
  std::unique_ptr<Box> b = detachBox(ref);
  if (!b) return;
  dropCollection(b->slugs);
  dropCollection(b->slugs2);
  // Keys sort by ref first, so the box's entries lie together. Erase gives the next entry, which
  // is why the loop header does not advance.
  for (auto it = contentSlugs.lower_bound({ref, nullptr}); it != contentSlugs.end() && it->first.first == ref;) {
    dropCollection(it->second);
    it = contentSlugs.erase(it);
  }
}

void Model::dropCollection(int32_t collection) {
  // 0 stands for no collection.
  if (!collection) return;
  collections_.erase(collection);
  std::erase_if(foreignSlugs, [collection](const std::pair<int32_t, uint32_t>& k) { return k.first == collection; });
}

// Takes the box out of its chain, group and layout and hands it to the caller. The box keeps its
// own prev, next, parent and members, from which reattachBox restores the links.
std::unique_ptr<Box> Model::detachBox(int32_t ref) {
  Box* b = box(ref);
  if (!b) return nullptr;
  if (Box* p = box(b->prev)) p->next = b->next;
  if (Box* n = box(b->next)) n->prev = b->prev;
  if (Box* g = box(b->parent)) std::erase(g->members, ref);
  for (int32_t m : b->members)
    if (Box* x = box(m)) x->parent = 0;
  if (Layout* l = layoutByRef(b->layout)) std::erase(l->boxes, ref);
  if (currentBox == ref) currentBox = 0;
  auto it = std::find_if(boxes_.begin(), boxes_.end(), [ref](const std::unique_ptr<Box>& x) { return x->ref == ref; });
  std::unique_ptr<Box> out = std::move(*it);
  boxes_.erase(it);
  return out;
}

// Ask before detachBox, which removes the ref from the list searched here.
size_t Model::positionOf(int32_t ref) {
  Box* b = box(ref);
  Layout* l = b ? layoutByRef(b->layout) : nullptr;
  if (!l) return 0;
  return size_t(std::find(l->boxes.begin(), l->boxes.end(), ref) - l->boxes.begin());
}

// Links are rebuilt with the box's present ref, which may differ from the one it was detached
// under. The position is clamped, as the list may have become shorter.
void Model::reattachBox(std::unique_ptr<Box> b, size_t position) {
  if (!b) return;
  const int32_t ref = b->ref;
  if (Box* p = box(b->prev)) p->next = ref;
  if (Box* n = box(b->next)) n->prev = ref;
  if (Box* g = box(b->parent)) g->members.push_back(ref);
  for (int32_t m : b->members)
    if (Box* x = box(m)) x->parent = ref;
  if (Layout* l = layoutByRef(b->layout)) l->boxes.insert(l->boxes.begin() + std::min(position, l->boxes.size()), ref);
  boxes_.push_back(std::move(b));
}

// Gives the box a new ref but keeps its unique id, slug collections and place. The copy shares the
// story through its shared_ptr, so the text outlives the old box. The ref must name an existing
// box, as the detached one is dereferenced untested.
Box& Model::replaceBox(int32_t ref, uint8_t contentKind) {
  const size_t position = positionOf(ref);
  std::unique_ptr<Box> old = detachBox(ref);
  auto b = std::make_unique<Box>(*old);
  b->ref = nextRef_++;
  b->contentKind = contentKind;
  Box& placed = *b;
  reattachBox(std::move(b), position);
  return placed;
}

Box& Model::addPictureBox(Layout& layout, int16_t spread, int16_t page) {
  auto b = std::make_unique<Box>();
  b->ref = nextRef_++;
  b->uniqueId = nextUnique_++;
  b->kind = BoxKind::Picture;
  b->contentKind = 4;
  b->layout = layout.ref;
  b->spread = spread;
  b->page = page;
  b->slugs = newCollection();
  b->slugs2 = newCollection();
  if (spread >= layout.spreads) layout.spreads = int16_t(spread + 1);
  layout.boxes.push_back(b->ref);
  boxes_.push_back(std::move(b));
  return *boxes_.back();
}

// Stores a number and a ref, not pointers, so a box removed later is simply not found.
void Model::makeCurrent(Layout* layout, Box* box) {
  currentDocument = layout ? layout->number : int16_t(-1);
  currentBox = box ? box->ref : 0;
}

Layout* Model::layoutByNumber(int16_t number) {
  for (auto& l : layouts_)
    if (l->number == number) return l.get();
  return nullptr;
}

Layout* Model::layoutByRef(int32_t ref) {
  for (auto& l : layouts_)
    if (l->ref == ref) return l.get();
  return nullptr;
}

Layout* Model::layoutOfWindow(WindowRef window) {
  // A null window matches nothing; otherwise it would find the first layout that has no window.
  for (auto& l : layouts_)
    if (window && l->window == window) return l.get();
  return nullptr;
}

Box* Model::box(int32_t ref) {
  for (auto& b : boxes_)
    if (b->ref == ref) return b.get();
  return nullptr;
}

Story* Model::storyOfText(Handle text) {
  for (auto& b : boxes_)
    if (b->story && text && b->story->text == text) return b->story.get();
  return nullptr;
}

Layout* Model::layoutOfFormats(Handle formats) {
  for (auto& l : layouts_)
    if (formats && l->formats == formats) return l.get();
  return nullptr;
}

Layout* Model::layoutOfColors(Handle list) {
  // A null list means the colours of the current document.
  if (!list) return layoutByNumber(currentDocument);
  for (auto& l : layouts_)
    if (l->colorList == list) return l.get();
  return nullptr;
}

Project* Model::project(int32_t ref) {
  for (auto& p : projects_)
    if (p->ref == ref) return p.get();
  return nullptr;
}

std::map<uint32_t, std::string>* Model::slugs(int32_t collection) {
  auto it = collections_.find(collection);
  return it == collections_.end() ? nullptr : &it->second;
}

int32_t Model::newCollection() {
  int32_t c = nextRef_++;
  // Indexing creates the empty map, so slugs finds the collection before anything is put in it.
  collections_[c];
  return c;
}

}  // namespace vfhost
