/*
 * Prints a placed PDF page by having the bridge translate it to a temporary EPS file, which is
 * copied into the host's PostScript output and then deleted. DoPDFPrintOpcodeCB finds the box's
 * file and page, opens the document, and then lists fonts, lists colours or prints, depending on
 * the opcode. Printing passes through PrintOpcode, which frames the data from PrintPDFPic with
 * clipping, plate and matrix code. The separation flag, EPS flag and current plate are globals set
 * by separate callbacks, so these must run before a plate is printed. The temporary file's name is
 * shared state too, so one page is translated at a time.
 */
#include "pdfexport/PicturePrint.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Picture.h"
#include "glue/Records/Print.h"
#include "glue/Records/Xio.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/Export.h"
#include "pdfexport/Folders.h"
#include "pdfexport/HostRoutines.h"
#include "pdfexport/PageList.h"
#include "pdfexport/Picture.h"
#include "pdfexport/PictureColors.h"
#include "pdfexport/PostSend.h"
#include "pdfexport/Shell.h"

uint8_t gPrintingPDFSeparations = 0;
// The value -4 means that no plate is chosen; PrintOpcode then leaves out the separation code even
// when gPrintingPDFSeparations is set.
int16_t gCurPrintColor = -4;
uint8_t doingEPS = 0;

namespace {

constexpr OSType kPDFType = 0x50444620;   // 'PDF '
constexpr OSType kCMYKModel = 0x56434D4B;  // 'VCMK'
constexpr int16_t kNoColor = -4;
constexpr int32_t kOptionBit = 0x80;
constexpr Size kCopyBlock = 32768, kSmallestBlock = 512;

// The temporary EPS file of the page being translated: a unique name in
// the private temporary folder, so that two prints never share one.
std::string sTempEPSName, sTempEPSPath;

// Text past 255 bytes is cut off, because it travels as a Pascal string. Colour arrays can be
// longer and go through SendHandle instead.
void Line(const std::string& text) {
  Str255 p;
  cl::PSet(p, text.substr(0, 255));
  ad::adutility_2030(p);
}
void Text(const std::string& text) {
  Str255 p;
  cl::PSet(p, text.substr(0, 255));
  ad::adutility_2029(p);
}
// The handle is dereferenced at once, so callers must rule out null first.
void SendHandle(Handle h) { ad::adutility_2028(*h, int32_t(GetHandleSize(h))); }

printvars AppSettings() {
  printvars v{};
  adget_syspvars_402(v.bytes);
  return v;
}
// The application's settings while exporting, else the document's.
printvars Settings(bool full) {
  printvars v{};
  if (gExportingAsPDF)
    adget_syspvars_402(v.bytes);
  else if (full)
    adget_docpvars(v.bytes);
  else
    adget_docpvars_402(v.bytes);
  return v;
}

OSType PictureType(int32_t box) {
  OSType type = 0;
  ad::adbox_4643(box, &type);
  return type;
}

// Returns 0 when the box has no such flags. Bits 1, 2, 4 and 8 each belong to one process plate,
// and PDFContributesToPlate lets bit 16 stand for every plate.
uint16_t ProcessSet(int32_t box) {
  uint16_t v = 0;
  GetPictureFlags(box, PDFProcessColorSlug, &v);
  return v;
}

int32_t OutputMode(bool spotAsProcess) { return spotAsProcess ? 0x110001 : 0x10001; }

// mkstemps creates the file while choosing its name; the 4 is the length of ".eps", which must
// follow the X characters unchanged. On failure both strings stay empty, which RemoveTempEPS and
// SetPrintConfigurations read as no file.
bool MakeTempEPS() {
  sTempEPSName.clear();
  sTempEPSPath.clear();
  const std::string folder = ApplicationFolderPath();
  if (folder.empty()) return false;
  std::string path = folder + "/jaws/temp/VPDFXXXXXX.eps";
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) return false;
  ::close(fd);
  sTempEPSPath = path;
  sTempEPSName = path.substr(path.rfind('/') + 1);
  return true;
}

