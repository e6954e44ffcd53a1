// Small helpers over the filled tables: the current document, slugs, the
// text of a text box, master pages, spreads and undo. They keep no state but
// curdocname's buffer, and pass the host's results on unchanged unless noted.
// "The current document" is doc 507 (preset -1) turned into a reference by
// doc 4677.
//
// The one home of helpers that plug-ins share over the host's tables (here or
// in a themed header beside this one, defined in platform/glue/Helpers/): no
// plug-in defines its own. A helper whose host function the revision it is
// built for lacks answers ADERR_FAIL there without calling the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"
#include "glue/ADRecords.h"
#include "glue/Records/Text.h"

struct mach_header;

// The host's picture-box record as far as the helpers and plug-ins read it.
// It holds a handle, so it keeps natural alignment: the handle and the
// master-import flag, which overlap in the host's 32-bit layout, are separate
// fields here.
struct adpictboxrec {
  uint8_t reserved0[16];
  int32_t picture;  // nonzero when the box holds a picture
  uint8_t pictureKind;  // the host's picture kind code
  uint8_t reserved21[7];
  int32_t pictureData;
  uint8_t reserved32[15];
  uint8_t shapeKind;   // 5 to 11: a shape that is no rectangle
  int32_t shapeValue;  // what the shape path (adshape 1671) is made of
  Fixed angle;         // the box's rotation in degrees, counter-clockwise
  Fixed lineWidth;     // a line's width in points (shapes 1 to 4)
  uint8_t reserved60[242];
  uint8_t pictureChanged;  // cleared when a picture's page is corrected
  uint8_t reserved303;
  // The picture data (adpictfilerec); the host's 32-bit layout has it at 304.
  Handle pictureFile;
  uint8_t noMasterImport;  // nonzero: the picture is not imported from a master page
  // The two values the picture's placement transform is made of (admatrix
  // 1021); 348 and 352 in the host's 32-bit layout.
  int32_t placement[2];
};
static_assert(offsetof(adpictboxrec, picture) == 16 && offsetof(adpictboxrec, pictureData) == 28);
static_assert(offsetof(adpictboxrec, shapeKind) == 47 && offsetof(adpictboxrec, shapeValue) == 48 &&
              offsetof(adpictboxrec, angle) == 52 && offsetof(adpictboxrec, lineWidth) == 56 &&
              offsetof(adpictboxrec, pictureChanged) == 302);
// The block of a box's picture data: type and colour model big-endian as the
// host stores them; the page number counted from 1 (PDF pages).
struct adpictfilerec {
  uint8_t fileType[4];
  uint8_t host4;
  uint8_t flags;  // bit 0 cleared when a picture's page is corrected
  uint8_t host6[26];
  uint8_t colorModel[4];
  int16_t pageNumber;
  unsigned char path[256];  // full HFS path, length-prefixed
};
static_assert(offsetof(adpictfilerec, colorModel) == 0x20 && offsetof(adpictfilerec, pageNumber) == 36 &&
              offsetof(adpictfilerec, path) == 38);
static_assert(offsetof(adpictboxrec, noMasterImport) >= offsetof(adpictboxrec, pictureFile) + sizeof(Handle));

int16_t cbid();  // 25, the clipboard document
int32_t CBDocRef();
uint8_t isalib(int16_t docNumber);
int16_t GetDocIDFromBox(int32_t box);
int32_t adfinduniqueid(int32_t uniqueId);
int32_t firstbox(int16_t a, int16_t b);
int16_t adnumsprds();
int32_t curboxsprdorigin();
int32_t setzeroorigin();
Boolean gotomaster(int16_t master);
int32_t adget_showmaster(uint8_t* shown);
int32_t adset_showmaster(Boolean show);
int32_t adget_newflag(uint8_t* neverSaved);
int32_t adget_discarding(uint8_t* discarding);  // ADERR_NOTDONE while discarding
unsigned char* curdocname();  // one buffer, overwritten by every call
Handle setdoc(WindowRef window, int16_t flag);
int32_t gettattribs(int32_t run, txtattrib* attributes, int16_t* styleId);
int32_t getpattribs(int32_t run, paraattrib* attributes, int16_t* styleId);
int32_t fesetsel(int32_t start, int32_t end, int16_t flag);
int32_t feactivate();
int32_t fedelchars(int32_t box, int32_t start, int32_t end);  // 4 when not a text box
// One character into the current text box's story at offset: the host's
// answer, 12 when there is no current text box.
int32_t feputchar(int32_t offset, uint16_t ch);
// A character attribute of the current text box's selection (with an empty
// selection, of the text inserted next; 11 is the run kind): the host's
// answer, or the text-box check's false answer.
int32_t fesetattrib(int16_t attribute, int32_t value);
int32_t getfepstuff(int32_t box, int32_t* count, Handle* runs);
int32_t getfetstuff(int32_t box, int32_t* count, Handle* runs);
int32_t adgetfepstuff(int32_t box, int32_t* count, Handle* runs);  // -50 when not a text box
int32_t adgetfetstuff(int32_t box, int32_t* count, Handle* runs);
Boolean EMPTYPICTBOX(const adpictboxrec* box);
int32_t beginCompoundUndo(int16_t a, int16_t b);
// Marks the current document changed (addoc 493 with 3) so that the host
// offers to save it.
int32_t verydirty();
// The name of a box (0: the current box) into a length-byte buffer; 0 when
// it was read.
int32_t adgetboxname(int32_t box, unsigned char* name);
// Whether the current document is valid (addoc 513), converted.
int32_t adget_validdoc(uint8_t* valid);
// An offset into a handle's current block and back.
Ptr HNDLOFFSET2PTR(Handle h, Size offset);
Size PTR2HNDLOFFSET(Handle h, const void* address);
// Some callers pass a slug id as a third argument; the collection does not
// depend on it.
int32_t GetSlugCollection(int32_t object, int16_t kind, uint32_t slugId = 0);
int32_t ADGetProjectSlug(int32_t project, uint32_t slugId, Handle* data);
int32_t ADSetProjectSlug(int32_t project, Handle data, uint32_t slugId);
int32_t ADGetDocumentSlug(int32_t docRef, uint32_t slugId, Handle* data);

