// The glue's helpers over vfhost's model, with a plug-in linked into the test.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Undo.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"

namespace vfhost {
namespace {

// Runs as the plug-in's setup callback. The setup record is filled first and FillGroups runs only
// when that answered 0; a nonzero answer from either becomes ADERR_FAIL. The fixture asserts
// setUp() before it builds the model, so the tests' calls through ad:: come after this has run.
int32_t Setup(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

// Only the low byte of accept's answer counts as its verdict: an answer of 0x100 would be taken as
// a refusal, because 0x100 & 0xFF is 0. The setup callback is registered only after acceptance,
// and a refused plug-in returns ADERR_FAIL with nothing registered.
int32_t Entry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("LINK"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<Setup>(), 7, 200, 0);
  return 0;
}

// GoogleTest builds a new fixture object for each test, so the four pointers are set anew each
// time. They point to objects the model owns; the fixture releases none of them.
class HostModel : public HostTest {
 protected:
  // The base class is set up first, since link and model are used right after it. A failed
  // ASSERT_TRUE leaves this function at once with the pointers still null, and GoogleTest then
  // skips the test body, so no test runs on a half-built model.
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(link("linked", Entry).setUp());
    project_ = &model().newProject("Book");
    layout_ = &model().newLayout(*project_, "Layout 1");
    // The tests rely on this text being five characters long: offset 5 is its end, and 6 or more
    // is out of range. firstbox(0, 1) finds this box and firstbox(1, 0) the picture box, with two
    // spreads in the layout.
    text_ = &model().addTextBox(*layout_, "Hello", 0, 1);
    picture_ = &model().addPictureBox(*layout_, 1, 2);
    // Making the text box current is what lets the tests pass box 0, or no box, and still reach
    // "Hello". Tests that need another state call makeCurrent again or write currentBox
    // themselves.
    model().makeCurrent(layout_, text_);
  }
  Project* project_ = nullptr;
  Layout* layout_ = nullptr;
  Box* text_ = nullptr;
  Box* picture_ = nullptr;
};

TEST_F(HostModel, DocumentsSpreadsAndBoxes) {
  EXPECT_EQ(cl::PView(curdocname()), "Layout 1");
  EXPECT_EQ(adnumsprds(), 2);
  EXPECT_EQ(firstbox(1, 0), picture_->ref);
  EXPECT_EQ(firstbox(0, 1), text_->ref);
  // The layout has two spreads, so index 5 names none; the answer is 0, no box, like the unknown
  // unique id 999 below.
  EXPECT_EQ(firstbox(5, 0), 0);
  EXPECT_EQ(adfinduniqueid(picture_->uniqueId), picture_->ref);
  EXPECT_EQ(adfinduniqueid(999), 0);
  EXPECT_EQ(GetDocIDFromBox(picture_->ref), layout_->number);
  EXPECT_EQ(isalib(layout_->number), 0);
  // The flags are flipped directly in the model and read back through the helpers, so both answers
  // of a query are seen on the same layout.
  layout_->library = true;
  EXPECT_EQ(isalib(layout_->number), 1);
  EXPECT_EQ(CBDocRef(), model().layoutByNumber(25)->ref);
  // Keeps the comparison above meaningful: if the fixture's layout itself had number 25, a helper
  // that wrongly answered the current document would pass too.
  EXPECT_NE(layout_->number, 25);
  uint8_t flag = 9;
  EXPECT_EQ(adget_discarding(&flag), 0);
  layout_->discarding = true;
  // With discarding set the helper answers ADERR_NOTDONE as its result; with the flag clear it
  // answers 0.
  EXPECT_EQ(adget_discarding(&flag), ADERR_NOTDONE);
  EXPECT_TRUE(gotomaster(2));
  EXPECT_EQ(layout_->master, 2);
  EXPECT_EQ(adset_showmaster(1), 0);
  EXPECT_EQ(adget_showmaster(&flag), 0);
  EXPECT_EQ(flag, 1);
  // The mark is taken just before the call, so names(mark) lists only what adnumsprds itself asked
  // the host: two calls to find the current document, then one for the spread count.
  size_t mark = log().mark();
  adnumsprds();
  EXPECT_EQ(log().names(mark), (std::vector<std::string>{"addoc 507", "addoc 4677", "adspread 1700"}));
}

// A chain laid out by lines of characters: each box's first offset, its
// line records relative to it, and the final record of the last box marking
// text that does not fit.
TEST_F(HostModel, AProjectsLayoutsByIndexAndTheMasterPageBoxes) {
  // Layouts are indexed from 0 in order of creation: the fixture's is 0 and this one is 1. Index 2
  // is therefore the first one past the end, and -5 is no project at all; both are refused with a
  // nonzero answer.
  Layout& second = model().newLayout(*project_, "Layout 2");
  int32_t count = 0, ref = 0;
  ASSERT_EQ(ad::adproject_4725(project_->ref, &count), 0);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(ad::adproject_4726(project_->ref, 1, &ref), 0);
  EXPECT_EQ(ref, second.ref);
  EXPECT_NE(ad::adproject_4726(project_->ref, 2, &ref), 0);
  EXPECT_NE(ad::adproject_4725(-5, &count), 0);
  // Only the text box is put on the master, so the same query must tell the two boxes apart.
  text_->onMaster = true;
  EXPECT_TRUE(ad::admaster_4682(text_->ref, 1));
  EXPECT_FALSE(ad::admaster_4682(picture_->ref, 1));
}

TEST_F(HostModel, TheLayoutQueryPlacesOffsetsInAChain) {
  // The count of 32 is "aaaaa" and its return (6), twenty letters and a return (21), "dd" and a
  // return (3), then "ee" (2). The offsets expected below are taken from these sums.
  Box& a = model().addTextBox(*layout_, "aaaaa\rbbbbbbbbbbcccccccccc\rdd\ree");  // 32 characters
  Box& b = model().addTextBox(*layout_, "");
  model().chain(a, b);
  // Lines of ten characters, two to the box: the first ends at the return (0 to 6), the second is
  // full (6 to 16). The second box therefore starts at offset 16.
  a.layoutChars = 10;
  a.layoutLines = 2;
  struct Case {
    // The offset asked about counts in the whole story, while the expected starts count from the
    // placed box's first character. In the second box, 11 and 14 stand for story offsets 27 and
    // 30. With flag 0 the box passed in is the one reported; with flag 1 the offset decides, so
    // asking the second box about offset 5 leads back to the first.
    int32_t box, offset;
    int16_t flag;
    int32_t placedBox, first;
    std::vector<int32_t> starts;
    uint32_t finalKind;
  } cases[] = {
      {a.ref, 0, 0, a.ref, 0, {0, 6, 16}, 0x70000000u},    // "aaaaa\r", "bbbbbbbbbb"
      // "cccccccccc\r" (a full line takes the return after it), "dd\r"; "ee" does not fit
      {b.ref, 0, 0, b.ref, 16, {0, 11, 14}, 0x7CCCCCCCu},
      {a.ref, 20, 1, b.ref, 16, {0, 11, 14}, 0x7CCCCCCCu},
      {a.ref, 32, 1, b.ref, 16, {0, 11, 14}, 0x7CCCCCCCu},
      {b.ref, 5, 1, a.ref, 0, {0, 6, 16}, 0x70000000u},
  };
  for (const Case& c : cases) {
    // Box and offset are both input and output of the call, so each case works on copies and the
    // table stays as written.
    int32_t box = c.box, offset = c.offset;
    uint8_t area[16];
    Handle lines = nullptr;
    ASSERT_EQ(ad::adgetsettext_4326(&box, &offset, c.flag, area, &lines), 0);
    EXPECT_EQ(box, c.placedBox) << c.offset;
    EXPECT_EQ(offset, c.first) << c.offset;
    // One 64-byte record for each line plus the final one: three starts make 192 bytes. This is an
    // ASSERT because the reads below go by the expected count and would run past a shorter handle.
    ASSERT_EQ(GetHandleSize(lines), Size(64 * c.starts.size())) << c.offset;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      int32_t start = 0;
      // The fields are copied out with memcpy since the handle is plain bytes. The start lies at
      // byte 0 of a record and the kind at byte 24, so with three records the final kind is read
      // at 64 * 2 + 24 = 152.
      std::memcpy(&start, *lines + 64 * i, 4);
      EXPECT_EQ(start, c.starts[i]) << c.offset << " " << i;
    }
    uint32_t kind = 0;
    std::memcpy(&kind, *lines + 64 * (c.starts.size() - 1) + 24, 4);
    EXPECT_EQ(kind, c.finalKind) << c.offset;
  }
}

TEST_F(HostModel, SlugsHoldCopies) {
  Handle h = NewHandle(3);
  std::memcpy(*h, "abc", 3);
  // The source handle is changed right after this call. Reading back "abc" rather than "Xbc" shows
  // that the project took a copy, so the caller keeps its own handle and releases it.
  EXPECT_EQ(ADSetProjectSlug(project_->ref, h, FourCC("VkT\0")), 0);
  (*h)[0] = 'X';
  Handle out = nullptr;
  // Fetching yields a further handle, neither the one passed in nor to be shared: the test
  // releases both separately below.
  ASSERT_EQ(ADGetProjectSlug(project_->ref, FourCC("VkT\0"), &out), 0);
  ASSERT_NE(out, h);
  EXPECT_EQ(std::string(*out, size_t(GetHandleSize(out))), "abc");
  DisposeHandle(out);
  DisposeHandle(h);
  // Out still holds the handle just disposed, so the null check that follows shows that a failed
  // fetch overwrites it; a caller can't be left with a stale handle.
  EXPECT_EQ(ADGetDocumentSlug(layout_->ref, FourCC("VkT\0"), &out), resNotFound);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(GetSlugCollection(0, 0), text_->slugs);  // the current box
  // The second argument chooses the collection: 0 and 1 the two of a box, 4 the layout's, 6 the
  // project's. Reference 0 stands for the current object in the box and layout cases.
  EXPECT_EQ(GetSlugCollection(picture_->ref, 1), picture_->slugs2);
  EXPECT_EQ(GetSlugCollection(0, 4), layout_->slugs);
  EXPECT_EQ(GetSlugCollection(project_->ref, 6), project_->slugs);
  // The number of this collection isn't fixed by the test. What matters is that it is nonzero and
  // that a second request gives the same one, so slugs stored under it can be found again.
  int32_t numbered = GetSlugCollection(3, 2);
  EXPECT_NE(numbered, 0);
  EXPECT_EQ(GetSlugCollection(3, 2), numbered);
}

// A null handle removes a slug; an empty (purged) one is refused.
TEST_F(HostModel, ANullHandleRemovesASlug) {
  // One identifier is used throughout, so each step starts from what the last one left: stored,
  // fetched, removed, removed again, then refused.
  const uint32_t id = FourCC("VkT\0");
  Handle h = NewHandle(2);
  std::memcpy(*h, "ok", 2);
  ASSERT_EQ(ad::adbox_4836(text_->slugs, id, h), 0);
  Handle out = nullptr;
  // The fetched copy belongs to the test and is released at once; only the success of the fetch
  // matters here. It proves that the slug was there before the removal.
  ASSERT_EQ(ad::adbox_4837(text_->slugs, id, &out), 0);
  DisposeHandle(out);
  EXPECT_EQ(ad::adbox_4836(text_->slugs, id, nullptr), 0);
  EXPECT_EQ(ad::adbox_4837(text_->slugs, id, &out), resNotFound);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ad::adbox_4836(text_->slugs, id, nullptr), 0);  // none there: still done
  // EmptyHandle frees the data but keeps the handle, so h is non-null while *h is null. That must
  // not be mistaken for the null handle that asks for removal, and the fetch afterwards shows that
  // nothing was stored.
  EmptyHandle(h);
  EXPECT_EQ(ad::adbox_4836(text_->slugs, id, h), paramErr);
  EXPECT_EQ(ad::adbox_4837(text_->slugs, id, &out), resNotFound);
  DisposeHandle(h);
}

TEST_F(HostModel, TextOfTheCurrentBox) {
  EXPECT_EQ(fesetsel(1, 3, 0), 0);
  EXPECT_EQ(text_->story->selStart, 1);
  EXPECT_EQ(text_->story->selEnd, 3);
  // "Hello" has five characters, so an end of 9 is refused with paramErr instead of being cut to
  // 5.
  EXPECT_EQ(fesetsel(4, 9, 0), paramErr);  // past the end
  // Deletes offsets 0 to 2, "He", and leaves "llo". The rest of this test works on three
  // characters.
  EXPECT_EQ(fedelchars(text_->ref, 0, 2), 0);
  Handle t = text_->story->text;
  EXPECT_EQ(std::string(*t, size_t(GetHandleSize(t))), "llo");
  int32_t count = 0;
  Handle runs = nullptr;
  ASSERT_EQ(getfetstuff(text_->ref, &count, &runs), 0);
  ASSERT_EQ(count, 1);
  // The handle holds pairs of 32-bit words, a character set number and a run length. Three
  // characters left in set 0 give the single pair 0, 3.
  auto* w = reinterpret_cast<int32_t*>(*runs);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 3);
  // A picture box has no text, and the functions say so differently: deletion answers 4, the run
  // query paramErr.
  EXPECT_EQ(fedelchars(picture_->ref, 0, 1), 4);
  EXPECT_EQ(adgetfepstuff(picture_->ref, &count, &runs), paramErr);
  txtattrib a;
  // Filled with 0xFF so that the expected font 0 can only come from the call; a zeroed record
  // would pass even if nothing were written.
  std::memset(&a, 0xFF, sizeof a);
  int16_t style = -1;
  EXPECT_EQ(gettattribs(0, &a, &style), 0);
  EXPECT_EQ(a.font, 0);
  EXPECT_EQ(style, 1);  // Normal, numbered as the text group numbers styles
  // Offset 5 was the end of "Hello" but lies past the three characters now left.
  EXPECT_EQ(gettattribs(5, &a, &style), paramErr);
  EXPECT_EQ(feactivate(), 0);
  EXPECT_EQ(model().editingBox, text_->ref);
  EXPECT_EQ(beginCompoundUndo(3, 4), 1);  // began a step
  EXPECT_EQ(beginCompoundUndo(5, 6), 0);  // joined the open one
  EXPECT_EQ(ad::adundo_4482(0), 0);
  EXPECT_EQ(ad::adundo_4482(0), 0);
  // Two begins and two ends leave one step in the log: the second begin joined the open step, so
  // its 5 and 6 are not recorded, and only the outermost end is.
  EXPECT_EQ(model().undo, (std::vector<std::string>{"begin 3 4", "end 0"}));
  // 216 answers the address of the model's current box, not its value. Writing through it
  // therefore changes which box the later helpers take as current.
  int32_t* cell = ad::adbox_216();
  EXPECT_EQ(cell, &model().currentBox);
  *cell = picture_->ref;
  EXPECT_EQ(fesetsel(0, 1, 0), 0);  // a picture box: no selection, the test's false
}

