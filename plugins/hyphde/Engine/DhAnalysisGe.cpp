// Analysis of engine languages 1, 11, 14, 15, 22 and 40: prefixes and
// stems, vowel and consonant runs, the syllable check of each new break,
// compound joints and the word end.
#include <initializer_list>

#include "hyphde/DhHyph.h"

namespace dict {

namespace {

// Sets and moves break marks in hb for one segment, steered by table lookups. DHGELOG is the
// driver: at b1 it tries a stem or prefix (DHGEVOS, DHGEVOP), then a vowel run (DHGEVOL) and a
// consonant run (DHGECOL), and their return codes choose the next step. b1 is the next letter to
// analyse, tp1 the break handled last and stk the strength of the last table entry. DHVEMI checks
// the piece before a break and can revise it, and DHENDR cleans up before grading.
bool In(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (v == s) return true;
  return false;
}

// The old mark goes first, so a move onto the same letter would still leave a break. The old grade
// is lost with it, and tp1 ends at the new position.
void MoveBreak(int from, int to) {
  DHHYPLO(from);
  DHHYPST(to);
}

}  // namespace

// Answers 2 when an entry fits at b1, leaving b1 just behind the break at tp1, and 1 when nothing
// fits. tpv holds the start tried last, so the same position is not looked up twice in a row.
int DHGEVOS() {
  if (DHRLC() < 3 || tpv == b1) return 1;
  tpv = b1;
  vorru = 1;
  if (In(hynr, {11, 14, 15, 22}) && DHTLUP(doko) == 2) {
    if (tp1 >= 1 && tp1 <= eow) hb[tp1] |= 0x40;
    stk = 1;
    zw1 = 1;
    goto step5;
  }
  if (DHTLUP(0) == 2) {
    if (tpv > 1 && Vowel(tpv)) zw1 = 1;
    goto step5;
  }
  // The lookup in table 0 may have moved b1 one letter on even though it failed, so the start is
  // restored.
  b1 = tpv;
  if (tpv <= 1 || Vowel(tpv)) return 1;
  DHNXLT(dhdrb1);
  if (Consonant(b1) || DHTLUP(inf) != 2) {
    --b1;
    if (DHTLUP(infm) != 2) {
      b1 = tpv;
      return 1;
    }
  }
  {
    b1 = tp1 + 1;
    // The backward step below runs another lookup, which overwrites stk; the strength of the entry
    // just found is still needed after it.
    const int saved = stk;
    if (zw2 == 0) {
      vorru = -1;
      e1 = tpv;
      const int before = e1;
      DHNXLT(dhdrb2);
      if (hynr == 11 && before - e1 > 1 && stk == 1) ++e1;
      vorru = 1;
      // The break goes in front of the consonant unit at tpv. With tpv = 6 and a two-letter unit
      // e1 becomes 4, so the break follows letter 4 and tpv becomes 5.
      DHHYPST(e1);
      tpv = e1 + 1;
      DHHYPLO(tpv);
      tp1 = b1 - 1;
    }
    stk = saved;
    if (stk == -1) {
      stk = 0;
      // For strength -1 a lets right behind the break is moved to the left part, unless letc and a
      // consonant follow it.
      if (tp1 < eow && Code(tp1) != lets && Code(tp1 + 1) == lets &&
          !(Code(tp1 + 2) == letc && Consonant(tp1 + 3))) {
        MoveBreak(tp1, tp1 + 1);
        stk = 1;
        goto step5;
      }
    }
    goto step6;
  }
step5:
  // The opposite case: lets, letc and a consonant stay together, so a break between lets and letc
  // moves in front of lets.
  if (tp1 + 1 == b1 && Code(tp1) == lets && Code(b1) == letc && Consonant(b1 + 1)) MoveBreak(tp1, tp1 - 1);
  b1 = tp1 + 1;
  if (stk == 1 && DHRLC() < 3) stk = 0;
step6:
  // A break here would leave the single letter tpv - 1 between two breaks.
  if (tpv > 2 && Vowel(tpv - 2) && hynr != 11) DHHYPLO(tpv - 2);
  vsk = 1;
  tpv = 1;
  return 2;
}

// Tries whether the consonants at b1 belong to the part before the break, with a stem starting
// later. Answers 1 when that works; otherwise it answers 2 with b1 back at its start.
int DHGEVOP() {
  if (zw2 || Vowel(b1)) return 2;
  sb1 = b1 - 1;
  const int v = sb1;
  vorru = 1;
  DHNXLT(dhdrb1);
  if (DHRLC() > 2 && Vowel(b1)) {
    garb = b1;
    bool go = true;
    if (DHTLUP(vovo) == 2) go = DHRLC() > 2 && (stk == 0 || Code(b1) != 18);
    if (go) {
      b1 = garb - 1;
      sb1 = v;
      vorru = -1;
      const int r = DHBUST();
      vorru = 1;
      if (r == 0) {
        bool mend = false;
        if (DHGEVOS() == 1) {
          mend = true;
        } else {
          nozw = b1;
          sb1 = tp1;
          if (DHBUST() == 1) {
            DHHYPLO(tp1);
            mend = true;
          } else {
            sws1 = stk;
            bool finish = true;
            if (stk == -1) {
              b1 = sb1;
              DHHYPLO(sb1);
              if (DHGEVOS() == 1) {
                DHHYPST(sb1);
              } else {
                stk = sws1;
                finish = false;
                mend = true;
              }
            }
            if (finish) {
              stk = 1;
              b1 = sb1 + 1;
              zw1 = sws1;
              zw2 = vsk;
              return 1;
            }
          }
        }
        // The trial failed, so its break is removed and the one after letter v is set again.
        if (mend) {
          DHHYPLO(garb - 1);
          DHHYPST(v);
        }
      }
    }
  }
  if (In(hynr, {1, 14, 15, 40}) && Vowel(v - 1) && v - 1 >= 1 && !(Grade(v - 1) & kExceptionBit)) DHHYPLO(v - 1);
  b1 = v + 1;
  return 2;
}

// Answers 1 at the end of the segment, 0 to go on with the consonant run and 2 when a break was
// handled. Vowels behind letq are skipped as a whole.
int DHGEVOL() {
  if (DHCVOW() == 1) return 1;
  if (sb1 > 1 && Code(sb1 - 1) == letq) {
    b1 = garb + 1;
    return 0;
  }
  // A lookup leaves tp1 alone when its entry carries no mark, so 0 here shows later whether the
  // entry set a break.
  tp1 = 0;
  b1 = sb1;
  vorru = 1;
  if ((vovs == 1 && hynr != 11) || DHTLUP(tbv1) != 2) goto A;
  if (stk == 0) {
    --b1;
    goto A;
  }
  if (hynr == 11 && stk == 1) {
    if (tp1 == 0) {
      if (Consonant(b1)) return 0;
      if (b1 > eow) return 1;
      DHHYPST(b1 - 1);
    } else {
      hb[tp1] |= 0x20;
    }
    goto step4;
  }
  goto step3;
A:
  if (DHRLC() < 3) return 1;
  if (DHTLUP(trvo1) != 2 && DHTLUP(trvo) != 2) return 0;
step3:
  if (Code(b1 - 1) == lets && (hb[b1 - 1] & 0x80) && Code(b1) == letc) MoveBreak(tp1, tp1 - 1);
step4:
  vsk = 1;
  // DHVEMI does lookups of its own and changes tp1. The last break is therefore saved, the first
  // one is checked, and analysis resumes behind the last.
  ltr = tp1;
  tp1 = llist[0];
  DHVEMI();
  tp1 = ltr;
  b1 = ltr + 1;
  return 2;
}

int DHGECOL() {
  if (DHCCON() != 2) return 1;
  b1 = sb1;
  voss = vovs;
  ltr = DHRLC();
  vorru = 1;
  while (ltr > 2) {
    nozw = b1;
    b1 = nozw + 1;
    if (DHTLUP(misk) == 2) goto F;
    b1 = nozw;
    nozw = nozw - 1;
    if (vovs == 1) {
      if (DHTLUP(misk0) == 2) goto F;
      break;
    }
    if (DHTLUP(Code(b1) < 24 ? misk1 : misk2) == 2) goto F;
    if (--vovs == 0) break;
    --ltr;
    ++b1;
  }
  goto step3;
F:
  if (stk == -1) {
    nozw = llist[0];
    ltr = tp1;
  } else if (stk == 0) {
    ltr = tp1;
  } else {
    ltr = nozw;
  }
  DHHYPST(nozw);
  DHVEMI();
  tp1 = ltr;
  nozw = ltr + 1;
  zw1 = 1;
  vsk = 1;
  DHVEMI();
  return 0;
step3:
  zw2 = vsk = stk = 0;
  if (voss == 2 && Code(sb1) == Code(garb)) {
    bool doubled = false;
    // With equal consonants at 4 and 5 the break normally follows 4. If doko matches backwards,
    // letter 5 gets 0x80 and 0x40 instead, and GradeSegment turns that into a break after 4 with
    // the letter repeated.
    if (hynr == 1 && b1 + 3 <= eow) {
      e1 = b1 + 3;
      vorru = -1;
      doubled = DHTLUP(doko) == 2;
      vorru = 1;
    }
    if (doubled) {
      DHHYPST(garb);
      hb[garb] |= 0x40;
      b1 = tp1 + 1;
      vsk = 1;
    } else {
      DHHYPST(sb1);
    }
    DHVEMI();
    return 0;
  }
  if (voss == 1) {
    tp1 = sb1 = b1 - 1;
    DHHYPST(b1 - 1);
    if (Code(b1) == letsz && !(hb[b1] & 0xE0) && DHBUST() == 1) {
      stk = 1;
      zw1 = 1;
    }
    DHVEMI();
    return 0;
  }
  int p = garb - 1;
  // Codes 18 and 25, also with 24 in front, are kept together. With 24, 18, 25 at letters 5, 6, 7
  // the provisional break moves from 6 to 4.
  if (hynr == 1 && Code(garb - 1) == 18 && Code(garb) == 25) {
    p = garb - 2;
    if (Code(garb - 2) == 24) p = garb - 3;
  }
  sb1 = b1 = p;
  vorru = -1;
  const int r = DHBUST();
  vorru = 1;
  if (r == 0) {
    nozw = b1 - 1;
    if (DHGEVOS() == 2) {
      ltr = tp1;
      DHHYPST(nozw);
      DHVEMI();
      tp1 = ltr;
      nozw = ltr + 1;
      zw1 = vsk = 1;
      DHVEMI();
      return 0;
    }
  } else {
    nozw = 0;
  }
  DHHYPLO(tp1);
  tp1 = 0;
  e1 = garb;
  vorru = -1;
  if (DHTLUP(uktb) == 2) {
    if (tp1 > 0) {
      vorru = 1;
      DHVEMI();
      return 0;
    }
    sb1 = b1 = e1;
    if (DHBUST() == 0) {
      vorru = 1;
      DHVEMI();
      return 0;
    }
    DHHYPLO(tp1);
  }
  vorru = 1;
  // No fallback break was kept, so the run is skipped without one and the vowel step follows.
  if (nozw == 0) {
    b1 = garb + 1;
    return 2;
  }
  DHHYPST(nozw);
  DHVEMI();
  return 0;
}

// Needs tp1 at the break to check. On return b1 is the first letter behind the break and stk has
// its old value, but tp1 may have changed, so callers that need it save it. vemx keeps the same
// break from being checked twice in a row.
void DHVEMI() {
  const int z = zw1;
  e1 = tp1;
  sb1 = tp1 + 1;
  zw1 = stk;
  if (!(z || vemx == sb1)) {
    vemx = sb1;
    if (Code(tp1) == lets) --e1;
    tp1 = 0;
    vorru = -1;
    if (DHTLUP(vemi) != 2) {
      stk = 0;
      DHFUG();
    } else if (e1 <= lpuc) {
    } else if (stk == 1 && tp1 > 0) {
      DHHYPLO(tp1);
      DHHYPLO(tp1 + 1);
    } else if (Grade(e1) & kExceptionBit) {
      DHHYPLO(sb1 - 1);
    } else if (Vowel(e1)) {
    } else {
      stk = 1;
      if ((hb[e1] & 0x80) && !(hb[e1] & 0x60)) {
        DHHYPLO(e1);
        DHNXLT(dhdrb2);
        DHHYPST(e1);
      } else {
        DHFUG();
      }
    }
    vorru = 1;
  }
  b1 = sb1;
  stk = zw1;
}

// Walks back to the nearest break at or before from. A result below 1 means there is none; w2
// counts the letters passed.
int DHFUGH(int from) {
  int p = from;
  w2 = 0;
  while (p >= 1 && !(hb[p] & 0x80)) {
    --p;
    ++w2;
  }
  return p;
}

// May shift the previous break one letter right when a known prefix or suffix ends in front of it.
// The early returns can leave vorru at -1; DHVEMI, the caller, sets it back to 1.
void DHFUG() {
  if (hynr == 22 || sb1 >= eow) return;
  const int keepSb1 = sb1;
  int w = sb1 - 1;
  if (stk == 1) {
    vorru = -1;
    DHNXLT(dhdrb2);
    w = e1;
    if (e1 >= 1 && (hb[e1] & 0x80)) return;
  }
  const int prev = DHFUGH(w - 1);
  if (prev < 1) return;
  b1 = prev + 1;
  // The whole byte is compared, so a letter that carries a break mark fails these tests.
  const int L = hb[b1];
  if (!(DHRLC() > 4 && (L == 21 || L == 23 || (L == 24 && Code(b1 + 1) != 18)))) return;
  const int g = b1 - 1;
  if (Code(g) == Code(b1)) return;
  vorru = -1;
  if (L == 24) {
    const int before = DHFUGH(g - 1);
    if (before < 1 || g - before < 3) return;
    e1 = before;
    if (DHTLUP(pref) != 2) return;
    if (e1 >= 1 && !(hb[e1] & 0x80)) return;
  } else {
    e1 = g;
    if (DHTLUP(suffe) != 2 || stk != 0) return;
    if (e1 < 1 || !(hb[e1] & 0x80)) return;
  }
  MoveBreak(g, g + 1);
  sb1 = b1 = tp1;
  DHBUST();
  // DHVEMI resumes at sb1, so the position found by DHBUST has to be handed back through it.
  sb1 = b1;
  vorru = 1;
  (void)keepSb1;
}

void DHENDR() {
  if (tp1 != eow) {
    if (hynr != 15) zw1 = 0;
    tp1 = eow;
    DHVEMI();
  }
  DHHYPLO(eow);
  DHHYPLO(eow - 1);
  // nc starts at 1, so a first piece made of a single vowel is not dropped for lack of a
  // consonant. When a break is dropped the counts run on, which joins its letters to the next
  // piece.
  int nv = 0, nc = 1, boundary = 0, last = 0;
  for (int p = 1; p < eow; ++p) {
    (Vowel(p) ? nv : nc)++;
    if (hb[p] < 0x80) continue;
    bool lose = (nv == 0 || nc == 0) && nv < 2;
    if (lose && hynr == 11 && boundary > 0 && Vowel(boundary)) lose = false;
    if (lose && hynr == 22 && nv == 1) lose = false;
    if (lose) {
      DHHYPLO(p);
      continue;
    }
    boundary = last = p;
    nv = nc = 0;
  }
  (Vowel(eow) ? nv : nc)++;
  if (last && (nv == 0 || nc == 0)) DHHYPLO(last);
  if (hynr != 22) return;
  int e = eow;
  if (e >= 3 && Raw(e - 2) == 3 && Raw(e - 1) == 2 && Raw(e) == 22) {
    hb[e - 2] = 6;
    eow -= 2;
  }
  if (eow >= 2 && Raw(eow - 1) == 16 && Raw(eow) == 6 && !(Raw(eow - 3) == 1 && Raw(eow - 2) == 8)) {
    eow -= 2;
    DHHYPLO(eow);
  }
  if (eow >= 2 && Raw(eow) == 22 && Consonant(eow - 1) && Code(eow - 1) != 22) --eow;
  e = eow;
  if (e >= 2 && Raw(e - 1) == 2 && In(Raw(e), {10, 18, 21, 22})) --e;
  if (e < 1) return;
  // A temporary mark makes the backward scan start at the last letter; it is removed after the
  // loop.
  hb[e] |= 0x80;
  vorru = -1;
  for (int p = e; p >= 3;) {
    if (hb[p] < 0x80) {
      --p;
      continue;
    }
    e1 = p;
    if (DHTLUP(suffe) != 2) {
      --p;
      continue;
    }
    const int reached = e1;
    // Strength 0 counts only at the word end, -1 only further inside and 1 in both places. With p
    // = 10 and reached = 6 the marks at 7 and 8 go and the scan continues at 6.
    if (!(p == e && stk == -1) && !(p < e && stk == 0)) {
      for (int q = reached + 1; q <= p - 2; ++q) DHHYPLO(q);
      p = reached;
    } else {
      p = reached - 1;
    }
  }
  hb[e] &= 0x1F;
  vorru = 1;
}

int DHGELOG() {
  hendx = 0;
  hend = eol - afc + 1;
  // Hostile tables could keep the rules going round; every pass moves on
  // in a sound table, so a bound far above any word ends such a loop.
  int guard = 8 * kSegment;
  if (vsk && ltr <= 1) {
    tp1 = b1 - 1;
    ltr = eow;
    sb1 = tp1;
    vorru = 1;
    if (DHBUST() == 1) {
      zw1 = vsk = 0;
      goto s3;
    }
    goto s5;
  }
  goto s7;
s3:
  if (DHRLC() < 2) goto s9;
s4:
  if (--guard < 0) goto s9;
  sb1 = b1 - 1;
  vorru = 1;
  if (sb1 >= 0 && !(hb[sb1] & 0x60) && DHBUST() == 1) {
    zw1 = vsk = 0;
    goto s3;
  }
s5:
  zw2 = vsk;
s6:
  if (--guard < 0) goto s9;
  // hend is the letter count up to the line end. The second time a break lies there or beyond, the
  // analysis stops, since later breaks could not be used.
  if (tp1 >= hend && ++hendx >= 2) goto s9;
  if (DHRLC() < 2) goto s9;
s7:
  vsk = 0;
  if (DHGEVOS() != 1) {
    zw1 = stk;
    goto s3;
  }
  if (DHGEVOP() == 1) goto s6;
s8:
  if (--guard < 0) goto s9;
  switch (DHGEVOL()) {
    case 1: goto s9;
    case 2: goto s4;
    default: break;
  }
  switch (DHGECOL()) {
    case 1: goto s9;
    case 2: goto s8;
    default: goto s4;
  }
s9:
  vorru = 1;
  DHENDR();
  return 0;
}

}  // namespace dict
