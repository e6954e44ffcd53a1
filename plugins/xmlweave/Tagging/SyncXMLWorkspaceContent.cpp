// Bringing linked items up to date with their layout content, and turning
// the marker pairs and picture slugs of older workspaces into placeholders.
#include "xmlweave/SyncXMLWorkspaceContent.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "xmlweave/CurrentBox.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/SearchDynamicContent.h"
#include "xmlweave/Slugs.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

constexpr int16_t kMessages = 21000, kConvertMessage = 68;
constexpr int16_t kConvertAlert = 25500, kMismatchAlert = 25300;

// The host's tool mode 1 for the time of one item.
class ContentMode {
 public:
  ContentMode() : mOld(ad::adsystem_1886()) { ad::adsystem_1890(1); }
  ~ContentMode() { ad::adsystem_1890(mOld); }
  ContentMode(const ContentMode&) = delete;
  ContentMode& operator=(const ContentMode&) = delete;

 private:
  int16_t mOld;
};

// The plug-in's own edits of linked text: no reactions, no host undo.
class OwnEdit {
 public:
  // Undo handling is switched first and change reactions second; the destructor goes the other way
  // round. As a scope guard it also covers early returns.
  OwnEdit() {
    ad::adundo_4486(1);
    DynamicContent::EnableChangeText(0);
  }
  ~OwnEdit() {
    DynamicContent::EnableChangeText(1);
    ad::adundo_4486(0);
  }
  OwnEdit(const OwnEdit&) = delete;
  OwnEdit& operator=(const OwnEdit&) = delete;
};

// Frees its handle at the end of the scope unless release() has passed it on. The member h is open
// so that calls can write a handle into it directly.
class Owned {
 public:
  explicit Owned(Handle h = nullptr) : h(h) {}
  ~Owned() {
    if (h) DisposeHandle(h);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Handle release() {
    Handle r = h;
    h = nullptr;
    return r;
  }
  Handle h;
};

int32_t CurrentCollection() {
  int32_t project = -1;
  ad::adproject_4722(&project);
  return PHInterface::ProjectCollection(project);
}

// The data is a row of DCInfo::kSize records, one per link. A null handle names nobody, and a
// trailing partial record is dropped by the division.
bool Names(Handle aux, long xrefIndex, long itemId) {
  const long n = aux ? long(GetHandleSize(aux)) / DCInfo::kSize : 0;
  for (long i = 0; i < n; ++i) {
    long index = 0, item = 0;
    PHInterface::GetXrefIndexAndxmlID(aux, i, &index, &item);
    if (index == xrefIndex && item == itemId) return true;
  }
  return false;
}

// The next item of the subtree of root in document order, null after it.
XMLItem* NextInSubtree(XMLItem* at, XMLItem* root) {
  if (XMLItem* c = at->GetChildItem()) return c;
  // Climbs until an ancestor has a next sibling. The climb ends at root before its siblings are
  // looked at, so the walk can't leave the subtree.
  for (; at && at != root; at = at->GetParentItem())
    if (XMLItem* n = at->GetNext()) return n;
  return nullptr;
}

// Assembled byte by byte, so the result doesn't depend on the processor's byte order: 00 00 01 02
// gives 258.
int32_t BE32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

// Reuses the text placeholder around exactly [start, end) or makes one.
unsigned long LinkRange(long box, long start, long end, const DCInfo& info) {
  unsigned long id = 0xFFFFFFFFUL;
  if (PHInterface::PlaceholderExists(box, start, end, 4, &id)) {
    Handle aux = nullptr;
    PHInterface::AuxDataOfPlaceholder(id, CurrentCollection(), &aux);
    // An existing placeholder is modified only if its data doesn't name this link yet, so running
    // over the same range again adds no second entry.
    const bool named = Names(aux, info.xrefIndex, info.xmlID);
    if (aux) DisposeHandle(aux);
    if (!named) PHInterface::ModifyPlaceholder(id, info);
    return id;
  }
  return PHInterface::CreatePlaceholder(box, start, end, info, 4);
}

}  // namespace

