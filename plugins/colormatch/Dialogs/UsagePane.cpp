// The profiles tab of the Usage dialog: the profiles in use, where each is
// used, replacing a profile at chosen places and showing a box that uses
// it; the Replace Profile dialog; the preview refresh and its progress.
// The tab acts on the Usage dialog's own items (1 and 3 its buttons, 6 the
// more-information check box, 7 its text) by making that dialog current
// around every touch.
#include "colormatch/UsagePane.h"

#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Globals.h"
#include "colormatch/Prefs.h"
#include "colormatch/ProfList.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

// Lists the places that use a profile, swaps the profile at the selected ones and refreshes the
// picture previews afterwards. The tab's state lives in ugp from creation to closing. Replacing
// takes two steps: doreplacebutton builds the filters and opens the Replace Profile dialog, whose
// OK stores the choice in ugp and posts the message that runs replaceprofiles. Dispose then calls
// possibledisplaychange if anything was replaced. The refresh reports through updatecallback,
// which keeps its progress dialog in statusxdid between calls.
int32_t statusxdid = 0;

namespace {

constexpr int16_t kShellStrings = 23000;
constexpr int16_t kPaneDialog = 23200, kReplaceDialog = 23400, kProgressDialog = 24200;
constexpr int32_t kPopup = 2, kState = 4, kClassText = 6, kList = 9;
constexpr int32_t kReplaceButton = 1, kShowButton = 3, kMoreInfo = 6, kMoreInfoText = 7;
constexpr int32_t kMaxFilters = 5;
constexpr int32_t kEnabled = 4, kDisabled = 2, kHidden = 1;

// The pane's state, from 0x80000001 to 0x48000000.
struct usagepanerec {
  int32_t target;    // the dialog the Replace Profile dialog posts its result to
  int32_t usagedlg;  // the Usage dialog the pane belongs to
  uint8_t missingonly;
  uint8_t changed;   // a replacement was made: closing refreshes the previews
  // Belongs to the pane: found when the pane is created and released in Dispose.
  Handle usage;
  int32_t reserved;
  uint16_t anchor;   // of the profile chosen in the pop-up
  uint16_t pad;
  // Built anew by each doreplacebutton and freed there or in Dispose; the Replace Profile dialog
  // only reads it.
  proflistrec* replacelist;
  Point replacepos;
  uint16_t replacement;  // the ICC profile chosen, 0 for Default
};

// Null while no usage pane exists; apart from the creation messages, both dialog procedures return
// at once then.
usagepanerec* ugp = nullptr;

void Text(int16_t item, uint8_t* out) { GetIndString(out, int16_t(kShellStrings + thelanguage), item); }

void Append(uint8_t* s, const uint8_t* t) {
  const size_t n = std::min<size_t>(t[0], size_t(255 - s[0]));
  std::memcpy(s + 1 + s[0], t + 1, n);
  s[0] = uint8_t(s[0] + n);
}

// The Usage dialog current around f.
template <class F>
void InUsageDialog(F f) {
  // Item numbers overlap between the two dialogs: 6 is the check box there and the class text
  // here. Calls meant for the pane's own items must therefore stay outside f.
  ad::adfdcore_2084(ugp->usagedlg);
  f();
  ad::adfdcore_2085(0);
}

bool MoreInfoWanted() {
  int32_t value = 0;
  InUsageDialog([&] { ad::adfdctlbtn_2162(kMoreInfo, &value); });
  return value != 0;
}

// Start with -1 and pass each result back in to walk the selected rows; -1 marks the end, also
// when the host reports an error.
int32_t NextSelected(int32_t after) {
  int32_t next = -1;
  if (ad::adfdctllst_2229(kList, after, &next) != 0) return -1;
  return next;
}

uint16_t RowLocation(int32_t row) {
  // 0 means no location. replaceprofiles also writes 0 into the rows it has dealt with.
  uint16_t id = 0;
  ad::adfdctllst_2226(kList, row, &id, int32_t(sizeof id));
  return id;
}

void SetRowLocation(int32_t row, uint16_t id) { ad::adfdctllst_2225(kList, row, &id, int32_t(sizeof id)); }

bool SelectedEntry(proflistauxrec* aux) {
  const int32_t sel = proflist_getselect(kPopup);
  return sel >= 0 && proflist_getaux(kPopup, sel, aux) != 0;
}

void DeleteRows(int32_t list) {
  int32_t count = 0;
  ad::adfdctllst_2211(list, &count);
  for (int32_t k = count - 1; k >= 0; --k) ad::adfdctllst_2215(list, k);
}

int32_t FillPopup() {
  proflist_clear(kPopup);
  const int32_t added =
      proflist_appendinuse(kPopup, ugp->usage, kAppendBold | kAppendStyled | (ugp->missingonly ? kAppendMissingOnly : 0));
  return added;
}

void ClassName(OSType cls, uint8_t* name) {
  name[0] = 0;
  ad::adcc_249(cls, 2, 256, name);
}

void Handled(fdwapparamrec* r) { r->result = 1; }

void Load(fdwapparamrec* r) {
  // Bit 0x80 of the user data opens the pane in its missing-profiles form, with another title and
  // without the more-information box.
  ugp->missingonly = (uintptr_t(r->userdata) & 0x80) != 0;
  if (ugp->missingonly) {
    uint8_t title[256];
    Text(25, title);
    InUsageDialog([&] { ad::adfdcore_2098(title); });
  }
  if (FillPopup() > 0) {
    proflist_enable(kPopup, true);
    proflist_select(kPopup, 0);
    // Selecting from here tells the pane nothing: the list follows at once.
    profilepopupselectionchange();
  } else {
    proflist_enable(kPopup, false);
  }
  if (ugp->missingonly) InUsageDialog([] { ad::adfdcore_2131(kMoreInfo, kHidden); });
  Handled(r);
  ad::adfdctllst_4943(kList, 0, 1, 0);
  ad::adfdctllst_4943(kList, 1, 1, 0);
}

void Dispose() {
  if (!ugp) return;
  // The refresh still uses the usage data, so it must come before that data is released.
  if (ugp->changed) possibledisplaychange(ugp->usage, nullptr);
  prusage_disposeusage(ugp->usage);
  if (ugp->replacelist) DisposePtr(reinterpret_cast<Ptr>(ugp->replacelist));
  DisposePtr(reinterpret_cast<Ptr>(ugp));
  // Cleared so that later messages don't reach freed memory and a second call returns at once.
  ugp = nullptr;
}

}  // namespace

