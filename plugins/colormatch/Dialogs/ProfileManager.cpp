// The profile manager: every profile of the database with its include mark,
// where the selected one lies, and the auxiliary profile folder. It works
// on a pushed level of the database, so Cancel leaves everything as it was.
#include <cstring>

#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Display.h"
#include "colormatch/Globals.h"
#include "colormatch/PrefsDialogs.h"
#include "colormatch/ProfList.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "colormatch/Shell.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

// Shows the profiles of the database, switches their include marks, edits the auxiliary folder and
// keeps or drops it all when the dialog ends. Loading calls icc_push and holds the working level
// in manage_sethndl for the helpers. OK and Cancel pop that level and clear the handle; the
// closing message pops it only if the handle is still set. Tables derived from the profiles go
// stale with each scan or pop, so Rebuild has to follow.
Handle manage_sethndl = nullptr;
Point position = {-32767, -32767};
uint8_t forcepaletterebuild = 0;

namespace {

constexpr int16_t kShellStrings = 23000;
constexpr int32_t kRescan = 3, kList = 6, kFolder = 9, kFile = 11, kChoose = 12, kAuxFolder = 14, kSpace = 18;
constexpr int32_t kNoFolderItem = 29, kPromptItem = 27, kNoSourceItem = 50, kNoDestinationItem = 51;

void ShellText(int16_t item, uint8_t* text) { GetIndString(text, int16_t(kShellStrings + thelanguage), item); }

void Append(uint8_t* to, const uint8_t* more) {
  // A Pascal string holds at most 255 characters, so the excess is cut: with 250 in the target and
  // 10 to add, 5 are copied. The target must be a full 256-byte buffer.
  const size_t n = std::min<size_t>(more[0], size_t(255 - to[0]));
  std::memcpy(to + 1 + to[0], more + 1, n);
  to[0] = uint8_t(to[0] + n);
}

// Item 14 shows its text through a meta list.
void ShowAuxFolder(const uint8_t* text) {
  ADWord record = 0;
  if (ad::adxmetalist_2444(&record) || !record) return;
  ad::adxmetalist_2470(record, 0x30000000u, 0, 0x2080, 0, text);
  ad::adfddev_2403(kAuxFolder, nullptr);
  ad::adfdctltxt_2337(kAuxFolder, record);
  ad::adxmetalist_2446(record);
}

void ReadAuxFolder(uint8_t* text) {
  // Set first, so that a caller gets an empty string when the text can't be read.
  text[0] = 0;
  ADWord record = 0;
  if (ad::adfdctltxt_2338(kAuxFolder, &record) || !record) return;
  ad::adxmetalist_2477(record, 0x30000000u, 0, text, 256);
  ad::adxmetalist_2446(record);
}

// Item 14's text as the auxiliary folder entry; the "none" text stores an
// empty entry.
void StoreAuxFolder(Handle db) {
  uint8_t text[256], none[256];
  ReadAuxFolder(text);
  ShellText(kNoFolderItem, none);
  if (EqualString(text, none, true, true)) text[0] = 0;
  // Without an entry for the auxiliary folder the text isn't stored anywhere.
  if (int32_t entry = getauxfolderid(db)) ad::adfiledb_705(db, entry, 1, text);
}

uint16_t RowProfile(int32_t row) {
  uint16_t id = 0;
  // An id of 0 means the row has no readable profile; callers test for it.
  if (ad::adfdctllst_2226(kList, row, &id, 2)) return 0;
  return id;
}

void Rebuild() {
  spas_rebuildtable();
  rtpc_invalidateall();
}

}  // namespace

