// The file device's queues, driven through a device whose issue only
// records: each test completes requests itself, the way a post thread does,
// so the order of issue is seen one step at a time.

#include "IgcIo/IgcIoDeviceFile.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcIoException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Locker = IgcLocker<IgcMutex_Static__>;

struct Issued {
    std::string device;
    unsigned int offset;
};
// One log for all devices, so that the order of issue between devices can be seen as well as the
// order within one.
std::vector<Issued> IssueLog;

class TestDevice : public IgcIoDeviceFile {
public:
    explicit TestDevice(std::string name) : name_(std::move(name)) {}
    int fileId() const override { return 0; }
    // Logs the request and leaves it outstanding: its slot stays taken until the test calls
    // Complete. A request that fails here is not logged.
    void issue(IgcIoRequest* request) override
    {
        if (failWith) {
            IgcException* e = failWith;
            // Cleared before the throw, so one setting fails one issue and the next request goes
            // out normally.
            failWith = nullptr;
            throw e;
        }
        // The sort key is a signed int; the cast back to unsigned restores offsets of 0x80000000
        // and above.
        IssueLog.push_back({name_, static_cast<unsigned int>(request->sortKey())});
    }
    // Ignores the byte count and finishes the request directly, which is how its receivers come to
    // be told.
    void processCompletion(IgcIoRequest* request, int) override { request->notifyDone(); }

    IgcException* failWith = nullptr;

private:
    std::string name_;
};

// Keeps each state it is told, in order, so comparing with a one-element vector proves both the
// value and that it was told once.
class TestReceiver : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest* request) override { states.push_back(request->state()); }
    // Grab and drop do nothing because the tests keep their receivers on the stack; a receiver
    // must therefore outlive its use by the request.
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override {}
    std::vector<int> states;
};

// Converts to fixed point with 28 fraction bits: 2.5 becomes 2.5 * 268435456 = 671088640. An
// int32_t holds values from -8 up to just under 8 in this form, so the 7.0 used below still fits.
IgcPri Pri(double value)
{
    return IgcPri::Raw(static_cast<int32_t>(value * (1 << 28)));
}

class IgcIoDeviceFileTest : public ::testing::Test {
protected:
    // The log is a global and would otherwise carry entries over from the previous test.
    void SetUp() override { IssueLog.clear(); }

    IgcSmartPointer<TestDevice> device(std::string const& name)
    {
        return IgcSmartPointer<TestDevice>(new TestDevice(name));
    }

    // Queues a request on the device, as the open file's asynchronous read does.
    IgcSmartPointer<IgcFileRequest> queue(TestDevice* d, unsigned int offset, double pri,
                                          TestReceiver* rec = nullptr)
    {
        IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
        r->priority(Pri(pri));
        r->length(16);
        r->offset(offset);
        if (rec)
            r->addReceiver(rec);
        // Device, type and sort key are set before the queue call, which may issue the request at
        // once on this thread.
        r->device(d);
        r->requestType(IgcIoRequest::Read);
        r->sortKey(static_cast<int>(offset));
        // If an issue failure is thrown out of this call, r is released during unwinding and the
        // caller never receives the request.
        d->queue(r.get());
        return r;
    }

    // What a post thread does once the transfer is over.
    static void Complete(IgcIoRequest* r)
    {
        // Null once cancelAll has cleared the request's device. Otherwise the soft reference keeps
        // d usable to the end of this function, where it is given back.
        IgcIoDevice* const d = r->deviceSoftGrab();
        bool live = false;
        if (d) {
            // The device lock is taken before the request lock.
            Locker dev(d->deviceLock());
            Locker req(r->requestLock());
            r->remove();
            // Read again under both locks, because the device may have been cleared between the
            // soft grab and here.
            live = r->device() != nullptr;
        }
        // Runs after the locks are released, since it calls out to the receivers. A request that
        // has lost its device skips it and is not told a second time.
        if (live)
            d->processCompletion(r, r->length());
        // Called even without a device, so a waiting request of another device can still take the
        // free slot.
        r->issueNext();
        // Comes last of the calls on r, because dropping the self references may free a request
        // that nobody else holds.
        r->selfDropAll();
        if (d)
            d->delSoftRef();
    }

