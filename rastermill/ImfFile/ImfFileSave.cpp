// Saving an image: into the file it was opened from, or into a new file the
// caller made. Both return once the save runs; its end comes as the new
// anchor's ImfMsg_SaveDone.

#include "ImfFile/ImfFile.h"

#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfNode.h"
#include "ImfFile/ImfAnchor_File.h"

void ImfFile::Save(ImfImage* image, IgcPri pri, IgcReceiver* receiver)
{
    IgcSmartPointer<ImfImageState> state;
    try {
        IgcSmartPointer<ImfNode> const node = image->node();
        if (node)
            state = node->state();
        IgcSmartPointer<ImfNode> const anchor = node ? node->anchor() : nullptr;
        auto* const fileAnchor = dynamic_cast<ImfAnchor_File*>(anchor.get());
        if (fileAnchor == nullptr)
            IgcThrow(new IgcEx_Unsupported("Cannot save: not a file", IGC_WHERE));
        ImfAnchor_File::Ptr const saving = fileAnchor->save(state.get(), pri, receiver);
        saving->saveJump_(image, node.get());
    } catch (IgcException* e) {
        IgcThrow(new ImfEx_SaveFailed(state.get(), IGC_WHERE, e));
    }
}

void ImfFile::saveAsFrom(ImfImage* image, IgcPri pri, IgcReceiver* receiver)
{
    IgcSmartPointer<ImfImageState> state;
    try {
        IgcSmartPointer<ImfNode> const node = image->node();
        if (!node)
            IgcThrow(new IgcEx_LogicError("save of an image without a node", IGC_WHERE));
        state = node->state();
        ImfAnchor_File::Ptr const saving = ImfAnchor_File::SaveAs(Ptr(this), state.get(), pri, receiver);
        saving->saveJump_(image, node.get());
    } catch (IgcException* e) {
        IgcThrow(new ImfEx_SaveAsFailed(this, state.get(), IGC_WHERE, e));
    }
}

double ImfFile::pixelsToSave() const { return ImfAnchor_File::PixelsToSave(Ptr(const_cast<ImfFile*>(this))); }
