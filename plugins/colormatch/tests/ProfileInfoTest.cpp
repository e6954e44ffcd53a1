// Examination of profile files: installed profiles against iccdump's
// reading of their headers, crafted headers for each refusal, the
// description's bounds and every truncated prefix of a profile.
#include <map>

#include "CmTestKit.h"
#include "colormatch/Profiles.h"

namespace {

using cmtest::Bytes;
using cmtest::P;

// Profile files store their numbers big-endian: BE(200) is the bytes 00 00 00 C8, whatever the
// byte order of the machine.
Bytes BE(uint32_t v) { return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A profile of a header, its tags (signature, data) and their data.
struct Crafted {
  uint32_t version = 0x02100000;
  Bytes magic = "acsp";
  std::vector<std::pair<std::string, Bytes>> tags = {{"desc", Desc("Crafted")}};
  // INT32_MIN means "store the real count". A plain -1 or any negative would not do as the mark,
  // since a row below stores -2 to test negative counts.
  int32_t tagCount = kReal;  // the stored count
  static constexpr int32_t kReal = INT32_MIN;
  // Wider than the stored field, so that 0x80000000 stays positive here and is not taken for the
  // "real size" mark.
  int64_t size = -1;      // the stored size; -1: the real one
  // ascii changes only the stored count, not the text, which lets a row claim more or fewer
  // characters than there are. By default the count includes the NUL: "Crafted" stores 8 and the
  // whole tag is 100 bytes.
  static Bytes Desc(const std::string& text, int32_t ascii = -1) {
    return "desc" + Bytes(4, '\0') + BE(uint32_t(ascii < 0 ? text.size() + 1 : size_t(ascii))) + text + Bytes(1, '\0') +
           Bytes(80, '\0');
  }
  Bytes bytes() const {
    Bytes table, data;
    // Tag data begins after the 128-byte header, the 4-byte count and 12 bytes for each tag. With
    // one tag that is 144, and the default profile is 144 + 100 = 244 bytes long.
    const uint32_t dataAt = uint32_t(132 + 12 * tags.size());
    for (const auto& [sig, d] : tags) {
      // The offset is taken from data's length before this tag is appended; the other way round
      // each entry would point past its own data.
      table += sig + BE(uint32_t(dataAt + data.size())) + BE(uint32_t(d.size()));
      data += d;
    }
    const uint32_t total = uint32_t(dataAt + data.size());
    // The pieces must add up to 128 bytes, with magic at 36 and the intent 3 at 64. A replacement
    // magic therefore has to keep four characters, or everything behind it shifts.
    Bytes h = BE(size < 0 ? total : uint32_t(size)) + "VLO " + BE(version) + "prtr" + "CMYK" + "Lab " + Bytes(12, '\0') +
              magic + Bytes(8, '\0') + "VLO " + Bytes(12, '\0') + BE(3) + Bytes(60, '\0');
    return h + BE(uint32_t(tagCount == kReal ? int32_t(tags.size()) : tagCount)) + table + data;
  }
};

class ProfileInfo : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
  }
  // The same file is overwritten on each call, so a loop can examine many variants without
  // clearing up.
  int32_t Examine(const Bytes& bytes, iccinforec* rec, std::string* desc = nullptr, int32_t maxlen = 128) {
    cmtest::WriteFile(disk() + "/Documents/p.icc", bytes);
    return ExamineFile("VFDisk:Documents:p.icc", rec, desc, maxlen);
  }
  int32_t ExamineFile(const std::string& hfs, iccinforec* rec, std::string* desc = nullptr, int32_t maxlen = 128) {
    s_logfilerec* r = nullptr;
    EXPECT_EQ(disklogfile_open(P(hfs), nullptr, &r), 0) << hfs;
    uint8_t text[256] = {0};
    const int32_t code = icc_getprofilefileinfo(r, rec, maxlen, text);
    logfile_close(r);
    // The code is both returned and kept in the record's status, for refusals as well as for
    // success, and every examination through this helper checks that.
    EXPECT_EQ(rec->status, code);
    if (desc) *desc = cmtest::S(text);
    return code;
  }
};

