#include "IgcMath/IgcPow2.h"

#include "Igc/IgcException.h"
#include "Igc/IgcLogEvent.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcNumeric.h"

#include <atomic>
#include <cmath>
#include <ostream>

namespace {
constinit IgcOnceLock_Static FirstCallOnce_;
}  // namespace

void IgcDump(IgcPow2 value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << "Exponent: " << value.n() << " Value: " << value.value() << '\n';
}

bool IgcIsPow2Portable_(double x, int& n)
{
    // Only the first call of the process is noted, and only when logging
    // that deep was on at the time.
    FirstCallOnce_.run([] {
        if (IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) > 1)
            IgcLogEvent::LogOne_("IgcIsPow2Portable_ was called", IgcWhere::CreateRaw("IgcPow2", 20), 2);
    });

    // Infinities and NaN have no exponent to round (converting one to int
    // would be undefined); every finite positive x has one in int range.
    if (!(x > 0.0) || !std::isfinite(x))
        return false;
    double const e = IgcRound(IgcLog2(x));
    if (std::pow(2.0, e) != x)
        return false;
    n = static_cast<int>(e);
    return true;
}
