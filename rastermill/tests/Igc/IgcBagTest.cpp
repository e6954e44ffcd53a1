/*
 * Fills short chains of bags with probe items and compares what a lookup sees with what each bag
 * holds itself. Read follows the parents and Own asks a single bag, so together they tell an
 * inherited value, an own value and a hider apart. The shared counter Live, moved by Probe's
 * constructor and destructor, shows when items are cloned or deleted. Checks that compare Live
 * with zero rely on earlier bags having been released. Later tests cover typed reads, cloning,
 * dump text and use from several threads.
 */
#include "Igc/IgcBag.h"
#include "Igc/IgcThread.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A value item that counts the live instances, so ownership is observable.
int Live = 0;

// Live is a plain int, so probes belong in single-threaded tests; the concurrent test files
// IgcBagItem_int items instead.
class Probe : public IgcBagItem_ {
public:
    // clone() comes through here too, so a copy made by flatten() raises Live just as a newly set
    // item does.
    Probe(int key, int v) : IgcBagItem_(key), value(v) { ++Live; }
    ~Probe() override { --Live; }
    IgcBagItem_* clone() const override { return new Probe(key(), value); }
    void dumpItem(std::ostream& os, Level, IgcDumpPrefix prefix) const override
    {
        os << prefix << "probe " << value << '\n';
    }
    int value;
};

// Both are results of Read and Own, so a probe must not carry either as its value. INT_MIN still
// works as a key, and the key-list test uses it as one.
constexpr int Absent = INT_MIN;
constexpr int Hide = INT_MIN + 1;

// The value visible for `key`, or Absent.
int Read(IgcBag const* bag, int key)
{
    // A key covered by a hider comes back as null, just like a key that no bag holds, so both read
    // as Absent.
    IgcBagItem_ const* const item = IgcBag::Get(bag, key);
    if (item == nullptr)
        return Absent;
    // The cast checks the real type, so a hider that slipped out of the lookup would fail here
    // instead of being read as a value.
    Probe const* const p = dynamic_cast<Probe const*>(item);
    EXPECT_NE(p, nullptr);
    return p ? p->value : Absent;
}

// What the bag itself holds for `key`: Absent, Hide or the value.
int Own(IgcBag const* bag, int key)
{
    // R_find does not go on to the parent and does return hiders, which Get keeps back.
    IgcBagItem_ const* const item = bag->R_find(key);
    if (item == nullptr)
        return Absent;
    // isHider() has to be asked first, because a hider is not a Probe and has no value. The cast
    // is unchecked, so Own suits bags that hold nothing but probes and hiders.
    return item->isHider() ? Hide : static_cast<Probe const*>(item)->value;
}

struct Entry {
    int key;
    int value;  // Hide for a hider
};

// The bag takes over each new item, so nothing is deleted here. Entries go in by order, and a
// later one with an equal key replaces the earlier one.
void Fill(IgcBag* bag, std::vector<Entry> const& entries)
{
    for (Entry const& e : entries)
        if (e.value == Hide)
            bag->set(new IgcBagItemHider_(e.key));
        else
            bag->set(new Probe(e.key, e.value));
}

std::vector<int> Keys(IgcKeyList const& list)
{
    return std::vector<int>(list.begin(), list.end());
}

// A chain grandparent <- parent <- child whose counted pointers the test holds.
struct Chain {
    // Members are initialised in declaration order, so each bag exists before the next one names
    // it as parent. A bag also counts a reference to its parent, so a test may drop grand and
    // parent and still keep the whole chain through child.
    IgcSmartPointer<IgcBag> grand = IgcBag::Create();
    IgcSmartPointer<IgcBag> parent = IgcBag::Create(grand.get());
    IgcSmartPointer<IgcBag> child = IgcBag::Create(parent.get());
};

constexpr int K = 5;

