#include "xmlweave/SafeParser.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLReader.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUniDefs.hpp>
#include <xercesc/internal/ReaderMgr.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/framework/XMLRefInfo.hpp>
#include <xercesc/framework/XMLValidityCodes.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <string>

#include "Poison.h"
#include "carbonlite/MacMemory.h"

XERCES_CPP_NAMESPACE_USE

namespace {

using U16 = std::u16string;

U16 Of(const XMLCh* s) { return s ? U16(s) : U16(); }

// The scheme's length (before ':'), 0 when the id has none. A single letter
// is a scheme too: the plug-in's paths are POSIX paths.
size_t SchemeLength(const U16& s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return 0;
  for (size_t i = 1; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == ':') return i;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) return 0;
  }
  return 0;
}

bool IsFileScheme(const U16& s, size_t n) {
  if (n != 4) return false;
  U16 lower;
  for (size_t i = 0; i < 4; ++i) lower += char16_t(s[i] | 0x20);
  return lower == u"file";
}

int Hex(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "file:" URI or plain path to a path: the scheme and an empty or
// "localhost" authority dropped, %XX octets decoded (as UTF-8).
U16 PathOf(const U16& id) {
  U16 s = id;
  const size_t n = SchemeLength(s);
  if (n && IsFileScheme(s, n)) {
    s.erase(0, n + 1);
    if (s.rfind(u"//", 0) == 0) {
      const size_t slash = s.find(u'/', 2);
      s.erase(0, slash == U16::npos ? s.size() : slash);
    }
    std::string bytes;
    bool decoded = false;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
        bytes += char(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
        i += 2;
        decoded = true;
      } else if (s[i] < 0x80) {
        bytes += char(s[i]);
      } else {
        return s;  // not a URI's octets: taken as it stands
      }
    }
    if (decoded) {
      XMLCh* t = XMLString::transcode(bytes.c_str());  // the library's local code page is UTF-8 here
      U16 r = Of(t);
      XMLString::release(&t);
      return r;
    }
  }
  return s;
}

U16 FolderOf(const U16& path) {
  const size_t slash = path.rfind(u'/');
  return slash == U16::npos ? U16() : path.substr(0, slash + 1);
}

}  // namespace

bool IsFileSystemId(const XMLCh* systemId) {
  const U16 s = Of(systemId);
  const size_t n = SchemeLength(s);
  return n == 0 || IsFileScheme(s, n);
}

InputSource* SafeEntityResolver::resolveEntity(XMLResourceIdentifier* id) {
  const XMLCh* systemId = id->getSystemId();
  if (!IsFileSystemId(systemId)) {
    const U16 text = u"The external entity \"" + Of(systemId) + u"\" is not read: only local files are.";
    const Locator* where = id->getLocator();
    SAXParseException e(text.c_str(), id->getPublicId(), systemId, where ? where->getLineNumber() : 0,
                        where ? where->getColumnNumber() : 0);
    if (mHandler) mHandler->error(e);
    // An empty entity lets the parse go on to report what else it finds.
    static const XMLByte kNothing[1] = {0};
    return new MemBufInputSource(kNothing, 0, systemId, false);
  }
  U16 path = PathOf(Of(systemId));
  if (path.empty() || path[0] != '/') path = FolderOf(PathOf(Of(id->getBaseURI()))) + path;
  return new LocalFileInputSource(path.c_str());
}

ParserMemory::~ParserMemory() {
  while (Block* b = mLive) {
    mLive = b->next;
    ::operator delete(b);
  }
  while (Chunk* c = mChunks) {
    mChunks = c->next;
    const size_t bytes = c->bytes;
    const bool mapped = c->mapped;
    XW_UNPOISON(c, bytes);
    if (!mapped)
      ::operator delete(c);
    else
      ::munmap(c, bytes);
  }
}

