// The one way the plug-in makes a Xerces-C parser. Outside input must not
// direct the program: no entity or DTD is fetched by the library itself
// (default resolution off), external ids are answered only when they name a
// file (no URI scheme, or "file:"), resolved against the folder of the file
// that refers to them; every other id is refused with a parse error naming
// it; entity expansion is limited by a SecurityManager.
//
// The parser's memory comes from a manager of its own that, when the parser
// is gone, frees what the library forgot to (Xerces-C 3.2 loses the entity
// declaration of every grammar it loads). It also counts the library's
// entity readers: the SecurityManager's limit is not applied while a DTD is
// read (entity references in default values expand unchecked), so the
// manager refuses the reader past that limit; the parse then ends with
// OutOfMemoryException and ExpansionLimitReached() tells why.
#pragma once

#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/validators/DTD/DTDValidator.hpp>

#include <xercesc/framework/MemoryManager.hpp>

#include <memory>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SafeEntityResolver : public XERCES_CPP_NAMESPACE::XMLEntityResolver {
 public:
  explicit SafeEntityResolver(XERCES_CPP_NAMESPACE::ErrorHandler* handler) : mHandler(handler) {}
  XERCES_CPP_NAMESPACE::InputSource* resolveEntity(XERCES_CPP_NAMESPACE::XMLResourceIdentifier* id) override;

 private:
  XERCES_CPP_NAMESPACE::ErrorHandler* mHandler;
};

class ParserMemory : public XERCES_CPP_NAMESPACE::MemoryManager {
 public:
  ParserMemory() = default;
  ParserMemory(const ParserMemory&) = delete;
  ParserMemory& operator=(const ParserMemory&) = delete;
  ~ParserMemory() override;
  XERCES_CPP_NAMESPACE::MemoryManager* getExceptionMemoryManager() override;
  void* allocate(XMLSize_t size) override;
  void deallocate(void* p) override;
  void SetReaderLimit(XMLSize_t limit) { mReaderLimit = limit; }
  bool ReaderLimitReached() const { return mLimitReached; }
  // Small blocks from chunks of the manager's own, reused by size through
  // free lists and given back all at once at the end: a DTD's grammar is
  // tens of thousands of small nodes that live as long as the parser, and
  // the heap's own bookkeeping for each of them costs more than the scan.
  // Set before the first allocation.
  void SetPooled(bool pooled) { mPooled = pooled; }
  void SetRegions(bool regions) { mRegions = regions; }
  // Gives the pages past the last block of the last region back to the
  // system, for a parse that allocates little more: a huge page counts
  // whole, however little of it is used. The blocks still wanted come from
  // chunks, not regions.
  void ReleaseRegionTail();
  // From now on, chunks mapped rather than from the heap, for a parser that
  // runs on a thread of its own: the heap would give that thread an arena
  // of its own, whose chunks, once freed, the reading thread's blocks could
  // not take; mapped, they go back to the system.
  void SetMapChunks(bool mapped) { mMapChunks = mapped; }
  bool Pooled() const { return mPooled; }
  // Whether an allocation was refused: the library then leaves its readers
  // (and their files) for its destructors to close.
  bool Refused() const { return mRefused; }

 private:
  void* AllocateBlock(XMLSize_t size);
  void DeallocateBlock(void* p);
  void* AllocatePooled(XMLSize_t size);
  void DeallocatePooled(void* p);

  // Every live block, linked through a header before it: unlinking costs
  // no look-up, and what is still linked at the end is freed.
  struct Block {
    Block* prev;
    Block* next;
  };
  static_assert(sizeof(Block) % alignof(std::max_align_t) == 0, "blocks stay aligned");
  Block* mLive = nullptr;
  static constexpr size_t kLargeBytes = size_t(128) << 10;  // where the heap maps blocks afresh
  // The last block of half that or more, while it is held.
  void* mGrowing = nullptr;
  XMLSize_t mGrowingBytes = 0;
  XMLSize_t mReaders = 0, mReaderLimit = 0;
  bool mLimitReached = false;
  bool mRefused = false;