// 508 takes the number 507 answers, as a caller switching documents has it.
TEST_F(HostModel, TheDocumentOfANumberBecomesCurrent) {
  Layout& second = model().newLayout(*project_, "Layout 2");
  int16_t number = -1;
  ASSERT_EQ(ad::addoc_507(&number), 0);
  // Creating a second layout did not make it current; 507 still answers the fixture's. The switch
  // happens only through 508.
  EXPECT_EQ(number, layout_->number);
  EXPECT_EQ(ad::addoc_508(second.number), 0);
  EXPECT_EQ(model().currentDocument, second.number);
  ASSERT_EQ(ad::addoc_507(&number), 0);
  EXPECT_EQ(number, second.number);
  // A precondition for the next check: 99 must not be in use, or the refusal would not be tested.
  // A refused switch leaves the current document as it was.
  ASSERT_EQ(model().layoutByNumber(99), nullptr);
  EXPECT_EQ(ad::addoc_508(99), paramErr);
  EXPECT_EQ(model().currentDocument, second.number);
}

// 849 as the filters call it: box 0 is the current box, every output is a
// pointer and a null one is not written.
TEST_F(HostModel, TheStoryOfABoxWithItsSelectionAndLength) {
  // The selection is written into the story directly, so the values read back don't depend on the
  // functions that set a selection.
  text_->story->selStart = 1;
  text_->story->selEnd = 4;
  Handle text = nullptr;
  int32_t start = -1, end = -1, length = -1;
  ASSERT_EQ(ad::adgetsettext_849(0, &text, &start, &end, &length), 0);
  EXPECT_EQ(text, text_->story->text);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(length, 5);  // "Hello"
  start = end = -1;
  ASSERT_EQ(ad::adgetsettext_849(text_->ref, nullptr, nullptr, &end, nullptr), 0);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(start, -1);
  // Cleared first so that the check after the refused call shows that text was not written.
  text = nullptr;
  EXPECT_EQ(ad::adgetsettext_849(picture_->ref, &text, &start, &end, &length), paramErr);
  EXPECT_EQ(text, nullptr);
  // Box 0 now resolves to the picture box and is refused just as when that box is named.
  model().currentBox = picture_->ref;
  EXPECT_EQ(ad::adgetsettext_849(0, &text, nullptr, nullptr, nullptr), paramErr);
}

TEST_F(HostModel, BoxesOfAChainShareTheirStory) {
  Box& next = model().addTextBox(*layout_, "", 1, 3);
  model().chain(*text_, next);
  // The offset counts in the shared story, not in the box named. Offset 0 through the second box
  // removes the "H" shown in the first, and the change is read from the first box's story.
  EXPECT_EQ(fedelchars(next.ref, 0, 1), 0);
  Handle t = text_->story->text;
  EXPECT_EQ(std::string(*t, size_t(GetHandleSize(t))), "ello");
}

TEST_F(HostModel, SetdocFollowsTheWindow) {
  WindowRef w = cl::NewHostWindow({0, 0, 100, 100}, "Layout 1");
  layout_->window = w;
  // With no current document the helper has to find the layout through the window alone.
  model().makeCurrent(nullptr);
  // A null answer here is not a failure to switch: there is no current box, hence no text to
  // return, yet the current document has changed, as the next check shows.
  EXPECT_EQ(setdoc(w, 1), nullptr);
  EXPECT_EQ(model().currentDocument, layout_->number);
  // With the current box set as well, the same call answers the text handle of that box's story.
  model().currentBox = text_->ref;
  EXPECT_EQ(setdoc(w, 0), text_->story->text);
  WindowRef other = cl::NewHostWindow({0, 0, 10, 10}, "none");
  EXPECT_EQ(setdoc(other, 1), nullptr);
  // A window that belongs to no layout clears the current document to -1; it doesn't keep the
  // previous one.
  EXPECT_EQ(model().currentDocument, -1);
  cl::DisposeHostWindow(w);
  cl::DisposeHostWindow(other);
}

// The helpers as the host sees them: the calls each makes, in order, and what
// it answers, given the model's state.
TEST_F(HostModel, HelpersCallTheHostInTheirOrder) {
  using Names = std::vector<std::string>;
  WindowRef w = cl::NewHostWindow({0, 0, 100, 100}, "Layout 1");
  layout_->window = w;
  // The two calls by which several helpers find the current document. Expected lists are built by
  // appending to this pair: with(current, {"addoc 531"}) gives 507, 4677, 531.
  const Names current{"addoc 507", "addoc 4677"};
  // The first list is taken by value and extended, so current itself stays unchanged for the other
  // rows.
  auto with = [](Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Row results are 64-bit integers, so a returned handle is compared as its address in the same
  // column as error codes and flags.
  const int64_t text = int64_t(reinterpret_cast<intptr_t>(text_->story->text));
  adpictboxrec framed{};
  framed.pictureData = 1;  // word 28 set, word 16 zero
  struct Row {
    // State runs before the log is marked, so calls it causes are not counted. The list in calls
    // must match exactly, in order; an empty list claims that the helper answers without asking
    // the host at all.
    const char* helper;
    std::function<void()> state;
    std::function<int64_t()> call;
    Names calls;
    int64_t result;
  } rows[] = {
      {"cbid", [] {}, [] { return cbid(); }, {}, 25},
      {"GetSlugCollection(0, 0)", [] {}, [] { return GetSlugCollection(0, 0); }, {"adbox 217", "adbox 4960"}, text_->slugs},
      {"GetSlugCollection(0, 0, id): the id is ignored", [] {}, [] { return GetSlugCollection(0, 0, FourCC("VkT\0")); },
       {"adbox 217", "adbox 4960"}, text_->slugs},
      {"GetSlugCollection(box, 5)", [] {}, [&] { return GetSlugCollection(text_->ref, 5); }, {}, 0},
      {"GetSlugCollection(box, 7)", [] {}, [&] { return GetSlugCollection(text_->ref, 7); }, {}, 0},
      {"adget_discarding, kept", [&] { layout_->discarding = false; },
       [] { uint8_t d = 9; return adget_discarding(&d); }, with(current, {"addoc 531"}), 0},
      {"adget_discarding, discarding", [&] { layout_->discarding = true; },
       [] { uint8_t d = 0; return adget_discarding(&d); }, with(current, {"addoc 531"}), ADERR_NOTDONE},
      {"EMPTYPICTBOX(null)", [] {}, [] { return EMPTYPICTBOX(nullptr); }, {}, 1},
      {"EMPTYPICTBOX, word 28 set", [] {}, [&] { return EMPTYPICTBOX(&framed); }, {}, 0},
      {"fedelchars on a picture box", [] {}, [&] { return fedelchars(picture_->ref, 0, 1); }, {"adinfo 957"}, 4},
      {"adgetfetstuff on a picture box", [] {}, [&] {
         int32_t n = 0;
         Handle h = nullptr;
         return adgetfetstuff(picture_->ref, &n, &h);
       }, {"adinfo 957"}, paramErr},
      // Overrides last: they hold for the rest of the test.
      {"adnumsprds, the count left unset", [&] {
         host().override<ad::G_adspread, 1700>([](int32_t, int32_t, int16_t*) { return int32_t(0); });
       }, [] { return adnumsprds(); }, with(current, {"adspread 1700"}), -1},
      {"setdoc(window, 0), document 0x4003", [&] {
         // The host is made to answer a document number with bit 0x4000 set, that is 0x4000 + 3.
         // Both setdoc rows get the same answer, which lets the check after the loop compare what
         // each passed on.
         host().override<ad::G_addoc, 4965>([](int32_t) { return int32_t(0x4003); });
         model().makeCurrent(layout_, text_);
       }, [&] { return int64_t(reinterpret_cast<intptr_t>(setdoc(w, 0))); },
       with({"adproject 4832", "addoc 4965", "adgetsetdoc 815", "adbox 217"},
            with(current, {"adspread 1694", "adinfo 957", "adgetsettext 849"})), text},
      {"setdoc(window, 1), document 0x4003", [] {}, [&] { return int64_t(reinterpret_cast<intptr_t>(setdoc(w, 1))); },
       with({"adproject 4832", "addoc 4965", "adgetsetdoc 815", "adbox 217"},
            with(current, {"adspread 1694", "adinfo 957", "adgetsettext 849"})), text},
  };
  std::vector<int64_t> documents;  // what setdoc passed to 815
  // Rows run in table order on one model, and what a state function changes stays in force for the
  // rows after it. EXPECT rather than ASSERT lets the remaining rows run when one fails; the trace
  // names the helper.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.helper);
    r.state();
    size_t mark = log().mark();
    EXPECT_EQ(r.call(), r.result);
    EXPECT_EQ(log().names(mark), r.calls);
    for (size_t i = mark; i < log().entries().size(); ++i)
      if (log().entries()[i].name == "adgetsetdoc 815") documents.push_back(log().entries()[i].args.at(0));
  }
  // With second argument 0 the 0x4000 bit is taken off before 815 is called (0x4003 becomes 3);
  // with 1 the number is passed on whole.
  EXPECT_EQ(documents, (std::vector<int64_t>{3, 0x4003}));
  cl::DisposeHostWindow(w);
}

TEST_F(HostModel, CurdocnameHasOneBufferThatTheNextCallOverwrites) {
  unsigned char* first = curdocname();
  EXPECT_EQ(cl::PView(first), "Layout 1");
  Layout& other = model().newLayout(*project_, "Other");
  model().makeCurrent(&other);
  unsigned char* second = curdocname();
  // The same address comes back, so a name that must outlast the next call has to be copied by the
  // caller. The check after this reads the new name through the old pointer.
  EXPECT_EQ(second, first);
  EXPECT_EQ(cl::PView(first), "Other");
}

using Runs = std::vector<std::pair<int32_t, int32_t>>;

// A story's handle has no terminating zero, so its size is the length. Returns and control bytes
// inside the text are kept.
std::string TextOf(const Story& s) { return std::string(*s.text, size_t(GetHandleSize(s.text))); }

// A character set of another font, its number.
int32_t AddFontSet(Layout& l, int16_t font) {
  // The remaining attributes are zero. Sets and their style numbers are parallel lists sharing one
  // index, so an entry goes on both; pushing only one would shift the styles of later sets. The
  // index returned is the last position, n when there were n sets before.
  txtattrib a{};
  a.font = font;
  l.charSets.push_back(a);
  l.charStyles.push_back(0);
  return int32_t(l.charSets.size() - 1);
}

// Inserted text takes the set of the character before it (or the set 4736
// chose for typing) and moves a selection at or after it.
TEST_F(HostModel, InsertedTextJoinsTheRunBeforeIt) {
  Story& s = *text_->story;
  const int32_t bold = AddFontSet(*layout_, 3);
  // Each pair is a set and a length, and the lengths add up to the text's five characters. The
  // selection starts as an insertion point at 4, before the "o".
  s.charRuns = {{0, 3}, {bold, 2}};  // "Hel" "lo"
  s.selStart = s.selEnd = 4;
  // Filled in by the 4736 row and used by the rows after it. This is why the expected runs are
  // functions: they are evaluated after the call, when the number is known.
  int32_t picture = -1;
  struct Row {
    // The rows build on each other: every one starts from the text, runs and selection the
    // previous one left, so neither order nor offsets can be changed alone. The selection begins
    // at 4: two characters put in at 1 move it to 6, one put in exactly at 6 moves it to 7, one at
    // the start to 8, while text added at 9, behind it, leaves it at 8.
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
         // The selection is empty at offset 2, so 4736 changes no character; it chooses a set for
         // the next typing, and 856 already reports it. Typing "P" then splits the first run of
         // seven into two, the new one, and five.
         EXPECT_EQ(ad::adgetsettext_4734(s.text, 2, 2, 0), 0);
         EXPECT_EQ(ad::adgetsettext_4736(s.text, 11, 1), 0);
         EXPECT_EQ(ad::adgetsettext_856(s.text, 11, 0, nullptr), 1);
         picture = s.typingSet;
         return ad::adtext_4743(s.text, 2, 1, "P", 0);
       }, 0, ">HPxyel-l!oend", [&] { return Runs{{0, 2}, {picture, 1}, {0, 5}, {bold, 6}}; }, 3},
      {"4736 over a selection across two runs", [&] {
         // Offsets 7 to 10 cover the last character of a set 0 run and the first two of the bold
         // run. Each part gets a set of its own, so the runs of 5 and 6 become 4, 1, 2 and 4. 856
         // is asked before the change and answers 0.
         EXPECT_EQ(ad::adgetsettext_4734(s.text, 7, 10, 0), 0);
         EXPECT_EQ(ad::adgetsettext_856(s.text, 11, 0, nullptr), 0);
         return ad::adgetsettext_4736(s.text, 11, 128);
       }, 0, ">HPxyel-l!oend", [&] {
         // The expected set numbers are looked up from the model after the call, one derived from
         // each original set, so the test doesn't depend on the order in which sets are added.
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
    // No row inserts a return, so the paragraph runs stay one run that must grow with the text;
    // after the refused insertion it keeps its length.
    EXPECT_EQ(s.paraRuns, (Runs{{0, int32_t(r.text.size())}}));
  }
  // The set made for typing took the font of the text around it and added only the run kind 4736
  // was given.
  EXPECT_EQ(layout_->charSets[size_t(picture)].font, 0);
  EXPECT_EQ(layout_->charSets[size_t(picture)].runkind, 1);
}

