// The preferences tab (the chosen set and style) and the word-set editor
// (a set's name and the words of each class), with the list helpers and the
// help text of a word class.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Filter.h"
#include "textfill/Generator.h"
#include "textfill/Dialogs.h"
#include "textfill/Storage.h"
#include "textfill/Textfill.h"

namespace {

// Sets are named resources in the preferences file: kPOSP holds committed ones, kPOST pending
// ones.
constexpr ResType kPOSP = 0x504F5350, kPOST = 0x504F5354;
constexpr int32_t kSetList = 4, kStylePopup = 6;
constexpr int32_t kAdd = 1, kCancel = 2, kRemove = 3, kAccept = 4, kWords = 5, kEntry = 6, kClass = 7, kName = 9,
                  kHelp = 11, kFrame = 12;
// Item numbers belong to a dialog: 1 is the list in the list dialog but the Add button in the
// editor, so use this constant only inside InListDialog.
constexpr int32_t kListDialogList = 1;

bool Equal(const unsigned char* a, const unsigned char* b) {
  return ad::adnumstr_1111(const_cast<unsigned char*>(a), const_cast<unsigned char*>(b)) == 0;
}

void Copy(unsigned char* to, const unsigned char* from) { std::memcpy(to, from, size_t(from[0]) + 1); }

int32_t Selected(int32_t list) {
  int32_t row = -1;
  ad::adfdctllst_2228(list, &row);
  return row;
}

// Runs on the list dialog's list, from the editor.
template <typename F>
void InListDialog(F f) {
  // edit1xdid is filled when the list dialog opens. Between these two calls item numbers mean that
  // dialog's items; afterwards they mean the editor's again.
  ad::adfdcore_2084(edit1xdid);
  f();
  ad::adfdcore_2085(0);
}

int16_t gTabPrevious = -1, gEditPrevious = -1;

void RemovePending(const unsigned char* name) {
  const int16_t previous = CurResFile();
  UseResFile(gPrefsFileID);
  if (Handle h = Get1NamedResource(kPOST, name)) {
    // RemoveResource takes the handle out of the file's map without freeing its memory, so it is
    // disposed of here, in this order; the map would otherwise point at freed memory.
    RemoveResource(h);
    DisposeHandle(h);
  }
  UpdateResFile(gPrefsFileID);
  UseResFile(previous);
}

// A copy of the set of the name: its pending copy when there is one (an
// empty one is a deletion), else the committed set.
Handle CopyOfSet(const unsigned char* name, Boolean* permanent) {
  *permanent = false;
  if (gPrefsFileID == -1) return nullptr;
  const int16_t previous = CurResFile();
  UseResFile(gPrefsFileID);
  Handle h = Get1NamedResource(kPOST, name);
  if (!h || GetHandleSize(h) == 0) {
    h = Get1NamedResource(kPOSP, name);
    *permanent = h != nullptr;
  }
  Handle copy = h;
  // HandToHand replaces copy with a new handle, so edits to it leave the resource alone and the
  // caller must dispose of it. Null comes back when there is no set or no memory.
  if (!h || HandToHand(&copy) != noErr) copy = nullptr;
  UseResFile(previous);
  return copy;
}

}  // namespace

// The tab's working copy; the stored record changes only when the host sends 0x08000001 with dirty
// set.
jabberprefs tempprefs;
Boolean dirty = false;
int32_t styleRow = 0;
Handle languagehnd = nullptr;
// localdirty means the rows in kWords differ from the same class in languagehnd, so they must be
// stored with readwordlist before the list shows another class.
Boolean fromres = false, frompermres = false, namechanged = false, localdirty = false;
Str255 origsetname = {0};
// Zero-based row of the class shown in kWords. Word classes in a block count from 1, hence the + 1
// wherever this is passed as a wordClass.
int16_t oldselected = 0;

int16_t VerticalScrollWidth(int16_t kind) { return kind == 11 ? 11 : kind == 16 ? 16 : 0; }

void ColumnWidth(int32_t list) {
  Rect r{};
  if (ad::adfdcore_2133(list, &r) == 0) ad::adfdctllst_2242(list, r.right - r.left - VerticalScrollWidth(11));
}

