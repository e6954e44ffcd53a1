/*
 * Runs a call that is expected to refuse, turns the exception thrown by pointer into an owned one,
 * or null if nothing was thrown, and checks its kind and full message.
 */
#pragma once
// Shared by the type-enumeration tests: caught refusals and name helpers.

#include "Irs/IrsTypes.h"

#include "Igc/IgcException.h"
#include "Irs/Vcc.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace IrsTypesTest {

using I = Irs;
using PT = Irs::PixelTypeId;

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

inline bool EndsWith(std::string const& s, std::string const& tail)
{
    // The size test comes first, so the unsigned subtraction cannot wrap when s is shorter than
    // tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace IrsTypesTest