// Also runs after PDFPostSendFile has deleted the file; unlink then merely fails. It is still
// needed for the paths where translation failed and nothing was sent.
void RemoveTempEPS() {
  if (!sTempEPSPath.empty()) ::unlink(sTempEPSPath.c_str());
  sTempEPSName.clear();
  sTempEPSPath.clear();
}

// Grows an array "[...]" by an entry placed before its closing character.
int16_t InsertBefore(Handle array, const unsigned char* entry, char close) {
  // With "[]" and an entry of 4 bytes, the handle grows from 2 to 6, the entry fills indexes 1 to
  // 4 and the bracket is rewritten at index 5.
  const Size n = GetHandleSize(array);
  if (n < 1 || (*array)[n - 1] != close) return -50;
  SetHandleSize(array, n + entry[0]);
  if (MemError()) return -108;
  // The array is dereferenced again here because resizing may have moved the block.
  std::memcpy(*array + n - 1, entry + 1, entry[0]);
  (*array)[n - 1 + entry[0]] = close;
  return 0;
}

Handle NewArray() {
  Handle h = NewHandle(2);
  if (h) std::memcpy(*h, "[]", 2);
  return h;
}

// The colour a name of the picture stands for in the document.
int16_t ColourOfName(Handle db, int32_t box, const unsigned char* name) {
  // Three lookups run in turn, each only if the one before gave kNoColor. The last uses the box's
  // own colour mapping, and the result can still be kNoColor.
  int16_t c = ad::adcolor_363(db, name, 0);
  uint8_t work[256] = {0};
  if (c == kNoColor) c = ad::adcolor_4699(nullptr, name, work);
  if (c == kNoColor) c = FindMappedColorFromSlug(box, name);
  return c;
}

template <typename F>
void ForEachColorName(int32_t box, F f) {
  // The callback returns false to end the walk early. The names handle belongs to this function
  // and is disposed of on either way out.
  Handle names = GetPictureSlug(box, PDFColorNameSlug);
  const int32_t n = SlugEntryCount(names, kColorNameEntry);
  for (int32_t i = 0; i < n; ++i) {
    Str255 name;
    ColorSlugName(names, i, name);
    if (!f(name)) break;
  }
  if (names) DisposeHandle(names);
}

// Steps 1 to 6 of a picture's PostScript; false with no transform.
bool SendPrologue(int32_t box, int16_t page, bool separation, const xform& picture) {
  if (separation) {
    Line("");
    Line("epS");
    Line("mark");
  } else {
    Line("epS");
  }
  // The embedded page must not eject the host's sheet, so showpage is made to do nothing before
  // any picture data follows.
  Line("/showpage {} def");
  Fixed width = 0, height = 0;
  pdfb::VPDFGetPageSize(short(page + 1), &width, &height);
  int32_t placement[2] = {0, 0};
  if (auto* copy = static_cast<adpictboxrec*>(ad::adadbox_4640(0, box, 0))) {
    if (copy->shapeKind >= 5 && copy->shapeKind <= 11) {
      if (Handle shape = ad::adshape_1671(box, copy->shapeValue, 1, 0, 0)) {
        // PostScript's clip closes open subpaths itself, hence the 0 for close. It also leaves the
        // path in place, so newpath must follow or the outline would join the next drawing.
        postsendshape(shape, 0);
        ad::adshape_1645(&shape);
        Line("clip newpath");
      }
    }
    placement[0] = copy->placement[0];
    placement[1] = copy->placement[1];
    ad::adadbox_4641(copy, 1);
  }
  if (separation) {
    Handle db = ad::adcolor_343();
    Str255 plate;
    NumToString(CalcPlateColor(box, gCurPrintColor), plate);
    const printvars app = AppSettings();
    Handle all = NewArray(), plates = NewArray();
    // The two arrays stand or fall together: one failed append discards both, and empty arrays are
    // sent in their place, so the operand count stays the same.
    bool dropped = !all || !plates;
    ForEachColorName(box, [&](const unsigned char* name) {
      if (!dropped && AddColorToPostScriptColorArray(']', name, app, db, all, plates) != 0) dropped = true;
      return !dropped;
    });
    if (dropped) {
      if (all) DisposeHandle(all);
      if (plates) DisposeHandle(plates);
      all = plates = nullptr;
    }
    // The operands go out in a fixed order: the flag, the names on this plate, all names, and then
    // the plate number just before epsetup.
    Line(app.spotAsProcess() ? "F" : "T");
    if (plates) SendHandle(plates); else Line("[]");
    if (all) SendHandle(all); else Line("[]");
    ad::adutility_2029(plate);
    // This begin and the one on the next line leave two dictionaries open, which the two "end"
    // lines in PrintOpcode close after the picture.
    Line(" epsdict begin epsetup");
    Line("70 dict begin");
    Line("/showpage {} def /copypage {} def np");
    Line("F stovp 0 H");
    if (all) DisposeHandle(all);
    if (plates) DisposeHandle(plates);
  }
  xform made{}, m{};
  ad::admatrix_1021(placement[0], placement[1], &made);
  ad::admatrix_1024(&made, &picture, &m);
  // The shift is removed so that the page height is only turned and scaled; the result is an
  // offset, used by the translate that follows.
  xform linear = m;
  linear.kind = 4;
  linear.tx = linear.ty = 0;
  const fixedpoint corner{height, 0};
  fixedpoint q{0, 0};
  ad::adgeometry_812(&corner, &linear, &q);
  PostSendTwoFixedNoCR(q.h, q.v);
  Line("translate");
  Line("1 -1 scale");
  Text("[");
  // The axis was just flipped by "1 -1 scale", so the matrix must be expressed in flipped
  // coordinates: b, c and ty change sign while a, d and tx keep theirs.
  for (Fixed v : {m.a, -m.b, -m.c, m.d, m.tx, -m.ty}) PostSendFixedNumNoCR(v, 4);
  Line("] concat");
  PostSendTwoFixedNoCR(0, 0);
  PostSendTwoFixedNoCR(height, width);
  Line("F rc u np");
  return true;
}

