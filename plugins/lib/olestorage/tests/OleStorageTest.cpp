// Files written through the filter's modes, read by independent readers
// (olefile, libgsf's gsf), and files of an independent writer (gsf
// createole) read through the library.
#include <dlfcn.h>

#include <functional>
#include <map>

#include "OleTestKit.h"
#include "carbonlite/TextUtils.h"

namespace {

using namespace oletest;

// 8388608 bytes are 16384 sectors. At 128 entries to a FAT sector, this stream alone needs 128 FAT
// sectors, more than the 109 the header can list.
constexpr size_t k8MB = 8u << 20;

// The streams tested: every size around the mini-stream cut-off,
// the two names with control characters and one of 8 MB, which needs more
// FAT sectors than the header's 109 slots.
const std::vector<Spec> kStreams = {
    {"WordDocument", k8MB},        {"1Table", 4097},        {"\x01" "CompObj", 106},
    {"\x05SummaryInformation", 0}, {"One", 1},              {"Below", 4095},
    {"Cutoff", 4096},              {"Odd", 3585},           {"Caf\x8E", 513},
};

// The specs hold Mac Roman names, while the outside tools report UTF-8. The map of expected
// contents is keyed by the UTF-8 form, so one key serves both readers.
std::string Utf8(const std::string& roman) { return cl::RomanToUtf8(roman); }

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  // The loop variable is unsigned because a byte such as 0x8E could be negative as a plain char
  // and would then index before the digits. The bytes 01 43 give "0143".
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

// The red-black rules and the sibling order, checked on the stored tree.
// Answers the black height (nulls count 1) or -1.
int CheckTree(const std::vector<ole::DirEntry>& e, uint32_t id, bool parentRed,
              const std::u16string* lo, const std::u16string* hi, size_t& count) {
  // An absent child ends the branch with height 1, so an empty tree also passes.
  if (id == ole::kNoStream) return 1;
  if (id >= e.size()) return -1;
  ++count;
  const ole::DirEntry& n = e[id];
  bool red = n.color == ole::kRed;
  if (red && parentRed) return -1;
  // Each name must lie strictly between the bounds inherited from its ancestors; a null bound is
  // open. Being strict refuses equal names, and it also ends the recursion on a link back to an
  // ancestor, whose name cannot lie strictly within bounds it set itself.
  if ((lo && ole::CompareNames(*lo, n.name) >= 0) || (hi && ole::CompareNames(n.name, *hi) >= 0)) return -1;
  // Going left keeps the lower bound and makes this name the upper one; going right does the
  // reverse. Comparing with the parent alone would miss a misplaced grandchild.
  int l = CheckTree(e, n.left, red, lo, &n.name, count);
  int r = CheckTree(e, n.right, red, &n.name, hi, count);
  if (l < 0 || r < 0 || l != r) return -1;
  // Only black nodes add to the height. A black node with two red leaves answers 2: each leaf
  // passes on the 1 of its nulls and the node adds one.
  return l + (red ? 0 : 1);
}

TEST_F(OleTest, FilterModesReadByIndependentReaders) {
  WriteThroughFilter("out.doc", kStreams);
  std::string path = Path("out.doc");
  std::vector<uint8_t> file = ReadAll(path);
  // Header offsets 44 and 72 count the FAT and the DIFAT sectors. These two checks make sure the
  // big stream really drove the writer past the header's slots, since otherwise that path would go
  // untested.
  ASSERT_GT(U32(file, 44), 109u) << "FAT sectors";
  ASSERT_GE(U32(file, 72), 1u) << "DIFAT sectors";

  // The creator and type went to the file's Finder information.
  FSSpec spec;
  Str255 pname;
  cl::PSet(pname, "out.doc");
  // Volume -1 with folder 2 and the path from Path() lead to the same file. The tests use both
  // forms side by side.
  ASSERT_EQ(FSMakeFSSpec(-1, 2, pname, &spec), noErr);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdCreator, kMSWD);
  EXPECT_EQ(info.fdType, kW8BN);
  EXPECT_TRUE(std::filesystem::exists(cl::FinderInfoPath(spec)));

  std::map<std::string, std::vector<uint8_t>> want;
  // The second argument is the stream's place in the list, and WriteThroughFilter has to fill the
  // streams by the same rule for the comparisons to hold.
  for (size_t i = 0; i < kStreams.size(); ++i) want[Utf8(kStreams[i].name)] = Pattern(kStreams[i].size, uint32_t(i));

