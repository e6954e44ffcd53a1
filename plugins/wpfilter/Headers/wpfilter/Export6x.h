// The 6.x export's state shared by the prefix, the attribute changes and the
// driver (valid from the start step to the end step).
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/Records/Text.h"

namespace wp6x {
// A font of the document: its number and the place of its use count in
// indexbuf.
struct FontEntry {
  int16_t font;
  uint32_t countat;
};
extern uint8_t* myprefix;       // the file header, 30 bytes
extern uint8_t* indexbuf;       // P + C + F index entries in the file's form
extern FontEntry* myfonts;      // entries 1 to fontcount
extern int32_t fontcount, numpstyle, numtstyle;
extern uint32_t* styleuselist;  // paragraph styles first
extern int32_t exppos;          // the file position of what is written next
}  // namespace wp6x

// Writes the document prefix at the start of the file; leaves the file and
// exppos after it.
OSErr writeprefix(int16_t fileref, const paraattrib* para, const txtattrib* txt);
// Builds the packet of style sheet index (kind 1 paragraph, 0 character) at
// output; its length (0 when the style cannot be fetched).
int32_t writestyle(int16_t index, uint8_t* output, int16_t kind);
// Completes a font descriptor and the font's name (length-prefixed).
void mymetrics(int16_t fontnumber, int16_t size, uint8_t* name, uint8_t* descriptor);
// The font's packet number, counting one use; -1 when not in the document.
int32_t get_pid6x(int16_t fontnumber);
inline int16_t min(int16_t a, int16_t b) { return a < b ? a : b; }
// Adds uses to a style's count (0-based, paragraph styles first).
void countstyleuse(int32_t style, uint16_t uses);
// Releases what writeprefix made.
void releaseprefix();
