/*
 * Throws exceptions from a table through IgcThrow, notes which family handler catches each one and
 * with what text, and compares both with the row. The other tests build exceptions without
 * throwing them and look at what they hold: a text made once and shared by its readers, the cause
 * given to the constructor, a soft reference on an image state and a hard one on a file. The
 * reference tests read the counts before, during and after the exception's life, so the order in
 * which the smart pointers let go is part of what they check.
 */
#include "ImfCore/ImfException.h"

#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The file class lies above this module; the test stands one in, counted on
// two counts as the real one is.
class ImfFile : public IgcRefCount2 {
public:
    // Records the call and frees nothing, so a test that still has a soft reference can read the
    // flag after the last hard reference has gone.
    void destroy() override { destroyed = true; }
    bool destroyed = false;
};

namespace {

// Which family handler caught a thrown exception, and its text.
struct Caught {
    std::string what;
    std::string family;
};

// Throws what make returns and reports the first handler that matches. The handlers are tried from
// top to bottom, so a class derived from two families would be reported under the upper one. If
// nothing were thrown, both strings would stay empty and the comparison with the row would fail.
template <class E>
Caught Throw(std::function<E*()> make)
{
    Caught c;
    try {
        try {
            IgcThrow(make());
        } catch (ImfException* e) {
            // What is caught is a raw pointer, so hold takes charge of it first. The text is
            // copied into the strings of c before hold lets go at the end of the handler.
            IgcSmartPointerConst<IgcException> hold(e);
            c = {e->what(), "graph"};
        } catch (ImfFileException* e) {
            IgcSmartPointerConst<IgcException> hold(e);
            c = {e->what(), "file"};
        } catch (ImfOpException* e) {
            IgcSmartPointerConst<IgcException> hold(e);
            c = {e->what(), "op"};
        } catch (IgcEx_Unsupported* e) {
            IgcSmartPointerConst<IgcException> hold(e);
            c = {e->what(), "unsupported"};
        }
    } catch (IgcException* e) {
        // Reached by an exception that none of the four inner handlers takes. No row expects
        // "other", so a class that leaves its family fails on the family comparison instead of
        // escaping from the test.
        IgcSmartPointerConst<IgcException> hold(e);
        c = {e->what(), "other"};
    }
    return c;
}

struct Case {
    char const* name;
    std::function<Caught()> thrown;
    char const* what;
    char const* family;
};

// Expands to the first two members of a Case, the name and the thrower, and the row adds the text
// and the family. The lambdas capture nothing, so the arguments given to MADE must be usable
// without a capture, such as literals. Both macros put IGC_WHERE last, which is why rows whose
// constructor takes a cause after it are written out in full.
#define FIXED(Name) #Name, [] { return Throw<Name>([] { return new Name(IGC_WHERE); }); }
#define MADE(Name, ...) #Name, [] { return Throw<Name>([] { return new Name(__VA_ARGS__, IGC_WHERE); }); }

// The two tile area rows pin the number's format: 8192 * 4096 gives 33554432 in full, while 12 is
// padded on the left to five characters, which with the separating space makes four blanks. The
// last two rows expect "unsupported" although the op handler stands earlier, so those classes must
// not derive from ImfOpException.
TEST(ImfException, EveryClassItsTextAndItsFamily)
{
    Case const cases[] = {
        {"ImfEx_StateFailed", [] { return Throw<ImfEx_StateFailed>([] { return new ImfEx_StateFailed(7, IGC_WHERE, nullptr); }); },
         "ImfImageState failure: state sequence number is 7", "graph"},
        {FIXED(ImfEx_ImageStateSeqNumOverflow), "Sequential number is negative", "graph"},
        {FIXED(ImfEx_OutsideTileInstantiation), "Attempt to instantiate tile outside image", "graph"},
        {FIXED(ImfEx_TileUnavailable), "Tile cannot be created.", "graph"},
        {FIXED(ImfEx_NoFileToRename), "No file to rename", "graph"},
        {FIXED(ImfEx_NoFileToAttachSecondary), "No file to attach secondary to", "graph"},
        {FIXED(ImfEx_NoSecondaryFileToCancel), "No secondary file to cancel", "graph"},

        {MADE(ImfFileEx_UnsupportedFormat, "/pics/a.xyz"), "File /pics/a.xyz is unsupported file format", "file"},
        {MADE(ImfFileEx_Empty, "e.tif"), "File e.tif is empty", "file"},
        {MADE(ImfFileEx_NotSpecifiedFileType, "a.png", "TIFF"), "File a.png is not of type: TIFF", "file"},
        {MADE(ImfFileEx_TileDimTooLarge, "big.tif", 8192.0 * 4096.0),
         "File big.tif has too large of a tile area of 33554432 pixels", "file"},
        {MADE(ImfFileEx_TileDimTooLarge, "t", 12.0), "File t has too large of a tile area of    12 pixels", "file"},
        {FIXED(ImfFileEx_InsufficientDisk), "Insufficient disk space for file", "file"},
        {FIXED(ImfFileEx_RenameWhileWritePending), "Attempted rename of file while write pending", "file"},
        {FIXED(ImfFileEx_UnsupportedFormatSecondary), "Unsupported file format for secondary file (only tiled TIFF)",
         "file"},
        {FIXED(ImfFileEx_InvalidSecondaryFile), "Invalid secondary file", "file"},
        {"ImfEx_SaveFailed", [] { return Throw<ImfEx_SaveFailed>([] { return new ImfEx_SaveFailed(nullptr, IGC_WHERE, nullptr); }); },
         "Save failed.", "file"},
        {"ImfEx_SaveAsFailed",
         [] { return Throw<ImfEx_SaveAsFailed>([] { return new ImfEx_SaveAsFailed(nullptr, nullptr, IGC_WHERE, nullptr); }); },
         "SaveAs failed.", "file"},
        {FIXED(ImfEx_SaveCancelled), "Save cancelled.", "file"},
        {FIXED(ImfEx_SaveInProgress), "Cannot save: save already in progress", "file"},

        {MADE(ImfOpEx_IncorrectChannelCount, 3, 4),
         "Incorrect channel count for specified image. Specified: 3 Expected: 4.", "op"},
        {MADE(ImfOpEx_Unsupported, "curves"), "Unsupported: curves", "unsupported"},
        {FIXED(ImfOpEx_16BitUnsupported), "Unsupported: 16 bit filter not supported.", "unsupported"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Caught const got = c.thrown();
        // One side is a std::string, so this compares characters and not addresses.
        EXPECT_EQ(got.what, c.what);
        EXPECT_EQ(got.family, c.family);
    }
}

TEST(ImfException, StateFailedMakesItsTextOnceAndKeepsItsCause)
{
    // The test keeps no smart pointer to the cause: it is handed to the exception, which is then
    // the one to keep it alive.
    auto* cause = new ImfEx_TileUnavailable(IGC_WHERE);
    IgcSmartPointer<ImfEx_StateFailed> e(new ImfEx_StateFailed(7, IGC_WHERE, cause));
    char const* const first = e->what();
    EXPECT_STREQ(first, "ImfImageState failure: state sequence number is 7");
    // Two char pointers are compared by address here, so a second call must return the very same
    // buffer and not an equal copy.
    EXPECT_EQ(e->what(), first);
    EXPECT_EQ(e->id(), 7);
    ASSERT_TRUE(e->cause());
    EXPECT_STREQ(e->cause()->what(), "Tile cannot be created.");
}

// A posted failure is shared: listeners on several threads ask for its
// text at once and must all get the one text, with no race on its making.
TEST(ImfException, StateFailedTextIsTheSameForConcurrentReaders)
{
    // The lowest int, written as a difference because 2147483648 does not fit an int before the
    // minus sign is applied. It also gives the longest number text an int can have, 11 characters.
    IgcSmartPointer<ImfEx_StateFailed> e(new ImfEx_StateFailed(-2147483647 - 1, IGC_WHERE, nullptr));
    constexpr int Threads = 8;
    char const* seen[Threads] = {};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            // Each thread reports in and then spins until all eight have done so, which makes the
            // first calls of what() overlap as closely as possible.
            ready.fetch_add(1);
            while (ready.load() < Threads) {
            }
            // Each thread writes its own slot, so the array needs no lock; the main thread reads
            // it after the joins.
            seen[i] = e->what();
        });
    for (std::thread& t : threads)
        t.join();
    for (char const* s : seen) {
        EXPECT_EQ(s, seen[0]);
        EXPECT_STREQ(s, "ImfImageState failure: state sequence number is -2147483648");
    }
}

