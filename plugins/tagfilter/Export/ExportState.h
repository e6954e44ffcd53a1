// The tagged-text export's state and steps, shared by the driver, the run
// and reference writers, the tag writers and the definitions. One export
// runs at a time, from the start step to the end step.
#pragma once

#include <cstdint>

#include "tagfilter/TagFilter.h"

// What the filter hands the owner of custom data (code tagdatacode + 1) and
// the owner fills with the next piece of export text (datalen 0: no more).
struct customdatarec {
  ADCallbackHeader header;
  int32_t textend;
  int32_t datalen;
  uint8_t inxtag;  // the piece goes inside an "<X" tag
  uint8_t host17[3];
  uint8_t* data;
};

// What the filter asks the index plug-in about the mark at an offset.
#pragma pack(push, 2)
struct indexrequest {
  Handle story;  // the story reference of get/set-text 849
  int32_t offset;
  unsigned char levels[4][256];
  unsigned char sorttext[256];
  int16_t charstyle;  // 1-based, 0 none
  int8_t scopekind;
  uint8_t host1291;
  int16_t scopevalue;
  unsigned char entry[256];
};
#pragma pack(pop)

namespace tagexport {

inline constexpr int32_t kBufferSize = 2048;
// An escaped byte takes at most seven bytes ("<\#nnn>"); a buffer is
// written out before one more could overflow it.
inline constexpr int32_t kFlushAt = kBufferSize - 16;

extern int16_t pathref;
extern int32_t fserr;
extern uint8_t* cmdstr;
extern int32_t csindex;
extern uint8_t* outstr;
extern uint16_t lastout, h_lastout;
extern int32_t svd_opcode;
extern uint16_t hiddenflag;
extern int16_t h_csum;
extern bool tagcustomflag;
extern uint32_t customowner;
extern tabspec currtabs;
extern int16_t curr_ptextstyleid, curr_tabindex;
extern int16_t txtchngd;
extern txtattrib savedtext, savedOverrides, currOverrides;
extern paraattrib savedpara;
extern bool exporthandjdefs, exportstyledefs;
extern parastylerec** defaultparastyle;
extern txtstylerec** defaulttextstyle;
extern unsigned char* colorstrs[5];  // the names of colours 5, 6, 7, 1, 0
extern uint8_t doclanguage;
extern Handle colorsdefd, handjsdefd, tstylsdefd, pstylsdefd;

// Comparison and overrides.
bool txtdiff(const txtattrib* a, const txtattrib* b);
// The script of a run whose bytes are of another script than its font's
// (written as <iN>), else 0.
uint8_t ownscript(const txtattrib& t);
bool pardiff(const paraattrib* a, const paraattrib* b);
bool tabdiff(const tabspec* a, const tabspec* b);
const txtattrib* getOverrides(const txtattrib* src, const txtattrib* ref, txtattrib* out);
const txtattrib* mergeTAttributes(const txtattrib* src, txtattrib* dst);
void makeInvalidTAttrib(txtattrib* t);

// Buffers, output, values and references.
int32_t initexport();
int32_t deinitexport();
int16_t flwrite(int16_t file, int32_t* count, const void* bytes);
void escapename(unsigned char* name);
void valtobuffer(int16_t format, int16_t unused, int32_t value, uint8_t* buffer, int32_t* index);
void writeparastyle(int16_t style);
void writetextstyle(int16_t style, const txtattrib* chunkattributes);
int32_t foliantexttotag(adwriterec* rec);
void writespclchar(uint8_t c, const txtattrib* attributes, uint8_t* buffer, int32_t* index);
bool isValidNBchar(uint8_t c);
void addindexinformation(int32_t offset, uint8_t* buffer, int32_t* index);
// Appends to cmdstr, and writes cmdstr out and empties it.
void cmdappend(const char* s);
void cmdappend(const uint8_t* bytes, int32_t n);
void cmdpstr(const unsigned char* p);  // a length-prefixed string
void cmdflush();
void cmdint(int32_t v);  // a signed decimal
void cmdvalue(int16_t format, Fixed v);

// Tags.
void tattribtoftag(txtattrib cur, txtattrib prev, int16_t cmp, int16_t isdef);
void getcolorname(int16_t colour, uint8_t* buffer, int32_t* index);
void pattribtoftag(paraattrib cur, paraattrib prev, int16_t cmp, int16_t isdef);
void tabstoftag(tabspec tabs, int16_t always);

// Definitions.
int32_t definestuff(int32_t box, int32_t start, int32_t end);
bool defop(Handle list, int16_t value, int16_t op);
bool IsLibColor(uint32_t model);
void exportcolors(int16_t colour);
void exporthandjs(int16_t hj);
int16_t WriteColorData(int16_t colour);
int16_t WriteColorClassData(int16_t colour, uint32_t model, const uint8_t* spec, bool multiink);
bool writehandjdata(int16_t hj);
bool writetextstyledata(int16_t style);
bool writeparastyledata(int16_t style);
void scantext(int32_t box, int32_t from, int32_t to);
void scanpara(int32_t box, int32_t from, int32_t to);

// Style helpers over 1-based numbers; a fetched paragraph record's tabs
// handle is the caller's.
bool fetchpara(int16_t id, parastylerec* out);
bool fetchchar(int16_t id, txtstylerec* out);
void releasetabs(tabspec& t);

}  // namespace tagexport
