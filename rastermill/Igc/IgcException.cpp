/*
 * Implements source locations, the exception classes with their message texts, and the fatal stop.
 * An exception owns its location and description and links to its cause, so a dump can walk from
 * the outermost error inwards. System and formatted messages are built on the heap and freed by
 * their destructors. IgcHurl__ reports the place, optionally a stack trace and the queued
 * exceptions, and then ends the process through IgcAbort.
 */
#include "Igc/IgcException.h"

#include "Igc/IgcString.h"
#include "Igc/Iqa.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <typeinfo>

// ---- IgcWhere ---------------------------------------------------------------

IgcWhere::IgcWhere(char const* file, int line) noexcept : file_(file), line_(line), thread_(pthread_self()) {}

namespace {
// Stands in when no record can be allocated. Its storage is set up before any
// code runs; the loading thread is filled in at load.
alignas(IgcWhere) unsigned char NowhereStorage_[sizeof(IgcWhere)];
IgcWhere* Nowhere_ = nullptr;

// Priority 101 runs this ahead of ordinary static constructors, which may already throw and need a
// location.
__attribute__((constructor(101))) void MakeNowhere_()
{
    if (!Nowhere_)
        Nowhere_ = ::new (NowhereStorage_) IgcWhere("(StaticNowhere, no filename)", 0);
}
}  // namespace

IgcWhere const* IgcWhere::StaticNowhere() noexcept
{
    // Serves callers that run even before the load-time function; the null test inside
    // MakeNowhere_ then keeps the record from being built twice.
    if (!Nowhere_)
        MakeNowhere_();
    return Nowhere_;
}

// Never returns null and never throws: when memory runs out, whether reported by an IgcException
// pointer or by another exception, the caller gets the static record. It can therefore be used
// while an error is already being reported.
IgcWhere const* IgcWhere::CreateRaw(char const* file, int line) noexcept
{
    try {
        return new IgcWhere(file, line);
    } catch (IgcException* e) {
        IgcAdopt(e);
    } catch (...) {
    }
    return StaticNowhere();
}

void IgcWhere::Release(IgcWhere const* where) noexcept
{
    // The static record lives in static storage and is shared by many exceptions, so it must never
    // reach delete.
    if (where && where != StaticNowhere())
        delete where;
}

void IgcWhere::dumpRaw(std::ostream& os) const
{
    os << file_ << " (" << line_ << ") [Thread " << static_cast<unsigned long>(thread_) << "]";
}

void IgcWhere::dump_(std::ostream& os, Level, IgcDumpPrefix prefix) const
{
    os << prefix;
    dumpRaw(os);
    os << '\n';
}

// ---- IgcException -----------------------------------------------------------

IgcException::IgcException(IgcWhere const* where, IgcException* cause)
{
    init(where, nullptr, cause);
}

IgcException::IgcException(IgcWhere const* where, char const* description, IgcException* cause)
{
    init(where, description, cause);
}

// Takes over `where`, which the destructor releases, but copies the description, so the caller
// keeps its own string. where_ is never null afterwards, and dump_ depends on that.
void IgcException::init(IgcWhere const* where, char const* description, IgcException* cause)
{
    where_ = where ? where : IgcWhere::StaticNowhere();
    if (description)
        description_ = IgcStrdup(description);
    cause_ = cause;
}

IgcException::~IgcException()
{
    IgcWhere::Release(where_);
    delete[] description_;
}

char const* IgcException::what()
{
    return description_ ? description_ : "[no description given]";
}

// Follows the causes to the innermost one and returns the exception itself when it has none. The
// chain must not form a loop, or the walk would not end.
IgcSmartPointerConst<IgcException> IgcException::firstCause() const noexcept
{
    IgcException const* e = this;
    while (e->cause_)
        e = e->cause_.get();
    return IgcSmartPointerConst<IgcException>(e);
}

