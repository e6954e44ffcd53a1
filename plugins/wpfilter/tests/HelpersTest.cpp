// The interpreters' helpers over vfhost's model: colours by value and by
// invented name, added fonts, size attributes, leading, and the string and
// number routines.
#include <cstring>
#include <string>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Font.h"
#include "vfhost/HostTest.h"
#include "wpfilter/Shell.h"

// Calls the filter's helpers directly, with the plug-in linked to the model host but no document
// imported. The fixture sets the plug-in up, and tests that need a layout call document() before
// they add colours or fonts. Some helpers keep state in globals such as missingfont, sizeattribs
// and the line settings, so the tests set or check those around the calls.
extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {
namespace {

class WpHelpers : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.resourceFile = WPFILTER_RSRC;
    ASSERT_TRUE(link("wpfilter", ADActivateCallback, o).setUp());
    UseResFile(myadresfnum);  // as during the host's callbacks
  }
  Layout& document() {
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    model().makeCurrent(layout_, &model().addTextBox(*layout_, ""));
    return *layout_;
  }
  // Needs document() first, since layout_ is null until then. The number is the new entry's own
  // index, and the components are 16-bit.
  Color& addColor(const std::string& name, uint16_t r, uint16_t g, uint16_t b) {
    Color& k = layout_->colors.emplace_back();
    k.number = int16_t(layout_->colors.size() - 1);
    k.name = name;
    k.own.model = FourCC("VRGB");
    k.own.block.length = 7;
    k.own.block.component[0] = r;
    k.own.block.component[1] = g;
    k.own.block.component[2] = b;
    return k;
  }
  Layout* layout_ = nullptr;
};

TEST_F(WpHelpers, ColourByValue) {
  int16_t c = -1;
  // Black and white need no document.
  EXPECT_TRUE(colorisdefd(0, 0, 0, &c));
  EXPECT_EQ(c, 1);
  EXPECT_TRUE(colorisdefd(255, 255, 255, &c));
  EXPECT_EQ(c, 0);
  EXPECT_FALSE(colorisdefd(0x80, 0x40, 0x20, &c));
  document();
  int16_t brown = addColor("Brown", 0x8000, 0x4000, 0x2000).number;
  // Reset so that the match below must come from this call.
  c = -1;
  // A byte matches a component of 256 times its value: 0x80 finds 0x8000.
  EXPECT_TRUE(colorisdefd(0x80, 0x40, 0x20, &c));
  EXPECT_EQ(c, brown);
  EXPECT_FALSE(colorisdefd(0x80, 0x40, 0x21, &c));
  EXPECT_FALSE(colorisdefd(255, 0, 0, &c)) << "0xFFFF is not 255 x 256";
}

TEST_F(WpHelpers, FreeColourName) {
  document();
  addColor("WP Color 1", 1, 1, 1);
  addColor("WP Color 2", 2, 2, 2);
  addColor("WP Color 4", 4, 4, 4);
  // The lowest gap wins, not the number after the highest.
  EXPECT_EQ(nextavailcolor(), 3);
  addColor("WP Color 3", 3, 3, 3);
  for (int i = 5; i <= 128; ++i) addColor("WP Color " + std::to_string(i), 5, 5, 5);
  // With 1 to 128 all taken, the search must go on past 128.
  EXPECT_EQ(nextavailcolor(), 129);
}

TEST_F(WpHelpers, MissingFontTakesTheNextFreeNegativeNumber) {
  document();
  Handle list = nullptr;
  ASSERT_EQ(ad::adfont_771(&list), 0);
  ASSERT_NE(list, nullptr);
  int16_t count0 = 0;
  std::memcpy(&count0, *list, 2);
  int16_t first = 0, second = 0;
  EXPECT_EQ(missingfont, 0);
  // The literal is split because F is a hex digit and would otherwise join the \x08 length byte.
  addmissingfont(&first, reinterpret_cast<const unsigned char*>("\x08" "Frutiger"), list);
  addmissingfont(&second, reinterpret_cast<const unsigned char*>("\x06" "Futura"), list);
  EXPECT_EQ(first, -2);
  EXPECT_EQ(second, -3);
  // Still 1 after two added fonts, so this is no count of them.
  EXPECT_EQ(missingfont, 1);
  int16_t count = 0;
  // The handle is dereferenced again, as its block may have moved while the list grew.
  std::memcpy(&count, *list, 2);
  EXPECT_EQ(count, count0 + 2);
  int16_t font = 0;
  ASSERT_EQ(ad::adfont_775(&font, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\x06" "Futura")), 1, list), 1);
  EXPECT_EQ(font, -3);
}

TEST_F(WpHelpers, SizeAttributesLowestNumberDecides) {
  struct Step {
    uint8_t on;
    int8_t k;
    Fixed size;
  };
  Fixed size = 0xA0000;
  // One size runs through all the steps, so their order matters. At 10 points, attribute 2 gives
  // 10 x 1.2 (0xBFFFE); 3 changes nothing while 2 is on, then gives 10 x 0.8 (0x7FFF8) once 2 goes
  // off. Numbers 7 and -1 leave the size alone.
  const Step steps[] = {{1, 2, 0xBFFFE}, {1, 3, 0xBFFFE}, {0, 2, 0x7FFF8}, {0, 3, 0xA0000},
                        {1, 7, 0xA0000}, {0, -1, 0xA0000}, {1, 0, 0x140000}, {0, 0, 0xA0000}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.on) + " " + std::to_string(s.k));
    setunsetsize(s.on, s.k, &size);
    EXPECT_EQ(size, s.size);
  }
  EXPECT_EQ(sizeattribs, 0);
}

