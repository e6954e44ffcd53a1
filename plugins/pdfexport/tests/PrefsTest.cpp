// The preferences file: distiller flags, memory size, the watched folder's
// alias, the defaults of a fresh file and the two published functions.
#include <filesystem>

#include "PdfTestKit.h"
#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "pdfexport/Prefs.h"

namespace {

using pdftest::Names;

// Adds raw access to the preferences file beside the functions under test, so a test can check the
// bytes on disk as well as the values read back.
class PdfPrefs : public pdftest::PdfTest {
 protected:
  // The file's resources as stored, read after the plug-in closed it.
  std::string Stored(ResType type, int16_t id, std::string* name = nullptr) {
    FSSpec spec{};
    cl::SpecFromPosix(disk() + "/System Folder/Preferences/PDF Export Prefs", &spec);
    // Opening a resource file makes it the current one, so the previous one is remembered here and
    // restored at the end.
    int16_t cur = CurResFile();
    int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    std::string bytes;
    if (ref > 0) {
      // Get1Resource looks in the current file alone, so a resource of the same type and ID in
      // another open file can't be picked up. A missing file and a missing resource both come back
      // as an empty string.
      if (Handle h = Get1Resource(type, id)) {
        bytes.assign(*h, size_t(GetHandleSize(h)));
        if (name) {
          Str255 n;
          int16_t i = 0;
          ResType t = 0;
          GetResInfo(h, &i, &t, n);
          *name = std::string(cl::PView(n));
        }
      }
      // Closing the file releases its resource handles, so the bytes and the name are copied out
      // first.
      CloseResFile(ref);
    }
    UseResFile(cur);
    return bytes;
  }
  FSSpec Folder(const std::string& name) {
    std::filesystem::create_directories(disk() + "/Documents/" + name);
    FSSpec spec{};
    EXPECT_EQ(cl::SpecFromPosix(disk() + "/Documents/" + name, &spec), noErr);
    return spec;
  }
  // The call reads ioDrDirID as the parent's ID and overwrites it with the folder's own. The
  // zeroed block leaves the index at 0, which selects the lookup by name.
  int32_t DirId(const FSSpec& folder) {
    CInfoPBRec pb{};
    Str255 name;
    std::memcpy(name, folder.name, folder.name[0] + 1u);
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = folder.vRefNum;
    pb.dirInfo.ioDrDirID = folder.parID;
    EXPECT_EQ(PBGetCatInfoSync(&pb), noErr);
    return pb.dirInfo.ioDrDirID;
  }
};

TEST_F(PdfPrefs, AFreshFileGivesTheDefaults) {
  Start();
  distprefrec rec;
  // The 0x55 fill tells fields that the read sets to zero from fields it leaves alone. The memory
  // size gets a recognisable 77, which must survive because none is stored.
  std::memset(&rec, 0x55, sizeof rec);
  rec.megabytes = 77;
  EXPECT_EQ(getdistillerpref(&rec), resNotFound);
  distfolderspec zero{};
  EXPECT_EQ(std::memcmp(&rec.folder, &zero, sizeof zero), 0);
  EXPECT_EQ(rec.postscript, 0);
  EXPECT_EQ(rec.watched, 0);
  EXPECT_EQ(rec.naming, 3);
  EXPECT_EQ(rec.megabytes, 77u);
  EXPECT_EQ(gPrefsFileID, -1);
  EXPECT_EQ(gPrefsPermission, 2);
}

TEST_F(PdfPrefs, NamingModesHaveOneBitEach) {
  Start();
  for (uint8_t mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(int(mode));
    ASSERT_EQ(setdistillerflags(0x1F0), noErr);  // every naming bit and one of nobody's
    distprefrec rec{};
    rec.naming = mode;
    rec.postscript = 1;
    rec.megabytes = 256;
    EXPECT_EQ(setdistillerpref(&rec), noErr);
    uint32_t flags = 0;
    ASSERT_EQ(getdistillerflags(&flags), noErr);
    // For mode 2 this is 0x101 | 0x40 = 0x141: bit 0 is the PostScript flag, 0x100 survives from
    // the flags set above, and the other three naming bits are cleared.
    EXPECT_EQ(flags, 0x101u | (0x10u << mode));
    distprefrec back{};
    EXPECT_EQ(getdistillerpref(&back), noErr);
    EXPECT_EQ(back.naming, mode);
    EXPECT_EQ(back.postscript, 1);
    EXPECT_EQ(back.megabytes, 256u);
  }
  // 256 is 0x00000100. The explicit length of 4 keeps the zero bytes in the expected string.
  EXPECT_EQ(Stored(FourCC("UTIL"), 30800), std::string("\0\0\1\0", 4));  // big-endian
}

TEST_F(PdfPrefs, PublishedSetKeepsOtherBitsAndWritesOnlyWhatItIsGiven) {
  Start();
  const uint8_t on = 1, off = 0;
  EXPECT_EQ(ADSetPDFExportPrefs(nullptr, nullptr, nullptr), resNotFound);  // the flags read's
  EXPECT_EQ(Stored(FourCC("UTIL"), 20100), "");
  ASSERT_EQ(setdistillerflags(0x105), noErr);
  size_t mark = log().mark();
  EXPECT_EQ(ADSetPDFExportPrefs(nullptr, &off, &on), 0);
  Names n = log().names(mark);
  EXPECT_EQ(n.front(), "adxerr 4393");
  EXPECT_EQ(n.back(), "adxerr 2442");
  // 0x105 loses bit 0 to the PostScript value off and keeps bit 2 for the watched value on, giving
  // 0x104.
  EXPECT_EQ(Stored(FourCC("UTIL"), 20100), std::string("\0\0\1\4", 4));
  // 9 is neither flag value, so the checks below show that both were written despite the error
  // returned.
  uint8_t ps = 9, watched = 9;
  EXPECT_EQ(ADGetPDFExportPrefs(nullptr, &ps, &watched), resNotFound);  // no memory size stored
  EXPECT_EQ(ps, 0);
  EXPECT_EQ(watched, 1);
}

TEST_F(PdfPrefs, TheWatchedFolderResolvesToItsDirectory) {
  Start();
  FSSpec watch = Folder("Watch");
  ASSERT_EQ(setwatchedfolderloc(&watch), noErr);
  std::string name;
  EXPECT_EQ(Stored(FourCC("alis"), 2001, &name).substr(1), "VFDisk:Documents:Watch");
  EXPECT_EQ(name, "Watched Folder");
  FSSpec got{};
  EXPECT_EQ(getwatchedfolderloc(&got), noErr);
  EXPECT_EQ(got.vRefNum, watch.vRefNum);
  // The folder went in as parent and name but comes back as its own directory ID with an empty
  // name.
  EXPECT_EQ(got.parID, DirId(watch));
  EXPECT_EQ(got.name[0], 0);
  // Stored again as the record has it, it names the same folder.
  distprefrec rec{};
  // Flags and memory size must exist first, or reading the whole record would return resNotFound.
  ASSERT_EQ(setdistillerflags(0), noErr);
  ASSERT_EQ(SetDistMemAllocSize(100), noErr);
  EXPECT_EQ(getdistillerpref(&rec), noErr);
  EXPECT_EQ(setdistillerpref(&rec), noErr);
  EXPECT_EQ(getwatchedfolderloc(&got), noErr);
  EXPECT_EQ(got.parID, DirId(watch));
  // Gone: a zero folder, the alias kept.
  std::filesystem::remove(disk() + "/Documents/Watch");
  EXPECT_EQ(getwatchedfolderloc(&got), fnfErr);
  // Unlike the direct getter, reading the whole record tolerates the vanished folder.
  EXPECT_EQ(getdistillerpref(&rec), noErr);
  distfolderspec zero{};
  EXPECT_EQ(std::memcmp(&rec.folder, &zero, sizeof zero), 0);
  EXPECT_NE(Stored(FourCC("alis"), 2001), "");
  EXPECT_EQ(setwatchedfolderloc(nullptr), noErr);
  EXPECT_EQ(Stored(FourCC("alis"), 2001), "");
}

TEST_F(PdfPrefs, AReadOnlyOpenIsTheSecondTry) {
  Start();
  using Open = int32_t (*)(const uint8_t*, int16_t, int16_t, int32_t*);
  // Fetched before the override is installed, so that it is the host's own function and not the
  // replacement. It is static because the lambda has no captures.
  static Open real = reinterpret_cast<Open>(vfhost::host().implementation(ad::G_adfile, 4151));
  static bool refuse = false;
  vfhost::host().override<ad::G_adfile, 4151>([](const uint8_t* name, int16_t kind, int16_t permission, int32_t* ref) {
    return permission == 3 || refuse ? int32_t(-54) : real(name, kind, permission, ref);
  });
  uint32_t flags = 0;
  size_t mark = log().mark();
  // The second open succeeds, so the error is that of the missing flags and the file is closed
  // again.
  EXPECT_EQ(getdistillerflags(&flags), resNotFound);
  EXPECT_EQ(log().names(mark), (Names{"adfile 4151", "adfile 4151", "adfile 4152"}));
  EXPECT_EQ(gPrefsPermission, 1);
  refuse = true;
  mark = log().mark();
  EXPECT_EQ(getdistillerflags(&flags), -54);
  EXPECT_EQ(log().names(mark), (Names{"adfile 4151", "adfile 4151"}));  // nothing to close
  EXPECT_EQ(gPrefsFileID, -1);
}

TEST_F(PdfPrefs, DefaultSettingsAreStoredWhole) {
  Start();
  EXPECT_EQ(getdocprefs(), nullptr);
  Handle h = pdftest::HandleOf(std::string(686, '\7'));
  EXPECT_EQ(setdocprefs(h), noErr);
  // The handle remains the caller's after storing: it is resized, stored again and disposed of
  // here.
  SetHandleSize(h, 10);
  EXPECT_EQ(setdocprefs(h), noErr);  // replaced, resized
  DisposeHandle(h);
  Handle back = getdocprefs();
  EXPECT_EQ(pdftest::BytesOf(back), std::string(10, '\7'));
  DisposeHandle(back);
}

}  // namespace
