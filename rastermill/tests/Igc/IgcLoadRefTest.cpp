/*
 * Checks a list of entries that each pair an id with a pointer and an optional dropper: the lookup
 * by id, the order in which a dying list calls the droppers, and the printed form. Drop records
 * its calls in Dropped, which the destructor test clears before building its list and reads once
 * the list's scope has closed.
 */
#include "Igc/IgcLoadRef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

namespace {

std::vector<void*> Dropped;
void Drop(void* p) { Dropped.push_back(p); }

TEST(IgcLoadRef, LookupByIdTreatsZeroAsNull)
{
    int a = 0, b = 0, c = 0, z = 0;
    IgcLoadRefList list;
    // This entry makes isInList(0) true, yet ptrFromId(0) must give null and not &z.
    list.addTail(IgcLoadRef(0, &z));
    list.addTail(IgcLoadRef(7, &a));
    // A second entry under id 7: the lookup must find &a, which was added first.
    list.addTail(IgcLoadRef(7, &b));
    list.addTail(IgcLoadRef(0xFFFFFFFFu, &c));

    struct Case {
        unsigned id;
        void* ptr;
        bool in;
    } const cases[] = {
        {0, nullptr, true}, {7, &a, true}, {0xFFFFFFFFu, &c, true}, {8, nullptr, false},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(list.ptrFromId(k.id), k.ptr);
        EXPECT_EQ(list.isInList(k.id), k.in);
    }
    IgcLoadRefList empty;
    EXPECT_EQ(empty.ptrFromId(1), nullptr);
    EXPECT_FALSE(empty.isInList(0));
}

TEST(IgcLoadRef, DestructorDropsInListOrder)
{
    int objs[4];
    Dropped.clear();
    {
        IgcLoadRefList list;
        list.insertSorted(IgcLoadRef(3, &objs[0], &Drop));
        list.insertSorted(IgcLoadRef(1, &objs[1], &Drop));
        list.insertSorted(IgcLoadRef(2, &objs[2], nullptr));  // kept, not dropped
        list.insertSorted(IgcLoadRef(0, &objs[3], &Drop));
        std::vector<unsigned> ids;
        for (IgcLoadRef const& r : list)
            ids.push_back(r.id);
        EXPECT_EQ(ids, (std::vector<unsigned>{0, 1, 2, 3}));
    }
    // Ids 0, 1 and 3 have a dropper, so the sorted list drops objs[3], objs[1], objs[0].
    EXPECT_EQ(Dropped, (std::vector<void*>{&objs[3], &objs[1], &objs[0]}));
}

TEST(IgcLoadRef, PrintsItsFields)
{
    int obj;
    std::ostringstream os, ptr;
    os << IgcLoadRef(42, &obj, &Drop);
    ptr << static_cast<void*>(&obj);
    EXPECT_EQ(os.str(), "IgcLoadRef: \n  id:      42\n  ptr:     " + ptr.str() + "\n  dropper: " +
                            std::to_string(reinterpret_cast<std::uintptr_t>(&Drop)) + "\n");
    std::ostringstream none;
    none << IgcLoadRef(1, nullptr);
    EXPECT_NE(none.str().find("\n  dropper: 0\n"), std::string::npos);
}

}  // namespace
