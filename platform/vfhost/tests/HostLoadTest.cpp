/*
 * Drives a plug-in host end to end and compares its log, return codes and per-plug-in records with
 * exact expectations. The host tests set faults or options, then load a probe module or link an
 * entry function defined here, and many go on to take a log mark, fire a callback code and compare
 * the names logged since that mark. The linked plug-ins have no test object to report to, so they
 * take input and leave results in namespace-level globals. The last tests start the vfhost program
 * as a child process, or run nm over the built modules, and judge them by output and exit status
 * alone.
 */
#include <cstdio>
#include <sstream>
#include <dlfcn.h>
#include <gtest/gtest-spi.h>

#include "ProbeRecord.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/Fakes.h"
#include "vfhost/HostTest.h"
#include "ProgramKit.h"

namespace vfhost {
namespace {

using Names = std::vector<std::string>;

// Entries that start with prefix, refusals left out.
size_t Count(const Names& names, const std::string& prefix) {
  size_t n = 0;
  // rfind with position 0 can match only at the start, so this is a prefix test that does not scan
  // the rest of the string. Each match adds the bool as 1. A prefix ending in a space, such as
  // "rec getFunctionGroup ", takes in every group code, while "rec getFunctionGroup FNCN" narrows
  // the count to one.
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
  // Fatal on purpose: the checks below index accepts[0], which needs an element, and a second
  // accept call would be wrong as well.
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
  // The total is the group count of the main revision, the same 103 that the filled-tables test
  // finds by walking the id lists. The two codes below are checked on their own to show that
  // neither is requested twice.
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
  // The mark is taken after the load and the override, so names(mark) holds just what the fire
  // causes: the callback, then the one host function it calls.
  size_t mark = log().mark();
  EXPECT_EQ(fire(ADCB_HANDLECOMMAND, &c), 0);
  // The 7 can only have come through the overridden addoc 507, which writes it through its pointer
  // argument; this shows that the plug-in's filled table leads to the override.
  EXPECT_EQ(c.value, 7);
  EXPECT_EQ(c.resFile, p->resFile);
  EXPECT_GT(p->resFile, 0);
  EXPECT_EQ(c.header.code, ADCB_HANDLECOMMAND);
  EXPECT_EQ(log().names(mark), (Names{"cb 618 PRBE", "addoc 507"}));
}

// Where in the log an entry is (the end when absent).
size_t At(const Names& n, const std::string& s) { return size_t(std::find(n.begin(), n.end(), s) - n.begin()); }

// The program keeps no log (it only echoes it, and a long import makes an
// entry for every step); keeping again records from there on.
TEST(HostLog, KeepsEntriesOnlyWhileAsked) {
  Log log;
  log.keep(false);
  for (int i = 0; i < 1000; ++i) {
    // While keeping is off, this mark refers to an entry that add() does not store. setResult must
    // accept such an index without touching the empty list, since callers take the mark, add and
    // set the result without asking whether the log is on.
    size_t at = log.mark();
    log.add({"call " + std::to_string(i), "", {}, 0});
    log.setResult(at, i);
  }
  EXPECT_TRUE(log.entries().empty());
  EXPECT_FALSE(log.active());
  log.keep(true);
  // A fresh mark is needed after keep(true): it names the slot the next add() fills, so the result
  // 7 lands on "call kept".
  size_t at = log.mark();
  log.add({"call kept", "", {}, 0});
  log.setResult(at, 7);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].name, "call kept");
  EXPECT_EQ(log.entries()[0].result, 7);
}

// The plug-in masks the host's answer with 0xFF. 0x100 leaves 0 and is a refusal although the
// whole word is nonzero; 0x201 leaves 1 and 0xFFFFFFFF leaves 0xFF, and both are acceptances.
TEST_F(HostLoad, AcceptCountsOnlyItsLowByte) {
  struct Row {
    const char* name;
    uint32_t id;
    int32_t answer;
    bool accepted;
  } rows[] = {{"prbmain", FourCC("PRBE"), 0x100, false},
              {"prbpeer", FourCC("PRBP"), 1, true},
              {"prbclient", FourCC("PRBL"), 0x201, true},
              {"prbtrap", FourCC("PRBT"), int32_t(0xFFFFFFFF), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The answer is keyed by plug-in id and is used during activation, so it has to be in place
    // before load().
    faults().acceptAnswer[row.id] = row.answer;
    size_t mark = log().mark();
    LoadResult r = load(row.name);
    // The host keeps a record for a refused plug-in too, so the lookup can be dereferenced in both
    // cases.
    Plugin& p = *host().plugin(row.name);
    Names n = log().names(mark);
    std::string who = CodeName(row.id);
    EXPECT_EQ(r.accepted, row.accepted);
    if (!row.accepted) {
      EXPECT_EQ(r.activation, ADERR_FAIL);
      EXPECT_TRUE(p.hostCall20.empty());
      EXPECT_EQ(p.setupCallback, nullptr);
      EXPECT_TRUE(p.registrations.empty());
      // The whole log of a refused load: the entry is called, it asks once, and it returns without
      // registering anything.
      EXPECT_EQ(n, (Names{"entry activate", "rec accept " + who}));
      continue;
    }
    EXPECT_TRUE(r.setUp());
    EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
    // 200 goes to the offset-0x20 function once, after acceptance and before
    // both registrations.
    EXPECT_LT(At(n, "rec accept " + who), At(n, "rec hostCall20"));
    EXPECT_LT(At(n, "rec hostCall20"), At(n, "rec registerSetupCallback"));
    EXPECT_LT(At(n, "rec registerSetupCallback"), At(n, "rec registerAddHooksCallback"));
    // At() answers n.size() for a missing entry, and that would satisfy the comparison before this
    // one. This check closes the chain by requiring the last entry to exist.
    EXPECT_LT(At(n, "rec registerAddHooksCallback"), n.size());
  }
}

// Acceptance and setup are judged separately: this plug-in passes activation, then its own version
// check stops setup before it asks for a group or registers a callback. Code that needs a working
// plug-in has to look at setUp(), not at accepted.
TEST_F(HostLoad, AnotherSetupVersionFailsSetupBeforeAnyGroup) {
  LoadResult r = load("prbversion");  // checks the version word with bit 16 flipped
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.setup, ADERR_FAIL);  // not ADERR_VERSION
  EXPECT_EQ(Count(log().names(), "rec getFunctionGroup"), 0u);
  EXPECT_TRUE(host().plugin("prbversion")->registrations.empty());
}

