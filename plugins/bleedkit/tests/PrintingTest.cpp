// The print job's and the preview's questions: the four answers and the
// clip flag over the settings, the page side and the facing-pages rule, the
// saved bleed, and the preview's captions, values and pictures.
#include <gtest/gtest.h>

#include "BleedkitTestKit.h"

namespace {

using bleedkit_test::BleedTest;
using bleedkit_test::Pt;

class BleedPrinting : public BleedTest {
 protected:
  void SetUp() override {
    BleedTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
};

struct Half {
  int type;
  int sides[4];  // top, bottom, left, right
  int uniform;
};

// What the job should get, from the rules as the host and a reader see
// them: no bleed for print type 0, the one value for the uniform types, and
// per side with left and right exchanged on a facing-pages document whose
// page side is below the host's limit, unless the host keeps left and right.
std::array<Fixed, 4> Expected(bool print, const Half& h, bool facing, bool keep, int side, int limit) {
  const bool uniform = print ? h.type == 2 : h.type == 1;
  if (print && h.type == 0) return {0, 0, 0, 0};
  if (uniform) return {Pt(h.uniform), Pt(h.uniform), Pt(h.uniform), Pt(h.uniform)};
  const bool exchange = facing && !keep && side < limit;
  return {Pt(h.sides[0]), Pt(h.sides[1]), Pt(exchange ? h.sides[3] : h.sides[2]),
          Pt(exchange ? h.sides[2] : h.sides[3])};
}

TEST_F(BleedPrinting, AnswersTheBleedOfEachPageAndTheClipFlag) {
  const struct Case {
    bool print;
    Half half;
    bool clipBit, facing, keep;
    int side, limit;
  } cases[] = {
      {true, {0, {3, 6, 9, 12}, 5}, true, false, false, 1, 0},
      {true, {2, {3, 6, 9, 12}, 5}, true, false, false, 1, 0},
      {true, {2, {3, 6, 9, 12}, 5}, false, false, false, 1, 0},
      {true, {1, {3, 6, 9, 12}, 5}, true, false, false, 1, 2},
      {true, {1, {3, 6, 9, 12}, 5}, true, true, false, 1, 2},   // swapped: outside on the left
      {true, {1, {3, 6, 9, 12}, 5}, true, true, false, 2, 2},   // at the limit: not swapped
      {true, {1, {3, 6, 9, 12}, 5}, true, true, true, 1, 2},    // kept
      {true, {1, {3, 6, 9, 12}, 5}, true, true, false, -3, -2},  // signed comparison
      {false, {1, {3, 6, 9, 12}, 9}, true, true, false, 1, 2},  // EPS uniform whatever the print half
      {false, {0, {3, 6, 9, 12}, 9}, false, true, false, 1, 2},
      {false, {0, {3, 6, 9, 12}, 9}, true, true, true, 1, 2},
  };
  vfhost::Layout& l = Layout();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    l.facingPages = c.facing;
    KeepLeftRight(c.keep);
    vfhost::printJob().bleedLimit = int8_t(c.limit);
    gUsingPrintValues = c.print;
    gAsymBleedRec = {};
    // The other half holds values that must not show.
    const Fixed noise[4] = {Pt(40), Pt(41), Pt(42), Pt(43)};
    std::memcpy(c.print ? gAsymBleedRec.eps : gAsymBleedRec.print, noise, sizeof noise);
    (c.print ? gAsymBleedRec.epsuniform : gAsymBleedRec.printuniform) = Pt(44);
    (c.print ? gAsymBleedRec.printtype : gAsymBleedRec.epstype) = uint8_t(c.half.type);
    (c.print ? gAsymBleedRec.epstype : gAsymBleedRec.printtype) = c.print ? 1 : 2;
    Fixed* sides = c.print ? gAsymBleedRec.print : gAsymBleedRec.eps;
    for (int i = 0; i < 4; ++i) sides[i] = Pt(c.half.sides[i]);
    (c.print ? gAsymBleedRec.printuniform : gAsymBleedRec.epsuniform) = Pt(c.half.uniform);
    gAsymBleedRec.setFlag(kClipBit, c.clipBit);

    adasymbleedrec r{{ADCB_RETURNASYMBLEEDVALS, 0}, int16_t(c.side), {}, {-1, -1, -1, -1}};
    fire(ADCB_RETURNASYMBLEEDVALS, &r);
    const auto want = Expected(c.print, c.half, c.facing, c.keep, c.side, c.limit);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.bleed[i], want[size_t(i)]) << "answer " << i;

