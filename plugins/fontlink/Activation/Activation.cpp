/*
 * Activates the fonts that a document or an EPS picture names and later deactivates those no
 * longer in use. DoMissingFonts_callback only leaves a list in gFontNodeArray, for DoMissingFonts
 * to process and free; createepsfonts_callback processes its list at once. Both go through
 * ProcessFontsArray, whose passes hand fonts on through each record's state: singles first, then
 * duplicates, then missing. Whatever was activated collects in gActivatedFontsArray, the list
 * DoCloseUnusedFonts walks. Candidate lists hang on the records and have one owner at a time, so a
 * copied record must give up one of the two pointers.
 */
#include "fontlink/Activation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/DateTime.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "fontlink/FontSync.h"
#include "fontlink/Preferences.h"
#include "fontlink/Protocol.h"
#include "fontlink/Shell.h"
#include "glue/ADSetup.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"

using fontlink::Candidate;
using fontlink::FontRecord;
using fontlink::VArray;

namespace fontlink {

// Null until the first font is activated, and null again once DoCloseUnusedFonts has emptied it.
VArray gActivatedFontsArray = nullptr;
// Holds a list only while DoProcess_Duplicates runs; it owns the candidates of its records.
VArray gDuplicateFontsArray = nullptr;
VArray gMissingFontsArray = nullptr;
// The maximum of the step under way. Zero keeps the progress dialog from opening.
int32_t gProgressMax = 0;
int16_t gWhichStatusDialogToDisplay = kStatusActivatingFonts;

// The base of the dialog codes: 1 is added for the duplicates, 2 for the missing fonts, 3 for the
// progress.
int32_t adbasecbcode = 0;
int16_t gDoDuplicates = 0;
VArray gFontNodeArray = nullptr;
WindowRef gMissingWindowPtr = nullptr;
Boolean gResyncWindowsFonts = 0;
int16_t gShowFontUsageDialog = 0;

}  // namespace fontlink

using namespace fontlink;

namespace {

constexpr int32_t kHalfSecond = 30;  // ticks
constexpr int32_t kDialogAccepted = 2;
// Without the length byte, so a full name takes 64 bytes.
constexpr int32_t kNameCapacity = 63;

// The progress of one step: the dialog opens only once the step has taken
// longer than half a second, so quick work shows nothing.
class Progress {
 public:
  // Only notes the time; step opens the dialog. The maximum is a global, so a new Progress
  // replaces that of the former.
  Progress(int16_t dialog, int32_t max) : resource_(dialog), start_(TickCount()) { gProgressMax = max; }
  // Closes the dialog on early returns too.
  ~Progress() { end(); }
  // Two copies would both close the same dialog.
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void step(int32_t value, const unsigned char* name) {
    // At 30 ticks nothing shows yet, at 31 the dialog opens. The unsigned difference stays right
    // when the tick count wraps.
    if (!dialog_ && gProgressMax > 0 && TickCount() - start_ > uint32_t(kHalfSecond)) {
      gWhichStatusDialogToDisplay = resource_;
      int32_t d = 0;
      // If opening fails dialog_ stays 0, so the next step tries again and the work goes on
      // without a dialog.
      if (ad::adfdcore_2083(adbasecbcode + 3, 0, &d) == 0) dialog_ = d;
      if (dialog_ && note_[0]) setNote();
      if (dialog_) send(value, name);
      if (dialog_) ad::adfdcore_2102();
      return;
    }
    if (dialog_) send(value, name);
  }
  bool open() const { return dialog_ != 0; }
  // A text for item 15, shown now when open, else once the dialog opens.
  void note(const unsigned char* text) {
    // The length byte and the text, at most 256 bytes, which a Str255 always holds.
    std::memcpy(note_, text, size_t(text[0]) + 1);
    if (dialog_) setNote();
  }
  int32_t dialog() const { return dialog_; }
  // Item 0 without a name closes the dialog.
  void end() {
    // Sent once only: dialog_ is then 0, so the destructor does nothing after an explicit end.
    if (dialog_) send(0, nullptr);
    dialog_ = 0;
  }

