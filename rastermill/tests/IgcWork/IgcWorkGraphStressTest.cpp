/*
 * Runs a random acyclic graph of 2000 summing nodes on eight workers, twenty times, while another
 * thread purges nodes, and compares the results with a sequential evaluation. For each run a fresh
 * root attaches all the nodes as suppliers, and they attach their own in turn. A purged node must
 * arrive at the same sum again, and no node may read a supplier whose result is gone. Static
 * counters gather what the workers see and are checked after everything has settled.
 */
#include "IgcWorkNodeTestKit.h"

#include <random>

namespace IgcWorkNodeTest {
namespace {

using IgcWorkTest::Module;

// value = own + the sum of the suppliers' values, wrapping; the first run
// attaches the suppliers as one batch, the second adds them up.
class SumNode : public IgcWorkNode {
public:
    SumNode(uint64_t own, std::vector<SumNode*> sup) : own_(own), sup_(std::move(sup)) {}

    int run_(Iter b, Iter e) override
    {
        // An empty range means nothing is attached yet. A node without suppliers also sees one, so
        // it skips the attaching and computes in its first run.
        if (b == e && !sup_.empty()) {
            IgcWorkSupplierList l;
            for (SumNode* s : sup_)
                l.add(s);
            attachBatchList(l);
            return RunDone;
        }
        uint64_t v = own_;
        size_t n = 0;
        for (Iter it = b; it != e; ++it, ++n) {
            auto* s = static_cast<SumNode*>(it->obj_);
            if (!s->valid.load())
                badReads.fetch_add(1);  // read while purged: a stuck result was thrown away
            v += s->value.load();
        }
        if (n != sup_.size())
            badReads.fetch_add(1);
        // The value goes in before the flag, so a reader that finds valid set does not pick up the
        // previous value.
        value.store(v);
        valid.store(true);
        computes.fetch_add(1);
        return RunDone;
    }
    void cleanup_() override
    {
        // The flag falls first; a read that still slips past it gets the marker value, which
        // spoils the sum.
        valid.store(false);
        value.store(0xDEADBEEF);
    }
    void catchException(IgcSmartPointer<IgcException>) override { failures.fetch_add(1); }
    int worstCaseSize() const override { return 1024; }

    std::atomic<uint64_t> value{0};
    std::atomic<bool> valid{false};
    static std::atomic<int> computes;
    static std::atomic<int> badReads;
    static std::atomic<int> failures;

private:
    uint64_t const own_;
    std::vector<SumNode*> const sup_;
};
std::atomic<int> SumNode::computes{0};
std::atomic<int> SumNode::badReads{0};
std::atomic<int> SumNode::failures{0};

TEST(IgcWorkGraphStress, ARandomDagComputesTheSequentialSumsWhilePurgedAndRecomputed)
{
    constexpr int N = 2000;
    constexpr int Runs = 20;
    Module mod(8);
    Drain drain;
    std::mt19937 rng(20261219);
    std::vector<std::vector<int>> sup(N);
    std::vector<uint64_t> own(N), expected(N);
    for (int i = 0; i < N; ++i) {
        // The added 1 gives node 0 a value of 1, distinct from the 0 that an uncomputed node
        // holds.
        own[i] = static_cast<uint64_t>(i) * 2654435761u + 1;
        // Node 0 has no lower index to draw from, and the remainder by i below would divide by
        // zero.
        int const k = i == 0 ? 0 : static_cast<int>(rng() % 4);
        for (int j = 0; j < k; ++j) {
            // Suppliers have lower indices than their user, which rules out cycles and lets plain
            // index order serve for evaluation and construction.
            int const s = static_cast<int>(rng() % static_cast<unsigned>(i));
            // A repeated draw is dropped, so run_ can expect exactly one range entry per supplier.
            if (std::find(sup[i].begin(), sup[i].end(), s) == sup[i].end())
                sup[i].push_back(s);
        }
    }
    // The sequential evaluation.
    for (int i = 0; i < N; ++i) {
        uint64_t v = own[i];
        for (int s : sup[i])
            v += expected[s];
        expected[i] = v;
    }
    std::vector<IgcSmartPointer<SumNode>> nodes;
    for (int i = 0; i < N; ++i) {
        std::vector<SumNode*> s;
        for (int j : sup[i])
            s.push_back(nodes[j].get());
        nodes.emplace_back(new SumNode(own[i], s));
    }

    std::atomic<int> mismatches{0};
    std::atomic<bool> stop{false};
    // Purges at random while the graph runs; a stuck result must survive.
    std::thread purger([&] {
        // A generator of its own, since the main thread draws from rng at the same time.
        std::mt19937 r(7);
        while (!stop.load()) {
            nodes[r() % N]->purgeAsync();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int run = 0; run < Runs; ++run) {
        // Each root owns its flag: its first run attaches all N nodes, its second compares their
        // values.
        IgcSmartPointer<TNode> root(new TNode([&, first = true](TNode& self, Iter b, Iter e) mutable {
            if (first) {
                first = false;
                IgcWorkSupplierList l;
                for (auto& n : nodes)
                    l.add(n.get());
                self.attachBatchList(l);
                return IgcWorkNode::RunDone;
            }
            int i = 0;
            // Relies on the range keeping the order of attachment, so entry i belongs to
            // expected[i].
            for (Iter it = b; it != e; ++it, ++i)
                if (static_cast<SumNode*>(it->obj_)->value.load() != expected[i])
                    mismatches.fetch_add(1);
            if (i != N)
                mismatches.fetch_add(1);
            return IgcWorkNode::RunDone;
        }));
        IgcWaiter w(root.get());
        bool ok;
        {
            Watchdog dog(100);
            ok = w.wait(Pri(3));
        }
        ASSERT_TRUE(ok) << run;
        // Purges during the run must not make the root run a third time.
        EXPECT_EQ(root->runs.load(), 2);
        // Between runs a quarter of the results are thrown away.
        for (int i = 0; i < N; ++i)
            if (rng() % 4 == 0)
                nodes[i]->purgeAsync();
    }
    stop.store(true);
    purger.join();
    // The last purges' runs read their suppliers through plain pointers:
    // they end before the nodes go, lowest index (the suppliers) first.
    { Drain settle; }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(SumNode::badReads.load(), 0);
    EXPECT_EQ(SumNode::failures.load(), 0);
    // Each node computes once without any purge; only a surplus over N shows that purges really
    // discarded results.
    int const recomputed = SumNode::computes.load() - N;
    EXPECT_GT(recomputed, 0);
    std::printf("results computed again after purges: %d\n", recomputed);
}

}  // namespace
}  // namespace IgcWorkNodeTest
