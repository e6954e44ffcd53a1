// The records of activation, setup and add-hooks, and the small callback
// records every plug-in meets. All are host memory: a plug-in reads and calls
// through them and never frees them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/ADConstants.h"

using ADWord = uintptr_t;
// The uniform callback every registration takes (see ad::Callback).
using ADCallback = int32_t (*)(void* record);

// The 8-byte header that starts every callback record.
struct ADCallbackHeader {
  int32_t code;
  int32_t result;
};
static_assert(sizeof(ADCallbackHeader) == 8);

#pragma pack(push, 2)
// The host information record (272 bytes; plug-ins copy exactly that much).
struct vflinforec {
  uint32_t version;  // host version word
  uint8_t reserved4[4];
  uint16_t flags;
  uint8_t attribute;  // compared with 1 by one plug-in
  uint8_t reserved11[257];
  int16_t language;
  uint8_t reserved270[2];
};
#pragma pack(pop)
static_assert(sizeof(vflinforec) == 272);
static_assert(offsetof(vflinforec, flags) == 8);
static_assert(offsetof(vflinforec, attribute) == 10);
static_assert(offsetof(vflinforec, language) == 268);

using ADRegisterStartup = int32_t (*)(ADCallback callback, int32_t mode, int32_t order, int32_t zero);

struct adactivaterec {
  ADCallbackHeader header;
  vflinforec* hostInfo;
  int16_t* resFileRef;
  // (plug-in id, 0, interface major, AD_ACTIVATE_VERSION, 0); the low byte
  // of the result is nonzero when the host accepts.
  int32_t (*accept)(uint32_t pluginId, int32_t zero1, int32_t major, uint32_t version, int32_t zero2);
  ADWord reserved14;
  ADRegisterStartup registerSetupCallback;
  ADRegisterStartup registerAddHooksCallback;
  int32_t (*hostCall20)(int32_t value);  // plug-ins pass 200 once
};

struct adsetuprec {
  ADCallbackHeader header;
  int32_t (*registerCallback)(int32_t code, ADCallback callback, int32_t mode, int32_t order,
                              int16_t* registrationId);
  // Replaces each word (a host function id) by that function's address.
  int32_t (*getHostFunctions)(int32_t zero, ADWord* words, int32_t count);
  // Fills a table (group code, the table variable, the request list, n + 1)
  // or attaches a published group (group id, the variable, null, 0).
  int32_t (*getFunctionGroup)(uint32_t codeOrId, ADWord*** table, const uint32_t* list, int32_t count);
  int32_t (*getPluginBaseCode)(uint32_t pluginId, int32_t* firstCode);
  int32_t (*getPluginBaseGroup)(uint32_t pluginId, int32_t* firstGroup);
  ADWord reserved1C;
  int32_t (*reportSetupError)(const unsigned char* text);  // length-byte string
  ADWord reserved24[3];
};

struct adaddadhooksrec {
  ADCallbackHeader header;
  int32_t (*reserveCallbackCodes)(int32_t count, int32_t* firstCode);
  ADWord reserved0C;
  int32_t (*reserveGroupIds)(int32_t count, int32_t* firstGroup);
  // (group id, handle of count function words, count, 0)
  int32_t (*publishGroup)(int32_t groupId, ADWord** functions, int32_t count, int32_t zero);
};

struct RCVersCheckRec;

// The custom-blends entry: a component record instead of an adactivaterec.
struct adcomponentrec {
  int32_t protocol;  // 804
  int32_t reserved4[11];
  int32_t (*activate)(adactivaterec* record);
  int32_t (*versionCheck)(vflinforec* host, RCVersCheckRec* answer);
};
static_assert(offsetof(adcomponentrec, activate) == 48);
inline constexpr int32_t AD_COMPONENT_PROTOCOL = 804;

#pragma pack(push, 2)
struct RCVersCheckRec {
  uint32_t pluginId;
  uint32_t version;  // 0x06508000
  int32_t status;    // ADERR_RCSTATUS
};
#pragma pack(pop)
static_assert(sizeof(RCVersCheckRec) == 12);

#pragma pack(push, 2)
struct adsetlanguagerec {
  ADCallbackHeader header;
  int16_t language;
};
struct advoidrec {
  ADCallbackHeader header;
};
#pragma pack(pop)
static_assert(offsetof(adsetlanguagerec, language) == 8);
