// Stand-ins of the tag content editor until it lands: the field is emptied
// and nothing is written back.
#include "xmlweave/Doc.h"
#include "xmlweave/VEdit.h"

void Doc::ShowTagContent(TCRow*) {
  if (editField && editField->GetVEHandle()) editField->ClearText();
}
bool Doc::SetTagContentFromEditBox(TCRow*) { return true; }
void Doc::VEStyleClick(StyleClickRec*) {}
void Doc::SetAbbreviateContent(XMLItem*) {}
void Doc::SetAbbreviateContent(XMLAttribute*) {}
void Doc::SetAllAbbreviateContent(XMLItem*) {}
