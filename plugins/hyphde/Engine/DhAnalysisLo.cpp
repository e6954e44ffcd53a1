// Analysis of engine languages 3 and 5: a prefix at the word start, then
// vowel and consonant runs from the vowel and consonant tables, and the
// word end.
#include <initializer_list>

#include "hyphde/DhHyph.h"

namespace dict {

// Marks breaks by alternating three steps under DHLOG: DHVOS looks for a prefix at the word start,
// DHVOL works through a vowel run and DHCOL through the consonant run behind it. They share b1 as
// the reading position, ltr as the letter under test and vsk as a flag that lets an earlier break
// win over a new one. Return codes pick the next step, with 9 ending the walk. The last part of
// DHLOG then clears breaks inside suffixes and too near the ends.
int DHSPC() {
  b1 = tp1 + 1;
  tp1 = b1 - 1;
  if (tp1 >= 1) {
    rc = 1;
    garb = 0;
    sb1 = 0;
    if (hynr == 3 && stk == -1) {
      DHHYPLO(tp1);
      rc = 0;
    }
    if (tp2 > eow) return 9;
    vsk = rc;
    return rc;
  }
  vsk = 1;
  b1 = 2;
  return 0;
}

// Does its lookup only while b1 is at the word start; further on it just records b1 in tpv and
// answers 0. An entry of strength 1 counts only if it uses up the whole segment.
int DHVOS() {
  tpv = b1;
  if (b1 > 1) return 0;
  const int left = DHRLC();
  if (left < 2) return 9;
  if (left == 2) return 0;
  tp1 = b1 - 1;
  vorru = 1;
  if (DHTLUP(pref) == 2 && !(stk == 1 && tp2 <= eow)) return DHSPC();
  b1 = tpv;
  return 0;
}

int DHVOL() {
  for (int guard = 0; guard < 4 * kSegment; ++guard) {
    if (DHCVOW() == 1) return 9;
    vorru = 1;
    ltr = sb1;
    voss = vovs;
    if (vovs > 1 && sb1 > 1 && Code(sb1 - 1) == letq) {
      b1 = garb + 1;
      return 2;
    }
    bool nextRun = false;
    for (;;) {
      tp1 = 0;
      b1 = ltr;
      if (DHTLUP(vowtb) != 2) {
        ++ltr;
      } else {
        // Number of letters the entry covered. An entry of one letter without a mark lets language
        // 3 go on through the run; a longer one ends it.
        const int matched = tp2 - tpa;
        if (tp1 > 0 && stk == 0) vsk = 0;
        if (stk == 1) {
          b1 = garb + 1;
          vsk = 1;
          nextRun = true;
          break;
        }
        if (hynr == 3 && stk == -1) {
          b1 = garb + 1;
          vsk = 0;
          nextRun = true;
          break;
        }
        bool counted = false;
        if (tp1 == 0) {
          ++ltr;
          counted = matched == 1;
        } else {
          // Goes on behind the break: a mark on letter 4 makes 5 the next vowel tested.
          ltr = tp1 + 1;
        }
        if (!counted) {
          b1 = ltr;
          if (hynr == 3) {
            vsk = 0;
            return 2;
          }
        }
      }
      if (--vovs <= 0) {
        b1 = garb + 1;
        if (voss > 1) vsk = 0;
        return 2;
      }
    }
    if (!nextRun) break;
  }
  return 9;
}

// Settles the break in front of letter ltr after a consonant lookup. Answers 0 for the vowel step,
// 9 for the end, 1 to keep searching the run and 2 for a break that stands.
int HYPPST() {
  if (tp1 > 0 && stk == 0) return 2;
  if (stk == 1) {
    if (b1 <= eow) {
      if (tp1 > 0) DHHYPLO(tp1);
      return 1;
    }
    if (tp1 > 0) return 2;
  }
  const int marked = tp1;
  int answer;
  tp1 = ltr - 2;
  sb1 = b1 - 1;
  // Breaks after ltr - 2 and ltr - 1 would enclose one letter. With ltr = 6 and a mark on 4, a set
  // vsk keeps 4 and adds nothing; otherwise 4 is cleared and 5 is marked.
  if (tp1 >= 1 && (hb[tp1] & 0x80) && vsk) {
    b1 = garb + 1;
    vsk = 0;
    answer = 0;
  } else {
    if (tp1 >= 1 && (hb[tp1] & 0x80)) DHHYPLO(tp1);
    DHHYPST(ltr - 1);
    answer = 2;
  }
  if (marked > 0) tp1 = marked;
  if (ltr < garb) {
    if (hynr == 3 && stk == -1) {
      DHHYPLO(tp1);
      answer = 0;
    }
  } else if (garb == eow) {
    answer = 9;
  }
  return answer;
}

int DHCOL() {
  if (DHCCON() != 2) return 9;
  ltr = sb1;
  vorru = 1;
  while (vovs > 0) {
    stk = 0;
    tp1 = 0;
    b1 = ltr;
    if (DHTLUP(contb) == 2 || (b1 = ltr, DHTLUP(contbx) == 2)) {
      const int r = HYPPST();
      if (r == 0) return 0;
      if (r == 9) return 9;
      if (r == 2) {
        vsk = 1;
        b1 = tp1 + 1;
        return 1;
      }
    }
    ++ltr;
    --vovs;
  }
  b1 = garb;
  if (DHRLC() > 2) {
    for (int at : {garb, garb + 1}) {
      b1 = at;
      const int r = DHVOS();
      if (r != 0 && b1 > tpv) return r;
    }
  }
  // No table entry settled the run, so the break goes in front of its last consonant: garb = 7
  // puts it after letter 6.
  b1 = garb;
  tp1 = 0;
  ltr = garb;
  if (HYPPST() == 0) return 0;
  vsk = 0;
  b1 = tp1 + 1;
  return 1;
}

int DHLOG() {
  DHHYPLO(eow);
  int guard = 8 * kSegment;
prefix:
  if (--guard < 0) goto end;
  nozw = b1 - 1;
  for (;;) {
    const int r = DHVOS();
    if (r == 9) goto end;
    if (r != 1 || --guard < 0) break;
  }
vowels:
  if (--guard < 0) goto end;
  switch (DHVOL()) {
    case 1: goto prefix;
    case 9: goto end;
    default: break;
  }
  switch (DHCOL()) {
    case 0: goto vowels;
    case 1: goto prefix;
    default: goto end;
  }
end:
  vorru = -1;
  if (hynr == 3) {
    // The segment end is marked for a moment so that the suffix scan starts there; it has to be
    // cleared again below.
    DHHYPST(eow);
    for (int p = eow; p >= 3;) {
      if (!(hb[p] & 0x80)) {
        --p;
        continue;
      }
      e1 = p;
      // Strength 0 is accepted only at the segment end. Marks inside the suffix go, while one in
      // front of it stays and is examined next.
      if (DHTLUP(sufnh) == 2 && (p == eow || stk != 0)) {
        for (int q = e1 + 1; q < p; ++q) DHHYPLO(q);
        p = e1;
        continue;
      }
      --p;
    }
  }
  vorru = 1;
  DHHYPLO(eow);
  if (vs > 1) DHHYPLO(1);
  if (ns > 1) DHHYPLO(eow - 1);
  return 0;
}

}  // namespace dict
