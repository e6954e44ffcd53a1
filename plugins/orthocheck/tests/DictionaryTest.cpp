// Dictionaries written by dictc from word lists: every listed word is found,
// words made from them by one changed letter that the list lacks are not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhTest.h"
#include "OrthoTestKit.h"
#include "orthocheck/DtEngine.h"

namespace {

class DictcDictionary : public OrthoScratch {
 protected:
  void SetUp() override {
    OrthoScratch::SetUp();
    dict::hynr = 22;
  }
  // Writes the list, compiles it and loads it as language 22.
  void Build(const std::vector<std::string>& words, const std::string& limits = "") {
    {
      std::ofstream out(dir_ + "/words.txt");
      for (const auto& w : words) out << w << "\n";
    }
    const std::string cmd = std::string(DICTC) + " " + limits + " dictionary " + dir_ + "/words.txt " +
                            dir_ + "/dt22.bin";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    unsigned char area[1];
    ASSERT_EQ(dict::DTBINH(area), 0);
  }
  int Lookup(const std::string& word) {
    std::snprintf(dict::drz, sizeof dict::drz, "%s", word.c_str());
    return dict::DTBINW();
  }
};

// The ASCII words of a Debian list (wamerican), or none when it is absent.
std::vector<std::string> AsciiWords(const char* path) {
  std::vector<std::string> words;
  std::ifstream in(path);
  for (std::string w; std::getline(in, w);) {
    bool ascii = !w.empty() && w.size() < 60;
    for (unsigned char c : w) ascii = ascii && c > ' ' && c < 127 && c != '#' && c != '*';
    if (ascii) words.push_back(w);
  }
  return words;
}

TEST_F(DictcDictionary, SmallListWithSharedStems) {
  const std::vector<std::string> words = {"a", "an", "haus", "hause", "hausen", "haustor", "hof",
                                          "hoff", "zu", "zug"};
  Build(words, "--exdspac 22");  // small blocks: "h" spans two, "z" joins the second
  for (const auto& w : words) EXPECT_EQ(Lookup(w), 1) << w;
  for (const char* w : {"b", "ha", "hau", "hausa", "hauser", "hofe", "z", "zuge", "aa"})
    EXPECT_EQ(Lookup(w), 0) << w;
}

// The words of a first byte go behind another's in one block when all of
// them fit there; otherwise the first byte starts a block of its own with its
// first word. Lookups and proposals find the words either way.
TEST_F(DictcDictionary, FirstLettersSharingABlock) {
  const std::vector<std::string> words = {"a", "an", "haus", "hause", "hausen", "haustor", "hof", "hoff",
                                          "igel", "jod", "kamm", "xenon", "yak", "zu", "zug"};
  Build(words, "--exdspac 40");
  std::ifstream in(dir_ + "/dt22.bin", std::ios::binary);
  const std::string bin((std::istreambuf_iterator<char>(in)), {});
  const size_t rma = (static_cast<unsigned char>(bin[4]) << 8) | static_cast<unsigned char>(bin[5]);
  std::vector<std::string> keys;
  for (size_t at = 53; at + 2 < rma && bin[at + 2] != ':';) {
    keys.push_back(bin.c_str() + at + 2);
    at += 2 + keys.back().size() + 1;
  }
  std::set<char> letters, keyed;
  for (const auto& w : words) letters.insert(w[0]);
  for (const auto& k : keys) keyed.insert(k[0]);
  EXPECT_LT(keyed.size(), letters.size());
  // A keyed first byte's first block begins with its first word.
  for (char c : keyed) {
    const auto k = std::find_if(keys.begin(), keys.end(), [&](const std::string& x) { return x[0] == c; });
    const auto w = std::find_if(words.begin(), words.end(), [&](const std::string& x) { return x[0] == c; });
    EXPECT_EQ(*k, *w);
  }
  for (const auto& w : words) EXPECT_EQ(Lookup(w), 1) << w;
  for (const char* w : {"b", "ig", "jodx", "ka", "xe", "ya", "z", "zz"}) EXPECT_EQ(Lookup(w), 0) << w;
  dict::prbs = 1;
  dict::usuk = 2;
  const struct {
    const char* word;
    const char* proposal;
  } near[] = {{"igxl", "igel"}, {"yxk", "yak"}, {"kxmm", "kamm"}, {"hxus", "haus"}};
  for (const auto& c : near) {
    SCOPED_TRACE(c.word);
    dict::DTCLEARPROPS();
    dict::prbs = 1;
    std::snprintf(dict::drz, sizeof dict::drz, "%s", c.word);
    dict::DTCREP(dict::drz);
    dict::DTPROPOSE();
    bool proposed = false;
    for (auto& slot : dict::prbuf) proposed = proposed || std::string(c.proposal) == reinterpret_cast<char*>(slot + 1);
    EXPECT_TRUE(proposed);
  }
}

// Stems sharing their endings write them once into the endings table; a
// prefix shared by words but not listed is marked as no word; a chain of
// prefixes deeper than the marker levels still finds every word.
TEST_F(DictcDictionary, EndingsTableAndPrefixesThatAreNoWords) {
  std::vector<std::string> words;
  for (const char* stem : {"bald", "fand", "hund", "kind", "land", "mond", "rind", "wand"})
    for (const char* ending : {"", "e", "en", "es", "er", "ern"}) words.push_back(std::string(stem) + ending);
  for (const char* w : {"haus", "haut", "hauten"}) words.push_back(w);
  std::string chain = "abc";
  for (int i = 0; i < 14; ++i) words.push_back(chain += char('d' + i));
  Build(words);
  std::ifstream in(dir_ + "/dt22.bin", std::ios::binary);
  const std::string bin((std::istreambuf_iterator<char>(in)), {});
  const auto be = [&](size_t at) { return (static_cast<unsigned char>(bin[at]) << 8) | static_cast<unsigned char>(bin[at + 1]); };
  EXPECT_GT(be(8) - be(6), 3);  // rpa - rea: lists behind the table's 3 bytes
  EXPECT_NE(bin.find(std::string("hau\x1f\x01", 5)), std::string::npos);
  for (const auto& w : words) EXPECT_EQ(Lookup(w), 1) << w;
  for (const char* w : {"hau", "hause", "haute", "kindn", "kinderx", "bal", "abc", "abcdf", "abcdefghijklmnopqr"})
    EXPECT_NE(Lookup(w), 1) << w;
}

TEST_F(DictcDictionary, EveryWordOfTheAmericanList) {
  const std::vector<std::string> words = AsciiWords("/usr/share/dict/american-english");
  ASSERT_FALSE(words.empty()) << "wamerican is not installed (scripts/setup installs it)";
  Build(words);
  int missing = 0;
  for (const auto& w : words) {
    const bool miss = Lookup(w) != 1;
    if (miss && missing < 5) ADD_FAILURE() << w;
    missing += miss;
  }
  EXPECT_EQ(missing, 0);
  // One substituted letter, keeping only words the list lacks.
  const std::set<std::string> known(words.begin(), words.end());
  int tried = 0, found = 0;
  for (size_t i = 0; i < words.size() && tried < 5000; i += 7) {
    std::string w = words[i];
    const size_t at = i % w.size();
    w[at] = char('a' + (w[at] - 'a' + 7 + 26) % 26);
    if (known.count(w)) continue;
    ++tried;
    found += Lookup(w) != 0;
  }
  EXPECT_EQ(found, 0);
}

}  // namespace

