// Property lists: sprms into host attributes and back, colours both ways,
// languages, note numbers and the font tables, over a document of the host.
#include <cstring>
#include <memory>

#include "WordFileKit.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "wordfilter/Import.h"
#include "wordfilter/Properties.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Styles.h"

namespace wordtest {
namespace {

using vfhost::model;

// A grpprl as the run maps hold it: its 16-bit length, then the sprms.
Bytes List(const Bytes& sprms) {
  // Put16 writes at offset 0 of an empty vector and grows it to two bytes, so the insert lands
  // right behind the length. The length counts the sprms alone: a 3-byte bold sprm becomes a
  // 5-byte list that starts 3, 0.
  Bytes b;
  Put16(b, 0, uint32_t(sprms.size()));
  b.insert(b.end(), sprms.begin(), sprms.end());
  return b;
}

// Fixture for the property tests. SetUp gives the model a project with a current layout and text
// box, since colours, styles and missing fonts are looked up in the current document. The helpers
// wrap the filter's decoder and the host's colour calls; WordStyles and WordPieces build on the
// same state.
class WordProperties : public WordFile {
 protected:
  void SetUp() override {
    WordFile::SetUp();
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    model().makeCurrent(layout_, &model().addTextBox(*layout_, ""));
    size[0] = 4096;  // lcbStshf: lists up to this length decode
    // The filter's resource file is current while the host calls it.
    int16_t own = 0;
    ad::adresource_1523(&own);
    UseResFile(own);
  }
  void TearDown() override {
    // The font table is global to the filter, so it is dropped here. Left filled, it would shift
    // the font numbers the next test expects.
    clearw8fonts();
    WordFile::TearDown();
  }
  txtattrib Plain() {
    txtattrib a{};
    // Sizes are 16.16 fixed point, so 12 << 16 is 12 points. Colour 1 is what ico 0 and 1 decode
    // to, which makes it the neutral starting colour.
    a.size = 12 << 16;
    a.color = 1;
    return a;
  }
  // A list applied to attributes; the colour count before and after.
  txtattrib Apply(const Bytes& sprms, txtattrib a) {
    // The list needs a name because the decoder reads it through a raw pointer. It changes the
    // copy in `a` in place, and its result code is dropped here, so the test for a refused list
    // calls maketextstyle itself.
    Bytes l = List(sprms);
    maketextstyle(l.data(), &a, nullptr, nullptr, nullptr);
    return a;
  }
  const vfhost::Color* ColourNamed(const std::string& name) {
    for (const vfhost::Color& c : layout_->colors)
      if (c.name == name) return &c;
    return nullptr;
  }
  rgbrec Rgb(int16_t colour) {
    rgbrec v{};
    // An EXPECT, since an ASSERT can't be used in a function that returns a value. If the lookup
    // fails the caller goes on with zeroed components.
    EXPECT_TRUE(ad::adcolor_378(ad::adcolor_343(), colour, Fixed(1 << 16), &v));
    return v;
  }
  int16_t NewColour(const std::string& name, uint16_t r, uint16_t g, uint16_t b) {
    // The number from adcolor_364 comes first because both the name and the value are then stored
    // under it. Of the six components the VRGB block uses the first three.
    Handle list = ad::adcolor_343();
    int16_t k = ad::adcolor_364(list, int32_t(0));
    Str255 pname;
    CopyCStringToPascal(name.c_str(), pname);
    ad::adcolor_371(list, k, int32_t(0), pname);
    uint16_t comps[6] = {r, g, b, 0, 0, 0};
    colorblock block{};
    ad::adcc_274(FourCC("VRGB"), static_cast<const uint16_t*>(comps), &block);
    ad::adcolor_373(list, k, int32_t(1), FourCC("VRGB"), static_cast<const colorblock*>(&block));
    return k;
  }
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(WordProperties, StyleBitSprmsFollowTheirOperandRule) {
  // The top three bits of a sprm give its operand size: 0x6A03 has 3, four bytes; 0xCA31 has 6, a
  // count byte and then that many bytes. The last case fails if either is skipped by a wrong
  // length. In the shadow and emboss case the first sprm sets the bit and 0x81 then clears it, so
  // 0x81 inverts the face as decoded so far, not the face at the start.
  struct Case {
    const char* what;
    uint16_t face;
    Bytes sprms;
    uint16_t want;
  } cases[] = {
      {"bold 0x81 on bold", 0x0001, {0x35, 0x08, 0x81}, 0x0000},
      {"bold 0x80 keeps the style's", 0x0001, {0x35, 0x08, 0x80}, 0x0001},
      {"bold 0x81 on plain", 0x0000, {0x35, 0x08, 0x81}, 0x0001},
      {"caps 0 on bold text not in capitals", 0x0001, {0x3B, 0x08, 0x00}, 0x0001},
      {"italic 1, strike 1, outline 1", 0, {0x36, 0x08, 1, 0x37, 0x08, 1, 0x38, 0x08, 1}, 0x020A},
      {"shadow and emboss both shadow", 0, {0x39, 0x08, 1, 0x58, 0x08, 0x81}, 0x0000},
      {"small caps, caps", 0, {0x3A, 0x08, 1, 0x3B, 0x08, 1}, 0x0C00},
      {"sprmCDefault clears every bit", 0x1E3F, {0x32, 0x2A, 0}, 0x0000},
      {"sprmCPlain is ignored", 0x0001, {0x33, 0x2A, 0}, 0x0001},
      {"sprmCKul 1 underline", 0x1000, {0x3E, 0x2A, 1}, 0x0004},
      {"sprmCKul 2 word underline", 0x0004, {0x3E, 0x2A, 2}, 0x1000},
      {"sprmCKul 3 (double) underline", 0, {0x3E, 0x2A, 3}, 0x0004},
      {"sprmCKul 0 off", 0x1004, {0x3E, 0x2A, 0}, 0x0000},
      {"sprmCIss 1 superscript", 0, {0x48, 0x2A, 1}, 0x0020},
      {"sprmCIss 2 subscript", 0, {0x48, 0x2A, 2}, 0x0040},
      {"sprmCIss 0 changes nothing", 0x0020, {0x48, 0x2A, 0}, 0x0020},
      {"sprmCFDStrike", 0, {0x53, 0x2A, 1}, 0x0200},
      {"skipped sprms keep their neighbours", 0,
       {0x03, 0x6A, 1, 2, 3, 4, 0x31, 0xCA, 2, 9, 9, 0x35, 0x08, 1}, 0x0001},
  };
  // The starting face stands in for the style's, because Apply passes no style of its own. Each
  // case compares the whole face word, so a bit touched by mistake fails too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    txtattrib a = Plain();
    a.face = c.face;
    EXPECT_EQ(Apply(c.sprms, a).face, c.want);
  }
}

TEST_F(WordProperties, SizesBaselineShiftAndLanguageOfAList) {
  // sprmCHps 24 half-points, sprmCHpsPos 6, sprmCRgLid0 0x0419.
  Bytes l = List({0x43, 0x4A, 24, 0, 0x45, 0x48, 6, 0, 0x6D, 0x48, 0x19, 0x04});
  txtattrib a = Plain();
  int16_t language = -1;
  maketextstyle(l.data(), &a, nullptr, nullptr, &language);
  EXPECT_EQ(a.size, 12 << 16);
  // The shift is a fraction of the size in 16.16, negative for up: 6 half-points are 3 points, 3 /
  // 12 = 0.25, and 0.25 x 65536 = 1 << 14.
  EXPECT_EQ(a.baseline, -(1 << 14)) << "3 points up in 12 points";
  EXPECT_EQ(language, 49);
  EXPECT_EQ(a.region, 49);
  EXPECT_EQ(a.script, 7) << "Cyrillic";
  Fixed sz = 0;
  changesizesprms(&sz, l.data());
  EXPECT_EQ(sz, 12 << 16);
  Bytes none = List({0x35, 0x08, 1});
  // sz still holds 12 points from the call before. A list with no size sprm must overwrite it with
  // 0, not leave it as it was.
  changesizesprms(&sz, none.data());
  EXPECT_EQ(sz, 0);

  // The shift back: (0x8000 - v) >> 16 with v = 2 x shift x size.
  txtattrib base = Plain();
  // With equal sizes the shift is the one thing left to write. `a` also carries region 49 and
  // script 7 against zeros in the base, yet neither gives a sprm while the language flag is false.
  base.size = a.size;
  uint8_t chpx[64];
  // After the two attribute records come the character style (-1 for none), the language, the drop
  // cap's line count and the flag that asks for the language sprms. The result counts the bytes
  // written, including the leading length byte.
  int32_t n = makecharexceptions(&a, &base, -1, 0, 0, false, chpx);
  ASSERT_GT(n, 0);
  Bytes got(chpx, chpx + n);
  // v = 2 x -0.25 x 12 = -6.0, which is -0x60000, and (0x8000 + 0x60000) >> 16 = 6. The leading 4
  // is the length of the sprm behind it.
  EXPECT_EQ(got, (Bytes{4, 0x45, 0x48, 6, 0})) << "sprmCHpsPos 6";
}

TEST_F(WordProperties, AListLongerThanTheStyleSheetIsRefused) {
  // The 3-byte list is now longer than the limit of 2. SetUp puts the limit back to 4096 for the
  // next test.
  size[0] = 2;
  txtattrib a = Plain();
  Bytes l = List({0x35, 0x08, 1});
  // The refusal shows in the return value and in the global fserr alike, and the attributes stay
  // as they were passed in.
  EXPECT_EQ(maketextstyle(l.data(), &a, nullptr, nullptr, nullptr), 69);
  EXPECT_EQ(fserr, 69);
  EXPECT_EQ(a.face, 0);
}

TEST_F(WordProperties, AListCutInsideAnOperandKeepsTheSprmsBeforeIt) {
  // Bold, then a sprmCHps whose operand the list's length cuts; the bytes
  // lie in a block of exactly that length.
  const uint8_t bytes[] = {5, 0, 0x35, 0x08, 1, 0x43, 0x4A};
  // A heap block of exactly 7 bytes, the length word and 5 bytes of sprms, lets a memory checker
  // report a read even one byte past the list. The slack behind a vector or a stack array could
  // hide it.
  auto heap = std::make_unique<uint8_t[]>(sizeof bytes);
  std::memcpy(heap.get(), bytes, sizeof bytes);
  txtattrib a = Plain();
  maketextstyle(heap.get(), &a, nullptr, nullptr, nullptr);
  // Bold was complete before the cut and stays. The cut size sprm is dropped whole, so the size is
  // still the 12 points of Plain().
  EXPECT_EQ(a.face, 0x0001);
  EXPECT_EQ(a.size, 12 << 16);
  // A variable-length sprm whose count runs past the end.
  const uint8_t tabs[] = {5, 0, 0x03, 0x24, 2, 0x0D, 0xC6};
  auto heap2 = std::make_unique<uint8_t[]>(sizeof tabs);
  std::memcpy(heap2.get(), tabs, sizeof tabs);
  paraattrib p{};
  Handle h = nullptr;
  uint16_t count = 0;
  makeparastyle(heap2.get(), &p, &count, &h, false, nullptr);
  EXPECT_EQ(p.align, 2);
  EXPECT_EQ(count, 0);
  // The handle is tested and not the count, because a list block may have been allocated even
  // though no tab was entered.
  if (h) DisposeHandle(h);
}

TEST_F(WordProperties, IcoColoursMapToTheHostsAndWordsDarkOnes) {
  struct Case {
    uint8_t ico;
    int16_t want;
  } fixed[] = {{0, 1}, {1, 1}, {17, 1}, {31, 1}, {3, 5}, {5, 6}, {7, 7}, {8, 0}, {2, 4}, {4, 3}, {6, 2}};
  // The size of the colour list tells a colour that was found from one that was made. None of the
  // numbers in the first table may add an entry.
  size_t before = layout_->colors.size();
  for (const Case& c : fixed) {
    SCOPED_TRACE(int(c.ico));
    // The rows with ico 17 and 31 lie past the last Word colour, 16, and fall back to colour 1
    // just as ico 0 does.
    EXPECT_EQ(Apply({0x42, 0x2A, c.ico}, Plain()).color, c.want);
  }
  EXPECT_EQ(layout_->colors.size(), before) << "the host's own colours are found";

  struct Dark {
    uint8_t ico;
    const char* name;
    rgbrec rgb;
  } dark[] = {{9, "Dark Blue", {0, 0, 0x7FFF}},          {10, "Teal", {0, 0x8CCC, 0xAE13}},
              {11, "Dark Green", {0, 0x7FFF, 0}},        {12, "Violet", {0x7FFF, 0, 0x7FFF}},
              {13, "Dark Red", {0x7332, 0, 0}},          {14, "Dark Yellow", {0x7332, 0x7332, 0}},
              {15, "Gray 50%", {0x7FFF, 0x7FFF, 0x7FFF}}, {16, "Gray 25%", {0xB332, 0xB332, 0xB332}}};
  for (const Dark& d : dark) {
    SCOPED_TRACE(d.name);
    // The first use of a dark ico makes the colour under its Word name. The same list is decoded
    // again below and must give the same number.
    int16_t k = Apply({0x42, 0x2A, d.ico}, Plain()).color;
    const vfhost::Color* c = ColourNamed(d.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->number, k);
    rgbrec v = Rgb(k);
    EXPECT_EQ(v.red, d.rgb.red);
    EXPECT_EQ(v.green, d.rgb.green);
    EXPECT_EQ(v.blue, d.rgb.blue);
    EXPECT_EQ(Apply({0x42, 0x2A, d.ico}, Plain()).color, k) << "made once";
  }
  // Sixteen decodes, two for each dark colour, may leave just eight new entries.
  EXPECT_EQ(layout_->colors.size(), before + 8);
}

TEST_F(WordProperties, IcoBlueInADocumentWithoutTheHostsBlueMakesItOnce) {
  auto blue = std::find_if(layout_->colors.begin(), layout_->colors.end(),
                           [](const vfhost::Color& c) { return c.name == "Blue"; });
  // The erase below needs a valid iterator, so the test stops here if the layout has no "Blue".
  ASSERT_NE(blue, layout_->colors.end());
  layout_->colors.erase(blue);
  // Counted after the erase, so before + 1 is the size the list had with the host's own blue in
  // it.
  size_t before = layout_->colors.size();
  int16_t k = Apply({0x42, 0x2A, 2}, Plain()).color;
  EXPECT_EQ(layout_->colors.size(), before + 1);
  ASSERT_NE(ColourNamed("Blue"), nullptr);
  EXPECT_EQ(ColourNamed("Blue")->number, k);
  rgbrec v = Rgb(k);
  EXPECT_EQ(v.red, 0);
  EXPECT_EQ(v.green, 0);
  EXPECT_EQ(v.blue, 0xFFFF);
  EXPECT_EQ(Apply({0x42, 0x2A, 2}, Plain()).color, k);
  EXPECT_EQ(layout_->colors.size(), before + 1);
}

// A colour made for a sprmCCv gets the host's second flag and is a process
// colour; the document's own colours keep their flags.
TEST_F(WordProperties, TwentyFourBitColoursAreNamedAndWinOverIco) {
  // `made` marks the rows whose colour is not in the new layout and has to be added by the
  // decoder. The rows for Red and Black must come back as the document's own entries.
  struct Case {
    uint8_t r, g, b;
    const char* name;
    bool made;
  } cases[] = {{255, 0, 0, "Red", false},           {0, 0, 0, "Black", false},
               {0, 0, 128, "Dark Blue", true},      {128, 128, 128, "Gray 50%", true},
               {18, 52, 86, "Word RGB(18,52,86)", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // sprmCCv, then a sprmCIco the named colour overrides.
    int16_t k = Apply({0x70, 0x68, c.r, c.g, c.b, 0, 0x42, 0x2A, 7}, Plain()).color;
    const vfhost::Color* named = ColourNamed(c.name);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->number, k);
    EXPECT_EQ(named->flag2, c.made);
    EXPECT_FALSE(named->spot);
    rgbrec v = Rgb(k);
    // An operand byte becomes the high byte of a 16-bit component: 18 is 0x12 and gives 0x1200.
    // Just this row is checked, as the named colours take the components stored with their name:
    // 128 in "Dark Blue" becomes 0x7FFF, not 0x8000.
    if (c.r == 18) {
      EXPECT_EQ(v.red, 0x1200);
      EXPECT_EQ(v.green, 0x3400);
      EXPECT_EQ(v.blue, 0x5600);
    }
  }
  Str255 name;
  // A value that matches no Word colour gives false, so the caller has to name it some other way.
  EXPECT_FALSE(IsWordNamedColor(1, 2, 3, name));
}

TEST_F(WordProperties, ColoursOutAsIcoAndTwentyFourBits) {
  uint8_t chpx[64];
  // Writes one run in the given colour and returns its ico, or -1 when the CHPX is too short to
  // hold one. The bytes are the length, the two of sprmCIco, its operand, and then the six of a
  // sprmCCv when there is one.
  auto ico = [&](int16_t colour, Bytes* cv) {
    txtattrib base = Plain(), run = Plain();
    // The base must differ from the run or no colour sprm is written at all. Colour 1 is therefore
    // compared with 0, and the others with 1.
    base.color = colour == 1 ? 0 : 1;
    run.color = colour;
    int32_t n = makecharexceptions(&run, &base, -1, 0, 0, false, chpx);
    EXPECT_GE(n, 4);
    if (n < 4) return -1;
    EXPECT_EQ(Get16(Bytes(chpx + 1, chpx + 3), 0), 0x2A42);
    if (cv) {
      cv->clear();
      // 10 is 4 bytes up to the ico and 6 of sprmCCv. With fewer the vector stays empty, which is
      // how the callers see that no 24-bit value was written.
      if (n >= 10) cv->assign(chpx + 4, chpx + 10);
    }
    return int(chpx[3]);
  };
  // The inverse of the ico table in the decoding test, indexed by host colour: ico 3 was read as
  // host colour 5, so host[5] is 3.
  const int host[8] = {8, 1, 6, 4, 2, 3, 5, 7};
  for (int16_t k = 0; k < 8; ++k) EXPECT_EQ(ico(k, nullptr), host[k]) << k;
  const char* darks[] = {"Dark Blue", "Teal", "Dark Green", "Violet", "Dark Red", "Dark Yellow", "Gray 50%", "Gray 25%"};
  for (int k = 0; k < 8; ++k) {
    Bytes cv;
    // By their components 1, 2, 3 these colours would all be ico 15, being almost black. Getting 9
    // + k shows that the name decides before the value does.
    EXPECT_EQ(ico(NewColour(darks[k], 1, 2, 3), &cv), 9 + k) << darks[k];
    EXPECT_TRUE(cv.empty()) << "a Word colour needs no sprmCCv";
  }
  Bytes cv;
  EXPECT_EQ(ico(NewColour("Ink", 0, 0, 0), &cv), 15);
  EXPECT_EQ(cv, (Bytes{0x70, 0x68, 0, 0, 0, 0})) << "ico 15 and the colour's own value";
  // No component is below 0xA000, so the entry is 0 and the ico 16. The sprm keeps the high byte
  // of each component, 0xF500 going out as 0xF5.
  EXPECT_EQ(ico(NewColour("Beige", 0xF500, 0xF500, 0xDC00), &cv), 16);
  EXPECT_EQ(cv, (Bytes{0x70, 0x68, 0xF5, 0xF5, 0xDC, 0}));
}

TEST_F(WordProperties, TheETableOfTwentyFourBitColours) {
  struct Case {
    uint16_t r, g, b;
    uint8_t want;
  } cases[] = {
      // The entry is 4 x (largest dark) + 2 x (middle dark) + (smallest dark),
      // dark meaning below 0xA000; an entry above 9 less 9.
      {0xFFFF, 0xC000, 0xB000, 16},  // red, green: 0 (25)
      {0xFFFF, 0xC000, 0x1000, 7},   // 1
      {0xFFFF, 0x1000, 0x0800, 6},   // 3
      {0xFFFF, 0x1000, 0x1000, 6},   // equal smaller ones: green is the middle
      {0x9000, 0x8000, 0x1000, 13},  // 7 (22)
      {0xFFFF, 0x1000, 0xC000, 5},   // red, blue: 1
      {0x9000, 0x1000, 0x8000, 13},  // 7 (22)
      {0xC000, 0xFFFF, 0x1000, 7},   // green, red: 1
      {0x1000, 0xFFFF, 0x0800, 4},   // 3
      {0x2000, 0x9000, 0x1000, 11},  // 7 (20)
      {0x1000, 0xFFFF, 0xC000, 3},   // green, blue: 1
      {0x1000, 0x9000, 0x8000, 11},  // 7 (20)
      {0xC000, 0x1000, 0xFFFF, 5},   // blue, red: 1
      {0x2000, 0x1000, 0x9000, 9},   // 7 (18)
      {0x1000, 0xC000, 0xFFFF, 3},   // blue, green: 1
      {0x0800, 0x1000, 0xFFFF, 2},   // 3
      {0x9000, 0x9000, 0x9000, 13},  // equal: red largest, green middle
      {4, 4, 4, 15},                 // an average of at most 4
      {0, 0, 13, 15},
      {0, 0, 15, 9},                 // an average of 5: blue, red, all dark
      {0xFFFF, 0xFFFF, 0xFFFF, 16},
  };
  // Traced for 0xFFFF, 0x1000, 0x0800: red is largest and light, 0; green is middle and dark, 2;
  // blue is smallest and dark, 1. Entry 3 of the red, green order is ico 6. With 0, 0, 13 the
  // average is 13 / 3 = 4, so the table is not consulted and the answer is 15.
  for (const Case& c : cases) EXPECT_EQ(WordIcoForRGB(c.r, c.g, c.b), c.want) << c.r << " " << c.g << " " << c.b;
}

TEST_F(WordProperties, EveryRowOfBothLanguageTables) {
  // The two tables are not inverses. 3 and 70 both go out as 0x0407, which comes back as 3, while
  // 0x0809 and 0x0C09 both come in as 2. A change to one row therefore needs a look at both
  // directions.
  const int16_t to[][2] = {{0, 0x0409},  {1, 0x040C},  {2, 0x0809},  {3, 0x0407},  {70, 0x0407}, {4, 0x0410},
                           {5, 0x0413},  {7, 0x041D},  {8, 0x040A},  {9, 0x0406},  {10, 0x0416}, {12, 0x0414},
                           {17, 0x040B}, {19, 0x0807}, {20, 0x0408}, {24, 0x041F}, {42, 0x0415}, {43, 0x040E},
                           {49, 0x0419}, {56, 0x0405}, {72, 0x0402}, {73, 0x0418}, {65, 0x0409}, {6, 0x0409}};
  for (auto& r : to) EXPECT_EQ(convertLangToMS(&r[0]), r[1]) << r[0];
  const int16_t from[][2] = {{0x0409, 0}, {0x0807, 19}, {0x0402, 72}, {0x0405, 56}, {0x0406, 9},  {0x0407, 3},
                             {0x0408, 20}, {0x0809, 2},  {0x040A, 8},  {0x040B, 17}, {0x040C, 1},  {0x040E, 43},
                             {0x0410, 4},  {0x0413, 5},  {0x0414, 12}, {0x0415, 42}, {0x0416, 10}, {0x0418, 73},
                             {0x0419, 49}, {0x041A, 65}, {0x041D, 7},  {0x041F, 24}, {0x0C09, 2},  {0x0411, 0}};
  for (auto& r : from) EXPECT_EQ(convertLangFromMS(r[0]), r[1]) << std::hex << r[0];
  // convertLangToMS takes a pointer, hence the variable. Croatian does not survive a round trip:
  // 0x041A comes in as 65, and 65 goes out as 0x0409.
  int16_t croatian = convertLangFromMS(0x041A);
  EXPECT_EQ(convertLangToMS(&croatian), 0x0409);
}

TEST_F(WordProperties, ARunThatDiffersOnlyByLanguageStillGetsAChpx) {
  txtattrib a = Plain(), base = Plain();
  uint8_t chpx[64];
  // The attributes are equal, so the language in the fourth argument, written because the flag is
  // true, is the sole content. Region 49 is 0x0419 and is written twice, under 0x486D and 0x4873.
  int32_t n = makecharexceptions(&a, &base, -1, 49, 0, true, chpx);
  EXPECT_EQ(Bytes(chpx, chpx + n), (Bytes{8, 0x6D, 0x48, 0x19, 0x04, 0x73, 0x48, 0x19, 0x04}));
  // Without the flag the result is 0, not 1: an empty difference does not even get its length
  // byte.
  EXPECT_EQ(makecharexceptions(&a, &base, -1, 49, 0, false, chpx), 0) << "no CHPX without a difference";
}

TEST_F(WordProperties, CharacterDifferencesAsSprms) {
  txtattrib base = Plain(), run = Plain();
  // Bold, underline and superscript on the run against italic alone in the base. The writer must
  // turn three bits on and one off.
  run.face = 0x0001 | 0x0004 | 0x0020;
  base.face = 0x0002;
  run.size = 9 << 16;
  uint8_t chpx[64];
  // 17 is the character style and 3 the lines of a drop cap, which multiply the size: 9 points x 2
  // half-points x 3 = 54. The leading 20 is 4 + 3 + 3 + 3 + 4 + 3 bytes of sprms. The comparison
  // is byte for byte, so the order in which the sprms are written counts as well.
  int32_t n = makecharexceptions(&run, &base, 17, 0, 3, false, chpx);
  EXPECT_EQ(Bytes(chpx, chpx + n), (Bytes{20, 0x30, 0x4A, 17, 0,  // sprmCIstd
                                          0x35, 0x08, 1, 0x36, 0x08, 0,  // bold on, italic off
                                          0x3E, 0x2A, 1,                 // underline
                                          0x43, 0x4A, 54, 0,             // 9 pt x 3 lines, half-points
                                          0x48, 0x2A, 1}));              // superscript
}

TEST_F(WordProperties, NoteNumbersInRomanNumerals) {
  struct Case {
    int32_t n;
    const char* want;
  } cases[] = {{1, "i"},   {4, "iv"},  {9, "ix"},  {14, "xiv"}, {40, "xl"},
               {90, "xc"}, {400, "cd"}, {900, "cm"}, {1999, "mcmxcix"}};
  // The rows cover the subtractive forms, where a smaller numeral stands before a larger one. 1999
  // chains three of them: m, then cm for 900, xc for 90 and ix for 9.
  for (const Case& c : cases) {
    // A Pascal string: s[0] holds the length and the characters start at s + 1. 256 bytes hold the
    // longest string such a length byte can state.
    uint8_t s[256];
    makeendnotestring(c.n, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), c.want) << c.n;
  }
}

TEST_F(WordProperties, ParagraphSprmsIntoParagraphAttributes) {
  Bytes sprms = {0x03, 0x24, 1,              // centred
                 0x05, 0x24, 1,              // keep lines
                 0x06, 0x24, 1,              // keep with next
                 0x0F, 0x84, 0x68, 0x01,     // left 360 twips
                 0x0E, 0x84, 0x38, 0xFF,     // right -200: 0
                 0x11, 0x84, 0x10, 0xFE,     // first -496 twips: at least -18 pt
                 0x12, 0x64, 0x10, 0xFF, 1, 0,  // dyaLine -240: 12 pt
                 0x13, 0xA4, 120, 0,         // before 6 pt
                 0x14, 0xA4, 60, 0,          // after 3 pt
                 0x09, 0x24, 2,              // rule below
                 0x08, 0x24, 2,              // of line type 2
                 0x16, 0x24, 1, 0x17, 0x24, 1,
                 0x2C, 0x44, 0x19, 0};       // drop cap: fdct 1, 3 lines
  Bytes l = List(sprms);
  paraattrib p{};
  uint8_t table = 0;
  makeparastyle(l.data(), &p, nullptr, nullptr, false, &table);
  EXPECT_EQ(p.align, 1);
  EXPECT_EQ(p.paraflags & 0x98, 0x98);
  // Twips are twentieths of a point: 0x0168 is 360, and 360 / 20 = 18.
  EXPECT_EQ(p.leftindent, 18 << 16);
  EXPECT_EQ(p.rightindent, 0);
  // 0xFE10 is -496 twips, -24.8 points, which is held at -18. That is also the size of the left
  // indent in this list.
  EXPECT_EQ(p.firstindent, -(18 << 16));
  // 0xFF10 is -240 as a signed word. The sign is not part of the distance, so the leading is 240 /
  // 20 = 12 points.
  EXPECT_EQ(p.leading, 12 << 16);
  EXPECT_EQ(p.spacebefore, 6 << 16);
  EXPECT_EQ(p.spaceafter, 3 << 16);
  EXPECT_EQ(p.paraflags & 0x02, 0x02);
  EXPECT_EQ(p.paraflags2 & 0x20, 0x20);
  EXPECT_EQ(p.rulebelow.width, 4 << 16);
  EXPECT_EQ(p.rulebelow.style, 128);
  // The two sprms 0x2416 and 0x2417 are reported through the last argument and not in the
  // paragraph record.
  EXPECT_EQ(table, kInTable | kTableRowEnd);
  // The operand 0x19 is 25: the low three bits give the type, 1, and 25 >> 3 gives 3 lines.
  EXPECT_EQ(p.dropcaplines, 3);
  EXPECT_EQ(p.dropcapchars, 1);
  EXPECT_TRUE(hasdropcap);

  // Back, against an empty style: the same sprms where the writer has them.
  paraattrib style{};
  uint8_t papx[128];
  // The null pointers with a count of 0 are the tab lists of the paragraph and the style, so no
  // tab sprm comes out. The 3 is the style index that leads the PAPX.
  int32_t n = makeparaexceptions(&p, &style, nullptr, 0, nullptr, 0, 3, papx);
  Bytes got(papx, papx + n);
  EXPECT_EQ(Get16(got, 0), 3) << "the style index first";
  // Looks for a sprm at any offset of the PAPX, so the checks below hold no matter in which order
  // the sprms are written or what stands between them.
  auto has = [&](Bytes s) { return std::search(got.begin(), got.end(), s.begin(), s.end()) != got.end(); };
  EXPECT_TRUE(has({0x03, 0x24, 1}));
  EXPECT_TRUE(has({0x0F, 0x84, 0x68, 0x01}));
  // What goes out is the limited indent, not the -496 twips that were read: -18 points x 20 = -360
  // = 0xFE98.
  EXPECT_TRUE(has({0x11, 0x84, 0x98, 0xFE}));
  EXPECT_TRUE(has({0x12, 0x64, 0x10, 0xFF, 0, 0}));
  EXPECT_TRUE(has({0x09, 0x24, 2, 0x08, 0x24, 0}));
  // The drop cap is packed again as 1 | 3 << 3 = 0x19, the operand it was read from.
  EXPECT_TRUE(has({0x23, 0x24, 2, 0x2C, 0x44, 0x19, 0}));
}

TEST_F(WordProperties, TabsInWithTheirLeadersAndOutAsDescriptors) {
  // Six added tabs: leaders 0-4 and a bar tab; then a list deleting one.
  Bytes add = {0x0D, 0xC6, 20, 0, 6};
  // Positions in twips, a half inch apart at first. The operand's count of 20 covers the number of
  // deletions, the number of additions, 12 bytes of positions and 6 descriptor bytes.
  const int16_t at[6] = {720, 1440, 2160, 2880, 3600, 4320};
  // A descriptor holds the alignment in its low three bits and the leader in the next three.
  // Leader 4 has no fill character of its own and decodes to a space, and the bar tab, alignment
  // 4, to kind 0.
  const uint8_t tbd[6] = {0 << 3 | 0, 1 << 3 | 1, 2 << 3 | 2, 3 << 3 | 3, 4 << 3 | 0, 0 << 3 | 4};
  for (int16_t a : at) add.push_back(uint8_t(a)), add.push_back(uint8_t(a >> 8));
  for (uint8_t t : tbd) add.push_back(t);
  Bytes l = List(add);
  paraattrib p{};
  Handle tabs = nullptr;
  uint16_t n = 0;
  makeparastyle(l.data(), &p, &n, &tabs, false, nullptr);
  // An ASSERT, because the handle is dereferenced right after it and would be null if no tab had
  // been decoded.
  ASSERT_EQ(n, 6);
  auto* t = reinterpret_cast<tabentry*>(*tabs);
  const uint8_t kind[6] = {0, 1, 2, 3, 0, 0};
  const uint16_t fill[6] = {' ', '.', '-', '_', ' ', ' '};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t[k].kind, kind[k]);
    // Only the decimal tab, alignment 3, has an alignment character.
    EXPECT_EQ(t[k].alignchar, k == 3 ? 1 : 0);
    EXPECT_EQ(t[k].fill, fill[k]);
    // 720 twips are 36 points, and the fourth tab at 2880 is 144 = 36 x 4.
    EXPECT_EQ(t[k].position, (36 * (k + 1)) << 16);
  }
  // A copy, since `t` points into the handle's block. makeparastyle gets that handle again further
  // down and may change or move the block.
  std::vector<tabentry> style(t, t + 6);

  // Out: against the same tabs nothing; a changed one is deleted and added.
  uint8_t buf[256];
  EXPECT_EQ(maketabexceptions(style.data(), 6, style.data(), 6, buf), 0);
  std::vector<tabentry> run = style;
  run[1].fill = '_';
  // Two changes now: the tab at 1440 has another leader, and the one at 4320 is gone from the run
  // but still in the style.
  run.erase(run.begin() + 5);
  int32_t len = maketabexceptions(run.data(), 5, style.data(), 6, buf);
  // The count 7 is 1 + 2 for the deletion and 1 + 2 + 1 for the addition. 0x10E0 is 4320, the tab
  // that was removed; 0x05A0 is 1440, which is listed as an addition only, with its new
  // descriptor.
  EXPECT_EQ(Bytes(buf, buf + len), (Bytes{0x0D, 0xC6, 7, 1, 0xE0, 0x10, 1, 0xA0, 0x05, (3 * 8 + 1) | 0x40}));

  Bytes del = List({0x0D, 0xC6, 4, 1, 0xA0, 0x05, 0});
  // The count and the handle are input as well as output. The six tabs from the first call are
  // passed back in, and the list takes the one at 1440 out of them. The handle is the caller's to
  // dispose of.
  makeparastyle(del.data(), &p, &n, &tabs, false, nullptr);
  EXPECT_EQ(n, 5);
  DisposeHandle(tabs);
}