  {
    SCOPED_TRACE("olefile");
    std::string out = Path("olefile");
    std::filesystem::create_directory(out);
    int st = -1;
    // The dump script prints a first line telling whether the file is a compound file, then one
    // line for each stream with its name in hex and its size. The bytes of the stream on line i go
    // to the file named i in the output folder.
    std::istringstream lines(Shell("/usr/bin/python3 " OLEFILE_DUMP " '" + path + "' '" + out + "'", &st));
    ASSERT_EQ(st, 0);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "1") << "isOleFile";
    // Names travel as hex so that control characters and accented letters survive the split at
    // white space.
    std::map<std::string, std::string> hexToName;
    for (const auto& [name, bytes] : want) hexToName[Hex(name)] = name;
    size_t i = 0;
    // The counter lives outside the loop because it is both the name of the dumped file and,
    // afterwards, the number of streams listed.
    for (; std::getline(lines, line); ++i) {
      std::istringstream f(line);
      std::string hex;
      size_t size = 0;
      f >> hex >> size;
      // Checked before the lookup, because operator[] would quietly insert an empty entry for an
      // unknown name.
      ASSERT_TRUE(hexToName.count(hex)) << line;
      const std::vector<uint8_t>& w = want[hexToName[hex]];
      EXPECT_EQ(size, w.size()) << hexToName[hex];
      EXPECT_TRUE(ReadAll(out + "/" + std::to_string(i)) == w) << hexToName[hex];
    }
    EXPECT_EQ(i, kStreams.size());
  }
  {
    SCOPED_TRACE("gsf");
    int st = -1;
    std::istringstream lines(Shell("gsf list '" + path + "'", &st));
    ASSERT_EQ(st, 0);
    std::string line;
    size_t files = 0;
    while (std::getline(lines, line)) {
      // Keeps only the lines for files; the listing has other lines too.
      if (line.rfind("f ", 0) != 0) continue;
      std::istringstream f(line);
      std::vector<std::string> tok;
      for (std::string t; f >> t;) tok.push_back(t);
      ASSERT_GE(tok.size(), 3u) << line;
      // The name is the last word and the size the one before it. This works only while no name in
      // kStreams contains a space.
      std::string name = tok.back();
      ASSERT_TRUE(want.count(name)) << line;
      EXPECT_EQ(std::stoull(tok[tok.size() - 2]), want[name].size()) << name;
      ++files;
      if (name == "WordDocument") continue;  // olefile compared its bytes; cat is slow for 8 MB
      std::string bytes = Shell("gsf cat '" + path + "' '" + name + "'");
      EXPECT_TRUE(std::vector<uint8_t>(bytes.begin(), bytes.end()) == want[name]) << name;
    }
    EXPECT_EQ(files, kStreams.size());
  }
  {
    SCOPED_TRACE("this library");
    for (size_t i = 0; i < kStreams.size(); ++i) {
      std::vector<uint8_t> got;
      ASSERT_EQ(ReadBack(path, kStreams[i].name, got), S_OK) << kStreams[i].name;
      // ReadBack takes the Mac Roman name as a caller would, so the conversion to UTF-16 is tested
      // as well.
      EXPECT_TRUE(got == want[Utf8(kStreams[i].name)]) << kStreams[i].name;
    }
  }

  std::vector<ole::DirEntry> dir;
  ASSERT_EQ(ole::ReadDirectory(file, dir), S_OK);
  ASSERT_EQ(dir[0].type, ole::kRootEntry);
  size_t count = 0;
  // CheckTree is told that the top has no red parent and so would accept a red top. That rule is
  // checked here.
  EXPECT_EQ(dir[dir[0].child].color, ole::kBlack);
  EXPECT_GT(CheckTree(dir, dir[0].child, false, nullptr, nullptr, count), 0);
  // An entry stored in the directory but not linked into the tree would make this count too small.
  EXPECT_EQ(count, kStreams.size());
}

