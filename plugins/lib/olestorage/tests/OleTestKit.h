// A folder mounted as the system disk, files written through the filter's
// modes, and the helpers the compound-file tests share.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "olestorage/CompoundFile.h"
#include "olestorage/OleStorage.h"

namespace oletest {

inline constexpr uint32_t kFilterRead = 0x40040;
inline constexpr uint32_t kFilterCreate = 0x11012;
inline constexpr uint32_t kFilterStream = 0x1012;
inline constexpr uint32_t kFilterOpenStream = 0x10;
inline constexpr uint32_t kMSWD = 0x4D535744;
inline constexpr uint32_t kW8BN = 0x5738424E;

struct Spec {
  std::string name;  // Mac Roman
  size_t size;
};

// Bytes that differ from stream to stream and from offset to offset.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> b(size);
  uint32_t x = seed * 2654435761u + 12345;
  for (auto& c : b) {
    x = x * 1103515245u + 12345;
    c = uint8_t(x >> 16);
  }
  return b;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Standard output of a command; the status in *status.
inline std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  if (status) *status = st;
  return out;
}

inline uint32_t U32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}
inline void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}

class OleTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string t = (std::filesystem::temp_directory_path() / "oletest-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(t.data()));
    dir_ = t;
    ASSERT_EQ(cl::MountVolume("VFDisk", dir_, false), -1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A file made as the filter makes one: created transacted, each stream
  // written in pieces (one rewritten after a seek) and committed, the
  // storage committed at the end.
  void WriteThroughFilter(const std::string& file, const std::vector<Spec>& specs) {
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfileMac(file.c_str(), -1, 2, kMSWD, kW8BN, kFilterCreate, 0, &stg), S_OK);
    for (size_t i = 0; i < specs.size(); ++i) {
      IStream* s = nullptr;
      ASSERT_EQ(stg->CreateStream(specs[i].name.c_str(), kFilterStream, 0, 0, &s), S_OK) << specs[i].name;
      std::vector<uint8_t> b = Pattern(specs[i].size, uint32_t(i));
      size_t piece = 1000 + 37 * i;
      for (size_t at = 0; at < b.size(); at += piece)
        ASSERT_EQ(s->Write(b.data() + at, uint32_t(std::min(piece, b.size() - at)), nullptr), S_OK);
      if (b.size() > 10) {
        ASSERT_EQ(s->Seek(3, STREAM_SEEK_SET, nullptr), S_OK);
        ASSERT_EQ(s->Write(b.data() + 3, 7, nullptr), S_OK);
      }
      ASSERT_EQ(s->Commit(0), S_OK);
      EXPECT_EQ(s->Release(), 0u);
    }
    ASSERT_EQ(stg->Commit(0), S_OK);
    EXPECT_EQ(stg->Release(), 0u);
  }

  // Reads every named stream back through the library.
  HRESULT ReadBack(const std::string& path, const std::string& name, std::vector<uint8_t>& out) {
    IStorage* stg = nullptr;
    if (HRESULT r = StgOpenStorage(path.c_str(), nullptr, kFilterRead, nullptr, 0, &stg)) return r;
    IStream* s = nullptr;
    HRESULT r = stg->OpenStream(name.c_str(), nullptr, kFilterOpenStream, 0, &s);
    if (r == S_OK) {
      uint64_t end = 0;
      r = s->Seek(0, STREAM_SEEK_END, &end);
      out.assign(size_t(end), 0);
      if (r == S_OK) r = s->Seek(0, STREAM_SEEK_SET, nullptr);
      if (r == S_OK && end) r = s->Read(out.data(), uint32_t(end), nullptr);
      s->Release();
    }
    stg->Release();
    return r;
  }

  std::string dir_;
};

}  // namespace oletest
