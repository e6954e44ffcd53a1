/*
 * Stores plug-in data as slugs: blocks kept under an id in the collection of an object or project.
 * Values are written through a Stream into a growing handle. KorlanSlug then takes the written
 * bytes, and BaseSlug puts a four-byte header with byte order, data form and version in front and
 * hands the block to its location. Reading goes the other way: the header is normalised and
 * stripped, and the data is converted according to its version. Stream errors are thrown as a
 * long, while the slug methods report theirs as 16-bit codes.
 */
#include "xmlweave/Slugs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "support/VSL.h"
#include "xmlweave/XRef.h"

namespace {

constexpr int16_t kNoSlug = -36;
constexpr int16_t kNoHandle = -109;

// The type matters: catch clauses match exactly here, so a plain int 0 would pass by the catch
// (long) in MoveDocSlugToProjectSlug.
[[noreturn]] void StreamFailure() { throw long(0); }

long SizeOf(char** h) { return h ? long(GetHandleSize(h)) : 0; }

}  // namespace

// --- Stream -------------------------------------------------------------------

Stream::Stream(long size, long growth)
    : buffer(NewHandleClear(std::max(size, 0L))), capacity(buffer ? std::max(size, 0L) : 0), position(0),
      growth(growth), owns(1) {}

// Wraps an existing block for reading from its start; all of it counts as capacity. With owns 0
// the caller still has to dispose of the handle.
Stream::Stream(char** handle, unsigned char owns)
    : buffer(handle), capacity(SizeOf(handle)), position(0), growth(64), owns(owns) {}

Stream::~Stream() {
  if (owns && buffer) DisposeHandle(buffer);
}

// Moves the content into a larger zeroed handle. The buffer's handle changes, so a handle fetched
// earlier must not be used afterwards; a wrapped handle that is not owned stays with its caller
// and no longer receives what is written.
void Stream::Resize(long by) {
  if (!buffer || by <= 0) StreamFailure();
  Handle bigger = NewHandleClear(capacity + by);
  if (!bigger) StreamFailure();
  std::memcpy(*bigger, *buffer, size_t(capacity));
  if (owns) DisposeHandle(buffer);
  buffer = bigger;
  owns = 1;  // the grown buffer is ours whatever the old one was
  capacity += by;
}

void Stream::NeedToRead(long n) const {
  // Every read is checked here before bytes are copied, so a short stream throws and leaves
  // position where it was.
  if (n < 0 || !buffer || n > capacity - position) StreamFailure();
}

void Stream::SaveBuffer(const char* data, long length) {
  if (length <= 0) return;
  // Asking for length plus growth is enough because position never passes capacity: at 62 of 64
  // with growth 64, four bytes need 66, so the buffer grows by 68 to 132.
  if (position + length > capacity) Resize(length + growth);
  std::memcpy(Cursor(), data, size_t(length));
  position += length;
}

void Stream::LoadBuffer(char* data, long length) {
  if (length <= 0) return;
  NeedToRead(length);
  std::memcpy(data, Cursor(), size_t(length));
  position += length;
}

void Stream::SaveNumeric(const char* value, int size) {
  // Room for the whole number, never less than a long.
  if (position + std::max(size, 4) > capacity) Resize(size + growth);
  SaveNumber(value, size, Cursor());
  position += size;
}

void Stream::LoadNumeric(char* value, int size) {
  NeedToRead(size);
  LoadNumber(Cursor(), size, value);
  position += size;
}

// Values are native (little-endian here); the stream is little-endian on
// every platform, so the byte order is spelled out rather than copied.
void Stream::SaveNumber(const char* value, long size, char* to) {
  switch (size) {
    case 1: to[0] = value[0]; break;
    case 2: SaveNumber16(value, to); break;
    case 4: {
      uint32_t v;
      std::memcpy(&v, value, 4);
      // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
      for (int i = 0; i < 4; ++i) to[i] = char(v >> (8 * i));
      break;
    }
    case 8: SaveNumber64(value, to); break;
    default: break;
  }
}

void Stream::LoadNumber(const char* from, long size, char* value) {
  switch (size) {
    case 1: value[0] = from[0]; break;
    case 2: LoadNumber16(from, value); break;
    case 4: {
      uint32_t v = 0;
      // Without the uint8_t cast, a byte of 0x80 or more could be sign-extended where char is
      // signed and would set all the higher bits.
      for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(from[i])) << (8 * i);
      std::memcpy(value, &v, 4);
      break;
    }
    case 8: LoadNumber64(from, value); break;
    default: break;
  }
}

