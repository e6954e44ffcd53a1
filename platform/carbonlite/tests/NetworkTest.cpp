#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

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

// The machine's own answer is an interface's address and never the
// loopback's all-zero one.
TEST(Network, TheRealAddressIsOneOfTheInterfaces) {
  cl::test::UseRealEthernetAddress();
  std::array<uint8_t, 6> a{};
  if (!cl::PrimaryEthernetAddress(a.data())) GTEST_SKIP() << "no network interface with an address";
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator("/sys/class/net")) {
    std::string line;
    std::getline(std::ifstream(e.path() / "address"), line);
    if (line == text) found = e.path().filename() != "lo";
  }
  EXPECT_TRUE(found) << text;
}

}  // namespace
