// Profile pop-ups: the entries' texts and data, building a list from the
// database and the rendering table, and the dialog helpers of the panes.
#include "colormatch/ProfList.h"

#include <cstring>

#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Globals.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "colormatch/Usage.h"
#include "glue/HostFunctions.h"

namespace {

constexpr int16_t kShellStrings = 23000;
// One buffer shared by all calls of fourchars2string: a length byte and four characters.
uint8_t typestring[5];

// The text of an entry kind; a profile's is its rendering-table name.
void EntryText(const proflistauxrec& aux, uint8_t* text) {
  // Starts as an empty string, which is what an unknown kind leaves behind.
  text[0] = 0;
  int16_t item = 0;
  switch (aux.kind) {
    case kEntryNone: item = 8; break;
    case kEntryNoProfiles: item = 40; break;
    case kEntryDefault: item = 28; break;
    case kEntryEmbedded: item = 55; break;
    case kEntryProfile: {
      uint8_t name[256] = {0};
      rtpc_getname(aux.rtpcid, 0, name);
      // A Str127: at most 128 bytes with the length.
      text[0] = name[0] > 127 ? 127 : name[0];
      std::memcpy(text + 1, name + 1, text[0]);
      return;
    }
    default: return;
  }
  // Each language has its own string list, numbered from the base: language 2 reads list 23002.
  // The item numbers must therefore mean the same text in all of them.
  GetIndString(text, int16_t(kShellStrings + thelanguage), item);
}

// Adds an entry that stands for a choice rather than a profile, so its ids stay 0. The bold and
// special bits show only if the caller also passes kAppendStyled, because proflist_append ignores
// them for plain text.
int32_t AppendSpecial(int32_t list, int32_t kind, int32_t appendflags) {
  proflistauxrec aux{};
  aux.kind = kind;
  return proflist_append(list, &aux, appendflags | kAppendBold | kAppendSpecial);
}

// Every filter must accept the entry; with a filter count of 0 anything is suitable.
bool Suitable(int32_t rtpc, const proflistrec* rec) {
  for (int32_t k = 0; k < rec->filtercount; ++k)
    if (!rtpc_suitablefor(rtpc, rec->filters[k].purpose, rec->filters[k].colorclass)) return false;
  return true;
}

// Returns 0 both when the lookup fails and when the entry has no ICC profile behind it; callers
// read either as a missing profile.
uint16_t IccOf(int32_t rtpc) {
  cmsrtpcinforec info{};
  return rtpc_getinfo(rtpc, &info) == 0 ? info.profile : 0;
}

}  // namespace

void proflist_clear(int32_t list) {
  int32_t count = 0;
  ad::adfdctllst_2211(list, &count);
  for (int32_t k = 0; k < count; ++k) ad::adfdctllst_2215(list, 0);
}

// Stores the visible text and the record separately under the index the host hands back.
// proflist_getaux later reads the same number of bytes, so the record's layout ties the two
// together.
int32_t proflist_append(int32_t list, proflistauxrec* aux, int32_t appendflags) {
  uint8_t text[256];
  EntryText(*aux, text);
  int32_t index = -1;
  ad::adfdctllst_2212(list, -3, &index);
  if (appendflags & kAppendStyled) {
    ADWord meta = 0;
    ad::adxmetalist_2444(&meta);
    // Bold gives 0x80 and special gives 2, so a special entry carries 0x82 and an ordinary
    // database profile 0x80.
    const int32_t attributes = ((appendflags & kAppendBold) ? 0x80 : 0) | ((appendflags & kAppendSpecial) ? 2 : 0);
    ad::adxmetalist_2470(meta, 0x30000000u, 0, attributes, 0, text);
    ad::adfdctllst_2218(list, index, meta);
  } else {
    ad::adfdctllst_2216(list, index, text);
  }
  ad::adfdctllst_2225(list, index, aux, int32_t(sizeof *aux));
  return index;
}

int32_t proflist_appendnone(int32_t list, int32_t f) { return AppendSpecial(list, kEntryNone, f); }
int32_t proflist_appenddefault(int32_t list, int32_t f) { return AppendSpecial(list, kEntryDefault, f); }
int32_t proflist_appendembedded(int32_t list, int32_t f) { return AppendSpecial(list, kEntryEmbedded, f); }
int32_t proflist_appendnoprofiles(int32_t list, int32_t f) { return AppendSpecial(list, kEntryNoProfiles, f); }

