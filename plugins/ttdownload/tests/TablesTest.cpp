// Font tables and glyph names against fonttools' reading of the same files
// (ttx dumps of the glyph order, 'cmap' and 'post'), iconv for the Mac Roman
// characters, and hand-made 'FOND' resources.
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "TTDownloadTestKit.h"
#include "ttdownload/FontDownloader.h"

namespace ttdownload_test {
namespace {

// What ttx reads of a font: the glyph order and each subtable's map.
struct TtxDump {
  // The index is the glyph ID. IDs the dump skips stay empty strings.
  std::vector<std::string> glyphOrder;
  // Keyed by (platformID, platEncID), then by character code; the value is a glyph name, which
  // id() turns into an index.
  std::map<std::pair<int, int>, std::map<uint32_t, std::string>> cmaps;
  int id(const std::string& name) const {
    for (size_t i = 0; i < glyphOrder.size(); ++i)
      if (glyphOrder[i] == name) return int(i);
    // Not 0, which is a real glyph, so a name the font lacks cannot pass for an unmapped
    // character.
    return -1;
  }
};

TtxDump Ttx(const std::string& font) {
  // The process ID keeps test programs that run at the same time from overwriting each other's
  // dump. Calls within one process can reuse the name because the file is removed once read.
  const std::string out = std::filesystem::temp_directory_path() / ("ttdl-" + std::to_string(::getpid()) + ".ttx");
  Shell("ttx -q -t GlyphOrder -t cmap -t post -o '" + out + "' '" + font + "'");
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove(out);
  const std::string xml = ss.str();
  TtxDump d;
  // The value of an attribute in the element that starts at `at`.
  auto attr = [&](size_t at, const std::string& name) {
    // The search stops at the element's closing bracket, otherwise a missing attribute would be
    // taken from a later element. The leading space keeps a name from matching the tail of a
    // longer one, and the 3 skips that space, the equals sign and the opening quote.
    const size_t close = xml.find('>', at);
    const size_t a = xml.find(" " + name + "=\"", at);
    if (a == std::string::npos || a > close) return std::string();
    const size_t v = a + name.size() + 3;
    return xml.substr(v, xml.find('"', v) - v);
  };
  for (size_t at = xml.find("<GlyphID "); at != std::string::npos; at = xml.find("<GlyphID ", at + 1)) {
    const size_t id = std::stoul(attr(at, "id"));
    if (d.glyphOrder.size() <= id) d.glyphOrder.resize(id + 1);
    d.glyphOrder[id] = attr(at, "name");
  }
  for (size_t at = xml.find("<cmap_format_"); at != std::string::npos; at = xml.find("<cmap_format_", at + 1)) {
    auto& m = d.cmaps[{std::stoi(attr(at, "platformID")), std::stoi(attr(at, "platEncID"))}];
    const size_t end = xml.find("</cmap_format_", at);
    // Limited to this subtable's end so that entries of the next one are not mixed in. When no
    // further entry exists, find returns npos, the largest value, which also ends the loop.
    for (size_t e = xml.find("<map ", at); e < end; e = xml.find("<map ", e + 1))
      m[uint32_t(std::stoul(attr(e, "code"), nullptr, 16))] = attr(e, "name");
  }
  return d;
}

// Mac Roman codes as Unicode, by iconv (0 where it has none).
std::vector<uint32_t> MacRoman() {
  std::string bytes;
  // Code 0 is left out, so output unit k belongs to code k + 1. For 0x80 the bytes are at 254 and
  // 255, and 254 / 2 + 1 is 128.
  for (int c = 1; c < 256; ++c) {
    char b[8];
    std::snprintf(b, sizeof b, "\\%03o", c);  // octal escapes: the shell's printf knows no \x
    bytes += b;
  }
  const std::string out = Shell("printf '" + bytes + "' | iconv -f MACINTOSH -t UTF-16BE");
  std::vector<uint32_t> u(256, 0);
  for (size_t i = 0; i + 1 < out.size() && i / 2 + 1 < 256; i += 2)
    u[i / 2 + 1] = uint32_t(uint8_t(out[i])) << 8 | uint8_t(out[i + 1]);
  return u;
}

TEST_F(TTDownload, GlyphIndicesAndNamesAgreeWithTtx) {
  ASSERT_TRUE(Start().setUp());
  const std::vector<uint32_t> mac = MacRoman();
  // These two check that iconv really ran. Without its output every entry would be 0 and the
  // expected glyphs below would be wrong.
  ASSERT_EQ(mac[0x41], 0x41u);
  ASSERT_EQ(mac[0x80], 0xC4u);
  const struct {
    std::string font;
    int16_t platform, encoding;
  } rows[] = {
      {kDejaVu, 1, 0},                                // format 6
      {kDejaVu, 3, 1},                                // format 4 over the whole font
      {kFixtures + "/cmap-mac0.ttf", 1, 0},           // format 0
      {kFixtures + "/dejavu-base.ttf", 3, 1},         // format 4, with ranges
      {kFixtures + "/post-own.ttf", 3, 1},            // own 'post' names
  };
  int16_t family = 300;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.font + " (" + std::to_string(r.platform) + ", " + std::to_string(r.encoding) + ")");
    const TtxDump ttx = Ttx(r.font);
    ASSERT_FALSE(ttx.glyphOrder.empty());
    const auto& map = ttx.cmaps.at({r.platform, r.encoding});
    // Each row gets its own family, starting at 301. The check after the loop relies on 301 being
    // the first row's DejaVu.
    ++family;
    const FMFont font = AddTrueType(family, "Fixture" + std::to_string(family), r.font);
    CMapParser cmap(family, 0, 0);
    PostTableParser post(font);
    ASSERT_EQ(post.GetAllGlyphsPSName(), 0);
    int mapped = 0;
    for (uint32_t code = 0; code < 256; ++code) {
      // A platform 1 subtable is keyed by the Mac code itself, a platform 3 one by Unicode. Code
      // 0x80 is therefore looked up as 0x80 in (1, 0) but as 0xC4 in (3, 1).
      const uint32_t key = r.platform == 1 ? code : mac[code];
      auto it = map.find(key);
      const int expected = it == map.end() ? 0 : ttx.id(it->second);
      // Starts at a value no row expects, so an unmapped code must be answered with an explicit 0.
      uint16_t glyph = 0xFFFF;
      ASSERT_EQ(cmap.GetGlyphIndex(uint16_t(code), font, r.platform, r.encoding, glyph), 0);
      EXPECT_EQ(glyph, expected) << "code " << code;
      mapped += expected != 0;
    }
    // Guards against a comparison of nothing but zeros, which would pass if neither side mapped a
    // character.
    EXPECT_GT(mapped, 170);
    char name[256];
    for (size_t g = 0; g < ttx.glyphOrder.size(); ++g) {
      ASSERT_EQ(post.GetGlyphPSName(uint16_t(g), name), 0) << "glyph " << g;
      // The parser's name for this glyph is "applelogo" where ttx writes "apple"; the other names
      // must be identical.
      EXPECT_EQ(name, ttx.glyphOrder[g] == "apple" ? "applelogo" : ttx.glyphOrder[g]) << "glyph " << g;
    }
    // One past the last glyph ID is refused.
    EXPECT_EQ(post.GetGlyphPSName(uint16_t(ttx.glyphOrder.size()), name), -1);
  }
  // A format-4 segment with idRangeOffset 0 and idDelta -29: 65 is glyph 36.
  CMapParser full(301, 0, 0);
  uint16_t a = 0;
  // The font argument is kInvalidFont, so the parser has to find the face through its family, 301.
  // The segment then gives 65 - 29 = 36.
  full.GetGlyphIndex(65, kInvalidFont, 3, 1, a);
  EXPECT_EQ(a, 36);
  EXPECT_EQ(Ttx(kDejaVu).id("A"), 36);
}

