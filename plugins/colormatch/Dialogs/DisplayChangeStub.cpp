// Stand-in until the preview refresh lands with the usage pane.
#include "colormatch/Panes.h"

int32_t possibledisplaychange(Handle, Handle) { return 0; }
