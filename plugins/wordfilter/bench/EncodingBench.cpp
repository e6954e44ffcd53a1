// unicode2multibyte and unicodefrommultibyte against iconv(3) on the same
// 10 MB of UTF-16 text (Latin with accents, and Cyrillic), in Mac Roman (0)
// and Mac Cyrillic (7). The rate is of UTF-16 bytes. Run the pairs in one
// process, interleaved:
//   WordfilterEncodingBench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <vector>

#include "carbonlite/Resources.h"
#include "support/Unicode.h"
#include "wordfilter/Encoding.h"

namespace {

// Measures both directions of conversion, each with a row for the filter's own functions and one
// for iconv. Units makes the UTF-16 text once per encoding, and Bytes derives the single-byte
// input of the reverse direction from it, so both rows of a pair convert the same data. Text,
// buffers and converters are prepared before the timed loops. Setup has to run before the filter's
// functions are called, as it opens the mapping resources.
constexpr size_t kUnits = 5u << 20;  // 10 MB

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  // Without the mappings there is nothing to measure, so a failure ends the whole process.
  if (cl::OpenResFilePath(UMAP_RSRC, fsRdPerm) < 0) std::exit(1);
  UnicodeInitRec init{FourCC("UMAP"), 0};
  if (unicode_init(&init)) std::exit(1);
}

// Words of ASCII letters with accented Latin (encoding 0) or Cyrillic (7).
const std::vector<uint16_t>& Units(int encoding) {
  static std::vector<uint16_t> latin, cyrillic;
  std::vector<uint16_t>& u = encoding == 7 ? cyrillic : latin;
  if (u.empty()) {
    static const uint16_t kLatin[] = {0xE9, 0xE8, 0xE0, 0xFC, 0xF6, 0xE7, 0xF1, 0xC9};
    // The fixed seed and the wrapping 64-bit arithmetic repeat the same text in every run, which
    // keeps results comparable.
    uint64_t s = 67;
    u.resize(kUnits);
    for (uint16_t& c : u) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      uint32_t r = uint32_t(s >> 33);
      // With r = 14 the unit is a space. With r = 10 encoding 7 gives 0x043A, while encoding 0
      // takes kLatin[2], 0xE0, because 10 divides by 5.
      c = r % 7 == 0 ? uint16_t(' ')
          : encoding == 7 ? uint16_t(r % 3 ? 0x0430 + r % 32 : 'a' + r % 26)
                          : uint16_t(r % 5 ? 'a' + r % 26 : kLatin[r % 8]);
    }
  }
  return u;
}

const char* Charset(int encoding) { return encoding == 7 ? "MAC-CYRILLIC" : "MACINTOSH"; }

void FromUnicodeOurs(benchmark::State& state) {
  Setup();
  const int encoding = int(state.range(0));
  std::vector<uint16_t> src = Units(encoding), work;
  // One byte per unit is enough, as both encodings are single-byte.
  std::vector<uint8_t> out(kUnits);
  for (auto _ : state) {
    int32_t n = unicode2multibyte(src.data(), int32_t(src.size() * 2), out.data(), int32_t(out.size()),
                                  int8_t(encoding), false);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * 2));
}

void FromUnicodeIconv(benchmark::State& state) {
  const int encoding = int(state.range(0));
  std::vector<uint16_t> src = Units(encoding);
  std::vector<uint8_t> out(kUnits);
  iconv_t cd = iconv_open(Charset(encoding), "UTF-16LE");
  for (auto _ : state) {
    // iconv advances the pointers and lowers the counts it is given, so all four are set afresh
    // for each pass.
    char* in = reinterpret_cast<char*>(src.data());
    char* o = reinterpret_cast<char*>(out.data());
    size_t inLeft = src.size() * 2, outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    benchmark::DoNotOptimize(outLeft);
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * 2));
}

std::vector<uint8_t> Bytes(int encoding) {
  std::vector<uint16_t> src = Units(encoding);
  std::vector<uint8_t> b(kUnits);
  unicode2multibyte(src.data(), int32_t(src.size() * 2), b.data(), int32_t(b.size()), int8_t(encoding), false);
  return b;
}

void ToUnicodeOurs(benchmark::State& state) {
  // Needed before Bytes, which already converts with unicode2multibyte.
  Setup();
  const int encoding = int(state.range(0));
  std::vector<uint8_t> src = Bytes(encoding);
  std::vector<uint16_t> out(kUnits);
  for (auto _ : state) {
    int32_t n = unicodefrommultibyte(src.data(), int32_t(src.size()), out.data(), int32_t(out.size()),
                                     uint8_t(encoding), nullptr, false, false);
    benchmark::DoNotOptimize(n);
  }
  // Counts the UTF-16 output rather than the input bytes, so the rate compares with the other
  // direction.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * 2));
}

void ToUnicodeIconv(benchmark::State& state) {
  // The iconv row needs the mappings too, since its input also comes from Bytes.
  Setup();
  const int encoding = int(state.range(0));
  std::vector<uint8_t> src = Bytes(encoding);
  std::vector<uint16_t> out(kUnits);
  // Naming the byte order keeps iconv from putting a byte order mark first, so the output fills
  // the buffer exactly.
  iconv_t cd = iconv_open("UTF-16LE", Charset(encoding));
  for (auto _ : state) {
    char* in = reinterpret_cast<char*>(src.data());
    char* o = reinterpret_cast<char*>(out.data());
    size_t inLeft = src.size(), outLeft = out.size() * 2;
    iconv(cd, &in, &inLeft, &o, &outLeft);
    benchmark::DoNotOptimize(outLeft);
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * 2));
}

}  // namespace

// Each argument is the encoding number, read back through state.range(0).
BENCHMARK(FromUnicodeOurs)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(FromUnicodeIconv)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(ToUnicodeOurs)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(ToUnicodeIconv)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);
