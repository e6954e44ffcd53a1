// Against libtiff's tools: files we write pass tiffinfo -D, tiffdump lists
// the entries we wrote, and tiffcp, tiff2rgba and ImageMagick decode our
// pixels; files that tiffcp makes (both byte orders, tiles, separate
// planes, the other fill order, several directories) read with the tag
// values tiffdump reports and their data where their offsets say.

#include "IgcIo/IgcFilePath.h"
#include "IgcTiff/IgcTiffModule.h"
#include "IgcTiffIoKit.h"
#include "IgcTiffTestKit.h"

#include <cmath>

namespace {

using namespace IgcTiffTestKit;

// One entry as tiffdump prints it: "Name (tag) TYPE (type) count<values>".
struct DumpEntry {
    // For "ImageWidth (256) SHORT (3) 1<16>" these are 256, 3 and 1. The count is the one printed,
    // so it can exceed the number of values kept when the list was cut.
    unsigned tag = 0, type = 0, count = 0;
    // Values stay as printed. A text entry gives a single string, whatever its length.
    std::vector<std::string> values;
    bool cut = false;  // tiffdump printed only the first values
};
// Gives one list per directory in the order printed. Lines that do not parse as an entry are
// dropped silently, so callers compare sizes to notice a loss.
std::vector<std::vector<DumpEntry>> TiffDump(std::string const& file)
{
    std::vector<std::vector<DumpEntry>> dirs;
    std::istringstream in(Tool("tiffdump", file));
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (line.rfind("Directory ", 0) == 0) {
            dirs.emplace_back();
            continue;
        }
        // "Name (tag) TYPE (type) count<values>"
        size_t const open = line.find('<');
        // Lines before the first directory are skipped, since the header also uses angle brackets
        // for the byte order. An empty line has no '<', so the test stops before back() is called
        // on it.
        if (dirs.empty() || open == std::string::npos || line.back() != '>')
            continue;
        DumpEntry e;
        // The widths in the format, 127 and 31, are one less than these buffers to leave room for
        // the terminator.
        char name[128], typeName[32];
        // Five conversions must succeed. The closing '<' of the format adds nothing to that
        // number.
        if (std::sscanf(line.c_str(), "%127s (%u) %31s (%u) %u<", name, &e.tag, typeName, &e.type, &e.count) != 5)
            continue;
        // Takes what lies between the first '<' and the final '>'; the 2 stands for the two
        // brackets.
        std::string const v = line.substr(open + 1, line.size() - open - 2);
        if (e.type == 2) {
            // tiffdump prints the terminator as a backslash and a zero, two characters, and the
            // text ends there. Without them find() returns npos and the whole string is kept.
            e.values.push_back(v.substr(0, v.find("\\0")));
        } else {
            std::istringstream vs(v);
            for (std::string x; vs >> x;) {
                if (x == "...") {
                    e.cut = true;
                    break;
                }
                e.values.push_back(x);
            }
        }
        dirs.back().push_back(e);
    }
    return dirs;
}

// Our tag's values in tiffdump's terms: integers, reals or the text.
std::vector<double> Numbers(IgcTiffTag* tag, bool* ok)
{
    *ok = true;
    // A double holds any 32-bit integer exactly, so integers and reals can share one list. Tags of
    // the remaining kinds clear ok, and the caller passes over them.
    std::vector<double> v;
    if (auto* a = dynamic_cast<IgcTiffTagIntArray*>(tag)) {
        for (uint32_t i = 0; i < a->count(); ++i)
            v.push_back((*a)[i]);
    } else if (auto* n = dynamic_cast<IgcTiffTagInt*>(tag)) {
        v.push_back(n->get());
    } else if (auto* da = dynamic_cast<IgcTiffTagDoubleArray*>(tag)) {
        for (uint32_t i = 0; i < da->count(); ++i)
            v.push_back(da->get()[i]);
    } else if (auto* d = dynamic_cast<IgcTiffTagDouble*>(tag)) {
        v.push_back(d->get());
    } else {
        *ok = false;
    }
    return v;
}

