// The host routines and the alerts: each routine's host calls in order and
// its result, the text-record indexing, the PDF file test, file
// duplication and the caret substitution.
#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "PdfTestKit.h"
#include "carbonlite/Files.h"
#include "glue/ADHelpers.h"
#include "pdfexport/Alerts.h"
#include "pdfexport/Globals.h"
#include "pdfexport/HostRoutines.h"
#include "vfhost/HostFn.h"

namespace {

using pdftest::Names;
using vfhost::host;

// Runs the plugin's host routines against the simulated host and compares both their results and
// the host calls they make. Start() loads the plugin and Open() supplies a layout. A mark taken
// from the log just before the call lets names(mark) list only what the routine itself asked for,
// in order. Where a test needs the host to fail or to give an odd answer, it overrides a single
// host function. The tests of text records and carets work on plain memory and need neither
// Start() nor Open().
class HostRoutines : public pdftest::PdfTest {};

// One call to check: state prepares the layout and may be null, run makes the call and folds its
// return code and its output into one number, and calls lists the expected host calls in order.
struct Row {
  const char* routine;
  std::function<void(vfhost::Layout&)> state;
  std::function<int64_t()> run;
  Names calls;
  int64_t result;
};

// The two calls most routines make before their own, to find the current document. Without a
// current layout only the first is made, as the row for adget_docpvars shows.
const Names kDoc = {"addoc 507", "addoc 4677"};
Names Doc(Names more) {
  Names n = kDoc;
  n.insert(n.end(), more.begin(), more.end());
  return n;
}

TEST_F(HostRoutines, EachRoutineMakesItsHostCalls) {
  Start();
  // Static so that the lambdas below can use them without a capture. They keep their values from
  // one row to the next.
  static uint8_t vars[376];
  static Handle out = nullptr;
  static Fixed measure = 0;
  static uint8_t flag = 0;
  static int16_t page = 0;
  static Rect rect{};
  // The sums let one number check two things: adget_curpage returning 0 with page 4 gives 0 + 10 *
  // 4 = 40, and a wrong page or an error code would normally change it. The string "\0013" is a
  // Pascal string, the length byte 1 followed by the character 3.
  const Row rows[] = {
      {"numpages", nullptr, [] { return int64_t(numpages()); }, Doc({"adpage 1128"}), 5},
      {"getpageseq", nullptr, [] { return int64_t(getpageseq(32766, reinterpret_cast<const uint8_t*>("\0013"))); },
       Doc({"adpage 1121"}), 3},
      {"getpagerect", nullptr, [] { return int64_t(getpagerect(2, &rect)) + rect.right; }, Doc({"adpage 1126"}), 612},
      {"adget_docdoublesided", [](vfhost::Layout& l) { l.facingPages = true; },
       [] { return adget_docdoublesided(&flag) + 10 * flag; }, Doc({"addoc 538", "adutility 4866"}), 10},
      {"adget_istemplate", [](vfhost::Layout& l) { l.isTemplate = true; },
       [] { return adget_istemplate(&flag) + 10 * flag; }, Doc({"addoc 546", "adutility 4866"}), 10},
      {"adget_curpage", [](vfhost::Layout& l) { l.currentPage = 4; }, [] { return adget_curpage(&page) + 10 * page; },
       Doc({"addoc 503", "adutility 4866"}), 40},
      {"adget_docpagewidth", nullptr, [] { return adget_docpagewidth(&measure) + int64_t(measure); },
       Doc({"addocmeasure 591"}), int64_t(612) << 16},
      {"adget_docpagelength", nullptr, [] { return adget_docpagelength(&measure) + int64_t(measure); },
       Doc({"addocmeasure 592"}), int64_t(792) << 16},
      {"adget_syspvars_402", [](vfhost::Layout&) { vfhost::model().printVars[14] = 0x18; },
       [] { return adget_syspvars_402(vars) + vars[14]; }, {"adprint 3088", "adutility 4866"}, 0x18},
      {"adget_syspvars", [](vfhost::Layout&) { vfhost::model().printVars[9] = 1; },
       [] { return adget_syspvars(vars) + vars[9]; }, {"adprint 3088", "adutility 4866"}, 1},
      {"adset_syspvars_402", nullptr,
       [] {
         // Written here and read back from the host's model, which shows that the bytes really
         // reached the host.
         vars[8] = 0x40;
         return adset_syspvars_402(vars) + vfhost::model().printVars[8];
       },
       {"adprint 3089", "adutility 4866"}, 0x40},
      {"adget_docpvars_402", [](vfhost::Layout& l) { l.printVars[1] = 7; },
       [] { return adget_docpvars_402(vars) + vars[1]; }, Doc({"adprint 3086", "adutility 4866"}), 7},
      {"adget_docpvars without a layout", [](vfhost::Layout&) { vfhost::model().makeCurrent(nullptr); },
       [] { return int64_t(adget_docpvars(vars)); }, {"addoc 507", "adprint 3086", "adutility 4866"}, paramErr},
      {"adget_tspechndl", nullptr, [] { return adget_tspechndl(&out) + (out ? 100 : 0); },
       Doc({"adgetsettext 4758", "adtext 1987", "adutility 4866"}), 100},
      {"getslug", [](vfhost::Layout& l) { (*vfhost::model().slugs(l.slugs))[FourCC("FPDF")] = "abc"; },
       [] {
         // The caller owns the returned handle and disposes of it. The -1 keeps a missing slug
         // apart from an empty one, whose size would be 0.
         Handle h = getslug(0, 4, FourCC("FPDF"));
         int64_t n = h ? GetHandleSize(h) : -1;
         if (h) DisposeHandle(h);
         return n;
       },
       Doc({"adbox 4958", "adbox 4837"}), 3},
      {"setslug with null removes", [](vfhost::Layout& l) { (*vfhost::model().slugs(l.slugs))[FourCC("FPDF")] = "abc"; },
       [] {
         // The factor 10 makes a slug that is still there visible: the sum would be 10 instead of
         // 0.
         int32_t r = setslug(0, 4, FourCC("FPDF"), nullptr);
         vfhost::Layout* l = vfhost::model().layoutByNumber(vfhost::model().currentDocument);
         return r + 10 * int64_t(vfhost::model().slugs(l->slugs)->count(FourCC("FPDF")));
       },
       Doc({"adbox 4958", "adbox 4836", "adutility 4866"}), 0},
      {"alittledirty", nullptr,
       [] {
         alittledirty();
         // at() throws when no change was recorded, so a missing call fails the row instead of
         // reading past the end.
         return int64_t(vfhost::model().layoutByNumber(vfhost::model().currentDocument)->changes.at(0));
       },
       Doc({"addoc 493"}), 1},
      {"sffd_addtabwap", nullptr,
       [] { return sffd_addtabwap(0, 1234, 0, 1, 0) + int64_t(vfhost::model().addTabRequests.at(0)); },
       {"adwap 2054"}, 1234},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.routine);
    vfhost::Layout& l = Open();
    if (row.state) row.state(l);
    // Taken after the state is prepared, so that calls made by the preparation are not counted as
    // the routine's.
    size_t mark = log().mark();
    EXPECT_EQ(row.run(), row.result);
    EXPECT_EQ(log().names(mark), row.calls);
  }
}

