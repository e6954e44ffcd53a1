#include "pdfexport/FontDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "carbonlite/Files.h"
#include "pdfexport/Bridge.h"

namespace {

// A name outside the printable PostScript name characters would leave the
// stub folder or break the stub's PostScript.
bool IsPostScriptName(const std::string& n) {
  if (n.empty()) return false;
  for (unsigned char c : n)
    if (c < 0x21 || c > 0x7E || std::strchr("()<>[]{}/%", c)) return false;
  return true;
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

int WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    done += size_t(n);
  }
  return 0;
}

}  // namespace

bool FontDevice::ReplaceCharInString(std::string& s, char from, char to) {
  const bool found = s.find(from) != std::string::npos;
  if (to)
    std::replace(s.begin(), s.end(), from, to);
  else
    s.erase(std::remove(s.begin(), s.end(), from), s.end());
  return found;
}

void FontDevice::GetFileNameAndExtension(const std::string& file, std::string& name, std::string& suffix) {
  const size_t dot = file.find('.');
  name = file.substr(0, dot);
  suffix = dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

int FontDevice::CreateFontStubFile(const std::string& name, const std::string& fileName, int kind) {
  if (kind == kNone) return 0;
  if (!IsPostScriptName(name) || folder_.size() + 1 + name.size() + 3 > 255) return -37;
  std::string line = "/" + name + "  (%psfont%" + Escaped(fileName) + ")";
  std::string base, suffix;
  GetFileNameAndExtension(fileName, base, suffix);
  switch (kind) {
    case kTrueType:
    case kType1:
      if (suffix != "ttf") {
        line += " (r) file << /ResourceType /sfnt\n";
        if (suffix == "dfont") line += " /Fork /data\n";
        line += " >> /ResourceDecode filter\n";
      }
      line += " definesfntfontset 0 get definefont pop";
      break;
    case kPostScript:
      line += " (r) file << /ResourceType /POST >> /ResourceDecode filter cvx exec";
      break;
    case kOpenTypeCFF:
      line += " definesfntfontset 0 get definefont pop";
      break;
    default:
      return 0;
  }
  const std::string stub = folder_ + "/" + name + ".ps";
  const int fd = ::open(stub.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return errno == EEXIST ? 0 : -errno;
  int r = WriteAll(fd, line);
  ::close(fd);
  if (r) return r;
  const int dir = ::open((folder_ + "/_edir_").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (dir < 0) return -errno;
  r = WriteAll(dir, "/" + name + " (" + name + ".ps)\n");
  ::close(dir);
  return r;
}

void FontDevice::AddFont(std::string psName, const std::string& fileName, const std::string& fileFolder, int kind) {
  if (kind == kNone) return;
  if (std::find(folders_.begin(), folders_.end(), fileFolder) == folders_.end()) folders_.push_back(fileFolder);
  ReplaceCharInString(psName, ' ', '-');
  CreateFontStubFile(psName, fileName, kind);
  if (ReplaceCharInString(psName, '-', ',')) {
    CreateFontStubFile(psName, fileName, kind);
    if (ReplaceCharInString(psName, ',', 0)) CreateFontStubFile(psName, fileName, kind);
  }
}

std::string FontDevice::MakeJawsDevicePathString() const {
  std::string joined;
  for (const std::string& f : folders_) joined += (joined.empty() ? "" : ",") + f;
  return "%xfont%+" + folder_ + ";" + "%psfont%=" + joined + ";";
}

void FontDevice::AddDomainFontFolders() {
  for (int16_t domain = -32766; domain <= -32762; ++domain) {
    int16_t vol = 0;
    int32_t dir = 0;
    if (FindFolder(domain, kFontsFolderType, kDontCreateFolder, &vol, &dir) != noErr) continue;
    FSSpec spec{};
    if (FSMakeFSSpec(vol, dir, reinterpret_cast<const unsigned char*>("\x00"), &spec) != noErr) continue;
    char small[256];
    const int n = FSSpecToUnixPath(&spec, small, sizeof small, 0x08000100);
    if (n < 0) continue;
    std::string path(size_t(n) + 1, '\0');
    if (FSSpecToUnixPath(&spec, path.data(), n + 1, 0x08000100) != n) continue;
    path.resize(size_t(n));
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (std::find(folders_.begin(), folders_.end(), path) == folders_.end()) folders_.push_back(path);
  }
}
