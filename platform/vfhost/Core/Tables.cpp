// The tables of host functions: every declared id gets a typed thunk that
// logs the call and runs vfhost's implementation (or a test's override), or
// traps when there is none.
#include <algorithm>
#include <map>
#include <vector>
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

ADWord OwnImplementation(ad::GroupRow g, int id) {
  auto it = Implementations().find({g, id});
  return it == Implementations().end() ? 0 : it->second;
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
    // vfhost's own implementation is looked up once; a test's override is
    // asked for only while there is one.
    static ADWord own = 0;
    if (!own) own = OwnImplementation(G, Id);
    const ADWord impl = h.hasOverrides() ? h.implementation(G, Id) : own;
    if (!impl) {
      Plugin* p = h.caller();
      const std::string who = p ? CodeName(p->id) : "";
      h.log().add({"TRAP " + GroupName(G) + " " + std::to_string(Id), who, {}, ADERR_ERROR});
      if (h.onTrap)
        h.onTrap("plug-in " + (p ? p->name : std::string("?")) + " (" + who + ") called " + GroupName(G) +
                 " " + std::to_string(Id) + ", which vfhost does not implement");
      return R(ADERR_ERROR);
    }
    if (!h.log().active()) return reinterpret_cast<R (*)(A...)>(impl)(a...);
    Plugin* p = h.caller();
    LogEntry e{GroupName(G) + " " + std::to_string(Id), p ? CodeName(p->id) : "", {}, 0};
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
// reaches. Sorted arrays made once: start-up builds no tree of a node per
// function (and the exit frees none).
struct Declared {
  using Key = std::pair<int, int>;
  std::vector<std::pair<Key, ADWord>> byGroup;
  std::vector<std::pair<int, ADWord>> byId;  // an id declared twice: the later declaration's
  Declared() {
#define AD_HOSTFN_G(g, id, R, params)                                                                   \
  byGroup.push_back({{ad::G_##g, id}, reinterpret_cast<ADWord>(&Thunk<ad::G_##g, id, ad::HostFn<ad::G_##g, id>::Type>::Call)});
#include "glue/HostFunctionList.h"
#undef AD_HOSTFN_G
#define AD_HOSTFN(id, R, params) \
  byGroup.push_back({{kSingle, id}, reinterpret_cast<ADWord>(&Thunk<kSingle, id, ad::SingleFn<id>::Type>::Call)});
#include "glue/HostFunctions/single.def"
#undef AD_HOSTFN
    for (const auto& [key, w] : byGroup) byId.push_back({key.second, w});
    Keep(byGroup);
    Keep(byId);
  }
  // Sorted by key, the later of equal keys kept (as an assignment to a map
  // in declaration order leaves it).
  template <class V>
  static void Keep(V& v) {
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t out = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      if (i + 1 < v.size() && !(v[i].first < v[i + 1].first)) continue;
      v[out++] = v[i];
    }
    v.resize(out);
  }
  template <class V, class K>
  static const ADWord* Find(const V& v, const K& key) {
    auto it = std::lower_bound(v.begin(), v.end(), key, [](const auto& e, const K& k) { return e.first < k; });
    return it != v.end() && it->first == key ? &it->second : nullptr;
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
  const Declared& declared = TheDeclared();
  for (int k = 0; k < ids.n; ++k) {
    const ADWord* w = Declared::Find(declared.byGroup, Declared::Key{row, ids.id[k]});
    words[k + 1] = w ? *w : reinterpret_cast<ADWord>(&Undeclared);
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
    const ADWord* w = Declared::Find(TheDeclared().byId, id);
    int32_t r = !w || h.faults().failHostFunction.count(id) ? paramErr : 0;
    h.log().add({"rec getHostFunctions " + std::to_string(id), p ? CodeName(p->id) : "", {}, r});
    if (r) return r;
    words[i] = *w;
  }
  return 0;
}

}  // namespace vfhost
