#include "ReadAhead.h"

#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>
#include <xercesc/validators/common/ContentSpecNode.hpp>

#if defined(__x86_64__)
#include <cpuid.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/Processors.h"
#include "xmlweave/SafeParser.h"
#include "xmlweave/XMLContentHandler.h"

XERCES_CPP_NAMESPACE_USE

namespace xmlweave {

uint64_t ReadAhead::sThreadFrom = uint64_t(1) << 20;

#if defined(__SSE2__)
namespace {
// Lanes of eight units: all ones where a unit is its own byte.
inline __m128i SameLanes(__m128i v) {
  const __m128i fromSpace = _mm_sub_epi16(v, _mm_set1_epi16(0x20));
  const __m128i printable = _mm_cmpeq_epi16(_mm_subs_epu16(fromSpace, _mm_set1_epi16(0x5E)), _mm_setzero_si128());
  const __m128i tab = _mm_cmpeq_epi16(v, _mm_set1_epi16('\t'));
  const __m128i feed = _mm_cmpeq_epi16(v, _mm_set1_epi16('\n'));
  const __m128i ret = _mm_cmpeq_epi16(v, _mm_set1_epi16('\r'));
  return _mm_or_si128(_mm_or_si128(printable, tab), _mm_or_si128(feed, ret));
}
inline __m128i Units8(const XMLCh* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline __m128i Units4(const XMLCh* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); }
}  // namespace
#endif

// Most texts are a few words: eight units a step, the last step overlapping
// the one before it rather than a unit at a time, and a text of four to
// seven units as two overlapping halves of one step. Most have no tab or
// line end either: the steps test only the printable range, which a
// saturating subtraction leaves at zero, and a text that fails it is tested
// again with the three controls.
namespace {
#if defined(__SSE2__)
// Zero in the lanes of printable units.
inline __m128i Unprintable(__m128i v) {
  return _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(0x20)), _mm_set1_epi16(0x5E));
}
[[gnu::noinline]] bool AllSame(const XMLCh* text, size_t length) {
  __m128i same = _mm_set1_epi32(-1);
  for (size_t i = 0; i < length; i += 8) same = _mm_and_si128(same, SameLanes(Units8(text + std::min(i, length - 8))));
  return _mm_movemask_epi8(same) == 0xFFFF;
}
#endif
// In the text records' writer, where most of the read's text goes, without a call.
[[gnu::always_inline]] inline bool Narrow(const XMLCh* text, size_t length, unsigned char* out) {
  size_t i = 0;
#if defined(__SSE2__)
  if (length >= 8) {
    __m128i odd = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
      const __m128i a = Units8(text + i), b = Units8(text + i + 8);
      odd = _mm_or_si128(odd, _mm_or_si128(Unprintable(a), Unprintable(b)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
    for (; i < length; i += 8) {
      const size_t at = std::min(i, length - 8);
      const __m128i a = Units8(text + at);
      odd = _mm_or_si128(odd, Unprintable(a));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(a, a));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi16(odd, _mm_setzero_si128())) == 0xFFFF || AllSame(text, length);
  }
  if (length >= 4) {
    const __m128i a = _mm_unpacklo_epi64(Units4(text), Units4(text + length - 4));
    const __m128i bytes = _mm_packus_epi16(a, a);
    const uint32_t head = uint32_t(_mm_cvtsi128_si32(bytes));
    const uint32_t tail = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
    std::memcpy(out, &head, 4);
    std::memcpy(out + length - 4, &tail, 4);
    return _mm_movemask_epi8(_mm_cmpeq_epi16(Unprintable(a), _mm_setzero_si128())) == 0xFFFF ||
           _mm_movemask_epi8(SameLanes(a)) == 0xFFFF;
  }
#endif
  uint32_t odd = 0;
  for (; i < length; ++i) {
    const uint16_t c = text[i];
    odd |= uint32_t(!DocRead::SameAsByte(c));
    out[i] = uint8_t(c);
  }
  return !odd;
}
}  // namespace

bool NarrowSame(const XMLCh* text, size_t length, unsigned char* out) { return Narrow(text, length, out); }

// A block's records follow its header; the parser thread fills the open
// one, the reading thread replays it whole.
struct ReadAhead::Block {
  Block* next;
  size_t mapped;  // header included
  size_t used;  // bytes of records
  unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
  size_t Capacity() const { return mapped - sizeof(Block); }
};

