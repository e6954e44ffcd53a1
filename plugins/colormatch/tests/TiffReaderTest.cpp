// The TIFF tag reader: crafted directories in both byte orders, every
// truncated prefix of a file, and the embedded profiles that tificc and
// ImageMagick write, read back exactly in both byte orders.
#include "CmTestKit.h"
#include "colormatch/TiffReader.h"

namespace {

using cmtest::Bytes;
using cmtest::P;

// Tiff swaps the tag, type and count into the file's byte order but copies value as it stands, so
// the caller must lay value out in the same order. Nothing checks value against type and count.
struct Entry {
  uint16_t tag, type;
  uint32_t count;
  Bytes value;  // the 4-byte field as stored, or the data at an offset
};

// A TIFF of one directory at offset 8; data that does not fit the field
// follows the directory.
Bytes Tiff(bool little, const std::vector<Entry>& entries) {
  auto u16 = [&](uint16_t v) {
    return little ? Bytes{char(v), char(v >> 8)} : Bytes{char(v >> 8), char(v)};
  };
  // The order of the two halves depends on the byte order as well as the bytes within them: 8
  // becomes 08 00 00 00 for II and 00 00 00 08 for MM.
  auto u32 = [&](uint32_t v) { return little ? u16(uint16_t(v)) + u16(uint16_t(v >> 16)) : u16(uint16_t(v >> 16)) + u16(uint16_t(v)); };
  Bytes head = Bytes(little ? "II" : "MM") + u16(42) + u32(8);
  Bytes dir = u16(uint16_t(entries.size())), data;
  // Eight bytes of header, two for the entry count, twelve per entry and four for the
  // next-directory offset: with one entry the outside data starts at 26, with two at 38.
  uint32_t dataAt = uint32_t(8 + 2 + 12 * entries.size() + 4);
  for (const Entry& e : entries) {
    dir += u16(e.tag) + u16(e.type) + u32(e.count);
    // A short value is padded on the right in both byte orders, as TIFF left-justifies the field:
    // a big-endian SHORT 5 is stored as 00 05 00 00.
    if (e.value.size() <= 4) {
      dir += e.value + Bytes(4 - e.value.size(), '\0');
    } else {
      // The offset must be taken before the value is appended, while data.size() is still the
      // place where this value will begin.
      dir += u32(dataAt + uint32_t(data.size()));
      data += e.value;
    }
  }
  // A next-directory offset of zero ends the chain, so the reader has just this one directory to
  // look at.
  return head + dir + u32(0) + data;
}

// The fixture keeps one log file open at a time and closes it itself. A directory returned by Open
// belongs to the test, which closes it with tiffrd_close before opening another.
class TiffReader : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
  }
  // Opens the directory of the bytes written to Documents:name.
  s_tiffrdrec* Open(const Bytes& bytes, int32_t* code = nullptr, const std::string& name = "t.tif") {
    // The file is written through the real path and opened through the Mac path; both name the
    // same file. The default name is overwritten by the next call.
    cmtest::WriteFile(disk() + "/Documents/" + name, bytes);
    return OpenFile("VFDisk:Documents:" + name, code);
  }
  s_tiffrdrec* OpenFile(const std::string& hfs, int32_t* code = nullptr) {
    // The previous file is closed first and the pointer cleared, so that TearDown cannot close it
    // a second time if the next open fails.
    if (reader_) logfile_close(reader_);
    reader_ = nullptr;
    EXPECT_EQ(disklogfile_open(P(hfs), nullptr, &reader_), 0) << hfs;
    s_tiffrdrec* dir = nullptr;
    int32_t c = tiffrd_open(reader_, &dir);
    if (code) *code = c;
    // A failed open must leave the caller's directory pointer null; this checks it for each
    // failing case of the tests below.
    if (c) {
      EXPECT_EQ(dir, nullptr);
    }
    return dir;
  }
  void TearDown() override {
    if (reader_) logfile_close(reader_);
    CmTest::TearDown();
  }
  s_logfilerec* reader_ = nullptr;
};

TEST_F(TiffReader, AnUndefinedProfileTagAtAnOffset) {
  Bytes profile;
  // Since 7 is odd, the bytes run through all 256 values before repeating, zeros included. A copy
  // that stopped at a zero or started at a slightly wrong offset would differ.
  for (int k = 0; k < 3000; ++k) profile.push_back(char(k * 7));
  s_tiffrdrec* dir = Open(Tiff(false, {{34675, 7, 3000, profile}, {34676, 3, 1, Bytes("\0\1", 2)}}));
  ASSERT_NE(dir, nullptr);
  int32_t index = -1, type = -1, size = -1;
  EXPECT_EQ(tiffrd_findtag(dir, 34675, &index), 0);
  // Indexes count from 1, which leaves 0 free to mean that the tag is absent.
  EXPECT_EQ(index, 1);
  // A null buffer asks for the size alone, and a wanted type of 0 leaves the data unconverted. The
  // second call then reads into a buffer of exactly that size.
  tiffrd_readtag(dir, index, 0x7FFFFFFF, 0, &type, &size, nullptr);
  EXPECT_EQ(type, 7);
  EXPECT_EQ(size, 3000);
  Bytes got(3000, '\0');
  tiffrd_readtag(dir, index, size, 0, &type, &size, got.data());
  EXPECT_EQ(size, 3000);
  EXPECT_EQ(got, profile);
  // Outside the entries: size and type 0.
  for (int32_t bad : {0, 3, -1}) {
    tiffrd_readtag(dir, bad, 100, 0, &type, &size, got.data());
    EXPECT_EQ(type, 0);
    EXPECT_EQ(size, 0);
  }
  tiffrd_close(dir);
}

