// The XML tree: links and insertion, unique ids, attribute values, the set
// of ID values, traversal, destruction, the flag word, and the required
// children that new elements get from their DTD.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DTDKit.h"
#include "xmlweave/XMLTree.h"

namespace {

using xmltest::Ascii;

class XMLTreeT : public xmltest::DTDTest {
 protected:
  static Handle H(const std::string& s) {
    Handle h = nullptr;
    EXPECT_EQ(PtrToHand(s.data(), &h, Size(s.size())), noErr);
    return h;
  }
  static std::vector<std::string> Children(XMLItem* item) {
    std::vector<std::string> names;
    for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) names.push_back(Ascii(c->GetTagName()));
    return names;
  }
  // The subtree as text: name(children...).
  static std::string Shape(XMLItem* item) {
    std::string s = Ascii(item->GetTagName());
    if (item->HasChild()) {
      s += "(";
      for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) s += Shape(c) + (c->GetNext() ? "," : "");
      s += ")";
    }
    return s;
  }
  static XMLAttribute* Attr(XMLItem* item, const std::string& name) {
    XMLAttList* l = item->GetAttList();
    for (int32_t i = 0; l && i < l->CountArrayItems(); ++i)
      if (Ascii(l->GetAt(i)->GetName()) == name) return l->GetAt(i);
    return nullptr;
  }
};

TEST_F(XMLTreeT, InsertionPlacesAndIds) {
  XMLTree tree;
  XMLItem* root = tree.InsertXMLItem(nullptr, kInsertFirstXML);
  EXPECT_EQ(tree.GetTopItem(), root);  // an empty tree takes the first item as its root
  EXPECT_EQ(root->GetID(), 0);
  EXPECT_EQ(root->GetParent(), nullptr);
  auto named = [](XMLItem* i, const char* n) {
    U16String s = xmltest::U16(n);
    i->SetOwnName(new U16String(s));
    return i;
  };
  XMLItem* b = named(tree.InsertXMLItem(root, kInsertLastXML), "b");
  named(tree.InsertXMLItem(root, root), "a");       // after = parent: first
  named(tree.InsertXMLItem(root, b), "c");          // after the last child: appended
  named(tree.InsertXMLItem(root, kInsertLastXML), "d");
  named(tree.InsertXMLItem(root, b), "bb");         // between
  named(tree.InsertXMLItem(root, kInsertFirstXML), "first");
  EXPECT_EQ(Children(root), (std::vector<std::string>{"first", "a", "b", "bb", "c", "d"}));
  EXPECT_EQ(Ascii(static_cast<XMLItem*>(root->GetLastChild())->GetTagName()), "d");
  EXPECT_EQ(b->GetXMLPosition(), 3);
  EXPECT_EQ(static_cast<XMLItem*>(b->TreeNodeBase::GetLast()), root->GetLastChild());

  // Ids are given once, in order; FixItemId fills the missing ones only and
  // never touches the root.
  XMLItem* fresh = new XMLItem();
  ASSERT_TRUE(tree.InsertXMLItem(fresh, b, kInsertLastXML));
  EXPECT_EQ(fresh->GetID(), 0);
  tree.FixItemId();
  EXPECT_EQ(fresh->GetID(), 7);
  EXPECT_EQ(root->GetID(), 0);
  EXPECT_EQ(tree.ItemFromID(7), fresh);
  EXPECT_EQ(tree.ItemFromID(1), b);
  EXPECT_EQ(tree.ItemFromID(99), nullptr);

  // Unlinking keeps the first and last children right.
  tree.DestroyXMLItem(static_cast<XMLItem*>(root->GetChild()));
  tree.DestroyXMLItem(static_cast<XMLItem*>(root->GetLastChild()));
  tree.DestroyXMLItem(b);
  EXPECT_EQ(Children(root), (std::vector<std::string>{"a", "bb", "c"}));
  EXPECT_EQ(static_cast<XMLItem*>(root->GetChild())->GetPrevious(), nullptr);
  EXPECT_EQ(static_cast<XMLItem*>(root->GetLastChild())->GetNextSibl(), nullptr);
}

TEST_F(XMLTreeT, GetLastWithoutParentFollowsTheChain) {
  auto a = std::make_unique<TreeNodeBase>(), b = std::make_unique<TreeNodeBase>(),
       c = std::make_unique<TreeNodeBase>();
  a->SetNext(b.get());
  b->SetNext(c.get());
  EXPECT_EQ(a->GetLast(), c.get());
  EXPECT_EQ(c->TraverseToFirst(), a.get());
}

TEST_F(XMLTreeT, WhileParsingOnlyTheLastChildFollowsAnAppend) {
  XMLTree tree;
  XMLItem* root = tree.InsertXMLItem(nullptr, kInsertFirstXML);
  XMLItem* a = tree.InsertXMLItem(root, kInsertLastXML);
  gParserOptimization = 1;
  XMLItem* b = tree.InsertXMLItem(root, kInsertLastXML);
  XMLItem* c = tree.InsertXMLItem(root, kInsertLastXML);
  gParserOptimization = 0;
  EXPECT_EQ(root->GetChild(), a);
  EXPECT_EQ(root->GetLastChild(), c);
  EXPECT_EQ(b->GetPrevious(), a);
  EXPECT_EQ(c->GetParent(), root);
}

