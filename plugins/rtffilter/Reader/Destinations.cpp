// Text destinations brought into the running text behind a label (notes,
// headers, footers, bookmarks), and the groups that are read and dropped.
#include <cstring>
#include <string>

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "rtffilter/Reader.h"

// Reads the groups that dogroup or SubGroup hands over once a context has been saved for them, up
// to and including their own closing brace. Kept text passes through pSave->state.handler to
// rtfputchars, which writes a waiting label ahead of the first text; dropped text ends in chnull
// or nullgrp. Labels live in the context stack, so makeblocknote runs in a freshly saved context
// and cleanupblocknote before that context is restored. Zero tells the caller that the closing
// brace has been consumed.
bool picturesshown = false;

namespace {
// The item is a Pascal string, so s[0] is its length; the extra zeroed byte from NewPtrClear ends
// the C string. The caller owns the block and frees it with DisposePtr. Null means that memory ran
// out.
char* Copy(int16_t item) {
  unsigned char s[256];
  GETRTFS(s, item);
  char* p = NewPtrClear(Size(s[0]) + 1);
  if (p) std::memcpy(p, s + 1, s[0]);
  return p;
}

int16_t QueueItem(int16_t item) {
  unsigned char s[256];
  GETRTFS(s, item);
  char b[257];
  std::memcpy(b, s + 1, s[0]);
  b[s[0]] = 0;
  return rtfputchars(b);
}

// Reads tokens until the group-close token or a nonzero result; `take`
// handles a token first and answers whether it did.
template <class Take>
int16_t Body(Take take) {
  Token t;
  for (;;) {
    if (int16_t e = get_token(&t)) return e;
    if (t.code == kGroupClose) return 0;
    int16_t r = 0;
    if (!take(t, r)) r = dotext(&t);
    if (r) return r;
  }
}

int16_t SubGroup(int16_t (*read)()) {
  // If no context could be saved there is nothing to undo. From here on depth and context are put
  // back even when read fails, and the group's own error outranks one from restorecontext.
  if (int16_t e = savecontext()) return e;
  ++groupdepth;
  int16_t r = read();
  --groupdepth;
  int16_t p = restorecontext();
  return r ? r : p;
}

int16_t LabelledBody(int16_t label) {
  // dogroup has put chnull here when token 5 opened the group, so the handler is set again or the
  // text would be dropped.
  pSave->state.handler = chformat;
  if (int16_t e = makeblocknote(label, 1)) return e;
  int16_t r = plaingrp();
  cleanupblocknote(1);
  return r;
}
}  // namespace

// Both copies are made before the state is touched, so a failure leaves the old pointers in place.
// The pointers replaced are not freed: savecontext copied them, and the enclosing context still
// holds them.
int16_t makeblocknote(int16_t label, int16_t separator) {
  char* a = Copy(label);
  char* b = Copy(separator);
  if (!a || !b) {
    if (a) DisposePtr(a);
    if (b) DisposePtr(b);
    return -108;
  }
  pSave->state.notelabel = a;
  pSave->state.noteseparator = b;
  return 0;
}

int16_t cleanupblocknote(int16_t) {
  char* a = pSave->state.notelabel;
  char* b = pSave->state.noteseparator;
  // Open contexts can share these pointers through savecontext. Each match is cleared before the
  // blocks go, or restorecontext would free them a second time. Once rtfputchars has written the
  // label both pointers are null and nothing is left to do.
  for (rtfContextRec* c = pSave; c; c = c->next) {
    if (a && c->state.notelabel == a) c->state.notelabel = nullptr;
    if (b && c->state.noteseparator == b) c->state.noteseparator = nullptr;
  }
  if (a) DisposePtr(a);
  if (b) DisposePtr(b);
  return 0;
}

// Behaves as chformat, except that token 40 prints no number inside the note and a style word has
// its number read but changes nothing.
int16_t annotationfilter(Token* t) {
  if (t->code == 40) return 0;
  if (t->code == 221) {
    int32_t n = 0;
    return requirenumber(&n) ? -1 : 0;
  }
  return chformat(t);
}

int16_t annotationgrp() {
  pSave->state.handler = annotationfilter;
  if (int16_t e = makeblocknote(5, 1)) return e;
  Body([](Token&, int16_t&) { return false; });
  ++Annonum;
  // The cleanup comes before the space: in an empty note the label is still waiting, and the space
  // would carry it into the text.
  int16_t r = cleanupblocknote(1);
  // The running text goes on after the note's, not joined to its last word.
  return r ? r : rtfputchar(' ');
}

int16_t annotationiddest() {
  pSave->state.handler = chformat;
  QueueItem(12);
  return plaingrp();
}

int16_t headergrp() { return LabelledBody(6); }
int16_t footergrp() { return LabelledBody(7); }
// A bookmark whose name begins with "_" is one the writing program keeps
// for itself (Word's _GoBack, _Toc...), hidden from its user: no label.
namespace {
int16_t Bookmark(int16_t label) {
  Token t;
  if (int16_t e = get_token(&t)) return e;
  // The first token was only looked at. Handing it back lets plaingrp read the whole name, or the
  // closing brace of an empty group.
  oldT = t;
  if (t.code == kText && TokenText(t)[0] == '_') {
    pSave->state.handler = chnull;
    return plaingrp();
  }
  return LabelledBody(label);
}
}  // namespace

