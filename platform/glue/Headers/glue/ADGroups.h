// The host function groups as data (Groups.def) and the slot lists of each
// interface revision, expanded at compile time. Slot k (from 1) of a filled
// table holds the function of the k-th id of the group's list; slot 0 holds
// the magic word and is never called.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "glue/ADConstants.h"

namespace ad {

enum GroupRow : int {
  G_none = 0,
#define AD_GROUP(row, name, code, rev, n, ids, n181, r181, n186, r186) G_##name = row,
#include "glue/Groups.def"
#undef AD_GROUP
};

inline constexpr int kGroupCount = 103;
inline constexpr int kMaxIds = 288;

struct GroupDef {
  int row;
  std::string_view name;
  std::string_view code;  // the main revision's code
  int revOffset;
  int count;
  std::string_view ids;
  int count181;
  std::string_view rule181;
  int count186;
  std::string_view rule186;
};

inline constexpr GroupDef kGroupDefs[kGroupCount] = {
#define AD_GROUP(row, name, code, rev, n, ids, n181, r181, n186, r186) \
  {row, #name, code, rev, n, ids, n181, r181, n186, r186},
#include "glue/Groups.def"
#undef AD_GROUP
};

// One group's request list in one revision.
struct IdList {
  bool present = true;
  int n = 0;
  uint16_t id[kMaxIds] = {};

  constexpr int SlotOf(int wanted) const {
    for (int k = 0; k < n; ++k)
      if (id[k] == wanted) return k + 1;
    return 0;
  }
};

namespace detail {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr void SkipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

constexpr int Number(std::string_view s, size_t& i) {
  if (i >= s.size() || !IsDigit(s[i])) throw "expected an id";
  int v = 0;
  while (i < s.size() && IsDigit(s[i])) v = v * 10 + (s[i++] - '0');
  return v;
}

constexpr void Push(IdList& l, int id) {
  if (l.n == kMaxIds) throw "too many ids";
  l.id[l.n++] = uint16_t(id);
}

// "128-139 142" up to the end or to a character that is no id.
constexpr IdList Ids(std::string_view s, size_t& i) {
  IdList l;
  for (SkipSpace(s, i); i < s.size() && IsDigit(s[i]); SkipSpace(s, i)) {
    int a = Number(s, i), b = a;
    if (i < s.size() && s[i] == '-') {
      ++i;
      b = Number(s, i);
      if (b < a) throw "a range must ascend";
    }
    for (int v = a; v <= b; ++v) Push(l, v);
  }
  return l;
}

constexpr IdList Ids(std::string_view s) {
  size_t i = 0;
  IdList l = Ids(s, i);
  if (i != s.size()) throw "stray text in an id list";
  return l;
}

constexpr bool Starts(std::string_view s, size_t i, std::string_view word) {
  return s.substr(i, word.size()) == word;
}

constexpr IdList Without(const IdList& base, const IdList& drop) {
  IdList out;
  for (int k = 0; k < drop.n; ++k)
    if (!base.SlotOf(drop.id[k])) throw "without names an id the list lacks";
  for (int k = 0; k < base.n; ++k)
    if (!drop.SlotOf(base.id[k])) Push(out, base.id[k]);
  return out;
}

constexpr IdList AddAfter(const IdList& base, int x, int y) {
  int at = base.SlotOf(y);
  if (!at || base.SlotOf(x)) throw "adds needs a present anchor and a new id";
  IdList out;
  for (int k = 0; k < base.n; ++k) {
    Push(out, base.id[k]);
    if (k + 1 == at) Push(out, x);
  }
  return out;
}

// Applies a list rule ("same", "absent", "without ...", "adds X after Y,
// ...", "the ids in the order ...", joined by "; ") to a base list.
constexpr IdList Apply(IdList base, std::string_view rule) {
  if (rule == "absent") {
    IdList none;
    none.present = false;
    return none;
  }
  if (rule == "same") return base;
  size_t i = 0;
  while (i < rule.size()) {
    if (Starts(rule, i, "without ")) {
      i += 8;
      base = Without(base, Ids(rule, i));
    } else if (Starts(rule, i, "the ids in the order ")) {
      i += 21;
      base = Ids(rule, i);
    } else if (Starts(rule, i, "adds ")) {
      i += 5;
      for (;;) {
        int x = Number(rule, i);
        if (!Starts(rule, i, " after ")) throw "expected after";
        i += 7;
        base = AddAfter(base, x, Number(rule, i));
        if (!Starts(rule, i, ", ")) break;
        i += 2;
      }
    } else {
      throw "unknown list rule";
    }
    if (Starts(rule, i, "; ")) i += 2;
    else if (i != rule.size()) throw "stray text in a list rule";
  }
  return base;
}

}  // namespace detail

// The request list of a group (row 1..103) in a revision.
constexpr IdList ListOf(int revision, int row) {
  const GroupDef& g = kGroupDefs[row - 1];
  IdList l = detail::Ids(g.ids);
  if (revision == kMainRevision) return l;
  l = detail::Apply(l, g.rule181);
  if (revision == kRevision181 || !l.present) return l;
  return detail::Apply(l, g.rule186);
}

// The group code in a revision: the main code's three letters, then the
// revision base plus the group's offset.
constexpr uint32_t CodeOf(int revision, int row) {
  const GroupDef& g = kGroupDefs[row - 1];
  return uint32_t(uint8_t(g.code[0])) << 24 | uint32_t(uint8_t(g.code[1])) << 16 |
         uint32_t(uint8_t(g.code[2])) << 8 | uint32_t(revision + g.revOffset);
}

template <int Revision>
struct Lists {
  std::array<IdList, kGroupCount + 1> list{};  // by row; 0 unused
  constexpr Lists() {
    for (int r = 1; r <= kGroupCount; ++r) list[size_t(r)] = ListOf(Revision, r);
  }
};

template <int Revision>
inline constexpr Lists<Revision> kLists{};

// The slot of host function `Id` in group `G` of this plug-in's revision; an
// id the revision's list lacks does not compile.
template <GroupRow G, int Id, int Revision = kRevision>
consteval int SlotOf() {
  const IdList& l = kLists<Revision>.list[size_t(G)];
  if (!l.present) throw "this revision does not request the group";
  int k = l.SlotOf(Id);
  if (!k) throw "the group's list in this revision lacks the id";
  return k;
}

}  // namespace ad
