// The list controls of the dialog layer: columns, rows of text and the
// selected row (vfhost/Dialogs.h).
#include "carbonlite/TextUtils.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostFn.h"

namespace {

// A declared list of the current dialog.
vfhost::DialogItem* List(int32_t item) {
  vfhost::Dialog* d = vfhost::dialogs().current();
  vfhost::DialogItem* it = d ? d->item(item) : nullptr;
  return it && !it->columns.empty() ? it : nullptr;
}

}  // namespace

VF_HOSTFN(adfdctllst, 2202)(int32_t item, int32_t columns) {
  vfhost::Dialog* d = vfhost::dialogs().current();
  vfhost::DialogItem* it = d ? d->item(item) : nullptr;
  if (!it || columns < 1) return int32_t(paramErr);
  it->columns.assign(size_t(columns), 0);
  return 0;
}

VF_HOSTFN(adfdctllst, 2206)(int32_t item, int32_t column, int32_t width) {
  vfhost::DialogItem* it = List(item);
  if (!it || column < 0 || size_t(column) >= it->columns.size() || width < 0) return int32_t(paramErr);
  it->columns[size_t(column)] = width;
  return 0;
}

VF_HOSTFN(adfdctllst, 2212)(int32_t item, const uint8_t* text, int32_t* row) {
  vfhost::DialogItem* it = List(item);
  if (!it || !text) return int32_t(paramErr);
  it->rows.emplace_back(cl::PView(text));
  if (row) *row = int32_t(it->rows.size() - 1);
  return 0;
}

VF_HOSTFN(adfdctllst, 2216)(int32_t item, int32_t row) {
  vfhost::DialogItem* it = List(item);
  if (!it || row < 0 || size_t(row) >= it->rows.size()) return int32_t(paramErr);
  it->selected = row;
  return 0;
}

VF_HOSTFN(adfdctllst, 2218)(int32_t item) {
  vfhost::DialogItem* it = List(item);
  if (!it) return int32_t(paramErr);
  it->rows.clear();
  it->selected = -1;
  return 0;
}
