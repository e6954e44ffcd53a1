/*
 * Keeps menus as records in memory, built by NewMenu or read from a MENU resource by GetMenu. A
 * menu lives until DisposeMenu, whether or not it is in the list that GetMenuHandle searches. Item
 * calls take numbers from 1 and go through ItemOf, which turns a bad number into null. Nothing is
 * drawn: PopUpMenuSelect logs its call and answers with the next scripted choice, and HiliteMenu
 * logs its id.
 */
#include "carbonlite/Menus.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"

struct OpaqueMenuRef {
  struct Item {
    std::string text;
    bool enabled = true, checked = false;
    MenuID hier = 0;
    MenuCommand command = 0;
    uint8_t modifiers = 0;
    uint8_t cmd = 0;  // key equivalent, or 0x1B for an item with a submenu
  };
  MenuID id = 0;
  std::string title;
  std::vector<Item> items;
  bool fromResource = false;
};

namespace {

// Menus made and not yet disposed. DisposeMenu deletes only what it finds here, so a pointer that
// has already left the set is ignored.
std::set<MenuRef>& Live() {
  static std::set<MenuRef> s;
  return s;
}
std::vector<MenuRef>& List() {
  static std::vector<MenuRef> l;
  return l;
}
// Choices for coming PopUpMenuSelect calls, as menu id and item, used up oldest first.
std::deque<std::pair<int16_t, int16_t>>& Script() {
  static std::deque<std::pair<int16_t, int16_t>> s;
  return s;
}
std::vector<cl::test::PopUpCall>& Calls() {
  static std::vector<cl::test::PopUpCall> c;
  return c;
}
int16_t gSysFont = 0, gSysSize = 12;
int32_t gLastSPExtra = -1;

// Null for a null menu or a number outside 1 to the item count. The pointer goes into the items
// vector, so inserting or deleting items ends its use.
OpaqueMenuRef::Item* ItemOf(MenuRef m, int item) {
  return m && item >= 1 && size_t(item) <= m->items.size() ? &m->items[size_t(item - 1)] : nullptr;
}

// One item's text without its metacharacters, and what they set.
OpaqueMenuRef::Item Parse(const std::string& text) {
  OpaqueMenuRef::Item it;
  // Only a text that is exactly "-" is a separator, and it can't be chosen. In a longer text the
  // hyphen is an ordinary character.
  if (text == "-") {
    it.text = "-";
    it.enabled = false;
    return it;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(') {
      it.enabled = false;
    } else if (c == '!' || c == '^' || c == '/' || c == '<') {
      // Skips the argument so that it doesn't end up in the text: "Cut/X" becomes the text "Cut"
      // with the key 'X'. A metacharacter at the very end has no argument, which is why the '/'
      // case tests i again.
      ++i;  // the character after the metacharacter is its argument
      if (c == '!') it.checked = true;
      if (c == '/' && i < text.size()) it.cmd = uint8_t(text[i]);
    } else {
      it.text += c;
    }
  }
  return it;
}

}  // namespace

MenuRef NewMenu(MenuID id, ConstStr255Param title) {
  auto* m = new OpaqueMenuRef;
  m->id = id;
  if (title) m->title.assign(reinterpret_cast<const char*>(title + 1), title[0]);
  Live().insert(m);
  return m;
}

namespace {

// The classic layout: id, width, height, definition id, filler, the enable
// flags and the title, then each item's text and its icon, key, mark and
// style bytes, a 0 byte after the last. Item texts are taken as they stand.
MenuRef ClassicMenu(const uint8_t* p, size_t n) {
  // The smallest menu is 14 fixed bytes, an empty title's length byte and the closing 0.
  if (n < 16) return nullptr;
  size_t at = 14;
  std::string title(reinterpret_cast<const char*>(p + at + 1), std::min<size_t>(p[at], n - at - 1));
  at += 1 + size_t(p[at]);
  std::vector<OpaqueMenuRef::Item> items;
  const uint32_t enable = uint32_t(p[10]) << 24 | uint32_t(p[11]) << 16 | uint32_t(p[12]) << 8 | p[13];
  while (at < n && p[at] != 0) {
    size_t len = p[at];
    // An item needs its length byte, its text and four attribute bytes inside the data; otherwise
    // the data is not in this layout.
    if (at + 1 + len + 4 > n) return nullptr;
    OpaqueMenuRef::Item it;
    it.text.assign(reinterpret_cast<const char*>(p + at + 1), len);
    size_t k = items.size() + 1;
    // Bit k of the flags belongs to item k, counted from 1, so flags of 0xFFFFFFFB have bit 2
    // clear and disable the second item. Items from 31 on are always enabled, which also keeps the
    // shift within 32 bits.
    it.enabled = k >= 31 || ((enable >> k) & 1);
    items.push_back(it);
    at += 1 + len + 4;
  }
  // The closing 0 must be the very last byte. This strict end is what lets GetMenu tell this
  // layout from its other one. NewMenu runs only after the test, so a refusal leaves no live menu
  // behind.
  if (at + 1 != n) return nullptr;
  MenuRef m = NewMenu(MenuID(int16_t(p[0] << 8 | p[1])), nullptr);
  m->title = title;
  m->fromResource = true;
  m->items = std::move(items);
  return m;
}

}  // namespace

