// Fractions and prices: finding the slash or radix around the selection,
// the parts of a fraction and the cents of a price, the commands that set
// them, and the preferences pane of their factors.
#include <cstring>

#include "carbonlite/Events.h"
#include "carbonlite/FixMath.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Filter.h"
#include "typeextras/Commands.h"
#include "typeextras/Markers.h"
#include "typeextras/Typeextras.h"

namespace {

// Both codes are nonzero, which is all that callers of GetCurScript test for before they give up.
constexpr int32_t kNoText = int32_t(0x56000412), kNoRun = int32_t(0x56000410);
// A longer selection makes SearchSlashRadix report neither sign and still return 0, so a command
// treats it as nothing found, not as an error.
constexpr int32_t kMaxSelection = 500;
constexpr int32_t kEndLength = 21;  // an end marker and its rule

// Attribute codes: read, then written.
constexpr int16_t kReadStyle = 2, kReadSize = 3, kReadScale = 4, kReadShift = 10;
// The codes above 32767 wrap to negative values in the cast; 65434, for example, becomes -102.
constexpr int16_t kStyle = 2, kAddStyle = int16_t(65434), kSize = int16_t(65433), kScale = int16_t(65432),
                  kKerning = int16_t(65428), kShift = int16_t(65426);

// Stored numbers are big-endian, and building them from bytes keeps that true whatever the byte
// order of the machine.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// The current text box's story and selection, as the commands read them.
struct Current {
  // The fields s and e are equal at an insertion point; L is the text length, so valid offsets run
  // from 0 to L - 1.
  int32_t box = 0;
  Handle text = nullptr;
  int32_t s = 0, e = 0, L = 0;
};
// Shared by the helpers below, which work only after ReadCurrent has filled it. Select and the
// edit calls change the host's state but not this copy, so it has to be read again, or corrected
// by hand as GetPriceCent does with L.
Current cur;

// Clears the old values first, so a failure leaves a null text instead of the previous box's. An
// empty story still counts as success, so callers that need characters test L themselves.
bool ReadCurrent() {
  cur = Current{};
  ad::adbox_217(&cur.box);
  if (!cur.box || !(ad::adinfo_957(cur.box) & 0xFF)) return false;
  ad::adgetsettext_849(cur.box, &cur.text, &cur.s, &cur.e, &cur.L);
  return cur.text != nullptr;
}

uint16_t CharAt(int32_t at) { return uint16_t(ad::adhidden_925(cur.text, at)); }

// The script of a character; a lookup failure is kept for the caller.
bool gScriptFailed = false;
// On failure the script is 0 and the flag stays set until ValidFractCent clears it, so one test
// after a whole parse covers each character looked up in it.
int16_t ScriptAt(int32_t at) {
  int16_t script = 0;
  if (GetCurScript(cur.box, at, &script) != 0) gScriptFailed = true;
  return script;
}

// Numerators and denominators may hold dots, so a decimal part is accepted; CentChar leaves dots
// out, and a dot among the cents makes the parse fail.
bool PartChar(int32_t at) {
  const uint16_t c = CharAt(at);
  const int16_t script = ScriptAt(at);
  return isFractDigit(c, script) || IsLetter(c, script) || isDot(c);
}

bool CentChar(int32_t at) {
  const uint16_t c = CharAt(at);
  const int16_t script = ScriptAt(at);
  return isFractDigit(c, script) || IsLetter(c, script);
}

// Whether there is room after a slash or radix for a part, its markers
// counted.
bool Room(int32_t at, int16_t u, int32_t limit) { return at < limit - (u >= 2 ? 22 : 1); }

// A visible position's value as the search keeps it.
int32_t Position(int32_t p) { return ad::adhidden_927(cur.text, p, 1, 192) == p + 1 ? p + 1 : p; }

// The part that starts at `start` and runs to a space-break character or the
// text end; false when empty or when a character does not belong.
bool ForwardPart(int32_t start, int32_t* end, bool (*belongs)(int32_t)) {
  *end = start;
  // The end already equals the start here, so a failed parse hands back an empty range, and
  // callers can test start < end instead of the result.
  if (start < 0 || start >= cur.L || spacebreak(CharAt(start))) return false;
  for (int32_t p = start;;) {
    if (spacebreak(CharAt(p))) {
      *end = p;
      return true;
    }
    // One foreign character rejects the whole part; the end goes back to the start so that no
    // half-read range gets out.
    if (!belongs(p)) {
      *end = start;
      return false;
    }
    const int32_t next = GetNextVisCharOffset(cur.text, p);
    // No visible character follows, so the part runs to the text length and takes in any hidden
    // characters behind p.
    if (next < 0 || next >= cur.L) {
      *end = cur.L;
      return true;
    }
    p = next;
  }
}

// After the last character before `end` that is not a space-break
// character, not before `floor`.
int32_t LastNonBreakEnd(int32_t end, int32_t floor) {
  // Steps back over visible characters only, so the space-break characters at the end of a
  // selection stay out of the part.
  int32_t p = GetPrevVisCharOffset(cur.text, end);
  while (p > floor && spacebreak(CharAt(p))) p = GetPrevVisCharOffset(cur.text, p);
  // Also catches a negative offset from a step back past the start of the text.
  if (p < floor) return floor;
  // Makes the same probe as Position: with p = 7, an answer of 8 puts the character at 8 and the
  // end at 9; any other answer gives 8.
  return ad::adhidden_927(cur.text, p, 1, 192) == p + 1 ? p + 2 : p + 1;
}

// Each command does its early returns before this call, so an opened group is always closed by
// CloseUndo.
void OpenUndo() { ad::adundo_4481(6, 0); }
void CloseUndo() { ad::adundo_4482(0); }

// Moves the host's selection only; cur.s and cur.e keep their values until the next ReadCurrent.
void Select(int32_t s, int32_t e) { fesetsel(s, e, 0); }

// Reads at cur.s, so to sample another place a caller must Select it and then call ReadCurrent.
// The value is 0 if the host writes none.
int32_t ReadAttribute(int16_t code) {
  int32_t v = 0;
  ad::adgetsettext_856(cur.text, code, cur.s, &v);
  return v;
}

}  // namespace