// Appending a megabyte in small chunks, as an import does: one run, the
// text intact.
TEST_F(HostModel, AppendingAtTheEndKeepsOneRun) {
  Story& s = *text_->story;
  char chunk[256];
  // 256 is not a multiple of 26: a chunk ends in "v" and the next starts with "a", so a lost or
  // doubled byte would show in the final comparison.
  for (int i = 0; i < 256; ++i) chunk[i] = char('a' + i % 26);
  const int32_t chunks = 4096, n = chunks * 256;
  // Each chunk goes in at the current end, 5 after "Hello" and 256 further each time; 4096 chunks
  // add 1,048,576 characters. An ASSERT stops at the first failure instead of reporting thousands.
  for (int32_t i = 0; i < chunks; ++i) ASSERT_EQ(ad::adtext_4743(s.text, 5 + i * 256, 256, chunk, 0), 0);
  ASSERT_EQ(GetHandleSize(s.text), 5 + n);
  EXPECT_EQ(s.charRuns, (Runs{{0, 5 + n}}));
  EXPECT_EQ(std::string(*s.text + 5 + n - 256, 256), std::string(chunk, 256));
}

// 861 reports the attributes of a range's first character and its paragraph's
// style, 1-based (0 none) where the model keeps the style group's 0-based
// number; each output may be null.
TEST_F(HostModel, TheAttributesOfARangeAreItsFirstCharacters) {
  Story& s = *text_->story;
  const int32_t serif = AddFontSet(*layout_, 7);
  // "He" is in set 0 and "llo" in the new set, so the range 1 to 4 spans both fonts and shows that
  // the first character decides. Starting at 2 instead gives font 7.
  s.charRuns = {{0, 2}, {serif, 3}};
  paraattrib p{};
  p.align = 3;
  // Paragraph sets and their style numbers are parallel lists like the character ones. The run on
  // the next lines uses index 1, the entry just added.
  layout_->paraSets.push_back(p);
  layout_->paraStyles.push_back(4);
  s.paraRuns = {{1, 5}};
  txtattrib a{};
  paraattrib q{};
  // The model's style number 4 is reported as 5, and -1 (set further down) as 0: the answer is the
  // stored number plus one.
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
  // The end of a range may reach 5, the length of the text; 6 is refused.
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
  // The text grows from five to ten characters: the marker holds the data length 4 at offset 2,
  // the data takes 3 to 6, and "llo" starts at 7. The offsets in the table below come from this
  // layout.
  ASSERT_EQ(ad::adhidden_932(s.text, 2, uint32_t(kind), 4, "mark", nullptr), 0);  // "He" 4 "mark" "llo"
  // The escape ends before the "m", which is no hexadecimal digit; text starting with a to f would
  // be read as part of the number.
  EXPECT_EQ(TextOf(s), std::string("He\x04markllo"));
  // Maps the runs to the kinds of their sets, so the check is on what the runs are for and not on
  // set numbers, which depend on what was added before.
  auto runkinds = [&] {
    std::vector<int32_t> k;
    for (auto& r : s.charRuns) k.push_back(layout_->charSets[size_t(r.first)].runkind);
    return k;
  };
  EXPECT_EQ(runkinds(), (std::vector<int32_t>{0, kind, 128, 0}));
  struct Row {
    // The calls are wrapped so that one number tells both whether something was found and where:
    // the offset, or -1 for not found. None of them changes the text, so unlike the insertion
    // table these rows don't depend on their order.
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
         // Code 0 accepts a marker of any kind, so the code found has to be checked as well. Going
         // back from 9 the search passes "llo" and the data and stops on the marker at 2.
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
         // Five zeroed bytes for four bytes of data: 924 copies exactly what is asked, and the
         // fifth byte ends the string for the comparison. An error code would be returned in place
         // of 1 and fail the row with its value.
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
  // The range is input and output. Removing the marker and its four data bytes shortens the text
  // by five, so the end moves from 9 to 4 and still marks the same character.
  int32_t from = 0, to = 9;
  ASSERT_EQ(ad::adhidden_933(s.text, &from, &to, 353), 0);  // another code: nothing goes
  EXPECT_EQ(to, 9);
  ASSERT_EQ(ad::adhidden_933(s.text, &from, &to, uint32_t(kind)), 0);
  EXPECT_EQ(TextOf(s), "Hello");
  EXPECT_EQ(to, 4);
  // The item is put back to test the second way of removal. 4750 takes a plain range whose end is
  // exclusive: 2 to 7 is the marker and its data, five characters.
  ASSERT_EQ(ad::adhidden_932(s.text, 2, uint32_t(kind), 4, "mark", nullptr), 0);
  ASSERT_EQ(ad::adhidden_4750(s.text, 2, 7), 0);
  EXPECT_EQ(TextOf(s), "Hello");
  EXPECT_EQ(s.charRuns, (Runs{{0, 5}}));  // the runs either side join again
  int32_t o = 0;
  EXPECT_EQ(ad::adhidden_928(s.text, &o, 1, uint32_t(kind), nullptr, 10), 0);
}

// Documents, boxes and display: the values the test sets, through the calls.
TEST_F(HostModel, DocumentsBoxesAndTheirGeometry) {
  // Coordinates are 16.16 fixed-point, a whole number shifted left by 16. Indexes 1 and 3 are the
  // horizontal ones: only they change when 1703 converts to page coordinates.
  text_->frame[0] = 10 << 16;
  text_->frame[1] = 700 << 16;
  text_->frame[2] = 50 << 16;
  text_->frame[3] = 800 << 16;
  layout_->pagesPerSpread = 2;
  // 0x8000 is one half in 16.16, a view at 50 percent; 572 must hand it back as it is.
  layout_->viewScale = 0x8000;
  Fixed r[4] = {};
  ASSERT_EQ(ad::adbox_234(text_->ref, r, 0, 0), 0);
  EXPECT_EQ(r[1], 700 << 16);
  // On a spread of two pages 612 is taken off both horizontal values: 700 becomes 88 and 800
  // becomes 188. The rectangle from 100 to 200 further down lies on the first page and comes back
  // unchanged.
  ASSERT_EQ(ad::adspread_1703(layout_->ref, r), 0);  // the right page
  EXPECT_EQ(r[0], 10 << 16);
  EXPECT_EQ(r[1], 88 << 16);
  EXPECT_EQ(r[3], 188 << 16);
  Fixed left[4] = {0, 100 << 16, 0, 200 << 16};
  ASSERT_EQ(ad::adspread_1703(layout_->ref, left), 0);
  EXPECT_EQ(left[1], 100 << 16);
  Fixed scale = 0;
  ASSERT_EQ(ad::addocdisplay_572(layout_->ref, &scale), 0);
  EXPECT_EQ(scale, 0x8000);
  EXPECT_NE(ad::adbox_222(text_->ref), 0);
  EXPECT_EQ(ad::adbox_222(12345), 0);
  EXPECT_EQ(ad::adinfo_960(text_->ref), 3);
  EXPECT_NE(ad::adinfo_960(picture_->ref), 3);
  EXPECT_EQ(ad::addoc_501(layout_->ref, 1), 0);
  EXPECT_EQ(layout_->recalculations, (std::vector<int16_t>{1}));
  int32_t value = 0;
  ASSERT_EQ(ad::addoc_509(&value), 0);
  EXPECT_NE(value, 0);
  EXPECT_EQ(ad::adtext_1936(0), 0);
  EXPECT_EQ(model().displayUpdates, 1);
  // Runs through all byte values, so besides accepting the ten digits the function must refuse
  // everything else, zero and the values above 127 included.
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(ad::adtext_1989(uint8_t(c), 2) != 0, c >= '0' && c <= '9') << c;
}

// 874 hands out a fresh tab list each time, which the caller releases; 512's
// array and its lists stay the host's (LeakSanitizer checks both).
TEST_F(HostModel, TabSpecificationsAreCopiesOrTheHosts) {
  // Two specifications, the first empty, with numbers counting from 0: index 1 has two tabs and
  // index 2 is refused.
  layout_->tabSpecs = {{}, {tabentry{0, 0, 0, 36 << 16}, tabentry{3, 1, 0x2E2E, 144 << 16}}};
  tabspec a{}, b{};
  ASSERT_EQ(ad::adgetsettext_874(layout_->formats, 1, &a), 0);
  ASSERT_EQ(ad::adgetsettext_874(layout_->formats, 1, &b), 0);
  EXPECT_NE(a.tabs, b.tabs);
  ASSERT_EQ(a.count, 2);
  // The entries are read straight from the handle's memory, so this pointer holds only until the
  // handle is disposed a few steps below.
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
  // The array holds one record for each specification, each with its own handle of entries inside.
  // The next call to 512 releases this array, so t must not be read after it.
  auto* t = reinterpret_cast<tabspec*>(*specs);
  EXPECT_EQ(t[0].count, 0);
  EXPECT_EQ(t[1].count, 2);
  EXPECT_EQ(reinterpret_cast<tabentry*>(*t[1].tabs)[0].position, 36 << 16);
  ASSERT_EQ(ad::addoc_512(layout_->formats, &specs), 0);  // the old array goes
}

// A style record in a handle, as a filter hands it to the add functions.
template <class R>
Handle StyleHandle(const std::string& name, R r = {}) {
  // At most 63 bytes of the name are copied into a cleared 64-byte field, which keeps it
  // terminated: a 70-character name is cut to 63. The record came in by value, so the caller's own
  // stays as it was. PtrToHand makes the handle, and the caller disposes it.
  std::memset(r.head.name, 0, sizeof r.head.name);
  std::memcpy(r.head.name, name.data(), std::min<size_t>(name.size(), 63));
  Handle h = nullptr;
  PtrToHand(&r, &h, Size(sizeof r));
  return h;
}

// Builds a Pascal string, a length byte and then the characters; "Tight" becomes 5 and five
// letters, and "" a single 0. One byte holds lengths up to 255. In calls such as P("x").data() the
// vector lives only until the end of that statement, so the pointer must not be kept.
std::vector<uint8_t> P(const std::string& s) {
  std::vector<uint8_t> p{uint8_t(s.size())};
  p.insert(p.end(), s.begin(), s.end());
  return p;
}

// Reads up to the terminating zero, so the name must have one within its field.
std::string StyleName(const stylehead& h) { return reinterpret_cast<const char*>(h.name); }

// A new document's Normal styles, adding, finding and fetching style sheets;
// each fetched paragraph style brings a new tab list that the test releases
// (LeakSanitizer finds a missed one).
TEST_F(HostModel, StyleSheetsOfTheCurrentDocument) {
  // 1850 counts the paragraph styles and 1858 the character styles; the two are numbered
  // separately, each with "Normal" at 0.
  ASSERT_EQ(ad::adstyle_1850(), 1);
  ASSERT_EQ(ad::adstyle_1858(), 1);
  parastylerec p{};
  ASSERT_EQ(ad::adstyle_1846(0, &p), 1);
  EXPECT_EQ(StyleName(p.head), "Normal");
  EXPECT_EQ(p.tabs.count, 0);
  // Even a style without tabs brings a tab handle of its own, so it's released although the count
  // is 0.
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
  // Eight bytes take the seven letters and their terminating zero. The record needs its name too,
  // not just the handle built from it, because 1845 searches by the name in the record.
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
  // The handle h still contains the address of this list, but the fetches below read the tabs from
  // the host's copy.
  DisposeHandle(list);  // the host keeps its own copy
  position = -1;
  EXPECT_EQ(ad::adstyle_1840(&position, h, 1), 0);  // the name exists
  // A refused add doesn't touch the position, which was reset to -1 for this check.
  EXPECT_EQ(position, -1);
  EXPECT_EQ(ad::adstyle_1850(), 2);
  DisposeHandle(h);
  parastylerec a{}, b{};
  ASSERT_EQ(ad::adstyle_1846(1, &a), 1);
  ASSERT_EQ(ad::adstyle_1846(1, &b), 1);
  // Two fetches give two lists. The test reads the entries from the second and releases both.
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
  // The last argument picks the kind: 1 for paragraph styles, 0 for character styles. "Heading" is
  // found only as the former, while "Normal" exists in both.
  EXPECT_EQ(ad::adstyle_1863(P("Heading").data(), &found, &index, uint8_t(1)), 1);
  EXPECT_EQ(index, 1);
  DisposeHandle(found.tabs.tabs);
  EXPECT_EQ(ad::adstyle_1863(P("Heading").data(), nullptr, &index, uint8_t(0)), 0);
  EXPECT_EQ(ad::adstyle_1863(P("Normal").data(), &c, &index, uint8_t(0)), 1);
  EXPECT_EQ(index, 0);
  index = -1;
  // The null output asks for the position alone, so no tab list is made and nothing has to be
  // released.
  EXPECT_EQ(ad::adstyle_1845(&heading, nullptr, &index), 1);
  EXPECT_EQ(index, 1);

  // A character style with a name too long is cut to 63 characters.
  Handle longName = StyleHandle<txtstylerec>(std::string(70, 'x'));
  auto* r = reinterpret_cast<txtstylerec*>(*longName);
  // StyleHandle has already cut the 70 characters to 63 and a zero. Overwriting that zero gives 64
  // letters without an end, and the host must still stop at 63.
  r->head.name[63] = 'x';  // not terminated within its 64 bytes
  ASSERT_EQ(ad::adstyle_1840(&position, longName, 0), 1);
  DisposeHandle(longName);
  EXPECT_EQ(position, 1);
  ASSERT_EQ(ad::adstyle_1854(1, &c), 1);
  EXPECT_EQ(StyleName(c.head), std::string(63, 'x'));

  // Redefinitions keep the position.
  heading.paragraph.align = 2;
  // The list was released above, so the record drops it before being passed again; a redefinition
  // with no tabs also has to clear the two the style had.
  heading.tabs.tabs = nullptr;
  heading.tabs.count = 0;
  // Redefining answers 0 for success, while adding and fetching answer 1. The two conventions must
  // be kept apart when checks are added here.
  ASSERT_EQ(ad::adstyle_1847(1, &heading, 1), 0);
  ASSERT_EQ(ad::adstyle_1846(1, &a), 1);
  EXPECT_EQ(a.paragraph.align, 2);
  EXPECT_EQ(a.tabs.count, 0);
  DisposeHandle(a.tabs.tabs);
  c.attributes.font = 9;
  ASSERT_EQ(ad::adstyle_1864(1, &c, uint8_t(0), 0), 0);
  // Read from the model directly, so the new font is seen in the document's own sheet and not just
  // in a fetched copy.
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
  // The flag is set to 0 even though the call is refused, while the count above kept its 7. A
  // caller may read "not found" from it without looking at the error.
  EXPECT_EQ(found, 0);
  ASSERT_EQ(ad::adstyle_5025(layout_->ref, 0, nullptr, &found), 0);  // existence only
  EXPECT_EQ(found, 1);
  parastylerec p{};
  ASSERT_EQ(ad::adstyle_5025(layout_->ref, 0, &p, &found), 0);
  EXPECT_EQ(StyleName(p.head), "Normal");
  DisposeHandle(p.tabs.tabs);
  // Number 1 is one past the only style. That is no error: the call answers 0 and reports the
  // absence through the flag.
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
  // Only set 0 exists so far, so number 1 is refused until the new set is added below.
  EXPECT_NE(ad::adhandj_905(1, &r, 0), 0);
  hjrec tight{};
  // Fields from different parts of the record get values unlike each other, so the fetch further
  // down shows that each came back in its own place.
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
  // The name decides, not the handle: the same record offered again is refused, and the count
  // below is 2, not 3.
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
  // The searches by name answer 1 for found and 0 for not found, the reverse of the fetches by
  // number, where 0 is success.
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
  model().lineStyles.push_back({9, "Thick-Thin", 0x5A});
  // The record begins with the name as a Pascal string. The buffer is exactly 172 bytes, so byte
  // 171 is the last one written.
  uint8_t r[172];
  ASSERT_EQ(ad::adlandf_448(9, r, 0), 1);
  EXPECT_EQ(cl::PView(r), "Thick-Thin");
  EXPECT_EQ(r[171], 0x5A);
  EXPECT_EQ(ad::adlandf_448(8, r, 0), 0);
  // "Thick" is the start of the stored name and must not match: the search compares whole names.
  std::vector<uint8_t> name = P("Thick-Thin"), other = P("Thick");
  // Cleared so that the number read at offset 168 comes from the search by name and not from the
  // earlier call.
  std::memset(r, 0, sizeof r);
  ASSERT_EQ(ad::adlandf_450(name.data(), r, 0), 1);
  int16_t number = 0;
  std::memcpy(&number, r + 168, 2);
  EXPECT_EQ(number, 9);
  EXPECT_EQ(ad::adlandf_450(other.data(), r, 0), 0);
  model().lineStyles.pop_back();  // the model outlives the test
}

// Measurements as text: three decimals at most, trailing zeros dropped,
// percent and points; reading gives back what was written.
TEST_F(HostModel, MeasurementsWrittenAndReadBack) {
  struct Row {
    // Values are 16.16 fixed-point: 0x18000 is 1.5, and 0x1A3D7 is about 1.64, which format 101
    // shows as 164%. The value 1 is about 0.000015 and rounds to "0". The largest value, just
    // under 32768, rounds up to a text that can't be read back.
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
    // What was written lost up to half a thousandth, and reading adds the step of a Fixed, about
    // 0.000015, so 0.0006 covers both. A percentage is divided by 100 again, which makes its limit
    // a hundred times finer.
    EXPECT_NEAR(double(back) / 65536, double(r.value) / 65536, r.format == 101 ? 0.000006 : 0.0006) << r.text;
  }
  // Integers (107) and the precision codes (p - 1) x 4000 + 2100.
  const Row exact[] = {{107, -3, "-3"},          {107, 0x10000, "65536"}, {2100, 0x1A000, "1.6"},
                       {6100, 0x547AE, "5.28"},  {10100, 0x8000, "0.5"},  {14100, 0x10042, "1.001"},
                       {14100, 0x10001, "1"}};
  // The code gives the precision: 2100 is p = 1 and turns 1.625 into "1.6", 6100 is p = 2 and
  // 14100 p = 4. With p = 4 the value 1.001007 gives 1.0010, and the trailing zero is dropped.
  for (const Row& r : exact) {
    uint8_t text[256];
    ASSERT_EQ(ad::adnumstr_1116(r.format, r.value, text), 0);
    EXPECT_EQ(cl::PView(text), r.text) << r.format;
  }
  // The separator applies to writing and reading alike, so "1,5pt" must read back as 1.5 while the
  // setting is on.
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
  // Texts that are no number, have two points, an unexpected ending, or lie beyond what a Fixed
  // can hold. Each is refused with 0 and leaves the 7 in place, so a caller's previous value
  // survives bad input.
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
  // The array was not initialised, so this comparison also shows that 1094 writes the terminating
  // zero after the three characters.
  EXPECT_STREQ(c, "abc");
  std::vector<uint8_t> d = P("Times");
  // 1095 appends in place, so the destination gets room for the longest Pascal string, 256 bytes
  // with its length. Without this the vector would end right after "Times".
  d.resize(256);
  std::vector<uint8_t> italic = P(" Italic");
  ad::adnumstr_1095(d.data(), italic.data());
  EXPECT_EQ(cl::PView(d.data()), "Times Italic");
  std::vector<uint8_t> full(256, 0), chunk = P(std::string(200, 'x'));
  ad::adnumstr_1095(full.data(), chunk.data());
  // 200 and 200 would make 400 characters; the result stops at 255.
  ad::adnumstr_1095(full.data(), chunk.data());
  EXPECT_EQ(full[0], 255);  // cut to what a length byte holds
  uint8_t p[256];
  ad::adnumstr_1099(p, "Author");
  EXPECT_EQ(cl::PView(p), "Author");
  std::vector<uint8_t> script = P("Script"), n1 = P("Brush Script"), n2 = P("Times");
  // The second string is looked for within the first; a string also contains itself.
  EXPECT_EQ(ad::adnumstr_1103(n1.data(), script.data()), 1);
  EXPECT_EQ(ad::adnumstr_1103(script.data(), script.data()), 1);
  EXPECT_EQ(ad::adnumstr_1103(n2.data(), script.data()), 0);
  EXPECT_EQ(ad::adnumstr_1104("Arial", "Arial"), 1);
  // 1104 and 1107 compare C strings with case counting, the first answering equal or not, the
  // second the order as -1, 0 or 1. 1112 below takes Pascal strings and ignores case.
  EXPECT_EQ(ad::adnumstr_1104("Arial", "arial"), 0);
  EXPECT_EQ(ad::adnumstr_1107("Arial", "Arial"), 0);
  EXPECT_EQ(ad::adnumstr_1107("Arial", "Arim"), -1);
  EXPECT_EQ(ad::adnumstr_1107("b", "a"), 1);
  std::vector<uint8_t> cmyk = P("CMYK"), lower = P("cmyk"), rgb = P("RGB");
  EXPECT_EQ(ad::adnumstr_1112(cmyk.data(), lower.data()), 1);
  EXPECT_EQ(ad::adnumstr_1112(cmyk.data(), rgb.data()), 0);
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Moves four bytes one place up within the same buffer. A plain copy from the front would repeat
  // the first byte and give 1, 1, 1, 1, 1, 6; byte 5 stays 6 because only four are written.
  ASSERT_EQ(ad::adnumstr_4515(buf + 1, buf, 4), 0);  // overlapping
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{1, 1, 2, 3, 4, 6}));
  // Only the given number of characters counts: three of "abcd" and "abce" are equal, and the
  // fourth makes the difference.
  EXPECT_EQ(ad::adnumstr_4635("abcd", "abce", 3), 0);
  EXPECT_EQ(ad::adnumstr_4635("abcd", "abce", 4), -1);
  EXPECT_EQ(ad::adnumstr_4635("b", "a", 1), 1);
}

