// Saving an image into its own file: the synchronous refusals, the size
// estimate and the disk check, the backup names, a successful save checked
// with an outside decoder, and the roll-back after a failure at creation or
// at the end, which leaves the user's bytes at their path and the image on
// the node it showed.

#include "ImfFileStripKit.h"
#include "ImfFileTestKit.h"
#include "../Igc/IgcSleepWatch.h"

#include "Igc/IgcKey.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcTime.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcIo/IgcIoException.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfOp_ImageClipPath.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFileJpeg.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfFile/ImfMsg_SaveProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ImfFileTestKit;
using IgcFfTestKit::ReadAll;
using ImfFileTestKit::ReadAll;
using IgcFfTestKit::WriteAll;

// Hears one save: its progress, its one end, and lets a test hold the save
// inside its first progress notice (the worker waits there) until released.
class SaveWatch : public IgcReceiver {
public:
    // No notice comes after the end has been heard, but the delivery that
    // brought it may still be on its way out.
    ~SaveWatch() override
    {
        release();
        for (ImfAnchor_File::Ptr const& a : anchors_)
            a->detachAndAwait(this);
        while (busy_.load() != 0)
            std::this_thread::yield();
    }

    void receive(IgcMessage const& msg) override
    {
        busy_.fetch_add(1);
        struct Leave {
            std::atomic<int>& n;
            ~Leave() { n.fetch_sub(1); }
        } const leave{busy_};
        if (auto const* p = dynamic_cast<ImfMsg_SaveProgress const*>(&msg)) {
            if (cancel_.exchange(false)) {
                // The end is heard inside this call, before it returns.
                IgcSmartPointer<ImfImageState> const st = p->anchor()->saveCancel();
                {
                    std::lock_guard<std::mutex> hold(m_);
                    cancelled_ = st;
                }
                cancelReturned_.post();
            }
            std::unique_lock<std::mutex> hold(m_);
            keep(p->anchor());
            ++progress_;
            entered_ = true;
            cv_.notify_all();
            cv_.wait(hold, [this] { return !holding_; });
            return;
        }
        if (auto const* d = dynamic_cast<ImfMsg_SaveDone const*>(&msg)) {
            {
                std::lock_guard<std::mutex> hold(m_);
                keep(d->anchor());
                ++dones_;
                ex_ = d->exception();
                semPosted_ = d->anchor() != nullptr && semaphoreWasPosted(d->anchor());
            }
            done_.post();
        }
    }

    // The next save waits in its first progress notice.
    void hold() { holding_ = true; }
    // The first progress notice cancels the save (on the worker, within the
    // save's hand-over).
    void cancelAtFirstProgress() { cancel_ = true; }
    void release()
    {
        std::lock_guard<std::mutex> hold(m_);
        holding_ = false;
        cv_.notify_all();
    }
    // Until the save sits in its first progress notice.
    bool waitEntered()
    {
        std::unique_lock<std::mutex> hold(m_);
        return cv_.wait_for(hold, std::chrono::seconds(60), [this] { return entered_; });
    }
    // Until the end; false after a minute.
    bool waitDone() { return done_.wait(60000); }

    int dones() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return dones_;
    }
    IgcSmartPointer<IgcException> exception() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return ex_;
    }
    bool semaphoreFirst() const { return semPosted_; }
    // What the cancel returned: the state whose save it cancelled.
    IgcSmartPointer<ImfImageState> cancelled()
    {
        EXPECT_TRUE(cancelReturned_.wait(60000));
        std::lock_guard<std::mutex> hold(m_);
        return cancelled_;
    }

private:
    void keep(ImfAnchor_File* a)
    {
        for (ImfAnchor_File::Ptr const& k : anchors_)
            if (k.get() == a)
                return;
        anchors_.push_back(ImfAnchor_File::Ptr(a));
    }
    // The anchor's semaphore has a unit before the notice is sent.
    static bool semaphoreWasPosted(ImfAnchor_File* a)
    {
        a->test_saveWait();
        return true;
    }

    mutable std::mutex m_;
    std::condition_variable cv_;
    bool holding_ = false;
    std::atomic<bool> cancel_{false};
    IgcSmartPointer<ImfImageState> cancelled_;
    bool entered_ = false;
    int progress_ = 0;
    int dones_ = 0;
    bool semPosted_ = false;
    IgcSmartPointer<IgcException> ex_;
    IgcSemaphore done_{0};
    IgcSemaphore cancelReturned_{0};
    std::atomic<int> busy_{0};
    std::vector<ImfAnchor_File::Ptr> anchors_;
};

class ImfFileSaveTest : public IgcFfScratch {
protected:
    void TearDown() override
    {
        ImfAnchor_File::Test_DiskFreeSpace(nullptr);
        ImfAnchor_File::Test_BackupRenameHook(nullptr);
        ImfAnchor_File::Test_Clock(nullptr);
        IgcFileRaw::MaxWriteFailure(false);
        IgcFfScratch::TearDown();
    }

    // A BMP of the test picture made by ImageMagick; its bytes.
    std::string makeBmp(std::string const& name, IgcXY dim)
    {
        std::string const ppm = path(name + ".src.ppm");
        WritePpm(ppm, dim, Picture(dim));
        IgcFfTestKit::ImageMagick(ppm + " -type TrueColor -depth 8 -compress none BMP3:" + path(name));
        std::filesystem::remove(ppm);
        return ReadAll(path(name));
    }

    // Every name in the scratch folder but the decoders' ".ppm" outputs.
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (auto const& e : std::filesystem::directory_iterator(dir_))
            if (e.path().extension() != ".ppm")
                out.insert(e.path().filename().string());
        return out;
    }

    ImfFileTestModule m;
};

