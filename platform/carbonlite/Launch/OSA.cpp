/*
 * Offers a scripting component that understands one form of script, an "open location" line inside
 * an "ignoring application responses" block. OSACompile reduces such a text to its address and
 * files it under an ID, and OSAExecute hands that address to cl::OpenURL. Scripts and the last
 * error belong to the instance from OpenDefaultComponent and go away with CloseComponent.
 */
#include "carbonlite/OSA.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/OpenURL.h"

struct ComponentInstanceRecord {
  std::map<OSAID, std::string> scripts;  // id -> the address it opens
  // Only counts up, so the ID of a disposed script is not given to a later one.
  OSAID next = 1;
  // Replaced by the next failure but not cleared by a success, so it has meaning only right after
  // errOSAScriptError.
  std::string error;  // the last script error's message
};

namespace {

// Answered when an ID is not in the instance's map, as after OSADispose.
constexpr OSErr kInvalidID = -1751;
bool gPresent = true;
int gOpen = 0;

std::string DescText(const AEDesc* d) {
  if (!d || d->descriptorType != typeChar || !d->dataHandle) return {};
  return std::string(*d->dataHandle, size_t(GetHandleSize(d->dataHandle)));
}

// The lines of the text, ended by CR, LF or CR LF; a last line may be unended.
std::vector<std::string_view> Lines(std::string_view t) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\r' && t[i] != '\n') continue;
    out.push_back(t.substr(start, i - start));
    // Skips the LF of a CR LF pair, which would otherwise add an empty line.
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < t.size()) out.push_back(t.substr(start));
  return out;
}

// The address of the one script form, or false.
bool Parse(std::string_view text, std::string& address) {
  const auto lines = Lines(text);
  if (lines.size() != 3 || lines[0] != "ignoring application responses" || lines[2] != "end ignoring") return false;
  constexpr std::string_view kOpen = "open location \"";
  const std::string_view l = lines[1];
  // The opening text is 15 characters long and itself ends in a quote. Asking for at least 16
  // keeps that quote from also passing as the closing one.
  if (!l.starts_with(kOpen) || l.size() < kOpen.size() + 1 || l.back() != '"') return false;
  const std::string_view a = l.substr(kOpen.size(), l.size() - kOpen.size() - 1);
  // With no quotes or backslashes inside, the address needs no unescaping here and OSADisplay can
  // put it back between quotes as it is.
  if (a.find('"') != std::string_view::npos || a.find('\\') != std::string_view::npos) return false;
  address = std::string(a);
  return true;
}

OSErr TextDesc(const std::string& s, AEDesc* out) {
  return out ? AECreateDesc(typeChar, s.data(), Size(s.size()), out) : OSErr(-50);
}

}  // namespace

// Returns null for another component type or while the tests have the component switched off. The
// caller owns the instance and ends it with CloseComponent.
ComponentInstance OpenDefaultComponent(OSType type, OSType subtype) {
  if (!gPresent || type != kOSAComponentType || subtype != kAppleScriptSubtype) return nullptr;
  ++gOpen;
  return new ComponentInstanceRecord;
}

OSErr CloseComponent(ComponentInstance instance) {
  if (!instance) return -50;
  --gOpen;
  delete instance;
  return 0;
}

OSErr OSACompile(ComponentInstance c, const AEDesc* source, int32_t, OSAID* script) {
  if (!c || !source || !script) return -50;
  std::string address;
  // A text that does not parse uses up no ID and leaves `script` unwritten.
  if (source->descriptorType != typeChar || !Parse(DescText(source), address)) {
    c->error = "Expected the one \"open location\" script.";
    return errOSAScriptError;
  }
  *script = c->next++;
  c->scripts[*script] = std::move(address);
  return 0;
}

OSErr OSAExecute(ComponentInstance c, OSAID script, OSAID, int32_t, OSAID* result) {
  if (!c) return -50;
  // Set before the lookup, so the result is the null script on failure too.
  if (result) *result = kOSANullScript;
  const auto s = c->scripts.find(script);
  if (s == c->scripts.end()) return kInvalidID;
  const OSStatus e = cl::OpenURL(s->second);
  if (e != 0) {
    c->error = "Can't open location \"" + s->second + "\" (" + std::to_string(e) + ").";
    return errOSAScriptError;
  }
  return 0;  // open location has no value
}

OSErr OSAScriptError(ComponentInstance c, OSType selector, DescType type, AEDesc* result) {
  if (!c || selector != kOSAErrorMessage || type != typeChar) return -50;
  return TextDesc(c->error, result);
}

// Rebuilds just the "open location" line from the stored address, without the lines around it.
OSErr OSADisplay(ComponentInstance c, OSAID value, DescType type, int32_t, AEDesc* result) {
  if (!c || type != typeChar) return -50;
  const auto s = c->scripts.find(value);
  if (s == c->scripts.end()) return kInvalidID;
  return TextDesc("open location \"" + s->second + "\"", result);
}

OSErr OSADispose(ComponentInstance c, OSAID id) {
  if (!c) return -50;
  return c->scripts.erase(id) ? 0 : kInvalidID;
}

namespace cl::test {
void SetScriptingComponent(bool present) { gPresent = present; }
int OpenComponents() { return gOpen; }
}  // namespace cl::test
