// Recognising and opening PDF files, rendering the chosen page into the
// preview buffer and handing it to the host line by line, the page's
// bounding box, and the two functions other plug-ins import a page with.
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Picture.h"
#include "glue/Records/Xio.h"
#include "pdfexport/Alerts.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Picture.h"
#include "pdfexport/PictureCallbacks.h"
#include "pdfexport/Shell.h"

namespace {

constexpr OSType kPDFType = 0x50444620;   // 'PDF '
constexpr OSType kART5 = 0x41525435;      // 'ART5'
constexpr int32_t kStatusMessage = 0x20000001;
constexpr Fixed k72 = 72 << 16;
constexpr int16_t kNoLine = 69;
constexpr int64_t kMaxBuffer = int64_t(1) << 31;

// A zero gGetPDFDialogID means that no dialog is open and nothing is sent, so callers report a
// status without testing for the dialog first.
void TellDialog(int16_t status) {
  if (gGetPDFDialogID)
    ad::adfdcore_2092(int32_t(reinterpret_cast<intptr_t>(gGetPDFDialogID)), kStatusMessage, 0, 0, status, nullptr);
}

int16_t MessageList() { return int16_t(20100 + mylang); }
int16_t AlertId() { return int16_t(22100 + mylang); }

// The record is cleared and its size filled in before each query. A null xio yields false with the
// record all zero, so the path and creator may be used only after a true result.
bool AskInfo(Handle xio, xioinforec* info) {
  std::memset(info, 0, sizeof *info);
  info->size = int32_t(sizeof *info);
  return xio && ad::adxio_4100(xio, info) == 0;
}

Fixed MulDiv(Fixed a, Fixed b, Fixed c) {
  if (FixMulDiv) return reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t)>(FixMulDiv)(a, b, c);
  if (c == 0) return 0x7FFFFFFF;
  const int64_t q = (int64_t(a) * b) / c;
  return q > INT32_MAX ? int32_t(0x7FFFFFFF) : q < INT32_MIN ? int32_t(0x80000000u) : int32_t(q);
}

// The published functions' error frame (adxerr).
void ReportError(int32_t n) { ad::adxerr_2443(ad::adxerr_4393(n, 0)); }

}  // namespace

// Both arguments are Pascal strings. For "report.pdf" (10) and a suffix of 4 characters, the copy
// starts at the seventh character and takes ".pdf". The name must be longer than the suffix, so a
// file called just ".pdf" does not match.
Boolean SameFileExtension(const unsigned char* name, const unsigned char* suffix) {
  if (!name || !suffix || suffix[0] >= name[0]) return false;
  Str255 tail;
  tail[0] = suffix[0];
  std::memcpy(tail + 1, name + 1 + (name[0] - suffix[0]), suffix[0]);
  return ad::adnumstr_1112(tail, suffix) != 0;
}

// The file type decides first; the name's ending is compared only when the type differs. The
// result is ADERR_HANDLED only for a recognised file, and 0 otherwise.
int32_t CheckFileTypeCB(checkfiletyperec* r) {
  r->istype = 0;
  if (r->checktype != kPDFType) return 0;
  if (r->filetype == kPDFType) {
    r->istype = 1;
  } else {
    Str255 suffix;
    {
      UsePluginResources res;
      GetIndString(suffix, 20000, 1);
    }
    if (SameFileExtension(r->filename, suffix)) r->istype = 1;
  }
  return r->istype == 1 ? ADERR_HANDLED : 0;
}

