// Compilation of the content models into position automata, the checks
// whether a content model can be satisfied, and the path search over the
// follow sets.
#include <set>
#include <unordered_map>
#include <utility>

#include "xmlweave/DTDTree.h"

// --- compilation -----------------------------------------------------------

namespace {

size_t CountLeaves(const DTDItem* item) {
  size_t n = 0;
  for (const DTDItem* p = item; p; p = p->GetNext()) {
    if (p->GetChild()) n += CountLeaves(p->GetChild());
    if (p->GetConnection() == kLeaf) ++n;
  }
  return n;
}

}  // namespace

void DTDTree::CreateFollowSets() {
  for (DTDElement* e : elements) {
    DTDItem* root = e->GetContentModel();
    if (!root) continue;
    delete e->leaves;
    e->leaves = new std::vector<DTDItem*>;
    e->leaves->reserve(CountLeaves(root) + 1);
    e->leaves->push_back(nullptr);  // position 0 is never used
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

// follow(leaves[i]) |= first for every position i of last, word by word
// over the members instead of bit by bit over the whole range.
void FollowLastWithFirst(const BitVector& last, const BitVector& first, std::vector<DTDItem*>* leaves) {
  const uint32_t* words = last.words();
  const int32_t size = last.size();
  for (int32_t w = last.wordCount() - 1; w >= 0; --w) {
    uint32_t bits = words[w];
    while (bits) {
      const int b = 31 - __builtin_clz(bits);
      bits &= ~(uint32_t(1) << b);
      const int32_t i = w * 32 + b;
      if (i >= 1 && i < size && size_t(i) < leaves->size() && (*leaves)[size_t(i)])
        (*leaves)[size_t(i)]->GetFollowSet()->orWith(first);
    }
  }
}

}  // namespace

void DTDTree::CalculateFollowSets(DTDItem* item, std::vector<DTDItem*>* leaves, bool notFirst) {
  const int32_t n = int32_t(leaves->size());
  for (DTDItem* p = item; p; p = p->next, notFirst = true) {
    delete p->sets;
    p->sets = new DTDItem::CompiledSets(n);

    if (p->child) CalculateFollowSets(p->child, leaves, false);

    const uint8_t occ = p->occurrence;
    const bool repeated = occ == kZeroOrMore || occ == kOneOrMore;
    const bool optional = occ == kOptional || occ == kZeroOrMore;
    if (p->connection == kChoice || p->connection == kSequence) {
      if (repeated) FollowLastWithFirst(p->sets->last, p->sets->first, leaves);
      if (optional) p->nullable = 1;
    } else if (p->connection == kLeaf) {
      p->sets->first.set(p->position);
      p->sets->last.set(p->position);
      if (repeated) p->sets->follow.set(p->position);
      if (optional) p->nullable = 1;
    }

    DTDItem* r = p->parent;
    if (!r) return;  // root items have no siblings
    if (r->connection == kChoice) {
      if (p->nullable) r->nullable = 1;
      r->sets->first.orWith(p->sets->first);
      r->sets->last.orWith(p->sets->last);
    } else if (r->connection == kSequence && notFirst) {
      FollowLastWithFirst(r->sets->last, p->sets->first, leaves);
      if (r->nullable) r->sets->first.orWith(p->sets->first);
      if (!p->nullable) r->sets->last.clearAll();
      r->sets->last.orWith(p->sets->last);
      if (!p->nullable) r->nullable = 0;
    } else if (r->connection == kSequence) {
      r->nullable = p->nullable;
      r->sets->first.orWith(p->sets->first);
      r->sets->last.orWith(p->sets->last);
    }
  }
}

// --- checks ----------------------------------------------------------------

// An element has a finite valid instance exactly when its model can be
// satisfied using only elements already known to have one, so the answers
// are the least fixpoint over the elements a question reaches. Working them
// out element by element while an enclosing check is still running would
// make a provisional "false because this element is being checked"
// permanent; only final answers are stored in the particles.
class ContentModelCheck {
 public:
  // Every element model that d (with its later siblings when chain is set)
  // reaches and whose answer is not known yet gets its final answer stored
  // in its root particle.
  void Settle(DTDItem* d, bool chain) {
    Collect(d, kNone, chain);
    Link();
    std::vector<size_t> work(roots.size());
    for (size_t i = 0; i < work.size(); ++i) work[i] = work.size() - 1 - i;
    while (!work.empty()) {
      const size_t i = work.back();
      work.pop_back();
      if (ok[i] || !Chain(roots[i], kSequence, false)) continue;
      ok[i] = 1;
      for (size_t k = dependentsFrom[i]; k < dependentsFrom[i + 1]; ++k)
        if (const size_t j = dependents[k]; !ok[j]) work.push_back(j);
    }
    for (size_t i = 0; i < roots.size(); ++i) roots[i]->SetIsAValidContentModel(ok[i]);
  }

  // The chain from d combined by connection; store keeps the answers of the
  // particles passed (only once every element answer they read is final).
  bool Chain(DTDItem* d, int16_t connection, bool store) {
    if (!d) return false;
    if (d->validKnown) return d->valid;
    DTDItem* next = d->next;
    const bool sequence = connection == kSequence;
    const bool optional = d->occurrence == kOptional || d->occurrence == kZeroOrMore;
    const uint8_t cdt = d->contentDataType;
    bool result;
    if (optional) {
      result = sequence ? (next ? Chain(next, kSequence, store) : true) : true;
    } else if (cdt == kMixedContent || cdt == kAnyContent || cdt == kEmptyContent || d->connection == kLeaf) {
      const bool v = Item(d);
      result = sequence ? v && (!next || Chain(next, kSequence, store))
                        : v || (next && Chain(next, connection, store));
    } else if (!d->child || Undefined(d)) {
      // The root of an element marked undefined fails whatever its model,
      // as EMPTY, ANY and mixed roots of such an element do.
      result = false;
    } else {
      const bool v = Chain(d->child, d->connection, store);
      result = sequence ? v && (!next || Chain(next, kSequence, store))
                        : v || (next && Chain(next, connection, store));
    }
    if (store) d->SetIsAValidContentModel(result);
    return result;
  }

  // A leaf, or a particle of a model without element content.
  bool Item(DTDItem* d) {
    if (Undefined(d)) return false;
    if (d->contentDataType >= kMixedContent && d->contentDataType <= kEmptyContent) return true;
    DTDItem* ref = d->GetReference();
    return ref && Element(ref);
  }

  bool Undefined(const DTDItem* d) {
    DTDElement* e = d->GetElementDefinition();
    if (!e) return false;
    e->checkedIn = d->elementList;
    return e->undefined;
  }

  // The answer for an element, given its root particle.
  bool Element(DTDItem* root) {
    if (root->validKnown) return root->valid;
    const size_t i = Find(root);
    return i != kNone && ok[i];
  }

  // Answers read an undefined flag that changed: forget all of the DTD's.
  static void Forget(const std::vector<DTDElement*>& elements) {
    std::vector<DTDItem*> stack;
    for (DTDElement* e : elements)
      if (e && e->contentModel) stack.push_back(e->contentModel);
    while (!stack.empty()) {
      DTDItem* p = stack.back();
      stack.pop_back();
      for (; p; p = p->next) {
        p->validKnown = p->valid = p->hasValidKnown = p->hasValid = 0;
        if (p->child) stack.push_back(p->child);
      }
    }
  }

 private:
  static constexpr size_t kNone = ~size_t(0);

  // Gathers the unsettled element models reachable from first; owner is
  // the model first belongs to (kNone for the asked particle).
  void Collect(DTDItem* first, size_t owner, bool chain) {
    std::vector<std::pair<DTDItem*, size_t>> stack{{first, owner}};
    bool siblings = chain;
    while (!stack.empty()) {
      auto [p, in] = stack.back();
      stack.pop_back();
      for (; p; p = siblings ? p->next : nullptr, siblings = true) {
        if (p->child) stack.push_back({p->child, in});
        if (p->connection != kLeaf) continue;
        DTDItem* ref = p->GetReference();
        if (!ref || ref->validKnown) continue;
        size_t& slot = Slot(ref);
        if (slot == kNone) {
          slot = roots.size();
          roots.push_back(ref);
          ok.push_back(0);
          stack.push_back({ref, slot});
        }
        if (in != kNone && in != slot) edges.push_back({slot, in});
      }
    }
  }

  // The edges grouped by the model they leave, each group in the order the
  // edges were found.
  void Link() {
    dependentsFrom.assign(roots.size() + 1, 0);
    for (const auto& e : edges) ++dependentsFrom[e.first + 1];
    for (size_t i = 0; i < roots.size(); ++i) dependentsFrom[i + 1] += dependentsFrom[i];
    dependents.resize(edges.size());
    std::vector<size_t> next(dependentsFrom.begin(), dependentsFrom.end() - 1);
    for (const auto& e : edges) dependents[next[e.first]++] = e.second;
  }

  // A root's entry: by its element's index when the root is the model of
  // the element it names (as every loaded model's root is), else by address.
  bool ByElement(const DTDItem* root) const {
    const std::vector<DTDElement*>* list = root->elementList;
    return list && root->elementIndex >= 0 && size_t(root->elementIndex) < list->size() &&
           (*list)[size_t(root->elementIndex)] && (*list)[size_t(root->elementIndex)]->contentModel == root &&
           (!slotList || slotList == list);
  }
  size_t& Slot(const DTDItem* root) {
    if (!ByElement(root)) return index.emplace(root, kNone).first->second;
    slotList = root->elementList;
    if (bySlot.size() < slotList->size()) bySlot.resize(slotList->size(), kNone);
    return bySlot[size_t(root->elementIndex)];
  }
  size_t Find(const DTDItem* root) const {
    if (ByElement(root))
      return slotList && size_t(root->elementIndex) < bySlot.size() ? bySlot[size_t(root->elementIndex)] : kNone;
    auto it = index.find(root);
    return it == index.end() ? kNone : it->second;
  }

  std::vector<size_t> bySlot;
  const std::vector<DTDElement*>* slotList = nullptr;
  std::unordered_map<const DTDItem*, size_t> index;
  std::vector<DTDItem*> roots;
  std::vector<uint8_t> ok;
  // Model i's dependents: dependents[dependentsFrom[i] .. dependentsFrom[i + 1]).
  std::vector<std::pair<size_t, size_t>> edges;
  std::vector<size_t> dependentsFrom, dependents;
};

void DTDElement::SetUndefined(uint8_t u) {
  if (undefined == u) return;
  undefined = u;
  if (checkedIn) ContentModelCheck::Forget(*checkedIn);
}

bool DTDTree::HasAValidContentModel(DTDItem* d) {
  if (!d) return false;
  if (d->hasValidKnown) return d->hasValid;
  bool result;
  const uint8_t cdt = d->contentDataType;
  ContentModelCheck check;
  if (cdt == kMixedContent || cdt == kAnyContent || cdt == kEmptyContent) {
    result = true;
  } else if (d->connection == kLeaf) {
    DTDItem* ref = d->GetReference();
    if (check.Undefined(d) || !ref) {
      result = false;
    } else {
      check.Settle(d, false);
      result = check.Element(ref);
    }
  } else if (!d->child) {
    result = false;
  } else {
    check.Settle(d->child, true);
    result = check.Chain(d->child, d->connection, true);
  }
  d->SetHasAValidContentModel(result);
  return result;
}

bool DTDTree::IsAValidContentModel(DTDItem* d, int16_t connection) {
  if (!d) return false;
  if (d->validKnown) return d->valid;
  ContentModelCheck check;
  check.Settle(d, true);
  return check.Chain(d, connection, true);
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