// The message of a save failure's cause ("" when there is none).
std::string CauseOf(IgcException* e)
{
    IgcSmartPointerConst<IgcException> const c = e->cause();
    return c ? c->what() : "";
}

// Saves; the synchronous failure as ImfEx_SaveFailed, else null.
IgcSmartPointerConst<IgcException> TrySave(ImfImage* image, IgcReceiver* r)
{
    try {
        ImfFile::Save(image, ImfTestPri(), r);
    } catch (ImfEx_SaveFailed* e) {
        return IgcAdopt(e);
    }
    return nullptr;
}

// The image's pixels as RGB.
Bytes Shown(ImfImage const& image)
{
    IgcSmartPointer<ImfImageState> const s = image.state();
    return ReadAll(*s, s->props().dim());
}

// An edit of the picture: the image clipped to a rectangle, cleared outside.
IgcSmartPointer<ImfNode> Edit(ImfImage& image, IgcXY dim)
{
    IgcPath p;
    p.moveto(IgcFXY(2, 3));
    p.lineto(IgcFXY(dim.x - 5, 3));
    p.lineto(IgcFXY(dim.x - 5, dim.y - 4));
    p.lineto(IgcFXY(2, dim.y - 4));
    p.closepath();
    ImfOp_ImageClipPath::Ptr const op = ImfOp_ImageClipPath::Create(p);
    op->antialias(false);
    image.apply(op.get(), nullptr);
    return image.node();
}

TEST_F(ImfFileSaveTest, ImagesNotOverAFileAreRefusedAndNoFileIsTouched)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(8, 8));
    ImfImage::Ptr const images[] = {
        ImfImage::Create(IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0), r),
        ImfImage::Create(IgcFfFormatKit::Raster(IrsPixelType(Irs::RGB), r, Bytes(8 * 8 * 3, 7))),
    };
    for (ImfImage::Ptr const& image : images) {
        IgcSmartPointerConst<IgcException> const e = TrySave(image.get(), nullptr);
        ASSERT_TRUE(e);
        EXPECT_STREQ(const_cast<IgcException*>(e.get())->what(), "Save failed.");
        EXPECT_EQ(CauseOf(const_cast<IgcException*>(e.get())), "Unsupported: Cannot save: not a file");
    }
    EXPECT_TRUE(names().empty());
}

TEST_F(ImfFileSaveTest, ASecondSaveWhileOneRunsIsRefusedWithoutABackup)
{
    IgcXY const dim(300, 200);
    std::string const original = makeBmp("photo.bmp", dim);
    ImfImage::Ptr const image = ImfFile::FindCreateImage(path("photo.bmp").c_str());
    SaveWatch first, second;
    first.hold();
    ASSERT_FALSE(TrySave(image.get(), &first));
    ASSERT_TRUE(first.waitEntered());
    std::set<std::string> const during = names();
    EXPECT_EQ(during.size(), 2u) << "the new file and one backup";

    IgcSmartPointerConst<IgcException> const e = TrySave(image.get(), &second);
    ASSERT_TRUE(e);
    EXPECT_EQ(CauseOf(const_cast<IgcException*>(e.get())), "Cannot save: save already in progress");
    EXPECT_EQ(names(), during);

    first.release();
    ASSERT_TRUE(first.waitDone());
    EXPECT_FALSE(first.exception());
    EXPECT_EQ(second.dones(), 0);
    EXPECT_EQ(names(), std::set<std::string>{"photo.bmp"});
    EXPECT_EQ(ToolPpm("bmptopnm", path("photo.bmp")), Picture(dim));
}

std::atomic<int> RaceRefusals{0};

TEST_F(ImfFileSaveTest, TwoThreadsSavingOneImageRunOneSave)
{
    // The free-space question sits between the in-progress mark and the
    // start of the save: it holds the save that got there until the other
    // thread has come back, however late the scheduler runs it (bounded, so
    // a save that never refuses fails the test instead of hanging it).
    ImfAnchor_File::Test_DiskFreeSpace([](IgcFilePath const&) {
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RaceRefusals.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 4294967295u;
    });
    IgcXY const dim(64, 48);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        RaceRefusals.store(0);
        std::string const name = "race" + std::to_string(round) + ".bmp";
        makeBmp(name, dim);
        ImfImage::Ptr const image = ImfFile::FindCreateImage(path(name).c_str());
        SaveWatch watches[2];
        std::atomic<int> ready{0};
        bool refused[2] = {false, false};
        auto run = [&](int k) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            if (IgcSmartPointerConst<IgcException> const e = TrySave(image.get(), &watches[k])) {
                EXPECT_EQ(CauseOf(const_cast<IgcException*>(e.get())), "Cannot save: save already in progress");
                refused[k] = true;
                RaceRefusals.fetch_add(1);
            }
        };
        std::thread t1(run, 0), t2(run, 1);
        t1.join();
        t2.join();
        ASSERT_NE(refused[0], refused[1]) << "exactly one save refused";
        SaveWatch& ran = watches[refused[0] ? 1 : 0];
        ASSERT_TRUE(ran.waitDone());
        EXPECT_FALSE(ran.exception());
        EXPECT_EQ(watches[0].dones() + watches[1].dones(), 1);
        EXPECT_EQ(names().count(name), 1u);
        std::filesystem::remove(path(name));
    }
}

