// The box slug that remembers which page a box shows, missing pages, and
// the host's questions about placed PDF pages (status, picture
// information, comparison, preview sharing, re-import).
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Collect.h"
#include "glue/Records/Picture.h"
#include "pdfexport/Alerts.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Picture.h"
#include "pdfexport/PictureCallbacks.h"
#include "pdfexport/Shell.h"

namespace {

constexpr OSType kPDFType = 0x50444620;  // 'PDF '
constexpr OSType kVBOX = 0x56424F58;     // 'VBOX'
constexpr int16_t kBoxSlugKind = 1;

// Both registrations change together: PDFPageMissing passes 7 when it finds a page gone, and
// UsageReimportPicDoneCallback passes 0 once the re-import is done.
void SwitchMissingPageCallbacks(int32_t mode) {
  ad::adaddendix_2512(ADCB_PICSTATUS, 0, mode, 200, gPicStatusCbrID);
  ad::adaddendix_2512(ADCB_USAGEREIMPORTPICDONE, 0, mode, 200, gUsageReimportPicDoneCbrID);
}

// Clears f.xio last, so a second call on the same record returns at once.
void CloseAndDispose(_t_IOFileParam& f) {
  if (!f.xio) return;
  if (ad::adxio_4099(f.xio)) ad::adxio_4098(f.xio);
  ad::adxio_4090(f.xio);
  f.xio = nullptr;
}

// The shifts put the high byte first whatever the processor's byte order: page 258 is stored as 01
// 02. The handle must already hold four bytes.
void WriteSlug(Handle h, uint16_t marker, int16_t page) {
  auto* b = reinterpret_cast<uint8_t*>(*h);
  b[0] = uint8_t(marker >> 8);
  b[1] = uint8_t(marker);
  b[2] = uint8_t(uint16_t(page) >> 8);
  b[3] = uint8_t(page);
}

}  // namespace

// Returns 1 only for a slug of at least four bytes; otherwise *page keeps the caller's value.
// Pages are zero-based.
uint8_t GetPDFSlugInfo(int32_t box, int16_t* page) {
  Handle h = getslug(box, kBoxSlugKind, PDFPictureSlug);
  if (!h) return 0;
  const bool readable = *h && GetHandleSize(h) >= 4;
  if (readable) {
    const auto* b = reinterpret_cast<const uint8_t*>(*h);
    const uint16_t marker = uint16_t(b[0] << 8 | b[1]);
    uint16_t value = uint16_t(b[2] << 8 | b[3]);
    // A marker that does not match means the slug was written in the other byte order: page 2
    // stored as 02 00 reads as 0x0200 and is swapped back to 2.
    if (marker != kPDFPictureSlugMarker) value = uint16_t(value << 8 | value >> 8);
    if (page) *page = int16_t(value);
  }
  DisposeHandle(h);
  return readable ? 1 : 0;
}

// Returns 1 without writing when a slug exists and overwrite is 0, -108 when memory runs out, and
// otherwise what setslug returned.
int16_t SetPDFSlugInfo(int32_t box, int16_t page, uint8_t overwrite) {
  Handle h = getslug(box, kBoxSlugKind, PDFPictureSlug);
  if (h && !overwrite) {
    DisposeHandle(h);
    return 1;
  }
  if (h) {
    SetHandleSize(h, 4);
    if (MemError()) {
      DisposeHandle(h);
      return -108;
    }
  } else {
    h = NewHandleClear(4);
    if (!h) return -108;
  }
  WriteSlug(h, kPDFPictureSlugMarker, page);
  const int32_t r = setslug(box, kBoxSlugKind, PDFPictureSlug, h);
  DisposeHandle(h);
  return int16_t(r);
}

// On success the caller owns the record and must end it with CloseAndDispose; xio is null when no
// usable file was found.
_t_IOFileParam FindPDFFile(int32_t box) {
  _t_IOFileParam f{0, nullptr};
  Handle h = nullptr;
  ad::adxio_4089(box, &h, 1);
  if (h && ad::adxio_4093(h, 1) != 0) {
    ad::adxio_4090(h);
    h = nullptr;
  }
  f.xio = h;
  return f;
}

