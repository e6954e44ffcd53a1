/*
 * Turns typed or numeric page ranges into the list of exported entries and their sizes. The base
 * class parses and checks ranges into ranges_; the derived class expands them into exported_, one
 * entry for a page or for a run of pages on a spread, and measures each into dimensions_. The
 * queries read these last two lists, so a range must be set first. New lists are built in locals
 * and swapped in only when complete.
 */
#include "pdfexport/PageList.h"

#include <algorithm>
#include <cstring>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

ExportedPageList gPageList;

namespace {

constexpr int16_t kMaxPageName = 32766;  // the highest page number a name may give

int32_t CurrentDocRef() {
  int16_t number = -1;
  ad::addoc_507(&number);
  return ad::addoc_4677(number);
}

// A page's spread (info[0]) and its 0-based position in it (info[2]).
void SpreadOf(int32_t doc, int16_t page, int16_t* spread, int16_t* position) {
  int16_t info[4] = {0, 0, 0, 0};
  ad::adpage_1138(doc, page, 0, info);
  *spread = info[0];
  if (position) *position = info[2];
}

// The page entries of a spread box: 100 bytes each, the rectangle (top,
// left, bottom, right) at byte 4.
bool EntryRect(Handle entries, int32_t at, Fixed rect[4]) {
  // The 64-bit arithmetic keeps the product from overflowing. Entry 2 needs a handle of at least
  // 300 bytes.
  if (!entries || !*entries || at < 0 || (int64_t(at) + 1) * 100 > GetHandleSize(entries)) return false;
  std::memcpy(rect, *entries + int64_t(at) * 100 + 4, 4 * sizeof(Fixed));
  return true;
}

}  // namespace

// Parses page names split by the host's range and list separators: with '-' and ',', "3-5,8" gives
// the ranges 3 to 5 and 8 to 8. Empty text, an empty item or a name the host rejects answers 0 and
// leaves ranges_ as it was.
int16_t PageList::setPageRange(const unsigned char* text) {
  if (!text) return 0;
  SortedArray<SinglePageRange> collected;
  collected.setDuplicates(0);
  uint8_t* token = nullptr;
  ad::adapplication_144(&token);
  if (!token) return 0;
  token[0] = 0;
  uint8_t separators[2] = {0, 0};
  ad::adprint_3765(separators);
  const uint8_t range = separators[0], list = separators[1];
  bool pending = false;
  int16_t start = 0;
  // The extra pass at i == text[0] acts as a closing list separator, so the last item is stored
  // too.
  for (int i = 0; i <= text[0]; ++i) {
    const bool end = i == text[0];
    const uint8_t c = end ? 0 : text[1 + i];
    if (end || c == list) {
      if (token[0] == 0) return 0;
      int16_t value = getpageseq(kMaxPageName, token);
      if (ad::aderror_635(value)) return 0;
      SinglePageRange r;
      r.setPageRange(pending ? start : value, value);
      if (!collected.insertAtEnd(r)) return 0;
      token[0] = 0;
      pending = false;
    } else if (c == range) {
      // The name before a range separator waits in start until a list separator or the end of the
      // text completes the pair.
      int16_t value = getpageseq(kMaxPageName, token);
      if (ad::aderror_635(value)) return 0;
      start = value;
      pending = true;
      token[0] = 0;
    } else if (c != ' ') {
      if (token[0] == 255) return 0;  // no page name is that long
      token[++token[0]] = c;
    }
  }
  ranges_.swap(collected);
  return 1;
}

int16_t PageList::setPageRange(int16_t first, int16_t last) {
  if (first > last || first < 1 || last > numpages()) return 0;
  Array<SinglePageRange> one;
  SinglePageRange r;
  r.setPageRange(first, last);
  if (!one.insertAtEnd(r)) return 0;
  ranges_.swap(one);
  return 1;
}

int16_t ExportedPageList::setPageRange(const unsigned char* text, uint8_t spreads) {
  return PageList::setPageRange(text) ? setExportedPageRange(spreads) : 0;
}

int16_t ExportedPageList::setPageRange(int16_t first, int16_t last, uint8_t spreads) {
  return PageList::setPageRange(first, last) ? setExportedPageRange(spreads) : 0;
}

