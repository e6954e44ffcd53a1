// The styled text-edit engine: plain functions with `ve` names over fields
// kept in relocatable records. Every function takes the field's handle; a
// null handle means the current field. Horizontal positions are 16.16 Fixed
// while measuring and are rounded by adding 0x8000 and shifting right by 16.
#pragma once

#include <cstdint>
#include <cstddef>

#include "carbonlite/Controls.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"

// Engine flags.
enum : uint32_t {
  VEFLAG_TABINSERTS = 0x1,
  VEFLAG_NOCOPY = 0x2,
  VEFLAG_SINGLELINE = 0x4,
  VEFLAG_STYLED = 0x10,
  VEFLAG_PASSWORD = 0x20,
  VEFLAG_NOWRAP = 0x40,
  VEFLAG_LIST = 0x80,
  VEFLAG_EDITABLE = 0x100,
  VEFLAG_TWOBYTE = 0x200,
  VEFLAG_DEFERDRAW = 0x400,
  VEFLAG_LFBREAKS = 0x1000,
  VEFLAG_KEEPSTYLES = 0x2000,
  VEFLAG_VISIBLE = 0x10000,
  VEFLAG_ACTIVE = 0x20000,
  VEFLAG_MODIFIABLE = 0x40000,
  VEFLAG_ENABLED = 0x80000,
  VEFLAG_SHOWRANGE = 0x100000,
  VEFLAG_SHOWCARET = 0x200000,
  VEFLAG_KEEPSELECTION = 0x400000,
  VEFLAG_FRAMED = 0x800000,
  VEFLAG_NOBACK = 0x1000000,
  VEFLAG_WASACTIVE = 0x2000000,
  VEFLAG_FULLWIDTHSEL = 0x4000000,
  VEFLAG_INVISIBLES = 0x8000000,
};

// State bits.
enum : uint32_t { VESTAT_LOCKED = 1, VESTAT_ENABLED = 2, VESTAT_CONTENTMOD = 4, VESTAT_STYLEMOD = 8 };

// XML validation bits.
enum : uint32_t { VEXML_NAME = 1, VEXML_NAMECHAR = 2, VEXML_WHITESPACE = 4, VEXML_SPACE = 8 };

// Face bits beyond QuickDraw's bold, italic and underline.
enum : uint16_t {
  VEFACE_CENTER = 0x80,
  VEFACE_SUPERSCRIPT = 0x100,
  VEFACE_SUBSCRIPT = 0x200,
  VEFACE_VISITED = 0x800,
  VEFACE_RIGHT = 0x1000,
  VEFACE_LEADINGDELTA = 0x2000,
  VEFACE_NOBREAK = 0x4000,
  VEFACE_ATOMIC = 0x8020,
};

// Style flags.
enum : uint32_t { VESF_EDITITEM = 0x10, VESF_OBJECT = 0x20, VESF_PROTECTED = 0x40, VESF_INERT = 0x80000000u };

// Style mask bits: face bits 0xFB87 and style flags 0x70 one for one.
enum : uint32_t {
  VEMASK_FACE = 0xFB87,
  VEMASK_FLAGS = 0x70,
  VEMASK_FONT = 0x10000,
  VEMASK_SIZE = 0x20000,
  VEMASK_COLOR = 0x40000,
  VEMASK_LINK = 0x80000,
  VEMASK_LEADING = 0x400000,
  VEMASK_FIRSTINDENT = 0x800000,
  VEMASK_LEFTINDENT = 0x1000000,
  VEMASK_RIGHTINDENT = 0x2000000,
  VEMASK_NORECALC = 0x40000000,
  VEMASK_ALL = 0x3FFFBF7,
};

// Codes that start an embedded object; code 1 marks a disabled line.
enum : uint8_t {
  VECHAR_DISABLED = 1,
  VECHAR_IMAGE = 14,
  VECHAR_BR = 15,
  VECHAR_HR = 16,
  VECHAR_SWATCH = 17,
  VECHAR_PLUGIN = 18,
  VECHAR_ANCHOR = 19,
  VECHAR_BULLET = 20,
};

