// The items in the host's menus, their enabling and check marks, and the
// commands they run.
#include <cstring>

#include "carbonlite/Events.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Menu.h"
#include "typeextras/Commands.h"
#include "typeextras/Markers.h"
#include "typeextras/Typeextras.h"

// Puts the plug-in's items into the host's menus, keeps their enabling and check marks in step
// with the selection, and runs the command picked. The add callback asks the host for command ids
// and keeps them in these globals; the update and command callbacks work by comparing or passing
// on those ids, so the add callback has to run first. In the style submenu, positions from 3 on
// stand for the style sets in order, and this position is the link between a menu item, a set
// index and a check mark. Style data is loaded from the sets when needed and the handle disposed
// straight after use.
uint16_t gUnderLineStyleMenuItem = 0, gCustomULineMenuItem = 0, gFirstULineMenuItem = 0, gMakeFractMenuItem = 0,
         gMakePriceMenuItem = 0, gRmvULineMenuItem = 0, gRemoveKernsMenuItem = 0, gLineCheckMenuItem = 0,
         gOptionsLineCheckMenuItem = 0, gFirstLineCheckMenuItem = 0, gNextLineCheckMenuItem = 0,
         gULineStyleMenuItem = 0, gConvertULinesMenuItem = 0;
MenuRef gULinesetMenuHndl = nullptr, gLineCheckMenuHndl = nullptr;
int16_t svddoc = -1;

namespace {

constexpr uint16_t kPasteCommand = 206;
constexpr CharParameter kHasSubmenu = 27;

// The notice carries 32-bit menu ids at fixed byte offsets, not menu references; the copy avoids
// any alignment assumption, and the host turns the id into a reference.
MenuRef HostMenu(const void* record, size_t at) {
  int32_t id = 0;
  std::memcpy(&id, static_cast<const uint8_t*>(record) + at, 4);
  return ad::admenu_3965(id);
}

// A new item with a text of list 20000 + language; its command id.
uint16_t AddItem(MenuRef menu, int16_t listItem) {
  uint16_t id = 0;
  ad::adxmenu_3952(&id);
  Str255 text;
  GetTypeString(20000, listItem, text);
  ad::adxmenu_3953(menu, id, text);
  return id;
}

// A null menu or a zero id is ignored, so callers need not check whether an item was ever created.
void Enable(MenuRef menu, uint16_t command, bool on) {
  if (menu && command) ad::adxmenu_4938(menu, command, on);
}

// Items from the last down to `first` that carry a command id go.
void DeleteItemsFrom(MenuRef menu, int16_t first) {
  // Runs backwards because each deletion moves the later items up; going forwards would skip the
  // item after every deleted one.
  for (int16_t item = int16_t(CountMenuItems(menu)); item >= first; --item)
    if (const uint16_t command = ad::adxmenu_3960(menu, item)) ad::adxmenu_4828(menu, command);
}

// The current text box's text and selection; false without one.
bool CurrentText(int32_t* box, Handle* text, int32_t* s, int32_t* e, int32_t* length) {
  *box = 0;
  ad::adbox_217(box);
  // Only the low byte of the host's answer is meaningful here, hence the mask.
  if (!*box || !(ad::adinfo_957(*box) & 0xFF)) return false;
  *text = nullptr;
  ad::adgetsettext_849(*box, text, s, e, length);
  return *text != nullptr;
}

// Whether a character the walk selects carries kerning: the first character
// of each style run from the one holding s up to e, or the point itself.
bool SelectionKerned(int32_t box, Handle text, int32_t s, int32_t e) {
  int32_t kern = 0;
  if (s == e) {
    ad::adgetsettext_856(text, 8, s, &kern);
    return kern != 0;
  }
  int32_t count = 0;
  Handle runs = nullptr;
  if (adgetfetstuff(box, &count, &runs) != 0 || !runs) return false;
  bool kerned = false;
  int32_t start = 0;
  for (int32_t i = 0; i < count && start < e && !kerned; ++i) {
    // Each run is a pair of 32-bit values whose second is the run's length, so starts are summed
    // up. With lengths 5, 4 and 10 and a selection of 7 to 12, the run ending at 5 is passed over,
    // then the runs starting at 5 and 9 are probed, and the walk stops at 19.
    int32_t pair[2];
    std::memcpy(pair, *runs + 8 * i, 8);
    const int32_t end = start + pair[1];
    if (end > s) {
      fesetsel(start, start + 1, 0);
      kern = 0;
      ad::adgetsettext_856(text, 8, start, &kern);
      kerned = kern != 0;
    }
    start = end;
  }
  fesetsel(s, e, 0);  // the walk leaves the user's selection as it was
  return kerned;
}

void OpenUndo() { ad::adundo_4481(6, 0); }
void CloseUndo() { ad::adundo_4482(0); }

}  // namespace

