// Link stand-in until the preview refresh lands with the profiles pane.
#include "colormatch/PrefsDialogs.h"

int32_t possibledisplaychange(Handle, Handle) { return 0; }
