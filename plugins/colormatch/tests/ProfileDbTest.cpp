// The profile database 'ICCP' in the host's keeping: seeding the folders
// from ColorSync, scans that add and delete, iteration and lookups, pushed
// levels kept or discarded, and a second run of the host.
#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "colormatch/Profiles.h"
#include "glue/HostFunctions.h"
#include "vfhost/FileDatabases.h"

namespace {

using cmtest::P;
using cmtest::S;

// Id 0 ends the walk. The limit of 100 stops the loop if icc_getnextprofile ever led back to an
// earlier id, so a broken chain fails a size check instead of hanging the test.
std::vector<uint16_t> Ids() {
  std::vector<uint16_t> ids;
  for (uint16_t id = icc_getfirstprofile(); id && ids.size() < 100; id = icc_getnextprofile(id)) ids.push_back(id);
  return ids;
}
// The call is limited to 128 while the buffer holds 256 bytes, so the Pascal string fits. If the
// call fails, the test is marked failed but still goes on with whatever the zeroed buffer holds.
std::string Description(uint16_t id) {
  uint8_t text[256] = {0};
  EXPECT_TRUE(icc_getprofiledescription(id, 128, text));
  return S(text);
}
// The description an installed profile's 'desc' tag holds.
std::string DescOf(const std::string& file) {
  const cmtest::Bytes b = cmtest::ReadFile(file);
  // The tag count is big-endian at byte 128, and 12-byte entries (signature, offset, size) follow
  // from 132. Each byte goes through uint8_t because a plain char may be signed: 0x80 would
  // otherwise widen to 0xFFFFFF80 and overwrite the higher bytes.
  const uint32_t n = uint32_t(uint8_t(b[128])) << 24 | uint8_t(b[129]) << 16 | uint8_t(b[130]) << 8 | uint8_t(b[131]);
  for (uint32_t k = 0; k < n; ++k) {
    const char* t = b.data() + 132 + 12 * k;
    if (std::memcmp(t, "desc", 4)) continue;
    auto be = [](const char* p) {
      return uint32_t(uint8_t(p[0])) << 24 | uint8_t(p[1]) << 16 | uint8_t(p[2]) << 8 | uint8_t(p[3]);
    };
    const uint32_t at = be(t + 4);
    // The tag starts with its type and four reserved bytes, so the count is at 8 and the text at
    // 12. The count includes the closing NUL: a stored 8 gives 7 characters. Nothing is
    // bounds-checked here, so the file must be a well-formed profile.
    return std::string(b.data() + at + 12, be(b.data() + at + 8) - 1);
  }
  return {};
}

class ProfileDb : public cmtest::CmTest {
 protected:
  // No database is pushed here. Each test calls icc_push itself, after the ColorSync folder is
  // filled and announced, because the push with true seeds from that folder list.
  void SetUp() override {
    CmTest::SetUp();
    Start();
    folder_ = Folder("ColorSync", &hfs_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc", "ps_cmyk.icc"})
      std::filesystem::copy_file(cmtest::kGsIcc + f, folder_ + "/" + f);
    cmtest::WriteFile(folder_ + "/notes.txt", "not a profile");
    cl::test::SetColorSyncFolders({hfs_});
  }
  void TearDown() override {
    // The folder list is set through a free function, not held by the fixture, so it is emptied
    // here to keep a later test from seeing this test's folder.
    cl::test::SetColorSyncFolders({});
    CmTest::TearDown();
  }
  // The description is read from the source file, not from the copy in folder_, so the lookup can
  // still be made after the copy is removed. It gives 0 when no profile has that description.
  uint16_t IdOf(const std::string& file) { return icc_findprofilebydescription(P(DescOf(cmtest::kGsIcc + file))); }
  std::string folder_, hfs_;
};

TEST_F(ProfileDb, IterationStartsWithThePseudoProfiles) {
  EXPECT_EQ(Ids(), (std::vector<uint16_t>{0xFFF0, 0xFFF1, 0xFFF2}));  // no database
  EXPECT_EQ(icc_getnextprofile(0), 0);
  iccinforec rec{};
  // Without a database an ordinary id is refused. With one pushed, the call succeeds even for an
  // id without a record; see ScansFollowTheFolder.
  EXPECT_FALSE(icc_getprofileinfo(1, &rec));
  const struct {
    uint16_t id;
    OSType space;
    const char* description;
  } pseudo[] = {{0xFFF0, FourCC("Lab "), "int#0"}, {0xFFF1, FourCC("XYZ "), "int#1"}, {0xFFF2, FourCC("UNKN"), "int#2"}};
  for (const auto& p : pseudo) {
    ASSERT_TRUE(icc_getprofileinfo(p.id, &rec));
    EXPECT_EQ(rec.deviceClass, FourCC("spac"));
    EXPECT_EQ(rec.colorSpace, p.space);
    EXPECT_EQ(rec.pcs, p.space);
    EXPECT_EQ(rec.flags, 1);
    EXPECT_EQ(rec.kind, 0u);
    EXPECT_EQ(Description(p.id), p.description);
  }
  // 'int#' and a digit are found without the database.
  size_t mark = log().mark();
  EXPECT_EQ(icc_findprofilebydescription(P("int#1")), 0xFFF1);
  EXPECT_EQ(icc_findprofilebydescription(P("int#3")), 0);
  // The empty log covers both lookups: 'int#3' is also refused without a call to the host.
  EXPECT_EQ(log().names(mark), cmtest::Names{});
}

TEST_F(ProfileDb, SetUpSeedsTheFoldersAndTheScanExamines) {
  Handle db = icc_push(true);
  ASSERT_NE(db, nullptr);
  // The auxiliary folder, then the ColorSync folder and its second entry.
  std::vector<std::pair<int16_t, std::string>> entries;
  // The entries are walked by number, 0 meaning the end. Kind 1 holds a path, and kind 2 here
  // holds the bare name ColorSync, which is why PathExists does not find it as a path.
  for (int32_t e = ad::adfiledb_700(db); e; e = ad::adfiledb_701(db, e)) {
    int16_t kind = 0;
    uint8_t text[256] = {0};
    ad::adfiledb_704(db, e, &kind, 256, text);
    entries.emplace_back(kind, S(text));
  }
  EXPECT_EQ(entries, (std::vector<std::pair<int16_t, std::string>>{{1, ""}, {1, hfs_}, {2, "ColorSync"}}));
  EXPECT_TRUE(PathExists(db, P(hfs_)));
  EXPECT_FALSE(PathExists(db, P("ColorSync")));  // kind 2
  EXPECT_EQ(icc_scanforprofiles(0), 0);
  // Two accepted; the version 4 profile and the text file are not there.
  const std::vector<uint16_t> ids = Ids();
  // The three pseudo-profiles are counted too: 3 + 2 accepted files = 5.
  ASSERT_EQ(ids.size(), 5u);
  const uint16_t cmyk = IdOf("default_cmyk.icc"), rgb = IdOf("srgb.icc");
  EXPECT_NE(cmyk, 0);
  EXPECT_NE(rgb, 0);
  EXPECT_EQ(Description(cmyk), DescOf(cmtest::kGsIcc + "default_cmyk.icc"));
  iccinforec rec{};
  ASSERT_TRUE(icc_getprofileinfo(cmyk, &rec));
  EXPECT_EQ(rec.status, 0);
  EXPECT_EQ(rec.deviceClass, FourCC("prtr"));
  // 1 is the included flag, 8 stands for A2B tables and 0x10 for B2A tables, together 0x19.
  EXPECT_EQ(rec.flags, 1 | 8 | 0x10);
  EXPECT_NE(rec.stamp, 0);
  EXPECT_EQ(icc_getfirstprofilebytype(FourCC("prtr"), FourCC("CMYK")), cmyk);
  EXPECT_EQ(icc_getfirstprofilebytype(FourCC("mntr"), 0), rgb);
  // A class or space of 0 matches anything, and the walk by type also covers the pseudo-profiles.
  EXPECT_EQ(icc_getfirstprofilebytype(0, FourCC("XYZ ")), 0xFFF1);
  EXPECT_EQ(icc_getnextprofilebytype(cmyk, FourCC("prtr"), 0), 0);
  EXPECT_EQ(icc_getfirstprofilebytype(FourCC("scnr"), 0), 0);
  FSSpec spec{};
  EXPECT_TRUE(icc_getprofilelocation(cmyk, &spec));
  EXPECT_EQ(cl::PosixPath(spec), folder_ + "/default_cmyk.icc");
  EXPECT_FALSE(icc_getprofilelocation(0xFFF0, &spec));
  // The spec is rewritten although the call returned false: it held default_cmyk.icc before.
  // Callers must go by the result, not by what the spec contains.
  EXPECT_EQ(cl::PosixPath(spec), folder_ + "/VarloLAB");
  // A second set-up's seeding adds no folder twice.
  initmatching(db);
  int n = 0;
  for (int32_t e = ad::adfiledb_700(db); e; e = ad::adfiledb_701(db, e)) ++n;
  EXPECT_EQ(n, 3);
  DeleteProfilePaths();
  // Exactly one entry survives the deletion: a first one exists, but nothing follows it.
  EXPECT_EQ(ad::adfiledb_701(db, ad::adfiledb_700(db)), 0);
  EXPECT_NE(ad::adfiledb_700(db), 0);
}

TEST_F(ProfileDb, ScansFollowTheFolder) {
  icc_push(true);
  icc_scanforprofiles(0);
  ASSERT_EQ(Ids().size(), 5u);
  // An added profile appears; a copy of one already there (same
  // description) is handed back and discarded.
  std::filesystem::copy_file(cmtest::kGsIcc + "lab.icc", folder_ + "/lab.icc");
  std::filesystem::copy_file(cmtest::kGsIcc + "srgb.icc", folder_ + "/srgb copy.icc");
  icc_scanforprofiles(0);
  // 5 + lab.icc = 6. The sRGB copy does not make it 7, because descriptions identify profiles.
  EXPECT_EQ(Ids().size(), 6u);
  const uint16_t lab = IdOf("lab.icc");
  EXPECT_NE(lab, 0);
  // A removed one is deleted from the storage.
  const uint16_t rgb = IdOf("srgb.icc");
  std::filesystem::remove(folder_ + "/srgb.icc");
  // Both files have to go, since the copy has the same description and could stand in for the
  // removed original.
  std::filesystem::remove(folder_ + "/srgb copy.icc");
  size_t mark = log().mark();
  icc_scanforprofiles(0);
  const cmtest::Names calls = log().names(mark);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "adsdb 1569"), calls.end());
  EXPECT_EQ(IdOf("srgb.icc"), 0);
  iccinforec rec{};
  // A true result does not prove that the profile exists. The id was taken before the removal, and
  // the call now succeeds with a zeroed record, so a caller has to look at the class.
  ASSERT_TRUE(icc_getprofileinfo(rgb, &rec));
  EXPECT_EQ(rec.deviceClass, 0u);  // no record: all zero
  EXPECT_EQ(Ids().size(), 5u);
}