// The five links of every node, written plainly as they are defined, side
// by side with the nodes, which keep some of them folded into others:
// random link edits (also ones that leave a node's parent or siblings at
// odds with each other for a while, as edits do midway, and appends while
// parsing, of linked nodes and of nodes that stand alone, through the
// tree's insertion at the end) must leave every link of every node as the
// plain model has it.
TEST_F(XMLTreeT, LinksReadBackAsSetInAnyOrderOfEdits) {
  constexpr int kNodes = 9;
  struct Links {
    int parent = -1, first = -1, last = -1, next = -1, previous = -1;
  };
  struct Model {
    Links n[kNodes];
    bool looped = false;  // an edit ran into a loop of siblings
    int ToFirst(int i) {
      for (int steps = 0; n[i].previous >= 0; i = n[i].previous)
        if (++steps > kNodes) return looped = true, i;
      return i;
    }
    int ToLast(int i) {
      for (int steps = 0; n[i].next >= 0; i = n[i].next)
        if (++steps > kNodes) return looped = true, i;
      return i;
    }
    // Whether the sibling links run into a loop (the edit is left out).
    bool Loops() const {
      if (looped) return true;
      for (int i = 0; i < kNodes; ++i) {
        int a = i, b = i, steps = 0;
        while (n[a].next >= 0 && ++steps <= kNodes) a = n[a].next;
        steps = 0;
        while (n[b].previous >= 0 && ++steps <= kNodes) b = n[b].previous;
        if (n[a].next >= 0 || n[b].previous >= 0) return true;
      }
      return false;
    }
    void SetChild(int p, int c) {
      n[p].first = c;
      n[p].last = c >= 0 ? ToLast(c) : -1;
      if (c >= 0) n[c].parent = p;
    }
    void SetNext(int a, int b, bool parsing) {
      n[a].next = b;
      if (b >= 0) {
        n[b].previous = a;
        n[b].parent = n[a].parent;
      }
      const int p = n[a].parent;
      if (p < 0) return;
      if (parsing) {
        n[p].last = b >= 0 ? b : a;
      } else {
        n[p].first = ToFirst(a);
        n[p].last = b >= 0 ? ToLast(b) : a;
      }
    }
    void SetPrevious(int a, int b) {
      n[a].previous = b;
      if (b >= 0) {
        n[b].next = a;
        n[b].parent = n[a].parent;
      }
      const int p = n[a].parent;
      if (p < 0) return;
      n[p].first = b >= 0 ? ToFirst(b) : a;
      n[p].last = ToLast(a);
    }
  };
  std::vector<std::unique_ptr<TreeNodeBase>> nodes;
  for (int i = 0; i < kNodes; ++i) nodes.push_back(std::make_unique<TreeNodeBase>());
  auto node = [&](int i) { return i < 0 ? nullptr : nodes[size_t(i)].get(); };
  auto index = [&](const TreeNodeBase* t) {
    for (int i = 0; i < kNodes; ++i)
      if (nodes[size_t(i)].get() == t) return i;
    return t ? -2 : -1;
  };
  Model m;
  TreeBase tree;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  int applied = 0;
  for (int step = 0; step < 25000; ++step) {
    const int a = int(next(kNodes));
    int b = int(next(kNodes + 1)) - 1;
    if (b == a) b = -1;
    const int op = int(next(5));
    const bool parsing = (op == 1 || op == 4) && next(2);
    Model edited = m;
    switch (op) {
      case 0: edited.SetChild(a, b); break;
      case 1: edited.SetNext(a, b, parsing); break;
      case 2: edited.SetPrevious(a, b); break;
      case 3: edited.n[a].parent = b; break;
      default: {
        // b, standing alone, after the last of a's first child's siblings
        // (as its parent has them): InsertBaseItem(b, a, kInsertLast).
        if (b < 0 || m.n[b].parent >= 0 || m.n[b].next >= 0 || m.n[b].previous >= 0) continue;
        edited.n[b].parent = a;
        if (const int f = edited.n[a].first; f < 0) {
          edited.SetChild(a, b);
        } else {
          const int last = edited.n[f].parent >= 0 ? edited.n[edited.n[f].parent].last : edited.ToLast(f);
          if (last < 0) continue;
          edited.SetNext(last, b, parsing);
        }
        break;
      }
    }
    if (edited.Loops()) continue;
    ++applied;
    m = edited;
    gParserOptimization = parsing;
    switch (op) {
      case 0: node(a)->SetChild(node(b)); break;
      case 1: node(a)->SetNext(node(b)); break;
      case 2: node(a)->SetPreviousSibling(node(b)); break;
      case 3: node(a)->SetParent(node(b)); break;
      default:
        // Every other step as a read appends a node it has just made.
        if (!(step & 1) || !node(a)->AppendNew(node(b))) {
          ASSERT_TRUE(tree.InsertBaseItem(node(b), node(a), kInsertLast));
        }
        break;
    }
    gParserOptimization = 0;
    for (int i = 0; i < kNodes; ++i) {
      const TreeNodeBase* t = node(i);
      const Links& l = m.n[i];
      ASSERT_EQ(index(t->GetParent()), l.parent) << "step " << step << " node " << i;
      ASSERT_EQ(index(t->GetChild()), l.first) << "step " << step << " node " << i;
      ASSERT_EQ(index(t->GetLastChild()), l.last) << "step " << step << " node " << i;
      ASSERT_EQ(index(t->GetNextSibl()), l.next) << "step " << step << " node " << i;
      ASSERT_EQ(index(t->GetPrevious()), l.previous) << "step " << step << " node " << i;
      ASSERT_EQ(index(nodes[size_t(i)]->GetLast()), l.parent >= 0 ? m.n[l.parent].last : m.ToLast(i))
          << "step " << step << " node " << i;
    }
  }
  EXPECT_GT(applied, 5000);
  // Any order of destruction, links at odds or not.
  for (int i = kNodes; i-- > 0;) nodes[size_t(i)].reset();
}

TEST_F(XMLTreeT, AttributeValuesAndDefaults) {
  auto dtd = Load(
      "<!ELEMENT x EMPTY><!ATTLIST x f CDATA #FIXED \"v\" d CDATA \"dv\" i ID #IMPLIED k (big|small) \"big\">");
  ASSERT_TRUE(dtd);
  XMLTree tree(dtd.get());
  XMLItem* x = tree.GetXMLRoot();
  ASSERT_TRUE(x && x->GetAttList());
  ASSERT_EQ(x->GetAttList()->CountArrayItems(), 4);
  EXPECT_EQ(x->GetAttList()->GetAt(0)->GetID(), 1);  // ids follow the item's
  XMLAttribute* f = Attr(x, "f");
  XMLAttribute* d = Attr(x, "d");
  EXPECT_EQ(std::string(*f->GetValue(), size_t(f->GetValueSize())), "v");
  EXPECT_FALSE(f->IsValueDefault());
  EXPECT_TRUE(d->IsValueDefault());
  f->SetValue(H("v"), 0);
  EXPECT_FALSE(f->IsValueDefault());  // fixed: never the default's flag
  d->SetValue(H("dv"), 1);
  EXPECT_TRUE(d->IsValueDefault());
  EXPECT_TRUE(d->IsGenerated());
  d->SetValue(H("d"), 0);  // a prefix of the default is not the default
  EXPECT_FALSE(d->IsValueDefault());
  d->ClearValue();
  EXPECT_TRUE(d->IsDefaultValue());
  EXPECT_EQ(Attr(x, "i")->GetValueSize(), 0);

  // A copy keeps the id and rebuilds the values from the DTD.
  XMLItem copy(*x);
  EXPECT_EQ(copy.GetID(), x->GetID());
  EXPECT_TRUE(Attr(&copy, "d")->IsValueDefault());
  EXPECT_EQ(Attr(&copy, "d")->GetID(), 0);
}

// The items' auxiliary words (their rows) are kept aside: set, changed,
// cleared and the items destroyed in any order, each item answers its own,
// and an item made where a destroyed one was has none.
TEST_F(XMLTreeT, ItemsAuxiliaryWordsReadBackAsSet) {
  constexpr int kItems = 3000;
  std::vector<std::unique_ptr<XMLItem>> items;
  for (int i = 0; i < kItems; ++i) items.push_back(std::make_unique<XMLItem>());
  std::vector<intptr_t> model(kItems, 0);
  uint32_t seed = 777;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 40000; ++step) {
    const size_t i = next(kItems);
    switch (next(4)) {
      case 0:
        items[i]->SetAuxData(0);
        model[i] = 0;
        break;
      case 1:
        items[i] = std::make_unique<XMLItem>();  // the old one goes, with its word
        model[i] = 0;
        break;
      default: {
        const intptr_t v = intptr_t(next(1000000)) + 1;
        items[i]->SetAuxData(v);
        model[i] = v;
      }
    }
    if (step % 4000 == 0) {
      for (int k = 0; k < kItems; ++k) ASSERT_EQ(items[size_t(k)]->GetAuxData(), model[size_t(k)]) << step << " " << k;
    }
  }
  for (int k = 0; k < kItems; ++k) EXPECT_EQ(items[size_t(k)]->GetAuxData(), model[size_t(k)]) << k;
  // A copy takes the word along; the item's name and DTD item leave it be.
  items[0]->SetAuxData(42);
  XMLItem copy(*items[0]);
  EXPECT_EQ(copy.GetAuxData(), 42);
  items[0]->SetSpecialName();
  items[0]->SetOwnName(new U16String(reinterpret_cast<const uint8_t*>("\1n"), U16String::kDefault));
  EXPECT_EQ(items[0]->GetAuxData(), 42);
  copy.SetAuxData(0);
  EXPECT_EQ(items[0]->GetAuxData(), 42);
}

