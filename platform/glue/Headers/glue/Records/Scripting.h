// Records of scripted requests: what the scripting plug-in hands to an
// object handler, and the file record of the host's filter functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/AppleEvents.h"
#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

// A request to a plug-in's event handler (fields that handlers read). It
// holds a descriptor with a handle, so it keeps natural alignment: the event
// follows the host's 32-bit offset 52 at the next 8-byte boundary.
struct aerequestrec {
  OSType targetclass;   // 'docu': a document
  int32_t targetindex;  // its index (16 bits used)
  uint8_t reserved8[8];
  OSType directclass;  // 'cflo' story, 'csel' selection, 'TXTB' text box, 'GNBX' box
  uint8_t reserved20[12];
  OSType eventid;
  uint8_t reserved36[16];
  AppleEvent event;  // its parameters
  // For property requests: the property, and the reply a get fills (the
  // requester disposes of it). A set's value is the event's 'data'.
  OSType property;
  AEDesc reply;
};
static_assert(offsetof(aerequestrec, directclass) == 16 && offsetof(aerequestrec, eventid) == 32);
static_assert(offsetof(aerequestrec, event) >= 52);

#pragma pack(push, 2)
// A file and a filter of the host's list (adfilter 738, 741), in a handle.
struct adfilterfilerec {
  int16_t position;  // of the filter in the list, from 1
  int16_t vRefNum;
  int32_t dirID;
  unsigned char name[64];  // length-prefixed
};
#pragma pack(pop)
static_assert(sizeof(adfilterfilerec) == 72 && offsetof(adfilterfilerec, name) == 8);

// What a plug-in registers with the scripting plug-in's group (functions
// 0, 1, 3 and 11; their answers are 0 when taken).
using AEObjectFn = int32_t (*)(aerequestrec* request);
// Function 0: a class owner's object handlers in this order.
struct aeclasshandlersrec {
  uint32_t pluginid;
  AEObjectFn countobjects, existsobject, handleaevent, handlecreate;
  ADWord reserved5;
  AEObjectFn handledelete, getproperty, setproperty;
  ADWord reserved9, reserved10;
};
#pragma pack(push, 2)
// Function 1 (entries, count): a class and a container it lives in.
struct aecontainmentrec {
  uint32_t pluginid;
  OSType classid;
  OSType container;
  int32_t zero;
};
// Function 11 (entries, count): an event the plug-in takes part in for a
// property.
struct aeeventhookrec {
  uint32_t pluginid;
  OSType eventid;
  OSType property;
  int32_t zero;
};
#pragma pack(pop)
static_assert(sizeof(aecontainmentrec) == 16 && sizeof(aeeventhookrec) == 16);
// Function 3 takes (plug-in id, class, the class's properties, count).
using AEAddPropertiesFn = int32_t (*)(uint32_t pluginid, OSType classid, const OSType* properties, int32_t count);
using AEAddEntriesFn = int32_t (*)(const void* entries, int32_t count);