ParserMemory::Chunk* ParserMemory::NewChunk() {
  if (mRegions && mChunkBytes >= kSmallChunksLimit) {
    // A region aligned to its size, so that it can be one huge page.
    if (void* p = cl::MapAligned(kRegionBytes)) {
      auto* c = static_cast<Chunk*>(p);
#ifdef MADV_HUGEPAGE
      ::madvise(c, kRegionBytes, MADV_HUGEPAGE);
#endif
      c->bytes = kRegionBytes;
      c->mapped = true;
      return c;
    }
  }
  Chunk* c = nullptr;
  if (mMapChunks) {
    void* m = ::mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED) c = static_cast<Chunk*>(m);
  } else {
    c = static_cast<Chunk*>(::operator new(kChunkBytes, std::nothrow));
  }
  if (!c) {
    mRefused = true;
    throw OutOfMemoryException();
  }
  cl::PopulateNow(c, kChunkBytes);
  c->bytes = kChunkBytes;
  c->mapped = mMapChunks;
  mChunkBytes += kChunkBytes;
  return c;
}

void ParserMemory::ReleaseRegionTail() {
  mRegions = false;  // what little more comes takes no huge page
  if (!mChunks || mChunks->bytes != kRegionBytes || !mChunks->mapped) return;
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  char* from = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(mCursor) + page - 1) & ~(page - 1));
  if (from >= mChunkEnd) return;
  ::madvise(from, size_t(mChunkEnd - from), MADV_DONTNEED);
  mChunkEnd = from;
}

MemoryManager* ParserMemory::getExceptionMemoryManager() { return XMLPlatformUtils::fgMemoryManager; }

void* ParserMemory::allocate(XMLSize_t size) {
  // A reader is the one allocation of its size (the library adds a word
  // for its manager); one is made for each entity expanded.
  if (mReaderLimit && size >= sizeof(XMLReader) && size <= sizeof(XMLReader) + 2 * sizeof(void*) &&
      ++mReaders > mReaderLimit) {
    mLimitReached = mRefused = true;
    throw OutOfMemoryException();
  }
  return mPooled ? AllocatePooled(size) : AllocateBlock(size);
}

void ParserMemory::deallocate(void* p) {
  if (!p) return;
  if (mPooled)
    DeallocatePooled(p);
  else
    DeallocateBlock(p);
}

void* ParserMemory::AllocateBlock(XMLSize_t size) {
  Block* b = nullptr;
  try {
    b = static_cast<Block*>(::operator new(sizeof(Block) + size));
  } catch (const std::bad_alloc&) {
    mRefused = true;
    throw OutOfMemoryException();
  }
  if (size >= kLargeBytes / 2) {
    // A block this large is fresh pages (the heap maps it). Asked for while
    // the last large one, smaller, is still held, it is that one grown by
    // copy (the scanner's list of a parent's children grows so, a quarter
    // at a time): the part the copy fills at once is made present in one
    // call rather than a fault a page.
    if (size >= kLargeBytes && mGrowing && mGrowingBytes < size) cl::PopulateNow(b + 1, mGrowingBytes);
    mGrowing = b + 1;
    mGrowingBytes = size;
  }
  b->prev = nullptr;
  b->next = mLive;
  if (mLive) mLive->prev = b;
  mLive = b;
  return b + 1;
}

void* ParserMemory::AllocatePooled(XMLSize_t size) {
  const size_t units = size == 0 ? 1 : (size + kGrain - 1) / kGrain;
  if (units > kMaxSmallUnits) {
    Tag* t = static_cast<Tag*>(AllocateBlock(sizeof(Tag) + size));
    t->units = 0;
    return t + 1;
  }
  if (FreeBlock* f = mFree[units]) {
    XW_UNPOISON(f, units * kGrain);
    mFree[units] = f->next;
    return f;
  }
  const size_t bytes = (units + 1) * kGrain;
  if (size_t(mChunkEnd - mCursor) < bytes) {
    Chunk* c = NewChunk();
    c->next = mChunks;
    mChunks = c;
    // The first tag follows the header, so that every block stays aligned.
    mCursor = reinterpret_cast<char*>(c) + sizeof(Chunk);
    mChunkEnd = reinterpret_cast<char*>(c) + c->bytes;
  }
  Tag* t = reinterpret_cast<Tag*>(mCursor);
  mCursor += bytes;
  t->units = uint32_t(units);
  return t + 1;
}

