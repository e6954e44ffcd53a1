// vfhost: the stand-in for the page-layout host. It loads plug-ins, runs
// their activation, setup and add-hooks callbacks, fills their tables of host
// functions, keeps their callback registrations and logs every call both
// ways. Its state is the one process-wide vfhost::Host.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADGroups.h"
#include "glue/HostFunctions.h"
#include "glue/ADRecords.h"

namespace vfhost {

enum class Protocol { Activate, Component };

// The pseudo-group of the single host functions (glue/HostFunctions/
// single.def): no table row has it.
inline constexpr ad::GroupRow kSingle = ad::GroupRow(0);

struct LoadOptions {
  uint32_t hostVersion = 0x06000000;
  uint16_t flags = 0;
  uint8_t attribute = 0;
  int16_t language = 0;
  bool addHooksFirst = false;
  Protocol protocol = Protocol::Activate;
  std::string resourceFile;  // for link(): a resource file to open, if any
};

struct LoadResult {
  bool loaded = false;  // the module and its entry were found
  int32_t activation = 0;
  bool accepted = false;
  int32_t setup = 0;
  int32_t addHooks = 0;
  bool setUp() const { return loaded && accepted && activation == 0 && setup == 0 && addHooks == 0; }
};

// What accept was called with.
struct AcceptCall {
  uint32_t pluginId;
  int32_t a1, major;
  uint32_t version;
  int32_t a4;
  int32_t answer;  // what accept answered; its low byte is the acceptance
};

struct Registration {
  int32_t code;
  ADCallback callback;
  int32_t mode;
  int32_t order;
  int16_t id;
  uint64_t sequence;
};

struct Plugin;
class Dialogs;
class Menus;

// A host-side fake of a plug-in outside the system (Host::addFake): an entry
// of the plug-in list without module that other plug-ins find by its id
// (getPluginBaseCode, getPluginBaseGroup, attaching to its group, 2502, 2516)
// as they would find the plug-in itself.
class Fake {
 public:
  explicit Fake(Plugin& p) : plugin_(p) {}
  // Reserves a run of count private codes as the plug-in's add-hooks would;
  // answers the first (0 when the host refuses).
  int32_t codes(int32_t count);
  // Reserves a group id and publishes the words under it, each a function
  // (Word(fn)); a null word traps when called, naming the fake and the slot.
  // Answers the group id (0 when the host refuses). Groups added one after
  // the other, with no reservation between, are the fake's base group + k,
  // as plug-ins attach them.
  int32_t group(const std::vector<ADWord>& words);
  // Registers a callback of code, as the plug-in's setup would.
  Fake& on(int32_t code, ADCallback fn, int32_t mode = AD_MODE_ACTIVE, int32_t order = 200);
  template <class F>
  static ADWord Word(F* fn) {
    return reinterpret_cast<ADWord>(fn);
  }
  Plugin& plugin() { return plugin_; }

