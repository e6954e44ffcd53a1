#pragma once
// What the save-safety tests share: the user's files of each format made by
// outside tools (the DCS set by our writer: no outside tool writes one), an
// independent decoder for each, snapshots of a folder, the edit that makes
// the pixels to save differ from the file's, and a receiver that hears one
// save and checks the folder while the save runs.

#include "ImfFileStripKit.h"

#include "Igc/IgcKey.h"
#include "Igc/IgcSender.h"
#include "IgcFf/IgcFfEps.h"
#include "IgcFf/IgcFfEpsLayout.h"
#include "ImfCore/ImfImage.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileEps.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfFile/ImfMsg_SaveProgress.h"
#include "ImfOp/ImfOp_RemapChannels.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ImfFileSaveSafetyKit {

namespace fs = std::filesystem;
using ImfFileTestKit::Bytes;
using Folder = std::map<std::string, std::string>;  // file name -> bytes

// Every file of a folder with its bytes.
inline Folder Snapshot(std::string const& dir)
{
    Folder out;
    std::error_code ec;
    for (auto const& e : fs::directory_iterator(dir, ec))
        out[e.path().filename().string()] = IgcFfTestKit::ReadAll(e.path().string());
    return out;
}

inline std::string Names(Folder const& f)
{
    std::string s;
    for (auto const& [name, bytes] : f)
        s += (s.empty() ? "" : " ") + name + "(" + std::to_string(bytes.size()) + ")";
    return "{" + s + "}";
}

// One format the user's file may have.
struct Format {
    char const* name;
    char const* file;  // the main file's name
    bool dcs;          // a set: the main file and four plates
    bool lossy;        // compared by the mean difference, else by the largest
    int tolerance;     // the difference allowed after a save
    IgcXY dim;         // several strips of the small tiling, few writes
};

inline Format const Bmp{"BMP", "photo.bmp", false, false, 0, IgcXY(48, 40)};
inline Format const Gif{"GIF", "photo.gif", false, false, 0, IgcXY(48, 40)};
inline Format const Tiff{"TIFF", "photo.tif", false, false, 0, IgcXY(48, 40)};
inline Format const Psd{"PSD", "photo.psd", false, false, 0, IgcXY(48, 40)};
inline Format const Eps{"EPS", "photo.eps", false, false, 0, IgcXY(24, 20)};
// Ghostscript renders a plate's samples s and 255 - s one level apart at
// some s.
inline Format const Dcs{"DCS", "photo.eps", true, false, 1, IgcXY(24, 20)};
inline Format const Jpeg{"JPEG", "photo.jpg", false, true, 10, IgcXY(48, 40)};

// The names of a file set whose main file is `main`: the plates follow the
// main name as the DCS writer names them.
inline std::vector<std::string> SetNames(Format const& f, std::string const& main)
{
    std::vector<std::string> out{main};
    if (f.dcs)
        for (char const* s : IgcFfEpsDcs::Suffix) {
            std::string buf = main;
            buf.resize(buf.size() + 8, '\0');
            IgcFfEps_SeparationFilename(buf.data(), s);
            out.emplace_back(buf.c_str());
        }
    return out;
}

// The backup names "<main>-<digits>d" of the main file in a folder.
inline std::vector<std::string> Backups(Folder const& f, std::string const& main)
{
    std::vector<std::string> out;
    for (auto const& [name, bytes] : f) {
        if (name.size() < main.size() + 3 || name.compare(0, main.size() + 1, main + "-") != 0 || name.back() != 'd')
            continue;
        std::string const digits = name.substr(main.size() + 1, name.size() - main.size() - 2);
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
            out.push_back(name);
    }
    return out;
}