// One or two bytes in a Mac text encoding (iconv's charsets) as one UTF-16
// unit; what does not convert is 0.
TEST_F(TTDownload, CharacterCodesAsUnicode) {
  const struct {
    uint16_t code;
    TextEncoding encoding;
    uint16_t unicode;
  } rows[] = {
      {0x41, 0, 0x41},      {0x80, 0, 0xC4},      {0xA5, 0, 0x2022}, {0, 0, 0},
      {0x82A0, 1, 0x3042},  {0x41, 1, 0x41},      {0x81, 1, 0},       // a lead byte alone
      {0xB0A1, 3, 0xAC00},  {0xC1, 6, 0x391},     {0x80, 7, 0x410},  {0x41, 99, 0},
  };
  CMapParser cmap(0, 0, 0);
  for (const auto& r : rows) {
    uint16_t u = 0xFFFF;
    // The result is 2 in each row, even where nothing converts, so a caller has to look at the
    // value for 0. Codes above 0xFF carry the lead byte in the high half: 0x82A0 is the byte 0x82
    // followed by 0xA0.
    EXPECT_EQ(cmap.ConvCharCodeToUnicode(u, r.code, r.encoding), 2);
    EXPECT_EQ(u, r.unicode) << std::hex << r.code << " in " << r.encoding;
  }
}

