// The two function groups the tagged-text filter offers other plug-ins:
// warnings of the tagged import silenced with their answers given in advance,
// and custom-information items that a plug-in attaches to the text of the
// current text box.
//
// A custom-information item is a marker character (4) of runkind 353 and
// after it a hidden run (runkind 128): the owner's code (most significant
// byte first), a 0 byte, the owner's data. A hidden run of fewer than 5
// characters holds no item: a search goes on after it, a removal answers 3.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

// A warning's show flag (1 shown, 0 not) and the answer a silenced question
// takes (nonzero goes on with the import, 0 stops it).
struct warnpair {
  uint8_t show;
  uint8_t answer;
};

// East-Asian edition, newer version, missing plug-in, corrupt tags.
struct warnstatusrec {
  warnpair ea, version, missing, corrupt;
};
static_assert(sizeof(warnstatusrec) == 8);

extern warnstatusrec warnstatus;

// Group 1, in table order.
void restoreallmessages();
void supressallmessages(uint8_t answer);
void supressEAnonEAWarn(uint8_t answer);
void supressVersionWarn(uint8_t answer);
void supressNoADWarning();
void supressCorruptWarn();

// Group 2, in table order. Results: 0 done; 1 no current text box; 2 the
// offset lies outside the story; 3 the item lies too close to the story's end
// (find: *offset becomes -1); 4 out of memory; 5 the item belongs to another
// owner (remove); -1 no further item (find), or no marker at the place
// (remove). A host error passes through.
int32_t insertcustominfo(uint32_t owner, int32_t offset, int32_t length, const uint8_t* data);
// From *offset forward or towards the start; *offset becomes the marker's
// place. When data is not null it receives a new pointer block (NewPtr) of
// the owner's data, which the caller disposes of.
int32_t findcustominfo(uint32_t owner, Boolean forward, int32_t* offset, uint8_t** data);
// Removes the item whose marker is at offset; the selection is kept (ends
// after the item move back with the text).
int32_t removecustominfo(uint32_t owner, int32_t offset);
int32_t removeallcustominfo(uint32_t owner);
