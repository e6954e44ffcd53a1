/*
 * Tests the raw dumps of a raster's colour and alpha samples, and test_readBuf, which loads such a
 * file back. The fixture gives each test a fresh temporary directory as its working directory,
 * because the dumps are named by relative paths. Announced captures the line a dump prints, Bytes
 * reads what it wrote, and Tool runs ImageMagick as an independent reader and writer of the
 * format. The working directory and the captured stdout belong to the whole process, so these
 * tests must not run side by side within one process.
 */
#include "IrsDiagKit.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace IrsDiag;

namespace {

class IrsTestDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/irs_dump_XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(tmpl));
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        // Leave the directory before deleting it. The error_code overload reports a failed removal
        // through ec, which is ignored, so leftovers do not fail a test.
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    static std::vector<unsigned char> Bytes(std::string const& path)
    {
        // A missing file also yields an empty vector, so a test that cares about the difference
        // must check for existence itself. Stream buffer iterators keep whitespace bytes, which
        // formatted reading would skip.
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(std::string const& path, std::vector<unsigned char> const& b)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when Write returns. An existing file is replaced.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(b.data()), std::streamsize(b.size()));
    }
    // The announcement and what the dump left in the file.
    template <class F>
    static std::string Announced(F&& f)
    {
        // f must not let an exception out: the capture would stay open and the next CaptureStdout
        // would abort the run. Tests that expect a throw catch it inside f.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    static std::string Tool(std::string const& command)
    {
        std::string out;
        FILE* p = ::popen(command.c_str(), "r");
        EXPECT_NE(nullptr, p);
        char buf[512];
        size_t n;
        // Output is drained to its end before pclose waits for the command. EXPECT_NE does not
        // stop the function, so a null p is skipped here and turned into a failing status below.
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        EXPECT_EQ(0, p ? ::pclose(p) : -1) << command;
        return out;
    }

    static std::vector<std::string> Tokens(std::string const& text)
    {
        // Splitting on whitespace makes the comparison independent of how the tool breaks its
        // lines.
        std::istringstream in(text);
        std::vector<std::string> t;
        for (std::string w; in >> w;)
            t.push_back(w);
        return t;
    }

    std::string dir_;
    std::filesystem::path old_;
};

TEST_F(IrsTestDump, ColourDumpOfAnRgbRaster)
{
    IrsRas const r = Plain(Irs::RGB, 2, 1);
    // Gives 1, 2, 3 for the first pixel and 4, 5, 6 for the second, so the file shows both pixel
    // and component order.
    SetAll(r, [](int x, int, int k) { return double(1 + 3 * x + k); });
    EXPECT_EQ("dumping to 2x1x3 file:tile_a.raw\n", Announced([&] { r.test_dumpBuf("tile", "_a"); }));
    EXPECT_EQ((std::vector<unsigned char>{1, 2, 3, 4, 5, 6}), Bytes("tile_a.raw"));
    // ImageMagick reads the file as plain 8-bit RGB samples.
    EXPECT_EQ((std::vector<std::string>{"P3", "2", "1", "255", "1", "2", "3", "4", "5", "6"}),
              Tokens(Tool("/usr/bin/convert-im6.q16 -size 2x1 -depth 8 rgb:tile_a.raw -depth 8 -compress none ppm:-")));
}

TEST_F(IrsTestDump, WhatEachTypeWrites)
{
    struct Case {
        char const* name;
        Irs::PixelTypeId type;
        std::vector<double> pixel;
        std::vector<unsigned char> want;
    } const cases[] = {
        {"xRGB pad first", Irs::xRGB, {9, 1, 2, 3}, {9, 1, 2, 3}},
        {"RGB16 as RGB", Irs::RGB16, {0, 65535, 257 * 100}, {0, 255, 100}},
        {"CMYK228 codes as stored", Irs::CMYK228, {28, 228, 0, 255}, {28, 228, 0, 255}},
        {"Matte16 as Matte", Irs::Matte16, {257 * 7}, {7}},
        {"GenericOne unconverted", Irs::GenericOne, {42}, {42}},
    };
    // 16-bit samples shrink by 257, as 65535 = 257 * 255: 25700 becomes 100. The cases share one
    // file name, so the three bytes of the second must fully replace the four of the first.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas const r = Plain(c.type, 1, 1);
        for (size_t k = 0; k < c.pixel.size(); ++k)
            Set(r, 0, 0, int(k), c.pixel[k]);
        std::string const k = std::to_string(c.pixel.size());
        EXPECT_EQ("dumping to 1x1x" + k + " file:d.raw\n", Announced([&] { r.test_dumpBuf("d", ""); }));
        EXPECT_EQ(c.want, Bytes("d.raw"));
    }
    // A grey 16-bit raster is written as its conversion into WB.
    IrsRas const bw = Plain(Irs::BW16, 2, 1);
    Set(bw, 0, 0, 0, 0);
    Set(bw, 1, 0, 0, 65535);
    IrsRas const wb = Plain(Irs::WB, 2, 1);
    // The expected bytes come from convertFrom itself, which ties the dump to that conversion and
    // its DitherNearest setting, not to fixed numbers.
    wb.convertFrom(bw, Irs::DitherNearest);
    Announced([&] { bw.test_dumpBuf("g", ""); });
    EXPECT_EQ((std::vector<unsigned char>{(unsigned char)Get(wb, 0, 0, 0), (unsigned char)Get(wb, 1, 0, 0)}),
              Bytes("g.raw"));
}

