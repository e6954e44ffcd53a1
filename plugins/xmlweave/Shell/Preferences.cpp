/*
 * Opens the preference file, loads one fixed-size settings record from it, converts older layouts,
 * and writes the record back when it has changed; it also runs the preference tab and gives files
 * custom icons. InitPrefs has to open the file before an OstrelPreferences is built, and that
 * object has to be destroyed before ClosePrefs, because its constructor reads the record and its
 * destructor saves it. The tab shows and changes the settings through gPrefs. Resource work
 * switches the current resource file, so PrefResBegin and ADResBegin each need a matching
 * RestoreResFile.
 */
#include "xmlweave/Preferences.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/ColorPicker.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/DisplayDynamicContent.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"

// -1 means no file is open; the settings then stay in memory.
int16_t Preferences::prefResFNum = -1;
int16_t Preferences::adResFNum = -1;
int16_t Preferences::sResStack[Preferences::kResDepth] = {};
int Preferences::sResDepth = 0;

namespace {

void KeepCurrentResFile() {
  if (Preferences::sResDepth < Preferences::kResDepth) Preferences::sResStack[Preferences::sResDepth] = CurResFile();
  ++Preferences::sResDepth;
}

}  // namespace
int16_t Preferences::sNewPrefsAPI = 0;

OstrelPreferences* gPrefs = nullptr;

namespace {

constexpr ResType kPrefType = FourCC("PRFS");
constexpr int16_t kPrefId = 20000;
constexpr OSType kPrefCreator = FourCC("FLN3"), kPrefFileType = FourCC("FDTA");

// How many bytes each stored version's layout reads.
constexpr Size kVersion1Size = 580, kVersion2Size = 550;

// The record is big-endian whatever the processor: bytes 04 00 00 00 read as 0x04000000.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void Defaults(PrefRec& r) {
  std::memset(r.bytes, 0, sizeof r.bytes);
  r.Put16(0, 3);
  // Offsets 4 to 10 are the preview rectangle, which starts out empty with all sides at 100.
  for (int at : {4, 6, 8, 10, 12, 14, 16, 18}) r.Put16(at, 100);
  r.FlagByte() = PrefRec::kDCUpdate;
  for (int at : {26, 28, 30}) r.Put16(at, 0xC0C0);
}

// An older record as version 3: the carried-over values kept, linked-content
// update on and the assisted-tagging choices off.
void FromVersion2(const uint8_t* old, Size size, PrefRec& r) {
  std::memset(r.bytes, 0, sizeof r.bytes);
  r.Put16(0, 3);
  std::memcpy(r.bytes + 2, old + 2, 18);
  Put32(r.bytes + 20, Get32(old + 20) & 0x04000000u);
  r.FlagByte() = uint8_t((old[24] & 0xE0) | PrefRec::kDCUpdate);
  // 26 + 524 is 550, the end of the version 2 layout and the least size SetupPrefs lets through.
  std::memcpy(r.bytes + 26, old + 26, 524);
  // The template name lies past the older layout: kept when the record holds it.
  if (size >= 806) std::memcpy(r.bytes + 550, old + 550, 256);
}

// Fields move from this layout to the new one: the preview rectangle goes from offset 2 to 4. The
// last copy reads bytes 68 to 579, which is why version 1 needs 580 bytes, and fills up to byte
// 549, so the template name stays empty.
void FromVersion1(const uint8_t* old, PrefRec& r) {
  std::memset(r.bytes, 0, sizeof r.bytes);
  r.Put16(0, 3);
  std::memcpy(r.bytes + 2, old + 0, 2);
  std::memcpy(r.bytes + 4, old + 2, 8);
  std::memcpy(r.bytes + 12, old + 26, 8);
  if (old[48] & 0x01) Put32(r.bytes + 20, 0x04000000u);
  r.FlagByte() = uint8_t((old[52] & 0xE0) | PrefRec::kDCUpdate);
  std::memcpy(r.bytes + 26, old + 56, 12);
  std::memcpy(r.bytes + 38, old + 68, 512);
}

// Writes the record as 'PRFS' 20000 of the current file.
void Write(const PrefRec& r) {
  Handle h = NewHandle(PrefRec::kSize);
  if (!h) throw int16_t(MemError());
  std::memcpy(*h, r.bytes, PrefRec::kSize);
  // AssignResource takes the handle over; it must not be used or disposed of here afterwards.
  Preferences::AssignResource(h, kPrefType, kPrefId);
}

// Goes back to the resource file the begin call kept, on every way out.
struct RestoreOnExit {
  ~RestoreOnExit() { Preferences::RestoreResFile(); }
};

}  // namespace

