// The older link format and the located layout side of a link.
#include "xmlweave/SearchDynamicContent.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "support/VSL.h"
#include "xmlweave/CurrentBox.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/Slugs.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

constexpr int16_t kUnmatchedMarkerAlert = 25900;
constexpr int16_t kErrNoPool = 17, kErrNoItem = 20;

// The host's tool mode 1 for the time of a search.
class ContentTool {
 public:
  ContentTool() : mOld(ad::adsystem_1886()) { ad::adsystem_1890(1); }
  ~ContentTool() { ad::adsystem_1890(mOld); }
  ContentTool(const ContentTool&) = delete;
  ContentTool& operator=(const ContentTool&) = delete;

 private:
  int16_t mOld;
};

bool IsTextBox(long box) { return (ad::adinfo_957(int32_t(box)) & 0xFF) != 0; }

// A workspace index of the current project's pool: the open workspace.
Doc* WorkspaceOf(long xrefIndex) {
  // An index has meaning only inside its own pool, so the VuuId carries the reference over to the
  // global pool. A reference missing from either pool throws, whereas a known workspace that isn't
  // open gives null, which Resolve treats as an ordinary end.
  XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  XRef* ref = pool ? pool->XRefFromIndex(xrefIndex) : nullptr;
  if (!ref || !GlobalXRefPool::thisOne) throw KorlanErr(kErrNoPool);
  XRef* global = GlobalXRefPool::thisOne->XRefFromVuuid(ref->GetVuuid());
  if (!global) throw KorlanErr(kErrNoPool);
  if (!global->GetValid() || !global->GetData()) return nullptr;
  return reinterpret_cast<Doc*>(intptr_t(global->GetData()));
}

}  // namespace

// The first byte doubles as the order flag: 1 means the data is already in order, so a second call
// changes nothing. The 4-byte object header and the body behind it follow different swap
// descriptions and are swapped separately. Null data and anything under 4 bytes are left alone.
void SwapOldBoxSlug(char* data, unsigned long length) {
  if (!data || length < 4 || uint8_t(data[0]) == 1) return;
  VSLAddSwap(SLUGOBJECT_SWAPALGNAME, SLUGOBJECT_SWAPSTR);
  VSLAddSwap(DCUBOX_SWAPALGNAME, DCUBOX_SWAPSTR);
  VSLSwap(data, 4, nullptr, SLUGOBJECT_SWAPALGNAME, vslConvert_WinToMac);
  if (length > 4) VSLSwap(data + 4, length - 4, nullptr, DCUBOX_SWAPALGNAME, vslConvert_WinToMac);
  data[0] = 1;
}

// --- CurrentBox ------------------------------------------------------------------

CurrentBox::CurrentBox(short layout, long box) {
  GetPort(&mPort);
  mOldLayout = int16_t(ad::adgetsetdoc_815(layout));
  int32_t current = 0;
  ad::adbox_217(&current);
  if (current != box) mOldBox = SetBoxCur(box);
}

// Undoes the constructor in reverse: box, then layout, then port. A value of -1 in mOldBox means
// the box wasn't switched, so there is nothing to put back.
CurrentBox::~CurrentBox() {
  if (mOldBox != -1) SetBoxCur(mOldBox);
  ad::adgetsetdoc_815(mOldLayout);
  SetPort(mPort);
}

// Writes straight through the host's pointer to the current box and returns the box that was
// there, or 0 if the host gives no pointer.
long CurrentBox::SetBoxCur(long box) {
  int32_t* current = ad::adbox_216();
  if (!current) return 0;
  const long old = *current;
  *current = int32_t(box);
  return old;
}

// --- SearchDynamicContent ----------------------------------------------------------

SearchDynamicContent::SearchDynamicContent(short layout, long box, long start, long end, uint8_t quiet)
    : mLayout(layout), mBox(box), mStart(start), mEnd(end), mQuiet(quiet) {
  Init();
}

SearchDynamicContent::~SearchDynamicContent() {
  if (mSlugData) DisposeHandle(mSlugData);
}

void SearchDynamicContent::Init() {
  mBeginOffset = mEndOffset = mContentStart = mContentEnd = -1;
  mDoc = nullptr;
  mItem = nullptr;
  mStory = nullptr;
  mInfo = DCInfo{};
  mLastBegin = -1;
  mXrefIndex = -1;
  if (mSlugData) DisposeHandle(mSlugData);
  mSlugData = nullptr;
  mPairCount = mNextPair = 0;
}

