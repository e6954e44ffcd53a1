// The plug-in utilities against vfhost: content checks and their cursor,
// script look-ups through the host's wide-character conversion, file
// helpers on the test disk, and the scope guards by the call log.
#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SupportHostTest.h"
#include "carbonlite/Events.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/ResourceFile.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "xmlweave/Scope.h"
#include "support/U16String.h"
#include "support/Unicode.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/Globals.h"

namespace {

using Names = std::vector<std::string>;
using vfhost::host;

// Fixture for these tests: SetUp brings up the host, Xerces, the 'UMAP' resource file and the
// Unicode tables, then stores the host's wide-character conversion in the plug-in's global. The
// helpers build resource files, string lists and file specs on the test disk.
class UtilitiesTest : public vsupport_test::SupportHostTest {
 protected:
  void SetUp() override {
    SupportHostTest::SetUp();
    xercesc::XMLPlatformUtils::Initialize();
    ASSERT_GE(cl::OpenResFilePath(UMAP_RSRC, fsRdPerm), 0) << UMAP_RSRC;
    UnicodeInitRec init{FourCC("UMAP"), 0};
    ASSERT_EQ(unicode_init(&init), noErr);
    ADWord w = 5130;  // fetched as the plug-in's setup does
    // w goes both ways: it carries the number 5130 in and the callable host function out, which is
    // why it is copied to the global only after this call succeeds.
    ASSERT_EQ(host().plugin("support")->setup.getHostFunctions(0, &w, 1), 0);
    ADWideCharToMultiLingualUChar = w;
  }
  void TearDown() override {
    // The host goes down while Xerces is still up, so Xerces objects released by the base
    // tear-down go before Terminate. Terminate has to stay last.
    SupportHostTest::TearDown();
    xercesc::XMLPlatformUtils::Terminate();
  }
  // A resource file of the test's own with these items, first in the chain.
  void Resources(std::vector<cl::rsrc::Item> items) {
    // The counter gives Test1.rsrc, Test2.rsrc and so on, so a second call in one test does not
    // overwrite a file that is still open.
    std::string path = disk() + "/Test" + std::to_string(++files_) + ".rsrc";
    // The stream is a temporary, flushed and closed at the end of this statement, so the next line
    // opens a complete file.
    std::ofstream(path, std::ios::binary) << cl::rsrc::Encode(std::move(items));
    ASSERT_GE(cl::OpenResFilePath(path, fsRdPerm), 0);
  }
  // Builds 'STR#' data: a two-byte count, high byte first, then each string behind its length
  // byte. {"a", "bc"} becomes 00 02 01 'a' 02 'b' 'c'. One length byte limits a string to 255
  // characters.
  static cl::rsrc::Item StringList(int16_t id, const std::vector<std::string>& items) {
    cl::rsrc::Item it;
    it.type = FourCC("STR#");
    it.id = id;
    it.data = {char(items.size() >> 8), char(items.size())};
    for (const std::string& s : items) it.data += char(s.size()) + s;
    return it;
  }
  // The result of FSMakeFSSpec is not checked here, so a caller learns of a bad name or folder
  // from its next File Manager call.
  FSSpec Spec(const std::string& name, int32_t dir = fsRtDirID) {
    FSSpec s{};
    Str255 n;
    cl::PSet(n, name);
    FSMakeFSSpec(-1, dir, n, &s);
    return s;
  }
  int files_ = 0;
};

// Copies the bytes into a new handle that the caller must dispose of. No terminator is added: the
// text's length is the handle's size.
Handle H(const std::string& s) {
  Handle h = nullptr;
  PtrToHand(s.data(), &h, Size(s.size()));
  return h;
}

// For targets, "xml" in any letter case is refused when it stands alone or is followed by white
// space, but passes as the start of a longer name. The other checks look for the sequence that
// would end or break the construct: "?>", "]]>" or "--".
TEST_F(UtilitiesTest, ContentChecks) {
  struct Row {
    uint8_t (*check)(Handle);
    const char* name;
    std::string text;
    bool ok;
  } rows[] = {
      {ValidatePITarget, "target", "", true},
      {ValidatePITarget, "target", "a", true},
      {ValidatePITarget, "target", "xm", true},
      {ValidatePITarget, "target", "xml-stylesheet", true},
      {ValidatePITarget, "target", "xmlfoo", true},
      {ValidatePITarget, "target", "XMLfoo", true},
      {ValidatePITarget, "target", "1a", false},
      {ValidatePITarget, "target", "-a", false},
      {ValidatePITarget, "target", "xml", false},
      {ValidatePITarget, "target", "XmL", false},
      {ValidatePITarget, "target", "xml ", false},
      {ValidatePITarget, "target", "xml\tdata", false},
      {ValidatePIContent, "PI", "target data", true},
      {ValidatePIContent, "PI", "target ?> more", false},
      {ValidatePIContent, "PI", "target data?>", false},
      {ValidatePIContent, "PI", "target ? >", true},
      {ValidatePIContent, "PI", "xml", false},
      {ValidateCDATAContent, "CDATA", "a]]>b", false},
      {ValidateCDATAContent, "CDATA", "a]]b", true},
      {ValidateCDATAContent, "CDATA", "a]>b", true},
      {ValidateCDATAContent, "CDATA", "]]>", false},
      {ValidateCommentContent, "comment", "a--b", false},
      {ValidateCommentContent, "comment", "a-b-", true},
      {ValidateCommentContent, "comment", "--", false},
      {ValidateCommentContent, "comment", "", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " \"" + r.text + "\"");
    Handle h = H(r.text);
    // Marked after the handle is made, so the window holds what the check and DisposeHandle log.
    // The exact lists below therefore also require that disposing logs nothing.
    const size_t mark = log().mark();
    EXPECT_EQ(r.check(h) != 0, r.ok);
    DisposeHandle(h);
    if (r.check == ValidatePITarget) {
      EXPECT_EQ(log().names(mark), Names{});
    } else {  // the busy cursor, then the arrow, on every path
      // Has to be an ASSERT: the two lines below index the log at mark and mark + 1, which exist
      // only if both calls were made.
      ASSERT_EQ(log().names(mark), (Names{"adcursor 427", "adcursor 427"}));
      EXPECT_EQ(log().entries()[mark].args, std::vector<int64_t>{-1});
      EXPECT_EQ(log().entries()[mark + 1].args, std::vector<int64_t>{0});
    }
  }
}

// A text's bytes in the default encoding, asked for among many others and
// again after more texts than are kept: every answer is that text's own
// conversion, whatever was asked before it.
TEST_F(UtilitiesTest, DefaultEncodingBytesAreEachTextsOwnConversion) {
  // The reference answer, worked out without DefaultEncodingBytes. ToEncoding changes its object,
  // so it is run on a copy and the text under test keeps its encoding.
  auto direct = [](const U16String& t) {
    U16String c(t);
    c.ToEncoding(U16String::kDefault);
    return std::string(reinterpret_cast<const char*>(c.GetStrStart()), size_t(c.BytesLen()));
  };
  std::vector<U16String> texts;
  for (int i = 0; i < 1500; ++i) {
    const std::string digits = std::to_string(i);
    // The first unit is the count: the digits plus the leading 'e' and the last letter. For i = 12
    // the units are 4, 'e', '1', '2', 'x'.
    std::vector<uint16_t> units{uint16_t(digits.size() + 2), u'e'};
    for (char c : digits) units.push_back(uint16_t(c));
    units.push_back(i % 3 ? u'\u00E9' : u'x');  // e acute: another byte in the default encoding
    texts.emplace_back(units.data(), U16String::kUTF16);
    // The same characters as a length-byte string of the default encoding.
    const std::string narrow = "e" + digits + (i % 3 ? "\x8E" : "x");
    uint8_t p[256];
    p[0] = uint8_t(narrow.size());
    std::memcpy(p + 1, narrow.data(), narrow.size());
    texts.emplace_back(p, U16String::kDefault);
  }
  // The first pass visits every text. The second steps by two, so texts[i] is then always a UTF-16
  // one, while texts[i / 2] still runs through the whole first half.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < texts.size(); i += 1 + pass) {
      SCOPED_TRACE(i);
      ASSERT_EQ(DefaultEncodingBytes(texts[i]), direct(texts[i]));
      // Looks back to a text asked for earlier, at a distance that grows with i: at i = 10 it is
      // text 5, at i = 2998 text 1499. Both recent and long-past answers get asked for again.
      ASSERT_EQ(DefaultEncodingBytes(texts[i / 2]), direct(texts[i / 2]));
    }
  // Each i adds two texts, UTF-16 at 2i and narrow at 2i + 1, so 2 and 3 are both i = 1 and must
  // give the same bytes.
  EXPECT_EQ(DefaultEncodingBytes(texts[2]), "e1\x8E");
  EXPECT_EQ(DefaultEncodingBytes(texts[3]), "e1\x8E");
  // The same bytes in two encodings are two texts.
  const uint16_t wide[] = {1, u'A'};
  // b is given a's raw UTF-16 bytes but labelled as default encoding. A look-up that compared
  // bytes without the encoding would answer "A" for both.
  const U16String a(wide, U16String::kUTF16);
  uint8_t narrow[3];
  narrow[0] = uint8_t(a.BytesLen());
  std::memcpy(narrow + 1, a.GetStrStart(), size_t(a.BytesLen()));
  const U16String b(narrow, U16String::kDefault);
  EXPECT_EQ(DefaultEncodingBytes(a), "A");
  EXPECT_EQ(DefaultEncodingBytes(b), direct(b));
  EXPECT_NE(DefaultEncodingBytes(b), "A");
}

