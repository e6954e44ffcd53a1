// The output pane of the export options dialog (private code base+16).
#include "glue/HostFunctions.h"
#include "pdfexport/DialogKit.h"
#include "pdfexport/Dialogs.h"

void RecheckCompositeOutput() {}
