// The TIFF tag reader: the first directory of a TIFF file in either byte
// order, over a log-file reader, and tag values in the width asked for.
#pragma once

#include <cstdint>

#include "colormatch/LogFile.h"

struct tiffheaderrec {
  uint8_t order[2];  // "II" or "MM" (the second byte unchecked)
  uint16_t magic;    // as stored
  uint32_t offset;   // first directory, host order
};
static_assert(sizeof(tiffheaderrec) == 8);

// Fields in host order.
struct tiffentryrec {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;  // the value field read in the file's byte order
};
static_assert(sizeof(tiffentryrec) == 12);

struct s_tiffrdrec {
  int32_t littleEndian;
  s_logfilerec* reader;  // not owned
  tiffheaderrec header;
  uint16_t entryCount;
  tiffentryrec entries[1];  // entryCount of them
};

int32_t getfieldtypesize(int32_t type);
int32_t tiffrd_open(s_logfilerec* reader, s_tiffrdrec** out);
int32_t tiffrd_findtag(s_tiffrdrec* dir, uint32_t tag, int32_t* index);
int32_t tiffrd_readtag(s_tiffrdrec* dir, int32_t index, int32_t maxbytes, int32_t type, int32_t* outtype,
                       int32_t* outsize, void* dst);
int32_t tiffrd_close(s_tiffrdrec* dir);