TEST_F(TTDownload, Format6CoversItsEntriesOnly) {
  ASSERT_TRUE(Start().setUp());
  const TtxDump ttx = Ttx(kFixtures + "/cmap-mac6.ttf");
  const FMFont font = AddTrueType(300, "Six", kFixtures + "/cmap-mac6.ttf");
  CMapParser cmap(300, 0, 0);
  // Until a subtable is loaded, all three accessors answer -1.
  EXPECT_EQ(cmap.platformID(), -1);
  EXPECT_EQ(cmap.encodingID(), -1);
  EXPECT_EQ(cmap.format(), -1);
  int16_t platform = 1, encoding = 0, format = 0;
  ASSERT_EQ(cmap.GetCMAPSubtableFormat(platform, encoding, format, font), 0);
  EXPECT_EQ(format, 6);
  // The subtable covers codes 32 to 34, and 31 and 35 are the neighbours just outside it. They
  // yield glyph 0 with a result of 0, so a missing character is not an error.
  const std::pair<uint16_t, int> rows[] = {{31, 0}, {32, ttx.id("A")}, {33, ttx.id("B")}, {34, ttx.id("C")}, {35, 0}};
  for (const auto& [code, glyph] : rows) {
    uint16_t g = 0xFFFF;
    EXPECT_EQ(cmap.GetGlyphIndex(code, font, 1, 0, g), 0);
    EXPECT_EQ(g, glyph) << "code " << code;
  }
  // Another subtable's IDs find nothing in the loaded one.
  EXPECT_EQ(cmap.GetGlyphIndexFromSubTable(32, 3, 1), 0);
}

TEST_F(TTDownload, SubtableSearchRetriesThreeOneThenTakesTheLastRecord) {
  ASSERT_TRUE(Start().setUp());
  const struct {
    std::string font;
    int16_t platform, encoding, format;
    std::string glyphOfA;  // through the subtable found
  } rows[] = {
      {kDejaVu, 1, 0, 6, "A"},                                     // found as asked
      {kFixtures + "/dejavu-base.ttf", 3, 1, 4, "A"},              // last (3, 1) differs in both: retried, found
      {kFixtures + "/cmap-nomatch.ttf", 3, 3, 4, "B"},             // retried, (3, 1) missing too: the last
      {kFixtures + "/cmap-oneid.ttf", 3, 0, 4, "C"},               // last (3, 0) differs in one ID: no retry
  };
  int16_t family = 300;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.font);
    const TtxDump ttx = Ttx(r.font);
    ++family;
    const FMFont font = AddTrueType(family, "F" + std::to_string(family), r.font);
    CMapParser cmap(family, 0, 0);
    // The IDs are both input and output, so they are set back to (1, 0) for each row. A last
    // record of (3, 3) differs from that in both IDs and triggers the retry with (3, 1); a last
    // record of (3, 0) shares the encoding and is taken as it is.
    int16_t platform = 1, encoding = 0, format = -1;
    ASSERT_EQ(cmap.GetCMAPSubtableFormat(platform, encoding, format, font), 0);
    EXPECT_EQ(platform, r.platform);
    EXPECT_EQ(encoding, r.encoding);
    EXPECT_EQ(format, r.format);
    uint16_t g = 0;
    ASSERT_EQ(cmap.GetGlyphIndex(65, font, platform, encoding, g), 0);
    if (r.format != 6) {
      EXPECT_EQ(g, ttx.id(r.glyphOfA));
    }
  }
  // The plain search replaces the IDs by the last record's.
  CMapParser cmap(303, 0, 0);
  // Family 303 is the third row, cmap-nomatch.ttf. FindCMap returns 0 although (1, 0) is not there
  // and does not try (3, 1) itself, so a caller learns of the substitution only from the changed
  // IDs.
  int16_t platform = 1, encoding = 0;
  uint32_t offset = 0;
  EXPECT_EQ(cmap.FindCMap(platform, encoding, kInvalidFont, offset), 0);
  EXPECT_EQ(platform, 3);
  EXPECT_EQ(encoding, 3);
  EXPECT_GT(offset, 0u);
}

