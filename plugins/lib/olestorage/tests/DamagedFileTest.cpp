// Damaged files: every sector number, chain, link and size is checked, and
// a damaged file answers a negative result (under the sanitizers, without
// a fault).
#include <functional>
#include <map>

#include "OleTestKit.h"

namespace {

using namespace oletest;

// A small sound file: one stream in the FAT and two in the mini stream.
class Damaged : public OleTest {
 protected:
  void SetUp() override {
    OleTest::SetUp();
    // The sizes lie on both sides of the 4096-byte cut-off: Big takes ten whole sectors (5000 /
    // 512, rounded up), Small two mini sectors and Tiny one. The patches below count on this, for
    // example Fat(big + 9) as Big's last link. With the root there are four directory entries,
    // which just fill one 512-byte sector.
    WriteThroughFilter("base.doc", {{"Big", 5000}, {"Small", 100}, {"Tiny", 1}});
    base_ = ReadAll(Path("base.doc"));
    std::vector<ole::DirEntry> dir;
    ASSERT_EQ(ole::ReadDirectory(base_, dir), S_OK);
    // The names looked up later are ASCII, so cutting each UTF-16 unit to a char keeps them
    // intact. The value is the entry's index in the directory, which Entry turns into a file
    // offset.
    for (uint32_t i = 0; i < dir.size(); ++i) ids_[std::string(dir[i].name.begin(), dir[i].name.end())] = i;
    entries_ = dir;
  }

  // The header fills the first 512 bytes, so sector 0 starts at 512 and sector 3 at 2048.
  size_t Sector(uint32_t s) const { return (size_t(s) + 1) * 512; }
  // Header offset 76 names the first FAT sector. One sector holds 128 four-byte entries, so this
  // reaches sectors 0 to 127, enough for the small base file.
  size_t Fat(uint32_t s) const { return Sector(U32(base_, 76)) + 4 * s; }
  size_t MiniFat(uint32_t m) const { return Sector(U32(base_, 60)) + 4 * m; }
  // Follows no chain: it relies on the whole directory lying in its first sector, at 128 bytes an
  // entry. An unknown name makes at() throw.
  size_t Entry(const std::string& name) const { return Sector(U32(base_, 48)) + 128 * ids_.at(name); }
  const ole::DirEntry& Dir(const std::string& name) const { return entries_[ids_.at(name)]; }