int32_t profileusage_wap(fdwapparamrec* r) {
  switch (r->message) {
    case int32_t(0x80000000u): {
      auto* c = reinterpret_cast<fdcreaterec*>(r->value);
      c->resourceid = kPaneDialog + thelanguage;
      c->kind = 2;
      Handled(r);
      return 0;
    }
    case int32_t(0x80000001u): {
      // State left from an earlier opening is disposed of first, which also runs its pending
      // preview refresh.
      if (ugp) Dispose();
      ugp = reinterpret_cast<usagepanerec*>(NewPtrClear(Size(sizeof(usagepanerec))));
      // Without memory ugp stays null, and the messages that follow are passed over.
      if (!ugp) return 0;
      ugp->replacepos = Point{0, -32767};
      int32_t self = 0;
      ad::adfdcore_2089(&self);
      ad::adfdcore_2090(0, &ugp->usagedlg);
      ugp->usage = prusage_searchcurdoc(0);
      return 0;
    }
    default: break;
  }
  if (!ugp) return 0;
  switch (r->message) {
    case int32_t(0x80000002u):
      for (int32_t item : {1, 4, 3, 6, 5}) ad::adfdctltxt_2328(item, 1);
      ad::adfdctllst_2204(kPopup, 1, 0xC0000001u, 0);
      ad::adfdctllst_2203(kList, 0x80010405u);
      ad::adfdctllst_2243(kList, 0x80000200u, 7, -1, 0, 0);
      ad::adfdctllst_2243(kList, 0x80000200u, 8, -1, 0, 0);
      ad::adfdctllst_2244(kList);
      Handled(r);
      break;
    case 0: Load(r); break;
    case 20: {
      if (!ugp->missingonly && MoreInfoWanted()) setmoreinfo(ugp->usagedlg);
      uint8_t replace[256], show[256];
      Text(21, replace);
      Text(22, show);
      // The buttons belong to the Usage dialog and not to this tab, so their titles are set again
      // each time the tab is shown.
      InUsageDialog([&] {
        ad::adfdctlbtn_2158(kReplaceButton, replace);
        ad::adfdctlbtn_2158(kShowButton, show);
      });
      int32_t self = 0;
      ad::adfdcore_2089(&self);
      // Sends the pane a selection change of its own list, so that usagelistselectionchange sets
      // the button states afresh.
      ad::adfdcore_2092(self, 2, kList, 21, 0, nullptr);
      Handled(r);
      break;
    }
    case 1:
    case 2:
      if (r->item == kPopup && r->value == 21) {
        r->result = profilepopupselectionchange();
        if (!ugp->missingonly && MoreInfoWanted()) setmoreinfo(ugp->usagedlg);
      } else if (r->item == kList && r->value == 22) {
        uint16_t modifiers = 0;
        // List event 22 works like the Replace button, but only while no modifier key is held.
        if (ad::adfdcore_2094(&modifiers) == 0 && modifiers == 0) {
          InUsageDialog([] { ad::adfdctlbtn_2156(kReplaceButton); });
          r->result = doreplacebutton();
        }
      } else if (r->item == kList && r->value == 21) {
        r->result = usagelistselectionchange();
      }
      break;
    case 0x30000000: r->result = doreplacebutton(); break;
    case 0x30000001: r->result = doshowmebutton(); break;
    case 0x30000002:
      if (!ugp->missingonly) {
        uint16_t modifiers = 0;
        ad::adfdcore_2094(&modifiers);
        if (MoreInfoWanted()) setmoreinfo(ugp->usagedlg);
      }
      break;
    // replace_wap posts this after it has stored the choice in ugp->replacement.
    case 0x20000000: r->result = replaceprofiles(); break;
    case 0x48000000: Dispose(); break;
    default: break;
  }
  return 0;
}