void Preferences::InitPrefs(const unsigned char* name, int16_t kind) {
  uint32_t version = 0;
  sNewPrefsAPI = ad::adsystem_1882(&version) && version >= 0x05000000u;
  sResDepth = 0;
  try {
    OpenPrefs(name, kind);
  } catch (int16_t e) {
    ad::aderror_637(e);
  }
}

// Puts the former resource file back before it throws. On older hosts kind 2 opens the resource
// fork and kind 1 the data fork; the file is created only on fnfErr, so any other error leaves an
// existing file alone.
void Preferences::OpenPrefs(const unsigned char* name, int16_t kind) {
  const int16_t current = CurResFile();
  ad::adaddendix_2530(&adResFNum);
  int32_t error = 0;
  if (sNewPrefsAPI) {
    int32_t ref = -1;
    error = ad::adfile_4151(name, kind, 3, &ref);
    // If ref is still -1, its low word is again -1 as an int16_t: no file.
    prefResFNum = int16_t(ref & 0xFFFF);
  } else {
    Str255 path;
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    GetADFInfo(path, &vRefNum, &dirID);
    ad::adnumstr_1095(path, name);
    if (kind == 2) {
      prefResFNum = OpenRFPerm(path, 0, 3);
      error = ResError();
      if (error == fnfErr) {
        FSSpec spec;
        FSMakeFSSpec(0, 0, path, &spec);
        FSpCreateResFile(&spec, kPrefCreator, kPrefFileType, ScriptCode(-1));
        error = ResError();
        if (error == 0) {
          prefResFNum = OpenRFPerm(path, 0, 3);
          if (prefResFNum == -1) error = ResError();
        }
      }
    } else if (kind == 1) {
      FSSpec spec;
      error = FSMakeFSSpec(0, 0, path, &spec);
      // FSMakeFSSpec fills in a usable spec along with fnfErr, so the file can be created from it.
      if (error == fnfErr) error = FSpCreate(&spec, kPrefCreator, kPrefFileType, ScriptCode(-1));
      if (error == 0) {
        int16_t ref = -1;
        error = FSpOpenDF(&spec, 3, &ref);
        prefResFNum = error == 0 ? ref : int16_t(-1);
      }
    }
  }
  UseResFile(current);
  if (error) throw int16_t(error);
}

// prefResFNum keeps its number after the close, so SavePrefs has to run earlier. On older hosts a
// kind other than 1 or 2 closes nothing and is returned as it came.
int32_t Preferences::ClosePrefs(int16_t kind) {
  if (sNewPrefsAPI) return ad::adfile_4152(prefResFNum, kind);
  if (kind == 2) {
    CloseResFile(prefResFNum);
    return 0;
  }
  return kind == 1 ? FSClose(prefResFNum) : kind;
}

int32_t Preferences::AssignResource(char** handle, unsigned long type, int16_t id) {
  if (Handle old = Get1Resource(ResType(type), id)) {
    RemoveResource(old);
    DisposeHandle(old);
  }
  AddResource(handle, ResType(type), id, reinterpret_cast<const unsigned char*>("\0"));
  if (OSErr e = ResError()) {
    // A failed AddResource leaves the handle ours. Once it succeeds the Resource Manager owns the
    // handle, so the later errors throw without disposing of it.
    DisposeHandle(handle);
    throw int16_t(e);
  }
  WriteResource(handle);
  if (OSErr e = ResError()) throw int16_t(e);
  ReleaseResource(handle);
  if (OSErr e = ResError()) throw int16_t(e);
  return 0;
}

void Preferences::PrefResBegin() {
  KeepCurrentResFile();
  UseResFile(prefResFNum);
}

void Preferences::ADResBegin() {
  KeepCurrentResFile();
  UseResFile(adResFNum);
}

void Preferences::RestoreResFile() {
  if (sResDepth == 0) return;
  --sResDepth;
  // Past the kept depth the file is not known: the current one stays.
  if (sResDepth < kResDepth) UseResFile(sResStack[sResDepth]);
}

Boolean Preferences::GetADFInfo(unsigned char* path, int16_t* vRefNum, int32_t* dirID) {
  uint8_t scratch[64] = {0};
  ad::adadmanager_2551(path, scratch);
  FSSpec folder{};
  ad::addoc_4014(scratch, &folder);
  *vRefNum = folder.vRefNum;
  *dirID = folder.parID;
  ad::adfile_4006(&folder, path, 1);
  // path must be a full Str255. The colon lets a file name follow: length 10 becomes 11 with the
  // colon at path[11], and a path of 255 is left alone.
  if (path[0] < 255) path[++path[0]] = ':';
  return true;
}

