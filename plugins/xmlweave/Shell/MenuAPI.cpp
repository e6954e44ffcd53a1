/*
 * Registers the plug-in's document kinds and three menu commands with the host, keeps those
 * commands up to date and carries them out, and wraps a Carbon pop-up menu. ADAddMenuItem stores
 * the menus and command ids that the update and command handlers use later, and both treat an id
 * of 0 as not installed. A DPopup counts its rows from 0 while the Menu Manager counts items from
 * 1, hence the + 1 in the calls. A list of long values runs parallel to the rows, and DisplayPopup
 * leaves the picked row in the popup that owned it.
 */
#include "xmlweave/MenuAPI.h"

#include <memory>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "xmlweave/DisplayDynamicContent.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/MainAD.h"

namespace {

constexpr int16_t kMenuTexts = 21000;

// The list id is the base plus the language: a langid of 3 reads list 21003. GetIndString leaves
// an empty string when the list or index does not exist.
void MenuText(Str255 out, int16_t index) { GetIndString(out, int16_t(kMenuTexts + langid), index); }

}  // namespace

int32_t MenuAPI::SetupCB(adsetuprec*) {
  Str255 name;
  if (MainAD::thisOne && MainAD::thisOne->GetHostVersion() >= 0x05000000u) {
    MenuText(name, 2);
    ad::addoc_4062(FourCC("XMLF"), PLUGINID_XML, name, 0x1000, 0);
    ad::adfilter_734(FourCC("XMLF"), reinterpret_cast<const uint8_t*>("\x03xml"), 0, nullptr);
    MenuText(name, 3);
    int32_t result = ad::addoc_4062(FourCC("XMTF"), PLUGINID_XML, name, 0x1000, 0);
    ad::adfilter_734(FourCC("XMTF"), reinterpret_cast<const uint8_t*>("\x03xmt"), 0, nullptr);
    return result;
  }
  MenuText(name, 2);
  return ad::addoc_550(FourCC("TEXT"), PLUGINID_XML, name, 0);
}

int32_t MenuAPI::ADAddMenuItem(adaddmenuitemsrec* record) {
  mNewMenu = ad::admenu_3965(record->newmenu);
  mRulesMenu = ad::admenu_3965(record->utilitiesmenu);
  mHighlightMenu = ad::admenu_3965(record->viewmenu);
  Str255 text;
  MenuText(text, 34);
  ad::adxmenu_3952(&mNewCommand);
  ad::adxmenu_3953(mNewMenu, mNewCommand, text);
  MenuItemIndex item = 0;
  if (GetIndMenuItemWithCommandID(mNewMenu, mNewCommand, 1, nullptr, &item) == noErr)
    SetMenuItemModifiers(mNewMenu, item, kMenuShiftModifier);
  MenuText(text, 16);
  ad::adxmenu_3952(&mRulesCommand);
  ad::adxmenu_3953(mRulesMenu, mRulesCommand, text);
  MenuText(text, 37);
  ad::adxmenu_3952(&mHighlightCommand);
  ad::adxmenu_3953(mHighlightMenu, mHighlightCommand, text);
  return 0;
}

int32_t MenuAPI::ADUpdateMenuItem(adupdatemenuitemsrec*) {
  uint8_t on = 0;
  DynamicContent::GetHiliteTagContent(on, 1);
  if (mHighlightCommand) ad::adxmenu_3957(mHighlightMenu, mHighlightCommand, on);
  if (mRulesCommand)
    ad::adxmenu_4938(mRulesMenu, mRulesCommand, DocList::thisOne && DocList::thisOne->GetCurrentDoc() ? 1 : 0);
  return 0;
}

