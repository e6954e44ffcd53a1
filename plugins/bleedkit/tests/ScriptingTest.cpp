// Scripting through the fake scripting plug-in: what setup registers, the
// object handlers' answers, and getting and setting the bleed properties
// with the document's slug as the result.
#include <gtest/gtest.h>

#include "BleedkitTestKit.h"
#include "carbonlite/AppleEvents.h"
#include "carbonlite/MacMemory.h"
#include "vfhost/Fakes.h"

namespace {

using bleedkit_test::BleedTest;
using bleedkit_test::Pt;
using vfhost::fakes::Scripted;
using vfhost::fakes::SendObjectRequest;

// Positions of the get and set handlers in the table the plug-in registers.
constexpr int kGet = 7, kSet = 8;

// Packs the first character into the high byte, so "BLED" becomes 0x424C4544. The uint8_t casts
// keep characters above 127 from sign-extending, and the string must have four characters.
OSType Code(const char* s) {
  return OSType(uint8_t(s[0])) << 24 | OSType(uint8_t(s[1])) << 16 | OSType(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// A request for the property of an object of a class, with a value for a
// set; the reply and the event are the request's to dispose of.
struct Request {
  aerequestrec r{};
  // Both descriptors are initialized here so the destructor can dispose of them even when no value
  // was added or no reply was written.
  Request(const char* cls, const char* property, int32_t index = 1) {
    r.targetclass = Code(cls);
    r.targetindex = index;
    r.property = Code(property);
    AEInitializeDesc(&r.event);
    AEInitializeDesc(&r.reply);
  }
  Request& Value(const char* type, const void* data, Size size) {
    EXPECT_EQ(AEPutParamPtr(&r.event, FourCC("data"), Code(type), data, size), 0);
    return *this;
  }
  ~Request() {
    AEDisposeDesc(&r.event);
    AEDisposeDesc(&r.reply);
  }
  // Returns a copy, because the reply's handle goes away with the request. A reply without data
  // gives an empty vector, which then fails the comparison.
  std::vector<uint8_t> Reply(DescType type) const {
    EXPECT_EQ(r.reply.descriptorType, type);
    if (!r.reply.dataHandle) return {};
    const auto* b = reinterpret_cast<const uint8_t*>(*r.reply.dataHandle);
    return std::vector<uint8_t>(b, b + GetHandleSize(r.reply.dataHandle));
  }
};

// The memory image of a value, arrays included: four Fixed values give 16 bytes. Replies are made
// in the same process, so byte order plays no part.
template <class T>
std::vector<uint8_t> Bytes(const T& v) {
  const auto* b = reinterpret_cast<const uint8_t*>(&v);
  return std::vector<uint8_t>(b, b + sizeof v);
}

class BleedScripting : public BleedTest {
 protected:
  void SetUp() override {
    BleedTest::SetUp();
    // The fake must be in place before Start, since setup looks for the scripting plug-in and
    // registers nothing when it is absent.
    vfhost::fakes::Scripting();
    ASSERT_TRUE(Start().setUp());
    SetHostBleed(Pt(7));
  }
  // An EXPECT does not stop the helper, so a missing slug must give an empty record here instead
  // of being dereferenced.
  AsymBleedStruct Stored(vfhost::Layout& l) {
    EXPECT_NE(Slug(l), nullptr);
    return Slug(l) ? DecodeBleed(reinterpret_cast<const uint8_t*>(Slug(l)->data())) : AsymBleedStruct{};
  }
};

TEST_F(BleedScripting, SetupRegistersTheClassItsContainersPropertiesAndEvent) {
  const auto& c = Scripted();
  ASSERT_NE(c.handlers, nullptr);
  // The handler table begins with the plug-in's own code.
  EXPECT_EQ(*static_cast<const uint32_t*>(c.handlers), FourCC("FABL"));
  ASSERT_EQ(c.containments.size(), 4u);
  const char* containers[4] = {"docu", "MDOC", "LTSP", "MLSP"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.containments[i].pluginid, FourCC("FABL"));
    EXPECT_EQ(c.containments[i].classid, FourCC("cCBl"));
    EXPECT_EQ(c.containments[i].container, Code(containers[i]));
  }
  const OSType bl = FourCC("cCBl");
  // Five properties belong to the bleed class itself; the sixth lets a print style take the bleed
  // as well.
  EXPECT_EQ(c.properties, (std::vector<std::pair<OSType, OSType>>{{bl, FourCC("BLED")},
                                                                  {bl, FourCC("pCLp")},
                                                                  {bl, FourCC("pTPe")},
                                                                  {bl, FourCC("pEBl")},
                                                                  {bl, FourCC("pETy")},
                                                                  {FourCC("PTST"), FourCC("BLED")}}));
  ASSERT_EQ(c.eventHooks.size(), 1u);
  EXPECT_EQ(c.eventHooks[0].eventid, FourCC("save"));
  EXPECT_EQ(c.eventHooks[0].property, FourCC("BLED"));
}

TEST_F(BleedScripting, ObjectHandlersAnswers) {
  const struct {
    int word;
    // Word 1 answers whether the object exists: the bleed object has index 1 only, so index 2
    // gives 0. The errors are the standard ones: -1728 no such object, -1708 event not handled,
    // -10003 not modifiable.
    const char* cls;
    int32_t index, result;
  } cases[] = {{1, "cCBl", 1, 1}, {1, "cCBl", 2, 0}, {1, "docu", 1, 0}, {2, "cCBl", 1, 0}, {2, "PTST", 1, -1728},
               {3, "cCBl", 1, -1708}, {4, "cCBl", 1, -10003}, {6, "cCBl", 1, -10003}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.word) + c.cls + std::to_string(c.index));
    Request q(c.cls, "BLED", c.index);
    EXPECT_EQ(SendObjectRequest(c.word, q.r), c.result);
  }
}

