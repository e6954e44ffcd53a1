// The export steps: pieces of host text written into a temporary compound
// file as they come, their runs kept with their CHPX and PAPX, and at the
// end the FKPs, section, tables, style sheet and font table, then the copy
// into the export file the host opened.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/Fonts.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "wordfilter/Encoding.h"
#include "wordfilter/Export.h"
#include "wordfilter/Properties.h"
#include "wordfilter/Shell.h"
#include "wordfilter/Styles.h"
#include "wordfilter/Word97.h"

// Text reaches the file through processtextrun, which decides where character runs and paragraphs
// end and hands each piece to MakeRunExceptions; that puts the bytes out through writeouttext and
// files the finished runs in characterruns and paragraphruns. Runs are measured in file positions
// (currfileloc), the text in characters (totaltextsize), and the two part ways once sixteen-bit
// text is written. The run still being gathered lives in current. The calls must come as
// inittextwrite_callback, any number of writestuff_callback, then deinittextwrite_callback,
// because the page structures need the complete run lists. fserr carries the state between them,
// and its value 1 counts as success.
Boolean firsttime = 1;
currentrec current{};
Boolean newcharrun = 0, newparagraph = 0;
// 255 means no text is out yet, 0 that the current piece is single-byte, 1 that it is sixteen-bit.
uint8_t curExpState = 255;
std::vector<runrec> characterruns, paragraphruns;

namespace {

constexpr int32_t kPage = 512;
// Text starts on the third 512-byte page, so the first run begins at file position 1024.
constexpr int32_t kFcMin = 1024;
// The open paragraph's drop cap went out as a paragraph of its own: its
// later pieces carry the host's drop-cap values no more.
bool gDropCapWritten = false;
// The lead byte that ended the last piece of double-byte text, and its
// encoding: the host may cut a character between pieces, and the lead goes
// out with its trail.
int16_t gHeldLead = -1;
uint8_t gHeldEncoding = 0;

// Compares the Pascal string's length byte first, so a longer name that merely begins with these
// letters does not match.
bool IsSymbolFont(int16_t font) {
  Str255 name;
  GetFontName(font, name);
  return name[0] == 6 && !std::memcmp(name + 1, "Symbol", 6);
}

// The font's text encoding (0, Mac Roman, for a font the host lacks).
uint8_t FontEncoding(int16_t font) {
  TextEncoding e = 0;
  if (FMGetFontFamilyTextEncoding(font, &e) != noErr) e = 0;
  return uint8_t(e);
}

void PadToPage() {
  // The gap runs from 1 to 512: at 1500 it is 36, and at 1536, already a page boundary, it is a
  // whole blank page.
  int32_t gap = kPage - currfileloc % kPage;
  writeblanks8(gap);
}

// The PAPX of an FKP: its count byte(s), then the style index and sprms.
std::vector<uint8_t> PapxBytes(const uint8_t* body, int32_t n) {
  // Both forms come out even in length. Five body bytes give the count 3 and 6 bytes in all; six
  // give 0, then 3, and 8 bytes in all.
  std::vector<uint8_t> b;
  if (n & 1) {
    b.push_back(uint8_t((n + 1) / 2));
  } else {
    b.push_back(0);
    b.push_back(uint8_t(n / 2));
  }
  b.insert(b.end(), body, body + n);
  return b;
}

// Runs once per export, on the first piece or from NullTextExport. It seeds current with that
// piece's attributes, so the comparison in processtextrun finds no change of run before any text
// is out.
void StartDocument(const adwriterec& r, const txtattrib& chars, const paraattrib& para) {
  offset[0] = size[0] = 0;
  std::memset(offset, 0, sizeof offset);
  std::memset(size, 0, sizeof size);
  currfileloc = kFcMin;
  totaltextsize = 0;
  gHeldLead = -1;
  characterruns.clear();
  paragraphruns.clear();
  current = {};
  current.paragraph = para;
  current.characters = chars;
  current.parastyle = r.parastyleid;
  current.charstyle = r.charstyleid;
  current.parastart = current.charstart = kFcMin;
  BuildFontTable();
  initializeSTSH();
  newparagraph = newcharrun = 0;
  curExpState = 255;
  // Cleared last, so that later pieces add to the run lists instead of emptying them again.
  firsttime = 0;
}

}  // namespace

