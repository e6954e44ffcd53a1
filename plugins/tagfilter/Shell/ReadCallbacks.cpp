// Recognition (the version header, code 140, code 98) and the start, read
// and end steps of the filter's own import and of the host's default text
// import, and the appending of style sheets.
#include <cstring>
#include <memory>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "tagfilter/TagFilter.h"
#include "glue/TextHelpers.h"
#include "Import/ImportState.h"

using tagimport::ImportState;

namespace {

// The record of the import under way, held between the host's calls.
std::unique_ptr<ImportState> gImport;

// The current record; a read or end step without a start gets a fresh one.
ImportState& Current() {
  if (!gImport) gImport = std::make_unique<ImportState>();
  return *gImport;
}

constexpr OSType kText = 0x54455854;  // 'TEXT'
constexpr int32_t kIOBuffer = 0x40000000;

bool IsWhite(uint8_t b) { return (b >= 9 && b <= 13) || b == 32; }

// Nulling the handle makes a second call on it harmless.
void Release(Handle& h) {
  if (h) DisposeHandle(h);
  h = nullptr;
}

// The host's default reader clears what the filter's own start does not.
int32_t StartImport(adreadrec* rec, bool own) {
  gImport = std::make_unique<ImportState>();
  ImportState& st = *gImport;
  // With readflags of -1 the step ends here, leaving a fresh record and the host's fields
  // untouched.
  if (rec->readflags == -1) return 0;
  st.canceloninit = false;
  st.appendinfo = false;
  st.useiobuffer = rec->readflags & kIOBuffer;
  // A file that starts with the version tag is tagged text (the export
  // writes one): its tags are read as tags even where style sheets were
  // not asked for, never as characters.
  st.wantstyles = own && (rec->readflags & 1);
  if (own && !st.wantstyles && !st.useiobuffer) {
    // filehasversion moves the file mark, so the mark is saved here and put back before initimport
    // runs. wantstyles has to be settled by then too, since getsetreaddefaults chooses the default
    // style by it.
    int32_t at = 0;
    GetFPos(rec->fileref, &at);
    st.wantstyles = filehasversion(rec->fileref);
    SetFPos(rec->fileref, fsFromStart, at);
  }
  rec->count = initimport(st, rec);
  st.savedtabs = nullptr;
  st.canceloninit = rec->count == -1;
  getsetreaddefaults(st, true, rec);
  // Comes after getsetreaddefaults, which overwrites the whole of textattr.
  if (own) rec->textattr->face = 0;
  return 0;
}

}  // namespace

const ImportState* tagimport::lastimport() { return gImport.get(); }

// True when the file starts, after optional white space, with a tag such as <v6.50> whose version
// is above 0 and not above filtervers. The file mark is left wherever reading stopped, so callers
// that go on reading must set it themselves.
Boolean filehasversion(int16_t fileref) {
  if (SetFPos(fileref, fsFromStart, 0)) return false;
  uint8_t block[256];
  int32_t have = 0, at = 0;
  // The next byte of the file, -1 at its end or on an error.
  auto next = [&]() -> int {
    if (at >= have) {
      int32_t n = sizeof block;
      // A short last block comes with eofErr and still counts as long as it has bytes.
      OSErr e = FSRead(fileref, &n, block);
      if ((e && e != eofErr) || n <= 0) return -1;
      have = n;
      at = 0;
    }
    return block[at++];
  };
  int b = next();
  while (b >= 0 && IsWhite(uint8_t(b))) b = next();
  if (b != '<' || next() != 'v') return false;
  uint32_t v = 0;
  int digits = 0;
  bool point = false;
  for (b = next(); b >= 0; b = next()) {
    if (b == '.') {
      point = true;
      digits = 0;
    } else if (b >= '0' && b <= '9') {
      // A third digit in a group stops the scan on a digit, so the final test for '>' fails.
      if (digits == 2) break;
      uint32_t d = uint32_t(b - '0');
      // Packs the version as decimal digits, one per four bits. For 12.05, '1' gives 0x0100, '2'
      // gives 0x1200 and '5' gives 0x1205. A single digit after the point counts as tens, so 6.5
      // and 6.50 both give 0x0650.
      if (!point) v = digits == 0 ? (v & 0xFF) | d << 8 : (v & 0xFF) | ((v >> 8) & 0xF) << 12 | d << 8;
      else v = digits == 0 ? (v & 0xFF00) | d << 4 : (v & 0xFFF0) | d;
      ++digits;
    } else {
      break;
    }
  }
  v <<= 16;
  if (v == 0 || v > filtervers) return false;
  return b == '>';
}