void ParserMemory::DeallocatePooled(void* p) {
  Tag* t = static_cast<Tag*>(p) - 1;
  if (t->units == 0) {
    DeallocateBlock(t);
    return;
  }
  auto* f = static_cast<FreeBlock*>(p);
  f->next = mFree[t->units];
  mFree[t->units] = f;
  XW_POISON(f, t->units * kGrain);  // a use after the free still shows
}

void ParserMemory::DeallocateBlock(void* p) {
  if (p == mGrowing) mGrowing = nullptr;
  Block* b = static_cast<Block*>(p) - 1;
  if (b->prev)
    b->prev->next = b->next;
  else
    mLive = b->next;
  if (b->next) b->next->prev = b->prev;
  ::operator delete(b);
}

template <class Parser>
std::unique_ptr<SafeParser<Parser>> MakeSafeParser(ErrorHandler* handler, bool pooled, bool leanIds) {
  std::unique_ptr<SafeParser<Parser>> p(new SafeParser<Parser>(handler));
  p->mMemory.SetPooled(pooled);
  XMLValidator* validator = nullptr;
  if constexpr (std::is_same_v<Parser, DeclSAXParser>) {
    if (leanIds) validator = new (&p->mMemory) LeanIdValidator;  // the parser adopts it
  }
  // Pooled, the parser itself is in its memory too: it may go with it.
  if (pooled)
    p->mParser.reset(new (&p->mMemory) Parser(validator, &p->mMemory));
  else
    p->mParser = std::make_unique<Parser>(validator, &p->mMemory);
  Parser& parser = *p->mParser;
  // The scanner tells only a validator of its own where errors go.
  if (validator) validator->setErrorReporter(&parser);
  parser.setErrorHandler(handler);
  parser.setDisableDefaultEntityResolution(true);
  parser.setXMLEntityResolver(&p->mResolver);
  parser.setSecurityManager(&p->mSecurity);
  p->mSecurity.setEntityExpansionLimit(EntityExpansionLimit());
  // The document's own reader is no expansion.
  p->mMemory.SetReaderLimit(p->mSecurity.getEntityExpansionLimit() + 1);
  return p;
}

XMLSize_t EntityExpansionLimit() {
  constexpr XMLSize_t kDefault = 50000;  // the library's own default
  const char* v = std::getenv("VARLO_XML_ENTITY_LIMIT");
  if (!v || !*v) return kDefault;
  XMLSize_t n = 0;
  for (const char* c = v; *c; ++c) {
    if (*c < '0' || *c > '9' || n > (XMLSize_t(-1) - 9) / 10) return kDefault;
    n = n * 10 + XMLSize_t(*c - '0');
  }
  return n ? n : kDefault;
}

// A pooled parser goes with its memory, freed at once: the library's
// destructors would walk a grammar's tens of thousands of nodes to give each
// back. Not after a refused allocation, nor while a reader is still open (a
// file to close): the library's own tear-down then runs.
template <class Parser>
SafeParser<Parser>::~SafeParser() {
  if constexpr (std::is_same_v<Parser, DeclSAXParser>) {
    if (mParser && mMemory.Pooled() && !mMemory.Refused() && mParser->ReadersClosed()) {
      mParser->ReleaseOutsidePool();
      (void)mParser.release();
    }
  }
}

template class SafeParser<SAXParser>;
template class SafeParser<DeclSAXParser>;
template std::unique_ptr<SafeParser<SAXParser>> MakeSafeParser<SAXParser>(ErrorHandler*, bool, bool);
template std::unique_ptr<SafeParser<DeclSAXParser>> MakeSafeParser<DeclSAXParser>(ErrorHandler*, bool, bool);

void LeanIdValidator::reset() {
  DTDValidator::reset();
  Clear();
}