int16_t PrintOpcode(int32_t box, int16_t page, OSType type) {
  const bool separation = gPrintingPDFSeparations && type == kPDFType && gCurPrintColor != -4;
  if (separation) PDFContributesToPlate(box, gCurPrintColor);
  const void* t = ad::adgeometry_805(box);
  xform picture{};
  if (t) std::memcpy(&picture, t, sizeof picture);
  const bool framed = t && SendPrologue(box, page, separation, picture);
  const int16_t r = PrintPDFPic(box, page);
  // Sent even when PrintPDFPic fails, since each epS needs its epR and the dictionaries must come
  // off the stack.
  if (framed) {
    if (separation) {
      Line("end");
      Line("end");
    }
    Line("epR");
  }
  return r;
}

}  // namespace

// The pointer refers to the shared string, so it holds only until the next temporary file is made
// or removed. With no file it points to an empty string.
const char* CurrentTempEPSPath() { return sTempEPSPath.c_str(); }

void PostSendTwoFixedNoCR(Fixed a, Fixed b) {
  PostSendFixedNumNoCR(a, 3);
  PostSendFixedNumNoCR(b, 3);
}

void postsendshape(Handle shape, int16_t close) {
  if (!shape || !*shape) return;
  // The handle is locked because the walk keeps raw pointers into it while calling the host; its
  // earlier state is put back at the end.
  const SInt8 state = HGetState(shape);
  HLock(shape);
  Text("newpath ");
  ForEachShapeSubpath(reinterpret_cast<const uint8_t*>(*shape), GetHandleSize(shape), [&](bool bezier, int32_t count,
                                                                                          const uint8_t* points) {
    auto point = [&](int32_t k) {
      Fixed p[2];
      // Coordinates are stored in the reverse of PostScript's order, so the second value is sent
      // first.
      std::memcpy(p, points + 8 * k, sizeof p);
      PostSendTwoFixedNoCR(p[1], p[0]);
    };
    // Curves come in triples whose middle point lies on the path. With 12 points n is 3: the path
    // starts at point 1, and the curves use points 2-4, 5-7 and 8-10. With 5 straight points n is
    // 4, so points 0 to 3 are sent and the last is left out.
    const int32_t n = (bezier ? count / 3 : count) - 1;
    if (n <= 0) return;
    if (bezier) {
      point(1);
      Line("moveto");
      for (int32_t k = 0; k < n && 4 + 3 * k < count; ++k) {
        point(2 + 3 * k);
        point(3 + 3 * k);
        point(4 + 3 * k);
        Line("curveto");
      }
    } else {
      point(0);
      Line("moveto");
      for (int32_t k = 1; k < n; ++k) {
        point(k);
        Line("lineto");
      }
    }
    if (close) Line("closepath");
  });
  HSetState(shape, state);
}