  // Pooled: every block has a tag before it, its size class (in units of
  // kGrain) or 0 for a large one, which is a linked Block as above. Blocks
  // are 8-aligned, as the library's objects are (its operator new puts an
  // 8-byte header before each): a grain of 16 left a third of a grammar's
  // typical 72- and 80-byte nodes unused.
  struct alignas(8) Tag {
    uint32_t units;
  };
  static constexpr size_t kGrain = sizeof(Tag);
  static_assert(kGrain == 8, "a tag is one grain");
  static constexpr size_t kMaxSmallUnits = 128;  // larger blocks (past 1 KB) go to the heap
  static constexpr size_t kChunkBytes = size_t(64) << 10;
  // With regions set, past the first megabyte of chunks the pool grows by
  // regions of 2 MB that the system may back with huge pages: a large DTD's
  // grammar then faults in a page or two instead of hundreds (where huge
  // pages are not given, the region's pages fault in as they are reached).
  // The regions go back to the system with the pool, so that they suit a
  // load whose heap is not reused right after (a document's read reuses
  // its parser's chunks for the tree).
  static constexpr size_t kSmallChunksLimit = size_t(1) << 20;
  static constexpr size_t kRegionBytes = size_t(2) << 20;
  struct Chunk {
    Chunk* next;
    size_t bytes;  // kChunkBytes, or a mapped region's
    bool mapped;  // not from the heap
  };
  Chunk* NewChunk();
  struct FreeBlock {
    FreeBlock* next;
  };
  bool mPooled = false;
  bool mRegions = false;
  bool mMapChunks = false;
  Chunk* mChunks = nullptr;
  char* mCursor = nullptr;
  char* mChunkEnd = nullptr;
  size_t mChunkBytes = 0;  // in heap chunks
  FreeBlock* mFree[kMaxSmallUnits + 1] = {};
};

// The DTD validator with the document's ID and IDREF values in a table of
// its own rather than the scanner's, which costs about a hundred bytes a
// value in the pool and lives until the parse ends, beside the tree that
// grows meanwhile. A value the library would take without a word (a plain
// ASCII name, no colon, not #FIXED, an ID not yet declared) only sets its
// flags here; the library judges every other: the values that one
// attribute names are lent to the scanner's table for the call and taken
// back after. The values referred to but never declared are reported
// at the document element's end, where the scanner's own check runs (its
// table is then empty), in the order its table would give them: the same
// hashing, growth and chaining.
class LeanIdValidator : public XERCES_CPP_NAMESPACE::DTDValidator {
 public:
  LeanIdValidator() = default;
  LeanIdValidator(const LeanIdValidator&) = delete;
  LeanIdValidator& operator=(const LeanIdValidator&) = delete;
  ~LeanIdValidator() override;
  void reset() override;
  void validateAttrValue(const XERCES_CPP_NAMESPACE::XMLAttDef* def, const XMLCh* const value,
                         bool preValidation = false,
                         const XERCES_CPP_NAMESPACE::XMLElementDecl* element = nullptr) override;
  // Then gives back the table.
  void ReportUndeclared();
  // Gives back the table's memory (outside the parser's).
  void Clear();

 private:
  static constexpr uint32_t kNone = ~uint32_t(0);
  static constexpr uint8_t kDeclared = 1, kUsed = 2, kWide = 4;
  // A value is a record in the store, at a multiple of 4: the next record
  // of its chain (4 bytes), its flags (1), then its text and a 0, a byte a
  // character where each fits one, else (kWide) XMLCh from the next even
  // byte. Most values are short ASCII names: a dozen bytes each.
  char* Record(uint32_t at) const { return mStore[at >> kShift].bytes + (at & kMask); }
  static uint32_t& Next(char* r) { return *reinterpret_cast<uint32_t*>(r); }
  static uint8_t& Flags(char* r) { return *reinterpret_cast<uint8_t*>(r + 4); }
  static const uint8_t* Narrow(const char* r) { return reinterpret_cast<const uint8_t*>(r + 5); }
  static const XMLCh* Wide(const char* r) { return reinterpret_cast<const XMLCh*>(r + 6); }
  static bool Same(char* r, const XMLCh* value);
  static XMLSize_t HashOf(char* r);
  // The record's text as the library has it.
  const XMLCh* Text(char* r);
  // The library's string hash before its modulus, and the value's length.
  static XMLSize_t RawHash(const XMLCh* value, size_t* length);
  uint32_t Find(const XMLCh* value) const;
  uint32_t Find(const XMLCh* value, XMLSize_t raw) const;
  void Insert(const XMLCh* value, uint8_t flags);
  // Flags include kWide for a value of units past a byte; head, when not
  // null, is the value's chain in the table as it stands.
  void Insert(const XMLCh* value, size_t length, XMLSize_t raw, uint8_t flags, uint32_t* head);
  // Sets the flags of a value the library would take without a word; false
  // when it is not such a value.
  bool TakeQuietly(XERCES_CPP_NAMESPACE::XMLAttDef::AttTypes type, const XMLCh* value);
  // Whether an enumerated value is one the library would take without a word.
  static bool Enumerated(const XERCES_CPP_NAMESPACE::XMLAttDef* def, const XMLCh* value);
  void Grow();
  static constexpr uint32_t kFind = kNone - 1;
  uint32_t LendTo(const XMLCh* value);
  void TakeBack(const XMLCh* value, uint32_t found = kFind);

