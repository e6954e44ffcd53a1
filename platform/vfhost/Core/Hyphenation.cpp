/*
 * Asks plug-ins for hyphenation and turns their answers into plain vectors. Hyphenate calls a
 * method's procedure from the model directly, while the other functions fire a callback and read
 * the record afterwards. Handles are taken back from the record, not from a local copy, and are
 * freed here once read.
 */
#include "vfhost/Hyphenation.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace vfhost {

std::vector<uint8_t> Hyphenate(const std::string& word, int16_t language, uint32_t method) {
  const HyphenationMethod* m = nullptr;
  // A nonzero method is matched by id alone; with 0 the first method that serves the language is
  // taken.
  for (const HyphenationMethod& k : model().hyphenationMethods)
    if (method ? k.id == method : k.serves(language)) {
      m = &k;
      break;
    }
  // The length is passed as an int16_t, so longer words get the empty answer, as when no method is
  // found.
  if (!m || !m->procedure || word.size() > 0x7FFF) return {};
  std::vector<uint8_t> t(word.begin(), word.end());
  t.resize(word.size() + 2, 0);  // the slack the failure result clears
  if (host().log().active())
    host().log().add({"hyphenate " + CodeName(m->id), "", {language, m->value, int64_t(word.size())}, 0});
  // The buffer is both input and output, so the answer is two bytes longer than the word: 7 for a
  // word of 5.
  m->procedure(0, int16_t(word.size()), language, m->value, t.data());
  return t;
}

std::vector<adhyphenationbreak> HyphenateEntries(const std::string& word, int16_t language, int16_t worstGrade,
                                                 int32_t* result) {
  std::vector<uint8_t> text(word.begin(), word.end());
  text.push_back(0);
  adhyphenationrec r{};
  r.header.code = ADCB_HYPHENATION;
  r.text = text.data();
  r.offset = 0;
  // Longer words are cut to what the field can hold.
  r.length = int16_t(std::min<size_t>(word.size(), 0x7FFF));
  r.language = language;
  r.breaks = NewHandleClear(20 * Size(sizeof(adhyphenationbreak)));
  r.worstGrade = worstGrade;
  const int32_t fired = host().fire(ADCB_HYPHENATION, &r);
  if (result) *result = fired;
  std::vector<adhyphenationbreak> out;
  const Size have = r.breaks ? GetHandleSize(r.breaks) / Size(sizeof(adhyphenationbreak)) : 0;
  // Bounded by the handle as well as by the count: a count of 25 in a handle with room for 20
  // yields 20 entries.
  for (Size i = 0; i < have && i < r.count; ++i) {
    adhyphenationbreak b;
    std::memcpy(&b, *r.breaks + i * Size(sizeof b), sizeof b);
    out.push_back(b);
  }
  if (r.breaks) DisposeHandle(r.breaks);
  return out;
}

int32_t SetHyphenationLevel(uint32_t method, int16_t level) {
  adsethyphenationlevelrec r{};
  r.header.code = ADCB_SETHYPHENATIONLEVEL;
  r.method = method;
  r.level = level;
  return host().fire(ADCB_SETHYPHENATIONLEVEL, &r);
}

// The handle starts with one entry of the host's own, to which handlers can append. Each entry has
// its id at 0, four more bytes at 4, the name's length at 8 and the name from 9.
std::vector<HyphenationInfoEntry> HyphenationInfo(int64_t* grown) {
  Handle h = NewHandleClear(kHyphenationInfoEntrySize);
  if (!h) return {};
  uint32_t id = FourCC("VFH0");
  std::memcpy(*h, &id, 4);
  std::memset(*h + 4, 0xA5, 4);
  std::memcpy(*h + 8, "\x04Host", 5);
  adhyphenationinforec r{};
  r.header.code = ADCB_HYPHENATIONINFO;
  r.entries = h;
  host().fire(ADCB_HYPHENATIONINFO, &r);
  Size size = GetHandleSize(r.entries);
  // Bytes added behind the host's entry, 0 when no handler changed the size.
  if (grown) *grown = int64_t(size) - kHyphenationInfoEntrySize;
  std::vector<HyphenationInfoEntry> out;
  // An incomplete entry at the end is left out.
  for (Size at = 0; at + kHyphenationInfoEntrySize <= size; at += kHyphenationInfoEntrySize) {
    const uint8_t* e = reinterpret_cast<const uint8_t*>(*r.entries) + at;
    HyphenationInfoEntry k;
    std::memcpy(&k.id, e, 4);
    std::memcpy(k.bytes4to7, e + 4, 4);
    // The length byte is capped at the room left in the entry, so a name cannot run into the next
    // one.
    k.name.assign(reinterpret_cast<const char*>(e) + 9, std::min<size_t>(e[8], kHyphenationInfoEntrySize - 9));
    out.push_back(std::move(k));
  }
  DisposeHandle(r.entries);
  return out;
}

}  // namespace vfhost
