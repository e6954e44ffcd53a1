// The line check: the text of the layout line by line in page order, each
// line tested against the six conditions the host's line records report,
// and the options dialog that chooses them and counts the lines.
#include <cstring>

#include "carbonlite/Events.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "typeextras/Commands.h"
#include "typeextras/Typeextras.h"

// The dialog's working copy of the switches: loaded when the dialog opens, changed by clicks, and
// stored only when it is accepted.
int16_t lbad[6] = {1, 1, 1, 1, 1, 1};

namespace {

// Records with a kind from kSpecial upward are not lines of text; kOverflow is the one among them
// that the sixth condition looks for.
constexpr uint32_t kSpecial = 0x70000000u, kOverflow = 0x7CCCCCCCu;
constexpr size_t kRecord = 64;

// The six switches; without the record every condition counts.
void Switches(int16_t* sw) {
  for (int i = 0; i < 6; ++i) sw[i] = 1;
  // Six switches of two bytes each make 12; a shorter record is ignored as a whole, not read in
  // part.
  if (!badhndl || !*badhndl || GetHandleSize(badhndl) < 12) return;
  const auto* b = reinterpret_cast<const uint8_t*>(*badhndl);
  for (int i = 0; i < 6; ++i) sw[i] = int16_t(b[2 * i] << 8 | b[2 * i + 1]);
}

// Changes the record in memory only, which lets the count in badlinewap swap values in for a
// moment; saving is a separate step there.
void StoreSwitches(const int16_t* sw) {
  if (!badhndl || !*badhndl || GetHandleSize(badhndl) < 12) return;
  auto* b = reinterpret_cast<uint8_t*>(*badhndl);
  for (int i = 0; i < 6; ++i) {
    b[2 * i] = uint8_t(uint16_t(sw[i]) >> 8);
    b[2 * i + 1] = uint8_t(sw[i]);
  }
}

// A view into the work handle, valid only until the next LinesOf call resizes or refills it.
struct Records {
  const uint8_t* p = nullptr;
  int32_t count = 0;
  // Offsets count from the start of the box, not of the story, so the caller adds the length of
  // the boxes before it.
  int32_t start(int32_t i) const {
    int32_t v = 0;
    std::memcpy(&v, p + kRecord * size_t(i), 4);
    return v;
  }
  uint8_t flags(int32_t i) const { return p[kRecord * size_t(i) + 5]; }
  uint32_t kind(int32_t i) const {
    uint32_t v = 0;
    std::memcpy(&v, p + kRecord * size_t(i) + 24, 4);
    return v;
  }
};

// The box's records, copied into the handle the search owns.
Records LinesOf(int32_t box, Handle work) {
  Handle host = nullptr;
  int32_t at = box, first = 0;
  uint8_t area[16] = {};
  Records r;
  if (ad::adgetsettext_4326(&at, &first, 0, area, &host) != 0 || !host) return r;
  const Size size = GetHandleSize(host);
  SetHandleSize(work, size);
  // If memory runs out the count stays 0, and checkbadlines passes over the box.
  if (MemError() != noErr) return r;
  std::memcpy(*work, *host, size_t(size));
  r.p = reinterpret_cast<const uint8_t*>(*work);
  r.count = int32_t(size / Size(kRecord));
  return r;
}

// The conditions line i meets, from its start and end in the story.
void Conditions(const Records& r, int32_t i, int32_t start, int32_t end, Handle text, int32_t L, bool* met) {
  // Reads the record after i as well, so the caller must keep i + 1 below the count.
  const uint8_t f = r.flags(i);
  const auto c = [&](int32_t k) { return uint16_t(ad::adhidden_925(text, k)); };
  const bool nextSpecial = r.kind(i + 1) > kSpecial;
  met[0] = f & 0x02;
  met[1] = f & 0x80;
  met[2] = f & 0x40;
  met[3] = false;
  // Concerns a line that opens its box or follows a special record, when the character before it
  // is not a break code. At the start of the story there is no such character to read, hence the
  // test for 0.
  if ((f & 0x08) && (i == 0 || r.kind(i - 1) > kSpecial) && start != 0) {
    const uint16_t before = c(start - 1);
    met[3] = before != 7 && before != 11 && before != 12 && before != 13;
  }
  met[4] = false;
  // The opposite end: a line directly before a special record, with text still to come, that
  // itself starts right after a break.
  if (!(f & 0x08) && nextSpecial && end != L && start != 0) {
    const uint16_t before = c(start - 1);
    met[4] = before == 11 || before == 12 || before == 13;
  }
  met[5] = false;
  // Looks only through the unbroken run of special records behind the line, so an overflow mark
  // after a later line is not charged to this one.
  if (nextSpecial && end < L)
    for (int32_t j = i + 1; j < r.count && r.kind(j) >= kSpecial; ++j)
      if (r.kind(j) == kOverflow) {
        met[5] = true;
        break;
      }
}

// Set once the walk has gone past the given box. It lasts across scanpage calls, so the spreads
// after that box are searched from their first box.
bool gPassed = false;

}  // namespace

int32_t scanpage(int32_t box, int32_t after) {
  for (int32_t b = box; b; b = ad::adbox_203(b, 0)) {
    if (b == after) {
      gPassed = true;
      continue;
    }
    // Only text boxes with no box before them in the chain qualify, so each chain is visited once,
    // through its head.
    if (gPassed && (ad::adinfo_957(b) & 0xFF) && !ad::adadbox_2495(b)) return b;
  }
  return 0;
}

