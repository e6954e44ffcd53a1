// Puts the engine back to its state at load, for the tests.
#include "dictengine/DhBase.h"
#include "dictengine/DhTest.h"
#include "EngineState.h"

namespace dict::test {

void Reset() {
  detail::ResetFiles();
  DHFREEAL();
  detail::ResetCode();
  detail::ResetExceptions();
  detail::ResetSettings();
  detail::ResetTables();
  detail::ResetFrames();
  error = 0;
  rc = 0;
  ptr = tbptr = NULP;
  FailAllocations(-1, 0);
}

}  // namespace dict::test