// Every entry tiffdump lists whose tag we keep reads the same values here.
void ExpectTagsAsTiffDump(IgcTiff& t, std::string const& file)
{
    auto const dirs = TiffDump(file);
    // The directories are indexed in step below, so a different number has to stop here. The
    // assertion leaves only this function; the calling test goes on.
    ASSERT_EQ(dirs.size(), t.numDirs()) << file;
    for (unsigned i = 0; i < t.numDirs(); ++i) {
        IgcTiffDir* d = t.dir(i);
        // Counts the tags really compared, so that a dump that parsed to little or nothing cannot
        // pass unnoticed.
        int compared = 0;
        for (DumpEntry const& e : dirs[i]) {
            for (IgcTiffTag* tag : IgcTiffTagArray(*d)) {
                // A dumped tag that finds no partner here, or only an ignored one, is skipped
                // without failing.
                if (tag->tag() != e.tag || tag->isIgnored())
                    continue;
                SCOPED_TRACE(testing::Message() << file << " dir " << i << " tag " << e.tag);
                EXPECT_TRUE(tag->isSet());
                if (auto* text = dynamic_cast<IgcTiffTagAscii*>(tag)) {
                    // tiffdump shortens long texts to a prefix and " ...".
                    std::string const& v = e.values.at(0);
                    // The size is tested first because v.size() - 4 would wrap around for a
                    // shorter text.
                    bool const cut = v.size() >= 4 && v.compare(v.size() - 4, 4, " ...") == 0;
                    std::string const ours = text->get();
                    if (cut) {
                        // Both sides are cut to the length of the printed prefix. For a shortened
                        // text the rest goes unchecked.
                        EXPECT_EQ(v.substr(0, v.size() - 4), ours.substr(0, v.size() - 4));
                    } else {
                        EXPECT_EQ(v, ours);
                    }
                    ++compared;
                    continue;
                }
                bool ok = false;
                std::vector<double> const ours = Numbers(tag, &ok);
                if (!ok)
                    continue;
                // For a shortened list only the printed values are compared, though the count
                // tiffdump gives is still the full one.
                if (!e.cut) {
                    EXPECT_EQ(e.count, ours.size());
                }
                for (size_t k = 0; k < e.values.size() && k < ours.size(); ++k) {
                    double const theirs = std::stod(e.values[k]);
                    // tiffdump prints reals with few digits, so the tolerance is relative, with a
                    // floor for values below 1: 300.5 may differ by about 0.003, and 0 by 0.00001.
                    EXPECT_NEAR(theirs, ours[k], 1e-5 * std::max(1.0, std::fabs(theirs))) << k;
                }
                ++compared;
            }
        }
        EXPECT_GE(compared, 8);
    }
}

// The decoded samples of a file as ImageMagick writes them raw (16-bit
// samples in this host's order, as the tests make them).
std::string Decode(std::string const& file, char const* map, int depth = 8)
{
    // The map doubles as ImageMagick's raw output format, and ":-" sends it to standard output,
    // which Tool returns. With "rgb" and depth 8 that is three bytes per pixel and no header.
    return Tool("convert-im6.q16", file + " -depth " + std::to_string(depth) + " -endian LSB -compress none " +
                                       map + ":-");
}

// Makes repeatable bytes. The i / 7 term breaks the 256-byte period that i * 37 alone would have,
// so misplaced strips show; the salt makes each directory's data differ, starting at 0 for salt 0
// and at 11 for salt 1.
std::string Pattern(size_t n, int salt)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 37 + size_t(salt) * 11 + i / 7) & 0xFF);
    return s;
}

class IgcTiffTools : public IgcTiffScratch {
protected:
    void SetUp() override
    {
        // The scratch directory comes first and goes last, with the module's use held in between.
        // The grab must be matched by the drop in TearDown, as the module test below expects to
        // start with the module not alive.
        IgcTiffScratch::SetUp();
        IgcTiff_Grab();
    }
    void TearDown() override
    {
        IgcTiff_Drop();
        IgcTiffScratch::TearDown();
    }

    static IgcSmartPointer<IgcFileRaw> OpenFile(std::string const& p, bool write)
    {
        return IgcFileRaw::FindCreate(IgcFilePath(p.c_str()), write ? IgcIo::CreateReadWrite : IgcIo::ReadOnly);
    }

