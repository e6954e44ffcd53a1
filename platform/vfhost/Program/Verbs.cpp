// The verbs on stories, layouts and pictures: import, export, print, pdf,
// menu and picture.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Program/Program.h"
#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/Menus.h"
#include "carbonlite/Printing.h"
#include "carbonlite/TextUtils.h"
#include "glue/Records/Tiff.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"
#include "vfhost/Menus.h"
#include "vfhost/Pictures.h"
#include "vfhost/PrintJob.h"
#include "vfhost/StoryDump.h"

namespace vfhost::program {

namespace {

// Reads the environment once, on the first call, and keeps the value for the process. Unset or
// empty gives 1000 ms; text that is no number becomes 0 through strtoll, so progress shows from
// the start.
long long ProgressAfterMs() {
  static const long long after = [] {
    const char* s = std::getenv("VFHOST_PROGRESS_AFTER_MS");
    return s && *s ? std::strtoll(s, nullptr, 10) : 1000LL;
  }();
  return after;
}

long long Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

// Two ways to report: without ticking, lines come only from the job's own calls to update(); with
// ticking, a thread prints the elapsed seconds for a job that has no such callback. The thread
// starts in the body, once the members it reads are set.
Progress::Progress(std::string what, bool ticking)
    : what_(std::move(what)), start_(std::chrono::steady_clock::now()), last_(start_) {
  if (!ticking) return;
  ticker_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    // The deadline is absolute and moves by whole seconds, so the time spent printing does not add
    // up to a drift. With the default 1000 ms the lines come at 1, 2 and 3 s.
    auto next = start_ + std::chrono::milliseconds(ProgressAfterMs());
    // wait_until gives the predicate's value: false means the deadline passed and a line is due,
    // true ends the thread. The predicate also covers spurious wakeups and a stop set before the
    // first wait.
    while (!stop_.wait_until(lock, next, [this] { return stopping_; })) {
      std::fprintf(stderr, "vfhost: %s: %lld s\n", what_.c_str(),
                   Ms(std::chrono::steady_clock::now() - start_) / 1000);
      next += std::chrono::seconds(1);
    }
  });
}

// The thread uses this object's members, so it must have ended before they go; destroying a
// std::thread that is still joinable would also terminate the process. Without ticking there is
// nothing to join.
Progress::~Progress() {
  if (!ticker_.joinable()) return;
  {
    // Setting the flag under the mutex keeps the ticker from missing it between its check and its
    // wait. The lock must be gone before join(), because the ticker takes it again to wake up.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  ticker_.join();
}

void Progress::update(const std::string& done) {
  const auto now = std::chrono::steady_clock::now();
  // Silent until the threshold has passed since the start, then at most one line a second; calls
  // in between are dropped, not queued. shown_ lets the first line out by the threshold alone:
  // with 200 ms it comes at 200 ms, although last_ still equals start_.
  if (Ms(now - start_) < ProgressAfterMs() || (shown_ && Ms(now - last_) < 1000)) return;
  shown_ = true;
  last_ = now;
  std::fprintf(stderr, "vfhost: %s: %s\n", what_.c_str(), done.c_str());
}

// Makes a file's folder the root of a named volume, for code that finds files by volume, and
// returns the absolute POSIX path. Run in /w, "a/b.rtf" with "In" mounts /w/a as In and gives
// /w/a/b.rtf. The file itself need not exist, so output paths work too.
std::string Reachable(const std::string& path, const char* volume) {
  std::filesystem::path p = std::filesystem::absolute(path);
  cl::MountPlainVolume(volume, p.parent_path().string());
  return p.string();
}

// Binary mode keeps the bytes and line ends as they are on disk.
bool Slurp(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  text = s.str();
  // The test is on the file stream, not on s: copying an empty file sets the fail bit of s only,
  // so an empty file counts as read, with empty text.
  return bool(in) || in.eof();
}

namespace {

// The filters asked whether they can read a file: the plug-ins with a
// can-read registration.
std::string Tried() {
  std::string out;
  for (const auto& p : host().plugins())
    for (const Registration& r : p->registrations)
      if (r.code == ADCB_CANREAD && !p->name.empty()) {
        // A plug-in may register for can-read more than once; the break names it a single time.
        out += (out.empty() ? "" : ", ") + p->name;
        break;
      }
  return out.empty() ? "no filter loaded" : out;
}

// Spells a type code with its high byte first: 0x54455854 gives 'TEXT', quotes included.
std::string TypeText(OSType t) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char(uint8_t(t >> shift));
  return "'" + s + "'";
}

// Points to 16.16 fixed point, cut toward zero: 1.5 becomes 98304. The value must stay within the
// 16-bit whole part. A JSON value that is no number throws, which LoadLayout turns into its
// message.
Fixed Points(const nlohmann::json& v) { return Fixed(v.get<double>() * 65536.0); }

// The offered export type a short spelling means ("RTF" 'RTF ', "WP6"
// .WP6, in either case): the one whose letters and digits are the
// spelling's; else the spelling padded with blanks, which no filter offers.
OSType TypeOf(const std::string& spelling) {
  // Reduces both sides to upper-case letters and digits, so 'RTF ' and "rtf" meet as RTF, and
  // ".WP6" and "wp6" as WP6.
  auto letters = [](const std::string& s) {
    std::string out;
    for (char ch : s)
      if (std::isalnum(static_cast<unsigned char>(ch))) out += char(std::toupper(static_cast<unsigned char>(ch)));
    return out;
  };
  OSType found = 0;
  int matches = 0;
  for (const FileTypeOffer& o : filters().exports) {
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8) code += char(uint8_t(o.type >> shift));
    // Comparing with found keeps a type that two filters offer from counting as two matches.
    if (o.accepted && letters(code) == letters(spelling) && found != o.type) {
      found = o.type;
      ++matches;
    }
  }
  // Two different types with the same letters are ambiguous, so neither is picked and the spelling
  // is taken literally.
  if (matches == 1) return found;
  OSType t = 0;
  // Short spellings are filled with blanks and long ones cut at four bytes: "wp" gives 'wp  ' and
  // "word8" gives 'word'.
  for (size_t k = 0; k < 4; ++k) t = t << 8 | (k < spelling.size() ? uint8_t(spelling[k]) : uint8_t(' '));
  return t;
}

}  // namespace

