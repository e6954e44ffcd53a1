// Style sheets of 6.x documents and the duplicates question: what the import
// adds to the document, and the comparison, descriptions and renaming.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "vfhost/HostTest.h"
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"
#include "wpfilter/Styles.h"

// Imports one fixture document with style sheets into a layout and checks what is added, reused,
// asked about or renamed, then tests the comparison, description and renaming functions directly.
// WpStyles loads the filter, builds a layout with a current text box, and import copies the
// fixture to a new file for each run. The tests then look styles up by name in the layout's lists.
// What one import adds stays for the next in the same test, and the tests on duplicates depend on
// that.
extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {
namespace {

// Opened as binary so that no byte is changed. A file that can't be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Names in a style head end with a zero, unlike the Pascal strings that P reads by their length
// byte.
std::string Name(const stylehead& h) { return std::string(reinterpret_cast<const char*>(h.name)); }

std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s) + 1, s[0]); }

class WpStyles : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.resourceFile = WPFILTER_RSRC;
    o.addHooksFirst = true;
    ASSERT_TRUE(link("wpfilter", ADActivateCallback, o).setUp());
    UseResFile(myadresfnum);  // as during the host's callbacks
    // The text box must be made current after it is added, since an import goes to the current
    // box.
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  ImportResult import(int32_t flags) {
    std::string path = disk() + "/Documents/s" + std::to_string(n_++) + ".wpd";
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    FSpCreate(&spec, FourCC("WPC2"), FourCC(".WP6"), 0);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    std::string bytes = Slurp(std::string(WP_FIXTURES) + "/styles.wpd");
    int32_t n = int32_t(bytes.size());
    FSWrite(ref, &n, bytes.data());
    // Closed before importFile, which gets only the path and opens the document itself.
    FSClose(ref);
    ImportOptions o;
    o.readflags = flags;
    return importFile(path, o);
  }
  // Gives the index of the first exact match, or -1. An index is used rather than a pointer
  // because the list can move when a style is added.
  int paraStyle(const std::string& name) {
    for (size_t i = 0; i < layout_->paraStyleSheets.size(); ++i)
      if (Name(layout_->paraStyleSheets[i].record.head) == name) return int(i);
    return -1;
  }
  int charStyle(const std::string& name) {
    for (size_t i = 0; i < layout_->charStyleSheets.size(); ++i)
      if (Name(layout_->charStyleSheets[i].head) == name) return int(i);
    return -1;
  }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
  int n_ = 0;
};

TEST_F(WpStyles, PacketsBecomeStyleSheets) {
  ImportResult r = import(1);
  ASSERT_EQ(r.result, 0);
  int heading = paraStyle("Heading");
  // Above 0, not just found: the imported style has to come after a sheet that was already in the
  // list.
  ASSERT_GT(heading, 0);
  const ParaStyleSheet& h = layout_->paraStyleSheets[size_t(heading)];
  EXPECT_EQ(h.record.paragraph.align, 1);
  EXPECT_EQ(h.record.attributes.face, 1);
  EXPECT_EQ(h.record.charstyle, -2);
  int thirteen = paraStyle("Abcdefghijklm");
  ASSERT_GT(thirteen, 0) << "a 13-character name fills the head";
  // Indents are 16.16 fixed point, so 72 << 16 is 72 points, or one inch.
  EXPECT_EQ(layout_->paraStyleSheets[size_t(thirteen)].record.paragraph.leftindent, 72 << 16);
  EXPECT_EQ(paraStyle("Empty"), -1);
  EXPECT_EQ(paraStyle("Flagged"), -1);
  int emph = charStyle("Emph");
  ASSERT_GT(emph, 0);
  EXPECT_EQ(layout_->charStyleSheets[size_t(emph)].attributes.face, 2);
  EXPECT_TRUE(host().alerts().empty());
}

TEST_F(WpStyles, WithoutStyleSheetsNoneIsAdded) {
  size_t p = layout_->paraStyleSheets.size(), c = layout_->charStyleSheets.size();
  ImportResult r = import(0);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(layout_->paraStyleSheets.size(), p);
  EXPECT_EQ(layout_->charStyleSheets.size(), c);
}

TEST_F(WpStyles, SameDefinitionIsUsedAgain) {
  ASSERT_EQ(import(1).result, 0);
  size_t p = layout_->paraStyleSheets.size(), c = layout_->charStyleSheets.size();
  // A fresh box takes the second import, while the styles of the first remain in the layout to be
  // found again.
  box_ = &model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, box_);
  ASSERT_EQ(import(1).result, 0);
  EXPECT_EQ(layout_->paraStyleSheets.size(), p);
  EXPECT_EQ(layout_->charStyleSheets.size(), c);
  EXPECT_TRUE(host().alerts().empty());
}

