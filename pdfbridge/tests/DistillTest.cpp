// Distilling through the bridge, byte for byte, on ScriptKit.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "ScriptKit.h"
#include "TempDir.h"
#include "pdfbridge/BridgeTesting.h"
#include "pdfbridge/pdfbridge.h"

namespace {

// Fifth of the page-device inputs, compared byte for byte down to the space before the newline.
// The literals join into one string and so count as one input; its >> closes the dictionary that
// the input "<<" opened. EndPage finds a page count and a reason on the stack and leaves a
// boolean: reason 0 also sets DoneShowPage, and reason 2 answers false, so no page is put out.
const char kPageProcs[] =
    "/Install {currentglobal true setglobal false setstrokeadjust systemdict /NiknakDict get "
    "begin /TrimToBBox false def /PDFCrop false def /DoneShowPage false def /PageDepth 0 def end "
    "setglobal [1 0 0 1 0 0] setmatrix} /EndPage {systemdict /NiknakDict get begin dup 0 eq "
    "{/DoneShowPage true def} if 2 ne exch pop end}>> setpagedevice \n";

// Makes 16.16 fixed point: 612 becomes 40108032. The cast cuts toward zero, which loses nothing
// for the halves and quarters used here.
constexpr int32_t Fix(double v) { return static_cast<int32_t>(v * 65536); }

PDFDistillSettingsRec Settings(double w, double h, double dpi, bool opi = false) {
  PDFDistillSettingsRec s{};
  s.width = Fix(w);
  s.height = Fix(h);
  s.xResolution = s.yResolution = Fix(dpi);
  s.opi = opi;
  return s;
}

class PdfBridgeDistil : public ::testing::Test {
 protected:
  // The logs are emptied after the start-up, so tests see just what their own calls cause. Should
  // the start-up fail, the ASSERT keeps the test body from running.
  void SetUp() override {
    kit = &ScriptKit::Install();
    ASSERT_EQ(postscript_dll_startup(0, nullptr, "%os%=;%temp%=/t"), 0);
    kit->calls.clear();
    kit->inputs.clear();
  }
  // The inputs after the page-device set-up and the file-name command.
  std::vector<std::string> Body() const {
    // Five page-device inputs and one file name come first, hence 6. Needs a job that got past
    // them: with fewer inputs the range would begin beyond its end.
    return std::vector<std::string>(kit->inputs.begin() + 6, kit->inputs.end());
  }
  ScriptKit* kit = nullptr;
  TempDir dir;
};

// One name in two forms: the PostScript command gets %os% in front and a backslash before each
// parenthesis and backslash, while the write permission names the folder as the caller gave it.
TEST_F(PdfBridgeDistil, SendsThePageDeviceTheFileNameAndTheFile) {
  std::string ps = dir.file("in.ps", "%!PS\nshowpage\n");
  PDFDistillSettingsRec s = Settings(612, 792, 300);
  EXPECT_EQ(VPDFStartDistill(ps.c_str(), "/out/a(b)\\c/x.pdf", &s), 0);
  EXPECT_EQ(kit->inputs, (std::vector<std::string>{
                             "<< /DeviceRenderingInfo << >> >> setpagedevice\n", "<<",
                             "/HWResolution [300 300]\n", "/PageSize [612 792]\n", kPageProcs,
                             "(%os%/out/a\\(b\\)\\\\c/x.pdf) distsetfilename\n",
                             "%!PS\nshowpage\n"}));
  // Distilling library in, write granted on the PDF's folder, rendering out.
  std::vector<std::string> expected = {"library distilling", "halt 1 0",
                                       "permit write /out/a(b)\\c"};
  for (const std::string& in : kit->inputs) expected.push_back("input " + in);
  expected.insert(expected.end(), {"eof", "library rendering", "halt 1 0"});
  EXPECT_EQ(kit->calls, expected);
  EXPECT_EQ(filedevicetab[2].root, romDirs[0]);
}

TEST_F(PdfBridgeDistil, NumbersAreCPrintfGeneralFormWhateverTheLocale) {
  // If the machine lacks this locale, setlocale changes nothing and the checks still run.
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // a decimal comma, if the machine has it
  std::string ps = dir.file("in.ps", "x");
  PDFDistillSettingsRec s = Settings(612.5, 0.5, 72);
  s.yResolution = Fix(2400);
  ASSERT_EQ(VPDFStartDistill(ps.c_str(), "x.pdf", &s), 0);
  EXPECT_EQ(kit->inputs[2], "/HWResolution [72 2400]\n");
  EXPECT_EQ(kit->inputs[3], "/PageSize [612.5 0.5]\n");
  // A bare file name has no folder part, so the grant goes to the current folder.
  EXPECT_EQ(kit->calls[2], "permit write .");
  // The locale belongs to the whole process and would carry over into later tests.
  std::setlocale(LC_ALL, "C");
}

TEST(PdfBridgeOutputDefinition, TextsAndRefusals) {
  // a and b are raw 16.16 values. The 1 means 1/65536, printed as 1.5258789e-05; 0x7fffffff is
  // 32767.99998, which eight significant digits round to 32768. The size counts the ending null:
  // the text for 612 by 792 has 20 characters, so 21 fits and 20 is refused.
  struct Case {
    int kind;
    int32_t a, b;
    size_t size;
    int result;
    const char* text;
  } cases[] = {
      {0, Fix(612), Fix(792), 64, 0, "/PageSize [612 792]\n"},
      {1, Fix(300), Fix(300), 64, 0, "/HWResolution [300 300]\n"},
      {0, Fix(0.5), -Fix(1.25), 64, 0, "/PageSize [0.5 -1.25]\n"},
      {0, 1, 0x7fffffff, 64, 0, "/PageSize [1.5258789e-05 32768]\n"},
      {0, Fix(612), Fix(792), 21, 0, "/PageSize [612 792]\n"},  // just fits
      {0, Fix(612), Fix(792), 20, -1, nullptr},
      {0, Fix(612), Fix(792), 5, -1, nullptr},
      {2, Fix(612), Fix(792), 64, -1, nullptr},
      {-1, Fix(612), Fix(792), 64, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.size);
    char buf[64];
    EXPECT_EQ(OutputDefinition(c.kind, c.a, c.b, buf, c.size), c.result);
    if (c.text) {
      EXPECT_STREQ(buf, c.text);
    }
  }
  EXPECT_EQ(OutputDefinition(0, 1, 1, nullptr, 64), -1);
}

TEST_F(PdfBridgeDistil, TheFileGoesInChunksOf16384Bytes) {
  // 40000 bytes go as 16384 + 16384 + 7232, and an exact 16384 is not followed by an empty chunk.
  // An empty file sends no chunk at all, yet still one end of file.
  struct Case {
    size_t size;
    std::vector<size_t> chunks;
  } cases[] = {{0, {}}, {1, {1}}, {16384, {16384}}, {16385, {16384, 1}},
               {40000, {16384, 16384, 7232}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string body(c.size, 'p');
    // 26 letters do not divide 16384 evenly: the second chunk starts with 'e', the third with 'i'.
    // A repeated or swapped chunk would therefore show in the joined text.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    std::string ps = dir.file("in.ps", body);
    kit->inputs.clear();
    kit->calls.clear();
    PDFDistillSettingsRec s = Settings(612, 792, 300);
    ASSERT_EQ(VPDFStartDistill(ps.c_str(), "/o/x.pdf", &s), 0);
    std::string joined;
    std::vector<size_t> sizes;
    for (const std::string& in : Body()) {
      sizes.push_back(in.size());
      joined += in;
    }
    EXPECT_EQ(sizes, c.chunks);
    EXPECT_EQ(joined, body);
    EXPECT_EQ(std::count(kit->calls.begin(), kit->calls.end(), "eof"), 1);
  }
}

TEST_F(PdfBridgeDistil, OpiWrapsTheFile) {
  std::string ps = dir.file("in.ps", "page");
  PDFDistillSettingsRec s = Settings(612, 792, 300, true);
  ASSERT_EQ(VPDFStartDistill(ps.c_str(), "/o/x.pdf", &s), 0);
  EXPECT_EQ(Body(), (std::vector<std::string>{
                        "systemdict /distillerstuff get begin diststartOPI end\n", "page",
                        "systemdict /distillerstuff get begin diststopOPI end\n"}));
}

TEST_F(PdfBridgeDistil, UnreadableFilesFailWithTheRenderingLibraryBack) {
  PDFDistillSettingsRec s = Settings(612, 792, 300);
  // POSIX systems let a folder be opened for reading but not read, so it may fail at a later step
  // than the missing file. Both must end alike.
  for (std::string ps : {dir.path() + "/missing.ps", dir.path()}) {
    SCOPED_TRACE(ps);
    kit->calls.clear();
    EXPECT_EQ(VPDFStartDistill(ps.c_str(), "/o/x.pdf", &s), -1);
    EXPECT_EQ(kit->calls[kit->calls.size() - 2], "library rendering");
    EXPECT_EQ(kit->calls.back(), "halt 1 0");
    EXPECT_EQ(std::count(kit->calls.begin(), kit->calls.end(), "eof"), 0);
  }
  EXPECT_EQ(VPDFStartDistill(nullptr, "/o/x.pdf", &s), -1);
  EXPECT_EQ(VPDFStartDistill(dir.path().c_str(), "/o/x.pdf", nullptr), -1);
}

TEST_F(PdfBridgeDistil, NoFileNameBufferSendsNoPartialCommand) {
  std::string ps = dir.file("in.ps", "page");
  PDFDistillSettingsRec s = Settings(612, 792, 300);
  // The allocation fails after the five page-device inputs are out. The file name command is then
  // dropped whole, since half a PostScript string would swallow whatever is sent next.
  pdfbridge::testing::FailAllocation(1);
  EXPECT_EQ(VPDFStartDistill(ps.c_str(), "/o/x.pdf", &s), -1);
  EXPECT_EQ(kit->inputs.size(), 5u);  // the page device only
  EXPECT_EQ(kit->calls.back(), "halt 1 0");
  EXPECT_EQ(kit->library, pdfbridge::Library::Rendering);
}

TEST_F(PdfBridgeDistil, ResultsFromTheJob) {
  const std::string vm = "%%[ Error: VMerror; OffendingCommand: string ]%%\n";
  const std::string font = "%%[ Error: invalidfont; OffendingCommand: findfont ]%%\n";
  // A VMerror in the output counts only once the job has failed: it then gives -10, where a
  // failure without one gives -1. invalidfont works the other way round, giving -2 for a job that
  // ran through and plain -1 for a failed one.
  struct Case {
    const char* what;
    std::vector<std::string> output;
    bool panic;
    const char* stopAt;
    int result;
  } cases[] = {
      {"clean", {}, false, "input", 0},
      {"a VMerror alone", {vm}, false, "input", 0},
      {"a failed input with a VMerror", {vm}, true, "input", -10},
      {"a failed end of input with a VMerror", {vm}, true, "eof", -10},
      {"a failed input without one", {}, true, "input", -1},
      {"invalidfont", {font}, false, "input", -2},
      {"invalidfont in a failed job", {font}, true, "input", -1},
  };
  std::string ps = dir.file("in.ps", "page");
  PDFDistillSettingsRec s = Settings(612, 792, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh bridge, as the failed job before it may have left a fatal stop.
    ASSERT_EQ(postscript_dll_finish(), 0);
    ASSERT_EQ(VPDFResetJawsVMSize(100), 0);
    kit = &ScriptKit::Install();
    ASSERT_EQ(postscript_dll_startup(0, nullptr, "%os%=;%temp%=/t"), 0);
    // the file's chunk is the 8th input (the start-up's empty one first)
    ScriptKit::Act& act = kit->on(c.stopAt, std::string(c.stopAt) == "eof" ? 1 : 8);
    act.output = c.output;
    act.panic = c.panic;
    kit->calls.clear();
    EXPECT_EQ(VPDFStartDistill(ps.c_str(), "/o/x.pdf", &s), c.result);
    EXPECT_EQ(gJawsInvalidFontError, 0);
    if (c.result == -10) {
      // Rebuilt from the stored path on the rendering library, and usable.
      std::vector<std::string> tail(kit->calls.end() - 6, kit->calls.end());
      EXPECT_EQ(tail, (std::vector<std::string>{"halt 0 0", "halt 0 1", "devices",
                                                "library rendering", "initmem", "startup"}));
      EXPECT_EQ(jawsVMError, 0);
      EXPECT_STREQ(GetDevicePathStr(), "%os%=;%temp%=/t");
      EXPECT_EQ(postscript_dll_input("x", 1), 0);
    }
  }
}

TEST_F(PdfBridgeDistil, StateThreeRefusesWithoutSwitching) {
  postscript_state(3);
  std::string ps = dir.file("in.ps", "page");
  PDFDistillSettingsRec s = Settings(612, 792, 300);
  EXPECT_EQ(VPDFStartDistill(ps.c_str(), "/o/x.pdf", &s), -8);
  EXPECT_TRUE(kit->calls.empty());
}

// State 3 is refused before the kit is touched; state 5 is noticed at the first input. Nothing is
// sent then either, but the result is -9 and the rendering library has to be in place afterwards.
TEST_F(PdfBridgeDistil, StateFiveStopsAtTheFirstInput) {
  postscript_state(5);
  std::string ps = dir.file("in.ps", "page");
  PDFDistillSettingsRec s = Settings(612, 792, 300);
  EXPECT_EQ(VPDFStartDistill(ps.c_str(), "/o/x.pdf", &s), -9);
  EXPECT_TRUE(kit->inputs.empty());
  EXPECT_EQ(kit->library, pdfbridge::Library::Rendering);
}

// Here a backslash turns into a slash, whereas the distil's file name command doubles it. Both
// functions return the address of the ending null, so a caller can go on writing there. strcatPS
// escapes just what it adds and leaves the text before it alone.
TEST(PdfBridgePostscriptString, EscapesParenthesesAndTurnsBackslashes) {
  char out[32];
  char* end = CopyIntoPostscriptString(out, "a(b)\\c");
  EXPECT_STREQ(out, "a\\(b\\)/c");
  EXPECT_EQ(end, out + std::strlen(out));
  EXPECT_EQ(*end, '\0');
  end = strcatPS(out, "(x");
  EXPECT_STREQ(out, "a\\(b\\)/c\\(x");
  EXPECT_EQ(end, out + std::strlen(out));
  EXPECT_EQ(CopyIntoPostscriptString(out, ""), out);
}

}  // namespace