TEST_F(TTDownload, UnreadableTablesAnswerAbsent) {
  ASSERT_TRUE(Start().setUp());
  // Not an sfnt: no directory, no 'cmap'.
  std::filesystem::create_directories(disk() + "/Fonts");
  { std::ofstream(disk() + "/Fonts/text.ttf") << "not a font at all"; }
  const FMFont bad = cl::test::AddFontFace({310, "Bad", 0, kFontFormatTrueType, "", Spec("VFDisk:Fonts:text.ttf")});
  uint32_t count = 7;
  // A null buffer asks only for the size, and even that fails for a file without a table
  // directory.
  EXPECT_EQ(GetFontTableData(bad, 0, 0, nullptr, 0, &count), 0xFFFF);
  CMapParser cmap(310, 0, 0);
  int16_t platform = 1, encoding = 0, format = 0;
  uint32_t offset = 0;
  EXPECT_EQ(cmap.FindCMap(platform, encoding, bad, offset), -3);
  EXPECT_EQ(cmap.GetCMAPSubtableFormat(platform, encoding, format, bad), -3);
  uint16_t g = 9;
  // The failed lookup still writes its output: g goes from 9 to 0, so a caller that ignores the
  // result sees the missing glyph.
  EXPECT_EQ(cmap.GetGlyphIndex(65, bad, 1, 0, g), -3);
  EXPECT_EQ(g, 0);
  PostTableParser post(bad);
  EXPECT_EQ(post.GetAllGlyphsPSName(), -1);

  // A 'cmap' whose only record points past the table: absent, not read.
  std::string bytes;
  {
    std::ifstream in(kFixtures + "/cmap-mac0.ttf", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The table count is the big-endian word at 4, and 16-byte entries follow from 12: tag at 0,
  // offset at 8, length at 12. The casts to uint8_t matter because a plain char may be signed, and
  // a byte of 0x80 or more would then extend into the higher bits.
  const size_t tables = size_t(uint8_t(bytes[4])) << 8 | uint8_t(bytes[5]);
  for (size_t i = 0; i < tables; ++i)
    if (bytes.compare(12 + 16 * i, 4, "cmap") == 0) {
      const size_t at = size_t(uint8_t(bytes[12 + 16 * i + 8])) << 24 | size_t(uint8_t(bytes[12 + 16 * i + 9])) << 16 |
                        size_t(uint8_t(bytes[12 + 16 * i + 10])) << 8 | uint8_t(bytes[12 + 16 * i + 11]);
      // The 'cmap' header takes 4 bytes and the record's two IDs 4 more, so its offset starts at
      // 8. Setting the two high bytes to 0x7F makes it at least 0x7F7F0000, far beyond the table.
      bytes[at + 8] = bytes[at + 9] = char(0x7F);  // the record's offset
    }
  { std::ofstream(disk() + "/Fonts/far.ttf", std::ios::binary) << bytes; }
  const FMFont far = cl::test::AddFontFace({311, "Far", 0, kFontFormatTrueType, "", Spec("VFDisk:Fonts:far.ttf")});
  CMapParser farCmap(311, 0, 0);
  // The earlier calls took both IDs by reference and may have changed them, so they are set again.
  platform = 1;
  encoding = 0;
  EXPECT_EQ(farCmap.GetCMAPSubtableFormat(platform, encoding, format, far), -3);
  EXPECT_EQ(farCmap.GetGlyphIndex(65, far, 1, 0, g), -3);
}

// A font file's bytes and where its tables lie (offset, length) by tag.
struct FontFile {
  std::string bytes;
  std::map<std::string, std::pair<size_t, size_t>> tables;
  explicit FontFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Each directory entry yields the offset and length stored at 8 and 12 within it. The map is
    // filled once, so later edits to the bytes do not change it.
    for (size_t i = 0, n = u16(4); i < n; ++i)
      tables[bytes.substr(12 + 16 * i, 4)] = {u32(12 + 16 * i + 8), u32(12 + 16 * i + 12)};
  }
  size_t u16(size_t at) const { return size_t(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]); }
  size_t u32(size_t at) const { return u16(at) << 16 | u16(at + 2); }
  // Overwrites two bytes in place, high byte first, without changing the file's size. The
  // directory's checksums are not recomputed, so tests built on this count on the reader to accept
  // a table that no longer matches its sum.
  void put16(size_t at, size_t v) {
    bytes[at] = char(v >> 8);
    bytes[at + 1] = char(v);
  }
};

