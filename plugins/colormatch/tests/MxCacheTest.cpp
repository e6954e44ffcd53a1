// The transform cache with recording engines: most recently used first,
// eviction by the engine that built an entry, profiles open only while a
// transform is built, de-caching and the embedded profile.
#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "carbonlite/Quickdraw.h"
#include "colormatch/Display.h"
#include "colormatch/Engine.h"
#include "colormatch/Profiles.h"
#include "glue/HostFunctions.h"
#include "vfhost/HostFn.h"

namespace {

using cmtest::Names;

// Two engines whose operations record their calls ("K" for engine 0, "C"
// for engine 1) and hand out numbered references.
Names gCalls;
// References and transforms of both engines are drawn from this one counter, so a number in gCalls
// stands for one object. SetUp does not restart it: a test that spells out 100, 101 or 102 counts
// on being the first in its process to draw numbers.
int32_t gNext = 100;
bool gFailBuild = false;
// The profile id that newx1 refuses to open. Zero refuses none, since the id walks in this fixture
// take 0 as their end.
uint16_t gFailOpen = 0;

// The engine number is a template argument so that the operations can be plain static functions,
// which is what the function pointers of an implementationrec need.
template <int16_t E>
struct Recording {
  static std::string N() { return E == 0 ? "K" : "C"; }
  static int32_t init() {
    gCalls.push_back(N() + " init");
    gActiveCMM = E;
    return 1;
  }
  static int32_t deinit() {
    gCalls.push_back(N() + " deinit");
    gActiveCMM = kNoEngine;
    return 1;
  }
  // A refused open returns before it is recorded and before a number is drawn, so it leaves no
  // trace in gCalls.
  static int32_t newx1(uint16_t id) {
    if (id == gFailOpen) return 0;
    gCalls.push_back(N() + " newx1 " + std::to_string(id) + " -> " + std::to_string(gNext));
    return gNext++;
  }
  static int32_t disposex1(int32_t ref) {
    gCalls.push_back(N() + " disposex1 " + std::to_string(ref));
    return 1;
  }
  // Writes the references in chain order, then the intent: two profiles opened as 100 and 101 with
  // intent 1 give "C newmx 100 101 i1 -> 102". A failed build is recorded with 0 and draws no
  // number.
  static int32_t newmx(int32_t count, const int32_t* refs, int32_t intent) {
    std::string s = N() + " newmx";
    for (int32_t k = 0; k < count; ++k) s += " " + std::to_string(refs[k]);
    s += " i" + std::to_string(intent);
    if (gFailBuild) {
      gCalls.push_back(s + " -> 0");
      return 0;
    }
    gCalls.push_back(s + " -> " + std::to_string(gNext));
    return gNext++;
  }
  static int32_t disposemx(int32_t mx) {
    gCalls.push_back(N() + " disposemx " + std::to_string(mx));
    return 1;
  }
  static implementationrec Rec() { return {init, deinit, newx1, disposex1, newmx, disposemx, nullptr, nullptr}; }
};

class MxCache : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
    const std::string folder = Folder("Profiles", &hfs_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"}) std::filesystem::copy_file(cmtest::kGsIcc + f, folder + "/" + f);
    cl::test::SetColorSyncFolders({hfs_});
    ASSERT_NE(icc_push(true), nullptr);
    icc_scanforprofiles(0);
    rgb_ = icc_getfirstprofilebytype(FourCC("mntr"), 0);
    cmyk_ = icc_getfirstprofilebytype(FourCC("prtr"), 0);
    ASSERT_TRUE(rgb_ && cmyk_);
    // Both slots are replaced, because the cache switches engines by itself when an entry belongs
    // to the one not installed.
    gEngineTable[0] = Recording<0>::Rec();
    gEngineTable[1] = Recording<1>::Rec();
    implementationrec c{};
    GetImplementation(&c, kColorSyncEngine);
    SetGlobalImplementation(&c);
    // Cleared last, so that whatever installing the engine recorded does not count in a test.
    gCalls.clear();
  }
  void TearDown() override {
    // The cache goes first, while the recording engines are still in place, because disposing an
    // entry calls the engine that built it.
    icc_dumpmxcache();
    icc_setembeddedprofile(nullptr);
    SetGlobalImplementation(nullptr);
    cl::test::SetColorSyncFolders({});
    CmTest::TearDown();
  }
  int32_t Get(std::vector<uint16_t> ids, uint32_t intent = 1, int32_t engine = kColorSyncEngine) {
    return icc_getmxid(int32_t(ids.size()), ids.data(), intent, engine);
  }
  // Gives -1 while no cache handle exists, which keeps that apart from an existing but empty cache
  // (0).
  int32_t Entries() { return mxhndl ? reinterpret_cast<mxcachehdr*>(*mxhndl)->count : -1; }
  // The entries lie directly behind the header in the same handle, most recent at 0. The index is
  // not checked, so k must be below Entries().
  mxcacheentryrec Entry(int k) { return reinterpret_cast<mxcacheentryrec*>(*mxhndl + sizeof(mxcachehdr))[k]; }
  bool AllClosed() {
    for (uint16_t id = icc_getfirstprofile(); id; id = icc_getnextprofile(id)) {
      iccinforec r{};
      icc_getprofileinfo(id, &r);
      if (r.openRef) return false;
    }
    return true;
  }
  std::string hfs_;
  uint16_t rgb_ = 0, cmyk_ = 0;
};

