// The indexed copy's loops for 2-bit indexes.

#include "IrsRasCopyIndexedLoops.h"

namespace IrsCopy_detail {

IRS_COPY_INDEXED_LOOPS_(, IgcDtBit2Id);

}  // namespace IrsCopy_detail