TEST_F(WordProperties, TheBuiltInFontsAndTheNextOne) {
  BuildFontTable();
  ASSERT_NE(hndlfonttable, nullptr);
  Bytes t(*hndlfonttable, *hndlfonttable + GetHandleSize(hndlfonttable));
  // Read as 32 bits, this covers the 16-bit count and the zero word behind it. The entries follow
  // directly at offset 4.
  EXPECT_EQ(Get32(t, 0), 3u);
  struct Ffn {
    std::string name;
    uint8_t flags;
    Bytes panose;
  } want[] = {{"Times New Roman", 0x16, {2, 2, 6, 3, 5, 4, 5, 2, 3, 4}},
              {"Symbol", 0x16, {5, 5, 1, 2, 1, 7, 6, 2, 5, 7}},
              {"Arial", 0x26, {2, 0x0B, 6, 4, 2, 2, 2, 2, 2, 4}}};
  const Bytes text = {0x87, 0x7A, 0, 0x20, 0, 0, 0, 0x80, 8, 0, 0, 0, 0, 0, 0, 0, 0xFF, 1, 0, 0, 0, 0, 0, 0};
  Bytes symbol(24, 0);
  symbol[7] = 0x10;
  symbol[19] = 0x80;
  size_t at = 4;
  for (const Ffn& f : want) {
    SCOPED_TRACE(f.name);
    ASSERT_LT(at, t.size());
    // An entry's first byte is its length without that byte itself, hence the + 1 here.
    Bytes ffn(t.begin() + long(at), t.begin() + long(at) + t[at] + 1);
    // 41 is the 39 fixed bytes after the length byte plus the two of the name's terminator.
    // "Arial" gives 5 x 2 + 41 = 51.
    ASSERT_EQ(ffn[0], f.name.size() * 2 + 41);
    Bytes expect = {uint8_t(f.name.size() * 2 + 41), f.flags, 0x90, 0x01, 0, 0};
    expect.insert(expect.end(), f.panose.begin(), f.panose.end());
    const Bytes& sig = f.name == "Symbol" ? symbol : text;
    expect.insert(expect.end(), sig.begin(), sig.end());
    for (char c : f.name) expect.push_back(uint8_t(c)), expect.push_back(0);
    expect.push_back(0);
    expect.push_back(0);
    EXPECT_EQ(ffn, expect);
    at += ffn.size();
  }
  EXPECT_EQ(at, t.size());
  EXPECT_EQ(FindWordFontId(23), 1) << "Symbol";
  // A lookup adds to the table. 21 is not among the three built-in fonts and takes index 3, 22
  // takes 4, and asking for 21 again finds the entry without adding another.
  EXPECT_EQ(FindWordFontId(21), 3) << "Helvetica: the first other font";
  EXPECT_EQ(FindWordFontId(22), 4);
  EXPECT_EQ(FindWordFontId(21), 3);
  // The three built-in fonts and the two added by the lookups above.
  EXPECT_EQ(numberoffonts, 5);
}

