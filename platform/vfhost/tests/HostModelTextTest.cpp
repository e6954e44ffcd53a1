// The host model: text runs, hidden items, tabs, style sheets, H&J sets, line styles and measurements.
#include "HostModelKit.h"

namespace vfhost {
namespace hostmodel {

// Inserted text takes the set of the character before it (or the set 4736
// chose for typing) and moves a selection at or after it.
TEST_F(HostModel, InsertedTextJoinsTheRunBeforeIt) {
  Story& s = *text_->story;
  const int32_t bold = AddFontSet(*layout_, 3);
  s.charRuns = {{0, 3}, {bold, 2}};  // "Hel" "lo"
  s.selStart = s.selEnd = 4;
  int32_t picture = -1;
  struct Row {
    const char* what;
    std::function<int32_t()> call;
    int32_t result;
    std::string text;
    std::function<Runs()> runs;
    int32_t sel;
  } rows[] = {
      {"4743 in the middle of a run", [&] { return ad::adtext_4743(s.text, 1, 2, "xy", 0); }, 0, "Hxyello",
       [&] { return Runs{{0, 5}, {bold, 2}}; }, 6},
      {"4742 inside the second run", [&] { return ad::adtext_4742(s.text, 6, uint8_t('!')); }, 0, "Hxyell!o",
       [&] { return Runs{{0, 5}, {bold, 3}}; }, 7},
      {"4743 at the start", [&] { return ad::adtext_4743(s.text, 0, 1, ">", 0); }, 0, ">Hxyell!o",
       [&] { return Runs{{0, 6}, {bold, 3}}; }, 8},
      {"4743 at the end", [&] { return ad::adtext_4743(s.text, 9, 3, "end", 0); }, 0, ">Hxyell!oend",
       [&] { return Runs{{0, 6}, {bold, 6}}; }, 8},
      {"4743 at a run boundary joins the run before", [&] { return ad::adtext_4743(s.text, 6, 1, "-", 0); }, 0,
       ">Hxyel-l!oend", [&] { return Runs{{0, 7}, {bold, 6}}; }, 9},
      {"4743 past the end", [&] { return ad::adtext_4743(s.text, 14, 1, "z", 0); }, int32_t(paramErr),
       ">Hxyel-l!oend", [&] { return Runs{{0, 7}, {bold, 6}}; }, 9},
      {"4736 on an empty selection, then typing", [&] {
         EXPECT_EQ(ad::adgetsettext_4734(s.text, 2, 2, 0), 0);
         EXPECT_EQ(ad::adgetsettext_4736(s.text, 11, 1), 0);
         EXPECT_EQ(ad::adgetsettext_856(s.text, 11, 0, nullptr), 1);
         picture = s.typingSet;
         return ad::adtext_4743(s.text, 2, 1, "P", 0);
       }, 0, ">HPxyel-l!oend", [&] { return Runs{{0, 2}, {picture, 1}, {0, 5}, {bold, 6}}; }, 3},
      {"4736 over a selection across two runs", [&] {
         EXPECT_EQ(ad::adgetsettext_4734(s.text, 7, 10, 0), 0);
         EXPECT_EQ(ad::adgetsettext_856(s.text, 11, 0, nullptr), 0);
         return ad::adgetsettext_4736(s.text, 11, 128);
       }, 0, ">HPxyel-l!oend", [&] {
         int32_t hidden0 = model().charSetWithRunKind(*layout_, 0, 128);
         int32_t hiddenBold = model().charSetWithRunKind(*layout_, bold, 128);
         return Runs{{0, 2}, {picture, 1}, {0, 4}, {hidden0, 1}, {hiddenBold, 2}, {bold, 4}};
       }, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.call(), r.result);
    EXPECT_EQ(TextOf(s), r.text);
    EXPECT_EQ(s.charRuns, r.runs());
    EXPECT_EQ(s.selStart, r.sel);
    EXPECT_EQ(s.paraRuns, (Runs{{0, int32_t(r.text.size())}}));
  }
  EXPECT_EQ(layout_->charSets[size_t(picture)].font, 0);
  EXPECT_EQ(layout_->charSets[size_t(picture)].runkind, 1);
}

// Two characters around a range (a text placeholder's boundaries) leave the
// story as inserting the closing one and then the opening one does: bytes,
// character and paragraph runs, selection and the edits told, at both ends,
// empty ranges and run and paragraph boundaries.
TEST_F(HostModel, InsertAroundIsTheTwoInsertions) {
  const int32_t a = AddFontSet(*layout_, 3), b = AddFontSet(*layout_, 4);
  struct Row {
    int32_t start, end, selStart, selEnd;
  } rows[] = {{0, 0, 0, 0},  {0, 10, 3, 7}, {10, 10, 10, 10}, {2, 4, 4, 4},  {4, 4, 2, 9},
              {3, 7, 0, 10}, {7, 8, 7, 8},  {1, 9, 5, 5},     {6, 6, 6, 6}, {0, 1, 1, 1}};
  std::vector<std::pair<int32_t, int32_t>> told;
  model().textEdits.push_back([&](const Story&, int32_t at, int32_t count) { told.push_back({at, count}); });
  struct Forget {
    ~Forget() { vfhost::model().textEdits.pop_back(); }
  } forget;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.start) + ".." + std::to_string(r.end));
    Story* stories[2];
    for (Story*& st : stories) {
      st = model().addTextBox(*layout_, "0123456789").story.get();
      st->charRuns = {{0, 2}, {a, 3}, {b, 1}, {a, 4}};
      st->paraRuns = {{0, 4}, {1, 6}};
      st->selStart = r.selStart;
      st->selEnd = r.selEnd;
    }
    told.clear();
    const char open = '<', close = '>';
    ASSERT_EQ(model().insertText(*stories[0], r.end, &close, 1, Model::charSetAt(*stories[0], r.end > 0 ? r.end - 1 : 0)),
              0);
    ASSERT_EQ(model().insertText(*stories[0], r.start, &open, 1, Model::charSetAt(*stories[0], r.start)), 0);
    const auto byTwo = told;
    told.clear();
    ASSERT_EQ(model().insertAround(*stories[1], r.start, r.end, open, close), 0);
    EXPECT_EQ(told, byTwo);
    EXPECT_EQ(TextOf(*stories[1]), TextOf(*stories[0]));
    EXPECT_EQ(stories[1]->charRuns, stories[0]->charRuns);
    EXPECT_EQ(stories[1]->paraRuns, stories[0]->paraRuns);
    EXPECT_EQ(stories[1]->selStart, stories[0]->selStart);
    EXPECT_EQ(stories[1]->selEnd, stories[0]->selEnd);
  }
  Story& s = *text_->story;  // "Hello"
  EXPECT_EQ(model().insertAround(s, 3, 2, '<', '>'), int32_t(paramErr));
  EXPECT_EQ(model().insertAround(s, 0, 6, '<', '>'), int32_t(paramErr));
  EXPECT_EQ(model().insertAround(s, -1, 2, '<', '>'), int32_t(paramErr));
  EXPECT_EQ(TextOf(s), "Hello");
}

