// Saving an image: into the file it was opened from, or into a new file.

#include "ImfFile/ImfFile.h"

#include "ImfCore/ImfException.h"
#include "ImfFile/ImfAnchor_File.h"

void ImfFile::Save(ImfImage*, IgcPri, IgcReceiver*)
{
    IgcThrow(new IgcEx_Unsupported("Save: not yet", IGC_WHERE));
}

void ImfFile::saveAsFrom(ImfImage*, IgcPri, IgcReceiver*)
{
    IgcThrow(new IgcEx_Unsupported("saveAsFrom: not yet", IGC_WHERE));
}

double ImfFile::pixelsToSave() const { return ImfAnchor_File::PixelsToSave(Ptr(const_cast<ImfFile*>(this))); }