TEST(ImfException, PathTextsOfAnyLengthFit)
{
    std::string const path(5000, 'p');
    IgcSmartPointer<IgcException> e(new ImfFileEx_NotSpecifiedFileType(path.c_str(), "JPEG", IGC_WHERE));
    EXPECT_EQ(e->what(), "File " + path + " is not of type: JPEG");
    // A number far beyond any tile area still fits.
    IgcSmartPointer<IgcException> big(new ImfFileEx_TileDimTooLarge("f", 1e300, IGC_WHERE));
    // 1e300 has 301 digits before the decimal point. The fixed text keeps both blanks around the
    // missing number, so the sum is the exact length.
    EXPECT_EQ(std::string(big->what()).size(), std::string("File f has too large of a tile area of  pixels").size() + 301);
}

// A state with nothing but its counts, to watch the references held on it.
class CountedState : public ImfImageState {
public:
    int tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    ImfImageProps& props_() override { return props__; }
    ImfImageProps props__;
};

TEST(ImfException, SaveFailuresHoldTheirStateSoftlyAndTheirCause)
{
    IgcSmartPointer<ImfImageState> state(new CountedState);
    // The starting soft count is measured, not assumed, and the checks below look at the change
    // alone.
    int32_t const softBefore = state->softCount();
    {
        IgcSmartPointer<IgcException> e(
            new ImfEx_SaveFailed(state.get(), IGC_WHERE, new ImfFileEx_InsufficientDisk(IGC_WHERE)));
        EXPECT_EQ(state->softCount(), softBefore + 1);
        // The hard count stays at 1, the test's own: a failure that is still held somewhere does
        // not keep the state in use.
        EXPECT_EQ(state->hardCount(), 1);
        EXPECT_EQ(static_cast<ImfEx_SaveFailed*>(e.get())->state(), state.get());
        ASSERT_TRUE(e->cause());
        EXPECT_STREQ(e->cause()->what(), "Insufficient disk space for file");
    }
    EXPECT_EQ(state->softCount(), softBefore);
    {
        IgcSmartPointer<IgcException> e(new ImfEx_SaveAsFailed(nullptr, state.get(), IGC_WHERE, nullptr));
        EXPECT_EQ(state->softCount(), softBefore + 1);
        EXPECT_EQ(static_cast<ImfEx_SaveAsFailed*>(e.get())->file(), nullptr);
    }
    EXPECT_EQ(state->softCount(), softBefore);
}

TEST(ImfException, SaveAsFailedHoldsItsFileHard)
{
    IgcSmartPointer<ImfFile> file(new ImfFile);
    auto* e = new ImfEx_SaveAsFailed(file.get(), nullptr, IGC_WHERE, nullptr);
    IgcSmartPointer<IgcException> held(e);
    EXPECT_EQ(file->hardCount(), 2);
    EXPECT_EQ(e->file(), file.get());
    file = nullptr;
    EXPECT_FALSE(e->file()->destroyed);  // the exception's reference keeps it working
    ImfFile* const raw = e->file();
    // Taken before the last hard reference goes. Without it the object could be freed by the next
    // line, and reading destroyed would touch dead memory.
    raw->addSoftRef();
    held = nullptr;
    EXPECT_TRUE(raw->destroyed);
    raw->delSoftRef();
}

}  // namespace