TEST_F(HostLoad, PrivateCodesDormantRegistrationsAndTheCallingPlugIn) {
  // Pins the first private code, so that the literals below hold: the peer reserves ten codes from
  // 1000, which makes base + 4 the code 1004 and base + 5 the code 1005.
  faults().nextCode = 1000;
  ASSERT_TRUE(load("prbmain").setUp());
  ASSERT_TRUE(load("prbpeer").setUp());
  Plugin& peer = *host().plugin("prbpeer");
  ASSERT_EQ(peer.codeRuns, (std::vector<std::pair<int32_t, int32_t>>{{1000, 10}}));
  auto codes = [&] {
    // Reads the codes in the order the registrations were made, the dormant one included; being
    // listed does not mean being called.
    std::vector<int32_t> c;
    for (const Registration& r : peer.registrations) c.push_back(r.code);
    return c;
  };
  EXPECT_EQ(codes(), (std::vector<int32_t>{ADCB_HANDLECOMMAND, ADCB_TAKEDOWN, ADCB_DEACTIVATE, 1004, 1005}));

  // base + 5 sleeps until 2512 switches it to 7 with its id, and 2512 with 0
  // puts it back.
  struct Step {
    int32_t code, argument;
    Names calls;
    int32_t value;
  } steps[] = {{1005, -1, {}, -1},
               {1004, AD_MODE_ACTIVE, {"cb 1004 PRBP", "adaddendix 2530", "adaddendix 2512"}, 0},
               {1005, -1, {"cb 1005 PRBP"}, 55},
               {1004, 0, {"cb 1004 PRBP", "adaddendix 2530", "adaddendix 2512"}, 0},
               {1005, -1, {}, -1}};
  // The steps share one host and depend on their order: 1005 is silent, 1004 wakes it, 1005
  // answers 55, 1004 puts it back to sleep, and 1005 is silent again.
  for (const Step& st : steps) {
    SCOPED_TRACE(testing::Message() << st.code << " " << st.argument);
    ProbeCommand c{};
    // A preset of -1 tells "nothing was called" apart from a callback that wrote 0. In the dormant
    // steps the value is still -1 after the fire.
    c.value = -1;
    c.argument = st.argument;
    size_t mark = log().mark();
    fire(st.code, &c);
    EXPECT_EQ(log().names(mark), st.calls);
    EXPECT_EQ(c.value, st.value);
  }
}

