// Missing profiles of a project: each layout's usage index is kept from its
// opening until the project is open, so that the one offer made then can
// reach every layout that names a profile this machine lacks.
#include "colormatch/MissingProfiles.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Globals.h"
#include "colormatch/Prefs.h"
#include "colormatch/Rendering.h"
#include "colormatch/Shell.h"
#include "colormatch/Usage.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Project.h"

// Missing profiles are collected while layouts open, offered for replacement once the project is
// open, and then substituted. AddMissingProfiles takes over a layout's usage index and files each
// anchor whose entry has no profile under that entry. ShowMissingProfiles makes the offer;
// MissingProfilesWap lists the entries from gProfileInfo, ReplaceProfilesWap records a choice
// there, and ReplaceMissingProfiles applies the choices on confirmation. Anchors mean something
// only within their own index, so the indexes in gUsageDBHandleMap must last until the
// substitution is done.
MissingProfilesMap gMissingProfilesData;
// Owns the indexes. One is disposed when its layout is added again with a new index, and the rest
// at the end of ShowMissingProfiles.
std::map<int16_t, Handle> gUsageDBHandleMap;
// Uses the same entry ids as keys as gMissingProfilesData. A `replacementid` of 0 means that no
// replacement is chosen.
ProfileInfoMap gProfileInfo;

namespace {

constexpr int16_t kShellStrings = 23000;
constexpr int16_t kMissingAlert = 23600;
constexpr int32_t kMissingDialog = 24600, kReplaceDialog = 23400;
constexpr int32_t kMaxFilters = 5;
// The Missing Profiles dialog's items.
constexpr int32_t kClear = 2, kReplace = 3, kList = 4, kHeaders = 5;
// The replace dialog's.
constexpr int32_t kReplaceOk = 1, kMissingName = 4, kPopupLabel = 5, kPopup = 6;
// A Pascal string: length 1, then an asterisk. It fills the second column while no replacement is
// chosen.
const uint8_t kNoChoice[] = "\x01*";

void Enable(int32_t item, bool on) { ad::adfdcore_2131(item, on ? 4 : 2); }

// Copies the length byte and the text, so `to` needs room for up to 256 bytes.
void CopyP(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, size_t(from[0]) + 1); }

void ShellText(int16_t item, uint8_t* out) { GetIndString(out, int16_t(kShellStrings + thelanguage), item); }

Handle IndexOf(int16_t document) {
  auto it = gUsageDBHandleMap.find(document);
  return it == gUsageDBHandleMap.end() ? nullptr : it->second;
}

// Every location of every occurrence of a missing profile, in order.
template <class F>
void ForEachLocation(const std::list<missingProfileDataRec>& occurrences, F f) {
  for (const missingProfileDataRec& o : occurrences) {
    Handle index = IndexOf(o.document);
    // Occurrences of a document whose index is not kept are passed over.
    if (!index) continue;
    for (uint16_t l = prusage_getfirstlocation(index, o.anchor); l; l = prusage_getnextlocation(index, l)) {
      cmslocinforec loc{};
      prusage_getlocinfo(index, l, &loc);
      // A false result ends the whole walk, not just the current occurrence.
      if (!f(o, l, loc)) return;
    }
  }
}

int32_t SelectedEntry() {
  int32_t line = -1;
  // Returning 0 for no selection is unambiguous, because AddMissingProfiles never files anything
  // under entry 0.
  if (ad::adfdctllst_2228(kList, &line) != 0 || line < 0) return 0;
  int32_t id = 0;
  if (ad::adfdctllst_2226(kList, line, &id, int32_t(sizeof id)) != 0) return 0;
  return id;
}

void SetColumn(int32_t line, int32_t column, const uint8_t* text) { ad::adfdctllst_2249(kList, line, column, text); }

// The row whose data is the rendering-table entry, -1 when none.
int32_t RowOf(int32_t entry) {
  int32_t count = 0;
  ad::adfdctllst_2211(kList, &count);
  for (int32_t k = 0; k < count; ++k) {
    int32_t id = 0;
    if (ad::adfdctllst_2226(kList, k, &id, int32_t(sizeof id)) == 0 && id == entry) return k;
  }
  return -1;
}

