/*
 * Builds the message text of the file I/O exceptions. Each constructor hands the throw position
 * and an optional causing exception to IgcIoException, then fills in its own text through format_.
 * Callers such as IgcIo::DeleteFile pass the system error as the cause, so the text here names the
 * file and the cause tells why.
 */
#include "IgcIo/IgcIoException.h"

namespace {
// A missing name still gives a readable message.
char const* Named(char const* s) { return s ? s : "(null)"; }
}  // namespace

// Text must hold exactly one %s, since the file name is the sole argument after it. With "Failure
// in opening file %s" and "/tmp" the message ends in "/tmp"; a null name ends it in "(null)".
#define IGC_IO_EX_ONE_NAME(Name, Text)                                                \
    char const* const Name::Template = Text;                                          \
    Name::Name(char const* file, IgcWhere const* where, IgcException* cause)          \
        : IgcIoException(where, cause)                                                \
    {                                                                                 \
        format_(Text, Named(file));                                                   \
    }

IGC_IO_EX_ONE_NAME(IgcIoEx_WriteAccess_UseConflict_ThisApplication,
                   "File is in use by another object in this application: %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_WriteAccess_UseConflict_OtherApplication,
                   "File already opened for writing by another application: %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_WriteAccess_UseConflict_DidNotRecoverReadAccess,
                   "Did not recover read permission on file %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_Unexpected_EndOfFile, "Unexpected end of file reading file %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_SimulatedWriteFailure, "Simulated write failure in file %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_IncompatibleFileSpecs,
                   "Attempt to rename to an incompatible file type: %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_UnresolvedSymLink,
                   "Attempt to access a symbolic link which does not resolve to a real file: %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_ReadFailure, "Failure in reading from file %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_WriteFailure, "Failure in writing to file %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_OpenFailure, "Failure in opening file %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_CloseFailure, "Failure in closing file %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_DeleteFailure, "Failure in deleting file %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_ExtendFailure, "Failure in extending file %s")
IGC_IO_EX_ONE_NAME(IgcIoEx_ReadFileModifiedWhileClosed,
                   "Read Only file '%s' was modified while closed due to inactivity in file")
IGC_IO_EX_ONE_NAME(IgcIoEx_MaxOpenFilesExceeded, "Maximum Open Files Exceeded: '%s' not opened.")

#undef IGC_IO_EX_ONE_NAME

char const* const IgcIoEx_RenameFailure::Template = "Failure to rename file %s to %s";

// IgcIo::RenameFile throws this when its link step fails. If removing the old name fails
// afterwards, IgcIoEx_DeleteFailure comes out instead, and both names then exist.
IgcIoEx_RenameFailure::IgcIoEx_RenameFailure(char const* from, char const* to,
                                             IgcWhere const* where, IgcException* cause)
    : IgcIoException(where, cause)
{
    // The literal repeats Template, so a change to one must be made in the other, keeping the old
    // name before the new.
    format_("Failure to rename file %s to %s", Named(from), Named(to));
}

char const* const IgcIoEx_EmptyFilePath::Template = "File path is empty";

IgcIoEx_EmptyFilePath::IgcIoEx_EmptyFilePath(IgcWhere const* where, IgcException* cause)
    : IgcIoException(where, cause)
{
    // Passed as an argument, not as the format, so a percent sign added to the text would print as
    // it stands.
    format_("%s", "File path is empty");
}

char const* const IgcIoEx_BadEnum::Template = "Internal Error - Bad Enum Value";

// Neither the bad value nor a file name is recorded: only the position and the cause help to trace
// it.
IgcIoEx_BadEnum::IgcIoEx_BadEnum(IgcWhere const* where, IgcException* cause)
    : IgcIoException(where, cause)
{
    format_("%s", "Internal Error - Bad Enum Value");
}
