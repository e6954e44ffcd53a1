// File requests through the post threads against a plain pread loop on four
// threads over the same file in the same process, and the time a queue call
// takes while a long transfer runs on the same file.
//
// The file lives in /dev/shm, so the figures are the engine's overhead over
// memory copies, not disk speed. The contenders are registered alternately,
// several rounds each, so a loaded machine slows both alike; compare the
// medians of the rounds.

#include <benchmark/benchmark.h>

#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcIo/IgcIoRequest.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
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

constexpr int Block = 128 * 1024;
constexpr int Batch = 256;  // reads per iteration
constexpr int AnchorThreads = 4;
constexpr int Rounds = 5;

// 1 GiB, or the largest power of two that leaves half of /dev/shm free.
unsigned long long FileBytes()
{
    static unsigned long long const bytes = [] {
        unsigned long long want = 1ull << 30;
        struct statvfs fs;
        if (::statvfs("/dev/shm", &fs) == 0) {
            unsigned long long const avail = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
            while (want > (64ull << 20) && want * 2 > avail)
                want /= 2;
        }
        return want;
    }();
    return bytes;
}

std::string const& BenchFile()
{
    static std::string const path = [] {
        std::string p = "/dev/shm/igcio_bench_" + std::to_string(::getpid());
        int const fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            std::abort();
        // Bytes that are not all alike; how random does not matter.
        std::vector<uint64_t> chunk((1 << 20) / sizeof(uint64_t));
        uint64_t x = 0x9e3779b97f4a7c15ull;
        size_t const bytes = chunk.size() * sizeof(uint64_t);
        for (unsigned long long at = 0; at < FileBytes(); at += bytes) {
            for (auto& w : chunk) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                w = x;
            }
            if (::pwrite(fd, chunk.data(), bytes, static_cast<off_t>(at)) != static_cast<ssize_t>(bytes))
                std::abort();
        }
        ::close(fd);
        std::atexit([] { ::unlink(BenchFile().c_str()); });
        return p;
    }();
    return path;
}

unsigned int RandomBlockOffset(std::mt19937& gen)
{
    auto const blocks = static_cast<unsigned int>(FileBytes() / Block);
    return (gen() % blocks) * static_cast<unsigned int>(Block);
}

IgcPri Pri(double value)
{
    return IgcPri::Raw(static_cast<int32_t>(value * (1 << 28)));
}

// Hears every request of a batch; lives as long as the program, so a post
// thread may still call it after the batch has been counted.
class BatchReceiver : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest* r) override
    {
        if (r->state() != IgcIoRequest::CompletedSuccess)
            failed_.fetch_add(1, std::memory_order_relaxed);
    }
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override
    {
        std::lock_guard<std::mutex> hold(m_);
        ++dropped_;
        cv_.notify_all();
    }
    void waitFor(long n)
    {
        std::unique_lock<std::mutex> hold(m_);
        cv_.wait(hold, [&] { return dropped_ >= n; });
    }
    long dropped()
    {
        std::lock_guard<std::mutex> hold(m_);
        return dropped_;
    }
    long failed() const { return failed_.load(); }

private:
    std::mutex m_;
    std::condition_variable cv_;
    long dropped_ = 0;
    std::atomic<long> failed_{0};
};

BatchReceiver& Receiver()
{
    static BatchReceiver* const r = new BatchReceiver;
    return *r;
}

BatchReceiver& SlowReceiver()
{
    static BatchReceiver* const r = new BatchReceiver;
    return *r;
}

IgcSmartPointer<IgcFileRequest> ReadRequest(unsigned int offset, int length, double pri,
                                            BatchReceiver& receiver = Receiver())
{
    IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
    r->priority(Pri(pri));
    r->length(length);
    r->offset(offset);
    r->addReceiver(&receiver);
    return r;
}

