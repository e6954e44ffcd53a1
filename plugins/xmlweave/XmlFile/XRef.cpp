/*
 * Keeps references identified by a UUID, and pools made of one own reference plus a list of
 * external ones, and moves both to and from a stream. A pool stores copies of what it is given and
 * finds entries by linear search, so the pointers it returns belong to the pool. Serialize and
 * Deserialize must agree field by field, since the stream carries no field names. The
 * HandleToStream pair turns older block-structured handles into that same stream layout, which
 * Deserialize can then read.
 */
#include "xmlweave/XRef.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "glue/HostFunctions.h"
#include "support/BytesArray.h"
#include "support/VSL.h"

namespace {

// The bytes are taken high first whatever the host's own order: 00 00 01 2C gives 300.
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

// --- XRef -----------------------------------------------------------------------

XRef::XRef() = default;

XRef::XRef(const VuuId& id) : uuid(id) {}

XRef::XRef(const XRef& other)
    : Serializable(), uuid(other.uuid), valid(other.valid), type(other.type),
      path(other.path ? new U16String(*other.path) : nullptr), data(other.data) {}

XRef::~XRef() { delete path; }

// The copy is made before the old path is deleted, so passing the object's own path works.
void XRef::SetPath(U16String& p) {
  auto* copy = new U16String(p);
  delete path;
  path = copy;
}

void XRef::SetPath(unsigned char* p) {
  auto* copy = new U16String(p, U16String::kDefault);
  delete path;
  path = copy;
}

// The UUID is the identity and stays as it is: a different one returns 0 with nothing changed, a
// match takes over the other fields.
int16_t XRef::Update(const XRef& other) {
  if (uuid != other.uuid) return 0;
  if (&other == this) return 1;
  valid = other.valid;
  type = other.type;
  U16String* copy = other.path ? new U16String(*other.path) : nullptr;
  delete path;
  path = copy;
  data = other.data;
  return 1;
}

KorlanStream& XRef::Serialize(KorlanStream& s) const {
  unsigned char text[46];
  uuid.GetDataString(text);
  char z[46];
  // The UUID text is a Pascal string, length byte first; the stream gets it zero-terminated.
  std::memcpy(z, text + 1, text[0]);
  z[text[0]] = 0;
  s << short(3) << static_cast<const char*>(z) << (unsigned char)valid << type;
  if (path) {
    U16String copy(*path);
    s << copy;
  } else {
    // A missing path is written as an empty string to keep the field order fixed, so it comes back
    // from Deserialize as an empty string, not as null.
    U16String empty(uint8_t(0), int16_t(U16String::kDefault));
    s << empty;
  }
  // A workspace reference's data does not survive storage: zero is written here, and Deserialize
  // clears whatever it reads.
  s << long(GetType() == kXRefWorkspace ? 0 : data);
  return s;
}

KorlanStream& XRef::Deserialize(KorlanStream& s) {
  short v;
  char* text = nullptr;
  s >> v >> text;
  unsigned char pstr[46] = {0};
  if (text) {
    // Capped at 45 so that the text and its length byte fit the 46-byte buffers.
    const size_t n = std::min<size_t>(std::strlen(text), 45);
    uint8_t src[46];
    src[0] = uint8_t(n);
    std::memcpy(src + 1, text, n);
    ad::adnumstr_1093(pstr, src);
    delete[] text;
  }
  uuid = VuuId(pstr);
  unsigned char vb;
  s >> vb >> type;
  valid = vb;
  delete path;
  path = new U16String(uint8_t(0), int16_t(U16String::kDefault));
  s >> *path;
  s >> data;
  if (GetType() == kXRefWorkspace) data = 0;
  return s;
}

// Takes over the block: it is disposed of once copied, also when the result is false. Nothing
// reaches the stream unless the whole block parses.
bool XRef::HandleToStream(char** block, KorlanStream& s) {
  if (!block) return false;
  const std::string b(*block, size_t(GetHandleSize(block)));
  DisposeHandle(block);
  // UUID (20), valid, type, the path record's length, the record, data.
  if (b.size() < 27) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  uint32_t words[5];
  for (int i = 0; i < 5; ++i) words[i] = BE32(p + 4 * i);
  uuid = VuuId(words);
  // Byte 20, the stored valid flag, is passed over; the converted reference is marked not valid
  // below.
  type = short(p[21] << 8 | p[22]);
  const uint32_t m = BE32(p + 23);
  // The first test keeps the unsigned subtraction in the second from wrapping. With 41 bytes and m
  // = 10, 14 remain after the fixed part and 4 after the record, just enough for data.
  if (m > b.size() - 27 || b.size() - 27 - m < 4) return false;
  Handle record = nullptr;
  if (PtrToHand(p + 27, &record, Size(m)) != noErr) return false;
  delete path;
  path = new U16String(record);
  DisposeHandle(record);
  data = long(int32_t(BE32(p + 27 + m)));
  valid = 0;
  Serialize(s);
  return true;
}

// --- XRefPool --------------------------------------------------------------------

XRefPool::~XRefPool() { delete self; }

// Replaces the own reference, so pointers to the earlier one no longer hold.
XRef* XRefPool::RegisterSelf(const XRef& ref) {
  auto* copy = new XRef(ref);
  delete self;
  self = copy;
  return self;
}

// A UUID already listed is updated in place, keeping its index and pointer; otherwise a copy is
// appended. The own reference is not compared.
XRef* XRefPool::RegisterExternal(const XRef& ref, long& index) {
  for (int32_t i = 0; i < externals.CountArrayItems(); ++i) {
    XRef* x = externals.GetAt(i);
    if (x->GetVuuid() == ref.GetVuuid()) {
      x->Update(ref);
      index = i;
      return x;
    }
  }
  index = externals.CountArrayItems();
  auto* copy = new XRef(ref);
  externals.AddArrayItem(copy);
  return copy;
}

XRef* XRefPool::RegisterExternal(const XRef& ref) {
  long index;
  return RegisterExternal(ref, index);
}

// The other pool's own reference becomes an external one here.
void XRefPool::RegisterPool(const XRefPool& other) {
  if (other.self) RegisterExternal(*other.self);
  for (int32_t i = 0; i < other.externals.CountArrayItems(); ++i) RegisterExternal(*other.externals.GetAt(i));
}

// The own reference is tried first and wins over an external one with the same UUID.
XRef* XRefPool::XRefFromVuuid(const VuuId& id) {
  if (self && self->GetVuuid() == id) return self;
  for (int32_t i = 0; i < externals.CountArrayItems(); ++i)
    if (externals.GetAt(i)->GetVuuid() == id) return externals.GetAt(i);
  return nullptr;
}

XRef* XRefPool::XRefFromTypeAndData(short type, long data) {
  if (self && self->GetType() == type && self->GetData() == data) return self;
  for (int32_t i = 0; i < externals.CountArrayItems(); ++i) {
    XRef* x = externals.GetAt(i);
    if (x->GetType() == type && x->GetData() == data) return x;
  }
  return nullptr;
}

// The range test comes before the narrowing cast, which could otherwise turn a huge index into a
// small one.
XRef* XRefPool::XRefFromIndex(long index) {
  return index < 0 || index > INT32_MAX ? nullptr : externals.GetAt(int32_t(index));
}

// Only externals have an index, so the own reference gives -1 unless it is listed there too.
long XRefPool::IndexFromXRef(const XRef& ref) {
  for (int32_t i = 0; i < externals.CountArrayItems(); ++i)
    if (externals.GetAt(i)->GetVuuid() == ref.GetVuuid()) return i;
  return -1;
}

KorlanStream& XRefPool::Serialize(KorlanStream& s) const {
  if (self) {
    self->Serialize(s);
  } else {
    // A default reference stands in for a missing own one, because Deserialize reads one before
    // the count.
    XRef none;
    none.Serialize(s);
  }
  s << long(externals.CountArrayItems());
  for (int32_t i = 0; i < externals.CountArrayItems(); ++i) externals.GetAt(i)->Serialize(s);
  return s;
}

KorlanStream& XRefPool::Deserialize(KorlanStream& s) {
  if (!self) self = new XRef;
  self->Deserialize(s);
  long count = 0;
  try {
    s >> count;
  } catch (long) {
    count = 0;  // a stream that ends after the own reference
  }
  for (long i = 0; i < count; ++i) {
    // Held by the unique_ptr until read in full, so a throw midway frees it; those already added
    // stay. They are appended without a UUID comparison.
    auto ref = std::make_unique<XRef>();
    ref->Deserialize(s);
    externals.AddArrayItem(ref.release());
  }
  return s;
}

// A failed registration does not stop the others; the first error code is the one returned.
int16_t XRefPool::RegisterSwapDescriptions() {
  int16_t r = VSLAddSwap(VUUID_SWAPALGNAME, VUUID_SWAPSTR);
  for (auto [name, description] : {std::pair{XREF_SWAPALGNAME, XREF_SWAPSTR}, {XREF_SWAPALGNAME1, XREF_SWAPSTR1},
                                   {XREFPOOL_SWAPALGNAME1, XREFPOOL_SWAPSTR1}, {XREFPOOL_SWAPALGNAME, XREFPOOL_SWAPSTR}})
    if (const int16_t e = VSLAddSwap(name, description); e && !r) r = e;
  return r;
}

// The body is only copied from and not disposed of here. Without a header it is taken as version
// 2.
void XRefPool::HandleToStream(char** body, KorlanStream& s, unsigned char hasHeader) {
  if (!body) return;
  const long size = long(GetHandleSize(body));
  short version = 2;
  long skip = 0;
  std::string bytes(*body, size_t(size));
  if (hasHeader) {
    if (size < 4) return;
    if (bytes[0] != 1) {
      // From the other byte order: the header, then the body by its version.
      RegisterSwapDescriptions();
      // The header is swapped first because its version picks the description for swapping the
      // body.
      VSLSwap(bytes.data(), 4, nullptr, SLUGOBJECT_SWAPALGNAME, vslConvert_WinToMac);
      const short v = short(uint8_t(bytes[2]) << 8 | uint8_t(bytes[3]));
      VSLSwap(bytes.data() + 4, bytes.size() - 4, nullptr, v == 1 ? XREFPOOL_SWAPALGNAME1 : XREFPOOL_SWAPALGNAME,
              vslConvert_WinToMac);
      bytes[0] = 1;
    }
    version = short(uint8_t(bytes[2]) << 8 | uint8_t(bytes[3]));
    skip = 4;
  }
  Handle rest = NewHandleClear(size - skip);
  if (!rest) return;
  std::memcpy(*rest, bytes.data() + skip, size_t(size - skip));
  BytesArray blocks;
  blocks.ArrayFromHandle(rest);  // only whole blocks are counted
  uint16_t countBlock, first;
  if (version == 1) {
    // Version 1 has one more block ahead of the count, which moves the count and the own reference
    // up by one.
    countBlock = 1;
    first = 2;
  } else if (version == 2) {
    countBlock = 0;
    first = 1;
  } else {
    return;
  }
  Handle count = blocks.GetAt(countBlock);
  if (!count) return;
  // The count includes the own reference, hence e - 1 below: a count of 4 with 5 blocks in version
  // 2 gives 3 externals. A count block under 4 bytes gives none.
  const long e = GetHandleSize(count) >= 4 ? long(int32_t(BE32(reinterpret_cast<const uint8_t*>(*count)))) : 0;
  DisposeHandle(count);
  KorlanStream own(64, 64);
  XRef self;
  if (!self.HandleToStream(blocks.GetAt(first), own)) return;
  // The references present, however many the count claims; a damaged block
  // ends the conversion and the ones before it are kept.
  const long present = std::max<long>(0, long(blocks.GetArraySize()) - first - 1);
  // Externals are gathered apart because their number precedes them in the stream and is known
  // only after the loop. A failed block leaves by break, so it is not counted.
  KorlanStream tail(64, 64);
  long converted = 0;
  for (long i = 0; i < std::min<long>(e - 1, present); ++i, ++converted) {
    XRef ref;
    if (!ref.HandleToStream(blocks.GetAt(uint16_t(first + 1 + i)), tail)) break;
  }
  // Own reference, count, externals: the order XRefPool::Deserialize reads.
  s.SaveBuffer(*own.GetHandle(), own.GetPosition());
  s << converted;
  if (converted) s.SaveBuffer(*tail.GetHandle(), tail.GetPosition());
}
