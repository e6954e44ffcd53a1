// The underline style dialogs run through vfhost's scripted dialogs: the
// styles list, the attribute dialog's fields and close check, the conflict
// dialog's answers and the style description.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TypeextrasTestKit.h"
#include "carbonlite/Dialogs.h"
#include "glue/HostFunctions.h"
#include "typeextras/Commands.h"
#include "vfhost/Dialogs.h"

namespace {

using typeextras_test::P;
using typeextras_test::TypeextrasTest;
using vfhost::act;
using vfhost::click;
using vfhost::Dialog;
using vfhost::dialogs;
using vfhost::edit;
using vfhost::pick;

// Each number keys the script for the dialog that Run opens with offset 2, 3 or 4 in turn. A
// script must be queued before the Run that needs it.
constexpr int32_t kStyles = 20300, kAttributes = 20200, kConflict = 20500;

// The rule has full shade (0x10000 is 1.0 in 16.16), no offset and unit 106, which is points. The
// id stays 0, the default style's id, so a record meant for the sets relies on ulstyle_addset to
// number it.
ulstylerec Set(const std::string& name, Fixed width, int16_t colour = 1) {
  ulstylerec s{};
  s.rule = rulerec{0, width, 0x10000, 0, 106, colour};
  // The name is a Pascal string: a count byte, then the characters. The text must fit the field
  // after that byte, as nothing here cuts it.
  s.name[0] = uint8_t(name.size());
  std::memcpy(s.name + 1, name.data(), name.size());
  return s;
}

std::string Name(const ulstylerec& s) { return P(s.name); }

// Gives each test a started plug-in, a current document and sets_, a handle the fixture owns that
// at first holds just the default style.
class StyleDialogs : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    // The order matters: ulstyle_loadsets needs a current document, which Layout provides. A
    // failed ASSERT leaves SetUp early with sets_ still null, and TearDown still runs, hence its
    // check.
    ASSERT_TRUE(Start().setUp());
    Layout();
    ASSERT_EQ(ulstyle_loadsets(&sets_), 0);
  }
  void TearDown() override {
    if (sets_) DisposeHandle(sets_);
    TypeextrasTest::TearDown();
  }
  // ASSERT_EQ needs a void function, and its failure returns from Add but not from the calling
  // test. The null third argument means that the new id is not wanted.
  void Add(const ulstylerec& s) { ASSERT_EQ(ulstyle_addset(sets_, &s, nullptr), 0); }
  // Runs a dialog as the plug-in does (its resources are the caller's).
  int32_t Run(int32_t offset, void* data) {
    // The registered callback is a plain function pointer, so its lambda can capture nothing and
    // reaches these values as statics. A Run inside another Run would overwrite them.
    static int32_t code, result;
    static void* refcon;
    code = basecbcode + offset;
    refcon = data;
    // Reset on each call, because the static still holds the previous answer. 1 is also what a
    // dismissed dialog gives, so tests that expect 1 check what the script recorded as well.
    result = 1;
    vfhost::Plugin& p = *vfhost::host().plugins().back();
    constexpr int32_t kThunk = 0x7FFF0100;
    // Registers a temporary callback on the plug-in and fires it at that plug-in, so the dialog
    // opens in the plug-in's context. pop_back drops whichever entry is last, so the dialog must
    // leave the registrations as it found them.
    p.registrations.push_back({kThunk, [](void*) -> int32_t {
                                 ad::adfdcore_2082(code, ADWord(refcon), &result);
                                 return 0;
                               },
                               AD_MODE_ACTIVE, 0, 0, 0});
    ADCallbackHeader header{};
    vfhost::host().fire(kThunk, &header, vfhost::Fire::All, &p);
    p.registrations.pop_back();
    return result;
  }
  // Lists the names in stored order, so a test can check sorting as well as content.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    int32_t n = 0;
    ulstyle_getnumberofsets(sets_, &n);
    for (int32_t i = 0; i < n; ++i) {
      ulstylerec s{};
      ulstyle_getsetbyindex(sets_, i, &s);
      out.push_back(Name(s));
    }
    return out;
  }
  // Set serves here just to turn the text into a Pascal string. The lookup may trim the name in
  // place, so it needs a writable buffer. A failed lookup is reported and yields a zeroed record.
  ulstylerec ByName(const std::string& name) {
    ulstylerec s = Set(name, 0), out{};
    EXPECT_EQ(ulstyle_getsetbyname(sets_, s.name, &out), 0) << name;
    return out;
  }
  Handle sets_ = nullptr;
};