TEST_F(MxCache, BuildsOncePerChainMostRecentFirstAndEvictsTheLeastRecent) {
  const std::string r = std::to_string(rgb_), c = std::to_string(cmyk_);
  const int32_t a = Get({rgb_, cmyk_});
  EXPECT_EQ(gCalls, (Names{"C newx1 " + r + " -> 100", "C newx1 " + c + " -> 101", "C newmx 100 101 i1 -> 102",
                           "C disposex1 100", "C disposex1 101"}));
  EXPECT_EQ(a, 102);
  EXPECT_TRUE(AllClosed());
  EXPECT_EQ(Get({rgb_, cmyk_}), a);  // cached: no call
  EXPECT_EQ(gCalls.size(), 5u);
  // The order of the ids is part of the key: the same two profiles reversed make a second entry.
  const int32_t b = Get({cmyk_, rgb_});
  const int32_t c3 = Get({rgb_, 0xFFF0, cmyk_}, 2);
  EXPECT_EQ(Entries(), 3);
  EXPECT_EQ(Entry(0).mxid, c3);
  EXPECT_EQ(Entry(0).count, 3);
  EXPECT_EQ(Entry(2).mxid, a);
  // The oldest is first again after its use, without a build.
  gCalls.clear();
  // With three entries the order was c3, b, a. This hit moves a to the front, giving a, c3, b, so
  // b is the next to go; after d is built the order is d, a, c3.
  EXPECT_EQ(Get({rgb_, cmyk_}), a);
  EXPECT_EQ(gCalls, Names{});
  EXPECT_EQ(Entry(0).mxid, a);
  EXPECT_EQ(Entry(1).mxid, c3);
  EXPECT_EQ(Entry(2).mxid, b);
  // A fourth chain evicts the least recently used (b).
  const int32_t d = Get({0xFFF1, rgb_});
  // The transform d took the number right after the last profile reference, hence d - 1. Its
  // closing is the last call of all, so the eviction has happened by then.
  EXPECT_EQ(gCalls.back(), "C disposex1 " + std::to_string(d - 1));
  EXPECT_NE(std::find(gCalls.begin(), gCalls.end(), "C disposemx " + std::to_string(b)), gCalls.end());
  EXPECT_EQ(Entries(), 3);
  EXPECT_EQ(Entry(0).mxid, d);
  EXPECT_EQ(Entry(2).mxid, c3);
  // Counts the four chains built, neither lowered by the eviction nor raised by the two hits.
  EXPECT_EQ(reinterpret_cast<mxcachehdr*>(*mxhndl)->insertions, 4);
  // Another intent is another entry.
  gCalls.clear();
  EXPECT_NE(Get({0xFFF1, rgb_}, 3), d);
  EXPECT_FALSE(gCalls.empty());
}