TEST_F(TTDownload, ReadsStayWithinTheirTables) {
  ASSERT_TRUE(Start().setUp());
  std::filesystem::create_directories(disk() + "/Fonts");
  // Format 4: every segment's idRangeOffset pointed past the subtable.
  FontFile f(kFixtures + "/dejavu-base.ttf");
  const size_t cmap = f.tables.at("cmap").first;
  size_t sub = 0;
  // Records are 8 bytes from offset 4: platform, encoding, then a 32-bit offset relative to the
  // 'cmap' table. If several records have platform 3, the last one wins.
  for (size_t i = 0; i < f.u16(cmap + 2); ++i)
    if (f.u16(cmap + 4 + 8 * i) == 3) sub = cmap + f.u32(cmap + 4 + 8 * i + 4);
  ASSERT_EQ(f.u16(sub), 4u);
  // Twice the segment count, which is also the byte length of each parallel array. With a value of
  // 4, the end codes are at 14, the start codes at 20 after two bytes of padding, the deltas at 24
  // and the range offsets at 28.
  const size_t seg2 = f.u16(sub + 6);
  std::vector<std::pair<size_t, size_t>> ranged;  // (start, end) of the segments
  for (size_t k = 0; k < seg2; k += 2) {
    ranged.push_back({f.u16(sub + 16 + seg2 + k), f.u16(sub + 14 + k)});
    // A range offset counts from its own position, so 0xFFF0 leads 65520 bytes further on, past
    // the subtable.
    f.put16(sub + 16 + 3 * seg2 + k, 0xFFF0);
  }
  ASSERT_FALSE(ranged.empty());
  { std::ofstream(disk() + "/Fonts/ranges.ttf", std::ios::binary) << f.bytes; }
  const FMFont font = cl::test::AddFontFace({320, "Ranges", 0, kFontFormatTrueType, "", Spec("VFDisk:Fonts:ranges.ttf")});
  CMapParser p(320, 0, TextEncoding(0x08000100));  // UTF-8: a code below 128 is its own Unicode value
  for (const auto& [start, end] : ranged)
    if (start < 128) {
      uint16_t g = 9;
      // The lookup succeeds with glyph 0; a target outside the subtable counts as an unmapped
      // character, not as a failed read.
      EXPECT_EQ(p.GetGlyphIndex(uint16_t(start), font, 3, 1, g), 0);
      EXPECT_EQ(g, 0) << start;
    }
  // 'post' cut short before its own names: they are missing, the standard
  // names stay.
  FontFile own(kFixtures + "/post-own.ttf");
  const auto [post, length] = own.tables.at("post");
  // The glyph count is at 32, two-byte name indices follow from 34, then the length-prefixed
  // names. The cut keeps 3 bytes of names: for 10 glyphs it would fall at 34 + 20 + 3 = 57, inside
  // or just after the first name.
  const size_t glyphs = own.u16(post + 32), cut = 34 + 2 * glyphs + 3;
  ASSERT_LT(cut, length);
  for (size_t i = 0, n = own.u16(4); i < n; ++i)
    if (own.bytes.compare(12 + 16 * i, 4, "post") == 0) {
      // Only the length in the directory entry shrinks, written as two 16-bit halves. The name
      // bytes are still in the file, so a parser that read past the table would find "Dcroat" and
      // fail the check below.
      own.put16(12 + 16 * i + 12, cut >> 16);
      own.put16(12 + 16 * i + 14, cut & 0xFFFF);
    }
  { std::ofstream(disk() + "/Fonts/short.ttf", std::ios::binary) << own.bytes; }
  const FMFont shortPost = cl::test::AddFontFace({321, "Short", 0, kFontFormatTrueType, "", Spec("VFDisk:Fonts:short.ttf")});
  PostTableParser names(shortPost);
  ASSERT_EQ(names.GetAllGlyphsPSName(), 0);
  const TtxDump ttx = Ttx(kFixtures + "/post-own.ttf");
  char name[256];
  EXPECT_EQ(names.GetGlyphPSName(uint16_t(ttx.id("Dcroat")), name), -1);
  EXPECT_EQ(names.GetGlyphPSName(uint16_t(ttx.id("A")), name), 0);
  EXPECT_STREQ(name, "A");
}

