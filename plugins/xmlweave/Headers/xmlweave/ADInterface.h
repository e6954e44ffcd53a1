// The callback side of the interface other plug-ins use: the published
// group (the factory and four functions), the handlers other plug-ins
// register for the 22 callback codes, and the calls that the workspace,
// export and tagging code raises.
#pragma once

#include <cstdint>

#include "glue/ADRecords.h"
#include "korlanAD/korlanAD.h"
#include "support/ArrayOfPtrsTo.h"

class ClientKorlanADFactory;

// The handlers of one code, in falling priority, the latest registration
// first among equals. The records are not owned while listed; removal
// deletes them.
class CbHandler {
 public:
  CbHandler();
  CbHandler(const CbHandler&) = delete;
  CbHandler& operator=(const CbHandler&) = delete;

  void Register(korlanAD::AdCall* call);
  void Unregister(korlanAD::AdCall* call);
  int32_t CallAll(korlanAD::_CbParam& param);
  korlanAD::AdCall* GetFirst();
  korlanAD::AdCall* GetNext();
  int32_t Count() const { return mCalls.CountArrayItems(); }
  static bool ComparePriority(const korlanAD::AdCall& a, const korlanAD::AdCall& b);

 private:
  ArrayOfPtrsTo<korlanAD::AdCall> mCalls{0};
};

class ADInterface {
 public:
  static constexpr int32_t kCodes = 22;
  static constexpr int32_t kGroupWords = 5;
  static constexpr uint32_t kVersion = 0x01100000u;
  static constexpr int32_t kAPIVersion = 3;

  ADInterface(adaddadhooksrec* hooks, int32_t* result);
  ~ADInterface();
  ADInterface(const ADInterface&) = delete;
  ADInterface& operator=(const ADInterface&) = delete;

  void SetupFunctionAddress();
  static void RegisterAdCall(korlanAD::AdCall* call);
  static void UnregisterAdCall(korlanAD::AdCall* call);
  static void UnregisterAllAdCall(int32_t receiver);
  static int32_t CallAllAd(korlanAD::_CbParam& param);
  static CbHandler* GetCb(int32_t code);
  // True while a callback is being raised: the raising code may still use
  // the workspace, so an interface close of one then waits for idle.
  static bool Raising() { return sRaising > 0; }
  void TakeDown() { mTakeDown = true; }
  ClientKorlanADFactory* GetFactory() const { return mFactory; }

  static ADInterface* thisOne;
  static bool mTakeDown;

 private:
  static int32_t sRaising;
  CbHandler** mHandlers = nullptr;
  ArrayOfPtrsTo<korlanAD::AdCall> mScratch{0};
  ClientKorlanADFactory* mFactory = nullptr;
};

// The interface's two private codes (available, going away), its five group
// ids and the published group.
extern int32_t korlanadbasecbcode;
extern int32_t korlanadbasefuncgrpid;
extern ADWord** korlanfunchndl;

// The published group's words 1 to 4.
uint32_t _GetKorlanVarloVersion();
int32_t _GetKorlanVarloADAPIVersion();
void _GetKorlanResource(uint32_t type, int16_t id, char*** out);
int32_t _SetKorlanResource(uint32_t type, int16_t id, char** handle);
