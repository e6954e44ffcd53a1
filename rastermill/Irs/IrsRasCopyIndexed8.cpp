// The indexed copy's loops for 8-bit indexes.

#include "IrsRasCopyIndexedLoops.h"

namespace IrsCopy_detail {

IRS_COPY_INDEXED_LOOPS_(, IgcDtBit8Id);

}  // namespace IrsCopy_detail
