// The plug-in's items in the host's menus and its file types, popup
// (context) menus, and the hook long loops give time through.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/Menus.h"
#include "glue/Records/Menu.h"
#include "support/ArrayOfPtrsTo.h"
#include "xmlweave/CBList.h"

class U16String;

class MenuAPI final : public AddMenuItem,
                public UpdateMenuItem,
                public HandleMenuItem,
                public OpenPalette,
                public Deactivate,
                public Idle {
 public:
  MenuAPI() = default;
  ~MenuAPI() = default;

  // Registers 'XMLF' and 'XMTF' (or 'TEXT' before host version 5) in the
  // current language; the last registration's result.
  int32_t SetupCB(adsetuprec* record);

  int32_t ADAddMenuItem(adaddmenuitemsrec* record) override;
  int32_t ADUpdateMenuItem(adupdatemenuitemsrec* record) override;
  int32_t ADHandleCommand(adhandlecommandrec* record) override;
  int32_t ADOpenPalette(advoidrec*) override { return 0; }
  int32_t ADDeactivate(advoidrec*) override { return 0; }
  int32_t ADIdle(adidlerec*) override { return 0; }

  uint16_t GetNewContentMenuItem() const { return mNewCommand; }
  MenuRef GetNewMenuHandle() const { return mNewMenu; }
  uint16_t GetRulesCommand() const { return mRulesCommand; }
  uint16_t GetHighlightCommand() const { return mHighlightCommand; }

 private:
  MenuRef mNewMenu = nullptr;
  MenuRef mRulesMenu = nullptr;
  MenuRef mHighlightMenu = nullptr;
  uint16_t mNewCommand = 0;
  uint16_t mRulesCommand = 0;
  uint16_t mHighlightCommand = 0;
};

// One Menu Manager menu used as a popup: rows from 0 (item r + 1), a 32-bit
// value per row, attached submenus and the choice of its last display.
class DPopup {
 public:
  DPopup(int16_t menuId, uint8_t fromResource, uint8_t smallFont, uint8_t setMenuId, uint16_t newMenuId);
  ~DPopup();
  DPopup(const DPopup&) = delete;
  DPopup& operator=(const DPopup&) = delete;

  void Init();
  // after: -2 the top, -3 the end, r (-1 to count - 1) after row r. The new
  // row.
  int16_t InsertMenuItem(const unsigned char& text, int16_t after);
  int16_t InsertMenuItem(const U16String& text, int16_t after);
  int16_t InsertSeparator(int16_t after);
  bool AttachHierMenu(const DPopup& submenu, int16_t row);
  int16_t EnableMenuItem(int16_t row, uint8_t enable);
  bool GetAuxData(int16_t row, long* value) const;
  void SetAuxData(int16_t row, long value);
  // Shows the menu at the global point; the popup chosen in (this one or a
  // directly attached submenu), null when dismissed.
  DPopup* DisplayPopup(int16_t h, int16_t v);
  int16_t GetRowCount() const { return int16_t(CountMenuItems(mMenu)); }
  int16_t GetMenuId() const { return int16_t(mMenuId); }
  DPopup* GetSelectPopup() const { return mSelectPopup; }
  int16_t GetSelection() const { return int16_t(mSelection < 0 ? -mSelection : mSelection); }
  int16_t GetChosenRow() const { return mSelection; }
  MenuRef GetMenu() const { return mMenu; }

  static int16_t AllocatePopupMenuId();

 private:
  bool IsRow(int16_t row) const { return row >= 0 && row < GetRowCount(); }
  int16_t Insert(const unsigned char* text, int16_t after);
  void InsertAuxData(int16_t row);

  MenuRef mMenu = nullptr;
  std::vector<long> mAuxData;
  ArrayOfPtrsTo<DPopup>* mSubmenus = nullptr;
  int32_t mMenuId = 0;
  DPopup* mSelectPopup = nullptr;
  int16_t mSelection = -1;
  bool mSmallFont = true;
  bool mFromResource = false;
  bool mMenuIdSet = false;
};

extern int16_t gNextPopupMenuId;

// Long loops give time to the system here; it does nothing (inline: a
// read's walks call it for each of a million items).
inline void ResponseOnIdle() {}
