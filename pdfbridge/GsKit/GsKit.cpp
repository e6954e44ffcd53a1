#include "pdfbridge/GsKit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GsKit/GsJob.h"
#include "GsKit/PageTree.h"

extern char** environ;

namespace pdfbridge {

namespace {

const char kReadyLine[] = "%%[ pdfbridge: ready ]%%\n";
const char kMark[] = "%%[ pdfbridge: ";
const char kSeparations[] = "/inventory.psd";
const char kOwnerFile[] = "/owner";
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

// gs reads "%d" in an output name as a page number.
std::string OutputName(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

uint32_t Be32(const std::string& d, size_t at) {
  return uint32_t{static_cast<uint8_t>(d[at])} << 24 | uint32_t{static_cast<uint8_t>(d[at + 1])} << 16 |
         uint32_t{static_cast<uint8_t>(d[at + 2])} << 8 | static_cast<uint8_t>(d[at + 3]);
}
uint16_t Be16(const std::string& d, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) << 8 | static_cast<uint8_t>(d[at + 1]));
}

bool ReadFile(const std::string& path, std::string* data, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= limit;
  if (ok) {
    data->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data->size()) {
      ssize_t n = ::read(fd, data->data() + got, data->size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    data->resize(got);
  }
  ::close(fd);
  return ok;
}

// The header of a P6 page as gs writes it ("P6", a comment line, width,
// height, 255, one white-space byte), read a byte at a time: 1 once d is
// the whole header, 0 while it may still become one, -1 when it cannot.
int PageHeader(std::string_view d, int* width, int* height) {
  if (d.size() > 4096) return -1;
  size_t at = 0;
  auto skip = [&] {
    for (;;) {
      while (at < d.size() && std::isspace(static_cast<unsigned char>(d[at]))) ++at;
      if (at < d.size() && d[at] == '#') {
        while (at < d.size() && d[at] != '\n') ++at;
      } else {
        return;
      }
    }
  };
  // 1 with a number ended by what follows it, 0 at the end of d, -1 without one.
  auto number = [&](long* v) {
    skip();
    size_t start = at;
    *v = 0;
    while (at < d.size() && std::isdigit(static_cast<unsigned char>(d[at])) && at - start < 7)
      *v = *v * 10 + (d[at++] - '0');
    if (at == d.size()) return 0;
    return at > start ? 1 : -1;
  };
  if (d.empty()) return 0;
  if (d[0] != 'P' || (d.size() > 1 && d[1] != '6')) return -1;
  if (d.size() < 3) return 0;
  at = 2;
  long w, h, max;
  for (long* v : {&w, &h, &max})
    if (int r = number(v); r <= 0) return r;
  if (max != 255 || w < 1 || h < 1 || !std::isspace(static_cast<unsigned char>(d[at]))) return -1;
  if (at + 1 != d.size()) return -1;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return 1;
}

// Band rows from the page's bottom edge, held top first: R, G, B, 255; the
// row's padding zero. `rows` holds the band's rows of the page, top first,
// and may lie in the band's own end (at count * (row bytes - width * 3)):
// each pixel is read before the bytes it is written over, so the widening
// runs in place.
void ConvertBand(const uint8_t* rows, size_t width, int count, uint8_t* band) {
  const size_t rowBytes = (width * 4 + 7) & ~size_t{7};
  for (int k = 0; k < count; ++k) {
    uint8_t* out = band + static_cast<size_t>(k) * rowBytes;
    const uint8_t* in = rows + static_cast<size_t>(k) * width * 3;
    size_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Four bytes read, the fourth made 255, as one word; the last pixel of
      // the row alone, so that nothing past the row is read.
      for (; x + 1 < width; ++x) {
        uint32_t v;
        std::memcpy(&v, in + x * 3, 4);
        v |= 0xFF000000u;
        std::memcpy(out + x * 4, &v, 4);
      }
    }
    for (; x < width; ++x) {
      const uint8_t r = in[x * 3], g = in[x * 3 + 1], b = in[x * 3 + 2];
      out[x * 4] = r;
      out[x * 4 + 1] = g;
      out[x * 4 + 2] = b;
      out[x * 4 + 3] = 255;
    }
    std::memset(out + width * 4, 0, rowBytes - width * 4);
  }
}

// n bytes of the page pipe (non-blocking), waiting at most `wait` ms for
// each piece; false at the pipe's end, on an error or a stall (*stalled).
bool ReadPage(int fd, uint8_t* to, size_t n, int wait, bool* stalled) {
  while (n > 0) {
    const ssize_t got = ::read(fd, to, n);
    if (got > 0) {
      to += got;
      n -= static_cast<size_t>(got);
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    if (ready == 0) {
      *stalled = true;
      return false;
    }
    if (ready < 0 && errno != EINTR) return false;
  }
  return true;
}

bool SkipPage(int fd, uint64_t n, int wait, bool* stalled) {
  std::unique_ptr<uint8_t[]> scrap(new uint8_t[65536]);
  while (n > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, 65536));
    if (!ReadPage(fd, scrap.get(), piece, wait, stalled)) return false;
    n -= piece;
  }
  return true;
}

