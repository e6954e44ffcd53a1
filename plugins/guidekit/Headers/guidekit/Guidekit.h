// The guide manager's process-wide state, its remembered dialog values and
// the shell services the guide operations and the dialog share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Menus.h"
#include "glue/ADRecords.h"

inline constexpr uint32_t PLUGINID_GUIDEKIT = FourCC("FPGG");
inline constexpr uint32_t PLUGINID_WEBTOOLS = FourCC("VLoP");

// The values the dialog's tabs keep from one opening to the next (Fixed
// points or whole numbers, lists as their values).
#pragma pack(push, 1)
struct guidealldata {
  uint8_t lock, usestep, usecount, inmargins;
  Fixed hstep, vstep, hcount, vcount;
  int32_t direction, webrange, range, placement;
  Fixed top, bottom, left, right;
  int32_t rmdirection, rmwebrange, rmrange, rmwhich;
  int32_t lkwebrange, lkrange, lkdirection;
};
#pragma pack(pop)
static_assert(sizeof(guidealldata) == 80);

extern int16_t language;
extern int32_t utilitiesmenu;
extern uint16_t guidepos;
extern int32_t guidemancbcode, addcbcode, removeorlockcbcode;
extern int16_t valuerangeerr;
extern Ptr* errors;  // one entry: the owned copy of the range message
extern guidealldata* all;
extern int32_t gWebBaseFuncGrp, gWebBaseCBCode;
extern ADWord **gWebFunc1Hndl, **gWebFormFuncH, **gWebFMFuncH, **gWebMTFuncH, **gWebRolloverFuncH;
extern uint8_t gWebToolsPresent;
extern int32_t lasttab;
extern int16_t position[2];  // top, left of the closed dialog; -1, -1 none

bool IsCurWebDoc();
bool ismetric(uint8_t unit);
// Makes `all` with the defaults for the current document; false without memory.
bool createdefaults();
void freedefaults();
int32_t igivealert(int16_t alert, int16_t flags, int16_t item, int16_t list);
// Item `index` of 'STR#' list + language of the plug-in's resources.
void GetGuideString(int16_t list, int16_t index, unsigned char* out);
// Alert 1 (flags 512) with item `item` of 'STR#' 20000 + language.
int32_t GuideAlert(int16_t item);

// The dialog procedures the shell registers.
int32_t guidemanwap(void* record);
int32_t addguidewap(void* record);
int32_t removeorlockguidewap(void* record);
