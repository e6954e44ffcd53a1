// PDF documents and page boxes: snippets over the kit's PDF operators, and
// the two box operators that walk the page tree.
#include <cmath>
#include <cstring>
#include <string>

#include "Bridge/Recovery.h"
#include "Bridge/Send.h"
#include "pdfbridge/Kit.h"

extern "C" {
// Set by VPDFDocOpen and read again by BoxQuery, which hands it to the kit's page tree check.
char sCurrentPDFFile[kCurrentPDFFileSize];
}

namespace {

using pdfbridge::FatalStop;
using pdfbridge::RecoveryPoint;
using pdfbridge::Send;

// Follows "/currentPDFFile (path" and leaves 0 or -1 for GetInteger. If PDFfile stops, it is tried
// once more with an extra operand; a second stop clears the name and path and pushes -1. On
// success the stack is name, path, mark, file: counttomark 2 add makes 3, the roll lifts the file
// below path and mark, and once these are gone def binds the name.
const char kOpenTail[] =
    ") mark 1 index {PDFfile} stopped\n{\n cleartomark mark 1 index () cvn {PDFfile} stopped\n"
    " {cleartomark pop pop -1}\n {counttomark 2 add 1 roll cleartomark pop def 0}\n ifelse\n}\n"
    "{counttomark 2 add 1 roll cleartomark pop def 0}\nifelse\n";

// Indexed by PdfName, so the order must match the enum; a new key goes into both at the same
// place.
const char* const kNames[kPdfNameCount] = {"Type",     "Pages",   "Kids",   "Count",   "Parent",
                                           "MediaBox", "CropBox", "Rotate", "Embedded"};

bool IsName(const PdfObject* o, const char* name) {
  return o && o->type == PdfObject::Name && o->text == name;
}

// Resolves an indirect kid in place and records it in the object cache;
// the result must be a dictionary.
int ResolveKid(PdfDocument* doc, PdfObject*& kid) {
  if (kid && kid->type == PdfObject::Reference) {
    PdfObject* target = doc->resolve(kid);
    if (!target || target->type != PdfObject::Dictionary) return pdfbridge::kTypeCheck;
    // Comes before kid is overwritten, because the number belongs to the reference, not to its
    // target.
    doc->cache[kid->number] = target;
    kid = target;
  }
  return kid && kid->type == PdfObject::Dictionary ? 0 : pdfbridge::kTypeCheck;
}

// Looks a key up in the page and, while it is missing, in each Parent.
int Inherited(PdfObject* file, PdfObject* page, const char* key, PdfObject** value) {
  *value = nullptr;
  // Running out of parents is no error: the result is 0 with a null value, and the caller applies
  // its default. A Parent that is not a dictionary is a type error.
  for (PdfObject* d = page; d;) {
    if ((*value = Vpdfdictval1(file, d, key))) return 0;
    PdfObject* parent = Vpdfdictval(file, d, kPdfParent);
    if (!parent) return 0;
    if (parent->type != PdfObject::Dictionary) return pdfbridge::kTypeCheck;
    d = parent;
  }
  return 0;
}

// Inherited rotation of a page dictionary.
int Rotation(PdfObject* file, PdfObject* page, int* rotation) {
  PdfObject* r = nullptr;
  if (int e = Inherited(file, page, kNames[kPdfRotate], &r)) return e;
  *rotation = r && r->type == PdfObject::Integer ? static_cast<int>(r->integer) : 0;
  // 45 is refused, while -90 and 450 pass and are brought into range by Rotate.
  return *rotation % 90 ? pdfbridge::kRangeCheck : 0;
}

int Box(PdfObject* file, PdfObject* page, double box[4], const char* firstKey) {
  // Letter size in points, which stands when no usable box is found or the array has fewer than
  // four entries.
  box[0] = 0, box[1] = 0, box[2] = 612, box[3] = 792;
  PdfObject* found = nullptr;
  if (firstKey)
    if (int e = Inherited(file, page, firstKey, &found)) return e;
  // A first key that is missing, or whose value is not an array, falls back to the inherited
  // MediaBox. A null firstKey goes there directly.
  if (!found || found->type != PdfObject::Array)
    if (int e = Inherited(file, page, kNames[kPdfMediaBox], &found)) return e;
  if (found && found->type == PdfObject::Array && found->array.size() >= 4) {
    for (int i = 0; i < 4; ++i) {
      PdfObject* v = found->array[static_cast<size_t>(i)];
      // Array entries may be indirect as well; the resolved number is used here but not written
      // back into the array.
      if (v && v->type == PdfObject::Reference && file->document) v = file->document->resolve(v);
      if (!v || !v->isNumber()) return pdfbridge::kTypeCheck;
      box[i] = v->number_();
    }
  }
  return 0;
}

// Rotates the box by the page's rotation, a quarter turn at a time.
void Rotate(double b[4], int rotation) {
  int r = ((rotation / 90) % 4 + 4) % 4;  // -90 is 270
  // Copies are needed because the cases overwrite b while reading the old corners. At 90 degrees 0
  // 0 612 792 becomes 0 -612 792 0: the size swaps, the lower corner stays below the upper one,
  // and the origin is not moved back to zero.
  double x0 = b[0], y0 = b[1], x1 = b[2], y1 = b[3];
  switch (r) {
    case 1: b[0] = y0, b[1] = -x1, b[2] = y1, b[3] = -x0; break;
    case 2: b[0] = -x1, b[1] = -y1, b[2] = -x0, b[3] = -y0; break;
    case 3: b[0] = -y1, b[1] = x0, b[2] = -y0, b[3] = x1; break;
    default: break;
  }
}

// Replaces file and page number with four 16.16 integers. The operands are removed after the last
// check, so on an error they are still on the stack.
int BoxOperator(pdfbridge::OperandStack& s, const char* firstKey) {
  if (s.items.empty()) return pdfbridge::kStackUnderflow;
  if (s.items.size() < 2) return pdfbridge::kStackUnderflow;
  PdfObject* pageNumber = s.items.back();
  PdfObject* file = s.items[s.items.size() - 2];
  if (!pageNumber || pageNumber->type != PdfObject::Integer || !file ||
      file->type != PdfObject::File || !file->document)
    return pdfbridge::kTypeCheck;
  int page = static_cast<int>(pageNumber->integer);
  PdfObject* dict = nullptr;
  if (int e = Vpdfpagedict(file, page, &dict)) return e;
  // Two operands go and four results come, hence room for two more.
  if (s.items.size() + 2 > s.limit) return pdfbridge::kStackOverflow;
  double b[4];
  if (int e = Box(file, dict, b, firstKey)) return e;
  int rotation = 0;
  if (int e = Rotation(file, dict, &rotation)) return e;
  Rotate(b, rotation);
  s.items.resize(s.items.size() - 2);
  for (double v : b) {
    PdfObject* o = s.scratch->make(PdfObject::Integer);
    // 612 points become 40108032.
    o->integer = std::lround(v * 65536);
    s.items.push_back(o);
  }
  return 0;
}

int VPDFpagebbox(pdfbridge::OperandStack& s) { return BoxOperator(s, nullptr); }
int VPDFpagecropbox(pdfbridge::OperandStack& s) { return BoxOperator(s, kNames[kPdfCropBox]); }

// The box query of the three exports; the page is a 16-bit number.
int BoxQuery(short page, int32_t out[4]) {
  if (page < 1) return -1;
  RecoveryPoint recovery;
  try {
    std::string number = std::to_string(page);
    // A page whose /Parent chain the kit found broken: the operator's own
    // error, raised in the interpreter.
    const bool broken = pdfbridge::CurrentKit().pageTreeError(sCurrentPDFFile, page) != 0;
    if (Send(" currentPDFFile ") == 0) Send(number);
    if (int r = Send(broken ? " /CropBox VPDFpagebroken\n" : " VPDFpagecropbox\n")) return r;
    // Collected here first, so that out stays untouched if one of the reads fails.
    int v[4];
    // The operator pushed the upper y last, so the values come off the stack in reverse.
    for (int i = 3; i >= 0; --i)
      if (int r = GetInteger(&v[i])) return r;
    for (int i = 0; i < 4; ++i) out[i] = v[i];
    return 0;
  } catch (const FatalStop&) {
    return -1;
  }
}

// Names are matched as prefixes in this order, so tiff must follow the longer tiff names; placed
// first, it would also catch tifflzw. kFormatCodes runs parallel to this list.
const char* const kFormats[] = {"sun", "tiffpackbits", "tifflzw", "tiffg3", "tiffg4",
                                "tiff", "targa", "jfif", "hplj"};
const int kFormatCodes[] = {0, 2, 3, 4, 5, 1, 7, 6, 8};

// The one record behind filepage_open's result: a later successful open overwrites it, and callers
// must not free it.
FilePageDevice sFilePage;

}  // namespace

