// The vfhost program's pieces: its command line, help, the words of result
// codes, progress and the verbs (Program/*.cpp). main.cpp parses, starts the
// host and dispatches.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vfhost {
struct Layout;
}

namespace vfhost::program {

// Exit statuses.
enum : int { kDone = 0, kUsage = 1, kFailed = 2, kUnanswered = 3, kTrap = 4 };

struct Command {
  std::string verb;  // "" (load and quit), "import", ..., "xml validate", "xml export", "help"
  std::vector<std::string> args;  // the verb's own arguments, in order
  std::vector<std::string> plugins, fakes;
  bool pluginsGiven = false, hooksFirst = false;
  int16_t language = 0;
  bool languageGiven = false;
  uint32_t hostVersion = 0x06000000;
  std::string logTo, root;
  std::string dump, type, out, raw, tiff, dtd, answers;
  long long entityLimit = 0;  // xml validate --entity-limit (0: the plug-in's own)
  bool rawText = false, styleSheets = false;
  // import: what a style sheet whose name the document has becomes (the
  // read flags' 0x20 rename, 0x40 the file's, 0x80 the document's).
  int32_t styleConflicts = 0x40;
  bool styleConflictsGiven = false;
  std::vector<std::pair<std::string, std::string>> options;  // pdf --option NAME=VALUE
};

// The run tree (vfroot), found from the program's own path.
std::string RunTree();
// The folder of the host's state (its disk, preferences, templates and the
// PDF bridge's folder): --root, else $XDG_STATE_HOME/varlo, else
// ~/.local/state/varlo.
std::string StateFolder(const Command& c);

// Help: the whole (vfhost --help) or one verb's page; false for a verb
// vfhost does not have.
void PrintHelp(const std::string& runTree);
bool PrintVerbHelp(const std::string& verb);
// A usage error: the message, then where to look; answers kUsage.
int UsageError(const std::string& message);

// What a result code means, in words (no number): "" when vfhost has no
// words for it. A plug-in's own refusals carry its words (the message it
// registered); vfhost knows only the platform's codes and the host's.
std::string Meaning(int32_t code);
// "MEANING [CODE]", or "error CODE" when there are no words.
std::string Described(int32_t code);

// Progress on standard error once a job has run a second
// (VFHOST_PROGRESS_AFTER_MS changes the second, for tests), at most one
// line a second: "vfhost: WHAT: DONE".
// A job that has no measure of its own (a PDF export waits on its
// PostScript and the distiller) reports the seconds it has run, from a
// thread of its own, until it ends.
class Progress {
 public:
  explicit Progress(std::string what, bool ticking = false);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void update(const std::string& done);

 private:
  std::string what_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread ticker_;
};

// The verbs; each answers an exit status and prints its own failures.
int Import(const Command& c);
int Export(const Command& c);
int Print(const Command& c);
int Picture(const Command& c);
int XmlValidate(const Command& c);
int XmlExport(const Command& c);
int Pdf(const Command& c);
int Menu(const Command& c);

// Builds the layout a layout file describes in a new project and makes it
// current; false (with the reason on stderr) when the file is unreadable or
// malformed. Relative font files are the layout file's neighbours.
bool LoadLayout(const std::string& path, Layout*& out);

// Makes the folder of a file reachable to the host's files (a volume of its
// own, whose Finder information stays in the process); answers the file's
// absolute path.
std::string Reachable(const std::string& path, const char* volume);

// The whole of a file; false when it cannot be opened or read.
bool Slurp(const std::string& path, std::string& text);

}  // namespace vfhost::program
