// Saving never loses the user's file. Each save onto the image's own file is
// run again and again with the file layer's Nth system call failed (N = 1,
// 2, ... until a save reaches no failure), or with the disk full from the
// Nth write on; after every run the user's bytes are at their path (or,
// while the save runs, under exactly one backup name), a success decodes to
// the edited pixels with an outside decoder and leaves no backup, and a
// failure reaches the caller exactly once. Outside the failure table: a
// file-size limit set by prlimit on a child that saves, and kill -9 of a
// child in the middle of its save.

#include "../IgcWork/IgcWorkTestKit.h"
#include "ImfFileSaveSafetyKit.h"

#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoFault.h"
#include "IgcIo/IgcIoSync.h"
#include "ImfCore/ImfException.h"
#include "ImfFile/ImfAnchor_File.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

using namespace ImfFileSaveSafetyKit;
using Call = IgcIoFault::Call;
using Row = IgcIoFault::Row;

namespace {

constexpr long MaxRuns = 400;  // a sweep that does not end is a failure

// Puts the default step back however a test ends, for the tests after it.
struct StepRestore {
    ~StepRestore() { IgcFileRaw_Path::WritebackStep(IgcFileRaw_Path::DefaultWritebackStep); }
};

// After a save that threw: the file layer's background work is done and the
// scheduler has processed every message posted so far, so a notice the save
// had sent as well has reached its receiver by now.
bool EngineSettled()
{
    IgcIoSync::Test_WaitBackground();
    return IgcWorkTest::WaitFor(IgcWorkTest::Settled, 30);
}

// The injection of one run: the rows armed for run n.
using Injection = std::function<std::vector<Row>(long n)>;

std::vector<Row> NthCallFails(long n)
{
    Row r;
    r.call = Call::Any;
    r.nth = n;
    r.err = EIO;
    return {r};
}

// The disk fills at the nth write: it is cut short, every later write
// fails with ENOSPC.
std::vector<Row> DiskFullAt(long n)
{
    Row cut;
    cut.call = Call::Pwrite;
    cut.nth = n;
    Row full;
    full.call = Call::Pwrite;
    full.nth = n + 1;
    full.times = 0;
    full.err = ENOSPC;
    return {cut, full};
}

// What one run showed.
struct Outcome {
    bool reached = false;   // the injection met a call
    bool failed = false;    // the save reported a failure
    std::string problems;   // broken promises, one a line
};

class ImfFileSaveSafetyTest : public ImfFileStripKit::FileTest {
protected:
    void SetUp() override
    {
        ImfFileStripKit::FileTest::SetUp();
        ImfFileStripKit::SmallStrips();
        tools_ = path("tools");
        fs::create_directory(tools_);
    }
    void TearDown() override
    {
        IgcIoFault::Disarm();
        IgcIoFault::Scope(nullptr);
        IgcException::Flush();
        IgcException::FlushWarnings();
        ImfFileStripKit::FileTest::TearDown();
    }

    // The edited user's file of format f saved as a new file of the type at
    // `target` (through ImfFile::Create and saveAsFrom), with the rows armed;
    // "" or the failure, thrown or told. saveEnded_: whether the save ended.
    // The new file's bag: `options`, else RGB of the user's size.
    std::string saveAs(Format const& f, IgcFf_Types::Format type, std::string const& source,
                       std::string const& target, std::vector<Row> const& rows, bool& failed,
                       IgcSmartPointer<IgcBag> const& options = nullptr)
    {
        ImfImage::Ptr image = ImfFile::FindCreateImage(source.c_str());
        Invert(*image);
        SaveEar* const ear = SaveEar::Make();
        IgcIoFault::Arm(rows.data(), int(rows.size()));
        std::string thrown;
        try {
            IgcSmartPointer<IgcBag> bag = options;
            if (!bag) {
                bag = ImfFileTestKit::CreateBag(f.dim, IrsPixelType(Irs::RGB));
                bag->freeze();
            }
            ImfFile::Ptr const to = ImfFile::Create(type, bag.get(), IgcFilePath(target.c_str()));
            to->saveAsFrom(image.get(), ImfTestPri(), ear);
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
            thrown = e->what();
        }
        bool const ended = !thrown.empty() || ear->wait();
        IgcIoFault::Disarm();
        saveEnded_ = ended;
        EXPECT_TRUE(ended) << "the save never ended";
        if (!thrown.empty()) {
            EXPECT_TRUE(EngineSettled()) << "the engine never settled after the throw";
            EXPECT_EQ(0, ear->done()) << "told twice: " << thrown;
        } else if (ended) {
            EXPECT_EQ(1, ear->done());
        }
        image = nullptr;
        ImfTestPurgeAll();
        failed = !thrown.empty() || ear->failed();
        afterwards_ = thrown.empty() ? ear->afterwards() : "";
        IgcException::Flush();
        IgcException::FlushWarnings();
        return thrown.empty() ? ear->failure() : thrown;
    }

    // The user's set of the format, made once; its bytes by file name.
    Folder const& user(Format const& f)
    {
        if (user_.empty()) {
            std::string const dir = path("user");
            fs::create_directory(dir);
            MakeUserFile(f, dir, tools_);
            user_ = Snapshot(dir);
            userPixels_ = Decode(f, dir + "/" + f.file, tools_);
        }
        return user_;
    }

    // A fresh folder holding the user's set.
    std::string freshFolder(Format const& f)
    {
        std::string const dir = path("run" + std::to_string(++runs_));
        fs::create_directory(dir);
        for (auto const& [name, bytes] : user(f))
            IgcFfTestKit::WriteAll(dir + "/" + name, bytes);
        return dir;
    }