// Builds a new project from the JSON file. Only on success does it set out and make the layout
// current; on failure it has already printed the reason, so callers just return kFailed.
bool LoadLayout(const std::string& path, Layout*& out) {
  std::string text;
  if (!Slurp(path, text)) {
    std::fprintf(stderr, "vfhost: cannot read %s: %s\n", path.c_str(),
                 std::filesystem::exists(path) ? "permission denied or not a file" : "the file does not exist");
    return false;
  }
  Model& m = model();
  Layout& l = m.newLayout(m.newProject(std::filesystem::path(path).stem().string()), "Layout 1");
  // The JSON library throws on bad syntax, a missing key read with at() or a wrong type, so these
  // and the explicit throws end in the one message below. "fonts" and "kind" are read with value()
  // and may be left out.
  try {
    const nlohmann::json d = nlohmann::json::parse(text);
    if (d.at("format") != "vfhost layout 1") throw std::runtime_error("format: not \"vfhost layout 1\"");
    int volume = 0;
    const std::string folder = std::filesystem::absolute(path).parent_path().string();
    for (const auto& f : d.value("fonts", nlohmann::json::array())) {
      std::filesystem::path file = f.at("file").get<std::string>();
      if (file.is_relative()) file = folder / file;
      // Each font file gets a volume name of its own (Fonts1, Fonts2 and so on), since the files
      // may lie in different folders. The mount comes before SpecFromPosix, which has to express
      // the path as an FSSpec.
      const std::string reachable = Reachable(file.string(), ("Fonts" + std::to_string(++volume)).c_str());
      FSSpec spec{};
      if (cl::SpecFromPosix(reachable, &spec) != noErr) throw std::runtime_error("fonts: no file " + reachable);
      const std::string format = f.at("format").get<std::string>();
      // With other formats refused here, "not true" can be read as Type 1 when the face is added.
      if (format != "true" && format != "typ1") throw std::runtime_error("fonts: format " + format);
      cl::test::AddFontFace({f.at("number").get<int16_t>(), f.at("name").get<std::string>(), 0,
                             format == "true" ? kFontFormatTrueType : kFontFormatType1,
                             f.at("postScriptName").get<std::string>(), spec});
    }
    // One entry of 1 per page: 3 pages give {1, 1, 1}. Each spread thus holds a single page, which
    // is why a box's page and spread below are the same number. A negative count becomes a huge
    // size and throws.
    m.addPages(l, std::vector<int>(size_t(d.at("pages").get<int>()), 1));
    for (const auto& b : d.at("boxes")) {
      // LoadStory takes text, so the story nested in the layout is turned back into JSON text
      // first.
      Box& box = LoadStory(l, b.at("story").dump());
      box.page = box.spread = b.at("page").get<int16_t>();
      const auto& frame = b.at("frame");
      // Exactly four numbers are used: fewer throw through at(), further ones are ignored.
      for (size_t i = 0; i < 4; ++i) box.frame[i] = Points(frame.at(i));
    }
    printJob().kind = d.value("kind", 3);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vfhost: %s is not a layout: %s\n", path.c_str(), e.what());
    return false;
  }
  m.makeCurrent(&l);
  out = &l;
  return true;
}

