// The plug-in's own state besides its lists and preferences.
#pragma once

#include <cstdint>

#include "carbonlite/Menus.h"
#include "fontlink/RecordArray.h"

namespace fontlink {

// 'BAL' followed by the byte 0x95.
inline constexpr uint32_t kPluginId = 0x42414C95u;
inline constexpr int16_t kStringList = 26900;

extern MenuRef gPrefsMenuHandle;
extern uint16_t gPrefsMenuItem;
extern int16_t gCurrentLangage;  // always 0
extern uint8_t gCloseUnneededFonts;
extern int16_t gCheckTrunkeloVersion;
extern uint8_t gDisablePlugIn;  // greys the enable switch only
extern VArray gOpenDocsArray;

}  // namespace fontlink
