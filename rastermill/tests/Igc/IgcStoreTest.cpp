/*
 * Pins down the stream format that store contexts write and load contexts read: a text header,
 * then values in ASCII or binary and in either byte order. Constructing a context writes or parses
 * the header at once; after that the store and load calls move values one by one, so loads have to
 * follow the order of the stores. Expected streams are spelled out by hand, so writer and reader
 * are checked against literal bytes as well as against one another. Failure tests run their code
 * inside a helper that catches the engine exception and compares its type and exact message.
 */
#include "Igc/IgcStore.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Ctx = IgcLoadAndStoreContext;

// Spells out the header by hand, so a change in what the writer emits shows up as a mismatch. The
// caller's text gets a line of its own between the version and the start of data; with null that
// line is left out entirely, not left blank.
std::string Header(char const* mode, char const* order, char const* caller = nullptr)
{
    // Starting from a std::string makes each + a concatenation; a literal plus a char pointer
    // would not compile.
    std::string h = std::string("IgcStorable Stream\n") + mode + "\n" + order + "\nVersion 0\n";
    if (caller)
        h += std::string(caller) + "\n";
    return h + "Start of Data\n";
}

// Tests append value bytes to these two prefixes. The size of AsciiLE is also the stream offset of
// the first value, from which the separator tests compute the position they expect.
std::string const AsciiLE = Header("ASCII Mode", "Little Endian");
std::string const BinaryBE = Header("Binary Mode", "Big Endian");