int Import(const Command& c) {
  const std::string& file = c.args[0];
  if (!std::filesystem::is_regular_file(file)) {
    std::fprintf(stderr, "vfhost: import of %s failed: %s\n", file.c_str(),
                 Described(std::filesystem::exists(file) ? -1302 : -43).c_str());
    return kFailed;
  }
  Model& m = model();
  Layout& l = m.newLayout(m.newProject("Import"), "Layout 1");
  Box& box = m.addTextBox(l, "");
  // ImportFile is given no box, so the empty one must be current before the call; the same box is
  // dumped afterwards.
  m.makeCurrent(&l, &box);
  Progress progress("importing " + file);
  ImportOptions o;
  // A style sheet whose name the document already has is settled as the
  // option says (the file's by default) instead of in the conflict dialog,
  // which nothing here could answer.
  o.readflags = c.styleSheets ? 1 | c.styleConflicts : 0;
  // The callback holds progress by reference, so progress has to outlive ImportFile.
  o.progress = [&](int32_t end) { progress.update(std::to_string(end) + " characters"); };
  const ImportResult r = ImportFile(Reachable(file, "In"), o);
  if (r.result) {
    // kNoFilter without a plug-in name means that no filter took the file, so the candidates are
    // listed. The same code with a name is that filter's own failure and is reported as such
    // below.
    if (r.plugin.empty() && r.result == kNoFilter) {
      std::fprintf(stderr, "vfhost: import failed: no filter recognises %s (tried: %s) [%d]\n", file.c_str(),
                   Tried().c_str(), int(r.result));
    } else {
      std::fprintf(stderr, "vfhost: import of %s failed%s: %s\n", file.c_str(),
                   r.plugin.empty() ? "" : (" in " + r.plugin).c_str(), Described(r.result).c_str());
    }
    return kFailed;
  }
  // Written as it is made: the dump of a long story is many times its size.
  const DumpText form = c.rawText ? DumpText::Roman : DumpText::ByScript;
  if (c.dump.empty()) {
    DumpStory(box, std::cout, form);
    // Flushing before the test brings out write errors that buffering would hide, such as a full
    // disk.
    std::cout.flush();
    if (!std::cout) return kFailed;
  } else {
    std::ofstream f(c.dump, std::ios::binary);
    if (f) DumpStory(box, f, form);
    // One test covers both cases: a file that did not open has kept its fail bit, and a failed
    // write shows at the flush.
    if (!f.flush()) {
      std::fprintf(stderr, "vfhost: cannot write %s\n", c.dump.c_str());
      return kFailed;
    }
  }
  return kDone;
}

