// Every engine test runs in a fresh working folder (where "dmessage"
// lands), with dhpath naming that folder and the engine as a fresh module
// has it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Images.h"

namespace dicttest {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  std::string Messages() const { return Read("dmessage"); }
  // Resets the engine and dhpath between the cases of one test.
  void Fresh();

  std::string dir_;
  std::string previous_;
};

}  // namespace dicttest
