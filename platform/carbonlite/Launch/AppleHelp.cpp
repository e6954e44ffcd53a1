/*
 * Registers help books found in application bundles and opens their pages as file URLs.
 * AHRegisterHelpBook reads a book's name and folder from the bundle's Info dictionary into a list
 * kept for the life of the process, and AHGotoPage looks the name up there, so a book must be
 * registered before its pages can open.
 */
#include "carbonlite/AppleHelp.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "carbonlite/OpenURL.h"

namespace {

struct Book {
  std::string name, folder;  // folder: the book's absolute path
};

std::vector<Book>& Books() {
  static std::vector<Book> books;
  return books;
}

bool IsDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives an empty string for a missing key or a value that is not a string. The value belongs to
// the bundle and is not released here.
std::string InfoString(CFBundleRef b, const char* key) {
  CFTypeRef v = CFBundleGetValueForInfoDictionaryKey(b, CFSTR(key));
  return v && CFGetTypeID(v) == CFStringGetTypeID() ? cl::StringText(static_cast<CFStringRef>(v)) : std::string();
}

// Everything but unreserved characters and "/" as %XX, so that spaces, "#"
// and "%" in a path stay part of it.
std::string PercentEncoded(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 0x80 up give a valid index after the shift. "a b#1" becomes
  // "a%20b%231".
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Refuses an empty path, an absolute one and one with a ".." component. Only whole components
// count: "a/../b" is refused, "a..b" passes.
bool SafeRelative(const std::string& page) {
  if (page.empty() || page[0] == '/') return false;
  size_t start = 0;
  while (start <= page.size()) {
    size_t end = page.find('/', start);
    if (end == std::string::npos) end = page.size();
    if (page.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

OSStatus AHRegisterHelpBook(const FSRef* ref) {
  if (!ref) return -50;
  char path[PATH_MAX];
  if (FSRefMakePath(ref, reinterpret_cast<UInt8*>(path), sizeof path) != noErr) return -43;
  CFStringRef p = CFStringCreateWithCString(nullptr, path, kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, true);
  CFRelease(p);
  CFBundleRef bundle = url ? CFBundleCreate(nullptr, url) : nullptr;
  if (url) CFRelease(url);
  if (!bundle) return -43;
  const std::string name = InfoString(bundle, "CFBundleHelpBookName");
  std::string folder = InfoString(bundle, "CFBundleHelpBookFolder");
  CFRelease(bundle);
  // A bundle that names no folder is taken to use the book's name for it.
  if (folder.empty()) folder = name;
  const std::string dir = std::string(path) + "/Contents/Resources/" + folder;
  // The folder must be a single existing directory directly under Resources, so a slash or ".." is
  // refused.
  if (folder.empty() || folder.find('/') != std::string::npos || folder == ".." || !IsDir(dir)) return -43;
  for (Book& b : Books())
    if (b.name == name) {
      // Registering a name again points it to the new folder, which keeps names unique in the
      // list.
      b.folder = dir;
      return 0;
    }
  Books().push_back({name, dir});
  return 0;
}

OSStatus AHGotoPage(CFStringRef bookName, CFStringRef pagePath, CFStringRef anchor) {
  if (!bookName || !pagePath) return -50;
  const std::string name = cl::StringText(bookName), page = cl::StringText(pagePath);
  const Book* book = nullptr;
  for (const Book& b : Books())
    if (b.name == name) book = &b;
  // The page stays inside the book's folder.
  if (!book || !SafeRelative(page)) return -43;
  const std::string file = book->folder + "/" + page;
  if (!IsFile(file)) return -43;
  // Resolves symbolic links, and allocates the buffer that is freed below.
  char* real = ::realpath(file.c_str(), nullptr);
  if (!real) return -43;
  std::string url = "file://" + PercentEncoded(real);
  std::free(real);
  // The "#" is added unencoded since it separates the anchor; one inside the anchor text is
  // encoded.
  if (anchor) url += "#" + PercentEncoded(cl::StringText(anchor));
  return cl::OpenURL(url);
}