void ClearChoices() {
  ad::adfdctllst_2208(kList, 0);
  int32_t count = 0;
  ad::adfdctllst_2211(kList, &count);
  for (int32_t k = 0; k < count; ++k) SetColumn(k, 1, kNoChoice);
  ad::adfdctllst_2208(kList, 1);
  for (auto& [id, rep] : gProfileInfo)
    if (rep.replacementid) {
      // ReplaceMissingProfiles skips an id of 0, so this alone withdraws the choice; the name is
      // emptied to match.
      rep.replacementid = 0;
      rep.replacementname[0] = 0;
    }
  Enable(kClear, false);
}

void ReplaceSelected() {
  const int32_t entry = SelectedEntry();
  ShowReplaceWap();
  // Looked up after the dialog, which may have written a choice into gProfileInfo. If it was left
  // without one, an earlier choice still stands and its name is simply set again.
  auto it = gProfileInfo.find(entry);
  if (entry == 0 || it == gProfileInfo.end() || it->second.replacementid == 0) return;
  const int32_t row = RowOf(entry);
  if (row >= 0) SetColumn(row, 1, it->second.replacementname);
  Enable(kClear, true);
}

void AddFilter(proflistrec* rec, int32_t purpose, OSType colorClass) {
  // Repeated pairs and anything past the fifth filter are dropped. A profile used for seven colour
  // classes is therefore offered by the first five.
  if (rec->filtercount >= kMaxFilters || CheckFilterList(rec, rec->filtercount, purpose, colorClass)) return;
  rec->filters[rec->filtercount++] = {purpose, colorClass};
}

}  // namespace

// Takes ownership of `index` and files it under the current document, so the layout it describes
// must be current at the call.
void AddMissingProfiles(Handle index) {
  if (!index) return;
  int16_t document = -1;
  ad::addoc_507(&document);
  // A layout opened again replaces what its earlier index gave.
  if (Handle kept = IndexOf(document); kept && kept != index) {
    for (auto it = gMissingProfilesData.begin(); it != gMissingProfilesData.end();) {
      // These occurrences hold anchors of the old index and must go before it is disposed.
      it->second.remove_if([document](const missingProfileDataRec& o) { return o.document == document; });
      // Emptied lists are erased as well, because ShowMissingProfiles takes a non-empty map to
      // mean that something is missing.
      it = it->second.empty() ? gMissingProfilesData.erase(it) : std::next(it);
    }
    prusage_disposeusage(kept);
    gUsageDBHandleMap.erase(document);
  }
  for (uint16_t a = prusage_getfirstanchor(index); a; a = prusage_getnextanchor(index, a)) {
    cmsanchorinforec info{};
    prusage_getanchorinfo(index, a, &info);
    if (info.entry == 0) continue;
    cmsrtpcinforec entry{};
    // An anchor counts as missing only if its entry can be read and has no profile behind it.
    if (rtpc_getinfo(info.entry, &entry) != 0 || entry.profile != 0) continue;
    gMissingProfilesData[info.entry].push_back({document, a});
  }
  // Kept even when nothing is missing, so that ShowMissingProfiles disposes of it with the others.
  gUsageDBHandleMap[document] = index;
}

int32_t ShowMissingProfiles(int32_t project) {
  int32_t flags = 0;
  ad::addoc_4054(&flags);
  // Flag 2 holds back the offer, but the indexes and lists below are released all the same.
  if (!(flags & 2) && !gMissingProfilesData.empty()) {
    Str255 name{};
    ad::adproject_4723(project, name);
    ParamText(name, nullptr, nullptr, nullptr);
    // Only the low 16 bits hold the answer, and the dialog opens for answer 1 alone.
    if ((ad::aderror_624(2, int16_t(kMissingAlert + thelanguage), nullptr) & 0xFFFF) == 1)
      ad::adfdcore_2080(adbasecbcode + 14, 0, nullptr);
    DisposeMissingProfileInfo();
  }
  for (auto& [document, index] : gUsageDBHandleMap) prusage_disposeusage(index);
  gUsageDBHandleMap.clear();
  // What is left names locations of the indexes just disposed.
  DisposeMissingProfileInfo();
  return 0;
}

