// The host's own item edits as tests call them, each firing the plug-ins'
// callbacks in the host's order and keeping an undo step in the journal
// (Host::undo, redo): deleting a box (62, then 71, a group's members
// first), linking (144, the chain change, then 358) and unlinking (359),
// a change of content kind (143; on hosts from 0x05000000 the box is
// replaced by a new one with the old box's unique id between 846 and 847),
// a reshape (829) and idle time (10).
#pragma once

#include <cstdint>

#include "carbonlite/Events.h"

namespace vfhost {

// False when there is no such box.
bool DeleteBox(int32_t box);
bool LinkBoxes(int32_t from, int32_t to);
bool UnlinkBox(int32_t from);
// Answers the box that has the old box's unique id afterwards.
int32_t ChangeContentKind(int32_t box, uint8_t kind);
void ReshapeBox(int32_t box);
void Idle();
// Idle time while the host handles the event (what adapplication 142 then
// answers): the record points at it, and handlers may mark it used.
void Idle(EventRecord& event);

}  // namespace vfhost
