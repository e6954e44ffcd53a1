// The WordPerfect filter's shell linked into vfhost with the bundle's
// resource file: registrations, the header test and the can-read answer.
#include <algorithm>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/ADConstants.h"
#include "vfhost/HostTest.h"
#include "wpfilter/Shell.h"

// Loads the filter into the test host through its activation callback and checks what it registers
// and how it answers the host's calls. WpShell's start links the filter with a resource file, open
// makes a document on the host's disk, and canread fires the can-read callback with a record
// filled in as a request. Setup has to succeed before the header, can-read and language checks,
// which need the filter running. Several results are read from the filter's own globals, such as
// wpver, langid and passerror, so they show the latest call.
extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {
namespace {

// A header: signature, 4 bytes, product and file type, version word (first
// byte high), then the encryption word and padding.
std::string Header(uint16_t version, const std::string& signature = "\xFFWPC") {
  // The header is 4 + 4 + 2 + 2 + 18 = 30 bytes, which puts the version word at 10 and 11. The
  // counted string constructors are needed wherever zero bytes must be kept.
  std::string h = signature + std::string(4, '\0') + std::string("\x01\x0A", 2);
  h += char(version >> 8);
  h += char(version & 0xFF);
  return h + std::string(18, '\0');
}

class WpShell : public HostTest {
 protected:
  // The resource file argument replaces whatever the options held. The result is returned
  // unchecked, so that a test can also expect setup to fail.
  LoadResult start(LoadOptions o = {}, const std::string& rsrc = WPFILTER_RSRC) {
    o.resourceFile = rsrc;
    return link("wpfilter", ADActivateCallback, o);
  }
  int16_t open(const std::string& contents, OSType type = FourCC(".WP6")) {
    // The counter gives each document its own name, so one test can have many open at once.
    std::string path = disk() + "/Documents/f" + std::to_string(n_++);
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    FSpCreate(&spec, FourCC("WPC2"), type, 0);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    int32_t n = int32_t(contents.size());
    // Writing leaves the file mark at the end, so the code under test has to go back to the start
    // itself.
    FSWrite(ref, &n, contents.data());
    refs_.push_back(ref);
    return ref;
  }
  // The files are closed while the host is still up; the base class comes last.
  void TearDown() override {
    for (int16_t r : refs_) FSClose(r);
    HostTest::TearDown();
  }
  std::vector<int32_t> codes() {
    std::vector<int32_t> c;
    for (auto& r : host().plugin("wpfilter")->registrations) c.push_back(r.code);
    return c;
  }
  struct CanRead {
    int32_t answer;
    adcanreadrec rec;
    std::string name;
  };
  // The type in the record is what the filter is asked about. It is independent of the type the
  // file was created with, which open sets to .WP6 by default.
  CanRead canread(int16_t ref, OSType type, int32_t flags = 0) {
    CanRead c{};
    // A Pascal string: the first byte is the length. Zeroed, so that a request the filter leaves
    // alone yields an empty name.
    unsigned char name[256] = {0};
    c.rec.header = {ADCB_CANREAD, 0};
    c.rec.requestflags = flags;
    c.rec.filetype = type;
    c.rec.fileref = ref;
    c.rec.filtername = name;
    c.answer = fire(ADCB_CANREAD, &c.rec);
    // Copied out here because rec.filtername points into this call's own buffer, which is gone
    // after the return.
    c.name.assign(reinterpret_cast<char*>(name) + 1, name[0]);
    return c;
  }
  int n_ = 0;
  std::vector<int16_t> refs_;
};

bool Has(const std::vector<int32_t>& v, int32_t c) { return std::find(v.begin(), v.end(), c) != v.end(); }

TEST_F(WpShell, RegistersTypesSuffixesAndCallbacks) {
  ASSERT_TRUE(start().setUp());
  EXPECT_EQ(host().plugin("wpfilter")->id, FourCC("REPW"));
  auto& f = filters();
  ASSERT_EQ(f.imports.size(), 2u);
  EXPECT_EQ(f.imports[0].type, FourCC(".WP6"));
  EXPECT_EQ(f.imports[0].name, "WordPerfect 6.x");
  EXPECT_EQ(f.imports[1].type, FourCC("WPD3"));
  EXPECT_EQ(f.imports[1].name, "WordPerfect 3.x");
  ASSERT_EQ(f.exports.size(), 1u);
  EXPECT_EQ(f.exports[0].creator, FourCC("mdos"));
  EXPECT_EQ(f.exports[0].type, FourCC(".WP6"));
  struct Sig {
    OSType type;
    std::string suffix;
    int32_t offset;
    std::string signature;
  };
  // The byte at 10 is the high byte of the version word, so 2 selects 6.x and 3 selects 3.x. The
  // rows are compared by index, which makes the order of registration part of the test.
  const Sig want[] = {{FourCC(".WP6"), "WP", 10, "\x02"}, {FourCC(".WP6"), "WPD", 10, "\x02"},
                      {FourCC(".WP6"), "DOC", 10, "\x02"}, {FourCC(".WP6"), "WPT", 10, "\x02"},
                      {FourCC("WPD3"), "WP", 10, "\x03"},  {FourCC("WPD3"), "WPD", 10, "\x03"},
                      {FourCC("WPD3"), "DOC", 10, "\x03"}, {FourCC("WPD3"), "WPT", 10, "\x03"},
                      // 5.x files, which the filter recognises and refuses in its own words
                      {FourCC(".WP6"), "WP", 0, "\xFFWPC"},  {FourCC(".WP6"), "WPD", 0, "\xFFWPC"},
                      {FourCC(".WP6"), "DOC", 0, "\xFFWPC"}, {FourCC(".WP6"), "WPT", 0, "\xFFWPC"},
                      {FourCC(".WP6"), "WPD", -1, ""}};
  // Must stop the test on a difference, since the loop indexes both lists by the same i.
  ASSERT_EQ(f.signatures.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.signatures[i].type, want[i].type);
    EXPECT_EQ(f.signatures[i].suffix, want[i].suffix);
    EXPECT_EQ(f.signatures[i].offset, want[i].offset);
    EXPECT_EQ(f.signatures[i].signature, want[i].signature);
  }
  auto c = codes();
  // The three codes from wpbasecbcode on are the init, read and deinit codes that a can-read
  // answer hands back.
  for (int32_t code : {6, 4, 98, wpbasecbcode, wpbasecbcode + 1, wpbasecbcode + 2, 19, 20, 21})
    EXPECT_TRUE(Has(c, code)) << code;
}

// Without the 6.x import type no WordPerfect file reaches the filter,
// although the 3.x type keeps its suffixes.
TEST_F(WpShell, DeclinedImportTypeLeavesCanReadOut) {
  // The refusal has to be in place before start, as the types are registered during setup.
  filters().refuseImport.insert(FourCC(".WP6"));
  LoadOptions o;
  o.addHooksFirst = true;
  ASSERT_TRUE(start(o).setUp());
  auto c = codes();
  for (int32_t code : {98, wpbasecbcode, wpbasecbcode + 1, wpbasecbcode + 2}) EXPECT_FALSE(Has(c, code)) << code;
  // Setup still goes on to its later registrations after the refusal.
  EXPECT_TRUE(Has(c, 19));
  size_t wp3 = 0;
  for (auto& s : filters().signatures) wp3 += s.type == FourCC("WPD3");
  EXPECT_EQ(wp3, 4u);
}

// One host per process: a case per display-name item.
class WpShellEmptyItem : public WpShell, public ::testing::WithParamInterface<int> {};

TEST_P(WpShellEmptyItem, FailsSetupAndRestoresTheResourceFile) {
  // Taken before start, as setup makes the filter's resource file current and must put this one
  // back even when it fails.
  int16_t before = CurResFile();
  // The parameter picks the file: 9 gives a path ending in 9.rsrc, the one for item 9.
  LoadResult r = start({}, WPFILTER_EMPTY_RSRC + std::to_string(GetParam()) + ".rsrc");
  EXPECT_EQ(r.setup, ADERR_FAIL);
  EXPECT_EQ(CurResFile(), before);
}

INSTANTIATE_TEST_SUITE_P(Items, WpShellEmptyItem, ::testing::Values(9, 10, 12));

TEST_F(WpShell, HeaderTest) {
  ASSERT_TRUE(start().setUp());
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t answer;
    int16_t version;  // -7: not stored
  };
  // The version is stored once the signature matches, even when it is then refused, as for 6.2. A
  // version of 0 is no sign of failure, since 5.0 is 0x0000 and accepted; only the answer tells.
  // With 11 bytes the word is incomplete, so the answer and the version are both 0.
  const Case cases[] = {
      {"first byte 0", Header(0x0200, std::string("\0WPC", 4)), 0, -7},
      {"other signature", Header(0x0200, "\xFFWPD"), 0, -7},
      {"5.0", Header(0x0000), 1, 0x0000},
      {"5.1", Header(0x0001), 1, 0x0001},
      {"6.0", Header(0x0200), 1, 0x0200},
      {"6.1", Header(0x0201), 1, 0x0201},
      {"3.0", Header(0x0300), 1, 0x0300},
      {"3.1", Header(0x0301), 1, 0x0301},
      {"6.2 unknown", Header(0x0202), 0, 0x0202},
      {"1.0 unknown", Header(0x0100), 0, 0x0100},
      {"no version word", Header(0x0200).substr(0, 11), 0, 0},
      {"three bytes", "\xFFWP", 0, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, so that a value left from the one before can't pass for a stored
    // version.
    int16_t v = -7;
    EXPECT_EQ(fileiswp(open(c.bytes), &v), c.answer);
    EXPECT_EQ(v, c.version);
  }
}

TEST_F(WpShell, CanReadNamesTheVersion) {
  LoadOptions o;
  o.addHooksFirst = true;
  ASSERT_TRUE(start(o).setUp());
  struct Case {
    OSType type;
    uint16_t version;
    int32_t flags;
    int32_t answer;
    uint8_t canread;
    std::string name;
  };
  // Three kinds of outcome: accepted with a name, refused with 69 for an unknown version of the
  // filter's own type, and passed over with 0 and canread 0. A zero answer alone therefore doesn't
  // mean that the file was accepted.
  const Case cases[] = {
      {FourCC(".WP6"), 0x0201, 0, 0, 1, "WordPerfect 6.1"},
      {FourCC(".WP6"), 0x0200, 0, 0, 1, "WordPerfect 6.0"},
      {FourCC("x5PW"), 0x0001, 0, 0, 1, "WordPerfect 5.1"},
      {FourCC("WPD3"), 0x0301, 0, 0, 1, "WordPerfect 3.1"},
      {FourCC(".WP6"), 0x0202, 0, 69, 0, ""},
      {FourCC(".WP6"), 0x0201, 0x2, 0, 0, ""},  // append style sheets
      {FourCC("TEXT"), 0x0201, 0, 0, 0, ""},     // not the filter's type: left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.version));
    CanRead r = canread(open(Header(c.version)), c.type, c.flags);
    EXPECT_EQ(r.answer, c.answer);
    EXPECT_EQ(r.rec.canread, c.canread);
    EXPECT_EQ(r.name, c.name);
    // The callback codes and wpver are only checked for an accepted file.
    if (c.canread) {
      EXPECT_EQ(r.rec.initcode, wpbasecbcode);
      EXPECT_EQ(r.rec.readcode, wpbasecbcode + 1);
      EXPECT_EQ(r.rec.deinitcode, wpbasecbcode + 2);
      EXPECT_EQ(wpver, int16_t(c.version));
    }
  }
}

TEST_F(WpShell, LanguageSelectsTheStringList) {
  struct Case {
    int16_t language;
    int16_t langid;
  };
  // Languages 2 and 5 have no list of their own here and fall back to 0. Having 2 after 1 shows
  // that the filter also switches back.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{5, 0}}) {
    SCOPED_TRACE(c.language);
    adsetlanguagerec r{};
    r.header = {ADCB_SETLANGUAGE, 0};
    r.language = c.language;
    // Setup runs once, in the first row, and the later rows change the language of the same
    // running filter. The row for language 0 must therefore stay first.
    if (c.language == 0) {
      ASSERT_TRUE(start().setUp());
    }
    fire(ADCB_SETLANGUAGE, &r);
    EXPECT_EQ(langid, c.langid);
    EXPECT_NE(currpasserrnum, 0);
    std::string text(reinterpret_cast<char*>(passerror) + 1, passerror[0]);
    // Three characters are enough to tell the lists apart, as the French text starts with Le and a
    // space.
    EXPECT_EQ(text.substr(0, 3), c.langid == 1 ? "Le " : "The");
  }
}

TEST_F(WpShell, SetupTakesTheHostLanguage) {
  LoadOptions o;
  // The language is given at load time here, with no callback fired, and must take the same
  // fallback from 2 to 0.
  o.language = 2;
  ASSERT_TRUE(start(o).setUp());
  EXPECT_EQ(langid, 0);
}

}  // namespace
}  // namespace vfhost
