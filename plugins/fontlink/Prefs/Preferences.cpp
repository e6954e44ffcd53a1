/*
 * Keeps the settings in one record in memory, gPrefs, and mirrors it as a fixed-size big-endian
 * record in a file under the system's Preferences folder. PreferencesStartup allocates the record
 * and fills it from the file, upgrading older versions and falling back to defaults. After that
 * the getters read memory only, while a setter changes one field and rewrites the whole file
 * through SavePreferences. Before startup the scalar getters return zero and the setters do
 * nothing and report success.
 */
#include "fontlink/Preferences.h"

#include <cstring>

#include "carbonlite/Resources.h"
#include "fontlink/Helpers.h"

namespace fontlink {

FontLinkPrefs* gPrefs = nullptr;

namespace {

// Writes byte by byte, so the file reads the same whatever the byte order of the machine: 258 is
// stored as 00 00 01 02.
void Put32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u >> 24);
  p[1] = uint8_t(u >> 16);
  p[2] = uint8_t(u >> 8);
  p[3] = uint8_t(u);
}
void Put16(uint8_t* p, int16_t v) {
  p[0] = uint8_t(uint16_t(v) >> 8);
  p[1] = uint8_t(v);
}
int32_t Get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }
int16_t Get16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// The order here is the order in the file. Changing it would swap window positions in records
// already saved.
WindowLoc FontLinkPrefs::*const kLocs[] = {&FontLinkPrefs::dupWindowLoc, &FontLinkPrefs::statusWindowLoc,
                                           &FontLinkPrefs::missingWindowLoc, &FontLinkPrefs::prefWindowLoc};

}  // namespace

void EncodePrefs(const FontLinkPrefs& p, uint8_t out[kPrefsSize]) {
  // Bytes that no field covers are stored as zero.
  std::memset(out, 0, kPrefsSize);
  Put32(out, p.version);
  Put32(out + 4, p.fresh);
  Put32(out + 8, p.enabled);
  Put32(out + 12, p.epsSupport);
  Put32(out + 16, p.checkForDuplicates);
  Put16(out + 20, p.closeFontsOnDoc);
  Put16(out + 22, p.closeFontsOnQuit);
  for (size_t i = 0; i < 4; ++i) {
    const WindowLoc& l = p.*kLocs[i];
    // Each position takes 16 bytes, so the four start at 24, 40, 56 and 72 and end where fontSync
    // begins, at 88.
    uint8_t* q = out + 24 + 16 * i;
    Put32(q, l.left);
    Put32(q + 4, l.top);
    Put32(q + 8, l.width);
    Put32(q + 12, l.height);
  }
  Put32(out + 88, p.fontSync);
  std::memcpy(out + 92, p.reserved, sizeof p.reserved);
}

// Has to mirror EncodePrefs offset for offset. Nothing is checked here; PreferencesStartup judges
// the version afterwards.
FontLinkPrefs DecodePrefs(const uint8_t in[kPrefsSize]) {
  FontLinkPrefs p{};
  p.version = Get32(in);
  p.fresh = Get32(in + 4);
  p.enabled = Get32(in + 8);
  p.epsSupport = Get32(in + 12);
  p.checkForDuplicates = Get32(in + 16);
  p.closeFontsOnDoc = Get16(in + 20);
  p.closeFontsOnQuit = Get16(in + 22);
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t* q = in + 24 + 16 * i;
    // The braces fill WindowLoc in its declared order, which must stay left, top, width, height to
    // match what EncodePrefs writes.
    p.*kLocs[i] = {Get32(q), Get32(q + 4), Get32(q + 8), Get32(q + 12)};
  }
  p.fontSync = Get32(in + 88);
  std::memcpy(p.reserved, in + 92, sizeof p.reserved);
  return p;
}

}  // namespace fontlink

using fontlink::FontLinkPrefs;
using fontlink::gPrefs;
using fontlink::WindowLoc;

namespace {

constexpr int16_t kNamesList = -6969;
constexpr ScriptCode kSystemScript = -1;
constexpr OSType kCreator = FourCC("T9AD");
constexpr OSType kType = FourCC("pref");

// The temporary file a save writes before it takes the file's place.
OSErr TemporarySpec(const FSSpec& file, FSSpec* temp) {
  Str255 name;
  // Cutting to 30 characters leaves room for the mark within the 31 that classic Mac OS file names
  // allow. "Prefs" becomes "Prefs~".
  name[0] = uint8_t(std::min<int>(file.name[0], 30));
  std::memcpy(name + 1, file.name + 1, name[0]);
  name[++name[0]] = '~';
  const OSErr e = FSMakeFSSpec(file.vRefNum, file.parID, name, temp);
  // A file that does not exist yet is the normal case; the spec is filled in all the same.
  return e == fnfErr ? OSErr(0) : e;
}

}  // namespace

