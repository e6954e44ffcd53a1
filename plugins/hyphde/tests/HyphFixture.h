// Engine tests: a fresh engine in a scratch folder (where "dmessage"
// lands), data either the shipped German files or small tables compiled by
// dictc in the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace hyphtest {

// (position, host kind, character) as the plug-in hands breaks to the host.
using Break = std::tuple<int, int, int>;

class HyphTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Points the engine at the shipped German data.
  void UseShipped();
  // Compiles a table source (and optionally an exception list) for engine
  // language `language` with the German code file into the scratch folder.
  // (`code` names another of the shipped code sources, as "dhco03.src").
  void Compile(int language, const std::string& tables, const std::string& exceptions = "",
               const std::string& config = "", const std::string& code = "dhco01.src");
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;

  // DHYPH over the whole word; the result code.
  int Run(const std::string& word, int language);
  // The graded breaks (worst grade 7) as the host receives them.
  std::vector<Break> Breaks(const std::string& word, int language, int worst = 7);
  // Positions only.
  std::vector<int> Positions(const std::string& word, int language);

  std::string dir_;
  std::string previous_;
  std::string word_;  // Mac Roman bytes of the last word
};

// UTF-8 to the host's Mac Roman for the German letters used in tests.
std::string MacRoman(const std::string& utf8);

}  // namespace hyphtest