// An entity the parser thread waits for the reading thread to resolve, or
// the first element's name (the parser waits while the grammar is read).
struct ReadAhead::Request {
  XMLResourceIdentifier* id;
  InputSource* answer;  // set before answered
  std::atomic<bool> answered;
  const XMLCh* name;
};

namespace {

// The reading thread stopped: the parse unwinds on its own thread.
struct Cancelled {};

// Blocks of 64 KB, 8 of them at most (and one larger for an event that
// does not fit), reused in turn: the parser can be that far ahead.
constexpr size_t kBlockBytes = size_t(64) << 10;
constexpr size_t kMostBlocks = 8;
// A reading thread that waits is woken once this many blocks are ready
// (or the parser stops or waits itself), not for each: the reader keeps
// up with the parser, and the wake-up (a call to the system and another
// processor's interrupt, for every block) was a twentieth of the parser
// thread's time.
constexpr size_t kWakeWith = 4;
static_assert(kWakeWith < kMostBlocks, "the parser never waits for a free block with the reader asleep");
// The parser thread, faster, waits for a free block; it is woken once this
// many are free (or the reader has none left to replay), not for each.
constexpr size_t kFreeWith = 4;
static_assert(kFreeWith <= kMostBlocks, "the reader frees that many before it runs out");
// A thread sleeps on its word while ready() is false; another wakes it once
// it has changed what ready() reads. Both sides' store then load are
// sequentially consistent, so either the sleeper sees the change or the
// waker sees the word set: no wake-up is lost, and none is made for a thread
// that does not sleep. A wake-up may come without the change (the callers
// ask again).
template <class Ready>
void SleepUnless(std::atomic<uint32_t>& word, Ready ready) {
  word.store(1, std::memory_order_seq_cst);
  if (!ready()) syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
  word.store(0, std::memory_order_relaxed);
}

void Wake(std::atomic<uint32_t>& word) {
  if (word.load(std::memory_order_seq_cst) && word.exchange(0, std::memory_order_seq_cst))
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

enum Kind : uint32_t {
  kStart = 1,
  kEnd,
  kText,
  kCData,
  kPI,
  kComment,
  kDecl,
  kWarning,
  kError,
  kFatal,
  kResolve,
  kRoot,
  kText8,  // text whose units are all their bytes, as those bytes
  kCData8
};

// Every record starts so, 8-aligned; its texts follow its fixed part, each
// zero-ended, found by their offsets from the record's start (0: none).
struct Head {
  uint32_t kind;
  uint32_t count;  // a start tag's attributes
  uint64_t size;
};
// Then count keys (where the parser keeps each attribute's name, by which
// its definition is looked up), then count pairs of offsets (name, value).
struct StartRecord {
  Head head;
  const XMLCh* name;  // the declaration's, which stays put
  int32_t textOnly;
  int32_t empty;
};
static_assert(sizeof(StartRecord) % 8 == 0, "a start tag without attributes keeps the next record aligned");
struct TextRecord {
  Head head;
  uint64_t length;  // the units follow
};
struct TextsRecord {
  Head head;
  uint64_t at[4];
};
struct ProblemRecord {
  Head head;
  uint64_t line, column;
  uint64_t at[3];  // message, public id, system id
};
struct ResolveRecord {
  Head head;
  ReadAhead::Request* request;
};

size_t Units(const XMLCh* s) { return s ? XMLString::stringLen(s) : 0; }
size_t Round(size_t n) { return (n + 7) & ~size_t(7); }
size_t TextBytes(const XMLCh* s) { return s ? 2 * (Units(s) + 1) : 0; }

// The first and the last word's worth of bytes of a run of one to two words.
template <class Word>
[[gnu::always_inline]] inline void CopyEnds(unsigned char* to, const unsigned char* from, size_t bytes) {
  Word head, tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + bytes - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + bytes - sizeof(Word), &tail, sizeof(Word));
}

// Copies n units, inline: a record's texts are names and values of a few
// units, for which a call to the library's copy costs more than the copy.
[[gnu::always_inline]] inline void CopyUnits(unsigned char* to, const XMLCh* from, size_t n) {
  const auto* src = reinterpret_cast<const unsigned char*>(from);
  const size_t bytes = 2 * n;
  if (bytes >= 16) {
    for (size_t i = 0; i < bytes; i += 16) {
      const size_t at = std::min(i, bytes - 16);
      CopyEnds<uint64_t>(to + at, src + at, 16);
    }
  } else if (bytes >= 8) {
    CopyEnds<uint64_t>(to, src, bytes);
  } else if (bytes >= 4) {
    CopyEnds<uint32_t>(to, src, bytes);
  } else if (bytes) {
    std::memcpy(to, src, 2);
  }
}

// Copies n units of s and a zero at offset at of the record; its offset.
[[gnu::always_inline]] inline uint64_t Put(unsigned char* record, size_t& at, const XMLCh* s, size_t n) {
  if (!s) return 0;
  const size_t where = at;
  CopyUnits(record + where, s, n);
  const XMLCh zero = 0;
  std::memcpy(record + where + 2 * n, &zero, 2);
  at += 2 * (n + 1);
  return where;
}

uint64_t Put(unsigned char* record, size_t& at, const XMLCh* s) { return Put(record, at, s, Units(s)); }

const XMLCh* At(const unsigned char* record, uint64_t at) {
  return at ? reinterpret_cast<const XMLCh*>(record + at) : nullptr;
}

// A start tag's attributes as a replayed record holds them.
class RecordAttributes : public AttributeList {
 public:
  RecordAttributes(const unsigned char* record, XMLSize_t count, const uint64_t* at)
      : mRecord(record), mCount(count), mAt(at) {}
  XMLSize_t getLength() const override { return mCount; }
  const XMLCh* getName(const XMLSize_t i) const override { return i < mCount ? At(mRecord, mAt[2 * i]) : nullptr; }
  const XMLCh* getType(const XMLSize_t) const override { return nullptr; }
  const XMLCh* getValue(const XMLSize_t i) const override {
    return i < mCount ? At(mRecord, mAt[2 * i + 1]) : nullptr;
  }
  const XMLCh* getType(const XMLCh* const) const override { return nullptr; }
  const XMLCh* getValue(const XMLCh* const name) const override {
    for (XMLSize_t i = 0; i < mCount; ++i)
      if (XMLString::equals(getName(i), name)) return getValue(i);
    return nullptr;
  }
  const XMLCh* getValue(const char* const) const override { return nullptr; }

