// Word 97-2000 property lists (sprms) to the host's character, paragraph
// and tab attributes and back, with the colours and languages they carry.
//
// A grpprl here is a 16-bit little-endian byte count followed by that many
// bytes, the form the run maps and the style sheet's UPXs share.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/Records/Text.h"

// State a property list sets for the reader.
extern Boolean hiddentext;
extern Boolean newcharstyle;
extern int16_t charstyleistd;
extern Boolean charsetdef, charsetchg;
extern Boolean enSpaceMapped, readingSymbolChars;
extern Boolean missingfont;
extern int32_t autonumber_foot, autonumber_end;
extern Boolean hasdropcap;
// The story of the piece being read: 1 footnotes, 2 endnotes, 0 another.
extern uint8_t notestory;

// The import's style sheet, as read (null when none), and its STD count.
extern Ptr STSH;
extern int32_t STSHsize;
extern int16_t numstds;
extern uint16_t cbSTDBaseInFile;

// The document colour of a name (a length-byte string), made with the RGB
// when missing; 1 when none can be made.
int16_t NamedColour(const uint8_t* name, uint16_t r, uint16_t g, uint16_t b, bool fromCv = false);

// Table flags makeparastyle reports.
inline constexpr uint8_t kInTable = 0x01, kTableRowEnd = 0x02;

// Import.
// Applies a character property list. `text` and `count`, when given, are
// the piece the list belongs to (note marks, en spaces and symbol
// characters rewrite it; a note number may lengthen it by up to 16 bytes).
// `language` gets the host language a sprmCRgLid0 names.
int16_t maketextstyle(const uint8_t* grpprl, txtattrib* attributes, uint8_t* text, int32_t* count,
                      int16_t* language);
// Puts the note number a reference mark (text[0] == 2) of character style
// istd stands for in place of the mark: the next footnote number, the next
// endnote number in roman numerals, or a space.
void numbernotemark(int16_t istd, uint8_t* text, int32_t* count);
// Applies a paragraph property list; a list with `hasistd` begins with its
// style index. `tabcount` and `tabs` are the paragraph's tab list (8-byte
// tabentry records), which the list's tab changes edit; `tableflags` gets
// kInTable and kTableRowEnd.
int16_t makeparastyle(const uint8_t* grpprl, paraattrib* paragraph, uint16_t* tabcount, Handle* tabs,
                      Boolean hasistd, uint8_t* tableflags);
// The size (16.16 points) a character property list gives, 0 when none.
void changesizesprms(Fixed* size, const uint8_t* grpprl);
// The length-prefixed name of a colour Word has a name for; false when it has none.
Boolean IsWordNamedColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t* name);
// Lower-case roman numerals, length-prefixed.
void makeendnotestring(int32_t number, uint8_t* string);
// Makes the host application's resource file current; answers the one that was.
int16_t usefolianresfnum(int32_t zero, int32_t colour);
int16_t convertLangFromMS(int16_t lid);
// The built-in number (sti) of style istd in the STDs at `first`, which hold
// `bytes` bytes: -1 for an empty STD, -69 when there is none.
int16_t istd2sti(int16_t istd, const uint8_t* first, int32_t bytes, int16_t stdcount);

// Export.
// The CHPX (its length byte first) of a run against its base; answers its
// length, 0 when the run needs none. `wordistd` is the Word index of the
// run's character style (-1 none); `droplines` multiplies the size.
int32_t makecharexceptions(const txtattrib* run, const txtattrib* base, int16_t wordistd, int16_t language,
                           uint8_t droplines, Boolean textrun, uint8_t* buffer);
// The sprms of a paragraph against its style; with `wordistd` >= 0 the
// style index comes first (an STD's UPX). Answers the bytes written.
int32_t makeparaexceptions(const paraattrib* run, const paraattrib* style, const tabentry* runtabs,
                           int32_t runcount, const tabentry* styletabs, int32_t stylecount, int16_t wordistd,
                           uint8_t* buffer);
// sprmPChgTabsPapx for the run's tabs against the style's; 0 bytes when no tab differs.
int32_t maketabexceptions(const tabentry* runtabs, int32_t runcount, const tabentry* styletabs, int32_t stylecount,
                          uint8_t* buffer);
int16_t convertLangToMS(const int16_t* language);
// The ico of a 16-bit RGB colour without a host name.
uint8_t WordIcoForRGB(uint16_t red, uint16_t green, uint16_t blue);