// Examines only files not typed TEXT, and only when the host asks about TEXT. The answer is in
// istype; the closing code is returned with or without a version tag.
int32_t CheckFileType_CallBack(checkfiletyperec* rec) {
  if (rec->filetype == kText || rec->checktype != kText) return 0;
  FSSpec spec{};
  int16_t ref = 0;
  OSErr e = FSMakeFSSpec(rec->vrefnum, rec->dirid, rec->filename, &spec);
  if (!e) e = FSpOpenDF(&spec, fsRdPerm, &ref);
  if (e) return e;
  if (filehasversion(ref)) rec->istype = 1;
  if (OSErr c = FSClose(ref)) return c;
  return 0x5600040B;
}

int32_t canread_callback(adcanreadrec* rec) {
  if (rec->filetype != kText && !filehasversion(rec->fileref)) return 0;
  // TEXT files are accepted for reading without a version tag, but the append branch below demands
  // one of them as well. A request with the kIOBuffer bit is treated as a read even if bit 2 is
  // also set.
  if (rec->requestflags == 0 || (rec->requestflags & kIOBuffer)) {
    rec->canread = 1;
    GetFilterString(1, rec->filtername);
    rec->initcode = tagbasecode;
    rec->readcode = tagbasecode + 1;
    rec->deinitcode = tagbasecode + 2;
  } else if (rec->requestflags & 2) {
    // The check has read past the header, so the mark goes back to the start before the file is
    // accepted.
    if (filehasversion(rec->fileref) && SetFPos(rec->fileref, fsFromStart, 0) == 0) {
      rec->canread = 1;
      GetFilterString(1, rec->filtername);
      rec->appendcode = tagbasecode + 3;
    }
  }
  return 0;
}

int32_t inittextread_callback(adreadrec* rec) { return StartImport(rec, true); }
int32_t defaultinittextread_callback(adreadrec* rec) { return StartImport(rec, false); }

int32_t readstuff_callback(adreadrec* rec) {
  ImportState& st = Current();
  if (st.canceloninit) {
    rec->count = 0;
    return 0;
  }
  rec->textattr->runkind = 0;
  rec->textattr->face &= uint16_t(~0x0080);
  // savedtabs is the handle handed out by the previous tagged read. If the host comes back with
  // tabs null, it is disposed here; the last one is left to the end step.
  if (!rec->tabs && st.savedtabs) Release(st.savedtabs);
  if (st.wantstyles) {
    rec->count = gettagged(st, rec);
    st.savedtabs = rec->tabs;
    return 0;
  }
  int32_t n = 0;
  if (st.filereadflag) {
    n = 256;
    OSErr e = st.useiobuffer ? OSErr(ad::adfilter_744(rec->fileref, &n, rec->textbuf))
                          : FSRead(rec->fileref, &n, rec->textbuf);
    // eofErr is no failure: n then holds the size of the last, partial block.
    if (e && e != eofErr) {
      rec->count = 0;
      return e;
    }
    if (n < 0) n = 0;
  }
  // Gets the addresses of the read flag and of n, so both can change here; the filter below must
  // use the n it leaves.
  SetTextRunAttribs(st, &st.filereadflag, &n, rec->textattr, reinterpret_cast<uint8_t*>(rec->textbuf), 256);
  auto* p = reinterpret_cast<uint8_t*>(rec->textbuf);
  int32_t kept = 0;
  // Compacts in place; kept never passes i, so no unread byte is overwritten. Control bytes
  // outside the list, such as 10, survive only if adtext_1989 accepts them.
  for (int32_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    bool keep = b == 7 || b == 11 || b == 12 || b == 13 || b >= 31 || b == 9 || (b >= 1 && b <= 3) ||
                ad::adtext_1989(b, 1);
    if (keep) p[kept++] = b;
  }
  rec->count = kept;
  getsetreaddefaults(st, false, rec);
  return 0;
}