TEST_F(ProfileInfo, CraftedHeadersAndTheirCodes) {
  struct Row {
    const char* what;
    std::function<void(Crafted&)> change;
    int32_t code;
    std::string description;
  };
  // Rows change one thing in an otherwise usable profile, so the code can only come from that
  // change. Several sit just outside a limit: size 131 is one less than header plus tag count, and
  // the 2000-character text makes a tag of 2093 bytes. The negative tag count and the size
  // 0x80000000 guard against reading either field with the wrong sign.
  const Row rows[] = {
      {"a usable profile", [](Crafted&) {}, 0, "Crafted"},
      {"version 2.FF.FF.FF", [](Crafted& c) { c.version = 0x02FFFFFF; }, 0, "Crafted"},
      {"version 4", [](Crafted& c) { c.version = 0x04000000; }, 2003, ""},
      {"version 1", [](Crafted& c) { c.version = 0x01FFFFFF; }, 2003, ""},
      {"no acsp", [](Crafted& c) { c.magic = "ascp"; }, 2002, ""},
      {"tag count 10001", [](Crafted& c) { c.tagCount = 10001; }, 2004, ""},
      {"tag count negative (signed)", [](Crafted& c) { c.tagCount = -2; }, 2004, ""},
      {"size 131", [](Crafted& c) { c.size = 131; }, 2004, ""},
      {"size 100,000,001", [](Crafted& c) { c.size = 100000001; }, 2004, ""},
      {"size 0x80000000 (unsigned)", [](Crafted& c) { c.size = 0x80000000; }, 2004, ""},
      {"no desc tag", [](Crafted& c) { c.tags = {{"wtpt", Bytes(20, '\0')}}; }, 2005, ""},
      {"desc tag of another type", [](Crafted& c) { c.tags = {{"desc", "text" + Bytes(40, 'x')}}; }, 2006, ""},
      {"ascii count 0", [](Crafted& c) { c.tags = {{"desc", Crafted::Desc("", 0)}}; }, 2006, ""},
      {"ascii count 1001", [](Crafted& c) { c.tags = {{"desc", Crafted::Desc("x", 1001)}}; }, 2006, ""},
      {"ascii count 1: empty", [](Crafted& c) { c.tags = {{"desc", Crafted::Desc("", 1)}}; }, 0, ""},
      {"ascii count past the tag", [](Crafted& c) { c.tags = {{"desc", "desc" + Bytes(4, '\0') + BE(200) + "abc"}}; }, 2006, ""},
      {"desc tag over 2000 bytes", [](Crafted& c) { c.tags = {{"desc", Crafted::Desc(std::string(2000, 'd'))}}; }, 2004, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Crafted c;
    row.change(c);
    iccinforec rec{};
    std::string desc;
    EXPECT_EQ(Examine(c.bytes(), &rec, &desc), row.code);
    // After a refusal only the code is compared; the description and the other fields are checked
    // for accepted profiles.
    if (row.code) continue;
    EXPECT_EQ(desc, row.description);
    EXPECT_EQ(rec.version, c.version);
    EXPECT_EQ(rec.flags, kICCIncluded | kICCMakers);  // 'VLO ', no tables
    EXPECT_EQ(rec.kind, FourCC("unkn"));
    EXPECT_EQ(rec.intent, 3);
  }
  iccinforec rec{};
  // 100 bytes cannot hold even the 128-byte header, which gives 2001, not the 2002 of a wrong
  // magic.
  EXPECT_EQ(Examine(Bytes(100, 'x'), &rec), 2001);
  EXPECT_EQ(icc_getprofilefileinfo(nullptr, &rec, 128, nullptr), 1002);
  EXPECT_EQ(rec.status, 1002);
}

TEST_F(ProfileInfo, TheDescriptionIsCutToTheLimit) {
  Crafted c;
  c.tags = {{"desc", Crafted::Desc("A long description")}};
  iccinforec rec{};
  std::string desc;
  EXPECT_EQ(Examine(c.bytes(), &rec, &desc, 7), 0);
  // A limit of 7 yields six characters. The text has a space in seventh place, and it is not
  // returned.
  EXPECT_EQ(desc, "A long");
}

TEST_F(ProfileInfo, EveryTruncatedPrefixGivesACode) {
  const Bytes full = cmtest::ReadFile(cmtest::kGsIcc + "srgb.icc");
  // Every length up to 140 is tried, which cuts through each header byte, the tag count at 128 and
  // the first tag entry. After that steps of 7 are enough to reach into the table and the data.
  for (size_t n = 0; n < 1200 && n < full.size(); n += (n < 140 ? 1 : 7)) {
    iccinforec rec{};
    const int32_t code = Examine(full.substr(0, n), &rec);
    // 0 is allowed because a cut behind everything the examination reads goes unnoticed. Any other
    // cut must count as a short file and not as a bad header or tag.
    EXPECT_TRUE(code == 0 || code == 2001) << n << ": " << code;
  }
}

// The installed profiles, header fields as iccdump reads them.
TEST_F(ProfileInfo, InstalledProfilesAgreeWithIccdump) {
  const std::map<std::string, OSType> kClasses = {{"Output", FourCC("prtr")}, {"Display", FourCC("mntr")},
                                                  {"Color Space", FourCC("spac")}, {"Abstract", FourCC("abst")},
                                                  {"Input", FourCC("scnr")}};
  // The first line with the key wins, and the value runs from "= " to the end of that line. A
  // missing key gives an empty string, on which kClasses.at throws, so a changed dump format
  // cannot pass unnoticed.
  auto field = [](const std::string& dump, const std::string& key) {
    size_t at = dump.find(key);
    if (at == std::string::npos) return std::string();
    at = dump.find("= ", at) + 2;
    return dump.substr(at, dump.find('\n', at) - at);
  };
  // Turns iccdump's text back into a signature: quotes are removed, "0x0" becomes 0, and short
  // names are padded with spaces, so "Lab" becomes 'Lab '.
  auto sig = [](std::string s) {
    if (s.size() >= 2 && s[0] == '\'') s = s.substr(1, s.size() - 2);
    if (s == "0x0") return OSType(0);
    if (s == "Gray") s = "GRAY";  // iccdump's name of the space
    s.resize(4, ' ');
    return OSType(uint8_t(s[0])) << 24 | OSType(uint8_t(s[1])) << 16 | OSType(uint8_t(s[2])) << 8 | uint8_t(s[3]);
  };
  struct Row {
    std::string file;
    int32_t flags;
  };
  // Flags of -1 mean that only the dump decides. The fixed values of the first two rows check the
  // dump's reading as well: if the A2B and B2A searches stopped matching, default_cmyk.icc would
  // still have to give 0x19.
  const Row rows[] = {{"default_cmyk.icc", 1 | 8 | 0x10}, {"srgb.icc", 1}, {"lab.icc", -1}, {"default_gray.icc", -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string path = cmtest::kGsIcc + row.file;
    const std::string dump = cmtest::Output("iccdump '" + path + "'");
    ASSERT_NE(dump.find("Header:"), std::string::npos);
    std::filesystem::copy_file(path, disk() + "/Documents/" + row.file);
    iccinforec rec{};
    ASSERT_EQ(ExamineFile("VFDisk:Documents:" + row.file, &rec), 0);
    EXPECT_EQ(rec.preferredCMM, sig(field(dump, "CMM ")));
    EXPECT_EQ(rec.deviceClass, kClasses.at(field(dump, "Device Class")));
    EXPECT_EQ(rec.colorSpace, sig(field(dump, "Color Space ")));
    EXPECT_EQ(rec.pcs, sig(field(dump, "Conn. Space ")));
    const bool a2b = dump.find("sig      'A2B") != std::string::npos, b2a = dump.find("sig      'B2A") != std::string::npos;
    EXPECT_EQ(rec.flags, 1 | (a2b ? 8 : 0) | (b2a ? 0x10 : 0));
    if (row.flags >= 0) {
      EXPECT_EQ(rec.flags, row.flags);
    }
  }
  iccinforec rec{};
  // The copy has another name because the loop has already put lab.icc there, and copy_file throws
  // when the target exists.
  std::filesystem::copy_file(cmtest::kGsIcc + "lab.icc", disk() + "/Documents/lab2.icc");
  ExamineFile("VFDisk:Documents:lab2.icc", &rec);
  EXPECT_EQ(rec.preferredCMM, FourCC("appl"));
  std::filesystem::copy_file(cmtest::kGsIcc + "ps_cmyk.icc", disk() + "/Documents/ps_cmyk.icc");
  EXPECT_EQ(ExamineFile("VFDisk:Documents:ps_cmyk.icc", &rec), 2003);  // version 4
}

TEST_F(ProfileInfo, TheRecordsCodecIsBigEndianFieldByField) {
  // Zeroed first, because the comparison at the end covers the whole structure, including fields
  // that are not set here.
  iccinforec rec{};
  rec.status = 0x01020304;
  rec.version = 0x02100000;
  rec.preferredCMM = FourCC("appl");
  rec.flags = 0x19;
  rec.kind = FourCC("unkn");
  rec.intent = 2;
  rec.reserved[27] = 9;
  uint8_t bytes[kICCInfoSize];
  icc_packinfo(rec, bytes);
  // The lengths are given explicitly since the expected bytes contain zeros, at which a plain
  // string literal would end.
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(bytes), 12), Bytes("\1\2\3\4\2\x10\0\0appl", 12));
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(bytes) + 20, 4), Bytes("\0\0\0\x19", 4));
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(bytes) + 36, 4), "unkn");
  EXPECT_EQ(bytes[47], 2);
  // The reserved bytes start at 48, so the last one, index 27, lands at 75. That catches a codec
  // that stops early.
  EXPECT_EQ(bytes[75], 9);
  iccinforec back{};
  icc_unpackinfo(bytes, &back);
  EXPECT_EQ(std::memcmp(&back, &rec, sizeof rec), 0);
}

}  // namespace

