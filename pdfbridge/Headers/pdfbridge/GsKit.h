// The kit over Ghostscript, run as a separate process (never linked).
//
// One gs process per interpreter: spawned at the first input after start-up
// or a restart, and ended by a grant it lacks (its input runs to its end
// first), restart, halt, interrupt or finish. End of input ends a job: the
// rendering library's process lives on with what the job defined; the
// distilling and translation libraries' process runs to its end, which
// finishes the file its device writes. Each process runs the current library's
// prologue, which makes the interpreter safe before it prints its ready
// line, and then the job server, which executes standard input.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>

#include "pdfbridge/Kit.h"

namespace pdfbridge {

class GsJob;

class GsKit : public Kit {
 public:
  GsKit();
  ~GsKit() override;

  int initmem() override;
  void startup() override;
  void input(const char* data, int length) override;
  void eof() override;
  bool alive() override { return alive_; }
  int halt(int restart, int release) override;
  void setPendingError(int error) override;
  StackTop top() override;
  void setLibrary(Library library) override { library_ = library; }
  void setDevices(const filedevice* table) override { devices_ = table; }
  void permit(const std::string& folder, Access access) override;
  int inventory(const std::string& pdfPath, int page, Inventory& out) override;
  int pageTreeError(const std::string& pdfPath, int page) override;

  // Settings for tests.
  void setProgram(std::string path) { program_ = std::move(path); }
  void setTimeout(std::chrono::milliseconds limit) { timeout_ = limit; }
  void setPrologueFolder(std::string folder) { prologues_ = std::move(folder); }
  // The running job's process, or 0.
  pid_t jobProcess() const;
  const std::string& workFolder() const { return work_; }

 private:
  struct Grant {
    std::string folder;
    Access access;
    bool operator<(const Grant& o) const {
      return access != o.access ? access < o.access : folder < o.folder;
    }
  };

  void spawn();
  void endJob();
  // Ends the input and waits for the process to end.
  void runToExit();
  // Hands output to the hooks until the input is written and `done` holds
  // (or, with untilExit, until the process ended); a death, an exit out of
  // turn or a stall is a fatal stop.
  void pump(bool untilExit, const std::function<bool()>& done = {});
  void fatal(const std::string& why);
  // Output lines go to the hook, marked lines to the kit.
  void takeOutput(const std::string& text);
  void marked(const std::string& line);
  void deliverOutput(const std::string& text);
  // The pages gs has begun on its page pipe, each read to its end: the
  // first of a draw job goes to the band device in bands, the others are
  // read past. A stall in a page kills gs and is a fatal stop. False once
  // the pipe has ended.
  bool takePages();
  // At a job's end: the next page waits for the next draw job's device.
  void endPages();
  // Runs short gs processes of their own side by side to their ends, with
  // the read grants; each one's output (both streams) and whether it ended
  // well.
  std::vector<bool> runTogether(const std::vector<std::vector<std::string>>& runs,
                                std::vector<std::string>* outs);
  void deliverErrors(const std::string& text);
  void removeWorkFolder();

  std::string program_;
  std::string prologues_;
  std::chrono::milliseconds timeout_{120000};
  Library library_ = Library::Rendering;
  const filedevice* devices_ = nullptr;
  std::set<Grant> grants_;
  std::set<Grant> jobGrants_;  // those the running process was started with
  std::string work_;
  std::string lastError_;      // the last line on gs's standard error
  std::string errorLine_;      // the part of it still being collected
  bool alive_ = false;
  std::unique_ptr<GsJob> job_;
  std::string partial_;               // output not yet ended by a line feed
  std::optional<StackTop> topAnswer_;
  bool jobEnded_ = false;             // the job's end-of-job line came
  bool waitingForEnd_ = false;        // eof waits for that line
  BandDevice* bandDevice_ = nullptr;  // opened by the running draw job
  int pagePixels_[2] = {0, 0};        // the size it asked, in pixels
  bool pageTaken_ = false;            // the job's device had its page
  // Verdicts of pageTreeError by file (path, size, modification) and page.
  std::map<std::tuple<std::string, long long, long long, int>, int> pageTree_;
};

}  // namespace pdfbridge