// Whether the set under `main` in `now` holds the bytes of the user's set
// (whose main file is f.file in `user`).
inline bool HoldsUserSet(Format const& f, Folder const& now, std::string const& main, Folder const& user)
{
    std::vector<std::string> const at = SetNames(f, main), was = SetNames(f, f.file);
    for (size_t i = 0; i < at.size(); ++i) {
        auto const a = now.find(at[i]);
        auto const b = user.find(was[i]);
        if (a == now.end() || b == user.end() || a->second != b->second)
            return false;
    }
    return true;
}

// "" when the user's set is at its own names, or under exactly one backup
// name (with `backupAllowed`) and the rest of the folder is `others`
// (checked when given); else what is wrong.
// With `splitAllowed` (a process killed while it renamed a set file by
// file), the plates may each be at the user's name or at the backup's: the
// reader finds a plate by the name the main file records, else by the name
// that follows the main file.
inline std::string UserSetSafe(Format const& f, Folder const& now, Folder const& user, bool backupAllowed,
                               bool splitAllowed = false)
{
    if (HoldsUserSet(f, now, f.file, user))
        return "";
    if (splitAllowed && f.dcs) {
        std::vector<std::string> const was = SetNames(f, f.file);
        auto holds = [&](std::string const& name, std::string const& bytes) {
            auto const a = now.find(name);
            return a != now.end() && a->second == bytes;
        };
        std::vector<std::string> mains;
        for (std::string const& b : Backups(now, f.file))
            if (holds(b, user.at(f.file)))
                mains.push_back(b);
        if (holds(f.file, user.at(f.file)))
            mains.push_back(f.file);
        if (mains.size() == 1) {
            std::vector<std::string> const moved = SetNames(f, mains[0]);
            bool whole = true;
            for (size_t i = 1; i < was.size(); ++i)
                whole = whole && (holds(was[i], user.at(was[i])) || holds(moved[i], user.at(was[i])));
            if (whole)
                return "";
        }
    }
    std::vector<std::string> const backups = Backups(now, f.file);
    int holding = 0;
    for (std::string const& b : backups)
        holding += HoldsUserSet(f, now, b, user) ? 1 : 0;
    if (backupAllowed && holding == 1 && backups.size() == 1)
        return "";
    return "the user's file is lost: " + std::to_string(holding) + " of " + std::to_string(backups.size()) +
           " backups hold it; folder " + Names(now);
}

// Runs a decoding tool into a file of the tools' folder; the output's bytes.
inline std::string ToolOut(std::string const& command, std::string const& out)
{
    IgcFfTestKit::ToolResult const r = IgcFfTestKit::Run("{ " + command + " > " + out + "; }");
    EXPECT_EQ(0, r.status) << command << ": " << r.out;
    return IgcFfTestKit::ReadAll(out);
}

// The pixels of the user's file as an outside decoder sees them: 8-bit RGB,
// or for a DCS set the four plates' grey renders one after another.
inline Bytes Decode(Format const& f, std::string const& path, std::string const& tools)
{
    std::string const out = tools + "/decoded";
    std::string const name = f.name;
    if (name == "BMP")
        return IgcFfFormatKit::PpmBody(ToolOut("/usr/bin/bmptopnm " + path, out));
    if (name == "GIF")
        return IgcFfFormatKit::PpmBody(ToolOut("/usr/bin/giftopnm " + path, out));
    if (name == "TIFF")
        return IgcFfFormatKit::PpmBody(ToolOut("/usr/bin/tifftopnm " + path, out));
    if (name == "JPEG")
        return IgcFfFormatKit::PpmBody(ToolOut("/usr/bin/djpeg -pnm " + path, out));
    if (name == "PSD") {
        std::string const s = ToolOut("/usr/bin/convert-im6.q16 '" + path + "[0]' -depth 8 -compress none rgb:-", out);
        return Bytes(s.begin(), s.end());
    }
    // Ghostscript at 72 dpi, one pixel a point; its output read by Pillow.
    auto gs = [&](std::string const& device, std::string const& eps, char const* mode) {
        std::string const file = out + (device == "ppmraw" ? ".ppm" : ".pgm");
        IgcFfTestKit::Tool("/usr/bin/gs", "-q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=" + device + " -o " +
                                              file + " " + eps);
        return IgcFfFormatKit::PillowRgb(file, mode);
    };
    if (!f.dcs)
        return gs("ppmraw", path, "RGB");
    Bytes all;
    std::string const dir = fs::path(path).parent_path().string();
    std::vector<std::string> const names = SetNames(f, fs::path(path).filename().string());
    for (size_t i = 1; i < names.size(); ++i) {
        Bytes const plate = gs("pgmraw", dir + "/" + names[i], "L");
        all.insert(all.end(), plate.begin(), plate.end());
    }
    return all;
}

