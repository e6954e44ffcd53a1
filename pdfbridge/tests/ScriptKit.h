// A kit for tests: records every call and the bytes sent, and replays what
// a test scripts for the n-th call of a kind (output chunks, a state, a
// fatal stop).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdfbridge/Kit.h"

class ScriptKit : public pdfbridge::Kit {
 public:
  struct Act {
    std::vector<std::string> output;
    int state = -1;
    bool panic = false;
    std::string message = "kit stopped";
  };

  // What the page shows the capture classes, in order.
  struct Event {
    enum Kind { Color, PreImage, Text, LinearBlend, RadialBlend } kind = Color;
    pdfbridge::CaptureColor colour;  // Color: becomes the current colour
    int reason = 0;
    pdfbridge::CaptureFont font;     // Text
  };
  // The page a showpage renders through the band device: its size in
  // pixels and the R, G, B, A bytes at (x, y), y counted from the top.
  struct Page {
    int width = 0, height = 0;
    std::function<uint32_t(int x, int y)> pixel;
    int bandRows = 0;  // 0: as many as the band buffer holds
  };

  // Installs a fresh ScriptKit as the bridge's kit.
  static ScriptKit& Install();

  // What to do at the n-th (from 1) call of a kind: "initmem", "startup",
  // "input", "eof".
  Act& on(const std::string& kind, int n) { return script_[{kind, n}]; }

  // Every call, one line each ("input" followed by its bytes).
  std::vector<std::string> calls;
  // The bytes of each input call with at least one byte.
  std::vector<std::string> inputs;
  int initmemResult = 0;
  std::deque<pdfbridge::StackTop> tops;
  int pendingError = 0;
  bool isAlive = false;
  pdfbridge::Library library = pdfbridge::Library::Rendering;
  // The open PDF file: its page tree is the model the operators walk.
  PdfDocument document;
  PdfObject* file = nullptr;  // what currentPDFFile pushes
  // The interpreter's operand stack, for inputs made only of integers,
  // currentPDFFile, pop and added operators.
  pdfbridge::OperandStack stack;
  std::vector<int> operatorErrors;
  std::vector<Event> events;
  Page page;
  BandDevice* bandDevice = nullptr;  // the last fileband_open's
  bool bandOpenFailed = false;
  // The bands delivered: first row, last row.
  std::vector<std::pair<int, int>> bands;
  const filedevice* devices = nullptr;

  int initmem() override;
  void startup() override;
  void input(const char* data, int length) override;
  void eof() override;
  bool alive() override { return isAlive; }
  int halt(int restart, int release) override;
  void setPendingError(int error) override;
  pdfbridge::StackTop top() override;
  void setLibrary(pdfbridge::Library l) override;
  void setDevices(const filedevice* table) override;
  void permit(const std::string& folder, pdfbridge::Access access) override;
  int inventory(const std::string& pdfPath, int page, pdfbridge::Inventory& out) override;

 private:
  void act(const std::string& kind);
  void interpret(const std::string& bytes);
  void showpage();
  std::map<std::pair<std::string, int>, Act> script_;
  std::map<std::string, int> seen_;
};