// The new-workspace command runs the new-workspace dialog; the
// tagging-rules command edits the current workspace's rules. The answer
// stays 0 so that other handlers see every command.
int32_t MenuAPI::ADHandleCommand(adhandlecommandrec* record) {
  if (!record) return 0;
  if (mNewCommand && record->command == mNewCommand && DocList::thisOne) DocList::thisOne->NewDoc();
  if (mHighlightCommand && record->command == mHighlightCommand) {
    int32_t project = -1;
    ad::adproject_4722(&project);
    DynamicContent::SetHiliteTagContent(long(project));
    DisplayDynamicContent::RedrawVfd();
  }
  if (!mRulesCommand || record->command != mRulesCommand) return 0;
  Doc* doc = DocList::thisOne ? DocList::thisOne->GetCurrentDoc() : nullptr;
  if (!doc) return 0;
  // A workspace read without rules gets them for its DTD, and keeps them
  // only when the edit made a set: its file does not change otherwise.
  const bool fresh = !doc->GetDTDHint();
  if (fresh) {
    auto* rules = new DTDHint;
    rules->SetDTDTree(doc->GetDTD());
    doc->SetDTDHint(rules);
  }
  doc->GetDTDHint()->DoEdit(doc);
  // fresh was taken before the new set went in; asking GetDTDHint again at this point would find
  // the new one and could not tell the two cases apart.
  if (fresh && doc->GetDTDHint()->CountArrayItems() == 0) doc->SetDTDHint(nullptr);
  return 0;
}

int16_t gNextPopupMenuId = 30000;

// Hands out 30000 first, then 30001 and so on up to 32767, the top of int16_t: 2768 ids, none of
// which is taken back when a popup goes.
int16_t DPopup::AllocatePopupMenuId() { return gNextPopupMenuId++; }

// mMenuId keeps the id passed in even when newMenuId replaces it on the menu, so code that needs
// the live id asks GetMenuID.
DPopup::DPopup(int16_t menuId, uint8_t fromResource, uint8_t smallFont, uint8_t setMenuId, uint16_t newMenuId) {
  Init();
  mSmallFont = smallFont != 0;
  mMenuIdSet = setMenuId != 0;
  mMenuId = menuId;
  if (fromResource) {
    mMenu = ::GetMenu(menuId);
    mFromResource = mMenu != nullptr;
  } else {
    mMenu = NewMenu(menuId, reinterpret_cast<const unsigned char*>("\0"));
  }
  if (mMenu && setMenuId) SetMenuID(mMenu, MenuID(newMenuId));
  // hierMenu puts the menu in the menu list without a title in the bar; PopUpMenuSelect needs it
  // there, under its final id.
  if (mMenu) InsertMenu(mMenu, hierMenu);
  mAuxData.assign(size_t(GetRowCount()), 0);
  mSubmenus = new ArrayOfPtrsTo<DPopup>(0);
}

DPopup::~DPopup() {
  if (mMenu) {
    // The menu leaves the menu list before its memory goes, or the list would keep a dead handle.
    DeleteMenu(GetMenuID(mMenu));
    if (mFromResource)
      ReleaseMenuResource(mMenu);
    else
      DisposeMenu(mMenu);
  }
  delete mSubmenus;
}

void DPopup::Init() {
  mMenu = nullptr;
  mSelectPopup = nullptr;
  mSubmenus = nullptr;
  mMenuId = 0;
  mSelection = -1;
  mSmallFont = true;
  mFromResource = false;
  mMenuIdSet = false;
}

// Puts a row in and returns its index. An after of -2 means the top, -3 the end, otherwise the row
// to follow: after 1 gives row 2 and position 2, so the text goes in behind item 2 and becomes
// item 3.
int16_t DPopup::Insert(const unsigned char* text, int16_t after) {
  const int16_t n = GetRowCount();
  int16_t row, position;
  if (after == -2) {
    row = 0;
    position = 0;
  } else if (after == -3) {
    row = n;
    position = n;
  } else {
    row = int16_t(after + 1);
    position = row;
  }
  // Texts come from other plug-ins and the user: only a lone "-" is read
  // (a separator); any other text is set as it stands, so that ';', '(',
  // '<', '!', '/' or '^' in it neither split, disable nor style the row.
  static const unsigned char kSeparator[] = "\x01-";
  if (text[0] == 1 && text[1] == '-') {
    ::InsertMenuItem(mMenu, kSeparator, position);
  } else {
    static const unsigned char kPlaceholder[] = "\x01x";
    ::InsertMenuItem(mMenu, kPlaceholder, position);
    SetMenuItemText(mMenu, int16_t(position + 1), text);
  }
  InsertAuxData(row);
  return row;
}

void DPopup::InsertAuxData(int16_t row) {
  // A value is added only when the menu has exactly one row more than there are values: 3 values
  // and 4 rows pass, while a failed insertion leaves 3 and 3 and changes nothing.
  if (mAuxData.size() + 1 != size_t(GetRowCount())) return;
  if (size_t(row) >= mAuxData.size())
    mAuxData.push_back(0);
  else
    mAuxData.insert(mAuxData.begin() + row, 0);
}

