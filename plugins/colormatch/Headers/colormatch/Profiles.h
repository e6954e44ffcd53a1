// The ICC profile database 'ICCP' the host keeps for the plug-in, the
// examination of profile files, the three pseudo-profiles, the embedded
// profile and the cache of matching transforms.
#pragma once

#include <cstdint>

#include "carbonlite/Files.h"
#include "colormatch/LogFile.h"
#include "glue/Records/FileDb.h"

inline constexpr uint16_t kLabProfile = 0xFFF0, kXYZProfile = 0xFFF1, kEmbeddedProfile = 0xFFF2;

// Flags of iccinforec.
inline constexpr int32_t kICCIncluded = 1, kICCMakers = 4, kICCDeviceToPCS = 8, kICCPCSToDevice = 0x10;

// One profile's record; stored big-endian, 76 bytes (icc_packinfo).
struct iccinforec {
  int32_t status;
  uint32_t version;
  OSType preferredCMM;
  OSType manufacturer;
  int32_t stamp;
  int32_t flags;
  OSType deviceClass;
  OSType colorSpace;
  OSType pcs;
  OSType kind;  // 'unkn'; 0 in a pseudo-profile record
  int32_t openRef;
  int32_t intent;
  uint8_t reserved[28];
};
static_assert(sizeof(iccinforec) == 76);
inline constexpr int32_t kICCInfoSize = 76;

void icc_packinfo(const iccinforec& rec, uint8_t out[kICCInfoSize]);
void icc_unpackinfo(const uint8_t in[kICCInfoSize], iccinforec* rec);

// One cached transform.
struct mxcacheentryrec {
  int32_t count;
  uint16_t ids[4];
  int32_t mxid;
  int32_t intent;
  int32_t engine;
};
static_assert(sizeof(mxcacheentryrec) == 24);

struct mxcachehdr {
  int32_t count;
  int32_t insertions;
};
extern Handle mxhndl;  // header, then the entries, most recently used first
extern Handle embeddedprofilehndl;
extern int32_t intx1id[3];  // the open references of the pseudo-profiles

Handle icc_push(bool init);
int32_t icc_pop(bool keep);
int32_t initmatching(Handle db);
OSErr ProfileIterateProc(struct CMProfileIterateData* data, void* refCon);
bool ICCSetProfileFolderPath(Handle db, ConstStr255Param path);
bool PathExists(Handle db, ConstStr255Param path);
void DeleteProfilePaths();
int32_t icc_scanforprofiles(int32_t);

int32_t icc_filedbproc(filedbprocinforec* rec);
int32_t filedbcallback(void* rec);  // the plug-in's code base + 10
int32_t icc_getprofilefileinfo(s_logfilerec* reader, iccinforec* rec, int32_t maxlen, uint8_t* desc);

uint16_t icc_getfirstprofile();
uint16_t icc_getnextprofile(uint16_t id);
uint16_t icc_getfirstprofilebytype(OSType deviceClass, OSType space);
uint16_t icc_getnextprofilebytype(uint16_t id, OSType deviceClass, OSType space);
bool icc_getprofileinfo(uint16_t id, iccinforec* rec);
bool icc_setprofileinfo(uint16_t id, iccinforec* rec);
bool icc_getprofiledescription(uint16_t id, int32_t maxlen, uint8_t* out);
uint16_t icc_findprofilebydescription(ConstStr255Param description);
bool icc_getprofilelocation(uint16_t id, FSSpec* spec);

int32_t icc_getmxid(int32_t count, const uint16_t ids[], uint32_t intent, int32_t engine);
int32_t icc_decacheprofile(uint16_t id);
int32_t icc_dumpmxcache();
uint16_t icc_getembeddedprofileid();
Handle icc_getembeddedprofile();
int32_t icc_setembeddedprofile(Handle profile);
