/*
 * Checks how key names turn into integer ids, and how the registry stores, finds, refuses and
 * forgets them. A second, independent calculation of the id supplies the expected values, and a
 * helper turns a thrown collision into its message text so that it can be compared. The registry
 * and the ids held by the keys are shared by the whole process. A test that expects a key's first
 * use therefore needs a process in which nothing has fetched that key yet.
 */
#include "Igc/IgcKey.h"
#include "Igc/IgcThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Written from the description of the id, apart from the engine's code:
// h = h ^ (h << 5) ^ byte, the byte sign-extended, modulo 2^32.
int64_t RefId(std::string const& name)
{
    int64_t h = 0;
    for (unsigned char c : name) {
        // The byte is widened as a signed value, so 0xE9 (233) becomes -23 and flips the high bits
        // of h as well.
        int64_t const v = c >= 0x80 ? int64_t(c) - 256 : int64_t(c);
        // The mask keeps h below 2^32, so the multiplication by 32 fits easily in 64 bits. For
        // "ab": 97 ^ 3104 ^ 98 = 3107.
        h = (h ^ (h * 32) ^ v) & 0xFFFFFFFF;
    }
    // Values from 2^31 up are mapped to the negative half, because ids are compared as signed
    // ints. The single byte 0xE9 leaves 0xFFFFFFE9, which becomes -23.
    return h >= 0x80000000 ? h - 0x100000000 : h;
}

