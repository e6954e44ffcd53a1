// The registered descriptions against Python's struct module (Debian's
// python3), an independent packer: for random field values it packs the
// little-endian image (the Windows form, strings zero-terminated with '256s')
// and the big-endian one (the Mac form, length-byte strings with '256p'),
// and each must convert into the other.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "SwapTesting.h"

namespace vsltest {
namespace {

// The script prints one line per sample (name, little-endian hex, big-endian hex), twelve for each
// entry of makers. Both images are packed from the same values, and the '<' and '>' prefixes make
// struct use fixed sizes without padding. fields() gives both forms one format; only title()
// differs, and since '256s' and '256p' both fill 256 bytes, the two images of a sample are equally
// long. The fixed seed brings a failing sample back on the next run.
const char kPacker[] = R"PY(
import random, struct
random.seed(67)

def r(bits): return random.getrandbits(bits)
def fields(fmt, values): return (fmt, fmt, values)
def cat(*parts):
    return (''.join(p[0] for p in parts), ''.join(p[1] for p in parts), sum((p[2] for p in parts), []))

def slug(): return fields('BBH', [r(8), r(8), r(16)])
def uuid(): return fields('L2H2B6BL', [r(32), r(16), r(16), r(8), r(8)] + [r(8) for _ in range(6)] + [r(32)])
def units(n): return [r(16) for _ in range(n)]
def u16():
    n = random.randint(0, 9)
    return fields('HHBBHL%dH' % n, [r(16), r(16), r(8), r(8), r(16), n] + units(n))
def u16v1():
    n = random.randint(0, 9)
    return fields('HBBL%dH' % n, [r(16), r(8), r(8), n] + units(n))
def xref(): return cat(fields('L', [r(32)]), uuid(), fields('BHL', [r(8), r(16), r(32)]), u16(), fields('L', [r(32)]))
def xref1(): return cat(fields('L', [r(32)]), uuid(), fields('BHL', [r(8), r(16), r(32)]), u16v1(), fields('L', [r(32)]))
def pool():
    n = random.randint(0, 3)
    return cat(fields('LL', [r(32), n]), *[xref() for _ in range(n)])
def pool1():
    n = random.randint(0, 3)
    return cat(fields('3LL', [r(32), r(32), r(32), n]), *[xref1() for _ in range(n)])
def attribute(): return fields('2L', [r(32), r(32)])
def dcu():
    n = random.randint(0, 5)
    return fields('L%dL' % (2 * n), [n] + [r(32) for _ in range(2 * n)])
def title():
    text = bytes(random.choice(b'abcdefghijklmnopqrstuvwxyz ABCXYZ0123456789') for _ in range(random.randint(0, 60)))
    return ('256s', '256p', [text])
def article(extra):
    n = random.randint(0, 4)
    tail = [r(32)] if extra else []
    return cat(title(), fields('B3BL%dL%s' % (n, 'L' if extra else ''), [r(8), r(8), r(8), r(8), n] + [r(32) for _ in range(n)] + tail))
def articles(extra):
    n = random.randint(0, 3)
    return cat(fields('L', [n]), *[article(extra) for _ in range(n)])

makers = [
    ('SlugObjectSwap', slug), ('U16StringSwap', u16), ('U16StringSwap1', u16v1), ('VUUIDSwap', uuid),
    ('XRefSwap', xref), ('XRefSwap1', xref1), ('XRefPoolSwap', pool), ('XRefPoolSwap1', pool1),
    ('XMLAttributeSwap', attribute), ('DCUBoxSwap', dcu), ('ArticleSwap', lambda: article(True)),
    ('OrgArticleSwap', lambda: article(False)), ('ArticlesSwap', lambda: articles(True)),
    ('OrgArticlesSwap', lambda: articles(False)),
]
for name, make in makers:
    for _ in range(12):
        win, mac, values = make()
        print(name, struct.pack('<' + win, *values).hex() or '-', struct.pack('>' + mac, *values).hex() or '-')
)PY";

// One set of values in both forms: a slug of 1, 2 and 0x0304 is 01 02 04 03 in win and 01 02 03 04
// in mac.
struct Sample {
  std::string name;
  Bytes win;  // little-endian
  Bytes mac;  // big-endian
};

// Two digits make a byte, so "0aff" gives 0A FF. A lone "-" stands for an empty image, because an
// empty column would vanish in the whitespace-separated reading in Samples() and shift the columns
// after it.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  if (hex == "-") return out;
  for (size_t k = 0; k + 1 < hex.size(); k += 2) out.push_back(uint8_t(std::stoul(hex.substr(k, 2), nullptr, 16)));
  return out;
}

