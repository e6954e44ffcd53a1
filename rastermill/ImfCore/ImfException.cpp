/*
 * Defines the exceptions for the image graph, for files and for image operations, and the text
 * each one reports. Texts come in three forms: literals, a fixed buffer filled in the constructor,
 * and a heap buffer sized by format_ for texts that contain a path. The two save failures also
 * keep hold of the image state concerned, through a paired soft hold and release.
 */
#include "ImfCore/ImfException.h"

#include "ImfCore/ImfImageState.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

ImfException::~ImfException() {}
ImfFileException::~ImfFileException() {}
ImfOpException::~ImfOpException() {}

// ---- Image graph --------------------------------------------------------------

// The text is made here, not at the first what(): a posted exception is
// shared, and listeners on two threads may ask for it at once.
ImfEx_StateFailed::ImfEx_StateFailed(int id, IgcWhere const* where, IgcException* cause)
    : ImfException(where, cause), id_(id)
{
    // snprintf ends the text within what_, cutting it if it were ever too long.
    std::snprintf(what_, sizeof what_, "ImfImageState failure: state sequence number is %d", id_);
}

ImfEx_StateFailed::~ImfEx_StateFailed() {}

// The pointer is into the exception itself, so it is good only as long as the exception lives.
char const* ImfEx_StateFailed::what() { return what_; }

// For classes whose text never varies. The literal outlives the exception and needs no lock or
// buffer.
#define IMF_EX_TEXT_(Name, text)         \
    Name::~Name() {}                     \
    char const* Name::what() { return text; }

IMF_EX_TEXT_(ImfEx_ImageStateSeqNumOverflow, "Sequential number is negative")
IMF_EX_TEXT_(ImfEx_OutsideTileInstantiation, "Attempt to instantiate tile outside image")
IMF_EX_TEXT_(ImfEx_TileUnavailable, "Tile cannot be created.")
IMF_EX_TEXT_(ImfEx_NoFileToRename, "No file to rename")
IMF_EX_TEXT_(ImfEx_NoFileToAttachSecondary, "No file to attach secondary to")
IMF_EX_TEXT_(ImfEx_NoSecondaryFileToCancel, "No secondary file to cancel")

// ---- Image files and saving ---------------------------------------------------

ImfFileExWithText_::~ImfFileExWithText_() { delete[] what_; }

// Makes two passes over the same arguments, one to count and one to write. "File %s is empty" with
// the path a.tif counts 19 characters, so 20 bytes are allocated to fit the closing zero.
void ImfFileExWithText_::format_(char const* tmpl, ...)
{
    // Measured first: a path or a number of any length fits.
    std::va_list args;
    va_start(args, tmpl);
    std::va_list again;
    // The counting pass uses up args, so the writing pass needs its own copy, taken before the
    // first is read. Each list gets its own va_end.
    va_copy(again, args);
    int const n = std::vsnprintf(nullptr, 0, tmpl, args);
    va_end(args);
    // A negative count means the template could not be formatted; what_ then keeps the value it
    // had.
    if (n >= 0) {
        delete[] what_;
        what_ = new char[static_cast<std::size_t>(n) + 1];
        std::vsnprintf(what_, static_cast<std::size_t>(n) + 1, tmpl, again);
    }
    va_end(again);
}

namespace {
// Passing null for %s is undefined, so a missing path or name prints as nothing.
char const* Text_(char const* s) { return s != nullptr ? s : ""; }
}  // namespace

ImfFileEx_UnsupportedFormat::ImfFileEx_UnsupportedFormat(char const* path, IgcWhere const* where,
                                                         IgcException* cause)
    : ImfFileExWithText_(where, cause)
{
    format_("File %s is unsupported file format", Text_(path));
}
ImfFileEx_UnsupportedFormat::~ImfFileEx_UnsupportedFormat() {}

ImfFileEx_Empty::ImfFileEx_Empty(char const* path, IgcWhere const* where, IgcException* cause)
    : ImfFileExWithText_(where, cause)
{
    format_("File %s is empty", Text_(path));
}
ImfFileEx_Empty::~ImfFileEx_Empty() {}