OstrelPreferences::OstrelPreferences() {
  try {
    // SetupPrefs fills mRec before it stores, so a failed write still leaves usable settings.
    SetupPrefs();
  } catch (int16_t e) {
    KorlanErr(e).GiveErr();
  }
}

OstrelPreferences::~OstrelPreferences() {
  try {
    // An exception must not leave a destructor, so a failed save is reported here.
    SavePrefs();
  } catch (int16_t e) {
    KorlanErr(e).GiveErr();
  }
}

void OstrelPreferences::SetPreferenceDefault(PrefRec** handle) {
  ad::admemory_1028(*handle, int32_t(PrefRec::kSize));
  Defaults(**handle);
}

void OstrelPreferences::SetupPrefs() {
  Preferences::PrefResBegin();
  RestoreOnExit restore;
  // Without a preference file the defaults live in memory only.
  Handle h = Preferences::prefResFNum >= 0 ? Get1Resource(kPrefType, kPrefId) : nullptr;
  const Size size = h ? GetHandleSize(h) : 0;
  const uint8_t* old = h ? reinterpret_cast<const uint8_t*>(*h) : nullptr;
  // Bytes 00 03 give version 3. Fewer than two bytes count as version 0, which then fails the
  // version 1 size test and ends in defaults.
  const int16_t version = size >= 2 ? int16_t(old[0] << 8 | old[1]) : 0;
  // A version above 3 needs 0 bytes, so that it gets past the size test and reaches the error
  // branch below.
  const Size needed = version == 3 ? PrefRec::kSize : version == 2 ? kVersion2Size : version < 2 ? kVersion1Size : 0;
  mStored = false;
  if (!h || size < needed) {
    // A record shorter than its layout reads as missing.
    PrefRec fresh;
    PrefRec* defaults = &fresh;
    SetPreferenceDefault(&defaults);
    mRec = fresh;
    if (Preferences::prefResFNum >= 0) Store();
    return;
  }
  if (version == 3) {
    // old points into h, so the copy comes before the release.
    std::memcpy(mRec.bytes, old, PrefRec::kSize);
    ReleaseResource(h);
    mFile = mRec;
    mStored = true;
    return;
  }
  PrefRec fresh;
  if (version == 2) {
    FromVersion2(old, size, fresh);
  } else if (version < 2) {
    FromVersion1(old, fresh);
  } else {
    KorlanErr(23).GiveErr();
    PrefRec* defaults = &fresh;
    SetPreferenceDefault(&defaults);
  }
  mRec = fresh;
  // Replaces the old record and frees its handle, so the conversions must be done with old by now.
  Store();
}


// Writes the record into the preference file (current) and keeps what the
// file now holds.
void OstrelPreferences::Store() {
  // If this throws, mFile and mStored stay as they were, and SavePrefs tries again.
  Write(mRec);
  mFile = mRec;
  mStored = true;
}

// Rewriting the file costs a new fork and a rename: done only when the file
// does not hold the record as it is now.
void OstrelPreferences::SavePrefs() {
  if (Preferences::prefResFNum < 0) return;
  if (mStored && !std::memcmp(mFile.bytes, mRec.bytes, PrefRec::kSize)) return;
  Preferences::PrefResBegin();
  RestoreOnExit restore;
  Store();
}

Rect OstrelPreferences::GetPreviewWindowRect() const {
  return {mRec.Get16(4), mRec.Get16(6), mRec.Get16(8), mRec.Get16(10)};
}

void OstrelPreferences::SetPreviewWindowRect(const Rect* r) {
  mRec.Put16(4, r->top);
  mRec.Put16(6, r->left);
  mRec.Put16(8, r->bottom);
  mRec.Put16(10, r->right);
}

void OstrelPreferences::SetPrevTemplateName(unsigned char* name) { ad::adnumstr_1093(mRec.bytes + 550, name); }

int32_t OstrelPreferences::ADEnableWarnings(advoidrec*) {
  mRec.FlagByte() = uint8_t(mRec.FlagByte() & ~PrefRec::kDownSaveAlertOff);
  return 0;
}

// The tab.

namespace {
enum : int32_t { kTabCreate = int32_t(0x80000000u), kTabDeclare = int32_t(0x80000002u), kTabFill = 0, kTabItem = 2, kTabApply = 0x08000001 };
constexpr int16_t kTabItems = 23000;
}  // namespace

