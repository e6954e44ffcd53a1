// The records of a print job's callbacks (53, 389, 390, 133, 190, 192 to
// 196, 407, 482, 813, 890) and of the print group's printer information.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADRecords.h"
#include "glue/Records/FontDownload.h"

// 389 job start, 390 job end: the job's kind (3 an export's).
struct adprintjobrec {
  ADCallbackHeader header;
  int32_t kind;
};
// 133, the host's abort check: a plug-in stores 1 in the byte to stop.
struct adabortprintrec {
  ADCallbackHeader header;
  uint8_t* abort;
};
#pragma pack(push, 2)
// 190: the comments of the job's header; nonzero `quiet` wants none.
struct adpscommentsrec {
  ADCallbackHeader header;
  uint8_t host8[4];
  uint8_t quiet;
  uint8_t host13[3];
};
// 192 initialization, 193 and 194 document start and end.
struct adpsrec {
  ADCallbackHeader header;
};
// 195 and 196, page start and end: the page's sequence number (low 16 bits).
struct adpspagerec {
  ADCallbackHeader header;
  int32_t page;
};
#pragma pack(pop)
static_assert(offsetof(adprintjobrec, kind) == 8 && offsetof(adabortprintrec, abort) == 8);
static_assert(offsetof(adpscommentsrec, quiet) == 12 && sizeof(adpscommentsrec) == 16);
static_assert(offsetof(adpspagerec, page) == 8 && sizeof(adpspagerec) == 12);

// 890, before a font download (glue/Records/FontDownload.h).
using adfontdownloadrec = adFontDownloadRec;
// 407: a 256-byte buffer for the picture status text (length-prefixed).
struct adpictoktextrec {
  ADCallbackHeader header;
  unsigned char* text;
};
#pragma pack(push, 2)
// 813: the bleed of the four sides (Fixed: top, left, bottom, right as the
// settings keep their edges) and a page value compared for facing pages.
struct adbleedrec {
  ADCallbackHeader header;
  Fixed bleed[4];
  uint8_t host24[2];
  int16_t pageValue;
};
// 482: byte 16 set to 1 clips the page to its rectangle.
struct adcliprec {
  ADCallbackHeader header;
  uint8_t host8[8];
  uint8_t clip;
  uint8_t host17[3];
};
// The private notice base+1 after a print job: its error and the
// temporary file.
struct adpsdonerec {
  ADCallbackHeader header;
  int32_t error;
  FSSpec* file;
};
#pragma pack(pop)
static_assert(offsetof(adpictoktextrec, text) == 8);
static_assert(offsetof(adbleedrec, bleed) == 8 && offsetof(adbleedrec, pageValue) == 26 && sizeof(adbleedrec) == 28);
static_assert(offsetof(adcliprec, clip) == 16 && sizeof(adcliprec) == 20);
static_assert(offsetof(adpsdonerec, file) == 12);

// 53, print start: the image mode the host prints pictures with.
struct adinitprintrec {
  ADCallbackHeader header;
  int16_t imageMode;
  uint8_t host10[2];
};
static_assert(offsetof(adinitprintrec, imageMode) == 8 && sizeof(adinitprintrec) == 12);

// What adprint 1452 tells of the chosen printer description; the caller
// frees the two handles.
struct adprinterinforec {
  uint8_t flags;  // 0x08: the description has its own page options
  uint8_t host1[5];
  int16_t value6;   // copied to the print settings' 16-bit value at 18
  uint8_t host8[8];
  int32_t value16;  // copied to the print settings' 32-bit value at 20
  Handle first;
  Handle second;
};

#pragma pack(push, 2)
// 184 before and 185 after the host draws a stretch of a line's text.
struct adhiddendrawrec {
  ADCallbackHeader header;
  uint8_t host8[2];
  int16_t line;    // in the box's line table
  int32_t box;
  int32_t offset;  // the stretch's start (184) or end (185)
  uint8_t host20[4];
  Fixed h;  // the pen
  Fixed v;
  uint8_t ignore;  // nonzero: not a stretch of the text
  uint8_t host33[3];
};
// 97 while the host draws a box: `stage` 2 once it is drawn.
struct addrawboxrec {
  ADCallbackHeader header;
  int32_t box;
  int32_t stage;
};
#pragma pack(pop)
// 178 for each hidden item of a line being laid out: the owner adds the
// depth its hidden text needs below the line to `extra`; a plug-in that
// does not own the item sets `answer` to 1.
struct adhiddenleadingrec {
  ADCallbackHeader header;
  int16_t answer;
  uint8_t host10[2];
  int32_t box;
  int32_t offset;  // the item's marker
  uint32_t code;   // its hidden-text code
  uint8_t host24[12];
  Fixed extra;
};
// The host's text drawing state (adtext 1951 reads it, 1952 applies it):
// the colour and shade text and rules are drawn in.
struct adtextstaterec {
  int16_t colour;
  uint8_t host2[2];
  Fixed shade;
  uint8_t host8[24];
};
static_assert(offsetof(adhiddendrawrec, line) == 10 && offsetof(adhiddendrawrec, box) == 12);
static_assert(offsetof(adhiddendrawrec, offset) == 16 && offsetof(adhiddendrawrec, h) == 24);
static_assert(offsetof(adhiddendrawrec, ignore) == 32 && sizeof(adhiddendrawrec) == 36);
static_assert(offsetof(addrawboxrec, stage) == 12);
static_assert(offsetof(adhiddenleadingrec, code) == 20 && offsetof(adhiddenleadingrec, extra) == 36);
static_assert(offsetof(adtextstaterec, shade) == 4 && sizeof(adtextstaterec) == 32);

