// The RTF reader: the byte source, the tokenizer over the keyword table,
// the item queue, the control-word dispatcher with its group contexts, the
// font, colour and style tables and the text destinations. One import runs
// at a time; its state is module-level and lives from the start step to the
// end step. Tests reach the pieces through this header.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"
#include "glue/Records/Color.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Text.h"

// ---- The shell's state and routines the reader uses ----
extern int16_t language;
extern int32_t mybasecbcode;
extern int16_t errMissingFont, errBadSymbol, errPicturesNotSupported, errDamaged;
// The damaged-file message's number (registered when first asked; -1 when it
// cannot be).
int16_t damagedrtf();
extern ADWord ADGetPreferredFontForScript, ADWideCharToMultiLingualUChar, ADGetFontNumByPSName;

// Item `item` of list 20100 + language (GETRTFS) or of 21000.
unsigned char* GETRTFS(unsigned char* buffer, int16_t item);
unsigned char* GETFONTTAGNAME(unsigned char* buffer, int16_t item);
Fixed MKPTS(int32_t twips);
int32_t LABS(int32_t n);
void RGB2VRGB(rgbrec* colour);

// ---- Tokens (codes the tokenizer itself produces) ----
enum : int16_t {
  kEnd = 0,
  kPar = 158,
  kGroupOpen = 287,
  kGroupClose = 289,
  kText = 308,
  kNumber = 309,
  kUnknown = -1,
  kBin = 15,
  kCell = 37,
  kRow = 217,
  kNestCell = 316,
  kNestRow = 317,
  kTs = 318,
  kNoSuperSub = 319,
};

struct element {
  element* next;
  int16_t length;
  char* name;
  int16_t code;
};

struct Token {
  int16_t code = 0;
  element* elem = nullptr;
  int32_t value = 0;
  Handle text = nullptr;  // a text run's bytes, zero-terminated (the tokenizer's)
};

// ---- Byte source ----
extern uint8_t* Lne;
extern uint8_t* charend;
int16_t source_init(uint8_t sentinel, int16_t maxline, int16_t bufsize);
int16_t source_refill(uint8_t* at);
int16_t source_finl();
int32_t source_file_read(int16_t ref, void* buffer, uint32_t count);

// ---- Keyword table and tokenizer ----
extern element** ptable;
extern Token oldT;
extern int16_t Charset;  // 0 ANSI, 1 Mac, 2 PC, 3 PCA
enum : int16_t { kAnsi = 0, kMac = 1, kPc = 2, kPca = 3 };
int16_t hash(const char* name, int16_t length);
element* find_element(element* chain, const char* name, int16_t length);
int16_t give_symbol(const char* name, int16_t length, Token* t);
int16_t symbol_init();
int16_t symbol_finl();
int16_t scanner_init();
int16_t scanner_finl();
int16_t get_token(Token* t);
int16_t convert_string(const uint8_t* bytes, int16_t length, Token* t);
int16_t shextobin(uint8_t* out, const char* hex);
bool ISALPHA(uint8_t c);
void prepsymtab(Handle table);
// The text of a text token and its length.
const char* TokenText(const Token& t);
int32_t TokenLength(const Token& t);
// Fallback characters still to skip after a Unicode escape.
extern int32_t ucskip;
// Raw braces read so far less those closed (the nesting of the source).
extern int32_t bracedepth;
// Skips the rest of the group opened at nesting `depth` (a pushed-back
// token included): 0, or an error of the source.
int16_t skiprest(int32_t depth);

// ---- Item queue ----
struct CItem {
  union {
    char text[56];
    int16_t styleid;
    txtattrib chars;
    paraattrib para;
    uint8_t raw[92];
  };
  int16_t kind;
  CItem() : raw{}, kind(0) {}
};

class CBuffer {
 public:
  CBuffer();
  ~CBuffer();
  CBuffer(const CBuffer&) = delete;
  CBuffer& operator=(const CBuffer&) = delete;