const proflistrec* usagepane_replacelist() { return ugp ? ugp->replacelist : nullptr; }

// Appends without clearing, so updateprofileusage can call it twice to fill one list from two
// anchors.
void addlocations(Handle usage, uint16_t anchor, int32_t list) {
  for (uint16_t l = prusage_getfirstlocation(usage, anchor); l; l = prusage_getnextlocation(usage, l)) {
    cmslocinforec loc{};
    prusage_getlocinfo(usage, l, &loc);
    uint8_t first[256] = {0}, second[256] = {0};
    switch (loc.kind) {
      case 1: case 2: case 3:
        // Kinds 1, 2 and 3 give strings 30, 31 and 32.
        Text(int16_t(30 + loc.kind - 1), first);
        Text(37, second);
        break;
      case 4: case 5: {
        uint8_t what[256];
        ClassName(OSType(loc.value), first);
        Append(first, reinterpret_cast<const uint8_t*>("\x01 "));
        Text(loc.kind == 4 ? 41 : 42, what);
        Append(first, what);
        Text(37, second);
        break;
      }
      case 6:
        if (auto* rec = static_cast<adpictboxrec*>(ad::adadbox_4640(0, loc.box, 0))) {
          // A box without a picture file still gets its row, with both columns empty.
          if (rec->pictureFile && *rec->pictureFile) {
            const auto* data = reinterpret_cast<const adpictfilerec*>(*rec->pictureFile);
            // The picture's name: the last part of its path.
            const uint8_t* path = data->path;
            // Searches backwards for the last colon. "Disk:Art:cat.tif" has 16 characters and its
            // last colon at 9, so 7 characters from position 10 are copied. Without a colon the
            // whole path is the name.
            int32_t start = path[0];
            while (start > 0 && path[start] != ':') --start;
            first[0] = uint8_t(path[0] - start);
            std::memcpy(first + 1, path + 1 + start, first[0]);
            std::memcpy(second + 1, data->fileType, 4);
            // The file type is four bare characters, so the length byte is written by hand.
            second[0] = 4;
          }
          // Released only after name and type have been copied, because data points into this
          // record's picture file.
          ad::adadbox_4641(rec, 0);
        }
        break;
      default: break;
    }
    int32_t row = -1;
    if (ad::adfdctllst_2212(list, -3, &row) != 0) continue;
    ad::adfdctllst_2249(list, row, 0, first);
    ad::adfdctllst_2249(list, row, 1, second);
    // Ties the row to its location id, which the buttons read back through RowLocation.
    ad::adfdctllst_2225(list, row, &l, int32_t(sizeof l));
  }
}