void StripWhiteSpace(unsigned char* name) {
  auto white = [](unsigned char c) { return c == 32 || c == 202; };
  int n = name[0], from = 1;
  while (from <= n && white(name[from])) ++from;
  while (n >= from && white(name[n])) --n;
  // For "  ab " from ends at 3 and n at 4, so two characters move to the front. A name of white
  // characters alone ends with from one past n and becomes empty.
  const int length = n - from + 1;
  std::memmove(name + 1, name + from, size_t(std::max(length, 0)));
  name[0] = uint8_t(std::max(length, 0));
}

void MakeNewSetName(unsigned char* name) {
  Str255 base, candidate;
  Copy(base, name);
  Copy(candidate, name);
  for (int k = 2; findStringInList(kListDialogList, candidate) >= 0; ++k) {
    // Each try starts again from base, so suffixes don't pile up: with "Set" and "Set 2" taken the
    // result is "Set 3".
    Copy(candidate, base);
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, " %d", k);
    // Cuts the name so that the suffix fits a 255 byte string: a 255 byte name with " 2" keeps 253
    // bytes.
    if (candidate[0] + n > 255) candidate[0] = uint8_t(255 - n);
    std::memcpy(candidate + 1 + candidate[0], digits, size_t(n));
    candidate[0] = uint8_t(candidate[0] + n);
  }
  Copy(name, candidate);
}

void setupwordlist(int32_t list, Handle block, int16_t wordClass) {
  ad::adfdctllst_2208(list, 0);
  int32_t count = 0;
  ad::adfdctllst_2211(list, &count);
  while (count-- > 0) ad::adfdctllst_2215(list, 0);
  if (block && *block) {
    const auto* p = reinterpret_cast<const uint8_t*>(*block);
    const Size size = GetHandleSize(block);
    Size at = findpartofspeech(p, size, wordClass);
    if (at + 2 <= size) {
      const uint16_t n = uint16_t(p[at] << 8 | p[at + 1]);
      at += 2;
      // A word is a length byte and its text. A 4 letter word at offset 10 ends at 15, so it is
      // taken only if the block has at least 15 bytes; a cut-off block just ends the list early.
      for (uint16_t w = 0; w < n && at < size && at + 1 + p[at] <= size; ++w) {
        Str255 word;
        std::memcpy(word, p + at, size_t(p[at]) + 1);
        int32_t row = 0;
        ad::adfdctllst_2212(list, -3, &row);
        ad::adfdctllst_2216(list, row, word);
        at += 1 + p[at];
      }
    }
  }
  ad::adfdctllst_2208(list, 1);
}

// Puts the rows of the list back into the block as the record of wordClass: the bytes before it
// stay, the new record is built aside, and the records after it are moved behind it.
OSErr readwordlist(int32_t list, Handle block, int16_t wordClass) {
  if (!block || !*block) return nilHandleErr;
  const Size size = GetHandleSize(block);
  const auto* p = reinterpret_cast<const uint8_t*>(*block);
  const Size start = findpartofspeech(p, size, wordClass);
  // A record ends where the next class starts. Class 8 has no next class, so its end is found by
  // walking its words, held to the block's size.
  const Size end = wordClass < 8 ? findpartofspeech(p, size, int16_t(wordClass + 1)) : std::min(size, [&] {
    // The eighth record: its count and words, then its pad byte.
    Size at = start;
    if (at + 2 > size) return size;
    const uint16_t n = uint16_t(p[at] << 8 | p[at + 1]);
    at += 2;
    for (uint16_t w = 0; w < n && at < size; ++w) at += 1 + p[at];
    // Records end on an even offset of the block: a start at 14 with one 2 letter word gives 14 +
    // 2 + 3 = 19, padded to 20.
    return std::min(size, at + (at & 1));
  }());
  int32_t count = 0;
  ad::adfdctllst_2211(list, &count);
  std::vector<uint8_t> record{uint8_t(uint32_t(count) >> 8), uint8_t(count)};
  for (int32_t row = 0; row < count; ++row) {
    Str255 word = {0};
    ad::adfdctllst_2223(list, row, word);
    record.insert(record.end(), word, word + 1 + word[0]);
  }
  // Parity is that of the offset in the block, not of the record's own length, so start counts
  // too.
  if ((start + Size(record.size())) & 1) record.push_back(0);
  // The tail is copied out before the resize, because SetHandleSize may move the block or cut
  // these bytes off; p must not be used after it.
  std::vector<uint8_t> rest(p + end, p + size);
  const Size total = start + Size(record.size()) + Size(rest.size());
  SetHandleSize(block, total);
  // MemError reports on the last memory call, so it is read at once. On failure nothing has been
  // written and the block still has its old contents.
  if (const OSErr e = MemError()) return e;
  std::memcpy(*block + start, record.data(), record.size());
  if (!rest.empty()) std::memcpy(*block + start + Size(record.size()), rest.data(), rest.size());
  return noErr;
}

