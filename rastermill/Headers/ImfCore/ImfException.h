#pragma once
// The exception families of the image graph (states, tiles, nodes), of the
// image files and saving, and of the image operations. Every class is
// allocated on the heap and thrown (or posted) by pointer; texts are owned by
// the exception.

#include "Igc/IgcException.h"
#include "Igc/IgcRefCount.h"

#include <type_traits>

class ImfFile;
class ImfImageState;

// ---- Family bases -------------------------------------------------------------

class ImfException : public IgcException {
public:
    explicit ImfException(IgcWhere const* where, IgcException* cause = nullptr) : IgcException(where, cause) {}
    ~ImfException() override;
};

class ImfFileException : public IgcException {
public:
    explicit ImfFileException(IgcWhere const* where, IgcException* cause = nullptr) : IgcException(where, cause) {}
    ~ImfFileException() override;
};

class ImfOpException : public IgcException {
public:
    explicit ImfOpException(IgcWhere const* where, IgcException* cause = nullptr) : IgcException(where, cause) {}
    ~ImfOpException() override;
};

// ---- Image graph --------------------------------------------------------------

// Posted, not thrown, when a state records its first failure; the text is
// made at construction and kept.
class ImfEx_StateFailed : public ImfException {
public:
    ImfEx_StateFailed(int id, IgcWhere const* where, IgcException* cause);
    ~ImfEx_StateFailed() override;
    char const* what() override;
    using IgcException::what;
    int id() const noexcept { return id_; }

private:
    int id_;
    char what_[64];
};

// The classes whose text is fixed.
#define IMF_EX_FIXED_(Name, Base)                                                                  \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        explicit Name(IgcWhere const* where, IgcException* cause = nullptr) : Base(where, cause) {} \
        ~Name() override;                                                                          \
        char const* what() override;                                                               \
        using IgcException::what;                                                                  \
    };

IMF_EX_FIXED_(ImfEx_ImageStateSeqNumOverflow, ImfException)
IMF_EX_FIXED_(ImfEx_OutsideTileInstantiation, ImfException)
IMF_EX_FIXED_(ImfEx_TileUnavailable, ImfException)
IMF_EX_FIXED_(ImfEx_NoFileToRename, ImfException)
IMF_EX_FIXED_(ImfEx_NoFileToAttachSecondary, ImfException)
IMF_EX_FIXED_(ImfEx_NoSecondaryFileToCancel, ImfException)

// ---- Image files and saving ---------------------------------------------------

// A file exception whose text names the file's path; the text is made at
// construction into a buffer sized for it.
class ImfFileExWithText_ : public ImfFileException {
public:
    ~ImfFileExWithText_() override;
    char const* what() override { return what_; }
    using IgcException::what;

protected:
    ImfFileExWithText_(IgcWhere const* where, IgcException* cause) : ImfFileException(where, cause) {}
    void format_(char const* tmpl, ...) __attribute__((format(printf, 2, 3)));

private:
    char* what_ = nullptr;
};

class ImfFileEx_UnsupportedFormat : public ImfFileExWithText_ {
public:
    ImfFileEx_UnsupportedFormat(char const* path, IgcWhere const* where, IgcException* cause = nullptr);
    ~ImfFileEx_UnsupportedFormat() override;
};

class ImfFileEx_Empty : public ImfFileExWithText_ {
public:
    ImfFileEx_Empty(char const* path, IgcWhere const* where, IgcException* cause = nullptr);
    ~ImfFileEx_Empty() override;
};

// `format` is the name of the format asked for.
class ImfFileEx_NotSpecifiedFileType : public ImfFileExWithText_ {
public:
    ImfFileEx_NotSpecifiedFileType(char const* path, char const* format, IgcWhere const* where,
                                   IgcException* cause = nullptr);
    ~ImfFileEx_NotSpecifiedFileType() override;
};

// `area` is the file's tile width times tile height.
class ImfFileEx_TileDimTooLarge : public ImfFileExWithText_ {
public:
    ImfFileEx_TileDimTooLarge(char const* path, double area, IgcWhere const* where, IgcException* cause = nullptr);
    ~ImfFileEx_TileDimTooLarge() override;
};

