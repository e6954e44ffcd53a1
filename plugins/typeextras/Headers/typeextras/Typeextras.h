// The typographic extras plug-in: custom underline styles, fractions and
// prices, the line check and word-space kerning keys. Plain functions over
// process-wide state, all run on the host's user-interface thread.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "carbonlite/MacTypes.h"
#include "typeextras/Underline.h"

inline constexpr uint32_t kTypeExtrasId = 0x564C6F5A;  // 'VLoZ'

extern int16_t myadresfnum;
extern int32_t basecbcode;
extern int16_t language;
extern int16_t gTesselADResFnum;
extern int32_t gPrefsFileID;
extern Handle pricefractprefs;
extern Handle badhndl;
extern uint8_t keyequivs[6];
extern int16_t gUndoTypeRemoveKerning;
// Error codes of list items 22, 23, 25 and 26 registered at each language.
extern int16_t gStyleNameInUseErr, gColorReplacedErr, gWrongVersionErr, gNotStyleFileErr;
extern rulerec defaultrule, drawrule;

// The plug-in's own string of list + language (20000, 30100, ...).
void GetTypeString(int16_t list, int16_t item, unsigned char* out);
// The button the host reports for the alert with the list item as ^1.
int16_t givewarning(int16_t list, int16_t item, int16_t alert);

// Character classes; script 1 passes two-byte Shift-JIS codes.
bool spacebreak(uint16_t c);
bool isFractDigit(uint16_t c, int16_t script);
bool isSlash(uint16_t c, int16_t script);
bool isDot(uint16_t c);
bool isComma(uint16_t c);
bool isRadix(uint16_t c);
bool IsLetter(uint16_t c, int16_t script);

extern "C" int32_t ADActivateCallback(void* record);
