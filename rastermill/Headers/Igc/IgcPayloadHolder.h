#pragma once
// A stretch of bytes that lives inside another counted object, made to travel
// on its own: the holder keeps the owner alive for as long as it holds the
// bytes. The owner has a single count, or a hard and a soft count.

#include "Igc/IgcRefCount.h"

class IgcPayloadHolder_ : public IgcRefCount {
public:
    IgcPayloadHolder_(bool readOnly, IgcRefCount const* owner, IgcRefCount2 const* owner2,
                      unsigned char const* data, int length);
    // Gives up the two-count owner, then the single-count owner.
    ~IgcPayloadHolder_() override;
    IgcPayloadHolder_(IgcPayloadHolder_ const&) = delete;
    IgcPayloadHolder_& operator=(IgcPayloadHolder_ const&) = delete;

    // Writable bytes (read-only false) or constant bytes (read-only true)
    // owned by the proxy's two-count object.
    static IgcSmartPointer<IgcPayloadHolder_> Create(IgcRefCount2Proxy const* proxy, unsigned char* data,
                                                     int length);
    static IgcSmartPointer<IgcPayloadHolder_> Create(IgcRefCount2Proxy const* proxy,
                                                     unsigned char const* data, int length);

    // (Re)sets every field. An owner that is already held keeps its count
    // untouched; a two-count owner that is being destroyed is not held.
    void init_(bool readOnly, IgcRefCount const* owner, IgcRefCount2 const* owner2, unsigned char const* data,
               int length);
    // The owners stay as they are.
    void initNoRefCount_(bool readOnly, unsigned char const* data, int length) noexcept
    {
        readOnly_ = readOnly;
        data_ = data;
        length_ = length;
    }
    void len(int length) noexcept { length_ = length; }

    int len() const noexcept { return length_; }
    unsigned char const* data() const noexcept { return data_; }
    bool isReadOnly() const noexcept { return readOnly_; }
    IgcRefCount const* owner() const noexcept { return owner_.get(); }
    IgcRefCount2 const* owner2() const noexcept { return owner2_; }

private:
    IgcSmartPointerConst<IgcRefCount> owner_;
    IgcRefCount2 const* owner2_ = nullptr;  // holds one hard reference
    unsigned char const* data_ = nullptr;
    int length_ = 0;
    bool readOnly_ = false;
};
