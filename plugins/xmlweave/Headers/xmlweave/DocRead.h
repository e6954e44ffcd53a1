// The workspace and XML file reader. The helpers its handlers share come
// first; the reader itself comes with the workspace.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <cstdint>
#include <cwchar>

class DocRead {
 public:
  // The four-character code of a name (0 for a name of another length).
  static uint32_t wchar2long(const XMLCh* name);
  // Widens zero-terminated UTF-16 into out (size characters, terminated).
  static void UShortStrToWcharStr(const XMLCh* in, wchar_t* out, size_t size);
  // A decimal value: its leading digits, 0 when there are none.
  static long Number(const XMLCh* value);
};
