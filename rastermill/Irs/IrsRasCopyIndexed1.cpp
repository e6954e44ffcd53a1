// The indexed copy's loops for 1-bit indexes.

#include "IrsRasCopyIndexedLoops.h"

namespace IrsCopy_detail {

IRS_COPY_INDEXED_LOOPS_(, IgcDtBit1Id);

}  // namespace IrsCopy_detail