// Appending a megabyte in small chunks, as an import does: one run, the
// text intact.
TEST_F(HostModel, AppendingAtTheEndKeepsOneRun) {
  Story& s = *text_->story;
  char chunk[256];
  for (int i = 0; i < 256; ++i) chunk[i] = char('a' + i % 26);
  const int32_t chunks = 4096, n = chunks * 256;
  for (int32_t i = 0; i < chunks; ++i) ASSERT_EQ(ad::adtext_4743(s.text, 5 + i * 256, 256, chunk, 0), 0);
  ASSERT_EQ(GetHandleSize(s.text), 5 + n);
  EXPECT_EQ(s.charRuns, (Runs{{0, 5 + n}}));
  EXPECT_EQ(std::string(*s.text + 5 + n - 256, 256), std::string(chunk, 256));
}

// Insertions of other sets and of the sets around them, at run boundaries,
// inside runs, at both ends, back to front and to and fro, with changes
// made to the runs directly in between: every look-up (the set at an
// offset, the run and its end, 863 and 864) answers from the runs as they
// are, checked against the characters' sets kept one by one.
TEST_F(HostModel, RunLookUpsFollowEveryKindOfInsertion) {
  Story& s = *text_->story;  // "Hello"
  const int32_t a = AddFontSet(*layout_, 3), b = AddFontSet(*layout_, 4);
  s.charRuns = {{0, 2}, {a, 2}, {b, 1}};
  s.paraRuns = {{0, 3}, {1, 2}};
  std::vector<int32_t> chars = {0, 0, a, a, b}, paras = {0, 0, 0, 1, 1};
  auto expand = [](const std::vector<std::pair<int32_t, int32_t>>& runs) {
    std::vector<int32_t> v;
    for (auto [set, n] : runs) v.insert(v.end(), size_t(n), set);
    return v;
  };
  const Story& read = s;  // reading leaves the runs' look-up state alone
  auto check = [&](const std::string& when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(expand(read.charRuns), chars);
    ASSERT_EQ(expand(read.paraRuns), paras);
    const int32_t n = int32_t(chars.size());
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(Model::charSetAt(read, i), chars[size_t(i)]) << i;
      int32_t end = -1, paraEnd = -1;
      EXPECT_EQ(ad::adgetsettext_864(s.text, i, 0, &end), chars[size_t(i)]) << i;
      int32_t run = i;
      while (run < n && chars[size_t(run)] == chars[size_t(i)]) ++run;
      EXPECT_EQ(end, run) << i;
      EXPECT_EQ(ad::adgetsettext_863(s.text, i, 0, &paraEnd), paras[size_t(i)]) << i;
      int32_t para = i;
      while (para < n && paras[size_t(para)] == paras[size_t(i)]) ++para;
      EXPECT_EQ(paraEnd, para) << i;
    }
    int32_t end = -1;
    EXPECT_EQ(ad::adgetsettext_864(s.text, n, 0, &end), -1);
    EXPECT_EQ(end, n);
    EXPECT_EQ(Model::charSetAt(s, n), chars.back());
  };
  auto insert = [&](int32_t at, int32_t count, int32_t set, bool checked = true) {
    const std::string text(size_t(count), 'x');
    ASSERT_EQ(model().insertText(s, at, text.data(), count, set), 0);
    const int32_t para = at < int32_t(paras.size()) ? paras[size_t(at)] : paras.back();
    chars.insert(chars.begin() + at, size_t(count), set);
    paras.insert(paras.begin() + at, size_t(count), para);
    if (checked) check("insert " + std::to_string(count) + " of set " + std::to_string(set) + " at " + std::to_string(at));
  };
  check("start");
  struct Step {
    int32_t at, count, set;
  } steps[] = {
      {4, 1, a},  {4, 2, b},  {2, 1, 0},  {3, 1, b},  {0, 1, b},  {0, 2, 0},  {14, 3, a}, {17, 1, b},
      {9, 2, a},  {8, 1, 0},  {1, 1, a},  {20, 1, 0}, {5, 3, b},  {24, 1, a}, {12, 2, 0}, {6, 1, a},
      {27, 2, b}, {26, 1, 0}, {25, 1, b}, {3, 1, 0},  {31, 1, a}, {2, 2, b},  {30, 1, a}, {16, 1, b},
  };
  for (const Step& st : steps) insert(st.at % int32_t(chars.size() + 1), st.count, st.set);  // the end too
  // Back to front, as a tagging pass makes its placeholders.
  // Several edits between look-ups, each before the one before it.
  for (int32_t at = int32_t(chars.size()) - 1, k = 0; at > 0; at -= 3, ++k) insert(at, 1, at % 2 ? a : b, k % 3 == 2);
  check("back to front");
  // A boundary moved directly in the runs: look-ups see it.
  size_t i = 1;
  while (i < s.charRuns.size() && s.charRuns[i].second < 2) ++i;
  ASSERT_LT(i, s.charRuns.size());
  int32_t boundary = 0;
  for (size_t k = 0; k < i; ++k) boundary += s.charRuns[k].second;
  s.charRuns[i - 1].second += 1;
  s.charRuns[i].second -= 1;
  chars[size_t(boundary)] = chars[size_t(boundary - 1)];
  check("changed directly");
  for (int32_t at = 1, k = 0; at < int32_t(chars.size()); at += 4, ++k) insert(at, 2, at % 3 ? 0 : b, k % 2);
  for (int32_t k = 0; k < 12; ++k) insert((k * 7) % int32_t(chars.size()), 1, k % 3 ? a : 0, k % 4 == 3);
  check("to and fro");
}