// The record is four flag bytes followed by eleven big-endian longs, 4 + 44 = 48 bytes, which is
// the size callers check before they pass the pointer.
void ReadFractPrefs(const uint8_t* p, fractprefsrec* r) {
  r->deleteRadix = p[0];
  r->centsBit4 = p[1];
  r->replaceSlash = p[2];
  r->unused = p[3];
  // This is the stored order, with numWidth at byte 4, denWidth at 12 and slashWidth at 44. The
  // list in WriteFractPrefs must match it, or a save would swap factors.
  Fixed* f[11] = {&r->numWidth, &r->numSize, &r->denWidth, &r->denSize, &r->numOffset, &r->denOffset,
                  &r->numKern, &r->slashKern, &r->slashOffset, &r->slashSize, &r->slashWidth};
  for (int i = 0; i < 11; ++i) *f[i] = Fixed(Get32(p + 4 + 4 * i));
}

// Writes 48 bytes without a check of its own. The unused byte is carried through, so reading and
// writing back leaves it as it was.
void WriteFractPrefs(const fractprefsrec& r, uint8_t* p) {
  p[0] = r.deleteRadix;
  p[1] = r.centsBit4;
  p[2] = r.replaceSlash;
  p[3] = r.unused;
  const Fixed f[11] = {r.numWidth, r.numSize, r.denWidth, r.denSize, r.numOffset, r.denOffset,
                       r.numKern, r.slashKern, r.slashOffset, r.slashSize, r.slashWidth};
  for (int i = 0; i < 11; ++i) Put32(p + 4 + 4 * i, uint32_t(f[i]));
}

// The values fill the record in the order its fields are declared, so reordering the declaration
// would move them. As 16.16 numbers, 0x8000 is one half, 0x599A about 0.35 and 0x10000 is 1.
void DefaultFractPrefs(fractprefsrec* r) {
  *r = fractprefsrec{1, 1, 1, 0, 0x8000, 0x8000, 0x8000, 0x8000, 0x599A, 0, -15 * 0x10000, -15 * 0x10000,
                     0, 0x10000, 0x10000};
}