TEST_F(ProfileDb, LevelsAreKeptOrDiscardedAndOutliveTheRun) {
  icc_push(true);
  icc_scanforprofiles(0);
  const uint16_t cmyk = IdOf("default_cmyk.icc");
  iccinforec rec{};
  // The profile manager's Cancel: a changed included flag is dropped.
  icc_push(false);
  ASSERT_TRUE(icc_getprofileinfo(cmyk, &rec));
  // Clearing the included flag turns 0x19 into 0x18. The record is read back before the pop to
  // show that the change was really made in the pushed level.
  rec.flags &= ~kICCIncluded;
  ASSERT_TRUE(icc_setprofileinfo(cmyk, &rec));
  ASSERT_TRUE(icc_getprofileinfo(cmyk, &rec));
  EXPECT_EQ(rec.flags & kICCIncluded, 0);
  EXPECT_EQ(icc_pop(false), 0);
  ASSERT_TRUE(icc_getprofileinfo(cmyk, &rec));
  EXPECT_EQ(rec.flags & kICCIncluded, kICCIncluded);
  // Its OK keeps it.
  icc_push(false);
  // The flag is set again in rec, because the record was reloaded after the discarded level, so it
  // has to be cleared a second time.
  rec.flags &= ~kICCIncluded;
  icc_setprofileinfo(cmyk, &rec);
  EXPECT_EQ(icc_pop(true), 0);
  // Take-down pops the set-up's level; a new run finds the database in
  // the preferences folder.
  EXPECT_EQ(icc_pop(true), 0);
  // The host's databases are dropped only after the last level is popped with true. What the next
  // push finds must therefore come from the stored file.
  vfhost::ForgetFileDatabases();
  size_t mark = log().mark();
  ASSERT_NE(icc_push(false), nullptr);
  // Two host calls are the whole push: with false no folder is seeded and nothing is scanned, so
  // the five profiles below come from the stored database, with their old ids.
  EXPECT_EQ(log().names(mark), (cmtest::Names{"adfiledb 694", "adfiledb 695"}));
  EXPECT_EQ(IdOf("default_cmyk.icc"), cmyk);
  ASSERT_TRUE(icc_getprofileinfo(cmyk, &rec));
  EXPECT_EQ(rec.flags, 8 | 0x10);
  EXPECT_EQ(rec.deviceClass, FourCC("prtr"));
  EXPECT_EQ(Ids().size(), 5u);
}

