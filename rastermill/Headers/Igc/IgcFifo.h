#pragma once
// Intrusive first-in first-out queues with one link per element: producers
// append without a lock, consumers take one at a time under the head lock.
//
// An element derives from IgcFifoNode<T, D> once per queue it may be on; the
// tag D tells the bases apart. A link is null exactly while its element is on
// no queue; the last element of a queue links to a mark of its own, so that
// "queued" is one load whatever the producers are doing.
//
// Appending swaps the new element into the tail and then links the old tail
// to it. Between the two steps the list is broken at that link: what lies
// behind it cannot be taken yet. take() waits the two steps out, so whatever
// was appended before it began is found; tryTake_() gives up instead, for a
// caller that hears of every append again once it is linked (the scheduler's
// post count). IgcFifo keeps one IgcFifoWalker_ in the list, sent back to the
// tail whenever it is taken, so the consumer never unlinks the element a
// producer is linking behind. The queue counts no references: an owner that
// holds references for its elements takes them before append and drops them
// after take.

#include "Igc/IgcMutex.h"
#include "Igc/IgcSpinHold.h"

#include <atomic>
#include <cstdint>

template <class T, class D> class IgcFifo;

template <class T, class D>
class IgcFifoNode {
public:
    IgcFifoNode() noexcept = default;
    // A copy is a new element, on no queue.
    IgcFifoNode(IgcFifoNode const&) noexcept {}
    IgcFifoNode& operator=(IgcFifoNode const&) noexcept { return *this; }

    // Null for the last element and for one on no queue.
    IgcFifoNode* fifoNext() const noexcept
    {
        IgcFifoNode* const n = next_.load(std::memory_order_acquire);
        return n == LastMark_() ? nullptr : n;
    }

private:
    friend class IgcFifo<T, D>;
    // Never dereferenced: the link of an element with nothing behind it yet.
    static IgcFifoNode* LastMark_() noexcept { return reinterpret_cast<IgcFifoNode*>(uintptr_t{1}); }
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
        walker_.next_.store(Node::LastMark_(), std::memory_order_relaxed);
        head_.store(&walker_, std::memory_order_relaxed);
        tail_.store(&walker_, std::memory_order_relaxed);
    }
    // The queue must be empty (take until null first).
    ~IgcFifo() { headLock_.uninitNonStatic(); }
    IgcFifo(IgcFifo const&) = delete;
    IgcFifo& operator=(IgcFifo const&) = delete;

    // Any thread; x must be on no queue of this kind.
    void append(T* x) noexcept
    {
        Node* const n = static_cast<Node*>(x);
        link_(n, n);
    }

    // Several, in their order, in one step: none is taken before the first.
    void appendAll(T* const* xs, int n) noexcept
    {
        if (n <= 0)
            return;
        Node* const first = static_cast<Node*>(xs[0]);
        Node* last = first;
        for (int i = 1; i < n; ++i) {
            Node* const x = static_cast<Node*>(xs[i]);
            last->next_.store(x, std::memory_order_relaxed);
            last = x;
        }
        link_(first, last);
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

    // Whether x is on this queue.
    bool isQueued(T const* x) const noexcept
    {
        return static_cast<Node const*>(x)->next_.load(std::memory_order_acquire) != nullptr;
    }

    Node const* walker() const noexcept { return &walker_; }
    IgcMutex_Static__& headLock() noexcept { return headLock_; }

    // The head lock held. Waits out an append half linked in front.
    T* L_take() noexcept { return L_take_<true>(); }
    // The head lock held. Null also while an append is half linked in
    // front of the oldest element: its producer has not yet returned, and
    // whatever it announces once linked brings the caller back.
    T* L_tryTake() noexcept { return L_take_<false>(); }

private:
    // first..last linked among themselves; one swap of the tail queues them.
    void link_(Node* first, Node* last) noexcept
    {
        last->next_.store(Node::LastMark_(), std::memory_order_relaxed);
        Node* const prev = tail_.exchange(last, std::memory_order_acq_rel);
        prev->next_.store(first, std::memory_order_release);
    }

    template <bool Wait>
    T* L_take_() noexcept
    {
        for (;;) {
            Node* const h = head_.load(std::memory_order_relaxed);
            Node* n = h->next_.load(std::memory_order_acquire);
            if (n == Node::LastMark_()) {
                // Only the walker is left, unless a producer swapped the
                // tail past it and has yet to link it.
                if (tail_.load(std::memory_order_acquire) == h)
                    return nullptr;
                if constexpr (!Wait)
                    return nullptr;
                n = waitLinked_(h);
            }
            head_.store(n, std::memory_order_release);
            h->next_.store(nullptr, std::memory_order_release);
            if (h != &walker_)
                return static_cast<T*>(h);
            link_(h, h);
        }
    }

    // The producer is between its two steps; rarely more than a few
    // instructions, unless the system took its processor.
    static Node* waitLinked_(Node const* h) noexcept
    {
        for (int i = 0;; ++i) {
            Node* const n = h->next_.load(std::memory_order_acquire);
            if (n != Node::LastMark_())
                return n;
            IgcSpinWait(i);
        }
    }

    // Each end on a cache line of its own: producers and consumers touch
    // different words.
    alignas(64) IgcMutex_Static__ headLock_;  // "IgcFifo.headLock"
    std::atomic<Node*> head_{nullptr};
    alignas(64) std::atomic<Node*> tail_{nullptr};
    alignas(64) IgcFifoWalker_<T, D> walker_;
};
