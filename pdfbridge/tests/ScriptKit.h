// A kit for tests: records every call and the bytes sent, and replays what
// a test scripts for the n-th call of a kind (output chunks, a state, a
// fatal stop).
#pragma once

#include <deque>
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
  std::map<std::pair<std::string, int>, Act> script_;
  std::map<std::string, int> seen_;
};
