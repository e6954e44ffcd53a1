#pragma once
// Shared by the pixel-type tests: names and suffixes, caught refusals, and
// reference rules for changes of type written from the type names alone.

#include "Irs/IrsPixelType.h"

#include "Igc/IgcException.h"
#include "Irs/IrsBufSolid.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>

namespace IrsPixelTypeTest {

using I = Irs;
using PT = Irs::PixelTypeId;
using T = IrsPixelType;

template <class F>
inline IgcSmartPointerConst<IgcException> Caught(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        return IgcAdopt(e);
    }
    return nullptr;
}

inline void ExpectUnsupported(IgcSmartPointerConst<IgcException> const& e, std::string const& message)
{
    ASSERT_TRUE(e) << "no exception, expected " << message;
    EXPECT_NE(dynamic_cast<IgcEx_Unsupported const*>(e.get()), nullptr);
    EXPECT_EQ(std::string(e->what()), "Unsupported: " + message);
}

inline std::string Name(PT id) { return I::Str(id); }
inline PT Named(std::string const& name) { return I::PixelTypeIdFromStr(name.c_str()); }

inline bool EndsWith(std::string const& s, std::string const& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
inline bool StartsWith(std::string const& s, std::string const& head) { return s.compare(0, head.size(), head) == 0; }

inline std::string Strip(std::string const& s, std::string const& tail) { return s.substr(0, s.size() - tail.size()); }

// The names' depth suffixes, by data type (the 8-bit member has none).
constexpr char const* DepthSuffix[] = {"1", "2", "4", "", "16", "F", "D", "C"};

// The depth suffix of a run member in the map; null for a map without one.
inline char const* MapSuffix(int m)
{
    switch (m) {
    case I::Normal1: return "1";
    case I::Normal2: return "2";
    case I::Normal4: return "4";
    case I::Normal8: return "";
    case I::Normal16: return "16";
    case I::MapFloat: return "F";
    case I::MapDouble: return "D";
    case I::MapComplex: return "C";
    default: return nullptr;
    }
}

// Every pixel type, NoPixelTypeId included.
template <class F>
inline void ForAllTypes(F&& f)
{
    for (int i = 0; i < I::MaxPixelTypeId; ++i) {
        SCOPED_TRACE(Name(PT(i)));
        f(PT(i));
    }
}

// Result of a change that may throw: the new id, or the message.
struct Outcome {
    PT id = I::NoPixelTypeId;
    std::string error;
};

template <class F>
inline Outcome Attempt(F&& f)
{
    PT id = I::NoPixelTypeId;
    auto e = Caught([&] { id = f(); });
    if (e) {
        EXPECT_NE(dynamic_cast<IgcEx_Unsupported const*>(e.get()), nullptr);
        std::string what = e->what();
        EXPECT_TRUE(StartsWith(what, "Unsupported: ")) << what;
        return {I::NoPixelTypeId, what.substr(13)};
    }
    return {id, ""};
}

// A change applied to a copy; a failed change must leave the id alone.
template <class F>
inline Outcome Change(PT from, F&& change)
{
    T t(from);
    Outcome o = Attempt([&] {
        change(t);
        return t.id();
    });
    if (!o.error.empty()) {
        EXPECT_EQ(t.id(), from) << "changed by a failed " << o.error;
    }
    return o;
}

inline void ExpectOutcome(Outcome const& got, Outcome const& want)
{
    EXPECT_EQ(got.error, want.error);
    if (want.error.empty()) {
        EXPECT_EQ(Name(got.id), Name(want.id));
    }
}

// ---- Reference rules, written from the names -------------------------------

// The same type in another map: the plain member of the group's main family
// at the map's suffix, with the twin suffix that carries over.
inline Outcome InMapByName(PT t, int m)
{
    if (m == I::MapOf(t))
        return {t, ""};
    std::string const name = Name(t);
    std::string stem, twin;
    switch (I::GroupOf(t)) {
    case I::CG_RGB:
        stem = "RGB";
        twin = EndsWith(name, "U") ? "U" : "";
        break;
    case I::CG_CMYK:
        stem = "CMYK";
        twin = EndsWith(name, "U") ? "U" : "";
        break;
    case I::CG_Matte:
        stem = "Matte";
        twin = EndsWith(name, "Inv") ? "Inv" : "";
        break;
    case I::CG_Mono: stem = StartsWith(name, "BW") ? "BW" : "WB"; break;
    default: return {I::NoPixelTypeId, "Unexpected Irs::ColorGroup"};
    }
    if (t == I::NoPixelTypeId)
        twin = "U";  // its row says not premultiplied
    std::string suffix;
    if (m == I::DS228)
        suffix = stem == "CMYK" ? "228" : "";
    else if (char const* s = MapSuffix(m))
        suffix = s;
    else
        return {I::NoPixelTypeId, "Unexpected Irs::Map"};
    PT const r = Named(stem + suffix + twin);
    EXPECT_NE(r, I::NoPixelTypeId) << stem + suffix + twin;
    return {r, ""};
}

// The twins: the name with the suffix added or removed, when that names a type.
inline PT TwinByName(PT t, std::string const& suffix)
{
    std::string const name = Name(t);
    if (t == I::NoPixelTypeId)
        return I::NoPixelTypeId;
    return EndsWith(name, suffix) ? Named(Strip(name, suffix)) : Named(name + suffix);
}

}  // namespace IrsPixelTypeTest
