// The interpreter's font device: one PostScript stub per font name in
// "jaws/ttfont" that loads the real font file from the host device
// %psfont%, the directory file "_edir_" listing them, and the font part
// of the device path.
#pragma once

#include <string>
#include <vector>

class FontDevice {
 public:
  // Font kinds as the font manager's formats map to them.
  enum Kind { kNone = 0, kTrueType = 1, kPostScript = 2, kType1 = 6, kOpenTypeCFF = 8 };

  explicit FontDevice(std::string stubFolder) : folder_(std::move(stubFolder)) {}

  // The stub and directory line of one name; 0, -37 for a name that would
  // make a path over 255 characters or is not a PostScript name, or the
  // POSIX error. An existing stub is left as it is.
  int CreateFontStubFile(const std::string& name, const std::string& fileName, int kind);
  // The name with spaces as hyphens, then hyphens as commas, then without
  // commas: one stub each; the font's folder joins the list once.
  void AddFont(std::string psName, const std::string& fileName, const std::string& fileFolder, int kind);
  // Replaces each `from` by `to` (removes it when `to` is 0); true when one
  // was found.
  static bool ReplaceCharInString(std::string& s, char from, char to);
  // Splits at the first "."; without one the suffix is empty.
  static void GetFileNameAndExtension(const std::string& file, std::string& name, std::string& suffix);

  // "%xfont%+" stub folder ";" "%psfont%=" folders joined by "," ";".
  std::string MakeJawsDevicePathString() const;
  const std::vector<std::string>& fontFolders() const { return folders_; }
  // The fonts folders of the system, local, network, user and classic
  // domains that exist, in that order.
  void AddDomainFontFolders();

 private:
  std::string folder_;  // POSIX, no final "/"
  std::vector<std::string> folders_;
};
