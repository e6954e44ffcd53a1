// The generated tables and the algorithmic converters against Python's
// codecs (Debian's python3), an implementation independent of iconv.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "UnicodeTestKit.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"

namespace unicode_test {
namespace {

std::string Run(const std::string& args) {
  std::string cmd = std::string("/usr/bin/python3 ") + UMAP_ORACLE + " " + args;
  FILE* p = ::popen(cmd.c_str(), "r");
  // A command that cannot be started gives an empty string and no failure of its own. The callers
  // notice it, through the count of shared codes or the missing newline.
  if (!p) return {};
  std::string out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << cmd;
  return out;
}

std::map<uint32_t, uint32_t> Python(const char* direction, int table) {
  std::map<uint32_t, uint32_t> m;
  std::string out = Run(std::string(direction) + " " + std::to_string(table));
  unsigned k, v;
  // Each line is a key and a value in hex, so "8e e9" sets m[0x8E] to 0xE9. Reading ends at the
  // first line of another form or after the last newline.
  for (const char* s = out.c_str(); std::sscanf(s, "%x %x", &k, &v) == 2;) {
    m[k] = v;
    s = std::strchr(s, '\n');
    if (!s) break;
    ++s;
  }
  return m;
}

// Our table as it is in the resource file; U+FFFD marks "no character".
std::map<uint32_t, uint32_t> Ours(int table) {
  std::map<uint32_t, uint32_t> m;
  Handle h = nullptr;
  EXPECT_EQ(VGetResource(kUMAP, int16_t(table), &h), noErr);
  if (!h) return m;
  const auto* p = reinterpret_cast<const uint8_t*>(*h);
  auto be16 = [&](int32_t at) { return uint32_t(p[at] << 8 | p[at + 1]); };
  // Size alone does not settle the layout: 256 units take 512 bytes, but so do 127 pairs with
  // their count (4 + 4 * 127). Table 30100 is therefore always read as pairs.
  if (GetHandleSize(h) == 512 && table != 30100) {
    for (int b = 0; b < 256; ++b)
      if (be16(2 * b) != 0xFFFD) m[uint32_t(b)] = be16(2 * b);
    return m;
  }
  // The count is a big-endian 32-bit number and the handle must hold exactly that many pairs, such
  // as 12 bytes for two.
  int32_t n = int32_t(be16(0) << 16 | be16(2));
  EXPECT_EQ(GetHandleSize(h), 4 + 4 * n);
  uint32_t last = 0;
  // Keys must ascend strictly, so a duplicate fails as well. A pair without a character still
  // takes part in this check although it is left out of the map.
  for (int32_t i = 0; i < n; ++i) {
    uint32_t k = be16(4 + 4 * i), v = be16(6 + 4 * i);
    if (i) {
      EXPECT_LT(last, k) << "table " << table << " not sorted at pair " << i;
    }
    last = k;
    if (v != 0xFFFD) m[k] = v;
  }
  return m;
}

// Where the C library and Python disagree, and why.
struct Exception {
  int table;
  // Both ends are included. The codes are the table's keys: encoded characters for a "to" table,
  // Unicode values for a "from" table such as 30110.
  uint32_t lo, hi;
  const char* reason;
};
// An entry whose codes no longer differ fails the test, so remove it when the tables come to
// agree. Within a range one differing code is enough.
const Exception kExceptions[] = {
    {30101, 0xC6, 0xC6, "Apple's two mappings of the delta: glibc U+0394, Python U+2206 INCREMENT"},
    {30101, 0xF0, 0xF0, "the Apple logo, private use either way: glibc U+E01E, Python U+F8FF"},
    {30117, 0xFF, 0xFF, "older Mac Cyrillic: glibc U+00A4 CURRENCY SIGN, Python U+20AC EURO SIGN"},
    {30111, 0xA145, 0xA145, "Big5 punctuation mapped differently by the vendor tables"},
    {30111, 0xA14E, 0xA14E, "Big5 punctuation"},
    {30111, 0xA1C2, 0xA1C2, "Big5 punctuation"},
    {30111, 0xA1E3, 0xA1E3, "Big5 punctuation"},
    {30111, 0xA1F2, 0xA1F3, "Big5 punctuation"},
    {30111, 0xA241, 0xA242, "Big5 punctuation"},
    {30111, 0xA244, 0xA244, "Big5 punctuation"},
    {30111, 0xA246, 0xA247, "Big5 punctuation"},
    {30111, 0xC6A1, 0xC7FE, "ETEN extension rows: glibc private use, Python kana and Cyrillic"},
    {30110, 0xFF0F, 0xFF0F, "the same punctuation the other way: glibc A1FE, Python A241"},
    {30110, 0xFF3C, 0xFF3C, "the same punctuation the other way: glibc A240, Python A242"},
    {30121, 0xA2B7, 0xA2B7, "JIS X 0212 tilde: glibc U+FF5E FULLWIDTH TILDE, Python U+007E"},
};

struct TableCase {
  int table;
  const char* direction;
};

// GoogleTest finds this by argument-dependent lookup and prints a parameter as "30101 to" rather
// than as raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.table << " " << c.direction; }

class TableOracle : public UnicodeTest, public testing::WithParamInterface<TableCase> {};

TEST_P(TableOracle, AgreesWithPython) {
  const TableCase& c = GetParam();
  std::map<uint32_t, uint32_t> ours = Ours(c.table), py = Python(c.direction, c.table);
  size_t both = 0;
  std::map<const Exception*, bool> seen;
  for (auto [k, v] : ours) {
    auto it = py.find(k);
    // Only codes that both sides map are compared; a code known to one side alone is no failure.
    if (it == py.end()) continue;
    ++both;
    if (it->second == v) continue;
    const Exception* why = nullptr;
    // The last matching entry wins, so ranges of one table must not overlap, or the earlier entry
    // could be reported as unused.
    for (const Exception& e : kExceptions)
      if (e.table == c.table && k >= e.lo && k <= e.hi) why = &e;
    if (why) {
      seen[why] = true;
      continue;
    }
    ADD_FAILURE() << "table " << c.table << " code " << std::hex << k << ": ours " << v << ", Python "
                  << it->second;
  }
  // This keeps an empty answer from the oracle, or an empty table, from passing with nothing
  // compared.
  EXPECT_GT(both, 0u);
  // Every exception listed still is one.
  for (const Exception& e : kExceptions)
    if (e.table == c.table) {
      // The map is keyed by the entry's address, and an entry that was never met reads as false.
      EXPECT_TRUE(seen[&e]) << std::hex << e.lo << ": " << e.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Umap, TableOracle,
    testing::Values(TableCase{30101, "to"}, TableCase{30100, "from"}, TableCase{30115, "to"},
                    TableCase{30114, "from"}, TableCase{30117, "to"}, TableCase{30123, "to"},
                    TableCase{30124, "from"}, TableCase{30125, "to"}, TableCase{30126, "from"},
                    TableCase{30105, "to"}, TableCase{30104, "from"}, TableCase{30103, "to"},
                    TableCase{30102, "from"}, TableCase{30111, "to"}, TableCase{30110, "from"},
                    TableCase{30109, "to"}, TableCase{30108, "from"}, TableCase{30119, "to"},
                    TableCase{30118, "from"}, TableCase{30107, "to"}, TableCase{30106, "from"},
                    TableCase{30120, "to"}, TableCase{30121, "to"}),
    [](const testing::TestParamInfo<TableCase>& i) {
      // Test names must be unique and use only letters, digits and underscores; this gives
      // 30101_to.
      return std::to_string(i.param.table) + "_" + i.param.direction;
    });

std::vector<uint8_t> Hex(const std::string& s) {
  std::vector<uint8_t> v;
  // A last odd character is dropped, which also disposes of the newline ending Python's output:
  // "8eaa\n" gives 8E AA.
  for (size_t i = 0; i + 1 < s.size(); i += 2) v.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
  return v;
}

// Python's text as UTF-16 units and in its codec.
void PythonText(const char* codec, std::vector<uint16_t>& units, std::vector<uint8_t>& bytes) {
  std::string out = Run(std::string("text ") + codec);
  size_t nl = out.find('\n');
  // The assertion leaves only this function. The callers' units then stay empty, which is why they
  // check for that before converting.
  ASSERT_NE(nl, std::string::npos);
  std::vector<uint8_t> le = Hex(out.substr(0, nl));
  units.clear();
  // The first line holds UTF-16 with the low byte first: 42 30 becomes 0x3042.
  for (size_t i = 0; i + 1 < le.size(); i += 2) units.push_back(uint16_t(le[i] | le[i + 1] << 8));
  bytes = Hex(out.substr(nl + 1));
}

TEST_F(UnicodeTest, ISO2022JPReadsPythonsText) {
  std::vector<uint16_t> units;
  std::vector<uint8_t> bytes;
  PythonText("iso2022_jp", units, bytes);
  ASSERT_FALSE(units.empty());
  // Two bytes for each expected unit and 16 to spare, so a full destination cannot hide a
  // difference.
  Converted c = To(kUnicodeEncodingISO2022JP, bytes, 0, int32_t(2 * units.size() + 16));
  EXPECT_EQ(c.err, noErr);
  EXPECT_EQ(c.consumed, int32_t(bytes.size()));
  EXPECT_TRUE(c.out == units);
}

TEST_F(UnicodeTest, UTF8AgreesWithPythonBothWays) {
  std::vector<uint16_t> units;
  std::vector<uint8_t> bytes;
  PythonText("utf-8", units, bytes);
  ASSERT_FALSE(units.empty());
  Converted to = To(kUnicodeEncodingUTF8, bytes, 0, int32_t(2 * units.size() + 16));
  EXPECT_EQ(to.err, noErr);
  EXPECT_TRUE(to.out == units);
  Converted from = From(kUnicodeEncodingUTF8, units, 0, int32_t(bytes.size() + 16));
  EXPECT_EQ(from.err, noErr);
  // Converted keeps its output as 16-bit elements in both directions, so the expected bytes are
  // widened for the comparison.
  EXPECT_TRUE(from.out == std::vector<uint16_t>(bytes.begin(), bytes.end()));
}

}  // namespace
}  // namespace unicode_test
