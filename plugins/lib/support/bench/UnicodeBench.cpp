// ConvertToUnicode / ConvertFromUnicode against iconv(3) on the same 10 MB
// inputs: UTF-8 to UTF-16, Shift-JIS to UTF-16, UTF-16 to Mac Roman. The
// rate is of input bytes. Run the pairs in one process, interleaved:
//   VSupportBench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <string>
#include <vector>

#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "support/Unicode.h"

namespace {

// Times each conversion beside its iconv counterpart on identical text. The inputs are built on
// first use by generators with a fixed seed and then kept, so both sides of a pair read the same
// bytes. Building them, loading the tables and opening the iconv descriptor all happen before the
// timed loops. Each pass converts the whole input into a buffer that is allocated once.
constexpr size_t kInput = 10u << 20;

struct Lcg {
  uint64_t s = 67;
  uint32_t operator()(uint32_t n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the result is taken from the
    // upper 31; n must not be 0.
    return uint32_t((s >> 33) % n);
  }
};

void Setup() {
  static bool done = false;
  if (done) return;
  // Our conversions call this at the start of each benchmark, but the resource file is opened only
  // once in the process.
  done = true;
  if (cl::OpenResFilePath(UMAP_RSRC, fsRdPerm) < 0) {
    std::fprintf(stderr, "cannot open %s\n", UMAP_RSRC);
    std::exit(1);
  }
  UnicodeInitRec init{FourCC("UMAP"), 0};
  if (unicode_init(&init)) std::exit(1);
}

// Text of mostly ASCII words with Latin, Greek, CJK and a few astral
// characters.
const std::string& Utf8Input() {
  static std::string s = [] {
    std::string t;
    Lcg r;
    while (t.size() < kInput) {
      uint32_t k = r(100);
      // Of 100 draws about 60 give ASCII, 20 give U+00A0 to U+039F, 18 give U+4E00 to U+9DFF and 2
      // give U+1F300 to U+1F5FF, which need surrogate pairs in UTF-16.
      char32_t c = k < 60 ? char32_t(0x20 + r(95)) : k < 80 ? char32_t(0xA0 + r(0x300)) : k < 98 ? char32_t(0x4E00 + r(0x5000))
                                                                                                  : char32_t(0x1F300 + r(0x300));
      cl::AppendUtf8(t, c);
    }
    // The cut may split a character, so trailing continuation bytes and then their lead byte are
    // dropped. A whole multi-byte character at the end goes as well: E4 B8 80 loses all three
    // bytes.
    t.resize(kInput);
    while (!t.empty() && (uint8_t(t.back()) & 0xC0) == 0x80) t.pop_back();
    if (!t.empty() && uint8_t(t.back()) >= 0xC0) t.pop_back();
    return t;
  }();
  return s;
}

// Shift-JIS: ASCII runs and two-byte characters drawn from the codes that
// iconv itself decodes.
const std::string& SjisInput() {
  static std::string s = [] {
    iconv_t cd = iconv_open("UTF-16LE", "SHIFT_JIS");
    std::vector<uint16_t> codes;
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
      // In Shift-JIS the bytes 0xA0 to 0xDF do not lead a two-byte character.
      if (lead >= 0xA0 && lead < 0xE0) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        char in[2] = {char(lead), char(trail)}, out[8];
        char* ip = in;
        char* op = out;
        size_t il = 2, ol = sizeof out;
        // Clears the state that a pair refused before may have left in the descriptor.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Kept only if both bytes were consumed and exactly one UTF-16 unit came out; a pair read
        // as two characters is left out.
        if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0 && ol == sizeof out - 2)
          codes.push_back(uint16_t(lead << 8 | trail));
      }
    }
    iconv_close(cd);
    std::string t;
    Lcg r;
    // A step adds at most two bytes, so stopping at kInput - 1 keeps the text from passing kInput.
    while (t.size() < kInput - 1) {
      if (r(3) == 0) {
        t += char(0x20 + r(95));
      } else {
        uint16_t c = codes[r(uint32_t(codes.size()))];
        t += char(c >> 8);
        t += char(c & 0xFF);
      }
    }
    return t;
  }();
  return s;
}