void updateprofileusage(Handle usage, uint16_t anchor, int32_t list) {
  ad::adfdctllst_2208(list, 0);
  DeleteRows(list);
  // Anchor 0 just leaves the list empty; replaceprofiles relies on that when no profile is left.
  if (anchor) {
    addlocations(usage, anchor, list);
    for (uint16_t l = prusage_getfirstlocation(usage, anchor); l; l = prusage_getnextlocation(usage, l)) {
      cmslocinforec loc{};
      prusage_getlocinfo(usage, l, &loc);
      // The first location of kind 5 or 6 settles the matter: kind 5 can bring in a second
      // anchor's places, kind 6 adds nothing, and the loop ends either way.
      if (loc.kind != 5 && loc.kind != 6) continue;
      // A class's picture default: the boxes that take it are listed too.
      if (loc.kind == 5)
        if (uint16_t cls = prusagei_findanchor(usage, 2, OSType(loc.value), 0)) addlocations(usage, cls, list);
      break;
    }
  }
  ad::adfdctllst_2208(list, 1);
}

void setbuttonstates(int32_t show, int32_t replace) {
  InUsageDialog([&] {
    ad::adfdcore_2131(kShowButton, show);
    ad::adfdcore_2131(kReplaceButton, replace);
  });
}

int32_t profilepopupselectionchange() {
  proflistauxrec aux{};
  if (!SelectedEntry(&aux)) return 0;
  // The list is about to be refilled, so both buttons stay off until a new selection is reported.
  setbuttonstates(kDisabled, kDisabled);
  updateprofileusage(ugp->usage, aux.anchorid, kList);
  cmsrtpcinforec info{};
  rtpc_getinfo(aux.rtpcid, &info);
  uint8_t state[256], cls[256];
  // Any entry with a profile gets string 15. Without one, bit 2 of the flags decides between
  // string 7 and string 16.
  Text(info.profile ? 15 : (info.flags & 2) ? 7 : 16, state);
  if (!info.colorClass) {
    Text(14, cls);
  } else {
    ClassName(info.colorClass, cls);
    iccinforec p{};
    if (info.profile && ad::adcc_265(info.colorClass) && icc_getprofileinfo(info.profile, &p)) {
      uint8_t note[256];
      if (!(p.flags & kICCDeviceToPCS)) Text(50, note), Append(cls, note);
      if (!(p.flags & kICCPCSToDevice)) Text(51, note), Append(cls, note);
    }
  }
  flicker_free_settext(kState, state);
  flicker_free_settext(kClassText, cls);
  return 0;
}

int32_t usagelistselectionchange() {
  // Show needs exactly one row, and that row must be a picture box; Replace takes any number. Two
  // selected rows thus enable only Replace, a single box enables both, and no selection disables
  // both.
  const int32_t first = NextSelected(-1);
  if (first < 0) {
    setbuttonstates(kDisabled, kDisabled);
  } else if (NextSelected(first) >= 0) {
    setbuttonstates(kDisabled, kEnabled);
  } else if (uint16_t l = RowLocation(first)) {
    cmslocinforec loc{};
    prusage_getlocinfo(ugp->usage, l, &loc);
    setbuttonstates(loc.kind == 6 ? kEnabled : kDisabled, kEnabled);
  }
  return 0;
}

int32_t doshowmebutton() {
  const int32_t first = NextSelected(-1);
  const uint16_t l = first >= 0 ? RowLocation(first) : 0;
  // Tested again here, since there may be no selected row, or one whose location was set to 0 by a
  // replacement.
  if (!l) return 1;
  cmslocinforec loc{};
  prusage_getlocinfo(ugp->usage, l, &loc);
  if (loc.kind != 6) return 1;
  ad::adbox_209(loc.box);
  // The host scrolls in the document window; the dialog's port comes back.
  GrafPtr port = nullptr;
  GetPort(&port);
  ad::adbox_210(loc.box);
  SetPort(port);
  return 1;
}