    // Four requests that take every issued slot.
    void fillSlots(TestDevice* d)
    {
        // The offsets start at 1000000, which keeps the blockers apart from the small offsets the
        // tests use.
        for (unsigned int i = 0; i < 4; ++i)
            blockers_.push_back(queue(d, 1000000 + i, 2.5));
        ASSERT_EQ(4, IgcIoDeviceFile::L_CurrentIssued_());
        // Drops the blockers' own entries, so the log then shows just what the test causes to be
        // issued.
        IssueLog.clear();
    }

    // Holds references to the blockers, so a test can complete them one by one through their
    // index.
    std::vector<IgcSmartPointer<IgcFileRequest>> blockers_;
};

// Joins device name and offset, so device "a" with offset 7 reads "a7".
std::vector<std::string> Names(std::vector<Issued> const& log)
{
    std::vector<std::string> out;
    for (Issued const& i : log)
        out.push_back(i.device + std::to_string(i.offset));
    return out;
}

TEST_F(IgcIoDeviceFileTest, AFifthRequestWaitsAndACompletionIssuesIt)
{
    auto a = device("a");
    fillSlots(a.get());
    auto fifth = queue(a.get(), 7, 0.5);
    EXPECT_TRUE(IssueLog.empty());
    EXPECT_EQ(IgcIoRequest::Pending, fifth->state());
    // The rank is the whole part of the priority, so 0.5 falls in rank 0. With nothing pending the
    // answer is -1.
    EXPECT_EQ(0, IgcIoDeviceFile::HighestRankDevice());
    Complete(blockers_[2].get());
    EXPECT_EQ(IgcIoRequest::CompletedSuccess, blockers_[2]->state());
    EXPECT_EQ(std::vector<std::string>{"a7"}, Names(IssueLog));
    EXPECT_EQ(IgcIoRequest::Issued, fifth->state());
    // Still four: the completion freed one slot and the fifth request took it.
    EXPECT_EQ(4, IgcIoDeviceFile::L_CurrentIssued_());
    EXPECT_EQ(-1, IgcIoDeviceFile::HighestRankDevice());
    // The issued count is static and outlives the test, so whatever was issued has to be
    // completed, or the next test would start with slots missing.
    for (auto* r : {blockers_[0].get(), blockers_[1].get(), blockers_[3].get(), fifth.get()})
        Complete(r);
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
}

TEST_F(IgcIoDeviceFileTest, RankThenDeviceKeyThenAscendingOffset)
{
    // Device z does nothing but hold the slots, so the requests of a, b and c all start out
    // pending.
    auto a = device("a"), b = device("b"), c = device("c"), z = device("z");
    fillSlots(z.get());
    // a's best priority (2.9) sits on its middle offset; b's only is 2.5.
    auto a400 = queue(a.get(), 400, 2.2);
    // The lowest priority on a but also its lowest offset. Priority chooses the device and offset
    // the order within it, so this one goes out before 300, whose 2.9 got a chosen.
    auto a100 = queue(a.get(), 100, 2.1);
    auto b50 = queue(b.get(), 50, 2.5);
    auto a300 = queue(a.get(), 300, 2.9);
    auto c500 = queue(c.get(), 500, 3.1);
    // c500 at 3.1 lies in rank 3, above everything on a and b in rank 2.
    EXPECT_EQ(3, IgcIoDeviceFile::HighestRankDevice());
    for (int i = 0; i < 4; ++i)
        Complete(blockers_[i].get());
    // One completion issues one request; a's key is recomputed (to 2.2) only
    // once the request that held it (300) has gone, and b then goes first.
    EXPECT_EQ((std::vector<std::string>{"c500", "a100", "a300", "b50"}), Names(IssueLog));
    // Frees the slot for a400, the last one pending.
    Complete(c500.get());
    EXPECT_EQ((std::vector<std::string>{"c500", "a100", "a300", "b50", "a400"}), Names(IssueLog));
    EXPECT_EQ(-1, IgcIoDeviceFile::HighestRankDevice());
    for (auto* r : {a100.get(), a300.get(), b50.get(), a400.get()})
        Complete(r);
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
}

