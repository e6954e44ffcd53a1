// Project pools through the host's project callbacks: made on open and on
// first request, stored at a save and kept out of the file as an address,
// freed on close, rebuilt from an unknown key; older slugs converted; the
// byte swap of callback 121 (bytes against Python's struct).
#include <cstdio>
#include <cstring>

#include "XRefKit.h"
#include "glue/Records/Project.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/GlobalXRefPool.h"

namespace {

using vfhost::host;
using xmltest::BE32;
using xmltest::Block;
using xmltest::OldRef;
using xmltest::Pack;
using xmltest::PathOf;

using Slugs = std::map<uint32_t, std::string>;

class ProjectPools : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    ASSERT_TRUE(GlobalXRefPool::thisOne);
  }
  Slugs& ProjectSlugs(int32_t project) { return *model().slugs(model().project(project)->slugs); }
  Slugs& LayoutSlugs(int32_t project) {
    return *model().slugs(model().layoutByRef(model().project(project)->layouts.front())->slugs);
  }
  std::string File(const char* name) { return disk() + "/Documents/" + name; }
  XRef* GlobalRefOf(XRefPool* pool) { return GlobalXRefPool::thisOne->XRefFromVuuid(pool->GetSelf()->GetVuuid()); }
  static std::string Header(const std::string& slug) { return slug.substr(0, 4); }
};

TEST_F(ProjectPools, OwnReferenceAndItsPathAcrossSaves) {
  int32_t project = 0;
  ASSERT_EQ(host().createProject("P1", &project), 0);
  XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool, GlobalXRefPool::GetXRefPoolPointerFromFolianProj(project));
  XRef* self = pool->GetSelf();
  EXPECT_EQ(self->GetType(), kXRefProject);
  EXPECT_EQ(self->GetValid(), 1);
  EXPECT_EQ(self->GetData(), project);
  EXPECT_EQ(PathOf(self), "");  // never saved
  ASSERT_TRUE(GlobalRefOf(pool));
  EXPECT_EQ(pool->GetExternalReferenceCount(), 0);

  // A copy keeps the path; the first real save gives the file's.
  ASSERT_EQ(host().saveProject(project, 67, 1, File("Copy")), 0);
  EXPECT_EQ(PathOf(pool->GetSelf()), "");
  ASSERT_EQ(host().saveProject(project, 67, 0, File("P1")), 0);
  EXPECT_EQ(PathOf(pool->GetSelf()), "VFDisk:Documents:P1");
  EXPECT_EQ(PathOf(GlobalRefOf(pool)), "VFDisk:Documents:P1");

  // The stored pool: version 3, its own reference then the long 0.
  ProjectSlug slug(project, MYADID, kXrefPoolSlugVersCur);
  ASSERT_EQ(slug.Read(), 0);
  EXPECT_EQ(slug.GetVersion(), 3);
  KorlanStream in(slug.GetData(), 0);
  XRefPool back;
  back.Deserialize(in);
  EXPECT_TRUE(back.GetSelf()->GetVuuid() == pool->GetSelf()->GetVuuid());
  EXPECT_EQ(back.GetExternalReferenceCount(), 0);
  const std::string bytes(*slug.GetData(), size_t(slug.GetDataSize()));
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
}

// What a later handler of 950 and 951 sees of the pointer slug.
std::vector<bool> gPointerSeen;
int32_t SeePointer(void* record) {
  const int32_t project = static_cast<adProjectSavePrepRec*>(record)->project;
  auto& slugs = *vfhost::model().slugs(vfhost::model().project(project)->slugs);
  gPointerSeen.push_back(slugs.count(kXRefPoolPointerSlugID) != 0);
  return 0;
}