// A page coming down the pipe, as the band device's fill reads it: gs's
// rows, top first, read a band at a time into the band buffer's end and
// widened there. A page fitted into a size of another shape lies centred
// on white.
struct PipePage {
  int fd = -1, wait = 0;
  int width = 0, height = 0;        // as gs wrote it
  int outWidth = 0, outHeight = 0;  // the device's page
  int dx = 0, dy = 0;               // where gs's page lies on it
  int next = 0;                     // gs's rows read
  bool ended = false, stalled = false;
  std::unique_ptr<uint8_t[]> row;   // one of gs's rows, for a page placed
};

int FillBandFromPipe(void* context, int firstRow, int lastRow, uint8_t* band) {
  auto* p = static_cast<PipePage*>(context);
  const size_t width = static_cast<size_t>(p->outWidth), line = width * 3;
  const int count = lastRow - firstRow;
  const size_t rowBytes = (width * 4 + 7) & ~size_t{7};
  uint8_t* rows = band + static_cast<size_t>(count) * (rowBytes - line);
  auto read = [p](uint8_t* to, size_t n) {
    if (ReadPage(p->fd, to, n, p->wait, &p->stalled)) return true;
    p->ended = true;
    return false;
  };
  if (!p->row) {
    if (!read(rows, static_cast<size_t>(count) * line)) return -1;
    p->next += count;
  } else {
    const size_t from = static_cast<size_t>(p->width) * 3;
    const int x0 = std::max(0, -p->dx), x1 = std::min(p->width, p->outWidth - p->dx);
    for (int k = 0; k < count; ++k) {
      uint8_t* out = rows + static_cast<size_t>(k) * line;
      const int y = p->outHeight - lastRow + k - p->dy;  // gs's row
      std::memset(out, 0xff, line);
      if (y < 0 || y >= p->height) continue;
      for (; p->next <= y; ++p->next)
        if (!read(p->row.get(), from)) return -1;
      if (x1 > x0)
        std::memcpy(out + static_cast<size_t>(x0 + p->dx) * 3, p->row.get() + static_cast<size_t>(x0) * 3,
                    static_cast<size_t>(x1 - x0) * 3);
    }
  }
  ConvertBand(rows, width, count, band);
  return 0;
}