// Finds the settings file inside a folder of its own in Preferences. That folder is created if
// missing, even when create is 0; the flag governs the file alone. Without it a missing file is
// reported as fnfErr, with spec still naming where it would be.
OSErr GetPrefsSpecWithCreate(Boolean create, FSSpec* spec) {
  int16_t vRef = 0;
  int32_t dirID = 0;
  if (OSErr e = FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &vRef, &dirID)) return e;
  Str255 folderName, fileName;
  GetIndString(folderName, kNamesList, 1);
  GetIndString(fileName, kNamesList, 2);
  // GetIndString gives an empty string when the list or the entry is missing, and an empty name
  // must not reach the file calls.
  if (!folderName[0] || !fileName[0]) return resNotFound;
  FSSpec folder;
  OSErr e = FSMakeFSSpec(vRef, dirID, folderName, &folder);
  int32_t folderID = 0;
  if (e == fnfErr) {
    if ((e = FSpDirCreate(&folder, kSystemScript, &folderID))) return e;
  } else if (e) {
    return e;
  } else {
    // Afterwards folder.parID is the folder's own ID, not its parent's. If a file sits where the
    // folder should be, the call fails here.
    if ((e = FSpGetDirID(&folder))) return e;
    folderID = folder.parID;
  }
  e = FSMakeFSSpec(vRef, folderID, fileName, spec);
  if (e == fnfErr && create) return FSpCreate(spec, kCreator, kType, kSystemScript);
  return e;
}

// A refNum of -1 marks every failure, which lets the caller decide by it whether there is
// something to close.
OSErr OpenOrCreatePreferencesFile(Boolean create, int16_t* refNum) {
  *refNum = -1;
  FSSpec spec;
  OSErr e = GetPrefsSpecWithCreate(create, &spec);
  if (!e) e = FSpOpenDF(&spec, fsRdWrPerm, refNum);
  if (e) *refNum = -1;
  return e;
}

void InitPreferences(FontLinkPrefs* p) {
  std::memset(p, 0, sizeof *p);
  p->version = fontlink::kPrefsVersion;
  p->fresh = 1;
  p->enabled = 1;
  p->epsSupport = 1;
  p->checkForDuplicates = 1;
  p->closeFontsOnDoc = 0;
  p->closeFontsOnQuit = 1;
  // A size of zero makes ValidateWindowLoc test the corner alone.
  for (WindowLoc* l : {&p->dupWindowLoc, &p->statusWindowLoc, &p->missingWindowLoc, &p->prefWindowLoc})
    *l = {50, 50, 0, 0};
  p->fontSync = 1;
}

// Writes the record to a temporary file and then exchanges it with the real one, so a write that
// fails midway leaves the old settings in place.
OSErr SavePreferences() {
  if (!gPrefs) return 0;
  FSSpec file, temp;
  // The exchange needs both files to exist, hence the creation here.
  if (OSErr e = GetPrefsSpecWithCreate(1, &file)) return e;
  if (OSErr e = TemporarySpec(file, &temp)) return e;
  // Clears away what an interrupted save may have left. The result is ignored, since usually there
  // is nothing to delete.
  FSpDelete(&temp);
  if (OSErr e = FSpCreate(&temp, kCreator, kType, kSystemScript)) return e;
  // Cleared before encoding, so the stored record carries 0.
  gPrefs->fresh = 0;
  uint8_t bytes[fontlink::kPrefsSize];
  fontlink::EncodePrefs(*gPrefs, bytes);
  // The file is replaced only by a complete record.
  int16_t ref = -1;
  OSErr e = FSpOpenDF(&temp, fsRdWrPerm, &ref);
  if (!e) {
    int32_t count = int32_t(sizeof bytes);
    e = FSWrite(ref, &count, bytes);
    // A short write without an error code counts as a failure too.
    if (!e && count != int32_t(sizeof bytes)) e = ioErr;
    // The file is closed whether or not the write worked, but an earlier error takes precedence
    // over one from closing.
    const OSErr c = FSClose(ref);
    if (!e) e = c;
  }
  if (!e) e = FSpExchangeFiles(&temp, &file);
  // After the exchange the temporary file holds the old settings; after a failure, an incomplete
  // or unused record.
  FSpDelete(&temp);
  return e;
}

