// The one rule by which the binding calls find a library file: a path that
// does not exist as given is tried again with its last suffix, ".dylib" or
// ".cfm", replaced by ".so".
#pragma once

#include <string>
#include <sys/stat.h>

namespace cl::binding {

inline bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

inline std::string WithSo(const std::string& path) {
  for (const std::string s : {".dylib", ".cfm"})
    if (path.size() > s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0)
      return path.substr(0, path.size() - s.size()) + ".so";
  return path;
}

// The path to open: as given when something is there, else the retry.
inline std::string LibraryPath(const std::string& path) { return Exists(path) ? path : WithSo(path); }

}  // namespace cl::binding
