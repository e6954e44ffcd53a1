// The DTD model: compiled content models (positions, first, last and follow
// sets, nullable), the bit sets, and the content-model checks and path
// search over loaded DTDs.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "DTDKit.h"

namespace {

using xmltest::Members;
using xmltest::Set;

// Every name the test models use needs a declaration of its own, so this text is appended to each
// DTD whose models refer to a, b, c or d.
constexpr const char* kLeafElements = "<!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY><!ELEMENT d EMPTY>";

class DTDModel : public xmltest::DTDTest {};

// Each row's model is declared for r and compiled, then compared with sets worked out by hand.
// Positions count the named leaves from 1, left to right, and #PCDATA takes none: in
// (#PCDATA|a|b)* a is 1 and b is 2. In (a,(b|c)*,d) the starred group can be skipped or repeated,
// so 2, 3 and 4 can each follow a, b or c, while nothing follows d.
TEST_F(DTDModel, ContentModelsCompileToTheirPositionSets) {
  struct Row {
    const char* model;
    std::vector<std::string> leaves;  // names at positions 1, 2 ...
    std::vector<Set> follow;          // of positions 1, 2 ...
    Set first, last;
    bool nullable;
  } rows[] = {
      {"(a,b,c)*", {"a", "b", "c"}, {{2}, {3}, {1}}, {1}, {3}, true},
      {"(a|b)*", {"a", "b"}, {{1, 2}, {1, 2}}, {1, 2}, {1, 2}, true},
      {"(a,(b|c)*,d)", {"a", "b", "c", "d"}, {{2, 3, 4}, {2, 3, 4}, {2, 3, 4}, {}}, {1}, {4}, false},
      {"((a,b)*,c)", {"a", "b", "c"}, {{2}, {1, 3}, {}}, {1, 3}, {3}, false},
      {"(a*,b*,c*)", {"a", "b", "c"}, {{1, 2, 3}, {2, 3}, {3}}, {1, 2, 3}, {1, 2, 3}, true},
      {"(#PCDATA|a|b)*", {"a", "b"}, {{1, 2}, {1, 2}}, {1, 2}, {1, 2}, true},
      {"(#PCDATA)", {}, {}, {}, {}, false},
      {"(a,b+)", {"a", "b"}, {{2}, {2}}, {1}, {2}, false},
      {"(a?,(b|c))", {"a", "b", "c"}, {{2, 3}, {}, {}}, {1, 2, 3}, {2, 3}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model);
    std::unique_ptr<DTDTree> t = Load(std::string("<!ELEMENT r ") + row.model + ">" + kLeafElements);
    ASSERT_TRUE(t);
    std::vector<DTDItem*>& leaves = Leaves(*t, "r");
    // Slot 0 of the leaf list is a null placeholder, so a leaf's index equals its position. A
    // wrong size must stop the test here, because the loop below indexes the row's vectors by i -
    // 1.
    ASSERT_EQ(leaves.size(), row.leaves.size() + 1);
    EXPECT_EQ(leaves[0], nullptr);
    for (size_t i = 1; i < leaves.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(xmltest::Ascii(leaves[i]->GetName()), row.leaves[i - 1]);
      EXPECT_EQ(leaves[i]->GetPosition(), int(i));
      EXPECT_EQ(Members(leaves[i]->GetFollowSet()), row.follow[i - 1]);
      // A follow set has one bit for each slot of the leaf list, the unused slot 0 included, so a
      // bit number is a position without any shift.
      EXPECT_EQ(leaves[i]->GetFollowSet()->size(), int(leaves.size()));
    }
    DTDItem* root = Root(*t, "r");
    EXPECT_EQ(Members(root->GetFirstSet()), row.first);
    EXPECT_EQ(Members(root->GetLastSet()), row.last);
    EXPECT_EQ(root->IsNullable(), row.nullable);
  }
}

// EMPTY and ANY have no child particles, so the root item itself takes position 1 and is its own
// first and last set. Such a root counts as not nullable, even for EMPTY, and nothing follows it.
TEST_F(DTDModel, EmptyAndAnyRootsAreTheirOwnOnlyLeaf) {
  std::unique_ptr<DTDTree> t = Load("<!ELEMENT e EMPTY><!ELEMENT n ANY><!ELEMENT s (e)>");
  ASSERT_TRUE(t);
  for (const char* name : {"e", "n"}) {
    SCOPED_TRACE(name);
    DTDItem* root = Root(*t, name);
    EXPECT_EQ(root->GetConnection(), kLeaf);
    EXPECT_FALSE(root->HasChild());
    ASSERT_EQ(Leaves(*t, name).size(), 2u);
    EXPECT_EQ(Leaves(*t, name)[1], root);
    EXPECT_EQ(root->GetPosition(), 1);
    EXPECT_EQ(Members(root->GetFirstSet()), Set{1});
    EXPECT_EQ(Members(root->GetLastSet()), Set{1});
    EXPECT_EQ(Members(root->GetFollowSet()), Set{});
    EXPECT_FALSE(root->IsNullable());
  }
}

TEST(BitVectorTest, GrowsOnSetAndClearAndOrKeepsTheLongerSize) {
  BitVector v(3);
  EXPECT_EQ(v.size(), 3);
  EXPECT_TRUE(v.isZero());
  // Reading outside the size gives 0 on either side and does not grow the vector; only set, clear
  // and orWith change the size.
  EXPECT_EQ(v.get(3), 0);
  EXPECT_EQ(v.get(-1), 0);
  EXPECT_EQ(v.get(1000), 0);
  v.set(1);
  v.set(70);  // grows to three words
  EXPECT_EQ(v.size(), 71);
  EXPECT_EQ(Members(&v), (Set{1, 70}));
  // Clearing a bit past the end still grows the vector: index 100 makes the size 101 although no
  // member is added.
  v.clear(100);
  EXPECT_EQ(v.size(), 101);
  EXPECT_EQ(Members(&v), (Set{1, 70}));
  v.set(-5);  // nothing
  EXPECT_EQ(Members(&v), (Set{1, 70}));

  BitVector shortSet(2), longSet(40);
  shortSet.set(0);
  longSet.set(39);
  longSet.set(5);
  // The receiver takes the longer size, here 2 to 40, and keeps its own bit 0 beside the bits 5
  // and 39 it gains.
  shortSet.orWith(longSet);
  EXPECT_EQ(shortSet.size(), 40);
  EXPECT_EQ(Members(&shortSet), (Set{0, 5, 39}));
  // The argument is the receiver itself here, which must leave the members as they were.
  longSet.orWith(longSet);
  EXPECT_EQ(Members(&longSet), (Set{5, 39}));
  // The copy is read again after the source is cleared, so it has to own its bits. The source
  // keeps its size of 40 when emptied.
  BitVector copy(shortSet);
  shortSet.clearAll();
  EXPECT_TRUE(shortSet.isZero());
  EXPECT_EQ(shortSet.size(), 40);
  EXPECT_EQ(Members(&copy), (Set{0, 5, 39}));

  // Growth inside the last word clears the bits between the sizes.
  BitVector w(32);
  // Bit 20 is set and cleared again so that w has 32 bits but no members. The or below then grows
  // x from 1 to 32 bits within one word, and only bit 0 may show.
  w.set(20);
  w.clear(20);
  BitVector x(1);
  x.set(0);
  x.orWith(w);  // size 32, bit 0 only
  x.set(10);
  EXPECT_EQ(Members(&x), (Set{0, 10}));
}

// Sets that start in the vector itself and move to the heap as they grow
// (by set, clear and or, from sizes on both sides of the word boundaries),
// and copies of either kind, against a plain set of members and a size.
TEST(BitVectorTest, MembersAndSizeAcrossWordBoundaries) {
  // The plain reference for one vector. Its size follows the rule the vector keeps: set and clear
  // raise it to index + 1 when that is larger, or raises it to the other's size, and nothing
  // lowers it.
  struct Model {
    std::set<int> members;
    int32_t size;
  };
  // Zero, one, and the sizes on both sides of multiples of 32, where the word count changes. All
  // 144 ordered pairs are run, since or treats receiver and argument differently.
  const int32_t sizes[] = {0, 1, 31, 32, 33, 63, 64, 65, 95, 96, 97, 200};
  // The fixed start value makes each run take the same steps, so a failure can be repeated. The
  // seed carries on from pair to pair, which gives the pairs different step sequences.
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of a generator with a power-of-two modulus repeat after short periods, so the
    // lowest eight are dropped. n must not be 0.
    return (seed >> 8) % n;
  };
  for (int32_t first : sizes) {
    for (int32_t second : sizes) {
      SCOPED_TRACE(std::to_string(first) + " and " + std::to_string(second));
      BitVector a(first), b(second);
      Model ma{{}, first}, mb{{}, second};
      auto check = [](const BitVector& v, const Model& m) {
        ASSERT_EQ(v.size(), m.size);
        ASSERT_EQ(Members(&v), Set(m.members.begin(), m.members.end()));
        ASSERT_EQ(v.isZero(), m.members.empty());
      };
      for (int step = 0; step < 40; ++step) {
        // Odd steps change a and even steps change b, so both grow during the 40 steps and each
        // serves as the other's or argument.
        BitVector& v = step % 2 ? a : b;
        Model& m = step % 2 ? ma : mb;
        // For size 0 the range is -1 to 39, for size 200 it is -1 to 238. The index can thus fall
        // below the vector, inside it, or far enough past it to add a word or more.
        const int32_t i = int32_t(next(uint32_t(std::max(m.size, 1) + 40))) - 1;  // -1 .. past the size
        switch (next(5)) {
          case 0:
          case 1:
            v.set(i);
            if (i >= 0) {
              m.size = std::max(m.size, i + 1);
              m.members.insert(i);
            }
            break;
          case 2:
            v.clear(i);
            if (i >= 0) {
              m.size = std::max(m.size, i + 1);
              m.members.erase(i);
            }
            break;
          case 3: {
            const BitVector& other = step % 2 ? b : a;
            const Model& mo = step % 2 ? mb : ma;
            v.orWith(other);
            // The size grows to the argument's even when the argument has no members.
            m.size = std::max(m.size, mo.size);
            m.members.insert(mo.members.begin(), mo.members.end());
            break;
          }
          default: {
            BitVector copy(v);
            check(copy, m);
            v.clearAll();
            m.members.clear();
            const Set kept = Members(&copy);
            check(copy, Model{std::set<int>(kept.begin(), kept.end()), m.size});
            break;
          }
        }
        // Both vectors are checked after each step, not just the changed one, so an or that
        // altered its argument would show at once.
        check(a, ma);
        check(b, mb);
      }
    }
  }
}