// Returns a copy, so a caller may change it freely and nothing is stored until WriteFractPrefs. A
// missing, purged or short record gives the defaults instead.
fractprefsrec CurrentFractPrefs() {
  fractprefsrec r{};
  if (pricefractprefs && *pricefractprefs && GetHandleSize(pricefractprefs) >= 48)
    ReadFractPrefs(reinterpret_cast<const uint8_t*>(*pricefractprefs), &r);
  else
    DefaultFractPrefs(&r);
  return r;
}

// The run's character set as the host numbers it (864 answers the set of
// the run holding the offset), checked against the story's runs.
int32_t GetCurScript(int32_t box, int32_t offset, int16_t* script) {
  // A box of 0 stands for the current text box.
  if (!box) ad::adbox_217(&box);
  Handle text = nullptr;
  int32_t s = 0, e = 0, L = 0;
  if (!box || ad::adgetsettext_849(box, &text, &s, &e, &L) != 0 || !text) return kNoText;
  int32_t end = 0;
  // A negative answer means that no attribute set was found for the offset, and it must not reach
  // gettattribs as an index.
  const int32_t set = ad::adgetsettext_864(text, offset, 1, &end);
  int32_t count = 0;
  Handle runs = nullptr;
  if (set < 0 || ad::adgetsettext_4739(text, &count, &runs) != 0 || count <= 0) return kNoRun;
  txtattrib a{};
  int16_t style = 0;
  // The script is written only on success; after any error the caller's variable keeps its initial
  // value.
  if (gettattribs(set, &a, &style) != 0) return kNoRun;
  *script = a.script;
  return 0;
}

// Returns two bits: 1 for a start marker directly before the offset, 2 for an end marker directly
// after it, 3 for both. Comparing with the exact neighbouring offset keeps a marker further away
// from counting.
int16_t SlashRadixInULine(Handle text, int32_t offset, int32_t textLength) {
  int16_t u = 0;
  if (offset >= 1 && FindMarker(text, offset - 1, false, kStartMarker, offset - 1) == offset - 1) u |= 1;
  if (offset + 1 < textLength && FindMarker(text, offset + 1, true, kEndMarker, offset + 2) == offset + 1) u |= 2;
  return u;
}

int32_t SearchSlashRadix(Boolean* slashFound, Boolean* radixFound, int32_t* slashPos, int32_t* radixPos) {
  *slashFound = *radixFound = false;
  *slashPos = *radixPos = -1;
  // This call fills cur, and both commands rely on it for the parsing that follows.
  if (!ReadCurrent() || cur.L == 0 || cur.e - cur.s > kMaxSelection) return 0;
  const bool range = cur.s < cur.e;
  // A selection confines the scan to itself; an insertion point lets it run to a space-break
  // character or the end of the text.
  const int32_t limit = range ? cur.e : cur.L;
  // A slash outranks a radix: once both are met the radix is withdrawn, so a caller never gets
  // both and a fraction with a decimal part is not taken for a price.
  auto dropRadix = [&] {
    if (*slashFound && *radixFound) {
      *radixFound = false;
      *radixPos = -1;
    }
  };
  // Forward from the selection start. Reaching the limit ends the scan
  // with what it found, so that a price selected to its end is seen.
  for (int32_t pos = cur.s; pos >= 0;) {
    // Moves to the next visible character, so markers and other hidden text are never tested as
    // signs.
    const int32_t p = ad::adhidden_927(cur.text, pos, 1, 192);
    if (p < 0 || p >= limit) break;
    const uint16_t c = CharAt(p);
    int16_t script = 0;
    if (const int32_t err = GetCurScript(cur.box, p, &script)) return err;
    if (isSlash(c, script)) {
      *slashFound = true;
      *slashPos = Position(p);
      break;
    }
    // A radix does not stop the scan, because a slash may still follow. A later radix replaces an
    // earlier one, so with two ahead of the point the last is kept.
    if (isRadix(c)) {
      *radixFound = true;
      *radixPos = Position(p);
    } else if (!range && spacebreak(c)) {
      break;
    }
    pos = GetNextVisCharOffset(cur.text, p);
  }
  dropRadix();
  // Only an insertion point with no slash ahead looks backward. A radix already found does not
  // prevent that, since a slash behind the point would still win.
  if (range || *slashFound) return 0;
  bool radixSeen = false;
  for (int32_t pos = GetPrevVisCharOffset(cur.text, cur.s); pos > 0; pos = GetPrevVisCharOffset(cur.text, pos)) {
    const uint16_t c = CharAt(pos);
    int16_t script = 0;
    if (const int32_t err = GetCurScript(cur.box, pos, &script)) return err;
    if (isSlash(c, script)) {
      *slashFound = true;
      *slashPos = Position(pos);
      break;
    }
    if (isRadix(c)) {
      // A radix ahead of the point takes precedence over one behind it.
      if (!radixSeen && !*radixFound) {  // the one nearest the point
        *radixFound = true;
        *radixPos = Position(pos);
      }
      radixSeen = true;
    } else if (spacebreak(c)) {
      break;
    }
  }
  dropRadix();
  return 0;
}

