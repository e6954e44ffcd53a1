/*
 * Fingerprints a font so that two copies of it can be compared, even when one copy is only known
 * from saved bytes. A reference is made either from an installed family and style, by hashing
 * tables of the face's file, or from bytes that an earlier flatten produced. Matching then
 * compares the stored fields and opens no font file. Both ways of making a reference allocate it
 * and raise the live count, and FNSReferenceDispose frees it and lowers the count.
 */
#include "carbonlite/FontSync.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"

// A glyph count or digest of 0 means the value could not be read, so two references that both lack
// a table agree on it.
struct OpaqueFNSFontReference {
  std::string name;
  OSType technology = 0;
  uint16_t glyphs = 0;
  std::array<uint64_t, 4> digests{};  // cmap, metrics, kerning, post
};

namespace {

// Written by Flat and required by FNSReferenceUnflatten; a change to the byte layout has to touch
// both and raise this number.
constexpr uint16_t kVersion = 1;
bool gEnabled = true;
int gLive = 0;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// FNV-1a step. The hash is carried in h, so successive calls continue one digest across several
// tables.
void Fnv(uint64_t& h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
}

// The sfnt tables of a file, each bounded by the file.
struct Tables {
  std::vector<uint8_t> bytes;
  // Walks the 16-byte records that follow the 12-byte header. The loop stops at the end of the
  // bytes even if the header claims more records.
  bool find(const char* tag, const uint8_t** at, size_t* n) const {
    if (bytes.size() < 12) return false;
    const size_t count = size_t(bytes[4]) << 8 | bytes[5];
    for (size_t i = 0; i < count && 12 + 16 * (i + 1) <= bytes.size(); ++i) {
      const uint8_t* r = bytes.data() + 12 + 16 * i;
      if (std::memcmp(r, tag, 4) != 0) continue;
      // Held in 64 bits so that the sum of two 32-bit values below cannot wrap.
      const uint64_t off = Be32(r + 8), len = Be32(r + 12);
      if (off + len > bytes.size()) return false;
      *at = bytes.data() + off;
      *n = size_t(len);
      return true;
    }
    return false;
  }
  // The digest of the tables named, in order (0 when none is present).
  uint64_t digest(std::initializer_list<const char*> tags) const {
    uint64_t h = 0xcbf29ce484222325ull;
    bool any = false;
    for (const char* t : tags) {
      const uint8_t* p;
      size_t n;
      // A missing table is skipped, so a font with hhea but no hmtx still gets a digest, of hhea
      // alone.
      if (!find(t, &p, &n)) continue;
      any = true;
      Fnv(h, p, n);
    }
    return any ? h : 0;
  }
};

// Keeps only the low 16 bits, high byte first; Put32 relies on this when it passes its whole value
// for the lower half.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v);
}

// Layout: 4-byte tag, 2-byte version, 1-byte name length, name, 4-byte technology, 2-byte glyph
// count, four 8-byte digests. The single length byte is enough because names come from a Str255 or
// from another length byte.
std::vector<uint8_t> Flat(const OpaqueFNSFontReference& r) {
  std::vector<uint8_t> b{'F', 'N', 'S', 'r'};
  Put16(b, kVersion);
  b.push_back(uint8_t(r.name.size()));
  b.insert(b.end(), r.name.begin(), r.name.end());
  Put32(b, r.technology);
  Put16(b, r.glyphs);
  for (uint64_t d : r.digests) {
    Put32(b, uint32_t(d >> 32));
    Put32(b, uint32_t(d));
  }
  return b;
}

}  // namespace

