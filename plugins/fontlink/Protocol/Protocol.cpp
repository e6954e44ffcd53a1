/*
 * Sends numbered requests to the font manager, each with a fixed-size block that carries the
 * arguments out and the answer back. A request travels either through a function found by way of
 * Gestalt or as an Apple event to the running process. Trunkelo9ExtensionInterface chooses the way
 * and has to run before the first request, since the choice is kept in a global. The AD functions
 * fill a block at set offsets, send it and pick the answer out of the same block.
 */
#include "fontlink/Protocol.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/Gestalt.h"

uint8_t mTrunkeloPlugInsUseAppleEvents = 0;
fontlink::TrunkeloSelectorProc mGestaltProc = nullptr;

namespace fontlink {

namespace {
constexpr OSType kSelectorGestalt = FourCC("T9ex");
constexpr OSType kBlockType = FourCC("ADSR");
constexpr int32_t kFetchRequestFunction = 5;
constexpr int32_t kStatusSelector = 12;
// The record's length on the original platform; the fields read lie within
// it here too.
constexpr uint32_t kProcessInfoLength = 60;

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
}  // namespace

uint32_t RequestBlock::word(size_t at) const { return Get32(bytes.data() + at); }

// Words are big-endian in the block. There is no range check: at + 3 must lie inside the block.
void RequestBlock::setWord(size_t at, uint32_t v) {
  bytes[at] = uint8_t(v >> 24);
  bytes[at + 1] = uint8_t(v >> 16);
  bytes[at + 2] = uint8_t(v >> 8);
  bytes[at + 3] = uint8_t(v);
}

void RequestBlock::setName(size_t at, const unsigned char* name) {
  // The name is cut so that its length byte and text end within the block. at has to be below
  // kRequestSize, or the subtraction would wrap to a huge limit.
  const size_t n = std::min<size_t>(name[0], kRequestSize - at - 1);
  bytes[at] = uint8_t(n);
  std::memcpy(bytes.data() + at + 1, name + 1, n);
}

// Reads the reference at 4, the volume at 8, the folder at 10 and a Pascal name at 14. With a name
// of 63 characters the last byte read is p[77].
FontInfo DecodeFontInfo(const uint8_t* p) {
  FontInfo f;
  f.reference = Get32(p + 4);
  f.file.vRefNum = int16_t(uint16_t(p[8] << 8 | p[9]));
  f.file.parID = int32_t(Get32(p + 10));
  // 63 characters are what an FSSpec name can hold.
  const size_t n = std::min<size_t>(p[14], 63);
  f.file.name[0] = uint8_t(n);
  std::memcpy(f.file.name + 1, p + 15, n);
  return f;
}

}  // namespace fontlink

using fontlink::RequestBlock;

OSErr SetupCallbackProc() {
  void* value = nullptr;
  // Cleared first, so a failed lookup does not leave an old pointer in use.
  mGestaltProc = nullptr;
  if (OSErr e = cl::GestaltPointer(fontlink::kSelectorGestalt, &value)) return e;
  mGestaltProc = reinterpret_cast<fontlink::TrunkeloSelectorProc>(value);
  return mGestaltProc ? OSErr(0) : fontlink::kNoSelectorFunction;
}

// The result tells only whether the Gestalt function was found. With Apple events chosen, requests
// can work even though an error comes back here.
OSErr Trunkelo9ExtensionInterface(int16_t* out) {
  if (out) *out = 0;
  int32_t system = 0, box = 0;
  // Gestalt gives the system version in binary-coded decimal, so 0x1000 is 10.0. Version 9.2.2,
  // 0x0922, takes the function.
  const bool modern = Gestalt(FourCC("sysv"), &system) == 0 && system >= 0x1000;
  const bool boxFails = Gestalt(FourCC("bbox"), &box) != 0;
  // On a modern system the function is still chosen if bbox answers with bit 0 set.
  mTrunkeloPlugInsUseAppleEvents = modern && (boxFails || !(box & 1)) ? 1 : 0;
  return SetupCallbackProc();
}

// The Gestalt function does not carry font requests itself; asked with kFetchRequestFunction it
// hands out the function that does.
OSErr GetADActivateCallback(fontlink::TrunkeloSelectorProc* function) {
  *function = nullptr;
  if (!mGestaltProc) return fontlink::kNoSelectorFunction;
  return mGestaltProc(fontlink::kFetchRequestFunction, function);
}

