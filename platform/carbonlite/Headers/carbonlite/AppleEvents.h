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
