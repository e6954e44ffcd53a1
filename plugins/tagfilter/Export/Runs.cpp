// The export's buffers and output, the value formatters, the style-sheet
// references and the run writer: plain text, special characters, index
// marks, hidden runs and custom data of plug-ins.
#include <cstring>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "Export/ExportState.h"
#include "glue/HostFunctions.h"
#include "Import/ImportState.h"
#include "glue/TextHelpers.h"

namespace tagexport {

// Turns chunks of text into tagged output and owns the buffers and state of an export, between
// initexport and deinitexport. References and tags are built in cmdstr, characters in outstr, and
// both reach the file through flwrite. writeparastyle and writetextstyle write a reference and
// record what it implies, for later comparisons. foliantexttotag treats a chunk by its run kind as
// index mark, custom data, hidden run or visible text, and svd_opcode keeps the kind by which a
// following chunk is recognised as a continuation.
int16_t pathref = 0;
int32_t fserr = 0;
uint8_t* cmdstr = nullptr;
int32_t csindex = 0;
uint8_t* outstr = nullptr;
// Last byte handled, where 13 means that a paragraph starts next; h_lastout keeps it during a
// hidden run.
uint16_t lastout = 13, h_lastout = 13;
int32_t svd_opcode = kCustomRunKind;
// 0 outside a hidden run; otherwise one more than the number of its chunks written so far.
uint16_t hiddenflag = 0;
int16_t h_csum = 0;
bool tagcustomflag = false;
uint32_t customowner = 0;
tabspec currtabs{};
int16_t curr_ptextstyleid = 0, curr_tabindex = -1;
parastylerec** defaultparastyle = nullptr;
txtstylerec** defaulttextstyle = nullptr;
unsigned char* colorstrs[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
uint8_t doclanguage = 0;

namespace {

constexpr int32_t kIndexOpen = 0x494E4443, kIndexRange = 0x494E4423, kIndexPoint = 0x494E4463;
constexpr uint16_t kNonBreaking = 0x80;

void Three(uint8_t b, uint8_t* out, int32_t* n) {
  out[(*n)++] = uint8_t('0' + b / 100);
  out[(*n)++] = uint8_t('0' + b / 10 % 10);
  out[(*n)++] = uint8_t('0' + b % 10);
}

void WriteOut(int32_t* n) {
  if (*n) {
    int32_t count = *n;
    fserr = flwrite(pathref, &count, outstr);
  }
  *n = 0;
}

// The default style records, decoded from the resource's big-endian form.
template <class R>
bool LoadDefault(OSType type, R*** out, void (*decode)(const uint8_t*, R&), Size size) {
  Handle h = NewHandleClear(Size(sizeof(R)));
  if (!h) {
    fserr = MemError() ? MemError() : memFullErr;
    return false;
  }
  int16_t resfile = -1;
  ad::adresource_1523(&resfile);
  // Get1Resource searches the current file alone, so that file is switched for the call and put
  // back whether or not the record is found.
  int16_t saved = CurResFile();
  UseResFile(resfile);
  Handle r = Get1Resource(type, 1);
  bool ok = r && GetHandleSize(r) >= size;
  if (ok) decode(reinterpret_cast<const uint8_t*>(*r), *reinterpret_cast<R*>(*h));
  if (r) ReleaseResource(r);
  UseResFile(saved);
  if (!ok) {
    DisposeHandle(h);
    return false;
  }
  *out = reinterpret_cast<R**>(h);
  return true;
}

void FreeTabs(tabspec& t) {
  if (t.tabs) DisposeHandle(t.tabs);
  t.tabs = nullptr;
}

// The attributes in force taken from a paragraph style's tab specification.
void TakeTabs(const tabspec& from, int16_t tabindex) {
  // The old copy goes first, so from must not be currtabs itself. HandToHand duplicates the block,
  // so the caller may release its own handle afterwards.
  FreeTabs(currtabs);
  currtabs.host0 = from.host0;
  currtabs.count = from.count;
  curr_tabindex = tabindex;
  if (from.count) {
    // Stands for tabs that came with a style; TabCheck then compares contents instead of numbers.
    curr_tabindex = -2;
    Handle h = from.tabs;
    if (h && HandToHand(&h) == noErr) currtabs.tabs = h;
  }
}

void CloseHiddenAtEnd() {
  hiddenflag = 0;
  csindex = 0;
  cmdappend(")[");
  cmdint(h_csum);
  cmdappend("]>");
  cmdflush();
}

// A length-prefixed text field in quotes, escaped.
void QuotedField(const unsigned char* text, uint8_t* buffer, int32_t* index) {
  // Copied because escapename works in place. Up to 257 bytes go in without a check, so the caller
  // answers for the room.
  unsigned char name[256];
  std::memcpy(name, text, size_t(text[0]) + 1);
  escapename(name);
  buffer[(*index)++] = '"';
  std::memcpy(buffer + *index, name + 1, name[0]);
  *index += name[0];
  buffer[(*index)++] = '"';
}

void StyleNameField(int16_t number, bool para, uint8_t* buffer, int32_t* index) {
  // Passed on unescaped, since QuotedField escapes; doing it here too would double the
  // backslashes.
  unsigned char name[256] = {0};
  if (number > 0) {
    if (para) {
      parastylerec p{};
      if (fetchpara(number, &p)) {
        name[0] = uint8_t(strnlen(reinterpret_cast<char*>(p.head.name), 63));
        std::memcpy(name + 1, p.head.name, name[0]);
        releasetabs(p.tabs);
      }
    } else {
      txtstylerec t{};
      if (fetchchar(number, &t)) {
        name[0] = uint8_t(strnlen(reinterpret_cast<char*>(t.head.name), 63));
        std::memcpy(name + 1, t.head.name, name[0]);
      }
    }
  }
  QuotedField(name, buffer, index);
}

void StyleName(const stylehead& h, unsigned char* out) {
  out[0] = uint8_t(strnlen(reinterpret_cast<const char*>(h.name), 63));
  std::memcpy(out + 1, h.name, out[0]);
  escapename(out);
}

}  // namespace

// Style numbers start at 1, so number 1 asks for index 0. Zero and negative numbers, among them
// the -2 of a style's own attributes, fail without a lookup.
bool fetchpara(int16_t id, parastylerec* out) { return id > 0 && getstylebyindex2(int16_t(id - 1), out, true); }
bool fetchchar(int16_t id, txtstylerec* out) { return id > 0 && getstylebyindex2(int16_t(id - 1), out, false); }
void releasetabs(tabspec& t) { FreeTabs(t); }

void cmdappend(const uint8_t* bytes, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // A full buffer is written out before the next byte goes in, so longer text passes through in
    // parts, and setting csindex to 0 drops just what hasn't been flushed.
    if (csindex >= kBufferSize) cmdflush();
    cmdstr[csindex++] = bytes[i];
  }
}
void cmdappend(const char* s) { cmdappend(reinterpret_cast<const uint8_t*>(s), int32_t(std::strlen(s))); }
void cmdpstr(const unsigned char* p) { cmdappend(p + 1, p[0]); }
void cmdint(int32_t v) { cmdappend(std::to_string(v).c_str()); }
void cmdflush() {
  int32_t count = csindex;
  fserr = flwrite(pathref, &count, cmdstr);
  csindex = 0;
}
void cmdvalue(int16_t format, Fixed v) {
  uint8_t text[256];  // the host's text is length-prefixed: at most 255
  int32_t n = 0;
  valtobuffer(format, 0, v, text, &n);
  cmdappend(text, n);
}

int32_t initexport() {
  cmdstr = reinterpret_cast<uint8_t*>(NewPtrClear(kBufferSize));
  if (!cmdstr) return MemError() ? MemError() : memFullErr;
  outstr = reinterpret_cast<uint8_t*>(NewPtrClear(kBufferSize));
  if (!outstr) {
    int32_t e = MemError() ? MemError() : memFullErr;
    DisposePtr(reinterpret_cast<Ptr>(cmdstr));
    cmdstr = nullptr;
    return e;
  }
  // From here on a failure frees both buffers, the record handles and the names made so far, and
  // returns -1 even where fserr is still 0.
  auto fail = [] {
    DisposePtr(reinterpret_cast<Ptr>(cmdstr));
    DisposePtr(reinterpret_cast<Ptr>(outstr));
    cmdstr = outstr = nullptr;
    if (defaultparastyle) DisposeHandle(reinterpret_cast<Handle>(defaultparastyle));
    if (defaulttextstyle) DisposeHandle(reinterpret_cast<Handle>(defaulttextstyle));
    defaultparastyle = nullptr;
    defaulttextstyle = nullptr;
    for (auto& c : colorstrs) {
      if (c) DisposePtr(reinterpret_cast<Ptr>(c));
      c = nullptr;
    }
    return int32_t(-1);
  };
  // A missing Normal record fails the start as a failed handle does.
  if (!LoadDefault(FourCC("STYP"), &defaultparastyle, &tagimport::decodeparastyle, 244) ||
      !LoadDefault(FourCC("STYT"), &defaulttextstyle, &tagimport::decodetextstyle, 140))
    return fail();
  for (auto& c : colorstrs) {
    c = reinterpret_cast<unsigned char*>(NewPtrClear(64));
    if (!c) {
      fserr = MemError() ? MemError() : memFullErr;
      return fail();
    }
  }
  Handle list = ad::adcolor_343();
  const int16_t numbers[5] = {5, 6, 7, 1, 0};
  for (int i = 0; i < 5; ++i)
    if (list) ad::adcolor_369(list, numbers[i], 0, 64, colorstrs[i]);
  doclanguage = (*defaultparastyle)->paragraph.hyphlanguage;
  svd_opcode = kCustomRunKind;
  currtabs = tabspec{};
  return 0;
}

int32_t deinitexport() {
  // Comes before the buffers are freed, because the closing text passes through cmdstr.
  if (hiddenflag) CloseHiddenAtEnd();
  DisposePtr(reinterpret_cast<Ptr>(cmdstr));
  DisposePtr(reinterpret_cast<Ptr>(outstr));
  cmdstr = outstr = nullptr;
  FreeTabs(currtabs);
  ad::admemory_1028(&currtabs, 8);
  currtabs = tabspec{};
  if (defaultparastyle) {
    FreeTabs((*defaultparastyle)->tabs);
    DisposeHandle(reinterpret_cast<Handle>(defaultparastyle));
  }
  if (defaulttextstyle) DisposeHandle(reinterpret_cast<Handle>(defaulttextstyle));
  defaultparastyle = nullptr;
  defaulttextstyle = nullptr;
  for (auto& c : colorstrs) {
    if (c) DisposePtr(reinterpret_cast<Ptr>(c));
    c = nullptr;
  }
  return 0;
}

int16_t flwrite(int16_t file, int32_t* count, const void* bytes) {
  if (*count <= 0) return 0;
  if (useiobuffer) return int16_t(ad::adfilter_745(file, bytes, count));
  return int16_t(FSWrite(file, count, bytes));
}

// Puts a backslash before characters that have a meaning in tags: a:b with length 3 becomes a\:b
// with length 4. The result replaces name, which needs room for 256 bytes.
void escapename(unsigned char* name) {
  unsigned char tempstr[256];
  int n = 0;
  bool added = false;
  for (int i = 1; i <= name[0]; ++i) {
    uint8_t c = name[i];
    bool special = c == '"' || c == '=' || c == ':' || c == '>' || c == '\\';
    // Within 255 characters, and an escape is never split from its byte.
    if (n + (special ? 2 : 1) > 255) break;
    if (special) {
      tempstr[++n] = '\\';
      added = true;
    }
    tempstr[++n] = c;
  }
  if (!added) return;
  tempstr[0] = uint8_t(n);
  ad::adnumstr_1093(name, tempstr);
}

void valtobuffer(int16_t format, int16_t, int32_t value, uint8_t* buffer, int32_t* index) {
  if (format == 0) {
    std::string s = std::to_string(value);
    std::memcpy(buffer + *index, s.data(), s.size());
    *index += int32_t(s.size());
    return;
  }
  uint8_t text[256] = {0};
  ad::adnumstr_1116(format, value, text);
  // A comma separates the fields of a tag, so a host text such as 1,5 goes out as 1.5.
  for (int i = 1; i <= text[0]; ++i) buffer[(*index)++] = text[i] == ',' ? uint8_t('.') : text[i];
}

// Sets the style numbers, the tabs and, except for style 0, currtext and currpara to what the
// reference implies, which the driver then compares with the chunk. If the style can't be fetched,
// no reference is written and that state stays.
void writeparastyle(int16_t style) {
  csindex = 0;
  if (style == 0) {
    cmdappend("@:");
    curr_textstyleid = curr_ptextstyleid = 0;
    curr_tabindex = -1;
  } else if (style == 1) {
    cmdappend("@$:");
    currtext = paratext = (*defaulttextstyle)->attributes;
    currpara = (*defaultparastyle)->paragraph;
    curr_textstyleid = curr_ptextstyleid = 1;
    TakeTabs((*defaultparastyle)->tabs, currpara.tabindex);
  } else {
    parastylerec p{};
    if (!fetchpara(style, &p)) return;
    unsigned char name[256];
    StyleName(p.head, name);
    cmdappend("@");
    cmdpstr(name);
    cmdappend(":");
    txtattrib attributes{};
    int16_t number = 1;
    txtstylerec c{};
    // -2 marks character attributes held in the paragraph style itself. If a named character style
    // can't be fetched, the default's attributes and number 1 stand in.
    if (p.charstyle == -2) {
      attributes = p.attributes;
      number = -2;
    } else if (fetchchar(p.charstyle, &c)) {
      attributes = c.attributes;
      number = p.charstyle;
    } else {
      attributes = (*defaulttextstyle)->attributes;
    }
    currtext = paratext = attributes;
    curr_textstyleid = curr_ptextstyleid = number;
    currpara = p.paragraph;
    TakeTabs(p.tabs, p.paragraph.tabindex);
    releasetabs(p.tabs);
  }
  cmdflush();
}

void writetextstyle(int16_t style, const txtattrib* chunkattributes) {
  // The driver may have paragraph tags waiting in cmdstr. They are set aside while the reference
  // is built and flushed; the copy is as large as cmdstr, so even a full buffer fits.
  int32_t held = csindex;
  uint8_t saved[kBufferSize];
  std::memcpy(saved, cmdstr, size_t(held));
  csindex = 0;
  if (style == 0) {
    cmdappend("<@>");
  } else if (style == 1) {
    const txtattrib& normal = (*defaulttextstyle)->attributes;
    // The x is written when the chunk differs from its style. txtdiff changes txtchngd, so the
    // driver compares again before it reads the count.
    cmdappend(txtdiff(chunkattributes, &normal) ? "<x@$>" : "<@$>");
    currtext = normal;
  } else if (style == -2) {
    cmdappend("<@$p>");
    currtext = paratext;
  } else {
    txtstylerec c{};
    if (!fetchchar(style, &c)) {
      csindex = held;
      std::memcpy(cmdstr, saved, size_t(held));
      return;
    }
    cmdappend(txtdiff(chunkattributes, &c.attributes) ? "<x@" : "<@");
    if (style == curr_ptextstyleid) {
      cmdappend("$p");
    } else {
      unsigned char name[256];
      StyleName(c.head, name);
      cmdpstr(name);
    }
    cmdappend(">");
    currtext = c.attributes;
  }
  cmdflush();
  // Paragraph tags assembled before stay buffered: in the file they follow
  // the reference.
  std::memcpy(cmdstr, saved, size_t(held));
  csindex = held;
}

// Characters that writespclchar gives a ! form under the non-breaking bit, and also the tab, which
// is <\t> either way.
bool isValidNBchar(uint8_t c) {
  return c == ' ' || c == 9 || c == 0xCA || c == 0x10 || c == 0x0F || c == '-' || c == 0xD1;
}

// A plain space or a return stays one byte. A non-breaking hyphen gives <\!->, and a byte without
// a letter of its own, such as 18, gives <\#018>, the longest form with seven bytes.
void writespclchar(uint8_t c, const txtattrib* attributes, uint8_t* buffer, int32_t* index) {
  bool nb = attributes->face & kNonBreaking;
  if ((c == ' ' && !nb) || c == 13) {
    buffer[(*index)++] = c;
    return;
  }
  buffer[(*index)++] = '<';
  buffer[(*index)++] = '\\';
  auto put = [&](const char* s) {
    for (; *s; ++s) buffer[(*index)++] = uint8_t(*s);
  };
  auto bang = [&](const char* s) {
    if (nb) put("!");
    put(s);
  };
  switch (c) {
    case 1: put("2"); break;
    case 2: put("3"); break;
    case 3: put("4"); break;
    case 7: put("n"); break;
    case 9: put("t"); break;
    case 11: put("c"); break;
    case 12: put("b"); break;
    case 15: bang("q"); break;
    case 16: bang("p"); break;
    case 29: put("d"); break;
    case 30: put("i"); break;
    case 31: put("h"); break;
    case 32: put("!s"); break;
    case 45: bang("-"); break;
    case '<': case '>': case '@': buffer[(*index)++] = c; break;
    case 0xCA: bang("f"); break;
    case 0xD1: bang("m"); break;
    default:
      buffer[(*index)++] = '#';
      Three(c, buffer, index);
  }
  buffer[(*index)++] = '>';
}

void addindexinformation(int32_t offset, uint8_t* buffer, int32_t* index) {
  indexrequest* r = static_cast<indexrequest*>(static_cast<void*>(NewPtrClear(sizeof(indexrequest))));
  if (!r) return;
  ad::adgetsettext_849(0, &r->story, nullptr, nullptr, nullptr);
  r->offset = offset;
  auto ask = reinterpret_cast<int32_t (*)(indexrequest*)>((*indexfuncs)[0]);
  // Only the low byte of the answer counts. If it is zero, no fields are added and the caller
  // closes the tag as it is.
  if (!(ask(r) & 0xFF)) {
    DisposePtr(reinterpret_cast<Ptr>(r));
    return;
  }
  auto comma = [&] { buffer[(*index)++] = ','; };
  static const unsigned char kEmpty[1] = {0};
  comma();
  QuotedField(r->levels[0], buffer, index);
  comma();
  // The levels end with an empty field or with the fourth: A alone gives "A","", A and B give
  // "A","B","", and once there is a third level the fourth is written even if empty.
  if (r->levels[1][0]) {
    QuotedField(r->levels[1], buffer, index);
    comma();
    if (r->levels[2][0]) {
      QuotedField(r->levels[2], buffer, index);
      comma();
      QuotedField(r->levels[3], buffer, index);
    } else {
      QuotedField(kEmpty, buffer, index);
    }
  } else {
    QuotedField(kEmpty, buffer, index);
  }
  comma();
  QuotedField(r->sorttext, buffer, index);
  comma();
  StyleNameField(r->charstyle, false, buffer, index);
  comma();
  valtobuffer(0, 0, r->scopekind, buffer, index);
  comma();
  if (r->scopekind == 2) StyleNameField(r->scopevalue, true, buffer, index);
  else valtobuffer(0, 0, r->scopevalue, buffer, index);
  comma();
  QuotedField(r->scopekind == 6 ? r->entry : kEmpty, buffer, index);
  DisposePtr(reinterpret_cast<Ptr>(r));
}

int32_t foliantexttotag(adwriterec* rec) {
  const int32_t k = rec->chunkattr->runkind;
  const auto* chunk = reinterpret_cast<const uint8_t*>(rec->chunk);
  int32_t len = rec->chunklen;
  if (k == 1) {
    // Makes the driver drop the data chunk that follows.
    svd_opcode = 1;
    return 0;
  }
  if (k == kIndexOpen || k == kIndexRange || k == kIndexPoint) {
    if (indexpresent) {
      csindex = 0;
      if (k == kIndexOpen) {
        cmdappend("<XO>");
      } else {
        cmdappend(k == kIndexRange ? "<XC" : "<XI");
        // The fields of one entry: at most four levels, sort text, entry
        // text and two names of 255 escaped characters, well within cmdstr.
        addindexinformation(rec->rangestart, cmdstr, &csindex);
        cmdappend(">");
      }
      cmdflush();
    }
    // Set even when no tag was written, so the mark's data chunks are dropped rather than exported
    // as text.
    svd_opcode = k;
    return 0;
  }
  if (k == 353) {
    tagcustomflag = true;
    return 0;
  }
  if (k == 128 && tagcustomflag) {
    customdatarec x{};
    x.datalen = len;
    x.data = const_cast<uint8_t*>(chunk);
    bool first = customowner == 0;
    // Data too short to name its owner is written as hidden data, as for
    // an owner that is absent; nothing is read past the chunk.
    if (!first || len >= 5) {
      // The first chunk begins with the owner's code, high byte first, and a fifth byte that is
      // skipped: of 12 bytes, 7 go to the owner. Later chunks are data throughout.
      if (first) {
        customowner = uint32_t(chunk[0]) << 24 | uint32_t(chunk[1]) << 16 | uint32_t(chunk[2]) << 8 | chunk[3];
        x.datalen = len - 5;
        x.data = const_cast<uint8_t*>(chunk) + 5;
      }
      int32_t answer = ad::adaddendix_2502(customowner, tagdatacode + 1, &x, 0, 0);
      // A first chunk the owner refuses falls through and is written as hidden data; later ones
      // end here whatever the answer.
      if (!first || answer == 0) return 0;
    }
  }
  // Taken as unsigned, so a code with its top bit set also counts as above 255. The tag opens with
  // <A(4, for custom data that no owner took, <A(3, and the quoted code for other kinds, and plain
  // <A( for kCustomRunKind.
  if ((!hiddenflag && uint32_t(k) > 255) || tagcustomflag) {
    csindex = 0;
    cmdappend("<A(");
    if (k == kCustomRunKind) {
      svd_opcode = k;
    } else if (tagcustomflag) {
      tagcustomflag = false;
      customowner = 0;
      cmdappend("4,");
      svd_opcode = 128;
    } else {
      svd_opcode = k;
      cmdappend("3,\"");
      for (int s = 24; s >= 0; s -= 8) {
        uint8_t b = uint8_t(uint32_t(k) >> s);
        if (b == '"') cmdappend("\\");
        cmdappend(&b, 1);
      }
      cmdappend("\",");
    }
    h_csum = 0;
    h_lastout = lastout;
    cmdflush();
  }
  if (!hiddenflag && k == svd_opcode) hiddenflag = 1;
  if (hiddenflag && k != svd_opcode) lastout = 13;
  // A byte 4 at the start of the first hidden chunk is left out of the text and the checksum.
  int32_t i = hiddenflag == 1 && len > 0 && chunk[0] == 4 ? 1 : 0;
  int32_t n = 0;
  int32_t last = -1;
  if (hiddenflag) {
    for (; i < len; ++i) {
      uint8_t b = chunk[i];
      last = b;
      // Sums the raw bytes, not their escapes, and wraps at 16 bits: 32767 + 1 gives -32768.
      h_csum = int16_t(uint16_t(h_csum) + b);
      // A closing parenthesis ends the data, so it is escaped too, as \#041.
      if (b == '\\' || b == '>' || b == ')' || b < 32 || b > 126) {
        outstr[n++] = '\\';
        outstr[n++] = '#';
        Three(b, outstr, &n);
      } else {
        outstr[n++] = b;
      }
      if (n >= kFlushAt) WriteOut(&n);
    }
  } else {
    const txtattrib* a = rec->chunkattr;
    bool nb = a->face & kNonBreaking;
    for (; i < len; ++i) {
      uint8_t b = chunk[i];
      last = b;
      if (b == 0) {
        // A NUL at the chunk's end has no code byte: it is dropped.
        if (i + 1 >= len) break;
        // Two bytes form one code: 1 gives l, 2 gives c, others b, with a minus for the high bit.
        // The bytes 0 and 0x81 become <?-l>.
        uint8_t c = chunk[++i];
        last = c;
        outstr[n++] = '<';
        outstr[n++] = '?';
        if (c & 0x80) outstr[n++] = '-';
        uint8_t v = c & 0x7F;
        outstr[n++] = v == 1 ? 'l' : v == 2 ? 'c' : 'b';
        outstr[n++] = '>';
      } else if (b == 9 || (b >= 32 && b <= 127) || b == 0xCA || b == 0xD1) {
        // 0xCA and 0xD1 are tagged even without the non-breaking bit; a space or hyphen needs it.
        if ((nb && isValidNBchar(b)) || b == '<' || b == '>' || b == '@' || b == 0xCA || b == 0xD1)
          writespclchar(b, a, outstr, &n);
        else
          outstr[n++] = b;
      } else if (b >= 128) {
        outstr[n++] = b;
      } else if (b == 1 || b == 2 || b == 3 || b == 7 || b == 11 || b == 12 || b == 13 || (b >= 15 && b <= 20) ||
                 b == 29 || b == 30 || b == 31) {
        writespclchar(b, a, outstr, &n);
        if (b == 11 || b == 12 || i + 1 < len) WriteOut(&n);
      }
      if (n >= kFlushAt) WriteOut(&n);
    }
  }
  // An empty chunk leaves lastout alone, so a pending paragraph start isn't lost.
  if (last >= 0) lastout = uint16_t(last);
  WriteOut(&n);
  if (hiddenflag) ++hiddenflag;
  return fserr;
}

}  // namespace tagexport
