// The Word 6/95 style sheet: every paragraph and character style built
// bases first and handed to the conflict manager, and the default
// attributes that the styles (and the export) start from.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Text.h"
#include "wordfilter/Shell.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Styles.h"
#include "wordfilter/Word6.h"

// Builds one host-format record for each usable slot of the style sheet. getwrdstyles6 drops the
// previous state, loads the sheet into stsh6 and gives the per-style vectors one entry for each
// slot; buildwordstyle6 then fills an entry, going to the base style first so that its record can
// be copied and changed. The font table is loaded only when a default font is first needed. The
// file header must have been read before, and clearw6styles frees the records.
std::vector<uint8_t> stsh6;
int16_t numstds6 = 0;
std::vector<Ptr> stylesheetlist6;
std::vector<Boolean> stylepara6;  // the kind of each built record

namespace {

constexpr int16_t kNoBase = 0xFFF;
// As 16-bit numbers these marks are negative, so they cannot be mistaken for a style index, which
// has twelve bits.
constexpr int16_t kStyleZero = int16_t(0x8003), kItself = int16_t(0x8004), kNoBaseMark = int16_t(0x8005);
constexpr int16_t kMessageStrings = 21000;
constexpr int kNameField = 63;  // the name stays clear of the key and the flags after it

// Marks styles whose building has begun, which ends loops of bases: if 5 is based on 7 and 7 on 5,
// building 5 starts 7, which finds 5 marked and begins from the defaults.
std::vector<Boolean> building6;

// The host keeps a style's name zero-terminated (the file's is
// length-prefixed); a zero byte inside the name ends it.
void Name(const std6& d, stylehead& head) {
  int n = std::min<int>(d.name[0], kNameField);
  std::memset(head.name, 0, sizeof head.name);
  std::memcpy(head.name, d.name + 1, size_t(n));
}

// A font of a name: installed, of the document's list, or entered as missing.
int16_t FontOfName(const uint8_t* name) {
  Str255 n;
  std::memcpy(n, name, size_t(name[0]) + 1);
  int16_t font = 0;
  if (ad::adfont_775(&font, n, int16_t(3), Handle(nullptr))) return font;
  Handle list = nullptr;
  ad::adfont_771(&list);
  if (list && ad::adfont_775(&font, n, int16_t(3), list)) return font;
  addmissingfont6(&font, n, list);
  return font;
}

}  // namespace

void worddefaulttextinfo6(txtattrib* attr, Boolean fromdocument) {
  std::memset(attr, 0, sizeof *attr);
  uint8_t name[256] = {0};
  if (fromdocument) {
    if (!w6fonttableread) {
      // Set before the read, so a missing or failed table is not tried again until clearw6styles.
      w6fonttableread = 1;
      if (size6[1] > 0 && size6[1] <= (1 << 20)) {
        w6fonttable.assign(size_t(size6[1]), 0);
        // Cut to what arrived, or the zero fill would be parsed as entries.
        w6fonttable.resize(size_t(readdata6(offset6[1], size6[1], w6fonttable.data())));
      }
    }
    stsh6view s{stsh6.data(), int32_t(stsh6.size())};
    fontname6(w6fonttable.data(), int32_t(w6fonttable.size()), s.deffont(), name);
  } else {
    int16_t was = CurResFile();
    // GetIndString searches from the current resource file, so the previous one is put back
    // afterwards.
    UseResFile(myadresfnum);
    GetIndString(name, int16_t(kMessageStrings + langid), docinfo6.chse == 0 ? 2 : 1);
    UseResFile(was);
  }
  if (name[0]) attr->font = FontOfName(name);
  // 16.16 fixed point: 0xA0000 is 10 points, 0x10000 is 1.
  attr->size = 0xA0000;
  attr->scale = 0x10000;
  attr->color = 1;
  attr->shade = 0x10000;
}

// The same defaults as the newer format's.
void worddefaultparainfo6(paraattrib* p) { worddefaultparainfo(p); }