// A 0 means "not known to be missing": it also covers a box without a slug, an uninitialised
// library and a file that can't be found or opened. *page is set as soon as the slug has been
// read, even if 0 is returned.
uint8_t PDFPageMissing(int32_t box, int16_t* page, uint8_t alert) {
  int16_t stored = 0;
  if (!GetPDFSlugInfo(box, &stored)) return 0;
  if (page) *page = stored;
  if (!gInitedLibrary) return 0;
  _t_IOFileParam f = FindPDFFile(box);
  if (!f.xio) return 0;
  uint8_t missing = 0;
  pdfb::VPDFSave();
  Str255 name;
  uint8_t versionOK = 1;
  uint32_t kind = 0;
  // The page count is asked for only after the document has opened. With 5 pages the valid values
  // are 0 to 4, so a stored 5 is missing.
  if (OpenPDFDoc(&f, name, &versionOK, &kind) && stored > pdfb::VPDFDocGetNumPages() - 1) {
    if (alert) {
      Str255 number;
      NumToString(stored + 1, number);
      PDFParamAlert(int16_t(20100 + mylang), 42, 2, int16_t(22100 + mylang), nullptr, name, number, nullptr);
    }
    SwitchMissingPageCallbacks(7);
    missing = 1;
  }
  pdfb::VPDFRestore();
  CloseAndDispose(f);
  return missing;
}

int32_t PicStatusCallback(adPicStatusRec* r) {
  int16_t page = 0;
  // The field tests come first because PDFPageMissing has to open the document.
  if (r->filetype == kPDFType && r->status == 2 && PDFPageMissing(r->box, &page, 0)) r->status = 1;
  return 0;
}

int32_t UsageReimportPicDoneCallback(void*) {
  SwitchMissingPageCallbacks(0);
  return 0;
}

int32_t updatePageNumCB(adPrePicContentDeleteRec* r) {
  if (r->skip != 0) return 0;
  int16_t page = 0;
  if (PDFPageMissing(r->box, &page, 1)) {
    r->missing = 1;
  } else {
    r->missing = 0;
    // PDFPageMissing returns 0 both for a page that exists and for a box without a slug, so the
    // slug is read again to tell them apart; without one, page 0 is imported.
    gImportPage = GetPDFSlugInfo(r->box, &page) ? page : int16_t(0);
  }
  return 0;
}

int32_t AppendPicInfoCB(PicInfoRec* r) {
  int16_t page = 0;
  if (GetPDFSlugInfo(r->box, &page)) {
    // gPDFChangedPage is used once: with a good file the new page goes into the slug and is shown,
    // otherwise the change is dropped and the stored page is shown.
    if (!gFileOK) {
      gPDFChangedPage = 0;
    } else if (gPDFChangedPage == 1) {
      SetPDFSlugInfo(r->box, gImportPage, 1);
      page = gImportPage;
      gPDFChangedPage = 0;
    }
    {
      UsePluginResources res;
      GetIndString(r->label, int16_t(20100 + mylang), 30);
    }
    NumToString(page + 1, r->value);
  }
  r->shown = 1;
  return 0;
}

int32_t ComparePictureInfoCB(ADComparePictureInfoRec* r) {
  if (r->differ) return 0;
  int16_t a = 0, b = 0;
  const uint8_t hasA = GetPDFSlugInfo(r->box1, &a), hasB = GetPDFSlugInfo(r->box2, &b);
  // Two boxes without slugs count as equal; a slug on just one side is a difference.
  if (hasA != hasB || (hasA && a != b)) {
    r->differ = 1;
    return ADERR_HANDLED;
  }
  return 0;
}

int32_t OverridePreviewSharingCB(adpreviewsharingrec* r) {
  int16_t page = 0;
  if (GetPDFSlugInfo(r->box, &page)) {
    // gReimportPage is the page ColorContextSwitchCB last noted, so the answer depends on that
    // callback having run first.
    if (page == gReimportPage)
      r->samePage = 1;
    else
      r->share = 1;
  }
  return 0;
}

int32_t ColorContextSwitchCB(adcxcontextrec* r) {
  const adcxcontextobject* o = r->object;
  int16_t page = 0;
  // The slug is read last, so gReimportPage keeps its earlier value when any test fails.
  if (r->event == 1 && o && o->one == 1 && o->kind == 104 && o->type == kVBOX && GetPDFSlugInfo(o->box, &page))
    gReimportPage = page;
  return 0;
}

int32_t ShowingErrorCB(adshowingerrorrec* r) {
  r->handled = 1;
  r->show = 0;
  ad::adaddendix_2506(ADCB_SHOWINGERRORMESSAGE, 0);
  return 0;
}