// A plug-in linked into the test that calls other plug-ins through 2501 and
// 2502 from a callback of its own.
ProbeCommand gRelayed;
// Chooses what Relay does: 0 goes through 2501 to the plug-ins registered for ADCB_HANDLECOMMAND,
// and any other value is the id of the single plug-in that 2502 addresses. The relay test needs it
// to be 0 when it begins.
int32_t gRelayTarget = 0;
// Returns the host function's answer unchanged, so the result of fire(30000) is what 2501 or 2502
// answered.
int32_t Relay(advoidrec*) {
  return gRelayTarget ? ad::adaddendix_2502(uint32_t(gRelayTarget), 1004, &gRelayed, 0, 0)
                      : ad::adaddendix_2501(-1, ADCB_HANDLECOMMAND, &gRelayed, 0, 0);
}
// FillGroups runs only once the record check has answered 0, and the callback is registered only
// after both succeed. Relay calls host functions through the filled tables, so it must not be
// reachable before they are filled.
int32_t RelaySetup(adsetuprec* r) {
  if (initsetuprecord(r, 5, ad::kRevision, AD_SETUP_VERSION) || ad::FillGroups()) return ADERR_FAIL;
  r->registerCallback(30000, ad::Callback<Relay>(), AD_MODE_ACTIVE, 200, nullptr);
  return 0;
}
// Follows the same acceptance rule as the probe modules: only the low byte of the answer counts.
// The entry fills no tables; it leaves that to the setup callback it registers.
int32_t RelayEntry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("RLAY"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<RelaySetup>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

TEST_F(HostLoad, CallbacksOfOtherPlugInsThrough2501And2502) {
  faults().nextCode = 1000;  // the peer's base + 4 is 1004
  ASSERT_TRUE(load("prbmain").setUp());
  ASSERT_TRUE(load("prbpeer").setUp());
  LoadOptions o;
  // Borrows the resource file of prbtrap, which this test does not load. The relay thus has an
  // open file of its own, different from the peer's, and without that difference the check on 2530
  // at the end could not tell the two apart.
  o.resourceFile = std::string(VF_ROOT_DIR) + "/Addendix/prbtrap.adx/Contents/Resources/prbtrap.rsrc";
  ASSERT_TRUE(link("relay", RelayEntry, o).setUp());
  int16_t relayFile = host().plugin("relay")->resFile, peerFile = host().plugin("prbpeer")->resFile;
  ASSERT_GT(relayFile, 0);
  ASSERT_NE(relayFile, peerFile);
  advoidrec r{};

  size_t mark = log().mark();
  fire(30000, &r);  // 2501: every plug-in's registrations of 618
  EXPECT_EQ(log().names(mark),
            (Names{"cb 30000 RLAY", "adaddendix 2501", "cb 618 PRBE", "addoc 507", "cb 618 PRBP", "addoc 507"}));

  // 2502 to a plug-in without 1004: nothing called, and 1 (not handled); to
  // an absent one -50.
  for (auto [target, answer] : {std::pair{FourCC("PRBE"), 1}, std::pair{FourCC("NONE"), int(paramErr)}}) {
    SCOPED_TRACE(CodeName(target));
    gRelayTarget = int32_t(target);
    // Marked anew on each pass, so that each target is compared with its own two entries. The
    // absence of a "cb 1004" entry is what shows that no callback ran.
    mark = log().mark();
    EXPECT_EQ(fire(30000, &r), answer);
    EXPECT_EQ(log().names(mark), (Names{"cb 30000 RLAY", "adaddendix 2502"}));
  }

  // 2502 to the peer only; inside it, 2530 answers the peer's file, not the
  // relay's, which is still on the host's stack.
  gRelayTarget = int32_t(FourCC("PRBP"));
  // With -1 the peer's callback calls 2530 but not 2512, so its dormant registration is left as it
  // was. Compare the steps with 0 and AD_MODE_ACTIVE in the dormant-registration test, where 2512
  // is logged as well.
  gRelayed.argument = -1;
  mark = log().mark();
  EXPECT_EQ(fire(30000, &r), 0);  // what base + 4 answered
  EXPECT_EQ(log().names(mark), (Names{"cb 30000 RLAY", "adaddendix 2502", "cb 1004 PRBP", "adaddendix 2530"}));
  EXPECT_EQ(gRelayed.resFile, peerFile);
}

// 2516 answers the reference 2504 takes: the place in load order from 1.
TEST_F(HostLoad, PlugInReferencesCountFromOneInLoadOrder) {
  // Makes the peer's base + 4 equal to 1004, the code switched off and fired at the end.
  faults().nextCode = 1000;
  ASSERT_TRUE(load("prbmain").setUp());
  ASSERT_TRUE(load("prbpeer").setUp());
  ASSERT_TRUE(link("relay", RelayEntry).setUp());
  for (auto [id, ref] : {std::pair{FourCC("PRBE"), 1}, std::pair{FourCC("PRBP"), 2}, std::pair{FourCC("RLAY"), 3},
                         std::pair{FourCC("NONE"), 0}}) {
    SCOPED_TRACE(CodeName(id));
    EXPECT_EQ(ad::adaddendix_2516(id), ref);
  }
  // The reference switches the peer's base + 4 off, and not the others'.
  EXPECT_EQ(ad::adaddendix_2504(1004, ad::adaddendix_2516(FourCC("PRBP")), AD_MODE_DORMANT, -1), 0);
  ProbeCommand c{};
  size_t mark = log().mark();
  fire(1004, &c);
  // A dormant registration is skipped without a log entry, so the expected list is empty and does
  // not hold a "cb 1004" line.
  EXPECT_EQ(log().names(mark), Names{});
}

// A plug-in linked into the test that asks at setup, as the text filters
// do, for its language, its resource files and its own entry of the host's
// plug-in list.
struct SelfView {
  // The start values fail the checks of the test, which expects language 4 and a file number above
  // 0. A field that setup did not fill therefore shows up as a failure.
  int16_t language = -1, resFile = -2, hostFile = -2, current = -2;
  std::string name;
} gSelf;
int32_t SelfSetup(adsetuprec* r) {
  if (initsetuprecord(r, 5, ad::kRevision, AD_SETUP_VERSION) || ad::FillGroups()) return ADERR_FAIL;
  adpluginentry* list = nullptr;
  // The calls run left to right and stop at the first nonzero answer, which turns into ADERR_FAIL;
  // the list pointer is used below only if all four succeeded.
  if (ad::adapplication_146(&gSelf.language) || ad::adresource_1523(&gSelf.resFile) ||
      ad::adspell_1689(&gSelf.hostFile) || ad::adaddendix_2537(&list))
    return ADERR_FAIL;
  // The reference serves directly as an index because the host takes entry 0 and plug-ins count
  // from 1. With prbmain at 1 and prbpeer at 2, this plug-in reads list[3]. Assigning to a
  // std::string copies the characters, so the test can compare them after setup has returned.
  gSelf.name = cl::PView(list[ad::adaddendix_2516(FourCC("SELF"))].name);
  gSelf.current = CurResFile();
  return 0;
}
int32_t SelfEntry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("SELF"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<SelfSetup>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

// The entry at a plug-in's 2516 reference is that plug-in's, with others
// loaded before it; the host's own entry comes first.
TEST_F(HostLoad, ThePlugInListBeginsWithTheHost) {
  ASSERT_TRUE(load("prbmain").setUp());
  ASSERT_TRUE(load("prbpeer").setUp());
  LoadOptions o;
  o.language = 4;
  o.resourceFile = std::string(VF_ROOT_DIR) + "/Addendix/prbtrap.adx/Contents/Resources/prbtrap.rsrc";
  ASSERT_TRUE(link("self", SelfEntry, o).setUp());
  EXPECT_EQ(gSelf.name, "self");
  EXPECT_EQ(gSelf.language, 4);
  EXPECT_EQ(gSelf.resFile, host().plugin("self")->resFile);
  EXPECT_GT(gSelf.resFile, 0);
  EXPECT_EQ(gSelf.hostFile, host().resFile);
  // Its own file was current while it ran; the host's is current again.
  EXPECT_EQ(gSelf.current, gSelf.resFile);
  EXPECT_EQ(CurResFile(), host().resFile);
  // A refused plug-in still takes its place in the list. It comes after "self" at index 4 with
  // flags 0, and the fake added next gets index 5.
  faults().refuse.insert(FourCC("PRBT"));
  EXPECT_FALSE(load("prbtrap").setUp());
  host().addFake(FourCC("FAKE"));
  // Asked for again after the last addition, so that the entries of the refused plug-in and the
  // fake are in the list being read.
  adpluginentry* list = nullptr;
  ASSERT_EQ(ad::adaddendix_2537(&list), 0);
  struct Row {
    uint32_t id;
    const char* name;
    uint8_t flags;
  } rows[] = {{0, "VarloFolian", 0},       {FourCC("PRBE"), "prbmain", 1}, {FourCC("PRBP"), "prbpeer", 1},
              {FourCC("SELF"), "self", 1}, {FourCC("PRBT"), "prbtrap", 0}, {FourCC("FAKE"), "FAKE", 1}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    // Row 0 is the host, which has no plug-in id to look up; 2516 answers 0 for an absent id, so 0
    // is not a plug-in's reference.
    if (rows[i].id) {
      EXPECT_EQ(ad::adaddendix_2516(rows[i].id), int32_t(i));
    }
    EXPECT_EQ(cl::PView(list[i].name), rows[i].name);
    EXPECT_EQ(list[i].flags, rows[i].flags);
  }
  // The list carries no count. An entry with a null name follows the last plug-in and is where a
  // reader has to stop.
  EXPECT_EQ(list[std::size(rows)].name, nullptr);
}

TEST_F(HostLoad, AnAbsentPeerIsNotAttached) {
  ASSERT_TRUE(load("prbclient").setUp());
  Names n = log().names();
  size_t at = At(n, "rec getPluginBaseGroup PRBP");
  ASSERT_LT(at, n.size());
  // The client asks for the peer's groups, is refused, and still completes setup: a missing peer
  // is not an error to it.
  EXPECT_NE(log().entries()[at].result, 0);
  // Starts at the failed lookup because the client's requests for the host's own groups come
  // earlier in the log. After the lookup, a group request would mean that it tried to attach
  // anyway.
  for (size_t i = at; i < n.size(); ++i) EXPECT_EQ(n[i].rfind("rec getFunctionGroup", 0), std::string::npos) << n[i];
  size_t code = At(n, "rec getPluginBaseCode PRBP");
  ASSERT_LT(code, n.size());
  EXPECT_EQ(log().entries()[code].result, paramErr);
}

// The named fake of the peer: the client finds, attaches and calls it as it
// does the peer itself (the same codes and group ids, loaded first).
TEST_F(HostLoad, TheFakePeerStandsInForThePeer) {
  // Must come before the load, since the client looks for its peer during setup. An id without a
  // named fake gives null, as the next line checks.
  ASSERT_NE(fakes::Install(FourCC("PRBP")), nullptr);
  EXPECT_EQ(fakes::Install(FourCC("NONE")), nullptr);
  ASSERT_TRUE(load("prbclient").setUp());
  // The fake is no module, so nothing is listed under the peer's module name although its id can
  // be found.
  EXPECT_EQ(host().plugin("prbpeer"), nullptr);
  Names n = log().names();
  for (const char* step : {"rec getPluginBaseGroup PRBP", "rec getFunctionGroup 1000", "rec getPluginBaseCode PRBP"}) {
    size_t at = At(n, step);
    ASSERT_LT(at, n.size()) << step;
    EXPECT_EQ(log().entries()[at].result, 0) << step;
  }
  ProbeCommand c{};
  c.argument = 4;
  size_t mark = log().mark();
  EXPECT_EQ(fire(ADCB_HANDLECOMMAND, &c), 10000);  // the client answers the peer's first code
  EXPECT_EQ(c.value, 40);
  EXPECT_EQ(log().names(mark), (Names{"cb 618 PRBL", "fake PRBP 0"}));
  // Entry mark is the client's callback and mark + 1 the call into the fake. The log names the
  // calling plug-in there, not the fake being called.
  EXPECT_EQ(log().entries()[mark + 1].plugin, "PRBL");
  EXPECT_EQ(log().entries()[mark + 1].args, std::vector<int64_t>{4});
}

// Counts the runs of FakeCallback over both of its registrations, the private code and the
// takedown, so the test ends at 2.
int32_t gFakeCalls = 0;
ADWord** gFakeTable = nullptr;
int32_t FakeFunction(int32_t x) { return x + 1; }
int32_t FakeCallback(advoidrec*) {
  // The 9 differs from both 0 and the 1 that stands for "not handled", so the answer of 2502 can
  // be traced to this function.
  ++gFakeCalls;
  return 9;
}

// A fake a test makes: listed after the plug-ins loaded before it, reached
// through the same record functions and host functions, a slot without a
// function trapping by name; quit takes it down and removes it.
TEST_F(HostLoad, AFakeIsAPlugInWithoutModule) {
  ASSERT_TRUE(link("relay", RelayEntry).setUp());
  Fake& f = host().addFake(FourCC("FAKE"));
  // Adding the same id twice gives back the existing fake, so its codes, groups and callbacks are
  // not split over two plug-ins.
  EXPECT_EQ(&host().addFake(FourCC("FAKE")), &f);
  // Reserves the codes first to first + 2. Only first + 1 gets a callback below; first + 2 stays
  // empty for the "not handled" check.
  int32_t first = f.codes(3);
  // The group has two slots: slot 0 is FakeFunction and slot 1 has no function, so a call through
  // slot 1 must trap.
  int32_t group = f.group({Fake::Word(&FakeFunction), 0});
  f.on(first + 1, ad::Callback<FakeCallback>()).on(ADCB_TAKEDOWN, ad::Callback<FakeCallback>());
  EXPECT_EQ(ad::adaddendix_2516(FourCC("FAKE")), 2);

  Plugin& relay = *host().plugin("relay");
  int32_t code = 0, base = 0;
  EXPECT_EQ(relay.setup.getPluginBaseCode(FourCC("FAKE"), &code), 0);
  EXPECT_EQ(code, first);
  EXPECT_EQ(relay.setup.getPluginBaseGroup(FourCC("FAKE"), &base), 0);
  EXPECT_EQ(base, group);
  // A plug-in's group is attached with a null list and count 0, unlike the host's own groups,
  // where the request carries the magic word and the ids.
  ASSERT_EQ(host().fillGroup(relay, uint32_t(group), &gFakeTable, nullptr, 0), 0);
  // Checked before slots 0 and 1 are read, since reading them needs a block of at least two words.
  ASSERT_GE(GetHandleSize(reinterpret_cast<Handle>(gFakeTable)), Size(2 * sizeof(ADWord)));
  EXPECT_EQ(reinterpret_cast<int32_t (*)(int32_t)>((*gFakeTable)[0])(4), 5);
  size_t mark = log().mark();
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(reinterpret_cast<int32_t (*)(int32_t)>((*gFakeTable)[1])(4), ADERR_ERROR),
                          "called fake FAKE 1");
  EXPECT_EQ(log().names(mark), Names{"TRAP fake FAKE 1"});

  mark = log().mark();
  EXPECT_EQ(ad::adaddendix_2502(FourCC("FAKE"), first + 1, &gRelayed, 0, 0), 9);
  // The code belongs to the fake but has no registration, so the answer is 1 and only the 2502
  // call itself is logged.
  EXPECT_EQ(ad::adaddendix_2502(FourCC("FAKE"), first + 2, &gRelayed, 0, 0), 1);
  EXPECT_EQ(log().names(mark), (Names{"adaddendix 2502", "cb " + std::to_string(first + 1) + " FAKE", "adaddendix 2502"}));

  host().quit();
  EXPECT_EQ(gFakeCalls, 2);  // and the takedown
  EXPECT_EQ(host().plugin("FAKE"), nullptr);
  EXPECT_EQ(host().plugins().size(), 1u);
  // Quitting also withdraws the fake's group, so its id no longer leads to a table; the linked
  // relay is the one plug-in still listed.
  EXPECT_EQ(host().published.count(group), 0u);
}

// Under the fixture the main bundle is the run tree's host bundle.
TEST_F(HostLoad, TheMainBundleIsTheHosts) {
  CFBundleRef main = CFBundleGetMainBundle();
  ASSERT_NE(main, nullptr);
  // Ownership follows the Core Foundation naming rule: the URL and the path come from Copy
  // functions and are released at the end, while the bundle and the name come from Get functions
  // and must not be released.
  CFURLRef url = CFBundleCopyBundleURL(main);
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  EXPECT_EQ(cl::StringText(path), std::string(VF_ROOT_DIR) + "/VarloFolian.app");
  auto name = static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(main, CFSTR("CFBundleName")));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(cl::StringText(name), "VarloFolian");
  CFRelease(path);
  CFRelease(url);
}

