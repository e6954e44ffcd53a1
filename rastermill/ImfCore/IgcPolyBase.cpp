/*
 * Gives an object the readable name of its class, demangled on first request and then looked up in
 * a map under one lock.
 */
#include "ImfCore/IgcPolyBase.h"

#include "Igc/IgcMutex.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace {

constinit IgcMutex_Static__ NamesLock_;

// Demangled once per class; entries are never removed, so the texts stay put.
std::map<std::type_index, std::string>& Names_()
{
    // Allocated and never deleted, so a name handed out earlier still stands while other statics
    // are being destroyed.
    static auto* names = new std::map<std::type_index, std::string>;
    return *names;
}

}  // namespace

char const* IgcPolyBase::className() const
{
    std::type_info const& t = typeid(*this);
    IgcLocker<IgcMutex_Static__> hold(NamesLock_);
    auto& names = Names_();
    auto it = names.find(t);
    if (it == names.end()) {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status),
                                                 std::free);
        // A name that cannot be demangled is stored in its raw form, so the failure is not
        // retried.
        it = names.emplace(t, status == 0 && d ? std::string(d.get()) : std::string(t.name())).first;
    }
    return it->second.c_str();
}
