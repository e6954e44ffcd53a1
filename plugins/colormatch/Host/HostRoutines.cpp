/*
 * Adapts two requests to host calls: whether the document the host reports is a web document, and
 * copying one file's contents to another.
 */
#include "colormatch/HostRoutines.h"

#include "colormatch/Globals.h"
#include "glue/HostFunctions.h"

int32_t WebIsCreatingWebDoc(uint8_t* isWebDoc) {
  if (!isWebDoc) return ADERR_ERROR;
  int16_t number = -1;
  ad::addoc_507(&number);
  // Without a document number or the web function table the answer is a successful "no", so
  // callers need no separate check for the web tools.
  if (number == -1 || !gIsWebToolsPresent || !gWebFunc1Hndl) {
    *isWebDoc = 0;
    return 0;
  }
  using IsWebDoc = uint8_t (*)(int16_t docNumber);
  *isWebDoc = reinterpret_cast<IsWebDoc>((*gWebFunc1Hndl)[28])(number);
  return 0;
}

OSErr DuplicateFileHFS(int16_t srcVRefNum, int32_t srcDirID, ConstStr255Param srcName, int16_t dstVRefNum,
                       int32_t dstDirID, ConstStr255Param dstName, uint8_t flag1, uint8_t flag2, uint8_t flag3) {
  char src[256], dst[256];
  ad::adnumstr_1097(src, srcName);
  ad::adnumstr_1097(dst, dstName);
  int32_t from = 0, to = 0;
  const bool gotFrom = ad::adfile_4983(srcVRefNum, srcDirID, srcName, 0, 0, 0, &from) == 0 && from;
  const bool gotTo = ad::adfile_4983(dstVRefNum, dstDirID, dstName, 0, 0, 0, &to) == 0 && to;
  // This error stands if either file object could not be obtained. Each object is released only if
  // it was obtained, whatever the copy returned.
  OSErr e = memFullErr;
  if (gotFrom && gotTo) e = OSErr(ad::adutility_4868(ad::adfile_4008(from, to, flag1, flag2, flag3)));
  if (gotFrom) ad::adfile_4985(from);
  if (gotTo) ad::adfile_4985(to);
  return e;
}