int32_t doreplacebutton() {
  proflistauxrec aux{};
  if (!SelectedEntry(&aux)) return 1;
  // Kept for replace_wap, which shows the name of the profile being replaced, and for
  // replaceprofiles.
  ugp->anchor = aux.anchorid;
  if (NextSelected(-1) < 0) return 1;
  if (ugp->replacelist) DisposePtr(reinterpret_cast<Ptr>(ugp->replacelist));
  // Room for the fixed part plus five filters. The memory comes cleared, so filtercount starts at
  // 0.
  ugp->replacelist = reinterpret_cast<proflistrec*>(
      NewPtrClear(Size(offsetof(proflistrec, filters) + kMaxFilters * sizeof(proflistfilterrec))));
  proflistrec* rec = ugp->replacelist;
  if (!rec) return 1;
  rec->flags = kListDatabase | kListNoFailingCurrent;
  rec->selectmode = 4;
  rec->currentrtpc = aux.rtpcid;
  // The first two make each kind of picture filter go in once; allBoxes survives only if each
  // selected row is a picture box.
  bool classPicture = false, classlessPicture = false, allBoxes = true;
  for (int32_t row = NextSelected(-1); row >= 0; row = NextSelected(row)) {
    cmslocinforec loc{};
    if (uint16_t l = RowLocation(row)) prusage_getlocinfo(ugp->usage, l, &loc);
    if (loc.kind != 6) allBoxes = false;
    // With five filters the list is full, but the loop goes on because allBoxes still depends on
    // the remaining rows.
    if (rec->filtercount >= kMaxFilters) continue;
    proflistfilterrec f{0, 0};
    switch (loc.kind) {
      case 1: f.purpose = 103; break;
      case 2: f.purpose = 104; break;
      case 3: f.purpose = 105; break;
      case 4: f = {101, OSType(loc.value)}; break;
      case 5: case 6:
        // The first row with a class value sets the 102 filter and the first without one sets the
        // 108 filter; later rows of the same sort add nothing. A class default and two boxes with
        // class values give one filter in all.
        if (loc.value && !classPicture) f = {102, OSType(loc.value)}, classPicture = true;
        else if (!loc.value && !classlessPicture) f.purpose = 108, classlessPicture = true;
        break;
      default: break;
    }
    // A purpose of 0 means the row brought nothing new.
    if (f.purpose) rec->filters[rec->filtercount++] = f;
  }
  // Default is offered only when the selection is made up of picture boxes alone; a row without a
  // location rules it out too.
  if (allBoxes) rec->flags |= kListDefault;
  ad::adfdcore_2080(adbasecbcode + 3, 0, nullptr);
  return 1;
}

int32_t replace_wap(fdwapparamrec* r) {
  switch (r->message) {
    case int32_t(0x80000000u): {
      auto* c = reinterpret_cast<fdcreaterec*>(r->value);
      c->resourceid = kReplaceDialog + thelanguage;
      c->kind = 1;
      Handled(r);
      return 0;
    }
    default: break;
  }
  if (!ugp || !ugp->replacelist) return 0;
  switch (r->message) {
    case int32_t(0x80000002u):
      ad::adfdctllst_2204(6, 5, 0, 0);
      Handled(r);
      break;
    case 0: {
      set_pos(&ugp->replacepos);
      cmsanchorinforec anchor{};
      prusage_getanchorinfo(ugp->usage, ugp->anchor, &anchor);
      uint8_t name[256] = {0};
      rtpc_getname(anchor.entry, 0, name);
      // Shortens the name to 127 characters by lowering its length byte.
      if (name[0] > 127) name[0] = 127;
      ad::adfdctltxt_2333(4, name);
      proflist_buildlist(6, ugp->replacelist, 0);
      int32_t count = 0;
      ad::adfdctllst_2211(6, &count);
      if (count > 0) {
        proflistauxrec key{kEntryProfile, anchor.entry, 0, 0};
        const int32_t at = proflist_find(6, &key);
        // Starts on the present profile, or on the first row if the filters have left that profile
        // out.
        proflist_select(6, at >= 0 ? at : 0);
        Handled(r);
      } else {
        // With an empty list there is nothing to choose, so item 1 is disabled.
        proflist_enable(1, false);
      }
      break;
    }
    case 0x08000001: {
      proflistauxrec aux{};
      const int32_t sel = proflist_getselect(6);
      // No selection, or any entry that isn't a profile, gives 0, which replaceprofiles treats as
      // Default.
      ugp->replacement = sel >= 0 && proflist_getaux(6, sel, &aux) && aux.kind == kEntryProfile ? aux.iccid : 0;
      ad::adfdcore_2092(ugp->target, 0x20000000, 0, 0, 0, nullptr);
      Handled(r);
      break;
    }
    case 0x48000000: get_pos(&ugp->replacepos); break;
    default: break;
  }
  return 0;
}