// clear() files a hider where the child held the key itself or could see it through an ancestor.
// With 7 in the grandparent the child ends up with a hider, but behind a parent's hider the key is
// already invisible and the child stays empty.
TEST(IgcBagTest, LookupAndClearThroughTheChain)
{
    struct Case {
        char const* what;
        std::vector<Entry> grand, parent, child;
        int visible;   // get(K) on the child
        int ownAfter;  // the child's own item for K after clear(K)
    } const cases[] = {
        {"held by no bag", {{6, 1}}, {}, {{4, 2}}, Absent, Absent},
        {"held only by the grandparent", {{K, 7}}, {}, {}, 7, Hide},
        {"the nearest holder decides", {{K, 7}}, {{K, 3}}, {}, 3, Hide},
        {"a parent's hider ends the walk", {{K, 7}}, {{K, Hide}}, {}, Absent, Absent},
        {"held by the child, no ancestor", {}, {}, {{K, 1}}, 1, Hide},
        {"the child's value over a parent's hider", {}, {{K, Hide}}, {{K, 1}}, 1, Hide},
        {"already hidden in the child", {}, {{K, 3}}, {{K, Hide}}, Absent, Hide},
        {"other keys only", {{K + 1, 1}, {K - 1, 2}}, {{-K, 3}}, {{K + 128, 4}}, Absent, Absent},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Chain ch;
        Fill(ch.grand.get(), c.grand);
        Fill(ch.parent.get(), c.parent);
        Fill(ch.child.get(), c.child);
        // Read before clear(), because clearing in the child must not change what its ancestors
        // see.
        int const parentSees = Read(ch.parent.get(), K);
        int const grandSees = Read(ch.grand.get(), K);
        IgcBagItem_ const* const ownBefore = ch.child->R_find(K);
        // Hiders are not counted in Live, so the child's own item has to be split into hider and
        // value to predict whether the count drops.
        bool const hadHider = ownBefore != nullptr && ownBefore->isHider();
        bool const hadValue = ownBefore != nullptr && !hadHider;
        int const liveBefore = Live;

        EXPECT_EQ(Read(ch.child.get(), K), c.visible);
        EXPECT_EQ(ch.child->isSet(K), c.visible != Absent);

        ch.child->clear(K);
        EXPECT_EQ(Read(ch.child.get(), K), Absent);
        EXPECT_EQ(Own(ch.child.get(), K), c.ownAfter);
        // R_find may return a hider at this point, but R_getLocal reports no value for it.
        EXPECT_EQ(ch.child->R_getLocal(K), nullptr);
        EXPECT_EQ(Read(ch.parent.get(), K), parentSees);
        EXPECT_EQ(Read(ch.grand.get(), K), grandSees);
        // The child's own value is deleted; a hider already there stays.
        EXPECT_EQ(Live, liveBefore - (hadValue ? 1 : 0));
        if (hadHider) {
            // The same pointer shows that the existing hider was kept, not replaced by an equal
            // one.
            EXPECT_EQ(ch.child->R_find(K), ownBefore);
        }
    }
    EXPECT_EQ(Live, 0);
    EXPECT_EQ(IgcBag::Get(nullptr, K), nullptr);
}