// Items of one element use its attribute definitions in place; a change to
// one item's attribute copies them first and reaches no other item or the
// DTD, and an attribute made from an item's own copy outlives that item.
// Each attribute has its own auxiliary word (the window's row of it),
// which the attributes made after it do not inherit.
TEST_F(XMLTreeT, AnAttributesAuxiliaryWordIsItsOwn) {
  auto dtd = Load("<!ELEMENT x EMPTY><!ATTLIST x a CDATA #IMPLIED b CDATA #IMPLIED c CDATA #IMPLIED>");
  ASSERT_TRUE(dtd);
  XMLTree tree(dtd.get());
  XMLItem* x = tree.GetXMLRoot();
  ASSERT_TRUE(x && x->GetAttList());
  XMLAttribute* a = Attr(x, "a");
  XMLAttribute* b = Attr(x, "b");
  XMLAttribute* c = Attr(x, "c");
  EXPECT_EQ(a->GetAuxData(), 0);
  a->SetAuxData(11);
  c->SetAuxData(-3);
  EXPECT_EQ(a->GetAuxData(), 11);
  EXPECT_EQ(b->GetAuxData(), 0);
  EXPECT_EQ(c->GetAuxData(), -3);
  a->SetAuxData(12);
  EXPECT_EQ(a->GetAuxData(), 12);
  c->SetAuxData(0);
  EXPECT_EQ(c->GetAuxData(), 0);
  // Attributes destroyed with their words set leave none to those made later.
  for (int round = 0; round < 3; ++round) {
    x->SetDTDItem(x->GetDTDItem());
    for (int32_t i = 0; i < x->GetAttList()->CountArrayItems(); ++i) {
      EXPECT_EQ(x->GetAttList()->GetAt(i)->GetAuxData(), 0) << round << " " << i;
      x->GetAttList()->GetAt(i)->SetAuxData(100 + i);
    }
  }
  EXPECT_EQ(Attr(x, "b")->GetAuxData(), 101);
}

TEST_F(XMLTreeT, ItemsShareTheirElementsAttributeDefinitions) {
  auto dtd = Load("<!ELEMENT x EMPTY><!ATTLIST x k (big|small) \"big\" f CDATA #FIXED \"v\">");
  ASSERT_TRUE(dtd);
  XMLTree tree(dtd.get());
  XMLItem* x = tree.GetXMLRoot();
  ASSERT_TRUE(x && x->GetDTDItem());
  DTDAttList* defs = x->GetDTDItem()->GetReferenceEx()->GetAttList();
  if (!defs) defs = x->GetDTDItem()->GetAttList();
  ASSERT_TRUE(defs && defs->CountArrayItems() == 2);
  DTDAttribute* k = defs->FindAttr(Attr(x, "k")->GetName());
  ASSERT_TRUE(k);
  auto* y = new XMLItem(x->GetDTDItem());
  tree.InsertXMLItem(y, x, kInsertLastXML);
  for (XMLItem* item : {x, y}) {
    XMLAttribute* a = Attr(item, "k");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetName(), k->GetName());
    EXPECT_EQ(a->GetTypeData(), k->GetTypeData());
    EXPECT_EQ(a->GetDefValData(), k->GetDefValData());
    EXPECT_TRUE(a->IsValueDefault());
    EXPECT_EQ(std::string(*a->GetValue(), size_t(a->GetValueSize())), "big");
  }
  XMLAttribute* renamed = Attr(y, "k");
  renamed->SetName(U16String(reinterpret_cast<const uint8_t*>("\1q"), U16String::kDefault));
  EXPECT_FALSE(renamed->SharesDefinition());
  ASSERT_TRUE(renamed->GetTypeData() && renamed->GetTypeData()->CountArrayItems() == 2);
  EXPECT_NE(renamed->GetTypeData(), k->GetTypeData());
  EXPECT_EQ(Ascii(renamed->GetTypeData()->GetAt(1)), "small");
  EXPECT_EQ(Ascii(renamed->GetDefValData()), "big");
  EXPECT_EQ(Ascii(k->GetName()), "k");
  EXPECT_EQ(Ascii(Attr(x, "k")->GetName()), "k");
  EXPECT_TRUE(Attr(x, "k")->SharesDefinition());

  auto kept = std::make_unique<XMLAttribute>(renamed);
  tree.DestroyXMLItem(y);
  EXPECT_EQ(Ascii(kept->GetName()), "q");
  EXPECT_EQ(Ascii(kept->GetTypeData()->GetAt(0)), "big");
  EXPECT_EQ(Ascii(k->GetName()), "k");
  // Its default value outlives the copied definition it came from.
  EXPECT_TRUE(kept->IsValueDefault());
  EXPECT_EQ(std::string(*kept->GetValue(), size_t(kept->GetValueSize())), "big");
}

// Attributes left at their default read the definition's one handle of the
// default's bytes; setting, taking or clearing one value changes no other
// item's, and every attribute goes with its item (singly or with the rest).
TEST_F(XMLTreeT, DefaultValuesAreSharedUntilChanged) {
  auto dtd = Load("<!ELEMENT x ANY><!ATTLIST x d CDATA \"dv\" f CDATA #FIXED \"v\" i ID #IMPLIED>");
  ASSERT_TRUE(dtd);
  XMLTree tree(dtd.get());
  XMLItem* x = tree.GetXMLRoot();
  ASSERT_TRUE(x && x->GetDTDItem());
  std::vector<XMLItem*> items{x};
  for (int i = 0; i < 3; ++i) {
    items.push_back(new XMLItem(x->GetDTDItem()));
    tree.InsertXMLItem(items.back(), x, kInsertLastXML);
  }
  const auto value = [](XMLAttribute* a) { return std::string(*a->GetValue(), size_t(a->GetValueSize())); };
  for (XMLItem* item : items) {
    ASSERT_EQ(item->GetAttList()->CountArrayItems(), 3);
    EXPECT_EQ(Attr(item, "d")->GetValue(), Attr(x, "d")->GetValue());
    EXPECT_EQ(Attr(item, "f")->GetValue(), Attr(x, "f")->GetValue());
    EXPECT_EQ(value(Attr(item, "d")), "dv");
    EXPECT_EQ(Attr(item, "i")->GetValue(), nullptr);
  }
  Attr(items[1], "d")->SetValue(H("zz"), 0);
  EXPECT_FALSE(Attr(items[1], "d")->IsValueDefault());
  Handle taken = Attr(items[2], "d")->TakeValue();
  ASSERT_NE(taken, nullptr);
  EXPECT_NE(taken, Attr(x, "d")->GetValue());
  EXPECT_EQ(Attr(items[2], "d")->GetValue(), nullptr);
  EXPECT_EQ(std::string(*taken, size_t(GetHandleSize(taken))), "dv");
  DisposeHandle(taken);
  Attr(items[3], "f")->ClearValue();
  EXPECT_EQ(value(Attr(items[1], "d")), "zz");
  for (XMLItem* item : {x, items[3]}) {
    EXPECT_EQ(value(Attr(item, "d")), "dv");
    EXPECT_TRUE(Attr(item, "d")->IsValueDefault());
  }
  EXPECT_EQ(value(Attr(x, "f")), "v");
  EXPECT_EQ(value(Attr(items[2], "f")), "v");
  EXPECT_EQ(Attr(items[3], "f")->GetValue(), nullptr);

  // One attribute given back alone, the others with their item; a rebinding
  // makes the item's attributes afresh, at the default again.
  items[1]->GetAttList()->RemoveArrayItem(int32_t(0));
  EXPECT_EQ(items[1]->GetAttList()->CountArrayItems(), 2);
  tree.DestroyXMLItem(items[2]);
  items[1]->SetDTDItem(x->GetDTDItem());
  EXPECT_EQ(value(Attr(items[1], "d")), "dv");
  EXPECT_EQ(value(Attr(x, "d")), "dv");
}