// 861 reports the attributes of a range's first character and its paragraph's
// style, 1-based (0 none) where the model keeps the style group's 0-based
// number; each output may be null.
TEST_F(HostModel, TheAttributesOfARangeAreItsFirstCharacters) {
  Story& s = *text_->story;
  const int32_t serif = AddFontSet(*layout_, 7);
  s.charRuns = {{0, 2}, {serif, 3}};
  paraattrib p{};
  p.align = 3;
  layout_->paraSets.push_back(p);
  layout_->paraStyles.push_back(4);
  s.paraRuns = {{1, 5}};
  txtattrib a{};
  paraattrib q{};
  int16_t style = -1;
  ASSERT_EQ(ad::adgetsettext_861(s.text, 1, 4, &a, &q, &style), 0);
  EXPECT_EQ(a.font, 0);
  EXPECT_EQ(q.align, 3);
  EXPECT_EQ(style, 5);
  layout_->paraStyles.back() = -1;
  ASSERT_EQ(ad::adgetsettext_861(s.text, 1, 4, nullptr, nullptr, &style), 0);
  EXPECT_EQ(style, 0);
  ASSERT_EQ(ad::adgetsettext_861(s.text, 2, 4, &a, nullptr, nullptr), 0);
  EXPECT_EQ(a.font, 7);
  EXPECT_EQ(ad::adgetsettext_861(s.text, 2, 6, &a, nullptr, nullptr), paramErr);
  int32_t start = -1, end = -1;
  s.selStart = 1;
  s.selEnd = 3;
  ASSERT_EQ(ad::adgetsettext_4771(s.text, &start, &end, 0), 0);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 3);
  EXPECT_EQ(ad::adgetsettext_4735(s.text), 0);
}

