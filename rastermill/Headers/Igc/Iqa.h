#pragma once
// The built-in regression harness: checks inside the engine report failures
// through it, and a test program drives subtests with it, counting failures
// and draining the exception queues after each subtest.

class IgcWhere;
class IgcException;

// Settings, set by the test program before it runs its subtests.
extern "C" {
// Nonzero: the "Passed" line and the tracker table of the epilogue.
extern int IqaDoTest;
// Nonzero: IqaPause waits for a key.
extern int Iqa_Pause;
// Nonzero: IqaLogInfo writes.
extern int Iqa_LogInfo;
// Nonzero: the fatal stop ends the process with exit status 1 instead of
// aborting (automated runs).
extern int IqaRunningAutomated;
// Above 4 (with IqaDoTest): the epilogue prints the tracker table.
extern int IgcDbgLevel;
}

// Counts one failure and writes "IQA Failure at <where>: <text>". The
// location stays the caller's (a stack IgcWhere serves).
void IqaReportFailure(IgcWhere const* where, char const* text);
int IqaFailureCount();
void IqaFailureCountReset();

// A subtest left by an exception: e (adopted) goes to the failure queue; a
// null e stands for an exception that is not the engine's. Counts a failure.
void IqaSubtestException(IgcException* e);
// Reports what the exception queues hold, then the verdict; true when
// failures were counted. The count is not reset here.
bool IqaSubtestEpilogue();

void IqaPause();
void IqaLogInfo(char const* text);