// Every group of every revision: word k of the filled table is the function
// getHostFunctions hands out for the k-th id, or, for an id vfhost has no
// declaration of, the one trap word no declared id has.
TEST_F(HostLoad, FilledTablesHoldTheFunctionOfEachIdInListOrder) {
  // Linked only to obtain a plug-in record with a working setup interface; the relay's callback is
  // not used here.
  ASSERT_TRUE(link("tables", RelayEntry).setUp());
  Plugin& p = *host().plugin("tables");
  for (int revision : {ad::kMainRevision, ad::kRevision181, ad::kRevision186}) {
    // The host checks group codes and id lists against the plug-in's revision, so the record is
    // switched before that revision's groups are requested.
    p.revision = revision;
    // Reset for each revision: the first undeclared id sets it, and every later undeclared id of
    // that revision must hold the same word.
    ADWord trap = 0;
    int groups = 0;
    for (int row = 1; row <= ad::kGroupCount; ++row) {
      ad::IdList ids = ad::ListOf(revision, row);
      // The older revisions lack some rows, which is why they end with 99 groups and the main
      // revision with 103.
      if (!ids.present) continue;
      ++groups;
      SCOPED_TRACE(testing::Message() << revision << " row " << row);
      // Word 0 is the magic, so the k-th id sits at index k and is read from ids.id[k - 1]. A
      // group of 12 ids makes a list, and a table, of 13 words.
      std::vector<uint32_t> list{AD_FUNCGROUP_MAGIC};
      for (int k = 0; k < ids.n; ++k) list.push_back(ids.id[k]);
      ADWord** table = nullptr;
      ASSERT_EQ(host().fillGroup(p, ad::CodeOf(revision, row), &table, list.data(), int32_t(list.size())), 0);
      ASSERT_EQ(GetHandleSize(reinterpret_cast<Handle>(table)), Size(sizeof(ADWord) * list.size()));
      const ADWord* w = *table;
      EXPECT_EQ(w[0], AD_FUNCGROUP_MAGIC);
      for (int k = 1; k <= ids.n; ++k) {
        // getHostFunctions works in place: the id goes in, and on success the same word comes back
        // holding the function.
        ADWord fetched = ids.id[k - 1];
        int32_t r = p.setup.getHostFunctions(0, &fetched, 1);
        if (r == 0) {
          EXPECT_EQ(w[k], fetched) << "id " << ids.id[k - 1];
        } else {
          if (!trap) trap = w[k];
          EXPECT_EQ(w[k], trap) << "id " << ids.id[k - 1];
        }
      }
    }
    EXPECT_EQ(groups, revision == ad::kMainRevision ? 103 : 99);
  }
}