// A single Fixed means one value for all sides, so the type becomes 1 and a later get answers
// kSYm.
TEST_F(BleedScripting, SettingTheEpsBleedToOneValueStoresIt) {
  vfhost::Layout& l = Layout();
  const Fixed nine = Pt(9);
  Request set("cCBl", "pEBl");
  set.Value("FXVM", &nine, 4);
  ASSERT_EQ(SendObjectRequest(kSet, set.r), 0);
  const AsymBleedStruct s = Stored(l);
  EXPECT_TRUE(s.epsset());
  EXPECT_EQ(s.epstype, 1);
  EXPECT_EQ(s.epsuniform, nine);
  EXPECT_EQ(gUsingPrintValues, 0);
  Request get("cCBl", "pETy");
  ASSERT_EQ(SendObjectRequest(kGet, get.r), 0);
  EXPECT_EQ(get.Reply(FourCC("enum")), Bytes(FourCC("kSYm")));
}

TEST_F(BleedScripting, ClipWithoutPrintBleedIsRefused) {
  vfhost::Layout& l = Layout();
  // A null type as the value stands for no bleed and stores print type 0.
  const OSType none = typeNull;
  Request off("cCBl", "BLED");
  off.Value("type", &none, 4);
  ASSERT_EQ(SendObjectRequest(kSet, off.r), 0);
  EXPECT_EQ(Stored(l).printtype, 0);
  const std::string before = *Slug(l);
  const uint8_t yes = 1;
  Request clip("cCBl", "pCLp");
  clip.Value("bool", &yes, 1);
  // With print type 0 there is nothing to clip, so the set fails, and the stored slug must stay
  // the same byte for byte.
  EXPECT_EQ(SendObjectRequest(kSet, clip.r), -10003);
  EXPECT_EQ(*Slug(l), before);
  Request get("cCBl", "pCLp");
  ASSERT_EQ(SendObjectRequest(kGet, get.r), 0);
  // Without print bleed the clip reads as null instead of true or false.
  EXPECT_EQ(get.Reply(FourCC("type")), Bytes(typeNull));
}

