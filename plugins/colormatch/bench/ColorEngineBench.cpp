// A 4000 x 3000 RGB picture to CMYK with Ghostscript's srgb.icc and
// default_cmyk.icc at perceptual intent: cxpixmap of the ColorSync and the
// Kodak engines, lcms2's cmsDoTransform on the same buffers, tificc on a
// TIFF of the same pixels (a separate process, reading and writing its
// files), and a memcpy of the pixels as the limit. Rates are of pixels;
// alternate them in one run:
//   ColormatchBench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "colormatch/Engine.h"
#include "colormatch/Globals.h"
#include "colormatch/Hooks.h"
#include "colormatch/Profiles.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "vfhost/BenchHost.h"

namespace {

// 12,000,000 pixels: 36,000,000 bytes as RGB and 48,000,000 as CMYK.
constexpr int W = 4000, H = 3000;
const std::string kGs = "/usr/share/color/icc/ghostscript/";

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Generated once from a fixed seed, so every benchmark and every run converts the same bytes. The
// top byte of the generator's state is used because its low bits repeat after short periods.
const std::vector<uint8_t>& Pixels() {
  static std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> v(size_t(W) * H * 3);
    uint32_t s = 12345;
    for (uint8_t& b : v) b = uint8_t((s = s * 1103515245u + 12345u) >> 24);
    return v;
  }();
  return rgb;
}