// With a box of 0 the search starts at the first spread and everything counts as passed already.
// Returns 0 when no chain is left.
int32_t mylocatenext(int32_t box) {
  gPassed = box == 0;
  const int16_t first = ad::adadbox_2493(box ? box : getsprdbox(1));
  const int16_t spreads = numsprds();
  for (int16_t spread = first < 1 ? int16_t(1) : first; spread <= spreads; ++spread)
    if (const int32_t hit = scanpage(firstbox(spread, 0), box)) return hit;
  return 0;
}

// Works in two ways. Without counts it selects the first bad line and stops; with counts it goes
// through all the lines and adds up each condition. A nonzero first starts at the beginning of the
// layout, zero at the current selection.
void checkbadlines(int16_t first, int32_t* counts) {
  ad::adcursor_427(-1);
  if (counts) std::memset(counts, 0, 6 * sizeof(int32_t));
  int16_t sw[6];
  Switches(sw);
  int32_t chain = 0, searchStart = 0;
  bool whole = first != 0;
  if (first) {
    chain = mylocatenext(0);
  } else {
    ad::adbox_217(&chain);
    if (chain) {
      Handle text = nullptr;
      int32_t s = 0, e = 0, L = 0;
      ad::adgetsettext_849(chain, &text, &s, &e, &L);
      // The search resumes at the end of the selection. A line found earlier was left selected, so
      // calling again moves on to the next one. The chain is then walked back to its head, because
      // offsets count from there.
      searchStart = e;
      while (const int32_t prev = ad::adadbox_2495(chain)) chain = prev;
    }
  }
  Handle work = NewHandle(0);
  if (!work) return;
  bool found = false;
  // The start offset applies to the first chain only; later chains are searched from 0, and their
  // boxes must be made current before a line in them is selected.
  for (; chain && !found; chain = mylocatenext(chain), searchStart = 0, whole = true) {
    if (!(ad::adinfo_957(chain) & 0xFF)) continue;
    Handle text = nullptr;
    int32_t s = 0, e = 0, L = 0;
    ad::adgetsettext_849(chain, &text, &s, &e, &L);
    if (!text) continue;
    L = int32_t(GetHandleSize(text));
    int32_t base = 0;
    for (int32_t box = chain; box && !found; box = ad::adadbox_2496(box)) {
      const Records r = LinesOf(box, work);
      if (r.count < 1) continue;
      // Stops one short because a line ends where the next record starts; the last record serves
      // only as an end.
      for (int32_t i = 0; i + 1 < r.count && !found; ++i) {
        if (r.kind(i) >= kSpecial) continue;
        const int32_t start = base + r.start(i), end = base + r.start(i + 1);
        if (start < searchStart || end <= start) continue;
        bool met[6];
        Conditions(r, i, start, end, text, L, met);
        if (counts) {
          // A line can add to several counts, one for each switched-on condition it meets.
          for (int k = 0; k < 6; ++k)
            if (sw[k]) counts[k] += met[k] ? 1 : 0;
          continue;
        }
        for (int k = 0; k < 6 && !found; ++k) found = sw[k] && met[k];
        if (found) {
          if (whole) ad::adbox_210(box);
          fesetsel(start, end, 1);
          uint8_t area[16] = {};
          ad::adgetsettext_855(start, end - 1, area, box);
          ad::adtext_1950(area, box);
        }
      }
      // The start of the last record is the length of the text in this box. If that is 300, a line
      // at 40 in the next box lies at 340 in the story.
      base += r.start(r.count - 1);
    }
    if (found) break;
  }
  DisposeHandle(work);
  // Only a search beeps when it finds nothing; a count reports through its numbers.
  if (!counts && !found) SysBeep(1);
}

int32_t badlinewap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  switch (uint32_t(r->message)) {
    case 0x80000000u: {
      auto* c = reinterpret_cast<fdcreaterec*>(r->value);
      if (!c) break;
      c->kind = 1;
      c->resourceid = 20100 + language;
      r->result = 1;
      break;
    }
    case 0: {
      Switches(lbad);
      for (int i = 0; i < 6; ++i) ad::adfdctlbtn_2163(5 + i, lbad[i] ? 1 : 0);
      int16_t doc = -1;
      ad::addoc_507(&doc);
      ad::adfdcore_2131(3, doc < 0 ? 2 : 4);
      break;
    }
    case 2:
      if (r->value != 1) break;
      if (r->item == 3) {
        int16_t sw[6];
        Switches(sw);
        int16_t counting[6];
        // Adding 1 turns 0 and 1 into 1 and 2, so all six conditions are counted whatever is
        // stored. The real switches must go back right after the count, as they do below.
        for (int i = 0; i < 6; ++i) counting[i] = int16_t(sw[i] + 1);
        StoreSwitches(counting);
        GrafPtr port = nullptr;
        GetPort(&port);
        int32_t window = 0;
        ad::addoc_509(&window);
        int32_t counts[6] = {};
        checkbadlines(1, counts);
        SetPort(port);
        StoreSwitches(sw);
        for (int i = 0; i < 6; ++i) {
          int32_t on = 0;
          ad::adfdctlbtn_2162(5 + i, &on);
          Str255 text = {0};
          // A condition whose box is not ticked shows an empty text, though it was counted too.
          if (on) NumToString(counts[i], text);
          ad::adfdctltxt_2333(11 + i, text);
        }
      } else if (r->item >= 5 && r->item <= 10) {
        int32_t on = 0;
        ad::adfdctlbtn_2162(r->item, &on);
        // Items 5 to 10 map to switches 0 to 5; the stored record is not touched until the dialog
        // is accepted.
        lbad[r->item - 5] = on ? 1 : 0;
      }
      break;
    case 0x08000001u:
      if (badhndl && *badhndl) {
        StoreSwitches(lbad);
        // WriteResource writes only a resource marked as changed, so the mark has to come first.
        ChangedResource(badhndl);
        WriteResource(badhndl);
      }
      break;
    default:
      break;
  }
  return 0;
}