std::vector<Sample> Samples() {
  // One script per process: ctest runs the tests of this file side by side.
  const std::string script = testing::TempDir() + "/vsl_packer_" + std::to_string(getpid()) + ".py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(script) << kPacker;
  std::istringstream lines(RunCommand("/usr/bin/python3 " + script));
  std::remove(script.c_str());
  std::vector<Sample> out;
  // Three words make a sample, and reading stops at the first incomplete triple. A script that
  // fails therefore shows up as too few samples, which SetUp() catches by their number.
  std::string name, win, mac;
  while (lines >> name >> win >> mac) out.push_back({name, FromHex(win), FromHex(mac)});
  return out;
}

class SwapListOracleTest : public SwapListTest {
 protected:
  void SetUp() override {
    SwapListTest::SetUp();
    RegisterAll();
    samples_ = Samples();
    // The 12 is the range(12) of the script, so a description registered without a maker there
    // stops the test here. A fatal failure in SetUp() keeps the test body from running.
    ASSERT_EQ(samples_.size(), std::size(kRegistered) * 12);
  }
  std::vector<Sample> samples_;
};

// Each direction starts from Python's image, not from the result of the other direction, so two
// errors that cancel out in a round trip still show.
TEST_F(SwapListOracleTest, EveryRegisteredDescriptionConvertsAsPythonPacks) {
  for (const Sample& s : samples_) {
    SCOPED_TRACE(s.name + " of " + std::to_string(s.win.size()) + " bytes");
    const Outcome toMac = ByName(s.name.c_str(), s.win, vslConvert_WinToMac);
    EXPECT_EQ(toMac.result, vslErr_None);
    EXPECT_EQ(toMac.bytes, s.mac);
    EXPECT_EQ(toMac.end, ptrdiff_t(s.win.size()));
    const Outcome toWin = ByName(s.name.c_str(), s.mac, vslConvert_MacToWin);
    EXPECT_EQ(toWin.result, vslErr_None);
    EXPECT_EQ(toWin.bytes, s.win);
    EXPECT_EQ(toWin.end, ptrdiff_t(s.mac.size()));
  }
}

// Every proper prefix of a valid record is an overrun, and no byte past the
// prefix is read or written (the prefix is a heap block of its own size).
TEST_F(SwapListOracleTest, EveryProperPrefixIsAnOverrun) {
  std::map<std::string, const Sample*> largest;
  for (const Sample& s : samples_) {
    // A reference to the pointer inside the map, which operator[] creates as null, so assigning l
    // updates the entry. The pointers lead into samples_, which must not change while they are in
    // use.
    const Sample*& l = largest[s.name];
    if (!l || s.win.size() > l->win.size()) l = &s;
  }
  ASSERT_EQ(largest.size(), std::size(kRegistered));
  for (const auto& [name, s] : largest) {
    for (const auto& [record, direction] :
         {std::pair{&s->win, vslConvert_WinToMac}, std::pair{&s->mac, vslConvert_MacToWin}}) {
      // From the empty record up to one byte short of the full one, which would convert without an
      // error.
      for (size_t n = 0; n < record->size(); ++n) {
        SCOPED_TRACE(name + " direction " + std::to_string(direction) + ", prefix of " + std::to_string(n));
        const Bytes prefix(record->begin(), record->begin() + ptrdiff_t(n));
        const Outcome o = ByName(name.c_str(), prefix, direction);
        ASSERT_EQ(o.result, vslErr_Overrun);
        // The end is where the item that did not fit starts, so it may lie before n.
        EXPECT_LE(o.end, ptrdiff_t(n));
      }
    }
  }
}

}  // namespace
}  // namespace vsltest