// Parses around an insertion point as a trial and clears the flag when the text does not form a
// fraction or price. With a selection the flags stay as the search left them.
void ValidFractCent(Boolean* slashFound, Boolean* radixFound, int32_t* slashPos, int32_t* radixPos) {
  if (!ReadCurrent() || cur.s < cur.e) return;
  gScriptFailed = false;
  if (*slashFound) {
    int32_t a, b, c, d;
    const bool ok = GetNumDenNoSelection(*slashPos, &a, &b, &c, &d);
    // A failed script lookup proves nothing about the text, so in that case the flag is kept.
    if (!gScriptFailed && !ok) *slashFound = false;
  } else if (*radixFound) {
    int32_t a, b;
    const bool ok = GetPriceCentNoSelection(*radixPos, SlashRadixInULine(cur.text, *radixPos, cur.L), &a, &b);
    if (!gScriptFailed && !ok) *radixFound = false;
  }
}

// Walks back from the slash for the numerator, then forward for the denominator. For 1/2 alone,
// with the slash at 1 and no markers, the numerator is 0 to 1 and the denominator 2 to 3. A part
// that was not reached or not accepted comes back empty.
Boolean GetNumDenNoSelection(int32_t slash, int32_t* numStart, int32_t* numEnd, int32_t* denStart, int32_t* denEnd) {
  // With a start marker before the slash the numerator ends one character earlier, so that the
  // marker is not read as part of it.
  const int16_t u = SlashRadixInULine(cur.text, slash, cur.L);
  *numEnd = (u == 1 || u == 3) && slash >= 2 ? slash - 1 : slash;
  *denStart = *denEnd = slash;
  *numStart = *numEnd;
  if (*numEnd <= 0) return false;
  int32_t pos = GetPrevVisCharOffset(cur.text, *numEnd);
  if (pos < 0 || spacebreak(CharAt(pos))) return false;
  for (;;) {
    if (spacebreak(CharAt(pos))) {
      *numStart = GetNextVisCharOffset(cur.text, pos);
      break;
    }
    if (!PartChar(pos)) return false;
    // Tests for offset 0 before stepping, so the walk ends cleanly when the numerator opens the
    // text.
    const int32_t prev = pos > 0 ? GetPrevVisCharOffset(cur.text, pos) : -1;
    if (prev < 0) {
      *numStart = 0;
      break;
    }
    pos = prev;
  }
  // With an end marker the part begins 22 after the slash, one for the slash and 21 for the marker
  // text. With the slash at 10 and L = 40, 10 < 18 leaves room; with L = 32 it does not.
  if (!Room(slash, u, cur.L)) return false;
  *denStart = GetNextVisCharOffset(cur.text, slash);
  if (*denStart < 0) {
    *denStart = *denEnd = slash;
    return false;
  }
  return ForwardPart(*denStart, denEnd, &PartChar);
}