// Facts of the current layout, its print settings, slugs, tabs and hidden
// text (Helpers/ADLayoutHelpers.cpp). "Converted" results pass through
// adutility 4866.
int16_t numpages();  // the page count
// The sequence number of a page name as typed, or the host's error value
// (aderror 635 tells them apart).
int16_t getpageseq(int16_t max, const unsigned char* name);
int32_t adget_curpage(int16_t* page);
// 0; ADERR_NOTDONE when the host answers 5, else ADERR_ERROR.
int32_t adget_docpagewidth(Fixed* width);
int32_t adget_docpagelength(Fixed* height);
int32_t adget_docdoublesided(uint8_t* facing);
// The page record (adpage 1138: its spread, 0, its 0-based place in the
// spread, 0) of a page sequence number, converted.
int32_t adseq2page(int16_t sequence, int32_t flags, int16_t* record);
int32_t getdisppagenum(int16_t page, unsigned char* label);  // the page's display label
// The spread's measurements, mapped as the page's.
int32_t adget_docspreadwidth(Fixed* width);
int32_t adget_docspreadlength(Fixed* height);
// The origin of a page (its adseq2page record) in its spread.
int32_t pagept2sprd(const int16_t* record, Fixed* x, Fixed* y);
int16_t numsprds();  // -1 with no document
int32_t getsprdbox(int16_t spread);  // the spread's box, 0 for none
// The host's 376-byte print settings records: the layout's (none when no
// layout is open) and the application's.
int32_t adget_docpvars(void* vars);
int32_t adget_syspvars(void* vars);
int32_t adget_syspvars_402(void* vars);
// A copy of a slug (the caller's to free) or null; the collection as
// GetSlugCollection picks it. A null handle removes the slug.
Handle getslug(int32_t owner, int16_t kind, uint32_t slugId);
int32_t setslug(int32_t owner, int16_t kind, uint32_t slugId, Handle data);
int32_t sffd_addtabwap(ADWord dialog, int32_t code, ADWord refcon, int32_t a, int32_t b);
int32_t GetPrevVisCharOffset(Handle text, int32_t offset);

// The address of the export named (looked up as "_" + name, bound at once)
// in a loaded image, or null when the name is null or the export is absent.
// The first export found records its module in *module (when given and still
// null): the plug-in unlinks that module when it lets the image go.
void* GetFunctionPointer(const mach_header* image, const char* name, void** module = nullptr);

// Helpers of the typographic extras over text, slugs and spreads
// (Helpers/ADStoryHelpers.cpp).
int32_t GetNextVisCharOffset(Handle text, int32_t offset);  // skips hidden text
int32_t fedrawall();
Boolean hasslug(int32_t object, int16_t kind, uint32_t slugId);
// Recomposes start..end of a text box's story (mode as the host takes it):
// the host's answer, or the text-box check's false answer.
int32_t fesetcalc(int32_t box, int32_t start, int32_t length, int32_t end, int16_t mode);

// Printing and the layout's saving (Helpers/ADLayoutHelpers.cpp).
// True when adprint 4733 reports a PostScript printer (its byte is preset
// to 0xFF, so a host that writes nothing counts as no PostScript printer).
Boolean IsPostScriptPrinter();
// The current document's required-extension records (addoc 498, 499): the
// host's 8-bit result, 0 when it leaves it unchanged.
uint8_t setrequiredexts(uint32_t pluginId, int16_t version, uint8_t flag);
uint8_t delrequiredexts(uint32_t pluginId);
// The current layout's last Save As record (16 bytes, glue/Records/Bleed.h),
// converted.
int32_t adget_doclastsaveas(void* record);