// Makes a new menu at each call, so two calls with one id give two menus, each to be disposed. The
// classic layout is tried first. Failing that, the data is read as a 16-bit id, a title, a 16-bit
// item count and the item texts, with numbers big-endian and strings led by a length byte.
MenuRef GetMenu(int16_t resourceId) {
  Handle h = GetResource(FourCC("MENU"), resourceId);
  if (!h) return nullptr;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
  const size_t n = size_t(GetHandleSize(h));
  if (MenuRef m = ClassicMenu(p, n)) return m;
  size_t at = 0;
  // Both readers move `at` forward and answer false rather than read past the end.
  auto byte = [&](uint8_t& b) { return at < n ? (b = p[at++], true) : false; };
  auto pstr = [&](std::string& s) {
    uint8_t len = 0;
    if (!byte(len) || at + len > n) return false;
    s.assign(reinterpret_cast<const char*>(p + at), len);
    at += len;
    return true;
  };
  uint8_t hi = 0, lo = 0;
  std::string title;
  if (!byte(hi) || !byte(lo) || !pstr(title)) return nullptr;
  const MenuID id = MenuID(hi << 8 | lo);
  uint8_t ch = 0, cl = 0;
  if (!byte(ch) || !byte(cl)) return nullptr;
  MenuRef m = NewMenu(id, nullptr);
  m->title = title;
  m->fromResource = true;
  for (int k = 0, count = ch << 8 | cl; k < count; ++k) {
    std::string text;
    // Data that ends early keeps the items read so far. Unlike classic items, these texts go
    // through Parse, so their metacharacters take effect.
    if (!pstr(text)) break;
    m->items.push_back(Parse(text));
  }
  return m;
}

void DisposeMenu(MenuRef menu) {
  if (!menu || !Live().erase(menu)) return;
  // Leaves the list before the delete, since GetMenuHandle and DeleteMenu read the id of every
  // menu listed.
  std::erase(List(), menu);
  delete menu;
}

void ReleaseMenuResource(MenuRef menu) { DisposeMenu(menu); }

MenuID GetMenuID(MenuRef menu) { return menu ? menu->id : 0; }
void SetMenuID(MenuRef menu, MenuID id) {
  if (menu) menu->id = id;
}

void InsertMenu(MenuRef menu, MenuID) {
  // A menu already in the list keeps its place and isn't added twice.
  if (menu && std::find(List().begin(), List().end(), menu) == List().end()) List().push_back(menu);
}

// Takes the first menu with this id off the list only. The menu stays alive and still needs
// DisposeMenu.
void DeleteMenu(MenuID id) {
  auto& l = List();
  auto it = std::find_if(l.begin(), l.end(), [&](MenuRef m) { return m->id == id; });
  if (it != l.end()) l.erase(it);
}

MenuRef GetMenuHandle(MenuID id) {
  for (MenuRef m : List())
    if (m->id == id) return m;
  return nullptr;
}

void DrawMenuBar() {}
void CalcMenuSize(MenuRef) {}

uint16_t CountMenuItems(MenuRef menu) { return menu ? uint16_t(menu->items.size()) : 0; }

void InsertMenuItem(MenuRef menu, ConstStr255Param text, int16_t afterItem) {
  if (!menu || !text) return;
  // 0 inserts before the first item, and a number past the end appends.
  size_t at = size_t(std::clamp<int>(afterItem, 0, int(menu->items.size())));
  std::string all(reinterpret_cast<const char*>(text + 1), text[0]);
  size_t start = 0;
  for (;;) {
    // Each ';' starts another item: "Cut/X;Copy/C" adds two, in that order because `at` moves on
    // with each insertion. An empty text still adds one empty item.
    size_t semi = all.find(';', start);
    std::string one = all.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    menu->items.insert(menu->items.begin() + std::ptrdiff_t(at++), Parse(one));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
}

void AppendMenu(MenuRef menu, ConstStr255Param text) { InsertMenuItem(menu, text, int16_t(CountMenuItems(menu))); }

void DeleteMenuItem(MenuRef menu, int16_t item) {
  if (ItemOf(menu, item)) menu->items.erase(menu->items.begin() + (item - 1));
}

void GetMenuItemText(MenuRef menu, int16_t item, Str255 text) {
  text[0] = 0;
  if (auto* it = ItemOf(menu, item)) {
    // A Str255 holds at most 255 characters after its length byte, so longer texts are cut.
    size_t n = std::min<size_t>(it->text.size(), 255);
    text[0] = uint8_t(n);
    std::copy_n(it->text.begin(), n, text + 1);
  }
}

void SetMenuItemText(MenuRef menu, int16_t item, ConstStr255Param text) {
  // Takes the text as it stands, without Parse, so a '/' or '(' set here is shown rather than
  // obeyed.
  if (auto* it = ItemOf(menu, item)) it->text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
}

void EnableMenuItem(MenuRef menu, MenuItemIndex item) {
  if (auto* it = ItemOf(menu, item)) it->enabled = true;
}
void DisableMenuItem(MenuRef menu, MenuItemIndex item) {
  if (auto* it = ItemOf(menu, item)) it->enabled = false;
}
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item) {
  auto* it = ItemOf(menu, item);
  return it && it->enabled;
}