// Takes the parts from the bounds of the selection and does not test their characters, unlike the
// version for an insertion point; whatever the user selected is set as a fraction.
void GetNumDenInSelection(int32_t slash, int32_t* numStart, int32_t* numEnd, int32_t* denStart, int32_t* denEnd) {
  const int16_t u = SlashRadixInULine(cur.text, slash, cur.L);
  *numEnd = (u == 1 || u == 3) ? slash - 1 : slash;
  if (Room(slash, u, cur.e)) {
    *denStart = GetNextVisCharOffset(cur.text, slash);
    *denEnd = std::max(LastNonBreakEnd(cur.e, slash), *denStart);
  } else {
    *denStart = *denEnd = slash + (u >= 2 ? 22 : 1);
  }
  *numStart = cur.s;
  // Skips leading space-break characters but stops at the slash, even if the next visible offset
  // lies beyond it.
  while (*numStart < slash && spacebreak(CharAt(*numStart))) {
    const int32_t next = GetNextVisCharOffset(cur.text, *numStart);
    *numStart = next < 0 || next > slash ? slash : next;
  }
  // With a start marker numEnd is slash - 1, which the skip above can pass; this keeps the range
  // from being reversed.
  if (*numStart > *numEnd) *numStart = *numEnd;
  if (*numStart >= *numEnd && *denStart >= *denEnd) {
    const int32_t at = u == 1 ? slash - 1 : slash;
    Select(at, at);
    SysBeep(1);
  }
}

// With a selection the result is true even if both parts are empty, so the ranges themselves must
// be tested.
Boolean GetNumDen(int32_t slash, int32_t* numStart, int32_t* numEnd, int32_t* denStart, int32_t* denEnd) {
  if (cur.s == cur.e) return GetNumDenNoSelection(slash, numStart, numEnd, denStart, denEnd);
  GetNumDenInSelection(slash, numStart, numEnd, denStart, denEnd);
  return true;
}

// Looks only at what follows the radix; the whole units are not checked. For 3.50 without markers
// the radix is at 1 and the cents run from 2 to 4. A false result comes with an empty range.
Boolean GetPriceCentNoSelection(int32_t radix, int16_t u, int32_t* centStart, int32_t* centEnd) {
  *centStart = *centEnd = radix;
  if (!Room(radix, u, cur.L)) return false;
  const int32_t start = GetNextVisCharOffset(cur.text, radix);
  if (start < 0) return false;
  *centStart = start;
  return ForwardPart(start, centEnd, &CentChar);
}

Boolean GetPriceCentInSelection(int32_t radix, int16_t u, int32_t* centStart, int32_t* centEnd) {
  // The selection ends right behind the radix, or behind its end marker, so it holds no cents.
  if (cur.e == radix + (u >= 2 ? 22 : 1)) {
    *centStart = *centEnd = cur.e;
    return false;
  }
  *centStart = GetNextVisCharOffset(cur.text, radix);
  *centEnd = LastNonBreakEnd(cur.e, radix);
  if (*centStart < 0 || *centEnd <= radix + 1 || *centEnd <= *centStart) {
    *centStart = *centEnd = radix + 1;
    return false;
  }
  return true;
}