template <class T, bool Populated>
T* LeanIdValidator::Mapped<T, Populated>::allocate(size_t n) {
  void* p = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | (Populated ? MAP_POPULATE : 0), -1, 0);
  if (p == MAP_FAILED) throw OutOfMemoryException();
  return static_cast<T*>(p);
}

template <class T, bool Populated>
void LeanIdValidator::Mapped<T, Populated>::deallocate(T* p, size_t n) {
  ::munmap(p, n * sizeof(T));
}

LeanIdValidator::~LeanIdValidator() { Clear(); }

void LeanIdValidator::Clear() {
  for (const Block& b : mStore)
    if (b.size) Mapped<char, false>().deallocate(b.bytes, b.size);
  decltype(mStore)().swap(mStore);
  mSpare = mSpareEnd = nullptr;
  mRunBytes = 0;
  mUsed = kBlockBytes;
  mCount = 0;
  decltype(mBuckets)().swap(mBuckets);
  std::vector<XMLCh>().swap(mToken);
}

namespace {

// A step of XMLString::hash, which applies the modulus at once.
inline XMLSize_t HashStep(XMLSize_t raw, XMLSize_t c) { return raw * 38 + (raw >> 24) + c; }

template <class Char>
XMLSize_t HashBeforeModulus(const Char* text, size_t* length) {
  XMLSize_t raw = 0;
  const Char* p = text;
  if (*p) {
    raw = XMLSize_t(*p++);
    while (*p) raw = HashStep(raw, XMLSize_t(*p++));
  }
  *length = size_t(p - text);
  return raw;
}

}  // namespace

XMLSize_t LeanIdValidator::RawHash(const XMLCh* value, size_t* length) { return HashBeforeModulus(value, length); }

XMLSize_t LeanIdValidator::HashOf(char* r) {
  size_t length;
  return Flags(r) & kWide ? HashBeforeModulus(Wide(r), &length) : HashBeforeModulus(Narrow(r), &length);
}

bool LeanIdValidator::Same(char* r, const XMLCh* value) {
  if (Flags(r) & kWide) return XMLString::equals(Wide(r), value);
  for (const uint8_t* p = Narrow(r);; ++p, ++value) {
    if (XMLCh(*p) != *value) return false;
    if (!*p) return true;
  }
}

const XMLCh* LeanIdValidator::Text(char* r) {
  if (Flags(r) & kWide) return Wide(r);
  const uint8_t* p = Narrow(r);
  mToken.assign(p, p + std::strlen(reinterpret_cast<const char*>(p)) + 1);
  return mToken.data();
}

uint32_t LeanIdValidator::Find(const XMLCh* value) const {
  size_t length;
  return Find(value, RawHash(value, &length));
}

uint32_t LeanIdValidator::Find(const XMLCh* value, XMLSize_t raw) const {
  if (mBuckets.empty()) return kNone;
  for (uint32_t at = mBuckets[raw % mBuckets.size()]; at != kNone; at = Next(Record(at)))
    if (Same(Record(at), value)) return at;
  return kNone;
}

void LeanIdValidator::Insert(const XMLCh* value, uint8_t flags) {
  size_t length;
  const XMLSize_t raw = RawHash(value, &length);
  const bool wide = std::any_of(value, value + length, [](XMLCh c) { return c > 0xFF; });
  Insert(value, length, raw, uint8_t(flags | (wide ? kWide : 0)), nullptr);
}

