// The import steps the shell forwards, recognition, the missing-font
// report, fonts for other scripts and Windows language numbers.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"
#include "glue/ImportAllowance.h"
#include "rtffilter/Reader.h"

namespace {
// Runs one import: RtfInitTextRead builds the state and reads the header, RtfReadStuff is called
// again and again until it returns a count of 0, and RtfDeInitTextRead takes everything down.
// Between calls the state lives in globals, so one import runs at a time. Tokens go through dotext
// into outputbuffer, from which each call takes the attributes that stand before the next text and
// then up to 256 bytes of it. base is the bottom of the context stack and stays until the import
// is taken down.
rtfContextRec* base = nullptr;
// The text handed to the host, against what the file holds.
ImportAllowance gAllowance;

// The 'CONV' tables (Mac Roman of each character set), loaded at the start.
uint8_t conv[256];
}  // namespace

void setcharset(int16_t charset) {
  Charset = charset;
  docCodepage = charset == kMac ? 10000 : charset == kPc ? 437 : charset == kPca ? 850 : 1252;
  // Starts with each byte standing for itself, so a table that is missing or shorter than 256
  // bytes leaves a usable mapping.
  for (int i = 0; i < 256; ++i) conv[i] = uint8_t(i);
  int16_t id = charset == kPc ? 2 : charset == kPca ? 3 : 1;
  if (Handle h = GetResource(FourCC("CONV"), id)) {
    if (GetHandleSize(h) >= 256) std::memcpy(conv, *h, 256);
    ReleaseResource(h);
  }
}

namespace {

// Needs an opening brace, then accepts token 219 with its number and a character set word, both
// optional. A word it does not know goes back through oldT and the set defaults to kAnsi. A
// failure to read gives 69.
int16_t Header() {
  Token t;
  if (get_token(&t) || t.code != kGroupOpen) return 69;
  if (get_token(&t)) return 69;
  if (t.code == 219) {
    if (get_token(&t) || t.code != kNumber) return 69;
  } else {
    oldT = t;
  }
  if (get_token(&t)) return 69;
  switch (t.code) {
    case 11: setcharset(kAnsi); break;
    case 137: setcharset(kMac); break;
    case 160: setcharset(kPc); break;
    case 161: setcharset(kPca); break;
    default:
      oldT = t;
      setcharset(kAnsi);
      break;
  }
  return 0;
}
}  // namespace

uint8_t tomacroman(uint8_t b) { return conv[b]; }

// Each step runs only if those before it succeeded. After a failure RtfDeInitTextRead frees what
// exists, so it must cope with a state that is half built.
int16_t RtfInitTextRead(adreadrec* r) {
  wantstyles = r->readflags & 1;
  pFRec = pCRec = pSNRec = nullptr;
  pSPRec = nullptr;
  pSPtRec = nullptr;
  pMFRec = nullptr;
  Fntnum = Annonum = 1;
  addedclosingparagraph = false;
  groupdepth = 0;
  pendingcell = false;
  Charset = kAnsi;
  for (int i = 0; i < 256; ++i) conv[i] = uint8_t(i);
  codepages_init();
  s_cbparam = r;
  int16_t e = 0;
  base = new (std::nothrow) rtfContextRec();
  if (!base) e = -108;
  if (!e) {
    base->state = rtfSTATESTUFF{chformat, -1, 0, 0, '.', ' ', nullptr, nullptr, 222, 1, -1};
    pSave = base;
    outputbuffer = new (std::nothrow) CBuffer();
    if (!outputbuffer || !outputbuffer->isinitialized()) e = -108;
  }
  if (!e) {
    tabs = NewHandle(0);
    if (!tabs) e = -108;
  }
  // Without this pair ParagraphEnd would find no follower for a paragraph without a style and
  // return -1.
  if (!e) e = addmatchrec(&pSNRec, 222, 222);
  // The entry and pSave must both exist before registerstylechange, which otherwise returns -108.
  // The savecontext that follows puts a working context on top of base, and RtfReadStuff unwinds
  // to these two after each token.
  if (!e) e = registerstylebeg();
  if (!e) e = registerstylechange(222);
  if (!e) e = savecontext();
  if (!e) {
    setdefaultparafmt();
    setdefaultcharfmt();
    e = source_init('\\', 2560, 0);
  }
  if (!e) {
    fd = r->fileref;
    if (SetFPos(fd, fsFromStart, 0)) e = -36;
  }
  if (!e) e = symbol_init();
  if (!e) e = scanner_init();
  if (!e) e = Header();
  if (!e) {
    int32_t eof = 0;
    GetEOF(fd, &eof);
    r->count = eof;
    gAllowance.start(eof);
    ad::aderror_626(int16_t(107), int32_t(0), int32_t(0), nullptr, nullptr);
  }
  if (e) RtfDeInitTextRead();
  return e;
}

