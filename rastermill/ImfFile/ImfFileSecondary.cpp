// The secondary cache's class-wide lock and queue, made when the library is
// loaded.

#include "ImfFile/ImfFileSecondary.h"

constinit IgcMutex_Static__ ImfFileSecondary::Lock_;
ImfFileSecondary::Queue ImfFileSecondary::L_Q;
