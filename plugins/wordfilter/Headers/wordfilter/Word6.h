// The Word 6/95 file layer: the "WordDocument" stream of a compound file,
// its file information block (FIB), the bin tables and formatted disk pages
// (FKPs) of the character and paragraph runs, the style sheet, the font
// table and the lengths of the one-byte property codes (sprms). Every
// number in the file is little-endian.
//
// A file read is untrusted: every walk stays inside the bytes actually read;
// a slot, entry or group that would run past its structure ends the walk.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "olestorage/OleStorage.h"

extern int16_t myfnum6;
extern IStorage* wstorage6;
extern IStream* wstream6;
extern int32_t bytesinfile6;

// Shared with the export, which fills the slots the import leaves.
extern int32_t offset6[12], size6[12];
extern int16_t count6[2];  // character, paragraph FKPs
// Where the text ends in the stream (the FIB's fcMac when it lies in the
// stream): no run is read past it.
extern int64_t textlimit6;
struct w6docinfo {
  uint8_t envr;
  uint8_t fareast;  // always 0 for this format
  int16_t chse;     // 0 Windows ANSI, 256 Macintosh
};
extern w6docinfo docinfo6;
// The FIB's fExtChar: every character of the text is a 16-bit unit (a
// single byte as itself, a double-byte character as lead * 256 + trail).
extern Boolean extchars6;

inline constexpr int32_t kFib6Bytes = 512;
inline constexpr int32_t kFkp6Bytes = 512;
inline constexpr int16_t kNoSti6 = -69;  // an index that names no slot

// Stream access. getdata6 seeks and reads; a failure sets fserr to -1 and
// the part of the buffer a short read left is zero. readdata6 answers the
// bytes actually read (0 after a failure).
void getdata6(int32_t offset, int32_t count, void* buffer);
int32_t readdata6(int32_t offset, int32_t count, void* buffer);
// The stream's length in bytes (0 without a stream): no text, run or table
// the file claims lies past it.
int64_t streamsize6();

// The acceptance tests and the tables of the file: 0, the fast-save, the
// password or the far-east code, the damaged-file code when the text
// lengths are negative or more than the stream holds, or -1 (also left in
// fserr).
int16_t decipherFIB6();

// The page numbers of a bin table of n entries ((n + 1) FCs, n pages),
// bounded by the bytes read; a failed read sets fserr to -1.
std::vector<uint16_t> binpages6(int32_t fc, int32_t lcb, int32_t n);

// One run of an FKP. grp is empty or a 2-byte little-endian length and the
// property group.
struct fkprun6 {
  int32_t fcFirst, fcLim;
  int16_t istd;
  std::vector<uint8_t> grp;
};
// The runs of one character or paragraph FKP page (512 bytes). A run count
// that puts the FCs or offsets past the page gives no runs; a property
// record that would run past the page ends the walk there.
std::vector<fkprun6> chpfkpruns6(const uint8_t* page);
std::vector<fkprun6> papfkpruns6(const uint8_t* page);

// The style sheet, read whole.
struct stsh6view {
  const uint8_t* b;
  int32_t len;
  int32_t cbStshi() const;
  int16_t cstd() const;
  int16_t deffont() const;  // the header's last word
  int32_t slots() const;    // offset of the first slot
  // Offset of slot i's cbStd word, or -1 when it lies beyond cstd or the
  // bytes read.
  int32_t slot(int32_t i) const;
};
// One style description.
struct std6 {
  int16_t sti;
  uint8_t sgc;  // 1 paragraph, 2 character
  int16_t istdBase, istdNext;
  uint8_t name[256];  // length-prefixed
  std::vector<uint8_t> papgrp, chpgrp;  // length-prefixed groups, or empty
};
// Reads slot i: false for an empty slot, one beyond cstd or the bytes read,
// or one of another kind than paragraph or character.
bool readstd6(const stsh6view& s, int32_t i, std6& out);
// Offsets of the first and second UPX of the slot at q with a name of n
// bytes: even, counted from the start of the style sheet.
int32_t firstupx6(int32_t q, int32_t n);
int32_t nextupx6(const stsh6view& s, int32_t upx);

// The built-in number of style i: kNoSti6 without slots, with cstd negative
// or i at or beyond cstd; -1 for an empty slot.
int16_t istd2sti6(int32_t i, const uint8_t* slots, int32_t slotbytes, int16_t cstd);

