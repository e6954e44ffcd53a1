// Placing the imported style sheets in the document: names met there are
// conflicts, settled by the user, the import's option or, from a script, by
// numbering; afterwards the references between the styles placed are
// rewritten to document numbers.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "StubInternal.h"
#include "carbonlite/FixMath.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "wordfilter/StyleManager.h"

using namespace wordfilter::sm;

namespace {

// For one run of SM_STUB_StyleManager, through both kinds.
uint8_t repeatflag = 0;
// The last answer, kept between conflicts: 1 a name typed by the user, 2 a numbered name, 3 the
// imported style, 4 the document's. While repeatflag is 0 the next question overwrites it; once
// the flag is set, Settle reuses it without asking, except that 1 opens the rename dialog again.
int16_t repeatchoice = 0;

// Serves both kinds because parastylerec and txtstylerec begin with their head; a member placed
// before it would break the cast.
stylehead& Head(void* r) { return *static_cast<stylehead*>(r); }
const stylehead& Head(const void* r) { return *static_cast<const stylehead*>(r); }

// An imported id as a document number: direct ids give their value, a
// positive id or -2 (the caller's style 0) is mapped through the kind's
// list; a failed lookup gives 0.
int16_t Decode(int16_t id, bool para) {
  // Values -1 and 0 pass through unchanged. For id 5 the list is asked for 5, for id -2 it is
  // asked for 0.
  if (IsDirect(id)) return DirectValue(id);
  int16_t number = 0;
  if (id > 0 || id == -2) {
    if (!MapId(para, id > 0 ? id : 0, &number)) return 0;
    return number;
  }
  return id;
}

// Clearing the pointer makes a second call on the same record do nothing.
void ReleaseTabs(parastylerec& r) {
  if (r.tabs.tabs) DisposeHandle(r.tabs.tabs);
  r.tabs.tabs = nullptr;
}

// The caller owns both lists and has to release them.
void MakeLists(const void* d, const void* s, bool para, int16_t number, ADWord* list1, ADWord* list2) {
  *list1 = 0;
  *list2 = 0;
  ad::adxmetalist_2444(list1);
  ad::adxmetalist_2444(list2);
  makestyledescription(d, s, *list1, *list2, para, number);
}

// A zero list is skipped, so a caller that has handed a list on sets its variable to 0 and can
// still call this.
void ReleaseList(ADWord& list) {
  if (list) ad::adxmetalist_2446(list);
  list = 0;
}

}  // namespace

// The comparison is exact: sizes or shades that differ in their last bit count as different.
Boolean txtdiff(const txtattrib* a, const txtattrib* b) {
  return a->font != b->font || a->face != b->face || a->size != b->size || a->scale != b->scale ||
         a->color != b->color || a->scalevertical() != b->scalevertical() || a->flag6() != b->flag6() ||
         a->code3() != b->code3() || a->shade != b->shade || a->kern != b->kern || a->track != b->track ||
         a->baseline != b->baseline;
}

namespace {

bool RuleDiff(const pararule& a, const pararule& b) {
  return a.width != b.width || a.style != b.style || a.color != b.color || a.shade != b.shade ||
         a.left != b.left || a.right != b.right || a.offset != b.offset;
}

}  // namespace

// Settings without effect are left out: the keep counts matter when 0x10 is set and 0x08 clear, a
// rule's measures when its bit is set. Two styles with 0x10 clear and keepstart 2 and 3 are
// therefore equal here.
Boolean pardiff(const paraattrib* a, const paraattrib* b) {
  if (a->align != b->align || a->dropcaplines != b->dropcaplines || a->dropcapchars != b->dropcapchars) return true;
  // The exclusive or leaves the bit set where the styles disagree. Past this line both have the
  // same 0x10, so testing a alone is enough; the rule bits below work the same way.
  if ((a->paraflags ^ b->paraflags) & 0x10) return true;
  if (a->paraflags & 0x10) {
    if ((a->paraflags ^ b->paraflags) & 0x08) return true;
    if (!(a->paraflags & 0x08) && (a->keepstart != b->keepstart || a->keepend != b->keepend)) return true;
  }
  if ((a->paraflags ^ b->paraflags) & 0x80) return true;
  if (a->hjindex != b->hjindex || a->hyphlanguage != b->hyphlanguage || a->leftindent != b->leftindent ||
      a->firstindent != b->firstindent || a->rightindent != b->rightindent || a->leading != b->leading ||
      a->spacebefore != b->spacebefore || a->spaceafter != b->spaceafter)
    return true;
  if ((a->paraflags ^ b->paraflags) & 0x04) return true;
  if ((a->paraflags & 0x04) && RuleDiff(a->ruleabove, b->ruleabove)) return true;
  if ((a->paraflags ^ b->paraflags) & 0x02) return true;
  if ((a->paraflags & 0x02) && RuleDiff(a->rulebelow, b->rulebelow)) return true;
  return false;
}

