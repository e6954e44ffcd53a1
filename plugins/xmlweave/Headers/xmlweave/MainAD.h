// The plug-in's spine: its entry, the main object and what setup makes, the
// add-hooks, language, take-down and deactivation callbacks, and the hidden
// markers it detects.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

inline constexpr uint32_t PLUGINID_XML = FourCC("VkT\0");
inline constexpr uint32_t HIDDENID_XML = FourCC("VkT`");
inline constexpr uint32_t PLUGINID_PLACEHOLDER = FourCC("VRPL");
inline constexpr uint32_t PLUGINID_WEBTOOLS = FourCC("VLoP");
inline constexpr uint32_t PLUGINID_TABLES = FourCC("FLTA");
inline constexpr uint32_t PLUGINID_ARTICLES = FourCC("VLOw");

class MenuAPI;
class OstrelApplPref;

class MainAD {
 public:
  static constexpr Size kReserveSize = 102400;

  explicit MainAD(adactivaterec* record);
  virtual ~MainAD();
  MainAD(const MainAD&) = delete;
  MainAD& operator=(const MainAD&) = delete;

  int32_t SetupCB(adsetuprec* record);
  int32_t ADAddHooksCB(adaddadhooksrec* record);

  // Releases the reserve and raises memFullErr; reached from the places that
  // meet a failed allocation (no process-wide handler is installed).
  [[noreturn]] static void OutOfMemory();
  // True when a reserve was held and is now freed.
  static Boolean ReleaseReservedMemory();

  static int16_t GetVFLMenuLangID() { return vflMenuLangID; }
  static void SetVFLMenuLangID(int16_t id) { vflMenuLangID = id; }

  uint8_t IsWebToolsPresent() const { return mWebToolsPresent; }
  uint8_t IsTablesPresent() const { return mTablesPresent; }
  uint8_t IsItemSequencePresent() const { return mItemSequencePresent; }
  void SetWebToolsPresent(uint8_t b) { mWebToolsPresent = b; }
  void SetTablesPresent(uint8_t b) { mTablesPresent = b; }
  void SetItemSequencePresent(uint8_t b) { mItemSequencePresent = b; }

  uint32_t GetHostVersion() const { return mHostVersion; }
  uint8_t HasReserve() const { return mReserveObtained; }
  uint8_t IsSetUp() const { return mSetUp; }
  MenuAPI* GetMenus() const { return mMenus; }
  OstrelApplPref* GetApplPref() const { return mApplPref; }

  static MainAD* thisOne;
  static int16_t vflMenuLangID;
  static int16_t adResFNum;

 private:
  void DeleteObjects();

  MenuAPI* mMenus = nullptr;
  OstrelApplPref* mApplPref = nullptr;
  uint32_t mHostVersion = 0;
  uint8_t mReserveObtained = 0;
  Handle mReserve = nullptr;
  uint8_t mSetUp = 0;
  uint8_t mWebToolsPresent = 0;
  uint8_t mTablesPresent = 0;
  uint8_t mItemSequencePresent = 0;
};

// The main object as the entry made it (MainAD::thisOne).
extern MainAD* adInit;

// Other plug-ins: first group id, attached groups and first private code.
extern int32_t gPlhBaseFuncGrp, gPlhBaseCBCode;
extern ADWord** gPlhBaseFuncH;
extern ADWord** gPlhRelationFuncH;
extern ADWord** gPlhTextFuncH;
extern int32_t gWebBaseFuncGrp, gWebBaseCBCode;
extern ADWord** gWebFunc1Hndl;
extern ADWord** gWebFormFuncH;
extern ADWord** gWebFMFuncH;
extern ADWord** gWebMTFuncH;
extern ADWord** gWebRolloverFuncH;
extern int32_t gTableBaseFuncGrp, gTableBaseCBCode;
extern ADWord** gTableFuncHndl;
extern int32_t gArticleBaseCbCode, gArticleBaseFuncGrp;
extern ADWord** gArticleFunc1Hndl;

// Own private codes: a run of 11, the tree controls' list procedure and the
// dialog procedure.
inline constexpr int32_t kCustomCodes = 11;
extern int32_t adCustomCBCode, tvCtrlCBCode, WAPCBCode;

// Single host functions fetched at setup, 0 when the fetch failed.
extern ADWord fd_setparentcontrol;
extern ADWord RegisterDetectHiddenMarkers;

// The modal filter of the plug-in's alerts (the filter group's 737).
extern ADWord gAlertFilterRD;

extern uint8_t firstCall, callKorlanClient;

// The hidden-marker detection record.
// The text reference is the story's text handle, so the record keeps natural
// alignment.
struct adDetectHiddenRec {
  ADCallbackHeader header;
  Handle text;    // passed on to the hidden group
  int32_t start;  // range examined
  int32_t end;
  Handle input;   // 12-byte entries: owner, offset, 4 bytes unread
  Handle output;  // 12-byte entries: owner, opening, closing; null or others' entries
};

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record);
int32_t adaddhooks_callback(adaddadhooksrec* record);
int32_t setup_callback(adsetuprec* record);
int32_t setlanguage_callback(adsetlanguagerec* record);
int32_t takedown_callback(advoidrec* record);
int32_t deactivate_callback(advoidrec* record);
int32_t HiddenAvailCB(advoidrec* record);
int32_t HiddenDetectCB(adDetectHiddenRec* record);
