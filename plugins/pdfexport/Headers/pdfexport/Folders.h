// The application folder and the folders the interpreter works in, through
// the host's file group and the File Manager.
#pragma once

#include <cstdint>
#include <string>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"

// What "jaws" and its folders get: search, read and write for the owner
// alone. They hold the temporary PostScript and EPS files of exports, so
// they are not opened to everyone.
inline constexpr unsigned long kJawsFolderAccess = 0x00000007;

// Makes the folder (system script), then gives it `access`; the creation's
// error when it fails.
OSErr CreateDirWithPrivileges(const FSSpec* spec, unsigned long access);
// The folder's access privileges through its full path (file group 4006).
OSErr SetPrivileges(const FSSpec* spec, unsigned long access);
// The folder of `spec` created with `access` when missing, else given it.
OSErr MakePrivateFolder(const FSSpec* spec, unsigned long access);

// The POSIX path of a path string (style 1 HFS, 0 POSIX) in the input
// encoding, in the output encoding: its length in bytes, written only when
// it fits (length < size); -1 when its folder does not resolve or a text
// does not convert. A folder's path drops its final "/".
int FileSystemPathToUnixPath(const char* path, CFURLPathStyle style, Boolean isFolder, char* out, int size,
                             CFStringEncoding inputEncoding, CFStringEncoding outputEncoding);

// The POSIX path (UTF-8) of an existing item, or of the folder parID for an
// empty name; empty when it has none.
std::string PosixPathOf(const FSSpec& spec);

// The application's file as the document group names it (4014).
OSErr ApplicationSpec(FSSpec* spec);
// The application folder's full HFS path, ending in ":" (4014, 4006, 646);
// false when the host gives none.
bool ApplicationFolderHfsPath(std::string& path);
// The application folder's POSIX path (UTF-8), without a final "/"; empty
// when it has none.
std::string ApplicationFolderPath();
