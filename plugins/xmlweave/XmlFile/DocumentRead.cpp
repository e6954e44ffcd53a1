// Reading a file into the parts of a workspace: the two passes, the binding
// of the XML tree to its DTD and the merge of the shadow tree.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "xmlweave/ADData.h"
#include "xmlweave/BitVector.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/Hints.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/Processors.h"
#include "xmlweave/XMLContentHandler.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

#include "ReadAhead.h"
#include "XercesText.h"

namespace {

// The user cancelled the split-text question: the open ends without a message.
struct Abandoned {};

U16String* NewText(const char* ascii) {
  return new U16String(reinterpret_cast<const uint8_t*>((std::string(1, char(std::strlen(ascii))) + ascii).c_str()),
                       U16String::kDefault);
}

// A read name (8-bit after Normalize) against a DTD's (UTF-16) without
// converting either, while the 8-bit one is printable ASCII in an encoding
// that keeps it: 1 equal, 0 not, -1 when it cannot tell.
int AsciiSame(const U16String& x, const U16String& y) {
  const bool xWide = x.GetEncoding() == U16String::kUTF16 && !x.OneByteData();
  const bool yWide = y.GetEncoding() == U16String::kUTF16 && !y.OneByteData();
  const U16String& bytes = xWide ? y : x;
  const U16String& wide = xWide ? x : y;
  if (xWide == yWide || bytes.GetEncoding() == U16String::kUTF16 || !bytes.OneByteData()) return -1;
  const int32_t n = bytes.BytesLen();
  const uint8_t* b = bytes.GetStrStart();
  const uint16_t* w = wide.GetString() + 1;
  bool equal = 2 * int64_t(n) == wide.BytesLen();
  for (int32_t i = 0; i < n; ++i) {
    if (b[i] < 0x20 || b[i] >= 0x7F) return -1;
    equal = equal && w[i] == b[i];
  }
  if (!xmlweave::AsciiStaysInEncoding(bytes.GetEncoding())) return -1;
  return equal ? 1 : 0;
}

bool Same(const U16String& x, const U16String& y) {
  // Most names meet in the same encoding: no conversion then.
  if (x.GetEncoding() == y.GetEncoding())
    return x.BytesLen() == y.BytesLen() && std::memcmp(x.GetStrStart(), y.GetStrStart(), size_t(x.BytesLen())) == 0;
  if (const int r = AsciiSame(x, y); r >= 0) return r == 1;
  return x == y;
}

bool SameName(const XMLItem* a, const XMLItem* b) {
  const U16String* x = a->GetTagName();
  const U16String* y = b->GetTagName();
  if (!x || !y) return !x && !y;
  return Same(*x, *y);
}

bool SameName(const XMLItem* a, const DTDItem* d) {
  const U16String* x = a->GetTagName();
  const U16String* y = d ? d->GetName() : nullptr;
  return x && y && Same(*x, *y);
}

bool IsMarkup(const XMLItem* i) { return i->IsCOMMENT() || i->IsPI() || i->IsCDATA(); }

// The first pass's ids would collide with those the merge or the binding
// hands out: an item that gets none is numbered afresh by FixItemId.
void ClearIds(XMLItem* item) {
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    c->SetID(0);
    if (XMLAttList* l = c->GetAttList())
      for (int32_t i = 0; i < l->CountArrayItems(); ++i) l->GetAt(i)->SetID(0);
    ClearIds(c);
  }
}

void ClearIds(XMLTree* tree, XMLItem* item) {
  // The first pass numbers nothing but the top item, whose id is 0.
  if (tree->GetNextUniqueID() <= 1) return;
  ClearIds(item);
}


const uint8_t kEmpty[1] = {0};

int32_t Alert(int16_t base, const uint8_t* text) {
  ParamText(text ? text : kEmpty, kEmpty, kEmpty, kEmpty);
  const int32_t answer = ad::aderror_624(2, int16_t(base + MainAD::GetVFLMenuLangID()), nullptr);
  ParamText(kEmpty, kEmpty, kEmpty, kEmpty);
  return answer;
}

// A copy of bytes [from, from + count) of h (null for none).
Handle Part(Handle h, long from, long count) {
  if (count <= 0) return nullptr;
  Handle out = nullptr;
  if (PtrToHand(*h + from, &out, Size(count)) != noErr) throw KorlanErr(int16_t(memFullErr));
  return out;
}

// Content whose flags the shadow already gave.
void SetContentKeepingFlags(XMLItem* item, Handle content) {
  const XMLItem::FLAGS f = *item->GetFlags();
  item->SetTag(content, 1, nullptr);
  item->SetFlags(f);
}

// The text of a lone PCDATA child joins its parent's own content.
void MoveTextToParent(XMLItem* parent, XMLItem* text) {
  if (Handle h = text->GetTagContent()) parent->AppendTag(Part(h, 0, long(GetHandleSize(h))), 1, nullptr);
  text->SetMoved(true);
}

std::string PosixOf(const U16String& path) {
  U16String p(path);
  p.ToEncoding(U16String::kDefault);
  std::string s(reinterpret_cast<const char*>(p.GetStrStart()), size_t(p.BytesLen()));
  if (s.empty() || s[0] == '/') return s;
  // The host's form names a volume first.
  uint8_t name[256];
  name[0] = uint8_t(std::min<size_t>(s.size(), 255));
  std::memcpy(name + 1, s.data(), name[0]);
  FSSpec spec;
  const OSErr e = FSMakeFSSpec(0, 0, name, &spec);
  if (e != noErr && e != fnfErr) return s;
  return cl::PosixPath(spec);
}

}  // namespace

// The sort of a batch of ID values into the tree's set, on a thread of its
// own. Nothing else reads or changes the set, or the batch's attributes'
// values, until FinishIDs has joined it.
struct DocRead::IDsAside {
  IDsAside(XMLTree* tree, std::vector<Handle>&& ids) : tree(tree), ids(std::move(ids)) {
    // Without a thread (or another processor to run one) the batch goes
    // in here, as it would have.
    if (!xmlweave::HelpersPay() || pthread_create(&thread, nullptr, &Run, this) != 0)
      Insert();
    else
      started = true;
  }
  ~IDsAside() { Join(); }
  IDsAside(const IDsAside&) = delete;
  IDsAside& operator=(const IDsAside&) = delete;
  static void* Run(void* self) {
    auto* a = static_cast<IDsAside*>(self);
    try {
      a->Insert();
    } catch (...) {
      a->thrown = std::current_exception();
    }
    return nullptr;
  }
  void Insert() { tree->InsertIDValues(ids); }
  void Join() {
    if (started) pthread_join(thread, nullptr);
    started = false;
  }
  XMLTree* tree;
  std::vector<Handle> ids;
  pthread_t thread{};
  bool started = false;
  std::exception_ptr thrown;
};

void DocRead::DropIDsAside() {
  delete mIDsAside;
  mIDsAside = nullptr;
}

void DocRead::FinishIDs() {
  if (!mIDsAside) return;
  mIDsAside->Join();
  const std::exception_ptr thrown = mIDsAside->thrown;
  DropIDsAside();
  if (thrown) std::rethrow_exception(thrown);
}

