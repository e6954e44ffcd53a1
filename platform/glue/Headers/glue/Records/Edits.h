// The records of the host's layout edits that plug-ins follow (text typed
// and deleted, boxes deleted and copied, hidden text copied, pages deleted,
// layout properties changed), and those of the placeholder and tables
// plug-ins' private edit callbacks. A story is a native handle, so the
// fields after it sit four bytes further on than in the 32-bit host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "glue/ADRecords.h"

#pragma pack(push, 2)
// 634: characters were typed or pasted into a story.
struct ADInsertTextRec {
  ADCallbackHeader header;
  Handle story;
  uint8_t host12[58];
  int32_t offset;  // where the insertion starts
};
// 635 before, 636 after a deletion of characters.
struct ADDeleteTextRec {
  ADCallbackHeader header;
  Handle story;
  int32_t first;  // the first deleted offset
  int32_t count;
};
// 62: a box is about to be deleted.
struct adboxdeleterec {
  ADCallbackHeader header;
  int32_t box;
};
// 63: a box was copied.
struct adboxcopyrec {
  ADCallbackHeader header;
  int32_t host8;
  int32_t box;
  int16_t host16;
  int16_t docNumber;
};
// 186 and 187: hidden text is copied along with text.
struct ad_copypasterec {
  ADCallbackHeader header;  // the code tells 186 from 187
  int16_t host8;
  int16_t keep;  // set to 0 to drop the hidden text from the copy
  uint8_t host12[8];
  uint32_t owner;  // the hidden text's owner
};
// 908: a box's content is about to be changed.
struct adProcessChangeItemRec {
  ADCallbackHeader header;
  int32_t box;
};
// 137: pages are about to be deleted.
struct adpredelpagesrec {
  ADCallbackHeader header;
  int16_t firstPage, lastPage;
  int32_t host12;
  int32_t layout;  // the layout's reference
};
// 933: the deletion of pages is over (or was cancelled).
struct adPostDelPagesRec {
  ADCallbackHeader header;
  int32_t layout;
};
// 962 before, 963 after a change of layout properties.
struct ADPreChangeLayoutPropertiesRec {
  ADCallbackHeader header;
  int32_t layout;
};
struct ADPostChangeLayoutPropertiesRec {
  ADCallbackHeader header;
  int32_t layout;
};

// The placeholder plug-in's base code + 4: a text placeholder was pasted.
struct PHInsertTextPHRec {
  ADCallbackHeader header;
  int32_t host8;
  uint32_t pastedId;
  int32_t collection;
  uint32_t copiedId;  // the placeholder it was copied from
  uint8_t host24[9];
  uint8_t unlink;  // set to 1: the pasted placeholder keeps no link
  uint8_t host34[2];
};
// The placeholder plug-in's base code + 2: a box placeholder was duplicated
// with its box.
struct PHDuplicateImagePHRec {
  ADCallbackHeader header;
  int32_t collection;
  uint8_t host12[8];
  uint32_t newId;
  uint32_t copiedId;
  int32_t box;  // the new box
};

// The tables plug-in's base code + 34 before, + 35 after a conversion of a
// table to text.
struct tblTableToTextRec {
  ADCallbackHeader header;
  int32_t table;
  int32_t host12;
  uint8_t applies;  // nonzero when the conversion takes place
  uint8_t host17[3];
};
// The tables plug-in's base code + 32: cells are about to be deleted.
struct tblPreDeleteRowsColsRec {
  ADCallbackHeader header;
  int32_t table;
};
// The item events. 62 (delete check), 143 (content change) and 829 (shape
// change) carry the box alone; 71 takes adboxdeleterec above.
struct adboxoprec {
  ADCallbackHeader header;
  int32_t box;
};
static_assert(sizeof(adboxoprec) == 12);
// 144 (link check), 358 (linked) and 359 (unlinked): the two boxes of the link.
struct adlinkitemrec {
  ADCallbackHeader header;
  int32_t from, to;
};
static_assert(sizeof(adlinkitemrec) == 16);
// 846 before and 847 after boxes are replaced by boxes of another content
// kind: the count and the old and new box numbers.
struct adReplaceItemRec {
  ADCallbackHeader header;
  int32_t count;
  int32_t* oldBoxes;
  int32_t* newBoxes;
};
#pragma pack(pop)

static_assert(offsetof(ADInsertTextRec, offset) == 70 - 4 + sizeof(Handle));
static_assert(offsetof(ADDeleteTextRec, first) == 12 - 4 + sizeof(Handle));
static_assert(offsetof(adboxcopyrec, box) == 12 && offsetof(adboxcopyrec, docNumber) == 18);
static_assert(offsetof(ad_copypasterec, keep) == 10 && offsetof(ad_copypasterec, owner) == 20);
static_assert(offsetof(adpredelpagesrec, lastPage) == 10 && offsetof(adpredelpagesrec, layout) == 16);
static_assert(offsetof(PHInsertTextPHRec, pastedId) == 12 && offsetof(PHInsertTextPHRec, copiedId) == 20);
static_assert(offsetof(PHInsertTextPHRec, unlink) == 33 && sizeof(PHInsertTextPHRec) == 36);
static_assert(offsetof(PHDuplicateImagePHRec, newId) == 20 && offsetof(PHDuplicateImagePHRec, box) == 28);
static_assert(offsetof(tblTableToTextRec, applies) == 16 && sizeof(tblTableToTextRec) == 20);
static_assert(sizeof(adboxdeleterec) == 12 && sizeof(adPostDelPagesRec) == 12);
