#include <cstdio>
#include <dlfcn.h>

#include "ProbeRecord.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostTest.h"

namespace vfhost {
namespace {

using Names = std::vector<std::string>;

// Entries that start with prefix, refusals left out.
size_t Count(const Names& names, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& s : names) n += s.rfind(prefix, 0) == 0 && s.find(" refused") == std::string::npos;
  return n;
}

class HostLoad : public HostTest {};

TEST_F(HostLoad, APlugInIsAcceptedSetUpAndFilled) {
  LoadOptions o;
  o.hostVersion = 0x06100000;
  o.language = 3;
  LoadResult r = load("prbmain", o);
  ASSERT_TRUE(r.setUp()) << r.activation << " " << r.setup;
  Plugin* p = host().plugin("prbmain");
  ASSERT_EQ(p->accepts.size(), 1u);
  EXPECT_EQ(p->accepts[0].pluginId, FourCC("PRBE"));
  EXPECT_EQ(p->accepts[0].major, 5);
  EXPECT_EQ(p->accepts[0].version, 0x804E0014u);
  EXPECT_EQ(p->accepts[0].a1, 0);
  EXPECT_EQ(p->accepts[0].a4, 0);
  EXPECT_EQ(p->hostCall20, std::vector<int32_t>{200});
  EXPECT_EQ(uint32_t(p->info.version), 0x06100000u);
  EXPECT_EQ(int16_t(p->info.language), 3);
  Names n = log().names();
  EXPECT_EQ(Count(n, "rec getFunctionGroup "), 103u);
  EXPECT_EQ(Count(n, "rec getFunctionGroup FNCN"), 1u);
  EXPECT_EQ(Count(n, "rec getFunctionGroup FBXU"), 1u);
  EXPECT_EQ(Count(n, "rec registerCallback "), 3u);
  // Setup before add-hooks.
  auto at = [&](const std::string& s) { return std::find(n.begin(), n.end(), s) - n.begin(); };
  EXPECT_LT(at("cb setup PRBE"), at("cb addhooks PRBE"));

  ProbeCommand c{};
  host().override<ad::G_addoc, 507>([](int16_t* number) {
    *number = 7;
    return int32_t(0);
  });
  size_t mark = log().mark();
  EXPECT_EQ(fire(ADCB_HANDLECOMMAND, &c), 0);
  EXPECT_EQ(c.value, 7);
  EXPECT_EQ(c.resFile, p->resFile);
  EXPECT_GT(p->resFile, 0);
  EXPECT_EQ(c.header.code, ADCB_HANDLECOMMAND);
  EXPECT_EQ(log().names(mark), (Names{"cb 618 PRBE", "addoc 507"}));
}

TEST_F(HostLoad, AddHooksFirstWhenAsked) {
  LoadOptions o;
  o.addHooksFirst = true;
  ASSERT_TRUE(load("prbmain", o).setUp());
  Names n = log().names();
  auto at = [&](const std::string& s) { return std::find(n.begin(), n.end(), s) - n.begin(); };
  EXPECT_LT(at("cb addhooks PRBE"), at("cb setup PRBE"));
}

TEST_F(HostLoad, ARefusingHostLeavesThePlugInInert) {
  faults().refuse.insert(FourCC("PRBE"));
  LoadResult r = load("prbmain");
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.activation, ADERR_FAIL);
  EXPECT_EQ(Count(log().names(), "cb setup"), 0u);
  EXPECT_TRUE(host().plugin("prbmain")->registrations.empty());
}

TEST_F(HostLoad, AFailedGroupStopsSetup) {
  faults().failGroupRow[60] = -192;
  LoadResult r = load("prbmain");
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.setup, ADERR_FAIL);
  EXPECT_EQ(Count(log().names(), "rec getFunctionGroup "), 60u);
  EXPECT_EQ(host().plugin("prbmain")->setupErrors, std::vector<std::string>{"no tables."});
  EXPECT_TRUE(host().plugin("prbmain")->registrations.empty());
}

