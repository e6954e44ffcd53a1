// The page group, the facts of a layout the document and measurement groups
// answer, and the spread boxes' records (adadbox 4640, 4641), from the
// model's page lists.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

namespace {

// What 1121 writes for a page name it does not know (aderror 635 knows it).
constexpr int16_t kNoPage = -1;

// Pages are numbered from 1, so page 1 is pages[0]; with three pages both 0 and 4 give null. A
// null layout gives null too, so the result of layoutByRef can be passed straight in.
vfhost::Page* PageOf(vfhost::Layout* l, int16_t page) {
  return l && page >= 1 && size_t(page) <= l->pages.size() ? &l->pages[size_t(page - 1)] : nullptr;
}

// A spread box's record handed out by 4640: its page entries (100 bytes
// each, the rectangle at byte 4) in the handle at pictureFile.
struct Handed {
  // Value-initialised, so a field that a branch of 4640 leaves alone holds its default and not
  // leftover memory.
  adpictboxrec record{};
};
// Keyed by the address the plug-in receives. The map owns each record from 4640 until 4641 erases
// it, and the unique_ptr keeps the address fixed while other records come and go.
std::map<const void*, std::unique_ptr<Handed>>& HandedOut() {
  static std::map<const void*, std::unique_ptr<Handed>> records;
  return records;
}

// The spread boxes 1125 handed out: box -> (layout, spread).
std::map<int32_t, std::pair<int32_t, int16_t>>& SpreadBoxes() {
  static std::map<int32_t, std::pair<int32_t, int16_t>> boxes;
  return boxes;
}

// Null for a box that 1125 did not make, with *spread left alone. The map holds the layout's
// reference and not a pointer, so the layout is looked up afresh on each call.
vfhost::Layout* LayoutOfSpreadBox(int32_t box, int16_t* spread) {
  auto it = SpreadBoxes().find(box);
  if (it == SpreadBoxes().end()) return nullptr;
  *spread = it->second.second;
  return model().layoutByRef(it->second.first);
}

}  // namespace

// Gives the page's number counted from 1. *page is set to kNoPage before any check, so every
// failing path leaves that value behind.
VF_HOSTFN(adpage, 1121)(int32_t docRef, int16_t max, const uint8_t* name, int16_t* page) {
  *page = kNoPage;
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l || !name) return int32_t(paramErr);
  std::string typed(cl::PView(name));
  // The first page of that name within max wins. With max 2, a match on the third page is not
  // reported and the call ends in paramErr.
  for (size_t i = 0; i < l->pages.size(); ++i)
    if (l->pages[i].name == typed && int32_t(i + 1) <= max) {
      *page = int16_t(i + 1);
      return 0;
    }
  return int32_t(paramErr);
}

// The box of a spread is made on the first request and remembered in the layout, so asking again
// for the same spread gives the same reference.
VF_HOSTFN(adpage, 1125)(int32_t docRef, int16_t spread, int32_t* box) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l || spread < 1 || spread > l->spreads) return int32_t(paramErr);
  int32_t& b = l->spreadBoxes[spread];
  // Zero marks a spread that has no box yet.
  if (!b) {
    b = model().newRef();
    // Without this entry 4640 and 2493 could not get from the box back to its layout and spread.
    SpreadBoxes()[b] = {l->ref, spread};
  }
  *box = b;
  return 0;
}

VF_HOSTFN(adpage, 1126)(int32_t docRef, int16_t page, Rect* rect) {
  vfhost::Page* p = PageOf(model().layoutByRef(docRef), page);
  if (!p || !rect) return int32_t(paramErr);
  // The page rectangle is 16.16 fixed point in the order top, left, bottom, right. The shift drops
  // the fraction: 612.5 is 0x02648000 and becomes 612.
  rect->top = int16_t(p->rect[0] >> 16);
  rect->left = int16_t(p->rect[1] >> 16);
  rect->bottom = int16_t(p->rect[2] >> 16);
  rect->right = int16_t(p->rect[3] >> 16);
  return 0;
}

VF_HOSTFN(adpage, 1128)(int32_t docRef, int16_t* count) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *count = int16_t(l->pages.size());
  return 0;
}

// Writes four words: the spread, 0, the page's place within the spread counted from 0, and 0. 1701
// takes the first and third words back to find the page again.
VF_HOSTFN(adpage, 1138)(int32_t docRef, int16_t page, int32_t, int16_t* info) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  vfhost::Page* p = PageOf(l, page);
  if (!p || !info) return int32_t(paramErr);
  int16_t position = 0;
  // Counts the pages directly before this one on the same spread, so it relies on a spread's pages
  // standing together in the list. If pages 2 and 3 share a spread, page 3 counts page 2, stops at
  // page 1 and gets place 1.
  for (int16_t q = int16_t(page - 1); q >= 1 && l->pages[size_t(q - 1)].spread == p->spread; --q) ++position;
  info[0] = p->spread;
  info[1] = 0;
  info[2] = position;
  info[3] = 0;
  return 0;
}