TEST_F(XMLTreeT, IdValuesOfADestroyedSubtreeAreFree) {
  auto dtd = Load(
      "<!ELEMENT doc (sec+)><!ELEMENT sec (p)><!ELEMENT p (#PCDATA)>"
      "<!ATTLIST sec id ID #IMPLIED><!ATTLIST p id ID #IMPLIED>");
  ASSERT_TRUE(dtd);
  XMLTree tree(dtd.get());
  XMLItem* doc = tree.GetXMLRoot();
  ASSERT_EQ(Shape(doc), "doc(sec(p))");
  XMLItem* sec = doc->GetChildItem();
  XMLItem* p = sec->GetChildItem();
  Attr(p, "id")->SetValue(H("x"), 0);
  Attr(sec, "id")->SetValue(H("s"), 0);
  EXPECT_TRUE(tree.InsertIDREF(Attr(p, "id")));
  EXPECT_TRUE(tree.InsertIDREF(Attr(sec, "id")));
  XMLAttribute dup(Attr(p, "id"));
  dup.SetValue(H("x"), 0);
  EXPECT_FALSE(tree.InsertIDREF(&dup));  // a second "x"
  EXPECT_EQ(tree.GetIDREFS()->CountArrayItems(), 2);
  EXPECT_EQ(Ascii(tree.GetIDREFS()->GetAt(0)), "s");  // sorted
  // The next sibling bound to the same element; copies of the handles.
  auto* sec2 = new XMLItem(sec->GetDTDItem());
  tree.SetItemUniqueID(sec2);
  tree.InsertXMLItem(doc, kInsertLastXML);  // an item without a DTD item between
  tree.InsertXMLItem(sec2, doc, kInsertLastXML);
  EXPECT_EQ(sec->SkipToNext(), sec2);
  EXPECT_EQ(sec2->SkipToNext(), nullptr);
  Handle c = H("text");
  sec2->UpdateContentAndRunHndl(c, nullptr);
  ASSERT_TRUE(sec2->GetTagContent());
  EXPECT_NE(sec2->GetTagContent(), c);
  EXPECT_EQ(std::string(*sec2->GetTagContent(), 4), "text");
  DisposeHandle(c);
  U16String x(reinterpret_cast<const uint8_t*>("\1x"), U16String::kDefault);
  EXPECT_TRUE(tree.DupIDREF(x));
  tree.DestroyXMLItem(sec);
  EXPECT_FALSE(tree.DupIDREF(x));
  EXPECT_EQ(tree.GetIDREFS()->CountArrayItems(), 0);
  EXPECT_EQ(doc->GetChildItem()->GetNext(), sec2);  // sec went; the plain item stays first
}

// A read's batch of thousands goes in by another sort than a few: the same
// set as the values one at a time, in byte order, each once, for values
// alike in their first bytes, past them, with zero and high bytes, and in
// batches of several sizes around where the sorts change.
TEST(IdValueSet, LargeBatchAsOneAtATime) {
  std::vector<std::string> all;
  for (int i = 0; i < 5000; ++i) {
    const int k = (i * 7919) % 5000;
    all.push_back("s" + std::to_string(k));
    if (i % 5 == 0) all.push_back("a-value-longer-than-twelve-" + std::to_string(k % 700));
    if (i % 7 == 0) all.push_back(std::string("z\0", 2) + std::to_string(k % 50));
    if (i % 11 == 0) all.push_back("\xe9\xff" + std::to_string(k));
    if (i % 13 == 0) all.push_back(std::to_string(k % 300) + std::string(k % 3, '\0'));
    if (i % 17 == 0) all.push_back("");
  }
  for (size_t n : {size_t(255), size_t(256), size_t(257), size_t(1000), all.size()}) {
    SCOPED_TRACE(n);
    IDValueSet batch, single;
    batch.InsertAll(n, [&](size_t i) { return std::string_view(all[i]); });
    std::set<std::string> want;
    for (size_t i = 0; i < n; ++i)
      if (!all[i].empty()) {
        single.Insert(all[i]);
        want.insert(all[i]);
      }
    ASSERT_EQ(size_t(batch.CountArrayItems()), want.size());
    ASSERT_EQ(single.CountArrayItems(), batch.CountArrayItems());
    size_t i = 0;
    for (const std::string& v : want) {
      EXPECT_EQ(batch.BytesAt(int32_t(i)), v) << i;
      EXPECT_EQ(single.BytesAt(int32_t(i)), v) << i;
      ++i;
    }
  }
}

// Values kept in place (up to 7 bytes) and apart (8 on, and one past a
// block's room) answer as a plain set of strings does, through insertions,
// batches and removals many enough that the values kept apart are packed
// again, and after the set is emptied.
TEST(IdValueSet, AnswersAsASetOfStrings) {
  std::vector<std::string> values;
  for (size_t n : {1, 6, 7, 8, 9, 12, 13, 40})
    for (int k = 0; k < 60; ++k) {
      std::string v = std::to_string(k * 37) + std::string(n, char('a' + k % 26));
      v.resize(n);
      values.push_back(v);
      values.push_back(std::string(n - 1, '\0') + char(k));  // zeros where the word's unused bytes are
    }
  values.push_back(std::string(40000, 'x'));  // longer than a block
  values.push_back(std::string(40000, 'x') + "y");
  IDValueSet set;
  std::set<std::string> want;
  auto same = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(size_t(set.CountArrayItems()), want.size());
    int32_t i = 0;
    for (const std::string& v : want) {
      ASSERT_EQ(set.BytesAt(i), v) << i;
      ++i;
    }
    for (const std::string& v : values) EXPECT_EQ(set.Contains(v), want.count(v) == 1) << v.size();
  };
  for (size_t i = 0; i < values.size(); i += 2) {
    EXPECT_EQ(set.Insert(values[i]), want.insert(values[i]).second);
    EXPECT_FALSE(set.Insert(values[i]));
  }
  same("one at a time");
  set.InsertAll(values.size(), [&](size_t i) { return std::string_view(values[i]); });
  want.insert(values.begin(), values.end());
  same("and a batch");
  // Taking most away, each twice (the second finds none), packs the blocks.
  for (int round = 0; round < 3; ++round) {
    for (size_t i = size_t(round); i < values.size(); i += 3) {
      EXPECT_EQ(set.Remove(values[i]), want.erase(values[i]) == 1);
      EXPECT_FALSE(set.Remove(values[i]));
    }
    same("after removals");
    for (size_t i = size_t(round); i < values.size(); i += 6) {
      set.Insert(values[i]);
      want.insert(values[i]);
    }
    same("some back");
  }
  for (const std::string& v : std::set<std::string>(want)) {
    EXPECT_TRUE(set.Remove(v));
    want.erase(v);
  }
  same("emptied");
  set.InsertAll(values.size(), [&](size_t i) { return std::string_view(values[i]); });
  want.insert(values.begin(), values.end());
  same("filled again");
  set.Clear();
  want.clear();
  same("cleared");
}

