#pragma once
// The secondary (pyramid) cache of a large image file. Declared here as far
// as its class-wide queue of temporary files, made at load, needs it; the
// image-file layer completes it.

#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"

class ImfFileSecondary;
struct ImfFileSecondary_d {};
// The queue is kept in use order, never sorted.
struct ImfFileSecondary_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};

class ImfFileSecondary : public IgcDqNode<ImfFileSecondary, ImfFileSecondary_d_cmp, ImfFileSecondary_d> {
public:
    using Dq = IgcDq<ImfFileSecondary, ImfFileSecondary_d_cmp, ImfFileSecondary_d>;

    // The queue of temporary secondary files, most recently used first. At
    // exit the entries still on it are unlinked, not deleted: their anchors
    // own them.
    class Queue : public Dq {
    public:
        Queue() noexcept = default;
        ~Queue()
        {
            while (removeHead() != nullptr) {
            }
        }
    };

    ImfFileSecondary() noexcept = default;
    ~ImfFileSecondary() override { remove(); }

    // Guards L_Q; plain: never taken twice by one thread.
    static IgcMutex_Static__ Lock_;
    static Queue L_Q;
};
