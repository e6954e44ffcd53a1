// The EPS file writer: construction, the prolog, strip routing and
// destruction. (Placeholder bodies until the prolog writer lands.)

#include "IgcFfEps/IgcFfEpsWriter_.h"

IgcFfEpsWriter_::IgcFfEpsWriter_(IgcSmartPointer<IgcFileRaw> const& file_, IgcSmartPointer<IgcBag> const& props_,
                                 bool dcsMaster_, bool dcsPlate_)
    : IgcFfEpsWriter_(file_, props_, InitialState{})
{
    dcsMaster = dcsMaster_;
    dcsPlate = dcsPlate_;
    IgcThrow(new IgcEx_Unsupported("EPS writing", IGC_WHERE));
}

IgcFfEpsWriter_::~IgcFfEpsWriter_()
{
    if (!trailerWritten && file && file->isWriteable() && !file->isDead()) {
        try {
            writeTrailer();
        } catch (IgcException* e) {
            IgcAdopt(e);
        }
    }
}

void IgcFfEpsWriter_::create_(IgcSmartPointer<IgcFileRaw> const&, IrsPixelType, char const*, char const*, int, int)
{
    IgcThrow(new IgcEx_Unsupported("EPS writing", IGC_WHERE));
}

int IgcFfEpsWriter_::writeProlog(int)
{
    IgcThrow(new IgcEx_Unsupported("EPS writing", IGC_WHERE));
}

void IgcFfEpsWriter_::writeStrip(IrsRas const&) { IgcThrow(new IgcEx_Unsupported("EPS writing", IGC_WHERE)); }

void IgcFfEpsWriter_::writeTiffPreview(IrsRas const&) { IgcThrow(new IgcEx_Unsupported("EPS writing", IGC_WHERE)); }
