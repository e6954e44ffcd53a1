// The decoder's core linked into the test program (its globals are the
// test's), started through vfhost with its private code reserved before
// setup registers it, and what the tests share: the fixtures the script
// makes with libtiff's tools and ImageMagick, the host's uncompressed
// reading of their "tiffcp -c none" copies as the oracle, and small TIFF
// files and LZW code streams built here where a case needs exact bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lzwtiff/Lzwtiff.h"
#include "vfhost/HostTest.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace lzwtiff_test {

// The LZW fixtures the script makes (each has its none_<name>.tif).
inline const std::vector<std::string> kFixtures = {
    "grey8",   "rgb8",     "rgba8",         "bw1",       "grey16", "grey16_big", "grey8_pred", "rgb8_pred",
    "rgb8_planes", "rgb8_r1", "grey8_r7", "rgb8_onestrip", "rgb8_big", "column", "palette",   "rgb8_odd",
    "grey16_pred", "grey16_pred_big", "rgb16_pred", "rgb16_pred_big", "rgba8_planes", "rgba16_planes_pred_big"};

// Both tools' LZW at 1, 8 and 16 bits of 1, 3 and 4 samples, with and
// without the predictor (<tool>_<bits>_<samples>[_pred]), and a repeating
// picture of long strings.
inline const std::vector<std::string> kToolFixtures = [] {
  std::vector<std::string> names;
  for (const char* tool : {"tc", "im"}) {
    for (const char* kind : {"1_1", "8_1", "8_3", "8_4", "16_1", "16_3", "16_4", "pattern"})
      for (const char* pred : {"", "_pred"})
        if (std::string(kind) != "1_1" || !*pred) names.push_back(std::string(tool) + "_" + kind + pred);
  }
  return names;
}();

inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::FILE* f = ::popen((command + " 2>&1").c_str(), "r");
  std::string out;
  if (!f) return out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const int s = ::pclose(f);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// The fixtures' folder, made once (the script does nothing when it is up