void AddUserULineStyleMenuItems(Handle sets) {
  int32_t count = 0;
  if (!gULinesetMenuHndl || ulstyle_getnumberofsets(sets, &count) != 0) return;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t id = 0;
    ad::adxmenu_3952(&id);
    Str255 name;
    // A set whose name cannot be read still gets an item, with an empty name; leaving it out would
    // shift every later item away from its set index.
    if (ulstyle_getsetnamebyindex(sets, i, name) != 0) name[0] = 0;
    ad::adxmenu_3953(gULinesetMenuHndl, id, name);
    if (i == 0) gFirstULineMenuItem = id;
  }
}

void updateulinemenus(Handle sets) {
  if (!gULinesetMenuHndl) return;
  // Positions 1 and 2 are fixed parts of the submenu; everything from 3 on is rebuilt from the
  // sets.
  DeleteItemsFrom(gULinesetMenuHndl, 3);
  AddUserULineStyleMenuItems(sets);
}

// Turns a command into a set index by its position: item 3 gives 0, item 5 gives 2. The index is
// left untouched when the answer is false.
Boolean isulinemenuitem(uint16_t command, int32_t* index) {
  if (!gULinesetMenuHndl || !command) return false;
  const int16_t item = ad::adxmenu_3959(gULinesetMenuHndl, command);
  if (item < 3) return false;
  *index = item - 3;
  return true;
}

// Clears every mark first, then sets at most one. An id of -1, or one found in no set, marks item
// 1, the custom underline.
void CheckUlineMenu(Boolean single, int32_t id) {
  if (!gULinesetMenuHndl) return;
  const int16_t n = int16_t(CountMenuItems(gULinesetMenuHndl));
  for (int16_t item = 1; item <= n; ++item)
    if (const uint16_t command = ad::adxmenu_3960(gULinesetMenuHndl, item))
      ad::adxmenu_3957(gULinesetMenuHndl, command, false);
  if (!single) return;
  int16_t check = 1;
  if (id != -1) {
    if (Handle slug = GetTesselSlug()) {
      const Size size = GetHandleSize(slug);
      // Runs only over complete records: a slug of 112 bytes holds 8 + 2 * 52, so indexes 0 and 1
      // are read and a shorter tail would be ignored. Ids need not match positions; with ids 4, 9,
      // 7 in the slug, id 9 is found at index 1 and marks item 4.
      for (int32_t i = 0; kSetsHeader + (i + 1) * kSetSize <= size; ++i) {
        ulstylerec set{};
        ReadSet(reinterpret_cast<const uint8_t*>(*slug) + kSetsHeader + i * kSetSize, &set);
        if (set.rule.id == id) {
          check = int16_t(i + 3);
          break;
        }
      }
      DisposeHandle(slug);
    } else {
      // Without a slug there is nothing to search, so the id itself serves as the index: id 0
      // marks item 3.
      check = int16_t(id + 3);
    }
  }
  if (const uint16_t command = ad::adxmenu_3960(gULinesetMenuHndl, check))
    ad::adxmenu_3957(gULinesetMenuHndl, command, true);
}

