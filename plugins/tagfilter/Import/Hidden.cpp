// Hidden plug-in data (<A(...)>), index marks (<XO>, <XC ...>, <XI ...>)
// and data for other plug-ins (<X"code",...>) on import.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "Import/ImportState.h"
#include "glue/TextHelpers.h"

// The entry record the index plug-in's first function takes.
#pragma pack(push, 2)
struct indexentryrec {
  int32_t box;
  int32_t start;
  int32_t end;
  unsigned char level[4][256];
  unsigned char sort[256];
  int16_t charstyle;  // 1-based, 0 none
  int8_t kind;
  uint8_t pad1295;
  int16_t value;
  unsigned char xref[256];
  uint8_t pad1554[2];
};
#pragma pack(pop)
// The record is handed over as raw memory, so the layout must hold: 12 bytes of positions, 1024 of
// level texts and 256 of sort text put charstyle at 1292.
static_assert(sizeof(indexentryrec) == 1556 && offsetof(indexentryrec, charstyle) == 1292);
static_assert(offsetof(indexentryrec, kind) == 1294 && offsetof(indexentryrec, value) == 1296);
static_assert(offsetof(indexentryrec, xref) == 1298);


namespace tagimport {

namespace {

// Leaves the '>' current and unconsumed; at the end of the data it simply returns.
void SkipToClose(ImportState& st) {
  while (st.tag_count > 0 && cur(st) != '>')
    if (!adv(st)) return;
}

// A four-character code up to a quote, after quotes and commas.
uint32_t ReadCode(ImportState& st) {
  while (st.tag_count > 0 && (isquote(cur(st)) || cur(st) == ','))
    if (!adv(st)) return 0;
  uint32_t code = 0;
  // Bytes shift in from the right, so a shorter code ends up in the low bytes: three letters IND
  // give 0x494E44, while IND and a space give 0x494E4420.
  for (int k = 0; k < 4 && st.tag_count > 0 && !isquote(cur(st)); ++k) {
    if (cur(st) == '\\' && !adv(st)) return code;
    code = code << 8 | cur(st);
    if (!adv(st)) return code;
  }
  if (st.tag_count > 0 && isquote(cur(st))) adv(st);
  if (st.tag_count > 0 && cur(st) == ',') adv(st);
  return code;
}

// The entry's texts: each after a ','; false when one is missing.
bool Field(ImportState& st, unsigned char* out) {
  // Emptied first, so that a missing field leaves an empty Pascal string. getname's result is not
  // tested: an empty text still counts as present, only a missing comma or the end of the data
  // fails.
  out[0] = 0;
  if (cur(st) != ',') return false;
  if (!adv(st)) return false;
  getname(st, out, 256);
  return true;
}

}  // namespace

int16_t decodeindex(ImportState& st, adreadrec* rec) {
  if (!indexpresent || st.appendinfo || st.indexposhndl.empty() || !rec) {
    SkipToClose(st);
    return 0;
  }
  indexentryrec e;
  ad::admemory_1028(&e, int32_t(sizeof e));
  ad::adbox_217(&e.box);
  e.start = st.indexposhndl.back();
  // Starts are taken from the back, so nested marks pair innermost first. The start is used up
  // before the entry is parsed, so a malformed entry does not leave it for the next one.
  st.indexposhndl.pop_back();
  e.end = *rec->textend;
  if (cur(st) == '>') return 0;
  unsigned char name[256];
  bool ok = Field(st, e.level[0]) && Field(st, e.level[1]);
  // The third level is in the text only when the second is not empty, and the fourth only when the
  // third is not. With levels "a","b","" three fields are read and the next one is already the
  // sort text.
  if (ok && e.level[1][0]) ok = Field(st, e.level[2]);
  if (ok && e.level[2][0]) ok = Field(st, e.level[3]);
  ok = ok && Field(st, e.sort) && Field(st, name);
  if (ok) {
    int16_t k = 0;
    // k is the host's 0-based style index, the record counts from 1; an empty or unknown name
    // gives 0.
    e.charstyle = name[0] && getstylebyname2(name, nullptr, &k, false) ? int16_t(k + 1) : 0;
    Fixed v = 0;
    ok = cur(st) == ',' && adv(st);
    if (ok && buf2fixed(st, 3, &v)) e.kind = int8_t(whole(v));
    ok = ok && cur(st) == ',' && adv(st);
    if (ok) {
      // For kind 2 the value is a paragraph style, given by name and stored 1-based; for other
      // kinds it is a plain number.
      if (e.kind == 2) {
        getname(st, name, 256);
        e.value = name[0] && getstylebyname2(name, nullptr, &k, true) ? int16_t(k + 1) : 0;
      } else if (buf2fixed(st, 5, &v)) {
        e.value = whole(v);
      }
    }
    ok = ok && Field(st, e.xref);
  }
  // A malformed entry makes none; the decoder goes on where it stopped.
  if (!ok) return 0;
  SkipToClose(st);
  using IndexFn = int32_t (*)(indexentryrec*);
  int32_t n = reinterpret_cast<IndexFn>((*indexfuncs)[0])(&e);
  *rec->textend += n;
  return 0;
}

int16_t starthidden(ImportState& st, adreadrec* rec) {
  if (cur(st) == '(' && !adv(st)) return 0;
  if (cur(st) == ',' && !adv(st)) return 0;
  uint8_t b = cur(st);
  if (b < '1') {
    while (st.tag_count > 0 && cur(st) != '\\' && cur(st) != '>' && cur(st) != 13)
      if (!adv(st)) return 0;
    return 0;
  }
  int32_t kind = kCustomRunKind;
  if (b == '3') {
    if (!adv(st)) return 0;
    uint32_t code = ReadCode(st);
    // The first test matches IND followed by any fourth byte, the second the bare three letters.
    // Such data is skipped whole and starts no hidden run.
    if ((code >> 8) == 0x494E44 || code == 0x494E44) {  // 'IND'
      SkipToClose(st);
      return 0;
    }
    kind = int32_t(code);
  } else if (b == '4') {
    if (!adv(st)) return 0;
    if (cur(st) == ',' && !adv(st)) return 0;
    kind = 353;
  }
  if (st.appendinfo || !rec || !rec->textend) {
    SkipToClose(st);
    return 0;
  }
  // Kept so that gethidden can delete the whole run, this placeholder included, if the checksum at
  // its end does not match.
  st.h_selstart = *rec->textend;
  rec->textattr->runkind = kind;
  rec->textbuf[0] = 4;
  st.index = 1;
  st.h_csum = 0;
  // Makes gettagged end this record at once without consuming a byte, and sends its next call to
  // gethidden, which continues from the current byte.
  st.hiddenflag = true;
  st.ignorethisline = true;
  return 0;
}

int16_t gethidden(ImportState& st, adreadrec* rec, bool*) {
  int32_t box = 0;
  ad::adbox_217(&box);
  rec->textattr->runkind = 128;
  // Data longer than one record comes out over several calls: at the limit hiddenflag stays set,
  // and the next call resumes here. h_csum runs on across those calls, since starthidden alone
  // zeroes it.
  while (st.tag_count > 0 && cur(st) != ')' && cur(st) != '>' && cur(st) != 13 && st.index < 246) {
    uint8_t b = cur(st);
    bool more = adv(st);
    if (b == '\\' && more) {
      if (cur(st) == '#') {
        if (adv(st)) getascii(st, &b);
      } else {
        b = cur(st);
        adv(st);
      }
    }
    rec->textbuf[st.index++] = char(b);
    st.h_csum = int16_t(st.h_csum + b);
    if (!more) break;
  }
  int16_t error = 0;
  bool rejected = false;
  uint8_t stop = st.tag_count > 0 ? cur(st) : 0;
  if (stop != '>' && st.fserr && st.fserr != eofErr) error = st.fserr;
  if (st.tag_count <= 0) {
    st.hiddenflag = false;
  } else if (stop == ')' || stop == '>' || stop == 13) {
    if (stop == ')') {
      adv(st);
      if (st.tag_count > 0 && cur(st) == '[') {
        Fixed n = 0;
        // For the data AB the sum is 65 + 66 = 131, so [131] is accepted and [130] rejected. A
        // missing or unreadable number, or a sum of 0, rejects nothing.
        if (adv(st) && buf2fixed(st, 6, &n) && st.h_csum != 0 && st.h_csum != whole(n)) rejected = true;
        if (st.tag_count > 0 && cur(st) == ']') adv(st);
      }
    }
    st.hiddenflag = false;
    if (st.tag_count > 0) adv(st);
  }
  if (!rejected) {
    st.fserr = 0;
    return error;
  }
  Handle story = nullptr;
  int32_t s = 0, e = 0, length = 0;
  ad::adgetsettext_849(0, &story, &s, &e, &length);
  // Removes what earlier calls put into the story. The bytes gathered in this call are still in
  // textbuf, so setting index to 0 drops them.
  if (st.h_selstart <= *rec->textend && *rec->textend <= length + 1) {
    fedelchars(box, st.h_selstart, *rec->textend);
    *rec->textend = st.h_selstart;
  }
  rec->textattr->runkind = 0;
  st.index = 0;
  st.hiddenflag = false;
  int16_t r = st.fserr == eofErr ? 0 : st.fserr;
  return r;
}

int16_t pluginpayload(ImportState& st, adreadrec* rec) {
  uint32_t code = ReadCode(st);
  if (st.appendinfo || !rec || !rec->textend) {
    SkipToClose(st);
    return 0;
  }
  tagdatarec x{};
  x.textend = *rec->textend;
  std::vector<uint8_t> buf(256, 0);
  int32_t n = 0;
  bool ok = true;
  auto send = [&]() {
    x.count = n;
    x.bytes = buf.data();
    x.custom = 0;
    // After the first refusal nothing more is sent, but the payload is still read to its end. The
    // flag makes deinitimport show one warning for the import.
    if (ok && ad::adaddendix_2502(code, tagdatacode, &x, 0, 0) != 0) {
      ok = false;
      st.pluginmissing = true;
    }
    n = 0;
  };
  while (st.tag_count > 0 && cur(st) != '>') {
    uint8_t b = cur(st);
    if (!adv(st)) break;
    // The writer's escape is \#nnn (a decimal byte). The older form, a
    // backslash and digits, also takes the byte after them.
    if (b == '\\' && st.tag_count > 0) {
      if (cur(st) == '#') {
        if (adv(st)) getascii(st, &b);
      } else if (cur(st) >= '0' && cur(st) <= '9') {
        getascii(st, &b);
        if (st.tag_count > 0 && !adv(st)) break;
      } else {
        b = cur(st);
        adv(st);
      }
    }
    buf[size_t(n++)] = b;
    // Sending at 256 also resets n, which keeps the next store inside the buffer.
    if (n == 256) send();
  }
  if (n > 0) send();
  // What the owner hands back, piece by piece.
  for (int guard = 0; ok && guard < 4096; ++guard) {
    x.custom = 0;
    x.count = 0;
    x.bytes = nullptr;
    if (ad::adaddendix_2502(code, tagdatacode, &x, 0, 0) != 0 || x.count <= 0 || !x.bytes) break;
    int32_t at = *rec->textend;
    // Custom data becomes a character 4 of run kind 353, then a run of kind 128 holding the code,
    // high byte first, a zero and the bytes. Ten bytes make 15 characters after the 4.
    if (x.custom) {
      fesetattrib(11, 353);
      feputchar(at, 4);
      *rec->textend += 1;
      std::vector<uint8_t> item(size_t(x.count) + 5);
      for (int k = 0; k < 4; ++k) item[size_t(k)] = uint8_t(code >> (24 - 8 * k));
      item[4] = 0;
      std::memcpy(item.data() + 5, x.bytes, size_t(x.count));
      fesetattrib(11, 128);
      feputchars(*rec->textend, int32_t(item.size()), item.data());
      *rec->textend += int32_t(item.size());
    } else {
      fesetattrib(11, 0);
      feputchars(at, x.count, x.bytes);
      *rec->textend += x.count;
    }
    // Puts the run kind back to that of the current text, so that what follows does not inherit
    // the kind of the inserted piece.
    fesetattrib(11, st.currtext.runkind);
    x.textend = *rec->textend;
  }
  SkipToClose(st);
  return 0;
}

}  // namespace tagimport