int32_t Setup(adsetuprec* record) {
  if (initsetuprecord(record, 5, ad::kRevision, AD_SETUP_VERSION)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

// The plug-in's entry as the host calls it: only the low byte of accept's answer counts, and Setup
// is registered to run later rather than called here.
int32_t Entry(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  if (!(a->accept(FourCC("FCLR"), 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  myresfile = *a->resFileRef;
  a->registerSetupCallback(ad::Callback<Setup>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

// The caller owns the handle and has to dispose of it.
Handle HandleOf(const std::vector<char>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// The engine installed with its transform from sRGB to CMYK.
int32_t Transform(int16_t engine) {
  // The host and the plug-in are started by the first benchmark that gets here; later calls only
  // switch engines and build their own transform. A failure ends the process, since no figure
  // would mean anything.
  static bool started = false;
  if (!started) {
    started = true;
    vfhost::StartBenchHost();
    vfhost::LoadOptions o;
    o.resourceFile = CM_BENCH_RESOURCES;
    if (!vfhost::host().link("colormatch", Entry, o).setUp()) std::exit(1);
    UseResFile(vfhost::host().plugin("colormatch")->resFile);
    if (GetFunctionPointersFromKodakCFMLib()) std::exit(1);
  }
  implementationrec r{};
  GetImplementation(&r, engine);
  // The engine must be installed before Pixmap runs, which calls it through cxg.implementation.
  SetGlobalImplementation(&r);
  // Both profiles through the embedded profile's slot: the engines copy it.
  embeddedprofilehndl = HandleOf(ReadAll(kGs + "srgb.icc"));
  const int32_t a = r.newx1(kEmbeddedProfile);
  DisposeHandle(embeddedprofilehndl);
  embeddedprofilehndl = HandleOf(ReadAll(kGs + "default_cmyk.icc"));
  const int32_t b = r.newx1(kEmbeddedProfile);
  DisposeHandle(embeddedprofilehndl);
  embeddedprofilehndl = nullptr;
  // The order sets the direction: source sRGB first, CMYK destination second.
  const int32_t x1s[2] = {a, b};
  const int32_t mx = r.newmx(2, x1s, 1);
  if (!mx) std::exit(1);
  return mx;
}

// through: 0 the engine's cxpixmap, 1 the pixel-map hook with the cached
// transform of an open import context.
void Pixmap(benchmark::State& state, int16_t engine, int through = 0) {
  const int32_t mx = Transform(engine);
  const std::vector<uint8_t>& rgb = Pixels();
  s_cxpixmap pm{};
  pm.pixels = NewHandle(Size(rgb.size()));
  // Four bytes per pixel, enough for the whole picture as CMYK.
  pm.scratch = NewHandle(Size(W) * H * 4);
  for (auto _ : state) {
    // A conversion changes the map in place, so its description, step and pixels are rebuilt for
    // each iteration while the clock is stopped.
    state.PauseTiming();
    pm.model = FourCC("VRGB");
    pm.packing = {};
    pm.packing.width = W, pm.packing.height = H, pm.packing.model = FourCC("VRGB"), pm.packing.bitsPerSample = 8;
    pm.steps[0] = {1, 2, FourCC("VCMK"), {}};
    pm.step = 0;
    int32_t done = 0;
    vfhost::host().call(*vfhost::host().plugin("colormatch"), [](void* p) -> int32_t {
      return ad::adcx_441(&static_cast<s_cxpixmap*>(p)->packing, nullptr, nullptr);
    }, &pm, "bench");
    // The previous iteration may have left the handle at another size, so it goes back to the RGB
    // size before the copy.
    SetHandleSize(pm.pixels, Size(rgb.size()));
    std::memcpy(*pm.pixels, rgb.data(), rgb.size());
    // The import context's cache as the first map of the picture left it.
    cxg.depth = cxg.importDepth = cxg.pixmapDepth = 1;
    cxg.pixmapValid = 1;
    cxg.pixmapStep = 0;
    cxg.pixmapTransform = mx;
    state.ResumeTiming();
    // The host is given lambdas without captures. Static variables can be used inside them without
    // being captured, so they carry the map and the transform.
    static s_cxpixmap* current;
    static int32_t transform;
    current = &pm, transform = mx;
    if (through == 1) {
      vfhost::host().call(*vfhost::host().plugin("colormatch"), [](void*) -> int32_t {
        return cx_translatepixmap_hook(current);
      }, nullptr, "bench");
      // The hook's success is read from the map itself: the step was reset to 0 above and has to
      // have advanced to 1.
      done = pm.step == 1;
    } else {
      done = vfhost::host().call(*vfhost::host().plugin("colormatch"), [](void*) -> int32_t {
        return cxg.implementation.cxpixmap(current, transform);
      }, nullptr, "bench");
    }
    if (done != 1) state.SkipWithError("the pixel map was not converted");
    state.PauseTiming();
    vfhost::host().log().clear();  // the call log is not what is timed
    state.ResumeTiming();
  }
  DisposeHandle(pm.pixels);
  DisposeHandle(pm.scratch);
  // Each iteration counts as 12,000,000 items here and in the other benchmarks, which makes their
  // rates directly comparable.
  state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}

void ColorSyncPixmap(benchmark::State& state) { Pixmap(state, kColorSyncEngine); }
void KodakPixmap(benchmark::State& state) { Pixmap(state, kKodakEngine); }
void PixmapHook(benchmark::State& state) { Pixmap(state, kColorSyncEngine, 1); }

void Lcms2Direct(benchmark::State& state) {
  cmsHPROFILE a = cmsOpenProfileFromFile((kGs + "srgb.icc").c_str(), "r");
  cmsHPROFILE b = cmsOpenProfileFromFile((kGs + "default_cmyk.icc").c_str(), "r");
  cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_RGB_8, b, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
  const std::vector<uint8_t>& rgb = Pixels();
  std::vector<uint8_t> out(size_t(W) * H * 4);
  for (auto _ : state) {
    // The size argument is in pixels, not bytes; the output buffer is four times as large.
    cmsDoTransform(t, rgb.data(), out.data(), cmsUInt32Number(W) * H);
    // Makes the compiler treat the output as read, so the work cannot be optimized away.
    benchmark::ClobberMemory();
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(a);
  cmsCloseProfile(b);
  state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}

// tificc reads the TIFF, converts and writes; the TIFF is made once.
void Tificc(benchmark::State& state) {
  const std::string dir = vfhost::StartBenchHost();
  const std::string in = dir + "/in.tif", out = dir + "/out.tif";
  static bool made = false;
  if (!made) {
    made = true;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the converter opens it.
    std::ofstream(dir + "/in.rgb", std::ios::binary)
        .write(reinterpret_cast<const char*>(Pixels().data()), std::streamsize(Pixels().size()));
    // Raw RGB has no header, so size and depth are spelled out. The size is a literal and has to
    // follow W and H if they change.
    if (std::system(("convert-im6.q16 -size 4000x3000 -depth 8 rgb:" + dir + "/in.rgb -compress none " + in).c_str()))
      std::exit(1);
  }
  // Option -t0 selects perceptual intent, matching the other benchmarks. Output is discarded, so
  // the exit status alone reports a failure.
  const std::string cmd = "tificc -t0 -i" + kGs + "srgb.icc -o" + kGs + "default_cmyk.icc " + in + " " + out +
                          " >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str())) state.SkipWithError("tificc failed");
  state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}

void Memcpy(benchmark::State& state) {
  const std::vector<uint8_t>& rgb = Pixels();
  // Sized like the RGB input, so the limit covers 36,000,000 bytes copied, not the larger CMYK
  // output.
  std::vector<uint8_t> out(rgb.size());
  for (auto _ : state) {
    std::memcpy(out.data(), rgb.data(), rgb.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}

}  // namespace

// Wall-clock time is used throughout because tificc works in a child process, whose processor time
// would not show up in this one's.
BENCHMARK(ColorSyncPixmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KodakPixmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PixmapHook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lcms2Direct)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Tificc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
