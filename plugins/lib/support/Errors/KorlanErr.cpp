/*
 * Turns an error's index into a host error number on demand: GiveErr asks GetFolianError, which
 * asks the manager, which reads the message from a string list and registers it with the host.
 * Numbers are cached only once ChangeErrorLanguage has allocated the slots; until then each lookup
 * registers the text again.
 */
#include "support/KorlanErr.h"

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"

void SimpleErr::GiveErr() { ad::aderror_637(GetFolianError()); }

int16_t SimpleErr::GetFolianError() { return GetErrorMgr()->GetErrorNum(mCode); }

SimpleErrMgr* KorlanErr::GetErrorMgr() { return KorlanErrMgr::GetInstance(); }

SimpleErrMgr::~SimpleErrMgr() { delete[] mErrorNums; }

void SimpleErrMgr::ChangeErrorLanguage(int16_t language) {
  if (!mErrorNums) mErrorNums = new int16_t[size_t(GetNumErrors())];
  // Zero marks a slot as not looked up; 42 errors clear 84 bytes.
  ad::admemory_1028(mErrorNums, int32_t(2 * GetNumErrors()));
  SetLanguageID(language);
}

int16_t SimpleErrMgr::GetErrorNum(int16_t index) {
  // Platform codes (0 and below) and numbers past the list pass unchanged.
  if (index <= 0 || index >= GetNumErrors()) return index;
  if (mErrorNums && mErrorNums[index]) return mErrorNums[index];
  Str255 text;
  // The language selects the list: resource ID 25000 with language 1 reads list 25001.
  GetIndString(text, int16_t(GetResourceID() + GetLanguageID()), index);
  Ptr block = NewPtr(Size(text[0]) + 1);
  if (!block) return index;  // nothing cached: the next report tries again
  ad::adnumstr_1093(reinterpret_cast<uint8_t*>(block), text);
  int16_t number = ad::aderror_641(reinterpret_cast<uint8_t*>(block));  // the host keeps the block
  if (mErrorNums) mErrorNums[index] = number;
  return number;
}

KorlanErrMgr* KorlanErrMgr::GetInstance() {
  static KorlanErrMgr instance;
  return &instance;
}