TEST_F(UtilitiesTest, SmallHelpers) {
  struct Path {
    std::string in, out;
  } paths[] = {{"VFDisk:Folder:File", "File"}, {"File", "File"}, {"VFDisk:Folder:", ""},
               {"C\\dir\\name.xml", "name.xml"}, {"a:b\\c", "c"}, {"", ""}};
  // The name is cut in place after the last colon or backslash, whichever comes later. A path
  // ending in a separator leaves an empty string.
  for (const Path& p : paths) {
    SCOPED_TRACE(p.in);
    Str255 s;
    cl::PSet(s, p.in);
    myextractflname(s);
    EXPECT_EQ(cl::PView(s), p.out);
  }
  for (auto [variant, width] : std::vector<std::pair<int32_t, int32_t>>{{0, 11}, {1, 16}, {2, 0}, {-1, 0}})
    EXPECT_EQ(VerticalScrollWidth(variant), width) << variant;
  // INT32_MIN has no positive counterpart in 32 bits, as 2147483648 is one above the maximum, so
  // it is expected back unchanged.
  for (auto [v, a] : std::vector<std::pair<int32_t, int32_t>>{{-5, 5}, {0, 0}, {7, 7}, {INT32_MIN, INT32_MIN}})
    EXPECT_EQ(THEABS(v), a) << v;
  EXPECT_EQ(CountChars("abc", 3, 1), 3);

  const XMLCh a[] = {'a', 'b', 0}, b[] = {'a', 'c', 0};
  XMLCh c[3];
  EXPECT_EQ(WIDELEN(a), 2u);
  EXPECT_LT(WIDECMP(a, b), 0);
  WIDECPY(c, a);
  EXPECT_EQ(WIDECMP(a, c), 0);
}

