// Proposals: the likeness of a candidate to the misspelt word, the buffer of
// the best 20 and their final sorting and filtering.
#include <cstring>
#include <utility>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "orthocheck/DtEngine.h"

namespace dict {

// Rates dictionary forms against a misspelt word and keeps the best in a fixed table. MATCH counts
// agreeing letters over five alignments and hands a score to DTPROP, which overwrites the weakest
// slot. PROPOS then sorts, prunes and rewrites the table for the caller. The steps share prbuf,
// prind and prlen, whose entries move together, and star, which carries a result from one MATCH
// call to the next, so the order of candidates matters.
unsigned char prbuf[kSlots][kSlotSize];
int32_t prind[kSlots];
int prlen[kSlots];

namespace {

// Start positions in the guarded word, whose first letter is at 3: unshifted first, then one and
// two places to either side.
constexpr int kFolge[5] = {3, 2, 4, 1, 5};
constexpr unsigned char kSharpS = 0xA7;  // the sharp s in the host's text bytes

// Set when a refused prefix candidate with an alternative fitted the word:
// the alternative rated next is proposed with the special score 1010.
bool star = false;

// The test for 0 matters: without a class for the sharp s, every byte of class 0 would pass as
// one.
bool SharpClass(unsigned char b) { return acod[kSharpS] != 0 && acod[b] == acod[kSharpS]; }

// Permitted loss in thousandths of a letter. For a length of 8 it is 3000, so MATCH accepts from
// 1000 - 375.3, that is a score of 625.
int Allowance(int fk1) {
  if (fk1 >= 15) return 5000;
  if (fk1 > 10) return 4000;
  if (fk1 > 7) return 3000;
  if (fk1 > 4) return 2000;
  return 1000;
}

}  // namespace

void DTCLEARPROPS() {
  std::memset(prbuf, 0, sizeof prbuf);
  star = false;
  for (int i = 0; i < kSlots; ++i) {
    prind[i] = 0;
    prlen[i] = 99;
  }
}

int DTMATCH(const char* word, const char* candidate) {
  if (prbs == 0) return -1;
  MATCH(word, candidate);
  return 0;
}

int MATCH(const char* wordIn, const char* candidateIn) {
  // Passes starting at 1 or 2 compare the guards first; the class tests below ask for i >= 3 so
  // that guards stay out of them.
  unsigned char w[96] = {1, 1, 1};  // three guard bytes that match nothing
  unsigned char c[96];
  const size_t wl0 = std::strlen(wordIn), cl0 = std::strlen(candidateIn);
  if (wl0 == 0 || wl0 > 80 || cl0 == 0 || cl0 > 80) return -1;
  std::memcpy(w + 3, wordIn, wl0 + 1);
  std::memcpy(c, candidateIn, cl0 + 1);
  int wl = int(wl0), cl = int(cl0);
  if (w[3 + wl - 1] == '.') w[3 + --wl] = 0;
  char* const text = reinterpret_cast<char*>(c);
  // The alternative of a refused entry whose main form fitted the word.
  if (c[cl - 1] == '/' && star) {
    star = false;
    c[--cl] = 0;
    return DTPROP(1010, text);
  }
  // Both marks become "*". A prefix entry may be much shorter than the word, so only its excess
  // length is limited here.
  if (c[cl - 1] == '*' || c[cl - 1] == '#') {
    c[cl - 1] = '*';
    if (cl - wl > 3) return -1;
  } else if (cl - wl > 3 || wl - cl > 3) {
    return -1;
  }
  const int fk1 = wl > cl ? wl : cl;
  // Letters already paired, kept across the passes so that none counts twice.
  bool mw[96] = {}, mc[96] = {};
  double ff = 0;
  bool done = false;
  const bool sharp = hynr == 1 || hynr == 40;
  for (int s = 0; s < 5 && !done; ++s) {
    for (int i = kFolge[s], j = 0;; ++i, ++j) {
      // The marks are met before either end, so that a refused form or an
      // alternative is never rated as a plain word.
      if (c[j] == '*') {
        // j characters before the mark: the refused form's own length.
        if (tiz[0] && ff + 0.2 >= j && (w[i] == 0 || w[i] == 'e' || w[i] == 's')) {
          star = true;  // its alternative is the proposal
          return -1;
        }
        // An ordinary prefix needs its full count, without the tolerance; the text keeps its "*"
        // for PROPOS.
        if (tiz[0] || wl < j || ff != j) return -1;
        return DTPROP(1020, text);
      }
      if (c[j] == '/' && c[j + 1] == 0) {
        if (!star) return -1;
        star = false;
        c[j] = 0;
        return DTPROP(1010, text);
      }
      if (!w[i] || !c[j]) break;
      if (mw[i] || mc[j]) continue;
      if (w[i] == c[j]) {
        ff += 1;
        mw[i] = mc[j] = true;
      } else if (i >= 3 && acod[w[i]] == acod[c[j]]) {
        ff += 0.9;
        // One letter against two counts 2, because fk1 is the longer length. With three letters
        // against four, 1 + 1 + 2 gives the full 4. The extra step keeps the following letters
        // aligned.
        mw[i] = mc[j] = true;
      } else if (sharp && i >= 3 && SharpClass(w[i]) && c[j] == 's' && c[j + 1] == 's' && !mc[j + 1]) {
        ff += 2;
        mw[i] = mc[j] = mc[j + 1] = true;
        ++j;
      } else if (sharp && i >= 3 && w[i] == 's' && w[i + 1] == 's' && !mw[i + 1] && SharpClass(c[j])) {
        ff += 2;
        mw[i] = mw[i + 1] = mc[j] = true;
        ++i;
      }
      // A mark right behind must still be reached by the next step, so the search does not stop
      // before it.
      if (ff + 0.2 >= fk1 && c[j + 1] != '/' && c[j + 1] != '*') {
        done = true;
        break;
      }
    }
  }
  // Seven matches in a length of 8 give 875. The cap keeps mere likeness below the special scores
  // 1010 and 1020.
  double score = ff * 1000 / fk1;
  if (score >= 1000) score = 990;
  const int rounded = int(score + 0.3);
  if (rounded < 1000 - (double(Allowance(fk1)) / fk1 + 0.3)) return -1;
  return DTPROP(rounded, candidateIn);
}

int DTPROP(int32_t score, const char* text) {
  // The first proposal of a run moves prbs from 1 to 2, so the scores are emptied once per run.
  if (prbs == 1) {
    prbs = 2;
    for (int i = 0; i < kSlots; ++i) {
      prind[i] = 0;
      prlen[i] = 99;
    }
  }
  int low = 0;
  for (int i = 1; i < kSlots; ++i) {
    if (prind[i] < prind[low]) low = i;
  }
  // An equal score still replaces the weakest entry; empty slots score 0 and are therefore filled
  // first.
  if (score < prind[low]) return -1;
  // Texts are compared up to a "*". A repeat is dropped unless its score is above 1000, in which
  // case it takes over the slot of the earlier entry, whatever that one scored.
  for (int i = 0; i < kSlots; ++i) {
    if (!prbuf[i][0]) continue;
    const char* t = reinterpret_cast<const char*>(prbuf[i] + 1);
    const size_t tn = std::strcspn(text, "*");
    if (std::strncmp(t, text, tn) == 0 && (t[tn] == 0 || t[tn] == '*')) {
      if (score <= 1000) return -1;
      low = i;
      break;
    }
  }
  const size_t len = std::strlen(text) > 48 ? 48 : std::strlen(text);
  prbuf[low][0] = static_cast<unsigned char>(score / 10);
  std::memcpy(prbuf[low] + 1, text, len);
  prbuf[low][1 + len] = 0;
  prind[low] = score;
  prlen[low] = int(len);
  return 0;
}

int PROPOS(int refusal, int noProposal) {
  // Orders by the rank byte, so 875 and 879 tie at 87. Empty slots have rank 0 and sink to the
  // end, where readers stop.
  auto sort = [] {
    for (int i = 0; i < kSlots; ++i) {
      int best = i;
      for (int j = i + 1; j < kSlots; ++j) {
        if (prbuf[j][0] > prbuf[best][0]) best = j;
      }
      if (best != i) {
        unsigned char t[kSlotSize];
        std::memcpy(t, prbuf[i], kSlotSize);
        std::memcpy(prbuf[i], prbuf[best], kSlotSize);
        std::memcpy(prbuf[best], t, kSlotSize);
        std::swap(prind[i], prind[best]);
        std::swap(prlen[i], prlen[best]);
      }
    }
  };
  auto clear = [](int i) {
    std::memset(prbuf[i], 0, kSlotSize);
    prind[i] = 0;
    prlen[i] = 99;
  };
  sort();
  if (prbuf[0][0] == 102) {
    // The best is a matching prefix entry: its text ends in "*"; later
    // proposals beginning with its prefix go.
    char* best = reinterpret_cast<char*>(prbuf[0] + 1);
    size_t n = strnlen(best, kSlotSize - 2);
    if (n == 0 || best[n - 1] != '*') {
      best[n] = '*';
      best[n + 1] = 0;
      ++n;
    }
    const size_t pl = n - 1;
    for (int i = 1; i < kSlots; ++i) {
      if (!prbuf[i][0] || prbuf[i][0] == 101) continue;
      if (std::strncmp(reinterpret_cast<char*>(prbuf[i] + 1), best, pl) == 0) clear(i);
    }
    // Further prefix entries stay only when bit 0 of usuk is set.
    for (int i = 1; i < kSlots; ++i) {
      if (prbuf[i][0] == 102 && !(usuk & 1)) clear(i);
    }
    // MATCH also accepts ss for a sharp s, but here the prefix must equal the start of drz byte
    // for byte. Otherwise it goes, and with it an alternative in slot 1.
    if (std::strncmp(drz, best, pl) != 0) {
      clear(0);
      if (prbuf[1][0] == 101) clear(1);
    }
    sort();
  }
  for (int i = 0; i < kSlots; ++i) {
    // With refusal 2 only alternatives and prefix entries survive.
    if (noProposal || (refusal == 2 && prbuf[i][0] <= 100)) clear(i);
  }
  sort();
  // Prefix entries end in three stars for the caller: "ab*" becomes "ab***", if there is room.
  for (int i = 0; i < kSlots && prbuf[i][0] == 102; ++i) {
    char* t = reinterpret_cast<char*>(prbuf[i] + 1);
    const size_t n = std::strlen(t);
    if (n > 0 && t[n - 1] == '*' && n + 2 <= 48) std::memcpy(t + n, "**", 3);
  }
  // Special ranks count as 100 here. A best of 87 removes 67 and below; a special best removes 80
  // and below.
  const int best = prbuf[0][0] > 100 ? 100 : prbuf[0][0];
  for (int i = 0; i < kSlots; ++i) {
    if (prbuf[i][0] && prbuf[i][0] <= best - 20) clear(i);
  }
  if (swisw == 1 && (hynr == 1 || hynr == 40)) {
    for (int i = 0; i < kSlots; ++i) {
      if (!prbuf[i][0] || prbuf[i][0] > 100) continue;
      char out[49];
      size_t o = 0;
      // Keeps room for a double s and the NUL; a text that grows beyond that is cut.
      for (const unsigned char* p = prbuf[i] + 1; *p && o + 2 < sizeof out; ++p) {
        if (SharpClass(*p)) {
          out[o++] = 's';
          out[o++] = 's';
        } else {
          out[o++] = char(*p);
        }
      }
      out[o] = 0;
      std::memcpy(prbuf[i] + 1, out, o + 1);
      prlen[i] = int(o);
    }
  }
  sort();
  return 0;
}

int PROPRNT() { return 0; }

}  // namespace dict