// Lists the profiles that the usage data refers to, one entry per anchor, so a profile used at two
// anchors appears twice. Returns how many entries were added.
int32_t proflist_appendinuse(int32_t list, Handle usage, int32_t appendflags) {
  int32_t added = 0;
  // Anchor id 0 ends the walk and so cannot name a real anchor.
  for (uint16_t a = prusage_getfirstanchor(usage); a; a = prusage_getnextanchor(usage, a)) {
    cmsanchorinforec info{};
    prusage_getanchorinfo(usage, a, &info);
    if (!info.entry) continue;
    // An entry can outlive its ICC profile. It is then still listed, but marked special; with
    // kAppendMissingOnly these are the only ones kept.
    const bool missing = IccOf(info.entry) == 0;
    if ((appendflags & kAppendMissingOnly) && !missing) continue;
    proflistauxrec aux{};
    aux.kind = kEntryProfile;
    aux.rtpcid = info.entry;
    aux.anchorid = a;
    proflist_append(list, &aux, (appendflags | kAppendBold) | (missing ? kAppendSpecial : 0));
    ++added;
  }
  return added;
}

// Returns the record size on success and 0 on failure, and leaves the output untouched when the
// read fails.
int32_t proflist_getaux(int32_t list, int32_t index, proflistauxrec* out) {
  proflistauxrec aux{};
  if (ad::adfdctllst_2226(list, index, &aux, int32_t(sizeof aux)) != 0) return 0;
  *out = aux;
  return int32_t(sizeof aux);
}

int32_t proflist_find(int32_t list, const proflistauxrec* key) {
  int32_t count = 0;
  ad::adfdctllst_2211(list, &count);
  for (int32_t k = 0; k < count; ++k) {
    proflistauxrec e{};
    if (!proflist_getaux(list, k, &e)) continue;
    // A key with a kind is compared by kind and rendering-table id. A key of kind 0 is compared by
    // anchor and ICC id, where 0 matches anything: anchor 0 with ICC id 7 finds the first entry
    // whose ICC id is 7.
    const bool match = key->kind != 0 ? e.kind == key->kind && e.rtpcid == key->rtpcid
                                      : (!key->anchorid || e.anchorid == key->anchorid) &&
                                            (!key->iccid || e.iccid == key->iccid);
    if (match) return k;
  }
  return -1;
}

// Rebuilds the list from scratch: fixed choices first, then a current profile that fails the
// filters, then the suitable database profiles. The indexes gathered on the way drive the
// selection at the end. The two host calls with 0 and 1 bracket the work, so an early return
// between them would leave the pair open.
int32_t proflist_buildlist(int32_t list, const proflistrec* rec, int32_t f) {
  ad::adfdctllst_2208(list, 0);
  proflist_clear(list);
  // n counts only real offers, and an index of -1 means that the entry was not added.
  int32_t n = 0, none = -1, deflt = -1, embedded = -1, current = -1;
  if (rec->flags & kListNone) none = (++n, proflist_appendnone(list, f));
  if (rec->flags & kListDefault) deflt = (++n, proflist_appenddefault(list, f));
  if (rec->flags & kListEmbedded) embedded = (++n, proflist_appendembedded(list, f));
  // A current profile that fails a filter is still shown, set apart, so the
  // setting is not lost by opening the dialog; it is not an offer.
  if (rec->currentrtpc && !(rec->flags & kListNoFailingCurrent) && !Suitable(rec->currentrtpc, rec)) {
    proflistauxrec aux{kEntryProfile, rec->currentrtpc, 0, IccOf(rec->currentrtpc)};
    current = proflist_append(list, &aux, f | kAppendBold | kAppendSpecial);
  }
  if (rec->flags & kListDatabase) {
    for (uint16_t id = icc_getfirstprofile(); id; id = icc_getnextprofile(id)) {
      const int32_t rtpc = rtpc_lookupbyiccprofid(id);
      if (!Suitable(rtpc, rec)) continue;
      proflistauxrec aux{kEntryProfile, rtpc, 0, id};
      const int32_t index = proflist_append(list, &aux, f | kAppendBold);
      // A current profile that passes the filters is found here instead of being added apart, so
      // it appears only once.
      if (rtpc == rec->currentrtpc) current = index;
      ++n;
    }
  }
  if (n > 0) {
    switch (rec->selectmode) {
      case 1: proflist_select(list, none); break;
      case 2: proflist_select(list, deflt); break;
      case 3: proflist_select(list, embedded); break;
      // A current profile that is neither suitable nor shown leaves -1, and the first entry is
      // selected instead.
      case 4: proflist_select(list, current >= 0 ? current : 0); break;
      default: break;
    }
  } else if (rec->flags & kListNoProfiles) {
    // n is still 0 when only a failing current profile was added, so this message can appear
    // together with that entry.
    proflist_appendnoprofiles(list, kAppendStyled);
    if (rec->selectmode != 0) proflist_select(list, 0);
  }
  ad::adfdctllst_2208(list, 1);
  return 0;
}

int32_t proflist_enable(int32_t control, bool on) {
  ad::adfdcore_2131(control, on ? 4 : 2);
  return 0;
}

// Reads back what proflist_enable writes: 4 is on, and any other state counts as off.
bool proflist_getenable(int32_t control) {
  int32_t state = 0;
  ad::adfdcore_2130(control, &state);
  return state == 4;
}

int32_t proflist_select(int32_t list, int32_t index) {
  ad::adfdctllst_2224(list, index);
  return 0;
}

