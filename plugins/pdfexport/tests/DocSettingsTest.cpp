// The export settings record: the codec against an independent packing,
// the defaults, the upgrade chain, the check and byte-order step when a
// layout opens, and the two places it is stored.
#include <cstdio>

#include "PdfTestKit.h"
#include "carbonlite/TextUtils.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/Prefs.h"

namespace {

using pdftest::Names;

void SetP(unsigned char* d, size_t field, const std::string& s) {
  std::memset(d, 0, field);
  d[0] = uint8_t(s.size());
  std::memcpy(d + 1, s.data(), s.size());
}

// Every field set (the values of pack_settings.py).
PDFSettingsRec FullRecord() {
  PDFSettingsRec r{};
  r.marker = 514;
  r.version = 5;
  for (int i = 0; i < 12; ++i) r.reserved4[i] = uint8_t(i + 1);
  r.flags16 = 0xA5;
  r.flags17 = 0x5A;
  r.linkColor = 0x1234;
  for (int i = 0; i < 4; ++i) SetP(r.info[i], 64, "Info " + std::to_string(i));
  r.color = {0x00960000, 1, 17, 18, 0xE0, 0x7F};
  r.gray = {0x012C0000, -2, 16, 32, 0xC0, 0x01};
  r.mono = {0x04B00000, 3, 20, 48, 0x80, 0x02};
  r.reserved312[0] = 0x31;
  r.reserved312[1] = 0x32;
  r.flags314 = 0xF1;
  r.reserved315 = 0x3B;
  r.jobValue = 0x00008000;
  for (int i = 0; i < 20; ++i) r.reserved320[i] = uint8_t(200 + i);
  for (int i = 0; i < 256; ++i) r.output.reserved[i] = uint8_t(i * 7);
  r.output.flags1 = 0x9B;
  r.output.flags2 = 0xC7;
  r.output.composite = 0x87;
  r.output.composite2 = 0xC0;
  r.output.markOffset = 0x000A8000;
  r.output.bleed = 0x00120000;
  for (int i = 0; i < 4; ++i) r.output.bleedEdges[i] = Fixed(0x00014000 + 0x10000 * i);
  r.output.separation = -3;
  r.output.ppdLanguage = 3;
  for (int i = 0; i < 22; ++i) r.output.reserved288[i] = uint8_t(100 + i);
  r.lists.count = 1;
  SetP(r.lists.names[0], 32, "Bookmarks");
  return r;
}

std::string Encoded(const PDFSettingsRec& r) {
  std::string b(kSettingsSize, '\0');
  EncodeSettings(r, reinterpret_cast<uint8_t*>(b.data()));
  return b;
}

Handle NativeHandle(const PDFSettingsRec& r) {
  Handle h = NewHandle(Size(sizeof r));
  std::memcpy(*h, &r, sizeof r);
  return h;
}

void Put16(std::string& b, size_t at, int v) {
  b[at] = char(uint16_t(v) >> 8);
  b[at + 1] = char(v);
}

class DocSettings : public pdftest::PdfTest {
 protected:
  PDFSettingsRec Read() {
    Handle h = nullptr;
    EXPECT_EQ(getdocslug(&h), noErr);
    PDFSettingsRec r{};
    if (h) {
      EXPECT_EQ(GetHandleSize(h), Size(kSettingsSize));
      std::memcpy(&r, *h, sizeof r);
      DisposeHandle(h);
    }
    return r;
  }
  // The built-in default, read while no layout is open and the file is new.
  PDFSettingsRec BuiltIn() {
    vfhost::model().makeCurrent(nullptr);
    return Read();
  }
};

TEST_F(DocSettings, StoredBytesAreAnIndependentBigEndianPacking) {
  Start();
  vfhost::Layout& l = Open();
  Handle h = NativeHandle(FullRecord());
  ASSERT_EQ(setdocslug(h), noErr);
  DisposeHandle(h);
  FILE* p = ::popen("/usr/bin/python3 " PDF_PACK_SCRIPT, "r");
  ASSERT_NE(p, nullptr);
  // Read to the end: closing the pipe early breaks the script's last write.
  std::string hex;
  char chunk[512];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, p)) > 0;) hex.append(chunk, got);
  ASSERT_EQ(::pclose(p), 0);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
  ASSERT_EQ(hex.size(), 2 * kSettingsSize);
  std::string expected;
  for (size_t i = 0; i < hex.size(); i += 2) expected += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  EXPECT_EQ(Slug(l, kDocSlugId), expected);
  EXPECT_EQ(l.changes, std::vector<int16_t>{1});
  // And back: field by field.
  PDFSettingsRec back = Read(), full = FullRecord();
  EXPECT_EQ(Encoded(back), Encoded(full));
  EXPECT_EQ(int32_t(back.output.bleedEdges[3]), int32_t(full.output.bleedEdges[3]));
  EXPECT_EQ(back.gray.downsampling, -2);
  EXPECT_EQ(int32_t(back.lists.count), 1);
}