int16_t buildwordstyle6(int16_t i) {
  stsh6view s{stsh6.data(), int32_t(stsh6.size())};
  std6 d{};
  if (i < 0 || i >= numstds6 || !readstd6(s, i, d)) return 0;
  building6[size_t(i)] = 1;
  bool para = d.sgc == 1;
  int16_t b = d.istdBase, n = d.istdNext;
  if (b != kNoBase && b >= 0 && b < numstds6 && !stylesheetlist6[size_t(b)] && !building6[size_t(b)])
    buildwordstyle6(b);
  // Only a base of the same kind is copied; the link in basedon is kept either way.
  const Ptr base = b != kNoBase && b >= 0 && b < numstds6 && stylepara6[size_t(b)] == Boolean(para)
                       ? stylesheetlist6[size_t(b)]
                       : nullptr;
  Ptr rec = NewPtrClear(para ? Size(sizeof(parastylerec)) : Size(sizeof(txtstylerec)));
  if (!rec) {
    building6[size_t(i)] = 0;
    return fserr = memFullErr, 0;
  }
  stylehead& head = reinterpret_cast<stylehead&>(*rec);
  if (!base) {
    head.hostflags &= uint8_t(~0xE0);
    if (para) {
      auto* p = reinterpret_cast<parastylerec*>(rec);
      worddefaultparainfo6(&p->paragraph);
      p->charstyle = -2;
      worddefaulttextinfo6(&p->attributes, 1);
    } else {
      worddefaulttextinfo6(&reinterpret_cast<txtstylerec*>(rec)->attributes, 1);
    }
  } else {
    std::memcpy(rec, base, para ? sizeof(parastylerec) : sizeof(txtstylerec));
    if (para) {
      auto* p = reinterpret_cast<parastylerec*>(rec);
      // The copied record still points at the base's tab list. It needs its own, since
      // clearw6styles disposes of the handle once for each record; if the copy fails, the tabs are
      // dropped.
      if (p->tabs.tabs) {
        Handle copy = p->tabs.tabs;
        if (HandToHand(&copy) == noErr) p->tabs.tabs = copy;
        else p->tabs.tabs = nullptr, p->tabs.count = 0;
      }
    }
  }
  head.basedon = b == 0 ? kStyleZero : b == kNoBase ? kNoBaseMark : b;
  head.nextstyle = n == 0 ? kStyleZero : n == i ? kItself : n;
  if (para) {
    auto* p = reinterpret_cast<parastylerec*>(rec);
    if (!d.papgrp.empty()) {
      // The paragraph group is kept without the style index here.
      makeparastyle6(d.papgrp, &p->paragraph, &p->tabs, &p->tabs.tabs, 0);
    }
    // -2 makes Style in Text.cpp start from the record's own character attributes.
    p->charstyle = -2;
    if (!d.chpgrp.empty()) maketextstyle6(d.chpgrp, &p->attributes, nullptr, nullptr, &p->paragraph.hyphlanguage);
    // getrun6 reads this flag as a property of the current paragraph, so a style must not leave it
    // set.
    hasdropcap6 = 0;
    Name(d, head);
    if (p->tabs.count == 0 && p->tabs.tabs) {
      DisposeHandle(p->tabs.tabs);
      p->tabs.tabs = nullptr;
    }
  } else {
    head.nextstyle = 0;
    if (!d.chpgrp.empty())
      maketextstyle6(d.chpgrp, &reinterpret_cast<txtstylerec*>(rec)->attributes, nullptr, nullptr, nullptr);
    Name(d, head);
  }
  if (SM_funchndl) {
    Handle h = NewHandle(para ? Size(sizeof(parastylerec)) : Size(sizeof(txtstylerec)));
    if (h) {
      // The handle is a flat copy: its tab list is the very one that the record in stylesheetlist6
      // goes on owning.
      std::memcpy(*h, rec, para ? sizeof(parastylerec) : sizeof(txtstylerec));
      int16_t id = i;
      SM_slot<SM_AddStyle_fn>(SM_AddStyle)(&id, h, Boolean(para));
      DisposeHandle(h);
    }
  }
  stylesheetlist6[size_t(i)] = rec;
  stylepara6[size_t(i)] = Boolean(para);
  building6[size_t(i)] = 0;
  return 1;
}

void clearw6styles() {
  for (size_t k = 0; k < stylesheetlist6.size(); ++k) {
    Ptr rec = stylesheetlist6[k];
    if (!rec) continue;
    // Only paragraph records hold a tab list, and it must go before the record that points to it.
    if (stylepara6[k]) {
      auto* p = reinterpret_cast<parastylerec*>(rec);
      if (p->tabs.tabs) DisposeHandle(p->tabs.tabs);
    }
    DisposePtr(rec);
  }
  stylesheetlist6.clear();
  stylepara6.clear();
  building6.clear();
  stsh6.clear();
  w6fonttable.clear();
  w6fonttableread = 0;
  clearfontcharsets6();
  numstds6 = 0;
  hasdropcap6 = newcharstyle6 = 0;
  charstyleistd6 = 0;
}

int16_t getwrdstyles6() {
  clearw6styles();
  if (size6[0] > 0 && size6[0] <= (1 << 24)) {
    stsh6.assign(size_t(size6[0]), 0);
    int32_t got = readdata6(offset6[0], size6[0], stsh6.data());
    stsh6.resize(size_t(got));
  }
  if (fserr) return fserr;
  stsh6view s{stsh6.data(), int32_t(stsh6.size())};
  // The count is signed: a stored 0xFFFF reads as -1 and gives no styles.
  numstds6 = s.cstd() < 0 ? 0 : s.cstd();
  stylesheetlist6.assign(size_t(numstds6), nullptr);
  stylepara6.assign(size_t(numstds6), 0);
  building6.assign(size_t(numstds6), 0);
  for (int16_t i = 0; i < numstds6 && !fserr; ++i)
    if (!stylesheetlist6[size_t(i)]) buildwordstyle6(i);
  hasdropcap6 = 0;
  return fserr;
}