 private:
  const unsigned char* mRecord;
  XMLSize_t mCount;
  const uint64_t* mAt;
};

}  // namespace

ReadAhead::~ReadAhead() {
  Unmap(mWriter.open);
  while (Block* b = mWriter.nameChunks) {
    mWriter.nameChunks = b->next;
    Unmap(b);
  }
  for (Ring* ring : {&mReady, &mFree})
    while (Block* b = ring->Pop()) Unmap(b);
  while (Block* b = mReuse) {
    mReuse = b->next;
    Unmap(b);
  }
}

ReadAhead::Block* ReadAhead::NewBlock(size_t bytes) {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t mapped = std::max(kBlockBytes, (sizeof(Block) + bytes + page - 1) / page * page);
  // Mapped, not from the heap: the parser thread makes no heap arena of its
  // own for them, and they go back whole.
  void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw OutOfMemoryException();
  auto* b = static_cast<Block*>(m);
  b->next = nullptr;
  b->mapped = mapped;
  b->used = 0;
  return b;
}

void ReadAhead::Unmap(Block* b) {
  if (b) munmap(b, b->mapped);
}

// Out of line: the writers' usual path then saves no registers for the call.
unsigned char* ReadAhead::Refill(size_t bytes) {
  Hand(bytes);
  unsigned char* at = mWriter.cursor;
  mWriter.cursor += bytes;
  return at;
}