    // After a save reported success: the folder holds the set at its names
    // and nothing else (a backup whose removal failed may go when its last
    // user lets go), and the outside decoder sees the edited pixels.
    void expectSaved(Format const& f, std::string const& dir, std::string& problems)
    {
        std::vector<std::string> want = SetNames(f, f.file);
        std::sort(want.begin(), want.end());
        auto names = [&] {
            std::vector<std::string> out;
            for (auto const& [name, bytes] : Snapshot(dir))
                out.push_back(name);
            return out;
        };
        for (int i = 0; i < 200 && names() != want; ++i) {
            ImfTestPurgeAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (names() != want)
            problems += "after a success the folder is " + Names(Snapshot(dir)) + "\n";
        // Every PostScript file of a saved set is whole: it ends with its
        // trailer, which a reader may do without.
        if (std::string(f.name) == "EPS" || f.dcs)
            for (std::string const& name : want) {
                std::string const bytes = IgcFfTestKit::ReadAll(dir + "/" + name);
                if (bytes.size() < 6 || bytes.compare(bytes.size() - 6, 6, "%%EOF\n") != 0)
                    problems += "after a success " + name + " lacks its trailer\n";
            }
        // A set of the same bytes as one already decoded (the date of
        // writing aside) decodes the same.
        std::string key;
        for (std::string const& name : want)
            key += WithoutDates(IgcFfTestKit::ReadAll(dir + "/" + name)) + '\0';
        if (decoded_.count(key))
            return;
        Bytes const now = Decode(f, dir + "/" + f.file, tools_);
        int const diff = Distance(f, now, Inverted(userPixels_));
        if (diff > f.tolerance)
            problems += "the saved file decodes " + std::to_string(diff) + " away from the edited pixels\n";
        else
            decoded_.insert(key);
    }

    // One save of the edited image onto its own file with the rows armed.
    // `again`: after a failure, the same image is saved once more, unarmed,
    // and must succeed (the edits are still there).
    Outcome saveOnce(Format const& f, std::vector<Row> const& rows, bool again)
    {
        Outcome out;
        Folder const& userSet = user(f);
        std::string const dir = freshFolder(f);
        std::string const file = dir + "/" + f.file;
        ImfImage::Ptr image = ImfFile::FindCreateImage(file.c_str());
        Invert(*image);
        IgcSmartPointer<ImfNode> before = image->node();
        SaveEar* const ear = SaveEar::Make([&f, dir, &userSet] {
            // A tile is in the new file: the user's bytes are under exactly
            // one backup name.
            Folder const now = Snapshot(dir);
            std::string const why = UserSetSafe(f, now, userSet, true);
            if (!why.empty())
                return "while the save runs, " + why;
            if (Backups(now, f.file).size() != 1)
                return "while the save runs, no single backup: " + Names(now);
            return std::string();
        });
        if (again)
            ear->holdFile();
        IgcIoFault::Arm(rows.data(), int(rows.size()));
        std::string thrown;
        try {
            ImfFile::Save(image.get(), ImfTestPri(), ear);
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
            thrown = e->what();
            if (!dynamic_cast<ImfEx_SaveFailed const*>(e))
                out.problems += std::string("Save raised another kind: ") + e->what() + "\n";
        }
        bool ended = !thrown.empty() || ear->wait();
        IgcIoFault::Disarm();
        out.reached = IgcIoFault::Hits() > 0;
        if (!ended) {
            out.problems += "the save never ended\n";
            return out;
        }
        if (!thrown.empty()) {
            // Told by the throw: no notice may follow.
            if (!EngineSettled())
                out.problems += "the engine never settled after Save threw\n";
            if (ear->done() != 0)
                out.problems += "a failure raised by Save was also sent as a notice\n";
        }
        out.failed = !thrown.empty() || ear->failed();
        if (!out.failed)
            ear->takeFile();
        out.problems += ear->whileRunningComplaint().empty() ? "" : ear->whileRunningComplaint() + "\n";
        if (out.failed) {
            Folder const now = Snapshot(dir);
            if (now != userSet)
                out.problems += "after a failure (" + (thrown.empty() ? ear->failure() : thrown) +
                                ") the folder is " + Names(now) + ", not the user's " + Names(userSet) + "\n";
            if (image->node().get() != before.get())
                out.problems += "after a failure the image is not back on its node\n";
            if (again) {
                // The file the failed save made is still held (by a write
                // in flight) while the image is saved again.
                IgcSmartPointer<IgcFileRaw> const failedFile = ear->takeFile();
                SaveEar* const second = SaveEar::Make();
                try {
                    ImfFile::Save(image.get(), ImfTestPri(), second);
                    if (!second->wait())
                        out.problems += "the second save never ended\n";
                    else if (second->failed())
                        out.problems += "the second save failed: " + second->failure() + "\n";
                    else
                        expectSaved(f, dir, out.problems);
                } catch (IgcException* e) {
                    IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
                    out.problems += std::string("the second save raised ") + e->what() +
                                    (e->cause() ? std::string(" (") + e->cause()->what() + ")" : std::string()) + "\n";
                }
            }
        } else {
            // The old chain goes: a backup whose removal failed goes with it.
            image = nullptr;
            before = nullptr;
            expectSaved(f, dir, out.problems);
        }
        IgcException::Flush();
        IgcException::FlushWarnings();
        return out;
    }

    // Runs 1, 2, ... until one reaches no injection (which must succeed);
    // every broken promise is reported with its run.
    void sweep(Format const& f, Injection const& inject, bool again)
    {
        long n = 1;
        int failures = 0;
        for (; n <= MaxRuns; ++n) {
            Outcome const o = saveOnce(f, inject(n), again);
            EXPECT_EQ("", o.problems) << f.name << ", run " << n;
            failures += o.failed ? 1 : 0;
            if (!o.reached) {
                EXPECT_FALSE(o.failed) << f.name << ": run " << n << " met no injection yet failed";
                break;
            }
        }
        EXPECT_LE(n, MaxRuns) << "the sweep did not end";
        EXPECT_LT(0, failures) << "no injected failure ever made a save fail";
        RecordProperty("runs", int(n));
        std::printf("%s: %ld runs, %d of them failed saves\n", f.name, n, failures);
    }

    // The bytes with the lines that date a PostScript file left out.
    static std::string WithoutDates(std::string bytes)
    {
        for (size_t at = bytes.find("%%CreationDate:"); at != std::string::npos; at = bytes.find("%%CreationDate:", at)) {
            size_t const end = bytes.find('\n', at);
            bytes.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
        return bytes;
    }

    std::string tools_;
    bool saveEnded_ = false;
    std::string afterwards_;  // the failed step a succeeded save told
    std::set<std::string> decoded_;  // sets whose decode was right
    Folder user_;
    Bytes userPixels_;
    int runs_ = 0;
};

// ---- the sweeps over the failure table -------------------------------------------

TEST_F(ImfFileSaveSafetyTest, EveryCallOfABmpSaveFailedInTurn) { sweep(Bmp, NthCallFails, true); }
TEST_F(ImfFileSaveSafetyTest, EveryCallOfAGifSaveFailedInTurn) { sweep(Gif, NthCallFails, true); }
TEST_F(ImfFileSaveSafetyTest, EveryCallOfATiffSaveFailedInTurn) { sweep(Tiff, NthCallFails, true); }
TEST_F(ImfFileSaveSafetyTest, EveryCallOfAPsdSaveFailedInTurn) { sweep(Psd, NthCallFails, true); }
TEST_F(ImfFileSaveSafetyTest, EveryCallOfAnEpsSaveFailedInTurn) { sweep(Eps, NthCallFails, true); }
TEST_F(ImfFileSaveSafetyTest, EveryCallOfADcsSaveFailedInTurn) { sweep(Dcs, NthCallFails, true); }

TEST_F(ImfFileSaveSafetyTest, ABmpSaveOntoAFillingDisk) { sweep(Bmp, DiskFullAt, false); }
TEST_F(ImfFileSaveSafetyTest, AGifSaveOntoAFillingDisk) { sweep(Gif, DiskFullAt, false); }
TEST_F(ImfFileSaveSafetyTest, ATiffSaveOntoAFillingDisk) { sweep(Tiff, DiskFullAt, false); }
TEST_F(ImfFileSaveSafetyTest, APsdSaveOntoAFillingDisk) { sweep(Psd, DiskFullAt, false); }
TEST_F(ImfFileSaveSafetyTest, AnEpsSaveOntoAFillingDisk) { sweep(Eps, DiskFullAt, false); }
TEST_F(ImfFileSaveSafetyTest, ADcsSaveOntoAFillingDisk) { sweep(Dcs, DiskFullAt, false); }

TEST_F(ImfFileSaveSafetyTest, EveryCallOfAJpegSaveFailedInTurn) { sweep(Jpeg, NthCallFails, true); }
TEST_F(ImfFileSaveSafetyTest, AJpegSaveOntoAFillingDisk) { sweep(Jpeg, DiskFullAt, false); }

// ---- the new file reaches the disk before the backup goes

// The calls of fsync and unlink of one save, in order.
std::vector<Call> SyncOrder;
void NoteCall(Call call, long) { SyncOrder.push_back(call); }

// A save onto its own file syncs the new file and its folder before the
// backup is deleted (the save's only unlink); for a DCS set, every file of
// the set.
TEST_F(ImfFileSaveSafetyTest, TheBackupGoesOnlyAfterTheNewFilesAndTheirFolderAreSynced)
{
    for (Format const* f : {&Tiff, &Dcs}) {
        SCOPED_TRACE(f->name);
        user_.clear();
        fs::remove_all(path("user"));
        SyncOrder.clear();
        Row sync;
        sync.call = Call::Fsync;
        sync.times = 0;
        sync.hook = NoteCall;
        Row unlink = sync;
        unlink.call = Call::Unlink;
        Outcome const o = saveOnce(*f, {sync, unlink}, false);
        EXPECT_EQ("", o.problems);
        ASSERT_FALSE(o.failed);
        size_t const files = SetNames(*f, f->file).size();
        std::vector<Call> want(files + 1, Call::Fsync);
        want.push_back(Call::Unlink);
        // Plates of a set are deleted by the backup set's deletion too.
        while (SyncOrder.size() > want.size() && SyncOrder.back() == Call::Unlink)
            want.push_back(Call::Unlink);
        EXPECT_EQ(want, SyncOrder);
    }
}

// A failing fsync of the new file or of its folder, or a failing background
// sync of the new file's data (told by the file's fsync), fails the save,
// which rolls back: the user's file at its path, byte for byte, and a second
// save succeeds.
TEST_F(ImfFileSaveSafetyTest, AFailingSyncRollsBackLikeAWriteFailure)
{
    StepRestore restore;
    struct Case {
        char const* name;
        Call call;
        long nth;
        long long step;
    };
    Case const cases[] = {
        {"the file's fsync", Call::Fsync, 1, IgcFileRaw_Path::DefaultWritebackStep},
        {"the folder's fsync", Call::Fsync, 2, IgcFileRaw_Path::DefaultWritebackStep},
        {"the first background sync", Call::Fdatasync, 1, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcFileRaw_Path::WritebackStep(c.step);
        Row r;
        r.call = c.call;
        r.nth = c.nth;
        r.err = EIO;
        // The closing fsync waits until the thread has run every request, so
        // that the failing one is certain to run in the background.
        Row idle;
        idle.call = Call::Fsync;
        idle.times = 0;
        idle.hook = [](Call, long) { IgcIoSync::Test_WaitBackground(); };
        Outcome const o = saveOnce(Tiff, {r, idle}, true);
        EXPECT_LE(c.nth, IgcIoFault::Calls(c.call));
        EXPECT_TRUE(o.failed);
        EXPECT_EQ("", o.problems);
    }
}

// A save syncs the new file's data in the background as it goes; a file
// system that cannot (EINVAL) leaves the save as it was: a success whose
// file decodes to the edited pixels, with the same syncs before the backup
// goes.
TEST_F(ImfFileSaveSafetyTest, ABackgroundSyncRefusedChangesNothing)
{
    StepRestore restore;
    IgcFileRaw_Path::WritebackStep(1);  // asked at every write
    for (int err : {0, EINVAL}) {
        SCOPED_TRACE("errno " + std::to_string(err));
        SyncOrder.clear();
        Row refuse;
        refuse.call = Call::Fdatasync;
        refuse.times = 0;
        refuse.err = err;
        // The closing fsync waits until the thread has run every request, so
        // that some run in the background.
        Row sync;
        sync.call = Call::Fsync;
        sync.times = 0;
        sync.hook = [](Call call, long index) {
            IgcIoSync::Test_WaitBackground();
            NoteCall(call, index);
        };
        Row unlink = sync;
        unlink.call = Call::Unlink;
        unlink.hook = NoteCall;
        Outcome const o = saveOnce(Tiff, {refuse, sync, unlink}, false);
        EXPECT_LE(1, IgcIoFault::Calls(Call::Fdatasync));
        EXPECT_EQ("", o.problems);
        EXPECT_FALSE(o.failed);
        EXPECT_EQ((std::vector<Call>{Call::Fsync, Call::Fsync, Call::Unlink}), SyncOrder);
    }
}

// Saved as a new JPEG, every call of that save failed in turn (the target's
// creation among them) leaves the user's JPEG as it was and reports once;
// a success decodes to the edited pixels.
TEST_F(ImfFileSaveSafetyTest, EveryCallOfASaveAsFromAJpegFailedInTurn)
{
    Folder const& userSet = user(Jpeg);
    long n = 1;
    for (; n <= MaxRuns; ++n) {
        SCOPED_TRACE("run " + std::to_string(n));
        std::string const dir = freshFolder(Jpeg);
        std::string const target = dir + "/copy.jpg";
        bool failed = false;
        saveAs(Jpeg, IgcFf_Types::FF_Jpeg, dir + "/" + Jpeg.file, target, NthCallFails(n), failed);
        if (!saveEnded_)
            return;
        bool const reached = IgcIoFault::Hits() > 0;
        Folder now = Snapshot(dir);
        EXPECT_EQ(userSet.at(Jpeg.file), now[Jpeg.file]) << "the user's JPEG changed";
        if (!failed) {
            int const diff = Distance(Jpeg, Decode(Jpeg, target, tools_), Inverted(userPixels_));
            EXPECT_LE(diff, Jpeg.tolerance);
        }
        if (!reached) {
            EXPECT_FALSE(failed) << "no injection met, yet failed";
            break;
        }
    }
    EXPECT_LE(n, MaxRuns);
}

// ---- a save-as over a file that is there

// The kind of the call the table failed.
Call FailedCall = Call::Any;
void NoteFailed(Call call, long) { FailedCall = call; }

// The names in a folder, sorted.
std::vector<std::string> NamesIn(std::string const& dir)
{
    std::vector<std::string> out;
    for (auto const& [name, bytes] : Snapshot(dir))
        out.push_back(name);
    return out;
}

class ImfFileSaveAsOverTest : public ImfFileSaveSafetyTest {
protected:
    // The edited user's TIFF saved as a new TIFF at `target`.
    std::string saveAs(std::string const& source, std::string const& target, std::vector<Row> const& rows,
                       bool& failed)
    {
        return ImfFileSaveSafetyTest::saveAs(Tiff, IgcFf_Types::FF_Tiff, source, target, rows, failed);
    }

    // The user's TIFF and, as the file to save over, another TIFF.
    std::string folderWithOld()
    {
        std::string const dir = freshFolder(Tiff);
        IgcFfTestKit::WriteAll(dir + "/copy.tif", old());
        return dir;
    }
    // The old file: the user's TIFF with its samples inverted by an outside
    // tool, so that it differs from what is saved over it.
    std::string const& old()
    {
        if (old_.empty()) {
            user(Tiff);
            std::string const ppm = tools_ + "/old.ppm", tif = tools_ + "/old.tif";
            ImfFileTestKit::WritePpm(ppm, Tiff.dim, ImfFileTestKit::Picture(IgcXY(Tiff.dim.y, Tiff.dim.x)));
            IgcFfTestKit::ImageMagick(ppm + " -depth 8 -compress none " + tif);
            old_ = IgcFfTestKit::ReadAll(tif);
        }
        return old_;
    }
    // The bytes a save-as into a path where nothing was writes.
    std::string const& fresh()
    {
        if (fresh_.empty()) {
            std::string const dir = freshFolder(Tiff);
            bool failed = false;
            EXPECT_EQ("", saveAs(dir + "/" + Tiff.file, dir + "/fresh.tif", {}, failed));
            EXPECT_FALSE(failed);
            fresh_ = IgcFfTestKit::ReadAll(dir + "/fresh.tif");
        }
        return fresh_;
    }
    std::string old_, fresh_;
};

// Every call of a save-as over an existing file failed in turn, its creation
// among them: a failure leaves the old file as it was and nothing beside it
// (once the new file has taken the old one's place, only the folder's sync
// is left to fail, and the new file is whole); a success writes the bytes a
// save-as into a new path writes, and leaves nothing beside them.
TEST_F(ImfFileSaveAsOverTest, EveryCallFailedInTurnLeavesTheOldFileOrAWholeNewOne)
{
    std::string const want = fresh();
    std::vector<std::string> const names{"copy.tif", Tiff.file};
    long n = 1;
    int failures = 0;
    for (; n <= MaxRuns; ++n) {
        SCOPED_TRACE("run " + std::to_string(n));
        std::string const dir = folderWithOld();
        FailedCall = Call::Any;
        std::vector<Row> rows = NthCallFails(n);
        rows[0].hook = NoteFailed;
        bool failed = false;
        std::string const why = saveAs(dir + "/" + Tiff.file, dir + "/copy.tif", rows, failed);
        bool const reached = IgcIoFault::Hits() > 0;
        // The rename made, only the folder's sync can have failed.
        bool const afterRename = failed && FailedCall != Call::Rename && IgcIoFault::Calls(Call::Rename) > 0;
        EXPECT_EQ(names, NamesIn(dir)) << (failed ? "after a failure: " + why : "after a success");
        std::string const now = IgcFfTestKit::ReadAll(dir + "/copy.tif");
        if (failed && !afterRename)
            EXPECT_TRUE(old() == now) << "the old file changed: " << why << " at " << IgcIoFault::Name(FailedCall);
        else
            EXPECT_TRUE(want == now) << (failed ? "a failed folder sync: " + why : "a success") << ": "
                                     << now.size() << " bytes, not " << want.size();
        failures += failed ? 1 : 0;
        if (!reached) {
            EXPECT_FALSE(failed) << "no injection met, yet failed: " << why;
            break;
        }
        // No call of a save-as is tried again: a failure met that did not
        // fail the save was passed over (and what came after it, perhaps
        // the old file emptied, went on regardless).
        EXPECT_TRUE(failed) << "the failed " << IgcIoFault::Name(FailedCall) << " did not fail the save";
    }
    EXPECT_LE(n, MaxRuns);
    EXPECT_LT(3, failures);
}

// Over a link: the link stays and its target, in its own folder, takes the
// new bytes with the old file's mode; nothing is left beside either.
TEST_F(ImfFileSaveAsOverTest, OverALinkTheTargetIsReplacedWithItsMode)
{
    std::string const want = fresh();
    std::string const dir = freshFolder(Tiff), other = path("elsewhere");
    fs::create_directory(other);
    IgcFfTestKit::WriteAll(other + "/target.tif", old());
    fs::permissions(other + "/target.tif", fs::perms(0640));
    fs::create_symlink(other + "/target.tif", dir + "/copy.tif");
    bool failed = false;
    EXPECT_EQ("", saveAs(dir + "/" + Tiff.file, dir + "/copy.tif", {}, failed));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(fs::is_symlink(dir + "/copy.tif"));
    EXPECT_EQ(other + "/target.tif", fs::read_symlink(dir + "/copy.tif").string());
    EXPECT_EQ(want, IgcFfTestKit::ReadAll(other + "/target.tif"));
    EXPECT_EQ(fs::perms(0640), fs::status(other + "/target.tif").permissions() & fs::perms::all);
    EXPECT_EQ((std::vector<std::string>{"copy.tif", Tiff.file}), NamesIn(dir));
    EXPECT_EQ((std::vector<std::string>{"target.tif"}), NamesIn(other));
}

// A hard link of the old file keeps the old bytes (the name saved over gets
// the new file), as after a save onto the image's own file.
TEST_F(ImfFileSaveAsOverTest, AnotherHardLinkKeepsTheOldBytes)
{
    std::string const want = fresh();
    std::string const dir = folderWithOld();
    fs::create_hard_link(dir + "/copy.tif", dir + "/second.tif");
    bool failed = false;
    EXPECT_EQ("", saveAs(dir + "/" + Tiff.file, dir + "/copy.tif", {}, failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(want, IgcFfTestKit::ReadAll(dir + "/copy.tif"));
    EXPECT_EQ(old(), IgcFfTestKit::ReadAll(dir + "/second.tif"));
    EXPECT_EQ((std::vector<std::string>{"copy.tif", Tiff.file, "second.tif"}), NamesIn(dir));
}

// A folder we may not make files in: the save-as is refused at once with an
// open failure naming the path, and the old file, writeable as it is, stays.
TEST_F(ImfFileSaveAsOverTest, AFolderWeCannotWriteRefusesWithTheOldFileKept)
{
    std::string const dir = folderWithOld();
    fs::permissions(dir, fs::perms(0555));
    // The super-user writes into any folder: the refusal the system would
    // give anyone else is given to the new file's creation, the save-as's
    // second open (the first opens the old file).
    std::vector<Row> rows;
    if (::geteuid() == 0) {
        Row r;
        r.call = Call::Open;
        r.nth = 2;
        r.err = EACCES;
        rows.push_back(r);
    }
    bool failed = false;
    std::string const why = saveAs(dir + "/" + Tiff.file, dir + "/copy.tif", rows, failed);
    fs::permissions(dir, fs::perms(0755));
    EXPECT_TRUE(failed);
    EXPECT_EQ("Failure in opening file " + dir + "/copy.tif", why);
    EXPECT_EQ(old(), IgcFfTestKit::ReadAll(dir + "/copy.tif"));
    EXPECT_EQ((std::vector<std::string>{"copy.tif", Tiff.file}), NamesIn(dir));
}

// An image read from the old file: under the same path the save-as is
// refused with the file untouched; through another hard link it goes on,
// and the image keeps reading its old pixels (its file is not the one
// replaced), from its cache or from the file.
TEST_F(ImfFileSaveAsOverTest, AnImageReadingTheOldFileKeepsItsPixels)
{
    std::string const want = fresh();
    std::string const dir = folderWithOld();
    fs::create_hard_link(dir + "/copy.tif", dir + "/second.tif");
    bool failed = false;
    {
        ImfImage::Ptr const reader = ImfFile::FindCreateImage((dir + "/copy.tif").c_str());
        EXPECT_EQ("File is in use by another object in this application: " + dir + "/copy.tif",
                  saveAs(dir + "/" + Tiff.file, dir + "/copy.tif", {}, failed));
        EXPECT_TRUE(failed);
        EXPECT_TRUE(old() == IgcFfTestKit::ReadAll(dir + "/copy.tif"));
    }
    ImfImage::Ptr const reader = ImfFile::FindCreateImage((dir + "/second.tif").c_str());
    IgcSmartPointer<ImfImageState> const state = reader->node()->state();
    Bytes const before = ImfFileTestKit::ReadAll(*state, Tiff.dim);
    EXPECT_EQ("", saveAs(dir + "/" + Tiff.file, dir + "/copy.tif", {}, failed));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(want == IgcFfTestKit::ReadAll(dir + "/copy.tif"));
    ImfTestPurgeAll();
    EXPECT_EQ(before, ImfFileTestKit::ReadAll(*state, Tiff.dim));
    EXPECT_TRUE(old() == IgcFfTestKit::ReadAll(dir + "/second.tif"));
}

// A file whose descriptor was closed while idle finds another file put in
// its place (renamed over it, with its times, by someone else): a read
// failure, never the other file's bytes taken for its own.
TEST_F(ImfFileSaveAsOverTest, AReopenFindsAnotherFileInItsPlace)
{
    std::string const dir = folderWithOld();
    ImfImage::Ptr const reader = ImfFile::FindCreateImage((dir + "/copy.tif").c_str());
    IgcSmartPointer<ImfNode> const anchor = reader->node()->anchor();
    auto* const fa = dynamic_cast<ImfAnchor_File*>(anchor.get());
    ASSERT_NE(nullptr, fa);
    IgcSmartPointer<IgcFileRaw> const raw = fa->file()->fileRaw();
    ASSERT_TRUE(raw);
    raw->close();
    IgcFfTestKit::WriteAll(dir + "/other.tif", user(Tiff).at(Tiff.file));
    fs::last_write_time(dir + "/other.tif", fs::last_write_time(dir + "/copy.tif"));
    fs::rename(dir + "/other.tif", dir + "/copy.tif");
    std::string const why = ImfTestRaises<IgcIoEx_ReadFileModifiedWhileClosed>([&] {
        char b;
        raw->read(&b, 1, 0);
    });
    EXPECT_NE(std::string::npos, why.find("'" + dir + "/copy.tif'")) << why;
}

// ---- a DCS save-as over a set that is there

class ImfFileDcsSaveAsOverTest : public ImfFileSaveSafetyTest {
protected:
    // The new set's bag: the user's size, four plates (CMYK) or the black
    // one alone (grey), a reduced composite.
    static IgcSmartPointer<IgcBag> DcsBag(Irs::PixelTypeId type)
    {
        IgcSmartPointer<IgcBag> const bag = ImfFileStripKit::ImageBag(Dcs.dim, IrsPixelType(type), IgcFXY(72, 72));
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 1));
        bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsIsDcs), true));
        bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(-1)));
        bag->freeze();
        return bag;
    }
    // The user's set and, as the set to save over, old.eps (unless
    // `withMain` is false) with the plates named (those of old.eps as the
    // writer names them), each holding bytes of its own; `folder`, when
    // given, is one of those names made a folder.
    std::string folderWithOld(std::vector<std::string> const& plates, char const* folder = nullptr,
                              bool withMain = true)
    {
        std::string const dir = freshFolder(Dcs);
        std::vector<std::string> names;
        if (withMain)
            names.push_back("old.eps");
        names.insert(names.end(), plates.begin(), plates.end());
        for (std::string const& n : names) {
            if (folder && n == folder)
                fs::create_directory(dir + "/" + n);
            else
                IgcFfTestKit::WriteAll(dir + "/" + n, "the user's " + n + "\n");
        }
        return dir;
    }
    // The edited user's set saved as old.eps in dir with the rows armed.
    std::string saveOver(std::string const& dir, std::vector<Row> const& rows, bool& failed,
                         Irs::PixelTypeId type = Irs::CMYK)
    {
        return saveAs(Dcs, IgcFf_Types::FF_Eps, dir + "/" + Dcs.file, dir + "/old.eps", rows, failed, DcsBag(type));
    }
    // The writes ImfFile::Create makes for the set over the old one, counted
    // while the new set is alive: the trailers its writers write when they
    // are dropped unfinished are no writes of the creation.
    long createWrites(Irs::PixelTypeId type)
    {
        std::string const dir = folderWithOld({"old.c", "old.m", "old.y", "old.k"});
        IgcIoFault::Scope(dir.c_str());
        Row count;  // matches nothing: the table only counts
        count.call = Call::Open;
        count.nth = 1l << 40;
        IgcIoFault::Arm(count);
        long writes = 0;
        {
            ImfFile::Ptr const made =
                ImfFile::Create(IgcFf_Types::FF_Eps, DcsBag(type).get(), IgcFilePath((dir + "/old.eps").c_str()));
            writes = IgcIoFault::Calls(Call::Pwrite);
            IgcIoFault::Disarm();
        }
        IgcIoFault::Scope(nullptr);
        return writes;
    }
};