namespace {

// The pseudo-profiles of the resources are lcms2's v2 Lab and XYZ
// profiles, as iccdump reads them.
TEST_F(ProfileInfo, ThePseudoProfileResources) {
  const std::pair<int16_t, std::pair<const char*, const char*>> rows[] = {{0, {"VarloLAB.icc", "Lab"}},
                                                                          {1, {"VarloXYZ.icc", "XYZ"}}};
  for (const auto& [id, file] : rows) {
    SCOPED_TRACE(file.first);
    const std::string path = std::string(CM_PSEUDO_PROFILES) + "/" + file.first;
    Handle h = Get1Resource(FourCC("ICCP"), id);
    ASSERT_NE(h, nullptr);
    // The bytes are compared before ReleaseResource, after which the handle must not be used.
    EXPECT_EQ(Bytes(*h, size_t(GetHandleSize(h))), cmtest::ReadFile(path));
    ReleaseResource(h);
    const std::string dump = cmtest::Output("iccdump '" + path + "'");
    EXPECT_NE(dump.find("Version      = 2.1.0"), std::string::npos);
    EXPECT_NE(dump.find(std::string("Color Space  = ") + file.second + "\n"), std::string::npos);
    std::filesystem::copy_file(path, disk() + "/Documents/" + file.first);
    iccinforec rec{};
    EXPECT_EQ(ExamineFile(std::string("VFDisk:Documents:") + file.first, &rec), 0);
  }
}

}  // namespace
