/*
 * Moves stories and style sheets between files and the model through the filters that plug-ins
 * register, playing the host's side of each exchange. An import opens the file, works out its
 * type, lets the filters claim it, then drives the claimer through its start, read and end steps,
 * inserting each chunk as it arrives. An append runs a filter's style step and copies the sheets
 * out. An export finds its filter among the accepted offers and feeds it the story cut into chunks
 * of uniform format. The state is shared through filters(), host() and model(), so the plug-ins
 * must be loaded and registered before a filter can be found.
 */
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"

namespace vfhost {

FilterRegistry& filters() {
  static FilterRegistry r;
  return r;
}

namespace {

constexpr int32_t kIOBuffer = 0x40000000;
constexpr int32_t kAppendRequest = 0x2;
constexpr uint8_t kParagraphEnd = 13;

// Owns an open fork and closes it when it goes out of scope; ref 0 means nothing is open. Copying
// is barred because two owners would close the same ref twice.
struct OpenFork {
  int16_t ref = 0;
  OpenFork() = default;
  OpenFork(const OpenFork&) = delete;
  OpenFork& operator=(const OpenFork&) = delete;
  ~OpenFork() {
    if (ref) FSClose(ref);
  }
};

// The active registrations of a code over every plug-in, in the order
// Host::fire calls them.
std::vector<std::pair<Plugin*, const Registration*>> Registered(int32_t code) {
  std::vector<std::pair<Plugin*, const Registration*>> out;
  for (auto& p : host().plugins())
    for (const Registration& r : p->registrations)
      if (r.code == code && r.mode == AD_MODE_ACTIVE) out.push_back({p.get(), &r});
  // Lower order first, and equal orders by sequence: (order 2, sequence 1) comes after (order 1,
  // sequence 5).
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) {
    return a.second->order != b.second->order ? a.second->order < b.second->order
                                              : a.second->sequence < b.second->sequence;
  });
  return out;
}

