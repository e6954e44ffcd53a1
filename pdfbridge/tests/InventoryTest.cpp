// Colour and font inventories: the capture class on ScriptKit's capture
// events, the accessors and the CMYK to RGB polynomial.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptKit.h"
#include "pdfbridge/Inventory.h"
#include "pdfbridge/pdfbridge.h"

namespace {

// Turns points into 16.16 fixed point: 72 becomes 72 x 65536 = 4718592. The cast drops any
// remainder, and the value must stay below 32768 to fit an int32_t.
constexpr int32_t Fix(double v) { return static_cast<int32_t>(v * 65536); }

using Event = ScriptKit::Event;
using pdfbridge::CaptureColor;

// Copies at most four held values. A shorter list leaves the remaining components as CaptureColor
// initialises them, and a longer one is cut without complaint.
CaptureColor Color(int space, std::vector<uint16_t> held, std::string name = "") {
  CaptureColor c;
  c.space = space;
  for (size_t i = 0; i < 4 && i < held.size(); ++i) c.components[i] = held[i];
  c.name = std::move(name);
  return c;
}

Event Set(CaptureColor c, int reason = 0) {
  Event e;
  e.kind = Event::Color;
  e.colour = std::move(c);
  e.reason = reason;
  return e;
}
// A paint event carries only its kind. Any colour the bridge notes for it must therefore come from
// a Set event earlier in the list, so the order of events in a test matters.
Event Paint(Event::Kind kind = Event::PreImage) {
  Event e;
  e.kind = kind;
  return e;
}
Event Text(const std::string& font, bool embedded) {
  Event e;
  e.kind = Event::Text;
  e.font = {font, embedded};
  return e;
}

// An owning copy of one jawsColorInfo. The defaulted comparison lets a whole inventory be checked
// against a literal vector in a single EXPECT_EQ, order included.
struct Record {
  std::string name;
  int kind;
  std::vector<uint16_t> components;
  bool operator==(const Record&) const = default;
};

// Walks the list with the library's own cursor: Begin rewinds it, Next moves it, and the walk
// stops at the address of the end record, not at null. The cursor is left on that end record,
// which the first test relies on when it calls Next again.
std::vector<Record> Records() {
  std::vector<Record> out;
  for (const jawsColorInfo* r = VPDFColorInfoBegin(); r != VPDFColorInfoEnd(); r = VPDFColorInfoNext())
    out.push_back({r->name, r->kind, {r->components, r->components + 4}});
  return out;
}

// Unlike the colour walk, this one ends at a null pointer, because the font list has no end
// record.
std::vector<std::string> Fonts() {
  std::vector<std::string> out;
  for (const char* f = VPDFFontInfoBegin(); f; f = VPDFFontInfoNext()) out.push_back(f);
  return out;
}

// The kit's own class below the capture class: what reaches it.
struct Below : pdfbridge::DeviceClass {
  // Copies the colour before the base class gets the reference, so seen holds exactly what the
  // class above passed down, one entry per call.
  int color(CaptureColor& c, int reason) override {
    seen.push_back(c);
    return DeviceClass::color(c, reason);
  }
  std::vector<CaptureColor> seen;
};

class PdfBridgeInventory : public ::testing::Test {
 protected:
  // Below is put at the head of the device chain before start-up, so that the capture class ends
  // up above it. The inventories are global and outlive a test, so both are emptied here; clearing
  // the colours also resets the process flags.
  void SetUp() override {
    kit = &ScriptKit::Install();
    kit->deviceClasses() = &below;
    ASSERT_EQ(postscript_dll_startup(0, nullptr, "%os%="), 0);
    VPDFColorInfoClear();
    VPDFFontInfoClear();
  }
  // Renders a page that shows the events.
  void Render(std::vector<Event> events) {
    // Replaces the kit's events but does not clear the inventories, so a test that renders twice
    // must clear them itself to avoid mixing results. The ASSERT below leaves only this helper; a
    // failed draw does not stop the calling test.
    kit->events = std::move(events);
    std::vector<uint8_t> px(8);
    PDFBitmapRec b{px.data(), 8, 32, 8};
    ASSERT_EQ(VPDFDrawPageContents(1, Fix(72), Fix(72), Fix(72), Fix(72), 24, &b), 0);
  }
  ScriptKit* kit = nullptr;
  Below below;
};

TEST_F(PdfBridgeInventory, SeparationsByTheirSpaces) {
  Render({Set(Color(0x0104, {65534, 5000, 0, 65534}, "PANTONE 185 C")), Paint(),
          Set(Color(0x0104, {0, 0, 0, 0}, "PANTONE 185 C")),  // the first stays
          Set(Color(0x0103, {100, 200, 300, 400}, "Rgb spot")),
          Set(Color(0x014B, {7, 8, 9, 10}, "Lab spot")),
          Set(Color(0x0204, {1, 2, 3, 4}, "Ignored")), Set(Color(0x0105, {1, 2, 3, 4}, "Other"))});
  // Records come back sorted by name, not in the order they were set. Space 0x0104 is inverted
  // against 65534: 5000 becomes 60534, and 65534 becomes 0. Spaces 0x0103 and 0x014B keep their
  // values as kinds 1 and 2. The fourth component ends as 0 in all three, and spaces 0x0204 and
  // 0x0105 leave no record.
  EXPECT_EQ(Records(), (std::vector<Record>{{"Lab spot", 2, {7, 8, 9, 0}},
                                            {"PANTONE 185 C", 0, {0, 60534, 65534, 0}},
                                            {"Rgb spot", 1, {100, 200, 300, 0}}}));
  EXPECT_EQ(VPDFColorInfoCount(), 3);
  EXPECT_EQ(VPDFGetProcessColorFlags(), 0);
  // The end record stays the end.
  EXPECT_EQ(VPDFColorInfoNext(), VPDFColorInfoEnd());
  EXPECT_EQ(VPDFColorInfoNext(), VPDFColorInfoEnd());
  EXPECT_EQ(VPDFColorInfoEnd()->name[0], '\0');
}

TEST_F(PdfBridgeInventory, AllSetsOnlyRegistration) {
  Render({Set(Color(0x0104, {0, 0, 0, 0}, "All")), Paint(Event::LinearBlend),
          Set(Color(0x0103, {0, 0, 0, 0}, "All"))});
  // The name All makes no record in either space; it shows only as flag 16.
  EXPECT_EQ(VPDFColorInfoCount(), 0);
  EXPECT_EQ(VPDFGetProcessColorFlags(), 16);
}

TEST_F(PdfBridgeInventory, DeviceNFoldsRgbColourantsBeforeItsRecords) {
  CaptureColor n = Color(0x0404, {1000, 2000, 3000, 4000});
  n.colorants = {"Red", "Blue"};
  n.tints = {1.0};  // Blue's is missing: 1
  n.hasProcess = true;
  Render({Set(n)});
  // Red and Blue at full tint together use cyan, magenta and yellow, so both records get 65534 for
  // all three. The held 1000, 2000 and 3000 do not show through: the fold replaces them. The
  // colourants of one colour share the folded result.
  EXPECT_EQ(Records(), (std::vector<Record>{{"Blue", 0, {65534, 65534, 65534, 0}},
                                            {"Red", 0, {65534, 65534, 65534, 0}}}));
  EXPECT_EQ(VPDFGetProcessColorFlags(), 1 | 2 | 4);
  // Half a tint of green takes half the cyan and yellow; an already folded
  // colour is taken as it is.
  VPDFColorInfoClear();
  // 0.5 x 65534 = 32767 for cyan and yellow. Magenta comes out as 0 although the held 0 alone
  // would invert to 65534, so the fold starts from no ink. Spot gets the same components as Green.
  CaptureColor g = Color(0x0404, {0, 0, 0, 0});
  g.colorants = {"Green", "Spot"};
  g.tints = {0.5, 1};
  CaptureColor f = Color(0x0404, {65534, 65534, 100, 65534});
  f.colorants = {"Red"};
  // With the mark set, Red does not fold again and the held values are only inverted: 65534 - 100
  // = 65434 for yellow.
  f.folded = true;
  Render({Set(g), Set(f)});
  EXPECT_EQ(Records(), (std::vector<Record>{{"Green", 0, {32767, 0, 32767, 0}},
                                            {"Red", 0, {0, 0, 65434, 0}},
                                            {"Spot", 0, {32767, 0, 32767, 0}}}));
  EXPECT_EQ(VPDFGetProcessColorFlags(), 0);  // no process inks marked
}

TEST_F(PdfBridgeInventory, ProcessInksFontsAndTheRgbOfCmyk) {
  // Held CMYK values are inverted, so 0 is full ink and 65534 none: this is pure cyan.
  CaptureColor cyan = Color(4, {0, 65534, 65534, 65534});
  Render({Set(Color(1, {0, 0, 0, 0})),  // set, not painted: nothing
          Set(cyan, 2), Text("Helvetica", false), Text("Embedded-Bold", true), Text("", false),
          Paint(Event::RadialBlend)});
  // Only cyan's flag is set. The first colour was replaced before anything painted, and so does
  // not add the 8 that its space gives when painted further down.
  EXPECT_EQ(VPDFGetProcessColorFlags(), 1);
  // The embedded font and the empty name are both left out.
  EXPECT_EQ(Fonts(), std::vector<std::string>{"Helvetica"});
  EXPECT_EQ(VPDFFontInfoNext(), nullptr);
  EXPECT_EQ(VPDFFontInfoEnd(), nullptr);
  // Reason 2: the colour passed on is RGB for the band raster, while the
  // current colour the painting records stays CMYK.
  ASSERT_EQ(below.seen.size(), 2u);
  // Entry 0 is the space 1 colour; entry 1 is the cyan after its conversion.
  const CaptureColor& seen = below.seen[1];
  EXPECT_EQ(seen.components[0], 484);  // 0.0074 x 65534, truncated
  EXPECT_NEAR(seen.components[1] / 65534.0, 0.6264, 0.00005);
  EXPECT_NEAR(seen.components[2] / 65534.0, 0.7755, 0.00005);

  VPDFColorInfoClear();
  VPDFFontInfoClear();
  // The same space 1 colour as before, but now a paint follows it, so flag 8 appears. A process
  // colour still makes no record.
  Render({Set(Color(1, {0, 0, 0, 0})), Text("Times-Roman", false), Paint()});
  EXPECT_EQ(VPDFGetProcessColorFlags(), 8);
  EXPECT_EQ(VPDFColorInfoCount(), 0);
  EXPECT_EQ(VPDFFontInfoCount(), 1);
}

TEST(PdfBridgeColorInfo, AccessorsNamesAndThePolynomial) {
  VPDFColorInfoClear();
  EXPECT_EQ(VPDFColorInfoBegin(), VPDFColorInfoEnd());
  EXPECT_EQ(VPDFColorInfoNext(), VPDFColorInfoEnd());
  jawsColorInfo r{};
  r.components[0] = 9;
  // Longer than a record's name can hold: 127 characters are kept. The three names are added in
  // reverse order, so the walk below also checks the sorting.
  std::string longName(200, 'n');
  EXPECT_EQ(AddComponents(longName.c_str(), r), 0);
  EXPECT_EQ(AddComponents("b", r), 0);
  EXPECT_EQ(AddComponents("a", r), 0);
  const jawsColorInfo* first = VPDFColorInfoBegin();
  EXPECT_STREQ(first->name, "a");
  EXPECT_STREQ(VPDFColorInfoNext()->name, "b");
  EXPECT_EQ(std::string(VPDFColorInfoNext()->name), std::string(127, 'n'));
  // Flags are added to those already set, not put in their place: 2 | 8 = 10.
  SetProcessColorFlags(2);
  SetProcessColorFlags(8);
  EXPECT_EQ(VPDFGetProcessColorFlags(), 10);
  VPDFColorInfoClear();
  EXPECT_EQ(VPDFGetProcessColorFlags(), 0);
  EXPECT_EQ(VPDFColorInfoCount(), 0);

  // The capture class goes onto the chain once, on top of the kit's own.
  ScriptKit& kit = ScriptKit::Install();
  pdfbridge::DeviceClass own;
  kit.deviceClasses() = &own;
  // Called twice on purpose. If the second call linked the instance in again, its next would no
  // longer be own.
  InstallDeviceClass();
  InstallDeviceClass();
  EXPECT_EQ(kit.deviceClasses(), &pdfbridge::CaptureDeviceClass::Instance());
  EXPECT_EQ(kit.deviceClasses()->next, &own);
  EXPECT_EQ(own.next, nullptr);

  struct Case {
    double c, m, y, k, r, g, b;
  } cases[] = {{1, 0, 0, 0, 0.0074, 0.6264, 0.7755},
               {0, 0, 0, 0, 1, 1, 1},
               {0, 0, 0, 1, 0, 0, 0},
               {0, 1, 0, 0, 0.9375, 0.0162, 0.4962},
               {1, 1, 1, 0, 0.00003, 0, 0.06}};  // green clamped at 0
  // Inks and results run from 0 to 1, here with 1 as full ink, unlike the inverted held values
  // above. The tolerance is half a unit in the fourth decimal, the precision of the table.
  for (const Case& c : cases) {
    double r, g, b;
    PSCMYKToVRGB(c.c, c.m, c.y, c.k, &r, &g, &b);
    EXPECT_NEAR(r, c.r, 0.00005) << c.c << c.m << c.y << c.k;
    EXPECT_NEAR(g, c.g, 0.00005);
    EXPECT_NEAR(b, c.b, 0.00005);
  }
}

}  // namespace
