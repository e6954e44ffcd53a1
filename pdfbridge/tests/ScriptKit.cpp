#include "ScriptKit.h"

#include <memory>

ScriptKit& ScriptKit::Install() {
  return *static_cast<ScriptKit*>(pdfbridge::InstallKit(std::make_unique<ScriptKit>()));
}

void ScriptKit::act(const std::string& kind) {
  auto it = script_.find({kind, ++seen_[kind]});
  if (it == script_.end()) return;
  Act a = it->second;
  for (const std::string& chunk : a.output)
    postscript_output(chunk.data(), static_cast<int>(chunk.size()));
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
  act("startup");
}

void ScriptKit::input(const char* data, int length) {
  std::string bytes(data, static_cast<size_t>(length));
  calls.push_back("input " + bytes);
  if (length > 0) inputs.push_back(bytes);
  act("input");
}

void ScriptKit::eof() {
  calls.push_back("eof");
  act("eof");
}

int ScriptKit::halt(int restart, int release) {
  calls.push_back("halt " + std::to_string(restart) + " " + std::to_string(release));
  isAlive = restart != 0;
  return 0;
}

void ScriptKit::setPendingError(int error) {
  calls.push_back("pending " + std::to_string(error));
  pendingError = error;
}

pdfbridge::StackTop ScriptKit::top() {
  calls.push_back("top");
  if (tops.empty()) return {};
  pdfbridge::StackTop t = tops.front();
  tops.pop_front();
  return t;
}

void ScriptKit::setLibrary(pdfbridge::Library l) {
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
