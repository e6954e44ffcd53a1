// The page tree of a PDF file as the bridge's box walk sees it, read by the
// kit itself: gs's PDF interpreter walks the tree from its root and never
// looks at a page's /Parent, which the bridge's inheritance follows.
#pragma once

#include <string>

namespace pdfbridge {

// Follows the /Parent chain of page `page` (counted from 1) up to the page
// tree's root: 0 when each step is a dictionary, the kit's typecheck when
// one is not (or the chain loops); 0 as well when the file cannot be read
// here, which leaves the verdict to the interpreter.
int CheckParentChain(const std::string& path, int page);

}  // namespace pdfbridge
