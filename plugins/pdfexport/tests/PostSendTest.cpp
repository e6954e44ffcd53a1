// The PostScript emission helpers: the exact text each sends into the print
// stream (built from the vocabulary items as the helpers are meant to
// assemble them), and Ghostscript's pdfwrite, run as a process, accepting
// what they write and turning it into the outline, information and image
// settings a reader finds.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "PdfTestKit.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/PostSend.h"
#include "vfhost/Model.h"

namespace {

using vfhost::model;

// Most expected lines end in a carriage return, but the string helpers and the ZIP depth end in a
// line feed, so the expectations spell both out and they are not interchangeable.
const std::string CR = "\r";

// Reads the item from the same string resources the helpers use, so the expected text follows the
// vocabulary and only the assembly is tested. An index past the end of the list gives an empty
// string, not a failure.
std::string Item(int16_t list, int16_t n) {
  Str255 t;
  GetIndString(t, list, n);
  return std::string(cl::PView(t));
}
std::string P(int16_t n) { return Item(kPdfmarkList, n); }
std::string D(int16_t n) { return Item(kDistillerList, n); }

class PostSend : public pdftest::PdfTest {
 protected:
  void SetUp() override {
    Start();
    // Drops whatever starting the host may have written, so a test that reads the stream directly
    // begins from nothing.
    model().printStream.clear();
  }
  // What `send` adds to the stream.
  std::string Sent(const std::function<void()>& send) {
    // Clearing first means the result belongs to this call alone. It also wipes text gathered
    // earlier, so a test that builds up one long stream must call the helpers directly.
    model().printStream.clear();
    send();
    return model().printStream;
  }
  // A current layout of pages 1, then 2 and 3 side by side, whose settings
  // have this destination view mode.
  void Layout(int viewMode) {
    // Each number is the page count of one spread, so {1, 2} gives page 1 alone and pages 2 and 3
    // together.
    vfhost::Layout& l = Open({1, 2});
    PDFSettingsRec r{};
    r.marker = kSettingsMarker;
    r.version = kSettingsVersion;
    // The view mode sits in the high four bits of this byte: mode 3 is stored as 0x30.
    r.flags17 = uint8_t(viewMode << 4);
    std::string b(kSettingsSize, '\0');
    EncodeSettings(r, reinterpret_cast<uint8_t*>(b.data()));
    // The helpers get the mode from the document's slug, not from an argument, so the encoded
    // record has to be stored here before anything is sent.
    Slug(l, kDocSlugId) = b;
  }
};

// Both sides are callables, so nothing is sent or looked up until Check reaches the case.
struct Case {
  const char* what;
  std::function<void()> send;
  std::function<std::string()> expected;
};

// A free function cannot reach the fixture's protected Sent, so the test passes it in wrapped in a
// lambda.
void Check(const std::function<std::string(const std::function<void()>&)>& sent, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sent(c.send), c.expected());
  }
}

// Builds the Pascal string by hand: length byte first, then the characters. src may hold at most
// 255 characters, the most a Str255 and its length byte can carry. A non-zero parens asks for the
// enclosing parentheses.
std::string MakePs(const std::string& src, unsigned char parens) {
  Str255 s, d;
  s[0] = uint8_t(src.size());
  std::memcpy(s + 1, src.data(), src.size());
  makepsstr(s, d, parens);
  return std::string(cl::PView(d));
}

TEST_F(PostSend, StringLiterals) {
  EXPECT_EQ(MakePs("a(b)\\c", 1), "(a\\(b\\)\\\\c)");
  // Unprintable bytes become a backslash and three octal digits: 0x0A is 012 and 0xE9 is 351.
  EXPECT_EQ(MakePs("\x0A", 0), "\\012");
  EXPECT_EQ(MakePs("\xE9", 0), "\\351");
  EXPECT_EQ(MakePs("~ \x1F\x7F", 1), "(~ \\037\\177)");
  // Escapes that would not fit are left out whole; the literal stays closed.
  const std::string cut = MakePs(std::string(200, '\xE9'), 1);
  // A Pascal string holds 255 characters and the parentheses take two, leaving 253. Each escape
  // needs four, so 63 of them use 252, and the one place left cannot take a 64th.
  EXPECT_EQ(cut, "(" + [] { std::string s; for (int i = 0; i < 63; ++i) s += "\\351"; return s; }() + ")");
  // Plain characters cost one place each, so all 253 are used.
  EXPECT_EQ(MakePs(std::string(255, 'x'), 1), "(" + std::string(253, 'x') + ")");
}