// A hidden item: a marker of its kind, then its data as hidden content; the
// hidden functions find, measure and read it and 4750 removes it whole.
TEST_F(HostModel, HiddenItemsAreFoundReadAndDeleted) {
  Story& s = *text_->story;
  const int32_t kind = int32_t(FourCC("INDC"));
  ASSERT_EQ(ad::adhidden_932(s.text, 2, uint32_t(kind), 4, "mark", nullptr), 0);  // "He" 4 "mark" "llo"
  EXPECT_EQ(TextOf(s), std::string("He\x04markllo"));
  auto runkinds = [&] {
    std::vector<int32_t> k;
    for (auto& r : s.charRuns) k.push_back(layout_->charSets[size_t(r.first)].runkind);
    return k;
  };
  EXPECT_EQ(runkinds(), (std::vector<int32_t>{0, kind, 128, 0}));
  struct Row {
    const char* what;
    std::function<int32_t()> call;
    int32_t result;
  } rows[] = {
      {"928 from the start", [&] { int32_t o = 0; return ad::adhidden_928(s.text, &o, 1, uint32_t(kind), nullptr, 10) ? o : -1; }, 2},
      {"928 from the marker", [&] { int32_t o = 2; return ad::adhidden_928(s.text, &o, 1, uint32_t(kind), nullptr, 10) ? o : -1; }, 2},
      {"928 from after it", [&] { int32_t o = 3; return ad::adhidden_928(s.text, &o, 1, uint32_t(kind), nullptr, 10) ? o : -1; }, -1},
      {"928 of another kind", [&] { int32_t o = 0; return ad::adhidden_928(s.text, &o, 1, 353, nullptr, 10) ? o : -1; }, -1},
      {"928 up to a limit before it", [&] { int32_t o = 0; return ad::adhidden_928(s.text, &o, 1, 0, nullptr, 2) ? o : -1; }, -1},
      {"928 backward, any code", [&] {
         int32_t o = 9;
         uint32_t found = 0;
         return ad::adhidden_928(s.text, &o, 0, 0, &found, 0) && found == uint32_t(kind) ? o : -1;
       }, 2},
      {"928 backward down to a limit after it", [&] { int32_t o = 9; return ad::adhidden_928(s.text, &o, 0, 0, nullptr, 3) ? o : -1; }, -1},
      {"927 192 forward across hidden text", [&] { return ad::adhidden_927(s.text, 2, 1, 192); }, 7},
      {"927 160 backward across hidden text", [&] { return ad::adhidden_927(s.text, 7, -1, 160); }, 2},
      {"927 forward over the data", [&] { return ad::adhidden_927(s.text, 3, 1, 128); }, 7},
      {"927 back over the data", [&] { return ad::adhidden_927(s.text, 7, -1, 128); }, 3},
      {"927 forward over the marker", [&] { return ad::adhidden_927(s.text, 2, 1, kind); }, 3},
      {"927 outside a run of the kind", [&] { return ad::adhidden_927(s.text, 8, 1, 128); }, 8},
      {"924 reads the data", [&] {
         char data[5] = {};
         int32_t e = ad::adhidden_924(s.text, 3, 4, data);
         return e ? e : int32_t(std::string(data) == "mark");
       }, 1},
      {"924 past the end", [&] { char d[4]; return ad::adhidden_924(s.text, 9, 2, d); }, int32_t(paramErr)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.call(), r.result);
  }
  int32_t from = 0, to = 9;
  ASSERT_EQ(ad::adhidden_933(s.text, &from, &to, 353), 0);  // another code: nothing goes
  EXPECT_EQ(to, 9);
  ASSERT_EQ(ad::adhidden_933(s.text, &from, &to, uint32_t(kind)), 0);
  EXPECT_EQ(TextOf(s), "Hello");
  EXPECT_EQ(to, 4);
  ASSERT_EQ(ad::adhidden_932(s.text, 2, uint32_t(kind), 4, "mark", nullptr), 0);
  ASSERT_EQ(ad::adhidden_4750(s.text, 2, 7), 0);
  EXPECT_EQ(TextOf(s), "Hello");
  EXPECT_EQ(s.charRuns, (Runs{{0, 5}}));  // the runs either side join again
  int32_t o = 0;
  EXPECT_EQ(ad::adhidden_928(s.text, &o, 1, uint32_t(kind), nullptr, 10), 0);
}