TEST_F(WordProperties, FontsOfTheFileAreFoundOrEnteredAsMissing) {
  // An SttbfFfn of "Times", a font the machine lacks, and "Symbol".
  Bytes sttbf(4, 0);
  Put16(sttbf, 0, 3);
  for (std::string name : {"Times", "Nowhere Sans", "Symbol"}) {
    // The fixed part of an entry is 40 bytes with its length byte, and the 16-bit name begins
    // after it.
    Bytes f(40, 0);
    f[0] = uint8_t(name.size() * 2 + 41);
    // Byte 4 is the character set, where 2 means a symbol font.
    f[4] = name == "Symbol" ? 2 : 0;
    for (char c : name) f.push_back(uint8_t(c)), f.push_back(0);
    f.push_back(0);
    f.push_back(0);
    sttbf.insert(sttbf.end(), f.begin(), f.end());
  }
  DocBuilder d;
  d.Text("x\r");
  // 274 is the FIB offset of the pair that locates the font table in the table stream.
  d.TableItem(274, sttbf);
  MakeFile("fonts.doc", {{"WordDocument", d.main}, {"1Table", d.table}});
  int32_t length = 0;
  // The order matters: the file is opened first, then the FIB is read for the place of the font
  // table, and only then can a font index be resolved.
  ASSERT_EQ(initmsoftwrd(Open(Documents() + "/fonts.doc"), 0, &length), 0);
  ASSERT_EQ(decipherFIB(), 0);

  EXPECT_EQ(wordfontofftc(0), 20);
  EXPECT_EQ(wordfontofftc(7), 20) << "past the table: the first font";
  EXPECT_FALSE(missingfont);
  // A font the host lacks gets a negative number, so it cannot be mistaken for an installed one.
  // The flag is checked before and after, which pins its change to this call.
  int16_t missing = wordfontofftc(1);
  EXPECT_EQ(missing, -2);
  EXPECT_TRUE(missingfont);
  EXPECT_EQ(wordfontofftc(1), -2) << "found in the document's list the second time";
  Handle list = nullptr;
  ad::adfont_771(&list);
  ASSERT_NE(list, nullptr);
  int16_t font = 0;
  Str255 name;
  CopyCStringToPascal("Nowhere Sans", name);
  // The missing font was entered in the document's own list under its name, and the lookup there
  // gives the same -2.
  EXPECT_TRUE(ad::adfont_775(&font, name, int16_t(3), list));
  EXPECT_EQ(font, -2);
  // Cleared first, so the check at the end shows that resolving the symbol font is what sets it.
  readingSymbolChars = 0;
  EXPECT_EQ(wordfontofftc(2), 23);
  EXPECT_TRUE(readingSymbolChars);
}