TEST_F(PostSend, NumbersItemsAndDecorations) {
  auto sent = [this](const std::function<void()>& f) { return Sent(f); };
  // Fixed values are 16.16, so 0x8000 is 0.5 and 0x547AE is about 5.28. The last argument of the
  // item calls is a set of decoration bits: 1 and 2 are a space before and after, 4 and 8 a CR
  // before and after, 0x30 the parentheses, 64 a slash. So 70 is 64 + 4 + 2: CR, slash, item,
  // space.
  Check(sent,
        {{"fixed 0.5 without its zero", [] { PostSendFixedNumNoCR(0x8000, 3); }, [] { return std::string(".5 "); }},
         {"fixed 0", [] { PostSendFixedNumNoCR(0, 3); }, [] { return std::string("0 "); }},
         {"negative fraction", [] { PostSendFixedNumNoCR(-0x4000, 3); }, [] { return std::string("-.25 "); }},
         {"precision 2", [] { PostSendFixedNumNoCR(0x547AE, 2); }, [] { return std::string("5.28 "); }},
         {"whole numbers keep their digits", [] { PostSendFixedNumNoCR(10 << 16, 3); }, [] { return std::string("10 "); }},
         {"fixed as text", [] { postsendfixed(0x18000); }, [] { return std::string("1.5"); }},
         {"integer", [] { postsendint(-3); }, [] { return std::string("-3"); }},
         {"rectangle", [] { postsendrect(1 << 16, 2 << 16, 0x38000, 4 << 16); }, [] { return std::string("[ 1 2 3.5 4 ]"); }},
         {"view key", [] { postsendpdfmark(24, 70); }, [] { return CR + "/" + P(24) + " "; }},
         {"CR wins over the space before", [] { postsendpdfmark(24, 5); }, [] { return CR + P(24); }},
         {"paren wins over slash", [] { postsendpdfmark(24, 0x50 | 0x20); }, [] { return "(" + P(24) + ")"; }},
         {"CR wins over the space after", [] { postsenddparam(3, 0x0A); }, [] { return D(3) + CR; }},
         {"leading space, slash, trailing space", [] { postsenddparam(5, 67); }, [] { return " /" + D(5) + " "; }},
         {"a missing item keeps its decorations", [] { postsendpdfmark(250, 70); }, [] { return CR + "/ "; }},
         {"paren string with a line end", [] { postsendparen(reinterpret_cast<const unsigned char*>("\003a)b")); },
          [] { return std::string("(a\\)b)\n"); }},
         {"Unicode title", [] { PostSendStrAsUnicodeStr(reinterpret_cast<const unsigned char*>("\002Ab")); },
          [] { return std::string("<FEFF00410062>\n"); }},
         {"Mac Roman to UTF-16", [] { PostSendStrAsUnicodeStr(reinterpret_cast<const unsigned char*>("\002\x8E\xD2")); },
          [] { return std::string("<FEFF00E9201C>\n"); }},
         {"empty title", [] { PostSendStrAsUnicodeStr(reinterpret_cast<const unsigned char*>("")); },
          [] { return std::string("<FEFF>\n"); }}});
  // Hexadecimal past the send buffer's size.
  std::vector<unsigned char> bytes(300);
  // The value wraps after 255, so the 300 bytes cover every byte value and then 0 to 43 again.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
  std::string hex;
  for (unsigned char b : bytes) {
    char two[3];
    // Two digits and the terminator fill the array; the zero padding keeps 5 as 05, without which
    // the pairs would lose step.
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  EXPECT_EQ(Sent([&] { ConvertToHexAndPostSend(bytes.data(), uint16_t(bytes.size())); }), hex);
}

TEST_F(PostSend, UnicodeHelpers) {
  const auto* s = reinterpret_cast<const unsigned char*>("\003a\x8E\xD2");
  // An assertion, because the next call writes this many units into an array of three.
  ASSERT_EQ(GetEquivalentUnicodeLengthForPlatformString(s), 3u);
  uint16_t out[3] = {};
  EXPECT_EQ(GetEquivalentUnicodeForPlatformString(s, 3, out), 1);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 0xE9);
  EXPECT_EQ(out[2], 0x201C);
  EXPECT_EQ(GetEquivalentUnicodeLengthForPlatformString(reinterpret_cast<const unsigned char*>("")), 0u);
  EXPECT_EQ(GetEquivalentUnicodeForPlatformString(s, 4, out), 0);  // more than it has
}