// A text box is searched backwards from mEnd, so the last link comes first. A picture has no
// offsets; its slug is loaded once and its pairs are then handed out from index 0 upwards.
short SearchDynamicContent::FindFirst() {
  if (IsTextBox(mBox)) return FindByOffset(mEnd);
  if (mSlugData) DisposeHandle(mSlugData);
  mSlugData = nullptr;
  mPairCount = mNextPair = 0;
  // The whole stored slug, header first: its byte order tells the body's.
  char** raw = nullptr;
  ObjectSlugType(mBox, kDynamicContentUpdateBoxSlugID).GetSlug(&raw);
  if (!raw) return DCSEARCH_NOTFOUND;
  // The object owns the handle from here on; it is freed by the next FindFirst, by Init or by the
  // destructor.
  mSlugData = raw;
  const Size n = GetHandleSize(mSlugData);
  SwapOldBoxSlug(*mSlugData, (unsigned long)(n));
  // The count follows the object header; then the (index, item) pairs.
  if (n < 8) return DCSEARCH_NOTFOUND;
  const auto* d = reinterpret_cast<const uint8_t*>(*mSlugData);
  const long count = long(int32_t(uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7]));
  // The stored count is held to what the handle can contain, 8 header bytes and 8 per pair. A
  // 28-byte slug claiming 5 pairs yields (28 - 8) / 8 = 2, and a negative count yields 0.
  mPairCount = count < 0 ? 0 : std::min<long>(count, (n - 8) / 8);
  return mPairCount > 0 ? ReadPair(0) : DCSEARCH_NOTFOUND;
}

short SearchDynamicContent::FindNext() {
  // Starting one character before the last begin marker keeps the same pair from being found
  // again: after a begin at 40 the search resumes at 39. At offset 0 or with no earlier hit there
  // is nothing further back.
  if (IsTextBox(mBox)) return mBeginOffset > 0 ? FindByOffset(mBeginOffset - 1) : DCSEARCH_NOTFOUND;
  return mNextPair < mPairCount ? ReadPair(mNextPair) : DCSEARCH_NOTFOUND;
}

short SearchDynamicContent::ReadPair(long index) {
  // The cursor moves before the pair is resolved, so an error thrown for one pair doesn't make
  // FindNext return to it.
  mNextPair = index + 1;
  return FindPictDataByIndex(index);
}

short SearchDynamicContent::FindPictDataByIndex(long index) {
  if (!mSlugData || index < 0 || index >= mPairCount) return DCSEARCH_NOTFOUND;
  // Pair 2, for instance, occupies bytes 24 to 31: the reference index in the first four, the item
  // id in the last four, both big-endian.
  const auto* d = reinterpret_cast<const uint8_t*>(*mSlugData) + 8 + index * 8;
  auto be = [](const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); };
  DCInfo info;
  info.xrefIndex = be(d);
  info.xmlID = be(d + 4);
  try {
    return Resolve(info);
  } catch (KorlanErr& e) {
    // With mQuiet set the error is dealt with here and becomes "not found"; otherwise it travels
    // on to the caller.
    if (!mQuiet) throw;
    e.GiveErr();
    return DCSEARCH_NOTFOUND;
  }
}

// Turns the stored numbers into live objects. mInfo and mXrefIndex are filled before the lookups,
// so they describe the link even when its workspace is closed. An item id the workspace doesn't
// know is an error, not a plain miss.
short SearchDynamicContent::Resolve(const DCInfo& info) {
  mInfo = info;
  mXrefIndex = info.xrefIndex;
  mDoc = WorkspaceOf(info.xrefIndex);
  if (!mDoc) return DCSEARCH_NOTFOUND;  // a closed workspace ends the search
  mItem = mDoc->XMLItemFromID(info.xmlID);
  if (!mItem) throw KorlanErr(kErrNoItem);
  return short(DCSEARCH_FOUND | DCSEARCH_FOUNDMARKER);
}

short SearchDynamicContent::FindByOffset(long offset) {
  // Both guards stand outside the try block, so box, layout, port and tool mode are restored on a
  // normal return and on a rethrown error alike.
  CurrentBox scope(mLayout, mBox);
  ContentTool tool;
  try {
    return Search(offset);
  } catch (KorlanErr& e) {
    if (!mQuiet) throw;
    e.GiveErr();
    return DCSEARCH_NOTFOUND;
  }
}

