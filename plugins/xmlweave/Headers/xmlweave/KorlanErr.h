// The XML plug-in's error classes live in the support library, whose
// strings report through them too.
#pragma once

#include "support/KorlanErr.h"
