// The spelling engine's tests work in a scratch folder of their own, which is
// also the dictionary folder, with the engine's state fresh on both sides.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dictengine/DhBase.h"
#include "dictengine/DhTest.h"
#include "orthocheck/DtEngine.h"

class OrthoScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orthocheck-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    dict::test::Reset();
    dict::DTFORGET();
    std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s/", dir_.c_str());
  }
  void TearDown() override {
    dict::DTFORGET();
    dict::test::Reset();
    ASSERT_EQ(chdir(cwd_), 0);
    std::filesystem::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string dir_;
  char cwd_[4096] = {};
};
