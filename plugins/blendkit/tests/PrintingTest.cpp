// Blends on screen and in PostScript: the previews, the colour spaces, the
// procedure set's place in jobs and EPS files, and the call per blend.
#include <gtest/gtest.h>

#include "BlendkitTestKit.h"
#include "carbonlite/MacMemory.h"
#include "glue/Records/Blend.h"
#include "glue/Records/Print.h"

namespace {

using blendkit_test::BlendTest;
using blendkit_test::Code;

class BlendPrinting : public BlendTest {};

// The record and gIsDeviceNColor are given stale values before each call, so a row passes only if
// the callback overwrites what must change. The 7 matches neither expected answer, which makes the
// VLAB row prove that a plain 0 is written. In the VDVN row the space itself is rewritten to VCMK,
// and only the global still tells that DeviceN was asked for.
TEST_F(BlendPrinting, ColourSpacesAnswered) {
  ASSERT_TRUE(Start().setUp());
  const struct {
    OSType asked, after;
    uint8_t supported, deviceN;
  } cases[] = {
      {FourCC("VCMK"), FourCC("VCMK"), 1, 0},
      {FourCC("VRGB"), FourCC("VRGB"), 1, 0},
      {FourCC("VDVN"), FourCC("VCMK"), 1, 1},
      {FourCC("VLAB"), FourCC("VLAB"), 0, 0},
  };
  for (const auto& c : cases) {
    adsupportcolorspacerec r{};
    r.space = c.asked;
    r.supported = 7;
    gIsDeviceNColor = 1;
    Fire(ADCB_SUPPORTCOLORSPACE, &r);
    EXPECT_EQ(r.space, c.after);
    EXPECT_EQ(r.supported, c.supported);
    EXPECT_EQ(gIsDeviceNColor, c.deviceN);
  }
}

// The call after the host's operands: the kind number as a line, then the
// painter chosen by the output's space and the record's flags.
TEST_F(BlendPrinting, CallPerSpaceAndFlags) {
  // The rows fix an order of precedence: grey set or colour clear gives kind 0, then deviceN wins
  // over spot, then spot over the plain painter. So VCMK with 0, 1, 1, 1 expects blenddn although
  // spot is set too.
  ASSERT_TRUE(Start().setUp());
  const struct {
    const char* space;
    uint8_t grey, colour, deviceN, spot;
    const char* line;
  } cases[] = {
      {"VCMK", 0, 0, 0, 0, "0 xblnd end"},      {"VCMK", 1, 1, 1, 1, "0 xblnd end"},
      {"VCMK", 0, 1, 1, 1, "blenddn end"},      {"VCMK", 0, 1, 0, 1, "xcustblnd end"},
      {"VCMK", 0, 1, 0, 0, "2 xblnd end"},      {"VRGB", 0, 0, 0, 0, "0 xblndrgb end"},
      {"VRGB", 1, 1, 0, 0, "0 xblndrgb end"},   {"VRGB", 0, 1, 1, 0, "blenddn end"},
      {"VRGB", 0, 1, 0, 1, "xcustblndrgb end"}, {"VRGB", 0, 1, 0, 0, "2 xblndrgb end"},
  };
  // The five ids count up from 27672, so 27676 prints 4; an id outside them, such as 10000, prints
  // -1.
  const struct {
    int16_t id;
    const char* n;
  } kinds[] = {{27672, "0"}, {27676, "4"}, {10000, "-1"}};
  for (const auto& c : cases) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(testing::Message() << c.space << " " << int(c.grey) << int(c.colour) << int(c.deviceN)
                                      << int(c.spot) << " " << k.id);
      // The print record has no DeviceN field set here. That state reaches the painter through the
      // colour space call, which must therefore fire before the print call in every round.
      adsupportcolorspacerec q{};
      q.space = c.deviceN ? FourCC("VDVN") : Code(c.space);
      Fire(ADCB_SUPPORTCOLORSPACE, &q);
      Handle blend = NewHandleClear(6);
      std::memcpy(*blend + 4, &k.id, 2);
      adbackgroundprintrec r{};
      r.blend = blend;
      r.grey = c.grey;
      r.colour = c.colour;
      r.spot = c.spot;
      r.space = Code(c.space);
      model().printStream.clear();
      Fire(ADCB_BACKGROUNDPRINT, &r);
      DisposeHandle(blend);
      // For id 27676 with VRGB and flags 0, 1, 0, 1 the stream must be "4", a newline, then
      // "xbldct60 begin xcustblndrgb end" and a newline.
      EXPECT_EQ(model().printStream, std::string(k.n) + "\nxbldct60 begin " + c.line + "\n");
      EXPECT_EQ(r.written, 1);
    }
  }
}

// A print job carries the set in its set-up (192), an EPS in its procedure
// sets (191), each once; lines end with a return.
TEST_F(BlendPrinting, ProcedureSetOncePerJobKind) {
  ASSERT_TRUE(Start().setUp());
  for (int32_t eps : {0, 1}) {
    SCOPED_TRACE(eps);
    model().printStream.clear();
    adpscommentsrec comments{};
    std::memcpy(comments.host8, &eps, 4);
    Fire(ADCB_PSCOMMENTS, &comments);
    adpsrec rec{};
    Fire(ADCB_PSINITIALIZATION, &rec);
    const std::string setup = model().printStream;
    model().printStream.clear();
    Fire(ADCB_PSPROCSETS, &rec);
    const std::string procsets = model().printStream;
    const std::string& set = eps ? procsets : setup;
    EXPECT_TRUE((eps ? setup : procsets).empty());
    EXPECT_EQ(set.find('\n'), std::string::npos);
    size_t count = 0;
    // The search resumes one character past each hit, so a second copy of the set would be
    // counted.
    for (size_t at = set.find("/xbldct60 80 dict put"); at != std::string::npos; at = set.find("/xbldct60 80 dict put", at + 1))
      ++count;
    EXPECT_EQ(count, 1u);
    // The trailing space belongs to each name: without it "/xblnd" would also match "/xblndrgb".
    for (const char* name : {"/xblnd ", "/blenddn ", "/calcbnd ", "/blar "})
      EXPECT_NE(set.find(name), std::string::npos) << name;
  }
}

TEST_F(BlendPrinting, PreviewPicturePerKindAndNullWhenMissing) {
  ASSERT_TRUE(Start().setUp());
  // 27677 is the first id past the five kinds, and 10000 lies well below them; both must leave the
  // picture null.
  const struct {
    int16_t id;
    bool picture;
    uint8_t postScript;
  } cases[] = {{27672, true, 1}, {27676, true, 0}, {10000, false, 1}, {27677, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    vfhost::printJob().postScriptPrinter = c.postScript;
    Handle blend = NewHandleClear(6);
    std::memcpy(*blend + 4, &c.id, 2);
    adbackgrounddrawrec r{};
    r.blend = blend;
    Fire(ADCB_BACKGROUNDDRAW, &r);
    DisposeHandle(blend);
    EXPECT_EQ(r.picture != nullptr, c.picture);
    if (r.picture) {
      EXPECT_EQ(GetHandleSize(r.picture), 2 + 8 + 8 * 8 * 4);
    }
    // The box counts as drawn even when no picture was made.
    EXPECT_EQ(r.drawn, 1);
    EXPECT_EQ(r.postScript, c.postScript);
  }
}

}  // namespace
