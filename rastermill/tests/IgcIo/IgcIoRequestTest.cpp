/*
 * Checks the life of an I/O request through its public calls: priority, cancelling, completion,
 * receivers, buffer and self-held references. The receiver double records the state it sees at
 * each notification, and the device double takes the priority changes forwarded to it. Requests
 * live in smart pointers while receivers are plain stack objects, so a receiver is declared before
 * its request and outlives it. That order matters because destroying an unfinished request also
 * notifies.
 */
#include "IgcIo/IgcIoRequest.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcIoDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records what it hears; optionally throws from its notification.
class TestReceiver : public IgcIoReceiver {
public:
    explicit TestReceiver(std::string name = "", std::vector<std::string>* order = nullptr)
        : name_(std::move(name)), order_(order) {}
    void notifyDone_(IgcIoRequest* request) override
    {
        // The state is read during the call and recorded before the throw, so a faulting receiver
        // still shows up in states and order.
        states.push_back(request->state());
        if (order_)
            order_->push_back(name_);
        if (throws)
            IgcThrow(new IgcEx_LogicError("receiver fault", IGC_WHERE));
    }
    // Grabs and drops only count; nothing is freed at zero, which is what lets receivers live on
    // the stack.
    void ioReceiverGrab_() override { ++grabs; }
    void ioReceiverDrop_() override { ++drops; }

    std::vector<int> states;
    int grabs = 0;
    int drops = 0;
    bool throws = false;

private:
    std::string name_;
    std::vector<std::string>* order_;
};

// A device that only counts the priority changes it is asked for.
class CountingDevice : public IgcIoDevice {
public:
    void destroy() override {}
    int fileId() const override { return -1; }
    void priority(IgcIoRequest* request, IgcPri pri) override
    {
        ++priorityCalls;
        // Stores the value as well as counting the call, so the request reads back the new
        // priority and a repeat of it is seen as no change.
        request->priority_L(pri);
    }
    void queue(IgcIoRequest*) override {}
    void issue(IgcIoRequest*) override {}
    void issuePendingRequest() override {}
    void processCompletion(IgcIoRequest*, int) override {}

    int priorityCalls = 0;
};

// Converts to fixed point with 28 fraction bits: 1.75 becomes 469762048. An int32_t leaves room
// for values from -8 up to but not including 8.
IgcPri Pri(double value)
{
    return IgcPri::Raw(static_cast<int32_t>(value * (1 << 28)));
}

TEST(IgcIoRequest, NewRequestIsRankTwoAndHalfOfNoTypeAndCreated)
{
    IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
    EXPECT_EQ(5 << 27, r->priority().raw());  // 2.5 in 28 fraction bits
    EXPECT_EQ(2, r->requestType());
    EXPECT_FALSE(r->isRead());
    EXPECT_FALSE(r->isWrite());
    EXPECT_EQ(0, r->state());
    EXPECT_EQ(0, r->sortKey());
    EXPECT_EQ(0, r->offset());
    EXPECT_EQ(nullptr, r->device());
    EXPECT_FALSE(r->test_hasReceiver());
}

TEST(IgcIoRequest, SamePriorityAgainCallsNoDevice)
{
    IgcSmartPointer<CountingDevice> d(new CountingDevice);
    IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
    r->device(d.get());
    // A new request already has 2.5, so this is a repeat and the device hears nothing.
    r->priority(Pri(2.5));
    EXPECT_EQ(0, d->priorityCalls);
    r->priority(Pri(3.25));
    EXPECT_EQ(1, d->priorityCalls);
    EXPECT_EQ(Pri(3.25), r->priority());
    r->priority(Pri(3.25));
    EXPECT_EQ(1, d->priorityCalls);
    // The device is detached first, so the request is destroyed without one.
    r->device(nullptr);
}

TEST(IgcIoRequest, PriorityWithoutDeviceIsStored)
{
    IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
    r->priority(Pri(1.75));
    EXPECT_EQ(Pri(1.75), r->priority());
}

TEST(IgcIoRequest, CancelTurnsEachStateIntoItsCancelledForm)
{
    struct Row {
        IgcIoRequest::IoReqState from;
        IgcIoRequest::IoReqState to;
    };
    // The first five rows change state, and both completed forms lead to the same cancelled one.
    // The other five map to themselves, so a second cancel changes nothing.
    Row const rows[] = {
        {IgcIoRequest::Created, IgcIoRequest::Canceled},
        {IgcIoRequest::Pending, IgcIoRequest::CanceledPending},
        {IgcIoRequest::Issued, IgcIoRequest::CanceledIssued},
        {IgcIoRequest::CompletedSuccess, IgcIoRequest::CanceledCompleted},
        {IgcIoRequest::CompletedFailure, IgcIoRequest::CanceledCompleted},
        {IgcIoRequest::Unused, IgcIoRequest::Unused},
        {IgcIoRequest::Canceled, IgcIoRequest::Canceled},
        {IgcIoRequest::CanceledPending, IgcIoRequest::CanceledPending},
        {IgcIoRequest::CanceledIssued, IgcIoRequest::CanceledIssued},
        {IgcIoRequest::CanceledCompleted, IgcIoRequest::CanceledCompleted},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.from);
        IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
        r->state(row.from);
        r->cancel();
        EXPECT_EQ(row.to, r->state());
        r->cancel();
        EXPECT_EQ(row.to, r->state());
        r->notifyDone();  // finished, so destruction does not change it
    }
}