TEST_F(HostRoutines, PageMeasurementsMapTheHostsAnswers) {
  Start();
  Open();
  Fixed v = 0;
  // The host's own numbers must not reach the caller: 5 and -50 each come back as a different
  // plugin error. The second override replaces the first.
  host().override<ad::G_addocmeasure, 591>([](int32_t, Fixed*) -> int32_t { return 5; });
  EXPECT_EQ(adget_docpagewidth(&v), 0x5600040D);
  host().override<ad::G_addocmeasure, 591>([](int32_t, Fixed*) -> int32_t { return -50; });
  EXPECT_EQ(adget_docpagewidth(&v), 0x56000410);
}

TEST_F(HostRoutines, ContentSlugsFindTheirCollection) {
  Start();
  vfhost::Layout& l = Open();
  vfhost::Box& box = vfhost::model().addPictureBox(l);
  int content = 0;
  Handle data = pdftest::HandleOf("xyz");
  size_t mark = log().mark();
  // With a content pointer the collection is found through 4841, with null through 4961, and both
  // then store with 4836. The four expected calls are therefore two pairs.
  EXPECT_EQ(ADSetContentSlug(box.ref, &content, data, FourCC("VPDC")), 0);
  EXPECT_EQ(ADSetContentSlug(box.ref, nullptr, data, FourCC("VPDP")), 0);
  EXPECT_EQ(log().names(mark), (Names{"adbox 4841", "adbox 4836", "adbox 4961", "adbox 4836"}));
  Handle got = nullptr;
  EXPECT_EQ(ADGetContentSlug(box.ref, &content, FourCC("VPDC"), &got), 0);
  EXPECT_EQ(pdftest::BytesOf(got), "xyz");
  DisposeHandle(got);
  got = nullptr;
  // VPDP was stored with a null content pointer, so looking it up with one searches the wrong
  // collection and finds nothing.
  EXPECT_EQ(ADGetContentSlug(box.ref, &content, FourCC("VPDP"), &got), resNotFound);  // the other collection's
  EXPECT_EQ(got, nullptr);
  // Storing a slug does not take over the handle, so it is still the test's to dispose of.
  DisposeHandle(data);
}