struct VESTYLEREC {  // 20 bytes, compared byte for byte
  int16_t font;      // negative: the owner's default font
  int16_t face;
  uint8_t leading;
  uint8_t size;
  uint8_t red, firstIndent, green, leftIndent, blue, rightIndent;
  int16_t linkId;  // -1 for none
  uint8_t pad[2];
  uint32_t flags;
};
static_assert(sizeof(VESTYLEREC) == 20);

struct VESTYLEENTRY {
  int32_t refs;
  VESTYLEREC style;
};

struct VERUNREC {
  int32_t length;
  int16_t style;
  int16_t pad;
};
static_assert(sizeof(VERUNREC) == 8);

// What a field sends its dialog (message 0x20000004) when a run with
// positive style flags is clicked.
struct StyleClickRec {
  VESTYLEREC style;
  int32_t runStart, runEnd;
  int32_t value;  // the clicked offset, or in list mode the item number - 1
};
static_assert(sizeof(StyleClickRec) == 32);

struct LINEREC {
  int32_t start;
  int32_t baseline;
  int16_t ascent, descent, trailing;
  uint8_t enabled, hardBreak, align, pad;
  int16_t left, right;
};

// Embedded object records (the size field first, in bytes).
#pragma pack(push, 1)
struct imgrec {
  int16_t size;  // 24 or more: two length-prefixed strings may follow
  uint8_t b2, floatMode, b4, b5;
  int16_t width, height, border, hspace, vspace;
  uint8_t picKind, b17;
  int16_t w18;
  uint32_t picture;  // PicHandle or colour icon, stored as 32 bits
};
struct brrec {
  int16_t size;
  uint8_t b2, b3;
};
struct hrrec {
  int16_t size;
  uint8_t b2, b3;
  int16_t thickness, w6;
  uint8_t b8, noShade;
};
struct pluginrec {
  int16_t size;
  int16_t height, width;
};
struct anchorrec {
  int16_t size;
  uint8_t b2;
};
struct bulletrec {
  int16_t size;
  uint8_t kind, b3;
  uint16_t number;
  uint8_t indent, b7;
};
#pragma pack(pop)
static_assert(sizeof(imgrec) == 24 && sizeof(brrec) == 4 && sizeof(hrrec) == 10 && sizeof(pluginrec) == 6 &&
              sizeof(anchorrec) == 3 && sizeof(bulletrec) == 8);

struct VEREC {
  GrafPtr port;
  uint32_t flags;
  int32_t refcon;
  Rect view;
  Rect dest;
  int16_t wrapWidth;
  int16_t tabWidth;
  RGBColor back;
  Fixed blend;
  uint8_t anchorAtEnd;
  uint8_t affinity;
  int16_t goalX;
  int8_t hUnit;
  int8_t vUnit;
  int16_t hScroll;
  int16_t maxHScroll;
  int32_t vScroll;
  int32_t maxVScroll;
  RGBColor linkColor, activeLinkColor, visitedLinkColor;
  int16_t linkFace;
  void* hBar;
  void* vBar;
  int32_t selStart, selEnd;
  Handle text;
  int32_t length;
  Handle runs;
  int32_t runCount;
  Handle lines;
  int32_t lineCount;
  VESTYLEREC curStyle;
  VESTYLEREC defStyle;
  uint32_t contMask;
  uint32_t xmlValidation;
  uint32_t state;
  Rect itemRect;
  void* owner;
};
using VEHandle = VEREC**;

// The host's text style (60 bytes).
struct advestylerec {
  uint8_t bytes[60];
};

// Globals and fields.
OSErr veinit(VESTYLEREC* style);
void vedeinit();
OSErr venew(VEHandle* out, Rect* view, Rect* dest, short wrapWidth, RGBColor* back, long flags, VESTYLEREC* style,
            long refcon);
void vedispose(VEHandle* field);
VEHandle vecurrentfield();
void vesetcurrentfield(VEHandle field);
long vecountfields();
// Frees the shared style list (after the last field has gone).
void vefreestyles();