// Callers tell failures apart by the outputs: versionOK 0 means the version was refused, kind 2
// that the bridge could not open the document. With versionOK 1 and kind still -1, the header test
// failed and name was not written.
void* OpenPDFDoc(_t_IOFileParam* file, unsigned char* name, uint8_t* versionOK, uint32_t* kind) {
  *versionOK = 1;
  *kind = uint32_t(-1);
  char head[9];
  if (!IsPDFFile(file, head)) return nullptr;
  // Index 5 holds the major and index 7 the minor digit of a header such as "%PDF-1.4", so
  // versions 1.0 to 1.4 pass and 1.5 does not.
  if (head[5] != '1' || head[7] < '0' || head[7] > '4') *versionOK = 0;
  name[0] = 0;
  xioinforec info;
  const bool known = AskInfo(file->xio, &info);
  if (known) {
    ad::adfile_645(info.path);
    ad::adnumstr_1093(name, info.path);
  }
  int16_t setting = 0;
  ad::adprint_1462(&setting);
  if (known && info.creator == kART5 && setting == 0) {
    *versionOK = 0;
    TellDialog(kPDFStatusVersion);
    return nullptr;
  }
  if (!*versionOK) {
    TellDialog(kPDFStatusVersion);
    return nullptr;
  }
  const char* doc = nullptr;
  // A path that cannot be resolved, or that does not fit the buffer, leaves doc null and ends as
  // kind 2, just like a refusal by the bridge.
  if (AskInfo(file->xio, &info) && pdfb::VPDFDocOpen) {
    FSSpec spec;
    char path[256];
    if (FSMakeFSSpec(0, 0, info.path, &spec) == noErr &&
        FSSpecToUnixPath(&spec, path, sizeof path, 0x08000100) < int(sizeof path))
      doc = pdfb::VPDFDocOpen(path);
  }
  if (!doc) {
    TellDialog(kPDFStatusCannotOpen);
    *kind = 2;
    return nullptr;
  }
  // Only a document with another name resets the page count and returns to the first page.
  // Reopening the same one keeps the page already chosen in the dialog.
  if (gGetPDFDialogID && CompareString(name, gCurPDFFileNameStr, nullptr) != 0) {
    std::memcpy(gCurPDFFileNameStr, name, size_t(name[0]) + 1);
    gCurDocNumPages = int16_t(pdfb::VPDFDocGetNumPages());
    gPDFChangedPage = 1;
    gImportPage = 0;
    TellDialog(kPDFStatusOpened);
  }
  return const_cast<char*>(doc);
}

// Clearing the pointer allows repeated calls, and makes GetPDFPixMapScanLine answer kNoLine
// instead of reading a freed buffer.
void DeInitPDFBitMap() {
  if (!gInitedLibrary) return;
  if (gPixMapP) DisposePtr(gPixMapP);
  gPixMapP = nullptr;
}

// Takes the first depth in kPixelDepths whose buffer can be allocated and leaves the matching
// depth, row length and line count in the globals. If no depth fits the limits the result is
// kPDFNoPicture; if one fitted but memory ran out it is -108.
int16_t CreateGraphicsPort(const Rect* bounds) {
  const int32_t width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
  gNumScanLines = int16_t(height);
  bool tooLarge = true;
  for (int16_t depth : kPixelDepths) {
    gPixelDepth = depth;
    // Bits are rounded up to whole bytes. At depth 32, 8191 pixels need 32764 bytes and pass,
    // while 8192 need 32768 and the loop moves on to the next depth.
    const int64_t rowBytes = (int64_t(depth) * width + 7) / 8;
    // The row length is a 16-bit field of the bitmap record.
    if (rowBytes > 32767 || rowBytes * height > kMaxBuffer) continue;
    tooLarge = false;
    gRowBytes = int16_t(rowBytes);
    gPixMapP = NewPtrClear(Size(rowBytes * height));
    if (gPixMapP) return 0;
  }
  gPixelDepth = 0;
  return tooLarge ? kPDFNoPicture : int16_t(-108);
}

