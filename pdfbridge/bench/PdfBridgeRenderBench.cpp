// Renders one letter page through VPDFDrawPageContents, with pdftoppm and
// with gs -sDEVICE=ppmraw, in turns, at 72 and 300 dpi, beside a memcpy of
// the bitmap's bytes, and prints the medians and the ratios to the bridge.
//   PdfBridgeRenderBench [ROUNDS]
// One page in a process of its own, as scripts/bench-peers times it beside
// gs: its pixels as a PPM, and the peak resident kilobytes of this process
// and of its gs:
//   PdfBridgeRenderBench --page FILE.pdf DPI [OUT.ppm]
// gs's peak is its own (VmHWM, read before it ends): the children's
// ru_maxrss of a spawned process also counts the resident pages of the
// parent it was spawned from, which here hold the caller's bitmap.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pdfbridge/GsKit.h"
#include "pdfbridge/pdfbridge.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a) {
  return std::chrono::duration<double>(Clock::now() - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
         ::waitpid(pid, &status, 0) >= 0 && status == 0;
}

// The peak resident kilobytes of a running process, or -1.
long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

static int OnePage(const std::string& pdf, int dpi, const char* out) {
  char dirTemplate[] = "/tmp/pdfbridge-page-XXXXXX";
  std::string dir = ::mkdtemp(dirTemplate);
  const int w = static_cast<int>(std::lround(612.0 * dpi / 72)), h = static_cast<int>(std::lround(792.0 * dpi / 72));
  std::vector<uint8_t> bitmap(static_cast<size_t>(w) * h * 4);
  PDFBitmapRec rec{bitmap.data(), static_cast<int32_t>(bitmap.size()), 32, static_cast<int16_t>(w * 4)};
  const bool ok = postscript_dll_startup(0, nullptr, ("%os%=;%temp%=" + dir).c_str()) == 0 &&
                  VPDFDocOpen(pdf.c_str()) &&
                  VPDFDrawPageContents(1, 612 << 16, 792 << 16, dpi << 16, dpi << 16, 24, &rec) == 0;
  long gsPeak = -1;
  if (auto* kit = dynamic_cast<pdfbridge::GsKit*>(&pdfbridge::CurrentKit()); kit && kit->jobProcess() > 0)
    gsPeak = PeakKb(kit->jobProcess());
  postscript_dll_finish();
  ::rmdir(dir.c_str());
  if (!ok) {
    std::fprintf(stderr, "PdfBridgeRenderBench: draw failed\n");
    return 1;
  }
  if (out) {
    // R, G, B of each pixel, as gs's ppmraw writes them.
    std::ofstream file(out, std::ios::binary);
    file << "P6\n" << w << " " << h << "\n255\n";
    std::string row;
    for (size_t y = 0; y < static_cast<size_t>(h); ++y) {
      row.clear();
      for (size_t x = 0; x < static_cast<size_t>(w); ++x)
        row.append(reinterpret_cast<const char*>(&bitmap[(y * w + x) * 4]), 3);
      file << row;
    }
  }
  struct rusage self {}, children {};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  std::printf("peak_kb %ld %ld\n", self.ru_maxrss, gsPeak >= 0 ? gsPeak : children.ru_maxrss);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--page") == 0) return OnePage(argv[2], std::atoi(argv[3]), argc > 4 ? argv[4] : nullptr);
  int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  char dirTemplate[] = "/tmp/pdfbridge-render-bench-XXXXXX";
  std::string dir = ::mkdtemp(dirTemplate);
  std::string ps = dir + "/page.ps", pdf = dir + "/page.pdf";
  {
    std::ofstream out(ps);
    out << "%!PS\n/Helvetica findfont 11 scalefont setfont\n";
    for (int line = 0; line < 50; ++line)
      out << "72 " << 740 - line * 13 << " moveto (Line " << line
          << ": the quick brown fox jumps over the lazy dog) show\n";
    out << "0.2 0.4 0.8 setrgbcolor 300 300 100 0 360 arc fill showpage\n";
  }
  if (!Run({PB_GS_PROGRAM, "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
            "-sOutputFile=" + pdf, ps}) ||
      postscript_dll_startup(0, nullptr, ("%os%=;%temp%=" + dir).c_str()) != 0) {
    std::fprintf(stderr, "PdfBridgeRenderBench: set-up failed\n");
    return 1;
  }
  for (int dpi : {72, 300}) {
    int w = static_cast<int>(std::lround(612.0 * dpi / 72)), h = static_cast<int>(std::lround(792.0 * dpi / 72));
    std::vector<uint8_t> bitmap(static_cast<size_t>(w) * h * 4), copy(bitmap.size());
    PDFBitmapRec rec{bitmap.data(), static_cast<int32_t>(bitmap.size()), 32,
                     static_cast<int16_t>(w * 4)};
    std::string r = std::to_string(dpi);
    std::vector<double> bridge, poppler, gs, mem;
    for (int round = 0; round < rounds; ++round) {
      Clock::time_point t = Clock::now();
      if (!VPDFDocOpen(pdf.c_str()) ||
          VPDFDrawPageContents(1, 612 << 16, 792 << 16, dpi << 16, dpi << 16, 24, &rec) != 0) {
        std::fprintf(stderr, "PdfBridgeRenderBench: draw failed\n");
        return 1;
      }
      bridge.push_back(Seconds(t));
      t = Clock::now();
      Run({PB_PDFTOPPM, "-r", r, "-aa", "no", "-aaVector", "no", "-singlefile", pdf,
           dir + "/poppler"});
      poppler.push_back(Seconds(t));
      t = Clock::now();
      Run({PB_GS_PROGRAM, "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r" + r,
           "-sOutputFile=" + dir + "/gs.ppm", pdf});
      gs.push_back(Seconds(t));
      t = Clock::now();
      std::memcpy(copy.data(), bitmap.data(), bitmap.size());
      mem.push_back(Seconds(t));
    }
    double b = Median(bridge);
    std::printf("%d dpi, %d rounds: VPDFDrawPageContents %.3f s, pdftoppm %.3f s (ratio %.2f), "
                "gs ppmraw %.3f s (ratio %.2f), memcpy %.5f s (ratio %.0f)\n",
                dpi, rounds, b, Median(poppler), b / Median(poppler), Median(gs), b / Median(gs),
                Median(mem), b / Median(mem));
  }
  postscript_dll_finish();
  for (const char* f : {"/page.ps", "/page.pdf", "/poppler.ppm", "/gs.ppm"})
    std::remove((dir + f).c_str());
  ::rmdir(dir.c_str());
  return 0;
}