TEST(IgcBagTest, SetReplacesAndOwns)
{
    IgcSmartPointer<IgcBag> bag = IgcBag::Create();
    bag->set(new Probe(K, 1));
    bag->set(new Probe(K, 2));
    // The second set() deleted the first probe, so one instance is left.
    EXPECT_EQ(Live, 1);
    EXPECT_EQ(Read(bag.get(), K), 2);

    bag->clear(K);
    EXPECT_EQ(Live, 0);
    bag->set(new Probe(K, 3));  // replaces the hider
    EXPECT_EQ(Own(bag.get(), K), 3);

    // Setting the bag's own item again changes nothing.
    bag->set(bag->R_find(K));
    // A set() that deleted the old item without noticing that it is also the new one would bring
    // the count to 0 and leave a dangling entry.
    EXPECT_EQ(Live, 1);
    EXPECT_EQ(Read(bag.get(), K), 3);

    // An item filed in another bag moves over.
    IgcSmartPointer<IgcBag> other = IgcBag::Create();
    other->set(new Probe(K + 1, 4));
    // An item is filed in one bag at a time. It has to leave the other bag here, or both would
    // delete it.
    bag->set(other->R_find(K + 1));
    EXPECT_EQ(Read(other.get(), K + 1), Absent);
    EXPECT_EQ(Read(bag.get(), K + 1), 4);
    EXPECT_EQ(Live, 2);

    // L_set hands the replaced item back.
    IgcBagItem_* const was = bag->R_find(K);
    // L_set runs under a write lock that the caller takes, whereas set() is called without one.
    bag->lock().wLock();
    IgcBagItem_* const replaced = bag->L_set(new Probe(K, 5));
    bag->lock().wUnlock();
    EXPECT_EQ(replaced, was);
    // A null table marks the item as filed nowhere, and deleting it is now the caller's job.
    EXPECT_EQ(replaced->table, nullptr);
    delete replaced;
    EXPECT_EQ(Read(bag.get(), K), 5);

    // Freezing does not stop set() on a bag; the new value is stored and the bag stays frozen.
    bag->freeze();
    bag->set(new Probe(K, 6));
    EXPECT_TRUE(bag->isFrozen());
    EXPECT_EQ(Read(bag.get(), K), 6);

    // Enough keys for the table to grow and every one to stay findable.
    for (int k = 1000; k < 1400; ++k)
        bag->set(new Probe(k, k));
    // The second pass replaces every k by -k, so an entry left stale by growth would show the
    // wrong sign, and an old item not deleted would raise Live.
    for (int k = 1000; k < 1400; ++k)
        bag->set(new Probe(k, -k));
    for (int k = 1000; k < 1400; ++k)
        ASSERT_EQ(Read(bag.get(), k), -k);
    // 400 probes from the loops plus the ones for K and K + 1.
    EXPECT_EQ(Live, 402);

    // Released by hand, so that the count can be checked after both bags are gone.
    bag = nullptr;
    other = nullptr;
    EXPECT_EQ(Live, 0);
}

TEST(IgcBagTest, ParentsAreCountedAndNeverCyclic)
{
    IgcSmartPointer<IgcBag> parent = IgcBag::Create();
    parent->set(new Probe(K, 1));
    IgcSmartPointer<IgcBag> child = IgcBag::Create(parent.get());
    // One reference is the local pointer, the other belongs to the child.
    EXPECT_EQ(parent->refCount(), 2);
    EXPECT_EQ(child->parent(), parent.get());

    // Naming the current parent again must neither add a reference nor lose one.
    child->inheritFrom(parent.get());
    EXPECT_EQ(parent->refCount(), 2);

    IgcSmartPointer<IgcBag> grandchild = IgcBag::Create(child.get());
    // The child would be its own parent in the first round, and its own grandparent in the second.
    // Either loop would give a walk up the parents no end and keep the counts from reaching zero.
    for (IgcBag const* loop : {child.get(), grandchild.get()}) {
        try {
            child->inheritFrom(loop);
            ADD_FAILURE() << "a cycle was accepted";
        } catch (IgcException* e) {
            // Exceptions are thrown as counted pointers. Adopting this one into a temporary
            // releases it at once.
            IgcAdopt(e);
        }
        EXPECT_EQ(child->parent(), parent.get());
    }

    // The parent lives while the child refers to it.
    IgcBag const* const p = parent.get();
    // p remains usable because the child still holds the bag, but just until inheritFrom(nullptr)
    // drops that last reference and the probe goes with it.
    parent = nullptr;
    EXPECT_EQ(Read(child.get(), K), 1);
    EXPECT_EQ(p->refCount(), 1);
    child->inheritFrom(nullptr);
    EXPECT_EQ(Live, 0);
    EXPECT_EQ(Read(child.get(), K), Absent);
}

