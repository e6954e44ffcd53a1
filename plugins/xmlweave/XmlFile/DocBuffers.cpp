/*
 * Reads a whole file into a zero-terminated array that the caller must release with delete[]; a
 * file that cannot be opened gives null.
 */
#include <xercesc/util/PlatformUtils.hpp>

#include "xmlweave/Doc.h"

XERCES_CPP_NAMESPACE_USE

char* Doc::CreateCharFileBuffer(const XMLCh* path) {
  FileHandle file = nullptr;
  try {
    file = XMLPlatformUtils::openFile(path);
  } catch (...) {
    file = nullptr;
  }
  if (!file) return nullptr;
  char* buffer = nullptr;
  CreateFileBuff(file, &buffer);
  return buffer;
}

void Doc::CreateFileBuff(FileHandle file, char** buffer) {
  *buffer = nullptr;
  try {
    const XMLFilePos size = XMLPlatformUtils::fileSize(file);
    // A folder or a device answers a size no file of ours has.
    if (size > XMLFilePos(0x7FFFFFFE)) {
      *buffer = new char[1]();
      // This return skips the close at the end, so the handle is closed here.
      XMLPlatformUtils::closeFile(file);
      return;
    }
    *buffer = new char[size_t(size) + 1]();
    const XMLSize_t read = XMLPlatformUtils::readFileBuffer(file, XMLSize_t(size), reinterpret_cast<XMLByte*>(*buffer));
    // A short read yields an empty string, not partial text.
    if (read < size) (*buffer)[0] = 0;
  } catch (...) {
    if (*buffer) (*buffer)[0] = 0;
  }
  XMLPlatformUtils::closeFile(file);
}
