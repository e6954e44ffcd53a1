// The codecs of the stored forms, the bit-field conversion and the slug
// conversion from the other byte order and the older versions.
#include <algorithm>
#include <cstring>

#include "bleedkit/Bleedkit.h"
#include "carbonlite/MacMemory.h"

// A negative entry is a field's width in bits and zero ends the list: three one-bit flags and 13
// reserved bits fill one 16-bit unit, matching kPrintSetBit, kEpsSetBit and kClipBit.
const int8_t kBitFieldPattern[5] = {-1, -1, -1, -13, 0};

void EncodeBleed(const AsymBleedStruct& r, uint8_t out[kBleedSlugSize]) {
  // Clearing first gives the padding bytes 1 to 3 a fixed value, so equal records encode to equal
  // bytes.
  std::memset(out, 0, kBleedSlugSize);
  out[0] = r.marker;
  PutBE32(out + 4, r.version);
  PutBE16(out + 8, r.flags);
  out[10] = r.printtype;
  out[11] = r.epstype;
  for (int i = 0; i < 4; ++i) {
    PutBE32(out + 12 + 4 * i, r.print[i]);
    PutBE32(out + 28 + 4 * i, r.eps[i]);
  }
  PutBE32(out + 44, r.printuniform);
  PutBE32(out + 48, r.epsuniform);
}

// Reads all 52 bytes without a length check, so a slug must first pass SlugByteSwap, which checks
// the size and brings older versions to this layout.
AsymBleedStruct DecodeBleed(const uint8_t in[kBleedSlugSize]) {
  AsymBleedStruct r;
  r.marker = in[0];
  r.version = GetBE32(in + 4);
  r.flags = GetBE16(in + 8);
  r.printtype = in[10];
  r.epstype = in[11];
  for (int i = 0; i < 4; ++i) {
    r.print[i] = GetBE32(in + 12 + 4 * i);
    r.eps[i] = GetBE32(in + 28 + 4 * i);
  }
  r.printuniform = GetBE32(in + 44);
  r.epsuniform = GetBE32(in + 48);
  return r;
}

void EncodePrintStyleBleed(const PrintStyleBleed& d, uint8_t out[kPrintStyleDataSize]) {
  PutBE16(out, uint16_t(d.type));
  // The uniform amount follows the two-byte type with no padding, so it and the sides sit at
  // offsets not divisible by four and are written byte by byte.
  PutBE32(out + 2, d.uniform);
  for (int i = 0; i < 4; ++i) PutBE32(out + 6 + 4 * i, d.sides[i]);
  out[22] = d.clip;
  out[23] = 0;
}

PrintStyleBleed DecodePrintStyleBleed(const uint8_t in[kPrintStyleDataSize]) {
  PrintStyleBleed d;
  d.type = int16_t(GetBE16(in));
  d.uniform = GetBE32(in + 2);
  for (int i = 0; i < 4; ++i) d.sides[i] = GetBE32(in + 6 + 4 * i);
  d.clip = in[22];
  return d;
}