// mAnswer is 0 while the user hasn't been asked, 1 for updating and 2 for leaving the items.
// Starting at 1 means the question never appears.
SyncXMLWorkspaceContent::SyncXMLWorkspaceContent(uint8_t updateWithoutAsking)
    : mAnswer(updateWithoutAsking ? 1 : 0) {}

SyncXMLWorkspaceContent::~SyncXMLWorkspaceContent() = default;

// Conversion of an older workspace must come before the sync: text items without a placeholder id
// are passed over there, and the ids come from the conversion. The return value tells whether any
// item took new content.
bool SyncXMLWorkspaceContent::SyncContent(Doc* workspace) {
  if (!workspace || !workspace->GetXML()) return false;
  mDoc = workspace;
  ad::adcursor_427(-1);
  XMLItem* top = workspace->GetXML()->GetTopItem();
  if (workspace->GetDocVersion() == kFiveODocVersion) {
    Str255 text;
    GetIndString(text, int16_t(kMessages + langid), kConvertMessage);
    const uint8_t* none = reinterpret_cast<const uint8_t*>("");
    ParamText(text, none, none, none);
    ad::aderror_624(2, int16_t(kConvertAlert + langid), reinterpret_cast<void*>(gAlertFilterRD));
    // From here on ScanVfd removes the older links it meets instead of stopping at the first one.
    DynamicContent::deleteMarkers = 1;
    std::vector<TaggedDataInfo> data;
    std::vector<XMLItem*> items;
    if (top) ScanFiveOXMLWrkSpace(top, data, items);
    if (!data.empty()) {
      std::vector<TagBoxStruct> boxes;
      EnumerateBoxIDs(data, boxes);
      for (const TagBoxStruct& b : boxes) {
        // A copy, because the conversion counts it down through a reference while the box record
        // is const.
        long left = b.count;
        CreatePlaceHoldersForFiveODoc(b.layout, b.box, b.xrefIndex, left);
      }
    }
    // The ids are handed out after all boxes are converted. Items are matched by id and not by
    // position, since links are completed in layout order and not in tree order.
    for (const XmlIDToPhID& pair : mIDs)
      for (XMLItem* item : items)
        if (item->GetID() == pair.xmlID) item->SetPhID(uint32_t(pair.phID));
    // Raising the version keeps the conversion from running again on the next sync; marking the
    // content dirty goes with it because the items have changed.
    workspace->SetDocVersion(kDocVersion);
    workspace->ContentDirty();
  }
  const bool updated = top && SyncXMLTreeContent(top);
  mIDs.clear();
  ad::adcursor_427(0);
  return updated;
}

// In document order without recursion: a deep tree must not exhaust the stack.
bool SyncXMLWorkspaceContent::SyncXMLTreeContent(XMLItem* item) {
  bool updated = false;
  // The whole tree is visited even after the first update, as each item has its own content and
  // icon to refresh.
  for (XMLItem* at = item; at; at = NextInSubtree(at, item))
    if (SyncXMLItemContent(at) & kSyncUpdated) updated = true;
  return updated;
}