namespace {

// Every prefix of a dictionary and every byte set to a few values: the load
// fails or lookups end, never reading outside the file's bytes.
TEST_F(DictcDictionary, DamagedFilesNeverCrash) {
  Build({"haus", "hause", "hausen", "haustor", "hof", "zug"});
  std::ifstream in(dir_ + "/dt22.bin", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), {});
  // Answers whether the load took the file.
  auto probe = [&](const std::string& bytes) {
    dict::DTFORGET();
    std::ofstream(dir_ + "/dt22.bin", std::ios::binary | std::ios::trunc) << bytes;
    unsigned char area[1];
    if (dict::DTBINH(area) != 0) return false;
    for (const char* w : {"haus", "hausen", "hof", "zug", "h", "zz"}) Lookup(w);
    dict::prbs = 1;
    std::snprintf(dict::drz, sizeof dict::drz, "%s", "hauss");
    dict::DTBINW();
    dict::DTPROPOSE();
    dict::prbs = 0;
    return true;
  };
  ASSERT_TRUE(probe(good));
  EXPECT_NE(Lookup("haus"), 0);
  EXPECT_FALSE(probe(""));
  int loaded = 0, refused = 0;
  for (size_t n = 0; n < good.size(); ++n) (probe(good.substr(0, n)) ? loaded : refused)++;
  for (size_t i = 0; i < good.size(); ++i) {
    for (unsigned char v : {0, 1, 9, 11, 30, 31, 58, 255}) {
      std::string bad = good;
      bad[i] = char(v);
      (probe(bad) ? loaded : refused)++;
    }
  }
  // The damage is met on both sides of the load's checks.
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

}  // namespace
