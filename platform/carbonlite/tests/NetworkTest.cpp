#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "carbonlite/Network.h"

namespace {

TEST(Network, AFixedAddressIsAnsweredAndNullMeansNone) {
  const uint8_t fixed[6] = {0x02, 0, 0, 0, 0, 0x01};
  cl::test::SetEthernetAddress(fixed);
  std::array<uint8_t, 6> a{};
  ASSERT_TRUE(cl::PrimaryEthernetAddress(a.data()));
  EXPECT_EQ(a, (std::array<uint8_t, 6>{0x02, 0, 0, 0, 0, 0x01}));

  cl::test::SetEthernetAddress(nullptr);
  a.fill(0xEE);
  EXPECT_FALSE(cl::PrimaryEthernetAddress(a.data()));
  EXPECT_EQ(a, (std::array<uint8_t, 6>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// The machine's own answer is the address of the first interface by name
// that is not the loopback and has a nonzero address; with no answer, no
// interface has one.
TEST(Network, TheRealAddressIsTheFirstUsableInterfaceByName) {
  cl::test::UseRealEthernetAddress();
  std::array<uint8_t, 6> a{};
  const bool have = cl::PrimaryEthernetAddress(a.data());
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
  std::map<std::string, std::string> usable;  // by name
  for (const auto& e : std::filesystem::directory_iterator("/sys/class/net")) {
    std::string line;
    std::getline(std::ifstream(e.path() / "address"), line);
    if (e.path().filename() != "lo" && line.size() == 17 && line != "00:00:00:00:00:00")
      usable[e.path().filename().string()] = line;
  }
  EXPECT_EQ(have, !usable.empty());
  if (have) {
    EXPECT_EQ(text, usable.begin()->second) << usable.begin()->first;
  }
}

}  // namespace
