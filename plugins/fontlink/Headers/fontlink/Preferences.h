// The link's settings: a 288-byte record kept in a preferences file of its
// own (big-endian on disk), read once at setup and written at every change.
#pragma once

#include <cstdint>

#include "carbonlite/Files.h"

namespace fontlink {

inline constexpr size_t kPrefsSize = 288;
inline constexpr int32_t kPrefsVersion = 4;

// A dialog's place: left, top, width, height.
struct WindowLoc {
  int32_t left, top, width, height;
};
static_assert(sizeof(WindowLoc) == 16);

struct FontLinkPrefs {
  int32_t version;
  int32_t fresh;  // 1 in a made or upgraded record, 0 once written or read
  int32_t enabled;
  int32_t epsSupport;
  int32_t checkForDuplicates;
  int16_t closeFontsOnDoc;
  int16_t closeFontsOnQuit;
  WindowLoc dupWindowLoc;
  WindowLoc statusWindowLoc;
  WindowLoc missingWindowLoc;
  WindowLoc prefWindowLoc;
  int32_t fontSync;
  uint8_t reserved[196];
};
static_assert(sizeof(FontLinkPrefs) == kPrefsSize);

void EncodePrefs(const FontLinkPrefs& p, uint8_t out[kPrefsSize]);
FontLinkPrefs DecodePrefs(const uint8_t in[kPrefsSize]);

// The record in memory (null before PreferencesStartup).
extern FontLinkPrefs* gPrefs;

}  // namespace fontlink

OSErr GetPrefsSpecWithCreate(Boolean create, FSSpec* spec);
OSErr OpenOrCreatePreferencesFile(Boolean create, int16_t* refNum);
OSErr PreferencesStartup();
OSErr SavePreferences();
void InitPreferences(fontlink::FontLinkPrefs* prefs);

int32_t GetPreference_enabled();
OSErr SetPreference_enabled(int32_t value);
int32_t GetPreference_epsSupport();
OSErr SetPreference_epsSupport(int32_t value);
int32_t GetPreference_checkForDuplicates();
OSErr SetPreference_checkForDuplicates(int32_t value);
int16_t GetPreference_closeFontsOnDoc();
OSErr SetPreference_closeFontsOnDoc(int16_t value);
int16_t GetPreference_closeFontsOnQuit();
OSErr SetPreference_closeFontsOnQuit(int16_t value);
int32_t GetPreference_fontSync();
OSErr SetPreference_fontSync(int32_t value);

// The position, moved to 50, 50 when it is not wholly on the screens;
// whether it was.
Boolean GetPreference_dupWindowLoc(fontlink::WindowLoc* loc);
Boolean GetPreference_statusWindowLoc(fontlink::WindowLoc* loc);
Boolean GetPreference_missingWindowLoc(fontlink::WindowLoc* loc);
Boolean GetPreference_prefWindowLoc(fontlink::WindowLoc* loc);
OSErr SetPreference_dupWindowLoc(const fontlink::WindowLoc* loc);
OSErr SetPreference_statusWindowLoc(const fontlink::WindowLoc* loc);
OSErr SetPreference_missingWindowLoc(const fontlink::WindowLoc* loc);
OSErr SetPreference_prefWindowLoc(const fontlink::WindowLoc* loc);
