// The record of the guides as they were before the dialog changed them, the
// restore on Cancel, and removing and locking over a range.
#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Guide.h"
#include "guidekit/Guidekit.h"
#include "guidekit/Guides.h"

namespace {

// Keeps a copy of the guides in the dialog's user data so that Cancel can put them back, and walks
// a range to remove or lock guides. newguidelist records the current page and spread at first;
// guideschanged marks the record before each operation and widens it to the whole document when an
// operation covers all pages or spreads. The functions work on a shallow copy of the record and
// must store it back after replacing or freeing its arrays. resetoldguides restores and frees the
// lists, while disposeoldguides just frees them.
constexpr Fixed kOne = 0x10000;
constexpr size_t kNewListSize = 48;  // the host resizes it

int32_t CurrentDoc() {
  int16_t number = -1;
  ad::addoc_507(&number);
  return ad::addoc_4677(number);
}

int16_t CurrentPage() {
  int16_t page = 0;
  adget_curpage(&page);
  return page;
}

Handle CopyList(int16_t number, int16_t spread) {
  Handle h = NewHandleClear(Size(kNewListSize));
  if (h && ad::adguide_3894(number, spread, &h) != 0) {
    DisposeHandle(h);
    h = nullptr;
  }
  return h;
}

// An array of n list handles.
Handle NewArray(size_t n) { return NewHandleClear(Size(n * sizeof(Handle))); }
// The reference points into the array's block, so do not keep it while the array is resized or
// freed. The index is not checked here.
Handle& Entry(Handle array, size_t i) { return reinterpret_cast<Handle*>(*array)[i]; }
size_t Entries(Handle array) { return array ? size_t(GetHandleSize(array)) / sizeof(Handle) : 0; }

// Clears the caller's variable as well, so a second call does nothing; entries that are null are
// skipped.
void FreeArray(Handle& array) {
  if (!array) return;
  for (size_t i = 0; i < Entries(array); ++i)
    if (Entry(array, i)) DisposeHandle(Entry(array, i));
  DisposeHandle(array);
  array = nullptr;
}

// The recorded lists are read as big-endian bytes: 0x01 0x2C gives 300 on any machine.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Deletes every guide of a page or spread and adds back a recorded list.
void RestoreList(int16_t number, int16_t spread, Handle list) {
  // Deleting from the last index down keeps the indexes still to be visited valid. With no guides
  // the loop starts at -1 and does not run.
  for (int16_t direction = 1; direction <= 2; ++direction)
    for (int16_t i = int16_t(ad::adguide_3895(number, direction, spread) - 1); i >= 0; --i)
      ad::adguide_3899(number, direction, i, spread);
  if (!list || GetHandleSize(list) < Size(kGuideListHead)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(*list);
  const size_t first = Get16(b), second = Get16(b + 2);
  // The two counts in the head are held to the records that fit in the handle, so a short list is
  // not read past its end.
  const size_t room = (size_t(GetHandleSize(list)) - kGuideListHead) / sizeof(adguiderec);
  const size_t n = std::min(first + second, room);
  for (size_t k = 0; k < n; ++k) {
    const uint8_t* r = b + kGuideListHead + k * sizeof(adguiderec);
    adguiderec g;
    // Positions in page lists are put back one point lower: a recorded 73 points is added as 72 on
    // a page but as 73 on a spread.
    g.position = Fixed(Get32(r)) - (spread ? 0 : kOne);
    g.creator = Get32(r + 4);
    g.kind = int32_t(Get32(r + 8));
    g.flags = r[12];
    g.byte13 = r[13];
    g.short14 = int16_t(Get16(r + 14));
    std::memcpy(g.rest, r + 16, sizeof g.rest);
    // The direction 1 guides come first: with counts of 2 and 1, records 0 and 1 go to direction 1
    // and record 2 to direction 2.
    ad::adguide_3898(number, k < first ? 1 : 2, &g, spread);
  }
}

// The document window's port with nothing drawn while guides change.
class QuietPort {
 public:
  QuietPort() : saved_(NewRgn()), empty_(NewRgn()) {
    GetPort(&previous_);
    if (saved_) GetClip(saved_);
    if (empty_) SetClip(empty_);
  }
  ~QuietPort() {
    restoreClip();
    SetPort(previous_);
  }
  // May be called before the destructor, which calls it again; the regions are set to null so that
  // they are not disposed twice.
  void restoreClip() {
    if (saved_) {
      SetClip(saved_);
      DisposeRgn(saved_);
    }
    if (empty_) DisposeRgn(empty_);
    saved_ = empty_ = nullptr;
  }
  QuietPort(const QuietPort&) = delete;
  QuietPort& operator=(const QuietPort&) = delete;

 private:
  GrafPtr previous_ = nullptr;
  RgnHandle saved_, empty_;
};

// The range walk shared by removing and locking: visits every guide of the
// range from the last index down.
template <class Visit>
void WalkRange(const rangeinputs& in, Visit visit) {
  const bool web = IsCurWebDoc();
  const bool pages = web || in.range == 0 || in.range == 2 || in.range == 4;
  const bool spreads = !web && (in.range == 1 || in.range == 3 || in.range == 4);
  const bool allr = web ? in.range == 1 : (in.range == 2 || in.range == 3 || in.range == 4);
  // Runs before the first visit, as a visit may already delete or change a guide.
  guideschanged(allr ? 1 : 0, 1);
  const struct {
    bool spread;
    int16_t direction;
  } combos[] = {{false, 1}, {true, 1}, {false, 2}, {true, 2}};
  for (const auto& c : combos) {
    if (c.spread ? !spreads : !pages) continue;
    // Guides of direction 1 are vertical and of direction 2 horizontal, while the list has 0 for
    // horizontal and 1 for vertical. The value 2 skips neither.
    if ((c.direction == 1 && in.direction == 0) || (c.direction == 2 && in.direction == 1)) continue;
    int16_t first = 1, last = 0;
    if (allr) {
      last = c.spread ? numsprds() : numpages();
    } else {
      first = last = c.spread ? spreadofpage(CurrentPage()) : CurrentPage();
    }
    const int16_t flag = c.spread ? 1 : 0;
    // The walk goes down because a visit may delete guide i, which would shift the indexes after
    // it.
    for (int16_t n = first; n <= last; ++n)
      for (int16_t i = int16_t(ad::adguide_3895(n, c.direction, flag) - 1); i >= 0; --i) {
        adguiderec g;
        if (ad::adguide_3896(n, c.direction, i, &g, flag) == 0) visit(n, c.direction, i, g, flag);
      }
  }
}

}  // namespace

guidelist* newguidelist() {
  auto* gl = reinterpret_cast<guidelist*>(NewPtrClear(sizeof(guidelist)));
  if (!gl) return nullptr;
  gl->pagelists = NewArray(1);
  gl->spreadlists = NewArray(1);
  if (!gl->pagelists || !gl->spreadlists) {
    FreeArray(gl->pagelists);
    FreeArray(gl->spreadlists);
    DisposePtr(reinterpret_cast<Ptr>(gl));
    return nullptr;
  }
  const int16_t page = CurrentPage();
  Entry(gl->pagelists, 0) = CopyList(page, 0);
  Entry(gl->spreadlists, 0) = CopyList(spreadofpage(page), 1);
  ad::adfdcore_2104(reinterpret_cast<ADWord>(gl));
  return gl;
}

bool getorsetorigguides(int16_t set, int16_t fromtab, guidelist* gl) {
  bool switched = false;
  int32_t previous = 0;
  if (fromtab) {
    int32_t parent = 0;
    // A procedure that runs in the guide manager dialog itself has no parent.
    if (ad::adfdcore_2089(&previous) == 0 && ad::adfdcore_2090(previous, &parent) == 0)
      switched = ad::adfdcore_2084(parent) == 0;
  }
  ADWord word = 0;
  const bool found = ad::adfdcore_2103(&word) == 0 && word;
  if (found) {
    // Only the struct is copied, so both copies share the same array handles. A caller that frees
    // or replaces an array must store its copy back, or the dialog's record keeps handles that are
    // gone.
    auto* record = reinterpret_cast<guidelist*>(word);
    if (set)
      *record = *gl;
    else
      *gl = *record;
  }
  // The tab must be the current dialog again before its own items are read or set.
  if (switched) ad::adfdcore_2085(previous);
  return found;
}

void guideschanged(int16_t allpages, int16_t fromtab) {
  guidelist gl;
  if (!getorsetorigguides(0, fromtab, &gl)) return;
  gl.changed = 1;
  // Widening happens once. Later operations find allpages set and leave the lists alone, since
  // copying again would record guides that are already changed.
  if (allpages && !gl.allpages) {
    // Keep the current page's and spread's lists from before the first change.
    Handle page = Entry(gl.pagelists, 0), spread = Entry(gl.spreadlists, 0);
    // Taking the two lists out first keeps FreeArray from disposing them.
    Entry(gl.pagelists, 0) = nullptr;
    Entry(gl.spreadlists, 0) = nullptr;
    FreeArray(gl.pagelists);
    FreeArray(gl.spreadlists);
    const int16_t pages = numpages(), spreads = numsprds();
    gl.pagelists = NewArray(size_t(std::max<int16_t>(pages, 1)));
    gl.spreadlists = NewArray(size_t(std::max<int16_t>(spreads, 1)));
    gl.allpages = 1;
    if (gl.pagelists && gl.spreadlists) {
      for (int16_t n = 1; n <= pages; ++n) Entry(gl.pagelists, size_t(n - 1)) = CopyList(n, 0);
      for (int16_t n = 1; n <= spreads; ++n) Entry(gl.spreadlists, size_t(n - 1)) = CopyList(n, 1);
      const int16_t current = CurrentPage(), currentSpread = spreadofpage(current);
      // The earlier list goes into the array and the fresh copy, which may hold changes already
      // made, ends up in `page` and is disposed below.
      if (current >= 1 && current <= pages) std::swap(Entry(gl.pagelists, size_t(current - 1)), page);
      if (currentSpread >= 1 && currentSpread <= spreads)
        std::swap(Entry(gl.spreadlists, size_t(currentSpread - 1)), spread);
    }
    if (page) DisposeHandle(page);
    if (spread) DisposeHandle(spread);
  }
  getorsetorigguides(1, fromtab, &gl);
}

void disposeoldguides(int16_t fromtab) {
  guidelist gl;
  if (!getorsetorigguides(0, fromtab, &gl)) return;
  FreeArray(gl.pagelists);
  FreeArray(gl.spreadlists);
  getorsetorigguides(1, fromtab, &gl);
}

void resetoldguides() {
  guidelist gl;
  if (!getorsetorigguides(0, 0, &gl)) return;
  if (gl.changed) {
    QuietPort quiet;
    const int16_t current = CurrentPage();
    // With allpages set, entry 0 belongs to page 1, entry 1 to page 2 and so on; otherwise the one
    // entry belongs to the current page.
    for (size_t i = 0; i < Entries(gl.pagelists); ++i)
      RestoreList(gl.allpages ? int16_t(i + 1) : current, 0, Entry(gl.pagelists, i));
    for (size_t i = 0; i < Entries(gl.spreadlists); ++i)
      RestoreList(gl.allpages ? int16_t(i + 1) : spreadofpage(current), 1, Entry(gl.spreadlists, i));
  }
  FreeArray(gl.pagelists);
  FreeArray(gl.spreadlists);
  getorsetorigguides(1, 0, &gl);
}

void removeguides(const rangeinputs& in) {
  QuietPort quiet;
  WalkRange(in, [&](int16_t n, int16_t direction, int16_t i, const adguiderec& g, int16_t spread) {
    const bool locked = (g.flags & kGuideLocked) != 0;
    if (in.which == 2 || (in.which == 0 && locked) || (in.which == 1 && !locked))
      ad::adguide_3899(n, direction, i, spread);
  });
  setzeroorigin();
  // The clip is put back before the calls below, and the destructor then has just the port left to
  // restore.
  quiet.restoreClip();
  ad::addoc_758(CurrentDoc());
  ad::adwap_2059();
}

void lockguides(int16_t item, const rangeinputs& in) {
  const bool lock = item == 20;
  WalkRange(in, [&](int16_t n, int16_t direction, int16_t i, const adguiderec& g, int16_t spread) {
    // Guides already in the wanted state are left alone; for the others one flag changes and the
    // rest of the record is kept.
    if (((g.flags & kGuideLocked) != 0) == lock) return;
    adguiderec changed = g;
    changed.flags = uint8_t(lock ? (g.flags | kGuideLocked) : (g.flags & ~kGuideLocked));
    ad::adguide_3897(n, direction, i, &changed, spread);
  });
}
