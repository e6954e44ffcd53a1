#pragma once
// Bag items: one value under a key id, owned by at most one bag. Every value
// kind is IgcBagItemT_ over its type plus a concrete class of its own name;
// the kinds differ only in how the value is copied, released and printed.
//
// An item's kind is the type of its value, so a clone (always of the
// template class) has the kind of its original. Bags are filled from file
// data too, hence the typed reads: as<T>() is null for an item of another
// kind instead of a misread value.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcBufBase.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcString.h"

#include <cstddef>
#include <iosfwd>
#include <type_traits>

// The identity of a value type: the address of a tag of its own.
using IgcBagItemKind = void const*;

template <class T>
struct IgcBagItemKindTag_ {
    static constexpr char Tag_ = 0;
};

template <class T>
constexpr IgcBagItemKind IgcBagItemKindOf() noexcept
{
    return &IgcBagItemKindTag_<T>::Tag_;
}

template <class T> class IgcBagItemT_;

class IgcBagItem_ : public IgcIdNode, public IgcDumpable {
public:
    explicit IgcBagItem_(long key) noexcept : IgcIdNode(static_cast<int>(key)) {}
    ~IgcBagItem_() override {}

    // A new item with the same key and an equal value, in no bag.
    virtual IgcBagItem_* clone() const = 0;
    // The value alone; kinds end the line after it.
    virtual void dumpItem(std::ostream& os, Level level, IgcDumpPrefix prefix) const = 0;
    virtual bool isHider() const { return false; }
    // The value type's identity; null for an item without value.
    virtual IgcBagItemKind kind() const { return nullptr; }

    int key() const noexcept { return id; }

    // The item as the kind over T, or null when it is of another kind.
    template <class T>
    IgcBagItemT_<T> const* as() const noexcept
    {
        return kind() == IgcBagItemKindOf<T>() ? static_cast<IgcBagItemT_<T> const*>(this) : nullptr;
    }

    // The whole line: name (level 1), description, value.
    void dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const override;
};

// Makes its key read as absent, whatever the parents hold.
class IgcBagItemHider_ : public IgcBagItem_, public IgcAllocPoolCDT {
public:
    explicit IgcBagItemHider_(int key) noexcept : IgcBagItem_(key) {}
    ~IgcBagItemHider_() override {}

    IgcBagItem_* clone() const override;
    void dumpItem(std::ostream& os, Level level, IgcDumpPrefix prefix) const override;
    bool isHider() const override { return true; }

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }
};

template <class T>
class IgcBagItemT_ : public IgcAllocPoolCDT, public IgcBagItem_ {
public:
    using ValueType = T;

    IgcBagItemT_(long key, T const& v) : IgcBagItem_(key), value(v) {}
    ~IgcBagItemT_() override {}

    // Of the template class itself, whatever the concrete class cloned.
    IgcBagItem_* clone() const override { return new IgcBagItemT_<T>(key(), value); }
    void dumpItem(std::ostream& os, Level level, IgcDumpPrefix prefix) const override
    {
        if constexpr (std::is_same_v<T, bool>)
            IgcDump(static_cast<int>(value), os, level, prefix);
        else
            IgcDump(value, os, level, prefix);
    }
    IgcBagItemKind kind() const override { return IgcBagItemKindOf<T>(); }

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    T value;
};

// The kinds over core types. A bool prints through the int printer (0 or 1).
class IgcBagItem_bool : public IgcBagItemT_<bool> {
public:
    using IgcBagItemT_<bool>::IgcBagItemT_;
};

class IgcBagItem_int : public IgcBagItemT_<int> {
public:
    using IgcBagItemT_<int>::IgcBagItemT_;
};

class IgcBagItem_double : public IgcBagItemT_<double> {
public:
    using IgcBagItemT_<double>::IgcBagItemT_;
};

// Owns a copy of the text (null stays null).
class IgcBagItem_IgcString : public IgcBagItemT_<IgcString> {
public:
    using IgcBagItemT_<IgcString>::IgcBagItemT_;
};

// Shares the buffer: a copy is one more reference.
class IgcBagItem_IgcBufBase_Ptr : public IgcBagItemT_<IgcSmartPointer<IgcBufBase>> {
public:
    using IgcBagItemT_<IgcSmartPointer<IgcBufBase>>::IgcBagItemT_;
};