short SearchDynamicContent::Search(long offset) {
  int32_t selStart = 0, selEnd = 0, length = 0;
  if (ad::adgetsettext_849(int32_t(mBox), &mStory, &selStart, &selEnd, &length) != 0 || !mStory)
    return DCSEARCH_NOTFOUND;
  // The link data starts one character after the marker's own offset, hence at + 1.
  auto payload = [&](long at) {
    uint8_t bytes[DCInfo::kSize] = {};
    ad::adhidden_924(mStory, int32_t(at + 1), DCInfo::kSize, bytes);
    return DCInfo::Read(bytes);
  };
  // Back to the nearest begin marker, passing end markers.
  long begin = -1;
  DCInfo info;
  // The host call moves `at` back to the marker it finds. If that is an end marker, the loop's
  // decrement steps just before it and the search goes on.
  for (int32_t at = int32_t(offset); at >= 0; --at) {
    uint32_t owner = 0;
    if (!ad::adhidden_928(mStory, &at, 0, HIDDENID_XML, &owner, 0) || at < 0) return DCSEARCH_NOTFOUND;
    info = payload(at);
    if (info.begin) {
      begin = at;
      break;
    }
  }
  if (begin < 0) return DCSEARCH_NOTFOUND;
  // Recorded even if no matching end turns up, unlike mBeginOffset, which changes only for a
  // complete pair.
  mLastBegin = begin;
  // Forward to its end marker, over other markers whole.
  for (int32_t at = int32_t(begin + 1); at < length;) {
    uint32_t owner = 0;
    if (!ad::adhidden_928(mStory, &at, 1, HIDDENID_XML, &owner, length) || at < 0) break;
    const DCInfo end = payload(at);
    // Both ids must agree, not just the end flag: links may nest, and the first end marker after a
    // begin can belong to an inner link.
    if (!end.begin && end.xrefIndex == info.xrefIndex && end.xmlID == info.xmlID) {
      mBeginOffset = begin;
      mEndOffset = at;
      mContentStart = begin + kLegacyMarkerLength;
      mContentEnd = at;
      // Ranges that merely touch count as outside. With mStart at 50, a pair whose end marker
      // finishes at 50 is out of range, as is one beginning exactly at mEnd.
      const bool outside = at + kLegacyMarkerLength <= mStart || begin >= mEnd;
      const short found = Resolve(info);
      // A miss goes back without the range flag, since callers test the result bit by bit and
      // shouldn't see a bit set on a failed search.
      if (found == DCSEARCH_NOTFOUND) return found;
      return short(found | (outside ? DCSEARCH_OUTOFRANGE : 0));
    }
    at += int32_t(kLegacyMarkerLength);
  }
  // A begin marker alone: the user may have it removed.
  const uint8_t* none = reinterpret_cast<const uint8_t*>("");
  ParamText(none, none, none, none);
  // Answer 1 removes the lone begin marker; any other answer keeps the text as it is. The search
  // reports "not found" in both cases.
  if (ad::aderror_624(2, int16_t(kUnmatchedMarkerAlert + langid), nullptr) == 1) {
    DynamicContent::EnableChangeText(0);
    fedelchars(int32_t(mBox), int32_t(begin), int32_t(begin + kLegacyMarkerLength));
    DynamicContent::EnableChangeText(1);
    // Selection ends behind the removed marker move left by its length, ends inside it fall on its
    // start, and ends before it stay.
    auto back = [&](int32_t p) { return p > begin ? std::max<int32_t>(int32_t(begin), p - int32_t(kLegacyMarkerLength)) : p; };
    fesetsel(back(selStart), back(selEnd), 1);
  } else {
    fesetsel(selStart, selEnd, 1);
  }
  return DCSEARCH_NOTFOUND;
}

// --- DCMarker ----------------------------------------------------------------------

DCMarker::DCMarker(Doc* workspace, XMLItem* item, short request, uint8_t q) : quiet(q) {
  // Nothing escapes the constructor: after an error the object holds whatever Find had filled in,
  // so callers must look at status before using the fields.
  try {
    Find(workspace, item, request);
  } catch (...) {
  }
}

DCMarker::~DCMarker() {
  delete projectID;
  delete projectPath;
}

