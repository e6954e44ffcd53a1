// The host model: documents, layouts, boxes, slugs and stories.
#include "HostModelKit.h"

namespace vfhost {
namespace hostmodel {

// The expected values come from state the fixture has already built: a current layout named
// "Layout 1" with two spreads, a picture box and a text box. The checks run in order against one
// live model, so a flag set on a layout halfway through shows in the very next call.
TEST_F(HostModel, DocumentsSpreadsAndBoxes) {
  EXPECT_EQ(cl::PView(curdocname()), "Layout 1");
  EXPECT_EQ(adnumsprds(), 2);
  EXPECT_EQ(firstbox(1, 0), picture_->ref);
  EXPECT_EQ(firstbox(0, 1), text_->ref);
  // A search that finds nothing answers 0 instead of an error code, here and for the unknown
  // unique id 999 below, so 0 can never serve as a box reference.
  EXPECT_EQ(firstbox(5, 0), 0);
  EXPECT_EQ(adfinduniqueid(picture_->uniqueId), picture_->ref);
  EXPECT_EQ(adfinduniqueid(999), 0);
  EXPECT_EQ(GetDocIDFromBox(picture_->ref), layout_->number);
  EXPECT_EQ(isalib(layout_->number), 0);
  layout_->library = true;
  EXPECT_EQ(isalib(layout_->number), 1);
  EXPECT_EQ(CBDocRef(), model().layoutByNumber(25)->ref);
  // Layout 25 is a separate layout of the model. If the fixture's layout ever took that number,
  // the check above would pass for the wrong document.
  EXPECT_NE(layout_->number, 25);
  uint8_t flag = 9;
  EXPECT_EQ(adget_discarding(&flag), 0);
  layout_->discarding = true;
  // The state comes back as the function result: 0 when the document is kept, ADERR_NOTDONE when
  // it is being discarded. A caller that treats each non-zero answer as a failed call would
  // misread it.
  EXPECT_EQ(adget_discarding(&flag), ADERR_NOTDONE);
  EXPECT_TRUE(gotomaster(2));
  EXPECT_EQ(layout_->master, 2);
  EXPECT_EQ(adset_showmaster(1), 0);
  EXPECT_EQ(adget_showmaster(&flag), 0);
  EXPECT_EQ(flag, 1);
  // The mark limits the comparison to calls logged from here on. The helper first finds the
  // current document, through 507 and 4677, and then asks 1700 for the count.
  size_t mark = log().mark();
  adnumsprds();
  EXPECT_EQ(log().names(mark), (std::vector<std::string>{"addoc 507", "addoc 4677", "adspread 1700"}));
}

// A chain laid out by lines of characters: each box's first offset, its
// line records relative to it, and the final record of the last box marking
// text that does not fit.
TEST_F(HostModel, AProjectsLayoutsByIndexAndTheMasterPageBoxes) {
  Layout& second = model().newLayout(*project_, "Layout 2");
  int32_t count = 0, ref = 0;
  ASSERT_EQ(ad::adproject_4725(project_->ref, &count), 0);
  EXPECT_EQ(count, 2);
  // Indexes start at 0, so with two layouts index 1 is the second and index 2, tried below, is
  // refused.
  ASSERT_EQ(ad::adproject_4726(project_->ref, 1, &ref), 0);
  EXPECT_EQ(ref, second.ref);
  EXPECT_NE(ad::adproject_4726(project_->ref, 2, &ref), 0);
  EXPECT_NE(ad::adproject_4725(-5, &count), 0);
  text_->onMaster = true;
  EXPECT_TRUE(ad::admaster_4682(text_->ref, 1));
  EXPECT_FALSE(ad::admaster_4682(picture_->ref, 1));
}

TEST_F(HostModel, TheLayoutQueryPlacesOffsetsInAChain) {
  // The lengths behind the expected offsets are 6 for "aaaaa\r", 10 for the b's, 11 for the c's
  // with their return, 3 for "dd\r" and 2 for "ee", which makes 32. The first box takes 6 + 10 =
  // 16 characters, so the second one starts at 16.
  Box& a = model().addTextBox(*layout_, "aaaaa\rbbbbbbbbbbcccccccccc\rdd\ree");  // 32 characters
  Box& b = model().addTextBox(*layout_, "");
  model().chain(a, b);
  a.layoutChars = 10;
  a.layoutLines = 2;
  // Each case gives the box, offset and flag passed in, then the box and first offset expected
  // back, the start of each line record and the kind of the last record. With flag 0 the box stays
  // as given: b with offset 0 answers b, though offset 0 lies in a. With flag 1 the offset
  // decides: 20 asked of a answers b, and 5 asked of b answers a.
  struct Case {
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
    // The call writes its answers over both arguments, so it gets copies and the case keeps its
    // inputs for the checks and failure messages.
    int32_t box = c.box, offset = c.offset;
    uint8_t area[16];
    Handle lines = nullptr;
    ASSERT_EQ(ad::adgetsettext_4326(&box, &offset, c.flag, area, &lines), 0);
    EXPECT_EQ(box, c.placedBox) << c.offset;
    EXPECT_EQ(offset, c.first) << c.offset;
    // Records are 64 bytes each and the closing record counts too: two lines of text give three
    // records, 192 bytes.
    ASSERT_EQ(GetHandleSize(lines), Size(64 * c.starts.size())) << c.offset;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      int32_t start = 0;
      std::memcpy(&start, *lines + 64 * i, 4);
      EXPECT_EQ(start, c.starts[i]) << c.offset << " " << i;
    }
    uint32_t kind = 0;
    // The kind is a 32-bit value at byte 24 of a record, and the start is at byte 0. For three
    // records the last kind is read at 2 * 64 + 24 = 152.
    std::memcpy(&kind, *lines + 64 * (c.starts.size() - 1) + 24, 4);
    EXPECT_EQ(kind, c.finalKind) << c.offset;
  }
}

TEST_F(HostModel, SlugsHoldCopies) {
  Handle h = NewHandle(3);
  std::memcpy(*h, "abc", 3);
  EXPECT_EQ(ADSetProjectSlug(project_->ref, h, FourCC("VkT\0")), 0);
  (*h)[0] = 'X';
  Handle out = nullptr;
  // The getter makes a new handle that the caller owns and disposes. The caller's h was changed to
  // "Xbc" after the set, so reading "abc" here shows that the set made a copy as well.
  ASSERT_EQ(ADGetProjectSlug(project_->ref, FourCC("VkT\0"), &out), 0);
  ASSERT_NE(out, h);
  EXPECT_EQ(std::string(*out, size_t(GetHandleSize(out))), "abc");
  DisposeHandle(out);
  DisposeHandle(h);
  EXPECT_EQ(ADGetDocumentSlug(layout_->ref, FourCC("VkT\0"), &out), resNotFound);
  // The output is cleared when the slug is missing. Without that, out would still hold the handle
  // disposed just above, and a caller that tests only the handle would use freed memory.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(GetSlugCollection(0, 0), text_->slugs);  // the current box
  EXPECT_EQ(GetSlugCollection(picture_->ref, 1), picture_->slugs2);
  EXPECT_EQ(GetSlugCollection(0, 4), layout_->slugs);
  EXPECT_EQ(GetSlugCollection(project_->ref, 6), project_->slugs);
  // Asking again with the same pair must give the same collection. A fresh one for each request
  // would lose the slugs stored through the earlier number.
  int32_t numbered = GetSlugCollection(3, 2);
  EXPECT_NE(numbered, 0);
  EXPECT_EQ(GetSlugCollection(3, 2), numbered);
}

// A removed box takes its slug collections with it, its contents' too: a
// long run of imports that each add and remove a box does not grow.
TEST_F(HostModel, ARemovedBoxFreesItsCollections) {
  Box& b = model().addTextBox(*layout_, "x");
  int content = 0;
  // The numbers are copied out while the box exists, because the checks after the removal need
  // them and must not read them through b.
  const int32_t own = b.slugs, second = b.slugs2, ref = b.ref;
  // A content is identified by its address, so a plain local will do. Its collection is separate
  // from the box's own two and has to be freed with them.
  const int32_t ofContent = ad::adbox_4841(ref, &content);
  ASSERT_NE(ofContent, 0);
  Handle h = NewHandle(2);
  std::memcpy(*h, "ok", 2);
  ASSERT_EQ(ad::adbox_4836(own, FourCC("VkT\0"), h), 0);
  DisposeHandle(h);
  for (int32_t c : {own, second, ofContent}) EXPECT_NE(model().slugs(c), nullptr);
  model().removeBox(ref);
  for (int32_t c : {own, second, ofContent}) EXPECT_EQ(model().slugs(c), nullptr) << c;
  // The table from contents to collections must lose its entry too. Freeing just the collections
  // would leave it growing with each box added and removed.
  EXPECT_TRUE(model().contentSlugs.empty());
  // The boxes that stay keep theirs.
  EXPECT_NE(model().slugs(text_->slugs), nullptr);
  EXPECT_NE(model().slugs(picture_->slugs2), nullptr);
}

// A null handle removes a slug; an empty (purged) one is refused.
TEST_F(HostModel, ANullHandleRemovesASlug) {
  const uint32_t id = FourCC("VkT\0");
  Handle h = NewHandle(2);
  std::memcpy(*h, "ok", 2);
  ASSERT_EQ(ad::adbox_4836(text_->slugs, id, h), 0);
  Handle out = nullptr;
  ASSERT_EQ(ad::adbox_4837(text_->slugs, id, &out), 0);
  DisposeHandle(out);
  EXPECT_EQ(ad::adbox_4836(text_->slugs, id, nullptr), 0);
  EXPECT_EQ(ad::adbox_4837(text_->slugs, id, &out), resNotFound);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ad::adbox_4836(text_->slugs, id, nullptr), 0);  // none there: still done
  // The handle itself stays non-null here while the block it points to is gone. The setter has to
  // tell this from a null handle, or a purged block would silently delete the slug.
  EmptyHandle(h);
  EXPECT_EQ(ad::adbox_4836(text_->slugs, id, h), paramErr);
  EXPECT_EQ(ad::adbox_4837(text_->slugs, id, &out), resNotFound);
  DisposeHandle(h);
}

