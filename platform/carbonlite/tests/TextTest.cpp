/*
 * Checks the carbonlite text layer against literal expected values: Mac Roman conversion,
 * Pascal-string comparison and number text, the font and script tables, and the font manager
 * calls. Most tests walk a table of rows and pass Pascal strings through P, which turns a literal
 * into a length-prefixed buffer. One Roman test takes its expected bytes from the iconv program
 * instead. Both font manager tests list families through AllFamilies, which also checks how the
 * iterator ends. Output variables are often preset to a value no row expects, so a call that
 * writes nothing fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "TempDir.h"

#include "carbonlite/Fonts.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"

namespace {

// A temporary Str255 for a call argument. The pointer it converts to lies inside the object, so it
// is valid only until the end of the full expression and must not be kept.
struct P {
  Str255 s;
  explicit P(std::string_view roman) { cl::PSet(s, roman); }
  operator const unsigned char*() const { return s; }
};

TEST(Roman, WorkedCodePoints) {
  struct Row {
    uint8_t byte;
    char32_t cp;
  } rows[] = {{0x41, U'A'},     {0x80, 0x00C4}, {0x87, 0x00E1}, {0xA5, 0x2022},
              {0xCA, 0x00A0},   {0xD7, 0x25CA}, {0xDB, 0x20AC}, {0xDE, 0xFB01},
              {0xF5, 0x0131},   {0xFF, 0x02C7}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.byte));
    EXPECT_EQ(cl::RomanToUnicode(r.byte), r.cp);
    EXPECT_EQ(cl::UnicodeToRoman(r.cp), r.byte);
  }
  // Each accented byte becomes two UTF-8 bytes and the ASCII t stays one, so three bytes become
  // five.
  EXPECT_EQ(cl::RomanToUtf8("\x8E\x74\xE9"), "\xC3\xA9t\xC3\x88");  // "étÈ"
}

TEST(Roman, EveryByteRoundTripsThroughUtf8AndUtf16) {
  std::string all;
  // Byte 0 comes first, so the converters have to work by length and not stop at a terminator.
  for (int b = 0; b < 256; ++b) all += char(b);
  std::string back;
  ASSERT_TRUE(cl::Utf8ToRoman(cl::RomanToUtf8(all), back));
  EXPECT_EQ(back, all);
  ASSERT_TRUE(cl::Utf16ToRoman(cl::RomanToUtf16(all), back));
  EXPECT_EQ(back, all);
}

// The C library's converter, run as a program, is the oracle of all 256
// bytes both ways.
TEST(Roman, EveryByteConvertsAsIconvDoes) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  cltest::TempDir dir;
  cltest::WriteBytes(dir / "roman", all);
  // Needs an iconv program on the path that knows the MACINTOSH charset.
  FILE* p = popen(("iconv -f MACINTOSH -t UTF-8 '" + (dir / "roman") + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string utf8;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) utf8.append(buf, n);
  // A failed iconv run stops the test here, before its partial output is compared.
  ASSERT_EQ(pclose(p), 0);
  EXPECT_EQ(cl::RomanToUtf8(all), utf8);
  std::string back;
  ASSERT_TRUE(cl::Utf8ToRoman(utf8, back));
  EXPECT_EQ(back, all);
}

TEST(Roman, TextMacRomanLacksOrBadEncodingIsRefused) {
  std::string out;
  // In order: a character outside Mac Roman, a lead byte without its continuation, an overlong
  // zero, an encoded surrogate, and a convertible letter followed by an emoji, which shows that a
  // good prefix does not save the string.
  for (std::string_view bad : {"\xC4\x80" /* U+0100 */, "\xC3", "\xC0\x80", "\xED\xA0\x80",
                               "a\xF0\x9F\x98\x80"}) {
    SCOPED_TRACE(std::string(bad));
    EXPECT_FALSE(cl::Utf8ToRoman(bad, out));
  }
  // A high surrogate without its partner; the next line is well-formed text that Mac Roman lacks.
  EXPECT_FALSE(cl::Utf16ToRoman(u"\xD800", out));
  EXPECT_FALSE(cl::Utf16ToRoman(u"\x0100", out));
}