Boolean tabdiff(const tabspec* a, const tabspec* b) {
  if (a->count != b->count) return true;
  // Has to come before the handles are dereferenced. With equal counts, a missing handle on either
  // side counts as no difference.
  if (!a->tabs || !b->tabs) return false;
  // An entry takes 8 bytes, so 3 tabs compare 24.
  return ad::admemory_1027(*a->tabs, *b->tabs, int32_t(a->count) * 8) != 0;
}

// The document's record holds document numbers, the imported one ids, so ids are decoded before
// they are compared. The number is the found style's own, counted from 1, and is needed to
// recognise a style that follows itself.
Boolean comparestyles(const void* document, const void* imported, Boolean para, int16_t number) {
  const stylehead& d = Head(document);
  const stylehead& s = Head(imported);
  if (Decode(s.basedon, para) != d.basedon) return true;
  if (!para)
    return txtdiff(&static_cast<const txtstylerec*>(document)->attributes,
                   &static_cast<const txtstylerec*>(imported)->attributes);
  auto* D = static_cast<const parastylerec*>(document);
  auto* S = static_cast<const parastylerec*>(imported);
  const int16_t next = Decode(S->head.nextstyle, true);
  // An imported -1 means the style itself: for document style 7 it matches a stored 7 as well as a
  // stored -1. A -2 that is still there after decoding matches when the style found is number 1.
  if (!(next == D->head.nextstyle || (next == -1 && D->head.nextstyle == number) || (next == -2 && number == 1)))
    return true;
  const int16_t scharstyle = IsDirect(S->charstyle) ? DirectValue(S->charstyle) : S->charstyle;
  txtattrib dtext = D->attributes;
  // A document style that names a character style is compared by that style's attributes; -2 means
  // it uses its own, which also stand in when the lookup fails. Lookups take an index from 0,
  // hence the number less 1.
  if (D->charstyle != -2) {
    txtstylerec c{};
    if (getstylebyindex2(int16_t(D->charstyle - 1), &c, false)) dtext = c.attributes;
  }
  const bool equal = (number == 1 || D->charstyle == scharstyle) && !txtdiff(&dtext, &S->attributes) &&
                     !pardiff(&D->paragraph, &S->paragraph) && !tabdiff(&D->tabs, &S->tabs);
  return !equal;
}

// Both answers travel in one value: repeat 1 with choice 3 gives 65539, which AskWithPoints splits
// again. The lists start at 0, so the dialog builds them when it opens, and they are released here
// once it has returned.
int32_t wantdupstyle(const void* document, void* imported, Boolean para, int16_t number) {
  conflictrequest request{document, imported, 0, 0, uint8_t(para ? 1 : 0), 0, number, 0};
  ad::adfdcore_2082(SM_stubcbcodeid, ADWord(&request), nullptr);
  ReleaseList(request.list1);
  ReleaseList(request.list2);
  return int32_t(request.repeat) * 65536 + request.choice;
}

// Puts 1, 2, 3 and so on behind the original name until the lookup finds no such style: "Body"
// becomes "Body1" or, if that is taken, "Body2". The new name is written into the record passed
// in.
int32_t renamedupstyle(void* imported, Boolean para) {
  stylehead& h = Head(imported);
  // Names keep 63 characters: the 64th byte ends them.
  int length = int(strnlen(reinterpret_cast<const char*>(h.name), 63));
  for (int n = 1;; ++n) {
    const std::string digits = std::to_string(n);
    const int width = int(digits.size());
    // Makes room for the digits: a name of 63 characters is cut to 62 for 1 to 9 and to 61 from 10
    // on.
    if (length + width > 63) length = 63 - width;
    std::memcpy(h.name + length, digits.data(), size_t(width));
    h.name[length + width] = 0;
    uint8_t name[256];
    PName(h, name);
    int16_t id = 0;
    if (SM_STUB_GetStyleByName(name, nullptr, &id, para) == 0) break;
  }
  return 1;
}