short SyncXMLWorkspaceContent::SyncXMLItemContent(XMLItem* item) {
  // Set before the link test, so unlinked items are marked as well.
  item->SetContentSync(true);
  if (!item->IsContentLinked()) return kSyncNotLinked;
  // Finding the box through DCMarker is costly, so the last result is kept and used again while
  // reference index, box id and placeholder id stay the same. A failed lookup is kept too, with a
  // box below 1.
  if (item->GetReferenceIndex() != mLastRefIndex || item->GetReferenceBoxUniqueID() != mLastBoxUID ||
      item->GetPhID() != uint32_t(mLastPhID)) {
    DCMarker marker(mDoc, item, kMarkerPlain, 0);
    mLastLayout = marker.layout;
    mLastBox = marker.box;
    mLastXrefIndex = marker.xrefIndex;
    mLastRefIndex = item->GetReferenceIndex();
    mLastBoxUID = item->GetReferenceBoxUniqueID();
    mLastPhID = item->GetPhID();
  }
  if (mLastBox < 1) return kSyncNoBox;
  if (ad::adinfo_957(int32_t(mLastBox)) & 0xFF) return SyncText(item);
  if (ad::adinfo_961(int32_t(mLastBox), 0)) return SyncPicture(item);
  return kSyncSame;
}

// Asks at most once per object and remembers the reply for text and pictures alike. Anything other
// than 2 counts as consent. The cursor setting is changed to 0 for the alert and goes back to -1
// afterwards.
short SyncXMLWorkspaceContent::Answer() {
  if (mAnswer == 0) {
    const uint8_t* none = reinterpret_cast<const uint8_t*>("");
    ParamText(none, none, none, none);
    ad::adcursor_427(0);
    const int32_t answer = ad::aderror_624(2, int16_t(kMismatchAlert + langid), nullptr);
    ad::adcursor_427(-1);
    mAnswer = answer == 2 ? 2 : 1;
  }
  return mAnswer;
}

void SyncXMLWorkspaceContent::TakeText(XMLItem* item, Handle text, Handle runs) {
  // A zero-length text is stored as null, and its runs go with it, so the item isn't left with
  // style runs for text it doesn't have.
  if (text && GetHandleSize(text) == 0) {
    DisposeHandle(text);
    text = nullptr;
    if (runs) DisposeHandle(runs);
    runs = nullptr;
  }
  item->SetTag(text, 1, runs);
  mDoc->SetAbbreviateContent(item);
  item->SetBrokenLink(false);
  mDoc->SetContentLinkIcon(item);
}

// Compares the placeholder's text with the item's and lets the layout win unless the user
// declines. An item with no placeholder, no readable range or a placeholder of another link stays
// untouched and counts as the same.
short SyncXMLWorkspaceContent::SyncText(XMLItem* item) {
  try {
    ContentMode mode;
    CurrentBox scope(mLastLayout, mLastBox);
    const unsigned long id = item->GetPhID();
    if (id == 0xFFFFFFFFUL) return kSyncSame;
    const int32_t collection = CurrentCollection();
    long start = 0, end = 0;
    if (PHInterface::RangeOfPlaceholder(id, collection, &start, &end) != 0) return kSyncSame;
    Owned aux;
    PHInterface::AuxDataOfPlaceholder(id, collection, &aux.h);
    // The placeholder's own data must still name this workspace and this item; otherwise its text
    // belongs to some other link and mustn't be copied.
    if (!Names(aux.h, mLastXrefIndex, item->GetID())) return kSyncSame;
    Owned text(NewHandle(0)), runs(NewHandle(0));
    if (!text.h || !runs.h) return kSyncNoMemory;
    // The first and last positions of the placeholder's range are left out: a range of 10 to 30 is
    // read as 11 to 29.
    DynamicContent::GetBoxContent(mLastBox, start + 1, end - 1, text.h, 0, runs.h);
    const long size = long(GetHandleSize(text.h));
    // Sizes are compared first, so the byte comparison never runs past the shorter text. For two
    // empty texts it is skipped, as the item may have no content handle to dereference.
    const bool same = size == item->GetTagContentSize() &&
                      (size == 0 || ad::admemory_1027(*text.h, *item->GetTagContent(), int32_t(size)) == 0);
    if (!same && Answer() == 2) {
      // The item keeps its old content and is marked as broken, which its icon then shows.
      item->SetBrokenLink(true);
      mDoc->SetContentLinkIcon(item);
      return kSyncBroken;
    }
    // Both handles leave their guards here, so they aren't freed at the end of the scope. Equal
    // text is passed on as well: this renews the style runs and clears a broken mark, but isn't
    // reported as an update.
    Handle r = runs.release();
    TakeText(item, text.release(), r);
    return same ? kSyncSame : kSyncUpdated;
  } catch (KorlanErr& e) {
    e.GiveErr();
    return kSyncSame;
  }
}