// A DCS save-as over a set that is there, failed at each point that matters:
// a plate that cannot be made, a write in a plate or in the main file, the
// syncs before the commit, the commit's first rename. The call of the kind
// is failed at its first number (after the creation's writes, for a write
// while the save runs) whose failure names the file wanted; every failed
// run on the way leaves the folder byte for byte as it was (the user's old
// set whole, nothing beside it, no plate name that was free taken) and is
// reported, by the throw or the save-done notice. Only the calls on the
// run's folder are counted: the save's scratch files elsewhere take as many
// writes as its timing makes, which would number the set's calls
// differently from run to run.
TEST_F(ImfFileDcsSaveAsOverTest, AFailureAnywhereBeforeTheCommitLeavesTheOldSetWhole)
{
    std::vector<std::string> const plates{"old.c", "old.m", "old.y", "old.k"};
    struct Case {
        char const* what;
        std::vector<std::string> oldPlates;  // the old set's plates
        Irs::PixelTypeId type;               // of the new set
        char const* folder;                  // an old name that is a folder
        Call call;                           // Any: nothing is failed
        int err;
        bool whileSaving;  // counted after the creation's writes
        char const* names;  // the file the failure wanted names
        char const* says;   // the start of its text
    };
    Case const cases[] = {
        {"a plate's name is a folder", plates, Irs::CMYK, "old.m", Call::Any, 0, false, "old.m", "Failure in opening file"},
        {"a plate cannot be made", plates, Irs::CMYK, nullptr, Call::Open, EACCES, false, "old.y", "Failure in opening file"},
        {"a plate's header cannot be written", plates, Irs::CMYK, nullptr, Call::Pwrite, ENOSPC, false, "old.k",
         "Failure in writing to file"},
        {"a write in a plate fails", plates, Irs::CMYK, nullptr, Call::Pwrite, ENOSPC, true, "old.m",
         "Failure in writing to file"},
        {"a write in the main file fails", plates, Irs::CMYK, nullptr, Call::Pwrite, EIO, true, "old.eps",
         "Failure in writing to file"},
        {"a plate's closing sync fails", plates, Irs::CMYK, nullptr, Call::Fsync, EIO, false, "old.c",
         "Failure in writing to file"},
        {"the main file's closing sync fails", plates, Irs::CMYK, nullptr, Call::Fsync, EIO, false, "old.eps",
         "Failure in writing to file"},
        {"the first rename fails", plates, Irs::CMYK, nullptr, Call::Rename, EIO, false, "old.c", "Failure to rename"},
        {"a grey set over one, the main file's write fails", plates, Irs::BW, nullptr, Call::Pwrite, EIO, true,
         "old.eps", "Failure in writing to file"},
        {"four plates over a black one, a new plate's write fails", {"old.k"}, Irs::CMYK, nullptr, Call::Pwrite,
         ENOSPC, true, "old.y", "Failure in writing to file"},
        {"four plates over a black one, the main file's sync fails", {"old.k"}, Irs::CMYK, nullptr, Call::Fsync, EIO,
         false, "old.eps", "Failure in writing to file"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        long const base = c.whileSaving ? createWrites(c.type) : 0;
        bool found = false;
        for (long n = 1; n <= MaxRuns && !found; ++n) {
            SCOPED_TRACE("call " + std::to_string(base + n));
            std::string const dir = folderWithOld(c.oldPlates, c.folder);
            IgcIoFault::Scope(dir.c_str());
            Folder const before = Snapshot(dir);
            std::vector<Row> rows;
            if (c.call != Call::Any) {
                Row r;
                r.call = c.call;
                r.nth = base + n;
                r.err = c.err;
                rows.push_back(r);
            }
            bool failed = false;
            std::string const why = saveOver(dir, rows, failed, c.type);
            if (!saveEnded_)
                return;
            ASSERT_TRUE(failed) << "no failure at the call: the file wanted was never reached";
            EXPECT_TRUE(before == Snapshot(dir))
                << why << ": the folder was " << Names(before) << ", now " << Names(Snapshot(dir));
            found = why.find(dir + "/" + c.names) != std::string::npos;
            if (found) {
                EXPECT_EQ(0u, why.rfind(c.says, 0)) << why;
            }
            if (c.call == Call::Any)
                break;
        }
        EXPECT_TRUE(found) << "no failure named " << c.names;
    }
}

// Every call of a DCS save-as into names where nothing was failed in turn
// (a plate's name a folder too): every failed run leaves the folder byte
// for byte as it was, with no master and no plate of the new set left
// behind; the run that reaches no failure writes the whole set.
TEST_F(ImfFileDcsSaveAsOverTest, AFailedSaveIntoNewNamesLeavesNothingNew)
{
    std::vector<std::string> const set = SetNames(Dcs, "old.eps");
    {
        SCOPED_TRACE("a plate's name is a folder");
        std::string const dir = folderWithOld({"old.m"}, "old.m", false);
        Folder const before = Snapshot(dir);
        bool failed = false;
        std::string const why = saveOver(dir, {}, failed);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(before == Snapshot(dir)) << why << ": the folder was " << Names(before) << ", now "
                                             << Names(Snapshot(dir));
    }
    long n = 1;
    for (; n <= MaxRuns; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        std::string const dir = freshFolder(Dcs);
        IgcIoFault::Scope(dir.c_str());
        Folder const before = Snapshot(dir);
        bool failed = false;
        std::string const why = saveOver(dir, NthCallFails(n), failed);
        if (!saveEnded_)
            return;
        bool const reached = IgcIoFault::Hits() > 0;
        Folder const now = Snapshot(dir);
        if (failed) {
            EXPECT_TRUE(before == now) << why << ": the folder was " << Names(before) << ", now " << Names(now);
        } else {
            for (std::string const& name : set)
                EXPECT_EQ(1u, now.count(name)) << name << " missing after a success";
        }
        if (!reached) {
            EXPECT_FALSE(failed) << "no injection met, yet failed: " << why;
            break;
        }
    }
    EXPECT_LE(n, MaxRuns);
}

namespace {

std::string TruncatedAtMainRename;  // the plate the hook empties
void TruncatePlate(Call, long) { (void)!::truncate(TruncatedAtMainRename.c_str(), 0); }

}  // namespace

// A DCS save-as over a whole set, failed after every new file is in its
// place: the last folder sync (after the main file's rename), or the
// reading back of the new set (a plate emptied just before the main file
// takes its name). The old set is gone, so the save is told as done, with
// the step that failed after it; the new set stays at its names.
TEST_F(ImfFileDcsSaveAsOverTest, AFailureAfterTheSetIsInPlaceIsToldAsSuchNotAsAFailedSave)
{
    std::vector<std::string> const plates{"old.c", "old.m", "old.y", "old.k"};
    std::vector<std::string> const set = SetNames(Dcs, "old.eps");
    long syncs = 0;
    long renames = 0;
    std::map<std::string, std::string> fresh;
    {
        std::string const dir = folderWithOld(plates);
        IgcIoFault::Scope(dir.c_str());
        Row count;  // matches nothing: the table only counts
        count.call = Call::Open;
        count.nth = 1l << 40;
        bool failed = false;
        EXPECT_EQ("", saveOver(dir, {count}, failed));
        ASSERT_FALSE(failed);
        syncs = IgcIoFault::Calls(Call::Fsync);
        renames = IgcIoFault::Calls(Call::Rename);
        for (std::string const& n : set)
            fresh[n] = WithoutDates(IgcFfTestKit::ReadAll(dir + "/" + n));
    }
    ASSERT_EQ(5, renames) << "four plates and the main file";
    struct Case {
        char const* what;
        Call call;
        long nth;
        int err;
        void (*hook)(Call, long);
        char const* says;
    };
    Case const cases[] = {
        {"the folder's sync after the main file's rename fails", Call::Fsync, syncs, EIO, nullptr,
         "syncing its folder failed"},
        {"the new set cannot be read back", Call::Rename, renames, 0, &TruncatePlate, "reading it back failed"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const dir = folderWithOld(plates);
        IgcIoFault::Scope(dir.c_str());
        TruncatedAtMainRename = dir + "/old.k";
        Row r;
        r.call = c.call;
        r.nth = c.nth;
        r.err = c.err;
        r.hook = c.hook;
        bool failed = false;
        std::string const why = saveOver(dir, {r}, failed);
        ASSERT_TRUE(saveEnded_);
        EXPECT_FALSE(failed) << why;
        EXPECT_EQ("File " + dir + "/old.eps was saved; then " + c.says, afterwards_);
        Folder const now = Snapshot(dir);
        for (std::string const& n : set) {
            ASSERT_EQ(1u, now.count(n)) << n;
            if (c.hook == nullptr) {
                EXPECT_TRUE(fresh[n] == WithoutDates(now.at(n))) << n << " is not the new set's";
            }
        }
        std::set<std::string> have;
        for (auto const& [name, bytes] : now)
            have.insert(name);
        // The user's set and the new one, nothing beside them.
        EXPECT_EQ(have.size(), set.size() + SetNames(Dcs, Dcs.file).size()) << Names(now);
    }
}

// A successful DCS save-as over a set that is there (whole, its black
// plate alone, or its plates without their main file): every name of the
// new set holds what a save-as into free names writes (the dates aside),
// nothing else is in the folder; Ghostscript renders the new plates as the
// edited pixels, and our reader reads the new set as the edited image.
TEST_F(ImfFileDcsSaveAsOverTest, ASuccessReplacesEveryFileOfTheSet)
{
    std::vector<std::string> const set = SetNames(Dcs, "old.eps");
    std::map<std::string, std::string> fresh;
    {
        std::string const dir = freshFolder(Dcs);
        bool failed = false;
        EXPECT_EQ("", saveOver(dir, {}, failed));
        ASSERT_FALSE(failed);
        for (std::string const& n : set)
            fresh[n] = WithoutDates(IgcFfTestKit::ReadAll(dir + "/" + n));
    }
    struct Case {
        char const* what;
        std::vector<std::string> plates;
        bool withMain;
    };
    Case const cases[] = {
        {"the whole set", {set.begin() + 1, set.end()}, true},
        {"its black plate alone", {"old.k"}, true},
        {"its plates without their main file", {set.begin() + 1, set.end()}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const dir = folderWithOld(c.plates, nullptr, c.withMain);
        Folder const before = Snapshot(dir);
        Bytes edited;
        {
            ImfImage::Ptr const image = ImfFile::FindCreateImage((dir + "/" + Dcs.file).c_str());
            Invert(*image);
            edited = ImfFileTestKit::ReadAll(*image->node()->state(), Dcs.dim);
        }
        ImfTestPurgeAll();
        bool failed = false;
        EXPECT_EQ("", saveOver(dir, {}, failed));
        ASSERT_FALSE(failed);
        Folder const now = Snapshot(dir);
        std::set<std::string> want(set.begin(), set.end()), have;
        for (auto const& [name, bytes] : before)
            want.insert(name);
        for (auto const& [name, bytes] : now)
            have.insert(name);
        EXPECT_EQ(want, have);
        for (std::string const& n : set)
            EXPECT_TRUE(fresh[n] == WithoutDates(now.at(n))) << n << " differs from a save into a free name";
        EXPECT_LE(Distance(Dcs, Decode(Dcs, dir + "/old.eps", tools_), Inverted(userPixels_)), Dcs.tolerance);
        ImfImage::Ptr const back = ImfFile::FindCreateImage((dir + "/old.eps").c_str());
        EXPECT_TRUE(edited == ImfFileTestKit::ReadAll(*back->node()->state(), Dcs.dim));
    }
}

// ---- outside the failure table: child processes ---------------------------------

// A child that opens the user's file, edits it and saves it onto itself,
// telling the parent through a pipe: 'R' ready (the parent may act), then
// after the parent's go 'S' when the save has started, 'P' at the first
// progress notice, and 'D' + '0' or '1' when it ends. The child's exit
// status is 0 when it heard the end.
class SaveChild {
public:
    SaveChild(std::string const& file, bool ignoreFsize)
    {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            if (ignoreFsize)
                ::signal(SIGXFSZ, SIG_IGN);
            ::_exit(run(file, up[1], down[0]));
        }
        ::close(up[1]);
        ::close(down[0]);
        from_ = up[0];
        to_ = down[1];
    }
    ~SaveChild()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            status();
        }
        if (from_ >= 0)
            ::close(from_);
        if (to_ >= 0)
            ::close(to_);
    }
    pid_t pid() const { return pid_; }
    // The next byte from the child; 0 at its end.
    char next()
    {
        char c = 0;
        ssize_t n;
        do
            n = ::read(from_, &c, 1);
        while (n < 0 && errno == EINTR);
        return n == 1 ? c : 0;
    }
    // Reads up to the byte; false when the child ended first.
    bool awaitByte(char want)
    {
        for (char c = next(); c != 0; c = next())
            if (c == want)
                return true;
        return false;
    }
    void go()
    {
        char const g = 'g';
        (void)!::write(to_, &g, 1);
    }
    int status()
    {
        int st = 0;
        while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return st;
    }

private:
    static void Say(int fd, char c) { (void)!::write(fd, &c, 1); }

    static int run(std::string const& file, int up, int down)
    {
        ImfFileTestModule module;
        ImfFileStripKit::SmallStrips();
        ImfImage::Ptr const image = ImfFile::FindCreateImage(file.c_str());
        Invert(*image);
        Say(up, 'R');
        char g;
        if (::read(down, &g, 1) != 1)
            return 3;
        struct Ear : IgcReceiver {
            int fd;
            std::mutex m;
            std::condition_variable cv;
            bool done = false, progressed = false;
            void receive(IgcMessage const& msg) override
            {
                if (auto const* d = dynamic_cast<ImfMsg_SaveDone const*>(&msg)) {
                    Say(fd, 'D');
                    Say(fd, d->exception() ? '1' : '0');
                    std::lock_guard<std::mutex> hold(m);
                    done = true;
                    cv.notify_all();
                } else if (!progressed) {
                    progressed = true;
                    Say(fd, 'P');
                }
            }
        };
        static Ear ear;  // outlives the anchor, which the process leaves behind
        ear.fd = up;
        try {
            ImfFile::Save(image.get(), ImfTestPri(), &ear);
        } catch (IgcException* e) {
            IgcAdopt(e);
            Say(up, 'D');
            Say(up, 'T');
            return 0;
        }
        Say(up, 'S');
        std::unique_lock<std::mutex> hold(ear.m);
        return ear.cv.wait_for(hold, std::chrono::seconds(30), [] { return ear.done; }) ? 0 : 2;
    }

    pid_t pid_ = -1;
    int from_ = -1, to_ = -1;
    bool reaped_ = false;
};

