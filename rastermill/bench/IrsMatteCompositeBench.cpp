// A whole composite through IrsMatte (IrsBenchComposite.h): one 4096 x 4096
// image per iteration on one thread and on all, each thread compositing its
// band of rows, beside memcpy of the same bytes. libvips's composite2 on the
// same pixels runs beside it in IrsVipsPeerBench, when libvips was found.

#include "IrsBenchComposite.h"

namespace {

void Composite(benchmark::State& state, int threads)
{
    IrsBenchComposite const& im = IrsBenchComposite::Get();
    IgcBenchWhole(state, threads, IrsBenchComposite::Size(), [&](int i, int n) { im.band(i, n); });
}

struct Registrar {
    Registrar() { IgcBenchRegisterWhole("Composite", Composite); }
} const registrar;

}  // namespace
