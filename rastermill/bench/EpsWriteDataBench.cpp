// The text encoders of written EPS image data on 50 MB of incompressible
// bytes: the ASCII85 JPEG destination, fed 1024 bytes at a time as libjpeg
// feeds it, beside Python's base64.a85encode; the hex writer, strip by strip
// of a 4096-pixel-wide RGB image, beside xxd -p. Our output is counted and
// dropped. The outside tools get the same bytes from a file in
// RM_EPS_BENCH_DIR (default /tmp) and are timed by wall clock around the
// encoding (Python) or the whole process (xxd, writing to /dev/null).

#include "IgcFfBenchKit.h"
#include "IgcFfEps/IgcFfEpsWriter_.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t Size = size_t(50) << 20;
constexpr int Cols = 4096;
constexpr int RowBytes = Cols * 3;

std::string Dir()
{
    char const* d = std::getenv("RM_EPS_BENCH_DIR");
    return d ? d : "/tmp";
}

std::vector<unsigned char> const& Data()
{
    static std::vector<unsigned char> const d = [] {
        std::vector<unsigned char> b(Size);
        uint32_t r = 7;
        for (auto& c : b) {
            r = r * 1664525u + 1013904223u;
            c = (unsigned char)(r >> 24);
        }
        return b;
    }();
    return d;
}

std::string const& DataFile()
{
    static std::string const path = [] {
        std::string const p = Dir() + "/eps_write_bench.bin";
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<char const*>(Data().data()), std::streamsize(Data().size()));
        return p;
    }();
    return path;
}

// Takes every write and keeps only the count, so that the figures are of
// the encoders (the tools' output goes to /dev/null or nowhere, too).
class Sink : public IgcFfBenchKit::MemFile {
public:
    int64_t written = 0;
    void write_(void const* d, int n, unsigned) override
    {
        benchmark::DoNotOptimize(d);
        written += n;
    }
};

IgcSmartPointer<Sink> Output() { return IgcSmartPointer<Sink>(new Sink); }

void BM_EpsAscii85(benchmark::State& state)
{
    std::vector<unsigned char> const& data = Data();
    for (auto _ : state) {
        auto file = Output();
        auto dest = IgcFfEpsJpegDestFile::Create(IgcSmartPointer<IgcFileRaw>(file), 0);
        dest->initDestination(nullptr);
        size_t at = 0;
        while (at < data.size()) {
            if (dest->free_in_buffer == 0)
                dest->emptyOutputBuffer(nullptr);
            size_t const n = std::min(dest->free_in_buffer, data.size() - at);
            std::memcpy(dest->next_output_byte, data.data() + at, n);
            dest->next_output_byte += n;
            dest->free_in_buffer -= n;
            at += n;
        }
        dest->termDestination(nullptr);
        benchmark::DoNotOptimize(file->written);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size));
}
BENCHMARK(BM_EpsAscii85)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PythonA85Encode(benchmark::State& state)
{
    std::string const cmd = "/usr/bin/python3 -c \"import base64, sys, time; d = open(sys.argv[1], 'rb').read(); "
                            "t = time.perf_counter(); base64.a85encode(d, adobe=True); "
                            "print(time.perf_counter() - t)\" " +
                            DataFile();
    for (auto _ : state) {
        FILE* p = ::popen(cmd.c_str(), "r");
        double seconds = 0;
        if (!p || std::fscanf(p, "%lf", &seconds) != 1) {
            state.SkipWithError("python3 failed");
            if (p)
                ::pclose(p);
            break;
        }
        ::pclose(p);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size));
}
BENCHMARK(BM_PythonA85Encode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_EpsHex(benchmark::State& state)
{
    std::vector<unsigned char> const& data = Data();
    int const rows = int(Size / RowBytes);
    for (auto _ : state) {
        auto file = Output();
        IgcFfEpsWriter_ w(IgcSmartPointer<IgcFileRaw>(file), IgcBag::Create(), IgcFfEpsWriter_::InitialState{});
        w.trailerWritten = true;
        int offset = 0;
        for (int top = 0; top < rows; top += w.stripRows) {
            int const n = std::min(w.stripRows, rows - top);
            offset += w.writeHex(data.data() + size_t(top) * RowBytes, n * RowBytes, offset);
        }
        benchmark::DoNotOptimize(file->written);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rows) * RowBytes);
}
BENCHMARK(BM_EpsHex)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_XxdHex(benchmark::State& state)
{
    std::string const cmd = "xxd -p " + DataFile() + " > /dev/null";
    for (auto _ : state) {
        auto const t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("xxd failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size));
}
BENCHMARK(BM_XxdHex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
