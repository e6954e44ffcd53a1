/*
 * Exercises three-axis arrays from index arithmetic up to windowed iteration. Two argument orders
 * meet throughout: Subscript and Size take axis 0 first, while Array constructors, element calls
 * and init_ take axis 2 first and axis 0 last. Most array tests fill elements with their own
 * iteration index, so the values a walk returns reveal which addresses it touched. Views share one
 * reference-counted buffer, so address comparisons and watched destruction check sharing and
 * lifetime. Ranges are half-open, and begin equal to end is empty but still valid.
 */
#include "IgcMath/MtrxArray.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using Mtrx::Array;
using Mtrx::Range;
using Mtrx::Size;
using Mtrx::Subscript;

namespace {

// Engine exceptions are thrown as pointers, so the handler adopts the pointer to hold the object
// while its type is checked. The dynamic_cast also accepts types derived from E. Anything thrown
// that is not an IgcException pointer passes through to the test framework.
template <class E>
void ExpectThrows(std::function<void()> const& f)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (IgcException* e) {
        auto const held = IgcAdopt(e);
        EXPECT_NE(dynamic_cast<E const*>(held.get()), nullptr) << held->what();
    }
}

// Widths in axis order, from 0.
Size Box(int w0, int w1, int w2) { return Size(Subscript(), Subscript(w0, w1, w2)); }

// An array of the given widths whose elements hold their own index in
// iteration order.
Array<int> Numbered(int e2, int e1, int e0)
{
    // The iterator runs along axis 0 fastest, then axis 1, then axis 2. For widths 4, 3, 1 the
    // element (0, 1, 2) therefore holds 1 * 4 + 2 = 6, a formula the expected lists below rely on.
    Array<int> a(e2, e1, e0);
    int k = 0;
    for (Mtrx::Iterator<int> it(a); !it.done(); it.step())
        *it = k++;
    return a;
}

std::vector<int> Visit(Array<int> const& a)
{
    std::vector<int> v;
    for (Mtrx::Iterator<int> it(a); !it.done(); it.step())
        v.push_back(*it);
    return v;
}

// Counts its own destruction, to watch who keeps the elements alive.
class WatchedBuffer : public Mtrx::Buffer {
public:
    // The flag belongs to the caller and must outlive the buffer, because the destructor writes
    // through this pointer.
    explicit WatchedBuffer(bool* gone) : gone_(gone) {}
    ~WatchedBuffer() override { *gone_ = true; }
    bool isAliased_() const override { return true; }
    bool isValid_() const override { return true; }
    // The elements live inside the buffer object, so they vanish with it; a view may read them
    // only while it holds a reference.
    int data[6] = {0, 1, 2, 3, 4, 5};

private:
    bool* gone_;
};

}  // namespace

TEST(MtrxSubscript, Arithmetic)
{
    Subscript const a(1, 2, 3), b(-7, 4, 2);
    EXPECT_EQ(-a, Subscript(-1, -2, -3));
    EXPECT_EQ(a + b, Subscript(-6, 6, 5));
    EXPECT_EQ(a - b, Subscript(8, -2, 1));
    EXPECT_EQ(a + 10, Subscript(11, 12, 13));
    EXPECT_EQ(a * 3, Subscript(3, 6, 9));
    EXPECT_EQ(a * b, Subscript(-7, 8, 6));
    // Truncation toward zero, not floor.
    EXPECT_EQ(b / 2, Subscript(-3, 2, 1));
    // Each axis divides on its own: -7 / 2 = -3, 4 / 3 = 1 and 2 / -2 = -1.
    EXPECT_EQ(b / Subscript(2, 3, -2), Subscript(-3, 1, -1));
    // Comparison with a number yields 1 or 0 per axis, not a single bool; All and Any reduce such
    // a result.
    EXPECT_EQ(b > 1, Subscript(0, 1, 1));
    Subscript c = a;
    c += b;
    EXPECT_EQ(c, Subscript(-6, 6, 5));
    EXPECT_NE(a, b);
    EXPECT_TRUE(Mtrx::All(a));
    EXPECT_FALSE(Mtrx::All(Subscript(1, 0, 1)));
    EXPECT_TRUE(Mtrx::Any(Subscript(0, 0, 1)));
    EXPECT_FALSE(Mtrx::Any(Subscript()));
    EXPECT_EQ(Mtrx::Dot(a, b), -7 + 8 + 6);
    EXPECT_EQ(Mtrx::Sum(b), -1);
    EXPECT_EQ(Mtrx::Abs(b), Subscript(7, 4, 2));
    EXPECT_DOUBLE_EQ(Mtrx::Norm(Subscript(3, 4, 12)), 13.0);
    // Products of coordinates and increments do not wrap at 32 bits.
    EXPECT_EQ(Mtrx::Norm2(Subscript(50000, 50000, 0)), 5000000000LL);
    EXPECT_EQ(Mtrx::Dot(Subscript(70000, 0, 0), Subscript(70000, 0, 0)), 4900000000LL);
    // The square, 3600000000, is already beyond a 32-bit int, so the norm needs a wide sum before
    // the root is taken.
    EXPECT_DOUBLE_EQ(Mtrx::Norm(Subscript(60000, 0, 0)), 60000.0);
}

