/*
 * Checks a counted holder that carries a pointer, a length and a read-only flag for bytes it does
 * not copy, and that keeps up to two owners of those bytes alive through their counts. The helper
 * owners write their end into a shared event list, so a test can compare what ended and in which
 * order. The tests go through construction, re-initialisation, creation through a proxy, an owner
 * that is already being destroyed, and a heap buffer as owner.
 */
#include "Igc/IgcPayloadHolder.h"

#include "Igc/IgcBufBase.h"
#include "Igc/IgcHeap.h"
#include "Igc/IgcResourceAccounting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// Borrows the event list, so the list must outlive the object; the tests declare it before the
// owners and the holders.
struct OneCount : IgcRefCount {
    OneCount(Events* e, char const* n) : events(e), name(n) {}
    ~OneCount() override { events->push_back(std::string(name) + " deleted"); }
    Events* events;
    char const* name;
};

// An owner whose end has two stages: destroy() is logged when the last hard reference goes, the
// destructor when the memory goes.
struct TwoCount : IgcRefCount2 {
    TwoCount(Events* e, char const* n) : events(e), name(n) {}
    ~TwoCount() override { events->push_back(std::string(name) + " deleted"); }
    void destroy() override
    {
        // Logged before the hook runs, so whatever the hook ends is listed after this entry.
        events->push_back(std::string(name) + " destroyed");
        if (onDestroy)
            onDestroy(this);
    }
    Events* events;
    char const* name;
    // May stay empty; calling an empty std::function would throw, hence the test before the call.
    std::function<void(TwoCount*)> onDestroy;
};

// Eight bytes with the terminator; the tests pass 7 to leave it out.
unsigned char Bytes[] = "payload";

TEST(IgcPayloadHolder, KeepsItsOwnersAliveAndLetsTheTwoCountOwnerGoFirst)
{
    // Owners held elsewhere too, and owners that only the holder takes.
    for (bool heldElsewhere : {true, false}) {
        SCOPED_TRACE(heldElsewhere ? "held elsewhere" : "floating");
        Events events;
        auto* one = new OneCount(&events, "one");
        auto* two = new TwoCount(&events, "two");
        IgcSmartPointer<OneCount> onePtr;
        IgcSmartPointer<TwoCount> twoPtr;
        if (heldElsewhere) {
            onePtr = one;
            twoPtr = two;
        }
        // Floating owners get their first count here and end up at 1; owners held elsewhere go
        // from 1 to 2.
        IgcSmartPointer<IgcPayloadHolder_> holder(new IgcPayloadHolder_(true, one, two, Bytes, 7));
        int const base = heldElsewhere ? 1 : 0;
        EXPECT_EQ(one->refCount(), base + 1);
        EXPECT_EQ(two->hardCount(), base + 1);
        EXPECT_EQ(holder->owner(), one);
        EXPECT_EQ(holder->owner2(), two);
        EXPECT_EQ(holder->data(), Bytes);
        EXPECT_EQ(holder->len(), 7);
        EXPECT_TRUE(holder->isReadOnly());

        // In the floating case both pointers are null and these resets change nothing. Otherwise
        // the counts fall from 2 to 1 and the holder alone keeps the owners.
        onePtr.reset();
        twoPtr.reset();
        EXPECT_TRUE(events.empty());
        holder.reset();
        EXPECT_EQ(events, (Events{"two destroyed", "two deleted", "one deleted"}));
    }
}