TEST_F(ImfFileSaveTest, EstimatesCountBytesPerPixelAndTheFormatFactors)
{
    // The formula, written out: width x height x whole bytes per pixel / 1024,
    // x 1.3333 with a half-scale level, x 0.2 for a JPEG file.
    IgcXY const big(1000, 1000);
    makeBmp("e.bmp", IgcXY(8, 8));
    IgcFfTestKit::ImageMagick(path("e.bmp") + " -quality 90 JPEG:" + path("e.jpg"));
    IgcSmartPointer<IgcFileRaw> bmpRaw = ImfTestOpenRead(path("e.bmp"));
    IgcSmartPointer<IgcFileRaw> jpgRaw = ImfTestOpenRead(path("e.jpg"));
    ImfFile::Ptr const bmp = ImfFile::Open(bmpRaw);
    ImfFile::Ptr const jpg = ImfFile::Open(jpgRaw);
    // A file of a 1-bit type (the readers here widen theirs to 8 bits).
    class OneBitFile : public ImfFile {
    public:
        OneBitFile() : ImfFile(IgcFilePath("/nowhere/one.bit"), false) {}
        IgcSmartPointer<IgcBag> props_() override { return IgcBag::Create(nullptr); }
        IrsPixelType pixelType_() const override { return IrsPixelType(Irs::Index1); }
        IgcRect rect_(double) const override { return IgcRect(IgcXY(0, 0), IgcXY(8, 8)); }
        void setWriteable_() override {}
        void tileWrite_(ImfTile&) override {}
    };
    ImfFile::Ptr const bit(new OneBitFile);
    ASSERT_TRUE(dynamic_cast<ImfFileJpeg*>(jpg.get()));

    // A JPEG file that also answers for half scale.
    class MultiResJpeg : public ImfFileJpeg {
    public:
        using ImfFileJpeg::ImfFileJpeg;
        bool hasScale_(double scale) const override { return scale == 1.0 || scale == 0.5; }
    };
    IgcSmartPointer<IgcFileRaw> jpgRaw2 = ImfTestOpenRead(path("e.jpg"));
    ImfFile::Ptr const multi(new MultiResJpeg(jpgRaw2.get(), nullptr, false));

    EXPECT_EQ(ImfAnchor_File::SaveEstimateKB(*bmp, big), 2929.6875);
    EXPECT_EQ(ImfAnchor_File::SaveEstimateKB(*jpg, big), 585.9375);
    EXPECT_DOUBLE_EQ(ImfAnchor_File::SaveEstimateKB(*multi, big), 585.9375 * 1.3333);
    EXPECT_EQ(ImfAnchor_File::SaveEstimateKB(*bit, big), 1000.0 * 1000.0 / 1024.0);
}

TEST_F(ImfFileSaveTest, FreeSpaceEqualToTheEstimatePassesAndOneKilobyteLessIsRefused)
{
    // 512 x 512 x 3 bytes: exactly 768 KiB.
    IgcXY const dim(512, 512);
    std::string const original = makeBmp("d.bmp", dim);
    static std::atomic<unsigned> free{0};
    ImfAnchor_File::Test_DiskFreeSpace([](IgcFilePath const&) { return free.load(); });

    free = 767;
    ImfImage::Ptr const image = ImfFile::FindCreateImage(path("d.bmp").c_str());
    IgcSmartPointerConst<IgcException> const e = TrySave(image.get(), nullptr);
    ASSERT_TRUE(e);
    EXPECT_TRUE(dynamic_cast<ImfFileEx_InsufficientDisk const*>(e->cause().get()));
    EXPECT_EQ(CauseOf(const_cast<IgcException*>(e.get())), "Insufficient disk space for file");
    EXPECT_EQ(names(), std::set<std::string>{"d.bmp"});
    EXPECT_EQ(ReadAll(path("d.bmp")), original);

    free = 768;
    SaveWatch w;
    ASSERT_FALSE(TrySave(image.get(), &w));
    ASSERT_TRUE(w.waitDone());
    EXPECT_FALSE(w.exception());
}