// As the scanner's table puts a new key: grown first when three quarters
// full, then at the head of its chain (head, when given, is its chain's
// head as the caller found it before the growth).
void LeanIdValidator::Insert(const XMLCh* value, size_t length, XMLSize_t raw, uint8_t flags, uint32_t* head) {
  if (mBuckets.empty()) {
    mBuckets.assign(getScanner()->getIDRefList()->getHashModulus(), kNone);
    head = nullptr;
  }
  if (mCount >= mBuckets.size() * 3 / 4) {
    Grow();
    head = nullptr;
  }
  if (!head) head = &mBuckets[raw % mBuckets.size()];
  const bool wide = flags & kWide;
  const size_t need = ((wide ? 6 + 2 * (length + 1) : 5 + length + 1) + 3) & ~size_t(3);
  if (need > kBlockBytes - mUsed) {
    if (mStore.size() > kMask || mCount >= kNone - 1) throw OutOfMemoryException();
    const size_t size = std::max<size_t>(need, kBlockBytes);
    // A page of entries at once: each growth maps afresh and unmaps the old.
    if (mStore.size() == mStore.capacity()) mStore.reserve(std::max(2 * mStore.size(), kPageBlocks));
    mStore.push_back(NewBlock(size));
    mUsed = need > kBlockBytes ? kBlockBytes : 0;
  }
  const uint32_t at = (uint32_t(mStore.size() - 1) << kShift) + (need > kBlockBytes ? 0 : mUsed);
  if (need <= kBlockBytes) mUsed += uint32_t(need);
  char* r = Record(at);
  Next(r) = *head;
  Flags(r) = flags;
  if (wide)
    std::copy(value, value + length + 1, reinterpret_cast<XMLCh*>(r + 6));
  else
    std::copy(value, value + length + 1, reinterpret_cast<uint8_t*>(r + 5));
  *head = at;
  ++mCount;
}

// The blocks of 64 KB come from runs mapped at once, each as large as all
// before it: the pages not reached stay out of memory, and the table goes
// with an unmap a run rather than one a block. A longer record's block is a
// mapping of its own.
LeanIdValidator::Block LeanIdValidator::NewBlock(size_t size) {
  if (size > kBlockBytes) return {Mapped<char, false>().allocate(size), size};
  if (mSpare == mSpareEnd) {
    const size_t run = std::max<size_t>(kBlockBytes, mRunBytes);
    mSpare = Mapped<char, false>().allocate(run);
    mSpareEnd = mSpare + run;
    mRunBytes += run;
    mSpare += kBlockBytes;
    return {mSpare - kBlockBytes, run};
  }
  mSpare += kBlockBytes;
  return {mSpare - kBlockBytes, 0};  // unmapped with its run
}

// As the scanner's table grows: each chain of the old buckets in turn, each
// value put at the head of its new chain.
void LeanIdValidator::Grow() {
  const size_t modulus = mBuckets.size() * 2 + 1;
  decltype(mBuckets) fresh(modulus, kNone);
  for (uint32_t head : mBuckets)
    for (uint32_t at = head; at != kNone;) {
      char* r = Record(at);
      const uint32_t next = Next(r);
      uint32_t& to = fresh[HashOf(r) % modulus];
      Next(r) = to;
      to = at;
      at = next;
    }
  mBuckets.swap(fresh);
}

// An ID value already declared goes to the scanner's table for the call, so
// that the library reports it used again. Nothing else need: the library
// only sets a value's flags, and the ones it puts are merged when taken back.
uint32_t LeanIdValidator::LendTo(const XMLCh* value) {
  const uint32_t i = Find(value);
  if (i == kNone || !(Flags(Record(i)) & kDeclared)) return i;
  RefHashTableOf<XMLRefInfo>* list = getScanner()->getIDRefList();
  if (list->containsKey(value)) return i;
  const uint8_t flags = Flags(Record(i));
  MemoryManager* memory = getScanner()->getMemoryManager();
  auto* info = new (memory) XMLRefInfo(value, true, (flags & kUsed) != 0, memory);
  list->put(const_cast<XMLCh*>(info->getRefName()), info);
  return i;
}

void LeanIdValidator::TakeBack(const XMLCh* value, uint32_t found) {
  RefHashTableOf<XMLRefInfo>* list = getScanner()->getIDRefList();
  const XMLRefInfo* info = list->get(value);
  if (!info) return;
  const uint8_t flags = uint8_t((info->getDeclared() ? kDeclared : 0) | (info->getUsed() ? kUsed : 0));
  const uint32_t i = found == kFind ? Find(value) : found;
  if (i != kNone)
    Flags(Record(i)) |= flags;
  else
    Insert(value, flags);
  list->removeKey(value);
}