extern "C" {

int GetInteger(int* value) {
  pdfbridge::StackTop t = pdfbridge::CurrentKit().top();
  if (t.kind == pdfbridge::StackTop::Empty) return pdfbridge::kStackUnderflow;
  // A top item that is not an integer stays on the stack; only a value that was read is popped.
  if (t.kind != pdfbridge::StackTop::Integer) return -1;
  *value = t.value;
  Send("pop\n");
  return 0;
}

const char* VPDFDocOpen(const char* path) {
  if (!path) return nullptr;
  size_t n = std::strlen(path);
  // Longer than the kept path: refused before anything is sent.
  if (n >= kCurrentPDFFileSize) return nullptr;
  std::memcpy(sCurrentPDFFile, path, n + 1);
  RecoveryPoint recovery;
  try {
    // Read access to the folder is arranged before the snippet runs, because PDFfile opens the
    // path.
    pdfbridge::CurrentKit().permit(pdfbridge::FolderOf(path), pdfbridge::Access::Read);
    // The parenthesis opened here is closed by the first character of kOpenTail.
    std::string text = "/currentPDFFile (" + pdfbridge::PostScriptString(path) + kOpenTail;
    if (Send(text) != 0) return nullptr;
    int result = -1;
    if (GetInteger(&result) != 0 || result != 0) return nullptr;
    return sCurrentPDFFile[0] ? sCurrentPDFFile : nullptr;
  } catch (const FatalStop&) {
    return nullptr;
  }
}

// Returns 0 on failure too, so 0 does not tell an empty document from an error.
int VPDFDocGetNumPages(void) {
  RecoveryPoint recovery;
  try {
    int pages = 0;
    if (Send("currentPDFFile PDFpagecount\n") != 0 || GetInteger(&pages) != 0) return 0;
    return pages;
  } catch (const FatalStop&) {
    return 0;
  }
}

int VPDFSave(void) { return Send("save /saveobj exch def \n"); }
// Needs an earlier VPDFSave, which defines saveobj.
int VPDFRestore(void) { return Send(" saveobj restore \n"); }

int VPDFDocGetCropBox(short page, Fixed* x0, Fixed* y0, Fixed* x1, Fixed* y1) {
  if (!x0 || !y0 || !x1 || !y1) return -1;
  int32_t b[4];
  if (int r = BoxQuery(page, b)) return r;
  *x0 = b[0], *y0 = b[1], *x1 = b[2], *y1 = b[3];
  return 0;
}

int VPDFDocGetBoundingBox(short page, Fixed* x0, Fixed* y0, Fixed* x1, Fixed* y1) {
  return VPDFDocGetCropBox(page, x0, y0, x1, y1);
}

// Measures the box after rotation: a 612 by 792 page turned by 90 degrees reports 792 by 612, in
// 16.16.
int VPDFGetPageSize(short page, Fixed* width, Fixed* height) {
  if (!width || !height) return -1;
  int32_t b[4];
  if (int r = BoxQuery(page, b)) return r;
  *width = b[2] - b[0];
  *height = b[3] - b[1];
  return 0;
}

PdfObject* Vpdfdictval1(PdfObject* file, PdfObject* dict, const char* name) {
  if (!dict || dict->type != PdfObject::Dictionary || !name) return nullptr;
  auto it = dict->dict.find(name);
  if (it == dict->dict.end()) return nullptr;
  // A reference into the dictionary, so that the assignment below replaces the stored entry.
  // Without a file the indirect object itself is returned.
  PdfObject*& v = it->second;
  if (v && v->type == PdfObject::Reference && file && file->document) {
    PdfObject* target = file->document->resolve(v);
    if (!target) return nullptr;
    file->document->cache[v->number] = target;
    v = target;  // written back: the next look-up finds the object
  }
  return v;
}

PdfObject* Vpdfdictval(PdfObject* file, PdfObject* dict, int nameIndex) {
  if (nameIndex < 0 || nameIndex >= kPdfNameCount) return nullptr;
  return Vpdfdictval1(file, dict, kNames[nameIndex]);
}

// Finds a page by its number, counting from 1, where b is the number of the first page under the
// current kid. With two nodes of 3 and 4 pages, page 5 skips the first, which moves b to 4, enters
// the second, passes its first leaf and stops at the next.
int Vpdfpagedict(PdfObject* file, int page, PdfObject** dict) {
  if (!file || file->type != PdfObject::File || !file->document || !dict)
    return pdfbridge::kTypeCheck;
  PdfDocument* doc = file->document;
  PdfObject* kids = Vpdfdictval(file, doc->pages, kPdfKids);
  if (!kids || kids->type != PdfObject::Array) return pdfbridge::kTypeCheck;
  long b = 1;
  for (size_t i = 0; i < kids->array.size();) {
    PdfObject*& kid = kids->array[i];
    if (int e = ResolveKid(doc, kid)) return e;
    if (IsName(Vpdfdictval(file, kid, kPdfType), kNames[kPdfPages])) {
      PdfObject* count = Vpdfdictval(file, kid, kPdfCount);
      // A node without an integer Count covers no pages and is passed over.
      long n = count && count->type == PdfObject::Integer ? count->integer : 0;
      if (page >= b && page < b + n) {
        kids = Vpdfdictval(file, kid, kPdfKids);
        if (!kids || kids->type != PdfObject::Array) return pdfbridge::kTypeCheck;
        // Restarts in the child's list without touching b, since its first kid has that same
        // number.
        i = 0;
        continue;
      }
      b += n;
    } else {
      if (b == page) {
        *dict = kid;
        return 0;
      }
      ++b;
    }
    ++i;
  }
  // Reached for page 0, negative numbers and numbers past the last page.
  return pdfbridge::kRangeCheck;
}

int Vpdfrotate(PdfObject* file, int page, int* rotation) {
  PdfObject* dict = nullptr;
  if (int e = Vpdfpagedict(file, page, &dict)) return e;
  return rotation ? Rotation(file, dict, rotation) : pdfbridge::kTypeCheck;
}

// Gives the box in points as stored, without the rotation the operators apply; null outputs are
// skipped.
int Vpdfcropbox(PdfObject* file, int page, double* x0, double* y0, double* x1, double* y1,
                const char* firstKey) {
  PdfObject* dict = nullptr;
  if (int e = Vpdfpagedict(file, page, &dict)) return e;
  double b[4];
  if (int e = Box(file, dict, b, firstKey)) return e;
  if (x0) *x0 = b[0];
  if (y0) *y0 = b[1];
  if (x1) *x1 = b[2];
  if (y1) *y1 = b[3];
  return 0;
}

// Reads options of the form ";key=value;key=value". An unknown key, or text that does not start
// with a semicolon, gives null. The work is done on a local record, so a refused string leaves the
// current device and the kit as they were.
FilePageDevice* filepage_open(const char* options) {
  FilePageDevice d{};
  std::strcpy(d.fileName, "%%os%%jaws%03d.out");
  d.format = 1;
  double dpi = 300, widthIn = 8.5, heightIn = 11;
  // Kept as text until the loop ends, because a dpi option may follow and the pixel counts depend
  // on it.
  std::string widthText, heightText;
  d.bits = 1;
  for (const char* p = options ? options : ""; *p;) {
    if (*p != ';') return nullptr;
    const char* end = std::strchr(p + 1, ';');
    std::string opt(p + 1, end ? static_cast<size_t>(end - p - 1) : std::strlen(p + 1));
    p = end ? end : p + std::strlen(p);
    auto value = [&](const char* key) -> const char* {
      size_t n = std::strlen(key);
      return opt.compare(0, n, key) == 0 ? opt.c_str() + n : nullptr;
    };
    if (const char* v = value("width=")) {
      widthText = v;
    } else if (const char* v = value("height=")) {
      heightText = v;
    } else if (const char* v = value("dpi=")) {
      const char* e = pdfbridge::ParseNumber(v, &dpi);
      // The whole text must be a number, so trailing characters are refused as well.
      if (!e || *e || dpi > 10000) return nullptr;
    } else if (const char* v = value("bits=")) {
      d.bits = std::atoi(v);
    } else if (const char* v = value("granularity=")) {
      d.granularity = std::atoi(v);
    } else if (const char* v = value("writewhite=")) {
      d.writeWhite = std::atoi(v);
    } else if (const char* v = value("filename=")) {
      if (!*v) {
        std::strcpy(d.fileName, "%%os%%jaws%03d.out");
      } else {
        std::strncpy(d.fileName, v, sizeof d.fileName - 1);
        d.fileName[sizeof d.fileName - 1] = '\0';
      }
    } else if (const char* v = value("format=")) {
      // A name that matches nothing keeps the format set so far, tiff by default.
      for (size_t i = 0; i < sizeof kFormats / sizeof kFormats[0]; ++i) {
        if (std::strncmp(v, kFormats[i], std::strlen(kFormats[i])) == 0) {
          d.format = kFormatCodes[i];
          break;
        }
      }
    } else {
      return nullptr;
    }
  }
  if (dpi <= 0) return nullptr;
  int wp = static_cast<int>(std::lround(widthIn * dpi)), hp = static_cast<int>(std::lround(heightIn * dpi));
  if (!widthText.empty() && LengthToPixels(widthText.c_str(), dpi, &wp) != 0) return nullptr;
  if (!heightText.empty() && LengthToPixels(heightText.c_str(), dpi, &hp) != 0) return nullptr;
  d.dpi = dpi;
  // Worked back from whole pixels, so the size in points agrees with the raster: the defaults give
  // 2550 by 3300 pixels and 612 by 792 points.
  d.width = 72.0 * wp / dpi;
  d.height = 72.0 * hp / dpi;
  d.rasterFormat = RasterFormat(d.bits);
  pdfbridge::Kit& kit = pdfbridge::CurrentKit();
  // Registered under the names used in PostScript; the snippet BoxQuery sends calls
  // VPDFpagecropbox.
  kit.registerOperator("VPDFpagebbox", VPDFpagebbox);
  kit.registerOperator("VPDFpagecropbox", VPDFpagecropbox);
  kit.setRasterFormat(d.rasterFormat);
  sFilePage = d;
  return &sFilePage;
}

}  // extern "C"