// The batch insertion of a binding gives the set one-at-a-time insertions
// give: sorted, each value once, into an empty set or one holding values.
TEST_F(XMLTreeT, IdValuesInABatchAsOneAtATime) {
  auto dtd = Load("<!ELEMENT doc (sec+)><!ELEMENT sec EMPTY><!ATTLIST sec id ID #IMPLIED n CDATA #IMPLIED>");
  ASSERT_TRUE(dtd);
  // Values alike in their first 8 bytes too.
  const std::vector<std::string> values = {"b",  "a", "ab", "B", "a", "\xe9t\xe9", "b0", "", "ab", "A", "z", "b",
                                           "longer-oneX", "longer-o", "longer-oneA", "longer-o", "z\x7f",
                                           // Past the 12 bytes a value keeps in place, and at them.
                                           "a-value-longer-than-twelve", "a-value-longer-than-twelvf",
                                           "a-value-longer-than-twelve", "twelve-bytes", "twelve-bytesX"};
  for (bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "into values" : "into none");
    XMLTree batch(dtd.get()), single(dtd.get());
    std::vector<std::unique_ptr<XMLItem>> items;
    auto make = [&](const std::string& value, const char* attribute) {
      items.push_back(std::make_unique<XMLItem>(batch.GetXMLRoot()->GetChildItem()->GetDTDItem()));
      XMLAttribute* a = Attr(items.back().get(), attribute);
      if (!value.empty()) a->SetValue(H(value), 0);
      return a;
    };
    if (filled)
      for (const char* v : {"ab", "c"}) {
        EXPECT_TRUE(batch.InsertIDREF(make(v, "id")));
        EXPECT_TRUE(single.InsertIDREF(make(v, "id")));
      }
    std::vector<XMLAttribute*> attrs = {nullptr, make("x", "n")};
    // The batch is what a read notes: the values of the ID attributes,
    // none among them, empty ones too.
    std::vector<Handle> ids = {nullptr};
    for (const std::string& v : values) {
      attrs.push_back(make(v, "id"));
      ids.push_back(attrs.back()->GetValue());
    }
    batch.InsertIDValues(ids);
    for (XMLAttribute* a : attrs) single.InsertIDREF(a);
    std::string got, want;
    for (int32_t i = 0; i < batch.GetIDREFS()->CountArrayItems(); ++i)
      got += Ascii(batch.GetIDREFS()->GetAt(i)) + ' ';
    for (int32_t i = 0; i < single.GetIDREFS()->CountArrayItems(); ++i)
      want += Ascii(single.GetIDREFS()->GetAt(i)) + ' ';
    EXPECT_EQ(got, want);
    EXPECT_EQ(got, std::string("A B a a-value-longer-than-twelve a-value-longer-than-twelvf ab b b0 ") +
                       (filled ? "c " : "") + "longer-o longer-oneA longer-oneX twelve-bytes twelve-bytesX z z\x7f \xe9t\xe9 ");
    // Each leaves the set as it came, the others staying.
    for (const char* v : {"a-value-longer-than-twelve", "twelve-bytes", "a"}) {
      U16String probe(v, int32_t(std::strlen(v)), 0, U16String::kDefault);
      EXPECT_TRUE(batch.DupIDREF(probe)) << v;
      XMLAttribute* a = make(v, "id");
      EXPECT_TRUE(batch.RemoveIDREF(a));
      EXPECT_FALSE(batch.DupIDREF(probe)) << v;
      EXPECT_FALSE(batch.RemoveIDREF(a));
    }
    EXPECT_EQ(batch.GetIDREFS()->CountArrayItems(), single.GetIDREFS()->CountArrayItems() - 3);
  }
}

// A read's batch of thousands: values alike in most bytes, numbered, many
// sharing their first 8 bytes and more, long ones, 8-bit ones, repeats;
// the set is the one single insertions make.
TEST_F(XMLTreeT, ALargeBatchOfValuesAsOneAtATime) {
  auto dtd = Load("<!ELEMENT doc (sec+)><!ELEMENT sec EMPTY><!ATTLIST sec id ID #IMPLIED>");
  ASSERT_TRUE(dtd);
  std::vector<std::string> values;
  for (int i = 0; i < 3000; ++i) values.push_back("s" + std::to_string((i * 7919) % 3000));
  for (int i = 0; i < 400; ++i) values.push_back("section-" + std::to_string(i % 300));  // past 8 bytes alike
  for (int i = 0; i < 200; ++i) values.push_back("a-value-longer-than-twelve-" + std::to_string(i));
  for (int i = 0; i < 300; ++i) values.push_back(std::string(1, char(0x80 + i % 100)) + std::to_string(i % 7));
  for (int i = 0; i < 100; ++i) values.push_back(std::string(size_t(i % 10 + 1), 'z'));
  XMLTree batch(dtd.get()), single(dtd.get());
  std::vector<std::unique_ptr<XMLItem>> items;
  std::vector<Handle> ids;
  for (const std::string& v : values) {
    items.push_back(std::make_unique<XMLItem>(batch.GetXMLRoot()->GetChildItem()->GetDTDItem()));
    XMLAttribute* a = Attr(items.back().get(), "id");
    a->SetValue(H(v), 0);
    ids.push_back(a->GetValue());
    single.InsertIDREF(a);
  }
  batch.InsertIDValues(ids);
  ASSERT_EQ(batch.GetIDREFS()->CountArrayItems(), single.GetIDREFS()->CountArrayItems());
  bool same = true;
  for (int32_t i = 0; i < single.GetIDREFS()->CountArrayItems(); ++i)
    same = same && batch.GetIDREFS()->BytesAt(i) == single.GetIDREFS()->BytesAt(i);
  EXPECT_TRUE(same);
  EXPECT_EQ(single.GetIDREFS()->CountArrayItems(), 3000 + 300 + 200 + 300 + 10);
}

// A read's batch of thousands of values (sorted otherwise than a few): in
// the order of their bytes, each once, whatever their first 8 bytes share.
TEST_F(XMLTreeT, ALargeBatchOfIdValuesInTheOrderOfTheirBytes) {
  std::vector<std::string> values;
  for (int i = 0; i < 3000; ++i) values.push_back("s" + std::to_string(i));  // as a document numbers them
  for (int i = 0; i < 500; ++i) {
    values.push_back("section-" + std::to_string(i * 7919 % 1000));  // alike in their first 8 bytes
    values.push_back(std::string("ab\0", 3) + char(i % 7));  // zero bytes inside the head
    values.push_back(std::string(1, char(0x80 + i % 128)) + "x");  // bytes past ASCII
    values.push_back("a-value-longer-than-twelve-" + std::to_string(i % 300));  // duplicates, kept apart
  }
  for (const char* v : {"ab", "ab\0", "a", "b", "z", "", "12345678", "123456789", "1234567"}) values.push_back(v);
  // In an order of their own, as the document has them.
  for (size_t i = values.size() - 1; i > 0; --i) std::swap(values[i], values[(i * 2654435761u) % (i + 1)]);
  std::vector<Handle> ids;
  for (const std::string& v : values) {
    Handle h = NewHandle(Size(v.size()));
    if (!v.empty()) std::memcpy(*h, v.data(), v.size());
    ids.push_back(h);
  }
  ids.push_back(nullptr);
  XMLTree tree;
  tree.InsertIDValues(ids);
  const std::set<std::string> want(values.begin(), values.end());
  std::vector<std::string> got;
  for (int32_t i = 0; i < tree.GetIDREFS()->CountArrayItems(); ++i) got.emplace_back(tree.GetIDREFS()->BytesAt(i));
  EXPECT_EQ(got, std::vector<std::string>(std::next(want.begin()), want.end()));  // the empty one is no value
  for (Handle h : ids)
    if (h) DisposeHandle(h);
}