// An STD as Word writes it: its length, the 10-byte base, the name and the
// UPXs at even offsets.
Bytes Std(uint16_t sti, uint16_t sgc, uint16_t base, uint16_t next, const std::string& name,
          const std::vector<Bytes>& upxs) {
  Bytes b;
  Put16(b, 0, sti);
  // Two fields share the word: the kind in the low 4 bits and the base's istd in the upper 12,
  // where 4095 means no base. Normal gets 1 | 4095 << 4 = 0xFFF1. The next word packs the number
  // of UPXs and the next style the same way.
  Put16(b, 2, sgc | base << 4);
  Put16(b, 4, uint32_t(upxs.size()) | next << 4);
  Put16(b, 6, 0);
  Put16(b, 8, 0);
  Put16(b, b.size(), uint32_t(name.size()));
  for (char c : name) Put16(b, b.size(), uint8_t(c));
  Put16(b, b.size(), 0);
  for (const Bytes& u : upxs) {
    // Evenness is measured from the start of the body without its length word. As that word is two
    // bytes long, the parity is the same when it is put in front.
    if (b.size() & 1) b.push_back(0);
    Put16(b, b.size(), uint32_t(u.size()));
    b.insert(b.end(), u.begin(), u.end());
  }
  if (b.size() & 1) b.push_back(0);
  Bytes out;
  // The length leaves out its own two bytes but counts the final padding, so a reader that adds
  // length + 2 lands on the next STD.
  Put16(out, 0, uint32_t(b.size()));
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Puts the stub style manager in place of the host's for the length of a test. The filter reaches
// it through the global SM_funchndl, as the tests do through SM_slot.
class WordStyles : public WordProperties {
 protected:
  void SetUp() override {
    WordProperties::SetUp();
    ASSERT_EQ(SM_STUB_filltable(&stub_), 0);
    // The handle is swapped before the two calls below, because SM_slot finds its functions
    // through it.
    saved_ = SM_funchndl;
    SM_funchndl = stub_;
    SM_slot<SM_registerad_fn>(SM_registerad)(PLUGINID_WORD, false, 0, false);
    SM_slot<SM_InitStyleManager_fn>(SM_InitStyleManager)(PLUGINID_WORD);
  }
  void TearDown() override {
    // The reverse of SetUp, and the order is needed: the manager is shut down through the stub's
    // own table, so the old handle can come back only afterwards, and the stub is disposed of
    // last.
    SM_slot<SM_DeinitStyleManager_fn>(SM_DeinitStyleManager)(PLUGINID_WORD);
    clearw8styles();
    SM_funchndl = saved_;
    DisposeHandle(stub_);
    WordProperties::TearDown();
  }
  // A document whose table stream holds this STSH (and an FFN table of one font).
  void ReadSheet(const std::vector<Bytes>& stds) {
    Bytes stsh;
    // 18 is the length of the header that follows this word, so the first STD starts at 2 + 18 =
    // 20. The number of STDs and the 10-byte size of their base come next.
    Put16(stsh, 0, 18);
    Put16(stsh, 2, uint32_t(stds.size()));
    Put16(stsh, 4, 10);
    stsh.resize(20);
    for (const Bytes& s : stds) stsh.insert(stsh.end(), s.begin(), s.end());
    Bytes sttbf(4, 0);
    Put16(sttbf, 0, 1);
    Bytes f(40, 0);
    f[0] = 5 * 2 + 41;
    for (char c : std::string("Times")) f.push_back(uint8_t(c)), f.push_back(0);
    f.push_back(0);
    f.push_back(0);
    sttbf.insert(sttbf.end(), f.begin(), f.end());
    DocBuilder d;
    d.Text("x\r");
    d.TableItem(162, stsh);
    d.TableItem(274, sttbf);
    MakeFile("styles.doc", {{"WordDocument", d.main}, {"1Table", d.table}});
    int32_t length = 0;
    // The ASSERTs in this helper leave the helper alone and not the test, so a test goes on after
    // a failed read and reports further errors.
    ASSERT_EQ(initmsoftwrd(Open(Documents() + "/styles.doc"), 0, &length), 0);
    ASSERT_EQ(decipherFIB(), 0);
    ASSERT_EQ(getwrdstyles(), 0);
  }
  parastylerec Para(int16_t istd) {
    parastylerec r{};
    // The third argument picks the kind, true for paragraph styles and false for character styles,
    // and must match the record passed.
    EXPECT_EQ(SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(istd, &r, true), 0) << istd;
    return r;
  }
  Handle stub_ = nullptr, saved_ = nullptr;
};

TEST_F(WordStyles, TheFilesStylesWithTheirBasesAndDefaults) {
  // A paragraph's UPX starts with two bytes of istd before its sprms, while a character's has the
  // sprms alone.
  const Bytes bold = {0x35, 0x08, 1}, centred = {0, 0, 0x03, 0x24, 1};
  ReadSheet({Std(0, 1, 4095, 0, "Normal", {{0, 0}, {}}),
             Std(4094, 1, 0, 1, "Centred", {centred, bold}),
             Std(4094, 1, 40, 0, "Orphan", {{2, 0}, {}}),        // based on a style the sheet lacks
             Std(4094, 1, 4, 0, "Loop A", {{3, 0}, bold}),      // a cycle of bases
             Std(4094, 1, 3, 0, "Loop B", {{4, 0}, {}}),
             Std(4094, 2, 4095, 5, "Emphasis", {{0x36, 0x08, 1}}),
             Bytes{0, 0}});
  // The empty STD counts as well, since an istd is a position in the sheet and the gaps must keep
  // theirs.
  EXPECT_EQ(numstds, 7);
  parastylerec normal = Para(0);
  EXPECT_STREQ(reinterpret_cast<char*>(normal.head.name), "Normal");
  EXPECT_EQ(normal.head.basedon, int16_t(0x8003));
  EXPECT_EQ(normal.head.nextstyle, int16_t(0x8003));
  EXPECT_EQ(normal.charstyle, -2);
  // Normal's STD has no sprm at all, so what is read here comes from the defaults.
  EXPECT_EQ(normal.attributes.size, 10 << 16) << "the Word default text";
  EXPECT_EQ(normal.attributes.font, 20) << "the sheet's default font, Times";
  EXPECT_EQ(normal.paragraph.tabindex, -1);
  EXPECT_EQ(normal.paragraph.host2, 2);

  parastylerec centredStyle = Para(1);
  EXPECT_EQ(centredStyle.head.basedon, 0);
  // A next style appears as 0x8003 plus its istd: Normal, 0, names itself as 0x8003, and this one,
  // 1, as 0x8004.
  EXPECT_EQ(centredStyle.head.nextstyle, int16_t(0x8004)) << "next is itself";
  EXPECT_EQ(centredStyle.paragraph.align, 1);
  EXPECT_EQ(centredStyle.attributes.face, 0x0001);

  parastylerec orphan = Para(2);
  // Base 40 is past the sheet's seven entries. The style is still made, from the defaults and its
  // own empty lists.
  EXPECT_EQ(orphan.paragraph.align, 0);
  EXPECT_EQ(orphan.attributes.size, 10 << 16);
  EXPECT_EQ(orphan.head.nextstyle, int16_t(0x8003));
  // Each of the two names the other as its base. The search for a base has to end by itself, and
  // both styles then stand on the 10-point default.
  for (int16_t k : {3, 4}) {
    parastylerec r = Para(k);
    EXPECT_EQ(r.attributes.size, 10 << 16) << k;
  }
  txtstylerec emphasis{};
  ASSERT_EQ(SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(5, &emphasis, false), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(emphasis.head.name), "Emphasis");
  EXPECT_EQ(emphasis.attributes.face, 0x0002);
  EXPECT_EQ(emphasis.head.hostflags & 0x04, 0x04);
  EXPECT_EQ(SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(6, nullptr, true), 3) << "an empty STD makes no style";

  // The built-in numbers and the note marks they give.
  int32_t bytes = 0;
  const uint8_t* first = firstSTD(&bytes);
  EXPECT_EQ(istd2sti(0, first, bytes, numstds), 0);
  EXPECT_EQ(istd2sti(1, first, bytes, numstds), 4094);
  // Two kinds of failure are told apart: -1 for an istd in the sheet whose STD is empty, and -69
  // for one outside 0 to 6.
  EXPECT_EQ(istd2sti(6, first, bytes, numstds), -1);
  EXPECT_EQ(istd2sti(7, first, bytes, numstds), -69);
  EXPECT_EQ(istd2sti(-1, first, bytes, numstds), -69);
}

TEST_F(WordStyles, TheAppendStepHandsOverTheDocumentsStyles) {
  // The notes fixture holds character styles for its note marks.
  std::string path = Documents() + "/notes.doc";
  std::filesystem::copy_file(std::string(WORD_FIXTURES) + "/notes.doc", path);
  adappendrec r{};
  r.fileref = Open(path);
  ASSERT_EQ(append_callback(&r), 0);
  ASSERT_NE(r.parastyles, nullptr);
  ASSERT_NE(r.charstyles, nullptr);
  // The length is bounded by 63 characters, so a name that fills its field without a terminator is
  // not read past its end.
  auto name = [](const stylehead& h) {
    return std::string(reinterpret_cast<const char*>(h.name), strnlen(reinterpret_cast<const char*>(h.name), 63));
  };
  std::vector<std::string> paras;
  auto* p = reinterpret_cast<parastylerec*>(*r.parastyles);
  // The handle is a plain array of records with no count, so its size divided by the record size
  // gives the number.
  for (Size k = 0; k < GetHandleSize(r.parastyles) / Size(sizeof(parastylerec)); ++k) paras.push_back(name(p[k].head));
  EXPECT_NE(std::find(paras.begin(), paras.end(), "Normal"), paras.end());
  EXPECT_NE(std::find(paras.begin(), paras.end(), "Footnote"), paras.end());
  std::vector<std::string> chars;
  auto* c = reinterpret_cast<txtstylerec*>(*r.charstyles);
  for (Size k = 0; k < GetHandleSize(r.charstyles) / Size(sizeof(txtstylerec)); ++k) chars.push_back(name(c[k].head));
  // The whole list is compared here, order included, while for the paragraph styles the presence
  // of two names is enough.
  EXPECT_EQ(chars, (std::vector<std::string>{"Footnote Characters", "Footnote Anchor", "Endnote Characters",
                                             "Endnote Anchor"}));
  // The lists stay the filter's until its next append or its take-down.
  releaseappendedstyles();
}

TEST_F(WordStyles, AnExportWithOnlyNormalWritesSixteenStds) {
  // initializeSTSH builds the fixed entries and updateSTSH then brings in the host's styles.
  // Normal already holds istd 0, so the call adds nothing and the count stays 16.
  initializeSTSH();
  updateSTSH(0, 1);
  ASSERT_EQ(fserr, 0);
  Bytes b(*hndlSTSH, *hndlSTSH + GetHandleSize(hndlSTSH));
  EXPECT_EQ(Get16(b, 0), 18);
  EXPECT_EQ(Get16(b, 2), 16) << "cstd";
  EXPECT_EQ(Get16(b, 4), 10);
  EXPECT_EQ(Get16(b, 6), 1);
  EXPECT_EQ(Get16(b, 8), 91);
  EXPECT_EQ(Get16(b, 10), 15);
  EXPECT_EQ(Get16(b, 12), 2);
  EXPECT_EQ(Get16(b, 14), 0) << "Times New Roman";
  size_t at = 20;
  for (int istd = 0; istd < 16; ++istd) {
    SCOPED_TRACE(istd);
    ASSERT_LE(at + 2, b.size());
    // The walk goes by the stored lengths alone. An unused entry is just a zero length word of two
    // bytes, and one wrong length would put every later check out of step.
    uint16_t cb = Get16(b, at);
    if (istd == 0 || istd == 10) {
      ASSERT_GE(cb, 10);
      EXPECT_EQ(Get16(b, at + 2) & 0x0FFF, istd == 0 ? 0 : 65);
      EXPECT_EQ(Get16(b, at + 2) & 0x4000, 0x4000) << "fHasUpe";
      EXPECT_EQ(Get16(b, at + 4) & 0x0F, istd == 0 ? 1 : 2);
      EXPECT_EQ(Get16(b, at + 4) >> 4, 4095);
      // A paragraph style has two UPXs, a PAPX and a CHPX, and a character style one.
      EXPECT_EQ(Get16(b, at + 6) & 0x0F, istd == 0 ? 2 : 1);
      EXPECT_EQ(Get16(b, at + 6) >> 4, istd == 0 ? 0 : 10);
      EXPECT_EQ(Get16(b, at + 8), cb) << "bchUpe";
      std::string name = istd == 0 ? "Normal" : "Default Paragraph Font";
      // The name's length is at 2 + 10 = 12, behind the length word and the base, and its 16-bit
      // characters start at 14.
      EXPECT_EQ(Get16(b, at + 12), name.size());
      for (size_t k = 0; k < name.size(); ++k) EXPECT_EQ(Get16(b, at + 14 + 2 * k), uint8_t(name[k]));
      EXPECT_EQ(Get16(b, at + 14 + 2 * name.size()), 0);
    } else {
      EXPECT_EQ(cb, 0);
    }
    at += 2 + cb;
  }
  EXPECT_EQ(at, b.size());
  // The first argument is the kind, 1 for paragraph and 2 for character, and the second the host's
  // number for the style. No character style 1 has been written, hence the -1 below.
  EXPECT_EQ(getindexofstyle(1, 1), 0);
  EXPECT_EQ(getindexofstyle(2, 1), -1);

  // A user style based on Normal becomes istd 16 with its differences.
  parastylerec heading{};
  std::memcpy(heading.head.name, "Heading", 8);
  heading.head.basedon = 1;
  heading.head.nextstyle = 1;
  heading.attributes.face = 0x0001;
  heading.paragraph.align = 2;
  ASSERT_TRUE(model().addStyle(*layout_, heading));
  // The map from host styles to istds is indexed by the host's number, so it needs an entry for
  // style 2. The -1 marks it as not written yet.
  xparatowstyle.resize(3, -1);
  updateSTSH(0, 2);
  EXPECT_EQ(getindexofstyle(1, 2), 16);
  b.assign(*hndlSTSH, *hndlSTSH + GetHandleSize(hndlSTSH));
  EXPECT_EQ(Get16(b, 2), 17);
  // `at` still holds the end of the sixteen fixed entries, which is where the new STD was
  // appended. The sti 4094 marks a user style.
  EXPECT_EQ(Get16(b, at + 2) & 0x0FFF, 4094);
  EXPECT_EQ(Get16(b, at + 4), 1 | 0 << 4) << "paragraph, based on Normal";
  EXPECT_EQ(Get16(b, at + 6), 2 | 0 << 4) << "next Normal";
}

// istd 0 is Normal in every export: the host's paragraph style of that name
// gives its differences, and without one it holds the Word defaults alone.
TEST_F(WordStyles, IstdZeroIsNormalWithOrWithoutTheHostsStyle) {
  ASSERT_FALSE(layout_->paraStyleSheets.empty());
  parastylerec& host = layout_->paraStyleSheets[0].record;
  ASSERT_STREQ(reinterpret_cast<const char*>(host.head.name), "Normal");
  // The alignment stays set in both rounds. Only the name changes, so in the second round the
  // centring must not reach istd 0.
  host.paragraph.align = 1;
  for (const char* name : {"Normal", "Body"}) {
    SCOPED_TRACE(name);
    // "Body" is shorter than "Normal"; without the clearing, the name would read "Bodyal".
    std::memset(host.head.name, 0, sizeof host.head.name);
    std::memcpy(host.head.name, name, std::strlen(name));
    initializeSTSH();
    ASSERT_EQ(fserr, 0);
    Bytes b(*hndlSTSH, *hndlSTSH + GetHandleSize(hndlSTSH));
    const bool has = std::string(name) == "Normal";
    EXPECT_EQ(normalparaid, has ? 1 : 0);
    EXPECT_EQ(getindexofstyle(1, 1), has ? 0 : -1);
    // istd 0 at 20: its length, the base, "Normal" (6 characters), the UPXs.
    ASSERT_GE(b.size(), 20u + 2 + 26 + 4);
    EXPECT_EQ(Get16(b, 22) & 0x0FFF, 0);
    EXPECT_EQ(Get16(b, 32), 6);
    const size_t papx = 22 + 26;
    EXPECT_EQ(Get16(b, papx + 2), 0) << "the PAPX's istd";
    if (has) {
      // The two bytes of the istd plus the three of the sprm. The other branch has no sprm, so its
      // PAPX is 2 long and the next word is already the CHPX's length.
      EXPECT_EQ(Get16(b, papx), 5) << "istd and sprmPJc";
      EXPECT_EQ(Get16(b, papx + 4), 0x2403);
      EXPECT_EQ(b[papx + 6], 1);
    } else {
      EXPECT_EQ(Get16(b, papx), 2) << "the istd alone: the Word defaults";
      EXPECT_EQ(Get16(b, papx + 4), 0) << "an empty CHPX";
    }
  }
}

// A font of the same family for another script: the family's name with the
// script's part (list 20000: "CE", "CY", "Gr") added, or taken off for Roman.
TEST_F(WordProperties, AFontOfTheFamilyForAnotherScript) {
  struct Row {
    const char* from;
    int16_t script;
    int16_t want;  // -1 none
  } rows[] = {
      {"Times", 0, 20},           {"Times", 7, 19457},      {"Times", 6, 18945},     {"Times", 29, 30721},
      {"Times CY", 0, 20},        {"GrTimes", 0, 20},       {"Times CE", 7, 19457},  {"GrTimes", 29, 30721},
      {"Helvetica CE", 6, 18944}, {"Palatino", 7, -1},      {"Times", 1, -1},        {"Helvetica CY", 7, 19456},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.from) + " for script " + std::to_string(r.script));
    Str255 name;
    name[0] = uint8_t(std::strlen(r.from));
    std::memcpy(name + 1, r.from, name[0]);
    // A value that no lookup gives for an installed font, so the ASSERT below fails if GetFNum
    // does not find the name.
    int16_t font = -7;
    GetFNum(name, &font);
    ASSERT_GT(font, 0);
    // A name that already carries a script's part loses it before the new one is added: "Helvetica
    // CE" leads to the Greek font of Helvetica. The part can also stand in front, as in "GrTimes".
    EXPECT_EQ(GetFontForScript(r.script, font), r.want);
  }
  EXPECT_EQ(GetFontForScript(7, -3), -1) << "a font the host lacks has no family";
}