  // The table's memory is mapped, not the heap's: a parser thread's heap
  // would keep what a growth leaves, and the table goes as a whole. What is
  // filled at once (populated) is made present in the one call.
  template <class T, bool Populated = true>
  struct Mapped {
    using value_type = T;
    template <class U>
    struct rebind {
      using other = Mapped<U, Populated>;
    };
    Mapped() = default;
    template <class U>
    Mapped(const Mapped<U, Populated>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    bool operator==(const Mapped&) const { return true; }
    bool operator!=(const Mapped&) const { return false; }
  };
  struct Block {
    char* bytes;
    size_t size;  // mapped from bytes on, or 0 in a run mapped before it
  };
  static constexpr uint32_t kShift = 16, kMask = (uint32_t(1) << kShift) - 1, kBlockBytes = kMask + 1;
  static constexpr size_t kPageBlocks = 4096 / sizeof(Block);
  std::vector<Block, Mapped<Block>> mStore;  // blocks of 64 KB, or one for a longer record
  uint32_t mUsed = kBlockBytes;              // in the last block
  Block NewBlock(size_t size);
  char* mSpare = nullptr;  // the blocks of the last run not taken yet
  char* mSpareEnd = nullptr;
  size_t mRunBytes = 0;  // in runs
  uint32_t mCount = 0;
  std::vector<uint32_t, Mapped<uint32_t>> mBuckets;  // the heads of the chains, as the scanner's table has them
  std::vector<XMLCh> mToken;
};

// A SAXParser that also keeps copies of the parameter-entity declarations,
// in the order they were made: the library's DTD grammar leaves them out,
// and its scanner frees them before the grammar is read. The scanner reports
// declarations only while a DTD handler is installed, so a silent one stands
// in for none.
class DeclSAXParser : public XERCES_CPP_NAMESPACE::SAXParser {
 public:
  DeclSAXParser(XERCES_CPP_NAMESPACE::XMLValidator* validator, XERCES_CPP_NAMESPACE::MemoryManager* memory);
  void setDTDHandler(XERCES_CPP_NAMESPACE::DTDHandler* handler) override;
  void entityDecl(const XERCES_CPP_NAMESPACE::DTDEntityDecl& decl, bool isPEDecl, bool isIgnored) override;
  // The parameter entities of the last parse (the first of each name).
  const std::vector<const XERCES_CPP_NAMESPACE::DTDEntityDecl*>& ParameterEntities() const { return mParameters; }
  ~DeclSAXParser() override;
  // Whether no reader is open (a reader holds its file).
  bool ReadersClosed() const;
  // Pooled: gives back what the parser holds outside its memory manager,
  // for a parser that is then dropped with the pool, never destroyed.
  void ReleaseOutsidePool();
  // Takes the place of the stand-in handler (see Quiet).
  void installAdvDocHandler(XERCES_CPP_NAMESPACE::XMLDocumentHandler* handler);
  // The scanner's events straight to handler, past this parser's forwarding
  // (a call and a loop over its handlers for each event), for a handler
  // that is the one advanced handler installed; false, and nothing changed,
  // when a SAX document handler is set too. The handler then calls
  // RootEnded where this parser would. Null gives the events back.
  bool SendStraightTo(XERCES_CPP_NAMESPACE::XMLDocumentHandler* handler);
  // What this parser does at the document element's end (or its start, when
  // empty), after the handler has it.
  void RootEnded() {
    if (mLean) mLean->ReportUndeclared();
  }
  void startElement(const XERCES_CPP_NAMESPACE::XMLElementDecl& element, const unsigned int uri,
                    const XMLCh* const prefix, const XERCES_CPP_NAMESPACE::RefVectorOf<XERCES_CPP_NAMESPACE::XMLAttr>& attributes,
                    const XMLSize_t count, const bool isEmpty, const bool isRoot) override;
  void endElement(const XERCES_CPP_NAMESPACE::XMLElementDecl& element, const unsigned int uri, const bool isRoot,
                  const XMLCh* const prefix) override;

