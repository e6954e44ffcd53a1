// The conversion tests' fixture and helpers: the shipped tables opened as
// the resource file, unicode_init done, and one-call conversions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "carbonlite/ResourceFile.h"
#include "carbonlite/Resources.h"
#include "support/Unicode.h"

namespace unicode_test {

inline const ResType kUMAP = FourCC("UMAP");
inline constexpr int32_t kAll = INT32_MIN;  // count: the whole input

struct Converted {
  OSErr err = 0;
  std::vector<uint16_t> out;  // units or bytes written (and the terminator when asked for)
  int32_t consumed = 0;       // source elements
  int32_t spaceLeft = 0;
};

class UnicodeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(cl::OpenResFilePath(UMAP_RSRC, fsRdPerm), 0) << UMAP_RSRC;
    UnicodeInitRec init{kUMAP, 0};
    ASSERT_EQ(unicode_init(&init), noErr);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // A resource file with these items, opened after the tables, so that its
  // resources are found first.
  void Overlay(std::vector<cl::rsrc::Item> items) {
    if (dir_.empty()) {
      std::string t = (std::filesystem::temp_directory_path() / "umap-XXXXXX").string();
      ASSERT_NE(::mkdtemp(t.data()), nullptr);
      dir_ = t;
    }
    std::string path = dir_ + "/overlay" + std::to_string(++files_) + ".rsrc";
    std::ofstream(path, std::ios::binary) << cl::rsrc::Encode(std::move(items));
    ASSERT_GE(cl::OpenResFilePath(path, fsRdPerm), 0);
  }

  static cl::rsrc::Item Umap(int16_t id, std::string data) {
    cl::rsrc::Item it;
    it.type = kUMAP;
    it.id = id;
    it.data = std::move(data);
    return it;
  }

  static Converted To(int16_t enc, const std::vector<uint8_t>& in, uint32_t flags = 0, int32_t space = 4096,
                      int32_t count = kAll, UnicodeConversionRec* keep = nullptr) {
    std::vector<uint16_t> buf(size_t(space / 2 + 2), 0xAAAA);
    UnicodeConversionRec local{};
    UnicodeConversionRec& r = keep ? *keep : local;
    Fill(r, in, buf, enc, flags, space, count);
    return Convert(&ConvertToUnicode, r, in, buf, flags, true);
  }

  static Converted From(int16_t enc, const std::vector<uint16_t>& in, uint32_t flags = 0, int32_t space = 4096,
                        int32_t count = kAll, uint8_t replacement = '?') {
    std::vector<uint8_t> buf(size_t(space + 2), 0xAA);
    UnicodeConversionRec r{};
    Fill(r, in, buf, enc, flags, space, count);
    r.replacement = replacement;
    return Convert(&ConvertFromUnicode, r, in, buf, flags, false);
  }

 private:
  // The record over `in` (all of it, or `count` units) into `buf`.
  template <class Src, class Dst>
  static void Fill(UnicodeConversionRec& r, const std::vector<Src>& in, std::vector<Dst>& buf, int16_t enc,
                   uint32_t flags, int32_t space, int32_t count) {
    r.size = 28;
    r.flags = flags;
    r.src = in.data();
    r.srcRemaining = count == kAll ? int32_t(in.size()) : count;
    r.dst = buf.data();
    r.dstSpace = space;
    r.encoding = enc;
  }

  // The conversion run, and what it wrote (the terminator included), took
  // and left; `clip` bounds the written part to the buffer.
  template <class Src, class Dst>
  static Converted Convert(OSErr (*convert)(UnicodeConversionRec*), UnicodeConversionRec& r, const std::vector<Src>& in,
               const std::vector<Dst>& buf, uint32_t flags, bool clip) {
    Converted c;
    c.err = convert(&r);
    size_t n = size_t(static_cast<Dst*>(r.dst) - buf.data());
    if (flags & kUnicodeTerminate) ++n;
    if (clip) n = std::min(n, buf.size());
    c.out.assign(buf.begin(), buf.begin() + std::ptrdiff_t(n));
    c.consumed = int32_t(static_cast<const Src*>(r.src) - in.data());
    c.spaceLeft = r.dstSpace;
    return c;
  }

  std::string dir_;
  int files_ = 0;
};

// Big-endian images of the table layouts, for overlays.
inline std::string BE(uint32_t v, int bytes) {
  std::string s;
  for (int k = bytes - 1; k >= 0; --k) s += char((v >> (8 * k)) & 0xFF);
  return s;
}
inline std::string PairTableImage(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  std::string s = BE(uint32_t(pairs.size()), 4);
  for (auto [k, v] : pairs) s += BE(k, 2) + BE(v, 2);
  return s;
}
// 256 units: byte b becomes base + b.
inline std::string UnitTableImage(uint16_t base) {
  std::string s;
  for (int b = 0; b < 256; ++b) s += BE(uint16_t(base + b), 2);
  return s;
}
inline std::string ExternalListImage(const std::vector<std::array<int16_t, 3>>& entries) {
  std::string s = BE(uint16_t(entries.size()), 2);
  for (auto& e : entries)
    for (int16_t w : e) s += BE(uint16_t(w), 2);
  return s;
}

}  // namespace unicode_test