// Builds the chain a, b, c, d out of order: b alone, a before it, d at the end, then c directly
// after b. The last argument is either a marker or the sibling to insert behind.
TEST(DTDTreeTest, InsertItemLinksByMarkersAndSiblings) {
  DTDTree t;
  auto* root = new DTDItem;
  t.SetRootItem(root);
  auto* a = new DTDItem;
  auto* b = new DTDItem;
  auto* c = new DTDItem;
  auto* d = new DTDItem;
  auto* loose = new DTDItem;
  // Without a parent the call succeeds but links nothing, so the item still belongs to the caller,
  // who deletes it.
  EXPECT_TRUE(t.InsertItem(loose, nullptr, nullptr));
  EXPECT_EQ(loose->GetParent(), nullptr);
  delete loose;
  EXPECT_TRUE(t.InsertItem(b, kInsertLastItem, kInsertLastItem));  // the marker as parent: the root
  EXPECT_TRUE(t.InsertItem(a, root, kInsertFirstItem));
  EXPECT_TRUE(t.InsertItem(d, root, kInsertLastItem));
  EXPECT_TRUE(t.InsertItem(c, root, b));
  EXPECT_EQ(root->GetChild(), a);
  EXPECT_EQ(a->GetNext(), b);
  EXPECT_EQ(b->GetNext(), c);
  EXPECT_EQ(c->GetNext(), d);
  // GetLast gives the end of the sibling chain, asked of its first item.
  EXPECT_EQ(a->GetLast(), d);
  EXPECT_EQ(d->GetParent(), root);
  t.DestroySubTree(root);  // LeakSanitizer checks that the chain went with it
}

