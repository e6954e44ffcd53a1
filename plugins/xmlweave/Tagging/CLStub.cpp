// Stand-in for the link operation of the workspace window that the content
// links bring; the tagging commands call it.
#include "xmlweave/Doc.h"
#include "xmlweave/XMLTree.h"

void Doc::BreakLink(XMLItem* item, unsigned char) {
  if (!item) return;
  item->SetContentLink(false);
  item->SetBrokenLink(false);
  item->SetPhID(0xFFFFFFFFu);
  ContentDirty();
}
