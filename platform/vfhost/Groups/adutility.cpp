// The utility group's sends into the running print job's PostScript stream.
#include <string>

#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

// Null bytes pass only with a count of zero. Each accepted call adds one entry to printWrites,
// even for an empty write.
VF_HOSTFN(adutility, 2028)(const void* bytes, int32_t count) {
  if (count < 0 || (count && !bytes)) return int32_t(paramErr);
  model().printStream.append(static_cast<const char*>(bytes), size_t(count));
  model().printWrites.push_back(size_t(count));
  return 0;
}

VF_HOSTFN(adutility, 2029)(const uint8_t* text) {
  if (!text) return int32_t(paramErr);
  model().printStream.append(reinterpret_cast<const char*>(text + 1), text[0]);
  model().printWrites.push_back(text[0]);
  return 0;
}

VF_HOSTFN(adutility, 2030)(const uint8_t* text) {
  if (!text) return int32_t(paramErr);
  model().printStream.append(reinterpret_cast<const char*>(text + 1), text[0]);
  model().printStream += '\n';
  // The newline counts as written, so a text of 5 bytes is entered as 6 and the entries still add
  // up to what was appended.
  model().printWrites.push_back(size_t(text[0]) + 1);
  return 0;
}

// Zero means no cancelling. With collectCancelAt at 3, indexes 0 to 2 return false and 3 onwards
// return true.
VF_HOSTFN(adutility, 4356)(const uint8_t*, const uint8_t*, int32_t index, int32_t) {
  return Boolean(model().collectCancelAt != 0 && index >= model().collectCancelAt);
}

// The collect report as one text; a test can make the next write fail.
VF_HOSTFN(adutility, 3904)(const uint8_t* text) {
  if (!text) return int32_t(paramErr);
  // The error is cleared as it is returned, so one setting fails one write, whose text stays out
  // of the report.
  if (const int32_t e = model().reportWriteError) {
    model().reportWriteError = 0;
    return e;
  }
  model().collectReport.append(reinterpret_cast<const char*>(text + 1), text[0]);
  return int32_t(0);
}