TEST_F(IrsTestDump, RefusalsAndOddNames)
{
    IrsRas const g = Plain(Irs::GenericOne16, 1, 1);
    std::string thrown;
    Announced([&] { thrown = Thrown([&] { g.test_dumpBuf("gen", ""); }); });
    EXPECT_TRUE(Has(thrown, "Unexpected Irs::ColorGroup"));
    // The file is opened before the type is refused, so an empty one stays behind.
    EXPECT_TRUE(std::filesystem::exists("gen.raw"));
    EXPECT_TRUE(Bytes("gen.raw").empty());

    IrsRas e = Plain(Irs::RGB, 2, 2);
    e.rect(R(0, 0, 0, 2));
    EXPECT_EQ("dumping to 0x2x3 file:e.raw\n", Announced([&] { e.test_dumpBuf("e", ""); }));
    EXPECT_TRUE(Bytes("e.raw").empty());

    // With "_x.raw" the name has 206 characters, still under the usual 255-byte limit for a file
    // name on Linux.
    std::string const longName(200, 'n');
    IrsRas const one = Plain(Irs::Matte, 1, 1);
    Set(one, 0, 0, 0, 5);
    Announced([&] { one.test_dumpBuf(longName.c_str(), "_x"); });
    EXPECT_EQ((std::vector<unsigned char>{5}), Bytes(longName + "_x.raw"));

    // A file that cannot be created: only the announcement.
    EXPECT_EQ("dumping to 1x1x1 file:no/such/dir.raw\n", Announced([&] { one.test_dumpBuf("no/such/", "dir"); }));
}

