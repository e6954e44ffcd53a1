#include "xmlweave/CBList.h"

#include <cstring>
#include <new>

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"

bool CBList::AddCBItem(const CBItem& item, CBItem**& items, int32_t& count) {
  CBItem* copy = nullptr;
  try {
    copy = new CBItem(item);
    const Size slot = Size(sizeof(CBItem*));
    Ptr grown = NewPtr(slot * (count + 1));
    if (!grown) throw int16_t(MemError());
    if (count) {
      std::memcpy(grown, items, size_t(slot) * size_t(count));
      DisposePtr(reinterpret_cast<Ptr>(items));
    }
    items = reinterpret_cast<CBItem**>(grown);
    items[count++] = copy;
    return false;
  } catch (int16_t) {
  } catch (const std::bad_alloc&) {
  }
  delete copy;
  return true;
}

bool CBList::RemoveCBItem(const intptr_t& object, CBItem**& items, int32_t& count) {
  for (int32_t i = 0; i < count; ++i) {
    if (items[i]->mObject != object) continue;
    delete items[i];
    if (--count == 0) {
      DisposePtr(reinterpret_cast<Ptr>(items));
      items = nullptr;
    } else {
      std::memmove(items + i, items + i + 1, sizeof(CBItem*) * size_t(count - i));
      SetPtrSize(reinterpret_cast<Ptr>(items), Size(sizeof(CBItem*)) * count);
    }
    break;
  }
  return false;
}

void CBList::ReportHandlerFailure() {
  try {
    throw;
  } catch (KorlanErr& e) {
    e.GiveErr();
  } catch (int16_t code) {
    if (code == memFullErr) MainAD::ReleaseReservedMemory();
    ad::aderror_637(code);
  } catch (const std::bad_alloc&) {
    // A shortage the allocator saw: the reserve goes so that the report and
    // what follows it can run.
    MainAD::ReleaseReservedMemory();
    ad::aderror_637(int16_t(memFullErr));
  } catch (...) {
    KorlanErr(22).GiveErr();
  }
}
