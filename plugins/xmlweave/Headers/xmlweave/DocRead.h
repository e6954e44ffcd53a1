// The workspace and XML file reader. The helpers its handlers share come
// first; then the parts of a workspace a read produces and the second pass,
// which reads the application processing instruction.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <array>
#include <deque>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "carbonlite/MacMemory.h"

class ADData;
class DTDAttList;
class DTDAttribute;
class DTDHint;
class DTDTree;
class XMLAttribute;
class XMLItem;
class XMLTree;
class XRefPool;

class BitVector;
class DTDItem;
class U16String;

class DocRead {
 public:
  // Options of Open.
  enum : short { kOPENF_SURPRESSERRORS = 1, kOPENF_SURPRESSPROMPT = 2 };

  DocRead();
  DocRead(const DocRead&) = delete;
  DocRead& operator=(const DocRead&) = delete;
  ~DocRead();

  // Reads the file (a full path, POSIX or the host's "Disk:Folder:file"
  // form); true on success. Errors are reported inside unless suppressed.
  // Not reentrant: an open started while another runs fails at once.
  bool Open(const U16String& path, short options);

  // The XML tree, which carries the DTD tree: the caller owns both.
  XMLTree* MoveXMLOwnership();
  bool IsStandalone() const { return mStandalone; }
  short GetEncoding() const { return mEncoding; }
  const U16String* getAppSign() const { return mAppSign; }
  const U16String* getEndAppSign() const { return mEndAppSign; }
  const U16String* getGraphicPIStr() const { return mGraphicPIStr; }
  const U16String* getDtdNamePIStr() const { return mDtdNamePIStr; }
  const U16String* GetPath() const { return mFullPath; }

  // The steps of a read, reachable for their tests.
  void Normalize();
  void Normalize3rdParty();
  void ConnectXMLToDTD(XMLItem* item, DTDItem* dtdItem, BitVector* set, std::vector<DTDItem*>* leaves);
  void Connect3rdPartyXMLToDTD(XMLItem* item, DTDItem* dtdItem, BitVector* set, std::vector<DTDItem*>* leaves);
  void ConnectXMLItemToDTDItem(XMLItem* item, DTDItem* dtdItem);
  static DTDItem* FindMatchingContentParticle(XMLItem* item, BitVector* set, std::vector<DTDItem*>* leaves);
  void CopyXMLInfo(XMLItem* item, XMLItem* shadow, XMLItem*& nextShadow);
  static XMLItem* FindItem(XMLItem* item, XMLItem* shadow);
  static void CopyXMLItemInfo(XMLItem* item, XMLItem* shadow);
  void Copy3rdPartyXMLInfo(XMLItem* item);
  // The only child of an element whose content is text alone, when it is a
  // text item; and its content moved into the element, the item marked moved.
  static XMLItem* LoneTextOfTextElement(XMLItem* item);
  // Bound to a definition whose content is text alone.
  static bool TextOnly(const XMLItem* item);
  static void TakeLoneText(XMLItem* item, XMLItem* only);
  void DeleteUnusedItem(XMLItem* item);
  void SetXMLTree(XMLTree* tree);
  XMLTree* GetXMLTree() const { return mXMLTree; }

  // The four-character code of a name (0 for a name of another length).
  static uint32_t wchar2long(const XMLCh* name);
  // Widens zero-terminated UTF-16 into out (size characters, terminated).
  static void UShortStrToWcharStr(const XMLCh* in, wchar_t* out, size_t size);
  // A decimal value: its leading digits, 0 when there are none.
  static long Number(const XMLCh* value);

  // UTF-16 to the plug-in's 8-bit text: a new handle of the bytes (null
  // when there are none).
  static Handle MakeLocalString(const XMLCh* text, size_t length);
  static Handle MakeAttributeValue(const XMLCh* value);
  // A unit the 8-bit text holds as the same byte (printable ASCII, tabs and
  // line ends): most text is all of them, and needs no conversion.
  static bool SameAsByte(uint16_t unit) { return uint32_t(unit) - 0x20u < 0x5Fu || unit == '\t' || unit == '\n' || unit == '\r'; }
  // Text already in those bytes: a new handle of them (null when there are none).
  static Handle MakeLocalBytes(const char* bytes, size_t length);