void drawhelptext(int32_t item, int16_t wordClass) {
  Rect r{};
  ad::adfddev_2405(item, &r);
  WindowRef window = nullptr;
  ad::adfddev_2362(&window);
  GrafPtr port = nullptr;
  GetPort(&port);
  if (window) SetPort(GetWindowPort(window));
  CGrafPtr here = nullptr;
  GetPort(&here);
  // The port's size and face are saved here and put back at the end, before SetPort returns to the
  // former port, since both setters act on the current port.
  const int16_t size = GetPortTextSize(here);
  const Style face = GetPortTextFace(here);
  TextSize(12);
  TextFace(normal);
  Str255 text;
  GetTextfillString(23000, wordClass, text);
  // Leaves room for the two bytes added below, since the length byte can't go beyond 255. The
  // added escape makes the loop draw the last piece.
  text[0] = std::min<uint8_t>(text[0], 253);
  text[++text[0]] = '\\';
  text[++text[0]] = '?';
  FontInfo info{};
  GetFontInfo(&info);
  const int16_t lineHeight = int16_t(info.ascent + info.descent + info.leading);
  const int16_t left = int16_t(r.left + 17), limit = int16_t(r.right - 13);
  int16_t y = int16_t(r.top + 26), x = left;
  Style style = normal;
  // The characters of the current piece on the current line, not drawn yet.
  uint8_t piece[256];
  int n = 0;
  auto width = [&](int count) { return TextWidth(piece, 0, int16_t(count)); };
  // Draws the first count characters, moves x past them and keeps the rest at the front of piece.
  // It must run before the face changes, as width measures with the current face.
  auto flush = [&](int count) {
    if (count > 0) {
      MoveTo(x, y);
      DrawText(piece, 0, int16_t(count));
      x = int16_t(x + width(count));
    }
    std::memmove(piece, piece + count, size_t(n - count));
    n -= count;
  };
  for (int i = 1; i <= text[0]; ++i) {
    const uint8_t c = text[i];
    // A backslash before another character is a style switch: b, i and u each toggle, so a second
    // \b ends bold. Any other letter leaves the style alone but still draws what is waiting.
    if (c == '\\' && i < text[0] && text[i + 1] != '\\') {
      flush(n);
      const uint8_t e = text[++i];
      if (e == 'b') style ^= bold;
      if (e == 'i') style ^= italic;
      if (e == 'u') style ^= underline;
      TextFace(style);
      continue;
    }
    if (c == '\\') ++i;  // a doubled backslash draws one
    piece[n++] = c;
    // Past the edge: break at the piece's last space, else where the piece
    // began on a line already in use, else before this character.
    while (n > 0 && x + width(n) > limit) {
      int space = -1;
      // The search starts before the newest character, so a space just added is not a break. When
      // "red blue" overflows, "red" is drawn, the space dropped and "blue" starts the next line.
      for (int k = n - 2; k >= 0 && space < 0; --k)
        if (piece[k] == ' ') space = k;
      if (space >= 0) {
        flush(space);
        flush(0);
        std::memmove(piece, piece + 1, size_t(--n));
      } else if (x == left) {
        // Breaking out keeps the loop from running forever, as no further line would be any wider.
        if (n == 1) break;  // one character wider than the line
        flush(n - 1);
      }
      x = left;
      y = int16_t(y + lineHeight);
    }
  }
  flush(n);
  TextSize(size);
  TextFace(face);
  SetPort(port);
}