TEST_F(DTDModel, AttributeListsKeepTheFirstDefinitionAndCompleteIt) {
  DTDElement e;
  DTDAttList list(&e);
  U16String name = xmltest::U16("x");
  // The first definition has no type but does have a default kind. A later definition of the same
  // name may fill in only what is missing, so the type can change and the kind cannot.
  DTDAttribute* first = list.AddAttribute(&name, kAttNone, nullptr, kDefImplied, nullptr);
  auto* values = new ArrayOfPtrsTo<U16String>(true);
  // The strings are length-prefixed: a byte of 1, then the single character.
  values->AddArrayItem(new U16String(reinterpret_cast<const uint8_t*>("\1p"), U16String::kDefault));
  DTDAttribute* again = list.AddAttribute(&name, kAttEnumeration, values, kDefValue,
                                          new U16String(reinterpret_cast<const uint8_t*>("\1p"), U16String::kDefault));
  EXPECT_EQ(again, first);
  EXPECT_EQ(list.CountArrayItems(), 1);
  EXPECT_EQ(first->GetType(), kAttEnumeration);  // the type was missing
  // The same pointer comes back, so the attribute holds the array it was given rather than a copy.
  EXPECT_EQ(first->GetTypeData(), values);
  EXPECT_EQ(first->GetDefValType(), kDefImplied);  // the kind was not
  EXPECT_EQ(first->GetDefValData(), nullptr);

  DTDAttribute fixed(&name, kAttCDATA, nullptr, kDefFixed,
                     new U16String(reinterpret_cast<const uint8_t*>("\1v"), U16String::kDefault));
  DTDAttribute copy(fixed);
  ASSERT_NE(copy.GetDefValData(), nullptr);
  // A copied attribute has its own value string, so the two can be destroyed independently.
  EXPECT_NE(copy.GetDefValData(), fixed.GetDefValData());
  DTDAttribute required(&name, kAttCDATA, nullptr, kDefRequired,
                        new U16String(reinterpret_cast<const uint8_t*>("\1v"), U16String::kDefault));
  DTDAttribute copy2(required);
  EXPECT_EQ(copy2.GetDefValData(), nullptr);  // only kinds 3 and 4 carry a value
  copy2.SetDefaults();
  EXPECT_EQ(copy2.GetName(), nullptr);
  EXPECT_EQ(copy2.GetType(), kAttNone);
}

