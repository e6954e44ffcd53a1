// Steps whose halves are not built yet. The Word 6/95 export answers a
// failure; the scripting handlers handle no event.
#include "wordfilter/Shell.h"

namespace {
constexpr int32_t kEventNotHandled = -1708;
}

int32_t inittextwrite_callback6(adwriterec*) { return fserr = -1; }
int32_t writestuff_callback6(adwriterec*) { return fserr = -1; }
int32_t deinittextwrite_callback6(adwriterec*) { return fserr = -1; }


int32_t CountObjects(void*) { return kEventNotHandled; }
int32_t ExistsObject(void*) { return kEventNotHandled; }
int32_t HandleAEvent(void*) { return kEventNotHandled; }
int32_t HandleCreate(void*) { return kEventNotHandled; }
int32_t HandleDelete(void*) { return kEventNotHandled; }
int32_t GetProperty(void*) { return kEventNotHandled; }
int32_t SetProperty(void*) { return kEventNotHandled; }

