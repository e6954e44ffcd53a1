// Underline markers: underlining, removal and the menu question, stated as
// stories in a short notation built through the host's hidden-text calls
// and read back from the host's story dump: '[' a start marker, ']X' an end
// marker with rule X, '|' the selection's ends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TypeextrasTestKit.h"
#include "carbonlite/Events.h"
#include "glue/HostFunctions.h"
#include "typeextras/Markers.h"
#include "vfhost/StoryDump.h"

namespace {

using typeextras_test::TypeextrasTest;

// The width encodes the letter, which is what lets Notation name the rule again: 'A' is 1.0, 'C'
// is 3.0 and 'N' is 14.0. The id -1 marks a custom rule that belongs to no set.
rulerec Rule(char name) {
  const int16_t colour = name == 'B' ? 3 : name == 'N' ? 4 : 2;
  return rulerec{-1, Fixed(0x10000 * (name - 'A' + 1)), 0x10000, 0, 106, colour};
}

class Markers : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    layout_ = &Layout();
  }
  // The story of the notation made current with its selection.
  vfhost::Box& Story(const std::string& notation) {
    // The first pass collects the visible text alone. A ']' also skips the letter after it, which
    // names a rule and is not text.
    std::string plain;
    for (size_t i = 0; i < notation.size(); ++i) {
      if (notation[i] == ']') ++i;
      else if (notation[i] != '[' && notation[i] != '|') plain += notation[i];
    }
    vfhost::Box& box = model().addTextBox(*layout_, plain);
    Handle text = box.story->text;
    // Counts story offsets with hidden data included: a start marker takes 1, an end marker 21
    // (itself and 20 data bytes). In "[ab|cd|ef]A" the bars fall at 3 and 5 and the end marker at
    // 7. Inserting from left to right keeps the offsets already noted valid.
    int32_t at = 0;
    std::vector<int32_t> bars;
    for (size_t i = 0; i < notation.size(); ++i) {
      const char c = notation[i];
      if (c == '|') {
        bars.push_back(at);
      } else if (c == '[') {
        EXPECT_EQ(ad::adhidden_932(text, at, kStartMarker, 0, nullptr, nullptr), 0);
        at += 1;
      } else if (c == ']') {
        uint8_t b[20];
        WriteRule(Rule(notation[++i]), b);
        EXPECT_EQ(ad::adhidden_932(text, at, kEndMarker, 20, b, nullptr), 0);
        at += 21;
      } else {
        at += 1;
      }
    }
    // One bar is both first and last and gives an insertion point; no bar gives one at 0.
    box.story->selStart = bars.empty() ? 0 : bars.front();
    box.story->selEnd = bars.empty() ? 0 : bars.back();
    model().makeCurrent(layout_, &box);
    return box;
  }
  // The host's dump in the notation (rules by width), with the selection.
  std::string Notation(const vfhost::Box& box, bool selection = true) {
    const nlohmann::json d = nlohmann::json::parse(vfhost::DumpStory(box));
    const std::string text = d["text"];
    std::map<int32_t, std::pair<std::string, std::string>> items;
    // The dump holds a hidden item as one \x04 character, and the offset used as the key counts it
    // as one. That differs from story offsets, where the data counts too.
    for (const auto& item : d["hiddenItems"]) items[item["offset"]] = {item["kind"], item["data"]};
    std::string out;
    // Runs ahead of i after an end marker: in "[ab]Ac" the 'c' is at index 4 of the dump but at
    // story offset 24. The selection is given in story offsets and so is compared with this one.
    int32_t full = 0;  // the offset in the story, hidden data counted
    auto bar = [&] {
      if (!selection) return;
      if (full == box.story->selStart) out += '|';
      // An insertion point writes one bar, a range two.
      if (full == box.story->selEnd && box.story->selEnd != box.story->selStart) out += '|';
    };
    for (size_t i = 0; i < text.size(); ++i) {
      bar();
      if (text[i] != '\x04') {
        out += text[i];
        ++full;
        continue;
      }
      const auto& [kind, data] = items.at(int32_t(i));
      if (kind == "VLoA") {
        out += '[';
        ++full;
      } else {
        // The data is hex text. The first eight digits are the id, and the next four are the whole
        // part of the 16.16 width, so "0002" means width 2 and reads back as 'B'.
        const int width = std::stoi(data.substr(8, 4), nullptr, 16);
        out += ']';
        out += char('A' + width - 1);
        full += 21;
      }
    }
    // The loop tests for a bar before each character, so a selection ending at the end of the text
    // needs this last call.
    bar();
    return out;
  }
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(Markers, UnderliningAndRemoval) {
  // The parts of a run outside the selection keep their rule and get markers of their own.
  // Removing across a run's end moves the end marker back to where the selection starts:
  // "[ab|cd]Aef|" becomes "[ab]A|cdef|".
  struct Case {
    const char* what;
    std::string story;
    bool underline;  // else removal
    std::string expected;
  } cases[] = {
      {"the middle of a run splits it in three", "[ab|cd|ef]A", true, "[ab]A[cd]N[ef]A"},
      {"a selection ending at a run's end marker takes it in", "[ab|cd|]A", true, "[ab]A[cd]N"},
      {"across the start of a run", "a|b[cd|e]A", true, "a[bcd]N[e]A"},
      {"across the end of a run", "[a|bc]Ad|e", true, "[a]A[bcd]Ne"},
      {"plain text", "a|bc|d", true, "a[bc]Nd"},
      {"removal from the middle of a run", "[ab|cd|ef]A", false, "[ab]A|cd|[ef]A"},
      {"removal across a run's end", "[ab|cd]Aef|", false, "[ab]A|cdef|"},
      {"removal across a run's start", "a|b[cd|e]A", false, "abcd[e]A"},
  };
  for (const Case& c : cases) {
    vfhost::Box& box = Story(c.story);
    if (c.underline) {
      const rulerec n = Rule('N');
      dounderline2(&n);
    } else {
      removeunderline();
    }
    // The selection is compared just where the expected notation contains bars; the underlining
    // rows leave it open.
    EXPECT_EQ(Notation(box, c.expected.find('|') != std::string::npos), c.expected) << c.what;
  }
}

