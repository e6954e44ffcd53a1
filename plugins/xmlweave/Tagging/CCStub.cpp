// Link stand-ins for workspace window functions that come with the window's
// link operations.
#include "xmlweave/Doc.h"

void Doc::SetContentLinkIcon(XMLItem*) {}
void Doc::ResyncContent(unsigned char) {}