TEST_F(DocSettings, WithoutAnyRecordTheBuiltInDefaultServes) {
  Start();
  PDFSettingsRec r = Read();
  EXPECT_EQ(r.marker, 514);
  EXPECT_EQ(r.version, 5);
  EXPECT_EQ(int32_t(r.color.resolution), 150 << 16);
  EXPECT_EQ(r.mono.compression, 48);
  EXPECT_EQ(int32_t(r.jobValue), 0x8000);
  EXPECT_EQ(int32_t(r.output.markOffset), 6 << 16);
  EXPECT_EQ(r.output.composite, 0x40);
  EXPECT_EQ(r.flags16, 0x04);
}

TEST_F(DocSettings, AVersion1RecordIsUpgradedToVersion5) {
  Start();
  PDFSettingsRec builtIn = BuiltIn();
  vfhost::Layout& l = Open();
  std::string v1 = Encoded(FullRecord()).substr(0, 316);
  Put16(v1, 2, 1);
  v1[314] = 0x01;
  Slug(l, kDocSlugId) = v1;
  PDFSettingsRec r = Read();
  EXPECT_EQ(r.version, 5);
  EXPECT_EQ(int32_t(r.lists.count), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.lists.names[0]), 32), std::string(32, '\0'));
  EXPECT_EQ(std::memcmp(&r.output, &builtIn.output, sizeof r.output), 0);  // both byte images of one record
  EXPECT_EQ(int32_t(r.color.resolution), int32_t(FullRecord().color.resolution));
  EXPECT_EQ(r.mono.flags, FullRecord().mono.flags);
  EXPECT_EQ(r.flags314, 0x80 | (builtIn.flags314 & 0x70));
  EXPECT_EQ(int32_t(r.jobValue), int32_t(builtIn.jobValue));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.info[3]) + 1, r.info[3][0]), "Info 3");
}

TEST_F(DocSettings, Version4FlagsMove) {
  Start();
  vfhost::Layout& l = Open();
  struct Case {
    uint8_t byte16, byte17, byte597;
    uint8_t want16, want17, want597;
  } cases[] = {
      {0x08, 0x00, 0x40, 0x01, 0x80, 0x00},
      {0xF7, 0x80, 0xFF, 0xF6, 0x00, 0xBF},
      {0x09, 0x3F, 0x00, 0x01, 0xBF, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byte16));
    std::string v4 = Encoded(FullRecord());
    Put16(v4, 2, 4);
    v4[16] = char(c.byte16);
    v4[17] = char(c.byte17);
    v4[597] = char(c.byte597);
    Slug(l, kDocSlugId) = v4;
    PDFSettingsRec r = Read();
    EXPECT_EQ(r.version, 5);
    EXPECT_EQ(r.flags16, c.want16);
    EXPECT_EQ(r.flags17, c.want17);
    EXPECT_EQ(r.output.flags2, c.want597);
  }
}

TEST_F(DocSettings, ALayoutsSlugIsCheckedWhenItOpens) {
  Start();
  struct Case {
    int version;
    size_t size;
    bool kept;
  } cases[] = {{3, 400, false}, {3, 376, true}, {1, 316, true}, {2, 352, true}, {2, 316, false},
               {5, 686, true},  {0, 686, false}, {4, 650, false}, {7, 686, true}, {-1, 686, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.size));
    vfhost::Layout& l = Open();
    std::string stored = Encoded(FullRecord());
    stored.resize(c.size, '\0');
    Put16(stored, 2, c.version);
    Slug(l, kDocSlugId) = stored;
    size_t mark = log().mark();
    PrepareDocSlugOnOpen();
    EXPECT_EQ(HasSlug(l, kDocSlugId), c.kept);
    if (c.kept) {
      EXPECT_EQ(Slug(l, kDocSlugId), stored);
    }
    EXPECT_EQ(l.changes.size(), c.kept ? 0u : 1u);
    Names n = log().names(mark);
    EXPECT_EQ(std::count(n.begin(), n.end(), "adbox 233"), 0);
  }
}

// The same record as the other platform writes it: each 16- and 32-bit
// field reversed, names zero-terminated, another marker.
std::string Foreign(std::string b, int32_t count) {
  auto reverse = [&](size_t at, size_t width) { std::reverse(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + width)); };
  reverse(2, 2);
  reverse(18, 2);
  for (size_t at : {276, 288, 300}) {
    reverse(at, 4);
    for (size_t k = 4; k < 10; k += 2) reverse(at + k, 2);
  }
  reverse(316, 4);
  for (size_t at = 600; at < 624; at += 4) reverse(at, 4);
  reverse(624, 2);
  reverse(626, 2);
  for (int i = 0; i < 4; ++i) b[650 + size_t(i)] = char(uint32_t(count) >> (8 * i));
  const size_t length = uint8_t(b[654]);
  std::memmove(&b[654], &b[655], length);
  b[654 + length] = 0;
  b[0] = 0x01;
  b[1] = 0x00;
  return b;
}