void ReadAhead::Hand(size_t bytes) {
  static_assert(kRingSlots > kMostBlocks + 1, "a ring holds every block and a larger one");
  Block* done = mWriter.open;
  if (done) done->used = size_t(mWriter.cursor - done->Data());
  mWriter.open = nullptr;
  mWriter.cursor = mWriter.end = nullptr;
  mWriter.lastText = nullptr;
  if (!mThreaded) {
    // Replayed at once, then reused (a larger one goes).
    if (done) {
      struct Reuse {
        ReadAhead* r;
        Block* b;
        ~Reuse() {
          if (b->mapped == kBlockBytes) {
            b->next = r->mReuse;
            r->mReuse = b;
          } else {
            Unmap(b);
          }
        }
      } reuse{this, done};
      ReplayBlock(*done);
    }
    if (!bytes) return;
    Block* b = nullptr;
    if (bytes <= kBlockBytes - sizeof(Block) && mReuse) {
      b = mReuse;
      mReuse = b->next;
    } else {
      b = NewBlock(bytes);
    }
    mWriter.open = b;
  } else {
    if (done) {
      mReady.Push(done);
      // The last block, or one before a request, goes at once.
      if (mReaderSleeps.load(std::memory_order_seq_cst) && (!bytes || mReady.Size() >= kWakeWith))
        Wake(mReaderSleeps);
    }
    if (!bytes) return;
    const bool large = bytes > kBlockBytes - sizeof(Block);
    for (;;) {
      if (mCancelled.load(std::memory_order_seq_cst)) throw Cancelled{};
      if (!large && (mWriter.open = mFree.Pop())) break;
      // A larger block only when the queue is empty: at most one is held.
      if ((!large && mBlocks < kMostBlocks) || (large && mReady.Empty())) {
        if (!large) ++mBlocks;
        mWriter.open = NewBlock(bytes);
        break;
      }
      // The reader takes what is ready before this thread waits for it.
      if (!mReady.Empty()) Wake(mReaderSleeps);
      SleepUnless(mParserSleeps, [&] {
        return mCancelled.load(std::memory_order_seq_cst) || (large ? mReady.Empty() : !mFree.Empty());
      });
    }
  }
  mWriter.open->next = nullptr;
  mWriter.cursor = mWriter.open->Data();
  mWriter.end = mWriter.cursor + mWriter.open->Capacity();
}

void* ReadAhead::Run(void* self) {
  auto* r = static_cast<ReadAhead*>(self);
  std::exception_ptr thrown;
  try {
    r->mWriter.parser->parse(r->mWriter.systemId);
  } catch (const Cancelled&) {
  } catch (...) {
    thrown = std::current_exception();
  }
  // The events before a throw are replayed before it is rethrown.
  r->Hand(0);
  // Read once the thread is joined.
  r->mThrown = thrown;
  r->mEnded.store(true, std::memory_order_seq_cst);
  Wake(r->mReaderSleeps);
  return nullptr;
}

void ReadAhead::Parse(SAXParser& parser, const XMLCh* systemId, uint64_t documentBytes) {
  // The replay's texts and values are a million packed handles, made and
  // joined on this thread (which replays every block).
  cl::PackedHandleRun run;
  mWriter.parser = &parser;
  mWriter.systemId = systemId;
  // The scanner's events come here straight, not through the parser's
  // forwarding of each (a fifteenth of the parser thread's instructions); they
  // go back to it however the parse ends.
  auto* declared = dynamic_cast<DeclSAXParser*>(&parser);
  mWriter.straight = declared && declared->SendStraightTo(this) ? declared : nullptr;
  struct Back {
    DeclSAXParser* parser;
    ~Back() {
      if (parser) parser->SendStraightTo(nullptr);
    }
  } back{mWriter.straight};
  pthread_t thread{};
  // A thread of the system's, joined on every path: a std::thread's state
  // is freed by the new thread, whose first free would give it a heap arena
  // of its own.
  // Set before the thread starts, which reads it.
  mThreaded = Ahead(documentBytes) && HelpersPay();
  if (mThreaded && pthread_create(&thread, nullptr, &Run, this) != 0) mThreaded = false;
  if (!mThreaded) {
    try {
      parser.parse(systemId);
    } catch (...) {
      // What came before the parse's throw; a handler's throw wins.
      Hand(0);
      throw;
    }
    Hand(0);
    return;
  }
  try {
    Replay();
  } catch (...) {
    Cancel();
    pthread_join(thread, nullptr);
    throw;
  }
  pthread_join(thread, nullptr);
  if (mThrown) std::rethrow_exception(mThrown);
}

void ReadAhead::Cancel() {
  mCancelled.store(true, std::memory_order_seq_cst);
  Wake(mParserSleeps);
}

void ReadAhead::Replay() {
  for (;;) {
    Block* b = mReady.Pop();
    if (!b) {
      // The last block is put before the end is marked.
      if (mEnded.load(std::memory_order_seq_cst)) {
        b = mReady.Pop();
        if (!b) return;
      } else {
        SleepUnless(mReaderSleeps,
                    [&] { return !mReady.Empty() || mEnded.load(std::memory_order_seq_cst); });
        continue;
      }
    }
    struct Give {
      ReadAhead* r;
      Block* b;
      ~Give() { r->Recycle(b); }
    } give{this, b};
    ReplayBlock(*b);
  }
}