// Print styles answer no property but take one, into the document's
// print half.
TEST_F(BleedScripting, PrintStylesAndPagesSetTheDocumentsPrintHalf) {
  vfhost::Layout& l = Layout();
  Request get("PTST", "BLED");
  EXPECT_EQ(SendObjectRequest(kGet, get.r), -1731);
  // Scripts give top, left, bottom, right, while the record keeps top, bottom, left, right. So 3,
  // 9, 6, 12 is stored as 3, 6, 9, 12, and reading it back must restore the script's order.
  const Fixed frame[4] = {Pt(3), Pt(9), Pt(6), Pt(12)};  // top, left, bottom, right
  Request set("PTST", "BLED");
  set.Value("FRMS", frame, sizeof frame);
  ASSERT_EQ(SendObjectRequest(kSet, set.r), 0);
  const AsymBleedStruct s = Stored(l);
  EXPECT_TRUE(s.printset());
  EXPECT_EQ(s.printtype, 1);
  EXPECT_EQ(std::vector<Fixed>(s.print, s.print + 4), (std::vector<Fixed>{Pt(3), Pt(6), Pt(9), Pt(12)}));
  Request back("cCBl", "BLED");
  ASSERT_EQ(SendObjectRequest(kGet, back.r), 0);
  EXPECT_EQ(back.Reply(FourCC("FRMS")), Bytes(frame));
  Request type("cCBl", "pTPe");
  ASSERT_EQ(SendObjectRequest(kGet, type.r), 0);
  EXPECT_EQ(type.Reply(FourCC("enum")), Bytes(FourCC("kASy")));

  const OSType symmetric = FourCC("kSYm"), unknown = FourCC("kXXX");
  // A page is accepted as a target too, and kSYm turns the print half from type 1 to type 2.
  Request page("page", "pTPe");
  page.Value("enum", &symmetric, 4);
  ASSERT_EQ(SendObjectRequest(kSet, page.r), 0);
  EXPECT_EQ(Stored(l).printtype, 2);
  Request bad("cCBl", "pTPe");
  // An enumerator outside the known ones gives -1731, whereas a good value sent to a class that
  // takes no bleed gives -10003.
  bad.Value("enum", &unknown, 4);
  EXPECT_EQ(SendObjectRequest(kSet, bad.r), -1731);
  Request other("docu", "BLED");
  other.Value("enum", &symmetric, 4);
  EXPECT_EQ(SendObjectRequest(kSet, other.r), -10003);
  Request unknownProperty("cCBl", "zzzz");
  EXPECT_EQ(SendObjectRequest(kGet, unknownProperty.r), -1731);
}

// Leaves the fake scripting plug-in out of SetUp, so each test decides whether setup finds one.
class BleedScriptingSetup : public BleedTest {};

// Scripting is optional: setup must succeed and leave the function table null.
TEST_F(BleedScriptingSetup, WithoutTheScriptingPlugInNothingIsRegistered) {
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(gAEADFuncHdl, nullptr);
  EXPECT_EQ(Scripted().handlers, nullptr);
}

TEST_F(BleedScriptingSetup, AFailingRegistrationFailsSetup) {
  const struct {
    const char* name;
    int32_t vfhost::fakes::ScriptingCalls::*answer;
  } cases[] = {{"0", &vfhost::fakes::ScriptingCalls::answer0},
               {"1", &vfhost::fakes::ScriptingCalls::answer1},
               {"3", &vfhost::fakes::ScriptingCalls::answer3},
               {"11", &vfhost::fakes::ScriptingCalls::answer11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework prepares the fixture once per test, so each row rebuilds it by hand. The fake
    // and its failing answer must then be put in again before Start.
    TearDown();
    SetUp();
    vfhost::fakes::Scripting();
    Scripted().*c.answer = -50;
    // Any nonzero answer, -50 here, comes out of setup as ADERR_FAIL and not as its own code.
    EXPECT_EQ(Start().setup, ADERR_FAIL);
  }
}

}  // namespace
