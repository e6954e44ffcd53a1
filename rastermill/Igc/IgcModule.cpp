/*
 * Holds the process-wide log settings, a table of build switches rendered as text at compile time,
 * and the start and stop of the core module. Igc_Grab and Igc_Drop go through one IgcModuleChain,
 * which runs Init_ on the first grab and Uninit_ on the last drop. The log settings are plain
 * atomics that IgcLogEvent reads back when it sets up its ring, records an event or shuts down.
 */
#include "Igc/IgcModule.h"

#include "Igc/IgcKey.h"
#include "Igc/IgcLogEvent.h"
#include "Igc/IgcMemoryStats.h"
#include "Igc/IgcModuleChain.h"
#include "Igc/IgcTime.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// ---- Log settings ------------------------------------------------------------

namespace {
// Relaxed order is enough for these four: each is a value on its own and publishes no other data.
// The level is read again for each event logged, so a change takes effect at the next one.
std::atomic<int> LogLevel_{0};
std::atomic<int> LogAutoDump_{0};
// This and LogAutoDump_ are read once, when the first event passed to IgcLogEvent::LogOne_ sets up
// the ring; later changes do not reach the ring. Init_ can already log that event, so set both
// before the first Igc_Grab. A maximum of 0 or less means no ring, and events are then discarded.
std::atomic<int> LogEventsMax_{10000};
std::atomic<bool> LogDumpOnExit_{false};
}  // namespace

int Igc_LogLevel() noexcept { return LogLevel_.load(std::memory_order_relaxed); }
void Igc_LogLevel(int level) noexcept { LogLevel_.store(level, std::memory_order_relaxed); }
int Igc_LogAutoDump() noexcept { return LogAutoDump_.load(std::memory_order_relaxed); }
void Igc_LogAutoDump(int count) noexcept { LogAutoDump_.store(count, std::memory_order_relaxed); }
int Igc_LogEventsMax() noexcept { return LogEventsMax_.load(std::memory_order_relaxed); }
void Igc_LogEventsMax(int count) noexcept { LogEventsMax_.store(count, std::memory_order_relaxed); }
bool Igc_LogDumpOnExit() noexcept { return LogDumpOnExit_.load(std::memory_order_relaxed); }
void Igc_LogDumpOnExit(bool on) noexcept { LogDumpOnExit_.store(on, std::memory_order_relaxed); }

// ---- Build switches ----------------------------------------------------------