  bool isinitialized() const { return items != nullptr; }
  int ExpandBuffer();
  int addtext(const char* text);
  int addstyleid(int16_t id);
  int addtextattributes(const txtattrib* a);
  int addparagraphattributes(const paraattrib* a);
  int16_t gettext(char* out, int16_t maximum);
  void* getpicture();
  int getstyleid(int16_t* out);
  int gettextattributes(txtattrib* out);
  int getparagraphattributes(paraattrib* out);
  bool istextnext() const { return front() == 1; }
  bool ispicturenext() const { return front() == 2; }
  bool isstyleidnext() const { return front() == 3; }
  bool istextattributesnext() const { return front() == 4; }
  bool isparagraphattributesnext() const { return front() == 5; }
  bool isempty() const { return front() == 0; }
  bool islastitem() const { return first >= capacity; }
  bool hastextorpicture() const;
  void RemoveFirstItem();
  int32_t getlastofbuffertype(int16_t kind, uint8_t* textafter) const;
  txtattrib* getlasttextattributes(txtattrib* base);
  paraattrib* getlastparagraphattributes(paraattrib* base);
  void changetextattributes(txtattrib* base, int16_t type, int32_t value);
  void changeparagraphattributes(paraattrib* base, int16_t type, int32_t value);

  CItem* items = nullptr;
  int32_t capacity = 8, count = 0, first = 0;

 private:
  int16_t front() const { return items && first < capacity ? items[first].kind : 0; }
  CItem* append(int16_t kind);
};

// ---- Group contexts and dispatch ----
using TokenHandler = int16_t (*)(Token* t);

struct rtfSTATESTUFF {
  TokenHandler handler;
  int32_t deffont;
  uint8_t hidden;
  uint8_t tabkind;
  uint8_t tabalign;
  int16_t tableader;
  char* notelabel;
  char* noteseparator;
  int32_t stylenum;
  int32_t uc;  // fallback characters after a Unicode escape (\uc)
  int32_t rtffont;  // the document's font number in force (-1 none)
};

struct rtfContextRec {
  rtfContextRec* next;
  rtfSTATESTUFF state;
  parastylerec savearea;
};

struct rtfMatchRecStruct {
  int32_t value;
  int16_t key;
  rtfMatchRecStruct* next;
};

struct rtfStyleNode {
  Handle style;
  uint8_t done;
  uint8_t created;
  int16_t hostid;
  int16_t rtfnum;
  rtfStyleNode* next;
};

struct rtfMissingFontRec {
  int16_t number;
  uint8_t used;
  unsigned char name[256];
  rtfMissingFontRec* next;
};

struct rtfStyleEntry {
  int32_t style;
  rtfStyleEntry* next;
};

// ---- Import state ----
extern adreadrec* s_cbparam;
extern CBuffer* outputbuffer;
extern rtfContextRec* pSave;
extern rtfMatchRecStruct* pFRec;
extern rtfMatchRecStruct* pCRec;
extern rtfMatchRecStruct* pSNRec;
extern rtfStyleNode* pSPRec;
extern rtfStyleEntry* pSPtRec;
extern rtfMissingFontRec* pMFRec;
extern Handle tabs;
extern bool wantstyles;
extern int32_t Fntnum, Annonum;
extern bool addedclosingparagraph;
extern bool picturesshown;
extern int32_t groupdepth;
// A cell has ended and the next one's separator is not queued yet.
extern bool pendingcell;

int16_t dotext(Token* t);
int16_t chformat(Token* t);
int16_t chnull(Token* t);
int16_t plaingrp();
int16_t dogroup();
int16_t nullgrp();
int16_t savecontext();
int16_t restorecontext();
int16_t setdefaultparafmt();
void setdefaultcharfmt();
void setparaattribs(paraattrib* p);
int16_t registerstylebeg();
int16_t registerstylechange(int32_t n);
int16_t addmatchrec(rtfMatchRecStruct** list, int16_t key, int32_t value);
int32_t matchxnum(rtfMatchRecStruct* list, int32_t key);
int16_t delmatchrecs(rtfMatchRecStruct** list);
int16_t rtfputchars(const char* text);
int16_t rtfputchar(uint8_t c);
txtattrib* curchars();
paraattrib* curpara();
void changechars(int16_t type, int32_t value);
void changepara(int16_t type, int32_t value);
// Reads the next token as a required number: 0 with *n, else -1.
int16_t requirenumber(int32_t* n);