// --- checks and paths ------------------------------------------------------

TEST_F(DTDModel, ContentModelChecks) {
  // Element a needs another a without end, so it has no finite instance, and s needs a. x escapes
  // through the b of its choice, and doc through its star, which allows no children at all.
  std::unique_ptr<DTDTree> t = Load(
      "<!ELEMENT doc (s|m|e|n|x)*><!ELEMENT s (a)><!ELEMENT a (a)><!ELEMENT m (#PCDATA|b)*><!ELEMENT e EMPTY>"
      "<!ELEMENT n ANY><!ELEMENT b EMPTY><!ELEMENT x (b,(a|b))><!ELEMENT o (q?)><!ELEMENT r (q)><!ELEMENT q EMPTY>");
  ASSERT_TRUE(t);
  // HasAValidContentModel is asked of a leaf and judges the element the leaf names;
  // IsAValidContentModel is asked of the root of a model.
  EXPECT_FALSE(DTDTree::HasAValidContentModel(Leaves(*t, "s")[1]));  // a nests forever
  EXPECT_FALSE(DTDTree::IsAValidContentModel(Root(*t, "a"), 1));
  EXPECT_FALSE(DTDTree::IsAValidContentModel(Root(*t, "s"), 1));
  for (const char* ok : {"m", "e", "n", "x", "doc"}) {
    SCOPED_TRACE(ok);
    EXPECT_TRUE(DTDTree::IsAValidContentModel(Root(*t, ok), 1));
  }
  // The checked flag says only that an answer is stored. It is set here although the answer for a
  // was no.
  EXPECT_TRUE(Root(*t, "a")->IsAValidContentModelChecked());  // cached
  // An optional particle makes its chain valid even over an element marked
  // undefined; a required one does not.
  Elem(*t, "q")->SetUndefined(1);
  EXPECT_TRUE(DTDTree::IsAValidContentModel(Root(*t, "o"), 1));
  EXPECT_FALSE(DTDTree::IsAValidContentModel(Root(*t, "r"), 1));
  EXPECT_FALSE(DTDTree::HasAValidContentModel(Leaves(*t, "r")[1]));
  EXPECT_FALSE(DTDTree::IsAValidContentModel(nullptr, 1));
}