 private:
  Plugin& plugin_;
};

struct Plugin {
  std::string name;
  uint32_t id = 0;  // from accept
  int revision = ad::kMainRevision;
  void* module = nullptr;
  int32_t (*entry)(void*) = nullptr;
  int16_t resFile = -1;
  alignas(8) vflinforec info{};
  adactivaterec activate{};
  adsetuprec setup{};
  adaddadhooksrec addHooks{};
  adcomponentrec component{};
  ADCallback setupCallback = nullptr, addHooksCallback = nullptr;
  std::vector<AcceptCall> accepts;
  std::vector<int32_t> hostCall20;
  std::vector<Registration> registrations;
  std::vector<std::pair<int32_t, int32_t>> codeRuns, groupRuns;  // (first, count)
  std::vector<std::string> setupErrors;
  std::map<int32_t, int32_t> codeSwitches;  // host function 2506
  std::vector<Handle> tables;
  std::unique_ptr<Fake> fake;  // set for a host-side fake
  bool listedInactive = false;  // a fake whose 2537 entry shows it not running
  int32_t status = 4;  // what adaddendix 4529 reports of it
};

enum class Fire { All, StopAtNonzero, StopAtHandled };

// A report of aderror 637: the number and the text that 641 registered under
// it (empty for a number the host did not hand out, such as a platform code).
struct ErrorReport {
  int16_t number = 0;
  std::string text;  // Mac Roman
  bool operator==(const ErrorReport&) const = default;
};

// An alert of aderror 624 as it was shown: its kind, alert id, whether a
// filter came with it, the four parameter texts of that moment (^0 to ^3,
// Mac Roman, from ParamText) and the item it answered.
struct Alert {
  int16_t kind = 0;
  int16_t id = 0;
  bool filtered = false;
  std::array<std::string, 4> texts;
  int32_t answer = 0;
};

// A problem that aderror 626 recorded for the host's report: its kind, the
// packed number and the two texts (Mac Roman; empty for a null string).
struct ProblemReport {
  int16_t kind = 0;
  int32_t number = 0;
  std::string text1, text2;
  bool operator==(const ProblemReport&) const = default;
};

// The call log: every call both ways.
struct LogEntry {
  std::string name;  // "addoc 507", "rec getFunctionGroup FBXU", "cb 618 VkT", "TRAP addoc 4804"
  std::string plugin;
  std::vector<int64_t> args;
  int64_t result = 0;
};

// The calls made, kept only while asked (tests assert on them; the program
// keeps none, so a long run does not grow without end). Echoing does not
// depend on keeping.
class Log {
 public:
  void keep(bool on) { keep_ = on; }
  bool keeping() const { return keep_; }
  bool active() const { return keep_ || echo_; }  // whether a call is worth an entry
  size_t mark() const { return entries_.size(); }
  std::vector<std::string> names(size_t since = 0) const;
  const std::vector<LogEntry>& entries() const { return entries_; }
  void add(LogEntry e);
  // The result of the entry added at mark `at` (nothing when not kept).
  void setResult(size_t at, int64_t result) {
    if (at < entries_.size()) entries_[at].result = result;
  }
  void echoTo(std::FILE* f) { echo_ = f; }
  void clear() { entries_.clear(); }  // keeping stays as it was

 private:
  std::vector<LogEntry> entries_;
  std::FILE* echo_ = nullptr;
  bool keep_ = true;
};

struct Faults {
  std::set<uint32_t> refuse;                 // plug-in ids accept refuses
  std::map<uint32_t, int32_t> acceptAnswer;  // plug-in id -> what accept answers instead
  std::map<int, int32_t> failGroupRow;       // row -> result
  // row -> (n, result): only the n-th fill request of that row (from 1) fails.
  std::map<int, std::pair<int, int32_t>> failGroupRowRequest;
  std::map<int, int> groupRowRequests;       // fill requests made per row
  std::map<uint32_t, int32_t> failGroupCode;  // group code -> result
  std::set<int32_t> failHostFunction;        // ids getHostFunctions refuses (singles too)
  int32_t failReserveCodes = 0, failReserveGroups = 0, failPublish = 0;
  int32_t nextCode = 0, nextGroup = 0;       // 0: the host's own next
};

class Host {
 public:
  static Host& get();

  // Loads vfroot/Addendix/<name>.adx and runs activation, setup and
  // add-hooks.
  LoadResult load(const std::string& name, const LoadOptions& options = {});
  // The same for a plug-in linked into the program.
  LoadResult link(const std::string& name, int32_t (*entry)(void*), const LoadOptions& options = {});
  // The end of the host's start-up, once every plug-in has loaded and
  // before any other call: the language callback (6) with the host's
  // language, as the host announces it to every plug-in.
  void announceLanguage(int16_t language);
  // Adds the host-side fake of the plug-in id (or answers the one added):
  // listed after the plug-ins loaded so far, with no module.
  Fake& addFake(uint32_t id);
  // Takedown then deactivation to every plug-in in load order; the fakes
  // then leave the list.
  void quit();
  // Tests, one after another in one process: after a quit (made now when
  // none was), the host a new process has: no plug-ins (their code stays
  // mapped, as for unload), no offers, published groups, codes handed out,
  // dialogs, file types, undo types, log, faults, alerts or reports.
  void renew();
  // Unloads the plug-in loaded last under the name, as a host does while it
  // runs on: takedown and deactivation to it alone, then its registrations,
  // file type offers, published groups, tables and resource file go. Its
  // code stays mapped (a host may keep it), so that a later load or link of
  // the same code meets its process-wide state as the unload left it.
  // False when no plug-in has the name.
  bool unload(const std::string& name);
  // The undo journal (Model::undoSteps): undoes or redoes the last step (0
  // when there is none), or discards every record kept (828 each).
  int32_t undo();
  int32_t redo();
  void clearUndo();
  // A host change the records handed over until endUndoStep belong to.
  void beginUndoStep(std::function<void()> hostUndo, std::function<void()> hostRedo);
  void endUndoStep();