// The reverse of the order pinned in the first test, where the setup callback runs before the
// add-hooks callback.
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
  // Rows are requested in ascending order and setup gives up at the first failure, so the log
  // holds 60 requests, the failing one included, and not 103. Nothing is registered, although the
  // plug-in was accepted.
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
    uint32_t version;
  } rows[] = {{"prb181", 99, "rec getFunctionGroup FNC\\xB5", 0x404D0014},
              {"prb186", 99, "rec getFunctionGroup FNC\\xBA", 0x40510014},
              {"prb99", 99, "rec getFunctionGroup FNCN", 0x804E0014}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The log carries on over the loads, so each row counts from its own mark; otherwise the
    // second module's total would include the first one's requests.
    size_t mark = log().mark();
    ASSERT_TRUE(load(row.name).setUp());
    Names n = log().names(mark);
    EXPECT_EQ(Count(n, "rec getFunctionGroup "), row.groups);
    // The log spells a byte outside plain text as an escape, so the expected string holds a
    // backslash, an x and two hex digits as four separate characters.
    EXPECT_EQ(Count(n, row.firstCode), 1u);
    EXPECT_EQ(Count(n, "rec getFunctionGroup FLJZ"), 0u);  // adproject: not in prb99
    ASSERT_EQ(host().plugin(row.name)->accepts.size(), 1u);
    EXPECT_EQ(host().plugin(row.name)->accepts[0].version, row.version);
  }
  EXPECT_EQ(host().plugin("prb181")->revision, 181);
}

