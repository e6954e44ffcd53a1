// Profiles a project's layouts name but this machine lacks: collected while
// the layouts open, offered once the project is open, and replaced in every
// layout that uses them.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "carbonlite/MacTypes.h"
#include "colormatch/ProfList.h"

#pragma pack(push, 2)
struct missingProfileDataRec {
  int16_t document;  // the host's number of the layout
  uint16_t anchor;   // the profile's anchor in that layout's usage index
};
#pragma pack(pop)
static_assert(sizeof(missingProfileDataRec) == 4);

struct profileRepRec {
  Str255 usedfor;          // the first colour class among its locations
  Str255 replacementname;  // empty until a replacement is chosen
  uint16_t replacementid;  // ICC profile id, 0 for none
};

using MissingProfilesMap = std::map<int32_t, std::list<missingProfileDataRec>>;
using ProfileInfoMap = std::map<int32_t, profileRepRec>;

extern MissingProfilesMap gMissingProfilesData;
extern std::map<int16_t, Handle> gUsageDBHandleMap;
extern ProfileInfoMap gProfileInfo;

void DisposeMissingProfileInfo();
void BuildProfileInfo(ProfileInfoMap& info);
void BuildProfileListBox(const ProfileInfoMap& info);
void ShowReplaceWap();
bool CheckFilterList(const proflistrec* rec, int32_t count, int32_t purpose, OSType colorClass);
void ReplaceMissingProfiles();
void DoSubstitution(int16_t document, uint16_t location, int32_t kind, int32_t value);

int32_t PostProjectOpen_Callback(void* record);
int32_t MissingProfilesWap(void* record);
int32_t ReplaceProfilesWap(void* record);
