// The shell's helpers that need no host.
#include <gtest/gtest.h>

#include <string>

#include "colormatch/Shell.h"

namespace {

TEST(TerminatorOn, EndsEveryPathInOneColon) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {Case{"", ":"}, Case{"Disk:Profiles:", "Disk:Profiles:"}, Case{"Disk:Profiles", "Disk:Profiles:"},
                        Case{std::string(255, 'a'), std::string(255, 'a')}}) {
    uint8_t path[256] = {uint8_t(c.in.size())};
    c.in.copy(reinterpret_cast<char*>(path + 1), c.in.size());
    EXPECT_EQ(terminator_on(path), path);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path + 1), path[0]), c.out) << c.in;
  }
}

}  // namespace