// Walks the process list from its start, which kNoProcess stands for. GetNextProcess fails at the
// end of the list, and that error tells the caller the font manager is not running.
OSErr FindTrunkeloProcess(ProcessSerialNumber* psn) {
  *psn = {0, kNoProcess};
  for (;;) {
    if (OSErr e = GetNextProcess(psn)) return e;
    ProcessInfoRec info{};
    info.processInfoLength = fontlink::kProcessInfoLength;
    // A process whose information cannot be read is passed over instead of ending the search.
    if (GetProcessInformation(psn, &info) == 0 && info.processType == FourCC("APPL") &&
        info.processSignature == FourCC("TRKL"))
      return 0;
  }
}

OSErr MakeTrunkeloPlugInEvent(AppleEvent* event) {
  // Makes the event a null descriptor, so it is defined even when a later step fails.
  AEInitializeDesc(event);
  ProcessSerialNumber psn;
  if (OSErr e = FindTrunkeloProcess(&psn)) return e;
  AEAddressDesc target;
  if (OSErr e = AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target)) return e;
  const OSErr e =
      AECreateAppleEvent(FourCC("TkFe"), FourCC("tkad"), &target, kAutoGenerateReturnID, kAnyTransactionID, event);
  // The event keeps its own copy of the address.
  AEDisposeDesc(&target);
  return e;
}

// AESend calls this while it waits for a reply. Returning 0 keeps it waiting; a nonzero result
// would abandon the reply.
Boolean TrunkeloPlugInIdleFunction(EventRecord*, int32_t* sleepTime, OpaqueRgnHandle** mouseRgn) {
  if (sleepTime) *sleepTime = 0;
  if (mouseRgn) *mouseRgn = nullptr;
  return 0;
}

OSErr TrunkeloPlugInGetHandlerError(const AppleEvent* reply) {
  if (!reply || reply->descriptorType == typeNull) return 0;
  int16_t error = 0;
  DescType type = 0;
  Size n = 0;
  // A reply without an error parameter means the handler succeeded.
  if (AEGetParamPtr(reply, keyErrorNumber, typeSInt16, &type, &error, sizeof error, &n) != 0) return 0;
  return error;
}

// Waits for the reply without a time limit and copies its direct object over the request in block.
// An empty reply leaves block as it was. The event still belongs to the caller.
OSErr TrunkeloPlugInSendEventReturnValue(AppleEvent* event, uint8_t* block) {
  AppleEvent reply;
  AEInitializeDesc(&reply);
  OSErr e = AESend(event, &reply, kAEWaitReply, kAENormalPriority, kNoTimeOut, &TrunkeloPlugInIdleFunction, nullptr);
  if (e) return e;
  e = TrunkeloPlugInGetHandlerError(&reply);
  if (!e && reply.descriptorType != typeNull) {
    DescType type = 0;
    Size n = 0;
    e = AEGetParamPtr(&reply, keyDirectObject, fontlink::kBlockType, &type, block, Size(fontlink::kRequestSize), &n);
    // A text answer is terminated, as long as the block has room for it.
    if (!e && type == typeChar && n >= 0 && size_t(n) < fontlink::kRequestSize) block[n] = 0;
  }
  AEDisposeDesc(&reply);
  return e;
}

OSErr TrunkeloPlugInSendEventNoReply(AppleEvent* event) {
  return AESend(event, nullptr, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr);
}

namespace {

// The event of a request, ready to send.
OSErr MakeRequestEvent(int32_t selector, const uint8_t* block, AppleEvent* event) {
  if (OSErr e = MakeTrunkeloPlugInEvent(event)) return e;
  AEDescList list;
  OSErr e = AECreateList(nullptr, 0, 0, &list);
  // The direct object is a list of two items, the selector and then the block. Index 0 appends, so
  // the order of these calls is the order in the list.
  if (!e) e = AEPutPtr(&list, 0, FourCC("magn"), &selector, 4);
  if (!e) e = AEPutPtr(&list, 0, fontlink::kBlockType, block, Size(fontlink::kRequestSize));
  if (!e) e = AEPutParamDesc(event, keyDirectObject, &list);
  AEDisposeDesc(&list);
  // On failure the event is disposed of here; the callers dispose of it only after success.
  if (e) AEDisposeDesc(event);
  return e;
}

OSErr SendThroughSelector(int32_t selector, uint8_t* block) {
  if (!mGestaltProc)
    if (OSErr e = SetupCallbackProc()) return e;
  fontlink::TrunkeloSelectorProc request = nullptr;
  if (OSErr e = GetADActivateCallback(&request)) return e;
  return request ? request(selector, block) : OSErr(0);
}

}  // namespace