int32_t PostProjectOpen_Callback(void* record) {
  const auto* r = static_cast<const adProjectOpenRec*>(record);
  // A null record is passed on as project 0.
  ShowMissingProfiles(r ? r->project : 0);
  return 0;
}

void DisposeMissingProfileInfo() {
  gMissingProfilesData.clear();
  gProfileInfo.clear();
}

void BuildProfileInfo(ProfileInfoMap& info) {
  for (const auto& [id, occurrences] : gMissingProfilesData) {
    profileRepRec rep{};
    // String 14 is the text for a profile with no colour class to show; the walk below replaces it
    // with the first class name it finds.
    ShellText(14, rep.usedfor);
    ForEachLocation(occurrences, [&](const missingProfileDataRec&, uint16_t, const cmslocinforec& loc) {
      // Kinds 1 to 3 carry no class. With locations of kind 1, then kind 5 with a class, the
      // second one supplies the name.
      if (loc.kind < 4 || loc.value == 0) return true;
      uint8_t name[256] = {0};
      if (!ad::adcc_249(OSType(loc.value), 0, 256, name)) return true;
      CopyP(rep.usedfor, name);
      return false;
    });
    // Replaces any earlier record, so a choice made before is dropped.
    info[id] = rep;
  }
}

void BuildProfileListBox(const ProfileInfoMap& info) {
  ad::adfdctllst_2208(kList, 0);
  for (const auto& [id, rep] : info) {
    int32_t line = 0;
    if (ad::adfdctllst_2212(kList, -3, &line) != 0) continue;
    uint8_t name[256] = {0};
    rtpc_getname(id, 256, name);
    SetColumn(line, 0, name);
    SetColumn(line, 1, rep.replacementid ? rep.replacementname : kNoChoice);
    SetColumn(line, 2, rep.usedfor);
    const int32_t data = id;
    // The row carries its entry id, and SelectedEntry and RowOf rely on that, not on the row's
    // position.
    ad::adfdctllst_2225(kList, line, &data, int32_t(sizeof data));
  }
  ad::adfdctllst_2208(kList, 1);
}

bool CheckFilterList(const proflistrec* rec, int32_t count, int32_t purpose, OSType colorClass) {
  // Only the first `count` filters are compared, so the caller must pass the number in use.
  for (int32_t k = 0; k < count; ++k)
    if (rec->filters[k].purpose == purpose && rec->filters[k].colorclass == colorClass) return true;
  return false;
}

void ShowReplaceWap() {
  const int32_t entry = SelectedEntry();
  // The record is sized for exactly `kMaxFilters` filters, the limit that AddFilter enforces;
  // raising it also means changing the 56 below.
  constexpr size_t kRecordSize = offsetof(proflistrec, filters) + kMaxFilters * sizeof(proflistfilterrec);
  static_assert(kRecordSize == 56);
  Ptr p = NewPtrClear(Size(kRecordSize));
  if (!p) return;
  auto* rec = reinterpret_cast<proflistrec*>(p);
  auto it = gMissingProfilesData.find(entry);
  if (entry != 0 && it != gMissingProfilesData.end()) {
    rec->flags = kListDatabase | kListNoFailingCurrent;
    rec->selectmode = 4;
    rec->currentrtpc = entry;
    bool onlyBoxes = true, any = false;
    ForEachLocation(it->second, [&](const missingProfileDataRec&, uint16_t, const cmslocinforec& loc) {
      any = true;
      // Kind 6 is a use in a box. One use in document preferences is enough to keep the default
      // entry off the list.
      if (loc.kind != 6) onlyBoxes = false;
      switch (loc.kind) {
        case 1: AddFilter(rec, 103, 0); break;
        case 2: AddFilter(rec, 104, 0); break;
        case 3: AddFilter(rec, 105, 0); break;
        case 4: AddFilter(rec, 101, OSType(loc.value)); break;
        case 5:
        case 6:
          // With a class the profile is sought for that class; without one, purpose 108 is used,
          // as the palette does for class 0.
          if (loc.value)
            AddFilter(rec, 102, OSType(loc.value));
          else
            AddFilter(rec, 108, 0);
          break;
        default: break;
      }
      return true;
    });
    if (any && onlyBoxes) rec->flags |= kListDefault;
    // The record's address goes to ReplaceProfilesWap as the dialog's value, so it may be freed
    // only after this call returns.
    ad::adfdcore_2080(adbasecbcode + 15, reinterpret_cast<ADWord>(rec), nullptr);
  }
  DisposePtr(p);
}