int gVisits;
XMLItem* gRefuse;
bool Visit(XMLItem* item, XMLItem*) {
  ++gVisits;
  return item != gRefuse;
}

TEST_F(XMLTreeT, ARefusedVisitStopsTheWholeTraversal) {
  XMLTree tree;
  XMLItem* root = tree.InsertXMLItem(nullptr, kInsertFirstXML);
  XMLItem* a = tree.InsertXMLItem(root, kInsertLastXML);
  XMLItem* a1 = tree.InsertXMLItem(a, kInsertLastXML);
  XMLItem* deep = tree.InsertXMLItem(a1, kInsertLastXML);
  tree.InsertXMLItem(deep, kInsertLastXML);
  tree.InsertXMLItem(a1, kInsertLastXML);
  tree.InsertXMLItem(a, kInsertLastXML);
  tree.InsertXMLItem(root, kInsertLastXML);
  gVisits = 0;
  gRefuse = nullptr;
  tree.TraverseTree(root, 1, Visit);
  EXPECT_EQ(gVisits, 8);
  gVisits = 0;
  gRefuse = deep;  // root, a, a1, deep, then nothing
  tree.TraverseTree(root, 1, Visit);
  EXPECT_EQ(gVisits, 4);
  EXPECT_EQ(XMLTree::TraverToNextElement(root), a);
}

TEST_F(XMLTreeT, FlagWordLayout) {
  struct Row {
    uint32_t in, out;
  } rows[] = {{0x00000001, 0x80000000}, {0x80000000, 0x00000001}, {0x00000006, 0x60000000}, {0xFFFF0000, 0x0000FFFF}};
  for (const Row& r : rows) {
    XMLItem::FLAGS f = r.in;
    XMLItem::SwapFlags(f);
    EXPECT_EQ(f, r.out) << std::hex << r.in;
  }
  XMLItem i;
  i.SetItemType(kXMLCDATA);
  i.SetTag(H("t"), 2, nullptr);
  i.SetContentSync(false);
  i.SetVirtualRoot(true);
  EXPECT_EQ(*i.GetFlags(), 0x80000000u | 0x20000000u | (4u << 21) | 0x4000u | 0x2000u);
  EXPECT_EQ(i.GetTagContentType(), 2);
  i.RemoveTag();
  EXPECT_EQ(i.GetTagContentType(), 0);
  EXPECT_FALSE(i.IsTagged());
  i.SetTag(H("ab"), 1, H("12345678"));
  i.AppendTag(H("cd"), 1, H("ABCDEFGH"));
  EXPECT_EQ(std::string(*i.GetTagContent(), 4), "abcd");
  EXPECT_EQ(GetHandleSize(i.GetTagContentRun()), 16);
  i.SetContentLink(true);
  i.SetContentLinkData(3, 9);
  i.ClearDynamicContentLink();
  EXPECT_FALSE(i.IsContentLinked());
  EXPECT_EQ(i.GetTagContentRun(), nullptr);
  EXPECT_EQ(i.GetReferenceIndex(), -1);
}

// A read's text that comes in pieces (a reference ends each) is joined:
// in its packed slot while the slot has the room, then in a packed handle
// of the whole, and past the longest joined so in a heap block; the bytes
// are the pieces' in order either way.
TEST_F(XMLTreeT, AppendedPiecesJoinInTheirSlotWhileItHasTheRoom) {
  struct Packed {
    Packed() { cl::test::PackHandles(true); }
    ~Packed() {
#if defined(__SANITIZE_ADDRESS__)
      cl::test::PackHandles(false);
#endif
    }
  } packed;
  auto piece = [](const std::string& s) {
    Handle h = cl::NewPackedHandle(Size(s.size()));
    std::memcpy(*h, s.data(), s.size());
    return h;
  };
  XMLItem i;
  i.SetItemType(kXMLPCDATA);
  i.SetTag(piece(" words "), 0, nullptr);  // a 24-byte slot: 14 bytes of room
  const Handle first = i.GetTagContent();
  i.AppendTag(piece("&"), 0, nullptr);
  EXPECT_EQ(i.GetTagContent(), first);
  i.AppendTag(piece(" an entity."), 0, nullptr);
  EXPECT_NE(i.GetTagContent(), first);
  std::string whole = " words & an entity.";
  EXPECT_EQ(std::string(*i.GetTagContent(), size_t(GetHandleSize(i.GetTagContent()))), whole);
  for (int k = 0; k < 8; ++k) {
    const std::string more = " and twelve.";
    i.AppendTag(piece(more), 0, nullptr);
    whole += more;
  }
  EXPECT_GT(whole.size(), 96u);
  EXPECT_EQ(std::string(*i.GetTagContent(), size_t(GetHandleSize(i.GetTagContent()))), whole);
  i.RemoveTag();
}

// What few items have (a placeholder, a content link, runs, host data) is
// kept apart from the item: an item without any answers the defaults, a
// copy takes what the original has, and setting the defaults back leaves
// the defaults.
TEST_F(XMLTreeT, WhatFewItemsHaveIsKeptAndCopied) {
  XMLItem plain;
  EXPECT_EQ(plain.GetPhID(), 0xFFFFFFFFu);
  EXPECT_EQ(plain.GetReferenceIndex(), -1);
  EXPECT_EQ(plain.GetReferenceBoxUniqueID(), 0);
  EXPECT_EQ(plain.GetTagContentRun(), nullptr);
  EXPECT_EQ(plain.GetADDataSize(1), -1);
  plain.SetPhID(0xFFFFFFFFu);
  plain.SetContentLinkData(-1, 0);
  EXPECT_EQ(plain.GetPhID(), 0xFFFFFFFFu);

  XMLItem i;
  i.SetPhID(7);
  i.SetContentLinkData(3, 9);
  i.SetTag(H("ab"), 1, H("12345678"));
  EXPECT_EQ(i.SetADData(1, "host", 4, 1, 0), 1);
  XMLItem copy(i);
  EXPECT_EQ(copy.GetPhID(), 7u);
  EXPECT_EQ(copy.GetReferenceIndex(), 3);
  EXPECT_EQ(copy.GetReferenceBoxUniqueID(), 9);
  ASSERT_NE(copy.GetTagContentRun(), nullptr);
  EXPECT_NE(copy.GetTagContentRun(), i.GetTagContentRun());
  EXPECT_EQ(std::string(*copy.GetTagContentRun(), 8), "12345678");
  // Host data belongs to the item it was given to.
  EXPECT_EQ(copy.GetADDataSize(1), -1);
  EXPECT_EQ(std::string(i.GetADData(1), 4), "host");
  i.SetPhID(0xFFFFFFFFu);
  i.RemoveTag();
  EXPECT_EQ(i.GetPhID(), 0xFFFFFFFFu);
  EXPECT_EQ(i.GetTagContentRun(), nullptr);
  EXPECT_EQ(i.GetReferenceIndex(), 3);
}