namespace {
// A smaller batch sorts in well under a millisecond: not worth a thread.
constexpr size_t kIDsAside = 4096;
}  // namespace

void DocRead::InsertIDs(std::vector<Handle>&& ids) {
  if (mIDsLate && ids.size() >= kIDsAside && !mIDsAside)
    mIDsAside = new IDsAside(mXMLTree, std::move(ids));
  else
    mXMLTree->InsertIDValues(ids);
}

DocRead::~DocRead() {
  // The set's thread is done before the tree goes.
  DropIDsAside();
  delete mADData;
  delete mShadowTree;
  delete mXRefPool;
  delete mDTDHint;
  if (mXMLTree && mXMLTree->GetDTD() == mDTDTree) mXMLTree->SetDTD(nullptr);
  delete mXMLTree;
  delete mDTDTree;
  delete mFullPath;
  delete mAppSign;
  delete mEndAppSign;
  delete mGraphicPIStr;
  delete mDtdNamePIStr;
}

XMLTree* DocRead::MoveXMLOwnership() {
  XMLTree* t = mXMLTree;
  mXMLTree = nullptr;
  if (t && t->GetDTD() == mDTDTree) mDTDTree = nullptr;
  return t;
}

void DocRead::SetXMLTree(XMLTree* tree) {
  if (tree == mXMLTree) return;
  if (mXMLTree && mXMLTree->GetDTD() == mDTDTree) mXMLTree->SetDTD(nullptr);
  delete mXMLTree;
  mXMLTree = tree;
}

// --- Open -----------------------------------------------------------------------------

bool DocRead::Open(const U16String& path, short options) {
  if (sReader) return false;  // the reading state serves one open at a time
  mReportErrors = !(options & kOPENF_SURPRESSERRORS);
  sReportErrors = mReportErrors;
  sPromptUser = !(options & kOPENF_SURPRESSPROMPT);
  delete mFullPath;
  mFullPath = new U16String(path);
  {
    U16String p(path);
    p.ToEncoding(U16String::kDefault);
    uint8_t name[256];
    name[0] = uint8_t(std::min<int32_t>(p.BytesLen(), 255));
    std::memcpy(name + 1, p.GetStrStart(), name[0]);
    SetPath(name);
  }
  delete mAppSign;
  delete mEndAppSign;
  delete mGraphicPIStr;
  delete mDtdNamePIStr;
  mAppSign = NewText("korlan.varlo");
  mEndAppSign = NewText("korlan.varlo_end");
  Str255 marker;
  GetIndString(marker, 20000, 8);
  mGraphicPIStr = new U16String(marker, U16String::kDefault);
  mDtdNamePIStr = NewText("korlan.varlo_dtdname");
  for (U16String* s : {mAppSign, mEndAppSign, mGraphicPIStr, mDtdNamePIStr}) s->ToEncoding(U16String::kUTF16);
  mSplitAnswer = 0;

  bool ok = false;
  sReader = this;
  try {
    ok = OpenSteps(options);
  } catch (const KorlanErr& e) {
    if (mReportErrors) KorlanErr(e).GiveErr();
  } catch (int16_t e) {
    if (mReportErrors) KorlanErr(e).GiveErr();
  } catch (const Abandoned&) {
  } catch (const std::bad_alloc&) {
    MainAD::ReleaseReservedMemory();
    if (mReportErrors) KorlanErr(int16_t(memFullErr)).GiveErr();
  }
  // A step that failed after the binding left its ID batch sorting: done
  // before the tree goes.
  DropIDsAside();
  mIDsLate = false;
  // The first pass's leftovers.
  mEarly = Early{};
  sAppData.clear();
  sAppSeen = sEndSeen = false;
  sTree = nullptr;
  sPCDATA = nullptr;
  sLoneTexts.clear();
  DropReadAttributes();
  sReader = nullptr;
  ad::adcursor_427(0);
  if (!ok) {
    SetXMLTree(nullptr);
    delete mShadowTree;
    mShadowTree = nullptr;
  }
  return ok;
}

namespace {

// Whether the bytes hold the pattern, which has a '?' (the instruction's
// start in any of the encodings looked for). A document has few question
// marks, and the search for one byte is several times as fast as a search
// for the pattern; where they are many, the pattern's search takes over.
bool HoldsPattern(const char* bytes, size_t n, const std::string& pattern) {
  const size_t mark = pattern.find('?');
  if (mark == std::string::npos || n < pattern.size())
    return memmem(bytes, n, pattern.data(), pattern.size()) != nullptr;
  const char* const end = bytes + n;
  const char* const last = end - (pattern.size() - mark);  // the last '?' a match can have
  size_t hits = 0;
  for (const char* at = bytes + mark; at <= last;) {
    const auto* q = static_cast<const char*>(std::memchr(at, '?', size_t(last - at) + 1));
    if (!q) return false;
    if (std::memcmp(q - mark, pattern.data(), pattern.size()) == 0) return true;
    at = q + 1;
    if (++hits > 64 + n / 512) {
      // Not worth a call a mark: the rest, from a match's first possible start.
      const char* from = at - mark;
      return memmem(from, size_t(end - from), pattern.data(), pattern.size()) != nullptr;
    }
  }
  return false;
}

// Whether the file's bytes are free of the workspace instruction's start,
// looked for in the bytes the file's first ones say it is written in (an
// 8-bit encoding that keeps ASCII, or UTF-16 either way round). False when
// the file cannot be read or is in another encoding. The instruction
// anywhere, even in a comment, counts.
bool NoWorkspaceInstruction(const std::string& path, const std::atomic<bool>& stop) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  unsigned char head[4] = {0};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  if (got < 0) return false;
  static const char kStart[] = "<?korlan.varlo";
  std::string pattern(kStart);
  auto wide = [&](bool little) {
    std::string w;
    for (char c : std::string(kStart)) {
      if (!little) w += '\0';
      w += c;
      if (little) w += '\0';
    }
    return w;
  };
  const auto at = [&](int i) { return i < got ? int(head[i]) : -1; };
  if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == '<' && at(1) == 0 && at(2) == '?' && at(3) == 0)) {
    if (at(2) == 0 && at(3) == 0) return false;  // UTF-32
    pattern = wide(true);
  } else if ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0 && at(1) == '<' && at(2) == 0 && at(3) == '?')) {
    pattern = wide(false);
  } else if (got > 0 && !(at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) &&
             !((at(0) == '<' || at(0) == ' ' || at(0) == '\t' || at(0) == '\r' || at(0) == '\n') && at(1) != 0)) {
    return false;
  }
  // In pieces that stay in the cache: the file's pages are not mapped into
  // this process (they would count towards its memory).
  constexpr size_t kPiece = size_t(64) << 10;
  const size_t keep = pattern.size() - 1;
  std::unique_ptr<char[]> buffer(new char[kPiece + keep]);
  size_t held = 0;
  for (off_t offset = 0;;) {
    // A read that ended early (a parse error) does not wait for the rest.
    if (stop.load(std::memory_order_relaxed)) return false;
    const ssize_t n = ::pread(fd, buffer.get() + held, kPiece, offset);
    if (n < 0) return false;
    if (n == 0) return true;
    offset += n;
    const size_t have = held + size_t(n);
    if (HoldsPattern(buffer.get(), have, pattern)) return false;
    held = std::min(keep, have);
    std::memmove(buffer.get(), buffer.get() + have - held, held);
  }
}

}  // namespace