// The fixed clock of the backup-name tests: 42.7 s after the engine's start.
long long const Start = 1'000'000'000'000'000'000LL;
long long FixedClock() { return Start + 42'700'000'000LL; }

std::vector<std::string>& Tried()
{
    static std::vector<std::string> v;
    return v;
}

TEST_F(ImfFileSaveTest, TheBackupIsNamedFromTheSecondsAndATakenNameIsNeverReplaced)
{
    IgcTimer::ProgStartTime_.store(Start);
    ImfAnchor_File::Test_Clock(FixedClock);
    ImfAnchor_File::Test_BackupRenameHook([](IgcFilePath const& to) { Tried().push_back(to.path()); });
    IgcXY const dim(40, 30);
    makeBmp("photo.bmp", dim);
    ImfImage::Ptr const image = ImfFile::FindCreateImage(path("photo.bmp").c_str());

    {
        SaveWatch w;
        Tried().clear();
        ASSERT_FALSE(TrySave(image.get(), &w));
        ASSERT_TRUE(w.waitDone());
        EXPECT_FALSE(w.exception());
        EXPECT_EQ(Tried(), std::vector<std::string>{path("photo.bmp-42d")});
    }
    // The name taken by another file: the next number is 1000 plus the
    // 700 million nanoseconds, and the other file keeps its bytes.
    WriteAll(path("photo.bmp-42d"), "precious");
    {
        SaveWatch w;
        Tried().clear();
        ASSERT_FALSE(TrySave(image.get(), &w));
        ASSERT_TRUE(w.waitDone());
        EXPECT_FALSE(w.exception());
        EXPECT_EQ(Tried(), (std::vector<std::string>{path("photo.bmp-42d"), path("photo.bmp-700001000d")}));
    }
    EXPECT_EQ(ReadAll(path("photo.bmp-42d")), "precious");
    EXPECT_EQ(names(), (std::set<std::string>{"photo.bmp", "photo.bmp-42d"}));
    EXPECT_EQ(ToolPpm("bmptopnm", path("photo.bmp")), Picture(dim));
}

TEST_F(ImfFileSaveTest, WhenEveryNameIsTakenTheRenameIsTried101TimesAndTheSaveFails)
{
    IgcTimer::ProgStartTime_.store(Start);
    ImfAnchor_File::Test_Clock(FixedClock);
    ImfAnchor_File::Test_BackupRenameHook([](IgcFilePath const& to) { Tried().push_back(to.path()); });
    std::string const original = makeBmp("photo.bmp", IgcXY(40, 30));
    // The numbers of the 100 tries, written independently: 42, then
    // 1000, 990, ... 20, each plus 700000000.
    std::vector<std::string> expected{path("photo.bmp-42d")};
    for (unsigned n = 100; n >= 2; --n)
        expected.push_back(path("photo.bmp-" + std::to_string(n * 10 + 700000000u) + "d"));
    for (std::string const& p : expected)
        WriteAll(p, "precious");
    expected.push_back(expected.back());

    ImfImage::Ptr const image = ImfFile::FindCreateImage(path("photo.bmp").c_str());
    ImfNode* const before = image->node().get();
    Tried().clear();
    IgcSmartPointerConst<IgcException> const e = TrySave(image.get(), nullptr);
    ASSERT_TRUE(e);
    EXPECT_TRUE(dynamic_cast<IgcIoEx_RenameFailure const*>(e->cause().get())) << CauseOf(const_cast<IgcException*>(e.get()));
    EXPECT_EQ(Tried(), expected);
    EXPECT_EQ(ReadAll(path("photo.bmp")), original);
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        EXPECT_EQ(ReadAll(expected[i]), "precious");
    EXPECT_EQ(names().size(), 101u);
    EXPECT_EQ(image->node().get(), before);
}

// The EPS of the test picture, written by the engine's own writer (the
// outside tools here cannot write EPS); the saved file is checked by
// Ghostscript.
void MakeEps(std::string const& file, IgcXY dim)
{
    IgcSmartPointer<IgcBag> const bag = ImfFileStripKit::ImageBag(dim, IrsPixelType(Irs::RGB), IgcFXY(72, 72));
    bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 1));
    bag->freeze();
    ImfFile::Ptr const target = ImfFile::Create(IgcFf_Types::FF_Eps, bag.get(), IgcFilePath(file.c_str()));
    ImfFileTestKit::Save(*PictureLeaf(dim, *target), *target);
    target->close();
}

Bytes GhostscriptRgb(std::string const& file)
{
    std::string const out = file + ".gs.ppm";
    IgcFfTestKit::Tool("/usr/bin/gs",
                       "-q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=ppmraw -o " + out + " " + file);
    Bytes const rgb = IgcFfFormatKit::PillowRgb(out);
    std::filesystem::remove(out);
    return rgb;
}

TEST_F(ImfFileSaveTest, ASuccessfulSaveLeavesOneFileThatAnOutsideDecoderReads)
{
    IgcXY const dim(200, 150);
    struct Case {
        char const* name;
        bool eps;
    };
    for (Case const c : {Case{"photo.bmp", false}, Case{"photo.eps", true}}) {
        SCOPED_TRACE(c.name);
        if (c.eps)
            MakeEps(path(c.name), dim);
        else
            makeBmp(c.name, dim);
        ImfImage::Ptr const image = ImfFile::FindCreateImage(path(c.name).c_str());
        IgcSmartPointer<ImfNode> const edited = Edit(*image, dim);
        Bytes const shown = Shown(*image);
        ASSERT_NE(shown, Picture(dim));

        SaveWatch w;
        ASSERT_FALSE(TrySave(image.get(), &w));
        ASSERT_TRUE(w.waitDone());
        EXPECT_FALSE(w.exception());
        EXPECT_TRUE(w.semaphoreFirst());
        EXPECT_EQ(w.dones(), 1);
        EXPECT_EQ(names(), std::set<std::string>{c.name});
        EXPECT_EQ(c.eps ? GhostscriptRgb(path(c.name)) : ToolPpm("bmptopnm", path(c.name)), shown);

        auto* const anchor = dynamic_cast<ImfAnchor_File*>(image->node().get());
        ASSERT_NE(anchor, nullptr) << "the image shows the anchor of the new file";
        EXPECT_FALSE(anchor->saveRoot());
        EXPECT_EQ(Shown(*image), shown) << "read back from the new file";
        if (c.eps) {
            // The EPS writer takes its creator from the bag; read back, the
            // file's properties carry it.
            EXPECT_NE(ReadAll(path(c.name)).find("%%Creator: Tovrin, Inc."), std::string::npos);
            IgcSmartPointerConst<IgcBag> const bag = anchor->fileRaw()->props();
            auto const* creator =
                dynamic_cast<IgcBagItemT_<IgcString> const*>(bag->get(IGC_KEY_ID(IgcKey_EpsCreator)));
            ASSERT_NE(creator, nullptr);
            EXPECT_STREQ(creator->value.c_str(), "Tovrin, Inc.");
        }
        image->drop();
        std::filesystem::remove(path(c.name));
    }
}

