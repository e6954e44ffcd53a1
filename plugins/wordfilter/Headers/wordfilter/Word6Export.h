// The Word 6/95 export: host text into a new compound file's "WordDocument"
// stream (text from offset 768, the FKPs, style sheet, section table, bin
// tables, font table and document properties after it, the FIB last at 0),
// then copied over the destination the host holds open. Every number in the
// stream is little-endian. One export at a time, in plug-in-wide state.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacTypes.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Text.h"

inline constexpr int32_t kTextStart6 = 768;
inline constexpr int32_t kFibExport6 = 682;
inline constexpr int32_t kSedBytes6 = 20;
inline constexpr int32_t kDopBytes6 = 88;
inline constexpr int32_t kCompObjBytes6 = 92;
// Exceptions are built in buffers of this size: with the host's 20 tab stops
// a paragraph's largest exception stays well inside one page.
inline constexpr int32_t kExceptionBuffer6 = 512;
// The tab changes one paragraph's exception carries (deletions, additions).
inline constexpr size_t kMaxTabChanges6 = 50;

extern const uint8_t kCompObj6[kCompObjBytes6];

// A closed run, in text order.
struct runrec6 {
  int32_t fcFirst, fcLim;
  int16_t style;   // character run: its character style - 1; paragraph run: its Word style index
  // Run indexes are 32-bit: a long story has more runs than 16 bits count.
  int32_t shared;  // -1 no exception; else the run whose bytes these are (its own index when it keeps them)
  int32_t copy;    // while pages are filled: the run of the page holding a copy of the shared bytes
  std::vector<uint8_t> bytes;  // own exception bytes (count byte first), empty when none or shared
  int32_t length;              // of the exception, count byte included; 0 none
};

// The open runs between chunks.
struct current6rec {
  paraattrib para;
  txtattrib chars;
  int16_t parastyle, charstyle;
  int32_t charlen, paralen;
  int32_t charstart, parastart;
};

struct binentry6 {
  int32_t fcFirst, fcLim;
  int32_t page;
};

extern current6rec current6;
extern Boolean dodropcap, firsttime6;
extern int32_t numchars6, currfileloc6;
extern std::vector<runrec6> characterruns6, paragraphruns6;
extern std::vector<binentry6> charbintable6, parabintable6;
extern FSSpec export_filename6;
extern unsigned char tmpolefilename6[64];  // the temporary file's name, length-prefixed

// The driver and the file.
int32_t inittextwrite_callback6(adwriterec* r);
int32_t writestuff_callback6(adwriterec* r);
int32_t deinittextwrite_callback6(adwriterec* r);
int16_t createolefile6();
int16_t setdata6(int32_t count, const void* bytes);
int16_t seekfile6(int32_t origin, int32_t position);
int16_t finishtextruns6();
void clearw6outtxt();
int16_t copyourwordfile6();
// Keeps the first error of the export.
void seterror6(int16_t e);
// Writes bytes at currfileloc6 and moves it past them; answers the count,
// 0 after a failure.
int32_t putbytes6(const std::vector<uint8_t>& b);

// Runs and their exceptions.
int32_t processtextrun6(adwriterec* r);
// Whether a host font is Symbol, whose text goes out as it is.
bool exportsymbolfont6(int16_t font);
// The host encoding of a run's text: its script, else its font's.
uint8_t exportencoding6(const txtattrib& attributes);
void putcharsindoc6(int32_t count, const uint8_t* characters);
void ProcessSpecialCharacters6(uint8_t* characters, int32_t count);
int32_t calcdropcaps6(int32_t count, const uint8_t* characters, int32_t available, Boolean* extra);
void getbasetxtattr6(int16_t charstyle, int16_t parastyle, const txtattrib& run, txtattrib* base);
void newcharacterrun6(const txtattrib& run, const txtattrib& base, int32_t fcFirst, int32_t length,
                      int16_t charstyle, int16_t lines);
void newparagraphrun6(const paraattrib& run, const paraattrib& base, const std::vector<tabentry>& basetabs,
                      int32_t fcFirst, int32_t length, int16_t style);
// Word's colour number (1 to 16) of a host colour at a shade.
uint8_t wordcolor6(int16_t color, Fixed shade);
// The sprms into out (count byte first); the whole length, 1 when none.
int32_t makecharexceptions6(const txtattrib& run, const txtattrib& base, int16_t charstyle, int16_t lines,
                            uint8_t* out);
// The sprms into out from byte 1 (from byte 3 after a style index >= 0),
// byte 0 the count after it; the bytes used.
int32_t makeparaexceptions6(const paraattrib& para, const paraattrib& base, const std::vector<tabentry>& tabs,
                            const std::vector<tabentry>& basetabs, int16_t styleindex, uint8_t* out);
// Sprm 15 of the tab changes into out; the bytes written, 0 for none.
int32_t maketabexceptions6(const std::vector<tabentry>& tabs, const std::vector<tabentry>& basetabs, uint8_t* out);
void AddRunToHandle6(std::vector<runrec6>& list, runrec6 run);
// Forgets the exceptions AddRunToHandle6 has seen.
void clearexceptions6();
void NullTextExport6();
// Double-byte (Shift-JIS) characters met in the text: the text then goes out
// in the extended-character form, every character a 16-bit unit (a byte
// alone as itself, a pair as lead * 256 + trail). Widening rewrites the text
// written so far in that form and moves every run's positions with it;
// answers whether it did.
bool widentext6();
// The FKPs of a run list (para: paragraph pages) from the next page on.
void writeoutFKPs6(std::vector<runrec6>& runs, Boolean para);
void addtobintable6(std::vector<binentry6>& table, int32_t fcFirst, int32_t fcLim, int32_t page);
int32_t writeoutBIN6(const std::vector<binentry6>& table);
void freebintable6();
// The tab list of a tab specification number (none for -1 or a failure).
std::vector<tabentry> tablist6(int16_t tabindex);

// The style sheet.
extern std::vector<uint8_t> STSH6;
extern std::vector<int16_t> xchartowstyle6, xparatowstyle6;
extern int16_t normalparaid6, normalcharid6;
void initializeSTSH6();
void addstdtoSTSH6(const uint8_t* slot, int32_t length);
void updateSTSH6(int16_t charstyle, int16_t parastyle);
int16_t getindexofstyle6(int16_t kind, int16_t number);
int32_t writeoutSTSH6();

// The font table, the section table and the document properties.
extern std::vector<uint8_t> fonttable6;
extern Boolean hasfonttable6;
void BuildFontTable6();
// The font's entry, made when missing; a script (>= 0) asks for the entry
// of that script's character set, -1 for the font's own.
int16_t FindWordFontId6(int16_t font, int16_t script = -1);
int32_t writeoutFontTable6();
void clearw6fonts();
int32_t writeoutSED6(int32_t ccpText);
int32_t writeoutdop6();

// Word's default character attributes for the export's Macintosh character
// set, found once an export (clearw6outtxt forgets them).
const txtattrib& exportdefaultchars6();

// An item of the filter's list 21000 + language.
void exportstring6(int16_t item, unsigned char* out);

// Twips of Fixed points, rounded down; a value less than one Fixed unit
// below a twip counts as that twip, so that what the import made of a twips
// value (its division truncates) goes back as it came.
inline int32_t twips6(Fixed v) { return int32_t((int64_t(v) * 20 + 19) >> 16); }