// What the edit makes of decoded pixels: every sample inverted.
inline Bytes Inverted(Bytes b)
{
    for (uint8_t& v : b)
        v = uint8_t(255 - v);
    return b;
}

// How far a decode is from the pixels wanted: the largest difference of a
// sample for an exact format, the mean one for a lossy one; 256 for sizes
// that differ.
inline int Distance(Format const& f, Bytes const& a, Bytes const& b)
{
    if (a.size() != b.size() || a.empty())
        return 256;
    int64_t sum = 0;
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int const d = std::abs(int(a[i]) - int(b[i]));
        m = std::max(m, d);
        sum += d;
    }
    return f.lossy ? int(sum / int64_t(a.size())) : m;
}

// The edit saved in every test: all components inverted over the image.
inline void Invert(ImfImage& image)
{
    static unsigned char const* const table = [] {
        static unsigned char t[256];
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<unsigned char>(255 - i);
        return t;
    }();
    ImfOp_RemapChannels::Ptr const op =
        ImfOp_RemapChannels::Create(IgcRectArea(image.rect()), table, table, table, table);
    image.apply(op.get(), nullptr);
}

// The user's file of the format, made in `dir` from the test picture by an
// outside tool (the DCS set by our writer); `tools` takes the scratch
// files.
inline void MakeUserFile(Format const& f, std::string const& dir, std::string const& tools)
{
    IgcXY const dim = f.dim;
    std::string const path = dir + "/" + f.file;
    std::string const ppm = tools + "/picture.ppm";
    Bytes const rgb = ImfFileTestKit::Picture(dim);
    ImfFileTestKit::WritePpm(ppm, dim, rgb);
    std::string const name = f.name;
    if (name == "BMP")
        IgcFfTestKit::ImageMagick(ppm + " -depth 8 -compress none BMP3:" + path);
    else if (name == "GIF")
        IgcFfTestKit::Run("{ /usr/bin/ppmtogif " + ppm + " > " + path + "; }");
    else if (name == "TIFF")
        IgcFfTestKit::ImageMagick(ppm + " -depth 8 -compress none " + path);
    else if (name == "PSD")
        IgcFfTestKit::ImageMagick(ppm + " -depth 8 -compress none " + path);
    else if (name == "JPEG")
        IgcFfTestKit::Run("{ /usr/bin/cjpeg -quality 95 " + ppm + " > " + path + "; }");
    else if (!f.dcs) {
        // Pillow writes hex data under an %ImageData line that says binary;
        // the line is put right (2, hex), as Photoshop writes over such data.
        IgcFfTestKit::Tool("/usr/bin/python3",
                           "-c \"import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], 'EPS')\" " +
                               ppm + " " + path);
        std::string text = IgcFfTestKit::ReadAll(path);
        std::string const said =
            "%ImageData: " + std::to_string(dim.x) + " " + std::to_string(dim.y) + " 8 3 0 1 1 ";
        size_t const at = text.find(said);
        EXPECT_NE(std::string::npos, at) << "Pillow's %ImageData line";
        if (at != std::string::npos)
            text[at + said.size() - 2] = '2';
        IgcFfTestKit::WriteAll(path, text);
    } else {
        Bytes const cmyk = ImfFileStripKit::Picture(dim.x, dim.y, 4);
        IgcSmartPointer<IgcBag> const bag = ImfFileStripKit::ImageBag(dim, IrsPixelType(Irs::CMYK), IgcFXY(72, 72));
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 1));
        bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsIsDcs), true));
        bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(1)));
        bag->freeze();
        ImfFileEps::Ptr const eps = ImfFileEps::Create(IgcFfFormatKit::OpenWrite(path).get(), bag.get());
        ImfFileStripKit::SaveThroughTiles(eps, dim.x, dim.y, cmyk, IrsPixelType(Irs::CMYK));
        eps->writeFinalize();
        eps->close();
    }
    EXPECT_TRUE(fs::exists(path)) << f.name << " fixture";
}