TEST_F(UtilitiesTest, FontScripts) {
  // A remapping list of our own comes first: Geneva remapped to 29.
  cl::rsrc::Item remap;
  remap.type = FourCC("UMAP");
  remap.id = 30301;
  // The bytes are 00 01, then 00 1D (29), then the length 6 and "Geneva", then zero padding. The
  // explicit length 4 is needed because the literal starts with a zero byte, where a plain C
  // string would end.
  remap.data = std::string("\0\x01\0\x1D", 4) + char(6) + "Geneva" + std::string(23, '\0');
  Resources({remap});
  struct Row {
    int16_t font;
    int16_t script;
  } rows[] = {{13, 53}, {3, 29}, {20, 0}, {16384, 1}, {999, 0}};
  // Font 3 is Geneva, so its 29 can only come from the list added above. An unknown number such as
  // 999 falls back to script 0.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.font);
    EXPECT_EQ(USFontToScript(r.font), r.script);
  }
}

// What iconv(1) makes of a UTF-8 text.
std::string Iconv(const std::string& utf8, const char* to) {
  // mkstemp writes the final name over the X's, so this must be a writable array, not a pointer to
  // a literal.
  char path[] = "/tmp/iconv-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, utf8.data(), utf8.size()), ssize_t(utf8.size()));
  close(fd);
  std::string cmd = std::string("iconv -f UTF-8 -t ") + to + " " + path;
  FILE* f = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // pclose returns the command's exit status, so a text iconv cannot convert is reported here and
  // not only as a puzzling mismatch in the caller.
  EXPECT_EQ(pclose(f), 0) << cmd;
  unlink(path);
  return out;
}

