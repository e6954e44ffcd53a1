// Underline markers in text: runs marked by a start marker and an end
// marker that carries the rule, underlining and its removal over the
// selection, and the questions the menus ask. Every search has a limit
// inside the text, and an orphan marker only makes an operation take the
// case without its partner.
#include <cstring>

#include "carbonlite/Events.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "typeextras/Markers.h"
#include "typeextras/Typeextras.h"

namespace {

// Edits and queries underlined runs, each stored in the text as a start marker and, behind the
// run, an end marker holding its rule. An operation takes the selection's raw offsets, looks for
// markers before, inside and after it, and then deletes or inserts markers so that the parts
// outside the selection keep their rule. Markers count as characters, so each edit shifts what
// follows, and the order of insertions and the corrections to s and e belong together. ApplyToRuns
// uses up the shared gunderlinelist, while HandlePasteMenuItem keeps its working record in
// splitInfoPtr between calls.
splitinforec* splitInfoPtr = nullptr;

// The character style run's attributes at an offset: the runs are
// (attribute set, length) pairs of 32-bit words.
bool AttributesAt(int32_t box, int32_t offset, txtattrib* attributes) {
  int32_t count = 0;
  Handle runs = nullptr;
  if (getfetstuff(box, &count, &runs) != 0 || !runs || !*runs) return false;
  const auto* r = reinterpret_cast<const int32_t*>(*runs);
  int32_t end = 0;
  // Unlike a search that settles for the last run, this one fails when the offset lies at or past
  // the end of the runs, and the caller then keeps the colour it has.
  for (int32_t i = 0; i < count && Size(8 * (i + 1)) <= GetHandleSize(runs); ++i) {
    end += r[2 * i + 1];
    if (offset < end) {
      int16_t style = 0;
      return gettattribs(r[2 * i], attributes, &style) == 0;
    }
  }
  return false;
}

// The marker and its rule together. A start marker is a single character, so closing a run and
// opening the next takes 22, the figure used in several places below.
constexpr int32_t kEndLength = 21;

// Offsets here are positions in the text with markers counted. They are a snapshot: after an
// insertion or deletion the caller has to correct its own copies.
struct Selection {
  int32_t box = 0;
  Handle text = nullptr;
  int32_t s = 0, e = 0, L = 0;
};

bool CurrentSelection(Selection* sel) {
  ad::adbox_217(&sel->box);
  if (!sel->box || !(ad::adinfo_957(sel->box) & 0xFF)) return false;
  return ad::adgetsettext_849(sel->box, &sel->text, &sel->s, &sel->e, &sel->L) == 0 && sel->text;
}

// A mixed value means that each run keeps its own value for that field, so such a rule must not be
// written into a marker as it stands.
bool Mixed(const rulerec& r) {
  return r.width == kMixedFixed || r.shade == kMixedFixed || r.offset == kMixedFixed || r.colour == kMixedColour;
}

void Finish(const Selection& sel, int32_t s, int32_t e, const rulerec& rule) {
  // A negative offset puts the rule below the baseline, where hleading_callback adds more depth. A
  // mixed offset goes the same way, since runs may then keep a negative offset of their own.
  if (rule.offset == kMixedFixed || rule.offset < 0) {
    ad::adtext_1936(0);
    ad::adbox_192(sel.box, 0, 0);
  } else {
    fesetcalc(sel.box, s, e - s, e, 2);
    ad::adtext_1936(1);
  }
}

}  // namespace

// Its endOffset values are used as places to edit, so the list has to match the text as it stands
// when ApplyToRuns runs, which then disposes of it and clears the pointer.
underlinenode* gunderlinelist = nullptr;

// Clearing the pointer makes a second call harmless and lets HandlePasteMenuItem allocate a new
// record.
void FreeSplitInfo() {
  if (splitInfoPtr) DisposePtr(reinterpret_cast<Ptr>(splitInfoPtr));
  splitInfoPtr = nullptr;
}

// Returns the marker's own offset, or -1. The limit is an upper bound for a forward search and a
// lower one for a backward search.
int32_t FindMarker(Handle text, int32_t from, bool forward, uint32_t code, int32_t limit) {
  int32_t at = from;
  return ad::adhidden_928(text, &at, forward ? 1 : 0, code, nullptr, limit) ? at : -1;
}