bool DocRead::NoWorkspaceInstructionIn(const std::string& path) {
  const std::atomic<bool> stop{false};
  return NoWorkspaceInstruction(path, stop);
}

class DocRead::WorkspaceLook {
 public:
  // On a thread of its own (here when none can be made, or the process
  // has one processor).
  explicit WorkspaceLook(std::string path) : mPath(std::move(path)) {
    if (xmlweave::HelpersPay() && pthread_create(&mThread, nullptr, &Run, this) == 0) {
      mStarted = true;
      return;
    }
    Look();
  }
  ~WorkspaceLook() {
    mStop.store(true, std::memory_order_relaxed);
    Wait();
  }
  WorkspaceLook(const WorkspaceLook&) = delete;
  WorkspaceLook& operator=(const WorkspaceLook&) = delete;
  bool Done() const { return mDone.load(std::memory_order_acquire); }
  // Once done.
  bool Clear() const { return mClear; }
  void Wait() {
    if (mStarted) pthread_join(mThread, nullptr);
    mStarted = false;
  }

 private:
  static void* Run(void* self) {
    static_cast<WorkspaceLook*>(self)->Look();
    return nullptr;
  }
  void Look() noexcept {
    mClear = sLookFindsNothing || NoWorkspaceInstruction(mPath, mStop);
    mDone.store(true, std::memory_order_release);
  }
  std::string mPath;
  pthread_t mThread{};
  bool mStarted = false;
  bool mClear = false;
  std::atomic<bool> mDone{false};
  std::atomic<bool> mStop{false};
};

DocRead* DocRead::sEarly = nullptr;
bool DocRead::sLookFindsNothing = false;

DTDTree* DocRead::FirstPass(const std::string& posix, bool early) {
  SetupStaticData(nullptr, true);
  SetXMLTree(new XMLTree);
  XMLItem* top = mXMLTree->InsertXMLItem(nullptr, kInsertFirstXML, kXMLElement);
  top->SetVirtualRoot(true);
  sTree = mXMLTree;
  mEarly = Early{};

  DTDTree* dtd = nullptr;
  std::optional<WorkspaceLook> look;
  // Only where the parse has a thread of its own: the binding then takes
  // time this thread would spend waiting for the parser. (A large DTD's
  // grammar is alive during it, and a small file gains nothing.)
  std::error_code ec;
  const std::uintmax_t bytes = early ? std::filesystem::file_size(posix, ec) : 0;
  if (early && !ec && posix.size() <= 255 && xmlweave::ReadAhead::Ahead(uint64_t(bytes))) {
    look.emplace(posix);
    mEarly.look = &*look;
    sEarly = this;
  }
  struct Leave {
    DocRead* r;
    ~Leave() {
      DocRead::sEarly = nullptr;
      r->mEarly.look = nullptr;
    }
  } leave{this};
  {
    MakeXMLList list;
    list.HoldForBinding(true);
    if (posix.size() > 255) {
      sFailed = true;
    } else {
      std::string p = char(posix.size()) + posix;
      try {
        list.DoIt(reinterpret_cast<unsigned char*>(p.data()), 2);
      } catch (const KorlanErr& e) {
        if (mReportErrors) KorlanErr(e).GiveErr();
        sFailed = true;
      } catch (int16_t e) {
        // 1001: the parse errors were shown already.
        if (mReportErrors && e != 1001) KorlanErr(e).GiveErr();
        sFailed = true;
      } catch (const std::bad_alloc&) {
        // No room for an item (their range used up) or a block.
        MainAD::ReleaseReservedMemory();
        if (mReportErrors) KorlanErr(int16_t(memFullErr)).GiveErr();
        sFailed = true;
      } catch (...) {
        sFailed = true;
      }
    }
    if (sFailed) {
      SetXMLTree(nullptr);
      throw KorlanErr(10);
    }
    dtd = list.GetTree();
  }
  return dtd;
}

bool DocRead::OpenSteps(short) {
  const std::string posix = PosixOf(*mFullPath);
  DTDTree* dtd = FirstPass(posix, true);
  if (sAppSeen && mEarly.begun) {
    // A workspace instruction the file's bytes do not show (from an
    // entity) came after the binding began: read again, bound after the
    // parse as a workspace file is. (What the first read asked the user,
    // the second asks again.)
    delete dtd;
    setAdData(nullptr);
    setDtdName(nullptr);
    dtd = FirstPass(posix, false);
  }
  mEncoding = MakeXMLList::GetEncoding();
  mStandalone = MakeXMLList::GetStandalone() != 0;
  if (!dtd) return false;
  if (mDTDTree && mDTDTree != dtd) delete mDTDTree;
  mDTDTree = dtd;

  if (sAppSeen) {
    // Workspace file: the application instruction's data in the second pass.
    const std::u16string data = sAppData;
    sAppData.clear();
    SetupStaticData(nullptr, false);
    const bool read = ReadApplicationData(reinterpret_cast<const XMLCh*>(data.data()), data.size());
    sTree = nullptr;
    if (!read || sFailed) {
      delete mDTDTree;
      mDTDTree = nullptr;
      delete mShadowTree;
      mShadowTree = nullptr;
      throw KorlanErr(10);
    }
    CheckDocType();
    Normalize();
    return true;
  }

  // Foreign XML.
  mForeign = true;
  CheckDocType();
  if (mReportErrors && mDoctype != kDocTemplate) {
    uint8_t name[256];
    ad::adnumstr_1093(name, mPath);
    ad::adfile_645(name);
    if (Alert(25700, name) != 1) {
      mForeign = false;
      return false;
    }
  }
  mIDsLate = true;
  Normalize3rdParty();
  mIDsLate = false;
  // The first pass found the source valid, which says nothing of what an
  // export of the tree writes (names the 8-bit text cannot hold): only a
  // validation of the export notes the tree valid.
  FinishIDs();
  mForeign = true;
  return true;
}

// --- binding to the DTD --------------------------------------------------------------

namespace {

// The first set and leaves of a particle's element, null when it has none.
bool ModelOf(DTDItem* d, BitVector*& set, std::vector<DTDItem*>*& leaves) {
  DTDElement* e = d ? d->GetElementDefinition() : nullptr;
  DTDItem* model = e ? e->GetContentModel() : nullptr;
  set = model ? model->GetFirstSet() : nullptr;
  leaves = e ? e->GetContentModelLeaves() : nullptr;
  return model != nullptr;
}

}  // namespace