 private:
  void send(int32_t value, const unsigned char* name) {
    ad::adfdcore_2092(dialog_, kProgressMessage, -1, value, 0, const_cast<unsigned char*>(name));
  }
  void setNote() {
    // On failure the text is left out and the step continues.
    if (ad::adfdcore_2084(dialog_) != 0) return;
    ad::adfdctltxt_2333(15, note_);
    ad::adfdcore_2085(0);
  }
  int16_t resource_;
  uint32_t start_;
  int32_t dialog_ = 0;
  Str255 note_{};
};

// Cuts a Pascal name to room characters: a length of 80 with room 63 is stored as 63. dst needs
// room + 1 bytes.
void CopyName(unsigned char* dst, const unsigned char* src, size_t room) {
  dst[0] = uint8_t(std::min<size_t>(src[0], room));
  std::memcpy(dst + 1, src + 1, dst[0]);
}

// Counts from 1. The pointer leads into the list itself, which is how a state set in one pass is
// seen by the next.
FontRecord* Nth(VArray list, int32_t n) { return static_cast<FontRecord*>(VA_GetNthBytes(list, n)); }

// The record joins the activated fonts without its candidates (they belong
// to the processing, not to the list).
int32_t Activated(FontRecord* r, uint32_t reference, Boolean* activated) {
  // Set before the copy is made, so that the activated list receives the new state and reference.
  r->state = kFontActivated;
  r->reference = reference;
  if (!gActivatedFontsArray)
    if (int16_t e = VA_Create(kActivatedCapacity, 0, &gActivatedFontsArray)) return e;
  FontRecord copy = *r;
  // Otherwise two records would point to one candidate list and both would free it.
  copy.candidates = nullptr;
  if (int16_t e = VA_AddRecord(gActivatedFontsArray, &copy, int32_t(sizeof copy), nullptr)) return e;
  *activated = 1;
  return 0;
}

uint32_t ReferenceOf(const Candidate& c) { return DecodeFontInfo(c.info).reference; }

// Repeated passes over neighbouring pairs until one swaps nothing.
template <typename Before>
void BubbleSort(VArray array, int32_t size, Before before) {
  const int32_t n = VA_GetCount(array);
  std::vector<uint8_t> tmp(static_cast<size_t>(size));
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int32_t i = 1; i < n; ++i) {
      auto* a = static_cast<uint8_t*>(VA_GetNthBytes(array, i));
      auto* b = static_cast<uint8_t*>(VA_GetNthBytes(array, i + 1));
      // The later record is passed first, and before must be strict: if it held for equal records,
      // the pair would be swapped in every pass and the loop would not end. Equal records keep
      // their order.
      if (!a || !b || !before(b, a)) continue;
      std::memcpy(tmp.data(), a, size_t(size));
      std::memcpy(a, b, size_t(size));
      std::memcpy(b, tmp.data(), size_t(size));
      swapped = true;
    }
  }
}

void FreeCandidates(FontRecord* r) {
  if (r->candidates) VA_Dispose(r->candidates);
  // Cleared so that a second call finds nothing to free.
  r->candidates = nullptr;
}

// A processing that stopped early may leave candidate lists behind.
void FreeFontList(VArray list) {
  if (!list) return;
  const int32_t n = VA_GetCount(list);
  // The candidate lists go first, as the only pointers to them lie in the records of the list.
  for (int32_t i = 1; i <= n; ++i)
    if (FontRecord* r = Nth(list, i)) FreeCandidates(r);
  VA_Dispose(list);
}

}  // namespace

Boolean DocumentIsJustBeingOpened() { return 1; }

int32_t DoMissingFonts_callback(void* record, WindowRef window) {
  if (GetPreference_enabled() != 1 || !record) return 0;
  Trunkelo9ExtensionInterface(nullptr);
  Handle list = nullptr;
  // Copied bytewise, so the field at offset 20 need not be aligned for a pointer.
  std::memcpy(&list, static_cast<uint8_t*>(record) + 20, sizeof list);
  VArray fonts = nullptr;
  const int16_t e = ExtractFontDataToArray(list, &fonts);
  // The error matters only when no list came back; fonts that were extracted are kept.
  if (!fonts) return e;
  // A list that has not been processed yet gives way to the newer one.
  if (gFontNodeArray) VA_Dispose(gFontNodeArray);
  gFontNodeArray = fonts;
  gMissingWindowPtr = window;
  gDoDuplicates = 3;
  return 0;
}

