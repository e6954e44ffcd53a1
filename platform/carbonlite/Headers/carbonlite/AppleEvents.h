// Apple-event descriptors: a type and a copy of its data. Only what the
// plug-ins build: 'TEXT' and 'null' descriptors.
#pragma once

#include "carbonlite/MacTypes.h"

using DescType = OSType;
using AEDataStorage = Handle;

struct AEDesc {
  DescType descriptorType;
  AEDataStorage dataHandle;
};

inline constexpr DescType typeNull = FourCC("null");
inline constexpr DescType typeChar = FourCC("TEXT");
inline constexpr OSErr errAECoercionFail = -1700;

// A copy of the data (none for 'null'); -50 for any other type or data
// without a pointer.
CL_API OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result);
CL_API OSErr AEDisposeDesc(AEDesc* desc);
// A null descriptor.
CL_API void AEInitializeDesc(AEDesc* desc);
