// The LZW TIFF strip decoder: the host offers each TIFF picture it reads
// (28); pictures of compression 5 are decoded here one row at a time on a
// private row code, the host doing the file reading and the placing of rows.
// One picture is decoded at a time; the state below lives from the start of
// a picture to its end.
#pragma once

#include <cstdint>

#include "glue/ADRecords.h"
#include "glue/Records/Tiff.h"

inline constexpr uint32_t PLUGINID_LZWTIFF = FourCC("VLOl");

// One code's entry; codes are handled as byte offsets of entries (code * 4).
struct lzwentry {
  int16_t prefix;  // the prefix entry's offset, -1 for a root
  uint8_t first;   // first byte of the entry's string
  uint8_t last;    // its last byte
};
static_assert(sizeof(lzwentry) == 4);

inline constexpr int32_t kLzwStackBytes = 4096;
inline constexpr int32_t kLzwBlockBytes = 20480;
inline constexpr int16_t kLzwClear = 1024;      // code 256
inline constexpr int16_t kLzwFirstFree = 1032;  // code 258
inline constexpr int16_t kLzwBadData = kTiffDecodeFailed;  // the row record's refusal

// The block: the output stack, then the table.
extern uint8_t* lzwstr;
extern lzwentry* lzwstrarray;
extern uint32_t lzwbits;
extern int16_t lzwcnt, lzwsize;
extern int16_t biggestlzw, oldcode;
extern int32_t leftover;
extern uint8_t swapit;
extern uint32_t rowsperstrip, planarconfig, photointerp, samplesperpixel, imagewidth, bitspersample, extrasamples;
extern uint8_t usepredictor;
extern uint8_t bigendian;  // the picture's samples are big-endian (16-bit predictor)
extern uint32_t currow;
extern int32_t prevtiffoffset;
extern intptr_t sofar;
extern adtifflinerec* tiffrecptr;
extern int32_t lzwreadcbcode;

int32_t addadhooks_callback(adaddadhooksrec* r);
int32_t setup_callback(adsetuprec* r);
int32_t tiffread_callback(adtiffreadrec* r);
int32_t tiffline_callback(adtifflinerec* r);

// 0, 68 for a missing tag or a picture the decoder does not take, or the
// memory manager's error.
int32_t initLZWreader();
int32_t deinitLZWreader();
// The next byte at the read position, refilling at the buffer's end; 0 or
// the refill's error.
int16_t getbyte(uint8_t* byte);
// Decodes one row into the record's output; the outcome goes to its +0x20.
int16_t decomplzwline(adtifflinerec* r);
