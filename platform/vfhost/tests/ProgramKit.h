// Running the vfhost program from a test: a state folder of the test's own
// (tests run at once must not share the host's disk), and the output and
// status of a command.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vfhost::testkit {

// A state folder for this test process, removed when it ends.
inline const std::string& StateFolder() {
  static const std::string folder = [] {
    std::string t = (std::filesystem::temp_directory_path() / "vfstate-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    static struct Remove {
      std::string path;
      ~Remove() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } remove{t};
    return t;
  }();
  return folder;
}

// The program as a command's first words, its state in StateFolder().
inline std::string Vfhost() {
  return "XDG_STATE_HOME='" + StateFolder() + "' " + std::string(VFHOST_PROGRAM);
}

// Runs a shell command; its standard output, and its exit status.
inline std::string Run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  const int st = pclose(f);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

}  // namespace vfhost::testkit