TEST_F(HostModel, DialogTextParameters) {
  struct Row {
    const char* text;
    // The size counts the whole buffer with its length byte, so 8 leaves seven characters: "ends
    // paragraph" is cut to "ends pa".
    int32_t size;
    int16_t parameter;
    const char* replacement;
    const char* result;
  } rows[] = {{"Apply to ^0 styles", 256, 0, "paragraph", "Apply to paragraph styles"},
              {"^0 and ^0", 256, 0, "x", "x and x"},
              {"^1 only", 256, 0, "x", "^1 only"},
              {"ends ^0", 8, 0, "paragraph", "ends pa"}};
  for (const Row& r : rows) {
    std::vector<uint8_t> t = P(r.text), rep = P(r.replacement);
    // The text is replaced in place and may grow, so it's given its full 256 bytes first.
    t.resize(256);
    ASSERT_EQ(ad::adnumstr_3783(t.data(), r.size, r.parameter, rep.data()), 0);
    EXPECT_EQ(cl::PView(t.data()), r.result);
  }
}

// Lines appended to a text handle: "^0" takes the value, lines are joined
// by a return and the text is cut to the handle's size.
TEST_F(HostModel, LinesAppendedToATextHandle) {
  // The handle is cleared, so the text is empty and zero-terminated from the start. Its 16 bytes
  // hold 15 characters and the zero.
  Handle text = NewHandleClear(16);
  std::vector<uint8_t> format = P("CMM: ^0"), value = P("appl"), plain = P("no value");
  ASSERT_EQ(ad::adnumstr_1090(text, format.data(), value.data()), 0);
  EXPECT_STREQ(*text, "CMM: appl");
  ASSERT_EQ(ad::adnumstr_1090(text, plain.data(), value.data()), 0);
  // Nine characters and the return leave room for five more, so "no value" is cut to "no va". It
  // has no "^0", so the value passed with it is not used.
  EXPECT_EQ(std::string(*text), std::string("CMM: appl\rno va"));
  EXPECT_EQ(ad::adnumstr_1090(nullptr, format.data(), value.data()), paramErr);
  EXPECT_EQ(ad::adnumstr_1090(text, nullptr, value.data()), paramErr);
  DisposeHandle(text);
}

// Columns, cells, several lines selected, a progress bar and an edit field
// set from a handle.
TEST_F(HostModel, ColumnListsProgressBarsAndHandleText) {
  Dialog d;
  d.items.resize(3);
  d.items[2].editField = true;
  // The dialog is a local variable and the host's stack keeps its address, so it has to be popped
  // before the test ends. The calls number items from 1: item 1 is d.items[0].
  dialogs().pushCurrent(&d);
  ASSERT_EQ(ad::adfdctllst_2203(1, 0x80010405u), 0);
  EXPECT_EQ(ad::adfdctllst_2244(1), paramErr);  // no columns yet
  ASSERT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 7, -1, 0, 0), 0);
  ASSERT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 8, -1, 0, 0), 0);
  ASSERT_EQ(ad::adfdctllst_2244(1), 0);
  EXPECT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 9, -1, 0, 0), paramErr);  // finished
  std::vector<uint8_t> a = P("a"), b = P("b");
  int32_t line = -1;
  // Position -3 adds a line at the end and -2, used further down, one before the first.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(ad::adfdctllst_2212(1, -3, &line), 0);
  ASSERT_EQ(ad::adfdctllst_2249(1, 2, 1, a.data()), 0);
  EXPECT_EQ(ad::adfdctllst_2249(1, 3, 0, a.data()), paramErr);
  EXPECT_EQ(ad::adfdctllst_2249(1, 0, 2, a.data()), paramErr);
  ASSERT_EQ(ad::adfdctllst_2212(1, -2, &line), 0);  // a line before: the cells move down
  ASSERT_EQ(ad::adfdctllst_2249(1, 0, 0, b.data()), 0);
  EXPECT_EQ(d.items[0].cells.at(3).at(1), "a");
  EXPECT_EQ(d.items[0].cells.at(0).at(0), "b");
  EXPECT_EQ(ad::adfdctllst_4943(1, 1, 1, 0), 0);
  EXPECT_EQ(ad::adfdctllst_4943(1, 2, 1, 0), paramErr);
  // The selection walks in line order; deleting a line takes it out.
  d.items[0].selection = {3, 1};
  std::vector<int32_t> walked;
  // Each call gets the line last found and writes the next selected one after it; -1 starts the
  // walk, and a negative answer ends it. The selection is stored as 3, 1, yet comes out as 1, 3.
  for (int32_t at = -1; ad::adfdctllst_2229(1, at, &at) == 0 && at >= 0;) walked.push_back(at);
  EXPECT_EQ(walked, (std::vector<int32_t>{1, 3}));
  ASSERT_EQ(ad::adfdctllst_2215(1, 1), 0);
  EXPECT_EQ(d.items[0].selection, (std::vector<int32_t>{2}));
  // A progress bar takes values up to its maximum.
  EXPECT_EQ(ad::adfdctlpbr_2258(2, 1, 0), paramErr);  // not a bar yet
  ASSERT_EQ(ad::adfdctlpbr_2257(2, 2, 0), 0);
  EXPECT_EQ(ad::adfdctlpbr_2258(2, 10, 4), 0);
  EXPECT_EQ(ad::adfdctlpbr_2258(2, 10, 11), paramErr);
  // Only the accepted setting is kept: 11 of 10 was refused and left no trace.
  EXPECT_EQ(d.items[1].pbSettings, (std::vector<std::pair<int32_t, int32_t>>{{10, 4}}));
  Handle text = NewHandleClear(8);
  // Seven of the eight cleared bytes are filled; the zero that remains ends the text the field
  // takes over.
  std::memcpy(*text, "one\rtwo", 7);
  EXPECT_EQ(ad::adfdctledt_2174(3, text), 0);
  EXPECT_EQ(d.items[2].text, "one\rtwo");
  EXPECT_EQ(ad::adfdctledt_2174(1, text), paramErr);  // not an edit field
  DisposeHandle(text);
  dialogs().popCurrent();
}