TEST(IgcPayloadHolder, InitKeepsTheSameOwnersUntouchedAndSwapsOthers)
{
    Events events;
    auto* one = new OneCount(&events, "one");
    auto* two = new TwoCount(&events, "two");
    // The holder is the owners' only holder: a release and retake would end them.
    IgcSmartPointer<IgcPayloadHolder_> holder(new IgcPayloadHolder_(false, one, two, Bytes, 7));
    // Same owners, new bytes, length and flag. The counts must come out as they were, with no end
    // logged on the way.
    holder->init_(true, one, two, Bytes + 1, 3);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(one->refCount(), 1);
    EXPECT_EQ(two->hardCount(), 1);
    EXPECT_EQ(two->softCount(), 0);
    EXPECT_TRUE(holder->isReadOnly());
    EXPECT_EQ(holder->data(), Bytes + 1);
    EXPECT_EQ(holder->len(), 3);

    // Replaces flag, bytes and length and leaves the owners in place; the length set next
    // overrides the 2 given here.
    holder->initNoRefCount_(false, Bytes, 2);
    holder->len(5);
    EXPECT_FALSE(holder->isReadOnly());
    EXPECT_EQ(holder->data(), Bytes);
    EXPECT_EQ(holder->len(), 5);
    EXPECT_EQ(holder->owner(), one);
    EXPECT_EQ(holder->owner2(), two);

    auto* one2 = new OneCount(&events, "one2");
    auto* two2 = new TwoCount(&events, "two2");
    holder->init_(false, one2, two2, Bytes, 7);
    // On a swap the one-count owner goes first, the reverse of the order when the holder itself
    // ends.
    EXPECT_EQ(events, (Events{"one deleted", "two destroyed", "two deleted"}));
    EXPECT_EQ(one2->refCount(), 1);
    EXPECT_EQ(two2->hardCount(), 1);

    events.clear();
    holder->init_(false, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(events, (Events{"one2 deleted", "two2 destroyed", "two2 deleted"}));
    EXPECT_EQ(holder->owner(), nullptr);
    EXPECT_EQ(holder->owner2(), nullptr);
}

TEST(IgcPayloadHolder, TwoCountOwnerBeingDestroyedIsNotHeld)
{
    Events events;
    auto* dying = new TwoCount(&events, "dying");
    IgcRefCount2Proxy const proxy(dying);
    bool checked = false;
    dying->onDestroy = [&](TwoCount* self) {
        // The counts inside destroy() are the baseline: a failed take, or a release of something
        // not held, would show as a difference below.
        int32_t const hard = self->hardCount(), soft = self->softCount();
        // The holder is still made, but without an owner, as an object in its destruction gives
        // out no new hard reference.
        IgcSmartPointer<IgcPayloadHolder_> made = IgcPayloadHolder_::Create(&proxy, Bytes, 7);
        EXPECT_EQ(made->owner2(), nullptr);

        // A holder that held another owner lets it go and takes none.
        auto* other = new TwoCount(&events, "other");
        IgcSmartPointer<IgcPayloadHolder_> reset(new IgcPayloadHolder_(false, nullptr, other, Bytes, 7));
        reset->init_(false, nullptr, self, Bytes, 7);
        EXPECT_EQ(reset->owner2(), nullptr);

        made.reset();
        reset.reset();
        EXPECT_EQ(self->hardCount(), hard);
        EXPECT_EQ(self->softCount(), soft);
        checked = true;
    };
    // The temporary takes the floating object and lets it go at once, so the hook runs within this
    // statement.
    IgcSmartPointer<TwoCount>(dying).reset();
    // Without this flag the test would pass even if the hook had not run.
    EXPECT_TRUE(checked);
    EXPECT_EQ(events, (Events{"dying destroyed", "other destroyed", "other deleted", "dying deleted"}));
}

TEST(IgcPayloadHolder, CreateMarksConstantBytesReadOnly)
{
    Events events;
    auto* owner = new TwoCount(&events, "owner");
    // The proxy adds no count of its own: the owner is deleted below while the proxy is still in
    // scope.
    IgcRefCount2Proxy const proxy(owner);
    unsigned char writable[4] = {1, 2, 3, 4};
    // The same address as writable; just the pointer's type differs, and that alone decides the
    // flag.
    unsigned char const* constant = writable;

    IgcSmartPointer<IgcPayloadHolder_> w = IgcPayloadHolder_::Create(&proxy, writable, 4);
    IgcSmartPointer<IgcPayloadHolder_> c = IgcPayloadHolder_::Create(&proxy, constant, 3);
    EXPECT_FALSE(w->isReadOnly());
    EXPECT_TRUE(c->isReadOnly());
    for (auto const* h : {w.get(), c.get()}) {
        EXPECT_EQ(h->owner2(), owner);
        EXPECT_EQ(h->owner(), nullptr);
        EXPECT_EQ(h->data(), writable);
        EXPECT_EQ(h->refCount(), 1);
    }
    EXPECT_EQ(owner->hardCount(), 2);
    EXPECT_EQ(c->len(), 3);

    IgcSmartPointer<IgcPayloadHolder_> unowned = IgcPayloadHolder_::Create(nullptr, writable, 4);
    EXPECT_EQ(unowned->owner2(), nullptr);
    w.reset();
    c.reset();
    EXPECT_EQ(events, (Events{"owner destroyed", "owner deleted"}));
}

TEST(IgcPayloadHolder, BytesOfABufferOutliveTheBuffersLastPointer)
{
    // One allocation before the baseline is read, so anything the first use of the heap leaves
    // counted is not taken for a leak.
    IgcHeap::Free(IgcHeap::Alloc(8, false));
    int32_t const before = IgcResourceAccounting::HeapObjects_.load();
    IgcSmartPointer<IgcPayloadHolder_> holder;
    {
        IgcBufSpec spec(5, 8);
        IgcSmartPointer<IgcBufBase> b(new (spec) IgcBufBase(spec));
        std::copy(Bytes, Bytes + 5, b->buf());
        b->freeze();
        // The holder takes the buffer as its one-count owner before b leaves the scope, so b's
        // release is not the last one.
        holder = new IgcPayloadHolder_(true, b.get(), nullptr, b->bufConst(), b->bytes());
    }
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(holder->data()), holder->len()), "paylo");
    EXPECT_EQ(IgcResourceAccounting::HeapObjects_.load(), before + 1);
    holder.reset();
    EXPECT_EQ(IgcResourceAccounting::HeapObjects_.load(), before);
}

}  // namespace
