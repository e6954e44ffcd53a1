// Placeholders for the tag dialogs' positions until their own sources land:
// they offer nothing and insert nothing.
#include "xmlweave/InsertTagDialog.h"

void InsertTagDialog::CreateSelectedTagList(InsertionData*) {}

InsertChildTagDialog::InsertChildTagDialog(Doc*, TCRow*, XMLItem*) {}
InsertChildTagDialog::~InsertChildTagDialog() = default;
uint8_t InsertChildTagDialog::InsertTags(uint8_t) { return 0; }
XMLItem* InsertChildTagDialog::GetXMLParent() const { return nullptr; }
XMLItem* InsertChildTagDialog::GetXMLPrevious() const { return nullptr; }

InsertTagAfterDialog::InsertTagAfterDialog(Doc*, TCRow*, XMLItem*) {}
InsertTagAfterDialog::~InsertTagAfterDialog() = default;
uint8_t InsertTagAfterDialog::InsertTags(uint8_t) { return 0; }
XMLItem* InsertTagAfterDialog::GetXMLParent() const { return nullptr; }
XMLItem* InsertTagAfterDialog::GetXMLPrevious() const { return nullptr; }
