// The file anchor's save: the save fields, the backup rename, starting and
// cancelling a save, progress and the one end of every save.

#include "ImfFile/ImfAnchor_File.h"

#include "ImfCore/ImfException.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfFile/ImfMsg_SaveProgress.h"

IgcSmartPointer<ImfFile_SaveRoot> ImfAnchor_File::saveRoot() const
{
    IgcLocker<IgcMutex_Static__> hold(fileLock_);
    return saveRoot_;
}

IgcSmartPointer<ImfImageState> ImfAnchor_File::savingState() const
{
    IgcLocker<IgcMutex_Static__> hold(fileLock_);
    if (!saveRoot_)
        return nullptr;
    // A hard reference from the weak one: null once the state has gone.
    return IgcSmartPointer<ImfImageState>(saveSourceWeak_.get());
}

ImfImageState* ImfAnchor_File::saveSourceRaw() const
{
    IgcLocker<IgcMutex_Static__> hold(fileLock_);
    return saveSourceWeak_.get();
}

void ImfAnchor_File::saveBegin_(IgcSmartPointer<ImfFile_SaveRoot> const& root,
                                IgcSmartPointer<ImfImageState> const& state)
{
    IgcLocker<IgcMutex_Static__> hold(fileLock_);
    saveRoot_ = root;
    saveSource_ = state;
    if (state)
        saveSourceWeak_ = state.get();
}

void ImfAnchor_File::saveDone() { saveDone(nullptr); }

void ImfAnchor_File::saveDone(IgcSmartPointer<IgcException>)
{
    {
        IgcSmartPointer<ImfFile_SaveRoot> keep;
        IgcLocker<IgcMutex_Static__> hold(fileLock_);
        keep = saveRoot_;
        saveRoot_ = nullptr;
        saveSource_ = nullptr;
    }
    saveSemaphore_.post();
}

void ImfAnchor_File::test_saveWait() { saveSemaphore_.wait(); }

void ImfAnchor_File::saveProgress(double pixelsTotal, double pixelsStep, double pixelsDone)
{
    ImfMsg_SaveProgress const msg(this, pixelsTotal, pixelsStep, pixelsDone);
    send(msg);
}

ImfAnchor_File::Ptr ImfAnchor_File::save(ImfImageState const*, IgcPri, IgcReceiver*)
{
    IgcThrow(new IgcEx_Unsupported("save: not yet", IGC_WHERE));
}

ImfAnchor_File::Ptr ImfAnchor_File::SaveAs(IgcSmartPointer<ImfFile> const&, ImfImageState const*, IgcPri,
                                           IgcReceiver*)
{
    IgcThrow(new IgcEx_Unsupported("SaveAs: not yet", IGC_WHERE));
}

void ImfAnchor_File::save_(IgcPri, ImfImageState const*) { IgcThrow(new IgcEx_Unsupported("save_: not yet", IGC_WHERE)); }

IgcSmartPointer<ImfImageState> ImfAnchor_File::saveCancel() { return nullptr; }

double ImfAnchor_File::PixelsToSave(IgcSmartPointer<ImfFile> const&) { return 0.0; }

double ImfAnchor_File::SaveEstimateKB(ImfFile const&, IgcXY) { return 0.0; }

void ImfAnchor_File::saveRestoreTo_(ImfImage*, ImfNode*) {}

void ImfAnchor_File::saveJump_(ImfImage*) {}

void ImfAnchor_File::Test_DiskFreeSpace(unsigned int (*)(IgcFilePath const&)) noexcept {}

void ImfAnchor_File::Test_BackupRenameHook(void (*)(IgcFilePath const&)) noexcept {}

void ImfAnchor_File::renameOriginalFile_(ImfFile*) {}

ImfAnchor_File::Ptr ImfAnchor_File::saveInto_(ImfImageState const*, IgcPri, IgcReceiver*) { return nullptr; }

void ImfAnchor_File::saveRollBack_(ImfFile*, ImfFile*, IgcFilePath const&) noexcept {}

void ImfAnchor_File::saveRestoreImage_() noexcept {}
