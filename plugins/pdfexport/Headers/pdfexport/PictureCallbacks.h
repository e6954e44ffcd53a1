// The host's callbacks for PDF pictures and the published functions that
// import a page, as the shell registers them.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "glue/ADRecords.h"
#include "pdfexport/Picture.h"

struct checkfiletyperec;
struct bitmapimportrec;
struct bitmapgetlinerec;
struct ADPictureSetBoundingBoxRec;
struct adPicStatusRec;
struct adPrePicContentDeleteRec;
struct PicInfoRec;
struct ADComparePictureInfoRec;
struct adpreviewsharingrec;
struct adcxcontextrec;
struct adshowingerrorrec;

#pragma pack(push, 2)
// Private code base+2, before a page is rendered: another plug-in may
// choose the preview's resolution.
struct PDFResolutionQuery {
  ADCallbackHeader header;
  int32_t box;
  Fixed horizontal, vertical;  // 72.0 on entry
  uint8_t quiet;
  uint8_t set;  // a responder that wrote the two resolutions sets it
};
#pragma pack(pop)
static_assert(sizeof(PDFResolutionQuery) == 22);

int32_t CheckFileTypeCB(checkfiletyperec* r);
int32_t InitBitMapImportCB(bitmapimportrec* r);
int32_t DeInitBitMapImportCB(bitmapimportrec* r);
int32_t GetPDFPixMapScanLine(bitmapgetlinerec* r);
int32_t PictureSetBoundingBoxCB(ADPictureSetBoundingBoxRec* r);
int32_t PicStatusCallback(adPicStatusRec* r);
int32_t UsageReimportPicDoneCallback(void* r);
int32_t updatePageNumCB(adPrePicContentDeleteRec* r);
int32_t AppendPicInfoCB(PicInfoRec* r);
int32_t ComparePictureInfoCB(ADComparePictureInfoRec* r);
int32_t OverridePreviewSharingCB(adpreviewsharingrec* r);
int32_t ColorContextSwitchCB(adcxcontextrec* r);
int32_t ShowingErrorCB(adshowingerrorrec* r);

int32_t SetPDFImportOptions(PDFImportOptionsRec* options);
int32_t GetPDFNumPages(Handle file, int32_t* count);

int16_t InitPDFBitMap(bitmapimportrec* r);
void DeInitPDFBitMap();
// 0, -108 when neither depth's block can be had, 32767 when the page is
// too large for either.
int16_t CreateGraphicsPort(const Rect* bounds);
