// The Word filter loaded into vfhost: activation, setup in its order with
// its clean-up, the scripting and style-manager neighbours, the language,
// can-read and the file type.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/Fakes.h"
#include "vfhost/HostTest.h"

namespace vfhost {
namespace {

using Names = std::vector<std::string>;
const std::string kFixtures = WORD_FIXTURES;

// Matches by prefix, so an entry counts whatever arguments follow. The prefix must be long enough
// to tell entries apart, which is why some callers end theirs with a space.
size_t Count(const Names& n, const std::string& prefix) {
  return size_t(std::count_if(n.begin(), n.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// The codes of the registerCallback entries, in order.
std::vector<int32_t> Registered(const Names& n) {
  std::vector<int32_t> codes;
  const std::string rec = "rec registerCallback ";
  for (const std::string& s : n)
    if (s.rfind(rec, 0) == 0) codes.push_back(std::stoi(s.substr(rec.size())));
  return codes;
}

// The program's output (both streams) and its exit status.
std::string Program(const std::string& args, int* status) {
  std::string out;
  FILE* p = ::popen((std::string(VFHOST_PROGRAM) + " " + args + " 2>&1").c_str(), "r");
  // When the program cannot be started, *status is left as it was, so callers set it to -1
  // beforehand.
  if (!p) return out;
  char buf[4096];
  // Reads to the end of the output before closing the pipe; closing early could cut the program
  // off while it still writes.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // A program ended by a signal has no exit status of its own and is reported as -1, which no
  // caller takes for success.
  int s = ::pclose(p);
  *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

class WordShell : public HostTest {
 protected:
  LoadOptions Options(int16_t language = 0) {
    LoadOptions o;
    o.addHooksFirst = true;  // as the host runs its plug-ins
    o.language = language;
    return o;
  }
  LoadResult Load(const LoadOptions& o) { return load("wordfilter", o); }
  LoadResult Load() { return Load(Options()); }
  Plugin& Word() { return *host().plugin("wordfilter"); }
  // First of the private codes the host gave the plug-in. Tests state the callbacks as offsets
  // from it, since its value is the host's choice. It needs a finished code request: at(0) throws
  // when there is no run.
  int32_t Base() { return Word().codeRuns.at(0).first; }

  // A main bundle of the test's own beside an Addendix holding the fake
  // library (or none).
  void FakeLibrary(bool present, const char* init = "0") {
    // Call this before Load, since setup looks for the library. Moving the main bundle to this
    // directory makes the Addendix beside it the one in use; with present false none is created
    // there, and the library cannot be found.
    std::string app = disk() + "/Elsewhere.app";
    std::filesystem::create_directories(app + "/Contents");
    if (present) {
      std::string dir = disk() + "/Addendix/wordfilter.adx/Contents/MacOs";
      std::filesystem::create_directories(dir);
      std::filesystem::copy_file(FAKE_OLE, dir + "/OLE.CARBON.Shared.so");
    }
    cl::SetMainBundlePath(app);
    // The log's path and the result wanted from CoInitialize travel in environment variables.
    // These last for the whole process, so each call sets both anew and a failing result does not
    // carry over into a later test.
    oleLog_ = disk() + "/ole.log";
    ::setenv("WF_FAKE_OLE_LOG", oleLog_.c_str(), 1);
    ::setenv("WF_FAKE_OLE_INIT", init, 1);
  }
  // Gives one name per logged line, and an empty list when the log does not exist.
  Names OleCalls() {
    Names n;
    std::ifstream in(oleLog_);
    for (std::string line; std::getline(in, line);) n.push_back(line);
    return n;
  }

  // The checks here do not stop the test; after a failure the returned reference may be 0. The
  // caller closes the file.
  int16_t Open(const std::string& path) {
    FSSpec spec{};
    EXPECT_EQ(cl::SpecFromPosix(path, &spec), noErr);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr) << path;
    return ref;
  }
  // copy_file throws when the target exists, so a test that uses one fixture repeatedly has to
  // check first.
  std::string Copy(const std::string& fixture) {
    std::string to = disk() + "/Documents/" + fixture;
    std::filesystem::copy_file(kFixtures + "/" + fixture, to);
    return to;
  }

  std::string oleLog_;
};

struct ActivationRow {
  uint32_t version;
  uint8_t attribute;
  // Whether the filter gets as far as asking the host to accept it. When false, it gives up on its
  // own.
  bool asks;
};

class WordActivation : public WordShell, public testing::WithParamInterface<ActivationRow> {};

TEST_P(WordActivation, ChecksTheHostVersionOnlyWithFlagByteOne) {
  const ActivationRow& r = GetParam();
  LoadOptions o = Options();
  o.hostVersion = r.version;
  o.attribute = r.attribute;
  size_t mark = log().mark();
  LoadResult res = Load(o);
  // Taken from the end of the list, as the plug-in loaded last, so that it is also reached when
  // activation failed.
  Plugin& p = *host().plugins().back();
  if (!r.asks) {
    EXPECT_EQ(res.activation, ADERR_FAIL);
    EXPECT_TRUE(p.accepts.empty());
    // The log holds the entry alone: the filter refused without making a single host call.
    EXPECT_EQ(log().names(mark), (Names{"entry activate"}));
    return;
  }
  ASSERT_TRUE(res.setUp()) << res.activation << " " << res.setup;
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, FourCC("WRD0"));
  EXPECT_EQ(p.accepts[0].a1, 0);
  EXPECT_EQ(p.accepts[0].major, 5);
  EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
  EXPECT_EQ(p.accepts[0].a4, 0);
}

// Test names must be unique and made of letters, digits and underscores. Version 0x04050000 occurs
// with two flags, so the flag is part of the name: V04050000_Flag1 and V04050000_Flag0. The
// longest possible name, 17 characters, fits the buffer.
std::string RowName(const testing::TestParamInfo<ActivationRow>& i) {
  char name[32];
  std::snprintf(name, sizeof name, "V%08X_Flag%d", i.param.version, i.param.attribute);
  return name;
}

// With flag 1 the limit lies between 0x04050000, refused, and 0x04060000, accepted. With flag 0 or
// 2 the version is not held against the host, so even 0x01000000 passes.
INSTANTIATE_TEST_SUITE_P(Versions, WordActivation,
                         testing::Values(ActivationRow{0x04050000, 1, false}, ActivationRow{0x00000000, 1, false},
                                         ActivationRow{0x04060000, 1, true}, ActivationRow{0x06000000, 1, true},
                                         ActivationRow{0x04050000, 0, true}, ActivationRow{0x01000000, 2, true}),
                         RowName);

TEST_F(WordShell, RefusedByTheHostRegistersNothing) {
  // This is the id the filter presents when it asks for acceptance, so the refusal falls in
  // activation and setup is never reached.
  faults().refuse.insert(FourCC("WRD0"));
  LoadResult res = Load();
  EXPECT_EQ(res.activation, ADERR_FAIL);
  EXPECT_TRUE(host().plugins().back()->registrations.empty());
}

TEST_F(WordShell, SetupRegistersInOrderAndAnnouncesTheType) {
  size_t mark = log().mark();
  ASSERT_TRUE(Load().setUp());
  Names n = log().names(mark);
  int32_t b = Base();
  // The ten private codes are shared out by offset: 0 to 3 for the Word 97 half, 4 to 7 for the
  // Word 6/95 half, and 8 and 9 for the built-in style manager. A change in this division shifts
  // the offsets expected throughout these tests.
  ASSERT_EQ(Word().codeRuns.at(0).second, 10);
  // Without 'NMTS' the built-in style manager's three come first.
  // The Word 6/95 half's four come last, from its own setup.
  EXPECT_EQ(Registered(n), (std::vector<int32_t>{6, b + 8, b + 9, 98, b, b + 1, b + 2, b + 3, 19, 20, 21, 6, 4, 140,
                                                 b + 4, b + 5, b + 6, b + 7}));
  for (const Registration& r : Word().registrations) {
    EXPECT_EQ(r.mode, 7);
    EXPECT_EQ(r.order, 200);
  }
  // The missing-library test expects the same 103, which shows that the groups are fetched before
  // the library is looked for.
  EXPECT_EQ(Count(n, "rec getFunctionGroup "), 103u);
  EXPECT_EQ(Count(n, "rec getHostFunctions"), 2u);
  EXPECT_EQ(Count(n, "aderror 641"), 6u);  // the five messages and the style manager's

  auto& f = filters();
  // Index 0 belongs to the Word 97 half and index 1 to the Word 6/95 half, following the order in
  // which the two set themselves up.
  ASSERT_EQ(f.imports.size(), 2u);
  EXPECT_EQ(f.imports[0].type, FourCC("W8BN"));
  EXPECT_EQ(f.imports[0].name, "Word 97-2000 document");
  EXPECT_EQ(f.imports[0].flags, 1);
  EXPECT_EQ(f.imports[1].type, FourCC("W6BN"));
  EXPECT_EQ(f.imports[1].name, "Word 6.0/95 document");
  EXPECT_EQ(f.imports[1].flags, 1);
  ASSERT_EQ(f.exports.size(), 2u);
  EXPECT_EQ(f.exports[1].creator, FourCC("MSWD"));
  EXPECT_EQ(f.exports[1].type, FourCC("W6BN"));
  EXPECT_EQ(f.exports[1].name, "Microsoft Word 6.0/95");
  EXPECT_EQ(f.exports[1].flags, 0x10000001);
  // Both types are announced with the same suffix and the same two signature bytes, so these
  // cannot tell them apart. That is left to can-read, which goes by the version inside the file.
  ASSERT_EQ(f.signatures.size(), 2u);
  EXPECT_EQ(f.signatures[1].type, FourCC("W6BN"));
  EXPECT_EQ(f.signatures[1].suffix, "DOC");
  EXPECT_EQ(f.signatures[1].signature, "\xD0\xCF");
  EXPECT_EQ(f.exports[0].creator, FourCC("MSWD"));
  EXPECT_EQ(f.exports[0].type, FourCC("W8BN"));
  EXPECT_EQ(f.exports[0].name, "Microsoft Word 97/98/2000");
  EXPECT_EQ(f.exports[0].flags, 0x08000001);
  EXPECT_EQ(f.signatures[0].type, FourCC("W8BN"));
  EXPECT_EQ(f.signatures[0].suffix, "DOC");
  EXPECT_EQ(f.signatures[0].offset, 0);
  EXPECT_EQ(f.signatures[0].signature, "\xD0\xCF");
  // 732, 733 and 734 come after the registrations.
  auto at = [&](const std::string& s) { return std::find(n.begin(), n.end(), s) - n.begin(); };
  EXPECT_LT(at("rec registerCallback 140"), at("adfilter 732"));
  EXPECT_LT(at("adfilter 732"), at("adfilter 733"));
  EXPECT_LT(at("adfilter 733"), at("adfilter 734"));
}

// The parameter says whether the outside style manager accepts.
class WordStyleManager : public WordShell, public testing::WithParamInterface<bool> {};

TEST_P(WordStyleManager, TheOutsideOneReplacesTheBuiltInOneWhenItAccepts) {
  fakes::StyleManager(GetParam());
  size_t mark = log().mark();
  ASSERT_TRUE(Load().setUp());
  Names n = log().names(mark);
  int32_t b = Base();
  // The outside manager is asked once in either case; its answer decides what is registered next.
  ASSERT_EQ(Count(n, "fake NMTS 0"), 1u);
  std::vector<int32_t> codes = Registered(n);
  // Guards the iterator three places in, which would otherwise run past a shorter list.
  ASSERT_GE(codes.size(), 3u);
  // 98 is the code that normally follows the built-in manager's three, so finding it first means
  // those three were left out. After a refusal the built-in ones are registered as if no outside
  // manager existed.
  if (GetParam()) EXPECT_EQ(codes.front(), 98);
  else EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 3), (std::vector<int32_t>{6, b + 8, b + 9}));
}

INSTANTIATE_TEST_SUITE_P(Accepts, WordStyleManager, testing::Bool());

TEST_F(WordShell, TheScriptingPlugInGetsTheTwoEventsAndTheHandlers) {
  fakes::Scripting();
  size_t mark = log().mark();
  ASSERT_TRUE(Load().setUp());
  Names n = log().names(mark);
  auto at = [&](const std::string& s) { return std::find(n.begin(), n.end(), s) - n.begin(); };
  // The event list (5) goes over before the handlers (0), and both before the filter calls
  // adapplication 146.
  EXPECT_LT(at("fake VSXs 5"), at("fake VSXs 0"));
  EXPECT_LT(at("fake VSXs 0"), at("adapplication 146"));
  const fakes::ScriptingCalls& c = fakes::Scripted();
  EXPECT_EQ(c.eventCount, 2);
  // Two records of 50 bytes, zeroed so that comparing the whole block also checks the unused
  // bytes.
  std::vector<uint8_t> want(100, 0);
  for (int k = 0; k < 2; ++k) {
    // Native words: the plug-in and event ids, a zero and the resource number.
    uint32_t ids[2] = {FourCC("WRD0"), k ? FourCC("FDOC") : FourCC("IDOC")};
    // The import event comes first with number 4020, the export event second with 4019.
    int16_t numbers[2] = {0, int16_t(k ? 4019 : 4020)};
    // Copied bytewise because the second record starts at byte 50, which is not a multiple of
    // four. Within a record the ids take bytes 0 to 7, the numbers 8 to 11, and the name starts at
    // 12.
    std::memcpy(&want[size_t(50 * k)], ids, 8);
    std::memcpy(&want[size_t(50 * k + 8)], numbers, 4);
    std::memcpy(&want[size_t(50 * k + 12)], "MSWORD", 6);
  }
  EXPECT_EQ(c.events, want);
  ASSERT_NE(c.handlers, nullptr);
  const auto* words = static_cast<const ADWord*>(c.handlers);
  uint32_t id;
  // The id is read as four bytes, while the handlers are reached by stepping over one whole
  // ADWord.
  std::memcpy(&id, c.handlers, 4);
  EXPECT_EQ(id, FourCC("WRD0"));
  // Ten words after the id: four handlers, a zero, three handlers, two zeros.
  const ADWord* h = words + 1;
  for (int k : {0, 1, 2, 3, 5, 6, 7}) EXPECT_NE(h[k], 0u) << k;
  for (int k : {4, 8, 9}) EXPECT_EQ(h[k], 0u) << k;
}

TEST_F(WordShell, AScriptingPlugInWithoutGroupFailsSetup) {
  fakes::Scripting(false);
  // Having no scripting plug-in at all is no error, as the other tests load without one. One that
  // is present but lacks its group stops setup before anything is registered.
  EXPECT_EQ(Load().setup, ADERR_FAIL);
  EXPECT_TRUE(Word().registrations.empty());
}

TEST_F(WordShell, AScriptingPlugInRefusingTheEventsFailsSetup) {
  fakes::Scripting();
  // Has to be set before Load, since the filter offers its events during setup.
  fakes::Scripted().answer5 = -1;
  size_t mark = log().mark();
  EXPECT_EQ(Load().setup, ADERR_FAIL);
  // After the refusal the filter does not go on to hand over its handlers.
  EXPECT_EQ(Count(log().names(mark), "fake VSXs 0"), 0u);
}

// The filter's four messages among the texts registered, by their first
// words: English or French.
int MessagesIn(bool french) {
  const char* english[] = {"The Word document cannot", "This Word document was fast-saved",
                           "This Word document is protected", "This Word document holds"};
  const char* other[] = {"Le document Word ne peut", "Ce document Word a été", "Ce document Word est protégé",
                         "Ce document Word contient"};
  // Each lead is counted once at most, because the inner loop ends at its first match, so 4 means
  // that each message was found. The host's texts are in Mac Roman and are turned into UTF-8
  // first, or accented leads such as "Ce document Word a été" would not match.
  int found = 0;
  for (const char* lead : french ? other : english)
    for (auto& [number, text] : host().errorTexts())
      if (cl::RomanToUtf8(text).rfind(lead, 0) == 0) {
        ++found;
        break;
      }
  return found;
}

class WordLanguage : public WordShell, public testing::WithParamInterface<int16_t> {};

TEST_P(WordLanguage, SetupReadsTheMessagesOfTheLanguageWithNineteenAsThree) {
  ASSERT_TRUE(Load(Options(GetParam())).setUp());
  // 3 and 19 must both give the French texts; of the values used here only 0 gives English.
  bool french = GetParam() != 0;
  EXPECT_EQ(MessagesIn(french), 4);
  // Also checks the opposite language, so that registering both sets would not pass.
  EXPECT_EQ(MessagesIn(!french), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, WordLanguage, testing::Values(0, 3, 19));

TEST_F(WordShell, ALanguageChangeRegistersTheMessagesAgain) {
  ASSERT_TRUE(Load().setUp());
  // Setup has run in English, so the first round changes to French and the second back again.
  for (int16_t language : {19, 0}) {
    SCOPED_TRACE(language);
    // Emptied first, so that the texts counted are those registered in answer to this event and
    // not those left from setup.
    host().errorTexts().clear();
    adsetlanguagerec rec{{ADCB_SETLANGUAGE, 0}, language};
    fire(ADCB_SETLANGUAGE, &rec);
    EXPECT_EQ(MessagesIn(language != 0), 4);
    EXPECT_EQ(MessagesIn(language == 0), 0);
  }
}

TEST_F(WordShell, AMissingLibraryFailsSetupAfterTheGroups) {
  FakeLibrary(false);
  size_t mark = log().mark();
  LoadResult r = Load();
  EXPECT_EQ(r.setup, ADERR_FAIL);
  Names n = log().names(mark);
  EXPECT_EQ(Count(n, "rec getFunctionGroup "), 103u);
  // The library is looked for after the groups but before any callback is registered, so this
  // failure leaves no callback behind.
  EXPECT_TRUE(Registered(n).empty());
  EXPECT_EQ(Count(n, "adapplication 146"), 0u);
}

TEST_F(WordShell, AFailingCoInitializeShowsTheLibraryMessageAndFails) {
  // The value is 0x80030001 as a signed 32-bit number; being negative, it counts as a failure.
  FakeLibrary(true, "-2147287039");  // STG_E_INVALIDFUNCTION
  size_t mark = log().mark();
  LoadResult r = Load();
  EXPECT_EQ(r.setup, ADERR_FAIL);
  Names n = log().names(mark);
  EXPECT_EQ(Count(n, "aderror 637"), 1u);
  ASSERT_EQ(host().errorReports().size(), 1u);
  EXPECT_EQ(host().errorReports()[0].text.rfind("The Word document cannot be read", 0), 0u);
  ASSERT_EQ(Word().setupErrors.size(), 1u);
  EXPECT_EQ(Word().setupErrors[0], host().errorReports()[0].text);
  EXPECT_TRUE(Registered(n).empty());
  // A start that failed is not paired with CoUninitialize, unlike the later failures below.
  EXPECT_EQ(OleCalls(), (Names{"CoInitialize"}));
}

TEST_F(WordShell, FailuresAfterTheLibraryStartedUninitialiseIt) {
  // A refused single function (step 10).
  FakeLibrary(true);
  // Refuses one host function that the filter asks for after CoInitialize has succeeded, so setup
  // has something to undo.
  faults().failHostFunction.insert(5130);
  EXPECT_EQ(Load().setup, ADERR_FAIL);
  EXPECT_EQ(OleCalls(), (Names{"CoInitialize", "CoUninitialize"}));
  host().quit();
  // Nothing more at the takedown: the library is no longer initialised.
  EXPECT_EQ(OleCalls(), (Names{"CoInitialize", "CoUninitialize"}));
}

TEST_F(WordShell, TheTakedownUninitialisesTheLibrary) {
  FakeLibrary(true);
  ASSERT_TRUE(Load().setUp());
  EXPECT_EQ(OleCalls(), (Names{"CoInitialize"}));
  // After a successful setup the library stays initialised until the host quits, and is then
  // released exactly once.
  host().quit();
  EXPECT_EQ(OleCalls(), (Names{"CoInitialize", "CoUninitialize"}));
}

TEST_F(WordShell, CanReadAnswersWord97ByTheFibVersionAndTheRequest) {
  ASSERT_TRUE(Load().setUp());
  std::filesystem::create_directories(disk() + "/Documents");
  {
    // Has the first signature byte but not the second. Can-read answers 0 for it and offers
    // nothing, unlike the next file, which has both bytes and answers -43.
    std::ofstream(disk() + "/Documents/text.doc") << "\xD0 plain text, not a compound file";
    // The space after \xCF matters: without it the b of "but" would be read as one more hex digit
    // of the escape. Each stream is a temporary that closes at the end of its statement, so the
    // files are complete before they are opened.
    std::ofstream(disk() + "/Documents/fake.doc") << "\xD0\xCF but not a compound file";
  }
  struct Row {
    const char* file;
    int32_t flags;
    // The rows test both ends of the version range: 115 and 196 count as Word 97, while 114 and
    // 197, just outside, go to the other half.
    bool word97;
    // Rows that leave the result out expect 0.
    int32_t result = 0;
  };
  // word97: a Word 97-2000 file by its version; offered unless a bit of
  // 0x02-0x40 is asked. A file that fails keeps none from the next; one
  // that is no compound file answers -43.
  const Row rows[] = {{"fake.doc", 0, false, -43}, {"nfib114.doc", 0, false},   {"nfib115.doc", 0, true},
                      {"fake.doc", 0, false, -43}, {"nfib196.doc", 0, true},
                      {"nfib197.doc", 0, false},   {"plain.doc", 0, true},      {"nfib115.doc", 0x01, true},
                      {"nfib115.doc", 0x80, true}, {"nfib115.doc", 0x02, true}, {"nfib115.doc", 0x04, true},
                      {"nfib196.doc", 0x08, true}, {"nfib196.doc", 0x10, true}, {"nfib196.doc", 0x20, true},
                      {"nfib196.doc", 0x40, true}, {"text.doc", 0, false},
                      {"w6plain.doc", 0, false},   {"w6plain.doc", 0x02, false}, {"nfib114.doc", 0x40, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.flags));
    std::string path = disk() + "/Documents/" + r.file;
    // Several rows share a file, and the two written above are not fixtures, so a file is copied
    // only when it is not there yet.
    if (!std::filesystem::exists(path)) Copy(r.file);
    int16_t ref = Open(path);
    adcanreadrec rec{};
    rec.header.code = ADCB_CANREAD;
    rec.requestflags = r.flags;
    rec.fileref = ref;
    // Receives a Pascal string, whose first byte is the length. Starting with 0 there shows below
    // whether a name was written.
    unsigned char name[256] = {0};
    rec.filtername = name;
    // -7 serves as a marker: it is no code the filter would hand out, so codes left alone can be
    // told from codes filled in.
    rec.initcode = rec.readcode = rec.deinitcode = -7;
    rec.canread = 0;
    EXPECT_EQ(fire(ADCB_CANREAD, &rec), r.result);
    FSClose(ref);
    // Another version goes to the Word 6/95 half, which answers alike
    // with its own name and codes.
    bool compound = r.result == 0 && std::string(r.file) != "text.doc";
    // 0x7E is the sum of the bits 0x02 to 0x40. A request of 0x80 gives 0x80 & 0x7E = 0 and the
    // file is offered; 0x08 leaves 0x08 and it is not. Bit 0x01 does not prevent the offer either.
    bool offered = compound && !(r.flags & 0x7E);
    EXPECT_EQ(rec.canread, offered ? 1 : 0);
    if (offered) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(name) + 1, name[0]),
                r.word97 ? "Microsoft Word 97/98/2000" : "Microsoft Word 6.0/95");
      // Each half has its init, read and deinit callbacks on consecutive codes. For w6plain.doc
      // with flags 0 they are Base() + 4, + 5 and + 6.
      int32_t first = r.word97 ? Base() : Base() + 4;
      EXPECT_EQ(rec.initcode, first);
      EXPECT_EQ(rec.readcode, first + 1);
      EXPECT_EQ(rec.deinitcode, first + 2);
    } else {
      // When nothing is offered, the name and codes must stay as the caller set them, so that a
      // filter asked later finds the record untouched.
      EXPECT_EQ(name[0], 0);
      EXPECT_EQ(rec.initcode, -7);
    }
  }
}