TEST_F(ProfileDb, ExaminationOperations) {
  icc_push(false);
  Handle storage = ad::adsdb_1561(FourCC("FDBR"));
  std::filesystem::copy_file(cmtest::kGsIcc + "srgb.icc", disk() + "/Documents/s.icc");
  filedbprocinforec rec{};
  rec.operation = 1;
  cl::PSet(rec.path, "VFDisk:Documents:s.icc");
  rec.fileNumber = 7;
  rec.stamp = 0x1234;
  EXPECT_EQ(icc_filedbproc(&rec), 0);
  EXPECT_EQ(rec.outcome, 1);
  ASSERT_NE(rec.record, nullptr);
  EXPECT_EQ(rec.fileNumberCopy, 7);
  EXPECT_EQ(rec.stampCopy, 0x1234);
  EXPECT_EQ(uint32_t(rec.version), 0x02100000u);
  EXPECT_EQ(S(rec.description), DescOf(cmtest::kGsIcc + "srgb.icc"));
  EXPECT_EQ(S(rec.description2), S(rec.description));
  iccinforec info{};
  icc_unpackinfo(static_cast<uint8_t*>(rec.record), &info);
  EXPECT_EQ(info.stamp, 0x1234);
  // The host's block gets the record.
  rec.operation = 3;
  rec.storage = storage;
  EXPECT_EQ(icc_filedbproc(&rec), 0);
  EXPECT_EQ(rec.outcome, 1);
  EXPECT_EQ(rec.record, nullptr);
  EXPECT_EQ(rec.recordId, 1);
  // adsdb_1573 gives an offset into the block, not a pointer, and 0 when there is no such record,
  // as after operation 4. The device class lies 24 bytes into the record.
  EXPECT_EQ(std::memcmp(*storage + ad::adsdb_1573(storage, 1, 0) + 24, "mntr", 4), 0);
  rec.operation = 4;
  EXPECT_EQ(icc_filedbproc(&rec), 0);
  EXPECT_EQ(ad::adsdb_1573(storage, 1, 0), 0);
  // Refusals: not found (not accepted), version 4 (error with the code).
  std::filesystem::copy_file(cmtest::kGsIcc + "ps_cmyk.icc", disk() + "/Documents/v4.icc");
  const std::pair<const char*, std::pair<int32_t, int32_t>> refusals[] = {{"VFDisk:Documents:none.icc", {3, 2001}},
                                                                         {"VFDisk:Documents:v4.icc", {3, 2003}}};
  // Both refusals give outcome 3, so only the code tells them apart. rec is cleared each time so
  // that no earlier record or outcome can pass for a new one.
  for (const auto& [path, outcome] : refusals) {
    rec = {};
    rec.operation = 1;
    cl::PSet(rec.path, path);
    icc_filedbproc(&rec);
    EXPECT_EQ(rec.outcome, outcome.first) << path;
    EXPECT_EQ(rec.code, outcome.second) << path;
    EXPECT_EQ(rec.record, nullptr);
  }
  rec.operation = 9;
  icc_filedbproc(&rec);
  // The last refusal left 3 in outcome, so the 0 shows that an unknown operation writes the field.
  EXPECT_EQ(rec.outcome, 0);
  ad::adsdb_1562(storage);
}

}  // namespace