TEST_F(IgcIoDeviceFileTest, OffsetsPastTwoGibibytesKeepTheirPlaceAfterLowerOnes)
{
    auto a = device("a");
    fillSlots(a.get());
    // As a signed int this offset is negative and would sort ahead of 0x10; the order has to be
    // unsigned.
    auto high = queue(a.get(), 0x90000000u, 2.5);
    auto low = queue(a.get(), 0x10u, 2.5);
    Complete(blockers_[0].get());
    Complete(blockers_[1].get());
    EXPECT_EQ((std::vector<std::string>{"a16", "a2415919104"}), Names(IssueLog));
    for (auto* r : {blockers_[2].get(), blockers_[3].get(), low.get(), high.get()})
        Complete(r);
}

// Told while the issuing loop holds the device locks, it queues again on the
// same thread.
class RequeueingReceiver : public IgcIoReceiver {
public:
    RequeueingReceiver(TestDevice* d, IgcSmartPointer<IgcFileRequest> again) : d_(d), again_(std::move(again)) {}
    void notifyDone_(IgcIoRequest* request) override
    {
        states.push_back(request->state());
        // The request was created without a device or sort key, so both are filled in here before
        // it is queued.
        again_->device(d_);
        again_->sortKey(77);
        // Enters the device's queue again while the issuing loop is still running on this thread,
        // so the locks must let their holder in a second time and the loop must cope with a queue
        // that has just changed.
        d_->queue(again_.get());
    }
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override {}
    std::vector<int> states;

private:
    // Not counted; the test's own pointer keeps the device alive.
    TestDevice* d_;
    IgcSmartPointer<IgcFileRequest> again_;
};

TEST_F(IgcIoDeviceFileTest, AReceiverToldOfACancelMayQueueAgain)
{
    auto a = device("a");
    fillSlots(a.get());
    IgcSmartPointer<IgcFileRequest> again = IgcFileRequest::Create();
    RequeueingReceiver rec(a.get(), again);
    auto cancelled = queue(a.get(), 5, 2.5, nullptr);
    // Added by hand because the queue helper takes just a TestReceiver.
    cancelled->addReceiver(&rec);
    cancelled->cancel();
    // The loop meets the cancelled request first, tells its receiver, and then finds the request
    // queued from within that call. It takes the slot in the same pass.
    Complete(blockers_[0].get());
    EXPECT_EQ(std::vector<int>{7}, rec.states);
    EXPECT_EQ(std::vector<std::string>{"a77"}, Names(IssueLog));
    EXPECT_EQ(IgcIoRequest::Issued, again->state());
    for (auto* r : {blockers_[1].get(), blockers_[2].get(), blockers_[3].get(), again.get()})
        Complete(r);
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
}

TEST_F(IgcIoDeviceFileTest, ALimitAboveTheSlotTableIsHeldToFour)
{
    // A static setting, put back to 4 at the end because fillSlots counts on four slots.
    IgcIoDeviceFile::MaxIssuedRequests_ = 6;
    auto a = device("a");
    std::vector<IgcSmartPointer<IgcFileRequest>> reqs;
    for (unsigned int i = 0; i < 6; ++i)
        reqs.push_back(queue(a.get(), i, 2.5));
    EXPECT_EQ(4u, IssueLog.size());
    EXPECT_EQ(4, IgcIoDeviceFile::L_CurrentIssued_());
    // Completing 0 and 1 issues 4 and 5, so those two are already issued when the loop reaches
    // them.
    for (unsigned int i = 0; i < 6; ++i)
        Complete(reqs[i].get());
    EXPECT_EQ(6u, IssueLog.size());
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
    IgcIoDeviceFile::MaxIssuedRequests_ = 4;
}

