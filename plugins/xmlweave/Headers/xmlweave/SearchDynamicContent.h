// Links of the older format: pairs of hidden begin and end markers around
// linked text, and a box slug of (workspace index, item id) pairs on
// picture boxes; and the located layout side of one link.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "support/U16String.h"
#include "support/VuuId.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Slugs.h"

class Doc;
class XMLItem;

inline constexpr short DCSEARCH_NOTFOUND = 1;
inline constexpr short DCSEARCH_FOUND = 2;
inline constexpr short DCSEARCH_FOUNDMARKER = 4;
inline constexpr short DCSEARCH_OUTOFRANGE = 8;

inline constexpr long kLegacyMarkerLength = 11;  // one character and a DCInfo
#define DCUBOX_SWAPALGNAME "DCUBoxSwap"
#define DCUBOX_SWAPSTR "#L(2L)"
inline constexpr short kDCUBoxSwapVersion = 1;

// The older picture slug (object header, count, pairs) in the big-endian
// form, whatever the byte order it was stored in.
void SwapOldBoxSlug(char* data, unsigned long length);

class SearchDynamicContent {
 public:
  SearchDynamicContent(short layout, long box, long start, long end, uint8_t quiet = 1);
  ~SearchDynamicContent();
  SearchDynamicContent(const SearchDynamicContent&) = delete;
  SearchDynamicContent& operator=(const SearchDynamicContent&) = delete;

  void Init();
  short FindFirst();
  short FindNext();
  short FindByOffset(long offset);
  short FindPictDataByIndex(long index);

  long GetBeginOffset() const { return mBeginOffset; }
  long GetEndOffset() const { return mEndOffset; }
  long GetContentStart() const { return mContentStart; }
  long GetContentEnd() const { return mContentEnd; }
  Doc* GetDoc() const { return mDoc; }
  XMLItem* GetItem() const { return mItem; }
  const DCInfo& GetInfo() const { return mInfo; }
  long GetXrefIndex() const { return mXrefIndex; }
  long GetPairCount() const { return mPairCount; }

 private:
  short Resolve(const DCInfo& info);
  short Search(long offset);
  short ReadPair(long index);

  short mLayout;
  long mBox, mStart, mEnd;
  long mBeginOffset = -1, mEndOffset = -1, mContentStart = -1, mContentEnd = -1;
  Doc* mDoc = nullptr;
  XMLItem* mItem = nullptr;
  Handle mStory = nullptr;
  DCInfo mInfo{};
  long mLastBegin = -1;
  long mXrefIndex = -1;
  Handle mSlugData = nullptr;
  long mPairCount = 0, mNextPair = 0;
  uint8_t mQuiet;
};

// Request bits of a marker: 2 also copies the project's UUID and path, 4
// also locates the older text markers in a text box.
enum MarkerInfo : short { kMarkerPlain = 1, kMarkerProject = 2, kMarkerLegacy = 4 };

class DCMarker {
 public:
  enum Status : short {
    kFound = 0,
    kNotLinked = 1,
    kNoReference = 2,
    kProjectNotOpen = 3,
    kNoBox = 4,
    kNoWorkspaceInProject = 5,
    kNoLegacyMarkers = 6
  };
  // Never throws: the status tells what was missing.
  DCMarker(Doc* workspace, XMLItem* item, short request, uint8_t quiet);
  ~DCMarker();
  DCMarker(const DCMarker&) = delete;
  DCMarker& operator=(const DCMarker&) = delete;
  void Find(Doc* workspace, XMLItem* item, short request);

  long box = 0;
  long boxUID = 0;
  long xrefIndex = -1;
  long xmlID = 0;
  unsigned long phID = 0xFFFFFFFFUL;
  long contentStart = -1, contentEnd = -1;
  long beginOffset = -1, endOffset = -1;
  VuuId* projectID = nullptr;
  U16String* projectPath = nullptr;
  short layout = -1;
  short status = kNotLinked;
  uint8_t quiet = 1;

 private:
  void Reset();
};
