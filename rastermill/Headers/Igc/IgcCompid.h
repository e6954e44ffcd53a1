#pragma once
// Component ids: each engine module carries the source-control tag of the
// sources it was built from ("$Name: <tag> $"), and all ids of the process
// sit in one sorted list that a build can print.
//
// The list is built during static set-up, on one thread, and only read
// afterwards: it takes no lock.

#include "Igc/IgcDq.h"

#include <iosfwd>

class IgcCompid;
struct IgcCompid_d {};

// The build's id first, then the others by tag text in byte order.
struct IgcCompidCmp {
    using Node = IgcDqNode<IgcCompid, IgcCompidCmp, IgcCompid_d>;
    int operator()(Node const& a, Node const& b) const;
};

class IgcCompid : public IgcDqNode<IgcCompid, IgcCompidCmp, IgcCompid_d> {
public:
    using Queue = IgcDq<IgcCompid, IgcCompidCmp, IgcCompid_d>;

    // Takes the tag text out of the writable tag, in place, and links the id
    // at its sorted place. An empty tag (or null) reads "(no tag)".
    explicit IgcCompid(char* tag);
    ~IgcCompid() override;
    IgcCompid(IgcCompid const&) = delete;
    IgcCompid& operator=(IgcCompid const&) = delete;

    char const* str() const noexcept { return text_; }

    // The core module's and the build's tag texts.
    static char const* Igc();
    static char const* BuildId();
    // One line per id in list order: a tab, the tag text.
    static void Dump(std::ostream& os);

    static Queue& Q_();
    static Queue const& ConstQ_() { return Q_(); }

private:
    char const* text_;
};

// The core module's own ids.
extern IgcCompid IgcCompid_;
extern IgcCompid QaBuildCompid;
extern IgcCompid TopMakeCompid;