TEST_F(DocSettings, AForeignRecordIsSwappedByTheTemplates) {
  Start();
  for (int32_t count : {1, 0x7FFFFFFF}) {
    SCOPED_TRACE(count);
    vfhost::Layout& l = Open();
    PDFSettingsRec full = FullRecord();
    full.lists.count = count;
    const std::string native = Encoded(full);
    Slug(l, kDocSlugId) = Foreign(native, count);
    size_t mark = log().mark();
    PrepareDocSlugOnOpen();
    EXPECT_EQ(Slug(l, kDocSlugId), native);
    Names n = log().names(mark);
    for (const char* call : {"adbox 233", "adnumstr 1099", "adnumstr 1093"})
      EXPECT_EQ(std::count(n.begin(), n.end(), call), 1) << call;
    EXPECT_EQ(l.changes.size(), 1u);
  }
}

TEST_F(DocSettings, AnOlderForeignRecordUsesItsTemplate) {
  Start();
  vfhost::Layout& l = Open();
  std::string v3 = Encoded(FullRecord()).substr(0, 376);
  Put16(v3, 2, 3);
  std::string foreign = v3;
  std::reverse(foreign.begin() + 2, foreign.begin() + 4);
  std::reverse(foreign.begin() + 18, foreign.begin() + 20);
  std::reverse(foreign.begin() + 316, foreign.begin() + 320);
  foreign[0] = 0;
  foreign[1] = 0;
  Slug(l, kDocSlugId) = foreign;
  PrepareDocSlugOnOpen();
  // The list block at 340 holds zeros here: a zero count, nothing converted.
  std::string stored = Slug(l, kDocSlugId);
  ASSERT_EQ(stored.size(), 376u);
  EXPECT_EQ(stored.substr(0, 4), std::string("\2\2\0\3", 4));
  EXPECT_EQ(stored.substr(18, 2), v3.substr(18, 2));
  EXPECT_EQ(stored.substr(316, 4), v3.substr(316, 4));
}

TEST_F(DocSettings, WithoutALayoutTheDefaultIsStored) {
  Start();
  vfhost::Project& p = vfhost::model().newProject("Project");
  PDFSettingsRec full = FullRecord();
  full.marker = 0;
  full.version = 0;
  Handle h = NativeHandle(full);
  vfhost::model().makeCurrent(nullptr);
  ASSERT_EQ(vfhost::model().layoutCount(), 1u);  // the clipboard
  size_t mark = log().mark();
  EXPECT_EQ(setdocslug(h), noErr);
  Names n = log().names(mark);
  EXPECT_EQ(std::count(n.begin(), n.end(), "addoc 493"), 0);
  EXPECT_EQ(std::count(n.begin(), n.end(), "adbox 4836"), 0);
  Handle stored = getdocprefs();
  EXPECT_EQ(pdftest::BytesOf(stored), Encoded(FullRecord()));  // marker and version filled in
  DisposeHandle(stored);
  DisposeHandle(h);
  // A new layout without a slug reads the default.
  vfhost::Layout& l = vfhost::model().newLayout(p, "New");
  vfhost::model().makeCurrent(&l);
  EXPECT_EQ(Encoded(Read()), Encoded(FullRecord()));
}

TEST_F(DocSettings, EveryProperPrefixReadsAsAbsent) {
  Start();
  const PDFSettingsRec builtIn = BuiltIn();
  vfhost::Layout& l = Open();
  PDFSettingsRec full = FullRecord();
  full.color.resolution = 200 << 16;
  const std::string stored = Encoded(full);
  for (size_t n = 0; n <= stored.size(); ++n) {
    Slug(l, kDocSlugId) = stored.substr(0, n);
    PDFSettingsRec r = Read();
    ASSERT_EQ(int32_t(r.color.resolution), n == stored.size() ? int32_t(full.color.resolution) : int32_t(builtIn.color.resolution)) << n;
  }
}

TEST_F(DocSettings, ListNamesConvertInBothDirections) {
  Start();
  listnamerec rec{};
  rec.count = 0x01000000;  // 1, as the other order writes it
  std::memcpy(rec.names[0], "Chapters", 9);
  swaplistnamerec(&rec, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.names[0]), 9), "\x08" "Chapters");
  swaplistnamerec(&rec, 1);
  EXPECT_EQ(int32_t(rec.count), 0x01000000);
  EXPECT_STREQ(reinterpret_cast<char*>(rec.names[0]), "Chapters");
  // A name that fills its field without an end, a count of none.
  std::memset(rec.names[0], 'x', 32);
  rec.count = 0;
  swaplistnamerec(&rec, 0);
  EXPECT_EQ(rec.names[0][0], 'x');
  rec.count = 0x01000000;
  swaplistnamerec(&rec, 0);
  EXPECT_EQ(rec.names[0][0], 31);
}

}  // namespace