// Takes ints so that bytes above 127, such as 0xF9, can stand in a braced list without a narrowing
// error.
std::string Bytes(std::vector<int> const& b)
{
    std::string s;
    // Appending one char at a time keeps zero bytes, at which a string built from a C literal
    // would end.
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

// The engine exception `f` raises, null when none.
template <class F>
IgcSmartPointerConst<IgcException> Raised(F&& f)
{
    // Engine exceptions travel as pointers, so the handler catches a pointer, which also matches
    // pointers to derived exception classes. Anything else thrown passes through to the test
    // framework.
    try {
        f();
    } catch (IgcException* e) {
        // The counted pointer takes over the caught object, so the caller has nothing to release.
        return IgcAdopt(e);
    }
    return nullptr;
}

// Runs `read` on a load context over `data` (header included) and expects the
// exception of type E with the message `what`.
template <class E, class F>
void ExpectRaise(std::string const& data, std::string const& what, F&& read)
{
    std::istringstream is(data);
    // The context is built inside the guarded call, so a header fault is caught as well. In that
    // case `read` never runs, which is why the header tests can pass an empty lambda.
    auto const e = Raised([&] {
        IgcLoadContext cx(is);
        read(cx);
    });
    // Leaves only this helper, not the calling test, and keeps the lines below from dereferencing
    // null.
    ASSERT_TRUE(e) << "nothing raised";
    // A class derived from E passes too. With E as IgcException this check accepts whatever was
    // raised, and the message alone decides.
    EXPECT_NE(dynamic_cast<E const*>(e.get()), nullptr) << typeid(*e).name();
    EXPECT_EQ(std::string(e->what()), what);
}

// ---- Writing ------------------------------------------------------------------

TEST(IgcStore, HeaderAndTwoIntsInEveryModeAndOrder)
{
    // The binary rows hold 5 and -7 as four bytes each: -7 is 0xFFFFFFF9, so little endian begins
    // with F9 and big endian ends with it.
    struct Case {
        Ctx::Mode mode;
        Ctx::ByteOrder order;
        char const* caller;
        std::string expected;
    } const cases[] = {
        {Ctx::ASCII, Ctx::BigEndian, nullptr, Header("ASCII Mode", "Big Endian") + "5,-7"},
        {Ctx::ASCII, Ctx::LittleEndian, "made by a test", Header("ASCII Mode", "Little Endian", "made by a test") + "5,-7"},
        {Ctx::Binary, Ctx::LittleEndian, nullptr,
         Header("Binary Mode", "Little Endian") + Bytes({0x05, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF})},
        {Ctx::Binary, Ctx::BigEndian, nullptr, BinaryBE + Bytes({0, 0, 0, 0x05, 0xFF, 0xFF, 0xFF, 0xF9})},
        // Any order but big endian is little endian.
        {Ctx::Binary, static_cast<Ctx::ByteOrder>(2), nullptr,
         Header("Binary Mode", "Little Endian") + Bytes({0x05, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF})},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        std::ostringstream os;
        IgcStoreContext cx(os, c.mode, c.order, c.caller);
        EXPECT_EQ(cx.version(), 0);
        IgcStore(5, cx);
        // Adds a comma in ASCII and no byte in binary, so the same three calls give the four
        // characters 5,-7 or eight value bytes.
        IgcStoreSeparator(',', cx);
        IgcStore(-7, cx);
        EXPECT_EQ(os.str(), c.expected);
    }
}

TEST(IgcStore, AsciiIntegersAreDecimalWhateverTheStreamFlags)
{
    std::ostringstream os;
    IgcStoreContext cx(os, Ctx::ASCII, Ctx::LittleEndian, nullptr);
    // Set after the constructor has written the header, so only the values meet these flags.
    // Honouring them would turn 255 into ff and pad it to eight places.
    os << std::hex << std::showpos << std::setw(8);
    IgcStore(255, cx);
    IgcStoreSeparator(' ', cx);
    IgcStore(static_cast<unsigned short>(65535), cx);
    IgcStoreSeparator(' ', cx);
    IgcStore(static_cast<short>(-32768), cx);
    IgcStoreSeparator(' ', cx);
    IgcStore(std::numeric_limits<unsigned int>::max(), cx);
    IgcStoreSeparator(' ', cx);
    // Character types come out as the character itself, not as a number, and need no separator:
    // the two stores give l( and not 10840.
    IgcStore(static_cast<signed char>('l'), cx);
    IgcStore(static_cast<unsigned char>('('), cx);
    EXPECT_EQ(os.str(), AsciiLE + "255 65535 -32768 4294967295 l(");
}

TEST(IgcStore, BinaryBytesOfEveryTypeInBothOrders)
{
    auto write = [](Ctx::ByteOrder order) {
        std::ostringstream os;
        IgcStoreContext cx(os, Ctx::Binary, order, nullptr);
        // The header is already in the stream here, so cutting at this offset leaves just the
        // value bytes to compare.
        std::size_t const start = os.str().size();
        IgcStore(static_cast<signed char>(-2), cx);
        IgcStore(static_cast<unsigned char>(0x20), cx);
        IgcStoreSeparator(',', cx);  // nothing in binary mode
        IgcStore(static_cast<short>(0x1234), cx);
        IgcStore(static_cast<unsigned short>(0xFFFE), cx);
        IgcStore(0x89ABCDEFu, cx);
        IgcStore(0x0123456789ABCDEFLL, cx);
        // The bits of 1.5f are 0x3FC00000 and those of 8.0 are 0x4020000000000000, which gives the
        // shared tail of both expectations.
        IgcStore(1.5f, cx);
        IgcStore(8.0, cx);
        return os.str().substr(start);
    };
    // Floating-point values are most significant byte first in both orders.
    std::string const floats = Bytes({0x3F, 0xC0, 0, 0, 0x40, 0x20, 0, 0, 0, 0, 0, 0});
    // A long long goes out as two ints, high half first whatever the order; only the bytes within
    // each half are swapped. So 0x0123456789ABCDEF becomes 67 45 23 01 EF CD AB 89, not one run of
    // eight reversed bytes.
    EXPECT_EQ(write(Ctx::LittleEndian),
              Bytes({0xFE, 0x20, 0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xCD, 0xAB, 0x89,
                     0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89}) + floats);
    // In big endian the bytes follow the hex digits of each value from left to right, so the two
    // halves of the long long simply join up.
    EXPECT_EQ(write(Ctx::BigEndian),
              Bytes({0xFE, 0x20, 0x12, 0x34, 0xFF, 0xFE, 0x89, 0xAB, 0xCD, 0xEF,
                     0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}) + floats);
}

TEST(IgcStore, LongLongIsTwoIntsInAscii)
{
    std::ostringstream os;
    IgcStoreContext out(os, Ctx::ASCII, Ctx::BigEndian, nullptr);
    // The high half is 1 and the low half 0xFFFFFFFF, which prints as the signed int -1. The load
    // must join that low half as unsigned bits: sign-extending it would wipe out the high half and
    // give -1.
    IgcStore(0x00000001FFFFFFFFLL, out);
    // Needed for the load below: an ASCII integer that runs into the end of the stream raises
    // instead of loading.
    IgcStoreSeparator('\n', out);
    EXPECT_EQ(os.str(), Header("ASCII Mode", "Big Endian") + "1,-1\n");

    std::istringstream is(os.str());
    IgcLoadContext in(is);
    long long v = 0;
    IgcLoad(v, in);
    EXPECT_EQ(v, 0x00000001FFFFFFFFLL);
}

// ---- Round trips --------------------------------------------------------------

TEST(IgcStore, EveryTypeRoundTripsInBothModesAndOrders)
{
    using L = std::numeric_limits<long long>;
    // Several of these have a low half that is negative as an int: -1 for 0x00000001FFFFFFFF and
    // the smallest int for 0x7FFFFFFF80000000. They catch a wrong join of the halves, while the
    // two limits exercise the sign of the high half.
    long long const longs[] = {0, -1, 0x00000001FFFFFFFFLL, L::min(), L::max(), 0x7FFFFFFF80000000LL};
    // The comparison further down is exact, so the ASCII text must carry enough digits to rebuild
    // the same double; 0.1, which has no exact binary form, would show a loss.
    double const doubles[] = {8.0, -0.5, 0.1, 1e300, -1e-300, 0.0};
    struct Case {
        Ctx::Mode mode;
        Ctx::ByteOrder order;
    } const cases[] = {
        {Ctx::ASCII, Ctx::LittleEndian},
        {Ctx::ASCII, Ctx::BigEndian},
        {Ctx::Binary, Ctx::LittleEndian},
        {Ctx::Binary, Ctx::BigEndian},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " order " << c.order);
        std::stringstream ss;
        {
            IgcStoreContext out(ss, c.mode, c.order, "round trip");
            // These two are single raw bytes, 0x80 and 0xFF, in ASCII mode too. A load that took
            // 0xFF for the end of the stream would fail on the second.
            IgcStore(static_cast<signed char>(-128), out);
            IgcStore(static_cast<unsigned char>(255), out);
            IgcStore(std::numeric_limits<short>::min(), out);
            // Without a separator the ASCII digits of neighbouring numbers would run together,
            // here as -3276865535.
            IgcStoreSeparator(',', out);
            IgcStore(std::numeric_limits<unsigned short>::max(), out);
            IgcStoreSeparator(',', out);
            IgcStore(std::numeric_limits<int>::min(), out);
            IgcStoreSeparator('\n', out);
            IgcStore(std::numeric_limits<unsigned int>::max(), out);
            for (long long v : longs) {
                // Written before each value, so the first semicolon also ends the unsigned int
                // above, and the first space of the next loop ends the last long long.
                IgcStoreSeparator(';', out);
                IgcStore(v, out);
            }
            for (double v : doubles) {
                IgcStoreSeparator(' ', out);
                IgcStore(v, out);
            }
            IgcStoreSeparator(' ', out);
            IgcStore(-0.25f, out);
            IgcStoreSeparator('\n', out);
        }
        // A stringstream keeps separate read and write positions, so this context starts at the
        // header although the stream was just written to.
        IgcLoadContext in(ss);
        EXPECT_EQ(in.mode(), c.mode);
        EXPECT_EQ(in.byteOrder(), c.order);
        EXPECT_EQ(in.version(), 0);
        signed char sc = 0;
        unsigned char uc = 0;
        short s = 0;
        unsigned short us = 0;
        int i = 0;
        unsigned int u = 0;
        IgcLoad(sc, in);
        IgcLoad(uc, in);
        IgcLoad(s, in);
        IgcLoadSeparator(',', in);
        IgcLoad(us, in);
        IgcLoadSeparator(',', in);
        IgcLoad(i, in);
        IgcLoadSeparator('\n', in);
        IgcLoad(u, in);
        EXPECT_EQ(sc, -128);
        EXPECT_EQ(uc, 255);
        EXPECT_EQ(s, std::numeric_limits<short>::min());
        EXPECT_EQ(us, std::numeric_limits<unsigned short>::max());
        EXPECT_EQ(i, std::numeric_limits<int>::min());
        EXPECT_EQ(u, std::numeric_limits<unsigned int>::max());
        for (long long expected : longs) {
            long long v = 0;
            // A visible separator has to be loaded explicitly, because a number load skips only
            // white space ahead of its digits.
            IgcLoadSeparator(';', in);
            IgcLoad(v, in);
            EXPECT_EQ(v, expected);
        }
        for (double expected : doubles) {
            // Starts at a value absent from the list, so a load that left it untouched could not
            // pass for the stored 0.0. The spaces between the doubles need no separator load,
            // since the number load skips them.
            double v = -1;
            IgcLoad(v, in);
            EXPECT_EQ(v, expected);
        }
        float f = 0;
        IgcLoad(f, in);
        EXPECT_EQ(f, -0.25f);
    }
}

