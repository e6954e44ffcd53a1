// Collect for Output: the profiles section of the report, the profiles
// folder with its copies (checked byte for byte and by iccdump), cancelling
// and the Get Picture dialog's colour class text.
#include <fstream>

#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "carbonlite/Files.h"
#include "colormatch/Collect.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "glue/HostFunctions.h"

namespace {

using cmtest::P;
using cmtest::S;

class Collect : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
    profiles_ = Folder("Profiles", &hfs_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"}) std::filesystem::copy_file(cmtest::kGsIcc + f, profiles_ + "/" + f);
    cl::test::SetColorSyncFolders({hfs_});
    AsPlugin([&] {
      ASSERT_NE(icc_push(true), nullptr);
      icc_scanforprofiles(0);
      ASSERT_EQ(rtpc_init(), 0);
      spas_init();
      spas_rebuildtable();
      cmsprf_init();
      rgb_ = icc_getfirstprofilebytype(FourCC("mntr"), 0);
      cmyk_ = icc_getfirstprofilebytype(FourCC("prtr"), 0);
    });
    ASSERT_TRUE(rgb_ && cmyk_);
    vfhost::Project& p = model().newProject("Project");
    layout_ = &model().newLayout(p, "Layout");
    model().makeCurrent(layout_);
  }
  void TearDown() override {
    AsPlugin([] {
      cmsprf_deinit();
      rtpc_deinit();
    });
    cl::test::SetColorSyncFolders({});
    CmTest::TearDown();
  }
  // The document's monitor and composite descriptors name the two profiles.
  void NameProfiles() {
    AsPlugin([&] {
      Handle doc = docprf_getcurdocprefs(0);
      cmsdocprefsrec h{};
      docprf_getheader(doc, &h);
      profdesc_set(doc, h.monitor, 4, rtpc_lookupbyiccprofid(rgb_));
      profdesc_set(doc, h.composite, 4, rtpc_lookupbyiccprofid(cmyk_));
      docprf_freeprefs(doc);
    });
  }
  vfhost::Box& Picture(OSType cls, const std::string& file) {
    vfhost::Box& b = model().addPictureBox(*layout_, 1);
    b.picture = 1;
    b.pictureColorClass = cls;
    b.pictureFileType = FourCC("TIFF");
    b.pictureFile = file;
    AsPlugin([&] {
      Handle block = boxprf_getprefs(b.ref, 1);
      ASSERT_NE(block, nullptr);
      boxprf_setprefs(b.ref, block);  // the class default (kind 3)
      boxprf_freeprefs(block);
    });
    return b;
  }
  std::string Report(bool write, int16_t* count, int32_t* result = nullptr) {
    model().collectReport.clear();
    AsPlugin([&] {
      const int32_t r = AddICCProfileInfoToReport(write, count);
      if (result) *result = r;
    });
    return model().collectReport;
  }
  static std::string Item(int16_t list, int16_t item) {
    Str255 t;
    AsPlugin([&] { GetIndString(t, list, item); });
    return S(t);
  }
  // A destination folder: its volume and id.
  std::pair<int16_t, int32_t> Destination(const std::string& name) {
    std::string hfs;
    Folder(name, &hfs);
    FSSpec spec{};
    EXPECT_EQ(FSMakeFSSpec(0, 0, P(hfs + "x"), &spec), fnfErr);
    return {spec.vRefNum, spec.parID};
  }
  int32_t CollectInto(std::pair<int16_t, int32_t> d) {
    int32_t r = -1;
    AsPlugin([&] { r = CollectICCProfiles(d.first, d.second, 2); });
    return r;
  }
  std::string profiles_, hfs_;
  vfhost::Layout* layout_ = nullptr;
  uint16_t rgb_ = 0, cmyk_ = 0;
};

const std::string kCR = "\r";

TEST_F(Collect, TheReportSectionByWhatTheDocumentUses) {
  const std::string heading = kCR + Item(23400, 2) + kCR + Item(23400, 3);
  int16_t count = -1;
  // Nothing at all: the heading and item 8 of the shell's texts.
  EXPECT_EQ(Report(true, &count), heading + kCR + Item(23000, 8) + kCR);
  EXPECT_EQ(count, 0);
  // Class defaults only: the heading alone.
  Picture(FourCC("VRGB"), "VFDisk:Documents:a.tif");
  EXPECT_EQ(Report(true, &count), heading);
  EXPECT_EQ(count, 0);
  // Two named profiles: counted also without writing.
  NameProfiles();
  EXPECT_EQ(Report(false, &count), "");
  EXPECT_EQ(count, 2);
  const std::string report = Report(true, &count);
  EXPECT_EQ(count, 2);
  EXPECT_NE(report.find(kCR + Item(23000, 30) + "\t\t\t" + Item(23000, 37) + kCR), std::string::npos) << report;
  EXPECT_NE(report.find(kCR + Item(23000, 31) + "\t\t\t" + Item(23000, 37) + kCR), std::string::npos) << report;
  EXPECT_NE(report.find(Item(23400, 4) + "VFDisk:Profiles:srgb.icc" + kCR), std::string::npos) << report;
  EXPECT_NE(report.find(Item(23400, 7) + "prtr" + kCR), std::string::npos) << report;
  EXPECT_NE(report.find(Item(23400, 9) + "\t\t\t" + Item(23400, 10) + kCR), std::string::npos) << report;
}

