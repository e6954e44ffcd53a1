#pragma once
// Bringing what was written to the disk (fsync), so that a power loss after
// it cannot leave a file short or empty, or a name made, renamed or removed
// undone.

class IgcFilePath;

class IgcIoSync {
public:
    // The bytes of the file at the path; IgcIoEx_WriteFailure with the errno
    // as its cause.
    static void File(IgcFilePath const& path);
    // The names of the folder that holds the path's name; the same failure.
    static void Folder(IgcFilePath const& path);
};
