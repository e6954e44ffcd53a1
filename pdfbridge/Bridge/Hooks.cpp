// The hooks through which the kit calls the bridge back.
#include <cstring>

#include "Bridge/Recovery.h"
#include "pdfbridge/BridgeTesting.h"
#include "pdfbridge/Kit.h"

extern "C" {
uint8_t jawsVMError = 0;
uint8_t gJawsInvalidFontError = 0;
char outputMessage[kOutputMessageSize];
int count = 0;
}

namespace {

std::string* tapOut = nullptr;
std::string* tapErr = nullptr;

bool Contains(const char* line, size_t length, const char* text) {
  return ::memmem(line, length, text, std::strlen(text)) != nullptr;
}

// Checks the collected line for the two errors the bridge acts on.
void FinishLine() {
  outputMessage[count] = '\0';
  if (count > 0) {
    size_t n = static_cast<size_t>(count);
    if (Contains(outputMessage, n, "%%[ Error: VMerror; OffendingCommand")) jawsVMError = 1;
    if (Contains(outputMessage, n, "%%[ Error: invalidfont; OffendingCommand"))
      gJawsInvalidFontError = 1;
  }
  count = 0;
}

}  // namespace

extern "C" {

int dps_macosx_allocsize(void) {
  return gAllocateMemSize ? gAllocateMemSize * 1048576 : 314572800;
}

// Only the chunk's last byte is looked at: a chunk of several lines is
// checked as one line.
int postscript_output(const char* data, int length) {
  if (tapOut && data && length > 0) tapOut->append(data, static_cast<size_t>(length));
  if (data && length >= 1 && length < kOutputMessageSize - count) {
    std::memcpy(outputMessage + count, data, static_cast<size_t>(length));
    count += length;
    if (outputMessage[count - 1] != '\n') return 0;
    --count;
  }
  FinishLine();
  return 0;
}

int postscript_stderr(const char* data, int length) {
  if (tapErr && data && length > 0) tapErr->append(data, static_cast<size_t>(length));
  return 0;
}

void postscript_panic(const char* message) {
  if (message) postscript_stderr(message, static_cast<int>(std::strlen(message)));
  pdfbridge::CurrentKit().halt(0, 0);
  panicked = 1;
  // Outside any entry point there is nowhere to return to; the bridge is
  // marked stopped all the same.
  if (jmpenv > 0) throw pdfbridge::FatalStop{};
}

int postscript_state(int state) {
  gJawsState = state;
  return state;
}

int postscript_codetick(void) { return 0; }
int postscript_rendertick(void) { return 0; }

}  // extern "C"

void pdfbridge::testing::TapOutput(std::string* out, std::string* err) {
  tapOut = out;
  tapErr = err;
}