TEST_F(IrsTestDump, AlphaDump)
{
    IrsRas const r = WithAlpha(Irs::RGB, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            Set(r, x, y, 0, 10 * y + x, true);
    // The announcement gives the three colour components, yet the file holds one alpha byte per
    // pixel, six in all.
    EXPECT_EQ("dumping to 3x2x3 file:a_alpha.raw\n", Announced([&] { r.test_alphaDumpBuf("a", "_alpha"); }));
    EXPECT_EQ((std::vector<unsigned char>{0, 1, 2, 10, 11, 12}), Bytes("a_alpha.raw"));

    // Alpha has 16-bit samples here and is reduced to 8 bits like colour.
    IrsRas const w = WithAlpha(Irs::RGB16, 2, 1);
    Set(w, 0, 0, 0, 0, true);
    Set(w, 1, 0, 0, 65535, true);
    Announced([&] { w.test_alphaDumpBuf("w", ""); });
    EXPECT_EQ((std::vector<unsigned char>{0, 255}), Bytes("w.raw"));
}

TEST_F(IrsTestDump, ReadBackRestoresTheSamplesAndMakesAlphaOpaque)
{
    IrsRas const src = Plain(Irs::RGB, 3, 2);
    src.test_patternFill(1, 3);
    Announced([&] { src.test_dumpBuf("rb", ""); });
    IrsRas const dst = WithAlpha(Irs::RGB, 3, 2);
    // A starting alpha of 4 makes sure that the 255 found below was written by test_readBuf.
    dst.alphaFill(dst.rect(), 4);
    EXPECT_TRUE(dst.test_readBuf("rb.raw"));
    EXPECT_EQ(src.test_hash(), dst.test_hash());
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(255.0, Get(dst, x, 1, 0, true));

    // A file made by ImageMagick reads the same way.
    Tool("/usr/bin/convert-im6.q16 -size 2x1 xc:'rgb(10,20,30)' -depth 8 -compress none rgb:im.raw");
    MemRas m(Irs::RGB, 2, 1, 0);
    EXPECT_TRUE(m.ras.test_readBuf("im.raw"));
    EXPECT_EQ((std::vector<unsigned char>{10, 20, 30, 10, 20, 30}), m.bytes());
}

TEST_F(IrsTestDump, SolidStores)
{
    // A solid store repeats its one pixel; a 16-bit one is converted first.
    IrsRas const solid = IrsCreateSolid(IrsSpec(Irs::RGB, R(0, 0, 2, 2), 1.0));
    // One stored pixel must come out as 2 * 2 copies, 12 bytes.
    solid.fill(7, 8, 9, 0, 0);
    Announced([&] { solid.test_dumpBuf("s", ""); });
    EXPECT_EQ((std::vector<unsigned char>{7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9}), Bytes("s.raw"));
    IrsRas const wide = IrsCreateSolid(IrsSpec(Irs::RGB16, R(0, 0, 2, 1), 1.0));
    wide.fill(0, 65535, 257 * 3, 0, 0);
    Announced([&] { wide.test_dumpBuf("w", ""); });
    EXPECT_EQ((std::vector<unsigned char>{0, 255, 3, 0, 255, 3}), Bytes("w.raw"));

    // Reading into a standard store that holds one value makes it
    // addressable pixels first.
    Write("in.raw", {1, 2, 3, 4, 5, 6});
    IrsRas const target = IrsCreateStandard(IrsSpec(Irs::RGB, R(0, 0, 2, 1), 1.0), nullptr);
    // Without this precondition the later EXPECT_FALSE would prove nothing. The file's two pixels
    // differ, so a single stored value could not hold them.
    ASSERT_TRUE(target.bufRawConst()->isSolid());
    EXPECT_TRUE(target.test_readBuf("in.raw"));
    EXPECT_FALSE(target.bufRawConst()->isSolid());
    EXPECT_EQ(4.0, Get(target, 1, 0, 0));
    EXPECT_EQ(6.0, Get(target, 1, 0, 2));
}

TEST_F(IrsTestDump, ConcurrentDumpsDoNotInterleave)
{
    IrsRas const r = Plain(Irs::RGB, 40, 30);
    r.test_patternFill(0, 1);
    // The threads are joined inside the captured call, so all their output has arrived before the
    // capture ends.
    std::string const out = Announced([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&r, t] {
                // Each thread and round has its own file name, so stdout is the only output the
                // dumps share.
                for (int i = 0; i < 10; ++i)
                    r.test_dumpBuf(("t" + std::to_string(t)).c_str(), ("_" + std::to_string(i)).c_str());
            });
        for (std::thread& t : threads)
            t.join();
    });
    std::istringstream lines(out);
    int count = 0;
    // rfind with position 0 is a prefix test. Mixed output would break a prefix or change the
    // count from 4 * 10 lines.
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_EQ(0u, line.rfind("dumping to 40x30x3 file:t", 0)) << line;
    EXPECT_EQ(40, count);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(size_t(40 * 30 * 3), Bytes("t" + std::to_string(t) + "_9.raw").size());
}

TEST_F(IrsTestDump, ReadBufMissingShortAndLongFiles)
{
    MemRas m(Irs::Matte, 4, 2, 7);
    EXPECT_FALSE(m.ras.test_readBuf("missing.raw"));
    Write("short.raw", {1, 2});
    // A short file still counts as success: two samples are replaced and the other six keep their
    // 7.
    EXPECT_TRUE(m.ras.test_readBuf("short.raw"));
    EXPECT_EQ((std::vector<unsigned char>{1, 2, 7, 7, 7, 7, 7, 7}), m.bytes());

    // A handle on the last row of the store: the read stops at the store's
    // end, however long the file.
    Write("long.raw", std::vector<unsigned char>(100, 9));
    IrsRas last = m.ras;
    // The rect is two pixels wide, but three bytes change: reading starts at its first pixel,
    // sample 4 + 1 = 5, and runs to the end of the store at sample 7, past the rect's right edge.
    last.rect(R(1, 1, 3, 2));
    EXPECT_TRUE(last.test_readBuf("long.raw"));
    EXPECT_EQ((std::vector<unsigned char>{1, 2, 7, 7, 7, 9, 9, 9}), m.bytes());
    EXPECT_TRUE(m.guardsIntact());
}

}  // namespace
