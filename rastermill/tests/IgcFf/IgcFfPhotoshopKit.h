#pragma once
// Photoshop resource streams written by hand from the block layout, a walker
// that splits a stream back into blocks, and the writer and reader stand-ins
// the resource tests share. None of it calls the engine's own codecs.

#include "IgcFfFormatKit.h"

#include "Igc/IgcLogEvent.h"
#include "IgcFf/IgcFfPhotoshopResourceContainers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace IgcFfPsKit {

inline std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }
inline std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string Zeros(size_t n) { return std::string(n, '\0'); }

// A block as the format lays it out: the name field padded to even length
// (00 00 when empty), the data padded to even length. `size` overrides the
// size field (the data is written as given).
inline std::string Block(int id, std::string const& name, std::string const& data, int64_t size = -1)
{
    std::string b = "8BIM" + Be16(unsigned(id));
    b += char(name.size());
    b += name;
    if (name.size() % 2 == 0)
        b += '\0';
    b += Be32(uint32_t(size < 0 ? int64_t(data.size()) : size));
    b += data;
    if (data.size() % 2 != 0)
        b += '\0';
    return b;
}

// Path records, coordinates in units of 2^-24.
inline std::string LengthRecord(int selector, unsigned knots)
{
    return Be16(unsigned(selector)) + Be16(knots) + Zeros(22);
}
struct Fixed {
    int32_t x, y;
};
inline std::string KnotRecord(int selector, Fixed pre, Fixed anchor, Fixed post)
{
    std::string r = Be16(unsigned(selector));
    for (Fixed const& p : {pre, anchor, post})
        r += Be32(uint32_t(p.y)) + Be32(uint32_t(p.x));
    return r;
}
inline std::string FillRecord() { return Be16(6) + Zeros(24); }
constexpr int32_t One = 1 << 24;

// 16.16 as Photoshop stores resolutions.
inline std::string Resolution(unsigned x, unsigned y)
{
    return Be32(x << 16) + Be16(1) + Be16(1) + Be32(y << 16) + Be16(1) + Be16(1);
}

// A 2999 block's data: name, flatness bytes, the word 1.
inline std::string ClipInfo(std::string const& name, std::string const& flatness = Zeros(4))
{
    return char(name.size()) + name + flatness + Be16(1);
}

// A stream split back into blocks.
struct Parsed {
    int id;
    std::string name;
    uint32_t size;
    std::string data;  // the size's bytes, without the pad
    size_t at;         // of the signature
};
inline std::vector<Parsed> Split(std::string const& s)
{
    std::vector<Parsed> out;
    size_t i = 0;
    while (i + 8 <= s.size() && s.compare(i, 4, "8BIM") == 0) {
        Parsed p;
        p.at = i;
        p.id = int((unsigned char)s[i + 4]) << 8 | (unsigned char)s[i + 5];
        size_t const n = (unsigned char)s[i + 6];
        p.name = s.substr(i + 7, n);
        size_t j = i + 7 + n + (n % 2 == 0 ? 1 : 0);
        p.size = uint32_t((unsigned char)s[j]) << 24 | uint32_t((unsigned char)s[j + 1]) << 16 |
                 uint32_t((unsigned char)s[j + 2]) << 8 | (unsigned char)s[j + 3];
        p.data = s.substr(j + 4, p.size);
        out.push_back(p);
        i = j + 4 + p.size + (p.size % 2);
    }
    EXPECT_EQ(i, s.size()) << "the stream is whole blocks";
    return out;
}
inline std::vector<int> Ids(std::string const& s)
{
    std::vector<int> ids;
    for (Parsed const& p : Split(s))
        ids.push_back(p.id);
    return ids;
}

inline IgcSmartPointer<IgcBufBase> Buf(std::string const& s)
{
    IgcBufSpec spec(int(s.size()), 8);
    IgcSmartPointer<IgcBufBase> b(new (spec) IgcBufBase(spec));
    if (!s.empty())
        std::memcpy(b->buf(), s.data(), s.size());
    return b;
}
inline std::string Str(IgcSmartPointer<IgcBufBase> const& b)
{
    return b.isNull() ? std::string() : std::string(reinterpret_cast<char const*>(b->bufConst()), size_t(b->bytes()));
}

// A memory reader that counts its walks.
class CountingReader : public IgcFfMemoryPhotoshopResourceReader {
public:
    explicit CountingReader(std::string const& s) : IgcFfMemoryPhotoshopResourceReader(Buf(s)) {}
    std::atomic<int> walks{0};

protected:
    void beginParse_() override
    {
        walks.fetch_add(1, std::memory_order_relaxed);
        IgcFfMemoryPhotoshopResourceReader::beginParse_();
    }
};

// A writer into a string that keeps every piece and marks the framing.
class StringWriter : public IgcFfPhotoshopResourceWriter {
public:
    using IgcFfPhotoshopResourceWriter::IgcFfPhotoshopResourceWriter;
    std::string bytes;
    int pieces = 0;

protected:
    int beginWrite_() override { return 1000; }
    int endWrite_() override { return 20000; }
    int writeBuffer_(int count, void const* data) override
    {
        bytes.append(static_cast<char const*>(data), size_t(count));
        ++pieces;
        return count;
    }
};

// The log's text from here on.
struct LogCapture {
    LogCapture()
    {
        IgcLogEvent::Level(1);
        IgcLogEvent::Clear();
    }
    std::string text() const
    {
        std::ostringstream os;
        IgcLogEvent::Dump(os);
        return os.str();
    }
    int count(std::string const& what) const
    {
        std::string const t = text();
        int n = 0;
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1))
            ++n;
        return n;
    }
};

// A closed contour through the points, by lines.
inline IgcPath Polygon(std::vector<IgcFXY> const& pts, char const* name = nullptr)
{
    IgcPath p;
    p.moveto(pts.front());
    for (size_t i = 1; i < pts.size(); ++i)
        p.lineto(pts[i]);
    p.closepath();
    p.name(name);
    return p;
}

// The segments of a path as plain values.
struct Seg {
    int type;
    IgcFXY a, c1, c2, b;
    bool operator==(Seg const&) const = default;
};
struct Contour {
    bool closed;
    std::vector<Seg> segs;
};
inline std::vector<Contour> Contours(IgcPath const& p)
{
    std::vector<Contour> out;
    for (IgcContour const* c = p.body()->contours().first(); c != nullptr; c = c->next()) {
        Contour k{c->body()->closed(), {}};
        for (IgcContourSegment const* s = c->body()->segments().first(); s != nullptr; s = s->next())
            k.segs.push_back({s->type(), s->pointFirst(), s->point1(), s->point2(), s->pointLast()});
        out.push_back(k);
    }
    return out;
}

inline std::ostream& operator<<(std::ostream& os, Seg const& s)
{
    return os << "{" << s.type << " (" << s.a.x << "," << s.a.y << ") (" << s.c1.x << "," << s.c1.y << ") ("
              << s.c2.x << "," << s.c2.y << ") (" << s.b.x << "," << s.b.y << ")}";
}

}  // namespace IgcFfPsKit
