#pragma once
// Letting go of a predecessor in a history. The last reference to a node
// releases its predecessor, whose destroy releases the next one, and so on:
// one stack frame per edit, which a long history overflows (and the same
// for the memory, which each state's soft reference to its predecessor
// keeps). A release made while another runs on the same thread therefore
// waits in that thread's queue, and the outermost release works the queue
// off in a loop. Every queued release is done before that outermost one
// returns, so callers see the chain gone as before, only in another order
// (a node's own teardown first, its predecessors' after it).

#include "Igc/IgcRefCount.h"
#include "Igc/IgcSoftPointer.h"

class ImfImageState;
class ImfNode;

namespace ImfChainRelease_ {

// Each clears the pointer at once; the reference it held goes now or, under
// another release of this thread, before that one returns.
void Hard(IgcSmartPointer<ImfNode>& p) noexcept;
void Hard(IgcSmartPointer<ImfImageState>& p) noexcept;
void Soft(IgcSoftPointer<ImfImageState>& p) noexcept;

}  // namespace ImfChainRelease_