namespace {

// A conflict asked about with the repeat flag and choice 1: the rename
// dialog again, and the conflict dialog when it is cancelled.
void RenameAgain(const void* d, void* s, bool para, int16_t number) {
  renamerequest request{};
  PName(Head(s), request.name);
  MakeLists(d, s, para, number, &request.list1, &request.list2);
  request.kind = para ? 1 : 0;
  int32_t answer = 0;
  ad::adfdcore_2082(SM_stubcbcodeid + 1, ADWord(&request), &answer);
  // 2 means that the user confirmed a name. repeatchoice then stays 1, so Settle adds this style
  // and the next conflict comes here again.
  if (answer == 2) {
    stylehead& h = Head(s);
    std::memset(h.name, 0, sizeof h.name);
    // The dialog's text starts with a length byte, while h.name ends at a zero byte. Copying at
    // most 63 characters into the cleared field keeps that zero.
    std::memcpy(h.name, request.name + 1, std::min<size_t>(request.name[0], 63));
  } else {
    conflictrequest c{d, s, request.list1, 0, uint8_t(para ? 1 : 0), 0, number, 0};
    // The two requests release their second lists separately, so this one needs its own; the first
    // list just changes owner.
    ad::adxmetalist_2445(request.list2, &c.list2);
    ad::adfdcore_2082(SM_stubcbcodeid, ADWord(&c), nullptr);
    // The dialog clears repeat and choice when it opens, so the repetition ends here unless the
    // user asks for it again.
    repeatflag = c.repeat;
    repeatchoice = c.choice;
    request.list1 = 0;  // the conflict request's now
    ReleaseList(c.list1);
    ReleaseList(c.list2);
  }
  ReleaseList(request.list1);
  ReleaseList(request.list2);
}

// Baseline shifts are fractions of the size; the descriptions show points.
void AskWithPoints(const void* d, void* s, bool para, int16_t number) {
  int32_t answer;
  if (para) {
    answer = wantdupstyle(d, s, para, number);
  } else {
    // Copies, so that the round trip's lost bits stay out of the styles.
    txtstylerec dc = *static_cast<const txtstylerec*>(d), sc = *static_cast<txtstylerec*>(s);
    // With size 12 and baseline -0.25 the description shows 3 points.
    for (txtattrib* t : {&dc.attributes, &sc.attributes}) t->baseline = -FixMul(t->baseline, t->size);
    answer = wantdupstyle(&dc, &sc, para, number);
    // A name given in the rename dialog is the copy's.
    std::memcpy(static_cast<txtstylerec*>(s)->head.name, sc.head.name, sizeof sc.head.name);
  }
  repeatflag = uint8_t(answer >> 16);
  repeatchoice = int16_t(answer & 0xFFFF);
}

// Add covers a name not met in the document, an equal style and a renamed one. UseDocument points
// the entry at the document's style; UseImported overwrites that style.
enum Outcome { Add, UseDocument, UseImported };

// Steps 2b and 2c: what a found and different style becomes.
Outcome Settle(const void* d, void* s, bool para, int16_t number) {
  int16_t choice;
  if (worddupflags & 0x10) {
    if (repeatflag == 1 && repeatchoice == 1) {
      RenameAgain(d, s, para, number);
    } else if (repeatflag == 0) {
      // A script gets no dialog. Setting the flag settles the later conflicts of the run by
      // numbering too.
      if (gIsAppleScripting) {
        repeatflag = 1;
        repeatchoice = 2;
      } else {
        AskWithPoints(d, s, para, para ? number : 0);
      }
    }
    choice = repeatchoice;
  } else {
    // The first bit set in this order decides, so 0x20 together with 0x40 renames. With none set
    // the choice is 0 and the style is added under its own name.
    choice = (worddupflags & 0x20) ? 2 : (worddupflags & 0x40) ? 3 : (worddupflags & 0x80) ? 4 : 0;
  }
  // Choice 1 falls to the default because the name from the dialog is already in the record.
  switch (choice) {
    case 2: renamedupstyle(s, para); return Add;
    case 3: return UseImported;
    case 4: return UseDocument;
    default: return Add;
  }
}

// One stored style; false ends the run with 9.
bool Place(bool para, int32_t entryIndex, Handle work) {
  const size_t size = RecordSize(para);
  // This is a copy: changes to number and verify have to go through Entry().
  styleidentry entry = *Entry(para, entryIndex);
  // Settling works on this copy, so a new name reaches the list's record only when the style is to
  // be added.
  std::memcpy(*work, StoredRecord(para, entry.listindex), size);
  alignas(parastylerec) uint8_t d[sizeof(parastylerec)] = {};
  uint8_t name[256];
  PName(Head(*work), name);
  int16_t p = 0;
  const bool found = getstylebyname2(name, d, &p, para);
  bool differ = found && comparestyles(d, *work, para, int16_t(p + 1));
  Outcome outcome = differ ? Settle(d, *work, para, int16_t(p + 1)) : Add;
  bool taken = false;  // D's tabs handle now the list's
  if (outcome == UseDocument) {
    // The document's record already refers to document numbers; clearing verify keeps
    // verifynewstylesids from mapping them a second time. Its tabs handle now belongs to the list,
    // and taken stops the release further down.
    std::memcpy(StoredRecord(para, entry.listindex), d, size);
    taken = true;
    if (para) KeepTabs(reinterpret_cast<parastylerec*>(d)->tabs.tabs);
    Entry(para, entryIndex)->number = int16_t(p + 1);
    Entry(para, entryIndex)->verify = 0;
  } else if (outcome == UseImported) {
    // The document's top three bits survive: 0xA3 there and 0x45 imported give 0xA5. The list's
    // record gets the same flags.
    const uint8_t high = Head(d).hostflags & 0xE0;
    Head(*work).hostflags = uint8_t((Head(*work).hostflags & 0x1F) | high);
    Head(StoredRecord(para, entry.listindex)).hostflags = Head(*work).hostflags;
    ad::adstyle_1864(p, *work, para, 0);
    Entry(para, entryIndex)->number = int16_t(p + 1);
  }
  if (para && found && !taken) ReleaseTabs(*reinterpret_cast<parastylerec*>(d));
  if (outcome != Add) return true;
  // A renamed style keeps its new name in the list too.
  std::memcpy(StoredRecord(para, entry.listindex), *work, sizeof(stylehead::name));
  int16_t position = 0;
  int16_t number;
  // When adding fails, a document style of that name is used instead. If there is none, the entry
  // is set to style 1 and the run ends.
  if (ad::adstyle_1840(&position, work, para ? 1 : 0)) {
    number = int16_t(position + 1);
  } else {
    PName(Head(*work), name);
    if (!getstylebyname2(name, nullptr, &position, para)) {
      Entry(para, entryIndex)->number = 1;
      return false;
    }
    number = int16_t(position + 1);
  }
  Entry(para, entryIndex)->number = number;
  // Equal styles had their references compared in decoded form, so the document's style needs no
  // rewriting.
  if (found && !differ) Entry(para, entryIndex)->verify = 0;
  return true;
}

}  // namespace