    // A strip image written through the library: the data appended as
    // given (file order), the strips' offsets and counts set by hand.
    struct Image {
        // Here rows is the strip height, bits counts per sample, and spp is the number of samples
        // per pixel.
        uint32_t w, h, spp, bits, rows, photometric;
        std::vector<uint32_t> extra;
        bool palette = false;
    };
    // Returns the file's path and adds one string per image to data: its pixels in host order, for
    // comparison with decoded output. The caller chooses the file's byte order by holding a
    // ByteOrder.
    std::string WriteStrips(std::string const& name, std::vector<Image> const& images, std::vector<std::string>& data)
    {
        std::string const p = path(name);
        IgcSmartPointer<IgcFileRaw> file = OpenFile(p, true);
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(file, 0, false);
        for (size_t n = 0; n < images.size(); ++n) {
            Image const& im = images[n];
            IgcTiffDir* d = t->append();
            d->imageWidth_.set(im.w);
            d->imageLength_.set(im.h);
            // BitsPerSample has one value per sample, so an 8-bit RGB image stores 8, 8, 8.
            std::vector<uint32_t> const bps(im.spp, im.bits);
            d->bitsPerSample_.setArray(im.spp, bps.data());
            d->samplesPerPixel_.set(im.spp);
            d->photometric_.set(im.photometric);
            d->rowsPerStrip_.set(im.rows);
            d->software_.set("rastermill");
            d->imageDescription_.set("a description longer than four bytes");
            d->xResolution_.set(72);
            d->yResolution_.set(300.5);
            // The page index from zero and the total: the first of three images stores 0 and 3.
            uint32_t const pages[] = {uint32_t(n), uint32_t(images.size())};
            d->pageNumber_.setArray(2, pages);
            if (!im.extra.empty())
                d->extraSamples_.setArray(uint32_t(im.extra.size()), im.extra.data());
            if (im.palette) {
                // A colour map has three channels of 2^bits entries each, 768 values for 8 bits.
                std::vector<uint32_t> map(3 * (size_t(1) << im.bits));
                for (size_t i = 0; i < map.size(); ++i)
                    map[i] = uint32_t((i * 257 * 3) & 0xFFFF);
                d->colorMap_.setArray(uint32_t(map.size()), map.data());
            }
            // Rows are padded to whole bytes: 13 one-bit pixels need (13 + 7) / 8 = 2 bytes.
            size_t const row = (size_t(im.w) * im.spp * im.bits + 7) / 8;
            std::string const pixels = Pattern(row * im.h, int(n));
            data.push_back(pixels);
            for (uint32_t s = 0, y = 0; y < im.h; ++s, y += im.rows) {
                // The last strip may be shorter. Eight rows in strips of three give 3, 3 and 2,
                // which for a 16-byte row is 48, 48 and 32 bytes.
                size_t const len = row * std::min(im.rows, im.h - y);
                std::string chunk = pixels.substr(row * y, len);
                // appendFile stores the bytes as given, so 16-bit samples must be put in file
                // order here. Only the chunk is swapped; the pixels kept in data stay in host
                // order.
                if (im.bits == 16 && t->isByteSwapped())
                    for (size_t i = 0; i + 1 < chunk.size(); i += 2)
                        std::swap(chunk[i], chunk[i + 1]);
                // Offset and count are set under the same index, each call growing its array by
                // one, so the two stay equally long.
                d->stripOffsets_.set(s, t->appendFile(chunk.data(), int(len), 0));
                d->stripByteCounts_.set(s, uint32_t(len));
            }
        }
        // The flush comes after all strips have their offsets, and before the path goes to tools
        // that read the file from outside.
        t->flush();
        return p;
    }
};