TEST_F(HostModel, LineRecordsKeepTheirTextLines) {
  ADWord record = 0;
  ASSERT_EQ(ad::adxmetalist_2444(&record), 0);
  std::vector<uint8_t> one = P("1.     <!ELEMENT a EMPTY>"), two = P("");
  ASSERT_EQ(ad::adxmetalist_2470(record, 0x30000000u, 0, 0x80, 0, one.data()), 0);
  ASSERT_EQ(ad::adxmetalist_2470(record, 0x30000000u, 0, 0x81, 0, two.data()), 0);
  // Record numbers start at 1, so 0 can stand for no record and the vector index is the number
  // less one.
  const LineRecord& r = dialogs().records.at(record - 1);
  ASSERT_EQ(r.texts.size(), 2u);
  EXPECT_EQ(r.texts[0].text, "1.     <!ELEMENT a EMPTY>");
  EXPECT_EQ(r.texts[0].attributes, 0x80);
  // An empty text is kept as a line of its own with its attributes, not skipped.
  EXPECT_EQ(r.texts[1].text, "");
  EXPECT_EQ(r.texts[1].attributes, 0x81);
  // No record, another key or no text: refused, nothing kept.
  EXPECT_EQ(ad::adxmetalist_2470(0, 0x30000000u, 0, 0x80, 0, one.data()), paramErr);
  EXPECT_EQ(ad::adxmetalist_2470(record + 1, 0x30000000u, 0, 0x80, 0, one.data()), paramErr);
  EXPECT_EQ(ad::adxmetalist_2470(record, 0x40000000u, 0, 0x80, 0, one.data()), paramErr);
  EXPECT_EQ(ad::adxmetalist_2470(record, 0x30000000u, 0, 0x80, 0, nullptr), paramErr);
  EXPECT_EQ(dialogs().records.at(record - 1).texts.size(), 2u);
}

TEST_F(HostModel, LineRecordTextsReadBackAndShownInTextItems) {
  ADWord record = 0;
  ASSERT_EQ(ad::adxmetalist_2444(&record), 0);
  std::vector<uint8_t> one = P("Custom Template.xmt"), two = P("second");
  ASSERT_EQ(ad::adxmetalist_2470(record, 0x30000000u, 0, 0, 0, one.data()), 0);
  ASSERT_EQ(ad::adxmetalist_2470(record, 0x30000000u, 0, 0, 0, two.data()), 0);
  uint8_t text[256] = {0};
  struct Row {
    int32_t index, max;
    int32_t result;
    const char* text;
  } rows[] = {{0, 255, 0, "Custom Template.xmt"}, {1, 255, 0, "second"}, {0, 6, 0, "Custom"},
              {2, 255, paramErr, ""}, {-1, 255, paramErr, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    // Emptied before each row, so a refused read must leave the text empty and can't show the
    // previous row's line.
    text[0] = 0;
    // The limit counts characters without the length byte: 6 gives "Custom". The index starts at
    // 0, so with two lines both 2 and -1 are refused.
    EXPECT_EQ(ad::adxmetalist_2477(record, 0x30000000u, r.index, text, r.max), r.result);
    EXPECT_EQ(cl::PView(text), r.text);
  }
  EXPECT_EQ(ad::adxmetalist_2477(record + 1, 0x30000000u, 0, text, 255), paramErr);
  // A text item shows a record's first line, or a number.
  Dialog d;
  d.items.resize(2);
  d.items[1].enabled = false;
  dialogs().pushCurrent(&d);
  EXPECT_EQ(ad::adfdctltxt_2337(1, record), 0);
  // The record has two lines, and only the first is shown. The number set below then replaces the
  // text as a whole.
  EXPECT_EQ(d.items[0].text, "Custom Template.xmt");
  EXPECT_EQ(ad::adfdctltxt_2337(1, record + 1), paramErr);
  EXPECT_EQ(ad::adfdctltxt_2330(1, -42), 0);
  EXPECT_EQ(d.items[0].text, "-42");
  int32_t state = -1;
  EXPECT_EQ(ad::adfdcore_2093(1, 0, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(ad::adfdcore_2093(2, 0, &state), 0);
  EXPECT_EQ(state, 0);  // disabled
  // The dialog has two items, so 3 is past the end and is refused rather than reported as
  // disabled.
  EXPECT_EQ(ad::adfdcore_2093(3, 0, &state), paramErr);
  dialogs().popCurrent();
}

// A list's columns keep their widths and its cells follow its lines (column
// 0 is the line's text).
TEST_F(HostModel, ListColumnsKeepTheirWidthsAndCellsFollowTheLines) {
  Dialog d;
  d.items.resize(2);
  // The item is made a list directly in the model; item 2 is left as it was to serve as the
  // refused case.
  d.items[0].list = true;
  dialogs().pushCurrent(&d);
  int32_t line = -1;
  ASSERT_EQ(ad::adfdctllst_2212(1, -3, &line), 0);
  ASSERT_EQ(ad::adfdctllst_2212(1, -3, &line), 0);
  EXPECT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 0, 260, 0, 0), 0);
  EXPECT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 0, 40, 0, 0), 0);
  EXPECT_EQ(ad::adfdctllst_2244(1), 0);
  EXPECT_EQ(d.items[0].columnWidths, (std::vector<int32_t>{260, 40}));
  // An octal escape takes three digits at most, so "\0023 " is the length 2 followed by the
  // characters "3" and a space.
  EXPECT_EQ(ad::adfdctllst_2249(1, 1, 1, reinterpret_cast<const uint8_t*>("\0023 ")), 0);
  EXPECT_EQ(ad::adfdctllst_2249(1, 1, 0, reinterpret_cast<const uint8_t*>("\001b")), 0);
  EXPECT_EQ(ad::adfdctllst_2249(1, 2, 0, reinterpret_cast<const uint8_t*>("\001c")), paramErr);
  EXPECT_EQ(ad::adfdctllst_2249(2, 0, 0, reinterpret_cast<const uint8_t*>("\001c")), paramErr);  // not a list
  ASSERT_EQ(ad::adfdctllst_2212(1, -2, &line), 0);  // a new first line moves the cells down
  ASSERT_EQ(d.items[0].cells.size(), 3u);
  EXPECT_EQ(d.items[0].cells[2], (std::vector<std::string>{"b", "3 "}));
  // Column 0 and the line's text are one thing seen two ways: the cell written through 2249 shows
  // up in both places.
  EXPECT_EQ(d.items[0].lineTexts[2], "b");
  ASSERT_EQ(ad::adfdctllst_2215(1, 0), 0);
  EXPECT_EQ(d.items[0].cells[1], (std::vector<std::string>{"b", "3 "}));
  dialogs().popCurrent();
}

// Fonts by name as written, by font-menu item and by number.
TEST_F(HostModel, FontsByNameAndNumber) {
  struct Row {
    // Selector 3 needs the name exactly as written, so "times" fails there but is found by
    // selector 1, which ignores case. An unknown selector, 7, finds nothing even for a valid name.
    const char* name;
    int16_t selector;
    bool found;
    int16_t font;
  } rows[] = {{"Times", 3, true, 20},          {"times", 3, false, 0},       {"times", 1, true, 20},
              {"Chicago", 3, true, 0},         {"GrHelvetica", 1, true, 18944}, {"Helvetica CE", 3, true, 30720},
              {"No Such Font", 1, false, 0},   {"", 1, false, 0},            {"Times", 7, false, 0}};
  for (const Row& r : rows) {
    std::vector<uint8_t> name = P(r.name);
    // The answer has to come from the result: "Chicago" is font 0, so a zero number doesn't mean
    // not found. The -7 stays when the search fails.
    int16_t font = -7;
    EXPECT_EQ(ad::adfont_775(&font, name.data(), r.selector, nullptr) != 0, r.found) << r.name;
    EXPECT_EQ(font, r.found ? r.font : int16_t(-7)) << r.name;
  }
  uint8_t name[256];
  for (int16_t selector : {4, 5}) {
    // For selectors 4 and 5 the directions turn round: the number goes in and the name comes out.
    // An unknown number empties the name as well as answering 0.
    int16_t font = 19456;
    ASSERT_EQ(ad::adfont_775(&font, name, selector, nullptr), 1);
    EXPECT_EQ(cl::PView(name), "Helvetica CY");
    font = 999;
    EXPECT_EQ(ad::adfont_775(&font, name, selector, nullptr), 0);
    EXPECT_EQ(name[0], 0);
  }
  EXPECT_EQ(GetScriptVariable(smGreek, smScriptSysFond), 18944);
  EXPECT_EQ(GetScriptVariable(smCyrillic, smScriptSysFond), 19456);
  EXPECT_EQ(GetScriptVariable(smCentralEuroRoman, smScriptAppFond), 30720);
}

// The fonts used: distinct numbers in the order of first use, each with its script.
TEST_F(HostModel, FontsUsedAreWordPairs) {
  int32_t first = layout_->charSets.at(size_t(model().charSetAt(*text_->story, 0))).font;
  // A copy of the set in use with only the font changed. It's taken by value, because the
  // push_back below may move the vector's contents.
  txtattrib greek = layout_->charSets[size_t(model().charSetAt(*text_->story, 0))];
  greek.font = 18944;
  layout_->charSets.push_back(greek);
  int32_t set = int32_t(layout_->charSets.size() - 1);
  ASSERT_EQ(model().insertText(*text_->story, 5, " ab", 3, set), 0);
  // "Hello ab" is eight characters long, so this goes at the end, in set 0 again. Going back to
  // the first font must not list it twice.
  ASSERT_EQ(model().insertText(*text_->story, 8, "!", 1, 0), 0);
  Handle h = ad::adfont_776();
  ASSERT_NE(h, nullptr);
  // Two words for each font, its number and its script: two fonts make four words, or eight bytes.
  std::vector<int16_t> words(size_t(GetHandleSize(h)) / 2);
  std::memcpy(words.data(), *h, words.size() * 2);
  DisposeHandle(h);
  EXPECT_EQ(words, (std::vector<int16_t>{int16_t(first), int16_t(FontToScript(int16_t(first))), 18944, 6}));
  model().makeCurrent(nullptr);
  EXPECT_EQ(ad::adfont_776(), nullptr);
}

// Alerts answer from the test's script with the parameter texts of the
// moment; one without an answer fails the test. Problems wait for the
// report until 107 with 0 clears them; messages are copies.
TEST_F(HostModel, AlertsProblemsAndMessages) {
  std::vector<uint8_t> missing = P("Missing"), font = P("Helvetica"), empty = P("");
  ParamText(missing.data(), font.data(), empty.data(), empty.data());
  // Answers are used up in order, so the two alerts that follow get 2 and 1 and the third finds
  // none left.
  host().alertAnswers() = {2, 1};
  EXPECT_EQ(ad::aderror_624(2, 25500, nullptr), 2);
  ParamText(nullptr, empty.data(), nullptr, font.data());  // ^0 and ^2 stay
  int marker = 0;
  EXPECT_EQ(ad::aderror_624(1, 512, &marker), 1);
  // The failure is expected, so the macro catches it and the test itself still passes. The message
  // shows the parameter texts of that moment: ^1 has been emptied by the second ParamText call.
  EXPECT_NONFATAL_FAILURE(ad::aderror_624(0, 513, nullptr), "alert 513 (kind 0, ^0 \"Missing\", ^1 \"\") has no scripted answer");
  ASSERT_EQ(host().alerts().size(), 3u);
  const Alert& a = host().alerts()[0];
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.id, 25500);
  EXPECT_FALSE(a.filtered);
  EXPECT_EQ(a.texts, (std::array<std::string, 4>{"Missing", "Helvetica", "", ""}));
  EXPECT_EQ(a.answer, 2);
  EXPECT_TRUE(host().alerts()[1].filtered);
  EXPECT_EQ(host().alerts()[1].texts, (std::array<std::string, 4>{"Missing", "", "", "Helvetica"}));
  // The alert without a scripted answer is recorded too, and answered 1 so that the caller can go
  // on.
  EXPECT_EQ(host().alerts()[2].answer, 1);

  ASSERT_EQ(ad::aderror_626(107, 0, 12 * 65536 + 527, nullptr, nullptr), 0);
  ASSERT_EQ(ad::aderror_626(1000, 0, 0, font.data(), missing.data()), 0);
  ASSERT_EQ(ad::aderror_626(107, 0, -65008, nullptr, nullptr), 0);
  EXPECT_EQ(host().problemReports(), (std::vector<ProblemReport>{{107, 12 * 65536 + 527, "", ""},
                                                                 {1000, 0, "Helvetica", "Missing"},
                                                                 {107, -65008, "", ""}}));
  ASSERT_EQ(ad::aderror_626(107, 0, 0, nullptr, nullptr), 0);
  // The clearing call removes both problems numbered 107 and is not recorded itself; the one
  // numbered 1000 stays.
  EXPECT_EQ(host().problemReports(), (std::vector<ProblemReport>{{1000, 0, "Helvetica", "Missing"}}));

  // A block released after registering, and one the plug-in keeps in static
  // storage: both texts were copied.
  Ptr block = NewPtr(256);
  // The literal is split after the length byte because "f" is a hexadecimal digit and would be
  // read into the escape. Twelve bytes are the length and its eleven characters.
  std::memcpy(block, "\x0B" "first block", 12);
  static uint8_t kept[] = "\x04kept";
  const int16_t n1 = ad::aderror_641(reinterpret_cast<uint8_t*>(block));
  // Disposed before the text is read from the reports below, so only a copy taken at registration
  // can give "first block".
  DisposePtr(block);
  const int16_t n2 = ad::aderror_641(kept);
  EXPECT_NE(n1, n2);
  EXPECT_EQ(ad::aderror_637(n1), 0);
  EXPECT_EQ(ad::aderror_637(n2), 0);
  // A number that was not registered is still reported, with an empty text.
  EXPECT_EQ(ad::aderror_637(-43), 0);
  EXPECT_EQ(host().errorReports(), (std::vector<ErrorReport>{{n1, "first block"}, {n2, "kept"}, {-43, ""}}));
}