// Everything that can be refused beforehand (the story, the type, the target folder) is checked
// before ExportStory runs, so these failures leave the output file untouched.
int Export(const Command& c) {
  const std::string& story = c.args[0];
  std::string text;
  if (!Slurp(story, text)) {
    std::fprintf(stderr, "vfhost: cannot read %s: %s\n", story.c_str(), Described(-43).c_str());
    return kFailed;
  }
  Model& m = model();
  Layout& l = m.newLayout(m.newProject("Export"), "Layout 1");
  Box* box = nullptr;
  try {
    box = &LoadStory(l, text);
  } catch (const StoryError& e) {
    std::fprintf(stderr, "vfhost: %s is not a story dump: %s\n", story.c_str(), e.what());
    return kFailed;
  }
  m.makeCurrent(&l, box);
  OSType t = 0;
  for (unsigned char ch : c.type) t = t << 8 | ch;
  // An exact code wins over the loose match of TypeOf, so types differing only in case stay apart.
  // The size test matters because a longer spelling leaves just its last four bytes in t, which
  // could match an offer by chance.
  const bool exact = c.type.size() == 4 && std::any_of(filters().exports.begin(), filters().exports.end(),
                                                       [&](const FileTypeOffer& o) { return o.accepted && o.type == t; });
  if (!exact) t = TypeOf(c.type);
  bool offered = false;
  std::string types;
  // One pass both checks t and gathers the accepted types for the message.
  for (const FileTypeOffer& o : filters().exports)
    if (o.accepted) {
      offered = offered || o.type == t;
      types += (types.empty() ? "" : ", ") + TypeText(o.type);
    }
  if (!offered) {
    std::fprintf(stderr, "vfhost: export to %s failed: no filter exports type %s (offered: %s) [%d]\n",
                 c.out.c_str(), TypeText(t).c_str(), types.empty() ? "none" : types.c_str(), int(kNoFilter));
    return kFailed;
  }
  // Made absolute first: a bare "a.rtf" has an empty parent path, which would fail the folder
  // test.
  const std::string out = std::filesystem::absolute(c.out).string();
  if (!std::filesystem::is_directory(std::filesystem::path(out).parent_path())) {
    std::fprintf(stderr, "vfhost: export to %s failed: %s\n", c.out.c_str(), Described(-120).c_str());
    return kFailed;
  }
  Progress progress("exporting to " + c.out);
  ExportOptions o;
  // The size of the text handle in bytes is the end of the export range, so 0 to length is the
  // whole story, and also the total in the progress line.
  const int32_t length = GetHandleSize(box->story->text);
  o.progress = [&](int32_t at) { progress.update(std::to_string(at) + " of " + std::to_string(length) + " characters"); };
  const ExportResult r = ExportStory(box->ref, 0, length, t, 0, Reachable(out, "Out"), o);
  if (r.result) {
    std::fprintf(stderr, "vfhost: export to %s failed%s: %s\n", c.out.c_str(),
                 r.plugin.empty() ? "" : (" in " + r.plugin).c_str(), Described(r.result).c_str());
    return kFailed;
  }
  return kDone;
}

namespace {

// A TIFF's decoder refused a start or a row: the decoder's answer in the
// words of the row record; any other code as every code is described.
std::string PictureFailure(int32_t e) {
  if (e == kTiffDecodeFailed)
    return "the compressed data is damaged, or the picture is one the decoder does not take [" +
           std::to_string(e) + "]";
  return Described(e);
}

}  // namespace

int Picture(const Command& c) {
  const std::string& file = c.args[0];
  if (!std::filesystem::is_regular_file(file)) {
    std::fprintf(stderr, "vfhost: picture %s failed: %s\n", file.c_str(), Described(-43).c_str());
    return kFailed;
  }
  Model& m = model();
  Layout& l = m.newLayout(m.newProject("Picture"), "Layout 1");
  Box& box = m.addPictureBox(l);
  const PictureImportResult r = ImportPicture(box.ref, Reachable(file, "In"));
  // Two different failures: the file was not taken as a TIFF at all, or it was and decoding it
  // failed. Only the second has a decoder code to explain; the first is reported with -50.
  if (!r.tiff || r.tiffErr) {
    const int32_t e = r.tiff ? r.tiffErr : -50;
    std::fprintf(stderr, "vfhost: picture %s failed: %s\n", file.c_str(),
                 r.tiff ? PictureFailure(e).c_str()
                        : ("not a TIFF picture vfhost reads [" + std::to_string(e) + "]").c_str());
    return kFailed;
  }
  // A raw output path takes precedence over a TIFF one when both are given.
  const std::string to = c.raw.empty() ? c.tiff : c.raw;
  if (const int32_t e = c.raw.empty() ? WriteRasterTiff(box.ref, to) : WriteRasterRaw(box.ref, to)) {
    std::fprintf(stderr, "vfhost: cannot write %s: %s\n", to.c_str(), Described(e).c_str());
    return kFailed;
  }
  return kDone;
}

namespace {

// The text the job's boxes could not hold, which is not printed.
void PrintOverflows() {
  for (const PrintJobState::Overflow& o : printJob().overflows)
    std::fprintf(stderr, "vfhost: page %d, box %d: %d word%s (%d character%s) do not fit the box and are not printed\n",
                 int(o.page), o.box, int(o.words), o.words == 1 ? "" : "s", int(o.characters),
                 o.characters == 1 ? "" : "s");
}

}  // namespace

