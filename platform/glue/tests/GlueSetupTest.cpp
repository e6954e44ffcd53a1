// Built once per interface revision (GlueTests: the main one; Glue181Tests,
// Glue186Tests).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "glue/ADSetup.h"

namespace {

// What the main revision's table says, written out for the checks below.
static_assert(ad::SlotOf<ad::G_adapplication, 142, ad::kMainRevision>() == 2);
static_assert(ad::SlotOf<ad::G_adbox, 201, ad::kMainRevision>() == 6);
static_assert(ad::SlotOf<ad::G_addoc, 507, ad::kMainRevision>() == 13);
static_assert(ad::SlotOf<ad::G_adanch, 128, ad::kMainRevision>() == 1);
static_assert(ad::SlotOf<ad::G_adanch, 139, ad::kMainRevision>() == 12);
// Slots follow the order of the list and not the size of the ids: 3999 comes right before 3998, so
// sorting the list would break the tables.
static_assert(ad::SlotOf<ad::G_adbox, 3999, ad::kMainRevision>() == 42);
static_assert(ad::SlotOf<ad::G_adbox, 3998, ad::kMainRevision>() == 43);
static_assert(ad::SlotOf<ad::G_adbox, 3876, ad::kMainRevision>() == 48);
static_assert(ad::SlotOf<ad::G_adbox, 3873, ad::kMainRevision>() == 54);
// Revision 181 moves 4969 from the text group to the end of the story group.
static_assert(ad::kLists<181>.list[ad::G_adstory].n == 10);
// id counts from 0 and slots from 1, since word 0 holds the magic word: id[9] is slot 10, as the
// check two lines down says.
static_assert(ad::kLists<181>.list[ad::G_adstory].id[9] == 4969);
static_assert(ad::kLists<181>.list[ad::G_adtext].n == 61);
static_assert(ad::SlotOf<ad::G_adstory, 4969, 181>() == 10);
static_assert(ad::kLists<186>.list[ad::G_adproject].id[45] == 5132);
// The older revisions ask for 99 groups: all but these four.
template <int Revision>
constexpr bool WithoutTheFour() {
  const auto& l = ad::kLists<Revision>.list;
  int present = 0;
  // Rows count from 1, so the loop has to include kGroupCount itself.
  for (int row = 1; row <= ad::kGroupCount; ++row) present += l[row].present;
  // The count alone would not tell which groups are left out, so the four are tested by name as
  // well.
  return present == 99 && !l[ad::G_adbook].present && !l[ad::G_addebug].present &&
         !l[ad::G_adfdctlrdb].present && !l[ad::G_adrequiredcomps].present;
}
static_assert(WithoutTheFour<181>() && WithoutTheFour<186>());
// 2530 (the calling plug-in's resource file) moves with the older list.
static_assert(ad::SlotOf<ad::G_adaddendix, 2530, ad::kMainRevision>() == 29);
static_assert(ad::SlotOf<ad::G_adaddendix, 2530, 181>() == 19);

struct Request {
  uint32_t code;
  // A copy, because the array passed in is a local of the filler and is gone once the call
  // returns.
  std::vector<uint32_t> list;
  int32_t count;
};

// A host that records fill requests, fills each table with slot k = id, and
// refuses the request numbered `failAt` (from 1).
struct FakeHost {
  // getFunctionGroup is a plain function pointer with no object behind it, so the host's state is
  // static.
  static inline std::vector<Request> requests;
  static inline int failAt = 0;
  static inline std::vector<Handle> made;

  static int32_t GetFunctionGroup(uint32_t code, ADWord*** table, const uint32_t* list, int32_t count) {
    requests.push_back({code, std::vector<uint32_t>(list, list + count), count});
    // The request is recorded before this test, so a refused one is in the list too: failAt 60
    // leaves 60 requests and 59 tables. With failAt 0 nothing is refused, as the size is at least
    // 1 here.
    if (int(requests.size()) == failAt) return -50;
    Handle h = NewHandleClear(Size(sizeof(ADWord) * size_t(count)));
    auto* words = reinterpret_cast<ADWord*>(*h);
    // Each word repeats what was asked for, so a test can read an id back from its slot, as with
    // box[6] and 201 below.
    for (int32_t k = 0; k < count; ++k) words[k] = list[k];
    made.push_back(h);
    *table = reinterpret_cast<ADWord**>(h);
    return 0;
  }

