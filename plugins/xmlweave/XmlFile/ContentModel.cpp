// Compilation of the content models into position automata, the checks
// whether a content model can be satisfied, and the path search over the
// follow sets.
#include <set>
#include <utility>

#include "xmlweave/DTDTree.h"

// --- compilation -----------------------------------------------------------

void DTDTree::CreateFollowSets() {
  for (DTDElement* e : elements) {
    DTDItem* root = e->GetContentModel();
    if (!root) continue;
    delete e->leaves;
    e->leaves = new std::vector<DTDItem*>(1, nullptr);  // position 0 is never used
    CalculateLeaves(root, e->leaves);
    CalculateFollowSets(root, e->leaves, false);
  }
}

void DTDTree::CalculateLeaves(DTDItem* item, std::vector<DTDItem*>* leaves) {
  for (DTDItem* p = item; p; p = p->next) {
    if (p->child) CalculateLeaves(p->child, leaves);
    if (p->connection == kLeaf) {
      p->position = int32_t(leaves->size());
      leaves->push_back(p);
    }
  }
}

namespace {

// follow(leaves[i]) |= first for every position i of last.
void FollowLastWithFirst(const BitVector& last, const BitVector& first, std::vector<DTDItem*>* leaves) {
  for (int32_t i = last.size(); i >= 1; --i)
    if (last.get(i) && size_t(i) < leaves->size() && (*leaves)[size_t(i)])
      (*leaves)[size_t(i)]->GetFollowSet()->orWith(first);
}

}  // namespace

void DTDTree::CalculateFollowSets(DTDItem* item, std::vector<DTDItem*>* leaves, bool notFirst) {
  const int32_t n = int32_t(leaves->size());
  for (DTDItem* p = item; p; p = p->next, notFirst = true) {
    delete p->firstSet;
    delete p->lastSet;
    delete p->followSet;
    p->firstSet = new BitVector(n);
    p->lastSet = new BitVector(n);
    p->followSet = new BitVector(n);

    if (p->child) CalculateFollowSets(p->child, leaves, false);

    const uint8_t occ = p->occurrence;
    const bool repeated = occ == kZeroOrMore || occ == kOneOrMore;
    const bool optional = occ == kOptional || occ == kZeroOrMore;
    if (p->connection == kChoice || p->connection == kSequence) {
      if (repeated) FollowLastWithFirst(*p->lastSet, *p->firstSet, leaves);
      if (optional) p->nullable = 1;
    } else if (p->connection == kLeaf) {
      p->firstSet->set(p->position);
      p->lastSet->set(p->position);
      if (repeated) p->followSet->set(p->position);
      if (optional) p->nullable = 1;
    }

    DTDItem* r = p->parent;
    if (!r) return;  // root items have no siblings
    if (r->connection == kChoice) {
      if (p->nullable) r->nullable = 1;
      r->firstSet->orWith(*p->firstSet);
      r->lastSet->orWith(*p->lastSet);
    } else if (r->connection == kSequence && notFirst) {
      FollowLastWithFirst(*r->lastSet, *p->firstSet, leaves);
      if (r->nullable) r->firstSet->orWith(*p->firstSet);
      if (!p->nullable) r->lastSet->clearAll();
      r->lastSet->orWith(*p->lastSet);
      if (!p->nullable) r->nullable = 0;
    } else if (r->connection == kSequence) {
      r->nullable = p->nullable;
      r->firstSet->orWith(*p->firstSet);
      r->lastSet->orWith(*p->lastSet);
    }
  }
}

// --- checks ----------------------------------------------------------------

bool DTDTree::HasAValidContentModel(DTDItem* d) {
  if (!d) return false;
  if (d->hasValidKnown) return d->hasValid;
  bool result;
  const uint8_t cdt = d->contentDataType;
  if (cdt == kMixedContent || cdt == kAnyContent || cdt == kEmptyContent) {
    result = true;
  } else if (d->connection == kLeaf) {
    DTDItem* ref = d->GetReference();
    if (d->IsUndefined() || !ref || d->mark) {
      result = false;
    } else {
      d->mark = 1;
      result = IsAValidContentModel(ref, kSequence);
      d->mark = 0;
    }
  } else if (!d->child || d->mark) {
    result = false;
  } else {
    d->mark = 1;
    result = IsAValidContentModel(d->child, d->connection);
    d->mark = 0;
  }
  d->SetHasAValidContentModel(result);
  return result;
}

