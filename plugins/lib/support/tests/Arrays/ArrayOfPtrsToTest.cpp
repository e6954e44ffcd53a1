// The owned pointer array's cursor, insertion, removal and sorted search,
// and the mapper's default value.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "SupportHostTest.h"
#include "support/ArrayOfPtrsTo.h"
#include "support/Mapper.h"

namespace {

// Counts its deletions, to see that an owning array deletes each item once.
struct Item {
  explicit Item(int v) : value(v) {}
  Item(const Item& o) : value(o.value), copy(true) {}
  ~Item() { ++deleted[value]; }
  int value;
  bool copy = false;
  static std::vector<int> deleted;
};
std::vector<int> Item::deleted(16);

bool Less(const Item& a, const Item& b) { return a.value < b.value; }

// An array over fixed items (not owned), and the cursor seen through GetAt
// of the last answers: null is written "-".
class Script {
 public:
  explicit Script(std::initializer_list<int> values) : a(0) {
    for (int v : values) items.push_back(std::make_unique<Item>(v));
    for (auto& i : items) a.AddArrayItem(i.get());
  }
  Item* at(int k) { return items[size_t(k)].get(); }
  static std::string V(Item* p) { return p ? std::to_string(p->value) : "-"; }
  std::vector<std::unique_ptr<Item>> items;
  ArrayOfPtrsTo<Item> a;
};

TEST(ArrayOfPtrsTo, WalksEndWithTheCursorOnTheLastItem) {
  Script empty{};
  EXPECT_EQ(empty.a.GetFirst(), nullptr);
  EXPECT_EQ(empty.a.GetNext(), nullptr);
  EXPECT_EQ(empty.a.GetPrev(), nullptr);
  EXPECT_EQ(empty.a.GetLast(), nullptr);

  Script one{1};
  EXPECT_EQ(Script::V(one.a.GetFirst()), "1");
  EXPECT_EQ(one.a.GetNext(), nullptr);  // the cursor stays on the item
  EXPECT_EQ(one.a.GetPrev(), nullptr);  // on index 0
  EXPECT_EQ(one.a.GetNext(), nullptr);

  Script three{1, 2, 3};
  std::string walk;
  for (Item* p = three.a.GetFirst(); p; p = three.a.GetNext()) walk += Script::V(p);
  EXPECT_EQ(walk, "123");
  EXPECT_EQ(Script::V(three.a.GetPrev()), "2");  // the walk left the cursor on 3
  EXPECT_EQ(Script::V(three.a.GetPrev()), "1");
  EXPECT_EQ(three.a.GetPrev(), nullptr);
  EXPECT_EQ(Script::V(three.a.GetLast()), "3");
  EXPECT_EQ(Script::V(three.a.GetAt(1)), "2");
  EXPECT_EQ(three.a.GetAt(3), nullptr);
  EXPECT_EQ(three.a.GetAt(-1), nullptr);
  EXPECT_EQ(Script::V(three.a.GetPrev()), "2");  // GetAt kept the cursor on 3
}

TEST(ArrayOfPtrsTo, GetPrevAnswersNullAtTheEnd) {
  Script s{1, 2};
  EXPECT_EQ(s.a.GetPrev(), nullptr);  // after construction: cursor 0
  s.a.GetLast();
  EXPECT_EQ(Script::V(s.a.RemoveArrayItem(s.at(1))), "-");  // the last: the cursor is at the end
  EXPECT_EQ(s.a.CountArrayItems(), 1);
  EXPECT_EQ(s.a.GetPrev(), nullptr);  // although an item is before it
  EXPECT_EQ(s.a.GetNext(), nullptr);
  Item extra(9);
  s.a.AddArrayItem(&extra);  // appended at the end: the cursor is on it now
  EXPECT_EQ(Script::V(s.a.GetPrev()), "1");

  s.a.Clear();
  s.a.AddArrayItem(s.at(0));
  s.a.AddArrayItem(s.at(1));
  EXPECT_EQ(s.a.GetPrev(), nullptr);  // Clear put the cursor on 0
}

TEST(ArrayOfPtrsTo, RemovalByIndexKeepsTheWalkGoing) {
  Script s{1, 2, 3, 4};
  s.a.GetFirst();
  s.a.GetNext();  // on 2
  s.a.RemoveArrayItem(int32_t(1));
  EXPECT_EQ(Script::V(s.a.GetNext()), "3");

  Script t{1, 2, 3};
  t.a.GetFirst();
  t.a.RemoveArrayItem(int32_t(0));  // the cursor goes to -1
  EXPECT_EQ(t.a.GetPrev(), nullptr);
  EXPECT_EQ(Script::V(t.a.GetNext()), "2");  // the new first

  Script u{1, 2, 3};
  u.a.GetLast();                    // on 3
  u.a.RemoveArrayItem(int32_t(0));  // an earlier item: the cursor stays on 3
  EXPECT_EQ(Script::V(u.a.GetPrev()), "2");
  for (int32_t bad : {-1, 2, 99}) {
    SCOPED_TRACE(bad);
    u.a.RemoveArrayItem(bad);  // outside 0..count-1: nothing
    EXPECT_EQ(u.a.CountArrayItems(), 2);
  }

  Script v{1, 2};
  v.a.GetFirst();
  v.a.GetNext();
  EXPECT_EQ(Script::V(v.a.RemoveArrayItem(v.at(1))), "-");  // cursor at the end (2 -> 1)
  v.a.RemoveArrayItem(int32_t(0));  // stays at the end, which is now 0
  Item seven(7), eight(8);
  v.a.AddArrayItem(&seven);  // the cursor is on the first item appended
  v.a.AddArrayItem(&eight);
  EXPECT_EQ(Script::V(v.a.GetNext()), "8");
}

TEST(ArrayOfPtrsTo, RemovalByPointer) {
  Script s{1, 2, 3};
  EXPECT_EQ(Script::V(s.a.RemoveArrayItem(s.at(1))), "3");  // the item that followed, now current
  EXPECT_EQ(Script::V(s.a.GetPrev()), "1");
  Item stranger(5);
  EXPECT_EQ(s.a.RemoveArrayItem(&stranger), nullptr);  // the walk leaves the cursor on the last
  EXPECT_EQ(Script::V(s.a.GetPrev()), "1");
  EXPECT_EQ(s.a.CountArrayItems(), 2);
  s.a.AddArrayItem(s.at(0));  // the same pointer twice: the first goes
  EXPECT_EQ(Script::V(s.a.RemoveArrayItem(s.at(0))), "3");
  EXPECT_EQ(Script::V(s.a.GetAt(1)), "1");
}

TEST(ArrayOfPtrsTo, InsertionIsClamped) {
  struct Row {
    int32_t index;
    bool current;
    int32_t clamped;
    const char* order;
    const char* next;  // GetNext after the insertion, from the cursor left on item 1 ("2")
  } rows[] = {
      {-5, false, 0, "9123", "2"},  // the cursor keeps index 1, now on 1
      {-5, true, 0, "9123", "1"},
      {1, false, 1, "1923", "2"},
      {2, false, 2, "1293", "9"},
      {3, true, 3, "1239", "-"},
      {8, false, 3, "1239", "3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    Script s{1, 2, 3};
    s.a.GetFirst();
    s.a.GetNext();
    Item nine(9);
    int32_t index = r.index;
    s.a.AddArrayItem(&nine, index, r.current);
    EXPECT_EQ(index, r.clamped);
    std::string order;
    for (int k = 0; k < s.a.CountArrayItems(); ++k) order += Script::V(s.a.GetAt(k));
    EXPECT_EQ(order, r.order);
    EXPECT_EQ(Script::V(s.a.GetNext()), r.next);
  }
}

// Insertions and removals at the front, middle and end, past every growth
// of the room and after a reservation, give the same order as a vector
// doing the same (the exact oracle); emptied, it fills again.
TEST(ArrayOfPtrsTo, LongRunsOfInsertionsAndRemovalsKeepTheOrder) {
  std::vector<std::unique_ptr<Item>> items;
  for (int v = 0; v < 300; ++v) items.push_back(std::make_unique<Item>(v % 16));
  for (int32_t reserve : {0, 1, 7, 64, 300}) {
    SCOPED_TRACE(reserve);
    ArrayOfPtrsTo<Item> a(0);
    a.Reserve(reserve);
    std::vector<Item*> model;
    for (int round = 0; round < 2; ++round) {
      for (size_t k = 0; k < items.size(); ++k) {
        Item* p = items[k].get();
        if (k % 3 == 0) {
          a.AddArrayItem(p);
          model.push_back(p);
        } else {
          int32_t at = k % 3 == 1 ? 0 : int32_t(model.size() / 2);
          a.AddArrayItem(p, at, 0);
          model.insert(model.begin() + at, p);
        }
        if (k % 5 == 4) {
          const int32_t at = int32_t(k % model.size());
          a.RemoveArrayItem(at);
          model.erase(model.begin() + at);
        }
        if (k % 7 == 6) {
          a.RemoveLastItem();
          model.pop_back();
        }
      }
      ASSERT_EQ(a.CountArrayItems(), int32_t(model.size()));
      for (size_t k = 0; k < model.size(); ++k) ASSERT_EQ(a.GetAt(int32_t(k)), model[k]) << k;
      EXPECT_EQ(a.GetAt(int32_t(model.size())), nullptr);
      a.Clear();
      model.clear();
      EXPECT_EQ(a.CountArrayItems(), 0);
      EXPECT_EQ(a.GetFirst(), nullptr);
    }
  }
}

// An array of one keeps the item itself: every operation reads the same
// through the one item, past it and back to none.
TEST(ArrayOfPtrsTo, AnArrayOfOneGrowsPastItAndBack) {
  std::fill(Item::deleted.begin(), Item::deleted.end(), 0);
  ArrayOfPtrsTo<Item> a(1);
  a.Reserve(1);
  EXPECT_EQ(a.CountArrayItems(), 0);
  a.AddArrayItem(new Item(1));
  ASSERT_EQ(a.CountArrayItems(), 1);
  EXPECT_EQ(a.GetAt(0)->value, 1);
  EXPECT_EQ(a.GetAt(1), nullptr);
  EXPECT_EQ(a.GetFirst()->value, 1);
  EXPECT_EQ(a.GetNext(), nullptr);
  EXPECT_EQ(a.GetLast()->value, 1);
  a.RemoveArrayItem(0);
  EXPECT_EQ(Item::deleted[1], 1);
  EXPECT_EQ(a.CountArrayItems(), 0);
  EXPECT_EQ(a.GetFirst(), nullptr);
  int32_t at = 5;
  a.AddArrayItem(new Item(2), at, 1);
  EXPECT_EQ(at, 0);
  at = 0;
  a.AddArrayItem(new Item(3), at, 0);  // the second: past one
  ASSERT_EQ(a.CountArrayItems(), 2);
  EXPECT_EQ(a.GetAt(0)->value, 3);
  EXPECT_EQ(a.GetAt(1)->value, 2);
  a.RemoveLastItem();
  EXPECT_EQ(Item::deleted[2], 1);
  ASSERT_EQ(a.CountArrayItems(), 1);
  EXPECT_EQ(a.GetAt(0)->value, 3);
  a.Clear();
  EXPECT_EQ(Item::deleted[3], 1);
  ArrayOfPtrsTo<Item> sorted(1);
  sorted.SetCompareAddress(Less);
  EXPECT_EQ(sorted.InsertArrayItemAscending(new Item(5)), 1);
  Item probe5(5), probe4(4);
  EXPECT_EQ(sorted.BinaryFind(&probe5), 0);
  EXPECT_EQ(sorted.BinaryFind(&probe4), -1);
  EXPECT_EQ(sorted.InsertArrayItemAscending(new Item(4)), 1);
  EXPECT_EQ(sorted.BinaryFind(&probe5), 1);
  EXPECT_EQ(sorted.GetAt(0)->value, 4);
  ArrayOfPtrsTo<Item> shared(0);
  shared.AppendArrayItems(&sorted);
  EXPECT_EQ(shared.CountArrayItems(), 2);
  EXPECT_EQ(shared.RemoveArrayItem(shared.GetAt(0))->value, 5);
  EXPECT_EQ(shared.CountArrayItems(), 1);
}

TEST(ArrayOfPtrsTo, SortedSearch) {
  Script s{1, 3, 3, 5};
  Item probe1(1), probe3(3), probe4(4), probe9(9);
  EXPECT_EQ(s.a.LowerBound(&probe3), -1);  // no compare function yet
  EXPECT_EQ(s.a.UpperBound(&probe3), -1);
  EXPECT_EQ(s.a.BinaryFind(&probe1), -1);
  EXPECT_FALSE(s.a.BinarySearch(&probe1));
  EXPECT_EQ(s.a.InsertArrayItemAscending(&probe4), 0);
  EXPECT_EQ(s.a.CountArrayItems(), 4);

  s.a.SetCompareAddress(Less);
  struct Row {
    Item* probe;
    int32_t lower, upper, find;
    bool found;
  } rows[] = {
      {&probe1, 0, 1, 0, true},
      {&probe3, 1, 3, -1, true},  // two equal items
      {&probe4, 3, 3, -1, false},
      {&probe9, 4, 4, -1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.probe->value);
    EXPECT_EQ(s.a.LowerBound(r.probe), r.lower);
    EXPECT_EQ(s.a.UpperBound(r.probe), r.upper);
    EXPECT_EQ(s.a.BinaryFind(r.probe), r.find);
    EXPECT_EQ(s.a.BinarySearch(r.probe) != 0, r.found);
  }
  s.a.GetLast();  // cursor index 3
  Item another3(3);
  EXPECT_EQ(s.a.InsertArrayItemAscending(&another3), 1);
  EXPECT_EQ(s.a.GetAt(1), &another3);  // before the equal items
  EXPECT_EQ(s.a.GetAt(2), s.at(1));
  EXPECT_EQ(Script::V(s.a.GetPrev()), "3");  // the cursor kept index 3
}

// An array that never held an item (its storage is made by the first
// insertion) answers every question as an emptied one does.
TEST(ArrayOfPtrsTo, ANeverFilledArrayAnswersAsAnEmptyOne) {
  Item probe(3), one(1), two(2);
  ArrayOfPtrsTo<Item> fresh(0), emptied(0);
  emptied.AddArrayItem(&one);
  emptied.RemoveLastItem();
  for (ArrayOfPtrsTo<Item>* a : {&fresh, &emptied}) {
    SCOPED_TRACE(a == &fresh ? "fresh" : "emptied");
    EXPECT_EQ(a->CountArrayItems(), 0);
    EXPECT_EQ(a->GetFirst(), nullptr);
    EXPECT_EQ(a->GetNext(), nullptr);
    EXPECT_EQ(a->GetPrev(), nullptr);
    EXPECT_EQ(a->GetLast(), nullptr);
    EXPECT_EQ(a->GetAt(0), nullptr);
    EXPECT_EQ(a->RemoveArrayItem(&probe), nullptr);
    a->RemoveArrayItem(0);
    a->RemoveLastItem();
    a->SetCompareAddress(Less);
    EXPECT_EQ(a->LowerBound(&probe), 0);
    EXPECT_EQ(a->UpperBound(&probe), 0);
    EXPECT_EQ(a->BinaryFind(&probe), -1);
    EXPECT_FALSE(a->BinarySearch(&probe));
    a->Clear();
    EXPECT_EQ(a->InsertArrayItemAscending(&two), 1);
    EXPECT_EQ(a->InsertArrayItemAscending(&one), 1);
    EXPECT_EQ(a->GetFirst(), &one);
    EXPECT_EQ(a->GetNext(), &two);
  }
  ArrayOfPtrsTo<Item> atIndex(0);
  int32_t index = 5;
  atIndex.AddArrayItem(&one, index, 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(atIndex.GetAt(0), &one);
}

TEST(ArrayOfPtrsTo, AnOwningArrayDeletesEachItemOnce) {
  std::fill(Item::deleted.begin(), Item::deleted.end(), 0);
  {
    ArrayOfPtrsTo<Item> owning(1);
    for (int v : {1, 2, 3, 4}) owning.AddArrayItem(new Item(v));
    owning.RemoveLastItem();                          // 4
    owning.RemoveArrayItem(int32_t(0));               // 1
    owning.RemoveArrayItem(owning.GetAt(0));          // 2
    EXPECT_EQ(Item::deleted, (std::vector<int>{0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    owning.AddArrayItem(new Item(5));
    owning.Clear();  // 3 and 5
    EXPECT_EQ(owning.CountArrayItems(), 0);
    owning.AddArrayItem(new Item(6));
  }  // the destructor: 6
  EXPECT_EQ(Item::deleted, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  std::fill(Item::deleted.begin(), Item::deleted.end(), 0);
  Item a(1), b(2);
  {
    ArrayOfPtrsTo<Item> shared(0);
    shared.AddArrayItem(&a);
    shared.AddArrayItem(&b);
    shared.RemoveLastItem();
    shared.Clear();
    shared.AddArrayItem(&a);
  }
  EXPECT_EQ(Item::deleted, std::vector<int>(16));
}

TEST(ArrayOfPtrsTo, AppendingSharesOrCopies) {
  std::fill(Item::deleted.begin(), Item::deleted.end(), 0);
  ArrayOfPtrsTo<Item> source(1);
  for (int v : {1, 2}) source.AddArrayItem(new Item(v));
  {
    ArrayOfPtrsTo<Item> shared(0), copies(1);
    shared.AppendArrayItems(&source);
    EXPECT_EQ(shared.GetAt(1), source.GetAt(1));
    EXPECT_EQ(source.GetNext(), nullptr);  // the walk left source's cursor on its last item
    copies.AppendNewArrayItems(source);
    ASSERT_EQ(copies.CountArrayItems(), 2);
    EXPECT_NE(copies.GetAt(0), source.GetAt(0));
    EXPECT_TRUE(copies.GetAt(0)->copy);
    EXPECT_EQ(copies.GetAt(1)->value, 2);
  }
  EXPECT_EQ(Item::deleted[1] + Item::deleted[2], 2);  // the copies only
}

// A derived array is destroyed through its base.
struct Derived : ArrayOfPtrsTo<Item> {
  Derived() : ArrayOfPtrsTo<Item>(1) {}
};
TEST(ArrayOfPtrsTo, DestroyedThroughItsBase) {
  std::fill(Item::deleted.begin(), Item::deleted.end(), 0);
  ArrayOfPtrsTo<Item>* a = new Derived;
  a->AddArrayItem(new Item(3));
  delete a;
  EXPECT_EQ(Item::deleted[3], 1);
}

// The ordering is the plain array's own: no other type is needed to keep
// one in order.
TEST(ArrayOfPtrsTo, ThePlainArrayKeepsAnOrder) {
  Item one(1), two(2), three(3), probe(2);
  ArrayOfPtrsTo<Item> a(0);
  a.SetCompareAddress(Less);
  for (Item* p : {&three, &one, &two}) EXPECT_EQ(a.InsertArrayItemAscending(p), 1);
  EXPECT_EQ(a.LowerBound(&probe), 1);
  EXPECT_EQ(a.UpperBound(&probe), 2);
  EXPECT_EQ(a.BinaryFind(&probe), 1);
  EXPECT_TRUE(a.BinarySearch(&probe));
  EXPECT_EQ(a.GetFirst(), &one);
  EXPECT_EQ(a.GetNext(), &two);
  EXPECT_EQ(a.GetNext(), &three);
  static_assert(std::has_virtual_destructor_v<ArrayOfPtrsTo<Item>>);
}

// A type of one's own made of the core: the same walk and ownership, no
// ordering and no table of virtual functions.
struct Lean : PtrArrayCore<Item> {
  Lean() : PtrArrayCore<Item>(1) {}
};
static_assert(sizeof(void*) != 8 || sizeof(Lean) == 16);
static_assert(!std::is_polymorphic_v<Lean>);
TEST(ArrayOfPtrsTo, ALeanArrayOwnsAndWalksAsTheArrayDoes) {
  std::fill(Item::deleted.begin(), Item::deleted.end(), 0);
  {
    Lean a;
    for (int v : {4, 5, 6}) a.AddArrayItem(new Item(v));
    a.RemoveArrayItem(1);
    std::string walk;
    for (Item* p = a.GetFirst(); p; p = a.GetNext()) walk += std::to_string(p->value);
    EXPECT_EQ(walk, "46");
    EXPECT_EQ(Item::deleted[5], 1);
  }
  EXPECT_EQ(Item::deleted[4] + Item::deleted[6], 2);
}

struct Triple {
  int32_t a, b, c;
};

class MapperTest : public vsupport_test::SupportHostTest {};

TEST_F(MapperTest, AMissingKeyGivesZerosAndTheFirstValueStays) {
  MapperOf<int32_t, Triple> m;
  m.Insert(4, {1, 2, 3});
  m.Insert(4, {7, 8, 9});  // the key is there: kept
  const size_t mark = log().mark();
  Triple t = m.Get(4);
  EXPECT_EQ((std::vector<int32_t>{t.a, t.b, t.c}), (std::vector<int32_t>{1, 2, 3}));
  t = m.Get(5);
  EXPECT_EQ((std::vector<int32_t>{t.a, t.b, t.c}), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(log().names(mark), (std::vector<std::string>{"admemory 1028", "admemory 1028"}));
  EXPECT_EQ(log().entries().back().args, std::vector<int64_t>{12});

  MapperOf<int32_t, std::vector<int>*> pointers;
  EXPECT_EQ(pointers.Get(1), nullptr);
}

}  // namespace
