// Dialogs with a tree-table control for the controls' tests: a modeless
// dialog whose item 1 is a 400 x 200 list at (20, 20) and item 2 a static
// text, served by an owner that hands every message to its procedure.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "ShellKit.h"
#include "carbonlite/Events.h"
#include "glue/HostFunctions.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/WAPCB.h"
#include "xmlweave/WAPControl.h"

namespace xmltest {

inline constexpr int32_t kTreeDialog = 410;
inline constexpr int kListTop = 20, kListLeft = 20, kListBottom = 220, kListRight = 420;

struct TreeOwner : WAPCB {
  long Proc(fdwapparamrec* r) {
    seen.push_back(r->message);
    if (r->message == kWAPCreate) reinterpret_cast<fdcreaterec*>(r->value)->resourceid = kTreeDialog;
    return 0;
  }
  std::vector<int32_t> seen;
};

class ControlTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start(options_).setUp());
    AddTestResource(FourCC("DLOG"), kTreeDialog, BE16(40) + BE16(40) + BE16(340) + BE16(540) + PStr("Tree"));
    AddTestResource(FourCC("DITL"), kTreeDialog,
                    BE16(2) + BE16(0) + BE16(kListTop) + BE16(kListLeft) + BE16(kListBottom) + BE16(kListRight) +
                        PStr("") + BE16(8) + BE16(250) + BE16(20) + BE16(270) + BE16(200) + PStr("Text"));
  }
  void TearDown() override {
    for (auto& d : vfhost::dialogs().all())
      if (d->open) vfhost::dialogs().close(d->id);
    ShellTest::TearDown();
  }
  // Opens the dialog with a tree control of the style: a tree column and a
  // selectable text column (the default cell, id 1).
  vfhost::Dialog& Open(long style, short rowHeight = 16) {
    CFDTreeCtrl& tree = tree_;
    tree.TVCreate(0, 1, rowHeight, style, style & CFDTreeCtrl::kSplitBar ? 2 : -1);
    long index = 0;
    tree.AppendNewColumn(kCellTree, 0, 0, kBaseRowStart, index, nullptr, 0, 0, 0);
    tree.AppendNewColumn(kCellString, kCellSelectable, 0, kBaseRowStart, index, nullptr, 0, 0, 0);
    fdlgid id = 0;
    owner_.CreateWAP(2, static_cast<WAPProc>(&TreeOwner::Proc), nullptr, &id, &tree);
    vfhost::Dialog* d = vfhost::dialogs().find(id);
    EXPECT_NE(d, nullptr);
    return *d;
  }
  static vfhost::DialogItem& ListOf(vfhost::Dialog& d) { return *d.item(1); }
  static CGrafPtr PortOf(vfhost::Dialog& d) { return GetWindowPort(vfhost::dialogs().windowOf(d)); }
  // The row shown on each line of the list.
  static std::vector<TCRow*> Lines(CFDTreeCtrl& tree) {
    std::vector<TCRow*> out;
    int32_t n = 0;
    ad::adfdcore_2084(tree.mDialog);
    ad::adfdctllst_2211(tree.GetControlItemID(), &n);
    ad::adfdcore_2085(0);
    for (int32_t i = 0; i < n; ++i) out.push_back(tree.GetRowData(i));
    return out;
  }
  static void SetText(TCRow* row, long cell, const std::string& text) {
    Str255 s;
    cl::PSet(s, text);
    row->SetColumnData(cell, reinterpret_cast<long*>(s));
  }
  // Names of the calls since a mark that are not the bracket.
  std::vector<std::string> Calls(size_t mark) {
    std::vector<std::string> out;
    for (const std::string& n : log().names(mark))
      if (n.rfind("adfdcore 2084", 0) && n.rfind("adfdcore 2085", 0)) out.push_back(n);
    return out;
  }

  vfhost::LoadOptions options_;
  TreeOwner owner_;
  // Outlives the dialogs, which TearDown closes.
  CFDTreeCtrl tree_;
};

}  // namespace xmltest
