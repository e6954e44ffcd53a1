// The whole save pipeline through the engine's own image graph, beside
// libvips on the same file: a 5000 x 5000 (or RM_SAVE_BENCH_SIDE) 8-bit RGB
// tiled TIFF (128 x 128 tiles, uncompressed) opened, cropped by 100 pixels
// on every edge, scaled by 0.9 (bilinear), sharpened with the 3x3 integer
// kernel -1 around 16 (divisor 8) and saved as an uncompressed tiled TIFF.
//
// Every contender runs in a child process of its own (this program started
// again with --child), so that its wall time includes opening and writing
// and its peak memory is the child's maximum resident set from wait4:
// - ours: the image over the file, three history nodes, saveAsFrom into a
//   new TIFF, waiting for the save-done notice (the save makes the file
//   durable with fsync, which no other contender does); ours_cache64 the same with
//   the scheduler's cache limited to 64 MiB (the default limit follows the
//   machine's memory, and the cache keeps tiles up to it);
// - vips: vips_crop, vips_affine (0.9 0 0 0.9, bilinear), vips_conv with the
//   same integer mask and vips_tiffsave, one process, sequential access
//   (where libvips-dev is installed; ImfFileSavePipelineVips, a program of
//   its own, so that no other contender loads libvips); vips_sync the same
//   with the saved file and its folder synced before the process ends, as
//   ours does (the other contenders leave their bytes in the page cache);
// - vips_cli: the commands `vips crop`, `vips affine --interpolate
//   bilinear`, `vips conv --precision integer` and `vips tiffsave` chained
//   through .v files (a shell in the child; its peak is the largest
//   command's);
// - gm and im: GraphicsMagick (`gm convert`) and ImageMagick
//   (`convert-im6.q16`) doing the same steps in one command each (a shell in
//   the child), their threads limited through OMP_NUM_THREADS and
//   MAGICK_THREAD_LIMIT;
// - memcpy: the input file's pixel bytes read and copied once through
//   memory and written out, on one thread and on all (the physical floor);
// - floor: a child that only starts, whose peak is what a child inherits;
// - ours_apart (the all-thread row only): as many one-worker runs of ours
//   at once as there are processors, each on its own output: the CPU time a
//   run takes when every processor works without sharing anything (caches,
//   memory bandwidth and clock as the machine gives them), the floor for the
//   all-worker run's CPU time beside the one-worker run's;
// - ours_onecpu (the all-thread row only): ours with all its workers, every
//   thread of the process held to one processor: the same work with nothing
//   crossing between processors' caches, so that its CPU time beside the
//   all-worker run's shows what that traffic costs.
// - ours_procs (the all-thread row only): ours with one worker per
//   processor, beside the default count's run;
// - locks_* (one more run of ours per row, untimed): the engine's own lock
//   counts over one save (takes, those of the two-count objects' pooled
//   locks, takes that found the lock held, and those that then waited in
//   the platform mutex).
// Each iteration runs every contender once, alternating, at one worker and
// at all. Times are the median and the minimum over the iterations, CPU
// times (user + system, from wait4) the median; ratios
// are the others' median times and peaks over ours (above 1: we are faster
// or smaller); the load average is printed with the context. A peer that
// fails (ImageMagick's resource policy at 10 000 squared) is marked
// <name>_failed and left out. The input is made once with vips in
// RM_SAVE_BENCH_DIR (default /tmp/rm-save-bench) and left there.

#include <benchmark/benchmark.h>

#include "Igc/IgcBagItem.h"
#include "Igc/IgcHeap.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcMutex.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcPow2.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork_Config.h"
#include "IgcWork/IgcWork__.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileModule.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfOp/IgcConvolution3x3.h"
#include "ImfOp/ImfOp_Affine.h"
#include "ImfOp/ImfOp_Convolution3x3.h"
#include "ImfOp/ImfOp_Grab.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Edge = 100, Tile = 128;

// The image's side: RM_SAVE_BENCH_SIDE (1000 to 20000), else 5000, so that
// the growth of time and memory with the image can be shown (2500, 10000).
int Side()
{
    char const* s = std::getenv("RM_SAVE_BENCH_SIDE");
    int const v = s && *s ? std::atoi(s) : 5000;
    return v >= 1000 && v <= 20000 ? v : 5000;
}
// The cache limit of the second run of ours, near libvips's peak.
constexpr double SmallCacheKb = 64 * 1024;

