// The debug-colour registry: an intrusive queue kept sorted by name, built
// by whichever static initialiser comes first and emptied at exit.

#include "Irs/IrsDebugColor.h"

#include "Igc/IgcString.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// A plain pointer with a constant initialiser is null before any static constructor runs, so
// colours in other translation units can register in whatever order they start.
IrsDebugColor::Queue* Registry = nullptr;

// Colours outlive the registry or the other way round, by the order of
// static destruction: unlink them here without destroying them.
void ClearRegistry()
{
    IrsDebugColor::Queue* q = Registry;
    // Cleared before the unlinking, so that different() called later sees no registry and q()
    // builds a new one instead of using a freed queue.
    Registry = nullptr;
    if (!q)
        return;
    while (!q->isEmpty())
        q->firstNode()->remove();
    delete q;
}

}  // namespace

bool IrsDebugColorCmp::operator()(Node const& x, Node const& y) const
{
    return std::strcmp(x.element().name(), y.element().name()) < 0;
}

IrsDebugColor::Queue& IrsDebugColor::q()
{
    if (!Registry) {
        Registry = new Queue();
        std::atexit(ClearRegistry);
    }
    return *Registry;
}

IrsDebugColor::IrsDebugColor(char const* name, unsigned char red, unsigned char green, unsigned char blue)
    : name_(IgcStrdup(name)), red_(red), green_(green), blue_(blue)
{
    // The destructor does not run for a constructor that throws, so the name has to be freed here.
    try {
        pixelType(IrsPixelType(RGB));
        IrsBufSolid1 alpha = IrsBufSolid1();
        alpha.setInt(IgcDtBit8Id, 255);
        IrsBufSolid colour = IrsBufSolid();
        colour.setInt(IgcDtBit8Id, red, green, blue, 0, 0);
        load(alpha, colour);
    } catch (...) {
        delete[] name_;
        throw;
    }
    // Registering comes last, so a colour that failed to build leaves no node behind. The new node
    // enters at the head and siftDown moves it past the smaller names; the nodes after it are
    // already in order.
    Queue& reg = q();
    reg.addHead(this);
    siftDown(IrsDebugColorCmp());
}

IrsDebugColor::~IrsDebugColor()
{
    // Unlinked before the name is freed, since the comparisons in the queue read it.
    remove();
    delete[] name_;
}

bool IrsDebugColor::different() const
{
    if (!Registry)
        return true;
    std::string const bar(74, '#');
    for (auto* n = Registry->firstNode(); !n->isRoot(); n = n->nextNode()) {
        IrsDebugColor const& o = n->element();
        if (&o == this)
            continue;
        // Weighted distance, green counting most. Two colours that differ by 9 in green alone give
        // 36 and are reported; a difference of 10 gives 40 and passes.
        int const dist = 2 * std::abs(int(red_) - int(o.red_)) + 4 * std::abs(int(green_) - int(o.green_)) +
                         std::abs(int(blue_) - int(o.blue_));
        if (dist < 40) {
            std::cout << bar << std::endl;
            std::cout << "The debug color '" << name_ << "' (" << int(red_) << "," << int(green_) << ","
                      << int(blue_) << ") is too similar to the debug color '" << o.name_ << "' (" << int(o.red_)
                      << "," << int(o.green_) << "," << int(o.blue_) << ")" << std::endl;
            std::cout << "Please change the color and try again" << std::endl;
            std::cout << bar << std::endl;
        }
        if (std::strcmp(name_, o.name_) == 0)
            std::cout << "There are two debug colors with the name '" << name_ << "'" << std::endl;
    }
    return true;
}

IrsDebugColor AffinePreFill_("Affine Op tile prefill", 100, 0, 200);
IrsDebugColor FailedFillCol__("Failed-state tile", 0, 204, 153);
IrsDebugColor LeafOutlineCol__("Non-primary tile outline", 255, 30, 90);
IrsDebugColor TileOutlineCol__("Primary tile outline", 60, 150, 80);
IrsDebugColor UndefinedFillCol__("Undefined RasSupplier pixels", 0, 255, 0);
IrsDebugColor TileGarbageCol__("Unspecified tile pixels", 186, 112, 119);
IrsDebugColor ZombieFillCol__("Zombie-state tile", 0, 255, 100);