int16_t InitPDFBitMap(bitmapimportrec* r) {
  if (gInitedLibrary) {
    pdfb::VPDFColorInfoClear();
    pdfb::VPDFFontInfoClear();
  }
  DeInitPDFBitMap();
  // An import page of -1 returns success without a buffer, so a later request for a line gets
  // kNoLine.
  if (!gInitedLibrary || gImportPage == -1) return 0;
  _t_IOFileParam file{r->refnum, r->xiofile};
  Str255 name;
  uint8_t versionOK = 1;
  uint32_t kind = 0;
  if (!OpenPDFDoc(&file, name, &versionOK, &kind)) {
    if (!IsPDFFile(&file, nullptr)) return 0;
    // With the dialog open, OpenPDFDoc has already sent it the status, so no alert appears here;
    // versionOK is still 1 and the function then returns 0.
    if (kind == 2 && !gGetPDFDialogID) {
      PDFAlert(MessageList(), 23, 0, AlertId(), name);
      return kPDFNoPicture;
    }
    if (versionOK) return 0;
    if (!r->quiet) PDFAlert(MessageList(), 31, 0, AlertId(), nullptr);
    return kPDFNoPicture;
  }
  if (gChangedPreviewPict == 1) {
    ad::adsysdef_3093(0);
    gChangedPreviewPict = 0;
  }
  // A one-shot request: opening the document has already refreshed the page count, so the flag is
  // cleared and nothing is drawn.
  if (gUpdatePageRangeOnly) {
    gUpdatePageRangeOnly = 0;
    return kPDFNoPicture;
  }
  const int count = pdfb::VPDFDocGetNumPages();
  // Pages are counted from 0 here. With 3 pages, a reimport page of 5 falls back to 0. It replaces
  // gImportPage only while that is 0, and is then reset to -1 so that it serves one import.
  if (gReimportPage != -1 && gReimportPage > count - 1) gReimportPage = 0;
  if (gImportPage == 0 && gReimportPage != -1) gImportPage = gReimportPage;
  gReimportPage = -1;
  if (gImportPage > count - 1) {
    gImportPage = 0;
    return kPDFNoPicture;
  }
  Fixed width = 0, height = 0;
  pdfb::VPDFGetPageSize(short(gImportPage + 1), &width, &height);

  PDFResolutionQuery query{};
  query.header.code = pdfcbcode + 2;
  query.box = r->box;
  query.horizontal = query.vertical = k72;
  query.quiet = r->quiet;
  // The query goes out with 72 in both directions, and an answer counts only if it sets query.set.
  ad::adaddendix_2501(-1, pdfcbcode + 2, &query, 0, 0);
  const Fixed hres = query.set ? query.horizontal : k72, vres = query.set ? query.vertical : k72;

  // In 32 bits: a size the 16-bit fields cannot hold is no picture.
  const int64_t rows = (int64_t(MulDiv(height, vres, k72)) + 0x8000) >> 16;
  const int64_t columns = (int64_t(MulDiv(width, hres, k72)) + 0x8000) >> 16;
  // A side that rounds to less than one pixel is refused as well, since it would give an empty
  // buffer.
  if (rows <= 0 || columns <= 0 || rows > 32767 || columns > 32767) return kPDFNoPicture;

  const Rect port{0, 0, int16_t(rows), int16_t(columns)};
  if (int16_t e = CreateGraphicsPort(&port)) return e;
  const PDFBitmapRec bitmap{gPixMapP, int32_t(int64_t(gRowBytes) * gNumScanLines), gPixelDepth, gRowBytes};
  gPDFDrawErr = pdfb::VPDFDrawPageContents(gImportPage + 1, width, height, hres, vres, 24, &bitmap);
  // The buffer stays allocated after a drawing error; the next InitPDFBitMap or
  // DeInitBitMapImportCB releases it.
  if (gPDFDrawErr != 0) {
    TellDialog(gPDFDrawErr == 60 ? kPDFStatusDrawErr60 : kPDFStatusDrawErr);
    if (!r->quiet) PDFAlert(MessageList(), gPDFDrawErr == 60 ? 35 : 36, 0, AlertId(), nullptr);
    return kPDFNoPicture;
  }
  gScanLine = 0;
  // These are TIFF tags: RGB with four 8-bit samples, the last one unassociated alpha. They hold
  // for 16-bit buffers too, because GetPDFPixMapScanLine widens each pixel to four bytes.
  const int32_t tags[8][2] = {{262, 2},           {282, hres},         {283, vres}, {256, int32_t(columns)},
                              {257, int32_t(rows)}, {258, 8},          {277, 4},    {338, 2}};
  for (const auto& t : tags) ad::adtiff_1924(int16_t(t[0]), 0, t[1]);
  r->getlinecode = pdfcbcode + 8;

  if (!r->quiet) {
    const int16_t stored = SetPDFSlugInfo(r->box, gImportPage, 0);
    if (stored == 0) {
      sJustCalledAfterImport = 1;
    } else if (stored == 1 && sJustCalledAfterImport) {
      // The host's second import of a box just given its slug keeps its
      // own page number: correct it.
      if (auto* box = static_cast<adpictboxrec*>(ad::adadbox_4640(0, r->box, 0))) {
        if (box->pictureFile && *box->pictureFile &&
            GetHandleSize(box->pictureFile) >= Size(offsetof(adpictfilerec, path))) {
          auto* data = reinterpret_cast<adpictfilerec*>(*box->pictureFile);
          // The record counts pages from 1, gImportPage from 0.
          data->pageNumber = int16_t(gImportPage + 1);
          box->pictureChanged = 0;
          data->flags &= uint8_t(~1u);
          ad::adadbox_4642(box, r->box, 0, 0);
          sJustCalledAfterImport = 0;
        }
        ad::adadbox_4641(box, 1);
      }
    }
  }
  return 0;
}

int32_t InitBitMapImportCB(bitmapimportrec* r) {
  if (r->filetype == kPDFType) r->err = InitPDFBitMap(r);
  return r->err;
}