// The shared style list.
OSErr veaddstyle(VESTYLEREC* style, long* index);
void vedeletestyle(long index);
bool vegetstyle(long index, VESTYLEREC* style);
long venumstyles();
long vestylerefs(long index);
void vegetstyle(VEHandle field, VESTYLEREC* style, long* mask);
void vegetstyleatpos(VEHandle field, long offset, VESTYLEREC* style, long* runStart, long* runEnd);
OSErr vesetstylerange(VEHandle field, VESTYLEREC* style, long mask, long from, long to);
OSErr vesetstyle(VEHandle field, VESTYLEREC* style, long mask);
void vegetstylecolor(VESTYLEREC* style, RGBColor* color);
void vesetstylecolor(VESTYLEREC* style, const RGBColor* color);
void vesethotlinkstyle(VEHandle field, short face, RGBColor* link, RGBColor* active, RGBColor* visited);
uint8_t fixedtouint8(Fixed value);
void advestylerec2vestylerec(const advestylerec* in, VESTYLEREC* out);

// Text store.
uint16_t vecharat(VEHandle field, long offset);
// Units an object starting at offset occupies (1 for an ordinary character).
long veobjectunits(VEHandle field, long offset);
// The bullet's text (a length-byte string) for its kind and number.
void vebulletstring(int kind, unsigned number, uint8_t* out);

// Line layout and measuring.
void vebeginmeasure(VEHandle field, Boolean drawing);
void veendmeasure();
void vesetmetricsforoffset(VEHandle field, long offset);
void vesetupmetrics(VEHandle field, const VESTYLEREC* style);
Fixed vekernamt(uint16_t character);
Fixed vecharwidth(VEHandle field, uint16_t character);
Fixed venewtabpos(VEHandle field, Fixed origin, Fixed x, Boolean previousWasTab);
Boolean canbreakafter(uint16_t character, short script);
Boolean canbreakbefore(uint16_t character, short script);
uint16_t getalternatespace(short script);
Fixed vetwobytewidth(uint16_t character);
OSErr vecalc(VEHandle field, short mode, long from, long to, long* firstLine, long* lastLine);
OSErr verecalc(VEHandle field);
void vefindline(VEHandle field, long offset, short affinity, long* line, long* inLine);
void vegetlineends(VEHandle field, long line, long* start, long* end);
void vegetpos(VEHandle field, long offset, short affinity, Point* pt);
void vegetpossub(VEHandle field, long offset, short affinity, Point* pt, short* top, short* bottom);
void vegetoffset(VEHandle field, Point pt, Boolean beforeReturn, long* offset, short* affinity, Boolean* onText);
// The offset on the line direction lines away at the remembered goal x;
// beeps and changes nothing outside the lines.
void venewlinepos(VEHandle field, long* offset, short* affinity, short direction);
const LINEREC* velines(VEHandle field);
// The cache's entry numbers, most recently used first, and each entry's key.
void vecacheorder(uint8_t order[8], int32_t keys[8]);

// Editing. Kinds of character buffers: 0 one byte per character, 1 a byte
// string (two-byte characters as two bytes), 2 16-bit units.
OSErr veputchars(VEHandle field, const unsigned char* data, long count, long at, short kind, Boolean useDefaultStyle,
                 long* inserted);
long countchars(const unsigned char* data, long count, short kind);
void vedelete(VEHandle field);
OSErr vedeleterange(VEHandle field, long from, long to);
// False when everything in the range is protected.
Boolean vedeleterangeex(VEHandle field, long from, long to);
OSErr vereplacechars(VEHandle field, const unsigned char* data, long count, short kind);
OSErr vesettext(VEHandle field, const unsigned char* data, long count, short kind);
void veclearall(VEHandle field);
void vesetselect(VEHandle field, long from, long to, short affinity);
long veadjustpos(VEHandle field, long offset, short direction);
void vesetwordselect(VEHandle field, long a, long b, short affinity);
void vegetchars(VEHandle field, long from, long to, short kind, unsigned char* buffer, long* count);
struct EventRecord;
void vekey(EventRecord* event, Boolean* handled);
void vebeep();