TEST(IgcStore, BinaryKeepsEveryBitOfSpecialFloatingPointValues)
{
    // Values for which == is no proof: -0.0 equals 0.0, and a NaN is not even equal to itself. The
    // smallest denormal has just its lowest bit set, so losing the last byte would turn it into
    // zero.
    double const doubles[] = {-0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::denorm_min()};
    std::stringstream ss;
    IgcStoreContext out(ss, Ctx::Binary, Ctx::LittleEndian, nullptr);
    for (double v : doubles)
        IgcStore(v, out);
    IgcStore(-std::numeric_limits<float>::infinity(), out);
    IgcLoadContext in(ss);
    for (double expected : doubles) {
        double v = 0;
        IgcLoad(v, in);
        // Comparing the bit patterns tells -0.0 from 0.0 and lets a NaN match its own copy.
        EXPECT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(expected));
    }
    float f = 0;
    IgcLoad(f, in);
    EXPECT_EQ(f, -std::numeric_limits<float>::infinity());
}

// As the original big-endian platform wrote it, byte by byte.
TEST(IgcLoad, ReadsABigEndianBinaryStreamBuiltByHand)
{
    // Every value here is placed without padding, so a load that takes too many or too few bytes
    // spoils the ones after it.
    std::string const data = BinaryBE + Bytes({
        0x00, 0x00, 0x00, 0x05,                          // int 5
        0xFF, 0xFE,                                      // short -2
        0x89, 0xAB, 0xCD, 0xEF,                          // unsigned int
        0x20,                                            // signed char: a space is data here
        0x0A,                                            // unsigned char: so is a line feed
        0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00,  // long long
        0x40, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // double 8.0
        0xC0, 0x49, 0x0F, 0xDB,                          // float -pi
    });
    std::istringstream is(data);
    IgcLoadContext cx(is);
    EXPECT_EQ(cx.mode(), Ctx::Binary);
    EXPECT_EQ(cx.byteOrder(), Ctx::BigEndian);
    int i = 0;
    short s = 0;
    unsigned int u = 0;
    signed char sc = 0;
    unsigned char uc = 0;
    long long ll = 0;
    double d = 0;
    float f = 0;
    IgcLoad(i, cx);
    IgcLoadSeparator(',', cx);  // nothing in binary mode
    IgcLoad(s, cx);
    IgcLoad(u, cx);
    IgcLoad(sc, cx);
    IgcLoad(uc, cx);
    IgcLoad(ll, cx);
    IgcLoad(d, cx);
    IgcLoad(f, cx);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(u, 0x89ABCDEFu);
    EXPECT_EQ(sc, ' ');
    EXPECT_EQ(uc, '\n');
    // The high half is -1 and the low half 0x80000000 counts as unsigned: -4294967296 + 2147483648
    // = -2147483648.
    EXPECT_EQ(ll, -2147483648LL);
    EXPECT_EQ(d, 8.0);
    EXPECT_EQ(f, -3.14159265f);
}

