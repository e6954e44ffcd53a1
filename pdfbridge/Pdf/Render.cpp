// Rendering pages into bitmaps: the band device the draw jobs select, and
// the copy of each finished band into the caller's bitmap.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "Bridge/Recovery.h"
#include "Bridge/Send.h"
#include "pdfbridge/Inventory.h"
#include "pdfbridge/Kit.h"

extern "C" {
// Sends the PostScript that draws one page and copies the rendered bands into memory the caller
// owns. A draw entry point loads the bitmap globals, sends the device set-up and then the job. On
// the device side, fileband_showpage has the source fill one band at a time and passes it to
// dll_writebits, which moves gBitmapP down as it copies. The order matters: the bitmap must be set
// before the job is sent, and dll_writeheader must record the page width before a band is written.
// Successfully drawn PDF pages are also noted in a map, from which SettleInventory later fetches
// their colours and fonts.
uint8_t* gBitmapP = nullptr;
// One past the last byte of the bitmap; the gap to gBitmapP is the room left for rows.
uint8_t* gBitmapEndP = nullptr;
int gBitmapDepth = 0;
// Bytes from one bitmap row to the next, not pixels; gWidth is the one that counts pixels, and it
// belongs to the page.
int gBitmapWidth = 0;
// Whole rows the buffer holds: 1000 bytes at 300 per row give 3.
int gBitmapHeight = 0;
int gWidth = 0;
int gBitsPerPixel = 0;
}

namespace {

using pdfbridge::Send;

// The one open band device. fileband_open replaces it and fileband_close clears it.
BandDevice* sBandDevice = nullptr;

void ErrorLine(const char* text) { postscript_stderr(text, static_cast<int>(std::strlen(text))); }

// Rounds to the nearest step of 8, so 100 becomes 13. Without the cap, 252 would become 32, which
// needs a sixth bit and would spill into the neighbouring field of Pack16.
int EightToFive(int v) { return v >= 248 ? 31 : (v + 4) >> 3; }
int EightToOne(int v) { return v ? 1 : 0; }

// Byte 3 becomes the top bit, then bytes 2, 1 and 0 take five bits each downwards. The bytes 255,
// 0, 0, 255 give 0x801F.
uint16_t Pack16(const uint8_t* p) {
  return static_cast<uint16_t>((EightToOne(p[3]) << 15) | (EightToFive(p[2]) << 10) |
                               (EightToFive(p[1]) << 5) | EightToFive(p[0]));
}

// Four bytes per pixel, rounded up to a multiple of 8: widths 3 and 4 both take 16 bytes.
// fileband_showpage sizes its bands with this and dll_writebits steps through them with it, so
// both must use the same value.
long BandRowBytes(int width) { return (static_cast<long>(width) * 4 + 7) & ~7L; }

// Needs a rowBytes above zero, which both draw calls check first, because it divides by it. A
// negative size counts as zero, and null pixels leave both pointers null so that dll_writebits
// refuses the band.
void SetBitmap(const PDFBitmapRec& b) {
  long size = std::max<int32_t>(b.size, 0);
  gBitmapP = static_cast<uint8_t*>(b.pixels);
  gBitmapEndP = gBitmapP ? gBitmapP + size : nullptr;
  gBitmapDepth = b.depth;
  gBitmapWidth = b.rowBytes;
  gBitmapHeight = static_cast<int>(size / b.rowBytes);
}

// "<</OutputDevice (fileband;roll;bits=24;width=612u;height=792u)\n" and
// the page-device entries up to ">> setpagedevice".
int SendBandSetup(Fixed width, Fixed height, Fixed xResolution, Fixed yResolution, int bits) {
  // The "u" after each size makes LengthToPixels read it as 1/72 inch; a bare number would be
  // taken as inches.
  std::string head = "<</OutputDevice (fileband;roll;bits=" + std::to_string(bits) + ";width=" +
                     pdfbridge::FixedText(width) + "u;height=" + pdfbridge::FixedText(height) +
                     "u)\n";
  // The dictionary opened in head stays open until the last send closes it. The first failure ends
  // the sequence and its code is returned.
  int r = Send(head);
  if (r == 0) r = pdfbridge::SendDefinition(0, width, height);
  if (r == 0) r = pdfbridge::SendDefinition(1, xResolution, yResolution);
  if (r == 0) r = Send(">> setpagedevice\n");
  return r;
}

// Pages drawn whose colours or fonts are still owed to the inventories.
struct Owed {
  bool colours = false, fonts = false;
};
// Keyed by path and page, so a page drawn twice before settling is looked up once.
std::map<std::pair<std::string, int>, Owed> sOwed;

// Accepts a decimal number only if it fills the whole text: "12" passes, "12x" and an empty value
// fail. On failure *out keeps its old value.
bool ParseLong(const char* v, long* out) {
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (end == v || *end) return false;
  *out = n;
  return true;
}

}  // namespace