  std::vector<uint8_t> base_;
  std::map<std::string, uint32_t> ids_;
  std::vector<ole::DirEntry> entries_;
};

TEST_F(Damaged, NegativeResults) {
  uint32_t big = Dir("Big").start, small = Dir("Small").start;
  // The root's child is the top of the sibling tree. The directory patches work on this entry,
  // whichever stream the writer put there.
  uint32_t top = entries_[0].child;
  size_t topAt = Sector(U32(base_, 48)) + 128 * top;
  struct Case {
    const char* what;
    // Offsets below 512 patch header fields; the others go through the helpers. Within a directory
    // entry, 64 is the name length, 66 the type, 68 and 72 the left and right links, 116 the start
    // sector and 120 the size.
    std::function<void(std::vector<uint8_t>&)> patch;
    HRESULT want;
  } cases[] = {
      {"signature", [](auto& f) { f[7] = 0; }, STG_E_INVALIDHEADER},
      {"major version", [](auto& f) { f[26] = 4; }, STG_E_INVALIDHEADER},
      {"sector shift", [](auto& f) { f[30] = 12; }, STG_E_INVALIDHEADER},
      {"mini stream cut-off", [](auto& f) { Put32(f, 56, 8192); }, STG_E_INVALIDHEADER},
      {"FAT cycle", [&](auto& f) { Put32(f, Fat(big + 9), big); }, STG_E_DOCFILECORRUPT},
      {"FAT chain into itself", [&](auto& f) { Put32(f, Fat(big + 4), big + 4); }, STG_E_DOCFILECORRUPT},
      {"sector past the end", [&](auto& f) { Put32(f, Fat(big + 3), 0x10000); }, STG_E_DOCFILECORRUPT},
      {"chain ends early", [&](auto& f) { Put32(f, Fat(big + 3), ole::kEndOfChain); }, STG_E_DOCFILECORRUPT},
      {"chain runs on", [&](auto& f) { Put32(f, Fat(big + 9), U32(f, 48)); }, STG_E_DOCFILECORRUPT},
      {"FAT sector past the end", [&](auto& f) { Put32(f, 76, 0x10000); }, STG_E_DOCFILECORRUPT},
      {"more FAT sectors than the header holds", [&](auto& f) { Put32(f, 44, 110); }, STG_E_DOCFILECORRUPT},
      {"DIFAT sector past the end", [&](auto& f) { Put32(f, 44, 110); Put32(f, 72, 1); Put32(f, 68, 0x10000); },
       STG_E_DOCFILECORRUPT},
      {"directory sector past the end", [&](auto& f) { Put32(f, 48, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT},
      {"directory chain through the FAT", [&](auto& f) { Put32(f, Fat(U32(f, 48)), U32(f, 76)); },
       STG_E_DOCFILECORRUPT},
      {"directory loop", [&](auto& f) { Put32(f, topAt + 68, top); }, STG_E_DOCFILECORRUPT},
      {"directory link to the root", [&](auto& f) { Put32(f, topAt + 72, 0); }, STG_E_DOCFILECORRUPT},
      {"directory link past the directory", [&](auto& f) { Put32(f, topAt + 68, 4); }, STG_E_DOCFILECORRUPT},
      {"first entry not the root", [&](auto& f) { f[Sector(U32(f, 48)) + 66] = 1; }, STG_E_DOCFILECORRUPT},
      {"odd name length", [&](auto& f) { f[Entry("Small") + 64] = 7; }, STG_E_DOCFILECORRUPT},
      {"name without its zero", [&](auto& f) { f[Entry("Small") + 64] = 4; }, STG_E_DOCFILECORRUPT},
      {"stream size past the file", [&](auto& f) { Put32(f, Entry("Big") + 120, 0x00100000); },
       STG_E_DOCFILECORRUPT},
      {"stream size past 2 GB", [&](auto& f) { Put32(f, Entry("Big") + 120, 0xFFFFFFF0); }, STG_E_DOCFILECORRUPT},
      {"mini stream size past the mini stream", [&](auto& f) { Put32(f, Entry("Small") + 120, 3000); },
       STG_E_DOCFILECORRUPT},
      {"mini stream shorter than its streams", [&](auto& f) { Put32(f, Sector(U32(f, 48)) + 120, 64); },
       STG_E_DOCFILECORRUPT},
      {"mini FAT cycle", [&](auto& f) { Put32(f, MiniFat(small + 1), small); }, STG_E_DOCFILECORRUPT},
      {"mini sector past the mini FAT", [&](auto& f) { Put32(f, Entry("Tiny") + 116, 5000); }, STG_E_DOCFILECORRUPT},
      {"two streams share a mini sector", [&](auto& f) { Put32(f, Entry("Tiny") + 116, small); },
       STG_E_DOCFILECORRUPT},
      {"mini FAT sector past the end", [&](auto& f) { Put32(f, 60, 0x10000); }, STG_E_DOCFILECORRUPT},
      {"unused entry in the tree", [&](auto& f) { f[Entry("Tiny") + 66] = 0; }, STG_E_DOCFILECORRUPT},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that a result comes from one kind of damage alone.
    std::vector<uint8_t> f = base_;
    c.patch(f);
    WriteAll(Path("bad.doc"), f);
    // Starts as a non-null value to show that a failed open sets the pointer to null itself.
    IStorage* stg = reinterpret_cast<IStorage*>(1);
    EXPECT_EQ(StgOpenStorage(Path("bad.doc").c_str(), nullptr, kFilterRead, nullptr, 0, &stg), c.want) << c.what;
    EXPECT_EQ(stg, nullptr) << c.what;
  }
}

// Random damage to the header, FAT, directory and mini FAT (the sectors
// before the data) is either harmless or refused; the sanitizers watch.
TEST_F(Damaged, RandomDamageNeverFaults) {
  // A fixed seed gives the same edits on each run, so a failing round can be repeated.
  uint32_t x = 1;
  // Edits stay below Big's first sector. This counts on the writer placing the header, FAT,
  // directory and mini FAT ahead of it.
  size_t meta = Sector(Dir("Big").start);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> f = base_;
    int edits = 1 + round % 6;
    for (int k = 0; k < edits; ++k) {
      x = x * 1103515245u + 12345;
      // The low bits of this kind of generator repeat after a short period, so they are shifted
      // out.
      size_t at = (x >> 8) % meta;
      x = x * 1103515245u + 12345;
      // Odd rounds overwrite a whole byte, even rounds flip a single bit. A flip gives near-valid
      // values that pass the coarse checks and reach the later ones.
      f[at] = (round & 1) ? uint8_t(x >> 16) : uint8_t(f[at] ^ (1u << ((x >> 16) % 8)));
    }
    std::vector<ole::Stream> s;
    HRESULT r = ole::ReadCompoundFile(f, s);
    if (r == S_OK) {
      // A stream larger than the file could only come from using some sector more than once.
      for (const ole::Stream& one : s) EXPECT_LE(one.data.size(), f.size());
    } else {
      EXPECT_LT(r, 0);
      // A refused file must not leave the streams gathered before the damage was found.
      EXPECT_TRUE(s.empty());
    }
  }
}

// Every whole-sector prefix of a file cuts off a sector that something uses.
TEST_F(Damaged, EveryPrefixIsRefused) {
  // Length 0, an empty image, is included; the full length is not, since that file is sound.
  for (size_t len = 0; len < base_.size(); len += 512) {
    std::vector<ole::Stream> s;
    std::vector<uint8_t> prefix(base_.begin(), base_.begin() + len);
    EXPECT_LT(ole::ReadCompoundFile(prefix, s), 0) << len;
    EXPECT_TRUE(s.empty());
  }
  // And a file made by another writer.
  std::string src = Path("src");
  std::filesystem::create_directory(src);
  WriteAll(src + "/Large", Pattern(9000, 1));
  WriteAll(src + "/Small", Pattern(700, 2));
  int st = -1;
  Shell("cd '" + src + "' && gsf createole ../gsf.ole Large Small 2>/dev/null", &st);
  ASSERT_EQ(st, 0);
  std::vector<uint8_t> gsf = ReadAll(Path("gsf.ole"));
  std::vector<ole::Stream> s;
  // The whole file has to be accepted first, or refusing its prefixes would prove nothing.
  ASSERT_EQ(ole::ReadCompoundFile(gsf, s), S_OK);
  for (size_t len = 0; len < gsf.size(); len += 512) {
    std::vector<uint8_t> prefix(gsf.begin(), gsf.begin() + len);
    EXPECT_LT(ole::ReadCompoundFile(prefix, s), 0) << len;
  }
}

}  // namespace