// ---- The header ---------------------------------------------------------------

TEST(IgcLoad, HeaderVariantsThatLoad)
{
    // The version is the integer at the start of the text after "Version ": nothing there means 0,
    // and "-3 beta" gives -3. The last row is 9 characters plus 246 spaces, 255 in all; the
    // 1000-character line passes because the limit does not cover lines between version and start
    // of data.
    struct Case {
        std::string data;
        Ctx::Mode mode;
        Ctx::ByteOrder order;
        int version;
    } const cases[] = {
        {"IgcStorable Stream\nBinary Mode\nLittle Endian\nVersion 7\nStart of Data\n", Ctx::Binary, Ctx::LittleEndian, 7},
        {"IgcStorable Stream\nASCII Mode\nBig Endian\nVersion \nStart of Data\n", Ctx::ASCII, Ctx::BigEndian, 0},
        {"IgcStorable Stream\nASCII Mode\nBig Endian\nVersion -3 beta\nStart of Data\n", Ctx::ASCII, Ctx::BigEndian, -3},
        // Any lines between the version and the start of data are skipped, of
        // any length: the writer does not limit the caller's text.
        {Header("ASCII Mode", "Little Endian", "one"), Ctx::ASCII, Ctx::LittleEndian, 0},
        {"IgcStorable Stream\nASCII Mode\nLittle Endian\nVersion 1\n\nsecond\n" + std::string(1000, 'x') +
             "\nStart of Data\n",
         Ctx::ASCII, Ctx::LittleEndian, 1},
        // The longest header line allowed.
        {"IgcStorable Stream\nASCII Mode\nLittle Endian\nVersion 2" + std::string(246, ' ') + "\nStart of Data\n",
         Ctx::ASCII, Ctx::LittleEndian, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 80));
        // The extra 9 stands for a first value; peeking at it below shows that the constructor
        // consumed the line feed after the start of data and nothing more.
        std::istringstream is(c.data + "9\n");
        IgcLoadContext cx(is);
        EXPECT_EQ(cx.mode(), c.mode);
        EXPECT_EQ(cx.byteOrder(), c.order);
        EXPECT_EQ(cx.version(), c.version);
        EXPECT_EQ(is.peek(), '9');  // positioned at the first value
    }
}

