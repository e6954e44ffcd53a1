// The fill command. The generator is not built yet: the command changes
// nothing.
#include "textfill/Textfill.h"

void jabber() {}