int32_t addmenuitems_callback(void* record) {
  MenuRef m8 = HostMenu(record, 8), m12 = HostMenu(record, 12), m28 = HostMenu(record, 28),
          m60 = HostMenu(record, 60);
  // The menus and strings are looked up through the current resource file, so the plug-in's own
  // file is made current for the whole build and the previous one put back at the end.
  const int16_t previous = CurResFile();
  if (myadresfnum > 0) UseResFile(myadresfnum);

  uint16_t divider = 0;
  ad::adxmenu_3952(&divider);
  ad::adxmenu_3954(m28, divider);
  gUnderLineStyleMenuItem = AddItem(m28, 12);
  gULinesetMenuHndl = GetMenu(int16_t(20100 + language));
  if (gULinesetMenuHndl) {
    ad::adxmenu_3963(m28, gUnderLineStyleMenuItem, gULinesetMenuHndl);
    ad::adxmenu_3952(&gCustomULineMenuItem);
    SetMenuItemCommandID(gULinesetMenuHndl, 1, gCustomULineMenuItem);
    // The third item of the menu resource gets an id only so that it can be removed:
    // DeleteItemsFrom passes over items without one.
    uint16_t placeholder = 0;
    ad::adxmenu_3952(&placeholder);
    SetMenuItemCommandID(gULinesetMenuHndl, 3, placeholder);
    DeleteItemsFrom(gULinesetMenuHndl, 3);
    // A submenu is tied to its parent item by its menu id together with the command character 27
    // on that item, the Menu Manager's mark for a hierarchical item.
    SetMenuID(gULinesetMenuHndl, MenuID(gUnderLineStyleMenuItem));
    SetItemCmd(m28, ad::adxmenu_3959(m28, gUnderLineStyleMenuItem), kHasSubmenu);
    Handle sets = nullptr;
    if (ulstyle_loadsets(&sets) == 0 && sets) {
      AddUserULineStyleMenuItems(sets);
      DisposeHandle(sets);
    }
  }

  gMakeFractMenuItem = AddItem(m12, 2);
  gMakePriceMenuItem = AddItem(m12, 3);
  gRmvULineMenuItem = AddItem(m12, 10);

  gRemoveKernsMenuItem = AddItem(m8, 4);
  ad::adxmenu_3952(&divider);
  ad::adxmenu_3954(m8, divider);
  gLineCheckMenuItem = AddItem(m8, 5);
  ad::adxmenu_3950(&gLineCheckMenuHndl);
  if (gLineCheckMenuHndl) {
    gOptionsLineCheckMenuItem = AddItem(gLineCheckMenuHndl, 6);
    gFirstLineCheckMenuItem = AddItem(gLineCheckMenuHndl, 7);
    gNextLineCheckMenuItem = AddItem(gLineCheckMenuHndl, 8);
    ad::adxmenu_3963(m8, gLineCheckMenuItem, gLineCheckMenuHndl);
    if (MenuRef templ = GetMenu(int16_t(20000 + language))) {
      // The position in the menu just built is used to look up the shortcut in the resource, so
      // the items added above must keep the same order as that resource.
      const int16_t next = ad::adxmenu_3959(gLineCheckMenuHndl, gNextLineCheckMenuItem);
      CharParameter key = 0;
      GetItemCmd(templ, next, &key);
      SetItemCmd(gLineCheckMenuHndl, next, key);
      ReleaseMenuResource(templ);
    }
  }

  gULineStyleMenuItem = AddItem(m60, 11);
  gConvertULinesMenuItem = AddItem(m8, 27);
  UseResFile(previous);
  return 0;
}

int32_t updatemenuitems_callback(void*) {
  MenuRef m8 = ad::adxmenu_3966(), m12 = ad::adxmenu_3967(), m28 = ad::adxmenu_3977(), m60 = ad::adxmenu_3969();
  int32_t box = 0;
  ad::adbox_217(&box);
  uint8_t kind = 0, shape = 0;
  if (box) ad::adadbox_2494(box, &kind, &shape);
  int16_t doc = -1;
  ad::addoc_507(&doc);
  // Forgetting the document when none is open forces a rebuild of the style submenu for the next
  // one, even if it comes back under the same number.
  if (doc < 0) svddoc = -1;
  const int16_t tool = ad::adsystem_1886();

  bool kerned = false, fraction = false, price = false, underlined = false, range = false;
  // The text commands are considered only with an open document, a box of kind 3 and tool 1.
  // Otherwise the flags keep their false values and the items are disabled at the end.
  if (doc >= 0 && kind == 3 && tool == 1) {
    Handle text = nullptr;
    int32_t s = 0, e = 0, length = 0;
    ad::adgetsettext_849(box, &text, &s, &e, &length);
    range = s < e;
    if (!text || length == 0) {
      Enable(m28, gUnderLineStyleMenuItem, false);
      Enable(m12, gRmvULineMenuItem, false);
      CheckUlineMenu(false, 0);
    } else {
      kerned = SelectionKerned(box, text, s, e);
      Boolean slash = false, radix = false;
      int32_t slashPos = -1, radixPos = -1;
      if (SearchSlashRadix(&slash, &radix, &slashPos, &radixPos) == 0)
        ValidFractCent(&slash, &radix, &slashPos, &radixPos);
      fraction = slash;
      price = radix;
      // Only the low six bits count: a shape of 0x42 gives 2 and turns the underline items off,
      // while 0x45 gives 5 and lets them be examined.
      const uint8_t code = shape & 0x3F;
      if (code >= 1 && code <= 4) {
        Enable(m28, gUnderLineStyleMenuItem, false);
        Enable(m12, gRmvULineMenuItem, false);
      } else {
        underlined = IsUline(text, s, e, length);
        Enable(m12, gRmvULineMenuItem, underlined);
        if (IsRasterized(box)) {
          Enable(m28, gUnderLineStyleMenuItem, true);
          int32_t id = 0;
          const Boolean single = IsUlineSelected(text, s, e, length, &id);
          CheckUlineMenu(single, id);
        }
      }
    }
    Enable(gLineCheckMenuHndl, gFirstLineCheckMenuItem, true);
    Enable(gLineCheckMenuHndl, gNextLineCheckMenuItem, true);
    if (doc != svddoc) {
      svddoc = doc;
      Handle sets = nullptr;
      if (ulstyle_loadsets(&sets) == 0 && sets) {
        updateulinemenus(sets);
        DisposeHandle(sets);
      }
    }
  } else {
    Enable(gLineCheckMenuHndl, gFirstLineCheckMenuItem, false);
    Enable(gLineCheckMenuHndl, gNextLineCheckMenuItem, false);
  }
  Enable(m60, gULineStyleMenuItem, doc >= 0);
  Enable(m8, gConvertULinesMenuItem, doc >= 0);
  if (!IsRasterized(box)) {
    Enable(m28, gUnderLineStyleMenuItem, false);
    Enable(m12, gRmvULineMenuItem, false);
    fraction = price = false;
  } else {
    // Has the last word over the earlier setting: removal needs a selection of at least one
    // character, not just a point inside an underline.
    Enable(m12, gRmvULineMenuItem, underlined && range);
  }
  Enable(m12, gMakeFractMenuItem, fraction);
  Enable(m12, gMakePriceMenuItem, price);
  Enable(m8, gRemoveKernsMenuItem, kerned);
  return 0;
}