TEST(MtrxSubscript, Rot90)
{
    // One turn puts the negated axis-1 value on axis 0 and the old axis-0 value on axis 1; axis 2
    // stays. Turns count modulo 4, negative ones included: 5 acts as 1, -1 as 3 and -4 as 0.
    struct Case {
        int n;
        Subscript expected;
    } const cases[] = {
        {0, {1, 2, 3}}, {1, {-2, 1, 3}}, {2, {-1, -2, 3}}, {3, {2, -1, 3}},
        {4, {1, 2, 3}}, {5, {-2, 1, 3}}, {-1, {2, -1, 3}}, {-4, {1, 2, 3}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Mtrx::Rot90(Subscript(1, 2, 3), c.n), c.expected);
    }
}

TEST(MtrxRange, IntersectionAndArrays)
{
    Range r(0, 5);
    // Intersection takes the larger begin and the smaller end: max(0, 7) = 7 and min(5, 9) = 5.
    // Disjoint ranges thus give a reversed, invalid range and are not turned into an empty one.
    r &= Range(7, 9);
    EXPECT_EQ(r, Range(7, 5));
    EXPECT_FALSE(r.isValid());

    Array<int> a(1, 1, 2);
    a(0, 0, 0) = -4;
    a(0, 0, 1) = 9;
    // Elements 0 and 1 along axis 0 become begin and end.
    EXPECT_EQ(Range(a), Range(-4, 9));
    // Element 1 would lie past the array.
    ExpectThrows<IgcEx_LogicError>([] { Range(Array<int>(1, 1, 1)); });
}

TEST(MtrxSize, Queries)
{
    Size const s(Subscript(0, 0, 0), Subscript(10, 6, 1));
    // The last argument is the axis-0 coordinate: 5 is tested against 0 to 6 on axis 1, and 7
    // against 0 to 10 on axis 0.
    EXPECT_TRUE(s.includes(5, 7));
    EXPECT_FALSE(s.includes(7, 5));  // 7 is an axis-1 coordinate
    EXPECT_TRUE(s.includes(0, 5, 9));
    // Ends are exclusive, so coordinate 1 lies outside the axis-2 range from 0 to 1.
    EXPECT_FALSE(s.includes(1, 5, 9));
    EXPECT_TRUE(s.includes(Subscript(9, 5, 0)));
    EXPECT_FALSE(s.includes(Subscript(10, 0, 0)));
    EXPECT_EQ(s.count(), 60);
    EXPECT_FALSE(s.isEmpty());

    // Begin equals end on each axis, far from s on purpose: an empty box counts as included even
    // in another empty box.
    Size const empties(Subscript(3, 50, -9), Subscript(3, 50, -9));
    EXPECT_TRUE(empties.isEmpty());
    EXPECT_TRUE(s.includes(empties));
    EXPECT_TRUE(Size(Subscript(), Subscript()).includes(empties));
    EXPECT_TRUE(s.includes(Size(Subscript(2, 1, 0), Subscript(10, 6, 1))));
    EXPECT_FALSE(s.includes(Size(Subscript(2, 1, 0), Subscript(11, 6, 1))));
    // An empty range is included wherever it lies; the others must fit.
    EXPECT_TRUE(s.includes(Size(Subscript(2, 40, 0), Subscript(10, 40, 1))));
}