// A name of ASCII letters, digits and ".-_", not starting with a digit, "."
// or "-": valid in XML 1.0 and 1.1 alike, and with namespaces (no colon).
bool LeanIdValidator::TakeQuietly(XMLAttDef::AttTypes type, const XMLCh* value) {
  const auto letter = [](XMLCh c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(*value)) return false;
  XMLSize_t raw = XMLSize_t(*value);
  const XMLCh* p = value + 1;
  for (; *p; ++p) {
    const XMLCh c = *p;
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-') return false;
    raw = HashStep(raw, XMLSize_t(c));
  }
  // One modulus for the look-up and the insertion that follows it.
  uint32_t* head = mBuckets.empty() ? nullptr : &mBuckets[raw % mBuckets.size()];
  uint32_t i = kNone;
  if (head)
    for (uint32_t at = *head; at != kNone; at = Next(Record(at)))
      if (Same(Record(at), value)) {
        i = at;
        break;
      }
  if (i == kNone) {
    Insert(value, size_t(p - value), raw, type == XMLAttDef::ID ? kDeclared : kUsed, head);
    return true;
  }
  uint8_t& flags = Flags(Record(i));
  if (type != XMLAttDef::ID) {
    flags |= kUsed;
    return true;
  }
  if (flags & kDeclared) return false;  // the library says it is used again
  flags |= kDeclared;
  return true;
}

// One of the enumeration's values, of characters that make a name token in
// XML 1.0 and 1.1 alike, where no fixed value is asked for: the library
// would find nothing to report (the values were read as name tokens).
bool LeanIdValidator::Enumerated(const XMLAttDef* def, const XMLCh* value) {
  const XMLAttDef::DefAttTypes kind = def->getDefaultType();
  if (kind == XMLAttDef::Fixed || kind == XMLAttDef::Required_And_Fixed || !*value) return false;
  for (const XMLCh* p = value; *p; ++p) {
    const XMLCh c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
          c == '-' || c == ':'))
      return false;
  }
  const XMLCh* list = def->getEnumeration();
  return list && XMLString::isInList(value, list);
}

void LeanIdValidator::validateAttrValue(const XMLAttDef* def, const XMLCh* const value, bool preValidation,
                                        const XMLElementDecl* element) {
  const XMLAttDef::AttTypes type = def->getType();
  if (type != XMLAttDef::ID && type != XMLAttDef::IDRef && type != XMLAttDef::IDRefs) {
    // Most enumerated values (a default, often) are plainly in their list.
    if (type == XMLAttDef::Enumeration && !preValidation && Enumerated(def, value)) return;
    DTDValidator::validateAttrValue(def, value, preValidation, element);
    return;
  }
  if (!preValidation && def->getDefaultType() != XMLAttDef::Fixed && TakeQuietly(type, value)) return;
  // The value, and each of its tokens when it has more, in order: the order
  // new ones reach the table.
  auto takeBack = [&](uint32_t found) {
    TakeBack(value, found);
    const XMLCh* p = value;
    while (*p && !XMLChar1_0::isWhitespace(*p)) ++p;
    if (*p)
      for (p = value; *p;) {
        while (*p && XMLChar1_0::isWhitespace(*p)) ++p;
        const XMLCh* start = p;
        while (*p && !XMLChar1_0::isWhitespace(*p)) ++p;
        if (p == start) break;
        mToken.assign(start, p);
        mToken.push_back(0);
        TakeBack(mToken.data());
      }
    // Anything else the library put (a value it split otherwise) is taken too.
    RefHashTableOf<XMLRefInfo>* list = getScanner()->getIDRefList();
    while (list->getCount()) {
      RefHashTableOfEnumerator<XMLRefInfo> e(list, false, getScanner()->getMemoryManager());
      XMLRefInfo& info = e.nextElement();
      mToken.assign(info.getRefName(), info.getRefName() + XMLString::stringLen(info.getRefName()) + 1);
      TakeBack(mToken.data());
    }
  };
  const uint32_t found = type == XMLAttDef::ID ? LendTo(value) : kFind;
  try {
    DTDValidator::validateAttrValue(def, value, preValidation, element);
  } catch (...) {
    takeBack(found);
    throw;
  }
  takeBack(found);
}

