#include "Igc/IgcCompid.h"

#include <cstring>
#include <ostream>

// The tag values belong to the build, which may pass them in; without one a
// module reads "(no tag)".
#ifndef IGC_COMPID_TAG
#define IGC_COMPID_TAG "$Name:  $"
#endif
#ifndef IGC_QABUILD_TAG
#define IGC_QABUILD_TAG "$Name:  $"
#endif
#ifndef IGC_TOPMAKE_TAG
#define IGC_TOPMAKE_TAG "$Name:  $"
#endif

namespace {

// Writable: an id shortens its tag in place.
char IgcTag_[] = IGC_COMPID_TAG;
char QaBuildTag_[] = IGC_QABUILD_TAG;
char TopMakeTag_[] = IGC_TOPMAKE_TAG;

char const NoTag_[] = "(no tag)";

// "$Name: R1_2 $" -> "R1_2": drop the keyword (or a leading space), then the
// last word; a tag of one word leaves nothing.
char const* TagText(char* tag)
{
    if (tag == nullptr)
        return NoTag_;
    char* s = tag;
    if (*s == ' ') {
        ++s;
    } else {
        while (*s != '\0' && *s != ' ')
            ++s;
        if (*s == ' ')
            ++s;
    }
    std::size_t n = std::strlen(s);
    if (n > 0) {
        char* p = s + n - 1;
        while (p > s && *p != ' ')
            --p;
        *p = '\0';
    }
    return *s != '\0' ? s : NoTag_;
}

// Takes out whatever ids are left at exit before the list itself goes.
struct CompidQueue {
    IgcCompid::Queue q;
    ~CompidQueue()
    {
        while (q.removeHead() != nullptr) {
        }
    }
};

}  // namespace

IgcCompid IgcCompid_(IgcTag_);
IgcCompid QaBuildCompid(QaBuildTag_);
IgcCompid TopMakeCompid(TopMakeTag_);

int IgcCompidCmp::operator()(Node const& a, Node const& b) const
{
    IgcCompid const& x = a.element();
    IgcCompid const& y = b.element();
    if (&y == &QaBuildCompid)
        return 0;
    if (&x == &QaBuildCompid)
        return 1;
    return std::strcmp(x.str(), y.str()) < 0;
}

IgcCompid::IgcCompid(char* tag) : text_(TagText(tag))
{
    Queue& q = Q_();
    q.addHead(this);
    siftDown(IgcCompidCmp());
}

IgcCompid::~IgcCompid() { remove(); }

IgcCompid::Queue& IgcCompid::Q_()
{
    static CompidQueue list;
    return list.q;
}

char const* IgcCompid::Igc() { return IgcCompid_.str(); }
char const* IgcCompid::BuildId() { return QaBuildCompid.str(); }

void IgcCompid::Dump(std::ostream& os)
{
    for (IgcCompid const& id : Q_())
        os << '\t' << id.str() << '\n';
}