// The message of a thrown engine exception, which is then released.
template <class F>
std::string CollisionMessage(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        // The returned string is built before held is destroyed, so the text is copied while the
        // exception is still alive.
        IgcSmartPointerConst<IgcException> const held = IgcAdopt(e);
        EXPECT_NE(dynamic_cast<IgcEx_KeyCollision const*>(e), nullptr);
        return e->what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// An engine thread (its per-thread record is freed when it ends) running one
// function.
class Runner : public IgcThread {
public:
    // body_ is initialised before the constructor body calls start(), so the new thread finds it
    // set.
    explicit Runner(std::function<void()> body) : body_(std::move(body)) { EXPECT_TRUE(start()); }
    // reap() has to be called here: body_ is destroyed once this destructor body ends, before the
    // base destructor runs, and the thread uses it.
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

struct ListedKey {
    char const* name;
    char const* description;
    std::atomic<int>* id;
    void (*init)();
};

// Expands the engine's own key list, so a key added there is covered here without an edit. Each
// row pairs the spelled name with the key's id variable and its init function.
std::vector<ListedKey> AllKeys()
{
    return {
#define IGC_KEY_ROW_(name, description) {#name, description, &name##__, name##__Init},
        IGC_KEY_LIST(IGC_KEY_ROW_)
#undef IGC_KEY_ROW_
    };
}

TEST(IgcKeyTest, IdsOfNames)
{
    struct Case {
        char const* name;
        int id;
    } const cases[] = {
        {"", 0}, {"a", 97}, {"ab", 3107}, {"abc", 100384}, {"IgcKey_TestKey", 622099620}, {"\xE9", -23},
        // Long enough for bits to leave the top; bytes above 0x7F sign-extend.
        {"IgcKey_ImageTransparencyToColor", int(RefId("IgcKey_ImageTransparencyToColor"))},
        {"caf\xE9\xFF\x80z", int(RefId("caf\xE9\xFF\x80z"))},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IgcKey::Lookup(c.name), c.id);
        EXPECT_EQ(RefId(c.name), c.id);
    }
    // A null name gives the same id as an empty one.
    EXPECT_EQ(IgcKey::Lookup(static_cast<char const*>(nullptr)), 0);
}

TEST(IgcKeyTest, EveryListedKeyRegistersOnceUnderItsOwnId)
{
    std::vector<ListedKey> const keys = AllKeys();
    // The count is fixed on purpose: adding or removing a listed key means changing this number
    // too.
    ASSERT_EQ(keys.size(), 79u);
    std::set<int> ids;
    for (ListedKey const& k : keys) {
        SCOPED_TRACE(k.name);
        // Zero means not registered yet, so this fails if a listed key was fetched earlier in the
        // same process.
        EXPECT_EQ(k.id->load(), 0);
        EXPECT_EQ(IgcKey::Lookup(k.name), RefId(k.name));
        EXPECT_EQ(IgcKey::Id(*k.id, k.init), RefId(k.name));
        ids.insert(k.id->load());
        EXPECT_STREQ(IgcKey::Lookup(k.id->load()), k.name);
        if (k.description)
            EXPECT_STREQ(IgcKey::LookupDesc(k.id->load()), k.description);
        else
            EXPECT_EQ(IgcKey::LookupDesc(k.id->load()), nullptr);
    }
    // The set drops duplicates, so equal sizes prove that no two listed names share an id.
    EXPECT_EQ(ids.size(), keys.size());
    EXPECT_EQ(IGC_KEY_ID(IgcKey_TestKey), 622099620);
    EXPECT_STREQ(IgcKey::LookupDesc(IgcKey_ImageTransIndexColor__), "Transparnecy Index Color");
    EXPECT_EQ(IgcKey::LookupDesc(IgcKey_TiffPreallocate__), nullptr);
}

TEST(IgcKeyTest, CollisionsRaiseAndLeaveTheRegistryAlone)
{
    // Fetching the id registers the key, which makes the two calls below collide with it.
    int const id = IGC_KEY_ID(IgcKey_TestKey);
    EXPECT_EQ(CollisionMessage([] { IgcKey::RegisterImmortal("IgcKey_TestKey", "other"); }),
              "Key Collision: IgcKey_TestKey collides with IgcKey_TestKey");
    EXPECT_EQ(CollisionMessage([] { IgcKey::Register("IgcKey_TestKey", "other"); }),
              "Key Collision: IgcKey_TestKey collides with IgcKey_TestKey");
    // The refused calls carried a different description; the first one must survive.
    EXPECT_STREQ(IgcKey::LookupDesc(id), "IgcKey test key");

    // Different names, one id: names are never compared.
    ASSERT_EQ(RefId("bb"), RefId("cC"));
    // Both names hash to 3136: "bb" is 98 ^ 3136 ^ 98 and "cC" is 99 ^ 3168 ^ 67.
    EXPECT_EQ(IgcKey::RegisterImmortal("bb", nullptr), RefId("bb"));
    EXPECT_EQ(CollisionMessage([] { IgcKey::RegisterImmortal("cC", "x"); }), "Key Collision: cC collides with bb");
    EXPECT_STREQ(IgcKey::Lookup(int(RefId("bb"))), "bb");
    EXPECT_EQ(IgcKey::LookupDesc(int(RefId("bb"))), nullptr);
}

TEST(IgcKeyTest, RegisterKeepsCopiesAndNullDescriptions)
{
    char name[] = "Test_CopiedKey";
    char desc[] = "copied";
    int const id = IgcKey::Register(name, desc);
    // Overwriting the caller's buffers would show through if Register had kept the pointers. The
    // new texts are as long as the old ones, so they fit the arrays.
    std::strcpy(name, "Test_Scribbled");
    std::strcpy(desc, "gone!!");
    EXPECT_STREQ(IgcKey::Lookup(id), "Test_CopiedKey");
    EXPECT_STREQ(IgcKey::LookupDesc(id), "copied");

    int const bare = IgcKey::Register("Test_Bare", nullptr);
    EXPECT_STREQ(IgcKey::Lookup(bare), "Test_Bare");
    EXPECT_EQ(IgcKey::LookupDesc(bare), nullptr);

    EXPECT_EQ(IgcKey::Lookup(int(RefId("Test_NeverRegistered"))), nullptr);
    EXPECT_EQ(IgcKey::LookupDesc(int(RefId("Test_NeverRegistered"))), nullptr);
}

TEST(IgcKeyTest, UninitForgetsNamesButIdsStay)
{
    int const dim = IGC_KEY_ID(IgcKey_ImageDim);
    int const test = IgcKey::RegisterImmortal("Test_Immortal", "d");
    IgcKey::Uninit();
    EXPECT_EQ(IgcKey::Lookup(dim), nullptr);
    EXPECT_EQ(IgcKey::Lookup(test), nullptr);
    EXPECT_EQ(IgcKey::LookupDesc(dim), nullptr);
    // The key is not registered again.
    EXPECT_EQ(IGC_KEY_ID(IgcKey_ImageDim), dim);
    // Fetching the id above returned the stored value without running the registration, so the
    // name remains unknown.
    EXPECT_EQ(IgcKey::Lookup(dim), nullptr);
    // The registry works on; a forgotten name may be registered anew.
    EXPECT_EQ(IgcKey::RegisterImmortal("Test_Immortal", "d"), test);
    EXPECT_STREQ(IgcKey::Lookup(test), "Test_Immortal");
}

TEST(IgcKeyTest, AFailedFirstRegistrationIsNotRetried)
{
    // Taking the id first makes the key's own registration collide.
    IgcKey::RegisterImmortal("IgcKey_ImageDpi", "squatter");
    EXPECT_EQ(CollisionMessage([] { IgcKey_ImageDpi__Init(); }),
              "Key Collision: IgcKey_ImageDpi collides with IgcKey_ImageDpi");
    // The exception left the init function before an id was stored.
    EXPECT_EQ(IgcKey_ImageDpi__.load(), 0);
    // Done all the same: no second attempt, no second exception.
    EXPECT_NO_THROW(IgcKey_ImageDpi__Init());
    // The key now reports 0 instead of its hash, while the registry entry still belongs to the
    // earlier caller.
    EXPECT_EQ(IGC_KEY_ID(IgcKey_ImageDpi), 0);
    EXPECT_STREQ(IgcKey::LookupDesc(int(RefId("IgcKey_ImageDpi"))), "squatter");
}

TEST(IgcKeyTest, ConcurrentFirstUseRegistersOnce)
{
    constexpr int Threads = 8;
    // Each thread writes just its own element, and the vectors are never resized, so no lock is
    // needed. The flags are ints because vector<bool> packs neighbours into shared words.
    std::vector<int> seen(Threads, -1);
    std::vector<int> failures(Threads, 0);
    {
        // Leaving this block destroys the pool, and with it each Runner reaps its thread, before
        // the results are read.
        std::vector<std::unique_ptr<Runner>> pool;
        for (int i = 0; i < Threads; ++i)
            pool.push_back(std::make_unique<Runner>([&, i] {
                // The exception is caught inside the thread and noted as a flag, which the main
                // thread checks later.
                try {
                    seen[i] = IGC_KEY_ID(IgcKey_JpegQuality);
                } catch (IgcException* e) {
                    IgcAdopt(e);
                    failures[i] = 1;
                }
            }));
    }
    for (int i = 0; i < Threads; ++i) {
        EXPECT_EQ(failures[i], 0);
        EXPECT_EQ(seen[i], RefId("IgcKey_JpegQuality"));
    }
    EXPECT_STREQ(IgcKey::LookupDesc(seen[0]), "JPEG quality");
}

}  // namespace
