// Assisted tagging: what the tagging commands record of an item that a run
// tags.
#pragma once

#include "xmlweave/XMLTree.h"

class AssistTagMgr {
 public:
  // The run's undo data learns the workspace's index and the item's state
  // after its tagging (a reused item also its flags before).
  static void UpdateAssTagUndoDataTags(XMLItem*& item, XMLItem::FLAGS& oldFlags, long& workspaceIndex);
};