TEST(IgcBagTest, FlattenCopiesWhatIsVisible)
{
    {
        // Without a parent nothing changes.
        IgcSmartPointer<IgcBag> bag = IgcBag::Create();
        bag->set(new Probe(K, 1));
        bag->set(new IgcBagItemHider_(9));
        bag->flatten();
        EXPECT_EQ(Own(bag.get(), K), 1);
        // A hider stays even when there is no ancestor whose value it could cover.
        EXPECT_EQ(Own(bag.get(), 9), Hide);
    }
    Chain ch;
    Fill(ch.grand.get(), {{8, 80}, {9, 90}, {-3, 0}});
    Fill(ch.parent.get(), {{5, 50}, {-3, -30}, {9, Hide}});
    Fill(ch.child.get(), {{5, Hide}, {2, 20}});
    IgcBagItem_ const* const inherited = ch.parent->R_find(-3);
    // Six probes are alive: three in the grandparent, two in the parent, one in the child.
    // Flattening loses the five inherited ones and clones two, for keys -3 and 8, which leaves
    // three.
    int const before = Live;
    // The child's chain keeps both bags alive, so flatten() can still read them and then lets them
    // go.
    ch.grand = nullptr;
    ch.parent = nullptr;

    ch.child->flatten();
    EXPECT_EQ(ch.child->parent(), nullptr);
    // The ancestors are gone, their items with them; the clones stay.
    EXPECT_EQ(Live, before - 5 + 2);
    EXPECT_NE(ch.child->R_find(-3), inherited);
    // Key 5 stays hidden although the parent had 50, and -3 takes the nearer -30, not the
    // grandparent's 0. Key 9 was hidden in the parent, so neither its 90 nor that hider is brought
    // over.
    struct Expect {
        int key, own;
    } const expect[] = {{5, Hide}, {-3, -30}, {2, 20}, {8, 80}, {9, Absent}};
    for (Expect const& e : expect) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(Own(ch.child.get(), e.key), e.own);
    }
    IgcKeyList keys;
    ch.child->getKeys(keys);
    EXPECT_EQ(Keys(keys), (std::vector<int>{-3, 2, 5, 8}));
}

