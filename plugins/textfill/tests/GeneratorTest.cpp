// The generator: word drawing with its repeat rule, the grammar's markers
// and clause bounds, and the plural rules, with Random scripted so that
// every expected text is exact.
#include <gtest/gtest.h>

#include "TextfillTestKit.h"
#include "carbonlite/DateTime.h"
#include "textfill/Generator.h"

namespace {

using textfill_test::Block;
using textfill_test::SetBytes;

class Generator : public textfill_test::TextfillTest {
 protected:
  void SetUp() override {
    TextfillTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
  void TearDown() override {
    endjabbering();
    if (block_) DisposeHandle(block_);
    TextfillTest::TearDown();
  }
  void Use(const std::vector<std::vector<std::string>>& classes, int16_t style = 1) {
    if (block_) DisposeHandle(block_);
    block_ = Block(SetBytes(classes));
    usewordset(block_, style);
  }
  static std::string Take(char* s) {
    std::string out = s ? s : "(null)";
    if (s) DisposePtr(s);
    return out;
  }
  Handle block_ = nullptr;
};

TEST_F(Generator, Plurals) {
  const std::pair<const char*, const char*> cases[] = {
      {"box", "boxes"},   {"BUS", "BUSES"}, {"dish", "dishes"},     {"church", "churchs"},   {"fly", "flies"},
      {"day", "days"},    {"FLY", "FLIES"}, {"mouse%4ice", "mice"}, {"sheep%0", "sheep"},    {"sheep%", "sheep%"},
      {"church%0es", "churches"}, {"ox%0en", "oxen"}, {"a%9x", "x"},
  };
  for (const auto& [noun, plural] : cases) EXPECT_EQ(Take(PluralOf(noun)), plural) << noun;
}

// Draws per noun phrase here: the pronoun test, the determiner (chance,
// index), the adjective test, the noun (chance, index).
TEST_F(Generator, DeterminerMarkersChooseTheNumberAndVanish) {
  struct Case {
    const char* determiner;
    const char* text;
  };
  for (Case c : {Case{"a*", "a mouse"}, Case{"many%", "many mice"}, Case{"the", "the mice"}}) {
    Use({{}, {}, {c.determiner}, {}, {"mouse%4ice"}});
    cl::test::ScriptRandom({0x4000, 0, 0, int16_t(0x9000), 0, 0});
    EXPECT_EQ(Take(nounphrase()), c.text) << c.determiner;
  }
  // No determiner: the plural default.
  Use({{}, {}, {}, {}, {"box"}});
  cl::test::ScriptRandom({0x4000, 0, int16_t(0x9000), 0, 0});
  EXPECT_EQ(Take(nounphrase()), "boxes");
}

// A clause: the pronoun test (0 takes the pronoun), the pronoun (chance,
// index), the adverb test, then the verb; a transitive verb takes an object.
TEST_F(Generator, IntransitiveVerbsTakeNoObjectAndPrecedeTheirAdverb) {
  struct Case {
    const char* verb;
    std::vector<int16_t> draws;
    const char* text;
  };
  const Case cases[] = {
      {"sleeps*", {0, 0, 0, 0x6000, 0, 0}, "it sleeps"},
      {"sees", {0, 0, 0, 0x6000, 0, 0, 0, 0, 0}, "it sees it"},
      // With the adverb phrase: intensifier test fails (-1 is 65535), adverb.
      {"sleeps*", {0, 0, 0, 0, -1, 0, 0, 0, 0}, "it sleeps softly"},
      {"sees", {0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0}, "it softly sees it"},
  };
  for (const Case& c : cases) {
    Use({{}, {"softly"}, {}, {}, {}, {"it"}, {"very"}, {c.verb}});
    cl::test::ScriptRandom(c.draws);
    EXPECT_EQ(Take(clause()), c.text) << c.verb;
  }
}

// Index draws: i = n * r / 65536 + 1; a repeat moves to 2 from 1, to n - 1
// from n, else down below 0x8000 and up from it.
TEST_F(Generator, NoWordTwiceInARow) {
  struct Case {
    std::vector<std::string> words;
    std::vector<int16_t> draws;  // (chance, index[, direction]) per word
    std::vector<std::string> text;
  };
  const Case cases[] = {
      {{"one"}, {0, 0, 0, -1, 0, 0x4000}, {"one", "one", "one"}},
      {{"a", "b"}, {0, 0, 0, 0, 0, -1, 0, -1}, {"a", "b", "a", "b"}},
      {{"a", "b", "c"},
       {0, int16_t(0x8000), 0, int16_t(0x8000), 0x7FFF, 0, int16_t(0x8000), 0, int16_t(0x8000), int16_t(0x8000)},
       {"b", "a", "b", "c"}},
  };
  for (const Case& c : cases) {
    Use({c.words});
    cl::test::ScriptRandom(c.draws);
    std::vector<std::string> got;
    for (size_t i = 0; i < c.text.size(); ++i) got.push_back(Take(getaword(1, 0xFFFF)));
    EXPECT_EQ(got, c.text) << c.words.size();
  }
}

TEST_F(Generator, ChanceComparesTheUnsignedPattern) {
  Use({{}, {}, {}, {}, {}, {}, {"very"}});
  cl::test::ScriptRandom({0x547B, 0, 0x547C, -1, int16_t(0x8001), 0, 0});
  EXPECT_EQ(Take(getaword(7, 0x547B)), "very");
  EXPECT_EQ(Take(getaword(7, 0x547B)), "(null)");
  EXPECT_EQ(Take(getaword(7, 0x547B)), "(null)");  // -1 is 65535
  EXPECT_EQ(Take(getaword(7, 0x547B)), "(null)");  // 0x8001 is above, not negative
  EXPECT_EQ(Take(getaword(7, 0xFFFF)), "very");
}

// A clause of this set takes eight draws; the sentence and paragraph loops
// one each, the subsidiary clause one more for its conjunction.
TEST_F(Generator, Paragraphs) {
  const std::vector<int16_t> c(8, 0);
  auto join = [](std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    int16_t style;
    std::vector<int16_t> draws;
    std::string text;
  };
  std::string eight = "It sleeps";
  for (int i = 0; i < 7; ++i) eight += "\rWhile it sleeps";
  eight += ".\r";
  const Case cases[] = {
      {1, join({c, {-1}, {-1}}), "It sleeps.\r"},
      {2, join({c, {-1}, {-1}}), "It sleeps.\r"},
      {1, join({c, {0, 0, 0}, c, {-1}, {0}, c, {-1}, {-1}}), "It sleeps, while it sleeps. It sleeps.\r"},
      {2, join({c, {0, 0, 0}, c, {-1}, {0}, c, {-1}, {-1}}), "It sleeps\rWhile it sleeps.\rIt sleeps.\r"},
      // Always going on: style 2 stops at eight clauses.
      {2, std::vector<int16_t>(400, 0), eight},
  };
  for (const Case& k : cases) {
    Use({{}, {}, {}, {"while"}, {}, {"it"}, {}, {"sleeps*"}}, k.style);
    cl::test::ScriptRandom(k.draws);
    EXPECT_EQ(Take(paragraph()), k.text) << k.style;
  }
}

// A block cut inside a class reads as empty classes from there on.
TEST_F(Generator, ShortBlocksGiveFewerWords) {
  std::vector<uint8_t> b = SetBytes({{"green", "tall"}});
  const Size full = Size(b.size());
  for (Size cut : {Size(0), Size(1), Size(2), Size(5), Size(9), full}) {
    Handle h = Block(std::vector<uint8_t>(b.begin(), b.begin() + cut));
    usewordset(h, 1);
    for (int16_t k = 1; k <= 8; ++k) EXPECT_LE(curwords[k - 1], cut);
    cl::test::ScriptRandom({0, -1, 0, 0});
    const std::string first = Take(getaword(1, 0xFFFF)), second = Take(getaword(1, 0xFFFF));
    EXPECT_EQ(first, cut >= 14 ? "tall" : "(null)") << cut;
    EXPECT_EQ(second, cut >= 8 ? "green" : "(null)") << cut;
    endjabbering();
    DisposeHandle(h);
  }
}

}  // namespace