// Tells whether the box's picture puts anything on the plate. When spot colours print as process,
// or flag bit 16 is set, the answer is yes for every plate without looking at names.
uint8_t PDFContributesToPlate(int32_t box, int16_t plate) {
  if (AppSettings().spotAsProcess()) return 1;
  const uint16_t process = ProcessSet(box);
  if (process & 16) return 1;
  // The pairs must agree with CalcPlateColor: its component 0 is plate 5 with bit 1, and component
  // 3 is plate 1 with bit 8.
  const struct {
    int16_t plate;
    uint16_t bit;
  } inks[4] = {{1, 8}, {5, 1}, {6, 2}, {7, 4}};
  Handle db = ad::adcolor_343();
  for (const auto& ink : inks) {
    if (ink.plate != plate) continue;
    if (process & ink.bit) return 1;
    bool found = false;
    // A process plate whose bit is clear may still be needed by a named colour of the picture. The
    // walk stops at the first name that qualifies.
    ForEachColorName(box, [&](const unsigned char* name) {
      const int16_t c = ColourOfName(db, box, name);
      if (c != kNoColor && !ad::adcolor_384(nullptr, c, 1) && ad::adcolor_319(c, 0x10000)) found = true;
      return !found;
    });
    return found;
  }
  // Any other plate is matched by name alone. The second lookup is tried only if the document does
  // not know the name.
  bool found = false;
  ForEachColorName(box, [&](const unsigned char* name) {
    const int16_t c = ad::adcolor_363(db, name, 0);
    uint8_t work[256] = {0};
    found = c == plate || (c == kNoColor && ad::adcolor_4699(nullptr, name, work) == plate);
    return !found;
  });
  return found;
}

int16_t CalcPlateColor(int32_t box, int16_t plate) {
  ad::adcolor_374(OutputMode(Settings(false).spotAsProcess()));
  uint8_t map = 0;
  if (ADGetMapCMYKEPS) reinterpret_cast<int32_t (*)(uint8_t*)>(ADGetMapCMYKEPS)(&map);
  colormodelrec model{};
  bool known = false;
  if (ad::adcolor_318(nullptr, plate) && ad::adcolor_384(nullptr, plate, 0x6B))
    known = ad::adcolor_376(nullptr, plate, &model) == 0 && model.model != 0;
  // The plate keeps its own number unless mapping is on, its model is known and not CMYK, and the
  // picture uses at least one process ink. If ADGetMapCMYKEPS is not bound, map stays 0 and
  // nothing is remapped.
  if (!map || !known || model.model == kCMYKModel || !(ProcessSet(box) & 15)) return plate;
  switch (model.component) {
    case 0: return 5;
    case 1: return 6;
    case 2: return 7;
    case 3: return 1;
    default: return plate;
  }
}

// A name that does not belong in the arrays is skipped with 0, so a nonzero result means an array
// could not be extended, and SendPrologue gives up both arrays.
int16_t AddColorToPostScriptColorArray(char close, const unsigned char* name, printvars vars, Handle db, Handle all,
                                       Handle plates) {
  const int16_t colour = ad::adcolor_5014(name);
  if (colour < 0) return 0;
  const OSType mode = ad::adcolor_374(OutputMode(vars.spotAsProcess()));
  if (!ad::adcolor_384(nullptr, colour, 0x6A)) return 0;
  if (ad::adcolor_384(nullptr, colour, 0x6B)) {
    colormodelrec model{};
    ad::adcolor_376(nullptr, colour, &model);
    if (model.model != mode || model.model == kCMYKModel) return 0;
  } else if (vars.spotAsProcess()) {
    return 0;
  }
  Str255 literal;
  makepsstr(name, literal, 1);
  int16_t e = InsertBefore(all, literal, close);
  const int16_t match =
      ad_findClosestPantoneMatch ? reinterpret_cast<int16_t (*)(Handle, int16_t, int32_t)>(ad_findClosestPantoneMatch)(db, colour, 1)
                                 : colour;
  // Every accepted name is in the full array by now. The plate's array gets it only if the colour,
  // or its closest match, is the current plate; without the matching routine the colour matches
  // itself.
  if (!e && (colour == gCurPrintColor || match == gCurPrintColor)) e = InsertBefore(plates, literal, close);
  return e;
}