TEST_F(IgcTiffTools, WrittenFilesPassTiffinfoAndDecode)
{
    struct Case {
        char const* name;
        Image image;
        // An empty map marks the cases, palette and bilevel, whose decoded pixels are not
        // compared; their entries are still checked.
        char const* map;
        int depth;
    } const cases[] = {
        {"grey", {16, 8, 1, 8, 3, 1, {}}, "gray", 8},
        {"rgb", {8, 5, 3, 8, 2, 2, {}}, "rgb", 8},
        {"rgba", {8, 4, 4, 8, 4, 2, {2}}, "rgba", 8},
        {"grey16", {6, 4, 1, 16, 1, 1, {}}, "gray", 16},
        {"palette", {8, 4, 1, 8, 4, 3, {}, true}, "", 8},
        {"bilevel", {13, 3, 1, 1, 2, 1, {}}, "", 8},
    };
    for (bool big : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
            // Held for the whole pass, so that the file WriteStrips creates takes this order.
            ByteOrder order(big);
            std::vector<std::string> data;
            std::string const f = WriteStrips(std::string(c.name) + (big ? "_mm.tif" : "_ii.tif"), {c.image}, data);
            std::string const info = Tool("tiffinfo", "-D " + f);
            EXPECT_EQ(std::string::npos, info.find("Warning")) << info;
            // The missing first letter lets one search match both "Error" and "error".
            EXPECT_EQ(std::string::npos, info.find("rror")) << info;
            EXPECT_NE(std::string::npos, info.find("Image Width: " + std::to_string(c.image.w))) << info;
            std::string const dump = Tool("tiffdump", f);
            EXPECT_NE(std::string::npos, dump.find(big ? "<big-endian>" : "<little-endian>")) << dump;

            // tiffdump lists exactly the entries we wrote, in order.
            TiffReader const r(TiffReader(ReadAll(f)));
            auto const dumped = TiffDump(f);
            ASSERT_EQ(1u, dumped.size());
            auto const ours = r.entries(r.first());
            // Equal sizes also show that TiffDump dropped no line, and they make the indexing
            // below valid.
            ASSERT_EQ(ours.size(), dumped[0].size());
            for (size_t i = 0; i < ours.size(); ++i) {
                EXPECT_EQ(ours[i].tag, dumped[0][i].tag);
                EXPECT_EQ(ours[i].type, dumped[0][i].type);
                EXPECT_EQ(ours[i].count, dumped[0][i].count);
            }
            IgcSmartPointer<IgcTiff> back = IgcTiff::Create(OpenFile(f, false), 0, false);
            // The loop above compared only tag, type and count; this compares the values, read
            // back through the library.
            ExpectTagsAsTiffDump(*back, f);

            if (!*c.map)
                continue;
            // ImageMagick, and tiffcp's copy of the file, decode our samples.
            EXPECT_EQ(data[0], Decode(f, c.map, c.depth));
            std::string const copy = path(std::string("copy_") + c.name + ".tif");
            Tool("tiffcp", "-c none " + f + " " + copy);
            // tiffcp finds the pixels through our offsets and counts and writes them anew, so a
            // match here confirms both from a second decoder.
            EXPECT_EQ(data[0], Decode(copy, c.map, c.depth));
            // Taken by the three-sample 8-bit case alone, not by the one with alpha.
            if (c.depth == 8 && c.image.spp == 3) {
                std::string const rgba = path(std::string("rgba_") + c.name + ".tif");
                Tool("tiff2rgba", "-c none " + f + " " + rgba);
                // Asking for "rgb" leaves out the alpha channel that tiff2rgba adds.
                std::string const px = Decode(rgba, "rgb");
                std::string expect;
                for (size_t i = 0; i < data[0].size(); i += c.image.spp)
                    expect += data[0].substr(i, 3);
                EXPECT_EQ(expect, px);
            }
        }
    }
}

TEST_F(IgcTiffTools, SeveralDirectoriesChainInOrder)
{
    // The three images differ in size and salt, so a directory read in place of another gives
    // other tags and other pixels.
    for (bool big : {false, true}) {
        ByteOrder order(big);
        std::vector<std::string> data;
        std::string const f =
            WriteStrips(big ? "three_mm.tif" : "three_ii.tif",
                        {{16, 8, 1, 8, 3, 1, {}}, {8, 4, 3, 8, 4, 2, {}}, {4, 2, 1, 8, 2, 1, {}}}, data);
        std::string const info = Tool("tiffinfo", "-D " + f);
        EXPECT_EQ(std::string::npos, info.find("rror")) << info;
        EXPECT_EQ(3u, TiffDump(f).size());
        IgcSmartPointer<IgcTiff> back = IgcTiff::Create(OpenFile(f, false), 0, false);
        ExpectTagsAsTiffDump(*back, f);
        // ImageMagick counts directories from zero: [1] is the second, the RGB image of 8 x 4
        // pixels and 96 bytes.
        EXPECT_EQ(data[1], Decode(f + "[1]", "rgb"));
    }
}

