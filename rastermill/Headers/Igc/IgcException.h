#pragma once
// Source locations, the engine's exception base with its cause chain, the
// core exception classes and the fatal stop.
//
// A throw site creates the exception on the heap (floating count) with a
// location from IgcWhere::CreateRaw and throws the pointer; the catcher adopts
// it into a counted pointer, makes it the cause of a new exception, or posts
// it to a queue.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcRefCount.h"

#include <pthread.h>

#include <cstdint>
#include <iosfwd>
#include <type_traits>

class IgcWhere : public IgcDumpable, public IgcAllocPoolCDT {
public:
    IgcWhere(char const* file, int line) noexcept;

    // A new heap record, or the static nowhere when none can be allocated.
    static IgcWhere const* CreateRaw(char const* file, int line) noexcept;
    static IgcWhere const* StaticNowhere() noexcept;
    // Frees a record from CreateRaw; the static nowhere is left alone.
    static void Release(IgcWhere const* where) noexcept;

    char const* file() const noexcept { return file_; }
    int line() const noexcept { return line_; }
    pthread_t threadId() const noexcept { return thread_; }

    void dumpRaw(std::ostream& os) const;
    void dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const override;

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* p) noexcept { IgcAllocPoolCDT::Free(p); }

private:
    char const* file_;  // always a literal: not copied
    int32_t line_;
    pthread_t thread_;
};

// The location of the calling source line.
#define IGC_WHERE IgcWhere::CreateRaw(__FILE_NAME__, __LINE__)

// Exported: engine exceptions cross the client boundary, and a host catches
// them by this type.
class __attribute__((visibility("default"))) IgcException : public IgcRefCount, public IgcDumpable {
public:
    IgcException(IgcWhere const* where, IgcException* cause = nullptr);
    IgcException(IgcWhere const* where, char const* description, IgcException* cause = nullptr);
    ~IgcException() override;
    IgcException(IgcException const&) = delete;
    IgcException& operator=(IgcException const&) = delete;

    // The message; lazily built for some classes, hence not const.
    virtual char const* what();
    char const* what() const { return const_cast<IgcException*>(this)->what(); }

    IgcWhere const* where() const noexcept { return where_; }
    IgcSmartPointerConst<IgcException> cause() const noexcept { return cause_; }
    // The deepest exception of the cause chain (this one when it has none).
    IgcSmartPointerConst<IgcException> firstCause() const noexcept;
    static bool UncaughtException() noexcept { return true; }

    void dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const override;

    // The process-wide failure and warning queues.
    static void Post(IgcException* e);
    static void PostWarning(IgcException* e);
    static IgcSmartPointerConst<IgcException> Poll();
    static IgcSmartPointerConst<IgcException> PollWarnings();
    static IgcSmartPointerConst<IgcException> Peek();
    static IgcSmartPointerConst<IgcException> PeekWarnings();
    static bool QueueIsEmpty();
    static bool WarningQueueIsEmpty();
    static void Flush();
    static void FlushWarnings();
    static void Dump(std::ostream& os);
    static void Dump(std::ostream& os, IgcDumpPrefix prefix);
    static void DumpWarnings(std::ostream& os);
    static void DumpWarnings(std::ostream& os, IgcDumpPrefix prefix);

protected:
    void init(IgcWhere const* where, char const* description, IgcException* cause);

private:
    IgcWhere const* where_ = nullptr;
    char* description_ = nullptr;
    IgcSmartPointerConst<IgcException> cause_;
};

// Adopts a caught exception pointer into a counted pointer (deleting it when
// released).
inline IgcSmartPointerConst<IgcException> IgcAdopt(IgcException* e) noexcept
{
    return IgcSmartPointerConst<IgcException>(e);
}

// Thrown by IgcThrow(new X(...)): adopts nothing, just throws the pointer
// with its own static type, so a handler of a family base (or of X itself)
// sees it as well as one of IgcException*; written as a function so that
// throw sites read alike.
template <class E>
[[noreturn]] inline void IgcThrow(E* e)
{
    static_assert(std::is_base_of_v<IgcException, E>, "IgcThrow takes engine exceptions");
    throw e;
}