// Takes the list over and frees it, so the caller must not use it again. The result of the
// processing is dropped, but fonts activated before a failure still ask for the resync.
void DoMissingFonts(VArray list, WindowRef window) {
  (void)window;
  Boolean activated = 0;
  ProcessFontsArray(list, 0, &activated);
  if (activated) gResyncWindowsFonts = 1;
  FreeFontList(list);
}

// Answers 0 on every path, failures included.
int32_t createepsfonts_callback(void* record) {
  if (GetPreference_enabled() != 1 || GetPreference_epsSupport() != 1 || !record) return 0;
  Trunkelo9ExtensionInterface(nullptr);
  Handle names = nullptr;
  std::memcpy(&names, static_cast<uint8_t*>(record) + 8, sizeof names);
  if (!names || !*names) return 0;
  const size_t size = size_t(GetHandleSize(names));
  // The block begins with a two-byte count; anything shorter cannot hold even that.
  if (size < 2) return 0;
  const SInt8 state = HGetState(names);
  // d points into the block, which could move when VA_AddRecord allocates. The former state is put
  // back once the names are read, whether or not an error ended the loop.
  HLock(names);
  const auto* d = reinterpret_cast<const uint8_t*>(*names);
  int16_t count = 0;
  std::memcpy(&count, d, 2);
  VArray list = nullptr;
  int32_t e = 0;
  // With a count of zero or less the list stays null, and nothing is processed.
  if (count > 0) e = VA_Create(int32_t(count) * int32_t(sizeof(FontRecord) + 4) + 256, 0, &list);
  // Names follow the count back to back. In a block of 10 bytes a 5-letter name fills bytes 2 to
  // 7; a 4-letter one at 8 would need 13 bytes and ends the list.
  size_t at = 2;
  for (int16_t i = 0; !e && i < count; ++i) {
    // A name running past the handle ends the list.
    if (at >= size || at + 1 + d[at] > size) break;
    FontRecord r{};
    CopyName(r.firstName, d + at, kNameCapacity);
    // Advances by the length stored in the block, not by the shortened copy, or the next name
    // would be read from the middle of this one.
    at += 1 + size_t(d[at]);
    r.state = kFontNew;
    e = VA_AddRecord(list, &r, int32_t(sizeof r), nullptr);
  }
  HSetState(names, state);
  if (!e && list) {
    Boolean activated = 0;
    // The 1 marks an EPS, for which no dialog of missing fonts appears.
    e = ProcessFontsArray(list, 1, &activated);
  }
  FreeFontList(list);
  return 0;
}

int32_t ProcessFontsArray(VArray list, Boolean fromEPS, Boolean* activated) {
  *activated = 0;
  if (!list) return -1;
  int32_t duplicates = 0, missing = 0;
  // An error ends the whole processing, but fonts already activated stay so, and *activated tells
  // the caller.
  if (int32_t e = DoProcess_Singles(list, &duplicates, &missing, activated)) return e;
  if (duplicates > 0 && GetPreference_checkForDuplicates() == 1)
    if (int32_t e = DoProcess_Duplicates(list, duplicates, activated)) return e;
  // Fonts whose candidates could not be counted are missing too.
  missing = 0;
  for (int32_t i = 1, n = VA_GetCount(list); i <= n; ++i)
    if (const FontRecord* r = static_cast<FontRecord*>(VA_GetNthBytes(list, i)); r && r->state == kFontMissing)
      ++missing;
  // Has to come last, since the duplicates pass can still turn a font into a missing one.
  if (!fromEPS && missing > 0) return DoProcess_Missing(list, missing);
  return 0;
}