// projectID and projectPath are owned, so they are deleted before being cleared. The values set
// here also stand for "unknown" whenever Find returns early.
void DCMarker::Reset() {
  delete projectID;
  delete projectPath;
  projectID = nullptr;
  projectPath = nullptr;
  box = boxUID = xmlID = 0;
  xrefIndex = -1;
  phID = 0xFFFFFFFFUL;
  contentStart = contentEnd = beginOffset = endOffset = -1;
  layout = -1;
  status = kNotLinked;
}

// Goes from item to project, to layout, to box, and then to the workspace's index in the project.
// The first step that fails sets status and returns, leaving the fields gathered so far readable.
void DCMarker::Find(Doc* workspace, XMLItem* item, short request) {
  Reset();
  if (!workspace || !item) return;
  xmlID = item->GetID();
  if (!item->IsContentLinked()) return;
  XRefPool* pool = workspace->GetXRefPool();
  XRef* self = pool ? pool->GetSelf() : nullptr;
  XRef* project = pool ? pool->XRefFromIndex(item->GetReferenceIndex()) : nullptr;
  if (!self || !project) {
    status = kNoReference;
    return;
  }
  // Filled before the check for an open project, so a caller can still identify a project that is
  // closed. The path below needs the open one.
  if (request & kMarkerProject) projectID = new VuuId(project->GetVuuid());
  XRef* open = GlobalXRefPool::thisOne ? GlobalXRefPool::thisOne->XRefFromVuuid(project->GetVuuid()) : nullptr;
  if (!open || !open->GetValid()) {
    status = kProjectNotOpen;
    return;
  }
  if ((request & kMarkerProject) && open->GetPath()) projectPath = new U16String(*open->GetPath());
  phID = item->GetPhID();
  // Without a placeholder id the box stays 0 and the result is kNoBox, even if the item carries a
  // box id.
  if (phID != 0xFFFFFFFFUL) {
    const int32_t collection = PHInterface::ProjectCollection(int32_t(open->GetData()));
    int32_t phBox = 0;
    PHInterface::BoxOfPlaceholder(phID, collection, &phBox);
    if (phBox) {
      // The placeholder's box serves to find the layout. That layout is made current for the
      // lookup by unique id and the previous one is put back afterwards.
      layout = GetDocIDFromBox(phBox);
      const int32_t previous = ad::adgetsetdoc_815(layout);
      uint32_t version = 0;
      uint8_t masters = 0;
      // Applies just to host versions below 0x05000000 with master display on: it is left for the
      // lookup and switched on again after it.
      const bool leave = ad::adsystem_1882(&version) && version < 0x05000000 && adget_showmaster(&masters) == 0 &&
                         masters;
      if (leave) gotomaster(0);
      box = adfinduniqueid(item->GetReferenceBoxUniqueID());
      if (leave) adset_showmaster(true);
      ad::adgetsetdoc_815(int16_t(previous));
    }
  }
  if (!box) {
    status = kNoBox;
    return;
  }
  boxUID = item->GetReferenceBoxUniqueID();
  // This is the opposite direction to the item's reference index: the place of the workspace in
  // the project's pool, which is the number stored in markers and placeholders.
  XRefPool* projectPool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(open->GetData());
  xrefIndex = projectPool ? projectPool->IndexFromXRef(*self) : -1;
  if (xrefIndex == -1) {
    status = kNoWorkspaceInProject;
    return;
  }
  if (IsTextBox(box) && (request & kMarkerLegacy)) {
    ContentTool tool;
    int32_t length = 0;
    ad::adgetsettext_849(int32_t(box), nullptr, nullptr, nullptr, &length);
    // Set before the search, so an error during it leaves this status and not a false hit.
    status = kNoLegacyMarkers;
    try {
      SearchDynamicContent search(layout, box, 0, length, quiet);
      for (short r = search.FindFirst(); r & DCSEARCH_FOUNDMARKER; r = search.FindNext())
        if ((r & DCSEARCH_FOUND) && search.GetXrefIndex() == xrefIndex && search.GetInfo().xmlID == xmlID) {
          beginOffset = search.GetBeginOffset();
          endOffset = search.GetEndOffset();
          contentStart = search.GetContentStart();
          contentEnd = search.GetContentEnd();
          status = kFound;
          break;
        }
    } catch (...) {
    }
    return;
  }
  // Reached for pictures and for requests without kMarkerLegacy; the four text offsets are still
  // -1 then.
  status = kFound;
}