// UTF-16 units of Mac Roman's repertoire.
const std::vector<uint16_t>& RomanUnits() {
  static std::vector<uint16_t> s = [] {
    std::vector<uint16_t> v;
    Lcg r;
    while (v.size() * 2 < kInput) {
      // Three draws in four give printable ASCII, the rest a byte from 0x80 to 0xFF.
      uint8_t b = r(4) ? uint8_t(0x20 + r(95)) : uint8_t(0x80 + r(128));
      v.push_back(uint16_t(cl::RomanToUnicode(b)));
    }
    return v;
  }();
  return s;
}

// One of our conversions over the whole input, the record made afresh each
// time; the rate is of the input's bytes.
template <class Src, class Dst>
void Ours(benchmark::State& st, OSErr (*convert)(UnicodeConversionRec*), const Src& in, int16_t enc,
          uint8_t replacement = 0) {
  Setup();
  // One output element for each input element is enough: a UTF-8 byte yields at most one UTF-16
  // unit (four bytes make two), and so does a byte of the Shift-JIS text.
  std::vector<Dst> out(in.size() + 16);
  for (auto _ : st) {
    // The conversion changes the record, so it cannot serve twice. The flags stay zero, which
    // means no terminator is asked for.
    UnicodeConversionRec r{};
    r.size = 28;
    r.src = in.data();
    // The length is in elements, bytes for a string and units for a vector, while dstSpace below
    // is in bytes.
    r.srcRemaining = int32_t(in.size());
    r.dst = out.data();
    r.dstSpace = int32_t(out.size() * sizeof(Dst));
    r.encoding = enc;
    r.replacement = replacement;
    if (convert(&r)) st.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(in.size() * sizeof(in[0])));
}

void ToUnicode(benchmark::State& st, int16_t enc, const std::string& in) {
  Ours<std::string, uint16_t>(st, &ConvertToUnicode, in, enc);
}

void Iconv(benchmark::State& st, const char* to, const char* from, const char* in, size_t n) {
  iconv_t cd = iconv_open(to, from);
  // Twice the input holds the UTF-16 made from either byte encoding, and is more than Mac Roman
  // needs.
  std::vector<char> out(n * 2 + 16);
  for (auto _ : st) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = out.data();
    // iconv advances both pointers and lowers both counts, so all four are set again on each pass.
    size_t il = n, ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) st.SkipWithError("iconv failed");
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n));
}

void BM_Utf8ToUtf16_Ours(benchmark::State& st) { ToUnicode(st, kUnicodeEncodingUTF8, Utf8Input()); }
void BM_Utf8ToUtf16_Iconv(benchmark::State& st) {
  Iconv(st, "UTF-16LE", "UTF-8", Utf8Input().data(), Utf8Input().size());
}
void BM_SjisToUtf16_Ours(benchmark::State& st) { ToUnicode(st, 1, SjisInput()); }
void BM_SjisToUtf16_Iconv(benchmark::State& st) {
  Iconv(st, "UTF-16LE", "SHIFT_JIS", SjisInput().data(), SjisInput().size());
}
void BM_Utf16ToRoman_Ours(benchmark::State& st) {
  // Encoding 0 takes the general converter of ConvertFromUnicode.
  Ours<std::vector<uint16_t>, uint8_t>(st, &ConvertFromUnicode, RomanUnits(), 0, '?');
}
void BM_Utf16ToRoman_Iconv(benchmark::State& st) {
  const std::vector<uint16_t>& in = RomanUnits();
  // The units are in the machine's own byte order, so naming them UTF-16LE holds on a
  // little-endian host only.
  Iconv(st, "MACINTOSH", "UTF-16LE", reinterpret_cast<const char*>(in.data()), in.size() * 2);
}

BENCHMARK(BM_Utf8ToUtf16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToUtf16_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SjisToUtf16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SjisToUtf16_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf16ToRoman_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf16ToRoman_Iconv)->Unit(benchmark::kMillisecond);

}  // namespace
