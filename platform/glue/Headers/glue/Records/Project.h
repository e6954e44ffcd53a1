// Records of the file-open, file-operation, project and slug byte-swap
// callbacks (46, 43/45/64, 896, 911, 912, 950, 951, 121). Pointer-free ones
// keep the host's offsets; the byte-swap record holds a pointer and keeps
// natural alignment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/ADRecords.h"
#include "glue/Records/Layout.h"

// 46: a layout document was opened.
struct adopenrec {
  ADCallbackHeader header;
  int32_t docRef;       // the document opened
  int16_t fileVersion;  // 66 or less: a document of the older format
  int16_t reserved;
};
static_assert(sizeof(adopenrec) == 16 && offsetof(adopenrec, fileVersion) == 12);

// 43, 45 (revert), 64: the operation is the record's first word (its code).
struct adfileoprec {
  ADCallbackHeader header;
  int32_t docRef;
};
static_assert(sizeof(adfileoprec) == 12);

// 896
struct ADProjectCreateRec {
  ADCallbackHeader header;
  int32_t project;
  uint8_t kind;  // 2: made from a document of an older version
  uint8_t reserved[3];
};
static_assert(sizeof(ADProjectCreateRec) == 16 && offsetof(ADProjectCreateRec, kind) == 12);

// 911
struct adProjectOpenRec {
  ADCallbackHeader header;
  int32_t project;
};
static_assert(sizeof(adProjectOpenRec) == 12);

// 912
struct adProjectCloseRec {
  ADCallbackHeader header;
  int32_t project;
};
static_assert(sizeof(adProjectCloseRec) == 12);

// 950 and 951 share one layout.
struct adProjectSavePrepRec {
  ADCallbackHeader header;
  int32_t project;
  int16_t docNumber;  // the layout document the project is saved through
  int16_t saveKind;   // 67 the current format, 66 the older one
  uint8_t copyFlag;   // nonzero: a copy is saved, the project keeps its file
  uint8_t reserved[3];
};
static_assert(sizeof(adProjectSavePrepRec) == 20 && offsetof(adProjectSavePrepRec, saveKind) == 14 &&
              offsetof(adProjectSavePrepRec, copyFlag) == 16);

#pragma pack(push, 2)
struct adProjectSaveCompleteRec {
  ADCallbackHeader header;
  int32_t project;
  int16_t docNumber;
  int16_t version;  // the save kind: 66 the older host version
  uint8_t copyFlag;
  uint8_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(adProjectSaveCompleteRec) == 18 && offsetof(adProjectSaveCompleteRec, version) == 14 &&
              offsetof(adProjectSaveCompleteRec, copyFlag) == 16);

// 121: adslugbyteswaprec, in glue/Records/Layout.h.
