// The two conversion entry points: checks, the terminator, the dispatch.
#include <cstring>

#include "Converters.h"
#include "support/Unicode.h"

namespace {

using namespace vsupport::unicode;

// Converts text between a byte encoding and UTF-16 through one record, which the caller fills and
// the conversion updates. Both directions refuse a bad record, hold back room for the terminator,
// replace a length of -1 by a measured one and pass the record to the converter for its encoding.
// Afterwards the room held back is returned to dstSpace, and the terminator is written only if the
// converter got as far as the text.
int32_t Units(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  int32_t n = 0;
  for (uint16_t u;; ++n) {
    std::memcpy(&u, b + 2 * size_t(n), 2);
    if (!u) return n;
  }
}

bool BadRecord(const UnicodeConversionRec* r) {
  return !r || !r->src || r->encoding == kUnicodeEncodingUTF16 || r->srcRemaining < -1;
}

// The converter ran (as against failing before it read the text): only
// then is the terminator written and counted.
bool Ran(OSErr e) {
  return e == noErr || e == kTextMalformedInputErr || e == kTextUndefinedElementErr ||
         e == kTECPartialCharErr || e == kTECOutputBufferFullStatus;
}

}  // namespace

OSErr ConvertToUnicode(UnicodeConversionRec* r) {
  if (BadRecord(r)) return paramErr;
  const bool terminate = r->flags & kUnicodeTerminate;
  if (r->dst && terminate) {
    if (r->dstSpace < 2) return kTECBufferBelowMinimumSizeErr;
    // Held back before the converter runs, so that even a full output buffer has room for the
    // terminator.
    r->dstSpace -= 2;
  }
  if (r->srcRemaining == -1) r->srcRemaining = int32_t(std::strlen(static_cast<const char*>(r->src)));
  OSErr e;
  switch (r->encoding) {
    case kUnicodeEncodingEUCJP: e = _EUCJPToUnicode(*r); break;
    case kUnicodeEncodingISO2022JP: e = _ISO2022JPToUnicode(*r); break;
    case 1:
    case 2:
    case 3:
    case 25: e = _MBCSToUnicode(*r); break;
    case kUnicodeEncodingUTF8: e = _UTF8ToUnicode(*r); break;
    default: e = _SBCSToUnicode(*r); break;
  }
  if (terminate) {
    if (r->dst) {
      if (Ran(e)) std::memset(r->dst, 0, 2);
      r->dstSpace += 2;
    } else if (Ran(e)) {
      // Nothing was held back without a destination, so here the terminator's two bytes are an
      // addition.
      r->dstSpace += 2;
    }
  }
  return e;
}

OSErr ConvertFromUnicode(UnicodeConversionRec* r) {
  if (BadRecord(r)) return paramErr;
  const bool terminate = r->flags & kUnicodeTerminate;
  if (r->dst && terminate) {
    if (r->dstSpace < 1) return kTECBufferBelowMinimumSizeErr;
    r->dstSpace -= 1;
  }
  // Counted in 16-bit units, where the other direction counts bytes.
  if (r->srcRemaining == -1) r->srcRemaining = Units(r->src);
  // Single-byte and multi-byte encodings share one converter in this direction.
  OSErr e = r->encoding == kUnicodeEncodingUTF8 ? _UnicodeToUTF8(*r) : _UnicodeToMBCS(*r);
  if (terminate) {
    if (r->dst) {
      if (Ran(e)) *static_cast<uint8_t*>(r->dst) = 0;
      r->dstSpace += 1;
    } else if (Ran(e)) {
      r->dstSpace += 1;
    }
  }
  return e;
}

bool istwobyteencoding(int16_t encoding) {
  switch (encoding) {
    case 1:
    case 2:
    case 3:
    case 25:
    case kUnicodeEncodingEUCJP:
    case kUnicodeEncodingISO2022JP: return true;
    default: return false;
  }
}

int32_t ustrlen(const uint16_t* s) { return s ? Units(s) : 0; }