// The separations of a psdcmyk file: spot names (0x03EE), their full-tint
// CMYK (0x03EF) and which process planes carry ink.
bool ParsePsd(const std::string& d, Inventory& out) {
  if (d.size() < 26 || d.compare(0, 4, "8BPS") != 0) return false;
  size_t channels = Be16(d, 12);
  size_t height = Be32(d, 14), width = Be32(d, 18);
  if (Be16(d, 22) != 8 || Be16(d, 24) != 4 || channels < 4) return false;
  size_t at = 26;
  auto section = [&](size_t* begin, size_t* end) {
    if (at + 4 > d.size()) return false;
    size_t n = Be32(d, at);
    if (n > d.size() - at - 4) return false;
    *begin = at + 4;
    *end = *begin + n;
    at = *end;
    return true;
  };
  size_t b, e;
  if (!section(&b, &e)) return false;  // colour mode data
  if (!section(&b, &e)) return false;  // image resources
  std::vector<std::string> names;
  std::vector<std::array<uint16_t, 5>> display;  // space, four components
  for (size_t p = b; p + 12 <= e;) {
    if (d.compare(p, 4, "8BIM") != 0) return false;
    uint16_t id = Be16(d, p + 4);
    size_t nameLength = static_cast<uint8_t>(d[p + 6]);
    size_t q = p + 6 + ((nameLength + 2) & ~size_t{1});
    if (q + 4 > e) return false;
    size_t size = Be32(d, q);
    q += 4;
    if (size > e - q) return false;
    if (id == 0x03EE) {
      for (size_t s = q; s < q + size;) {
        size_t n = static_cast<uint8_t>(d[s]);
        if (s + 1 + n > q + size) break;
        names.push_back(d.substr(s + 1, n));
        s += 1 + n;
      }
    } else if (id == 0x03EF) {
      for (size_t s = q; s + 14 <= q + size; s += 14)
        display.push_back({Be16(d, s), Be16(d, s + 2), Be16(d, s + 4), Be16(d, s + 6), Be16(d, s + 8)});
    }
    p = q + size + (size & 1);
  }
  for (size_t i = 0; i < names.size() && i < display.size(); ++i) {
    if (display[i][0] != 2) continue;  // not CMYK
    Inventory::Spot spot;
    spot.name = names[i];
    for (int c = 0; c < 4; ++c) {
      unsigned ink = 65535u - display[i][static_cast<size_t>(c) + 1];
      spot.components[c] = static_cast<uint16_t>((ink * 65534u + 32767u) / 65535u);
    }
    out.spots.push_back(spot);
  }
  if (!section(&b, &e)) return false;  // layers and masks
  if (at + 2 > d.size() || Be16(d, at) != 0) return true;  // only raw planes are looked into
  at += 2;
  if (width == 0 || height == 0 || width > d.size() / height) return true;
  size_t plane = width * height;
  for (size_t c = 0; c < 4 && (c + 1) * plane <= d.size() - at; ++c) {
    const char* p = d.data() + at + c * plane;
    if (std::any_of(p, p + plane, [](char v) { return static_cast<uint8_t>(v) != 255; }))
      out.processColorFlags |= 1 << c;
  }
  return true;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// Work folders of bridges whose process is gone (a host that was killed
// never removes its own): ours by owner, with an owner file naming a
// process that no longer exists.
void RemoveAbandoned(const std::string& root, const std::string& mine) {
  DIR* d = ::opendir(root.c_str());
  if (!d) return;
  std::vector<std::string> gone;
  while (const dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, "pdfbridge-", 10) != 0 || std::strlen(e->d_name) != 16) continue;
    std::string folder = root + "/" + e->d_name;
    struct stat st;
    if (folder == mine || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid())
      continue;
    std::string owner;
    if (!ReadFile(folder + kOwnerFile, &owner, 64)) continue;
    char* end = nullptr;
    long pid = std::strtol(owner.c_str(), &end, 10);
    if (pid <= 0 || end == owner.c_str() || (*end && *end != '\n')) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) gone.push_back(folder);
  }
  ::closedir(d);
  for (const std::string& folder : gone) ::nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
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
        RemoveAbandoned(root, work_);
        break;
      }
    }
    // The owner's process id, so that a later bridge can tell a folder
    // whose host died from one in use.
    std::string owner = std::to_string(::getpid()) + "\n";
    if (!work_.empty()) {
      int fd = ::open((work_ + kOwnerFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(fd, owner.data(), owner.size());
        ::close(fd);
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
    runToExit();
  if (!job_) spawn();
  if (!job_) return;
  job_->write(data, static_cast<size_t>(length));
  pump(false);
}

void GsKit::eof() {
  if (!job_) return;
  // pdfwrite and the translation devices finish their files when the
  // process ends; a rendering interpreter lives on with what the job left
  // in it (an open PDF file among them), as the bridge expects.
  if (library_ != Library::Rendering) {
    runToExit();
    return;
  }
  jobEnded_ = false;
  static const std::string kEnd = "VFeoj\n" + std::string(16384, ' ') + "\n";
  job_->write(kEnd.data(), kEnd.size());
  waitingForEnd_ = true;
  try {
    pump(false, [this] { return jobEnded_; });
  } catch (...) {
    waitingForEnd_ = false;
    throw;
  }
  waitingForEnd_ = false;
  // A page small enough for the pipe's buffer may still wait there.
  takePages();
  endPages();
}

void GsKit::runToExit() {
  if (!job_) return;
  job_->closeInput();
  pump(true);
  endJob();
  endPages();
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

// The running job answers VFtop with a marked line; without a job nothing
// is left on a stack.
StackTop GsKit::top() {
  if (!job_) return {};
  topAnswer_.reset();
  // The job server reads its input as a file, which gs scans only once a
  // buffer of it is full (a few kilobytes): white space behind the question
  // fills it.
  static const std::string kAsk = "VFtop\n" + std::string(16384, ' ') + "\n";
  job_->write(kAsk.data(), kAsk.size());
  pump(false, [this] { return topAnswer_.has_value(); });
  return topAnswer_.value_or(StackTop{});
}

bool GsKit::takePages() {
  const int fd = job_ ? job_->pageFd() : -1;
  if (fd < 0) return false;
  const int wait = static_cast<int>(std::min<long long>(timeout_.count(), INT_MAX));
  // A page past 1 GB of pixels is no bitmap anyone asked for.
  constexpr uint64_t kLimit = uint64_t{1} << 30;
  bool stalled = false, open = true;
  for (;;) {
    // A page's first byte is taken only if it is there; the rest is waited
    // for, as gs writes a page in one go.
    std::string head;
    uint8_t c;
    ssize_t first = ::read(fd, &c, 1);
    if (first < 0 && errno == EINTR) continue;
    open = first != 0;
    if (first <= 0) break;
    head += static_cast<char>(c);
    int width = 0, height = 0, state;
    while ((state = PageHeader(head, &width, &height)) == 0 && ReadPage(fd, &c, 1, wait, &stalled))
      head += static_cast<char>(c);
    // Not a page gs's device wrote: a page may begin with the next byte.
    if (state < 0) continue;
    if (state == 0) {  // the pipe ended or stalled in the header
      open = false;
      break;
    }
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 3;
    uint64_t rest = bytes;
    if (bandDevice_ && !pageTaken_ && bytes <= kLimit) {
      pageTaken_ = true;
      PipePage page;
      page.fd = fd;
      page.wait = wait;
      page.width = page.outWidth = width;
      page.height = page.outHeight = height;
      const int w = pagePixels_[0], h = pagePixels_[1];
      if (w > 0 && h > 0 && (width != w || height != h) && uint64_t(w) * uint64_t(h) * 3 <= kLimit) {
        page.outWidth = w;
        page.outHeight = h;
        page.dx = (w - width) / 2;
        page.dy = (h - height) / 2;
        page.row.reset(new uint8_t[static_cast<size_t>(width) * 3]);
      }
      BandSource source{page.outWidth, page.outHeight, 24, 0, FillBandFromPipe, &page};
      fileband_showpage(bandDevice_, &source);
      stalled = page.stalled;
      if (page.ended) {
        open = false;
        break;
      }
      rest = uint64_t(height - page.next) * uint64_t(width) * 3;
    }
    if (!SkipPage(fd, rest, wait, &stalled)) {
      open = false;
      break;
    }
  }
  if (stalled) {
    job_->kill();
    fatal("gs made no progress for " + std::to_string(timeout_.count()) + " ms");
  }
  return open;
}

void GsKit::endPages() {
  bandDevice_ = nullptr;
  pageTaken_ = false;
}

std::vector<bool> GsKit::runTogether(const std::vector<std::vector<std::string>>& runs,
                                     std::vector<std::string>* outs) {
  std::vector<std::unique_ptr<GsJob>> jobs;
  for (const std::vector<std::string>& args : runs) {
    GsJob::Launch launch;
    launch.program = program_;
    launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-dUseCropBox"};
    for (const Grant& g : grants_)
      if (g.access == Access::Read)
        launch.args.push_back("--permit-file-read=" + (g.folder == "/" ? g.folder : g.folder + "/"));
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    for (char** e = environ; e && *e; ++e)
      if (std::strncmp(*e, "GS_", 3) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0)
        launch.env.push_back(*e);
    launch.env.push_back("TMPDIR=" + work_);
    launch.dataLimit = DataLimit();
    std::string why;
    jobs.push_back(GsJob::Start(launch, &why));
    if (jobs.back()) jobs.back()->closeInput();
  }
  outs->assign(runs.size(), std::string());
  std::vector<bool> ok(runs.size(), false);
  for (size_t i = 0; i < jobs.size(); ++i) {
    while (jobs[i]) {
      GsJob::Taken t = jobs[i]->take(std::chrono::milliseconds(50));
      // gs writes its PDF information to standard error.
      (*outs)[i] += t.out;
      (*outs)[i] += t.err;
      if (t.exited) {
        ok[i] = WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0;
        break;
      }
      if (GsJob::Clock::now() - t.lastProgress > timeout_) break;  // its end kills it
    }
  }
  return ok;
}

// Two short processes on the page: gs's PDF information for the fonts that
// are not embedded, and its separations at 9 dpi for spots and inks.
int GsKit::inventory(const std::string& pdfPath, int page, Inventory& out) {
  if (pdfPath.empty() || page < 1 || work_.empty()) return -1;
  // Never read as an option or a response file.
  std::string file = pdfPath[0] == '/' ? pdfPath : "./" + pdfPath;
  std::string pages[] = {"-dFirstPage=" + std::to_string(page), "-dLastPage=" + std::to_string(page)};
  std::string psd = work_ + kSeparations, data;
  std::vector<std::string> outs;
  std::vector<bool> ok = runTogether(
      {{"-dNODISPLAY", "-dPDFINFO", pages[0], pages[1], file},
       {"-sDEVICE=psdcmyk", "-r9", pages[0], pages[1], "-sOutputFile=" + OutputName(psd),
        "--permit-file-write=" + work_ + "/", file}},
      &outs);
  Inventory found;
  bool read = ok[0] && ok[1] && ReadFile(psd, &data, size_t{1} << 28) && ParsePsd(data, found);
  ::unlink(psd.c_str());
  if (!read) return -1;
  const std::string& info = outs[0];
  size_t at = 0;
  for (size_t end; (end = info.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = info.substr(at, end - at);
    // "<name> <type> Not embedded ...": a font without a name has only its
    // type before the words, and is no font anyone can miss.
    size_t words = line.find("Not embedded");
    if (words == std::string::npos) continue;
    std::string head = line.substr(0, words);
    size_t e = head.find_last_not_of(" \t");
    if (e == std::string::npos) continue;
    size_t typeStart = head.find_last_of(" \t", e);
    if (typeStart == std::string::npos) continue;
    size_t b = head.find_first_not_of(" \t");
    size_t nameEnd = head.find_last_not_of(" \t", typeStart);
    if (b == std::string::npos || nameEnd == std::string::npos || nameEnd < b) continue;
    found.fonts.push_back(head.substr(b, nameEnd + 1 - b));
  }
  out = found;
  return 0;
}

int GsKit::pageTreeError(const std::string& pdfPath, int page) {
  struct stat st;
  if (pdfPath.empty() || ::stat(pdfPath.c_str(), &st) != 0) return 0;
  auto key = std::make_tuple(pdfPath, static_cast<long long>(st.st_size),
                             static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec, page);
  auto it = pageTree_.find(key);
  if (it != pageTree_.end()) return it->second;
  if (pageTree_.size() > 4096) pageTree_.clear();
  return pageTree_[key] = CheckParentChain(pdfPath, page);
}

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
                 // PDF pages are their crop boxes, as the bridge reports them
                 // (gs's own fitting turns rotated pages the wrong way).
                 "-dUseCropBox",
                 // The job server reads its input as this file.
                 "--permit-file-read=/dev/stdin",
                 "--permit-file-write=" + work_ + "/",
                 // Pages go down the page pipe, not through a file.
                 "-sPBPageFile=/dev/fd/3", "--permit-file-write=/dev/fd/3"};
  for (const Grant& g : grants_) {
    // A trailing "/" grants the files in the folder itself.
    std::string folder = g.folder == "/" ? g.folder : g.folder + "/";
    launch.args.push_back((g.access == Access::Read ? "--permit-file-read=" : "--permit-file-write=") +
                          folder);
  }
  launch.args.push_back(prologues_ + "/common.ps");
  launch.args.push_back(prologues_ + "/" + PrologueName(library_));
  launch.args.push_back(prologues_ + "/server.ps");
  // gs takes options from GS_* variables too: none of them reaches it.
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "GS_", 3) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0)
      launch.env.push_back(*e);
  launch.env.push_back("TMPDIR=" + work_);
  launch.dataLimit = DataLimit();
  launch.readyLine = kReadyLine;
  launch.pagePipe = true;

  lastError_.clear();
  errorLine_.clear();
  partial_.clear();
  endPages();
  std::string why;
  job_ = GsJob::Start(launch, &why);
  if (!job_) {
    fatal(why);
    return;
  }
  jobGrants_ = grants_;
}

