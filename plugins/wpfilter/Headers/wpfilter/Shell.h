// State the WordPerfect filter's shell shares with its import and export
// drivers, and the small services its interpreters use.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Text.h"

// The shell's state (one instance while the plug-in is loaded).
extern int32_t wpbasecbcode;     // first of the three private import codes
extern int16_t langid;           // 2 and languages without a string list are 0
extern unsigned char* passerror; // 255 bytes: the password message
extern int16_t currpasserrnum;   // the host's number for that message
extern int16_t wpver;            // version word of the last file recognised
extern int16_t fserr;            // last error of the filter; callbacks answer it
extern unsigned char tmpstr[256];

inline constexpr int16_t kWpStrings = 20000;  // + langid
inline constexpr int32_t kWpCantRead = 69;

// True when the open file has a WordPerfect header of a version the filter
// knows; when the signature matched, the version word (0 when unreadable)
// goes to versionout (which may be null).
uint8_t fileiswp(int16_t fileref, int16_t* versionout);

// The filter's string `item` of list 20000 + langid into out.
void WpString(unsigned char* out, int16_t item);

// The host's number for the refusal of a 5.x document (its text is the
// filter's string 42), registered with the host on first use in each
// language; kWpCantRead when the host gives none.
int32_t WpFiveRefusal();

// The import steps (on wpbasecbcode + 0, 1, 2).
int32_t inittextread_callback(adreadrec* r);
int32_t readstuff_callback(adreadrec* r);
int32_t deinittextread_callback(adreadrec* r);

// Helpers of the interpreters.
extern uint8_t sizeattribs;      // bit k: size attribute k is on
extern Fixed savedsize;          // the size before the first size attribute
extern const Fixed scale_lookup[7];
extern Fixed leading, linesize, spacing;  // WordPerfect's line settings
extern uint8_t missingfont;      // a font was added to the host's font list

bool colorisdefd(int16_t red, int16_t green, int16_t blue, int16_t* colour);
int16_t nextavailcolor();
void addmissingfont(int16_t* out, const unsigned char* name, Handle list);
void setunsetsize(uint8_t on, int8_t k, Fixed* size);
void lead_calc(paraattrib* p, const txtattrib* t);
unsigned char* ctopstr(char* s);
int16_t mystrncmp(const char* a, const char* b, int16_t n);
char* mystrncpy(char* d, const char* s, int16_t n);  // d needs n + 1 bytes
int16_t myatoi(const char* s);
void myitoa(char* d, int16_t n);