// Direction 0 reads each unit byte-exchanged and takes its fields from the
// least significant bit, placing them from the most significant bit down;
// direction 1 undoes that. The widths run on across units.
int32_t SwapBits(uint8_t* buffer, const int8_t* pattern, int32_t length, int16_t direction) {
  if (!buffer || !pattern || length < 0) return -50;
  const int8_t* field = pattern;
  // Example for direction 0 with kBitFieldPattern: bytes 05 00 read as 0x0005, so the first and
  // third flags are set. They move to bits 15 and 13, and A0 00 is written back.
  for (int32_t at = 0; at < length; at += 2) {
    const bool whole = at + 1 < length;
    uint16_t in = 0;
    if (direction == 0)
      in = uint16_t(buffer[at] | (whole ? buffer[at + 1] << 8 : 0));
    else
      in = uint16_t(buffer[at] << 8 | (whole ? buffer[at + 1] : 0));
    uint16_t out = 0;
    int used = 0;
    while (used < 16 && *field < 0) {
      // A field never crosses a unit: its width is cut to the bits left, and the next unit starts
      // with the next entry.
      const int width = std::min(int(-*field), 16 - used);
      const uint16_t mask = uint16_t((1u << width) - 1);
      if (direction == 0) {
        const uint16_t v = uint16_t((in >> used) & mask);
        out = uint16_t(out | v << (16 - used - width));
      } else {
        const uint16_t v = uint16_t((in >> (16 - used - width)) & mask);
        out = uint16_t(out | v << used);
      }
      used += width;
      ++field;
    }
    if (direction == 0) {
      buffer[at] = uint8_t(out >> 8);
      if (whole) buffer[at + 1] = uint8_t(out);
    } else {
      buffer[at] = uint8_t(out);
      if (whole) buffer[at + 1] = uint8_t(out >> 8);
    }
    // The end of the pattern stops the conversion; later units stay as they were, while unnamed
    // bits of this unit have become zero.
    if (*field >= 0) break;
  }
  return 0;
}

namespace {

void Reverse32(uint8_t* p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}

size_t NeededSize(int32_t version) {
  return version == 2 ? kBleedSlugSize2 : version == 3 ? kBleedSlugSize3 : kBleedSlugSize;
}

}  // namespace

// Converts the slug in place to our order and the version-4 layout, and answers 1 if it can be
// used. The marker and version bytes may still hold old values, so run it once on each fetched
// copy; SetBleedSlug and ConvertBleedSlug write both anew before storing.
uint8_t SlugByteSwap(Handle slug) {
  if (!slug || !*slug) return 0;
  const Size size = GetHandleSize(slug);
  // Twelve bytes reach through the marker, version, flags and types, which is all that is read
  // before the full size is checked.
  if (size < 12) return 0;
  auto* b = reinterpret_cast<uint8_t*>(*slug);
  if (b[0] != kBleedMarkerOurs && b[0] != kBleedMarkerOther) return 0;
  const bool other = b[0] == kBleedMarkerOther;
  // Worked on as a copy, so a slug refused for its size is left unchanged.
  uint8_t version[4] = {b[4], b[5], b[6], b[7]};
  if (other) Reverse32(version);
  const int32_t v = GetBE32(version);
  // Too short for its version: unusable rather than read past its end.
  if (size_t(size) < NeededSize(v)) return 0;
  if (other) {
    std::memcpy(b + 4, version, 4);
    SwapBits(b + 8, kBitFieldPattern, 2, 0);
    if (v == 2) {
      // Versions 2 and 3 hold the type as one two-byte number here. In version 4 these are two
      // separate bytes and need no exchange.
      std::swap(b[10], b[11]);
      // Offset 28 is left out without effect, because the version-2 step below overwrites bytes 28
      // to 43 with the print sides.
      for (int at : {12, 16, 20, 24, 32, 36, 40, 44}) Reverse32(b + at);
    } else if (v == 3) {
      std::swap(b[10], b[11]);
      for (int at = 12; at <= 40; at += 4) Reverse32(b + at);
    } else {
      for (int at = 12; at <= 48; at += 4) Reverse32(b + at);
    }
  }
  if (v == 2 || v == 3) {
    SetHandleSize(slug, Size(kBleedSlugSize));
    if (MemError() != noErr || GetHandleSize(slug) != Size(kBleedSlugSize)) return 0;
    // Resizing may move the block, so the pointer is taken again.
    b = reinterpret_cast<uint8_t*>(*slug);
    const uint8_t oldType = b[11];
    const Fixed host = HostBleedAmount();
    if (v == 2) {
      // Version 2 has one type and one set of sides, which serve both halves.
      b[10] = b[11] = oldType;
      std::memcpy(b + 28, b + 12, 16);
    } else {
      b[10] = oldType;
      b[11] = 0;
    }
    // The older versions carry no uniform amounts, so both come from the host's print settings.
    PutBE32(b + 44, host);
    PutBE32(b + 48, host);
  }
  return 1;
}
