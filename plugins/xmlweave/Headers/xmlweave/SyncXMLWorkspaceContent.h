// One run that brings a workspace's linked items up to date with the
// layout, converting the link markers of the workspace's older format first.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacMemory.h"

class Doc;
class XMLItem;

// The file version of workspaces whose links are older markers, and the
// current one.
inline constexpr long kFiveODocVersion = 0x00010000;
inline constexpr long kDocVersion = 0x00010200;

// A linked item of an older workspace and the box it names.
struct TaggedDataInfo {
  short layout;
  long xmlID;
  long xrefIndex;
  long box;
};
// A box with the number of its links still to convert.
struct TagBoxStruct {
  short layout;
  long box;
  long xrefIndex;
  long count;
};
// An open begin marker.
struct TagInfo {
  long offset;
  long xmlID;
};
struct XmlIDToPhID {
  long xmlID;
  unsigned long phID;
};

class SyncXMLWorkspaceContent {
 public:
  // Item results (bits).
  enum : short {
    kSyncSame = 0,
    kSyncUpdated = 1,
    kSyncBroken = 2,
    kSyncNotLinked = 4,
    kSyncNoBox = 8,
    kSyncNoPicture = 16,
    kSyncNoMemory = 32
  };

  // With updateWithoutAsking set, differing items take the layout's content
  // without a question.
  explicit SyncXMLWorkspaceContent(uint8_t updateWithoutAsking);
  ~SyncXMLWorkspaceContent();
  SyncXMLWorkspaceContent(const SyncXMLWorkspaceContent&) = delete;
  SyncXMLWorkspaceContent& operator=(const SyncXMLWorkspaceContent&) = delete;

  // Whether any item was updated.
  bool SyncContent(Doc* workspace);
  bool SyncXMLTreeContent(XMLItem* item);
  short SyncXMLItemContent(XMLItem* item);

  void ScanFiveOXMLWrkSpace(XMLItem* item, std::vector<TaggedDataInfo>& data, std::vector<XMLItem*>& items);
  void EnumerateBoxIDs(const std::vector<TaggedDataInfo>& data, std::vector<TagBoxStruct>& boxes);
  void CreatePlaceHoldersForFiveODoc(const short& layout, const long& box, long xrefIndex, long& markersLeft);

  const std::vector<XmlIDToPhID>& GetPlaceholderIDs() const { return mIDs; }

 private:
  short SyncText(XMLItem* item);
  short SyncPicture(XMLItem* item);
  // The answer to the mismatch question, asked once per run.
  short Answer();
  void TakeText(XMLItem* item, Handle text, Handle runs);
  void ConvertText(long box, long xrefIndex, long& markersLeft);
  void ConvertPicture(short layout, long box, long xrefIndex);

  std::vector<XmlIDToPhID> mIDs;
  Doc* mDoc = nullptr;
  long mLastRefIndex = -1, mLastXrefIndex = -1, mLastBoxUID = -1, mLastBox = 0;
  unsigned long mLastPhID = 0xFFFFFFFFUL;
  short mLastLayout = -1;
  short mAnswer;
};
