#pragma once
// Announcements: an object that can announce derives from IgcSender, a
// listener implements IgcReceiver, an announcement derives from IgcMessage.
// Sending copies the receiver list under the list lock and delivers to the
// copy holding no lock, so receivers may attach, detach and send again (even
// from inside a delivery, and on other senders) while messages are sent.
// Deliveries of one sender still take turns, in the order the sends began,
// and no call of a receiver begins once its detach returned (awaitCalls
// waits for one already under way).

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

class IgcSender;

class IgcMessage {
public:
    IgcMessage() noexcept = default;
    virtual ~IgcMessage() = default;

    // The sender that delivered the message; null until it is first sent.
    IgcSender* sender() const noexcept { return sender_; }

private:
    friend class IgcSender;
    // A message is sent by the thread that owns it; send() stamps it.
    mutable IgcSender* sender_ = nullptr;
};

class IgcReceiver {
public:
    // Does not detach the receiver: owners detach it from every sender first.
    virtual ~IgcReceiver() = default;
    virtual void receive(IgcMessage const& msg) = 0;
};

class IgcReceiverHanger;
struct IgcReceiverHanger__d {};
struct IgcReceiverHanger__d_cmp {
    int operator()(IgcDqNode<IgcReceiverHanger, IgcReceiverHanger__d_cmp, IgcReceiverHanger__d> const&,
                   IgcDqNode<IgcReceiverHanger, IgcReceiverHanger__d_cmp, IgcReceiverHanger__d> const&) const
    {
        return 0;
    }
};

// One list entry: a receiver and how many times it is attached (1 or more).
class IgcReceiverHanger
    : public IgcDqNode<IgcReceiverHanger, IgcReceiverHanger__d_cmp, IgcReceiverHanger__d> {
public:
    explicit IgcReceiverHanger(IgcReceiver* r) noexcept : receiver_(r) {}
    ~IgcReceiverHanger() override {}

    IgcReceiver* receiver() const noexcept { return receiver_; }
    int32_t attachCount() const noexcept { return count_; }

    IGC_ALLOC_POOL_DECLARE

private:
    friend class IgcReceiverList;
    IgcReceiver* receiver_;
    int32_t count_ = 1;
};

// The counted list of attached receivers, newest first. Callers hold the
// list lock of the owning sender.
class IgcReceiverList {
public:
    // Entries a send copies into its frame; longer lists are copied to the heap.
    static constexpr int LocalMax = 1000;

    IgcReceiverList() noexcept = default;
    // Deletes every entry; the receivers are not touched.
    ~IgcReceiverList();
    IgcReceiverList(IgcReceiverList const&) = delete;
    IgcReceiverList& operator=(IgcReceiverList const&) = delete;

    void add(IgcReceiver* r);
    // A receiver without an entry is ignored.
    void remove(IgcReceiver* r);
    bool test_includes(IgcReceiver* r) const;
    // Copies at most LocalMax receivers, in list order, into `out`; when fewer
    // are copied, the one after the last is set to null.
    void getLocal(IgcReceiver** out) const;
    // Copies up to `max` receivers in list order; returns how many.
    int copyTo(IgcReceiver** out, int max) const;
    int32_t count() const noexcept { return count_; }

private:
    using Queue = IgcDq<IgcReceiverHanger, IgcReceiverHanger__d_cmp, IgcReceiverHanger__d>;
    IgcReceiverHanger* find(IgcReceiver* r) const;

    mutable Queue queue_;
    int32_t count_ = 0;
};

// Both are held only for short steps, never across a receiver's call: a
// receiver may send on another sender that drew the same pair.
struct IgcSender_MutexPair_ {
    IgcMutexNestable_Static list_;      // the receiver list
    IgcMutexNestable_Static delivery_;  // the senders' delivery turns
};

class IgcSender : public IgcReceiverList {
public:
    using MutexPairMulti = IgcMulti_Static<IgcSender_MutexPair_, 16>;
    // Shared by all senders; both locks of a pair are nestable, and neither is
    // held while a receiver runs.
    static MutexPairMulti MutexPairMulti_Static;

    IgcSender() noexcept : pair_(&MutexPairMulti_Static.getOne()) {}
    IgcSender(IgcSender const&) = delete;
    IgcSender& operator=(IgcSender const&) = delete;

    // By default add() and remove().
    virtual void attachReceiver(IgcReceiver* r);
    virtual void detachReceiver(IgcReceiver* r);
    // Waits for the deliveries of other threads on this sender to end. Made
    // inside this sender's own delivery (a receiver lets it go), it lets
    // sends of other threads waiting for their turn return false, and the
    // delivery under way stops after that receiver, touching nothing of the
    // sender again.
    virtual ~IgcSender();

    // The list operations, each under the list lock. Once remove() returns,
    // no call of the receiver begins on this sender; a call that another
    // thread's delivery began before may still be running, and remove()
    // never waits for it (that call may be waiting on the detaching thread).
    // A remove made inside this sender's delivery on the same thread: that
    // delivery skips the receiver from then on.
    void add(IgcReceiver* r);
    void remove(IgcReceiver* r);
    // For an owner about to destroy a detached receiver: waits until no call
    // of it is under way in another thread's delivery on this sender (never
    // for other receivers' calls, nor for the caller's own delivery). Returns
    // at once while `r` is still attached. Not for a thread that such a call
    // may be waiting on.
    void awaitCalls(IgcReceiver* r);
    // detachReceiver(r), then awaitCalls(r).
    void detachAndAwait(IgcReceiver* r);
    bool test_includes(IgcReceiver* r) const;
    int32_t receiverCount() const;
    // Threads asleep in a send or in awaitCalls, waiting for their turn.
    int32_t test_waiters() const;

    // Delivers `msg` to every receiver attached when the send began and not
    // detached since, newest first; true when there was at least one. Sends
    // from several threads take turns in the order they began; a send made
    // inside this sender's delivery on the same thread delivers at once. A
    // failure thrown by a receiver leaves send and the remaining receivers
    // go without the message.
    bool send(IgcMessage const& msg);

    IgcSender_MutexPair_& mutexPair() const noexcept { return *pair_; }

private:
    struct TurnWaiter_;
    struct Frame_;
    // Called holding the delivery lock: waits until `done()` holds, giving the
    // lock up while it sleeps; false (the sender untouched) when the sender
    // was destroyed meanwhile.
    template <class Done>
    bool waitTurn_(IgcLocker<IgcMutex_Static__>& delivery, Done done);
    void wakeAll_() noexcept;
    bool calling_(IgcReceiver* r) const noexcept;
    void endTurn_() noexcept;
    // Drops from all[from, n) the receivers no longer attached; returns the new n.
    int dropDetached_(IgcReceiver** all, int from, int n) const;

    IgcSender_MutexPair_* pair_;
    // The delivery turn, under the delivery lock. A send takes a ticket; the
    // ticket `serving_` delivers, on thread `turnOwner_` (0 before it began),
    // nested `turnDepth_` deep.
    uint64_t nextTicket_ = 0;
    uint64_t serving_ = 0;
    pthread_t turnOwner_ = 0;
    int turnDepth_ = 0;
    TurnWaiter_* waiters_ = nullptr;
    // The deliveries of the turn owner, innermost first, each with the
    // receiver it is calling (null between calls); under the delivery lock.
    Frame_* frames_ = nullptr;
    // Owners in awaitCalls, waiting for a call of their receiver to end.
    int removeWaiters_ = 0;
    // Counts removals (under the list lock); a delivery that sees it change
    // drops the receivers detached meanwhile from its copy.
    std::atomic<uint32_t> removals_{0};
};