// Finds the cents and then, if the preferences ask for it, deletes the radix and moves the offsets
// to match. The parse has to come first because it starts from the radix.
Boolean GetPriceCent(int32_t radix, int32_t* centStart, int32_t* centEnd, int32_t* selStart, int32_t* selEnd) {
  const int16_t u = SlashRadixInULine(cur.text, radix, cur.L);
  const bool range = cur.s < cur.e;
  const bool ok = range ? GetPriceCentInSelection(radix, u, centStart, centEnd)
                        : GetPriceCentNoSelection(radix, u, centStart, centEnd);
  // A selection without cents keeps its radix; at an insertion point the radix goes whatever the
  // parse found.
  if (CurrentFractPrefs().deleteRadix && !(range && !ok)) {
    // Between both markers 23 characters go: the start marker, the radix and the 21 of the end
    // marker.
    const int32_t start = u == 3 ? radix - 1 : radix, n = u == 3 ? 23 : 1;
    fedelchars(cur.box, start, start + n);
    // Offsets behind the deleted text move back and offsets inside it fall to its start. For 3.50
    // with the radix at 1, cents 2 to 4 become 1 to 3. The caller's selection is corrected through
    // selStart and selEnd, since cur.s and cur.e are left alone.
    for (int32_t* v : {selStart, selEnd, &cur.L, centStart, centEnd}) {
      if (*v >= start + n) *v -= n;
      else if (*v > start) *v = start;
    }
  }
  return ok;
}

// Uses the selection as its tool: it selects each piece in turn, sets its attributes, and puts the
// user's selection back at the end.
void makefraction() {
  Boolean slash = false, radix = false;
  int32_t slashPos = -1, radixPos = -1;
  if (SearchSlashRadix(&slash, &radix, &slashPos, &radixPos) != 0 || !slash) return;
  int16_t script = 0;
  if (GetCurScript(cur.box, slashPos, &script) != 0) return;
  // Tests the character again because the search may have moved the position on by one.
  if (!isSlash(CharAt(slashPos), script)) {
    SysBeep(1);
    return;
  }
  const fractprefsrec prefs = CurrentFractPrefs();
  const int32_t userS = cur.s, userE = cur.e;
  fedrawall();
  OpenUndo();
  int32_t numStart = 0, numEnd = 0, denStart = 0, denEnd = 0;
  // The result is not needed: a part that could not be read comes back empty and is skipped below.
  GetNumDen(slashPos, &numStart, &numEnd, &denStart, &denEnd);
  if (userS == userE) Select(numStart, denEnd);

  // The size, scale and shift the parts are set from.
  const int32_t after = denEnd < cur.L ? ad::adhidden_927(cur.text, denEnd, 1, 192) : cur.L;
  const int32_t before = numStart > 0 ? GetPrevVisCharOffset(cur.text, numStart) : -1;
  // The reference is the character after the fraction, else the one before it unless that is a
  // break code, else the slash. A neighbour keeps a second run from compounding: at one half, size
  // 12 gives 6, and measured from the numerator itself it would then give 3.
  if (after >= 0 && after < cur.L) {
    Select(after, after + 1);
  } else if (before >= 0) {
    const uint16_t c = CharAt(before);
    if (c != 7 && c != 11 && c != 12 && c != 13) Select(before, before + 1);
    else Select(numEnd, denStart);
  } else {
    Select(numEnd, denStart);
  }
  // Brings cur.s to the reference character, where ReadAttribute looks.
  ReadCurrent();
  const Fixed s = ReadAttribute(kReadSize), h = ReadAttribute(kReadScale), b = ReadAttribute(kReadShift);

  // One character replaces one, so the offsets worked out above stay valid.
  if (prefs.replaceSlash && CharAt(slashPos) == keyequivs[4]) {
    fedelchars(cur.box, slashPos, slashPos + 1);
    feputchar(slashPos, keyequivs[5]);
  }
  Select(slashPos, slashPos + 1);
  fesetattrib(kSize, FixMul(s, prefs.slashSize));
  // The size factor already narrows the characters, so it is divided out here. A width and size of
  // one half each leave the scale at h.
  fesetattrib(kScale, FixMul(h, FixDiv(prefs.slashWidth, prefs.slashSize)));
  fesetattrib(kShift, FixDiv(-(prefs.slashOffset - b), prefs.slashSize));
  // The last visible character of the numerator takes numKern; the character at numEnd, which is
  // the slash or its start marker, takes slashKern.
  if (numEnd > 0) {
    const int32_t last = GetPrevVisCharOffset(cur.text, numEnd);
    if (last >= 0) {
      Select(last, last + 1);
      fesetattrib(kKerning, prefs.numKern);
    }
    Select(numEnd, numEnd + 1);
    fesetattrib(kKerning, prefs.slashKern);
  }
  if (numStart < numEnd) {
    Select(numStart, numEnd);
    fesetattrib(kSize, FixMul(s, prefs.numSize));
    fesetattrib(kScale, FixMul(h, FixDiv(prefs.numWidth, prefs.numSize)));
    // An offset of 0.35 at size 0.5, with no shift around it, gives -0.70: the offset is restated
    // for the reduced size. The denominator's offset is added instead, so it moves the opposite
    // way.
    fesetattrib(kShift, FixDiv(-(prefs.numOffset - b), prefs.numSize));
  }
  if (denStart < denEnd) {
    Select(denStart, denEnd);
    fesetattrib(kSize, FixMul(s, prefs.denSize));
    fesetattrib(kScale, FixMul(h, FixDiv(prefs.denWidth, prefs.denSize)));
    fesetattrib(kShift, FixDiv(prefs.denOffset + b, prefs.denSize));
  }
  Select(userS, userE);
  // At an insertion point right behind the denominator, the surrounding values are set again so
  // that text typed next does not take the denominator's.
  if (userS == userE && userS == denEnd) {
    fesetattrib(kSize, s);
    fesetattrib(kScale, h);
    fesetattrib(kShift, b);
  }
  ad::adtext_1936(1);
  fedrawall();
  CloseUndo();
}