// Marks a run with the index of the first earlier run whose property bytes are equal: for runs
// with properties A, B, A the third gets same = 0. A run without properties keeps -1 and skips the
// search.
int16_t AddRunToHandle(std::vector<runrec>& runs, runrec run) {
  run.same = -1;
  for (size_t k = 0; k < runs.size() && !run.props.empty(); ++k)
    if (runs[k].props == run.props) {
      run.same = int16_t(k);
      break;
    }
  runs.push_back(std::move(run));
  return 0;
}

// Works out what a run's attributes are to be compared with. The character style comes first, then
// the paragraph style's own attributes when its charstyle is -2, then the first character style,
// then the defaults. Afterwards the paragraph style's values are mixed in where the run agrees
// with that base.
void getbasetxtattr(int16_t charstyle, int16_t parastyle, const txtattrib& run, txtattrib* base) {
  txtstylerec cs{};
  parastylerec ps{};
  // Style ids count from 1 and the lookup from 0, hence the minus one. An id of 0, or one that is
  // not found, falls back to the first paragraph style.
  bool hasps = parastyle > 0 && getstylebyindex2(int16_t(parastyle - 1), &ps, true);
  if (!hasps) hasps = getstylebyindex2(0, &ps, true);
  // The lookup may hand back a tab handle that this method has to free, though it needs just the
  // character attributes.
  if (ps.tabs.tabs) DisposeHandle(ps.tabs.tabs);
  txtstylerec first{};
  bool hasfirst = getstylebyindex2(0, &first, false);
  bool hascs = charstyle > 0 && getstylebyindex2(int16_t(charstyle - 1), &cs, false);
  if (hascs) *base = cs.attributes;
  else if (hasps && ps.charstyle == -2) *base = ps.attributes;
  else if (hasfirst) *base = first.attributes;
  else worddefaulttextinfo(base, false);
  // P: the paragraph style's character attributes.
  txtattrib p{};
  if (hasps && ps.charstyle > 0) {
    txtstylerec pc{};
    if (getstylebyindex2(int16_t(ps.charstyle - 1), &pc, false)) p = pc.attributes;
    else worddefaulttextinfo(&p, false);
  } else if (hasps && ps.charstyle < 0) {
    p = ps.attributes;
  } else {
    worddefaulttextinfo(&p, false);
  }
  // When the run agrees with the base, the paragraph style's colour takes its place, so a run that
  // differs from its paragraph style still shows up as a difference.
  if (run.color == base->color) base->color = p.color;
  if (hascs) {
    const uint16_t bits = 0x0001 | 0x0002 | 0x0200 | 0x0008 | 0x0010 | 0x0800 | 0x0400 | 0x0004 | 0x1000;
    // Picks face bits set in the paragraph style but in neither the character style nor the run.
    // With p.face 1 and the other two 0, base->face gains bit 1 and now differs from the run,
    // which is how the face being off gets noticed.
    uint16_t add = p.face & ~cs.attributes.face & ~run.face & bits;
    base->face |= add;
    if (run.track == base->track) base->track = p.track;
    if (run.size == base->size) base->size = p.size;
    if (charstyle == 1 && run.font == base->font) base->font = p.font;
  }
}

int16_t newcharacterrun(int32_t fcFirst, int32_t fcLim, const txtattrib& chars, int16_t charstyle, int16_t parastyle,
                        uint8_t language, uint8_t droplines) {
  txtattrib base{};
  getbasetxtattr(charstyle, parastyle, chars, &base);
  // -1 stands for no character style to name, which also covers the normal one.
  int16_t istd = -1;
  if (charstyle > 0 && charstyle != normalcharid) istd = getindexofstyle(0, charstyle);
  uint8_t buf[256];
  int32_t n = makecharexceptions(&chars, &base, istd, language, droplines, true, buf);
  runrec r{};
  r.fcFirst = fcFirst;
  r.fcLim = fcLim;
  r.style = charstyle;
  // A run equal to its base leaves props empty, but it is still recorded so that the run list
  // covers the text without holes.
  if (n > 0) r.props.assign(buf, buf + n);
  return AddRunToHandle(characterruns, std::move(r));
}

