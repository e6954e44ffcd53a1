#pragma once
// A writable open file over bytes in memory, for the writers: writes land in
// `bytes` (growing it), reads are served from it. The read-only fake of the
// kit stays as it is.

#include "IgcFfTestKit.h"

#include <fstream>

class IgcFfMemFile : public IgcFileRaw {
public:
    static IgcSmartPointer<IgcFfMemFile> Make(std::string bytes = {}, std::string name = "mem.bin")
    {
        return IgcSmartPointer<IgcFfMemFile>(new IgcFfMemFile(std::move(bytes), std::move(name)));
    }
    static IgcSmartPointer<IgcFfMemFile> Load(std::string const& path)
    {
        return Make(IgcFfTestKit::ReadAll(path), path);
    }
    void save(std::string const& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    std::string bytes;
    int64_t bytesRead = 0;

    IgcFilePath pathname() const override { return IgcFilePath(identifier()); }
    bool isWriteable_() const override { return true; }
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
        bytesRead += size;
        std::memcpy(buffer, bytes.data() + offset, size_t(size));
    }
    void write_(void const* data, int size, unsigned offset) override
    {
        if (bytes.size() < size_t(offset) + size_t(size))
            bytes.resize(size_t(offset) + size_t(size));
        std::memcpy(bytes.data() + offset, data, size_t(size));
    }
    void extend_(unsigned n) override
    {
        if (bytes.size() < n)
            bytes.resize(n);
    }
    unsigned append_(void const* data, int size, int, int) override
    {
        unsigned const at = unsigned(bytes.size());
        write_(data, size, at);
        return at;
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

private:
    [[noreturn]] static void Unsupported()
    {
        IgcThrow(new IgcEx_Unsupported("asynchronous transfer of a memory file", IGC_WHERE));
    }
    IgcFfMemFile(std::string b, std::string name) : IgcFileRaw(new IgcFfFakeSpec(std::move(name))), bytes(std::move(b)) {}
};

namespace IgcFfTestKit {

// A netpbm image (P5 or P6, maxval 255) as its dimension, channel count and
// samples; what the reference decoders write.
struct Pnm {
    int w = 0, h = 0, c = 0;
    std::vector<unsigned char> px;
};
inline Pnm ParsePnm(std::string const& s)
{
    Pnm p;
    std::istringstream in(s);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.w >> p.h >> maxval;
    in.get();
    p.c = magic == "P6" ? 3 : 1;
    p.px.resize(size_t(p.w) * p.h * p.c);
    in.read(reinterpret_cast<char*>(p.px.data()), std::streamsize(p.px.size()));
    return p;
}
inline void WritePpm(std::string const& path, int w, int h, std::vector<unsigned char> const& rgb)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<char const*>(rgb.data()), std::streamsize(rgb.size()));
}

}  // namespace IgcFfTestKit
