// The start-up and clean-up that the libFuzzer targets share when they drive
// plug-in code under vfhost: a temporary disk mounted as "VFDisk", the run
// tree with the host's resources, a trap handler, the plug-in loaded (its
// bundle) or linked (its core), the input written to a file, and what an
// input leaves in the host forgotten, so that memory stays flat over a long
// run. A set-up that fails aborts: nothing a run finds would mean anything.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace vfhost::fuzz {

// A call of a host function vfhost lacks is a finding (abort, so that
// libFuzzer keeps the input); an alert or a dialog without a scripted answer
// is what a user sees for a bad file, answered with its first item.
inline void Trap(const std::string& message) {
  if (message.rfind("plug-in ", 0) == 0 || message.rfind("a plug-in called", 0) == 0) std::abort();
}

// Every trap is a finding.
inline void AbortOnTrap(const std::string&) { std::abort(); }

// A new temporary folder (named after `prefix`) with `folders` in it,
// mounted as "VFDisk"; answers its path.
inline std::string MountDisk(const std::string& prefix, std::initializer_list<const char*> folders) {
  std::string disk = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(disk.data())) std::abort();
  for (const char* f : folders) std::filesystem::create_directories(disk + "/" + f);
  cl::MountVolume("VFDisk", disk, false);
  return disk;
}

// The run tree's application as the main bundle, the host's resource file
// open before any plug-in's, and the trap handler.
inline void StartHost(std::function<void(const std::string&)> trap = Trap) {
  auto& h = host();
  h.root = VF_ROOT_DIR;
  cl::SetMainBundlePath(h.root + "/VarloFolian.app");
  if (h.openResources() <= 0) std::abort();
  h.onTrap = std::move(trap);
}

// The plug-in's bundle, as the host loads it.
inline void Load(const std::string& name, const LoadOptions& options = {}) {
  if (!host().load(name, options).setUp()) std::abort();
}

// The plug-in's core linked into the target, started through its entry.
inline void Link(const std::string& name, int32_t (*entry)(void*), const LoadOptions& options = {}) {
  if (!host().link(name, entry, options).setUp()) std::abort();
}

// The input's file at `path`, with its Finder type and creator (none: the
// type comes from the name's suffix).
inline void CreateInput(const std::string& path, OSType creator = 0, OSType type = 0) {
  FSSpec spec{};
  cl::SpecFromPosix(path, &spec);
  FSpCreate(&spec, creator, type, 0);
}

// The input as the whole of the file at `path` (its Finder information
// stays).
inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// A new layout of a new project, for targets that import into boxes.
inline Layout& NewLayout() {
  auto& m = model();
  return m.newLayout(m.newProject("Fuzz"), "Layout 1");
}

// A new text box of `layout`, made current.
inline Box& CurrentTextBox(Layout& layout) {
  auto& m = model();
  Box& box = m.addTextBox(layout, "");
  m.makeCurrent(&layout, &box);
  return box;
}

// What one input leaves in the host: the call log, alerts, error reports
// and closed dialogs.
inline void Forget() {
  auto& h = host();
  h.log().clear();
  h.alerts().clear();
  h.errorReports().clear();
  dialogs().forgetClosed();
}

// The same and the input's box (with its story).
inline void Forget(int32_t box) {
  model().removeBox(box);
  Forget();
}

}  // namespace vfhost::fuzz
