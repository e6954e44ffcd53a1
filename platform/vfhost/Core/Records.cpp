#include "Core/Records.h"

#include <algorithm>

#include "carbonlite/TextUtils.h"

namespace vfhost {
namespace {

// Record functions run inside a call into a plug-in; one that comes from
// nowhere (no plug-in on the stack) is refused.
#define CALLER(p, refusal)                                   \
  Plugin* p##_ = host().caller();                            \
  if (!p##_) {                                               \
    host().log().add({"rec refused: no calling plug-in", "", {}, paramErr}); \
    return refusal;                                          \
  }                                                          \
  Plugin& p = *p##_

void Rec(const std::string& what, std::vector<int64_t> args = {}, int64_t result = 0) {
  Plugin* p = host().caller();
  host().log().add({"rec " + what, p ? CodeName(p->id) : "", std::move(args), result});
}

int RevisionOf(uint32_t version) {
  for (int r : {ad::kMainRevision, ad::kRevision181, ad::kRevision186})
    if (ad::ActivateVersion(r) == version) return r;
  return 0;
}

int32_t Accept(uint32_t pluginId, int32_t a1, int32_t major, uint32_t version, int32_t a4) {
  CALLER(p, 0);
  p.id = pluginId;
  p.revision = RevisionOf(version);
  bool ok = !host().faults().refuse.count(pluginId) && major == ad::kInterfaceMajor && p.revision;
  int32_t answer = ok ? 1 : 0;
  if (auto it = host().faults().acceptAnswer.find(pluginId); it != host().faults().acceptAnswer.end())
    answer = it->second;
  p.accepts.push_back({pluginId, a1, major, version, a4, answer});
  Rec("accept " + CodeName(pluginId), {a1, major, int64_t(version), a4}, answer);
  return answer;
}

int32_t HostCall20(int32_t value) {
  CALLER(p, paramErr);
  p.hostCall20.push_back(value);
  Rec("hostCall20", {value});
  return 0;
}

int32_t RegisterSetup(ADCallback cb, int32_t mode, int32_t order, int32_t) {
  CALLER(p, paramErr);
  p.setupCallback = cb;
  Rec("registerSetupCallback", {mode, order});
  return 0;
}

int32_t RegisterAddHooks(ADCallback cb, int32_t mode, int32_t order, int32_t) {
  CALLER(p, paramErr);
  p.addHooksCallback = cb;
  Rec("registerAddHooksCallback", {mode, order});
  return 0;
}

int32_t RegisterCallback(int32_t code, ADCallback cb, int32_t mode, int32_t order, int16_t* regId) {
  CALLER(p, paramErr);
  int16_t id = Records::RegisterFor(p, code, cb, mode, order);
  if (regId) *regId = id;
  Rec("registerCallback " + std::to_string(code), {mode, order});
  return 0;
}

int32_t GetFunctionGroup(uint32_t codeOrId, ADWord*** table, const uint32_t* list, int32_t count) {
  CALLER(p, paramErr);
  return host().fillGroup(p, codeOrId, table, list, count);
}

Plugin* ById(uint32_t id) {
  for (auto& p : host().plugins())
    if (p->id == id) return p.get();
  return nullptr;
}

int32_t GetPluginBaseCode(uint32_t pluginId, int32_t* code) {
  Plugin* p = ById(pluginId);
  int32_t r = p && !p->codeRuns.empty() ? 0 : paramErr;
  if (!r) *code = p->codeRuns.front().first;
  Rec("getPluginBaseCode " + CodeName(pluginId), {}, r);
  return r;
}

int32_t GetPluginBaseGroup(uint32_t pluginId, int32_t* group) {
  Plugin* p = ById(pluginId);
  int32_t r = p && !p->groupRuns.empty() ? 0 : paramErr;
  if (!r) *group = p->groupRuns.front().first;
  Rec("getPluginBaseGroup " + CodeName(pluginId), {}, r);
  return r;
}

int32_t ReportSetupError(const unsigned char* text) {
  CALLER(p, paramErr);
  std::string s = text ? cl::RomanToUtf8(cl::PView(text)) : "";
  p.setupErrors.push_back(s);
  Rec("reportSetupError");
  return 0;
}

int32_t ReserveCodes(int32_t count, int32_t* first) {
  CALLER(p, paramErr);
  int32_t r = Records::ReserveCodesFor(p, count, first);
  Rec("reserveCallbackCodes", {count}, r);
  return r;
}

int32_t ReserveGroups(int32_t count, int32_t* first) {
  CALLER(p, paramErr);
  int32_t r = Records::ReserveGroupsFor(p, count, first);
  Rec("reserveGroupIds", {count}, r);
  return r;
}

int32_t Publish(int32_t groupId, ADWord** functions, int32_t count, int32_t) {
  CALLER(p, paramErr);
  bool mine = std::any_of(p.groupRuns.begin(), p.groupRuns.end(), [&](auto& run) {
    return groupId >= run.first && groupId < run.first + run.second;
  });
  int32_t r = host().faults().failPublish ? host().faults().failPublish
              : mine && functions && count > 0 &&
                      GetHandleSize(reinterpret_cast<Handle>(functions)) >= Size(sizeof(ADWord) * size_t(count))
                  ? 0
                  : paramErr;
  if (!r) host().published[groupId] = {&p, {functions, count}};
  Rec("publishGroup", {groupId, count}, r);
  return r;
}

uint64_t gSequence = 0;

}  // namespace

int16_t Records::RegisterFor(Plugin& p, int32_t code, ADCallback cb, int32_t mode, int32_t order) {
  int16_t id = int16_t(p.registrations.size() + 1);
  p.registrations.push_back({code, cb, mode, order, id, ++gSequence});
  return id;
}

int32_t Records::ReserveCodesFor(Plugin& p, int32_t count, int32_t* first) {
  Faults& f = host().faults();
  int32_t r = f.failReserveCodes ? f.failReserveCodes : count > 0 ? 0 : paramErr;
  if (!r) {
    int32_t start = f.nextCode ? f.nextCode : host().nextCode_;
    f.nextCode = 0;
    host().nextCode_ = std::max(host().nextCode_, start + count);
    p.codeRuns.push_back({start, count});
    *first = start;
  }
  return r;
}

int32_t Records::ReserveGroupsFor(Plugin& p, int32_t count, int32_t* first) {
  Faults& f = host().faults();
  int32_t r = f.failReserveGroups ? f.failReserveGroups : count > 0 ? 0 : paramErr;
  if (!r) {
    int32_t start = f.nextGroup ? f.nextGroup : host().nextGroup_;
    f.nextGroup = 0;
    host().nextGroup_ = std::max(host().nextGroup_, start + count);
    p.groupRuns.push_back({start, count});
    *first = start;
  }
  return r;
}

void Records::Fill(Plugin& p) {
  p.activate = {};
  p.activate.hostInfo = &p.info;
  p.activate.resFileRef = &p.resFile;
  p.activate.accept = Accept;
  p.activate.registerSetupCallback = RegisterSetup;
  p.activate.registerAddHooksCallback = RegisterAddHooks;
  p.activate.hostCall20 = HostCall20;
  p.setup = {};
  p.setup.registerCallback = RegisterCallback;
  p.setup.getHostFunctions = GetHostFunctions;
  p.setup.getFunctionGroup = GetFunctionGroup;
  p.setup.getPluginBaseCode = GetPluginBaseCode;
  p.setup.getPluginBaseGroup = GetPluginBaseGroup;
  p.setup.reportSetupError = ReportSetupError;
  p.addHooks = {};
  p.addHooks.reserveCallbackCodes = ReserveCodes;
  p.addHooks.reserveGroupIds = ReserveGroups;
  p.addHooks.publishGroup = Publish;
}

}  // namespace vfhost