TEST_F(MxCache, AnotherEngineBuildsItsOwnAndDisposesItsOwn) {
  const int32_t k = Get({rgb_, cmyk_}, 1, kKodakEngine);
  const int32_t c = Get({rgb_, cmyk_}, 1, kColorSyncEngine);
  EXPECT_NE(k, c);
  EXPECT_EQ(Entries(), 2);
  // The third entry fills the cache and leaves the one of engine 0 at the end, where the next
  // build evicts it.
  Get({cmyk_, rgb_});
  gCalls.clear();
  Get({0xFFF0, rgb_});  // evicts the entry of engine 0 while engine 1 is installed
  const std::string mx = std::to_string(k);
  Names expected = {"C deinit", "K init", "K disposemx " + mx, "K deinit", "C init"};
  Names got;
  // Searching for "init" finds "deinit" as well, so this keeps the engine switches and transform
  // disposals and drops the opening, building and closing of profiles.
  for (const std::string& s : gCalls)
    if (s.find("init") != std::string::npos || s.find("disposemx") != std::string::npos) got.push_back(s);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(gActiveCMM, kColorSyncEngine);
  // De-caching everything disposes each with its own engine.
  gCalls.clear();
  icc_dumpmxcache();
  EXPECT_EQ(Entries(), 0);
  for (const std::string& s : gCalls) EXPECT_EQ(s.rfind("C ", 0), 0u) << s;
}

TEST_F(MxCache, ProfilesAreClosedAfterEveryBuild) {
  gFailBuild = true;
  EXPECT_EQ(Get({rgb_, cmyk_}), 0);
  EXPECT_EQ(Entries(), 0);
  EXPECT_TRUE(AllClosed());
  // References 100 and 101 were both handed out before newmx failed, and the second is still
  // closed.
  EXPECT_EQ(gCalls.back(), "C disposex1 101");
  gFailBuild = false;
  gCalls.clear();
  gFailOpen = cmyk_;
  EXPECT_EQ(Get({rgb_, cmyk_, 0xFFF0}), 0);
  // The failed newmx drew no number, so this run starts at 102. The second profile is refused, the
  // third is not tried, and the one already open is closed.
  EXPECT_EQ(gCalls, (Names{"C newx1 " + std::to_string(rgb_) + " -> 102", "C disposex1 102"}));  // stops at the failure
  EXPECT_TRUE(AllClosed());
  gFailOpen = 0;
  // Without a database no transform is built.
  vfhost::host().override<ad::G_adfiledb, 697>([](OSType) -> Handle { return nullptr; });
  gCalls.clear();
  EXPECT_EQ(Get({rgb_, cmyk_}), 0);
  EXPECT_EQ(gCalls, Names{});
}

TEST_F(MxCache, DecachingAProfileAndTheEmbeddedProfile) {
  const int32_t a = Get({rgb_, cmyk_});
  Get({0xFFF2, cmyk_});
  const int32_t c = Get({0xFFF0, 0xFFF1});
  gCalls.clear();
  EXPECT_EQ(icc_decacheprofile(rgb_), 0);
  EXPECT_EQ(gCalls, (Names{"C disposemx " + std::to_string(a)}));
  // Of the three chains just the first names rgb_; the other two stay in their order.
  EXPECT_EQ(Entries(), 2);
  EXPECT_EQ(Entry(0).mxid, c);
  // A new embedded profile frees the old one and drops what used it.
  EXPECT_EQ(icc_getembeddedprofileid(), 0);
  Handle first = NewHandleClear(10), second = NewHandleClear(20);
  icc_setembeddedprofile(first);
  EXPECT_EQ(icc_getembeddedprofileid(), 0xFFF2);
  icc_setembeddedprofile(first);  // the same handle: nothing
  EXPECT_EQ(icc_getembeddedprofile(), first);
  // The size is still 10, so setting the same handle again did not free it as an old profile.
  EXPECT_EQ(GetHandleSize(first), 10);
  EXPECT_EQ(Entries(), 1);  // the 0xFFF2 chain went with the first set
  icc_setembeddedprofile(second);
  EXPECT_EQ(icc_getembeddedprofile(), second);
  EXPECT_EQ(Entries(), 1);
  // This chain names 0xFFF0 and 0xFFF1, not 0xFFF2, and so outlives both changes of the embedded
  // profile.
  EXPECT_EQ(Entry(0).mxid, c);
}

TEST_F(MxCache, TheBusyCursor) {
  const int before = cl::test::CursorSets();
  size_t mark = log().mark();
  setenginebusy(true);
  EXPECT_EQ(cl::test::CursorSets(), before + 1);
  EXPECT_EQ(cl::test::CurrentCursor().hotSpot.h, 8);
  setenginebusy(false);
  // The mark was taken before both calls, so this one entry also shows that setting the busy
  // cursor logged nothing.
  EXPECT_EQ(log().names(mark), (Names{"adcursor 427"}));
}

}  // namespace
