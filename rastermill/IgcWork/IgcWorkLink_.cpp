#include "IgcWorkLink_.h"

#include "Igc/IgcResourceAccounting.h"
#include "Igc/IgcVirtualMemory.h"

// Stand-ins until the work side's statics are in.
void IgcWorkLink_::SpecPaidOff() {}

int64_t IgcWorkLink_::KMemUsed()
{
    int64_t const bytes = IgcResourceAccounting::ActivePageBytes() + IgcResourceAccounting::HeapActivePageBytes();
    int64_t const page = IgcGetSystemPageSize();
    if (bytes <= 0 || page <= 0)
        return 0;
    return (bytes + page - 1) / page * (page / 1024);
}
