/*
 * Tracks print sessions, page formats and settings as counted objects, and stores where a job is
 * to go without printing anything. The reference a caller holds is the object's address, looked up
 * in one map before use. An object starts with a count of 1 and leaves the map when PMRelease
 * brings that to 0.
 */
#include "carbonlite/Printing.h"

#include <map>
#include <memory>
#include <set>

namespace {

enum class Kind { Session, PageFormat, PrintSettings };

struct Object {
  Kind kind;
  int count = 1;
  cl::PMDestination destination;
};

// Every object by its address: a stale or foreign pointer is refused, not
// dereferenced.
std::map<const void*, std::unique_ptr<Object>>& Objects() {
  static std::map<const void*, std::unique_ptr<Object>> objects;
  return objects;
}

// Refuses an object of another kind too, so a page format passed as a session is not found.
Object* Find(const void* p, Kind kind) {
  auto it = Objects().find(p);
  return it != Objects().end() && it->second->kind == kind ? it->second.get() : nullptr;
}

template <class T>
OSStatus Make(T* out, Kind kind) {
  if (!out) return kPMInvalidParameter;
  auto o = std::make_unique<Object>();
  o->kind = kind;
  *out = reinterpret_cast<T>(o.get());
  // std::move is only a cast here: the pointer is taken over in the assignment itself, after
  // o.get() has given the key.
  Objects()[o.get()] = std::move(o);
  return noErr;
}

}  // namespace

OSStatus PMCreateSession(PMPrintSession* session) { return Make(session, Kind::Session); }
OSStatus PMCreatePageFormat(PMPageFormat* format) { return Make(format, Kind::PageFormat); }
OSStatus PMCreatePrintSettings(PMPrintSettings* settings) { return Make(settings, Kind::PrintSettings); }

OSStatus PMSessionValidatePageFormat(PMPrintSession session, PMPageFormat format, Boolean* changed) {
  if (!Find(session, Kind::Session) || !Find(format, Kind::PageFormat)) return kPMInvalidObject;
  // Validation changes nothing in the format; it only checks that both objects exist and are of
  // the right kind.
  if (changed) *changed = false;
  return noErr;
}

OSStatus PMSessionValidatePrintSettings(PMPrintSession session, PMPrintSettings settings, Boolean* changed) {
  if (!Find(session, Kind::Session) || !Find(settings, Kind::PrintSettings)) return kPMInvalidObject;
  if (changed) *changed = false;
  return noErr;
}

OSStatus PMRetain(PMObject object) {
  auto it = Objects().find(object);
  if (it == Objects().end()) return kPMInvalidObject;
  ++it->second->count;
  return noErr;
}

OSStatus PMRelease(PMObject object) {
  auto it = Objects().find(object);
  if (it == Objects().end()) return kPMInvalidObject;
  // Erasing the entry deletes the object. After one PMRetain it takes two releases to get here.
  if (--it->second->count == 0) Objects().erase(it);
  return noErr;
}

OSStatus PMSessionSetDestination(PMPrintSession session, PMPrintSettings settings, PMDestinationType type,
                                 CFStringRef format, CFURLRef location) {
  Object* s = Find(session, Kind::Session);
  Object* p = Find(settings, Kind::PrintSettings);
  if (!s || !p) return kPMInvalidObject;
  if (type != kPMDestinationPrinter && type != kPMDestinationFile) return kPMInvalidParameter;
  // Built apart and stored only at the end, so a call that fails leaves the earlier destination in
  // both objects.
  cl::PMDestination d;
  d.type = type;
  if (format) d.format = cl::StringText(format);
  if (type == kPMDestinationFile) {
    if (!location) return kPMInvalidParameter;
    // A Copy function gives the caller a reference to release, which is done once the text has
    // been taken.
    CFStringRef path = CFURLCopyFileSystemPath(location, kCFURLPOSIXPathStyle);
    if (!path) return kPMInvalidParameter;
    d.path = cl::StringText(path);
    CFRelease(path);
  }
  // Kept in both, and PMDestinationOf reads it back from the settings.
  s->destination = p->destination = d;
  return noErr;
}

namespace cl {

bool PMDestinationOf(PMPrintSettings settings, PMDestination* out) {
  Object* p = Find(settings, Kind::PrintSettings);
  if (!p || !out) return false;
  *out = p->destination;
  return true;
}

// Counts objects, not references: one retained twice still counts once.
int PMLiveObjects() { return int(Objects().size()); }

}  // namespace cl