  // The reading state the passes and their handlers share, reset by
  // SetupStaticData at the start of each pass (the first pass also resets
  // the encoding to 121 and the standalone flag).
  static void SetupStaticData(XMLTree* tree, bool firstPass);
  static XMLTree* sTree;
  static XMLItem* sPCDATA;  // receives further text; none after an element boundary
  // Text-only elements holding their one text (XMLContentHandler::
  // HoldLoneTexts), in document order; the binding takes what it binds.
  // (Deques: the binding takes them from the front, each block going back
  // to the heap as it is passed, where the binding's attributes then fill
  // it, so that holding them leaves no holes behind.)
  static std::deque<XMLItem*> sLoneTexts;
  // A held text back into a text item, the element's only child.
  static XMLItem* PutBackLoneText(XMLTree* tree, XMLItem* element);
  // Held attributes (XMLContentHandler::HoldForBinding): each element's
  // run of them, in document order, sorted as its attribute list would be.
  struct ReadAttribute {
    const DTDAttribute* definition;  // the tree's pooled one of that name
    Handle value;                    // null once taken
  };
  struct ReadList {
    XMLItem* item;
    uint32_t first, count;
  };
  static std::deque<ReadAttribute> sReadAttributes;
  static std::deque<ReadList> sReadLists;
  // The held attributes the binding took off the front: a list's first is
  // counted from the first one held.
  static size_t sReadTaken;
  // Frees the values still held and forgets them all.
  static void DropReadAttributes();
  // XMLAttribute::Less of attributes of these definitions (their names).
  static bool NameLess(const DTDAttribute* a, const DTDAttribute* b);
  static bool NameLess(const U16String* a, const U16String* b);
  static bool sFailed;
  static int16_t sError;
  static bool sAppSeen, sEndSeen;
  static std::u16string sAppData;  // the application instruction's data, a byte-order mark first
  static DocRead* sReader;
  static uint8_t sReportErrors, sPromptUser;
  static uint8_t GetPromptUser() { return sPromptUser; }

  ADData* getAdData() const { return mADData; }
  void setAdData(ADData* data);
  ADData* MoveADDataOwnership();
  // The DTD name of the DTD-name instruction, length-byte (none: null).
  const uint8_t* getDtdName() const { return mDtdName[0] || mHasDtdName ? mDtdName : nullptr; }
  void setDtdName(const uint8_t* name);

  // The second pass: the application instruction's data (UTF-16, a
  // byte-order mark first or not, count units) into the shadow tree, the
  // rules, the pool and the document attributes. False when the data do not
  // parse or a shadow element cannot be placed (error 10).
  bool ReadApplicationData(const XMLCh* data, size_t count);

  XRefPool* MoveXRefPoolOwnership();
  DTDHint* MoveDTDHintOwnership();
  XMLTree* GetShadowTree() const { return mShadowTree; }
  // The DTD the second pass names and identifies; owned here until the XML
  // tree carrying it is moved out (setting another does not free it).
  void SetDTDTree(DTDTree* dtd) { mDTDTree = dtd; }
  DTDTree* GetDTDTree() const { return mDTDTree; }
  XRefPool* GetXRefPool() const { return mXRefPool; }
  // Made when the first cross-reference is read.
  XRefPool* XRefPoolForReading();
  void SetDTDHint(DTDHint* rules);

  // top, left, bottom, right
  const int16_t* GetDocRect() const { return mDocRect; }
  int16_t* DocRect() { return mDocRect; }
  int32_t GetDocVersion() const { return mDocVersion; }
  void SetDocVersion(int32_t v) { mDocVersion = v; }
  uint8_t GetDoctype() const { return mDoctype; }
  void SetDoctype(uint8_t t) { mDoctype = t; }
  uint8_t GetPlatform() const { return mPlatform; }
  void SetPlatform(uint8_t p) { mPlatform = p; }
  // Whether the shadow tree carried expansion flags ("tgix").
  bool HasExpansionFlags() const { return mExpansionFlags; }
  void NoteExpansionFlags() { mExpansionFlags = true; }