// Gives -1 if the host reports an error, so callers must test the index before using it.
int32_t proflist_getselect(int32_t list) {
  int32_t index = -1;
  if (ad::adfdctllst_2228(list, &index) != 0) return -1;
  return index;
}

// Fills a pop-up for one purpose and selects the stored setting. Purposes 101 and 102 take the
// solid and picture defaults of the colour class; 103, 104 and 105 take the monitor, composite and
// separation profiles from the document header, and only these three also offer "none".
int32_t loadprefsprofilelist(int32_t list, Handle prefs, int32_t purpose, OSType colorClass) {
  proflist_clear(list);
  proflistrec rec{};
  rec.flags = kListDatabase | kListNoProfiles;
  rec.filtercount = 1;
  rec.filters[0] = {purpose, colorClass};
  uint16_t desc = 0;
  cmsdocprefsrec h{};
  if (purpose == 101 || purpose == 102) {
    cmscldefrec e{};
    if (docprf_getclassdefaults(prefs, colorClass, &e)) desc = purpose == 101 ? e.solid : e.picture;
  } else if (purpose >= 103 && purpose <= 105) {
    docprf_getheader(prefs, &h);
    desc = purpose == 103 ? h.monitor : purpose == 104 ? h.composite : h.separation;
    rec.flags |= kListNone;
  }
  int32_t kind = 0, rtpc = 0;
  if (desc) profdesc_get(prefs, desc, &kind, &rtpc);
  // The id counts only if the descriptor names a profile. Otherwise there is no current profile,
  // and select mode 4 falls back to the first entry.
  rec.currentrtpc = kind == kEntryProfile ? rtpc : 0;
  rec.selectmode = 4;
  proflist_buildlist(list, &rec, kAppendStyled);
  return 0;
}

// Reads the shown text first and writes only if it differs, so repeated updates with the same text
// do not touch the control.
void flicker_free_settext(int32_t control, ConstStr255Param text) {
  uint8_t shown[256] = {0};
  ad::adfdctltxt_2334(control, shown, 256);
  if (CompareString(shown, text, nullptr) != 0) ad::adfdctltxt_2333(control, text);
}

void set_pos(Point* pos) {
  Rect r{};
  ad::adfdcore_2112(&r);
  // -32767: no position kept yet, the window stays where it is.
  if (pos->h == -32767 || pos->v == -32767) *pos = Point{r.top, r.left};
  // The size must be measured before the corner is overwritten. A window from 100 to 300 has
  // height 200, so moving its top to 50 puts its bottom at 250.
  const int16_t height = int16_t(r.bottom - r.top), width = int16_t(r.right - r.left);
  r.top = pos->v;
  r.left = pos->h;
  r.bottom = int16_t(r.top + height);
  r.right = int16_t(r.left + width);
  ad::adfdcore_2113(&r);
}

void get_pos(Point* pos) {
  Rect r{};
  ad::adfdcore_2112(&r);
  pos->v = r.top;
  pos->h = r.left;
}

// Reads the whole extra record before changing the position, so that its other fields survive the
// write. Without preferences nothing is stored.
void setpalettepospref(const Point* pos) {
  Handle prefs = docprf_getapplicationprefs(0);
  if (!prefs) return;
  cmsappextrarec extra{};
  docprf_getappextra(prefs, &extra);
  extra.h = pos->h;
  extra.v = pos->v;
  docprf_setappextra(prefs, &extra);
  docprf_setapplicationprefs(prefs);
  docprf_freeprefs(prefs);
}

// Returns 0 in all cases and leaves the point alone when nothing could be read, so the caller must
// set a starting value first.
int32_t getpalettepospref(Point* pos) {
  Handle prefs = docprf_getapplicationprefs(0);
  if (!prefs) return 0;
  cmsappextrarec extra{};
  if (docprf_getappextra(prefs, &extra) == 0) *pos = Point{extra.v, extra.h};
  docprf_freeprefs(prefs);
  return 0;
}

// Builds a length-prefixed string, high byte first: 0x56524742 becomes 4, V, R, G, B. The result
// points to the shared buffer and holds only until the next call; copy it to keep it.
uint8_t* fourchars2string(uint32_t code) {
  typestring[0] = 4;
  for (int k = 0; k < 4; ++k) typestring[1 + k] = uint8_t(code >> (24 - 8 * k));
  return typestring;
}

bool allowsprofileassignment(uint32_t colorClass) {
  if (colorClass == 0 || colorClass == FourCC("VGRY") || !ad::adcc_239(colorClass) || ad::adcc_254(colorClass, 1) ||
      !ad::adcc_261(colorClass) || !(ad::adcc_254(colorClass, 2) || ad::adcc_254(colorClass, 3)))
    return false;
  // Version 0x200 itself still has the limit: the class must then report a value below 5, while
  // anything above 0x200 lifts it.
  return colorsync_version > 0x200 || ad::adcc_280(colorClass) < 5;
}
