// The Word filter's shell: activation, setup and take-down, the can-read and
// file-type answers that pick the Word 97-2000 or the Word 6/95 path, the
// language, and the binding of the compound-file library that lies in the
// filter's own bundle. Its state is plain globals, one document at a time.
#pragma once

#include <cstdint>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"
#include "glue/Records/Filter.h"
#include "olestorage/OleStorage.h"

inline constexpr uint32_t PLUGINID_WORD = FourCC("WRD0");
// The scripting plug-in the filter hands its events to.
inline constexpr uint32_t PLUGINID_APPLEEVENTS = FourCC("VSXs");
inline constexpr OSType kWord8Type = FourCC("W8BN");
inline constexpr OSType kWordCreator = FourCC("MSWD");

extern int16_t fserr;  // the document's one error; 0 none
extern int32_t wordbasecbcode;
extern int16_t OLEerror, NoFSaveerror, NoPasswderror, FarEasterror, Damagederror;
extern unsigned char OLEstr[256], NoFSavestr[256], NoPasswdstr[256], FarEaststr[256], Damagedstr[256];
// Refuses the document as damaged: fserr takes the damaged-file message's
// number (-1 before setup registered it), which is also the answer.
int16_t damagedfile();
extern uint8_t gOleInitialized;
extern CFURLRef OleLibURL;
extern CFBundleRef OleBundleHandle;

using CoInitialize_fn = HRESULT (*)(void*);
using CoUninitialize_fn = void (*)();
using StgIsStorageFile_fn = HRESULT (*)(const char*);
using StgOpenStorage_fn = HRESULT (*)(const char*, IStorage*, uint32_t, char**, uint32_t, IStorage**);
using StgCreateDocfileMac_fn = HRESULT (*)(const char*, int16_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                           IStorage**);
extern CoInitialize_fn CoInitializeExp;
extern CoUninitialize_fn CoUninitializeExp;
extern StgIsStorageFile_fn StgIsStorageFileExp;
extern StgOpenStorage_fn StgOpenStorageExp;
extern StgCreateDocfileMac_fn StgCreateDocfileMacExp;

extern int32_t SM_adbasecbcode, SM_adbasefuncgrpid;
extern ADWord** gAEADFuncHdl;
extern ADWord ADGetPreferredFontForScript, ADWideCharToMultiLingualUChar;
extern int16_t myfnum;
extern FSSpec oleFileFsp;
extern char export_filename[256];
extern unsigned char tmpstr[256];

#pragma pack(push, 2)
// An event handed to the scripting plug-in.
struct aeeventrec {
  uint32_t pluginid;
  uint32_t eventid;
  int16_t zero;
  int16_t number;  // resource number
  char name[38];   // zero-padded
};
#pragma pack(pop)
static_assert(sizeof(aeeventrec) == 50);

using AEObjectHandler = int32_t (*)(void* record);
// The object handlers handed to the scripting plug-in.
struct aeobjecthandlerrec {
  uint32_t pluginid;
  AEObjectHandler countobjects, existsobject, handleaevent, handlecreate;
  ADWord reserved5;
  AEObjectHandler handledelete, getproperty, setproperty;
  ADWord reserved9, reserved10;
};
extern aeeventrec gWordEvents[2];
extern aeobjecthandlerrec gWordObjectHandlers;

// Loads the library from the bundle and binds its five functions: 0, or -1.
int32_t GetFunctionPointerForCFMLibFun();

int32_t setup_callback(adsetuprec* r);
int32_t addadhooks_callback(adaddadhooksrec* r);
// Registers a callback under the private code wordbasecbcode + offset, now
// or, before add-hooks has reserved the codes, as soon as it has.
void registerprivate(adsetuprec* r, int32_t offset, ADCallback cb);
inline constexpr int32_t kStubOffset = 8;  // the built-in style manager's two codes
int32_t canread_callback(adcanreadrec* r);
int32_t checkfiletype_callback(checkfiletyperec* r);
int32_t setlanguage_callback(adsetlanguagerec* r);
int32_t deactivate_callback(advoidrec* r);
int32_t inittextwrite_callback(adwriterec* r);
int32_t writestuff_callback(adwriterec* r);
int32_t deinittextwrite_callback(adwriterec* r);

// The Word 97-2000 import, append and export steps.
int32_t inittextread_callback(adreadrec* r);
int32_t readstuff_callback(adreadrec* r);
int32_t deinittextread_callback(adreadrec* r);
int32_t append_callback(adappendrec* r);
// The Word 97-2000 export steps, to which the shell's steps of the same
// names route a 'W8BN' export.
namespace word97 {
int32_t inittextwrite_callback(adwriterec* r);
int32_t writestuff_callback(adwriterec* r);
int32_t deinittextwrite_callback(adwriterec* r);
}  // namespace word97

// The Word 6/95 half.
int32_t canread_callback6(adcanreadrec* r);
int32_t setup_callback6(adsetuprec* r);
int32_t inittextwrite_callback6(adwriterec* r);
int32_t writestuff_callback6(adwriterec* r);
int32_t deinittextwrite_callback6(adwriterec* r);

// The scripting object handlers.
int32_t CountObjects(void* record);
int32_t ExistsObject(void* record);
int32_t HandleAEvent(void* record);
int32_t HandleCreate(void* record);
int32_t HandleDelete(void* record);
int32_t GetProperty(void* record);
int32_t SetProperty(void* record);
