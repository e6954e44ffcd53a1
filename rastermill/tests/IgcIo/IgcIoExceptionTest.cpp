/*
 * Checks the text of the I/O exception classes, that file names are put in literally, and that a
 * system cause is still attached after a throw. The classes are run from a table that pairs a
 * factory with the expected message. Exceptions are heap objects thrown by pointer, so the tests
 * pass each one to IgcAdopt, which gives it an owner.
 */
#include "IgcIo/IgcIoException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace {

// One table row: a label for the failure trace, a factory and the full expected text.
struct Case {
    char const* name;
    // Returns the base pointer, so lambdas that make different classes fit one table. The object
    // is built inside the loop and adopted at once.
    std::function<IgcException*()> make;
    char const* expected;
};

TEST(IgcIoException, EveryClassFillsItsTemplate)
{
    // Most rows share the path /a/f. EmptyPath and BadEnum take no path, and Rename takes two
    // different ones so that swapped names would show.
    Case const cases[] = {
        {"ThisApplication", [] { return new IgcIoEx_WriteAccess_UseConflict_ThisApplication("/a/f", IGC_WHERE); },
         "File is in use by another object in this application: /a/f"},
        {"OtherApplication", [] { return new IgcIoEx_WriteAccess_UseConflict_OtherApplication("/a/f", IGC_WHERE); },
         "File already opened for writing by another application: /a/f"},
        {"DidNotRecover", [] { return new IgcIoEx_WriteAccess_UseConflict_DidNotRecoverReadAccess("/a/f", IGC_WHERE); },
         "Did not recover read permission on file /a/f"},
        {"EndOfFile", [] { return new IgcIoEx_Unexpected_EndOfFile("/a/f", IGC_WHERE); },
         "Unexpected end of file reading file /a/f"},
        {"Simulated", [] { return new IgcIoEx_SimulatedWriteFailure("/a/f", IGC_WHERE); },
         "Simulated write failure in file /a/f"},
        {"Incompatible", [] { return new IgcIoEx_IncompatibleFileSpecs("/a/f", IGC_WHERE); },
         "Attempt to rename to an incompatible file type: /a/f"},
        {"SymLink", [] { return new IgcIoEx_UnresolvedSymLink("/a/f", IGC_WHERE); },
         "Attempt to access a symbolic link which does not resolve to a real file: /a/f"},
        {"EmptyPath", [] { return new IgcIoEx_EmptyFilePath(IGC_WHERE); }, "File path is empty"},
        {"Read", [] { return new IgcIoEx_ReadFailure("/a/f", IGC_WHERE); }, "Failure in reading from file /a/f"},
        {"Write", [] { return new IgcIoEx_WriteFailure("/a/f", IGC_WHERE); }, "Failure in writing to file /a/f"},
        {"Open", [] { return new IgcIoEx_OpenFailure("/a/f", IGC_WHERE); }, "Failure in opening file /a/f"},
        {"Close", [] { return new IgcIoEx_CloseFailure("/a/f", IGC_WHERE); }, "Failure in closing file /a/f"},
        {"Delete", [] { return new IgcIoEx_DeleteFailure("/a/f", IGC_WHERE); }, "Failure in deleting file /a/f"},
        {"Extend", [] { return new IgcIoEx_ExtendFailure("/a/f", IGC_WHERE); }, "Failure in extending file /a/f"},
        {"Rename", [] { return new IgcIoEx_RenameFailure("/a/f", "/b/g", IGC_WHERE); },
         "Failure to rename file /a/f to /b/g"},
        {"BadEnum", [] { return new IgcIoEx_BadEnum(IGC_WHERE); }, "Internal Error - Bad Enum Value"},
        {"Modified", [] { return new IgcIoEx_ReadFileModifiedWhileClosed("/a/f", IGC_WHERE); },
         "Read Only file '/a/f' was modified while closed due to inactivity in file"},
        {"MaxOpen", [] { return new IgcIoEx_MaxOpenFilesExceeded("/a/f", IGC_WHERE); },
         "Maximum Open Files Exceeded: '/a/f' not opened."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointerConst<IgcException> e = IgcAdopt(c.make());
        // Compares the whole text, so a missing quote or full stop fails too.
        EXPECT_STREQ(c.expected, e->what());
        // No cause was passed to these constructors, so the pointer must be null and not an empty
        // placeholder object.
        EXPECT_EQ(nullptr, e->cause().get());
    }
}

// A percent sign in a file name is data, never a conversion.
TEST(IgcIoException, NamesAreNotTemplates)
{
    // Used as a printf format, this name would make %s read and %n write through arguments that
    // were never passed. It has to come out unchanged.
    IgcSmartPointerConst<IgcException> e = IgcAdopt(new IgcIoEx_OpenFailure("/t/%s%n%d", IGC_WHERE));
    EXPECT_STREQ("Failure in opening file /t/%s%n%d", e->what());
}

TEST(IgcIoException, KeepsItsSystemCauseAndIsCaughtAsAnEngineException)
{
    try {
        // The inner exception is handed over as the cause and reached through the outer one, so
        // the test adopts just the outer.
        IgcThrow(new IgcIoEx_DeleteFailure(
            "/x", IGC_WHERE, new IgcEx_System(IgcSysErrno(ENOENT), IGC_WHERE)));
    } catch (IgcException* raw) {
        IgcSmartPointerConst<IgcException> e = IgcAdopt(raw);
        ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_DeleteFailure const*>(e.get()));
        // Code that catches the engine's base class can still narrow to the I/O family or to the
        // exact class.
        ASSERT_NE(nullptr, dynamic_cast<IgcIoException const*>(e.get()));
        auto const* sys = dynamic_cast<IgcEx_System const*>(e->cause().get());
        ASSERT_NE(nullptr, sys);
        EXPECT_EQ(ENOENT, sys->errNo());
        // The cause adds nothing to the message; the error number is available through cause()
        // alone.
        EXPECT_STREQ("Failure in deleting file /x", e->what());
    }
}

}  // namespace