void Stream::SaveNumber16(const char* value, char* to) {
  uint16_t v;
  std::memcpy(&v, value, 2);
  to[0] = char(v);
  to[1] = char(v >> 8);
}

void Stream::SaveNumber64(const char* value, char* to) {
  uint64_t v;
  std::memcpy(&v, value, 8);
  for (int i = 0; i < 8; ++i) to[i] = char(v >> (8 * i));
}

void Stream::LoadNumber16(const char* from, char* value) {
  const uint16_t v = uint16_t(uint8_t(from[0]) | uint8_t(from[1]) << 8);
  std::memcpy(value, &v, 2);
}

void Stream::LoadNumber64(const char* from, char* value) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(uint8_t(from[i])) << (8 * i);
  std::memcpy(value, &v, 8);
}

// `long` is 64-bit here; the stream keeps the 32-bit record of the format.
Stream& Stream::operator<<(long v) {
  // Only values in the 32-bit range survive the round trip. The counts in front of text and
  // handles go through here too.
  const int32_t w = int32_t(v);
  SaveNumeric(reinterpret_cast<const char*>(&w), 4);
  return *this;
}
Stream& Stream::operator<<(short v) {
  SaveNumeric(reinterpret_cast<const char*>(&v), 2);
  return *this;
}
Stream& Stream::operator<<(unsigned char v) {
  SaveNumeric(reinterpret_cast<const char*>(&v), 1);
  return *this;
}
// Writes a four-byte count and then the characters without the ending zero: "ab" becomes 02 00 00
// 00 61 62. A null pointer is written like an empty text, and both are read back as null.
Stream& Stream::operator<<(const char* text) {
  const long n = text ? long(std::strlen(text)) : 0;
  *this << n;
  SaveBuffer(text, n);
  return *this;
}
// The text is taken as zero-terminated, not as a length-byte string.
Stream& Stream::operator<<(const unsigned char* text) { return *this << reinterpret_cast<const char*>(text); }
// Same layout as for text: a count, then the bytes. A null or empty handle writes a count of 0 and
// nothing else.
Stream& Stream::operator<<(char** const& handle) {
  const long n = handle && *handle ? SizeOf(handle) : 0;
  *this << n;
  if (n) {
    // The source may be our own buffer's neighbour; grow before copying.
    if (position + n > capacity) Resize(n + growth);
    std::memcpy(Cursor(), *handle, size_t(n));
    position += n;
  }
  return *this;
}

Stream& Stream::operator>>(long& v) {
  int32_t w;
  LoadNumeric(reinterpret_cast<char*>(&w), 4);
  v = w;
  return *this;
}
Stream& Stream::operator>>(short& v) {
  LoadNumeric(reinterpret_cast<char*>(&v), 2);
  return *this;
}
Stream& Stream::operator>>(unsigned char& v) {
  LoadNumeric(reinterpret_cast<char*>(&v), 1);
  return *this;
}
Stream& Stream::operator>>(char*& text) {
  long n;
  *this >> n;
  text = nullptr;
  if (n <= 0) return *this;
  // Checked before allocating, so that a damaged count throws instead of asking for a huge block,
  // and nothing is left allocated.
  NeedToRead(n);
  // One extra byte for the ending zero, which the stream does not hold. The caller owns the array
  // and frees it with delete[].
  text = new char[size_t(n) + 1];
  LoadBuffer(text, n);
  text[n] = 0;
  return *this;
}
Stream& Stream::operator>>(unsigned char*& text) { return *this >> reinterpret_cast<char*&>(text); }
Stream& Stream::operator>>(char**& handle) {
  long n;
  *this >> n;
  handle = nullptr;
  if (n <= 0) return *this;
  NeedToRead(n);
  // The caller owns the new handle and has to dispose of it.
  handle = NewHandle(n);
  if (!handle) StreamFailure();
  LoadBuffer(*handle, n);
  return *this;
}

// --- KorlanStream ----------------------------------------------------------------