namespace {

// A replayed block's lines out of this core's caches. The parser thread
// writes them next, and a line still held here costs each of its writes a
// round trip to this core first: on a 5 MB document that took the parse
// from 70 ms to 100 ms, more than the tree the reading thread makes meanwhile.
// The flush changes no byte: it is coherent whoever holds the line.
void Evict(const unsigned char* from, size_t bytes) {
#if defined(__x86_64__)
  static const bool opt = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 23));
  }();
  constexpr size_t kLine = 64;
  const auto start = reinterpret_cast<uintptr_t>(from) & ~uintptr_t(kLine - 1);
  const auto end = reinterpret_cast<uintptr_t>(from) + bytes;
  for (uintptr_t at = start; at < end; at += kLine) {
    if (opt)
      asm volatile("clflushopt %0" : : "m"(*reinterpret_cast<const char*>(at)));
    else
      asm volatile("clflush %0" : : "m"(*reinterpret_cast<const char*>(at)));
  }
#else
  (void)from;
  (void)bytes;
#endif
}

}  // namespace

void ReadAhead::Recycle(Block* b) {
  const bool large = b->mapped != kBlockBytes;
  if (large) {
    Unmap(b);
  } else {
    Evict(b->Data(), b->used);
    mFree.Push(b);
  }
  if (mParserSleeps.load(std::memory_order_seq_cst) && (large || mFree.Size() >= kFreeWith || mReady.Empty()))
    Wake(mParserSleeps);
}

void ReadAhead::ReplayBlock(const Block& block) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(&block + 1);
  XMLContentHandler& content = *mTarget.content;
  for (size_t at = 0; at < block.used;) {
    const unsigned char* record = data + at;
    const Head& head = *reinterpret_cast<const Head*>(record);
    at += head.size;
    switch (head.kind) {
      case kStart: {
        const auto& r = *reinterpret_cast<const StartRecord*>(record);
        const auto* keys = reinterpret_cast<const void* const*>(&r + 1);
        RecordAttributes list(record, head.count, reinterpret_cast<const uint64_t*>(keys + head.count));
        content.StartElement(r.name, list, keys);
        // An empty element's item is closed at once.
        if (r.empty) {
          content.endElement(nullptr);
        } else if (r.textOnly >= 0) {
          content.SetTextOnly(r.textOnly != 0);
        }
        break;
      }
      case kEnd:
        content.endElement(nullptr);
        break;
      case kText8: {
        // Most text, on its own path.
        const auto& r = *reinterpret_cast<const TextRecord*>(record);
        content.DoBytes(reinterpret_cast<const char*>(&r + 1), size_t(r.length));
        break;
      }
      case kText:
      case kCData:
      case kCData8: {
        const auto& r = *reinterpret_cast<const TextRecord*>(record);
        if (head.kind != kText) content.setIsCDATA(1);
        if (head.kind == kCData8)
          content.DoBytes(reinterpret_cast<const char*>(&r + 1), size_t(r.length));
        else
          content.DoCharacters(reinterpret_cast<const XMLCh*>(&r + 1), XMLSize_t(r.length));
        content.setIsCDATA(0);
        break;
      }
      case kComment: {
        const auto& r = *reinterpret_cast<const TextRecord*>(record);
        content.comment(reinterpret_cast<const XMLCh*>(&r + 1), XMLSize_t(r.length));
        break;
      }
      case kPI: {
        const auto& r = *reinterpret_cast<const TextsRecord*>(record);
        content.processingInstruction(At(record, r.at[0]), At(record, r.at[1]));
        break;
      }
      case kDecl: {
        const auto& r = *reinterpret_cast<const TextsRecord*>(record);
        content.Declaration(At(record, r.at[1]), At(record, r.at[2]));
        break;
      }
      case kWarning:
      case kError:
      case kFatal: {
        const auto& r = *reinterpret_cast<const ProblemRecord*>(record);
        const SAXParseException e(At(record, r.at[0]), At(record, r.at[1]), At(record, r.at[2]), r.line, r.column);
        if (head.kind == kWarning)
          mTarget.errors->warning(e);
        else if (head.kind == kError)
          mTarget.errors->error(e);
        else
          mTarget.errors->fatalError(e);
        break;
      }
      case kResolve:
      case kRoot: {
        Request& q = *reinterpret_cast<const ResolveRecord*>(record)->request;
        InputSource* in = nullptr;
        if (head.kind == kResolve)
          in = mTarget.resolver->resolveEntity(q.id);
        else
          mTarget.atRoot(q.name);
        q.answer = in;
        q.answered.store(true, std::memory_order_seq_cst);
        Wake(mParserSleeps);
        break;
      }
      default:
        break;
    }
  }
  content.BindWholeChildren();
}