namespace {
#ifdef NDEBUG
// A string, not a number, because the table holds its values as text. A macro ignores the
// namespace around it, hence the #undef after the table.
#define IGC_BUILD_DEBUG "0"
#else
#define IGC_BUILD_DEBUG "1"
#endif

struct Switch {
    char const* name;
    char const* value;
};

// The order here is the order of the state strings. A row added or removed needs the same change
// in IgcSwitches_StateStringCount, or the static_assert below stops the build.
constexpr Switch Switches_[] = {
    {"IGC_SWITCH_TEMPLATE", "1"},
    {"IGC_SWITCH_TEMPLATEa", "1"},
    {"IGC_SWITCH_TEMPLATEb", "0"},
    {"IGC_ONEOF_TEMPLATE", "45"},
    {"IGC_OS_WIN32", "0"},
    {"IGC_OS_SOLARIS", "0"},
    {"IGC_OS_MAC", "0"},
    {"IGC_OS_LINUX", "1"},
    {"IGC_OS_MACOSX", "0"},
    {"IGC_OS_UNIX", "1"},
    {"IGC_WIN32_FLAVOR", "2004"},
    {"IGC_ARCH_X86", "1"},
    {"IGC_ARCH_SPARC", "0"},
    {"IGC_ARCH_68000", "0"},
    {"IGC_ARCH_POWERPC", "0"},
    {"IGC_ARCH_ALPHA", "0"},
    {"IGC_ARCH_MIPS", "0"},
    {"IGC_COMPILER_MSVC", "0"},
    {"IGC_COMPILER_METROWERKS", "0"},
    {"IGC_COMPILER_SUNPRO", "0"},
    {"IGC_COMPILER_GCC", "1"},
    {"IGC_IS_BIG_ENDIAN", "0"},
    {"IGC_IS_FP_IEEE", "1"},
    {"IGC_HAVE_BOOL", "1"},
    {"IGC_HAVE_EXPLICIT", "1"},
    {"IGC_HAVE_MUTABLE", "1"},
    {"IGC_HAVE_NAMESPACES", "1"},
    {"IGC_HAVE_RTTI", "1"},
    {"IGC_HAVE_TYPENAME", "1"},
    {"IGC_HAVE_MEMBER_TEMPLATES", "1"},
    {"IGC_HAVE_TRY_ENTER_CRITICAL_SECTION", "0"},
    {"IGC_HAVE_ATOMIC_ADD", "0"},
    {"IGC_HAVE_ATOMIC_MREAD", "0"},
    {"IGC_HAVE_ATOMIC_MWRITE", "0"},
    {"IGC_HAVE_ATOMIC_XCH", "0"},
    {"IGC_HAVE_ATOMIC_CMPXCH", "0"},
    {"IGC_HAVE_ATOMIC_SLIST", "0"},
    {"IGC_HAVE_ATOMIC_FIFO", "0"},
    {"IGC_SCAFFOLD", "0"},
    {"IGC_DEBUG", IGC_BUILD_DEBUG},
    {"IGC_SINGLE_THREADED", "0"},
    {"IGC_DYNAMIC_LIBS", "1"},
    {"IGC_FRAMEWORK_MFC", "0"},
    {"IGC_FRAMEWORK_ATL", "0"},
    {"IGC_FRAMEWORK_WTL", "0"},
    {"IGC_PROFILING", "0"},
    {"IGC_APP_ANY", "1"},
    {"IGC_APP_VIEWER", "0"},
    {"IGC_APP_EDITOR", "0"},
    {"IGC_APP_SERVER", "0"},
    {"IGC_TRACK_LOCK_CONTENTION", "0"},
    {"IGC_REFCOUNT_TRACKING_ON", "0"},
    {"IGC_TRACK_IMF_TILES", "0"},
    {"IGC_TRACK_IMF_TILES_DUMP", "0"},
    {"IGC_TRACKERS_ON", "0"},
    {"IGC_SCAF_MUTEX_ON", "0"},
    {"IGC_ASSERT_STACK_TRACE_DEFAULT", "0"},
    {"IGC_HAVE_VMEM", "1"},
    {"IGC_MAC_HANDLES_HACK", "0"},
    {"IGC_ALLOC_POOL", "0"},
    {"IGC_ALLOC_POOL_DUMP_COHERENCE", "0"},
    {"IGC_PAGE_POOL", "0"},
    {"IGC_HEAP", "1"},
    {"IGC_HEAP_NEW", "0"},
    {"IGC_FIND_LEAKS", "0"},
    {"IGC_MEMORY_TRACKERS_ON", "0"},
    {"IGC_UI_STRINGS_VIA_ID", "0"},
    {"IGC_ONCE_USE_SPINLOCK", "0"},
    {"IGC_WORK_MAKE_BLOCK_ON_PRI", "1"},
    {"IGC_CACHE_PURGE_USE_LRU", "0"},
    {"IGC_SUPPORT_KODAK_PDC", "0"},
    {"IGC_SUPPORT_PCX", "1"},
    {"IGC_SUPPORT_PNG", "1"},
    {"IGC_SUPPORT_SCITEX_CT", "1"},
    {"IGC_SUPPORT_TARGA", "0"},
    {"IGC_SUPPORT_MR_SID", "0"},
    {"IGC_FPX_OPEN_READ_ONLY", "1"},
    {"IGC_IRS_BIT1_ON", "1"},
    {"IGC_IRS_BIT2_ON", "1"},
    {"IGC_IRS_BIT4_ON", "1"},
    {"IGC_IRS_BIT8_ON", "1"},
    {"IGC_IRS_BIT16_ON", "1"},
    {"IGC_IRS_FLOAT_ON", "0"},
    {"IGC_IRS_DOUBLE_ON", "1"},
    {"IGC_IRS_COMPLEX_ON", "0"},
    {"IMFCORE_ENABLE_REPORT_ASYNC_EXCEPTION", "1"},
};
#undef IGC_BUILD_DEBUG

constexpr std::size_t SwitchCount_ = std::size(Switches_);
// The extra one is entry 0 of the state strings, which is not a switch line.
static_assert(SwitchCount_ + 1 == IgcSwitches_StateStringCount);

constexpr std::size_t Length(char const* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

constexpr char LinePrefix_[] = "State: Switch: ";
constexpr std::size_t NameField_ = 39;
// Prefix without its terminator, name column, " : ", up to 8 characters of value, and the final
// zero: 15 + 39 + 3 + 8 + 1 = 66. A line that outgrew this would index past its array during
// constant evaluation and fail to compile.
constexpr std::size_t LineSize_ = sizeof LinePrefix_ - 1 + NameField_ + 3 + 8 + 1;

// The lines are made by the compiler, so the table exists before any code runs.
constexpr auto MakeLines()
{
    std::array<std::array<char, LineSize_>, SwitchCount_> lines{};
    for (std::size_t i = 0; i < SwitchCount_; ++i) {
        std::size_t at = 0;
        // Appends without the terminator and moves the write position on, so successive calls join
        // up.
        auto put = [&](char const* s) {
            for (std::size_t k = 0; s[k]; ++k)
                lines[i][at++] = s[k];
        };
        put(LinePrefix_);
        put(Switches_[i].name);
        // Pads the name so that the colons line up: IGC_DEBUG has 9 characters and gets 30 blanks.
        // A name longer than the column gets none.
        for (std::size_t k = Length(Switches_[i].name); k < NameField_; ++k)
            lines[i][at++] = ' ';
        put(" : ");
        put(Switches_[i].value);
        lines[i][at] = '\0';
    }
    return lines;
}
// Must have static storage: StateStrings keeps pointers into these lines, and a constexpr pointer
// may not refer to a temporary.
constexpr auto Lines_ = MakeLines();

constexpr auto MakeStateStrings()
{
    std::array<char const*, IgcSwitches_StateStringCount> table{};
    table[0] = "";
    for (std::size_t i = 0; i < SwitchCount_; ++i)
        table[i + 1] = Lines_[i].data();
    return table;
}
constexpr auto StateStrings = MakeStateStrings();
}  // namespace

// The table holds IgcSwitches_StateStringCount pointers with no null after them, so callers must
// go by that count. It is static and must not be freed.
char const* const* IgcSwitches_LinkEmbeddedStateStrings() noexcept
{
    return StateStrings.data();
}

// ---- Module start and stop ---------------------------------------------------

namespace {

// Runs under the chain's lock on the first grab. If a step throws, the chain restores its use
// count, so the next Igc_Grab runs all of this again.
void Init_()
{
    IgcSwitches_LinkEmbeddedStateStrings();
    // Fixes the initial figures now; later calls return this snapshot.
    IgcInitialMemoryStats();
    IgcLogEvent::Init();
    IgcTimer const start;  // the first timer records the program's start
    (void)start;
}

// The log goes last, so an event recorded while the keys shut down can still appear in the dump on
// exit.
void Uninit_()
{
    IgcKey::Uninit();
    IgcLogEvent::Uninit();
}

// The core stands on no other module; its drops must match its grabs, and
// are not checked.
constinit IgcModuleChain Chain_(nullptr, 0, nullptr, nullptr, IgcModuleChain::StrayDrops::Counted);

}  // namespace

void Igc_Grab() { Chain_.grab(Init_); }

// An exception from Uninit_ comes out of this call, but the use has been given up by then, so the
// drop must not be repeated.
void Igc_Drop() { Chain_.drop(Uninit_); }

bool Igc_Test_IsAlive() noexcept { return Chain_.alive(); }
