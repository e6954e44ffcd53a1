// Adding evenly spaced guides: the bounds, the checks that refuse an
// operation before anything changes, and the two passes over the range.
#include <cstring>

#include "carbonlite/FixMath.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Guide.h"
#include "guidekit/Guidekit.h"
#include "guidekit/Guides.h"

namespace {

// Turns the add tab's values into two runs of guides, one vertical and one horizontal, and adds
// them to the current page or spread or to all of them. rangekinds and getmaxvalues settle the
// range and bounds for the dialog as well as for addguides. addguides works out the start, end and
// spacing of each run, refuses values it cannot use, has guideschanged record the present guides,
// and then goes over the range twice, first to check and then to add.
constexpr Fixed kOne = 0x10000, kHalf = 0x8000;
constexpr int64_t kMaxGuides = 32767;

int32_t CurrentDoc() {
  int16_t number = -1;
  ad::addoc_507(&number);
  return ad::addoc_4677(number);
}

void Focus(int32_t item) {
  ADWord control = 0;
  if (ad::adfdcore_2139(item, &control) == 0) ad::adfdcore_2123(control, 10, 0);
}

// The current page's margins from its entry in its spread's record.
bool PageMargins(Fixed margins[4]) {
  int16_t page = 0;
  if (adget_curpage(&page) != 0) return false;
  int16_t record[4] = {};
  if (adseq2page(page, 0, record) != 0) return false;
  const int32_t box = getsprdbox(record[0]);
  if (!box) return false;
  auto* spread = static_cast<adpictboxrec*>(ad::adadbox_4640(0, box, 0));
  if (!spread) return false;
  bool ok = false;
  Handle entries = spread->pictureFile;
  const Size at = Size(record[2]) * Size(sizeof(newpageinfo));
  // The page's entry must lie wholly inside the handle before it is copied; a negative index or a
  // short handle gives no margins, and the caller falls back to the page bounds.
  if (entries && record[2] >= 0 && GetHandleSize(entries) >= at + Size(sizeof(newpageinfo))) {
    newpageinfo info;
    std::memcpy(&info, *entries + at, sizeof info);
    margins[0] = info.top;
    margins[1] = info.bottom;
    margins[2] = info.left;
    margins[3] = info.right;
    ok = true;
  }
  ad::adadbox_4641(spread, 0);
  return ok;
}

// One direction of guides: its start, end, spacing and number.
struct Run {
  bool wanted = false, single = false;
  int16_t direction = 1;
  Fixed start = 0, end = 0, spacing = 0, number = 0;
  Fixed avail = 0, offset = 0;
};

// The guides of a run: the given number when the end is fixed, else
// (end - start) / spacing to the nearest whole number, halves up, plus 1.
int64_t GuideCount(const Run& r, bool endFixed) {
  // Over 100 points with a spacing of 30, 3.33 rounds to 3 and gives 4 guides, at 0, 30, 60 and
  // 90. Over 75 points, 2.5 rounds to 3 and also gives 4, though only 3 are placed, so the limit
  // check errs on the high side.
  if (endFixed) return r.number >> 16;
  const int64_t q = FixDiv(r.end - r.start, r.spacing);
  return ((q + kHalf) >> 16) + 1;
}

}  // namespace

void rangekinds(int32_t range, bool web, bool* spreads, bool* allr) {
  if (web) {
    *spreads = false;
    *allr = range == 1;
  } else {
    *spreads = range == 1 || range == 3 || range == 4;
    *allr = range == 2 || range == 3 || range == 4;
  }
}

int16_t spreadofpage(int16_t page) {
  Str255 label;
  getdisppagenum(page, label);
  const int16_t sequence = getpageseq(0x7FFF, label);
  int16_t record[4] = {};
  if (adseq2page(sequence, 0, record) != 0) return 0;
  return record[0];
}

guidebounds getmaxvalues(bool spreads, int32_t marginsState, bool inmargins) {
  guidebounds b;
  if (spreads) {
    adget_docspreadlength(&b.height);
    adget_docspreadwidth(&b.width);
    return b;
  }
  adget_docpagelength(&b.height);
  adget_docpagewidth(&b.width);
  Fixed m[4];
  if ((marginsState != 4 || inmargins) && PageMargins(m)) {
    // The bounds reach half a point past each margin: a height of 792 with margins of 36 gives 792
    // - 36 - 36 + 1 = 721 from a top of 35.5, so they end at 756.5.
    b.height = b.height - m[0] - m[1] + kOne;
    b.width = b.width - m[2] - m[3] + kOne;
    b.top = m[0] - kHalf;
    b.left = m[2] - kHalf;
  }
  return b;
}