TEST(MtrxSize, Arithmetic)
{
    Size a(Subscript(10, 2, 0), Subscript(20, 4, 1));
    // translate moves the begin to the given coordinate and keeps the width: axis 0 goes from
    // 10..20 to 3..13, while axes without an argument stay put.
    EXPECT_EQ(Size(a).translate(3), Size(Subscript(3, 2, 0), Subscript(13, 4, 1)));
    // The last argument names axis 0.
    EXPECT_EQ(Size(a).translate(7, 3), Size(Subscript(3, 7, 0), Subscript(13, 9, 1)));
    EXPECT_EQ(Mtrx::Translate(a, 1, 7, 3), Size(Subscript(3, 7, 1), Subscript(13, 9, 2)));
    // Without coordinates, each axis moves to begin at 0, leaving just the widths.
    EXPECT_EQ(Mtrx::Translate(Size(Subscript(5, 2, 0), Subscript(9, 4, 1))), Box(4, 2, 1));
    // Widths 10, 2 and 1 carry over, so the ends become -1 + 10 = 9, -2 + 2 = 0 and -3 + 1 = -2.
    EXPECT_EQ(Mtrx::MoveTo(a, Subscript(-1, -2, -3)), Size(Subscript(-1, -2, -3), Subscript(9, 0, -2)));
    EXPECT_EQ(Mtrx::Inflate(a, Subscript(1, 2, 0)), Size(Subscript(9, 0, 0), Subscript(21, 6, 1)));

    Size const w = Box(3, 1, 1);
    // Adding a size extends the ends by its widths and leaves the begins: 20 + 3, 4 + 1 and 1 + 1.
    EXPECT_EQ(a + w, Size(Subscript(10, 2, 0), Subscript(23, 5, 2)));
    EXPECT_TRUE((a - w).isValid());
    // Width 10 less 11 is negative, which makes the result invalid; the next check takes away
    // exactly the full widths and stays valid at 0.
    EXPECT_FALSE((a - Box(11, 1, 1)).isValid());
    EXPECT_TRUE((a - Box(10, 2, 1)).isValid());

    Size const b(Subscript(15, 0, 0), Subscript(30, 3, 1));
    EXPECT_EQ(a & b, Size(Subscript(15, 2, 0), Subscript(20, 3, 1)));
    // The union is the smallest box spanning both operands, so it may cover points that neither
    // contains.
    EXPECT_EQ(a | b, Size(Subscript(10, 0, 0), Subscript(30, 4, 1)));
    Size c = a;
    // Axis 0 has no overlap between 10..20 and 25..30, and one reversed axis is enough to make the
    // whole size invalid.
    c &= Size(Subscript(25, 0, 0), Subscript(30, 9, 1));
    EXPECT_EQ(c[0], Range(25, 20));
    EXPECT_FALSE(c.isValid());
}