    adsavedbleedrec saved{{ADCB_RETURNSAVEDBLEED, 0}, -1};
    fire(ADCB_RETURNSAVEDBLEED, &saved);
    EXPECT_EQ(saved.bleed, Pt(c.half.uniform));

    adcliprec clip{};
    clip.clip = 7;
    fire(ADCB_SETCLIPRECT, &clip);
    const bool clipped = c.print && !(c.half.type != 0 && c.clipBit);
    EXPECT_EQ(clip.clip, clipped ? 1 : 7);
  }
}

TEST_F(BleedPrinting, PreviewCaptionsAndValues) {
  vfhost::Layout& l = Layout();
  const struct {
    int type;
    bool facing, keep;
    std::vector<std::string> captions;
    std::vector<int> values;
    int selected, buttons;
  } cases[] = {
      {0, false, false, {"No bleed", "", "", "", ""}, {0, 0, 0, 0}, 0, 0},
      {2, false, false, {"Bleed (all sides)", "Bleed", "", "", ""}, {5, 0, 0, 0}, 0, 0},
      {1, false, false, {"Top", "Bottom", "Sides", "Left", "Right"}, {3, 6, 9, 12}, 0, 0},
      {1, true, true, {"Top", "Bottom", "Sides", "Left", "Right"}, {3, 6, 9, 12}, 0, 0},
      {1, true, false, {"Top", "Bottom", "Sides", "Inside", "Outside"}, {3, 6, 9, 12}, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    l.facingPages = c.facing;
    KeepLeftRight(c.keep);
    gUsingPrintValues = 0;  // the preview shows the print half in either mode
    gAsymBleedRec = {};
    gAsymBleedRec.printtype = uint8_t(c.type);
    gAsymBleedRec.printuniform = Pt(5);
    const int sides[4] = {3, 6, 9, 12};
    for (int i = 0; i < 4; ++i) gAsymBleedRec.print[i] = Pt(sides[i]);
    gButtonSelected = 2;
    const vfhost::PreviewState r = vfhost::OpenPreview();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.captions[i], c.captions[size_t(i)]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.values[i], Pt(c.values[size_t(i)])) << i;
    EXPECT_EQ(r.selected, c.selected);
    EXPECT_EQ(r.buttons[0], c.buttons);
    EXPECT_EQ(r.buttons[1], c.buttons);
  }
}

TEST_F(BleedPrinting, PreviewButtonsSetThePictures) {
  Layout(true);
  gAsymBleedRec.printtype = 1;
  const int sides[4] = {3, 6, 9, 12};
  for (int i = 0; i < 4; ++i) gAsymBleedRec.print[i] = Pt(sides[i]);
  const struct {
    int16_t button;
    int values[4];
    int32_t pictures[2];
  } cases[] = {{2, {3, 6, 12, 9}, {20001, 20002}}, {3, {3, 6, 9, 12}, {20000, 20003}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    model().itemPictures.clear();
    const vfhost::PreviewState r = vfhost::PreviewButton(c.button, 0x501, 0x502);
    EXPECT_EQ(gButtonSelected, c.button);
    EXPECT_EQ(r.captions[0], "Left page");
    EXPECT_EQ(r.captions[1], "Right page");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.values[i], Pt(c.values[i])) << i;
    EXPECT_EQ(model().itemPictures[0x501], c.pictures[0]);
    EXPECT_EQ(model().itemPictures[0x502], c.pictures[1]);
  }
  // One value: all four, no pictures.
  gAsymBleedRec.printtype = 2;
  gAsymBleedRec.printuniform = Pt(4);
  model().itemPictures.clear();
  const vfhost::PreviewState r = vfhost::PreviewButton(2, 0x501, 0x502);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.values[i], Pt(4));
  EXPECT_TRUE(model().itemPictures.empty());
}

}  // namespace
