// The optional blocks of a written EPS prolog: the clip path as PostScript,
// the Photoshop resources and the ICC profile.

#include "IgcFfEps/IgcFfEpsWriter_.h"

int IgcFfEpsWriter_::writeClipPath(int) { IgcThrow(new IgcEx_Unsupported("EPS clip", IGC_WHERE)); }
int IgcFfEpsWriter_::writePhotoshopResources(int) { IgcThrow(new IgcEx_Unsupported("EPS resources", IGC_WHERE)); }
int IgcFfEpsWriter_::writeColorProfile(int) { IgcThrow(new IgcEx_Unsupported("EPS profile", IGC_WHERE)); }
void IgcFfEpsWriter_::FormatProfileData() { IgcThrow(new IgcEx_Unsupported("EPS profile", IGC_WHERE)); }
