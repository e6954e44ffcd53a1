// The articles plug-in's process-wide state, made at setup, and the small
// shell services the model, storage and event handlers share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Menus.h"
#include "glue/ADRecords.h"

class DocArticles;

inline constexpr uint32_t PLUGINID_ARTICLES = FourCC("VLOw");
inline constexpr uint32_t PLUGINID_WEBTOOLS = FourCC("VLoP");
inline constexpr uint32_t PLUGINID_TABLES = FourCC("FLTA");
inline constexpr int16_t kArticleListControl = 11;  // the palette's list control

extern DocArticles* docArticles;
extern int32_t gArticlePalXdid;  // the open palette, 0 when closed
extern Handle gArticleWlocHndl;  // 'AWLC' 20000 of the settings file
extern int16_t gMyAdResFnum;
extern int16_t gVolVRefNum;
extern int16_t gSettingsResFnum;  // the host's settings file
extern int32_t gArticleBaseCbCode;
extern int32_t gArticleBaseFuncGrp;
extern int16_t gLanguage;
extern uint8_t gPostFolian411;
extern uint8_t gMenuDisable;
extern MenuRef gWindowMenu;
extern uint16_t gArticlePos;
extern int16_t gArticleDupNameErr;
extern uint8_t tablePresent;
extern ADWord** gTableFuncHndl;
extern uint8_t gWebToolsPresent;
extern ADWord** gWebRolloverFuncH;

// The 'AWLC' record as stored: four big-endian 32-bit numbers (two position
// values, the width and the height) and the shown byte.
struct AWLCRecord {
  int32_t h = 500, v = 480, width = 252, height = 160;
  uint8_t shown = 0;
};
inline constexpr size_t kAWLCSize = 17;
// Bytes a short record lacks read as the defaults.
AWLCRecord ReadAWLC(Handle h);
// Grows the handle to the record's size when it is shorter.
void WriteAWLC(Handle h, const AWLCRecord& r);
bool PaletteShown();  // the 'AWLC' shown byte

// Makes the plug-in's resource file current for its scope.
class PluginResources {
 public:
  PluginResources();
  ~PluginResources();
  PluginResources(const PluginResources&) = delete;
  PluginResources& operator=(const PluginResources&) = delete;

 private:
  int16_t previous_;
};

// Item `index` of 'STR#' list + gLanguage of the plug-in's resources.
void GetArticleString(int16_t list, int16_t index, unsigned char* out);

// The palette: opened and closed through the host's dialog layer, refilled
// for the current document after the model changes (nothing while closed).
void OpenArticlePalette();
void CloseArticlePalette();
void RefillArticlePalette(int16_t listControl);

class Article;
// Tells every plug-in of an article's new name (base + 1).
void NoticeRenamed(const Article* a);

// The published group's functions (slot order).
extern const ADWord kArticleGroupFunctions[17];