DTDItem* DocRead::FindMatchingContentParticle(XMLItem* item, BitVector* set, std::vector<DTDItem*>* leaves) {
  if (!set || !leaves) return nullptr;
  const U16String* name = item->GetTagName();
  if (!name) return nullptr;
  // The item's name in UTF-16 once for all the leaves whose names are in
  // another encoding (the comparison Same makes for each of them).
  std::unique_ptr<uint16_t[]> hold;
  const uint16_t* units = nullptr;
  int32_t length = 0;
  bool converted = false;
  // A printable ASCII 8-bit name in an encoding that keeps ASCII: AsciiSame
  // against a UTF-16 name answers from the units alone, checked here once.
  const int32_t n = name->BytesLen();
  const uint8_t* bytes = name->GetStrStart();
  bool ascii = name->GetEncoding() != U16String::kUTF16 && name->OneByteData();
  for (int32_t i = 0; i < n && ascii; ++i) ascii = bytes[i] >= 0x20 && bytes[i] < 0x7F;
  ascii = ascii && xmlweave::AsciiStaysInEncoding(name->GetEncoding());
  // The members of the set among the leaves, in order (a large model's set
  // holds few of its many leaves): the words, not every leaf.
  const size_t count = std::min(leaves->size(), size_t(set->size()));
  const uint32_t* words = set->words();
  for (size_t word = 0; 32 * word < count; ++word) {
    for (uint32_t bits = words[word]; bits; bits &= bits - 1) {
      const size_t i = 32 * word + size_t(__builtin_ctz(bits));
      if (i >= count) break;
      if (i == 0) continue;
      DTDItem* leaf = (*leaves)[i];
      // An empty or any-content model's own root is no particle of it.
      if (!leaf || !leaf->GetParent()) continue;
      const U16String* other = leaf->GetName();
      if (!other) continue;
      if (other->GetEncoding() == name->GetEncoding()) {
        if (Same(*name, *other)) return leaf;
        continue;
      }
      if (ascii && other->GetEncoding() == U16String::kUTF16 && !other->OneByteData()) {
        if (2 * int64_t(n) != other->BytesLen()) continue;
        const uint16_t* w = other->GetString() + 1;
        int32_t k = 0;
        while (k < n && w[k] == bytes[k]) ++k;
        if (k == n) return leaf;
        continue;
      }
      if (const int r = AsciiSame(*name, *other); r >= 0) {
        if (r) return leaf;
        continue;
      }
      if (!converted) {
        units = name->UnitsForCompare(hold, length);
        converted = true;
      }
      if (!units) continue;
      std::unique_ptr<uint16_t[]> holdOther;
      int32_t otherLength = 0;
      const uint16_t* otherUnits = other->UnitsForCompare(holdOther, otherLength);
      if (otherUnits && otherLength == length && std::memcmp(units + 1, otherUnits + 1, size_t(length)) == 0)
        return leaf;
    }
  }
  return nullptr;
}

namespace {

// The item's only child, when that is a text item.
XMLItem* LoneTextChild(XMLItem* item) {
  XMLItem* only = item->GetChildItem();
  return only && only->IsPCDATA() && !only->GetNext() ? only : nullptr;
}

size_t PointerSlot(const void* a, const void* b, size_t slots) {
  const uint64_t k = (uint64_t(reinterpret_cast<uintptr_t>(a)) ^ uint64_t(reinterpret_cast<uintptr_t>(b)) * 31) *
                     0x9E3779B97F4A7C15ull;
  return size_t(k >> 56) & (slots - 1);
}

}  // namespace

void DocRead::ForgetMatches() {
  mMatches.clear();
  mFacts.fill({});
  mPooledMatches.fill({});
  mPooledSames.fill({});
  mSlots.clear();
  mSlotAnswers.fill({});
}

const DocRead::ParticleFacts& DocRead::FindFacts(ParticleFacts& f, DTDItem* d) {
  f.particle = d;
  f.definitions = XMLItem::AttributeDefinitions(d);
  f.model = ModelOf(d, f.first, f.leaves);
  f.any = d && d->GetReferenceEx()->GetContentDataType() == kAnyContent;
  f.textOnly = d && d->GetReferenceEx()->GetContentDataType() == kMixedContent && !d->IsMixedContent();
  return f;
}

bool DocRead::SameBoundName(const XMLItem* item, const DTDItem* d) {
  const U16String* name = item->GetTagName();
  const U16String* other = d ? d->GetName() : nullptr;
  if (!name || !other || !item->HasPooledName() || name != item->GetOwnName()) return SameName(item, d);
  PooledSame& e = mPooledSames[PointerSlot(name, other, mPooledSames.size())];
  if (e.name != name || e.other != other) e = {name, other, Same(*name, *other)};
  return e.same;
}

// The pooled answers are kept kPooledWays a set: a document's few keys
// meet in one set often enough that one answer a set would have two or
// three evict each other at every element. The first of a set is the one
// put last.
inline size_t DocRead::PooledSetOf(const U16String* name, const BitVector* set) const {
  return kPooledWays * PointerSlot(name, set, mPooledMatches.size() / kPooledWays);
}

inline const DocRead::PooledMatch* DocRead::PooledWay(const U16String* name, const BitVector* set,
                                                      const std::vector<DTDItem*>* leaves) const {
  const PooledMatch* e = &mPooledMatches[PooledSetOf(name, set)];
  for (size_t way = 0; way < kPooledWays; ++way, ++e)
    if (e->name == name && e->set == set && e->leaves == leaves) return e;
  return nullptr;
}

inline const DocRead::PooledMatch* DocRead::PooledAnswer(const XMLItem* item, const BitVector* set,
                                                         const std::vector<DTDItem*>* leaves) const {
  const U16String* name = item->NodePooledName();
  return name ? PooledWay(name, set, leaves) : nullptr;
}

DTDItem* DocRead::Match(XMLItem* item, BitVector* set, std::vector<DTDItem*>* leaves, int8_t* same) {
  // The read's element, its name pooled: the answer as a rule.
  if (const PooledMatch* e = PooledAnswer(item, set, leaves)) [[likely]] {
    if (same) *same = e->same ? 1 : 0;
    return e->found;
  }
  return MatchAsked(item, set, leaves, same);
}

DTDItem* DocRead::MatchAsked(XMLItem* item, BitVector* set, std::vector<DTDItem*>* leaves, int8_t* same) {
  const U16String* name = item->GetTagName();
  if (same) *same = -1;
  if (name && item->HasPooledName() && name == item->GetOwnName()) {
    const PooledMatch* e = PooledWay(name, set, leaves);
    if (!e) {
      PooledMatch* const ways = &mPooledMatches[PooledSetOf(name, set)];
      DTDItem* found = FindMatchingContentParticle(item, set, leaves);
      // As SameBoundName answers for the pooled name.
      const U16String* other = found ? found->GetName() : nullptr;
      std::move_backward(ways, ways + kPooledWays - 1, ways + kPooledWays);
      ways[0] = {set, leaves, name, found, other && Same(*name, *other), found ? found->GetFollowSet() : nullptr,
                 found ? FactsOf(found) : ParticleFacts{}};
      e = ways;
    }
    if (same) *same = e->same ? 1 : 0;
    return e->found;
  }
  // A small model is searched faster than a look-up is made.
  if (!set || !leaves || !name || leaves->size() <= 16) return FindMatchingContentParticle(item, set, leaves);
  MatchKey key{set, leaves, std::string()};
  key.name.reserve(size_t(name->BytesLen()) + 2);
  const int16_t encoding = name->GetEncoding();
  key.name.append(reinterpret_cast<const char*>(&encoding), sizeof encoding);
  key.name.push_back(char(name->OneByteData()));
  key.name.append(reinterpret_cast<const char*>(name->GetStrStart()), size_t(name->BytesLen()));
  auto [at, added] = mMatches.try_emplace(std::move(key), nullptr);
  if (added) at->second = FindMatchingContentParticle(item, set, leaves);
  return at->second;
}