int32_t AddColorsToPageInfo(Handle db, int32_t box, Handle out) {
  if (!out) return -50;
  Handle names = GetPictureSlug(box, PDFColorNameSlug);
  const int32_t n = SlugEntryCount(names, kColorNameEntry);
  // Sized for the worst case of two bytes per name and trimmed at the end. Five names of which two
  // are unknown take 10 bytes at first and 6 afterwards.
  SetHandleSize(out, Size(2 * n));
  if (MemError()) {
    if (names) DisposeHandle(names);
    return -108;
  }
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    Str255 name;
    ColorSlugName(names, i, name);
    int16_t c = ad::adcolor_5014(name);
    if (c < 0) c = ad::adcolor_363(db, name, 0);
    if (c == kNoColor) c = FindMappedColorFromSlug(box, name);
    if (c == kNoColor || c < 0) continue;
    std::memcpy(*out + 2 * k++, &c, 2);
  }
  SetHandleSize(out, Size(2 * k));
  if (names) DisposeHandle(names);
  return 0;
}

// Appends a length byte and the characters without a terminator, so "Helvetica" adds 10 bytes.
// Names are cut at 255. The result is 1 in every case, so it does not reveal whether the name was
// added.
int32_t AddFontToFontHandle(const char* name, Handle* out) {
  const int32_t n = name ? std::min<int32_t>(ad::adnumstr_1106(name), 255) : 0;
  if (n <= 0 || !out || !*out) return 1;
  const Size at = GetHandleSize(*out);
  SetHandleSize(*out, at + 1 + n);
  if (MemError()) return 1;
  (**out)[at] = char(n);
  std::memcpy(**out + at + 1, name, size_t(n));
  return 1;
}

// With no current document the number stays -1 and the answer is 0. Otherwise spreads are walked
// from 1, and the search ends at the first PDF box.
uint8_t AnyBoxContainsPDF() {
  int16_t number = -1;
  ad::addoc_507(&number);
  if (number == -1) return 0;
  const int32_t doc = ad::addoc_4677(number);
  int16_t spreads = 0;
  ad::adspread_1700(doc, 0, &spreads);
  for (int16_t s = 1; s <= spreads; ++s) {
    int32_t box = 0;
    ad::adbox_201(doc, s, 0, &box);
    for (; box; box = ad::adbox_203(box, 0))
      if (ad::adbox_222(box) && ad::adinfo_961(box, 0) && PictureType(box) == kPDFType) return 1;
  }
  return 0;
}

int32_t SetPrintConfigurations(int16_t page, vpdfPrintConfigRec* record) {
  std::memset(record, 0, sizeof *record);
  record->size = 832;
  record->version = 1;
  // PrintPDFPic has normally made the file already, and that one must be kept, because its name is
  // used again for sending.
  if (sTempEPSPath.empty()) MakeTempEPS();
  std::strncpy(record->fileName, sTempEPSPath.c_str(), sizeof record->fileName - 1);
  record->reserved = -1;
  record->level = 3;
  record->page = page + 1;
  const int32_t r = pdfb::VPDFGetPageSize(short(page + 1), &record->width, &record->height);
  record->flags1 = 0xC0;
  // Gives 0x5C for EPS output or separations and 0x4C otherwise.
  record->flags2 = uint8_t(0x4C | ((doingEPS || gPrintingPDFSeparations) ? 0x10 : 0));
  return r;
}