TEST_F(PostSend, JpegDictionaries) {
  const struct {
    int16_t quality;
    const char* factor;
    const char* samples;
  } rows[] = {{16, "1.3", "[2 1 1 2]"}, {17, "0.9", "[2 1 1 2]"}, {18, "0.5", "[2 1 1 2]"},
              {19, "0.25", "[1 1 1 1]"}, {20, "0.1", "[1 1 1 1]"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.quality);
    // Items 3 and 4 open and close the dictionary that is the value of key 48. The factor falls as
    // the code rises, and a smaller factor means finer quality.
    std::string want = "/" + D(48) + " " + D(3) + CR + "/" + D(39) + " " + r.factor;
    // Codes 16 to 18 carry this extra key; from 19 on it is left out, at the same step where the
    // sampling changes to [1 1 1 1].
    if (r.quality <= 18) want += CR + "/" + D(40) + " 1";
    want += CR + "/" + D(41) + " " + r.samples + CR + "/" + D(42) + " " + r.samples;
    want += CR + D(4) + CR;
    EXPECT_EQ(Sent([&] { postsendjpegdict(48, r.quality); }), want);
  }
  // Past the dialog's codes: the nearest quality, never a key without value.
  EXPECT_EQ(Sent([] { postsendjpegdict(48, 21); }), Sent([] { postsendjpegdict(48, 20); }));
  // Codes are clamped at both ends: 0 is sent as 16, just as 21 is sent as 20.
  EXPECT_EQ(Sent([] { postsendjpegdict(48, 0); }), Sent([] { postsendjpegdict(48, 16); }));
}

// Codes the dialog never stores are no compression, as its apply makes of
// them.
TEST_F(PostSend, CodesOutsideTheDialogsAreNoCompression) {
  const std::string none = CR + "/" + D(46) + " " + D(38) + CR;
  // 15 and 21 lie just outside the valid range of 16 to 20. The dictionary helper would clamp such
  // codes, but here no dictionary is written at all.
  for (int16_t q : {0, 15, 21, 100}) {
    SCOPED_TRACE(q);
    // Flag 0x20 selects automatic compression, which reads the third field. The fourth holds a
    // valid 18, so only q can cause the result.
    const compimagerec automatic{150 << 16, 0, q, 18, 0x20, 0};
    EXPECT_EQ(Sent([&] { postsendencode(&automatic, 0); }), none);
  }
  for (int16_t c : {0, 15}) {
    SCOPED_TRACE(c);
    // Flag 0x40 selects manual compression, which reads the fourth field; this time the third is
    // the valid one.
    const compimagerec manual{150 << 16, 0, 17, c, 0x40, 0};
    EXPECT_EQ(Sent([&] { postsendencode(&manual, 0); }), none);
  }
}

// The host's users may write numbers with a comma; PostScript may not.
TEST_F(PostSend, NumbersUseAPointWhateverTheHostsFormat) {
  model().decimalComma = true;
  EXPECT_EQ(Sent([] { postsendfixed(0x8000); }), "0.5");
  EXPECT_EQ(Sent([] { PostSendFixedNumNoCR(-0x4000, 3); }), "-.25 ");
  EXPECT_EQ(Sent([] { postsendrect(1 << 16, 0x18000, 0, -0x8000); }), "[ 1 1.5 0 -0.5 ]");
  // The exact text is checked in JpegDictionaries; here it is enough that the factor brings no
  // comma with it.
  EXPECT_EQ(Sent([] { postsendjpegdict(48, 16); }).find(','), std::string::npos);
}

