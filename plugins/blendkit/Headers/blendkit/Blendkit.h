// The custom-blends plug-in: five box-background blend kinds beside the
// host's linear blend, entered through the required-component protocol.
#pragma once

#include <cstdint>

#include "glue/ADRecords.h"

inline constexpr uint32_t PLUGINID_BLENDS = 0x56464342;  // 'VFCB'
inline constexpr uint32_t kBlendSlug = 0x4656424B;       // 'FVBK'
inline constexpr int16_t kFirstBlendId = 27672, kLastBlendId = 27676;
inline constexpr int16_t kHostLinearBlend = 10000;
inline constexpr uint32_t kBlendVersion = 0x06508000u;

extern int16_t gResFileNum;
extern int16_t gLanguageID;
extern unsigned char blendNames[6][256];
extern int16_t curLangId;
extern int32_t gMakingEPS;
extern uint8_t gIsDeviceNColor;

int32_t BlendRCVersionCheck(vflinforec* host, RCVersCheckRec* answer);
int32_t BlendRCActivate(adactivaterec* record);
// Name n (1 to 6) as a length-prefixed string; nothing for a null buffer or
// another n.
void GetBlendNameString(unsigned char* buffer, int16_t n);
uint8_t DocHasRavuvevBlends();

int32_t SetLanguageCallback(adsetlanguagerec* r);
int32_t AddMenuItemsCallback(advoidrec* r);
int32_t SavePreparationsCallback(advoidrec* r);
int32_t PSCommentsCallback(void* r);
int32_t PSInitializationCallback(void* r);
int32_t PSProcsetsCallback(void* r);
int32_t SupportColorSpaceCallback(void* r);
int32_t BackgroundDrawCallback(void* r);
int32_t BackgroundPrintCallback(void* r);