TEST_F(Markers, InsertionPointBeepsAndChangesNothing) {
  vfhost::Box& box = Story("[ab|cd]A");
  const size_t beeps = cl::test::Beeps();
  const rulerec n = Rule('N');
  dounderline2(&n);
  EXPECT_EQ(cl::test::Beeps(), beeps + 1);
  EXPECT_EQ(Notation(box), "[ab|cd]A");
}

// The end marker takes the attributes of the text at its offset with the
// rule's colour.
TEST_F(Markers, EndMarkerCarriesTheRulesColour) {
  vfhost::Box& box = Story("a|bc|d");
  const rulerec n = Rule('N');
  dounderline2(&n);
  const nlohmann::json d = nlohmann::json::parse(vfhost::DumpStory(box));
  // Guards against a pass without a check: if no run were recognised as an end marker, the colour
  // test in the loop would never be reached.
  bool seen = false;
  for (const auto& run : d["characterRuns"])
    if (run["attributes"]["runkind"] == "VLo!" || run["attributes"]["runkind"] == int32_t(kEndMarker)) {
      seen = true;
      EXPECT_EQ(run["attributes"]["color"], "Blue") << run.dump();  // colour 4 of a new document
    }
  EXPECT_TRUE(seen) << d["characterRuns"].dump();
}

TEST_F(Markers, SelectionAskedAsOneStyle) {
  // Neighbouring runs with equal rules count as one style, but plain text between them or a
  // different rule breaks it. A point directly behind an end marker still counts as underlined.
  struct Case {
    std::string story;
    bool selected;
  } cases[] = {
      {"|[ab]A[cd]A|", true},  {"|[ab]A x[cd]A|", false}, {"|[ab]A[cd]B|", false},
      {"[a|b|c]A", true},      {"[ab]A|", true},          {"ab|cd", false},
      {"a|bc|d", false},
  };
  for (const Case& c : cases) {
    vfhost::Box& box = Story(c.story);
    const vfhost::Story& s = *box.story;
    int32_t id = 0;
    EXPECT_EQ(bool(IsUlineSelected(s.text, s.selStart, s.selEnd, int32_t(GetHandleSize(s.text)), &id)), c.selected)
        << c.story;
    if (c.selected) {
      EXPECT_EQ(id, -1) << c.story;
    }
  }
  vfhost::Box& box = Story("a|b[c|d]A");
  // This question is weaker than the one above: a range that touches a run answers true although
  // its 'b' is plain.
  EXPECT_TRUE(IsUline(box.story->text, box.story->selStart, box.story->selEnd, int32_t(GetHandleSize(box.story->text))));
}

