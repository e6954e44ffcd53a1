// The exception files: a catalogue of blocks in memory and a text file of
// sorted entries read block by block.
//
// Catalogue: byte 5 is the header length; then 4-byte entries (high part of
// the block offset modulo 256, low byte, first two characters of the block's
// first entry); an entry whose third byte is 255 ends it.
#include <cstddef>
#include <cstring>
#include <vector>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhTest.h"
#include "EngineState.h"

namespace dict {

int filstt[NFIL + 1] = {-9};
unsigned char* catadr[NFIL];
unsigned char* catend[NFIL];
unsigned char* filadr = nullptr;
int32_t filadl = 0;
char exfile[180];
namespace {
// "#" then blanks: only the standard exception file.
struct ExfileDefault {
  ExfileDefault() {
    std::memset(exfile, ' ', sizeof exfile - 1);
    exfile[0] = '#';
    exfile[sizeof exfile - 1] = 0;
  }
} exfileDefault;
}  // namespace
char standexf[16] = "dhex??";
char mexsw = 1;
int32_t exdspac = 5000;
char drz[180];
int tpa = 0;
int eow = 0;
int b1 = 0;
int ltr = 0;
int minkl = 5;
int prbs = 0;
int vovs = 0;
int32_t offx = 0;
int32_t rexad = 0;
int w3 = 0;
char tiz[90];
int exfx = 0;
int refdrp = 0;

namespace test {
int32_t blockReads = 0;
}

namespace {

int32_t exblen = 0;   // bytes of the block being scanned
int64_t exboff = 0;   // its offset in the text file

// The last block read: most words of a short list fall into one block, and
// reading it afresh for every word was most of a lookup's time. Forgotten
// whenever its file is closed or written (a closed entry can be reused by
// another file). The entries are scanned in this copy.
struct LastBlock {
  int file = -1;
  int64_t offset = -1;
  int64_t length = -1;
  std::vector<unsigned char> bytes;
} last;

bool Ends(unsigned char c) {
  const unsigned char k = acod[c];
  return k == 0 || k == kLineBreakClass;
}

void SkipEntry() {
  const unsigned char* block = last.bytes.data();
  while (w3 < exblen && !Ends(block[w3])) ++w3;
  if (w3 < exblen) ++w3;
}

int Compare(const unsigned char* key, const unsigned char* word) {
  if (key[0] != word[0]) return key[0] < word[0] ? -1 : 1;
  if (key[1] != word[1]) return key[1] < word[1] ? -1 : 1;
  return 0;
}

// Finds the word's block in the catalogue and reads it; false when the word
// lies in no block.
bool ReadBlock(const unsigned char* word) {
  const unsigned char* cat = catadr[exfx];
  const unsigned char* end = catend[exfx];
  if (!cat || !end || cat > end || !filadr) return false;
  const ptrdiff_t bytes = end - cat;
  int64_t high = 0;
  int prev = -1;
  auto offsetOf = [&](ptrdiff_t i) {
    if (prev >= 0 && cat[i] < prev) high += 256;
    prev = cat[i];
    return (high + cat[i]) * 256 + cat[i + 1];
  };
  auto atEnd = [&](ptrdiff_t i) { return i + 4 > bytes || cat[i + 2] == 255; };
  int64_t taken = -1, next = -1, before = -1;
  for (ptrdiff_t i = 0;; i += 4) {
    const bool last = atEnd(i);
    const int64_t off = last ? -1 : offsetOf(i);
    const int cmp = last ? 1 : Compare(cat + i + 2, word);
    if (cmp == 0) {
      taken = off;
      next = atEnd(i + 4) ? -1 : offsetOf(i + 4);
      break;
    }
    if (cmp > 0) {
      if (before < 0) return false;  // before every block: nothing is read
      taken = before;
      next = off;
      break;
    }
    before = off;
  }
  int64_t length = exdspac;
  if (next >= 0) {
    length = next - taken + 1;
    if (length <= 1) return false;
    if (length > exdspac) {
      DHERROR("DHEXCFH", "", 3, 1);
      length = int64_t(exdspac) - 10;
    }
  }
  if (length > filadl) length = filadl;
  if (length <= 0 || taken > INT32_MAX) return false;
  const int h = filstt[exfx];
  int32_t got = 0;
  if (h >= 0 && last.file == h && last.offset == taken && last.length == length) {
    got = int32_t(last.bytes.size());
  } else {
    last.file = -1;
    if (DHSETFP(h, int32_t(taken), 0) < 0) return false;
    ++test::blockReads;
    while (got < length) {
      const int32_t n = DHREAD(h, filadr + got, int32_t(length - got));
      if (n <= 0) break;
      got += n;
    }
    last.bytes.assign(filadr, filadr + got);
    last.file = h;
    last.offset = taken;
    last.length = length;
  }
  exblen = got;
  exboff = taken;
  w3 = 0;
  return got > 0;
}

}  // namespace

int GNWER(const unsigned char* block) {
  int n = 0;
  while (w3 < exblen && !Ends(block[w3])) {
    if (n < kExwordSize - 1) exword[n++] = char(block[w3]);
    ++w3;
  }
  exword[n] = 0;
  vovs = n;
  if (w3 < exblen) ++w3;  // the entry's end
  return 0;
}

int DHEXF() {
  const auto* word = reinterpret_cast<const unsigned char*>(drz);
  if (w1 == 1) {
    w1 = 0;
    exblen = 0;
    w3 = 0;
    const size_t length = strnlen(drz, sizeof drz);
    const size_t least = (standexf[1] == 't' || hynr == 37) ? 2 : 4;
    if (length < least || !ReadBlock(word)) return -1;
  }
  const unsigned char* block = last.bytes.data();
  while (exblen - w3 >= 4) {
    const unsigned char c1 = block[w3], c2 = block[w3 + 1];
    if (c1 < word[0]) {
      SkipEntry();
      continue;
    }
    if (c1 > word[0]) return -1;
    const unsigned char k2 = acod[c2];
    if (c2 == word[1] || k2 >= 32) {
      offx = int32_t(exboff + w3);
      GNWER(block);
      return 0;
    }
    if (k2 >= 1 && k2 <= 31 && c2 > word[1]) return -1;
    SkipEntry();
  }
  return -1;
}

int DHEXS() {
  if (standexf[1] != 't') DHCUPP(drz);
  int result;
  int walkedFrom = -1;
  for (;;) {
    result = 0;
    walkedFrom = b1;
    for (int j = 0; result == 0 && j < NFIL && filstt[j] != -9; ++j) {
      const bool listed = (exfile[0] == '+' || exfile[0] == '=') && exfile[1] == '+';
      if (j == 0) {
        if (exfile[0] == '=') {
          if (exfile[1] == '+') continue;
          break;
        }
      } else if (!listed) {
        break;
      }
      if (filstt[j] == -1) continue;
      exfx = j;
      w1 = 1;
      result = DHEXSEEK();
    }
    if (result > 0) rexad = offx;
    // Only a search that moved the word's start is repeated, so a search
    // that keeps answering 1 cannot loop.
    if (!(result == 1 && eow - b1 + 1 > 3 && mexsw == 1 && b1 != walkedFrom)) break;
  }
  return result < 0 ? 0 : result;
}

namespace detail {

void ForgetBlock(int h) {
  if (h == last.file) last.file = -1;
}

void ResetExceptions() {
  for (int& f : filstt) f = -9;
  for (auto*& c : catadr) c = nullptr;
  for (auto*& c : catend) c = nullptr;
  filadr = nullptr;
  filadl = 0;
  std::memset(exfile, ' ', sizeof exfile - 1);
  exfile[0] = '#';
  exfile[sizeof exfile - 1] = 0;
  std::memcpy(standexf, "dhex??", 7);
  mexsw = 1;
  exdspac = 5000;
  std::memset(drz, 0, sizeof drz);
  tpa = eow = b1 = ltr = prbs = vovs = w3 = exfx = refdrp = 0;
  minkl = 5;
  offx = rexad = 0;
  std::memset(tiz, 0, sizeof tiz);
  test::blockReads = 0;
  exblen = 0;
  exboff = 0;
  last.file = -1;
}

}  // namespace detail

}  // namespace dict
