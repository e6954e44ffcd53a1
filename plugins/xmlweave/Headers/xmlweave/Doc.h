// A workspace document.
#pragma once

#include <xercesc/util/XMLFileMgr.hpp>

// Workspace documents; these two members come first, the rest with the
// workspace.
class Doc {
 public:
  // The whole file and a terminating zero in a new buffer (delete[]); null
  // when the file cannot be opened.
  static char* CreateCharFileBuffer(const XMLCh* path);
  // The same for a file the parser library opened, which it closes. The
  // buffer holds an empty text when fewer bytes than the file's size arrive.
  static void CreateFileBuff(XERCES_CPP_NAMESPACE::FileHandle file, char** buffer);
};