TEST_F(HostRoutines, TextRecordsAreIndexedWithinTheirHandle) {
  Handle recs = NewHandleClear(20);
  auto** r = reinterpret_cast<txtrec**>(recs);
  // The 20 bytes hold two records, so the valid indexes are 0 and 1; 2 and -1 give null instead of
  // an address outside the handle. A null handle counts as empty.
  EXPECT_EQ(TRECCNT(r), 2);
  EXPECT_EQ(TRECCNT(nullptr), 0);
  EXPECT_EQ(TRECINDEX(r, 1), *r + 1);
  EXPECT_EQ(TRECINDEX(r, 2), nullptr);
  EXPECT_EQ(TRECINDEX(r, -1), nullptr);
  EXPECT_EQ(TSPECINDEX(nullptr, 3), nullptr);
  Handle specs = NewHandleClear(128);
  // One txtspec takes 64 bytes, so the second of the two in this handle starts at byte 64.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(TSPECINDEX(reinterpret_cast<txtspec**>(specs), 1)), reinterpret_cast<uint8_t*>(*specs) + 64);
  DisposeHandle(recs);
  DisposeHandle(specs);
}

TEST_F(HostRoutines, PrevVisibleCharacterSkipsHiddenOnes) {
  Start();
  vfhost::Layout& l = Open();
  vfhost::Box& box = vfhost::model().addTextBox(l, "ab");
  int32_t hidden = vfhost::model().charSetWithRunKind(l, 0, 128);
  // "a" is visible and "b" hidden. Going back from offset 2 passes over "b" at 1 and stops at "a",
  // offset 0. From offset 0 nothing comes before, hence -1.
  box.story->charRuns = {{0, 1}, {hidden, 1}};
  EXPECT_EQ(GetPrevVisCharOffset(box.story->text, 2), 0);
  EXPECT_EQ(GetPrevVisCharOffset(box.story->text, 0), -1);
}

// A zero byte, then "%PDF-1.3": a PDF file, read through either interface,
// the position put back where it was.
TEST_F(HostRoutines, APdfFileAfterAZeroByteIsFoundThroughEitherInterface) {
  // One host version on each side of 0x05000000, where the xio interface becomes available. The
  // older host has to be read through the file reference number instead.
  for (uint32_t version : {0x06000000u, 0x04040000u}) {
    SCOPED_TRACE(version);
    vfhost::LoadOptions o;
    o.hostVersion = version;
    Start(o);
    ASSERT_EQ(xioIsAvailable(), version >= 0x05000000u);
    std::string path = disk() + "/Documents/a.pdf";
    FILE* f = std::fopen(path.c_str(), "wb");
    // Written by count, since the leading zero byte would end a C string at once: 1 + 8 + 1 + 4 =
    // 14 bytes.
    std::fwrite("\0%PDF-1.3\nrest", 1, 14, f);
    std::fclose(f);
    FSSpec spec{};
    ASSERT_EQ(cl::SpecFromPosix(path, &spec), noErr);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    // A position other than 0 or the end of the header, so that a routine that fails to restore it
    // is noticed.
    ASSERT_EQ(SetFPos(ref, fsFromStart, 5), noErr);
    _t_IOFileParam file{};
    if (xioIsAvailable()) file.xio = model().xioFile(ref);
    else file.refNum = ref;
    // Room for the eight characters of "%PDF-1.3" and the terminating zero.
    char head[9];
    size_t mark = log().mark();
    EXPECT_TRUE(IsPDFFile(&file, head));
    EXPECT_STREQ(head, "%PDF-1.3");
    Names xio = {"adxio 4096", "adxio 4095", "adxio 4094", "adxio 4095", "adxio 4094", "adxio 4095"};
    EXPECT_EQ(log().names(mark), xioIsAvailable() ? xio : Names{});
    int32_t at = 0;
    GetFPos(ref, &at);
    EXPECT_EQ(at, 5);
    FSClose(ref);
    // The host must be shut down before the next pass can start it with another version.
    host().quit();
  }
}