bool DocRead::NameLess(const DTDAttribute* a, const DTDAttribute* b) { return NameLess(a->GetName(), b->GetName()); }

bool DocRead::NameLess(const U16String* a, const U16String* b) {
  if (!a || !b) return !a && b;
  return U16String::Less(*a, *b);
}

void DocRead::ConnectXMLItemToDTDItem(XMLItem* item, DTDItem* dtdItem) {
  BindItem(item, dtdItem, FactsOf(dtdItem).definitions);
}

// The kept answer inline in the binding's steps.
inline int32_t DocRead::SlotOf(const DTDAttList* definitions, const DTDAttribute* read) {
  const SlotAnswer& answer = mSlotAnswers[PointerSlot(definitions, read, mSlotAnswers.size())];
  if (answer.definitions == definitions && answer.read == read) [[likely]]
    return answer.slot;
  return SlotAsked(definitions, read);
}

void DocRead::BindItem(XMLItem* item, DTDItem* dtdItem, DTDAttList* definitions) {
  if (!sReadLists.empty() && sReadLists.front().item == item) {
    BindHeld(item, dtdItem, definitions);
    return;
  }
  // Most are as the read made them: the name pooled, no list or values.
  if (uint32_t place = 0; item->BindsAsRead(dtdItem, definitions, place)) [[likely]] {
    if (mXMLTree) mXMLTree->PooledNameDropped();
    item->BindAsRead(place, definitions);
    return;
  }
  if (item->NodePooledName() && !item->HasReadValues() && !item->GetAttList()) {
    if (mXMLTree) mXMLTree->PooledNameDropped();
    item->BindRead(dtdItem, definitions);
    return;
  }
  BindListed(item, dtdItem, definitions);
}

// Its attributes were held: the values go from there, as from the list they
// would have had. Apart (as the next), so that the usual binding has a
// frame of its own size.
[[gnu::noinline]] void DocRead::BindHeld(XMLItem* item, DTDItem* dtdItem, DTDAttList* definitions) {
  const ReadList held = sReadLists.front();
  sReadLists.pop_front();
  const size_t offset = held.first - sReadTaken;
  const auto begin = offset ? sReadAttributes.begin() + std::ptrdiff_t(offset) : sReadAttributes.begin();
  const auto end = begin + held.count;
  // The name goes first: a bound item would keep it in a store of its own.
  // The list, one attribute for each definition in their order, is made
  // when first asked for.
  if (uint32_t place = 0; item->BindsAsRead(dtdItem, definitions, place)) [[likely]] {
    if (mXMLTree) mXMLTree->PooledNameDropped();
    item->BindAsRead(place, definitions);
  } else {
    if (item->HasPooledName() && mXMLTree) mXMLTree->PooledNameDropped();
    item->BindRead(dtdItem, definitions);
  }
  // Each value's slot, asked once (an element holds a few).
  constexpr uint32_t kKept = 8;
  int32_t slots[kKept];
  bool direct = definitions != nullptr;
  {
    uint32_t k = 0;
    for (auto r = begin; direct && r != end; ++r, ++k) {
      const int32_t slot = SlotOf(definitions, r->definition);
      if (k < kKept) slots[k] = slot;
      direct = slot != kSlots;
    }
  }
  if (direct) {
    // Each value to the one attribute of its name (the first of equal
    // names held, as the search below finds).
    const DTDAttribute* previous = nullptr;
    uint32_t k = 0;
    for (auto r = begin; r != end; ++r, ++k) {
      const DTDAttribute* read = r->definition;
      const bool again = k && previous == read;
      previous = read;
      const int32_t slot = k < kKept ? slots[k] : SlotOf(definitions, read);
      if (slot == kNoSlot || again) continue;
      Handle value = r->value;
      r->value = nullptr;
      item->SetReadValue(slot, value, definitions);
      // Only an ID's value is noted (the others may be gone already).
      if (const DTDAttribute* d = definitions->GetAt(slot); d && d->GetType() == kAttID) NoteID(d, value);
    }
  } else if (XMLAttList* list = item->getXMLAttList()) {
    for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
      XMLAttribute* a = list->GetAt(i);
      const auto at = std::partition_point(begin, end, [&](const ReadAttribute& r) { return NameLess(r.definition->GetName(), a->GetName()); });
      if (at == end || NameLess(a->GetName(), at->definition->GetName())) continue;
      a->SetValue(at->value, 0);
      at->value = nullptr;
      NoteID(a);
    }
  }
  // The values no definition takes go, as with the read list.
  for (auto r = begin; r != end; ++r)
    if (r->value) {
      DisposeHandle(r->value);
      r->value = nullptr;
    }
  // Taken off the front (the lists before it were), their blocks go: the
  // few one by one (a general erase costs a hundred steps), all of them as
  // an erase of all would (the deque keeps its block).
  if (!offset) {
    if (held.count == sReadAttributes.size())
      sReadAttributes.clear();
    else
      for (uint32_t k = 0; k < held.count; ++k) sReadAttributes.pop_front();
    sReadTaken += held.count;
  }
}

[[gnu::noinline]] void DocRead::BindListed(XMLItem* item, DTDItem* dtdItem, DTDAttList* definitions) {
  std::unique_ptr<XMLAttList> old(item->getXMLAttList());
  item->setXMLAttList(nullptr);
  if (item->HasPooledName() && mXMLTree) mXMLTree->PooledNameDropped();
  if (!old) {
    // No values to move over: the list of defaults is made when asked for.
    item->BindRead(dtdItem, definitions);
    return;
  }
  item->SetOwnName(nullptr);
  item->SetDTDItem(dtdItem);
  XMLAttList* list = item->getXMLAttList();
  if (!list) return;
  for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
    XMLAttribute* a = list->GetAt(i);
    // The old list is sorted by name.
    int32_t lo = 0, hi = old->CountArrayItems();
    while (lo < hi) {
      const int32_t mid = (lo + hi) / 2;
      if (XMLAttribute::Less(*old->GetAt(mid), *a))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo >= old->CountArrayItems() || XMLAttribute::Less(*a, *old->GetAt(lo))) continue;
    // The parse's list goes once the item is bound: its values move over.
    a->SetValue(old->GetAt(lo)->TakeValue(), 0);
    NoteID(a);
  }
}

