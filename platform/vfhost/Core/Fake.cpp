// Host-side fakes of plug-ins outside the system.
#include <array>
#include <utility>

#include "Core/Records.h"

namespace vfhost {
namespace {

// A null word of a fake's group becomes a trap that names the fake and the
// slot; a plain function cannot carry them, so each trap word is one of a
// pool of functions, given out once per (fake, slot).
constexpr size_t kTrapWords = 256;
std::array<std::string, kTrapWords + 1> gTrapNames;
size_t gTrapsUsed = 0;

template <size_t N>
int32_t TrapWord() {
  Host& h = host();
  Plugin* p = h.caller();
  std::string who = p ? CodeName(p->id) : "";
  const std::string& slot = gTrapNames[N].empty() ? std::string("fake ? ?") : gTrapNames[N];
  h.log().add({"TRAP " + slot, who, {}, ADERR_ERROR});
  if (h.onTrap)
    h.onTrap("plug-in " + (p ? p->name : std::string("?")) + " (" + who + ") called " + slot +
             ", which the fake does not define");
  return ADERR_ERROR;
}

template <size_t... N>
constexpr std::array<ADWord, sizeof...(N)> TrapTable(std::index_sequence<N...>) {
  return {reinterpret_cast<ADWord>(&TrapWord<N>)...};
}

ADWord Trap(const Plugin& p, size_t slot) {
  static const auto table = TrapTable(std::make_index_sequence<kTrapWords + 1>());
  // The last word is shared once the pool is used up (it names no slot).
  size_t n = gTrapsUsed < kTrapWords ? gTrapsUsed++ : kTrapWords;
  if (n < kTrapWords) gTrapNames[n] = "fake " + CodeName(p.id) + " " + std::to_string(slot);
  return table[n];
}

}  // namespace

int32_t Fake::codes(int32_t count) {
  int32_t first = 0;
  return Records::ReserveCodesFor(plugin_, count, &first) ? 0 : first;
}

int32_t Fake::group(const std::vector<ADWord>& words) {
  int32_t id = 0;
  if (words.empty() || Records::ReserveGroupsFor(plugin_, 1, &id)) return 0;
  // Pointer-sized words, as a plug-in publishes them.
  Handle h = NewHandle(Size(sizeof(ADWord) * words.size()));
  if (!h) return 0;
  auto* w = reinterpret_cast<ADWord*>(*h);
  for (size_t k = 0; k < words.size(); ++k) w[k] = words[k] ? words[k] : Trap(plugin_, k);
  plugin_.tables.push_back(h);
  host().published[id] = {&plugin_, {reinterpret_cast<ADWord**>(h), int32_t(words.size())}};
  return id;
}

Fake& Fake::on(int32_t code, ADCallback fn, int32_t mode, int32_t order) {
  Records::RegisterFor(plugin_, code, fn, mode, order);
  return *this;
}

Fake& Host::addFake(uint32_t id) {
  for (auto& p : plugins_)
    if (p->fake && p->id == id) return *p->fake;
  auto p = std::make_unique<Plugin>();
  p->name = CodeName(id);
  p->id = id;
  p->fake = std::make_unique<Fake>(*p);
  log_.add({"fake " + p->name + " added", "", {}, 0});
  Fake& f = *p->fake;
  plugins_.push_back(std::move(p));
  return f;
}

void Host::removeFakes() {
  for (auto it = published.begin(); it != published.end();)
    it = it->second.first->fake ? published.erase(it) : std::next(it);
  for (auto& p : plugins_)
    if (p->fake)
      for (Handle t : p->tables) DisposeHandle(t);
  std::erase_if(plugins_, [](const std::unique_ptr<Plugin>& p) { return p->fake != nullptr; });
}

}  // namespace vfhost
