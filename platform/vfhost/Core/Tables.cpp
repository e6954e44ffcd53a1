// The tables of host functions: every declared id gets a typed thunk that
// logs the call and runs vfhost's implementation (or a test's override), or
// traps when there is none.
#include <map>
#include <type_traits>

#include "Core/Records.h"
#include "carbonlite/MacMemory.h"
#include "vfhost/HostFn.h"

namespace vfhost {
namespace {

std::map<std::pair<int, int>, ADWord>& Implementations() {
  static std::map<std::pair<int, int>, ADWord> impls;
  return impls;
}

std::string GroupName(ad::GroupRow g) { return g == kSingle ? "single" : std::string(ad::kGroupDefs[g - 1].name); }

template <class T>
void Arg(std::vector<int64_t>& out, T v) {
  if constexpr (std::is_integral_v<T>) out.push_back(int64_t(v));
}

template <ad::GroupRow G, int Id, class F>
struct Thunk;

template <ad::GroupRow G, int Id, class R, class... A>
struct Thunk<G, Id, R (*)(A...)> {
  static R Call(A... a) {
    Host& h = host();
    Plugin* p = h.caller();
    std::string who = p ? CodeName(p->id) : "";
    ADWord impl = h.implementation(G, Id);
    if (!impl) {
      h.log().add({"TRAP " + GroupName(G) + " " + std::to_string(Id), who, {}, ADERR_ERROR});
      if (h.onTrap)
        h.onTrap("plug-in " + (p ? p->name : std::string("?")) + " (" + who + ") called " + GroupName(G) +
                 " " + std::to_string(Id) + ", which vfhost does not implement");
      return R(ADERR_ERROR);
    }
    if (!h.log().active()) return reinterpret_cast<R (*)(A...)>(impl)(a...);
    LogEntry e{GroupName(G) + " " + std::to_string(Id), who, {}, 0};
    (Arg(e.args, a), ...);
    size_t at = h.log().mark();
    h.log().add(e);
    R r = reinterpret_cast<R (*)(A...)>(impl)(a...);
    h.log().setResult(at, int64_t(r));
    return r;
  }
};

// The thunk of every declared id, by (group, id) and by id alone; the
// single functions under the pseudo-group kSingle, which no table fill
// reaches.
struct Declared {
  std::map<std::pair<int, int>, ADWord> byGroup;
  std::map<int, ADWord> byId;
  Declared() {
#define AD_HOSTFN_G(g, id, R, params)                                                          \
  {                                                                                            \
    ADWord w = reinterpret_cast<ADWord>(&Thunk<ad::G_##g, id, ad::HostFn<ad::G_##g, id>::Type>::Call); \
    byGroup[{ad::G_##g, id}] = w;                                                              \
    byId[id] = w;                                                                              \
  }
#include "glue/HostFunctionList.h"
#undef AD_HOSTFN_G
#define AD_HOSTFN(id, R, params)                                                          \
  {                                                                                       \
    ADWord w = reinterpret_cast<ADWord>(&Thunk<kSingle, id, ad::SingleFn<id>::Type>::Call); \
    byGroup[{kSingle, id}] = w;                                                           \
    byId[id] = w;                                                                         \
  }
#include "glue/HostFunctions/single.def"
#undef AD_HOSTFN
  }
};
const Declared& TheDeclared() {
  static const Declared d;
  return d;
}

// An id no plug-in can call (it is not declared) still gets a word.
int32_t Undeclared() {
  host().log().add({"TRAP undeclared", "", {}, ADERR_ERROR});
  if (host().onTrap) host().onTrap("a plug-in called a host function that is not declared");
  return ADERR_ERROR;
}

}  // namespace

bool RegisterImplementation(ad::GroupRow g, int id, ADWord fn) {
  Implementations()[{g, id}] = fn;
  return true;
}

ADWord Host::implementation(ad::GroupRow g, int id) const {
  auto o = overrides_.find({g, id});
  if (o != overrides_.end()) return o->second;
  auto it = Implementations().find({g, id});
  return it == Implementations().end() ? 0 : it->second;
}

int32_t Host::fillGroup(Plugin& p, uint32_t code, ADWord*** table, const uint32_t* list, int32_t count) {
  auto refuse = [&](const std::string& why, int32_t r) {
    log_.add({"rec getFunctionGroup " + CodeName(code) + " refused: " + why, CodeName(p.id), {count}, r});
    return r;
  };
  if (!table) return refuse("no table", paramErr);
  if (!list) {  // attach a published group
    auto it = published.find(int32_t(code));
    if (it == published.end()) return refuse("no such group", paramErr);
    *table = it->second.second.first;
    log_.add({"rec getFunctionGroup " + std::to_string(code), CodeName(p.id), {}, 0});
    return 0;
  }
  int row = 0;
  for (int r = 1; r <= ad::kGroupCount && !row; ++r)
    if (ad::CodeOf(p.revision, r) == code && ad::ListOf(p.revision, r).present) row = r;
  log_.add({"rec getFunctionGroup " + CodeName(code), CodeName(p.id), {count}, 0});
  if (!row) return refuse("not a group of this revision", paramErr);
  if (auto f = faults_.failGroupRow.find(row); f != faults_.failGroupRow.end()) return refuse("fault", f->second);
  const int request = ++faults_.groupRowRequests[row];
  if (auto f = faults_.failGroupRowRequest.find(row);
      f != faults_.failGroupRowRequest.end() && f->second.first == request)
    return refuse("fault", f->second.second);
  if (auto f = faults_.failGroupCode.find(code); f != faults_.failGroupCode.end()) return refuse("fault", f->second);
  ad::IdList ids = ad::ListOf(p.revision, row);
  if (count != ids.n + 1 || list[0] != AD_FUNCGROUP_MAGIC) return refuse("bad request", paramErr);
  for (int k = 0; k < ids.n; ++k)
    if (list[k + 1] != ids.id[k]) return refuse("id " + std::to_string(list[k + 1]) + " out of place", paramErr);
  Handle h = NewHandle(Size(sizeof(ADWord) * size_t(count)));
  if (!h) return refuse("no memory", memFullErr);
  auto* words = reinterpret_cast<ADWord*>(*h);
  words[0] = AD_FUNCGROUP_MAGIC;
  const auto& declared = TheDeclared().byGroup;
  for (int k = 0; k < ids.n; ++k) {
    auto it = declared.find({row, ids.id[k]});
    words[k + 1] = it != declared.end() ? it->second : reinterpret_cast<ADWord>(&Undeclared);
  }
  p.tables.push_back(h);
  *table = reinterpret_cast<ADWord**>(h);
  return 0;
}

int32_t Records::GetHostFunctions(int32_t, ADWord* words, int32_t count) {
  Host& h = host();
  Plugin* p = h.caller();
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = int32_t(words[i]);
    auto it = TheDeclared().byId.find(id);
    int32_t r = it == TheDeclared().byId.end() || h.faults().failHostFunction.count(id) ? paramErr : 0;
    h.log().add({"rec getHostFunctions " + std::to_string(id), p ? CodeName(p->id) : "", {}, r});
    if (r) return r;
    words[i] = it->second;
  }
  return 0;
}

}  // namespace vfhost