TEST(RunList, DifferencesBecomeMixedMarkers) {
  // NewPtrClear zeroes the node, so second->next is already null and ends the list.
  auto* second = reinterpret_cast<underlinenode*>(NewPtrClear(sizeof(underlinenode)));
  auto* first = reinterpret_cast<underlinenode*>(NewPtrClear(sizeof(underlinenode)));
  first->rule = Rule('A');
  second->rule = Rule('B');
  first->next = second;
  rulerec out{};
  // The rules differ in width (1.0 and 2.0) and in colour (2 and 3), and those two fields become
  // the mixed markers. Shade, offset and unit agree and come through as they are.
  determinediff(first, &out);
  EXPECT_EQ(out.width, kMixedFixed);
  EXPECT_EQ(out.colour, kMixedColour);
  EXPECT_EQ(out.shade, 0x10000);
  EXPECT_EQ(out.offset, 0);
  EXPECT_EQ(out.unit, 106);
  disposelinkedunderlist(first);
  defaultrule = rulerec{0, 0x10000, 0x10000, 0, 106, 1};
  // An empty list has no rule to report, so the result is a copy of the global defaultrule, set
  // just before to known values.
  determinediff(nullptr, &out);
  EXPECT_EQ(std::memcmp(&out, &defaultrule, sizeof out), 0);
}

}  // namespace

namespace {

// The host pastes over the selection afterwards: the runs are split so that
// what it pastes lies outside them.
TEST_F(Markers, PasteSplitsTheRunsAroundTheSelection) {
  // A run around the selection is closed before it and opened again behind it with the same rule.
  // For "[ab|cd]A" the insertion point moves from 3 to 24, past the new end marker. In a range
  // across two runs the selected pieces keep markers of their own, so the pasted text replaces
  // whole runs.
  struct Case {
    const char* what;
    std::string story, expected;
  } cases[] = {
      {"an insertion point inside a run", "[ab|cd]A", "[ab]A|[cd]A"},
      {"an insertion point outside runs", "a|b[cd]A", "a|b[cd]A"},
      {"an insertion point after a closed run", "[ab]Ac|d", "[ab]Ac|d"},
      {"a range inside one run", "[a|bc|d]A", "[a]A|bc|[d]A"},
      {"a range across two runs", "[a|b]Ac[d|e]B", "[a]A|[b]Ac[d]B|[e]B"},
  };
  for (const Case& c : cases) {
    vfhost::Box& box = Story(c.story);
    HandlePasteMenuItem();
    EXPECT_EQ(Notation(box), c.expected) << c.what;
    EXPECT_EQ(model().currentBox, box.ref) << c.what;
  }
}

}  // namespace

