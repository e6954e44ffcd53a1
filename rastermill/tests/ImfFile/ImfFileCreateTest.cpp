// ImfFile::Create: the formats refused after the path was opened, a file of
// each format written through the created object and read back by its own
// reader and another tool, an existing file replaced, and a path the
// registry holds for another object refused.

#include "ImfFileStripKit.h"
#include "ImfFileTestKit.h"

#include "Igc/IgcKey.h"
#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImage.h"
#include "ImfFile/ImfFileBmp.h"
#include "ImfFile/ImfFileEps.h"
#include "ImfFile/ImfFileGif.h"
#include "ImfFile/ImfFileJpeg.h"
#include "ImfFile/ImfFilePsd.h"
#include "ImfFile/ImfFileTiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ImfFileTestKit;
using IgcFfTestKit::ReadAll;
using IgcFfTestKit::WriteAll;
using Fmt = IgcFf_Types::Format;

class ImfFileCreateTest : public IgcFfScratch {
protected:
    IgcFilePath at(std::string const& name) { return IgcFilePath(path(name).c_str()); }
    ImfFileTestModule m;
};

// What one format needs: the pixel type it writes the picture in, extra
// keys, its own reader and another tool's 8-bit RGB decode.
struct FormatCase {
    Fmt format;
    char const* name;
    std::function<bool(IrsPixelType&)> adjust;
    std::function<void(IgcBag&)> extra;
    std::function<ImfFile::Ptr(IgcFileRaw*)> open;
    std::function<Bytes(std::string const&)> decode;
    // The tool's decode is the picture itself (else our reader's decode).
    bool lossless;
};

std::vector<FormatCase> Formats()
{
    auto noExtra = [](IgcBag&) {};
    return {
        {IgcFf_Types::FF_Bmp, "c.bmp", ImfFileBmp::AdjustPixelType, noExtra,
         [](IgcFileRaw* f) { return ImfFile::Ptr(ImfFileBmp::Open(f)); },
         [](std::string const& p) { return ToolPpm("bmptopnm", p); }, true},
        {IgcFf_Types::FF_Eps, "c.eps", ImfFileEps::AdjustPixelType,
         [](IgcBag& b) { b.set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 1)); },
         [](IgcFileRaw* f) { return ImfFile::Ptr(ImfFileEps::Open(f)); },
         [](std::string const& p) {
             std::string const out = p + ".gs.ppm";
             IgcFfTestKit::Tool("/usr/bin/gs", "-q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=ppmraw -o " + out +
                                                   " " + p);
             return IgcFfFormatKit::PillowRgb(out);
         },
         true},
        {IgcFf_Types::FF_Gif, "c.gif", ImfFileGif::AdjustPixelType, noExtra,
         [](IgcFileRaw* f) { return ImfFile::Ptr(ImfFileGif::Open(f)); },
         [](std::string const& p) { return ToolPpm("giftopnm", p); }, true},
        {IgcFf_Types::FF_Jpeg, "c.jpg", ImfFileJpeg::AdjustPixelType, noExtra,
         [](IgcFileRaw* f) { return ImfFile::Ptr(ImfFileJpeg::Open(f)); },
         // The engine's chroma expansion is the plain one.
         [](std::string const& p) { return ToolPpm("djpeg -dct int -nosmooth -ppm", p); }, false},
        {IgcFf_Types::FF_Psd, "c.psd", ImfFilePsd::AdjustPixelType, noExtra,
         [](IgcFileRaw* f) { return ImfFile::Ptr(ImfFilePsd::Open(f)); },
         [](std::string const& p) { return IgcFfFormatKit::MagickRgb("PSD:" + p + "[0]"); }, true},
        {IgcFf_Types::FF_Tiff, "c.tif", ImfFileTiff::AdjustPixelType, noExtra,
         [](IgcFileRaw* f) { return ImfFile::Ptr(ImfFileTiff::Open(f)); },
         [](std::string const& p) { return IgcFfFormatKit::PillowRgb(p); }, true},
    };
}

IgcSmartPointer<IgcBag> BagFor(FormatCase const& c, IgcXY dim)
{
    IrsPixelType type(Irs::RGB);
    c.adjust(type);
    IgcSmartPointer<IgcBag> const b = ImfFileStripKit::ImageBag(dim, type, IgcFXY(72, 72));
    c.extra(*b);
    b->freeze();
    return b;
}