// An item's DTD item and its own name share a word; an item that has both
// keeps both, in whichever order they come, through copies, rebinding and
// unbinding (and its other rare data stays).
TEST_F(XMLTreeT, ABoundItemKeepsANameOfItsOwnAndUnboundGetsItBack) {
  auto dtd = Load("<!ELEMENT x (y)*><!ELEMENT y EMPTY>");
  ASSERT_TRUE(dtd);
  XMLTree tree(dtd.get());
  DTDItem* x = tree.GetXMLRoot()->GetDTDItem();
  ASSERT_TRUE(x);
  auto named = [](const char* n) {
    const std::string s = std::string(1, char(std::strlen(n))) + n;
    return new U16String(reinterpret_cast<const uint8_t*>(s.data()), U16String::kDefault);
  };
  for (bool nameFirst : {true, false}) {
    SCOPED_TRACE(nameFirst ? "name first" : "DTD item first");
    XMLItem i;
    i.SetPhID(4);
    if (nameFirst) i.SetOwnName(named("mine"));
    i.SetDTDItem(x);
    if (!nameFirst) i.SetOwnName(named("mine"));
    EXPECT_EQ(i.GetDTDItem(), x);
    EXPECT_TRUE(i.HasDTDItem());
    ASSERT_TRUE(i.GetOwnName());
    EXPECT_EQ(Ascii(i.GetOwnName()), "mine");
    EXPECT_EQ(Ascii(i.GetTagName()), "x");  // the definition's name wins
    EXPECT_EQ(i.GetPhID(), 4u);
    XMLItem copy(i);
    EXPECT_EQ(copy.GetDTDItem(), x);
    ASSERT_TRUE(copy.GetOwnName());
    EXPECT_NE(copy.GetOwnName(), i.GetOwnName());
    EXPECT_EQ(Ascii(copy.GetOwnName()), "mine");
    i.SetDTDItem(x->GetChild() ? x->GetChild() : x);  // rebound: the name stays
    EXPECT_EQ(Ascii(i.GetOwnName()), "mine");
    i.SetDTDItem(nullptr);
    EXPECT_FALSE(i.HasDTDItem());
    EXPECT_EQ(i.GetDTDItem(), nullptr);
    EXPECT_EQ(Ascii(i.GetTagName()), "mine");
    i.SetOwnName(nullptr);
    EXPECT_EQ(i.GetTagName(), nullptr);
    EXPECT_EQ(i.GetPhID(), 4u);
  }
  // A bound item without a name of its own has none; a text item keeps its
  // shared name.
  XMLItem bound(x);
  EXPECT_EQ(bound.GetOwnName(), nullptr);
  EXPECT_FALSE(bound.HasPooledName());
  XMLItem* text = tree.InsertXMLItem(tree.GetXMLRoot(), kInsertLastXML, kXMLPCDATA);
  EXPECT_FALSE(text->HasDTDItem());
  ASSERT_TRUE(text->GetTagName());
  EXPECT_EQ(text->GetTagName(), text->GetOwnName());
}

TEST_F(XMLTreeT, SpecialItemsAreNamedFromTheNameList) {
  XMLTree tree;
  XMLItem* root = tree.InsertXMLItem(nullptr, kInsertFirstXML);
  struct Row {
    uint8_t type;
    const char* name;
  } rows[] = {{kXMLPCDATA, "(PCDATA)"}, {kXMLPI, "(PI)"}, {kXMLComment, "(COMMENT)"}, {kXMLCDATA, "(CDATA)"}};
  for (const Row& r : rows) {
    XMLItem* item = tree.InsertXMLItem(root, kInsertLastXML, r.type);
    EXPECT_EQ(Ascii(item->GetTagName()), r.name);
    item->SetOwnName(nullptr);
    item->NormalizeString();
    EXPECT_EQ(Ascii(item->GetTagName()), r.name);
    EXPECT_EQ(item->GetTagName()->GetEncoding(), U16String::kDefault);
  }
}

// Under a naming pass, the first item of a type takes its name and the
// others the same one by the pass's word, whichever type came first; an
// element gets none, and an item that has a name of its own gives it up.
TEST_F(XMLTreeT, ItemsNamedUnderANamingPassShareTheirTypesName) {
  XMLNamingPass pass;
  struct Row {
    uint8_t type;
    const char* name;
  } rows[] = {{kXMLComment, "(COMMENT)"}, {kXMLPCDATA, "(PCDATA)"}, {kXMLCDATA, "(CDATA)"}, {kXMLPI, "(PI)"}};
  std::vector<std::unique_ptr<XMLItem>> items;
  for (int round = 0; round < 3; ++round)
    for (const Row& r : rows) {
      auto item = std::make_unique<XMLItem>();
      item->SetItemType(r.type);
      if (round == 2) item->SetOwnName(new U16String(reinterpret_cast<const uint8_t*>("\3own"), U16String::kDefault));
      item->SetSpecialName();
      EXPECT_EQ(Ascii(item->GetTagName()), r.name) << round;
      if (round) {
        EXPECT_EQ(item->GetTagName(), items[size_t(&r - rows)]->GetTagName()) << round;
      }
      items.push_back(std::move(item));
    }
  XMLItem element;
  element.SetSpecialName();
  EXPECT_EQ(element.GetTagName(), nullptr);
}

// A pooled name set by its word names the item as the name itself does;
// a name outside the nodes' range has no word and is set all the same.
TEST_F(XMLTreeT, APooledNamesWordNamesAsTheName) {
  XMLTree tree;
  const std::u16string text = u"para";
  U16String* pooled = tree.PooledName(text.data(), text.size());
  ASSERT_TRUE(pooled);
  const uint32_t word = XMLItem::PooledNameWord(pooled);
  EXPECT_NE(word, 0u);
  XMLItem byWord, byName;
  byWord.SetPooledName(pooled, word);
  byName.SetPooledName(pooled);
  EXPECT_EQ(byWord.GetTagName(), byName.GetTagName());
  EXPECT_EQ(byWord.NodePooledName(), pooled);
  EXPECT_TRUE(byWord.HasPooledName());
  U16String outside(reinterpret_cast<const uint8_t*>("\4note"), U16String::kDefault);
  EXPECT_EQ(XMLItem::PooledNameWord(&outside), 0u);
  EXPECT_EQ(XMLItem::PooledNameWord(nullptr), 0u);
  XMLItem apart;
  apart.SetPooledName(&outside, 0);
  EXPECT_EQ(apart.GetTagName(), &outside);
  EXPECT_TRUE(apart.HasPooledName());
}

// Items of one type share one name: reading its UTF-16 form, destroying an
// item or giving one a name of its own leaves the others' as it was.
TEST_F(XMLTreeT, ItemsOfOneTypeShareTheirName) {
  XMLTree tree;
  XMLItem* root = tree.InsertXMLItem(nullptr, kInsertFirstXML);
  XMLItem* a = tree.InsertXMLItem(root, kInsertLastXML, kXMLPCDATA);
  XMLItem* b = tree.InsertXMLItem(root, kInsertLastXML, kXMLPCDATA);
  XMLItem* c = tree.InsertXMLItem(root, kInsertLastXML, kXMLComment);
  EXPECT_EQ(a->GetTagName(), b->GetTagName());
  EXPECT_NE(a->GetTagName(), c->GetTagName());
  const uint16_t* wide = a->GetTagString();
  ASSERT_TRUE(wide);
  const std::u16string expected = u"(PCDATA)";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide), expected.size()), expected);
  EXPECT_EQ(b->GetTagName()->GetEncoding(), U16String::kDefault);
  {
    XMLItem copy(*a);
    EXPECT_NE(copy.GetTagName(), a->GetTagName());
    EXPECT_EQ(Ascii(copy.GetTagName()), "(PCDATA)");
  }
  tree.DestroyXMLItem(a);
  EXPECT_EQ(Ascii(b->GetTagName()), "(PCDATA)");
  b->SetOwnName(new U16String(reinterpret_cast<const uint8_t*>("\3own"), U16String::kDefault));
  EXPECT_EQ(Ascii(b->GetTagName()), "own");
  XMLItem* d = tree.InsertXMLItem(root, kInsertLastXML, kXMLPCDATA);
  EXPECT_EQ(Ascii(d->GetTagName()), "(PCDATA)");
  b->NormalizeString();
  EXPECT_EQ(b->GetTagName(), d->GetTagName());
}