short SyncXMLWorkspaceContent::SyncPicture(XMLItem* item) {
  unsigned char path[256] = {0};
  if (!DynamicContent::GetPictPath(mLastBox, path, 10)) return kSyncNoPicture;
  unsigned char own[256] = {0};
  // The item's path is turned into a length-prefixed string for the comparison. One length byte
  // can hold no more than 255, so longer content is cut there.
  const long n = std::min<long>(item->GetTagContentSize(), 255);
  own[0] = uint8_t(n);
  if (n > 0) std::memcpy(own + 1, *item->GetTagContent(), size_t(n));
  short result = kSyncSame;
  if (ad::adnumstr_1111(path, own) != 0) {
    if (Answer() == 2) {
      item->SetBrokenLink(true);
      result = kSyncBroken;
    } else {
      // The item stores the bare characters without the length byte, hence path[0] bytes copied
      // from path + 1.
      Handle content = NewHandle(path[0]);
      if (!content) return kSyncNoMemory;
      if (path[0]) std::memcpy(*content, path + 1, path[0]);
      item->SetTag(content, 2, nullptr);
      item->SetBrokenLink(false);
      mDoc->SetAbbreviateContent(item);
      result = kSyncUpdated;
    }
  } else {
    item->SetBrokenLink(false);
  }
  // Runs for equal, updated and refused paths alike, since each of them may have changed the
  // broken mark.
  mDoc->SetContentLinkIcon(item);
  return result;
}

// Collects the linked items without children whose project is open and whose box exists. Others
// are skipped and get no placeholder id from this conversion. The item given as the start isn't
// tested itself.
void SyncXMLWorkspaceContent::ScanFiveOXMLWrkSpace(XMLItem* item, std::vector<TaggedDataInfo>& data,
                                                   std::vector<XMLItem*>& items) {
  XRefPool* pool = mDoc ? mDoc->GetXRefPool() : nullptr;
  if (!item || !pool || !pool->GetSelf() || !GlobalXRefPool::thisOne) return;
  for (XMLItem* at = item->GetChildItem(); at; at = NextInSubtree(at, item)) {
    if (at->GetChildItem() || !at->IsContentLinked()) continue;
    XRef* ref = pool->XRefFromIndex(at->GetReferenceIndex());
    XRef* open = ref ? GlobalXRefPool::thisOne->XRefFromVuuid(ref->GetVuuid()) : nullptr;
    if (!open || !open->GetValid()) continue;
    XRefPool* projectPool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(open->GetData());
    // The layout's markers carry the workspace's index in the project's pool, so that number is
    // gathered here and not the item's own reference index.
    const long index = projectPool ? projectPool->IndexFromXRef(*pool->GetSelf()) : -1;
    int32_t layoutRef = 0;
    if (index == -1 || ad::adproject_4726(int32_t(open->GetData()), 0, &layoutRef) != 0) continue;
    const int16_t number = int16_t(ad::addoc_4965(layoutRef));
    // The box is looked up by unique id in the layout just made current, so the switch has to come
    // first.
    ad::adgetsetdoc_815(number);
    const long box = adfinduniqueid(at->GetReferenceBoxUniqueID());
    if (!box) continue;
    data.push_back({number, long(at->GetID()), index, box});
    items.push_back(at);
  }
}

