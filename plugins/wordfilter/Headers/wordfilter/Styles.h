// Word 97-2000 style sheets and font tables, both ways.
#pragma once

#include <cstdint>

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
// Enters `name` in the document's font list with the first negative id from
// -2 down that the list does not hold; sets the attributes' font to it.
int16_t addmissingfont8(txtattrib* attributes, const uint8_t* name, Handle list, uint8_t script);

void BuildFontTable();
// The FFN index of a host font, appended when new; 0 when the host cannot name it.
int16_t FindWordFontId(int16_t font);
int32_t writeoutFontTable();
void clearw8fonts();
