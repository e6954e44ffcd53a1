#include "Igc/IgcLogEvent.h"

#include "Igc/IgcModule.h"
#include "Igc/IgcString.h"

#include <cstdlib>
#include <iostream>
#include <ostream>
#include <typeinfo>

std::atomic<int32_t> IgcLogEvent::LevelDirect{1000};
constinit IgcMutex_Static__ IgcLogEvent::TheMutex;
IGC_ALLOC_POOL_DEFINE(IgcLogEvent);

IgcLogEvent** IgcLogEvent::L_TheLog = nullptr;
int IgcLogEvent::L_Next = 0;
int IgcLogEvent::LogMax = 0;
int IgcLogEvent::AutoDump = 0;

namespace {
constinit IgcOnceLock_Static RingOnce_;
}  // namespace

IgcLogEvent::~IgcLogEvent()
{
    IgcWhere::Release(where_);
}

char const* IgcLogEvent::name_() const
{
    return typeid(*this).name();
}

char const* IgcLogEvent::Prefix(int level) noexcept
{
    static char const* const Labels[] = {"Log-0", "Log-1", "Log-2", "Log-3", "Log-4", "Log-5"};
    // Any level may be recorded once the level setting allows it; only six
    // have labels.
    return level >= 0 && level < 6 ? Labels[level] : "Log-?";
}

void IgcLogEvent::dump(std::ostream& os) const
{
    IgcDumpPrefix const prefix(Prefix(level_), 0, name_());
    (where_ ? where_ : IgcWhere::StaticNowhere())->dump(os, 1, prefix);
    dump_(os, prefix.deeper());
}

void IgcLogEvent::Level(int level) noexcept
{
    LevelDirect.store(level, std::memory_order_relaxed);
    Igc_LogLevel(level);
}

int IgcLogEvent::Level() noexcept
{
    int const level = Igc_LogLevel();
    LevelDirect.store(level, std::memory_order_relaxed);
    return level;
}

void IgcLogEvent::SetUpRing_()
{
    int const max = Igc_LogEventsMax();
    int const autoDump = Igc_LogAutoDump();
    // From the system allocator: one block for the life of the process,
    // zero-filled without touching its pages, and out of the heap's figures.
    IgcLogEvent** const ring =
        max > 0 ? static_cast<IgcLogEvent**>(std::calloc(static_cast<std::size_t>(max), sizeof(IgcLogEvent*)))
                : nullptr;
    // Set under TheMutex too, so Dump and Clear on other threads see it whole.
    IgcMutexLocker hold(TheMutex);
    L_TheLog = ring;
    LogMax = ring ? max : 0;
    AutoDump = autoDump;
    L_Next = 0;
}

bool IgcLogEvent::AutoDumpDue_L() noexcept
{
    return AutoDump != 0 && L_Next > AutoDump;
}

void IgcLogEvent::DumpRing_L(std::ostream& os)
{
    if (!L_TheLog)
        return;
    // Oldest first: from the next slot round to the one before it.
    for (int k = 0, i = L_Next; k < LogMax; ++k, i = i + 1 < LogMax ? i + 1 : 0)
        if (L_TheLog[i])
            L_TheLog[i]->dump(os);
}

void IgcLogEvent::ClearRing_L() noexcept
{
    for (int i = 0; i < LogMax; ++i) {
        delete L_TheLog[i];
        L_TheLog[i] = nullptr;
    }
    L_Next = 0;
}

void IgcLogEvent::LogOne_(char const* text, IgcWhere const* where, int level)
{
    IgcLogString_* event;
    try {
        event = new IgcLogString_(text);
    } catch (...) {
        IgcWhere::Release(where);
        throw;
    }
    LogOne_(event, where, level);
}

void IgcLogEvent::LogOne_(IgcLogEvent* event, IgcWhere const* where, int level)
{
    if (!where)
        where = IgcWhere::StaticNowhere();
    if (!event) {
        IgcWhere::Release(where);
        return;
    }
    if (event->where_ != where)
        IgcWhere::Release(event->where_);
    event->where_ = where;
    event->level_ = level;

    RingOnce_.run(SetUpRing_);

    int const setting = Igc_LogLevel();
    if (LevelDirect.load(std::memory_order_relaxed) != setting)
        LevelDirect.store(setting, std::memory_order_relaxed);
    if (level > setting) {
        delete event;
        return;
    }

    IgcLogEvent* displaced = nullptr;
    bool dumpLater = false;
    {
        IgcMutexLocker hold(TheMutex);
        if (!L_TheLog) {
            displaced = event;  // no ring: nothing is recorded
        } else {
            displaced = L_TheLog[L_Next];
            L_TheLog[L_Next] = event;
            if (++L_Next >= LogMax)
                L_Next = 0;
            if (AutoDumpDue_L()) {
                // Dump() and Uninit() take the standard-output lock before
                // TheMutex; here it is only tried, and when another thread
                // holds it the dump is made after TheMutex is released.
                if (CoutMutex.tryLock()) {
                    DumpRing_L(std::cout);
                    std::cout.flush();
                    ClearRing_L();
                    CoutMutex.unlock();
                } else {
                    dumpLater = true;
                }
            }
        }
    }
    delete displaced;

    if (dumpLater) {
        IgcCoutLock__ out;
        IgcMutexLocker hold(TheMutex);
        if (AutoDumpDue_L()) {  // unless another thread has dumped meanwhile
            DumpRing_L(std::cout);
            std::cout.flush();
            ClearRing_L();
        }
    }
}

void IgcLogEvent::Dump(std::ostream& os)
{
    IgcMutexLocker hold(TheMutex);
    DumpRing_L(os);
}

void IgcLogEvent::Dump()
{
    IgcCoutLock__ out;
    Dump(std::cout);
    std::cout.flush();
}

void IgcLogEvent::Clear()
{
    IgcMutexLocker hold(TheMutex);
    ClearRing_L();
}

void IgcLogEvent::Init()
{
    if (LevelDirect.load(std::memory_order_relaxed) > 0)
        LogOne_("Init", IgcWhere::CreateRaw("IgcLogEvent", 285), 1);
}

void IgcLogEvent::Uninit()
{
    if (Igc_LogDumpOnExit())
        Dump();
    Clear();
}

IgcLogString_::IgcLogString_(char const* text) : text_(IgcStrdup(text)) {}

IgcLogString_::~IgcLogString_()
{
    delete[] text_;
}

void IgcLogString_::dump_(std::ostream&, IgcDumpPrefix) const {}
