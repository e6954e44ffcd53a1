// The download output and the vectors, byte for byte from the host's
// PostScript stream; the library binding with the VarloTT builds; Type 1
// fonts from URW's files through t1utils (t1mac --raw, t1binary), the
// TrueType program checked by Ghostscript run as a process.
#include <dlfcn.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "TTDownloadTestKit.h"
#include "carbonlite/MacMemory.h"
#include "ttdownload/FDLibrary.h"
#include "ttdownload/FontDownloader.h"

namespace ttdownload_test {
namespace {

using Segments = std::vector<std::pair<uint8_t, std::string>>;  // (record type, data)

// Reads until the stream ends instead of asking for a size first, so it also works for
// /proc/self/maps, which reports no length. A file that cannot be opened gives an empty string,
// not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Big-endian, n at most 4 since the result has 32 bits; the caller keeps at + n within the string.
// The bytes 01 F5 give 1 << 8 | 0xF5 = 501. The cast to uint8_t keeps a byte from 0x80 up from
// being sign-extended over the higher bits.
uint32_t Be(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// The 'POST' resources of a raw Mac resource fork (as t1mac --raw writes
// it), by id.
std::map<int16_t, std::string> PostsOfFork(const std::string& fork) {
  std::map<int16_t, std::string> posts;
  // The fork's header starts with the offsets of the data area and of the map. The map holds at 24
  // the offset of its type list, counted from the map's own start.
  const uint32_t data = Be(fork, 0, 4), map = Be(fork, 4, 4);
  const uint32_t types = map + Be(fork, map + 24, 2);
  // The format stores counts less one, both here and for the resources of a type, so a stored 0
  // means one entry.
  const int ntypes = int(Be(fork, types, 2)) + 1;
  for (int t = 0; t < ntypes; ++t) {
    const size_t e = types + 2 + 8 * size_t(t);
    if (fork.compare(e, 4, "POST") != 0) continue;
    const int n = int(Be(fork, e + 4, 2)) + 1;
    // A type's reference list is found from the start of the type list, not from the map. Each
    // reference takes 12 bytes, each type entry 8.
    const size_t refs = types + Be(fork, e + 6, 2);
    for (int i = 0; i < n; ++i) {
      const size_t r = refs + 12 * size_t(i);
      const int16_t id = int16_t(Be(fork, r, 2));
      // The top byte of this long holds the resource's attributes; only the lower 24 bits are the
      // offset into the data area.
      const size_t at = data + (Be(fork, r + 4, 4) & 0xFFFFFF);
      // The data is preceded by its own four-byte length, which is left out of the result. The
      // record header (type byte and zero) is part of the resource and stays in.
      posts[id] = fork.substr(at + 4, Be(fork, at, 4));
    }
  }
  return posts;
}

class Download : public TTDownload {
 protected:
  // A file with a resource fork holding the resources ('POST' from 501);
  // its full path as the host passes it.
  std::vector<uint8_t> MakeType1File(const std::string& name, const std::vector<std::string>& posts) {
    std::filesystem::create_directories(disk() + "/Fonts");
    const std::string hfs = "VFDisk:Fonts:" + name;
    FSSpec spec = Spec(hfs);
    FSpCreateResFile(&spec, FourCC("ttdl"), FourCC("LWFN"), 0);
    // Remembered because the tests compare CurResFile() before and after a download; a file left
    // current here would spoil that check.
    const int16_t cur = CurResFile();
    const int16_t f = FSpOpenResFile(&spec, fsRdWrPerm);
    EXPECT_GT(f, 0);
    // AddResource adds to the current resource file, so the new file has to be made current first.
    UseResFile(f);
    for (size_t i = 0; i < posts.size(); ++i) {
      Handle h = NewHandle(Size(posts[i].size()));
      std::memcpy(*h, posts[i].data(), posts[i].size());
      // The ids must follow one another without a gap: the downloader goes up from 501 and stops
      // at the first id it does not find.
      AddResource(h, FourCC("POST"), int16_t(501 + i), reinterpret_cast<const uint8_t*>(""));
    }
    // Closing writes the fork and releases the handles, which belong to the file since
    // AddResource, so they are not disposed of here. It also makes another file current, hence the
    // UseResFile after it.
    CloseResFile(f);
    UseResFile(cur);
    return PStr(hfs);
  }
  // A record's data follows a two-byte header, the type and a zero: 1 is text, 2 binary, 5 the
  // end. The braces make a string of exactly these two characters, with the zero counted in its
  // length.
  static std::string Post(uint8_t type, const std::string& data) { return std::string{char(type), 0} + data; }
  std::string& stream() { return model().printStream; }
};

// Lower-case digits, as the downloader writes them. The unsigned loop variable keeps both indexes
// within 0 to 15 for bytes from 0x80 up.
std::string Hex(const std::string& bytes) {
  std::string h;
  for (unsigned char c : bytes) {
    h += "0123456789abcdef"[c >> 4];
    h += "0123456789abcdef"[c & 15];
  }
  return h;
}

TEST_F(Download, Type1RecordsGiveTextAndHexadecimalLines) {
  ASSERT_TRUE(Start().setUp());
  std::string binary;
  // 100 bytes make 200 digits: three lines of 64 and one of 8. The values pass 255 and wrap, so
  // bytes with the high bit set are covered too.
  for (int i = 0; i < 100; ++i) binary += char(i * 7 + 3);
  const std::string t501 = "%!FontType1-1.0: Hand 001.000\n/FontName /Hand def\neexec\n", t503 = "cleartomark\n";
  const std::vector<uint8_t> path =
      MakeType1File("Hand", {Post(1, t501), Post(2, binary), Post(1, t503), Post(5, ""), Post(1, "never")});
  const std::vector<uint8_t> name = PStr("Hand");
  const int16_t cur = CurResFile();
  EXPECT_EQ(PSTextPrintingMgr::DownloadFont(1, 0, 0, name.data(), path.data()), 0);
  const std::string h = Hex(binary);
  // The text records come through unchanged and the binary one as hexadecimal lines. The type 5
  // record ends the font, so the "never" in the record after it must not appear.
  EXPECT_EQ(stream(), "%%BeginFont: Hand\n" + t501 + h.substr(0, 64) + "\n" + h.substr(64, 64) + "\n" +
                          h.substr(128, 64) + "\n" + h.substr(192) + "\n" + t503 + "%%EndFont\n");
  EXPECT_EQ(CurResFile(), cur);

  // No 'POST' resources: only the end, and downloaded.
  stream().clear();
  const std::vector<uint8_t> empty = MakeType1File("Empty", {});
  adFontDownloadRec r{};
  r.fontName = name.data();
  r.fontPath = empty.data();
  r.fontType = 1;
  // Goes through the plug-in's callback instead of calling DownloadFont. The record starts zeroed,
  // so the 1 in downloaded can only have been set by the call.
  fire(ADCB_FONTDOWNLOAD, &r);
  EXPECT_EQ(r.downloaded, 1);
  EXPECT_EQ(stream(), "%%EndFont\n");

  // A gap in the ids stops the output where it is; no resource fork: nothing.
  stream().clear();
  const std::vector<uint8_t> gap = MakeType1File("Gap", {Post(1, "a\n"), Post(1, "b\n")});
  {
    FSSpec spec = Spec("VFDisk:Fonts:Gap");
    const int16_t f = FSpOpenResFile(&spec, fsRdWrPerm);
    UseResFile(f);
    Handle second = Get1Resource(FourCC("POST"), 502);
    // Moves the second record from 502 to 600, which leaves 501 followed by a missing id.
    SetResInfo(second, 600, nullptr);
    CloseResFile(f);
    UseResFile(cur);
  }
  EXPECT_EQ(PSTextPrintingMgr::DownloadFont(1, 0, 0, name.data(), gap.data()), 0);
  // The output breaks off after the first record, without %%EndFont, and the call still returns 0.
  EXPECT_EQ(stream(), "%%BeginFont: Hand\na\n");
  // No path: -37; a path the file system cannot follow: its status.
  static const unsigned char kEmpty[1] = {0};
  EXPECT_EQ(Type1Downloader(kEmpty, name.data()).DownloadType1Font(), -37);
  // The vector from PStr is a temporary that lives to the end of the full expression, so its
  // pointer holds for the whole DownloadType1Font call.
  EXPECT_EQ(Type1Downloader(PStr("VFDisk:Nowhere:Hand").data(), name.data()).DownloadType1Font(), dirNFErr);
  EXPECT_EQ(CurResFile(), cur);
  stream().clear();
  { std::ofstream(disk() + "/Fonts/plain") << "data only"; }
  EXPECT_EQ(PSTextPrintingMgr::DownloadFont(1, 0, 0, name.data(), PStr("VFDisk:Fonts:plain").data()), 0);
  EXPECT_EQ(stream(), "");
}

// A URW font made a resource file by t1mac, downloaded: its hexadecimal
// decoded and its text equal the segments of the .pfb that t1binary makes.
TEST_F(Download, UrwType1EqualsThePfbSegments) {
  ASSERT_TRUE(Start().setUp());
  const std::string t1 = kUrw + "NimbusSans-Regular.t1", tmp = disk() + "/urw";
  std::filesystem::create_directories(tmp);
  ASSERT_EQ(std::system(("t1mac --raw -o '" + tmp + "/fork' '" + t1 + "' && t1binary '" + t1 + "' '" + tmp +
                         "/font.pfb'").c_str()),
            0);
  const std::map<int16_t, std::string> posts = PostsOfFork(ReadFile(tmp + "/fork"));
  ASSERT_GT(posts.size(), 3u);
  std::vector<std::string> list;
  // The map yields the records in rising id order. MakeType1File numbers them anew from 501, which
  // is why the first id is checked below.
  for (const auto& [id, data] : posts) list.push_back(data);
  ASSERT_EQ(posts.begin()->first, 501);
  const std::vector<uint8_t> path = MakeType1File("NimbusSans", list);
  EXPECT_EQ(PSTextPrintingMgr::DownloadFont(1, 0, 0, PStr("NimbusSans-Regular").data(), path.data()), 0);

  // The .pfb's segments (0x80, type, little-endian length) one after another.
  const std::string pfb = ReadFile(tmp + "/font.pfb");
  std::string expected;
  // Type 3 marks the end of the file and has no length field, so the loop stops there. The bound
  // is tested first, so a header is read only when its six bytes are present.
  for (size_t at = 0; at + 6 <= pfb.size() && uint8_t(pfb[at]) == 0x80 && pfb[at + 1] != 3;) {
    // The top byte is widened before its shift by 24, as a value from 0x80 up would otherwise
    // reach the sign bit of an int.
    const size_t n = uint8_t(pfb[at + 2]) | uint8_t(pfb[at + 3]) << 8 | uint8_t(pfb[at + 4]) << 16 |
                     size_t(uint8_t(pfb[at + 5])) << 24;
    expected += pfb.substr(at + 6, n);
    at += 6 + n;
  }
  // Between the two comments: the text as it stands (its lines end in CR, as
  // t1mac writes them), the binary as lines of 64 hexadecimal digits.
  const std::string s = stream();
  const std::string begin = "%%BeginFont: NimbusSans-Regular\n";
  ASSERT_EQ(s.compare(0, begin.size(), begin), 0);
  // 10 is the length of "%%EndFont" with its line feed; the same count is cut off before decoding
  // below.
  ASSERT_EQ(s.substr(s.size() - 10), "%%EndFont\n");
  auto isHex = [](const std::string& h) {
    return !h.empty() && h.size() <= 64 && h.size() % 2 == 0 &&
           h.find_first_not_of("0123456789abcdef") == std::string::npos;
  };
  std::string decoded;
  std::istringstream in(s.substr(begin.size(), s.size() - begin.size() - 10));
  size_t hexLines = 0;
  for (std::string line; std::getline(in, line);) {
    // getline splits at LF only, while the text's lines end in CR. The text therefore arrives in
    // one piece with the first hexadecimal line after it: "...eexec\r" and then 64 digits. The
    // last CR is where the two part.
    const size_t cr = line.rfind('\r');
    const std::string text = cr == std::string::npos ? "" : line.substr(0, cr + 1);
    const std::string hex = line.substr(text.size());
    decoded += text;
    if (isHex(hex)) {
      ++hexLines;
      for (size_t i = 0; i < hex.size(); i += 2) decoded += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    } else {
      // Neither text up to a CR nor hexadecimal: kept as it stands, with the LF that getline
      // removed put back.
      decoded += hex + "\n";
    }
  }
  // A full line holds 32 bytes. The count makes sure that the binary part was really found and
  // decoded as hexadecimal, not passed on as text.
  EXPECT_GT(hexLines, 1000u);
  // t1mac leaves out the file's last line end.
  if (!expected.empty() && expected.back() == '\n' && !decoded.empty() && decoded.back() != '\n') expected.pop_back();
  // The resource fork keeps CR where the .pfb has LF.
  auto lf = [](std::string t) {
    // Applied to both sides of the comparison, because it also changes binary bytes that happen to
    // be 0x0D. It replaces one byte by one, so the sizes can be compared without it.
    for (char& c : t)
      if (c == '\r') c = '\n';
    return t;
  };
  EXPECT_EQ(decoded.size(), expected.size());
  EXPECT_TRUE(lf(decoded) == lf(expected));
}

TEST_F(Download, VectorsOfBothKinds) {
  ASSERT_TRUE(Start().setUp());
  // TrueType: 256 entries " c/name" and a final space, in one write.
  AddTrueType(300, "Base", kFixtures + "/dejavu-base.ttf");
  static const unsigned char kEmpty[1] = {0};
  {
    TrueTypeFontDownloader d(2, 300, 0, PStr("Base").data(), kEmpty);
    // Cleared after the constructor, so that the count below covers ReEncodeVector alone.
    model().printWrites.clear();
    ASSERT_EQ(d.ReEncodeVector(nullptr, nullptr), 0);
  }
  const std::string v = stream();
  EXPECT_EQ(model().printWrites.size(), 1u);
  EXPECT_NE(v.find(" 65/A "), std::string::npos);
  EXPECT_EQ(v.back(), ' ');
  std::istringstream in(v);
  std::vector<std::string> entries;
  for (std::string e; in >> e;) entries.push_back(e);
  ASSERT_EQ(entries.size(), 256u);
  // The number before the slash must equal the entry's position, so the codes run from 0 to 255
  // with none left out or repeated.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(entries[c].substr(0, entries[c].find('/')), std::to_string(c));
  EXPECT_EQ(entries[0], "0/.notdef");
  // Code 0x80 is Adieresis in Mac Roman, so the vector follows that encoding and not Latin 1 or
  // Windows.
  EXPECT_EQ(entries[0x80], "128/Adieresis");
  EXPECT_EQ(entries[0xA5], "165/bullet");

  // 'post' 3.0: every name from the list; a code neither names gets .notdef.
  stream().clear();
  AddTrueType(301, "Three", kFixtures + "/post-v3.ttf");
  {
    TrueTypeFontDownloader d(2, 301, 0, PStr("Three").data(), kEmpty);
    ASSERT_EQ(d.ReEncodeVector(nullptr, nullptr), 0);
  }
  EXPECT_NE(stream().find(" 65/A 66/B "), std::string::npos);
  EXPECT_NE(stream().find(" 165/bullet "), std::string::npos);
  // The 12 characters take in the start of the next entry, which shows that the name is exactly
  // .notdef and that code 1 follows.
  EXPECT_EQ(stream().compare(0, 12, " 0/.notdef 1"), 0);

  // Type 1: " c /name" for the FOND's codes from 1, then an empty line.
  stream().clear();
  std::vector<uint8_t> fond(64, 0);
  // Low byte of the big-endian long at 24, the offset of the style-mapping table, which is
  // appended right after these 64 bytes.
  fond[27] = 64;
  std::vector<uint8_t> t(60, 0);
  t[5] = 60;  // the glyph-name table after the empty style-name table
  // A count of 3, then a code byte and a Pascal string for each: 0 "nl", 65 "A" and 233 "eacute".
  // The entry for code 0 must be missing from the output, since the codes are taken from 1.
  t.insert(t.end(), {0, 3, 0, 2, 'n', 'l', 65, 1, 'A', 233, 6, 'e', 'a', 'c', 'u', 't', 'e'});
  fond.insert(fond.end(), t.begin(), t.end());
  model().fondResources[302] = fond;
  {
    Type1FontDownloader d(1, 302, 0, PStr("Hand").data(), kEmpty);
    ASSERT_EQ(d.ReEncodeVector(), 0);
  }
  EXPECT_EQ(stream(), " 65 /A 233 /eacute\n");
  Type1FontDownloader none(1, 303, 0, PStr("None").data(), kEmpty);
  // Family 303 has no FOND in the model: the call fails and adds nothing to the stream.
  EXPECT_EQ(none.ReEncodeVector(), -1);
  EXPECT_EQ(stream(), " 65 /A 233 /eacute\n");
}

TEST_F(Download, DingbatsVectorOnlyOnATurkishSystem) {
  ASSERT_TRUE(Start().setUp());
  // ZapfDingbats (13) reads as text encoding 34.
  cl::test::AddFontFace({13, "ZapfDingbats", 0, kFontFormatTrueType, "", Spec(Install(kFixtures + "/dejavu-base.ttf"))});
  static const unsigned char kEmpty[1] = {0};
  TrueTypeFontDownloader d(2, 13, 0, PStr("ZapfDingbats").data(), kEmpty);
  EXPECT_EQ(d.ReEncodeVector(nullptr, nullptr), -1);
  EXPECT_EQ(stream(), "");
  cl::test::SetSystemEncoding(35);
  // The same object now succeeds, so the system's encoding is looked up at each call and not kept
  // from construction.
  EXPECT_EQ(d.ReEncodeVector(nullptr, nullptr), 0);
  EXPECT_NE(stream().find(" 65/A "), std::string::npos);
}

std::string gText;
int32_t gFreed = 0;
// Takes the place of the library's conversion. The table has 257 entries: a decimal Unicode value
// as a string for each Mac code, then a null pointer. Code 0x80 gives "196", which is U+00C4. The
// text handed out is gText's own storage, so Freed must only count and not release it.
int32_t FixedText(const char*, FMFont, const char*, int16_t, int16_t, char** table, char** text) {
  EXPECT_EQ(table[256], nullptr);
  EXPECT_STREQ(table[65], "65");
  EXPECT_STREQ(table[0x80], "196");  // Mac Roman's Adieresis
  *text = gText.data();
  return 0;
}
void Freed(char* text) {
  EXPECT_EQ(text, gText.data());
  ++gFreed;
}

TEST_F(Download, ConvertedTextInPiecesOf254) {
  ASSERT_TRUE(Start().setUp());
  AddTrueType(300, "Sans", kDejaVu, "DejaVuSans");
  for (int i = 0; i < 600; ++i) gText += char('a' + i % 26);
  // Set after setUp, which binds both pointers to the real library and would overwrite these.
  VarloTTMain = FixedText;
  FreeDllFuncPtr = Freed;
  model().printWrites.clear();
  EXPECT_EQ(PSTextPrintingMgr::DownloadFont(2, 300, 0, PStr("Sans").data(), PStr(kDejaVu).data()), 0);
  EXPECT_EQ(stream(), gText);
  // 600 = 254 + 254 + 92, the last write carrying the rest.
  EXPECT_EQ(model().printWrites, (std::vector<size_t>{254, 254, 92}));
  EXPECT_EQ(gFreed, 1);
}

// The real conversion: a Type 42 program Ghostscript renders.
TEST_F(Download, TrueTypeProgramRunsInGhostscript) {
  ASSERT_TRUE(Start().setUp());
  ASSERT_NE(VarloTTMain, nullptr);
  ASSERT_NE(FreeDllFuncPtr, nullptr);
  AddTrueType(300, "Sans", kDejaVu, "DejaVuSans");
  EXPECT_EQ(PSTextPrintingMgr::DownloadFont(2, 300, 0, PStr("Sans").data(), PStr(kDejaVu).data()), 0);
  const std::string font = stream();
  ASSERT_NE(font.find("/FontType 42 def"), std::string::npos);
  const std::string ps = disk() + "/t42.ps";
  // The stream is a temporary, closed at the end of this statement, so Ghostscript finds the
  // complete file. \200 is octal for code 128, a character outside ASCII.
  std::ofstream(ps) << font << "/DejaVuSans findfont 24 scalefont setfont 72 72 moveto (Hello \\200) show showpage\n";
  // With stderr joined to the output, an error message would make the result non-empty; the exit
  // status is not looked at.
  const std::string out = Shell("gs -q -dBATCH -dNOPAUSE -dSHORTERRORS -sDEVICE=nullpage '" + ps + "' 2>&1");
  EXPECT_EQ(out, "");
  // Every /sfnts string stays within 65,534 bytes and holds an even count.
  for (size_t at = font.find("/sfnts ["); (at = font.find('<', at)) != std::string::npos; ++at) {
    const size_t end = font.find('>', at);
    size_t digits = 0;
    // Counts digits only, so line breaks inside the string do not matter. Two digits make a byte,
    // hence a multiple of 4 for an even number of bytes.
    for (size_t i = at + 1; i < end; ++i) digits += std::isxdigit(uint8_t(font[i])) ? 1 : 0;
    EXPECT_LE(digits / 2, 65534u);
    EXPECT_EQ(digits % 4, 0u);
    at = end;
  }
}

// The library builds: without FreeDllFuncPtr, and one answering 0 with no text.
class Library : public Download {
 protected:
  vfhost::LoadResult StartIn(const std::string& variant) {
    // Must come before Start(), because the library is looked for relative to the main bundle.
    cl::SetMainBundlePath(std::string(VF_BUILD_DIR) + "/vfroot-varlott-" + variant + "/VarloFolian.app");
    return Start();
  }
};

bool Mapped(const std::string& fragment) {
  // Asks the system which files are mapped into this process, so it shows whether the library is
  // really gone and not just whether the plug-in has cleared its pointers.
  return ReadFile("/proc/self/maps").find(fragment) != std::string::npos;
}

TEST_F(Library, BindsBothFunctionsAndUnlinksOnce) {
  ASSERT_TRUE(Start().setUp());
  ASSERT_NE(sLibHinst, nullptr);
  EXPECT_NE(VarloTTMain, nullptr);
  EXPECT_NE(FreeDllFuncPtr, nullptr);
  EXPECT_NE(gModuleName, nullptr);
  EXPECT_TRUE(Mapped("/vfroot/Addendix/VarloTT.so"));
  advoidrec r{};
  // Deactivation drops the module name, the library and the glyph list together. The
  // UnloadFDLibrary at the end then finds nothing to release and answers false.
  fire(ADCB_DEACTIVATE, &r);
  EXPECT_EQ(gModuleName, nullptr);
  EXPECT_EQ(sLibHinst, nullptr);
  EXPECT_FALSE(Mapped("/vfroot/Addendix/VarloTT.so"));
  EXPECT_TRUE(map_GlyphList.empty());
  EXPECT_FALSE(UnloadFDLibrary());
}

TEST_F(Library, WithoutTheReleaseFunctionTheTextStaysWithTheLibrary) {
  ASSERT_TRUE(StartIn("nofree").setUp());
  EXPECT_NE(VarloTTMain, nullptr);
  EXPECT_EQ(FreeDllFuncPtr, nullptr);
  AddTrueType(300, "Sans", kDejaVu, "DejaVuSans");
  // A null release function must not be called or count as a failure: the download succeeds and
  // the text is simply not given back.
  EXPECT_EQ(PSTextPrintingMgr::DownloadFont(2, 300, 0, PStr("Sans").data(), PStr(kDejaVu).data()), 0);
  EXPECT_NE(stream().find("/FontName /DejaVuSans def"), std::string::npos);
}

TEST_F(Library, NoTextIsAFailure) {
  ASSERT_TRUE(StartIn("null").setUp());
  AddTrueType(300, "Sans", kDejaVu, "DejaVuSans");
  adFontDownloadRec r{};
  const std::vector<uint8_t> name = PStr("Sans"), path = PStr(kDejaVu);
  r.fontName = name.data();
  r.fontPath = path.data();
  r.fontType = 2;
  // Preset to 1, so that the 0 expected below must come from the callback.
  r.downloaded = 1;
  fire(ADCB_FONTDOWNLOAD, &r);
  EXPECT_EQ(r.downloaded, 0);
  EXPECT_EQ(stream(), "");
}

TEST_F(Library, AMissingLibraryFailsSetupAfterTheCallbacks) {
  const std::string root = disk() + "/elsewhere";
  // A bundle folder with no library near it, so that binding fails during setup.
  std::filesystem::create_directories(root + "/VarloFolian.app/Contents");
  cl::SetMainBundlePath(root + "/VarloFolian.app");
  const vfhost::LoadResult r = Start();
  EXPECT_EQ(r.setup, ADERR_FAIL);
  std::vector<int32_t> codes;
  // 21 is the length of "rec registerCallback ", so stoi starts at the code. The six codes in the
  // log show that registration was finished before the library was tried.
  for (const auto& e : log().entries())
    if (e.name.rfind("rec registerCallback ", 0) == 0) codes.push_back(std::stoi(e.name.substr(21)));
  EXPECT_EQ(codes, (std::vector<int32_t>{4, 6, 890, 1040, 389, 369}));
  EXPECT_EQ(VarloTTMain, nullptr);
}

}  // namespace
}  // namespace ttdownload_test