namespace pdfbridge {

void OweInventory(const std::string& pdfPath, int page) {
  if (pdfPath.empty()) return;
  Owed& o = sOwed[{pdfPath, page}];
  o.colours = o.fonts = true;
}

// Clears the chosen kinds on each page; a page that still owes the other kind stays in the map.
void DropPendingInventory(bool colours, bool fonts) {
  for (auto it = sOwed.begin(); it != sOwed.end();) {
    if (colours) it->second.colours = false;
    if (fonts) it->second.fonts = false;
    // erase returns the following entry, so the loop never steps from an iterator that has just
    // been invalidated.
    it = it->second.colours || it->second.fonts ? std::next(it) : sOwed.erase(it);
  }
}

// The colours and fonts a kit reports for the pages it rendered, where its
// device classes cannot see them.
void SettleInventory() {
  if (sOwed.empty()) return;
  // The entries are taken out before the kit is called, so the loop walks a private copy, and a
  // page whose lookup fails is not tried again.
  auto owed = std::move(sOwed);
  // A moved-from map is valid but its contents are unspecified, hence the explicit clear.
  sOwed.clear();
  RecoveryPoint recovery;
  for (const auto& [key, what] : owed) {
    Inventory inv;
    try {
      // An error code or a FatalStop costs just this page its inventory; the loop goes on with the
      // next.
      if (CurrentKit().inventory(key.first, key.second, inv) != 0) continue;
    } catch (const FatalStop&) {
      continue;
    }
    if (what.colours) {
      for (const Inventory::Spot& s : inv.spots) {
        jawsColorInfo rec{};
        rec.kind = static_cast<int16_t>(s.kind);
        std::copy(std::begin(s.components), std::end(s.components), rec.components);
        AddComponents(s.name.c_str(), rec);
      }
      SetProcessColorFlags(inv.processColorFlags);
    }
    if (what.fonts)
      for (const std::string& f : inv.fonts) AddFontInfo(f.c_str());
  }
}

}  // namespace pdfbridge

