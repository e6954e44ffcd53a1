// vfhost: loads plug-ins, sets them up and quits.
//
//   vfhost --plugin NAME... [--fake ID]... [--add-hooks-first]
//          [--language N] [--host-version 0x...] [--log FILE|-]
//
// Prints "NAME accepted setup 0", "NAME refused", "NAME setup 0x........" or
// "NAME missing" per plug-in; exits 0 when all set up, 2 otherwise (also for
// a fake no one registered under ID), 4 when a plug-in called a host
// function vfhost does not implement. The fakes are added before the
// plug-ins load.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vfhost --plugin NAME... [--fake ID]... [--add-hooks-first] [--language N] "
               "[--host-version 0x...] [--log FILE|-]\n");
  return 2;
}

// The run tree: vfroot/VarloFolian.app/Contents/MacOs/vfhost.
std::string RootOfProgram() {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  std::filesystem::path p(std::string(exe, size_t(n)));
  return p.parent_path().parent_path().parent_path().parent_path().string();
}

bool Number(const char* s, long long& out) {
  char* end = nullptr;
  out = std::strtoll(s, &end, 0);
  return *s && !*end;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names, fakes;
  vfhost::LoadOptions options;
  std::string logTo;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    long long v = 0;
    if (a == "--plugin") {
      while (i + 1 < argc && argv[i + 1][0] != '-') names.push_back(argv[++i]);
    } else if (a == "--fake" && i + 1 < argc) {
      fakes.push_back(argv[++i]);
    } else if (a == "--add-hooks-first") {
      options.addHooksFirst = true;
    } else if (a == "--language" && i + 1 < argc && Number(argv[i + 1], v) && v >= -32768 && v <= 32767) {
      options.language = int16_t(v);
      ++i;
    } else if (a == "--host-version" && i + 1 < argc && Number(argv[i + 1], v) && v >= 0 && v <= 0xFFFFFFFFLL) {
      options.hostVersion = uint32_t(v);
      ++i;
    } else if (a == "--log" && i + 1 < argc) {
      logTo = argv[++i];
    } else {
      return Usage();
    }
  }
  if (names.empty()) return Usage();

  vfhost::Host& host = vfhost::host();
  host.root = RootOfProgram();
  cl::SetMainBundlePath(host.root + "/VarloFolian.app");
  if (host.openResources() <= 0) {
    std::fprintf(stderr, "vfhost: cannot open the host's resource file\n");
    return 2;
  }
  std::string disk = host.root + "/VFDisk";
  std::filesystem::create_directories(disk + "/System Folder/Preferences");
  std::filesystem::create_directories(disk + "/Documents");
  cl::MountVolume("VFDisk", disk, false);
  std::FILE* log = nullptr;
  if (logTo == "-") {
    log = stdout;
  } else if (!logTo.empty() && !(log = std::fopen(logTo.c_str(), "w"))) {
    std::fprintf(stderr, "vfhost: cannot write %s\n", logTo.c_str());
    return 2;
  }
  if (log) host.log().echoTo(log);
  host.onTrap = [](const std::string& message) {
    std::fprintf(stderr, "vfhost: %s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(4);
  };

  for (const std::string& id : fakes) {
    uint32_t code = 0;
    for (unsigned char c : id) code = code << 8 | c;
    if (id.size() != 4 || !vfhost::fakes::Install(code)) {
      std::fprintf(stderr, "vfhost: unknown fake %s\n", id.c_str());
      return 2;
    }
  }

  bool all = true;
  for (const std::string& name : names) {
    vfhost::LoadResult r = host.load(name, options);
    if (!r.loaded) {
      std::printf("%s missing\n", name.c_str());
    } else if (!r.accepted || r.activation) {
      std::printf("%s refused\n", name.c_str());
    } else if (r.setup || r.addHooks) {
      std::printf("%s setup 0x%08X\n", name.c_str(), unsigned(r.setup ? r.setup : r.addHooks));
    } else {
      std::printf("%s accepted setup 0\n", name.c_str());
    }
    all = all && r.setUp();
  }
  host.quit();
  if (log && log != stdout) std::fclose(log);
  return all ? 0 : 2;
}