TEST_F(HostModel, TextOfTheCurrentBox) {
  EXPECT_EQ(fesetsel(1, 3, 0), 0);
  EXPECT_EQ(text_->story->selStart, 1);
  EXPECT_EQ(text_->story->selEnd, 3);
  EXPECT_EQ(fesetsel(4, 9, 0), paramErr);  // past the end
  // The range is start and end, with the end not included: removing 0 to 2 from "Hello" leaves
  // "llo". The checks below count on these three remaining characters.
  EXPECT_EQ(fedelchars(text_->ref, 0, 2), 0);
  Handle t = text_->story->text;
  EXPECT_EQ(std::string(*t, size_t(GetHandleSize(t))), "llo");
  int32_t count = 0;
  Handle runs = nullptr;
  ASSERT_EQ(getfetstuff(text_->ref, &count, &runs), 0);
  ASSERT_EQ(count, 1);
  auto* w = reinterpret_cast<int32_t*>(*runs);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 3);
  // The helpers do not share one failure value for a picture box: this one answers 4, and the next
  // answers paramErr.
  EXPECT_EQ(fedelchars(picture_->ref, 0, 1), 4);
  EXPECT_EQ(adgetfepstuff(picture_->ref, &count, &runs), paramErr);
  txtattrib a;
  // Filling the record with 0xFF makes the font check meaningful, since a font of 0 can then only
  // come from the call. The style starts at -1 for the same reason.
  std::memset(&a, 0xFF, sizeof a);
  int16_t style = -1;
  EXPECT_EQ(gettattribs(0, &a, &style), 0);
  EXPECT_EQ(a.font, 0);
  EXPECT_EQ(style, 1);  // Normal, numbered as the text group numbers styles
  // Offset 5 was valid in "Hello" but lies past the end now that three characters are left.
  EXPECT_EQ(gettattribs(5, &a, &style), paramErr);
  EXPECT_EQ(feactivate(), 0);
  EXPECT_EQ(model().editingBox, text_->ref);
  EXPECT_EQ(beginCompoundUndo(3, 4), 1);  // began a step
  EXPECT_EQ(beginCompoundUndo(5, 6), 0);  // joined the open one
  EXPECT_EQ(ad::adundo_4482(0), 0);
  EXPECT_EQ(ad::adundo_4482(0), 0);
  // Two begins need two ends, yet the record holds one pair. The inner begin joined the open step,
  // so its 5 and 6 leave no trace, and the end that closes it is not recorded either.
  EXPECT_EQ(model().undo, (std::vector<std::string>{"begin 3 4", "end 0"}));
  // The call gives the address of the model's own current box, not a copy. Writing through it
  // changes the current box at once, with no further call.
  int32_t* cell = ad::adbox_216();
  EXPECT_EQ(cell, &model().currentBox);
  *cell = picture_->ref;
  EXPECT_EQ(fesetsel(0, 1, 0), 0);  // a picture box: no selection, the test's false
}

