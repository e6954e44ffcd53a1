// One box of layout content to tag: its text handle (the host's), the range
// to tag and its character and paragraph run records (owned).
#pragma once

#include <cstdint>
#include <functional>

#include "carbonlite/MacMemory.h"
#include "support/ArrayOfPtrsTo.h"
#include "xmlweave/PHInterface.h"

// A character or paragraph run record of the host: the style reference and
// the run's length in characters.
struct txtrec {
  int32_t style;
  int32_t length;
};
struct pararec {
  int32_t style;
  int32_t length;
};
static_assert(sizeof(txtrec) == 8 && sizeof(pararec) == 8);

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

// The boxes of one drop, in the order they are tagged (owned).
class TagBoxList : public ArrayOfPtrsTo<TagBox> {
 public:
  TagBoxList() : ArrayOfPtrsTo<TagBox>(1) {}
  ~TagBoxList() override = default;
  using ArrayOfPtrsTo<TagBox>::GetFirst;
  using ArrayOfPtrsTo<TagBox>::GetNext;
  // Only the boxes of one content kind (adinfo 960: 3 text, 4 picture).
  TagBox* GetFirst(long boxContent);
  TagBox* GetNext(long boxContent);
  void AddBox(long box, char** text, long start, long end, unsigned long characterRuns, unsigned long paragraphRuns,
              txtrec** characterRecords, pararec** paragraphRecords);
  // The article a drop of an article of the articles palette tags.
  static long articlePos;
};

// A text box with its selection (or its whole text) and copies of its run
// records; any other box by itself.
void AddBox_to_TagBoxList(long box, TagBoxList* list, unsigned char wholeBox);
// The text and picture boxes of a group, its inner groups' too, last member
// first; boxes of one story once; found is set for every box added.
void AddGroup_to_TagBoxList(long group, TagBoxList* list, unsigned char wholeBox, unsigned char* found);

// The runs of one text box's range: segments end at every end of a
// character or a paragraph run; a segment meeting [rangeStart, rangeEnd)
// gives its part inside the range, except a one-character run on a
// placeholder's boundary. progress gets the number of records passed.
struct TagRun {
  long start, end;
  unsigned long characterStyle, paragraphStyle;
  unsigned char startsParagraph, endsParagraph;
};
void SplitTagRuns(const txtrec* characterRecords, unsigned long characterRuns, const pararec* paragraphRecords,
                  unsigned long paragraphRuns, long rangeStart, long rangeEnd, const PHInterface::PosVector* placeholders,
                  const std::function<void(const TagRun&)>& tag, const std::function<void(long passed)>& progress);