void buildpmlist(Handle db) {
  ad::adfdctllst_2224(kList, -1);
  ad::adfdctllst_2208(kList, 0);
  // The rows already there are reused. With 10 rows and 7 profiles, rows 0 to 6 are overwritten
  // and 9, 8 and 7 deleted; with 12 profiles two rows are added.
  int32_t count = 0;
  ad::adfdctllst_2211(kList, &count);
  int32_t row = 0;
  for (uint16_t id = icc_getfirstprofile(); id; id = icc_getnextprofile(id)) {
    // Ids from kLabProfile upwards are left out of the list, as are profiles without a
    // description.
    if (id >= kLabProfile) continue;
    uint8_t desc[256] = {0};
    if (!icc_getprofiledescription(id, 256, desc) || desc[0] == 0) continue;
    iccinforec info{};
    icc_getprofileinfo(id, &info);
    if (row >= count) {
      int32_t added = 0;
      if (ad::adfdctllst_2212(kList, -3, &added)) break;
    }
    ad::adfdctllst_2249(kList, row, 1, desc);
    ad::adfdctllst_4947(kList, row, 0, (info.flags & kICCIncluded) ? 0 : 1, 0);
    // The row carries its profile id, which RowProfile reads back, so nothing depends on rows and
    // ids running in step.
    ad::adfdctllst_2225(kList, row, &id, 2);
    ++row;
  }
  // Goes from the end, so that deleting a row doesn't shift those still to be deleted.
  for (int32_t k = count - 1; k >= row; --k) ad::adfdctllst_2215(kList, k);
  ad::adfdctllst_2208(kList, 1);
  updatestatwnd(db);
}

void setinclude(int32_t what, int32_t row) {
  if (what != 1) return;
  const uint16_t id = RowProfile(row);
  iccinforec info{};
  if (!id || !icc_getprofileinfo(id, &info)) return;
  // Toggles the mark rather than setting it, then redraws the row from the new flag: 0 for
  // included, 1 for left out.
  info.flags ^= kICCIncluded;
  icc_setprofileinfo(id, &info);
  ad::adfdctllst_4947(kList, row, 0, (info.flags & kICCIncluded) ? 0 : 1, 0);
}

void updatestatwnd(Handle db) {
  uint8_t folder[256] = {0}, file[256] = {0}, space[256] = {0};
  int32_t row = -1;
  ad::adfdctllst_2228(kList, &row);
  // Without a selected row the three strings stay empty, which clears the fields below.
  if (const uint16_t id = row >= 0 ? RowProfile(row) : 0) {
    if (int32_t ref = ad::adfiledb_718(db, id)) {
      if (int32_t entry = ad::adfiledb_721(db, ref)) ad::adfiledb_704(db, entry, nullptr, 128, folder);
      ad::adfiledb_722(db, ref, 0, 128, file);
      ad::adfile_4985(ref);
    }
    iccinforec info{};
    if (icc_getprofileinfo(id, &info)) {
      // Five bytes are the length byte and the four characters of the code.
      std::memcpy(space, fourchars2string(info.colorSpace), 5);
      int32_t iter = 0;
      const OSType cls = spas_getfirstcc4icc(info.colorSpace, &iter);
      // Notes on a missing direction are added only if the colour space leads to a class that
      // adcc_265 accepts. A profile lacking both directions gets both notes.
      if (cls && ad::adcc_265(cls)) {
        uint8_t more[256];
        if (!(info.flags & kICCDeviceToPCS)) {
          ShellText(kNoSourceItem, more);
          Append(space, more);
        }
        if (!(info.flags & kICCPCSToDevice)) {
          ShellText(kNoDestinationItem, more);
          Append(space, more);
        }
      }
    }
  }
  ad::adfdctltxt_2333(kFolder, folder);
  ad::adfdctltxt_2333(kFile, file);
  ad::adfdctltxt_2333(kSpace, space);
}

// Changes only the text shown. The database gets the folder later, when StoreAuxFolder runs on a
// rescan or on OK.
void chooseauxfolder() {
  uint8_t current[256], prompt[256];
  ReadAuxFolder(current);
  ShellText(kPromptItem, prompt);
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  if (ad::adfile_4292(prompt, current, 0, &vRefNum, &dirID, 0) != 0) return;
  FSSpec spec{};
  uint8_t path[256] = {0};
  const uint8_t empty[1] = {0};
  FSMakeFSSpec(vRefNum, dirID, empty, &spec);
  if (ad::adfile_4006(&spec, path, 1) != 0) return;
  terminator_on(path);
  ShowAuxFolder(path);
}