TEST_F(ProjectPools, SavingKeepsThePointerOutOfTheFile) {
  host().addFake(FourCC("TSPY")).on(ADCB_PROJECTSAVEPREP, SeePointer, AD_MODE_ACTIVE, 300)
      .on(ADCB_PROJECTSAVECOMPLETE, SeePointer, AD_MODE_ACTIVE, 300);
  int32_t project = 0;
  ASSERT_EQ(host().createProject("P2", &project), 0);
  ASSERT_TRUE(GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1));
  const std::string pointer = ProjectSlugs(project).at(kXRefPoolPointerSlugID);
  gPointerSeen.clear();
  ASSERT_EQ(host().saveProject(project, 67, 0, File("P2")), 0);
  EXPECT_EQ(gPointerSeen, (std::vector<bool>{false, true}));
  EXPECT_EQ(ProjectSlugs(project).at(kXRefPoolPointerSlugID), pointer);

  // Kind 66 touches neither slug.
  const Slugs before = ProjectSlugs(project);
  gPointerSeen.clear();
  ASSERT_EQ(host().saveProject(project, 66, 0, File("P2old")), 0);
  EXPECT_EQ(gPointerSeen, (std::vector<bool>{true, true}));
  EXPECT_EQ(ProjectSlugs(project), before);

  // Saved, closed and opened again: the slugs byte for byte, the pointer
  // slug aside (a new key for a new pool).
  LayoutSlugs(project)[0x41424344] = std::string("\0\1\2layout", 9);
  ProjectSlugs(project)[0x45464748] = "project";
  ASSERT_EQ(host().saveProject(project, 67, 0, File("P2")), 0);
  Slugs saved = ProjectSlugs(project);
  saved.erase(kXRefPoolPointerSlugID);
  const Slugs savedLayout = LayoutSlugs(project);
  ASSERT_EQ(host().closeProject(project), 0);
  int32_t again = 0;
  ASSERT_EQ(host().openProject(File("P2"), &again), 0);
  Slugs opened = ProjectSlugs(again);
  ASSERT_TRUE(opened.count(kXRefPoolPointerSlugID));
  EXPECT_NE(opened.at(kXRefPoolPointerSlugID), pointer);
  opened.erase(kXRefPoolPointerSlugID);
  EXPECT_EQ(opened, saved);
  EXPECT_EQ(LayoutSlugs(again), savedLayout);
}

TEST_F(ProjectPools, ClosingMarksTheReferenceInvalidAndFreesThePool) {
  int32_t project = 0;
  ASSERT_EQ(host().createProject("P3", &project), 0);
  XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  ASSERT_TRUE(pool);
  pool->RegisterExternal(XRef(VuuId()));  // something for the leak check to find
  const VuuId id = pool->GetSelf()->GetVuuid();
  const long count = GlobalXRefPool::thisOne->GetExternalReferenceCount();
  ASSERT_EQ(host().closeProject(project), 0);
  XRef* mine = GlobalXRefPool::thisOne->XRefFromVuuid(id);
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->GetValid(), 0);
  EXPECT_EQ(GlobalXRefPool::thisOne->GetExternalReferenceCount(), count);  // never removed
  EXPECT_FALSE(ProjectSlugs(project).count(kXRefPoolPointerSlugID));
}

TEST_F(ProjectPools, UnknownKeyRebuildsThePool) {
  int32_t project = 0;
  ASSERT_EQ(host().createProject("P4", &project), 0);
  ProjectSlugs(project)[kXRefPoolPointerSlugID] = BE32(0x7FFF0000);
  XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  ASSERT_TRUE(pool);
  EXPECT_NE(ProjectSlugs(project).at(kXRefPoolPointerSlugID), BE32(0x7FFF0000));
  EXPECT_EQ(pool, GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1));
  EXPECT_EQ(pool->GetSelf()->GetData(), project);
}

TEST_F(ProjectPools, NoPoolForTheClipboardOrALibrary) {
  int32_t project = 0;
  ASSERT_EQ(host().createProject("P5", &project), 0);
  vfhost::Layout* layout = model().layoutByRef(model().project(project)->layouts.front());
  layout->library = true;
  EXPECT_EQ(GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1), nullptr);
  layout->library = false;
  model().makeCurrent(model().layoutByNumber(25));
  EXPECT_EQ(GlobalXRefPool::GetXRefPoolPointerFromFolianProj(project), nullptr);
  EXPECT_FALSE(ProjectSlugs(project).count(kXRefPoolPointerSlugID));
}

