// Result codes in words. The plug-ins answer platform codes (the File
// Manager's, the Memory Manager's), the host's own (0x56000401: nothing
// claimed the job) and numbers from 30000 up that the host handed out for a
// message a plug-in registered (aderror 641): for those the plug-in's own
// text is the meaning, as the plug-in wrote it.
#include <cstdio>
#include <string>

#include "Program/Program.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"

namespace vfhost::program {
namespace {

struct Words {
  int32_t code;
  const char* meaning;
};

const Words kPlatform[] = {
    {-33, "the folder is full"},
    {-34, "the disk is full"},
    {-35, "no such volume"},
    {-36, "an input/output error"},
    {-37, "a bad file name"},
    {-38, "the file is not open"},
    {-39, "the file ends early"},
    {-42, "too many files open"},
    {-43, "the file does not exist"},
    {-44, "the disk is write-protected"},
    {-45, "the file is locked"},
    {-46, "the volume is locked"},
    {-47, "the file is busy"},
    {-48, "a file of that name exists"},
    {-49, "the file is already open for writing"},
    {-50, "a wrong parameter"},
    {-51, "a bad file reference"},
    {-54, "permission denied"},
    {-61, "no permission to write"},
    {-108, "not enough memory"},
    {-120, "the folder does not exist"},
    {-128, "cancelled"},
    {-192, "a resource is missing"},
    {-1302, "not a file"},
    {-2110, "the path is too long"},
    {-8738, "an unsupported text encoding"},
    {-8739, "malformed text"},
    {-8740, "a character the text encoding lacks"},
    // The text filters' general answer for a file they cannot read.
    {69, "the filter cannot read this file"},
    {kNoFilter, "no plug-in took the job"},
    {39500, "no plug-in decodes the picture's compression"},
    {39501, "the picture is damaged: its header, directory or strips do not fit the file"},
    {int32_t(0x56000402), "the plug-in reported an error"},
    {int32_t(0x5600040F), "the plug-in was built for another version of the host"},
};

}  // namespace

std::string Meaning(int32_t code) {
  if (code >= 30000 && code <= 32767) {
    auto& texts = host().errorTexts();
    auto it = texts.find(int16_t(code));
    if (it != texts.end()) {
      if (!it->second.empty()) return cl::RomanToUtf8(it->second);
    }
  }
  for (const Words& w : kPlatform)
    if (w.code == code) return w.meaning;
  return "";
}

std::string Described(int32_t code) {
  const std::string m = Meaning(code);
  return m.empty() ? "error " + std::to_string(code) : m + " [" + std::to_string(code) + "]";
}

}  // namespace vfhost::program
