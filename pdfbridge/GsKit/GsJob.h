// One gs process and the thread that moves its three pipes. The thread
// never calls a hook: it only fills and drains buffers that the kit hands
// to the hooks on the calling thread. A fourth pipe, the process's
// descriptor 3, carries the pages it prints; the calling thread reads it
// itself, straight into the band buffer, once the thread says bytes wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace pdfbridge {

class GsJob {
 public:
  using Clock = std::chrono::steady_clock;

  struct Launch {
    std::string program;
    std::vector<std::string> args;  // after the program name
    std::vector<std::string> env;
    long long dataLimit = 0;        // RLIMIT_DATA of the process, bytes
    std::string readyLine;          // input waits for this line on stdout
    bool pagePipe = false;          // descriptor 3 writes into pageFd()
  };

  // What the thread gathered since the last take.
  struct Taken {
    std::string out, err;
    bool drained = false;  // every byte queued was written
    bool page = false;     // pageFd() has bytes (or its end); watchPage() asks again
    bool exited = false;
    int status = 0;        // waitpid's
    Clock::time_point lastProgress;
  };

  // Starts the process; null with the reason in *error.
  static std::unique_ptr<GsJob> Start(const Launch& launch, std::string* error);
  ~GsJob();  // kills a process still running and reaps it

  void write(const char* data, size_t length);
  void closeInput();  // once the queued bytes are written
  void kill();
  // Waits at most `wait` for anything new, then takes it.
  Taken take(std::chrono::milliseconds wait);
  pid_t pid() const { return pid_; }
  // The read end of the page pipe, non-blocking; -1 without one. The
  // thread never reads it.
  int pageFd() const { return page_; }
  void watchPage();

 private:
  GsJob() = default;
  void run();
  void wake();

  pid_t pid_ = 0;
  int in_ = -1, out_ = -1, err_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  int page_ = -1;
  std::string readyLine_;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool news_ = false;
  std::string pending_;  // to write
  size_t written_ = 0;
  bool closeRequested_ = false;
  bool ready_ = false;
  bool watchPage_ = true, pageReady_ = false;
  std::string early_;    // stdout before the ready line
  std::string out_buf_, err_buf_;
  bool exited_ = false;
  int status_ = 0;
  Clock::time_point lastProgress_;
};

}  // namespace pdfbridge