TEST_F(HostLoad, OlderRevisionsAndShorterSequences) {
  struct Row {
    const char* name;
    size_t groups;
    const char* firstCode;
  } rows[] = {{"prb181", 99, "rec getFunctionGroup FNC\\xB5"},
              {"prb186", 99, "rec getFunctionGroup FNC\\xBA"},
              {"prb99", 99, "rec getFunctionGroup FNCN"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    size_t mark = log().mark();
    ASSERT_TRUE(load(row.name).setUp());
    Names n = log().names(mark);
    EXPECT_EQ(Count(n, "rec getFunctionGroup "), row.groups);
    EXPECT_EQ(Count(n, row.firstCode), 1u);
    EXPECT_EQ(Count(n, "rec getFunctionGroup FLJZ"), 0u);  // adproject: not in prb99
  }
  EXPECT_EQ(host().plugin("prb181")->revision, 181);
}

TEST_F(HostLoad, TheComponentEntry) {
  LoadOptions o;
  o.protocol = Protocol::Component;
  LoadResult r = load("prbcomp", o);
  ASSERT_TRUE(r.setUp());
  EXPECT_EQ(Count(log().names(), "rec versionCheck PRBC"), 1u);
  for (const LogEntry& e : log().entries())
    if (e.name == "rec versionCheck PRBC") {
      EXPECT_EQ(e.args, (std::vector<int64_t>{0x06508000, ADERR_RCSTATUS}));
    }
  EXPECT_EQ(load("prbcomp").activation, ADERR_FAIL);  // protocol word 0 is not 804
}

TEST(ComponentEntry, AnotherProtocolNumberStoresNothing) {
  std::string so = std::string(VF_ROOT_DIR) + "/Addendix/prbcomp.adx/Contents/MacOs/prbcomp.so";
  void* m = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(m, nullptr);
  auto entry = reinterpret_cast<int32_t (*)(void*)>(dlsym(m, "ADActivateCallback"));
  ASSERT_NE(entry, nullptr);
  adcomponentrec c{};
  c.protocol = 803;
  EXPECT_EQ(entry(&c), ADERR_FAIL);
  EXPECT_EQ(c.activate, nullptr);
  EXPECT_EQ(c.versionCheck, nullptr);
  c.protocol = 804;
  EXPECT_EQ(entry(&c), 0);
  ASSERT_NE(c.versionCheck, nullptr);
  RCVersCheckRec rc{};
  EXPECT_EQ(c.versionCheck(nullptr, &rc), 0);
  EXPECT_EQ(uint32_t(rc.pluginId), FourCC("PRBC"));
  EXPECT_EQ(uint32_t(rc.version), 0x06508000u);
  EXPECT_EQ(int32_t(rc.status), ADERR_RCSTATUS);
}

TEST_F(HostLoad, APeerPublishesAndAClientCallsIt) {
  ASSERT_TRUE(load("prbpeer").setUp());
  ASSERT_TRUE(load("prbclient").setUp());
  Plugin* peer = host().plugin("prbpeer");
  ASSERT_EQ(peer->codeRuns.size(), 1u);
  EXPECT_EQ(peer->codeRuns[0], std::make_pair(10000, 10));
  EXPECT_EQ(peer->groupRuns[0], std::make_pair(1000, 1));
  ProbeCommand c{};
  c.argument = 4;
  // The peer answers 0 (no document), the client the peer's first code.
  EXPECT_EQ(fire(ADCB_HANDLECOMMAND, &c, Fire::StopAtNonzero), 10000);
  EXPECT_EQ(c.value, 40);
  size_t mark = log().mark();
  EXPECT_EQ(fire(ADCB_HANDLECOMMAND, &c, Fire::StopAtHandled), 10000);
  EXPECT_EQ(log().names(mark), (Names{"cb 618 PRBP", "addoc 507", "cb 618 PRBL"}));
}

TEST_F(HostLoad, AnUnimplementedFunctionTraps) {
  std::vector<std::string> traps;
  host().onTrap = [&](const std::string& m) { traps.push_back(m); };
  host().override<ad::G_adundo, 4481>(nullptr);  // as if vfhost lacked it
  ASSERT_TRUE(load("prbtrap").setUp());
  ProbeCommand c{};
  fire(ADCB_HANDLECOMMAND, &c);
  EXPECT_EQ(c.value, ADERR_ERROR);
  EXPECT_EQ(Count(log().names(), "TRAP adundo 4481"), 1u);
  ASSERT_EQ(traps.size(), 1u);
  EXPECT_NE(traps[0].find("prbtrap"), std::string::npos);
  EXPECT_NE(traps[0].find("adundo 4481"), std::string::npos);
}

TEST_F(HostLoad, QuitTakesDownThenDeactivatesInLoadOrder) {
  ASSERT_TRUE(load("prbmain").setUp());
  ASSERT_TRUE(load("prbpeer").setUp());
  size_t mark = log().mark();
  host().quit();
  EXPECT_EQ(log().names(mark), (Names{"cb 3 PRBE", "cb 3 PRBP", "cb 4 PRBE", "cb 4 PRBP"}));
}

// A plug-in linked into the test that sends requests of its own.
adsetuprec* gSetup;
int32_t LinkedSetup(adsetuprec* r) {
  gSetup = r;
  return 0;
}
int32_t LinkedEntry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("LINK"), 0, 5, 0x804E0014, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<LinkedSetup>(), 7, 200, 0);
  return 0;
}

