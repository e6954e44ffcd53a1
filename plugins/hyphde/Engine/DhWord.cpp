// Word preparation, the language drivers and the break grading.
#include <algorithm>
#include <cstring>

#include "hyphde/DhHyph.h"

namespace dict {

// Turns a raw word into graded breaks. DHYPH loads the language when it changes, and DHCONTR cuts
// the word into segments: DHINT fills hb and drz, the exception search or the rules mark breaks in
// hb, and DHQUAL grades them in radr. After the last segment a final pass picks the rightmost
// break that fits before eol and reports it in had, hpw, hqu and ic. cap0 ties letter positions to
// radr, so a segment has to be graded before the next one is read.
int wbl = 0, hbp = 0, adz = 0, ltc = 0, stsw = 0;
int afc = 0, eol = 0;
// Slot 0 holds the index of the chosen pair, or 0 for none. Pairs follow from slot 1: the
// character's index in the word, then a grade word with the replacement character in bits 0 to 7,
// the grade in 8 to 11 and the kind in 12 to 14.
int32_t radr[radl];
int cap = 1, cap0 = 1;
int had = 0, hpw = 0, hqu = 0, ic = xblnk;
int hvow = 0, lete = 0, letc = 0, letq = 0, lets = 0, letsz = 0;
int qq = 0, qh = 0, qc = 0, qe = 0, cv = 0, cc = 0;
int garb = 0;

namespace {

// Target for positions outside the segment: Grade zeroes it first, so such reads give 0 and such
// writes are lost.
int32_t scratch = 0;
const unsigned char* text = nullptr;  // the word of the current call

// The word's own character of letter p: drz is upper-cased for the
// exception search, but the host repeats the letter as written.
int Written(int p) {
  const int x = radr[cap0 + 2 * (p - 1)];
  return text && x >= afc && x <= alc ? text[x] : static_cast<unsigned char>(drz[p - 1]);
}

int ClassAt(int i) { return i >= afc && i <= alc && text ? acod[text[i]] : -1; }

struct Driver {
  int language, hvow, lete, letc, letq, lets, letsz;
  bool family1;  // analysed by DHGELOG
};

// Languages 3, 5 and 22 get fixed letters of their own code files, so a
// word's result never depends on the language that ran before.
constexpr Driver kDrivers[] = {
    {1, 9, 5, 18, 10, 24, 30, true},   {3, 9, 2, 11, 22, 24, 24, false},
    {5, 6, 2, 8, 19, 21, 21, false},   {11, 7, 2, 9, 20, 22, 28, true},
    {14, 9, 5, 11, 22, 24, 24, true},  {15, 9, 2, 11, 22, 24, 24, true},
    {22, 7, 2, 9, 20, 22, 22, true},   {40, 9, 5, 18, 10, 24, 30, true},
};

const Driver* Find(int language) {
  for (const Driver& d : kDrivers)
    if (d.language == language) return &d;
  return nullptr;
}

// Leaves space for the pair at cap and for the closing zero pair behind it.
bool RoomForPair() { return cap + 3 < radl; }

void CloseSegment() {
  eow = wbl;
  hb[eow + 1] = 0;
  if (eow + 2 < kSegment) hb[eow + 2] = 0;
  drz[eow] = 0;
  if (cap + 1 < radl) radr[cap] = radr[cap + 1] = 0;
}

bool wordDone = false;  // no further segment is read

}  // namespace

int32_t& Grade(int p) {
  if (p < 1 || p > eow) {
    scratch = 0;
    return scratch;
  }
  // With cap0 = 1, letter 3 has its word index in radr[5] and its grade in radr[6].
  return radr[cap0 + 2 * p - 1];
}

void DHQSTH(int p, int g) {
  if (p < 1 || p > eow) return;
  int32_t& w = Grade(p);
  if (g == 0) {
    w = 0;
    return;
  }
  const int cur = (w >> 8) & 0xF, ng = g & 0xF;
  // The lower grade wins: 1 replaces 2, while 3 does not. Storing a grade also clears the kind and
  // the character.
  if (cur == 0 || (ng != 0 && ng < cur)) w = int32_t(g) << 8;
}

void DHHYPST(int p) {
  if (p >= 1 && p <= eow) hb[p] |= 0x80;
  // tp1 follows even when p lies outside the segment and no mark is set; callers rely on it as the
  // current position.
  tp1 = p;
}

void DHHYPLO(int p) {
  if (p < 1 || p > eow) return;
  hb[p] &= 0x1F;
  Grade(p) = 0;
}

// Counts the consonants on both sides of a break after p: cv up to and including p, cc from p + 1
// on.
void DHQCHH(int p) {
  cv = 0;
  for (int q = p; q >= 1 && Consonant(q); --q) ++cv;
  cc = 0;
  for (int q = p + 1; q <= eow && Consonant(q); ++q) ++cc;
}

void DHSPARM() {
  b1 = 1;
  e1 = ltr = eow;
  fpuc = eow + 1;
  lpuc = 0;
  nozw = 1;
  hb[0] = 0;
  hb[eow + 1] = 0;
  hb[eow + 2] = 0;
  // Besides marking the end, this sets tp1 to eow.
  DHHYPST(eow);
  vsk = stk = zw1 = vemx = tpv = 0;
  zw2 = 1;
  zwb1 = 1;
  zwb2 = 0;
  hendx = 0;
  vorru = 1;
}

namespace {

// Runs right after a table hit and reads what DHTLUP left behind: tabl, stk, tpa, tp1, tp2 and
// llist. Here first is 0 if the entry had no mark, and a grade for position 0 is ignored.
void GradeMatch() {
  const int first = llist[0];
  const bool lang1 = hynr == 1 || hynr == 11 || hynr == 14 || hynr == 15 || hynr == 22 || hynr == 40;
  if (tabl < 31) {
    if (stk == -1) {
      if (first) DHQSTH(first, 2);
    } else if (stk == 0) {
      if (Raw(tp1 + 1) > hvow && Raw(tp1 - 1) > hvow) DHQSTH(tp1, 1);
    } else {
      if (Vowel(tp1) && Raw(tp1 + 1) <= hvow) DHQSTH(tp1, 2);
      if (tp2 == tp1 + 1) DHQSTH(tp1, 1);
      else DHQSTH(first, 2);
    }
    DHQSTH(tpa - 1, 1);
    return;
  }
  switch (tabl) {
    case pref:
      if (lang1) {
        DHQSTH(e1, 1);
        DHQSTH(tpa, 2);
      } else {
        if ((Consonant(tp1) && b1 <= tp1 + 2) || (Vowel(tp1) && Vowel(tp1 + 1))) DHQSTH(tp1, 2);
        DHQSTH(tpa - 1, 1);
      }
      break;
    case trvo:
    case trvo1:
      if (stk == 1 && first) DHQSTH(first, 1);
      break;
    case misk:
    case misk1:
    case misk2:
      if (stk >= 0) {
        DHQSTH(tpa - 1, 1);
      } else if (tabl != misk) {
        // Neither condition: no grade (an earlier step's value means nothing here).
        DHQCHH(first);
        if (cv > 1 && cc == 1) DHQSTH(first, 1);
        else if (cv == 1 && cc == 1) DHQSTH(first, 3);
      }
      break;
    case infm:
    case inf:
      if ((tabl == infm || stk == -1) && Vowel(tpa + 1)) DHQSTH(tpa - 1, 3);
      break;
    case uktb:
      if (Consonant(e1)) DHQSTH(tpa - 1, 1);
      break;
    case contb:
    case contbx: {
      const int p = first ? first : tpa - 1;
      DHQCHH(p);
      if (cc >= 2) {
        // Three consonants behind the break, starting with lets, give grade 1; two that start with
        // another letter give 3.
        const int g = Code(p + 1) == lets ? (cc > 2 ? 1 : 2) : (cc > 2 ? 2 : 3);
        DHQSTH(p, g);
      }
      break;
    }
    default:
      break;
  }
}

void GradeSegment() {
  // The gap after the last letter is the segment's end, never a break.
  if (eow >= 1) Grade(eow) = 0;
  for (int i = 1; i < eow; ++i) {
    const unsigned char B = hb[i];
    const int k = B & 0xE0;
    int32_t& W = Grade(i);
    if (k == 0) {
      W = 0;
      continue;
    }
    // Too few letters behind or in front of the break. With eow = 10 and ns = 3, position 8 leaves
    // two letters and is dropped, while 7 stays.
    if (eow - i < ns || i < vs) {
      W = 0;
      hb[i] &= 0x1F;
      continue;
    }
    const int h = (W >> 8) & 0xF;
    const int32_t exc = W & kExceptionBit;
    int kind = (W >> 12) & 0x7;
    int chr = 0x20;
    int q;
    bool caseC = false;
    if (i == 1 || i == eow - 1) {
      q = 5;
    } else if (k == 0xA0) {
      kind = 4;
      q = 3;
    } else if (k == 0xC0) {
      kind = 2;
      q = 1;
      // The break moves one letter back and letter i becomes the character to insert: a mark on 6
      // turns into a break after 5 that repeats letter 6. The loop has already passed i - 1, so it
      // is not graded again.
      hb[i] &= 0x1F;
      hb[i - 1] = static_cast<unsigned char>((hb[i - 1] & 0x1F) | 0xC0);
      chr = Written(i);
      W = 0;
      caseC = true;
    } else if (hynr == 1 && B == 0x92 && hb[i + 1] == 12) {
      q = h == 0 ? 4 : h;
      // Only a weaker break replaces the letter in front of it by the one behind; grade 1 keeps
      // the plain form.
      if (q >= 2) {
        kind = 6;
        chr = Written(i + 1);
      }
    } else if (exc && h) {
      q = h;
    } else if (hynr != 22 && Consonant(i) && Vowel(i + 1)) {
      q = 1;
    } else if ((Code(i) == letsz && Raw(i + 1) > hvow) || Raw(i - 1) == Code(i)) {
      q = 1;
    } else {
      DHQCHH(i);
      int j = i + 1;
      while (j < eow && !(hb[j] & 0xE0)) ++j;
      const int s = j - i;
      if (s >= 7) q = 1;
      else if (cv == 0 && cc == 0 && Raw(i - 1) <= hvow && Raw(i + 1) != lete) q = 2;
      else if (cc >= 4) q = 1;
      else if (cv >= 3 && cc >= 1 && eow - i >= 3 && Raw(i - 1) != letc) q = 1;
      else if (cv >= 2 && cc >= 2 && eow - i >= 4) q = 1;
      else if (cv >= 2 && cc >= 1 && eow - i >= 4 && Code(i) == lets) q = 1;
      else if (cv >= 1 && cc == 3 && Raw(i + 2) != letc) q = 1;
      else if (cv >= 1 && cc == 2 && Raw(i + 1) != letc) q = 2;
      else q = (hynr == 22 && cc > 2) ? 1 : 4;
    }
    // A grade from the tables can only improve on the one worked out here: h = 1 beats q = 4, but
    // h = 5 changes nothing.
    if (h > 0 && h < q) q = h;
    int32_t& target = caseC ? Grade(i - 1) : W;
    target = chr | (q << 8) | exc | (kind << 12);
    if (caseC || exc) continue;
    if (i > 1) {
      const int pg = (Grade(i - 1) >> 8) & 0xF;
      // Directly behind a break graded 1 to 3 the grade is left at 0. The mark stays in hb, but
      // the final pass passes over it.
      if (pg >= 1 && pg <= 3) {
        W = chr;
        continue;
      }
    }
    if (q <= 2) {
      if (i < 3) q = 3;
      else if (i == 3) q = 2;
    }
    int nv = 0, nc = 0, b = i;
    // Walks back to the previous mark, counting the letters between; letter i itself is marked and
    // has to be let through.
    for (; b >= 1 && (b == i || !(hb[b] & 0xE0)); --b) (Vowel(b) ? nv : nc)++;
    if (b > 1) {
      const int P = (Grade(b) >> 8) & 0xF;
      // Breaks close together weaken the later one. With breaks at 5 and 7, grade 3 at 5 turns a 2
      // at 7 into 4, and grade 1 or 2 at 5 turns it into 5.
      if (nc == 0 || i - b < 3) {
        if (P == 3 && q <= 3) q = 4;
        if (P <= 2) q = 5;
      }
      if (P <= 2 && q == 1 && nc > 0 && Raw(i + 1) > hvow && i - b < 4) q = 2;
      if (P == 5 && q == 1 && Raw(i + 1) > hvow && i - b < 3) q = 5;
    }
    const int l = eow - i;
    if (l < 3) {
      if (q <= 2) q = 3;
      else if (q == 3) q = 4;
      if (hynr == 3) q = 5;
    } else if (l == 3) {
      // With three letters left, 2 becomes 3, and a lete among the last two letters makes the
      // grade at least 4.
      if (q == 2) q = 3;
      if (q < 4 && (Code(eow) == lete || Code(eow - 1) == lete)) q = 4;
    }
    W = chr | (q << 8) | exc | (kind << 12);
  }
}

void FinalPass() {
  if (cap > 2) {
    // The pairs at cap - 2 and cap - 4 are the last two stored, and no break is allowed after
    // either.
    radr[cap - 1] = 0;
    if (cap > 4) radr[cap - 3] = 0;
  }
  bool discretionary = false;
  for (int i = cap - 2; i >= 1; i -= 2) {
    const int x = radr[i];
    int32_t& w = radr[i + 1];
    if (((w >> 8) & 0xF) == 0) continue;
    if (alc - x < ns) {
      w = 0;
      continue;
    }
    // x + 1 is looked up in the original text, because the characters DHINT skipped have no pair
    // of their own.
    if (ClassAt(x - 1) == xapos || ClassAt(x + 1) == xfbhy) w = 0;
    else if (ClassAt(x + 1) == xdisc) discretionary = true;
  }
  // If a break at a discretionary hyphen survives, the other breaks are dropped in its favour.
  if (discretionary) {
    for (int i = cap - 2; i >= 1; i -= 2)
      if (((radr[i + 1] >> 8) & 0xF) && ClassAt(radr[i] + 1) != xdisc) radr[i + 1] = 0;
  }
  radr[0] = 0;
  had = hpw = hqu = 0;
  for (int i = cap - 2; i >= 1; i -= 2) {
    const int x = radr[i];
    int32_t& w = radr[i + 1];
    if (alc - x < ns || ((w >> 8) & 0xF) == 0) continue;
    const int kind = (w >> 12) & 0x7;
    // Room is needed for the added hyphen. With eol = 20, x = 18 fits; x = 19 fits only for kind
    // 1, where the hyphen is already in the text; kind 2 adds a letter as well and needs x of 17
    // or less.
    if (x + 1 > eol || (x + 1 == eol && kind != 1) || (x + 1 < eol && kind == 2 && x + 2 >= eol)) {
      w = 0;
      continue;
    }
    radr[0] = i;
    had = x + 1;
    hpw = (w >> 12) & 0xF;
    hqu = (w >> 8) & 0xF;
    ic = w & 0xFF;
    // Breaks further left keep their grades in radr.
    return;
  }
}

}  // namespace

void DHQUAL(int mode, int p) {
  switch (mode) {
    case 1: DHHYPLO(p); break;
    case 2: GradeMatch(); break;
    case 3: GradeSegment(); break;
    case 4: FinalPass(); break;
    default: break;
  }
}

// 1 a segment is ready for analysis, 0 a segment (or none) to grade only.
int DHINT(const unsigned char* word, bool first) {
  text = word;
  if (first) {
    hb[0] = 0;
    radr[0] = 0;
    had = 0;
    stsw = 0;
    cap = cap0 = 1;
    ic = xblnk;
    wordDone = false;
    // Too little room in front of the line end for even the shortest first part, so the word is
    // finished with an empty segment.
    if (eol - afc < vs) {
      eow = wbl = 0;
      wordDone = true;
      CloseSegment();
      return 0;
    }
    garb = eol - afc + 1;
    ltc = wrdx = afc;
  }
  wbl = 0;
  hb[0] = 0;
  cap0 = cap;
  stsw = 0;
  int apostrophe = 0;  // language 22: letter position of a pending apostrophe
  auto dropApostrophe = [&] {
    // Removes the entry of the pending apostrophe (always the last stored).
    --wbl;
    cap -= 2;
    apostrophe = 0;
  };
  while (wrdx <= alc) {
    ltc = wrdx++;
    const unsigned char r = word[ltc];
    int a = acod[r];
    if (a == 0 || a == xfbhy || a == xdisc) {
      if (a == xdisc && wbl == 0) {
        wordDone = true;
        break;
      }
      --garb;
      continue;
    }
    if (hynr == 22 && apostrophe && a != xapos) {
      // The apostrophe stays a letter only between codes 18 and 21; before another letter it is
      // taken out again.
      const bool keep = a == 21 && apostrophe > 1 && Code(apostrophe - 1) == 18;
      if (!keep) dropApostrophe();
      else apostrophe = 0;
    }
    if (a == xapos && (hynr == 22 || hynr == 5)) {
      a = hynr == 22 ? xapos : 6;
      if (hynr == 22) apostrophe = wbl + 1;
    } else if (a > 31) {
      if (ltc >= eol) {
        wordDone = true;
        break;
      }
      if (a == xhyph) {
        const int next = ClassAt(ltc + 1);
        // A hyphen at the end of the word, or before another hyphen, a closing mark or a blank, is
        // skipped and does not split the segment.
        if (ltc == alc || next == xhyph || next == xklzu || next == xblnk) continue;
        const int before = ClassAt(ltc - 1);
        const bool afterStop = before == xpnkt && ltc - 2 >= afc && ClassAt(ltc - 2) < 0x20;
        const bool afterBracket = before == xklzu && ltc - afc >= 3;
        if (afterStop || afterBracket || wbl >= vs) {
          if (!RoomForPair()) {
            wordDone = true;
            break;
          }
          // The hyphen gets a pair of its own with kind 1, grade 1 and a blank. It lies behind the
          // segment's letters, so GradeSegment does not touch it.
          radr[cap] = ltc;
          radr[cap + 1] = (1 << 12) | (1 << 8) | 0x20;
          cap += 2;
        }
      }
      stsw = 1;
      break;
    }
    hb[wbl + 1] = static_cast<unsigned char>(a);
    // The original index is stored, so skipped characters do not shift a break: with a skipped
    // character at 2, the letter at 3 becomes letter 3 of a word starting at 0.
    radr[cap] = ltc;
    radr[cap + 1] = 0;
    cap += 2;
    drz[wbl] = static_cast<char>(r);
    ++wbl;
    if (wbl >= kMaxLetters || !RoomForPair()) {
      wordDone = true;
      break;
    }
  }
  CloseSegment();
  // A segment shorter than minwl carries no marks, so grading it leaves no breaks.
  return eow >= minwl ? 1 : 0;
}

int DHCONTR(const unsigned char* word) {
  int ready = DHINT(word, true);
  for (;;) {
    if (ready == 1) {
      DHSPARM();
      // A result of 2 means that the exception entry has settled the segment, so the rules must
      // not add breaks of their own.
      if (DHEXS() != 2) {
        if (hynr == 3 || hynr == 5) DHLOG();
        else DHGELOG();
      }
    }
    DHQUAL(3, 0);
    // stsw is set when a separator ended the segment, and wordDone overrules it. The final pass
    // waits until all segments are in radr, since it compares breaks across the whole word.
    if (stsw == 1 && !wordDone && wrdx <= alc) {
      ready = DHINT(word, false);
      continue;
    }
    DHQUAL(4, 0);
    return 0;
  }
}

int DHYPH(const unsigned char* word, int language) {
  const Driver* d = Find(language);
  if (!d) return -3;
  if (hynr != language) {
    hvow = d->hvow;
    lete = d->lete;
    letc = d->letc;
    letq = d->letq;
    lets = d->lets;
    letsz = d->letsz;
    hynr = language;
    RESETIT();
    // First-letter index rows for the letter tables and the prefixes.
    for (int t = 0; t <= 30; ++t) tiz[t] = static_cast<char>(t + 1);
    // Rows 1 to 31 belong to tables 0 to 30, so the prefixes take the next one. Row 0 means that a
    // table has no index.
    tiz[pref] = 32;
    if (language == 22) {
      // The limits are only raised: a caller's ns of 4 stays 4.
      ns = std::max(ns, 3);
      minwl = std::max(minwl, 6);
    }
    const int r = RCOFRTAF();
    if (r < 0) {
      // Forgetting the language makes the next call try the load again instead of running with
      // tables that failed to load.
      hynr = 0;
      return r;
    }
  }
  return DHCONTR(word);
}

namespace hytest {

// Brings the shared analysis state back to its starting values, so that a test does not inherit
// positions, marks or grades. vorru, cap, cap0 and zwb1 start at 1 rather than 0.
void Reset() {
  std::memset(hb, 0, sizeof hb);
  std::memset(radr, 0, sizeof radr);
  wbl = hbp = adz = ltc = stsw = afc = eol = 0;
  cap = cap0 = 1;
  had = hpw = hqu = 0;
  ic = xblnk;
  hvow = lete = letc = letq = lets = letsz = 0;
  qq = qh = qc = qe = cv = cc = garb = 0;
  e1 = tabl = stk = tpl = tp1 = tp2 = inst = ch = 0;
  vorru = 1;
  std::memset(llist, 0, sizeof llist);
  sb1 = voss = nozw = tpv = vemx = lpuc = fpuc = vsk = zw1 = zw2 = 0;
  sws1 = sws2 = w2 = w4 = w5 = w6 = hend = hendx = 0;
  zwb1 = 1;
  zwb2 = 0;
  hy::tbptr = nullptr;
  hy::tp = 0;
  // Points into the caller's word, which may be gone by the next test.
  text = nullptr;
  wordDone = false;
}

}  // namespace hytest

}  // namespace dict
