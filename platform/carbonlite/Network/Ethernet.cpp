#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "carbonlite/Network.h"

namespace {

constexpr unsigned kLoopbackFlag = 0x8;  // IFF_LOOPBACK

struct Fixed {
  bool on = false;
  bool present = false;
  uint8_t address[6] = {};
} gFixed;

std::string FirstLine(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

// "aa:bb:cc:dd:ee:ff" into six bytes.
bool ParseAddress(const std::string& text, uint8_t out[6]) {
  unsigned v[6];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                  &tail) != 6)
    return false;
  for (int k = 0; k < 6; ++k) out[k] = uint8_t(v[k]);
  return true;
}

}  // namespace

namespace cl {

bool PrimaryEthernetAddress(uint8_t address[6]) {
  if (gFixed.on) {
    if (gFixed.present) std::memcpy(address, gFixed.address, 6);
    return gFixed.present;
  }
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::filesystem::path dir = std::filesystem::path("/sys/class/net") / name;
    const unsigned long flags = std::strtoul(FirstLine(dir / "flags").c_str(), nullptr, 16);
    if (flags & kLoopbackFlag) continue;
    uint8_t a[6];
    if (!ParseAddress(FirstLine(dir / "address"), a)) continue;
    if (std::all_of(a, a + 6, [](uint8_t b) { return b == 0; })) continue;
    std::memcpy(address, a, 6);
    return true;
  }
  return false;
}

}  // namespace cl

namespace cl::test {

void SetEthernetAddress(const uint8_t address[6]) {
  gFixed.on = true;
  gFixed.present = address != nullptr;
  if (address) std::memcpy(gFixed.address, address, 6);
}

void UseRealEthernetAddress() { gFixed = {}; }

}  // namespace cl::test
