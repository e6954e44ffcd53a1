// The trap handler of the fuzz targets that drive vfhost: a call of a host
// function vfhost lacks is a finding (abort, so that libFuzzer keeps the
// input); an alert or a dialog without a scripted answer is what a user
// sees for a bad file, answered with its first item.
#pragma once

#include <cstdlib>
#include <string>

inline void FuzzTrap(const std::string& message) {
  if (message.rfind("plug-in ", 0) == 0 || message.rfind("a plug-in called", 0) == 0) std::abort();
}
