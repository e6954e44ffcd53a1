// The buffered byte source. Each full piece is cut at its last backslash
// within the last maxline bytes, so that no control word, hex escape or
// parameter straddles two pieces; the cut byte becomes the terminating 0 and
// is restored (sentinelsav) when the rest is carried over.
#include <algorithm>
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "rtffilter/Reader.h"

uint8_t* Lne = nullptr;
uint8_t* charend = nullptr;

namespace {
uint8_t* pmemblock = nullptr;
int16_t maxline = 0;
int32_t bufsize = 0;
int32_t sCount = 0;
int32_t chartotal = 0;
uint8_t sentinel = 0;
uint8_t sentinelsav = 0;
uint8_t* pieceend = nullptr;  // end of the last piece read (the cut lies before it)
}  // namespace

int16_t fd = 0;

int16_t source_init(uint8_t s, int16_t line, int16_t size) {
  maxline = line;
  bufsize = std::max<int32_t>(size, 2 * int32_t(line));
  pmemblock = reinterpret_cast<uint8_t*>(NewPtrClear(Size(maxline) + bufsize + 1));
  if (!pmemblock) return MemError() ? MemError() : int16_t(memFullErr);
  sentinel = s;
  Lne = charend = pieceend = pmemblock + maxline;
  *Lne = 0;
  sCount = 0;
  chartotal = 0;
  sentinelsav = 0;
  return 0;
}

int32_t source_file_read(int16_t ref, void* buffer, uint32_t count) {
  int32_t eof = 0, at = 0;
  if (GetEOF(ref, &eof) || GetFPos(ref, &at)) return 0;
  int32_t n = int32_t(std::min<int64_t>(count, std::max<int64_t>(0, int64_t(eof) - at)));
  if (n == 0) return 0;
  if (FSRead(ref, &n, buffer) && n == 0) return 0;
  return n;
}

namespace {
int16_t refresh_buffer(uint8_t* at) {
  if (!pmemblock || at != charend || *at != 0) return -36;
  uint8_t* data = pmemblock + maxline;
  // The carried-over bytes end just before the data area.
  int32_t carry = int32_t(pieceend - charend);
  if (carry > 0) {
    *charend = sentinelsav;
    std::memmove(data - carry, charend, size_t(carry));
    Lne = data - carry;
  } else {
    Lne = data;
  }
  int32_t eof = 0;
  if (GetEOF(fd, &eof)) return -36;
  if (chartotal > 0 && chartotal < eof && SetFPos(fd, fsFromStart, chartotal)) return -36;
  int32_t want = int32_t(std::min<int64_t>(std::max<int64_t>(0, int64_t(eof) - chartotal), bufsize));
  int32_t n = source_file_read(fd, data, uint32_t(want));
  if (n < 0 || n > 65535) return -36;
  sCount = n;
  chartotal += n;
  charend = pieceend = data + n;
  if (n == 0) {
    // Nothing more: the carry-over (if any) is still to be read.
    if (carry > 0) {
      charend = pieceend = data;
      *charend = 0;
      return 1;
    }
    *charend = 0;
    return 0;
  }
  if (n < bufsize) {
    *charend = 0;
    return 1;
  }
  uint8_t* cut = pieceend - 1;
  uint8_t* stop = pieceend - maxline;
  while (cut > stop && *cut != sentinel) --cut;
  if (*cut != sentinel) cut = pieceend - 1;
  sentinelsav = *cut;
  *cut = 0;
  charend = cut;
  return 1;
}
}  // namespace

int16_t source_refill(uint8_t* at) { return refresh_buffer(at); }

int16_t source_finl() {
  if (pmemblock) DisposePtr(reinterpret_cast<Ptr>(pmemblock));
  pmemblock = nullptr;
  Lne = charend = pieceend = nullptr;
  return MemError();
}

// Whether only blanks, tabs, line ends and NUL bytes remain (without
// consuming them unless the rest of the file is read to look further).
bool source_atend() {
  if (!pmemblock || !Lne) return true;
  for (;;) {
    uint8_t* p = Lne;
    while (p < charend && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == 0)) ++p;
    if (p < charend) return false;
    if (pieceend != charend) return false;  // a cut: the next byte is a backslash
    int32_t eof = 0;
    if (GetEOF(fd, &eof) || chartotal >= eof) return true;
    Lne = charend;
    if (source_refill(Lne) <= 0) return true;
  }
}
