// The kit's device table, built from the device path string: entries
// "%name%" + type + root, separated by ";". Type "+" is the emulated file
// system, "!" the RAM file system, anything else the host's.
#include <cstring>
#include <string_view>
#include <vector>

#include "Bridge/Recovery.h"
#include "pdfbridge/DevicePathStringMgr.h"
#include "pdfbridge/Kit.h"

extern "C" {

const pb_filesystem kRomFileSystem = {"rom"};
const pb_filesystem kEmulatedFileSystem = {"emulated"};
const pb_filesystem kRamFileSystem = {"ram"};
const pb_filesystem kHostFileSystem = {"host"};

const char* const romDirs[5] = {"%rom%lib/rendering/", "%rom%lib/distilling/",
                                "%rom%lib/translation/", "%rom%font/", "%rom%resource/"};

filedevice* filedevicetab = nullptr;

namespace {
// The table outlives finish (a restart replaces it) but not the image: the
// plug-in unlinks the library at take-down.
struct TableAtUnload {
  ~TableAtUnload() {
    pdfbridge::Release(filedevicetab);
    filedevicetab = nullptr;
  }
} gTableAtUnload;
}  // namespace

}  // extern "C"

namespace {

const filedevice kBuiltIns[] = {
    {"%font%", romDirs[3], nullptr, nullptr, &kRomFileSystem},
    {"%resource%", romDirs[4], nullptr, nullptr, &kRomFileSystem},
    {"%lib%", romDirs[0], nullptr, nullptr, &kRomFileSystem},
};
constexpr size_t kBuiltInCount = sizeof kBuiltIns / sizeof kBuiltIns[0];

struct Entry {
  std::string_view name, root;
  const pb_filesystem* fileSystem;
};

// Splits the string into entries; false for an entry that is empty, lacks
// its closing "%" or its type character.
bool Split(std::string_view text, std::vector<Entry>& entries) {
  if (text.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    std::string_view entry = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (entry.empty()) return false;
    size_t close = entry.find('%', 1);
    if (close == std::string_view::npos || close + 1 >= entry.size()) return false;
    char type = entry[close + 1];
    const pb_filesystem* fs =
        type == '+' ? &kEmulatedFileSystem : type == '!' ? &kRamFileSystem : &kHostFileSystem;
    entries.push_back({entry.substr(0, close + 1), entry.substr(close + 2), fs});
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

char* CopyOut(char*& strings, std::string_view text) {
  char* s = strings;
  std::memcpy(s, text.data(), text.size());
  s[text.size()] = '\0';
  strings += text.size() + 1;
  return s;
}

pdfbridge::Library LibraryOf(const char* root) {
  if (root == romDirs[1]) return pdfbridge::Library::Distilling;
  if (root == romDirs[2]) return pdfbridge::Library::Translation;
  return pdfbridge::Library::Rendering;
}

// Points %lib% at a library and restarts a running interpreter, so that it
// initialises itself from that library.
int SwitchTo(const char* root) {
  SwitchRomLib(root);
  pdfbridge::Kit& kit = pdfbridge::CurrentKit();
  return kit.alive() ? kit.halt(1, 0) : 0;
}

}  // namespace

DevicePathStringMgr& DevicePathStringMgr::GetInstance() {
  static DevicePathStringMgr instance;
  return instance;
}

void DevicePathStringMgr::SetDevicePathString(const char* path) { path_ = path ? path : ""; }

extern "C" {

int parsedevices(const char* path) {
  std::string text = path ? path : DevicePathStringMgr::GetInstance().GetDevicePathString();
  if (path) DevicePathStringMgr::GetInstance().SetDevicePathString(text.c_str());
  std::vector<Entry> entries;
  if (!Split(text, entries)) return 0;

  // One block: the entries, the closing all-zero entry, then their texts.
  size_t n = kBuiltInCount + entries.size() + 1;
  size_t bytes = n * sizeof(filedevice);
  for (const Entry& e : entries) bytes += e.name.size() + e.root.size() + 2;
  auto* table = static_cast<filedevice*>(pdfbridge::Allocate(bytes));
  if (!table) return 0;
  std::memset(table, 0, bytes);
  std::memcpy(table, kBuiltIns, sizeof kBuiltIns);
  char* strings = reinterpret_cast<char*>(table + n);
  filedevice* d = table + kBuiltInCount;
  for (const Entry& e : entries) {
    d->name = CopyOut(strings, e.name);
    d->root = CopyOut(strings, e.root);
    d->fileSystem = e.fileSystem;
    ++d;
  }

  filedevice* old = filedevicetab;
  filedevicetab = table;
  pdfbridge::CurrentKit().setDevices(table);
  pdfbridge::Release(old);
  return 1;
}

int SwitchRomLib(const char* root) {
  for (filedevice* d = filedevicetab; d && d->name; ++d) {
    if (std::strcmp(d->name, "%lib%") == 0) {
      d->root = root;
      pdfbridge::CurrentKit().setLibrary(LibraryOf(root));
      return 1;
    }
  }
  return 0;
}

int SwitchToRip(void) { return SwitchTo(romDirs[0]); }
int SwitchToDist(void) { return SwitchTo(romDirs[1]); }
int SwitchToXlat(void) { return SwitchTo(romDirs[2]); }

const char* GetDevicePathStr(void) {
  return DevicePathStringMgr::GetInstance().GetDevicePathString();
}

void SetDevicePathStr(const char* path) {
  DevicePathStringMgr::GetInstance().SetDevicePathString(path);
}

}  // extern "C"