// A state of its own size saved into an existing file: the new file takes
// the state's dimension, and "do alpha" follows the old file's alpha.
TEST_F(ImfFileSaveTest, TheNewBagTakesTheStatesSizeAndTheOldFilesAlpha)
{
    struct Case {
        char const* name;
        char const* magick;
        bool alpha;
    };
    Case const cases[] = {
        {"plain.tif", "-alpha off -depth 8 -compress none TIFF:", false},
        {"alpha.tif", "-alpha set -channel A -evaluate set 60% +channel -depth 8 -compress none TIFF:", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        makeBmp("src.bmp", IgcXY(30, 20));
        IgcFfTestKit::ImageMagick(path("src.bmp") + " " + c.magick + path(c.name));
        std::filesystem::remove(path("src.bmp"));
        IgcSmartPointer<IgcFileRaw> raw = ImfTestOpenRead(path(c.name));
        ImfFile::Ptr const old = ImfFile::Open(raw);
        ASSERT_EQ(IgcFf_HasAlpha_(old->props().get()), c.alpha);
        ImfAnchor_File::Ptr const anchor = ImfAnchor_File::Create(old.get());
        anchor->freeze();
        ImfTestLeafPtr const other(new ImfTestLeaf(IgcXY(50, 40), Irs::RGB));
        other->freeze();

        SaveWatch w;
        ImfAnchor_File::Ptr const made = anchor->save(other.get(), ImfTestPri(), &w);
        ASSERT_TRUE(w.waitDone());
        EXPECT_FALSE(w.exception());
        IgcSmartPointerConst<IgcBag> const bag = made->fileRaw()->props();
        EXPECT_EQ(IgcFf_Dim_(bag.get()), IgcXY(50, 40));
        EXPECT_EQ(IgcFf_DoAlpha_(bag.get()), c.alpha);
        std::string const info = IgcFfTestKit::TiffInfo(path(c.name));
        EXPECT_NE(info.find("Image Width: 50 Image Length: 40"), std::string::npos) << info;
    }
}

// A failure while the new file is made: the format cannot be written, after
// the backup rename and after the path was opened for it.
TEST_F(ImfFileSaveTest, AFailureAtCreationPutsTheUsersFileBack)
{
    IgcXY const dim(40, 30);
    makeBmp("src.bmp", dim);
    IgcFfTestKit::ImageMagick(path("src.bmp") + " -depth 8 PCX:" + path("photo.pcx"));
    std::filesystem::remove(path("src.bmp"));
    std::string const original = ReadAll(path("photo.pcx"));
    ImfImage::Ptr const image = ImfFile::FindCreateImage(path("photo.pcx").c_str());
    IgcSmartPointer<ImfNode> const edited = Edit(*image, dim);
    Bytes const shown = Shown(*image);

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        SaveWatch w;
        IgcSmartPointerConst<IgcException> const e = TrySave(image.get(), &w);
        ASSERT_TRUE(e);
        EXPECT_TRUE(dynamic_cast<ImfFileEx_UnsupportedFormat const*>(e->cause().get()))
            << CauseOf(const_cast<IgcException*>(e.get()));
        EXPECT_EQ(names(), std::set<std::string>{"photo.pcx"});
        EXPECT_EQ(ReadAll(path("photo.pcx")), original);
        EXPECT_EQ(image->node().get(), edited.get());
        EXPECT_EQ(Shown(*image), shown);
        EXPECT_EQ(w.dones(), 0);
    }
    EXPECT_EQ(ToolPpm("pcxtoppm", path("photo.pcx")), Picture(dim));
}

// Failures that end the save in saveDone: a cancel, and a write failing.
TEST_F(ImfFileSaveTest, AFailureAtTheEndPutsTheUsersFileAndTheImageBack)
{
    IgcXY const dim(300, 260);
    std::string const original = makeBmp("photo.bmp", dim);
    ImfImage::Ptr const image = ImfFile::FindCreateImage(path("photo.bmp").c_str());
    IgcSmartPointer<ImfNode> const edited = Edit(*image, dim);
    Bytes const shown = Shown(*image);

    {
        SaveWatch w;
        w.cancelAtFirstProgress();
        ASSERT_FALSE(TrySave(image.get(), &w));
        ASSERT_TRUE(w.waitDone());
        ASSERT_TRUE(w.exception());
        EXPECT_STREQ(w.exception()->what(), "Save cancelled.");
        EXPECT_EQ(w.cancelled().get(), edited->state().get());
        EXPECT_EQ(w.dones(), 1);
    }
    EXPECT_EQ(names(), std::set<std::string>{"photo.bmp"});
    EXPECT_EQ(ReadAll(path("photo.bmp")), original);
    EXPECT_EQ(image->node().get(), edited.get());
    EXPECT_EQ(Shown(*image), shown);

    {
        // The first tile's writes pass, a later one fails.
        IgcFileRaw::TotalWriteBytes(0);
        IgcFileRaw::MaxWriteBytes(20000);
        IgcFileRaw::MaxWriteFailure(true);
        SaveWatch w;
        ASSERT_FALSE(TrySave(image.get(), &w));
        ASSERT_TRUE(w.waitDone());
        IgcFileRaw::MaxWriteFailure(false);
        ASSERT_TRUE(w.exception());
    }
    EXPECT_EQ(names(), std::set<std::string>{"photo.bmp"});
    EXPECT_EQ(ReadAll(path("photo.bmp")), original);
    EXPECT_EQ(image->node().get(), edited.get());
    EXPECT_EQ(Shown(*image), shown);

    // Saveable again, with the edit.
    SaveWatch w;
    ASSERT_FALSE(TrySave(image.get(), &w));
    ASSERT_TRUE(w.waitDone());
    EXPECT_FALSE(w.exception());
    EXPECT_EQ(names(), std::set<std::string>{"photo.bmp"});
    EXPECT_EQ(ToolPpm("bmptopnm", path("photo.bmp")), shown);
}

