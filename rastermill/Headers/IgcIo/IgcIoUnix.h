#pragma once
// The platform start and stop of the I/O services: fills the worker counts
// and runs the poll service when the settings ask for it.

class IgcIoUnix {
public:
    static void Startup();
    static void Shutdown();
};