TEST_F(WordShell, CheckFileTypeClaimsOnlyW8BNAsked) {
  ASSERT_TRUE(Load().setUp());
  struct Row {
    OSType file, asked;
    int16_t istype;
    int32_t result;
  };
  // Both types have to be W8BN. Equal types are not enough, as the TEXT row shows, nor is W8BN on
  // one side.
  const Row rows[] = {{FourCC("W8BN"), FourCC("W8BN"), 1, ADERR_HANDLED},
                      {FourCC("W8BN"), FourCC("W6BN"), 0, 0},
                      {FourCC("W6BN"), FourCC("W8BN"), 0, 0},
                      {FourCC("TEXT"), FourCC("TEXT"), 0, 0}};
  for (const Row& r : rows) {
    checkfiletyperec rec{};
    rec.header.code = ADCB_CHECKFILETYPE;
    // Neither 0 nor 1, so the rows expecting 0 prove that the filter writes the field even when it
    // does not claim the file.
    rec.istype = 7;
    rec.filetype = r.file;
    rec.checktype = r.asked;
    EXPECT_EQ(fire(ADCB_CHECKFILETYPE, &rec), r.result);
    EXPECT_EQ(rec.istype, r.istype);
  }
}


// The host runs setup and add-hooks in either order: with setup first the
// callbacks under private codes wait for the codes (none lands on a host
// code such as the take-down's 3), and both halves import their documents.
class WordShellOrder : public WordShell, public ::testing::WithParamInterface<bool> {};