// A model whose root does not name its element (one made by hand) is
// answered like the loaded ones around it.
TEST_F(DTDModel, ContentModelChecksOverAHandMadeRoot) {
  // As loaded, o needs q, which needs itself, so doc would fail as well. Replacing o's model with
  // (e) must turn both valid, while q stays invalid.
  std::unique_ptr<DTDTree> t =
      Load("<!ELEMENT doc (o,p)><!ELEMENT o (q)><!ELEMENT q (q)><!ELEMENT p (e|q)><!ELEMENT e EMPTY>");
  ASSERT_TRUE(t);
  std::vector<DTDElement*>& elements = t->GetElements();
  // A leaf refers to its element by index into the tree's element array, so the place of e has to
  // be looked up first.
  const auto e = std::find(elements.begin(), elements.end(), Elem(*t, "e")) - elements.begin();
  auto* root = new DTDItem;  // (e), without an element of its own
  root->SetConnection(kChoice);
  auto* leaf = new DTDItem;
  leaf->SetPRef(int32_t(e), &elements);
  t->InsertItem(leaf, root, kInsertLastItem);
  DTDElement* o = Elem(*t, "o");
  DTDItem* loaded = o->GetContentModel();
  // The old model is freed by hand, children first, because they are reached through its root. The
  // new root is put in place afterwards.
  t->DestroySubTree(loaded->GetChild());
  delete loaded;
  o->SetContentModel(root);
  EXPECT_TRUE(DTDTree::IsAValidContentModel(Root(*t, "doc"), 1));
  // Asking about doc passes through o, and the answer is stored on the hand-made root too,
  // although it names no element.
  EXPECT_TRUE(root->IsAValidContentModelChecked());
  EXPECT_TRUE(root->GetIsAValidContentModel());
  EXPECT_FALSE(DTDTree::IsAValidContentModel(Root(*t, "q"), 1));
  EXPECT_TRUE(DTDTree::IsAValidContentModel(Root(*t, "p"), 1));
}

// An independent reading of the declarations: a content model is parsed
// from its text, and an element has a finite valid instance when its model
// is satisfied by elements found to have one in an earlier round (the least
// fixpoint); the round an element is found in orders its witness document.
struct Particle {
  char kind = 'n';  // n name, ',' sequence, '|' choice, E EMPTY, A ANY, M mixed
  std::string name;
  // Zero means exactly once; otherwise it holds the ?, * or + read after the name or group.
  char occurrence = 0;
  std::vector<Particle> parts;
};

// A recursive descent over text without spaces, since a blank would become part of a name. For
// (x|y)* it reads x, takes | as the kind, reads y, then stores the star on the group. Mixed models
// drop their names, because they are satisfied by no children.
Particle ParseModel(const std::string& text) {
  if (text == "EMPTY" || text == "ANY") return Particle{text[0], "", 0, {}};
  if (text.rfind("(#PCDATA", 0) == 0) return Particle{'M', "", 0, {}};
  size_t at = 0;
  std::function<Particle()> particle = [&]() {
    Particle p;
    if (text[at] == '(') {
      ++at;
      // A group starts as a sequence and takes its kind from the separators that follow. One with
      // a single member, such as (e), has no separator and stays a sequence, which means the same.
      p.kind = ',';
      p.parts.push_back(particle());
      while (text[at] != ')') {
        p.kind = text[at++];
        p.parts.push_back(particle());
      }
      ++at;
    } else {
      while (at < text.size() && std::string("(),|?*+").find(text[at]) == std::string::npos) p.name += text[at++];
    }
    if (at < text.size() && std::string("?*+").find(text[at]) != std::string::npos) p.occurrence = text[at++];
    return p;
  };
  return particle();
}

using Decls = std::vector<std::pair<std::string, std::string>>;