// 508 takes the number 507 answers, as a caller switching documents has it.
TEST_F(HostModel, TheDocumentOfANumberBecomesCurrent) {
  // Adding a layout does not make it current: 507 still answers the first layout's number below,
  // until 508 switches.
  Layout& second = model().newLayout(*project_, "Layout 2");
  int16_t number = -1;
  ASSERT_EQ(ad::addoc_507(&number), 0);
  EXPECT_EQ(number, layout_->number);
  EXPECT_EQ(ad::addoc_508(second.number), 0);
  EXPECT_EQ(model().currentDocument, second.number);
  ASSERT_EQ(ad::addoc_507(&number), 0);
  EXPECT_EQ(number, second.number);
  // This guards the next check, which proves something only if no layout has number 99. The
  // refused switch must leave the current document as it was.
  ASSERT_EQ(model().layoutByNumber(99), nullptr);
  EXPECT_EQ(ad::addoc_508(99), paramErr);
  EXPECT_EQ(model().currentDocument, second.number);
}

// 849 as the filters call it: box 0 is the current box, every output is a
// pointer and a null one is not written.
TEST_F(HostModel, TheStoryOfABoxWithItsSelectionAndLength) {
  text_->story->selStart = 1;
  text_->story->selEnd = 4;
  Handle text = nullptr;
  int32_t start = -1, end = -1, length = -1;
  ASSERT_EQ(ad::adgetsettext_849(0, &text, &start, &end, &length), 0);
  // Unlike the slug getters, this hands out the story's own handle. The caller must not dispose
  // it, and edits made through it change the story.
  EXPECT_EQ(text, text_->story->text);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(length, 5);  // "Hello"
  // Both are reset so that the second call shows which outputs it writes: end becomes 4 again,
  // while start, not asked for, stays -1.
  start = end = -1;
  ASSERT_EQ(ad::adgetsettext_849(text_->ref, nullptr, nullptr, &end, nullptr), 0);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(start, -1);
  text = nullptr;
  EXPECT_EQ(ad::adgetsettext_849(picture_->ref, &text, &start, &end, &length), paramErr);
  EXPECT_EQ(text, nullptr);
  // Box 0 stands for whatever box is current, so with a picture box current it fails just as that
  // box's own reference did.
  model().currentBox = picture_->ref;
  EXPECT_EQ(ad::adgetsettext_849(0, &text, nullptr, nullptr, nullptr), paramErr);
}

