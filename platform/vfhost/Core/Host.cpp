/*
 * Brings plug-ins up, runs their callbacks and takes them down again, all through one process-wide
 * Host. A plug-in comes from its bundle through load or from a given entry function through link,
 * and both pass it to start, which runs the entry and, once it is accepted, its setup and hooks
 * callbacks. From then on fire selects the active registrations for a code and runs each through
 * call, which logs it and puts the plug-in on the stack. Takedown callbacks come before any tables
 * are freed, and renew resets the whole state for another test.
 */
#include <algorithm>
#include <dlfcn.h>

#include "Core/Records.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Filters.h"
#include "vfhost/LayoutDom.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"

namespace vfhost {

Host& Host::get() {
  // Tables are freed at exit; the modules stay loaded until then.
  static Host* h = new Host;
  // Its destructor runs at exit and frees the handles first, as the lists that hold them go with
  // the host.
  static struct Cleanup {
    ~Cleanup() {
      for (auto& p : h->plugins_)
        for (Handle t : p->tables) DisposeHandle(t);
      delete h;
    }
  } cleanup;
  return *h;
}

Plugin* Host::plugin(const std::string& name) {
  for (auto& p : plugins_)
    if (p->name == name) return p.get();
  return nullptr;
}

int16_t Host::openResources() {
  resFile = cl::OpenResFilePath(root + "/VarloFolian.app/Contents/Resources/VarloFolian.rsrc", fsRdPerm);
  if (resFile > 0) UseResFile(resFile);
  return resFile;
}

namespace {

// Used as the entry when link is given none. The product is 0 with or without a record, so
// activation reports success.
int32_t CallEntry(void* record) { return 0 * (record != nullptr); }

// While a plug-in runs it is on the host's stack and its resource file is
// the current one (the host's file lies below it in the chain), as plug-ins
// read their own string lists without selecting their file first; the file
// that was current comes back when the call returns.
class InPlugin {
 public:
  InPlugin(std::vector<Plugin*>& stack, Plugin& p) : stack_(stack), saved_(CurResFile()) {
    stack_.push_back(&p);
    // A plug-in without a resource file of its own leaves the current one in place.
    if (p.resFile > 0) UseResFile(p.resFile);
  }
  ~InPlugin() {
    stack_.pop_back();
    if (saved_ > 0) UseResFile(saved_);
  }
  // A copy would take the plug-in off the stack a second time.
  InPlugin(const InPlugin&) = delete;
  InPlugin& operator=(const InPlugin&) = delete;

