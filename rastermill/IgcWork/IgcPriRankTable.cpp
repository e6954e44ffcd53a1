#include "Igc/IgcException.h"
#include "IgcWork/IgcPriRank.h"

// The ranked-object operations need the work objects; they land with them.
namespace {
[[noreturn]] void NotYet() { IgcThrow(new IgcEx_LogicError("rank table not connected", IGC_WHERE)); }
}  // namespace

int IgcPriRank_Cmp::operator()(IgcDqNode<IgcPriRank_Node, IgcPriRank_Cmp, IgcPriRank_d> const&,
                               IgcDqNode<IgcPriRank_Node, IgcPriRank_Cmp, IgcPriRank_d> const&) const
{
    NotYet();
}
IgcPriRank_Node::IgcPriRank_Node(IgcWork__* obj) : obj_(obj) { NotYet(); }
IgcPriRank_Node::~IgcPriRank_Node() = default;
void IgcPriRank::priRank(IgcWork__*, int) { NotYet(); }
void IgcPriRank::L_handleDone(IgcWork__*) { NotYet(); }
void IgcPriRank::L_pushBottom(IgcPriRank_Node*, IgcPri) { NotYet(); }
void IgcPriRank::maybeRenormalize() {}
void IgcPriRank::remove(IgcWork__*) { NotYet(); }
void IgcPriRank::L_remove(IgcWork__*) { NotYet(); }
void IgcPriRank::priReset() { NotYet(); }