// Takes the offset of the rule's data, one past the marker, which is why callers pass the marker's
// offset plus 1. The buffer is cleared first, so bytes that aren't filled read as zero.
void readruleinfo(Handle text, int32_t offset, rulerec* rule) {
  uint8_t b[kRuleSize] = {};
  ad::adhidden_924(text, offset, int32_t(kRuleSize), b);
  ReadRule(b, rule);
}

void insertunderlineend(Handle text, int32_t offset, const rulerec* rule, Boolean colour) {
  txtattrib attributes{};
  ad::adgetsettext_856(text, 0, offset, &attributes);
  // Gives the marker's characters the rule's colour as well; getruleinfo2 falls back on it when
  // the colour in the rule is no longer listed.
  if (colour) attributes.color = rule->colour;
  attributes.runkind = 0;
  uint8_t b[kRuleSize];
  WriteRule(*rule, b);
  ad::adhidden_932(text, offset, kEndMarker, int32_t(kRuleSize), b, &attributes);
}

void insertunderlinestart(Handle text, int32_t offset) { ad::adhidden_932(text, offset, kStartMarker, 0, nullptr, nullptr); }

void RemoveULineInRange(Handle text, int32_t box, int32_t start, int32_t* end) {
  int32_t at = start;
  while (at < *end) {
    uint32_t code = 0;
    int32_t found = at;
    if (!ad::adhidden_928(text, &found, 1, 0, &code, *end)) break;
    const int32_t n = code == kStartMarker ? 1 : code == kEndMarker ? kEndLength : 0;
    if (!n) {
      at = found + 1;  // another plug-in's hidden text
      continue;
    }
    // The text behind closes up, so the end drops by the same count and the search resumes at the
    // same place. With end 50 and an end marker at 20, the end becomes 29 and the search goes on
    // from 20.
    fedelchars(box, found, found + n);
    *end -= n;
    at = found;
  }
}

// The attribute dialog's rule, some fields mixed, over the collected runs.
static void ApplyToRuns(const Selection& sel, int32_t s, int32_t e, const rulerec& dialog) {
  // Takes the run's rule and replaces just the fields the dialog settled. The id becomes -1
  // because the result no longer stands for a stored set, and the unit goes with the offset, which
  // has no meaning without it.
  auto build = [&](const rulerec& from) {
    rulerec r = from;
    r.id = -1;
    if (dialog.width != kMixedFixed) r.width = dialog.width;
    if (dialog.shade != kMixedFixed) r.shade = dialog.shade;
    if (dialog.offset != kMixedFixed) {
      r.offset = dialog.offset;
      r.unit = dialog.unit;
    }
    if (dialog.colour != kMixedColour) r.colour = dialog.colour;
    return r;
  };
  // Copied before the markers are rewritten: the part of the first run that lies before the
  // selection still needs its old rule.
  const rulerec firstOld = gunderlinelist ? gunderlinelist->rule : defaultrule;
  rulerec last = firstOld;
  const underlinenode* stop = nullptr;
  for (const underlinenode* n = gunderlinelist; n; n = n->next) {
    // This run ends beyond the selection. Its end marker stays untouched for the rest of the run,
    // and the new rule is kept for a marker to be put in at e.
    if (n->endOffset > e) {
      stop = n;
      last = build(n->rule);
      break;
    }
    last = build(n->rule);
    // Old and new end marker have the same length, so the offsets in the remaining nodes stay
    // valid.
    fedelchars(sel.box, n->endOffset, n->endOffset + kEndLength);
    insertunderlineend(sel.text, n->endOffset, &last, true);
  }
  if (gunderlinelist) {
    const int32_t a = FindMarker(sel.text, s, false, kStartMarker, 0);
    // The selection begins inside a run: close the part before it with the old rule and open a new
    // run. With s 10 and e 30, the end marker takes 10 to 30, the start marker sits at 31, and e
    // becomes 52.
    if (a >= 0 && a != s) {
      insertunderlineend(sel.text, s, &firstOld, true);
      s += kEndLength;
      insertunderlinestart(sel.text, s);
      e += 22;
    }
    if (stop) {
      // Both go in at e, so the one inserted second comes first in the text: the new end marker
      // closes the selected part and the start marker behind it opens the rest.
      insertunderlinestart(sel.text, e);
      insertunderlineend(sel.text, e, &last, true);
    }
  }
  disposelinkedunderlist(gunderlinelist);
  gunderlinelist = nullptr;
  Finish(sel, s, e, dialog);
}

