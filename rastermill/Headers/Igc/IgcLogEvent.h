#pragma once
// The engine's event log: an in-memory ring of events, each with a level
// (0 to 5) and a source location, printed on request, automatically after a
// number of events, or when the core module stops.
//
// A log site of level L tests the cached level first and builds the event
// (and its location) only when the level is L or more:
//     if (IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) >= 2)
//         IgcLogEvent::LogOne_("text", IgcWhere::CreateRaw("IgcFile", 20), 2);

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>

class IgcLogEvent {
public:
    IGC_ALLOC_POOL_DECLARE

    IgcLogEvent() noexcept = default;
    // Frees the location (the static nowhere is left alone).
    virtual ~IgcLogEvent();
    IgcLogEvent(IgcLogEvent const&) = delete;
    IgcLogEvent& operator=(IgcLogEvent const&) = delete;

    // The event's own detail lines.
    virtual void dump_(std::ostream& os, IgcDumpPrefix prefix) const = 0;
    // By default the name of the event's dynamic class.
    virtual char const* name_() const;

    // The location line, then the detail lines one level deeper.
    void dump(std::ostream& os) const;

    IgcWhere const* where() const noexcept { return where_; }
    // -1 until the event is recorded.
    int level() const noexcept { return level_; }

    // "Log-0" to "Log-5"; "Log-?" for a level outside them.
    static char const* Prefix(int level) noexcept;

    // Sets the cached level and the level setting.
    static void Level(int level) noexcept;
    // Copies the level setting into the cached level and returns it.
    static int Level() noexcept;

    // Records a text event with a copy of the text.
    static void LogOne_(char const* text, IgcWhere const* where, int level);
    // Records an event; takes ownership of it and of the location.
    static void LogOne_(IgcLogEvent* event, IgcWhere const* where, int level);

    // The ring, oldest event first, under TheMutex.
    static void Dump(std::ostream& os);
    // The same to standard output, holding the standard-output lock.
    static void Dump();
    // Deletes every recorded event; the ring stays for later events.
    static void Clear();
    // The core module's start: records "Init" at level 1 when the cached
    // level is above 0.
    static void Init();
    // The core module's stop: dumps the ring when asked to, then clears it.
    static void Uninit();

    // The level log sites test: 1000 until the first event is recorded or
    // the level is set. Read and written without a lock.
    static std::atomic<int32_t> LevelDirect;
    // Guards the ring.
    static IgcMutex_Static__ TheMutex;

private:
    static void SetUpRing_();
    // Both with TheMutex held.
    static void DumpRing_L(std::ostream& os);
    static void ClearRing_L() noexcept;
    static bool AutoDumpDue_L() noexcept;

    // The ring: LogMax slots (null when empty) and the next slot to write.
    // LogMax and AutoDump are the settings' values when the ring was set up;
    // a ring that could not be set up stays null and records nothing.
    static IgcLogEvent** L_TheLog;
    static int L_Next;
    static int LogMax;
    static int AutoDump;

    IgcWhere const* where_ = nullptr;
    int32_t level_ = -1;
};

// A text event; it keeps its own copy of the text, which is its name.
class IgcLogString_ : public IgcLogEvent {
public:
    explicit IgcLogString_(char const* text);
    ~IgcLogString_() override;

    void dump_(std::ostream& os, IgcDumpPrefix prefix) const override;
    char const* name_() const override { return text_; }

private:
    char* text_;
};
