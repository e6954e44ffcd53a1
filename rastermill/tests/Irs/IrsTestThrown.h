#pragma once
// The text of the engine exception a call throws, "" when it throws none;
// the exception is released.

#include "Igc/IgcException.h"
#include "Igc/IgcRefCount.h"

#include <string>

namespace IrsTest {

template <class F>
std::string Thrown(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        return e->what();
    }
    return "";
}

}  // namespace IrsTest
