#pragma once
// The format test kit: a fake open file that counts its reads and fails on
// demand, a scratch directory, the fixture generator and small runners of
// the reference tools (ImageMagick, netpbm, libtiff, Pillow) that make and
// check files independently of our own readers and writers.

#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcFileSpec.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileTime.h"
#include "IgcIo/IgcIoException.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef IGCFF_FIXTURE_SCRIPT
#error "the build names the fixture generator"
#endif

// The identity of a fake file: only its name is ever asked for.
class IgcFfFakeSpec : public IgcFileSpec {
public:
    explicit IgcFfFakeSpec(std::string name) : name_(std::move(name)) {}
    bool sameSpec_(IgcFileSpec const* other) const override { return other == this; }
    bool exists_() const override { return true; }
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr) const override { return {}; }
    IgcSmartPointer<IgcFileRaw> createTemp_(unsigned) const override { return {}; }
    char const* identifier_() const override { return name_.c_str(); }

private:
    std::string name_;
};

// The body every open file over bytes in memory of the tests shares: the
// bytes, bounds-checked reads out of them, and no asynchronous transfers
// (the formats read synchronously). The kinds add what they record.
class IgcFfBytesFile : public IgcFileRaw {
public:
    std::string bytes;

    IgcFilePath pathname() const override { return IgcFilePath(identifier()); }
    bool isTemp_() const override { return false; }
    unsigned length_() const override { return unsigned(bytes.size()); }
    void setWriteable_() override {}
    void close_() override {}
    void die_() override {}
    bool isDead_() const override { return false; }
    void deleteOnDrop_(bool) override {}
    bool deleteOnDrop_() const override { return false; }
    void read_(void* buffer, int size, unsigned offset) override
    {
        if (size < 0 || size_t(offset) + size_t(size) > bytes.size())
            IgcThrow(new IgcIoEx_Unexpected_EndOfFile(identifier(), IGC_WHERE));
        std::memcpy(buffer, bytes.data() + offset, size_t(size));
    }
    void read_(IgcSmartPointer<IgcFileRequest> const&) override { Unsupported(); }
    void write_(IgcSmartPointer<IgcFileRequest> const&) override { Unsupported(); }
    unsigned append_(IgcSmartPointer<IgcFileRequest> const&, int, int) override { Unsupported(); }
    bool supportsAsyncRead_() const override { return false; }
    bool supportsAsyncWrite_() const override { return false; }
    int fileId() const override { return -1; }
    void issue(IgcIoRequest*) override { Unsupported(); }
    void processCompletion(IgcIoRequest*, int) override { Unsupported(); }
    IgcFileTime time_() override { return IgcFileTime(); }
    void rename_(IgcFileSpec const*) override {}
    void renamed_(IgcFileSpec const*) override {}
    void destroy_() override {}

protected:
    // refusal: the text of the exception an asynchronous transfer raises.
    IgcFfBytesFile(std::string b, std::string name, char const* refusal)
        : IgcFileRaw(new IgcFfFakeSpec(std::move(name))), bytes(std::move(b)), refusal_(refusal) {}

private:
    [[noreturn]] void Unsupported() const { IgcThrow(new IgcEx_Unsupported(refusal_, IGC_WHERE)); }
    char const* refusal_;
};

// An open file over bytes in memory. Every read is recorded (offset and
// size); failNextRead makes the next read raise IgcIoEx_ReadFailure after
// scribbling over the caller's buffer, as a half-done system read may.
class IgcFfFakeFile : public IgcFfBytesFile {
public:
    struct Read {
        unsigned offset;
        int size;
        bool operator==(Read const&) const = default;
    };

    static IgcSmartPointer<IgcFfFakeFile> Make(std::string bytes, std::string name = "fake.bin")
    {
        return IgcSmartPointer<IgcFfFakeFile>(new IgcFfFakeFile(std::move(bytes), std::move(name)));
    }
    // Bytes 0, 1, 2, ... modulo 251, so that every offset is recognisable.
    static std::string Pattern(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = char(i % 251);
        return s;
    }

    std::vector<Read> reads;
    bool failNextRead = false;

    bool isWriteable_() const override { return false; }
    using IgcFfBytesFile::read_;
    void read_(void* buffer, int size, unsigned offset) override
    {
        reads.push_back({offset, size});
        if (failNextRead) {
            failNextRead = false;
            std::memset(buffer, 0xEE, size_t(size));
            IgcThrow(new IgcIoEx_ReadFailure(identifier(), IGC_WHERE));
        }
        IgcFfBytesFile::read_(buffer, size, offset);
    }
    void write_(void const*, int, unsigned) override {}
    using IgcFfBytesFile::write_;
    void extend_(unsigned) override {}
    unsigned append_(void const*, int, int, int) override { return 0; }
    using IgcFfBytesFile::append_;

private:
    IgcFfFakeFile(std::string b, std::string name)
        : IgcFfBytesFile(std::move(b), std::move(name), "asynchronous transfer of a fake file") {}
};

namespace IgcFfTestKit {

// Runs a shell command; its exit status and standard output.
struct ToolResult {
    int status = -1;
    std::string out;
};
inline ToolResult Run(std::string const& command)
{
    ToolResult r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int const st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The reference tools, by their Debian names. Each fails the test (it does
// not skip) when the tool is missing or refuses.
inline std::string Tool(std::string const& name, std::string const& args)
{
    ToolResult const r = Run(name + " " + args);
    EXPECT_EQ(0, r.status) << name << " " << args << ":\n" << r.out;
    return r.out;
}
// ImageMagick: always with explicit depth and compression.
inline std::string ImageMagick(std::string const& args) { return Tool("/usr/bin/convert-im6.q16", args); }
inline std::string Netpbm(std::string const& program, std::string const& args)
{
    return Tool("/usr/bin/" + program, args);
}
inline std::string TiffInfo(std::string const& file) { return Tool("/usr/bin/tiffinfo", file); }
inline std::string TiffDump(std::string const& file) { return Tool("/usr/bin/tiffdump", file); }

// Writes the named fixture into dir with the committed generator (Pillow
// under the system Python); returns its path.
inline std::string Fixture(std::string const& dir, std::string const& name)
{
    Tool("/usr/bin/python3", std::string(IGCFF_FIXTURE_SCRIPT) + " " + dir + " " + name);
    return dir + "/" + name;
}

inline std::string ReadAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
inline void WriteAll(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace IgcFfTestKit

// A scratch directory of the test's own.
class IgcFfScratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/igcff_test_XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(tmpl));
        dir_ = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(std::string const& name) const { return dir_ + "/" + name; }

    std::string dir_;
};
