// The PostScript the plug-in adds to an export's print stream: pdfmarks
// and distiller parameters assembled from the vocabulary of string lists
// 20200 (pdfmark) and 20700 (distiller), numbers through the host's
// number-to-text, strings as PostScript literals or UTF-16 hexadecimal.
// Everything goes out through adutility 2028 (bytes), 2029 (a string) and
// 2030 (a string and a line end), so these run only inside print callbacks.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/PageList.h"

inline constexpr int16_t kPdfmarkList = 20200;
inline constexpr int16_t kDistillerList = 20700;

// Decorations of a vocabulary item (several may be set).
enum : int16_t {
  kPsSpaceBefore = 0x0001,  // unless kPsCRBefore
  kPsSpaceAfter = 0x0002,   // unless kPsCRAfter
  kPsCRBefore = 0x0004,
  kPsCRAfter = 0x0008,
  kPsParenBefore = 0x0010,
  kPsParenAfter = 0x0020,
  kPsSlashBefore = 0x0040,  // unless kPsParenBefore
};

// One outline entry; the tree is pre-order: first child, then next sibling.
struct _bookmarkelem {
  _bookmarkelem* child;
  _bookmarkelem* next;
  unsigned char title[32];  // length-prefixed, at most 31 characters
  int32_t count;            // child entries; 0 none
  int16_t page;
  signed char level;
};

void postsendfixed(int32_t v);
// v with precision p, a leading zero dropped, then a space; 0 is "0 ".
void PostSendFixedNumNoCR(int32_t v, int16_t p);
void postsendint(int32_t v);
void postsendrect(int32_t first, int32_t second, int32_t third, int32_t fourth);
// A PostScript string literal of src into the 256-byte dst (length-
// prefixed). An escape that would not fit is left out with all after it,
// so the literal stays whole.
void makepsstr(const unsigned char* src, unsigned char* dst, unsigned char parens);
void postsendparen(const unsigned char* s);
void postsendindstr(int16_t list, int16_t item, int16_t flags);
void postsendpdfmark(int16_t item, int16_t flags);
void postsenddparam(int16_t item, int16_t flags);
// Mac Roman to UTF-16; the length is 0, and the conversion answers 0, for
// text that cannot be converted.
uint32_t GetEquivalentUnicodeLengthForPlatformString(const unsigned char* s);
int16_t GetEquivalentUnicodeForPlatformString(const unsigned char* s, uint32_t n, uint16_t* out);
void PostSendStrAsUnicodeStr(const unsigned char* s);
void ConvertToHexAndPostSend(const unsigned char* data, uint16_t count);
// The view entry of a link or bookmark destination on page sequence
// number `page`, by the document's view mode.
void PostSendLinkDestViewInfo(int16_t page, fixedpoint where);

// `title` is zero-terminated; at most 31 characters are kept. Null when
// the element cannot be had.
_bookmarkelem* createbm(signed char level, const unsigned char* title, int16_t page);
void postsendbm(_bookmarkelem* e, unsigned char open, unsigned char dispose);
void truncatebm(unsigned char* buf, int16_t size);

void postsendresltn(const compimagerec* r, int16_t base);
void postsendencode(const compimagerec* r, int16_t base);
void postsendjpegdict(int16_t item, int16_t quality);