TEST(MtrxSize, FromArrays)
{
    Array<int> lo(1, 1, 2), hi(1, 1, 2);
    lo(0, 0, 0) = 1;
    lo(0, 0, 1) = 2;
    hi(0, 0, 0) = 5;
    hi(0, 0, 1) = 6;
    // Element i of lo and hi bounds axis i. Axis 2 has no element here and falls back to the range
    // 0 to 1.
    EXPECT_EQ(Size(lo, hi), Size(Subscript(1, 2, 0), Subscript(5, 6, 1)));
    // A hi shorter than lo ends the walk instead of reading past it.
    Array<int> hi1(1, 1, 1);
    hi1(0, 0, 0) = 8;
    // Only axis 0 has both bounds; the second element of lo is ignored and axis 1 gets the default
    // 0 to 1.
    EXPECT_EQ(Size(lo, hi1), Size(Subscript(1, 0, 0), Subscript(8, 1, 1)));

    // Rows of [begin, end] pairs along axis 1.
    Array<int> rows(1, 3, 2);
    int const pairs[3][2] = {{-1, 4}, {2, 3}, {7, 10}};
    for (int r = 0; r < 3; ++r) {
        rows(0, r, 0) = pairs[r][0];
        rows(0, r, 1) = pairs[r][1];
    }
    // Row r supplies the range of axis r, so the begins are the first column and the ends the
    // second.
    EXPECT_EQ(Size(rows), Size(Subscript(-1, 2, 7), Subscript(4, 3, 10)));
    Array<int> one(1, 1, 2);
    one(0, 0, 0) = 3;
    one(0, 0, 1) = 8;
    EXPECT_EQ(Size(one), Size(Subscript(3, 0, 0), Subscript(8, 1, 1)));

    // A view whose axis-1 range does not begin at 0: rows counted from its
    // begin, read within the view.
    Array<int> const shifted(Mtrx::Map<int>(Size(Subscript(0, 5, 0), Subscript(2, 7, 1)), rows), rows.buffer());
    Array<int> moved = shifted;
    // The corner (0, 5, 0) of the view is placed on row 1 of rows, with increments given for axis
    // 2, 1, 0. View row 5 then reads {2, 3} for axis 0 and view row 6 reads {7, 10} for axis 1.
    moved.init_(&rows(0, 1, 0), 2 * 3, 2, 1);
    EXPECT_EQ(Size(moved), Size(Subscript(2, 7, 0), Subscript(3, 10, 1)));
}

TEST(MtrxArray, Construction)
{
    Array<int> a(2, 3, 4);
    EXPECT_EQ(a.size(), Box(4, 3, 2));
    EXPECT_EQ(a.size().count(), 24);
    // Increments count elements between neighbours on an axis: 1, then 4 per row, then 4 * 3 = 12
    // per plane. The last element sits at 3 + 2 * 4 + 1 * 12 = 23.
    EXPECT_EQ(a.incs(), Subscript(1, 4, 12));
    ASSERT_NE(a.buffer(), nullptr);
    EXPECT_TRUE(a.buffer()->isValid_());
    EXPECT_EQ(static_cast<Mtrx::AutoBuffer<int> const*>(a.buffer())->count(), 24);
    EXPECT_EQ(&a(1, 2, 3), &a(0, 0, 0) + 23);
    EXPECT_EQ(&a[Subscript(3, 2, 1)], &a(1, 2, 3));
    // first and last resolve against the range of the axis they stand for, here 1 on axis 2 and 3
    // on axis 0.
    EXPECT_EQ(&a(Mtrx::last, Mtrx::first, Mtrx::last), &a(1, 0, 3));
    EXPECT_EQ(&a(Mtrx::first, Mtrx::last, 1), &a(0, 2, 1));

    Array<int> const e(0, 5, 5);
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.buffer(), nullptr);
    EXPECT_EQ(e.base(), nullptr);
    Mtrx::Iterator<int> it(e);
    EXPECT_TRUE(it.done());
    EXPECT_TRUE(it.pastEnd());

    Array<unsigned char> const bytes(1, 2, 3);
    // Rows are packed: three bytes per row, with no padding to a wider boundary.
    EXPECT_EQ(bytes.incs(), Subscript(1, 3, 6));

    // Two negative extents multiply to a positive 5, and below a zero hides the -3, so each extent
    // has to be checked by itself and not through the product.
    ExpectThrows<IgcEx_LogicError>([] { Array<int>(-1, -1, 5); });
    ExpectThrows<IgcEx_LogicError>([] { Array<int>(1, 0, -3); });
    // 65536 * 32768 is 2147483648, one more than an int can hold.
    ExpectThrows<IgcEx_Overflow>([] { Array<int>(1, 65536, 32768); });
    // A zero extent makes the product small whatever the others are.
    EXPECT_TRUE(Array<int>(0, 100000, 100000).isEmpty());
}