TEST_F(HostModel, BoxesOfAChainShareTheirStory) {
  Box& next = model().addTextBox(*layout_, "", 1, 3);
  model().chain(*text_, next);
  // The deletion goes through the second box but takes the first character of the shared story, so
  // "Hello" becomes "ello" when read through the first box.
  EXPECT_EQ(fedelchars(next.ref, 0, 1), 0);
  Handle t = text_->story->text;
  EXPECT_EQ(std::string(*t, size_t(GetHandleSize(t))), "ello");
}

TEST_F(HostModel, SetdocFollowsTheWindow) {
  WindowRef w = cl::NewHostWindow({0, 0, 100, 100}, "Layout 1");
  layout_->window = w;
  // With nothing current, the first setdoc has to find the layout by its window. It returns null
  // because no box is current yet; once the text box is, the same window gives that box's text.
  model().makeCurrent(nullptr);
  EXPECT_EQ(setdoc(w, 1), nullptr);
  EXPECT_EQ(model().currentDocument, layout_->number);
  model().currentBox = text_->ref;
  EXPECT_EQ(setdoc(w, 0), text_->story->text);
  WindowRef other = cl::NewHostWindow({0, 0, 10, 10}, "none");
  EXPECT_EQ(setdoc(other, 1), nullptr);
  // A window that belongs to no layout leaves no document current, instead of keeping the previous
  // one.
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
  const Names current{"addoc 507", "addoc 4677"};
  auto with = [](Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const int64_t text = int64_t(reinterpret_cast<intptr_t>(text_->story->text));
  adpictboxrec framed{};
  framed.pictureData = 1;  // word 28 set, word 16 zero
  // A row's state runs just before its call, and nothing is undone between rows, so their order
  // matters. The last row sets up nothing itself: it needs the override and the current box left
  // by the row before it.
  struct Row {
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
         // The override reports success without writing the count, so the -1 expected here is the
         // helper's own value for a count that never arrived.
         host().override<ad::G_adspread, 1700>([](int32_t, int32_t, int16_t*) { return int32_t(0); });
       }, [] { return adnumsprds(); }, with(current, {"adspread 1700"}), -1},
      {"setdoc(window, 0), document 0x4003", [&] {
         // The document number carries the extra bit 0x4000. With a second argument of 0, setdoc
         // passes it on without that bit, 0x4003 becoming 3; with 1 it passes 0x4003 whole. The
         // names in the log cannot show this, so the arguments are compared after the loop.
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
  for (const Row& r : rows) {
    SCOPED_TRACE(r.helper);
    r.state();
    // Taken after the state has run, so that calls made while setting up a row are not counted as
    // the helper's.
    size_t mark = log().mark();
    EXPECT_EQ(r.call(), r.result);
    EXPECT_EQ(log().names(mark), r.calls);
    for (size_t i = mark; i < log().entries().size(); ++i)
      if (log().entries()[i].name == "adgetsetdoc 815") documents.push_back(log().entries()[i].args.at(0));
  }
  EXPECT_EQ(documents, (std::vector<int64_t>{3, 0x4003}));
  cl::DisposeHostWindow(w);
}

TEST_F(HostModel, CurdocnameHasOneBufferThatTheNextCallOverwrites) {
  unsigned char* first = curdocname();
  EXPECT_EQ(cl::PView(first), "Layout 1");
  Layout& other = model().newLayout(*project_, "Other");
  model().makeCurrent(&other);
  unsigned char* second = curdocname();
  // Both calls return the same address, so the first name is lost once the second is asked for. A
  // caller that needs a name for longer must copy it.
  EXPECT_EQ(second, first);
  EXPECT_EQ(cl::PView(first), "Other");
}

// Documents, boxes and display: the values the test sets, through the calls.
TEST_F(HostModel, DocumentsBoxesAndTheirGeometry) {
  // Coordinates are 16.16 fixed point, hence the shifts. Elements 1 and 3 are the horizontal pair:
  // with two pages to a spread, 700 and 800 fall on the right page and come back less 612, as 88
  // and 188, while 100 and 200 on the left page stay as they are.
  text_->frame[0] = 10 << 16;
  text_->frame[1] = 700 << 16;
  text_->frame[2] = 50 << 16;
  text_->frame[3] = 800 << 16;
  layout_->pagesPerSpread = 2;
  // One half in 16.16 fixed point, where 0x10000 is 1.
  layout_->viewScale = 0x8000;
  Fixed r[4] = {};
  ASSERT_EQ(ad::adbox_234(text_->ref, r, 0, 0), 0);
  EXPECT_EQ(r[1], 700 << 16);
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
  // The counter is an int because an 8-bit one would wrap to 0 after 255 and the loop would never
  // end.
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(ad::adtext_1989(uint8_t(c), 2) != 0, c >= '0' && c <= '9') << c;
}

// Chains, groups and the box tests the articles rules read; a box taken out
// and put back, and one replaced keeping its unique id.
TEST_F(HostModel, BoxLinksGroupsAndReplacement) {
  // A project and layout of its own keep the fixture's boxes out of the chain, group and position
  // checks.
  Layout& l = model().newLayout(model().newProject("P"), "L");
  Box& a = model().addTextBox(l, "a");
  Box& b = model().addTextBox(l, "");
  Box& c = model().addTextBox(l, "");
  model().chain(a, b);
  model().chain(b, c);
  EXPECT_EQ(ad::adadbox_2495(b.ref), a.ref);
  EXPECT_EQ(ad::adadbox_2496(b.ref), c.ref);
  Box& p = model().addPictureBox(l);
  Box& g = model().addGroup(l, {p.ref, c.ref});
  EXPECT_EQ(ad::adinfo_958(g.ref), 1);
  EXPECT_EQ(ad::adinfo_967(p.ref), 1);
  EXPECT_EQ(ad::adboxfields_3506(p.ref), g.ref);
  EXPECT_EQ(ad::adgroup_887(g.ref, 1), c.ref);
  EXPECT_EQ(ad::adgroup_887(g.ref, 2), 0);
  Handle members = nullptr;
  ASSERT_EQ(ad::adgroup_889(g.ref, &members), 0);
  // Two members at four bytes for each reference. The handle is the caller's to dispose.
  EXPECT_EQ(GetHandleSize(members), 8);
  DisposeHandle(members);
  uint8_t kind = 9, sub = 9;
  ASSERT_EQ(ad::adadbox_2494(p.ref, &kind, &sub), 0);
  EXPECT_EQ(kind, 4);
  // Copied as values because replacing the box retires its reference, and the old unique id has to
  // be compared afterwards.
  const int32_t bRef = b.ref, bUid = b.uniqueId;
  const size_t at = model().positionOf(bRef);
  // Taking a box out joins its neighbours, so a is followed by c. Putting it back at the saved
  // position must restore the links on both sides; the detached box is moved in, which gives
  // ownership back to the model.
  auto detached = model().detachBox(bRef);
  EXPECT_EQ(ad::adadbox_2496(a.ref), c.ref);
  model().reattachBox(std::move(detached), at);
  EXPECT_EQ(ad::adadbox_2496(a.ref), bRef);
  EXPECT_EQ(ad::adadbox_2495(c.ref), bRef);
  // The new box takes over the unique id, the place in the chain and the position, but gets a new
  // reference. Anything that stored the old reference finds no box, so the unique id is the one to
  // keep.
  Box& nb = model().replaceBox(bRef, 0);
  EXPECT_EQ(model().box(bRef), nullptr);
  EXPECT_EQ(nb.uniqueId, bUid);
  EXPECT_EQ(ad::adadbox_2496(a.ref), nb.ref);
  EXPECT_EQ(model().positionOf(nb.ref), at);
  // A Pascal string: the first byte is the length, 4, and the characters follow without needing a
  // terminator.
  unsigned char name[256] = {4, 'N', 'a', 'm', 'e'};
  ASSERT_EQ(ad::adbox_223(nb.ref, name), 0);
  unsigned char back[256];
  ASSERT_EQ(ad::adbox_224(nb.ref, back), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back + 1), back[0]), "Name");
}