// The image let go of while its save runs: nothing is left to finish the
// save, and the user's file returns to its path.
TEST_F(ImfFileSaveTest, AnImageDroppedDuringItsSaveGivesTheUsersFileBack)
{
    // Holds the save in its first progress notice; keeps no reference.
    struct Holder : IgcReceiver {
        void receive(IgcMessage const& msg) override
        {
            if (dynamic_cast<ImfMsg_SaveProgress const*>(&msg) == nullptr)
                return;
            busy.fetch_add(1);
            entered.post();
            go.wait();
            busy.fetch_sub(1);
        }
        IgcSemaphore entered{0}, go{0};
        std::atomic<int> busy{0};
    };
    // It stays attached: a detach would wait for the delivery it holds. So
    // it outlives the image and anything the image's last tiles still send.
    static Holder holder;
    IgcXY const dim(1200, 1000);
    std::string const original = makeBmp("photo.bmp", dim);
    ImfImage::Ptr image = ImfFile::FindCreateImage(path("photo.bmp").c_str());
    // Both file objects outlive their anchors here: a tile still running
    // on a worker reads its anchor's file through an uncounted pointer.
    ImfFile::Ptr const oldFile = dynamic_cast<ImfAnchor_File&>(*image->node()).file();
    ASSERT_FALSE(TrySave(image.get(), &holder));
    ASSERT_TRUE(holder.entered.wait(60000));
    ImfFile::Ptr const newFile = dynamic_cast<ImfAnchor_File&>(*image->node()).file();
    EXPECT_EQ(names().size(), 2u);
    // The drop detaches the image from the node, which may wait for the
    // delivery the holder keeps: it is let go from another thread once the
    // drop sleeps waiting for it, or has returned. Later notices, if any, go
    // by without holding.
    int const slept = IgcSleepWatch::Sleeps();
    std::atomic<bool> dropped{false};
    std::thread release([&] {
        auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (IgcSleepWatch::Sleeps() <= slept && !dropped.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        for (int i = 0; i < 101; ++i)
            holder.go.post();
    });
    IgcSleepWatch::Watch();
    image->drop();
    image = nullptr;
    dropped.store(true);
    IgcSleepWatch::Unwatch();
    release.join();
    bool back = false;
    for (int i = 0; i < 2000 && !back; ++i) {
        ImfTestPurgeAll();
        back = names() == std::set<std::string>{"photo.bmp"} && ReadAll(path("photo.bmp")) == original;
        if (!back)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(back) << "the user's bytes at their path, nothing else";
    while (holder.busy.load() != 0)
        std::this_thread::yield();
}

// As above, with nothing outside holding the file objects: the tiles still
// running on workers when the image goes hold their files themselves. A
// few rounds, each its own file, to meet a tile in the middle of its read.
TEST_F(ImfFileSaveTest, AnImageDroppedDuringItsSaveNeedsNoOutsideHoldOnItsFiles)
{
    struct Holder : IgcReceiver {
        void receive(IgcMessage const& msg) override
        {
            if (dynamic_cast<ImfMsg_SaveProgress const*>(&msg) == nullptr)
                return;
            busy.fetch_add(1);
            entered.post();
            go.wait();
            busy.fetch_sub(1);
        }
        IgcSemaphore entered{0}, go{0};
        std::atomic<int> busy{0};
    };
    IgcXY const dim(1200, 1000);
    // Each holder stays attached, as above, and outlives its image.
    static Holder holders[3];
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Holder& holder = holders[round];
        std::string const name = "drop" + std::to_string(round) + ".bmp";
        std::string const original = makeBmp(name, dim);
        ImfImage::Ptr image = ImfFile::FindCreateImage(path(name).c_str());
        ASSERT_FALSE(TrySave(image.get(), &holder));
        ASSERT_TRUE(holder.entered.wait(60000));
        // Let go once the drop sleeps waiting for it, or has returned.
        int const slept = IgcSleepWatch::Sleeps();
        std::atomic<bool> dropped{false};
        std::thread release([&] {
            auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (IgcSleepWatch::Sleeps() <= slept && !dropped.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            for (int i = 0; i < 101; ++i)
                holder.go.post();
        });
        IgcSleepWatch::Watch();
        image->drop();
        image = nullptr;
        dropped.store(true);
        IgcSleepWatch::Unwatch();
        release.join();
        bool back = false;
        for (int i = 0; i < 2000 && !back; ++i) {
            ImfTestPurgeAll();
            std::set<std::string> const now = names();
            back = now.count(name) == 1 && ReadAll(path(name)) == original &&
                   std::none_of(now.begin(), now.end(), [&](std::string const& n) {
                       return n != name && n.rfind(name, 0) == 0;
                   });
            if (!back)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(back) << "the user's bytes at their path, no backup left";
        while (holder.busy.load() != 0)
            std::this_thread::yield();
    }
}

// A DCS set: the main file and its four plates move, come back and go
// together. A plate whose backup name is taken sends the set back, and the
// next number is tried for the whole set.
TEST_F(ImfFileSaveTest, ADcsSetIsBackedUpRestoredAndRemovedWhole)
{
    IgcTimer::ProgStartTime_.store(Start);
    ImfAnchor_File::Test_Clock(FixedClock);
    ImfAnchor_File::Test_BackupRenameHook([](IgcFilePath const& to) { Tried().push_back(to.path()); });
    IgcXY const dim(60, 40);
    {
        IgcSmartPointer<IgcBag> const bag = ImfFileStripKit::ImageBag(dim, IrsPixelType(Irs::CMYK), IgcFXY(72, 72));
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 1));
        bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsIsDcs), true));
        bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(1)));
        bag->freeze();
        ImfFile::Ptr const target = ImfFile::Create(IgcFf_Types::FF_Eps, bag.get(), IgcFilePath(path("photo.eps").c_str()));
        ImfFileTestKit::Save(*PictureLeaf(dim, *target), *target);
        target->close();
    }
    std::set<std::string> const set{"photo.eps", "photo.c", "photo.m", "photo.y", "photo.k"};
    ASSERT_EQ(names(), set);
    std::map<std::string, std::string> original;
    for (std::string const& n : set)
        original[n] = ReadAll(path(n));
    WriteAll(path("photo.eps-42d.m"), "precious");
    std::set<std::string> withPrecious = set;
    withPrecious.insert("photo.eps-42d.m");

    ImfImage::Ptr const image = ImfFile::FindCreateImage(path("photo.eps").c_str());
    IgcSmartPointer<ImfNode> const before = image->node();
    Bytes const shown = Shown(*image);
    {
        SaveWatch w;
        w.cancelAtFirstProgress();
        Tried().clear();
        ASSERT_FALSE(TrySave(image.get(), &w));
        ASSERT_TRUE(w.waitDone());
        ASSERT_TRUE(w.exception());
        EXPECT_EQ(Tried(), (std::vector<std::string>{path("photo.eps-42d"), path("photo.eps-700001000d")}));
    }
    EXPECT_EQ(names(), withPrecious);
    for (std::string const& n : set)
        EXPECT_EQ(ReadAll(path(n)), original[n]) << n;
    EXPECT_EQ(ReadAll(path("photo.eps-42d.m")), "precious");
    EXPECT_EQ(image->node(), before);

    SaveWatch w;
    ASSERT_FALSE(TrySave(image.get(), &w));
    ASSERT_TRUE(w.waitDone());
    EXPECT_FALSE(w.exception());
    EXPECT_EQ(names(), withPrecious) << "the new set, no backup";
    EXPECT_EQ(ReadAll(path("photo.eps-42d.m")), "precious");
    EXPECT_NE(ReadAll(path("photo.eps")).find("%%Creator: Tovrin, Inc."), std::string::npos);
    EXPECT_EQ(Shown(*image), shown);
}