TEST_F(TiffReader, AnAbsentTagBelowTheLastEndsTheWalk) {
  // The tags are deliberately out of order: 256, 300, 280. The walk ends at the first tag above
  // the one wanted, so looking for 280 meets 300 and gives 0, while 300 itself is found as entry
  // 2.
  s_tiffrdrec* dir = Open(Tiff(true, {{256, 3, 1, Bytes("\x10\0", 2)}, {300, 3, 1, Bytes("\1\0", 2)}, {280, 3, 1, Bytes("\1\0", 2)}}));
  ASSERT_NE(dir, nullptr);
  int32_t index = -1;
  tiffrd_findtag(dir, 280, &index);  // after 300: the walk stopped there
  EXPECT_EQ(index, 0);
  tiffrd_findtag(dir, 300, &index);
  EXPECT_EQ(index, 2);
  tiffrd_findtag(dir, 257, &index);
  EXPECT_EQ(index, 0);
  tiffrd_close(dir);
}

TEST_F(TiffReader, ValuesComeOutInTheWidthAskedFor) {
  struct Row {
    const char* what;
    bool little;
    Entry entry;
    int32_t type, maxbytes;
    int32_t size;
    std::vector<uint32_t> values;  // of the asked width, host order
  };
  // maxbytes limits the converted output, not the stored data: four BYTEs read as SHORT need 8
  // bytes, and a limit of 4 yields the first two values. Narrowing keeps the low part, so the LONG
  // 0x04030201 comes out as the SHORT 0x0201.
  const Row rows[] = {
      {"LE inline SHORT as SHORT", true, {1, 3, 1, Bytes("\5\0", 2)}, 3, 100, 2, {5}},
      {"LE inline SHORT as LONG", true, {1, 3, 1, Bytes("\5\0", 2)}, 4, 100, 4, {5}},
      {"BE inline SHORT as LONG", false, {1, 3, 1, Bytes("\0\5", 2)}, 4, 100, 4, {5}},
      {"LE two inline SHORTs in order", true, {1, 3, 2, Bytes("\1\2\3\4", 4)}, 4, 100, 8, {0x0201, 0x0403}},
      {"BE four inline BYTEs as SHORT", false, {1, 1, 4, Bytes("\1\2\3\4", 4)}, 3, 100, 8, {1, 2, 3, 4}},
      {"inline cut at maxbytes", false, {1, 1, 4, Bytes("\1\2\3\4", 4)}, 3, 4, 4, {1, 2}},
      {"LE inline LONG as BYTE", true, {1, 4, 1, Bytes("\x78\x56\x34\x12", 4)}, 1, 100, 1, {0x78}},
      {"BE SHORT array at an offset as LONG, cut", false, {1, 3, 3, Bytes("\0\1\0\2\0\3", 6)}, 4, 8, 8, {1, 2}},
      {"LE SHORT array at an offset as BYTE", true, {1, 3, 3, Bytes("\x01\x11\x02\x22\x03\x33", 6)}, 1, 100, 3, {1, 2, 3}},
      {"LE LONG array at an offset as SHORT", true, {1, 4, 2, Bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}, 3, 100, 4, {0x0201, 0x0605}},
      {"BE BYTE array at an offset as LONG", false, {1, 1, 6, Bytes("\1\2\3\4\5\6", 6)}, 4, 100, 24, {1, 2, 3, 4, 5, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    s_tiffrdrec* dir = Open(Tiff(row.little, {row.entry}));
    ASSERT_NE(dir, nullptr);
    uint8_t out[64];
    // The fill shows where writing stopped. The longest row writes 24 bytes, so out[row.size]
    // stays inside the 64.
    std::memset(out, 0xEE, sizeof out);
    int32_t type = 0, size = 0;
    tiffrd_readtag(dir, 1, row.maxbytes, row.type, &type, &size, out);
    // The type handed back is the stored one, even where the data was converted to another.
    EXPECT_EQ(type, row.entry.type);
    EXPECT_EQ(size, row.size);
    const int32_t d = getfieldtypesize(row.type);
    for (size_t k = 0; k < row.values.size(); ++k) {
      uint32_t v = 0;
      if (d == 1) v = out[k];
      if (d == 2) v = uint16_t(out[2 * k] | out[2 * k + 1] << 8);
      if (d == 4) std::memcpy(&v, out + 4 * k, 4);
      EXPECT_EQ(v, row.values[k]) << k;
    }
    EXPECT_EQ(out[row.size], 0xEE);  // nothing written past the size
    tiffrd_close(dir);
  }
}

TEST_F(TiffReader, HeadersAndEveryTruncatedPrefix) {
  int32_t code = 0;
  EXPECT_EQ(Open("II*\0\x08\0\0", &code), nullptr);
  EXPECT_EQ(code, 4);
  // Complete headers with a wrong mark: 42 in the opposite byte order, twice, then an unknown
  // order mark. The lengths are given because the bytes contain zeros.
  for (const Bytes& bad : {Bytes("II\0*\x08\0\0\0", 8), Bytes("MM*\0\0\0\0\x08", 8), Bytes("XX\0*\0\0\0\x08", 8)}) {
    EXPECT_EQ(Open(bad, &code), nullptr);
    EXPECT_EQ(code, 256);
  }
  s_tiffrdrec* dir = nullptr;
  EXPECT_EQ(tiffrd_open(nullptr, &dir), 1);
  // This file is 78 bytes long: the entries end at 34, the next-directory offset at 38, and the 40
  // profile bytes follow.
  const Bytes full = Tiff(false, {{256, 3, 1, Bytes("\0\x10", 2)}, {34675, 7, 40, Bytes(40, 'p')}});
  for (size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE(n);
    dir = Open(full.substr(0, n), &code);
    // A prefix of a good file is either readable or too short (4); it must not be taken for a file
    // with a bad header (256).
    EXPECT_TRUE(code == 0 || code == 4) << code;
    if (!dir) continue;
    EXPECT_GE(n, size_t(8 + 2 + 24));
    int32_t index = 0, type = 0, size = 0;
    tiffrd_findtag(dir, 34675, &index);
    char buf[40];
    // The profile starts at 38 and may be cut off here, so its size and bytes are not compared;
    // the read has to return without overrunning buf.
    tiffrd_readtag(dir, index, 40, 0, &type, &size, buf);
    tiffrd_close(dir);
  }
}

// Embedded profiles written by tificc and by ImageMagick, in both byte
// orders, read back as the profile file's bytes, the count as tiffdump
// lists it.
TEST_F(TiffReader, ProfilesEmbeddedByIndependentTools) {
  const std::string d = disk() + "/Documents/";
  const std::string srgb = cmtest::kGsIcc + "srgb.icc", cmyk = cmtest::kGsIcc + "default_cmyk.icc";
  ASSERT_EQ(cmtest::Run("convert-im6.q16 -size 16x16 xc:red -depth 8 -compress none '" + d + "rgb.tif'"), 0);
  ASSERT_EQ(cmtest::Run("tificc -i " + srgb + " -o " + cmyk + " -e '" + d + "rgb.tif' '" + d + "lcms.tif' >/dev/null 2>&1"), 0);
  ASSERT_EQ(cmtest::Run("convert-im6.q16 '" + d + "rgb.tif' -profile " + srgb + " -depth 8 -compress none '" + d + "im.tif'"), 0);
  // tificc converts the picture and embeds its output profile, hence the CMYK one for lcms;
  // ImageMagick embeds the sRGB profile it is given.
  const std::pair<std::string, std::string> made[] = {{"lcms", cmyk}, {"im", srgb}};
  for (const auto& [name, profile] : made)
    for (const char* order : {"-B", "-L"}) {
      SCOPED_TRACE(name + order);
      const std::string file = name + order + ".tif";
      ASSERT_EQ(cmtest::Run(std::string("tiffcp ") + order + " '" + d + name + ".tif' '" + d + file + "'"), 0);
      const std::string dump = cmtest::Output("tiffdump '" + d + file + "'");
      const size_t at = dump.find("ICC Profile (34675) UNDEFINED (7) ");
      ASSERT_NE(at, std::string::npos);
      // The searched text is 34 characters long, so atoi starts at the count and stops at the
      // first character that is not a digit.
      const int32_t listed = std::atoi(dump.c_str() + at + 34);
      s_tiffrdrec* dir = OpenFile("VFDisk:Documents:" + file);
      ASSERT_NE(dir, nullptr);
      EXPECT_EQ(dir->littleEndian, order[1] == 'L');
      int32_t index = 0, type = 0, size = 0;
      tiffrd_findtag(dir, 34675, &index);
      // Index 0 would mean no profile tag, and reading it would give size 0.
      ASSERT_GT(index, 0);
      tiffrd_readtag(dir, index, 0x7FFFFFFF, 0, &type, &size, nullptr);
      EXPECT_EQ(type, 7);
      EXPECT_EQ(size, listed);
      Bytes got(size_t(size), '\0');
      tiffrd_readtag(dir, index, size, 0, &type, &size, got.data());
      EXPECT_EQ(got, cmtest::ReadFile(profile));
      tiffrd_close(dir);
    }
}

}  // namespace
