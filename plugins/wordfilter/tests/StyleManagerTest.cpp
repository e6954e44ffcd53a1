// The style-manager table, its installation at setup and the stub's lists
// and id rules.
#include "StyleManagerFixture.h"
#include "carbonlite/MacMemory.h"
#include "vfhost/Fakes.h"

namespace wordfilter_test {
namespace {

using vfhost::Fire;

enum Peer { Absent, Refuses, Accepts };
class Installation : public StyleManagerTest, public testing::WithParamInterface<Peer> {};

// Which table serves the filter: the outside one only when it accepts.
TEST_P(Installation, StubUnlessTheStyleManagerAccepts) {
  const Peer peer = GetParam();
  {
    // The fake has to exist before Start, since setup looks for the style manager while the
    // plug-in is being linked.
    if (peer != Absent) vfhost::fakes::StyleManager(peer == Accepts);
    Start();
    EXPECT_EQ(gInstall, 0);
    ASSERT_NE(SM_funchndl, nullptr);
    auto slot0 = reinterpret_cast<void*>(SM_slot<SM_registerad_fn>(SM_registerad));
    // Counts registrations of one code made with mode 7, the mode InstallStyleManager passes.
    auto registrations = [&](int32_t code) {
      int n = 0;
      for (auto& r : vfhost::host().plugin("Word Filter")->registrations) n += r.code == code && r.mode == 7;
      return n;
    };
    if (peer == Accepts) {
      EXPECT_NE(slot0, reinterpret_cast<void*>(&SM_STUB_registerad));
      // An accepted outside table ends the installation before any stub callback is registered.
      EXPECT_EQ(registrations(SM_stubcbcodeid), 0);
    } else {
      EXPECT_EQ(slot0, reinterpret_cast<void*>(&SM_STUB_registerad));
      EXPECT_EQ(reinterpret_cast<void*>(SM_slot<SM_DeinitStyleManager_fn>(SM_DeinitStyleManager)),
                reinterpret_cast<void*>(&SM_STUB_DeinitStyleManager));
      EXPECT_EQ(GetHandleSize(SM_funchndl), Size(10 * sizeof(void*)));
      for (int32_t code : {6, SM_stubcbcodeid, SM_stubcbcodeid + 1}) EXPECT_EQ(registrations(code), 1) << code;
      EXPECT_EQ(SM_CurrentMode, 0);
      ASSERT_NE(renameerrorstr, nullptr);
      EXPECT_EQ(vfhost::host().errorTexts().count(renameerror), 1u);
    }
    // The log separates the two ways to the stub: a refusing peer was asked first, an absent one
    // never was.
    bool askedFake = false;
    for (auto& e : log().entries()) askedFake |= e.name == "fake NMTS 0";
    EXPECT_EQ(askedFake, peer != Absent);
    // Otherwise TearDown would run the stub's clean-up on a table the stub did not make.
    if (peer == Accepts) SM_funchndl = nullptr;  // the fake's
  }
}
INSTANTIATE_TEST_SUITE_P(Peers, Installation, testing::Values(Absent, Refuses, Accepts));

// The message's id serves as the evidence: after the callback it must differ from the first one,
// and the new id must be registered exactly once.
TEST_F(StyleManagerTest, LanguageChangeRegistersTheRenameMessageAgain) {
  Start();
  const int16_t first = renameerror;
  advoidrec rec{};
  fire(6, &rec);
  EXPECT_NE(renameerror, first);
  EXPECT_EQ(vfhost::host().errorTexts().count(renameerror), 1u);
}

// Covers both ways an id becomes a style number. Ids such as 0x8006 convert by subtracting 0x8005,
// giving 1, and 0x8009 gives 4 although the layout has only three styles, so no list is consulted.
// Other ids are looked up among the added entries, and an unknown one answers 3 with number 1,
// which is Normal.
TEST_F(StyleManagerTest, IdsMapDirectlyOrThroughTheLastEntry) {
  Start();
  begin();
  int16_t n = 7;
  // Not yet placed: 8, nothing written.
  EXPECT_EQ(SM_STUB_MapStyle(0x8006, 0, &n, true), 8);
  EXPECT_EQ(n, 7);
  txtstylerec a = Char("A", 3), b = Char("B", 4);
  ASSERT_EQ(add(-5, &a, false), 0);
  // Id 4 is added twice on purpose, first for A and then for B. A is placed once, as number 2,
  // though two entries name it; B becomes number 3, and that is what id 4 must give.
  ASSERT_EQ(add(4, &a, false), 0);
  ASSERT_EQ(add(4, &b, false), 0);
  ASSERT_EQ(SM_STUB_StyleManager(), 0);
  EXPECT_EQ(charNames(), (std::vector<std::string>{"Normal", "A", "B"}));
  struct Case {
    int16_t id;
    int16_t number;
    int32_t result;
  } cases[] = {
      {int16_t(0x8006), 1, 0}, {int16_t(0x8009), 4, 0}, {-5, 2, 0},  // -5 is no direct id
      {4, 3, 0},                                                  // the entry stored last
      {99, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    int32_t r = -1;
    EXPECT_EQ(map(c.id, false, &r), c.number);
    EXPECT_EQ(r, c.result);
  }
  // By id: imported records first, then the document's by number.
  txtstylerec out{};
  // The answer tells where the record came from: 0 for an imported one, 11 for the document's, 3
  // for neither.
  EXPECT_EQ(SM_STUB_GetStyleById(4, &out, false), 0);
  EXPECT_EQ(NameOf(out.head), "B");
  EXPECT_EQ(SM_STUB_GetStyleById(int16_t(0x8006), &out, false), 11);
  EXPECT_EQ(NameOf(out.head), "Normal");
  EXPECT_EQ(SM_STUB_GetStyleById(50, &out, false), 3);
}

TEST_F(StyleManagerTest, NamesFindImportedStylesBeforeTheDocuments) {
  Start();
  addDocChar(Char("Emphasis", 3));
  begin();
  // The same name with another font, 9 against the document's 3, so the record returned shows
  // which list was searched first.
  txtstylerec e = Char("Emphasis", 9);
  add(12, &e, false);
  txtstylerec out{};
  int16_t id = 0;
  // By name the codes differ from those by id: 10 is an imported style, 11 the document's, and 0
  // means not found, where by id 0 is a find.
  EXPECT_EQ(SM_STUB_GetStyleByName(P("Emphasis").data(), &out, &id, false), 10);
  EXPECT_EQ(id, 12);
  EXPECT_EQ(out.attributes.font, 9);
  EXPECT_EQ(SM_STUB_GetStyleByName(P("Normal").data(), nullptr, &id, false), 11);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(SM_STUB_GetStyleByName(P("Missing").data(), nullptr, &id, false), 0);
}

TEST_F(StyleManagerTest, CallerNameIsCutTo127Characters) {
  Start(std::string(200, 'w'));
  begin();
  ASSERT_NE(curadname, nullptr);
  // curadname is a Pascal string: its first byte holds the length, 127 here from a plug-in name of
  // 200 characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(curadname + 1), curadname[0]), std::string(127, 'w'));
}

TEST_F(StyleManagerTest, FailedGrowthAnswers12AndChangesNothing) {
  Start();
  begin();
  parastylerec a = Para("A");
  ASSERT_EQ(add(1, &a, true), 0);
  Handle h = nullptr;
  PtrToHand(&a, &h, Size(sizeof a));
  int16_t id = 2;
  // Armed only after the test's own handle exists, so the one allocation that fails is the stub's.
  cl::test::FailAllocations(0, 1);
  EXPECT_EQ(SM_STUB_AddStyle(&id, h, true), 12);
  cl::test::FailAllocations(0, 0);
  DisposeHandle(h);
  // Both lists must still hold exactly one element. If one had grown without the other, records
  // and id entries would no longer pair up.
  EXPECT_EQ(GetHandleSize(ParaStyles), Size(sizeof(parastylerec)));
  EXPECT_EQ(GetHandleSize(paraidtofolian), Size(sizeof(styleidentry)));
  // GetAllStyles copies what is stored.
  Handle all = NewHandle(0);
  // The character handle may be null; the paragraph handle starts empty and is grown to the one
  // stored record.
  EXPECT_EQ(SM_STUB_GetAllStyles(all, nullptr), 0);
  EXPECT_EQ(GetHandleSize(all), Size(sizeof(parastylerec)));
  DisposeHandle(all);
  // A second initialisation starts empty (the first's lists freed: the
  // leak checker sees them otherwise).
  begin();
  EXPECT_EQ(GetHandleSize(ParaStyles), 0);
  EXPECT_EQ(GetHandleSize(paraidtofolian), 0);
}

}  // namespace
}  // namespace wordfilter_test
