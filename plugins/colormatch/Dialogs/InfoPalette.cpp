// The profile information palette: the colour facts of the current box's
// picture, and its source profile, rendering intent and own-profile flag.
// `curps` keeps what was shown so that a refresh rebuilds the profile list
// only when what it depends on changed.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Display.h"
#include "colormatch/Globals.h"
#include "colormatch/Prefs.h"
#include "colormatch/PrefsDialogs.h"
#include "colormatch/ProfList.h"
#include "colormatch/Rendering.h"
#include "colormatch/Shell.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

// The palette shows the colour facts of the current box and writes the user's choices back to that
// box's preferences. updateprofilepalette gathers the new state in a local record, compares it
// with `curps` to decide how much of the profile list to redo, sets the controls and then replaces
// `curps`. profileinformation_wap empties `curps` at 0x80000001, refreshes on messages 0 and
// 0x08000007, and on message 2 reads the box's block, changes it, stores it through StoreBox and
// frees it.
palstatusrec curps = {};

namespace {

constexpr int16_t kShellStrings = 23000, kKindStrings = 23100, kIntentStrings = 32000;
constexpr int32_t kProfile = 8, kIntent = 10, kOwnProfile = 11;
constexpr int32_t kKindText = 2, kTypeText = 4, kClassText = 6;

int32_t CurrentBox() {
  // Zero means that there is no current box, and both callers test for it.
  int32_t box = 0;
  ad::adbox_217(&box);
  return box;
}

void SetTitle(OSType cls) {
  uint8_t title[256];
  BuildColorManageStringProfileInformation(cls, title);
  ad::adfdctlbtn_2158(kOwnProfile, title);
}

// Puts the bytes together most significant first, so bytes 56 52 47 42 (hex) give 'VRGB' on any
// processor.
OSType BE(const uint8_t* p) { return OSType(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }

// The box's header and source descriptor.
struct BoxSetting {
  cmsboxprefsrec header{};
  // Both stay 0 when the box has no source descriptor, which the palette then treats as no named
  // profile.
  int32_t kind = 0, rtpc = 0;
};

bool ReadBox(Handle block, BoxSetting* s) {
  // A non-zero result from boxprf_getheader is a failure. The block stays the caller's to free
  // whether this returns true or false.
  if (!block || boxprf_getheader(block, &s->header)) return false;
  if (s->header.descriptor) profdesc_get(block, s->header.descriptor, &s->kind, &s->rtpc);
  return true;
}

// Stores the box's preferences; the picture is imported again when what its
// preview depends on changed.
void StoreBox(int32_t box, Handle block, bool always) {
  boxprf_setprefs(box, block);
  Handle doc = docprf_getcurdocprefs(0);
  cmsboxprefsrec h{};
  boxprf_getheader(block, &h);
  // The signature is worked out from the current document and box preferences and compared with
  // the one in the box's header. Without document preferences only `always` leads to a new import.
  const bool changed = doc && boxprf_calcsignature(doc, block) != h.signature;
  if (doc) docprf_freeprefs(doc);
  if (changed || always) my_reimportpic(box);
}

}  // namespace

int32_t updateprofilepalette(int32_t) {
  palstatusrec ps{};
  ps.valid = 1;
  proflist_select(kIntent, 0);
  uint8_t text2[256] = {0}, text4[256] = {0}, text6[256] = {0};
  ps.box = CurrentBox();
  SetTitle(0);
  BoxSetting box;
  if (cm_on() && ps.box && ad::adinfo_961(ps.box, 0)) {
    if (auto* info = static_cast<adpictboxrec*>(ad::adadbox_4640(0, ps.box, 0))) {
      ps.picturekind = info->pictureKind;
      // The file type takes bytes 0 to 3 and the colour class bytes 0x20 to 0x23, so anything
      // under 0x24 bytes is too short to read.
      if (info->pictureFile && *info->pictureFile && GetHandleSize(info->pictureFile) >= 0x24) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*info->pictureFile);
        ps.filetype = BE(p);
        // A PDF counts as having no single class whatever its bytes say; class 0 later leads to
        // purpose 108 instead of 102.
        ps.colorclass = ps.filetype == FourCC("PDF ") ? 0 : BE(p + 0x20);
        ps.haspicture = 1;
        ps.conversion = allowfiletypeconversion(ps.filetype, ps.colorclass);
        // String lists count from 1, so picture kind 0 takes string 1.
        GetIndString(text2, int16_t(kKindStrings + thelanguage), int16_t(ps.picturekind + 1));
        if (ps.colorclass == 0) {
          GetIndString(text6, int16_t(kKindStrings + thelanguage), 1);
        } else {
          uint8_t name[128] = {0};
          if (ad::adcc_249(ps.colorclass, 0, 128, name)) std::memcpy(text6, name, size_t(name[0]) + 1);
        }
        std::memcpy(text4, fourchars2string(ps.filetype), 5);
      }
      ad::adadbox_4641(info, 0);
    }
  }
  // Conversion 2 shows the profile but leaves the controls disabled; only 3 sets `intenton` too,
  // which the state further down requires.
  if (ps.conversion >= 2) {
    ps.profileon = 1;
    ps.intenton = ps.conversion == 3;
    Handle block = boxprf_getprefs(ps.box, 1);
    // If the block is missing or unreadable, `box` keeps its zeros and the palette shows intent 0
    // and no named profile.
    ReadBox(block, &box);
    if (block) boxprf_freeprefs(block);
    ps.correction = (box.header.flags & 1) ? 1 : 0;
    ps.embedded = (box.header.flags & 4) ? 1 : 0;
    SetTitle(ps.colorclass);
    proflist_select(kIntent, box.header.intent);
    const int32_t purpose = ps.colorclass ? 102 : 108;
    const bool named = box.kind == kEntryProfile && box.rtpc != 0;
    if (named && !rtpc_suitablefor(box.rtpc, purpose, ps.colorclass)) ps.unsuitable = box.rtpc;
    // Besides a changed class, conversion or embedded flag, a rebuild is needed when another
    // profile turns out unsuitable, or when the one last found unsuitable now suits.
    const bool rebuild = forcepaletterebuild || ps.colorclass != curps.colorclass ||
                         ps.conversion != curps.conversion || ps.embedded != curps.embedded ||
                         (ps.unsuitable && ps.unsuitable != curps.unsuitable) ||
                         (named && box.rtpc == curps.unsuitable && !ps.unsuitable);
    if (rebuild) {
      // Cleared here so that one request causes one rebuild.
      forcepaletterebuild = 0;
      proflistrec rec{};
      rec.flags = kListDatabase | kListDefault | (ps.embedded ? kListEmbedded : 0);
      rec.currentrtpc = box.rtpc;
      rec.selectmode = box.kind == kEntryEmbedded ? 3 : 4;
      rec.filtercount = 1;
      rec.filters[0] = {purpose, ps.colorclass};
      proflist_buildlist(kProfile, &rec, kAppendBold | kAppendStyled);
    } else if (curps.unsuitable && !ps.unsuitable) {
      // The profile suits again: only its special entry goes.
      proflistauxrec key{};
      // The same profile becoming suitable already sets `rebuild`, so this is reached when the box
      // has moved on to another entry.
      key.kind = kEntryProfile;
      key.rtpcid = curps.unsuitable;
      const int32_t at = proflist_find(kProfile, &key);
      if (at >= 0) ad::adfdctllst_2215(kProfile, at);
    }
    // The list may have no selection, for example after an entry was removed. The box's entry is
    // then looked up, with entry 0 as the fallback.
    if (proflist_getselect(kProfile) < 0) {
      proflistauxrec key{};
      key.kind = box.kind;
      key.rtpcid = box.kind == kEntryProfile ? box.rtpc : 0;
      const int32_t at = proflist_find(kProfile, &key);
      proflist_select(kProfile, at >= 0 ? at : 0);
      ad::adfdcore_2137(kProfile, 0);
    }
  } else if (ps.conversion != curps.conversion || !curps.valid) {
    proflist_clear(kProfile);
    if (ps.conversion == 0)
      proflist_appendnone(kProfile, 0);
    else
      proflist_appenddefault(kProfile, 0);
    proflist_select(kProfile, 0);
    proflist_select(kIntent, 0);
  }
  if (!curps.valid || ps.haspicture != curps.haspicture)
    for (int32_t item : {7, 9, 1, 2, 3, 4, 5, 6}) ad::adfdcore_2131(item, ps.haspicture ? 4 : 2);
  flicker_free_settext(kKindText, text2);
  flicker_free_settext(kTypeText, text4);
  flicker_free_settext(kClassText, text6);
  const int32_t state = ps.profileon && ps.intenton ? 4 : 2;
  for (int32_t item : {kProfile, kIntent, kOwnProfile}) ad::adfdcore_2131(item, state);
  ad::adfdctlbtn_2163(kOwnProfile, ps.correction);
  // Must come last: the comparisons above need the state of the previous refresh.
  curps = ps;
  return 1;
}