int32_t replaceprofiles() {
  cmsanchorinforec anchor{};
  if (ugp->anchor) prusage_getanchorinfo(ugp->usage, ugp->anchor, &anchor);
  cmsrtpcinforec old{};
  // Replacing a profile by itself would change nothing, so this returns before any row is touched
  // or the change is noted.
  if (ugp->anchor && ugp->replacement && rtpc_getinfo(anchor.entry, &old) == 0 && old.profile == ugp->replacement)
    return 1;
  if (NextSelected(-1) < 0) return 0;
  int32_t kind = kEntryDefault, value = 0;
  if (ugp->replacement) {
    kind = kEntryProfile;
    value = rtpc_lookupbyiccprofid(ugp->replacement);
    // No rendering-table entry for it: nothing may be made to name one.
    if (!value) return 1;
  }
  for (int32_t row = NextSelected(-1); row >= 0; row = NextSelected(row)) {
    const uint16_t l = RowLocation(row);
    // The id is read before the row is set to 0; in the other order it would be lost.
    SetRowLocation(row, 0);
    // Rows already replaced hold 0: there is nothing left to change.
    if (l) prusage_dosubstitution(ugp->usage, l, kind, value);
  }
  ad::adfdctllst_2208(kPopup, 0);
  const int32_t entries = FillPopup();
  ad::adfdctllst_2208(kPopup, 1);
  proflistauxrec chosen{};
  if (entries > 0) {
    proflistauxrec key{0, 0, ugp->anchor, 0};
    // Other places may still use the old profile, so its anchor is looked for first. If it has
    // gone, the new profile's entry is tried, and failing that the first row is selected.
    int32_t at = proflist_find(kPopup, &key);
    if (at < 0 && kind == kEntryProfile) {
      key = {kEntryProfile, value, 0, 0};
      at = proflist_find(kPopup, &key);
    }
    proflist_enable(kPopup, true);
    proflist_select(kPopup, at >= 0 ? at : 0);
    SelectedEntry(&chosen);
  } else {
    proflist_enable(kPopup, false);
    setbuttonstates(kDisabled, kDisabled);
  }
  // With an empty pop-up chosen is still zero, so this call only clears the list.
  updateprofileusage(ugp->usage, chosen.anchorid, kList);
  // The refresh waits for Dispose, so several replacements in one session cost a single update.
  ugp->changed = 1;
  return 1;
}

void setmoreinfo(int32_t dialog) {
  proflistauxrec aux{};
  if (!SelectedEntry(&aux)) return;
  Handle text = NewHandleClear(256);
  if (!text) return;
  cmsrtpcinforec info{};
  iccinforec p{};
  // For anything but a readable profile the text stays empty and is still set below, which clears
  // what the field showed before.
  if (aux.kind == kEntryProfile && rtpc_getinfo(aux.rtpcid, &info) == 0 && info.profile &&
      icc_getprofileinfo(info.profile, &p)) {
    const struct {
      int16_t item;
      OSType code;
    } lines[3] = {{44, p.preferredCMM}, {43, p.deviceClass}, {45, p.manufacturer}};
    for (const auto& line : lines) {
      uint8_t format[256], value[256];
      Text(line.item, format);
      // A code of 0 has no characters to show, so string 6 stands in for it.
      if (line.code) {
        std::memcpy(value, fourchars2string(line.code), 5);
      } else {
        Text(6, value);
      }
      ad::adnumstr_1090(text, format, value);
    }
  }
  ad::adfdcore_2084(dialog);
  ad::adfdctledt_2174(kMoreInfoText, text);
  ad::adfdcore_2085(0);
  DisposeHandle(text);
}

int32_t updatingpreviews_wap(fdwapparamrec* r) {
  switch (r->message) {
    case int32_t(0x80000000u): {
      auto* c = reinterpret_cast<fdcreaterec*>(r->value);
      c->resourceid = kProgressDialog + thelanguage;
      c->kind = 2;
      Handled(r);
      break;
    }
    case int32_t(0x80000002u): ad::adfdctlpbr_2257(2, 2, 0); break;
    case 0: ad::adfdctltxt_2333(1, reinterpret_cast<const uint8_t*>("")); break;
    default: break;
  }
  return 0;
}