TEST_F(UtilitiesTest, WideCharactersGoToRunsOfOneScript) {
  // Words without the few Greek letters Mac Roman has.
  const std::string latin = "Hello ", greek = "\u03BA\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1",
                    cyrillic = "\u043F\u0440\u0438\u0432\u0435\u0442";
  const std::u16string text = cl::RomanToUtf16("") + u"Hello \u03BA\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"
                                                      u"\u043F\u0440\u0438\u0432\u0435\u0442";
  Handle runs = nullptr;
  Ptr bytes = nullptr;
  ASSERT_EQ(ad::CallSingle<5130>(ADWideCharToMultiLingualUChar, reinterpret_cast<const uint16_t*>(text.data()),
                                 int32_t(text.size()), &runs, &bytes),
            0);
  // Three runs of eight bytes: a four-byte length, a two-byte script and a two-byte zero. The
  // Greek run is the second, with its length at offset 8, its script at 12 and its zero at 14.
  ASSERT_EQ(GetHandleSize(runs), 24);
  const std::string expect[3] = {Iconv(latin, "MACINTOSH"), Iconv(greek, "ISO-8859-7"), Iconv(cyrillic, "MAC-CYRILLIC")};
  const int16_t scripts[3] = {0, 6, 7};
  // The converted bytes of all runs lie end to end in one block, so at adds up the lengths. With
  // runs of 6, 8 and 6 bytes, the Greek starts at 6 and the Cyrillic at 14.
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    int32_t length;
    int16_t script, zero;
    std::memcpy(&length, *runs + 8 * k, 4);
    std::memcpy(&script, *runs + 8 * k + 4, 2);
    std::memcpy(&zero, *runs + 8 * k + 6, 2);
    EXPECT_EQ(script, scripts[k]);
    EXPECT_EQ(zero, 0);
    ASSERT_EQ(size_t(length), expect[k].size());
    EXPECT_EQ(std::string(bytes + at, size_t(length)), expect[k]);
    at += size_t(length);
  }
  // Both results belong to the caller and are released differently: the runs are a handle, the
  // bytes a plain pointer.
  DisposeHandle(runs);
  DisposePtr(bytes);

  const uint16_t kappa = 0x03BA, omega = 0x03A9, none = 0x2603;
  int16_t script = -1;
  EXPECT_EQ(GetScript(&kappa, &script), 0);
  EXPECT_EQ(script, 6);
  EXPECT_EQ(GetScript(&omega, &script), 0);
  EXPECT_EQ(script, 0);  // Mac Roman has it
  EXPECT_EQ(GetScript(&none, &script), 0);
  EXPECT_EQ(script, 0);  // no script has it: "?"

  const uint16_t name[] = {3, 0x03BA, 0x03B1, 'x'};
  uint8_t* n = GetElemName(name);
  // The result is a counted string, so four bytes are compared: the length 3 and three characters.
  // The Latin 'x' stays in the Greek encoding, which has it too. The array comes from new[] and is
  // the caller's to delete.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(n), 4), "\x03\xEA\xE1x");  // ISO-8859-7
  delete[] n;
  const uint16_t empty[] = {0};
  n = GetEncString(empty);
  EXPECT_EQ(n[0], 0);
  delete[] n;
}

