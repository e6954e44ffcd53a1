/*
 * Defines a hooks pointer that starts null in each thread.
 */
#include "Igc/IgcBlocking.h"

constinit thread_local IgcBlockingHooks const* IgcBlockingHooks_ = nullptr;
