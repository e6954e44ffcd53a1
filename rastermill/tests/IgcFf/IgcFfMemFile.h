#pragma once
// A writable open file over bytes in memory, for the writers: writes land in
// `bytes` (growing it), reads are served from it. The read-only fake of the
// kit stays as it is.

#include "IgcFfTestKit.h"

class IgcFfMemFile : public IgcFfBytesFile {
public:
    static IgcSmartPointer<IgcFfMemFile> Make(std::string bytes = {}, std::string name = "mem.bin")
    {
        return IgcSmartPointer<IgcFfMemFile>(new IgcFfMemFile(std::move(bytes), std::move(name)));
    }
    static IgcSmartPointer<IgcFfMemFile> Load(std::string const& path)
    {
        return Make(IgcFfTestKit::ReadAll(path), path);
    }
    void save(std::string const& path) const { IgcFfTestKit::WriteAll(path, bytes); }

    int64_t bytesRead = 0;

    bool isWriteable_() const override { return true; }
    using IgcFfBytesFile::read_;
    void read_(void* buffer, int size, unsigned offset) override
    {
        IgcFfBytesFile::read_(buffer, size, offset);
        bytesRead += size;
    }
    using IgcFfBytesFile::write_;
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
    using IgcFfBytesFile::append_;
    unsigned append_(void const* data, int size, int, int) override
    {
        unsigned const at = unsigned(bytes.size());
        write_(data, size, at);
        return at;
    }

private:
    IgcFfMemFile(std::string b, std::string name)
        : IgcFfBytesFile(std::move(b), std::move(name), "asynchronous transfer of a memory file") {}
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