// A reader that blocks its workers raises the limit to their number; the
// issued table holds at most SlotTableSize, and 0 gives MaxIssuedRequests_
// back its say.
TEST_F(IgcIoDeviceFileTest, MinIssuedRequestsRaisesTheLimitUpToTheTable)
{
    // With MaxIssuedRequests_ at 4, a minimum of 0 or 2 changes nothing, 10 raises the limit to
    // 10, and 100 stops at the table size.
    struct Case {
        int min;
        unsigned int issued;
    } const cases[] = {{0, 4}, {2, 4}, {10, 10}, {100, IgcIoDeviceFile::SlotTableSize}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.min);
        IssueLog.clear();
        IgcIoDeviceFile::MinIssuedRequests(c.min);
        auto a = device("a");
        std::vector<IgcSmartPointer<IgcFileRequest>> reqs;
        // Must be at least SlotTableSize requests, or the last case could not fill the table.
        for (unsigned int i = 0; i < 40; ++i)
            reqs.push_back(queue(a.get(), i, 2.5));
        EXPECT_EQ(c.issued, IssueLog.size());
        EXPECT_EQ(int(c.issued), IgcIoDeviceFile::L_CurrentIssued_());
        // Requests go out in ascending offset, the order of this loop, so each one has been issued
        // by the time it is completed.
        for (auto& r : reqs)
            Complete(r.get());
        EXPECT_EQ(40u, IssueLog.size());
        EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
    }
    // Static as well; a raised minimum would leave fillSlots short of blocking the device in later
    // tests.
    IgcIoDeviceFile::MinIssuedRequests(0);
}

TEST_F(IgcIoDeviceFileTest, PrioritiesOutsideTheRanksAreClamped)
{
    auto a = device("a");
    fillSlots(a.get());
    // -1.0 is filed in rank 0 and the 7.0 below in rank 3, the ends of the range.
    auto low = queue(a.get(), 1, -1.0);
    EXPECT_EQ(0, IgcIoDeviceFile::HighestRankDevice());
    auto high = queue(a.get(), 2, 7.0);
    EXPECT_EQ(3, IgcIoDeviceFile::HighestRankDevice());
    Complete(blockers_[0].get());
    Complete(blockers_[1].get());
    // a2 leads although its offset is higher, because rank is looked at before offset.
    EXPECT_EQ((std::vector<std::string>{"a2", "a1"}), Names(IssueLog));
    for (auto* r : {blockers_[2].get(), blockers_[3].get(), low.get(), high.get()})
        Complete(r);
}

TEST_F(IgcIoDeviceFileTest, ACancelledPendingRequestIsToldSevenAndSkippedInTheSameCall)
{
    auto a = device("a");
    fillSlots(a.get());
    TestReceiver rec;
    auto first = queue(a.get(), 10, 2.5, &rec);
    auto second = queue(a.get(), 20, 2.5);
    // Marks the request and no more: it stays filed, and its receiver hears of it when the issuing
    // loop reaches it.
    first->cancel();
    EXPECT_EQ(IgcIoRequest::CanceledPending, first->state());
    EXPECT_TRUE(rec.states.empty());
    // One completion does both steps: it drops the cancelled request, telling 7, and goes on to
    // a20, so the slot is not left empty.
    Complete(blockers_[0].get());
    EXPECT_EQ(std::vector<int>{7}, rec.states);
    EXPECT_EQ(std::vector<std::string>{"a20"}, Names(IssueLog));
    EXPECT_EQ(4, IgcIoDeviceFile::L_CurrentIssued_());
    // The references a request holds on itself while queued must be gone, or it would never be
    // freed.
    EXPECT_EQ(0, first->selfGrabs());
    for (auto* r : {blockers_[1].get(), blockers_[2].get(), blockers_[3].get(), second.get()})
        Complete(r);
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
}

TEST_F(IgcIoDeviceFileTest, ARequestCancelledBeforeQueueIsNotFiled)
{
    auto a = device("a");
    IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
    r->cancel();
    r->device(a.get());
    // Returns without filing or issuing. The state stays Canceled, not the CanceledPending of a
    // request cancelled while it waits.
    a->queue(r.get());
    EXPECT_TRUE(IssueLog.empty());
    EXPECT_EQ(IgcIoRequest::Canceled, r->state());
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
    EXPECT_EQ(-1, IgcIoDeviceFile::HighestRankDevice());
    EXPECT_EQ(0, r->selfGrabs());
    EXPECT_FALSE(r->isLinked());
}