// A save whose files are all in their places (the user's old ones
// replaced), after which one step failed: `step` names it, the cause says
// why. The save is not undone.
class ImfFileEx_SavedThenFailed : public ImfFileExWithText_ {
public:
    ImfFileEx_SavedThenFailed(char const* path, char const* step, IgcWhere const* where, IgcException* cause);
    ~ImfFileEx_SavedThenFailed() override;
};

IMF_EX_FIXED_(ImfFileEx_InsufficientDisk, ImfFileException)
IMF_EX_FIXED_(ImfFileEx_RenameWhileWritePending, ImfFileException)
IMF_EX_FIXED_(ImfFileEx_UnsupportedFormatSecondary, ImfFileException)
IMF_EX_FIXED_(ImfFileEx_InvalidSecondaryFile, ImfFileException)
IMF_EX_FIXED_(ImfEx_SaveCancelled, ImfFileException)
IMF_EX_FIXED_(ImfEx_SaveInProgress, ImfFileException)

// Holds a soft reference to the state being saved.
class ImfEx_SaveFailed : public ImfFileException {
public:
    ImfEx_SaveFailed(ImfImageState const* state, IgcWhere const* where, IgcException* cause);
    ~ImfEx_SaveFailed() override;
    char const* what() override;
    using IgcException::what;
    ImfImageState const* state() const noexcept { return state_; }

private:
    ImfImageState const* state_;  // soft reference
};

// Holds a hard reference to the file saved into and a soft one to the state
// being saved. The file class lies above this module, so the constructor
// takes the file's count at the raise site, where the class is complete.
class ImfEx_SaveAsFailed : public ImfFileException {
public:
    template <class File>
        requires std::is_convertible_v<File*, IgcRefCount2 const*> && std::is_convertible_v<File*, ImfFile*>
    ImfEx_SaveAsFailed(File* file, ImfImageState const* state, IgcWhere const* where, IgcException* cause)
        : ImfEx_SaveAsFailed(static_cast<ImfFile*>(file), static_cast<IgcRefCount2 const*>(file), state, where,
                             cause) {}
    ImfEx_SaveAsFailed(std::nullptr_t, ImfImageState const* state, IgcWhere const* where, IgcException* cause)
        : ImfEx_SaveAsFailed(static_cast<ImfFile*>(nullptr), nullptr, state, where, cause) {}
    ~ImfEx_SaveAsFailed() override;
    char const* what() override;
    using IgcException::what;
    // Null when the file was already destroyed or none was given.
    ImfFile* file() const noexcept { return fileRef_ ? file_ : nullptr; }
    ImfImageState const* state() const noexcept { return state_; }

private:
    ImfEx_SaveAsFailed(ImfFile* file, IgcRefCount2 const* fileCount, ImfImageState const* state,
                       IgcWhere const* where, IgcException* cause);

    ImfFile* file_;
    IgcSmartPointerConst<IgcRefCount2> fileRef_;  // the hard reference to file_
    ImfImageState const* state_;                  // soft reference
};

// ---- Image operations ---------------------------------------------------------

class ImfOpEx_IncorrectChannelCount : public ImfOpException {
public:
    ImfOpEx_IncorrectChannelCount(int specified, int expected, IgcWhere const* where, IgcException* cause = nullptr);
    ~ImfOpEx_IncorrectChannelCount() override;
    char const* what() override { return what_; }
    using IgcException::what;

private:
    char what_[128];
};

// Not operation exceptions: handlers of unsupported requests catch them.
class ImfOpEx_Unsupported : public IgcEx_Unsupported {
public:
    ImfOpEx_Unsupported(char const* text, IgcWhere const* where, IgcException* cause = nullptr)
        : IgcEx_Unsupported(text, where, cause) {}
    ~ImfOpEx_Unsupported() override;
};

class ImfOpEx_16BitUnsupported : public ImfOpEx_Unsupported {
public:
    explicit ImfOpEx_16BitUnsupported(IgcWhere const* where, IgcException* cause = nullptr)
        : ImfOpEx_Unsupported("16 bit filter not supported.", where, cause) {}
    ~ImfOpEx_16BitUnsupported() override;
};

#undef IMF_EX_FIXED_