// The user's set after a child's save: at its path after a reported end
// (failure or, decoded, success); at its path or under one backup name
// after a death.
class ImfFileSaveChildTest : public IgcFfScratch {
protected:
    // The user's set, made in a child of its own so that this process starts
    // no engine threads before it forks.
    Folder const& user(Format const& f)
    {
        if (user_.empty()) {
            std::string const dir = path("user"), tools = path("tools");
            fs::create_directory(dir);
            fs::create_directory(tools);
            pid_t const pid = ::fork();
            if (pid == 0) {
                {
                    ImfFileTestModule module;
                    MakeUserFile(f, dir, tools);
                }
                // Not the failure flag: the child inherits the parent's.
                ::_exit(fs::exists(dir + "/" + f.file) ? 0 : 1);
            }
            int st = 0;
            ::waitpid(pid, &st, 0);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "making the user's file";
            user_ = Snapshot(dir);
            userPixels_ = Decode(f, dir + "/" + f.file, tools);
        }
        return user_;
    }
    std::string freshFolder(Format const& f)
    {
        std::string const dir = path("run" + std::to_string(++runs_));
        fs::create_directory(dir);
        for (auto const& [name, bytes] : user(f))
            IgcFfTestKit::WriteAll(dir + "/" + name, bytes);
        return dir;
    }
    // After the child's save ended with `verdict` ('0' success, '1' or 'T'
    // failure).
    void expectEnded(Format const& f, std::string const& dir, char verdict)
    {
        Folder const now = Snapshot(dir);
        if (verdict == '0') {
            std::vector<std::string> want = SetNames(f, f.file), have;
            std::sort(want.begin(), want.end());
            for (auto const& [name, bytes] : now)
                have.push_back(name);
            EXPECT_EQ(want, have) << "after a success";
            EXPECT_LE(Distance(f, Decode(f, dir + "/" + f.file, path("tools")), Inverted(userPixels_)), f.tolerance);
        } else {
            EXPECT_EQ(user_, now) << "after a failure: " << Names(now);
        }
    }

