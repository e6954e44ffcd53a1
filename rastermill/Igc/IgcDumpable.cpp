/*
 * Writes dumps as text: each IgcDump overload puts an IgcDumpPrefix and one value on a line of its
 * own, while dumpable objects write themselves through dump_. Streaming an object with << dumps it
 * at level 1.
 */
#include "Igc/IgcDumpable.h"

#include <ostream>

std::ostream& operator<<(std::ostream& os, IgcDumpPrefix const& prefix)
{
    // A prefix with label "Q", indent 1 and tag "t" comes out as "Q:     t: "; null parts are left
    // out.
    if (prefix.label())
        os << prefix.label() << ": ";
    for (int i = 0; i < prefix.indent(); ++i)
        os << "    ";
    if (prefix.tag())
        os << prefix.tag() << ": ";
    return os;
}

std::ostream& operator<<(std::ostream& os, IgcDumpable const& object)
{
    object.dump(os, 1);
    return os;
}

namespace {
template <class V>
void line(V const& v, std::ostream& os, IgcDumpPrefix prefix)
{
    os << prefix << v << '\n';
}
}  // namespace

void IgcDump(char value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix) { line(value, os, prefix); }
void IgcDump(unsigned char value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    line(static_cast<char>(value), os, prefix);
}
void IgcDump(int value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix) { line(value, os, prefix); }
void IgcDump(unsigned int value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix) { line(value, os, prefix); }
void IgcDump(char const* value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    // Streaming a null character pointer is undefined, so null becomes an empty line after the
    // prefix.
    os << prefix << (value ? value : "") << '\n';
}
void IgcDump(double value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix) { line(value, os, prefix); }

void IgcDump(void const* value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    // std::hex and std::showbase stay set on a stream, so the caller's flags are put back
    // afterwards.
    std::ios_base::fmtflags const flags = os.flags();
    os << prefix << std::hex << std::showbase << reinterpret_cast<unsigned long>(value) << '\n';
    os.flags(flags);
}

void IgcDump(IgcDumpable const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix)
{
    value.dump_(os, level, prefix);
}
