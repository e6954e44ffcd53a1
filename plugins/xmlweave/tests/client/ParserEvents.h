// Handlers of the parser service as another plug-in writes them: they
// record the events in the line form of data/sax_events.py (strings as the
// hex of their UTF-16 units, adjacent characters joined), count them, or
// throw. Header-only, on the interface header alone, so the client plug-in
// and the in-process tests share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "korlanAD/korlanAD.h"

namespace parserevents {

inline void Hex(std::string& out, const uint16_t* s, size_t n) {
  char unit[5];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(unit, sizeof unit, "%04x", unsigned(s[i]));
    out += unit;
  }
}

inline size_t Length(const uint16_t* s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

inline void Hex(std::string& out, const uint16_t* s) { Hex(out, s, Length(s)); }

class Recorder : public korlanAD::XmlParser_DocumentHandler {
 public:
  // The stream so far, one event a line.
  std::string Lines() {
    Flush();
    return mLines;
  }
  int startDocuments = 0;
  // Entries before the null of each start's attribute array.
  std::vector<size_t> attributeEntries;
  // The n-th start (from 1) throws an int out of the handler; 0: none.
  int throwAtStart = 0;

  void startElement(const uint16_t* name, const uint16_t** attributes) override {
    Flush();
    std::string line = "S ";
    Hex(line, name);
    size_t n = 0;
    for (; attributes[n]; n += 2) {
      line += ' ';
      Hex(line, attributes[n]);
      line += '=';
      Hex(line, attributes[n + 1]);
    }
    attributeEntries.push_back(n);
    Add(line);
    if (int(attributeEntries.size()) == throwAtStart) throw 1;
  }
  void endElement(const uint16_t* name) override {
    Flush();
    std::string line = "E ";
    Hex(line, name);
    Add(line);
  }
  void characters(const uint16_t* chars, unsigned int length) override { Hex(mText, chars, length); }
  void ignorableWhitespace(const uint16_t* chars, unsigned int length) override { Hex(mText, chars, length); }
  void processingInstruction(const uint16_t* target, const uint16_t* data) override {
    Flush();
    std::string line = "P ";
    Hex(line, target);
    line += ' ';
    Hex(line, data);
    Add(line);
  }
  void startDocument() override { ++startDocuments; }

 private:
  void Add(const std::string& line) {
    if (!mLines.empty()) mLines += '\n';
    mLines += line;
  }
  void Flush() {
    if (mText.empty()) return;
    Add("C " + mText);
    mText.clear();
  }
  std::string mLines, mText;
};

// Counts events and characters, for the benchmark.
class Counter : public korlanAD::XmlParser_DocumentHandler {
 public:
  uint64_t elements = 0, attributes = 0, chars = 0;
  void startElement(const uint16_t*, const uint16_t** a) override {
    ++elements;
    while (*a) a += 2, ++attributes;
  }
  void endElement(const uint16_t*) override {}
  void characters(const uint16_t*, unsigned int n) override { chars += n; }
  void ignorableWhitespace(const uint16_t*, unsigned int n) override { chars += n; }
  void processingInstruction(const uint16_t*, const uint16_t*) override {}
  void startDocument() override {}
};

// What the error handler was told: one line a report, "W", "E" or "F" with
// line, column and message, and the flags as they stood at each report.
class Errors : public korlanAD::XmlParser_ErrorHandler {
 public:
  struct Report {
    char kind;
    int32_t line, column;
    std::string message;  // null message: "(null)"
    unsigned char errorFlag, fatalFlag;
  };
  std::vector<Report> reports;
  int resets = 0;

  void error(korlanAD::XmlParser_Exception& e) override { Add('E', e); }
  void fatalError(korlanAD::XmlParser_Exception& e) override { Add('F', e); }
  void warning(korlanAD::XmlParser_Exception& e) override { Add('W', e); }
  void resetErrors() override { ++resets; }

 private:
  void Add(char kind, korlanAD::XmlParser_Exception& e) {
    const char* s = e.GetErrString();
    reports.push_back({kind, e.GetLine(), e.GetColumn(), s ? s : "(null)", mErrorFlag, mFatalErrorFlag});
  }
};

}  // namespace parserevents
