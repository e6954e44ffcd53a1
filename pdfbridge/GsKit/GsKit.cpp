#include "pdfbridge/GsKit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GsKit/GsJob.h"

extern char** environ;

namespace pdfbridge {

namespace {

const char kReadyLine[] = "%%[ pdfbridge: ready ]%%\n";
constexpr size_t kPiece = 1024;

// The memory size is asked once per load, at the first process started.
long long DataLimit() {
  static long long limit = static_cast<long long>(dps_macosx_allocsize());
  return limit;
}

// Prologues lie beside the library (or the program) that holds this code.
std::string DefaultPrologueFolder() {
  Dl_info info;
  std::string self;
  if (::dladdr(reinterpret_cast<void*>(&DefaultPrologueFolder), &info) && info.dli_fname)
    self = info.dli_fname;
  char real[PATH_MAX];
  if (!self.empty() && ::realpath(self.c_str(), real)) self = real;
  size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
         "/pdfbridge-prologue";
}

const char* PrologueName(Library library) {
  switch (library) {
    case Library::Distilling:
      return "distilling.ps";
    case Library::Translation:
      return "translation.ps";
    case Library::Rendering:
      break;
  }
  return "rendering.ps";
}

bool IsFile(const std::string& path, int mode) {
  struct stat st;
  return ::access(path.c_str(), mode) == 0 && ::stat(path.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

// gs splits a grant at ":" and reads "*" as a wildcard; a control character
// has no business in a folder name.
bool Grantable(const std::string& folder) {
  if (folder.empty()) return false;
  return std::none_of(folder.begin(), folder.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return c == ':' || c == '*' || u < 0x20 || u == 0x7f;
  });
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

}  // namespace

GsKit::GsKit() : program_(PB_GS_PROGRAM), prologues_(DefaultPrologueFolder()) {}

GsKit::~GsKit() {
  job_.reset();
  removeWorkFolder();
}

int GsKit::initmem() {
  postscript_state(0);
  bool ok = IsFile(program_, X_OK) && IsFile(prologues_ + "/server.ps", R_OK);
  if (ok && work_.empty()) {
    // The job may write into gs's temporary folder: it is ours, 0700.
    std::vector<std::string> roots;
    for (const filedevice* d = devices_; d && d->name; ++d)
      if (std::strcmp(d->name, "%temp%") == 0 && d->root && *d->root) roots.push_back(d->root);
    if (const char* t = std::getenv("TMPDIR"); t && *t) roots.push_back(t);
    roots.push_back("/tmp");
    for (const std::string& root : roots) {
      std::string name = root + "/pdfbridge-XXXXXX";
      if (::mkdtemp(name.data())) {
        work_ = name;
        break;
      }
    }
    ok = !work_.empty();
  }
  postscript_state(ok ? 1 : 8);
  return ok ? 0 : -1;
}

void GsKit::startup() {
  alive_ = true;
  postscript_state(2);
}

void GsKit::input(const char* data, int length) {
  if (length <= 0) return;
  // A grant the process lacks needs a process of its own; the one running
  // ends as at end of input, so that what it was given still runs.
  if (job_ && !std::includes(jobGrants_.begin(), jobGrants_.end(), grants_.begin(), grants_.end()))
    eof();
  if (!job_) spawn();
  if (!job_) return;
  job_->write(data, static_cast<size_t>(length));
  pump(false);
}

void GsKit::eof() {
  if (!job_) return;
  job_->closeInput();
  pump(true);
  endJob();
}

int GsKit::halt(int restart, int release) {
  endJob();
  alive_ = restart != 0;
  if (release) {
    grants_.clear();
    removeWorkFolder();
  }
  postscript_state(restart ? 2 : 8);
  return 0;
}

void GsKit::setPendingError(int error) {
  if (!job_) return;
  job_->kill();
  for (;;) {
    GsJob::Taken t = job_->take(std::chrono::milliseconds(50));
    deliverErrors(t.err);
    deliverOutput(t.out);
    if (t.exited) break;
  }
  endJob();
  std::string name = error == 178 ? "timeout" : "interrupt";
  std::string line = "%%[ Error: " + name + "; OffendingCommand: --" + name + "-- ]%%\n";
  postscript_output(line.data(), static_cast<int>(line.size()));
}

// A job is a process of its own: nothing is left on a stack after it, and
// these prologues record no inventories.
StackTop GsKit::top() { return {}; }

int GsKit::inventory(const std::string&, int, Inventory&) { return -1; }

void GsKit::permit(const std::string& folder, Access access) {
  if (!Grantable(folder)) return;
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  // Relative, as the distilling library writes relative names: "./sub".
  if (f[0] != '/' && f != "." && f.rfind("./", 0) != 0) f = "./" + f;
  grants_.insert({f, access});
}

pid_t GsKit::jobProcess() const { return job_ ? job_->pid() : 0; }

void GsKit::spawn() {
  GsJob::Launch launch;
  launch.program = program_;
  launch.args = {"-q", "-dNODISPLAY", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-dSHORTERRORS",
                 // Safe from the prologue's .setsafe on, before any input.
                 "-dDELAYSAFER", "-dWRITESYSTEMDICT",
                 // The job server reads its input as this file.
                 "--permit-file-read=/dev/stdin"};
  for (const Grant& g : grants_) {
    // A trailing "/" grants the files in the folder itself.
    std::string folder = g.folder == "/" ? g.folder : g.folder + "/";
    launch.args.push_back((g.access == Access::Read ? "--permit-file-read=" : "--permit-file-write=") +
                          folder);
  }
  launch.args.push_back(prologues_ + "/" + PrologueName(library_));
  launch.args.push_back(prologues_ + "/server.ps");
  // gs takes options from GS_* variables too: none of them reaches it.
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "GS_", 3) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0)
      launch.env.push_back(*e);
  launch.env.push_back("TMPDIR=" + work_);
  launch.dataLimit = DataLimit();
  launch.readyLine = kReadyLine;