// --- the parser thread's side ---------------------------------------------------------

void ReadAhead::startElement(const XMLElementDecl& decl, const unsigned int, const XMLCh* const,
                             const RefVectorOf<XMLAttr>& attributes, const XMLSize_t count, const bool isEmpty,
                             const bool isRoot) {
  if (isRoot || !mWriter.rootSeen) {
    StartRoot(decl, attributes, count, isEmpty, isRoot);
    return;
  }
  Start(decl, attributes, count, isEmpty);
}

void ReadAhead::StartRoot(const XMLElementDecl& decl, const RefVectorOf<XMLAttr>& attributes, XMLSize_t count,
                          bool isEmpty, bool isRoot) {
  if (!mWriter.rootSeen) {
    mWriter.rootSeen = true;
    if (mTarget.atRoot) {
      Request q{nullptr, nullptr, false, NameOf(decl)};
      Ask(kRoot, q);
    }
  }
  Start(decl, attributes, count, isEmpty);
  // An empty document element has no end of its own.
  if (isRoot && isEmpty && mWriter.straight) mWriter.straight->RootEnded();
}

void ReadAhead::Refresh(const XMLElementDecl& decl, DeclSlot& slot, const RefVectorOf<XMLAttr>& attributes,
                        XMLSize_t count, bool isEmpty) {
  slot = {&decl, NameOf(decl), -1};
  if (decl.getObjectType() == XMLElementDecl::DTD) {
    const auto& dtd = static_cast<const DTDElementDecl&>(decl);
    const ContentSpecNode* spec = dtd.getContentSpec();
    if (spec && spec->getType() == ContentSpecNode::ZeroOrMore) spec = spec->getFirst();
    slot.textOnly = int8_t(dtd.getModelType() == DTDElementDecl::Mixed_Simple && spec &&
                           spec->getType() == ContentSpecNode::Leaf);
  }
  StartWith(slot, attributes, count, isEmpty);
}

[[gnu::always_inline]] inline void ReadAhead::Start(const XMLElementDecl& decl, const RefVectorOf<XMLAttr>& attributes,
                                                    XMLSize_t count, bool isEmpty) {
  // By the declaration's number in its pool: a DTD's few declarations each
  // have a slot of their own (by their addresses two could meet in one and
  // take turns there, at a fifth of the elements).
  DeclSlot& slot = mWriter.decls[decl.getId() % mWriter.decls.size()];
  // Every way out of the usual path is a call that finishes the record: the
  // usual path saves no registers.
  if (slot.decl != &decl) return Refresh(decl, slot, attributes, count, isEmpty);
  unsigned char* at = mWriter.cursor;
  if (count || size_t(mWriter.end - at) < sizeof(StartRecord)) return StartWith(slot, attributes, count, isEmpty);
  // Most start tags: a record of a fixed size.
  mWriter.lastText = nullptr;
  mWriter.cursor = at + sizeof(StartRecord);
  auto& r = *reinterpret_cast<StartRecord*>(at);
  r.head = {kStart, 0, sizeof(StartRecord)};
  r.name = slot.name;
  r.textOnly = slot.textOnly;
  r.empty = isEmpty;
}

void ReadAhead::StartWith(const DeclSlot& slot, const RefVectorOf<XMLAttr>& attributes, XMLSize_t count,
                          bool isEmpty) {
  // The first few attributes' texts and lengths as measured for the size,
  // for the copy (a start tag has few).
  struct Measured {
    const XMLCh* name;
    const XMLCh* value;
    size_t nameUnits, valueUnits;
  };
  std::array<Measured, 8> measured;
  auto measure = [&attributes](XMLSize_t i) {
    const XMLAttr* a = attributes.elementAt(i);
    const XMLCh* name = a->getQName();
    const XMLCh* value = a->getValue();
    return Measured{name, value, Units(name), Units(value)};
  };
  size_t bytes = sizeof(StartRecord) + count * (sizeof(void*) + 2 * sizeof(uint64_t));
  for (XMLSize_t i = 0; i < count; ++i) {
    const Measured m = measure(i);
    if (i < measured.size()) measured[i] = m;
    bytes += (m.name ? 2 * (m.nameUnits + 1) : 0) + (m.value ? 2 * (m.valueUnits + 1) : 0);
  }
  bytes = Round(bytes);
  unsigned char* record = Reserve(bytes);
  auto& r = *reinterpret_cast<StartRecord*>(record);
  r.head = {kStart, uint32_t(count), bytes};
  r.name = slot.name;
  r.textOnly = slot.textOnly;
  r.empty = isEmpty;
  auto* keys = reinterpret_cast<const void**>(&r + 1);
  auto* offsets = reinterpret_cast<uint64_t*>(keys + count);
  size_t at = sizeof(StartRecord) + count * (sizeof(void*) + 2 * sizeof(uint64_t));
  for (XMLSize_t i = 0; i < count; ++i) {
    const Measured m = i < measured.size() ? measured[i] : measure(i);
    keys[i] = m.name;
    offsets[2 * i] = Put(record, at, m.name, m.nameUnits);
    offsets[2 * i + 1] = Put(record, at, m.value, m.valueUnits);
  }
}