// The host's settings and the requests the model records; a plug-in alone
// finds itself at its 2516 reference, after the host's entry.
TEST_F(HostModel, SettingsRequestsAndThePlugInList) {
  adpluginentry* list = nullptr;
  ASSERT_EQ(ad::adaddendix_2537(&list), 0);
  EXPECT_EQ(cl::PView(list[0].name), "VarloFolian");
  EXPECT_EQ(cl::PView(list[ad::adaddendix_2516(FourCC("LINK"))].name), "linked");
  // The list ends with an entry whose name is null: the host is at 0, the linked plug-in at 1, so
  // this is entry 2.
  EXPECT_EQ(list[2].name, nullptr);

  uint8_t h = 0, v = 0;
  ASSERT_EQ(ad::adprefs_1196(&h, &v), 0);
  EXPECT_EQ(h, 4);  // points, until the test sets another unit
  EXPECT_EQ(v, 4);
  // The two units are separate: changing the second affects only the vertical answer.
  layout_->units[1] = 2;
  ASSERT_EQ(ad::adprefs_1196(&h, &v), 0);
  EXPECT_EQ(v, 2);
  Fixed p = 0;
  ASSERT_EQ(ad::adprefs_1208(&p), 0);
  // Traced with p = 65536: 72 * (131072 - 65536) / 65536 is 72.
  EXPECT_EQ(72 * (2 * 65536 - p) / 65536, 72);  // points per inch

  EXPECT_EQ(ad::admenu_1031(-1), 0);
  EXPECT_EQ(ad::admenu_1032(layout_->number), 0);
  EXPECT_EQ(ad::admenu_1032(-1), 0);
  EXPECT_EQ(model().colourMenuRebuilds, std::vector<int32_t>{-1});
  // Requests are recorded with the argument as it came, a document's number or -1, and in the
  // order made.
  EXPECT_EQ(model().styleMenuRebuilds, (std::vector<int32_t>{layout_->number, -1}));

  const int16_t format = 3;
  Handle f = nullptr;
  PtrToHand(&format, &f, 2);
  // The first two bytes of the handle are the format. Just the first of the three calls is
  // recorded; 3 as the second argument and a null handle are both refused.
  EXPECT_EQ(ad::adfilter_738(f, 2, text_->ref), 0);
  EXPECT_EQ(ad::adfilter_738(f, 3, text_->ref), paramErr);
  EXPECT_EQ(ad::adfilter_738(nullptr, 1, text_->ref), paramErr);
  DisposeHandle(f);
  EXPECT_EQ(model().filterExports, (std::vector<FilterExport>{{3, 2, text_->ref}}));

  model().makeCurrent(nullptr);
  h = 9;
  EXPECT_EQ(ad::adprefs_1196(&h, &v), paramErr);
  EXPECT_EQ(h, 9);
}

// Files as the filters reach them: where an open file lies, its full path
// and specification, and its catalogue information.
TEST_F(HostModel, FilesByReferenceNameAndPath) {
  std::vector<uint8_t> path = P("VFDisk:Documents:Chapter 1.doc");
  FSSpec spec;
  // The file doesn't exist yet, so fnfErr is the expected answer. The call still fills in the
  // specification, which is then used to create the file.
  ASSERT_EQ(FSMakeFSSpec(0, 0, path.data(), &spec), fnfErr);
  ASSERT_EQ(FSpCreate(&spec, FourCC("MSWD"), FourCC("W8BN"), 0), 0);
  int16_t data = 0, fork = 0;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &data), 0);
  ASSERT_EQ(FSpOpenRF(&spec, fsRdWrPerm, &fork), 0);
  // The data fork and the resource fork are open under two reference numbers and must both lead to
  // the same volume, folder and name.
  for (int16_t ref : {data, fork}) {
    int16_t volume = 0;
    int32_t folder = 0;
    uint8_t name[64] = {};
    ASSERT_EQ(ad::adfile_4050(ref, &volume, &folder, name), 0);
    EXPECT_EQ(volume, spec.vRefNum);
    EXPECT_EQ(folder, spec.parID);
    EXPECT_EQ(cl::PView(name), "Chapter 1.doc");
  }
  FSClose(fork);
  int16_t volume = 0;
  int32_t folder = 0;
  uint8_t name[64];
  EXPECT_EQ(ad::adfile_4050(999, &volume, &folder, name), rfNumErr);

  uint8_t full[256] = {};
  ASSERT_EQ(ad::adfile_4049(full, spec.vRefNum, spec.parID, spec.name, 1), 0);
  EXPECT_EQ(cl::PView(full), "VFDisk:Documents:Chapter 1.doc");
  FSSpec made{};
  // The last argument decides what the first one points to: 1 writes a full path as a Pascal
  // string, 0 a file specification. The buffer passed must fit the choice.
  ASSERT_EQ(ad::adfile_4049(&made, spec.vRefNum, spec.parID, spec.name, 0), 0);
  EXPECT_EQ(made.vRefNum, spec.vRefNum);
  EXPECT_EQ(made.parID, spec.parID);
  EXPECT_EQ(cl::PView(made.name), "Chapter 1.doc");

  CInfoPBRec info;
  ASSERT_EQ(ad::adfile_648(spec.vRefNum, spec.parID, spec.name, 0, 0, &info, 0), 0);
  // FSpCreate takes the creator before the type; here the two are told apart by reading each from
  // its own field.
  EXPECT_EQ(info.hFileInfo.ioFlFndrInfo.fdType, FourCC("W8BN"));
  EXPECT_EQ(info.hFileInfo.ioFlFndrInfo.fdCreator, FourCC("MSWD"));
  EXPECT_EQ(info.hFileInfo.ioFlParID, spec.parID);
  EXPECT_NE(info.hFileInfo.ioFlMdDat, 0u);
  std::vector<uint8_t> missing = P("Chapter 2.doc");
  EXPECT_EQ(ad::adfile_648(spec.vRefNum, spec.parID, missing.data(), 0, 0, &info, 0), fnfErr);
  EXPECT_EQ(ad::adfile_4049(full, spec.vRefNum, spec.parID, missing.data(), 1), fnfErr);
  FSClose(data);

  // A path longer than a length byte holds is refused, not cut.
  int32_t dir = spec.parID;
  // Each folder is made inside the last, as dir is both input and output. "VFDisk:Documents:" is
  // 17 characters, four names of 63 with their colons add 256, and the file name one: 274, more
  // than the 255 a length byte can express.
  for (char c : {'a', 'b', 'c', 'd'}) {
    std::vector<uint8_t> sub = P(std::string(63, c));
    ASSERT_EQ(DirCreate(spec.vRefNum, dir, sub.data(), &dir), 0);
  }
  ASSERT_EQ(FSMakeFSSpec(spec.vRefNum, dir, P("x").data(), &made), fnfErr);
  ASSERT_EQ(FSpCreate(&made, FourCC("MSWD"), FourCC("W8BN"), 0), 0);
  full[0] = 0;
  EXPECT_EQ(ad::adfile_4049(full, made.vRefNum, made.parID, made.name, 1), pathTooLongErr);
  // The length stays 0, so a caller that ignores the error sees an empty path and not a shortened
  // one that might name something else.
  EXPECT_EQ(full[0], 0);
}

TEST_F(HostModel, MissingFontReportsAreRecorded) {
  // Compared with the count before, since reports made earlier may still be in the model.
  size_t before = model().missingFontReports.size();
  int32_t doc = 0;
  ASSERT_EQ(ad::addoc_509(&doc), 0);
  EXPECT_EQ(ad::adfont_766(doc), 0);
  ASSERT_EQ(model().missingFontReports.size(), before + 1);
  EXPECT_EQ(model().missingFontReports.back(), layout_->ref);
}


// The host's 'STR#' and 'MENU' resources, decoded from their big-endian
// bytes as read from the host's own file.
std::vector<std::string> HostStrings(int16_t id) {
  // The current resource file is put back right after the lookup, before the early return, so a
  // missing resource doesn't leave it changed. Get1Resource looks in the one file only;
  // GetResource could answer from a file further down the chain.
  int16_t cur = CurResFile();
  UseResFile(host().resFile);
  Handle h = Get1Resource(FourCC("STR#"), id);
  UseResFile(cur);
  std::vector<std::string> items;
  if (!h) return items;
  const auto* d = reinterpret_cast<const uint8_t*>(*h);
  size_t at = 2, n = size_t(GetHandleSize(h));
  // The first two bytes are the count, high byte first, and each item is a length byte and its
  // characters. An item of 3 characters at offset 2 is followed by the next at 6. The size check
  // ends the loop when the count promises more than the resource holds.
  for (int i = 0, count = d[0] << 8 | d[1]; i < count && at < n; ++i, at += 1 + d[at])
    items.emplace_back(reinterpret_cast<const char*>(d + at + 1), d[at]);
  return items;
}

// Works like HostStrings, but a menu has no item count: the list is walked until an item of length
// 0. Checks inside are EXPECTs, as GoogleTest's ASSERTs can't be used in a function that returns a
// value.
std::vector<std::string> FontMenuItems() {
  int16_t cur = CurResFile();
  UseResFile(host().resFile);
  Handle h = Get1Resource(FourCC("MENU"), 32);
  UseResFile(cur);
  std::vector<std::string> items;
  if (!h) return items;
  const auto* d = reinterpret_cast<const uint8_t*>(*h);
  size_t n = size_t(GetHandleSize(h));
  EXPECT_EQ(d[0] << 8 | d[1], 32);  // the menu's id
  // With a title of four characters the first item would start at 14 + 1 + 4 = 19.
  size_t at = 14 + 1 + d[14];       // past id, size, definition, filler, enable flags and title
  while (at < n && d[at]) {
    items.emplace_back(reinterpret_cast<const char*>(d + at + 1), d[at]);
    // From "Times" the step is 1 + 5 + 4 = 10 bytes to the next length byte.
    at += 1 + d[at] + 4;  // icon, key, mark and style bytes
  }
  EXPECT_LT(at, n) << "the item list ends with a 0 byte";
  return items;
}