TEST(IgcIoRequest, NotifyDoneReportsTheFinalStateOnce)
{
    struct Row {
        IgcIoRequest::IoReqState from;
        int told;
    };
    // The number told is the state as seen inside the notification. Pending and CompletedFailure
    // both end as 4, which a request destroyed while new reports too.
    Row const rows[] = {
        {IgcIoRequest::Created, 5},
        {IgcIoRequest::Pending, 4},
        {IgcIoRequest::Issued, 3},
        {IgcIoRequest::CanceledIssued, 8},
        {IgcIoRequest::CompletedFailure, 4},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.from);
        TestReceiver rec;
        IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
        r->addReceiver(&rec);
        r->state(row.from);
        r->notifyDone();
        // The first call releases the receiver, so the second finds nobody to tell.
        r->notifyDone();
        EXPECT_EQ(std::vector<int>{row.told}, rec.states);
        EXPECT_EQ(1, rec.grabs);
        EXPECT_EQ(1, rec.drops);
        EXPECT_FALSE(r->test_hasReceiver());
        // Dropping the last reference destroys the request; as it is already finished, it must not
        // notify again.
        r = nullptr;
        EXPECT_EQ(1u, rec.states.size());
    }
}

TEST(IgcIoRequest, ReceiversAreToldFromTheLastSlotDown)
{
    std::vector<std::string> order;
    TestReceiver a("a", &order), b("b", &order), c("c", &order);
    IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
    r->addReceiver(&a);
    r->addReceiver(&b);
    r->addReceiver(&c);
    r->notifyDone();
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), order);
}

TEST(IgcIoRequest, AThrowingReceiverStillDropsAndTheEarlierSlotsAreTold)
{
    std::vector<std::string> order;
    TestReceiver a("a", &order), b("b", &order);
    // b sits in the last slot and is told first, so its fault comes while a is still waiting to
    // hear.
    b.throws = true;
    IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
    r->addReceiver(&a);
    r->addReceiver(&b);
    EXPECT_NO_THROW(r->notifyDone());
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), order);
    EXPECT_EQ(1, b.drops);
    EXPECT_EQ(1, a.drops);
}

TEST(IgcIoRequest, ARequestDroppedWhileNewTellsItsReceiverFailed)
{
    TestReceiver rec;
    {
        // The only reference ends with the inner scope, so destruction does the notifying. It
        // reports 4, whereas an explicit notifyDone from Created reports 5.
        IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
        r->addReceiver(&rec);
    }
    EXPECT_EQ(std::vector<int>{4}, rec.states);
    EXPECT_EQ(1, rec.drops);
}

TEST(IgcIoRequest, FirstBufAllocatesTheLengthOnce)
{
    IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
    r->length(1000);
    unsigned char* const p = r->buf();
    ASSERT_NE(nullptr, p);
    std::memset(p, 0xA5, 1000);  // the sanitizer checks the whole length is ours
    EXPECT_EQ(p, r->buf());
    EXPECT_EQ(p, r->bufConst());
    EXPECT_EQ(1000, r->length());
}

TEST(IgcIoRequest, AFourthReceiverIsRefusedAndTheThreeStay)
{
    TestReceiver a, b, c, d;
    IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
    r->addReceiver(&a);
    r->addReceiver(&b);
    r->addReceiver(&c);
    // Holds the exception past the catch block. It stays null if nothing is raised, and the ASSERT
    // then ends the test before raised is dereferenced.
    IgcSmartPointerConst<IgcException> raised;
    try {
        r->addReceiver(&d);
    } catch (IgcException* e) {
        raised = IgcAdopt(e);
    }
    ASSERT_TRUE(raised);
    EXPECT_NE(nullptr, dynamic_cast<IgcEx_LogicError const*>(raised.get()));
    EXPECT_STREQ("Internal Logic Error: too many receivers for IgcIoRequest", raised->what());
    EXPECT_TRUE(r->test_hasReceiver(&a));
    EXPECT_TRUE(r->test_hasReceiver(&b));
    EXPECT_TRUE(r->test_hasReceiver(&c));
    EXPECT_FALSE(r->test_hasReceiver(&d));
    // The refusal must come before the grab, or d would keep a grab that no slot ever drops.
    EXPECT_EQ(0, d.grabs);
    r->notifyDone();
    EXPECT_TRUE(d.states.empty());
}

TEST(IgcIoRequest, SelfGrabsKeepTheRequestUntilAllAreDropped)
{
    TestReceiver rec;
    IgcIoRequest* raw;
    {
        IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
        r->addReceiver(&rec);
        // A plain pointer that owns nothing: after the scope ends, only the two self grabs keep
        // the request alive.
        raw = r.get();
        raw->selfGrab();
        raw->selfGrab();
    }
    EXPECT_TRUE(rec.states.empty());
    EXPECT_EQ(2, raw->selfGrabs());
    // Both self grabs go at once and the request is destroyed, so raw must not be used after this
    // line.
    raw->selfDropAll();
    EXPECT_EQ(std::vector<int>{4}, rec.states);
}

}  // namespace