  enum : uint8_t { kDocWorkspace = 0, kDocTemplate = 1 };

  // The file (a length-byte path) and the flags CheckDocType reads.
  void SetPath(const uint8_t* path);
  bool Is3rdPartyXML() const { return mForeign; }
  void Set3rdPartyXML(bool b) { mForeign = b; }
  void SetReportErrors(bool b) { mReportErrors = b; }
  // A name of more than four characters ending in ".xmt" is a template
  // (alert 25800 may say otherwise); any other name a workspace.
  void CheckDocType();

  // Binding while the first pass goes on (its parse on a thread of its
  // own): a foreign document's root is bound once the DTD is read, and each
  // child of the root once it is whole, in the order and with the results
  // of the binding after the parse (which binds what is left). The reader
  // doing it, during its first pass; null otherwise.
  static DocRead* sEarly;
  // Whether the DTD read at the first element is wanted.
  bool BindsEarly() const;
  // The DTD tree of the first pass (the pass's own), made at the first element.
  void BindWith(DTDTree* dtd) noexcept;
  // The handler's steps: the root started, its attributes held; children of
  // the root ended, the last of them given. A failure is held until the
  // binding after the parse.
  void BindRoot(XMLItem* root) noexcept;
  void BindChild(XMLItem* upTo) noexcept;
  // For tests: the look for the workspace instruction finds none, so that
  // a workspace file binds early and is read again.
  static void SetLookFindsNothing(bool v) { sLookFindsNothing = v; }
  // Whether the file's bytes are free of the workspace instruction's start,
  // as the look answers (false for a file it cannot read or whose encoding
  // it does not look in).
  static bool NoWorkspaceInstructionIn(const std::string& path);

 private:
  // Splits one PCDATA item read from the file into the shadow's runs; the
  // shadow position moves past what was consumed.
  void SplitText(XMLItem* parent, XMLItem* shadowParent, XMLItem* text, XMLItem*& shadow);
  bool OpenSteps(short options);
  // The first pass of OpenSteps: the file into the tree; the DTD tree.
  DTDTree* FirstPass(const std::string& posix, bool early);
  // The binding's steps for one child of an element and at the element's
  // end (its lone text).
  void Bind3rdPartyChild(XMLItem* c, BitVector*& set, std::vector<DTDItem*>* leaves, bool any);
  // The particle an element child takes after the set (any: its element's
  // own model); the set moves past it. KorlanErr 38 when there is none.
  // Sets `same` (when given) to SameBoundName(c, the match) where the
  // match's look-up tells it, else to -1.
  DTDItem* MatchChild(XMLItem* c, BitVector*& set, std::vector<DTDItem*>* leaves, bool any, int8_t* same = nullptr);
  // Connect3rdPartyXMLToDTD for an item whose name is its DTD item's.
  void Connect3rdPartyBound(XMLItem* item, DTDItem* dtdItem, BitVector* set, std::vector<DTDItem*>* leaves);
  // The same where the particle's facts are known (their definitions, any
  // and textOnly are used).
  struct ParticleFacts;
  void Connect3rdPartyBound(XMLItem* item, DTDItem* dtdItem, const ParticleFacts& facts);
  void Bind3rdPartyEnd(XMLItem* item);
  // The same for an element bound already, textOnly: TextOnly(item).
  void Bind3rdPartyEnd(XMLItem* item, bool textOnly);
  // That end for an element whose text is held (IsNextLoneText).
  void EndLoneText(XMLItem* item, bool textOnly);
  // ConnectXMLItemToDTDItem with the particle's attribute definitions known.
  void BindItem(XMLItem* item, DTDItem* dtdItem, DTDAttList* definitions);
  // Its steps for an element whose attributes the read held, and for one
  // with a list or values of its own.
  void BindHeld(XMLItem* item, DTDItem* dtdItem, DTDAttList* definitions);
  void BindListed(XMLItem* item, DTDItem* dtdItem, DTDAttList* definitions);
  // The root and its children bound so far, once the look allows.
  void BindEarlyNow(XMLItem* upTo = nullptr);

