// The colour plug-in's host routines: their host calls and results.
#include "CmTestKit.h"
#include "colormatch/Globals.h"
#include "colormatch/HostRoutines.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "vfhost/HostFn.h"

namespace {

using cmtest::Names;
using cmtest::P;

// Each test starts with the plug-in running and no document; a test that needs one calls Open().
class HostRoutines : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
  }
  vfhost::Layout& Open() {
    vfhost::Project& p = model().newProject("Project");
    vfhost::Layout& l = model().newLayout(p, "Layout");
    model().makeCurrent(&l);
    return l;
  }
};

TEST_F(HostRoutines, VerydirtyMarksTheDocumentAtLevelThree) {
  vfhost::Layout& l = Open();
  // Taken after Open(), so the names compared below are those of verydirty() alone.
  size_t mark = log().mark();
  verydirty();
  EXPECT_EQ(log().names(mark), (Names{"addoc 507", "addoc 4677", "addoc 493"}));
  EXPECT_EQ(l.changes, std::vector<int16_t>{3});
}

// Answers 1 only for a positive document number, so a 1 shows that the current document's number
// arrived here.
uint8_t IsWeb(int16_t docNumber) { return uint8_t(docNumber > 0 ? 1 : 0); }

TEST_F(HostRoutines, WebIsCreatingWebDoc) {
  EXPECT_EQ(WebIsCreatingWebDoc(nullptr), int32_t(0x56000410));
  // Neither 0 nor 1, so the first 0 read back must have been written by the routine.
  uint8_t answer = 9;
  // No document: no, without asking the web tools.
  gIsWebToolsPresent = 1;
  std::vector<ADWord> words(40, 0);
  // Only word 28 of the table is filled; the routine has to fetch its function from that slot.
  words[28] = reinterpret_cast<ADWord>(&IsWeb);
  Handle table = nullptr;
  PtrToHand(words.data(), &table, Size(words.size() * sizeof(ADWord)));
  gWebFunc1Hndl = reinterpret_cast<ADWord**>(table);
  EXPECT_EQ(WebIsCreatingWebDoc(&answer), 0);
  EXPECT_EQ(answer, 0);
  Open();
  EXPECT_EQ(WebIsCreatingWebDoc(&answer), 0);
  EXPECT_EQ(answer, 1);
  // The layout is still open here, so the last 0 comes from the absent web tools. The global is
  // cleared before its handle is disposed, leaving no dangling pointer.
  gIsWebToolsPresent = 0;
  gWebFunc1Hndl = nullptr;
  DisposeHandle(table);
  EXPECT_EQ(WebIsCreatingWebDoc(&answer), 0);
  EXPECT_EQ(answer, 0);
}

TEST_F(HostRoutines, DuplicateFileHFSReleasesBothReferences) {
  cmtest::WriteFile(disk() + "/Documents/a.icc", "profile bytes");
  FSSpec docs{};
  ASSERT_EQ(FSMakeFSSpec(0, 0, P("VFDisk:Documents:"), &docs), 0);
  int32_t dir = 0;
  {
    // The spec holds the parent's ID and the folder's name; the catalogue call replaces ioDrDirID
    // with the folder's own ID, which the copy needs.
    CInfoPBRec pb{};
    pb.dirInfo.ioVRefNum = docs.vRefNum;
    pb.dirInfo.ioDrDirID = docs.parID;
    pb.dirInfo.ioNamePtr = docs.name;
    ASSERT_EQ(PBGetCatInfoSync(&pb), 0);
    dir = pb.dirInfo.ioDrDirID;
  }
  size_t mark = log().mark();
  EXPECT_EQ(DuplicateFileHFS(docs.vRefNum, dir, P("a.icc"), docs.vRefNum, dir, P("b.icc"), 0, 0, 0), 0);
  EXPECT_EQ(log().names(mark), (Names{"adnumstr 1097", "adnumstr 1097", "adfile 4983", "adfile 4983", "adfile 4008",
                                      "adutility 4868", "adfile 4985", "adfile 4985"}));
  EXPECT_EQ(cmtest::ReadFile(disk() + "/Documents/b.icc"), "profile bytes");
  // The second reference cannot be made: -108, the first still released.
  static int made = 0;
  // Static because the captureless handler must reach it; reset so a repeated run counts from
  // zero.
  made = 0;
  vfhost::host().override<ad::G_adfile, 4983>(
      [](int16_t, int32_t, const uint8_t*, int32_t, uint8_t, uint8_t, int32_t* ref) -> int32_t {
        if (++made == 2) return -108;
        *ref = 4242;
        return 0;
      });
  // Accepts only the reference handed out by the first call, 4242.
  vfhost::host().override<ad::G_adfile, 4985>([](int32_t ref) -> int32_t { return ref == 4242 ? 0 : -50; });
  mark = log().mark();
  EXPECT_EQ(DuplicateFileHFS(docs.vRefNum, dir, P("a.icc"), docs.vRefNum, dir, P("c.icc"), 0, 0, 0), -108);
  Names calls = log().names(mark);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "adfile 4985"), 1);
  // The failure must come before 4008, which the successful run reached.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "adfile 4008"), 0);
}

}  // namespace
