/*
 * Runs the File Manager and resource file calls against a temporary folder mounted as the volume
 * "VFDisk", with number -1. For each test, SetUp builds the folders, mounts them, sets the clock
 * by hand and only then looks up Documents, since a specification can be made only on a mounted
 * volume. Tests make files through the calls, then read the disk directly, so the answer and its
 * effect are checked apart from each other. Resource forks and Finder information lie in a
 * ".forks" folder beside the files, as "name.rsrc" and "name.finfo". Folder ids are not fixed
 * apart from 2 for a volume's root and 1 for the root's parent, so tests ask for the others.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TempDir.h"
#include "carbonlite/CoreFoundation.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/ResourceFile.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"

namespace {

using cltest::ReadBytes;
using cltest::TempDir;
using cltest::WriteBytes;

// Holds a Pascal string for the length of a call. The conversion hands out a pointer into the
// object itself, so with a temporary the pointer is good only until the end of the full
// expression.
struct P {
  Str255 s;
  explicit P(std::string_view roman) { cl::PSet(s, roman); }
  operator const unsigned char*() const { return s; }
};

std::string Name(const FSSpec& s) { return std::string(cl::PView(s.name)); }

// A system disk with "System Folder:Preferences" and "Documents".
class Files : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(disk_ / "System Folder/Preferences");
    std::filesystem::create_directories(disk_ / "Documents");
    // The system disk is expected to be volume -1, and the tests below write that number out.
    ASSERT_EQ(cl::MountVolume("VFDisk", disk_.path(), false), -1);
    // Creation dates are compared as exact numbers, which a running clock would not allow.
    cl::test::UseManualClock(3880526400u, 1000000);
    ASSERT_EQ(FSMakeFSSpec(-1, 2, P("Documents"), &docs_), noErr);
    docsID_ = DirID(docs_);
  }
  // Finds a folder's id through the catalog. ioDrDirID works both ways: it goes in as the parent's
  // id and comes back as the folder's own. The name is copied because the block wants a writable
  // pointer, and the zeroed index selects lookup by name. For docs_ it goes in as 2 and returns
  // the id of Documents.
  static int32_t DirID(const FSSpec& s) {
    CInfoPBRec pb{};
    Str255 name;
    std::memcpy(name, s.name, 64);
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = s.vRefNum;
    pb.dirInfo.ioDrDirID = s.parID;
    EXPECT_EQ(PBGetCatInfoSync(&pb), noErr);
    return pb.dirInfo.ioDrDirID;
  }
  // The result is ignored on purpose: for a name that does not exist yet the call answers fnfErr
  // but still fills the specification, which is what creating a file needs.
  FSSpec In(const char* name) {
    FSSpec s;
    FSMakeFSSpec(-1, docsID_, P(name), &s);
    return s;
  }
  // Creates the file through the call first, so that it gets its Finder information, then writes
  // the data straight to disk. The other way round FSpCreate would answer dupFNErr.
  void Make(const char* name, std::string_view data = "") {
    FSSpec s = In(name);
    ASSERT_EQ(FSpCreate(&s, FourCC("FLN3"), FourCC("TEXT"), 0), noErr);
    WriteBytes(cl::PosixPath(s), data);
  }
  TempDir disk_;
  FSSpec docs_{};
  int32_t docsID_ = 0;
};

TEST_F(Files, HfsPathsResolve) {
  Make("a");
  std::filesystem::create_directory(disk_ / "Documents/Sub");
  int32_t sub = DirID(In("Sub"));
  // One character more than the 63 a specification's name can hold.
  static const std::string longName(64, 'x');
  const char* kLong = longName.c_str();
  // A dir of -1 stands for Documents and -2 for Sub, replaced in the loop. A leading colon makes a
  // path partial, and each further colon goes up one folder: "::" from Documents is the root,
  // whose parent is 1, and "::" from Sub is Documents, whose parent is 2.
  struct Row {
    int16_t vol;
    int32_t dir;
    const char* path;
    OSErr err;
    int32_t parID;  // 0: the Documents folder's id
    const char* name;
  } rows[] = {
      {0, 0, "VFDisk:Documents:a", noErr, 0, "a"},
      {-1, 2, ":Documents:a", noErr, 0, "a"},
      {-1, 2, "Documents:a", nsvErr, 0, ""},  // a full path names a volume first
      {-1, 2, "vfdisk:DOCUMENTS:A", noErr, 0, "a"},
      {-1, -1, "a", noErr, 0, "a"},
      {-1, -1, "", noErr, 2, "Documents"},
      {-1, -1, "::", noErr, 1, "VFDisk"},
      {-1, -1, "::Documents:Sub:", noErr, 0, "Sub"},
      {-1, -2, "::", noErr, 2, "Documents"},
      {-1, 2, "VFDisk:", noErr, 1, "VFDisk"},
      {-1, -1, "missing", fnfErr, 0, "missing"},
      {-1, 2, ":Nope:a", dirNFErr, 0, ""},
      {-1, 2, ":Documents:a:b", dirNFErr, 0, ""},  // a is no folder
      {-1, 2, ":::", dirNFErr, 0, ""},
      {-1, 2, "Nope:a", nsvErr, 0, ""},
      {-7, 2, "a", nsvErr, 0, ""},
      {-1, 99999, "a", dirNFErr, 0, ""},
      {-1, -1, kLong, bdNamErr, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    FSSpec s;
    int32_t dir = r.dir == -1 ? docsID_ : r.dir == -2 ? sub : r.dir;
    ASSERT_EQ(FSMakeFSSpec(r.vol, dir, P(r.path), &s), r.err);
    // With fnfErr only the last component is missing and the specification is filled in, so
    // "missing" is checked too. Other errors leave nothing to compare.
    if (r.err != noErr && r.err != fnfErr) continue;
    EXPECT_EQ(s.vRefNum, -1);
    EXPECT_EQ(s.parID, r.parID ? r.parID : docsID_);
    // The name comes back as it is spelled on disk: "vfdisk:DOCUMENTS:A" gives "a".
    EXPECT_EQ(Name(s), r.name);
  }
  // Ids handed out to folders keep clear of the fixed 1 and 2.
  EXPECT_GE(docsID_, 100);
  EXPECT_NE(sub, docsID_);
  // Asking again must give the same id, since callers keep ids and not paths.
  EXPECT_EQ(DirID(In("Sub")), sub);  // stable
}

TEST_F(Files, MacNamesAreUtf8OnDiskWithSlashAsColon) {
  // In MacRoman 8E is é and BD is Ω. On disk they become the UTF-8 bytes C3 A9 and CE A9.
  FSSpec cafe = In("Caf\x8E \xBD");  // "Café Ω"
  ASSERT_EQ(FSpCreate(&cafe, 0, 0, 0), noErr);
  EXPECT_TRUE(std::filesystem::exists(disk_ / "Documents/Caf\xC3\xA9 \xCE\xA9"));
  // A slash is an ordinary character in a Mac name, where the colon separates. On disk the roles
  // are reversed, so the two change places.
  FSSpec s = In("a/b \x8E");  // "a/b é"
  ASSERT_EQ(FSpCreate(&s, 0, 0, 0), noErr);
  EXPECT_EQ(cl::PosixPath(s), disk_ / "Documents/a:b \xC3\xA9");
  EXPECT_TRUE(std::filesystem::exists(disk_ / "Documents/a:b \xC3\xA9"));
  CInfoPBRec pb{};
  Str255 name;
  pb.hFileInfo.ioNamePtr = name;
  pb.hFileInfo.ioVRefNum = -1;
  pb.hFileInfo.ioDirID = docsID_;
  // Index 1 asks for the folder's first entry, whose name must come back in MacRoman with its
  // slash.
  pb.hFileInfo.ioFDirIndex = 1;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(cl::PView(name), "a/b \x8E");
  FSSpec back;
  // The way back from a disk path has to undo both changes, or a file reached this way would get
  // another name.
  ASSERT_EQ(cl::SpecFromPosix(disk_ / "Documents/a:b \xC3\xA9", &back), noErr);
  EXPECT_EQ(back.parID, docsID_);
  EXPECT_EQ(Name(back), "a/b \x8E");
  // The path's folder lies on no mounted volume, so there is no folder id to give.
  EXPECT_EQ(cl::SpecFromPosix("/nowhere/x", &back), dirNFErr);
}

TEST_F(Files, FinderInformationIsTwentyBigEndianBytes) {
  Make("t");
  FSSpec s = In("t");
  FInfo fi;
  ASSERT_EQ(FSpGetFInfo(&s, &fi), noErr);
  EXPECT_EQ(fi.fdType, FourCC("TEXT"));
  EXPECT_EQ(fi.fdCreator, FourCC("FLN3"));
  // 0xE74C2240 in big-endian order, the creation date that the clock in SetUp supplies.
  std::string date = "\xE7\x4C\x22\x40";  // 3,880,526,400
  // Four bytes of type, four of creator, two of flags, four of location and two of folder make 16,
  // and the date follows. The length is given to std::string because the zero bytes would
  // otherwise end the text.
  EXPECT_EQ(ReadBytes(disk_ / "Documents/.forks/t.finfo"),
            std::string("TEXTFLN3\0\0\0\0\0\0\0\0", 16) + date);
  // The two flags are 0x4000 and 0x0400, stored as 44 00. The location goes out v first: -2 is FF
  // FE and 300 is 01 2C, and the folder -3 is FF FD.
  fi.fdFlags = kIsInvisible | kHasCustomIcon;
  fi.fdLocation = {-2, 300};
  fi.fdFldr = -3;
  // The clock has moved on when the information is written again, yet the stored date must stay
  // that of the creation.
  cl::test::Advance(5000000);
  ASSERT_EQ(FSpSetFInfo(&s, &fi), noErr);
  EXPECT_EQ(ReadBytes(disk_ / "Documents/.forks/t.finfo"),
            std::string("TEXTFLN3\x44\0\xFF\xFE\x01\x2C\xFF\xFD", 16) + date);
  EXPECT_EQ(FSpCreate(&s, 0, 0, 0), dupFNErr);
  FSSpec none = In("none");
  EXPECT_EQ(FSpGetFInfo(&none, &fi), fnfErr);
  // The same through a full HFS path.
  FInfo byPath;
  // Volume and folder are 0, as the full path names both itself.
  ASSERT_EQ(HGetFInfo(0, 0, P("VFDisk:Documents:t"), &byPath), noErr);
  EXPECT_EQ(byPath.fdFlags, kIsInvisible | kHasCustomIcon);
  EXPECT_EQ(byPath.fdFldr, -3);
  EXPECT_EQ(HGetFInfo(0, 0, P("vfdisk:documents:T"), &byPath), noErr);
  EXPECT_EQ(HGetFInfo(0, 0, P("VFDisk:Documents:none"), &byPath), fnfErr);
  EXPECT_EQ(HGetFInfo(0, 0, P("VFDisk:Documents"), &byPath), fnfErr);  // a folder
}

// A user's folder mounted plain gains nothing but the files: their Finder
// information lives in the process (through renames, gone with a delete),
// and a resource fork opened and left empty is not kept.
TEST_F(Files, APlainVolumeKeepsNothingBesideTheFiles) {
  const std::filesystem::path user = disk_ / "User";
  std::filesystem::create_directory(user);
  // The folder lies inside the system disk's, yet is a volume of its own with its own root id 2.
  const int16_t v = cl::MountPlainVolume("User", user.string());
  FSSpec s{};
  // The file is not there yet. The specification filled in despite fnfErr is used to create it.
  ASSERT_EQ(FSMakeFSSpec(v, 2, P("out.rtf"), &s), fnfErr);
  ASSERT_EQ(FSpCreate(&s, FourCC("FLN3"), FourCC("RTF "), 0), noErr);
  FInfo fi{};
  ASSERT_EQ(FSpGetFInfo(&s, &fi), noErr);
  EXPECT_EQ(fi.fdType, FourCC("RTF "));
  EXPECT_EQ(fi.fdCreator, FourCC("FLN3"));
  int16_t rf = 0;
  ASSERT_EQ(FSpOpenRF(&s, fsRdWrPerm, &rf), noErr);
  EXPECT_EQ(FSClose(rf), noErr);
  ASSERT_EQ(FSpRename(&s, P("renamed.rtf")), noErr);
  FSSpec r{};
  ASSERT_EQ(FSMakeFSSpec(v, 2, P("renamed.rtf"), &r), noErr);
  ASSERT_EQ(FSpGetFInfo(&r, &fi), noErr);
  EXPECT_EQ(fi.fdType, FourCC("RTF "));
  std::vector<std::string> names;
  // Reads the real folder: a ".forks" folder left behind would appear here as a second name.
  for (const auto& e : std::filesystem::directory_iterator(user)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"renamed.rtf"});
  // A fork that holds something is kept.
  ASSERT_EQ(FSpOpenRF(&r, fsRdWrPerm, &rf), noErr);
  int32_t n = 4;
  ASSERT_EQ(FSWrite(rf, &n, "rsrc"), noErr);
  EXPECT_EQ(FSClose(rf), noErr);
  // Only now, with four bytes in the fork, does a file appear beside the user's own.
  EXPECT_EQ(ReadBytes(user / ".forks/renamed.rtf.rsrc"), "rsrc");
  ASSERT_EQ(FSpDelete(&r), noErr);
  // A specification holds names and ids, not the file, so r can be used again after the delete.
  ASSERT_EQ(FSpCreate(&r, 0, 0, 0), noErr);
  ASSERT_EQ(FSpGetFInfo(&r, &fi), noErr);
  EXPECT_EQ(fi.fdType, 0u);  // the deleted file's information went with it
  // Mounted again as an ordinary volume, the folder keeps its side files.
  EXPECT_EQ(cl::MountVolume("User", user.string(), false), v);
  FSSpec t{};
  FSMakeFSSpec(v, 2, P("t"), &t);
  ASSERT_EQ(FSpCreate(&t, FourCC("FLN3"), FourCC("TEXT"), 0), noErr);
  // On the ordinary volume the Finder information is written to disk at once.
  EXPECT_TRUE(std::filesystem::exists(user / ".forks/t.finfo"));
  // The fixture has no TearDown, so the extra volume is taken away here.
  cl::UnmountVolume(v);
}

TEST_F(Files, PosixPathsAsHfsPaths) {
  Make("t");
  std::filesystem::create_directory(disk_ / "Documents/Sub");
  // The root's path ends in a colon, without which it would be a bare name. A folder's path does
  // not.
  const struct {
    std::string posix;
    const char* hfs;  // null: no HFS path
  } rows[] = {
      {disk_ / "Documents/t", "VFDisk:Documents:t"},
      {disk_ / "Documents/Sub", "VFDisk:Documents:Sub"},
      {disk_ / "Documents/new", "VFDisk:Documents:new"},  // need not exist
      {disk_.path(), "VFDisk:"},
      {"/no-such-folder-here/t", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.posix);
    CFStringRef s = CFStringCreateWithCString(nullptr, r.posix.c_str(), kCFStringEncodingUTF8);
    CFURLRef u = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, false);
    CFStringRef h = CFURLCopyFileSystemPath(u, kCFURLHFSPathStyle);
    if (!r.hfs) {
      // A path outside the mounted volumes has no HFS form. The call answers null, with no error
      // code.
      EXPECT_EQ(h, nullptr);
    } else {
      char out[256] = {};
      ASSERT_NE(h, nullptr);
      ASSERT_TRUE(CFStringGetCString(h, out, sizeof out, kCFStringEncodingUTF8));
      EXPECT_STREQ(out, r.hfs);
    }
    // h is null in the last row, and CFRelease must not be given null.
    if (h) CFRelease(h);
    CFRelease(u);
    CFRelease(s);
  }
}

// Data forks change places; resource forks and Finder information stay
// with their names. Open files and folders are refused.
TEST_F(Files, ExchangingFilesSwapsTheDataForksOnly) {
  Make("a", "data of a");
  Make("b", "data of b");
  FSSpec a = In("a"), b = In("b");
  FInfo fi;
  ASSERT_EQ(FSpGetFInfo(&a, &fi), noErr);
  // A mark on one file only, to show which of the two keeps it after the exchange.
  fi.fdCreator = FourCC("AAAA");
  ASSERT_EQ(FSpSetFInfo(&a, &fi), noErr);
  int16_t rf = 0;
  ASSERT_EQ(FSpOpenRF(&a, fsRdWrPerm, &rf), noErr);
  int32_t n = 4;
  ASSERT_EQ(FSWrite(rf, &n, "rsrc"), noErr);
  // Closed before the exchange, which refuses open files.
  FSClose(rf);
  ASSERT_EQ(FSpExchangeFiles(&a, &b), noErr);
  EXPECT_EQ(ReadBytes(disk_ / "Documents/a"), "data of b");
  EXPECT_EQ(ReadBytes(disk_ / "Documents/b"), "data of a");
  // The fork stays under the name "a", although the data beside it now comes from b.
  EXPECT_EQ(ReadBytes(disk_ / "Documents/.forks/a.rsrc"), "rsrc");
  ASSERT_EQ(FSpGetFInfo(&a, &fi), noErr);
  EXPECT_EQ(fi.fdCreator, FourCC("AAAA"));
  ASSERT_EQ(FSpGetFInfo(&b, &fi), noErr);
  EXPECT_EQ(fi.fdCreator, FourCC("FLN3"));
  int16_t ref = 0;
  ASSERT_EQ(FSpOpenDF(&a, fsRdPerm, &ref), noErr);
  // One open path is enough for a refusal, even a read-only one.
  EXPECT_EQ(FSpExchangeFiles(&a, &b), fBsyErr);
  FSClose(ref);
  FSSpec none = In("none");
  EXPECT_EQ(FSpExchangeFiles(&a, &none), fnfErr);
  // The folder exists, so the answer is paramErr and not the fnfErr of a missing file.
  EXPECT_EQ(FSpExchangeFiles(&a, &docs_), paramErr);
}

// A file named by volume, folder and name: opened as FSpOpenDF opens it (a
// second writer gets opWrErr and the first path), deleted as FSpDelete does.
TEST_F(Files, HOpenAndHDeleteNameTheFileByFolder) {
  Make("h", "data");
  int16_t ref = 0, again = 0;
  ASSERT_EQ(HOpen(-1, docsID_, P("h"), fsRdWrPerm, &ref), noErr);
  EXPECT_GT(ref, 0);
  EXPECT_EQ(HOpen(-1, docsID_, P("h"), fsWrPerm, &again), opWrErr);
  // The caller receives the first path's number along with the error, so it can tell which path
  // holds the file.
  EXPECT_EQ(again, ref);
  char buf[8] = {};
  int32_t n = 4;
  EXPECT_EQ(FSRead(ref, &n, buf), noErr);
  EXPECT_EQ(std::string(buf, 4), "data");
  // The path opened above is still in use. After FSClose the same call succeeds.
  EXPECT_EQ(HDelete(-1, docsID_, P("h")), fBsyErr);
  FSClose(ref);
  EXPECT_EQ(HDelete(-1, docsID_, P("h")), noErr);
  EXPECT_FALSE(std::filesystem::exists(disk_ / "Documents/h"));
  EXPECT_EQ(HOpen(-1, docsID_, P("h"), fsRdPerm, &ref), fnfErr);
  EXPECT_EQ(HDelete(-1, docsID_, P("h")), fnfErr);
}

TEST_F(Files, FailedWritesAnswerDiskFullAndWriteNothing) {
  Make("w");
  FSSpec w = In("w");
  int16_t ref = 0;
  ASSERT_EQ(FSpOpenDF(&w, fsRdWrPerm, &ref), noErr);
  // Lets one write through and fails the next two. The fourth works again.
  cl::test::FailWrites(1, 2);
  int32_t n = 2;
  EXPECT_EQ(FSWrite(ref, &n, "ab"), noErr);
  for (int i = 0; i < 2; ++i) {
    n = 2;
    EXPECT_EQ(FSWrite(ref, &n, "cd"), dskFulErr);
    // n is reset before each call because it returns the count really written, which is 0 here.
    EXPECT_EQ(n, 0);
  }
  n = 2;
  EXPECT_EQ(FSWrite(ref, &n, "ef"), noErr);
  FSClose(ref);
  // Had a failed write moved the mark, there would be a gap between "ab" and "ef".
  EXPECT_EQ(ReadBytes(disk_ / "Documents/w"), "abef");
}

TEST_F(Files, ReadingWritingAndPositions) {
  Make("f", "hello world");
  FSSpec s = In("f");
  int16_t ref = 0;
  ASSERT_EQ(FSpOpenDF(&s, fsRdWrPerm, &ref), noErr);
  EXPECT_GT(ref, 0);
  char buf[32] = {};
  int32_t n = 5;
  EXPECT_EQ(FSRead(ref, &n, buf), noErr);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // The rows run in order, each from the mark the row before left; the first starts at 5, after
  // the read. The file is 11 long: 11 itself is allowed, 12 answers eofErr. Going 7 back from 6
  // would be -1, which answers posErr and leaves the mark, fsAtMark ignores its offset, and mode 7
  // is refused.
  struct Pos {
    int16_t mode;
    int32_t offset;
    OSErr err;
    int32_t mark;
  } moves[] = {{fsFromMark, 1, noErr, 6},    {fsFromStart, 11, noErr, 11}, {fsFromStart, 12, eofErr, 11},
               {fsFromLEOF, -5, noErr, 6},   {fsFromMark, -7, posErr, 6},  {fsAtMark, 99, noErr, 6},
               {fsFromStart, -1, posErr, 6}, {7, 0, paramErr, 6}};
  for (const Pos& m : moves) {
    SCOPED_TRACE(testing::Message() << m.mode << " " << m.offset);
    EXPECT_EQ(SetFPos(ref, m.mode, m.offset), m.err);
    int32_t at = -1;
    GetFPos(ref, &at);
    EXPECT_EQ(at, m.mark);
  }
  n = 10;
  EXPECT_EQ(FSRead(ref, &n, buf), eofErr);
  // Only "world" is left from mark 6. The bytes are delivered together with eofErr, so a caller
  // must look at the count too.
  EXPECT_EQ(n, 5);
  n = 3;
  EXPECT_EQ(FSWrite(ref, &n, "!!!"), noErr);
  int32_t eof = 0;
  GetEOF(ref, &eof);
  // The read ended at 11, and three bytes written there make the file 14 long.
  EXPECT_EQ(eof, 14);
  EXPECT_EQ(SetEOF(ref, 4), noErr);
  // The variable now receives the mark: shortening the file to 4 pulled it back from 14.
  GetFPos(ref, &eof);
  EXPECT_EQ(eof, 4);
  ParamBlockRec pb{};
  pb.ioParam.ioRefNum = ref;
  EXPECT_EQ(PBFlushFileSync(&pb), noErr);
  EXPECT_EQ(FlushVol(nullptr, -1), noErr);
  EXPECT_EQ(FSClose(ref), noErr);
  // A closed number is no longer valid for closing or for reading.
  EXPECT_EQ(FSClose(ref), rfNumErr);
  n = 1;
  EXPECT_EQ(FSRead(ref, &n, buf), rfNumErr);
  EXPECT_EQ(ReadBytes(disk_ / "Documents/f"), "hell");
}

TEST_F(Files, ASecondWriteOpenReportsTheFirstReference) {
  Make("f", "x");
  FSSpec s = In("f");
  int16_t w = 0, r = 0, again = 0;
  ASSERT_EQ(FSpOpenDF(&s, fsRdWrPerm, &w), noErr);
  EXPECT_EQ(FSpOpenDF(&s, fsWrPerm, &again), opWrErr);
  EXPECT_EQ(again, w);
  ASSERT_EQ(FSpOpenDF(&s, fsRdPerm, &r), noErr);
  // A reader may join a writer and gets a path of its own.
  EXPECT_NE(r, w);
  int32_t n = 1;
  // Permission belongs to the path: the file is open for writing through w, but r still may not
  // write.
  EXPECT_EQ(FSWrite(r, &n, "y"), wrPermErr);
  FSSpec gone = In("gone");
  EXPECT_EQ(FSpOpenDF(&gone, fsRdPerm, &again), fnfErr);
  EXPECT_EQ(FSpDelete(&s), fBsyErr);
  FSClose(w);
  FSClose(r);
  int16_t a = 0, b = 0;
  // With shared permission two writers may hold the file at once. The earlier paths are closed
  // first, so they do not influence the result.
  ASSERT_EQ(FSpOpenDF(&s, fsRdWrShPerm, &a), noErr);
  EXPECT_EQ(FSpOpenDF(&s, fsRdWrShPerm, &b), noErr);
  FSClose(a);
  FSClose(b);
}

TEST_F(Files, ALockedVolumeRefusesWrites) {
  TempDir other;
  WriteBytes(other / "r", "data");
  int16_t v = cl::MountVolume("Locked", other.path(), true);
  // The second mounted volume takes the next number down.
  EXPECT_EQ(v, -2);
  FSSpec s, n;
  ASSERT_EQ(FSMakeFSSpec(0, 0, P("Locked:r"), &s), noErr);
  EXPECT_EQ(s.vRefNum, -2);
  // Naming a file changes nothing on the volume, so the lock does not show yet: the answer is the
  // usual fnfErr.
  ASSERT_EQ(FSMakeFSSpec(v, 2, P("new"), &n), fnfErr);
  int16_t ref = 0;
  EXPECT_EQ(FSpOpenDF(&s, fsRdWrPerm, &ref), vLckdErr);
  EXPECT_EQ(FSpCreate(&n, 0, 0, 0), vLckdErr);
  EXPECT_EQ(FSpDelete(&s), vLckdErr);
  EXPECT_EQ(FSpRename(&s, P("q")), vLckdErr);
  int32_t id;
  EXPECT_EQ(DirCreate(v, 2, P("d"), &id), vLckdErr);
  FInfo fi{};
  EXPECT_EQ(FSpSetFInfo(&s, &fi), vLckdErr);
  // fsCurPerm asks for whatever is allowed, so the open succeeds here where fsRdWrPerm was
  // refused.
  ASSERT_EQ(FSpOpenDF(&s, fsCurPerm, &ref), noErr);  // read-only there
  int32_t count = 1;
  EXPECT_EQ(FSWrite(ref, &count, "x"), wrPermErr);
  FSClose(ref);
  // Read from disk to make sure that none of the refused calls touched the file.
  EXPECT_EQ(ReadBytes(other / "r"), "data");
}

TEST_F(Files, TheCatalogWalkListsVisibleEntriesInRelStringOrder) {
  // Made out of order and in mixed case, so that the order below cannot come from creation or from
  // plain byte values, which would put "Sub" before "b".
  for (const char* f : {"b", "A", "c"}) Make(f);
  int32_t sub = 0;
  ASSERT_EQ(DirCreate(-1, docsID_, P("Sub"), &sub), noErr);
  EXPECT_EQ(DirCreate(-1, docsID_, P("Sub"), &sub), dupFNErr);
  // Written directly to disk. A name beginning with a dot is left out of the walk, whereas the
  // invisible flag set on "c" below does not hide a file from it.
  WriteBytes(disk_ / "Documents/.hidden", "");
  FSSpec c = In("c");
  FInfo fi;
  FSpGetFInfo(&c, &fi);
  fi.fdFlags = kIsInvisible;
  FSpSetFInfo(&c, &fi);
  struct Want {
    const char* name;
    bool folder;
    uint16_t flags;
  } want[] = {{"A", false, 0}, {"b", false, 0}, {"c", false, kIsInvisible}, {"Sub", true, 0}};
  int16_t i = 1;
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    // A fresh block on each pass, because the call writes its answers into the fields that hold
    // the question.
    CInfoPBRec pb{};
    Str255 name;
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = -1;
    pb.hFileInfo.ioDirID = docsID_;
    pb.hFileInfo.ioFDirIndex = i++;
    ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
    EXPECT_EQ(cl::PView(name), w.name);
    EXPECT_EQ((pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0, w.folder);
    // The file and folder forms share the block's memory, and the attribute bit tells which of
    // them was filled in.
    if (w.folder) {
      EXPECT_EQ(pb.dirInfo.ioDrDirID, sub);
      EXPECT_EQ(pb.dirInfo.ioDrParID, docsID_);
    } else {
      EXPECT_EQ(pb.hFileInfo.ioFlFndrInfo.fdFlags, w.flags);
      EXPECT_EQ(pb.hFileInfo.ioFlFndrInfo.fdType, FourCC("TEXT"));
      EXPECT_EQ(pb.hFileInfo.ioFlParID, docsID_);
    }
  }
  CInfoPBRec pb{};
  pb.hFileInfo.ioVRefNum = -1;
  pb.hFileInfo.ioDirID = docsID_;
  // Walks end this way: one index past the last of the four entries answers fnfErr.
  pb.hFileInfo.ioFDirIndex = 5;
  EXPECT_EQ(PBGetCatInfoSync(&pb), fnfErr);
  pb.hFileInfo.ioDirID = docsID_;
  // -1 asks about the folder ioDirID itself. The name is then an output, and Documents reports the
  // root as its parent.
  pb.hFileInfo.ioFDirIndex = -1;
  Str255 name;
  pb.hFileInfo.ioNamePtr = name;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(cl::PView(name), "Documents");
  // A, b, c and Sub. Neither ".hidden" nor the ".forks" folder is counted, so the number agrees
  // with the walk.
  EXPECT_EQ(pb.dirInfo.ioDrNmFls, 4);
  EXPECT_EQ(pb.dirInfo.ioDrParID, 2);
}

TEST_F(Files, CatalogInformationRoundTrips) {
  Make("f", "abc");
  HParamBlockRec pb{};
  Str255 name;
  cl::PSet(name, "f");
  pb.fileParam.ioNamePtr = name;
  pb.fileParam.ioVRefNum = -1;
  pb.fileParam.ioDirID = docsID_;
  ASSERT_EQ(PBHGetFInfoSync(&pb), noErr);
  EXPECT_EQ(pb.fileParam.ioFlLgLen, 3);
  // No resource fork was made, and its length reads as 0 without an error.
  EXPECT_EQ(pb.fileParam.ioFlRLgLen, 0);
  EXPECT_EQ(pb.fileParam.ioFlCrDat, 3880526400u);
  EXPECT_EQ(pb.fileParam.ioFlFndrInfo.fdCreator, FourCC("FLN3"));
  pb.fileParam.ioFlFndrInfo.fdFlags = kHasCustomIcon;
  pb.fileParam.ioFlCrDat = 100;
  // The block goes back as the read filled it, with two fields changed. ioDirID is not set again,
  // so the read must have left the folder's id in it.
  ASSERT_EQ(PBHSetFInfoSync(&pb), noErr);
  HParamBlockRec again{};
  again.fileParam.ioNamePtr = name;
  again.fileParam.ioVRefNum = -1;
  again.fileParam.ioDirID = docsID_;
  ASSERT_EQ(PBHGetFInfoSync(&again), noErr);
  EXPECT_EQ(again.fileParam.ioFlFndrInfo.fdFlags, kHasCustomIcon);
  EXPECT_EQ(again.fileParam.ioFlCrDat, 100u);
  // The modification date went out with the set and must return unchanged.
  EXPECT_EQ(again.fileParam.ioFlMdDat, pb.fileParam.ioFlMdDat);
  // Both blocks point to this buffer, so changing it changes the name the next call looks up.
  cl::PSet(name, "Sub");
  std::filesystem::create_directory(disk_ / "Documents/Sub");
  EXPECT_EQ(PBHGetFInfoSync(&again), fnfErr);  // folders have no file information
}

TEST_F(Files, FindFolderMakesWhatItIsAskedFor) {
  int16_t v = 0;
  int32_t pref = 0, tmp = 0, root = 0;
  ASSERT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, kDontCreateFolder, &v, &pref), noErr);
  EXPECT_EQ(v, -1);
  FSSpec s;
  // With a closing colon the path names the folder itself, so the specification can be turned into
  // its id.
  ASSERT_EQ(FSMakeFSSpec(-1, 2, P(":System Folder:Preferences:"), &s), noErr);
  EXPECT_EQ(DirID(s), pref);
  // Without permission to create, a missing folder answers fnfErr. The next call may create it.
  EXPECT_EQ(FindFolder(kOnSystemDisk, kTemporaryFolderType, kDontCreateFolder, &v, &tmp), fnfErr);
  ASSERT_EQ(FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &v, &tmp), noErr);
  EXPECT_TRUE(std::filesystem::is_directory(disk_ / "Temporary Items"));
  ASSERT_EQ(FindFolder(kOnSystemDisk, kVolumeRootFolderType, kDontCreateFolder, &v, &root), noErr);
  EXPECT_EQ(root, 2);
  // An unknown folder type is not made, even when creation is allowed.
  EXPECT_EQ(FindFolder(kOnSystemDisk, FourCC("zzzz"), kCreateFolder, &v, &root), fnfErr);
}

// The first argument picks a domain: the system ones have the system disk's
// folders, the local, network and user ones only those a test names.
TEST_F(Files, FindFolderHonoursTheDomain) {
  std::filesystem::create_directories(disk_ / "System Folder/Fonts");
  // The order matters for "VFDisk:Library:Fonts": the row that must not create it comes before the
  // row that does, else the folder would already exist. Where type or domain has no folder,
  // creation does not help and the answer stays fnfErr. A number that is no domain is taken as a
  // volume, so -1 works and -9 does not.
  struct Row {
    int16_t domain;
    OSType type;
    const char* named;   // the folder the test names, or null
    Boolean create;
    OSErr result;
    const char* folder;  // the partial HFS path of the answer
  } rows[] = {{kOnSystemDisk, kFontsFolderType, nullptr, kDontCreateFolder, noErr, ":System Folder:Fonts:"},
              {kSystemDomain, kFontsFolderType, nullptr, kDontCreateFolder, noErr, ":System Folder:Fonts:"},
              {kClassicDomain, kFontsFolderType, nullptr, kDontCreateFolder, noErr, ":System Folder:Fonts:"},
              {kLocalDomain, kFontsFolderType, nullptr, kCreateFolder, fnfErr, nullptr},
              {kNetworkDomain, kFontsFolderType, nullptr, kCreateFolder, fnfErr, nullptr},
              {kUserDomain, kFontsFolderType, nullptr, kCreateFolder, fnfErr, nullptr},
              {kLocalDomain, kFontsFolderType, "VFDisk:Library:Fonts", kDontCreateFolder, fnfErr, nullptr},
              {kLocalDomain, kFontsFolderType, "VFDisk:Library:Fonts", kCreateFolder, noErr, ":Library:Fonts:"},
              {kNetworkDomain, kFontsFolderType, "VFDisk:Network:Library:Fonts", kCreateFolder, noErr,
               ":Network:Library:Fonts:"},
              {kUserDomain, kFontsFolderType, "VFDisk:Users:me:Library:Fonts", kCreateFolder, noErr,
               ":Users:me:Library:Fonts:"},
              {kUserDomain, kFontsFolderType, "NoDisk:Fonts", kCreateFolder, nsvErr, nullptr},
              {-1, kPreferencesFolderType, nullptr, kDontCreateFolder, noErr, ":System Folder:Preferences:"},
              {kOnSystemDisk, kPreferencesFolderType, nullptr, kDontCreateFolder, noErr,
               ":System Folder:Preferences:"},
              {-9, kPreferencesFolderType, nullptr, kDontCreateFolder, nsvErr, nullptr},  // no such volume
              {kUserDomain, FourCC("zzzz"), "VFDisk:Library", kCreateFolder, fnfErr, nullptr},
              {kSystemDomain, FourCC("zzzz"), nullptr, kCreateFolder, fnfErr, nullptr}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.domain << " " << std::string(reinterpret_cast<const char*>(&r.type), 4)
                                    << " " << (r.named ? r.named : "-") << " " << int(r.create));
    // Set on each row before the call, as the answer depends on it.
    cl::test::SetDomainFolder(r.domain, r.type, r.named ? r.named : "");
    int16_t v = 0;
    int32_t dir = 0;
    ASSERT_EQ(FindFolder(r.domain, r.type, r.create, &v, &dir), r.result);
    if (!r.folder) continue;
    EXPECT_EQ(v, -1);
    FSSpec s;
    ASSERT_EQ(FSMakeFSSpec(-1, 2, P(r.folder), &s), noErr);
    // Compared by id, which names the same folder whichever path leads to it.
    EXPECT_EQ(DirID(s), dir);
  }
  // Creation also makes the folders on the way, here Users, me and Library.
  EXPECT_TRUE(std::filesystem::is_directory(disk_ / "Users/me/Library/Fonts"));
}

TEST_F(Files, DeletingAndRenamingTakeTheForksAlong) {
  Make("f", "data");
  FSSpec f = In("f");
  // The file is there already but has no resource fork. The call adds one and leaves no dupFNErr.
  FSpCreateResFile(&f, 0, 0, 0);
  ASSERT_EQ(ResError(), noErr);
  ASSERT_TRUE(std::filesystem::exists(disk_ / "Documents/.forks/f.rsrc"));
  Make("g");
  EXPECT_EQ(FSpRename(&f, P("G")), dupFNErr);  // names ignore case
  ASSERT_EQ(FSpRename(&f, P("h")), noErr);
  EXPECT_TRUE(std::filesystem::exists(disk_ / "Documents/.forks/h.rsrc"));
  EXPECT_TRUE(std::filesystem::exists(disk_ / "Documents/.forks/h.finfo"));
  // The side files have to move, not be copied, or a new "f" would inherit old information.
  EXPECT_FALSE(std::filesystem::exists(disk_ / "Documents/.forks/f.finfo"));
  FSSpec h = In("h");
  ASSERT_EQ(FSpDelete(&h), noErr);
  EXPECT_FALSE(std::filesystem::exists(disk_ / "Documents/h"));
  EXPECT_FALSE(std::filesystem::exists(disk_ / "Documents/.forks/h.rsrc"));
  EXPECT_EQ(FSpDelete(&h), fnfErr);

  int32_t sub = 0;
  ASSERT_EQ(DirCreate(-1, docsID_, P("Sub"), &sub), noErr);
  FSSpec inner;
  FSMakeFSSpec(-1, sub, P("x"), &inner);
  FSpCreate(&inner, 0, 0, 0);
  FSSpec s = In("Sub");
  // A folder that still holds something cannot be deleted. The same error stands for an open file
  // elsewhere.
  EXPECT_EQ(FSpDelete(&s), fBsyErr);
  ASSERT_EQ(FSpRename(&s, P("Moved")), noErr);
  EXPECT_EQ(DirID(In("Moved")), sub);  // the id follows the folder
  // The old id still leads to the file inside, although the folder has another name now.
  FSMakeFSSpec(-1, sub, P("x"), &inner);
  ASSERT_EQ(FSpDelete(&inner), noErr);
  FSSpec moved = In("Moved");
  // x was made with Finder information of its own. Once it is deleted, the folder has to count as
  // empty.
  EXPECT_EQ(FSpDelete(&moved), noErr);
  EXPECT_FALSE(std::filesystem::exists(disk_ / "Documents/Moved"));
}

TEST_F(Files, ResourceForksThroughSpecifications) {
  FSSpec f = In("res");
  FSpCreateResFile(&f, FourCC("VARL"), FourCC("rsrc"), 0);
  ASSERT_EQ(ResError(), noErr);
  FSpCreateResFile(&f, 0, 0, 0);
  // The call returns nothing, so its errors are read through ResError, which each later resource
  // call may change.
  EXPECT_EQ(ResError(), dupFNErr);
  int16_t ref = FSpOpenResFile(&f, fsRdWrPerm);
  ASSERT_GT(ref, 0);
  Handle h = NewHandle(2);
  std::memcpy(*h, "hi", 2);
  // From here the handle belongs to the open resource file, so the test does not dispose of it.
  AddResource(h, FourCC("TEXT"), 128, nullptr);
  // Closing writes the resource out, so the fork can be decoded from disk only after this line.
  CloseResFile(ref);
  ASSERT_EQ(ResError(), noErr);
  std::vector<cl::rsrc::Item> items;
  ASSERT_TRUE(cl::rsrc::Decode(ReadBytes(disk_ / "Documents/.forks/res.rsrc"), items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].data, "hi");
  EXPECT_EQ(cl::ResourceForkPath(f), disk_ / "Documents/.forks/res.rsrc");

  ref = OpenRFPerm(P("VFDisk:Documents:res"), 0, fsRdPerm);
  ASSERT_GT(ref, 0);
  // Get1Resource searches the current file alone, which is the one just opened.
  EXPECT_NE(Get1Resource(FourCC("TEXT"), 128), nullptr);
  Make("plain");
  FSSpec plain = In("plain");
  EXPECT_EQ(FSpOpenResFile(&plain, fsRdPerm), -1);
  // The file exists but its resource fork is missing or empty: eofErr, as against fnfErr below for
  // no file at all. Both return -1, so only ResError tells them apart.
  EXPECT_EQ(ResError(), eofErr);
  FSSpec none = In("none");
  EXPECT_EQ(FSpOpenResFile(&none, fsRdPerm), -1);
  EXPECT_EQ(ResError(), fnfErr);
}

TEST_F(Files, PathsOfReferencesAndTheDefaultVolume) {
  Make("f");
  FSSpec f = In("f");
  FSRef ref;
  ASSERT_EQ(FSpMakeFSRef(&f, &ref), noErr);
  UInt8 path[512];
  ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
  std::string want = disk_ / "Documents/f";
  EXPECT_EQ(reinterpret_cast<char*>(path), want);
  // One byte short: the path fits but its closing zero does not.
  EXPECT_EQ(FSRefMakePath(&ref, path, UInt32(want.size())), pathTooLongErr);
  FSSpec none = In("none");
  // A reference, unlike a specification, needs a file that exists.
  EXPECT_EQ(FSpMakeFSRef(&none, &ref), fnfErr);

  // The name is null, so the number picks the volume.
  ASSERT_EQ(HSetVol(nullptr, -1, docsID_), noErr);
  Str255 vol;
  int16_t v = 0;
  int32_t dir = 0;
  ASSERT_EQ(HGetVol(vol, &v, &dir), noErr);
  EXPECT_EQ(cl::PView(vol), "VFDisk");
  EXPECT_EQ(dir, docsID_);
  FSSpec rel;
  // Volume 0 and folder 0 stand for the default, so the bare name is found in Documents.
  ASSERT_EQ(FSMakeFSSpec(0, 0, P("f"), &rel), noErr);
  EXPECT_EQ(rel.parID, docsID_);
  EXPECT_EQ(HSetVol(nullptr, -1, 12345), dirNFErr);
  EXPECT_EQ(HSetVol(nullptr, -9, 2), nsvErr);
}

// Access privileges as POSIX mode bits: owner, group and everyone bytes,
// each search, read and write; the top byte and other bits are not kept.
TEST_F(Files, DirectoryAccessSetsTheModeBits) {
  std::filesystem::create_directories(disk_ / "Documents/Shared");
  Make("plain");
  // One byte each for owner, lowest, then group and everyone. In a byte 1 is search, 2 read and 4
  // write, so read and write change places for POSIX. 0x00010203 gives the owner search and read,
  // 5, the group read, 4, and everyone search, 1: mode 0541. The 0x1F in the first row counts as
  // 7, as its higher bits are dropped.
  struct Row {
    const char* name;
    int32_t access;
    OSErr result;
    unsigned mode;
  } rows[] = {{"Shared", 0x0707071F, noErr, 0777}, {"Shared", 0x00000007, noErr, 0700},
              {"Shared", 0x00010203, noErr, 0541}, {"Shared", int32_t(0xFF000000u), noErr, 0},
              {"plain", 0x07, dirNFErr, 0},         {"missing", 0x07, fnfErr, 0}};
  for (const Row& r : rows) {
    HParamBlockRec pb{};
    Str255 name;
    cl::PSet(name, r.name);
    pb.accessParam.ioNamePtr = name;
    pb.accessParam.ioVRefNum = -1;
    pb.accessParam.ioDirID = docsID_;
    pb.accessParam.ioACAccess = r.access;
    EXPECT_EQ(PBHSetDirAccessSync(&pb), r.result) << r.name << " " << r.access;
    // The answer is in the block as well as in the return value, for errors too.
    EXPECT_EQ(pb.accessParam.ioResult, r.result);
    if (r.result == noErr) {
      EXPECT_EQ(std::filesystem::status(disk_ / "Documents/Shared").permissions(), std::filesystem::perms(r.mode))
          << r.access;
    }
  }
  // A full path names the folder whatever the volume and folder say.
  HParamBlockRec pb{};
  Str255 full;
  cl::PSet(full, "VFDisk:Documents:Shared");
  pb.accessParam.ioNamePtr = full;
  // 5 is search and write, POSIX 3, for owner and group, and nothing for everyone: 0330.
  pb.accessParam.ioACAccess = 0x0505;
  EXPECT_EQ(PBHSetDirAccessSync(&pb), noErr);
  EXPECT_EQ(std::filesystem::status(disk_ / "Documents/Shared").permissions(), std::filesystem::perms(0330));
  // 0330 denies reading the folder, so it is given an ordinary mode again before the test ends.
  std::filesystem::permissions(disk_ / "Documents/Shared", std::filesystem::perms(0755));
}

// An empty name in a specification names the folder parID itself.
TEST_F(Files, AFolderReferenceFromAnEmptyName) {
  // The braces zero the name, and a length byte of 0 makes it the empty name.
  FSSpec folder{};
  folder.vRefNum = -1;
  folder.parID = docsID_;
  FSRef ref{};
  ASSERT_EQ(FSpMakeFSRef(&folder, &ref), noErr);
  UInt8 path[1024];
  ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), disk_.path() + "/Documents");
  // The root's id gives the folder the volume was mounted from, without a closing slash.
  folder.parID = 2;
  ASSERT_EQ(FSpMakeFSRef(&folder, &ref), noErr);
  ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), disk_.path());
  folder.parID = 99999;
  // It is the folder id that is unknown here, hence dirNFErr and not fnfErr.
  EXPECT_EQ(FSpMakeFSRef(&folder, &ref), dirNFErr);
}

}  // namespace
