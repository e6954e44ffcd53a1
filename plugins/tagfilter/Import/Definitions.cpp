// Definitions met in a tagged file: style sheets (from a definition line,
// or from Normal for a name that is used before it is defined), colours and
// H&J sets. Existing definitions always win.
#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "Import/ImportState.h"
#include "glue/TextHelpers.h"

namespace tagimport {

namespace {

// These three bits are cleared in each record before it is added, since a record may start as a
// copy of an existing style and would bring that style's flags along.
constexpr uint8_t kHeadFlags = 0x80 | 0x40 | 0x20;

// Style records hold their names as the style group does: zero-terminated,
// at most 63 characters.
void SetName(unsigned char* dst, const unsigned char* name) {
  // Clearing all 64 bytes and copying at most 63 guarantees the terminating zero and leaves
  // nothing of a longer earlier name.
  std::memset(dst, 0, 64);
  std::memcpy(dst, name + 1, std::min<uint8_t>(name[0], 63));
}

// A record's name against a length-prefixed one.
bool SameName(const unsigned char* record, const unsigned char* b) {
  unsigned char x[256], y[256];
  // Both names are cut to 63 characters, so a longer name in the file still matches the shortened
  // one that SetName stored. The comparison ignores case but not accents.
  x[0] = uint8_t(strnlen(reinterpret_cast<const char*>(record), 63));
  std::memcpy(x + 1, record, x[0]);
  y[0] = std::min<uint8_t>(b[0], 63);
  std::memcpy(y + 1, b + 1, y[0]);
  return EqualString(x, y, false, true);
}

bool SamePString(const unsigned char* a, const unsigned char* b) { return EqualString(a, b, false, true); }

// Adds a style sheet to the document: its 0-based number, or -1.
int16_t Create(ImportState& st, const void* record, size_t size, bool para) {
  // The host gets the record in a temporary handle, which is disposed of here whether or not the
  // style was accepted. Only accepted styles are counted in stylsdef.
  Handle h = nullptr;
  if (PtrToHand(record, &h, Size(size))) return -1;
  int16_t position = -1;
  int32_t ok = ad::adstyle_1840(&position, h, int16_t(para ? 1 : 0));
  DisposeHandle(h);
  if (!ok) return -1;
  ++st.stylsdef;
  return position;
}

// Skips to the end of the line (a ':' carries it over a CR).
void SkipLine(ImportState& st) {
  while (st.tag_count > 0 && cur(st) != 13) {
    if (cur(st) == ':' && !adv(st)) return;
    if (!adv(st)) return;
  }
}

// Stops on either byte without passing it, and also at the end of the data, so callers have to
// check where they ended up.
void SkipTo(ImportState& st, uint8_t a, uint8_t b) {
  while (st.tag_count > 0 && cur(st) != a && cur(st) != b)
    if (!adv(st)) return;
}

}  // namespace

// Searches only the lists collected in append mode, not the document. Returns 0 when the name is
// there and 1 when it is not; number is 1-based and is left untouched for a missing name.
int16_t styleundefined(ImportState& st, const unsigned char* name, bool ispara, int16_t* number) {
  if (ispara) {
    for (size_t i = 0; i < st.pstylehndl.size(); ++i)
      if (SameName(st.pstylehndl[i].head.name, name)) {
        if (number) *number = int16_t(i + 1);
        return 0;
      }
  } else {
    for (size_t i = 0; i < st.cstylehndl.size(); ++i)
      if (SameName(st.cstylehndl[i].head.name, name)) {
        if (number) *number = int16_t(i + 1);
        return 0;
      }
  }
  return 1;
}

// Kind 2 makes a character style from Normal, kind 1 a paragraph style from Normal, and any other
// kind reads a definition line: names first, then the tag. New styles go into the document, or
// into the two lists in append mode.
int16_t defstyle(ImportState& st, unsigned char* name, int16_t kind, adreadrec* rec) {
  // From here the two flags say which kinds of style still have to be created under this name. One
  // that stays false means that the style exists already.
  st.parastyle = st.textstyle = false;
  unsigned char newchar[256];
  // The name for the character style. The third quoted name on the line can replace it.
  std::memcpy(newchar, name, size_t(name[0]) + 1);
  int16_t i = 0;
  if (!st.appendinfo) {
    parastylerec p{};
    if (getstylebyname2(name, &p, &i, true)) releasetabs(p.tabs);
    else st.parastyle = true;
    txtstylerec c{};
    if (!getstylebyname2(name, &c, &i, false)) st.textstyle = true;
    else if (kind == 0) st.thetextstyle = c;
  } else {
    if (styleundefined(st, name, true, nullptr)) {
      // The working attributes go back to the defaults whatever the kind; the kind decides only
      // whether the flag is set.
      st.currpara = st.defaultparastyle.paragraph;
      if (kind != 2) st.parastyle = true;
    }
    if (styleundefined(st, name, false, nullptr)) {
      st.currtext = st.defaulttextstyle.attributes;
      if (kind != 1) st.textstyle = true;
    }
  }
  if (kind == 2) {
    if (!st.textstyle) return 0;
    st.thetextstyle = st.defaulttextstyle;
    SetName(st.thetextstyle.head.name, name);
    st.thetextstyle.head.hostflags &= uint8_t(~kHeadFlags);
    // The number is not passed back. CharStyle finds it by looking the name up again.
    if (!st.appendinfo) Create(st, &st.thetextstyle, sizeof st.thetextstyle, false);
    else st.cstylehndl.push_back(st.thetextstyle);
    return 0;
  }
  if (kind == 1) {
    if (!st.parastyle) return 0;
    // copynormalpara overwrites the record, so the tabs of the previous definition have to be
    // released first.
    releasetabs(st.theparastyle.tabs);
    copynormalpara(st, &st.theparastyle);
    SetName(st.theparastyle.head.name, name);
    st.theparastyle.head.hostflags &= uint8_t(~kHeadFlags);
    if (!st.appendinfo) {
      Create(st, &st.theparastyle, sizeof st.theparastyle, true);
    } else {
      st.pstylehndl.push_back(st.theparastyle);
      st.theparastyle.tabs.tabs = nullptr;  // the list's now
    }
    return 0;
  }
  // Both styles exist, so the whole line is passed over unread and the existing ones stay as they
  // are.
  if (!st.parastyle && !st.textstyle) {
    SkipLine(st);
    return 0;
  }
  // The quoted names before the tags.
  int names = 0;
  bool charbased = false, charcreated = false;
  // Index of the entry this line adds to fixnexthndl, or -1. It is needed further down to fill in
  // the number or to drop the entry.
  int fixup = -1;
  unsigned char n[256];
  // The quoted names count by position: based-on style, next style, character style, and the style
  // that the character style is based on.
  while (st.tag_count > 0 && cur(st) != '@' && cur(st) != '<' && cur(st) != 13) {
    if (!isquote(cur(st))) {
      if (!adv(st)) break;
      continue;
    }
    // An empty or unreadable name still takes up its position, so that the names after it keep
    // their meaning.
    if (!getname(st, n, 255)) n[0] = 0;
    ++names;
    if (names == 1) {
      int16_t k = 0;
      bool found = false;
      if (!st.appendinfo) {
        parastylerec p{};
        found = n[0] && getstylebyname2(n, &p, &k, true);
        if (found) {
          releasetabs(st.theparastyle.tabs);
          // The whole record is taken as the starting point, so whatever the tag does not set is
          // inherited. Its tabs move along with it and are therefore not released here.
          st.theparastyle = p;
          st.theparastyle.head.basedon = int16_t(k + 1);
        }
      } else if (n[0] && !styleundefined(st, n, true, &k)) {
        found = true;
        st.theparastyle.head.basedon = k;
      }
      if (!found) {
        releasetabs(st.theparastyle.tabs);
        copynormalpara(st, &st.theparastyle);
        st.theparastyle.head.basedon = 0;
      }
    } else if (names == 2) {
      // While the line is read, -1 means no next style, 0 the style itself, and a positive value a
      // 1-based style number.
      st.theparastyle.head.nextstyle = -1;
      if (n[0]) {
        int16_t k = 0;
        parastylerec p{};
        // Has to be tested by name, as the style being defined has no number yet.
        if (SamePString(n, name)) {
          st.theparastyle.head.nextstyle = 0;
        } else if (!st.appendinfo && getstylebyname2(n, &p, &k, true)) {
          releasetabs(p.tabs);
          st.theparastyle.head.nextstyle = int16_t(k + 1);
        } else if (st.appendinfo && !styleundefined(st, n, true, &k)) {
          st.theparastyle.head.nextstyle = k;
        } else {
          fixnext f{};
          std::memcpy(f.name, n, size_t(n[0]) + 1);
          // In append mode the list's present size is the 0-based place this style will get. For
          // the document the place is known only after Create and is filled in then.
          f.number = int16_t(st.appendinfo ? st.pstylehndl.size() : 0);
          st.fixnexthndl.push_back(f);
          fixup = int(st.fixnexthndl.size()) - 1;
        }
      }
    } else if (names == 3) {
      if (!n[0]) {
        st.theparastyle.charstyle = -2;
      } else {
        int16_t k = 0;
        txtstylerec c{};
        if (!st.appendinfo && getstylebyname2(n, &c, &k, false)) {
          st.theparastyle.charstyle = int16_t(k + 1);
          // The paragraph style refers to an existing character style, so none has to be created.
          st.textstyle = false;
        } else if (st.appendinfo && !styleundefined(st, n, false, &k)) {
          st.theparastyle.charstyle = k;
          st.textstyle = false;
        } else {
          // The character style is not known yet and will be created under this name from the same
          // tag.
          std::memcpy(newchar, n, size_t(n[0]) + 1);
          st.textstyle = true;
        }
      }
    } else if (names == 4 && n[0]) {
      int16_t k = 0;
      txtstylerec c{};
      if (!st.appendinfo && getstylebyname2(n, &c, &k, false)) {
        st.thetextstyle = c;
        st.thetextstyle.head.basedon = int16_t(k + 1);
        charbased = true;
      } else if (st.appendinfo && !styleundefined(st, n, false, &k)) {
        st.thetextstyle.head.basedon = k;
        charbased = true;
      }
    }
  }
  if (names == 0) {
    st.theparastyle.head.basedon = 0;
    st.theparastyle.head.nextstyle = -1;
    st.theparastyle.charstyle = -2;
  } else if (names == 1) {
    st.theparastyle.head.nextstyle = -1;
    st.theparastyle.charstyle = -2;
  } else if (names == 2) {
    st.theparastyle.charstyle = -2;
  }
  SkipTo(st, '<', 13);
  if (st.textstyle) {
    // A style based on another keeps the attributes loaded for it; every other one starts from the
    // default.
    if (!charbased) st.thetextstyle = st.defaulttextstyle;
    SetName(st.thetextstyle.head.name, newchar);
  }
  // ParagraphTag sets this again at the first paragraph item. A tag with only character items,
  // such as B, therefore makes no paragraph style, whereas one with *L does.
  st.parastyle = false;
  if (st.tag_count > 0 && cur(st) != 13) {
    bool flag = false;
    if (int16_t e = decodetags(st, rec, &flag, true)) return e;
  }
  if (st.parastyle) {
    SetName(st.theparastyle.head.name, name);
    // The character attributes are inside the paragraph style itself, so a separate character
    // style is not created.
    if (st.theparastyle.charstyle == -2) st.textstyle = false;
  }
  int16_t charnumber = 0;
  if (st.textstyle) {
    st.thetextstyle.head.hostflags &= uint8_t(~kHeadFlags);
    if (!st.appendinfo) {
      // The character style is created first because the paragraph style has to store its number.
      // Create returns a 0-based position, hence the 1 added below.
      int16_t pos = Create(st, &st.thetextstyle, sizeof st.thetextstyle, false);
      if (pos >= 0) charnumber = int16_t(pos + 1), charcreated = true;
      else st.textstyle = false;
    } else {
      st.cstylehndl.push_back(st.thetextstyle);
      charnumber = int16_t(st.cstylehndl.size());
      charcreated = true;
    }
  }
  if (st.parastyle) {
    if (charcreated) st.theparastyle.charstyle = charnumber;
    st.theparastyle.paragraph.tabindex = -1;
    st.theparastyle.head.hostflags &= uint8_t(~kHeadFlags);
    // The paragraph record also carries a copy of its character style's attributes, which has to
    // match the style it refers to.
    if (st.theparastyle.charstyle != -2) {
      txtstylerec c{};
      if (!st.appendinfo && fetchchar(st.theparastyle.charstyle, &c)) st.theparastyle.attributes = c.attributes;
      else if (st.appendinfo && st.theparastyle.charstyle > 0 &&
               size_t(st.theparastyle.charstyle) <= st.cstylehndl.size())
        st.theparastyle.attributes = st.cstylehndl[size_t(st.theparastyle.charstyle - 1)].attributes;
    }
    if (!st.appendinfo) {
      int16_t pos = Create(st, &st.theparastyle, sizeof st.theparastyle, true);
      // If creation failed this is -1, and updateparastyles passes over the entry.
      if (fixup >= 0) st.fixnexthndl[size_t(fixup)].number = pos;
    } else {
      parastylerec r = st.theparastyle;
      // The list uses other codes than the reading above: 0 for the style itself becomes its own
      // 1-based number, and -1 for none becomes 0. With four styles in the list, the new one is
      // number 5.
      int16_t own = int16_t(st.pstylehndl.size() + 1);
      if (r.head.nextstyle == 0) r.head.nextstyle = own;
      else if (r.head.nextstyle == -1) r.head.nextstyle = 0;
      // The list entry needs tabs of its own, since the working record keeps its handle and
      // releases it at the next definition.
      r.tabs.tabs = copytabs(st.theparastyle.tabs);
      st.pstylehndl.push_back(r);
    }
  } else if (fixup >= 0) {
    // No paragraph style came of this line, so no next style has to be filled in later.
    st.fixnexthndl.erase(st.fixnexthndl.begin() + fixup);
  }
  if (st.tag_count > 0 && cur(st) == '>') adv(st);
  // A definition may be the last thing in the file, so reaching its end is not an error.
  return st.fserr == eofErr ? 0 : st.fserr;
}

// Fills in the next styles that were named before they were defined. It has to run after all
// definitions have been read; a name still unknown then leaves the style as it was stored.
void updateparastyles(ImportState& st) {
  for (const fixnext& f : st.fixnexthndl) {
    if (st.appendinfo) {
      int16_t k = 0;
      if (!styleundefined(st, f.name, true, &k) && size_t(f.number) < st.pstylehndl.size())
        st.pstylehndl[size_t(f.number)].head.nextstyle = k;
      continue;
    }
    // The paragraph style of this entry was never created.
    if (f.number < 0) continue;
    parastylerec p{};
    if (!getstylebyindex2(f.number, &p, true)) continue;
    parastylerec next{};
    int16_t k = 0;
    if (getstylebyname2(f.name, &next, &k, true)) {
      releasetabs(next.tabs);
      // The document lookup is 0-based and needs 1 added, while styleundefined in the branch above
      // already returns a 1-based number.
      p.head.nextstyle = int16_t(k + 1);
      ad::adstyle_1847(f.number, &p, 1);
    }
    releasetabs(p.tabs);
  }
}

// Walks through the host's colour classes and compares their names without regard to case. The
// class is written only when 1 is returned, and the walk ends after 256 classes at the latest.
int16_t GetColorClassID(const unsigned char* modelname, OSType* classid) {
  int guard = 0;
  for (OSType m = ad::adcc_246(); m && guard < 256; m = ad::adcc_247(m), ++guard) {
    uint8_t name[256] = {0};
    if (ad::adcc_249(m, 0, 256, name) && EqualString(name, modelname, false, true)) {
      *classid = m;
      return 1;
    }
  }
  return 0;
}

// Reads up to six components and leaves the closing > unread. Components not given keep the
// caller's values, so the array has to be zeroed beforehand.
bool GetColorComp(ImportState& st, uint16_t components[6]) {
  for (int i = 0; i < 6; ++i) {
    Fixed v = 0;
    if (!buf2fixed(st, 12, &v)) return false;
    // The raw 16.16 value is used as a 16-bit fraction: 0.5 is 0x8000 and stays so, while 1.0 is
    // 0x10000 and is cut to 0xFFFF.
    components[i] = uint16_t(std::clamp<Fixed>(v, 0, 0xFFFF));
    if (cur(st) == '>') return true;
    if (cur(st) != ',') return false;
    if (!adv(st)) return false;
  }
  return st.tag_count > 0;
}

// Reads the model name, the spot part, the library part and the components in this fixed order.
// Returns 1 when the colour was set up and 0 otherwise.
int16_t CreateColor(ImportState& st, const unsigned char* name) {
  if (!name[0]) return 0;
  SkipTo(st, '<', 13);
  if (cur(st) != '<' || !adv(st)) return 0;
  unsigned char model[256];
  if (!getname(st, model, 38) || !adv(st)) return 0;
  if (cur(st) == 'M' || cur(st) == 'm') {
    if (!adv(st, 6)) return 0;
    return CreateMultiInkColor(st, name);
  }
  // Passes the letter and its separator. The same step of two is used below when the spot or
  // library part holds just a single placeholder byte.
  if (!adv(st, 2)) return 0;
  bool spot = false;
  int16_t screen = 0;
  if (cur(st) == 'S' || cur(st) == 's') {
    spot = true;
    Fixed v = 0;
    if (!adv(st, 2) || !buf2fixed(st, 12, &v) || !adv(st)) return 0;
    screen = whole(v);
  } else if (!adv(st, 2)) {
    return 0;
  }
  bool library = false;
  Fixed lib1 = 0, lib2 = 0;
  unsigned char libmodel[256];
  if (cur(st) == 'B' || cur(st) == 'b') {
    library = true;
    if (!adv(st, 2) || !buf2fixed(st, 12, &lib1) || !adv(st) || !buf2fixed(st, 12, &lib2) || !adv(st)) return 0;
    if (!getname(st, libmodel, 38) || !adv(st)) return 0;
  } else if (!adv(st, 2)) {
    return 0;
  }
  uint16_t comps[6] = {0, 0, 0, 0, 0, 0};
  if (!GetColorComp(st, comps)) return 0;
  Handle list = ad::adcolor_343();
  if (!list) return 0;
  OSType main = 0, libclass = 0;
  bool mainfound = GetColorClassID(model, &main) && ad::adcc_239(main);
  colorblock block{}, libblock{};
  // For a library colour the components belong to the library's model. The main model's values are
  // then worked out from the two library numbers; if the main model is not available, the
  // library's own values serve as the main ones.
  if (library) {
    if (!GetColorClassID(libmodel, &libclass) || !ad::adcc_239(libclass)) return 0;
    if (!ad::adcc_274(libclass, comps, &libblock)) return 0;
    if (mainfound) {
      if (!ad::adcc_299(libclass, whole(lib1), whole(lib2), main, &block)) return 0;
    } else {
      block = libblock;
      main = libclass;
    }
  } else {
    if (!mainfound || !ad::adcc_274(main, comps, &block)) return 0;
  }
  // All reading and model lookups are done before this point, so a tag that cannot be read returns
  // before the colour list is touched.
  int16_t c = ad::adcolor_364(list, 0);
  if (c == -4 || !ad::adcolor_371(list, c, 0, name)) return 0;
  if (!ad::adcolor_373(list, c, 1, main, &block)) return 0;
  if (library && !ad::adcolor_373(list, c, 2, libclass, &libblock)) return 0;
  ad::adcolor_385(list, c, int16_t(1), uint8_t(spot));
  if (spot) {
    uint8_t halftone[24] = {0};
    std::memcpy(halftone, &screen, 2);
    ad::adcolor_383(list, c, halftone);
  }
  if (cur(st) == '>') adv(st);
  return 1;
}

// Expects the cursor on the first ink's name. Each ink gives its name, a model name, a letter and
// a shade, and is added to the colour as soon as it has been read.
int16_t CreateMultiInkColor(ImportState& st, const unsigned char* name) {
  Handle list = ad::adcolor_343();
  if (!list) return 0;
  int16_t c = ad::adcolor_364(list, 0);
  if (c == -4 || !ad::adcolor_371(list, c, 0, name) || !ad::adcolor_404(list, c, 2)) return 0;
  for (int guard = 0; guard < 64 && st.tag_count > 0; ++guard) {
    unsigned char ink[256], model[256];
    if (!getname(st, ink, 38) || !adv(st) || !getname(st, model, 38) || !adv(st)) return 0;
    uint8_t how = cur(st);
    Fixed shade = 0;
    if (!adv(st, 2) || !buf2fixed(st, 12, &shade)) return 0;
    int16_t inkcolor = -4;
    // With C the ink is found by its name in the document's colours. With any other letter a
    // number follows the shade, and the ink is looked up by it in the named model.
    if (how == 'C' || how == 'c') {
      inkcolor = ad::adcolor_363(list, ink, 0);
    } else {
      Fixed number = 0;
      OSType m = 0;
      if (!adv(st) || !buf2fixed(st, 12, &number) || !GetColorClassID(model, &m) || !ad::adcc_239(m)) return 0;
      inkcolor = ad::adcolor_416(m, whole(number));
    }
    if (inkcolor == -4) return 0;
    // The host's entry holds the colour at byte 0, the ink at byte 2 and the shade at byte 4; the
    // remaining bytes are zero.
    uint8_t entry[28] = {0};
    std::memcpy(entry, &c, 2);
    std::memcpy(entry + 2, &inkcolor, 2);
    std::memcpy(entry + 4, &shade, 4);
    if (!ad::adcolor_411(list, c, entry)) return 0;
    if (cur(st) == '>') {
      adv(st);
      return 1;
    }
    if (!adv(st)) return 0;
  }
  return 0;
}

// Reads a comma-separated list of up to fifteen values by position and adds it as an H&J set. An
// empty value leaves its field at zero.
int16_t definehandj(ImportState& st, const unsigned char* name) {
  hjrec h{};
  SkipTo(st, '<', 13);
  if (st.tag_count <= 0 || cur(st) == 13) return 0;
  // Turns false when the data ends inside the tag. Such a half-read set is not stored.
  bool complete = adv(st);
  if (complete) h.hjflag1 = cur(st) != '0';
  int value = 1;
  while (complete && st.tag_count > 0 && cur(st) != '>' && cur(st) != 13) {
    // Also passes over whatever a value's reader left behind, so each value starts right after its
    // comma.
    if (cur(st) != ',') {
      if (!adv(st)) complete = false;
      continue;
    }
    if (!adv(st)) {
      complete = false;
      break;
    }
    ++value;
    if (value > 15) continue;  // values past the fifteenth are passed over
    if (value == 2 || value == 8) {
      bool on = cur(st) != '0';
      if (value == 2) h.hjflag2 = on;
      else h.sethjflag3(on);
      continue;
    }
    Fixed v = 0;
    bool ok = buf2fixed(st, 12, &v);
    if (st.tag_count > 0 && cur(st) == '%') {
      // Rounded: a whole percentage comes back as the value it was written from.
      if (value >= 9 && value <= 14) v = Fixed(v >= 0 ? (int64_t(v) + 50) / 100 : -((-int64_t(v) + 50) / 100));
      if (!adv(st)) complete = false;
    }
    if (!ok) continue;
    // Values 3 to 6 are stored through one pointer and rely on the four byte fields lying next to
    // each other. Of the pairs, values 9, 11 and 13 are stored less 1.0, so the 72090 from 110%
    // becomes 6554.
    if (value >= 3 && value <= 6) (&h.hjbyte1)[value - 3] = uint8_t(whole(v));
    else if (value == 7) h.hjvalue1 = v;
    else if (value >= 9 && value <= 14) h.hjpairs[value - 9] = (value - 9) % 2 == 0 ? v - 0x10000 : v;
    else if (value == 15) h.hjvalue2 = v;
  }
  if (!st.appendinfo && complete) {
    hjrec found{};
    int16_t number = 0;
    // A set of this name that already exists stays as it is, and the values just read are dropped.
    if (!ad::adhandj_910(name, &found, &number)) {
      unsigned char cut[64];
      // The buffer holds the length byte and 63 characters, so a longer name is cut.
      cut[0] = std::min<uint8_t>(name[0], 63);
      std::memcpy(cut + 1, name + 1, cut[0]);
      ad::adnumstr_1093(h.name, cut);
      Handle rec = nullptr;
      if (!PtrToHand(&h, &rec, sizeof h)) {
        ad::adhandj_913(&number, rec);
        DisposeHandle(rec);
      }
    }
  }
  return st.fserr == eofErr ? 0 : st.fserr;
}

}  // namespace tagimport