// Font k's name of the font table (length-prefixed into name); an index past
// the table names the first entry. False when the table has no entry.
bool fontname6(const uint8_t* ftt, int32_t len, int32_t k, uint8_t name[256]);
// The character set (chs) of the font-table entry a host font came from;
// 255 for a font no entry gave. Cleared with the font table.
uint8_t fontcharset6(int16_t font);
void clearfontcharsets6();

// Length of the sprm at p (counting its code byte), of a group with avail
// bytes left from p; 0 when it cannot be read there.
int32_t chpsprmlen6(uint8_t code);
int32_t papsprmlen6(const uint8_t* p, int32_t avail);

// Calls fn(code, operand, length) for each sprm of a length-prefixed group
// under the walking rules of its kind; a sprm reaching past the group ends
// the walk.
template <class Fn>
void forsprms6(const std::vector<uint8_t>& grp, bool para, Fn&& fn) {
  if (grp.size() < 2) return;
  int32_t n = int32_t(grp[0] | grp[1] << 8);
  if (n > int32_t(grp.size()) - 2) n = int32_t(grp.size()) - 2;
  const uint8_t* g = grp.data() + 2;
  for (int32_t at = 0; para ? at < n - 1 : at < n;) {
    int32_t l = para ? papsprmlen6(g + at, n - at) : chpsprmlen6(g[at]);
    if (l <= 0 || at + l > n) break;
    fn(g[at], g + at + 1, l);
    at += l;
  }
}

// Storage access of the import: the header read, then the storage and its
// "WordDocument" stream (0, -43 not a compound file, or -1).
int16_t initmsoftwrd6(int16_t fileref, uint8_t* buffer);
int16_t initolestream6(int16_t fileref);
int16_t closeolefile6();
void clearw6common();

// Steps of the Word 6/95 import and its style-sheet append.
struct adreadrec;
struct adappendrec;
int32_t inittextread_callback6(adreadrec* r);
int32_t readstuff_callback6(adreadrec* r);
int32_t deinittextread_callback6(adreadrec* r);
int32_t append_callback6(adappendrec* r);

// The run maps (fillrunmap6 reads them from the bin tables and FKPs) and the
// style sheets; the clear steps free what they hold.
extern std::vector<fkprun6> characterrunmap6, paragraphrunmap6;
extern int32_t Characterruns6, Paragraphruns6;
int16_t fillrunmap6();
void clearw6text();
int16_t getwrdstyles6();
void clearw6styles();

// Reading state of the text steps.
extern int32_t runcounter6, remainbytes6;  // runposition is shared with the Word 97-2000 reader
extern int16_t autonumber_foot6, autonumber_end6;
extern Boolean hasreturn6, footenoteflag6, newcharstyle6;
extern Handle savedtabs6;

// Property groups to host attributes. text and count (the chunk and its
// length) and language may be null; a note number written over a
// reference mark stays inside kChunkBuffer6 bytes.
inline constexpr int32_t kChunkBuffer6 = 256 + 16;
struct txtattrib;
struct paraattrib;
struct tabspec;
extern int16_t charstyleistd6;
extern Boolean hiddentext6, alreadymapped6, hasdropcap6;
extern std::vector<uint8_t> stsh6;  // the style sheet, read whole
extern std::vector<uint8_t> w6fonttable;
extern Boolean w6fonttableread;
int16_t maketextstyle6(const std::vector<uint8_t>& group, txtattrib* attr, uint8_t* text, int32_t* count,
                       uint8_t* language);
int16_t makeparastyle6(const std::vector<uint8_t>& group, paraattrib* para, tabspec* spec, Handle* tabs,
                       Boolean isstylerecord);
void addmissingfont6(int16_t* font, const uint8_t* name, Handle list);
void makeendnotestring6(int32_t number, uint8_t* out);
int16_t usefolianresfnum6();
// The font size a run's character group gives, from size.
Fixed changesizesprms6(Fixed size, const std::vector<uint8_t>& group);

// The style sheet's records, one per slot (null: none), the kind of each.
extern int16_t numstds6;
extern std::vector<Ptr> stylesheetlist6;
extern std::vector<Boolean> stylepara6;
int16_t buildwordstyle6(int16_t i);
void worddefaulttextinfo6(txtattrib* attr, Boolean fromdocument);
void worddefaultparainfo6(paraattrib* para);
