// The pieces of the tagging-rules dialogs beside DTDHint's procedures: the
// set dialog's icons and column ids, the answer of its tab pages, the
// progress window shown while the element tree is built, and the tree
// builder.
#pragma once

#include <cstdint>

#include "carbonlite/Quickdraw.h"
#include "xmlweave/ProgressDialog.h"

class CFDTreeCtrl;
class DTDItem;
class DTDTree;
class HintSet;
class TCRow;

// The set dialog's tree columns and the six icons of occurrences and
// connections (colour icons of the plug-in).
class EditHintUIData {
 public:
  EditHintUIData() = default;
  EditHintUIData(const EditHintUIData&) = delete;
  EditHintUIData& operator=(const EditHintUIData&) = delete;
  ~EditHintUIData() { DisposeIcons(); }
  void LoadIcons();
  void DisposeIcons();
  CIcon** Occurrence2IconHndl(uint8_t occurrence) const;
  CIcon** Connection2IconHndl(uint8_t connection) const;

  long treeColID = 0, occurColID = 0, elemColID = 0, sepColID = 0;
  long tagTypeColID = 0, tagContentColID = 0;  // not used by the set dialog
  CIcon** oneIcon = nullptr;
  CIcon** questionIcon = nullptr;
  CIcon** starIcon = nullptr;
  CIcon** plusIcon = nullptr;
  CIcon** orIcon = nullptr;
  CIcon** commaIcon = nullptr;
};

// A tab page's answer to the set dialog: the type pop-up's selection and
// the page to show.
struct EditHintTabMessage {
  int32_t popupSelection = -1;
  int32_t tabIndex = 0;
};

// The progress window of the tree build: the number of rows made so far.
class HintProgress : public ProgressDialog {
 public:
  HintProgress() = default;
  ~HintProgress() override = default;
  void SetState(long state) { mState = state; }
  long GetState() const { return mState; }
  uint8_t UpdateDialog(fdlgid* dialog) override;
  fdlgid createProgressDialog() override;
  long ProgressWAP(fdwapparamrec* rec);

 private:
  long mState = 0;
};

// Fills the tree control with the elements reachable from item; false when
// stopped (too many rows or the user's abort).
bool BuildHintsTreeView(DTDTree* tree, CFDTreeCtrl* control, DTDItem* item, TCRow* parent, uint8_t connection,
                        HintSet* set, EditHintUIData* ui);
bool AddItemToHintsTreeView(DTDTree* tree, CFDTreeCtrl* control, DTDItem* item, TCRow* parent, uint8_t connection,
                            HintSet* set, EditHintUIData* ui);

namespace HintsDialog {
// The set dialog's tree control while it is open (null otherwise).
CFDTreeCtrl* SetTreeControl();
inline constexpr long kMaxTreeRows = 8099;
}  // namespace HintsDialog