void ReplaceMissingProfiles() {
  for (const auto& [id, rep] : gProfileInfo) {
    if (rep.replacementid == 0) continue;
    auto it = gMissingProfilesData.find(id);
    if (it == gMissingProfilesData.end()) continue;
    // Without an entry for the replacement no location may be made to name
    // one, so the profile stays as it was.
    const int32_t value = rtpc_lookupbyiccprofid(rep.replacementid);
    if (value == 0) continue;
    for (const missingProfileDataRec& o : it->second) {
      Handle index = IndexOf(o.document);
      if (!index) continue;
      for (uint16_t l = prusage_getfirstlocation(index, o.anchor); l; l = prusage_getnextlocation(index, l))
        DoSubstitution(o.document, l, 4, value);
    }
  }
}

void DoSubstitution(int16_t document, uint16_t location, int32_t kind, int32_t value) {
  int16_t previous = -1;
  ad::addoc_507(&previous);
  const bool other = previous != document;
  // The preference calls below work on the current document, so the right one is made current
  // first. If that fails, nothing is changed.
  if (other && ad::addoc_508(document) != 0) return;
  Handle index = IndexOf(document);
  cmslocinforec loc{};
  if (index) prusage_getlocinfo(index, location, &loc);
  // Without an index `loc.kind` stays 0 and neither branch runs.
  if (loc.kind == 6) {
    if (Handle block = boxprf_getprefs(loc.box, 1)) {
      cmsboxprefsrec h{};
      boxprf_getheader(block, &h);
      if (h.descriptor) {
        profdesc_set(block, h.descriptor, kind, value);
        // The change was made in a fetched block, which has to be set again to reach the box; the
        // document branch does the same.
        boxprf_setprefs(loc.box, block);
      }
      boxprf_freeprefs(block);
    }
  } else if (loc.kind >= 1 && loc.kind <= 5) {
    if (Handle doc = docprf_getcurdocprefs(0)) {
      if (const uint16_t descriptor = prusage_docdescriptor(doc, loc)) {
        profdesc_set(doc, descriptor, kind, value);
        docprf_setcurdocprefs(doc);
      }
      docprf_freeprefs(doc);
    }
  }
  // Gives the caller back the document that was current on entry.
  if (other) ad::addoc_508(previous);
}