// The host's resource file is the first one opened: a plug-in's file sits
// above it, so the chain from the plug-in's reaches the host's, and not the
// other way round.
TEST_F(HostModel, TheHostsResourcesSitAtTheBottomOfTheChain) {
  LoadOptions o;
  o.resourceFile = host().root + "/Addendix/prbmain.adx/Contents/Resources/prbmain.rsrc";
  // Linked without an entry function: the plug-in only contributes its resource file to the chain.
  link("withresources", nullptr, o);
  int16_t plugin = host().plugin("withresources")->resFile;
  ASSERT_GT(plugin, 0);
  ASSERT_NE(plugin, host().resFile);
  int16_t cur = CurResFile();
  UseResFile(plugin);
  Handle names = GetResource(FourCC("STR#"), 7000);
  ASSERT_NE(names, nullptr);
  // GetResource started at the plug-in's file and went on to those opened earlier. HomeResFile
  // shows that the strings were really found in the host's file.
  EXPECT_EQ(HomeResFile(names), host().resFile);
  Str255 item;
  // GetIndString counts from 1, so 3 is the third name, which HostStrings has at index 2.
  GetIndString(item, 7000, 3);
  EXPECT_EQ(cl::PView(item), "Red");
  UseResFile(host().resFile);
  EXPECT_EQ(GetResource(FourCC("STR#"), 128), nullptr);  // the plug-in's lies above
  // The current file is global to the resource calls, so it's put back before the remaining
  // checks.
  UseResFile(cur);
  EXPECT_EQ(HostStrings(7000),
            (std::vector<std::string>{"White", "Black", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow"}));
  std::vector<std::string> languages = HostStrings(499);
  ASSERT_GE(languages.size(), 2u);
  EXPECT_EQ(languages[0], "U.S. English");
}

// The font menu holds every font of the font table once, in the order of the
// host's string comparison (its readers search it by halves), and each item
// is a font-menu name the font group knows.
TEST_F(HostModel, TheFontMenuIsTheFontTableInTheHostsOrder) {
  std::vector<std::string> items = FontMenuItems();
  ASSERT_FALSE(items.empty());
  for (size_t i = 1; i < items.size(); ++i) {
    std::vector<uint8_t> a = P(items[i - 1]), b = P(items[i]);
    // Less than, not less or equal: two equal neighbours fail, so the order check also shows that
    // no name appears twice in a row.
    EXPECT_LT(ad::adnumstr_1111(a.data(), b.data()), 0) << items[i - 1] << " before " << items[i];
  }
  std::vector<std::string> table;
  // The counter is wider than the 16-bit font number: as an int16_t it could not go past 32767 and
  // the loop would have no end.
  for (int32_t f = 0; f <= 32767; ++f) {
    Str255 name;
    GetFontName(int16_t(f), name);
    if (name[0] && f != applFont) table.emplace_back(cl::PView(name));
  }
  // Both lists are sorted by plain byte order just for this comparison, because the host's order
  // may differ from it. Sorting a copy keeps the menu order for the loop below.
  std::vector<std::string> sorted = items;
  std::sort(sorted.begin(), sorted.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(sorted, table);
  for (const std::string& item : items) {
    std::vector<uint8_t> name = P(item);
    int16_t font = -7;
    // Name to number and back again must give the same name, so no menu item leads to another
    // font.
    ASSERT_EQ(ad::adfont_775(&font, name.data(), 1, nullptr), 1) << item;
    Str255 back;
    GetFontName(font, back);
    EXPECT_EQ(cl::PView(back), item);
  }
}

// A new document's colours 0 to 7, named by the host's resource file: found
// by name, walked in order, their names and RGB values.
TEST_F(HostModel, ColoursOfANewDocument) {
  struct Row {
    int16_t colour;
    rgbrec rgb;
  } rows[] = {{0, {0xFFFF, 0xFFFF, 0xFFFF}}, {1, {0, 0, 0}},          {2, {0xFFFF, 0, 0}},
              {3, {0, 0xFFFF, 0}},           {4, {0, 0, 0xFFFF}},     {5, {0, 0xFFFF, 0xFFFF}},
              {6, {0xFFFF, 0, 0xFFFF}},      {7, {0xFFFF, 0xFFFF, 0}}};
  // A colour's number is its index in this list, which ties the names in the resource file to the
  // RGB values in the table.
  std::vector<std::string> names = HostStrings(7000);
  ASSERT_EQ(names.size(), 8u);
  Handle list = ad::adcolor_343();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ad::adcolor_322(), 8);
  EXPECT_EQ(ad::adcolor_359(list), 8);
  // 358 gives the first colour and 361 the one after a given colour. The walk advances inside the
  // loop, so after the last row it holds the end mark, -4.
  int16_t walked = ad::adcolor_358(list, 0);
  for (const Row& r : rows) {
    EXPECT_EQ(walked, r.colour);
    walked = ad::adcolor_361(list, 0, walked);
    std::vector<uint8_t> name = P(names[size_t(r.colour)]);
    EXPECT_EQ(ad::adcolor_363(list, name.data(), 0), r.colour) << names[size_t(r.colour)];
    // A null list stands for the current document's.
    EXPECT_EQ(ad::adcolor_363(nullptr, name.data(), 8), r.colour);
    uint8_t got[256];
    ASSERT_EQ(ad::adcolor_369(nullptr, r.colour, 0, 256, got), 1);
    EXPECT_EQ(cl::PView(got), names[size_t(r.colour)]);
    // Preset to values no row expects, so black, which is all zeros, must really have been
    // written.
    rgbrec rgb{1, 2, 3};
    ASSERT_EQ(ad::adcolor_378(list, r.colour, 0x10000, &rgb), 1);
    EXPECT_EQ(std::vector<uint16_t>({rgb.red, rgb.green, rgb.blue}),
              std::vector<uint16_t>({r.rgb.red, r.rgb.green, r.rgb.blue}));
  }
  EXPECT_EQ(walked, -4);
  // The end mark can also be recognised by its top bit: -4 is 0xFFFC in 16 bits.
  EXPECT_NE(walked & 0x8000, 0);
  std::vector<uint8_t> unknown = P("Mauve"), caseOnly = P("red");
  EXPECT_EQ(ad::adcolor_363(list, unknown.data(), 8), -4);
  EXPECT_EQ(ad::adcolor_363(list, caseOnly.data(), 8), -4);
  uint8_t cut[4];
  ASSERT_EQ(ad::adcolor_369(list, 6, 0, 4, cut), 1);
  EXPECT_EQ(cl::PView(cut), "Mag");  // length - 1 characters
  EXPECT_EQ(ad::adcolor_369(list, 8, 0, 256, cut), 0);
  Layout& other = model().newLayout(*project_, "Layout 2");
  // Each layout has its own list with the eight starting colours, so a colour added to one is not
  // meant to appear in another.
  EXPECT_NE(other.colorList, list);
  EXPECT_EQ(other.colors.size(), 8u);
  model().makeCurrent(nullptr);
  EXPECT_EQ(ad::adcolor_343(), nullptr);
  EXPECT_EQ(ad::adcolor_322(), 0);
  EXPECT_EQ(ad::adcolor_363(nullptr, unknown.data(), 0), -4);
  EXPECT_EQ(ad::adcolor_359(list), 8);  // a named list needs no current document
}

// A colour made as the filters make one: new, named, its RGB turned into a
// 'VRGB' block and set; then read back through every function.
TEST_F(HostModel, ANewColourFromItsComponents) {
  Handle list = ad::adcolor_343();
  int16_t c = ad::adcolor_364(list, 9);
  ASSERT_EQ(c, 8);
  // A new colour has no specification, so no RGB can be worked out, with or without a place to put
  // it.
  EXPECT_EQ(ad::adcolor_378(list, c, 0x10000, nullptr), 0);
  rgbrec rgb{};
  EXPECT_EQ(ad::adcolor_378(list, c, 0x10000, &rgb), 0);  // no specification yet
  EXPECT_EQ(ad::adcolor_372(list, c, 1), nullptr);
  std::vector<uint8_t> name = P("RTF R(FF)G(0)B(80)");
  ASSERT_EQ(ad::adcolor_371(list, c, 0, name.data()), 1);
  // Six components are passed though RGB uses three; the nines fill the unused places.
  const uint16_t comps[6] = {0xFFFF, 0, 0x8080, 9, 9, 9};
  colorblock block{};
  ASSERT_EQ(ad::adcc_274(FourCC("VRGB"), comps, &block), 1);
  const uint16_t* back = ad::adcc_275(FourCC("VRGB"), &block);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(back, back + 3), std::vector<uint16_t>(comps, comps + 3));
  ASSERT_EQ(ad::adcolor_373(list, c, 1, FourCC("VRGB"), &block), 1);
  EXPECT_EQ(ad::adcolor_363(nullptr, name.data(), 0), c);
  EXPECT_EQ(ad::adcolor_361(list, 0, 7), c);
  EXPECT_EQ(ad::adcolor_322(), 9);
  const colorspec* own = ad::adcolor_372(list, c, 1);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->model, FourCC("VRGB"));
  EXPECT_EQ(own->block.component[2], 0x8080);
  EXPECT_EQ(ad::adcolor_372(list, c, 2), nullptr);  // no library specification
  // A copy of the block by its length byte is the block.
  colorblock copy{};
  // The length byte doesn't count itself, hence the 1 added. The rest of the copy stays zero, and
  // 251 must still accept it as a block of that model.
  std::memcpy(&copy, &own->block, 1 + own->block.length);
  EXPECT_EQ(ad::adcc_251(FourCC("VRGB"), &copy), 1);
  ASSERT_EQ(ad::adcolor_378(list, c, 0x8000, &rgb), 1);  // half way to white
  // The shade moves each component towards 0xFFFF by half the distance, rounded down: 0xFFFF
  // stays, 0 becomes 0x7FFF, and 0x8080 (32896) becomes 49215, or 0xC03F. Shade 0 below gives
  // plain white.
  EXPECT_EQ(std::vector<uint16_t>({rgb.red, rgb.green, rgb.blue}), std::vector<uint16_t>({0xFFFF, 0x7FFF, 0xC03F}));
  ASSERT_EQ(ad::adcolor_378(list, c, 0, &rgb), 1);
  EXPECT_EQ(std::vector<uint16_t>({rgb.red, rgb.green, rgb.blue}), std::vector<uint16_t>({0xFFFF, 0xFFFF, 0xFFFF}));
  // A block of another model, or none, is refused and changes nothing.
  colorblock cmyk{};
  ASSERT_EQ(ad::adcc_274(FourCC("VCMK"), comps, &cmyk), 1);
  // The model named and the block must agree, the model must be known, and the third argument must
  // be one that can be set. Each refusal leaves the RGB specification, as the last check shows.
  EXPECT_EQ(ad::adcolor_373(list, c, 1, FourCC("VRGB"), &cmyk), 0);
  EXPECT_EQ(ad::adcolor_373(list, c, 1, FourCC("PnHx"), &block), 0);
  EXPECT_EQ(ad::adcolor_373(list, c, 3, FourCC("VRGB"), &block), 0);
  EXPECT_EQ(ad::adcolor_372(list, c, 1)->model, FourCC("VRGB"));
  // RGB values of the other models' colours; LAB and XYZ have none.
  struct Row {
    OSType model;
    uint16_t comps[6];
    bool found;
    rgbrec rgb;
  } rows[] = {{FourCC("VCMK"), {0, 0, 0, 0}, true, {0xFFFF, 0xFFFF, 0xFFFF}},
              {FourCC("VCMK"), {0, 0, 0, 0xFFFF}, true, {0, 0, 0}},
              {FourCC("VCMK"), {0xFFFF, 0, 0x8000, 0}, true, {0, 0xFFFF, 0x7FFF}},
              {FourCC("VHSB"), {0, 0xFFFF, 0xFFFF}, true, {0xFFFF, 0, 0}},
              {FourCC("VHSB"), {0x8000, 0xFFFF, 0xFFFF}, true, {0, 0xFFFF, 0xFFFF}},
              {FourCC("VHSB"), {0x1234, 0, 0x8000}, true, {0x8000, 0x8000, 0x8000}},
              {FourCC("VLAB"), {0x8000, 0, 0}, false, {}},
              {FourCC("VXYZ"), {1, 2, 3}, false, {}}};
  // In these rows CMYK is subtracted from full white: 0x8000 of the third ink leaves 0x7FFF. In
  // HSB, 0x8000 as hue is half way round from red, which is cyan, and with saturation 0 the hue
  // has no effect and gives grey.
  for (const Row& r : rows) {
    colorblock b{};
    ASSERT_EQ(ad::adcc_274(r.model, r.comps, &b), 1);
    ASSERT_EQ(ad::adcolor_373(list, c, 1, r.model, &b), 1);
    rgb = {1, 2, 3};
    ASSERT_EQ(ad::adcolor_378(list, c, 0x10000, &rgb) != 0, r.found) << r.comps[0];
    if (r.found) {
      EXPECT_EQ(std::vector<uint16_t>({rgb.red, rgb.green, rgb.blue}),
                std::vector<uint16_t>({r.rgb.red, r.rgb.green, r.rgb.blue}))
          << r.comps[0] << " " << r.comps[1] << " " << r.comps[2];
    }
  }

  // Properties are the test's.
  EXPECT_EQ(ad::adcolor_384(list, c, 101), 0);
  // The new colour is the last in the layout, so back() is colour c. Only 101 is set; another
  // property, and a colour number that doesn't exist, both answer 0.
  layout_->colors.back().properties.insert(101);
  EXPECT_EQ(ad::adcolor_384(nullptr, c, 101), 1);
  EXPECT_EQ(ad::adcolor_384(list, c, 104), 0);
  EXPECT_EQ(ad::adcolor_384(list, 99, 101), 0);
  model().makeCurrent(nullptr);
  EXPECT_EQ(ad::adcolor_364(nullptr, 0), -4);
}

// The colour models: each usable, walked in order, named, and its block of
// components given back whole; a block is only its own model's.
TEST_F(HostModel, ColourModelsAndTheirBlocks) {
  struct Row {
    OSType model;
    const char* name;
    size_t components;
  } rows[] = {{FourCC("VRGB"), "RGB", 3}, {FourCC("VCMK"), "CMYK", 4}, {FourCC("VHSB"), "HSB", 3},
              {FourCC("VLAB"), "LAB", 3}, {FourCC("VXYZ"), "XYZ", 3}, {FourCC("PnPS"), "ProSim", 2}};
  const uint16_t comps[6] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
  // 246 gives the first model and 247 the next; 0 ends the walk, checked after the loop. The table
  // must therefore list the models in the host's order.
  OSType walked = ad::adcc_246();
  for (const Row& r : rows) {
    EXPECT_EQ(walked, r.model);
    walked = ad::adcc_247(walked);
    EXPECT_EQ(ad::adcc_239(r.model), 1);
    uint8_t name[256];
    ASSERT_EQ(ad::adcc_249(r.model, 0, 256, name), 1);
    EXPECT_EQ(cl::PView(name), r.name);
    colorblock b{};
    ASSERT_EQ(ad::adcc_274(r.model, comps, &b), 1);
    EXPECT_EQ(ad::adcc_251(r.model, &b), 1);
    const uint16_t* back = ad::adcc_275(r.model, &b);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(back, back + r.components), std::vector<uint16_t>(comps, comps + r.components));
    // Components beyond the model's own are zero in the block even though six values were passed,
    // so they can't carry stray data.
    for (size_t k = r.components; k < 6; ++k) EXPECT_EQ(b.component[k], 0) << r.name;
    // Picks a model that is surely another one: CMYK for all but the four-component row, RGB for
    // that.
    OSType other = r.components == 4 ? FourCC("VRGB") : FourCC("VCMK");
    EXPECT_EQ(ad::adcc_251(other, &b), 0) << r.name;
    EXPECT_EQ(ad::adcc_275(other, &b), nullptr) << r.name;
  }
  EXPECT_EQ(walked, 0u);
  colorblock b{};
  // An unknown code is refused by each function in its own way: not usable, no block, no
  // successor, no name.
  EXPECT_EQ(ad::adcc_239(FourCC("PnHx")), 0);
  EXPECT_EQ(ad::adcc_274(FourCC("PnHx"), comps, &b), 0);
  EXPECT_EQ(ad::adcc_247(FourCC("PnHx")), 0u);
  uint8_t name[256];
  EXPECT_EQ(ad::adcc_249(FourCC("PnHx"), 0, 256, name), 0);
}

