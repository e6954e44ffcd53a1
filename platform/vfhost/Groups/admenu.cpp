// Menus, command ids, file types, the current project and the dialog
// font: the host side of the plug-ins' menus; the menu rebuilds plug-ins
// ask for, recorded in the model.
#include <cstring>
#include <string>

#include "carbonlite/TextUtils.h"
#include "glue/Records/Menu.h"
#include "vfhost/HostFn.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"

namespace vfhost {

// Never destroyed: the host menus live as long as the process.
Menus& menus() {
  static Menus* m = new Menus;
  return *m;
}
Menus& Host::menus() { return vfhost::menus(); }

MenuRef Menus::menu(int32_t hostMenuId) {
  auto it = menus_.find(hostMenuId);
  if (it != menus_.end()) return it->second;
  std::string title = "Menu " + std::to_string(hostMenuId);
  Str255 p;
  p[0] = uint8_t(title.size());
  title.copy(reinterpret_cast<char*>(p + 1), title.size());
  return menus_[hostMenuId] = NewMenu(MenuID(hostMenuId), p);
}

int32_t Menus::addItems() {
  adaddmenuitemsrec r{};
  r.viewmenu = 1;
  r.newmenu = 2;
  r.utilitiesmenu = 3;
  r.utilitiesmenuid = 3;
  r.windowmenu = 4;
  const int32_t at12 = 5, at28 = 6;
  std::memcpy(r.host12, &at12, 4);
  std::memcpy(r.host20 + 8, &at28, 4);
  return host().fire(ADCB_ADDMENUITEMS, &r);
}

int32_t Menus::update() {
  adupdatemenuitemsrec r{};
  return host().fire(ADCB_UPDATEMENUITEMS, &r);
}

int32_t Menus::command(uint16_t id) {
  // The host's record goes on past the glue's view of it: the cancel byte
  // at byte 12, which a plug-in sets to stop the command.
  struct {
    adhandlecommandrec r;
    uint8_t cancel;
    uint8_t pad[3];
  } rec{};
  rec.r.command = id;
  // The header is rewritten per call; the command stays.
  const int32_t result = host().fire(ADCB_HANDLECOMMAND, &rec);
  lastCancel = rec.cancel;
  return result;
}

int16_t Menus::itemOf(MenuRef m, uint16_t command) const {
  MenuItemIndex item = 0;
  return GetIndMenuItemWithCommandID(m, command, 1, nullptr, &item) == noErr ? int16_t(item) : 0;
}

std::string Menus::text(MenuRef m, uint16_t command) const {
  Str255 t;
  GetMenuItemText(m, itemOf(m, command), t);
  return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

MenuRef Menus::submenuOf(MenuRef m, uint16_t command) const {
  auto it = submenus.find({m, command});
  return it == submenus.end() ? nullptr : it->second;
}

}  // namespace vfhost

using vfhost::menus;

VF_HOSTFN(admenu, 3965)(int32_t hostMenuId) { return hostMenuId > 0 ? menus().menu(hostMenuId) : nullptr; }

VF_HOSTFN(adxmenu, 3952)(uint16_t* command) {
  *command = menus().nextCommand++;
  return 0;
}

VF_HOSTFN(adxmenu, 3953)(MenuRef menu, uint16_t command, const uint8_t* text) {
  if (!menu || !text) return int32_t(paramErr);
  // The host takes the text as it is, metacharacters included.
  const Str255 placeholder = {1, 'x'};
  AppendMenu(menu, placeholder);
  const uint16_t n = CountMenuItems(menu);
  SetMenuItemText(menu, int16_t(n), text);
  SetMenuItemCommandID(menu, n, command);
  return 0;
}

VF_HOSTFN(adxmenu, 3957)(MenuRef menu, uint16_t command, Boolean check) {
  int16_t item = menus().itemOf(menu, command);
  if (!item) return int32_t(paramErr);
  CheckMenuItem(menu, item, check);
  return 0;
}

VF_HOSTFN(adxmenu, 3959)(MenuRef menu, uint16_t command) { return menus().itemOf(menu, command); }

VF_HOSTFN(adxmenu, 3960)(MenuRef menu, int16_t item) {
  MenuCommand c = 0;
  return GetMenuItemCommandID(menu, MenuItemIndex(item), &c) == noErr ? uint16_t(c) : uint16_t(0);
}

VF_HOSTFN(adxmenu, 4018)(MenuRef menu, uint16_t command, const uint8_t* text) {
  int16_t item = menus().itemOf(menu, command);
  if (!item || !text) return int32_t(paramErr);
  SetMenuItemText(menu, item, text);
  return 0;
}

VF_HOSTFN(adxmenu, 4938)(MenuRef menu, uint16_t command, Boolean enable) {
  int16_t item = menus().itemOf(menu, command);
  if (!item) return int32_t(paramErr);
  if (enable)
    EnableMenuItem(menu, MenuItemIndex(item));
  else
    DisableMenuItem(menu, MenuItemIndex(item));
  return 0;
}

VF_HOSTFN(addoc, 4062)(OSType fileType, OSType creator, const uint8_t* name, int32_t flags, int32_t) {
  menus().fileTypes.push_back({fileType, creator, name ? std::string(cl::PView(name)) : std::string(), flags, 4062});
  return 0;
}

VF_HOSTFN(addoc, 550)(OSType fileType, OSType creator, const uint8_t* name, int32_t) {
  menus().fileTypes.push_back({fileType, creator, name ? std::string(cl::PView(name)) : std::string(), 0, 550});
  return 0;
}

// The host's alert filter: it handles no event itself.
VF_HOSTFN(adfilter, 737)(void*, void*, int16_t*) { return false; }

VF_HOSTFN(adproject, 4722)(int32_t* project) {
  if (menus().currentProject) *project = menus().currentProject;
  return 0;
}

VF_HOSTFN(addialog, 483)() { return menus().dialogFont; }

VF_HOSTFN(addialog, 486)(int16_t on) {
  menus().smallFontSwitches.push_back(on);
  return 0;
}

VF_HOSTFN(admenu, 1031)(int32_t which) {
  vfhost::model().colourMenuRebuilds.push_back(which);
  return 0;
}

VF_HOSTFN(admenu, 1032)(int32_t document) {
  vfhost::model().styleMenuRebuilds.push_back(document);
  return 0;
}

VF_HOSTFN(adxmenu, 3950)(MenuRef* menu) {
  if (!menu) return int32_t(paramErr);
  static const Str255 kNoTitle = {0};
  *menu = NewMenu(0, kNoTitle);  // lives as long as the host menus
  return 0;
}

VF_HOSTFN(adxmenu, 3954)(MenuRef menu, uint16_t command) {
  if (!menu) return int32_t(paramErr);
  static const Str255 kDivider = {1, '-'};
  AppendMenu(menu, kDivider);
  SetMenuItemCommandID(menu, CountMenuItems(menu), command);
  return 0;
}

VF_HOSTFN(adxmenu, 3963)(MenuRef menu, uint16_t command, MenuRef submenu) {
  const int16_t item = menus().itemOf(menu, command);
  if (!item || !submenu) return int32_t(paramErr);
  SetMenuItemHierarchicalID(menu, MenuItemIndex(item), GetMenuID(submenu));
  menus().submenus[{menu, command}] = submenu;
  return 0;
}

VF_HOSTFN(adxmenu, 4828)(MenuRef menu, uint16_t command) {
  const int16_t item = menus().itemOf(menu, command);
  if (!item) return int32_t(paramErr);
  DeleteMenuItem(menu, item);
  menus().submenus.erase({menu, command});
  return 0;
}

// The menus of the add-menus record, as update handlers ask for them.
VF_HOSTFN(adxmenu, 3966)() { return menus().menu(3); }
VF_HOSTFN(adxmenu, 3967)() { return menus().menu(5); }
VF_HOSTFN(adxmenu, 3969)() { return menus().menu(3); }
VF_HOSTFN(adxmenu, 3977)() { return menus().menu(6); }

VF_HOSTFN(adxmenu, 3980)() { return menus().menu(7); }