  // The file's bytes hold no workspace instruction (a workspace file, read
  // so, is bound otherwise): looked for on a thread of its own, meanwhile
  // the children wait.
  class WorkspaceLook;
  struct Early {
    WorkspaceLook* look = nullptr;
    DTDTree* dtd = nullptr;  // the first pass's
    XMLItem* root = nullptr;  // started, waiting for the look
    bool begun = false;  // the binding's first steps done
    bool bound = false;  // the root bound (its name is the DTD's root's)
    bool stopped = false;
    std::exception_ptr failure;
    BitVector* set = nullptr;
    std::vector<DTDItem*>* leaves = nullptr;
    bool any = false;
    XMLItem* last = nullptr;  // the last child bound
    std::vector<Handle> ids;
  } mEarly;
  static bool sLookFindsNothing;

  XMLTree* mXMLTree = nullptr;
  XMLTree* mShadowTree = nullptr;
  DTDTree* mDTDTree = nullptr;
  DTDHint* mDTDHint = nullptr;
  XRefPool* mXRefPool = nullptr;
  int16_t mDocRect[4] = {0, 0, 0, 0};
  int32_t mDocVersion = 0;
  uint8_t mDoctype = kDocWorkspace;
  uint8_t mPlatform = 0;
  bool mExpansionFlags = false;
  ADData* mADData = nullptr;
  uint8_t mDtdName[256] = {0};
  bool mHasDtdName = false;
  uint8_t mPath[256] = {0};
  bool mForeign = false;
  bool mReportErrors = true;
  U16String* mFullPath = nullptr;
  U16String* mAppSign = nullptr;
  U16String* mEndAppSign = nullptr;
  U16String* mGraphicPIStr = nullptr;
  U16String* mDtdNamePIStr = nullptr;
  int16_t mSplitAnswer = 0;
  // While a whole tree is bound: the values of its ID attributes, for the
  // tree's set of ID values in one step at the end (one at a time, each
  // insertion moves half the set).
  std::vector<Handle>* mIDs = nullptr;
  // The open's binding leaves a large batch to a thread of its own, which
  // sorts it into the tree's set while this one finishes the tree and its
  // digest; FinishIDs waits for it (and gives its failure) before the tree
  // is used or goes. A binding called alone finishes its batch itself.
  struct IDsAside;
  IDsAside* mIDsAside = nullptr;
  void DropIDsAside();
  bool mIDsLate = false;
  void FinishIDs();
  // The batch into the tree's set, aside when it is large and the open allows.
  void InsertIDs(std::vector<Handle>&& ids);
  // An attribute given its value by the binding: an ID value goes into the
  // tree's set, at once or with the batch.
  void NoteID(XMLAttribute* a);
  void NoteID(const DTDAttribute* definition, Handle value);
  // The binding's look-ups in a large content model, by the model's set and
  // leaves and the element's name (encoding, then bytes): the same few
  // names meet the same sets many times.
  struct MatchKey {
    const BitVector* set;
    const std::vector<DTDItem*>* leaves;
    std::string name;
    bool operator==(const MatchKey& o) const { return set == o.set && leaves == o.leaves && name == o.name; }
  };
  struct MatchHash {
    size_t operator()(const MatchKey& k) const {
      return std::hash<std::string>()(k.name) ^ (std::hash<const void*>()(k.set) * 31) ^
             (std::hash<const void*>()(k.leaves) * 131);
    }
  };
  std::unordered_map<MatchKey, DTDItem*, MatchHash> mMatches;
  DTDItem* Match(XMLItem* item, BitVector* set, std::vector<DTDItem*>* leaves, int8_t* same = nullptr);
  // Match where the kept answers for a pooled name do not serve.
  DTDItem* MatchAsked(XMLItem* item, BitVector* set, std::vector<DTDItem*>* leaves, int8_t* same);
  // What the binding asks of a matched particle for every element it binds
  // to it, found once for each (cleared with the matches).
  struct ParticleFacts {
    const DTDItem* particle;
    DTDAttList* definitions;  // XMLItem::AttributeDefinitions
    BitVector* first;  // ModelOf's
    std::vector<DTDItem*>* leaves;
    bool model;  // ModelOf's answer
    bool any;  // its reference's content is any
    bool textOnly;  // an element bound to it holds text alone (TextOnly)
  };
  // The same answers, and whether an element's name is its definition's,
  // for an element still holding its read name: while the binding runs
  // the tree keeps one object per name, so the objects' addresses are the
  // key, and an answer costs no name comparison. With the answer, what the
  // binding asks of it next.
  struct PooledMatch {
    const BitVector* set;
    const std::vector<DTDItem*>* leaves;
    const U16String* name;
    DTDItem* found;
    bool same;  // SameBoundName of the element and found
    BitVector* follow;  // found's follow set
    ParticleFacts facts;  // FactsOf(found)
  };
  // The kept answer for a read element with its pooled name (null when
  // there is none, or the name is otherwise).
  const PooledMatch* PooledAnswer(const XMLItem* item, const BitVector* set, const std::vector<DTDItem*>* leaves) const;
  // The same for a pooled name, and the first of the ways its answers are
  // kept in.
  const PooledMatch* PooledWay(const U16String* name, const BitVector* set, const std::vector<DTDItem*>* leaves) const;
  size_t PooledSetOf(const U16String* name, const BitVector* set) const;
  struct PooledSame {
    const U16String* name;
    const U16String* other;
    bool same;
  };
  static constexpr size_t kPooledWays = 4;
  std::array<PooledMatch, 64 * kPooledWays> mPooledMatches{};  // 64 sets
  std::array<PooledSame, 32> mPooledSames{};
  std::array<ParticleFacts, 64> mFacts{};
  const ParticleFacts& FactsOf(DTDItem* d) {
    ParticleFacts& f = mFacts[size_t((uint64_t(reinterpret_cast<uintptr_t>(d)) * 0x9E3779B97F4A7C15ull) >> 58)];
    return f.particle == d && d ? f : FindFacts(f, d);
  }
  const ParticleFacts& FindFacts(ParticleFacts& f, DTDItem* d);
  // Empties every cache of the binding: the matches, the pooled answers,
  // the particles' facts and the slots.
  void ForgetMatches();
  bool SameBoundName(const XMLItem* item, const DTDItem* d);
  // Where a held value goes in a bound element's attribute list: the index
  // of the one definition of its name (kNoSlot: none, kSlots: several), by
  // the element's definitions and the read's pooled definition of the name
  // (cleared with the match cache: the pooled ones go with the read).
  static constexpr int32_t kNoSlot = -1, kSlots = -2;
  struct SlotHash {
    size_t operator()(const std::pair<const void*, const void*>& k) const {
      return std::hash<const void*>()(k.first) ^ (std::hash<const void*>()(k.second) * 31);
    }
  };
  std::unordered_map<std::pair<const void*, const void*>, int32_t, SlotHash> mSlots;
  // The last answers, asked twice for each attribute bound.
  struct SlotAnswer {
    const DTDAttList* definitions;
    const DTDAttribute* read;
    int32_t slot;
  };
  std::array<SlotAnswer, 64> mSlotAnswers{};
  int32_t SlotOf(const DTDAttList* definitions, const DTDAttribute* read);
  // SlotOf where the kept answer is not this one.
  int32_t SlotAsked(const DTDAttList* definitions, const DTDAttribute* read);
  // The binding's next lone text, the first of sLoneTexts.
  bool IsNextLoneText(const XMLItem* item) const { return !sLoneTexts.empty() && sLoneTexts.front() == item; }
  // The held texts the binding did not take back into items.
  void PutBackLoneTexts();
  // The held attributes the binding did not take into attribute lists.
  void PutBackReadAttributes();
  short mEncoding = 52;
  bool mStandalone = false;
};
