#pragma once
// Announcements: an object that can announce derives from IgcSender, a
// listener implements IgcReceiver, an announcement derives from IgcMessage.
// Sending copies the receiver list under the list lock and delivers to the
// copy under the delivery lock, so receivers may attach and detach (even
// from inside a delivery) while messages are sent.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"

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

struct IgcSender_MutexPair_ {
    IgcMutexNestable_Static list_;      // the receiver list
    IgcMutexNestable_Static delivery_;  // serialises deliveries
};

class IgcSender : public IgcReceiverList {
public:
    using MutexPairMulti = IgcMulti_Static<IgcSender_MutexPair_, 16>;
    // Shared by all senders; both locks of a pair are nestable, so a receiver
    // may attach, detach or send again from inside a delivery.
    static MutexPairMulti MutexPairMulti_Static;

    IgcSender() noexcept : pair_(&MutexPairMulti_Static.getOne()) {}
    IgcSender(IgcSender const&) = delete;
    IgcSender& operator=(IgcSender const&) = delete;

    // By default add() and remove().
    virtual void attachReceiver(IgcReceiver* r);
    virtual void detachReceiver(IgcReceiver* r);
    virtual ~IgcSender();

    // The list operations, each under the list lock.
    void add(IgcReceiver* r);
    void remove(IgcReceiver* r);
    bool test_includes(IgcReceiver* r) const;
    int32_t receiverCount() const;

    // Delivers `msg` to every receiver attached when the send began, newest
    // first; true when there was at least one. A failure thrown by a receiver
    // leaves send and the remaining receivers go without the message.
    bool send(IgcMessage const& msg);

    IgcSender_MutexPair_& mutexPair() const noexcept { return *pair_; }

private:
    IgcSender_MutexPair_* pair_;
};