int32_t deinittextread_callback(adreadrec*) {
  ImportState& st = Current();
  deinitimport(st);
  ad::admemory_1028(&st.currpara, sizeof st.currpara);
  ad::admemory_1028(&st.paratext, sizeof st.paratext);
  ad::admemory_1028(&st.currtext, sizeof st.currtext);
  Release(st.savedtabs);
  return 0;
}

// With capture set, takes the attributes at the insertion point into the record; in either mode it
// then copies the record to the host's fields. Read steps pass false, so later blocks get the
// values captured at the start.
void getsetreaddefaults(tagimport::ImportState& st, bool capture, adreadrec* rec) {
  if (capture) {
    Handle story = nullptr;
    int32_t start = 0, end = 0, length = 0;
    ad::adgetsettext_849(0, &story, &start, &end, &length);
    // Collapses the selection to its lower end, whichever way round it is: 12 to 5 collapses to 5.
    // The attributes are read there and the original selection is set again after getparafmt.
    if (start > end) fesetsel(end, end, 0);
    else if (start < end) fesetsel(start, start, 0);
    st.currtext = txtattrib{};
    st.curr_textstyleid = 0;
    if (story) {
      paraattrib para{};
      int16_t style = 0;
      ad::adgetsettext_861(story, start < end ? start : end, start < end ? start : end, &st.currtext, &para, &style);
      st.curr_textstyleid = style;
    }
    st.currtext.runkind = 0;
    st.curr_parastyleid = int16_t(getparafmt(story, nullptr, &st.currpara));
    if (story && start != end) fesetsel(start, end, 0);
    parastylerec p{};
    bool found = false;
    // Style ids count from 1 and getstylebyindex2 from 0, so id 3 is fetched as index 2. The copy
    // of defaultparastyle drops its tabs handle, or the dispose below would free the one the
    // record still holds.
    if (st.curr_parastyleid > 0) found = getstylebyindex2(int16_t(st.curr_parastyleid - 1), &p, true);
    else if (st.wantstyles) p = st.defaultparastyle, p.tabs.tabs = nullptr, found = true;
    else found = getstylebyindex2(0, &p, true);
    if (found) {
      // A charstyle of -2 means the paragraph style carries its own text attributes. A positive
      // value is the id of a character style; with other values paratext stays as it was.
      if (p.charstyle == -2) {
        st.paratext = p.attributes;
      } else {
        txtstylerec c{};
        if (p.charstyle > 0 && getstylebyindex2(int16_t(p.charstyle - 1), &c, false)) st.paratext = c.attributes;
      }
      if (p.tabs.tabs) DisposeHandle(p.tabs.tabs);
    }
  }
  rec->parastyleid = st.curr_parastyleid;
  rec->charstyleid = st.curr_textstyleid;
  // Font, region and script follow the host's textattr, so they must be taken before the
  // assignment below overwrites it.
  st.currtext.font = ad::CallSingle<5127>(ADGetPreferredFontForScript, int16_t(rec->textattr->script), rec->textattr);
  st.currtext.region = rec->textattr->region;
  st.currtext.script = rec->textattr->script;
  *rec->textattr = st.currtext;
  *rec->paraattr = st.currpara;
}

int32_t appendstyles_callback(adappendrec* rec) {
  rec->parastyles = nullptr;
  rec->charstyles = nullptr;
  appendstyles(rec);
  return 0;
}

// Regions that are not listed give 0.
int GetLanguageScript(uint32_t region) {
  switch (region) {
    case 20: return 6;
    case 42: case 43: case 56: case 57: return 29;
    case 49: case 62: case 65: case 72: return 7;
    default: return 0;
  }
}
