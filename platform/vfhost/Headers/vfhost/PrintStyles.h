// The host's print styles (Model::printStyles): made by the host, which
// tells plug-ins (1044) so they can store their defaults with the new style.
#pragma once

#include <cstdint>
#include <string>

#include "vfhost/Model.h"

namespace vfhost {

// A new print style of that name (ids from 1 up); fires 1044 with its id.
// Answers the id.
int32_t CreatePrintStyle(const std::string& name);
PrintStyle* FindPrintStyle(int32_t id);

}  // namespace vfhost