// Files made by ImageMagick and rearranged by tiffcp.
TEST_F(IgcTiffTools, ReadsWhatTiffcpWrites)
{
    std::string const grey = path("grey.tif"), rgb = path("rgb.tif");
    Tool("convert-im6.q16", "-size 32x32 gradient:black-white -depth 8 -compress none " + grey);
    Tool("convert-im6.q16", "-size 32x32 plasma:fractal -seed 3 -depth 8 -compress none -type TrueColor " + rgb);
    // The reference is whatever ImageMagick decodes from the sources, so the test does not depend
    // on what the generated pictures look like.
    std::string const greyPx = Decode(grey, "gray"), rgbPx = Decode(rgb, "rgb");
    // The sizes are settled here because the expected data is cut out of these strings by
    // position.
    ASSERT_EQ(32u * 32, greyPx.size());
    ASSERT_EQ(32u * 32 * 3, rgbPx.size());

    struct Case {
        char const* name;
        std::string args;
        // Null stands for the case that joins three inputs into one file of three directories.
        std::string const* source;
    } const cases[] = {
        {"strips", "-c none -r 5", &grey},
        {"tiles", "-c none -t -w 16 -l 16", &grey},
        {"separate", "-c none -p separate -r 7", &rgb},
        {"lsb2msb", "-c none -f lsb2msb", &grey},
        {"rgbtiles", "-c none -t -w 16 -l 16", &rgb},
        {"several", "-c none", nullptr},
    };
    for (char const* order : {"-B", "-L"}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + order);
            std::string const out = path(std::string(c.name) + order + ".tif");
            std::string const in = c.source ? *c.source : grey + " " + rgb + " " + grey;
            Tool("tiffcp", c.args + " " + order + " " + in + " " + out);
            IgcSmartPointer<IgcTiff> t = IgcTiff::Create(OpenFile(out, false), 0, false);
            // The host is taken to be little-endian, so a big-endian file is the one that needs
            // swapping.
            EXPECT_EQ(std::string(order) == "-B", t->isByteSwapped());
            ExpectTagsAsTiffDump(*t, out);
            // Pixel data is checked for the first directory. In the joined file that is the grey
            // image, so the grey pixels are the right reference there too.
            IgcTiffDir* d = t->dir(0);
            bool const tiled = d->isTiled();
            int64_t const n = tiled ? d->numberOfTiles() : d->numberOfStrips();
            IgcTiffTagIntArray& offsets = tiled ? d->tileOffsets_ : d->stripOffsets_;
            IgcTiffTagIntArray& counts = tiled ? d->tileByteCounts_ : d->stripByteCounts_;
            // Both arrays must have one element per strip or tile. A short one would yield zeros
            // in the loop below instead of failing.
            ASSERT_EQ(uint32_t(n), offsets.count());
            ASSERT_EQ(uint32_t(n), counts.count());
            // The stored data, gathered from the offsets, is the image.
            std::string got;
            for (uint32_t i = 0; i < uint32_t(n); ++i) {
                std::string chunk(counts[i], '\0');
                t->readFile(offsets[i], chunk.data(), int(chunk.size()));
                // Chunks are joined in index order, wherever in the file each one lies.
                got += chunk;
            }
            unsigned const spp = d->samplesPerPixel();
            std::string const& px = spp == 3 ? rgbPx : greyPx;
            std::string expect;
            if (tiled) {
                // 16 x 16 tiles, row-major, each tile row-major.
                size_t const row = 32 * size_t(spp);
                // Each step copies one 16-pixel row of a tile. In the grey image the second tile
                // starts at byte 16, and its next row is 32 bytes further on.
                for (int ty = 0; ty < 2; ++ty)
                    for (int tx = 0; tx < 2; ++tx)
                        for (int y = 0; y < 16; ++y)
                            expect += px.substr(row * size_t(ty * 16 + y) + size_t(tx) * 16 * spp, 16 * size_t(spp));
            } else if (d->planarConfig_.get() == 2) {
                // With separate planes, 32 rows in strips of 7 make 5 strips per plane, the last
                // of 4 rows, and three planes make 15.
                EXPECT_EQ(15, n);
                // Planes follow one another, so all first samples come before all second ones: i
                // starts at the sample's index and steps over whole pixels.
                for (unsigned s = 0; s < spp; ++s)
                    for (size_t i = s; i < px.size(); i += spp)
                        expect += px[i];
            } else {
                expect = px;
            }
            // readFile returns the bytes as stored, so for fill order 2 the expected bytes are
            // reversed bit by bit instead.
            if (d->fillOrder_.get() == 2) {
                for (char& ch : expect) {
                    unsigned char b = uint8_t(ch), r = 0;
                    // Bit k moves to bit 7 - k: 0x01 becomes 0x80, and 0x13 becomes 0xC8.
                    for (int k = 0; k < 8; ++k)
                        r = uint8_t(r | (((b >> k) & 1) << (7 - k)));
                    ch = char(r);
                }
            }
            EXPECT_EQ(expect, got);
            if (!c.source) {
                EXPECT_EQ(3u, t->numDirs());
            }
        }
    }
}