TEST_F(WpHelpers, LeadingFromTheLineSettings) {
  struct Case {
    Fixed spacing, leading, linesize, size;
    Fixed want;
    bool incremental;
  };
  // At single spacing a nonzero leading is taken as it is, even over a line size. Other spacings
  // multiply the line size if there is one, else 1.2 times the type size less the size itself, and
  // ignore the leading.
  const Case cases[] = {
      {0x20000, 0, 0, 10 << 16, 14 << 16, true},        // 2 x 12 - 10
      {0x10000, 2 << 16, 30 << 16, 10 << 16, 2 << 16, true},
      {0x10000, 0, 30 << 16, 10 << 16, 30 << 16, false},
      {0x10000, 0, 0, 10 << 16, 0, false},
      {0x18000, 2 << 16, 0, 10 << 16, 8 << 16, true},   // 1.5 x 12 - 10
      {0x18000, 0, 15 << 16, 10 << 16, 23 << 16, false},  // 22.5 rounds up
      {0x18000, 0, 0, 9 << 16, 7 << 16, true},          // 1.5 x 10.8 - 9 = 7.2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.spacing) + " " + std::to_string(c.leading) + " " + std::to_string(c.linesize));
    spacing = c.spacing;
    leading = c.leading;
    linesize = c.linesize;
    paraattrib p{};
    // Starts with bit 0x20 opposite to the wanted result, so lead_calc must change it, while bit 1
    // must come through unchanged.
    p.paraflags = c.incremental ? 0 : 0x21;
    txtattrib t{};
    t.size = c.size;
    lead_calc(&p, &t);
    EXPECT_EQ(p.leading, c.want);
    EXPECT_EQ(p.paraflags & 0x20, c.incremental ? 0x20 : 0);
    EXPECT_EQ(p.paraflags & 1, c.incremental ? 0 : 1);
  }
}

TEST_F(WpHelpers, StringsAndNumbers) {
  // Characters are not checked for digits: 12 x 10 + ('a' - '0' = 49) is 169.
  EXPECT_EQ(myatoi("12a"), 169);
  EXPECT_EQ(myatoi("-305"), -305);
  EXPECT_EQ(myatoi(""), 0);
  EXPECT_EQ(mystrncmp("abc", "abc", 10), 0);
  EXPECT_EQ(mystrncmp("abcd", "abce", 3), 0);
  // 1 means only different, not greater: "abcd" sorts before "abce".
  EXPECT_EQ(mystrncmp("abcd", "abce", 4), 1);
  EXPECT_EQ(mystrncmp("ab", "abc", 10), 1);
  char d[8];
  std::memset(d, 'x', sizeof d);
  // Writes n + 1 bytes, so the target needs room for the zero.
  mystrncpy(d, "abcdef", 3);
  EXPECT_EQ(std::string(d), "abc") << "a zero at position n";
  std::memset(d, 'x', sizeof d);
  mystrncpy(d, "ab", 5);
  EXPECT_EQ(std::memcmp(d, "ab\0xxx", 6), 0) << "stops after the zero";
  for (int16_t n : {0, 7, 10, 32767}) {
    SCOPED_TRACE(n);
    myitoa(d, n);
    EXPECT_EQ(std::string(d), std::to_string(n));
  }
  char s[8] = "Body";
  unsigned char* p = ctopstr(s);
  EXPECT_EQ(p[0], 4);
  EXPECT_EQ(std::memcmp(p + 1, "Body", 4), 0);
}

}  // namespace
}  // namespace vfhost