bool DTDTree::IsAValidContentModel(DTDItem* d, int16_t connection) {
  if (!d) return false;
  if (d->validKnown) return d->valid;
  DTDItem* next = d->next;
  const bool sequence = connection == kSequence;
  const bool optional = d->occurrence == kOptional || d->occurrence == kZeroOrMore;
  const uint8_t cdt = d->contentDataType;
  bool result;
  if (optional) {
    result = sequence ? (next ? IsAValidContentModel(next, kSequence) : true) : true;
  } else if (cdt == kMixedContent || cdt == kAnyContent || cdt == kEmptyContent || d->connection == kLeaf) {
    auto v = [d, connection]() {
      if (d->IsUndefined()) return false;
      if (d->contentDataType >= kMixedContent && d->contentDataType <= kEmptyContent) return true;
      DTDItem* ref = d->GetReference();
      return ref ? IsAValidContentModel(ref, connection) : false;
    };
    if (sequence)
      result = d->mark ? false : v() && (!next || IsAValidContentModel(next, kSequence));
    else if (d->mark)
      result = next ? IsAValidContentModel(next, connection) : false;
    else
      result = v() || (next && IsAValidContentModel(next, connection));
  } else {
    if (!d->child) {
      d->SetIsAValidContentModel(false);
      return false;
    }
    auto v = [d]() {
      d->mark = 1;
      const bool r = IsAValidContentModel(d->child, d->connection);
      d->mark = 0;
      return r;
    };
    if (sequence)
      result = d->mark ? false : v() && (!next || IsAValidContentModel(next, kSequence));
    else if (d->mark)
      result = next ? IsAValidContentModel(next, connection) : false;
    else
      result = v() || (next && IsAValidContentModel(next, connection));
  }
  d->SetIsAValidContentModel(result);
  return result;
}

// --- path search -----------------------------------------------------------

namespace {

using Pairs = std::set<std::pair<const DTDItem*, int>>;

bool Path(std::deque<int>* path, std::vector<DTDItem*>* leaves, DTDItem* from, int target, Pairs& busy) {
  if (!leaves || !from) return false;
  const BitVector* F = from->GetFollowSet();
  if (!F || F->isZero()) return false;
  if (F->get(target)) {
    if (path) path->push_back(from->GetPosition());
    return true;
  }
  // A pair an enclosing step is working on answers false: the follow steps
  // from `from` run in a cycle that never reaches target.
  if (!busy.insert({from, target}).second) return false;
  struct Release {
    Pairs& b;
    std::pair<const DTDItem*, int> k;
    ~Release() { b.erase(k); }
  } release{busy, {from, target}};

  const int p = from->GetPosition();
  const int count = int(leaves->size());
  if (p > target) {
    BitVector V(count);
    for (int i = 1; i < count; ++i) {
      DTDItem* leaf = (*leaves)[size_t(i)];
      if (leaf && leaf->GetFollowSet() && leaf->GetFollowSet()->get(target) && DTDTree::HasAValidContentModel(leaf))
        V.set(i);
    }
    if (V.isZero()) return false;
    for (int i = p; i < count; ++i) {
      if (V.get(i) && Path(path, leaves, from, i, busy)) {
        if (path) path->push_back(i);
        return true;
      }
    }
    return false;
  }
  auto step = [&](int i) {
    DTDItem* leaf = i < count ? (*leaves)[size_t(i)] : nullptr;
    return F->get(i) && leaf && DTDTree::HasAValidContentModel(leaf) && Path(path, leaves, leaf, target, busy);
  };
  for (int i = p + 1; i < F->size(); ++i)
    if (step(i)) {
      if (path) path->push_front(p);
      return true;
    }
  for (int i = 1; i < p; ++i)
    if (step(i)) {
      if (path) path->push_front(p);
      return true;
    }
  return false;
}

}  // namespace

bool DTDTree::GetAPath(std::deque<int>* path, std::vector<DTDItem*>* leaves, DTDItem* from, int target) {
  Pairs busy;
  return Path(path, leaves, from, target, busy);
}
