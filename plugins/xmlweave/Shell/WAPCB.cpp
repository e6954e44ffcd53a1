#include "xmlweave/WAPCB.h"

#include <new>

#include "glue/HostFunctions.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"

void WAPCB::CreateWAP(int16_t mode, WAPProc proc, long* result, fdlgid* dialog, CFDTreeCtrl* tree) {
  if (mode < 1 || mode > 3) return;
  auto* item = new WAPItem(this, proc, tree);
  const ADWord ref = reinterpret_cast<ADWord>(item);
  int32_t out = 0;
  if (mode == 1) {
    ad::adfdcore_2082(WAPCBCode, ref, &out);
    if (result) *result = out;
  } else {
    if (mode == 2)
      ad::adfdcore_2083(WAPCBCode, ref, &out);
    else
      ad::adfdcore_2081(WAPCBCode, ref, &out);
    if (dialog) *dialog = out;
  }
}

int32_t WAPCB::AddTab(long tabRecord, WAPProc proc, CFDTreeCtrl* tree) {
  auto* item = new WAPItem(this, proc, tree);
  return ad::adfdctltab_2321(ADWord(tabRecord), WAPCBCode, reinterpret_cast<ADWord>(item), 0);
}

int32_t WAPCB::WAPCallback(fdwapparamrec* rec) {
  int32_t result = 0;
  WAPItem* item = nullptr;
  try {
    if (rec->message == kWAPCreate) {
      item = static_cast<WAPItem*>(rec->userdata);
      ad::adfdcore_2104(reinterpret_cast<ADWord>(item));
    } else {
      item = WAPItem::GetCurrentWAPItem();
    }
    // The tree control sees each message first; a result word of 1 means it
    // consumed the message.
    CFDTreeCtrl* tree = item ? item->GetTreeControl() : nullptr;
    if (tree) tree->DoMessage(rec);
    if (item && !(tree && rec->result == 1)) result = int32_t(item->CallWAP(rec));
  } catch (KorlanErr& e) {
    e.GiveErr();
  } catch (const std::bad_alloc&) {
    MainAD::ReleaseReservedMemory();
    ad::aderror_637(int16_t(memFullErr));
  } catch (...) {
    KorlanErr(22).GiveErr();
  }
  // The disposal frees the item even when the procedure failed: the host
  // forgets the dialog either way.
  if (rec->message == kWAPDispose && item) {
    try {
      if (item->mCloseProc) item->CallCloseProc();
    } catch (KorlanErr& e) {
      e.GiveErr();
    } catch (...) {
      KorlanErr(22).GiveErr();
    }
    delete item;
    ad::adfdcore_2104(ADWord(0));
  }
  return result;
}

WAPItem* WAPItem::GetCurrentWAPItem() {
  ADWord ref = 0;
  if (ad::adfdcore_2103(&ref) != 0 || ref == ADWord(-1)) return nullptr;
  return reinterpret_cast<WAPItem*>(ref);
}

bool WAPItem::SetCurrentTreeControl(CFDTreeCtrl* tree) {
  WAPItem* item = GetCurrentWAPItem();
  if (!item) return false;
  item->mTreeCtrl = tree;
  return true;
}

// The procedure may be a member of a class whose WAPCB base is not its first
// (a defined call); the vptr check of g++ misreads such calls.
__attribute__((no_sanitize("vptr"))) long WAPItem::CallWAP(fdwapparamrec* rec) {
  return mProc && mOwner ? (mOwner->*mProc)(rec) : 0;
}