const XMLCh* ReadAhead::NameOf(const XMLElementDecl& decl) {
  auto [at, added] = mWriter.names.try_emplace(&decl, nullptr);
  if (!added) return at->second;
  const XMLCh* name = decl.getFullName();
  const size_t units = Units(name);
  const size_t bytes = Round(2 * (units + 1));
  if (size_t(mWriter.nameEnd - mWriter.nameCursor) < bytes) {
    Block* b = NewBlock(bytes);
    b->next = mWriter.nameChunks;
    mWriter.nameChunks = b;
    mWriter.nameCursor = b->Data();
    mWriter.nameEnd = mWriter.nameCursor + b->Capacity();
  }
  size_t put = 0;
  static const XMLCh kNone[1] = {0};
  Put(mWriter.nameCursor, put, name ? name : kNone, units);
  at->second = reinterpret_cast<const XMLCh*>(mWriter.nameCursor);
  mWriter.nameCursor += bytes;
  return at->second;
}

void ReadAhead::endElement(const XMLElementDecl&, const unsigned int, const bool isRoot, const XMLCh* const) {
  if (isRoot) {
    EndRoot();
    return;
  }
  auto& head = *reinterpret_cast<Head*>(Reserve(sizeof(Head)));
  head = {kEnd, 0, sizeof(Head)};
}

void ReadAhead::EndRoot() {
  auto& head = *reinterpret_cast<Head*>(Reserve(sizeof(Head)));
  head = {kEnd, 0, sizeof(Head)};
  if (mWriter.straight) mWriter.straight->RootEnded();
}

void ReadAhead::docCharacters(const XMLCh* const text, const XMLSize_t length, const bool cdataSection) {
  if (mWriter.lastText && !cdataSection) {
    JoinText(text, length);
    return;
  }
  WriteText(text, length, cdataSection);
}

void ReadAhead::JoinText(const XMLCh* text, size_t length) {
  // The text goes on where a reference ended its last piece: one record, as
  // the handler would join the pieces anyway (a handle for each, then one of
  // both).
  unsigned char* record = mWriter.lastText;
  auto& r = *reinterpret_cast<TextRecord*>(record);
  const size_t joined = Round(sizeof(TextRecord) + r.length + length);
  if (size_t(mWriter.end - record) >= joined &&
      Narrow(text, length, reinterpret_cast<unsigned char*>(&r + 1) + r.length)) {
    r.length += length;
    r.head.size = joined;
    mWriter.cursor = record + joined;
    return;
  }
  WriteText(text, length, false);
}

// Every way out of the usual path (a new block, text of units past a byte)
// is a call that finishes the record: the usual path saves no registers.
[[gnu::always_inline]] inline void ReadAhead::WriteText(const XMLCh* text, size_t length, bool cdataSection) {
  const size_t bytes = Round(sizeof(TextRecord) + 2 * length);
  mWriter.lastText = nullptr;
  unsigned char* record = mWriter.cursor;
  if (size_t(mWriter.end - record) < bytes) {
    TextInNewBlock(text, length, cdataSection);
    return;
  }
  auto& r = *reinterpret_cast<TextRecord*>(record);
  r.length = length;
  // Most text is the same bytes in the reading thread's 8-bit text: it goes
  // as those, converted here, in half the record.
  if (!Narrow(text, length, reinterpret_cast<unsigned char*>(&r + 1))) {
    WideText(record, text, length, cdataSection);
    return;
  }
  const size_t narrow = Round(sizeof(TextRecord) + length);
  r.head = {cdataSection ? kCData8 : kText8, 0, narrow};
  mWriter.cursor = record + narrow;
  if (!cdataSection) mWriter.lastText = record;
}