int32_t handlecommand_callback(void* record) {
  const uint16_t command = static_cast<adhandlecommandrec*>(record)->command;
  if (command == kPasteCommand) HandlePasteMenuItem();
  // Ids that were never assigned are 0, so a zero command would match the first of them below.
  if (!command) return 0;
  int32_t index = 0;
  if (command == gRemoveKernsMenuItem) {
    HandleRemManualKernMenuItem();
  } else if (command == gMakeFractMenuItem) {
    makefraction();
  } else if (command == gMakePriceMenuItem) {
    makeprice();
  } else if (command == gOptionsLineCheckMenuItem) {
    int32_t result = 1;
    ad::adfdcore_2082(basecbcode + 1, 0, &result);
  } else if (command == gFirstLineCheckMenuItem) {
    checkbadlines(1, nullptr);
  } else if (command == gNextLineCheckMenuItem) {
    EventRecord event{};
    ad::adapplication_142(&event);
    const bool key = event.what == keyDown || event.what == autoKey;
    if (key) HiliteMenu(9);
    checkbadlines(0, nullptr);
    if (key) HiliteMenu(9);
  } else if (command == gRmvULineMenuItem) {
    OpenUndo();
    removeunderline();
    CloseUndo();
  } else if (command == gULineStyleMenuItem) {
    Handle sets = nullptr;
    if (ulstyle_loadsets(&sets) == 0 && sets) {
      // Starts at 1 so that nothing is saved or rewritten unless the dialog answers 2.
      int32_t result = 1;
      ad::adfdcore_2082(basecbcode + 2, ADWord(sets), &result);
      if (result == 2) {
        updateulinemenus(sets);
        // The sets are saved before the walk over the stories, because updateunderstyles receives
        // only a box and not this handle.
        ulstyle_savesets(sets);
        ad::adcursor_427(-1);
        if (ad::adsystem_1886() != 1) ad::adsystem_1881(1);
        ad::adtext_1994(1, 1, numsprds(), &updateunderstyles, 3);
        ad::adcursor_427(0);
      }
    }
    if (sets) DisposeHandle(sets);
  } else if (command == gConvertULinesMenuItem) {
    HandleConvertOldULineMenuItem();
  } else if (command == gCustomULineMenuItem) {
    ulinedialogstate state;
    ad::admemory_1028(&state, int32_t(sizeof state));
    int32_t box = 0;
    ad::adbox_217(&box);
    // With runs in the selection the dialog starts from their combined rule in mode 1; a null list
    // means a new underline from the default rule in mode 0. The list stays in the global until
    // the rule has been applied, then is freed and cleared whatever the answer.
    gunderlinelist = getruleinfo2(box);
    if (gunderlinelist) {
      determinediff(gunderlinelist, &state.set.rule);
      state.mode = 1;
    } else {
      state.set.rule = defaultrule;
      state.mode = 0;
    }
    int32_t result = 1;
    ad::adfdcore_2082(basecbcode + 3, ADWord(&state), &result);
    if (result == 2) {
      OpenUndo();
      dounderline2(&state.set.rule);
      CloseUndo();
    }
    disposelinkedunderlist(gunderlinelist);
    gunderlinelist = nullptr;
  } else if (isulinemenuitem(command, &index)) {
    int32_t box = 0, s = 0, e = 0, length = 0;
    Handle text = nullptr;
    if (CurrentText(&box, &text, &s, &e, &length) && s < e) {
      OpenUndo();
      Handle sets = nullptr;
      ulstylerec set{};
      // The checks run left to right, so a set is read only from a handle that loaded. The handle
      // and the undo step are both closed below, even when no set is found.
      if (ulstyle_loadsets(&sets) == 0 && sets && ulstyle_getsetbyindex(sets, index, &set) == 0) {
        dounderline2(&set.rule);
        fedrawall();
      }
      if (sets) DisposeHandle(sets);
      CloseUndo();
    }
  }
  return 0;
}