// 874 hands out a fresh tab list each time, which the caller releases; 512's
// array and its lists stay the host's (LeakSanitizer checks both).
TEST_F(HostModel, TabSpecificationsAreCopiesOrTheHosts) {
  layout_->tabSpecs = {{}, {tabentry{0, 0, 0, 36 << 16}, tabentry{3, 1, 0x2E2E, 144 << 16}}};
  tabspec a{}, b{};
  ASSERT_EQ(ad::adgetsettext_874(layout_->formats, 1, &a), 0);
  ASSERT_EQ(ad::adgetsettext_874(layout_->formats, 1, &b), 0);
  EXPECT_NE(a.tabs, b.tabs);
  ASSERT_EQ(a.count, 2);
  auto* e = reinterpret_cast<tabentry*>(*a.tabs);
  EXPECT_EQ(e[1].kind, 3);
  EXPECT_EQ(e[1].alignchar, 1);
  EXPECT_EQ(e[1].fill, 0x2E2E);
  EXPECT_EQ(e[1].position, 144 << 16);
  DisposeHandle(a.tabs);
  DisposeHandle(b.tabs);
  EXPECT_EQ(ad::adgetsettext_874(layout_->formats, 2, &a), paramErr);
  Handle specs = nullptr;
  ASSERT_EQ(ad::addoc_512(layout_->formats, &specs), 0);
  ASSERT_EQ(GetHandleSize(specs), Size(2 * sizeof(tabspec)));
  auto* t = reinterpret_cast<tabspec*>(*specs);
  EXPECT_EQ(t[0].count, 0);
  EXPECT_EQ(t[1].count, 2);
  EXPECT_EQ(reinterpret_cast<tabentry*>(*t[1].tabs)[0].position, 36 << 16);
  ASSERT_EQ(ad::addoc_512(layout_->formats, &specs), 0);  // the old array goes
}

// A new document's Normal styles, adding, finding and fetching style sheets;
// each fetched paragraph style brings a new tab list that the test releases
// (LeakSanitizer finds a missed one).
TEST_F(HostModel, StyleSheetsOfTheCurrentDocument) {
  ASSERT_EQ(ad::adstyle_1850(), 1);
  ASSERT_EQ(ad::adstyle_1858(), 1);
  parastylerec p{};
  ASSERT_EQ(ad::adstyle_1846(0, &p), 1);
  EXPECT_EQ(StyleName(p.head), "Normal");
  EXPECT_EQ(p.tabs.count, 0);
  DisposeHandle(p.tabs.tabs);
  txtstylerec c{};
  ASSERT_EQ(ad::adstyle_1854(0, &c), 1);
  EXPECT_EQ(StyleName(c.head), "Normal");
  EXPECT_EQ(ad::adstyle_1854(1, &c), 0);

  // A paragraph style with two tabs, added through 1840 and fetched twice.
  tabentry tabs[2] = {{0, 0, 0, 36 << 16}, {2, 0, 0x2E20, 72 << 16}};
  Handle list = nullptr;
  PtrToHand(tabs, &list, Size(sizeof tabs));
  parastylerec heading{};
  std::memcpy(heading.head.name, "Heading", 8);
  heading.charstyle = -2;
  heading.head.nextstyle = 1;
  heading.tabs.count = 2;
  heading.tabs.tabs = list;
  heading.paragraph.align = 1;
  Handle h = StyleHandle("Heading", heading);
  int16_t position = -1;
  ASSERT_EQ(ad::adstyle_1840(&position, h, 1), 1);
  EXPECT_EQ(position, 1);
  DisposeHandle(list);  // the host keeps its own copy
  position = -1;
  EXPECT_EQ(ad::adstyle_1840(&position, h, 1), 0);  // the name exists
  EXPECT_EQ(position, -1);
  EXPECT_EQ(ad::adstyle_1850(), 2);
  DisposeHandle(h);
  parastylerec a{}, b{};
  ASSERT_EQ(ad::adstyle_1846(1, &a), 1);
  ASSERT_EQ(ad::adstyle_1846(1, &b), 1);
  EXPECT_NE(a.tabs.tabs, b.tabs.tabs);
  ASSERT_EQ(a.tabs.count, 2);
  auto* e = reinterpret_cast<tabentry*>(*b.tabs.tabs);
  EXPECT_EQ(e[1].kind, 2);
  EXPECT_EQ(e[1].fill, 0x2E20);
  EXPECT_EQ(e[1].position, 72 << 16);
  EXPECT_EQ(a.charstyle, -2);
  EXPECT_EQ(a.head.nextstyle, 1);
  EXPECT_EQ(a.paragraph.align, 1);
  DisposeHandle(a.tabs.tabs);
  DisposeHandle(b.tabs.tabs);
  EXPECT_EQ(ad::adstyle_1846(2, &a), 0);

  // By name: 1863 for both kinds, 1845 by a record's name.
  int16_t index = -1;
  parastylerec found{};
  EXPECT_EQ(ad::adstyle_1863(P("Heading").data(), &found, &index, uint8_t(1)), 1);
  EXPECT_EQ(index, 1);
  DisposeHandle(found.tabs.tabs);
  EXPECT_EQ(ad::adstyle_1863(P("Heading").data(), nullptr, &index, uint8_t(0)), 0);
  EXPECT_EQ(ad::adstyle_1863(P("Normal").data(), &c, &index, uint8_t(0)), 1);
  EXPECT_EQ(index, 0);
  index = -1;
  EXPECT_EQ(ad::adstyle_1845(&heading, nullptr, &index), 1);
  EXPECT_EQ(index, 1);

  // A character style with a name too long is cut to 63 characters.
  Handle longName = StyleHandle<txtstylerec>(std::string(70, 'x'));
  auto* r = reinterpret_cast<txtstylerec*>(*longName);
  r->head.name[63] = 'x';  // not terminated within its 64 bytes
  ASSERT_EQ(ad::adstyle_1840(&position, longName, 0), 1);
  DisposeHandle(longName);
  EXPECT_EQ(position, 1);
  ASSERT_EQ(ad::adstyle_1854(1, &c), 1);
  EXPECT_EQ(StyleName(c.head), std::string(63, 'x'));

  // Redefinitions keep the position.
  heading.paragraph.align = 2;
  heading.tabs.tabs = nullptr;
  heading.tabs.count = 0;
  ASSERT_EQ(ad::adstyle_1847(1, &heading, 1), 0);
  ASSERT_EQ(ad::adstyle_1846(1, &a), 1);
  EXPECT_EQ(a.paragraph.align, 2);
  EXPECT_EQ(a.tabs.count, 0);
  DisposeHandle(a.tabs.tabs);
  c.attributes.font = 9;
  ASSERT_EQ(ad::adstyle_1864(1, &c, uint8_t(0), 0), 0);
  EXPECT_EQ(layout_->charStyleSheets[1].attributes.font, 9);
  EXPECT_EQ(ad::adstyle_1864(5, &c, uint8_t(0), 0), paramErr);

  // 1849 adds a paragraph style too.
  Handle body = StyleHandle<parastylerec>("Body");
  ASSERT_EQ(ad::adstyle_1849(&position, body), 1);
  DisposeHandle(body);
  EXPECT_EQ(position, 2);
}

