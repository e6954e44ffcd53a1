// The converter cache: one generator call per live key, the one-node LRU,
// flushing, a missing or failing generator, and concurrent requests.

#include "VccTestKit.h"
#include "../Igc/IgcSleepWatch.h"

#include <chrono>
#include <thread>

using namespace VccTest;
using I = Irs;

namespace {

class OtherOptions : public VccOptions {
public:
    using VccOptions::VccOptions;
};

int Nodes() { return Irs::VccCache()->test_nodeCount(); }

struct Key {
    IgcSmartPointer<VccColorSpace> dst = Space(I::CG_RGB);
    IgcSmartPointer<VccColorSpace> src = Space(I::CG_CMYK);
    IgcSmartPointer<VccOptions> opt = Options(7);

    IgcSmartPointer<VccConverter> get() const { return Irs::FindCreate(dst, src, opt); }
};

}  // namespace

TEST(VccConverterCache, OneKeyMakesOneConverter)
{
    Irs::VccGen = &CountingGenerator;
    Key const a;
    IgcSmartPointer<VccConverter> const c1 = a.get();
    IgcSmartPointer<VccConverter> const c2 = a.get();
    EXPECT_EQ(GeneratorCalls.load(), 1);
    EXPECT_EQ(c1.get(), c2.get());
    EXPECT_EQ(c1->dst().get(), a.dst.get());
    EXPECT_EQ(c1->src().get(), a.src.get());
    EXPECT_EQ(c1->opt().get(), a.opt.get());
    // Equal by value is the same key: other objects find the same node.
    Key b;
    b.dst = Space(I::CG_RGB);
    b.opt = Options(7);
    EXPECT_EQ(b.get().get(), c1.get());
    EXPECT_EQ(GeneratorCalls.load(), 1);
    // Options of another class with the same engine word are another key.
    b.opt = IgcSmartPointer<VccOptions>(new OtherOptions(7));
    EXPECT_NE(b.get().get(), c1.get());
    EXPECT_EQ(GeneratorCalls.load(), 2);
}

TEST(VccConverterCache, TheLimitOfTwoKeepsOneNode)
{
    Irs::VccGen = &CountingGenerator;
    Key const a;
    Key b;
    b.src = Space(I::CG_RGB);
    IgcSmartPointer<VccConverter> const first = a.get();
    b.get();
    EXPECT_EQ(Nodes(), 1);
    IgcSmartPointer<VccConverter> const again = a.get();
    EXPECT_EQ(GeneratorCalls.load(), 3);
    EXPECT_EQ(Nodes(), 1);
    // The evicted converter lives on with its holder.
    EXPECT_NE(first.get(), again.get());
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(first->dst().get(), a.dst.get());
}

TEST(VccConverterCache, FlushMakesTheNextRequestCallTheGenerator)
{
    Irs::VccGen = &CountingGenerator;
    Key const a;
    Key b;
    b.dst = Space(I::CG_CMYK);
    Irs::VccCache()->flush(b.dst, b.src, b.opt);  // no node: nothing happens
    IgcSmartPointer<VccConverter> const held = a.get();
    Irs::VccCache()->flush(b.dst, b.src, b.opt);
    EXPECT_EQ(Nodes(), 1);
    held->flush();
    EXPECT_EQ(Nodes(), 0);
    EXPECT_EQ(held->refCount(), 1);
    IgcSmartPointer<VccConverter> const next = a.get();
    EXPECT_EQ(GeneratorCalls.load(), 2);
    EXPECT_NE(next.get(), held.get());
}

TEST(VccConverterCache, WithoutAGeneratorTheRequestFailsAndLeavesNoNode)
{
    Irs::VccGen = nullptr;
    Key const a;
    ExpectFailure(Caught([&] { a.get(); }), "Unsupported: No Vcc Converter Generator");
    EXPECT_EQ(Nodes(), 0);
    EXPECT_EQ(a.dst->refCount(), 1);  // the node's references are gone
    Irs::VccGen = &CountingGenerator;
    EXPECT_TRUE(a.get());
    EXPECT_EQ(GeneratorCalls.load(), 1);
}

