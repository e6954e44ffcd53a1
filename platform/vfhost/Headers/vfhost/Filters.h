// vfhost's text filter driver: the file types filters offer (adfilter 732,
// 733, 734), the I/O buffer (744, 745), and import, style-sheet append and
// export through the filters' callbacks (98, 140, a filter's private codes,
// 19, 20, 21). The fixture's methods and the program's verbs share it.
//
// Import: code 98 of each filter in registration order; the first that sets
// `canread` claims the file. Its start step runs once, its read step until
// `count` is 0 or a step answers nonzero (none after a start that answered
// nonzero or set `count` to -1), its end step always. Each chunk goes in at
// the host's running end (`*textend`, read after every step: filters move it
// back) with its character attributes and style; every paragraph the chunk
// touches takes its paragraph attributes, style and tab list.
//
// Export: codes 19, 20 for each chunk in text order, 21. A chunk is a
// maximal stretch of one attribute set and one character style within one
// paragraph, ending after a paragraph end (13), of at most 256 characters;
// characters of a nonzero runkind are never merged with other sets.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "glue/Records/Filter.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace vfhost {

// A file type a filter offered: 732 (import) or 733 (export, with creator).
struct FileTypeOffer {
  std::string plugin;
  OSType type = 0, creator = 0;
  std::string name;  // Mac Roman
  int32_t flags = 0;
  bool accepted = false;
};

// A suffix and signature of a type (734); offset -1: no signature.
struct TypeSignature {
  std::string plugin;
  OSType type = 0;
  std::string suffix, signature;
  int32_t offset = -1;
};

struct FilterRegistry {
  std::vector<FileTypeOffer> imports, exports;
  std::vector<FileTypeOffer> pictureTypes;  // by 736
  std::vector<TypeSignature> signatures;
  std::set<OSType> refuse;  // types 732 and 733 refuse (tests)
  std::set<OSType> refuseImport, refuseExport;  // types 732 alone, 733 alone refuses
  // The I/O buffer: 744 reads ioInput from ioInputAt on, 745 appends to
  // ioOutput.
  std::string ioInput, ioOutput;
  size_t ioInputAt = 0;
};

FilterRegistry& filters();

struct ImportOptions {
  int32_t readflags = 0;  // bit 0 style sheets, 0x10-0x80 name clashes, bit 30 the I/O buffer
  // The host lets go of the filter's tabs handle after each step: the field
  // is cleared before the next one (the host never frees it).
  bool releaseTabs = false;
  // Runs after a start step that let the import go on, before the first
  // read step (a test's append call, for example).
  std::function<void(Plugin& filter, const adcanreadrec& answer, adreadrec& record)> afterStart;
  // Only this plug-in is asked whether it can read the file (empty: all).
  std::string plugin;
  // After each chunk taken in: the story's running end.
  std::function<void(int32_t textend)> progress;
};

// The result codes besides the filters' and the file system's.
inline constexpr int32_t kNoFilter = ADERR_FAIL;  // no filter claims the file or offers the type

struct ImportResult {
  int32_t result = 0;
  std::string plugin;      // the filter that claimed the file; empty when none did
  std::string filterName;  // the display name it answered (Mac Roman)
  adcanreadrec answer{};   // its can-read answer
  int32_t startCount = 0;  // what the start step left in count
  int32_t readSteps = 0;
  bool cancelled = false;
  int32_t textend = 0;  // the running end after the last step
};

// Imports the file at a POSIX path (under a mounted volume) into the
// current text box's story at its insertion point.
ImportResult ImportFile(const std::string& path, const ImportOptions& options = {});

struct AppendResult {
  int32_t result = 0;
  std::string plugin;
  std::vector<ParaStyleSheet> paraStyles;  // the records the filter handed back
  std::vector<txtstylerec> charStyles;
  int added = 0;  // of them, added to the current document (names that exist are skipped)
};

// Appends the style sheets of a file to the current document: can-read with
// request bit 1, then the claiming filter's append code.
AppendResult AppendStyles(const std::string& path);
// One append step of a filter on an open file.
AppendResult RunAppend(Plugin& filter, int32_t appendcode, int16_t fileref);

struct ExportChunk {
  int32_t start = 0, length = 0;
  int32_t charSet = 0, paraSet = 0;
  bool operator==(const ExportChunk&) const = default;
};

// The chunks of [start, end) of a story, in text order.
std::vector<ExportChunk> ExportChunks(const Story& story, const Layout& layout, int32_t start, int32_t end);

struct ExportOptions {
  int32_t writeflags = 0;  // 0x1000 line data, 0x4000 H&J, 0x8000 no style sheets, bit 30 the I/O buffer
  // An existing export file is handed over as it is, its length left to the
  // filter (the host otherwise empties it first).
  bool keepContents = false;
  // After each chunk written: the offset the export has reached.
  std::function<void(int32_t offset)> progress;
};

struct ExportResult {
  int32_t result = 0;
  std::string plugin;
  int32_t startChunklen = 0;  // what the start step left in chunklen
  int32_t chunks = 0;         // chunk steps that answered 0
};

// Exports [rangeStart, rangeEnd) of a box's story to the file at a POSIX
// path (created with the type and creator, or opened and emptied) through
// the filter that offered the type. Box 0: no story, the range goes to the
// start step as given (-1 for all definitions) and no chunk steps run. A
// creator of 0 takes the offer's.
ExportResult ExportStory(int32_t box, int32_t rangeStart, int32_t rangeEnd, OSType type, OSType creator,
                         const std::string& path, const ExportOptions& options = {});

}  // namespace vfhost