int16_t newparagraphrun(int32_t fcFirst, int32_t fcLim, const paraattrib& para, int16_t parastyle) {
  parastylerec ps{};
  bool found = getstylebyindex2(int16_t((parastyle > 0 ? parastyle : 1) - 1), &ps, true);
  // A style that is not found sets 1, the harmless code, and a found one clears it to 0. Any other
  // error is left standing, so a real failure is not overwritten here.
  if (fserr == 0 || fserr == 1) fserr = found ? 0 : 1;
  if (!found) worddefaultparainfo(&ps.paragraph);
  int16_t istd = parastyle > 0 ? getindexofstyle(1, parastyle) : 0;
  // A style without an index falls back to index 0.
  if (istd < 0) istd = 0;
  tabspec own{};
  const tabentry* runtabs = nullptr;
  int32_t runcount = 0;
  if (para.tabindex >= 0 && gettabspec(para.tabindex, &own) == 0 && own.tabs) {
    runtabs = reinterpret_cast<const tabentry*>(*own.tabs);
    runcount = own.count;
  }
  const tabentry* styletabs = ps.tabs.tabs ? reinterpret_cast<const tabentry*>(*ps.tabs.tabs) : nullptr;
  uint8_t buf[1024];
  int32_t n = makeparaexceptions(&para, &ps.paragraph, runtabs, runcount, styletabs, styletabs ? ps.tabs.count : 0,
                                 istd, buf);
  // Both handles are freed only now, because runtabs and styletabs point into their blocks until
  // makeparaexceptions is done.
  if (own.tabs) DisposeHandle(own.tabs);
  if (ps.tabs.tabs) DisposeHandle(ps.tabs.tabs);
  runrec r{};
  r.fcFirst = fcFirst;
  r.fcLim = fcLim;
  r.style = istd;
  r.props = PapxBytes(buf, n);
  return AddRunToHandle(paragraphruns, std::move(r));
}

void ConvertCharsToNonNative(uint8_t* text, int32_t count) {
  Handle table = GetResource(FourCC("CONV"), 20002);
  // Without a full 256-byte table the text stays unconverted, since any byte value may be used as
  // an index below.
  if (!table || GetHandleSize(table) < 256) return;
  for (int32_t k = 0; k < count; ++k) text[k] = uint8_t((*table)[text[k]]);
}

void ProcessSpecialCharacters(uint8_t* text, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    uint8_t& c = text[k];
    // The else chain matters: a 7 that becomes 11 must not go on to become 13 in the same pass.
    // Each change is one byte for one, so lengths and positions hold.
    if (c == 7) c = 11;
    else if (c == 11 || c == 12) c = 13;
    else if (c == 15 || c == 16) c = ' ';
  }
}

bool CheckIfExtended(const uint8_t* text, int32_t count) {
  return std::any_of(text, text + count, [](uint8_t c) { return c >= 128; });
}