int Print(const Command& c) {
  Layout* l = nullptr;
  if (!LoadLayout(c.args[0], l)) return kFailed;
  const std::string& out = c.args[1];
  PMPrintSession session = nullptr;
  PMPageFormat format = nullptr;
  PMPrintSettings settings = nullptr;
  PMCreateSession(&session);
  PMCreatePageFormat(&format);
  PMCreatePrintSettings(&settings);
  const std::string path = std::filesystem::absolute(out).string();
  CFStringRef p = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, false);
  PMSessionSetDestination(session, settings, kPMDestinationFile, CFSTR("application/postscript"), url);
  // Both objects come from Create functions, so this function owns them and releases them once the
  // destination is set.
  CFRelease(url);
  CFRelease(p);
  // The job's settings for this print only.
  printJob().pageFormat = format;
  printJob().printSettings = settings;
  printJob().downloadFonts = true;
  // The result is held until the cleanup is done, so success and failure release the same objects.
  // The job's pointers are cleared before the releases, or printJob() would keep references to
  // freed objects.
  const int32_t e = PrintLayout();
  printJob().pageFormat = printJob().printSettings = nullptr;
  PMRelease(settings);
  PMRelease(format);
  PMRelease(session);
  if (e) {
    std::fprintf(stderr, "vfhost: printing to %s failed: %s\n", out.c_str(), Described(e).c_str());
    return kFailed;
  }
  // Text that does not fit is reported on stderr but leaves the exit status at kDone.
  PrintOverflows();
  return kDone;
}