// A Heading of another definition: the user's answer decides.
TEST_F(WpStyles, OtherDefinitionAsksTheUser) {
  // The order matters. Answer 2 adds no Heading1 and leaves the conflict in place for the second
  // round; with answer 1 first, the Heading1 it makes would still be there when the check for -1
  // runs.
  for (int answer : {2, 1}) {
    SCOPED_TRACE(answer);
    ParaStyleSheet other;
    std::strcpy(reinterpret_cast<char*>(other.record.head.name), "Heading");
    other.record.paragraph.align = 2;
    // Added in the first round only. The second round relies on this Heading still being
    // right-aligned, so that it differs from the import again.
    if (paraStyle("Heading") < 0) layout_->paraStyleSheets.push_back(other);
    host().alerts().clear();
    // Queued before the import, because the question comes up while it runs.
    host().alertAnswers().push_back(answer);
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    ASSERT_EQ(import(1).result, 0);
    ASSERT_EQ(host().alerts().size(), 1u);
    const Alert& a = host().alerts()[0];
    EXPECT_EQ(a.id, 521);
    EXPECT_TRUE(a.filtered);
    EXPECT_EQ(a.texts[1], "\"Heading\"");
    // Text 2 describes the imported style, which is centred, and text 3 the one in the layout,
    // whose align of 2 reads as right.
    EXPECT_NE(a.texts[2].find("centred"), std::string::npos) << a.texts[2];
    EXPECT_NE(a.texts[3].find("right"), std::string::npos) << a.texts[3];
    if (answer == 1) EXPECT_GE(paraStyle("Heading1"), 0);
    else EXPECT_EQ(paraStyle("Heading1"), -1);
  }
}

TEST_F(WpStyles, SameStylesIgnoreFontTabsAndNames) {
  parastylerec a{}, b{};
  a.attributes.size = b.attributes.size = 12 << 16;
  b.attributes.font = 22;
  b.tabs.count = 3;
  b.paragraph.paraflags = 0x20;
  std::strcpy(reinterpret_cast<char*>(b.head.name), "Other");
  // The last argument says which record the pointers lead to: 1 for parastylerec, 0 for
  // txtstylerec.
  EXPECT_EQ(samestyles(&a, &b, 1), 1);
  // One unit of space after is enough to make the styles differ, so the match above came from the
  // skipped fields alone.
  b.paragraph.spaceafter = 1;
  EXPECT_EQ(samestyles(&a, &b, 1), 0);
  txtstylerec c{}, d{};
  d.attributes.font = 3;
  EXPECT_EQ(samestyles(&c, &d, 0), 1);
  d.attributes.baseline = 1;
  EXPECT_EQ(samestyles(&c, &d, 0), 0);
}

TEST_F(WpStyles, DescriptionsAndNames) {
  txtstylerec c{};
  c.attributes.font = 20;
  c.attributes.size = 12 << 16;
  // Two bits: 0x01 is bold and 0x20 superscript. The description must name superscript first,
  // although bold is the lower bit.
  c.attributes.face = 0x21;
  c.attributes.color = 1;
  c.attributes.scale = 0x10000;
  unsigned char out[256] = {0};
  makestyledescription(&c, out, 0);
  std::string d = P(out);
  size_t sup = d.find("superscript"), bold = d.find("bold");
  ASSERT_NE(sup, std::string::npos) << d;
  ASSERT_NE(bold, std::string::npos) << d;
  EXPECT_LT(sup, bold);
  EXPECT_EQ(d.substr(0, 7), "Times; ");
  EXPECT_EQ(d.substr(d.size() - 2), "; ");
  Color& k = layout_->colors.emplace_back();
  k.number = int16_t(layout_->colors.size() - 1);
  // A color name of 200 characters pushes the description past its limit, where it must be cut to
  // 254 to fit a Pascal string of 256 bytes.
  k.name = std::string(200, 'c');
  c.attributes.color = k.number;
  makestyledescription(&c, out, 0);
  EXPECT_EQ(out[0], 254);

  for (const char* n : {"Heading", "Heading1", "Body", "Body1"}) {
    ParaStyleSheet s;
    std::strcpy(reinterpret_cast<char*>(s.record.head.name), n);
    layout_->paraStyleSheets.push_back(s);
  }
  unsigned char name[256] = "\x07Heading";
  // Heading and Heading1 are both taken, so the number goes up to 2. The name is changed in place,
  // which needs room in the buffer for the digits.
  renamedupstyle(name, 1);
  EXPECT_EQ(P(name), "Heading2");
  // The literal is split because B is a hex digit and would otherwise be read as part of the
  // escape; the same goes for the F below.
  unsigned char body[256] = "\x04" "Body";
  renamedupstyle(body, 1);
  EXPECT_EQ(P(body), "Body2");
  unsigned char fresh[256] = "\x04" "Free";
  // A name that no sheet has must come back unchanged, without a number.
  renamedupstyle(fresh, 1);
  EXPECT_EQ(P(fresh), "Free");
}

}  // namespace
}  // namespace vfhost