// An open file of the test's that reports what is done to it: opened once
// through its spec, made writeable (with the registry's lock held or not),
// written. Its reading user lets go of it when it is made writeable, as a
// reader that closes does.
struct Watch {
    int opens = 0;
    std::vector<std::string> events;
    bool lockHeld = false;
    IgcSmartPointer<IgcFileRaw> reader;
};

class WatchFile : public IgcFileRaw_Path {
public:
    WatchFile(IgcFileSpec const* spec, IgcIo::FileAttr attr, Watch& w) : IgcFileRaw_Path(spec, attr), w_(w) {}
    void setWriteable_() override
    {
        w_.events.push_back("setWriteable");
        w_.lockHeld = IgcFileRaw::RegistryLock().heldBySelf();
        w_.reader = nullptr;
        IgcFileRaw_Path::setWriteable_();
    }
    void write_(void const* data, int size, unsigned offset) override
    {
        w_.events.push_back("write");
        IgcFileRaw_Path::write_(data, size, offset);
    }

private:
    Watch& w_;
};

class WatchSpec : public IgcFileSpec_Path {
public:
    WatchSpec(IgcFilePath const& p, Watch& w) : IgcFileSpec_Path(p), w_(w) {}
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr attr) const override
    {
        ++w_.opens;
        return IgcSmartPointer<IgcFileRaw>(new WatchFile(this, attr, w_));
    }

private:
    Watch& w_;
};

}  // namespace

// Refused after the path was opened: the file there stays as it was, and
// nothing made beside it stays.
TEST_F(ImfFileCreateTest, FormatsItDoesNotMakeAreRefusedAndTheFileThereKept)
{
    for (int f : {12, 11, 14, 8, 0, 17, 2, 99}) {
        SCOPED_TRACE(f);
        std::string const p = path("old.bin");
        WriteAll(p, "old contents");
        IgcSmartPointer<IgcBag> const bag = CreateBag(IgcXY(4, 4), IrsPixelType(Irs::RGB));
        EXPECT_EQ(ImfTestRaises<ImfFileEx_UnsupportedFormat>([&] { ImfFile::Create(Fmt(f), bag.get(), at("old.bin")); }),
                  "File " + p + " is unsupported file format");
        EXPECT_EQ(ReadAll(p), "old contents");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("")), {}), 1);
    }
}

TEST_F(ImfFileCreateTest, EachFormatItMakesIsWrittenAndReadBack)
{
    IgcXY const dim(37, 20);
    Bytes const picture = Picture(dim);
    for (FormatCase const& c : Formats()) {
        SCOPED_TRACE(c.name);
        std::string const p = path(c.name);
        {
            ImfFile::Ptr const f = ImfFile::Create(c.format, BagFor(c, dim).get(), at(c.name));
            ASSERT_TRUE(f);
            EXPECT_EQ(f->fileName(), p);
            Save(*PictureLeaf(dim, *f), *f);
        }
        Bytes const tool = c.decode(p);
        ImfFile::Ptr const back = c.open(ImfTestOpenRead(p).get());
        ImfTestFileState::Ptr const state = ImfTestFileState::Create(back.get());
        Bytes const ours = ImfFileTestKit::ReadAll(*state, dim);
        EXPECT_EQ(ours, tool);
        if (c.lossless) {
            EXPECT_EQ(tool, picture);
        }
    }
}

// A small file and one large enough to be emptied while the save's first
// writes wait.
TEST_F(ImfFileCreateTest, AnExistingFileIsEmptiedAndAMissingOneCreated)
{
    IgcXY const dim(37, 20);
    for (FormatCase const& c : {Formats()[2], Formats()[5]}) {
        for (size_t old : {size_t(20000), size_t(3) << 20}) {
            SCOPED_TRACE(std::string(c.name) + " over " + std::to_string(old) + " bytes");
            std::string const over = std::string("over-") + c.name, fresh = std::string("fresh-") + c.name;
            WriteAll(path(over), std::string(old, 'x'));
            for (std::string const& name : {over, fresh}) {
                ImfFile::Ptr const f = ImfFile::Create(c.format, BagFor(c, dim).get(), at(name));
                Save(*PictureLeaf(dim, *f), *f);
            }
            EXPECT_EQ(ReadAll(path(over)), ReadAll(path(fresh)));
            EXPECT_EQ(c.decode(path(over)), Picture(dim));
        }
    }
}