namespace {

// A menu item as the user sees it, for matching: UTF-8, "..." for the
// ellipsis.
std::string Plain(const std::string& roman) {
  std::string s = cl::RomanToUtf8(roman);
  // The ellipsis is three bytes in UTF-8. Its replacement contains none, so the loop ends.
  for (size_t at; (at = s.find("\xE2\x80\xA6")) != std::string::npos;) s.replace(at, 3, "...");
  return s;
}

struct MenuItem {
  std::string text;
  uint16_t command;
};

std::vector<MenuItem> Items() {
  std::vector<MenuItem> out;
  std::vector<MenuRef> menus;
  // The main menus come first, then the submenus. The order counts: Choose takes the first item
  // whose text matches.
  for (int32_t id = 1; id <= 7; ++id) menus.push_back(vfhost::menus().menu(id));
  for (const auto& [key, sub] : vfhost::menus().submenus) menus.push_back(sub);
  for (MenuRef m : menus)
    for (uint16_t i = 1; i <= CountMenuItems(m); ++i) {
      MenuCommand command = 0;
      // An item without a command ID cannot be chosen through command(), so it is neither matched
      // nor listed.
      if (GetMenuItemCommandID(m, MenuItemIndex(i), &command) != noErr || !command) continue;
      Str255 t;
      GetMenuItemText(m, int16_t(i), t);
      out.push_back({std::string(cl::PView(t)), uint16_t(command)});
    }
  return out;
}

// Reads a dialog script (Program/Help.cpp, the menu verb's page) into the
// host's dialog layer.
bool LoadAnswers(const std::string& path, std::string& why) {
  std::string text;
  if (!Slurp(path, text)) {
    why = "cannot read " + path;
    return false;
  }
  // Dialog steps are gathered by dialog ID in the order of the lines, and saves likewise; both are
  // handed over only after the whole file has parsed. "open" and "alert" lines take effect at
  // once.
  std::map<int32_t, std::vector<DialogStep>> scripts;
  std::vector<SaveStep> saves;
  std::istringstream lines(text);
  int n = 0;
  for (std::string line; std::getline(lines, line);) {
    ++n;
    std::vector<std::string> w;
    std::string word;
    // in records that a word has begun even if it is still empty, so "" counts as a word and an
    // edit can clear a field. Quotes may also start inside a word: ab"c d" reads as one word, abc
    // d.
    bool quoted = false, in = false;
    for (char ch : line) {
      if (quoted) {
        if (ch == '"') quoted = false; else word += ch;
      } else if (ch == '"') {
        quoted = in = true;
      } else if (ch == '#') {
        // Outside quotes, # ends the line. A word it touches is kept, as the push after the loop
        // adds it: ok#note gives ok.
        break;
      } else if (ch == ' ' || ch == '\t' || ch == '\r') {
        // Carriage return counts as a blank, so files with CRLF line ends parse alike.
        if (in) w.push_back(word);
        word.clear();
        in = false;
      } else {
        word += ch;
        in = true;
      }
    }
    if (in) w.push_back(word);
    if (w.empty()) continue;
    auto bad = [&] {
      why = path + ":" + std::to_string(n) + ": not an answer: " + line;
      return false;
    };
    // The whole word must be a number: 12x is refused because end stops at the x. The empty word
    // needs its own test, since strtol leaves end at the terminator there.
    auto num = [&](const std::string& s, int32_t& v) {
      char* end = nullptr;
      v = int32_t(std::strtol(s.c_str(), &end, 10));
      return !s.empty() && !*end;
    };
    int32_t a = 0, b = 0, id = 0;
    if (w[0] == "save" && w.size() == 2) {
      saves.push_back({SaveStep::Save, Reachable(w[1], "Saved")});
    } else if (w[0] == "open" && w.size() == 2) {
      dialogs().chooseFile(Reachable(w[1], "Opened"));
    } else if (w[0] == "alert" && w.size() == 2 && num(w[1], a)) {
      host().alertAnswers().push_back(a);
    } else if (w[0] == "dialog" && w.size() >= 3 && num(w[1], id)) {
      const std::string& s = w[2];
      std::string utf;
      std::string roman;
      if (s == "ok" && w.size() == 3) scripts[id].push_back(ok());
      else if (s == "cancel" && w.size() == 3) scripts[id].push_back(cancel());
      else if (s == "click" && w.size() == 4 && num(w[3], a)) scripts[id].push_back(click(a));
      else if (s == "check" && w.size() == 5 && num(w[3], a) && num(w[4], b)) scripts[id].push_back(check(a, b));
      else if (s == "choose" && w.size() == 5 && num(w[3], a) && num(w[4], b)) scripts[id].push_back(choose(a, b));
      else if (s == "tab" && w.size() == 5 && num(w[3], a) && num(w[4], b)) scripts[id].push_back(tab(a, b));
      else if (s == "edit" && w.size() == 5 && num(w[3], a) && cl::Utf8ToRoman(w[4], roman))
        scripts[id].push_back(edit(a, roman));
      else return bad();
    } else {
      return bad();
    }
  }
  // Runs once per dialog ID, so each dialog gets its complete list of steps in a single call.
  for (auto& [id, steps] : scripts) dialogs().script(id, steps);
  if (!saves.empty()) dialogs().saveSteps(saves);
  return true;
}

// What the plug-in told the user, for a job that failed.
void PrintAlerts(const std::string& what) {
  for (const Alert& a : host().alerts())
    std::fprintf(stderr, "vfhost: %s: the plug-in said: %s\n", what.c_str(), cl::RomanToUtf8(a.texts[0]).c_str());
}

// Chooses a plug-in's menu item on the current layout.
int Choose(const std::string& plugin, const std::string& item, const std::string& what) {
  // The items must be added and updated before Items() walks the menus.
  vfhost::menus().addItems();
  vfhost::menus().update();
  // The item as the user typed it (UTF-8), "..." standing for the ellipsis.
  std::string wanted = item;
  // The wanted text is UTF-8 already, so it gets only the ellipsis replacement of Plain(), not its
  // conversion from Mac Roman.
  for (size_t at; (at = wanted.find("\xE2\x80\xA6")) != std::string::npos;) wanted.replace(at, 3, "...");
  std::string offered;
  for (const MenuItem& m : Items()) {
    // Matching is by text alone; the plug-in's name serves only the message at the end.
    if (Plain(m.text) == wanted) {
      const int32_t r = vfhost::menus().command(m.command);
      // Both 0 and ADERR_HANDLED mean that the command was carried out.
      if (r != 0 && r != ADERR_HANDLED) {
        PrintAlerts(what);
        std::fprintf(stderr, "vfhost: %s failed: %s\n", what.c_str(), Described(r).c_str());
        return kFailed;
      }
      return kDone;
    }
    offered += (offered.empty() ? "" : ", ") + std::string("\"") + Plain(m.text) + "\"";
  }
  std::fprintf(stderr, "vfhost: %s failed: %s added no menu item \"%s\" (items: %s)\n", what.c_str(), plugin.c_str(),
               item.c_str(), offered.empty() ? "none" : offered.c_str());
  return kFailed;
}

}  // namespace