int32_t DoProcess_Singles(VArray list, int32_t* duplicates, int32_t* missing, Boolean* activated) {
  const int32_t n = VA_GetCount(list);
  Progress progress(kStatusActivatingFonts, n);
  const bool checking = GetPreference_checkForDuplicates() == 1;
  for (int32_t i = 1; i <= n; ++i) {
    FontRecord* r = Nth(list, i);
    if (!r) continue;
    progress.step(i, r->firstName);
    Str255 name;
    CopyName(name, r->firstName, kNameCapacity);
    uint32_t reference = 0;
    OSErr e = ADActivateFontByName(name, &reference);
    // The second name is tried only after a real failure; several matches already count as found.
    if (e != 0 && e != kSeveralFonts) {
      // Overwrites name, so that a lookup further down uses the name that matched.
      CopyName(name, r->secondName, kNameCapacity);
      e = ADActivateFontByName(name, &reference);
    }
    if (e == kSeveralFonts && checking) {
      // Left for DoProcess_Duplicates, which picks its fonts by this state.
      r->state = kFontSeveral;
      ++*duplicates;
      continue;
    }
    if (e == kSeveralFonts) {
      Candidate c{};
      // Without the duplicate check the first candidate is taken unasked.
      if (ADGetNamedFontInfo(name, 1, c.info) != 0) continue;  // left unhandled
      reference = ReferenceOf(c);
      e = ADActivateFontByID(reference);
    }
    if (e != 0) {
      // A candidate that could not be activated is as missing as the rest.
      r->state = kFontMissing;
      ++*missing;
      continue;
    }
    if (int32_t a = Activated(r, reference, activated)) return a;
  }
  return 0;
}

namespace {

// Phase one for one font: its candidates, rated against the document's
// FontSync record when there is one; `resolved` when a candidate was good
// enough to keep active. Every other rated candidate is deactivated again.
int32_t GatherCandidates(FontRecord* r, Boolean* activated, bool* resolved) {
  *resolved = false;
  const unsigned char* name = r->firstName;
  int32_t count = 0;
  OSErr e = ADCountNamedFonts(name, &count);
  // A count of zero is treated like an error here, and the second name gets its turn.
  if (e != 0 || count == 0) {
    name = r->secondName;
    e = ADCountNamedFonts(name, &count);
  }
  if (e != 0) {
    r->state = kFontMissing;
    return 0;
  }
  FreeCandidates(r);
  // Room for 88 bytes a candidate and some to spare; the max keeps a negative count from shrinking
  // it.
  if (int16_t m = VA_Create(std::max<int32_t>(count, 0) * 88 + 256, 0, &r->candidates)) return m;
  const bool sync = FontSyncEnabled();
  // Zeroed because it is disposed of at the end even when no record was found.
  FontSyncRecord stored{};
  const bool hasRecord = sync && FindFontSyncSlug(r->firstName, &stored) == 0;
  int32_t best = 0, bestScore = 0;
  int32_t result = 0;
  for (int32_t k = 1; k <= count && !result; ++k) {
    Candidate c{};
    if (ADGetNamedFontInfo(name, k, c.info) != 0) continue;
    if (hasRecord) {
      const uint32_t reference = ReferenceOf(c);
      // The candidate is active only while its FontSync record is made and rated, so the family
      // name leads to this one and not to the next.
      ADActivateFontByID(reference);
      FontSyncRecord current{};
      CreateFontSyncRecord(r->firstName, FMGetFontFamilyFromName(r->firstName), &current);
      c.score = RateFontSyncRecordMatch(&stored, &current);
      DisposeFontSyncRecord(&current);
      // From a score of 20 the candidate stays active and the search ends; the font never reaches
      // the dialog.
      if (c.score >= 20) {
        FreeCandidates(r);
        result = Activated(r, reference, activated);
        *resolved = true;
        break;
      }
      ADDeactivateFont(reference);
      if (c.score > bestScore) {
        bestScore = c.score;
        // The place it will have once added below: with two in the list, 3. Only a higher score
        // replaces it, so the first of equals wins.
        best = VA_GetCount(r->candidates) + 1;
      }
    }
    if (int16_t m = VA_AddRecord(r->candidates, &c, int32_t(sizeof c), nullptr)) result = m;
  }
  DisposeFontSyncRecord(&stored);
  if (result || *resolved) return result;
  if (hasRecord) {
    SortDuplicateFontsArray(r->candidates);
    // The sort has put the highest score first, and the position counted in best no longer
    // applies.
    r->choice = 1;
  } else {
    r->choice = best ? best : 1;
  }
  return 0;
}

}  // namespace