ImfFileEx_NotSpecifiedFileType::ImfFileEx_NotSpecifiedFileType(char const* path, char const* format,
                                                               IgcWhere const* where, IgcException* cause)
    : ImfFileExWithText_(where, cause)
{
    format_("File %s is not of type: %s", Text_(path), Text_(format));
}
ImfFileEx_NotSpecifiedFileType::~ImfFileEx_NotSpecifiedFileType() {}

ImfFileEx_TileDimTooLarge::ImfFileEx_TileDimTooLarge(char const* path, double area, IgcWhere const* where,
                                                     IgcException* cause)
    : ImfFileExWithText_(where, cause)
{
    // The area is printed without decimals and padded to at least five places: 16777216.0 gives
    // 16777216, and 300.0 gives 300 after two extra spaces.
    format_("File %s has too large of a tile area of %5.0f pixels", Text_(path), area);
}
ImfFileEx_TileDimTooLarge::~ImfFileEx_TileDimTooLarge() {}

ImfFileEx_SavedThenFailed::ImfFileEx_SavedThenFailed(char const* path, char const* step, IgcWhere const* where,
                                                     IgcException* cause)
    : ImfFileExWithText_(where, cause)
{
    // The step names what went wrong after the save, so the reader learns that the file itself was
    // written.
    format_("File %s was saved; then %s failed", Text_(path), Text_(step));
}
ImfFileEx_SavedThenFailed::~ImfFileEx_SavedThenFailed() {}

IMF_EX_TEXT_(ImfFileEx_InsufficientDisk, "Insufficient disk space for file")
IMF_EX_TEXT_(ImfFileEx_RenameWhileWritePending, "Attempted rename of file while write pending")
IMF_EX_TEXT_(ImfFileEx_UnsupportedFormatSecondary, "Unsupported file format for secondary file (only tiled TIFF)")
IMF_EX_TEXT_(ImfFileEx_InvalidSecondaryFile, "Invalid secondary file")
IMF_EX_TEXT_(ImfEx_SaveCancelled, "Save cancelled.")
IMF_EX_TEXT_(ImfEx_SaveInProgress, "Cannot save: save already in progress")

namespace {
// Returns its argument so that a constructor can take the reference in its initializer list. Each
// hold must be matched by one SoftRelease_; null is accepted by both.
ImfImageState const* SoftHold_(ImfImageState const* s)
{
    if (s != nullptr)
        s->addSoftRef();
    return s;
}
void SoftRelease_(ImfImageState const* s)
{
    if (s != nullptr)
        s->delSoftRef();
}
}  // namespace

// A soft reference keeps the state's memory, not its contents, so a long-held exception does not
// keep the image's history alive.
ImfEx_SaveFailed::ImfEx_SaveFailed(ImfImageState const* state, IgcWhere const* where, IgcException* cause)
    : ImfFileException(where, cause), state_(SoftHold_(state)) {}

ImfEx_SaveFailed::~ImfEx_SaveFailed() { SoftRelease_(state_); }

char const* ImfEx_SaveFailed::what() { return "Save failed."; }

ImfEx_SaveAsFailed::ImfEx_SaveAsFailed(ImfFile* file, IgcRefCount2 const* fileCount, ImfImageState const* state,
                                       IgcWhere const* where, IgcException* cause)
    : ImfFileException(where, cause), file_(file), fileRef_(fileCount), state_(SoftHold_(state)) {}

ImfEx_SaveAsFailed::~ImfEx_SaveAsFailed()
{
    // Cleared in the body, and so ahead of the state's soft reference; left to member destruction
    // it would go after it.
    fileRef_ = nullptr;
    SoftRelease_(state_);
}

char const* ImfEx_SaveAsFailed::what() { return "SaveAs failed."; }

// ---- Image operations ---------------------------------------------------------

ImfOpEx_IncorrectChannelCount::ImfOpEx_IncorrectChannelCount(int specified, int expected, IgcWhere const* where,
                                                             IgcException* cause)
    : ImfOpException(where, cause)
{
    // Both counts go into the text, as in "Specified: 3 Expected: 4."
    std::snprintf(what_, sizeof what_, "Incorrect channel count for specified image. Specified: %d Expected: %d.",
                  specified, expected);
}
ImfOpEx_IncorrectChannelCount::~ImfOpEx_IncorrectChannelCount() {}

ImfOpEx_Unsupported::~ImfOpEx_Unsupported() {}
ImfOpEx_16BitUnsupported::~ImfOpEx_16BitUnsupported() {}