int Menu(const Command& c) {
  Layout* l = nullptr;
  if (!LoadLayout(c.args[2], l)) return kFailed;
  vfhost::menus().currentProject = l->project;
  // The answers have to be in place before Choose, because the dialogs come up while the command
  // runs.
  if (!c.answers.empty()) {
    std::string why;
    if (!LoadAnswers(c.answers, why)) {
      std::fprintf(stderr, "vfhost: %s\n", why.c_str());
      return kFailed;
    }
  }
  return Choose(c.args[0], c.args[1], "menu item \"" + c.args[1] + "\"");
}

// Drives the PDF plug-in through its own user interface: the options become dialog steps, the menu
// item is chosen, and the file the plug-in wrote is then moved to the requested name if that
// differs.
int Pdf(const Command& c) {
  Layout* l = nullptr;
  if (!LoadLayout(c.args[0], l)) return kFailed;
  vfhost::menus().currentProject = l->project;
  std::string out = std::filesystem::absolute(c.args[1]).string();
  if (!std::filesystem::is_directory(std::filesystem::path(out).parent_path())) {
    std::fprintf(stderr, "vfhost: PDF export to %s failed: %s\n", c.args[1].c_str(), Described(-120).c_str());
    return kFailed;
  }
  // The save pane (20000), its options dialog (22500) and the document
  // information pane (20200), as a user would fill them.
  std::vector<DialogStep> pane, info;
  std::string pages;
  const char* const kInfo[] = {"title", "subject", "author", "keywords"};  // the pane's fields 1 to 4
  for (const auto& [name, value] : c.options) {
    std::string roman;
    if (!cl::Utf8ToRoman(value, roman)) {
      std::fprintf(stderr, "vfhost: --option %s: the value has characters Mac Roman lacks\n", name.c_str());
      return kUsage;
    }
    bool known = false;
    for (int i = 0; i < 4; ++i)
      if (name == kInfo[i]) {
        // The index gives the field: "author" is entry 2 and so fills field 3.
        info.push_back(edit(i + 1, roman));
        known = true;
      }
    if (name == "pages") {
      // "all" leaves pages empty, the same as giving no pages option; the range step below then
      // picks the first entry.
      pages = value == "all" || value == "All" ? "" : roman;
      known = true;
    } else if (name == "spreads") {
      // Only "on" and "1" tick the box; other values clear it.
      pane.push_back(check(3, value == "on" || value == "1" ? 1 : 0));
      known = true;
    }
    if (!known) return UsageError("unknown PDF option " + name + " (see 'vfhost help pdf')");
  }
  // The range field's first entry is all pages, as the pane offers it.
  pane.insert(pane.begin(), pages.empty() ? choose(5, 0) : edit(5, pages));
  if (!info.empty()) {
    // The click and the scripts for the two further dialogs go together: with no information to
    // fill in, none of them is set up.
    pane.push_back(click(4));
    dialogs().script(20200, info);
    dialogs().script(22500, {ok()});
  }
  dialogs().script(20000, pane);
  // The save dialog names the file without its suffix; the plug-in adds it.
  std::string stem = out;
  // Only the exact suffix .pdf is cut: /w/a.pdf gives /w/a. For /w/a.PDF the stem stays whole, the
  // plug-in writes /w/a.PDF.pdf, and the rename below restores the requested name.
  if (std::filesystem::path(out).extension() == ".pdf") stem = out.substr(0, out.size() - 4);
  dialogs().saveSteps({{SaveStep::Save, Reachable(stem, "Saved")}});
  host().alertAnswers().push_back(1);  // replacing a file of that name
  // Ticking, because the menu command offers no progress callback to call update() from.
  Progress progress("exporting PDF to " + c.args[1], true);
  const int status = Choose("pdfexport", "Export as PDF...", "PDF export to " + c.args[1]);
  if (status != kDone) return status;
  // A successful status says only that the command was handled, so the file itself is looked for,
  // and the plug-in's alerts are shown when it is missing.
  if (!std::filesystem::exists(stem + ".pdf")) {
    PrintAlerts("PDF export to " + c.args[1]);
    std::fprintf(stderr, "vfhost: PDF export to %s failed: the plug-in wrote no file\n", c.args[1].c_str());
    return kFailed;
  }
  if (stem + ".pdf" != out) std::filesystem::rename(stem + ".pdf", out);
  PrintOverflows();
  return kDone;
}

}  // namespace vfhost::program