int32_t OstrelApplPref::ADAddAppPrefsTab(adgenericaddtabrec* record) {
  // The member pointer is called later on this object, which must outlive the tab.
  return AddTab(long(record->dialog), static_cast<WAPProc>(&OstrelApplPref::OstrelPrefWap), nullptr);
}

long OstrelApplPref::OstrelPrefWap(fdwapparamrec* rec) {
  rec->result = 1;
  switch (rec->message) {
    case kTabCreate:
      *reinterpret_cast<int32_t*>(rec->value) = kTabItems + langid;
      return 0;
    case kTabDeclare: {
      ad::adfdctlfrm_2196(2, 1, 0);
      ad::adfdctlfrm_2196(9, 8, 0);
      ad::adfdctlpcb_2259(5, 0, 2, 0);
      ad::adfdctlpcb_2259(6, 0, 2, 0);
      int32_t r = 0;
      for (int32_t item : {7, 10, 11, 12}) r = ad::adfdctlbtn_2160(item, 0);
      return r;
    }
    case kTabFill:
      SetColorButton(5, gPrefs->GetTPTagColor());
      SetColorButton(6, gPrefs->GetTPUntagColor());
      ad::adfdctlbtn_2163(7, gPrefs->GetTPDCUpdate());
      // Boxes 10 and 11 show the reverse of the stored choices: a set ask flag appears as
      // unchecked, and Apply turns it round again with value == 0.
      ad::adfdctlbtn_2163(10, !gPrefs->GetAssTagAskInsertPos());
      ad::adfdctlbtn_2163(11, !gPrefs->GetAssTagAskMultPath());
      ad::adfdctlbtn_2163(12, gPrefs->GetAssTag1stRuleOnConflict());
      if (MainAD::thisOne && MainAD::thisOne->GetHostVersion() >= 0x05000000u) LayOut();
      return 0;
    case kTabItem:
      rec->result = 0;
      if (rec->value == 1 && (rec->item == 5 || rec->item == 6)) {
        RGBColor colour{};
        GetColorButton(rec->item, colour);
        Str255 prompt;
        ad::adfdctltxt_2334(rec->item == 5 ? 3 : 4, prompt, 255);
        RGBColor picked = colour;
        if (GetColor(Point{0, 0}, prompt, &colour, &picked)) colour = picked;
        SetColorButton(rec->item, colour);
        ad::adfddev_2399(rec->item, 1);
      }
      return 0;
    case kTabApply:
      return Apply();
    default:
      rec->result = 0;
      return 0;
  }
}

// Newer hosts draw the pane without the old top margin: everything moves up
// 11 pixels and left to the colour frame's edge; the frames span the pane.
void OstrelApplPref::LayOut() {
  Rect pane{}, frame{};
  ad::adfdcore_2107(&pane);
  ad::adfdcore_2133(2, &frame);
  // Read before the loop, which moves item 2 itself to 0. With the frame at 8, an item at left 20
  // and top 30 goes to 12 and 19.
  const int16_t dx = frame.left;
  for (int32_t item = 1; item <= 12; ++item) {
    Rect r{};
    ad::adfdcore_2133(item, &r);
    r.top = int16_t(r.top - 11);
    r.bottom = int16_t(r.bottom - 11);
    if (item == 2 || item == 9) {
      r.left = 0;
      r.right = pane.right;
    } else {
      r.left = int16_t(r.left - dx);
      r.right = int16_t(r.right - dx);
    }
    ad::adfdcore_2135(item, &r, 1);
  }
}

// Highlighted layouts are redrawn for changed colours; switching the
// linked-content update on resynchronises every open workspace.
long OstrelApplPref::Apply() {
  uint8_t highlight = 0;
  DynamicContent::GetHiliteTagContent(highlight, 1);
  // Read before the setter below, since only a change from off to on starts the resync at the end.
  const bool wasUpdating = gPrefs->GetTPDCUpdate() != 0;
  int32_t value = 0;
  ad::adfdctlbtn_2162(7, &value);
  gPrefs->SetTPDCUpdate(int16_t(value));
  bool redraw = false;
  // Has to run before the new colour is set, and is false while highlighting is off.
  auto changed = [&](const RGBColor& a, const RGBColor& b) { return highlight && ad::admemory_1027(&a, &b, 6) != 0; };
  RGBColor colour{};
  // If button 5 cannot be read, button 6 is skipped too; the check boxes are still applied and the
  // error is returned.
  int32_t error = GetColorButton(5, colour);
  if (!error) {
    redraw = changed(colour, gPrefs->GetTPTagColor());
    gPrefs->SetTPTagColor(colour);
    error = GetColorButton(6, colour);
    if (!error) {
      redraw = changed(colour, gPrefs->GetTPUntagColor()) || redraw;
      gPrefs->SetTPUntagColor(colour);
    }
  }
  if (redraw) DisplayDynamicContent::RedrawVfd();
  ad::adfdctlbtn_2162(10, &value);
  gPrefs->SetAssTagAskInsertPos(value == 0);
  ad::adfdctlbtn_2162(11, &value);
  gPrefs->SetAssTagMultPath(value == 0);
  ad::adfdctlbtn_2162(12, &value);
  gPrefs->SetAssTag1stRuleOnConflict(uint8_t(value != 0));
  if (!wasUpdating && gPrefs->GetTPDCUpdate() && DocList::thisOne) DocList::thisOne->ResyncContent();
  return error;
}