int32_t profileinformation_wap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  if (!r) return 0;
  switch (r->message) {
    case int32_t(0x80000000u):
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) {
        c->resourceid = 23300 + thelanguage;
        c->kind = 3;
      }
      break;
    case int32_t(0x80000001u):
      // Clears `valid` too, so the first refresh sets the labels and the list without relying on
      // an earlier palette's state.
      curps = {};
      break;
    case int32_t(0x80000002u): {
      ad::adfdctlbtn_2154(kOwnProfile, 2, 0);
      uint8_t title[256];
      GetIndString(title, int16_t(kShellStrings + thelanguage), 61);
      ad::adfdctlbtn_2158(kOwnProfile, title);
      ad::adfdctllst_2204(kProfile, 7, 0xC0000000u, 0);
      ad::adfdctllst_2204(kIntent, 9, 0xC0000000u, 0);
      for (int32_t item : {1, 2, 3, 4, 5, 6, 7, 9}) ad::adfdctltxt_2328(item, 1);
      break;
    }
    case 0: {
      Point pos{0, 0};
      getpalettepospref(&pos);
      // A position of 0, 0 stands for none stored, and the palette then opens 112 down and 87
      // across.
      if (pos.v == 0 && pos.h == 0) pos = Point{112, 87};
      set_pos(&pos);
      // The intents must be in the list before the refresh, which selects one of them by position.
      ad::adfdctllst_2207(kIntent, 0, int16_t(kIntentStrings + thelanguage));
      updateprofilepalette(0);
      setpaletteopenpref(true);
      break;
    }
    case 0x08000007:
      updateprofilepalette(0);
      break;
    case 0x08000004: {
      Point pos{0, 0};
      get_pos(&pos);
      setpalettepospref(&pos);
      // The open preference is cleared only when this call gives 0; otherwise it stays set
      // although the palette closes.
      if (ad::adapplication_143() == 0) setpaletteopenpref(false);
      break;
    }
    case 0x48000000:
      palette_open = 0;
      break;
    case 2: {
      const int32_t box = CurrentBox();
      if (!box) break;
      // The block belongs to this case, and each path below has to free it.
      Handle block = boxprf_getprefs(box, 1);
      BoxSetting s;
      if (!ReadBox(block, &s)) {
        if (block) boxprf_freeprefs(block);
        break;
      }
      if (r->item == kProfile && r->value == 21) {
        proflistauxrec aux{};
        const int32_t at = proflist_getselect(kProfile);
        if (at >= 0 && proflist_getaux(kProfile, at, &aux) > 0) {
          // The default and embedded entries name no profile, so they are stored with id 0. Any
          // other kind is stored as a profile with its id.
          const bool plain = aux.kind == kEntryDefault || aux.kind == kEntryEmbedded;
          profdesc_set(block, s.header.descriptor, plain ? aux.kind : kEntryProfile, plain ? 0 : aux.rtpcid);
          StoreBox(box, block, false);
        }
        boxprf_freeprefs(block);
        // The refresh fetches the box's preferences itself, so it has to follow StoreBox to show
        // the new choice.
        updateprofilepalette(0);
      } else if (r->item == kIntent && r->value == 21) {
        s.header.intent = std::max<int32_t>(0, proflist_getselect(kIntent));
        boxprf_setheader(block, &s.header);
        // A new intent imports the picture again even if the signature still matches.
        StoreBox(box, block, true);
        boxprf_freeprefs(block);
      } else if (r->item == kOwnProfile && r->value == 1) {
        int32_t value = 0;
        ad::adfdctlbtn_2162(kOwnProfile, &value);
        s.header.flags = value ? (s.header.flags | 1) : (s.header.flags & ~1);
        boxprf_setheader(block, &s.header);
        StoreBox(box, block, false);
        boxprf_freeprefs(block);
      } else {
        boxprf_freeprefs(block);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}
