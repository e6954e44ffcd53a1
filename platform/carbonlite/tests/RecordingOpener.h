// A stand-in of the desktop's opener: a script that writes each of its
// arguments on a line of a file and exits with a chosen status.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace cltest {

inline std::string MakeRecordingOpener(const std::string& dir, int exitStatus = 0) {
  const std::string script = dir + "/opener", record = dir + "/opened";
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record
                        << "'; done\nexit " << exitStatus << "\n";
  ::chmod(script.c_str(), 0755);
  ::setenv("VF_URL_OPENER", script.c_str(), 1);
  return record;
}

}  // namespace cltest
