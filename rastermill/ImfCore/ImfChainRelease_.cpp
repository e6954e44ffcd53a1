/*
 * Runs the releases of three kinds of pointer through one template and one queue per thread. The
 * variant lets a single queue hold nodes and states together, so chains that cross between them
 * are flattened too. The queue needs no lock, being thread-local.
 */
#include "ImfChainRelease_.h"

#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"

#include <utility>
#include <variant>
#include <vector>

namespace {

using Pending_ =
    std::variant<IgcSmartPointer<ImfNode>, IgcSmartPointer<ImfImageState>, IgcSoftPointer<ImfImageState>>;

struct Queue_ {
    bool draining = false;
    std::vector<Pending_> pending;
};

thread_local Queue_ ThisThread_;

template <class P>
void Release_(P& p) noexcept
{
    if (!p)
        return;
    Queue_& q = ThisThread_;
    if (q.draining) {
        q.pending.emplace_back(std::in_place_type<P>, std::move(p));
        return;
    }
    q.draining = true;
    p = nullptr;
    while (!q.pending.empty()) {
        // Taken out first: its release may queue more.
        Pending_ const next = std::move(q.pending.back());
        // The queue's slot goes first; the reference in next goes at the end of this pass, while
        // draining is still set.
        q.pending.pop_back();
    }
    q.draining = false;
}

}  // namespace

void ImfChainRelease_::Hard(IgcSmartPointer<ImfNode>& p) noexcept { Release_(p); }
void ImfChainRelease_::Hard(IgcSmartPointer<ImfImageState>& p) noexcept { Release_(p); }
void ImfChainRelease_::Soft(IgcSoftPointer<ImfImageState>& p) noexcept { Release_(p); }
