#pragma once
// The TIFF library's exceptions, the older-style message text and the
// warning event.
//
// Every member of the family formats its message once, at construction; a
// text argument is always substituted for "%s" and never read as a format,
// so a path holding "%" prints as it is. IgcThrow raises the class's own
// pointer, so a handler of IgcTiffException* sees it as well as one of
// IgcException*.
//
// Throw sites name the library routine that reports the failure ("tif_open",
// "tif_dir", "tif_tag", ...) as the source file of the location:
//     IgcThrow(new IgcTiffEx_BadTag(IGC_TIFF_WHERE("tif_tag")));

#include "Igc/IgcException.h"
#include "Igc/IgcLogEvent.h"

#include <cstdarg>

#define IGC_TIFF_WHERE(place) IgcWhere::CreateRaw(place, __LINE__)

class IgcTiffException : public IgcException {
public:
    ~IgcTiffException() override;
    char const* what() override { return msg_ ? msg_ : IgcException::what(); }
    using IgcException::what;

protected:
    IgcTiffException(IgcWhere const* where, IgcException* cause) : IgcException(where, cause) {}
    // The template with its one "%s" replaced by text (null reads as empty).
    void format_(char const* tmpl, char const* text);
    // The template filled printf-style.
    void formatv_(char const* tmpl, ...) __attribute__((format(printf, 2, 3)));

    char* msg_ = nullptr;
};

// Members with one text argument.
#define IGC_TIFF_EX_TEXT_CLASSES(X)                                   \
    X(IgcTiffEx_Unsupported, "Unsupported: %s")                       \
    X(IgcTiffEx_FileMode, "Bad file mode '%s'")                       \
    X(IgcTiffEx_NotTiff, "File is not TIFF format: %s")               \
    X(IgcTiffEx_FileCorrupt, "File is corrupt: %s")                   \
    X(IgcTiffEx_WriteFailed, "Write failed on file: %s")              \
    X(IgcTiffEx_ReadFailed, "Read failed on file: %s")                \
    X(IgcTiffEx_NoPermission, "Permission denied for file: %s")       \
    X(IgcTiffEx_Open, "Cannot open file: %s")                         \
    X(IgcTiffEx_RequiredTagMissing, "Missing required TIFF tag: %s")  \
    X(IgcTiffEx_DecompressFailed, "Decompress failed on file: %s")

// Members with a fixed text.
#define IGC_TIFF_EX_FIXED_CLASSES(X)                  \
    X(IgcTiffEx_BadTag, "Bad TIFF tag")               \
    X(IgcTiffEx_Close, "File could not be closed.")   \
    X(IgcTiffEx_NotTiled, "TIFF image is not tiled.") \
    X(IgcTiffEx_NotStrips, "TIFF image is not strip-based.")

#define IGC_TIFF_EX_DECLARE_TEXT_(Name, Text)                                         \
    class Name : public IgcTiffException {                                            \
    public:                                                                           \
        static char const* const Template;                                            \
        Name(char const* text, IgcWhere const* where, IgcException* cause = nullptr); \
        ~Name() override;                                                             \
        char const* what() override { return msg_; }                                  \
        using IgcException::what;                                                     \
    };
#define IGC_TIFF_EX_DECLARE_FIXED_(Name, Text)                                        \
    class Name : public IgcTiffException {                                            \
    public:                                                                           \
        static char const* const Template;                                            \
        explicit Name(IgcWhere const* where, IgcException* cause = nullptr);          \
        ~Name() override;                                                             \
        char const* what() override { return msg_; }                                  \
        using IgcException::what;                                                     \
    };
IGC_TIFF_EX_TEXT_CLASSES(IGC_TIFF_EX_DECLARE_TEXT_)
IGC_TIFF_EX_FIXED_CLASSES(IGC_TIFF_EX_DECLARE_FIXED_)
#undef IGC_TIFF_EX_DECLARE_TEXT_
#undef IGC_TIFF_EX_DECLARE_FIXED_

// "<what> range error (<value>)".
class IgcTiffEx_RangeError : public IgcTiffException {
public:
    IgcTiffEx_RangeError(char const* what, int value, IgcWhere const* where, IgcException* cause = nullptr);
    ~IgcTiffEx_RangeError() override;
    char const* what() override { return msg_; }
    using IgcException::what;
};

// A message already formatted in the older style; the text is copied.
class IgcTiffEx_OldErrorWrapper : public IgcTiffException {
public:
    IgcTiffEx_OldErrorWrapper(char const* text, IgcWhere const* where);
    ~IgcTiffEx_OldErrorWrapper() override;
    char const* what() override { return msg_; }
    using IgcException::what;
};

// The older-style text "IgcTiff (<first>): <message>" in a 2048-byte buffer
// (longer texts are cut at 2047 characters). `first` is the file's path for
// errors, the reporting routine for warnings.
struct IgcTiffOldText {
    static constexpr int Size = 2048;
    char text[Size];
};
IgcTiffOldText IgcTiff_OldTextV(char const* first, char const* fmt, va_list args);
IgcTiffOldText IgcTiff_OldText(char const* first, char const* fmt, ...) __attribute__((format(printf, 2, 3)));

// Throws IgcTiffEx_OldErrorWrapper with the older-style text.
[[noreturn]] void IgcTiff_ThrowOld(IgcWhere const* where, char const* path, char const* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// A recoverable oddity: an event of level 1 holding a copy of its text.
class IgcTiff_Warning : public IgcLogEvent {
public:
    explicit IgcTiff_Warning(char const* text);
    ~IgcTiff_Warning() override;
    void dump_(std::ostream& os, IgcDumpPrefix prefix) const override;
    char const* text() const noexcept { return text_; }

private:
    char* text_;
};

// Logs an IgcTiff_Warning with the older-style text at level 1 when the log
// level is at least 1; otherwise nothing is made (not even the location).
// `place` names the reporting routine's source (the location's file).
void IgcTiff_Warn(char const* place, int line, char const* first, char const* fmt, ...)
    __attribute__((format(printf, 4, 5)));
#define IGC_TIFF_WARN(place, first, ...) IgcTiff_Warn(place, __LINE__, first, __VA_ARGS__)