TEST_F(HostLoad, TheComponentEntry) {
  LoadOptions o;
  // This module is activated through a component record instead of the activation record. The load
  // at the end leaves the option out and fails for that reason.
  o.protocol = Protocol::Component;
  LoadResult r = load("prbcomp", o);
  ASSERT_TRUE(r.setUp());
  EXPECT_EQ(Count(log().names(), "rec versionCheck PRBC"), 1u);
  for (const LogEntry& e : log().entries())
    if (e.name == "rec versionCheck PRBC") {
      EXPECT_EQ(e.args, (std::vector<int64_t>{0x06508000, ADERR_RCSTATUS}));
    }
  // The stored activation: accepted (step 2), 200 to the offset-0x20
  // function (4), the setup callback alone at order 200 (5) and the resource
  // file kept (6).
  Plugin& p = *host().plugin("prbcomp");
  EXPECT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
  EXPECT_EQ(p.addHooksCallback, nullptr);
  for (const LogEntry& e : log().entries())
    if (e.name == "rec registerSetupCallback") {
      EXPECT_EQ(e.args, (std::vector<int64_t>{AD_MODE_ACTIVE, 200}));
    }
  ProbeCommand c{};
  fire(ADCB_HANDLECOMMAND, &c);
  EXPECT_GT(p.resFile, 0);
  EXPECT_EQ(c.resFile, p.resFile);
  EXPECT_EQ(load("prbcomp").activation, ADERR_FAIL);  // protocol word 0 is not 804
}