void SyncXMLWorkspaceContent::EnumerateBoxIDs(const std::vector<TaggedDataInfo>& data,
                                              std::vector<TagBoxStruct>& boxes) {
  for (const TaggedDataInfo& d : data) {
    // Several items can link into one box, which must be converted in a single pass. Records for
    // boxes A, B, A give A with count 2 and B with count 1; the count later tells how many links
    // to expect.
    auto same = std::find_if(boxes.begin(), boxes.end(), [&](const TagBoxStruct& b) { return b.box == d.box; });
    if (same != boxes.end())
      ++same->count;
    else
      boxes.push_back({d.layout, d.box, d.xrefIndex, 1});
  }
}

void SyncXMLWorkspaceContent::CreatePlaceHoldersForFiveODoc(const short& layout, const long& box, long xrefIndex,
                                                            long& markersLeft) {
  // Covers the whole conversion of the box, so marker removal and placeholder creation both run
  // without change reactions or host undo.
  OwnEdit edit;
  ad::addoc_508(layout);
  ad::adbox_218(int32_t(box));
  if (ad::adinfo_957(int32_t(box)) & 0xFF)
    ConvertText(box, xrefIndex, markersLeft);
  else if (ad::adinfo_961(int32_t(box), 0))
    ConvertPicture(layout, box, xrefIndex);
}

// One pass forward with a stack of open begin markers. An end marker that matches the top closes a
// link, inner ones before outer ones. Each closed link loses its markers, gets a placeholder
// around its content and lowers markersLeft.
void SyncXMLWorkspaceContent::ConvertText(long box, long xrefIndex, long& markersLeft) {
  Handle story = nullptr;
  if (ad::adgetsettext_849(int32_t(box), &story, nullptr, nullptr, nullptr) != 0 || !story) return;
  auto length = [&] { return int32_t(GetHandleSize(story)); };
  // The next marker of the owner from `from` on: its offset, or -1.
  auto next = [&](int32_t from, uint32_t owner) {
    int32_t at = from;
    uint32_t found = 0;
    // A start at or behind the end of the text gives -1 without asking the host. The length is
    // taken afresh each time because removals change it.
    if (from >= length() || !ad::adhidden_928(story, &at, 1, owner, &found, length())) return -1;
    return at;
  };
  auto info = [&](int32_t at) {
    uint8_t bytes[DCInfo::kSize] = {};
    ad::adhidden_924(story, at + 1, DCInfo::kSize, bytes);
    return DCInfo::Read(bytes);
  };
  auto remove = [&](int32_t at, int32_t n) { fedelchars(int32_t(box), at, at + n); };
  const int32_t kMarker = int32_t(kLegacyMarkerLength);
  std::vector<TagInfo> open;
  int32_t at = 0;
  // Ends once the expected number of links is converted, or earlier if the text runs out of
  // markers.
  while (markersLeft > 0) {
    at = next(at, HIDDENID_XML);
    if (at < 0) break;
    const DCInfo marker = info(at);
    // Markers with another index belong to other workspaces; they are stepped over whole and stay
    // in the text.
    if (marker.xrefIndex != xrefIndex) {
      at += kMarker;
    } else if (marker.begin) {
      open.push_back({at, marker.xmlID});
      at += kMarker;
    } else if (std::none_of(open.begin(), open.end(), [&](const TagInfo& t) { return t.xmlID == marker.xmlID; })) {
      // The offset stays put, since the following text has moved up to it.
      remove(at, kMarker);  // an end marker no open link matches goes alone
    } else if (open.back().xmlID == marker.xmlID) {
      const int32_t begin = int32_t(open.back().offset);
      open.pop_back();
      remove(begin, kMarker);
      // Removing the begin marker has moved the end marker left by one marker length. If markers
      // were 20 long, with the begin at 100 and the end at 150, the content 120 to 150 now lies at
      // 100 to 130, so end is 130.
      const int32_t end = at - kMarker;
      remove(end, kMarker);
      // The first PLUGINID_XML character from the end of the content onwards is removed together
      // with the pair.
      if (const int32_t own = next(end, PLUGINID_XML); own >= 0) remove(own, 1);
      DCInfo link;
      link.xrefIndex = int32_t(xrefIndex);
      link.xmlID = marker.xmlID;
      const unsigned long id = LinkRange(box, begin, end, link);
      // A failed placeholder is not recorded, so its item keeps the id it had.
      if (id != 0xFFFFFFFFUL) mIDs.push_back({long(marker.xmlID), id});
      --markersLeft;
      at = begin;  // what lies inside is converted; foreign markers are passed again
    } else {
      // Links that cross this one are dropped: their begin markers and
      // their first end markers go.
      while (!open.empty() && open.back().xmlID != marker.xmlID) {
        // For begin A, begin B, end A, link B is on top and is dropped here. A is then on top, and
        // the next turn of the outer loop meets the same end marker again and closes A normally.
        const TagInfo dropped = open.back();
        open.pop_back();
        remove(int32_t(dropped.offset), kMarker);
        // The dropped begin marker lay before the current end marker, which has therefore moved
        // left by one marker length.
        at -= kMarker;
        // The end of the dropped link is sought behind the current marker, because it hasn't been
        // met yet. Only the first match goes; begin markers and other links are passed.
        for (int32_t e = next(at + kMarker, HIDDENID_XML); e >= 0; e = next(e + kMarker, HIDDENID_XML)) {
          const DCInfo later = info(e);
          if (!later.begin && later.xrefIndex == xrefIndex && later.xmlID == dropped.xmlID) {
            remove(e, kMarker);
            break;
          }
        }
      }
    }
  }
  ad::adtext_1936(2);
}