std::string Text(Dialog& d, int32_t item) { return d.item(item)->text; }

// In the styles dialog item 8 is the list, 5 deletes, 1 edits the selected row, 2 leaves with
// result 1 and 9 accepts with result 2. In the attribute dialog item 8 is the name field.
TEST_F(StyleDialogs, DefaultStyleEditsButNeverDeletes) {
  Add(Set("One", 2 << 16));
  std::vector<int32_t> deleteStates;
  bool nameDisabled = false;
  auto deleteState = [&](Dialog& d) { deleteStates.push_back(d.item(5)->state()); };
  dialogs().script(kAttributes, {act([&](Dialog& d) { nameDisabled = !d.item(8)->enabled; }), vfhost::cancel()});
  // Item 5 is clicked with row 0 selected, where it is disabled, so the click must do nothing. The
  // list read two steps later still has both rows.
  dialogs().script(kStyles, {act(deleteState), pick(8, 1), act(deleteState), pick(8, 0), act(deleteState), click(5),
                             click(1), act([&](Dialog& d) {
                               EXPECT_EQ(d.title, "Underline Styles for P:L");
                               EXPECT_EQ(d.item(8)->lineTexts, (std::vector<std::string>{"Default", "One"}));
                             }),
                             click(2)});
  EXPECT_EQ(Run(2, sets_), 1);
  // State 2 is disabled and 4 is enabled: row 0, then row 1, then row 0 again.
  EXPECT_EQ(deleteStates, (std::vector<int32_t>{2, 4, 2}));
  EXPECT_TRUE(nameDisabled);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Default", "One"}));

  // Deleting the second row selects the first again.
  dialogs().script(kStyles, {pick(8, 1), click(5), act([&](Dialog& d) {
                               EXPECT_EQ(d.item(8)->selected, 0);
                               EXPECT_EQ(d.item(5)->state(), 2);
                             }),
                             click(9)});
  EXPECT_EQ(Run(2, sets_), 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Default"}));
}

TEST_F(StyleDialogs, NewAndDuplicateProposeTheFirstFreeName) {
  // The three names are taken, so the next proposal must be number 3. Their width of 5 points
  // differs from the default rule's, which shows where a new style gets its width.
  for (const char* n : {"New Style", "New Style 1", "New Style 2"}) Add(Set(n, 5 << 16));
  Add(Set("Alpha", 3 << 16, 2));
  Add(Set("Copy of Alpha", 7 << 16));
  std::vector<std::string> proposed, widths;
  // This one script answers both openings of the attribute dialog, so the vectors gain one entry
  // for New and then one for Duplicate.
  dialogs().script(kAttributes, {act([&](Dialog& d) {
                                   proposed.push_back(Text(d, 8));
                                   widths.push_back(Text(d, 10));
                                 }),
                                 click(1)});
  // The style made by item 3 sorts behind Alpha, so row 1 is still Alpha when item 4 duplicates
  // it.
  dialogs().script(kStyles, {click(3), pick(8, 1), click(4), click(9)});
  EXPECT_EQ(Run(2, sets_), 2);
  // Row 1 is Alpha once sorted; the default rule is 1 point wide.
  EXPECT_EQ(proposed, (std::vector<std::string>{"New Style 3", "Copy (2) of Alpha"}));
  EXPECT_EQ(widths, (std::vector<std::string>{"1pt", "3pt"}));
  const ulstylerec fresh = ByName("New Style 3"), copy = ByName("Copy (2) of Alpha");
  EXPECT_EQ(fresh.rule.width, defaultrule.width);
  EXPECT_EQ(fresh.rule.colour, defaultrule.colour);
  EXPECT_EQ(copy.rule.width, 3 << 16);
  EXPECT_EQ(copy.rule.colour, 2);
  // A duplicate takes over the width and colour of its source but gets an id of its own.
  EXPECT_NE(copy.rule.id, ByName("Alpha").rule.id);
  EXPECT_EQ(Names().front(), "Default");
}

// Offsets are 16.16: 50% is 0.5, or 0x8000, and -2.5 is -(5 << 15), or -163840. A bare number
// counts as points (106) even when the field started in per cent (101).
TEST_F(StyleDialogs, TypedOffsetChoosesItsUnit) {
  struct Case {
    const char* text;
    int16_t unit;
    Fixed offset;
  } cases[] = {{"50%", 101, 0x8000}, {"3pt", 106, 3 << 16}, {"-2.5", 106, -(5 << 15)}};
  for (const Case& c : cases) {
    ulinedialogstate state{};
    state.mode = 2;
    // Name and id 0 match the stored default style, so in mode 2 the close check sees the set's
    // own name and lets it pass.
    state.set = Set("Default", 1 << 16);
    state.set.rule.unit = int16_t(c.unit == 101 ? 106 : 101);  // starts in the other unit
    state.sets = sets_;
    int32_t kind = 0;
    // The kind is read after the edit but before the click, so it shows that the field changes its
    // unit as soon as text is entered.
    dialogs().script(kAttributes, {edit(14, c.text), act([&](Dialog& d) { kind = d.item(14)->numberKind; }), click(1)});
    EXPECT_EQ(Run(3, &state), 2) << c.text;
    EXPECT_EQ(kind, c.unit) << c.text;
    EXPECT_EQ(state.set.rule.unit, c.unit) << c.text;
    EXPECT_EQ(state.set.rule.offset, c.offset) << c.text;
  }
}

// Mode 1 edits a bare rule without a name: the name field is hidden (state 1). Values that differ
// in the selection show as a Mixed row and an empty width, and accepting them untouched must keep
// the mixed marks.
TEST_F(StyleDialogs, MixedColourRowIsSelectedAndKept) {
  ulinedialogstate state{};
  state.mode = 1;
  state.set.rule = defaultrule;
  state.set.rule.colour = kMixedColour;
  state.set.rule.width = kMixedFixed;
  // The starting values are ones the dialog should not give, so a script that never ran cannot
  // pass for an empty width or a selected row 0.
  std::string first, width = "unset";
  int32_t selected = -1, nameState = 0;
  dialogs().script(kAttributes, {act([&](Dialog& d) {
                                   first = d.item(11)->lineTexts.at(0);
                                   selected = d.item(11)->selected;
                                   width = Text(d, 10);
                                   nameState = d.item(8)->state();
                                 }),
                                 click(1)});
  EXPECT_EQ(Run(3, &state), 2);
  EXPECT_EQ(first, "Mixed");
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(width, "");
  EXPECT_EQ(nameState, 1);
  EXPECT_EQ(state.set.rule.colour, kMixedColour);
  EXPECT_EQ(state.set.rule.width, kMixedFixed);
  EXPECT_EQ(state.set.rule.id, -1);

  // A plain colour selects its own row, and another row is read back.
  state.set.rule.colour = 2;
  // Without a Mixed row the row and colour numbers coincide here: colour 2 selects row 2, and
  // picking row 3 gives colour 3.
  dialogs().script(kAttributes, {act([&](Dialog& d) { selected = d.item(11)->selected; }), pick(11, 3), click(1)});
  EXPECT_EQ(Run(3, &state), 2);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(state.set.rule.colour, 3);
}

TEST_F(StyleDialogs, CloseCheckRefusesEmptyAndTakenNames) {
  Add(Set("One", 1 << 16));
  struct Case {
    const char* name;
    int16_t error;
  } cases[] = {{"", 148}, {"   ", 148}, {"One", gStyleNameInUseErr}};
  // Mode 3 checks the name against the stored sets. The record starts as the free name Two, so a
  // refusal can come just from the typed text. A refused click leaves the dialog open, which is
  // why the script then cancels and Run gives 1.
  for (const Case& c : cases) {
    ulinedialogstate state{};
    state.mode = 3;
    state.set = Set("Two", 1 << 16);
    state.sets = sets_;
    std::vector<std::pair<int32_t, int32_t>> errors;
    int32_t selEnd = 0;
    dialogs().script(kAttributes, {edit(8, c.name), click(1), act([&](Dialog& d) {
                                     errors = d.fieldErrors;
                                     selEnd = d.item(8)->selEnd;
                                   }),
                                   vfhost::cancel()});
    EXPECT_EQ(Run(3, &state), 1) << c.name;
    EXPECT_EQ(errors, (std::vector<std::pair<int32_t, int32_t>>{{c.error, 8}})) << c.name;
    EXPECT_EQ(selEnd, int32_t(std::strlen(c.name))) << c.name;  // the whole name selected
  }
  // Editing a set may keep its own name; trimmed names are stored.
  ulinedialogstate state{};
  state.mode = 2;
  // Index 1 is One, since the default style holds index 0. The record brings its real id, by which
  // its own name is told from a taken one.
  ulstyle_getsetbyindex(sets_, 1, &state.set);
  state.sets = sets_;
  dialogs().script(kAttributes, {edit(8, "  One "), click(1)});
  EXPECT_EQ(Run(3, &state), 2);
  EXPECT_EQ(Name(state.set), "One");
}

// The answer is the number of the button clicked, 1 to 4. Item 9 holds the new name that button 2
// uses, item 3 is the keep-existing button and item 15 shows the incoming width.
TEST_F(StyleDialogs, ConflictAnswers) {
  Add(Set("One", 1 << 16));
  struct Case {
    std::vector<vfhost::DialogStep> steps;
    int16_t answer;
    const char* incomingName;
  } cases[] = {
      {{click(1)}, 1, "One"},
      {{edit(9, "Fresh"), click(2)}, 2, "Fresh"},
      {{click(3)}, 3, "One"},
      {{click(4)}, 4, "One"},
      // A taken name keeps the dialog open with the message.
      {{edit(9, "Default"), click(2), act([](Dialog& d) { EXPECT_FALSE(d.ended); }), click(1)}, 1, "One"},
  };
  for (const Case& c : cases) {
    ulineconflictrec r{};
    r.incoming = Set("One", 2 << 16, 2);
    r.existing = ByName("One");
    r.sets = sets_;
    r.flag = 1;
    int32_t keepState = 0;
    std::string width;
    // This step must come before the case's own steps, as those end the dialog. It reads 2pt, the
    // incoming width, where the existing style has 1 point.
    std::vector<vfhost::DialogStep> steps{act([&](Dialog& d) {
      keepState = d.item(3)->state();
      width = Text(d, 15);
    })};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    const size_t reports = vfhost::host().errorReports().size();
    dialogs().script(kConflict, steps);
    Run(4, &r);
    EXPECT_EQ(r.answer, c.answer);
    EXPECT_EQ(Name(r.incoming), c.incomingName);
    EXPECT_EQ(keepState, 4);
    EXPECT_EQ(width, "2pt");
    // Selects the case with the taken name: Fresh also has two steps but changes the incoming
    // name. The refused text goes into the message and leaves the incoming name as it was.
    if (std::string(c.incomingName) == "One" && c.steps.size() > 1) {
      ASSERT_EQ(vfhost::host().errorReports().size(), reports + 1);
      EXPECT_EQ(vfhost::host().errorReports().back().number, gStyleNameInUseErr);
      EXPECT_EQ(cl::ParamTextOf(0), "Default");
    }
  }
  // Without the flag the keep-existing button is hidden.
  ulineconflictrec r{};
  r.incoming = Set("One", 2 << 16);
  r.existing = ByName("One");
  r.sets = sets_;
  int32_t keepState = 0;
  dialogs().script(kConflict, {act([&](Dialog& d) { keepState = d.item(3)->state(); }), click(1)});
  Run(4, &r);
  EXPECT_EQ(keepState, 1);
}

TEST_F(StyleDialogs, DescriptionOfTheDefaultRule) {
  ulinedialogstate state{};
  state.set.rule = defaultrule;
  // -(3 << 15) is -98304, which divided by 65536 gives the -1.5pt expected below.
  state.set.rule.offset = -(3 << 15);
  Handle h = GetUnderlineDescriptionData(&state);
  ASSERT_NE(h, nullptr);
  // The caller owns the handle, so the text is copied before it is disposed. The copy goes by the
  // handle's size, because the data ends in a zero byte that belongs to the expected text.
  const std::string text(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  unsigned char colour[64] = {0};
  // The colour's name is looked up in the host, so the expected text follows the layout and not a
  // fixed word.
  ad::adcolor_369(nullptr, defaultrule.colour, 0, 64, colour);
  ASSERT_GT(colour[0], 0);
  EXPECT_EQ(text, "Colour: " + P(colour) + "; Shade: 100%; Width: 1pt; Offset: -1.5pt; " + std::string(1, '\0'));
}

}  // namespace