// A save into a new file the caller made: it starts without complaint and
// reports through the notice; a failure there returns the image to its node
// and leaves the target, which is not the user's file, where it is.
TEST_F(ImfFileSaveTest, SaveAsFromWritesTheNewFileAndReportsThroughTheNotice)
{
    IgcXY const dim(120, 90);
    makeBmp("photo.bmp", dim);
    std::string const original = ReadAll(path("photo.bmp"));
    ImfImage::Ptr const image = ImfFile::FindCreateImage(path("photo.bmp").c_str());
    IgcSmartPointer<ImfNode> const edited = Edit(*image, dim);
    Bytes const shown = Shown(*image);
    for (bool const fail : {true, false}) {
        SCOPED_TRACE(fail ? "a write fails" : "success");
        IgcSmartPointer<IgcBag> const bag = CreateBag(dim, IrsPixelType(Irs::RGB));
        bag->freeze();
        ImfFile::Ptr const target = ImfFile::Create(IgcFf_Types::FF_Bmp, bag.get(), IgcFilePath(path("copy.bmp").c_str()));
        if (fail) {
            IgcFileRaw::TotalWriteBytes(0);
            IgcFileRaw::MaxWriteBytes(0);
            IgcFileRaw::MaxWriteFailure(true);
        }
        SaveWatch w;
        target->saveAsFrom(image.get(), ImfTestPri(), &w);
        ASSERT_TRUE(w.waitDone());
        IgcFileRaw::MaxWriteFailure(false);
        EXPECT_EQ(bool(w.exception()), fail);
        EXPECT_EQ(ReadAll(path("photo.bmp")), original);
        if (fail) {
            EXPECT_EQ(image->node(), edited);
        } else {
            EXPECT_EQ(image->node()->anchor()->imageName(), path("copy.bmp"));
            EXPECT_EQ(ToolPpm("bmptopnm", path("copy.bmp")), shown);
        }
        EXPECT_EQ(Shown(*image), shown);
    }
}

// A DCS save-as over a set that is there, cancelled while it runs: the
// cancel is told, and the old set stays byte for byte with nothing left
// beside it, the plate names that were free free again.
TEST_F(ImfFileSaveTest, ACancelledDcsSaveAsOverASetLeavesItWhole)
{
    IgcXY const dim(60, 40);
    makeBmp("photo.bmp", dim);
    for (char const* n : {"set.eps", "set.k"})
        WriteAll(path(n), std::string("the user's ") + n);
    std::set<std::string> const before = names();
    ImfImage::Ptr const image = ImfFile::FindCreateImage(path("photo.bmp").c_str());
    IgcSmartPointer<IgcBag> const bag = ImfFileStripKit::ImageBag(dim, IrsPixelType(Irs::CMYK), IgcFXY(72, 72));
    bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 1));
    bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsIsDcs), true));
    bag->freeze();
    ImfFile::Ptr const target = ImfFile::Create(IgcFf_Types::FF_Eps, bag.get(), IgcFilePath(path("set.eps").c_str()));
    SaveWatch w;
    w.cancelAtFirstProgress();
    target->saveAsFrom(image.get(), ImfTestPri(), &w);
    ASSERT_TRUE(w.waitDone());
    EXPECT_NE(nullptr, dynamic_cast<ImfEx_SaveCancelled const*>(w.exception().get()));
    EXPECT_EQ(before, names());
    for (char const* n : {"set.eps", "set.k"})
        EXPECT_EQ(std::string("the user's ") + n, ReadAll(path(n))) << n;
}