TEST(TextUtils, RelStringAndEqualString) {
  struct Row {
    const char* a;
    const char* b;
    // Each flag removes one distinction by itself. With case kept and accents ignored, é against E
    // compares e with E and gives 1; with both ignored it gives 0.
    bool caseSens, diacSens;
    int want;
  } rows[] = {
      {"abc", "abc", true, true, 0},     {"abc", "abd", true, true, -1},
      {"abd", "abc", false, false, 1},   {"ab", "abc", true, true, -1},
      {"", "", true, true, 0},           {"ABC", "abc", false, true, 0},
      {"ABC", "abc", true, true, -1},    {"\x8E", "e", true, false, 0},  // é
      {"\x8E", "E", true, false, 1},     {"\x8E", "E", false, false, 0},
      {"\x8E", "\x83", false, true, 0},  {"\x8E", "\x83", true, true, 1},  // é É
      {"\x8E", "e", false, true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " / " + r.b);
    EXPECT_EQ(RelString(P(r.a), P(r.b), r.caseSens, r.diacSens), r.want);
    // Equality must agree with the ordering under the same flags.
    EXPECT_EQ(EqualString(P(r.a), P(r.b), r.caseSens, r.diacSens), r.want == 0);
  }
}

TEST(TextUtils, CompareStringOrdersBaseThenDiacriticsThenCaseThenBytes) {
  // A literal such as the é before b is split in two because b is a hex digit and would otherwise
  // extend the escape.
  struct Row {
    const char* a;
    const char* b;
    int want;
  } rows[] = {
      {"abc", "abc", 0},
      {"abc", "abd", -1},
      {"\x8E" "b", "ea", 1},   // "éb" / "ea": base letters decide before the accent
      {"\x8E", "e", 1},        // same base, the accent sorts after
      {"\x83", "e", 1},        // "É" / "e": diacritics come before case
      {"Abc", "abc", -1},      // case only
      {"ab", "a", 1},
      {"", "a", -1},
      {"\xAE", "\xBE", -1},    // "Æ" / "æ": no base letter, case alone
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " / " + r.b);
    EXPECT_EQ(CompareString(P(r.a), P(r.b), nullptr), r.want);
    // Swapping the arguments must negate the answer, so each row checks both directions.
    EXPECT_EQ(CompareString(P(r.b), P(r.a), nullptr), -r.want);
  }
}

