/*
 * Keeps named counters that register themselves in one process-wide list, derives further
 * quantities from them, and prints them as aligned rows. A plain tracker stores its current value,
 * its peak and its total of increments; the unary, binary and ratio kinds store pointers to other
 * trackers and compute when read. Printing asks each kind for five doubles and five formats, so
 * one routine serves them all. A dump copies registered entries into a private IgcTrackerList,
 * then sorts and walks that copy without IgcTracker_Lock. Additions to the counts use the separate
 * IgcIntMt lock.
 */
#include "Igc/IgcTracker.h"

#include "Igc/IgcCLocaleNumeric.h"
#include "Igc/IgcNumeric.h"
#include "Igc/IgcString.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <typeinfo>

// Guards the process-wide list while an entry is appended or the list is walked. Being constinit,
// it is ready before any tracker with static storage is constructed.
constinit IgcMutex_Static__ IgcTracker_Lock;

namespace {

// Truncation toward zero that stays defined for every double: NaN gives 0,
// values beyond the range clamp to its ends.
template <class I>
I TruncTo(double x) noexcept
{
    // NaN has to go first: it fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(x))
        return 0;
    double const t = std::trunc(x);
    // For an unsigned type the minimum is 0, so every negative input ends here as 0.
    if (t <= static_cast<double>(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    // The maximum of a 64-bit type is not a double: compare against 2^63 (2^64).
    if (t >= std::ldexp(1.0, std::numeric_limits<I>::digits))
        return std::numeric_limits<I>::max();
    return static_cast<I>(t);
}

int32_t Saturate32(int64_t v) noexcept
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Under the count lock, like IgcIntMt::Add, but the sum is taken in 64 bits
// and saturated: a running total must not wrap to a negative value.
int32_t AddSaturated(std::atomic<int32_t>& word, int64_t delta) noexcept
{
    // The lock makes the load, the sum and the store one step against other additions. Adding 1 to
    // 2147483647 leaves 2147483647.
    IgcIntMt::Locker hold(IgcIntMt::Lock());
    int32_t const v = Saturate32(word.load(std::memory_order_relaxed) + delta);
    word.store(v, std::memory_order_relaxed);
    return v;
}

void RaiseHighWater(std::atomic<int32_t>& hw, int32_t v) noexcept
{
    if (v > hw.load(std::memory_order_relaxed))
        hw.store(v, std::memory_order_relaxed);
}

// Floor of a / b for b != 0.
int64_t FloorDiv(int64_t a, int64_t b) noexcept
{
    // Division in C++ truncates toward zero, so an inexact quotient with operands of opposite sign
    // is one too high: -1 / 2 gives 0, and the correction makes it -1.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The dump numbers and the once-only explanation change under the count
// lock; the number is read without it.
std::atomic<int> DumpNumber_{10};
std::atomic<bool> HeaderWritten_{false};

char const HeaderText_[] =
    "IgcTracker::Dump Info\n---------------------------\nDumps the following for each Tracker instance:\n"
    "    class   The type name of the tracker class\n    #id     The dump ID number\n"
    "    name    The name string provided to the Tracker\n    value   The current value of the tracker\n"
    "    [v2]    The secondary value (highWater) of the tracker\n"
    "    [v3]    The tertiary value (incs) of the tracker\n"
    "    [v4]    The v4 value (decs/unit size) of the tracker\n"
    "    [v5]    The v5 value (unit count) of the tracker\n";

}  // namespace

// ---- Construction -------------------------------------------------------------------

IgcTracker_Static::IgcTracker_Static() { register_(0); }
IgcTracker_Static::IgcTracker_Static(long flags) { register_(flags); }
IgcTracker_Static::IgcTracker_Static(char const* name)
{
    register_(0);
    this->name(name);
}
IgcTracker_Static::IgcTracker_Static(long flags, char const* name)
{
    register_(flags);
    this->name(name);
}
IgcTracker_Static::IgcTracker_Static(char const* name, int unitSize)
{
    register_(0);
    this->name(name);
    this->unitSize(unitSize);
}
IgcTracker_Static::IgcTracker_Static(long flags, char const* name, int unitSize)
{
    register_(flags);
    this->name(name);
    this->unitSize(unitSize);
}

IgcTracker_Static::~IgcTracker_Static()
{
    delete[] name_.exchange(nullptr, std::memory_order_acq_rel);
}

// Registration comes last, so the flags, format and unit size are set before another thread can
// find the tracker in the list. The name is still null then; constructors that take one set it
// afterwards.
void IgcTracker_Static::register_(long flags)
{
    this->flags(flags);
    format(KMG);
    unitSize_.store(0, std::memory_order_relaxed);
    IgcTrackerList_Static::AddImmortal(*this);
}

// ---- Counting -----------------------------------------------------------------------

int IgcTracker_Static::add_(int64_t n)
{
    // Only positive amounts feed incs_ and the peak. Adding 5 and then -2 leaves value 3, incs 5
    // and high water 5, from which val4_ works out 2 as the amount taken away.
    int32_t const v = AddSaturated(value_, n);
    if (n > 0) {
        AddSaturated(incs_, n);
        RaiseHighWater(highWater_, v);
    }
    return v;
}

int IgcTracker_Static::operator+=(int n) { return add_(n); }
// Widened before negating, because the negative of INT_MIN does not fit an int. Subtracting a
// negative amount counts as an increment.
int IgcTracker_Static::operator-=(int n) { return add_(-static_cast<int64_t>(n)); }

// Replaces the value and may raise the peak, but leaves incs_ untouched, since no increment took
// place.
void IgcTracker_Static::set(int v)
{
    if (v != value_.load(std::memory_order_relaxed)) {
        value_.store(v, std::memory_order_relaxed);
        RaiseHighWater(highWater_, v);
    }
}

int IgcTracker_Static::value() const { return TruncTo<int>(val_()); }

void IgcTracker_Static::unitSize(int size) noexcept
{
    // Clamped before narrowing to 16 bits: 65536 is stored as 65535, where a bare cast would wrap
    // it to 0. Negative sizes become 0.
    unitSize_.store(static_cast<uint16_t>(std::clamp(size, 0, 0xFFFF)), std::memory_order_relaxed);
}

// ---- Names --------------------------------------------------------------------------

char const* IgcTracker_Static::name() const
{
    // Names are invented on first request. The result can still be null, so callers must check it;
    // the second load picks up whichever name was installed, by this thread or another.
    if (name_.load(std::memory_order_acquire) == nullptr)
        inventName_();
    return name_.load(std::memory_order_acquire);
}

// Takes its own copy of the text and frees the previous one, so a pointer obtained earlier from
// name() must not be used after a rename. Passing null drops the name, and the next name() call
// tries to invent one again.
void IgcTracker_Static::name(char const* name)
{
    char* const copy = name != nullptr ? IgcStrdup(name) : nullptr;
    delete[] name_.exchange(copy, std::memory_order_acq_rel);
}

void IgcTracker_Static::setInventedName_(std::string const& text) const
{
    char* copy = IgcStrdup(text.c_str());
    // Installed only if the name is still null. When another thread has set one in the meantime,
    // that name stays and this copy is freed.
    char* expected = nullptr;
    if (!name_.compare_exchange_strong(expected, copy, std::memory_order_acq_rel))
        delete[] copy;
}

// A plain tracker has no operands to build a name from, so it stays unnamed, and lists and dumps
// pass over it.
void IgcTracker_Static::inventName_() const {}

// ---- Values -------------------------------------------------------------------------

double IgcTracker_Static::val_() const { return value_.load(std::memory_order_relaxed); }
double IgcTracker_Static::val2_() const { return highWater_.load(std::memory_order_relaxed); }
double IgcTracker_Static::val3_() const { return incs_.load(std::memory_order_relaxed); }

// Shows the unit size when one above 1 is set, otherwise the total taken away, as increments minus
// current value. The subtraction is done in doubles because the difference of two 32-bit counts
// can exceed an int.
double IgcTracker_Static::val4_() const
{
    int const unit = unitSize();
    if (unit > 1)
        return unit;
    return static_cast<double>(incs_.load(std::memory_order_relaxed)) -
           static_cast<double>(value_.load(std::memory_order_relaxed));
}

double IgcTracker_Static::val5_() const
{
    int const unit = unitSize();
    // Integer division, so only whole units count: a value of 2500 with unit size 1024 gives 2.
    if (unit > 1)
        return value_.load(std::memory_order_relaxed) / unit;
    return 0;
}

// Hook that UpdateAll calls on each listed tracker; the plain kind has nothing to refresh.
void IgcTracker_Static::update_() {}

void IgcTracker_Static::reset_()
{
    // Holds the lock AddSaturated takes, so no addition can have its load before the zeroing and
    // its store after it. Name, flags, format and unit size are kept.
    IgcIntMt::Locker hold(IgcIntMt::Lock());
    value_.store(0, std::memory_order_relaxed);
    incs_.store(0, std::memory_order_relaxed);
    highWater_.store(0, std::memory_order_relaxed);
}

// One format per printed column, all alike here; a kind whose columns differ in nature replaces
// this.
void IgcTracker_Static::formats_(Format* five) const
{
    for (int i = 0; i < 5; ++i)
        five[i] = format();
}

// ---- Calculations and names of the kinds ----------------------------------------------

double IgcTracker_Static::Calc(double x, Unop op)
{
    switch (op) {
    case Noop: return x;
    case Negate: return -x;
    case Invert: return 1 / x;
    case Abs: return std::fabs(x);
    case Floor: return std::floor(x);
    case Ceil: return std::ceil(x);
    case Round: return IgcRound(x);
    case Sqr: return x * x;
    case Sqrt: return std::sqrt(x);
    case Sin: return std::sin(x);
    case Asin: return std::asin(x);
    case Cos: return std::cos(x);
    case Acos: return std::acos(x);
    case Tan: return std::tan(x);
    case Atan: return std::atan(x);
    case Log: return std::log(x);
    case Exp: return std::exp(x);
    case Log2: return IgcLog2(x);
    case Pow2: return std::exp2(x);
    case Log10: return std::log10(x);
    case Pow10: return std::pow(10.0, x);
    }
    return x;
}

double IgcTracker_Static::Calc(double y, Binop op, double b)
{
    switch (op) {
    case Add: return y + b;
    case Subtract: return y - b;
    case Multiply: return y * b;
    case Divide: return y / b;
    case Equal: return y == b ? 1 : 0;
    case NotEqual: return y == b ? 0 : 1;
    // If either side is NaN the comparison is false, so Min and Max both return b.
    case Min: return y < b ? y : b;
    case Max: return y > b ? y : b;
    // Both work on whole numbers and share the count of pieces of size b needed to cover y. For y
    // = 10 and b = 4, FloorDiv(9, 4) + 1 gives 3 pieces, so HowMany is 3 and RoundUp is 12. Taking
    // 1 off first keeps exact multiples: y = 8 gives 2 pieces and 8.
    case RoundUp:
    case HowMany: {
        int64_t const ia = TruncTo<int64_t>(y);
        int64_t const ib = TruncTo<int64_t>(b);
        // Tested before the piece size, so nothing to cover gives 0 even when b is 0. It also
        // keeps ia - 1 from overflowing.
        if (ia <= 0)
            return 0;
        // No piece size: no multiple and no count exist.
        if (ib == 0)
            return std::numeric_limits<double>::quiet_NaN();
        double const pieces = static_cast<double>(FloorDiv(ia - 1, ib)) + 1;
        return op == HowMany ? pieces : pieces * static_cast<double>(ib);
    }
    case Atan2: return std::atan2(y, b);
    }
    return 0;
}

char const* IgcTracker_Static::UnopName(Unop op)
{
    // Indexed by the enumerator's value, so the names must stay in the enum's order; a new
    // operation needs an entry here and a case in Calc.
    static char const* const names[] = {"Noop", "Negate", "Invert", "Abs",  "Floor", "Ceil",  "Round",
                                        "Sqr",  "Sqrt",   "Sin",    "Asin", "Cos",   "Acos",  "Tan",
                                        "Atan", "Log",    "Exp",    "Log2", "Pow2",  "Log10", "Pow10"};
    int const i = static_cast<int>(op);
    return i >= 0 && i < int(std::size(names)) ? names[i] : "Noop";
}

char const* IgcTracker_Static::BinopSymbol(Binop op)
{
    // Follows the order of Binop as the table above follows Unop. The symbols end up inside
    // invented names.
    static char const* const symbols[] = {"+", "-", "*", "/", "==", "!=", "Min", "Max", "RoundUp", "HowMany", "Atan2"};
    int const i = static_cast<int>(op);
    return i >= 0 && i < int(std::size(symbols)) ? symbols[i] : "+";
}

namespace {
// Ties one flag bit to its short name and description; FindFlag searches the table in order.
struct FlagText {
    long flag;
    char const* name;
    char const* desc;
};

// The descriptions are kept as they have always read, including where they
// sit one row off their names.
FlagText const FlagTexts_[] = {
    {0x2, "Resource", "Resource accounting; can be anything precious"},
    {0x4, "Object", "Object instance counts and total bytes, "},
    {0x8, "Memory", "General memory"},
    {0x10, "ObjectBytes", "Dynamic object bytes, precise with no double-counting"},
    {0x20, "Virtual", "I/O throughput, latency, burst (network?)"},
    {0x40, "Raster", "Raster data related quantities"},
    {0x80, "I/O", "Virtual memory, either provided by the O.S. or our own."},
    {0x100, "Intermediate", "Internal, not for general consumption"},
    {0x200, "Internal", "System data, may not be user-friendly"},
    {0x400, "System", "Intermediate term in a calculation"},
    {0x1000, "Ratio", "Ratio of two variables (or a variable and a constant)"},
    {0x2000, "RealTime", "Frequency (e.g. kHz; relating to time)"},
    {0x4000, "Frequency", "Real-time quantities"},
    {0x8000, "Aggregate", "Aggregate (average,sum) of N values"},
    {0x10000, "OsHandle", "O.S. Handle; can be file, thread, socket, semaphore, etc."},
    {0x20000, "IgcHandle", "Igc flavor of memory handle"},
    {0x40000, "MacHandle", "Mac flavor of memory handle"},
};

// Compares the whole value, not single bits: 0x2 finds "Resource", while the combination 0x6 finds
// nothing and callers fall back to the plain counter texts.
FlagText const* FindFlag(long f)
{
    for (FlagText const& t : FlagTexts_)
        if (t.flag == f)
            return &t;
    return nullptr;
}
}  // namespace

char const* IgcTracker_Static::FlagName(TrackerFlags f)
{
    FlagText const* t = FindFlag(f);
    return t ? t->name : "Counter";
}

char const* IgcTracker_Static::FlagDesc(TrackerFlags f)
{
    FlagText const* t = FindFlag(f);
    return t ? t->desc : "Simple counters, with inc, dec, and highWater.";
}

// ---- Derived kinds ------------------------------------------------------------------

IgcTracker_Unop_Static::IgcTracker_Unop_Static(IgcTracker_Static const& operand, Unop op)
    : operand_(&operand), op_(op) {}
// Only the operand's address is kept, so the operand has to outlive this tracker for as long as it
// is read or named.
IgcTracker_Unop_Static::IgcTracker_Unop_Static(long flags, char const* name, IgcTracker_Static const& operand, Unop op)
    : IgcTracker_Static(flags, name), operand_(&operand), op_(op) {}

// Nothing is cached: each read recomputes from the operand, and the operation applies to all five
// of its values. Negating a tracker with value 3 and peak 5 gives -3 and -5.
double IgcTracker_Unop_Static::val_() const { return Calc(operand_->val_(), op_); }
double IgcTracker_Unop_Static::val2_() const { return Calc(operand_->val2_(), op_); }
double IgcTracker_Unop_Static::val3_() const { return Calc(operand_->val3_(), op_); }
double IgcTracker_Unop_Static::val4_() const { return Calc(operand_->val4_(), op_); }
double IgcTracker_Unop_Static::val5_() const { return Calc(operand_->val5_(), op_); }

void IgcTracker_Unop_Static::inventName_() const
{
    char const* const operand = operand_->name();
    // Without an operand name the name stays null, so a later name() call tries again once the
    // operand may have one. Asking the operand can make it invent its own first, which lets names
    // nest.
    if (operand == nullptr)
        return;
    // A stream rather than a fixed buffer: operand names have no length limit.
    std::ostringstream os;
    os << UnopName(op_) << "(" << operand << ")";
    setInventedName_(os.str());
}

IgcTracker_Binop_Static::IgcTracker_Binop_Static(IgcTracker_Static const& left, Binop op,
                                                 IgcTracker_Static const& right)
    : left_(&left), right_tracker_(&right), constant_(0), op_(op) {}
// A null right_tracker_ marks the right side as a constant; right_() and inventName_() both decide
// by it.
IgcTracker_Binop_Static::IgcTracker_Binop_Static(IgcTracker_Static const& left, Binop op, double constant)
    : left_(&left), right_tracker_(nullptr), constant_(constant), op_(op) {}
IgcTracker_Binop_Static::IgcTracker_Binop_Static(long flags, char const* name, IgcTracker_Static const& left,
                                                 Binop op, IgcTracker_Static const& right)
    : IgcTracker_Static(flags, name), left_(&left), right_tracker_(&right), constant_(0), op_(op) {}
IgcTracker_Binop_Static::IgcTracker_Binop_Static(long flags, char const* name, IgcTracker_Static const& left,
                                                 Binop op, double constant)
    : IgcTracker_Static(flags, name), left_(&left), right_tracker_(nullptr), constant_(constant), op_(op) {}

double IgcTracker_Binop_Static::right_() const
{
    return right_tracker_ != nullptr ? right_tracker_->val_() : constant_;
}

double IgcTracker_Binop_Static::val_() const { return Calc(left_->val_(), op_, right_()); }
// The second and third columns carry the operands themselves, so a printed row shows the result
// followed by what it was computed from.
double IgcTracker_Binop_Static::val2_() const { return left_->val_(); }
double IgcTracker_Binop_Static::val3_() const { return right_(); }
double IgcTracker_Binop_Static::val4_() const { return 0; }
double IgcTracker_Binop_Static::val5_() const { return 0; }

void IgcTracker_Binop_Static::inventName_() const
{
    char const* const left = left_->name();
    if (left == nullptr)
        return;
    std::ostringstream os;
    // Gives names such as "(bytes_/_1024)". The stream's default six significant digits apply to
    // constants, so 1048576 appears as 1.04858e+06.
    os << "(" << left << "_" << BinopSymbol(op_) << "_";
    if (right_tracker_ != nullptr) {
        char const* const right = right_tracker_->name();
        if (right == nullptr)
            return;
        os << right;
    } else {
        os << constant_;
    }
    os << ")";
    setInventedName_(os.str());
}

IgcTracker_Ratio_Static::IgcTracker_Ratio_Static(IgcTracker_Static const& numerator,
                                                 IgcTracker_Static const& denominator)
    : numerator_(&numerator), denominator_(&denominator)
{
    // Set in the body because the base constructor has already run register_, which chose KMG.
    format(Percent);
}
IgcTracker_Ratio_Static::IgcTracker_Ratio_Static(long flags, char const* name, IgcTracker_Static const& numerator,
                                                 IgcTracker_Static const& denominator)
    : IgcTracker_Static(flags, name), numerator_(&numerator), denominator_(&denominator)
{
    format(Percent);
}

double IgcTracker_Ratio_Static::val_() const
{
    double const den = denominator_->val_();
    // A zero denominator yields 100 instead of an infinity or NaN. Otherwise 1 against 4 gives 25:
    // the result is already a percentage, and printing only appends the sign.
    if (den == 0)
        return 100;
    return numerator_->val_() / den * 100;
}
double IgcTracker_Ratio_Static::val2_() const { return numerator_->val_(); }
double IgcTracker_Ratio_Static::val3_() const { return denominator_->val_(); }
double IgcTracker_Ratio_Static::val4_() const { return 0; }
double IgcTracker_Ratio_Static::val5_() const { return 0; }

void IgcTracker_Ratio_Static::inventName_() const
{
    char const* const num = numerator_->name();
    char const* const den = denominator_->name();
    if (num == nullptr || den == nullptr)
        return;
    std::ostringstream os;
    os << "(" << num << " to " << den << ")";
    setInventedName_(os.str());
}

void IgcTracker_Ratio_Static::formats_(Format* five) const
{
    // Only the first column is a percentage; the numerator and denominator behind it are raw
    // quantities and print as KMG.
    five[0] = format();
    for (int i = 1; i < 5; ++i)
        five[i] = KMG;
}

// ---- Printing -----------------------------------------------------------------------

void IgcTracker_Static::Dump(std::ostream& os, Format f, double x)
{
    // Most formats fill a field of eight characters to line up with the header from DumpKey. A
    // width lasts for one insertion only, so composite texts are first built in this buffer and
    // then inserted whole.
    char text[64];
    switch (f) {
    case Decimal:
        os << std::setw(8) << TruncTo<long long>(x);
        break;
    case Hex:
        os << std::setw(2) << "0x";
        // Converted through the signed type so that negatives keep their bit pattern: -1 prints as
        // sixteen F digits, where the unsigned TruncTo would clamp it to 0.
        os << std::left << std::hex << std::uppercase << std::setw(6)
           << static_cast<unsigned long long>(TruncTo<long long>(x));
        // These flags persist in the stream, unlike the width; left set, they would turn later
        // numbers hexadecimal and left-aligned.
        os.unsetf(std::ios_base::left | std::ios_base::hex | std::ios_base::uppercase);
        break;
    case KMG:
        os << std::setw(8) << IgcNumberKMG(x);
        break;
    case Fixed:
        os << std::fixed << std::setw(8) << x;
        break;
    case Scientific:
        os << std::scientific << std::setw(8) << x;
        break;
    case Unsigned:
        os << std::setw(8) << TruncTo<unsigned long long>(x);
        break;
    case Percent:
        os << std::fixed << std::setprecision(2) << std::setw(7) << x << "%";
        break;
    // Truncates instead of rounding: 123.456 prints as 123.45Hz and 1234 as 1.2kHz. The switch to
    // kHz comes at 500, which prints as 0.5kHz.
    case Frequency: {
        char const* const sign = x < 0 ? "-" : "";
        double const m = std::fabs(x);
        if (m < 500)
            std::snprintf(text, sizeof text, "%s%g%s", sign, std::trunc(m * 100) / 100, "Hz");
        else
            std::snprintf(text, sizeof text, "%s%g%s", sign, std::trunc(m / 1000 * 10) / 10, "kHz");
        os << std::setw(8) << text;
        break;
    }
    // The value is in seconds. 75.39 becomes 753 tenths and prints as 01:15.3; from one hour on
    // the tenths are dropped, so 3725 prints as 01:02:05. The sign is split off so the fields are
    // computed from a magnitude.
    case Time: {
        char const* const sign = x < 0 ? "-" : "";
        // Whole tenths first, so every field is cut from the same truncation.
        long long const tenths = TruncTo<long long>(std::fabs(x) * 10);
        long long const s = tenths / 10;
        long long const h = s / 3600;
        long long const m = s / 60 % 60;
        if (h != 0)
            std::snprintf(text, sizeof text, "%s%02lld:%02lld:%02lld", sign, h, m, s % 60);
        else
            std::snprintf(text, sizeof text, "%s%02lld:%02lld.%1lld", sign, m, s % 60, tenths % 10);
        os << std::setw(8) << text;
        break;
    }
    case Millis:
        os << TruncTo<long long>(x * 1000) << "ms.";
        break;
    }
}

void IgcTracker_Static::dumpSimple(std::ostream& os) const { Dump(os, format(), val_()); }

void IgcTracker_Static::dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const
{
    // Each value is computed once before printing starts; the overload then works from the stored
    // numbers alone, which also lets dumpParse print data its caller supplies.
    TrackerData const data{{val_(), val2_(), val3_(), val4_(), val5_()}};
    dump_(os, level, prefix, data);
}

void IgcTracker_Static::dump_(std::ostream& os, Level level, IgcDumpPrefix prefix, TrackerData const& data) const
{
    Format f[5];
    formats_(f);
    os << prefix;
    Dump(os, f[0], data.v[0]);
    for (int i = 1; i < 5; ++i) {
        // The unit count is left out when it is 0, so a row has four or five values.
        if (i == 4 && data.v[4] == 0)
            break;
        // Level 1 puts every value on a line of its own, repeating the prefix; other levels keep
        // them on one row.
        if (level == 1)
            os << '\n' << prefix;
        Dump(os, f[i], data.v[i]);
    }
    os << '\n';
}

// Prints the data one value per line into the caller's buffer and splits it there. The returned
// pointers refer into that buffer and live only as long as it does. The values array should have
// room for eight entries, the loop's limit, though a full dump yields four or five.
int IgcTracker_Static::dumpParse(char* buffer, int size, char** values, TrackerData const& data) const
{
    if (buffer == nullptr || size <= 0)
        return 0;
    std::ostringstream os;
    dump_(os, 1, IgcDumpPrefix(), data);
    std::string const text = os.str();
    // Text that does not fit is cut to leave room for the terminator, so the last value may be
    // incomplete and is still counted.
    std::size_t const n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    int count = 0;
    char* p = buffer;
    while (*p != '\0' && count < 8) {
        values[count++] = p;
        // Each newline becomes a terminator, ending one value and starting the next. A missing
        // newline means the text was cut, and that piece is the last.
        char* const end = std::strchr(p, '\n');
        if (end == nullptr)
            break;
        *end = '\0';
        p = end + 1;
    }
    return count;
}

std::string IgcTracker_Static::className() const
{
    // typeid sees the dynamic type, so a derived kind reports its own name:
    // IgcTracker_Ratio_Static comes out as "IgcTracker_Ratio:". If demangling fails, the mangled
    // name is used.
    char const* const mangled = typeid(*this).name();
    int status = 0;
    char* const demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    // The demangler allocates its result with malloc; it is copied into the string first and then
    // freed here. Freeing null is harmless.
    std::free(demangled);
    if (name.rfind("class ", 0) == 0)
        name.erase(0, 6);
    std::string const suffix = "_Static";
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    return name + ":";
}

void IgcTracker_Static::className(char* buffer, std::size_t size) const
{
    if (buffer == nullptr || size == 0)
        return;
    std::string const name = className();
    std::size_t const n = std::min(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
}

void IgcTracker_Static::DumpHeader(std::ostream& os)
{
    {
        // The flag is tested and set under the lock, so exactly one caller in the process goes on
        // to write the explanation. The output itself happens after the lock is released.
        IgcIntMt::Locker hold(IgcIntMt::Lock());
        if (HeaderWritten_.load(std::memory_order_relaxed))
            return;
        HeaderWritten_.store(true, std::memory_order_relaxed);
    }
    os << HeaderText_;
}

int IgcTracker_Static::DumpNumber() { return DumpNumber_.load(std::memory_order_relaxed); }

void IgcTracker_Static::DumpKey(std::ostream& os, Level level, char const* title)
{
    // Starts a new dump number, which the rows that follow read through DumpNumber().
    int const number = IgcIntMt::Inc(DumpNumber_);
    os << "IgcTracker::Dump: " << number << " : " << (title ? title : "") << '\n';
    // The paddings mirror the rows: 5 + 15 + 7 + 4 + 35 is 66 characters before the value, as is
    // 20 + 1 + 4 + 1 + 40 in Dump. A change to one side needs the same change in the other.
    os << "class" << std::setw(15) << " " << "#id    " << "name" << std::setw(35) << " " << std::setw(8) << "value";
    if (level == 1)
        os << std::setw(8) << "v2" << std::setw(8) << "v3" << std::setw(8) << "v4" << std::setw(8) << "v5";
    os << '\n';
}

void IgcTracker_Static::Dump()
{
    // Held across the whole dump and the flush, so other output that takes this lock cannot land
    // between the rows.
    IgcCoutLock__ hold;
    Dump(std::cout, "");
    std::cout.flush();
}

void IgcTracker_Static::Dump(std::ostream& os) { Dump(os, ""); }
void IgcTracker_Static::Dump(std::ostream& os, IgcTrackerList& list) { Dump(os, "", list); }

void IgcTracker_Static::Dump(std::ostream& os, char const* title)
{
    DumpHeader(os);
    // The list is a private copy, so sorting it leaves the registration order of the process-wide
    // list alone.
    IgcTrackerList list(IgcTrackerSelector_Flags(~Flag_Internal, ~0, 0));
    list.sort();
    Dump(os, title, list);
}

void IgcTracker_Static::Dump(std::ostream& os, char const* title, IgcTrackerList& list)
{
    DumpHeader(os);
    bool first = true;
    for (IgcTrackerNode_& node : list.queue()) {
        IgcTracker_Static const& t = node.tracker();
        char const* const name = t.name();
        if (name == nullptr)
            continue;
        // The key waits for the first named tracker, so a list with nothing to show prints no key
        // and uses up no dump number.
        if (first) {
            DumpKey(os, 1, title);
            first = false;
        }
        // Left alignment persists in the stream, so right is restored before the numbers are
        // printed.
        os << std::left << std::setw(20) << t.className() << "#" << std::setw(4) << DumpNumber() << " "
           << std::setw(40) << name << std::right;
        t.dump_(os, 0, IgcDumpPrefix());
    }
}

void IgcTracker_Static::UpdateAll()
{
    // Works on a copied list, so each update_ runs without IgcTracker_Lock held.
    IgcTrackerList list{IgcTrackerSelector()};
    for (IgcTrackerNode_& node : list.queue())
        node.tracker().update_();
}

// ---- Selection, order and lists --------------------------------------------

bool IgcTrackerSelector::operator()(IgcTracker_Static const& t) const { return t.name() != nullptr; }

bool IgcTrackerSelector_Flags::operator()(IgcTracker_Static const& t) const
{
    int32_t const f = static_cast<int32_t>(t.flags());
    // Takes a tracker if at least one masked bit agrees with set_, whether set in both or clear in
    // both. With mask 0x6 and set 0x2, flags 0x6 agree on 0x2 and flags 0 agree on 0x4, so both
    // pass, while 0x4 agrees on neither and is refused. An empty mask takes nothing unless
    // inverted.
    bool const taken = (f & set_ & mask_) != 0 || (~(f | set_) & mask_) != 0;
    return invert_ != 0 ? !taken : taken;
}

bool IgcTrackerCmp::Before(IgcTracker_Static const& a, IgcTracker_Static const& b)
{
    char const* an = a.name();
    char const* bn = b.name();
    if (an != nullptr && bn != nullptr) {
        // Leading blanks are ignored for ordering only; the printed name keeps them.
        an += std::strspn(an, " \t");
        bn += std::strspn(bn, " \t");
        int const c = std::strcmp(an, bn);  // compares as unsigned char
        if (c != 0)
            return c < 0;
    } else if (an != bn) {
        // Exactly one name is null here, and the unnamed tracker goes first. Two null names fall
        // through to the address comparison.
        return an == nullptr;
    }
    // Equal names are ordered by address, lower first, which keeps the order definite. std::less
    // is used because a plain < between unrelated objects has no specified result.
    return !std::less<void const*>()(&b, &a);
}

int IgcTrackerCmp::operator()(Node const& a, Node const& b) const
{
    return Before(a.element().tracker(), b.element().tracker()) ? 1 : 0;
}

IgcTrackerQueue_& IgcTrackerList_Static::Head_()
{
    // Never freed, and reachable from here for as long as the process runs.
    static constinit IgcOnceLock_Static once;
    // Created on first use, so trackers built during static initialization find a queue whatever
    // order the source files are initialized in.
    static IgcTrackerQueue_* head = nullptr;
    once.run([] { head = new IgcTrackerQueue_; });
    return *head;
}

void IgcTrackerList_Static::AddImmortal(IgcTracker_Static& t)
{
    IgcTrackerQueue_& head = Head_();
    // Allocated before the lock is taken, which keeps the locked part short and leaves the list
    // unchanged if the allocation throws.
    IgcTrackerNode_* const node = new IgcTrackerNode_(t);
    IgcLocker<IgcMutex_Static__> hold(IgcTracker_Lock);
    head.addTail(node);
}

IgcTrackerList::IgcTrackerList(IgcTrackerSelector const& selector)
{
    IgcTrackerQueue_& head = IgcTrackerList_Static::Head_();
    IgcLocker<IgcMutex_Static__> hold(IgcTracker_Lock);
    // Entries are only ever appended, so the node in hand stays valid while
    // the lock is let go for the allocation.
    for (IgcTrackerQueue_::Node* n = head.firstNode(); n != head.root(); n = n->nextNode()) {
        IgcTracker_Static& t = n->element().tracker();
        // The name lookup and the selector both run with the lock held. Unnamed trackers are
        // dropped before the selector sees them.
        if (t.name() == nullptr || !selector(t))
            continue;
        hold.unlock();
        IgcTrackerNode_* node;
        try {
            node = new IgcTrackerNode_(t);
        } catch (...) {
            // No destructor runs for a constructor that leaves by an exception.
            clear_();
            throw;
        }
        queue_.addTail(node);
        // Taken again before the loop reads the next link. Trackers registered during the gap sit
        // at the tail, so the walk still reaches them.
        hold.lock();
    }
}

IgcTrackerList::~IgcTrackerList() { clear_(); }

void IgcTrackerList::clear_() noexcept
{
    // Frees the nodes this list allocated for itself; removeHead returning null ends the loop, so
    // an empty list is fine.
    while (IgcTrackerNode_* const n = queue_.removeHead())
        delete n;
}

void IgcTrackerList::sort() { queue_.sort(IgcTrackerCmp(), queue_.count()); }
