#pragma once
// Owners of the elements that Mtrx arrays view. Arrays, views and iterators
// hold a counted const pointer to the owner; the elements live as long as
// any of them does.

#include "Igc/IgcException.h"
#include "Igc/IgcRefCount.h"

#include <cstdint>

namespace Mtrx {

class Buffer : public IgcRefCount {
public:
    virtual ~Buffer() = 0;
    // True when the elements may be seen through more than one holder.
    virtual bool isAliased_() const = 0;
    virtual bool isValid_() const = 0;
};

inline Buffer::~Buffer() = default;

// A heap array of count elements, not initialised.
template <class T>
class AutoBuffer : public Buffer {
public:
    // Refuses a negative count; 0 gives a buffer without storage.
    static IgcSmartPointerConst<AutoBuffer> Create(int n)
    {
        if (n < 0)
            throw static_cast<IgcException*>(
                new IgcEx_LogicError("Mtrx::AutoBuffer::Create with a negative count", IGC_WHERE));
        return IgcSmartPointerConst<AutoBuffer>(new AutoBuffer(n));
    }

    ~AutoBuffer() override { delete[] data_; }

    bool isAliased_() const override { return refCount() > 1; }
    bool isValid_() const override { return count_ >= 0 && (data_ != nullptr) == (count_ > 0); }

    int32_t count() const noexcept { return count_; }
    // Arrays hold the buffer const but write its elements.
    T* data() const noexcept { return data_; }

private:
    explicit AutoBuffer(int n) : count_(n), data_(n > 0 ? new T[n] : nullptr) {}
    AutoBuffer(AutoBuffer const&) = delete;
    AutoBuffer& operator=(AutoBuffer const&) = delete;

    int32_t count_;
    T* data_;
};

}  // namespace Mtrx