TEST_F(UtilitiesTest, TheMouseInGlobalCoordinates) {
  WindowRef w = cl::NewHostWindow({40, 100, 240, 400}, "Doc");
  // Local coordinates are measured from the current port's origin, so the window's port must be
  // set before the mouse is read.
  SetPort(GetWindowPort(w));
  cl::test::SetMouse({50, 130}, false);
  Point p;
  MyGetMouse(&p, 0, nullptr);
  // The mouse is at v 50, h 130 on the screen and the window's top left is at 40, 100, which
  // leaves 10 and 30. Passing 1 below asks for the screen position itself.
  EXPECT_EQ(p.v, 10);
  EXPECT_EQ(p.h, 30);
  MyGetMouse(&p, 1, nullptr);
  EXPECT_EQ(p.v, 50);
  EXPECT_EQ(p.h, 130);
  cl::DisposeHostWindow(w);
}

TEST_F(UtilitiesTest, OpeningForWritingProvesTheFileWritable) {
  // The empty file matters as much as the full one: a byte left behind by the writability check
  // would show as an end of file other than 0.
  for (auto [name, content] : std::vector<std::pair<std::string, std::string>>{{"full", "hello"}, {"empty", ""}}) {
    SCOPED_TRACE(name);
    std::ofstream(disk() + "/Documents/" + name) << content;
    FSSpec docs = Spec("Documents");
    CInfoPBRec pb{};
    Str255 dn;
    // The name is copied because PBGetCatInfoSync writes a name back through ioNamePtr, which
    // would otherwise overwrite the spec.
    std::memcpy(dn, docs.name, 64);
    pb.hFileInfo.ioNamePtr = dn;
    pb.hFileInfo.ioVRefNum = -1;
    pb.hFileInfo.ioDirID = fsRtDirID;
    ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
    // ioDrDirID shares its place with ioDirID: the call takes the parent folder there and leaves
    // the ID of the folder it found.
    FSSpec f = Spec(name, pb.dirInfo.ioDrDirID);
    FInfo before{};
    FSpGetFInfo(&f, &before);
    before.fdType = FourCC("TEXT");
    ASSERT_EQ(FSpSetFInfo(&f, &before), noErr);
    int16_t ref = -5;
    EXPECT_EQ(OpenRWAndCheckVLock(&f, &ref), noErr);
    int32_t eof = -1;
    EXPECT_EQ(GetEOF(ref, &eof), noErr);  // open
    EXPECT_EQ(eof, int32_t(content.size()));
    EXPECT_EQ(FSClose(ref), noErr);
    std::ifstream in(disk() + "/Documents/" + name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
    FInfo after{};
    FSpGetFInfo(&f, &after);
    EXPECT_EQ(after.fdType, FourCC("TEXT"));
  }
  // A locked volume: the File Manager's error, the file closed.
  std::ofstream(disk() + "/locked.txt") << "x";
  const int16_t vol = cl::MountVolume("Locked", disk(), true);
  FSSpec f{};
  // \x0A is the length of "locked.txt", ten characters. The escape ends there because 'l' is not a
  // hexadecimal digit.
  FSMakeFSSpec(vol, fsRtDirID, reinterpret_cast<const uint8_t*>("\x0Alocked.txt"), &f);
  int16_t ref = -5;
  const OSErr e = OpenRWAndCheckVLock(&f, &ref);
  EXPECT_TRUE(e == vLckdErr || e == wPrErr || e == permErr) << e;
  // ref may still hold the -5 it started with, so only a positive number is tested for having been
  // closed.
  if (ref > 0) {
    EXPECT_NE(FSClose(ref), noErr);  // already closed
  }
}

TEST_F(UtilitiesTest, FoldersByNameInsideAParent) {
  for (const char* d : {"Other", "Hidden", "Wanted"}) std::filesystem::create_directories(disk() + "/Parent/" + d);
  std::ofstream(disk() + "/Parent/Wanted.txt") << "a file";
  std::filesystem::create_directories(disk() + "/Parent/Twin");
  CInfoPBRec pb{};
  Str255 name;
  cl::PSet(name, "Parent");
  pb.hFileInfo.ioNamePtr = name;
  pb.hFileInfo.ioVRefNum = -1;
  pb.hFileInfo.ioDirID = fsRtDirID;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  const int32_t parent = pb.dirInfo.ioDrDirID;
  ASSERT_EQ(cl::SetFolderFlags(Spec("Hidden", parent), 0x4000), noErr);

  auto find = [&](const std::string& n, int32_t& id) {
    Str255 p;
    cl::PSet(p, n);
    return GetDirIdFromParent(-1, p, parent, id);
  };
  int32_t id = 0;
  EXPECT_TRUE(find("Wanted", id));
  Str255 wanted;
  cl::PSet(wanted, "Wanted");
  // The expected ID comes from the File Manager directly, not from the function under test.
  CInfoPBRec w{};
  w.hFileInfo.ioNamePtr = wanted;
  w.hFileInfo.ioVRefNum = -1;
  w.hFileInfo.ioDirID = parent;
  ASSERT_EQ(PBGetCatInfoSync(&w), noErr);
  EXPECT_EQ(id, w.dirInfo.ioDrDirID);
  // A marker value: the three failing look-ups that follow must leave the caller's id alone.
  id = 77;
  EXPECT_FALSE(find("Hidden", id));  // invisible
  EXPECT_FALSE(find("Wanted.txt", id));  // a file
  EXPECT_FALSE(find("Missing", id));
  EXPECT_EQ(id, 77);
  EXPECT_FALSE(GetDirIdFromParent(-1, wanted, 99999, id));  // no such parent
}

TEST_F(UtilitiesTest, ExportSuffixesFollowTheLanguage) {
  // The entry's position counts, so the other strings are fillers. Slot 0 takes the sixth string
  // of list 21000 plus langid, and slot 1 the seventh of list 20000. With langid 2 the first list
  // is 21002.
  Resources({StringList(21000, {"1", "2", "3", "4", "5", "xml", "7"}), StringList(21002, {"", "", "", "", "", "xmlde"}),
             StringList(20000, {"", "", "", "", "", "", "xmt"})});
  StoreFileTypeExtension();
  EXPECT_EQ(cl::PView(expFileType[0]), "xml");
  EXPECT_EQ(cl::PView(expFileType[1]), "xmt");
  langid = 2;
  StoreFileTypeExtension();
  EXPECT_EQ(cl::PView(expFileType[0]), "xmld");  // a slot holds four characters
  // langid is a global that outlives this test, so it is put back for the tests that follow.
  langid = 0;
}

// Adds a project with two layouts of one text box each and makes the first pair current, so a
// scope guard has another document and box to switch to. The pointers refer to objects held by the
// model and are not freed here.
class ScopeTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    auto& project = model().newProject("Book");
    first_ = &model().newLayout(project, "One");
    second_ = &model().newLayout(project, "Two");
    box1_ = &model().addTextBox(*first_, "a");
    box2_ = &model().addTextBox(*second_, "b");
    model().makeCurrent(first_, box1_);
  }
  vfhost::Layout *first_ = nullptr, *second_ = nullptr;
  vfhost::Box *box1_ = nullptr, *box2_ = nullptr;
};