  // Layout edits as the user makes them, each firing the plug-ins'
  // callbacks around the change (Core/ContentEdits.cpp). The box's layout
  // and the box become current. typeText fires 634 after the insertion;
  // deleteText 635 before and 636 after; deleteBox is DeleteBox (Edits.h)
  // whose redo deletes again, firing 62 and 71 while adundo 4495 answers
  // 2; deletePages fires 137, takes the pages' boxes out (not when
  // cancelled) and fires 933. copyPasteText copies a range of a story
  // into another (186 then 187 for each hidden item, dropped when a
  // plug-in clears the record's keep word; the placeholder fake's base
  // + 4 for each text placeholder copied whole) and duplicateBox copies a
  // box (base + 2 for its box placeholder); both answer paramErr for a
  // bad box or range. changeLayoutProperties runs the change between 962
  // and 963.
  int32_t typeText(int32_t box, int32_t offset, const std::string& text);
  int32_t deleteText(int32_t box, int32_t from, int32_t count);
  bool deleteBox(int32_t box);
  int32_t deletePages(int32_t layout, int16_t first, int16_t last, bool cancel = false);
  int32_t copyPasteText(int32_t fromBox, int32_t from, int32_t count, int32_t toBox, int32_t at,
                        int32_t hiddenCode = 186);
  int32_t duplicateBox(int32_t box);
  void changeLayoutProperties(int32_t layout, const std::function<void()>& change);

  // Calls the active registrations of `code` (of one plug-in, or all) in
  // ascending order value, equal values in registration order.
  int32_t fire(int32_t code, void* record, Fire policy = Fire::All, Plugin* only = nullptr);
  // Draws a text box's lines on screen into the current port, calling the
  // plug-ins around hidden text as printing does (vfhost/PrintJob.h);
  // paramErr for anything but a text box.
  int32_t drawBox(int32_t box);

  Log& log() { return log_; }
  // The dialog layer (vfhost/Dialogs.h) and the menus (vfhost/Menus.h).
  Dialogs& dialogs();
  Menus& menus();
  // Drags layout content over the windows (message 25, item under the
  // mouse): box 0 the current box's text selection, else that box (of a
  // library with fromLibrary). The mouse goes down and through the global
  // points; the window under each gets 2 when the drag enters it, 0 at each
  // point and 3 when it leaves; the last one gets 1 instead with a drop.
  void drag(int32_t box, const std::vector<Point>& points, bool drop, bool fromLibrary = false);
  Faults& faults() { return faults_; }
  Plugin* plugin(const std::string& name);

