// The host text and style helpers over vfhost's model, with a plug-in linked
// into the test: what each asks the host, in order, and what it answers.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "vfhost/HostTest.h"

namespace vfhost {
namespace {

int32_t Setup(adsetuprec* r) {
  // The numbers are written out, so this plug-in sets up only when the glue is built for revision
  // 78.
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  // Whatever error a group's fill gave, the host sees ADERR_FAIL.
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

int32_t Entry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  // Only the low byte of the answer counts, hence the mask. A refusal returns before the setup
  // callback is registered, so Setup never runs for a plug-in that was not accepted.
  if (!(a->accept(FourCC("TXTH"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<Setup>(), 7, 200, 0);
  return 0;
}

using Names = std::vector<std::string>;

// Positions hold the whole number in the upper 16 bits: 36 and 144.
const tabentry kTabs[] = {{0, 0, 0, 36 << 16}, {3, 1, 0x2E2E, 144 << 16}};

void ExpectTabs(const tabspec& spec) {
  // A failed ASSERT leaves this function alone and the calling test goes on, so the checks that
  // guard the reads below have to stay in here, ahead of the loop.
  ASSERT_EQ(spec.count, 2);
  ASSERT_NE(spec.tabs, nullptr);
  // The exact size: a handle with room to spare fails too.
  ASSERT_EQ(GetHandleSize(spec.tabs), Size(2 * sizeof(tabentry)));
  auto* e = reinterpret_cast<const tabentry*>(*spec.tabs);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].kind, kTabs[i].kind);
    EXPECT_EQ(e[i].alignchar, kTabs[i].alignchar);
    EXPECT_EQ(e[i].fill, kTabs[i].fill);
    EXPECT_EQ(e[i].position, kTabs[i].position);
  }
}

class TextHelpers : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The helpers under test call through the tables that Setup fills, so the plug-in is linked
    // and set up before anything else.
    ASSERT_TRUE(link("linked", Entry).setUp());
    Project& p = model().newProject("Book");
    layout_ = &model().newLayout(p, "Layout 1");
    text_ = &model().addTextBox(*layout_, "Hello", 0, 0);
    picture_ = &model().addPictureBox(*layout_, 0, 0);
    model().makeCurrent(layout_, text_);
    ParaStyleSheet body;
    // Five bytes, to take the closing zero along with the four letters.
    std::memcpy(body.record.head.name, "Body", 5);
    body.record.charstyle = -2;
    body.tabs.assign(std::begin(kTabs), std::end(kTabs));
    // The count is kept in the record and the entries in the sheet, so the two have to be kept
    // equal by hand.
    body.record.tabs.count = 2;
    // Lands at index 1, after Normal at 0, which is why the tests below fetch paragraph style 1
    // and count two styles.
    layout_->paraStyleSheets.push_back(body);
    // Specification 0 is empty and 1 holds the two tabs; 9, used below, does not exist.
    layout_->tabSpecs = {{}, {std::begin(kTabs), std::end(kTabs)}};
  }
  Handle story() { return text_->story->text; }
  // The document argument of the first call of that name since the mark.
  int64_t docArgument(size_t mark, const std::string& name) {
    for (size_t i = mark; i < log().entries().size(); ++i)
      if (log().entries()[i].name == name) return log().entries()[i].args.at(0);
    ADD_FAILURE() << "no " << name;
    // -1 cannot be mistaken for the 0 that the callers expect as the document.
    return -1;
  }

  Layout* layout_ = nullptr;
  Box* text_ = nullptr;
  Box* picture_ = nullptr;
};

