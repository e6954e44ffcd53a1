// The indexed copy's loops for 16-bit indexes.

#include "IrsRasCopyIndexedLoops.h"

namespace IrsCopy_detail {

IRS_COPY_INDEXED_LOOPS_(, IgcDtBit16Id);

}  // namespace IrsCopy_detail