int16_t ExportedPageList::setExportedPageRange(uint8_t spreads) {
  const int32_t doc = CurrentDocRef();
  spreads_ = spreads;
  Array<SinglePageRange> exported;
  if (!spreads) {
    for (int32_t i = 0; i < ranges_.size(); ++i) {
      const SinglePageRange& r = *ranges_.element(i);
      // A range whose first page is the higher one runs backwards: 5 to 3 gives 5, 4, 3. Testing
      // at the bottom of the loop includes the last page and also ends a one-page range.
      const int32_t step = r.getFirstPage() <= r.getLastPage() ? 1 : -1;
      for (int32_t p = r.getFirstPage();; p += step) {
        SinglePageRange one;
        one.setPageRange(int16_t(p));
        if (!exported.insertAtEnd(one)) return 0;
        if (p == r.getLastPage()) break;
      }
    }
  } else {
    bool open = false;
    SinglePageRange current;
    int16_t currentSpread = 0;
    int32_t previous = INT32_MIN;  // remembered across the typed ranges
    for (int32_t i = 0; i < ranges_.size(); ++i) {
      const SinglePageRange& r = *ranges_.element(i);
      for (int32_t p = r.getFirstPage(); p <= r.getLastPage(); ++p) {
        int16_t spread = 0;
        SpreadOf(doc, int16_t(p), &spread, nullptr);
        // A run grows only while a page directly follows the previous one on the same spread. With
        // pages 2 and 3 on one spread and 4 on the next, 2 to 4 gives the entries 2 to 3 and 4.
        if (open && spread == currentSpread && p == previous + 1) {
          current.setPageRange(current.getFirstPage(), int16_t(p));
        } else {
          if (open && !exported.insertAtEnd(current)) return 0;
          current.setPageRange(int16_t(p));
          currentSpread = spread;
          open = true;
        }
        previous = p;
      }
    }
    if (open && !exported.insertAtEnd(current)) return 0;
  }

  Array<PageDimension> dimensions;
  for (int32_t i = 0; i < exported.size(); ++i) {
    const SinglePageRange& r = *exported.element(i);
    int16_t spread = 0, position = 0;
    SpreadOf(doc, r.getFirstPage(), &spread, &position);
    int32_t box = 0;
    ad::adpage_1125(doc, spread, &box);
    // d keeps its default value when the record or rectangle cannot be had, but is still inserted,
    // so that entry i of dimensions belongs to entry i of exported.
    PageDimension d;
    if (auto* record = static_cast<adpictboxrec*>(ad::adadbox_4640(0, box, 0))) {
      Fixed page[4], last[4];
      if (EntryRect(record->pictureFile, position, page)) {
        // The range's pages side by side: from the first one's left edge
        // to the last one's right edge.
        if (spreads && EntryRect(record->pictureFile, position + (r.getLastPage() - r.getFirstPage()), last))
          page[3] = last[3];
        d = PageDimension(page[3] - page[1], page[2] - page[0]);
      }
      ad::adadbox_4641(record, 1);
    }
    if (!dimensions.insertAtEnd(d)) return 0;
  }
  exported_.swap(exported);
  dimensions_.swap(dimensions);
  return 1;
}

PageDimension ExportedPageList::getPageDimensions(int16_t n) const {
  return n >= 1 && n <= dimensions_.size() ? *dimensions_.element(n - 1) : PageDimension();
}

fixedpoint ExportedPageList::getLargestPageDimensions() const {
  fixedpoint largest{0, 0};
  for (int32_t n = dimensions_.size(); n >= 1; --n) {
    const PageDimension& d = *dimensions_.element(n - 1);
    largest.h = std::max(largest.h, d.width());
    largest.v = d.height();
    if (!spreads_) break;
  }
  return largest;
}

int16_t ExportedPageList::getExportedPage(int16_t page) const {
  // The search runs from the end, so a page found in several entries answers the last. Entries
  // count from 1, and 0 means the page is not exported.
  for (int32_t i = exported_.size() - 1; i >= 0; --i)
    if (exported_.element(i)->pageInRange(page)) return int16_t(i + 1);
  return 0;
}

bool ExportedPageList::isLastExportedPage(int16_t page) const {
  // The size test keeps an empty list, where both sides would be 0, from answering true.
  return exported_.size() > 0 && getExportedPage(page) == exported_.size();
}

bool ExportedPageList::IsDestinationInPageRange(int16_t n) const {
  for (int32_t i = 0; i < exported_.size(); ++i)
    if (exported_.element(i)->pageInRange(n)) return true;
  return false;
}

Handle ExportedPageList::createPrintRangeHndl() const {
  const int32_t n = exported_.size();
  // The layout, in native byte order, is a 16-bit count, two zero bytes, then 16 bits each for the
  // first and last page of an entry. Two entries take 12 bytes.
  Handle h = NewHandleClear(Size(4 + 4 * int64_t(n)));
  if (!h) return nullptr;
  HLock(h);
  auto put = [&](int64_t at, int16_t v) { std::memcpy(*h + at, &v, sizeof v); };
  put(0, int16_t(n));
  for (int32_t i = n - 1; i >= 0; --i) {
    put(4 + 4 * int64_t(i), exported_.element(i)->getFirstPage());
    put(6 + 4 * int64_t(i), exported_.element(i)->getLastPage());
  }
  HUnlock(h);
  return h;
}
