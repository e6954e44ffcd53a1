// vfhost: the stand-in host as a program. Each verb runs one plug-in's main
// job on files (Program/Help.cpp has the pages); without a verb it loads the
// plug-ins named, sets them up and quits, printing "NAME accepted setup 0",
// "NAME refused", "NAME setup 0x........: WHY" or "NAME missing" per plug-in.
//
// The host's disk (preferences, templates, the PDF bridge's folder) lives in
// the state folder (--root, else $XDG_STATE_HOME/varlo, else
// ~/.local/state/varlo); the run tree is only read. Exit statuses: 0 done,
// 1 a usage error (or, for xml validate, an invalid document), 2 the job
// failed, 3 a plug-in asked a question (an alert) nothing answered, 4 a
// plug-in called a host function vfhost does not implement.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Program/Program.h"
#include "carbonlite/CoreFoundation.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace vfhost::program {

std::string RunTree() {
  // vfroot/VarloFolian.app/Contents/MacOs/vfhost
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  std::filesystem::path p(std::string(exe, size_t(n)));
  return p.parent_path().parent_path().parent_path().parent_path().string();
}

std::string StateFolder(const Command& c) {
  if (!c.root.empty()) return std::filesystem::absolute(c.root).string();
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') return std::string(x) + "/varlo";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/state/varlo";
}

}  // namespace vfhost::program

