#pragma once
// What the fuzz targets share: the engine up once per process, an open file
// over the input's bytes, a buffer of them, and a runner for which an engine
// exception is a defined outcome (anything else reaches the sanitizers or
// libFuzzer's crash and timeout handling).

#include "Igc/IgcBufBase.h"
#include "Igc/IgcException.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcFileSpec.h"
#include "IgcIo/IgcFileTime.h"
#include "IgcIo/IgcIoException.h"
#include "ImfFile/ImfFileModule.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace RmFuzz {

// Images are read only up to this many pixels; larger ones are opened only
// (the refusal of sizes a file cannot hold is its own test).
constexpr int64_t MaxPixels = int64_t(1) << 20;

inline void Start()
{
    static bool const up = [] {
        ImfFile_Grab();
        return true;
    }();
    (void)up;
}

template <class F>
void Run(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
    }
}

class Spec : public IgcFileSpec {
public:
    bool sameSpec_(IgcFileSpec const* other) const override { return other == this; }
    bool exists_() const override { return true; }
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr) const override { return {}; }
    IgcSmartPointer<IgcFileRaw> createTemp_(unsigned) const override { return {}; }
    char const* identifier_() const override { return "fuzz.in"; }
};

// A read-only open file over the bytes; reads past the end raise the file
// layer's end-of-file exception, as a real file's do.
class MemFile : public IgcFileRaw {
public:
    static IgcSmartPointer<MemFile> Make(uint8_t const* data, size_t size)
    {
        return IgcSmartPointer<MemFile>(new MemFile(std::string(reinterpret_cast<char const*>(data), size)));
    }

    std::string bytes;

    IgcFilePath pathname() const override { return IgcFilePath(identifier()); }
    bool isTemp_() const override { return false; }
    bool isWriteable_() const override { return false; }
    unsigned length_() const override { return unsigned(bytes.size()); }
    void setWriteable_() override { Unsupported(); }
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
    void write_(void const*, int, unsigned) override { Unsupported(); }
    void write_(IgcSmartPointer<IgcFileRequest> const&) override { Unsupported(); }
    void extend_(unsigned) override { Unsupported(); }
    unsigned append_(void const*, int, int, int) override { Unsupported(); }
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
    explicit MemFile(std::string b) : IgcFileRaw(new Spec), bytes(std::move(b)) {}
    [[noreturn]] void Unsupported() const
    {
        IgcThrow(new IgcEx_Unsupported("a transfer the fuzz file does not make", IGC_WHERE));
    }
};

// The bytes in an engine buffer, for the readers that parse memory.
inline IgcSmartPointer<IgcBufBase> Buf(uint8_t const* data, size_t size)
{
    IgcBufSpec spec(int(size), 8);
    IgcSmartPointer<IgcBufBase> b(new (spec) IgcBufBase(spec));
    if (size)
        std::memcpy(b->buf(), data, size);
    return b;
}

}  // namespace RmFuzz
