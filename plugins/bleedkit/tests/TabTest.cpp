// The bleed tab in the print, print-style and EPS dialogs, driven through
// vfhost's tabbed dialogs: what it shows and enables, how the popup and the
// fields move values between the halves' fields, the printer and print
// style messages, and what OK stores.
#include <gtest/gtest.h>

#include "BleedkitTestKit.h"
#include "vfhost/Dialogs.h"
#include "vfhost/PrintStyles.h"

namespace {

using bleedkit_test::BleedTest;
using bleedkit_test::Pt;
using bleedkit_test::PyPack;
using vfhost::dialogs;

// Plays a user at the bleed tab and compares three places: the dialog's items, the plug-in's
// globals and the data stored on OK. Open() keeps the pane in panes_, which Item, Choose, Type and
// Close read, so it has to come first. Choose and Type change an item and then send the message
// that makes the plug-in react. The host's bleed is 7 pt throughout, so a 7 that nobody typed or
// stored came from the host.
class BleedTab : public BleedTest {
 protected:
  void SetUp() override {
    BleedTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    SetHostBleed(Pt(7));
  }
  // The style id travels only in the print record, which serves every code except ADCB_SAVEASEPS.
  // at(0) throws if no pane was opened, so a test cannot go on without one.
  vfhost::Dialog& Open(int32_t code, int32_t style = 0) {
    if (code == ADCB_SAVEASEPS) {
      adsaveasepsrec r{{code, 0}, 0};
      panes_ = dialogs().openTabbed(code, &r, &r.dialog, true);
    } else {
      adprintdialogrec r{{code, 0}, 0, style};
      panes_ = dialogs().openTabbed(code, &r, &r.tabcontrol);
    }
    EXPECT_EQ(panes_.size(), 1u);
    return *panes_.at(0);
  }
  void Close(bool ok) { dialogs().closeTabbed(panes_, ok); }
  vfhost::DialogItem& Item(int32_t n) { return *panes_.at(0)->item(n); }
  void Choose(int32_t line) {
    Item(2).selected = line;
    dialogs().send(*panes_.at(0), 2, 2, 21);
  }
  void Type(int32_t item, const std::string& text) {
    Item(item).text = text;
    dialogs().send(*panes_.at(0), 2, item, 1);
  }
  // Both ends are included: Enabled(2, 11) returns ten values.
  std::vector<bool> Enabled(int32_t from, int32_t to) {
    std::vector<bool> out;
    for (int32_t i = from; i <= to; ++i) out.push_back(Item(i).enabled);
    return out;
  }
  std::vector<std::string> Fields() { return {Item(4).text, Item(6).text, Item(8).text, Item(10).text}; }
  // Clears the whole record first, so that only the print half carries values into the slug. The
  // sides go in by index, the same order in which Fields() shows them.
  void StorePrintSlug(int type, std::initializer_list<int> sides, int uniform) {
    gAsymBleedRec = {};
    gAsymBleedRec.printtype = uint8_t(type);
    int i = 0;
    for (int s : sides) gAsymBleedRec.print[i++] = Pt(s);
    gAsymBleedRec.printuniform = Pt(uniform);
    gAsymBleedRec.setFlag(kClipBit, true);
    ASSERT_EQ(SetBleedSlug(0), 0);
  }