// to date).
inline const std::string& Fixtures() {
  static const std::string dir = [] {
    int status = 0;
    const std::string out = RunCommand(std::string(LZWTIFF_FIXTURE_SCRIPT) + " " + LZWTIFF_FIXTURES, &status);
    EXPECT_EQ(status, 0) << out;
    return std::string(LZWTIFF_FIXTURES);
  }();
  return dir;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> Fixture(const std::string& name) { return ReadFile(Fixtures() + "/" + name + ".tif"); }

// Where a file's strips are, and where their offsets and counts are kept,
// read in the header's byte order.
struct StripTable {
  bool big = false;
  std::vector<uint32_t> offsets, counts;
  size_t countsAt = 0;
  uint16_t countType = 4;
};
inline StripTable Strips(const std::vector<uint8_t>& f) {
  StripTable t;
  t.big = f[0] == 'M';
  auto u16 = [&](size_t a) { return t.big ? uint32_t(f[a] << 8 | f[a + 1]) : uint32_t(f[a + 1] << 8 | f[a]); };
  auto u32 = [&](size_t a) { return t.big ? u16(a) << 16 | u16(a + 2) : u16(a + 2) << 16 | u16(a); };
  const size_t dir = u32(4);
  for (uint32_t i = 0; i < u16(dir); ++i) {
    const size_t e = dir + 2 + 12 * i;
    const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    if (tag != 273 && tag != 279) continue;
    const size_t size = type == 3 ? 2 : 4, at = size * count <= 4 ? e + 8 : u32(e + 8);
    std::vector<uint32_t>& v = tag == 273 ? t.offsets : t.counts;
    for (uint32_t k = 0; k < count; ++k) v.push_back(size == 2 ? u16(at + k * 2) : u32(at + k * 4));
    if (tag == 279) {
      t.countsAt = at;
      t.countType = uint16_t(type);
    }
  }
  return t;
}
// Sets strip 0's byte count in place.
inline void SetFirstCount(std::vector<uint8_t>& f, const StripTable& t, uint32_t count) {
  const size_t a = t.countsAt;
  if (t.countType == 3) {
    f[a + (t.big ? 0 : 1)] = uint8_t(count >> 8);
    f[a + (t.big ? 1 : 0)] = uint8_t(count);
  } else {
    for (int k = 0; k < 4; ++k) f[a + size_t(t.big ? 3 - k : k)] = uint8_t(count >> (8 * k));
  }
}

// LZW codes packed MSB first, the width following the early change the way
// an encoder must: an entry is made for every code but the first after a
// Clear, and the width grows once entry (1 << width) - 2 is made.
inline std::vector<uint8_t> LzwCodes(const std::vector<int>& codes) {
  std::vector<uint8_t> out;
  uint64_t bits = 0;
  int count = 0, width = 9, next = 258;
  bool first = true;
  for (int c : codes) {
    bits = bits << width | uint64_t(c);
    count += width;
    while (count >= 8) {
      out.push_back(uint8_t(bits >> (count - 8)));
      count -= 8;
    }
    if (c == 256) {
      width = 9;
      next = 258;
      first = true;
      continue;
    }
    if (!first && next < 4096 && next++ >= (1 << width) - 2 && width < 12) ++width;
    first = false;
  }
  if (count) out.push_back(uint8_t(bits << (8 - count)));
  return out;
}

// A little-endian TIFF of one directory: the geometry, compression 5 and
// the strips given, each placed at an odd offset when asked. Tags in drop
// are left out.
struct TiffSpec {
  uint32_t width = 1, height = 1, bps = 8, spp = 1, photometric = 1, predictor = 0, rowsPerStrip = 0;
  std::vector<std::vector<uint8_t>> strips;
  bool oddOffsets = false;
  std::vector<uint16_t> drop;
  std::vector<uint32_t> extraSamples;  // tag 338's values, when given
};
inline std::vector<uint8_t> MakeTiff(const TiffSpec& s) {
  struct Entry {
    uint16_t tag, type;
    std::vector<uint32_t> values;
  };
  const uint32_t n = uint32_t(s.strips.size());
  std::vector<Entry> entries = {{256, 4, {s.width}},
                                {257, 4, {s.height}},
                                {258, 3, {s.bps}},
                                {259, 3, {5}},
                                {262, 3, {s.photometric}},
                                {273, 4, std::vector<uint32_t>(n)},
                                {277, 3, {s.spp}},
                                {278, 4, {s.rowsPerStrip ? s.rowsPerStrip : s.height}},
                                {279, 4, {}},
                                {284, 3, {1}}};
  for (const auto& strip : s.strips) entries[8].values.push_back(uint32_t(strip.size()));
  if (s.predictor) entries.push_back({317, 3, {s.predictor}});
  if (!s.extraSamples.empty()) entries.push_back({338, 3, s.extraSamples});
  std::erase_if(entries, [&](const Entry& e) {
    for (uint16_t d : s.drop)
      if (d == e.tag) return true;
    return false;
  });
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](std::vector<uint8_t>& o, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) o.push_back(uint8_t(v >> (8 * k)));
  };
  const size_t arrays = 8 + 2 + entries.size() * 12 + 4;
  std::vector<uint8_t> tail;  // arrays of more than 4 bytes, then the strips
  put(f, uint32_t(entries.size()), 2);
  size_t offsetsField = 0;
  for (const Entry& e : entries) {
    const int size = e.type == 3 ? 2 : 4;
    put(f, e.tag, 2);
    put(f, e.type, 2);
    put(f, uint32_t(e.values.size()), 4);
    if (e.tag == 273) offsetsField = e.values.size() * 4 <= 4 ? f.size() : arrays + tail.size();
    if (e.values.size() * size_t(size) <= 4) {
      std::vector<uint8_t> v;
      for (uint32_t x : e.values) put(v, x, size);
      v.resize(4, 0);
      f.insert(f.end(), v.begin(), v.end());
    } else {
      put(f, uint32_t(arrays + tail.size()), 4);
      for (uint32_t x : e.values) put(tail, x, size);
    }
  }
  put(f, 0, 4);
  f.insert(f.end(), tail.begin(), tail.end());
  for (uint32_t k = 0; k < n; ++k) {
    if ((f.size() % 2 == 1) != s.oddOffsets) f.push_back(0xEE);
    for (int b = 0; b < 4; ++b) f[offsetsField + 4 * k + size_t(b)] = uint8_t(f.size() >> (8 * b));
    f.insert(f.end(), s.strips[k].begin(), s.strips[k].end());
  }
  return f;
}

class LzwTest : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Fixtures();
    vfhost::LoadOptions o;
    o.addHooksFirst = true;  // the private code comes before setup registers it
    ASSERT_TRUE(link("lzwtiff", ADActivateCallback, o).setUp());
    layout_ = &model().newLayout(model().newProject("P"), "L");
    box_ = model().addPictureBox(*layout_).ref;
  }
  // A fixture through the picture import, from a copy on the test's disk.
  vfhost::PictureImportResult Import(const std::string& name, const vfhost::PictureImportOptions& o = {}) {
    const std::string path = disk() + "/Documents/" + name + ".tif";
    std::ofstream(path, std::ios::binary) << std::ifstream(Fixtures() + "/" + name + ".tif", std::ios::binary).rdbuf();
    return importPicture(box_, path, o);
  }
  vfhost::PictureImportResult ImportBytes(const std::vector<uint8_t>& file, const vfhost::PictureImportOptions& o = {}) {
    return vfhost::ImportTiff(box_, file, o);
  }
  const std::vector<uint8_t>& Raster() { return model().box(box_)->raster; }
  // The rows of the fixture's "tiffcp -c none" copy, read by the host itself.
  std::vector<uint8_t> Oracle(const std::string& name) {
    const int32_t other = model().addPictureBox(*layout_).ref;
    const vfhost::PictureImportResult r = vfhost::ImportTiff(other, Fixture("none_" + name));
    EXPECT_TRUE(r.readUntouched && r.tiffErr == 0) << name;
    return model().box(other)->raster;
  }

  vfhost::Layout* layout_ = nullptr;
  int32_t box_ = 0;
};

}  // namespace lzwtiff_test