TEST_F(HostRoutines, ShortOrOtherFilesAreNotPdf) {
  Start();
  // Three bytes are too few for the mark, and only one zero byte may come before it, not two. That
  // string needs its explicit length of 6, or it would end at the first zero.
  for (std::string bytes : {std::string("%PD"), std::string("\0\0%PDF", 6), std::string("%!PS-Adobe")}) {
    SCOPED_TRACE(bytes);
    std::string path = disk() + "/Documents/b";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    _t_IOFileParam file{0, model().xioFile(ref)};
    // The header buffer is optional; null asks only for the verdict.
    EXPECT_FALSE(IsPDFFile(&file, nullptr));
    FSClose(ref);
  }
}

TEST_F(HostRoutines, DuplicateFileCopiesThroughTwoReferences) {
  Start();
  std::string from = disk() + "/Documents/src";
  FILE* f = std::fopen(from.c_str(), "wb");
  std::fwrite("data", 1, 4, f);
  std::fclose(f);
  FSSpec a{}, b{};
  cl::SpecFromPosix(from, &a);
  cl::SpecFromPosix(disk() + "/Documents/dst", &b);
  size_t mark = log().mark();
  EXPECT_EQ(DuplicateFileFSp(&a, &b, 1, 1, 1), noErr);
  // A reference is obtained for each of the two files (4984), both are set (4994), the copy is
  // made (4008), and both references are released (4985).
  EXPECT_EQ(log().names(mark), (Names{"adfile 4984", "adfile 4984", "adfile 4994", "adfile 4994", "adfile 4008",
                                      "adfile 4985", "adfile 4985"}));
  int16_t ref = 0;
  ASSERT_EQ(FSpOpenDF(&b, fsRdPerm, &ref), noErr);
  char got[8] = {};
  // Asks for more than the file holds; FSRead sets n to the number of bytes it really read, which
  // must be 4.
  int32_t n = 8;
  FSRead(ref, &n, got);
  FSClose(ref);
  EXPECT_EQ(std::string(got, size_t(n)), "data");
  // The first call created the target, so the same call now meets an existing file.
  EXPECT_EQ(DuplicateFileFSp(&a, &b, 1, 1, 1), dupFNErr);  // through 4868
}

TEST_F(HostRoutines, DuplicateFileWithoutAReferenceReleasesWhatItGot) {
  Start();
  static int calls = 0;
  host().override<ad::G_adfile, 4984>([](int32_t* ref) -> int32_t {
    // The first reference is granted as 77 and the second refused; -108 is memFullErr, which the
    // routine must pass on. Neither 4994 nor 4008 may follow, and only 77 may be released.
    if (++calls == 2) return -108;
    *ref = 77;
    return 0;
  });
  static std::vector<int32_t> released;
  host().override<ad::G_adfile, 4985>([](int32_t ref) -> int32_t {
    released.push_back(ref);
    return 0;
  });
  FSSpec a{}, b{};
  size_t mark = log().mark();
  EXPECT_EQ(DuplicateFileFSp(&a, &b, 1, 1, 1), memFullErr);
  EXPECT_EQ(log().names(mark), (Names{"adfile 4984", "adfile 4984", "adfile 4985"}));
  EXPECT_EQ(released, std::vector<int32_t>{77});
}

std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
// The length goes into one byte, so s may have at most 255 characters, and d needs room for one
// byte more than s.
void SetP(unsigned char* d, const std::string& s) {
  d[0] = uint8_t(s.size());
  std::memcpy(d + 1, s.data(), s.size());
}

TEST_F(HostRoutines, CaretsTakeTheirParameters) {
  // Both routines replace the last match and leave the text alone when it would get too long.
  // Without a number the new length counts: 202 - 1 + 54 = 255 fits, one more does not. With a
  // number the two characters of the mark are still counted: 253 + 3 = 256 is refused although the
  // result would have 254, while 252 + 3 = 255 passes. A parameter exactly as long as the mark
  // leaves the length unchanged, so "ab" goes into a full text of 255.
  struct Case {
    std::string text, param;
    int n;  // -1: SubstituteStrParam
    std::string expected;
  } cases[] = {
      {std::string(94, 'x'), "abc", -1, std::string(94, 'x')},
      {"a^b^c", "Z", -1, "a^bZc"},
      {"a^b", "", -1, "ab"},
      {"a^b", "long one", -1, "along oneb"},
      {"x^" + std::string(200, 'y'), std::string(55, 'p'), -1, "x^" + std::string(200, 'y')},  // 256 characters
      {"x^" + std::string(200, 'y'), std::string(54, 'p'), -1, "x" + std::string(54, 'p') + std::string(200, 'y')},
      {"^0 and ^1", "one", 1, "^0 and one"},
      {"^1 ^1", "Q", 1, "^1 Q"},
      {"^0^2", "", 2, "^0"},
      {"^3", "ab", 3, "ab"},
      {"^4", "ab", 4, "^4"},
      // The old length whole plus the parameter's must fit.
      {"^1" + std::string(251, 'z'), "abc", 1, "^1" + std::string(251, 'z')},
      {"^1" + std::string(250, 'z'), "abc", 1, "abc" + std::string(250, 'z')},
      {"^1" + std::string(253, 'z'), "ab", 1, "ab" + std::string(253, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20) + " / " + c.param.substr(0, 10));
    unsigned char text[256], param[256];
    SetP(text, c.text);
    SetP(param, c.param);
    if (c.n < 0) SubstituteStrParam(text, param);
    else SubstituteStrParamID(text, param, int16_t(c.n));
    EXPECT_EQ(P(text), c.expected);
  }
}

