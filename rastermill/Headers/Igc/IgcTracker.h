#pragma once
// Statistics trackers: named counters that live for the whole process, and
// values derived from them, all registered in one process-wide list so that a
// report can print every one of them as a table.
//
// A tracker is meant to be a static object (or one that is never deleted):
// the registry keeps every tracker ever made and is walked by every report.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcMutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class IgcTracker_Static;
class IgcTrackerList;

class IgcTracker_types {
public:
    // Kinds of statistic a tracker may be flagged with; 0 is a plain counter.
    enum TrackerFlags : long {
        Flag_Counter = 0x0,
        Flag_Resource = 0x2,
        Flag_Object = 0x4,
        Flag_Memory = 0x8,
        Flag_ObjectBytes = 0x10,
        Flag_Virtual = 0x20,
        Flag_Raster = 0x40,
        Flag_IO = 0x80,
        Flag_Intermediate = 0x100,
        Flag_Internal = 0x200,
        Flag_System = 0x400,
        Flag_Ratio = 0x1000,
        Flag_RealTime = 0x2000,
        Flag_Frequency = 0x4000,
        Flag_Aggregate = 0x8000,
        Flag_OsHandle = 0x10000,
        Flag_IgcHandle = 0x20000,
        Flag_MacHandle = 0x40000,
    };

    // Fixed underlying types: values outside the tables are valid and mean
    // the documented fallback.
    enum Unop : int {
        Noop = 0,
        Negate = 1,
        Invert = 2,
        Abs = 3,
        Floor = 4,
        Ceil = 5,
        Round = 6,
        Sqr = 7,
        Sqrt = 8,
        Sin = 9,
        Asin = 10,
        Cos = 11,
        Acos = 12,
        Tan = 13,
        Atan = 14,
        Log = 15,
        Exp = 16,
        Log2 = 17,
        Pow2 = 18,
        Log10 = 19,
        Pow10 = 20,
    };

    enum Binop : int {
        Add = 0,
        Subtract = 1,
        Multiply = 2,
        Divide = 3,
        Equal = 4,
        NotEqual = 5,
        Min = 6,
        Max = 7,
        RoundUp = 8,
        HowMany = 9,
        Atan2 = 10,
    };

    // How one value prints (Dump of a stream, a format and a value).
    enum Format : std::uint8_t {
        Decimal = 0,
        Hex = 1,
        KMG = 2,
        Fixed = 3,
        Scientific = 4,
        Unsigned = 5,
        Percent = 6,
        Frequency = 7,
        Time = 8,
        Millis = 9,
    };

    // The five values of a tracker, in the order val_ .. val5_.
    struct TrackerData {
        double v[5];
    };
};

class IgcTracker_Static : public IgcDumpable, public IgcTracker_types {
public:
    IgcTracker_Static();
    explicit IgcTracker_Static(long flags);
    explicit IgcTracker_Static(char const* name);
    IgcTracker_Static(long flags, char const* name);
    IgcTracker_Static(char const* name, int unitSize);
    IgcTracker_Static(long flags, char const* name, int unitSize);
    // Stays in the registry: destroy a tracker only when no report can run.
    ~IgcTracker_Static() override;
    IgcTracker_Static(IgcTracker_Static const&) = delete;
    IgcTracker_Static& operator=(IgcTracker_Static const&) = delete;

    // value += n; a positive n also adds to incs and may raise the high
    // water. Returns the new value. The sums saturate at the 32-bit limits
    // rather than wrap.
    int operator+=(int n);
    int operator-=(int n);
    int operator++() { return *this += 1; }
    int operator--() { return *this += -1; }
    // Takes no lock; incs is left alone.
    void set(int v);

    double val() const { return val_(); }
    // val_() truncated, clamped to the int range (NaN gives 0).
    int value() const;
    void reset() { reset_(); }

    // Invents a name first when there is none (derived trackers); null while
    // it cannot be invented.
    char const* name() const;
    void name(char const* name);

