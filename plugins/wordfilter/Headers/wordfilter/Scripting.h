// Scripted import ('IDOC') and export ('FDOC') of Word documents.
#pragma once

#include <cstdint>

#include "carbonlite/AppleEvents.h"
#include "glue/Records/Scripting.h"

int32_t AE_ImportDocument(aerequestrec* request);
int32_t AE_ExportDocument(aerequestrec* request);
// A descriptor's data behind a length byte (at most 255 bytes).
int32_t AE_DescToString(DescType type, Handle data, unsigned char* out);
// The boolean parameter `keyword` of an event into *out; -1701 when absent.
int32_t AE_DescToBoolean(DescType type, Handle data, AEKeyword keyword, uint8_t* out);
