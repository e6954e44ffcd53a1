// The Word 97-2000 file layer: the compound file and its "WordDocument" and
// table streams, the file information block (FIB), the piece table and the
// FKP run maps of an import, and the pieces of an exported file's layout.
// Every number in the file is little-endian.
//
// A file read is untrusted: every FIB position and length, piece count and
// CP, FKP page number, run count and property offset and length is checked
// against its stream or page before it is used; a violation sets fserr to -1.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "olestorage/OleStorage.h"

extern IStorage* wstorage;
extern IStream* wstream;
extern IStream* wtablestream;  // reading: "1Table" or "0Table"
extern IStream* tablestream;   // writing: "1Table"
extern int32_t bytesinfile;
extern uint16_t wdocflags;
struct wdocinfo {
  int16_t codes;
  uint8_t flags;
};
extern wdocinfo docinfo;
extern int32_t offset[17], size[17];
extern int32_t count[3];  // character, paragraph, line-version FKPs
extern int32_t currfileloc, currtableloc, totaltextsize;

struct Pcdruns {
  int32_t start, end;  // fcMin + CP
  int32_t fcStart, fcEnd;
  uint8_t compressed;  // 1: 8-bit text
  uint16_t pcdflags;
  uint32_t fc;
  uint16_t prm;
};
struct Runs {
  int32_t fcFirst, fcLim;
  int16_t istd;
  Ptr grpprl;  // null, or a 16-bit little-endian length and that many bytes
};
extern Handle pcdrunmap, characterrunmap, paragraphrunmap;
extern int32_t Pcdruncount, Characterruns, Paragraphruns;

// Stream access.
int16_t initmsoftwrd(int16_t fileref, int32_t zero, int32_t* length);
int16_t initolestream(int16_t fileref);
// Opens the file's compound storage and its "WordDocument" stream for
// reading; 0, or the error also left in fserr (-43 for no compound file).
int16_t openwordstream(int16_t fileref, IStorage*& storage, IStream*& stream);
void getdata8(int32_t position, int32_t n, void* buffer);
void gettabledata8(int32_t position, int32_t n, void* buffer);
int16_t setdata8(int32_t n, const void* buffer);
int16_t settabledata8(int32_t n, const void* buffer);
int16_t seekfile8(int32_t origin, int32_t where);
int16_t seektablestream8(int32_t origin, int32_t where);
int16_t createolefile();
int16_t closeolefile();
void clearw8common();

// Import.
int16_t decipherFIB();
int16_t fillpcdrunmap();
int16_t fillrunmap();
// Frees the piece and run maps.
void freew8maps();

// Export.
struct binnode {
  int32_t fcFirst, fcLim, page;
  binnode* next;
};
struct clxnode {
  int32_t cp;
  uint32_t fc;  // as stored
  clxnode* next;
};
extern binnode *charbintable, *parabintable;
extern clxnode* clxbintable;
int32_t writeoutSEPX();
int32_t writeoutSED(int32_t firstcp, int32_t limitcp, int32_t sepx);
int32_t writeoutclx(int32_t limitcp);
int32_t writeoutlvc(int32_t fcFirst, int32_t fcLim, int32_t page);
int32_t writeoutBIN(int16_t para);
int16_t addtobintable(int32_t fcFirst, int32_t fcLim, int32_t page, int16_t para);
int16_t addtoclxtable(int32_t cp, int32_t position, Boolean eightbit);
void freebintables();
int32_t writeoutdop();
int32_t writeblanks8(int32_t n);
// The FIB at position 0 of "WordDocument", from offset and size.
int32_t writeoutFIB(int32_t fcMac, int32_t cbMac);

// An FKP page being packed: runs join while the page has room.
struct fkprun {
  int32_t fcFirst, fcLim;
  const uint8_t* props;  // property bytes (a CHPX's or a PAPX's, without its length byte)
  int32_t propslen;
};
// Packs runs[0..n) into 512-byte pages (character pages when !para) written
// at the next page boundaries of "WordDocument", each appended to its bin
// table. Answers 0 or -1.
int16_t writeoutFKPs(const fkprun* runs, int32_t n, Boolean para);