// A link of the hyperlinks plug-in: its kind (3 an anchor of the document,
// 4 a page, any other an address) and its data: the anchor's name or the
// address length-prefixed, the page's sequence number as a 16-bit value.
struct hyperlinkrec {
  uint8_t kind;
  uint8_t plugin1[259];
  unsigned char data[256];
};
static_assert(offsetof(hyperlinkrec, data) == 260 && sizeof(hyperlinkrec) == 516);

// The generic printer description a plug-in supplies (948): six entries,
// each a block starting with its kind, 1 and its size; the ones that hold
// pointers are native structs whose fields the host names.
struct ppdentryhead {
  int16_t kind;
  int16_t one;
  int32_t size;
};
struct ppdrange {
  Fixed minimum, maximum;
  int16_t type, kind;
  int32_t order;
};
static_assert(sizeof(ppdrange) == 16);
// Kind 3: the resolution, with its option list.
struct ppdresolutionentry {
  ppdentryhead head;
  int32_t options;  // the option list the host appends to (PPDVLAOptionAppend)
  uint8_t host12[12];
  char* name;       // a block of its own: the resolution's name
  int16_t word28;
  uint8_t byte30;
  uint8_t host31[49];
  Fixed resolution;
};
// Kind 5: custom page sizes.
struct ppdpagesizeentry {
  ppdentryhead head;
  uint8_t host8[24];
  Fixed maxWidth, maxHeight;
  int32_t zero40[4];
  char* procedure;  // a block of its own: the PostScript that sets the size
  ppdrange ranges[5];
  uint8_t byte140[3];
};
// The host's work entry of an option (PPDEntryInit gives it its buffers).
struct ppdoptionrec {
  uint8_t flags;
  uint8_t host1[3];
  int32_t value4;
  char* texts[3];       // keyword, value and invocation buffers
  int16_t lengths[3];   // each text's length + 1
};
struct adAddGenericPPDRec {
  ADCallbackHeader header;
  uint8_t supplied;  // 1: a description is supplied
  uint8_t host9[3];
  int32_t total;     // the entries' sizes
  Str255 name;
  uint8_t host272[80];
  Str255 name2;
  uint8_t host608[8];
  int32_t words[6];
  uint8_t host640[104];
  Handle entries;  // six entry pointers
};
static_assert(offsetof(adAddGenericPPDRec, supplied) == 8 && offsetof(adAddGenericPPDRec, total) == 12);
static_assert(offsetof(adAddGenericPPDRec, name) == 16 && offsetof(adAddGenericPPDRec, name2) == 352);
static_assert(offsetof(adAddGenericPPDRec, words) == 616 && offsetof(adAddGenericPPDRec, entries) == 744);

// 481: the fonts (0), colours (1) or PostScript (2) of a picture. The
// handle is pointer-sized: the fields after it sit where alignment puts them.
struct addopicprintoprec {
  ADCallbackHeader header;  // result: also written by the handler
  int16_t opcode;
  int32_t box;
  Handle output;      // 0: the font names; 1: the colour numbers
  uint8_t done;       // 1 when the opcode was carried out
  uint8_t valid;      // 1: process is valid (opcode 1)
  int32_t process;    // the page's process colours (opcode 1)
};

// 67: the plate now printed.
struct adsetplaterec {
  ADCallbackHeader header;
  int16_t* plate;  // the host colour number of the plate
};

// 102: an EPS export starts; header.result is written 0.
struct adlauncheepsrec {
  ADCallbackHeader header;
};

// 974.
struct adallowtransparencyrec {
  ADCallbackHeader header;
  uint8_t allowed;  // written 1
  uint8_t host9[3];
};
static_assert(sizeof(adallowtransparencyrec) == 12);

// 869.
struct adimagetransparentrec {
  ADCallbackHeader header;
  OSType filetype;
  uint8_t transparent[2];  // written 0 0 for a picture without transparent parts
  uint8_t host14[2];
};
static_assert(sizeof(adimagetransparentrec) == 16 && offsetof(adimagetransparentrec, transparent) == 12);