KorlanStream& KorlanStream::operator<<(U16String& s) {
  // Writes encoding, one-byte flag and length, 2 + 1 + 4 = 7 bytes, and then the characters as a
  // handle with its own count. An empty string ends after the seven bytes, and the reader stops at
  // the same point.
  const long n = s.Len();
  *this << short(s.GetEncoding()) << (unsigned char)s.OneByteData() << n;
  if (n <= 0) return *this;
  Handle block;
  if (s.OneByteData()) {
    // The extra zeroed byte ends the text, which lets the reader find its length with strnlen.
    block = NewHandleClear(n + 1);
    if (!block) StreamFailure();
    std::memcpy(*block, s.GetStrStart(), size_t(std::min<long>(n, s.BytesLen())));
  } else {
    // The length unit and the code units, most significant byte first.
    block = NewHandleClear(2 * n + 2);
    if (!block) StreamFailure();
    const uint16_t* units = s.GetString();
    for (long i = 0; i <= n; ++i) {
      const uint16_t u = i == 0 ? uint16_t(n) : units[i];
      (*block)[2 * i] = char(u >> 8);
      (*block)[2 * i + 1] = char(u);
    }
  }
  try {
    *this << const_cast<char** const&>(block);
  } catch (...) {
    // Writing may throw when the stream cannot grow, so the temporary block is released before the
    // error goes on.
    DisposeHandle(block);
    throw;
  }
  DisposeHandle(block);
  return *this;
}

KorlanStream& KorlanStream::operator>>(U16String& s) {
  short encoding;
  unsigned char oneByte;
  long n;
  *this >> encoding >> oneByte >> n;
  if (n <= 0) return *this;
  char** block = nullptr;
  *this >> block;
  if (!block) return *this;
  const long m = SizeOf(block);
  if (oneByte) {
    uint8_t pstr[256];
    // The text is rebuilt as a length-byte string, so at most 255 bytes are taken, and never more
    // than the block holds.
    const long len = long(strnlen(*block, size_t(std::min<long>(m, 255))));
    pstr[0] = uint8_t(len);
    std::memcpy(pstr + 1, *block, size_t(len));
    s = U16String(pstr, encoding);
  } else {
    const auto* b = reinterpret_cast<const uint8_t*>(*block);
    // The stored length is limited by the units really present: a block of 6 bytes holds at most
    // (6 - 2) / 2 = 2, whatever its first unit says. A block under two bytes counts as empty.
    const long units = m >= 2 ? std::min<long>((b[0] << 8 | b[1]), (m - 2) / 2) : 0;
    std::vector<uint16_t> u(size_t(units) + 1);
    u[0] = uint16_t(units);
    for (long i = 1; i <= units; ++i) u[size_t(i)] = uint16_t(b[2 * i] << 8 | b[2 * i + 1]);
    s = U16String(u.data(), encoding);
  }
  DisposeHandle(block);
  return *this;
}

// --- slug locations ------------------------------------------------------------------

bool ISlugType::HasSlug() const {
  uint8_t has = 0;
  ad::adbox_4839(Collection(), mSlugId, &has);
  return has != 0;
}

int16_t ISlugType::GetSlugData(unsigned char* data, long& length) const {
  // The call takes a pointer to a 32-bit length while long is 64-bit, so the length goes through a
  // local copy in both directions.
  int32_t n = int32_t(length);
  const int16_t r = int16_t(ad::adbox_4838(Collection(), mSlugId, data, &n));
  length = n;
  return r;
}

int16_t ISlugType::SetSlugData(const unsigned char* data, long length) const {
  return int16_t(ad::adbox_4835(Collection(), mSlugId, data, int32_t(length)));
}

int16_t ISlugType::GetSlug(char*** handle) const {
  *handle = nullptr;
  return int16_t(ad::adbox_4837(Collection(), mSlugId, handle));
}

int16_t ISlugType::SetSlug(char** handle) const { return int16_t(ad::adbox_4836(Collection(), mSlugId, handle)); }

// Object and project slugs differ here only in how the collection is found; the calls above work
// on either through Collection().
int32_t ObjectSlugType::Collection() const { return ad::adbox_4960(int32_t(mObject)); }
int32_t ProjectSlugType::Collection() const { return ad::adbox_4957(int32_t(mProject)); }

MultiSlugType& MultiSlugType::operator=(const MultiSlugType& other) {
  // Without this test, assigning a location to itself would delete the very object that is about
  // to be cloned.
  if (this != &other) {
    delete mType;
    mType = other.mType->Clone();
  }
  return *this;
}

// --- slug records ----------------------------------------------------------------------

template <class Location>
BaseSlug<Location>::BaseSlug(const Location& location, short version, signed char dataForm, char** data)
    : mLocation(location), mDataSize(0), mByteOrder(1), mDataForm(dataForm), mVersion(version), mData(nullptr) {
  if (data) SetData(data, 1);
}