// A path the registry holds for another object would come back unemptied,
// under its reader: refused as a save-as refuses it, the file untouched.
TEST_F(ImfFileCreateTest, APathHeldByAnotherObjectIsRefusedUntouched)
{
    IgcXY const dim(37, 20);
    FormatCase const bmp = Formats()[0];
    std::string const old(5000, 'o');
    WriteAll(path("held.bmp"), old);
    Watch w;
    IgcSmartPointerConst<IgcFileSpec> const spec(new WatchSpec(at("held.bmp"), w));
    w.reader = IgcFileRaw::FindCreate(spec.get(), IgcIo::ReadOnly);
    IgcFileRaw const* const held = w.reader.get();
    ASSERT_FALSE(held->isWriteable());
    EXPECT_EQ(ImfTestRaises<IgcIoEx_WriteAccess_UseConflict_ThisApplication>(
                  [&] { ImfFile::Create(IgcFf_Types::FF_Bmp, BagFor(bmp, dim).get(), at("held.bmp")); }),
              "File is in use by another object in this application: " + path("held.bmp"));
    EXPECT_EQ(w.opens, 1);
    EXPECT_TRUE(w.events.empty());
    EXPECT_EQ(w.reader.get(), held);
    EXPECT_FALSE(held->isWriteable());
    EXPECT_EQ(ReadAll(path("held.bmp")), old);
    // Once nothing holds it, the path is emptied and written.
    w.reader = nullptr;
    {
        ImfFile::Ptr const f = ImfFile::Create(IgcFf_Types::FF_Bmp, BagFor(bmp, dim).get(), at("held.bmp"));
        Save(*PictureLeaf(dim, *f), *f);
    }
    EXPECT_EQ(ToolPpm("bmptopnm", path("held.bmp")), Picture(dim));
}

// A host's save-as never writes over a file the engine holds: every name
// of the new set (the main file, each plate of a DCS set) is compared with
// the engine's files by device and inode, so that another link or spelling
// is no way round. Refused before anything is made, the held file kept.
TEST_F(ImfFileCreateTest, ASaveAsOntoAnyNameOfAFileTheEngineHoldsIsRefusedUntouched)
{
    IgcXY const dim(37, 20);
    FormatCase const bmp = Formats()[0];
    std::string const held = path("held.bmp");
    {
        ImfFile::Ptr const f = ImfFile::Create(IgcFf_Types::FF_Bmp, BagFor(bmp, dim).get(), at("held.bmp"));
        Save(*PictureLeaf(dim, *f), *f);
    }
    std::string const bytes = ReadAll(held);
    IgcSmartPointer<ImfImage> const reader = ImfFile::FindCreateImage(held.c_str());
    IgcSmartPointer<IgcBag> const dcs = CreateBag(dim, IrsPixelType(Irs::CMYK));
    dcs->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsIsDcs), true));
    dcs->freeze();
    struct Case {
        char const* what;
        char const* link;  // the name made a link to the held file
        bool hard;
        Fmt format;
        IgcBag const* bag;
        char const* target;
    };
    IgcSmartPointer<IgcBag> const plain = BagFor(bmp, dim);
    Case const cases[] = {
        {"the main file through a hard link", "main.bmp", true, IgcFf_Types::FF_Bmp, plain.get(), "main.bmp"},
        {"the main file through a symbolic link", "main.bmp", false, IgcFf_Types::FF_Bmp, plain.get(), "main.bmp"},
        {"the main file through another spelling", nullptr, false, IgcFf_Types::FF_Bmp, plain.get(), "./held.bmp"},
        {"a plate through a hard link", "set.k", true, IgcFf_Types::FF_Eps, dcs.get(), "set.eps"},
        {"a plate through a symbolic link", "set.m", false, IgcFf_Types::FF_Eps, dcs.get(), "set.eps"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const linked = c.link ? path(c.link) : std::string();
        if (c.link) {
            if (c.hard)
                std::filesystem::create_hard_link(held, linked);
            else
                std::filesystem::create_symlink(held, linked);
        }
        std::string const target = path(c.target);
        // A path names its file through its links, so only a hard link is
        // named as it was given.
        std::string const named = c.hard ? linked : held;
        EXPECT_EQ(ImfTestRaises<IgcIoEx_WriteAccess_UseConflict_ThisApplication>(
                      [&] { ImfFile::CreateSaveAs(c.format, c.bag, target.c_str()); }),
                  "File is in use by another object in this application: " + named);
        EXPECT_EQ(ReadAll(held), bytes);
        std::vector<std::string> names;
        for (auto const& e : std::filesystem::directory_iterator(path("")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> want{"held.bmp"};
        if (c.link)
            want.push_back(c.link);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, names);
        if (c.link)
            std::filesystem::remove(linked);
    }
}