TEST(MtrxArray, BuffersAndSharing)
{
    auto none = Mtrx::AutoBuffer<int>::Create(0);
    EXPECT_EQ(none->data(), nullptr);
    EXPECT_TRUE(none->isValid_());
    ExpectThrows<IgcEx_LogicError>([] { Mtrx::AutoBuffer<int>::Create(-1); });

    auto buf = Mtrx::AutoBuffer<int>::Create(4);
    // One holder is not aliasing; the view below adds a second reference and turns the answer to
    // true.
    EXPECT_FALSE(buf->isAliased_());
    {
        Array<int> const view(Box(4, 1, 1), buf->data(), Subscript(1, 4, 4), buf.get());
        EXPECT_TRUE(buf->isAliased_());
        Array<int> const back(view.xfer());
        EXPECT_EQ(back.buffer(), buf.get());
        EXPECT_EQ(&back(0, 0, 2), buf->data() + 2);
        // The three holders are buf, view and back: xfer leaves view with its own reference.
        EXPECT_EQ(buf->refCount(), 3);
    }
    EXPECT_FALSE(buf->isAliased_());

    // Views and iterators keep the elements alive after the array goes.
    bool gone = false;
    auto* w = new WatchedBuffer(&gone);
    // Both arrays end with the lambda, which leaves the iterator as the last holder of the buffer.
    // It is allocated with new so that the test decides when that reference goes.
    auto* it = [&] {
        Array<int> a(Box(3, 2, 1), w->data, Subscript(1, 3, 6), w);
        Array<int> const sub = a(Size(Subscript(1, 0, 0), Subscript(3, 2, 1)));
        return new Mtrx::Iterator<int>(sub);
    }();
    EXPECT_FALSE(gone);
    // The sub-box begins at axis-0 coordinate 1, so the iterator stands on data[1].
    EXPECT_EQ(**it, 1);
    delete it;
    EXPECT_TRUE(gone);
}

TEST(MtrxArray, Views)
{
    Array<int> const a = Numbered(1, 3, 4);

    // Swapping axes changes only widths and increments. The walk over p therefore goes down the
    // columns of a: 0, 4, 8, then 1, 5, 9.
    Array<int> const p = a.permute(1, 0);
    EXPECT_EQ(p.size(), Box(3, 4, 1));
    EXPECT_EQ(p.buffer(), a.buffer());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(&p(0, i, j), &a(0, j, i));
    EXPECT_EQ(Visit(p), (std::vector<int>{0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}));
    // Swapping an axis with itself is allowed and changes nothing.
    Array<int> const same = a.permute(2, 2);
    EXPECT_EQ(same.size(), a.size());
    EXPECT_EQ(same.incs(), a.incs());
    ExpectThrows<IgcEx_LogicError>([&] { a.permute(3, 0); });
    ExpectThrows<IgcEx_LogicError>([&] { a.permute(0, -1); });

    // A sub-box starts at 0 and shares the elements.
    Array<int> const sub = a(Size(Subscript(1, 1, 0), Subscript(4, 3, 1)));
    EXPECT_EQ(sub.size(), Box(3, 2, 1));
    EXPECT_EQ(&sub(0, 0, 0), &a(0, 1, 1));
    // The corner (0, 1, 1) holds 1 * 4 + 1 = 5; after three elements the walk skips to the next
    // row of a, at 9.
    EXPECT_EQ(Visit(sub), (std::vector<int>{5, 6, 7, 9, 10, 11}));

    // A window in the array's own coordinates keeps their meaning.
    Array<int> const win(Size(Subscript(2, 1, 0), Subscript(4, 2, 1)), a, a.buffer());
    // Unlike the sub-box above, this window is addressed with the coordinates of a, so its first
    // element is (0, 1, 2) and not (0, 0, 0).
    EXPECT_EQ(&win(0, 1, 2), &a(0, 1, 2));
    EXPECT_EQ(Visit(win), (std::vector<int>{6, 7}));

    // init_ places base so that the given element is the begin corner.
    Mtrx::Map<int> m(Size(Subscript(10, 20, 0), Subscript(12, 22, 1)));
    m.init_(&a(0, 1, 1), 12, 4, 1);
    EXPECT_EQ(&m(0, 20, 10), &a(0, 1, 1));
    // One step on axis 1 and one on axis 0 advance 4 + 1 = 5 elements from the corner.
    EXPECT_EQ(&m(0, 21, 11), &a(0, 2, 2));
}

