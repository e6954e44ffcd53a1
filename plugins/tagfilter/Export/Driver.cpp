// The export driver: the start step (header and definitions), one step per
// chunk deciding which references and tags precede its characters, and the
// end step; the attribute comparisons and override records.
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Script.h"
#include "Export/ExportState.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"

// Drives an export through three callbacks that share their state in globals. The start step
// stamps the file, allocates the buffers and writes the header and definitions. For a chunk, the
// middle step first ends a pending custom or hidden run, then compares the attributes with what
// references and earlier chunks imply, writes the tags for the difference, and hands the
// characters to foliantexttotag. Tags are flushed before that call because characters go through
// another buffer. The saved records are updated last, ready for the next comparison. The end step
// frees the buffers and clears the attribute records.
bool useiobuffer = false;
// currtext and currpara hold what the latest style references imply; paratext keeps the paragraph
// style's character attributes for a return by <@$p>.
txtattrib currtext{}, paratext{};
paraattrib currpara{};
int16_t curr_parastyleid = 0, curr_textstyleid = 0;

namespace tagexport {

txtattrib savedtext{}, savedOverrides{}, currOverrides{};
paraattrib savedpara{};
bool exporthandjdefs = false, exportstyledefs = true;
// Number of fields that differed in the latest txtdiff call; it has to be read before the next
// call overwrites it.
int16_t txtchngd = 0;

namespace {

constexpr Fixed kInvalidFixed = Fixed(0x80000000);
constexpr uint16_t kNonBreaking = 0x80;
constexpr int32_t kIndexCodes[3] = {0x494E4443, 0x494E4423, 0x494E4463};  // 'INDC', 'IND#', 'INDc'

bool IsIndexCode(int32_t k) { return k == kIndexCodes[0] || k == kIndexCodes[1] || k == kIndexCodes[2]; }

// Writes bytes at once (the custom-data loop and the hidden-run close).
void WriteNow(const void* bytes, int32_t n) {
  int32_t count = n;
  fserr = flwrite(pathref, &count, bytes);
}

void WriteNow(const char* s) { WriteNow(s, int32_t(std::strlen(s))); }

// The owner's export text of a custom-data run, in pieces: the inside
// pieces of each consecutive group go into one "<X" tag.
void WriteCustomData() {
  customdatarec x{};
  bool open = false;
  auto ask = [&] { return ad::adaddendix_2502(customowner, tagdatacode + 1, &x, 0, 0); };
  // Cleared before each request, since the owner fills the same record; a length still 0
  // afterwards ends the loop.
  x.datalen = 0;
  x.inxtag = 0;
  x.data = nullptr;
  while (ask() == 0 && x.datalen != 0) {
    if (x.data) {
      // Inside pieces a and b followed by an outside piece c, from owner ABCD, come out as
      // <X,"ABCD",ab>c: the tag opens at a, stays open for b and closes before c.
      if (x.inxtag && !open) {
        uint8_t head[9] = {'<', 'X', ',', '"', uint8_t(customowner >> 24), uint8_t(customowner >> 16),
                           uint8_t(customowner >> 8), uint8_t(customowner), '"'};
        WriteNow(head, 9);
        WriteNow(",");
        open = true;
      } else if (!x.inxtag && open) {
        WriteNow(">");
        open = false;
      }
      // An escape adds five bytes to at most 255 already there, so the index tops out at 260 and
      // the spare eight bytes hold it.
      uint8_t piece[256 + 8];
      int32_t n = 0;
      for (int32_t i = 0; i < x.datalen; ++i) {
        uint8_t b = x.data[i];
        if (b == '\\' || b == '>' || b < 32 || b > 126) {
          piece[n++] = '\\';
          piece[n++] = '#';
          piece[n++] = uint8_t('0' + b / 100);
          piece[n++] = uint8_t('0' + b / 10 % 10);
          piece[n++] = uint8_t('0' + b % 10);
        } else {
          piece[n++] = b;
        }
        if (n >= 256) {
          WriteNow(piece, n);
          n = 0;
        }
      }
      if (n) WriteNow(piece, n);
    }
    x.datalen = 0;
    x.inxtag = 0;
    x.data = nullptr;
  }
  if (open) WriteNow(">");
  tagcustomflag = false;
  customowner = 0;
  fserr = 0;
}

// Hidden bytes A and B add up to 65 + 66, so the run closes with )[131]>. lastout goes back to the
// character before the run, so hidden bytes don't decide whether a paragraph starts next.
void CloseHidden() {
  hiddenflag = 0;
  csindex = 0;
  cmdappend(")[");
  cmdint(h_csum);
  cmdappend("]>");
  cmdflush();
  lastout = h_lastout;
}

// The tab check of a chunk that starts a paragraph or takes a new style.
void TabCheck(const paraattrib& para) {
  if (para.tabindex == curr_tabindex) return;
  if (para.tabindex == -1) {
    tabspec none{};
    cmdappend("<");
    tabstoftag(none, 1);
    cmdappend(">");
    return;
  }
  tabspec fetched{};
  if (gettabspec(para.tabindex, &fetched) == 0) {
    if (tabdiff(&fetched, &currtabs)) {
      cmdappend("<");
      tabstoftag(fetched, 1);
      cmdappend(">");
    }
    releasetabs(fetched);
  }
}

bool Nb(uint16_t face) { return face & kNonBreaking; }

}  // namespace

uint8_t ownscript(const txtattrib& t) { return t.script && t.script != FontToScript(t.font) ? t.script : 0; }

// Counts differences instead of stopping at the first, because the driver treats a single change
// differently from several. A null argument counts as no difference.
bool txtdiff(const txtattrib* a, const txtattrib* b) {
  txtchngd = 0;
  if (!a || !b) return false;
  txtchngd = int16_t((a->font != b->font) + (a->face != b->face) + (a->size != b->size) + (a->scale != b->scale) +
                     (a->color != b->color) + (a->scalevertical() != b->scalevertical()) +
                     (a->flag6() != b->flag6()) + (a->code3() != b->code3()) + (a->shade != b->shade) +
                     (a->kern != b->kern) + (a->track != b->track) + (a->baseline != b->baseline) +
                     (ownscript(*a) != ownscript(*b)));
  return txtchngd != 0;
}

bool pardiff(const paraattrib* a, const paraattrib* b) {
  if (a->align != b->align || a->dropcaplines != b->dropcaplines || a->dropcapchars != b->dropcapchars) return true;
  if ((a->paraflags & 0x10) != (b->paraflags & 0x10)) return true;
  if (a->paraflags & 0x10) {
    if ((a->paraflags & 0x08) != (b->paraflags & 0x08)) return true;
    if (!(a->paraflags & 0x08) && (a->keepstart != b->keepstart || a->keepend != b->keepend)) return true;
  }
  if (a->keepend != b->keepend || a->hjindex != b->hjindex || int8_t(a->hyphlanguage) != int8_t(b->hyphlanguage))
    return true;
  if (a->leftindent != b->leftindent || a->firstindent != b->firstindent || a->rightindent != b->rightindent ||
      a->leading != b->leading || a->spacebefore != b->spacebefore || a->spaceafter != b->spaceafter)
    return true;
  // A rule's fields matter only while its bit is set, and the bits are compared first, so testing
  // a then speaks for both records. Tabs are left to TabCheck.
  auto rule = [](const pararule& x, const pararule& y) {
    return x.width != y.width || x.style != y.style || x.color != y.color || x.shade != y.shade ||
           x.left != y.left || x.right != y.right || x.offset != y.offset;
  };
  if ((a->paraflags & 0x04) != (b->paraflags & 0x04)) return true;
  if ((a->paraflags & 0x04) && rule(a->ruleabove, b->ruleabove)) return true;
  if ((a->paraflags & 0x02) != (b->paraflags & 0x02)) return true;
  return (a->paraflags & 0x02) && rule(a->rulebelow, b->rulebelow);
}

// Compares contents, so separate handles with the same entries are equal. A handle too small for
// its count makes the specs differ, which keeps the comparison inside both blocks.
bool tabdiff(const tabspec* a, const tabspec* b) {
  if (a->count != b->count) return true;
  if (a->count == 0) return false;
  if (!a->tabs || !b->tabs || !*a->tabs || !*b->tabs) return a->tabs != b->tabs;
  int32_t n = int32_t(a->count) * int32_t(sizeof(tabentry));
  if (GetHandleSize(a->tabs) < n || GetHandleSize(b->tabs) < n) return true;
  return ad::admemory_1027(*a->tabs, *b->tabs, n) != 0;
}

// Marks fields as unset. The vertical scale, flag6 and code3 have no such mark and stay zero,
// which is why mergeTAttributes copies those three without a test.
void makeInvalidTAttrib(txtattrib* t) {
  if (!t) return;
  ad::admemory_1028(t, int32_t(sizeof *t));
  t->font = 255;
  t->face = 255;
  t->color = -2;
  t->size = t->scale = t->shade = t->kern = t->track = t->baseline = kInvalidFixed;
}

// Writes just the differing fields, so out has to come from makeInvalidTAttrib for the others to
// read as unset. With size 12 against 10 and the rest equal, out gets the 12 alone.
const txtattrib* getOverrides(const txtattrib* src, const txtattrib* ref, txtattrib* out) {
  if (!src || !ref || !out) return src;
  if (src->font != ref->font) out->font = src->font;
  if (src->face != ref->face) out->face = src->face;
  if (src->size != ref->size) out->size = src->size;
  if (src->scale != ref->scale) out->scale = src->scale;
  if (src->color != ref->color) out->color = src->color;
  if (src->scalevertical() != ref->scalevertical()) out->setscalevertical(src->scalevertical());
  if (src->flag6() != ref->flag6()) out->setflag6(src->flag6());
  if (src->code3() != ref->code3()) out->setcode3(src->code3());
  if (src->shade != ref->shade) out->shade = src->shade;
  if (src->kern != ref->kern) out->kern = src->kern;
  if (src->track != ref->track) out->track = src->track;
  if (src->baseline != ref->baseline) out->baseline = src->baseline;
  return src;
}

// Fills the unset fields from src, so that comparing src with dst afterwards brings out the
// recorded overrides that src doesn't share.
const txtattrib* mergeTAttributes(const txtattrib* src, txtattrib* dst) {
  if (!src || !dst) return src;
  if (dst->font == 255) dst->font = src->font;
  if (dst->face == 255) dst->face = src->face;
  if (dst->size == kInvalidFixed) dst->size = src->size;
  if (dst->scale == kInvalidFixed) dst->scale = src->scale;
  if (dst->color == -2) dst->color = src->color;
  dst->setscalevertical(src->scalevertical());
  dst->setflag6(src->flag6());
  dst->setcode3(src->code3());
  if (dst->shade == kInvalidFixed) dst->shade = src->shade;
  if (dst->kern == kInvalidFixed) dst->kern = src->kern;
  if (dst->track == kInvalidFixed) dst->track = src->track;
  if (dst->baseline == kInvalidFixed) dst->baseline = src->baseline;
  return src;
}

}  // namespace tagexport