// Registrations of one code run by ascending order value, equal values in
// the order they were made.
std::string gOrder;
// One function per letter, so that each registration has its own address and the order of the
// calls can be read from the string.
template <char C>
int32_t Mark(advoidrec*) {
  gOrder += C;
  return 0;
}
int32_t OrderSetup(adsetuprec* r) {
  // Sorted by value, the active ones are d at 0, b and c at 100, f at 200 and a at 300, which
  // gives "dbcfa". The value 10 would put e second, but it is dormant and leaves no letter.
  r->registerCallback(31000, ad::Callback<Mark<'a'>>(), AD_MODE_ACTIVE, 300, nullptr);
  r->registerCallback(31000, ad::Callback<Mark<'b'>>(), AD_MODE_ACTIVE, 100, nullptr);
  r->registerCallback(31000, ad::Callback<Mark<'c'>>(), AD_MODE_ACTIVE, 100, nullptr);
  r->registerCallback(31000, ad::Callback<Mark<'d'>>(), AD_MODE_ACTIVE, 0, nullptr);
  r->registerCallback(31000, ad::Callback<Mark<'e'>>(), 0, 10, nullptr);  // dormant
  r->registerCallback(31000, ad::Callback<Mark<'f'>>(), AD_MODE_ACTIVE, 200, nullptr);
  return 0;
}
int32_t OrderEntry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("ORDR"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<OrderSetup>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

TEST_F(HostLoad, LowerOrderValuesAreCalledFirst) {
  ASSERT_TRUE(link("order", OrderEntry).setUp());
  advoidrec r{};
  fire(31000, &r);
  EXPECT_EQ(gOrder, "dbcfa");
}

// Calls the module's entry directly, without the fixture or a host, so what it writes into the
// record can be seen field by field.
TEST(ComponentEntry, AnotherProtocolNumberStoresNothing) {
  std::string so = std::string(VF_ROOT_DIR) + "/Addendix/prbcomp.adx/Contents/MacOs/prbcomp.so";
  void* m = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(m, nullptr);
  // The lookup goes through this module's handle because each probe module exports an entry of the
  // same name.
  auto entry = reinterpret_cast<int32_t (*)(void*)>(dlsym(m, "ADActivateCallback"));
  ASSERT_NE(entry, nullptr);
  adcomponentrec c{};
  c.protocol = 803;
  EXPECT_EQ(entry(&c), ADERR_FAIL);
  EXPECT_EQ(c.activate, nullptr);
  EXPECT_EQ(c.versionCheck, nullptr);
  // The same record is used again, which shows that the refused call left nothing behind that
  // hinders a valid one.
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
  // Without nextCode set, private codes begin at 10000. The peer takes ten of them and one group,
  // numbered 1000.
  EXPECT_EQ(peer->codeRuns[0], std::make_pair(10000, 10));
  EXPECT_EQ(peer->groupRuns[0], std::make_pair(1000, 1));
  ProbeCommand c{};
  c.argument = 4;
  // The peer answers 0 (no document), the client the peer's first code.
  EXPECT_EQ(fire(ADCB_HANDLECOMMAND, &c, Fire::StopAtNonzero), 10000);
  EXPECT_EQ(c.value, 40);
  size_t mark = log().mark();
  // The second stop rule gives the same answer, and the log shows the path: the peer runs first
  // because it was loaded first, and its 0 does not keep the client from being called.
  EXPECT_EQ(fire(ADCB_HANDLECOMMAND, &c, Fire::StopAtHandled), 10000);
  EXPECT_EQ(log().names(mark), (Names{"cb 618 PRBP", "addoc 507", "cb 618 PRBL"}));
}

ProbeCommand gTrapCommand;

TEST_F(HostLoad, ADeclaredFunctionVfhostLacksTraps) {
  ASSERT_TRUE(load("prbtrap").setUp());
  // Overriding with nullptr takes the function away while its id stays declared, so the slot holds
  // a trap and not a null pointer.
  host().override<ad::G_addoc, 4804>(nullptr);
  size_t mark = log().mark();
  // The trap reports a nonfatal test failure that names the plug-in and the function. The macro
  // absorbs it, and fails in turn if that message does not appear.
  EXPECT_NONFATAL_FAILURE(host().fire(ADCB_HANDLECOMMAND, &gTrapCommand), "prbtrap (PRBT) called addoc 4804");
  EXPECT_EQ(gTrapCommand.value, ADERR_ERROR);
  EXPECT_EQ(log().names(mark), (Names{"cb 618 PRBT", "TRAP addoc 4804"}));
}

// A plug-in linked into the test that fetches a single host function in its
// setup and calls it from a command of its own.
ADWord gKeyboard = 0, gPreferredFont = 0;
// Starts at 1 so that the 0 expected by the test proves both that setup ran and that the fetch
// succeeded.
int32_t gKeyboardFetch = 1;
int32_t CallKeyboard(ProbeCommand* c) {
  c->value = ad::CallSingle<5128>(gKeyboard);
  return 0;
}
int32_t SingleSetup(adsetuprec* r) {
  // The word holds the function's id before the fetch and the callable function after it, so the
  // id has to be stored first.
  gKeyboard = 5128;
  gKeyboardFetch = r->getHostFunctions(0, &gKeyboard, 1);
  gPreferredFont = 5127;
  // A failed fetch would leave the id in the word, which looks like a usable value. Clearing it
  // lets the font test stop at its nonzero check before calling through it.
  if (r->getHostFunctions(0, &gPreferredFont, 1)) gPreferredFont = 0;
  r->registerCallback(32000, ad::Callback<CallKeyboard>(), AD_MODE_ACTIVE, 200, nullptr);
  return 0;
}
int32_t SingleEntry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("SNGL"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<SingleSetup>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

TEST_F(HostLoad, SingleHostFunctionsAreFetchedCalledAndTrap) {
  ASSERT_TRUE(link("single", SingleEntry).setUp());
  EXPECT_EQ(gKeyboardFetch, 0);
  ASSERT_NE(gKeyboard, 0u);
  EXPECT_NE(gKeyboard, ADWord(5128));
  ProbeCommand c{};
  size_t mark = log().mark();
  EXPECT_NONFATAL_FAILURE(fire(32000, &c), "single (SNGL) called single 5128");  // declared, not implemented
  EXPECT_EQ(c.value, ADERR_ERROR);
  EXPECT_EQ(log().names(mark), (Names{"cb 32000 SNGL", "TRAP single 5128"}));

  // The word fetched at setup is not fetched again. It still reaches the new function, and traps
  // once the override is removed, so a plug-in may keep the word while a test swaps what lies
  // behind it.
  host().overrideSingle<5128>([] { return int32_t(3); });
  mark = log().mark();
  fire(32000, &c);
  EXPECT_EQ(c.value, 3);
  EXPECT_EQ(log().names(mark), (Names{"cb 32000 SNGL", "single 5128"}));
  EXPECT_EQ(log().entries().back().result, 3);
  host().overrideSingle<5128>(nullptr);  // traps again
  EXPECT_NONFATAL_FAILURE(fire(32000, &c), "called single 5128");

  Plugin& p = *host().plugin("single");
  ADWord undeclared = 5131;
  // An id without a declaration is refused, and the word keeps the id that was passed in.
  EXPECT_EQ(p.setup.getHostFunctions(0, &undeclared, 1), paramErr);
  EXPECT_EQ(undeclared, ADWord(5131));
  // The fault refuses new fetches of an id that could be fetched before; here it hits 5128, which
  // setup obtained earlier.
  faults().failHostFunction.insert(5128);
  ADWord refused = 5128;
  EXPECT_EQ(p.setup.getHostFunctions(0, &refused, 1), paramErr);
}

// The preferred font of a script belongs to that script.
TEST_F(HostLoad, ThePreferredFontOfAScript) {
  ASSERT_TRUE(link("single", SingleEntry).setUp());
  ASSERT_NE(gPreferredFont, 0u);
  txtattrib a{};
  for (int16_t script : {smRoman, smJapanese, smGreek, smCyrillic, smCentralEuroRoman}) {
    SCOPED_TRACE(script);
    size_t mark = log().mark();
    // The attribute record is passed for one script and null for the others, so both forms of the
    // call are exercised.
    int16_t font = ad::CallSingle<5127>(gPreferredFont, script, script == smGreek ? &a : nullptr);
    EXPECT_EQ(FontToScript(font), script);
    EXPECT_EQ(log().names(mark), Names{"single 5127"});
  }
}

TEST_F(HostLoad, QuitTakesDownThenDeactivatesInLoadOrder) {
  ASSERT_TRUE(load("prbmain").setUp());
  ASSERT_TRUE(load("prbpeer").setUp());
  size_t mark = log().mark();
  host().quit();
  // Quitting makes two passes: every plug-in gets code 3 before the first one gets code 4, each
  // pass in load order.
  EXPECT_EQ(log().names(mark), (Names{"cb 3 PRBE", "cb 3 PRBP", "cb 4 PRBE", "cb 4 PRBP"}));
}

// A plug-in linked into the test that sends requests of its own.
adsetuprec* gSetup;
int32_t LinkedSetup(adsetuprec* r) {
  // Keeps the setup record, so that the test can send a request through it after setup has
  // returned.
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
  // Builds the id list of FNCN, 128 to 139 behind the magic word: 13 words in all.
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
    // Flips the lowest bit of one word. At index 5 this turns 132 into 133, an id that does belong
    // to the group but one place further on, so the check has to compare positions and not mere
    // membership.
    if (r.patch >= 0) list[r.patch] ^= 1;
    host().log();
    size_t mark = log().mark();
    EXPECT_EQ(host().fillGroup(p, r.code, &table, list, r.count), paramErr);
    Names n = log().names(mark);
    EXPECT_EQ(n.size(), 2u);  // the request and its refusal
    EXPECT_NE(n.back().find(" refused"), std::string::npos);
    EXPECT_EQ(table, nullptr);
  }
  // The list itself is the valid one. It is refused because the record functions take the calling
  // plug-in from the host's stack, and outside a callback the stack is empty.
  ASSERT_EQ(gSetup->getFunctionGroup(FourCC("FNCN"), &table, good, 13), paramErr);  // nobody on the stack
}

TEST(VfhostProgram, LoadsSetsUpAndQuits) {
  struct Row {
    std::string args;
    std::string out;
    // Status 0 means that everything was set up, 1 that the arguments were not understood, and 2
    // that a plug-in or fake could not be used. A failure does not take back earlier lines:
    // prbmain is still reported before the missing module.
    int status;
  } rows[] = {{"--plugin prbmain prbpeer", "prbmain accepted setup 0\nprbpeer accepted setup 0\n", 0},
              {"--plugin prbmain nosuch", "prbmain accepted setup 0\nnosuch missing\n", 2},
              {"--plugin prbtrap --language 2 --host-version 0x05000000", "prbtrap accepted setup 0\n", 0},
              {"--plugin prbrefused", "prbrefused refused\n", 2},
              {"--plugin prbversion", "prbversion setup 0x56000401: its setup failed\n", 2},
              {"--fake PRBP --plugin prbclient", "prbclient accepted setup 0\n", 0},
              {"--fake NONE --plugin prbclient", "", 2},
              {"--bogus", "", 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    // popen hands the command to a shell, which is what makes the redirection work. Messages on
    // standard error are dropped so that only the report lines are compared.
    std::string cmd = vfhost::testkit::Vfhost() + " " + r.args + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    // pclose waits for the child and returns its wait status, from which WEXITSTATUS takes the
    // exit code. It comes after the read loop has reached the end of the output.
    int st = pclose(f);
    EXPECT_EQ(out, r.out);
    EXPECT_EQ(WEXITSTATUS(st), r.status);
  }
}

// Runs a shell command and returns its whole standard output. The exit code is written only when
// the caller passes a pointer for it.
std::string Output(const std::string& cmd, int* status = nullptr) {
  FILE* f = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  int st = pclose(f);
  if (status) *status = WEXITSTATUS(st);
  return out;
}

TEST(VfhostProgram, TheLogGoesToStandardOutput) {
  int status = -1;
  std::string out = Output(vfhost::testkit::Vfhost() + " --plugin prbmain --log - 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("rec getFunctionGroup FNCN"), std::string::npos);
  EXPECT_NE(out.find("cb setup PRBE"), std::string::npos);
  std::string last = "prbmain accepted setup 0\n";
  EXPECT_NE(out.find(last), std::string::npos) << out.substr(0, 2000);
}

// The fake is added before the client loads, which attaches to its group;
// an id no fake is registered under is refused by name.
TEST(VfhostProgram, FakesStandInForPlugInsOutside) {
  int status = -1;
  std::string out = Output(vfhost::testkit::Vfhost() + " --fake PRBP --plugin prbclient --log - 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  size_t attach = out.find("rec getFunctionGroup 1000");
  EXPECT_NE(attach, std::string::npos) << out.substr(0, 2000);
  // The fake has to be in the log before the first activation, since the client attaches while it
  // is being set up.
  EXPECT_LT(out.find("fake PRBP"), out.find("entry activate"));
  EXPECT_NE(out.find("prbclient accepted setup 0\n"), std::string::npos);
  // Standard error is merged in here because the refusal is printed there. The exact match also
  // shows that prbclient was not reported: one unknown fake ends the run before a plug-in is
  // loaded.
  out = Output(vfhost::testkit::Vfhost() + " --fake PRBP --fake NONE --plugin prbclient 2>&1", &status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out, "vfhost: unknown fake NONE\n");
}

// A module exports its entry and nothing else of ours (binutils' view).
TEST(Visibility, ProbeModulesExportTheEntryAlone) {
  std::istringstream names(VF_PROBE_NAMES);
  std::string name;
  int modules = 0;
  while (names >> name) {
    SCOPED_TRACE(name);
    ++modules;
    std::string so = std::string(VF_ROOT_DIR) + "/Addendix/" + name + ".adx/Contents/MacOs/" + name + ".so";
    int status = -1;
    std::istringstream lines(Output("nm -D --defined-only '" + so + "'", &status));
    // If nm failed there would be no symbols to read, so its status is checked before the list is
    // judged.
    ASSERT_EQ(status, 0);
    std::vector<std::string> functions;
    std::string address, type, symbol;
    // Each line of nm output has three columns: address, type letter and name. Only global code,
    // weak symbols and indirect functions are collected, so exported data does not count here.
    while (lines >> address >> type >> symbol)
      if (type == "T" || type == "W" || type == "i") functions.push_back(symbol);
    EXPECT_EQ(functions, std::vector<std::string>{"ADActivateCallback"});
  }
  // Guards the loop itself: with an empty or shortened name list the checks above would pass
  // without having looked at every module.
  EXPECT_EQ(modules, 10);
}

}  // namespace
}  // namespace vfhost
