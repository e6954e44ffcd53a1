// The seam between the bridge and the PostScript kit behind it.
//
// The bridge asks everything of the interpreter through one Kit; the kit
// calls the bridge back through the hooks of pdfbridge.h, on the thread that
// called it. A fatal stop reaches postscript_panic, which unwinds by
// exception to the recovery point of the running entry point: a kit must be
// exception-safe in every call that can call a hook.
#pragma once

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
};

// The kit in use (a GsKit unless a test installed another).
Kit& CurrentKit();
// Installs another kit for tests; returns it.
Kit* InstallKit(std::unique_ptr<Kit> kit);

}  // namespace pdfbridge
