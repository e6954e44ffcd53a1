// The workspace commands of the client plug-in (100-199), shared by the
// client and the tests. Slots name workspace objects the client holds.
#pragma once

#include <cstdint>

namespace client {

enum WorkspaceCommandNumber : int32_t {
  kWsAt = 101,        // args: slot, index, fromStack; values[0]: made; output: its name
  kWsDispose = 106,   // args: slot (the slot is emptied)
  kWsInfo = 107,      // args: slot; values: new, dirty, template, hidden, standalone, encoding;
                      // output: name|path|full path
  kWsOutline = 108,   // args: slot; output: the tree through the item objects; values: null ends (1 each):
                      // root's parent, previous of first children, next of last children (a count of misses)
  kWsCurrentItem = 109,  // args: slot; output: item name, then "/" and the attribute name of the two-part form
  kLinksCount = 111,     // args: start, end, box; values[0]: the count; output: every answer so far
  kLinksAtOffset = 112,  // args: offset, box; values: result, start, end (77, 78 before); output: ws/item names
  kLinksReset = 113,     // a new content-link object (args[0] 1: none, the old one disposed)
  kLinkInfo = 114,       // args: slot, item (pre-order index from the root); values: result, doc, box, start, end
  kXRef = 115,           // args: source (0 project, 1 workspace), project id or slot; values: the type of index 0
                         // before counting, count, source type; output: one line per index
  kUuid = 116,           // input: 36 characters; values: nil == it, nil != it, it == copy, it != copy, nil text
                         // result; output: its text
  kMenu = 117,           // values: id, rows, aux of row 2, attach result, the submenu's rows
  kGotoItemOf = 118,     // args: slot, another slot, item (pre-order index in the other's tree): Goto of it in
                         // the first; values: ShowDynamicContent, GetDynamicContentInfo of it in the first
  kNullArguments = 119,  // args: slot; every call that takes an out pointer, with null; values: the answers
                         // (name bytes kept, the two current-item forms, SetClientData, the reference's four,
                         // the UUID's, the menu's insert, the menu's rows after it)
};

}  // namespace client
