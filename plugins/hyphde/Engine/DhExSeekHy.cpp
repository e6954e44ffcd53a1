// The hyphenation form of the exception search of one file: an entry that
// matches the segment fixes its breaks.
#include <cstring>

#include "hyphde/DhHyph.h"

namespace dict {

int SETHYP(int p, int flags, int grade) {
  if (p < 2) return 0;
  if (hb[p - 1] >= 0xC0 && b1 - garb < 4) {
    b1 = garb;
    return -1;
  }
  if (p < eow) {
    hb[p] = static_cast<unsigned char>((hb[p] & 0x1F) | flags);
    DHQSTH(p, grade | 0x80);
  }
  return 0;
}

namespace {

char word[kSegment];  // the segment's characters while drz holds the rest from the start

// 2 resolved, 1 the rest is left to the rules, 0 try the next entry,
// -1 end the search of this file.
int Compare(int start) {
  int k = start - 1, m = 0, s = 1;
  b1 = start;
  int result = 0;
  for (int i = 0; i < vovs; ++i) {
    const unsigned char c = static_cast<unsigned char>(exword[i]);
    const int cls = acod[c];
    if (cls == xstrn) {
      if (k >= eow) {
        result = 2;
      } else {
        result = 1;
        zw1 = 1;
      }
      goto match;
    }
    if (cls == xklzu) {
      // The word may end here; a longer word goes on with the entry's
      // letters after the mark.
      if (b1 + m - 1 == eow) goto usedUp;
      continue;
    }
    if (cls == xhyph || cls == xplus || cls == xnumm || (cls >= xone && cls <= xfive)) {
      if (cls == xhyph) SETHYP(k, 0x80, 0);
      else if (cls == xplus) SETHYP(k, 0xC0, 1);
      else if (cls == xnumm) SETHYP(k, 0xA0, 3);
      else SETHYP(k, 0x80, c & 0x0F);
      s = k + 1;
      continue;
    }
    if (k >= eow) return 0;
    {
      const unsigned char wc = static_cast<unsigned char>(word[k]);
      bool ok;
      if (cls == xpnkt) ok = Vowel(k + 1);
      else if (cls == xkomm) ok = Consonant(k + 1);
      else ok = c == wc;
      if (!ok) {
        if ((wc < c || cls == xpnkt || cls == xkomm) && m < 2) return -1;
        return 0;
      }
      ++m;
      ++k;
    }
  }
usedUp:
  if (eow < b1 + m + 3) result = 2;
  else return 0;
match:
  vsk = 1;
  if (s < 2) {
    b1 = k + 1;
  } else {
    b1 = s;
    tp1 = s - 1;
    zwb2 = k - tp1;
    hb[eow] &= 0x1F;
  }
  zwb1 = b1;
  ltr = zwb2;
  return result;
}

}  // namespace

int DHEXSEEK() {
  const int start = zwb1 >= 1 && zwb1 <= eow ? zwb1 : 1;
  std::memcpy(word, drz, sizeof word);
  // The block search reads the word from drz's start.
  if (start > 1) std::memmove(drz, word + start - 1, sizeof drz - size_t(start - 1));
  int result = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    b1 = start;
    for (int p = start; p <= eow; ++p) DHHYPLO(p);
    if (DHEXF() != 0) break;
    const int r = Compare(start);
    if (r > 0) {
      result = r;
      break;
    }
    if (r < 0) break;
  }
  if (result == 0) ltr = zwb2;
  std::memcpy(drz, word, sizeof word);
  return result;
}

}  // namespace dict
