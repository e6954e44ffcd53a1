#include "GsKit/GsJob.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pdfbridge {

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (const std::string& s : strings) p.push_back(const_cast<char*>(s.c_str()));
  p.push_back(nullptr);
  return p;
}

}  // namespace

std::unique_ptr<GsJob> GsJob::Start(const Launch& launch, std::string* error) {
  std::unique_ptr<GsJob> job(new GsJob);
  job->readyLine_ = launch.readyLine;
  job->ready_ = launch.readyLine.empty();  // nothing to wait for
  int in[2], out[2], err[2], wake[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    ::close(in[0]), ::close(in[1]);
    return nullptr;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    return nullptr;
  }
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::strerror(errno);
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    ::close(err[0]), ::close(err[1]);
    return nullptr;
  }
  job->in_ = in[1];
  job->out_ = out[0];
  job->err_ = err[0];
  job->wakeRead_ = wake[0];
  job->wakeWrite_ = wake[1];
  ::fcntl(job->in_, F_SETFL, O_NONBLOCK);
  // The page pipe's write end lies far from the descriptors it is moved
  // onto, so that no dup2 in the child meets itself.
  int page[2] = {-1, -1};
  if (launch.pagePipe) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
      *error = std::strerror(errno);
      ::close(in[0]), ::close(out[1]), ::close(err[1]);
      return nullptr;  // the destructor closes our ends
    }
    page[0] = pipeEnds[0];
    page[1] = ::fcntl(pipeEnds[1], F_DUPFD_CLOEXEC, 10);
    ::close(pipeEnds[1]);
    // gs's writes block: only the read end is non-blocking.
    if (page[1] >= 0) ::fcntl(page[1], F_SETFL, 0);
    job->page_ = page[0];
    if (page[1] < 0) {
      *error = std::strerror(errno);
      ::close(in[0]), ::close(out[1]), ::close(err[1]);
      return nullptr;  // the destructor closes our ends
    }
  }

  // No shell: the program and each argument are one element of the vector.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (page[1] >= 0) posix_spawn_file_actions_adddup2(&actions, page[1], 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, page[1] >= 0 ? 4 : 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv{launch.program};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> av = Pointers(argv), ev = Pointers(launch.env);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, launch.program.c_str(), &actions, &attr, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]), ::close(out[1]), ::close(err[1]);
  if (page[1] >= 0) ::close(page[1]);  // gs's end of file is the pipe's
  if (rc != 0) {
    *error = "cannot start " + launch.program + ": " + std::strerror(rc);
    return nullptr;  // the destructor closes our ends
  }
  job->pid_ = pid;
  // The limit lands before the prologue has run: no job byte is fed before
  // the ready line.
  if (launch.dataLimit > 0) {
    struct rlimit limit = {static_cast<rlim_t>(launch.dataLimit),
                           static_cast<rlim_t>(launch.dataLimit)};
    ::prlimit(pid, RLIMIT_DATA, &limit, nullptr);
  }
  job->lastProgress_ = Clock::now();
  job->thread_ = std::thread([j = job.get()] { j->run(); });
  return job;
}

GsJob::~GsJob() {
  if (thread_.joinable()) {
    kill();
    thread_.join();
  }
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
  CloseFd(wakeRead_);
  CloseFd(wakeWrite_);
  CloseFd(page_);
}

void GsJob::wake() {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &c, 1);
}

void GsJob::write(const char* data, size_t length) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.append(data, length);
  }
  wake();
}

void GsJob::closeInput() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closeRequested_ = true;
  }
  wake();
}

void GsJob::watchPage() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    watchPage_ = true;
    lastProgress_ = Clock::now();  // a page was read
  }
  wake();
}

void GsJob::kill() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pid_ > 0 && !exited_) ::kill(pid_, SIGKILL);
}

GsJob::Taken GsJob::take(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, wait, [this] { return news_; });
  news_ = false;
  Taken t;
  t.out.swap(out_buf_);
  t.err.swap(err_buf_);
  t.drained = written_ == pending_.size();
  t.page = pageReady_;
  pageReady_ = false;
  t.exited = exited_;
  t.status = status_;
  t.lastProgress = lastProgress_;
  return t;
}

void GsJob::run() {
  // A write into the pipe of a process that died answers EPIPE here instead
  // of killing the host; a SIGPIPE left pending on this thread dies with it.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  char buf[65536];
  for (;;) {
    bool wantWrite, wantPage;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      wantWrite = in_ >= 0 && ready_ && (written_ < pending_.size() || closeRequested_);
      wantPage = watchPage_ && !pageReady_;
    }
    pollfd fds[5] = {{wakeRead_, POLLIN, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0},
                     {wantWrite ? in_ : -1, POLLOUT, 0}, {wantPage ? page_ : -1, POLLIN, 0}};
    if (::poll(fds, 5, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) {
      while (::read(wakeRead_, buf, sizeof buf) > 0) {
      }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    bool moved = false;
    for (int k : {1, 2}) {
      int& fd = k == 1 ? out_ : err_;
      if (fd < 0 || !fds[k].revents) continue;
      lock.unlock();
      ssize_t n = ::read(fd, buf, sizeof buf);
      lock.lock();
      if (n > 0) {
        moved = true;
        if (k == 2) {
          err_buf_.append(buf, static_cast<size_t>(n));
        } else if (ready_) {
          out_buf_.append(buf, static_cast<size_t>(n));
        } else {
          early_.append(buf, static_cast<size_t>(n));
          size_t at = early_.find(readyLine_);
          if (at != std::string::npos) {
            ready_ = true;
            out_buf_ += early_.substr(0, at);
            out_buf_ += early_.substr(at + readyLine_.size());
            early_.clear();
          }
        }
      } else if (n == 0 || errno != EINTR) {
        CloseFd(fd);
      }
    }
    if (fds[3].revents && in_ >= 0) {
      if (written_ < pending_.size()) {
        ssize_t n = ::write(in_, pending_.data() + written_, pending_.size() - written_);
        if (n > 0) {
          written_ += static_cast<size_t>(n);
          moved = true;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
          CloseFd(in_);  // the process is gone; its exit tells the rest
        }
      }
      if (in_ >= 0 && written_ == pending_.size() && closeRequested_) CloseFd(in_);
      if (written_ == pending_.size()) {
        pending_.clear();
        written_ = 0;
      }
    }
    // gs prints the line that names the page's device before the page: a
    // page is told only once standard output has nothing more before it.
    if (fds[4].revents && !fds[1].revents) {
      pageReady_ = true;
      watchPage_ = false;
    }
    if (moved) lastProgress_ = Clock::now();
    if (out_ < 0 && err_ < 0) {
      // Wait unreaped, so that kill() never meets a reused process id.
      lock.unlock();
      siginfo_t info;
      while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 &&
             errno == EINTR) {
      }
      lock.lock();
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      // Bytes that never reached the process count as written: nobody reads
      // them now.
      pending_.clear();
      written_ = 0;
      out_buf_ += early_;
      early_.clear();
      exited_ = true;
      status_ = status;
      news_ = true;
      changed_.notify_all();
      break;
    }
    news_ = true;
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  CloseFd(in_);
}

}  // namespace pdfbridge
