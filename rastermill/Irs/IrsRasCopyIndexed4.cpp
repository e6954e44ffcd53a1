// The indexed copy's loops for 4-bit indexes.

#include "IrsRasCopyIndexedLoops.h"

namespace IrsCopy_detail {

IRS_COPY_INDEXED_LOOPS_(, IgcDtBit4Id);

}  // namespace IrsCopy_detail
