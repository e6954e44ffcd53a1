/*
 * Answers colour requests from a queue of scripted replies, first in first out, and records each
 * prompt; with the queue empty a request counts as cancelled.
 */
#include "carbonlite/ColorPicker.h"

#include <deque>

namespace {
struct Answer {
  bool confirm;
  RGBColor colour;
};
std::deque<Answer>& Script() {
  static std::deque<Answer> s;
  return s;
}
std::vector<std::string>& Prompts() {
  static std::vector<std::string> p;
  return p;
}
}  // namespace

Boolean GetColor(Point, ConstStr255Param prompt, const RGBColor*, RGBColor* out) {
  // A Pascal string has its length in the first byte. A null prompt is recorded as empty, so each
  // call leaves one entry.
  Prompts().push_back(prompt ? std::string(reinterpret_cast<const char*>(prompt + 1), prompt[0]) : std::string());
  if (Script().empty()) return false;
  Answer a = Script().front();
  Script().pop_front();
  // A refusal still uses up its reply but leaves out as it was.
  if (a.confirm && out) *out = a.colour;
  return a.confirm;
}

namespace cl::test {
void ScriptColor(bool confirm, RGBColor colour) { Script().push_back({confirm, colour}); }
const std::vector<std::string>& ColorPrompts() { return Prompts(); }
void ResetColorPicker() {
  Script().clear();
  Prompts().clear();
}
}  // namespace cl::test
