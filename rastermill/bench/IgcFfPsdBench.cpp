// PSD strip reading of a 30,000 x 1,000 RGB image held in memory, raw and
// PackBits, in MB/s of pixels. The files are read from RM_PSD_BENCH_DIR
// (big_raw.psd, big_rle.psd, made by convert-im6.q16 so that it can be timed
// on the same bytes), else the raw file is made by the engine's writer.

#include "IgcFf/IgcFfPsd.h"
#include "Igc/IgcKey.h"
#include "Irs/IrsCreate.h"

#include "IgcFfBenchKit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int W = 30000, H = 1000;

using namespace IgcFfBenchKit;

std::string Load(char const* name)
{
    char const* dir = std::getenv("RM_PSD_BENCH_DIR");
    if (!dir)
        return {};
    std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Written()
{
    IrsRas s = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(W, H)), 1.0),
                               IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0));
    IrsTAccessR<IgcDtBit8Id> a;
    a.access(s.bufRawConst(), IgcRect(IgcXY(0, 0), IgcXY(W, H)), IgcXY(0, 0));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k)
                a.ptr()[y * a.incs().y + x * a.incs().x + k] = uint8_t((x / 40 + y / 9 + 60 * k) & 255);
    a.unaccess();
    s.buf()->setHasContents();
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    bag->set(new IgcBagItemT_<IgcXY>(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(W, H)));
    IgcSmartPointer<MemFile> m(new MemFile);
    IgcFfPsd p;
    p.create(m.get(), bag.get());
    p.writeStrip(s);
    return m->bytes;
}

void Read(benchmark::State& st, std::string const& bytes)
{
    if (bytes.empty()) {
        st.SkipWithError("RM_PSD_BENCH_DIR has no such file");
        return;
    }
    auto m = Over(bytes);
    for (auto _ : st) {
        IgcFfPsd p;
        p.open(m.get(), nullptr);
        for (int y = 0; y < H; y += 64)
            benchmark::DoNotOptimize(p.readStripRas(IgcExtent(y, y + 64), {}));
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 3);
}

void BM_PsdReadRaw(benchmark::State& st)
{
    static std::string const f = [] {
        std::string const l = Load("big_raw.psd");
        return l.empty() ? Written() : l;
    }();
    Read(st, f);
}
BENCHMARK(BM_PsdReadRaw)->Unit(benchmark::kMillisecond);

void BM_PsdReadPackBits(benchmark::State& st)
{
    static std::string const f = Load("big_rle.psd");
    Read(st, f);
}
BENCHMARK(BM_PsdReadPackBits)->Unit(benchmark::kMillisecond);

}  // namespace