TEST(IgcLoad, HeaderFaultsRaiseTheirExceptions)
{
    // Header lines are checked from the top, so each row keeps the lines before its fault valid. A
    // row that simply stops after a valid prefix gets the message of the next line due.
    std::string const magic = "IgcStorable Stream\n";
    std::string const upToOrder = magic + "ASCII Mode\nLittle Endian\n";
    // The row with an embedded zero byte gives its length, 20, because a plain literal would be
    // cut at the zero and lose the extra character under test. "Version" without its trailing
    // space is a fault, though "Version " alone loads as 0. With 247 spaces the version line has
    // 256 characters, one over the limit, and the fault surfaces only at the start of data.
    struct Case {
        std::string data;
        char const* what;
    } const cases[] = {
        {"", "Stream is empty."},
        {"\nASCII Mode\n", "Stream is empty."},
        {"IgcStorable Stream\r\nASCII Mode\nLittle Endian\nVersion 0\nStart of Data\n", "Stream is not an storable stream."},
        {"IgcStorable Stream2\n", "Stream is not an storable stream."},
        {std::string("IgcStorable Stream\0\n", 20), "Stream is not an storable stream."},
        {std::string(300, 'I') + "\n", "Stream is not an storable stream."},
        {magic, "Bad mode for stream."},
        {magic + "ascii mode\n", "Bad mode for stream."},
        {magic + "Binary Mode\nBig endian\n", "Bad byte order for stream."},
        {upToOrder, "Bad version in stream."},
        {upToOrder + "Version\nStart of Data\n", "Bad version in stream."},
        {upToOrder + "version 0\nStart of Data\n", "Bad version in stream."},
        {upToOrder + "Version 99999999999\nStart of Data\n", "Bad version in stream."},
        {upToOrder + "Version 0\n", "No start of data in stream."},
        {upToOrder + "Version 0\nStart of Data \n", "No start of data in stream."},
        {upToOrder + "Version 0\nStart of data\n5\n", "No start of data in stream."},
        // Too long a line fails the stream.
        {upToOrder + "Version 0" + std::string(247, ' ') + "\nStart of Data\n", "No start of data in stream."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 80));
        // Compares messages only, as IgcException matches every engine exception; the next test
        // checks the exact classes.
        ExpectRaise<IgcException>(c.data, c.what, [](IgcLoadContext&) {});
    }
}

