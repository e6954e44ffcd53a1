// The Word filter's fixtures, made by another writer: every stream reads as
// olefile reads it, and every whole-sector prefix is refused.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "OleTestKit.h"

namespace oletest {
namespace {

std::string Unhex(const std::string& hex) {
  std::string s;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) s += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return s;
}

std::vector<std::string> Fixtures() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(WORD_FIXTURES))
    if (e.path().extension() == ".doc") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(OleTest, WordFixturesReadAsOlefileReadsThem) {
  std::vector<std::string> files = Fixtures();
  ASSERT_GE(files.size(), 5u);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::string out = Path(std::filesystem::path(path).stem().string());
    std::filesystem::create_directory(out);
    int st = -1;
    std::istringstream lines(Shell("/usr/bin/python3 " OLEFILE_DUMP " '" + path + "' '" + out + "'", &st));
    ASSERT_EQ(st, 0);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "1");
    std::vector<ole::DirEntry> entries;
    ASSERT_EQ(ole::ReadDirectory(ReadAll(path), entries), S_OK);
    size_t i = 0;
    for (; std::getline(lines, line); ++i) {
      std::istringstream f(line);
      std::string hex;
      size_t size = 0;
      f >> hex >> size;
      std::string name = Unhex(hex);  // ASCII and the control characters 1 and 5
      if (size_t slash = name.rfind('/'); slash != std::string::npos) {
        // A stream of another storage (an embedded object's): the library
        // opens the root's streams only, and its walk finds this one.
        const std::u16string own(name.begin() + ptrdiff_t(slash) + 1, name.end());
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const ole::DirEntry& e) {
          return e.type == ole::kStreamEntry && e.name == own && e.size == size;
        })) << name;
        continue;
      }
      std::vector<uint8_t> got;
      ASSERT_EQ(ReadBack(path, name, got), S_OK) << name;
      EXPECT_EQ(got.size(), size) << name;
      EXPECT_TRUE(got == ReadAll(out + "/" + std::to_string(i))) << name;
    }
    // LibreOffice's documents hold at least five streams; the Word 6/95
    // fixtures ("w6…", written by a script through gsf) only their text's.
    EXPECT_GE(i, std::filesystem::path(path).stem().string().rfind("w6", 0) == 0 ? 1u : 5u);
  }
}

TEST_F(OleTest, EveryPrefixOfAWordFixtureIsRefused) {
  for (const char* name : {"/styled.doc", "/long.doc"}) {
    std::vector<uint8_t> file = ReadAll(std::string(WORD_FIXTURES) + name);
    std::vector<ole::Stream> s;
    ASSERT_EQ(ole::ReadCompoundFile(file, s), S_OK);
    for (size_t len = 0; len < file.size(); len += 512) {
      std::vector<uint8_t> prefix(file.begin(), file.begin() + ptrdiff_t(len));
      EXPECT_LT(ole::ReadCompoundFile(prefix, s), 0) << name << " " << len;
      // And through the library's file interface.
      WriteAll(Path("prefix.doc"), prefix);
      IStorage* stg = nullptr;
      EXPECT_LT(StgOpenStorage(Path("prefix.doc").c_str(), nullptr, kFilterRead, nullptr, 0, &stg), 0) << len;
      EXPECT_EQ(stg, nullptr);
    }
  }
}

}  // namespace
}  // namespace oletest