TEST_F(Collect, AFailingFirstWriteEndsTheSection) {
  model().reportWriteError = -34;
  int16_t count = -1;
  int32_t result = 0;
  EXPECT_EQ(Report(true, &count, &result), "");
  EXPECT_EQ(result, -34);
}

// Each profile byte for byte, read by iccdump; a second run reuses the
// folder; a cancel keeps what was copied; the profiles' own folder is left.
TEST_F(Collect, ProfilesAreCopiedIntoTheFolderOfTheDestination) {
  NameProfiles();
  const auto dest = Destination("Dest");
  EXPECT_EQ(CollectInto(dest), 0);
  const std::string folder = disk() + "/Dest/" + Item(23400, 1);
  for (const char* f : {"srgb.icc", "default_cmyk.icc"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(cmtest::ReadFile(folder + "/" + f), cmtest::ReadFile(profiles_ + "/" + f));
    EXPECT_EQ(cmtest::Run("iccdump '" + folder + "/" + f + "' >/dev/null 2>&1"), 0);
  }
  // Again, the copies still there: they are the copies.
  EXPECT_EQ(CollectInto(dest), 0);
  EXPECT_FALSE(std::filesystem::exists(folder + "/srgb 2.icc"));
  // Another file under a profile's name: the copy takes the next name.
  std::ofstream(folder + "/srgb.icc", std::ios::binary | std::ios::trunc) << "someone else's file";
  EXPECT_EQ(CollectInto(dest), 0);
  EXPECT_EQ(cmtest::ReadFile(folder + "/srgb.icc"), "someone else's file");
  EXPECT_EQ(cmtest::ReadFile(folder + "/srgb 2.icc"), cmtest::ReadFile(profiles_ + "/srgb.icc"));
  EXPECT_EQ(CollectInto(dest), 0);
  EXPECT_FALSE(std::filesystem::exists(folder + "/srgb 3.icc"));
  for (const char* f : {"srgb.icc", "srgb 2.icc", "default_cmyk.icc"}) std::filesystem::remove(folder + "/" + f);
  EXPECT_EQ(CollectInto(dest), 0);  // the folder exists (-48): it is used again
  EXPECT_TRUE(std::filesystem::exists(folder + "/srgb.icc"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/default_cmyk.icc"));

  const auto other = Destination("Other");
  model().collectCancelAt = 1;  // after the first copy
  EXPECT_EQ(CollectInto(other), kCollectCancelled);
  const std::string copies = disk() + "/Other/" + Item(23400, 1);
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(copies)) n += e.is_regular_file();
  EXPECT_EQ(n, 1u);
  model().collectCancelAt = 0;

  // Collecting into the folder that holds the profiles folder itself.
  const std::string own = disk() + "/" + Item(23400, 1);
  std::filesystem::rename(profiles_, own);
  cl::test::SetColorSyncFolders({"VFDisk:" + Item(23400, 1) + ":"});
  AsPlugin([] {
    icc_pop(false);
    ASSERT_NE(icc_push(true), nullptr);
    icc_scanforprofiles(0);
    rtpc_invalidateall();
  });
  const size_t mark = log().mark();
  FSSpec root{};
  ASSERT_EQ(FSMakeFSSpec(0, 0, P("VFDisk:x"), &root), fnfErr);
  EXPECT_EQ(CollectInto({root.vRefNum, root.parID}), 0);
  const cmtest::Names calls = log().names(mark);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "adfile 4008"), 0);  // nothing duplicated
}

// A profile whose file name holds ".." stays where it is.
TEST_F(Collect, ANameThatCouldLeaveTheFolderIsNotCopied) {
  std::filesystem::rename(profiles_ + "/srgb.icc", profiles_ + "/s..rgb.icc");
  AsPlugin([&] {
    icc_scanforprofiles(0);
    rtpc_invalidateall();
    rgb_ = icc_getfirstprofilebytype(FourCC("mntr"), 0);
  });
  NameProfiles();
  EXPECT_EQ(CollectInto(Destination("Dest")), 0);
  const std::string folder = disk() + "/Dest/" + Item(23400, 1);
  EXPECT_TRUE(std::filesystem::exists(folder + "/default_cmyk.icc"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/s..rgb.icc"));
}

// A file in the place of the profiles folder: its id cannot be learned, so
// collecting ends with that error instead of copying elsewhere.
TEST_F(Collect, AProfilesFolderThatIsNoFolderEndsCollecting) {
  NameProfiles();
  const auto dest = Destination("Dest");
  cmtest::WriteFile(disk() + "/Dest/" + Item(23400, 1), "not a folder");
  const size_t mark = log().mark();
  const int32_t r = CollectInto(dest);
  EXPECT_NE(r, 0);
  EXPECT_NE(r, fnfErr);
  const cmtest::Names calls = log().names(mark);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "adfile 4008"), 0);
}

TEST_F(Collect, GetPictureTextByColourClass) {
  for (auto [cls, item] : {std::pair{FourCC("VRGB"), 59}, std::pair{FourCC("VCMK"), 60}, std::pair{FourCC("VLAB"), 61}}) {
    Str255 out{};
    AsPlugin([&, cls = cls] { BuildColorManageStringGetPicture(cls, out); });
    EXPECT_EQ(S(out), Item(23000, 17) + Item(23000, int16_t(item)));
  }
}

}  // namespace
