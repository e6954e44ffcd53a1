// The Word filter's core linked into the test, set up as the host sets it
// up, with helpers for files of the test's disk: small Word documents built
// byte by byte, command output, and text conversions for comparing with
// the reference readers.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostTest.h"
#include "wordfilter/Shell.h"
#include "wordfilter/Word97.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace wordtest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}
inline uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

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

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// UTF-8 of one code point.
inline void AddUtf8(std::string& s, uint32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6);
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | c >> 12);
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
}

// Windows-1252 to Unicode.
inline uint32_t FromCp1252(uint8_t b) {
  static const uint16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return b >= 0x80 && b < 0xA0 ? k80[b - 0x80] : b;
}

// Text with every white space (and Word's control characters) removed.
inline std::string Squeezed(const std::string& utf8) {
  std::string s;
  for (size_t i = 0; i < utf8.size(); ++i) {
    uint8_t c = uint8_t(utf8[i]);
    if (c <= 0x20) continue;
    if (c == 0xC2 && i + 1 < utf8.size() && uint8_t(utf8[i + 1]) == 0xA0) {  // no-break space
      ++i;
      continue;
    }
    s += char(c);
  }
  return s;
}

class WordFile : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = WORD_RSRC;
    ASSERT_TRUE(link("wordfilter", &ADActivateCallback, o).setUp());
    fserr = 0;
  }
  void TearDown() override {
    closeolefile();
    freew8maps();
    freebintables();
    HostTest::TearDown();
  }

  std::string Documents() const { return disk() + "/Documents"; }
  int16_t Open(const std::string& path) {
    FSSpec spec{};
    EXPECT_EQ(cl::SpecFromPosix(path, &spec), noErr);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr) << path;
    refs_.push_back(ref);
    return ref;
  }
  // Opens the file and reads its FIB, piece table and runs: 0 or fserr.
  int16_t ReadDocument(const std::string& path) {
    int16_t ref = Open(path);
    int32_t length = 0;
    if (int16_t e = initmsoftwrd(ref, 0, &length)) return e;
    if (int16_t e = decipherFIB()) return e;
    if (int16_t e = fillpcdrunmap()) return e;
    return fillrunmap();
  }
  // The main text of the piece map as UTF-8: 8-bit pieces through
  // Windows-1252, 16-bit ones as UTF-16.
  std::string PieceText() {
    std::string s;
    int32_t left = size[2];
    auto* pieces = reinterpret_cast<Pcdruns*>(*pcdrunmap);
    for (int32_t i = 0; i < Pcdruncount && left > 0; ++i) {
      const Pcdruns& p = pieces[i];
      int32_t n = std::min(left, p.end - p.start);
      left -= n;
      Bytes b(size_t(n) * (p.compressed ? 1 : 2));
      getdata8(p.fcStart, int32_t(b.size()), b.data());
      for (int32_t k = 0; k < n; ++k) AddUtf8(s, p.compressed ? FromCp1252(b[size_t(k)]) : Get16(b, size_t(2 * k)));
    }
    return s;
  }
  // Writes a compound file holding these streams through the library.
  void MakeFile(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& streams) {
    FSSpec folder{};
    ASSERT_EQ(cl::SpecFromPosix(Documents() + "/" + name, &folder), fnfErr);
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfileMacExp(name.c_str(), folder.vRefNum, folder.parID, kWordCreator, kWord8Type, 0x11012, 0,
                                     &stg),
              S_OK);
    for (const auto& [n, b] : streams) {
      IStream* s = nullptr;
      ASSERT_EQ(stg->CreateStream(n.c_str(), 0x1012, 0, 0, &s), S_OK);
      if (!b.empty()) {
        ASSERT_EQ(s->Write(b.data(), uint32_t(b.size()), nullptr), S_OK);
      }
      s->Commit(0);
      s->Release();
    }
    ASSERT_EQ(stg->Commit(0), S_OK);
    stg->Release();
  }

  std::vector<int16_t> refs_;
};

// A small Word 97-2000 document assembled field by field: the FIB, text at
// 1024, FKP pages after it and the structures of the table stream.
struct DocBuilder {
  Bytes main = Bytes(1024, 0), table;
  DocBuilder() {
    Put16(main, 0, 0xA5EC);
    Put16(main, 2, 193);
    Put16(main, 10, 0x0200);
    Put32(main, 24, 1024);
  }
  void Fib(size_t at, uint32_t v) { Put32(main, at, v); }
  // An 8-bit text at 1024 (ccpText and fcMac with it).
  void Text(const std::string& t) {
    main.resize(1024);
    main.insert(main.end(), t.begin(), t.end());
    Fib(76, uint32_t(t.size()));
    Fib(28, uint32_t(1024 + t.size()));
  }
  // A table structure at the table's end, recorded in the FIB pair at `at`.
  void TableItem(size_t at, const Bytes& b) {
    Fib(at, uint32_t(table.size()));
    Fib(at + 4, uint32_t(b.size()));
    table.insert(table.end(), b.begin(), b.end());
  }
  // A page at the next page boundary of the main stream; its number.
  int32_t Page(const Bytes& page) {
    main.resize((main.size() + 511) / 512 * 512);
    int32_t n = int32_t(main.size() / 512);
    main.insert(main.end(), page.begin(), page.end());
    main.resize(size_t(n + 1) * 512);
    return n;
  }
  // A PlcfbteChpx or PlcfbtePapx for pages covering [first, lim).
  static Bytes Bte(const std::vector<int32_t>& fcs, const std::vector<int32_t>& pages) {
    Bytes b;
    for (size_t i = 0; i < fcs.size(); ++i) Put32(b, b.size(), uint32_t(fcs[i]));
    for (int32_t p : pages) Put32(b, b.size(), uint32_t(p));
    return b;
  }
};

}  // namespace wordtest
