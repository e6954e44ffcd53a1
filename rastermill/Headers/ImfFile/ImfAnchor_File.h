#pragma once
// The anchor node of an image read from a file. Declared here as far as the
// records of saves and the settings fixed at load need it; the image-file
// layer completes it.

#include "Igc/IgcMutex.h"
#include "ImfCore/ImfLeafNode.h"

// Settings of the image-file layer. A changed threshold reaches the anchors
// only through the class-wide copy taken when the library is loaded.
int ImfFile_TileToDiskThreshold() noexcept;
void ImfFile_TileToDiskThreshold(int bytes) noexcept;
bool ImfFile_NeedRandomAccess() noexcept;
void ImfFile_NeedRandomAccess(bool on) noexcept;

class ImfAnchor_File : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<ImfAnchor_File>;

    ~ImfAnchor_File() override;

    // Copied from the settings at load (8388608 bytes and false).
    static int TileToDiskThreshold_;
    static bool NeedRandomAccess_;
    // Serialises the thumbnail work of every anchor; plain: never taken twice.
    static IgcMutex_Static__ TnMutex__;

protected:
    ImfAnchor_File();
};
