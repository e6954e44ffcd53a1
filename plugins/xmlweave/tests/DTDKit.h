// Tests of the DTD model: DTD texts written to the test's disk and loaded
// through DTDParser as the plug-in loads them (the plug-in's resources
// current), and helpers that name elements and sets.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ShellKit.h"
#include "carbonlite/Files.h"
#include "xmlweave/Scope.h"
#include "xmlweave/DTDParser.h"

namespace xmltest {

inline U16String U16(const std::string& ascii) {
  std::vector<uint16_t> units{uint16_t(ascii.size())};
  for (char c : ascii) units.push_back(uint16_t(uint8_t(c)));
  return U16String(units.data(), U16String::kUTF16);
}

using Set = std::vector<int>;
inline Set Members(const BitVector* v) {
  Set s;
  if (v)
    for (int i = 0; i < v->size(); ++i)
      if (v->get(i)) s.push_back(i);
  return s;
}

class DTDTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = disk() + "/Documents/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Loads the file through a file-information reference; null when the load
  // was not successful.
  std::unique_ptr<DTDTree> LoadFile(const std::string& path, DTDParser* parser = nullptr) {
    FSSpec spec;
    EXPECT_EQ(cl::SpecFromPosix(path, &spec), noErr) << path;
    AutoFFileInfoRef ref(spec.vRefNum, spec.parID, spec.name, 0, 0, 0);
    DTDParser own;
    DTDParser& p = parser ? *parser : own;
    p.ParseDTD(ref);
    return std::unique_ptr<DTDTree>(p.ParseSuccessful() ? p.GetTree() : nullptr);
  }
  std::unique_ptr<DTDTree> Load(const std::string& text, DTDParser* parser = nullptr) {
    return LoadFile(Write("t.dtd", text), parser);
  }
  static DTDElement* Elem(DTDTree& t, const std::string& name) {
    U16String n = U16(name);
    return t.FindElemByName(&n);
  }
  static DTDItem* Root(DTDTree& t, const std::string& name) {
    DTDElement* e = Elem(t, name);
    return e ? e->GetContentModel() : nullptr;
  }
  static std::vector<DTDItem*>& Leaves(DTDTree& t, const std::string& name) {
    return *Elem(t, name)->GetContentModelLeaves();
  }
};

}  // namespace xmltest