// Sibling order: length first, then upper-cased units, for trees of every
// size up to a few levels.
TEST_F(OleTest, SiblingTreesOfEverySizeAreRedBlack) {
  // The names are out of order on purpose, so the writer has to sort them, and they stay distinct
  // when upper-cased, as WriteCompoundFile requires. A name added here must keep to that.
  const char* names[] = {"b", "A", "cc", "aB", "Zz", "\x8E", "abc", "\x01" "CompObj", "x", "y", "WordDocument",
                         "1Table", "0Table", "q", "\x05SummaryInformation", "zzz", "e\x8E"};
  for (size_t n = 0; n <= std::size(names); ++n) {
    SCOPED_TRACE(n);
    // Sized once and never grown, because the list holds pointers to its elements.
    std::vector<ole::Stream> s(n);
    std::vector<const ole::Stream*> list;
    for (size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(ole::NameFromRoman(names[i], s[i].name));
      // Sizes run from 0 in steps of 300. Stream 13 has 3900 bytes and stream 14 has 4200, so the
      // larger trees mix mini streams with streams in the FAT.
      s[i].data = Pattern(i * 300, uint32_t(i));
      list.push_back(&s[i]);
    }
    std::vector<uint8_t> file = ole::WriteCompoundFile(list);
    std::vector<ole::DirEntry> dir;
    ASSERT_EQ(ole::ReadDirectory(file, dir), S_OK);
    size_t count = 0;
    // With no streams the root's child is kNoStream, which must not be used as an index.
    if (n) {
      EXPECT_EQ(dir[dir[0].child].color, ole::kBlack);
    }
    EXPECT_GT(CheckTree(dir, dir[0].child, false, nullptr, nullptr, count), 0);
    EXPECT_EQ(count, n);
  }
  std::u16string a, b;
  ASSERT_TRUE(ole::NameFromRoman("\x8E" "b", a));  // é
  ASSERT_TRUE(ole::NameFromRoman("\x83" "B", b));  // É
  // The two accented letters differ only in case, so upper-casing has to reach beyond ASCII for
  // the names to be equal.
  EXPECT_EQ(ole::CompareNames(a, b), 0);
  ASSERT_TRUE(ole::NameFromRoman("zz", a));
  ASSERT_TRUE(ole::NameFromRoman("AAA", b));
  // Length decides before any letter is compared, so "zz" comes before "AAA".
  EXPECT_LT(ole::CompareNames(a, b), 0);
}

TEST_F(OleTest, IndependentWriterReadThroughLibrary) {
  // gsf createole names each stream after its file.
  const std::vector<Spec> specs = {{"\x01" "CompObj", 106}, {"\x05SummaryInformation", 300}, {"Empty", 0},
                                   {"One", 1},         {"Below", 4095},        {"Cutoff", 4096},
                                   {"Above", 4097},    {"Odd", 3585},          {"Large", 70000}};
  std::string src = Path("src");
  std::filesystem::create_directories(src + "/ObjectPool");
  // A storage below the root: checked, not offered.
  WriteAll(src + "/ObjectPool/Inner", Pattern(5000, 99));
  // Ten bytes go to the mini stream, which all storages share, while the 5000 of Inner get their
  // own FAT chain. The nested storage thus uses both kinds of allocation.
  WriteAll(src + "/ObjectPool/Mini", Pattern(10, 98));
  std::string cmd = "cd '" + src + "' && gsf createole ../gsf.ole ObjectPool";
  for (size_t i = 0; i < specs.size(); ++i) {
    WriteAll(src + "/" + specs[i].name, Pattern(specs[i].size, uint32_t(i)));
    cmd += " '" + specs[i].name + "'";
  }
  int st = -1;
  Shell(cmd + " 2>/dev/null", &st);
  ASSERT_EQ(st, 0);
  std::string path = Path("gsf.ole");
  EXPECT_EQ(StgIsStorageFile(path.c_str()), S_OK);
  for (size_t i = 0; i < specs.size(); ++i) {
    std::vector<uint8_t> got;
    ASSERT_EQ(ReadBack(path, specs[i].name, got), S_OK) << specs[i].name;
    EXPECT_TRUE(got == Pattern(specs[i].size, uint32_t(i))) << specs[i].name;
  }
  std::vector<uint8_t> got;
  // A storage is not a stream, so its name answers as missing. The next line shows that a nested
  // stream is not found from the root either.
  EXPECT_EQ(ReadBack(path, "ObjectPool", got), STG_E_FILENOTFOUND);
  EXPECT_EQ(ReadBack(path, "Inner", got), STG_E_FILENOTFOUND);
  std::vector<ole::DirEntry> dir;
  ASSERT_EQ(ole::ReadDirectory(ReadAll(path), dir), S_OK);
  size_t storages = 0;
  // The root has a type of its own and is not counted, which leaves ObjectPool alone.
  for (const ole::DirEntry& e : dir) storages += e.type == ole::kStorageEntry;
  EXPECT_EQ(storages, 1u);
}

