/*
 * Keeps a process-wide count of test failures and turns it into a verdict for each subtest.
 * Failures are counted and written to standard error as they are reported; the epilogue then
 * drains the posted exceptions, reports each one as a further failure, prints the posted warnings
 * and reads the count. The count runs on until it is reset, so a driver that wants a verdict per
 * subtest must reset it in between.
 */
#include "Igc/Iqa.h"

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcTracker.h"

#include <cstdint>
#include <iostream>

extern "C" {
int IqaDoTest = 1;
int Iqa_Pause = 0;
int Iqa_LogInfo = 0;
int IqaRunningAutomated = 0;
int IgcDbgLevel = 0;
}

namespace {
// Guards the failure count; always taken after the standard-output lock.
constinit IgcMutex_Static__ IqaLock_;
int32_t FailureCount_ = 0;

// Where the harness itself reports: the subtest driver's own lines.
constexpr char const* RegressionFile_ = "IqaRegression";
}  // namespace

// The epilogue calls this while already holding the output lock, so that lock has to be nestable.
void IqaReportFailure(IgcWhere const* where, char const* text)
{
    if (where == nullptr)
        where = IgcWhere::StaticNowhere();
    IgcCoutLock__ out;
    IgcLocker<IgcMutex_Static__> hold(IqaLock_);
    // The count stops at its maximum, since wrapping round could bring it back to zero and read as
    // a pass.
    if (FailureCount_ < INT32_MAX)
        ++FailureCount_;
    // Standard error: a host's own output on standard output stays clean.
    std::cerr << "IQA Failure at ";
    where->dumpRaw(std::cerr);
    std::cerr << ": " << (text ? text : "") << std::endl;
}

int IqaFailureCount()
{
    IgcLocker<IgcMutex_Static__> hold(IqaLock_);
    return FailureCount_;
}

void IqaFailureCountReset()
{
    IgcLocker<IgcMutex_Static__> hold(IqaLock_);
    FailureCount_ = 0;
}

void IqaSubtestException(IgcException* e)
{
    if (e != nullptr) {
        IgcException::Post(e);
    } else {
        IgcCoutLock__ out;
        std::cout << "Internal error: unknown exception!" << std::endl;
    }
    IgcWhere const where(RegressionFile_, 60);
    IqaReportFailure(&where, "0");
}

// Returns true for failure. The exceptions must be drained before the count is read, because each
// one adds to it.
bool IqaSubtestEpilogue()
{
    // Each entry's lines and its failure report stay together.
    while (IgcSmartPointerConst<IgcException> e = IgcException::Poll()) {
        IgcCoutLock__ out;
        std::cout << "Unhandled exception: ";
        e->dump(std::cout, 1, IgcDumpPrefix());
        IgcWhere const where(RegressionFile_, 72);
        IqaReportFailure(&where, "0");
    }
    while (IgcSmartPointerConst<IgcException> w = IgcException::PollWarnings()) {
        IgcCoutLock__ out;
        std::cout << "Posted warning: ";
        w->dump(std::cout, 0, IgcDumpPrefix());
    }
    bool failed;
    {
        IgcCoutLock__ out;
        int const count = IqaFailureCount();
        failed = count != 0;
        if (failed)
            std::cout << '\t' << count << " #####Failures" << std::endl;
        else if (IqaDoTest)
            std::cout << "\t\t\tPassed" << std::endl;
    }
    if (IgcDbgLevel > 4 && IqaDoTest)
        IgcTracker_Static::Dump();
    return failed;
}

void IqaPause()
{
    if (!Iqa_Pause)
        return;
    {
        IgcCoutLock__ out;
        std::cout << "any key to continue:" << std::flush;
    }
    // The lock is gone by now, so other threads can print while this one waits.
    std::cin.get();
}

void IqaLogInfo(char const* text)
{
    if (!Iqa_LogInfo)
        return;
    IgcCoutLock__ out;
    std::cout << "<i> " << (text ? text : "") << std::endl;
}
