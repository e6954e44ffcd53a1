// Word 97-2000 style sheets and font tables, both ways.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "glue/Records/Text.h"

// Import: the file's SttbfFfn, read when first needed.
extern Handle ffn;
// Export: the SttbfFfn being built and its FFN count.
extern Handle hndlfonttable;
extern int16_t numberoffonts;
// The text encoding export font names are compared in.
extern uint8_t gEncoding;

// The host font of Word font index ftc: installed, in the document's font
// list, or entered there as missing with a new negative id.
int16_t wordfontofftc(int16_t ftc);
// The default font: the style sheet's (from the document) or the language's.
int16_t defaultwordfont(bool fromdocument);
// Forgets the Word default font looked up for the host (an import or an
// export starts: the document's font list may have changed).
void forgetdefaultwordfont();
// Enters `name` in the document's font list with the first negative id from
// -2 down that the list does not hold; sets the attributes' font to it.
int16_t addmissingfont8(txtattrib* attributes, const uint8_t* name, Handle list, uint8_t script);

void BuildFontTable();
// The FFN index of a host font, appended when new; 0 when the host cannot name it.
int16_t FindWordFontId(int16_t font);
int32_t writeoutFontTable();
void clearw8fonts();

// Import: one host style record per Word style index (null when none).
extern std::vector<Handle> stylesheetlist;
// Export: the Word index of each host paragraph and character style (-1 not
// yet, -2 being made) and the host numbers + 1 of Normal and Default
// Paragraph Font (0 when the host has none).
extern std::vector<int16_t> xparatowstyle, xchartowstyle;
extern int16_t normalparaid, normalcharid;
// Export: the STSH being built.
extern Handle hndlSTSH;

int16_t getwrdstyles();
int16_t buildwordstyle(int16_t istd);
// The offset of an STD's first UPX.
int32_t EVENEXCEPTIONOFFSET(const uint8_t* std);
void worddefaulttextinfo(txtattrib* attributes, Boolean fromdocument);
void worddefaultparainfo(paraattrib* paragraph);
// The import's first STD and the bytes from it to the sheet's end.
const uint8_t* firstSTD(int32_t* bytes);
void clearw8styles();
// Frees the style lists the last append step handed to the host.
void releaseappendedstyles();
// The style manager's lists handed to an append record as the filter's own
// (kept until the next append or the take-down); memFullErr when they
// cannot be made.
struct adappendrec;
int16_t handappendedstyles(adappendrec* r);

void initializeSTSH();
// Adds the host styles (1-based, 0 none) to the STSH when first used.
void updateSTSH(int16_t charstyle, int16_t parastyle);
int16_t addstdtoSTSH(const uint8_t* std, int32_t bytes);
int32_t writeoutSTSH();
// 0 character, 1 paragraph: the Word index of a host style (1-based); -1 none.
int16_t getindexofstyle(int16_t kind, int16_t host);