extern "C" {

// Reads 16.16 fixed point: 98304 gives 1.5.
double FixedToFloat(Fixed value) { return value / 65536.0; }

// Returns the value with its bits in the same order; further arguments are accepted and ignored.
int reverse_bits(int value, ...) { return value; }

// Puts the depth in bit 23 and up and adds a low part chosen by depth. For 24 bits that is
// 201326592 + 4161 = 201330753.
int RasterFormat(int bits) {
  int low = bits == 1 ? 5154 : bits == 4 || bits == 8 ? 4130 : bits == 24 ? 4161 : 5252;
  return static_cast<int>(static_cast<unsigned>(bits) << 23) + low;
}

// Reads a length as inches (bare or "in"), points ("u") or, when negative, a plain pixel count. At
// 300 dpi "8.5", "8.5in" and "612u" all give 2550, and "-640" gives 640. *pixels is written only
// on success.
int LengthToPixels(const char* text, double dpi, int* pixels) {
  double v = 0;
  const char* end = pdfbridge::ParseNumber(text, &v);
  if (!end || !std::isfinite(v)) return -1;
  std::string unit = end;
  if (v < 0) {
    if (!unit.empty()) return -1;
    *pixels = static_cast<int>(std::lround(-v));
    return 0;
  }
  double inches = unit.empty() || unit == "in" ? v : unit == "u" ? v / 72 : -1;
  // An unknown unit arrives here as -1. The upper limit keeps the rounded result well inside an
  // int.
  if (inches < 0 || inches * dpi > 1e6) return -1;
  *pixels = static_cast<int>(std::lround(inches * dpi));
  return 0;
}

// Must run before the page's first band, since dll_writebits takes both its clipping and its
// source stride from gWidth.
int dll_writeheader(int width, int height, int bitsPerPixel) {
  (void)height;
  gWidth = width;
  gBitsPerPixel = bitsPerPixel;
  return 0;
}

// Copies the rows from firstRow up to, but not including, lastRow, counted from the page's bottom,
// while the band stores its top row first. The write position carries over between calls, so bands
// must arrive from the top of the page down.
int dll_writebits(int firstRow, int lastRow, const void* band) {
  if (!gBitmapP) {
    ErrorLine("Viewport pointer is NULL\n");
    return -1;
  }
  // Page rows above the bitmap's height are cut off. With 100 bitmap rows, a band from 80 to 120
  // has 20 rows to copy, after 20 skipped at its start. A band wholly above gives a negative
  // count, and the loop does not run.
  int rows = std::min(gBitmapHeight, lastRow) - firstRow;
  long skip = lastRow > gBitmapHeight ? lastRow - gBitmapHeight : 0;
  // The bitmap's row in pixels: 100 bytes at depth 32 hold 25. The smaller of this and the page
  // width is copied, so extra columns on the right are dropped.
  int perRow = gBitmapDepth > 0 ? gBitmapWidth * 8 / gBitmapDepth : 0;
  int pixels = std::max(0, std::min(gWidth, perRow));
  long bandRow = BandRowBytes(gWidth);
  const uint8_t* src = static_cast<const uint8_t*>(band) + skip * bandRow;
  for (int row = 0; row < rows; ++row) {
    long bytes;
    if (gBitmapDepth == 32) {
      bytes = pixels * 4L;
    } else if (gBitmapDepth == 16) {
      bytes = pixels * 2L;
    } else {
      ErrorLine("We only support 32 and 16 bpp.\n");
      return -1;
    }
    // Checked for each row before the copy, against the pixel bytes and not the stride, so a row
    // needs no room for its padding.
    if (bytes > gBitmapEndP - gBitmapP) {
      ErrorLine("Viewport pointer out of bounds\n");
      return -1;
    }
    if (gBitmapDepth == 32) {
      std::memcpy(gBitmapP, src, static_cast<size_t>(bytes));
    } else {
      // Pairs as one 32-bit store, the first pixel in the half that comes
      // first in memory (the high half on the original big-endian host).
      int x = 0;
      for (; x + 1 < pixels; x += 2) {
        uint16_t pair[2] = {Pack16(src + x * 4), Pack16(src + x * 4 + 4)};
        std::memcpy(gBitmapP + x * 2, pair, 4);
      }
      // An odd last pixel is stored alone, so nothing is read or written beyond the clipped row.
      if (x < pixels) {
        uint16_t last = Pack16(src + x * 4);
        std::memcpy(gBitmapP + x * 2, &last, 2);
      }
    }
    gBitmapP += gBitmapWidth;
    src += bandRow;
    // Holding the pointer at the end keeps the remaining room from going negative on the next row.
    if (gBitmapP > gBitmapEndP) gBitmapP = gBitmapEndP;
  }
  return 0;
}

// Reads options that each start with a semicolon, then builds the device and makes it current.
// Null or empty options give 300 dpi, 1 bit and 2550 by 3300 pixels. An unknown or ill-formed
// option makes the whole open fail, and the device already open then stays in place.
BandDevice* fileband_open(const char* options) {
  auto* d = static_cast<BandDevice*>(pdfbridge::Allocate(sizeof(BandDevice)));
  if (!d) return nullptr;
  std::memset(d, 0, sizeof *d);
  d->dpi = 300;
  d->bits = 1;
  d->bandSize = 2000000;
  d->threshold = 1500000;
  d->buffering = 1;
  std::strcpy(d->temp, "%temp%jaws");
  // Sizes are kept as text until all options are read, because a later "dpi=" changes their pixel
  // count: ";width=612u;dpi=72" must give 612 pixels, not 2550.
  std::string widthText, heightText;
  bool ok = true;
  for (const char* p = options ? options : ""; ok && *p;) {
    if (*p != ';') {
      ok = false;
      break;
    }
    const char* end = std::strchr(p + 1, ';');
    std::string opt(p + 1, end ? static_cast<size_t>(end - p - 1) : std::strlen(p + 1));
    // Moves to the next semicolon, or to the closing zero, which ends the loop.
    p = end ? end : p + std::strlen(p);
    auto value = [&](const char* key) -> const char* {
      size_t n = std::strlen(key);
      return opt.compare(0, n, key) == 0 ? opt.c_str() + n : nullptr;
    };
    long n = 0;
    if (opt == "roll") {
      d->roll = 1;
    } else if (opt == "ignorebbox") {
      d->ignoreBBox = 1;
    } else if (opt == "autobbox") {
      d->autoBBox = d->roll = 1;
    } else if (opt == "discard") {
    } else if (opt == "16") {
      d->sixteen = 1;
    } else if (opt == "reverse") {
      d->reverse = 1;
    } else if (const char* v = value("width=")) {
      widthText = v;
    } else if (const char* v = value("height=")) {
      heightText = v;
    } else if (const char* v = value("dpi=")) {
      const char* e = pdfbridge::ParseNumber(v, &d->dpi);
      ok = e && !*e && d->dpi > 0 && d->dpi <= 10000;
    } else if (const char* v = value("bits=")) {
      ok = ParseLong(v, &n) && n > 0 && n <= 32;
      d->bits = static_cast<int>(n);
    } else if (const char* v = value("granularity=")) {
      ok = ParseLong(v, &n);
      d->granularity = static_cast<int>(n);
    } else if (const char* v = value("bandsize=")) {
      ok = ParseLong(v, &n) && n > 0;
      d->bandSize = n;
    } else if (const char* v = value("threshold=")) {
      ok = ParseLong(v, &d->threshold);
    } else if (const char* v = value("bufsize=")) {
      ok = ParseLong(v, &d->bufSize);
    } else if (const char* v = value("totalsize=")) {
      ok = ParseLong(v, &d->totalSize);
    } else if (const char* v = value("buffering=")) {
      ok = ParseLong(v, &n);
      d->buffering = static_cast<int>(n);
    } else if (const char* v = value("temp=")) {
      // The strict comparison leaves room for the closing zero.
      ok = std::strlen(v) < sizeof d->temp;
      if (ok) std::strcpy(d->temp, v);
    } else {
      ok = false;
    }
  }
  if (ok) {
    if (d->totalSize < d->bandSize) d->totalSize = 0;  // below the band size: unset
    // Default sizes in inches; a roll at 300 dpi gets 5400 by 29700 pixels unless width or height
    // is given.
    d->widthPixels = static_cast<int>(std::lround((d->roll ? 18 : 8.5) * d->dpi));
    d->heightPixels = static_cast<int>(std::lround((d->roll ? 99 : 11) * d->dpi));
    if (!widthText.empty()) ok = LengthToPixels(widthText.c_str(), d->dpi, &d->widthPixels) == 0;
    if (ok && !heightText.empty())
      ok = LengthToPixels(heightText.c_str(), d->dpi, &d->heightPixels) == 0;
  }
  if (ok) {
    // Points are worked back from the rounded pixels, so the reported size matches the raster.
    d->width = 72.0 * d->widthPixels / d->dpi;
    d->height = 72.0 * d->heightPixels / d->dpi;
    d->rasterSize = d->totalSize ? d->totalSize : d->bandSize;
    d->raster = static_cast<uint8_t*>(pdfbridge::Allocate(static_cast<size_t>(d->rasterSize)));
    ok = d->raster != nullptr;
  }
  // The raster is the last thing that can fail, so it is null here and the record alone needs
  // releasing.
  if (!ok) {
    pdfbridge::Release(d);
    return nullptr;
  }
  d->rasterFormat = RasterFormat(d->bits);
  InstallDeviceClass();
  pdfbridge::Kit& kit = pdfbridge::CurrentKit();
  kit.setRasterFormat(d->rasterFormat);
  kit.setBuffering(d->buffering);
  // The old device must be closed before the assignment, since closing it sets sBandDevice to
  // null. On the first open this call does nothing.
  fileband_close(sBandDevice);
  sBandDevice = d;
  return d;
}

void CloseCurrentBandDevice(void) { fileband_close(sBandDevice); }

void fileband_close(BandDevice* device) {
  if (!device) return;
  // Cleared before the release, so that CloseCurrentBandDevice cannot release the same device
  // again.
  if (device == sBandDevice) sBandDevice = nullptr;
  pdfbridge::Release(device->raster);
  pdfbridge::Release(device);
}

// The page from its top band down; each band numbers its rows from the
// page's bottom edge and holds them top first.
int fileband_showpage(BandDevice* device, const BandSource* source) {
  if (!device || !source || !source->fill || source->width <= 0 || source->height <= 0) return -1;
  long rowBytes = BandRowBytes(source->width);
  // A 2550 pixel row takes 10200 bytes, so 2000000 bytes hold 196 rows. The source may lower that
  // number but not raise it.
  long rows = std::min<long>(device->rasterSize, device->bandSize) / rowBytes;
  if (source->bandRows > 0) rows = std::min<long>(rows, source->bandRows);
  if (rows < 1) return -1;  // not even one row fits the band buffer
  dll_writeheader(source->width, source->height, source->bitsPerPixel);
  // While this is set, fileband_setmedia leaves the resolution alone.
  device->inProgress = 1;
  int result = 0;
  for (int top = source->height; top > 0;) {
    // The last band is cut at row 0. With 3300 rows in bands of 196, the first covers 3104 to 3300
    // and the seventeenth 0 to 164.
    int first = static_cast<int>(std::max<long>(0, top - rows));
    if (source->fill(source->context, first, top, device->raster) != 0 ||
        dll_writebits(first, top, device->raster) != 0) {
      result = -1;
      break;
    }
    top = first;
  }
  // Runs after a failed band too, so the device does not stay marked as in progress.
  fileband_erasepage(device);
  return result;
}

int fileband_erasepage(BandDevice* device) {
  if (device) device->inProgress = 0;
  return 0;
}

// The horizontal value alone decides. A 612 point page going from 300 to 72 dpi drops from 2550 to
// 612 pixels. Both requests are zeroed even when nothing changed.
int fileband_setmedia(BandDevice* device, double* xResolution, double* yResolution) {
  if (!device) return -1;
  // A resolution request that differs changes the page's pixels, not its
  // size in points; the request is then consumed.
  if (xResolution && *xResolution > 0 && *xResolution != device->dpi && !device->inProgress) {
    device->dpi = *xResolution;
    device->widthPixels = static_cast<int>(std::lround(device->width * device->dpi / 72));
    device->heightPixels = static_cast<int>(std::lround(device->height * device->dpi / 72));
  }
  if (xResolution) *xResolution = 0;
  if (yResolution) *yResolution = 0;
  return 0;
}

int fileband_defaultpagedevice(BandDevice* device, double* width, double* height, double* dpi) {
  if (!device) return -1;
  if (width) *width = device->width;
  if (height) *height = device->height;
  if (dpi) *dpi = device->dpi;
  return 0;
}

// Returns -8 in state 3, -1 for bad arguments and -2 when the job went through but an invalid font
// was flagged; otherwise it passes on the result of the sends. The font flag is cleared on entry
// so that an earlier job cannot affect this one.
int VPDFDrawPageContents(int page, Fixed width, Fixed height, Fixed xResolution,
                         Fixed yResolution, int bits, const PDFBitmapRec* bitmap) {
  gJawsInvalidFontError = 0;
  if (gJawsState == 3) return -8;
  if (page < 1 || !bitmap || bitmap->rowBytes <= 0 || bitmap->depth <= 0) return -1;
  SetBitmap(*bitmap);
  int r = SendBandSetup(width, height, xResolution, yResolution, bits);
  // "2 copy" doubles the file and page number, leaving one pair for each of the two PDF operators.
  if (r == 0) r = Send("currentPDFFile " + std::to_string(page) +
                       " 2 copy PDFsetpagesize PDFpage showpage\n");
  if (r == 0) r = postscript_dll_eof();
  // Noted before the font check, so a page that ends in -2 still has its inventory fetched.
  if (r == 0) pdfbridge::OweInventory(sCurrentPDFFile, page);
  if (r == 0 && gJawsInvalidFontError) r = -2;
  gJawsInvalidFontError = 0;
  return r;
}

// Takes a document whole or in pieces: bit 1 of flags marks the first piece and bit 2 the last, so
// three pieces use 1, 0, 2 and a single one uses 3. The bitmap must be non-null on each call,
// though it is loaded only with the first piece.
int VEPSDrawPageContents(int flags, Fixed width, Fixed height, Fixed xResolution,
                         Fixed yResolution, int bits, const char* data, int dataLength,
                         const char* prologue, int prologueLength, const PDFBitmapRec* bitmap) {
  gJawsInvalidFontError = 0;
  if (gJawsState == 3) return -8;
  if (!data || !bitmap || dataLength < 0) return -1;
  int r = 0;
  if (flags & 1) {
    if (bitmap->rowBytes <= 0 || bitmap->depth <= 0) return -1;
    SetBitmap(*bitmap);
    r = SendBandSetup(width, height, xResolution, yResolution, bits);
    // The document's own showpage is made to do nothing; the restore after the last piece brings
    // back the real one, which then puts out the page once.
    if (r == 0) r = Send("/EPSSave save def /showpage {} def\n");
    if (r == 0 && prologue && prologueLength >= 1)
      r = postscript_dll_input(prologue, prologueLength);
  }
  if (r == 0) r = postscript_dll_input(data, dataLength);
  if (r == 0 && (flags & 2)) {
    r = Send("EPSSave restore showpage\n");
    if (r == 0) r = postscript_dll_eof();
  }
  if (r == 0 && gJawsInvalidFontError) r = -2;
  gJawsInvalidFontError = 0;
  return r;
}

}  // extern "C"