TEST(IgcBagTest, GetKeysSortsAndMerges)
{
    // The before values are in the list when getKeys() is called, and it merges into them: 7, 2,
    // 100, 7 with the keys INT_MIN and 2 becomes INT_MIN, 2, 7, 100, sorted and without
    // duplicates.
    struct Case {
        char const* what;
        std::vector<Entry> parent, child;
        std::vector<int> before, keys;
    } const cases[] = {
        {"empty", {}, {}, {}, {}},
        {"child and parent", {{2, 1}, {-1, 1}}, {{7, 1}, {2, 1}}, {}, {-1, 2, 7}},
        {"hidden keys are listed", {{3, 1}}, {{3, Hide}, {4, Hide}}, {}, {3, 4}},
        {"earlier entries merge", {{2, 1}}, {{INT_MIN, 1}}, {7, 2, 100, 7}, {INT_MIN, 2, 7, 100}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcSmartPointer<IgcBag> parent = IgcBag::Create();
        IgcSmartPointer<IgcBag> child = IgcBag::Create(parent.get());
        Fill(parent.get(), c.parent);
        Fill(child.get(), c.child);
        IgcKeyList keys;
        for (int k : c.before)
            keys.addTail(k);
        child->getKeys(keys);
        EXPECT_EQ(Keys(keys), c.keys);
    }

    // Many keys, half of them shared, in the table's own order.
    IgcSmartPointer<IgcBag> parent = IgcBag::Create();
    IgcSmartPointer<IgcBag> child = IgcBag::Create(parent.get());
    std::vector<int> expect;
    // With k = 6 the key lands in both bags, and with k = 3 it is set twice in the parent; each
    // must be listed once. Multiplying by a positive factor keeps the order, so expect is built
    // already sorted.
    for (int k = -300; k < 300; ++k) {
        (k % 2 == 0 ? child : parent)->set(new Probe(k * 977, 0));
        if (k % 3 == 0)
            parent->set(new Probe(k * 977, 0));
        expect.push_back(k * 977);
    }
    IgcKeyList keys;
    child->getKeys(keys);
    EXPECT_EQ(Keys(keys), expect);
}

TEST(IgcBagTest, TypedReadsCheckTheKind)
{
    IgcSmartPointer<IgcBag> parent = IgcBag::Create();
    parent->set(new IgcBagItem_int(6, 60));
    parent->set(new IgcBagItem_int(5, 50));
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(parent.get());
    bag->set(new IgcBagItem_int(1, 10));
    bag->set(new IgcBagItem_bool(2, true));
    bag->set(new IgcBagItem_double(3, 2.5));
    bag->set(new Probe(4, 40));
    bag->set(new IgcBagItem_IgcString(7, IgcString("seven")));
    bag->set(new IgcBagItem_IgcString(8, IgcString()));
    // The parent holds 50 for key 5, so this files a hider that the typed reads below must
    // respect.
    bag->clear(5);

    EXPECT_EQ(bag->getAs<int>(1)->value, 10);
    EXPECT_EQ(bag->getAs<double>(1), nullptr);
    EXPECT_EQ(bag->getAs<bool>(1), nullptr);
    // The kind has to match exactly; an int item is not converted to unsigned, nor to double or
    // bool.
    EXPECT_EQ(bag->getAs<unsigned>(1), nullptr);
    EXPECT_EQ(bag->getAs<int>(2), nullptr);
    EXPECT_TRUE(bag->getValue(2, false));
    EXPECT_EQ(bag->getValue(3, 0.0), 2.5);
    // The default decides the type asked for. Here it is an int while key 3 holds a double, so the
    // default comes back.
    EXPECT_EQ(bag->getValue(3, -7), -7);
    EXPECT_EQ(bag->getAs<int>(4), nullptr);
    EXPECT_EQ(bag->getAs<int>(5), nullptr);
    EXPECT_EQ(bag->getValue(6, 0), 60);
    EXPECT_EQ(bag->getValue(99, -1), -1);
    EXPECT_EQ(IgcBag::GetAs<int>(nullptr, 1), nullptr);
    EXPECT_STREQ(bag->getAs<IgcString>(7)->value.c_str(), "seven");
    EXPECT_EQ(bag->getText(7), "seven");
    // Key 8 holds a string whose text pointer is null. getText() falls back to the default for it,
    // although getAs() still finds the item.
    EXPECT_EQ(bag->getText(8, "none"), "none");
    EXPECT_EQ(bag->getText(1, "none"), "none");
    EXPECT_EQ(bag->getAs<IgcString>(8)->value.c_str(), nullptr);

    // Clones are of the template class and keep the kind.
    bag->flatten();
    IgcBagItem_ const* const copy = bag->R_find(6);
    // typeid of the dereferenced pointer gives the dynamic type. The item was filed as
    // IgcBagItem_int, yet reads of the clone still succeed because they go by kind.
    EXPECT_EQ(typeid(*copy), typeid(IgcBagItemT_<int>));
    EXPECT_EQ(bag->getValue(6, 0), 60);
    EXPECT_EQ(bag->getAs<int>(5), nullptr);
}

TEST(IgcBagTest, ClonesCopyValuesAndShareBuffers)
{
    IgcBagItem_int const item(-4, 44);
    std::unique_ptr<IgcBagItem_> copy(item.clone());
    EXPECT_EQ(typeid(*copy), typeid(IgcBagItemT_<int>));
    EXPECT_EQ(copy->key(), -4);
    EXPECT_EQ(copy->as<int>()->value, 44);
    // A clone is filed in no bag, so its caller owns it.
    EXPECT_EQ(copy->table, nullptr);

    // Text is copied, not shared.
    auto* text = new IgcBagItem_IgcString(2, IgcString("abc"));
    std::unique_ptr<IgcBagItem_> textCopy(text->clone());
    EXPECT_NE(textCopy->as<IgcString>()->value.c_str(), text->value.c_str());
    // Deleting the source before the next read shows that the clone's text does not depend on it.
    delete text;
    EXPECT_STREQ(textCopy->as<IgcString>()->value.c_str(), "abc");

    IgcBufSpec spec(16, 8);
    IgcSmartPointer<IgcBufBase> buf(new (spec) IgcBufBase(spec));
    // The item adds its own reference to the local one, and its clone adds a third to the same
    // buffer.
    auto* held = new IgcBagItem_IgcBufBase_Ptr(1, buf);
    EXPECT_EQ(buf->refCount(), 2);
    IgcBagItem_* twin = held->clone();
    EXPECT_EQ(buf->refCount(), 3);
    EXPECT_EQ(twin->as<IgcSmartPointer<IgcBufBase>>()->value.get(), buf.get());
    delete held;
    EXPECT_EQ(buf->refCount(), 2);
    delete twin;
    EXPECT_EQ(buf->refCount(), 1);

    std::unique_ptr<IgcBagItem_> hider(IgcBagItemHider_(3).clone());
    EXPECT_TRUE(hider->isHider());
    EXPECT_EQ(hider->key(), 3);
    // Without a kind, a hider has nothing that a typed read could match.
    EXPECT_EQ(hider->kind(), nullptr);
}

// The item line, written out independently: name left in 30, description
// right in 26, ": ", value.
std::string Line(std::string const& prefix, char const* name, char const* desc, std::string const& value)
{
    std::string s = prefix;
    if (name != nullptr) {
        s += name;
        // A 14-character name such as IgcKey_TestKey gets 16 spaces. One of 30 or more is neither
        // padded nor cut.
        if (s.size() - prefix.size() < 30)
            s.append(30 - (s.size() - prefix.size()), ' ');
    }
    // A null description drops the ": " along with the column, so the value follows the name
    // directly.
    if (desc != nullptr) {
        std::string const d = desc;
        if (d.size() < 26)
            s.append(26 - d.size(), ' ');
        s += d + ": ";
    }
    return s + value;
}

TEST(IgcBagTest, DumpLines)
{
    int const test = IGC_KEY_ID(IgcKey_TestKey);
    int const order = IGC_KEY_ID(IgcKey_JpegDataOrder);  // no description
    int const longName = IGC_KEY_ID(IgcKey_ImageTransparencyToColor);
    int const hidden = IGC_KEY_ID(IgcKey_ImageHasAlpha);
    int const unknown = 12345;
    ASSERT_EQ(IgcKey::Lookup(unknown), nullptr);

    IgcSmartPointer<IgcBag> parent = IgcBag::Create();
    parent->set(new IgcBagItem_bool(test, true));
    parent->set(new IgcBagItem_int(hidden, 1));
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(parent.get());
    bag->set(new IgcBagItem_int(order, 3));
    bag->set(new IgcBagItem_int(longName, 2));
    bag->set(new IgcBagItem_double(unknown, 0.5));
    int const title = IGC_KEY_ID(IgcKey_EpsTitle);
    bag->set(new IgcBagItem_IgcString(title, IgcString("A title")));
    // getKeys() still lists this key because of the hider, so the dumps themselves have to leave
    // it out.
    bag->clear(hidden);

    // Level 1 prints every visible item; level 0 only those with descriptions.
    std::map<int, std::string> level1, level0;
    // The maps sort by key, the order in which getKeys() delivers, so the expected text does not
    // depend on the actual ids.
    level1[test] = Line("", "IgcKey_TestKey", "IgcKey test key", "1\n");
    level1[order] = Line("", "IgcKey_JpegDataOrder", nullptr, "3\n");
    // The name has 31 characters and the description 27, so both overrun their columns.
    level1[longName] = Line("", "IgcKey_ImageTransparencyToColor", "Image Transparency To Color", "2\n");
    level1[unknown] = Line("", "(null)", nullptr, "0.5\n");
    level1[title] = Line("", "IgcKey_EpsTitle", "EPS title", "A title\n");
    level0[title] = Line("", nullptr, "EPS title", "A title\n");
    level0[test] = Line("", nullptr, "IgcKey test key", "1\n");
    level0[longName] = Line("", nullptr, "Image Transparency To Color", "2\n");
    auto joined = [](std::map<int, std::string> const& lines, std::string const& prefix) {
        std::string s;
        for (auto const& [key, line] : lines)
            s += prefix + line;
        return s;
    };

    IgcKeyList keys;
    bag->getKeys(keys);
    std::ostringstream brief;
    bag->dumpKeys(brief, keys);
    EXPECT_EQ(brief.str(), joined(level1, ": "));

    std::ostringstream full;
    bag->dump(full, 1, IgcDumpPrefix("Bag", 0));
    EXPECT_EQ(full.str(), "Bag: {\n" + joined(level1, "Bag:     ") + "Bag: }\n");

    std::ostringstream terse;
    // Depth 1 indents the braces by four spaces, and the items sit four deeper.
    bag->dump(terse, 0, IgcDumpPrefix(nullptr, 1, "t"));
    EXPECT_EQ(terse.str(), "    t: {\n" + joined(level0, "        t: ") + "    t: }\n");

    // The columns leave the stream's format as it was.
    std::ostringstream fmt;
    fmt << std::left;
    fmt.fill('*');
    // The caller's left alignment and '*' fill must not reach the item line, yet must still apply
    // to the 1 printed afterwards in width 4.
    IgcBagItem_int(test, 7).dump(fmt, 1);
    fmt.width(4);
    fmt << 1;
    EXPECT_EQ(fmt.str(), Line("", "IgcKey_TestKey", "IgcKey test key", "7\n") + "1***");

    std::ostringstream hider;
    IgcBagItemHider_(test).dump(hider, 1, IgcDumpPrefix("h", 0));
    // A hider's line ends without a newline, unlike those of the value items.
    EXPECT_EQ(hider.str(), Line("h: ", "IgcKey_TestKey", "IgcKey test key", " NULL "));
}

// An engine thread running one function.
class Runner : public IgcThread {
public:
    // body_ is initialised before the constructor body starts the thread, which may call it at
    // once.
    explicit Runner(std::function<void()> body) : body_(std::move(body)) { EXPECT_TRUE(start()); }
    // Reaping here happens while body_ still exists; by the time the base destructor runs, it has
    // been destroyed.
    ~Runner() override { reap(); }

protected:
    intptr_t start_() override
    {
        body_();
        return 0;
    }

private:
    std::function<void()> body_;
};

TEST(IgcBagTest, ConcurrentWritersAndReaders)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 300;
    IgcSmartPointer<IgcBag> parent = IgcBag::Create();
    // The parent's keys run from -1 to -300 and the writers' from 0 to 1199, so no write touches
    // an inherited key and each such read has one right answer.
    for (int k = 0; k < PerThread; ++k)
        parent->set(new IgcBagItem_int(-1 - k, k));
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(parent.get());
    // Each thread counts in its own slot, so the increments need no lock, and the main thread does
    // the checking.
    std::vector<int> misses(Threads, 0);
    {
        // Leaving this scope destroys the runners and so reaps them before the results are read.
        std::vector<std::unique_ptr<Runner>> pool;
        // t is captured by value, since the loop goes on changing it while earlier threads run.
        for (int t = 0; t < Threads; ++t)
            pool.push_back(std::make_unique<Runner>([&, t] {
                for (int k = 0; k < PerThread; ++k) {
                    bag->set(new IgcBagItem_int(t * PerThread + k, k));
                    if (bag->getValue(-1 - k, -1) != k)
                        ++misses[t];
                }
            }));
    }
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(misses[t], 0);
    IgcKeyList keys;
    bag->getKeys(keys);
    EXPECT_EQ(keys.count(), Threads * PerThread + PerThread);
    // Key 599, for example, was written by thread 1 at k = 299, and 599 % 300 is 299.
    for (int k = 0; k < Threads * PerThread; ++k)
        ASSERT_EQ(bag->getValue(k, -1), k % PerThread);
}

}  // namespace