// Answers the characters written: a double-byte character is one.
int32_t writeouttext(const uint8_t* text, int32_t n, const txtattrib& chars) {
  if (n <= 0) return 0;
  std::vector<uint8_t> b(text, text + n);
  ProcessSpecialCharacters(b.data(), n);
  const bool wide = CheckIfExtended(b.data(), n);
  const bool symbol = IsSymbolFont(chars.font);
  uint8_t kind = wide ? 1 : 0;
  if (curExpState == 255) {
    curExpState = kind;
    // The first piece starts at character 0. The last argument tells whether the piece is
    // single-byte.
    addtoclxtable(0, currfileloc, !wide);
  } else if (kind != curExpState) {
    // A change of width opens a new piece on a fresh page. totaltextsize is still the count before
    // this text, because the caller adds to it after the return, so it is the new piece's first
    // character.
    PadToPage();
    curExpState = kind;
    addtoclxtable(totaltextsize, currfileloc, !wide);
  }
  if (!wide) {
    // Mac Roman text takes the Windows character set, Symbol text stays as it is.
    if (!symbol && FontEncoding(chars.font) == 0) ConvertCharsToNonNative(b.data(), n);
    seekfile8(0, currfileloc);
    setdata8(n, b.data());
    currfileloc += n;
    return n;
  }
  std::vector<uint8_t> out;
  if (symbol) {
    for (uint8_t c : b) {
      // Symbol characters move into the 0xF000 range, so 0x61 becomes 0xF061, while control codes
      // such as 13 keep their value and still end paragraphs. The low byte is written first.
      uint16_t u = c < 32 ? c : uint16_t(0xF000 | c);
      out.push_back(uint8_t(u));
      out.push_back(uint8_t(u >> 8));
    }
  } else {
    uint8_t encoding = chars.script ? chars.script : FontEncoding(chars.font);
    // The held byte is put in front only under the encoding it came with; in a piece of another
    // encoding it is dropped by the next line.
    if (gHeldLead >= 0 && gHeldEncoding == encoding) b.insert(b.begin(), uint8_t(gHeldLead));
    gHeldLead = -1;
    // The inner ++k steps over the trail byte, so a trail whose value also falls in the lead range
    // is not mistaken for a lead. If the step reaches the end, the lead has no trail yet and is
    // held back.
    if (IsDoubleByteEncoding(encoding))
      for (size_t k = 0; k < b.size(); ++k)
        if (IsLeadByteOf(encoding, b[k]) && ++k == b.size()) {
          gHeldLead = b.back();
          gHeldEncoding = encoding;
          b.pop_back();
        }
    // The extra unit keeps the buffer from being empty when the held lead was the only byte.
    std::vector<uint16_t> u(b.size() + 1);
    int32_t got = unicodefrommultibyte(b.data(), int32_t(b.size()), u.data(), int32_t(u.size()), encoding, nullptr,
                                       false, false);
    // A double-byte character is one unit, and one CP: the text counts
    // characters, the runs file positions.
    for (int32_t k = 0; k < got; ++k) {
      const uint16_t c = u[size_t(k)];
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
    }
  }
  seekfile8(0, currfileloc);
  setdata8(int32_t(out.size()), out.data());
  currfileloc += int32_t(out.size());
  return int32_t(out.size() / 2);
}

void MakeRunExceptions(const adwriterec& r, const uint8_t* text, int32_t n, const txtattrib& chars,
                       const paraattrib& para) {
  updateSTSH(r.charstyleid, r.parastyleid);
  // A character run is closed before the new text goes out, with the attributes it was gathered
  // under, so its end is the position where the new text begins.
  if (current.charbytes > 0 && newcharrun) {
    newcharacterrun(current.charstart, currfileloc, current.characters, current.charstyle, current.parastyle,
                    current.paragraph.hyphlanguage, current.droplines);
    current.charbytes = 0;
    current.droplines = 0;
    current.charstart = currfileloc;
  }
  if (current.charbytes == 0 && (newcharrun || n > 0)) {
    current.characters = chars;
    current.charstyle = r.charstyleid;
    current.parastyle = r.parastyleid;
    current.paragraph.hyphlanguage = para.hyphlanguage;
  }
  const int32_t written = writeouttext(text, n, chars);
  // These count the host's bytes and serve as tests for an empty run or paragraph; totaltextsize
  // takes the characters actually written.
  current.charbytes += n;
  current.parabytes += n;
  totaltextsize += written;
  if (newparagraph) {
    // Unlike a character run, a paragraph is closed after its text, since the mark belongs to it.
    // It takes the attributes of the piece that holds the mark.
    newparagraphrun(current.parastart, currfileloc, para, r.parastyleid);
    // The paragraph after the drop cap arrives here with dropcapchars zeroed, so its end lifts the
    // ban on the next drop cap. The drop cap's own paragraph still has the count and leaves the
    // flag alone.
    if (!para.dropcapchars) gDropCapWritten = false;
    current.parastart = currfileloc;
    current.parabytes = 0;
    current.paragraph = para;
    current.parastyle = r.parastyleid;
  }
  newparagraph = 0;
}

