// The help opener: registers the help book its own bundle carries and opens
// the book's start page.
#include <cstdio>

#include "carbonlite/AppleHelp.h"
#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"

namespace {

// The book's name is read from the main bundle on each call, so the page is looked up in whatever
// book the bundle declares. A missing bundle or entry gives -43, an entry that is not a string
// gives -50.
OSStatus GoToMyHelpPage(CFStringRef pagePath, CFStringRef anchor) {
  CFBundleRef main = CFBundleGetMainBundle();
  if (!main) return -43;
  CFTypeRef book = CFBundleGetValueForInfoDictionaryKey(main, CFSTR("CFBundleHelpBookName"));
  if (!book) return -43;
  if (CFGetTypeID(book) != CFStringGetTypeID()) return -50;
  return AHGotoPage(static_cast<CFStringRef>(book), pagePath, anchor);
}

}  // namespace

int main() {
  // Stays -1 if CFURLGetFSRef fails, so that this failure is printed as well.
  OSStatus status = -1;
  if (CFBundleRef main = CFBundleGetMainBundle()) {
    CFRetain(main);
    if (CFURLRef url = CFBundleCopyBundleURL(main)) {
      FSRef ref;
      if (CFURLGetFSRef(url, &ref)) status = AHRegisterHelpBook(&ref);
      if (status != 0) std::printf("Error while resgistering help book! %d", int(status));
      CFRelease(url);
    }
    CFRelease(main);
  }
  // Tried even when registration failed, so one run can print both messages; the exit status is 0
  // either way.
  const OSStatus e = GoToMyHelpPage(CFSTR("6_0_Help.htm"), nullptr);
  if (e != 0) std::printf("Unable to open Help book! %d", int(e));
  return 0;
}