std::string Dir()
{
    char const* d = std::getenv("RM_SAVE_BENCH_DIR");
    return d && *d ? d : "/tmp/rm-save-bench";
}

bool Exists(std::string const& p)
{
    struct stat s;
    return ::stat(p.c_str(), &s) == 0;
}

void Shell(std::string const& cmd)
{
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::abort();
    }
}

// Gaussian noise around mid-grey in three equal bands, as the peers'
// recipe makes it.
std::string Input()
{
    std::string const d = Dir(), p = d + "/in" + std::to_string(Side()) + "-t128.tif";
    if (Exists(p))
        return p;
    Shell("mkdir -p " + d);
    Shell("vips gaussnoise " + d + "/n.v " + std::to_string(Side()) + " " + std::to_string(Side()) +
          " --mean 128 --sigma 40 && vips bandjoin \"" + d + "/n.v " + d + "/n.v " + d + "/n.v\" " + d +
          "/n3.v && vips cast " + d + "/n3.v " + d + "/n3u.v uchar && vips tiffsave " + d + "/n3u.v " + p +
          " --tile --tile-width " + std::to_string(Tile) + " --tile-height " + std::to_string(Tile) +
          " --compression none && rm -f " + d + "/n.v " + d + "/n3.v " + d + "/n3u.v");
    return p;
}

IgcConvolution3x3 Sharpen() { return IgcConvolution3x3{{-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8, 0}; }

int AllWorkers() { return IgcWorkScheduler_Static::InitialWorkerCount(IgcWorkScheduler_Static::ProcessorCount()); }

// ---- the children ------------------------------------------------------------------

// Hears the save-done notice and wakes the waiting thread.
class DoneWait : public IgcReceiver {
public:
    void receive(IgcMessage const& m) override
    {
        auto const* d = dynamic_cast<ImfMsg_SaveDone const*>(&m);
        if (!d)
            return;
        std::lock_guard<std::mutex> hold(m_);
        failed_ = !d->succeeded();
        if (failed_)
            std::fprintf(stderr, "save failed: %s\n", d->exception()->what());
        done_ = true;
        cv_.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> hold(m_);
        cv_.wait(hold, [&] { return done_; });
        return !failed_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false, failed_ = false;
};

// RM_SAVE_BENCH_TIMELINE set: the moments of the child's stages on standard
// error, milliseconds of CLOCK_MONOTONIC, so that they line up with a trace
// of its system calls.
void Stamp(char const* stage)
{
    static bool const on = std::getenv("RM_SAVE_BENCH_TIMELINE") != nullptr;
    if (!on)
        return;
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr, "stage %s %.3f\n", stage, 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec));
}