int32_t processtextrun(adwriterec* r) {
  // After a real error the remaining pieces are ignored and the same error is returned.
  if (fserr && fserr != 1) return fserr;
  const txtattrib chars = r->chunkattr ? *r->chunkattr : txtattrib{};
  paraattrib para = r->chunkpara ? *r->chunkpara : paraattrib{};
  std::vector<uint8_t> text;
  if (r->chunk && r->chunklen > 0) text.assign(r->chunk, r->chunk + r->chunklen);
  if (firsttime) StartDocument(*r, chars, para);
  const bool last = r->rangestart + r->chunklen >= r->rangeend;
  if (chars.runkind != 0) {
    // A piece of another run kind contributes no text, except that the last one still supplies the
    // closing paragraph mark.
    text.clear();
    if (last) text.push_back(13);
  } else {
    // A drop cap: its letters first, as a paragraph of their own whose PAPX
    // carries the drop cap, in a run sized by the line count.
    if (gDropCapWritten) para.dropcapchars = para.dropcaplines = 0;
    const size_t letters = para.dropcapchars;
    // Splitting needs the start of a paragraph and more text than the drop cap takes, which also
    // leaves text non-empty for the text.back() below. With dropcapchars 1, "Once" goes out as "O"
    // plus a mark, then "nce".
    if (letters && para.dropcaplines && current.parabytes == 0 && text.size() > letters) {
      std::vector<uint8_t> cap(text.begin(), text.begin() + long(letters));
      cap.push_back(13);
      newparagraph = 1;
      newcharrun = current.charbytes > 0 || std::memcmp(&chars, &current.characters, sizeof chars) != 0 ||
                   r->charstyleid != current.charstyle;
      MakeRunExceptions(*r, cap.data(), int32_t(cap.size()), chars, para);
      // The drop cap's character run is still open here. Setting droplines now, together with
      // newcharrun = 1 below, makes the next MakeRunExceptions close that run with the line count,
      // capped at 10, and then reset it to 0.
      current.droplines = uint8_t(std::min<int>(para.dropcaplines, 10));
      text.erase(text.begin(), text.begin() + long(letters));
      para.dropcapchars = para.dropcaplines = 0;
      gDropCapWritten = true;
      newcharrun = 1;
      const uint8_t end = text.back();
      newparagraph = end == 13 || end == 11 || end == 12;
      if (last && text.back() != 13) text.push_back(13), newparagraph = 1;
      MakeRunExceptions(*r, text.data(), int32_t(text.size()), chars, para);
      current.paragraph.dropcapchars = current.paragraph.dropcaplines = 0;
      // No later piece will close the run that is still open, so the last one does it here.
      if (last && current.charbytes > 0) {
        newcharacterrun(current.charstart, currfileloc, current.characters, current.charstyle, current.parastyle,
                        current.paragraph.hyphlanguage, current.droplines);
        current.charbytes = 0;
      }
      return fserr == 1 ? 0 : fserr;
    }
    if (last && (text.empty() || text.back() != 13)) text.push_back(13);
  }
  if (text.empty()) return fserr == 1 ? 0 : fserr;
  uint8_t end = text.back();
  // These are the host's codes: 11 and 12 end a paragraph too, because writeouttext turns them
  // into 13 later.
  newparagraph = end == 13 || end == 11 || end == 12;
  // A change of hyphenation language also splits the run, since the language is written with the
  // character properties.
  newcharrun = std::memcmp(&chars, &current.characters, sizeof chars) != 0 || r->charstyleid != current.charstyle ||
               para.hyphlanguage != current.paragraph.hyphlanguage;
  MakeRunExceptions(*r, text.data(), int32_t(text.size()), chars, para);
  if (last && current.charbytes > 0) {
    newcharacterrun(current.charstart, currfileloc, current.characters, current.charstyle, current.parastyle,
                    current.paragraph.hyphlanguage, current.droplines);
    current.charbytes = 0;
  }
  return fserr == 1 ? 0 : fserr;
}