TEST_F(OleTest, TransactedStorageReachesItsFileOnlyAtCommit) {
  IStorage* stg = nullptr;
  ASSERT_EQ(StgCreateDocfileMac("t.doc", -1, 2, kMSWD, kW8BN, kFilterCreate, 0, &stg), S_OK);
  // A new file is an empty compound file at once.
  std::vector<ole::Stream> none;
  ASSERT_EQ(ole::ReadCompoundFile(ReadAll(Path("t.doc")), none), S_OK);
  EXPECT_TRUE(none.empty());
  IStream* s = nullptr;
  ASSERT_EQ(stg->CreateStream("A", kFilterStream, 0, 0, &s), S_OK);
  ASSERT_EQ(s->Write("first", 5, nullptr), S_OK);
  // Committing the stream does not touch the file. The file is read again here while the storage
  // is still open, and A is not in it yet.
  ASSERT_EQ(s->Commit(0), S_OK);
  std::vector<uint8_t> got;
  EXPECT_EQ(ReadBack(Path("t.doc"), "A", got), STG_E_FILENOTFOUND);
  ASSERT_EQ(stg->Commit(0), S_OK);
  // The stream stays usable after the storage's Commit, and this write belongs to the next,
  // uncommitted state.
  ASSERT_EQ(s->Write("+more", 5, nullptr), S_OK);
  s->Release();
  stg->Release();  // without a Commit: "+more" is dropped
  ASSERT_EQ(ReadBack(Path("t.doc"), "A", got), S_OK);
  EXPECT_EQ(std::string(got.begin(), got.end()), "first");

  // A direct storage also reaches its file when it is released.
  ASSERT_EQ(StgCreateDocfileMac("d.doc", -1, 2, kMSWD, kW8BN, kFilterCreate & ~STGM_TRANSACTED, 0, &stg), S_OK);
  ASSERT_EQ(stg->CreateStream("A", kFilterStream, 0, 0, &s), S_OK);
  ASSERT_EQ(s->Write("direct", 6, nullptr), S_OK);
  s->Release();
  stg->Release();
  ASSERT_EQ(ReadBack(Path("d.doc"), "A", got), S_OK);
  EXPECT_EQ(std::string(got.begin(), got.end()), "direct");
}

