// Lookups the dialog layer's groups share.
#pragma once

#include <optional>
#include <string>

#include "vfhost/Dialogs.h"

namespace vfhost {

// A control is named by its dialog's id and its item.
inline ADWord ControlWord(const Dialog& d, int32_t item) { return ADWord(d.id) << 16 | ADWord(item & 0xFFFF); }

inline DialogItem* ItemOfControl(ADWord control) {
  Dialog* d = dialogs().find(int32_t(control >> 16));
  return d ? d->item(int32_t(control & 0xFFFF)) : nullptr;
}

inline DialogItem* CurrentItem(int32_t item) {
  Dialog* d = dialogs().current();
  return d ? d->item(item) : nullptr;
}

// Inserts an empty line into a list (-2 first, -3 at the end): its index,
// -1 when out of range.
int32_t InsertLine(DialogItem& it, int32_t line);
// As many, together: the first one's index.
int32_t InsertLines(DialogItem& it, int32_t line, int32_t count);

// A file reply (an adfile reference) of a POSIX path, empty for none.
int32_t NewFileReply(const std::optional<std::string>& path);

}  // namespace vfhost