    // After a death: the user's set at its path or under one backup name
    // (split between the two for a set killed while renaming it), or the
    // save got as far as a whole new set at the path.
    std::string safeOrSaved(Format const& f, std::string const& dir)
    {
        Folder const now = Snapshot(dir);
        std::string const why = UserSetSafe(f, now, user_, true, true);
        if (why.empty())
            return "";
        for (std::string const& name : SetNames(f, f.file)) {
            auto const a = now.find(name);
            if (a == now.end())
                return why;
            if ((std::string(f.name) == "EPS" || f.dcs) &&
                (a->second.size() < 6 || a->second.compare(a->second.size() - 6, 6, "%%EOF\n") != 0))
                return why;
        }
        if (Distance(f, Decode(f, dir + "/" + f.file, path("tools")), Inverted(userPixels_)) > f.tolerance)
            return why;
        return "";
    }

    Folder user_;
    Bytes userPixels_;
    int runs_ = 0;
};

// prlimit --fsize on the saving child, with SIGXFSZ ignored (the writes fail
// with EFBIG; the save must fail and restore) and with its default (the
// child dies at the limit; the user's bytes are at the path or under one
// backup name). Limits from nothing to more than the file needs.
TEST_F(ImfFileSaveChildTest, AFileSizeLimitNeverCostsTheUserTheirFile)
{
    for (Format const* f : {&Tiff, &Bmp, &Dcs}) {
        size_t size = 0;
        for (auto const& [name, bytes] : user(*f))
            size = std::max(size, bytes.size());
        for (bool ignore : {true, false})
            for (size_t limit : {size_t(0), size_t(1), size_t(600), size / 2, size - 1, size * 4}) {
                SCOPED_TRACE(std::string(f->name) + " limit " + std::to_string(limit) +
                             (ignore ? " SIGXFSZ ignored" : " SIGXFSZ default"));
                std::string const dir = freshFolder(*f);
                SaveChild child(dir + "/" + f->file, ignore);
                ASSERT_LT(0, child.pid());
                ASSERT_TRUE(child.awaitByte('R'));
                IgcFfTestKit::ToolResult const r = IgcFfTestKit::Run(
                    "/usr/bin/prlimit --pid " + std::to_string(child.pid()) + " --fsize=" + std::to_string(limit) +
                    ":" + std::to_string(limit));
                ASSERT_EQ(0, r.status) << r.out;
                child.go();
                char verdict = 0;
                if (child.awaitByte('D'))
                    verdict = child.next();
                int const st = child.status();
                if (verdict != 0) {
                    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
                    expectEnded(*f, dir, verdict);
                } else {
                    // Only the limit's signal may end the child early.
                    EXPECT_FALSE(ignore) << "the child ended without a verdict, status " << st;
                    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGXFSZ) << "status " << st;
                    EXPECT_EQ("", safeOrSaved(*f, dir));
                }
                if (ignore && limit >= size * 4) {
                    EXPECT_EQ('0', verdict) << "room enough, yet no success";
                }
            }
        user_.clear();
        fs::remove_all(path("user"));
    }
}