int16_t RtfReadStuff(adreadrec* r) {
  s_cbparam = r;
  if (!outputbuffer) return -39;
  // The closing paragraph has been added and delivered, so a count of 0 with no error tells the
  // host that the text is complete.
  if (addedclosingparagraph && (outputbuffer->islastitem() || outputbuffer->isempty())) {
    r->count = 0;
    return 0;
  }
  while (!outputbuffer->hastextorpicture() && !addedclosingparagraph) {
    Token t;
    if (get_token(&t)) return -39;
    if (t.code == kEnd) return -39;
    if (t.code == kGroupClose && source_atend()) {
      // Added directly, not through rtfputchars, so hidden text cannot suppress it and no waiting
      // label comes out with it.
      outputbuffer->addtext("\r");
      addedclosingparagraph = true;
      break;
    }
    dotext(&t);
    // An error inside a group has ended it; reading goes on at the top.
    while (pSave && pSave->next && pSave->next->next) restorecontext();
    groupdepth = 0;
  }
  r->count = 0;
  while (!(outputbuffer->islastitem() || outputbuffer->isempty())) {
    if (outputbuffer->istextnext()) {
      r->count = outputbuffer->gettext(r->textbuf, 256);
      // Text beyond the allowance that was started with the file's length is withheld, and the
      // import ends as damaged.
      if (!gAllowance.take(r->count)) {
        r->count = 0;
        return damagedrtf();
      }
      break;
    }
    if (outputbuffer->istextattributesnext()) {
      outputbuffer->gettextattributes(r->textattr);
    } else if (outputbuffer->isparagraphattributesnext()) {
      outputbuffer->getparagraphattributes(r->paraattr);
    } else if (outputbuffer->isstyleidnext()) {
      int16_t id = 0;
      // Fetched even when styles are not wanted, so the loop can get past the item.
      outputbuffer->getstyleid(&id);
      if (wantstyles) r->parastyleid = id;
    } else {
      outputbuffer->RemoveFirstItem();
    }
  }
  r->tabs = tabs;
  return 0;
}

int16_t RtfDeInitTextRead() {
  int16_t result = 0;
  // Keeps the first error while the later steps still run, so that everything is released.
  auto step = [&result](int16_t e) {
    if (!result) result = e;
  };
  step(delmatchrecs(&pFRec));
  step(delmatchrecs(&pCRec));
  step(scanner_finl());
  step(symbol_finl());
  step(source_finl());
  // Needs outputbuffer, because restoring adds attributes to it, and comes before delstyleinfo,
  // because it may look up a style. Errors other than -108 do not count here.
  if (pSave && pSave != base && outputbuffer) step(restorecontext() == -108 ? -108 : 0);
  while (pSave && pSave != base) {
    rtfContextRec* c = pSave;
    pSave = c->next;
    delete c;
  }
  step(delstyleinfo());
  // Walks pMFRec, so it has to come before delunknownfontrecs.
  if (outputbuffer) step(listmissingfonts());
  step(delunknownfontrecs());
  codepages_finl();
  delete base;
  base = nullptr;
  pSave = nullptr;
  delete outputbuffer;
  outputbuffer = nullptr;
  if (tabs) DisposeHandle(tabs);
  tabs = nullptr;
  // The handle has just been disposed of, so the host's record must not go on pointing at it.
  if (s_cbparam) s_cbparam->tabs = nullptr;
  if (result) ad::aderror_637(result);
  return result;
}

