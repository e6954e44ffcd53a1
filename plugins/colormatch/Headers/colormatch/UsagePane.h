// The profiles tab of the host's Usage dialog, the Replace Profile dialog,
// and the refresh of previews after a colour setting changed, with its
// progress dialog.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "colormatch/ProfList.h"
#include "colormatch/Usage.h"

struct fdwapparamrec;

int32_t profileusage_wap(fdwapparamrec* r);      // base + 6
int32_t replace_wap(fdwapparamrec* r);           // base + 3
int32_t updatingpreviews_wap(fdwapparamrec* r);  // base + 13

// Usage list rows and buttons of the pane (list item numbers are the pane's).
void addlocations(Handle usage, uint16_t anchor, int32_t list);
void updateprofileusage(Handle usage, uint16_t anchor, int32_t list);
void setbuttonstates(int32_t show, int32_t replace);
int32_t profilepopupselectionchange();
int32_t usagelistselectionchange();
int32_t doreplacebutton();
int32_t doshowmebutton();
int32_t replaceprofiles();
void setmoreinfo(int32_t dialog);

void updatecallback(usagecallbackrec* r);
// Either may be null: the current document's index and preferences are used.
int32_t fixcurdocpreviews(Handle usage, Handle prefs);
int32_t possibledisplaychange(Handle usage, Handle prefs);

// What the Replace Profile dialog offers while the pane is open (else none).
const proflistrec* usagepane_replacelist();

// The progress dialog of a refresh while it is open, else 0.
extern int32_t statusxdid;
