/*
 * Checks the resource file format and the calls that work on a chain of open files. The format
 * tests decode, damage and re-encode a small image laid out by hand. The other tests mostly encode
 * items, write them to a temporary folder, open the file and go through the calls, decoding the
 * file again where changes should have been saved. The open files and the current file are state
 * shared by the calls, so results depend on which file was opened or selected last. ResError
 * reports on the latest call and has to be read before the next one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/ResourceFile.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"

namespace {

using cltest::ReadBytes;
using cltest::TempDir;
using cltest::WriteBytes;

constexpr ResType kStrList = FourCC("STR#");
constexpr ResType kText = FourCC("TEXT");

// Two resources laid out by hand: 'STR#' 128 "Hi" purgeable, 'TEXT' -1.
const std::string kTwo(
    "CLRS\0\x01\0\0"
    "\0\0\0\x02\0\0\0\x3C\0\0\0\x40"
    "STR#\0\x80\0\x20\0\0\0\0\0\0\0\0\0\0\0\x04"
    "TEXT\xFF\xFF\0\0\xFF\xFF\xFF\xFF\0\0\0\x04\0\0\0\x03"
    "\x02Hi\0"
    "\0\x01\x01" "Axyz",
    71);

// Copies by the handle's size, so zero bytes are kept. The handle must be neither null nor
// emptied.
std::string Bytes(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }

std::string Str(ConstStr255Param p) { return std::string(cl::PView(p)); }

// In kTwo the entries start at 20 and 40, the name area at 60 (0x3C) and the data at 64 (0x40).
// The name takes three bytes and one zero of padding; the data take 4 + 3, which ends the file at
// 71. Encoding has to reproduce the padding too.
TEST(ResourceFormat, AHandMadeFileDecodesAndEncodesByteForByte) {
  std::vector<cl::rsrc::Item> items;
  ASSERT_TRUE(cl::rsrc::Decode(kTwo, items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].type, kStrList);
  EXPECT_EQ(items[0].id, 128);
  EXPECT_EQ(items[0].attributes, cl::rsrc::kPurgeable);
  EXPECT_TRUE(items[0].hasName);
  EXPECT_EQ(items[0].name, "Hi");
  EXPECT_EQ(items[0].data, std::string("\0\x01\x01" "A", 4));
  EXPECT_EQ(items[1].id, -1);
  EXPECT_FALSE(items[1].hasName);
  EXPECT_EQ(items[1].data, "xyz");
  std::swap(items[0], items[1]);  // the writer sorts
  EXPECT_EQ(cl::rsrc::Encode(items), kTwo);
}

TEST(ResourceFormat, MalformedFilesOpenNothing) {
  // Overwrites bytes in place, so the file keeps its 71 bytes and just the chosen field is wrong.
  // Within an entry the name offset is at 8, the data offset at 12 and the length at 16: position
  // 28 is the first entry's name offset, 52 and 56 are the second entry's data offset and length.
  auto with = [](size_t at, std::string_view bytes) {
    std::string f = kTwo;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  // Several rows miss by the least amount: a length of 4 at data offset 4 ends at 72, one past the
  // file. The huge offset 0xFFFFFFF0 plus 64 would wrap to 48 in 32 bits and look valid, so the
  // bounds check must not overflow. A name offset of -2 is an error, while -1 means no name.
  struct Row {
    const char* why;
    std::string file;
  } rows[] = {
      {"empty", ""},
      {"short header", kTwo.substr(0, 19)},
      {"cut data", kTwo.substr(0, 70)},
      {"other magic", with(0, "CLRX")},
      {"version 2", with(4, std::string("\0\x02", 2))},
      {"count past the end", with(8, std::string("\0\0\0\x09", 4))},
      {"name area inside the entries", with(12, std::string("\0\0\0\x20", 4))},
      {"data area past the end", with(16, std::string("\0\0\0\x48", 4))},
      {"name past its area", with(28, std::string("\0\0\0\x04", 4))},
      {"negative name offset", with(28, std::string("\xFF\xFF\xFF\xFE", 4))},
      {"data length past the end", with(56, std::string("\0\0\0\x04", 4))},
      {"huge data offset", with(52, std::string("\xFF\xFF\xFF\xF0", 4))},
      {"duplicate", with(40, std::string("STR#\0\x80", 6))},
  };
  TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::vector<cl::rsrc::Item> items;
    EXPECT_FALSE(cl::rsrc::Decode(r.file, items));
    WriteBytes(dir / "bad", r.file);
    EXPECT_EQ(cl::OpenResFilePath(dir / "bad", fsRdPerm), -1);
    EXPECT_EQ(ResError(), mapReadErr);
  }
  // A file that is not there gives its own error, distinct from one that is there but cannot be
  // decoded.
  EXPECT_EQ(cl::OpenResFilePath(dir / "missing", fsRdPerm), -1);
  EXPECT_EQ(ResError(), fnfErr);
}

TEST(ResourceFormat, EveryProperPrefixOfAValidFileOpensNothing) {
  TempDir dir;
  std::vector<cl::rsrc::Item> items;
  // The whole image must decode first; otherwise the failures below would say nothing about the
  // cuts.
  ASSERT_TRUE(cl::rsrc::Decode(kTwo, items));
  for (size_t n = 0; n < kTwo.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(cl::rsrc::Decode(kTwo.substr(0, n), items));
    WriteBytes(dir / "cut", kTwo.substr(0, n));
    EXPECT_EQ(cl::OpenResFilePath(dir / "cut", fsRdPerm), -1);
    EXPECT_EQ(ResError(), mapReadErr);
  }
}

// Two files in the chain: the application's first, then a plug-in's.
class ResourceChain : public testing::Test {
 protected:
  // The order matters: plug is opened last, so it is the current file and the start of a search
  // when each test begins.
  void SetUp() override {
    app_ = Make("app", {{kStrList, 128, "app"}, {kText, 1, "only in app"}});
    plug_ = Make("plug", {{kStrList, 128, "plug"}, {kText, 2, "only in plug"}});
  }
  struct R {
    ResType type;
    int16_t id;
    const char* data;
  };
  // Writes the resources without names or attributes and opens the file for writing. It answers
  // the reference number, or a value not above 0 on failure. The data come from a C string and so
  // end at its first zero byte.
  int16_t Make(const char* name, std::vector<R> rs) {
    std::vector<cl::rsrc::Item> items;
    for (const R& r : rs) items.push_back({r.type, r.id, 0, false, "", r.data});
    WriteBytes(dir_ / name, cl::rsrc::Encode(items));
    return cl::OpenResFilePath(dir_ / name, fsRdWrPerm);
  }
  TempDir dir_;
  int16_t app_ = 0, plug_ = 0;
};

TEST_F(ResourceChain, LaterFilesAreSearchedFirstAndGet1StaysInTheCurrentFile) {
  ASSERT_GT(app_, 0);
  ASSERT_GT(plug_, 0);
  EXPECT_NE(app_, plug_);
  EXPECT_EQ(CurResFile(), plug_);
  EXPECT_EQ(Bytes(GetResource(kStrList, 128)), "plug");
  // The search goes on from the current file to those opened before it: plug has no 'TEXT' 1, so
  // app supplies it. Get1Resource does not go on, and fails on the same request.
  EXPECT_EQ(Bytes(GetResource(kText, 1)), "only in app");
  EXPECT_EQ(Get1Resource(kText, 1), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  EXPECT_EQ(HomeResFile(GetResource(kText, 1)), app_);

  UseResFile(app_);
  EXPECT_EQ(Bytes(GetResource(kStrList, 128)), "app");
  EXPECT_EQ(GetResource(kText, 2), nullptr);  // newer files are not searched
  EXPECT_EQ(ResError(), resNotFound);
  // Selecting an unknown reference number reports an error and leaves the current file as it was.
  UseResFile(999);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(CurResFile(), app_);

  EXPECT_EQ(cl::OpenResFilePath(dir_ / "plug", fsRdPerm), plug_);  // already open
  EXPECT_EQ(ResError(), noErr);
  // A second write open answers the open file and says so.
  EXPECT_EQ(cl::OpenResFilePath(dir_ / "plug", fsRdWrPerm), plug_);
  EXPECT_EQ(ResError(), opWrErr);
}

TEST_F(ResourceChain, HandlesAreSharedUntilReleasedAndDetachedOnesOutliveTheFile) {
  Handle a = Get1Resource(kStrList, 128);
  EXPECT_EQ(Get1Resource(kStrList, 128), a);
  // Bit 0x20 of the handle's state marks it as a resource's.
  EXPECT_EQ(uint8_t(HGetState(a)) & 0x20, 0x20);
  // Releasing gives up the shared handle, so a must not be used again; the next request loads the
  // resource anew.
  ReleaseResource(a);
  EXPECT_EQ(ResError(), noErr);
  Handle b = Get1Resource(kStrList, 128);
  // Detaching turns b into a plain handle that the caller must dispose of. The file forgets it, so
  // the next request has to build a different handle for the same resource.
  DetachResource(b);
  EXPECT_EQ(HGetState(b) & 0x20, 0);
  EXPECT_EQ(HomeResFile(b), -1);
  Handle c = Get1Resource(kStrList, 128);
  EXPECT_NE(c, b);
  // Closing the current file makes the one opened before it current again. The detached handle b
  // keeps its data, but c still belongs to the closed file and is not used after this.
  CloseResFile(plug_);
  EXPECT_EQ(CurResFile(), app_);
  EXPECT_EQ(Bytes(b), "plug");
  DisposeHandle(b);
  ReleaseResource(nullptr);
  EXPECT_EQ(ResError(), resNotFound);
}

// A resource handle disposed of as any other leaves its resource: the next
// request reads it afresh, and the handle's state bits are no longer a
// resource's once a plain handle takes its place.
TEST_F(ResourceChain, ADisposedResourceHandleIsReadAgain) {
  Handle a = Get1Resource(kStrList, 128);
  ASSERT_NE(a, nullptr);
  DisposeHandle(a);
  // The new handle may get the address just freed. Any record of a that was left behind would then
  // make plain pass for the resource, which the next checks would show.
  Handle plain = NewHandle(4);
  EXPECT_EQ(HGetState(plain) & 0x20, 0);
  EXPECT_EQ(HomeResFile(plain), -1);
  Handle b = Get1Resource(kStrList, 128);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, plain);
  EXPECT_EQ(Bytes(b), "plug");
  EXPECT_EQ(uint8_t(HGetState(b)) & 0x20, 0x20);
  EXPECT_EQ(HomeResFile(b), plug_);
  DisposeHandle(plain);
}

// Every close that takes a file out of the chain is counted; a close of a
// file that is not open is not.
TEST_F(ResourceChain, ClosesAreCounted) {
  // The count runs on across tests, so the checks use the difference from this starting value.
  const uint32_t before = cl::ResourceFilesClosed();
  CloseResFile(plug_);
  EXPECT_EQ(cl::ResourceFilesClosed(), before + 1);
  CloseResFile(plug_);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(cl::ResourceFilesClosed(), before + 1);
  UseResFile(app_);
  EXPECT_EQ(cl::ResourceFilesClosed(), before + 1);
}

TEST_F(ResourceChain, AddChangeRemoveAreWrittenWhenUpdated) {
  Handle h = NewHandle(3);
  std::memcpy(*h, "new", 3);
  Str255 name;
  cl::PSet(name, "Fresh");
  // On success the file takes over h, so the test does not dispose of it. Adding the same handle
  // again fails even under the free id 8, and a second handle under the used type and id 7 fails
  // too; that one stays the caller's.
  AddResource(h, kText, 7, name);
  ASSERT_EQ(ResError(), noErr);
  AddResource(h, kText, 8, name);
  EXPECT_EQ(ResError(), addResFailed);  // already a resource
  Handle dup = NewHandle(1);
  AddResource(dup, kText, 7, nullptr);
  EXPECT_EQ(ResError(), addResFailed);
  DisposeHandle(dup);

  Handle s = Get1Resource(kStrList, 128);
  SetHandleSize(s, 6);
  std::memcpy(*s, "plug!!", 6);
  // Marks the resized data for writing; without this call the update need not save them.
  ChangedResource(s);
  Handle t = Get1Resource(kText, 2);
  std::memcpy(*t, "ONLY", 4);  // changed without telling: not written
  RemoveResource(Get1Resource(kText, 2));
  EXPECT_EQ(ResError(), noErr);
  DisposeHandle(t);  // the caller's after RemoveResource

  struct stat before;
  ASSERT_EQ(stat((dir_ / "plug").c_str(), &before), 0);
  UpdateResFile(plug_);
  ASSERT_EQ(ResError(), noErr);
  struct stat after;
  ASSERT_EQ(stat((dir_ / "plug").c_str(), &after), 0);
  // A new inode number shows that the update put another file in the old one's place instead of
  // writing over it. The folder listing below then checks that no temporary file is left.
  EXPECT_NE(before.st_ino, after.st_ino);  // replaced whole
  for (auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_TRUE(e.path().filename() == "app" || e.path().filename() == "plug") << e.path();

  std::vector<cl::rsrc::Item> items;
  ASSERT_TRUE(cl::rsrc::Decode(ReadBytes(dir_ / "plug"), items));
  // 'STR#' 128 and the added 'TEXT' 7 remain, in sorted order; 'TEXT' 2 was removed.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].data, "plug!!");
  EXPECT_EQ(items[1].id, 7);
  EXPECT_EQ(items[1].name, "Fresh");
  EXPECT_EQ(items[1].data, "new");

  // Closing and reopening makes the lookup by name rely on what was saved, not on what was in
  // memory.
  CloseResFile(plug_);
  plug_ = cl::OpenResFilePath(dir_ / "plug", fsRdPerm);
  Handle n = Get1NamedResource(kText, name);
  ASSERT_NE(n, nullptr);
  int16_t id = 0;
  ResType type = 0;
  Str255 got;
  GetResInfo(n, &id, &type, got);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(type, kText);
  EXPECT_EQ(Str(got), "Fresh");
}

// A file larger than the first read keeps its data there until they are
// asked for: they are read when the file is written back, and a file cut
// behind the open one's back answers an error, not stray bytes. A small
// file is read whole at the open.
TEST_F(ResourceChain, DataLeftInTheFileAreWrittenBackOrMissedWithAnError) {
  const std::string large(20000, 'L');
  const int16_t big = Make("big", {{kStrList, 128, "big"}, {kText, 1, large.c_str()}});
  ASSERT_GT(big, 0);
  Handle h = NewHandle(3);
  std::memcpy(*h, "new", 3);
  AddResource(h, kText, 9, nullptr);
  ASSERT_EQ(ResError(), noErr);
  // Nobody has asked for 'TEXT' 1 yet, so the update must fetch its 20000 bytes from the old file
  // before replacing it.
  UpdateResFile(big);
  ASSERT_EQ(ResError(), noErr);
  std::vector<cl::rsrc::Item> items;
  ASSERT_TRUE(cl::rsrc::Decode(ReadBytes(dir_ / "big"), items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].data, "big");
  EXPECT_EQ(items[1].data, large);
  EXPECT_EQ(items[2].data, "new");

  for (const char* name : {"cut", "small"}) {
    SCOPED_TRACE(name);
    const bool small = std::string(name) == "small";
    const int16_t ref = Make(name, {{kStrList, 128, name}, {kText, 1, small ? "kept" : large.c_str()}});
    ASSERT_GT(ref, 0);
    Handle s = Get1Resource(kStrList, 128);
    ASSERT_NE(s, nullptr);
    // Thirty bytes end inside the first entry, so no resource data remain in the file. Whatever
    // can still be had was read earlier.
    ASSERT_EQ(::truncate((dir_ / name).c_str(), 30), 0);
    // The small file's data were taken in at the open and are still served. The large item was
    // left in the file, so its request now fails with eofErr.
    Handle t = Get1Resource(kText, 1);
    if (small) {
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(Bytes(t), "kept");
    } else {
      EXPECT_EQ(t, nullptr);
      EXPECT_EQ(ResError(), eofErr);
    }
    // Make was given the file's name as the data of 'STR#' 128, hence the comparison with name.
    EXPECT_EQ(Bytes(s), name);  // read before the cut
    CloseResFile(ref);
  }
}

TEST_F(ResourceChain, ReadOnlyFilesAndProtectedResourcesRefuseChanges) {
  std::vector<cl::rsrc::Item> items{{kText, 5, cl::rsrc::kProtected | cl::rsrc::kLocked, false, "", "p"}};
  WriteBytes(dir_ / "ro", cl::rsrc::Encode(items));
  int16_t ro = cl::OpenResFilePath(dir_ / "ro", fsRdPerm);
  ASSERT_GT(ro, 0);
  Handle p = Get1Resource(kText, 5);
  ASSERT_NE(p, nullptr);
  // Bit 0x80 of the state is the lock, set from the resource's kLocked attribute.
  EXPECT_EQ(uint8_t(HGetState(p)) & 0x80, 0x80);  // locked on load
  ChangedResource(p);
  EXPECT_EQ(ResError(), resAttrErr);
  RemoveResource(p);
  EXPECT_EQ(ResError(), rmvResFailed);
  Handle h = NewHandle(1);
  // This refusal comes from the file's read permission, not from a resource's protection. The
  // handle was not taken over and must be disposed of here.
  AddResource(h, kText, 6, nullptr);
  EXPECT_EQ(ResError(), wrPermErr);
  DisposeHandle(h);
  std::string before = ReadBytes(dir_ / "ro");
  // Closing can write pending changes, so comparing the bytes afterwards shows that the refused
  // calls left nothing to save.
  CloseResFile(ro);
  EXPECT_EQ(ReadBytes(dir_ / "ro"), before);
}

TEST_F(ResourceChain, IndexedAccessAndCounts) {
  Handle h = NewHandle(1);
  AddResource(h, kText, -3, nullptr);
  // Counts cover the current file, plug, alone: its own 'TEXT' 2 and the new -3. Indexes start at
  // 1 and follow the signed ids, so -3 comes before 2.
  EXPECT_EQ(Count1Resources(kText), 2);
  EXPECT_EQ(Count1Types(), 2);
  ResType t = 0;
  Get1IndType(&t, 2);
  EXPECT_EQ(t, kText);
  Get1IndType(&t, 3);
  EXPECT_EQ(ResError(), resNotFound);
  int16_t id = 0;
  GetResInfo(Get1IndResource(kText, 1), &id, nullptr, nullptr);
  EXPECT_EQ(id, -3);
  GetResInfo(Get1IndResource(kText, 2), &id, nullptr, nullptr);
  EXPECT_EQ(id, 2);
  for (int16_t bad : {0, 3, -1}) {
    EXPECT_EQ(Get1IndResource(kText, bad), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
  }
  // Ids are unique within a type, so 'STR#' 128 does not stand in the way. The answer is 128
  // although lower ids such as 1 are free in this file.
  EXPECT_EQ(Unique1ID(kText), 128);
}

TEST(GetIndString, IndexesOutsideTheListGiveTheEmptyString) {
  TempDir dir;
  std::vector<cl::rsrc::Item> items{
      {kStrList, 200, 0, false, "", std::string("\0\x03\x03one\0\x05three", 13)},
      {kStrList, 201, 0, false, "", std::string("\0\x09\x02ok\x40" "cut", 9)},
      {kStrList, 202, 0, false, "", std::string("\x01", 1)},
  };
  // List 200 is sound. List 201 claims nine strings, but its second has length 0x40 with three
  // bytes left, so index 2 must not read past the data. Resource 202 is a single byte, too short
  // even for the count, and 999 does not exist.
  WriteBytes(dir / "s", cl::rsrc::Encode(items));
  ASSERT_GT(cl::OpenResFilePath(dir / "s", fsRdPerm), 0);
  struct Row {
    int16_t id, index;
    std::string want;
  } rows[] = {{200, 1, "one"}, {200, 2, ""},  {200, 3, "three"}, {200, 0, ""}, {200, 4, ""},
              {200, -1, ""},   {201, 1, "ok"}, {201, 2, ""},     {201, 9, ""}, {202, 1, ""},
              {999, 1, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.id << "/" << r.index);
    Str255 s;
    // Filled with 'x', the buffer would read as a string of 120 characters, so a call that left it
    // untouched could not pass for an empty result.
    std::memset(s, 'x', sizeof s);
    GetIndString(s, r.id, r.index);
    EXPECT_EQ(Str(s), r.want);
  }
}

TEST(ResourceFiles, CreatingAndFillingAnEmptyFile) {
  TempDir dir;
  ASSERT_EQ(cl::CreateResFilePath(dir / "f"), noErr);
  EXPECT_EQ(cl::CreateResFilePath(dir / "f"), dupFNErr);
  int16_t f = cl::OpenResFilePath(dir / "f", fsRdWrPerm);
  ASSERT_GT(f, 0);
  EXPECT_EQ(Count1Types(), 0);
  Handle h = NewHandle(2);
  AddResource(h, FourCC("abc\0"), 0, nullptr);
  // No update is asked for: the close itself must write the added resource.
  CloseResFile(f);
  EXPECT_EQ(ResError(), noErr);
  std::vector<cl::rsrc::Item> items;
  ASSERT_TRUE(cl::rsrc::Decode(ReadBytes(dir / "f"), items));
  ASSERT_EQ(items.size(), 1u);
  // The first character is the highest byte, and the zero at the end of "abc\0" counts as the
  // fourth.
  EXPECT_EQ(items[0].type, 0x61626300u);
}

// A purged map is read again in place: the handle stays the one callers
// keep, and a handle of no resource is refused.
TEST(LoadResource, RefillsAnEmptiedHandleFromItsFile) {
  TempDir dir;
  std::vector<cl::rsrc::Item> items{{FourCC("CMAP"), 300, 0, false, "", std::string("\x20\x02\xE4\xF6", 4)}};
  WriteBytes(dir / "m", cl::rsrc::Encode(items));
  ASSERT_GT(cl::OpenResFilePath(dir / "m", fsRdPerm), 0);
  Handle h = Get1Resource(FourCC("CMAP"), 300);
  ASSERT_NE(h, nullptr);
  (*h)[2] = 0;  // not written back: a loaded handle stays as it is
  // The handle still has its data, so nothing is read and the changed byte stays 0.
  LoadResource(h);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(uint8_t((*h)[2]), 0);
  // Frees the data but keeps the handle, whose pointer becomes null. The reload must fill this
  // same handle with the file's four bytes, including the one changed above.
  EmptyHandle(h);
  ASSERT_EQ(*h, nullptr);
  LoadResource(h);
  EXPECT_EQ(ResError(), noErr);
  ASSERT_NE(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 4);
  EXPECT_EQ(std::string(*h, 4), items[0].data);
  EXPECT_EQ(Get1Resource(FourCC("CMAP"), 300), h);
  Handle plain = NewHandle(1);
  LoadResource(plain);
  EXPECT_EQ(ResError(), resNotFound);
  DisposeHandle(plain);
}

}  // namespace