class Oracle {
 public:
  // Undefined names get no model, so they are never ranked and a required reference to one fails.
  Oracle(const Decls& decls, const std::set<std::string>& undefined) {
    for (const auto& [name, model] : decls)
      if (!undefined.count(name)) models[name] = ParseModel(model);
    // Names found in a round are ranked only after the whole pass, so they cannot support each
    // other. With y (x), x (y|e) and e EMPTY, e gets rank 1, x rank 2 and y rank 3; round 4 finds
    // nothing and ends the loop.
    for (int round = 1;; ++round) {
      std::vector<std::string> found;
      for (const auto& [name, model] : models)
        if (!rank.count(name) && Satisfied(model, round)) found.push_back(name);
      if (found.empty()) break;
      for (const std::string& name : found) rank[name] = round;
    }
  }
  bool Valid(const std::string& name) const { return rank.count(name) > 0; }
  // A smallest-depth valid instance of name.
  std::string Witness(const std::string& name) const {
    // Needs a name for which Valid is true, as both lookups throw otherwise. Passing the element's
    // own rank limits the children to lower ranks, so the recursion ends: y gives y around x
    // around e, since x may not choose y, whose rank 3 is not below 2.
    return "<" + name + ">" + Instance(models.at(name), rank.at(name)) + "</" + name + ">";
  }

 private:
  // Satisfied by elements found before round.
  bool Satisfied(const Particle& p, int round) const {
    // These need no child at all. A + is not among them: it needs one occurrence, just like a
    // plain particle.
    if (p.occurrence == '?' || p.occurrence == '*' || p.kind == 'E' || p.kind == 'A' || p.kind == 'M') return true;
    // While the ranks are being built, all of them are below the round anyway. The comparison
    // matters when Instance asks again with an element's own rank.
    if (p.kind == 'n') return rank.count(p.name) && rank.at(p.name) < round;
    if (p.kind == ',')
      return std::all_of(p.parts.begin(), p.parts.end(), [&](const Particle& q) { return Satisfied(q, round); });
    return std::any_of(p.parts.begin(), p.parts.end(), [&](const Particle& q) { return Satisfied(q, round); });
  }
  std::string Instance(const Particle& p, int round) const {
    // The same condition as in Satisfied, and the two must stay alike, or a model found satisfied
    // could be written out wrongly.
    if (p.occurrence == '?' || p.occurrence == '*' || p.kind == 'E' || p.kind == 'A' || p.kind == 'M') return "";
    if (p.kind == 'n') return Witness(p.name);
    std::string out;
    for (const Particle& q : p.parts) {
      // A choice writes its first satisfied alternative and stops; a sequence writes all its
      // parts, a repeated one once.
      if (p.kind == '|' && !Satisfied(q, round)) continue;
      out += Instance(q, round);
      if (p.kind == '|') break;
    }
    return out;
  }

  std::map<std::string, Particle> models;
  // A name that is absent has no finite valid instance.
  std::map<std::string, int> rank;
};

std::string DeclText(const Decls& decls) {
  std::string text;
  for (const auto& [name, model] : decls) text += "<!ELEMENT " + name + " " + model + ">\n";
  return text;
}

// xmllint's complaints about the document (empty when it is valid).
std::string Lint(const std::string& path) {
  // Error output is joined to standard output because a pipe opened for reading carries only the
  // latter.
  FILE* p = popen(("xmllint --valid --noout '" + path + "' 2>&1").c_str(), "r");
  if (!p) return "no xmllint";
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  const int status = pclose(p);
  // A failing status makes the result non-empty even when nothing was printed, so an empty string
  // means valid and silent. A shell that cannot find xmllint also ends with a failing status.
  return status == 0 ? out : out + " (status " + std::to_string(status) + ")";
}

// name: model, one for each of names prefix0 ... prefix(count-1).
Decls Family(const std::string& prefix, int count, const std::function<std::string(int)>& model) {
  Decls decls;
  for (int i = 0; i < count; ++i) decls.push_back({prefix + std::to_string(i), model(i)});
  return decls;
}

// The extra text goes inside the closing parenthesis: prefix m, count 2 and |e give (m0|m1|e).
std::string Alternatives(const std::string& prefix, int count, const std::string& extra) {
  std::string text = "(";
  for (int i = 0; i < count; ++i) text += (i ? "|" : "") + prefix + std::to_string(i);
  return text + extra + ")";
}

