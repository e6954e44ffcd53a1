// Compile-time checks of the group data against the counts it states.
#pragma once

#include "glue/ADGroups.h"

namespace ad::detail {

// Also requires row r to sit at index r - 1, because ListOf and CodeOf find a group by that
// position.
constexpr bool CountsHold(int revision) {
  for (int r = 1; r <= kGroupCount; ++r) {
    const GroupDef& g = kGroupDefs[r - 1];
    int want = revision == kMainRevision ? g.count : revision == kRevision181 ? g.count181 : g.count186;
    IdList l = ListOf(revision, r);
    if (g.row != r || l.n != want) return false;
  }
  return true;
}

// An absent group has an empty list and adds nothing.
constexpr int TotalIds(int revision) {
  int n = 0;
  for (int r = 1; r <= kGroupCount; ++r) n += ListOf(revision, r).n;
  return n;
}

// No id in two groups, nor twice in one.
constexpr bool IdsUnique(int revision) {
  // Indexed by id, so it must be larger than the highest id; an index past the end stops
  // compilation.
  bool seen[6000] = {};
  for (int r = 1; r <= kGroupCount; ++r) {
    IdList l = ListOf(revision, r);
    for (int k = 0; k < l.n; ++k) {
      if (seen[l.id[k]]) return false;
      seen[l.id[k]] = true;
    }
  }
  return true;
}

// The last character of the main code has to equal 78 plus the offset: 0 gives N and 12 gives Z.
// CodeOf rebuilds that byte for the other revisions.
constexpr bool CodesHold() {
  for (const GroupDef& g : kGroupDefs) {
    if (g.code.size() != 4 || g.code[0] != 'F' || g.revOffset < 0 || g.revOffset > 12) return false;
    if (uint8_t(g.code[3]) != kMainRevision + g.revOffset) return false;  // 'N' .. 'Z'
  }
  return true;
}

constexpr int GroupsRequested(int revision) {
  int n = 0;
  for (int r = 1; r <= kGroupCount; ++r) n += ListOf(revision, r).present;
  return n;
}

static_assert(CountsHold(kMainRevision), "a main-revision id count does not match its list");
static_assert(CountsHold(kRevision181), "a revision-181 id count does not match its list");
static_assert(CountsHold(kRevision186), "a revision-186 id count does not match its list");
static_assert(TotalIds(kMainRevision) == 2894);
static_assert(IdsUnique(kMainRevision) && IdsUnique(kRevision181) && IdsUnique(kRevision186));
static_assert(CodesHold());
// Equal to kGroupCount, so the main revision requests every group.
static_assert(GroupsRequested(kMainRevision) == 103);
static_assert(GroupsRequested(kRevision181) == 99 && GroupsRequested(kRevision186) == 99);
static_assert(CodeOf(kRevision181, G_adanch) == 0x464E43B5u && CodeOf(kRevision186, G_adanch) == 0x464E43BAu);
// The last byte is revision plus offset: 0xBC is 181 + 7 and 0xC1 is 186 + 7.
static_assert(CodeOf(kRevision181, G_adbox) == 0x464258BCu && CodeOf(kRevision186, G_adbox) == 0x464258C1u);

}  // namespace ad::detail
