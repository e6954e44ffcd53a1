/*
 * Picks one six-byte hardware address for the machine. Interfaces under /sys/class/net are tried
 * in name order, and the first that is not loopback and has a readable, nonzero address wins.
 * While a fixed answer is set, it replaces the whole search, including the answer that there is no
 * address.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The first line of a small file, by plain reads: an identifier looks the
// address up each time, and streams cost more than the reads.
std::string FirstLine(const std::string& path) {
  char buf[256];
  std::string line;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return line;
  ssize_t n;
  // A line may span several reads, so pieces are joined until a newline, which is left out. A
  // failed read ends the loop too, and what was gathered is returned.
  while ((n = ::read(fd, buf, sizeof buf)) > 0) {
    const char* end = static_cast<const char*>(std::memchr(buf, '\n', size_t(n)));
    line.append(buf, end ? size_t(end - buf) : size_t(n));
    if (end) break;
  }
  ::close(fd);
  return line;
}

// "aa:bb:cc:dd:ee:ff" into six bytes.
bool ParseAddress(const std::string& text, uint8_t out[6]) {
  unsigned v[6];
  char tail = 0;
  // The seventh conversion is there to fail: a longer address such as "aa:bb:cc:dd:ee:ff:00" fills
  // tail, the count is 7 and the text is refused.
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                  &tail) != 6)
    return false;
  for (int k = 0; k < 6; ++k) out[k] = uint8_t(v[k]);
  return true;
}

}  // namespace

namespace cl {

// Writes address only when it returns true.
bool PrimaryEthernetAddress(uint8_t address[6]) {
  if (gFixed.on) {
    if (gFixed.present) std::memcpy(address, gFixed.address, 6);
    return gFixed.present;
  }
  std::vector<std::string> names;
  if (DIR* d = ::opendir("/sys/class/net")) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  // readdir promises no order; sorting keeps the choice the same from call to call.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string dir = "/sys/class/net/" + name + "/";
    // Base 16 takes the "0x" prefix: "0x9" has the loopback bit, "0x1003" has not. An unreadable
    // file gives 0, and the address then decides.
    const unsigned long flags = std::strtoul(FirstLine(dir + "flags").c_str(), nullptr, 16);
    if (flags & kLoopbackFlag) continue;
    uint8_t a[6];
    if (!ParseAddress(FirstLine(dir + "address"), a)) continue;
    if (std::all_of(a, a + 6, [](uint8_t b) { return b == 0; })) continue;
    std::memcpy(address, a, 6);
    return true;
  }
  return false;
}

}  // namespace cl

namespace cl::test {

// Null fixes the answer to no address, which differs from going back to the system.
void SetEthernetAddress(const uint8_t address[6]) {
  gFixed.on = true;
  gFixed.present = address != nullptr;
  if (address) std::memcpy(gFixed.address, address, 6);
}

void UseRealEthernetAddress() { gFixed = {}; }

}  // namespace cl::test