// kill -9 in the middle of a save: as soon as it started, at its first
// progress notice, and at points of time in between.
TEST_F(ImfFileSaveChildTest, KillNineInTheMiddleOfASaveLeavesTheUserTheirFile)
{
    for (Format const* f : {&Tiff, &Bmp, &Gif, &Psd, &Eps, &Dcs}) {
        user(*f);
        for (int when = 0; when < 5; ++when) {
            SCOPED_TRACE(std::string(f->name) + " kill point " + std::to_string(when));
            std::string const dir = freshFolder(*f);
            SaveChild child(dir + "/" + f->file, false);
            ASSERT_LT(0, child.pid());
            ASSERT_TRUE(child.awaitByte('R'));
            child.go();
            if (when == 0)
                child.awaitByte('S');
            else if (when == 1)
                child.awaitByte('P');
            else
                std::this_thread::sleep_for(std::chrono::microseconds(300 * (when - 1) * (when - 1)));
            ::kill(child.pid(), SIGKILL);
            child.status();
            EXPECT_EQ("", safeOrSaved(*f, dir));
        }
        user_.clear();
        fs::remove_all(path("user"));
    }
}

// The child killed at the Nth call of one kind of the file layer, N = 1, 2,
// ... until a save ends before it: a kill -9 at every open, link, rename,
// unlink, truncate, statvfs and fsync of a save, and at writes 1, 2, 4, 8, ...
TEST_F(ImfFileSaveChildTest, KillNineAtEveryCallOfASave)
{
    for (Format const* f : {&Tiff, &Dcs}) {
        user(*f);
        // A set adds renames and deletions of its plates; its writes and
        // opens are those of single files, which TIFF's sweep covers.
        std::vector<Call> const kinds =
            f->dcs ? std::vector<Call>{Call::Link, Call::Renameat2, Call::Unlink}
                   : std::vector<Call>{Call::Open, Call::Pwrite, Call::Link, Call::Renameat2, Call::Unlink,
                                       Call::Ftruncate, Call::Statvfs, Call::Fsync};
        for (Call kind : kinds) {
        long n = 1;
        for (; n <= MaxRuns; n = kind == Call::Pwrite ? 2 * n : n + 1) {
            SCOPED_TRACE(std::string(f->name) + " killed at " + IgcIoFault::Name(kind) + " " + std::to_string(n));
            std::string const dir = freshFolder(*f);
            pid_t const pid = ::fork();
            ASSERT_LE(0, pid);
            if (pid == 0) {
                int code = 4;
                {
                    ImfFileTestModule module;
                    ImfFileStripKit::SmallStrips();
                    ImfImage::Ptr const image = ImfFile::FindCreateImage((dir + "/" + f->file).c_str());
                    Invert(*image);
                    Row r;
                    r.call = kind;
                    r.nth = n;
                    r.hook = [](Call, long) { ::raise(SIGKILL); };
                    IgcIoFault::Arm(r);
                    static SaveEar* const ear = new SaveEar;
                    try {
                        ImfFile::Save(image.get(), ImfTestPri(), ear);
                        code = ear->wait() ? (ear->failed() ? 1 : 0) : 2;
                    } catch (IgcException* e) {
                        IgcAdopt(e);
                        code = 3;
                    }
                    IgcIoFault::Disarm();
                }
                ::_exit(code);
            }
            int st = 0;
            ::waitpid(pid, &st, 0);
            if (WIFSIGNALED(st)) {
                EXPECT_EQ(SIGKILL, WTERMSIG(st));
                EXPECT_EQ("", safeOrSaved(*f, dir));
                continue;
            }
            // The save ended before the nth call: it must have succeeded.
            ASSERT_TRUE(WIFEXITED(st));
            EXPECT_EQ(0, WEXITSTATUS(st));
            expectEnded(*f, dir, '0');
            break;
        }
        EXPECT_LE(n, MaxRuns);
        }
        user_.clear();
        fs::remove_all(path("user"));
    }
}

}  // namespace
