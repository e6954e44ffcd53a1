/*
 * Gives each test a temporary folder as working directory, points the engine at it, and afterwards
 * resets the engine, returns to the earlier directory and deletes the folder.
 */
#include "EngineFixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dictengine/DhBase.h"
#include "dictengine/DhTest.h"

namespace dicttest {

void EngineTest::SetUp() {
  char tmpl[] = "/tmp/dictengine-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  previous_ = cwd;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  Fresh();
}

void EngineTest::Fresh() {
  dict::test::Reset();
  std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s/", dir_.c_str());
}

void EngineTest::TearDown() {
  dict::test::Reset();
  // ADD_FAILURE records the failure without leaving the function, so the folder is still removed;
  // the error_code form of remove_all reports trouble without throwing.
  if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << previous_;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void EngineTest::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string EngineTest::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace dicttest