void GsKit::endJob() {
  job_.reset();
  if (!partial_.empty()) deliverOutput(partial_);
  partial_.clear();
}

void GsKit::pump(bool untilExit, const std::function<bool()>& done) {
  for (;;) {
    GsJob::Taken t = job_->take(std::chrono::milliseconds(50));
    deliverErrors(t.err);
    takeOutput(t.out);
    // A pipe at its end is not watched again: it would be told at once.
    if ((t.page || t.exited) && takePages() && !t.exited) job_->watchPage();
    if (t.exited) {
      if (untilExit && WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0) return;
      // A job that quits ends its interpreter as end of input would.
      if (waitingForEnd_ && WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0) {
        endJob();
        return;
      }
      fatal(WIFSIGNALED(t.status)
                ? "gs ended by signal " + std::to_string(WTERMSIG(t.status))
                : "gs exited with status " + std::to_string(WEXITSTATUS(t.status)));
      return;
    }
    if (!untilExit && t.drained && (!done || done())) return;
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

void GsKit::takeOutput(const std::string& text) {
  partial_ += text;
  std::string lines;
  size_t at = 0;
  for (size_t end; (end = partial_.find('\n', at)) != std::string::npos; at = end + 1) {
    if (partial_.compare(at, sizeof kMark - 1, kMark) == 0)
      marked(partial_.substr(at + sizeof kMark - 1, end - at - (sizeof kMark - 1)));
    else
      lines.append(partial_, at, end + 1 - at);
  }
  partial_.erase(0, at);
  // A line begun that cannot become a marked one goes on now.
  size_t n = std::min(partial_.size(), sizeof kMark - 1);
  if (!partial_.empty() && partial_.compare(0, n, kMark, n) != 0) {
    lines += partial_;
    partial_.clear();
  }
  deliverOutput(lines);
}

void GsKit::marked(const std::string& line) {
  static const std::string kTail = " ]%%";
  std::string body = line.size() >= kTail.size() && line.compare(line.size() - kTail.size(),
                                                                 kTail.size(), kTail) == 0
                         ? line.substr(0, line.size() - kTail.size())
                         : line;
  if (body == "top empty") {
    topAnswer_ = StackTop{};
  } else if (body == "top other") {
    topAnswer_ = StackTop{StackTop::Other, 0};
  } else if (body.rfind("top integer ", 0) == 0) {
    long long v = std::strtoll(body.c_str() + 12, nullptr, 10);
    // Past an int it is no answer the bridge can take.
    if (v >= INT_MIN && v <= INT_MAX)
      topAnswer_ = StackTop{StackTop::Integer, static_cast<int>(v)};
    else
      topAnswer_ = StackTop{StackTop::Other, 0};
  } else if (body == "eoj") {
    jobEnded_ = true;
  } else if (body.rfind("pixels ", 0) == 0) {
    char* end = nullptr;
    long w = std::strtol(body.c_str() + 7, &end, 10);
    long h = std::strtol(end, nullptr, 10);
    bool ok = w > 0 && h > 0 && w <= 1000000 && h <= 1000000;
    pagePixels_[0] = ok ? static_cast<int>(w) : 0;
    pagePixels_[1] = ok ? static_cast<int>(h) : 0;
  } else if (body.rfind("fileband ", 0) == 0) {
    // Pages of earlier jobs went at their ends; gs may have written this
    // job's page already.
    pagePixels_[0] = pagePixels_[1] = 0;
    bandDevice_ = fileband_open(body.c_str() + 9);
  }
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