  static adsetuprec Record() {
    adsetuprec r{};
    r.getFunctionGroup = GetFunctionGroup;
    return r;
  }
};

class GlueSetup : public testing::Test {
 protected:
  void TearDown() override {
    for (Handle h : FakeHost::made) DisposeHandle(h);
  }
  bool InitRecord() {
    adsetuprec r = FakeHost::Record();
    // r may be a local, since initsetuprecord keeps a copy and not the address.
    return initsetuprecord(&r, 5, ad::kRevision, AD_SETUP_VERSION) == 0;
  }
};

TEST_F(GlueSetup, TheVersionCheckComparesEveryConstant) {
  adsetuprec r = FakeHost::Record();
  struct Row {
    int32_t major, revision;
    uint32_t version;
  } bad[] = {{4, ad::kRevision, AD_SETUP_VERSION},
             {5, ad::kRevision + 1, AD_SETUP_VERSION},
             {5, ad::kRevision, AD_SETUP_VERSION ^ 1},
             {5, ad::kRevision, AD_SETUP_VERSION ^ 0x80000000u}};
  // Each row spoils just one of the three values, so a comparison left out of initsetuprecord
  // shows up. The pointer has to stay null, as a refused record must not be kept.
  for (const Row& b : bad) {
    EXPECT_EQ(initsetuprecord(&r, b.major, b.revision, b.version), ADERR_VERSION);
    EXPECT_EQ(adsetupptr, nullptr);
  }
  // Goes through all 32 bits, so a comparison under a mask would fail here.
  for (int bit = 0; bit < 32; ++bit) {
    SCOPED_TRACE(bit);
    EXPECT_EQ(initsetuprecord(&r, 5, ad::kRevision, AD_SETUP_VERSION ^ (1u << bit)), ADERR_VERSION);
    EXPECT_EQ(adsetupptr, nullptr);
  }
  // A longer host record: exactly the record's own size is kept.
  unsigned char longer[sizeof(adsetuprec) + 16];
  // The bytes past the record are 0xA5, as if the host's record had 16 bytes more than ours; the
  // comparison below covers our size alone.
  std::memset(longer, 0xA5, sizeof longer);
  std::memcpy(longer, &r, sizeof r);
  ASSERT_EQ(initsetuprecord(reinterpret_cast<adsetuprec*>(longer), 5, ad::kRevision, AD_SETUP_VERSION), 0);
  EXPECT_EQ(adsetupptr, &adsetupvar);
  EXPECT_EQ(std::memcmp(&adsetupvar, longer, sizeof adsetupvar), 0);
  EXPECT_EQ(AD_ACTIVATE_VERSION, ad::kRevision == 78    ? 0x804E0014u
                                 : ad::kRevision == 181 ? 0x404D0014u
                                                        : 0x40510014u);
}

TEST_F(GlueSetup, FillersAskForEveryGroupInOrderWithTheMagicWordFirst) {
  ASSERT_TRUE(InitRecord());
  ASSERT_EQ(ad::FillGroups(), 0);
  const auto& q = FakeHost::requests;
  // 99 is 103 less the four groups that the older revisions leave out.
  ASSERT_EQ(q.size(), ad::kRevision == 78 ? 103u : 99u);
  for (const Request& r : q) {
    EXPECT_EQ(r.list[0], AD_FUNCGROUP_MAGIC);
    // count includes the magic word, so a group without ids has count 1 and adbox's 74 below means
    // 73 ids.
    EXPECT_EQ(size_t(r.count), r.list.size());
    EXPECT_EQ(r.code >> 24, uint32_t('F'));
  }
  if (ad::kRevision == 78) {
    EXPECT_EQ(q[0].code, FourCC("FNCN"));
    EXPECT_EQ(q[1].code, FourCC("FAPO"));
    EXPECT_EQ(q[2].code, FourCC("FLLO"));
    EXPECT_EQ(q[5].code, FourCC("FBXU"));
    EXPECT_EQ(q[80].code, FourCC("FZKO"));  // adfdctlsld: the magic word alone
    EXPECT_EQ(q[80].count, 1);
    EXPECT_EQ(q[92].count, 1);  // admacemulation
    EXPECT_EQ(q[102].code, FourCC("FBBN"));
    auto box = reinterpret_cast<ADWord*>(*adbox_funchndl);
    EXPECT_EQ(box[0], AD_FUNCGROUP_MAGIC);
    EXPECT_EQ(box[6], 201u);
    EXPECT_EQ(box[42], 3999u);
    EXPECT_EQ(box[54], 3873u);
    EXPECT_EQ(q[5].count, 74);
  } else {
    // The first three bytes are those of FNCN and the last is the revision, 0xB5 being 181 and
    // 0xBA 186, just as N is 78. For adbox the last byte is 7 higher: U is 85, 0xBC is 188 and
    // 0xC1 is 193.
    EXPECT_EQ(q[0].code, ad::kRevision == 181 ? 0x464E43B5u : 0x464E43BAu);
    // One place earlier than in the main revision, where adbox is q[5].
    EXPECT_EQ(q[4].code, ad::kRevision == 181 ? 0x464258BCu : 0x464258C1u);  // adbox, adbook not asked for
    EXPECT_EQ(adbook_funchndl, nullptr);
    EXPECT_EQ(q[4].count, 57);
  }
}

TEST_F(GlueSetup, TheFirstFailureStopsTheSequence) {
  ASSERT_TRUE(InitRecord());
  FakeHost::failAt = 60;
  EXPECT_EQ(ad::FillGroups(), -50);
  EXPECT_EQ(FakeHost::requests.size(), 60u);
  EXPECT_NE(adanch_funchndl, nullptr);
  EXPECT_EQ(adboxbinding_funchndl, nullptr);
  EXPECT_EQ(adtiff_funchndl, nullptr);  // row 64
  // The tables of the 59 groups asked for before the failure are filled, all
  // later ones stay null.
  int asked = 0;
  // Counts requests and not rows, since groups that are not requested are skipped. At the refused
  // group asked is 60, so its own table must be null too: the host returned before writing it.
  for (int row = 1; row <= ad::kGroupCount; ++row) {
    if (!ad::kLists<ad::kRevision>.list[row].present) continue;
    ++asked;
    SCOPED_TRACE(row);
    EXPECT_EQ(*ad::TableOf(ad::GroupRow(row)) != nullptr, asked < 60);
  }
}

TEST_F(GlueSetup, NinetyNineGroupsLeaveTheLastFourNull) {
  ASSERT_TRUE(InitRecord());
  // The count covers requests: the main revision stops four short of its 103, while for the older
  // ones 99 is all there is and the limit has no effect.
  ASSERT_EQ(ad::FillGroups(99), 0);
  ASSERT_EQ(FakeHost::requests.size(), 99u);
  if (ad::kRevision == 78) {
    for (int row = 1; row <= ad::kGroupCount; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(*ad::TableOf(ad::GroupRow(row)) == nullptr, row > 99);
    }
  } else {  // all 99 of the revision
    EXPECT_NE(adproject_funchndl, nullptr);
  }
}

TEST_F(GlueSetup, AShorterSequenceLeavesTheLastTablesNull) {
  ASSERT_TRUE(InitRecord());
  ASSERT_EQ(ad::FillGroups(95), 0);
  EXPECT_EQ(FakeHost::requests.size(), 95u);
  EXPECT_EQ(adboxbinding_funchndl, nullptr);
  EXPECT_EQ(adproject_funchndl, nullptr);
  if (ad::kRevision == 78) {
    // The last of the 95 requests in the main revision, so a count that stopped one early would
    // fail here.
    EXPECT_NE(adfdctlsdr_funchndl, nullptr);  // row 95
  }
}

int32_t Language(adsetlanguagerec* r) { return r->language + r->header.code; }

TEST(GlueCallback, TypedCallbacksBecomeTheUniformForm) {
  ADCallback cb = ad::Callback<Language>();
  // The callback adds 4 from the record to the code in its header, which is 6, and gets 10; both
  // parts must come through the uniform form.
  adsetlanguagerec rec{{ADCB_SETLANGUAGE, 0}, 4};
  EXPECT_EQ(cb(&rec), 10);
  EXPECT_EQ(ADCB_TAKEDOWN, 3);
  EXPECT_EQ(ADCB_BYTESWAPPRINTSTYLE, 1045);
}

// The registration table's codes, the list kept in ascending order.
TEST(GlueCallback, CodesAreNamedOnceInAscendingOrder) {
  EXPECT_EQ(ADCB_PICTURESETBOUNDINGBOX, 990);
  const int32_t codes[] = {
#define AD_CALLBACK(code, name) code,
#include "glue/Callbacks.def"
#undef AD_CALLBACK
  };
  // Strictly less, so a code listed twice fails as well as one out of order.
  for (size_t i = 1; i < std::size(codes); ++i) EXPECT_LT(codes[i - 1], codes[i]) << "entry " << i;
}

}  // namespace
