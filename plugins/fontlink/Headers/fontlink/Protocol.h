// The conversation with the font-manager application: requests carried by
// a 152-byte block, sent as Apple events to its process or handed to the
// request function its selector function (Gestalt 'T9ex') gives out.
#pragma once

#include <array>
#include <cstdint>

#include "carbonlite/AppleEvents.h"
#include "carbonlite/Files.h"
#include "carbonlite/Processes.h"

namespace fontlink {

// The font manager's selector function, and its request function.
using TrunkeloSelectorProc = OSErr (*)(int32_t selector, void* parameter);

inline constexpr size_t kRequestSize = 152;
inline constexpr size_t kFontInfoSize = 80;
inline constexpr OSErr kNoSelectorFunction = -23700;
inline constexpr OSErr kSeveralFonts = -23705;

// The request block. The numbers in it are big-endian even in this process:
// the block crosses to another process as bytes.
struct RequestBlock {
  std::array<uint8_t, kRequestSize> bytes{};
  uint32_t word(size_t at) const;
  void setWord(size_t at, uint32_t v);
  // A length-prefixed name at `at`, cut to the room left in the block.
  void setName(size_t at, const unsigned char* name);
};

// The font information (request 7) as the plug-in reads it.
struct FontInfo {
  uint32_t reference = 0;
  FSSpec file{};  // the name cut to 63 characters
};
// Decodes the 80 bytes at `p`.
FontInfo DecodeFontInfo(const uint8_t* p);

}  // namespace fontlink

extern uint8_t mTrunkeloPlugInsUseAppleEvents;
extern fontlink::TrunkeloSelectorProc mGestaltProc;

OSErr Trunkelo9ExtensionInterface(int16_t* out);
OSErr SetupCallbackProc();
OSErr GetADActivateCallback(fontlink::TrunkeloSelectorProc* function);
OSErr FindTrunkeloProcess(ProcessSerialNumber* psn);
OSErr MakeTrunkeloPlugInEvent(AppleEvent* event);
OSErr TrunkeloPlugInSendEventReturnValue(AppleEvent* event, uint8_t* block);
OSErr TrunkeloPlugInSendEventNoReply(AppleEvent* event);
OSErr TrunkeloPlugInGetHandlerError(const AppleEvent* reply);
Boolean TrunkeloPlugInIdleFunction(EventRecord* event, int32_t* sleepTime, OpaqueRgnHandle** mouseRgn);
OSErr SendADRequestToTrunkelo(int32_t selector, uint8_t* block);
OSErr SendADRequestToTrunkeloNoReply(int32_t selector, uint8_t* block);

OSErr ADGetTrunkeloVersion(uint32_t* version);
// name: a length-prefixed string of at most 255 characters, replaced by the
// font manager's spelling.
OSErr ADActivateFontByName(unsigned char* name, uint32_t* reference);
OSErr ADActivateFontByID(uint32_t reference);
OSErr ADDeactivateFont(uint32_t reference);
OSErr ADCountNamedFonts(const unsigned char* name, int32_t* count);
OSErr ADGetNamedFontInfo(const unsigned char* name, int32_t n, uint8_t info[80]);
OSErr ADAutoActivate(int32_t processId, uint8_t status);
OSErr SetFontAutoActivationStatus(uint8_t status);
