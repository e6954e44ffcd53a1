// The Word 97-2000 import steps and the reader's state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Text.h"

// The host's text buffer holds a piece of at most 256 bytes, which a note
// number may lengthen by up to 16.
inline constexpr int32_t kTextBufferBytes = 256 + 16;

extern int32_t runcounter, runposition;
extern int32_t currentpcdrun, currentpcdrunpos, currentparagraphrun;
extern int32_t textlen;
extern Boolean footenoteflag, hasreturn, nonbreaking;
extern int32_t specialcharpos;
extern uint8_t remaintext[kTextBufferBytes];
extern int32_t remainbytes;
extern Handle savedtabs;
extern int16_t fieldflag, nested;
// A drop cap's letters and lines, and the paragraph run that carries them (-1 none).
extern uint8_t dropcapchars, dropcaplines;
extern int32_t dropcappararun;

// A piece of one script waiting to be handed out.
struct scriptrun8 {
  int32_t start, end;  // its bytes in fieldbufhndl8
  txtattrib attributes;
};
extern Boolean otherfield8;
extern std::vector<scriptrun8> fieldstathndl8;
extern std::vector<uint8_t> fieldbufhndl8;
extern size_t fieldstatorder8;  // the next one to hand out

int16_t getrun(int16_t fileref, int32_t* runindex, adreadrec* r, Boolean* runfinished);
Boolean inpcdrun(int32_t position, int32_t* boundary, int32_t* count);
int32_t getminimumvalue(int32_t a, int32_t b, int32_t c);
// Converts the 16-bit piece in the record's buffer (`bytes` bytes) into host
// text: one script in place (`*out` bytes), several as script pieces.
int16_t BreakRun(adreadrec* r, int32_t bytes, int32_t* out);
// A font of the family of `font` for another script; -1 when none is installed.
int16_t GetFontForScript(int16_t script, int16_t font);
// Rewrites Word's special characters and drops field codes; the new count.
int32_t filterstring(uint8_t* text, int32_t count);
// Windows character set to the host's ('CONV' 20000).
void applyconv(uint8_t* text, int32_t count);
void clearw8text();