// Serves three kinds of box in turn: an ungrouped picture box, an ungrouped text box, then a
// spread box from 1125. A grouped box falls through to the spread lookup. The caller gives the
// record back through 4641, which also frees the handle in it.
VF_HOSTFN(adadbox, 4640)(int32_t, int32_t box, int32_t) {
  // A picture box: its picture and the picture data, big-endian: the file
  // type at 0, the colour class at 0x20 and the file's HFS path,
  // length-prefixed, at 38 (no data for a box without picture or file).
  if (vfhost::Box* b = model().box(box); b && b->kind == vfhost::BoxKind::Picture && !b->group) {
    auto h = std::make_unique<Handed>();
    h->record.picture = b->picture;
    h->record.pictureData = b->pictureData;
    h->record.pictureKind = b->pictureKind;
    if (b->picture || !b->pictureFile.empty()) {
      // The length goes into the single byte at 38, so a longer path is cut to 255 bytes.
      const size_t n = std::min<size_t>(b->pictureFile.size(), 255);
      // The handle must hold both the path and a whole adpictfilerec, because flags and pageNumber
      // are written through that type below. A 10-byte path needs 49 bytes, raised to the record's
      // size where that is larger.
      h->record.pictureFile = NewHandleClear(Size(std::max<size_t>(sizeof(adpictfilerec), 39 + n)));
      if (!h->record.pictureFile) return nullptr;
      // High byte first whatever the host's order: k = 0 shifts by 24, k = 3 by 0.
      for (int k = 0; k < 4; ++k) {
        (*h->record.pictureFile)[k] = char(b->pictureFileType >> (24 - 8 * k));
        (*h->record.pictureFile)[0x20 + k] = char(b->pictureColorClass >> (24 - 8 * k));
      }
      (*h->record.pictureFile)[38] = char(n);
      std::memcpy(*h->record.pictureFile + 39, b->pictureFile.data(), n);
      // These two are written as numbers in the host's own order, unlike the type and class above;
      // 4642 reads them back the same way.
      auto* data = reinterpret_cast<adpictfilerec*>(*h->record.pictureFile);
      data->flags = b->pictureFlags;
      data->pageNumber = b->picturePage;
    }
    h->record.pictureChanged = b->pictureChanged;
    h->record.shapeKind = b->shapeKind;
    h->record.shapeValue = b->shapeValue;
    h->record.angle = b->angle;
    h->record.lineWidth = b->lineWidth;
    h->record.placement[0] = b->placement[0];
    h->record.placement[1] = b->placement[1];
    // Taken before the move. Moving the unique_ptr does not move the record, so the address stays
    // good as key and as result.
    void* record = &h->record;
    HandedOut()[record] = std::move(h);
    return record;
  }
  if (vfhost::Box* b = model().box(box); b && b->kind == vfhost::BoxKind::Text && !b->group) {
    // A text box has no picture data, so pictureFile is left as initialised.
    auto h = std::make_unique<Handed>();
    h->record.noMasterImport = b->noMasterImport;
    h->record.reserved32[14] = b->description46;
    h->record.shapeKind = b->description47;
    h->record.angle = b->angle;
    h->record.lineWidth = b->lineWidth;
    // The background has no named fields in the record: it goes in at offset 4, its colour at 6
    // and its shade at 8.
    h->record.reserved0[4] = uint8_t(b->background);
    std::memcpy(h->record.reserved0 + 6, &b->backgroundColour, 2);
    std::memcpy(h->record.reserved0 + 8, &b->backgroundShade, 4);
    void* record = &h->record;
    HandedOut()[record] = std::move(h);
    return record;
  }
  int16_t spread = 0;
  vfhost::Layout* l = LayoutOfSpreadBox(box, &spread);
  if (!l) return nullptr;
  auto h = std::make_unique<Handed>();
  size_t n = 0;
  // Each comparison adds 0 or 1. Two pages on the spread make a handle of 200 bytes.
  for (auto& p : l->pages) n += p.spread == spread;
  h->record.pictureFile = NewHandleClear(Size(n * 100));
  if (!h->record.pictureFile) return nullptr;
  size_t k = 0;
  // The test here must stay the same as in the counting loop, or the entries would no longer fit
  // the handle.
  for (auto& p : l->pages)
    if (p.spread == spread) {
      newpageinfo info{};
      std::memcpy(info.rect, p.rect, sizeof p.rect);
      // Margins are kept as top, bottom, left, right, which is not the order of the rectangle.
      info.top = p.margins[0];
      info.bottom = p.margins[1];
      info.left = p.margins[2];
      info.right = p.margins[3];
      // k moves on only for pages of this spread, so the entries lie without gaps, in page order.
      std::memcpy(*h->record.pictureFile + 100 * k++, &info, sizeof info);
    }
  void* record = &h->record;
  HandedOut()[record] = std::move(h);
  return record;
}