// For an export in which no piece arrived: writes a document of one paragraph mark, with a
// paragraph run and a character run both covering positions 1024 to 1025.
void NullTextExport() {
  adwriterec r{};
  r.parastyleid = 1;
  r.charstyleid = 0;
  txtattrib chars{};
  txtstylerec first{};
  if (getstylebyindex2(0, &first, false)) chars = first.attributes;
  else worddefaulttextinfo(&chars, false);
  paraattrib para{};
  worddefaultparainfo(&para);
  StartDocument(r, chars, para);
  const uint8_t cr = 13;
  newparagraph = 1;
  newcharrun = 1;
  MakeRunExceptions(r, &cr, 1, chars, para);
  newcharacterrun(current.charstart, currfileloc, chars, 0, 1, 0, 0);
  current.charbytes = 0;
}

int16_t finishtextruns() {
  if (firsttime) NullTextExport();
  // The end of the text is taken before the padding, and the last run of each list is set to end
  // there.
  int32_t fcMac = currfileloc;
  PadToPage();
  auto pack = [](const std::vector<runrec>& runs) {
    std::vector<fkprun> out;
    // The packed entries point into the props of the run lists, so those lists must stay unchanged
    // until both writeoutFKPs calls are done.
    for (const runrec& r : runs)
      out.push_back({r.fcFirst, r.fcLim, r.props.empty() ? nullptr : r.props.data(), int32_t(r.props.size())});
    return out;
  };
  std::vector<fkprun> chars = pack(characterruns), paras = pack(paragraphruns);
  if (!chars.empty()) chars.back().fcLim = fcMac;
  if (!paras.empty()) paras.back().fcLim = fcMac;
  if (writeoutFKPs(chars.data(), int32_t(chars.size()), false)) return fserr;
  if (writeoutFKPs(paras.data(), int32_t(paras.size()), true)) return fserr;
  // The line-version page: one run over the text.
  int32_t gap = (kPage - currfileloc % kPage) % kPage;
  if (gap) writeblanks8(gap);
  int32_t lvcPage = currfileloc / kPage;
  std::vector<uint8_t> lvc(kPage, 0);
  // Two four-byte positions, low byte first: 1024 goes out as 0, 4, 0, 0, followed by the end of
  // the text.
  for (int k = 0; k < 4; ++k) lvc[size_t(k)] = uint8_t(kFcMin >> (8 * k)), lvc[size_t(4 + k)] = uint8_t(fcMac >> (8 * k));
  lvc[511] = 1;
  seekfile8(0, currfileloc);
  setdata8(kPage, lvc.data());
  currfileloc += kPage;
  // Kept because writeoutSED refers back to where the section properties start.
  int32_t sepx = currfileloc;
  writeoutSEPX();
  int32_t cbMac = currfileloc;
  currtableloc = 0;
  writeoutSTSH();
  writeoutSED(0, totaltextsize, sepx);
  writeoutBIN(0);
  writeoutBIN(1);
  writeoutlvc(kFcMin, fcMac, lvcPage);
  writeoutclx(totaltextsize);
  writeoutFontTable();
  writeoutdop();
  // Comes last, when the text end, the end of the main data and the tables before it are settled.
  writeoutFIB(fcMac, cbMac);
  return fserr == 1 ? 0 : fserr;
}

