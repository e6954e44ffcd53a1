#pragma once
// The exceptions of the file layer. Each keeps its message, formatted once
// from its template and the file name (two names for a rename, none for an
// empty path or a bad enum). Raised as IgcThrow(new IgcIoEx_X(name, IGC_WHERE));
// where a system call failed, an IgcEx_System is the cause.

#include "Igc/IgcException.h"

// A family base, so that callers can catch every file-layer failure at once.
class IgcIoException : public IgcExMessage_ {
protected:
    IgcIoException(IgcWhere const* where, IgcException* cause) : IgcExMessage_(where, cause) {}
};

#define IGC_IO_EX_ONE_NAME(Name)                                                            \
    class Name : public IgcIoException {                                                    \
    public:                                                                                 \
        static char const* const Template;                                                  \
        Name(char const* file, IgcWhere const* where, IgcException* cause = nullptr);       \
    };

IGC_IO_EX_ONE_NAME(IgcIoEx_WriteAccess_UseConflict_ThisApplication)
IGC_IO_EX_ONE_NAME(IgcIoEx_WriteAccess_UseConflict_OtherApplication)
IGC_IO_EX_ONE_NAME(IgcIoEx_WriteAccess_UseConflict_DidNotRecoverReadAccess)
IGC_IO_EX_ONE_NAME(IgcIoEx_Unexpected_EndOfFile)
IGC_IO_EX_ONE_NAME(IgcIoEx_SimulatedWriteFailure)
IGC_IO_EX_ONE_NAME(IgcIoEx_IncompatibleFileSpecs)
IGC_IO_EX_ONE_NAME(IgcIoEx_UnresolvedSymLink)
IGC_IO_EX_ONE_NAME(IgcIoEx_ReadFailure)
IGC_IO_EX_ONE_NAME(IgcIoEx_WriteFailure)
IGC_IO_EX_ONE_NAME(IgcIoEx_OpenFailure)
IGC_IO_EX_ONE_NAME(IgcIoEx_CloseFailure)
IGC_IO_EX_ONE_NAME(IgcIoEx_DeleteFailure)
IGC_IO_EX_ONE_NAME(IgcIoEx_ExtendFailure)
IGC_IO_EX_ONE_NAME(IgcIoEx_ReadFileModifiedWhileClosed)
IGC_IO_EX_ONE_NAME(IgcIoEx_MaxOpenFilesExceeded)

#undef IGC_IO_EX_ONE_NAME

class IgcIoEx_RenameFailure : public IgcIoException {
public:
    static char const* const Template;
    IgcIoEx_RenameFailure(char const* from, char const* to, IgcWhere const* where,
                          IgcException* cause = nullptr);
};

class IgcIoEx_EmptyFilePath : public IgcIoException {
public:
    static char const* const Template;
    explicit IgcIoEx_EmptyFilePath(IgcWhere const* where, IgcException* cause = nullptr);
};

class IgcIoEx_BadEnum : public IgcIoException {
public:
    static char const* const Template;
    explicit IgcIoEx_BadEnum(IgcWhere const* where, IgcException* cause = nullptr);
};
