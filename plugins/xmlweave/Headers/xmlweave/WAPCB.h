// Dialogs handled by member functions: every dialog and tab of the plug-in
// carries a WAPItem as its reference value and is served by the one
// procedure WAPCB::WAPCallback, registered under WAPCBCode.
#pragma once

#include <cstdint>

#include "glue/Records/Filter.h"

class CFDTreeCtrl;
class WAPCB;

using fdlgid = int32_t;
using WAPProc = long (WAPCB::*)(fdwapparamrec*);

class WAPCB {
 public:
  virtual void WAPClosing() {}

  // Mode 1 modal (result stored through `result` when given), 2 modeless and
  // 3 window (the dialog id stored through `dialog` when given); any other
  // mode creates nothing.
  void CreateWAP(int16_t mode, WAPProc proc, long* result, fdlgid* dialog, CFDTreeCtrl* tree);
  // Adds a tab to the tabbed dialog the host asked with; the host's result.
  int32_t AddTab(long tabRecord, WAPProc proc, CFDTreeCtrl* tree);

  static int32_t WAPCallback(fdwapparamrec* rec);

 protected:
  ~WAPCB() = default;
};

class WAPItem {
 public:
  using CloseProc = void (*)(long, long);

  WAPItem(WAPCB* owner, WAPProc proc, CFDTreeCtrl* tree)
      : mOwner(owner), mProc(proc), mTreeCtrl(tree) {}

  // The item of the dialog whose message is being handled, or null.
  static WAPItem* GetCurrentWAPItem();
  static bool SetCurrentTreeControl(CFDTreeCtrl* tree);
  CFDTreeCtrl* GetTreeControl() const { return mTreeCtrl; }
  void SetCloseProc(CloseProc proc, long data1, long data2) {
    mCloseProc = proc;
    mCloseData1 = data1;
    mCloseData2 = data2;
  }
  void CallCloseProc() { mCloseProc(mCloseData1, mCloseData2); }
  long CallWAP(fdwapparamrec* rec);

  WAPCB* mOwner;
  WAPProc mProc;
  CFDTreeCtrl* mTreeCtrl;
  CloseProc mCloseProc = nullptr;
  long mCloseData1 = 0, mCloseData2 = 0;
};

inline constexpr int32_t kWAPCreate = int32_t(0x80000000u);
inline constexpr int32_t kWAPDispose = 0x48000000;