// The temporary file's bytes become the export file's. The copy writes
// through the host's access path when it holds the file open for writing,
// so the old contents are read first and written back when the copy fails:
// a failed export leaves the file as it was.
int16_t copyourwordfile(int16_t) {
  const FSSpec& dest = oleFileFsp;
  int16_t out = 0, in = 0;
  // If the file is already open for writing, the File Manager answers opWrErr and hands back the
  // existing access path in out.
  int16_t e = HOpen(dest.vRefNum, dest.parID, dest.name, fsRdWrPerm, &out);
  if (e == noErr) {
    // No one holds the export file open: it trades places with the
    // temporary file whole, and the old contents go with that.
    FSClose(out);
    FSSpec tmp{};
    e = FSMakeFSSpec(dest.vRefNum, dest.parID, tmpstr, &tmp);
    if (!e) e = FSpExchangeFiles(&tmp, &dest);
    HDelete(dest.vRefNum, dest.parID, tmpstr);
    return e;
  }
  // From here out is the path someone else opened, which is why in is closed at the end and out is
  // not.
  if (e == opWrErr) e = noErr;
  if (!e) e = HOpen(dest.vRefNum, dest.parID, tmpstr, fsRdPerm, &in);
  int32_t length = 0, oldlength = 0;
  if (!e) e = GetEOF(in, &length);
  if (!e) e = GetEOF(out, &oldlength);
  Ptr old = nullptr, block = nullptr;
  if (!e && !(old = NewPtr(oldlength))) e = memFullErr;
  if (!e && !(e = SetFPos(out, fsFromStart, 0))) {
    int32_t n = oldlength;
    e = FSRead(out, &n, old);
  }
  // The whole file in one block, or in blocks of the largest one there is.
  int32_t size = std::max<int32_t>(length, 1);
  // Smaller blocks do as well: a length of 10000 with a block of 4096 is copied as 4096, 4096 and
  // 1808.
  if (!e && !(block = NewPtr(size))) {
    size = int32_t(std::min<Size>(MaxBlock(), size));
    if (size <= 0 || !(block = NewPtr(size))) e = memFullErr;
  }
  bool touched = false;
  if (!e && !(e = SetFPos(in, fsFromStart, 0))) {
    // Set just before the first change to the export file, so an earlier failure does not trigger
    // the write-back.
    touched = true;
    e = SetEOF(out, length);
    if (!e) e = SetFPos(out, fsFromStart, 0);
  }
  for (int32_t done = 0; !e && done < length;) {
    int32_t n = std::min(size, length - done);
    if ((e = FSRead(in, &n, block)) != noErr) break;
    e = FSWrite(out, &n, block);
    done += n;
  }
  if (e && touched) {
    int32_t n = oldlength;
    // The result of the write-back is not kept: e still holds the failure that caused it.
    if (!SetEOF(out, oldlength) && !SetFPos(out, fsFromStart, 0)) FSWrite(out, &n, old);
  }
  if (in) FSClose(in);
  HDelete(dest.vRefNum, dest.parID, tmpstr);
  if (old) DisposePtr(old);
  if (block) DisposePtr(block);
  return e;
}

// Runs both before and after an export. Setting firsttime makes the next piece call StartDocument,
// which resets the remaining state, such as the held lead byte and curExpState.
void clearw8outtxt() {
  gDropCapWritten = false;
  currfileloc = kFcMin;
  firsttime = 1;
  newcharrun = newparagraph = 0;
  totaltextsize = 0;
  current = {};
  characterruns.clear();
  paragraphruns.clear();
  freebintables();
}

namespace word97 {

int32_t inittextwrite_callback(adwriterec* r) {
  forgetdefaultwordfont();
  fserr = 0;
  clearw8outtxt();
  // The export file's reference is turned into a volume, directory and name, because the closing
  // steps open, exchange and delete by name.
  myfnum = r->fileref;
  Str255 name{};
  int16_t vref = 0;
  int32_t dir = 0;
  if (int32_t e = ad::adfile_4050(r->fileref, &vref, &dir, name)) return fserr = int16_t(e);
  FSMakeFSSpec(vref, dir, name, &oleFileFsp);
  if (int32_t e = ad::adfile_4049(export_filename, vref, dir, name, int16_t(0))) return fserr = int16_t(e);
  return fserr = createolefile();
}

int32_t writestuff_callback(adwriterec* r) { return processtextrun(r); }

int32_t deinittextwrite_callback(adwriterec*) {
  finishtextruns();
  closeolefile();
  // Read after closeolefile, so an error it leaves in fserr counts as well, and kept in a local of
  // its own while the clean-up calls run.
  int16_t failure = fserr == 1 ? 0 : fserr;
  clearw8outtxt();
  clearw8fonts();
  clearw8styles();
  // A failure of the copy is the export's failure; the temporary file goes
  // in every case, and a failed export leaves the export file alone.
  if (failure) {
    HDelete(oleFileFsp.vRefNum, oleFileFsp.parID, tmpstr);
  } else {
    failure = copyourwordfile(myfnum);
  }
  fserr = failure;
  return failure;
}

}  // namespace word97