TEST_F(OleTest, IsStorageFile) {
  // 600 bytes are more than a header needs, so the answer rests on the content and not on the
  // length.
  WriteAll(Path("text.txt"), std::vector<uint8_t>(600, 'a'));
  WriteThroughFilter("empty.doc", {});
  // Eight bytes cannot hold the 512-byte header. The file can be read but is no compound file,
  // hence S_FALSE and not an error.
  WriteAll(Path("short"), {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
  struct Case {
    std::string path;
    HRESULT want;
  } cases[] = {
      {Path("text.txt"), S_FALSE},       {Path("short"), S_FALSE},
      {Path("empty.doc"), S_OK},         {"VFDisk:empty.doc", S_OK},
      {Path("missing"), STG_E_FILENOTFOUND}, {"VFDisk:missing", STG_E_FILENOTFOUND},
      {Path("text.txt/x"), STG_E_PATHNOTFOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(StgIsStorageFile(c.path.c_str()), c.want) << c.path;
  IStorage* stg = reinterpret_cast<IStorage*>(1);
  // The same text file that StgIsStorageFile answers with S_FALSE is an error when opened.
  EXPECT_EQ(StgOpenStorage(Path("text.txt").c_str(), nullptr, kFilterRead, nullptr, 0, &stg), STG_E_INVALIDHEADER);
  EXPECT_EQ(stg, nullptr);
  EXPECT_EQ(StgOpenStorage(Path("missing").c_str(), nullptr, kFilterRead, nullptr, 0, &stg), STG_E_FILENOTFOUND);
}

// Misuse answers the standard error and changes nothing.
TEST_F(OleTest, ErrorsOfTheObjects) {
  WriteThroughFilter("a.doc", {{"S", 10}, {"T", 0}});
  IStorage* stg = nullptr;
  EXPECT_EQ(StgCreateDocfileMac("a.doc", -1, 2, kMSWD, kW8BN, kFilterCreate & ~STGM_CREATE, 0, &stg),
            STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(StgCreateDocfileMac("a.doc", -1, 2, kMSWD, kW8BN, STGM_READ | STGM_CREATE, 0, &stg), STG_E_INVALIDFLAG);
  // No folder has the ID 999 here, so the path fails before any file is made.
  EXPECT_EQ(StgCreateDocfileMac("x", -1, 999, kMSWD, kW8BN, kFilterCreate, 0, &stg), STG_E_PATHNOTFOUND);
  EXPECT_EQ(StgOpenStorage(Path("a.doc").c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg),
            STG_E_INVALIDFLAG);

  ASSERT_EQ(StgOpenStorage(Path("a.doc").c_str(), nullptr, kFilterRead, nullptr, 0, &stg), S_OK);
  IStream* s = nullptr;
  IStream* other = nullptr;
  struct Case {
    const char* what;
    // The calls run in table order and share state through reference captures. "Open the stream,
    // case aside" sets s, and the rows after it use s, so moving them ahead of it would call
    // through a null pointer.
    std::function<HRESULT()> call;
    HRESULT want;
  } cases[] = {
      {"missing stream", [&] { return stg->OpenStream("U", nullptr, kFilterOpenStream, 0, &other); },
       STG_E_FILENOTFOUND},
      {"name with a slash", [&] { return stg->OpenStream("a/b", nullptr, kFilterOpenStream, 0, &other); },
       STG_E_INVALIDNAME},
      {"empty name", [&] { return stg->OpenStream("", nullptr, kFilterOpenStream, 0, &other); }, STG_E_INVALIDNAME},
      {"32 characters", [&] { return stg->OpenStream(std::string(32, 'n').c_str(), nullptr, kFilterOpenStream, 0, &other); },
       STG_E_INVALIDNAME},
      {"not exclusive", [&] { return stg->OpenStream("S", nullptr, STGM_SHARE_DENY_NONE, 0, &other); },
       STG_E_INVALIDFLAG},
      {"create in a storage read", [&] { return stg->CreateStream("N", kFilterStream, 0, 0, &other); },
       STG_E_ACCESSDENIED},
      {"open for writing in a storage read",
       [&] { return stg->OpenStream("S", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &other); },
       STG_E_ACCESSDENIED},
      {"open the stream, case aside", [&] { return stg->OpenStream("s", nullptr, kFilterOpenStream, 0, &s); }, S_OK},
      {"open it twice", [&] { return stg->OpenStream("S", nullptr, kFilterOpenStream, 0, &other); },
       STG_E_ACCESSDENIED},
      {"write a stream read", [&] { return s->Write("x", 1, nullptr); }, STG_E_ACCESSDENIED},
      {"seek before the start", [&] { return s->Seek(-1, STREAM_SEEK_SET, nullptr); }, STG_E_INVALIDFUNCTION},
      {"seek with another origin", [&] { return s->Seek(0, 3, nullptr); }, STG_E_INVALIDFUNCTION},
      {"seek near the end", [&] { return s->Seek(-4, STREAM_SEEK_END, nullptr); }, S_OK},
      {"short read without a count", [&] { char b[8]; return s->Read(b, 8, nullptr); }, STG_E_READFAULT},
      {"short read with a count",
       [&] { char b[8]; uint32_t n = 9; HRESULT r = s->Read(b, 8, &n); return r ? r : HRESULT(n); }, 0},
      {"read at the end", [&] { char b[1]; return s->Read(b, 0, nullptr); }, S_OK},
  };
  // S has 10 bytes, so seeking 4 back from the end gives position 6. Reading 8 without a count
  // then fails but still moves to the end: the next read reports 0 bytes, not 4, and overwrites
  // the 9 that n started with.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;
  // None of the refused calls may hand out a stream.
  EXPECT_EQ(other, nullptr);
  ASSERT_NE(s, nullptr);
  // The storage goes first while s is still open. The stream object stays valid, answers
  // STG_E_REVERTED from then on, and still needs its own Release.
  stg->Release();
  char b[1];
  EXPECT_EQ(s->Read(b, 1, nullptr), STG_E_REVERTED) << "a stream outliving its storage";
  EXPECT_EQ(s->Commit(0), STG_E_REVERTED);
  s->Release();

  // Replacing a stream, and writing past its end.
  ASSERT_EQ(StgCreateDocfileMac("b.doc", -1, 2, kMSWD, kW8BN, kFilterCreate, 0, &stg), S_OK);
  ASSERT_EQ(stg->CreateStream("S", kFilterStream, 0, 0, &s), S_OK);
  ASSERT_EQ(s->Write("abc", 3, nullptr), S_OK);
  EXPECT_EQ(stg->CreateStream("S", kFilterStream & ~STGM_CREATE, 0, 0, &other), STG_E_FILEALREADYEXISTS);
  // STGM_CREATE permits replacing a stream, but not one that is still open. After the release the
  // same call succeeds.
  EXPECT_EQ(stg->CreateStream("S", kFilterStream, 0, 0, &other), STG_E_ACCESSDENIED) << "still open";
  s->Release();
  ASSERT_EQ(stg->CreateStream("S", kFilterStream, 0, 0, &s), S_OK);
  uint64_t at = 0;
  // The replacement starts empty at position 0, so this seek stands past its end. The write at 2
  // must fill bytes 0 and 1 with zeros; a leftover "abc" would show there as 'a' and 'b'.
  ASSERT_EQ(s->Seek(2, STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(at, 2u);
  ASSERT_EQ(s->Write("z", 1, nullptr), S_OK);
  s->Release();
  ASSERT_EQ(stg->Commit(0), S_OK);
  stg->Release();
  std::vector<uint8_t> got;
  ASSERT_EQ(ReadBack(Path("b.doc"), "S", got), S_OK);
  EXPECT_EQ(got, (std::vector<uint8_t>{0, 0, 'z'}));
}

// The library the filter loads exports the five functions with C linkage
// and nothing else of its own.
TEST_F(OleTest, BundleLibraryExportsTheFiveFunctions) {
  // RTLD_NOW resolves the library's function references at load, so a missing symbol fails here
  // and not in a later call. RTLD_LOCAL keeps its symbols from serving other libraries.
  void* lib = ::dlopen(OLE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  EXPECT_NE(std::string(OLE_LIBRARY).find("/Addendix/wordfilter.adx/Contents/MacOs/OLE.CARBON.Shared.so"),
            std::string::npos);
  // The calls below go through pointers from dlsym, so they run the code of the loaded library and
  // not a copy linked into the test.
  auto init = reinterpret_cast<HRESULT (*)(void*)>(::dlsym(lib, "CoInitialize"));
  auto uninit = reinterpret_cast<void (*)()>(::dlsym(lib, "CoUninitialize"));
  auto is = reinterpret_cast<HRESULT (*)(const char*)>(::dlsym(lib, "StgIsStorageFile"));
  auto open = reinterpret_cast<decltype(&StgOpenStorage)>(::dlsym(lib, "StgOpenStorage"));
  auto create = reinterpret_cast<decltype(&StgCreateDocfileMac)>(::dlsym(lib, "StgCreateDocfileMac"));
  ASSERT_TRUE(init && uninit && is && open && create);
  // This is the mangled C++ name of ole::ReadCompoundFile. It must follow any change to that
  // function's parameters, or the check would pass without testing anything.
  EXPECT_EQ(::dlsym(lib, "_ZN3ole16ReadCompoundFileERKSt6vectorIhSaIhEERS0_INS_6StreamESaIS5_EE"), nullptr);
  EXPECT_EQ(init(nullptr), S_OK);
  EXPECT_EQ(init(nullptr), S_FALSE);
  // Two calls to match the two of CoInitialize, the S_FALSE one included.
  uninit();
  uninit();

  IStorage* stg = nullptr;
  IStream* s = nullptr;
  ASSERT_EQ(create("lib.doc", -1, 2, kMSWD, kW8BN, kFilterCreate, 0, &stg), S_OK);
  ASSERT_EQ(stg->CreateStream("WordDocument", kFilterStream, 0, 0, &s), S_OK);
  // The count is given because the data contains a zero byte, where a string length would stop at
  // 3.
  ASSERT_EQ(s->Write("\xEC\xA5\xC1\x00", 4, nullptr), S_OK);
  s->Release();
  stg->Commit(0);
  stg->Release();
  EXPECT_EQ(is(Path("lib.doc").c_str()), S_OK);
  ASSERT_EQ(open(Path("lib.doc").c_str(), nullptr, kFilterRead, nullptr, 0, &stg), S_OK);
  ASSERT_EQ(stg->OpenStream("WordDocument", nullptr, kFilterOpenStream, 0, &s), S_OK);
  uint8_t nfib[2] = {};
  ASSERT_EQ(s->Seek(2, STREAM_SEEK_SET, nullptr), S_OK);
  // No count is passed, which is allowed because the two bytes asked for are there. From offset 2
  // they are 0xC1 and 0.
  ASSERT_EQ(s->Read(nfib, 2, nullptr), S_OK);
  EXPECT_EQ(nfib[0], 0xC1);
  s->Commit(0);
  s->Release();
  stg->Commit(0);
  // Both objects have to be released before dlclose, because their code lives in the library being
  // unloaded.
  stg->Release();
  ::dlclose(lib);
}

}  // namespace
