#include "ExtHyphTest.h"

#include <algorithm>
#include <cstring>

namespace exthyph_test {
namespace {

using vfhost::HyphenationMethod;
using vfhost::LoadResult;
using vfhost::Plugin;
using Names = std::vector<std::string>;

size_t At(const Names& n, const std::string& s) { return size_t(std::find(n.begin(), n.end(), s) - n.begin()); }

size_t Count(const Names& n, const std::string& prefix) {
  return size_t(std::count_if(n.begin(), n.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

struct BuildRow {
  const char* name;
  uint32_t id;
};
constexpr BuildRow kBuilds[] = {{"exthyph2", FourCC("VSS7")}, {"exthyph3", FourCC("VSSk")}, {"exthyph1", FourCC("VSS2")}};

TEST_F(ExtHyph, ActivationNeedsTheHostFlagThenAcceptsAndRegisters) {
  for (const BuildRow& b : kBuilds) {
    SCOPED_TRACE(b.name);
    size_t mark = log().mark();
    LoadResult off = load(b.name);
    EXPECT_EQ(off.activation, ADERR_FAIL);
    EXPECT_TRUE(host().plugins().back()->accepts.empty());
    EXPECT_EQ(log().names(mark), (Names{"entry activate"}));

    mark = log().mark();
    LoadResult on = load(b.name, Flagged());
    ASSERT_TRUE(on.setUp()) << on.activation << " " << on.setup;
    Plugin& p = *host().plugins().back();
    ASSERT_EQ(p.accepts.size(), 1u);
    EXPECT_EQ(p.accepts[0].pluginId, b.id);
    EXPECT_EQ(p.accepts[0].a1, 0);
    EXPECT_EQ(p.accepts[0].major, 5);
    EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
    EXPECT_EQ(p.accepts[0].a4, 0);
    EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
    Names n = log().names(mark);
    EXPECT_LT(At(n, "rec hostCall20"), At(n, "rec registerAddHooksCallback"));
    EXPECT_LT(At(n, "rec registerAddHooksCallback"), At(n, "rec registerSetupCallback"));
    EXPECT_LT(At(n, "rec registerSetupCallback"), n.size());
    ASSERT_EQ(p.codeRuns.size(), 1u);
    EXPECT_EQ(p.codeRuns[0].second, 1);
    std::vector<int32_t> codes;
    for (const vfhost::Registration& r : p.registrations) {
      codes.push_back(r.code);
      EXPECT_EQ(r.mode, 7);
      EXPECT_EQ(r.order, 200);
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{6, 765, 766, 4}));
    EXPECT_EQ(Count(n, "rec getFunctionGroup "), 103u);
  }
}

TEST_F(ExtHyph, SetupFailsWithoutTheLibraryBeforeAnyGroupAndOnAFailedFill) {
  allLanguages();
  // A main bundle beside which no engine lies.
  std::filesystem::create_directories(disk() + "/Elsewhere.app/Contents");
  cl::SetMainBundlePath(disk() + "/Elsewhere.app");
  LoadResult r = load("exthyph2", Flagged());
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.setup, ADERR_FAIL);
  EXPECT_EQ(Count(log().names(), "rec getFunctionGroup"), 0u);

  cl::SetMainBundlePath(host().root + "/VarloFolian.app");
  faults().failGroupRow[40] = -1;
  size_t mark = log().mark();
  r = load("exthyph3", Flagged());
  EXPECT_EQ(r.setup, ADERR_FAIL);
  Names n = log().names(mark);
  auto last = std::find_if(n.rbegin(), n.rend(), [](const std::string& e) { return e.rfind("rec getFunctionGroup", 0) == 0; });
  ASSERT_NE(last, n.rend());
  EXPECT_NE(last->find(" refused"), std::string::npos) << *last;  // the fill stops at the failure
  EXPECT_TRUE(model().hyphenationMethods.empty());
  EXPECT_TRUE(host().plugin("exthyph3")->registrations.empty());
  EXPECT_EQ(Count(log().names(mark), "adhandj 922"), 0u);
}

uint32_t Code(const char* s) { return uint32_t(uint8_t(s[0])) << 24 | uint8_t(s[1]) << 16 | uint8_t(s[2]) << 8 | uint8_t(s[3]); }

struct Installed {
  const char* id;
  int16_t language, value;
};

struct InstallRow {
  const char* build;
  uint8_t flags[4];
  std::vector<Installed> want;
  const char* name;
};

void PrintTo(const InstallRow& r, std::ostream* os) {
  *os << r.build << " " << ExtHyph::Hex(Bytes(r.flags, r.flags + 4));
}

// Each row loads its build afresh: a plug-in is set up once per process.
class Install : public ExtHyph, public testing::WithParamInterface<InstallRow> {};

TEST_P(Install, MethodsFollowTheLanguageFlags) {
  const InstallRow& row = GetParam();
  std::memcpy(model().languageSupport, row.flags, 4);
  ASSERT_TRUE(load(row.build, Flagged()).setUp());
  Names n = log().names();
  EXPECT_EQ(Count(n, "adsystem 4939"), 1u);
  EXPECT_EQ(Count(n, "adhandj 922"), row.want.size());
  if (!row.want.empty()) {
    EXPECT_LT(At(n, "adsystem 4939"), At(n, "adhandj 922"));
  }
  const auto& got = model().hyphenationMethods;
  ASSERT_EQ(got.size(), row.want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const HyphenationMethod& m = got[i];
    SCOPED_TRACE(row.want[i].id);
    EXPECT_EQ(m.id, Code(row.want[i].id));
    EXPECT_EQ(m.value, row.want[i].value);
    EXPECT_EQ(m.value2, row.want[i].value);
    EXPECT_EQ(m.name, row.name);
    EXPECT_NE(m.procedure, nullptr);
    uint32_t words[4] = {0, 0, 0, 0};
    words[row.want[i].language / 32] = 1u << (row.want[i].language % 32);
    EXPECT_TRUE(std::equal(words, words + 4, m.languages));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, Install,
    testing::Values(InstallRow{"exthyph2",
                               {0xFF, 0xFF, 0xFF, 0xFF},
                               {{"VSS5", 7, 20},
                                {"VSS6", 12, 20},
                                {"VSS7", 1, 10},
                                {"VSS8", 3, 10},
                                {"VSS9", 4, 10},
                                {"VSSa", 5, 10},
                                {"VSSb", 8, 10},
                                {"VSSc", 9, 10},
                                {"VSSd", 19, 10},
                                {"VSSj", 70, 10}},
                               "Dashes"},
                    InstallRow{"exthyph2", {0, 0, 0, 0x80}, {{"VSSj", 70, 10}}, "Dashes"},
                    InstallRow{"exthyph2", {0x42, 0x20, 0, 0}, {{"VSS5", 7, 20}, {"VSS6", 12, 20}, {"VSS7", 1, 10}}, "Dashes"},
                    InstallRow{"exthyph2", {0xA0, 0x5E, 0xFF, 0x7F}, {}, "Dashes"},
                    InstallRow{"exthyph3", {0xFF, 0xFF, 0xFF, 0xFF}, {{"VSSk", 4, 10}}, "Dashes Italian"},
                    InstallRow{"exthyph3", {0xF7, 0xFF, 0xFF, 0xFF}, {}, "Dashes Italian"},
                    InstallRow{"exthyph1", {0xFF, 0xFF, 0xFF, 0xFF}, {{"VSS4", 7, 0}, {"VSS2", 12, 0}}, "Dashes 5.3"},
                    InstallRow{"exthyph1", {0, 0x20, 0, 0}, {{"VSS2", 12, 0}}, "Dashes 5.3"}));

}  // namespace
}  // namespace exthyph_test
