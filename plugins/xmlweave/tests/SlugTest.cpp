// Streams and slug records: the stream's bytes against Python's struct,
// U16String blocks, slug headers and versions, bounded reads.
#include <cstring>

#include "ShellKit.h"
#include "support/U16String.h"
#include "support/VSL.h"
#include "vfhost/Model.h"
#include "xmlweave/Slugs.h"
#include "xmlweave/XMLTree.h"

namespace {

using xmltest::Pack;

// Takes the length from the stream's position, not from the handle's size, so room allocated ahead
// of the writes stays out of the comparison.
std::string Bytes(const Stream& s) { return std::string(*s.GetHandle(), size_t(s.GetPosition())); }

class Slugs : public xmltest::ShellTest {
 protected:
  // The base setup comes first, because it makes the host's folder and starts the XML library
  // before the plug-in is loaded. The project is kept by its number and looked up again on each
  // use.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    project = vfhost::model().newProject("P").ref;
  }
  // The host's own store, so a test can check or plant raw bytes without going through the slug
  // classes.
  std::map<uint32_t, std::string>& Collection() {
    return *vfhost::model().slugs(vfhost::model().project(project)->slugs);
  }
  int32_t project = 0;
};

TEST_F(Slugs, StreamNumbersAndTextsAreLittleEndian) {
  KorlanStream s(64, 64);
  s << 3L << short(-1) << (unsigned char)7 << "abc";
  char** null = nullptr;
  s << null;
  s << -70000L;
  // A long takes 4 bytes. Text is a 4-byte count and its characters with no terminator, and a null
  // handle is just a count of 0: 4+2+1+7+4+4 = 22 bytes, unpadded.
  EXPECT_EQ(Bytes(s), Pack("<ihBi3sii", "3,-1,7,3,b'abc',0,-70000"));
  Stream in(s.GetHandle(), 0);
  long l;
  short sh;
  unsigned char c;
  char* text;
  char** h;
  in >> l >> sh >> c >> text >> h;
  EXPECT_EQ(l, 3);
  EXPECT_EQ(sh, -1);
  EXPECT_EQ(c, 7);
  ASSERT_TRUE(text);
  EXPECT_STREQ(text, "abc");
  // The reader allocates the text with its terminator, and the caller must free it.
  delete[] text;
  EXPECT_EQ(h, nullptr);
  in >> l;
  // Reads correctly only if the null handle before it used up exactly its 4-byte count.
  EXPECT_EQ(l, -70000);
  // 8-byte numbers in a stream that is exactly full.
  Stream tight(0L, 0L);
  const int64_t big = 0x0102030405060708;
  tight.SaveNumeric(reinterpret_cast<const char*>(&big), 8);
  EXPECT_EQ(Bytes(tight), Pack("<q", "0x0102030405060708"));
}

TEST_F(Slugs, ReadsPastTheEndThrow) {
  KorlanStream s(64, 64);
  s << 1000000L << "x";
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand(*s.GetHandle(), &h, 5), noErr);  // the length and one byte
  Stream in(h, 1);
  char** block = nullptr;
  EXPECT_THROW(in >> block, long);
  // The throw comes before the target is assigned, so there is nothing to free.
  EXPECT_EQ(block, nullptr);
  Stream empty(nullptr, 0);
  long v;
  EXPECT_THROW(empty >> v, long);
  EXPECT_THROW(empty << 1L, long);
}

TEST_F(Slugs, U16StringBlocks) {
  KorlanStream s(64, 64);
  U16String roman(reinterpret_cast<const uint8_t*>("\3abc"), U16String::kDefault);
  // The first unit is the count, as the length byte is in the Roman strings.
  const uint16_t units[] = {2, 0x3042, 'z'};
  U16String wide(units, U16String::kUTF16);
  U16String empty(reinterpret_cast<const uint8_t*>("\0"), U16String::kDefault);
  s << roman << wide << empty;
  // After the two leading fields come the length in characters, the block's size in bytes and the
  // block. The wide text has 2 characters but 6 bytes: its count unit goes along, and its units
  // are big-endian although the numbers around them are little-endian. An empty string stops after
  // its zero length.
  EXPECT_EQ(Bytes(s), Pack("<hBii4shBii6shBi", "52,1,3,4,b'abc\\0',126,0,2,6,b'\\x00\\x02\\x30\\x42\\x00z',52,1,0"));
  KorlanStream in(s.GetHandle(), 0);
  U16String a(uint8_t(0), int16_t(52)), b(uint8_t(0), int16_t(52)), c(reinterpret_cast<const uint8_t*>("\4keep"), U16String::kDefault);
  in >> a >> b >> c;
  EXPECT_TRUE(a == roman);
  EXPECT_TRUE(b == wide);
  EXPECT_EQ(c.Len(), 4);  // an empty record leaves the target as it was
}

