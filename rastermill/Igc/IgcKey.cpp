#include "Igc/IgcKey.h"

#include "Igc/IgcString.h"

namespace {
using Locker = IgcLocker<IgcMutex_Static__>;

// Constant-initialised, so keys may be registered by code that runs during
// library load, before this file's constructors.
constinit IgcKeyRegistry_Static KeyRegistry_;

// The copies that Register made live as long as the process: names handed
// out by Lookup stay valid after Uninit. The chain keeps them reachable.
struct KeptCopies_ {
    KeptCopies_* next;
    char* name;
    char* description;
};
constinit KeptCopies_* Kept_ = nullptr;  // under the registry mutex
}  // namespace

void IgcKeyRegistry_Static::flush()
{
    Locker hold(mutex_);
    deleteAllEntries();
}

void IgcKeyRegistry_Static::ThrowCollision(char const* name, char const* other, IgcWhere const* where)
{
    throw static_cast<IgcException*>(new IgcEx_KeyCollision(name, other, where, nullptr));
}

IgcEx_KeyCollision::IgcEx_KeyCollision(char const* name, char const* other, IgcWhere const* where,
                                       IgcException* cause)
    : IgcExMessage_(where, cause)
{
    format_("Key Collision: %s collides with %s", name, other);
}

int IgcKey::Lookup(char const* name) noexcept
{
    // Unsigned, so the bits shifted out above bit 31 are simply lost.
    uint32_t h = 0;
    if (name != nullptr)
        for (char const* p = name; *p != '\0'; ++p)
            h = h ^ (h << 5) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return static_cast<int>(h);
}

int IgcKey::RegisterImmortal(char const* name, char const* description)
{
    if (name == nullptr)
        name = "";
    int const id = Lookup(name);
    IgcKeyNode_* const node = new IgcKeyNode_(id, name, description);
    Locker hold(KeyRegistry_.mutex());
    if (IgcIdNode const* const found = KeyRegistry_.find(id)) {
        delete node;
        IgcKeyRegistry_Static::ThrowCollision(name, static_cast<IgcKeyNode_ const*>(found)->name, IGC_WHERE);
    }
    try {
        KeyRegistry_.hashIn_(node);
    } catch (...) {
        delete node;
        throw;
    }
    return id;
}

int IgcKey::Register(char const* name, char const* description)
{
    KeptCopies_* const kept = new KeptCopies_{nullptr, nullptr, nullptr};
    int id;
    try {
        kept->name = IgcStrdup(name);
        if (description != nullptr)
            kept->description = IgcStrdup(description);
        id = RegisterImmortal(kept->name, kept->description);
    } catch (...) {
        // A key that was not registered keeps no copies.
        delete[] kept->description;
        delete[] kept->name;
        delete kept;
        throw;
    }
    Locker hold(KeyRegistry_.mutex());
    kept->next = Kept_;
    Kept_ = kept;
    return id;
}

char const* IgcKey::Lookup(int id)
{
    Locker hold(KeyRegistry_.mutex());
    IgcIdNode const* const found = KeyRegistry_.find(id);
    return found ? static_cast<IgcKeyNode_ const*>(found)->name : nullptr;
}

char const* IgcKey::LookupDesc(int id)
{
    Locker hold(KeyRegistry_.mutex());
    IgcIdNode const* const found = KeyRegistry_.find(id);
    return found ? static_cast<IgcKeyNode_ const*>(found)->description : nullptr;
}

void IgcKey::Uninit()
{
    KeyRegistry_.flush();
}