int32_t SM_STUB_StyleManager() {
  if (SM_CurrentMode != 0 || !SM_addstyles) return 0;
  // The answers are cleared per run, not per kind: one given for character styles still holds for
  // paragraph styles.
  repeatflag = 0;
  repeatchoice = 0;
  for (bool para : {false, true}) {
    Handle work = NewHandleClear(Size(RecordSize(para)));
    if (!work) return 12;
    for (int32_t i = 0; i < EntryCount(para); ++i) {
      if (!Place(para, i, work)) {
        DisposeHandle(work);
        return 9;
      }
    }
    DisposeHandle(work);
  }
  // Reached when the entries of both kinds have numbers. References can be rewritten only now,
  // since a style may name one that was placed after it.
  SM_CanRemapStyles = true;
  verifynewstylesids();
  return 0;
}

namespace {

int16_t MapOr(bool para, int16_t id, int16_t fallback) {
  int16_t number = 0;
  return MapId(para, id, &number) ? number : fallback;
}

// A reference of a placed style as a document number. A direct id already
// is one (or the mark -1 or -2); other values are the caller's ids.
int16_t Reference(int16_t value, bool para, int16_t self, int16_t fallback) {
  // Unwrapping comes first, so a direct -1 or -2 is treated like the plain mark. In style 7, -1
  // becomes 7, a direct 4 stays 4, and an id 12 placed as style 9 becomes 9.
  const bool direct = IsDirect(value);
  if (direct) value = DirectValue(value);
  if (value == -1 && self) return self;
  if (value == -2) return MapOr(para, 0, fallback);
  if (value == 0 || direct) return value;
  return MapOr(para, value, fallback);
}

}  // namespace

int32_t verifynewstylesids() {
  for (bool para : {true, false}) {
    std::set<int16_t> done;
    for (int32_t i = EntryCount(para) - 1; i >= 0; --i) {
      const styleidentry e = *Entry(para, i);
      // Two entries can share a document number. Rewriting that style twice would take its new
      // document numbers for ids and map them again.
      if (!e.verify || e.number < 1 || done.count(e.number)) continue;
      done.insert(e.number);
      if (para) {
        parastylerec r{};
        if (!getstylebyindex2(int16_t(e.number - 1), &r, true)) continue;
        // A next style that cannot be mapped falls back to the style itself, a base or character
        // style to number 1.
        r.head.nextstyle = Reference(r.head.nextstyle, true, e.number, e.number);
        r.head.basedon = Reference(r.head.basedon, true, 0, 1);
        if (r.charstyle != -2) r.charstyle = Reference(r.charstyle, false, 0, 1);
        ad::adstyle_1864(int16_t(e.number - 1), &r, true, 0);
        // The fetched record brought its own tabs handle, which is released after the record has
        // been written back.
        ReleaseTabs(r);
      } else {
        txtstylerec r{};
        if (!getstylebyindex2(int16_t(e.number - 1), &r, false)) continue;
        // Character styles are stored without a next style.
        r.head.nextstyle = 0;
        r.head.basedon = Reference(r.head.basedon, false, 0, 1);
        ad::adstyle_1864(int16_t(e.number - 1), &r, false, 0);
      }
    }
  }
  return 0;
}
