// The reader's state and byte-level steps, shared by the reader, the tag
// decoder, the definitions and the hidden-data steps of the tagged import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tagfilter/TagFilter.h"

// What the filter and the owner of plug-in data exchange (code tagdatacode):
// a piece of the payload (count > 0), or, asked with count 0, a piece the
// owner hands back (none: count 0 or no bytes).
struct tagdatarec {
  ADCallbackHeader header;
  int32_t textend;
  int32_t count;
  uint8_t custom;  // set by the owner: the bytes are custom information
  uint8_t* bytes;
};

namespace tagimport {

// File and buffer.
extern int16_t fref;
extern int32_t tag_filesize;
extern uint8_t* tag_buffer;
extern int32_t tag_buffersize;
extern int32_t tag_ptr, tag_count;  // tag_count: bytes from the current one to the end of the data
extern int16_t fserr;

// Record building.
extern int32_t index;
extern uint8_t lstchr;
extern bool ignorethisline, textinline, newparagraph, firstline, stopread, hiddenflag, pseudochars, nobreakchar;
extern bool started;

// Current values and records.
extern tabspec currtabs;
extern parastylerec theparastyle;
extern txtstylerec thetextstyle;
struct fixnext {
  int16_t number;
  unsigned char name[256];
};
extern std::vector<fixnext> fixnexthndl;
extern std::vector<int32_t> indexposhndl;
extern int16_t stylsdef;
extern uint32_t filevers;
extern bool warningshown;
extern uint8_t doclanguage;
extern unsigned char colorstrs[5][64];  // C, M, Y, K, W
extern Handle charsethndl;
extern bool pluginmissing;
extern std::vector<parastylerec> pstylehndl;  // append lists
extern std::vector<txtstylerec> cstylehndl;
extern int16_t h_csum;
extern int32_t h_selstart;

inline uint8_t cur() { return tag_count > 0 ? tag_buffer[tag_ptr] : 0; }
inline bool isquote(uint8_t b) { return b == '"' || b == 0x93 || b == 0x94; }

int16_t skipbytes(int32_t n, int32_t* left);
// Consumes the current byte: false at the end of the file or on an error.
inline bool adv(int32_t n = 1) { return skipbytes(n, &tag_count) == 0; }
// The byte i places after the current one in the loaded block, -1 beyond it.
int peek(int32_t i);
int32_t readTaggedfile(int16_t fileref, int32_t bytes);
int16_t flread(int16_t fileref, int32_t* count, void* buffer);
// Fills the buffer with the next block (through the UTF-16 step): the bytes
// now current, 0 at the end of the file, -1 on an error.
int32_t nextblock(txtattrib* attr);

int16_t getname(unsigned char* out, int16_t limit);
int16_t getstylename(unsigned char* out);  // up to ':' or '=' (left current)
int16_t getcharname(unsigned char* out);   // up to '>' (left current)
int16_t buf2fixed(int16_t width, Fixed* value);
void getascii(uint8_t* byte);
int16_t usestylevalue();
int16_t getfontid();
uint8_t gethyphlang();
void setfontinlocal(const unsigned char* name, int16_t font);
bool getfontfromlocal(const unsigned char* name, int16_t* font);
inline int16_t whole(Fixed v) { return int16_t(v / 65536); }  // toward zero

// The decoder.
int16_t decodetags(adreadrec* rec, bool* textflag, bool definitionmode);
int16_t decoderules(paraattrib* target, const paraattrib* style);
void putbyte(adreadrec* rec, uint8_t b, bool* textflag);
void corruptwarning();
// Shows a two-button question (item of the filter's list): true goes on.
bool askquestion(int16_t item, uint8_t show, uint8_t answer);

// Definitions.
int16_t defstyle(unsigned char* name, int16_t kind, adreadrec* rec);
int16_t styleundefined(const unsigned char* name, bool ispara, int16_t* number);
void updateparastyles();
int16_t CreateColor(const unsigned char* name);
int16_t CreateMultiInkColor(const unsigned char* name);
int16_t GetColorClassID(const unsigned char* modelname, OSType* classid);
bool GetColorComp(uint16_t components[6]);
int16_t definehandj(const unsigned char* name);
extern bool parastyle, textstyle;

// Hidden data, index marks, plug-in data.
int16_t decodeindex(adreadrec* rec);
int16_t gethidden(adreadrec* rec, bool* textflag);
int16_t starthidden(adreadrec* rec);
int16_t pluginpayload(adreadrec* rec);

// Style helpers over the host's 1-based numbers.
bool fetchpara(int16_t id, parastylerec* out);  // out's tabs handle the caller's
bool fetchchar(int16_t id, txtstylerec* out);
void releasetabs(tabspec& t);
Handle copytabs(const tabspec& t);
void copynormalpara(parastylerec* out);  // defaultparastyle with its own tab copy
// The Normal records of the filter's 'STYP' 1 and 'STYT' 1 (big-endian).
void decodeparastyle(const uint8_t* p, parastylerec& r);
void decodetextstyle(const uint8_t* p, txtstylerec& r);

}  // namespace tagimport