using namespace tagexport;

int32_t inittextwrite_callback(void* record) {
  auto* rec = static_cast<adwriterec*>(record);
  {
    int16_t volume = 0;
    int32_t directory = 0;
    uint8_t name[256] = {0};
    ad::adfile_4050(rec->fileref, &volume, &directory, name);
    FSSpec spec{};
    ad::adfile_4049(&spec, volume, directory, name, 0);
    ad::adfile_4877(&spec, 24000, rec->stampcode1, rec->stampcode2, resfileref);
  }
  int32_t box = 0;
  ad::adbox_217(&box);
  useiobuffer = rec->writeflags & 0x40000000;
  pathref = rec->fileref;
  // 13 makes the first chunk count as a paragraph start, and -1 stands for no reference written
  // yet.
  lastout = 13;
  curr_tabindex = curr_parastyleid = curr_textstyleid = -1;
  if ((fserr = initexport()) != 0) return fserr;
  hiddenflag = 0;
  tagcustomflag = false;
  customowner = 0;
  // No chunk before the first: no overrides to write back.
  makeInvalidTAttrib(&savedOverrides);
  makeInvalidTAttrib(&currOverrides);
  colorsdefd = handjsdefd = tstylsdefd = pstylsdefd = nullptr;
  rec->chunklen = (rec->writeflags & 0x1000) ? 1 : 0;
  exporthandjdefs = rec->writeflags & 0x4000;
  exportstyledefs = !(rec->writeflags & 0x8000);
  csindex = 0;
  if (filtervers) {
    // The major number is the top byte, the minor one two digits of four bits each: 0x06500000 is
    // written as <v6.50>. A tens digit of zero in the major number is left out.
    int major = filtervers >> 24, minor = (filtervers >> 16) & 0xFF;
    cmdappend("<v");
    char v[8];
    int n = 0;
    if (major / 10 % 10) v[n++] = char('0' + major / 10 % 10);
    v[n++] = char('0' + major % 10);
    v[n++] = '.';
    v[n++] = char('0' + (minor >> 4) % 10);
    v[n++] = char('0' + (minor & 15) % 10);
    v[n++] = '>';
    cmdappend(reinterpret_cast<const uint8_t*>(v), n);
  }
  cmdappend("<e0>\r");
  cmdflush();
  definestuff(box, rec->rangestart, rec->rangeend);
  return fserr;
}