TEST_F(PostSend, ImageClassParameters) {
  // The half is there to show that the resolution is sent as a whole number with the fraction
  // dropped: 300. Flag 0x80 turns downsampling on.
  const compimagerec down{0x12C8000, 1, 17, 18, 0x80, 0};  // 300.5 ppi, method 1
  const compimagerec plain{150 << 16, 0, 17, 18, 0x00, 0};
  const compimagerec autoJpeg{150 << 16, 0, 19, 18, 0x20, 0};
  const compimagerec jpeg{150 << 16, 0, 19, 17, 0x40, 0};
  const compimagerec zip4{150 << 16, 0, 19, 32, 0x40, 0};
  const compimagerec zip8{150 << 16, 0, 19, 33, 0x40, 0};
  const std::string t = D(37), f = D(38);
  // The second argument of the calls shifts the item numbers to another image class: the first key
  // is 45, 45 + 13 = 58 or 45 + 23 = 68. The wanted strings that call Sent are finished while the
  // array is built, before the loop clears the stream for its own calls.
  struct Row {
    const char* what;
    std::function<void()> send;
    std::string want;
  } rows[] = {
      {"downsampled colour", [&] { postsendresltn(&down, 0); },
       "/" + D(45) + " " + t + CR + "/" + D(49) + " /" + D(31) + CR + "/" + D(51) + " 300"},
      {"mono, method 0", [&] { compimagerec m = down; m.downsampling = 0; postsendresltn(&m, 23); },
       "/" + D(68) + " " + t + CR + "/" + D(72) + " /" + D(30) + CR + "/" + D(74) + " 300"},
      {"not downsampled", [&] { postsendresltn(&plain, 13); }, "/" + D(58) + " " + f + CR},
      {"not compressed", [&] { postsendencode(&plain, 0); }, CR + "/" + D(46) + " " + f + CR},
      {"automatic", [&] { postsendencode(&autoJpeg, 13); },
       CR + "/" + D(59) + " " + t + CR + "/" + D(65) + " " + t + CR +
           Sent([] { postsendjpegdict(66, 19); })},
      {"JPEG", [&] { postsendencode(&jpeg, 0); },
       CR + "/" + D(46) + " " + t + CR + "/" + D(52) + " " + f + CR + "/" + D(50) + " /" + D(32) + CR +
           Sent([] { postsendjpegdict(48, 17); })},
      {"ZIP 4 bits", [&] { postsendencode(&zip4, 0); },
       CR + "/" + D(46) + " " + t + CR + "/" + D(52) + " " + f + CR + "/" + D(50) + " /" + D(33) + CR + "/" +
           D(47) + " 4\n"},
      {"ZIP 8 bits", [&] { postsendencode(&zip8, 13); },
       CR + "/" + D(59) + " " + t + CR + "/" + D(65) + " " + f + CR + "/" + D(63) + " /" + D(33) + CR + "/" +
           D(60) + " 8\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(Sent(r.send), r.want);
  }
}

TEST_F(PostSend, DestinationViews) {
  // Page 3 is the second of its spread: left 612, 792 high.
  const fixedpoint where{72 << 16, 36 << 16};
  const std::string view = CR + "/" + P(24) + " ";
  const std::string want[4] = {
      view + P(52) + " 648 724 " + P(53) + CR,
      view + P(54) + CR,
      view + P(55) + CR + "724 " + P(33) + CR,
      view + P(56) + CR + "652" + P(33) + CR,
  };
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    // The call below takes no mode, so each pass opens a layout whose settings carry the next one.
    Layout(mode);
    EXPECT_EQ(Sent([&] { PostSendLinkDestViewInfo(3, where); }), want[mode]);
  }
}

