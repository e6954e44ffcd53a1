/*
 * Stands in for the interpreter behind the bridge: it logs every call, feeds scripted output,
 * states and panics back into the bridge, and runs just enough PostScript for the tests. Texts
 * reach input, which records them and passes them to interpret, where simple operator texts run on
 * a stack that lasts from one text to the next. A text that sets up the band device opens it, and
 * a text with a showpage replays the prepared events and then sends the prepared page through that
 * device in bands. Bridge code reads results through top, where queued answers come before the
 * real stack.
 */
#include "ScriptKit.h"

#include <cstring>

#include <cstdlib>
#include <memory>
#include <sstream>

ScriptKit& ScriptKit::Install() {
  // The bridge takes ownership; the cast relies on InstallKit returning the very object it was
  // given.
  return *static_cast<ScriptKit*>(pdfbridge::InstallKit(std::make_unique<ScriptKit>()));
}

void ScriptKit::act(const std::string& kind) {
  // Calls are counted per kind from 1, and the count rises even when nothing is scripted. An act
  // set for the second eof therefore waits for exactly that one.
  auto it = script_.find({kind, ++seen_[kind]});
  if (it == script_.end()) return;
  // Works on a copy, because the calls below run bridge code and the script may change meanwhile.
  Act a = it->second;
  for (const std::string& chunk : a.output)
    postscript_output(chunk.data(), static_cast<int>(chunk.size()));
  // A negative state means that no change is scripted; the output has already gone out by then.
  if (a.state >= 0) postscript_state(a.state);
  if (a.panic) postscript_panic(a.message.c_str());
}

int ScriptKit::initmem() {
  calls.push_back("initmem");
  act("initmem");
  return initmemResult;
}

void ScriptKit::startup() {
  calls.push_back("startup");
  isAlive = true;
  filepage_open("");  // the kit's default page device: the box operators
  act("startup");
}

void ScriptKit::input(const char* data, int length) {
  std::string bytes(data, static_cast<size_t>(length));
  // An empty text is logged here but not in inputs. The text is interpreted before its scripted
  // act, so printed errors arrive after its effects.
  calls.push_back("input " + bytes);
  if (length > 0) inputs.push_back(bytes);
  interpret(bytes);
  act("input");
}

void ScriptKit::eof() {
  calls.push_back("eof");
  act("eof");
}

int ScriptKit::halt(int restart, int release) {
  calls.push_back("halt " + std::to_string(restart) + " " + std::to_string(release));
  // The kit stays alive only when the halt asks for a restart.
  isAlive = restart != 0;
  return 0;
}

void ScriptKit::setPendingError(int error) {
  calls.push_back("pending " + std::to_string(error));
  pendingError = error;
}

pdfbridge::StackTop ScriptKit::top() {
  calls.push_back("top");
  // A queued answer is used once. With an empty queue the real stack is looked at but not changed,
  // since removing the value takes a pop text. If both are empty the default StackTop is returned,
  // and a null entry counts as Other.
  if (tops.empty()) {
    if (stack.items.empty()) return {};
    const PdfObject* o = stack.items.back();
    if (o && o->type == PdfObject::Integer)
      return {pdfbridge::StackTop::Integer, static_cast<int>(o->integer)};
    return {pdfbridge::StackTop::Other, 0};
  }
  pdfbridge::StackTop t = tops.front();
  tops.pop_front();
  return t;
}

void ScriptKit::setLibrary(pdfbridge::Library l) {
  // Indexed by the enumeration's value, so the names must keep its order.
  static const char* const names[] = {"rendering", "distilling", "translation"};
  calls.push_back(std::string("library ") + names[static_cast<int>(l)]);
  library = l;
}

void ScriptKit::setDevices(const filedevice* table) {
  calls.push_back("devices");
  devices = table;
}

void ScriptKit::permit(const std::string& folder, pdfbridge::Access access) {
  calls.push_back(std::string("permit ") + (access == pdfbridge::Access::Write ? "write " : "read ") +
                  folder);
}

int ScriptKit::inventory(const std::string&, int, pdfbridge::Inventory&) {
  calls.push_back("inventory");
  return -1;
}