// Hears one save: counts its notices, keeps its failure, and at the first
// progress notice (a tile is in the new file) runs the check given, whose
// complaint it keeps. Never detached: the tests keep every receiver alive
// to the end of the process, so a late second notice is still counted.
class SaveEar : public IgcReceiver {
public:
    explicit SaveEar(std::function<std::string()> whileRunning = {}) : whileRunning_(std::move(whileRunning)) {}

    void receive(IgcMessage const& m) override
    {
        if (auto const* d = dynamic_cast<ImfMsg_SaveDone const*>(&m)) {
            std::lock_guard<std::mutex> hold(m_);
            ++done_;
            if (d->exception())
                failure_ = d->exception()->what();
            if (d->afterwards())
                afterwards_ = d->afterwards()->what();
            failed_ = failed_ || bool(d->exception());
            cv_.notify_all();
        } else if (auto const* p = dynamic_cast<ImfMsg_SaveProgress const*>(&m)) {
            bool first;
            {
                std::lock_guard<std::mutex> hold(m_);
                first = progress_++ == 0;
            }
            if (first && holdFile_)
                if (IgcSmartPointer<ImfFile> const f = p->anchor()->file()) {
                    IgcSmartPointer<IgcFileRaw> raw = f->fileRaw();
                    std::lock_guard<std::mutex> hold(m_);
                    raw_ = std::move(raw);
                }
            if (first && whileRunning_) {
                std::string const complaint = whileRunning_();
                std::lock_guard<std::mutex> hold(m_);
                whileRunningComplaint_ = complaint;
            }
        }
    }
    // False when no save-done notice came within the time.
    bool wait(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> hold(m_);
        return cv_.wait_for(hold, limit, [&] { return done_ > 0; });
    }
    int done() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return done_;
    }
    bool failed() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return failed_;
    }
    std::string failure() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return failure_;
    }
    // The failed step a succeeded save's notice told.
    std::string afterwards() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return afterwards_;
    }
    int progress() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return progress_;
    }
    std::string whileRunningComplaint() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return whileRunningComplaint_;
    }

    // The open file of the save being made is held from its first progress
    // notice on, as a write still in flight would hold it, until taken.
    void holdFile()
    {
        std::lock_guard<std::mutex> hold(m_);
        holdFile_ = true;
    }
    IgcSmartPointer<IgcFileRaw> takeFile()
    {
        std::lock_guard<std::mutex> hold(m_);
        return std::move(raw_);
    }

    // A receiver that lives to the end of the process.
    static SaveEar* Make(std::function<std::string()> whileRunning = {})
    {
        static std::deque<std::unique_ptr<SaveEar>>* const all = new std::deque<std::unique_ptr<SaveEar>>;
        all->push_back(std::make_unique<SaveEar>(std::move(whileRunning)));
        return all->back().get();
    }

private:
    std::function<std::string()> whileRunning_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    int done_ = 0;
    int progress_ = 0;
    bool failed_ = false;
    std::string failure_;
    std::string afterwards_;
    std::string whileRunningComplaint_;
    bool holdFile_ = false;
    IgcSmartPointer<IgcFileRaw> raw_;
};

}  // namespace ImfFileSaveSafetyKit