    Format format() const noexcept { return static_cast<Format>(format_.load(std::memory_order_relaxed)); }
    void format(Format f) noexcept { format_.store(f, std::memory_order_relaxed); }
    long flags() const noexcept { return flags_.load(std::memory_order_relaxed); }
    void flags(long f) noexcept { flags_.store(static_cast<std::int32_t>(f), std::memory_order_relaxed); }
    int unitSize() const noexcept { return unitSize_.load(std::memory_order_relaxed); }
    // Clamped to the 16 bits the field holds.
    void unitSize(int size) noexcept;

    int test_totalIncs() const noexcept { return incs_.load(std::memory_order_relaxed); }
    int test_highWater() const noexcept { return highWater_.load(std::memory_order_relaxed); }

    static double Calc(double x, Unop op);
    static double Calc(double y, Binop op, double b);
    static char const* UnopName(Unop op);
    static char const* BinopSymbol(Binop op);
    static char const* FlagName(TrackerFlags f);
    static char const* FlagDesc(TrackerFlags f);

    // update_() of every named tracker, called outside the tracker lock.
    static void UpdateAll();

    // All trackers but internal ones, on standard output under its lock.
    static void Dump();
    static void Dump(std::ostream& os);
    static void Dump(std::ostream& os, IgcTrackerList& list);
    static void Dump(std::ostream& os, char const* title);
    static void Dump(std::ostream& os, char const* title, IgcTrackerList& list);
    static void Dump(std::ostream& os, Format f, double x);
    // The explanation, written by the first call of the process only.
    static void DumpHeader(std::ostream& os);
    // Numbers a new table and writes its title and column line.
    static void DumpKey(std::ostream& os, Level level, char const* title);
    // The number of the latest table (10 before the first).
    static int DumpNumber();

    // The class name for the table ("IgcTracker_Unop:"); the buffer form
    // truncates to fit size bytes, NUL included.
    std::string className() const;
    void className(char* buffer, std::size_t size) const;

    void dumpSimple(std::ostream& os) const;
    // Renders the values one per line into buffer (size bytes, truncated to
    // fit), splits the text at line ends and points values[0..7] at the
    // pieces; returns how many there are.
    int dumpParse(char* buffer, int size, char** values, TrackerData const& data) const;

    void dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const override;

    virtual double val_() const;
    virtual double val2_() const;
    virtual double val3_() const;
    virtual double val4_() const;
    virtual double val5_() const;
    virtual void update_();
    virtual void reset_();
    // Sets the name from the operands' names when it can; the base has none.
    virtual void inventName_() const;
    virtual void dump_(std::ostream& os, Level level, IgcDumpPrefix prefix, TrackerData const& data) const;
    virtual void formats_(Format* five) const;

protected:
    // Publishes an invented name unless another thread got there first.
    void setInventedName_(std::string const& text) const;

private:
    void register_(long flags);
    int add_(std::int64_t n);

    std::atomic<std::int32_t> value_{0};
    std::atomic<std::int32_t> incs_{0};
    std::atomic<std::int32_t> highWater_{0};
    mutable std::atomic<char*> name_{nullptr};
    std::atomic<std::int32_t> flags_{0};
    std::atomic<std::uint16_t> unitSize_{0};
    std::atomic<std::uint8_t> format_{KMG};
};

class IgcTracker_Unop_Static : public IgcTracker_Static {
public:
    IgcTracker_Unop_Static(IgcTracker_Static const& operand, Unop op);
    IgcTracker_Unop_Static(long flags, char const* name, IgcTracker_Static const& operand, Unop op);

    double val_() const override;
    double val2_() const override;
    double val3_() const override;
    double val4_() const override;
    double val5_() const override;
    void inventName_() const override;

private:
    IgcTracker_Static const* operand_;
    Unop op_;
};

class IgcTracker_Binop_Static : public IgcTracker_Static {
public:
    IgcTracker_Binop_Static(IgcTracker_Static const& left, Binop op, IgcTracker_Static const& right);
    IgcTracker_Binop_Static(IgcTracker_Static const& left, Binop op, double constant);
    IgcTracker_Binop_Static(long flags, char const* name, IgcTracker_Static const& left, Binop op,
                            IgcTracker_Static const& right);
    IgcTracker_Binop_Static(long flags, char const* name, IgcTracker_Static const& left, Binop op, double constant);