TEST_F(ProjectPools, OlderSlugsAreConvertedAndSavedAsVersion3) {
  const std::string own = OldRef(1, kXRefProject, 3, "Own"), ext = OldRef(2, kXRefWorkspace, 0, "w.xml");
  const std::string body2 = Block(BE32(2)) + Block(own) + Block(ext);
  struct Row {
    const char* what;
    bool inLayout;  // an older document kept the pool in the layout
    std::string slug;
  } rows[] = {
      {"project slug of version 2", false, std::string("\1\1\0\2", 4) + body2},
      {"document slug of version 2", true, std::string("\1\1\0\2", 4) + body2},
      {"document slug of version 1", true, std::string("\1\1\0\1", 4) + Block("skip") + body2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int32_t project = 0;
    ASSERT_EQ(host().createProject(r.what, &project), 0);
    (r.inLayout ? LayoutSlugs(project) : ProjectSlugs(project))[MYADID] = r.slug;
    // The older format (66) moves a document's slug into the project.
    ASSERT_EQ(host().saveProject(project, r.inLayout ? 66 : 67, 0, File("Old")), 0);
    ASSERT_EQ(host().closeProject(project), 0);
    int32_t opened = 0;
    ASSERT_EQ(host().openProject(File("Old"), &opened), 0);
    XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(opened);
    ASSERT_TRUE(pool);
    const uint32_t words[5] = {1, 0x11112222, 0x33334444, 0x55556666, 7};
    EXPECT_TRUE(pool->GetSelf()->GetVuuid() == VuuId(words));
    ASSERT_EQ(pool->GetExternalReferenceCount(), 1);
    EXPECT_EQ(PathOf(pool->XRefFromIndex(0)), "w.xml");
    EXPECT_EQ(pool->GetSelf()->GetData(), opened);
    EXPECT_EQ(PathOf(pool->GetSelf()), "VFDisk:Documents:Old");
    EXPECT_EQ(Header(ProjectSlugs(opened).at(MYADID)), std::string(r.inLayout ? "\1\1\0\3" : "\1\1\0\2", 4));
    ASSERT_EQ(host().saveProject(opened, 67, 0, File("New")), 0);
    EXPECT_EQ(Header(ProjectSlugs(opened).at(MYADID)), std::string("\1\1\0\3", 4));
    if (r.inLayout) {
      EXPECT_EQ(LayoutSlugs(opened).at(MYADID), r.slug);  // the document's own stays
    }
    ASSERT_EQ(host().closeProject(opened), 0);
  }
}

TEST_F(ProjectPools, RevertReadsThePoolAgain) {
  int32_t project = 0;
  ASSERT_EQ(host().createProject("P6", &project), 0);
  XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  ASSERT_TRUE(pool);
  const VuuId id = pool->GetSelf()->GetVuuid();
  ASSERT_EQ(host().saveProject(project, 67, 0, File("P6")), 0);
  pool->RegisterExternal(XRef(VuuId()));
  ASSERT_EQ(host().revert(project, ADCB_FILEOP45), 0);
  XRefPool* again = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->GetSelf()->GetVuuid() == id);
  EXPECT_EQ(again->GetExternalReferenceCount(), 0);  // the unsaved reference is gone
  EXPECT_EQ(host().revert(project, ADCB_FILEOP64), 0);
  EXPECT_EQ(GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1), again);
}

TEST_F(ProjectPools, ByteSwapOfOlderPoolSlugs) {
  // A version-2 pool slug from the little-endian side: block 0 (4, the
  // count 1), one reference block (its UUID, valid, type, the string
  // record "W W B B W #LW", data).
  const std::string values =
      "4,1,45,0x01020304,0x0506,0x0708,9,10,11,12,13,14,15,16,0x11121314,1,0x0304,14,2,126,0,0,1,1,0x6100,"
      "0x21222324";
  const std::string fields = "IIIIHHBB6BIBHIHHBBHIHI";
  std::string little = std::string("\0\1\2\0", 4) + Pack("<" + fields, values);
  const std::string big = std::string("\1\1\0\2", 4) + Pack(">" + fields, values);
  ASSERT_EQ(little.size(), 4u + 57u);
  adslugbyteswaprec r{{ADCB_SLUGBYTESWAP, 0}, int32_t(little.size()), MYADID, little.data()};
  EXPECT_EQ(fire(ADCB_SLUGBYTESWAP, &r), 0);
  EXPECT_EQ(little, big);

  // Version 3 bodies read the same everywhere; other slugs are not ours.
  for (uint32_t id : {MYADID, 0x41424344u}) {
    std::string v3 = std::string("\0\1\3\0", 4) + Pack("<II", "1,2");
    const std::string before = v3;
    adslugbyteswaprec r3{{ADCB_SLUGBYTESWAP, 0}, int32_t(v3.size()), id, v3.data()};
    EXPECT_EQ(fire(ADCB_SLUGBYTESWAP, &r3), 0);
    EXPECT_EQ(v3, before);
  }
}


// A host that ends its plug-ins from its own exit (after the plug-in's
// statics are gone) finds the registry's project pools still there: they
// live as long as the registry, not as a static of their own.
TEST_F(ProjectPools, AHostEndingThePlugInAtExitReadsNoFreedTable) {
  EXPECT_EXIT(
      {
        std::atexit([] { host().quit(); });  // before the plug-in makes anything lasting
        int32_t project = 0;
        if (host().createProject("P1", &project) != 0) std::_Exit(3);
        if (!GlobalXRefPool::GetXRefPoolPointerFromFolianProj(project)) std::_Exit(4);
        int32_t second = 0;
        host().createProject("P2", &second);
        GlobalXRefPool::GetXRefPoolPointerFromFolianProj(second);
        std::fflush(nullptr);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
