/*
 * Plays the scripting plug-in 'VSXs' and keeps what is registered with it in one shared gCalls.
 * Word 0 stores a caller's handler record and name, and SendScriptingRequest later calls back
 * through them; without both it answers -50.
 */
#include <cstring>
#include <string>

#include "carbonlite/MacTypes.h"
#include "vfhost/Fakes.h"

namespace vfhost::fakes {
namespace {

ScriptingCalls gCalls;

std::string Caller() {
  Plugin* p = host().caller();
  return p ? CodeName(p->id) : "";
}

// Word 5: a plug-in's event records, 50 bytes each.
int32_t AddEvents(const void* records, int32_t count) {
  // Null records or a count below 1 keep the earlier bytes, though eventCount still takes the new
  // count.
  if (records && count > 0) {
    auto* b = static_cast<const uint8_t*>(records);
    gCalls.events.assign(b, b + size_t(count) * kScriptingEventSize);
  }
  gCalls.eventCount = count;
  host().log().add({"fake VSXs 5", Caller(), {count}, 0});
  return gCalls.answer5;
}

// Word 0: a plug-in's object handlers.
int32_t AddObjectHandlers(const void* record) {
  // Only the pointer is kept, so the record must stay alive until the last request.
  gCalls.handlers = record;
  Plugin* p = host().caller();
  gCalls.handlerPlugin = p ? p->name : "";
  host().log().add({"fake VSXs 0", Caller(), {}, 0});
  return gCalls.answer0;
}

}  // namespace

ScriptingCalls& Scripted() { return gCalls; }

int32_t SendScriptingRequest(aerequestrec& request) {
  Plugin* p = host().plugin(gCalls.handlerPlugin);
  if (!gCalls.handlers || !p) return -50;
  // The plug-in id fills the record's first word, the handlers follow.
  const auto* words = static_cast<const ADWord*>(gCalls.handlers);
  auto handle = reinterpret_cast<ADCallback>(words[3]);
  if (!handle) return -50;
  return host().call(*p, handle, &request, "fake VSXs HandleAEvent");
}

Fake& Scripting(bool withGroup) {
  Fake& f = host().addFake(FourCC("VSXs"));
  if (f.plugin().codeRuns.empty()) {
    // Clears the answers as well, so answer0 and answer5 have to be set after the registration.
    gCalls = {};
    f.codes(10);
    if (withGroup) {
      std::vector<ADWord> words(8, 0);
      words[0] = Fake::Word(&AddObjectHandlers);
      words[5] = Fake::Word(&AddEvents);
      f.group(words);
    }
  }
  return f;
}

}  // namespace vfhost::fakes