// Copies the file into the PostScript stream, with a path in the Mac's colon form. If the file
// cannot be opened at all the function returns early without deleting it.
int16_t PDFPostSendFile(const unsigned char* path, uint8_t deleteFile) {
  xioopenrec open{};
  open.size = kXioOpenRecSize;
  open.mode = 1;
  FSMakeFSSpec(0, 0, path, &open.spec);
  Handle file = nullptr;
  int32_t e = ad::adxio_4088(&open, &file);
  if (e || !file) return int16_t(e ? e : -43);
  e = ad::adxio_4093(file, 1);
  int32_t size = 0;
  if (!e) e = ad::adxio_4097(file, &size);
  Size block = std::min<Size>(size, kCopyBlock);
  Ptr buffer = e || block <= 0 ? nullptr : NewPtr(block);
  // When memory is short the block is halved: a full 32768 goes to 16384 and so on down to 512,
  // after which the error is -108.
  while (!e && block > 0 && !buffer && block > kSmallestBlock) {
    block /= 2;
    buffer = NewPtr(block);
  }
  if (!e && size > 0 && !buffer) e = -108;
  for (int32_t left = size; !e && buffer && left > 0;) {
    int32_t n = int32_t(std::min<Size>(block, left));
    // n goes in as the wanted size and comes back as the bytes read, so only those are sent. A
    // read of 0 ends the loop, which could otherwise run forever on a file shorter than reported.
    e = ad::adxio_4094(file, &n, buffer);
    if (n > 0) ad::adutility_2028(buffer, n);
    left -= n;
    if (n <= 0) break;
  }
  if (buffer) DisposePtr(buffer);
  if (ad::adxio_4099(file)) ad::adxio_4098(file);
  ad::adxio_4090(file);
  if (deleteFile) FSpDelete(&open.spec);
  return int16_t(e);
}

int16_t PrintPDFPic(int32_t box, int16_t page) {
  Str255 hfs = {0};
  if (auto* copy = static_cast<adpictboxrec*>(ad::adadbox_4640(0, box, 0))) {
    if (copy->pictureFile && *copy->pictureFile && GetHandleSize(copy->pictureFile) > Size(offsetof(adpictfilerec, path))) {
      const auto* data = reinterpret_cast<const adpictfilerec*>(*copy->pictureFile);
      // The stored length byte is limited to the bytes really in the handle. If 21 bytes remain
      // from the start of path, one is the length and at most 20 characters are copied.
      const Size room = GetHandleSize(copy->pictureFile) - Size(offsetof(adpictfilerec, path)) - 1;
      hfs[0] = uint8_t(std::min<Size>(data->path[0], room));
      std::memcpy(hfs + 1, data->path + 1, hfs[0]);
    }
    ad::adadbox_4641(copy, 1);
  }
  char full[256];
  std::memcpy(full, hfs + 1, hfs[0]);
  full[hfs[0]] = 0;
  FSSpec spec{};
  char posix[256];
  if (ad::adfile_5022(0, 0, full, &spec) != 0 || FSSpecToUnixPath(&spec, posix, sizeof posix, 0x08000100) >= int(sizeof posix))
    return -43;
  // Must come before SetPrintConfigurations, which copies the file's path into the record for the
  // bridge.
  if (!MakeTempEPS()) return -43;
  vpdfPrintConfigRec config;
  SetPrintConfigurations(page, &config);
  int16_t r = int16_t(pdfb::VPDFPrintPageContents(posix, &config));
  if (r == 0) {
    FSSpec app{};
    ad::addoc_4014(nullptr, &app);
    // With the name blanked, the record stands for the application's folder, and a colon is added
    // below if the folder path lacks one.
    app.name[0] = 0;
    Str255 colon = {0};
    ad::adfile_4006(&app, colon, 1);
    if (colon[0] && colon[colon[0]] != ':') ad::adnumstr_1095(colon, reinterpret_cast<const uint8_t*>("\001:"));
    Str255 tail;
    // Must name the same file as MakeTempEPS created under "/jaws/temp/", so the two folder
    // spellings have to change together.
    cl::PSet(tail, "jaws:temp:" + sTempEPSName);
    ad::adnumstr_1095(colon, tail);
    r = PDFPostSendFile(colon, 1);
  }
  RemoveTempEPS();
  return r;
}

