// The services for other plug-ins: the flat option record over the
// settings record, its accepted ranges, the page-list functions and the
// extended error codes they record.
#include "PdfTestKit.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/OptionInfo.h"
#include "pdfexport/PageList.h"

namespace {

using pdftest::Names;

// Checks how the flat option record is read from a layout's stored settings and written back, and
// how bad arguments and page ranges are answered. Seed writes an encoded record straight into the
// layout's slug, the tests pass an option record through GetPDFOptionInfoRec and
// SetPDFOptionInfoRec, and Stored decodes the slug again to show what arrived. A layout must be
// open and seeded before the record is read. The page-list test works on the global gPageList
// instead of the slug.
class OptionInfo : public pdftest::PdfTest {
 protected:
  // A stored record with every field the option record mirrors set.
  std::string Seed(vfhost::Layout& l) {
    PDFSettingsRec r{};
    r.marker = 514;
    r.version = 5;
    r.flags16 = 0xF5;
    r.flags17 = 0x70;
    r.linkColor = 3;
    // These are Pascal strings, length byte first: for i = 2 the bytes are 2, 'A', '2'. The digit
    // differs per slot, so swapped slots would show.
    for (int i = 0; i < 4; ++i) {
      r.info[i][0] = 2;
      r.info[i][1] = 'A';
      r.info[i][2] = char('0' + i);
    }
    // Resolutions are 16.16 fixed point, so 300 << 16 is 300.0. The three image kinds get
    // different values, which makes a mix-up between them visible.
    r.color = {300 << 16, 1, 17, 18, 0xE0, 0};
    r.gray = {150 << 16, 0, 16, 20, 0x40, 0};
    r.mono = {1200 << 16, 1, 20, 49, 0x80, 0};
    r.flags314 = 0xB1;
    r.jobValue = 0x4000;
    r.output.flags1 = 0xAB;  // separations, OPI, image choice 1, marks 1, bleed's high bit
    r.output.flags2 = 0x7E;  // with the above, bleed choice 2; 0x40 kept
    r.output.composite = 0x86;
    r.output.composite2 = 0xC0;
    r.output.markOffset = 12 << 16;
    r.output.bleed = 9 << 16;
    for (int i = 0; i < 4; ++i) r.output.bleedEdges[i] = (i + 1) << 16;
    r.lists.count = 1;
    std::memcpy(r.lists.names[0], "\004List", 5);
    std::string b(kSettingsSize, '\0');
    // The slug holds the encoded form, not the struct, so the returned bytes can be compared with
    // the slug directly.
    EncodeSettings(r, reinterpret_cast<uint8_t*>(b.data()));
    Slug(l, kDocSlugId) = b;
    return b;
  }
  PDFSettingsRec Stored(vfhost::Layout& l) {
    PDFSettingsRec r{};
    DecodeSettings(reinterpret_cast<const uint8_t*>(Slug(l, kDocSlugId).data()), &r);
    return r;
  }
};

TEST_F(OptionInfo, GetMirrorsTheSettingsAndSetPutsThemBack) {
  Start();
  vfhost::Layout& l = Open();
  const std::string seeded = Seed(l);
  adPDFOptionInfoRec info;
  // The 0xEE filling makes a field that Get leaves unwritten stand out: outputFlags, for example,
  // must come back with a clear low byte.
  std::memset(&info, 0xEE, sizeof info);
  size_t mark = log().mark();
  EXPECT_EQ(GetPDFOptionInfoRec(&info), 0);
  Names n = log().names(mark);
  EXPECT_EQ(n.front(), "adxerr 4393");
  EXPECT_EQ(n.back(), "adxerr 2442");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.info[2]), 3), "\002A2");
  EXPECT_EQ(info.linkFlags, 0x80 | 0x40 | 0x20 | 0x10 | 0x04 | 0x03);  // from 0xF5, 0x70, 0x7E
  EXPECT_EQ(info.linkFlags2, 0x18 | 0x20 | 0xC0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.listName), 5), "\004List");
  EXPECT_EQ(int32_t(info.color.resolution), 300 << 16);
  EXPECT_EQ(info.mono.compression, 49);
  // The stored 0xB1 comes out without its lowest bit, and composite2 below turns from 0xC0 into
  // 0x80. The option record does not carry these bits, so Set has to keep them from the stored
  // settings for the slug to match at the end.
  EXPECT_EQ(info.jobFlags, 0xB0);
  // The high byte is flags1 as stored. The bleed choice spans 0x0100 and 0x0080: the first is 0x01
  // of flags1, the second is 0x80 of flags2, which is clear, giving binary 10.
  EXPECT_EQ(info.outputFlags, 0xAB00);  // bleed choice 2
  EXPECT_EQ(info.composite, 0x86);
  EXPECT_EQ(info.composite2, 0x80);
  EXPECT_EQ(int32_t(info.bleedEdges[3]), 4 << 16);
  EXPECT_EQ(SetPDFOptionInfoRec(&info), 0);
  EXPECT_EQ(Slug(l, kDocSlugId), seeded);
}

