#pragma once
// The TIFF test kit: an open file over bytes in memory that counts its
// transfers and places appends as the real file does, a maker of TIFF
// streams byte by byte in either byte order (for files our writer would
// never make), a scratch directory and runners of the libtiff tools. The
// memory file's body, the tool runner and the scratch directory are the
// format base's.

#include "../IgcFf/IgcFfTestKit.h"

#include "IgcTiff/IgcTiff.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

// Bytes in memory as an open file. Reads past the end raise the file
// layer's end-of-file exception; writes grow the bytes; appends go where
// the real file puts them (the first multiple of align after base at or
// after the end). Every transfer is counted. Asynchronous transfers are
// refused.
class IgcTiffMemFile : public IgcFfBytesFile {
public:
    static IgcSmartPointer<IgcTiffMemFile> Make(std::string bytes = {}, bool writeable = true,
                                                std::string name = "/mem.tif")
    {
        return IgcSmartPointer<IgcTiffMemFile>(new IgcTiffMemFile(std::move(bytes), writeable, std::move(name)));
    }

    bool writeable;
    int reads = 0, writes = 0, appends = 0;
    bool failReads = false;
    // When not negative: the transfers (writes and appends) that still
    // succeed; the next one fails with the file layer's write failure.
    int writesLeft = -1;

    void resetCounts() { reads = writes = appends = 0; }

    bool isWriteable_() const override { return writeable; }
    void setWriteable_() override { writeable = true; }
    using IgcFfBytesFile::read_;
    void read_(void* buffer, int size, unsigned offset) override
    {
        ++reads;
        if (failReads)
            IgcThrow(new IgcIoEx_ReadFailure(identifier(), IGC_WHERE));
        IgcFfBytesFile::read_(buffer, size, offset);
    }
    using IgcFfBytesFile::write_;
    void write_(void const* data, int size, unsigned offset) override
    {
        ++writes;
        spendWrite();
        put(data, size, offset);
    }
    void extend_(unsigned n) override
    {
        if (bytes.size() < n)
            bytes.resize(n);
    }
    using IgcFfBytesFile::append_;
    unsigned append_(void const* data, int size, int align, int base) override
    {
        ++appends;
        spendWrite();
        unsigned const at = Place(unsigned(bytes.size()), align, base);
        put(data, size, at);
        return at;
    }
    void spendWrite()
    {
        if (writesLeft == 0)
            IgcThrow(new IgcIoEx_WriteFailure(identifier(), IGC_WHERE));
        if (writesLeft > 0)
            --writesLeft;
    }

    // Where an append of the file layer lands.
    static unsigned Place(unsigned end, int align, int base)
    {
        if (align == 0)
            return end;
        uint64_t const b = unsigned(base), a = unsigned(align);
        uint64_t const k = end <= b ? 0 : (end - b - 1) / a + 1;
        return unsigned(b + k * a);
    }

protected:
    IgcTiffMemFile(std::string b, bool w, std::string name)
        : IgcFfBytesFile(std::move(b), std::move(name), "asynchronous memory file"), writeable(w) {}

    void put(void const* data, int size, unsigned at)
    {
        if (bytes.size() < size_t(at) + size_t(size))
            bytes.resize(size_t(at) + size_t(size));
        std::memcpy(bytes.data() + at, data, size_t(size));
    }
};

// A TIFF stream built byte by byte in the chosen byte order.
class TiffMaker {
public:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::string value;  // file order; placed out of line when longer than 4
    };

    explicit TiffMaker(bool big, std::string prefix = {}) : big_(big), base_(uint32_t(prefix.size())), b_(std::move(prefix))
    {
        b_ += big ? "MM" : "II";
        b_ += u16(42);
        b_ += u32(0);
    }

    bool big() const { return big_; }
    std::string const& bytes() const { return b_; }
    // Position relative to the stream's start.
    uint32_t here() const { return uint32_t(b_.size()) - base_; }
    void pad(size_t n, char c = '\0') { b_.append(n, c); }
    void even()
    {
        if (here() & 1)
            b_ += '\0';
    }

    std::string u16(uint32_t v) const { return bytes_(v, 2); }
    std::string u32(uint32_t v) const { return bytes_(v, 4); }
    std::string u64(uint64_t v) const { return bytes_(v, 8); }

    Entry shorts(uint16_t tag, std::initializer_list<uint32_t> v, uint16_t type = 3) const
    {
        Entry e{tag, type, uint32_t(v.size()), {}};
        for (uint32_t x : v)
            e.value += u16(x);
        return e;
    }
    Entry longs(uint16_t tag, std::vector<uint32_t> const& v, uint16_t type = 4) const
    {
        Entry e{tag, type, uint32_t(v.size()), {}};
        for (uint32_t x : v)
            e.value += u32(x);
        return e;
    }
    Entry rational(uint16_t tag, uint32_t num, uint32_t den, uint16_t type = 5) const
    {
        return {tag, type, 1, u32(num) + u32(den)};
    }
    Entry ascii(uint16_t tag, std::string const& text, uint32_t count) const { return {tag, 2, count, text}; }
    Entry raw(uint16_t tag, uint16_t type, uint32_t count, std::string value) const
    {
        return {tag, type, count, std::move(value)};
    }

    // Values first, then the IFD at an even position; returns its position.
    // `entryCount` other than -1 writes that count word instead of the true one.
    uint32_t ifd(std::vector<Entry> const& entries, uint32_t next = 0, int entryCount = -1)
    {
        std::vector<std::string> fields;
        for (Entry const& e : entries) {
            if (e.value.size() > 4) {
                even();
                fields.push_back(u32(here()));
                b_ += e.value;
            } else {
                std::string f = e.value;
                f.resize(4, '\0');
                fields.push_back(f);
            }
        }
        even();
        uint32_t const at = here();
        b_ += u16(entryCount < 0 ? uint32_t(entries.size()) : uint32_t(entryCount));
        for (size_t i = 0; i < entries.size(); ++i)
            b_ += u16(entries[i].tag) + u16(entries[i].type) + u32(entries[i].count) + fields[i];
        nextAt_ = here();
        b_ += u32(next);
        return at;
    }
    // Position of the next-IFD word of the last IFD made.
    uint32_t lastNextWord() const { return nextAt_; }
    void patch32(uint32_t at, uint32_t v) { b_.replace(base_ + at, 4, u32(v)); }
    void first(uint32_t ifdPos) { patch32(4, ifdPos); }

    // A minimal strip image: width x length, 8-bit grey, one strip of zeros.
    std::vector<Entry> greyImage(uint32_t w, uint32_t l, uint32_t stripAt) const
    {
        return {longs(256, {w}), longs(257, {l}), shorts(258, {8}), shorts(259, {1}), shorts(262, {1}),
                longs(273, {stripAt}), shorts(277, {1}), longs(278, {l}), longs(279, {w * l})};
    }

