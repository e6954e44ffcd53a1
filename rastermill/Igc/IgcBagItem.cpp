/*
 * Prints a bag item as the prefix, optional columns for the key's name and description, and then
 * the value through the item type's own dumpItem.
 */
#include "Igc/IgcBagItem.h"

#include <iomanip>
#include <ostream>

void IgcBagItem_::dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const
{
    char const* const description = IgcKey::LookupDesc(key());
    // At level 0 a key without a description prints nothing, not even its value.
    if (description == nullptr && level == 0)
        return;
    os << prefix;
    // The columns must not change how the value prints.
    std::ios_base::fmtflags const flags = os.flags();
    char const fill = os.fill(' ');
    if (level == 1) {
        char const* const name = IgcKey::Lookup(key());
        os << std::left << std::setw(30) << (name ? name : "(null)");
    }
    if (description != nullptr)
        os << std::right << std::setw(26) << description << ": ";
    os.flags(flags);
    os.fill(fill);
    // The prefix is already out, so the value gets an empty one.
    dumpItem(os, level, IgcDumpPrefix());
}

IgcBagItem_* IgcBagItemHider_::clone() const
{
    return new IgcBagItemHider_(key());
}

void IgcBagItemHider_::dumpItem(std::ostream& os, Level, IgcDumpPrefix prefix) const
{
    os << prefix << " NULL ";
}
