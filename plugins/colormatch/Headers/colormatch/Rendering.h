// The rendering table: profile names to entry ids that stay valid while
// the plug-in runs, resolved lazily against the database; the suitability
// of a profile for a purpose; and the colour-space associations (spas).
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

struct rtpcentryrec {
  int32_t stamp;
  int32_t flags;  // 1 a profile was found; 2 the name came from 'EFIx'
  OSType colorSpace;
  uint16_t profile;
  OSType colorClass;
  int32_t bucket;  // -1 while in no chain
  int32_t next;
  uint8_t name[128];  // Str127
};

struct rtpchdr {
  int32_t count;
  int32_t capacity;
  int32_t generation;
  int32_t buckets[128];
};

struct cmsrtpcinforec {
  int32_t flags;
  OSType colorSpace;
  uint16_t profile;
  OSType colorClass;
};

extern Handle rgh;

int32_t rtpc_init();
int32_t rtpc_deinit();
int32_t rtpc_invalidateall();
int32_t rtpc_lookup(ConstStr255Param name);
int32_t rtpc_lookupbyiccprofid(uint16_t id);
int32_t rtpc_getname(int32_t entry, int32_t, uint8_t* out);
int32_t rtpc_getinfo(int32_t entry, cmsrtpcinforec* info);
int32_t rtpc_efisource(int32_t entry);
bool rtpc_suitablefor(int32_t entry, int32_t purpose, OSType colorClass);

int32_t rtpci_gethash(ConstStr255Param name);
int32_t rtpci_findbyname(ConstStr255Param name);
int32_t rtpci_findbyiccprofid(uint16_t id);
int32_t rtpci_newentry();
void rtpci_insert(int32_t entry);
void rtpci_remove(int32_t entry);
int32_t rtpci_doresearch(int32_t entry, uint16_t profile, ConstStr255Param name);

// spas
struct spasspacerec {
  OSType space;
  int32_t first;
  int32_t flags;  // 1: an ink model uses the space
};
struct spasclassrec {
  OSType colorClass;
  int32_t first;
};
struct spasassocrec {
  OSType colorClass;
  OSType space;
  int32_t nextOfClass;
  int32_t nextOfSpace;
};
struct spashdr {
  int32_t spaces;
  int32_t classes;
  int32_t associations;
  int32_t capacity;
  OSType lastSpace;
  int32_t lastSpaceIndex;
  OSType lastClass;
  int32_t lastClassIndex;
  spasspacerec spaceTable[64];
  spasclassrec classTable[32];
};

extern Handle sgh;

int32_t spas_init();
int32_t spas_rebuildtable();
OSType spas_getfirstcc4icc(OSType space, int32_t* iter);
OSType spas_getfirsticc4cc(OSType colorClass, int32_t* iter);
OSType spas_getnexticc4cc(int32_t* iter);
int32_t findicc(OSType space);
int32_t findcc(OSType colorClass);
int32_t addicc(OSType space);
int32_t addcc(OSType colorClass);
int32_t addassoc(OSType colorClass, OSType space);
void addicctotable(OSType space);