// Random 128 KiB reads queued as file requests, half in rank 3 and half in
// rank 2 with priorities spread within each; an iteration ends when every
// read of its batch has been told.
void BM_FileRequests(benchmark::State& state)
{
    std::string const& path = BenchFile();
    IgcIo_Grab();
    {
        IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> frac(0.0, 0.99);
        std::vector<IgcSmartPointer<IgcFileRequest>> batch;
        batch.reserve(Batch);
        for (auto _ : state) {
            long const base = Receiver().dropped();
            for (int i = 0; i < Batch; ++i) {
                batch.push_back(ReadRequest(RandomBlockOffset(gen), Block, (i % 2 ? 3.0 : 2.0) + frac(gen)));
                file->read(batch.back());
            }
            Receiver().waitFor(base + Batch);
            batch.clear();
        }
    }
    IgcIo_Drop();
    state.SetBytesProcessed(state.iterations() * Batch * static_cast<int64_t>(Block));
    state.counters["failed"] = static_cast<double>(Receiver().failed());
}

// The anchor: the same number of random 128 KiB reads, a plain pread loop on
// four threads, each with its own buffer.
void BM_PreadAnchor(benchmark::State& state)
{
    int const fd = ::open(BenchFile().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<std::vector<unsigned char>> buffers(AnchorThreads, std::vector<unsigned char>(Block));
    std::vector<std::mt19937> gens;
    for (int t = 0; t < AnchorThreads; ++t)
        gens.emplace_back(100 + t);
    std::atomic<long> shortReads{0};
    for (auto _ : state) {
        std::thread threads[AnchorThreads];
        for (int t = 0; t < AnchorThreads; ++t) {
            threads[t] = std::thread([&, t] {
                for (int i = 0; i < Batch / AnchorThreads; ++i) {
                    if (::pread(fd, buffers[t].data(), Block, RandomBlockOffset(gens[t])) != Block)
                        shortReads.fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
        for (auto& th : threads)
            th.join();
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * Batch * static_cast<int64_t>(Block));
    state.counters["failed"] = static_cast<double>(shortReads.load());
}

// The time of one queue call (file->read of a 128 KiB request) on a file
// that, with `slow`, has a read of half the file in transfer meanwhile. The
// long read is queued again whenever it has finished, and every 32 calls the
// small reads are let finish, both outside the timing, so that what is timed
// is the call with a short pending list, not the list's growth.
void BM_QueueLatency(benchmark::State& state)
{
    bool const slow = state.range(0) != 0;
    std::string const& path = BenchFile();
    IgcIo_Grab();
    long const base = Receiver().dropped();
    long const slowBase = SlowReceiver().dropped();
    long queued = 0;
    long slowQueued = 0;
    long inTransfer = 0;
    {
        IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
        int const slowLength = static_cast<int>(FileBytes() / 2);
        IgcSmartPointer<IgcFileRequest> long_;
        std::mt19937 gen(11);
        for (auto _ : state) {
            if (slow && (long_.get() == nullptr || long_->state() >= IgcIoRequest::CompletedSuccess)) {
                long_ = ReadRequest(0, slowLength, 3.9, SlowReceiver());
                file->read(long_);
                ++slowQueued;
                // Until a post thread has it in transfer.
                while (long_->state() == IgcIoRequest::Pending)
                    std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            IgcSmartPointer<IgcFileRequest> const r = ReadRequest(RandomBlockOffset(gen), Block, 2.5);
            auto const start = std::chrono::steady_clock::now();
            file->read(r);
            auto const end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            ++queued;
            if (slow && long_->state() == IgcIoRequest::Issued)
                ++inTransfer;
            if (queued % 32 == 0)
                Receiver().waitFor(base + queued);
        }
        long_ = nullptr;
    }
    // Every request queued here is heard before the module stops.
    Receiver().waitFor(base + queued);
    SlowReceiver().waitFor(slowBase + slowQueued);
    IgcIo_Drop();
    state.counters["slow_in_transfer"] =
        static_cast<double>(inTransfer) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["slow_reads"] = static_cast<double>(slowQueued);
}

[[maybe_unused]] int const Registered = [] {
    for (int round = 0; round < Rounds; ++round) {
        std::string const r = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("BM_FileRequests" + r).c_str(), BM_FileRequests)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_PreadAnchor" + r).c_str(), BM_PreadAnchor)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    for (int round = 0; round < Rounds; ++round) {
        std::string const r = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("BM_QueueLatency" + r).c_str(), BM_QueueLatency)
            ->ArgName("slow")
            ->Arg(0)
            ->Arg(1)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}();

}  // namespace