// ---- Tables ----
int16_t fontgrp();
int16_t fontdest(Token* t);
int16_t addunknownfont(int16_t number, const unsigned char* name);
int16_t noteunknownfontusage(int16_t number);
int16_t delunknownfontrecs();
int16_t colorgrp();
int16_t mapcolor(rgbrec c, int16_t index);
int16_t stylesheetgrp();
int16_t styledest();
int16_t dostyles();
int16_t delstyleinfo();

// ---- Destinations ----
int16_t makeblocknote(int16_t label, int16_t separator);
int16_t cleanupblocknote(int16_t separator);
int16_t annotationgrp();
int16_t annotationfilter(Token* t);
int16_t annotationiddest();
int16_t headergrp();
int16_t footergrp();
int16_t footnotegrp();
int16_t bkmkstartgrp();
int16_t bkmkendgrp();
int16_t infogrp();
int16_t timedest();
int16_t fieldgrp();
int16_t fielddest();
int16_t xegrp();
int16_t xedest();
int16_t tcgrp();
int16_t nextfiledest();
int16_t templatedest();
int16_t getrtffilename();
int16_t pictgrp();

// ---- Code pages ----
// The document's code page (\ansicpg, else that of its character set);
// 10000 for Mac documents, whose bytes are the host's own.
extern int32_t docCodepage;
// The code page of an RTF font's \fcharset (or \cpg): 0 none given, 2 the
// symbol set (its bytes are kept), 10000 Mac, else a Windows code page.
void setfontcodepage(int32_t rtffont, int32_t codepage);
int32_t charsetcodepage(int32_t charset);
// The code page of the bytes in the current font.
int32_t currentcodepage();
// A character in the host's text: its bytes (0 to 4) and the script of the
// font it needs (-1: any font takes it).
struct HostChar {
  uint8_t n = 0;
  uint8_t b[4] = {};
  int16_t script = -1;
};
// The host's bytes for one UTF-16 value (the replacement "?" when no script
// has it); conversions are kept for the rest of the import.
HostChar hostchar(uint32_t unit);
// As hostchar, keeping a character that the font's script `script` has in
// that script.
HostChar hostcharin(uint32_t unit, int16_t script);
// The bytes of a UTF-16 value in the table `id` (a code page, or 31000 +
// script): false when it has none.
bool unitbytes(int32_t id, uint16_t unit, uint8_t* out, int32_t* n);
// One document byte in code page `cp`: 0 when it is the lead byte of a
// two-byte character (kept until its trail byte), else 1 with *c set.
int16_t docbyte(int32_t cp, uint8_t b, HostChar* c);
// Forgets a lead byte whose trail byte did not come.
void droplead();
bool leadwaiting();
void codepages_init();
void codepages_finl();
// The UTF-16 value of a byte of a host script (31000 + script table); for
// the export. False when the table is missing or the byte has none.
bool scriptunits(int16_t script, const uint8_t* bytes, int32_t n, int32_t* used, uint16_t* unit);
// Queues one document byte that a control symbol gave (\{, \}, \\), which may
// be a trail byte.
int16_t rtfputdocbyte(uint8_t b);
// The script of the current character attributes' font (Roman without an
// import), and a change of the font to one of another script.
int16_t currentscript();
void selectfontforscript(int16_t script);
// Queues a host character, in a font of its script.
int16_t rtfputhostchar(const HostChar& c);

// ---- Driver ----
int16_t RtfInitTextRead(adreadrec* r);
int16_t RtfReadStuff(adreadrec* r);
int16_t RtfDeInitTextRead();
int16_t fileisRTF(int16_t ref, uint8_t* answer);
int16_t GetFontForScript(uint8_t script, int32_t font);
int16_t ConvertWinLangToMacLang(int16_t lang);
int16_t listmissingfonts();
// The byte of Mac Roman a document byte of 0x80 and above stands for
// (documents that are not Mac; the 'CONV' table of the character set).
uint8_t tomacroman(uint8_t b);
// Sets Charset and loads its table.
void setcharset(int16_t charset);

// ---- Writer (the RTF export, Writer/Writer.cpp) ----
int32_t RTFInitTextWrite(adwriterec* r);
int32_t RTFWriteStuff(adwriterec* r);
int32_t RTFDeInitTextWrite(adwriterec* r);

// Source internals the driver uses.
extern int16_t fd;
bool source_atend();