TEST_F(TTDownload, TableDirectoryCopiesWithinItsSize) {
  ASSERT_TRUE(Start().setUp());
  const FMFont font = AddTrueType(300, "Base", kFixtures + "/dejavu-base.ttf");
  std::string file;
  {
    std::ifstream in(kFixtures + "/dejavu-base.ttf", std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The directory is a 12-byte header and 16 bytes per table, so 10 tables would make 172 bytes.
  const uint32_t size = 12 + 16 * (uint32_t(uint8_t(file[4])) << 8 | uint8_t(file[5]));
  uint32_t count = 0;
  ASSERT_EQ(GetFontTableData(font, 0, 0, nullptr, 0, &count), 0);
  EXPECT_EQ(count, size);
  // Eight bytes larger than the directory, so that the first row can ask for more than there is
  // without exceeding the buffer.
  std::vector<char> b(size + 8, 'x');
  // The copied count is the smaller of the requested length and what remains after the offset.
  // Asking for 8 bytes at size - 2 gives 2, and an offset at or past the end gives 0, still with a
  // successful result.
  const struct {
    uint32_t offset, length, copied;
  } rows[] = {{0, size + 8, size}, {4, 8, 8}, {size - 2, 8, 2}, {size, 8, 0}, {size + 100, 8, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.offset);
    count = 99;
    ASSERT_EQ(GetFontTableData(font, 0, r.offset, b.data(), r.length, &count), 0);
    EXPECT_EQ(count, r.copied);
    if (r.copied) {
      EXPECT_EQ(std::string(b.data(), r.copied), file.substr(r.offset, r.copied));
    }
  }
}

TEST_F(TTDownload, PostNamesOfVersionTwoOnly) {
  ASSERT_TRUE(Start().setUp());
  const FMFont v3 = AddTrueType(300, "Three", kFixtures + "/post-v3.ttf");
  PostTableParser three(v3);
  // A version 3 'post' table holds no glyph names, so loading fails and each later lookup answers
  // -1, with or without a buffer.
  EXPECT_EQ(three.GetAllGlyphsPSName(), -1);
  char name[256];
  for (uint16_t g : {0, 1, 30})
    EXPECT_EQ(three.GetGlyphPSName(g, name), -1);
  EXPECT_EQ(three.GetGlyphPSName(0, nullptr), -1);

  const TtxDump ttx = Ttx(kFixtures + "/post-own.ttf");
  const FMFont own = AddTrueType(301, "Own", kFixtures + "/post-own.ttf");
  PostTableParser post(own);
  ASSERT_EQ(post.GetAllGlyphsPSName(), 0);
  const std::string longName = "A" + std::string(69, 'x');
  const struct {
    std::string ttxName, name;
  } rows[] = {{"dcroat", "dcroat"}, {"apple", "applelogo"}, {longName, longName}, {"Dcroat", "Dcroat"}};
  for (const auto& r : rows) {
    const int g = ttx.id(r.ttxName);
    // A name missing from the fixture would give -1, which the cast below would turn into glyph
    // 65535.
    ASSERT_GT(g, 0) << r.ttxName;
    // With a null buffer the result is the length of the name and not a status. For "apple" it is
    // 9, the length of "applelogo", so the replacement is made before measuring.
    EXPECT_EQ(post.GetGlyphPSName(uint16_t(g), nullptr), int16_t(r.name.size()));
    ASSERT_EQ(post.GetGlyphPSName(uint16_t(g), name), 0);
    EXPECT_EQ(name, r.name);
  }
  EXPECT_EQ(post.GetGlyphPSName(uint16_t(ttx.id(longName)), nullptr), 70);
}

TEST_F(TTDownload, MacGlyphNamesAreTheStandardOrder) {
  const std::string out = Shell(
      "/usr/bin/python3 -c 'from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder as s; "
      "print(\"\\n\".join(s))'");
  std::istringstream in(out);
  std::string line;
  int i = 0;
  for (; std::getline(in, line) && i < 258; ++i)
    EXPECT_EQ(macGlyphNames[i], i == 210 ? "applelogo" : line) << i;
  // Also fails when Python or fontTools gave no output, in which case the loop compared nothing.
  EXPECT_EQ(i, 258);
  EXPECT_STREQ(macGlyphNames[257], "dcroat");
}

TEST_F(TTDownload, GlyphListKeepsTheEarlierItem) {
  ASSERT_TRUE(Start().setUp());
  EXPECT_STREQ(map_GlyphList.at(0x0020), "space");  // items 1 and 620 ("spacehackarabic")
  EXPECT_STREQ(map_GlyphList.at(0x0041), "A");
  EXPECT_STREQ(map_GlyphList.at(0x2022), "bullet");
  int items = 0;
  for (int i = 0; i < 834; ++i) items += glyphNames[i] != nullptr;
  EXPECT_EQ(items, 834);

  // Items of another list: digits read as written, the malformed skipped.
  const int16_t cur = CurResFile();
  const std::string path = disk() + "/edge.rsrc";
  ASSERT_EQ(cl::CreateResFilePath(path), noErr);
  const int16_t f = cl::OpenResFilePath(path, fsRdWrPerm);
  ASSERT_GT(f, 0);
  // The new file becomes the current one, so its 'STR#' 100 is the list MapGlyphNames finds.
  UseResFile(f);
  const std::vector<std::string> list = {"0041;A;", "0041;Alt;", "", "0042;B", "00e9;lower;", "ZZ43;odd;rest",
                                         "0044;;"};
  // An 'STR#' resource is a big-endian 16-bit count, here 7, followed by strings with a length
  // byte each.
  std::string body = {char(list.size() >> 8), char(list.size())};
  for (const std::string& s : list) body += char(s.size()) + s;
  Handle h = NewHandle(Size(body.size()));
  std::memcpy(*h, body.data(), body.size());
  AddResource(h, FourCC("STR#"), 100, reinterpret_cast<const uint8_t*>(""));
  MapGlyphNames();
  // "0041;Alt;" loses to the earlier "A", and "0042;B" is dropped for want of its second
  // semicolon. The lower-case e and the Zs add nothing to the code, so "00e9" becomes 0x09 and
  // "ZZ43" becomes 0x43. An empty name between two semicolons is kept.
  const std::map<uint16_t, std::string> expected = {{0x41, "A"}, {0x09, "lower"}, {0x43, "odd"}, {0x44, ""}};
  std::map<uint16_t, std::string> got;
  // Copied into strings so that the names are compared by their text and not by their pointers.
  for (const auto& [u, n] : map_GlyphList) got[u] = n;
  EXPECT_EQ(got, expected);
  // Skipped items leave a null at their own zero-based position; later items do not move up.
  EXPECT_EQ(glyphNames[2], nullptr);
  EXPECT_EQ(glyphNames[3], nullptr);
  CloseResFile(f);
  UseResFile(cur);
  DeleteMap();
  EXPECT_TRUE(map_GlyphList.empty());
}

// A 'FOND' with a style-mapping table at 64: style indices, the style-name
// strings and a glyph-name table.
std::vector<uint8_t> Fond(const std::vector<std::string>& strings, const std::vector<std::pair<int, int>>& styles,
                          const std::vector<std::pair<uint8_t, std::string>>& glyphs) {
  std::vector<uint8_t> f(64, 0);
  // The low byte of the 32-bit style table offset at 24. The table is appended directly after this
  // 64-byte header.
  f[27] = 64;
  std::vector<uint8_t> t(60, 0);
  // One byte per slot from 10 on. The string count at 58 limits the slots to 0 through 47.
  for (auto [slot, index] : styles) t[10 + slot] = uint8_t(index);
  t[58] = uint8_t(strings.size() >> 8);
  t[59] = uint8_t(strings.size());
  for (const std::string& s : strings) {
    t.push_back(uint8_t(s.size()));
    t.insert(t.end(), s.begin(), s.end());
  }
  if (!glyphs.empty()) {
    // Only the low byte is written, so the strings must end before 256. With the single string
    // "Base" the offset is 60 + 5 = 65.
    t[5] = uint8_t(t.size());  // relative to the style table
    t.push_back(uint8_t(glyphs.size() >> 8));
    t.push_back(uint8_t(glyphs.size()));
    for (const auto& [code, name] : glyphs) {
      t.push_back(code);
      t.push_back(uint8_t(name.size()));
      t.insert(t.end(), name.begin(), name.end());
    }
  }
  f.insert(f.end(), t.begin(), t.end());
  return f;
}

TEST_F(TTDownload, PostScriptNamesFromTheFondStyleTables) {
  ASSERT_TRUE(Start().setUp());
  // A suffix list is a count followed by string numbers that start at 1. The bytes 2, 2, 4
  // therefore join strings 2 and 4, "-Bold" and "Italic", to the base name, while number 9 lies
  // beyond the six strings of this table.
  const std::string list = std::string("\x02\x02\x04", 3), outOfRange = std::string("\x01\x09", 2);
  const std::string ignored = std::string("\x02\x01\x04", 3);
  model().fondResources[400] = Fond({"Base", "-Bold", list, "Italic", outOfRange, ignored},
                                    {{0, 1}, {1, 0}, {3, 3}, {2, 5}, {8, 6}}, {});
  const struct {
    int16_t face;
    std::string name;
  } rows[] = {
      {0x00, "Base"},             // slot 0: index 1, the base name
      {0x01, "Base"},             // slot 1: index 0
      {0x07, "Base-BoldItalic"},  // bold, italic, underline: slot 3, the suffix list 2, 4
      {0x63, "Base-BoldItalic"},  // condense and extend dropped
      {0x02, ""},                 // slot 2: a suffix past the table's strings
      {0x10, "BaseItalic"},       // shadow: slot 8; suffix number 1 ignored
  };
  Str255 name;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.face);
    // A stale length, so the rows that expect an empty name show that it was cleared.
    name[0] = 9;
    // The result is 0 even when no name could be built, so callers must test for an empty string.
    EXPECT_EQ(FontDownloader::GetPSFontName(400, r.face, name), 0);
    EXPECT_EQ(P(name), r.name);
  }
  // Without a 'FOND': the face's PostScript name from ATS.
  AddTrueType(401, "Sans", kDejaVu, "DejaVuSans");
  EXPECT_EQ(FontDownloader::GetPSFontName(401, 0, name), 0);
  EXPECT_EQ(P(name), "DejaVuSans");
  EXPECT_EQ(FontDownloader::GetPSFontName(402, 0, name), 0);
  EXPECT_EQ(P(name), "");
  // A style table past the resource's end: no table.
  std::vector<uint8_t> cut = Fond({"Base"}, {{0, 1}}, {});
  // The style table starts at 64 and needs 60 bytes, but only 6 are left.
  cut.resize(70);
  model().fondResources[403] = cut;
  EXPECT_EQ(FontDownloader::GetPSFontName(403, 0, name), 0);
  EXPECT_EQ(P(name), "");
}