void dounderline2(const rulerec* rule) {
  startpx = -1;
  Selection sel;
  if (!CurrentSelection(&sel)) return;
  int32_t s = sel.s, e = sel.e;
  if (s == e) {
    SysBeep(1);
    return;
  }
  if (Mixed(*rule)) {
    ApplyToRuns(sel, s, e, *rule);
    return;
  }
  const int32_t a = FindMarker(sel.text, s, false, kStartMarker, 0);
  int32_t b = FindMarker(sel.text, e, true, kEndMarker, sel.L);
  if (b == e) {  // take that end marker in: the removal below deletes all 21 characters
    b = -1;
    e += kEndLength;
  }
  bool reopen = false;
  rulerec old{};
  if (a >= 0 && b >= 0) {
    // No end marker inside means that the selection lies within one run, and its rule is read at
    // b. Otherwise the first one inside supplies the rule, which must be read before the removal
    // deletes it.
    const int32_t m = FindMarker(sel.text, s, true, kEndMarker, e);
    if (m < 0) {
      readruleinfo(sel.text, b + 1, &old);
    } else {
      readruleinfo(sel.text, m + 1, &old);
      RemoveULineInRange(sel.text, sel.box, s, &e);
    }
    // Closes the text before the selection with its old rule. The end marker at b is still in
    // place and needs a new start marker behind the selection, hence reopen.
    insertunderlineend(sel.text, s, &old, true);
    s += kEndLength;
    e += kEndLength;
    reopen = true;
  } else if (a >= 0) {
    const int32_t m = FindMarker(sel.text, s, true, kEndMarker, e);
    if (m >= 0) {
      readruleinfo(sel.text, m + 1, &old);
      RemoveULineInRange(sel.text, sel.box, s, &e);
      insertunderlineend(sel.text, s, &old, true);
      s += kEndLength;
      e += kEndLength;
    }
  } else if (b >= 0) {
    RemoveULineInRange(sel.text, sel.box, s, &e);
    // The end marker after the selection has just lost its start marker, so its run now begins at
    // e.
    insertunderlinestart(sel.text, e);
  }
  ad::adhidden_933(sel.text, &s, &e, kStartMarker);
  fesetsel(s, e, 0);
  insertunderlinestart(sel.text, s);
  // The start marker just inserted has moved the end by one. With s 10 and e 15 the end marker
  // goes in at 16 and fills 16 to 36, so a reopened run starts at 37, which is e + 22.
  insertunderlineend(sel.text, e + 1, rule, true);
  if (reopen) insertunderlinestart(sel.text, e + 22);
  Finish(sel, s, e, *rule);
}

void removeunderline() {
  Selection sel;
  if (!CurrentSelection(&sel)) return;
  int32_t s = sel.s, e = sel.e;
  const int32_t a = FindMarker(sel.text, s, false, kStartMarker, 0);
  const int32_t b = FindMarker(sel.text, e, true, kEndMarker, sel.L);
  bool select = true;
  rulerec old{};
  // Moves the first end marker found from the selection's start to that start, so that the text
  // before it stays underlined. The rule is read first because the removal may delete it.
  auto closeBefore = [&](int32_t limit) {
    const int32_t m = FindMarker(sel.text, s, true, kEndMarker, limit);
    if (m >= 0) readruleinfo(sel.text, m + 1, &old);
    RemoveULineInRange(sel.text, sel.box, s, &e);
    if (m >= 0) {
      insertunderlineend(sel.text, s, &old, true);
      s += kEndLength;
      e += kEndLength;
    }
  };
  if (a >= 0 && b >= 0) {
    // The limit is the end of the text, as the run may close beyond the selection. With "cd"
    // selected in an underlined "abcdef", "ab" gets a copy of the rule, "cd" is left plain and
    // "ef" runs on to the old end marker.
    closeBefore(sel.L);
    insertunderlinestart(sel.text, e);
  } else if (a >= 0) {
    closeBefore(e);
  } else if (b >= 0) {
    RemoveULineInRange(sel.text, sel.box, s, &e);
    insertunderlinestart(sel.text, e);
    select = false;
  } else {
    ad::adhidden_933(sel.text, &s, &e, kStartMarker);
  }
  if (select) fesetsel(s, e, 0);
  ad::adtext_1936(1);
  fedrawall();
}

