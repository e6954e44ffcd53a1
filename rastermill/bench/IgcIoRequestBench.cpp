// Asynchronous file reads through the device queues and the post threads,
// against plain pread on four threads over the same file (the anchor), and
// the time queue takes while another transfer is slow.
//
// The file is 1 GiB in /dev/shm, so the figures are of the I/O path, not of
// a disk. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving so the contenders alternate.

#include <benchmark/benchmark.h>

#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoModule.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t FileBytes = int64_t{1} << 30;
constexpr int Chunk = 128 * 1024;
constexpr int Batch = 256;  // reads per iteration, for both contenders

// The 1 GiB file, made on first use and removed when the program ends.
struct BenchFileHolder {
    BenchFileHolder() : path("/dev/shm/rm_igcio_bench_" + std::to_string(::getpid()))
    {
        int const fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            std::abort();
        std::vector<unsigned char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(i * 31 + 7);
        for (int64_t done = 0; done < FileBytes; done += block.size()) {
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                ::unlink(path.c_str());
                std::abort();
            }
        }
        ::close(fd);
    }
    ~BenchFileHolder() { ::unlink(path.c_str()); }
    std::string path;
};

std::string const& BenchFile()
{
    static BenchFileHolder const file;
    return file.path;
}

std::vector<unsigned int> Offsets(unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int64_t> pick(0, FileBytes / Chunk - 1);
    std::vector<unsigned int> out(Batch);
    for (unsigned int& o : out)
        o = static_cast<unsigned int>(pick(gen) * Chunk);
    return out;
}

// Counts finished requests of one batch.
class BatchReceiver : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest* request) override
    {
        if (request->state() != IgcIoRequest::CompletedSuccess)
            failed_.store(true, std::memory_order_relaxed);
    }
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override
    {
        std::lock_guard<std::mutex> hold(m_);
        ++done_;
        cv_.notify_all();
    }
    void reset()
    {
        std::lock_guard<std::mutex> hold(m_);
        done_ = 0;
    }
    void waitFor(int n)
    {
        std::unique_lock<std::mutex> hold(m_);
        cv_.wait(hold, [&] { return done_ >= n; });
    }
    bool failed() const { return failed_.load(std::memory_order_relaxed); }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int done_ = 0;
    std::atomic<bool> failed_{false};
};

IgcPri TwoRanks(std::mt19937& gen)
{
    // Ranks 2 and 3, any fraction.
    std::uniform_int_distribution<int32_t> pick(2 << 28, (4 << 28) - 1);
    return IgcPri::Raw(pick(gen));
}

void BM_IoRequests(benchmark::State& state)
{
    IgcIo_Grab();
    {
        IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(IgcFilePath(BenchFile().c_str()), IgcIo::ReadOnly);
        std::vector<unsigned int> const offsets = Offsets(1);
        std::mt19937 gen(2);
        BatchReceiver rec;
        std::vector<std::vector<unsigned char>> bufs(Batch, std::vector<unsigned char>(Chunk, 1));
        std::vector<IgcSmartPointer<IgcFileRequest>> reqs(Batch);
        for (auto _ : state) {
            // The requests are made off the clock, each over one of the
            // buffers the anchor reads into too.
            state.PauseTiming();
            rec.reset();
            for (int i = 0; i < Batch; ++i) {
                IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
                r->init_(false, nullptr, nullptr, bufs[i].data(), Chunk);
                r->offset(offsets[i]);
                r->priority(TwoRanks(gen));
                r->addReceiver(&rec);
                reqs[i] = r;
            }
            state.ResumeTiming();
            for (int i = 0; i < Batch; ++i)
                f->read(reqs[i]);
            rec.waitFor(Batch);
            state.PauseTiming();
            for (auto& r : reqs)
                r = nullptr;
            state.ResumeTiming();
        }
        if (rec.failed())
            state.SkipWithError("a request failed");
        state.SetBytesProcessed(state.iterations() * Batch * int64_t{Chunk});
    }
    IgcIo_Drop();
}
BENCHMARK(BM_IoRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the same reads, pread on four threads.
void BM_Pread4Threads(benchmark::State& state)
{
    int const fd = ::open(BenchFile().c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned int> const offsets = Offsets(1);
    std::vector<std::vector<unsigned char>> bufs(Batch, std::vector<unsigned char>(Chunk, 1));
    std::atomic<bool> failed{false};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = t; i < Batch; i += 4)
                    if (::pread(fd, bufs[i].data(), Chunk, offsets[i]) != Chunk)
                        failed.store(true);
            });
        }
        for (auto& th : threads)
            th.join();
    }
    ::close(fd);
    if (failed.load())
        state.SkipWithError("pread failed");
    state.SetBytesProcessed(state.iterations() * Batch * int64_t{Chunk});
}
BENCHMARK(BM_Pread4Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

// A file whose reads sleep, standing for a slow disk.
class SlowFile : public IgcFileRaw_Path {
public:
    SlowFile(IgcFileSpec const* spec, IgcIo::FileAttr attr) : IgcFileRaw_Path(spec, attr) {}
    void read_(void* buffer, int size, unsigned int offset) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        IgcFileRaw_Path::read_(buffer, size, offset);
    }
};
class SlowSpec : public IgcFileSpec_Path {
public:
    using IgcFileSpec_Path::IgcFileSpec_Path;
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr attr) const override
    {
        return IgcSmartPointer<IgcFileRaw>(new SlowFile(this, attr));
    }
};

// The time of one queue (the open file's asynchronous read) while a 20 ms
// transfer runs, on the slow file itself (arg 0) or on another file (arg 1).
void BM_QueueWhileATransferIsSlow(benchmark::State& state)
{
    bool const otherFile = state.range(0) != 0;
    IgcIo_Grab();
    {
        std::string const slowPath = BenchFile() + ".slow";
        {
            int const fd = ::open(slowPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0 || ::ftruncate(fd, 1 << 20) != 0)
                std::abort();
            ::close(fd);
        }
        IgcSmartPointerConst<IgcFileSpec> spec(new SlowSpec(IgcFilePath(slowPath.c_str())));
        IgcSmartPointer<IgcFileRaw> slow = IgcFileRaw::FindCreate(spec.get(), IgcIo::ReadOnly);
        IgcSmartPointer<IgcFileRaw> fast = IgcFileRaw::FindCreate(IgcFilePath(BenchFile().c_str()), IgcIo::ReadOnly);
        IgcFileRaw* const target = otherFile ? fast.get() : slow.get();
        BatchReceiver slowRec, rec;
        int64_t totalNs = 0;
        int64_t n = 0;
        for (auto _ : state) {
            state.PauseTiming();
            slowRec.reset();
            rec.reset();
            IgcSmartPointer<IgcFileRequest> s = IgcFileRequest::Create();
            s->length(4096);
            s->addReceiver(&slowRec);
            slow->read(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the post thread is in the transfer
            IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
            r->length(4096);
            r->offset(8192);
            r->addReceiver(&rec);
            state.ResumeTiming();
            auto const t0 = std::chrono::steady_clock::now();
            target->read(r);
            auto const t1 = std::chrono::steady_clock::now();
            state.PauseTiming();
            totalNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
            ++n;
            slowRec.waitFor(1);
            rec.waitFor(1);
            state.ResumeTiming();
        }
        state.counters["queue_us"] = n ? static_cast<double>(totalNs) / n / 1000.0 : 0.0;
        ::unlink(slowPath.c_str());
    }
    IgcIo_Drop();
}
BENCHMARK(BM_QueueWhileATransferIsSlow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