TEST(MtrxIterator, Order)
{
    struct Case {
        char const* name;
        Array<int> array;
        std::vector<int> expected;
    };
    Array<int> const a = Numbered(2, 2, 3);
    // Negative increments: the same elements, each axis reversed.
    Array<int> rev(a.size(), a.base(), -a.incs(), a.buffer());
    // Base has to move to the last element, 11, before the negative steps can walk back to 0.
    rev.init_(&a(1, 1, 2), -6, -3, -1);
    // A zero increment repeats one address; rows still have three elements.
    Array<int> const bcast(Box(3, 2, 1), a.base(), Subscript(0, 1, 0), a.buffer());
    Case const cases[] = {
        {"3x2x1", Numbered(1, 2, 3), {0, 1, 2, 3, 4, 5}},
        {"3x2x2", a, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"reversed", rev, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"zero increment", bcast, {0, 0, 0, 1, 1, 1}},
        {"1x1x1", Numbered(1, 1, 1), {0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Visit(c.array), c.expected);
    }

    // After the last element: done and past the end.
    Array<int> const small = Numbered(1, 2, 3);
    Mtrx::Iterator<int> it(small);
    std::vector<int*> seen;
    for (; !it.done(); it.step())
        seen.push_back(it.current());
    // Leaving the loop after the sixth step puts the iterator past the end; the collected
    // addresses must be the six elements in row order.
    EXPECT_TRUE(it.pastEnd());
    std::vector<int*> const expected = {&small(0, 0, 0), &small(0, 0, 1), &small(0, 0, 2),
                                        &small(0, 1, 0), &small(0, 1, 1), &small(0, 1, 2)};
    EXPECT_EQ(seen, expected);

    // An invalid size has no elements to visit.
    Array<int> const bad(Size(Subscript(0, 3, 0), Subscript(2, 1, 1)), a, a.buffer());
    // The axis-1 range 3 to 1 is reversed, so iteration must be done before its first step.
    EXPECT_TRUE(Mtrx::Iterator<int>(bad).done());
}

TEST(MtrxIteratorWin, Positions)
{
    Array<int> const a = Numbered(1, 2, 5);
    // A window stops only where it fits entirely, giving (array width - window width + 1)
    // positions per axis. Width 3 in a row of 5 gives three per row, and a 2 x 2 window gives 4 *
    // 1. A window larger than the array on some axis has none.
    struct Case {
        Size window;
        std::vector<int> firsts;  // window element (0, 0, 0) at each position
    } const cases[] = {
        {Box(3, 1, 1), {0, 1, 2, 5, 6, 7}},
        {Box(5, 1, 1), {0, 5}},
        {Box(2, 2, 1), {0, 1, 2, 3}},
        {Box(6, 1, 1), {}},
        {Box(1, 3, 1), {}},
        {Box(1, 1, 2), {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.window.end().v));
        std::vector<int> firsts;
        Mtrx::IteratorWin<int> w(a, c.window);
        for (; !w.done(); w.step()) {
            EXPECT_EQ(w.size(), c.window);
            firsts.push_back(w(0, 0, 0));
        }
        EXPECT_TRUE(w.pastEnd());
        EXPECT_EQ(firsts, c.firsts);
    }

    // Window coordinates start at the array's first element, wherever the
    // array's ranges begin; the window sees the rest of the row through
    // them.
    Array<int> const off(Size(Subscript(1, 1, 0), Subscript(5, 2, 1)), a, a.buffer());
    // The view holds 6, 7, 8, 9, so a window two wide has three positions. Its (0, 0, 0) is the
    // element 6 although the view itself calls that (0, 1, 1).
    Mtrx::IteratorWin<int> w(off, Box(2, 1, 1));
    std::vector<int> pairs;
    for (; !w.done(); w.step()) {
        pairs.push_back(w(0, 0, 0));
        pairs.push_back(w(0, 0, 1));
    }
    EXPECT_EQ(pairs, (std::vector<int>{6, 7, 7, 8, 8, 9}));
}