// A document read through the import steps, piece by piece.
class WordPieces : public WordProperties {
 protected:
  struct Piece {
    std::string text;
    txtattrib attributes;
  };
  // 8-bit text at fcMin with character runs of these lengths and CHPXs
  // (empty: none) and one paragraph run.
  // With `wide` the text is one 16-bit piece (each byte a character).
  std::vector<Piece> Read(const std::string& text, const std::vector<std::pair<int32_t, Bytes>>& runs,
                          bool wide = false) {
    DocBuilder d;
    d.Text(text);
    // The runs are given in characters but the pages below hold byte offsets, so each length is
    // multiplied by this.
    const int32_t width = wide ? 2 : 1;
    if (wide) {
      d.main.resize(1024);
      for (char c : text) Put16(d.main, d.main.size(), uint8_t(c));
      d.Fib(28, uint32_t(d.main.size()));
      // The piece table by hand: the marker 2, the length 16, two character positions of 4 bytes,
      // and one 8-byte descriptor. That descriptor holds the text's offset, 1024, without the bit
      // that would mark the piece as 8-bit.
      Bytes clx = {2};
      Put32(clx, 1, 12 + 4);
      Put32(clx, 5, 0);
      Put32(clx, 9, uint32_t(text.size()));
      Put16(clx, 13, 0);
      Put32(clx, 15, 1024);
      Put16(clx, 19, 0);
      d.TableItem(418, clx);
    }
    Bytes chpx(512, 0);
    // `top` starts at the page's last byte, which holds the run count. CHPXs are stacked downwards
    // from there while the offsets grow upwards from 0.
    int32_t at = 1024, n = int32_t(runs.size()), top = 511;
    for (int32_t k = 0; k < n; ++k) {
      Put32(chpx, size_t(4 * k), uint32_t(at));
      at += width * runs[size_t(k)].first;
      const Bytes& props = runs[size_t(k)].second;
      if (!props.empty()) {
        // A CHPX has to start at an even offset because its index byte stores half of it. For a
        // 3-byte list this is (511 - 3 - 1) & ~1 = 506, stored as 253. A run without properties
        // keeps index 0.
        top = (top - int32_t(props.size()) - 1) & ~1;
        chpx[size_t(top)] = uint8_t(props.size());
        std::copy(props.begin(), props.end(), chpx.begin() + top + 1);
        chpx[size_t(4 * (n + 1) + k)] = uint8_t(top / 2);
      }
    }
    Put32(chpx, size_t(4 * n), uint32_t(at));
    chpx[511] = uint8_t(n);
    Bytes papx(512, 0);
    Put32(papx, 0, 1024);
    Put32(papx, 4, uint32_t(at));
    // The same halving for the paragraph page: the PAPX lies at 480. Its first byte is 0, so the
    // next one gives the length in words, and 1 word is the istd.
    papx[8] = 480 / 2;
    papx[480] = 0;
    papx[481] = 1;  // istd 0 only
    papx[511] = 1;
    int32_t pc = d.Page(chpx), pp = d.Page(papx);
    // A style sheet of Normal alone: property lists are decoded within its length.
    Bytes stsh;
    Put16(stsh, 0, 18);
    Put16(stsh, 2, 1);
    Put16(stsh, 4, 10);
    stsh.resize(20);
    Bytes normal = Std(0, 1, 4095, 0, "Normal", {{0, 0}, {}});
    stsh.insert(stsh.end(), normal.begin(), normal.end());
    // 162 is the FIB offset for the style sheet, as 250 and 258 below are for the tables that map
    // text ranges to the character and paragraph pages.
    d.TableItem(162, stsh);
    d.TableItem(250, DocBuilder::Bte({1024, at}, {pc}));
    d.TableItem(258, DocBuilder::Bte({1024, at}, {pp}));
    std::string name = "pieces" + std::to_string(files_++) + ".doc";
    MakeFile(name, {{"WordDocument", d.main}, {"1Table", d.table}});
    adreadrec r{};
    r.fileref = Open(Documents() + "/" + name);
    // Room for the 256 bytes a piece may have and a little more.
    std::vector<char> buf(272);
    txtattrib a{};
    paraattrib p{};
    r.textbuf = buf.data();
    r.textattr = &a;
    r.paraattr = &p;
    std::vector<Piece> pieces;
    // Init runs once, then each read call refills the buffer and the attributes until the count is
    // 0 or less, and deinit closes. The attributes are overwritten by the next call, so they are
    // copied into the piece at once.
    EXPECT_EQ(inittextread_callback(&r), 0);
    // The bound ends the test if the reader never reports the end of the text.
    for (int guard = 0; guard < 100; ++guard) {
      EXPECT_EQ(readstuff_callback(&r), 0);
      if (r.count <= 0) break;
      EXPECT_LE(r.count, 256);
      pieces.push_back({std::string(buf.data(), size_t(r.count)), a});
    }
    deinittextread_callback(&r);
    return pieces;
  }
  int files_ = 0;
};

