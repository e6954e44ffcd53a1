// Saving an image: into the file it was opened from, or into a new file the
// caller made. Both return once the save runs; its end comes as the new
// anchor's ImfMsg_SaveDone.

#include "ImfFile/ImfFile.h"

#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcIo.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoSync.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfNode.h"
#include "ImfFile/ImfAnchor_File.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

// Runs f, swallowing (and releasing) an engine failure; true when none came.
template <class F>
bool Quietly(F&& f) noexcept
{
    try {
        f();
        return true;
    } catch (IgcException* e) {
        IgcAdopt(e);
        return false;
    } catch (...) {
        // Anything else thrown, such as std::bad_alloc from building a string, must stop here too:
        // the callers are noexcept, and an escape would end the process.
        return false;
    }
}

}  // namespace

void ImfFile::Save(ImfImage* image, IgcPri pri, IgcReceiver* receiver)
{
    // Declared outside the try so that the handler can put it into ImfEx_SaveFailed; it is still
    // null when the failure came before the node's state was read.
    IgcSmartPointer<ImfImageState> state;
    try {
        IgcSmartPointer<ImfNode> const node = image->node();
        if (node)
            state = node->state();
        IgcSmartPointer<ImfNode> const anchor = node ? node->anchor() : nullptr;
        // The cast of a null pointer gives null, so an image without a node, a node without an
        // anchor and an anchor of another kind all end in the same Unsupported error.
        auto* const fileAnchor = dynamic_cast<ImfAnchor_File*>(anchor.get());
        if (fileAnchor == nullptr)
            IgcThrow(new IgcEx_Unsupported("Cannot save: not a file", IGC_WHERE));
        ImfAnchor_File::Ptr const saving = fileAnchor->save(state.get(), pri, receiver);
        saving->saveJump_(image, node.get());
    } catch (IgcException* e) {
        // The first failure travels on as the cause, which is where FailureKindOf looks for the
        // I/O error.
        IgcThrow(new ImfEx_SaveFailed(state.get(), IGC_WHERE, e));
    }
}

// Here this file is the target, so the image needs a node but, unlike in Save, no file anchor.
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

ImfFile::FailureKind ImfFile::FailureKindOf(IgcException const* e)
{
    // Walks from the outermost exception down its causes and stops at the first known type: a save
    // failure caused by an IgcIoEx_WriteFailure gives Write. A null e never enters the loop and
    // gives Other.
    for (IgcSmartPointerConst<IgcException> c(e); c; c = c->cause()) {
        IgcException const* const x = c.get();
        if (dynamic_cast<IgcIoEx_OpenFailure const*>(x) ||
            dynamic_cast<IgcIoEx_WriteAccess_UseConflict_ThisApplication const*>(x))
            return FailureKind::Open;
        if (dynamic_cast<IgcIoEx_WriteFailure const*>(x) || dynamic_cast<IgcIoEx_SimulatedWriteFailure const*>(x))
            return FailureKind::Write;
    }
    return FailureKind::Other;
}

bool ImfFile::SaveAsRefused(char const* path) noexcept
{
    IgcFilePath target;
    if (!Quietly([&] { target = IgcFilePath(path); }))
        return true;
    // A directory or a pipe is no file to save into, and is never moved
    // aside; a file the engine holds would be replaced under its reader.
    struct stat st;
    // stat follows symbolic links, so a link to a directory is refused as well. When nothing
    // exists at the path, stat fails and only the check for a held file decides.
    if (!target.empty() && ::stat(target.path(), &st) == 0 && !S_ISREG(st.st_mode))
        return true;
    // Starts as true so that a check that throws counts as a refusal.
    bool held = true;
    Quietly([&] { held = IgcFileRaw_Path::HoldsFile(target); });
    return held;
}

void ImfFile::RefuseInUse(char const* path)
{
    IgcThrow(new IgcIoEx_WriteAccess_UseConflict_ThisApplication(path, IGC_WHERE));
}

// A path that cannot be checked is reported as absent.
bool ImfFile::Exists(char const* path) noexcept
{
    bool there = false;
    Quietly([&] { there = IgcFilePath(path).exists(); });
    return there;
}

bool ImfFile::MoveAside(char const* path, std::string& aside) noexcept
{
    // Takes the first free name of a hundred: a.tif becomes a.tif.rm-save-0, or a.tif.rm-save-1
    // when that is taken. A rename that fails also moves on to the next number.
    for (int i = 0; i < 100; ++i) {
        bool moved = false;
        Quietly([&] {
            std::string const name = std::string(path) + ".rm-save-" + std::to_string(i);
            IgcFilePath const backup(name.c_str());
            // This leaves only the lambda, with moved still false, so the loop goes on.
            if (backup.exists())
                return;
            IgcIo::RenameFile(IgcFilePath(path), backup);
            // Set only after the rename has succeeded; when MoveAside returns false, the caller's
            // string is unchanged.
            aside = name;
            moved = true;
        });
        if (moved)
            return true;
    }
    return false;
}

void ImfFile::PutBack(char const* aside, char const* path) noexcept
{
    (void)std::rename(aside, path);
    // Has to follow the rename, so that the sync covers the name just restored.
    Quietly([&] { IgcIoSync::Folder(IgcFilePath(path)); });
}

void ImfFile::RemoveQuietly(char const* path) noexcept
{
    Quietly([&] {
        IgcFilePath const p(path);
        if (p.exists())
            IgcIo::DeleteFile(p);
    });
}