// Level 0 stops after the message line. Higher levels add location, type and causes, each cause
// indented one step deeper at the same level.
void IgcException::dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const
{
    os << prefix << what() << '\n';
    if (level == 0)
        return;
    os << prefix << where_->file() << " (" << where_->line() << ")" << '\n';
    // typeid on the dereferenced object names its most derived class, in the compiler's own
    // spelling.
    os << prefix << "IgcIdStr: " << typeid(*this).name() << '\n';
    if (cause_) {
        os << prefix << "Cause:" << '\n';
        cause_->dump_(os, level, prefix.deeper());
    }
}

// ---- Message exceptions -----------------------------------------------------

IgcExMessage_::~IgcExMessage_()
{
    delete[] message_;
}

// Formats twice: the first pass only measures, the second writes into a buffer of exactly that
// length plus the terminator. No argument may point into the current message_, since that is freed
// before the second pass.
void IgcExMessage_::format_(char const* tmpl, ...)
{
    va_list args;
    va_start(args, tmpl);
    va_list again;
    // The measuring pass uses up `args`, so the writing pass needs a copy taken beforehand.
    va_copy(again, args);
    int const n = std::vsnprintf(nullptr, 0, tmpl, args);
    va_end(args);
    // A negative length is a formatting error; the earlier message then stays as it was.
    if (n >= 0) {
        delete[] message_;
        message_ = new char[static_cast<std::size_t>(n) + 1];
        std::vsnprintf(message_, static_cast<std::size_t>(n) + 1, tmpl, again);
    }
    va_end(again);
}

namespace {
char const* const NoDescription_ = "(no description available - logic error)";
}

IgcEx_Unsupported::IgcEx_Unsupported(char const* text, IgcWhere const* where, IgcException* cause)
    : IgcExMessage_(where, cause)
{
    // Passing null to %s is undefined, so a fixed text takes its place.
    format_("Unsupported: %s", text ? text : NoDescription_);
}

IgcEx_Unsupported::IgcEx_Unsupported(IgcWhere const* where, IgcException* cause)
    : IgcEx_Unsupported(nullptr, where, cause) {}

IgcEx_LogicError::IgcEx_LogicError(char const* text, IgcWhere const* where, IgcException* cause)
    : IgcExMessage_(where, cause)
{
    format_("Internal Logic Error: %s", text ? text : NoDescription_);
}

IgcEx_LogicError::IgcEx_LogicError(IgcWhere const* where, IgcException* cause)
    : IgcEx_LogicError(nullptr, where, cause) {}

// ---- System errors ----------------------------------------------------------

IgcSysErrno& IgcSysErrno::operator=(IgcSysErrno const& o) noexcept
{
    // Only the number is copied; the cached text is dropped and made again on demand. Without the
    // self test, assigning an object to itself would free text that str() has already handed out.
    if (this != &o) {
        delete[] text_;
        text_ = nullptr;
        number_ = o.number_;
    }
    return *this;
}

IgcSysErrno::~IgcSysErrno()
{
    delete[] text_;
}

IgcSysErrno IgcSysErrno::SysErrno() noexcept
{
    // Read errno right after the failing call, since later library calls may overwrite it.
    return IgcSysErrno(errno);
}

// Looks the text up once and caches it. The returned pointer holds until this object is assigned a
// different one or destroyed.
char const* IgcSysErrno::str()
{
    if (text_)
        return text_;
    char const* text = strerrordesc_np(number_);
    // Returns null for a number the C library does not know; that case is posted to the error
    // queue and a fixed text is used.
    if (!text) {
        IgcException::Post(new IgcEx_UnrecognizedSysErrno(number_, IgcWhere::CreateRaw("IgcException", 487)));
        text = "(unrecognized system error number)";
    }
    // A heap copy is needed because the destructor frees text_ with delete[], which must not see a
    // literal or the library's string.
    text_ = IgcStrdup(text);
    return text_;
}