void LeanIdValidator::ReportUndeclared() {
  for (uint32_t head : mBuckets)
    for (uint32_t at = head; at != kNone; at = Next(Record(at))) {
      char* r = Record(at);
      // A default never used (put when the declarations were checked) is no reference.
      if ((Flags(r) & (kDeclared | kUsed)) == kUsed) emitError(XMLValid::IDNotDeclared, Text(r));
    }
  // Nothing asks the table after the document element: it goes before the
  // rest of the tree is made.
  Clear();
}

DeclSAXParser::DeclSAXParser(XMLValidator* validator, MemoryManager* memory)
    : SAXParser(validator, memory),
      mMemory(memory ? memory : XMLPlatformUtils::fgMemoryManager),
      mLean(dynamic_cast<LeanIdValidator*>(validator)) {
  SAXParser::setDTDHandler(&mSilent);
  if (mLean) {
    SAXParser::installAdvDocHandler(&mQuiet);
    mQuietIn = true;
  }
}

void DeclSAXParser::setDTDHandler(DTDHandler* handler) { SAXParser::setDTDHandler(handler ? handler : &mSilent); }

void DeclSAXParser::entityDecl(const DTDEntityDecl& decl, bool isPEDecl, bool isIgnored) {
  SAXParser::entityDecl(decl, isPEDecl, isIgnored);
  if (!isPEDecl || isIgnored) return;
  std::unique_ptr<DTDEntityDecl> copy(new (mMemory)
                                          DTDEntityDecl(decl.getName(), decl.getDeclaredInIntSubset(), mMemory));
  copy->setIsParameter(true);
  if (decl.getValue()) copy->setValue(decl.getValue());
  if (decl.getSystemId()) copy->setSystemId(decl.getSystemId());
  if (decl.getPublicId()) copy->setPublicId(decl.getPublicId());
  mParameters.push_back(copy.get());
  copy.release();
}

DeclSAXParser::~DeclSAXParser() {
  for (const DTDEntityDecl* d : mParameters) delete d;
}

bool DeclSAXParser::ReadersClosed() const { return getScanner().getReaderMgr()->getReaderDepth() == 0; }

void DeclSAXParser::installAdvDocHandler(XMLDocumentHandler* handler) {
  if (mQuietIn) {
    removeAdvDocHandler(&mQuiet);
    mQuietIn = false;
  }
  SAXParser::installAdvDocHandler(handler);
}

bool DeclSAXParser::SendStraightTo(XMLDocumentHandler* handler) {
  if (handler && (getDocumentHandler() || mQuietIn)) return false;
  const_cast<XMLScanner&>(getScanner()).setDocHandler(handler ? handler : this);
  return true;
}

void DeclSAXParser::ReleaseOutsidePool() {
  std::vector<const DTDEntityDecl*>().swap(mParameters);  // the copies are in the pool
  if (mLean) mLean->Clear();
}

void DeclSAXParser::startElement(const XMLElementDecl& element, const unsigned int uri, const XMLCh* const prefix,
                                 const RefVectorOf<XMLAttr>& attributes, const XMLSize_t count, const bool isEmpty,
                                 const bool isRoot) {
  SAXParser::startElement(element, uri, prefix, attributes, count, isEmpty, isRoot);
  // An empty document element has no end of its own.
  if (isEmpty && isRoot) RootEnded();
}

void DeclSAXParser::endElement(const XMLElementDecl& element, const unsigned int uri, const bool isRoot,
                               const XMLCh* const prefix) {
  SAXParser::endElement(element, uri, isRoot, prefix);
  // Where the scanner checks its own table, now empty.
  if (isRoot) RootEnded();
}
