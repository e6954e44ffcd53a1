// Distils one 100-page PostScript file through VPDFStartDistill and through
// gs -sDEVICE=pdfwrite on the command line, alternating the two, and prints
// the median of each and their ratio (above 1: the bridge is slower).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pdfbridge/pdfbridge.h"

// Times the bridge's distiller against a newly spawned gs on the same generated input. The
// interpreter is started once, outside the timed part, whereas each gs figure includes starting
// the process. Input and both outputs live in one temporary directory that is removed at the end
// of a successful run.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string WritePages(const std::string& path, int pages) {
  std::ofstream ps(path);
  ps << "%!PS-Adobe-3.0\n/Helvetica findfont 11 scalefont setfont\n";
  for (int p = 1; p <= pages; ++p) {
    // Baselines run from 740 down to 740 - 49 * 13 = 103, so all 50 lines stay on the page.
    for (int line = 0; line < 50; ++line)
      ps << "72 " << 740 - line * 13 << " moveto (Page " << p << ", line " << line
         << ": the quick brown fox jumps over the lazy dog) show\n";
    // The radius runs from 20 to 69 with the page number, so neighbouring pages differ in more
    // than their text.
    ps << "newpath 300 400 " << 20 + p % 50 << " 0 360 arc 0.2 0.4 0.8 setrgbcolor fill "
       << "0 setgray showpage\n";
  }
  return path;
}

double Seconds(Clock::time_point a) {
  return std::chrono::duration<double>(Clock::now() - a).count();
}

// Sorts its own copy, leaving the caller's order alone. Needs at least one value; of an even
// number it takes the upper middle one, the third of four.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  // mkdtemp replaces the X's in place, so this has to be a writable array.
  char dirTemplate[] = "/tmp/pdfbridge-bench-XXXXXX";
  std::string dir = ::mkdtemp(dirTemplate);
  std::string ps = WritePages(dir + "/pages.ps", 100);
  std::string viaBridge = dir + "/bridge.pdf", viaGs = dir + "/gs.pdf";

  if (postscript_dll_startup(0, "%lib%init.ps", ("%os%=;%temp%=" + dir).c_str()) != 0) {
    std::fprintf(stderr, "PdfBridgeBench: start-up failed\n");
    return 1;
  }
  PDFDistillSettingsRec s{};
  // Sizes and resolutions are 16.16 fixed point: 612 by 792 points at 300 dpi.
  s.width = 612 << 16;
  s.height = 792 << 16;
  s.xResolution = s.yResolution = 300 << 16;
  std::string out = "-sOutputFile=" + viaGs;
  // The array borrows the characters of out and ps, which must outlive it; the null ends the
  // argument list.
  std::vector<const char*> gs = {PB_GS_PROGRAM, "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH",
                                 "-sDEVICE=pdfwrite", out.c_str(), ps.c_str(), nullptr};

  std::vector<double> bridge, direct;
  for (int r = 0; r < rounds; ++r) {
    Clock::time_point t = Clock::now();
    if (VPDFStartDistill(ps.c_str(), viaBridge.c_str(), &s) != 0) {
      std::fprintf(stderr, "PdfBridgeBench: distil failed\n");
      return 1;
    }
    bridge.push_back(Seconds(t));

    t = Clock::now();
    pid_t pid;
    int status = 0;
    // Any non-zero status counts as failure, be it an exit code or a signal.
    if (::posix_spawn(&pid, gs[0], nullptr, nullptr, const_cast<char**>(gs.data()), environ) != 0 ||
        ::waitpid(pid, &status, 0) < 0 || status != 0) {
      std::fprintf(stderr, "PdfBridgeBench: gs failed\n");
      return 1;
    }
    direct.push_back(Seconds(t));
  }
  postscript_dll_finish();
  std::printf("100 pages, %d rounds: VPDFStartDistill %.3f s, gs pdfwrite %.3f s, ratio %.3f\n",
              rounds, Median(bridge), Median(direct), Median(bridge) / Median(direct));
  std::remove(ps.c_str());
  std::remove(viaBridge.c_str());
  std::remove(viaGs.c_str());
  ::rmdir(dir.c_str());
  return 0;
}