// The answer is written only when the read succeeds, so the result has to be checked first. The
// file is then set back to its start.
int16_t fileisRTF(int16_t ref, uint8_t* answer) {
  char b[5] = {};
  int32_t n = 5;
  if (OSErr e = FSRead(ref, &n, b)) return e;
  *answer = n == 5 && b[0] != 0 && std::memcmp(b, "{\\rtf", 5) == 0;
  SetFPos(ref, fsFromStart, 0);
  return 0;
}

int16_t GetFontForScript(uint8_t script, int32_t font) {
  if (FontToScript(int16_t(font)) == script) return int16_t(font);
  Str255 s;
  GetFontName(int16_t(font), s);
  std::string name(reinterpret_cast<char*>(s + 1), s[0]);
  unsigned char tag[256];
  auto tagname = [&tag](int16_t i) {
    GETFONTTAGNAME(tag, i);
    return std::string(reinterpret_cast<char*>(tag + 1), tag[0]);
  };
  // Scripts 6, 7 and 29 add their tag to the font's name, and script 0 takes a known tag off its
  // end. If tag 1 were CE, Times CE would be looked up as Times.
  std::string look;
  switch (script) {
    case 0: {
      look = name;
      size_t blank = name.rfind(' ');
      if (blank != std::string::npos) {
        std::string last = name.substr(blank + 1);
        for (int16_t i = 1; i <= 3; ++i)
          if (last == tagname(i)) look = name.substr(0, blank);
      }
      break;
    }
    case 6: look = tagname(3) + name; break;
    case 7: look = name + " " + tagname(2); break;
    case 29: look = name + " " + tagname(1); break;
    default: look = name; break;
  }
  Str255 p;
  p[0] = uint8_t(std::min<size_t>(look.size(), 255));
  std::memcpy(p + 1, look.data(), p[0]);
  int16_t f = 0;
  GetFNum(p, &f);
  // GetFNum gives 0 for a name it does not know, which becomes -1 here.
  return f == 0 ? -1 : f;
}

int16_t ConvertWinLangToMacLang(int16_t lang) {
  // The two full numbers are tested first because the table goes by the low byte alone: 2055 has
  // the low byte 7 and would give 3 instead of 19. 1036 has the low byte 12 and gives 1; a
  // language not listed gives 0.
  if (lang == 1033) return 0;
  if (lang == 2055) return 19;
  static const int16_t kRegions[][2] = {{2, 72},  {5, 56},  {6, 9},   {7, 3},  {8, 20},  {9, 2},   {10, 8},
                                        {11, 17}, {12, 1},  {14, 43}, {16, 4}, {19, 5},  {20, 12}, {21, 42},
                                        {22, 10}, {24, 73}, {25, 49}, {26, 65}, {29, 7}, {31, 24}};
  for (auto& r : kRegions)
    if (r[0] == (lang & 0xFF)) return r[1];
  return 0;
}

int16_t listmissingfonts() {
  for (rtfMissingFontRec* m = pMFRec; m; m = m->next) {
    // Fonts that the document defines but does not use are not reported.
    if (!m->used) continue;
    unsigned char item[256];
    GETRTFS(item, 2);
    ad::aderror_626(int16_t(1000), int32_t(0), int32_t(0), static_cast<const uint8_t*>(m->name),
                    static_cast<const uint8_t*>(item));
    ad::aderror_637(errMissingFont);
  }
  return 0;
}
