// The plug-in's pieces its tests reach directly.
#pragma once

#include <cstdint>

struct adhyphenationrec;

// The engine's breaks of the last word (its result buffer) graded at most
// worst, into the host's record; past the host's 20 entries the handle grows.
void fill_word(adhyphenationrec* r, int16_t worst);