int16_t addguides(const addinputs& in) {
  Run v, h;
  v.direction = 1;
  h.direction = 2;
  h.wanted = in.direction == 0 || in.direction == 2;
  v.wanted = in.direction == 1 || in.direction == 2;
  const bool both = in.usestep && in.usecount;
  const bool endFixed = both && in.placement == 2;
  const bool readEnds = !both && in.placement != 2;
  if (!in.usestep && !in.usecount) {
    GuideAlert(3);
    Focus(27);
    return 3;
  }
  bool spreads = false, allr = false;
  rangekinds(in.range, IsCurWebDoc(), &spreads, &allr);
  const guidebounds bounds = getmaxvalues(spreads, in.marginsState, in.inmargins);
  v.start = 0;
  h.start = 0;
  v.end = bounds.width;
  h.end = bounds.height;
  if (in.placement != 2) {
    if (h.wanted) {
      h.start = in.top;
      if (readEnds) h.end = in.bottom;
    }
    if (v.wanted) {
      v.start = in.left;
      if (readEnds) v.end = in.right;
    }
  }
  if (in.usestep) {
    if (h.wanted) h.spacing = in.hstep;
    if (v.wanted) v.spacing = in.vstep;
  }
  if (in.usecount) {
    h.number = in.hcount;
    v.number = in.vcount;
  }
  if (both) {
    h.end = h.start + FixMul(h.number - kOne, h.spacing);
    v.end = v.start + FixMul(v.number - kOne, v.spacing);
  } else if (in.placement == 0) {
    // The end fields hold insets here: a right inset of 36 on a width of 612 ends the run at 576.
    v.end = bounds.width - v.end;
    h.end = bounds.height - h.end;
  }
  if (in.usecount)
    for (Run* r : {&v, &h}) {
      if (!r->wanted) continue;
      if (r->number == kOne) {
        r->end = r->start;
        r->single = true;
        // A single guide still needs a spacing above 0, as GuideCount divides by it and the adding
        // loop advances by it.
        r->spacing = kOne;
      } else if (r->number == 0) {
        r->wanted = false;
      } else if (!endFixed) {
        // The guides at both ends count, so 5 guides from 0 to 400 stand 400 / 4 = 100 apart.
        r->spacing = FixDiv(r->end - r->start, r->number - kOne);
      }
    }
  if (readEnds) {
    if (v.wanted && !v.single && v.start >= v.end) {
      const int16_t item = in.placement == 1 ? 4 : 6;
      GuideAlert(item);
      Focus(32);
      return item;
    }
    if (h.wanted && !h.single && h.start >= h.end) {
      const int16_t item = in.placement == 1 ? 5 : 6;
      GuideAlert(item);
      Focus(30);
      return item;
    }
  }
  // A spacing of 0 or less would never reach the end.
  for (const Run* r : {&v, &h})
    if (r->wanted && !r->single && r->spacing <= 0) {
      GuideAlert(3);
      return 3;
    }

  adguiderec guide;
  ad::admemory_1028(&guide, int32_t(sizeof guide));
  guide.creator = PLUGINID_GUIDEKIT;
  guide.kind = 1;
  guide.flags = in.lock ? kGuideLocked : 0;
  guide.flags &= uint8_t(~kGuideBit5);

  // The record must be taken before the first guide is added, or Cancel would bring back the new
  // guides too.
  guideschanged(allr ? 1 : 0, 1);

  GrafPtr previousPort = nullptr;
  GetPort(&previousPort);
  RgnHandle savedClip = NewRgn(), emptyClip = NewRgn();
  if (savedClip) GetClip(savedClip);
  if (emptyClip) SetClip(emptyClip);

  if (!spreads) {
    if (bounds.left) {
      v.start += bounds.left;
      v.end += bounds.left;
    }
    if (bounds.top) {
      h.start += bounds.top;
      h.end += bounds.top;
    }
  }
  v.avail = bounds.width;
  v.offset = spreads ? 0 : bounds.left;
  h.avail = bounds.height;
  h.offset = spreads ? 0 : bounds.top;

  int16_t first = 1, last = 0;
  if (allr) {
    last = spreads ? numsprds() : numpages();
  } else {
    int16_t page = 0;
    adget_curpage(&page);
    first = last = spreads ? spreadofpage(page) : page;
  }

  int16_t refused = 0;
  // The first pass checks both runs on the whole range and the second adds, so a run refused late
  // leaves no guides of the other behind.
  for (int pass = 0; pass < 2 && !refused; ++pass)
    for (Run* r : {&v, &h}) {
      if (!r->wanted || refused) continue;
      if (endFixed) r->end = r->start + FixMul(r->number - kOne, r->spacing);
      if (pass == 0) {
        if (int64_t(r->end) - r->offset > r->avail) {
          refused = spreads ? 7 : 8;
          break;
        }
        const int64_t count = GuideCount(*r, endFixed);
        for (int16_t n = first; n <= last && !refused; ++n)
          if (count + ad::adguide_3895(n, r->direction, spreads ? 1 : 0) > kMaxGuides) refused = 9;
        continue;
      }
      // A sixteenth of the spacing makes up for rounding. For 4 guides over 200 points, a spacing
      // rounded up to 4369067 units reaches 13107201 after three steps, one unit past the end at
      // 13107200, and the last guide would be lost without it.
      const int64_t tolerance = r->spacing >> 4;
      for (int16_t n = first; n <= last; ++n) {
        int64_t start = r->start, end = r->end;
        if (!spreads) {
          int16_t record[4] = {};
          Fixed x = 0, y = 0;
          // Moves the run by the page's origin in its spread, x for vertical and y for horizontal
          // guides. The change is made to copies, so the next page starts from the unshifted run.
          if (adseq2page(n, 0, record) == 0 && pagept2sprd(record, &x, &y) == 0) {
            start += r->direction == 1 ? x : y;
            end += r->direction == 1 ? x : y;
          }
        }
        for (int64_t p = start; p <= end + tolerance; p += r->spacing) {
          guide.position = Fixed(p);
          ad::adguide_3898(n, r->direction, &guide, spreads ? 1 : 0);
        }
      }
    }
  if (refused) GuideAlert(refused);

  setzeroorigin();
  if (savedClip) SetClip(savedClip);
  if (savedClip) DisposeRgn(savedClip);
  if (emptyClip) DisposeRgn(emptyClip);
  ad::addoc_758(CurrentDoc());
  ad::adwap_2059();
  SetPort(previousPort);
  return refused;
}