void determinediff(const underlinenode* list, rulerec* out) {
  if (!list) {
    *out = defaultrule;
    return;
  }
  *out = list->rule;
  // Starts from the first run's rule; a field that differs once turns mixed and stays so, as later
  // values are compared with the mixed value. Widths 1, 1 and 2 give a mixed width.
  for (const underlinenode* n = list->next; n; n = n->next) {
    if (n->rule.width != out->width) out->width = kMixedFixed;
    if (n->rule.shade != out->shade) out->shade = kMixedFixed;
    if (n->rule.offset != out->offset) out->offset = kMixedFixed;
    if (n->rule.unit != out->unit) out->unit = kMixedUnit;
    if (n->rule.colour != out->colour) out->colour = kMixedColour;
  }
}

void disposelinkedunderlist(underlinenode* list) {
  while (list) {
    // The link has to be read before its node is disposed of. A null list does nothing.
    underlinenode* next = list->next;
    DisposePtr(reinterpret_cast<Ptr>(list));
    list = next;
  }
}

Boolean IsUlineSelected(Handle text, int32_t start, int32_t end, int32_t length, int32_t* id) {
  if (end < start) return false;
  rulerec first{};
  if (start == end) {
    // For a caret right behind an end marker, the search covers a single position: at caret 40
    // only offset 19 will do.
    if (start >= kEndLength && FindMarker(text, start - kEndLength, true, kEndMarker, start - kEndLength + 1) >= 0) {
      readruleinfo(text, start - kEndLength + 1, &first);
    } else {
      const int32_t p = ad::adhidden_927(text, start, 1, 192);
      const int32_t m = FindMarker(text, p, true, kEndMarker, length);
      if (m < 0) return false;
      readruleinfo(text, m + 1, &first);
    }
    if (id) *id = first.id;
    return true;
  }
  const int32_t s = ad::adhidden_927(text, start, 1, 192), e = ad::adhidden_927(text, end, -1, 160);
  const int32_t a = FindMarker(text, s, false, kStartMarker, 0);
  if (a < 0 || FindMarker(text, e, true, kEndMarker, length) < 0) return false;
  int32_t m = FindMarker(text, a, true, kEndMarker, length);
  if (m < 0) return false;
  readruleinfo(text, m + 1, &first);
  for (int32_t p = m + kEndLength; p < e;) {
    const int32_t next = FindMarker(text, p, true, kStartMarker, e);
    // Runs must touch: the next start marker has to stand right behind the previous end marker, or
    // a stretch without underline lies between them. id is written only on success.
    if (next != p) return false;
    m = FindMarker(text, next, true, kEndMarker, length);
    if (m < 0) return false;
    rulerec r{};
    readruleinfo(text, m + 1, &r);
    if (r.id != first.id || stylesdiffer(&r, &first)) return false;
    p = m + kEndLength;
  }
  if (id) *id = first.id;
  return true;
}

Boolean IsUline(Handle text, int32_t start, int32_t end, int32_t length) {
  int32_t id = 0;
  // Also true when the selection is just partly underlined, as one marker inside it is enough.
  return IsUlineSelected(text, start, end, length, &id) || FindMarker(text, start, true, kStartMarker, end) >= 0 ||
         FindMarker(text, start, true, kEndMarker, end) >= 0;
}

// The run of the start marker before `from` when it reaches `from`: a run
// closed before it is no run around it.
static void RunAround(Handle text, int32_t from, int32_t length, int32_t* a, int32_t* b) {
  *a = FindMarker(text, from, false, kStartMarker, 0);
  *b = *a >= 0 ? FindMarker(text, *a, true, kEndMarker, length) : -1;
  // Both become -1 together, so callers can tell from the start marker alone whether there is a
  // run.
  if (*b < from) *a = *b = -1;
}

