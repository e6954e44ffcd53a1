// Storable and text forms of paths, and their dumps. Both readers replay the
// segments through the building operations (bounds and marks are rebuilt,
// never read) into a working copy that the target takes only when the whole
// record was read: paths arrive from image files, and a damaged record must
// not leave half a path behind.

#include "IgcMath/IgcPath.h"

#include "Igc/IgcStore.h"

#include <cctype>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

namespace {
// The location file of the reader's failures.
constexpr char const* Here = "IgcPath";
constexpr int BadSegmentLine = 951;
constexpr int BadEndLine = 961;

bool Finite(IgcFXY p) noexcept { return std::isfinite(p.x) && std::isfinite(p.y); }

long long Position(std::istream& is)
{
    return static_cast<long long>(static_cast<std::streamoff>(is.tellg()));
}

[[noreturn]] void BadSyntax(std::istream& is, int line)
{
    throw static_cast<IgcException*>(new IgcEx_StorableBadSyntax(Position(is), IgcWhere::CreateRaw(Here, line)));
}

// Non-finite coordinates (binary mode can carry them) are refused here:
// nothing downstream can place them.
IgcFXY LoadFinitePoint(IgcLoadContext& cx)
{
    IgcFXY p;
    IgcLoad(p, cx);
    if (!Finite(p))
        BadSyntax(cx.stream(), BadSegmentLine);
    return p;
}

// Every segment the path holds is a line or a curve.
bool IsCurve(IgcContourSegment const& s) { return s.type() == 2; }
}  // namespace

// ---- Storable form ----------------------------------------------------------

void IgcStore(IgcPath const& path, IgcStoreContext& cx)
{
    IgcPath_body const* const b = path.body();
    IgcStore(static_cast<int>(b->fill()), cx);
    IgcStoreSeparator('\n', cx);
    IgcStore(b->len(), cx);
    IgcStoreSeparator('\n', cx);
    for (IgcContour const* c = b->contours().first(); c != nullptr; c = c->next()) {
        IgcContour_body const* const cb = c->body();
        IgcStore(cb->closed() ? 1 : 0, cx);
        IgcStoreSeparator('\n', cx);
        IgcStore(cb->len(), cx);
        IgcStoreSeparator('\n', cx);
        for (IgcContourSegment const* s = cb->segments().first(); s != nullptr; s = s->next()) {
            bool const curve = IsCurve(*s);
            IgcStore(static_cast<signed char>(curve ? 'c' : 'l'), cx);
            IgcStore(s->pointFirst(), cx);
            if (curve) {
                IgcStore(s->point1(), cx);
                IgcStore(s->point2(), cx);
            }
            IgcStore(s->pointLast(), cx);
            IgcStoreSeparator('\n', cx);
        }
    }
}

void IgcLoad(IgcPath& path, IgcLoadContext& cx)
{
    std::istream& is = cx.stream();
    // Shares the target's body until the first change, which copies it.
    IgcPath work(path);
    int rule = 0;
    IgcLoad(rule, cx);
    work.fill(static_cast<IgcPath_types::FillType>(rule));
    int contours = 0;
    IgcLoad(contours, cx);
    if (contours < 0)
        BadSyntax(is, BadSegmentLine);
    for (int i = 0; i < contours; ++i) {
        int closed = 0;
        int segments = 0;
        IgcLoad(closed, cx);
        IgcLoad(segments, cx);
        // Every contour has a segment; the closepath of an empty one would
        // close the contour before it.
        if (segments < 1)
            BadSyntax(is, BadSegmentLine);
        for (int k = 0; k < segments; ++k) {
            signed char tag = 0;
            IgcLoad(tag, cx);
            if (tag != 'l' && tag != 'c')
                BadSyntax(is, BadSegmentLine);
            IgcFXY const start = LoadFinitePoint(cx);
            if (tag == 'l') {
                IgcFXY const end = LoadFinitePoint(cx);
                if (k == 0)
                    work.moveto(start);
                work.lineto(end);
            } else {
                IgcFXY const c1 = LoadFinitePoint(cx);
                IgcFXY const c2 = LoadFinitePoint(cx);
                IgcFXY const end = LoadFinitePoint(cx);
                if (k == 0)
                    work.moveto(start);
                work.curveto(c1, c2, end);
            }
        }
        if (closed != 0)
            work.closepath();
    }
    if (is.fail())
        BadSyntax(is, BadEndLine);
    path = work;
}

