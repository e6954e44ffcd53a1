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

// The attribute changes' state.
extern tabspec currtabs;  // the tab list in force in the file, our own copy
extern int16_t dotchar;   // fill of the last filled stop of a tab set; 0 none
extern txtattrib laststyletext;
extern paraattrib laststylepara;
extern Fixed oldleadadj;      // 1/1200 inch, unrounded
extern int16_t lastleadadj;   // 0 none, 1 line height, 2 adjustment
extern uint8_t underlineison;
extern int16_t oldpstyleid, oldtstyleid;  // 1-based, 0 none
// The driver's, used here.
extern uint8_t needret;        // a paragraph end is pending
extern int16_t leftedge;       // the box's left edge in 1/1200 inch
extern txtattrib defaulttxtstyle;
}  // namespace wp6x

// WordPerfect attribute numbers of face bits 0 to 11 (0: none).
extern const uint8_t vfl2wp_attrib[12];

// Whether two records differ in what the export writes.
Boolean txtdiff(const txtattrib* a, const txtattrib* b);
Boolean pardiff(const paraattrib* a, const paraattrib* b);
Boolean tabdiff(const tabspec* a, const tabspec* b);

// Each answers the output position after what it wrote.
uint8_t* doparachanges(const paraattrib* p, const txtattrib* t, uint8_t* out);
uint8_t* dotextchanges(txtattrib* t, uint8_t* out);
uint8_t* dofirstpara(const paraattrib* p, const txtattrib* t, uint8_t* out);
uint8_t* dofirsttext(txtattrib* t, uint8_t* out, int16_t mode);
uint8_t* doparastyle(uint8_t* out, Boolean closeonly);
uint8_t* dotextstyleon(uint8_t* out);
uint8_t* dotextstyleoff(uint8_t* out);

// Single attributes: the bytes written.
int32_t changetabsets6x(const paraattrib* p, uint8_t* out);
int32_t changedotleader6x(uint8_t* out);
int32_t changejust6x(const paraattrib* p, uint8_t* out);
int32_t changeleading6x(const paraattrib* p, uint8_t* out);
int32_t changeorphan6x(const paraattrib* p, uint8_t* out);
int32_t changeparaspc6x(const paraattrib* p, const txtattrib* t, uint8_t* out);
int32_t changefirstindent6x(const paraattrib* p, uint8_t* out);
int32_t changeleftindent6x(const paraattrib* p, uint8_t* out);
int32_t changerightindent6x(const paraattrib* p, uint8_t* out);
int32_t changecolor6x(const txtattrib* t, uint8_t* out);
int32_t changeshade6x(const txtattrib* t, uint8_t* out);
int32_t changekern6x(const txtattrib* t, uint8_t* out);
int32_t changetrack6x(const txtattrib* t, uint8_t* out);
int32_t changefont6x(const txtattrib* t, uint8_t* out);
int32_t changesize6x(const txtattrib* t, uint8_t* out);
// mode 0 what differs from currtext, 1 turns on, 2 turns off what t has.
int32_t changeface6x(txtattrib* t, uint8_t* out, int16_t mode);
int32_t changeundmode6x(uint8_t mode, uint8_t* out);
// Empties the change state at the export's start; releases currtabs.
void resetchanges();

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