TEST_F(Slugs, SlugRecordsWriteAndReadTheirHeader) {
  {
    ProjectSlug slug(project, MYADID, 3);
    EXPECT_EQ(slug.Write(), -36);  // no data
    EXPECT_FALSE(slug.Contains());
    KorlanStream s(64, 64);
    s << 5L;
    EXPECT_EQ(slug.WriteToSlug(s), 0);
  }
  // Two bytes of 1, the version in big-endian order, then the stream's little-endian 5.
  EXPECT_EQ(Collection()[MYADID], std::string("\1\1\0\3\5\0\0\0", 8));
  // Made with version 0, so the 3 below can only come from the stored header.
  ProjectSlug back(project, MYADID, 0);
  EXPECT_TRUE(back.Contains());
  EXPECT_EQ(back.Read(), 0);
  EXPECT_EQ(back.GetVersion(), 3);
  ASSERT_EQ(back.GetDataSize(), 4);
  EXPECT_EQ(std::string(*back.GetData(), 4), std::string("\5\0\0\0", 4));

  // A result of 0 does not promise data: versions 1 and 4 read without error yet leave the handle
  // null, so a caller has to check both.
  struct Row {
    std::string stored;
    int16_t result;
    bool data;
    int16_t version;
  } rows[] = {
      {std::string("\1\1\0", 3), -36, false, 0},          // too short
      {std::string("\0\1\3\0\7", 5), 0, true, 3},         // other byte order: the version swapped
      {std::string("\1\1\0\1\7", 5), 0, false, 1},        // an old version: no data
      {std::string("\1\1\0\4\7", 5), 0, false, 4},
  };
  for (const Row& r : rows) {
    Collection()[MYADID] = r.stored;
    ProjectSlug slug(project, MYADID, 0);
    EXPECT_EQ(slug.Read(), r.result);
    EXPECT_EQ(slug.GetData() != nullptr, r.data);
    if (r.result == 0) {
      EXPECT_EQ(slug.GetVersion(), r.version);
    }
  }
  Collection().erase(MYADID);
  ProjectSlug missing(project, MYADID, 3);
  EXPECT_EQ(missing.Read(), -36);
  EXPECT_EQ(missing.GetData(), nullptr);
  ProjectSlug nowhere(-1, MYADID, 3);
  EXPECT_EQ(nowhere.Read(), -36);
}

TEST_F(Slugs, AClaimedBlockLongerThanTheSlugReadsAsMissing) {
  // A stream body claiming 1,000,000 bytes in a 20-byte slug.
  std::string body = std::string("\1\1\0\3", 4) + Pack("<i", "1000000") + std::string(12, 'a');
  // The header is well formed, so Read succeeds. The false count shows only when the stream finds
  // 12 bytes left after it.
  Collection()[MYADID] = body;
  ProjectSlug slug(project, MYADID, 3);
  ASSERT_EQ(slug.Read(), 0);
  KorlanStream in(slug.GetData(), 0);
  char** block = nullptr;
  int16_t result = 0;
  try {
    in >> block;
  } catch (long) {
    result = -36;
  }
  EXPECT_EQ(result, -36);
  EXPECT_EQ(block, nullptr);
}

TEST_F(Slugs, LocationsReachTheHostsSlugFunctions) {
  ProjectSlugType type(project, 0x41424344);
  EXPECT_FALSE(type.HasSlug());
  EXPECT_EQ(type.SetSlugData(reinterpret_cast<const unsigned char*>("xyz"), 3), 0);
  EXPECT_TRUE(type.HasSlug());
  unsigned char buf[8] = {};
  // Goes in as the buffer's room, 8, and comes back as the bytes stored, 3.
  long length = sizeof buf;
  EXPECT_EQ(type.GetSlugData(buf, length), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "xyz");
  EXPECT_EQ(type.SetSlug(nullptr), 0);  // a null handle removes it
  EXPECT_FALSE(type.HasSlug());
  EXPECT_FALSE(ObjectSlugType(0, 1).IsValid());
}

TEST_F(Slugs, AttributeSlugsSwapFromTheOtherByteOrder) {
  XMLAttributeSlug attr;
  EXPECT_EQ(attr.SetupSwapInfo(), 0);
  EXPECT_STREQ(attr.GetSwapName(), "XMLAttributeSwap");
  // Version 1 in little-endian order: header swapped, then two longs.
  std::string slug = std::string("\0\1\1\0", 4) + Pack("<ii", "-1,7");
  // Swaps in place at the same size. As -1 has the same bytes in either order, only the 7 shows
  // that the longs were turned.
  attr.SwapSlugObjectData(slug.data(), slug.size());
  EXPECT_EQ(slug, std::string("\1\1\0\1", 4) + Pack(">ii", "-1,7"));
  // Another version: only the header.
  std::string old = std::string("\0\1\5\0", 4) + Pack("<i", "9");
  attr.SwapSlugObjectData(old.data(), old.size());
  EXPECT_EQ(old, std::string("\1\1\0\5", 4) + Pack("<i", "9"));
}

}  // namespace