TEST_F(HostLoad, FillRequestsAreChecked) {
  ASSERT_TRUE(link("linked", LinkedEntry).setUp());
  Plugin& p = *host().plugin("linked");
  ADWord** table = nullptr;
  uint32_t good[13] = {AD_FUNCGROUP_MAGIC};
  for (int k = 1; k <= 12; ++k) good[k] = uint32_t(127 + k);
  struct Row {
    const char* why;
    uint32_t code;
    int32_t count;
    int patch;  // a word to break, or -1
  } rows[] = {{"wrong magic", FourCC("FNCN"), 13, 0},
              {"short count", FourCC("FNCN"), 12, -1},
              {"an id out of place", FourCC("FNCN"), 13, 5},
              {"a code of another revision", 0x464E43B5u, 13, -1},
              {"no such code", FourCC("FXXX"), 13, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    uint32_t list[13];
    std::copy(good, good + 13, list);
    if (r.patch >= 0) list[r.patch] ^= 1;
    host().log();
    size_t mark = log().mark();
    EXPECT_EQ(host().fillGroup(p, r.code, &table, list, r.count), paramErr);
    Names n = log().names(mark);
    EXPECT_EQ(n.size(), 2u);  // the request and its refusal
    EXPECT_NE(n.back().find(" refused"), std::string::npos);
    EXPECT_EQ(table, nullptr);
  }
  ASSERT_EQ(gSetup->getFunctionGroup(FourCC("FNCN"), &table, good, 13), paramErr);  // nobody on the stack
}

TEST(VfhostProgram, LoadsSetsUpAndQuits) {
  struct Row {
    std::string args;
    std::string out;
    int status;
  } rows[] = {{"--plugin prbmain prbpeer", "prbmain accepted setup 0\nprbpeer accepted setup 0\n", 0},
              {"--plugin prbmain nosuch", "prbmain accepted setup 0\nnosuch missing\n", 2},
              {"--plugin prbtrap --language 2 --host-version 0x05000000", "prbtrap accepted setup 0\n", 0},
              {"--bogus", "", 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    std::string cmd = std::string(VFHOST_PROGRAM) + " " + r.args + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    int st = pclose(f);
    EXPECT_EQ(out, r.out);
    EXPECT_EQ(WEXITSTATUS(st), r.status);
  }
}

}  // namespace
}  // namespace vfhost
