/*
 * Finds loaded pointers by id with a linear walk in which the first match wins, and calls each
 * entry's dropper when the list is destroyed; an entry with a null dropper is left alone.
 */
#include "Igc/IgcLoadRef.h"

#include <ostream>

IgcLoadRefList::~IgcLoadRefList()
{
    for (IgcLoadRef const& ref : *this)
        if (ref.dropper != nullptr)
            ref.dropper(ref.ptr);
}

void* IgcLoadRefList::ptrFromId(unsigned id) const
{
    // Id 0 gives null without a search, whereas isInList looks for it like any other id.
    if (id == 0)
        return nullptr;
    for (IgcLoadRef const& ref : *this)
        if (ref.id == id)
            return ref.ptr;
    return nullptr;
}

bool IgcLoadRefList::isInList(unsigned id) const
{
    for (IgcLoadRef const& ref : *this)
        if (ref.id == id)
            return true;
    return false;
}

std::ostream& operator<<(std::ostream& os, IgcLoadRef const& ref)
{
    os << "IgcLoadRef: " << '\n';
    os << "  id:      " << ref.id << '\n';
    os << "  ptr:     " << ref.ptr << '\n';
    os << "  dropper: " << reinterpret_cast<std::uintptr_t>(ref.dropper) << '\n';
    return os;
}