template <class Location>
BaseSlug<Location>::~BaseSlug() {
  if (mData) DisposeHandle(mData);
}

template <class Location>
void BaseSlug<Location>::SwapData(char** from, char** to) {
  // Despite the name, no bytes are reordered: the content is copied as it is, up to the smaller of
  // the two sizes.
  std::memcpy(*to, *from, size_t(std::min(SizeOf(from), SizeOf(to))));
}

template <class Location>
void BaseSlug<Location>::SwapHeader(void* header) {
  auto* h = static_cast<uint8_t*>(header);
  // Only the version takes two bytes, so it is the only part of the header that depends on byte
  // order.
  std::swap(h[2], h[3]);
}

// The header's version is big-endian when the mark is 1 (the stored form
// of this platform).
template <class Location>
char** BaseSlug<Location>::InsertHeader(char** data, long size) {
  if (size < 0 || (size > 0 && !data)) return nullptr;
  // The result is a new handle that the caller disposes of; data is left as it was. With mark 1,
  // form 1 and version 3 the header is 01 01 00 03.
  Handle h = NewHandle(size + 4);
  if (!h) return nullptr;
  (*h)[0] = char(mByteOrder);
  (*h)[1] = char(mDataForm);
  (*h)[2] = char(uint16_t(mVersion) >> 8);
  (*h)[3] = char(mVersion);
  if (size) std::memcpy(*h + 4, *data, size_t(size));
  return h;
}

template <class Location>
char** BaseSlug<Location>::StripHeader(char** slug, long size) {
  if (!slug || size < 4 || size > SizeOf(slug)) return nullptr;
  Handle h = NewHandle(size - 4);
  if (!h) return nullptr;
  std::memcpy(*h, *slug + 4, size_t(size - 4));
  return h;
}

template <class Location>
int16_t BaseSlug<Location>::Read() {
  if (!mLocation.IsValid()) return kNoSlug;
  char** slug = nullptr;
  mLocation.GetSlug(&slug);
  if (!slug) return kNoSlug;
  const long size = SizeOf(slug);
  if (size < 4) {
    DisposeHandle(slug);
    return kNoSlug;
  }
  // Brings a header with another mark to the stored form: 00 01 03 00 becomes 01 01 00 03, so the
  // version below always reads as big-endian.
  if ((*slug)[0] != 1) {
    SwapHeader(*slug);
    (*slug)[0] = 1;
  }
  const auto* h = reinterpret_cast<const uint8_t*>(*slug);
  mByteOrder = h[0];
  mDataForm = static_cast<signed char>(h[1]);
  // Must be set before SetData, which uses mVersion to choose the conversion.
  mVersion = int16_t(h[2] << 8 | h[3]);
  char** stripped = StripHeader(slug, size);
  DisposeHandle(slug);
  if (!stripped) return kNoHandle;
  const int16_t r = SetData(stripped, mDataForm);
  DisposeHandle(stripped);
  return r;
}

template <class Location>
int16_t BaseSlug<Location>::Write() {
  // Refuses when there is no data, so a slug whose data was cleared does not overwrite the stored
  // one.
  if (!mData || !mLocation.IsValid()) return kNoSlug;
  char** withHeader = InsertHeader(mData, mDataSize);
  if (!withHeader) return kNoHandle;
  const int16_t r = mLocation.SetSlug(withHeader);
  DisposeHandle(withHeader);
  return r;
}

template <class Location>
int16_t BaseSlug<Location>::SetData(char** data, signed char dataForm) {
  // Passing in the slug's own handle changes nothing; going on would dispose of the source before
  // it is copied.
  if (data && data == mData) return 0;
  if (mData) {
    DisposeHandle(mData);
    mData = nullptr;
    mDataSize = 0;
  }
  if (!data) return 0;
  char** copy = data;
  // Works on a copy, so the caller keeps its handle and must still dispose of it. The old data is
  // already gone at this point, and a failure leaves the slug empty.
  if (HandToHand(&copy) != noErr) return kNoHandle;
  if (dataForm != 1) SwapData(data, copy);
  char** out = nullptr;
  const int16_t r = ConvertDataToVersion(copy, out, mVersion);
  // The conversion may hand back the copy itself or a new handle; only in the second case is the
  // copy no longer needed.
  if (out != copy) DisposeHandle(copy);
  if (r) {
    if (out) DisposeHandle(out);
    return r;
  }
  mData = out;
  mDataForm = 1;
  mDataSize = SizeOf(mData);
  return 0;
}