TEST_F(DTDModel, ValidityAnswersAreTheLeastFixpointInAnyAskingOrder) {
  const auto join = [](std::vector<Decls> parts) {
    Decls all;
    for (const Decls& d : parts) all.insert(all.end(), d.begin(), d.end());
    return all;
  };
  // In the chain, c299 leads to e, so validity travels back one element a round: c299 has rank 2
  // and c0 rank 301. The d ring has no way out. In the cliques only the m family has one, through
  // m23.
  const int kChain = 300, kClique = 24;
  struct Row {
    const char* what;
    Decls decls;
    std::set<std::string> undefined;  // marked so after loading
    // Each valid element of such a row costs one xmllint run. A witness nests at most as deep as
    // its element's rank, which would be 301 for c0 of the chain.
    bool lint;                        // the witnesses go to xmllint
  } rows[] = {
      {"mutual recursion with a way out",
       {{"doc", "(x|y)*"}, {"y", "(x)"}, {"x", "(y|e)"}, {"e", "EMPTY"}},
       {},
       true},
      {"cycles without a way out",
       {{"a", "(b)"}, {"b", "(a)"}, {"r", "(a|c)"}, {"c", "EMPTY"}, {"s", "(s)"}, {"t", "(t+,c)"}, {"u", "(u*,c)"},
        {"v", "(c,(v|(w,c)))"}, {"w", "(#PCDATA|v)*"}},
       {},
       true},
      {"elements marked undefined",
       {{"a", "(b|c)"}, {"d", "(b)"}, {"c", "EMPTY"}, {"f", "(b?)"}, {"g", "(c,b+)"}, {"h", "(g|a)"}, {"b", "(c)"},
        {"i", "EMPTY"}, {"j", "(i|d)"}},
       {"b", "i"},
       true},
      {"a long chain of mutually recursive elements",
       join({Family("c", kChain, [](int i) { return i + 1 < kChain ? "(c" + std::to_string(i + 1) + "|c0)" : "(e)"; }),
             Family("d", kChain, [](int i) { return "(d" + std::to_string((i + 1) % kChain) + ",d0?)"; }),
             {{"e", "EMPTY"}}}),
       {},
       false},
      {"cliques of mutually recursive elements",
       join({Family("k", kClique, [](int) { return Alternatives("k", kClique, ""); }),
             Family("m", kClique, [](int i) { return Alternatives("m", kClique, i + 1 == kClique ? "|e" : ""); }),
             Family("q", kClique, [](int i) { return "(" + Alternatives("q", kClique, "") + ",q" + std::to_string(i) + "?)"; }),
             {{"e", "EMPTY"}}}),
       {},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Oracle oracle(row.decls, row.undefined);
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(reversed ? "asked backwards" : "asked forwards");
      // Answers are stored in the items, so each asking order needs a freshly loaded tree;
      // otherwise the second pass would meet the answers of the first.
      std::unique_ptr<DTDTree> t = Load(DeclText(row.decls));
      ASSERT_TRUE(t);
      for (const std::string& name : row.undefined) Elem(*t, name)->SetUndefined(1);
      // Each element's leaves, then the element itself.
      std::vector<std::pair<DTDItem*, std::string>> questions;
      for (const auto& decl : row.decls) {
        // Slot 0 is null, and for EMPTY and ANY the root is its own leaf, so both are passed over
        // here. The root is added below with an empty name, which marks it as a question about the
        // element.
        for (DTDItem* leaf : Leaves(*t, decl.first))
          if (leaf && leaf != Root(*t, decl.first)) questions.push_back({leaf, xmltest::Ascii(leaf->GetName())});
        // The root of an element marked undefined fails like the
        // references to it, whatever its model.
        questions.push_back({Root(*t, decl.first), ""});
      }
      // Backwards, an element is asked before its own leaves and the last declaration comes first,
      // so cycles are entered from other points.
      if (reversed) std::reverse(questions.begin(), questions.end());
      for (size_t i = 0; i < questions.size(); ++i) {
        const auto& [item, leafName] = questions[i];
        if (leafName.empty()) {
          const std::string name = xmltest::Ascii(item->GetName());
          EXPECT_EQ(DTDTree::IsAValidContentModel(item, 1), oracle.Valid(name)) << "element " << name;
        } else {
          EXPECT_EQ(DTDTree::HasAValidContentModel(item), oracle.Valid(leafName)) << "leaf " << leafName;
        }
      }
    }
    if (!row.lint) continue;
    for (const auto& decl : row.decls) {
      // This test has to come before Witness, which has nothing to look up for an element without
      // a rank.
      if (!oracle.Valid(decl.first)) continue;
      SCOPED_TRACE(decl.first);
      // The element serves as the document type, and the whole DTD goes in as the internal subset,
      // the elements marked undefined included. The witness never uses those.
      const std::string path = Write("w.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE " + decl.first + " [\n" +
                                                   DeclText(row.decls) + "]>\n" + oracle.Witness(decl.first) + "\n");
      EXPECT_EQ(Lint(path), "");
    }
  }
}

