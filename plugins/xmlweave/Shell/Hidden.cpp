// The plug-in's hidden markers: the host asks which ranges of a text they
// span.
#include <cstring>
#include <vector>

#include "glue/HostFunctions.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/styleEntry.h"

int32_t HiddenAvailCB(advoidrec*) { return 0; }

namespace {
constexpr Size kEntry = 12;

int32_t Word(const char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

// Pairs openings with closings by id and reports each marked range as three words: marker id, open
// offset, close offset. A closing takes the latest range still open under its id: openings at 5
// and 9, then a closing at 12, give 9 to 12 and leave 5 open.
int32_t HiddenDetectCB(adDetectHiddenRec* record) {
  if (!record || !record->input) return 0;
  const Size count = GetHandleSize(record->input) / kEntry;
  if (count == 0) return 0;
  std::vector<styleEntry> ranges;
  for (Size k = 0; k < count; ++k) {
    // Re-read through the handle: the host's reads may move memory.
    const char* e = *record->input + k * kEntry;
    if (uint32_t(Word(e)) != HIDDENID_XML) continue;
    const int32_t offset = Word(e + 4);
    char data[10];
    if (ad::adhidden_924(record->text, offset + 1, 10, data) != 0) continue;
    const int32_t id = Word(data + 4);
    if (data[8]) {
      ranges.emplace_back(offset, id);
      continue;
    }
    for (size_t i = ranges.size(); i-- > 0;) {
      styleEntry& r = ranges[i];
      if (r.Close() != -1 || r.XMLid() != id) continue;
      // With start 100 and end 200, a range closed at 80 goes, and so does one running from 210 to
      // 220, while 150 to 230 stays.
      if (offset < record->start || (offset >= record->end && r.Open() >= record->end))
        ranges.erase(ranges.begin() + std::ptrdiff_t(i));
      else
        r.Close(offset);
      break;
    }
  }
  std::vector<int32_t> out;
  for (const styleEntry& r : ranges)
    if (r.Open() < record->start || r.Open() <= record->end) {
      out.push_back(int32_t(HIDDENID_XML));
      out.push_back(r.Open());
      out.push_back(r.Close());
    }
  const Size bytes = Size(out.size() * 4);
  if (!record->output) {
    record->output = NewHandle(bytes);
    if (record->output && bytes) std::memcpy(*record->output, out.data(), size_t(bytes));
    return 0;
  }
  // An existing output handle is added to, behind what it holds already; if it cannot grow, the
  // new ranges are left out.
  const Size old = GetHandleSize(record->output);
  SetHandleSize(record->output, old + bytes);
  if (MemError() == noErr && bytes) std::memcpy(*record->output + old, out.data(), size_t(bytes));
  return 0;
}
