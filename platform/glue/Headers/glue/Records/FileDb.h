// The record the host's file database hands to a plug-in's examination
// code (adfiledb). It holds a handle and a pointer, so it keeps natural
// alignment; names, order and widths otherwise follow the host's record.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

struct filedbprocinforec {
  int32_t reserved0[2];
  int32_t operation;  // 1 examine, 2 discard the record handed over, 3 store it, 4 delete a stored one
  int32_t reserved12;
  Handle storage;      // the host's record storage (an adsdb block), operations 3 and 4
  int16_t fileNumber;  // the host's number of the file
  uint8_t reserved22[6];
  Str255 path;         // full HFS path of the file to examine
  uint8_t reserved284[16];
  int32_t stamp;       // the file stamp
  uint8_t reserved304[68];
  void* record;        // the record handed to the host (set by 1, used by 2 and 3)
  int32_t recordId;    // id of the stored record (low 16 bits; set by 3, used by 4)
  uint8_t description[128];   // Str127, set by 1
  uint8_t description2[128];  // the same again
  int32_t fileNumberCopy;
  int32_t stampCopy;
  int32_t version;
  int32_t code;     // 0 when accepted; the examination code when refused above 2000
  int32_t outcome;  // 1 done or accepted, 2 not accepted, 3 error (code), 0 unknown operation
};