// Each helper's host calls in order, and its answer.
TEST_F(TextHelpers, EachHelperAsksTheHostInItsOrder) {
  // state prepares the model before the log is marked, so nothing it causes counts among calls.
  // check may be null; otherwise it gets the mark, to look at the arguments of the logged calls or
  // at the model.
  struct Case {
    const char* what;
    std::function<void()> state;
    std::function<int64_t()> call;
    Names calls;
    int64_t result;
    std::function<void(size_t mark)> check;
  };
  // The two calls that find the current document; with() puts them in front of a helper's own
  // calls.
  const Names doc = {"addoc 507", "addoc 4677"};
  auto with = [&doc](Names more) {
    Names n = doc;
    n.insert(n.end(), more.begin(), more.end());
    return n;
  };
  // With no document, 507 is still asked but 4677 is not, and the style call gets document 0. The
  // cases that use this check both.
  auto none = [this]() { model().makeCurrent(nullptr); };
  auto nothing = [] {};
  const Case cases[] = {
      {"countstyles, no document", none, []() { return countstyles(1); }, {"addoc 507", "adstyle 5023"},
       0, [this](size_t m) { EXPECT_EQ(docArgument(m, "adstyle 5023"), 0); }},
      {"countstyles of characters", nothing, []() { return countstyles(0); },
       with({"adstyle 5024"}), 1, nullptr},
      {"countstyles of paragraphs", nothing, []() { return countstyles(1); },
       with({"adstyle 5023"}), 2, nullptr},
      {"getstylebyindex2, no document", none,
       []() {
         parastylerec r{};
         return getstylebyindex2(0, &r, 1);
       },
       {"addoc 507", "adstyle 5025"}, 0,
       [this](size_t m) { EXPECT_EQ(docArgument(m, "adstyle 5025"), 0); }},
      // a null record: no record fetched, so no tabs handle to leak
      {"getstylebyindex2, null paragraph record", nothing,
       []() { return getstylebyindex2(1, nullptr, 1); }, with({"adstyle 5025"}), 1, nullptr},
      {"getstylebyindex2, null character record", nothing,
       []() { return getstylebyindex2(0, nullptr, 0); }, with({"adstyle 5026"}), 1, nullptr},
      {"getstylebyindex2, past the last", nothing,
       []() {
         txtstylerec r{};
         r.head.keycode = 7;
         Boolean found = getstylebyindex2(1, &r, 0);
         EXPECT_EQ(r.head.keycode, 7);  // a miss leaves the record as it was
         return found;
       },
       with({"adstyle 5026"}), 0, nullptr},
      {"getparafmt, null story", nothing, []() { return getparafmt(nullptr, nullptr, nullptr); }, {}, 0,
       nullptr},
      {"getparafmt, Normal", nothing,
       [this]() {
         txtattrib a{};
         paraattrib p{};
         return getparafmt(story(), &a, &p);
       },
       {"adgetsettext 4771", "adgetsettext 861"}, 1, nullptr},
      {"getparafmt, the second style",
       [this]() {
         // Adds a second paragraph set tied to style 1 and lays it over the five characters of
         // Hello. getparafmt answers the style's index plus 1, so this gives 2, and Normal, at
         // index 0, gives 1.
         layout_->paraSets.push_back(paraattrib{});
         layout_->paraStyles.push_back(1);
         text_->story->paraRuns = {{1, 5}};
       },
       [this]() { return getparafmt(story(), nullptr, nullptr); },
       {"adgetsettext 4771", "adgetsettext 861"}, 2, nullptr},
      {"getparafmt, no style",
       [this]() {
         // Set 0 now has no style, index -1, and the answer becomes 0. The run goes back to set 0
         // because the case before pointed it at set 1.
         layout_->paraStyles[0] = -1;
         text_->story->paraRuns = {{0, 5}};
       },
       [this]() { return getparafmt(story(), nullptr, nullptr); },
       {"adgetsettext 4771", "adgetsettext 861"}, 0, nullptr},
      {"feputchars, no current box", [this]() { model().currentBox = 0; },
       []() { return feputchars(0, 2, "ab"); }, {"adbox 217", "adinfo 957"}, 12, nullptr},
      {"feputchars, a picture box", [this]() { model().currentBox = picture_->ref; },
       []() { return feputchars(0, 2, "ab"); }, {"adbox 217", "adinfo 957"}, 12, nullptr},
      {"fegetallattribs, no current box", [this]() { model().currentBox = 0; },
       []() { return fegetallattribs(); }, {"adbox 217", "adinfo 957"}, 0, nullptr},
      {"feputchars", nothing, []() { return feputchars(5, 2, "!?"); },
       {"adbox 217", "adinfo 957", "adgetsettext 849", "adtext 4743"}, 0,
       [this](size_t) {
         // Offset 5 is the end of Hello, so the two characters are appended. The string is built
         // from the handle's size, which also catches a story that grew by too much.
         EXPECT_EQ(std::string(*story(), size_t(GetHandleSize(story()))), "Hello!?");
       }},
      {"fegetallattribs", nothing, []() { return fegetallattribs(); },
       {"adbox 217", "adinfo 957", "adgetsettext 849", "adgetsettext 4735"}, 0, nullptr},
      {"gettabspec", nothing,
       []() {
         tabspec s{};
         int16_t r = gettabspec(1, &s);
         ExpectTabs(s);
         DisposeHandle(s.tabs);  // the caller's
         return r;
       },
       with({"adgetsettext 4758", "adgetsettext 874", "adutility 4868"}), 0, nullptr},
      {"gettabspec, no such specification", nothing,
       []() {
         tabspec s{};
         // The calls are the same as for a specification that exists: the helper asks the host
         // first and has no index test of its own ahead of that.
         return gettabspec(9, &s);
       },
       with({"adgetsettext 4758", "adgetsettext 874", "adutility 4868"}), paramErr, nullptr},
      {"adget_docscale at half size", [this]() { layout_->viewScale = 0x8000; },
       []() {
         // Starts at 0, so the 0x8000 checked below, one half in 16.16 fixed point, must have been
         // written by the helper.
         Fixed scale = 0;
         int32_t r = adget_docscale(&scale);
         EXPECT_EQ(scale, 0x8000);
         return r;
       },
       with({"addocdisplay 572", "adutility 4866"}), 0, nullptr},
      {"adget_tabspechndl", nothing,
       []() {
         Handle specs = nullptr;
         int32_t r = adget_tabspechndl(&specs);
         EXPECT_NE(specs, nullptr);
         if (specs) {  // the host's array: read, never released
           EXPECT_EQ(GetHandleSize(specs), Size(2 * sizeof(tabspec)));
           // Entry 1 of the array, since specification 0 has no tabs.
           ExpectTabs(reinterpret_cast<const tabspec*>(*specs)[1]);
         }
         return r;
       },
       with({"adgetsettext 4758", "addoc 512", "adutility 4866"}), 0, nullptr},
      {"sprdfrect2page on the right page of a spread", [this]() { layout_->pagesPerSpread = 2; },
       []() {
         // The first and third values stay, while the second and fourth lose 612 for the page on
         // the left: 700 becomes 88 and 800 becomes 188.
         Fixed rect[4] = {72 << 16, 700 << 16, 144 << 16, 800 << 16};
         int32_t r = sprdfrect2page(rect);
         EXPECT_EQ(rect[0], 72 << 16);
         EXPECT_EQ(rect[1], 88 << 16);
         EXPECT_EQ(rect[2], 144 << 16);
         EXPECT_EQ(rect[3], 188 << 16);
         return r;
       },
       with({"adspread 1703"}), 0, nullptr},
      {"recalcdoc(1)", nothing, []() { return recalcdoc(1); }, with({"addoc 501"}), 0,
       [this](size_t) { EXPECT_EQ(layout_->recalculations, std::vector<int16_t>{1}); }},
      {"getstylebyname2", nothing,
       []() {
         parastylerec r{};
         int16_t index = -1;
         // The name is a Pascal string, its length 4 in front. The literal is split because B is a
         // hex digit and would otherwise become part of the escape.
         Boolean found = getstylebyname2(reinterpret_cast<const uint8_t*>("\x04" "Body"), &r, &index, 1);
         EXPECT_EQ(index, 1);
         EXPECT_EQ(r.charstyle, -2);
         ExpectTabs(r.tabs);
         // The tabs handle that came with the record is the caller's to release, as with
         // gettabspec.
         DisposeHandle(r.tabs.tabs);
         return found;
       },
       {"adstyle 1863"}, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores only the current layout and box. Other changes a case makes to the model, such as
    // the added text or the two-page spread, stay for the cases after it, so their order matters.
    model().makeCurrent(layout_, text_);
    c.state();
    size_t mark = log().mark();
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(log().names(mark), c.calls);
    if (c.check) c.check(mark);
  }
}

// A text box whose story the host cannot give (849 fails): neither helper
// goes on with a story it did not get.
TEST_F(TextHelpers, AStoryTheHostCannotGiveIsNoTextBox) {
  Box& empty = model().addTextBox(*layout_, "", 0, 0);
  // Moving the pointer out leaves the box a text box without a story: 957 still says text and 849
  // then fails. The story itself is kept alive here and put back at the end.
  std::shared_ptr<Story> kept = std::move(empty.story);
  model().makeCurrent(layout_, &empty);
  size_t mark = log().mark();
  // 12 is also the answer for no box and for a picture box, so the caller cannot tell the three
  // apart.
  EXPECT_EQ(feputchars(0, 2, "ab"), 12);
  EXPECT_EQ(log().names(mark), (std::vector<std::string>{"adbox 217", "adinfo 957", "adgetsettext 849"}));
  mark = log().mark();
  EXPECT_EQ(fegetallattribs(), 0);
  EXPECT_EQ(log().names(mark), (std::vector<std::string>{"adbox 217", "adinfo 957", "adgetsettext 849"}));
  empty.story = kept;
}

// getstylebyindex2 copies the whole record, and every paragraph record comes
// with a tabs handle of its own.
TEST_F(TextHelpers, FetchedParagraphStylesOwnTheirTabs) {
  parastylerec a{}, b{};
  ASSERT_TRUE(getstylebyindex2(1, &a, 1));
  ASSERT_TRUE(getstylebyindex2(1, &b, 1));
  EXPECT_STREQ(reinterpret_cast<const char*>(a.head.name), "Body");
  EXPECT_EQ(a.charstyle, -2);
  ExpectTabs(a.tabs);
  ExpectTabs(b.tabs);
  EXPECT_NE(a.tabs.tabs, b.tabs.tabs);
  // Releases the first handle before reading the second again: had the two records shared one
  // block, the check that follows would read freed memory.
  DisposeHandle(a.tabs.tabs);
  ExpectTabs(b.tabs);
  DisposeHandle(b.tabs.tabs);
  tabspec s{}, t{};
  ASSERT_EQ(gettabspec(1, &s), 0);
  ASSERT_EQ(gettabspec(1, &t), 0);
  // The same rule for gettabspec: two fetches of one specification give two handles, each released
  // on its own.
  EXPECT_NE(s.tabs, t.tabs);
  DisposeHandle(s.tabs);
  DisposeHandle(t.tabs);
  txtstylerec c{};
  ASSERT_TRUE(getstylebyindex2(0, &c, 0));
  EXPECT_STREQ(reinterpret_cast<const char*>(c.head.name), "Normal");
}

// The export runs through the filter group, whose answer (a test's stand-in
// here) passes as a 16-bit operating-system error.
TEST_F(TextHelpers, SavetextpictExportsThroughTheFilterGroup) {
  // Static, so that the lambda can use them without a capture.
  static int16_t scopeSeen;
  static int32_t boxSeen, answer;
  host().override<ad::G_adfilter, 738>([](Handle, int16_t scope, int32_t box) {
    scopeSeen = scope;
    boxSeen = box;
    return answer;
  });
  Handle format = NewHandleClear(2);
  for (int32_t a : {0, int32_t(dskFulErr), ADERR_FAIL}) {
    SCOPED_TRACE(a);
    // Set before the call, since the lambda reads it while savetextpict runs.
    answer = a;
    size_t mark = log().mark();
    EXPECT_EQ(savetextpict(format, 2), a == ADERR_FAIL ? ioErr : a);  // no OSErr: read as ioErr
    // The helper takes no box, so it asks 217 for the current one and passes it to 738 with the
    // scope; 4868 then converts the answer.
    EXPECT_EQ(log().names(mark), (Names{"adbox 217", "adfilter 738", "adutility 4868"}));
    EXPECT_EQ(scopeSeen, 2);
    EXPECT_EQ(boxSeen, text_->ref);
  }
  DisposeHandle(format);
}

}  // namespace
}  // namespace vfhost