TEST_F(ScopeTest, DocumentStateComesBackOnEveryWayOut) {
  size_t mark = log().mark();
  {
    // With -1 there is no document to change to, so the guard must not make the call logged as
    // "addoc 508".
    Scope::PreserveDocState keep(-1);
  }
  for (const std::string& n : log().names(mark)) EXPECT_NE(n, "addoc 508");
  EXPECT_EQ(model().currentDocument, first_->number);
  EXPECT_EQ(model().currentBox, box1_->ref);

  GrafPtr port;
  GetPort(&port);
  CGrafPtr elsewhere = CreateNewPort();
  try {
    Scope::PreserveDocState change(second_->number);
    EXPECT_EQ(model().currentDocument, second_->number);
    // Box and port are changed behind the guard's back, so its destructor has to restore both as
    // well as the document.
    model().currentBox = box2_->ref;
    SetPort(elsewhere);
    throw std::runtime_error("leaves the scope");
  } catch (const std::runtime_error&) {
  }
  // Unwinding destroyed the guard before the handler was entered, so everything must already be
  // back here.
  EXPECT_EQ(model().currentDocument, first_->number);
  EXPECT_EQ(model().currentBox, box1_->ref);
  GrafPtr now;
  GetPort(&now);
  EXPECT_EQ(now, port);
  DisposePort(elsewhere);
}

