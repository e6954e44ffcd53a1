// The new-workspace dialog: the templates of the template folder in a list,
// and in its XML tab the chosen template's DTD, root element and rule sets
// (for the custom template a DTD file and a root element the user picks).
#pragma once

#include <cstdint>
#include <memory>

#include "carbonlite/Menus.h"
#include "xmlweave/WAPCB.h"

class DTDHint;
class DTDTree;
class TemplateFileInfo;

class NewOstrelDocInfo : public WAPCB {
 public:
  static constexpr long TAB_XML_INDX = 0;
  enum : int16_t { kDialogID = 22600, kXMLTabID = 22500 };

  NewOstrelDocInfo();
  NewOstrelDocInfo(const NewOstrelDocInfo&) = delete;
  NewOstrelDocInfo& operator=(const NewOstrelDocInfo&) = delete;
  virtual ~NewOstrelDocInfo();

  long NewOstrelDocWAP(fdwapparamrec* rec);
  long NewOstrelDocXMLTabWAP(fdwapparamrec* rec);

  // Fills a list with the template rows (the custom one first, the others
  // in alphabetical order).
  void MakeTemplateFilesList(long list);
  // A row's text in a meta list of the row (key 0x30000000, kind given).
  static void SetRowMetaList(long list, long row, const unsigned char* text, long kind);
  static bool GetRowMetaText(long list, long row, unsigned char* text);
  // The root element pop-up (custom) or text (normal); whether the root item
  // had a row.
  bool LoadRootElementPopup(DTDTree* tree, bool custom);
  bool UpdateDOCTYPESettings(DTDTree* tree, DTDHint* rules, bool custom);
  static void AddHintSets2List(long list, MenuRef menu, short resourceID, DTDHint* rules, long& count);

  TemplateFileInfo* GetTemplate() const { return mTemplate; }
  long GetHintSetID() const { return mHintSetID; }

 private:
  // Writes the custom template's file: a valid skeleton of its DTD and
  // root. False (reported) when it cannot be made valid or written.
  bool WriteCustomTemplate(TemplateFileInfo* custom);
  TemplateFileInfo* RowTemplate(long row) const;
  // An item of the dialog the tab belongs to.
  void SetParentState(int32_t item, int32_t state);
  struct Rejected;

  TemplateFileInfo* mTemplate = nullptr;
  long mHintSetID = -1;
  // The dialog's remembered row, and what its tab shows.
  long mRow = -1;
  TemplateFileInfo* mShown = nullptr;
  fdlgid mParent = 0;
  // A chosen DTD that was not taken while the root pop-up still shows it.
  std::unique_ptr<Rejected> mRejected;
};