TEST_F(WordPieces, ALongRunArrivesInPiecesOfAtMost256Bytes) {
  std::string text(600, 'x');
  text += "\r";
  // One bold run of 601 characters: 256 + 256 + 89, the last being 88 letters and the paragraph
  // mark. All three pieces must repeat the run's attributes.
  auto pieces = Read(text, {{601, {0x35, 0x08, 1}}});
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text.size(), 256u);
  EXPECT_EQ(pieces[1].text.size(), 256u);
  EXPECT_EQ(pieces[2].text, std::string(88, 'x') + "\r");
  for (const Piece& p : pieces) EXPECT_EQ(p.attributes.face, 0x0001);
}

// A page break inside a run is delivered alone, a column break alone as 11
// (12 when it is a run of its own); in 16-bit text too, where every
// character is two bytes of the piece.
TEST_F(WordPieces, BreaksInsideARunAreDeliveredAlone) {
  // The literals are split after \x0E because a hex escape takes in every hex digit that follows,
  // and the A of "After" is one.
  struct Case {
    const char* name;
    std::string text;
    std::vector<int32_t> runs;
    std::vector<std::string> pieces;
  } cases[] = {
      {"page break", "Before\fAfter\r", {14}, {"Before", "\f", "After\r"}},
      {"column break", "Before\x0E" "After\r", {14}, {"Before", "\x0B", "After\r"}},
      {"column break run", "Before\x0E" "After\r", {6, 1, 7}, {"Before", "\f", "After\r"}},
      {"two page breaks", "A\f\fB\r", {5}, {"A", "\f", "\f", "B\r"}},
      {"break first", "\fAfter\r", {8}, {"\f", "After\r"}},
  };
  for (bool wide : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wide ? ", 16-bit" : ", 8-bit"));
      std::vector<std::pair<int32_t, Bytes>> runs;
      // Runs without properties, so the pieces are cut by the breaks and the run ends alone and
      // not by a change of format.
      for (int32_t n : c.runs) runs.push_back({n, {}});
      std::vector<std::string> got;
      for (const Piece& p : Read(c.text, runs, wide)) got.push_back(p.text);
      EXPECT_EQ(got, c.pieces);
    }
  }
}

TEST_F(WordPieces, HiddenTextFieldCodesAndSpecialCharactersAreRewritten) {
  // Shown, hidden (sprmCFVanish 1), a field (code hidden, result shown),
  // then a line break (11) and a cell-free tab.
  std::string text = "Shown hidden \x13 PAGE \x14" "7\x15 a\x0B" "b\tc\r";
  // The first run is "Shown " and the second "hidden ", 6 + 7 = 13 characters, and the third takes
  // the rest.
  auto pieces = Read(text, {{6, {}}, {7, {0x3C, 0x08, 1}}, {int32_t(text.size()) - 13, {}}});
  // The pieces are joined because this test is about the characters that arrive and not about
  // where the text is cut.
  std::string all;
  for (const Piece& p : pieces) all += p.text;
  // The field leaves only its result, 7: the three marks and the code between the first two are
  // dropped. The line break 11 arrives as 7, and the tab is unchanged.
  EXPECT_EQ(all, "Shown 7 a\x07" "b\tc\r");
}

}  // namespace
}  // namespace wordtest
