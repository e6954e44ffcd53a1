// The font-manager application, an outside process, stood in by an object a
// test makes (one at a time): an entry in carbonlite's process table ('APPL',
// 'TRKL'), a handler of the Apple events of class 'TkFe' id 'tkad' sent to
// it, and a selector function published as the value of Gestalt 'T9ex'.
//
// Requests carry a 152-byte block whose numbers are big-endian: 1 answers
// the version at 0; 2 activates the font whose reference is at 0 or, with
// none, the one font named at 4 (the reference back at 0 and the catalogued
// name at 4; -23705 when several have the name, fnfErr when none); 3
// deactivates the reference at 0; 6 counts the fonts named at 0 (at 68); 7
// gives the 80-byte information of the n-th (n at 68) font named at 0, at
// 72; 20 takes a process id at 0 and a status at 4. Activating puts the
// candidate's family into carbonlite's font table, deactivating takes it
// out. Every request is logged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "carbonlite/AppleEvents.h"
#include "carbonlite/Files.h"
#include "carbonlite/Processes.h"

namespace vfhost::fakes {

// The selector function's form and that of the request function it hands
// out for selector 5.
using FontManagerProc = OSErr (*)(int32_t selector, void* parameter);

class FontManager {
 public:
  struct Options {
    uint32_t version = 0x11008000;
    bool running = true;                // in the process table, with its handler
    bool publishesSelector = true;      // Gestalt 'T9ex'
    bool storesRequestFunction = true;  // selector 5 stores one
    OSErr failWith = 0;                 // every request's result when not 0
    bool replyless = false;             // replies carry neither block nor 'errn'
    int32_t textReply = -1;             // >= 0: the reply's block typed 'TEXT', that many bytes
    uint64_t requestMicros = 0;         // how long each request takes on the manual clock
  };
  struct Candidate {
    FSSpec file;
    int16_t family;  // the number it takes in the font table when active
    OSType format = FourCC("true");
    std::string postScriptName;
  };
  struct Request {
    int32_t selector;
    std::array<uint8_t, 152> block;
    bool appleEvent;
  };
  static constexpr int32_t kProcessId = 4242;

  explicit FontManager(const Options& options);
  FontManager() : FontManager(Options{}) {}
  ~FontManager();
  FontManager(const FontManager&) = delete;
  FontManager& operator=(const FontManager&) = delete;

  // A font of the catalogue; answers its reference.
  uint32_t addFont(const std::string& name, const Candidate& c);
  bool active(uint32_t reference) const;

  Options& options() { return options_; }
  const std::vector<Request>& requests() const { return requests_; }
  // The 9-byte blocks selector 12 took.
  const std::vector<std::array<uint8_t, 9>>& statusBlocks() const { return statuses_; }
  ProcessSerialNumber process() const { return psn_; }
  // The request function selector 5 hands out.
  static OSErr RequestFunction(int32_t selector, void* block);

 private:
  static OSErr Selector(int32_t selector, void* parameter);
  static OSErr Handle(const AppleEvent* event, AppleEvent* reply, void* self);
  OSErr serve(int32_t selector, uint8_t* block, bool appleEvent);

  struct Font {
    std::string name;
    uint32_t reference;
    Candidate candidate;
    bool active = false;
  };
  Options options_;
  ProcessSerialNumber psn_{};
  std::vector<Font> fonts_;
  std::vector<Request> requests_;
  std::vector<std::array<uint8_t, 9>> statuses_;
};

}  // namespace vfhost::fakes
