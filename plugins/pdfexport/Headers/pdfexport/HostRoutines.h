// Small routines over the host's function groups that only this plug-in
// carries (those other plug-ins share are in glue/ADHelpers.h). "Converted"
// results pass through adutility 4866, file errors through 4868.
#pragma once

#include <cstdint>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"

// The host's text specifications (64 bytes) and text records (8 bytes), as
// far as this plug-in indexes them.
struct txtspec {
  uint8_t bytes[64];
};
struct txtrec {
  uint8_t bytes[8];
};
static_assert(sizeof(txtspec) == 64 && sizeof(txtrec) == 8);

// An open picture file: a File Manager reference (0 when not used) or the
// host's extended-I/O handle (null when not used).
struct _t_IOFileParam {
  int16_t refNum;
  Handle xio;
};

int32_t getpagerect(int16_t page, Rect* rect);  // the host's result
int32_t adget_istemplate(uint8_t* isTemplate);
int32_t adget_docpvars_402(void* vars);
int32_t adset_syspvars_402(const void* vars);
int32_t adget_tspechndl(Handle* specs);
void alittledirty();
// The slug of a box's content (content null: the box's second collection).
int32_t ADSetContentSlug(int32_t owner, void* content, Handle data, uint32_t slugId);
int32_t ADGetContentSlug(int32_t owner, void* content, uint32_t slugId, Handle* data);
// 0, memFullErr when a file reference cannot be had, else the file error.
OSErr DuplicateFileFSp(const FSSpec* from, const FSSpec* to, uint8_t flag1, uint8_t flag2, uint8_t flag3);
txtspec* TSPECINDEX(txtspec** specs, int32_t i);  // no bound check
int32_t TRECCNT(txtrec** recs);
txtrec* TRECINDEX(txtrec** recs, int32_t i);  // null outside 0 ... TRECCNT - 1
// Hosts from version 5 read the plug-in's files through extended I/O.
bool xioIsAvailable();
// True when the file begins with "%PDF" (after one zero byte, if it starts
// with one); head, when given (9 bytes), takes the 8 bytes read and a zero.
// The file position is restored.
Boolean IsPDFFile(_t_IOFileParam* file, char* head);