// The journal hands each record back to the plug-in that kept it and
// discards what is left when it is cleared.
TEST_F(HostModel, UndoJournalOfCustomRecords) {
  // Being static, the list can be used by the callbacks without a capture. It also outlives the
  // test, so it is cleared first in case the test runs again in the same process.
  static std::vector<std::string> calls;
  calls.clear();
  Plugin& p = *host().plugins().back();
  p.registrations.push_back({ADCB_CUSTOMUNDO, [](void* r) {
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
  // Record 7 is added while the host's step is open and becomes part of it. Record 8 comes after
  // the step has ended and forms its own, which makes two steps, not three.
  ASSERT_EQ(ad::adundo_4480(ad::adundo_4479(reinterpret_cast<void*>(7), FourCC("VLOw"), 9)), 0);
  host().endUndoStep();
  ASSERT_EQ(ad::adundo_4480(ad::adundo_4479(reinterpret_cast<void*>(8), FourCC("VLOw"), 9)), 0);
  ASSERT_EQ(model().undoSteps.size(), 2u);
  EXPECT_EQ(host().undo(), 1);  // the plug-in's step of record 8
  EXPECT_EQ(host().undo(), 1);
  EXPECT_TRUE(hostUndone);
  EXPECT_EQ(host().undo(), 0);
  EXPECT_EQ(host().redo(), 1);
  host().clearUndo();
  // Undo runs the newest step first, so 8 comes before 7. The single redo brings back 7 and leaves
  // 8 undone, yet clearing discards both: an undone record still has to be given back to its
  // plug-in.
  EXPECT_EQ(calls, (std::vector<std::string>{"undo 8", "undo 7", "redo 7", "clear 7", "clear 8"}));
}

}  // namespace hostmodel
}  // namespace vfhost
