#include "xmlweave/ADInterface.h"

#include "carbonlite/Resources.h"
#include "xmlweave/Scope.h"
#include "xmlweave/ClientKorlanADFactory.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/Preferences.h"

ADInterface* ADInterface::thisOne = nullptr;
bool ADInterface::mTakeDown = false;
int32_t ADInterface::sRaising = 0;

int32_t korlanadbasecbcode = 0;
int32_t korlanadbasefuncgrpid = 0;
ADWord** korlanfunchndl = nullptr;

// ---- the published functions ---------------------------------------------

uint32_t _GetKorlanVarloVersion() { return ADInterface::kVersion; }

int32_t _GetKorlanVarloADAPIVersion() { return ADInterface::kAPIVersion; }

void _GetKorlanResource(uint32_t type, int16_t id, char*** out) {
  // Without a place for it the resource is left loaded, not detached.
  if (!out) return;
  SetResourceFile own(MainAD::adResFNum);
  Handle h = Get1Resource(ResType(type), id);
  if (h) DetachResource(h);
  *out = h;
}

int32_t _SetKorlanResource(uint32_t type, int16_t id, char** handle) {
  SetResourceFile own(MainAD::adResFNum);
  try {
    return Preferences::AssignResource(handle, type, id);
  } catch (int16_t e) {
    return e;
  }
}

// ---- handler lists ---------------------------------------------------------

CbHandler::CbHandler() { mCalls.SetCompareAddress(ComparePriority); }

bool CbHandler::ComparePriority(const korlanAD::AdCall& a, const korlanAD::AdCall& b) {
  return a.GetPriority() > b.GetPriority();
}

void CbHandler::Register(korlanAD::AdCall* call) {
  // Before the first entry that does not outrank it: the latest of equal
  // priorities comes first.
  int32_t at = mCalls.LowerBound(call);
  mCalls.AddArrayItem(call, at, 0);
}

void CbHandler::Unregister(korlanAD::AdCall* call) {
  if (ADInterface::mTakeDown) return;
  for (int32_t i = 0; i < mCalls.CountArrayItems(); ++i) {
    if (mCalls.GetAt(i) != call) continue;
    mCalls.RemoveArrayItem(i);
    delete call;
    return;
  }
}

int32_t CbHandler::CallAll(korlanAD::_CbParam& param) {
  for (int32_t i = 0; i < mCalls.CountArrayItems(); ++i) {
    korlanAD::AdCall* call = mCalls.GetAt(i);
    if (call->GetPriority() == 0) continue;
    // The handler runs with the resource file it registered under. It is
    // another plug-in's code: whatever it throws ends here, as an answer of
    // 0, and never unwinds through the raising code.
    SetResourceFile theirs(call->GetReceiverResource());
    int32_t r = 0;
    try {
      r = call->HandleCallback(param);
    } catch (...) {
      r = 0;
    }
    if (r) return r;
  }
  return 0;
}

korlanAD::AdCall* CbHandler::GetFirst() { return ADInterface::mTakeDown ? nullptr : mCalls.GetFirst(); }

korlanAD::AdCall* CbHandler::GetNext() { return ADInterface::mTakeDown ? nullptr : mCalls.GetNext(); }

// ---- the interface -----------------------------------------------------------

ADInterface::ADInterface(adaddadhooksrec* hooks, int32_t* result) {
  thisOne = this;
  // A plug-in started again (the host may load it anew in one process) has
  // live handlers and owes its clients the availability notice once more.
  mTakeDown = false;
  callKorlanClient = 0;
  *result = 0;
  if (hooks->reserveCallbackCodes(2, &korlanadbasecbcode) || hooks->reserveGroupIds(kGroupWords, &korlanadbasefuncgrpid)) {
    *result = ADERR_FAIL;
    return;
  }
  korlanfunchndl = reinterpret_cast<ADWord**>(NewHandleClear(Size(kGroupWords * sizeof(ADWord))));
  mHandlers = new CbHandler*[kCodes]();
  mFactory = new ClientKorlanADFactory;
  if (!korlanfunchndl) {
    *result = ADERR_FAIL;
    return;
  }
  SetupFunctionAddress();
  if (hooks->publishGroup(korlanadbasefuncgrpid, korlanfunchndl, kGroupWords, 0)) *result = ADERR_FAIL;
}

ADInterface::~ADInterface() {
  if (korlanfunchndl) DisposeHandle(reinterpret_cast<Handle>(korlanfunchndl));
  korlanfunchndl = nullptr;
  if (mHandlers)
    for (int32_t i = 0; i < kCodes; ++i) delete mHandlers[i];
  delete[] mHandlers;
  delete mFactory;
  if (thisOne == this) thisOne = nullptr;
}

void ADInterface::SetupFunctionAddress() {
  ADWord* w = *korlanfunchndl;
  w[0] = reinterpret_cast<ADWord>(static_cast<korlanAD::KorlanADFactory*>(mFactory));
  w[1] = reinterpret_cast<ADWord>(&_GetKorlanVarloVersion);
  w[2] = reinterpret_cast<ADWord>(&_GetKorlanVarloADAPIVersion);
  w[3] = reinterpret_cast<ADWord>(&_GetKorlanResource);
  w[4] = reinterpret_cast<ADWord>(&_SetKorlanResource);
}

CbHandler* ADInterface::GetCb(int32_t code) {
  if (!thisOne || !thisOne->mHandlers || code < 0 || code >= kCodes) return nullptr;
  return thisOne->mHandlers[code];
}

void ADInterface::RegisterAdCall(korlanAD::AdCall* call) {
  if (!call || !thisOne || !thisOne->mHandlers) return;
  const int32_t code = call->GetCbCode();
  if (code < 0 || code >= kCodes) return;
  CbHandler*& list = thisOne->mHandlers[code];
  if (!list) list = new CbHandler;
  list->Register(call);
  call->SetReceiverResource(CurResFile());
}

void ADInterface::UnregisterAdCall(korlanAD::AdCall* call) {
  if (!call) return;
  if (CbHandler* list = GetCb(call->GetCbCode())) list->Unregister(call);
}

void ADInterface::UnregisterAllAdCall(int32_t receiver) {
  if (!thisOne) return;
  ArrayOfPtrsTo<korlanAD::AdCall>& found = thisOne->mScratch;
  found.Clear();
  for (int32_t code = 0; code < kCodes && !mTakeDown; ++code) {
    CbHandler* list = GetCb(code);
    if (!list) continue;
    for (korlanAD::AdCall* c = list->GetFirst(); c; c = list->GetNext())
      if (c->GetReceiver() == receiver) found.AddArrayItem(c);
  }
  for (int32_t i = 0; i < found.CountArrayItems(); ++i) UnregisterAdCall(found.GetAt(i));
  found.Clear();
}

int32_t ADInterface::CallAllAd(korlanAD::_CbParam& param) {
  // Once the host takes the plug-ins down, the handlers' plug-ins may be
  // gone (workspaces still close at deactivation): nothing is called.
  if (mTakeDown) return 0;
  CbHandler* list = GetCb(param.GetCbCode());
  if (!list) return 0;
  ++sRaising;
  struct Lower {
    ~Lower() { --sRaising; }
  } lower;
  return list->CallAll(param);
}