TEST_F(ScopeTest, BoxReferences) {
  const size_t mark = log().mark();
  Folian::BoxRef<long> none(0);
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(none.Get(), 0);
  EXPECT_EQ(log().names(mark), Names{});

  Folian::BoxRef<long> ref(box2_->ref);
  EXPECT_FALSE(ref.IsNull());
  EXPECT_EQ(ref.Get(), box2_->ref);
  {
    Scope::PreserveBoxState keep(box2_->ref);
    EXPECT_EQ(model().currentBox, box2_->ref);
  }
  EXPECT_EQ(model().currentBox, box1_->ref);
  // No current box is a state of its own: the guard must bring back 0 and not leave box1_ current.
  model().currentBox = 0;
  {
    Scope::PreserveBoxState keep(box1_->ref);
  }
  EXPECT_EQ(model().currentBox, 0);
}

TEST_F(ScopeTest, ResourceFilesAndFileReferences) {
  const int16_t before = CurResFile();
  const int16_t other = cl::OpenResFilePath(UMAP_RSRC, fsRdPerm);  // the same file again: its reference
  // Sets a known starting point, whichever file the opening above left current.
  UseResFile(before);
  {
    SetResourceFile s(other);
    EXPECT_EQ(CurResFile(), other);
  }
  EXPECT_EQ(CurResFile(), before);

  const size_t mark = log().mark();
  {
    AutoFFileInfoRef empty;
    AutoFFileInfoRef file(-1, 2, reinterpret_cast<const uint8_t*>("\x04" "name"), 0, 1, 0);
    EXPECT_NE(FFileInfoRef(empty), FFileInfoRef(file));
  }
  // The block has ended, so both releases are in the log: one call for the empty reference, one
  // for the named file, then two of 4985 from the destructors.
  EXPECT_EQ(log().names(mark), (Names{"adfile 4984", "adfile 4983", "adfile 4985", "adfile 4985"}));
  EXPECT_EQ(log().entries()[mark + 2].result, 0);  // both released
  EXPECT_EQ(log().entries()[mark + 3].result, 0);
}

}  // namespace