  // aderror: the texts registered with 641 by number (from 30000 up) and
  // the reports of 637 in order.
  std::map<int16_t, std::string>& errorTexts() { return errorTexts_; }
  std::vector<ErrorReport>& errorReports() { return errorReports_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  // aderror 624: the items the next alerts answer, in order (the test's
  // script: an alert without an answer fails the test), and the alerts
  // shown. aderror 626: the problems pending for the host's report.
  std::deque<int32_t>& alertAnswers() { return alertAnswers_; }
  std::vector<Alert>& alerts() { return alerts_; }
  std::vector<ProblemReport>& problemReports() { return problemReports_; }

  // The plug-in being called (innermost), or null.
  Plugin* caller() const { return stack_.empty() ? nullptr : stack_.back(); }

  // Replaces one host function for the rest of the process (tests); a null
  // function makes it trap.
  template <ad::GroupRow G, int Id>
  void override(typename ad::HostFn<G, Id>::Type fn) {
    overrides_[{G, Id}] = reinterpret_cast<ADWord>(fn);
  }
  template <int Id>
  void overrideSingle(typename ad::SingleFn<Id>::Type fn) {
    overrides_[{kSingle, Id}] = reinterpret_cast<ADWord>(fn);
  }
  ADWord implementation(ad::GroupRow g, int id) const;
  bool hasOverrides() const { return !overrides_.empty(); }

  // What a trap, or an alert without a scripted answer, reports besides its
  // log entry (tests: a failure; the program: a message and exit status 4).
  std::function<void(const std::string& message)> onTrap;
  // An alert without a scripted answer as the user would see it (Mac
  // Roman): its static texts with ^0 to ^3 filled in, and its buttons'
  // titles in item order. When set, it is called instead of onTrap.
  struct UnansweredAlert {
    int16_t id = 0;
    std::string text;
    std::vector<std::string> buttons;
  };
  std::function<void(const UnansweredAlert& alert)> onUnansweredAlert;
  // A message a plug-in reports to the user (aderror 637, 627), as it is
  // kept in errorReports, with the plug-in that reported it (null when no
  // plug-in is on the host's stack).
  std::function<void(const ErrorReport& report, const Plugin* from)> onErrorReport;

  std::string root;  // vfroot
  // Opens the host's resource file (root's VarloFolian.app/Contents/
  // Resources/VarloFolian.rsrc) and makes it current. Opened before any
  // plug-in's, it is the bottom of the resource chain. Answers resFile.
  int16_t openResources();
  int16_t resFile = -1;  // the host's resource file, -1 until opened (adspell 1689)
  // The settings file plug-ins keep their settings in (adresource 1524),
  // opened and made at the first ask, closed when the host quits; -1 when it
  // cannot be made.
  int16_t settingsFile(FSSpec* spec = nullptr);
  void closeSettingsFile();

  // Project files (Core/Projects.cpp): a carbonlite resource file with the
  // project's name, its layouts' names and one resource per project and
  // layout slug. saveProject fires 950, writes the project's file (the
  // path given, else its `file`; a copy leaves `file` as it was; neither is
  // paramErr), fires 951; kind 66 writes the
  // older format, which openProject reports through 46. openProject makes
  // the project and its layouts current, then fires 46 and 911. Each answers
  // the first nonzero result (of the host or the callbacks), or 0.
  int32_t saveProject(int32_t project, int16_t kind, uint8_t copyFlag, const std::string& path = "");
  int32_t openProject(const std::string& path, int32_t* project = nullptr);
  int32_t createProject(const std::string& name, int32_t* project = nullptr);
  int32_t closeProject(int32_t project);
  // Reverting (45) rereads the project's slugs from its file; 64 only fires.
  int32_t revert(int32_t project, int32_t kind);

  // Calls into a plug-in with it on the stack.
  int32_t call(Plugin& p, ADCallback fn, void* record, const std::string& what);

  // Record-function and table plumbing (Records.cpp, Tables.cpp).
  int32_t fillGroup(Plugin& p, uint32_t code, ADWord*** table, const uint32_t* list, int32_t count);
  int32_t nextCode_ = 10000, nextGroup_ = 1000;
  std::map<int32_t, std::pair<Plugin*, std::pair<ADWord**, int32_t>>> published;  // group id -> publisher

 private:
  Host() = default;
  LoadResult start(Plugin& p, const LoadOptions& options);
  void removeFakes();

  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<Plugin*> stack_;
  Log log_;
  Faults faults_;
  std::map<int16_t, std::string> errorTexts_;
  std::vector<ErrorReport> errorReports_;
  std::deque<int32_t> alertAnswers_;
  std::vector<Alert> alerts_;
  std::vector<ProblemReport> problemReports_;
  std::map<std::pair<int, int>, ADWord> overrides_;
  uint64_t sequence_ = 0;
  bool quit_ = false;
  int16_t settingsRes_ = -1;
  FSSpec settingsSpec_{};

  friend struct Records;
};

inline Host& host() { return Host::get(); }

std::string CodeName(uint32_t fourCC);  // "VkT", "FBXU"

}  // namespace vfhost
