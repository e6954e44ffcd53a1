#include "Igc/IgcPayloadHolder.h"

#include <utility>

IgcPayloadHolder_::IgcPayloadHolder_(bool readOnly, IgcRefCount const* owner, IgcRefCount2 const* owner2,
                                     unsigned char const* data, int length)
{
    init_(readOnly, owner, owner2, data, length);
}

IgcPayloadHolder_::~IgcPayloadHolder_()
{
    if (IgcRefCount2 const* o = std::exchange(owner2_, nullptr))
        o->delHardRef__();
    // owner_ is released by its own destructor, after this.
}

IgcSmartPointer<IgcPayloadHolder_> IgcPayloadHolder_::Create(IgcRefCount2Proxy const* proxy, unsigned char* data,
                                                             int length)
{
    return IgcSmartPointer<IgcPayloadHolder_>(
        new IgcPayloadHolder_(false, nullptr, proxy ? proxy->object() : nullptr, data, length));
}

IgcSmartPointer<IgcPayloadHolder_> IgcPayloadHolder_::Create(IgcRefCount2Proxy const* proxy,
                                                             unsigned char const* data, int length)
{
    return IgcSmartPointer<IgcPayloadHolder_>(
        new IgcPayloadHolder_(true, nullptr, proxy ? proxy->object() : nullptr, data, length));
}

void IgcPayloadHolder_::init_(bool readOnly, IgcRefCount const* owner, IgcRefCount2 const* owner2,
                              unsigned char const* data, int length)
{
    // Releases the held owner and takes the new one only when they differ.
    owner_ = owner;
    if (owner2 != owner2_) {
        if (IgcRefCount2 const* old = std::exchange(owner2_, nullptr))
            old->delHardRef__();
        // A floating owner becomes held once (hard count 1), as by a counted
        // pointer; a dying one refuses and the holder keeps none.
        if (owner2 && owner2->addHardRef_(this))
            owner2_ = owner2;
    }
    readOnly_ = readOnly;
    data_ = data;
    length_ = length;
}