TEST(IgcLoad, HeaderExceptionTypes)
{
    // Each stream stops right before the line whose check is meant to fail, and the constructor
    // raises, so the lambdas have nothing to do.
    ExpectRaise<IgcEx_StorableEmpty>("", "Stream is empty.", [](IgcLoadContext&) {});
    ExpectRaise<IgcEx_StorableNot>("x\n", "Stream is not an storable stream.", [](IgcLoadContext&) {});
    ExpectRaise<IgcEx_StorableBadMode>("IgcStorable Stream\n", "Bad mode for stream.", [](IgcLoadContext&) {});
    ExpectRaise<IgcEx_StorableBadByteOrder>("IgcStorable Stream\nASCII Mode\n", "Bad byte order for stream.",
                                            [](IgcLoadContext&) {});
    ExpectRaise<IgcEx_StorableBadVersion>("IgcStorable Stream\nASCII Mode\nBig Endian\n", "Bad version in stream.",
                                          [](IgcLoadContext&) {});
    ExpectRaise<IgcEx_StorableNoSOD>("IgcStorable Stream\nASCII Mode\nBig Endian\nVersion 0\n",
                                     "No start of data in stream.", [](IgcLoadContext&) {});
}

// ---- Checked reads ------------------------------------------------------------

TEST(IgcLoad, PointTextWithSeparators)
{
    std::istringstream is(AsciiLE + "(3,4)");
    IgcLoadContext cx(is);
    int x = 0;
    int y = 0;
    IgcLoadSeparator('(', cx);
    // The number ends at the comma but leaves it in the stream for the separator load that
    // follows.
    IgcLoad(x, cx);
    IgcLoadSeparator(',', cx);
    IgcLoad(y, cx);
    IgcLoadSeparator(')', cx);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);

    // The wrong separator: the position is just past it.
    std::istringstream bad(AsciiLE + "(3;4)");
    IgcLoadContext cxBad(bad);
    IgcLoadSeparator('(', cxBad);
    IgcLoad(x, cxBad);
    auto const e = Raised([&] { IgcLoadSeparator(',', cxBad); });
    ASSERT_TRUE(e);
    auto const* syntax = dynamic_cast<IgcEx_StorableBadSyntax const*>(e.get());
    ASSERT_NE(syntax, nullptr);
    // The characters (, 3 and ; have been consumed when the check fails, hence header size plus 3.
    // The wrong character was read successfully, so a real position is reported and not -1.
    long long const position = static_cast<long long>(AsciiLE.size()) + 3;
    EXPECT_EQ(syntax->position(), position);
    EXPECT_EQ(std::string(e->what()), "Stream has bad syntax at position " + std::to_string(position) + ".");
}

