// The seam between the bridge and the PostScript kit behind it.
//
// The bridge asks everything of the interpreter through one Kit; the kit
// calls the bridge back through the hooks of pdfbridge.h, on the thread that
// called it. A fatal stop reaches postscript_panic, which unwinds by
// exception to the recovery point of the running entry point: a kit must be
// exception-safe in every call that can call a hook.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdfbridge/pdfbridge.h"

namespace pdfbridge {

enum class Library { Rendering, Distilling, Translation };
enum class Access { Read, Write };

// What the stack top holds after a job.
struct StackTop {
  enum Kind { Empty, Integer, Other } kind = Empty;
  int value = 0;
};

// Colours and fonts a rendered page used.
struct Inventory {
  struct Spot {
    std::string name;
    int kind = 0;  // 0 CMYK, 1 three components, 2 the kit's type 75
    uint16_t components[4] = {0, 0, 0, 0};
  };
  std::vector<Spot> spots;
  int processColorFlags = 0;
  std::vector<std::string> fonts;
};

// The kit's PostScript errors as the bridge's operators raise them.
enum KitError {
  kStackOverflow = 161,
  kStackUnderflow = 162,
  kTypeCheck = 163,
  kRangeCheck = 164,
  kUndefined = 165,
};

}  // namespace pdfbridge

// An object of the kit's PDF object model. Objects live in their
// document's arena; references between them are plain pointers.
struct PdfObject {
  enum Type { Null, Integer, Real, Boolean, Name, String, Array, Dictionary, Reference, File };
  Type type = Null;
  long integer = 0;
  double real = 0;
  std::string text;  // name or string
  std::vector<PdfObject*> array;
  std::map<std::string, PdfObject*> dict;
  int number = 0, generation = 0;       // a reference
  struct PdfDocument* document = nullptr;  // a file object

  bool isNumber() const { return type == Integer || type == Real; }
  double number_() const { return type == Integer ? static_cast<double>(integer) : real; }
};

// An opened PDF file: its page-tree root, its objects by number and the
// cache of those resolved so far.
struct PdfDocument {
  std::deque<PdfObject> arena;
  PdfObject* pages = nullptr;  // the page-tree root
  std::map<int, PdfObject*> objects;
  std::map<int, PdfObject*> cache;

  PdfObject* make(PdfObject::Type type) {
    arena.emplace_back();
    arena.back().type = type;
    return &arena.back();
  }
  // The object a reference names, or null.
  PdfObject* resolve(const PdfObject* reference) {
    auto it = objects.find(reference->number);
    return it == objects.end() ? nullptr : it->second;
  }
};

namespace pdfbridge {

// The operand stack an added operator works on, with the room it may grow.
struct OperandStack {
  std::vector<PdfObject*> items;  // the top last
  size_t limit = 500;
  PdfDocument* scratch = nullptr;  // where results are made
};
using Operator = int (*)(OperandStack& stack);

// The current colour as the capture class sees it.
struct CaptureColor {
  int space = 0;  // low byte 1 gray, 3, 4 CMYK, 75; high byte 0x01 separation, 0x02, 0x04 DeviceN
  uint16_t components[4] = {0, 0, 0, 0};  // 65534: no ink (CMYK) or full intensity
  std::string name;                       // the colourant
  std::vector<std::string> colorants;     // DeviceN
  std::vector<double> tints;              // DeviceN; a missing one counts as 1
  bool folded = false;
  bool hasProcess = false;
};

// The current font as the text handler sees it.
struct CaptureFont {
  std::string name;          // empty: no name
  bool embedded = false;     // the font dictionary's Embedded entry is true
};

// One class of the kit's device-class chain: each handler passes the call
// on to the next class when it is done.
class DeviceClass {
 public:
  virtual ~DeviceClass() = default;
  virtual int init() { return next ? next->init() : 0; }
  virtual int terminate() { return next ? next->terminate() : 0; }
  virtual int color(CaptureColor& c, int reason) { return next ? next->color(c, reason) : 0; }
  virtual int preImage(CaptureColor& c) { return next ? next->preImage(c) : 0; }
  virtual int text(const CaptureFont& f, CaptureColor& c) { return next ? next->text(f, c) : 0; }
  virtual int linearBlend(CaptureColor& c) { return next ? next->linearBlend(c) : 0; }
  virtual int radialBlend(CaptureColor& c) { return next ? next->radialBlend(c) : 0; }
  DeviceClass* next = nullptr;
};

class Kit {
 public:
  virtual ~Kit() = default;
  // Sets up the interpreter's memory; negative on failure.
  virtual int initmem() = 0;
  // Starts the interpreter, which initialises itself from the %lib% device.
  virtual void startup() = 0;
  virtual void input(const char* data, int length) = 0;
  virtual void eof() = 0;
  virtual bool alive() = 0;
  // Stops the interpreter; restart starts it again from its libraries,
  // release also returns its memory and forgets its grants.
  virtual int halt(int restart, int release) = 0;
  // Raises an asynchronous error (58 interrupt, 178 timeout).
  virtual void setPendingError(int error) = 0;
  virtual StackTop top() = 0;
  virtual void setLibrary(Library library) = 0;
  // The table stays the caller's and lives until the next setDevices.
  virtual void setDevices(const filedevice* table) = 0;
  virtual void permit(const std::string& folder, Access access) = 0;
  // 0 and the page's colours and fonts, or negative.
  virtual int inventory(const std::string& pdfPath, int page, Inventory& out) = 0;
  // A kit whose PDF operators do not follow a page's /Parent checks the
  // chain here: the PostScript error a box operator raises for it, or 0.
  virtual int pageTreeError(const std::string& pdfPath, int page) {
    (void)pdfPath, (void)page;
    return 0;
  }

  // Added operators, registered when the page device opens.
  virtual void registerOperator(const std::string& name, Operator op) { operators[name] = op; }
  // The raster-format word of the page device (and the band device's
  // buffering mode).
  virtual void setRasterFormat(int word) { rasterFormat = word; }
  virtual void setBuffering(int mode) { buffering = mode; }
  // The top of the device-class chain.
  DeviceClass*& deviceClasses() { return chain_; }

  std::map<std::string, Operator> operators;
  int rasterFormat = 0;
  int buffering = 0;

 private:
  DeviceClass* chain_ = nullptr;
};

// The kit in use (a GsKit unless a test installed another).
Kit& CurrentKit();
// Installs another kit for tests; returns it.
Kit* InstallKit(std::unique_ptr<Kit> kit);

}  // namespace pdfbridge