  std::vector<vfhost::Dialog*> panes_;
};

TEST_F(BleedTab, WithoutPostScriptThePrintTabOffersNoBleedUntilThePrinterChanges) {
  Layout();
  StorePrintSlug(1, {3, 6, 9, 12}, 5);
  vfhost::printJob().postScriptPrinter = 0;
  // Starts at a value other than the expected 3, so the check below proves that opening the tab
  // changed it.
  gButtonSelected = 2;
  vfhost::Dialog& d = Open(ADCB_PRINTDIALOG);
  EXPECT_EQ(d.resourceId, 20000);
  EXPECT_EQ(gButtonSelected, 3);
  EXPECT_EQ(gAsymBleedRec.printtype, 0);
  EXPECT_EQ(Item(2).selected, 0);
  EXPECT_EQ(Item(2).lineTexts, (std::vector<std::string>{"None", "Asymmetric", "Symmetric"}));
  EXPECT_EQ(Enabled(2, 11), std::vector<bool>(10, false));
  // Printing now answers no bleed and clips.
  adasymbleedrec ask{{ADCB_RETURNASYMBLEEDVALS, 0}, 2, {}, {-1, -1, -1, -1}};
  fire(ADCB_RETURNASYMBLEEDVALS, &ask);
  EXPECT_EQ(std::vector<Fixed>(ask.bleed, ask.bleed + 4), std::vector<Fixed>(4, 0));
  adcliprec clip{};
  fire(ADCB_SETCLIPRECT, &clip);
  EXPECT_EQ(clip.clip, 1);
  // The job's byte changes first; the message then makes the tab look at the printer again.
  vfhost::printJob().postScriptPrinter = 1;
  dialogs().send(d, 0x28000001);
  EXPECT_TRUE(Item(2).enabled);
  Close(false);
}

TEST_F(BleedTab, PopupMovesBetweenPerSideAndOneValueKeepingTheSides) {
  vfhost::Layout& l = Layout();
  StorePrintSlug(1, {3, 6, 9, 12}, 5);
  Open(ADCB_PRINTDIALOG);
  EXPECT_EQ(Item(2).selected, 1);
  EXPECT_EQ(Fields(), (std::vector<std::string>{"3 pt", "6 pt", "9 pt", "12 pt"}));
  EXPECT_EQ(Enabled(3, 11), std::vector<bool>(9, true));
  EXPECT_EQ(Item(3).text, "Top:");

  Choose(2);
  EXPECT_EQ(Item(3).text, "All sides:");
  EXPECT_EQ(Fields(), (std::vector<std::string>{"5 pt", "6 pt", "9 pt", "12 pt"}));
  EXPECT_EQ(Enabled(3, 11), (std::vector<bool>{true, true, false, false, false, false, false, false, true}));
  EXPECT_EQ(gAsymBleedRec.print[kTop], Pt(3)) << "the side values are kept";
  // A disabled field is still read and written back as it shows.
  Item(6).text = "8 pt";
  Type(4, "4.5 pt");
  // Going back must first save item 4 as the single value, 4.5 pt, and then show the kept top side
  // of 3 pt. In 16.16 fixed point 4.5 is 4 << 16 plus 0x8000.
  Choose(1);
  EXPECT_EQ(Fields(), (std::vector<std::string>{"3 pt", "8 pt", "9 pt", "12 pt"}));
  EXPECT_EQ(gAsymBleedRec.printuniform, Pt(4) + 0x8000);
  Type(10, "no number");  // ignored, not stored
  Close(true);
  const AsymBleedStruct saved = DecodeBleed(reinterpret_cast<const uint8_t*>(Slug(l)->data()));
  EXPECT_EQ(saved.printtype, 1);
  EXPECT_EQ(saved.print[kBottom], Pt(8));
  EXPECT_EQ(saved.print[kRight], Pt(12));
  EXPECT_EQ(saved.printuniform, Pt(4) + 0x8000);
}

TEST_F(BleedTab, EpsTabWithoutASlugShowsTheHostsBleedOnEverySide) {
  vfhost::Layout& l = Layout();
  vfhost::Dialog& d = Open(ADCB_SAVEASEPS);
  EXPECT_EQ(d.resourceId, 20100);
  EXPECT_EQ(gUsingPrintValues, 0);
  EXPECT_EQ(Item(2).lineTexts, (std::vector<std::string>{"Asymmetric", "Symmetric"}));
  EXPECT_EQ(Item(2).selected, 1);
  EXPECT_EQ(Fields(), (std::vector<std::string>{"7 pt", "7 pt", "7 pt", "7 pt"}));
  // A number without a unit is taken as points, so "9" is stored as Pt(9).
  Type(4, "9");
  Close(true);
  const AsymBleedStruct saved = DecodeBleed(reinterpret_cast<const uint8_t*>(Slug(l)->data()));
  EXPECT_TRUE(saved.epsset());
  EXPECT_FALSE(saved.printset());
  // The stored type follows the popup's line, so one value for all sides is 1 here but 2 in the
  // print half.
  EXPECT_EQ(saved.epstype, 1);
  EXPECT_EQ(saved.epsuniform, Pt(9));
}

TEST_F(BleedTab, OkInThePrintStyleDialogStoresTheStylesData) {
  Layout();
  const int32_t id = vfhost::CreatePrintStyle("Proof");
  Open(ADCB_PRINTSTYLEDIALOG, id);
  EXPECT_EQ(gPrintStyleDlgPSUID, id);
  // The new style starts with one value for all sides, the host's 7 pt.
  EXPECT_EQ(Item(2).selected, 2);
  Choose(1);
  Type(4, "1");
  Type(6, "2");
  Type(8, "3");
  Type(10, "4");
  Item(11).value = 0;
  Close(true);
  // The 7 pt remains as the single value although the type is now per side. The cleared check item
  // 11 gives the first of the two closing bytes, which is 1 in a style left at its defaults.
  EXPECT_EQ(vfhost::FindPrintStyle(id)->data.at(PLUGINID_ASYMBLEED),
            PyPack(">hi4iBB", "1, 7 << 16, 1 << 16, 2 << 16, 3 << 16, 4 << 16, 0, 0"));
  EXPECT_EQ(gUsingPrintStyleValues, 0);
  EXPECT_EQ(gPrintStyleDlgPSUID, 0);
}

// With a print style chosen in the print dialog, a change in the tab tells
// the dialog that the style no longer matches.
TEST_F(BleedTab, ChosenPrintStyleLoadsAndChangesAreReported) {
  Layout();
  const int32_t id = vfhost::CreatePrintStyle("Proof");
  vfhost::Dialog& d = Open(ADCB_PRINTDIALOG);
  // This message carries the id of the chosen style, and the tab loads that style's values into
  // its fields.
  dialogs().send(d, 0x28000003, 0, id);
  EXPECT_EQ(sPrintDlgPSUID, id);
  EXPECT_EQ(Item(2).selected, 2);
  EXPECT_EQ(Item(4).text, "7 pt");
  vfhost::Dialog* parent = dialogs().find(d.parentDialog);
  ASSERT_NE(parent, nullptr);
  // Retyping the value already shown must not report a change; only the following 8 pt sends the
  // first message.
  Type(4, "7 pt");
  EXPECT_TRUE(parent->messages.empty()) << "nothing changed";
  Type(4, "8 pt");
  EXPECT_EQ(parent->messages, std::vector<int32_t>{0x20000001});
  Choose(1);
  EXPECT_EQ(parent->messages, (std::vector<int32_t>{0x20000001, 0x20000001}));
  // Cancelling must also forget the chosen style, or its id would still be set when the dialog
  // next opens.
  Close(false);
  EXPECT_EQ(sPrintDlgPSUID, 0);
}

}  // namespace