 private:
  // The scanner reports the document element's end only to a parser with a
  // document handler; one that does nothing stands in for none.
  struct Quiet : XERCES_CPP_NAMESPACE::XMLDocumentHandler {
    void docCharacters(const XMLCh* const, const XMLSize_t, const bool) override {}
    void docComment(const XMLCh* const) override {}
    void docPI(const XMLCh* const, const XMLCh* const) override {}
    void endDocument() override {}
    void endElement(const XERCES_CPP_NAMESPACE::XMLElementDecl&, const unsigned int, const bool,
                    const XMLCh* const) override {}
    void endEntityReference(const XERCES_CPP_NAMESPACE::XMLEntityDecl&) override {}
    void ignorableWhitespace(const XMLCh* const, const XMLSize_t, const bool) override {}
    void resetDocument() override {}
    void startDocument() override {}
    void startElement(const XERCES_CPP_NAMESPACE::XMLElementDecl&, const unsigned int, const XMLCh* const,
                      const XERCES_CPP_NAMESPACE::RefVectorOf<XERCES_CPP_NAMESPACE::XMLAttr>&, const XMLSize_t,
                      const bool, const bool) override {}
    void startEntityReference(const XERCES_CPP_NAMESPACE::XMLEntityDecl&) override {}
    void XMLDecl(const XMLCh* const, const XMLCh* const, const XMLCh* const, const XMLCh* const) override {}
  };
  XERCES_CPP_NAMESPACE::MemoryManager* mMemory;
  LeanIdValidator* mLean;  // owned by the parser, or none
  Quiet mQuiet;
  bool mQuietIn = false;
  XERCES_CPP_NAMESPACE::HandlerBase mSilent;
  std::vector<const XERCES_CPP_NAMESPACE::DTDEntityDecl*> mParameters;  // owned
};

// A parser with its resolver and security manager, which live as long as it.
template <class Parser>
class SafeParser {
 public:
  ~SafeParser();
  Parser& operator*() { return *mParser; }
  Parser* operator->() { return mParser.get(); }
  bool ExpansionLimitReached() const { return mMemory.ReaderLimitReached(); }
  XMLSize_t ExpansionLimit() const { return mSecurity.getEntityExpansionLimit(); }
  // What the guard stopped, in the words of a parse error: "The WHAT
  // expands entities more than N times."
  std::u16string ExpansionLimitText(const char16_t* what) const {
    const std::string limit = std::to_string(ExpansionLimit());
    return u"The " + std::u16string(what) + u" expands entities more than " +
           std::u16string(limit.begin(), limit.end()) + u" times.";
  }
  // Pooled: see ParserMemory::SetRegions.
  void GrowByRegions() { mMemory.SetRegions(true); }
  // See ParserMemory::ReleaseRegionTail.
  void ReleaseRegionTail() { mMemory.ReleaseRegionTail(); }
  // Pooled: see ParserMemory::SetMapChunks.
  void MapChunks() { mMemory.SetMapChunks(true); }

 private:
  template <class P>
  friend std::unique_ptr<SafeParser<P>> MakeSafeParser(XERCES_CPP_NAMESPACE::ErrorHandler* handler, bool pooled,
                                                      bool leanIds);
  explicit SafeParser(XERCES_CPP_NAMESPACE::ErrorHandler* handler) : mResolver(handler) {}

  ParserMemory mMemory;  // destroyed last
  SafeEntityResolver mResolver;
  XERCES_CPP_NAMESPACE::SecurityManager mSecurity;
  std::unique_ptr<Parser> mParser;  // destroyed first
};

// Errors (and refused ids) go to handler. Made for SAXParser and DeclSAXParser.
// Pooled: the parser's memory as ParserMemory::SetPooled gives it (for
// parsers that load a DTD and go). Lean ids (DeclSAXParser): validated by a
// LeanIdValidator.
template <class Parser>
std::unique_ptr<SafeParser<Parser>> MakeSafeParser(XERCES_CPP_NAMESPACE::ErrorHandler* handler, bool pooled = false,
                                                   bool leanIds = false);

// The entity expansions a parse may make (and readers the manager allows):
// 50000, or the process's VARLO_XML_ENTITY_LIMIT (a positive decimal
// number; anything else keeps 50000), which vfhost's xml validate
// --entity-limit sets.
XMLSize_t EntityExpansionLimit();

// Whether a system id may be read: no URI scheme, or "file:".
bool IsFileSystemId(const XMLCh* systemId);