// ---- the end of a save, over files of the test's own

// A file that counts what the end of a save does to it, and throws where
// told.
class EndFile : public ImfFile {
public:
    explicit EndFile(char const* path) : ImfFile(IgcFilePath(path), false)
    {
        bag_ = IgcBag::Create(nullptr);
        bag_->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(8, 8)));
        bag_->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    }
    IgcSmartPointer<IgcBag> props_() override { return bag_; }
    IrsPixelType pixelType_() const override { return IrsPixelType(Irs::RGB); }
    IgcRect rect_(double scale) const override { return ScaledRect(IgcRect(IgcXY(0, 0), IgcXY(8, 8)), scale); }
    void setWriteable_() override {}
    void tileWrite_(ImfTile&) override {}
    void writeFinalize_() override
    {
        ++finalizes;
        if (finalizeThrows)
            IgcThrow(new IgcEx_LogicError("finalize", IGC_WHERE));
    }
    void close_() override
    {
        ++closes;
        if (closeThrows)
            IgcThrow(new IgcEx_LogicError("close", IGC_WHERE));
    }
    void deleteFile_() override
    {
        ++deletes;
        if (deleteThrows)
            IgcThrow(new IgcEx_LogicError("delete", IGC_WHERE));
    }

    IgcSmartPointer<IgcBag> bag_;
    int finalizes = 0, closes = 0, deletes = 0;
    bool finalizeThrows = false, closeThrows = false, deleteThrows = false;
};

// Hears the ends only.
class EndWatch : public IgcReceiver {
public:
    void receive(IgcMessage const& msg) override
    {
        if (auto const* d = dynamic_cast<ImfMsg_SaveDone const*>(&msg)) {
            ++dones;
            ex = d->exception();
        }
    }
    int dones = 0;
    IgcSmartPointer<IgcException> ex;
};

TEST(ImfFileSaveEnd, EveryEndPostsTheSemaphoreOnceAndSendsOneNotice)
{
    ImfFileTestModule m;
    struct Case {
        char const* what;
        bool finalizeThrows, replacedCloseThrows, replacedDeleteThrows;
        char const* failure;  // the notice's exception, "" for none
        int finalizes, madeCloses, replacedCloses, replacedDeletes;
    };
    Case const cases[] = {
        {"success", false, false, false, "", 1, 1, 1, 1},
        {"closing the backup fails", false, true, false, "", 1, 1, 1, 1},
        {"deleting the backup fails", false, false, true, "", 1, 1, 1, 1},
        {"finishing the file fails", true, false, false, "Internal Logic Error: finalize", 1, 0, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcException::Flush();
        IgcSmartPointer<EndFile> const made = new EndFile("/nowhere/new.img");
        IgcSmartPointer<EndFile> const replaced = new EndFile("/nowhere/new.img-42d");
        made->finalizeThrows = c.finalizeThrows;
        replaced->closeThrows = c.replacedCloseThrows;
        replaced->deleteThrows = c.replacedDeleteThrows;
        ImfAnchor_File::Ptr const a = ImfAnchor_File::CreateSave(made.get(), replaced.get());
        a->freeze();
        EndWatch w;
        a->attachReceiver(&w);
        ImfTestLeafPtr const source(new ImfTestLeaf(IgcXY(8, 8), Irs::RGB));
        source->freeze();
        a->saveBegin_(nullptr, source);
        a->saveDone();
        a->detachAndAwait(&w);
        a->test_saveWait();

        EXPECT_EQ(w.dones, 1);
        EXPECT_EQ(w.ex ? std::string(w.ex->what()) : std::string(), c.failure);
        EXPECT_EQ(made->finalizes, c.finalizes);
        EXPECT_EQ(made->closes, c.madeCloses);
        EXPECT_EQ(replaced->closes, c.replacedCloses);
        EXPECT_EQ(replaced->deletes, c.replacedDeletes);
        EXPECT_EQ(a->replacedFileRaw() == nullptr, *c.failure == 0) << "a backup that went is let go";
        EXPECT_EQ(bool(a->exception()), *c.failure != 0) << "the anchor's state carries the failure";
        IgcException::Flush();
        IgcException::FlushWarnings();
    }
}

TEST(ImfFileSaveEnd, AnUnheardFailureIsPostedAndACancelIsOnlyAWarning)
{
    ImfFileTestModule m;
    struct Case {
        char const* what;
        IgcException* ex;
        bool warning, failure;
    };
    Case const cases[] = {
        {"success", nullptr, false, false},
        {"cancelled", new ImfEx_SaveCancelled(IGC_WHERE), true, false},
        {"failed", new IgcEx_LogicError("write", IGC_WHERE), false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcSmartPointer<IgcException> const ex(c.ex);
        IgcException::Flush();
        IgcException::FlushWarnings();
        IgcSmartPointer<EndFile> const made = new EndFile("/nowhere/as.img");
        ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(made.get());
        a->freeze();
        a->saveDone(ex);
        a->test_saveWait();
        IgcSmartPointerConst<IgcException> const warned = IgcException::PollWarnings();
        IgcSmartPointerConst<IgcException> const failed = IgcException::Poll();
        EXPECT_EQ(bool(warned), c.warning);
        EXPECT_EQ(bool(failed), c.failure);
        if (warned) {
            EXPECT_STREQ(const_cast<IgcException*>(warned.get())->what(), "Save cancelled.");
        }
        EXPECT_FALSE(IgcException::PollWarnings());
        EXPECT_FALSE(IgcException::Poll());
    }
}

}  // namespace