[[gnu::noinline]] int32_t DocRead::SlotAsked(const DTDAttList* definitions, const DTDAttribute* read) {
  SlotAnswer& answer = mSlotAnswers[PointerSlot(definitions, read, mSlotAnswers.size())];
  auto [at, added] = mSlots.try_emplace({definitions, read}, kNoSlot);
  if (added)
    for (int32_t i = 0; i < definitions->CountArrayItems(); ++i) {
      const DTDAttribute* d = definitions->GetAt(i);
      if (NameLess(d, read) || NameLess(read, d)) continue;
      if (at->second != kNoSlot) {
        at->second = kSlots;
        break;
      }
      at->second = i;
    }
  answer = {definitions, read, at->second};
  return at->second;
}

void DocRead::NoteID(XMLAttribute* a) { NoteID(a->GetDefinition(), a->GetValue()); }

void DocRead::NoteID(const DTDAttribute* definition, Handle value) {
  if (!mXMLTree || !definition || definition->GetType() != kAttID) return;
  if (!mIDs)
    mXMLTree->InsertIDValues({value});
  else
    mIDs->push_back(value);
}

DTDItem* DocRead::MatchChild(XMLItem* c, BitVector*& set, std::vector<DTDItem*>* leaves, bool any, int8_t* same) {
  DTDItem* match = nullptr;
  if (same) *same = -1;
  if (any) {
    DTDTree* dtd = mEarly.dtd ? mEarly.dtd : mDTDTree;
    DTDElement* e = dtd ? dtd->FindElemByName(c->GetTagName()) : nullptr;
    match = e ? e->GetContentModel() : nullptr;
  } else {
    match = Match(c, set, leaves, same);
  }
  if (!match) throw KorlanErr(38);
  set = match->GetFollowSet();
  return match;
}

void DocRead::ConnectXMLToDTD(XMLItem* item, DTDItem* dtdItem, BitVector* set, std::vector<DTDItem*>* leaves) {
  if (!item || !SameBoundName(item, dtdItem)) return;
  ConnectXMLItemToDTDItem(item, dtdItem);
  const bool any = dtdItem->GetReferenceEx()->GetContentDataType() == kAnyContent;
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    ResponseOnIdle();
    if (c->GetItemType() != kXMLElement) continue;
    DTDItem* match = MatchChild(c, set, leaves, any);
    if (!c->HasChild()) {
      ConnectXMLItemToDTDItem(c, match);
    } else {
      BitVector* first;
      std::vector<DTDItem*>* childLeaves;
      ModelOf(match, first, childLeaves);
      ConnectXMLToDTD(c, match, first, childLeaves);
    }
  }
}

// Inline in the steps for each element that held its text.
[[gnu::always_inline]] inline void DocRead::EndLoneText(XMLItem* item, bool textOnly) {
  sLoneTexts.pop_front();
  // Its held text is what TakeLoneText would have given it.
  if (!textOnly)
    PutBackLoneText(mXMLTree, item);
  else if (item->GetTagContentSize() == 0)
    item->SetTag(nullptr, 0, nullptr);
}

void DocRead::Connect3rdPartyXMLToDTD(XMLItem* item, DTDItem* dtdItem, BitVector* set,
                                      std::vector<DTDItem*>* leaves) {
  if (!item || !SameBoundName(item, dtdItem)) return;
  Connect3rdPartyBound(item, dtdItem, set, leaves);
}

void DocRead::Connect3rdPartyBound(XMLItem* item, DTDItem* dtdItem, BitVector* set, std::vector<DTDItem*>* leaves) {
  ParticleFacts facts = FactsOf(dtdItem);
  facts.first = set;
  facts.leaves = leaves;
  Connect3rdPartyBound(item, dtdItem, facts);
}

void DocRead::Connect3rdPartyBound(XMLItem* item, DTDItem* dtdItem, const ParticleFacts& facts) {
  // The children's look-ups may take the facts' slot: what is needed after
  // them is kept here.
  BitVector* set = facts.first;
  std::vector<DTDItem*>* const leaves = facts.leaves;
  const bool any = facts.any;
  const bool textOnly = facts.textOnly && item->GetItemType() == kXMLElement;
  BindItem(item, dtdItem, facts.definitions);
  mXMLTree->SetItemUniqueID(item, facts.definitions);
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) Bind3rdPartyChild(c, set, leaves, any);
  Bind3rdPartyEnd(item, textOnly);
}

void DocRead::Bind3rdPartyChild(XMLItem* c, BitVector*& set, std::vector<DTDItem*>* leaves, bool any) {
  ResponseOnIdle();
  if (c->GetItemType() != kXMLElement) return;
  int8_t same = -1;
  DTDItem* match;
  const ParticleFacts* kept;
  // A read element's kept answer, with its facts, as MatchChild would give it.
  if (const PooledMatch* e = any ? nullptr : PooledAnswer(c, set, leaves); e && e->found) [[likely]] {
    match = e->found;
    same = e->same ? 1 : 0;
    set = e->follow;
    kept = &e->facts;
  } else {
    match = MatchChild(c, set, leaves, any, &same);
    kept = &FactsOf(match);
  }
  const ParticleFacts& f = *kept;
  // An element holding its text is bound as one with that text item.
  if (!c->HasChild() && !IsNextLoneText(c)) {
    BindItem(c, match, f.definitions);
    mXMLTree->SetItemUniqueID(c, f.definitions);
    XMLItem::FLAGS* flags = c->GetFlags();
    *flags = (*flags & ~XMLItem::kContentTypeMask) | (c->HasContent() ? 0x40000000u : 0u);
  } else if (same == 1 && !c->HasChild()) {
    // Connect3rdPartyBound of an element whose text is held (most are):
    // no children to bind, and its end is that text's.
    const bool textOnly = f.textOnly;
    BindItem(c, match, f.definitions);
    mXMLTree->SetItemUniqueID(c, f.definitions);
    EndLoneText(c, textOnly);
  } else if (same == 1) {
    // Deeper items get fresh ids too: the first pass's would collide.
    Connect3rdPartyBound(c, match, f);
  } else {
    Connect3rdPartyXMLToDTD(c, match, f.first, f.leaves);
  }
}

void DocRead::Bind3rdPartyEnd(XMLItem* item) {
  DTDItem* d = item->GetItemType() == kXMLElement ? item->GetDTDItem() : nullptr;
  Bind3rdPartyEnd(item, d && FactsOf(d).textOnly);  // TextOnly(item)
}

void DocRead::Bind3rdPartyEnd(XMLItem* item, bool textOnly) {
  // The lone text of a text-only element joins it now, as Copy3rdPartyXMLInfo
  // would after the binding (which does not change what an element holds),
  // and its item goes at once, as DeleteUnusedItem would take it.
  if (XMLItem* only = textOnly ? LoneTextChild(item) : nullptr) {  // LoneTextOfTextElement(item)
    TakeLoneText(item, only);
    mXMLTree->DestroyXMLItem(only);
  } else if (IsNextLoneText(item)) {
    EndLoneText(item, textOnly);
  }
}

// --- binding while the parse goes on --------------------------------------------------

bool DocRead::BindsEarly() const { return mEarly.look && !sAppSeen && !sFailed; }

void DocRead::BindWith(DTDTree* dtd) noexcept { mEarly.dtd = dtd; }