// What a plug-in may change of a picture box: the flag byte and the
// picture data's page and flags.
VF_HOSTFN(adadbox, 4642)(void* record, int32_t box, int32_t, int32_t) {
  // Accepts only a record still held, so the call belongs between 4640 and 4641.
  auto it = HandedOut().find(record);
  vfhost::Box* b = model().box(box);
  if (it == HandedOut().end() || !b || b->kind != vfhost::BoxKind::Picture) return int32_t(paramErr);
  const adpictboxrec& r = it->second->record;
  b->pictureChanged = r.pictureChanged;
  // The handle must reach as far as the path field before flags and pageNumber are read. A box
  // that had neither picture nor file got no handle, and then only pictureChanged is taken over.
  if (r.pictureFile && *r.pictureFile && GetHandleSize(r.pictureFile) >= Size(offsetof(adpictfilerec, path))) {
    const auto* data = reinterpret_cast<const adpictfilerec*>(*r.pictureFile);
    b->pictureFlags = data->flags;
    b->picturePage = data->pageNumber;
  }
  return 0;
}

// The record is found by address before it is touched, so a pointer that is not held, or was
// already given back, yields paramErr. The handle has to go before the erase, which destroys the
// record that names it.
VF_HOSTFN(adadbox, 4641)(void* record, int32_t) {
  auto it = HandedOut().find(record);
  if (it == HandedOut().end()) return int32_t(paramErr);
  DisposeHandle(it->second->record.pictureFile);
  HandedOut().erase(it);
  return 0;
}

// Only appends to the layout's list of changes, so repeated values are kept in call order.
VF_HOSTFN(addoc, 493)(int32_t docRef, int16_t how) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  l->changes.push_back(how);
  return 0;
}

VF_HOSTFN(addoc, 503)(int32_t docRef, int16_t* page) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *page = l->currentPage;
  return 0;
}

// The clipboard counts: a layout is open when the count is above 1.
VF_HOSTFN(addoc, 504)() { return int32_t(model().layoutCount()); }

VF_HOSTFN(addoc, 538)(int32_t docRef, uint8_t* facing) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *facing = l->facingPages;
  return 0;
}

VF_HOSTFN(addoc, 546)(int32_t docRef, uint8_t* isTemplate) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *isTemplate = l->isTemplate;
  return 0;
}

VF_HOSTFN(addocmeasure, 591)(int32_t docRef, Fixed* width) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *width = l->pageWidth;
  return 0;
}

// A spread is as wide as its widest row of pages (pagesPerSpread pages when
// the layout has no page records) and as tall as a page.
VF_HOSTFN(addocmeasure, 589)(int32_t docRef, Fixed* width) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  // A whole number times a Fixed is still a Fixed: 2 pages of 612.0 give 1224.0.
  Fixed w = l->pagesPerSpread * l->pageWidth;
  if (!l->pages.empty()) {
    // rect[3] is a page's right edge, so the largest one is the width. Right edges of 612 and 1224
    // give 1224.
    w = 0;
    for (const vfhost::Page& p : l->pages) w = std::max(w, p.rect[3]);
  }
  *width = w;
  return 0;
}

VF_HOSTFN(addocmeasure, 590)(int32_t docRef, Fixed* height) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *height = l->pageHeight;
  return 0;
}

// The page a 1138 record names: the spread's first page plus its place.
VF_HOSTFN(adspread, 1701)(int32_t docRef, const int16_t* info, Fixed* x, Fixed* y) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l || !info || !x || !y) return int32_t(paramErr);
  // Stops at the first page of the spread and steps on by the place. For a spread that starts at
  // page 2, place 1 leads to pages[2], which is page 3. x receives the left edge and y the top.
  for (size_t i = 0; i < l->pages.size(); ++i)
    if (l->pages[i].spread == info[0]) {
      // A negative place counts as the first page.
      const size_t k = i + size_t(std::max<int16_t>(info[2], 0));
      // A place beyond the spread's last page leaves the loop for paramErr, with x and y
      // unwritten.
      if (k >= l->pages.size() || l->pages[k].spread != info[0]) break;
      *x = l->pages[k].rect[1];
      *y = l->pages[k].rect[0];
      return 0;
    }
  return int32_t(paramErr);
}

VF_HOSTFN(addocmeasure, 592)(int32_t docRef, Fixed* height) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *height = l->pageHeight;
  return 0;
}

// Pages count from 1, so 0 can only mean that the box is unknown.
VF_HOSTFN(adadbox, 2487)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b ? b->page : int16_t(0);
}

// Ordinary boxes are tried first, then those of 1125; 0 means neither, as 1125 takes no spread
// below 1.
VF_HOSTFN(adadbox, 2493)(int32_t box) {
  if (vfhost::Box* b = model().box(box)) return b->spread;
  int16_t spread = 0;
  return LayoutOfSpreadBox(box, &spread) ? spread : int16_t(0);
}