TEST(VccConverterCache, AFailingOrEmptyGeneratorRaisesAndLeavesNoNode)
{
    Key const a;
    Irs::VccGen = [](IgcSmartPointer<VccColorSpace> const&, IgcSmartPointer<VccColorSpace> const&,
                     IgcSmartPointer<VccOptions> const&) -> VccConverter* {
        Irs::ThrowUnsupported("host refuses", IGC_WHERE);
    };
    ExpectFailure(Caught([&] { a.get(); }), "Unsupported: host refuses");
    EXPECT_EQ(Nodes(), 0);
    Irs::VccGen = [](IgcSmartPointer<VccColorSpace> const&, IgcSmartPointer<VccColorSpace> const&,
                     IgcSmartPointer<VccOptions> const&) -> VccConverter* { return nullptr; };
    ExpectFailure(Caught([&] { a.get(); }), "Internal Logic Error: Vcc Converter Generator made no converter");
    EXPECT_EQ(Nodes(), 0);
    // A generator that builds a converter on a grey space fails in its constructor.
    Key grey;
    grey.src = Space(I::CG_Mono);
    Irs::VccGen = &CountingGenerator;
    ExpectFailure(Caught([&] { grey.get(); }), "Unsupported: Unexpected Irs::ColorGroup");
    EXPECT_EQ(Nodes(), 0);
    ExpectFailure(Caught([&] { Irs::FindCreate(a.dst, a.src, nullptr); }),
                  "Internal Logic Error: VccConverterCache: a key needs both spaces and options");
}

namespace {

// Holds the callers for a CMYK source inside the generator until released,
// so that requests can meet while a converter is being made.
std::atomic<bool> Release{false};
std::atomic<int> Entered{0};

VccConverter* SlowGenerator(IgcSmartPointer<VccColorSpace> const& dst, IgcSmartPointer<VccColorSpace> const& src,
                            IgcSmartPointer<VccOptions> const& opt)
{
    if (src->group() != Irs::CG_CMYK)
        return CountingGenerator(dst, src, opt);
    ++Entered;
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Release.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return CountingGenerator(dst, src, opt);
}

void WaitFor(auto&& ready)
{
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(VccConverterCache, TwoThreadsAskingForOneNewKeyShareOneCall)
{
    Irs::VccGen = &SlowGenerator;
    Key const a;
    IgcSmartPointer<VccConverter> got[2];
    std::thread first([&] { got[0] = a.get(); });
    WaitFor([] { return Entered.load() == 1; });
    std::thread second([&] {
        IgcSleepWatch::Watch();
        got[1] = a.get();
    });
    // The second sleeps on the node's lock, not in the generator.
    EXPECT_TRUE(IgcSleepWatch::AwaitSleeps(1));
    EXPECT_EQ(Entered.load(), 1);
    Release = true;
    first.join();
    second.join();
    EXPECT_EQ(GeneratorCalls.load(), 1);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0].get(), got[1].get());
}

TEST(VccConverterCache, ANodeEvictedWhileItsConverterIsMadeStaysAliveForItsRequest)
{
    Irs::VccGen = &SlowGenerator;
    Key const a;
    IgcSmartPointer<VccConverter> got;
    std::thread maker([&] { got = a.get(); });
    WaitFor([] { return Entered.load() == 1; });
    // Another key evicts a's node while a's request is inside it.
    Key b;
    b.src = Space(I::CG_RGB);
    EXPECT_TRUE(b.get());
    EXPECT_EQ(Nodes(), 1);
    Release = true;
    maker.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->dst().get(), a.dst.get());
    EXPECT_EQ(Nodes(), 1);
}

TEST(VccConverterCache, ANodeFlushedWhileItsConverterIsMadeStaysAliveForItsRequest)
{
    Irs::VccGen = &SlowGenerator;
    Key const a;
    IgcSmartPointer<VccConverter> got;
    std::thread maker([&] { got = a.get(); });
    WaitFor([] { return Entered.load() == 1; });
    Irs::VccCache()->flush(a.dst, a.src, a.opt);
    EXPECT_EQ(Nodes(), 0);
    Release = true;
    maker.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->refCount(), 1);  // the freed node let go of it
    EXPECT_EQ(Nodes(), 0);
}
