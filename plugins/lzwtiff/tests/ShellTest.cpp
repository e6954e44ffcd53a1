// Activation, the private row code, setup and the tags the start asks for.
#include <gtest/gtest.h>

#include "LzwtiffTestKit.h"
#include "glue/ADGroups.h"

namespace {

using lzwtiff_test::LzwTest;
using vfhost::host;

TEST_F(LzwTest, ActivatesReservesOneCodeAndRegistersBothCallbacks) {
  const vfhost::Plugin& p = *host().plugins().back();
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, FourCC("VLOl"));
  EXPECT_EQ(p.accepts[0].major, 5);
  EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
  EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
  ASSERT_EQ(p.codeRuns.size(), 1u);
  EXPECT_EQ(p.codeRuns[0], std::make_pair(lzwreadcbcode, 1));
  ASSERT_EQ(p.registrations.size(), 2u);
  EXPECT_EQ(p.registrations[0].code, ADCB_TIFFREAD);
  EXPECT_EQ(p.registrations[1].code, lzwreadcbcode);
  for (const vfhost::Registration& r : p.registrations) {
    EXPECT_EQ(r.mode, AD_MODE_ACTIVE);
    EXPECT_EQ(r.order, 200);
  }
  // Activation: accept, the call with 200, then setup and add-hooks.
  std::vector<std::string> steps;
  for (const vfhost::LogEntry& e : log().entries())
    if (e.name.rfind("rec accept", 0) == 0 || e.name == "rec hostCall20" || e.name == "rec registerSetupCallback" ||
        e.name == "rec registerAddHooksCallback") {
      steps.push_back(e.name);
      if (e.name.rfind("rec register", 0) == 0) {
        EXPECT_EQ(e.args, (std::vector<int64_t>{AD_MODE_ACTIVE, 200}));
      }
    }
  EXPECT_EQ(steps, (std::vector<std::string>{"rec accept VLOl", "rec hostCall20", "rec registerSetupCallback",
                                             "rec registerAddHooksCallback"}));
}

// Any failing group fails setup, and a refused acceptance the activation.
TEST_F(LzwTest, FailuresOfAcceptanceAndTheGroups) {
  const struct {
    bool refuse;
    int failingRow;
  } cases[] = {{true, 0}, {false, 1}, {false, 64}, {false, 103}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failingRow);
    TearDown();
    vfhost::HostTest::SetUp();
    faults() = {};
    if (c.refuse) faults().refuse.insert(FourCC("VLOl"));
    if (c.failingRow) faults().failGroupRow[c.failingRow] = 1;
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    const vfhost::LoadResult r = link("lzwtiff", ADActivateCallback, o);
    EXPECT_FALSE(r.setUp());
    if (c.refuse) {
      EXPECT_EQ(r.activation, ADERR_FAIL);
    } else {
      EXPECT_EQ(r.setup, ADERR_FAIL);
      if (c.failingRow < 103) {
        EXPECT_EQ(faults().groupRowRequests[c.failingRow + 1], 0) << "fills stop at the first failure";
      }
    }
  }
}

// The start asks for the compression, then the required tags in their
// order, then the extra samples and the predictor; an RGBA picture's extra
// samples come as a handle of 4-byte values and count as one.
TEST_F(LzwTest, StartAsksForTheTagsInOrder) {
  const size_t mark = log().mark();
  const vfhost::PictureImportResult r = Import("rgba8");
  ASSERT_EQ(r.tiffErr, 0);
  std::vector<int64_t> asked;
  for (size_t i = mark; i < log().entries().size(); ++i)
    if (log().entries()[i].name == "adtiff 1923") asked.push_back(log().entries()[i].args.at(0));
  EXPECT_EQ(asked, (std::vector<int64_t>{259, 278, 284, 262, 277, 256, 258, 338, 317}));
  EXPECT_EQ(samplesperpixel, 3u) << "the host leaves the extra samples out of 277";
  EXPECT_EQ(extrasamples, 1u);
  EXPECT_EQ(imagewidth, 61u);
  EXPECT_EQ(usepredictor, 0);
}

}  // namespace
