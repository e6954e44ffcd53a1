/*
 * Wraps numbered host calls in functions that act on the current document, copy files, index text
 * records and recognise PDF files. The document wrappers look the current document up anew on each
 * call, so their target follows the host's current document. File reading goes through the host's
 * own calls or the File Manager, depending on the host version.
 */
#include "pdfexport/HostRoutines.h"

#include <cstring>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Globals.h"

namespace {

int32_t CurrentDoc() {
  int16_t number = -1;
  ad::addoc_507(&number);
  return ad::addoc_4677(number);
}

}  // namespace

int32_t getpagerect(int16_t page, Rect* rect) { return ad::adpage_1126(CurrentDoc(), page, rect); }

int32_t adget_istemplate(uint8_t* isTemplate) {
  return ad::adutility_4866(ad::addoc_546(CurrentDoc(), isTemplate));
}

int32_t adget_docpvars_402(void* vars) { return adget_docpvars(vars); }

int32_t adset_syspvars_402(const void* vars) { return ad::adutility_4866(ad::adprint_3089(vars)); }

int32_t adget_tspechndl(Handle* specs) {
  Handle story = nullptr;
  ad::adgetsettext_4758(CurrentDoc(), &story);
  return ad::adutility_4866(ad::adtext_1987(story, specs));
}

void alittledirty() { ad::addoc_493(CurrentDoc(), 1); }

int32_t ADSetContentSlug(int32_t owner, void* content, Handle data, uint32_t slugId) {
  // Without content the slug goes to the owner's own collection, otherwise to that of the content.
  // The getter below must choose the same way to find what was stored here.
  int32_t collection = content ? ad::adbox_4841(owner, content) : ad::adbox_4961(owner);
  return ad::adbox_4836(collection, slugId, data);
}

int32_t ADGetContentSlug(int32_t owner, void* content, uint32_t slugId, Handle* data) {
  int32_t collection = content ? ad::adbox_4841(owner, content) : ad::adbox_4961(owner);
  return ad::adbox_4837(collection, slugId, data);
}

OSErr DuplicateFileFSp(const FSSpec* from, const FSSpec* to, uint8_t flag1, uint8_t flag2, uint8_t flag3) {
  // A reference is released only if it was obtained, on success and failure alike. memFullErr
  // stays the result when either is missing.
  int32_t source = 0, target = 0;
  const bool gotSource = ad::adfile_4984(&source) == 0 && source;
  const bool gotTarget = ad::adfile_4984(&target) == 0 && target;
  int32_t e = memFullErr;
  if (gotSource && gotTarget) {
    e = ad::adfile_4994(source, from);
    if (!e) e = ad::adfile_4994(target, to);
    if (!e) e = ad::adfile_4008(source, target, flag1, flag2, flag3);
    if (e) e = ad::adutility_4868(e);
  }
  if (gotSource) ad::adfile_4985(source);
  if (gotTarget) ad::adfile_4985(target);
  return OSErr(e);
}

txtspec* TSPECINDEX(txtspec** specs, int32_t i) { return specs ? *specs + i : nullptr; }

// A record takes 8 bytes, so a 20-byte handle counts as 2 and a null one as 0.
int32_t TRECCNT(txtrec** recs) { return recs ? int32_t(GetHandleSize(reinterpret_cast<Handle>(recs)) / 8) : 0; }

txtrec* TRECINDEX(txtrec** recs, int32_t i) { return i >= 0 && i < TRECCNT(recs) ? *recs + i : nullptr; }

bool xioIsAvailable() { return gHostInfo.version >= 0x05000000u; }

namespace {

// The three file operations through one of the two interfaces.
struct FileAccess {
  const _t_IOFileParam& file;
  bool xio;
  int32_t position(int32_t* at) const {
    return xio ? ad::adxio_4096(file.xio, at) : GetFPos(file.refNum, at);
  }
  int32_t seek(int32_t at) const { return xio ? ad::adxio_4095(file.xio, 1, at) : SetFPos(file.refNum, fsFromStart, at); }
  int32_t read(int32_t* count, void* buffer) const {
    return xio ? ad::adxio_4094(file.xio, count, buffer) : FSRead(file.refNum, count, buffer);
  }
};

}  // namespace

// Reads the first 8 bytes and puts the file position back if it was known. head, when given, needs
// 9 bytes and is filled even when the answer is false.
Boolean IsPDFFile(_t_IOFileParam* file, char* head) {
  if (!file) return false;
  FileAccess f{*file, xioIsAvailable()};
  int32_t remembered = 0;
  const bool known = f.position(&remembered) == 0;
  if (!known || remembered != 0) f.seek(0);
  char bytes[8] = {};
  int32_t count = 8;
  int32_t e = f.read(&count, bytes);
  // One leading zero byte is tolerated: the read is repeated from offset 1, and the clearing keeps
  // bytes of the first read out of a short second one.
  if (e == 0 && count > 0 && bytes[0] == 0) {
    f.seek(1);
    std::memset(bytes, 0, sizeof bytes);
    count = 8;
    e = f.read(&count, bytes);
  }
  // A short read (eofErr) still has what it read.
  const bool read = (e == 0 || e == eofErr) && count >= 4;
  if (head) {
    std::memcpy(head, bytes, 8);
    head[8] = 0;
  }
  if (known) f.seek(remembered);
  return read && std::memcmp(bytes, "%PDF", 4) == 0;
}