namespace {

template <class F>
void InProgress(F f) {
  // Callers must check statusxdid first; f then acts on the progress dialog's items.
  ad::adfdcore_2084(statusxdid);
  f();
  ad::adfdcore_2102();
  ad::adfdcore_2085(0);
}

void OpenProgress() {
  int32_t id = 0;
  // If the dialog can't be opened, statusxdid stays 0 and the update runs on without showing
  // progress.
  if (ad::adfdcore_2080(adbasecbcode + 13, 0, &id) == 0) statusxdid = id;
}

}  // namespace

void updatecallback(usagecallbackrec* r) {
  switch (r->phase) {
    case 2:
      // A total of 64 or less opens nothing in this phase. Phase 5 opens the dialog later if it
      // isn't there yet and more than one item is to be done.
      if (r->total > 64) {
        OpenProgress();
        if (statusxdid)
          InProgress([] {
            ad::adfdctltxt_2333(1, reinterpret_cast<const uint8_t*>("\x27Searching for picture boxes to update.."));
            ad::adfdctlpbr_2258(2, 1, 0);
          });
      }
      break;
    case 3:
    case 7:
      if (statusxdid) InProgress([r] { ad::adfdctlpbr_2258(2, r->total, r->current); });
      break;
    case 5:
      if (!statusxdid && r->total > 1) OpenProgress();
      break;
    case 6:
      if (statusxdid) {
        // Empty at first, so that a box without a picture clears the previous name instead of
        // leaving it on show.
        uint8_t name[256] = {0};
        if (auto* rec = static_cast<adpictboxrec*>(ad::adadbox_4640(0, r->box, 0))) {
          if (rec->pictureFile && *rec->pictureFile) {
            const uint8_t* path = reinterpret_cast<const adpictfilerec*>(*rec->pictureFile)->path;
            int32_t start = path[0];
            while (start > 0 && path[start] != ':') --start;
            name[0] = uint8_t(path[0] - start);
            std::memcpy(name + 1, path + 1 + start, name[0]);
          }
          InProgress([&] { ad::adfdctltxt_2333(1, name); });
          ad::adadbox_4641(rec, 0);
        } else {
          InProgress([&] { ad::adfdctltxt_2333(1, name); });
        }
      }
      break;
    case 9:
      if (statusxdid) {
        ad::adfdcore_2084(statusxdid);
        ad::adfdcore_2100(0);
        ad::adfdcore_2085(0);
        // Back to 0, so that the next update decides anew whether to open a progress dialog.
        statusxdid = 0;
      }
      break;
    default: break;
  }
}

int32_t fixcurdocpreviews(Handle usage, Handle prefs) {
  // Each argument may be null, in which case the current document's data is fetched and released
  // here. What the caller passes in remains the caller's to release.
  Handle ownUsage = usage ? nullptr : prusage_searchcurdoc(1);
  Handle ownPrefs = prefs ? nullptr : docprf_getcurdocprefs(0);
  prusage_updateallpreviews(usage ? usage : ownUsage, prefs ? prefs : ownPrefs, updatecallback);
  if (ownUsage) prusage_disposeusage(ownUsage);
  if (ownPrefs) docprf_freeprefs(ownPrefs);
  return 0;
}

int32_t possibledisplaychange(Handle usage, Handle prefs) {
  // Below two open documents the host counts only its clipboard.
  if (ad::addoc_504() < 2) return 0;
  int16_t doc = -1;
  ad::addoc_507(&doc);
  // Without a current document there is nothing to refresh.
  if (doc < 0) return 0;
  fixcurdocpreviews(usage, prefs);
  if (Handle colors = ad::adcolor_343()) ad::adcolor_355(colors, 1);
  verydirty();
  GrafPtr port = nullptr;
  // The port is saved around the window call and put back, so the caller goes on drawing where it
  // was.
  GetPort(&port);
  int32_t window = 0;
  if (ad::addoc_509(&window) == 0) ad::addoc_758(window);
  SetPort(port);
  return 0;
}