int32_t MissingProfilesWap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  r->result = 0;
  switch (uint32_t(r->message)) {
    case 0x80000000u:
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) {
        c->resourceid = kMissingDialog + thelanguage;
        c->kind = 1;
        Str255 title{}, name{};
        ShellText(62, title);
        int32_t project = 0;
        ad::adproject_4722(&project);
        ad::adproject_4723(project, name);
        ad::adnumstr_3783(title, 128, 1, name);
        // The title is cut to 127 characters, so length byte and text take at most 128 bytes.
        const uint8_t n = std::min<uint8_t>(title[0], 127);
        c->title[0] = n;
        std::memcpy(c->title + 1, title + 1, n);
      }
      r->result = 1;
      break;
    // Must run before message 0, which fills the list from gProfileInfo.
    case 0x80000001u: BuildProfileInfo(gProfileInfo); break;
    case 0x80000002u:
      ad::adfdctlbtn_2154(kClear, 0, 0);
      ad::adfdctlbtn_2154(kReplace, 0, 0);
      ad::adfdctllst_2203(kList, 0x80010C0Cu);
      // The three columns take items 5, 6 and 7 as their headers.
      for (int32_t k = 0; k < 3; ++k) ad::adfdctllst_2243(kList, 0x80000000u, kHeaders + k, -1, 0, 0);
      for (int32_t k = 0; k < 3; ++k) ad::adfdctllst_4943(kList, k, 1, 0);
      ad::adfdctllst_2244(kList);
      r->result = 1;
      break;
    case 0:
      BuildProfileListBox(gProfileInfo);
      Enable(kClear, false);
      Enable(kReplace, false);
      break;
    case 1:
    case 2:
      if (r->item == kClear && r->value == 1) {
        ClearChoices();
        r->result = 1;
      } else if (r->item == kReplace && r->value == 1) {
        ReplaceSelected();
        r->result = 1;
      } else if (r->item == kList && r->value == 22) {
        int32_t state = 0;
        ad::adfdcore_2130(kReplace, &state);
        // List event 22 acts as a press of Replace, but only while that button is enabled. The
        // message sent has item `kReplace` and value 1, which the branch above handles.
        if (state == 4) {
          ad::adfdctlbtn_2156(kReplace);
          int32_t dialog = 0;
          ad::adfdcore_2089(&dialog);
          ad::adfdcore_2092(dialog, 2, kReplace, 1, 0, nullptr);
        }
        r->result = 1;
      } else if (r->item == kList && r->value == 21) {
        int32_t line = -1;
        ad::adfdctllst_2228(kList, &line);
        // `line` stays -1 without a selection, and Replace is then disabled.
        Enable(kReplace, line >= 0);
        r->result = 1;
      }
      break;
    case 0x08000001u: ReplaceMissingProfiles(); break;
    default: break;
  }
  return 0;
}

int32_t ReplaceProfilesWap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  r->result = 0;
  switch (uint32_t(r->message)) {
    case 0x80000000u:
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) {
        c->resourceid = kReplaceDialog + thelanguage;
        c->kind = 1;
      }
      r->result = 1;
      break;
    case 0x80000002u:
      ad::adfdctllst_2204(kPopup, kPopupLabel, 0, 0);
      r->result = 1;
      break;
    case 0: {
      ADWord refcon = 0;
      ad::adfdcore_2103(&refcon);
      const auto* rec = reinterpret_cast<const proflistrec*>(refcon);
      if (!rec) break;
      uint8_t name[256] = {0};
      rtpc_getname(rec->currentrtpc, 256, name);
      ad::adfdctltxt_2333(kMissingName, name);
      proflist_buildlist(kPopup, rec, 0);
      int32_t count = 0;
      ad::adfdctllst_2211(kPopup, &count);
      if (count > 0) {
        const proflistauxrec key{kEntryProfile, rec->currentrtpc, 0, 0};
        // The missing profile itself is selected if it is in the list, otherwise the first entry.
        proflist_select(kPopup, std::max<int32_t>(proflist_find(kPopup, &key), 0));
        r->result = 1;
      } else {
        // With no profile to offer there is nothing to confirm.
        Enable(kReplaceOk, false);
      }
      break;
    }
    case 0x08000001u: {
      ADWord refcon = 0;
      ad::adfdcore_2103(&refcon);
      const auto* rec = reinterpret_cast<const proflistrec*>(refcon);
      proflistauxrec aux{};
      const int32_t line = proflist_getselect(kPopup);
      // Confirming the missing profile itself is no replacement; a choice made earlier then stays.
      if (rec && line >= 0 && proflist_getaux(kPopup, line, &aux) && aux.rtpcid != rec->currentrtpc) {
        profileRepRec& rep = gProfileInfo[rec->currentrtpc];
        // The ICC id is stored rather than the entry id, because ReplaceMissingProfiles looks the
        // entry up from it.
        rep.replacementid = aux.iccid;
        uint8_t name[256] = {0};
        if (aux.rtpcid) rtpc_getname(aux.rtpcid, 256, name);
        CopyP(rep.replacementname, name);
      }
      r->result = 1;
      break;
    }
    default: break;
  }
  return 0;
}