int32_t DoProcess_Duplicates(VArray list, int32_t duplicates, Boolean* activated) {
  if (gDuplicateFontsArray) VA_Dispose(gDuplicateFontsArray);
  gDuplicateFontsArray = nullptr;
  if (int16_t e = VA_Create(duplicates * 156 + 256, 0, &gDuplicateFontsArray)) return e;
  const int32_t n = VA_GetCount(list);
  int32_t result = 0;
  {
    // The block ends this progress before the next dialog comes up.
    Progress progress(kStatusCheckingDuplicates, n);
    for (int32_t i = 1; i <= n && !result; ++i) {
      FontRecord* r = Nth(list, i);
      if (!r || r->state != kFontSeveral) continue;
      progress.step(i, r->firstName);
      bool resolved = false;
      result = GatherCandidates(r, activated, &resolved);
      // Fonts settled by their score or found missing need no question.
      if (result || resolved || r->state != kFontSeveral) continue;
      // The list's copy owns the candidates from here on.
      if (int16_t e = VA_AddRecord(gDuplicateFontsArray, r, int32_t(sizeof *r), nullptr)) result = e;
      r->candidates = nullptr;
    }
  }
  const int32_t m = VA_GetCount(gDuplicateFontsArray);
  int32_t answer = 0;
  if (!result && m > 0) ad::adfdcore_2082(adbasecbcode + 1, 0, &answer);
  {
    // Unless the dialog was accepted the maximum is 0, which keeps the progress dialog shut.
    Progress progress(kStatusActivatingChosen, answer == kDialogAccepted ? m : 0);
    // Runs to the end even after a refusal or an error, because each record's candidates must
    // still be freed.
    for (int32_t i = 1; i <= m; ++i) {
      auto* r = static_cast<FontRecord*>(VA_GetNthBytes(gDuplicateFontsArray, i));
      if (!r) continue;
      if (!result && answer == kDialogAccepted) {
        progress.step(i, r->firstName);
        const int32_t count = VA_GetCount(r->candidates);
        // A choice outside the list falls back to the first: 5 of 3 becomes 1.
        const int32_t choice = r->choice >= 1 && r->choice <= count ? r->choice : 1;
        if (auto* c = static_cast<Candidate*>(VA_GetNthBytes(r->candidates, choice))) {
          const uint32_t reference = ReferenceOf(*c);
          if (ADActivateFontByID(reference) == 0) {
            // c points into this list, so its reference had to be read before.
            FreeCandidates(r);
            result = Activated(r, reference, activated);
          }
        }
      }
      FreeCandidates(r);
    }
  }
  VA_Dispose(gDuplicateFontsArray);
  gDuplicateFontsArray = nullptr;
  return result;
}

void SortDuplicateFontsArray(VArray candidates) {
  // Without FontSync there are no scores to compare, and the candidates keep their order.
  if (!candidates || !FontSyncEnabled()) return;
  BubbleSort(candidates, int32_t(sizeof(Candidate)), [](const uint8_t* b, const uint8_t* a) {
    const auto* cb = reinterpret_cast<const Candidate*>(b);
    const auto* ca = reinterpret_cast<const Candidate*>(a);
    // Higher scores come first and names decide between equals: 5, 12 and 12 end with both 12s in
    // front, in order of name. The Pascal name starts at byte 14 of the info.
    if (cb->score != ca->score) return cb->score > ca->score;
    Str255 nb, na;
    CopyName(nb, cb->info + 14, kNameCapacity);
    CopyName(na, ca->info + 14, kNameCapacity);
    return RelString(nb, na, 0, 0) < 0;
  });
}

void SortMissingFontsArray() {
  if (!gMissingFontsArray) return;
  BubbleSort(gMissingFontsArray, int32_t(sizeof(FontRecord)), [](const uint8_t* b, const uint8_t* a) {
    // Neither case nor accents count in the comparison.
    return RelString(reinterpret_cast<const FontRecord*>(b)->firstName,
                     reinterpret_cast<const FontRecord*>(a)->firstName, 0, 0) < 0;
  });
}

