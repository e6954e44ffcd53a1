// vfhost's menus: the host menus by host menu id (carbonlite menus made on
// first use), command ids, the file types plug-ins register and the
// dialog font switches. The events: addItems fires 7 with the host menu ids
// 1 (at 16), 2 (at 56), 3 (at 60 and at 8), 5 (at 12), 6 (at 28) and 4,
// the Window menu (at 76); update fires 8, command fires 618. Menu 7 is
// the font-size menu (adxmenu 3980).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "carbonlite/Menus.h"

namespace vfhost {

struct FileTypeRegistration {
  OSType type = 0, creator = 0;
  std::string name;  // Mac Roman
  int32_t flags = 0;
  int via = 0;  // 4062 or 550
};

class Menus {
 public:
  // The host menu of an id (made on first use, titled "Menu <id>").
  MenuRef menu(int32_t hostMenuId);
  int32_t addItems();
  int32_t update();
  int32_t command(uint16_t id);
  uint8_t lastCancel = 0;  // the cancel byte the last command's handlers left
  // The item of a command in a host menu (1-based), 0 for none.
  int16_t itemOf(MenuRef menu, uint16_t command) const;
  std::string text(MenuRef menu, uint16_t command) const;
  // The submenu the item of a command opens (3963), null for none.
  MenuRef submenuOf(MenuRef menu, uint16_t command) const;
  std::map<std::pair<MenuRef, uint16_t>, MenuRef> submenus;

  std::vector<FileTypeRegistration> fileTypes;
  std::map<OSType, std::string> suffixes;  // by 734
  uint16_t nextCommand = 1000;
  std::vector<int16_t> smallFontSwitches;  // 486 calls
  int16_t dialogFont = 3;                  // what 483 answers
  int32_t currentProject = 0;              // what 4722 writes (0 leaves the caller's value)

 private:
  std::map<int32_t, MenuRef> menus_;
};

Menus& menus();

}  // namespace vfhost