TEST_F(OptionInfo, ValuesOutOfRangeKeepTheirStoredFields) {
  Start();
  vfhost::Layout& l = Open();
  // change edits a freshly read option record, result is what Set must return, and check looks at
  // the decoded settings afterwards.
  struct Case {
    const char* what;
    void (*change)(adPDFOptionInfoRec&);
    int32_t result;
    bool (*check)(const PDFSettingsRec&);
  } cases[] = {
      {"resolution 8", [](adPDFOptionInfoRec& i) { i.color.resolution = 8 << 16; }, -50,
       [](const PDFSettingsRec& s) { return s.color.resolution == 300 << 16; }},
      {"resolution 9", [](adPDFOptionInfoRec& i) { i.color.resolution = 9 << 16; }, 0,
       [](const PDFSettingsRec& s) { return s.color.resolution == 9 << 16; }},
      {"resolution 2400", [](adPDFOptionInfoRec& i) { i.gray.resolution = 2400 << 16; }, 0,
       [](const PDFSettingsRec& s) { return s.gray.resolution == 2400 << 16; }},
      {"resolution just above 2400", [](adPDFOptionInfoRec& i) { i.mono.resolution = (2400 << 16) + 1; }, -50,
       [](const PDFSettingsRec& s) { return s.mono.resolution == 1200 << 16; }},
      {"bleed 433",
       [](adPDFOptionInfoRec& i) {
         // Edge 1 is refused and keeps its seeded 2.0, while edge 0 at exactly 432 and the bleed
         // of 0 are stored although the call returns -50. One refused field does not hold back the
         // others.
         i.bleedEdges[1] = 433 << 16;
         i.bleedEdges[0] = 432 << 16;
         i.bleed = 0;
       },
       -50,
       [](const PDFSettingsRec& s) {
         return s.output.bleedEdges[1] == 2 << 16 && s.output.bleedEdges[0] == 432 << 16 && s.output.bleed == 0;
       }},
      {"registration choice 3", [](adPDFOptionInfoRec& i) { i.outputFlags = uint16_t(i.outputFlags | 0x0600); }, -50,
       [](const PDFSettingsRec& s) { return (s.output.flags1 & 0x06) == 0x02 && (s.output.flags1 & 0x80); }},
      {"bleed choice 3", [](adPDFOptionInfoRec& i) { i.outputFlags = uint16_t(i.outputFlags | 0x0180); }, -50,
       [](const PDFSettingsRec& s) { return (s.output.flags1 & 0x01) && !(s.output.flags2 & 0x80); }},
      {"job value above 1", [](adPDFOptionInfoRec& i) { i.jobValue = 0x10001; }, -50,
       [](const PDFSettingsRec& s) { return s.jobValue == 0x4000; }},
      {"mark offset 30", [](adPDFOptionInfoRec& i) { i.markOffset = 30 << 16; }, 0,
       [](const PDFSettingsRec& s) { return s.output.markOffset == 30 << 16; }},
      {"bookmarks from every list", [](adPDFOptionInfoRec& i) { i.linkFlags |= 0x08; }, 0,
       [](const PDFSettingsRec& s) { return s.lists.count == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a new seed, values accepted in an earlier case would count as the stored ones here.
    Seed(l);
    adPDFOptionInfoRec info{};
    ASSERT_EQ(GetPDFOptionInfoRec(&info), 0);
    c.change(info);
    EXPECT_EQ(SetPDFOptionInfoRec(&info), c.result);
    EXPECT_TRUE(c.check(Stored(l)));
  }
}

TEST_F(OptionInfo, MissingArgumentsRecordFour) {
  Start();
  Open();
  EXPECT_EQ(GetPDFOptionInfoRec(nullptr), 4);
  EXPECT_EQ(SetPDFOptionInfoRec(nullptr), 4);
  EXPECT_EQ(SetMultiplePageListRange(nullptr, 0), 4);
  EXPECT_EQ(GetSpreadsExportedAsPage(nullptr), 4);
  EXPECT_EQ(vfhost::model().extendedErrorReports, (std::vector<int32_t>{4, 4, 4, 4}));
}

TEST_F(OptionInfo, PageListFunctionsSetTheExportsPages) {
  Start();
  Open({1, 2, 2});
  EXPECT_EQ(SetSpreadsExportedAsPage(1), 0);
  uint8_t spreads = 0;
  EXPECT_EQ(GetSpreadsExportedAsPage(&spreads), 0);
  EXPECT_EQ(spreads, 1);
  EXPECT_EQ(gPageList.getNumExportedRanges(), 0);  // nothing recomputed
  EXPECT_EQ(SetPageListToAll(), 0);
  EXPECT_EQ(gPageList.getNumExportedRanges(), 3);
  // A range that runs backwards is refused with 12, and the three ranges from before stay in
  // place.
  EXPECT_EQ(SetPageListRange(5, 3), 12);
  EXPECT_EQ(gPageList.getNumExportedRanges(), 3);
  EXPECT_EQ(SetPageListRange(2, 2), 0);
  EXPECT_EQ(gPageList.getNumExportedRanges(), 1);
  // An octal escape ends after three digits, so this is length 3 followed by "1,,", a list with
  // empty parts. The next string, "3,1", has its pages in falling order and is accepted as two
  // ranges.
  EXPECT_EQ(SetMultiplePageListRange(reinterpret_cast<const uint8_t*>("\0031,,"), 0), 12);
  EXPECT_EQ(SetMultiplePageListRange(reinterpret_cast<const uint8_t*>("\0033,1"), 0), 0);
  EXPECT_EQ(gPageList.getNumExportedRanges(), 2);
  EXPECT_EQ(gPageList.isSpreads(), 0);
}

}  // namespace
