// Helpers of the swap-list tests: byte strings written in hex, records in
// heap blocks of their exact size (so ASan sees any byte beyond them), and
// the library started and stopped around each case.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/VSL.h"

namespace vsltest {

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string b;
  while (in >> b) out.push_back(uint8_t(std::stoul(b, nullptr, 16)));
  return out;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Outcome {
  int16_t result;
  Bytes bytes;
  ptrdiff_t end;
};

// Converts a copy of `in` held in a block of exactly its size.
template <typename Swap>
Outcome Convert(const Bytes& in, Swap swap) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[in.size()]);
  std::copy(in.begin(), in.end(), block.get());
  void* end = nullptr;
  const int16_t r = swap(block.get(), in.size(), &end);
  return {r, Bytes(block.get(), block.get() + in.size()), static_cast<uint8_t*>(end) - block.get()};
}

inline Outcome Immediate(const char* description, const Bytes& in, vsl_ConvertID direction) {
  return Convert(in, [&](void* d, size_t n, void** end) {
    return VSLSwapImmediate(d, n, end, description, direction);
  });
}

inline Outcome ByName(const char* name, const Bytes& in, vsl_ConvertID direction) {
  return Convert(in, [&](void* d, size_t n, void** end) { return VSLSwap(d, n, end, name, direction); });
}

// The standard output of a command (Debian's python3 for the oracles).
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << command;
  return out;
}

class SwapListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VSLInit(), vslErr_None); }
  void TearDown() override { EXPECT_EQ(VSLDeinit(), vslErr_None); }
  // A fresh library: the count stack and the registry start empty.
  void Restart() {
    ASSERT_EQ(VSLDeinit(), vslErr_None);
    ASSERT_EQ(VSLInit(), vslErr_None);
  }
};

// The descriptions that their owners register in the system, as they stand.
struct Registered {
  const char* name;
  const char* description;
};
inline constexpr Registered kRegistered[] = {
    {"SlugObjectSwap", "B B W"},
    {"U16StringSwap", "W W B B W #LW"},
    {"U16StringSwap1", "W B B #LW"},
    {"VUUIDSwap", "L 2W 2B 6B L"},
    {"XRefSwap", "L 'VUUIDSwap' B W L 'U16StringSwap' L"},
    {"XRefSwap1", "L 'VUUIDSwap' B W L 'U16StringSwap1' L"},
    {"XRefPoolSwap", "L #L'XRefSwap'"},
    {"XRefPoolSwap1", "3L #L'XRefSwap1'"},
    {"XMLAttributeSwap", "2L"},
    {"DCUBoxSwap", "#L(2L)"},
    {"ArticleSwap", "$256 B 3B #LLL"},
    {"OrgArticleSwap", "$256 B 3B #LL"},
    {"ArticlesSwap", "#L'ArticleSwap'"},
    {"OrgArticlesSwap", "#L'OrgArticleSwap'"},
};

inline void RegisterAll() {
  for (const Registered& r : kRegistered) ASSERT_EQ(VSLAddSwap(r.name, r.description), vslErr_None) << r.name;
}

}  // namespace vsltest