void DocRead::BindRoot(XMLItem* root) noexcept {
  if (!mEarly.look || !mEarly.dtd || mEarly.root) return;
  mEarly.root = root;
  BindEarlyNow();
}

void DocRead::BindChild(XMLItem* upTo) noexcept {
  if (mEarly.root) BindEarlyNow(upTo);
}

void DocRead::BindEarlyNow(XMLItem* upTo) {
  if (mEarly.stopped) return;
  // The ID values the binding meets, inserted after the parse.
  struct IDs {
    std::vector<Handle>*& slot;
    explicit IDs(DocRead* r) : slot(r->mIDs) { slot = &r->mEarly.ids; }
    ~IDs() { slot = nullptr; }
  } ids(this);
  try {
    if (!mEarly.begun) {
      // The children wait for the look.
      if (!mEarly.look->Done()) return;
      DTDItem* dtdRoot = mEarly.dtd->GetRootItem();
      if (!mEarly.look->Clear() || sAppSeen || sFailed || !dtdRoot ||
          !ModelOf(dtdRoot, mEarly.set, mEarly.leaves)) {
        // Left to the binding after the parse: nothing has changed yet.
        mEarly.stopped = true;
        return;
      }
      // The binding's first steps, as Normalize3rdParty takes them.
      ForgetMatches();
      XMLItem* top = mXMLTree->GetTopItem();
      ClearIds(mXMLTree, top);
      mXMLTree->SetNextUniqueID(0);
      mXMLTree->SetItemUniqueID(top);
      mEarly.begun = true;
      XMLItem* root = mEarly.root;
      if (!SameBoundName(root, dtdRoot)) return;
      ConnectXMLItemToDTDItem(root, dtdRoot);
      mXMLTree->SetItemUniqueID(root);
      mEarly.any = dtdRoot->GetReferenceEx()->GetContentDataType() == kAnyContent;
      mEarly.bound = true;
    }
    if (!mEarly.bound) return;
    // A workspace instruction after the root: the read starts again.
    if (sAppSeen || sFailed) {
      mEarly.stopped = true;
      return;
    }
    // Every child up to the given one is whole, and stays as bound. Its
    // items need no normalizing walk (Normalize3rdParty skips them): the
    // read named each text, comment and instruction with its type's shared
    // name already, gave each element a pooled name (which the walk leaves
    // as it is) and the binding dropped the bound ones' names.
    for (XMLItem* c = mEarly.last ? mEarly.last->GetNext() : mEarly.root->GetChildItem(); c; c = c->GetNext()) {
      Bind3rdPartyChild(c, mEarly.set, mEarly.leaves, mEarly.any);
      mEarly.last = c;
      if (c == upTo) break;
    }
  } catch (...) {
    // Thrown after the parse, where that binding would meet it (a parse
    // error found later is what the user reads then).
    mEarly.failure = std::current_exception();
    mEarly.stopped = true;
  }
}

void DocRead::PutBackReadAttributes() {
  for (const ReadList& held : sReadLists) {
    auto list = std::make_unique<XMLAttList>();
    list->Reserve(int32_t(held.count));
    for (uint32_t k = 0; k < held.count; ++k) {
      ReadAttribute& r = sReadAttributes[held.first - sReadTaken + k];
      auto* a = new XMLAttribute(r.definition);
      list->AddArrayItem(a);
      a->SetValue(r.value, 0);
      r.value = nullptr;
    }
    held.item->setXMLAttList(list.release());
  }
  DropReadAttributes();
}

void DocRead::PutBackLoneTexts() {
  for (XMLItem* item : sLoneTexts) PutBackLoneText(mXMLTree, item);
  sLoneTexts.clear();
}

// --- the merge -------------------------------------------------------------------------

XMLItem* DocRead::FindItem(XMLItem* item, XMLItem* shadow) {
  if (!shadow) return nullptr;
  if (item->IsPCDATA()) return shadow->IsPCDATA() ? shadow : nullptr;
  for (XMLItem* s = shadow; s; s = s->GetNext())
    if (SameName(item, s)) return s;
  return nullptr;
}

void DocRead::CopyXMLItemInfo(XMLItem* item, XMLItem* shadow) {
  item->SetFlags(*shadow->GetFlags());
  item->SetID(shadow->GetID());
  item->SetPhID(shadow->GetPhID());
  item->SetReferenceIndex(shadow->GetReferenceIndex());
  item->SetReferenceBoxUniqueID(shadow->GetReferenceBoxUniqueID());
  // The content-link code checks the link again.
  if (item->IsContentLinked()) item->SetBrokenLink(true);
}

void DocRead::CopyXMLInfo(XMLItem* item, XMLItem* shadow, XMLItem*& nextShadow) {
  if (!item || !shadow) throw KorlanErr(9);
  XMLItem* counterpart = nullptr;
  if (SameName(item, shadow)) {
    counterpart = shadow;
  } else if (IsMarkup(shadow)) {
    counterpart = FindItem(item, shadow);
  }
  if (!counterpart) throw KorlanErr(9);
  nextShadow = counterpart;
  CopyXMLItemInfo(item, counterpart);

  XMLItem* s = counterpart->GetChildItem();
  for (XMLItem* c = item->GetChildItem(); c;) {
    XMLItem* next = c->GetNext();  // split text inserts behind c
    ResponseOnIdle();
    if ((c->IsCOMMENT() || c->IsPI()) && !c->HasContent()) {
      // Written without a shadow element.
    } else if (c->HasChild()) {
      XMLItem* matched = nullptr;
      CopyXMLInfo(c, s, matched);
      s = matched->GetNext();
    } else if (c->IsPCDATA() && (!s || IsMarkup(s))) {
      MoveTextToParent(item, c);
    } else if (XMLItem* m = FindItem(c, s)) {
      if (c->IsPCDATA()) {
        SplitText(item, counterpart, c, s);
      } else {
        CopyXMLItemInfo(c, m);
        s = m->GetNext();
      }
    } else if (c->IsPCDATA()) {
      MoveTextToParent(item, c);
    }
    c = next;
  }
}