// Follows the pattern of makefraction, but only the cents are styled; GetPriceCent may also delete
// the radix.
void makeprice() {
  Boolean slash = false, radix = false;
  int32_t slashPos = -1, radixPos = -1;
  if (SearchSlashRadix(&slash, &radix, &slashPos, &radixPos) != 0 || !radix || slash) return;
  int16_t script = 0;
  if (GetCurScript(cur.box, radixPos, &script) != 0) return;
  if (!isRadix(CharAt(radixPos))) {
    SysBeep(1);
    return;
  }
  const fractprefsrec prefs = CurrentFractPrefs();
  fedrawall();
  OpenUndo();
  // Passed by address to GetPriceCent, so that a deleted radix moves them too and the final Select
  // still fits the text.
  int32_t userS = cur.s, userE = cur.e;
  int32_t centStart = cur.s, centEnd = cur.s;
  if (cur.s == cur.e)
    GetPriceCentNoSelection(radixPos, SlashRadixInULine(cur.text, radixPos, cur.L), &centStart, &centEnd);
  GetPriceCent(radixPos, &centStart, &centEnd, &userS, &userE);
  if (centStart < centEnd) {
    int32_t style = 0;
    // The style at the end of the cents is read before it changes, so it can be given back to the
    // insertion point afterwards.
    if (userS == userE || userS == centEnd) {
      Select(centEnd, centEnd);
      ReadCurrent();
      style = ReadAttribute(kReadStyle);
    }
    Select(centStart, centEnd);
    fesetattrib(kAddStyle, 256);
    if (prefs.centsBit4) fesetattrib(kAddStyle, 4);
    Select(userS, userE);
    if (userS == userE && userS == centEnd) {
      // Clears the style before setting the saved one, so that text typed after the cents does not
      // keep what was added to them.
      fesetattrib(kStyle, 0);
      fesetattrib(kStyle, style);
    }
    ad::adtext_1936(1);
    fedrawall();
    CloseUndo();
  } else {
    fedrawall();
    CloseUndo();
    ad::adundo_4489(0, 0, 0);
    SysBeep(1);
  }
}