// The text of one outline entry. An empty count leaves the count key out, and a negative one marks
// the entry closed. The view is the one without coordinates, so the expectation holds only after
// Layout(1).
std::string Entry(const std::string& hexTitle, const std::string& count, int page) {
  std::string s = CR + P(1) + " /" + P(4) + " <FEFF" + hexTitle + ">\n";
  if (!count.empty()) s += " /" + P(28) + " " + count;
  s += CR + "/" + P(24) + " " + P(54) + CR;
  return s + " /" + P(21) + " " + std::to_string(page) + "/" + P(27) + " " + P(2) + CR;
}

TEST_F(PostSend, Bookmarks) {
  Layout(1);
  // An entry without children goes out without a /Count.
  _bookmarkelem* ab = createbm(0, reinterpret_cast<const unsigned char*>("Ab"), 3);
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab->level, 0);
  EXPECT_EQ(ab->page, 3);
  EXPECT_EQ(Sent([&] { postsendbm(ab, 1, 0); }), Entry("00410062", "", 3));
  // The count alone decides what is sent, with no child attached: the open flag is 0, so 3 goes
  // out as -3.
  ab->count = 3;
  EXPECT_EQ(Sent([&] { postsendbm(ab, 0, 0); }), Entry("00410062", "-3", 3));
  // With a last argument of 0 postsendbm leaves the element to its caller, which is why it could
  // be sent twice and must be disposed of here. The tree below is sent with 1 and must not be
  // touched afterwards.
  DisposePtr(reinterpret_cast<Ptr>(ab));

  // A tree, pre-order: the first level takes the open flag, deeper entries
  // with children are closed; every element freed (the leak check sees it).
  auto bm = [](const char* t, int page, int level) {
    return createbm(static_cast<signed char>(level), reinterpret_cast<const unsigned char*>(t), int16_t(page));
  };
  // Builds A with children B and D, C under B, and E beside A. Children hang from child, siblings
  // from next, and count covers direct children only, so A has 2 although three entries lie below
  // it.
  _bookmarkelem* a = bm("A", 1, 0);
  _bookmarkelem* a1 = bm("B", 2, 1);
  _bookmarkelem* a11 = bm("C", 2, 2);
  _bookmarkelem* a2 = bm("D", 3, 1);
  _bookmarkelem* b = bm("E", 3, 0);
  a->child = a1;
  a->count = 2;
  a1->child = a11;
  a1->count = 1;
  a1->next = a2;
  a->next = b;
  EXPECT_EQ(Sent([&] { postsendbm(a, 1, 1); }), Entry("0041", "2", 1) + Entry("0042", "-1", 2) +
                                                      Entry("0043", "", 2) + Entry("0044", "", 3) +
                                                      Entry("0045", "", 3));
}

TEST_F(PostSend, TitlesAreCut) {
  unsigned char buf[32];
  const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  // Fills the buffer to its last byte with no terminator. The cut must make its own room: 28
  // characters, three dots and the ending zero are 32.
  std::memcpy(buf, forty.data(), 32);
  truncatebm(buf, 32);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), (forty.substr(0, 28) + "...").c_str());
  // An uncut title fills the field and no further.
  _bookmarkelem* e = createbm(1, reinterpret_cast<const unsigned char*>(forty.c_str()), 2);
  ASSERT_NE(e, nullptr);
  // createbm takes a C string but stores a Pascal one, cut to 31 characters without dots;
  // shortening with dots is left to truncatebm.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e->title + 1), e->title[0]), forty.substr(0, 31));
  DisposePtr(reinterpret_cast<Ptr>(e));
}