namespace {
char* FormatNew_(std::size_t size, char const* tmpl, ...) __attribute__((format(printf, 2, 3)));
char* FormatNew_(std::size_t size, char const* tmpl, ...)
{
    // The caller owns the buffer and frees it with delete[]. Text longer than `size` would be cut,
    // but still terminated.
    char* buf = new char[size];
    va_list args;
    va_start(args, tmpl);
    std::vsnprintf(buf, size, tmpl, args);
    va_end(args);
    return buf;
}
}  // namespace

IgcEx_System::IgcEx_System(IgcSysErrno err, IgcWhere const* where, IgcException* cause)
    : IgcException(where, cause), err_(err) {}

IgcEx_System::~IgcEx_System()
{
    delete[] message_;
}

char const* IgcEx_System::what()
{
    if (!message_) {
        static char const tmpl[] = "System error %d: %s";
        char const* text = err_.str();
        // The 40 spare bytes cover the digits of the number. Error 2, "No such file or directory",
        // gets 25 + 20 + 40 = 85 bytes and uses 42.
        message_ = FormatNew_(std::strlen(text) + sizeof tmpl + 40, tmpl, err_.number(), text);
    }
    return message_;
}

IgcEx_UnrecognizedSysErrno::IgcEx_UnrecognizedSysErrno(int number, IgcWhere const* where, IgcException* cause)
    : IgcException(where, cause), number_(number) {}

IgcEx_UnrecognizedSysErrno::~IgcEx_UnrecognizedSysErrno()
{
    delete[] message_;
}

char const* IgcEx_UnrecognizedSysErrno::what()
{
    if (!message_) {
        static char const tmpl[] = "Unrecognized system error number: %d";
        message_ = FormatNew_(sizeof tmpl + 40, tmpl, number_);
    }
    return message_;
}

// ---- The fatal stop ---------------------------------------------------------

namespace {
std::atomic<bool> StackTraceOn_{false};
std::atomic<bool> ExceptionDumpOn_{true};
}  // namespace

// Hands back the previous setting, so a caller can restore it later.
bool IgcHurlStackTraceEnable(bool on)
{
    return StackTraceOn_.exchange(on);
}

bool IgcHurlExceptionDumpEnable(bool on)
{
    return ExceptionDumpOn_.exchange(on);
}

void IgcAbort()
{
    if (IqaRunningAutomated) {
        // _exit flushes neither C++ streams nor stdio, so both are flushed by hand or the last
        // output would be lost.
        std::cout.flush();
        std::fflush(nullptr);
        // Other threads may still run: leave without running static destructors.
        _exit(1);
    }
    std::abort();
}

void IgcHurl__(IgcWhere const* where)
{
    if (!where)
        where = IgcWhere::StaticNowhere();
    {
        IgcCoutLock__ hold;
        // std::endl flushes, so this line is out even if a later step of the stop fails.
        std::cout << "Unrecoverable condition at " << where->file() << " (" << where->line() << ")" << std::endl;
    }
    if (StackTraceOn_.load()) {
        IgcCoutLock__ hold;
        IgcStackTraceDump(std::cout, 8);
    }
    if (ExceptionDumpOn_.load()) {
        IgcCoutLock__ hold;
        // Dumping also empties the queues, errors first and then warnings.
        IgcException::Dump(std::cout);
        IgcException::DumpWarnings(std::cout);
        std::cout.flush();
    }
    IgcAbort();
}

int IgcCompactStackTraceGet(unsigned int* entries, int count)
{
    for (int i = 0; i < count; ++i)
        entries[i] = 0;
    return 0;
}

void IgcCompactStackTraceDump(std::ostream&, unsigned int const*, int, int) {}

void IgcStackTraceDumpError(std::ostream&, unsigned int) {}

void IgcStackTraceDump(std::ostream& os, int depth)
{
    unsigned int entries[100];
    int const err = IgcCompactStackTraceGet(entries, 100);
    if (err != 0) {
        IgcStackTraceDumpError(os, static_cast<unsigned int>(err));
        return;
    }
    IgcCompactStackTraceDump(os, entries, 100, depth);
}