OSErr SendADRequestToTrunkelo(int32_t selector, uint8_t* block) {
  if (!mTrunkeloPlugInsUseAppleEvents) return SendThroughSelector(selector, block);
  AppleEvent event;
  if (OSErr e = MakeRequestEvent(selector, block, &event)) return e;
  const OSErr e = TrunkeloPlugInSendEventReturnValue(&event, block);
  AEDisposeDesc(&event);
  return e;
}

// Only the Apple event way skips the reply, and block then receives no answer. Through the
// function the call is the same as the one above.
OSErr SendADRequestToTrunkeloNoReply(int32_t selector, uint8_t* block) {
  if (!mTrunkeloPlugInsUseAppleEvents) return SendThroughSelector(selector, block);
  AppleEvent event;
  if (OSErr e = MakeRequestEvent(selector, block, &event)) return e;
  const OSErr e = TrunkeloPlugInSendEventNoReply(&event);
  AEDisposeDesc(&event);
  return e;
}

OSErr ADGetTrunkeloVersion(uint32_t* version) {
  RequestBlock b;
  const OSErr e = SendADRequestToTrunkelo(1, b.bytes.data());
  *version = e ? 0 : b.word(0);
  return e;
}

// The name goes out at offset 4 and comes back there, replacing the caller's, so name needs room
// for a full Pascal string. On failure it is untouched and the reference is 0.
OSErr ADActivateFontByName(unsigned char* name, uint32_t* reference) {
  RequestBlock b;
  b.setName(4, name);
  const OSErr e = SendADRequestToTrunkelo(2, b.bytes.data());
  *reference = 0;
  if (e) return e;
  *reference = b.word(0);
  const size_t n = std::min<size_t>(b.bytes[4], fontlink::kRequestSize - 5);
  name[0] = uint8_t(n);
  std::memcpy(name + 1, b.bytes.data() + 5, n);
  return 0;
}

// Uses the same request as activation by name, but gives the reference in word 0.
OSErr ADActivateFontByID(uint32_t reference) {
  RequestBlock b;
  b.setWord(0, reference);
  return SendADRequestToTrunkelo(2, b.bytes.data());
}

OSErr ADDeactivateFont(uint32_t reference) {
  RequestBlock b;
  b.setWord(0, reference);
  return SendADRequestToTrunkelo(3, b.bytes.data());
}

OSErr ADCountNamedFonts(const unsigned char* name, int32_t* count) {
  RequestBlock b;
  b.setName(0, name);
  // The answer lies at 68, behind the name.
  const OSErr e = SendADRequestToTrunkelo(6, b.bytes.data());
  *count = e ? 0 : int32_t(b.word(68));
  return e;
}

OSErr ADGetNamedFontInfo(const unsigned char* name, int32_t n, uint8_t info[80]) {
  RequestBlock b;
  // The name may not reach into the count at 68.
  Str255 cut;
  // The length byte and 67 characters fill bytes 0 to 67 exactly; a name of 80 characters loses
  // its last 13.
  cut[0] = uint8_t(std::min<size_t>(name[0], 67));
  std::memcpy(cut + 1, name + 1, cut[0]);
  b.setName(0, cut);
  b.setWord(68, uint32_t(n));
  // Cleared beforehand, so a failed request leaves zeros.
  std::memset(info, 0, fontlink::kFontInfoSize);
  const OSErr e = SendADRequestToTrunkelo(7, b.bytes.data());
  if (!e) std::memcpy(info, b.bytes.data() + 72, fontlink::kFontInfoSize);
  return e;
}

OSErr ADAutoActivate(int32_t processId, uint8_t status) {
  RequestBlock b;
  b.setWord(0, uint32_t(processId));
  b.bytes[4] = status;
  return SendADRequestToTrunkeloNoReply(20, b.bytes.data());
}

// The two ways identify this process differently: the event carries its process ID, the function
// takes its serial number.
OSErr SetFontAutoActivationStatus(uint8_t status) {
  if (mTrunkeloPlugInsUseAppleEvents) {
    ProcessSerialNumber self;
    int32_t pid = 0;
    if (OSErr e = GetCurrentProcess(&self)) return e;
    if (OSStatus e = GetProcessPID(&self, &pid)) return OSErr(e);
    return ADAutoActivate(pid, status);
  }
  if (!mGestaltProc)
    if (OSErr e = SetupCallbackProc()) return e;
  // Eight bytes of serial number, then the status byte. This goes to the Gestalt function
  // directly, not to the request function it hands out.
  uint8_t block[9];
  ProcessSerialNumber self{};
  if (OSErr e = GetCurrentProcess(&self)) return e;
  std::memcpy(block, &self, 8);
  block[8] = status;
  return mGestaltProc(fontlink::kStatusSelector, block);
}
