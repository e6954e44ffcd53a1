// Apple Help without its viewer: a registered bundle's help book is a folder
// of pages under Contents/Resources, and a page opens as a file URL in the
// desktop's default program (cl::OpenURL).
#pragma once

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"

// Records the bundle at the reference: 0, or -43 when its Contents/Resources
// holds no folder of the book its Info names ("CFBundleHelpBookFolder", else
// "CFBundleHelpBookName").
CL_API OSStatus AHRegisterHelpBook(const FSRef* appBundleRef);
// Opens the page (a path relative to the book's folder, no ".." and no
// leading "/") of the registered book of that name, with "#" and the anchor
// when there is one: -43 when the book or the page is missing, else what
// cl::OpenURL answers.
CL_API OSStatus AHGotoPage(CFStringRef bookName, CFStringRef pagePath, CFStringRef anchor);