void ReadAhead::TextInNewBlock(const XMLCh* text, size_t length, bool cdataSection) {
  Hand(Round(sizeof(TextRecord) + 2 * length));
  WriteText(text, length, cdataSection);
}

void ReadAhead::WideText(unsigned char* record, const XMLCh* text, size_t length, bool cdataSection) {
  const size_t bytes = Round(sizeof(TextRecord) + 2 * length);
  auto& r = *reinterpret_cast<TextRecord*>(record);
  r.head = {cdataSection ? kCData : kText, 0, bytes};
  std::memcpy(&r + 1, text, 2 * length);
  mWriter.cursor = record + bytes;
}

void ReadAhead::docComment(const XMLCh* const text) {
  const size_t length = Units(text);
  const size_t bytes = Round(sizeof(TextRecord) + 2 * (length + 1));
  unsigned char* record = Reserve(bytes);
  auto& r = *reinterpret_cast<TextRecord*>(record);
  r.head = {kComment, 0, bytes};
  r.length = length;
  size_t at = sizeof(TextRecord);
  static const XMLCh kNone[1] = {0};
  Put(record, at, text ? text : kNone, length);
}

void ReadAhead::Texts(uint32_t kind, const std::array<const XMLCh*, 4>& texts) {
  size_t bytes = sizeof(TextsRecord);
  for (const XMLCh* t : texts) bytes += TextBytes(t);
  bytes = Round(bytes);
  unsigned char* record = Reserve(bytes);
  auto& r = *reinterpret_cast<TextsRecord*>(record);
  r.head = {kind, 0, bytes};
  size_t at = sizeof(TextsRecord);
  for (size_t i = 0; i < texts.size(); ++i) r.at[i] = Put(record, at, texts[i]);
}

void ReadAhead::docPI(const XMLCh* const target, const XMLCh* const data) {
  Texts(kPI, {target, data, nullptr, nullptr});
}

void ReadAhead::XMLDecl(const XMLCh* const version, const XMLCh* const encoding, const XMLCh* const standalone,
                        const XMLCh* const actualEncoding) {
  Texts(kDecl, {version, encoding, standalone, actualEncoding});
}

void ReadAhead::Problem(uint32_t kind, const SAXParseException& e) {
  const size_t bytes =
      Round(sizeof(ProblemRecord) + TextBytes(e.getMessage()) + TextBytes(e.getPublicId()) + TextBytes(e.getSystemId()));
  unsigned char* record = Reserve(bytes);
  auto& r = *reinterpret_cast<ProblemRecord*>(record);
  r.head = {kind, 0, bytes};
  r.line = e.getLineNumber();
  r.column = e.getColumnNumber();
  size_t at = sizeof(ProblemRecord);
  r.at[0] = Put(record, at, e.getMessage());
  r.at[1] = Put(record, at, e.getPublicId());
  r.at[2] = Put(record, at, e.getSystemId());
}

void ReadAhead::warning(const SAXParseException& e) { Problem(kWarning, e); }
void ReadAhead::error(const SAXParseException& e) { Problem(kError, e); }
void ReadAhead::fatalError(const SAXParseException& e) { Problem(kFatal, e); }

InputSource* ReadAhead::resolveEntity(XMLResourceIdentifier* id) {
  if (!mThreaded) {
    Hand(0);
    return mTarget.resolver->resolveEntity(id);
  }
  Request q{id, nullptr, false, nullptr};
  Ask(kResolve, q);
  return q.answer;
}

void ReadAhead::Ask(uint32_t kind, Request& q) {
  auto& r = *reinterpret_cast<ResolveRecord*>(Reserve(sizeof(ResolveRecord)));
  r.head = {kind, 0, sizeof(ResolveRecord)};
  r.request = &q;
  // Without a thread the block is replayed here, the request answered.
  Hand(0);
  if (!mThreaded) return;
  while (!q.answered.load(std::memory_order_seq_cst)) {
    if (mCancelled.load(std::memory_order_seq_cst)) throw Cancelled{};
    SleepUnless(mParserSleeps, [&] {
      return q.answered.load(std::memory_order_seq_cst) || mCancelled.load(std::memory_order_seq_cst);
    });
  }
}

}  // namespace xmlweave
