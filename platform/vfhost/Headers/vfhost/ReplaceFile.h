#pragma once
// Writing a file the user names without ever leaving half of it there.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace vfhost {

// Writes the parts, one after the other, as the file at path: into a new
// file beside it, which takes the old file's owner (where it may) and
// permissions, reaches the disk and only then is renamed over it. A link
// is followed to the file it names; a device or a pipe is written to as it
// is. 0, or the failing call's code with the new file removed and the old
// one as it was.
int32_t WriteReplacing(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts);

}  // namespace vfhost