namespace {

using namespace vfhost::program;

bool Number(const char* s, long long& out) {
  char* end = nullptr;
  out = std::strtoll(s, &end, 0);
  return *s && !*end;
}

struct VerbShape {
  const char* verb;
  size_t args;
  std::vector<std::string> plugins;  // loaded when --plugin names none
};

const VerbShape kVerbs[] = {
    {"import", 1, {"rtffilter", "wordfilter", "wpfilter", "tagfilter"}},
    {"export", 1, {"rtffilter", "wordfilter", "wpfilter", "tagfilter"}},
    {"print", 2, {}},
    {"picture", 1, {"lzwtiff"}},
    {"xml validate", 1, {"xmlweave"}},
    {"xml export", 2, {"xmlweave"}},
    {"pdf", 2, {"pdfexport"}},
    {"menu", 3, {}},
};

const VerbShape* ShapeOf(const std::string& verb) {
  for (const VerbShape& s : kVerbs)
    if (verb == s.verb) return &s;
  return nullptr;
}

// Parses the command line; answers -1 when it is sound, else the exit status.
int Parse(int argc, char** argv, Command& c) {
  int i = 1;
  if (i < argc && argv[i][0] != '-') {
    c.verb = argv[i++];
    if (c.verb == "xml") {
      if (i < argc && (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h")) {
        c.verb = "help";
        c.args = {"xml"};
        return -1;
      }
      if (i >= argc || (std::string(argv[i]) != "validate" && std::string(argv[i]) != "export"))
        return UsageError("xml takes validate or export");
      c.verb += std::string(" ") + argv[i++];
    }
    if (c.verb != "help" && !ShapeOf(c.verb)) return UsageError("no verb " + c.verb);
  }
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    long long v = 0;
    auto needs = [&](const char* what) { return UsageError(a + " needs " + what); };
    if (a.empty() || a[0] != '-') {
      c.args.push_back(a);
    } else if (a == "--help" || a == "-h") {
      // A verb's --help is its page, as 'vfhost help VERB' gives it.
      if (c.verb != "help") c.args.clear();
      if (!c.verb.empty() && (c.verb != "help" || c.args.empty())) c.args.push_back(c.verb);
      c.verb = "help";
      return -1;
    } else if (a == "--plugin") {
      c.pluginsGiven = true;
      while (i + 1 < argc && argv[i + 1][0] != '-') c.plugins.push_back(argv[++i]);
      if (c.plugins.empty()) return needs("a plug-in name");
    } else if (a == "--fake") {
      if (!more) return needs("an id");
      c.fakes.push_back(argv[++i]);
    } else if (a == "--add-hooks-first") {
      c.hooksFirst = true;
    } else if (a == "--language") {
      if (!more || !Number(argv[i + 1], v) || v < -32768 || v > 32767) return needs("a number");
      c.language = int16_t(v);
      c.languageGiven = true;
      ++i;
    } else if (a == "--host-version") {
      if (!more || !Number(argv[i + 1], v) || v < 0 || v > 0xFFFFFFFFLL) return needs("a 32-bit number");
      c.hostVersion = uint32_t(v);
      ++i;
    } else if (a == "--log") {
      if (!more) return needs("a file (or -)");
      c.logTo = argv[++i];
    } else if (a == "--root") {
      if (!more) return needs("a folder");
      c.root = argv[++i];
    } else if (a == "--dump" && c.verb == "import") {
      if (!more) return needs("a file");
      c.dump = argv[++i];
    } else if (a == "--style-sheets" && c.verb == "import") {
      c.styleSheets = true;
    } else if (a == "--style-conflicts" && c.verb == "import") {
      const std::string w = more ? argv[i + 1] : "";
      if (w == "rename") c.styleConflicts = 0x20;
      else if (w == "file") c.styleConflicts = 0x40;
      else if (w == "document") c.styleConflicts = 0x80;
      else return needs("rename, file or document");
      c.styleConflictsGiven = true;
      ++i;
    } else if (a == "--raw-text" && c.verb == "import") {
      c.rawText = true;
    } else if (a == "--type" && c.verb == "export") {
      // Shorter spellings ("RTF", "WP6") are matched to the filters' codes
      // once they are loaded.
      if (!more || std::string(argv[i + 1]).empty() || std::string(argv[i + 1]).size() > 4)
        return needs("a type code of at most four characters (see 'vfhost --help')");
      c.type = argv[++i];
    } else if (a == "--out" && (c.verb == "export" || c.verb == "xml export")) {
      if (!more) return needs("a file");
      c.out = argv[++i];
    } else if ((a == "--raw" || a == "--tiff") && c.verb == "picture") {
      if (!more) return needs("a file");
      if (!c.raw.empty() || !c.tiff.empty()) return UsageError("picture takes one of --raw and --tiff");
      (a == "--raw" ? c.raw : c.tiff) = argv[++i];
    } else if (a == "--entity-limit" && c.verb == "xml validate") {
      if (!more || !Number(argv[i + 1], v) || v < 1) return needs("a positive number");
      c.entityLimit = v;
      ++i;
    } else if (a == "--dtd" && c.verb == "xml validate") {
      if (!more) return needs("a file");
      c.dtd = argv[++i];
    } else if (a == "--option" && c.verb == "pdf") {
      const std::string o = more ? argv[i + 1] : "";
      const size_t eq = o.find('=');
      if (eq == std::string::npos || eq == 0) return needs("NAME=VALUE");
      c.options.push_back({o.substr(0, eq), o.substr(eq + 1)});
      ++i;
    } else if (a == "--answers" && c.verb == "menu") {
      if (!more) return needs("a file");
      c.answers = argv[++i];
    } else {
      return UsageError("unknown option " + a + (c.verb.empty() ? "" : " for " + c.verb));
    }
  }
  if (c.verb == "help") {
    if (c.args.size() > 2) return UsageError("help takes one verb");
    return -1;
  }
  if (c.verb.empty()) {
    if (!c.args.empty()) return UsageError("no verb " + c.args[0]);
    if (c.plugins.empty()) return UsageError("nothing to do: name a verb or --plugin NAME...");
    return -1;
  }
  const VerbShape& shape = *ShapeOf(c.verb);
  if (c.args.size() != shape.args)
    return UsageError(c.verb + " takes " + std::to_string(shape.args) + " argument" + (shape.args == 1 ? "" : "s") +
                      " (see 'vfhost help " + c.verb + "')");
  if (c.verb == "export" && (c.type.empty() || c.out.empty())) return UsageError("export needs --type T and --out OUT");
  if (c.styleConflictsGiven && !c.styleSheets) return UsageError("--style-conflicts goes with --style-sheets");
  if (c.verb == "picture" && c.raw.empty() && c.tiff.empty()) return UsageError("picture needs --raw OUT or --tiff OUT");
  if (c.verb == "xml export" && c.out.empty()) return UsageError("xml export needs --out OUT.xml");
  if (!c.pluginsGiven) {
    c.plugins = shape.plugins;
    if (c.verb == "menu") c.plugins = {c.args[0]};
  }
  return -1;
}

// Why a plug-in did not set up, in words, with what it told the user.
std::string SetupFailure(const vfhost::LoadResult& r) {
  const int32_t code = r.setup ? r.setup : r.addHooks;
  const std::string step = r.setup ? "its setup" : "its add-hooks";
  std::string why;
  if (code == ADERR_FAIL) {
    why = step + " failed";
  } else if (const std::string m = Meaning(code); !m.empty()) {
    why = step + " answered: " + m;
  } else {
    why = step + " answered an error vfhost has no words for";
  }
  for (const vfhost::Alert& a : vfhost::host().alerts())
    why += "; the plug-in said: " + cl::RomanToUtf8(a.texts[0]);
  return why;
}

// The plug-ins of the run tree among names (the defaults may name some a
// build lacks).
std::vector<std::string> Present(const std::string& runTree, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (std::filesystem::exists(runTree + "/Addendix/" + n + ".adx")) out.push_back(n);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Command c;
  if (const int status = Parse(argc, argv, c); status >= 0) return status;
  const std::string runTree = RunTree();
  if (c.verb == "help" && c.args.size() == 1 && c.args[0] != "xml") {
    if (!PrintVerbHelp(c.args[0])) return UsageError("no verb " + c.args[0]);
    return kDone;
  }
  if (c.verb == "help" && !c.args.empty()) {
    std::string verb = c.args[0];
    if (c.args.size() == 2) verb += " " + c.args[1];
    if (!PrintVerbHelp(verb)) return UsageError("no verb " + verb);
    return kDone;
  }

  vfhost::Host& host = vfhost::host();
  host.root = runTree;
  cl::SetMainBundlePath(host.root + "/VarloFolian.app");
  if (host.openResources() <= 0) {
    std::fprintf(stderr, "vfhost: cannot open the host's resource file in %s\n", runTree.c_str());
    return kFailed;
  }
  // The host's disk and the application's folder (where the plug-ins keep
  // their templates and the PDF bridge its work) in the state folder.
  const std::string state = StateFolder(c);
  std::error_code ec;
  std::filesystem::create_directories(state + "/VFDisk/System Folder/Preferences", ec);
  std::filesystem::create_directories(state + "/VFDisk/Documents", ec);
  if (ec) {
    std::fprintf(stderr, "vfhost: cannot make the state folder %s: %s\n", state.c_str(), ec.message().c_str());
    return kFailed;
  }
  cl::MountVolume("VFDisk", state + "/VFDisk", false);
  vfhost::model().applicationFolder = state;
  // Tests: the host's clock stands still but for the plug-ins' own waits,
  // which then take no time (a PDF export waits ten seconds on its
  // PostScript file otherwise).
  if (const char* t = std::getenv("VFHOST_TEST_CLOCK"); t && *t == '1') cl::test::UseManualClock(3880526400u, 1000000);
  std::FILE* log = nullptr;
  if (c.logTo == "-") {
    log = stdout;
  } else if (!c.logTo.empty() && !(log = std::fopen(c.logTo.c_str(), "w"))) {
    std::fprintf(stderr, "vfhost: cannot write %s\n", c.logTo.c_str());
    return kFailed;
  }
  host.log().keep(false);  // a user's long run keeps no call log (echoing goes on)
  if (log) host.log().echoTo(log);
  host.onTrap = [](const std::string& message) {
    // What the plug-in told the user before it came to this.
    for (const vfhost::Alert& a : vfhost::host().alerts())
      std::fprintf(stderr, "vfhost: the plug-in said: %s\n", cl::RomanToUtf8(a.texts[0]).c_str());
    std::fprintf(stderr, "vfhost: %s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(kTrap);
  };
  host.onUnansweredAlert = [](const vfhost::Host::UnansweredAlert& a) {
    std::string buttons;
    for (size_t i = 0; i < a.buttons.size(); ++i)
      buttons += (i ? ", " : "") + std::to_string(i + 1) + " " + cl::RomanToUtf8(a.buttons[i]);
    std::fprintf(stderr,
                 "vfhost: the plug-in asked \"%s\" (alert %d%s%s) and nothing answered it; answer it with a line "
                 "\"alert N\" (N the button's number) in the --answers file\n",
                 cl::RomanToUtf8(a.text).c_str(), int(a.id), buttons.empty() ? "" : ": ", buttons.c_str());
    std::fflush(nullptr);
    std::_Exit(kUnanswered);
  };

  // What a plug-in tells the user goes to standard error as it comes, each
  // message once (a filter tells of every missing font in the same words).
  host.onErrorReport = [](const vfhost::ErrorReport& r, const vfhost::Plugin* from) {
    static std::set<std::pair<const vfhost::Plugin*, int16_t>> told;
    if (!told.insert({from, r.number}).second) return;
    std::fprintf(stderr, "vfhost: %s says: %s\n", from ? from->name.c_str() : "a plug-in",
                 vfhost::program::Described(r.number).c_str());
  };

  if (c.verb == "help") {
    // The filters' kinds and types, as they offer them.
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    for (const std::string& n : Present(runTree, {"rtffilter", "wordfilter", "wpfilter", "tagfilter"})) host.load(n, o);
    PrintHelp(runTree);
    std::fflush(stdout);
    host.quit();
    return kDone;
  }

  // Fakes the plug-ins need to load: the placeholder plug-in comes with the
  // XML plug-in, whether a verb or --plugin loads it.
  std::vector<std::string> fakes = c.fakes;
  for (const std::string& n : c.plugins)
    if (n == "xmlweave" && std::find(fakes.begin(), fakes.end(), "VRPL") == fakes.end()) fakes.push_back("VRPL");
  for (const std::string& id : fakes) {
    uint32_t code = 0;
    for (unsigned char ch : id) code = code << 8 | ch;
    if (id.size() != 4 || !vfhost::fakes::Install(code)) {
      std::fprintf(stderr, "vfhost: unknown fake %s\n", id.c_str());
      return kFailed;
    }
  }

  vfhost::LoadOptions options;
  options.language = c.language;
  options.hostVersion = c.hostVersion;
  // The plug-ins a verb supplies itself load with their private codes
  // reserved before setup registers them (the TIFF decoder names its row
  // code at setup; every one of them works so); those named with --plugin
  // load in the standard order unless --add-hooks-first says otherwise.
  options.addHooksFirst = c.hooksFirst || c.verb == "picture" || (!c.verb.empty() && !c.pluginsGiven);
  bool all = true;
  const std::vector<std::string> names = c.pluginsGiven ? c.plugins : Present(runTree, c.plugins);
  if (!c.verb.empty() && names.empty() && c.verb != "print") {
    std::fprintf(stderr, "vfhost: %s needs plug-ins, and the run tree %s has none of them\n", c.verb.c_str(),
                 runTree.c_str());
    return kFailed;
  }
  for (const std::string& name : names) {
    vfhost::LoadResult r = host.load(name, options);
    if (!c.verb.empty()) {  // a verb's output is its own
      if (!r.loaded)
        std::fprintf(stderr, "vfhost: no plug-in %s in %s/Addendix\n", name.c_str(), runTree.c_str());
      else if (!r.accepted || r.activation)
        std::fprintf(stderr, "vfhost: %s refused to start with this host\n", name.c_str());
      else if (!r.setUp())
        std::fprintf(stderr, "vfhost: %s did not set up: %s\n", name.c_str(), SetupFailure(r).c_str());
      all = all && r.setUp();
      continue;
    }
    if (!r.loaded) {
      std::printf("%s missing\n", name.c_str());
    } else if (!r.accepted || r.activation) {
      std::printf("%s refused\n", name.c_str());
    } else if (r.setup || r.addHooks) {
      std::printf("%s setup 0x%08X: %s\n", name.c_str(), unsigned(r.setup ? r.setup : r.addHooks),
                  SetupFailure(r).c_str());
    } else {
      std::printf("%s accepted setup 0\n", name.c_str());
    }
    all = all && r.setUp();
  }
  int status = all ? kDone : kFailed;
  if (all) {
    // The messages plug-ins register in their language callback exist
    // from here on.
    host.announceLanguage(c.language);
    if (c.verb == "import") status = vfhost::program::Import(c);
    else if (c.verb == "export") status = vfhost::program::Export(c);
    else if (c.verb == "print") status = vfhost::program::Print(c);
    else if (c.verb == "picture") status = vfhost::program::Picture(c);
    else if (c.verb == "xml validate") status = vfhost::program::XmlValidate(c);
    else if (c.verb == "xml export") status = vfhost::program::XmlExport(c);
    else if (c.verb == "pdf") status = vfhost::program::Pdf(c);
    else if (c.verb == "menu") status = vfhost::program::Menu(c);
  }
  std::fflush(stdout);
  host.quit();
  if (log && log != stdout) std::fclose(log);
  return status;
}