  lastError_.clear();
  errorLine_.clear();
  std::string why;
  job_ = GsJob::Start(launch, &why);
  if (!job_) {
    fatal(why);
    return;
  }
  jobGrants_ = grants_;
}

void GsKit::endJob() { job_.reset(); }

void GsKit::pump(bool untilExit) {
  for (;;) {
    GsJob::Taken t = job_->take(std::chrono::milliseconds(50));
    deliverErrors(t.err);
    deliverOutput(t.out);
    if (t.exited) {
      if (untilExit && WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0) return;
      fatal(WIFSIGNALED(t.status)
                ? "gs ended by signal " + std::to_string(WTERMSIG(t.status))
                : "gs exited with status " + std::to_string(WEXITSTATUS(t.status)));
      return;
    }
    if (!untilExit && t.drained) return;
    if (GsJob::Clock::now() - t.lastProgress > timeout_) {
      job_->kill();
      fatal("gs made no progress for " + std::to_string(timeout_.count()) + " ms");
      return;
    }
  }
}

void GsKit::fatal(const std::string& why) {
  std::string message = !errorLine_.empty() ? errorLine_ : !lastError_.empty() ? lastError_ : why;
  endJob();
  postscript_panic(message.c_str());
}

// One hook call per line, so that the line scanner sees every error line.
void GsKit::deliverOutput(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    end = std::min(end, at + kPiece);
    postscript_output(text.data() + at, static_cast<int>(end - at));
    at = end;
  }
}

void GsKit::deliverErrors(const std::string& text) {
  if (text.empty()) return;
  postscript_stderr(text.data(), static_cast<int>(text.size()));
  for (char c : text) {
    if (c != '\n') {
      errorLine_ += c;
    } else if (!errorLine_.empty()) {
      lastError_.swap(errorLine_);
      errorLine_.clear();
    }
  }
}

void GsKit::removeWorkFolder() {
  if (work_.empty()) return;
  ::nftw(work_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  work_.clear();
}

}  // namespace pdfbridge