private:
    std::string bytes_(uint64_t v, int n) const
    {
        std::string s(size_t(n), '\0');
        for (int i = 0; i < n; ++i)
            s[size_t(big_ ? n - 1 - i : i)] = char((v >> (8 * i)) & 0xFF);
        return s;
    }

    bool big_;
    uint32_t base_;
    std::string b_;
    uint32_t nextAt_ = 0;
};

// A written stream read back byte by byte, independently of the library.
class TiffReader {
public:
    struct Entry {
        uint16_t tag = 0, type = 0;
        uint32_t count = 0;
        std::string field;  // the 4 value-field bytes, file order
        uint32_t fieldWord = 0;
    };

    explicit TiffReader(std::string bytes, uint32_t base = 0) : b_(std::move(bytes)), base_(base)
    {
        big_ = b_.size() > base_ && b_[base_] == 'M';
    }
    bool big() const { return big_; }
    uint32_t u16(uint32_t at) const { return get_(at, 2); }
    uint32_t u32(uint32_t at) const { return get_(at, 4); }
    uint32_t first() const { return u32(4); }
    std::vector<Entry> entries(uint32_t ifd) const
    {
        std::vector<Entry> out;
        uint32_t const n = u16(ifd);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t const at = ifd + 2 + 12 * i;
            Entry e;
            e.tag = uint16_t(u16(at));
            e.type = uint16_t(u16(at + 2));
            e.count = u32(at + 4);
            e.field = b_.substr(base_ + at + 8, 4);
            e.fieldWord = u32(at + 8);
            out.push_back(e);
        }
        return out;
    }
    uint32_t next(uint32_t ifd) const { return u32(ifd + 2 + 12 * u16(ifd)); }
    Entry find(uint32_t ifd, uint16_t tag) const
    {
        for (Entry const& e : entries(ifd))
            if (e.tag == tag)
                return e;
        return {};
    }
    std::string bytesAt(uint32_t at, size_t n) const { return b_.substr(base_ + at, n); }

private:
    uint32_t get_(uint32_t at, int n) const
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t const c = uint8_t(b_.at(size_t(base_) + at + size_t(i)));
            v |= c << (big_ ? 8 * (n - 1 - i) : 8 * i);
        }
        return v;
    }
    std::string b_;
    uint32_t base_;
    bool big_ = false;
};

namespace IgcTiffTestKit {

// Catches what fn throws: the engine exception's text, or "" for none.
template <class F>
std::string Thrown(F&& fn)
{
    try {
        fn();
    } catch (IgcException* e) {
        std::string const s = e->what();
        IgcAdopt(e);
        return s;
    }
    return {};
}

// The counted exception fn throws, of class E (null when none or another).
template <class E, class F>
IgcSmartPointerConst<IgcException> ThrownAs(F&& fn, bool* wasE)
{
    *wasE = false;
    try {
        fn();
    } catch (E* e) {
        *wasE = true;
        return IgcAdopt(e);
    } catch (IgcException* e) {
        return IgcAdopt(e);
    }
    return {};
}

using IgcFfTestKit::ReadAll;
using IgcFfTestKit::Run;
using IgcFfTestKit::ToolResult;
using IgcFfTestKit::WriteAll;

// A reference tool of /usr/bin that must succeed (a missing tool fails the
// test).
inline std::string Tool(std::string const& program, std::string const& args)
{
    return IgcFfTestKit::Tool("/usr/bin/" + program, args);
}

// The file's byte order as the tests run it: each format test runs with
// new files in both orders.
struct ByteOrder {
    bool big;
    ByteOrder(bool b) : big(b) { IgcTiff::Test_NewFilesBigEndian(b); }
    ~ByteOrder() { IgcTiff::Test_NewFilesBigEndian(false); }
};

}  // namespace IgcTiffTestKit

using IgcTiffScratch = IgcFfScratch;
