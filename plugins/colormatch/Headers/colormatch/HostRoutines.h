// Host routines of the colour plug-in (verydirty is the glue's helper).
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

int32_t WebIsCreatingWebDoc(uint8_t* isWebDoc);
OSErr DuplicateFileHFS(int16_t srcVRefNum, int32_t srcDirID, ConstStr255Param srcName, int16_t dstVRefNum,
                       int32_t dstDirID, ConstStr255Param dstName, uint8_t flag1, uint8_t flag2, uint8_t flag3);
