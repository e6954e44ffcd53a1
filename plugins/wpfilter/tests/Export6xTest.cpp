// The 6.x export: the document prefix written for a story of the host.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"
#include "wpfilter/Export6x.h"
#include "wpfilter/Shell.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {
namespace {

uint16_t LE16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t LE32(const std::string& s, size_t at) { return LE16(s, at) | uint32_t(LE16(s, at + 2)) << 16; }
std::string Words(const std::string& s, size_t at, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && s[at + 2 * i]; i++) out += s[at + 2 * i];
  return out;
}

class WpExport : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.resourceFile = WPFILTER_RSRC;
    o.addHooksFirst = true;
    ASSERT_TRUE(link("wpfilter", ADActivateCallback, o).setUp());
    UseResFile(myadresfnum);  // as during the host's callbacks
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
  }
  void TearDown() override {
    releaseprefix();
    HostTest::TearDown();
  }
  // Writes the prefix for the story; the file's bytes.
  std::string prefix(const std::string& json) {
    Box& b = LoadStory(*layout_, json);
    model().makeCurrent(layout_, &b);
    std::string path = disk() + "/Documents/p.wpd";
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    FSpCreate(&spec, FourCC("WPC2"), FourCC(".WP6"), 0);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    EXPECT_EQ(writeprefix(ref, nullptr, nullptr), noErr);
    int32_t at = 0;
    GetFPos(ref, &at);
    EXPECT_EQ(at, wp6x::exppos);
    FSClose(ref);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Layout* layout_ = nullptr;
};

const char kStory[] =
    R"({"format": "vfhost story 1", "text": "abc",
        "characterRuns": [{"offset": 0, "length": 1, "attributes": {"font": "Times", "size": "12"}},
                          {"offset": 1, "length": 1, "attributes": {"font": "Helvetica", "size": "12"}},
                          {"offset": 2, "length": 1, "attributes": {"font": "Times", "size": "12"}}],
        "paragraphRuns": [{"offset": 0, "length": 3, "attributes": {}}],
        "styleSheets": {"paragraph": [{"name": "Normal"}, {"name": "Heading Number One"}],
                        "character": [{"name": "Normal"}]}})";

TEST_F(WpExport, PrefixPacketsAndHeader) {
  std::string f = prefix(kStory);
  ASSERT_GE(f.size(), 100u + 2 * 140 + 3 * 120);
  EXPECT_EQ(f.substr(0, 4), "\xFFWPC");
  EXPECT_EQ(f[8], 1);
  EXPECT_EQ(f[9], 10);
  EXPECT_EQ(f[10], 2);
  EXPECT_EQ(f[11], 0);
  EXPECT_EQ(f[16], 2);
  EXPECT_EQ(LE32(f, 4), 0u);  // known at the end
  // The index entries: packets 1, 2 paragraph styles, 3 the character
  // style, 4 and 5 the fonts in the order of first use.
  for (int i = 0; i < 3; i++) EXPECT_EQ(uint8_t(f[30 + 14 * i]), 0) << "style entries come at the end";
  EXPECT_EQ(uint8_t(f[30 + 14 * 3 + 1]), 0x55);
  EXPECT_EQ(LE32(f, 30 + 14 * 3 + 10), 100u);
  EXPECT_EQ(LE32(f, 30 + 14 * 4 + 10), 240u);
  EXPECT_EQ(Words(f, 100 + 24, 58), "Times Regular");
  EXPECT_EQ(Words(f, 240 + 24, 58), "Helvetica Regular");
  EXPECT_EQ(uint8_t(f[240 + 22]), 42);
  EXPECT_EQ(LE16(f, 240 + 10), 0);  // not in 'WPFT' 51
  EXPECT_NE(LE16(f, 100 + 10), 0);  // listed there
  // The style packets, from 380.
  EXPECT_EQ(Words(f, 380 + 34, 12), "Normal PP");
  EXPECT_EQ(uint8_t(f[380 + 28]), 3);
  EXPECT_EQ(LE16(f, 380 + 30), 1);
  EXPECT_EQ(Words(f, 500 + 34, 12), "Heading Num");
  EXPECT_EQ(LE16(f, 500 + 30), 2);
  EXPECT_EQ(Words(f, 620 + 34, 12), "Normal CH");
  EXPECT_EQ(uint8_t(f[620 + 28]), 2);
  EXPECT_EQ(LE16(f, 620 + 30), 3);
  EXPECT_EQ(Words(f, 620 + 58, 30), "Imported from Varlo Folian");
  EXPECT_EQ(wp6x::exppos, 740);
  // After the end step the header carries the document's offset and
  // P + C + F + 1 entries; style entries their packets and one use.
  EXPECT_EQ(LE32(std::string(reinterpret_cast<char*>(wp6x::myprefix), 30), 4), 740u);
  EXPECT_EQ(LE16(std::string(reinterpret_cast<char*>(wp6x::myprefix), 30), 18), 6);
  std::string index(reinterpret_cast<char*>(wp6x::indexbuf), 5 * 14);
  EXPECT_EQ(uint8_t(index[0]), 0x0B);
  EXPECT_EQ(uint8_t(index[1]), 0x30);
  EXPECT_EQ(LE16(index, 2), 1);
  EXPECT_EQ(LE32(index, 10), 380u);
  EXPECT_EQ(LE32(index, 14 + 10), 500u);
  EXPECT_EQ(LE32(index, 28 + 10), 620u);
}

TEST_F(WpExport, FontUsesCountInTheIndex) {
  prefix(kStory);
  int16_t times = 0, helvetica = 0;
  ASSERT_TRUE(ad::adfont_775(&times, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\x05Times")), 3, nullptr));
  ASSERT_TRUE(ad::adfont_775(&helvetica, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\x09Helvetica")), 3,
                             nullptr));
  EXPECT_EQ(get_pid6x(times), 4);
  EXPECT_EQ(get_pid6x(times), 4);
  EXPECT_EQ(get_pid6x(helvetica), 5);
  EXPECT_EQ(get_pid6x(12345), -1);
  std::string index(reinterpret_cast<char*>(wp6x::indexbuf), 5 * 14);
  EXPECT_EQ(LE16(index, 3 * 14 + 2), 2);
  EXPECT_EQ(LE16(index, 4 * 14 + 2), 1);
  countstyleuse(1, 2);
  countstyleuse(1, 1);
  std::string after(reinterpret_cast<char*>(wp6x::indexbuf), 5 * 14);
  EXPECT_EQ(LE16(after, 14 + 2), 4);
}

}  // namespace
}  // namespace vfhost
