// Table lookup, the first-letter index, letter units and the pair matrix.
#include "hyphde/DhHyph.h"

namespace dict {

// Matches letters against the packed tables and turns hits into break marks. DHTLUP asks DHTABI
// for the table and a starting offset, compares entries letter by letter, and on a hit marks hb,
// moves the reading position and has the match graded. vorru gives the direction: positive reads
// on from b1, negative reads back from e1. DHBUST uses the same lookup to sort two neighbouring
// units into classes and asks a bit matrix where the break belongs. The results stay in globals,
// so callers save what a further lookup would overwrite.
unsigned char hb[kSegment];
int e1 = 0, vorru = 1, tabl = 0, stk = 0, tpl = 0, tp1 = 0, tp2 = 0, inst = 0, ch = 0;
int llist[25];
int sb1 = 0, voss = 0, nozw = 0, tpv = 0, vemx = 0, lpuc = 0, fpuc = 0, vsk = 0, zw1 = 0, zw2 = 0;
int sws1 = 0, sws2 = 0, zwb1 = 1, zwb2 = 0, w2 = 0, w4 = 0, w5 = 0, w6 = 0;
int hend = 0, hendx = 0;

namespace hy {
const unsigned char* tbptr = nullptr;
int tp = 0;
}  // namespace hy

namespace {

// The table bytes end at the table file's end; a table without its 0xFF
// ends there too.
const unsigned char* TableEnd() { return tballa ? tballa + tbalen : nullptr; }

bool Inside(const unsigned char* t) {
  return tballa && t >= tballa && t < TableEnd();
}

// Reads outside the table file give 0xFF, which is both an entry head and the end mark, so the
// scanning loops stop there.
unsigned char At(const unsigned char* t, int off) {
  const unsigned char* b = t + off;
  return Inside(b) ? *b : 0xFF;
}

bool Present(int table) {
  if (table < 0 || table >= kTables) return false;
  const unsigned char* t = tad[table];
  return t && t != reinterpret_cast<unsigned char*>(NULP) && Inside(t);
}

int NextHead(const unsigned char* t, int off) {
  while (At(t, off) < 0x40) ++off;
  return off;
}

}  // namespace

void DHGETL(int p) { ch = Code(p); }
int DHTVOW(int p) { return Vowel(p) ? 1 : 2; }
int DHRLC() { return eow - b1 + 1; }
int DHTBIT(int p, int n) { return p >= 0 && p < kSegment && n >= 0 && n < 8 ? (hb[p] >> n) & 1 : 0; }

// Builds one index row: r[L] is the offset of the first entry starting with letter L, 255 if there
// is none. r[0] tells how to read the row: 255 means no index, otherwise it is the first letter
// whose offset was stored 255 too low. An entry for letter 12 at offset 300 is stored as 45 with
// r[0] = 12, and the lookup adds 255 again.
void DHGTE(int table, int row) {
  unsigned char* r = tix[row];
  if (!Present(table)) {
    r[0] = 255;
    return;
  }
  const unsigned char* t = tad[table];
  r[0] = 33;
  int sub = 0, last = 0;
  bool wildcard = false;
  for (int off = 0; At(t, off) != 0xFF; off = NextHead(t, off + 1)) {
    const int c = At(t, off) & 0x1F;
    if (c == 0 || c == 31) wildcard = true;
  }
  int pos = NextHead(t, 0);
  for (int L = 1; L <= 30; ++L) {
    while (At(t, pos) != 0xFF && (At(t, pos) & 0x1F) < L) pos = NextHead(t, pos + 1);
    if (At(t, pos) == 0xFF || (At(t, pos) & 0x1F) != L) {
      r[L] = 255;
      continue;
    }
    int o = pos - sub;
    if (sub == 0 && o >= 255) {
      sub = 255;
      o -= 255;
      r[0] = static_cast<unsigned char>(L);
    }
    // A second wrap is not represented: the earlier offset only lengthens
    // the search.
    if (o >= 255) o = last;
    r[L] = static_cast<unsigned char>(o);
    last = o;
  }
  // Heads with code 0 or 31 fit many letters and would be missed by a jump to one letter, so such
  // a table is searched from its start.
  if (wildcard) r[0] = 255;
}

int DHTABI(int table) {
  const int p = vorru > 0 ? b1 : e1;
  int t = table, letter;
  if (table == 0) {
    t = Code(p) - 1;
    if (t < 0 || t > 30) return 1;
    // Table 0 stands for the table chosen by the first letter, so matching begins at the second
    // one.
    b1 = p + 1;
    letter = Code(p + 1);
  } else {
    letter = Code(p);
  }
  if (!Present(t)) return 1;
  hy::tbptr = tad[t];
  hy::tp = 0;
  const int row = static_cast<unsigned char>(tiz[t]);
  if (row > 0 && row < tixz && letter >= 1 && letter <= 30) {
    unsigned char* r = tix[row];
    if (r[0] == 0) DHGTE(t, row);
    if (r[0] != 255) {
      int o = r[letter];
      if (o == 255) return 1;
      if (letter >= r[0]) o += 255;
      hy::tp = o;
    }
  }
  return 2;
}

int DHTLUP(int table) {
  tabl = table;
  tpa = vorru > 0 ? b1 : e1;
  if (DHTABI(table) != 2) {
    stk = 0;
    return 1;
  }
  const int start = vorru > 0 ? b1 : e1;
  const unsigned char* t = hy::tbptr;
  // An indexed offset may fall inside an entry, so the search first moves to the next head. The
  // first complete match wins, which makes the order of entries significant.
  for (int off = NextHead(t, hy::tp); At(t, off) != 0xFF; off = NextHead(t, off + 1)) {
    stk = (At(t, off) >> 6) - 2;
    tpl = 0;
    llist[0] = 0;
    inst = 0;
    int q = start;
    for (int o = off;; ++o) {
      const unsigned char byte = At(t, o);
      const int code = byte & 0x1F;
      const int letter = q >= 1 && q <= eow ? Code(q) : -1;
      const bool match = letter >= 0 && (code == letter || (code == 0 && letter <= hvow) ||
                                         (code == 31 && letter > hvow));
      if (!match) {
        // Entries are taken as sorted by first letter: once a head code is above the letter, no
        // later entry is tried.
        if (letter >= 0 && code > letter && !inst) {
          stk = 0;
          return 1;
        }
        break;
      }
      inst = 1;
      // Marks are collected first and reach hb only after a full match. Bytes 0xA5, 0x0C at b1 = 4
      // match codes 5 and 12, give stk 0, mark letter 4 and leave b1 = 6.
      if ((byte & 0x20) && tpl < 24) llist[tpl++] = q;
      llist[tpl] = 0;
      q += vorru;
      const bool ends = At(t, o + 1) >= 0x40;
      if (ends) {
        if (vorru > 0) b1 = q;
        else e1 = q;
        tp2 = q;
        for (int i = 0; i < tpl; ++i) {
          hb[llist[i]] |= 0x80;
          tp1 = llist[i];
        }
        DHQUAL(2, 0);
        return 2;
      }
      if (q < 1 || q > eow) break;
    }
  }
  stk = 0;
  return 1;
}

void DHNXLT(int table) {
  if (DHTLUP(table) == 2) return;
  if (vorru > 0) ++b1;
  else --e1;
}

int DHBSTA(int group) {
  const int saved = stk;
  int cls;
  if (vorru < 0) e1 = b1;
  if (DHTLUP(group) == 2) {
    // Strengths -1, 0 and 1 give classes 30, 31 and 32, while a single letter gives its code less
    // 1.
    cls = stk + 31;
    if (vorru < 0) b1 = e1;
  } else {
    cls = Code(b1) - 1;
    if (cls < 0) cls = 0;
    b1 += vorru;
  }
  stk = saved;
  return cls;
}

int DHBUST() {
  if (!Present(dhmax1) || (vorru < 0 && !Present(dhmax2))) return 0;
  const int matrix = vorru > 0 ? dhmax1 : dhmax2;
  const int group = vorru > 0 ? dhdrb1 : dhdrb2;
  const int start = b1;
  const int s1 = DHBSTA(group);
  const int mid = b1;  // first letter beyond the first unit
  int result = 0;
  if (b1 >= 1 && b1 <= eow) {
    const int s2 = DHBSTA(group);
    // A row has five bytes, one bit for each first class. s1 = 10 and s2 = 3 give byte 16 and bit
    // 5.
    const int index = s1 / 8 + 5 * s2;
    result = (At(tad[matrix], index) >> (7 - s1 % 8)) & 1;
    if (index >= 165) result = 0;
  }
  int at;
  if (result == 1) {
    stk = 0;
    vsk = 0;
    // A set bit moves the break past the first unit. Forward from letter 5 with a one-letter unit,
    // the break follows 5; with a clear bit it follows 4.
    at = vorru > 0 ? mid - 1 : mid;
  } else {
    at = vorru > 0 ? start - 1 : start;
  }
  b1 = at;
  // A break that is already in the right place is left alone, because clearing it would also erase
  // its grade.
  if (b1 != sb1 || tp1 != sb1) {
    DHHYPLO(sb1);
    DHHYPST(b1);
  }
  ++b1;
  return result;
}

int DHCVOW() {
  if (DHRLC() < 2) {
    vovs = 0;
    return 1;
  }
  for (int p = b1 > 0 ? b1 : 1; p < eow; ++p) {
    if (!Vowel(p)) continue;
    int q = p;
    while (q + 1 <= eow && Vowel(q + 1)) ++q;
    sb1 = p;
    garb = q;
    vovs = q - p + 1;
    return 2;
  }
  vovs = 0;
  return 1;
}

int DHCCON() {
  if (DHRLC() < 2) {
    vovs = 0;
    return 1;
  }
  for (int p = b1 > 0 ? b1 : 1; p <= eow; ++p) {
    if (Vowel(p)) continue;
    if (p == eow) {
      vovs = 0;
      garb = p - 1;
      return 1;
    }
    int q = p;
    while (q + 1 <= eow && Consonant(q + 1)) ++q;
    sb1 = p;
    garb = q;
    vovs = q - p + 1;
    // A run that reaches the last letter answers 1: no vowel follows that could start another
    // syllable.
    return q < eow ? 2 : 1;
  }
  vovs = 0;
  garb = eow;
  return 1;
}

}  // namespace dict