int32_t DeInitBitMapImportCB(bitmapimportrec* r) {
  DeInitPDFBitMap();
  r->header.result = 0;
  return 0;
}

// Lines come strictly in order, since gScanLine advances by one per successful call and only
// InitPDFBitMap rewinds it. The end is reported through r->err; the return value stays 0.
int32_t GetPDFPixMapScanLine(bitmapgetlinerec* r) {
  r->err = 0;
  if (gScanLine >= gNumScanLines || gScanLine < 0 || !gPixMapP) {
    r->err = kNoLine;
    return 0;
  }
  const uint8_t* row = reinterpret_cast<const uint8_t*>(gPixMapP) + int64_t(gScanLine) * gRowBytes;
  auto* out = static_cast<uint8_t*>(r->line);
  if (gPixelDepth == 32) {
    std::memcpy(out, row, size_t(gRowBytes));
  } else {
    // The bridge packs a pixel's bytes 0, 1, 2 into bits 0-4, 5-9, 10-14
    // and byte 3 into bit 15.
    const int32_t pixels = gRowBytes / 2;
    // Each 2-byte pixel becomes 4 bytes, so the host's line must hold twice gRowBytes. Example:
    // 0x7C1F splits into 31, 0, 31 and top bit 0, which the tables turn into bytes.
    for (int32_t x = 0; x < pixels; ++x) {
      uint16_t p;
      std::memcpy(&p, row + 2 * x, sizeof p);
      out[4 * x] = sConv5to8[p & 31];
      out[4 * x + 1] = sConv5to8[(p >> 5) & 31];
      out[4 * x + 2] = sConv5to8[(p >> 10) & 31];
      out[4 * x + 3] = sConv1to8[p >> 15];
    }
  }
  ++gScanLine;
  return 0;
}

int32_t PictureSetBoundingBoxCB(ADPictureSetBoundingBoxRec* r) {
  if (!gInitedLibrary) return 0;
  // Opening a document changes what the bridge's page calls refer to, so the save and restore must
  // enclose the whole query, including a failed open.
  pdfb::VPDFSave();
  _t_IOFileParam file{0, r->xiofile};
  Str255 name;
  uint8_t versionOK = 1;
  uint32_t kind = 0;
  if (OpenPDFDoc(&file, name, &versionOK, &kind) && r->rect) {
    Fixed x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    pdfb::VPDFDocGetBoundingBox(short(gImportPage + 1), &x0, &y0, &x1, &y1);
    // Negative edges moved to 0 with the size kept.
    if (x0 < 0) {
      // With x0 = -10 and x1 = 90 the result is 0 and 100. The far edge must move first because it
      // needs the old x0.
      x1 -= x0;
      x0 = 0;
    }
    if (y0 < 0) {
      y1 -= y0;
      y0 = 0;
    }
    r->rect->left = x0;
    r->rect->top = y0;
    r->rect->right = x1;
    r->rect->bottom = y1;
  }
  pdfb::VPDFRestore();
  return 0;
}

// Takes a page counted from 1. Null options or a page below 1 report error 4 and leave gImportPage
// alone; a page past the end is noticed only when InitPDFBitMap compares it with the document.
int32_t SetPDFImportOptions(PDFImportOptionsRec* options) {
  ad::adxerr_4393(0, 0);
  if (!options || options->page <= 0)
    ReportError(4);
  else
    gImportPage = int16_t(options->page - 1);
  return ad::adxerr_2442();
}

int32_t GetPDFNumPages(Handle file, int32_t* count) {
  ad::adxerr_4393(0, 0);
  if (!file) {
    ReportError(4);
  } else if (!count) {
    ReportError(5);
  } else {
    *count = 0;
    // A file that was already open stays open; one opened here is closed again below. If the
    // document cannot be opened the count remains 0.
    const bool wasOpen = ad::adxio_4099(file) != 0;
    const bool open = wasOpen || ad::adxio_4093(file, 1) == 0;
    if (open && gInitedLibrary) {
      pdfb::VPDFSave();
      _t_IOFileParam f{0, file};
      Str255 name;
      uint8_t versionOK = 1;
      uint32_t kind = 0;
      if (OpenPDFDoc(&f, name, &versionOK, &kind)) *count = pdfb::VPDFDocGetNumPages();
      pdfb::VPDFRestore();
    }
    if (open && !wasOpen && ad::adxio_4099(file)) ad::adxio_4098(file);
  }
  return ad::adxerr_2442();
}
