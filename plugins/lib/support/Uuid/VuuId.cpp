// The identifier value: its text forms, its five-word form and comparison.
#include "support/VuuId.h"

#include <cstdio>
#include <cstring>

// Holds an identifier as separate fields and converts it to and from hexadecimal text and five
// 32-bit words. Both text forms carry their length in byte 0 and have no terminator; the longer
// one appends the extra field to the shorter. Reading text is lenient: separators are skipped and
// absent digits count as zero, so no failure is reported.
VuuId::VuuId()
    : time_low(0), time_mid(0), time_hi_and_version(0), clock_seq_hi_and_reserved(0),
      clock_seq_low(0), node{}, extra(0) {}

VuuId::VuuId(const uint32_t (&words)[5]) { CreateUuIdFromVuuIdData(words); }

VuuId::VuuId(const unsigned char (&text)[46]) { CreateUuIdFromVuuIdDataStr(text); }

void VuuId::GetString(unsigned char (&text)[37]) const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%02X%02X%02X%02X%02X%02X", unsigned(time_low),
                unsigned(time_mid), unsigned(time_hi_and_version),
                unsigned(clock_seq_hi_and_reserved) * 256 + clock_seq_low, node[0], node[1], node[2],
                node[3], node[4], node[5]);
  text[0] = 36;
  std::memcpy(text + 1, buf, 36);
}

void VuuId::GetDataString(unsigned char (&text)[46]) const {
  unsigned char head[37];
  GetString(head);
  char tail[12];
  std::snprintf(tail, sizeof tail, "-%08X", unsigned(extra));
  text[0] = 45;
  std::memcpy(text + 1, head + 1, 36);
  std::memcpy(text + 37, tail, 9);
}

bool VuuId::IsHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Takes at most count digits and stops early at end or at a non-digit, which is consumed too: with
// count 4, "1G2" gives 1 and leaves the cursor on the 2.
uint32_t VuuId::LongFromHex(const unsigned char** cursor, int count, const unsigned char* end) {
  uint32_t v = 0;
  for (int k = 0; k < count && *cursor != end; ++k) {
    const unsigned char c = *(*cursor)++;
    if (!IsHex(c)) break;
    // Setting bit 0x20 folds capitals to small letters: 'F' is 0x46, becomes 0x66 and gives 15.
    v = v * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

void VuuId::CreateUuIdFromVuuIdDataStr(const unsigned char (&text)[46]) {
  const unsigned char* p = text + 1;
  // A length byte above 45 is cut to 45, so the reading stays inside the array.
  const unsigned char* end = p + (text[0] < 45 ? text[0] : 45);
  auto group = [&](int digits) {
    while (p != end && !IsHex(*p)) ++p;
    return LongFromHex(&p, digits, end);
  };
  time_low = group(8);
  time_mid = uint16_t(group(4));
  time_hi_and_version = uint16_t(group(4));
  clock_seq_hi_and_reserved = uint8_t(group(2));
  clock_seq_low = uint8_t(group(2));
  for (uint8_t& b : node) b = uint8_t(group(2));
  // A 36-character text is used up by now, which leaves extra 0.
  extra = group(8);
}

void VuuId::GetUuIdData(uint32_t (&words)[5]) const {
  words[0] = time_low;
  words[1] = uint32_t(time_mid) << 16 | time_hi_and_version;
  words[2] = uint32_t(clock_seq_hi_and_reserved) << 24 | uint32_t(clock_seq_low) << 16 |
             uint32_t(node[0]) << 8 | node[1];
  words[3] = uint32_t(node[2]) << 24 | uint32_t(node[3]) << 16 | uint32_t(node[4]) << 8 | node[5];
  words[4] = extra;
}

void VuuId::CreateUuIdFromVuuIdData(const uint32_t (&words)[5]) {
  time_low = words[0];
  time_mid = uint16_t(words[1] >> 16);
  time_hi_and_version = uint16_t(words[1]);
  clock_seq_hi_and_reserved = uint8_t(words[2] >> 24);
  clock_seq_low = uint8_t(words[2] >> 16);
  node[0] = uint8_t(words[2] >> 8);
  node[1] = uint8_t(words[2]);
  for (int k = 0; k < 4; ++k) node[2 + k] = uint8_t(words[3] >> (24 - 8 * k));
  extra = words[4];
}

// Sixteen bytes cover the fields up to node (4 + 2 + 2 + 1 + 1 + 6), so extra takes no part; this
// relies on those fields lying first and without gaps.
bool VuuId::operator==(const VuuId& other) const { return std::memcmp(this, &other, 16) == 0; }