 private:
  std::vector<Plugin*>& stack_;
  int16_t saved_;
};

}  // namespace

// The entry is logged before the call, so entries made by nested callbacks follow it. The mark
// keeps its place, and the result is filled in there afterwards.
int32_t Host::call(Plugin& p, ADCallback fn, void* record, const std::string& what) {
  size_t at = log_.mark();
  log_.add({what, CodeName(p.id), {}, 0});
  int32_t r;
  {
    InPlugin in(stack_, p);
    r = fn(record);
  }
  log_.setResult(at, r);
  return r;
}

// Activation must return 0 and be accepted before setup and hooks run. A plug-in that fails here
// still counts as loaded and stays in the list.
LoadResult Host::start(Plugin& p, const LoadOptions& o) {
  InstallLayoutDom();  // before any plug-in can look for it
  LoadResult res;
  res.loaded = true;
  p.info = {};
  p.info.version = o.hostVersion;
  p.info.flags = o.flags;
  p.info.attribute = o.attribute;
  p.info.language = o.language;
  Records::Fill(p);
  auto entry = p.entry;
  auto run = [&](void* rec, const char* what) {
    size_t at = log_.mark();
    log_.add({what, p.name, {}, 0});
    int32_t r;
    {
      InPlugin in(stack_, p);
      r = entry(rec);
    }
    log_.setResult(at, r);
    return r;
  };
  // Under the component protocol the entry only fills in a record of functions, and activation is
  // a second call through that record. Otherwise the entry takes the activation record directly.
  if (o.protocol == Protocol::Component) {
    p.component = {};
    p.component.protocol = AD_COMPONENT_PROTOCOL;
    res.activation = run(&p.component, "entry component");
    if (res.activation == 0 && p.component.activate) {
      // Both calls below count as made while the plug-in runs. Unlike InPlugin, this leaves the
      // current resource file as it is.
      stack_.push_back(&p);
      res.activation = p.component.activate(&p.activate);
      if (res.activation == 0 && p.component.versionCheck) {
        RCVersCheckRec rc{};
        p.component.versionCheck(&p.info, &rc);
        log_.add({"rec versionCheck " + CodeName(rc.pluginId), CodeName(p.id), {int64_t(rc.version), rc.status}, 0});
      }
      stack_.pop_back();
    }
  } else {
    res.activation = run(&p.activate, "entry activate");
  }
  // Only the low byte of the last answer counts: 0x100 is a refusal, 0x101 an acceptance.
  res.accepted = !p.accepts.empty() && (p.accepts.back().answer & 0xFF) != 0;
  if (res.activation != 0 || !res.accepted) return res;
  auto setup = [&] {
    if (p.setupCallback) res.setup = call(p, p.setupCallback, &p.setup, "cb setup " + CodeName(p.id));
  };
  auto hooks = [&] {
    if (p.addHooksCallback) res.addHooks = call(p, p.addHooksCallback, &p.addHooks, "cb addhooks " + CodeName(p.id));
  };
  if (o.addHooksFirst) {
    hooks();
    setup();
  } else {
    setup();
    hooks();
  }
  return res;
}

LoadResult Host::load(const std::string& name, const LoadOptions& options) {
  std::string bundle = root + "/Addendix/" + name + ".adx/Contents/";
  auto p = std::make_unique<Plugin>();
  p->name = name;
  int16_t cur = CurResFile();
  p->resFile = cl::OpenResFilePath(bundle + "Resources/" + name + ".rsrc", fsRdPerm);
  // Restores the file that was current, so the plug-in's own is selected only while it runs.
  if (cur > 0) UseResFile(cur);
  p->module = ::dlopen((bundle + "MacOs/" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (p->module) p->entry = reinterpret_cast<int32_t (*)(void*)>(::dlsym(p->module, "ADActivateCallback"));
  // A module that does not open and one without the entry symbol end alike: a log entry, an empty
  // result and nothing added to the list.
  if (!p->entry) {
    log_.add({"load failed " + name, "", {}, 0});
    return {};
  }
  // Stays valid after the move, as only the owning pointer moves and not the plug-in. It is listed
  // before start, so fire can already reach what it registers there.
  Plugin& ref = *p;
  plugins_.push_back(std::move(p));
  return start(ref, options);
}

LoadResult Host::link(const std::string& name, int32_t (*entry)(void*), const LoadOptions& options) {
  auto p = std::make_unique<Plugin>();
  p->name = name;
  p->entry = entry ? entry : CallEntry;
  if (!options.resourceFile.empty()) {
    int16_t cur = CurResFile();
    p->resFile = cl::OpenResFilePath(options.resourceFile, fsRdPerm);
    if (cur > 0) UseResFile(cur);
  }
  Plugin& ref = *p;
  plugins_.push_back(std::move(p));
  return start(ref, options);
}

void Host::announceLanguage(int16_t language) {
  adsetlanguagerec r{};
  r.language = language;
  fire(ADCB_SETLANGUAGE, &r);
}

// Handlers run by order and, where that is equal, by sequence: (order 5, sequence 1), (0, 2), (0,
// 3) run as 2, 3, 1. The answer is that of the last handler run, or 0 when there was none.
int32_t Host::fire(int32_t code, void* record, Fire policy, Plugin* only) {
  struct Target {
    Plugin* p;
    const Registration* r;
  };
  std::vector<Target> targets;
  for (auto& p : plugins_) {
    if (only && p.get() != only) continue;
    for (const Registration& r : p->registrations)
      if (r.code == code && r.mode == AD_MODE_ACTIVE) targets.push_back({p.get(), &r});
  }
  std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
    return a.r->order != b.r->order ? a.r->order < b.r->order : a.r->sequence < b.r->sequence;
  });
  int32_t last = 0;
  for (const Target& t : targets) {
    // Written anew for each handler, as the one before may have changed it. Any record passed in
    // must therefore begin with an ADCallbackHeader.
    if (record) *static_cast<ADCallbackHeader*>(record) = {code, 0};
    last = call(*t.p, t.r->callback, record, "cb " + std::to_string(code) + " " + CodeName(t.p->id));
    if ((policy == Fire::StopAtNonzero && last != 0) || (policy == Fire::StopAtHandled && last == ADERR_HANDLED))
      break;
  }
  return last;
}

bool Host::unload(const std::string& name) {
  // Searched from the back, so of several plug-ins with one name the latest goes first. Fakes are
  // passed over.
  auto it = std::find_if(plugins_.rbegin(), plugins_.rend(), [&](const auto& p) { return p->name == name && !p->fake; });
  if (it == plugins_.rend()) return false;
  Plugin* p = it->get();
  // Fired while the plug-in's tables, resource file and published groups are all still there.
  for (int32_t code : {ADCB_TAKEDOWN, ADCB_DEACTIVATE}) {
    advoidrec rec{};
    fire(code, &rec, Fire::All, p);
  }
  for (auto* offers : {&filters().imports, &filters().exports, &filters().pictureTypes})
    std::erase_if(*offers, [&](const FileTypeOffer& o) { return o.plugin == name; });
  std::erase_if(filters().signatures, [&](const TypeSignature& t) { return t.plugin == name; });
  std::erase_if(published, [&](const auto& entry) { return entry.second.first == p; });
  for (Handle t : p->tables) DisposeHandle(t);
  if (p->resFile > 0) CloseResFile(p->resFile);
  log_.add({"unload " + name, "", {}, 0});
  // A reverse iterator's base lies one past its element, so the base of the next one is the
  // element itself. This frees p and has to come last.
  plugins_.erase(std::next(it).base());
  return true;
}

void Host::renew() {
  // Needs the plug-ins still listed, as it fires their takedown callbacks; it does nothing if the
  // host has quit already.
  quit();
  for (auto& p : plugins_) {
    for (Handle t : p->tables) DisposeHandle(t);
    if (p->resFile > 0) CloseResFile(p->resFile);
  }
  plugins_.clear();
  stack_.clear();
  published.clear();
  for (auto* offers : {&filters().imports, &filters().exports, &filters().pictureTypes}) offers->clear();
  filters().signatures.clear();
  // Dialogs left open or scripted by the last test would answer this one's.
  dialogs() = Dialogs();
  // What the last plug-ins registered with the menus and the undo list.
  menus().fileTypes.clear();
  menus().suffixes.clear();
  model().undoTypes.clear();
  log_.clear();
  faults_ = Faults{};
  errorTexts_.clear();
  errorReports_.clear();
  alertAnswers_.clear();
  alerts_.clear();
  problemReports_.clear();
  // Numbering starts over, so the codes and groups a test is given do not depend on the tests
  // before it.
  nextCode_ = 10000;
  nextGroup_ = 1000;
  sequence_ = 0;
  // Cleared again, or the next quit would return at once.
  quit_ = false;
}

void Host::quit() {
  if (quit_) return;
  // Set first, so a quit called from one of the handlers below returns at once.
  quit_ = true;
  dialogs().closePalettes();
  clearUndo();
  // All plug-ins get the takedown before the first one is deactivated. Fakes take part too, which
  // is why they are removed only afterwards.
  for (int32_t code : {ADCB_TAKEDOWN, ADCB_DEACTIVATE})
    for (auto& p : plugins_) {
      advoidrec rec{};
      fire(code, &rec, Fire::All, p.get());
    }
  closeSettingsFile();
  removeFakes();
  RemoveLayoutDom();
}

}  // namespace vfhost