TEST_F(HostRoutines, AlertsShowTheirTextWithItsParameters) {
  Start();
  // The answers are used up in order, one for each alert, and come back as the results of the two
  // calls below.
  host().alertAnswers() = {1, 2};
  size_t mark = log().mark();
  EXPECT_EQ(PDFAlert(20100, 39, 0, 22100, reinterpret_cast<const uint8_t*>("\005a.pdf")), 1);
  // The octal escape ends after three digits, so "\00212" is the length byte 2 followed by the
  // text 12.
  EXPECT_EQ(PDFParamAlert(20100, 53, 2, 22100, reinterpret_cast<const uint8_t*>("\00212"), nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(log().names(mark), (Names{"aderror 624", "aderror 624"}));
  ASSERT_EQ(host().alerts().size(), 2u);
  EXPECT_EQ(host().alerts()[0].id, 22100);
  EXPECT_EQ(host().alerts()[0].kind, 0);
  // Split after \xD2, because the "a" of "a.pdf" would otherwise be read as another hex digit of
  // the escape.
  EXPECT_EQ(host().alerts()[0].texts[0], "The file \xD2" "a.pdf\xD3 exists already. Replace it?");
  EXPECT_EQ(host().alerts()[1].kind, 2);
  EXPECT_EQ(host().alerts()[1].texts[0], "The distiller has worked for 12 seconds. Wait longer?");
}

// The alerts the export asks its questions with, and the one that frames
// its messages, as the user sees them: the text with its parameter, and
// the buttons whose numbers the callers read.
TEST_F(HostRoutines, EachAlertShowsItsTextAndButtons) {
  Start();
  struct Case {
    int16_t list, item, alert;
    const char* param;
    std::string text;
    std::vector<std::string> buttons;
  } cases[] = {
      {20100, 39, 22000, "\005a.pdf", "The file \xD2" "a.pdf\xD3 exists already. Replace it?", {"Replace", "Cancel"}},
      {20103, 39, 22003, "\005a.pdf", "Le fichier \xC7 a.pdf \xC8 existe d\x8Ej\x88. Le remplacer ?",
       {"Remplacer", "Annuler"}},
      {20100, 53, 549, "\00212", "The distiller has worked for 12 seconds. Wait longer?", {"Wait", "Stop"}},
      {20100, 10, 22100, nullptr, "The PDF export could not be started.", {"OK", "Cancel"}},
  };
  std::vector<vfhost::Host::UnansweredAlert> shown;
  // No answer is queued in this test, so each alert reaches this handler, which keeps its text and
  // buttons for comparison.
  host().onUnansweredAlert = [&](const vfhost::Host::UnansweredAlert& a) { shown.push_back(a); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alert);
    // Emptied for each case, so that the size of 1 below means this call showed exactly one alert.
    shown.clear();
    // The distiller's question numbers its parameter, as its caller asks it.
    const auto* param = reinterpret_cast<const uint8_t*>(c.param);
    if (c.alert == 549)
      PDFParamAlert(c.list, c.item, 2, c.alert, param, nullptr, nullptr, nullptr);
    else
      PDFAlert(c.list, c.item, 2, c.alert, param);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, c.alert);
    EXPECT_EQ(shown[0].text, c.text);
    EXPECT_EQ(shown[0].buttons, c.buttons);
  }
  // The handler holds a reference to the local vector, so it must be removed before the vector
  // goes out of scope.
  host().onUnansweredAlert = nullptr;
}

}  // namespace
