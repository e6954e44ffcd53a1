// The shell and its print hooks, through the host's callbacks.
#include <algorithm>
#include <cstring>

#include "TTDownloadTestKit.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADConstants.h"

namespace ttdownload_test {
namespace {

// Fires the host's callbacks with hand-filled records and checks what comes back in the record,
// the plug-in's globals and the print stream. SetUp starts the plug-in and enters family 500,
// "Hand", a Type 1 font with a POST resource on disk and a FOND in the model. Order matters within
// a test, because the answer to an encoding depends on the download and the print job before it.
// The stream is one growing string, so tests clear it just before the output they compare.
class Shell : public TTDownload {
 protected:
  void SetUp() override {
    TTDownload::SetUp();
    ASSERT_TRUE(Start().setUp());
    // A Type 1 font whose download works, with FOND glyph names.
    std::filesystem::create_directories(disk() + "/Fonts");
    FSSpec spec = Spec("VFDisk:Fonts:Hand");
    FSpCreateResFile(&spec, FourCC("ttdl"), FourCC("LWFN"), 0);
    const int16_t cur = CurResFile(), f = FSpOpenResFile(&spec, fsRdWrPerm);
    UseResFile(f);
    // The braces choose the initializer-list constructor, so the resource starts with the two
    // bytes 1 and 0. Parentheses would give a single zero byte.
    const std::string post = std::string{1, 0} + "%!FontType1-1.0: Hand\n";
    Handle h = NewHandle(Size(post.size()));
    std::memcpy(*h, post.data(), post.size());
    AddResource(h, FourCC("POST"), 501, reinterpret_cast<const uint8_t*>(""));
    CloseResFile(f);
    UseResFile(cur);
    cl::test::AddFontFace({500, "Hand", 0, kFontFormatType1, "Hand", spec});
    std::vector<uint8_t> fond(64, 0), t(60, 0);
    // Bytes 24 to 27 hold the big-endian offset of the style table. It is 64 because the table is
    // appended right after the 64-byte header.
    fond[27] = 64;
    t[5] = 60;
    // The glyph-name table starts at 60 in the style table, as t[5] says: a two-byte count of 1,
    // then code 65, name length 1 and the name.
    t.insert(t.end(), {0, 1, 65, 1, 'A'});
    fond.insert(fond.end(), t.begin(), t.end());
    model().fondResources[500] = fond;
    stream().clear();
  }
  std::string& stream() { return model().printStream; }
  uint8_t downloadRec(const std::string& name, const std::string& path, int8_t type, bool nullPath = false) {
    const std::vector<uint8_t> n = PStr(name), p = PStr(path);
    adFontDownloadRec r{};
    r.fontName = n.data();
    r.fontPath = nullPath ? nullptr : p.data();
    r.fontType = type;
    // Neither of the two answers, 0 and 1, so a callback that leaves the field alone fails the
    // test.
    r.downloaded = 7;
    fire(ADCB_FONTDOWNLOAD, &r);
    return r.downloaded;
  }
  // (offset 23, offset 24) after the encoding callback; the host's values
  // start at 5 and 6.
  std::pair<int, int> encodeRec(const std::string& name, int8_t type, std::string* copy = nullptr) {
    const std::vector<uint8_t> n = PStr(name), e = PStr("MacEncoding");
    uint8_t buffer[256] = {0};
    adFontEncodingRec r{};
    r.fontName = n.data();
    r.encoding = e.data();
    r.encodingCopy = buffer;
    r.fontType = type;
    r.vectorDone = 5;
    r.written = 6;
    fire(ADCB_FONTENCODING, &r);
    if (copy) *copy = P(buffer);
    return {r.vectorDone, r.written};
  }
  void startJob(int32_t kind) {
    adprintjobrec r{};
    r.kind = kind;
    fire(ADCB_PRINTJOBSTART, &r);
  }
  std::string procedure() {
    std::string p;
    Str255 line;
    const int16_t cur = CurResFile(), f = cl::OpenResFilePath(TTDOWNLOAD_TEST_RESOURCES, fsRdPerm);
    UseResFile(f);
    for (int16_t i = 2; i <= 18; ++i) {
      GetIndString(line, 101, i);
      p += P(line) + "\n";
    }
    UseResFile(cur);
    return p;
  }
};

TEST_F(Shell, ActivatesAndRegistersItsCallbacksInOrder) {
  const auto& accepts = vfhost::host().plugins().back()->accepts;
  ASSERT_EQ(accepts.size(), 1u);
  EXPECT_EQ(accepts[0].pluginId, FourCC("VFDL"));
  EXPECT_EQ(accepts[0].version, 0x804E0014u);
  std::vector<int32_t> codes;
  // The prefix is 21 characters long, so substr(21) starts at the code, and stoi stops after its
  // digits.
  for (const auto& e : log().entries())
    if (e.name.rfind("rec registerCallback ", 0) == 0) codes.push_back(std::stoi(e.name.substr(21)));
  EXPECT_EQ(codes, (std::vector<int32_t>{4, 6, 890, 1040, 389, 369}));
  adsetlanguagerec l{};
  l.language = 3;
  fire(ADCB_SETLANGUAGE, &l);
  EXPECT_EQ(language, 3);
}

TEST_F(Shell, EmptyPathsAndOtherTypesAreNotDownloaded) {
  const size_t mark = log().mark();
  EXPECT_EQ(downloadRec("Hand", "", 1), 0);
  EXPECT_EQ(downloadRec("Hand", "", 1, true), 0);
  for (const std::string& n : log().names(mark)) EXPECT_EQ(n.find("adfont"), std::string::npos) << n;
  EXPECT_EQ(downloadFont, 0);

  EXPECT_EQ(downloadRec("Hand", "VFDisk:Fonts:Hand", 1), 1);
  EXPECT_EQ(downloadFont, 1);
  // A type 3 encoding is declined even after a good download: offset 23 keeps the host's 5 while
  // offset 24 is cleared from 6 to 0.
  EXPECT_EQ(encodeRec("Hand", 3), std::make_pair(5, 0));  // declined
  EXPECT_EQ(downloadRec("Hand", "VFDisk:Fonts:Hand", 3), 0);
  stream().clear();
  std::string copy;
  // The refused type 3 request came last, so the font is downloaded again before an encoding can
  // succeed.
  EXPECT_EQ(downloadRec("Hand", "VFDisk:Fonts:Hand", 1), 1);
  stream().clear();
  EXPECT_EQ(encodeRec("Hand", 1, &copy), std::make_pair(1, 1));
  EXPECT_EQ(copy, "MacEncoding");
  EXPECT_EQ(stream(), " 65 /A\n");
}

TEST_F(Shell, AFailedDownloadDeclinesTheNextEncoding) {
  EXPECT_EQ(downloadRec("Hand", "VFDisk:Fonts:Hand", 1), 1);
  // A TrueType family the host cannot name: the download fails.
  EXPECT_EQ(downloadRec("Nowhere", "VFDisk:Fonts:Missing.ttf", 2), 0);
  stream().clear();
  EXPECT_EQ(encodeRec("Hand", 1), std::make_pair(5, 0));
  EXPECT_EQ(stream(), "");
}

TEST_F(Shell, EpsJobsWithoutSupplementalLanguages) {
  // Every bit but the three masks' in bytes 1 to 3.
  const uint8_t outside[8] = {0xFF, uint8_t(~0x56), uint8_t(~0xF8), uint8_t(~0x7F), 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(model().languageSupport, outside, 8);
  advoidrec v{};
  for (int32_t kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    startJob(kind);
    EXPECT_EQ(isEPSPrinting, 1);
    stream().clear();
    EXPECT_EQ(downloadRec("Hand", "VFDisk:Fonts:Hand", 1), 1);  // still downloaded
    stream().clear();
    EXPECT_EQ(encodeRec("Hand", 1), std::make_pair(5, 0));
    fire(ADCB_DUMPREENCODEFUNCTION, &v);
    EXPECT_EQ(stream(), "");
  }
  // One bit of a mask: the procedure is written, items 2 to 18.
  const struct {
    int byte;
    uint8_t bit;
  } bits[] = {{1, 0x02}, {2, 0x08}, {3, 0x40}};
  // The job is still EPS here, from kind 2 of the loop above. Each row adds one bit to an
  // otherwise unmasked array, such as 0xA9 to 0xAB in byte 1, and the copy at the end removes it
  // so that no row helps the next.
  for (const auto& b : bits) {
    model().languageSupport[b.byte] |= b.bit;
    stream().clear();
    fire(ADCB_DUMPREENCODEFUNCTION, &v);
    EXPECT_EQ(stream(), procedure()) << b.byte;
    std::memcpy(model().languageSupport, outside, 8);
  }
  // Kind 3 is not EPS.
  startJob(3);
  EXPECT_EQ(isEPSPrinting, 0);
  stream().clear();
  fire(ADCB_DUMPREENCODEFUNCTION, &v);
  EXPECT_EQ(stream(), procedure());
  EXPECT_EQ(std::count(stream().begin(), stream().end(), '\n'), 17);
}

}  // namespace
}  // namespace ttdownload_test