TEST_F(IgcIoDeviceFileTest, APriorityChangeRefilesOnlyAPendingRequest)
{
    auto a = device("a");
    fillSlots(a.get());
    auto pending = queue(a.get(), 5, 1.5);
    EXPECT_EQ(1, IgcIoDeviceFile::HighestRankDevice());
    // Moves the waiting request from rank 1 to rank 3 without a new queue call.
    pending->priority(Pri(3.5));
    EXPECT_EQ(3, IgcIoDeviceFile::HighestRankDevice());
    EXPECT_EQ(IgcIoRequest::Pending, pending->state());

    // An issued request and a finished one only store the value.
    blockers_[0]->priority(Pri(0.25));
    EXPECT_EQ(Pri(0.25), blockers_[0]->priority());
    EXPECT_EQ(IgcIoRequest::Issued, blockers_[0]->state());
    // Rank 3 is still that of the pending request; had the issued blocker been filed again, it
    // would now be waiting or in the log.
    EXPECT_EQ(3, IgcIoDeviceFile::HighestRankDevice());
    EXPECT_TRUE(IssueLog.empty());

    Complete(blockers_[1].get());
    EXPECT_EQ(std::vector<std::string>{"a5"}, Names(IssueLog));
    EXPECT_EQ(-1, IgcIoDeviceFile::HighestRankDevice());
    // A finished request must not find its way back into a queue, so the highest rank stays at -1.
    blockers_[1]->priority(Pri(3.75));
    EXPECT_EQ(Pri(3.75), blockers_[1]->priority());
    EXPECT_EQ(IgcIoRequest::CompletedSuccess, blockers_[1]->state());
    EXPECT_EQ(-1, IgcIoDeviceFile::HighestRankDevice());
    for (auto* r : {blockers_[0].get(), blockers_[2].get(), blockers_[3].get(), pending.get()})
        Complete(r);
}

TEST_F(IgcIoDeviceFileTest, CancelAllOnAnIdleDeviceChangesNothing)
{
    auto a = device("a"), b = device("b");
    fillSlots(b.get());
    auto other = queue(b.get(), 3, 2.5);
    // Device a has no requests, while b has four issued and one waiting; none of b's may be
    // touched.
    a->cancelAll();
    EXPECT_EQ(4, IgcIoDeviceFile::L_CurrentIssued_());
    EXPECT_EQ(2, IgcIoDeviceFile::HighestRankDevice());
    EXPECT_EQ(IgcIoRequest::Pending, other->state());
    for (auto& r : blockers_)
        EXPECT_EQ(IgcIoRequest::Issued, r->state());
    for (auto* r : {blockers_[0].get(), blockers_[1].get(), blockers_[2].get(), blockers_[3].get(), other.get()})
        Complete(r);
}

TEST_F(IgcIoDeviceFileTest, CancelAllTellsPendingSevenAndIssuedEightAndClearsTheDevice)
{
    auto a = device("a"), b = device("b");
    TestReceiver issuedRec, pendingRec;
    // fillSlots is not used here because a needs one issued request of its own: one from a and
    // three from b make up the four.
    auto issued = queue(a.get(), 1, 2.5, &issuedRec);
    for (unsigned int i = 0; i < 3; ++i)
        blockers_.push_back(queue(b.get(), 100 + i, 2.5));
    auto pending = queue(a.get(), 2, 3.5, &pendingRec);
    auto otherPending = queue(b.get(), 9, 2.5);
    a->cancelAll();
    // Both receivers are told before cancelAll returns; neither waits for a completion.
    EXPECT_EQ(std::vector<int>{7}, pendingRec.states);
    EXPECT_EQ(std::vector<int>{8}, issuedRec.states);
    // The cleared device is what makes the later Complete skip the transfer result.
    EXPECT_EQ(nullptr, issued->device());
    EXPECT_EQ(0, pending->selfGrabs());
    // a's pending request at 3.5 has left the queue, so b's at 2.5 sets the highest rank.
    EXPECT_EQ(2, IgcIoDeviceFile::HighestRankDevice());
    // The cancelled request's slot came back: b's pending one is next.
    EXPECT_EQ(3, IgcIoDeviceFile::L_CurrentIssued_());
    IssueLog.clear();
    Complete(issued.get());  // no device: nothing transferred, the next one issued
    EXPECT_EQ(std::vector<std::string>{"b9"}, Names(IssueLog));
    // Still a single entry: the late completion did not tell the receiver again.
    EXPECT_EQ(std::vector<int>{8}, issuedRec.states);
    for (auto* r : {blockers_[0].get(), blockers_[1].get(), blockers_[2].get(), otherPending.get()})
        Complete(r);
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
}