TEST_P(WordShellOrder, EitherOrderOfSetupAndAddHooksGivesTheSameCallbacks) {
  {
    const bool hooksFirst = GetParam();
    LoadOptions o = Options();
    o.addHooksFirst = hooksFirst;
    ASSERT_TRUE(Load(o).setUp());
    const int32_t b = Base();
    // Keeps the private run clear of the host codes listed below, the highest of which is 140;
    // otherwise the split at b would mean nothing.
    ASSERT_GT(b, 1000);
    std::vector<int32_t> privateCodes;
    for (const Registration& r : Word().registrations) {
      // Below the private run, only the seven host codes that setup is known to use may appear. A
      // callback registered before its private code was known would show up here as some other
      // small number.
      EXPECT_FALSE(r.code >= 0 && r.code < b && r.code != 4 && r.code != 6 && r.code != 19 && r.code != 20 &&
                   r.code != 21 && r.code != 98 && r.code != 140)
          << r.code;
      if (r.code >= b) privateCodes.push_back(r.code - b);
    }
    // Sorted because the order of registration is not the point here. The comparison then demands
    // each of the ten offsets exactly once, so a missing or doubled callback fails.
    std::sort(privateCodes.begin(), privateCodes.end());
    EXPECT_EQ(privateCodes, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    Layout& l = model().newLayout(model().newProject("Book"), "Layout 1");
    for (const char* name : {"plain.doc", "w6plain.doc"}) {
      SCOPED_TRACE(name);
      // Each file gets an empty box of its own, so the text checked below cannot come from the
      // round before.
      Box& box = model().addTextBox(l, "");
      model().makeCurrent(&l, &box);
      ImportResult r = importFile(Copy(name));
      EXPECT_EQ(r.result, 0);
      // The story's text is a handle without a terminating zero, so its length has to come from
      // GetHandleSize.
      std::string text(*box.story->text, size_t(GetHandleSize(box.story->text)));
      EXPECT_EQ(text.rfind("The quick brown fox jumps over the lazy dog.\r", 0), 0u) << text.substr(0, 60);
    }
    // The take-down and deactivation reach only their own callbacks.
    host().quit();
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, WordShellOrder, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "AddHooksFirst" : "SetupFirst"; });


// The program with the text filters, as a user first runs it: it loads them
// and quits, and imports a Word document in either order of setup and
// add-hooks, with no sanitizer report.
TEST(WordProgram, LoadsWithTheOtherFiltersAndImportsInEitherOrder) {
  int status = -1;
  std::string out = Program("--plugin rtffilter wordfilter wpfilter tagfilter", &status);
  EXPECT_EQ(status, 0) << out;
  // Program merges the error stream into its output, so a sanitizer report written there is found
  // here.
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
  const std::string dump = ::testing::TempDir() + "/word-program.json";
  for (const char* order : {"", " --add-hooks-first"}) {
    SCOPED_TRACE(order);
    // Removes the dump of the previous round. Otherwise an import that wrote nothing would still
    // pass on the old file; now the read text is empty and the search fails.
    std::remove(dump.c_str());
    // The command goes through a shell, hence the quotes around the paths.
    out = Program("import '" + kFixtures + "/plain.doc' --dump '" + dump + "' --plugin wordfilter" + order, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    std::ifstream in(dump);
    std::string json((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(json.find("The quick brown fox jumps over the lazy dog."), std::string::npos) << json.substr(0, 200);
  }
  // The dump of a document naming fonts the host lacks exports again.
  out = Program("import '" + kFixtures + "/fonts.doc' --dump '" + dump + "' --plugin wordfilter", &status);
  EXPECT_EQ(status, 0) << out;
  const std::string again = ::testing::TempDir() + "/word-program.doc";
  // Takes the dump just written as its input, so this step depends on the import before it.
  out = Program("export '" + dump + "' --type W8BN --out '" + again + "' --plugin wordfilter", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
}

// An import that takes the file's style sheets into the new document, whose
// Normal the file also defines: the conflict is settled as the option says
// (the file's definition by default) where the filter would ask in a dialog
// that nothing can answer here. A Word 6/95 file goes the same way.
TEST(WordProgram, StyleSheetsComeInWithTheirConflictsSettled) {
  const std::string dump = ::testing::TempDir() + "/word-styles.json";
  struct Case {
    const char* file;
    const char* option;
    const char* normal;  // the name the file's Normal comes in under
    // False only where the document's definition wins and the file's is dropped. With "rename" the
    // file's attributes are expected under the new name Normal1.
    bool files;          // whether it has the file's attributes
  } cases[] = {
      {"styled.doc", "", "Normal", true},
      {"styled.doc", " --style-conflicts file", "Normal", true},
      {"styled.doc", " --style-conflicts document", "Normal", false},
      {"styled.doc", " --style-conflicts rename", "Normal1", true},
      {"w6props.doc", "", "Normal", true},
      {"w6props.doc", " --style-conflicts document", "Normal", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + c.option);
    // A dump left from the previous case must not be parsed as this one's; without a file the
    // parse below throws and the test fails.
    std::remove(dump.c_str());
    int status = -1;
    // The options in the table begin with a space because they are joined directly to the argument
    // before them.
    const std::string out = Program("import '" + kFixtures + "/" + c.file + "' --style-sheets" + c.option +
                                        " --dump '" + dump + "' --plugin wordfilter", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    std::ifstream in(dump);
    const nlohmann::json d = nlohmann::json::parse(in);
    // Points into d, so it is valid only while d lives. It stays null when no paragraph style has
    // the expected name, and the check after the loop then stops the test before it is used.
    const nlohmann::json* normal = nullptr;
    for (const nlohmann::json& s : d.at("styleSheets").at("paragraph"))
      if (s.at("name") == c.normal) normal = &s;
    ASSERT_NE(normal, nullptr) << d.at("styleSheets").dump();
    // The document's own Normal has no size; the file's has one.
    EXPECT_EQ(normal->at("attributes").at("size") != "0", c.files) << normal->dump();
  }
  int status = -1;
  // Gives the conflict option without the style sheets it applies to; the program must refuse with
  // status 1 and say why, not ignore the option.
  const std::string out = Program("import '" + kFixtures + "/styled.doc' --style-conflicts rename", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("--style-conflicts goes with --style-sheets"), std::string::npos) << out;
}

}  // namespace
}  // namespace vfhost