// An exception whose finished message is kept in a buffer of its own, filled
// from a printf-style template by the constructor.
class IgcExMessage_ : public IgcException {
public:
    char const* what() override { return message_ ? message_ : IgcException::what(); }
    using IgcException::what;
    ~IgcExMessage_() override;

protected:
    IgcExMessage_(IgcWhere const* where, IgcException* cause) : IgcException(where, cause) {}
    // Formats the message (printf-style).
    void format_(char const* tmpl, ...) __attribute__((format(printf, 2, 3)));

private:
    char* message_ = nullptr;
};

class IgcEx_Unsupported : public IgcExMessage_ {
public:
    IgcEx_Unsupported(char const* text, IgcWhere const* where, IgcException* cause = nullptr);
    explicit IgcEx_Unsupported(IgcWhere const* where, IgcException* cause = nullptr);
};

class IgcEx_LogicError : public IgcExMessage_ {
public:
    IgcEx_LogicError(char const* text, IgcWhere const* where, IgcException* cause = nullptr);
    explicit IgcEx_LogicError(IgcWhere const* where, IgcException* cause = nullptr);
};

// A platform error number and a cached copy of its text.
class IgcSysErrno {
public:
    explicit IgcSysErrno(int number = 0) noexcept : number_(number) {}
    IgcSysErrno(IgcSysErrno const& o) noexcept : number_(o.number_) {}
    IgcSysErrno& operator=(IgcSysErrno const& o) noexcept;
    ~IgcSysErrno();

    // The calling thread's current platform error number.
    static IgcSysErrno SysErrno() noexcept;
    int number() const noexcept { return number_; }
    // The number's text; a number the platform does not know posts an
    // IgcEx_UnrecognizedSysErrno and reads "(unrecognized system error number)".
    char const* str();

private:
    int32_t number_;
    char* text_ = nullptr;
};

class IgcEx_System : public IgcException {
public:
    IgcEx_System(IgcSysErrno err, IgcWhere const* where, IgcException* cause = nullptr);
    ~IgcEx_System() override;
    char const* what() override;
    using IgcException::what;
    int errNo() const noexcept { return err_.number(); }

private:
    char* message_ = nullptr;
    IgcSysErrno err_;
};

class IgcEx_UnrecognizedSysErrno : public IgcException {
public:
    IgcEx_UnrecognizedSysErrno(int number, IgcWhere const* where, IgcException* cause = nullptr);
    ~IgcEx_UnrecognizedSysErrno() override;
    char const* what() override;
    using IgcException::what;
    int number() const noexcept { return number_; }

private:
    int32_t number_;
    char* message_ = nullptr;
};

class IgcEx_Alloc : public IgcException {
public:
    explicit IgcEx_Alloc(IgcWhere const* where, IgcException* cause = nullptr) : IgcException(where, cause) {}
    char const* what() override { return "Out of memory"; }
    using IgcException::what;
};

class IgcEx_Overflow : public IgcException {
public:
    explicit IgcEx_Overflow(IgcWhere const* where, IgcException* cause = nullptr) : IgcException(where, cause) {}
    char const* what() override { return "Computation overflowed"; }
    using IgcException::what;
};

class IgcEx_Unknown : public IgcException {
public:
    explicit IgcEx_Unknown(IgcWhere const* where) : IgcException(where) {}
    char const* what() override { return "Unknown failure."; }
    using IgcException::what;
};

// The fatal stop: prints the location (and, when enabled, a stack trace and
// the exception queues) and ends the process.
[[noreturn]] void IgcHurl__(IgcWhere const* where);
#define IgcHurl() IgcHurl__(IGC_WHERE)
bool IgcHurlStackTraceEnable(bool on);
bool IgcHurlExceptionDumpEnable(bool on);
// Exit status 1 when the regression harness runs automated, else abort.
[[noreturn]] void IgcAbort();

void IgcStackTraceDump(std::ostream& os, int depth);
int IgcCompactStackTraceGet(unsigned int* entries, int count);
void IgcCompactStackTraceDump(std::ostream& os, unsigned int const* entries, int count, int depth);
void IgcStackTraceDumpError(std::ostream& os, unsigned int error);