int32_t writestuff_callback(void* record) {
  auto* rec = static_cast<adwriterec*>(record);
  const int32_t k = rec->chunkattr->runkind;
  csindex = 0;
  // A 128 chunk carries data of the run before it. After kind 1 one such chunk is dropped, as the
  // remembered kind is reset first; after an index mark they are dropped until another kind comes.
  if (svd_opcode == 1) {
    svd_opcode = kCustomRunKind;
    if (k == 128) return 0;
  } else if (IsIndexCode(svd_opcode)) {
    if (k == 128) return 0;
    svd_opcode = kCustomRunKind;
  }
  if (tagcustomflag && k != 128) {
    WriteCustomData();
  } else if (hiddenflag && k != svd_opcode && k != 128) {
    CloseHidden();
  } else if (hiddenflag && k != svd_opcode && k == 128) {
    // Data that follows the chunk which opened a hidden run: taking over its kind makes
    // foliantexttotag go on with the run.
    svd_opcode = 128;
  }
  bool stylechanged = false, parachanged = false;
  if (!hiddenflag && !tagcustomflag) {
    // The export's first chunk names its character style even where the
    // paragraph style's reference implies it.
    const bool first = curr_textstyleid == -1;
    // first is read above because writeparastyle sets curr_textstyleid.
    const paraattrib& para = *rec->chunkpara;
    if (rec->parastyleid != curr_parastyleid) {
      writeparastyle(rec->parastyleid);
      curr_parastyleid = rec->parastyleid;
      parachanged = true;
      if (pardiff(&para, &currpara)) {
        cmdappend("<");
        pattribtoftag(para, currpara, 1, 0);
        cmdappend(">");
      }
      TabCheck(para);
    } else if (lastout == 13) {
      if (pardiff(&para, &savedpara)) {
        cmdappend("<");
        pattribtoftag(para, savedpara, 1, 0);
        cmdappend(">");
      }
      TabCheck(para);
    }
    const txtattrib& chunk = *rec->chunkattr;
    if (rec->charstyleid != curr_textstyleid || first) {
      writetextstyle(rec->charstyleid, &chunk);
      curr_textstyleid = rec->charstyleid;
      stylechanged = true;
    }
    makeInvalidTAttrib(&currOverrides);
    if (parachanged || stylechanged) {
      if (txtdiff(&chunk, &currtext)) {
        if (txtchngd > 1 || (txtchngd == 1 && !Nb(chunk.face) && !Nb(currtext.face))) {
          cmdappend("<");
          tattribtoftag(chunk, currtext, rec->charstyleid == 0 ? 0 : 1, 0);
          cmdappend(">");
        }
      } else if (stylechanged && txtdiff(&currOverrides, &savedOverrides) &&
                 (txtchngd > 1 || (txtchngd == 1 && !Nb(chunk.face) && !Nb(savedOverrides.face)) ||
                  (txtchngd == 1 && (savedOverrides.face & 0xFF) == 255))) {
        // The chunk matches its style but recorded overrides remain. Merging leaves those as the
        // difference, so the tags bring just them back to the chunk's values.
        mergeTAttributes(&chunk, &savedOverrides);
        cmdappend("<");
        tattribtoftag(chunk, savedOverrides, 1, 0);
        cmdappend(">");
      }
    } else if (txtdiff(&chunk, &savedtext)) {
      // The non-breaking bit is carried by the characters, as in <\!-> for a hyphen. If faces 0x81
      // and 0x01 are the one difference, no tag is written.
      bool nbonly = txtchngd == 1 && (chunk.face ^ savedtext.face) == kNonBreaking;
      if (!nbonly) {
        cmdappend("<");
        tattribtoftag(chunk, savedtext, 1, 0);
        cmdappend(">");
      }
    }
  }
  cmdflush();
  fserr = foliantexttotag(rec);
  // hiddenflag is 0 for visible text and 2 after the chunk that opens a hidden run; later hidden
  // chunks leave 3 or more, and the saved attributes stay.
  if (hiddenflag < 3) {
    savedtext = *rec->chunkattr;
    if (stylechanged) {
      makeInvalidTAttrib(&savedOverrides);
      getOverrides(&savedtext, &currtext, &savedOverrides);
    }
    savedpara = *rec->chunkpara;
  }
  return fserr;
}

int32_t deinittextwrite_callback(void*) {
  // Goes first, as it may still have to write the end of a hidden run.
  deinitexport();
  ad::admemory_1028(&currpara, int32_t(sizeof currpara));
  ad::admemory_1028(&savedpara, int32_t(sizeof savedpara));
  ad::admemory_1028(&savedtext, int32_t(sizeof savedtext));
  ad::admemory_1028(&paratext, int32_t(sizeof paratext));
  ad::admemory_1028(&currtext, int32_t(sizeof currtext));
  ad::admemory_1028(&savedOverrides, int32_t(sizeof savedOverrides));
  ad::admemory_1028(&currOverrides, int32_t(sizeof currOverrides));
  return 0;
}
