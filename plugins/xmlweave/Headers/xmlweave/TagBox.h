// One box of layout content to tag: its text handle (the host's), the range
// to tag and its character and paragraph run records (owned).
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"

struct txtrec;
struct pararec;

class TagBox {
 public:
  explicit TagBox(long box) : mBox(box) {}
  TagBox(long box, char** text, long start, long end, unsigned long characterRuns, unsigned long paragraphRuns,
         txtrec** characterRecords, pararec** paragraphRecords)
      : mBox(box), mText(text), mStart(start), mEnd(end), mCharacterRuns(characterRuns),
        mParagraphRuns(paragraphRuns), mCharacterRecords(characterRecords), mParagraphRecords(paragraphRecords) {}
  TagBox(const TagBox&) = delete;
  TagBox& operator=(const TagBox&) = delete;
  ~TagBox();

  void GetInfo(long& box, char**& text, long& start, long& end, unsigned long& characterRuns,
               unsigned long& paragraphRuns, txtrec**& characterRecords, pararec**& paragraphRecords) const;
  long GetBoxID() const { return mBox; }
  // Whether the box may be tagged: with the web tools present, only boxes
  // of the form-element kinds 0, 2, 3, 4, 9 and 13.
  unsigned char canTag() const;

 private:
  long mBox;
  char** mText = nullptr;
  long mStart = 0, mEnd = 0;
  unsigned long mCharacterRuns = 0, mParagraphRuns = 0;
  txtrec** mCharacterRecords = nullptr;
  pararec** mParagraphRecords = nullptr;
};