TEST_F(IgcIoDeviceFileTest, ASwallowedIssueFailureFinishesTheRequestAtOnce)
{
    auto a = device("a");
    TestReceiver rec;
    // An open failure does not leave queue: the call returns normally and the receiver is told 4
    // instead.
    a->failWith = new IgcIoEx_OpenFailure("/x", IGC_WHERE);
    auto r = queue(a.get(), 1, 2.5, &rec);
    EXPECT_EQ(std::vector<int>{4}, rec.states);
    EXPECT_EQ(IgcIoRequest::CompletedFailure, r->state());
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
    EXPECT_EQ(0, r->selfGrabs());
    EXPECT_FALSE(r->isLinked());
}

TEST_F(IgcIoDeviceFileTest, AFailedIssueInTheLoopFinishesThatRequestAndIssuesTheNext)
{
    auto a = device("a");
    fillSlots(a.get());
    TestReceiver rec;
    auto failing = queue(a.get(), 1, 2.5, &rec);
    auto next = queue(a.get(), 2, 2.5);
    // Set after both requests are waiting, so it strikes the first issue the loop tries, offset 1.
    a->failWith = new IgcIoEx_OpenFailure("/x", IGC_WHERE);
    Complete(blockers_[0].get());
    EXPECT_EQ(std::vector<int>{4}, rec.states);
    // a1 is absent because issue throws before it logs. The loop carried on with a2 in the same
    // call, which keeps four issued.
    EXPECT_EQ(std::vector<std::string>{"a2"}, Names(IssueLog));
    EXPECT_EQ(4, IgcIoDeviceFile::L_CurrentIssued_());
    for (auto* r : {blockers_[1].get(), blockers_[2].get(), blockers_[3].get(), next.get()})
        Complete(r);
}

TEST_F(IgcIoDeviceFileTest, AReadFailureAtIssueReachesTheCallerOfQueue)
{
    struct Row {
        char const* name;
        // A factory, because the exception is handed over when thrown and each row needs a fresh
        // one.
        IgcException* (*make)();
    };
    Row const rows[] = {
        {"ReadFailure", [] { return static_cast<IgcException*>(new IgcIoEx_ReadFailure("/x", IGC_WHERE)); }},
        {"Modified",
         [] { return static_cast<IgcException*>(new IgcIoEx_ReadFileModifiedWhileClosed("/x", IGC_WHERE)); }},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        auto a = device("a");
        TestReceiver rec;
        IgcException* const thrown = row.make();
        a->failWith = thrown;
        IgcException* caught = nullptr;
        try {
            queue(a.get(), 1, 2.5, &rec);
        } catch (IgcException* e) {
            caught = e;
        }
        // The very object thrown in issue must arrive, not a copy or a wrapper.
        EXPECT_EQ(thrown, caught);
        // Comes after the comparison, since caught should not be used once ownership has been
        // handed on.
        IgcAdopt(caught);
        EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
        // The request went with the caller's pointer and was told then.
        EXPECT_EQ(std::vector<int>{4}, rec.states);
    }
}

TEST_F(IgcIoDeviceFileTest, QueueRefusesARequestWithThreeReceiversAlready)
{
    auto a = device("a");
    TestReceiver x, y, z;
    IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
    r->addReceiver(&x);
    r->addReceiver(&y);
    // The third receiver is accepted here; the refusal comes from queue.
    r->addReceiver(&z);
    r->device(a.get());
    IgcSmartPointerConst<IgcException> raised;
    try {
        a->queue(r.get());
    } catch (IgcException* e) {
        raised = IgcAdopt(e);
    }
    ASSERT_TRUE(raised);
    EXPECT_STREQ("Internal Logic Error: too many receivers for IgcIoRequest", raised->what());
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
    // The refusal leaves the request as it was: not filed, not issued and not marked as failed.
    EXPECT_EQ(IgcIoRequest::Created, r->state());
    EXPECT_TRUE(IssueLog.empty());
    // The device locks were given back.
    EXPECT_FALSE(IgcIoDeviceFile::DeviceLockGlobal_().heldBySelf());
    EXPECT_FALSE(a->deviceLock().heldBySelf());
    EXPECT_FALSE(r->requestLock().heldBySelf());
}

}  // namespace
