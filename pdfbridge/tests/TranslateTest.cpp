// PDF pages to PostScript on ScriptKit: the translation device's set-up
// and the page run, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ScriptKit.h"
#include "pdfbridge/pdfbridge.h"

namespace {

// Sizes go in as 16.16 fixed point: 841.5 becomes 841.5 * 65536 = 55148544, so halves survive
// exactly.
constexpr int32_t Fix(double v) { return static_cast<int32_t>(v * 65536); }

// What the PDF picture printer fills in.
vpdfPrintConfigRec PictureConfig(const char* file) {
  // The zero fill leaves epsDir empty, so the text has no epsdir option unless a test sets one.
  vpdfPrintConfigRec c{};
  c.size = 832;
  c.version = 1;
  std::strcpy(c.fileName, file);
  c.reserved = -1;
  c.level = 3;
  c.page = 2;
  c.width = Fix(595);
  c.height = Fix(841.5);
  c.flags1 = 0x80 | 0x40;
  c.flags2 = 0x08 | 0x04 | 0x80 | 0x40 | 0x10;  // the caller's own bits are not read
  return c;
}

// Gives each test a fresh kit and a started bridge. Whatever start-up records is cleared, so the
// tests compare just what they cause themselves.
class PdfBridgeTranslate : public ::testing::Test {
 protected:
  void SetUp() override {
    kit = &ScriptKit::Install();
    ASSERT_EQ(postscript_dll_startup(0, nullptr, "%os%="), 0);
    kit->calls.clear();
    kit->inputs.clear();
  }
  // Joins the chunks, so that a test can compare the whole set-up text without fixing where one
  // input call ends and the next begins.
  std::string Setup(const vpdfPrintConfigRec& c) {
    kit->inputs.clear();
    SetXLATPrintConfig(&c);
    std::string all;
    for (const std::string& in : kit->inputs) all += in;
    return all;
  }
  ScriptKit* kit = nullptr;
};

// PostScript strings need a backslash before parentheses and backslashes, so e(1).eps is sent as
// e\(1\).eps. In "mypdffile 2 2 copy" the first 2 is the page and the second the operand of copy,
// which doubles the pair of file and page.
TEST_F(PdfBridgeTranslate, ThePictureConfigurationAndThePageRun) {
  vpdfPrintConfigRec c = PictureConfig("/tmp/e(1).eps");
  ASSERT_EQ(VPDFPrintPageContents("/pdfs/a\\b.pdf", &c), 0);
  EXPECT_EQ(kit->inputs, (std::vector<std::string>{
                             "<< /OutputDevice (xlat", ";level3", ";eps", ";colorimage",
                             ";filename=/tmp/e\\(1\\).eps", ";processdsc=true", ";opi=true", ")",
                             "/PageSize [595 841.5]\n", "\n >> setpagedevice",
                             "/mypdffile (/pdfs/a\\\\b.pdf) PDFfile def \n mypdffile 2 2 copy "
                             "PDFsetpagesize PDFpage showpage"}));
  std::vector<std::string> head(kit->calls.begin(), kit->calls.begin() + 4);
  EXPECT_EQ(head, (std::vector<std::string>{"library translation", "halt 1 0",
                                            "permit read /pdfs", "permit write /tmp"}));
  EXPECT_EQ(kit->calls.back(), "eof");
  EXPECT_EQ(kit->library, pdfbridge::Library::Translation);  // stays
}

// Where a row sets two compression bits the higher one wins: 0x10 | 0x02 gives dct, not flate.
// Levels outside 1 to 3, here 0, 4 and -1, add no level option.
TEST_F(PdfBridgeTranslate, OptionsByFlagsAndLevel) {
  struct Case {
    uint8_t flags1, flags2;
    int level;
    const char* epsDir;
    const char* text;
  } cases[] = {
      {0x10 | 0x02, 0, 2, "", "<< /OutputDevice (xlat;level2;dct;filename=/o.ps)"},
      {0x08 | 0x01, 0, 1, "", "<< /OutputDevice (xlat;level1;lzw;filename=/o.ps)"},
      {0x04, 0, 3, "", "<< /OutputDevice (xlat;level3;lzw2;filename=/o.ps)"},
      {0x02 | 0x01, 0, 3, "", "<< /OutputDevice (xlat;level3;flate;filename=/o.ps)"},
      {0x01, 0, 3, "", "<< /OutputDevice (xlat;level3;ccitt;filename=/o.ps)"},
      {0x20 | 0x80 | 0x40, 0x20, 0, "/e p(s)",
       "<< /OutputDevice (xlat;epsdir=/e p\\(s\\);binary;eps;colorimage;multiple;filename=/o.ps)"},
      {0, 0x04, 4, "", "<< /OutputDevice (xlat;filename=/o.ps;processdsc=true)"},
      {0, 0x08, -1, "", "<< /OutputDevice (xlat;filename=/o.ps;opi=true)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vpdfPrintConfigRec r = PictureConfig("/o.ps");
    r.flags1 = c.flags1;
    r.flags2 = c.flags2;
    r.level = c.level;
    std::strcpy(r.epsDir, c.epsDir);
    r.width = Fix(612);
    r.height = Fix(792);
    EXPECT_EQ(Setup(r), std::string(c.text) + "/PageSize [612 792]\n\n >> setpagedevice");
  }
  // Fields filled to their end are never read past.
  vpdfPrintConfigRec full = PictureConfig("");
  // Neither field keeps a terminating zero. Finding the next option directly after 256 e's and 512
  // f's shows that the text stops at the field's size.
  std::memset(full.fileName, 'f', sizeof full.fileName);
  std::memset(full.epsDir, 'e', sizeof full.epsDir);
  std::string text = Setup(full);
  EXPECT_NE(text.find(";epsdir=" + std::string(256, 'e') + ";eps"), std::string::npos);
  EXPECT_NE(text.find(";filename=" + std::string(512, 'f') + ";processdsc"), std::string::npos);
}

TEST_F(PdfBridgeTranslate, RefusalsAndFailures) {
  EXPECT_EQ(VPDFPrintPageContents("/a.pdf", nullptr), -1);
  vpdfPrintConfigRec c = PictureConfig("/o.eps");
  EXPECT_EQ(VPDFPrintPageContents(nullptr, &c), -1);
  // SetUp has emptied the record, so a single kit call made before the refusal would show here.
  EXPECT_TRUE(kit->calls.empty());
  SetXLATPrintConfig(nullptr);
  EXPECT_TRUE(kit->inputs.empty());

  // The error text arrives with the eof that ends the run, so output has to be watched up to that
  // point for the result to be -2.
  kit->on("eof", 1).output = {"%%[ Error: invalidfont; OffendingCommand: show ]%%\n"};
  EXPECT_EQ(VPDFPrintPageContents("/a.pdf", &c), -2);
  EXPECT_EQ(gJawsInvalidFontError, 0);
}

}  // namespace
