#pragma once
// Node kinds for the graph tests, and a watchdog for waits without a limit.

#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWorkNode.h"
#include "IgcWorkTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace IgcWorkNodeTest {

using Iter = IgcWorkSupplierList__::Iter;
using IgcWorkTest::Pri;

// Ends the process when a wait has not returned in time: waiters have no
// time limit of their own.
class Watchdog {
public:
    explicit Watchdog(double seconds = 120)
        : thread_([this, seconds] {
              std::unique_lock<std::mutex> l(m_);
              if (!cv_.wait_for(l, std::chrono::duration<double>(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: a wait did not return\n");
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// A node whose run calls a function (or, without one, does nothing and is
// done); records each run's range.
class TNode : public IgcWorkNode {
public:
    using Body = std::function<int(TNode&, Iter, Iter)>;
    explicit TNode(Body body = {}) : body_(std::move(body)) {}

    int run_(Iter begin, Iter end) override
    {
        runs.fetch_add(1);
        std::vector<IgcWorkNode*> range;
        for (Iter it = begin; it != end; ++it)
            range.push_back(it->obj_);
        {
            std::lock_guard<std::mutex> l(m);
            ranges.push_back(range);
        }
        return body_ ? body_(*this, begin, end) : RunDone;
    }
    void cleanup_() override { cleanups.fetch_add(1); }
    void catchException(IgcSmartPointer<IgcException> e) override
    {
        caught.fetch_add(1);
        std::lock_guard<std::mutex> l(m);
        last = e;
    }
    void notifyException_(IgcSmartPointer<IgcException>, FailType t) override
    {
        notified.fetch_add(1);
        lastType = t;
    }
    void M_catchException(IgcWorkException* e) override
    {
        lastWork = e;
        IgcWorkNode::M_catchException(e);
    }
    void stealFrom(IgcWorkNode* victim) override { stolen = victim; }
    bool hasPurgeableMem() const override { return purgeable; }
    int worstCaseSize() const override { return size; }

    std::atomic<int> runs{0};
    std::atomic<int> caught{0};
    std::atomic<int> notified{0};
    std::atomic<int> cleanups{0};
    FailType lastType = FailAttach;
    IgcSmartPointer<IgcException> last;
    IgcSmartPointer<IgcWorkException> lastWork;
    IgcWorkNode* stolen = nullptr;
    bool purgeable = false;
    int size = 0;
    std::mutex m;
    std::vector<std::vector<IgcWorkNode*>> ranges;

private:
    Body body_;
};

inline IgcSmartPointer<TNode> Leaf(bool done = false)
{
    IgcSmartPointer<TNode> n(new TNode);
    if (done)
        n->preDone();
    return n;
}

// A body that attaches the given suppliers on the first run.
inline TNode::Body Attach(std::vector<IgcSmartPointer<TNode>> const& s, bool serial)
{
    std::vector<IgcWorkNode*> raw;
    for (auto const& p : s)
        raw.push_back(p.get());
    return [raw, serial, first = true](TNode& n, Iter b, Iter e) mutable {
        if (b == e && first) {
            first = false;
            IgcWorkSupplierList l;
            for (IgcWorkNode* x : raw)
                l.add(x);
            if (serial)
                n.attachSerialList(l);
            else
                n.attachBatchList(l);
        }
        return IgcWorkNode::RunDone;
    };
}

inline IgcWork::StepStatus StepAll()
{
    return IgcWorkTest::StepAll();
}

// Declared after the module and before the nodes: once the test's handles
// are gone, the destroy and detach messages that free the graph are
// processed before the module stops.
class Drain {
public:
    Drain() = default;
    ~Drain()
    {
        if (IgcWork::numWorkers() == 0) {
            StepAll();
            return;
        }
        EXPECT_TRUE(IgcWorkTest::WaitFor(IgcWorkTest::Settled, 30)) << "the graph's messages did not drain";
    }
    Drain(Drain const&) = delete;
    Drain& operator=(Drain const&) = delete;
};

}  // namespace IgcWorkNodeTest