// The template bodies are compiled here, so other sources can link only against this
// instantiation. A further location type needs its own line.
template class BaseSlug<MultiSlugType>;

int16_t KorlanSlug::WriteToSlug(Stream& s) {
  // Only the bytes written, not the stream's spare capacity.
  char** written = nullptr;
  if (s.GetHandle()) {
    // A stream with capacity 64 and 20 bytes written gives a block of 20.
    written = NewHandle(s.GetPosition());
    if (!written) return kNoHandle;
    std::memcpy(*written, *s.GetHandle(), size_t(s.GetPosition()));
  }
  int16_t r = SetData(written, 1);
  if (written) DisposeHandle(written);
  if (r) return r;
  return Write();
}

int16_t KorlanSlug::ConvertDataToVersion(char** data, char**& out, short version) {
  if (version == kXrefPoolSlugVersCur) {
    // Current data needs no work, and returning the same handle tells SetData to keep its copy.
    out = data;
  } else if (version == 2 && data) {
    KorlanStream s(64, 64);
    XRefPool::HandleToStream(data, s, false);
    out = NewHandle(s.GetPosition());
    if (!out) return -108;
    std::memcpy(*out, *s.GetHandle(), size_t(s.GetPosition()));
  }
  return 0;
}

// --- SlugObject ---------------------------------------------------------------------------

SlugObject::SlugObject(const SlugObject& other)
    : mOwner(other.mOwner), mSlugId(other.mSlugId), mVersion(other.mVersion), mSwapVersion(other.mSwapVersion) {
  if (other.mSwapName) {
    // Each object needs a name of its own, because SetupSwapInfo frees it with delete[].
    mSwapName = new char[std::strlen(other.mSwapName) + 1];
    std::strcpy(mSwapName, other.mSwapName);
  }
}

int16_t SlugObject::SetupSwapInfo() {
  char* name = nullptr;
  char* description = nullptr;
  short version = -1;
  GetSwapInfo(name, description, version);
  mSwapVersion = version;
  delete[] mSwapName;
  mSwapName = nullptr;
  if (!name) return 0;
  const int16_t r = VSLAddSwap(name, description);
  // The name is kept only when registration succeeded. SwapSlugObjectData takes a null name to
  // mean that the registered swap cannot be used.
  if (uint16_t(r) == 0) {
    mSwapName = new char[std::strlen(name) + 1];
    std::strcpy(mSwapName, name);
  }
  return r;
}

void SlugObject::SwapSlugObjectData(char* data, unsigned long length) {
  // A first byte of 1 marks data already in the stored order; swapping it again would undo the
  // work.
  if (!data || length < 4 || data[0] == 1) return;
  char header[4];
  // The raw header is kept because SwapOldSlugObjectData is given the block as it was before the
  // header swap.
  std::memcpy(header, data, 4);
  VSLSwap(data, 4, nullptr, SLUGOBJECT_SWAPALGNAME, vslConvert_WinToMac);
  const auto* h = reinterpret_cast<const uint8_t*>(data);
  const short version = int16_t(h[2] << 8 | h[3]);
  // The registered swap describes one version's layout only, so data of any other version takes
  // the older route. SetupSwapInfo must have run for this to match.
  if (version == mSwapVersion && mSwapName) {
    VSLSwap(data + 4, length - 4, nullptr, mSwapName, vslConvert_WinToMac);
  } else {
    std::memcpy(data, header, 4);
    SwapOldSlugObjectData(data, length);
  }
  // Set after both routes, so that a second call returns at once.
  data[0] = 1;
}

// --- ProjectSlug ----------------------------------------------------------------------

int16_t ProjectSlug::MoveDocSlugToProjectSlug(const int32_t& docRef) {
  Handle copy = nullptr;
  ADGetDocumentSlug(docRef, uint32_t(mSlugId), &copy);
  // A document without this slug is not an error; there is simply nothing to carry over.
  if (!copy) return 0;
  int16_t r;
  try {
    KorlanStream s(64, 64);
    // The data passes through a stream first, and WriteToSlug then stores just the bytes written.
    // Nothing here removes the document's own slug.
    XRefPool::HandleToStream(copy, s, true);
    r = WriteToSlug(s);
  } catch (long) {
    // A stream failure carries no code of its own, so it is reported as lack of memory. The copy
    // is still disposed of below.
    r = memFullErr;
  }
  DisposeHandle(copy);
  return r;
}