// cacheKb > 0: the scheduler's cache limit in KiB (else the default, from
// the machine's memory). countLocks: the engine's lock counts over the save
// (from before the open to the save-done notice) on standard output, one
// line "locks <takes> <pooled> <contended> <waits>".
int ChildOurs(char const* in, char const* out, int workers, double cacheKb, bool countLocks = false)
{
    Stamp("main");
    IgcHeap::Free(IgcHeap::Alloc(1, false));
    IgcWork__::SchedulerSafe().numWorkers(workers);
    ImfFile_Grab();
    ImfOp::Grab();
    Stamp("modules");
    if (cacheKb > 0) {
        IgcWork_Config c;
        c.kMemMax = cacheKb;
        c.reconfig();
    }
    bool ok = false;
    if (countLocks) {
        char const* d = std::getenv("RM_SAVE_BENCH_LOCK_CALLERS");
        IgcMutexCounts::Start(d && *d ? std::atoi(d) : 0);
        IgcWorkDutyCounts::Start();
    }
    try {
        ImfImage::Ptr const image = ImfFile::FindCreateImage(in);
        Stamp("opened");
        int const side = Side();
        image->apply(ImfOp_Affine::Create(IgcRect(IgcXY(Edge, Edge), IgcXY(side - Edge, side - Edge))).get(), nullptr);
        ImfOp_AffineSpec s;
        s.mat = IgcMat3x2(0.9, 0, 0, 0.9, 0, 0);
        s.mode = Irs::Bilinear;
        image->apply(ImfOp_Affine::Create(s).get(), nullptr);
        image->apply(ImfOp_Convolution3x3::Create(Sharpen()).get(), nullptr);
        IgcXY const dim = image->node()->stateRef()->props().dim();
        IgcSmartPointer<IgcBag> const bag = IgcBag::Create(nullptr);
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
        bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffCompression), 1));
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), IgcXY(Tile, Tile)));
        bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2().n(0)));
        bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMaxScale), IgcPow2().n(0)));
        bag->freeze();
        ImfFile::Ptr const target = ImfFile::Create(ImfFile::FF_Tiff, bag.get(), IgcFilePath(out));
        DoneWait done;
        Stamp("graph");
        target->saveAsFrom(image.get(), IgcWork::Make(3, 1000), &done);
        Stamp("saving");
        ok = done.wait();
        Stamp("done");
        if (countLocks) {
            IgcMutexCounts::Totals const t = IgcMutexCounts::Stop();
            std::printf("locks %llu %llu %llu %llu\n", static_cast<unsigned long long>(t.takes),
                        static_cast<unsigned long long>(t.pooled), static_cast<unsigned long long>(t.contended),
                        static_cast<unsigned long long>(t.waits));
            // The scheduler's duties by kind, a line each after the totals.
            IgcWorkDutyCounts::Stop();
            for (int k = 0; k < IgcWorkDutyCounts::Kinds; ++k)
                std::printf("duty %s %lld\n", IgcWorkDutyCounts::Name(k),
                            static_cast<long long>(IgcWorkDutyCounts::Read(k)));
            // RM_SAVE_BENCH_LOCK_SITES=n: the n busiest take sites on
            // standard error, "takes object+offset" (addr2line -f -C -e
            // object offset names them); with RM_SAVE_BENCH_LOCK_CALLERS=d
            // each site's caller d frames up follows, after "<-".
            if (char const* n = std::getenv("RM_SAVE_BENCH_LOCK_SITES"))
                for (IgcMutexCounts::Site const& site : IgcMutexCounts::Sites(std::size_t(std::atoi(n)))) {
                    auto where = [](void const* a) {
                        Dl_info info;
                        char buf[512];
                        if (a != nullptr && ::dladdr(a, &info) && info.dli_fname)
                            std::snprintf(buf, sizeof buf, "%s+0x%zx", info.dli_fname,
                                          std::size_t(static_cast<char const*>(a) -
                                                      static_cast<char const*>(info.dli_fbase)));
                        else
                            std::snprintf(buf, sizeof buf, "?");
                        return std::string(buf);
                    };
                    std::string const caller = site.caller != nullptr ? " <- " + where(site.caller) : "";
                    std::fprintf(stderr, "%10llu %s%s\n", static_cast<unsigned long long>(site.takes),
                                 where(site.address).c_str(), caller.c_str());
                }
        }
        if (auto* a = dynamic_cast<ImfAnchor_File*>(image->node().get()))
            a->detachAndAwait(&done);
    } catch (IgcException* e) {
        std::fprintf(stderr, "ours: %s\n", e->what());
    }
    ImfOp::Drop();
    ImfFile_Drop();
    Stamp("dropped");
    return ok ? 0 : 1;
}


int ChildVipsCli(char const* in, char const* out, int workers)
{
    std::string const d = Dir(), c = " --vips-concurrency=" + std::to_string(workers);
    std::string const mask = d + "/sharpen.mat";
    if (std::FILE* f = std::fopen(mask.c_str(), "w")) {
        std::fputs("3 3 8 0\n-1 -1 -1\n-1 16 -1\n-1 -1 -1\n", f);
        std::fclose(f);
    }
    std::string const inner = std::to_string(Side() - 2 * Edge);
    std::string const cmd = "vips crop " + std::string(in) + " " + d + "/c.v 100 100 " + inner + " " + inner + c +
                            " && vips affine " + d + "/c.v " + d + "/a.v \"0.9 0 0 0.9\" --interpolate bilinear" + c +
                            " && vips conv " + d + "/a.v " + d + "/s.v " + mask + " --precision integer" + c +
                            " && vips tiffsave " + d + "/s.v " + out + c + " && rm -f " + d + "/c.v " + d + "/a.v " +
                            d + "/s.v";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}

