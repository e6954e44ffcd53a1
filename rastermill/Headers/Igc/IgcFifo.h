#pragma once
// Intrusive first-in first-out queues with one link per element, and the
// two-lock queue over them that lets producers and the consumer work at once.
//
// An element derives from IgcFifoNode<T, D> once per queue it may be on; the
// tag D tells the bases apart. A link is null while its element is on no
// queue and while it is the last element of one.
//
// IgcFifo keeps one IgcFifoWalker_ in the list at all times, so that head and
// tail never meet on an element a producer is linking behind: appending takes
// the tail lock alone, taking the head lock alone (and the tail lock, inside
// it, only to send the walker round to the tail again). The queue counts no
// references: an owner that holds references for its elements takes them
// before append and drops them after take.

#include "Igc/IgcMutex.h"

#include <atomic>

template <class T, class D> class IgcFifo;

template <class T, class D>
class IgcFifoNode {
public:
    IgcFifoNode() noexcept = default;
    // A copy is a new element, on no queue.
    IgcFifoNode(IgcFifoNode const&) noexcept {}
    IgcFifoNode& operator=(IgcFifoNode const&) noexcept { return *this; }

    IgcFifoNode* fifoNext() const noexcept { return next_.load(std::memory_order_acquire); }

private:
    friend class IgcFifo<T, D>;
    // Written by a producer while the consumer may read it.
    std::atomic<IgcFifoNode*> next_{nullptr};
};

// The place holder a queue keeps in its list; never an element.
template <class T, class D>
class IgcFifoWalker_ : public IgcFifoNode<T, D> {};

template <class T, class D>
class IgcFifo {
public:
    using Node = IgcFifoNode<T, D>;

    IgcFifo() noexcept
    {
        headLock_.initNonStatic();
        tailLock_.initNonStatic();
        head_.store(&walker_, std::memory_order_relaxed);
        tail_.store(&walker_, std::memory_order_relaxed);
    }
    // The queue must be empty (take until null first).
    ~IgcFifo()
    {
        headLock_.uninitNonStatic();
        tailLock_.uninitNonStatic();
    }
    IgcFifo(IgcFifo const&) = delete;
    IgcFifo& operator=(IgcFifo const&) = delete;

    // Any thread; x must be on no queue of this kind.
    void append(T* x) noexcept
    {
        IgcMutexLocker hold(tailLock_);
        L_append(static_cast<Node*>(x));
    }

    // Several, in their order, in one hold of the tail lock.
    void appendAll(T* const* xs, int n) noexcept
    {
        IgcMutexLocker hold(tailLock_);
        for (int i = 0; i < n; ++i)
            L_append(static_cast<Node*>(xs[i]));
    }

    // The oldest element, taken off; null when only the walker is queued.
    T* take() noexcept
    {
        IgcMutexLocker hold(headLock_);
        return L_take();
    }

    // Without a lock: an answer for that moment only.
    bool isEmpty() const noexcept
    {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

    // Whether x is linked here: a link, or the last place.
    bool isQueued(T const* x) const noexcept
    {
        Node const* n = static_cast<Node const*>(x);
        return n->next_.load(std::memory_order_acquire) != nullptr ||
               tail_.load(std::memory_order_acquire) == n;
    }

    Node const* walker() const noexcept { return &walker_; }
    IgcMutex_Static__& headLock() noexcept { return headLock_; }
    IgcMutex_Static__& tailLock() noexcept { return tailLock_; }

    // The head lock held.
    T* L_take() noexcept
    {
        for (;;) {
            Node* const h = head_.load(std::memory_order_relaxed);
            // The tail passed h only after h's link was written.
            if (h == tail_.load(std::memory_order_acquire))
                return nullptr;
            Node* const n = h->next_.load(std::memory_order_acquire);
            head_.store(n, std::memory_order_release);
            h->next_.store(nullptr, std::memory_order_relaxed);
            if (h != &walker_)
                return static_cast<T*>(h);
            IgcMutexLocker hold(tailLock_);
            L_append(&walker_);
        }
    }

private:
    // The tail lock held.
    void L_append(Node* x) noexcept
    {
        x->next_.store(nullptr, std::memory_order_relaxed);
        tail_.load(std::memory_order_relaxed)->next_.store(x, std::memory_order_release);
        tail_.store(x, std::memory_order_release);
    }

    // Each end on a cache line of its own: producers and the consumer work
    // at once only if their locks do not share one.
    alignas(64) IgcMutex_Static__ headLock_;  // "IgcFifo.headLock"
    std::atomic<Node*> head_{nullptr};
    alignas(64) IgcMutex_Static__ tailLock_;  // "IgcFifo.tailLock"
    std::atomic<Node*> tail_{nullptr};
    IgcFifoWalker_<T, D> walker_;
};