Boolean GetSplitULinedInfo(splitinforec* info) {
  Handle text = info->text;
  const int32_t s = info->s, e = info->e;
  const int32_t ms = ad::adhidden_927(text, s, 1, 192);
  bool inside = false;
  RunAround(text, ms, info->length, &info->a1, &info->b1);
  // A selection that begins right at the start marker cuts nothing off in front, so there is no
  // rule to keep for that side.
  if (info->a1 >= 0 && info->a1 != s) {
    readruleinfo(text, info->b1 + 1, &info->rule1);
    inside = true;
  }
  if (s == e) {
    info->a2 = info->a1;
    info->b2 = info->b1;
    return inside;
  }
  const int32_t me = ad::adhidden_927(text, e, -1, 160);
  RunAround(text, me, info->length, &info->a2, &info->b2);
  // When both ends lie in the same run, DoSplit makes do with the existing end marker or with
  // rule1, and rule2 is not needed.
  if (info->a2 != info->a1 && info->b2 >= 0) readruleinfo(text, info->b2 + 1, &info->rule2);
  if (info->a2 >= 0 && e != info->b2 + kEndLength) inside = true;
  return inside;
}

void DoSplit(Boolean split, splitinforec* info) {
  if (!split) return;
  int32_t box = 0;
  ad::adbox_217(&box);
  Handle text = info->text;
  const int32_t s = info->s, e = info->e;
  const bool f1 = info->a1 >= 0 && s != info->a1;
  const bool f2 = info->a2 >= 0 && e != info->b2 + kEndLength;
  const bool same = info->a1 == info->a2;
  // The end is dealt with before the start, so that s is still correct when its turn comes.
  if (f2) {
    insertunderlinestart(text, e);
    if (!same) insertunderlineend(text, e, &info->rule2, true);
    // The whole front of the run is selected, so its start marker moves to e: the new one goes in
    // first and the old one, further forward, is deleted after it.
    if (same && !f1) fedelchars(box, info->a2, info->a2 + 1);
  }
  if (f1) {
    if (!same) insertunderlinestart(text, s);
    // The selection reaches the run's end, so the end marker moves to s. It is deleted first,
    // while b1 still holds.
    if (same && !f2) fedelchars(box, info->b1, info->b1 + kEndLength);
    insertunderlineend(text, s, &info->rule1, true);
  }
  if (s == e) {
    // The caret goes between the end marker inserted at s and the start marker that opens the rest
    // of the run.
    fesetsel(s + kEndLength, s + kEndLength, 0);
  } else {
    const int32_t g = f1 ? s + kEndLength : s;
    int32_t h;
    // h follows the characters added before the end. Cutting two runs adds 22 at s and a
    // 21-character end marker at e, hence e + 43. Moving an end marker from the back to s cancels
    // out and leaves e; deleting the start marker in front gives e - 1.
    if (!same && f1 && f2)
      h = e + 43;
    else if (same && f1 && !f2)
      h = e;
    else if (!same || f1 || !f2)
      h = e + kEndLength;
    else
      h = e - 1;
    fesetsel(g, h, 0);
  }
}

void HandlePasteMenuItem() {
  Selection sel;
  if (!CurrentSelection(&sel)) return;
  // Allocated on first use and kept for later calls; FreeSplitInfo releases it.
  if (!splitInfoPtr) {
    splitInfoPtr = reinterpret_cast<splitinforec*>(NewPtrClear(sizeof(splitinforec)));
    if (!splitInfoPtr) {
      ad::aderror_637(memFullErr);
      return;
    }
  }
  splitinforec* info = splitInfoPtr;
  info->text = sel.text;
  info->length = sel.L;
  info->s = sel.s;
  info->e = sel.e;
  DoSplit(GetSplitULinedInfo(info), info);
  int16_t doc = -1;
  ad::addoc_507(&doc);
  ad::adgetsetdoc_815(doc);
  ad::adbox_218(sel.box);
}

