/*
 * Runs the glue helpers against function tables built in memory, so that a test can check which
 * host functions a helper calls, in what order and with what arguments. SetUp puts small functions
 * into the tables; they answer with fixed values or from the g variables, which a test sets before
 * the call, and all but 531 and 4832 log their id to gCalls. Comparing gCalls with a list thus
 * also shows where a helper stops early. Further tests cover record flags, handle offsets and the
 * text allowance of imports.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/ImportAllowance.h"
#include "glue/Records/Filter.h"

namespace {

// Tables filled by the test: slot k of a group holds the test's function for
// the k-th id, or 0.
struct Tables {
  // The glue's table pointers lead into these two maps, so they hold only while this object lives.
  // Adding a group to a std::map does not move the entries already there, which keeps earlier
  // pointers good.
  std::map<int, std::vector<ADWord>> words;
  std::map<int, ADWord*> masters;

  template <ad::GroupRow G, int Id>
  void Put(typename ad::HostFn<G, Id>::Type f) {
    // The parameter type comes from HostFn, so a lambda with the wrong signature does not compile;
    // past this cast nothing checks it.
    PutSlot(G, ad::SlotOf<G, Id>(), reinterpret_cast<ADWord>(f));
  }
  void PutSlot(ad::GroupRow g, int slot, ADWord f) {
    auto& w = words[g];
    if (w.empty()) {
      // Sized once for the magic word and n ids, so later calls for the group write in place and
      // data() stays the same.
      w.assign(size_t(ad::kLists<ad::kRevision>.list[g].n + 1), 0);
      w[0] = AD_FUNCGROUP_MAGIC;
    }
    w[size_t(slot)] = f;
    masters[g] = w.data();
    *ad::TableOf(g) = &masters[g];
  }
};

// The lambdas given to Put become plain function pointers and cannot capture, so they share their
// state with the tests through these globals.
std::vector<std::string> gCalls;
int32_t gDocNumber = 3;   // what 4965 answers
int32_t gLayout = 77;     // what 4832 answers
int32_t gBox = 0;         // the current box
int32_t gIsText = 0;      // what 957 answers
int32_t gDiscarding = 0;  // what 531 answers
// An address to hand out and compare; the functions below do not read through it.
Handle gText = reinterpret_cast<Handle>(0x1234);

void Log(std::string s) { gCalls.push_back(std::move(s)); }

class GlueHelpers : public testing::Test {
 protected:
  void SetUp() override {
    t_.Put<ad::G_addoc, 507>([](int16_t* n) { Log("507"); *n = 2; return int32_t(0); });
    // 507 answers number 2, so this answers 1002, the current document in the logs below.
    t_.Put<ad::G_addoc, 4677>([](int16_t n) { Log("4677 " + std::to_string(n)); return int32_t(1000 + n); });
    t_.Put<ad::G_addoc, 4965>([](int32_t r) { Log("4965 " + std::to_string(r)); return gDocNumber; });
    t_.Put<ad::G_addoc, 531>([](int32_t, uint8_t*) { return gDiscarding; });
    // Writes no log entry, so the expected lists do not show this call.
    t_.Put<ad::G_adproject, 4832>([](WindowRef, int32_t, int32_t* id) { *id = gLayout; return int32_t(0); });
    t_.Put<ad::G_adgetsetdoc, 815>([](int16_t n) { Log("815 " + std::to_string(n)); return int32_t(0); });
    t_.Put<ad::G_adgetsetdoc, 814>([](int32_t r) { Log("814 " + std::to_string(r)); return int32_t(0); });
    t_.Put<ad::G_adbox, 217>([](int32_t* b) { Log("217"); *b = gBox; return int32_t(0); });
    // 50 here and 51 from 4958 let a test tell which of the two was asked.
    t_.Put<ad::G_adbox, 4960>([](int32_t b) { Log("4960 " + std::to_string(b)); return int32_t(50); });
    t_.Put<ad::G_adbox, 4958>([](int32_t r) { Log("4958 " + std::to_string(r)); return int32_t(51); });
    t_.Put<ad::G_adspread, 1694>([](int32_t) { Log("1694"); return int32_t(0); });
    t_.Put<ad::G_adinfo, 957>([](int32_t) { Log("957"); return gIsText; });
    t_.Put<ad::G_adgetsettext, 849>([](int32_t, Handle* h, int32_t* start, int32_t* end, int32_t* length) {
      Log(start || end || length ? "849 with selection" : "849");  // the helpers ask for the story alone
      *h = gText;
      return int32_t(0);
    });
    t_.Put<ad::G_adgetsettext, 4737>([](Handle h, int32_t*, Handle*) {
      Log(h == gText ? "4737 text" : "4737 other");
      return int32_t(9);
    });
    t_.Put<ad::G_adhidden, 4750>([](Handle, int32_t s, int32_t e) {
      Log("4750 " + std::to_string(s) + " " + std::to_string(e));
      return int32_t(0);
    });
  }
  Tables t_;
};

TEST(GlueHelpersAlone, CbidNeedsNoHost) { EXPECT_EQ(cbid(), 25); }

TEST_F(GlueHelpers, SetdocKeepsBit4000OnlyWithTheFlag) {
  // 0x4003 is 3 with bit 0x4000 set: without the flag 815 gets 3, with it 16387, the whole number.
  gDocNumber = 0x4003;
  EXPECT_EQ(setdoc(nullptr, 0), nullptr);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"4965 77", "815 3", "217"}));
  gCalls.clear();
  setdoc(nullptr, 1);
  EXPECT_EQ(gCalls[1], "815 16387");
}

TEST_F(GlueHelpers, SetdocWithoutALayoutClearsTheCurrentDocument) {
  gLayout = -1;
  WindowRef w = cl::NewHostWindow({0, 0, 10, 10}, "w");
  EXPECT_EQ(setdoc(w, 1), nullptr);
  // With no layout 815 gets -1, then the current document is found (507, 4677) and handed to 814.
  // 217 is missing, so no box is looked for.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"815 -1", "507", "4677 2", "814 1002"}));
  GrafPtr port;
  GetPort(&port);
  // The window's port has to be current afterwards even on the path that finds no layout.
  EXPECT_EQ(port, GetWindowPort(w));
  cl::DisposeHostWindow(w);
}

TEST_F(GlueHelpers, SetdocAnswersTheTextOfATextBox) {
  gBox = 8;
  // A test of the whole 32-bit answer would take 0x100 for true.
  gIsText = 0x100;  // low byte 0: no text
  EXPECT_EQ(setdoc(nullptr, 1), nullptr);
  gIsText = 1;
  EXPECT_EQ(setdoc(nullptr, 1), gText);
}

TEST_F(GlueHelpers, DiscardingIsNotDoneWhenTheHostSaysSo) {
  // -5 is here because a nonzero answer other than 1 has to count as well.
  for (int32_t v : {0, 1, -5}) {
    gDiscarding = v;
    uint8_t out = 0;
    EXPECT_EQ(adget_discarding(&out), v ? ADERR_NOTDONE : 0);
  }
}

TEST_F(GlueHelpers, SlugCollectionsByKind) {
  gBox = 9;
  // Box 0 stands for the current box, so 217 is asked first and its 9 goes on to 4960. With box 4
  // given, as below, 217 is left out.
  EXPECT_EQ(GetSlugCollection(0, 0), 50);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"217", "4960 9"}));
  gCalls.clear();
  EXPECT_EQ(GetSlugCollection(4, 3, FourCC("VkT\0")), 50);  // a slug id changes nothing
  EXPECT_EQ(gCalls, (std::vector<std::string>{"4960 4"}));
  gCalls.clear();
  // Kind 4 goes by document: 4958 gets 1002, and its 51 comes back.
  EXPECT_EQ(GetSlugCollection(0, 4), 51);
  EXPECT_EQ(gCalls.back(), "4958 1002");
  gCalls.clear();
  // Kinds 5 and 7 answer 0 before the host is asked anything, even with a box given.
  EXPECT_EQ(GetSlugCollection(4, 5), 0);
  EXPECT_EQ(GetSlugCollection(4, 7), 0);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(GlueHelpers, TextHelpersTestTheBoxFirst) {
  // The two refuse with different values, 4 and paramErr, and both stop after 957 without fetching
  // the story.
  EXPECT_EQ(fedelchars(5, 1, 2), 4);
  EXPECT_EQ(adgetfetstuff(5, nullptr, nullptr), paramErr);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"957", "957"}));
  gIsText = 1;
  gCalls.clear();
  EXPECT_EQ(fedelchars(5, 1, 2), 0);
  // 9 is 4737's own answer, passed on unchanged.
  EXPECT_EQ(adgetfetstuff(5, nullptr, nullptr), 9);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"957", "849", "4750 1 2", "957", "849", "4737 text"}));
}

// The older attribute forms are ids of the main revision alone; built for
// another revision, their helpers fail without calling the host.
TEST_F(GlueHelpers, AHelperOfAnIdTheRevisionLacksFails) {
  constexpr ad::IdList ids = ad::kLists<ad::kRevision>.list[ad::G_adgetsettext];
  const bool main = ad::kRevision == ad::kMainRevision;
  // SlotOf answers 0 for an id that is not in the list; word 0 is the magic word, so no id can
  // have that slot.
  EXPECT_EQ(ids.SlotOf(4739) != 0, main);
  EXPECT_EQ(ids.SlotOf(4740) != 0, main);
  using Runs = ad::HostFn<ad::G_adgetsettext, 4739>::Type;
  if (main) {
    // The guard on main matters: with slot 0, PutSlot would overwrite the magic word.
    t_.PutSlot(ad::G_adgetsettext, ids.SlotOf(4739), reinterpret_cast<ADWord>(Runs([](Handle, int32_t*, Handle*) {
                 Log("4739");
                 return int32_t(6);
               })));
    t_.PutSlot(ad::G_adgetsettext, ids.SlotOf(4740), reinterpret_cast<ADWord>(Runs([](Handle, int32_t*, Handle*) {
                 Log("4740");
                 return int32_t(7);
               })));
  }
  gIsText = 1;
  EXPECT_EQ(getfetstuff(5, nullptr, nullptr), main ? 6 : ADERR_FAIL);
  EXPECT_EQ(getfepstuff(5, nullptr, nullptr), main ? 7 : ADERR_FAIL);
  // In the other revisions the list is empty although gIsText is 1, so the failure comes before
  // even the box test 957.
  EXPECT_EQ(gCalls, main ? (std::vector<std::string>{"957", "849", "4739", "957", "849", "4740"})
                         : std::vector<std::string>{});
}

TEST(GlueHelpersAlone, EmptyPictureBoxes) {
  EXPECT_TRUE(EMPTYPICTBOX(nullptr));
  adpictboxrec r{};
  EXPECT_TRUE(EMPTYPICTBOX(&r));
  r.pictureData = 1;
  EXPECT_FALSE(EMPTYPICTBOX(&r));
  r = {};
  r.picture = 1;
  EXPECT_FALSE(EMPTYPICTBOX(&r));
  // Only the two words count; the picture file handle and the master-import
  // flag are fields of their own.
  r = {};
  r.pictureFile = reinterpret_cast<Handle>(&r);
  r.noMasterImport = 1;
  EXPECT_TRUE(EMPTYPICTBOX(&r));
  EXPECT_EQ(r.pictureFile, reinterpret_cast<Handle>(&r));
}

}  // namespace

// Byte 14 of txtattrib: each setter changes its own bits and leaves the rest.
TEST(TextRecords, StyleFlagSettersKeepTheOtherBits) {
  // The bits are 0x80 for scalevertical, 0x40 for flag6 and 0x38 for code3. Code 5 is 5 << 3 =
  // 0x28, which turns 0xC7 into 0xEF; code 9 is cut to 1 and gives 0x08.
  struct Row {
    uint8_t before;
    void (*set)(txtattrib&);
    uint8_t after;
  } rows[] = {
      {0x00, [](txtattrib& a) { a.setscalevertical(true); }, 0x80},
      {0xFF, [](txtattrib& a) { a.setscalevertical(false); }, 0x7F},
      {0x87, [](txtattrib& a) { a.setflag6(true); }, 0xC7},
      {0xFF, [](txtattrib& a) { a.setflag6(false); }, 0xBF},
      {0xC7, [](txtattrib& a) { a.setcode3(5); }, 0xEF},
      {0xFF, [](txtattrib& a) { a.setcode3(0); }, 0xC7},
      {0x00, [](txtattrib& a) { a.setcode3(9); }, 0x08},  // only three bits
  };
  for (const Row& r : rows) {
    txtattrib a{};
    a.styleflags = r.before;
    // A mark in a second field, to show that a setter writes to styleflags alone.
    a.host15 = 0x5A;
    r.set(a);
    EXPECT_EQ(a.styleflags, r.after) << int(r.before);
    EXPECT_EQ(a.host15, 0x5A);
  }
  // All three values together in one byte: 0x30, 0x40 and 0x80, each read back without the others.
  txtattrib a{};
  a.setcode3(6);
  a.setflag6(true);
  a.setscalevertical(true);
  EXPECT_EQ(a.code3(), 6);
  EXPECT_TRUE(a.flag6());
  EXPECT_TRUE(a.scalevertical());
}

namespace {

// The box name of the current box (0) or a given one, the document's
// validity and the change mark, through the converting utilities.
TEST_F(GlueHelpers, BoxNameValidityAndChangeMark) {
  t_.Put<ad::G_adbox, 224>([](int32_t b, uint8_t* name) {
    Log("224 " + std::to_string(b));
    name[0] = 1;
    name[1] = 'n';
    // Succeeds for box 5 alone, so box 6 takes the error path.
    return int32_t(b == 5 ? 0 : -1);
  });
  t_.Put<ad::G_addoc, 513>([](int32_t r, uint8_t* valid) {
    Log("513 " + std::to_string(r));
    *valid = 1;
    return int32_t(0);
  });
  t_.Put<ad::G_addoc, 493>([](int32_t r, int16_t how) {
    Log("493 " + std::to_string(r) + " " + std::to_string(how));
    return int32_t(0);
  });
  t_.Put<ad::G_adutility, 4866>([](int32_t r) { return r; });
  // 4866 passes a result through and 4868 makes -43 of a failure, so the answer tells which one a
  // helper used: for box 6, 224 gives -1 and the caller sees -43.
  t_.Put<ad::G_adutility, 4868>([](int32_t r) { return r == 0 ? int32_t(0) : int32_t(-43); });
  gCalls.clear();
  gBox = 5;
  unsigned char name[256];
  EXPECT_EQ(adgetboxname(0, name), 0);
  EXPECT_EQ(adgetboxname(6, name), -43);
  uint8_t valid = 0;
  EXPECT_EQ(adget_validdoc(&valid), 0);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(verydirty(), 0);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"217", "224 5", "224 6", "507", "4677 2", "513 1002", "507", "4677 2",
                                              "493 1002 3"}));
  // A handle made by hand: h points to master, which points to the block, so both conversions must
  // go through the master pointer.
  char block[8];
  char* master = block;
  const Handle h = &master;
  EXPECT_EQ(HNDLOFFSET2PTR(h, 5), block + 5);
  EXPECT_EQ(PTR2HNDLOFFSET(h, block + 5), 5);
}

}  // namespace

// The text allowance of an import: eight characters a byte and a little
// slack, given at the start or as the bytes arrive; past it, refused.
TEST(ImportAllowance, EightCharactersAByteAndTheSlack) {
  // 1000 bytes allow 8000 characters plus kSlack, and one more is refused. A size of -5 gives no
  // more than a size of 0.
  struct Case {
    int64_t fileBytes, granted, taken;
    bool allowed;
  } const cases[] = {
      {0, 0, ImportAllowance::kSlack, true},
      {0, 0, ImportAllowance::kSlack + 1, false},
      {1000, 0, 8000 + ImportAllowance::kSlack, true},
      {1000, 0, 8001 + ImportAllowance::kSlack, false},
      {-5, 0, ImportAllowance::kSlack + 1, false},
      {0, 1000, 8000 + ImportAllowance::kSlack, true},
      {0, 1000, 8001 + ImportAllowance::kSlack, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken);
    ImportAllowance a;
    a.start(c.fileBytes);
    a.grant(c.granted);
    // Taken in steps of 256 and the rest, as read steps hand text over.
    bool ok = true;
    int64_t left = c.taken;
    for (; left > 256; left -= 256) ok = a.take(256) && ok;
    // take stands before ok in the condition, so it is called even after a refusal, and ok stays
    // false once a step has failed.
    ok = a.take(left) && ok;
    EXPECT_EQ(ok, c.allowed);
    // After a refusal even one more character is refused; where the text was allowed, this line
    // demands nothing.
    EXPECT_FALSE(a.take(1) && !c.allowed);
  }
}