namespace {
// Runs f on the item, or answers menuItemNotFoundErr.
template <class F>
OSErr WithItem(MenuRef menu, int item, F f) {
  auto* it = ItemOf(menu, item);
  if (!it) return OSErr(menuItemNotFoundErr);
  f(*it);
  return noErr;
}
}  // namespace

OSErr SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID hierID) {
  return WithItem(menu, item, [&](auto& it) { it.hier = hierID; });
}
OSErr GetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID* hierID) {
  return WithItem(menu, item, [&](auto& it) { *hierID = it.hier; });
}
OSErr SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand command) {
  return WithItem(menu, item, [&](auto& it) { it.command = command; });
}
OSErr GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* command) {
  return WithItem(menu, item, [&](auto& it) { *command = it.command; });
}

OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand command, uint32_t index, MenuRef* outMenu,
                                     MenuItemIndex* outIndex) {
  if (!menu) return menuItemNotFoundErr;
  uint32_t seen = 0;
  for (size_t i = 0; i < menu->items.size(); ++i)
    if (menu->items[i].command == command && ++seen == std::max<uint32_t>(index, 1)) {
      if (outMenu) *outMenu = menu;
      if (outIndex) *outIndex = MenuItemIndex(i + 1);
      return noErr;
    }
  return menuItemNotFoundErr;
}

OSErr SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, uint8_t modifiers) {
  return WithItem(menu, item, [&](auto& it) { it.modifiers = modifiers; });
}
OSErr GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, uint8_t* modifiers) {
  return WithItem(menu, item, [&](auto& it) { *modifiers = it.modifiers; });
}

void CheckMenuItem(MenuRef menu, int16_t item, Boolean checked) {
  if (auto* it = ItemOf(menu, item)) it->checked = checked;
}
Boolean IsMenuItemChecked(MenuRef menu, int16_t item) {
  auto* it = ItemOf(menu, item);
  return it && it->checked;
}

void SetItemCmd(MenuRef menu, int16_t item, CharParameter cmdChar) {
  if (auto* it = ItemOf(menu, item)) it->cmd = uint8_t(cmdChar);
}
void GetItemCmd(MenuRef menu, int16_t item, CharParameter* cmdChar) {
  auto* it = ItemOf(menu, item);
  *cmdChar = it ? it->cmd : 0;
}

namespace {
std::vector<MenuID>& Hilites() {
  static std::vector<MenuID> h;
  return h;
}
}  // namespace

void HiliteMenu(MenuID menuID) { Hilites().push_back(menuID); }

int32_t PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t) {
  // Notes the system font and size in force during the call, which a caller may change just before
  // and restore just after.
  Calls().push_back({GetMenuID(menu), top, left, gSysFont, gSysSize});
  for (int16_t i = 1; i <= int16_t(CountMenuItems(menu)); ++i)
    Calls().back().enabled.push_back(IsMenuItemEnabled(menu, i));
  if (Script().empty()) return 0;
  auto [id, item] = Script().front();
  Script().pop_front();
  // Menu id in the high half, item in the low half: id 128 and item 3 give 0x00800003. The
  // uint16_t casts keep a negative id's sign bits from spreading. A scripted item of 0 means
  // nothing was chosen, yet still uses up its entry.
  return item ? int32_t(uint32_t(uint16_t(id)) << 16 | uint16_t(item)) : 0;
}

int16_t LMGetSysFontFam() { return gSysFont; }
void LMSetSysFontFam(int16_t family) { gSysFont = family; }
int16_t LMGetSysFontSize() { return gSysSize; }
void LMSetSysFontSize(int16_t size) { gSysSize = size; }
void LMSetLastSPExtra(int32_t value) { gLastSPExtra = value; }
int32_t LMGetLastSPExtra() { return gLastSPExtra; }

namespace cl::test {
void ScriptPopUp(int16_t menuId, int16_t item) { Script().push_back({menuId, item}); }
const std::vector<PopUpCall>& PopUpCalls() { return Calls(); }
int LiveMenus() { return int(Live().size()); }
const std::vector<MenuID>& HiliteMenuCalls() { return Hilites(); }
int MenusInList() { return int(List().size()); }
}  // namespace cl::test
