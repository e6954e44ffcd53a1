// The plug-in's own preference file ('FDTA', 'FLN3', named by item 1 of the
// string list 20000) with one 'PRFS' 20000 record, the object that holds the
// record, the tab of the host's application preferences, and custom file
// icons.
#pragma once

#include <cstdint>
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"
#include "glue/Records/Dialog.h"
#include "xmlweave/CBList.h"
#include "xmlweave/WAPCB.h"

class Preferences {
 public:
  static void InitPrefs(const unsigned char* name, int16_t kind);
  static int32_t DeinitPrefs(int16_t kind) { return ClosePrefs(kind); }
  static void OpenPrefs(const unsigned char* name, int16_t kind);  // throws the 16-bit error
  static int32_t ClosePrefs(int16_t kind);
  // Replaces the current file's resource of that type and id; the handle
  // then belongs to the Resource Manager. Throws the 16-bit error.
  static int32_t AssignResource(char** handle, unsigned long type, int16_t id);
  // The begin calls remember the current resource file and the restore goes
  // back to the one its own begin kept: pairs nest (an operation that
  // switches may call another that does).
  static void PrefResBegin();
  static void ADResBegin();
  static void RestoreResFile();
  static int16_t GetADResFNum() { return adResFNum; }
  static Boolean GetADFInfo(unsigned char* path, int16_t* vRefNum, int32_t* dirID);

  static int16_t prefResFNum;
  static int16_t adResFNum;
  static constexpr int kResDepth = 32;
  static int16_t sResStack[kResDepth];  // the files kept, innermost last
  static int sResDepth;                 // begins not yet restored (may pass kResDepth)
  static int16_t sNewPrefsAPI;
};

// The 808-byte version-3 record, kept as its stored big-endian bytes.
struct PrefRec {
  static constexpr Size kSize = 808;
  enum : uint8_t {
    kDownSaveAlertOff = 0x01,
    kAskMultPath = 0x02,
    kFirstRuleOnConflict = 0x04,
    kAskInsertPos = 0x08,
    kDCUpdate = 0x10,
  };
  uint8_t bytes[kSize];

  int16_t Get16(int at) const { return int16_t(uint16_t(bytes[at] << 8 | bytes[at + 1])); }
  void Put16(int at, int v) {
    bytes[at] = uint8_t(uint16_t(v) >> 8);
    bytes[at + 1] = uint8_t(v);
  }
  uint8_t& FlagByte() { return bytes[24]; }
  uint8_t FlagByte() const { return bytes[24]; }
};

class OstrelPreferences final : public EnableWarnings {
 public:
  OstrelPreferences();
  ~OstrelPreferences();

  void SetupPrefs();
  void SavePrefs();
  static void SetPreferenceDefault(PrefRec** handle);

  uint8_t GetAssTag1stRuleOnConflict() const { return Flag(PrefRec::kFirstRuleOnConflict); }
  void SetAssTag1stRuleOnConflict(uint8_t on) { SetFlag(PrefRec::kFirstRuleOnConflict, on); }
  uint8_t GetAssTagAskMultPath() const { return Flag(PrefRec::kAskMultPath); }
  void SetAssTagMultPath(uint8_t on) { SetFlag(PrefRec::kAskMultPath, on); }
  uint8_t GetAssTagAskInsertPos() const { return Flag(PrefRec::kAskInsertPos); }
  void SetAssTagAskInsertPos(uint8_t on) { SetFlag(PrefRec::kAskInsertPos, on); }
  uint8_t GetTPDCUpdate() const { return Flag(PrefRec::kDCUpdate); }
  void SetTPDCUpdate(int16_t on) { SetFlag(PrefRec::kDCUpdate, uint8_t(on)); }
  uint8_t GetDownSaveAlertFlag() const { return Flag(PrefRec::kDownSaveAlertOff); }
  void SetDownSaveAlertFlag(const unsigned char& on) { SetFlag(PrefRec::kDownSaveAlertOff, on); }
  RGBColor GetTPTagColor() const { return Colour(26); }
  void SetTPTagColor(RGBColor c) { SetColour(26, c); }
  RGBColor GetTPUntagColor() const { return Colour(32); }
  void SetTPUntagColor(RGBColor c) { SetColour(32, c); }
  Rect GetPreviewWindowRect() const;
  void SetPreviewWindowRect(const Rect* r);
  unsigned char* GetPrevTemplateName() { return mRec.bytes + 550; }
  void SetPrevTemplateName(unsigned char* name);

  int32_t ADEnableWarnings(advoidrec* record) override;

  const PrefRec& Record() const { return mRec; }

 private:
  uint8_t Flag(uint8_t mask) const { return (mRec.FlagByte() & mask) != 0; }
  void SetFlag(uint8_t mask, uint8_t on) {
    mRec.FlagByte() = uint8_t((on & 1) ? mRec.FlagByte() | mask : mRec.FlagByte() & ~mask);
  }
  RGBColor Colour(int at) const {
    return {uint16_t(mRec.Get16(at)), uint16_t(mRec.Get16(at + 2)), uint16_t(mRec.Get16(at + 4))};
  }
  void SetColour(int at, RGBColor c) {
    mRec.Put16(at, c.red);
    mRec.Put16(at + 2, c.green);
    mRec.Put16(at + 4, c.blue);
  }

  void Store();

  PrefRec mRec{};
  PrefRec mFile{};       // the record as the file holds it, when mStored
  bool mStored = false;
};

extern OstrelPreferences* gPrefs;

// The plug-in's tab of the application preferences dialog.
class OstrelApplPref final : public WAPCB, public TabbedAppPrefs {
 public:
  OstrelApplPref() = default;
  ~OstrelApplPref() = default;

  int32_t ADAddAppPrefsTab(adgenericaddtabrec* record) override;
  long OstrelPrefWap(fdwapparamrec* rec);
  int32_t SetColorButton(long item, RGBColor colour);
  int32_t GetColorButton(long item, RGBColor& colour);

 private:
  void LayOut();
  long Apply();
};

// Copies the icon family iconId of the plug-in's resources onto the file as
// its custom icon; the last error (0 on success).
OSErr putfileicon(FSSpec* file, int16_t iconId, unsigned long creator, unsigned long type);
