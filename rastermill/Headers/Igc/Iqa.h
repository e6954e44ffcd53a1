#pragma once
// Settings of the built-in regression harness.

// Nonzero: the fatal stop ends the process with exit status 1 instead of
// aborting (automated runs).
extern "C" int IqaRunningAutomated;