// GraphicsMagick or ImageMagick in one command, the peers' recipe: the
// triangle filter for the bilinear scale, the sharpening kernel as each
// tool writes it.
int ChildMagick(char const* in, char const* out, int workers, bool gm)
{
    std::string const w = std::to_string(workers);
    std::string const env = "OMP_NUM_THREADS=" + w + " MAGICK_THREAD_LIMIT=" + w + " ";
    std::string const inner = std::to_string(Side() - 2 * Edge);
    std::string const crop = " -crop " + inner + "x" + inner + "+" + std::to_string(Edge) + "+" + std::to_string(Edge);
    std::string const cmd =
        gm ? env + "gm convert " + in + crop + " -filter triangle -resize 90% -sharpen 0x1.0 " + out
           : env + "convert-im6.q16 " + in + crop +
                 " +repage -filter triangle -resize 90% -morphology Convolve \"3x3: -0.125,-0.125,-0.125, "
                 "-0.125,2,-0.125, -0.125,-0.125,-0.125\" -compress none " +
                 out;
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}

// The file's bytes read, copied once in memory by `workers` threads, and
// written out.
int ChildMemcpy(char const* in, char const* out, int workers)
{
    int const fd = ::open(in, O_RDONLY);
    if (fd < 0)
        return 1;
    struct stat st;
    ::fstat(fd, &st);
    std::size_t const n = std::size_t(st.st_size);
    std::vector<char> a(n), b(n);
    std::size_t got = 0;
    while (got < n) {
        ssize_t const r = ::pread(fd, a.data() + got, n - got, off_t(got));
        if (r <= 0)
            return 1;
        got += std::size_t(r);
    }
    ::close(fd);
    std::vector<std::thread> ts;
    std::size_t const part = (n + std::size_t(workers) - 1) / std::size_t(workers);
    for (int i = 0; i < workers; ++i)
        ts.emplace_back([&, i] {
            std::size_t const b0 = std::min(n, part * std::size_t(i)), b1 = std::min(n, b0 + part);
            std::memcpy(b.data() + b0, a.data() + b0, b1 - b0);
        });
    for (std::thread& t : ts)
        t.join();
    int const o = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0)
        return 1;
    std::size_t put = 0;
    while (put < n) {
        ssize_t const w = ::pwrite(o, b.data() + put, n - put, off_t(put));
        if (w <= 0)
            return 1;
        put += std::size_t(w);
    }
    ::close(o);
    return 0;
}

// ---- the parent ---------------------------------------------------------------------

struct Figures {
    double seconds = 0;
    long peakKb = 0;  // the largest over the runs
    int runs = 0;
    std::vector<double> times;
    std::vector<double> cpu;  // user + system seconds of each run

    static double Median(std::vector<double> t)
    {
        std::sort(t.begin(), t.end());
        std::size_t const n = t.size();
        return n == 0 ? 0 : n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }
    double median() const { return Median(times); }
    double cpuMedian() const { return Median(cpu); }
    double minimum() const { return times.empty() ? 0 : *std::min_element(times.begin(), times.end()); }
    // A peer that refused the image (ImageMagick's resource policy stops it
    // at 10 000 squared) is left out of later iterations and the table.
    bool failed = false;
};

