// Requests to the stand-in font manager through both transports; the
// blocks it receives are compared with big-endian images packed here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestEntry.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/Gestalt.h"
#include "fontlink/Protocol.h"
#include "vfhost/FontManager.h"

namespace {

using vfhost::fakes::FontManager;

constexpr int16_t kBodyFamily = 3001, kTwinA = 3002, kTwinB = 3003;

std::vector<uint8_t> Image(std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> parts) {
  std::vector<uint8_t> b(152, 0);
  for (const auto& [at, bytes] : parts) std::copy(bytes.begin(), bytes.end(), b.begin() + ptrdiff_t(at));
  return b;
}
std::vector<uint8_t> Be(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
std::vector<uint8_t> P(const std::string& s) {
  std::vector<uint8_t> b{uint8_t(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

class Protocol : public fontlink::test::LinkedTest {
 protected:
  void SetUp() override {
    LinkedTest::SetUp();
    std::filesystem::create_directories(disk() + "/Library/Fonts");
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"})
      std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + f,
                                 disk() + "/Library/Fonts/" + f);
  }
  FSSpec Spec(const std::string& file) {
    FSSpec s{};
    EXPECT_EQ(cl::SpecFromPosix(disk() + "/Library/Fonts/" + file, &s), 0);
    return s;
  }
  // The catalogue: Body once, Twin twice.
  void Catalogue(FontManager& m) {
    body_ = m.addFont("Body", {Spec("DejaVuSans.ttf"), kBodyFamily, FourCC("true"), "DejaVuSans"});
    twinA_ = m.addFont("Twin", {Spec("DejaVuSerif.ttf"), kTwinA, FourCC("true"), "DejaVuSerif"});
    twinB_ = m.addFont("Twin", {Spec("DejaVuSansMono.ttf"), kTwinB, FourCC("true"), "DejaVuSansMono"});
  }
  static void Transport(bool appleEvents) {
    cl::SetGestaltValue(FourCC("sysv"), 0x1000);
    cl::SetGestaltValue(FourCC("bbox"), appleEvents ? 0 : 1);
    int16_t out = -1;
    Trunkelo9ExtensionInterface(&out);
    ASSERT_EQ(mTrunkeloPlugInsUseAppleEvents, appleEvents ? 1 : 0);
  }
  uint32_t body_ = 0, twinA_ = 0, twinB_ = 0;
};

TEST_F(Protocol, TheTransportFollowsTheSystemVersionAndTheBoxBit) {
  struct Row {
    bool sysv;
    int32_t version;
    bool bbox;
    int32_t box;
    uint8_t appleEvents;
  } rows[] = {
      {true, 0x1000, true, 1, 0},  {true, 0x1000, true, 0, 1}, {true, 0x1000, false, 0, 1},
      {true, 0x1040, true, 3, 0},  {true, 0x1040, true, 2, 1}, {true, 0x0FFF, false, 0, 0},
      {false, 0, false, 0, 0},
  };
  FontManager m;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.version << " " << r.bbox << " " << r.box);
    if (r.sysv)
      cl::SetGestaltValue(FourCC("sysv"), r.version);
    else
      cl::RemoveGestaltValue(FourCC("sysv"));
    if (r.bbox)
      cl::SetGestaltValue(FourCC("bbox"), r.box);
    else
      cl::RemoveGestaltValue(FourCC("bbox"));
    int16_t out = -1;
    EXPECT_EQ(Trunkelo9ExtensionInterface(&out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(mTrunkeloPlugInsUseAppleEvents, r.appleEvents);
    EXPECT_NE(mGestaltProc, nullptr);
  }
}

TEST_F(Protocol, EveryRequestThroughBothTransports) {
  for (bool appleEvents : {true, false}) {
    SCOPED_TRACE(appleEvents ? "Apple events" : "selector function");
    FontManager m;
    Catalogue(m);
    Transport(appleEvents);
    std::vector<std::vector<uint8_t>> sent;

    uint32_t version = 0;
    EXPECT_EQ(ADGetTrunkeloVersion(&version), 0);
    EXPECT_EQ(version, 0x11008000u);
    sent.push_back(Image({}));

    Str255 name = "\004body";
    uint32_t ref = 99;
    EXPECT_EQ(ADActivateFontByName(name, &ref), 0);
    EXPECT_EQ(ref, body_);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Body");  // the manager's spelling
    EXPECT_EQ(FMGetFontFamilyFromName(reinterpret_cast<const unsigned char*>("\004Body")), kBodyFamily);
    sent.push_back(Image({{4, P("body")}}));

    Str255 twin = "\004Twin";
    ref = 99;
    EXPECT_EQ(ADActivateFontByName(twin, &ref), fontlink::kSeveralFonts);
    EXPECT_EQ(ref, 0u);
    sent.push_back(Image({{4, P("Twin")}}));

    EXPECT_EQ(ADActivateFontByID(twinB_), 0);
    EXPECT_TRUE(m.active(twinB_));
    sent.push_back(Image({{0, Be(twinB_)}}));

    EXPECT_EQ(ADDeactivateFont(body_), 0);
    EXPECT_EQ(FMGetFontFamilyFromName(reinterpret_cast<const unsigned char*>("\004Body")), 0);
    sent.push_back(Image({{0, Be(body_)}}));

    int32_t count = 0;
    EXPECT_EQ(ADCountNamedFonts(twin, &count), 0);
    EXPECT_EQ(count, 2);
    sent.push_back(Image({{0, P("Twin")}}));

    uint8_t info[80];
    std::memset(info, 0xAA, sizeof info);
    EXPECT_EQ(ADGetNamedFontInfo(twin, 2, info), 0);
    const fontlink::FontInfo fi = fontlink::DecodeFontInfo(info);
    const FSSpec mono = Spec("DejaVuSansMono.ttf");
    EXPECT_EQ(fi.reference, twinB_);
    EXPECT_EQ(fi.file.vRefNum, mono.vRefNum);
    EXPECT_EQ(fi.file.parID, mono.parID);
    EXPECT_EQ(std::memcmp(fi.file.name, mono.name, mono.name[0] + 1u), 0);
    sent.push_back(Image({{0, P("Twin")}, {68, Be(2)}}));

    EXPECT_EQ(SetFontAutoActivationStatus(1), 0);
    if (appleEvents) sent.push_back(Image({{0, Be(uint32_t(getpid()))}, {4, {1}}}));

    ASSERT_EQ(m.requests().size(), sent.size());
    const int32_t selectors[] = {1, 2, 2, 2, 3, 6, 7, 20};
    for (size_t i = 0; i < sent.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(m.requests()[i].selector, selectors[i]);
      EXPECT_EQ(m.requests()[i].appleEvent, appleEvents);
      EXPECT_EQ(std::vector<uint8_t>(m.requests()[i].block.begin(), m.requests()[i].block.end()), sent[i]);
    }
    if (appleEvents) {
      EXPECT_TRUE(m.statusBlocks().empty());
      EXPECT_GT(cl::test::IdleCalls(), 0);
    } else {
      ASSERT_EQ(m.statusBlocks().size(), 1u);
      ProcessSerialNumber self;
      GetCurrentProcess(&self);
      EXPECT_EQ(std::memcmp(m.statusBlocks()[0].data(), &self, 8), 0);
      EXPECT_EQ(m.statusBlocks()[0][8], 1);
    }
  }
}

TEST_F(Protocol, TheNamedFontInfoIsTheAnswersBytes72To151) {
  FontManager m;
  Catalogue(m);
  Transport(true);
  uint8_t info[80];
  ASSERT_EQ(ADGetNamedFontInfo(reinterpret_cast<const unsigned char*>("\004Twin"), 2, info), 0);
  // The fake answered in the block it received, which the log holds as sent:
  // rebuild the answer here from the catalogue.
  const FSSpec mono = Spec("DejaVuSansMono.ttf");
  std::vector<uint8_t> want(80, 0);
  const auto r = Be(twinB_);
  std::copy(r.begin(), r.end(), want.begin() + 4);
  want[8] = uint8_t(uint16_t(mono.vRefNum) >> 8);
  want[9] = uint8_t(mono.vRefNum);
  const auto d = Be(uint32_t(mono.parID));
  std::copy(d.begin(), d.end(), want.begin() + 10);
  std::copy(mono.name, mono.name + 1 + mono.name[0], want.begin() + 14);
  EXPECT_EQ(std::vector<uint8_t>(info, info + 80), want);
}

TEST_F(Protocol, ATextReplyIsTerminatedAfterItsBytes) {
  FontManager::Options o;
  o.textReply = 10;
  FontManager m(o);
  Transport(true);
  uint8_t block[152];
  std::memset(block, 0xFF, sizeof block);
  block[0] = block[1] = block[2] = block[3] = 0;
  ASSERT_EQ(SendADRequestToTrunkelo(1, block), 0);
  std::vector<uint8_t> want(152, 0xFF);
  const auto v = Be(0x11008000u);
  std::copy(v.begin(), v.end(), want.begin());
  want[10] = 0;
  EXPECT_EQ(std::vector<uint8_t>(block, block + 152), want);
}

TEST_F(Protocol, FailuresOfTheFontManager) {
  struct Row {
    const char* name;
    bool appleEvents;
    FontManager::Options options;
    bool nullSelector;  // 'T9ex' published as a null address
    OSErr result;
    size_t logged;
  };
  FontManager::Options absent, noFunction, failing, replyless, unpublished;
  absent.running = false;
  noFunction.storesRequestFunction = false;
  failing.failWith = -50;
  replyless.replyless = true;
  unpublished.publishesSelector = false;
  const Row rows[] = {
      {"no process", true, absent, false, procNotFound, 0},
      {"no request function", false, noFunction, false, 0, 0},
      {"failing, events", true, failing, false, -50, 5},
      {"failing, selector", false, failing, false, -50, 5},
      {"a reply without a block", true, replyless, false, errAEDescNotFound, 5},
      {"unpublished", false, unpublished, false, gestaltUndefSelectorErr, 0},
      {"null selector", false, unpublished, true, fontlink::kNoSelectorFunction, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FontManager m(r.options);
    Catalogue(m);
    if (r.nullSelector) cl::SetGestaltPointer(FourCC("T9ex"), nullptr);
    Transport(r.appleEvents);
    uint32_t version = 7, ref = 7;
    int32_t count = 7;
    uint8_t info[80];
    std::memset(info, 0xAA, sizeof info);
    Str255 name = "\004Body";
    EXPECT_EQ(ADGetTrunkeloVersion(&version), r.result);
    EXPECT_EQ(ADActivateFontByName(name, &ref), r.result);
    EXPECT_EQ(ADDeactivateFont(body_), r.result);
    EXPECT_EQ(ADCountNamedFonts(name, &count), r.result);
    EXPECT_EQ(ADGetNamedFontInfo(name, 1, info), r.result);
    if (r.result != 0 || r.logged == 0) {
      EXPECT_EQ(FMGetFontFamilyFromName(name), 0);  // nothing was activated
    }
    if (r.result != 0) {
      EXPECT_EQ(version, 0u);
      EXPECT_EQ(ref, 0u);
      EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(info[0], 0);  // cleared before the request, and a replyless answer leaves the block
    EXPECT_EQ(m.requests().size(), r.logged);
    if (r.appleEvents) {
      EXPECT_EQ(SetFontAutoActivationStatus(0), r.options.running ? 0 : procNotFound);
    }
    cl::RemoveGestaltValue(FourCC("T9ex"));
  }
}

}  // namespace
