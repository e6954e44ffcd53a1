// The reader's state and byte-level steps, shared by the reader, the tag
// decoder, the definitions and the hidden-data steps of the tagged import.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "glue/ImportAllowance.h"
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

struct fixnext {
  int16_t number;
  unsigned char name[256];
};

struct FontCacheEntry {
  unsigned char name[256];
  int16_t font;
};

// The UTF-16 state of the file being read.
struct Utf16State {
  bool checked = false, isutf16 = false, bigendian = false;
  std::vector<std::pair<int32_t, uint8_t>> runs;  // length, script
  std::string text;
  size_t run = 0, inrun = 0, at = 0;
  bool pending() const { return run < runs.size(); }
};

// Everything one import reads with: the start step makes it, every read
// step and the end step are handed it, and the reader's steps take it.
struct ImportState {
  // How the host asked.
  bool wantstyles = false, appendinfo = false, useiobuffer = false, canceloninit = false;
  bool filereadflag = true;  // the host's default import's flag for the UTF-16 step
  Handle savedtabs = nullptr;

  // Current values handed with each record.
  txtattrib currtext{}, paratext{};
  paraattrib currpara{};
  int16_t curr_parastyleid = 0, curr_textstyleid = 0;
  parastylerec defaultparastyle{};
  txtstylerec defaulttextstyle{};

  // File and buffer.
  int16_t fref = 0;
  int32_t tag_filesize = 0;
  uint8_t* tag_buffer = nullptr;
  int32_t tag_buffersize = 0;
  int32_t tag_ptr = 0, tag_count = 0;  // tag_count: bytes from the current one to the end of the data
  int16_t fserr = 0;
  bool readflag = true;   // the reader's own flag for the UTF-16 step
  bool runbreak = false;  // a block of another script arrived inside a record
  txtattrib blockattr{};
  Utf16State utf;
  // The text handed to the host, against the bytes read; past it the import
  // stops as at corrupt tags.
  ImportAllowance allowance;
  bool overrun = false;

  // Record building.
  int32_t index = 0;
  uint8_t lstchr = 13;
  bool ignorethisline = false, textinline = false, newparagraph = false, firstline = true, stopread = false,
       hiddenflag = false, pseudochars = false, nobreakchar = false;
  bool started = false;

  // Current values and records.
  tabspec currtabs{};
  parastylerec theparastyle{};
  txtstylerec thetextstyle{};
  std::vector<fixnext> fixnexthndl;
  std::vector<int32_t> indexposhndl;
  int16_t stylsdef = 0;
  uint32_t filevers = 0;
  bool warningshown = false;
  uint8_t doclanguage = 0;
  unsigned char colorstrs[5][64] = {};  // C, M, Y, K, W
  Handle charsethndl = nullptr;
  bool pluginmissing = false;
  std::vector<parastylerec> pstylehndl;  // append lists
  std::vector<txtstylerec> cstylehndl;
  std::vector<FontCacheEntry> fontcache;
  bool parastyle = false, textstyle = false;  // a definition line's kind
  int16_t h_csum = 0;
  int32_t h_selstart = 0;
};

// The record of the import that started last (kept after its end step, so
// that what it met can still be asked); null before the first.
const ImportState* lastimport();

inline uint8_t cur(ImportState& st) { return st.tag_count > 0 ? st.tag_buffer[st.tag_ptr] : 0; }
inline bool isquote(uint8_t b) { return b == '"' || b == 0x93 || b == 0x94; }

int16_t skipbytes(ImportState& st, int32_t n, int32_t* left);
// Consumes the current byte: false at the end of the file or on an error.
inline bool adv(ImportState& st, int32_t n = 1) { return skipbytes(st, n, &st.tag_count) == 0; }
// The byte i places after the current one in the loaded block, -1 beyond it.
int peek(ImportState& st, int32_t i);
int32_t readTaggedfile(ImportState& st, int16_t fileref, int32_t bytes);
int16_t flread(ImportState& st, int16_t fileref, int32_t* count, void* buffer);
// Fills the buffer with the next block (through the UTF-16 step): the bytes
// now current, 0 at the end of the file, -1 on an error.
int32_t nextblock(ImportState& st, txtattrib* attr);

int16_t getname(ImportState& st, unsigned char* out, int16_t limit);
int16_t getstylename(ImportState& st, unsigned char* out);  // up to ':' or '=' (left current)
int16_t getcharname(ImportState& st, unsigned char* out);   // up to '>' (left current)
int16_t buf2fixed(ImportState& st, int16_t width, Fixed* value);
void getascii(ImportState& st, uint8_t* byte);
int16_t usestylevalue(ImportState& st);
int16_t getfontid(ImportState& st);
uint8_t gethyphlang(ImportState& st);
void setfontinlocal(ImportState& st, const unsigned char* name, int16_t font);
bool getfontfromlocal(ImportState& st, const unsigned char* name, int16_t* font);
inline int16_t whole(Fixed v) { return int16_t(v / 65536); }  // toward zero

// The decoder.
int16_t decodetags(ImportState& st, adreadrec* rec, bool* textflag, bool definitionmode);
int16_t decoderules(ImportState& st, paraattrib* target, const paraattrib* style);
void putbyte(ImportState& st, adreadrec* rec, uint8_t b, bool* textflag);
void corruptwarning();
// Shows a two-button question (item of the filter's list): true goes on.
bool askquestion(int16_t item, uint8_t show, uint8_t answer);

// Definitions.
int16_t defstyle(ImportState& st, unsigned char* name, int16_t kind, adreadrec* rec);
int16_t styleundefined(ImportState& st, const unsigned char* name, bool ispara, int16_t* number);
void updateparastyles(ImportState& st);
int16_t CreateColor(ImportState& st, const unsigned char* name);
int16_t CreateMultiInkColor(ImportState& st, const unsigned char* name);
int16_t GetColorClassID(const unsigned char* modelname, OSType* classid);
bool GetColorComp(ImportState& st, uint16_t components[6]);
int16_t definehandj(ImportState& st, const unsigned char* name);

// Hidden data, index marks, plug-in data.
int16_t decodeindex(ImportState& st, adreadrec* rec);
int16_t gethidden(ImportState& st, adreadrec* rec, bool* textflag);
int16_t starthidden(ImportState& st, adreadrec* rec);
int16_t pluginpayload(ImportState& st, adreadrec* rec);

// Style helpers over the host's 1-based numbers.
bool fetchpara(int16_t id, parastylerec* out);  // out's tabs handle the caller's
bool fetchchar(int16_t id, txtstylerec* out);
void releasetabs(tabspec& t);
Handle copytabs(const tabspec& t);
void copynormalpara(ImportState& st, parastylerec* out);  // defaultparastyle with its own tab copy
// The Normal records of the filter's 'STYP' 1 and 'STYT' 1 (big-endian).
void decodeparastyle(const uint8_t* p, parastylerec& r);
void decodetextstyle(const uint8_t* p, txtstylerec& r);

}  // namespace tagimport
