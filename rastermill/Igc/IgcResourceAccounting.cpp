#include "Igc/IgcResourceAccounting.h"

std::atomic<int32_t> IgcResourceAccounting::HeapObjects_{0};
std::atomic<int64_t> IgcResourceAccounting::HeapObjectBytes_{0};
std::atomic<int64_t> IgcResourceAccounting::HeapOverheadBytes_{0};