TEST(IgcTiffModule, CountsItsUses)
{
    // Holds only if no earlier test in the process has left a grab open.
    EXPECT_FALSE(IgcTiff_Test_IsAlive());
    IgcTiff_Grab();
    IgcTiff_Grab();
    EXPECT_TRUE(IgcTiff_Test_IsAlive());
    IgcTiff_Drop();
    // One of two uses is gone and the module must stay up; it goes with the last.
    EXPECT_TRUE(IgcTiff_Test_IsAlive());
    IgcTiff_Drop();
    EXPECT_FALSE(IgcTiff_Test_IsAlive());
    // A drop with no use left must be tolerated and leave the module down.
    IgcTiff_Drop();
    EXPECT_FALSE(IgcTiff_Test_IsAlive());
}

}  // namespace

// Uncompressed strips and tiles whose byte count is one short of their rows:
// every read of them ends as at the end of the file (the byte after the
// count belongs to the next strip), the neighbours read as stored.
TEST_F(IgcTiffTools, ShortUncompressedDataEndsTheRead)
{
    std::string const grey = path("grey.tif");
    Tool("convert-im6.q16", "-size 32x32 gradient:black-white -depth 8 -compress none " + grey);
    std::string const px = Decode(grey, "gray");
    for (bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiles" : "strips");
        std::string const out = path(tiled ? "t.tif" : "s.tif");
        // Strips of 8 rows by 32 pixels and tiles of 16 by 16 both hold 256 bytes, so both layouts
        // can share the patch value, the buffer and most sizes below.
        Tool("tiffcp", std::string("-L -c none ") + (tiled ? "-t -w 16 -l 16 " : "-r 8 ") + grey + " " + out);
        std::string bytes = ReadAll(out);
        // Only the second count changes, from 256 to 255. The offsets and the data stay, so the
        // missing byte is physically there but no longer belongs to the strip or tile.
        IgcTiffIoKit::PatchArray(bytes, tiled ? 325 : 279, 1, 255);
        // The stream is a temporary that closes at the end of this statement, so the patched bytes
        // are in the file before it is opened below.
        std::ofstream(out, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(OpenFile(out, false), 0, false);
        IgcTiffDir* d = t->dir(0);
        std::string const eof = "Unexpected end of file reading file " + std::string(t->path());
        std::vector<unsigned char> buf(256);
        unsigned char* b = buf.data();
        // The runs capture d and b by reference and are used only within this pass, while both are
        // alive.
        struct Read {
            char const* name;
            std::function<void(int)> run;  // on strip or tile i
        };
        std::vector<Read> const reads =
            tiled ? std::vector<Read>{
                        {"encoded", [&](int i) { d->readEncodedTile(i, b, -1); }},
                        {"raw, whole", [&](int i) { d->readRawTile(i, b, 256, 0); }},
                        {"raw, last rows", [&](int i) { d->readRawTile(i, b, 32, 224); }},
                        {"by tile", [&](int i) { d->readTile(i, b, 256, 0); }},
                        {"by pixel", [&](int i) { d->readTile(b, unsigned(16 * i), 0, 0, 0); }},
                    }
                  : std::vector<Read>{
                        {"encoded", [&](int i) { d->readEncodedStrip(i, b, -1); }},
                        {"sub-strip, whole", [&](int i) { d->readSubStrip(8 * i, 8 * i + 7, b, 256, 0); }},
                        {"sub-strip, last row", [&](int i) { d->readRawSubStrip(8 * i + 7, 8 * i + 7, b, 32, 0); }},
                    };
        for (Read const& r : reads) {
            SCOPED_TRACE(r.name);
            // Index 1 is the shortened one. Even the reads of the last rows need it whole: 32
            // bytes from 224 end at 256, one past the count.
            EXPECT_EQ(eof, Thrown([&] { r.run(1); }));
            // The neighbour keeps its full count, so the same call with index 0 must succeed.
            EXPECT_EQ("", Thrown([&] { r.run(0); }));
        }
        // Rows before the missing byte are all stored: still read.
        if (!tiled)
            EXPECT_EQ("", Thrown([&] { d->readRawSubStrip(8, 14, b, 224, 0); }));
        else
            EXPECT_EQ("", Thrown([&] { d->readRawTile(1, b, 224, 0); }));
        // The buffer holds the result of the partial read just above, 224 bytes that end before
        // the missing one. Strip 1 begins at row 8, byte 8 * 32 = 256 of the image, and tile 1 at
        // column 16 of the first row, byte 16.
        EXPECT_EQ(px.substr(tiled ? 16 : 256, 16), std::string(reinterpret_cast<char*>(b), 16));
    }
}