void SyncXMLWorkspaceContent::ConvertPicture(short layout, long box, long xrefIndex) {
  ObjectSlugType where(box, kDynamicContentUpdateBoxSlugID);
  char** raw = nullptr;
  where.GetSlug(&raw);
  if (!raw) return;
  // GetSlug hands over a handle that must be freed here; the guard does so at the end of the
  // function.
  Owned slug(raw);
  const Size n = GetHandleSize(slug.h);
  // Must come before any number is read from the slug, as the count and the pairs are taken as
  // big-endian below.
  SwapOldBoxSlug(*slug.h, (unsigned long)(n));
  const auto* d = reinterpret_cast<const uint8_t*>(*slug.h);
  // A slug too short for the count field yields no pairs, a negative count becomes 0, and a count
  // larger than the data is cut to the pairs actually present.
  const long count = n >= 8 ? std::min<long>(std::max(BE32(d + 4), 0), (n - 8) / 8) : 0;
  for (long i = 0; i < count; ++i) {
    DCInfo link;
    link.xrefIndex = BE32(d + 8 + i * 8);
    link.xmlID = BE32(d + 12 + i * 8);
    unsigned long id = 0xFFFFFFFFUL;
    // A picture's placeholder has the range 0 to 0 and type 1, where text uses type 4. All pairs
    // of the slug concern the same box, so one that finds a placeholder already there is added to
    // it instead of getting its own.
    if (PHInterface::PlaceholderExists(box, 0, 0, 1, &id)) {
      Handle aux = nullptr;
      PHInterface::AuxDataOfPlaceholder(id, CurrentCollection(), &aux);
      const bool named = Names(aux, link.xrefIndex, link.xmlID);
      if (aux) DisposeHandle(aux);
      if (!named) PHInterface::ModifyPlaceholder(id, link);
    } else {
      id = PHInterface::CreatePlaceholder(box, 0, 0, link, 1);
    }
    // Pairs of other workspaces keep their links; only this run's items
    // take ids.
    if (id != 0xFFFFFFFFUL && link.xrefIndex == xrefIndex) mIDs.push_back({long(link.xmlID), id});
  }
  where.SetSlug(nullptr);
  ad::addoc_493(ad::addoc_4677(layout), 3);
}