static int32_t jabberprefswap_(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  r->result = 1;
  switch (uint32_t(r->message)) {
    case 0x80000000u:
      *reinterpret_cast<int32_t*>(r->value) = 20000;
      return 0;
    case 0x80000001u:
      gTabPrevious = CurResFile();
      if (myadresfnum > 0) UseResFile(myadresfnum);
      tempprefs = prefshndl ? ReadJabberPrefs(prefshndl) : jabberprefs{};
      dirty = false;
      return 0;
    case 0x80000002u:
      ad::adfdctllst_2202(kSetList, 0, 0);
      ColumnWidth(kSetList);
      ad::adfdctllst_2204(kStylePopup, 5, 0, 0);
      ad::adfdctlfrm_2196(7, 0, 0);
      return 0;
    case 0: {
      if (prefshndl && gPrefsFileID != -1) {
        const int16_t previous = CurResFile();
        UseResFile(gPrefsFileID);
        for (int16_t i = 1, n = Count1Resources(kPOSP); i <= n; ++i)
          if (Handle h = Get1IndResource(kPOSP, i)) {
            int16_t id = 0;
            ResType type = 0;
            Str255 name = {0};
            GetResInfo(h, &id, &type, name);
            insStringInList(kSetList, name);
          }
        UseResFile(previous);
      }
      // tempprefs.row counts from 1 and the list from 0, so row 0 becomes -1, no selection.
      ad::adfdctllst_2224(kSetList, tempprefs.row - 1);
      ad::adfdctllst_2207(kStylePopup, 0, 21000);
      if (tempprefs.style == 0) tempprefs.style = 1;
      styleRow = tempprefs.style - 1;
      ad::adfdctllst_2224(kStylePopup, styleRow);
      ad::adfdcore_2131(1, 1);
      ad::adfdcore_2131(2, 1);
      return 0;
    }
    case 2:
      if (r->item == kSetList) {
        setRow = Selected(kSetList);
        if (setRow + 1 != tempprefs.row) {
          tempprefs.row = int16_t(setRow + 1);
          dirty = true;
        }
      } else if (r->item == kStylePopup) {
        styleRow = Selected(kStylePopup);
        if (styleRow + 1 != tempprefs.style) {
          tempprefs.style = int16_t(styleRow + 1);
          dirty = true;
        }
      }
      return 0;
    case 0x08000001u:
      // Without a preferences record nothing is stored.
      if (dirty && prefshndl) {
        // The name is cleared first so that no old name stays beside a row of 0.
        tempprefs.name[0] = 0;
        if (tempprefs.row > 0) ad::adfdctllst_2223(kSetList, tempprefs.row - 1, tempprefs.name);
        WriteJabberPrefs(prefshndl, tempprefs);
        ChangedResource(prefshndl);
      }
      r->result = 0;  // the dialog may close
      return 0;
    case 0x08000004u:
    case 0x10000000u:
      return 0;
    case 0x48000000u:
      if (gTabPrevious != -1) UseResFile(gTabPrevious);
      return 0;
    default:
      r->result = 0;
      return 0;
  }
}