    double val_() const override;
    double val2_() const override;
    double val3_() const override;
    double val4_() const override;
    double val5_() const override;
    void inventName_() const override;

private:
    double right_() const;

    IgcTracker_Static const* left_;
    IgcTracker_Static const* right_tracker_;
    double constant_;
    Binop op_;
};

class IgcTracker_Ratio_Static : public IgcTracker_Static {
public:
    IgcTracker_Ratio_Static(IgcTracker_Static const& numerator, IgcTracker_Static const& denominator);
    IgcTracker_Ratio_Static(long flags, char const* name, IgcTracker_Static const& numerator,
                            IgcTracker_Static const& denominator);

    double val_() const override;
    double val2_() const override;
    double val3_() const override;
    double val4_() const override;
    double val5_() const override;
    void inventName_() const override;
    void formats_(Format* five) const override;

private:
    IgcTracker_Static const* numerator_;
    IgcTracker_Static const* denominator_;
};

// ---- Selection, order and lists --------------------------------------------

class IgcTrackerSelector {
public:
    virtual ~IgcTrackerSelector() = default;
    // The base takes every tracker that has a name.
    virtual bool operator()(IgcTracker_Static const& t) const;
};

// Takes a tracker with flags f when some bit of mask is 1 in both f and set,
// or 0 in both; invert reverses the answer.
class IgcTrackerSelector_Flags : public IgcTrackerSelector {
public:
    IgcTrackerSelector_Flags(std::int32_t set, std::int32_t mask, int invert) noexcept
        : set_(set), mask_(mask), invert_(invert) {}
    bool operator()(IgcTracker_Static const& t) const override;

private:
    std::int32_t set_;
    std::int32_t mask_;
    int invert_;
};

class IgcTrackerNode_;
struct IgcTrackerNode__d {};

// By name, leading spaces and tabs ignored, in byte order; equal names by
// address; unnamed trackers first. Answers "before or the same tracker".
struct IgcTrackerCmp {
    using Node = IgcDqNode<IgcTrackerNode_, IgcTrackerCmp, IgcTrackerNode__d>;
    int operator()(Node const& a, Node const& b) const;
    static bool Before(IgcTracker_Static const& a, IgcTracker_Static const& b);
};

// One entry of the registry or of a list: points to its tracker.
class IgcTrackerNode_ : public IgcAllocPoolCDT, public IgcDqNode<IgcTrackerNode_, IgcTrackerCmp, IgcTrackerNode__d> {
public:
    explicit IgcTrackerNode_(IgcTracker_Static& t) noexcept : tracker_(&t) {}
    ~IgcTrackerNode_() override {}

    IgcTracker_Static& tracker() const noexcept { return *tracker_; }

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept
    {
        if (block != nullptr)
            IgcAllocPoolCDT::Free(block);
    }

private:
    IgcTracker_Static* tracker_;
};

using IgcTrackerQueue_ = IgcDq<IgcTrackerNode_, IgcTrackerCmp, IgcTrackerNode__d>;

// The process-wide registry of every tracker ever made. Its head is made on
// first use and never freed; entries are never taken out.
class IgcTrackerList_Static {
public:
    static void AddImmortal(IgcTracker_Static& t);
    // Hold the tracker lock while walking it.
    static IgcTrackerQueue_& Head_();
};

// The registry's plain lock, made on first use.
extern constinit IgcMutex_Static__ IgcTracker_Lock;

// The selected named trackers, in registry order. Owns its nodes only.
class IgcTrackerList {
public:
    explicit IgcTrackerList(IgcTrackerSelector const& selector);
    ~IgcTrackerList();
    IgcTrackerList(IgcTrackerList const&) = delete;
    IgcTrackerList& operator=(IgcTrackerList const&) = delete;

    void sort();
    int count() const noexcept { return queue_.count(); }
    IgcTrackerQueue_& queue() noexcept { return queue_; }

private:
    void clear_() noexcept;

    IgcTrackerQueue_ queue_;
};