TEST(TextUtils, NumbersToAndFromText) {
  struct Row {
    // The rows reach both ends of the range. The lowest value has no positive counterpart in
    // int32_t, so negating it before taking digits would overflow.
    int32_t n;
    const char* text;
  } rows[] = {{0, "0"}, {-1, "-1"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
              {1904, "1904"}};
  for (const Row& r : rows) {
    Str255 s;
    NumToString(r.n, s);
    EXPECT_EQ(cl::PView(s), r.text);
    int32_t back = 7;
    StringToNum(s, &back);
    EXPECT_EQ(back, r.n);
  }
  // Parsing accepts a plus sign, stops at the first character that is no digit and gives 0 without
  // digits. Too large a number wraps: 4294967297 is 2^32 + 1 and gives 1.
  struct In {
    const char* text;
    int32_t n;
  } ins[] = {{"+7", 7}, {"12a3", 12}, {"", 0}, {"-", 0}, {"4294967297", 1}};
  for (const In& r : ins) {
    SCOPED_TRACE(r.text);
    int32_t v = 99;
    StringToNum(P(r.text), &v);
    EXPECT_EQ(v, r.n);
  }
}

TEST(TextUtils, PascalAndCStrings) {
  Str255 p;
  c2pstrcpy(p, "hello");
  EXPECT_EQ(cl::PView(p), "hello");
  // Room for the longest Pascal string, 255 characters, and the terminator.
  char c[256];
  p2cstrcpy(c, p);
  EXPECT_STREQ(c, "hello");
  // The length byte cannot hold 300, so the copy is cut to 255 characters.
  std::string longer(300, 'x');
  c2pstrcpy(p, longer.c_str());
  EXPECT_EQ(p[0], 255);
}

TEST(Script, FontsAndScripts) {
  struct Row {
    int16_t number;
    const char* name;
    ScriptCode script;
  } rows[] = {{0, "Chicago", smRoman},        {3, "Geneva", smRoman},
              {13, "ZapfDingbats", smRoman},  {20, "Times", smRoman},
              {16384, "Osaka", smJapanese},   {16896, "Apple LiSung Light", smTradChinese},
              {17408, "AppleGothic", smKorean}, {18432, "Arial Hebrew", smHebrew},
              {28672, "Song", smSimpChinese},
              {18944, "GrHelvetica", smGreek},  {19456, "Helvetica CY", smCyrillic},
              {30720, "Helvetica CE", smCentralEuroRoman}, {18945, "GrTimes", smGreek},
              {19457, "Times CY", smCyrillic}, {30721, "Times CE", smCentralEuroRoman}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Str255 name;
    GetFontName(r.number, name);
    EXPECT_EQ(cl::PView(name), r.name);
    int16_t n = -1;
    GetFNum(name, &n);
    EXPECT_EQ(n, r.number);
    EXPECT_EQ(FontToScript(r.number), r.script);
    // From 16384 on, each script has a block of 512 numbers, and the block's first number is its
    // system font. 18945 shares the Greek script with 18944 but is not the system font.
    if ((r.number >= 16384 && r.number % 512 == 0) || r.number == 0) {
      EXPECT_EQ(GetScriptVariable(r.script, smScriptSysFond), r.number);
    }
  }
  // The last number of the Japanese block: the script follows from the range, as 16896 already
  // belongs to the next one.
  EXPECT_EQ(FontToScript(16895), smJapanese);
  Str255 name;
  // Number 1 answers with the name of Geneva, whose own number is 3.
  GetFontName(1, name);
  EXPECT_EQ(cl::PView(name), "Geneva");
  GetFontName(999, name);
  EXPECT_EQ(name[0], 0);
  int16_t n = -1;
  // The lookup ignores case.
  GetFNum(P("zapfdingbats"), &n);
  EXPECT_EQ(n, 13);
  // An unknown name gives 0, which is also Chicago's number, so 0 alone does not prove a failure.
  GetFNum(P("No Such Font"), &n);
  EXPECT_EQ(n, 0);
}

// Uses EXPECT throughout because the fatal ASSERT macros cannot be used in a function that returns
// a value.
std::vector<FMFontFamily> AllFamilies() {
  FMFontFamilyIterator it;
  EXPECT_EQ(FMCreateFontFamilyIterator(nullptr, nullptr, 0, &it), noErr);
  std::vector<FMFontFamily> out;
  FMFontFamily f = 0;
  OSStatus e;
  while ((e = FMGetNextFontFamily(&it, &f)) == noErr) out.push_back(f);
  EXPECT_EQ(e, kFMIterationCompleted);
  // An exhausted iterator keeps answering that it is complete.
  EXPECT_EQ(FMGetNextFontFamily(&it, &f), kFMIterationCompleted);
  EXPECT_EQ(FMDisposeFontFamilyIterator(&it), noErr);
  return out;
}

TEST(FontManager, FamiliesTheirNamesAndEncodings) {
  const std::vector<FMFontFamily> built = AllFamilies();
  ASSERT_FALSE(built.empty());
  EXPECT_TRUE(std::is_sorted(built.begin(), built.end()));
  Str255 name;
  ASSERT_EQ(FMGetFontFamilyName(20, name), noErr);
  EXPECT_EQ(std::string(cl::PView(name)), "Times");
  EXPECT_EQ(FMGetFontFamilyName(777, name), kFMInvalidFontFamilyErr);
  EXPECT_EQ(FMGetFontFamilyFromName(P("helvetica")), 21);
  EXPECT_EQ(FMGetFontFamilyFromName(P("No Such Font")), 0);
  struct Row {
    FMFontFamily family;
    OSStatus result;
    TextEncoding encoding;
  };
  for (Row r : {Row{20, noErr, 0}, Row{23, noErr, 33}, Row{13, noErr, 34}, Row{16384, noErr, 1},
                Row{19456, noErr, 7}, Row{777, kFMInvalidFontFamilyErr, 0}}) {
    // Family 777 expects 0 beside its error, so the call has to clear the output even when it
    // fails.
    TextEncoding e = 99;
    EXPECT_EQ(FMGetFontFamilyTextEncoding(r.family, &e), r.result) << r.family;
    EXPECT_EQ(e, r.encoding) << r.family;
  }
  // The built-in families have no faces.
  FMFont font = 5;
  // The preset 5 must be replaced by kInvalidFont on failure; the intrinsic style pointer may be
  // null.
  EXPECT_EQ(FMGetFontFromFontFamilyInstance(20, 0, &font, nullptr), kFMInvalidFontErr);
  EXPECT_EQ(font, kInvalidFont);
}

TEST(FontManager, FacesTestsAddWithTheirNamesAndFiles) {
  FSSpec file{};
  file.vRefNum = -1;
  file.parID = 2;
  cl::PSet(file.name, "Varlo.ttf");
  const FMFont bold = cl::test::AddFontFace({700, "Varlo", 1, kFontFormatTrueType, "Varlo-Bold", file});
  const FMFont italic = cl::test::AddFontFace({700, "Varlo", 2, kFontFormatOpenTypeCFF, "Varlo-Italic", file});
  EXPECT_NE(bold, kInvalidFont);
  EXPECT_NE(bold, italic);
  std::vector<FMFontFamily> all = AllFamilies();
  // Two faces were added under 700, yet the family is listed once.
  EXPECT_EQ(std::count(all.begin(), all.end(), FMFontFamily(700)), 1);
  EXPECT_EQ(FMGetFontFamilyFromName(P("Varlo")), 700);

  FMFont font = kInvalidFont;
  FMFontStyle intrinsic = -1;
  ASSERT_EQ(FMGetFontFromFontFamilyInstance(700, 1, &font, &intrinsic), noErr);
  EXPECT_EQ(font, bold);
  EXPECT_EQ(intrinsic, 1);
  EXPECT_EQ(FMGetFontFromFontFamilyInstance(700, 0, &font, &intrinsic), kFMInvalidFontErr);  // exactly that style
  OSType format = 0;
  ASSERT_EQ(FMGetFontFormat(italic, &format), noErr);
  EXPECT_EQ(format, kFontFormatOpenTypeCFF);
  EXPECT_EQ(FMGetFontFormat(9999, &format), kFMInvalidFontErr);

  // Two bytes shorter than Varlo-Bold, to show truncation. The result has no terminator, so it is
  // read below by size.
  char text[8];
  ByteCount length = 0;
  ASSERT_EQ(ATSUFindFontName(bold, kFontPostscriptName, kFontMacintoshPlatform, 0, 0, sizeof text, text, &length,
                             nullptr),
            noErr);
  EXPECT_EQ(length, 10u);  // the whole length, the bytes cut at the maximum
  EXPECT_EQ(std::string(text, sizeof text), "Varlo-Bo");
  EXPECT_EQ(ATSUFindFontName(bold, 1, kFontMacintoshPlatform, 0, 0, sizeof text, text, &length, nullptr),
            kATSUNoFontNameErr);
  EXPECT_EQ(ATSUFindFontName(9999, kFontPostscriptName, kFontMacintoshPlatform, 0, 0, sizeof text, text, &length,
                             nullptr),
            kATSUInvalidFontErr);
  FSSpec got{};
  // The file is reached in two steps, from font to ATS reference to file specification.
  ASSERT_EQ(ATSFontGetFileSpecification(FMGetATSFontRefFromFont(italic), &got), noErr);
  EXPECT_EQ(got.parID, 2);
  EXPECT_EQ(std::string(cl::PView(got.name)), "Varlo.ttf");
  EXPECT_EQ(FMGetATSFontRefFromFont(9999), 0u);
}

}  // namespace