TEST_F(XMLTreeT, NewElementsGetTheirRequiredChildren) {
  const char* leaves = "<!ELEMENT head EMPTY><!ELEMENT body EMPTY><!ELEMENT tail EMPTY><!ELEMENT a EMPTY><!ELEMENT b EMPTY>";
  struct Row {
    const char* model;
    const char* shape;
  } rows[] = {
      {"(head, body?, tail+)", "doc(head,tail)"},
      {"(a | b)", "doc(a)"},
      {"(a | b?)", "doc"},
      {"(#PCDATA | a)*", "doc"},
      {"ANY", "doc"},
      {"EMPTY", "doc"},
      {"(a*, (b | head), tail)", "doc(b,tail)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model);
    auto dtd = Load(std::string("<!ELEMENT doc ") + r.model + ">" + leaves);
    ASSERT_TRUE(dtd);
    XMLTree tree(dtd.get());
    EXPECT_EQ(Shape(tree.GetXMLRoot()), r.shape);
    EXPECT_FALSE(tree.AbortedDueToRecursion());
  }
}

TEST_F(XMLTreeT, DeepRequiredChoicesStopAndReportOnce) {
  std::string text;
  constexpr int kLevels = 60;
  for (int i = 0; i < kLevels; ++i)
    text += "<!ELEMENT e" + std::to_string(i) + " (e" + std::to_string(i + 1) + " | x)>";
  text += "<!ELEMENT e" + std::to_string(kLevels) + " EMPTY><!ELEMENT x EMPTY>";
  auto dtd = Load(text);
  ASSERT_TRUE(dtd);
  const size_t before = vfhost::host().errorReports().size();
  XMLTree tree(dtd.get());
  EXPECT_TRUE(tree.AbortedDueToRecursion());
  EXPECT_EQ(vfhost::host().errorReports().size(), before + 1);
  EXPECT_EQ(XMLTree::callDepth, 0);
  int depth = 0;
  for (XMLItem* i = tree.GetXMLRoot(); i->HasChild(); i = i->GetChildItem()) ++depth;
  EXPECT_GT(depth, 20);
  EXPECT_LT(depth, kLevels);
  // A second overflow in the same tree is silent.
  tree.AddRequiredSubtree(tree.GetXMLRoot());
  EXPECT_EQ(vfhost::host().errorReports().size(), before + 1);
}

// The digest that lets a validation skip an unchanged tree: the same tree
// built twice digests the same; moving a text, a name or an item to its
// neighbour, or emptying a content, gives another digest each time; also
// under a document element with so many children that they are digested in
// pieces on several threads, and across the pieces' bounds.
TEST_F(XMLTreeT, ExportDigestTellsNeighbouringEditsApart) {
  // One item a line: depth in spaces, then type ('e' element, 'c' comment,
  // 't' text), name, and "=content" ("=" alone: an empty one). With
  // fillers, the lines go under a document element, after that many
  // children of its own ("f" elements holding their numbers).
  auto build = [](const std::vector<std::string>& lines, int fillers) {
    auto tree = std::make_unique<XMLTree>();
    XMLItem* top = tree->InsertXMLItem(nullptr, kInsertFirstXML);
    std::vector<XMLItem*> open{top};
    if (fillers) {
      XMLItem* doc = tree->InsertXMLItem(top, kInsertLastXML, kXMLElement);
      doc->SetOwnName(new U16String(xmltest::U16("doc")));
      tree->SetXMLRoot(doc);
      open.push_back(doc);
      for (int i = 0; i < fillers; ++i) {
        XMLItem* f = tree->InsertXMLItem(doc, kInsertLastXML, kXMLElement);
        f->SetOwnName(new U16String(xmltest::U16("f")));
        f->SetTag(H(std::to_string(i)), 1, nullptr);
      }
    }
    const size_t base = open.size() - 1;
    for (const std::string& l : lines) {
      const size_t depth = l.find_first_not_of(' ');
      open.resize(base + depth + 1);
      const uint8_t type = l[depth] == 'c' ? kXMLComment : l[depth] == 't' ? kXMLPCDATA : kXMLElement;
      XMLItem* item = tree->InsertXMLItem(open.back(), kInsertLastXML, type);
      const std::string rest = l.substr(depth + 1);
      const size_t eq = rest.find('=');
      const std::string name = rest.substr(0, eq);
      if (!name.empty()) item->SetOwnName(new U16String(xmltest::U16(name)));
      if (eq != std::string::npos) item->SetTag(H(rest.substr(eq + 1)), 1, nullptr);
      open.push_back(item);
    }
    return tree;
  };
  const std::vector<std::string> base = {"ea=x", "eb=yz", " ec", "cn=note"};
  const std::vector<std::vector<std::string>> edits = {
      {"ea=xy", "eb=z", " ec", "cn=note"},   // a byte moved to the next item
      {"ea=x", "eb=yz", "ec", "cn=note"},    // a child made a sibling
      {"ea=x", "eb=yz", " ec", " cn=note"},  // a sibling made a child
      {"eb=x", "ea=yz", " ec", "cn=note"},   // names swapped
      {"ea", "eb=yz", " ec", "cn=note"},     // a content gone
      {"ea=", "eb=yz", " ec", "cn=note"},    // a content emptied
      {"ea=x", "eb=yz", " ec", "en=note"},   // another kind of item
      {"ea=x", "eb=yz", " ec", " t=", "cn=note"},  // an item more
      {"ea=x", "eb=yz", " ec", "cn=not", "t=e"},   // a content split
  };
  // 20,000 children make four pieces of 5,000.
  for (int fillers : {0, 20000}) {
    SCOPED_TRACE(fillers);
    const uint64_t digest = build(base, fillers)->ExportDigest();
    EXPECT_EQ(build(base, fillers)->ExportDigest(), digest);
    std::vector<uint64_t> seen{digest};
    // A few of them in the large tree (each build takes a while).
    for (size_t k = 0; k < edits.size(); k += fillers ? 3 : 1) {
      const auto& e = edits[k];
      const uint64_t d = build(e, fillers)->ExportDigest();
      for (uint64_t s : seen) EXPECT_NE(d, s) << e[0] << " " << e.back();
      seen.push_back(d);
    }
  }
  // Contents swapped between the last child of one piece and the first of
  // the next (and swapped back), and an item added under the latter.
  auto tree = build(base, 20000);
  const uint64_t before = tree->ExportDigest();
  XMLItem* last = tree->GetXMLRoot()->GetChildItem();
  for (int i = 0; i < 4999; ++i) last = last->GetNext();
  XMLItem* first = last->GetNext();
  Handle a = last->TakeTagContent(), b = first->TakeTagContent();
  last->SetTag(b, 1, nullptr);
  first->SetTag(a, 1, nullptr);
  const uint64_t swapped = tree->ExportDigest();
  EXPECT_NE(swapped, before);
  a = last->TakeTagContent();
  b = first->TakeTagContent();
  last->SetTag(b, 1, nullptr);
  first->SetTag(a, 1, nullptr);
  EXPECT_EQ(tree->ExportDigest(), before);
  tree->InsertXMLItem(first, kInsertLastXML, kXMLPCDATA);
  EXPECT_NE(tree->ExportDigest(), before);
}

}  // namespace