// The set of fields (of the current port, in list order) and scrolling.
short vegetfieldindex(VEHandle field);
VEHandle vegetfieldbyindex(short index);
void vesetflags(VEHandle field, long flags);
void veclearflags(VEHandle field, long flags);
void vesetscroll(VEHandle field, long h, long v);
void veactivate(GrafPtr port);
void vedeactivate(GrafPtr port);

// Drawing into the field's port. A selection is drawn by inversion, so that
// drawing it twice restores the port.
void vestartdraw(VEHandle field, Boolean useDest);
void veenddraw(VEHandle field);
void fillback(VEHandle field, Rect* r);
void vedrawline(VEHandle field, long line, short baselineY, Rect* band);
void veredraw(VEHandle field, long firstLine, long lastLine);
void veupdate(VEHandle field);
void vedrawselrange(VEHandle field, long from, long to, Boolean fromAffinity, Boolean toAffinity);
void vedrawsel(VEHandle field);
// The caret blink: inverts the current field's caret.
void veidle();
void vescrollby(VEHandle field, long dh, long dv);

// Scroll bars hold 32-bit positions offset by 0x8000 in their 16-bit value,
// positions above 0xFFFF limited to it.
void setcontrolvalue32(ControlRef bar, long value);
void setcontrolmaximum32(ControlRef bar, long maximum);
long getcontrolvalue32(ControlRef bar);
long getcontrolmaximum32(ControlRef bar);
// Moves a control, invalidating its old and new bounds.
void SetControlRect(ControlRef bar, Rect* r);
// Mode bit 1 centres, bit 2 forces scrolling.
void veshowsel(VEHandle field, short mode);
// Home (1), End (4), Page Up (11), Page Down (12) of a field with a
// vertical bar; answers whether the key was handled.
Boolean vescrollkeys(VEHandle field, short key);
// A bar's rectangle, VEDEFAULTBAR for the default place, or null for none;
// a unit below 0 keeps the field's.
inline Rect* const VEDEFAULTBAR = reinterpret_cast<Rect*>(intptr_t(-1));
void vescrollbars(VEHandle field, Rect* hBar, short hUnit, Rect* vBar, short vUnit);
void vehandlescroll(VEHandle field, ControlRef bar, short part, Point pt);
void vescrollaction(ControlRef bar, short part);
void vedrawcontrol(VEHandle field, ControlRef bar, Rect* update);
void veactivatescroll(ControlRef bar, Boolean active);

// Mouse and cursor. vewhichfield's part: 1 text, 2 horizontal bar, 3
// vertical bar (0 and no field when none is hit). veclick's part: 0 no
// field, 1 a field, 2 a double click.
void vewhichfield(EventRecord* event, VEHandle* field, short* part);
void veclick(EventRecord* event, short* part, VEHandle* field);
void vecursor(EventRecord* event, Boolean* inField, short* linkId);

// The clipboard, on the current field.
OSErr vecopy();
OSErr vecut();
OSErr vepaste();

// List mode: items are the lines, numbered from 1 (0: none).
long velistgetitemcount(VEHandle field);
Boolean velistgetitemenable(VEHandle field, long item);
long velistgetselection(VEHandle field);
void velistsetselection(VEHandle field, long item);
// Up and Down for the current list field, or for the port's only list field
// when the current field is no multi-line edit field; scroll keys first.
Boolean velistkey(GrafPtr port, const EventRecord* event);
// Leaves edit-item mode: an item left without characters gets the owner's
// placeholder text, and the field becomes a list field again.
void veresetedititem(VEHandle field);
Boolean veisedititem();
void vegethotlinkrange(VEHandle field, short linkId, long* start, long* end);
OSErr veconvertto2byte(VEHandle field);
// Joins a first byte with the next key event's byte when that is its second
// byte (consuming the event); otherwise '?'.
uint16_t veprocess2byteinput(uint8_t firstByte, short script, short* byteType);
