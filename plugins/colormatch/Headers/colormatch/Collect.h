// Collect for Output: the profiles section of the report and the profiles
// folder of the destination; the Get Picture dialog's colour class text.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

inline constexpr int16_t kCollectStrings = 23400;
inline constexpr int32_t kCollectCancelled = 0x7FFF;

int32_t AddICCProfileInfoToReport(bool write, int16_t* count);
int32_t CollectICCProfiles(int16_t vRefNum, int32_t dirID, int16_t total);
int32_t CreateProfilesDirectory(int16_t vRefNum, int32_t dirID, int32_t* newDirID);
OSErr CopyFileHFS(int16_t srcVRef, int32_t srcDir, ConstStr255Param srcName, int16_t dstVRef, int32_t dstDir,
                  ConstStr255Param dstName);
int32_t WriteObjectInfo(Handle index, uint16_t anchor);
int32_t BuildColorManageStringGetPicture(uint32_t colorClass, uint8_t* out);
