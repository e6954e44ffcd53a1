// PDF pages to PostScript through the translation library's device.
#include <cstring>
#include <string>

#include "Bridge/Recovery.h"
#include "Bridge/Send.h"
#include "pdfbridge/Kit.h"

namespace {

using pdfbridge::Send;

// A zero-terminated field of the record, never read past its end.
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Builds the device string in pieces between the "(" and the ")", so every option has to be sent
// before the closing parenthesis. The first failing send stops the rest and its code is returned.
int SendXlat(const vpdfPrintConfigRec& c) {
  static const char* const kLevels[] = {";level1", ";level2", ";level3"};
  std::string epsDir = Field(c.epsDir, sizeof c.epsDir);
  std::string fileName = Field(c.fileName, sizeof c.fileName);
  int r = Send("<< /OutputDevice (xlat");
  // A level outside 1 to 3 adds no option.
  if (r == 0 && c.level >= 1 && c.level <= 3) r = Send(kLevels[c.level - 1]);
  if (r == 0 && !epsDir.empty())
    r = Send(";epsdir=" + pdfbridge::PostScriptString(epsDir.c_str()));
  if (r == 0 && (c.flags1 & 0x20)) r = Send(";binary");
  if (r == 0 && (c.flags1 & 0x80)) r = Send(";eps");
  if (r == 0) {
    // At most one compression is sent, and the highest bit set wins: 0x12 gives ";dct", not
    // ";flate".
    const char* compression = c.flags1 & 0x10   ? ";dct"
                              : c.flags1 & 0x08 ? ";lzw"
                              : c.flags1 & 0x04 ? ";lzw2"
                              : c.flags1 & 0x02 ? ";flate"
                              : c.flags1 & 0x01 ? ";ccitt"
                                                : nullptr;
    if (compression) r = Send(compression);
  }
  if (r == 0 && (c.flags1 & 0x40)) r = Send(";colorimage");
  if (r == 0 && (c.flags2 & 0x20)) r = Send(";multiple");
  // Sent even when the name is empty, unlike epsdir.
  if (r == 0) r = Send(";filename=" + pdfbridge::PostScriptString(fileName.c_str()));
  if (r == 0 && (c.flags2 & 0x04)) r = Send(";processdsc=true");
  if (r == 0 && (c.flags2 & 0x08)) r = Send(";opi=true");
  if (r == 0) r = Send(")");
  if (r == 0) r = pdfbridge::SendDefinition(0, c.width, c.height);
  if (r == 0) r = Send("\n >> setpagedevice");
  return r;
}

}  // namespace

extern "C" {

void SetXLATPrintConfig(const vpdfPrintConfigRec* config) {
  if (config) SendXlat(*config);
}

// Returns -8 in state 3, -1 for null arguments or a fatal stop, and -2 for an invalid font in a
// job that otherwise succeeded.
int VPDFPrintPageContents(const char* pdfPath, const vpdfPrintConfigRec* config) {
  gJawsInvalidFontError = 0;
  if (gJawsState == 3) return -8;
  if (!pdfPath || !config) return -1;
  int r;
  pdfbridge::RecoveryPoint recovery;
  try {
    // Switching can restart a running interpreter, so it comes before the page device is set and
    // the job is sent.
    SwitchToXlat();
    pdfbridge::Kit& kit = pdfbridge::CurrentKit();
    // Folders are opened up before the job that uses them: reading for the PDF's folder, writing
    // for the output's. epsDir already is a folder, so it is passed as it stands.
    kit.permit(pdfbridge::FolderOf(pdfPath), pdfbridge::Access::Read);
    std::string out = Field(config->fileName, sizeof config->fileName);
    if (!out.empty()) kit.permit(pdfbridge::FolderOf(out.c_str()), pdfbridge::Access::Write);
    std::string epsDir = Field(config->epsDir, sizeof config->epsDir);
    if (!epsDir.empty()) kit.permit(epsDir, pdfbridge::Access::Write);
    SetXLATPrintConfig(config);
    r = Send("/mypdffile (" + pdfbridge::PostScriptString(pdfPath) +
             ") PDFfile def \n mypdffile " + std::to_string(config->page) +
             " 2 copy PDFsetpagesize PDFpage showpage");
    if (r == 0) r = postscript_dll_eof();
  } catch (const pdfbridge::FatalStop&) {
    // Turned into a return code here, so this exception does not leave through the C interface.
    r = -1;
  }
  if (r == 0 && gJawsInvalidFontError) r = -2;
  gJawsInvalidFontError = 0;
  return r;
}

}  // extern "C"