// Compares backwards from both ends, ignoring case, so "Letter.RTF" ends with ".rtf". An empty
// suffix matches nothing; otherwise it would match every name.
bool EndsWith(const std::string& s, const std::string& suffix) {
  if (suffix.empty() || suffix.size() > s.size()) return false;
  // The cast to uint8_t matters: tolower is undefined for negative values, which a plain char
  // holds for bytes above 127 where char is signed.
  return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(),
                    [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

bool Offered(OSType type) {
  for (auto& o : filters().imports)
    if (o.accepted && o.type == type) return true;
  return false;
}

// The file's type as the host sees it: its Finder type when a filter
// offered that; else a registered suffix (and signature) of the name; else
// the type a filter's file-type check (140) claims it is.
OSType TypeOf(const FSSpec& spec, int16_t ref, const std::string& path) {
  FInfo info{};
  FSpGetFInfo(&spec, &info);
  if (Offered(info.fdType)) return info.fdType;
  for (auto& s : filters().signatures) {
    if (!EndsWith(path, s.suffix)) continue;
    // A negative offset marks an entry without signature bytes: the suffix alone settles the type.
    if (s.offset < 0) return s.type;
    std::string bytes(s.signature.size(), '\0');
    int32_t n = int32_t(bytes.size());
    // FSRead sets n to the count it really read, so a file too short for the signature fails here,
    // and the loop goes on to the next entry instead of giving up.
    if (SetFPos(ref, fsFromStart, s.offset) == noErr && FSRead(ref, &n, bytes.data()) == noErr &&
        size_t(n) == bytes.size() && bytes == s.signature)
      return s.type;
  }
  std::vector<OSType> asked;
  for (auto& o : filters().imports) {
    // Several filters may offer the same type; asking about it once is enough, because the fire
    // below goes to the handlers of all plug-ins until one handles it.
    if (!o.accepted || std::find(asked.begin(), asked.end(), o.type) != asked.end()) continue;
    asked.push_back(o.type);
    checkfiletyperec rec{};
    rec.vrefnum = spec.vRefNum;
    rec.filetype = info.fdType;
    rec.checktype = o.type;
    // The name is a Pascal string: its length byte is copied along with the characters, hence the
    // + 1.
    std::memcpy(rec.filename, spec.name, size_t(spec.name[0]) + 1);
    rec.dirid = spec.parID;
    // Both answers are needed: a handler that handles the call without setting istype to 1 has
    // said no, and the next type is tried.
    if (host().fire(ADCB_CHECKFILETYPE, &rec, Fire::StopAtHandled) == ADERR_HANDLED && rec.istype == 1) return o.type;
  }
  // Nobody recognised the file, so its Finder type stands even though no filter offered it; Claim
  // still shows it to the filters.
  return info.fdType;
}

// The first filter that claims the open file, with its answer in `rec`.
Plugin* Claim(adcanreadrec& rec, int32_t flags, OSType type, int16_t ref, unsigned char* name,
              const std::string& only = {}) {
  // Filters are asked in firing order and the first to set canread wins. With `only` given,
  // plug-ins of other names are not asked. After a null return rec may still hold the last
  // refusal's fields, so callers must test the pointer before trusting rec.
  for (auto [p, r] : Registered(ADCB_CANREAD)) {
    if (!only.empty() && p->name != only) continue;
    // Record, name and file position are reset for each filter, so what one filter wrote or read
    // before refusing does not colour the next one's answer.
    rec = {};
    rec.header = {ADCB_CANREAD, 0};
    rec.requestflags = flags;
    rec.filetype = type;
    rec.fileref = ref;
    name[0] = 0;
    rec.filtername = name;
    SetFPos(ref, fsFromStart, 0);
    host().call(*p, r->callback, &rec, "cb " + std::to_string(ADCB_CANREAD) + " " + CodeName(p->id));
    if (rec.canread) return p;
  }
  return nullptr;
}

struct Opened {
  int32_t error = 0;
  FSSpec spec{};
  OpenFork fork;
  OSType type = 0;
};

// Stops at the first failure with its code in o.error; type then stays 0. The fork belongs to `o`
// and stays open as long as `o` lives.
void Open(const std::string& path, Opened& o) {
  if ((o.error = cl::SpecFromPosix(path, &o.spec))) return;
  if ((o.error = FSpOpenDF(&o.spec, fsRdPerm, &o.fork.ref))) return;
  o.type = TypeOf(o.spec, o.fork.ref, path);
}

// Gives [from, to) of a run list covering `total` characters to `set`. At
// the tail (an import's usual place) only the last runs are touched.
void SetRange(std::vector<std::pair<int32_t, int32_t>>& runs, int32_t from, int32_t to, int32_t set, int32_t total) {
  // The runs must already add up to `total`, inserted characters included. An empty range changes
  // nothing.
  if (from >= to) return;
  if (to == total) {
    int32_t end = total;
    // Drops the runs lying wholly inside the range, then trims the one that straddles `from`. With
    // runs (1,10) (2,5), total 15 and range [12,15) set to 3, nothing is dropped, (2,5) shrinks to
    // (2,2), and (3,3) is added. If the last remaining run already has the set, it is lengthened
    // instead, so neighbours do not repeat a set.
    while (!runs.empty() && end - runs.back().second >= from) {
      end -= runs.back().second;
      runs.pop_back();
    }
    if (!runs.empty() && end > from) runs.back().second -= end - from;
    if (!runs.empty() && runs.back().first == set) runs.back().second += to - from;
    else runs.push_back({set, to - from});
    return;
  }
  std::vector<std::pair<int32_t, int32_t>> out;
  // Ignoring lengths of zero or less lets the loop below offer the parts before and after the
  // range for every run without testing where the run lies; equal neighbours are merged.
  auto put = [&](int32_t s, int32_t n) {
    if (n <= 0) return;
    if (!out.empty() && out.back().first == s) out.back().second += n;
    else out.push_back({s, n});
  };
  int32_t pos = 0;
  bool placed = false;
  // Each run gives its part before the range, then the new set once, then its part after. For
  // (1,10) with [3,6) set to 2 the result is (1,3) (2,3) (1,4).
  for (auto& r : runs) {
    int32_t a = pos, b = pos + r.second;
    put(r.first, std::min(b, from) - a);
    if (!placed && b > from) {
      put(set, to - from);
      placed = true;
    }
    put(r.first, b - std::max(a, to));
    pos = b;
  }
  if (!placed) put(set, to - from);
  runs.swap(out);
}

// One chunk in at *textend: its characters with their set, and every
// paragraph it touches with the chunk's paragraph set.
int32_t InsertChunk(Story& s, Layout& l, int32_t& textend, const adreadrec& rec, int32_t n) {
  // The filter holds a pointer to textend and may have moved it, so it is checked before anything
  // in the story changes. n must be at least 1, since the last inserted character is looked at
  // below.
  int32_t len = GetHandleSize(s.text);
  if (textend < 0 || textend > len) return int32_t(paramErr);
  // The records number style sheets from 1 (0 none), the model from 0 (-1 none).
  int32_t cs = Model::charSet(l, *rec.textattr, int16_t(rec.charstyleid - 1));
  paraattrib pa = *rec.paraattr;
  if (rec.tabs && *rec.tabs) {
    auto* e = reinterpret_cast<const tabentry*>(*rec.tabs);
    // The tab count comes from the handle's size. The index the model gives for these tabs
    // replaces the filter's own tabindex; without a tabs handle that index is kept.
    pa.tabindex = Model::tabSpec(l, std::vector<tabentry>(e, e + GetHandleSize(rec.tabs) / Size(sizeof(tabentry))));
  }
  int32_t ps = Model::paraSet(l, pa, int16_t(rec.parastyleid - 1));
  int32_t at = textend;
  if (int32_t e = model().insertText(s, at, rec.textbuf, n, cs)) return e;
  len += n;
  // Read the text pointer only after the insertion: growing a handle can move its block.
  const auto* t = reinterpret_cast<const uint8_t*>(*s.text);
  // The paragraphs the chunk touches. memrchr and memchr: a long paragraph
  // arriving in many small chunks is scanned once per chunk.
  int32_t from = at, to = at + n;
  // Widens the range to whole paragraphs. Inserting X at 4 in "ab¶cd¶" gives "ab¶cXd¶": the mark
  // at 2 puts `from` at 3 and the mark at 6 puts `to` at 7, so all of "cXd¶" takes the chunk's
  // paragraph set.
  if (const void* p = from > 0 ? ::memrchr(t, kParagraphEnd, size_t(from)) : nullptr)
    from = int32_t(static_cast<const uint8_t*>(p) - t) + 1;
  else
    from = 0;
  if (t[to - 1] != kParagraphEnd) {
    const void* p = ::memchr(t + to, kParagraphEnd, size_t(len - to));
    to = p ? int32_t(static_cast<const uint8_t*>(p) - t) + 1 : len;
  }
  SetRange(s.paraRuns, from, to, ps, len);
  textend = at + n;
  return 0;
}

// Fires the code at this one plug-in's handlers, so other filters that registered the same code
// are not drawn in.
int32_t Step(Plugin& p, int32_t code, void* rec) { return host().fire(code, rec, Fire::All, &p); }

// Reverses the shift InsertChunk makes: the model's -1 becomes 0 and its 0 becomes 1.
int16_t OneBased(int16_t host) { return host < 0 ? int16_t(0) : int16_t(host + 1); }

}  // namespace

// Needs a current box whose story belongs to a layout, else answers paramErr before touching the
// file. Text goes in at the selection start. Chunks inserted before a failure stay in the story.
ImportResult ImportFile(const std::string& path, const ImportOptions& options) {
  ImportResult res;
  Box* box = model().box(model().currentBox);
  Layout* l = box && box->story ? model().layoutOfStory(*box->story) : nullptr;
  if (!l) {
    res.result = paramErr;
    return res;
  }
  Story& s = *box->story;
  Opened f;
  Open(path, f);
  if ((res.result = f.error)) return res;
  // -1 has every bit set, so it must be ruled out before the bit is tested, or it would look like
  // a request for the buffer flag.
  bool io = options.readflags != -1 && (options.readflags & kIOBuffer);
  unsigned char name[256] = {0};
  Plugin* p = Claim(res.answer, io ? kIOBuffer : 0, f.type, f.fork.ref, name, options.plugin);
  if (!p) {
    res.result = kNoFilter;
    return res;
  }
  res.plugin = p->name;
  res.filterName.assign(reinterpret_cast<const char*>(name) + 1, name[0]);
  // The filter may have read from the file while deciding on its claim; its start step must find
  // it at the beginning again.
  SetFPos(f.fork.ref, fsFromStart, 0);

  char buf[512];
  txtattrib ta{};
  paraattrib pa{};
  int32_t textend = s.selStart;
  adreadrec rec{};
  rec.readflags = options.readflags;
  rec.fileref = f.fork.ref;
  rec.textbuf = buf;
  rec.textattr = &ta;
  rec.paraattr = &pa;
  rec.textend = &textend;
  rec.count = 0;
  int32_t r = Step(*p, res.answer.initcode, &rec);
  res.startCount = rec.count;
  res.cancelled = rec.cancelled;
  // A start step that leaves count at -1 skips the reading without being an error; the end step
  // still runs.
  if (r == 0 && rec.count != -1) {
    if (options.afterStart) options.afterStart(*p, res.answer, rec);
    for (;;) {
      if (options.releaseTabs) rec.tabs = nullptr;
      // Cleared before each step, so a filter that leaves count alone ends the loop instead of
      // having its last chunk inserted again.
      rec.count = 0;
      r = Step(*p, res.answer.readcode, &rec);
      ++res.readSteps;
      res.cancelled = res.cancelled || rec.cancelled;
      if (r || rec.count <= 0) break;
      // The step has already run, so this cannot stop it overfilling buf; it keeps InsertChunk
      // from reading past the buffer or through a null attribute pointer.
      if (rec.count > int32_t(sizeof buf) || !rec.textattr || !rec.paraattr) {
        r = paramErr;  // more than the buffer holds, or attributes taken away
        break;
      }
      if ((r = InsertChunk(s, *l, textend, rec, rec.count))) break;
      if (options.progress) options.progress(textend);
    }
  }
  if (options.releaseTabs) rec.tabs = nullptr;
  // The end step runs even after a failed start or read, so the filter gets its turn to finish.
  // The earlier error takes precedence over the end step's in the result.
  int32_t end = Step(*p, res.answer.deinitcode, &rec);
  res.cancelled = res.cancelled || rec.cancelled;
  res.textend = textend;
  res.result = r ? r : end;
  return res;
}

AppendResult RunAppend(Plugin& filter, int32_t appendcode, int16_t fileref) {
  AppendResult res;
  res.plugin = filter.name;
  adappendrec rec{};
  rec.fileref = fileref;
  if ((res.result = Step(filter, appendcode, &rec))) return res;
  // The handles stay the filter's: the host copies what they hold.
  if (rec.parastyles && *rec.parastyles)
    for (Size i = 0, n = GetHandleSize(rec.parastyles) / Size(sizeof(parastylerec)); i < n; ++i) {
      parastylerec r;
      // The handle is dereferenced afresh on every pass and the record copied out, so a block that
      // moves between passes does no harm.
      std::memcpy(&r, *rec.parastyles + i * Size(sizeof r), sizeof r);
      ParaStyleSheet kept;
      kept.record = r;
      if (r.tabs.tabs && *r.tabs.tabs) {
        auto* e = reinterpret_cast<const tabentry*>(*r.tabs.tabs);
        // Takes the smaller of the stated count and what the handle really holds: a count of 10
        // over room for 4 entries copies 4.
        kept.tabs.assign(e, e + std::min<Size>(r.tabs.count, GetHandleSize(r.tabs.tabs) / Size(sizeof(tabentry))));
      }
      // The kept copy must not hold on to the filter's handle; its tabs now live in kept.tabs. The
      // model is given r, which still has the handle.
      kept.record.tabs.tabs = nullptr;
      res.paraStyles.push_back(std::move(kept));
      // Without a current document the sheets are still returned, but none is added or counted.
      if (Layout* l = model().layoutByNumber(model().currentDocument)) res.added += Model::addStyle(*l, r);
    }
  if (rec.charstyles && *rec.charstyles)
    for (Size i = 0, n = GetHandleSize(rec.charstyles) / Size(sizeof(txtstylerec)); i < n; ++i) {
      txtstylerec r;
      std::memcpy(&r, *rec.charstyles + i * Size(sizeof r), sizeof r);
      res.charStyles.push_back(r);
      if (Layout* l = model().layoutByNumber(model().currentDocument)) res.added += Model::addStyle(*l, r);
    }
  return res;
}

// Tries a filter that accepts the append request outright, then one that merely reads the file.
// Answers kNoFilter when neither way is open.
AppendResult AppendStyles(const std::string& path) {
  AppendResult res;
  Opened f;
  Open(path, f);
  if ((res.result = f.error)) return res;
  adcanreadrec answer{};
  unsigned char name[256] = {0};
  if (Plugin* p = Claim(answer, kAppendRequest, f.type, f.fork.ref, name)) {
    SetFPos(f.fork.ref, fsFromStart, 0);
    return RunAppend(*p, answer.appendcode, f.fork.ref);
  }
  // A filter that reads the file but refuses the append request keeps its
  // append step beside its import steps (start + 3), run on the file its
  // start step opened: the start, the append, the end. Plain text holds no
  // style sheets to append.
  Plugin* p = f.type == FourCC("TEXT") ? nullptr : Claim(answer, 0, f.type, f.fork.ref, name);
  const int32_t code = answer.initcode + 3;
  // The test for p comes first because the lambda's range is taken from it. The append code must
  // be actively registered by that very plug-in: a start code of 1000 needs 1003.
  if (!p || !answer.initcode || std::none_of(p->registrations.begin(), p->registrations.end(), [&](const Registration& r) {
        return r.code == code && r.mode == AD_MODE_ACTIVE;
      })) {
    res.result = kNoFilter;
    return res;
  }
  SetFPos(f.fork.ref, fsFromStart, 0);
  char buf[512];
  txtattrib ta{};
  paraattrib pa{};
  int32_t textend = 0;
  adreadrec rec{};
  rec.fileref = f.fork.ref;
  rec.textbuf = buf;
  rec.textattr = &ta;
  rec.paraattr = &pa;
  rec.textend = &textend;
  // As in an import, a failed start is still followed by the end step, but the start's error is
  // the one reported.
  if (int32_t e = Step(*p, answer.initcode, &rec)) {
    Step(*p, answer.deinitcode, &rec);
    res.plugin = p->name;
    res.result = e;
    return res;
  }
  res = RunAppend(*p, code, f.fork.ref);
  const int32_t end = Step(*p, answer.deinitcode, &rec);
  if (!res.result) res.result = end;
  return res;
}

// Cuts [start, end) into chunks of at most 256 characters, each with one paragraph set and uniform
// character format, ending after a paragraph mark. 600 plain characters without a mark become 256,
// 256 and 88. The range is not checked here; the caller must keep it within the text.
std::vector<ExportChunk> ExportChunks(const Story& s, const Layout& l, int32_t start, int32_t end) {
  std::vector<ExportChunk> out;
  const auto* t = reinterpret_cast<const uint8_t*>(*s.text);
  // Cursors over the runs: the set at i and where its run ends.
  struct Cursor {
    const std::vector<std::pair<int32_t, int32_t>>& runs;
    size_t k = 0;
    int32_t runEnd = 0;
    // Positions must be asked in rising order, since the cursor never goes back. With runs (5,3)
    // (7,2), positions 0 to 2 give 5 and position 3 gives 7. An empty list gives 0, and positions
    // past the end keep the last run's set.
    int32_t at(int32_t i) {
      while (k < runs.size() && runEnd <= i) runEnd += runs[k++].second;
      return k ? runs[k - 1].first : 0;
    }
  };
  Cursor cc{s.charRuns}, pc{s.paraRuns};
  auto kind = [&](int32_t set) { return size_t(set) < l.charSets.size() ? l.charSets[size_t(set)].runkind : 0; };
  // Differently numbered sets may share a chunk if their attributes and style sheet are equal,
  // which avoids needless cuts. Sets with a nonzero runkind join only with their own number.
  auto same = [&](int32_t a, int32_t b) {
    if (a == b) return true;
    if (kind(a) || kind(b) || size_t(a) >= l.charSets.size() || size_t(b) >= l.charSets.size()) return false;
    return l.charStyles[size_t(a)] == l.charStyles[size_t(b)] &&
           !std::memcmp(&l.charSets[size_t(a)], &l.charSets[size_t(b)], sizeof(txtattrib));
  };
  for (int32_t i = start; i < end;) {
    ExportChunk c{i, 1, cc.at(i), pc.at(i)};
    // Byte 13 ends a paragraph only in a run of kind 0; in other runs it is an ordinary byte and
    // does not cut the chunk.
    bool paragraphEnd = t[i] == kParagraphEnd && kind(c.charSet) == 0;
    int32_t j = i + 1;
    for (; j < end && j - i < 256 && !paragraphEnd; ++j) {
      int32_t cs = cc.at(j);
      if (!same(cs, c.charSet) || pc.at(j) != c.paraSet) break;
      paragraphEnd = t[j] == kParagraphEnd && kind(cs) == 0;
    }
    c.length = j - i;
    out.push_back(c);
    i = j;
  }
  return out;
}

namespace {

// The steps of an export into an open file.
void ExportInto(Plugin& p, int16_t ref, Story* s, Layout* l, int32_t rangeStart, int32_t rangeEnd, OSType creator,
                OSType type, const ExportOptions& options, ExportResult& res) {
  // One record serves all the steps, so what the filter leaves in it carries over, save for the
  // fields set again per chunk. Without a layout only the start and end steps run.
  adwriterec rec{};
  rec.writeflags = options.writeflags;
  rec.stampcode1 = creator;
  rec.stampcode2 = type;
  rec.fileref = ref;
  rec.rangestart = rangeStart;
  rec.rangeend = rangeEnd;
  int32_t r = Step(p, ADCB_INITTEXTWRITE, &rec);
  res.startChunklen = rec.chunklen;
  if (r == 0 && l) {
    // As large as the longest chunk ExportChunks makes; the two limits must change together.
    char chunk[256];
    for (const ExportChunk& c : ExportChunks(*s, *l, rangeStart, rangeEnd)) {
      // The filter gets copies of text and attributes, so changes it makes to them do not reach
      // the story. The text handle is dereferenced anew for each chunk because a step may have let
      // it move.
      std::memcpy(chunk, *s->text + c.start, size_t(c.length));
      txtattrib ca = l->charSets[size_t(c.charSet)];
      paraattrib pa = l->paraSets[size_t(c.paraSet)];
      rec.chunk = chunk;
      rec.chunkattr = &ca;
      rec.chunkpara = &pa;
      rec.chunklen = c.length;
      rec.rangestart = c.start;
      rec.rangeend = rangeEnd;
      rec.charstyleid = OneBased(l->charStyles[size_t(c.charSet)]);
      rec.parastyleid = OneBased(l->paraStyles[size_t(c.paraSet)]);
      if ((r = Step(p, ADCB_WRITESTUFF, &rec))) break;
      ++res.chunks;
      if (options.progress) options.progress(c.start + c.length);
    }
  }
  int32_t end = Step(p, ADCB_DEINITTEXTWRITE, &rec);
  res.result = r ? r : end;
}

// A new file beside the destination, under a name no file of the folder
// has; it takes the destination's place once the export is complete, and
// goes in every other case.
struct SaveBeside {
  FSSpec dest, temp{};
  // True while a file under the temporary name is ours to delete.
  bool made = false;
  explicit SaveBeside(const FSSpec& d) : dest(d) {}
  SaveBeside(const SaveBeside&) = delete;
  SaveBeside& operator=(const SaveBeside&) = delete;
  ~SaveBeside() {
    if (made) FSpDelete(&temp);
  }
  OSErr create(OSType creator, OSType type) {
    static uint32_t state = 0;
    // Seeded once from process and time, then carried on from one export to the next, so later
    // names continue the sequence.
    if (!state) state = uint32_t(::getpid()) * 2654435761u ^ uint32_t(std::time(nullptr));
    OSErr e = dupFNErr;
    for (int k = 0; k < 64 && e == dupFNErr; ++k) {
      state = state * 1664525u + 1013904223u;
      char name[32];
      // The top 24 bits make the six hex digits: a state of 0x12345678 gives "vfsave-123456.tmp".
      int n = std::snprintf(name, sizeof name, "vfsave-%06X.tmp", state >> 8);
      Str255 pname{};
      pname[0] = uint8_t(n);
      std::memcpy(pname + 1, name, size_t(n));
      e = FSMakeFSSpec(dest.vRefNum, dest.parID, pname, &temp);
      // fnfErr is the good answer here: the name is free and temp describes it. A taken name,
      // found now or by FSpCreate, goes round again, up to 64 times; another error ends the
      // search.
      if (e == noErr) e = dupFNErr;  // a file of that name is there
      else if (e == fnfErr) e = FSpCreate(&temp, creator, type, 0);
    }
    made = e == noErr;
    return e;
  }
  // The destination's old contents go with the temporary file.
  OSErr commit(bool exists) {
    // After an exchange the temporary name holds the old contents, so `made` stays true and the
    // destructor deletes them. After a rename nothing is left under that name, so `made` is
    // cleared. On failure it stays true and the unfinished swap's file goes.
    OSErr e = exists ? FSpExchangeFiles(&temp, &dest) : FSpRename(&temp, dest.name);
    if (!e && !exists) made = false;
    return e;
  }
};

}  // namespace

// A creator of 0 accepts the first offer of the type and takes over its creator. A boxRef of 0
// means no story: the filter gets its start and end steps without chunks. Any other box needs a
// layout and a range inside its text.
ExportResult ExportStory(int32_t boxRef, int32_t rangeStart, int32_t rangeEnd, OSType type, OSType creator,
                         const std::string& path, const ExportOptions& options) {
  ExportResult res;
  const FileTypeOffer* offer = nullptr;
  for (auto& o : filters().exports)
    if (o.accepted && o.type == type && (!creator || o.creator == creator)) {
      offer = &o;
      break;
    }
  Plugin* p = offer ? host().plugin(offer->plugin) : nullptr;
  if (!p) {
    res.result = kNoFilter;
    return res;
  }
  res.plugin = p->name;
  if (!creator) creator = offer->creator;
  Box* box = boxRef ? model().box(boxRef) : nullptr;
  Story* s = box ? box->story.get() : nullptr;
  Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (boxRef && (!l || rangeStart < 0 || rangeEnd < rangeStart || rangeEnd > GetHandleSize(s->text))) {
    res.result = paramErr;
    return res;
  }
  FSSpec spec{};
  OSErr e = cl::SpecFromPosix(path, &spec);
  // A missing file is no error here, since the spec still names where the new one goes.
  if (e && e != fnfErr) {
    res.result = e;
    return res;
  }
  // A kept file is handed over as it is; any other export goes to a new
  // file beside the destination, which replaces it only once complete.
  if (options.keepContents) {
    // Writing goes straight into the destination, so a failed export leaves there whatever the
    // filter had written.
    if (e == fnfErr) e = FSpCreate(&spec, creator, type, 0);
    OpenFork fork;
    if (!e) e = FSpOpenDF(&spec, fsRdWrPerm, &fork.ref);
    if (e) {
      res.result = e;
      return res;
    }
    ExportInto(*p, fork.ref, s, l, rangeStart, rangeEnd, creator, type, options, res);
    return res;
  }
  const bool exists = e == noErr;
  SaveBeside save(spec);
  if ((e = save.create(creator, type))) {
    res.result = e;
    return res;
  }
  {
    // The inner scope closes the fork before commit exchanges or renames the file. On an early
    // return `save` deletes the temporary file.
    OpenFork fork;
    if ((e = FSpOpenDF(&save.temp, fsRdWrPerm, &fork.ref))) {
      res.result = e;
      return res;
    }
    ExportInto(*p, fork.ref, s, l, rangeStart, rangeEnd, creator, type, options, res);
  }
  // Only a complete export reaches the destination; after an error its old contents remain.
  if (res.result == 0) res.result = save.commit(exists);
  return res;
}

}  // namespace vfhost
