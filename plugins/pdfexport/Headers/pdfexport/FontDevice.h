// The interpreter's font device: one PostScript stub per font name in the
// folder "jaws:ttfont:" of the application that loads the real font file
// from the host device %psfont%, the directory file "_edir_" listing them,
// and the font part of the device path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/Fonts.h"

class FontDevice {
 public:
  // Font kinds as the font manager's formats map to them.
  enum Kind { kNone = 0, kTrueType = 1, kPostScript = 2, kType1 = 6, kOpenTypeCFF = 8 };

  // The process's device, built on the first call.
  static FontDevice& GetInstance();
  // Makes the stub folder and the directory file in the application folder,
  // walks the host's fonts and builds the font part; a path too long for
  // them, or a folder that cannot be made, leaves the font part empty.
  FontDevice();
  FontDevice(const FontDevice&) = delete;
  FontDevice& operator=(const FontDevice&) = delete;

  const char* GetDevicePathString() const { return devicePath_.c_str(); }
  size_t GetDevicePathStringLength() const { return devicePath_.size(); }

  // The kind of a family's style instance; 0 without a font or a format.
  static int GetFontType(FMFontFamily family, FMFontStyle style);
  // Every style instance of every family the host lists.
  void AddFonts();
  // The name with spaces as hyphens, then hyphens as commas, then without
  // commas: one stub each; the font's folder joins the list once.
  void AddFont(std::string psName, const std::string& fileName, const std::string& fileFolder, int kind);
  // The stub and directory line of one name; 0, -37 for a name that would
  // make a path over 255 characters or is not a PostScript name, or the
  // File Manager's error. An existing stub is left as it is.
  int CreateFontStubFile(const std::string& name, const std::string& fileName, int kind);
  // Replaces each `from` by `to` (removes it when `to` is 0); true when one
  // was found.
  static bool ReplaceCharInString(std::string& s, char from, char to);
  // Splits at the last "." (the host's character search); without one the
  // suffix is empty.
  static void GetFileNameAndExtension(const std::string& file, std::string& name, std::string& suffix);
  // The fonts folders of the system, local, network, user and classic
  // domains that exist, in that order.
  void AddDomainFontFolders();
  // "%xfont%+" stub folder ";" "%psfont%=" folders joined by "," ";": 0, or
  // 219 with the font part left empty when the stub folder's POSIX path
  // would reach 256 bytes.
  int MakeJawsDevicePathString();

  const std::vector<std::string>& fontFolders() const { return folders_; }
  // The stub folder's HFS path, ending in ":"; empty when the work stopped
  // before it was made.
  const std::string& path() const { return path_; }

 private:
  int CreateEdir();
  void AddFolder(const std::string& folder);

  std::string path_;
  FSSpec edir_{};
  std::string devicePath_;
  std::vector<std::string> folders_;
};