// The functions that name their document; a null document is refused and
// the outputs are left.
TEST_F(HostModel, StyleSheetsOfANamedDocument) {
  int16_t count = 7;
  EXPECT_EQ(ad::adstyle_5023(0, &count), paramErr);
  EXPECT_EQ(count, 7);
  ASSERT_EQ(ad::adstyle_5023(layout_->ref, &count), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(ad::adstyle_5024(layout_->ref, &count), 0);
  EXPECT_EQ(count, 1);
  uint8_t found = 9;
  EXPECT_EQ(ad::adstyle_5025(0, 0, nullptr, &found), paramErr);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(ad::adstyle_5025(layout_->ref, 0, nullptr, &found), 0);  // existence only
  EXPECT_EQ(found, 1);
  parastylerec p{};
  ASSERT_EQ(ad::adstyle_5025(layout_->ref, 0, &p, &found), 0);
  EXPECT_EQ(StyleName(p.head), "Normal");
  DisposeHandle(p.tabs.tabs);
  ASSERT_EQ(ad::adstyle_5026(layout_->ref, 1, nullptr, &found), 0);
  EXPECT_EQ(found, 0);
  txtstylerec c{};
  ASSERT_EQ(ad::adstyle_5026(layout_->ref, 0, &c, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(StyleName(c.head), "Normal");
}

// H&J sets of the current document: set 0 in a new one, added, found by
// name and fetched whole.
TEST_F(HostModel, HAndJSetsByNumberAndName) {
  ASSERT_EQ(ad::adhandj_898(), 1);
  hjrec r{};
  ASSERT_EQ(ad::adhandj_905(0, &r, 0), 0);
  EXPECT_EQ(cl::PView(r.name), "Standard");
  EXPECT_NE(ad::adhandj_905(1, &r, 0), 0);
  hjrec tight{};
  tight.hjbyte2 = 3;
  tight.hjvalue1 = 0x8000;
  tight.sethjflag3(true);
  tight.hjflag2 = 1;
  tight.hjpairs[5] = 7 << 16;
  tight.hjvalue2 = 2 << 16;
  cl::PSet(tight.name, "Tight");
  Handle h = nullptr;
  PtrToHand(&tight, &h, Size(sizeof tight));
  int16_t number = -1;
  ASSERT_EQ(ad::adhandj_913(&number, h), 0);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(ad::adhandj_913(&number, h), paramErr);  // the name exists
  DisposeHandle(h);
  EXPECT_EQ(ad::adhandj_898(), 2);
  hjrec got{};
  ASSERT_EQ(ad::adhandj_909(1, &got, 0), 0);
  EXPECT_EQ(got.hjbyte2, 3);
  EXPECT_EQ(got.hjvalue1, 0x8000);
  EXPECT_TRUE(got.hjflag3());
  EXPECT_EQ(got.hjflag2, 1);
  EXPECT_EQ(got.hjpairs[5], 7 << 16);
  EXPECT_EQ(got.hjvalue2, 2 << 16);
  std::vector<uint8_t> name = P("Tight"), other = P("Loose");
  number = -1;
  EXPECT_EQ(ad::adhandj_910(name.data(), &got, &number), 1);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(ad::adhandj_910(other.data(), &got, &number), 0);
  number = -1;
  EXPECT_EQ(ad::adhandj_2922(name.data(), 0, &number, 0), 1);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(ad::adhandj_2922(other.data(), 0, &number, 0), 0);
}

// Line styles by number and by name: the number at 168, byte 171 the test's.
TEST_F(HostModel, LineStylesByNumberAndName) {
  model().lineStyles.push_back({14, "Wavy Rule", 0x5A});
  uint8_t r[172];
  ASSERT_EQ(ad::adlandf_448(14, r, 0), 1);
  EXPECT_EQ(cl::PView(r), "Wavy Rule");
  EXPECT_EQ(r[171], 0x5A);
  EXPECT_EQ(ad::adlandf_448(13, r, 0), 0);
  ASSERT_EQ(ad::adlandf_448(5, r, 0), 1);  // the double rule the filters ask for
  EXPECT_EQ(cl::PView(r), "Double");
  EXPECT_EQ(ad::adlandf_448(12, r, 0), 0);
  std::vector<uint8_t> name = P("Wavy Rule"), other = P("Wavy");
  std::memset(r, 0, sizeof r);
  ASSERT_EQ(ad::adlandf_450(name.data(), r, 0), 1);
  int16_t number = 0;
  std::memcpy(&number, r + 168, 2);
  EXPECT_EQ(number, 14);
  EXPECT_EQ(ad::adlandf_450(other.data(), r, 0), 0);
  model().lineStyles.pop_back();  // the model outlives the test
}

// Measurements as text: three decimals at most, trailing zeros dropped,
// percent and points; reading gives back what was written.
TEST_F(HostModel, MeasurementsWrittenAndReadBack) {
  struct Row {
    int16_t format;
    Fixed value;
    const char* text;
  } rows[] = {{4, 12 << 16, "12pt"},          {4, -(36 << 16), "-36pt"},   {4, 0x8000, "0.5pt"},
              {0, 0x18000, "1.5"},            {0, 1, "0"},                  {0, 0x10042, "1.001"},
              {0, 0x547AE, "5.28"},           {101, 0x8000, "50%"},         {101, 0x1A3D7, "164%"},
              {101, 0x10083, "100.2%"},       {4, -0x8000, "-0.5pt"},       {0, 0x7FFFFFFF, "32768"}};
  for (const Row& r : rows) {
    uint8_t text[256];
    ASSERT_EQ(ad::adnumstr_1116(r.format, r.value, text), 0);
    EXPECT_EQ(cl::PView(text), r.text) << r.value;
    // Exact oracle: a thousandth of the shown value, rounded half away from zero.
    double v = double(r.value) / 65536 * (r.format == 101 ? 100 : 1);
    EXPECT_NEAR(std::strtod(r.text, nullptr), v, 0.0005) << r.text;
    Fixed back = 0;
    if (r.value == 0x7FFFFFFF) continue;  // 32768 is beyond Fixed
    ASSERT_EQ(ad::adnumstr_1114(r.format, 0, &back, text), 1) << r.text;
    EXPECT_NEAR(double(back) / 65536, double(r.value) / 65536, r.format == 101 ? 0.000006 : 0.0006) << r.text;
  }
  // Integers (107) and the precision codes (p - 1) x 4000 + 2100.
  const Row exact[] = {{107, -3, "-3"},          {107, 0x10000, "65536"}, {2100, 0x1A000, "1.6"},
                       {6100, 0x547AE, "5.28"},  {10100, 0x8000, "0.5"},  {14100, 0x10042, "1.001"},
                       {14100, 0x10001, "1"}};
  for (const Row& r : exact) {
    uint8_t text[256];
    ASSERT_EQ(ad::adnumstr_1116(r.format, r.value, text), 0);
    EXPECT_EQ(cl::PView(text), r.text) << r.format;
  }
  model().decimalComma = true;
  uint8_t text[256];
  ad::adnumstr_1116(4, 0x18000, text);
  EXPECT_EQ(cl::PView(text), "1,5pt");
  Fixed back = 0;
  EXPECT_EQ(ad::adnumstr_1114(4, 0, &back, text), 1);
  EXPECT_EQ(back, 0x18000);
  model().decimalComma = false;  // the model outlives the test
  // A "-" put before a written value reads as its negative.
  ad::adnumstr_1116(4, 72 << 16, text);
  std::vector<uint8_t> minus = P("-" + std::string(cl::PView(text)));
  ASSERT_EQ(ad::adnumstr_1114(4, 0, &back, minus.data()), 1);
  EXPECT_EQ(back, -(72 << 16));
  for (const char* bad : {"", "pt", "1.2.3", "12 in", "abc", "-", "99999999"}) {
    std::vector<uint8_t> b = P(bad);
    back = 7;
    EXPECT_EQ(ad::adnumstr_1114(4, 0, &back, b.data()), 0) << bad;
    EXPECT_EQ(back, 7) << bad;
  }
}

TEST_F(HostModel, StringFunctions) {
  char c[16];
  ASSERT_EQ(ad::adnumstr_1094(c, "abcdef", 3), 0);
  EXPECT_STREQ(c, "abc");
  std::vector<uint8_t> d = P("Times");
  d.resize(256);
  std::vector<uint8_t> italic = P(" Italic");
  ad::adnumstr_1095(d.data(), italic.data());
  EXPECT_EQ(cl::PView(d.data()), "Times Italic");
  std::vector<uint8_t> full(256, 0), chunk = P(std::string(200, 'x'));
  ad::adnumstr_1095(full.data(), chunk.data());
  ad::adnumstr_1095(full.data(), chunk.data());
  EXPECT_EQ(full[0], 255);  // cut to what a length byte holds
  uint8_t p[256];
  ad::adnumstr_1099(p, "Author");
  EXPECT_EQ(cl::PView(p), "Author");
  std::vector<uint8_t> script = P("Script"), n1 = P("Brush Script"), n2 = P("Times");
  EXPECT_EQ(ad::adnumstr_1103(n1.data(), script.data()), 1);
  EXPECT_EQ(ad::adnumstr_1103(script.data(), script.data()), 1);
  EXPECT_EQ(ad::adnumstr_1103(n2.data(), script.data()), 0);
  EXPECT_EQ(ad::adnumstr_1104("Arial", "Arial"), 1);
  EXPECT_EQ(ad::adnumstr_1104("Arial", "arial"), 0);
  EXPECT_EQ(ad::adnumstr_1107("Arial", "Arial"), 0);
  EXPECT_EQ(ad::adnumstr_1107("Arial", "Arim"), -1);
  EXPECT_EQ(ad::adnumstr_1107("b", "a"), 1);
  std::vector<uint8_t> cmyk = P("CMYK"), lower = P("cmyk"), rgb = P("RGB");
  EXPECT_EQ(ad::adnumstr_1112(cmyk.data(), lower.data()), 1);
  EXPECT_EQ(ad::adnumstr_1112(cmyk.data(), rgb.data()), 0);
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(ad::adnumstr_4515(buf + 1, buf, 4), 0);  // overlapping
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{1, 1, 2, 3, 4, 6}));
  EXPECT_EQ(ad::adnumstr_4635("abcd", "abce", 3), 0);
  EXPECT_EQ(ad::adnumstr_4635("abcd", "abce", 4), -1);
  EXPECT_EQ(ad::adnumstr_4635("b", "a", 1), 1);
}

// Where each line a box draws starts (184 of whole lines).
std::vector<int32_t>& LineStarts() {
  static std::vector<int32_t> starts;
  return starts;
}

int32_t NoteLine(void* record) {
  const auto* r = static_cast<adhiddendrawrec*>(record);
  if (!r->ignore) LineStarts().push_back(r->offset);
  return 0;
}

// A box holds the lines its depth takes, broken after the last space that
// fits its width (6 points a character); a chain's text goes on in its next
// box where the first one's lines end.
TEST_F(HostModel, AChainsTextGoesOnInItsNextBoxLineByLine) {
  host().addFake(FourCC("LINE")).on(ADCB_HIDDENPREDRAW, NoteLine);
  Box& a = model().addTextBox(*layout_, "one two three four five six seven eight nine ten", 0, 1);
  Box& b = model().addTextBox(*layout_, "", 0, 1);
  model().chain(a, b);
  for (Box* box : {&a, &b}) {  // ten characters by two lines
    box->frame[0] = box->frame[1] = 0;
    box->frame[2] = 24 << 16;
    box->frame[3] = 60 << 16;
  }
  LineStarts().clear();
  ASSERT_EQ(host().drawBox(a.ref), 0);
  EXPECT_EQ(LineStarts(), (std::vector<int32_t>{0, 8}));  // "one two ", "three four"
  LineStarts().clear();
  ASSERT_EQ(host().drawBox(b.ref), 0);
  EXPECT_EQ(LineStarts(), (std::vector<int32_t>{19, 28}));  // "five six ", "seven "
  // Without a frame a box keeps one line per return, however long.
  Box& c = model().addTextBox(*layout_, "a line far longer than ten characters\rand another", 0, 1);
  LineStarts().clear();
  ASSERT_EQ(host().drawBox(c.ref), 0);
  EXPECT_EQ(LineStarts(), (std::vector<int32_t>{0, 38}));
}

}  // namespace hostmodel
}  // namespace vfhost
