// When a layout opens: its export settings in native order, and list-entry
// end markers of the older form (a character whose text style carries the
// owner code 'VPF!', then hidden data) turned into hidden 'VPF!' markers.
#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/ExportCommand.h"
#include "pdfexport/HostRoutines.h"

namespace {

constexpr uint32_t kMarkerType = FourCC("VPF!");
constexpr int32_t kHiddenData = 0x80;

int32_t DocRef() {
  int16_t doc = -1;
  ad::addoc_507(&doc);
  return doc == -1 ? 0 : ad::addoc_4677(doc);
}

// The owner code at byte 40 of a text style (the layout's format table).
uint32_t OwnerOf(Handle specs, int32_t set) {
  if (!specs || set < 0 || Size(set + 1) * Size(sizeof(txtspec)) > GetHandleSize(specs)) return 0;
  uint32_t owner = 0;
  std::memcpy(&owner, TSPECINDEX(reinterpret_cast<txtspec**>(specs), set)->bytes + 40, 4);
  return owner;
}

// The old data, n bytes: format, zero-terminated page name, maybe a level.
// Only these shapes are the old form; the page name must end inside the
// data.
bool IsOldForm(const std::vector<uint8_t>& d) {
  const size_t n = d.size();
  if (n < 2) return false;
  const bool oldForm = d[n - 2] == 0 || (d[n - 1] == 0 && d[1] != uint8_t(n - 3));
  return oldForm && std::memchr(d.data() + 1, 0, n - 1) != nullptr;
}

// The page name from a zero-terminated into a length-prefixed string, in
// the same bytes.
void ToLengthPrefixed(std::vector<uint8_t>& d) {
  const auto* zero = static_cast<const uint8_t*>(std::memchr(d.data() + 1, 0, d.size() - 1));
  const size_t length = size_t(zero - (d.data() + 1));
  std::memmove(d.data() + 2, d.data() + 1, length);
  d[1] = uint8_t(length);
}

void ConvertBox(int32_t doc, int32_t box, Handle specs) {
  Handle text = nullptr;
  int32_t start = 0, end = 0, length = 0;
  if (ad::adgetsettext_849(box, &text, &start, &end, &length) || !text) return;
  for (int32_t at = 0; at < GetHandleSize(text);) {
    int32_t runEnd = at;
    const int32_t set = ad::adgetsettext_864(text, at, 1, &runEnd);
    if (set < 0) break;
    if (OwnerOf(specs, set) != kMarkerType) {
      at = runEnd > at ? runEnd : at + 1;
      continue;
    }
    const int32_t dataEnd = ad::adhidden_927(text, at + 1, 1, kHiddenData);
    const int32_t n = dataEnd > at + 1 ? dataEnd - (at + 1) : 0;
    std::vector<uint8_t> data(static_cast<size_t>(n));
    if (n && ad::adhidden_924(text, at + 1, n, data.data())) break;
    if (IsOldForm(data)) {
      ToLengthPrefixed(data);
      fedelchars(box, at, at + n + 1);
      ad::adhidden_932(text, at, uint32_t(kMarkerType), n, data.data(), nullptr);
      ad::addoc_493(doc, 3);
    }
    at += 1 + n;
  }
  ad::adtext_1936(2);
}

}  // namespace

int32_t open_cb(void*) {
  PrepareDocSlugOnOpen();
  const int32_t doc = DocRef();
  int32_t previous = 0;
  ad::adbox_217(&previous);
  int32_t* current = ad::adbox_216();
  if (doc) {
    Handle specs = nullptr;
    adget_tspechndl(&specs);
    int16_t spreads = 0;
    ad::adspread_1700(doc, 0, &spreads);
    for (int16_t spread = 1; spread <= spreads; ++spread) {
      int32_t box = 0;
      ad::adbox_201(doc, spread, 0, &box);
      for (; box; box = ad::adbox_203(box, 0)) {
        // Text boxes, each story once: at the first box of its chain.
        uint8_t kind = 0, subKind = 0;
        if (ad::adadbox_2494(box, &kind, &subKind) || kind != 3 || ad::adadbox_2495(box) != 0) continue;
        Handle text = nullptr;
        int32_t start = 0, end = 0, length = 0;
        if (ad::adgetsettext_849(box, &text, &start, &end, &length) || !text || GetHandleSize(text) == 0) continue;
        if (current) *current = box;
        ConvertBox(doc, box, specs);
      }
    }
  }
  if (current) *current = previous;
  return 0;
}