TEST_F(TTDownload, FondGlyphNamesKeepTheEarlierEntry) {
  ASSERT_TRUE(Start().setUp());
  model().fondResources[400] = Fond({"Base"}, {}, {{65, "A"}, {66, "B"}, {65, "Aalt"}, {200, "Eacute"}});
  model().fondResources[401] = Fond({"Base"}, {}, {});  // no glyph-name table
  static const unsigned char kEmpty[1] = {0};
  // The literal is split because a hex escape takes every hex digit after it, and the B and a of
  // "Base" are such digits.
  Type1FontDownloader d(1, 400, 0, reinterpret_cast<const unsigned char*>("\x04" "Base"), kEmpty);
  ASSERT_EQ(d.GetGlyphNamesFromFondRes(), 0);
  char name[256];
  const std::pair<uint8_t, std::string> rows[] = {{65, "A"}, {66, "B"}, {200, "Eacute"}};
  for (const auto& [code, n] : rows) {
    // A lookup answers 1 when the code is found and 0 when it is not, unlike the loading call,
    // where 0 means success. Code 200 covers values above the signed char range.
    EXPECT_EQ(d.GetGlyphNameFromFondRes(code, name), 1);
    EXPECT_EQ(std::string(name), n);
  }
  EXPECT_EQ(d.GetGlyphNameFromFondRes(67, name), 0);
  // Family 401 has a 'FOND' without a glyph-name table and 402 has no 'FOND' at all; both give the
  // same -1.
  for (int16_t family : {401, 402}) {
    Type1FontDownloader none(1, family, 0, kEmpty, kEmpty);
    EXPECT_EQ(none.GetGlyphNamesFromFondRes(), -1) << family;
  }
}

}  // namespace
}  // namespace ttdownload_test