namespace {

// The pane's edit items and their fields, in item order 3 to 14; check
// boxes 10, 15 and 16.
struct EditItem {
  // The pointer to member lets one loop load or store each field, so a new field needs only a row
  // in the table.
  int32_t item;
  Fixed fractprefsrec::*field;
};
constexpr EditItem kEdits[] = {
    {3, &fractprefsrec::numOffset},  {4, &fractprefsrec::numSize},    {5, &fractprefsrec::numWidth},
    {6, &fractprefsrec::numKern},    {7, &fractprefsrec::slashOffset}, {8, &fractprefsrec::slashSize},
    {9, &fractprefsrec::slashWidth}, {11, &fractprefsrec::denOffset}, {12, &fractprefsrec::denSize},
    {13, &fractprefsrec::denWidth},  {14, &fractprefsrec::slashKern},
};
struct CheckItem {
  int32_t item;
  uint8_t fractprefsrec::*field;
};
constexpr CheckItem kChecks[] = {
    {10, &fractprefsrec::replaceSlash}, {15, &fractprefsrec::centsBit4}, {16, &fractprefsrec::deleteRadix}};

// Each field's kind and range: kerning in whole units, offsets from 0 and
// sizes and widths from a quarter, both up to 1.
struct FieldRange {
  int32_t precision, kind;
  Fixed minimum, maximum;
};
// Items 6 and 14 are the two kernings and 3, 7 and 11 the offsets; the rest are sizes and widths,
// whose minimum above zero also keeps zero out of the divisions in makefraction.
FieldRange RangeOf(int32_t item) {
  if (item == 6 || item == 14) return {1, 100, -500 * 0x10000, 500 * 0x10000};
  if (item == 3 || item == 7 || item == 11) return {9, 101, 0, 0x10000};
  return {9, 101, 0x4000, 0x10000};
}

void DeclareControls() {
  for (const EditItem& e : kEdits) {
    const FieldRange f = RangeOf(e.item);
    ad::adfdctledt_2170(e.item, 0, f.precision, f.kind, f.minimum, f.maximum, 26);
  }
  for (const CheckItem& c : kChecks) ad::adfdctlbtn_2160(c.item, 0);
  ad::adfdctlfrm_2196(20, 1, 0);
  ad::adfdctlfrm_2196(17, 24, 0);
  ad::adfdctlfrm_2196(18, 29, 0);
  ad::adfdctlfrm_2196(19, 33, 0);
  // The arguments are a frame and the first and last item of its group; frame 17, for example,
  // takes items 3 to 6.
  ad::adfdctlfrm_4881(20, 15, 16);
  ad::adfdctlfrm_4881(17, 3, 6);
  ad::adfdctlfrm_4881(18, 7, 10);
  ad::adfdctlfrm_4881(19, 11, 14);
}

}  // namespace

// Each message starts from a fresh copy of the stored preferences, so nothing is kept here between
// calls.
int32_t editfracwap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  fractprefsrec prefs = CurrentFractPrefs();
  switch (uint32_t(r->message)) {
    case 0x80000000u:
      if (!r->value) break;
      *reinterpret_cast<int32_t*>(r->value) = 20000 + language;
      r->result = 1;
      break;
    case 0x80000002u:
      DeclareControls();
      r->result = 1;
      break;
    case 0:
      for (int32_t item = 3; item <= 16; ++item) {
        for (const EditItem& e : kEdits)
          if (e.item == item) ad::adfdctledt_2173(item, nullptr, prefs.*e.field);
        for (const CheckItem& c : kChecks)
          if (c.item == item) ad::adfdctlbtn_2163(item, prefs.*c.field ? 1 : 0);
      }
      break;
    case 0x08000001u: {
      for (const EditItem& e : kEdits) {
        // A field without a valid number in its range keeps the value it had.
        Fixed v = 0;
        const FieldRange f = RangeOf(e.item);
        if (ad::adfdctledt_2172(e.item, nullptr, &v, 0) == 0 && v >= f.minimum && v <= f.maximum) prefs.*e.field = v;
      }
      for (const CheckItem& c : kChecks) {
        int32_t on = 0;
        ad::adfdctlbtn_2162(c.item, &on);
        prefs.*c.field = on ? 1 : 0;
      }
      // Without a full record there is nowhere to store the values, so they are dropped, though
      // the result still reports the message as handled.
      if (pricefractprefs && *pricefractprefs && GetHandleSize(pricefractprefs) >= 48)
        WriteFractPrefs(prefs, reinterpret_cast<uint8_t*>(*pricefractprefs));
      r->result = 1;
      break;
    }
    default:
      break;
  }
  return 0;
}