underlinenode* getruleinfo2(int32_t box) {
  Handle text = nullptr;
  int32_t s = 0, e = 0, L = 0;
  if (ad::adgetsettext_849(box, &text, &s, &e, &L) != 0 || !text) return nullptr;
  // An end marker right at the selection's start belongs to the run before it, so it is stepped
  // over.
  if (FindMarker(text, s, true, kEndMarker, std::min(s + 1, L)) == s) s += kEndLength;
  int32_t first = FindMarker(text, s, true, kStartMarker, e);
  if (first < 0) first = FindMarker(text, s, false, kStartMarker, 0);
  if (first < 0) return nullptr;
  int32_t last = FindMarker(text, e, false, kEndMarker, first);
  if (last < 0) last = FindMarker(text, e, true, kEndMarker, L);
  if (last < 0) return nullptr;
  Handle sets = nullptr;
  ulstyle_loadsets(&sets);
  Handle colours = ad::adcolor_343();
  underlinenode *head = nullptr, **tail = &head;
  for (int32_t p = first;;) {
    const int32_t st = FindMarker(text, p, true, kStartMarker, last + 1);
    if (st < 0) break;
    const int32_t en = FindMarker(text, st, true, kEndMarker, last + 1);
    if (en < 0) break;
    auto* node = reinterpret_cast<underlinenode*>(NewPtrClear(sizeof(underlinenode)));
    // Out of memory ends the walk, and the runs collected so far are still returned. The caller
    // owns the list and frees it with disposelinkedunderlist.
    if (!node) break;
    readruleinfo(text, en + 1, &node->rule);
    node->endOffset = en;
    if (colours && !ad::adcolor_356(colours, node->rule.colour)) {
      ulstylerec set{};
      txtattrib attributes{};
      // The colour is no longer in the list. A rule without a set takes the colour of the marker's
      // own characters, one with a set that of the set; if neither can be found, the old number
      // stays.
      if (node->rule.id == -1) {
        if (AttributesAt(box, en + 1, &attributes)) node->rule.colour = attributes.color;
      } else if (sets && ulstyle_getsetbyid(sets, node->rule.id, &set) == 0) {
        node->rule.colour = set.rule.colour;
      }
    }
    *tail = node;
    tail = &node->next;
    p = en + kEndLength;
  }
  if (sets) DisposeHandle(sets);
  return head;
}

void updateunderstyles(int32_t box) {
  if (!(ad::adinfo_957(box) & 0xFF) || ad::adadbox_2495(box)) return;
  Handle sets = nullptr;
  if (ulstyle_loadsets(&sets) != 0 || !sets) return;
  ad::adbox_210(box);
  Handle text = nullptr;
  int32_t s = 0, e = 0, L = 0;
  ad::adgetsettext_849(box, &text, &s, &e, &L);
  fesetsel(0, 0, 1);
  for (int32_t at = 0; text;) {
    // Read again on each pass, since the loop deletes from and inserts into the text.
    L = int32_t(GetHandleSize(text));
    const int32_t a = FindMarker(text, at, true, kStartMarker, L);
    if (a < 0) break;
    const int32_t b = FindMarker(text, a, true, kEndMarker, L);
    if (b < 0) break;
    rulerec r{};
    readruleinfo(text, b + 1, &r);
    if (r.id != -1) {
      ulstylerec set{};
      bool rewrite = false;
      // The set is gone: the rule keeps its look but is cut loose with id -1, so later passes
      // leave it alone.
      if (ulstyle_getsetbyid(sets, r.id, &set) != 0) {
        r.id = -1;
        rewrite = true;
      } else if (stylesdiffer(&r, &set.rule)) {
        r = set.rule;
        rewrite = true;
      }
      if (rewrite) {
        // The replacement is as long as what it replaces, so b + 21 below is still the first
        // character behind the marker.
        fedelchars(box, b, b + kEndLength);
        insertunderlineend(text, b, &r, true);
      }
    }
    if (b + kEndLength >= int32_t(GetHandleSize(text))) break;
    at = b + kEndLength;
  }
  fesetsel(0, 0, 0);
  ad::adtext_1936(0);
  const int32_t length = text ? int32_t(GetHandleSize(text)) : 0;
  ad::adtext_1936(1);
  // Puts back the selection saved at the start, held within the length of the text.
  fesetsel(std::min(s, length), std::min(e, length), 0);
  DisposeHandle(sets);
}