int32_t OstrelApplPref::SetColorButton(long item, RGBColor colour) {
  ADWord control = 0;
  int32_t error = ad::adfdctlpcb_2269(int32_t(item), &control, 0);
  if (error) return error;
  uint8_t entry[32];
  ad::admemory_1028(entry, 32);
  const int16_t kind = -4;
  std::memcpy(entry + 4, &kind, 2);
  std::memcpy(entry + 6, &colour, 6);
  error = ad::adxmetalist_2457(control);
  if (error) return error;
  return ad::adxmetalist_2472(control, 0x30000000u, 1, entry);
}

int32_t OstrelApplPref::GetColorButton(long item, RGBColor& colour) {
  ADWord control = 0;
  int32_t error = ad::adfdctlpcb_2269(int32_t(item), &control, 0);
  if (error) return error;
  uint8_t entry[32];
  error = ad::adxmetalist_2479(control, 0, entry);
  if (!error) std::memcpy(&colour, entry + 6, 6);
  return error;
}

// Custom file icons.

OSErr putfileicon(FSSpec* file, int16_t iconId, unsigned long creator, unsigned long type) {
  static const ResType kTypes[6] = {FourCC("icl4"), FourCC("icl8"), FourCC("ICN#"),
                                    FourCC("ics#"), FourCC("ics4"), FourCC("ics8")};
  constexpr int16_t kCustomIconId = -16455;
  const int16_t current = CurResFile();
  UseResFile(Preferences::GetADResFNum());
  Handle icons[6] = {};
  OSErr error = noErr;
  for (int k = 0; k < 6 && !error; ++k) {
    icons[k] = Get1Resource(kTypes[k], iconId);
    if (!icons[k]) {
      // Get1Resource can return null with ResError at 0, so resNotFound stands in to keep this a
      // failure.
      error = ResError() ? ResError() : OSErr(resNotFound);
      break;
    }
    // A handle that still belongs to one resource file cannot be added to another.
    DetachResource(icons[k]);
  }
  int16_t fork = -1;
  bool opened = false;
  if (!error) {
    fork = FSpOpenResFile(file, 2);
    if (ResError() == opWrErr) {
      error = noErr;  // the fork is open already: write there, leave it open
    } else if (fork == -1) {
      FSpCreateResFile(file, OSType(creator), OSType(type), 0);
      fork = FSpOpenResFile(file, 2);
      error = fork == -1 ? ResError() : noErr;
      opened = fork != -1;
    } else {
      opened = true;
    }
  }
  if (!error) {
    UseResFile(fork);
    // The inner loop runs until none is found, so duplicates of the id go too.
    for (ResType t : kTypes)
      while (Handle old = Get1Resource(t, kCustomIconId)) {
        RemoveResource(old);
        DisposeHandle(old);
      }
    UpdateResFile(fork);
    for (int k = 0; k < 6 && !error; ++k) {
      AddResource(icons[k], kTypes[k], kCustomIconId, reinterpret_cast<const unsigned char*>("\0"));
      error = ResError();
      if (error) break;
      Handle added = icons[k];
      icons[k] = nullptr;  // the Resource Manager's now
      WriteResource(added);
      error = ResError();
    }
    UpdateResFile(fork);
    for (ResType t : kTypes)
      if (Handle h = Get1Resource(t, kCustomIconId)) ReleaseResource(h);
    if (!error) {
      FInfo info;
      error = FSpGetFInfo(file, &info);
      if (!error) {
        // Reached only when all six icons were written; the other flag bits are kept.
        info.fdFlags = uint16_t(info.fdFlags | 0x0400);
        error = FSpSetFInfo(file, &info);
      }
    }
  }
  for (Handle h : icons)
    if (h) DisposeHandle(h);
  if (opened) CloseResFile(fork);
  // Comes after the close, because closing a resource file can change the current one.
  UseResFile(current);
  return error;
}
