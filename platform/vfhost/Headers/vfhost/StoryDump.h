// A story as JSON text, and a story built from it. Export tests state their
// input this way and round trips compare dumps field by field.
//
// The dump is one object; nlohmann's sorted keys and two-space indentation
// make its text deterministic (a dump ends with a newline):
//   "format"         "vfhost story 1"
//   "text"           the story's characters as a reader sees them: each
//                    stretch of one script (a run's script byte, else its
//                    font's) decoded by that script, control bytes (below 32,
//                    and 127) as \u00XX escapes; a hidden item's marker (4)
//                    stays, its data does not. DumpText::Roman decodes every
//                    byte as Mac Roman instead.
//   "macText"        only where "text" differs from it: the bytes decoded as
//                    Mac Roman, which a load takes as the story's bytes (the
//                    runs' offsets count these bytes)
//   "characterRuns"  [{"offset", "length", "style": name or null,
//                      "attributes": every txtattrib field by name}]
//   "paragraphRuns"  [{"offset", "length", "style", "attributes": every
//                      paraattrib field, its rules, "tabs" for tabindex}]
//   "hiddenItems"    [{"offset" of the marker in "text", "kind" (a number,
//                      or the four characters of a code above 255 that are
//                      printable), "data" in hex}]; the data takes the
//                      marker's attributes with runkind 128
//   "styleSheets"    {"paragraph": [...], "character": [...]}: the style
//                    sheets the runs use and those they name, by host number
//   "colors", "hjSets", "fonts": those the runs and style sheets use
// Fixed values are strings holding the exact decimal of value / 65536
// ("12", "-0.5", "0.0000152587890625"). Fonts, colours, H&J sets and style
// sheets are named where the document knows the number (else the number);
// a style sheet's basedon, nextstyle and charstyle name the style, or keep
// their special numbers (0, -1, -2). Bytes the host carries (hostNN) are
// numbers, or hex strings for runs of bytes.
//
// A dump to load may leave out any field but "format", "text", the runs'
// and items' offsets and lengths, items' kinds and data, and names: a field
// left out is 0 ("tabs" none, "style" none, a list empty), so that a test
// states only what it means. Unknown fields are refused.
#pragma once

#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "vfhost/Model.h"

namespace vfhost {

// Malformed input to LoadStory: what and where ("characterRuns[1].attributes.size: ...").
class StoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "text" holds the characters as a reader sees them (decoded by script), and
// "macText" the host's bytes where those differ; Roman writes the bytes as
// Mac Roman text alone.
enum class DumpText { ByScript, Roman };
std::string DumpStory(const Box& box, DumpText form = DumpText::ByScript);
// The same, written to `out` as it is made (a long story's dump is never
// held whole).
void DumpStory(const Box& box, std::ostream& out, DumpText form = DumpText::ByScript);

// Bytes of one script (a run's script byte, or its font's) as UTF-8, as
// "text" decodes them; false when the host has no decoding for the script
// or the bytes are not text of it. Roman is Mac Roman.
bool ScriptToUtf8(int script, const std::string& bytes, std::string& out);

// A new text box of the layout with the story the JSON describes; the
// colours, H&J sets and style sheets it names are added to the layout
// (style sheets of an existing name take the dump's definition). Throws
// StoryError, adding nothing to the model, for malformed input.
Box& LoadStory(Layout& layout, const std::string& json);

// The fields in which two dumps differ, as paths ("characterRuns[0].
// attributes.kern"); fields of those names anywhere (a format does not
// carry them) are left out. Throws StoryError when a dump is no JSON.
std::vector<std::string> CompareDumps(const std::string& a, const std::string& b,
                                      const std::set<std::string>& ignored = {});

}  // namespace vfhost