void ScriptKit::interpret(const std::string& bytes) {
  // The band device opens at the page-device set-up that names it.
  if (bytes.find("/OutputDevice (") != std::string::npos) bandDevice = nullptr;
  size_t at = bytes.find("/OutputDevice (fileband");
  if (at != std::string::npos) {
    size_t from = at + std::strlen("/OutputDevice (fileband");
    size_t close = bytes.find(')', from);
    // Passes on what stands between the name and the closing parenthesis, for example
    // ;roll;bits=24, with the leading semicolon the device expects.
    std::string options = bytes.substr(from, close == std::string::npos ? close : close - from);
    bandDevice = fileband_open(options.c_str());
    bandOpenFailed = bandDevice == nullptr;
    return;
  }
  std::istringstream words(bytes);
  std::vector<std::string> tokens;
  for (std::string w; words >> w;) {
    char* end = nullptr;
    std::strtol(w.c_str(), &end, 10);
    // All words are checked before one is run, so a text with a single unknown word has no effect
    // on the stack.
    bool known = (*end == '\0' && end != w.c_str()) || w == "currentPDFFile" || w == "pop" ||
                 operators.count(w);
    if (!known) {
      // Such a text counts only for its showpage, and for one at most. The match wants a space
      // right before the word, so a definition written /showpage does not print a page.
      if (w == "showpage" || bytes.find(" showpage") != std::string::npos) showpage();
      return;
    }
    tokens.push_back(w);
  }
  if (!stack.scratch) stack.scratch = &document;
  for (const std::string& w : tokens) {
    if (w == "pop") {
      // A pop on an empty stack is ignored, which suits answers that came from the queue and were
      // not on the stack.
      if (!stack.items.empty()) stack.items.pop_back();
    } else if (w == "currentPDFFile") {
      stack.items.push_back(file);
    } else if (auto op = operators.find(w); op != operators.end()) {
      if (int e = op->second(stack)) {
        // As the kit's error handling does: the offending operator on top.
        operatorErrors.push_back(e);
        // With a name on top, the next look at the stack gives Other and not a number, so the
        // bridge sees the failure. The rest of the text is dropped.
        PdfObject* offending = document.make(PdfObject::Name);
        offending->text = w;
        stack.items.push_back(offending);
        return;
      }
    } else {
      PdfObject* n = document.make(PdfObject::Integer);
      n->integer = std::strtol(w.c_str(), nullptr, 10);
      stack.items.push_back(n);
    }
  }
}

namespace {

// Rows are numbered from the bottom of the page, but the band's memory starts with its topmost
// row, lastRow - 1.
int FillBand(void* context, int firstRow, int lastRow, uint8_t* band) {
  auto* kit = static_cast<ScriptKit*>(context);
  const ScriptKit::Page& p = kit->page;
  kit->bands.push_back({firstRow, lastRow});
  // Rows are padded to a multiple of 8 bytes: 5 pixels take 20 bytes and so 24 with the padding.
  size_t rowBytes = (static_cast<size_t>(p.width) * 4 + 7) & ~size_t{7};
  for (int row = lastRow - 1; row >= firstRow; --row) {
    uint8_t* out = band + static_cast<size_t>(lastRow - 1 - row) * rowBytes;
    std::memset(out, 0xEE, rowBytes);  // the padding is not the page's
    for (int x = 0; x < p.width; ++x) {
      // The pixel function counts y from the top, so on a page of 7 rows, row 6 is asked for as y
      // = 0. Without a function the page is white.
      uint32_t v = p.pixel ? p.pixel(x, p.height - 1 - row) : 0xFFFFFFFFu;
      out[x * 4 + 0] = static_cast<uint8_t>(v >> 24);
      out[x * 4 + 1] = static_cast<uint8_t>(v >> 16);
      out[x * 4 + 2] = static_cast<uint8_t>(v >> 8);
      out[x * 4 + 3] = static_cast<uint8_t>(v);
    }
  }
  return 0;
}

}  // namespace

void ScriptKit::showpage() {
  calls.push_back("showpage");
  // The colour carries over from event to event, so text or a blend uses what the classes made of
  // the last colour.
  pdfbridge::CaptureColor current;
  for (Event& e : events) {
    // Asked for again at each event, because a class may change the chain while it handles one.
    pdfbridge::DeviceClass* top = deviceClasses();
    if (!top) break;
    switch (e.kind) {
      case Event::Color:
        current = e.colour;
        top->color(current, e.reason);
        e.colour = current;  // what the classes made of it, for the test
        break;
      case Event::PreImage: top->preImage(current); break;
      case Event::Text: top->text(e.font, current); break;
      case Event::LinearBlend: top->linearBlend(current); break;
      case Event::RadialBlend: top->radialBlend(current); break;
    }
  }
  // Without an open band device or a page width the events still run, but no band is made.
  if (!bandDevice || page.width <= 0) return;
  BandSource source{page.width, page.height, 24, page.bandRows, FillBand, this};
  fileband_showpage(bandDevice, &source);
}
