/*
 * Checks pixel types for the operations and reports the ones they cannot take. ImfOp_CheckPredType
 * throws when the predecessor's type is refused and otherwise returns it; the two sample
 * predicates fit its supports argument. ImfOp_WarnOnce logs instead of throwing, for code that
 * leaves the pixels unchanged.
 */
#include "ImfOp/ImfOp_TypeRule.h"

#include "Igc/IgcException.h"
#include "Igc/IgcLogEvent.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"

#include <sstream>
#include <string>

namespace {

std::string TypeName_(IrsPixelType t)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << t;
    return os.str();
}

}  // namespace

IrsPixelType ImfOp_CheckPredType(ImfNode const& op, bool (*supports)(IrsPixelType), ImfOpIndexed indexed)
{
    ImfNode const* const pred = op.predNodeRaw();
    // With no predecessor there is nothing to check; the caller gets a default-constructed type
    // and must allow for it.
    if (pred == nullptr)
        return IrsPixelType();
    IrsPixelType const t = pred->stateRef()->renderPixelType();
    if (indexed == ImfOpIndexed::Refused && t.group() == Irs::CG_Index) {
        std::string const text = std::string(op.className()) + ": indexed image not supported.";
        IgcThrow(new IgcEx_Unsupported(text.c_str(), IGC_WHERE));
    }
    if (supports != nullptr && !supports(t)) {
        std::string const text = std::string(op.className()) + ": pixel type " + TypeName_(t) + " not supported.";
        IgcThrow(new ImfOpEx_Unsupported(text.c_str(), IGC_WHERE));
    }
    return t;
}

bool ImfOp_IntegerSamples(IrsPixelType t) noexcept
{
    switch (t.datatype()) {
    case IgcDtBit1Id:
    case IgcDtBit2Id:
    case IgcDtBit4Id:
    case IgcDtBit8Id:
    case IgcDtBit16Id:
        return t.numComps() >= 1 && t.numComps() <= 6;
    default:
        return false;
    }
}

bool ImfOp_ByteOrWordSamples(IrsPixelType t) noexcept
{
    IgcDataTypeId const d = t.datatype();
    return (d == IgcDtBit8Id || d == IgcDtBit16Id) && t.numComps() >= 1 && t.numComps() <= 6;
}

void ImfOp_WarnOnce::warn(char const* cls, IrsPixelType t) const
{
    // The exchange lets one thread through even when several warn at once. The flag is set before
    // the log level is read, so a call made while the level is below 1 uses up the warning.
    if (done_.exchange(true, std::memory_order_relaxed))
        return;
    if (IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) < 1)
        return;
    std::string const text = std::string(cls) + ": pixel type " + TypeName_(t) + " not supported; pixels left unchanged.";
    IgcLogEvent::LogOne_(text.c_str(), IGC_WHERE, 1);
}
