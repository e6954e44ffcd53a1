// Apple-event descriptors and the parameters of an Apple event. A
// descriptor is a type and a copy of its data; an event ('aevt') keeps its
// parameters in its data as (keyword, type, size, bytes) entries in the
// order they were put, so that a test can build the events a handler reads.
#pragma once

#include "carbonlite/MacTypes.h"

using DescType = OSType;
using AEKeyword = OSType;
using AEDataStorage = Handle;

struct AEDesc {
  DescType descriptorType;
  AEDataStorage dataHandle;
};
using AppleEvent = AEDesc;

inline constexpr DescType typeNull = FourCC("null");
inline constexpr DescType typeChar = FourCC("TEXT");
inline constexpr DescType typeBoolean = FourCC("bool");
inline constexpr DescType typeAppleEvent = FourCC("aevt");
inline constexpr DescType typeWildCard = FourCC("****");
inline constexpr OSErr errAECoercionFail = -1700;
inline constexpr OSErr errAEDescNotFound = -1701;

// A copy of the data (none for 'null'); -50 for data without a pointer.
CL_API OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result);
CL_API OSErr AEDisposeDesc(AEDesc* desc);
// A null descriptor.
CL_API void AEInitializeDesc(AEDesc* desc);
CL_API Size AEGetDescDataSize(const AEDesc* desc);
// Copies at most maximumSize bytes of the data.
CL_API OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize);

// Adds or replaces a parameter of an event.
CL_API OSErr AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data, Size size);
// A parameter as a new descriptor (-1701 when absent; -1700 when its type
// is neither the desired one nor the desired type '****').
CL_API OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword keyword, DescType desired, AEDesc* result);
// A parameter's bytes, at most maximumSize of them; *actualSize its size.
CL_API OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desired, DescType* typeCode,
                           void* dataPtr, Size maximumSize, Size* actualSize);

// The fixed-size descriptor types of scripted properties: a 16.16 value
// ('FXVM', 4 bytes), four of them ('FRMS', 16 bytes), a type code
// ('type', 4), an enumerator ('enum', 4) and a truth value ('bool', 1).
// AECreateDesc refuses them at another size (-50).
inline constexpr DescType typeFixedValue = FourCC("FXVM");
inline constexpr DescType typeFixedRectangle = FourCC("FRMS");
inline constexpr DescType typeType = FourCC("type");
inline constexpr DescType typeEnumerated = FourCC("enum");
// A new descriptor of the desired type: a copy of the same type (or for
// '****'), a type code as an enumerator and back, and 'bool' from a
// non-null 'enum' 'true' or 'fals'; -1700 for anything else.
CL_API OSErr AECoerceDesc(const AEDesc* desc, DescType desired, AEDesc* result);

// Lists, events and their delivery. A list ('list') keeps its items in its
// data as (type, size, bytes) entries; an event keeps its attributes (class,
// id, address, return and transaction ids) as entries beside its parameters.
// AESend delivers to the handler a fake of the target process registered
// under its serial number, in this process.
struct ProcessSerialNumber;
struct EventRecord;
struct OpaqueRgnHandle;

using AEDescList = AEDesc;
using AEAddressDesc = AEDesc;
using AEEventClass = OSType;
using AEEventID = OSType;
using AESendMode = int32_t;
using AESendPriority = int16_t;
using AEReturnID = int16_t;
using AETransactionID = int32_t;
// The wait's idle function: whether it handled the event; the sleep and the
// mouse region it asks for.
using AEIdleProcPtr = Boolean (*)(EventRecord* event, int32_t* sleepTime, OpaqueRgnHandle** mouseRgn);
// A target's handler: the event, the reply to fill (null without reply), the
// value registered with it; a non-zero result goes into the reply's 'errn'
// when the handler put none.
using AEEventHandlerProcPtr = OSErr (*)(const AppleEvent* event, AppleEvent* reply, void* refCon);

inline constexpr DescType typeAEList = FourCC("list");
inline constexpr DescType typeProcessSerialNumber = FourCC("psn ");
inline constexpr DescType typeSInt16 = FourCC("shor");
inline constexpr DescType typeSInt32 = FourCC("long");
inline constexpr AEKeyword keyDirectObject = FourCC("----");
inline constexpr AEKeyword keyErrorNumber = FourCC("errn");
inline constexpr AEKeyword keyEventClassAttr = FourCC("evcl");
inline constexpr AEKeyword keyEventIDAttr = FourCC("evid");
inline constexpr AEKeyword keyAddressAttr = FourCC("addr");
inline constexpr AEKeyword keyReturnIDAttr = FourCC("rtid");
inline constexpr AEKeyword keyTransactionIDAttr = FourCC("tran");
inline constexpr AEReturnID kAutoGenerateReturnID = -1;
inline constexpr AETransactionID kAnyTransactionID = 0;
inline constexpr AESendMode kAENoReply = 0x1;
inline constexpr AESendMode kAEQueueReply = 0x2;
inline constexpr AESendMode kAEWaitReply = 0x3;
inline constexpr AESendPriority kAENormalPriority = 0;
inline constexpr int32_t kAEDefaultTimeout = -1;
inline constexpr int32_t kNoTimeOut = -2;
inline constexpr OSErr errAEEventNotHandled = -1708;
inline constexpr OSErr errAEIllegalIndex = -1719;
inline constexpr OSErr errAEWrongDataType = -1703;
inline constexpr OSErr connectionInvalid = -609;

// An empty list (records are not made: -50).
CL_API OSErr AECreateList(const void* factoring, Size factoredSize, Boolean isRecord, AEDescList* result);
CL_API OSErr AECountItems(const AEDescList* list, int32_t* count);
// Puts an item at index (1-based); count + 1 or 0 appends.
CL_API OSErr AEPutPtr(AEDescList* list, int32_t index, DescType type, const void* data, Size size);
CL_API OSErr AEPutDesc(AEDescList* list, int32_t index, const AEDesc* desc);
CL_API OSErr AEGetNthPtr(const AEDescList* list, int32_t index, DescType desired, AEKeyword* keyword,
                         DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
// Adds or replaces a parameter with a copy of the descriptor.
CL_API OSErr AEPutParamDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc);
CL_API OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc* target,
                                AEReturnID returnID, AETransactionID transactionID, AppleEvent* result);
CL_API OSErr AEGetAttributePtr(const AppleEvent* event, AEKeyword keyword, DescType desired, DescType* typeCode,
                               void* dataPtr, Size maximumSize, Size* actualSize);
// Only targets of type 'psn '. With kAEWaitReply the reply is an event (a
// null descriptor otherwise); the idle function is called once while waiting.
// procNotFound for a process the table lacks, connectionInvalid for one
// without a handler.
CL_API OSErr AESend(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode, AESendPriority priority,
                    int32_t timeOutInTicks, AEIdleProcPtr idleProc, void* filterProc);

namespace cl {
// The handler of events sent to a process (null removes it).
CL_API void SetAppleEventHandler(const ProcessSerialNumber& target, AEEventHandlerProcPtr handler, void* refCon);
}  // namespace cl

namespace cl::test {
// A coercion from 'TEXT' to `type`, byte for byte, as a coercion handler an
// application installs would give (false takes it away).
CL_API void SetTextCoercion(DescType type, bool on);
// The calls of idle functions AESend made so far.
CL_API int IdleCalls();
}  // namespace cl::test