int16_t DPopup::InsertMenuItem(const unsigned char& text, int16_t after) { return Insert(&text, after); }

// The string's 8-bit text, as a length-byte string.
int16_t DPopup::InsertMenuItem(const U16String& text, int16_t after) {
  if (text.OneByteData()) return Insert(reinterpret_cast<const unsigned char*>(text.GetString()), after);
  // The converted copy lives until Insert has returned; if there is none, the row gets a zero
  // length byte and so an empty text.
  std::unique_ptr<uint16_t[]> bytes(text.GetInEncoding(U16String::kDefault));
  const unsigned char none = 0;
  return Insert(bytes ? reinterpret_cast<const unsigned char*>(bytes.get()) : &none, after);
}

int16_t DPopup::InsertSeparator(int16_t after) {
  U16String dash(reinterpret_cast<const uint8_t*>("\x01-"), int16_t(U16String::kDefault));
  int16_t row = InsertMenuItem(dash, after);
  DisableMenuItem(mMenu, MenuItemIndex(row + 1));
  return row;
}

// Keeps a pointer to the submenu, not a copy, so the submenu has to live as long as this popup can
// be displayed. DisplayPopup recognises it by menu id, so the ids must differ.
bool DPopup::AttachHierMenu(const DPopup& submenu, int16_t row) {
  if (!IsRow(row)) return false;
  SetMenuItemHierarchicalID(mMenu, MenuItemIndex(row + 1), GetMenuID(submenu.mMenu));
  mSubmenus->AddArrayItem(const_cast<DPopup*>(&submenu));
  return true;
}

int16_t DPopup::EnableMenuItem(int16_t row, uint8_t enable) {
  if (IsRow(row)) {
    if (enable)
      ::EnableMenuItem(mMenu, MenuItemIndex(row + 1));
    else
      DisableMenuItem(mMenu, MenuItemIndex(row + 1));
  }
  return GetRowCount();
}

bool DPopup::GetAuxData(int16_t row, long* value) const {
  if (IsRow(row) && size_t(row) < mAuxData.size()) {
    *value = mAuxData[size_t(row)];
    return true;
  }
  *value = 0;
  return false;
}

void DPopup::SetAuxData(int16_t row, long value) {
  if (row >= 0 && size_t(row) < mAuxData.size()) mAuxData[size_t(row)] = value;
}

DPopup* DPopup::DisplayPopup(int16_t h, int16_t v) {
  mSelection = -1;
  GrafPtr port = nullptr;
  GetPort(&port);
  ad::adcursor_427(0);
  if (mSmallFont) {
    ad::addialog_486(1);
    CalcMenuSize(mMenu);
  }
  const int16_t dialogFont = ad::addialog_483();
  const int16_t oldFont = LMGetSysFontFam(), oldSize = LMGetSysFontSize();
  LMSetSysFontFam(dialogFont);
  if (mSmallFont) LMSetSysFontSize(9);
  // -1 makes the Font Manager drop its cached font, so that the new system font takes effect.
  LMSetLastSPExtra(-1);
  const int32_t choice = PopUpMenuSelect(mMenu, v, h, 0);
  DPopup* chosen = nullptr;
  if (choice > 0) {
    // The high word is the menu id and the low word the item: 0x75300003 is menu 30000, item 3,
    // thus row 2.
    const MenuID id = MenuID(choice >> 16);
    const int16_t row = int16_t((choice & 0xFFFF) - 1);
    if (id == GetMenuID(mMenu)) {
      chosen = this;
    } else {
      // Only submenus attached directly to this popup are searched; a pick in a deeper one gives
      // null.
      for (DPopup* s = mSubmenus->GetFirst(); s && !chosen; s = mSubmenus->GetNext())
        if (GetMenuID(s->mMenu) == id) chosen = s;
    }
    if (chosen) chosen->mSelection = row;
  }
  LMSetSysFontSize(oldSize);
  LMSetSysFontFam(oldFont);
  LMSetLastSPExtra(-1);
  DrawMenuBar();
  if (mSmallFont) {
    ad::addialog_486(0);
    CalcMenuSize(mMenu);
  }
  SetPort(port);
  mSelectPopup = chosen;
  return chosen;
}