// What the helpers write, in the order the print run writes it, is
// PostScript pdfwrite runs without an error, and what it made carries the
// information, the outline and the image settings.
TEST_F(PostSend, GhostscriptDistilsWhatTheyWrite) {
  Layout(0);
  // A reference to the stream itself, so text added here and text from the helpers interleave in
  // call order.
  std::string& out = model().printStream;
  out = "%!PS-Adobe-3.0\n";
  // Distiller parameters of the three image classes.
  const compimagerec colour{72 << 16, 1, 17, 18, 0xC0, 0}, gray{150 << 16, 0, 19, 32, 0xC0, 0},
      mono{300 << 16, 0, 0, 48, 0x80, 0};
  postsenddparam(3, 12);
  postsendresltn(&colour, 0);
  postsendencode(&colour, 0);
  postsendresltn(&gray, 13);
  postsendencode(&gray, 13);
  postsendresltn(&mono, 23);
  postsenddparam(4, 4);
  postsenddparam(1, 8);
  // Document information.
  postsendpdfmark(1, 12);
  postsendpdfmark(8, 67);
  postsendparen(reinterpret_cast<const unsigned char*>("\011Varlo (6)"));
  postsendpdfmark(4, 67);
  PostSendStrAsUnicodeStr(reinterpret_cast<const unsigned char*>("\006Caf\x8E s"));
  postsendpdfmark(3, 70);
  postsendpdfmark(2, 8);
  // Three pages, the outline at the last.
  for (int page = 1; page <= 3; ++page) {
    out += "<< /PageSize [612 792] >> setpagedevice /Helvetica findfont 12 scalefont setfont 72 700 moveto (p" +
           std::to_string(page) + ") show\n";
    if (page == 3) {
      _bookmarkelem* a = createbm(0, reinterpret_cast<const unsigned char*>("One"), 1);
      _bookmarkelem* a1 = createbm(1, reinterpret_cast<const unsigned char*>("Two"), 2);
      _bookmarkelem* b = createbm(0, reinterpret_cast<const unsigned char*>("Three"), 3);
      a->child = a1;
      a->count = 1;
      a->next = b;
      // The last argument hands all three elements over to be freed.
      postsendbm(a, 1, 1);
    }
    out += "showpage\n";
  }
  const std::string dir = ::testing::TempDir();
  const std::string ps = dir + "/postsend.ps", pdf = dir + "/postsend.pdf", log = dir + "/postsend.log";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Ghostscript opens it. Binary mode keeps the CR and LF mix as sent.
  std::ofstream(ps, std::ios::binary) << out;
  const std::string gs = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + pdf + " " + ps + " >" +
                         log + " 2>&1";
  ASSERT_EQ(std::system(gs.c_str()), 0) << out;
  std::stringstream gsLog;
  gsLog << std::ifstream(log).rdbuf();
  // The log is searched as well, since a zero exit status alone does not prove that no error was
  // reported.
  EXPECT_EQ(gsLog.str().find("Error"), std::string::npos) << gsLog.str();
  // Runs a command, requires it to succeed and returns its output with the error text included.
  // Each call overwrites the same file.
  auto run = [&](const std::string& cmd) {
    const std::string file = dir + "/postsend.txt";
    EXPECT_EQ(std::system((cmd + " >" + file + " 2>&1").c_str()), 0) << cmd;
    std::stringstream s;
    s << std::ifstream(file).rdbuf();
    return s.str();
  };
  // The leading line end lets the first field be found like the others, by a key that starts a
  // line.
  const std::string info = "\n" + run("pdfinfo " + pdf);
  auto field = [&](const std::string& key) {
    const size_t at = info.find("\n" + key + ":");
    if (at == std::string::npos) return std::string();
    // Skips the line end, the key and the colon, then the padding before the value.
    const size_t from = info.find_first_not_of(' ', at + key.size() + 2);
    return info.substr(from, info.find('\n', from) - from);
  };
  EXPECT_EQ(field("Title"), "Café s");
  EXPECT_EQ(field("Creator"), "Varlo (6)");
  EXPECT_EQ(field("Pages"), "3");
  const std::string outline = run("qpdf --json --json-key=outlines " + pdf);
  for (const char* title : {"\"title\": \"One\"", "\"title\": \"Two\"", "\"title\": \"Three\""})
    EXPECT_NE(outline.find(title), std::string::npos) << title << outline;
  // Only One has a child, and its positive count is what makes it open.
  EXPECT_NE(outline.find("\"open\": true"), std::string::npos) << outline;
  // The output is not needed: run itself fails the test if the check ends with an error status.
  run("qpdf --check " + pdf);
}

}  // namespace
