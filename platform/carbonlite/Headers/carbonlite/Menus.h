// Menu Manager: menu objects, 'MENU' resources and the menu list. There is
// no screen: PopUpMenuSelect answers what a test scripted
// (cl::test::ScriptPopUp), 0 when nothing is scripted. Items are numbered
// from 1.
//
// 'MENU' resources are in our own layout: i16 menu id, pstr title, u16
// count, then per item a pstr text (Menu Manager metacharacters allowed).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "carbonlite/MacTypes.h"

struct OpaqueMenuRef;
using MenuRef = OpaqueMenuRef*;
using MenuHandle = MenuRef;
using MenuID = int16_t;
using MenuItemIndex = uint16_t;
using MenuCommand = uint32_t;
using CharParameter = int16_t;

enum : uint8_t { kMenuNoModifiers = 0, kMenuShiftModifier = 1, kMenuOptionModifier = 2, kMenuControlModifier = 4, kMenuNoCommandModifier = 8 };
inline constexpr int16_t hierMenu = -1;

CL_API MenuRef NewMenu(MenuID id, ConstStr255Param title);
// A menu made from the 'MENU' resource of that id (resource chain); null
// when missing. Released with ReleaseMenuResource (the platform releases
// the menu's resource handle), made ones with DisposeMenu.
CL_API MenuRef GetMenu(int16_t resourceId);
CL_API void DisposeMenu(MenuRef menu);
CL_API void ReleaseMenuResource(MenuRef menu);
CL_API MenuID GetMenuID(MenuRef menu);
CL_API void SetMenuID(MenuRef menu, MenuID id);
// The menu list: beforeID -1 inserts as a hierarchical or popup menu.
CL_API void InsertMenu(MenuRef menu, MenuID beforeID);
CL_API void DeleteMenu(MenuID id);
CL_API MenuRef GetMenuHandle(MenuID id);
CL_API void DrawMenuBar();
CL_API void CalcMenuSize(MenuRef menu);

CL_API uint16_t CountMenuItems(MenuRef menu);
// Inserts the items the text names (';' separates items, a lone "-" is a
// separator, '(' disables, '!' marks, '^' icon, '/' command key and '<'
// style are read and dropped from the text) after item afterItem (0: at the
// top).
CL_API void InsertMenuItem(MenuRef menu, ConstStr255Param text, int16_t afterItem);
CL_API void AppendMenu(MenuRef menu, ConstStr255Param text);
CL_API void DeleteMenuItem(MenuRef menu, int16_t item);
CL_API void GetMenuItemText(MenuRef menu, int16_t item, Str255 text);
// The text as it is (no metacharacters).
CL_API void SetMenuItemText(MenuRef menu, int16_t item, ConstStr255Param text);
CL_API void EnableMenuItem(MenuRef menu, MenuItemIndex item);
CL_API void DisableMenuItem(MenuRef menu, MenuItemIndex item);
CL_API Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item);
CL_API OSErr SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID hierID);
CL_API OSErr GetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID* hierID);
CL_API OSErr SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand command);
CL_API OSErr GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* command);
// The first item of that command in the menu (and its submenus), or
// menuItemNotFoundErr.
CL_API OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand command, uint32_t index, MenuRef* outMenu,
                                            MenuItemIndex* outIndex);
CL_API OSErr SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, uint8_t modifiers);
CL_API OSErr GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, uint8_t* modifiers);
CL_API void CheckMenuItem(MenuRef menu, int16_t item, Boolean checked);
CL_API Boolean IsMenuItemChecked(MenuRef menu, int16_t item);
// The item's key equivalent ('/' in a template), 0x1B for an item that
// opens a submenu; 0 for none.
CL_API void SetItemCmd(MenuRef menu, int16_t item, CharParameter cmdChar);
CL_API void GetItemCmd(MenuRef menu, int16_t item, CharParameter* cmdChar);
// Nothing is drawn; every call is kept (cl::test::HiliteMenuCalls).
CL_API void HiliteMenu(MenuID menuID);

// (menu id << 16) | item of the choice, 0 when dismissed.
CL_API int32_t PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t popUpItem);

// The system font and size menus are drawn in, and the cached font metrics.
CL_API int16_t LMGetSysFontFam();
CL_API void LMSetSysFontFam(int16_t family);
CL_API int16_t LMGetSysFontSize();
CL_API void LMSetSysFontSize(int16_t size);
CL_API void LMSetLastSPExtra(int32_t value);
CL_API int32_t LMGetLastSPExtra();

inline constexpr OSStatus menuItemNotFoundErr = -5620;

namespace cl::test {
// The next PopUpMenuSelect answers (menu id, item); item 0 dismisses.
CL_API void ScriptPopUp(int16_t menuId, int16_t item);
struct PopUpCall {
  int16_t menuId, top, left;
  int16_t sysFont, sysSize;  // the system font while the menu was up
  std::vector<bool> enabled = {};  // the menu's items (from 1 at index 0) as shown
};
CL_API const std::vector<PopUpCall>& PopUpCalls();
// Menus alive (made or loaded, not yet disposed) and in the menu list.
CL_API int LiveMenus();
CL_API const std::vector<MenuID>& HiliteMenuCalls();
CL_API int MenusInList();
}  // namespace cl::test