TEST_F(DTDModel, ValidityAnswersFollowUndefinedFlagsSetLater) {
  const Decls decls = {{"doc", "(x|y)*"}, {"y", "(x)"}, {"x", "(y|e)"}, {"e", "EMPTY"}, {"z", "(x,e?)"}};
  std::unique_ptr<DTDTree> t = Load(DeclText(decls));
  ASSERT_TRUE(t);
  // One tree is asked three times while e is defined, undefined and defined again. Without e only
  // doc stays valid, through its star; y, x and z all depend on e. Stored answers must therefore
  // not outlive a change of the flag.
  for (const std::set<std::string>& undefined : {std::set<std::string>{}, {"e"}, {}}) {
    Elem(*t, "e")->SetUndefined(undefined.count("e") ? 1 : 0);
    const Oracle oracle(decls, undefined);
    SCOPED_TRACE(oracle.Valid("e") ? "e defined" : "e undefined");
    for (const auto& decl : decls) {
      EXPECT_EQ(DTDTree::IsAValidContentModel(Root(*t, decl.first), 1), oracle.Valid(decl.first)) << decl.first;
      for (DTDItem* leaf : Leaves(*t, decl.first)) {
        if (leaf && leaf != Root(*t, decl.first)) {
          EXPECT_EQ(DTDTree::HasAValidContentModel(leaf), oracle.Valid(xmltest::Ascii(leaf->GetName())));
        }
      }
    }
  }
}

// A path lists the positions left on the way and omits the target: in r, 1 to 3 gives 1, 2. A
// target that directly follows is taken at once, so s from 1 to 4 gives just 1. The answers are
// not plain reachability: r from 3 to 2 is expected to find none, although 1 follows 3 and 2
// follows 1.
TEST_F(DTDModel, PathsFollowTheCandidateOrderAndEndOnCycles) {
  std::unique_ptr<DTDTree> t =
      Load(std::string("<!ELEMENT r (a,b,c)*><!ELEMENT s (a,(b|c)*,d)><!ELEMENT u ((a,b)*|c)><!ELEMENT v (a,b)>") +
           kLeafElements);
  ASSERT_TRUE(t);
  struct Row {
    const char* element;
    int from, target;
    bool found;
    std::deque<int> path;
  } rows[] = {
      {"r", 1, 1, true, {1, 2, 3}}, {"r", 3, 1, true, {3}}, {"r", 3, 2, false, {}},
      {"r", 1, 3, true, {1, 2}},    {"s", 1, 4, true, {1}}, {"u", 1, 3, false, {}},
      {"u", 2, 3, false, {}},       {"v", 2, 1, false, {}},  // b's follow set is empty
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.element) + " " + std::to_string(row.from) + "->" + std::to_string(row.target));
    std::vector<DTDItem*>& leaves = Leaves(*t, row.element);
    std::deque<int> path;
    EXPECT_EQ(DTDTree::GetAPath(&path, &leaves, leaves[size_t(row.from)], row.target), row.found);
    // The content of the path is compared only for a search that succeeds; after a failed one it
    // is left open.
    if (row.found) {
      EXPECT_EQ(path, row.path);
    }
    // PathExists has to give the same answer as GetAPath for each row.
    EXPECT_EQ(DTDTree::PathExists(&leaves, leaves[size_t(row.from)], row.target), row.found);
  }
  // A null leaf list or a null starting leaf counts as no path.
  EXPECT_FALSE(DTDTree::PathExists(nullptr, Leaves(*t, "r")[1], 1));
  EXPECT_FALSE(DTDTree::PathExists(&Leaves(*t, "r"), nullptr, 1));
}

}  // namespace