// A child's user and system time.
double CpuSeconds(struct rusage const& ru)
{
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

// Starts this program again as the child `mode`; its wall time and peak.
void Spawn(Figures& f, char const* mode, std::string const& in, std::string const& out, int workers)
{
    if (f.failed)
        return;
    std::string const w = std::to_string(workers);
    // The last iteration's output removed and the file system's dirty
    // pages written out first, untimed: else every contender pays for
    // truncating its old file, and one that syncs its file (ours does)
    // waits for the writing of the files the ones before it left.
    ::unlink(out.c_str());
    ::sync();
    auto const t0 = std::chrono::steady_clock::now();
    pid_t const pid = ::fork();
    if (pid == 0) {
#ifdef RM_HAVE_VIPS
        if (std::strcmp(mode, "vips") == 0 || std::strcmp(mode, "vips_sync") == 0) {
            std::string const edge = std::to_string(Edge);
            char const* const sync = std::strcmp(mode, "vips_sync") == 0 ? "sync" : nullptr;
            ::execl(RM_SAVE_PIPELINE_VIPS, "ImfFileSavePipelineVips", in.c_str(), out.c_str(), w.c_str(),
                    edge.c_str(), sync, static_cast<char*>(nullptr));
            ::_exit(127);
        }
#endif
        ::execl("/proc/self/exe", "ImfFileSavePipelineBench", "--child", mode, in.c_str(), out.c_str(), w.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child %s failed\n", mode);
        if (std::strncmp(mode, "ours", 4) == 0 || std::strcmp(mode, "memcpy") == 0 || std::strcmp(mode, "floor") == 0)
            std::abort();
        f.failed = true;
        return;
    }
    double const took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.seconds += took;
    f.times.push_back(took);
    f.peakKb = std::max(f.peakKb, long(ru.ru_maxrss));
    f.cpu.push_back(CpuSeconds(ru));
    ++f.runs;
}

// n children `mode` at once, one worker each: the batch's wall time, the
// mean CPU time of a child and the largest peak.
void SpawnApart(Figures& f, char const* mode, std::string const& in, std::string const& dir, int n)
{
    std::vector<std::string> outs;
    for (int i = 0; i < n; ++i) {
        outs.push_back(dir + "/apart" + std::to_string(i) + ".tif");
        ::unlink(outs.back().c_str());
    }
    ::sync();
    auto const t0 = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    for (int i = 0; i < n; ++i) {
        pid_t const pid = ::fork();
        if (pid == 0) {
            ::execl("/proc/self/exe", "ImfFileSavePipelineBench", "--child", mode, in.c_str(), outs[i].c_str(), "1",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0)
            std::abort();
        pids.push_back(pid);
    }
    double cpu = 0;
    for (pid_t const pid : pids) {
        int status = 0;
        struct rusage ru;
        if (::wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "child %s failed\n", mode);
            std::abort();
        }
        f.peakKb = std::max(f.peakKb, long(ru.ru_maxrss));
        cpu += CpuSeconds(ru);
    }
    double const took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.seconds += took;
    f.times.push_back(took);
    f.cpu.push_back(cpu / n);
    ++f.runs;
    for (std::string const& o : outs)
        ::unlink(o.c_str());
}

// One more run of ours, untimed, with the engine's lock counts: per save,
// the lock takes (locks_takes), those of the two-count objects' pooled locks
// (locks_pooled), the takes that found the lock held (locks_contended) and
// those that then waited in the platform mutex (locks_waits, futex waits).
void CountLocks(benchmark::State& state, std::string const& in, std::string const& out, int workers)
{
    // The shell's /proc/self/exe would be the shell.
    char self[4096];
    ssize_t const n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return;
    self[n] = 0;
    std::string const cmd = std::string("'") + self + "' --child ours_locks '" + in + "' '" + out + "' " +
                            std::to_string(workers);
    std::FILE* const p = ::popen(cmd.c_str(), "r");
    if (p == nullptr)
        return;
    unsigned long long takes = 0, pooled = 0, contended = 0, waits = 0;
    int const got = std::fscanf(p, "locks %llu %llu %llu %llu", &takes, &pooled, &contended, &waits);
    char name[64];
    long long count = 0;
    while (got == 4 && std::fscanf(p, " duty %63s %lld", name, &count) == 2)
        state.counters[std::string("duties_") + name] = double(count);
    ::pclose(p);
    ::unlink(out.c_str());
    if (got != 4)
        return;
    state.counters["locks_takes"] = double(takes);
    state.counters["locks_pooled"] = double(pooled);
    state.counters["locks_contended"] = double(contended);
    state.counters["locks_waits"] = double(waits);
}

void Report(benchmark::State& state, char const* name, Figures const& f, Figures const& ours)
{
    if (f.failed)
        state.counters[std::string(name) + "_failed"] = 1;
    if (f.runs == 0 || f.failed)
        return;
    state.counters[std::string(name) + "_ms"] = 1e3 * f.median();
    state.counters[std::string(name) + "_min_ms"] = 1e3 * f.minimum();
    state.counters[std::string(name) + "_cpu_ms"] = 1e3 * f.cpuMedian();
    state.counters[std::string(name) + "_MB"] = f.peakKb / 1024.0;
    if (&f != &ours) {
        state.counters[std::string(name) + "/ours_time"] = f.median() / ours.median();
        state.counters[std::string(name) + "/ours_peak"] = double(f.peakKb) / double(ours.peakKb);
    }
}

void BM_SavePipeline(benchmark::State& state)
{
    int const workers = state.range(0) > 0 ? int(state.range(0)) : AllWorkers();
    std::string const in = Input(), d = Dir();
    Figures ours, small, vips, vipsSync, cli, gm, im, mem, floor, apart, onecpu, procs;
    bool const all = state.range(0) <= 0;
    for (auto _ : state) {
        auto const t0 = std::chrono::steady_clock::now();
        Spawn(ours, "ours", in, d + "/ours.tif", workers);
        Spawn(small, "ours_cache64", in, d + "/ours64.tif", workers);
#ifdef RM_HAVE_VIPS
        Spawn(vips, "vips", in, d + "/vips.tif", workers);
        Spawn(vipsSync, "vips_sync", in, d + "/vips_sync.tif", workers);
#endif
        Spawn(cli, "vips_cli", in, d + "/vips_cli.tif", workers);
        Spawn(gm, "gm", in, d + "/gm.tif", workers);
        Spawn(im, "im", in, d + "/im.tif", workers);
        Spawn(mem, "memcpy", in, d + "/memcpy.tif", workers);
        Spawn(floor, "floor", in, d + "/none", workers);
        if (all) {
            SpawnApart(apart, "ours", in, d, IgcWorkScheduler_Static::ProcessorCount());
            Spawn(onecpu, "ours_onecpu", in, d + "/ours_onecpu.tif", workers);
            Spawn(procs, "ours", in, d + "/ours_procs.tif", IgcWorkScheduler_Static::ProcessorCount());
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["threads"] = workers;
    CountLocks(state, in, d + "/ours_locks.tif", workers);
    Report(state, "ours", ours, ours);
    Report(state, "ours_cache64", small, ours);
    Report(state, "vips", vips, ours);
    Report(state, "vips_sync", vipsSync, ours);
    Report(state, "vips_cli", cli, ours);
    Report(state, "gm", gm, ours);
    Report(state, "im", im, ours);
    Report(state, "memcpy", mem, ours);
    state.counters["floor_MB"] = floor.peakKb / 1024.0;
    if (all) {
        // Ours's all-worker CPU time over the CPU time of a one-worker run
        // among as many as the processors: the part that sharing the work costs.
        state.counters["ours_apart_cpu_ms"] = 1e3 * apart.cpuMedian();
        state.counters["ours_apart_batch_ms"] = 1e3 * apart.median();
        state.counters["ours_cpu/apart_cpu"] = ours.cpuMedian() / apart.cpuMedian();
        // The same workers on one processor: the CPU time of the work itself.
        state.counters["ours_onecpu_cpu_ms"] = 1e3 * onecpu.cpuMedian();
        state.counters["ours_onecpu_ms"] = 1e3 * onecpu.median();
        state.counters["ours_cpu/onecpu_cpu"] = ours.cpuMedian() / onecpu.cpuMedian();
        // One worker per processor beside the default count (which adds
        // workers for I/O overlap): below 1, the extra workers cost time.
        Report(state, "ours_procs", procs, ours);
    }
    // Beside the context's load at the start: the load at the end.
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1)
        state.counters["load1_end"] = load[0];
}

BENCHMARK(BM_SavePipeline)->Arg(1)->Arg(0)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--child") == 0) {
        std::string const mode = argv[2];
        int const workers = std::atoi(argv[5]);
        if (mode == "ours")
            return ChildOurs(argv[3], argv[4], workers, 0);
        if (mode == "ours_onecpu") {
            // Before any thread starts: they all inherit it.
            cpu_set_t one;
            CPU_ZERO(&one);
            int const here = ::sched_getcpu();
            CPU_SET(here >= 0 ? here : 0, &one);
            if (::sched_setaffinity(0, sizeof one, &one) != 0)
                return 1;
            return ChildOurs(argv[3], argv[4], workers, 0);
        }
        if (mode == "ours_locks")
            return ChildOurs(argv[3], argv[4], workers, 0, true);
        if (mode == "ours_cache64")
            return ChildOurs(argv[3], argv[4], workers, SmallCacheKb);
        if (mode.rfind("ours_cachekb=", 0) == 0)
            return ChildOurs(argv[3], argv[4], workers, std::atof(mode.c_str() + 13));
        if (mode == "vips_cli")
            return ChildVipsCli(argv[3], argv[4], workers);
        if (mode == "gm" || mode == "im")
            return ChildMagick(argv[3], argv[4], workers, mode == "gm");
        if (mode == "memcpy")
            return ChildMemcpy(argv[3], argv[4], workers);
        return mode == "floor" ? 0 : 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
