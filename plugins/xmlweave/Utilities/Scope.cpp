/*
 * Guards that record host state when constructed and put it back when destroyed, so nested ones
 * must end in reverse order. A box is remembered by two keys the host supplies and is looked up
 * again at restore time. For the box and document guards, an argument of -1 means save without
 * switching. AutoFFileInfoRef instead holds a reference obtained from the host and passes it back
 * at the end.
 */
#include "xmlweave/Scope.h"

#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"

namespace Folian {

template <>
void BoxRef<long>::Set(const long& box) {
  if (box == 0) {
    mOwnerKey = -1;
    mBoxKey = 0;
    return;
  }
  mOwnerKey = ad::adadbox_4501(int32_t(box));
  mBoxKey = ad::adbox_226(int32_t(box));
}

template <>
long BoxRef<long>::Get() const {
  if (IsNull()) return 0;
  int32_t box = 0;
  ad::adbox_228(mOwnerKey, mBoxKey, &box);
  return box;
}

}  // namespace Folian

namespace Scope {

PreserveBoxState::PreserveBoxState(int32_t box) {
  int32_t* current = ad::adbox_216();
  mBox = new Folian::BoxRef<long>(*current);
  if (box != -1) *current = box;
}

PreserveBoxState::~PreserveBoxState() {
  int32_t* current = ad::adbox_216();
  *current = mBox ? int32_t(mBox->Get()) : 0;
  delete mBox;
}

PreserveDocState::PreserveDocState(int16_t docNumber) : mBoxState(-1) {
  ad::addoc_507(&mDoc);
  GetPort(&mPort);
  if (docNumber != -1) {
    ad::addoc_508(docNumber);
    mChanged = true;
  }
}

// mBoxState is a member, so it is destroyed after this body has run, when the saved document is
// already current again.
PreserveDocState::~PreserveDocState() {
  if (mChanged) ad::addoc_508(mDoc);  // kept (-1): nothing to restore
  SetPort(mPort);
}

}  // namespace Scope

SetResourceFile::SetResourceFile(int16_t refNum) : mOld(CurResFile()) {
  if (refNum != mOld) UseResFile(refNum);
}

SetResourceFile::~SetResourceFile() {
  if (CurResFile() != mOld) UseResFile(mOld);
}

AutoFFileInfoRef::AutoFFileInfoRef() { ad::adfile_4984(&mRef); }

AutoFFileInfoRef::AutoFFileInfoRef(int16_t vRefNum, int32_t dirID, const uint8_t* name, int32_t value, uint8_t flag1,
                                   uint8_t flag2) {
  ad::adfile_4983(vRefNum, dirID, name, value, flag1, flag2, &mRef);
}

AutoFFileInfoRef::~AutoFFileInfoRef() { ad::adfile_4985(mRef); }