int16_t bkmkstartgrp() { return Bookmark(3); }
int16_t bkmkendgrp() { return Bookmark(4); }

int16_t footnotegrp() {
  pSave->state.handler = chformat;
  Body([](Token& t, int16_t& r) {
    if (t.code != 221) return false;
    int32_t n = 0;
    r = requirenumber(&n) ? -1 : 0;
    return true;
  });
  int16_t r = QueueItem(13);
  // Raised after the note has been read, so token 42 inside the note prints the note's own number.
  if (r == 0) ++Fntnum;
  return r;
}

int16_t timedest() {
  return Body([](Token& t, int16_t& r) {
    if (t.code != 284 && t.code != 146 && t.code != 66 && t.code != 114 && t.code != 145) return false;
    int32_t n = 0;
    r = requirenumber(&n) ? -1 : 0;
    return true;
  });
}

int16_t infogrp() {
  pSave->state.handler = chnull;
  Token t;
  for (;;) {
    if (int16_t e = get_token(&t)) return e;
    if (t.code == kGroupClose) return 0;
    int16_t r = 0;
    int32_t n = 0;
    switch (t.code) {
      case kEnd: return -1;
      case 13: case 57: case 64: case 123: case 152: case 239: case 246: break;
      case 33: case 58: case 201: case 215:
        // The group-close token it consumed ends the enclosing group too.
        r = timedest();
        return r;
      case 67: case 117: case 148: case 149: case 150: case 271: case 272:
        if (requirenumber(&n)) return -1;
        break;
      case kGroupOpen:
        // Nested groups recurse here instead of going through dotext, because dogroup skips a
        // group whole while the handler is chnull. The depth is therefore counted by hand, and at
        // the limit nullgrp takes over, which does not recurse.
        if (groupdepth >= 400) {
          r = nullgrp();
        } else {
          ++groupdepth;
          r = infogrp();
          --groupdepth;
        }
        break;
      default: r = dotext(&t); break;
    }
    if (r) return r;
  }
}

int16_t fielddest() {
  Token t;
  if (int16_t e = get_token(&t)) return e;
  if (t.code == kGroupClose) return 0;
  if (t.code == 5 && (get_token(&t) || t.code == kGroupClose)) return t.code == kGroupClose ? 0 : -1;
  if (t.code == 84) {
    // The result is what readers of the document see.
    pSave->state.handler = chformat;
    return plaingrp();
  }
  return nullgrp();
}

int16_t fieldgrp() {
  pSave->state.handler = chnull;
  Token t;
  for (;;) {
    if (int16_t e = get_token(&t)) return e;
    if (t.code == kGroupClose) return 0;
    int16_t r = 0;
    switch (t.code) {
      // Called directly, since dogroup would skip the group under chnull. fielddest switches to
      // chformat for token 84, in its own context.
      case kGroupOpen: r = SubGroup(fielddest); break;
      case 79: case 80: case 82: case 83: break;
      case kEnd: return -1;
      default: r = dotext(&t); break;
    }
    if (r) return r;
  }
}

int16_t xedest() {
  Token t;
  if (int16_t e = get_token(&t)) return e;
  if (t.code == 263 || t.code == 220) {
    if (int16_t e = makeblocknote(t.code == 263 ? 10 : 11, 1)) return e;
    plaingrp();
    return cleanupblocknote(1);
  }
  oldT = t;
  return plaingrp();
}

int16_t xegrp() {
  pSave->state.handler = chnull;
  if (int16_t e = makeblocknote(8, 1)) return e;
  Token t;
  for (;;) {
    if (get_token(&t) || t.code == kGroupClose || t.code == kEnd) break;
    if (t.code == 34) changechars(1, curchars()->face | 0x0001);
    else if (t.code == 120) changechars(1, curchars()->face | 0x0002);
    else if (t.code == kGroupOpen) SubGroup(xedest);
    else dotext(&t);
  }
  return cleanupblocknote(1);
}

int16_t tcgrp() {
  pSave->state.handler = chnull;
  if (int16_t e = makeblocknote(9, 1)) return e;
  int16_t r = Body([](Token& t, int16_t& r) {
    if (t.code != 243 && t.code != 244) return false;
    int32_t n = 0;
    r = requirenumber(&n) ? -1 : 0;
    return true;
  });
  // Under chnull no text takes the label, so it is still waiting and is freed here, after an error
  // too.
  int16_t c = cleanupblocknote(1);
  return r ? r : c;
}

// A token not listed here, a nested group included, gives -1. dogroup counts both destinations
// that use this as dropped and skips the rest of the group.
int16_t getrtffilename() {
  std::string name;
  Token t;
  for (;;) {
    if (int16_t e = get_token(&t)) return e;
    if (t.code == kGroupClose) return 0;
    switch (t.code) {
      case 1: name += '{'; break;
      case 2: name += '}'; break;
      case 285: name += '\\'; break;
      case kText: name += TokenText(t); break;
      default: return -1;
    }
    if (name.size() > 255) name.resize(255);
  }
}

int16_t nextfiledest() { return getrtffilename(); }
int16_t templatedest() { return getrtffilename(); }

int16_t pictgrp() {
  // The message comes with the first picture and not again while the flag stays set;
  // RtfInitTextRead does not reset it.
  if (!picturesshown) {
    picturesshown = true;
    ad::aderror_637(errPicturesNotSupported);
  }
  return nullgrp();
}