int32_t DoProcess_Missing(VArray list, int32_t missing) {
  if (gMissingFontsArray) VA_Dispose(gMissingFontsArray);
  gMissingFontsArray = nullptr;
  if (int16_t e = VA_Create(missing * 156 + 256, 0, &gMissingFontsArray)) return e;
  const int32_t n = VA_GetCount(list);
  int32_t result = 0;
  for (int32_t i = 1; i <= n && !result; ++i) {
    FontRecord* r = Nth(list, i);
    if (!r || r->state != kFontMissing) continue;
    FontRecord copy = *r;
    // The original keeps its candidates; the copy goes into a list disposed of below.
    copy.candidates = nullptr;
    result = VA_AddRecord(gMissingFontsArray, &copy, int32_t(sizeof copy), nullptr);
  }
  if (!result && VA_GetCount(gMissingFontsArray) > 0) {
    SortMissingFontsArray();
    int32_t answer = 0;
    ad::adfdcore_2082(adbasecbcode + 2, 0, &answer);
    // Also reached when the dialog could not be shown, since answer then keeps its 0.
    if (answer != kDialogAccepted) gShowFontUsageDialog = 5;
  }
  VA_Dispose(gMissingFontsArray);
  gMissingFontsArray = nullptr;
  return result;
}

namespace {

// Marks every activated font some open document uses.
void MarkFontsInUse(Progress& progress) {
  int16_t current = -1;
  // Remembered because the loop switches from document to document; the switch is undone at the
  // end.
  ad::addoc_507(&current);
  const int32_t n = VA_GetCount(gActivatedFontsArray);
  // Marks from an earlier call must go first, or a font once in use would stay so.
  for (int32_t i = 1; i <= n; ++i)
    if (FontRecord* a = Nth(gActivatedFontsArray, i)) a->inUse = 0;
  const int32_t documents = ad::addoc_504();
  // Borrows the caller's progress with a maximum of its own; DoCloseUnusedFonts sets it anew for
  // its walk.
  gProgressMax = documents;
  for (int32_t index = 0; index < documents; ++index) {
    const int16_t number = ad::adgetsetdoc_824(int16_t(index));
    if (number < 0) continue;
    if (ad::addoc_508(number) != 0) continue;  // another document would be read in its place
    Str255 name{};
    ad::adproject_4798(ad::addoc_4677(number), name);
    progress.step(index + 1, name);
    Handle h = nullptr;
    if (ad::adfont_771(&h) != 0 || !h) continue;
    VArray fonts = nullptr;
    ExtractFontDataToArray(h, &fonts);
    if (fonts) {
      const int32_t m = VA_GetCount(fonts);
      for (int32_t j = 1; j <= m; ++j) {
        const FontRecord* f = Nth(fonts, j);
        if (!f) continue;
        // A match in one document is enough. Names are compared without regard to case or accents.
        for (int32_t i = 1; i <= n; ++i)
          if (FontRecord* a = Nth(gActivatedFontsArray, i))
            if (EqualString(a->firstName, f->firstName, 0, 0)) a->inUse = 1;
      }
      VA_Dispose(fonts);
    }
  }
  if (current >= 0) ad::addoc_508(current);
}

}  // namespace

void DoCloseUnusedFonts() {
  if (!gActivatedFontsArray) return;
  const bool quitting = ad::adapplication_143() != 0;
  Progress progress(kStatusClosingFonts, 0);
  // On quitting the documents are not asked, and every activated font goes.
  if (!quitting) MarkFontsInUse(progress);
  const int32_t n = VA_GetCount(gActivatedFontsArray);
  if (n > 0) {
    Str255 closing{};
    const int16_t previous = CurResFile();
    // GetIndString reads from the current resource file, so the plug-in's own is made current just
    // for this call.
    if (myadresfnum > 0) UseResFile(myadresfnum);
    GetIndString(closing, kStringList, 7);
    UseResFile(previous);
    progress.note(closing);
  }
  gProgressMax = n;
  int32_t walked = 0;
  // From the end down, so removing a record does not shift those still to be visited. walked
  // counts up for the progress.
  for (int32_t i = n; i >= 1; --i, ++walked) {
    VRecord* rec = VA_GetNthRecord(gActivatedFontsArray, i);
    if (!rec) continue;
    auto* a = static_cast<FontRecord*>(VA_GetRecordBytes(rec));
    // Reads the name from the record and so must come before its removal.
    progress.step(walked, a->firstName);
    if (!quitting && a->inUse) continue;
    ADDeactivateFont(a->reference);
    VA_RemoveRecord(rec);
  }
  if (VA_GetCount(gActivatedFontsArray) == 0) {
    VA_Dispose(gActivatedFontsArray);
    // Null lets Activated start a new list and makes the next call here return at once.
    gActivatedFontsArray = nullptr;
  }
}
