#pragma once
// The core module's use count, its log settings and the build-switch table.

// Takes one use of the core module; the first sets the module up (the
// build-switch table, the initial memory statistics, the event log, the
// timer's start). A failing set-up gives the use back and rethrows.
void Igc_Grab();
// Releases one use; the last takes down the key registry and the event log.
// Drops must match earlier grabs.
void Igc_Drop();
// True while the use count is not 0.
bool Igc_Test_IsAlive() noexcept;

// The log settings. Igc_LogLevel(int) leaves the cached level alone (see
// IgcLogEvent::Level); the auto-dump and the slot count take effect only
// before the first event is recorded.
int Igc_LogLevel() noexcept;          // highest level recorded; 0 records nothing (default 0)
void Igc_LogLevel(int level) noexcept;
int Igc_LogAutoDump() noexcept;       // dump and clear the ring past this many events; 0 never (default 0)
void Igc_LogAutoDump(int count) noexcept;
int Igc_LogEventsMax() noexcept;      // slots of the ring (default 10000); below 1 records nothing
void Igc_LogEventsMax(int count) noexcept;
bool Igc_LogDumpOnExit() noexcept;    // dump the ring when the module stops (default false)
void Igc_LogDumpOnExit(bool on) noexcept;

// The build-switch table: an empty text, then one line per switch,
// "State: Switch: <name padded to 39> : <value>". It describes the build;
// nothing reads it.
constexpr int IgcSwitches_StateStringCount = 87;
char const* const* IgcSwitches_LinkEmbeddedStateStrings() noexcept;
