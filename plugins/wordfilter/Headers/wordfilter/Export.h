// The Word 97-2000 export steps and the writer's state.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Text.h"

// The open runs.
struct currentrec {
  paraattrib paragraph;   // of the last paragraph end
  txtattrib characters;   // of the open character run
  int16_t parastyle, charstyle;  // host numbers, 1-based (0 none)
  int32_t charbytes, parabytes;
  uint8_t droplines;
  int32_t parastart, charstart;  // file positions where they begin
};

// A closed run and its CHPX (length byte first) or PAPX (count byte(s) first).
struct runrec {
  int32_t fcFirst, fcLim;
  int16_t style;  // a paragraph run's Word style index
  int16_t same;   // an earlier run with the same bytes, -1 none
  std::vector<uint8_t> props;
};

extern Boolean firsttime;
extern currentrec current;
extern Boolean newcharrun, newparagraph;
extern uint8_t curExpState;  // 0 8-bit, 1 16-bit, 255 none yet
extern std::vector<runrec> characterruns, paragraphruns;

int32_t processtextrun(adwriterec* r);
void MakeRunExceptions(const adwriterec& r, const uint8_t* text, int32_t n, const txtattrib& chars,
                       const paraattrib& para);
// Answers the characters written (a double-byte character is one).
int32_t writeouttext(const uint8_t* text, int32_t n, const txtattrib& chars);
// Mac Roman bytes in place to the Windows character set ('CONV' 20002).
void ConvertCharsToNonNative(uint8_t* text, int32_t count);
// The host's special characters in place: 7 a line break (11), 11 and 12 a
// paragraph end (13), 15 and 16 a space.
void ProcessSpecialCharacters(uint8_t* text, int32_t count);
// Whether any byte needs a 16-bit piece (128 and above).
bool CheckIfExtended(const uint8_t* text, int32_t count);
int16_t newcharacterrun(int32_t fcFirst, int32_t fcLim, const txtattrib& chars, int16_t charstyle, int16_t parastyle,
                        uint8_t language, uint8_t droplines);
int16_t newparagraphrun(int32_t fcFirst, int32_t fcLim, const paraattrib& para, int16_t parastyle);
int16_t AddRunToHandle(std::vector<runrec>& runs, runrec run);
void getbasetxtattr(int16_t charstyle, int16_t parastyle, const txtattrib& run, txtattrib* base);
int16_t finishtextruns();
void NullTextExport();
// Copies the temporary compound file into the open export file and removes it.
int16_t copyourwordfile(int16_t fileref);
void clearw8outtxt();