// ---- Text form --------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, IgcPath const& path)
{
    IgcPath_body const* const b = path.body();
    os << "PathBounds:   " << b->boundRect() << '\n';
    os << "FillType:     " << static_cast<int>(b->fill()) << '\n';
    os << b->len() << " contours" << '\n';
    int n = 0;
    for (IgcContour const* c = b->contours().first(); c != nullptr; c = c->next()) {
        IgcContour_body const* const cb = c->body();
        os << "contour " << ++n << '\n';
        os << "closed " << (cb->closed() ? 1 : 0) << '\n';
        os << cb->len() << " segments" << '\n';
        for (IgcContourSegment const* s = cb->segments().first(); s != nullptr; s = s->next()) {
            if (IsCurve(*s))
                os << "curveto " << s->pointFirst() << "   " << s->point1() << "   " << s->point2() << "   "
                   << s->pointLast() << '\n';
            else
                os << "lineto " << s->pointFirst() << "   " << s->pointLast() << '\n';
        }
    }
    return os;
}

namespace {
// A point that did not read, or read as a non-finite value, fails the read.
bool ReadPoint(std::istream& is, IgcFXY& p)
{
    is >> p;
    if (is.fail())
        return false;
    if (!Finite(p)) {
        is.setstate(std::ios::failbit);
        return false;
    }
    return true;
}
}  // namespace

std::istream& operator>>(std::istream& is, IgcPath& path)
{
    // Leading white space, one character at a time; the first other one goes
    // back.
    for (;;) {
        int const c = is.get();
        if (c == std::char_traits<char>::eof())
            break;
        if (!std::isspace(static_cast<unsigned char>(c))) {
            bool const wasGood = is.good();
            is.putback(static_cast<char>(c));
            if (wasGood && is.fail())
                is.setstate(std::ios::badbit);
            break;
        }
    }
    // The bounds line: rebuilt, not read. Skipped without being kept, so its
    // length is of no concern.
    is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');

    IgcPath work;
    std::string word;
    int rule = 0;
    int contours = 0;
    is >> word >> rule;
    if (!is.fail())
        work.fill(static_cast<IgcPath_types::FillType>(rule));
    is >> contours >> word;
    if (!is.fail() && contours < 0)
        is.setstate(std::ios::failbit);
    for (int i = 0; i < contours && !is.fail(); ++i) {
        int number = 0;
        int closed = 0;
        int segments = 0;
        is >> word >> number >> word >> closed >> segments >> word;
        // See the storable reader: no contour without segments.
        if (!is.fail() && segments < 1)
            is.setstate(std::ios::failbit);
        for (int k = 0; k < segments && !is.fail(); ++k) {
            is >> word;
            if (is.fail())
                break;
            IgcFXY start;
            IgcFXY c1;
            IgcFXY c2;
            IgcFXY end;
            if (word == "lineto") {
                if (!ReadPoint(is, start) || !ReadPoint(is, end))
                    break;
                if (k == 0)
                    work.moveto(start);
                work.lineto(end);
            } else if (word == "curveto") {
                if (!ReadPoint(is, start) || !ReadPoint(is, c1) || !ReadPoint(is, c2) || !ReadPoint(is, end))
                    break;
                if (k == 0)
                    work.moveto(start);
                work.curveto(c1, c2, end);
            } else {
                is.setstate(std::ios::badbit);
            }
        }
        if (!is.fail() && closed != 0)
            work.closepath();
    }
    if (!is.fail())
        path = work;
    return is;
}

// ---- Dump -------------------------------------------------------------------

void IgcDump(IgcPath const& value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << value << '\n';
}
