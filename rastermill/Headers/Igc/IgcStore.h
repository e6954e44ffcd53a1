#pragma once
// The storable stream: a header of text lines naming the mode and the byte
// order, then values as decimal text (ASCII mode) or raw bytes (binary mode),
// written by the IgcStore overloads and read back by the IgcLoad overloads in
// the same order and with the same types.
//
// Binary integers are in the header's byte order on any host; floating-point
// values are always most significant byte first. Geometric values (points and
// so on) have their overloads beside their own types.

#include "Igc/IgcException.h"

#include <iosfwd>
#include <string>

class IgcLoadAndStoreContext {
public:
    // Fixed underlying types: a caller may pass any int (see IgcStoreContext).
    enum Mode : int { ASCII = 0, Binary = 1 };
    enum ByteOrder : int { LittleEndian = 0, BigEndian = 1 };

    ByteOrder byteOrder() const noexcept { return byteOrder_; }
    Mode mode() const noexcept { return mode_; }
    int version() const noexcept { return version_; }

protected:
    IgcLoadAndStoreContext(ByteOrder order, Mode mode, int version) noexcept
        : byteOrder_(order), mode_(mode), version_(version) {}

    ByteOrder byteOrder_;
    Mode mode_;
    int version_;
};

// Writes the header at once; `caller` (null for none) becomes a header line of
// its own. A byte order other than BigEndian is little endian, a mode other
// than Binary is ASCII.
class IgcStoreContext : public IgcLoadAndStoreContext {
public:
    IgcStoreContext(std::ostream& os, IgcLoadAndStoreContext::Mode mode,
                    IgcLoadAndStoreContext::ByteOrder order, char const* caller = nullptr);

    std::ostream& stream() const noexcept { return os_; }

private:
    std::ostream& os_;
};

// Reads and checks the header, leaving the stream at the first value; raises
// one of the IgcEx_Storable exceptions when the header is not valid.
class IgcLoadContext : public IgcLoadAndStoreContext {
public:
    explicit IgcLoadContext(std::istream& is);

    std::istream& stream() const noexcept { return is_; }

private:
    std::istream& is_;
};

// ---- Writing ----------------------------------------------------------------

void IgcStore(signed char v, IgcStoreContext& cx);
void IgcStore(unsigned char v, IgcStoreContext& cx);
void IgcStore(short v, IgcStoreContext& cx);
void IgcStore(unsigned short v, IgcStoreContext& cx);
void IgcStore(int v, IgcStoreContext& cx);
void IgcStore(unsigned int v, IgcStoreContext& cx);
// The high 32 bits, the separator ",", the low 32 bits, each as an int.
void IgcStore(long long v, IgcStoreContext& cx);
// ASCII: in the stream's own floating-point format (6 significant digits
// unless the caller sets the stream's precision).
void IgcStore(float v, IgcStoreContext& cx);
void IgcStore(double v, IgcStoreContext& cx);
// ASCII mode only; binary mode writes nothing.
void IgcStoreSeparator(char c, IgcStoreContext& cx);

// ---- Reading ----------------------------------------------------------------
// ASCII reads skip white space first. A failed read raises
// IgcEx_StorableBadSyntax; a character or integer read that reaches the end of
// the stream raises IgcEx_StorableEOS, so writers end with a separator. The
// target is assigned only when a value was read.

void IgcLoad(signed char& v, IgcLoadContext& cx);
void IgcLoad(unsigned char& v, IgcLoadContext& cx);
void IgcLoad(short& v, IgcLoadContext& cx);
void IgcLoad(unsigned short& v, IgcLoadContext& cx);
void IgcLoad(int& v, IgcLoadContext& cx);
void IgcLoad(unsigned int& v, IgcLoadContext& cx);
void IgcLoad(long long& v, IgcLoadContext& cx);
void IgcLoad(float& v, IgcLoadContext& cx);
void IgcLoad(double& v, IgcLoadContext& cx);
// ASCII mode: the next byte that is not white space must be `c`. A white-space
// `c` is skipped by the next read like any white space, so nothing is read
// for it. Binary mode: nothing.
void IgcLoadSeparator(char c, IgcLoadContext& cx);

// ---- Failures ---------------------------------------------------------------

class IgcEx_StorableEmpty : public IgcException {
public:
    explicit IgcEx_StorableEmpty(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcException(where, cause) {}
    char const* what() override { return "Stream is empty."; }
    using IgcException::what;
};

class IgcEx_StorableNot : public IgcException {
public:
    explicit IgcEx_StorableNot(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcException(where, cause) {}
    char const* what() override { return "Stream is not an storable stream."; }
    using IgcException::what;
};

class IgcEx_StorableBadMode : public IgcException {
public:
    explicit IgcEx_StorableBadMode(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcException(where, cause) {}
    char const* what() override { return "Bad mode for stream."; }
    using IgcException::what;
};

class IgcEx_StorableBadByteOrder : public IgcException {
public:
    explicit IgcEx_StorableBadByteOrder(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcException(where, cause) {}
    char const* what() override { return "Bad byte order for stream."; }
    using IgcException::what;
};

class IgcEx_StorableBadVersion : public IgcException {
public:
    explicit IgcEx_StorableBadVersion(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcException(where, cause) {}
    char const* what() override { return "Bad version in stream."; }
    using IgcException::what;
};

class IgcEx_StorableNoSOD : public IgcException {
public:
    explicit IgcEx_StorableNoSOD(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcException(where, cause) {}
    char const* what() override { return "No start of data in stream."; }
    using IgcException::what;
};

class IgcEx_StorableEOS : public IgcException {
public:
    explicit IgcEx_StorableEOS(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcException(where, cause) {}
    char const* what() override { return "Unexpected end of stream."; }
    using IgcException::what;
};

// Carries the stream's read position (-1 when the stream could not report
// one, as after a failed read).
class IgcEx_StorableBadSyntax : public IgcException {
public:
    IgcEx_StorableBadSyntax(long long position, IgcWhere const* where, IgcException* cause = nullptr);
    char const* what() override { return message_.c_str(); }
    using IgcException::what;
    long long position() const noexcept { return position_; }

private:
    long long position_;
    std::string message_;
};
