/*
 * Keeps a whole file as one string behind the engine's raw-file interface. A format's writer fills
 * the string through synchronous writes and appends, and the benchmark then takes the string as
 * the finished file. Over goes the other way and wraps finished bytes for a decoder to open.
 */
#pragma once
// What the file-format benchmarks share: an open file over memory, so that
// the figures are of the formats' code and not of a disk.

#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcFileSpec.h"
#include "IgcIo/IgcFileTime.h"
#include "IgcIo/IgcIoException.h"

#include <cstring>
#include <string>

namespace IgcFfBenchKit {

class BenchSpec : public IgcFileSpec {
public:
    // Identity is by address: each MemFile makes its own spec, so two files differ although both
    // are called "bench".
    bool sameSpec_(IgcFileSpec const* o) const override { return o == this; }
    bool exists_() const override { return true; }
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr) const override { return {}; }
    IgcSmartPointer<IgcFileRaw> createTemp_(unsigned) const override { return {}; }
    char const* identifier_() const override { return "bench"; }
};

// An open file over memory.
class MemFile : public IgcFileRaw {
public:
    MemFile() : IgcFileRaw(new BenchSpec) {}
    std::string bytes;
    IgcFilePath pathname() const override { return IgcFilePath("bench"); }
    bool isWriteable_() const override { return true; }
    bool isTemp_() const override { return false; }
    unsigned length_() const override { return unsigned(bytes.size()); }
    void setWriteable_() override {}
    void close_() override {}
    void die_() override {}
    bool isDead_() const override { return false; }
    void deleteOnDrop_(bool) override {}
    bool deleteOnDrop_() const override { return false; }
    void read_(void* b, int n, unsigned at) override
    {
        // Added as size_t so that the sum cannot wrap at 32 bits. Of 10 bytes, 4 at offset 6 can
        // be read; 5 throw before anything is copied.
        if (size_t(at) + size_t(n) > bytes.size())
            IgcThrow(new IgcIoEx_Unexpected_EndOfFile("bench", IGC_WHERE));
        std::memcpy(b, bytes.data() + at, size_t(n));
    }
    void write_(void const* d, int n, unsigned at) override
    {
        // Writing past the end fills the gap with zeros: 4 bytes at offset 20 of a 10-byte file
        // make it 24 long. Writing inside leaves the length alone.
        if (bytes.size() < size_t(at) + size_t(n))
            bytes.resize(size_t(at) + size_t(n));
        std::memcpy(bytes.data() + at, d, size_t(n));
    }
    void extend_(unsigned) override {}
    unsigned append_(void const* d, int n, int, int) override
    {
        // The result is the offset where the data begins, so it is taken before the string grows.
        unsigned const at = unsigned(bytes.size());
        bytes.append(static_cast<char const*>(d), size_t(n));
        return at;
    }
    // Request-based calls complete nothing, which is why both async queries below answer no.
    void read_(IgcSmartPointer<IgcFileRequest> const&) override {}
    void write_(IgcSmartPointer<IgcFileRequest> const&) override {}
    unsigned append_(IgcSmartPointer<IgcFileRequest> const&, int, int) override { return 0; }
    bool supportsAsyncRead_() const override { return false; }
    bool supportsAsyncWrite_() const override { return false; }
    int fileId() const override { return -1; }
    void issue(IgcIoRequest*) override {}
    void processCompletion(IgcIoRequest*, int) override {}
    IgcFileTime time_() override { return IgcFileTime(); }
    void rename_(IgcFileSpec const*) override {}
    void renamed_(IgcFileSpec const*) override {}
    void destroy_() override {}
};

inline IgcSmartPointer<MemFile> Over(std::string const& bytes)
{
    IgcSmartPointer<MemFile> m(new MemFile);
    // A copy, so a decoder's file is separate from the cached bytes.
    m->bytes = bytes;
    return m;
}

}  // namespace IgcFfBenchKit