OSStatus FNSReferenceCreateFromFamily(FMFontFamily family, FMFontStyle style, FNSFontReference* reference,
                                      FMFontFamily* actualFamily, FMFontStyle* actualStyle) {
  if (!reference) return -50;
  *reference = nullptr;
  Str255 name;
  if (FMGetFontFamilyName(family, name) != noErr) return kFMInvalidFontFamilyErr;
  auto* r = new OpaqueFNSFontReference;
  r->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  FMFont font = kInvalidFont;
  FMFontStyle intrinsic = 0;
  // A family without a face in this style still yields a reference, with its name only and the
  // other fields at 0.
  if (FMGetFontFromFontFamilyInstance(family, style, &font, &intrinsic) == noErr) {
    FMGetFontFormat(font, &r->technology);
    FSSpec file{};
    if (ATSFontGetFileSpecification(FMGetATSFontRefFromFont(font), &file) == noErr) {
      Tables t;
      std::ifstream in(cl::PosixPath(file), std::ios::binary);
      // If the file does not open, this leaves no bytes, every table lookup fails and the glyph
      // count and digests stay 0.
      t.bytes.assign(std::istreambuf_iterator<char>(in), {});
      const uint8_t* maxp;
      size_t n;
      // The glyph count is the 16-bit value at bytes 4 and 5 of maxp, hence the minimum of 6
      // bytes.
      if (t.find("maxp", &maxp, &n) && n >= 6) r->glyphs = uint16_t(maxp[4] << 8 | maxp[5]);
      r->digests = {t.digest({"cmap"}), t.digest({"hhea", "hmtx"}), t.digest({"kern", "GPOS"}), t.digest({"post"})};
    }
  }
  if (actualFamily) *actualFamily = family;
  if (actualStyle) *actualStyle = style;
  ++gLive;
  *reference = r;
  return noErr;
}

OSStatus FNSReferenceDispose(FNSFontReference reference) {
  if (!reference) return kFNSInvalidReferenceErr;
  --gLive;
  delete reference;
  return noErr;
}

// Called with null data it only reports the size needed. With a buffer, size must hold its
// capacity on entry and is left unchanged if that is too small.
OSStatus FNSReferenceFlatten(FNSFontReference reference, void* data, ByteCount* size) {
  if (!reference || !size) return kFNSInvalidReferenceErr;
  const std::vector<uint8_t> b = Flat(*reference);
  if (data) {
    if (*size < b.size()) return kFNSBadFlattenedSizeErr;
    std::memcpy(data, b.data(), b.size());
  }
  *size = ByteCount(b.size());
  return noErr;
}

OSStatus FNSReferenceUnflatten(const void* data, ByteCount size, FNSFontReference* reference) {
  if (!reference) return -50;
  *reference = nullptr;
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p || size < 7 || std::memcmp(p, "FNSr", 4) != 0) return kFNSInvalidReferenceErr;
  if ((p[4] << 8 | p[5]) != kVersion) return kFNSBadReferenceVersionErr;
  const size_t name = p[6];
  // The size must be exact: a six-letter name needs 7 + 6 + 4 + 2 + 32 = 51 bytes. This check also
  // keeps the reads below within the data.
  if (size != 7 + name + 4 + 2 + 32) return kFNSBadFlattenedSizeErr;
  auto* r = new OpaqueFNSFontReference;
  r->name.assign(reinterpret_cast<const char*>(p + 7), name);
  const uint8_t* q = p + 7 + name;
  r->technology = Be32(q);
  r->glyphs = uint16_t(q[4] << 8 | q[5]);
  for (size_t i = 0; i < 4; ++i) r->digests[i] = uint64_t(Be32(q + 6 + 8 * i)) << 32 | Be32(q + 10 + 8 * i);
  ++gLive;
  *reference = r;
  return noErr;
}

OSStatus FNSReferenceMatch(FNSFontReference a, FNSFontReference b, FNSMatchOptions options, FNSMatchOptions* failed) {
  if (failed) *failed = 0;
  if (!a || !b) return kFNSInvalidReferenceErr;
  FNSMatchOptions m = 0;
  if (a->name != b->name) m |= kFNSMatchNames;
  if (a->technology != b->technology) m |= kFNSMatchTechnology;
  if (a->glyphs != b->glyphs) m |= kFNSMatchGlyphs;
  if (a->digests[0] != b->digests[0]) m |= kFNSMatchEncodings;
  // One digest covers hhea and hmtx, so a difference there counts against both kinds of metrics.
  if (a->digests[1] != b->digests[1]) m |= kFNSMatchQDMetrics | kFNSMatchATSUMetrics;
  if (a->digests[2] != b->digests[2]) m |= kFNSMatchKerning;
  if (a->digests[3] != b->digests[3]) m |= kFNSMatchPrintEncoding;
  // Differences the caller did not ask about are dropped: if names and kerning differ but only
  // kerning is in options, only kerning is reported.
  m &= options;
  if (failed) *failed = m;
  return m ? kFNSMismatchErr : noErr;
}

Boolean FNSEnabled() { return gEnabled; }

namespace cl::test {
void SetFontSyncEnabled(bool on) { gEnabled = on; }
int LiveFontSyncReferences() { return gLive; }
}  // namespace cl::test
