// Link records kept with placeholders, and the calls into the placeholder
// plug-in that keeps them.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacMemory.h"

// One linked item: 10 bytes big-endian in auxiliary data and older markers.
struct DCInfo {
  int32_t xrefIndex = 0;  // the workspace's index in the project's pool
  int32_t xmlID = 0;
  uint8_t begin = 0;  // nonzero in an older begin marker
  uint8_t spare = 0;
  static constexpr int kSize = 10;
  void Write(uint8_t* out) const;
  static DCInfo Read(const uint8_t* in);
};

// The scope of a find-contained request.
enum PlaceholderScope : int32_t { kScopeBox = 1, kScopeLayout = 3, kScopeProject = 4 };

class PHInterface {
 public:
  struct PHPosInfoRec {
    unsigned long id;
    long start, end;
  };
  using PosVector = std::vector<PHPosInfoRec>;

  static unsigned long CreatePlaceholder(long box, long start, long end, DCInfo info, short type);
  static bool PlaceholderExists(long box, long start, long end, short type, unsigned long* id);
  static int32_t ModifyPlaceholder(unsigned long id, Handle auxData, int32_t collection);
  static int32_t ModifyPlaceholder(unsigned long id, DCInfo info);
  static int32_t DeletePlaceholder(unsigned long id, short type, int32_t collection);
  // ids may be null (count only); a returned block is the caller's.
  static int32_t FindPHContained(uint32_t owner, long object, uint8_t* found, int32_t* count, Ptr* ids,
                                 PlaceholderScope scope);
  static int32_t FindPHContained(uint32_t owner, int32_t layoutRef, uint8_t* found, int32_t* count, Ptr* ids);
  static int32_t GetStoryPHCollection(Handle story, int32_t* collection);
  // The vector is made only when placeholders are found; the caller deletes it.
  static int32_t FindPHInRunAndGetPHPosInfo(Handle story, long start, long end, PosVector** info);
  static int32_t GetXrefIndexAndxmlID(Handle auxData, long index, long* xrefIndex, long* xmlID);

  // Slots of the plug-in's groups this plug-in also calls elsewhere.
  static int32_t BoxOfPlaceholder(unsigned long id, int32_t collection, int32_t* box);
  static int32_t TypeOfPlaceholder(unsigned long id, int32_t collection, int16_t* type);
  static int32_t AuxDataOfPlaceholder(unsigned long id, int32_t collection, Handle* auxData);
  static int32_t ProjectCollection(int32_t project);
  static int32_t BoxCollection(int32_t hostRef);
  static int32_t StoryCollection(Handle story);
  static int32_t RangeOfPlaceholder(unsigned long id, int32_t collection, long* start, long* end);
  static int32_t PlaceholderAt(Handle story, long offset, uint8_t* found, unsigned long* id);
  static int32_t NextPlaceholder(unsigned long id, int32_t collection, unsigned long* next);
};