int32_t DoPDFPrintOpcodeCB(addopicprintoprec* r) {
  const OSType type = PictureType(r->box);
  _t_IOFileParam file = FindPDFFile(r->box);
  // Leaves before anything is saved or opened, so there is nothing to undo.
  if (!file.xio) {
    r->header.result = -43;
    return -43;
  }
  int32_t result = 0;
  int16_t page = 0;
  if (!GetPDFSlugInfo(r->box, &page)) {
    result = 1;
  } else {
    // Listing fonts or colours must not disturb the bridge's current document, so both are
    // bracketed by save and restore; printing is not.
    const bool save = r->opcode != 2;
    if (save) pdfb::VPDFSave();
    Str255 name;
    uint8_t versionOK = 1;
    uint32_t kind = 0;
    if (!OpenPDFDoc(&file, name, &versionOK, &kind) || page > pdfb::VPDFDocGetNumPages() - 1) {
      result = 1;
    } else if (r->opcode == 0) {
      r->done = 0;
      Handle fonts = GetPictureSlug(r->box, PDFFontNameSlug);
      if (r->output && fonts) {
        const Size size = GetHandleSize(fonts);
        // The slug is a run of zero-terminated names. The bounded length keeps the scan inside the
        // handle, and a last name without its terminator is skipped. The handle is dereferenced
        // anew each round because AddFontToFontHandle can move memory.
        for (Size at = 0; at < size;) {
          const char* f = *fonts + at;
          const Size n = Size(strnlen(f, size_t(size - at)));
          if (at + n < size) AddFontToFontHandle(f, &r->output);
          at += n + 1;
        }
        r->done = 1;
      }
      if (fonts) DisposeHandle(fonts);
    } else if (r->opcode == 1) {
      const printvars vars = Settings(true);
      AddColorsToPageInfo(ad::adcolor_343(), r->box, r->output);
      r->done = 1;
      uint16_t v = 0;
      if (GetPictureFlags(r->box, PDFProcessColorSlug, &v)) r->process = v;
      // The inks that spot colours break down into count only when the settings print spots as
      // process.
      if (GetPictureFlags(r->box, PDFSpotToProcessSlug, &v) && vars.spotAsProcess()) r->process |= v;
      r->valid = 1;
    } else if (r->opcode == 2) {
      result = PrintOpcode(r->box, page, type);
      if (result == 0) r->done = 1;
    }
    if (save) pdfb::VPDFRestore();
  }
  // Every path past the first test reaches this cleanup, including a missing slug, a failed open
  // or a page beyond the end.
  if (file.refNum) FSClose(file.refNum);
  if (ad::adxio_4099(file.xio)) ad::adxio_4098(file.xio);
  ad::adxio_4090(file.xio);
  r->header.result = result;
  return result;
}

int32_t InitPrintSeparations(adinitprintrec*) {
  doingEPS = 0;
  if (Settings(false).separations() && AnyBoxContainsPDF()) {
    gPrintingPDFSeparations = 1;
    int32_t word = 0;
    ad::adprint_4015(&word);
    // The bit is added to the existing word so that the other print options survive.
    ad::adprint_4016(word | kOptionBit);
  } else {
    gPrintingPDFSeparations = 0;
  }
  return 0;
}

// Unlike InitPrintSeparations, this relies on the application's settings and does not search the
// document for a PDF box. doingEPS stays 1 until InitPrintSeparations clears it.
int32_t LaunchEpsCB(adlauncheepsrec* r) {
  int32_t word = 0;
  ad::adprint_4015(&word);
  ad::adprint_4016(word | kOptionBit);
  gPrintingPDFSeparations = AppSettings().separations() ? 1 : 0;
  doingEPS = 1;
  r->header.result = 0;
  return 0;
}

int32_t SetPlateCB(adsetplaterec* r) {
  // A null plate keeps the previous one in force.
  if (r->plate) gCurPrintColor = *r->plate;
  return 0;
}

int32_t AllowTransparencyCB(adallowtransparencyrec* r) {
  r->allowed = 1;
  return 0;
}

int32_t TransparentImageCallback(adimagetransparentrec* r) {
  // Other picture types keep the values the host passed in.
  if (r->filetype == kPDFType) r->transparent[0] = r->transparent[1] = 0;
  return 0;
}