// The library model: a page and an entry, read back as two values; its
// colours built from a page and entry; the process ink a CMYK block names.
TEST_F(HostModel, LibraryColoursAndProcessInks) {
  colorblock lib{};
  ASSERT_EQ(ad::adcc_299(FourCC("VCMK"), 3, 7, FourCC("PnPS"), &lib), 1);
  const Fixed* v = ad::adcc_296(FourCC("PnPS"), &lib);
  ASSERT_NE(v, nullptr);
  // Page and entry come back as the plain numbers 3 and 7, although the type is Fixed: they are
  // not shifted by 16.
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 7);
  // The block belongs to the library model and is refused when read as another's.
  EXPECT_EQ(ad::adcc_296(FourCC("VCMK"), &lib), nullptr);
  EXPECT_EQ(ad::adcc_299(FourCC("VCMK"), 3, 7, FourCC("VRGB"), &lib), 0) << "no other library";
  const uint16_t magenta[4] = {0, 0xFFFF, 0, 0};
  colorblock cmyk{};
  ASSERT_EQ(ad::adcc_274(FourCC("VCMK"), magenta, &cmyk), 1);
  EXPECT_EQ(ad::adcc_291(FourCC("VCMK"), &cmyk), 1);
  Handle list = ad::adcolor_343();
  EXPECT_EQ(ad::adcolor_384(list, 5, 107), 1);
  EXPECT_EQ(ad::adcolor_384(list, 2, 107), 0);
  EXPECT_EQ(ad::adcolor_384(list, 2, 1), 0);
  // The property is set through the call this time and read before and after: 0, then 1.
  ASSERT_EQ(ad::adcolor_385(list, 2, 1, 1), 1);
  EXPECT_EQ(ad::adcolor_384(list, 2, 1), 1) << "a spot colour has property 1";
  EXPECT_EQ(ad::adcolor_372(list, 2, 3), nullptr);
  ASSERT_EQ(ad::adcolor_404(list, 2, 2), 1);
  const colorspec* own = ad::adcolor_372(list, 2, 1);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(OSType(own->model), FourCC("VRGB")) << "a colour with a specification keeps it";
}

// A document's font list as the filters use it: the fonts its text and
// style sheets use, read entry by entry from offset 2; a missing font added
// with its details is kept, found by name and number with the list, and
// later calls add newly used fonts after it.
TEST_F(HostModel, DocumentFontLists) {
  // Gives the text a second font, so the list has two entries to start with. The set is added in
  // the same statement, as the insertion needs its number.
  ASSERT_EQ(model().insertText(*text_->story, 5, " ab", 3, AddFontSet(*layout_, 18944)), 0);
  ASSERT_EQ(ad::adfont_4721(layout_->number), 0);
  Handle list = nullptr;
  ASSERT_EQ(ad::adfont_771(&list), 0);
  ASSERT_NE(list, nullptr);
  // The list starts with a 16-bit count, which is why the cursor starts at 2; each read moves the
  // cursor to the next entry. The lambda holds list by reference and is used again after the list
  // has grown.
  auto entries = [&] {
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    std::vector<std::pair<int16_t, std::string>> out;
    int32_t cursor = 2;
    for (int16_t i = 0; i < count; ++i) {
      fontlistentry e;
      // Filled with 0xAA so that a name left unwritten would show as rubbish and not as an empty
      // string.
      std::memset(&e, 0xAA, sizeof e);
      EXPECT_EQ(ad::adfont_767(list, &e, &cursor, 1), 0);
      EXPECT_EQ(cl::PView(e.altname), cl::PView(e.name));
      out.emplace_back(e.number, std::string(cl::PView(e.name)));
    }
    int32_t end = cursor;
    fontlistentry e{};
    EXPECT_EQ(ad::adfont_767(list, &e, &cursor, 1), paramErr);  // past the last
    // A read past the last entry fails and leaves the cursor at the end, so trying again can't
    // walk on into other memory.
    EXPECT_EQ(cursor, end);
    return out;
  };
  using Entries = std::vector<std::pair<int16_t, std::string>>;
  EXPECT_EQ(entries(), (Entries{{0, "Chicago"}, {18944, "GrHelvetica"}}));

  // Adding a missing font as the WordPerfect import does.
  Handle details = nullptr;
  ASSERT_EQ(ad::adfont_772(&details), 0);
  ASSERT_NE(details, nullptr);
  fontlistentry e{};
  e.number = -2;
  cl::PSet(e.name, "Frutiger");
  cl::PSet(e.altname, "Frutiger");
  fontlistdetail d{};
  d.number = -2;
  std::memset(d.flags, 1, 4);
  int32_t size = 0;
  ASSERT_EQ(ad::adfont_768(list, details, &e, &d, &size, 2), 0);
  // The call reports the list's new size, which must agree with the handle itself.
  EXPECT_EQ(size, GetHandleSize(list));
  EXPECT_EQ(GetHandleSize(details), 14 + 3);
  int16_t count = 0;
  std::memcpy(&count, *list, 2);
  ++count;  // the caller counts the entry
  std::memcpy(*list, &count, 2);
  std::vector<uint8_t> name = P("frutiger");
  int16_t font = 0;
  EXPECT_EQ(ad::adfont_775(&font, name.data(), 1, nullptr), 0);
  // The missing font is known only through the list: the same search without it finds nothing.
  // Selector 1 ignores case here too, and selector 3 doesn't.
  ASSERT_EQ(ad::adfont_775(&font, name.data(), 1, list), 1);
  EXPECT_EQ(font, -2);
  EXPECT_EQ(ad::adfont_775(&font, name.data(), 3, list), 0);  // as written only
  uint8_t back[256];
  // Here the number is the input, so it's set again after the searches by name that wrote to it.
  font = -2;
  EXPECT_EQ(ad::adfont_775(&font, back, 4, nullptr), 0);
  ASSERT_EQ(ad::adfont_775(&font, back, 4, list), 1);
  EXPECT_EQ(cl::PView(back), "Frutiger");

  // The document keeps its list: the entry stays, a font used since joins.
  ASSERT_EQ(model().insertText(*text_->story, 0, "x", 1, AddFontSet(*layout_, 20)), 0);
  Handle again = nullptr;
  ASSERT_EQ(ad::adfont_771(&again), 0);
  EXPECT_EQ(again, list);
  // Font 20 was inserted at the very start of the text and is still listed last: fonts already in
  // the list keep their places, and new ones follow, the added font included.
  EXPECT_EQ(entries(), (Entries{{0, "Chicago"}, {18944, "GrHelvetica"}, {-2, "Frutiger"}, {20, "Times"}}));

  // 4721 chooses another document's list; -1 goes back to the current one.
  Layout& other = model().newLayout(*project_, "Layout 2");
  ASSERT_EQ(ad::adfont_4721(other.number), 0);
  ASSERT_EQ(ad::adfont_771(&again), 0);
  EXPECT_NE(again, list);
  EXPECT_EQ(ad::adfont_4721(99), paramErr);
  ASSERT_EQ(ad::adfont_4721(-1), 0);
  ASSERT_EQ(ad::adfont_771(&again), 0);
  // Back on the first document the same handle returns, so choosing another document's list did
  // not rebuild or replace it.
  EXPECT_EQ(again, list);
  model().makeCurrent(nullptr);
  EXPECT_EQ(ad::adfont_771(&again), paramErr);
  // The failed calls write null over the handles that were there.
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(ad::adfont_772(&details), paramErr);
  EXPECT_EQ(details, nullptr);
}

// Chains, groups and the box tests the articles rules read; a box taken out
// and put back, and one replaced keeping its unique id.
TEST_F(HostModel, BoxLinksGroupsAndReplacement) {
  Layout& l = model().newLayout(model().newProject("P"), "L");
  Box& a = model().addTextBox(l, "a");
  Box& b = model().addTextBox(l, "");
  Box& c = model().addTextBox(l, "");
  model().chain(a, b);
  model().chain(b, c);
  // 2495 gives the box before in the chain and 2496 the one after.
  EXPECT_EQ(ad::adadbox_2495(b.ref), a.ref);
  EXPECT_EQ(ad::adadbox_2496(b.ref), c.ref);
  Box& p = model().addPictureBox(l);
  Box& g = model().addGroup(l, {p.ref, c.ref});
  EXPECT_EQ(ad::adinfo_958(g.ref), 1);
  EXPECT_EQ(ad::adinfo_967(p.ref), 1);
  EXPECT_EQ(ad::adboxfields_3506(p.ref), g.ref);
  // Members are counted from 0 in the order given to addGroup; index 2 is past the two and gives
  // 0.
  EXPECT_EQ(ad::adgroup_887(g.ref, 1), c.ref);
  EXPECT_EQ(ad::adgroup_887(g.ref, 2), 0);
  Handle members = nullptr;
  ASSERT_EQ(ad::adgroup_889(g.ref, &members), 0);
  // Two references of four bytes each. The handle is the caller's to release.
  EXPECT_EQ(GetHandleSize(members), 8);
  DisposeHandle(members);
  uint8_t kind = 9, sub = 9;
  ASSERT_EQ(ad::adadbox_2494(p.ref, &kind, &sub), 0);
  EXPECT_EQ(kind, 4);
  // Copied now because b is gone once it has been replaced: from then on the reference may not be
  // used, only these values.
  const int32_t bRef = b.ref, bUid = b.uniqueId;
  const size_t at = model().positionOf(bRef);
  auto detached = model().detachBox(bRef);
  // With the middle box out, its neighbours are linked to each other. Putting it back restores
  // both links, and the saved position returns it to its place among the boxes.
  EXPECT_EQ(ad::adadbox_2496(a.ref), c.ref);
  model().reattachBox(std::move(detached), at);
  EXPECT_EQ(ad::adadbox_2496(a.ref), bRef);
  EXPECT_EQ(ad::adadbox_2495(c.ref), bRef);
  // The new box gets a new reference, and the old one finds nothing any more. Unique id, position
  // and chain links pass to the new box.
  Box& nb = model().replaceBox(bRef, 0);
  EXPECT_EQ(model().box(bRef), nullptr);
  EXPECT_EQ(nb.uniqueId, bUid);
  EXPECT_EQ(ad::adadbox_2496(a.ref), nb.ref);
  EXPECT_EQ(model().positionOf(nb.ref), at);
  unsigned char name[256] = {4, 'N', 'a', 'm', 'e'};
  ASSERT_EQ(ad::adbox_223(nb.ref, name), 0);
  unsigned char back[256];
  ASSERT_EQ(ad::adbox_224(nb.ref, back), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back + 1), back[0]), "Name");
}

// The journal hands each record back to the plug-in that kept it and
// discards what is left when it is cleared.
TEST_F(HostModel, UndoJournalOfCustomRecords) {
  // Static, so that the callbacks below can reach it without capturing anything. It would keep its
  // contents if the test were repeated, hence the clear.
  static std::vector<std::string> calls;
  calls.clear();
  Plugin& p = *host().plugins().back();
  p.registrations.push_back({ADCB_CUSTOMUNDO, [](void* r) {
                               // The object is a small number dressed as a pointer. It's only
                               // turned back into a number and must not be dereferenced.
                               calls.push_back("undo " + std::to_string(reinterpret_cast<intptr_t>(static_cast<adCustomUndoRec*>(r)->object)));
                               return int32_t(0);
                             }, 7, 200, 0, 1});
  p.registrations.push_back({ADCB_CUSTOMREDO, [](void* r) {
                               calls.push_back("redo " + std::to_string(reinterpret_cast<intptr_t>(static_cast<adCustomUndoRec*>(r)->object)));
                               return int32_t(0);
                             }, 7, 200, 0, 2});
  p.registrations.push_back({ADCB_CLEARUNDO, [](void* r) {
                               calls.push_back("clear " + std::to_string(reinterpret_cast<intptr_t>(static_cast<adCustomUndoRec*>(r)->object)));
                               return int32_t(0);
                             }, 7, 200, 0, 3});
  EXPECT_EQ(ad::adundo_4485(0, 1, 20000, 33, 34), 100);
  model().undoState = 2;
  EXPECT_EQ(ad::adundo_4495(), 2);
  model().undoState = 0;
  bool hostUndone = false;
  host().beginUndoStep([&hostUndone] { hostUndone = true; }, nullptr);
  // Record 7 is kept while the host's step is open and becomes part of it. Record 8 comes after
  // the end and makes a step of its own, so there are two steps.
  ASSERT_EQ(ad::adundo_4480(ad::adundo_4479(reinterpret_cast<void*>(7), FourCC("VLOw"), 9)), 0);
  host().endUndoStep();
  ASSERT_EQ(ad::adundo_4480(ad::adundo_4479(reinterpret_cast<void*>(8), FourCC("VLOw"), 9)), 0);
  ASSERT_EQ(model().undoSteps.size(), 2u);
  // Undo takes the latest step first. The second undo takes back record 7 together with the host's
  // own action, and the third finds nothing and answers 0.
  EXPECT_EQ(host().undo(), 1);  // the plug-in's step of record 8
  EXPECT_EQ(host().undo(), 1);
  EXPECT_TRUE(hostUndone);
  EXPECT_EQ(host().undo(), 0);
  EXPECT_EQ(host().redo(), 1);
  host().clearUndo();
  // The one redo brings back the older step, record 7. Clearing then discards a step that is done
  // and one that is undone, and each record is handed back once.
  EXPECT_EQ(calls, (std::vector<std::string>{"undo 8", "undo 7", "redo 7", "clear 7", "clear 8"}));
}

// A dialog's window moves to a top-left and keeps its size; outside a
// dialog the move is refused.
TEST_F(HostModel, ADialogMovesToATopLeftKeepingItsSize) {
  Dialog d;
  // A Rect is top, left, bottom, right, so this one is 200 wide and 100 high. The move takes left
  // before top: 300 + 200 gives a right edge of 500, and 40 + 100 a bottom of 140.
  d.rect = Rect{20, 10, 120, 210};
  dialogs().pushCurrent(&d);
  EXPECT_EQ(ad::adfdcore_2117(300, 40), 0);
  EXPECT_EQ(d.rect.left, 300);
  EXPECT_EQ(d.rect.top, 40);
  EXPECT_EQ(d.rect.right, 500);
  EXPECT_EQ(d.rect.bottom, 140);
  dialogs().popCurrent();
  EXPECT_EQ(ad::adfdcore_2117(0, 0), paramErr);
}

}  // namespace
}  // namespace vfhost