TEST(IgcLoad, AsciiIntegerReads)
{
    // A read that fails reports position -1, whether the text is missing, malformed or out of
    // range. "12" with nothing after it gets another message, since further digits might have
    // followed. The limits are tried on both sides: 2147483647 loads, 2147483648 does not.
    struct Case {
        std::string text;
        char const* what;  // null: reads `value`
        long long value;
    } const cases[] = {
        {"12\n", nullptr, 12},
        {" \t\r\v\f\n-12,", nullptr, -12},
        {"+7 ", nullptr, 7},
        {"007)", nullptr, 7},
        {"2147483647\n", nullptr, 2147483647},
        {"-2147483648\n", nullptr, -2147483648LL},
        // A number at the very end may be incomplete.
        {"12", "Unexpected end of stream.", 0},
        {"", "Stream has bad syntax at position -1.", 0},
        {"  \n", "Stream has bad syntax at position -1.", 0},
        {"x1\n", "Stream has bad syntax at position -1.", 0},
        {"-\n", "Stream has bad syntax at position -1.", 0},
        {"2147483648\n", "Stream has bad syntax at position -1.", 0},
        {"-2147483649\n", "Stream has bad syntax at position -1.", 0},
        {"99999999999999999999999999\n", "Stream has bad syntax at position -1.", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.what) {
            ExpectRaise<IgcException>(AsciiLE + c.text, c.what, [](IgcLoadContext& cx) {
                int v = 0;
                IgcLoad(v, cx);
            });
        } else {
            std::istringstream is(AsciiLE + c.text);
            IgcLoadContext cx(is);
            int v = 0;
            IgcLoad(v, cx);
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(IgcLoad, AsciiValuesOutsideTheirTypeFail)
{
    char const* const bad = "Stream has bad syntax at position -1.";
    // Standard stream extraction accepts -1 for an unsigned int and wraps it to 4294967295, so the
    // load has to reject the sign itself.
    ExpectRaise<IgcEx_StorableBadSyntax>(AsciiLE + "-1\n", bad, [](IgcLoadContext& cx) {
        unsigned int v = 0;
        IgcLoad(v, cx);
    });
    ExpectRaise<IgcEx_StorableBadSyntax>(AsciiLE + "4294967296\n", bad, [](IgcLoadContext& cx) {
        unsigned int v = 0;
        IgcLoad(v, cx);
    });
    // One past the largest unsigned short; cutting it to 16 bits would quietly give 0.
    ExpectRaise<IgcEx_StorableBadSyntax>(AsciiLE + "65536\n", bad, [](IgcLoadContext& cx) {
        unsigned short v = 0;
        IgcLoad(v, cx);
    });
    ExpectRaise<IgcEx_StorableBadSyntax>(AsciiLE + "-32769\n", bad, [](IgcLoadContext& cx) {
        short v = 0;
        IgcLoad(v, cx);
    });
    // The low half of a long long is an int too.
    ExpectRaise<IgcEx_StorableBadSyntax>(AsciiLE + "1,4294967295\n", bad, [](IgcLoadContext& cx) {
        // The writer prints a low half of 0xFFFFFFFF as -1, so the unsigned spelling of the same
        // bits is refused.
        long long v = 0;
        IgcLoad(v, cx);
    });
    ExpectRaise<IgcEx_StorableBadSyntax>(AsciiLE + "1;2\n", "Stream has bad syntax at position " +
                                             std::to_string(AsciiLE.size() + 2) + ".",
                                         [](IgcLoadContext& cx) {
                                             // The comma between the halves is checked like any
                                             // separator: 1 and ; are consumed, which puts the
                                             // position 2 past the header.
                                             long long v = 0;
                                             IgcLoad(v, cx);
                                         });
}

TEST(IgcLoad, CharactersSkipWhiteSpaceOnlyInAscii)
{
    // The blanks and the line feed before l are skipped; the parenthesis follows directly and is
    // the next character loaded.
    std::istringstream is(AsciiLE + " \n l(");
    IgcLoadContext cx(is);
    signed char tag = 0;
    unsigned char paren = 0;
    IgcLoad(tag, cx);
    IgcLoad(paren, cx);
    EXPECT_EQ(tag, 'l');
    EXPECT_EQ(paren, '(');
    // The last byte of the stream is complete; past it nothing is left.
    auto const e = Raised([&] { IgcLoad(tag, cx); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "Stream has bad syntax at position -1.");
}

TEST(IgcLoad, WhiteSpaceSeparatorsAreSkippedNotRead)
{
    std::stringstream ss;
    IgcStoreContext out(ss, Ctx::ASCII, Ctx::LittleEndian, nullptr);
    IgcStore(1, out);
    IgcStoreSeparator('\n', out);
    IgcStore(2, out);
    // Ends the 2, which could not be loaded as the last characters of the stream.
    IgcStoreSeparator('\n', out);
    IgcLoadContext in(ss);
    int a = 0;
    int b = 0;
    IgcLoad(a, in);
    // The load of 2 would pass over the line feed by itself, so a reader may include this call or
    // leave it out.
    IgcLoadSeparator('\n', in);
    IgcLoad(b, in);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST(IgcLoad, TruncatedBinaryValuesFail)
{
    char const* const bad = "Stream has bad syntax at position -1.";
    // Two of the four bytes of an int: a partial value raises and is not filled up with zeros.
    ExpectRaise<IgcEx_StorableBadSyntax>(BinaryBE + Bytes({0, 5}), bad, [](IgcLoadContext& cx) {
        int v = 0;
        IgcLoad(v, cx);
    });
    ExpectRaise<IgcEx_StorableBadSyntax>(BinaryBE, bad, [](IgcLoadContext& cx) {
        unsigned char v = 0;
        IgcLoad(v, cx);
    });
    // The high half is complete and the low half has two bytes, so the failure comes in the second
    // of the two int reads.
    ExpectRaise<IgcEx_StorableBadSyntax>(BinaryBE + Bytes({0, 0, 0, 1, 0, 0}), bad, [](IgcLoadContext& cx) {
        long long v = 0;
        IgcLoad(v, cx);
    });
    // Floating-point reads fail at once too, so that a failed last value of
    // a stream is not taken for a value.
    ExpectRaise<IgcEx_StorableBadSyntax>(BinaryBE + Bytes({0x40, 0x20, 0, 0, 0, 0, 0}), bad, [](IgcLoadContext& cx) {
        // Seven of the eight bytes of 8.0 are present; the missing one would be zero, yet the
        // value must not be accepted.
        double v = 0;
        IgcLoad(v, cx);
    });
}

TEST(IgcLoad, AsciiFloatingPointReads)
{
    // The 8 has no decimal point and still loads as a double. Nothing follows 1e-3, which an
    // integer load would refuse.
    std::istringstream is(AsciiLE + "  8 -0.25\n1e-3");
    IgcLoadContext cx(is);
    double d = 0;
    float f = 0;
    IgcLoad(d, cx);
    EXPECT_EQ(d, 8.0);
    IgcLoad(f, cx);
    EXPECT_EQ(f, -0.25f);
    // The end of the stream ends a floating-point number without complaint.
    IgcLoad(d, cx);
    EXPECT_EQ(d, 1e-3);

    ExpectRaise<IgcEx_StorableBadSyntax>(AsciiLE + "x\n", "Stream has bad syntax at position -1.",
                                         [](IgcLoadContext& cx) {
                                             double v = 0;
                                             IgcLoad(v, cx);
                                         });
}

TEST(IgcEx_StorableBadSyntax, CarriesTheWhole64BitPosition)
{
    // Cut to 32 bits, both 1LL << 40 and the minimum would become 0, so they show a position
    // narrowed on its way into the message.
    long long const positions[] = {0, -1, 1LL << 40, std::numeric_limits<long long>::min()};
    for (long long p : positions) {
        SCOPED_TRACE(p);
        // Built directly and never thrown; adopting the new object lets the counted pointer
        // release it at the end of each round.
        auto const e = IgcAdopt(new IgcEx_StorableBadSyntax(p, IGC_WHERE));
        EXPECT_EQ(std::string(e->what()), "Stream has bad syntax at position " + std::to_string(p) + ".");
    }
}

}  // namespace