static int32_t jabbereditwap2_(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  r->result = 1;
  const int32_t how = int32_t(reinterpret_cast<intptr_t>(r->userdata));
  auto releaseAndClose = [&](int32_t result) {
    if (languagehnd) DisposeHandle(languagehnd);
    // Cleared because the closing message disposes of languagehnd as well; a stale handle would be
    // freed twice.
    languagehnd = nullptr;
    ad::adfdcore_2099(0, result, 0);
  };
  switch (uint32_t(r->message)) {
    case 0x80000000u:
      *reinterpret_cast<int32_t*>(r->value) = 22000;
      return 0;
    case 0x80000001u:
      gEditPrevious = CurResFile();
      if (myadresfnum > 0) UseResFile(myadresfnum);
      return 0;
    case 0x80000002u:
      ad::adfdctledt_2170(kName, 0, 0, 255, 0, 0, 0);
      ad::adfdctledt_2187(kName, 255);
      ad::adfdctledt_2170(kEntry, 0, 0, 254, 0, 0, 0);
      ad::adfdctledt_2187(kEntry, 254);
      ad::adfdctllst_2202(kWords, 0, 0);
      ColumnWidth(kWords);
      ad::adfdctllst_2204(kClass, 10, 0, 0);
      ad::adfdctlfrm_2196(kFrame, 0, 0);
      ad::adfdctlbtn_2154(kRemove, 0, 4);
      ad::adfdctlbtn_2154(kAccept, 1, 4);
      return 0;
    case 0: {
      ad::adfdctllst_2207(kClass, 0, 22000);
      ad::adfdctllst_2224(kClass, 0);
      oldselected = 0;
      // A new or duplicated set can be accepted unchanged, so it starts out dirty; an edited one
      // needs a change first.
      dirty = how == 1 || how == 3;
      localdirty = false;
      namechanged = false;
      Str255 name = {0};
      if (languagehnd) DisposeHandle(languagehnd);
      languagehnd = nullptr;
      if (how == 1) {
        GetTextfillString(21000, 1, name);
        InListDialog([&] { MakeNewSetName(name); });
        // 16 zero bytes are eight counts of 0, a set with eight empty classes.
        languagehnd = NewHandleClear(16);
        fromres = frompermres = false;
      } else {
        languagehnd = CopyOfSet(gEditName, &frompermres);
        fromres = languagehnd != nullptr;
        Copy(name, gEditName);
        if (how == 3) {
          Str255 prefix;
          GetTextfillString(21000, 2, prefix);
          // Room left after the prefix and a space: a 4 byte prefix leaves 250, so a longer name
          // is cut and the total stays at 255.
          const int room = std::max(0, 255 - prefix[0] - 1);
          Str255 full;
          Copy(full, prefix);
          full[++full[0]] = ' ';
          const int keep = std::min<int>(gEditName[0], room);
          std::memcpy(full + 1 + full[0], gEditName + 1, size_t(keep));
          full[0] = uint8_t(full[0] + keep);
          Copy(name, full);
        }
      }
      if (!languagehnd) languagehnd = NewHandleClear(16);
      Copy(origsetname, name);
      ad::adfdctledt_2173(kName, name, 0);
      ad::adfdctledt_2177(kName, 0, 0x7FFF);
      static const unsigned char kEmpty[1] = {0};
      ad::adfdctledt_2173(kEntry, kEmpty, 0);
      setupwordlist(kWords, languagehnd, 1);
      ad::adfdcore_2131(kAdd, 2);
      ad::adfdcore_2131(kRemove, 2);
      ad::adfdcore_2131(kAccept, dirty ? 4 : 2);
      return 0;
    }
    case 1:
      drawhelptext(kHelp, int16_t(oldselected + 1));
      r->result = 0;
      return 0;
    case 0x08000005u:
      drawhelptext(kHelp, int16_t(oldselected + 1));
      return 0;
    case 2:
      break;
    case 0x08000004u:
    case 0x10000000u:
      return 0;
    case 0x48000000u:
      if (languagehnd) DisposeHandle(languagehnd);
      languagehnd = nullptr;
      if (gEditPrevious != -1) UseResFile(gEditPrevious);
      return 0;
    default:
      r->result = 0;
      return 0;
  }
  static const unsigned char kEmpty[1] = {0};
  Str255 entry = {0};
  const int32_t item = r->item;
  if (item == kAdd) {
    ad::adfdctledt_2172(kEntry, entry, nullptr, 0);
    if (entry[0]) {
      dirty = localdirty = true;
      const int16_t row = insStringInList(kWords, entry);
      ad::adfdctllst_2224(kWords, row);
      ad::adfdctllst_2240(kWords, row);
      ad::adfdctledt_2177(kEntry, 0, 0x7FFF);
    }
  } else if (item == kRemove) {
    const int32_t row = Selected(kWords);
    if (row >= 0) {
      dirty = localdirty = true;
      ad::adfdctllst_2215(kWords, row);
      ad::adfdctledt_2173(kEntry, kEmpty, 0);
    }
  } else if (item == kWords && r->value == 21) {
    const int32_t row = Selected(kWords);
    if (row >= 0) {
      Str255 word = {0};
      ad::adfdctllst_2223(kWords, row, word);
      ad::adfdctledt_2173(kEntry, word, 0);
      ad::adfdctledt_2177(kEntry, 0, 0x7FFF);
    }
  } else if (item == kClass && r->value == 21) {
    const int32_t shown = Selected(kClass);
    bool stored = true;
    // The old class must be stored before the list is refilled. Going from row 0 to row 2 writes
    // class 1, then shows class 3. If storing fails the popup goes back and the rows stay on
    // screen, still marked localdirty.
    if (localdirty && readwordlist(kWords, languagehnd, int16_t(oldselected + 1)) != noErr) {
      ad::aderror_637(14);
      ad::adfdctllst_2224(kClass, oldselected);
      stored = false;
    }
    if (stored && shown >= 0 && shown < 8) {
      setupwordlist(kWords, languagehnd, int16_t(shown + 1));
      ad::adfdctledt_2173(kEntry, kEmpty, 0);
      localdirty = false;
      oldselected = int16_t(shown);
      drawhelptext(kHelp, int16_t(shown + 1));
    }
  } else if (item == kAccept && (dirty || namechanged)) {
    Str255 name = {0};
    ad::adfdctledt_2172(kName, name, nullptr, 0);
    StripWhiteSpace(name);
    auto refuse = [&](int16_t message, bool withName) {
      if (withName) ad::aderror_626(1000, 0, 0, name, kEmpty);
      ad::aderror_637(message);
      ad::adfdctledt_2177(kName, 0, 0x7FFF);
    };
    if (!name[0]) {
      refuse(gSetNameErrID, false);
      return 0;
    }
    const bool fresh = how == 1 || how == 3;
    // A set that keeps its name skips the search, which would find the set's own row and refuse
    // it.
    const bool renamed = !fresh && !Equal(name, origsetname);
    if (fresh || renamed) {
      bool taken = false;
      InListDialog([&] { taken = findStringInList(kListDialogList, name) >= 0; });
      if (taken) {
        refuse(dupnameerrid, true);
        return 0;
      }
      if (fresh) InListDialog([&] { ad::adfdctllst_2224(kListDialogList, insStringInList(kListDialogList, name)); });
    }
    if (localdirty && readwordlist(kWords, languagehnd, int16_t(oldselected + 1)) != noErr) ad::aderror_637(14);
    if (renamed) {
      InListDialog([&] {
        const int32_t old = findStringInList(kListDialogList, origsetname);
        if (old > 0) ad::adfdctllst_2215(kListDialogList, old - 1);
        ad::adfdctllst_2224(kListDialogList, insStringInList(kListDialogList, name));
      });
      if (frompermres)
        addtempresource(nullptr, origsetname);
      else
        RemovePending(origsetname);
    }
    // Adds the set as a pending copy only; the list dialog later commits or discards it.
    addtempresource(languagehnd, name);
    releaseAndClose(1);
    return 0;
  } else if (item == kCancel) {
    releaseAndClose(0);
    return 0;
  }
  // Reached with kAccept only when nothing was changed, as the branch above returns on its own.
  if (item == kAccept) return 0;
  // The buttons follow the fields.
  ad::adfdctledt_2172(kEntry, entry, nullptr, 0);
  // Add stays off for an empty entry or a word already listed, which keeps a word from being added
  // twice.
  bool listed = false;
  if (entry[0]) {
    int32_t count = 0;
    ad::adfdctllst_2211(kWords, &count);
    for (int32_t row = 0; row < count && !listed; ++row) {
      Str255 word = {0};
      ad::adfdctllst_2223(kWords, row, word);
      listed = Equal(word, entry);
    }
  }
  ad::adfdcore_2131(kAdd, entry[0] && !listed ? 4 : 2);
  ad::adfdcore_2131(kRemove, Selected(kWords) >= 0 ? 4 : 2);
  Str255 name = {0};
  ad::adfdctledt_2172(kName, name, nullptr, 0);
  // This compares the name as typed, so an added trailing space turns Accept on; once stripped it
  // equals origsetname and is not treated as a rename.
  namechanged = !Equal(name, origsetname);
  ad::adfdcore_2131(kAccept, dirty || namechanged ? 4 : 2);
  return 0;
}

// The host reads the handled flag as the procedure's answer too.
int32_t jabberprefswap(void* record) {
  jabberprefswap_(record);
  return static_cast<fdwapparamrec*>(record)->result;
}

// The host reads the handled flag as the procedure's answer too.
int32_t jabbereditwap2(void* record) {
  jabbereditwap2_(record);
  return static_cast<fdwapparamrec*>(record)->result;
}