void DocRead::SplitText(XMLItem* parent, XMLItem* shadowParent, XMLItem* text, XMLItem*& shadow) {
  const bool first = parent->GetChildItem() == text;
  const long own = first ? shadowParent->GetAuxData() : 0;
  long long sum = own;
  bool negative = own < 0;
  int nonEmpty = own != 0 ? 1 : 0;
  XMLItem* end = shadow;
  for (; end && end->IsPCDATA(); end = end->GetNext()) {
    const long n = end->GetAuxData();
    negative |= n < 0;
    sum += n;
    if (n) ++nonEmpty;
  }
  Handle h = text->GetTagContent();
  const long size = text->GetTagContentSize();
  XMLItem* prev = text;
  auto insert = [&](XMLItem* info) {
    // Its id comes from the shadow (none: FixItemId settles it), so none is
    // drawn from the tree's counter.
    auto* n = new XMLItem();
    n->SetItemType(kXMLPCDATA);
    n->SetOwnName(text->GetOwnName() ? new U16String(*text->GetOwnName()) : nullptr);
    if (!mXMLTree->InsertXMLItem(n, parent, prev)) {
      delete n;
      throw KorlanErr(12);
    }
    if (info) CopyXMLItemInfo(n, info);
    prev = n;
    return n;
  };

  if (!negative && sum == size) {
    long at = 0;
    if (first && own >= 1) {
      parent->RemoveTag();
      SetContentKeepingFlags(parent, Part(h, 0, own));
      at = own;
    }
    for (XMLItem* s = shadow; s != end; s = s->GetNext()) {
      XMLItem* n = insert(s);
      const long count = s->GetAuxData();
      if (Handle part = Part(h, at, count)) SetContentKeepingFlags(n, part);
      at += count;
    }
    text->SetMoved(true);
    shadow = end;
    return;
  }
  if (nonEmpty >= 2) {
    if (!mSplitAnswer) mSplitAnswer = int16_t(Alert(26000, nullptr));
    if (mSplitAnswer == 2) {
      XMLItem* unlinked = nullptr;
      for (XMLItem* s = shadow; s != end; s = s->GetNext()) {
        if (s->IsContentLinked()) {
          insert(s);
        } else if (!unlinked) {
          unlinked = s;
        }
      }
      // Without an unlinked run the text still needs an item.
      XMLItem* n = insert(unlinked);
      SetContentKeepingFlags(n, Part(h, 0, size));
      text->SetMoved(true);
      shadow = end;
      return;
    }
    if (mSplitAnswer != 1) throw Abandoned();
  }
  // Kept as it was read; FixItemId numbers it.
  shadow = end;
}

bool DocRead::TextOnly(const XMLItem* item) {
  DTDItem* d = item->GetDTDItem();
  return d && item->GetItemType() == kXMLElement && d->GetReferenceEx()->GetContentDataType() == kMixedContent &&
         !d->IsMixedContent();
}

XMLItem* DocRead::LoneTextOfTextElement(XMLItem* item) { return TextOnly(item) ? LoneTextChild(item) : nullptr; }

void DocRead::TakeLoneText(XMLItem* item, XMLItem* only) {
  // Its bytes move over as they are.
  const long n = only->GetTagContentSize();
  item->SetTag(n > 0 ? only->TakeTagContent() : nullptr, n > 0 ? 1 : 0, nullptr);
  only->SetMoved(true);
}

void DocRead::Copy3rdPartyXMLInfo(XMLItem* item) {
  if (XMLItem* only = LoneTextOfTextElement(item)) {
    // The text item goes with DeleteUnusedItem.
    TakeLoneText(item, only);
    return;
  }
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    ResponseOnIdle();
    if (c->HasChild()) Copy3rdPartyXMLInfo(c);
  }
}

void DocRead::DeleteUnusedItem(XMLItem* item) {
  if (!item) return;
  if (item->IsMoved()) {
    mXMLTree->DestroyXMLItem(item);
    return;
  }
  for (XMLItem* c = item->GetChildItem(); c;) {
    XMLItem* next = c->GetNext();
    ResponseOnIdle();
    DeleteUnusedItem(c);
    c = next;
  }
}

namespace {

// The binding of a whole tree collects its ID attributes for one insertion.
struct IDBatch {
  IDBatch(std::vector<Handle>*& slot) : slot(slot) { slot = &ids; }
  ~IDBatch() { slot = nullptr; }
  std::vector<Handle>*& slot;
  std::vector<Handle> ids;
};

void TakeDtdName(DTDTree* dtd, const uint8_t* name) {
  if (dtd && name && name[0] && (!dtd->GetDTDName() || !dtd->GetDTDName()[0])) dtd->SetDTDName(name);
}

}  // namespace

void DocRead::Normalize() {
  ForgetMatches();
  // The merge walks the text items as the file has them.
  PutBackLoneTexts();
  mXMLTree->Normalize();
  ClearIds(mXMLTree, mXMLTree->GetTopItem());
  mShadowTree->Normalize();
  mXMLTree->SetNextUniqueID(mShadowTree->GetNextUniqueID());
  XMLItem* root = mXMLTree->GetXMLRoot();
  DTDItem* dtdRoot = mDTDTree->GetRootItem();
  BitVector* set;
  std::vector<DTDItem*>* leaves;
  if (dtdRoot && ModelOf(dtdRoot, set, leaves)) {
    IDBatch batch(mIDs);
    ConnectXMLToDTD(root, dtdRoot, set, leaves);
    mXMLTree->InsertIDValues(batch.ids);
  }
  ForgetMatches();
  PutBackReadAttributes();
  XMLItem* next = nullptr;
  CopyXMLInfo(root, mShadowTree->GetXMLRoot(), next);
  DeleteUnusedItem(root);
  mXMLTree->OwnPooledNames();
  mXMLTree->FixItemId();
  if (!mExpansionFlags) root->SetExpandingFlag(true);
  TakeDtdName(mDTDTree, getDtdName());
  mXMLTree->SetDTD(mDTDTree);
}

void DocRead::Normalize3rdParty() {
  XMLItem* root = mXMLTree->GetXMLRoot();
  if (mEarly.begun) {
    // Begun while the parse went on: what is left of it now.
    if (mEarly.failure) std::rethrow_exception(mEarly.failure);
    mXMLTree->Normalize(mEarly.last ? root->GetChildItem() : nullptr, mEarly.last);
    if (mEarly.bound) {
      IDBatch batch(mIDs);
      batch.ids = std::move(mEarly.ids);
      for (XMLItem* c = mEarly.last ? mEarly.last->GetNext() : root->GetChildItem(); c; c = c->GetNext())
        Bind3rdPartyChild(c, mEarly.set, mEarly.leaves, mEarly.any);
      Bind3rdPartyEnd(root);
      // A large batch sorts beside the passes below (none of which looks at
      // the set or changes an ID's value).
      InsertIDs(std::move(batch.ids));
    }
  } else {
    ForgetMatches();
    mXMLTree->Normalize();
    XMLItem* top = mXMLTree->GetTopItem();
    ClearIds(mXMLTree, top);
    mXMLTree->SetNextUniqueID(0);
    mXMLTree->SetItemUniqueID(top);
    DTDItem* dtdRoot = mDTDTree->GetRootItem();
    BitVector* set;
    std::vector<DTDItem*>* leaves;
    if (root && dtdRoot && ModelOf(dtdRoot, set, leaves)) {
      IDBatch batch(mIDs);
      Connect3rdPartyXMLToDTD(root, dtdRoot, set, leaves);
      InsertIDs(std::move(batch.ids));
    }
  }
  mEarly = Early{};
  ForgetMatches();
  PutBackLoneTexts();
  PutBackReadAttributes();
  // The binding took the lone texts of the elements it bound; only an
  // unbound tree (whose elements take none) is left for the two passes.
  if (root && !root->GetDTDItem()) {
    Copy3rdPartyXMLInfo(root);
    DeleteUnusedItem(root);
  }
  mXMLTree->OwnPooledNames();
  mXMLTree->FixItemId();
  TakeDtdName(mDTDTree, getDtdName());
  if (root) root->SetExpandingFlag(true);
  mXMLTree->SetDTD(mDTDTree);
}
