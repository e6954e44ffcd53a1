// The first pass's parse on a thread of its own, ahead of the reading
// thread that makes the tree from its events: the library's scan and
// validation take about as long as the tree, and the two overlap.
//
// The parser thread runs the library alone and copies each event (the
// element declaration's name as the library keeps it, attribute values,
// text, instructions, comments, problems with their positions) into blocks
// of many events, a few of them in turn; the reading thread replays them,
// in their order, into the content and error handlers, and answers the
// entity resolutions the parser waits for (the resolver may ask the user
// for a file). Nothing of the host's, of the tree's or of the handlers' is
// touched on the parser thread. Whatever either side throws ends both: the
// reading thread rethrows it once the parser thread is joined, after the
// events that came before it. Without a thread the parse runs on the
// reading thread, each block replayed as it fills: not each event as it
// comes, since the library's scan and the tree's making then each keep
// their code and data in the caches for a block's events, which saves more
// than the copy costs.
#pragma once

#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <unordered_map>

XERCES_CPP_NAMESPACE_BEGIN
class SAXParser;
XERCES_CPP_NAMESPACE_END

class XMLContentHandler;
class DeclSAXParser;

namespace xmlweave {

// Whether every unit of the text is its own byte (DocRead::SameAsByte);
// when so, out holds those bytes. Out has room for length bytes; when not
// so, what it holds is unspecified.
bool NarrowSame(const XMLCh* text, size_t length, unsigned char* out);

class ReadAhead : public XERCES_CPP_NAMESPACE::XMLDocumentHandler,
                  public XERCES_CPP_NAMESPACE::ErrorHandler,
                  public XERCES_CPP_NAMESPACE::XMLEntityResolver {
 public:
  // Where the events go on the reading thread.
  struct Target {
    XMLContentHandler* content;
    XERCES_CPP_NAMESPACE::ErrorHandler* errors;
    XERCES_CPP_NAMESPACE::XMLEntityResolver* resolver;
    // On the reading thread when the parser reaches the document's first
    // element, with its name, before that element's start, while the
    // parser waits: the grammar can be read then. May be empty.
    std::function<void(const XMLCh* name)> atRoot;
  };
  explicit ReadAhead(const Target& target) : mTarget(target) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead() override;

  // The parser has this as its one advanced document handler (and no SAX
  // one), error handler and entity resolver. Returns when both sides are done; rethrows what the
  // parse or a handler threw. A document of fewer bytes than ThreadFrom, or
  // any on a process held to one processor, is parsed on this thread: its
  // events take less time than the thread costs (a large DTD's grammar,
  // made on the parser thread, leaves its memory where this thread's heap
  // cannot take it up again).
  void Parse(XERCES_CPP_NAMESPACE::SAXParser& parser, const XMLCh* systemId, uint64_t documentBytes);
  // Whether a document of that size is parsed on a thread of its own (when
  // one can be made).
  static bool Ahead(uint64_t documentBytes) { return documentBytes >= sThreadFrom; }
  static uint64_t ThreadFrom() { return sThreadFrom; }
  static void SetThreadFrom(uint64_t bytes) { sThreadFrom = bytes; }

  // The parser thread's side.
  void docCharacters(const XMLCh* const text, const XMLSize_t length, const bool cdataSection) override;
  void docComment(const XMLCh* const text) override;
  void docPI(const XMLCh* const target, const XMLCh* const data) override;
  void endDocument() override {}
  void endElement(const XERCES_CPP_NAMESPACE::XMLElementDecl&, const unsigned int, const bool isRoot,
                  const XMLCh* const = nullptr) override;
  void endEntityReference(const XERCES_CPP_NAMESPACE::XMLEntityDecl&) override {}
  void ignorableWhitespace(const XMLCh* const, const XMLSize_t, const bool) override {}
  void resetDocument() override {}
  void startDocument() override {}
  void startElement(const XERCES_CPP_NAMESPACE::XMLElementDecl& decl, const unsigned int, const XMLCh* const,
                    const XERCES_CPP_NAMESPACE::RefVectorOf<XERCES_CPP_NAMESPACE::XMLAttr>& attributes,
                    const XMLSize_t count, const bool isEmpty, const bool isRoot) override;
  void startEntityReference(const XERCES_CPP_NAMESPACE::XMLEntityDecl&) override {}
  void XMLDecl(const XMLCh* const version, const XMLCh* const encoding, const XMLCh* const standalone,
               const XMLCh* const actualEncoding) override;
  void warning(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
  void error(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
  void fatalError(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
  void resetErrors() override {}
  XERCES_CPP_NAMESPACE::InputSource* resolveEntity(XERCES_CPP_NAMESPACE::XMLResourceIdentifier* id) override;

  struct Block;
  struct Request;

 private:
  static void* Run(void* self);
  // Room for a record of the given size in the open block.
  unsigned char* Reserve(size_t bytes) {
    mWriter.lastText = nullptr;
    unsigned char* at = mWriter.cursor;
    if (size_t(mWriter.end - at) < bytes) [[unlikely]]
      return Refill(bytes);
    mWriter.cursor = at + bytes;
    return at;
  }
  [[gnu::noinline]] unsigned char* Refill(size_t bytes);
  // The document element's end, which the parser is told of after it.
  [[gnu::noinline]] void EndRoot();
  // A text's record; one that goes on the last one's, when it can.
  void WriteText(const XMLCh* text, size_t length, bool cdataSection);
  [[gnu::noinline]] void JoinText(const XMLCh* text, size_t length);
  [[gnu::noinline]] void TextInNewBlock(const XMLCh* text, size_t length, bool cdataSection);
  [[gnu::noinline]] void WideText(unsigned char* record, const XMLCh* text, size_t length, bool cdataSection);
  // The open block to the reading thread; a new one for the given size
  // (none for 0).
  void Hand(size_t bytes);
  Block* NewBlock(size_t bytes);
  static void Unmap(Block* b);
  // A start tag's record; the rarer cases out of line, so that the usual
  // one (a known declaration, no attributes) saves no registers.
  void Start(const XERCES_CPP_NAMESPACE::XMLElementDecl& decl,
             const XERCES_CPP_NAMESPACE::RefVectorOf<XERCES_CPP_NAMESPACE::XMLAttr>& attributes, XMLSize_t count,
             bool isEmpty);
  struct DeclSlot;
  // The slot taken by a declaration met first (or again, after another),
  // then the start tag.
  [[gnu::noinline]] void Refresh(const XERCES_CPP_NAMESPACE::XMLElementDecl& decl, DeclSlot& slot,
                                 const XERCES_CPP_NAMESPACE::RefVectorOf<XERCES_CPP_NAMESPACE::XMLAttr>& attributes,
                                 XMLSize_t count, bool isEmpty);
  // A start tag with attributes (or any, in a new block).
  [[gnu::noinline]] void StartWith(const DeclSlot& slot,
                                   const XERCES_CPP_NAMESPACE::RefVectorOf<XERCES_CPP_NAMESPACE::XMLAttr>& attributes,
                                   XMLSize_t count, bool isEmpty);
  // The document element's start: the reading thread has its name first.
  [[gnu::noinline]] void StartRoot(const XERCES_CPP_NAMESPACE::XMLElementDecl& decl,
                                   const XERCES_CPP_NAMESPACE::RefVectorOf<XERCES_CPP_NAMESPACE::XMLAttr>& attributes,
                                   XMLSize_t count, bool isEmpty, bool isRoot);
  // The declaration's name as the records give it.
  const XMLCh* NameOf(const XERCES_CPP_NAMESPACE::XMLElementDecl& decl);
  void Problem(uint32_t kind, const XERCES_CPP_NAMESPACE::SAXParseException& e);
  // Hands the open block over with the request's record last and waits
  // until the reading thread has answered it.
  void Ask(uint32_t kind, Request& q);
  // A record of up to four texts (an instruction's, the declaration's).
  void Texts(uint32_t kind, const std::array<const XMLCh*, 4>& texts);
  // The reading thread's side: the blocks' events into the target, until
  // the parse has ended.
  void Replay();
  void ReplayBlock(const Block& b);
  void Recycle(Block* b);
  void Cancel();

  Target mTarget;
  // A declaration's name and whether it holds text alone (-1: no DTD's),
  // asked once per declaration (they stay put through the parse).
  struct DeclSlot {
    const XERCES_CPP_NAMESPACE::XMLElementDecl* decl;
    const XMLCh* name;
    int8_t textOnly;
  };
  // The parser thread's, on lines of their own: the reading thread's
  // handlers, beside this on its stack, would share a line with the cursor
  // otherwise, which both threads then pull back and forth.
  struct alignas(128) Writer {
    XERCES_CPP_NAMESPACE::SAXParser* parser = nullptr;
    const XMLCh* systemId = nullptr;
    Block* open = nullptr;
    unsigned char* cursor = nullptr;
    unsigned char* end = nullptr;
    std::array<DeclSlot, 32> decls{};
    // The copies of the declarations' names that the records point to: the
    // reading thread reads none of the library's memory, which the parser
    // thread goes on changing. Filled from mapped chunks of their own,
    // never written again.
    std::unordered_map<const XERCES_CPP_NAMESPACE::XMLElementDecl*, const XMLCh*> names;
    unsigned char* nameCursor = nullptr;
    unsigned char* nameEnd = nullptr;
    Block* nameChunks = nullptr;
    // The open block's last record when it is text of bytes outside a
    // CDATA section: the next text's bytes join it.
    unsigned char* lastText = nullptr;
    bool rootSeen = false;
    // The parser whose scanner sends its events here, past its forwarding;
    // told of the document element's end.
    DeclSAXParser* straight = nullptr;
  } mWriter;

  // Shared without a lock: two rings of blocks, each with one thread that
  // puts and one that takes, and a word for each thread to sleep on, which
  // the other wakes only when it sleeps (the parser, faster, waits for a
  // free block a few hundred times a read: a mutex and condition variable
  // cost a call to the system more for each of those, and took the lock
  // contended).
  static constexpr uint32_t kRingSlots = 16;
  struct Ring {
    // The taker's end, on a line of its own.
    alignas(64) std::atomic<uint32_t> head{0};
    alignas(64) std::atomic<uint32_t> tail{0};
    std::array<Block*, kRingSlots> slot{};
    void Push(Block* b) {
      const uint32_t t = tail.load(std::memory_order_relaxed);
      slot[t % kRingSlots] = b;
      tail.store(t + 1, std::memory_order_seq_cst);
    }
    Block* Pop() {
      const uint32_t h = head.load(std::memory_order_relaxed);
      if (h == tail.load(std::memory_order_seq_cst)) return nullptr;
      Block* b = slot[h % kRingSlots];
      head.store(h + 1, std::memory_order_seq_cst);
      return b;
    }
    uint32_t Size() const { return tail.load(std::memory_order_seq_cst) - head.load(std::memory_order_seq_cst); }
    bool Empty() const { return Size() == 0; }
  };
  Ring mReady;  // handed over, in order, for the reading thread
  Ring mFree;  // replayed, for the parser thread
  alignas(64) std::atomic<uint32_t> mReaderSleeps{0};
  alignas(64) std::atomic<uint32_t> mParserSleeps{0};
  alignas(64) std::atomic<bool> mEnded{false};  // the parser thread handed its last block
  std::atomic<bool> mCancelled{false};  // the reading thread stopped
  size_t mBlocks = 0;  // of the usual size, made (the parser thread's)
  Block* mReuse = nullptr;  // without a thread, the replayed blocks
  std::exception_ptr mThrown;  // by the parse
  bool mThreaded = false;
  char mPad[128];  // nor do the reader's locals below share its last line

  static uint64_t sThreadFrom;
};

}  // namespace xmlweave
