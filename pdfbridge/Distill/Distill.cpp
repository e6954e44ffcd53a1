// Distilling a PostScript file into PDF: the distilling library, the page
// device, the output file name, the file in chunks, the rendering library
// again.
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Bridge/Recovery.h"
#include "Bridge/Send.h"
#include "pdfbridge/Kit.h"

namespace {

using pdfbridge::FatalStop;
using pdfbridge::FixedText;
using pdfbridge::FolderOf;
using pdfbridge::RecoveryPoint;
using pdfbridge::Send;
using pdfbridge::SendDefinition;

constexpr size_t kChunk = 16384;

const char kPageDeviceOpen[] = "<< /DeviceRenderingInfo << >> >> setpagedevice\n";
// Closes the dictionary that SendSetup opens with "<<", so it must follow that and the two
// definitions. EndPage notes a page ended for reason 0 in DoneShowPage and answers true for each
// reason but 2.
const char kPageProcs[] =
    "/Install {currentglobal true setglobal false setstrokeadjust systemdict /NiknakDict get "
    "begin /TrimToBBox false def /PDFCrop false def /DoneShowPage false def /PageDepth 0 def "
    "end setglobal [1 0 0 1 0 0] setmatrix} /EndPage {systemdict /NiknakDict get begin dup 0 "
    "eq {/DoneShowPage true def} if 2 ne exch pop end}>> setpagedevice \n";
const char kOpiStart[] = "systemdict /distillerstuff get begin diststartOPI end\n";
const char kOpiStop[] = "systemdict /distillerstuff get begin diststopOPI end\n";

// "(%os%" + the path inside a PostScript string + ") distsetfilename\n".
// Control characters go as octal escapes: a raw CR in a string literal
// would be read as a line feed.
char* FileNameCommand(const char* pdfPath) {
  std::string text = "(%os%" + pdfbridge::PostScriptString(pdfPath) + ") distsetfilename\n";
  // The caller releases the block; null means the allocation failed.
  auto* out = static_cast<char*>(pdfbridge::Allocate(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

int SendSetup(const char* pdfPath, const PDFDistillSettingsRec& s) {
  int r = Send(kPageDeviceOpen);
  if (r == 0) r = Send("<<");
  if (r == 0) r = SendDefinition(1, s.xResolution, s.yResolution);
  if (r == 0) r = SendDefinition(0, s.width, s.height);
  if (r == 0) r = Send(kPageProcs);
  if (r != 0) return r;
  char* command = FileNameCommand(pdfPath);
  if (!command) return -1;
  r = Send(command);
  pdfbridge::Release(command);
  return r;
}

int Run(const char* psPath, const char* pdfPath, const PDFDistillSettingsRec& s) {
  // Comes first because it restarts a running interpreter: the page device and file name sent
  // later must reach the restarted one.
  SwitchToDist();
  pdfbridge::CurrentKit().permit(FolderOf(pdfPath), pdfbridge::Access::Write);
  int r = SendSetup(pdfPath, s);
  return r ? r : Distill(s.opi != 0, psPath);
}

// Turns "a\b(1)" into "a/b\(1\)". The buffer needs room for up to twice the text plus the null, as
// no length is checked. Returns the position of the closing null, where more text can be added.
char* CopyEscaped(char* out, const char* text) {
  for (; *text; ++text) {
    if (*text == '(' || *text == ')') {
      *out++ = '\\';
      *out++ = *text;
    } else {
      *out++ = *text == '\\' ? '/' : *text;
    }
  }
  *out = '\0';
  return out;
}

}  // namespace

extern "C" {

int OutputDefinition(int kind, int32_t a, int32_t b, char* buffer, size_t size) {
  if (!buffer || (kind != 0 && kind != 1) || size == 0) return -1;
  buffer[0] = '\0';
  std::string pieces[] = {kind == 0 ? "/PageSize [" : "/HWResolution [", FixedText(a), " ",
                          FixedText(b), "]\n"};
  size_t used = 0;
  for (const std::string& piece : pieces) {
    // The ">=" leaves room for the null: "/PageSize [612 792]\n" has 20 characters and needs a
    // size of 21. On -1 the buffer keeps the pieces that fitted.
    if (piece.size() >= size - used) return -1;
    std::memcpy(buffer + used, piece.c_str(), piece.size() + 1);
    used += piece.size();
  }
  return 0;
}

int Distill(int opi, const char* psPath) {
  int fd = ::open(psPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* map = nullptr;
  // mmap refuses a length of 0, so an empty file stays unmapped, sends no chunk and still gets its
  // end of input.
  if (size > 0) {
    map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      ::close(fd);
      return -1;
    }
  }

  // Cleared so that only an invalidfont error printed during this job counts.
  gJawsInvalidFontError = 0;
  int r = opi ? Send(kOpiStart) : 0;
  const char* data = static_cast<const char*>(map);
  // 40000 bytes go as 16384, 16384 and 7232; the first failing chunk ends the loop.
  for (size_t at = 0; r == 0 && at < size; at += kChunk)
    r = postscript_dll_input(data + at, static_cast<int>(size - at < kChunk ? size - at : kChunk));
  if (r == 0 && opi) r = Send(kOpiStop);
  // A fatal stop while the interpreter finishes the job is a failed job too.
  int end = postscript_dll_eof();
  // End of input is sent even after a failed chunk, but the earlier error is the one kept.
  if (r == 0) r = end;
  if (r == 0 && gJawsInvalidFontError) r = -2;

  gJawsInvalidFontError = 0;
  // Reached after a fatal stop too, because the input and end-of-input entry points catch
  // FatalStop themselves and return -1.
  if (map) ::munmap(map, size);
  ::close(fd);
  return r;
}

int VPDFStartDistill(const char* psPath, const char* pdfPath,
                     const PDFDistillSettingsRec* settings) {
  if (gJawsState == 3) return -8;
  if (!psPath || !pdfPath || !settings) return -1;
  RecoveryPoint recovery;
  int r;
  try {
    r = Run(psPath, pdfPath, *settings);
  } catch (const FatalStop&) {
    r = -1;
  }
  // A job that failed with a VMerror gets a rebuilt interpreter. RestartRIP selects the rendering
  // library itself, so the switch below is skipped.
  if (r != 0 && jawsVMError) {
    RestartRIP();
    return -10;
  }
  try {
    // Done after failed jobs as well, so that the next job finds the rendering library. The switch
    // may stop fatally itself, which counts only if the job had succeeded.
    SwitchToRip();
  } catch (const FatalStop&) {
    if (r == 0) r = -1;
  }
  return r;
}

char* CopyIntoPostscriptString(char* out, const char* text) {
  return out && text ? CopyEscaped(out, text) : nullptr;
}

char* strcatPS(char* out, const char* text) {
  // The buffer must already hold a null-terminated string; the escaped text starts at its null.
  return out && text ? CopyEscaped(out + std::strlen(out), text) : nullptr;
}

int RestartRIP(void) {
  jawsVMError = 0;
  RecoveryPoint recovery;
  try {
    pdfbridge::Kit& kit = pdfbridge::CurrentKit();
    // The old interpreter is halted before its device table is replaced, and startup() comes last
    // because it needs the memory from initmem().
    kit.halt(0, 1);
    if (!parsedevices(GetDevicePathStr())) return -3;
    SwitchRomLib(romDirs[0]);
    int r = kit.initmem();
    if (r == 0) {
      kit.startup();
      // Rebuilt as at start-up: a fatal stop that ended the failed job no
      // longer holds the interpreter.
      panicked = 0;
    }
    return r;
  } catch (const FatalStop&) {
    return -5;
  }
}

}  // extern "C"
