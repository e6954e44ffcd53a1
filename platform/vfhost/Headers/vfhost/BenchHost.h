// The host of a benchmark program: a scratch disk mounted as "VFDisk", the
// run tree's main bundle and the host's resource file. A trap ends the
// program (status 4), since its figures would mean nothing; at exit the host
// quits and the disk goes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "vfhost/Host.h"

namespace vfhost {

// Whether the disk is one the caller keeps (VF_BENCH_DISK).
inline bool BenchDiskKept() {
  const char* kept = std::getenv("VF_BENCH_DISK");
  return kept && *kept;
}

// Starts the host once; later calls answer the same disk.
inline const std::string& StartBenchHost() {
  static std::string disk;
  if (!disk.empty()) return disk;
  const char* kept = std::getenv("VF_BENCH_DISK");
  if (kept && *kept) {
    disk = kept;
    std::error_code ec;
    std::filesystem::create_directories(disk, ec);
  } else {
    std::string t = (std::filesystem::temp_directory_path() / "vfbench-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::exit(1);
    disk = t;
  }
  cl::MountVolume("VFDisk", disk, false);
  Host& h = host();
  h.log().keep(false);  // as the program: a long run keeps no call log
  h.root = VF_ROOT_DIR;
  cl::SetMainBundlePath(h.root + "/VarloFolian.app");
  h.onTrap = [](const std::string& m) {
    std::fprintf(stderr, "%s\n", m.c_str());
    std::exit(4);
  };
  if (h.openResources() <= 0) {
    std::fprintf(stderr, "cannot open the host's resource file\n");
    std::exit(1);
  }
  std::atexit([] {
    host().quit();
    if (!BenchDiskKept()) std::filesystem::remove_all(disk);
  });
  return disk;
}

}  // namespace vfhost