int32_t profile_manager_wap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  if (!r) return 0;
  switch (r->message) {
    case int32_t(0x80000000u):
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) c->resourceid = 24500 + thelanguage;
      break;
    case int32_t(0x80000002u):
      ad::adfdctllst_2203(kList, 0x80010405u);
      ad::adfdctllst_2243(kList, 0x80000288u, 4, -1, 0, 0);
      ad::adfdctllst_2243(kList, 0x80000200u, 5, -1, 0, 0);
      ad::adfdctllst_4943(kList, 0, 1, 0);
      ad::adfdctllst_4943(kList, 1, 1, 0);
      ad::adfdctllst_2244(kList);
      ad::adfdctlfrm_2196(7, -1, 0);
      ad::adfdctlfrm_2196(15, 16, 0);
      for (int32_t item : {8, 10, 17}) ad::adfdctltxt_2328(item, 8);
      for (int32_t item : {9, 11, 18}) ad::adfdctltxt_2328(item, 1);
      ad::adfdctltxt_2328(kAuxFolder, 9);
      break;
    case 0: {
      set_pos(&position);
      // Pushed before anything is read or changed, so that include marks and folder land on the
      // level Cancel drops.
      manage_sethndl = icc_push(false);
      buildpmlist(manage_sethndl);
      uint8_t text[256] = {0};
      if (int32_t entry = getauxfolderid(manage_sethndl)) ad::adfiledb_704(manage_sethndl, entry, nullptr, 256, text);
      // A stored path of just a colon is shown as the "none" text, which StoreAuxFolder turns back
      // into an empty entry.
      if (text[0] == 1 && text[1] == ':') ShellText(kNoFolderItem, text);
      ShowAuxFolder(text);
      break;
    }
    case 2:
      if (r->item == kList && r->value == 21) {
        int32_t row = -1;
        ad::adfdctllst_2228(kList, &row);
        ad::adfdctllst_2245(kList, 0, row >= 0 ? 4 : 2);
        updatestatwnd(manage_sethndl);
      } else if (r->item == kList && r->value == 23 && r->data) {
        int32_t row = 0, column = 0;
        // The event data holds the row at byte 8 and the column at byte 12. Only column 0, the
        // include mark, reacts.
        std::memcpy(&row, static_cast<const uint8_t*>(r->data) + 8, 4);
        std::memcpy(&column, static_cast<const uint8_t*>(r->data) + 12, 4);
        if (row != -1 && column == 0) setinclude(1, row);
      } else if (r->item == kChoose && r->value == 1) {
        chooseauxfolder();
      } else if (r->item == kRescan && r->value == 1) {
        // The folder is stored first, so that the scan can take a newly chosen one into account.
        StoreAuxFolder(manage_sethndl);
        icc_scanforprofiles(0);
        Rebuild();
        buildpmlist(manage_sethndl);
      }
      break;
    case 0x08000001:
      StoreAuxFolder(manage_sethndl);
      icc_scanforprofiles(0);
      icc_pop(true);
      // Cleared after the pop, because the closing message still follows and would otherwise pop a
      // second level.
      manage_sethndl = nullptr;
      Rebuild();
      forcepaletterebuild = 1;
      possibledisplaychange(nullptr, nullptr);
      break;
    case 0x08000004:
      icc_pop(false);
      manage_sethndl = nullptr;
      Rebuild();
      break;
    case 0x48000000:
      get_pos(&position);
      // Closed without an answer: nothing of the working level is kept.
      if (manage_sethndl) {
        icc_pop(false);
        manage_sethndl = nullptr;
        Rebuild();
      }
      break;
    default:
      break;
  }
  return 0;
}