namespace {

// The rules of a story's end markers, read from the host's dump.
std::vector<rulerec> Rules(const vfhost::Box& box) {
  const nlohmann::json d = nlohmann::json::parse(vfhost::DumpStory(box));
  std::vector<rulerec> out;
  for (const auto& item : d["hiddenItems"]) {
    if (item["kind"] != "VLo!") continue;
    const std::string hex = item["data"];
    // Twenty bytes take forty hex digits. The buffer starts at zero and the loop stops at the end
    // of shorter data, so missing bytes read as 0.
    uint8_t b[20] = {};
    for (size_t i = 0; i < 20 && 2 * i + 1 < hex.size(); ++i) b[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    rulerec r{};
    ReadRule(b, &r);
    out.push_back(r);
  }
  return out;
}

// Gives the end markers of a story these ids (in the host's text, as a
// document made elsewhere would hold them).
void SetIds(vfhost::Box& box, const std::vector<int32_t>& ids) {
  Handle text = box.story->text;
  size_t k = 0;
  for (int32_t at = 0; k < ids.size();) {
    // The search takes up where the last marker ended and finds the end markers in story order, so
    // ids[k] goes to the k-th of them.
    at = FindMarker(text, at, true, kEndMarker, int32_t(GetHandleSize(text)));
    ASSERT_GE(at, 0);
    // The id is the first field behind the marker character, four bytes with the high byte first:
    // 5 is written as 00 00 00 05. The handle is dereferenced again for each marker.
    auto* p = reinterpret_cast<uint8_t*>(*text) + at + 1;
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(ids[k]) >> (24 - 8 * i));
    ++k;
    // Steps over the marker and its 20 data bytes so that data which looks like a marker is not
    // found.
    at += 21;
  }
}

TEST_F(Markers, UpdatedStylesFollowTheSetsAndDeletedOnesBecomeCustom) {
  vfhost::Box& box = Story("[ab]Ac[de]Cf[g]A");
  // The three ids cover three outcomes: 1 names a set added below, 5 names none, and 0 is the
  // default set.
  SetIds(box, {1, 5, 0});
  Handle sets = nullptr;
  ASSERT_EQ(ulstyle_loadsets(&sets), 0);
  ulstylerec wide{};
  wide.rule = Rule('B');
  ASSERT_EQ(ulstyle_addset(sets, &wide, nullptr), 0);  // id 1
  // The added set counts for the update only once it is saved; the loaded handle is a working copy
  // that the test must dispose of itself.
  ulstyle_savesets(sets);
  DisposeHandle(sets);
  // A range inside the first run, to show that rewriting the rules leaves the selection alone.
  box.story->selStart = 2;
  box.story->selEnd = 3;
  updateunderstyles(box.ref);
  const std::vector<rulerec> r = Rules(box);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].id, 1);
  EXPECT_EQ(r[0].width, 0x20000);  // set 1's width now
  EXPECT_EQ(r[0].colour, 3);
  EXPECT_EQ(r[1].id, -1);  // set 5 is gone: its values stay
  EXPECT_EQ(r[1].width, 0x30000);
  EXPECT_EQ(r[2].id, 0);  // the default set: width 1, colour 1 now
  EXPECT_EQ(r[2].colour, 1);
  // The first run now reads as B. The last keeps width 1.0 and still reads as A, which is why its
  // new colour is checked separately.
  EXPECT_EQ(Notation(box, false), "[ab]Bc[de]Cf[g]A");
  EXPECT_EQ(box.story->selStart, 2);
  EXPECT_EQ(box.story->selEnd, 3);
}

TEST_F(Markers, CollectedRunsTakeTheDialogsFields) {
  EXPECT_EQ(getruleinfo2(Story("a|bc|d").ref), nullptr);
  // A mixed value means "leave this field as each run has it", so this rule changes the colour and
  // nothing else.
  const rulerec dialog{-1, kMixedFixed, kMixedFixed, kMixedFixed, kMixedUnit, 4};
  {
    vfhost::Box& box = Story("x|[ab]Ac[de]B|y");
    // The list is handed over through a global: dounderline2 reads it together with the dialog's
    // rule, and leaves the global null afterwards so that a later call does not meet old runs.
    gunderlinelist = getruleinfo2(box.ref);
    ASSERT_NE(gunderlinelist, nullptr);
    rulerec diff{};
    determinediff(gunderlinelist, &diff);
    EXPECT_EQ(diff.width, kMixedFixed);
    EXPECT_EQ(diff.colour, kMixedColour);
    dounderline2(&dialog);
    EXPECT_EQ(gunderlinelist, nullptr);
    // With a list collected, the existing runs are edited in place. The plain 'c' between them is
    // selected too, yet gets no underline, and both widths survive.
    EXPECT_EQ(Notation(box, false), "x[ab]Ac[de]By");
    const std::vector<rulerec> r = Rules(box);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].colour, 4);
    EXPECT_EQ(r[1].colour, 4);
  }
  {
    vfhost::Box& box = Story("[a|bc|d]A");
    gunderlinelist = getruleinfo2(box.ref);
    dounderline2(&dialog);
    // The selected middle is split off and keeps width 1.0, so the notation shows A three times;
    // the new colour is visible in the rules alone.
    EXPECT_EQ(Notation(box, false), "[a]A[bc]A[d]A");
    std::vector<int16_t> colours;
    for (const rulerec& r : Rules(box)) colours.push_back(r.colour);
    EXPECT_EQ(colours, (std::vector<int16_t>{2, 4, 2}));
  }
}

}  // namespace
