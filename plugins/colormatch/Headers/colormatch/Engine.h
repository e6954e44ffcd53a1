// The operations of a colour engine and the engine in use.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacTypes.h"

struct s_cxpixmap;
struct adcxspacerec;

struct implementationrec {
  int32_t (*init)();
  int32_t (*deinit)();
  int32_t (*newx1)(uint16_t profile);  // the engine's reference of the opened profile, 0 on failure
  int32_t (*disposex1)(int32_t profileRef);
  int32_t (*newmx)(int32_t count, const int32_t* profileRefs, int32_t intent);  // a transform, 0 on failure
  int32_t (*disposemx)(int32_t transform);
  int32_t (*cxpixmap)(s_cxpixmap* pixmap, int32_t transform);
  int32_t (*cxspace)(adcxspacerec* space, int32_t transform);
};

inline constexpr int16_t kKodakEngine = 0, kColorSyncEngine = 1, kNoEngine = 3;

extern int16_t gActiveCMM;  // 3 until an engine's init runs
// The engines GetImplementation hands out, by number (Kodak 0, ColorSync 1).
extern implementationrec gEngineTable[2];

// The profiles of the print job under way.
struct printprofilesrec {
  uint8_t set;       // 1 while a print job has its own profiles
  uint8_t simulate;  // composite output simulates the separation profile
  int16_t reserved;
  uint16_t composite, separation;
};
static_assert(sizeof(printprofilesrec) == 8);

// The conversion state; the installed engine comes first.
struct cxgrec {
  implementationrec implementation;
  // The pixel-map transform cache.
  int32_t pixmapTransform;
  uint8_t pixmapValid;
  int32_t pixmapDepth;
  int32_t pixmapStep;
  // The picture box's block being imported or drawn, and its depth.
  Handle boxBlock;
  int32_t boxBlockDepth;
  int32_t depth;  // the current context depth
  // Context depths (0: not inside one).
  int32_t importDepth, sameModelDepth, noMatchingDepth, noCachingDepth, fileTypeDepth, boxDrawingDepth,
      pictureDepth;
  OSType fileType;
  int32_t box;
  int32_t boxDepth;
  uint8_t noTransform;  // colours printed on their own plate
  uint8_t solidNotMatched, skipSolids, importPending, readEmbedded, tiffTagsWanted, hadEmbedded, embeddedRead;
  printprofilesrec printprofiles;
};
extern cxgrec cxg;

int32_t GetImplementation(implementationrec* rec, int16_t engine);
int32_t SetGlobalImplementation(const implementationrec* rec);
int32_t GetGlobalImplementation(implementationrec* rec);
void SetActiveCMM(int16_t engine);
int16_t GetActiveCMM();

// Kinds of colour use: the low 16 bits, and the PostScript marks.
inline constexpr int32_t kKindPostScript = 0x10000, kKindDeviceProfile = 0x20000;

// Profiles and intents chosen from the preferences (document block doc,
// box block box) for a colour class and kind of use.
uint16_t getdefaultprofile(Handle doc, OSType colorClass, int32_t kind);
int32_t getdefaultrenderingintent(Handle doc, OSType colorClass, int32_t kind);
uint16_t getboxdbhprofile(Handle box, Handle doc, OSType src, OSType dst);
int32_t getboxdbhrenderingintent(Handle box, Handle doc, OSType src, OSType dst);
uint16_t getboxprofile(int32_t box, Handle doc, OSType src, OSType dst);
int32_t getboxrenderingintent(int32_t box, Handle doc, OSType src, OSType dst);
OSType getprintdevspace(Handle doc, int32_t kind);
void* getpsdeviceinfo(int32_t kind, int32_t* rtpc, uint16_t* profile, OSType* colorClass);
int32_t setprintprofiles(const printprofilesrec* rec);
uint8_t getprintprofiles(printprofilesrec* rec);
int32_t ps_printjob_cx_end_callback(void* record);
// The matching transform for a source and a destination colour space, 0
// when no colour management is to be done.
int32_t buildmxid(OSType src, int32_t srcKind, OSType dst, int32_t dstKind, Handle boxBlock, int32_t box);

// The engines' references are 32-bit numbers standing for the objects they
// open; 0 is none.
template <class T>
class EngineRefs {
 public:
  int32_t add(T* p) {
    if (!p) return 0;
    for (size_t i = 0; i < slots_.size(); ++i)
      if (!slots_[i]) return slots_[i] = p, int32_t(i + 1);
    slots_.push_back(p);
    return int32_t(slots_.size());
  }
  T* get(int32_t ref) const { return ref > 0 && size_t(ref) <= slots_.size() ? slots_[size_t(ref) - 1] : nullptr; }
  T* take(int32_t ref) {
    T* p = get(ref);
    if (p) slots_[size_t(ref) - 1] = nullptr;
    return p;
  }

 private:
  std::vector<T*> slots_;
};

// ColorSync's settings ('PCMM' 1).
extern OSType prefcmmid;
extern uint32_t csflags;
inline constexpr uint32_t kKeyOnOtherCMM = 1, kPreferredForApple = 2;

struct cxpackingrec;
int32_t colorsync_getimplementation(implementationrec* rec);
int32_t colorsync_init();
int32_t colorsync_deinit();
int32_t colorsync_newx1(uint16_t id);
int32_t colorsync_disposex1(int32_t x1);
int32_t colorsync_newmx(int32_t count, const int32_t* x1s, int32_t intent);
int32_t colorsync_disposemx(int32_t mx);
int32_t colorsync_cxpixmap(s_cxpixmap* pixmap, int32_t mx);
int32_t colorsync_cxspace(adcxspacerec* space, int32_t mx);
// The ColorSync bitmap space of a packing, 0 when it has none.
uint32_t getspacefrompacking(cxpackingrec* packing);
// The opened profile behind a ColorSync reference (for tests of the headers).
struct OpaqueCMProfileRef* colorsync_profile(int32_t x1);

// The Kodak library's error shown to the user; the host's report result.
int32_t kodakerr(int32_t error);

// The Kodak engine's profile record.
struct kodakprofilerec {
  void* profile;  // the library's profile
  void* toPCS;    // the device-to-connection transform, 0 until first made
  void* fromPCS;  // connection-to-device
  void* middle;   // the middle profile's
  Ptr data;       // the profile's bytes when it was loaded from memory
  int32_t toPCSIntent, fromPCSIntent, middleIntent;  // the intents they were made with
};
extern int32_t callerid;
inline constexpr int16_t kKodakErrorTitle = 30000, kKodakErrors = 30001;

int32_t GetFunctionPointersFromKodakCFMLib();
int32_t kodakcms_getimplementation(implementationrec* rec);
int32_t kodakcms_init();
int32_t kodakcms_deinit();
int32_t kodakcms_newx1(uint16_t id);
int32_t kodakcms_disposex1(int32_t x1);
int32_t kodakcms_newmx(int32_t count, const int32_t* x1s, int32_t intent);
int32_t kodakcms_disposemx(int32_t mx);
int32_t kodakcms_cxpixmap(s_cxpixmap* pixmap, int32_t mx);
int32_t kodakcms_cxspace(adcxspacerec* space, int32_t mx);
int32_t buildx1fromhandle(Handle h, kodakprofilerec* rec);