// The result is that of opening and reading. It can be an error, such as the end-of-file error for
// a newly created empty file, although gPrefs then holds usable defaults.
OSErr PreferencesStartup() {
  if (!gPrefs) gPrefs = new FontLinkPrefs;
  std::memset(gPrefs, 0, sizeof *gPrefs);
  int16_t ref = -1;
  OSErr e = OpenOrCreatePreferencesFile(1, &ref);
  bool valid = false;
  if (!e) {
    uint8_t bytes[fontlink::kPrefsSize];
    int32_t count = int32_t(sizeof bytes);
    e = FSRead(ref, &count, bytes);
    if (!e && count == int32_t(sizeof bytes)) {
      *gPrefs = fontlink::DecodePrefs(bytes);
      switch (gPrefs->version) {
        // Upgrades run in steps: version 1 gets its window positions reset and then falls through
        // to what version 2 needs, the fontSync setting.
        case 1:
          for (WindowLoc* l : {&gPrefs->dupWindowLoc, &gPrefs->statusWindowLoc, &gPrefs->missingWindowLoc,
                               &gPrefs->prefWindowLoc})
            l->left = l->top = 50;
          [[fallthrough]];
        case 2:
          gPrefs->fontSync = 1;
          gPrefs->version = fontlink::kPrefsVersion;
          gPrefs->fresh = 1;
          // The file is closed before the save exchanges it, and ref becomes -1 so that the end of
          // the function does not close it twice.
          FSClose(ref);
          ref = -1;
          SavePreferences();
          valid = true;
          break;
        case fontlink::kPrefsVersion:
          gPrefs->fresh = 0;
          valid = true;
          break;
        // An unknown version leaves valid false, and the defaults replace the record.
        default:
          break;
      }
    }
  }
  if (!valid) {
    InitPreferences(gPrefs);
    if (ref != -1) FSClose(ref);
    ref = -1;
    SavePreferences();
  }
  if (ref != -1) FSClose(ref);
  return e;
}

namespace {
template <class T>
OSErr Set(T FontLinkPrefs::*field, T value) {
  if (!gPrefs) return 0;
  // The new value stays in memory even if saving it fails.
  gPrefs->*field = value;
  return SavePreferences();
}
template <class T>
T Get(T FontLinkPrefs::*field) {
  return gPrefs ? gPrefs->*field : T{};
}
// Moves a position that is off the screens to 50, 50 in the caller's copy only; the stored one is
// unchanged. Returns 0 when it had to move.
Boolean GetLoc(WindowLoc FontLinkPrefs::*field, WindowLoc* loc) {
  *loc = Get(field);
  return ValidateWindowLoc(loc);
}
}  // namespace

int32_t GetPreference_enabled() { return Get(&FontLinkPrefs::enabled); }
OSErr SetPreference_enabled(int32_t v) { return Set(&FontLinkPrefs::enabled, v); }
int32_t GetPreference_epsSupport() { return Get(&FontLinkPrefs::epsSupport); }
OSErr SetPreference_epsSupport(int32_t v) { return Set(&FontLinkPrefs::epsSupport, v); }
int32_t GetPreference_checkForDuplicates() { return Get(&FontLinkPrefs::checkForDuplicates); }
OSErr SetPreference_checkForDuplicates(int32_t v) { return Set(&FontLinkPrefs::checkForDuplicates, v); }
int16_t GetPreference_closeFontsOnDoc() { return Get(&FontLinkPrefs::closeFontsOnDoc); }
OSErr SetPreference_closeFontsOnDoc(int16_t v) { return Set(&FontLinkPrefs::closeFontsOnDoc, v); }
int16_t GetPreference_closeFontsOnQuit() { return Get(&FontLinkPrefs::closeFontsOnQuit); }
OSErr SetPreference_closeFontsOnQuit(int16_t v) { return Set(&FontLinkPrefs::closeFontsOnQuit, v); }
int32_t GetPreference_fontSync() { return Get(&FontLinkPrefs::fontSync); }
OSErr SetPreference_fontSync(int32_t v) { return Set(&FontLinkPrefs::fontSync, v); }

Boolean GetPreference_dupWindowLoc(WindowLoc* l) { return GetLoc(&FontLinkPrefs::dupWindowLoc, l); }
Boolean GetPreference_statusWindowLoc(WindowLoc* l) { return GetLoc(&FontLinkPrefs::statusWindowLoc, l); }
Boolean GetPreference_missingWindowLoc(WindowLoc* l) { return GetLoc(&FontLinkPrefs::missingWindowLoc, l); }
Boolean GetPreference_prefWindowLoc(WindowLoc* l) { return GetLoc(&FontLinkPrefs::prefWindowLoc, l); }
// Positions are stored unchecked; the check comes when they are read, against the screens present
// then.
OSErr SetPreference_dupWindowLoc(const WindowLoc* l) { return Set(&FontLinkPrefs::dupWindowLoc, *l); }
OSErr SetPreference_statusWindowLoc(const WindowLoc* l) { return Set(&FontLinkPrefs::statusWindowLoc, *l); }
OSErr SetPreference_missingWindowLoc(const WindowLoc* l) { return Set(&FontLinkPrefs::missingWindowLoc, *l); }
OSErr SetPreference_prefWindowLoc(const WindowLoc* l) { return Set(&FontLinkPrefs::prefWindowLoc, *l); }
