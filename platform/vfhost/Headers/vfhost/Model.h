// vfhost's layout model (core): projects, layout documents with spreads,
// pages and boxes, stories shared by the boxes of a chain, text-format
// tables, colour and font lists, slug collections and an undo journal. Host
// references are 32-bit numbers the model issues, never addresses. Document
// 25 is always the clipboard document.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "carbonlite/Events.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "glue/Records/Color.h"
#include "glue/Records/Guide.h"
#include "glue/Records/Picture.h"
#include "glue/Records/Text.h"
#include "vfhost/Hyphenation.h"

namespace vfhost {

enum class BoxKind { Text, Picture };

// The block of an extended-I/O file handle: the open data fork (0 when not
// open) and, for a handle made for a file, the file.
struct XioBlock {
  int16_t ref = 0;
  uint8_t hasSpec = 0;
  FSSpec spec{};
};

// Attribute runs of a story: (set number, length) pairs in text order. Reads
// are a plain vector's; the host's own edits find the run at an offset by a
// binary search over run starts it keeps beside them, and shift those starts
// lazily, only between the runs of one edit and the next. Any change made
// through mutable access (an element, an iterator, the vector itself) drops
// the starts, which are then built again on the next look-up.
class Runs {
 public:
  using Run = std::pair<int32_t, int32_t>;
  using value_type = Run;
  using size_type = size_t;
  using reference = Run&;
  using const_reference = const Run&;
  using iterator = std::vector<Run>::iterator;
  using const_iterator = std::vector<Run>::const_iterator;

  Runs() = default;
  Runs(std::initializer_list<Run> runs) : runs_(runs) {}
  Runs(std::vector<Run> runs) : runs_(std::move(runs)) {}
  Runs(const Runs& o) : runs_(o.runs_) {}
  Runs& operator=(const Runs& o) {
    if (this != &o) assign(o.runs_);
    return *this;
  }
  Runs& operator=(std::vector<Run> runs) {
    runs_ = std::move(runs);
    built_ = false;
    return *this;
  }
  Runs& operator=(std::initializer_list<Run> runs) { return *this = std::vector<Run>(runs); }

  size_t size() const { return runs_.size(); }
  bool empty() const { return runs_.empty(); }
  const_iterator begin() const { return runs_.begin(); }
  const_iterator end() const { return runs_.end(); }
  const_iterator cbegin() const { return runs_.begin(); }
  const_iterator cend() const { return runs_.end(); }
  const Run& operator[](size_t i) const { return runs_[i]; }
  const Run& front() const { return runs_.front(); }
  const Run& back() const { return runs_.back(); }
  operator const std::vector<Run>&() const { return runs_; }

  // Mutable access: the caller may change anything.
  iterator begin() { return vec().begin(); }
  iterator end() { return vec().end(); }
  Run& operator[](size_t i) { return vec()[i]; }
  Run& front() { return vec().front(); }
  Run& back() { return vec().back(); }
  operator std::vector<Run>&() { return vec(); }
  void push_back(const Run& r) { vec().push_back(r); }
  template <class... A>
  Run& emplace_back(A&&... a) { return vec().emplace_back(std::forward<A>(a)...); }
  iterator insert(const_iterator at, const Run& r) { return vec().insert(at, r); }
  iterator erase(const_iterator at) { return vec().erase(at); }
  iterator erase(const_iterator from, const_iterator to) { return vec().erase(from, to); }
  void clear() { vec().clear(); }
  void reserve(size_t n) { runs_.reserve(n); }
  void resize(size_t n) { vec().resize(n); }
  std::vector<Run>& vec() {
    built_ = false;
    return runs_;
  }

  friend bool operator==(const Runs& a, const Runs& b) { return a.runs_ == b.runs_; }
  friend bool operator==(const Runs& a, const std::vector<Run>& b) { return a.runs_ == b; }

  // The index of the run holding `offset` (size() past the last run), and
  // through `start` where that run starts (the runs' end past the last).
  size_t find(int32_t offset, int32_t* start) const;
  // Run i grows by n characters.
  void lengthen(size_t i, int32_t n);
  // The last run takes `set` and grows by n; a new run (set, n) after the
  // last; a run inserted before run i.
  void growBack(int32_t set, int32_t n);
  void pushBack(const Run& r);
  void insertAt(size_t i, const Run& r);

 private:
  void assign(const std::vector<Run>& runs) {
    runs_ = runs;
    built_ = false;
  }
  void build() const;
  int32_t startOf(size_t i) const { return starts_[i] + (i > shiftFrom_ ? shift_ : 0); }
  // Moves the pending shift so that it applies after run i.
  void moveShift(size_t i) const;

  std::vector<Run> runs_;
  // starts_[k] + (k > shiftFrom_ ? shift_ : 0) is where run k starts, when
  // built_; total_ is the runs' length.
  mutable std::vector<int32_t> starts_;
  mutable size_t shiftFrom_ = 0;
  mutable int32_t shift_ = 0, total_ = 0;
  mutable bool built_ = false;
};

// Text in a host-owned handle (Mac Roman), its selection and its attribute
// runs. A hidden item is a marker character (4) whose set's runkind is the
// item's kind, followed by its data in characters of runkind 128.
struct Story {
  Handle text = nullptr;
  int32_t layout = 0;  // the layout whose attribute sets the runs number
  int32_t selStart = 0, selEnd = 0;
  int32_t typingSet = -1;  // set by 4736 on an empty selection: what inserted text takes
  Runs charRuns, paraRuns;  // (set number, length)
  Handle charRunBlock = nullptr, paraRunBlock = nullptr;         // handed out by 4739/4740
  ~Story();
};

struct Box {
  int32_t ref = 0;
  int32_t uniqueId = 0;
  BoxKind kind = BoxKind::Text;
  int32_t layout = 0;  // the layout's reference
  int16_t spread = 0, page = 0;
  bool onMaster = false;  // a box of a master page (admaster 4682)
  int32_t slugs = 0, slugs2 = 0;
  std::shared_ptr<Story> story;  // text boxes of a chain share one
  int32_t picture = 0, pictureData = 0;
  OSType pictureFileType = 0, pictureColorClass = 0;  // what adadbox 4640's picture data says
  uint8_t pictureKind = 0;  // the picture kind code of adadbox 4640's record
  Fixed frame[4] = {0, 0, 0, 0};  // top, left, bottom, right in spread coordinates
  std::string name;  // Mac Roman (adbox 223, 224)
  // The content kind and sub-kind adadbox 2494 answers: 3 for a text box, 4
  // for a picture box and 0 for a group unless a test sets them.
  uint8_t contentKind = 3, subKind = 0;
  int32_t prev = 0, next = 0;  // text chain links (2495, 2496)
  bool group = false;
  std::vector<int32_t> members;  // a group's boxes (adgroup 887, 889)
  int32_t parent = 0;            // the enclosing group (adboxfields 3506)
  std::map<int, int32_t> tests;  // the answers of adinfo 959, 962 and 965 (0 when not set)
  std::string pictureFile;       // the picture's file, an HFS path (adadbox 4640); empty for none
  // The picture data's page (from 1) and flag byte 5, and the box record's
  // flag byte 302, as adadbox 4640 hands them out and 4642 stores them.
  int16_t picturePage = 0;
  uint8_t pictureFlags = 0, pictureChanged = 0;
  // adpicture 1161's answer (1: not to be re-imported; tests set it) and
  // the re-imports adpicture 1160 made.
  int32_t pictureState = 0;
  int reimports = 0;
  uint8_t shapeKind = 0;  // the box record's byte 47 (0: rectangle)
  Fixed angle = 0;        // the box record's rotation, degrees
  Fixed shapeBounds[4] = {0, 0, 0, 0};  // adshape 1613's answer when set (else the frame)
  // The shape's outline as adshape 1671 hands it out, unturned, in the
  // page's top-down coordinates: (v, h) pairs of one sub-path, a Bezier one
  // (in-control, anchor, out-control per point) when shapeBezier is set.
  // Empty: the frame (a line's two ends for line shapes 1 to 4).
  std::vector<Fixed> shapePath;
  bool shapeBezier = false;
  Fixed lineWidth = 0;  // a line's width in points (the box record's)
  uint8_t fieldKind = 0;  // the kind byte adboxfields 3494 answers
  // A background blend (vfhost/PrintJob.h SetBoxBlend): its owner and id,
  // the record handle printing hands out, and the CMYK ends (0 to 1).
  uint32_t blendOwner = 0;
  int16_t blendId = 0;
  double blendStart[4] = {0, 0, 0, 0}, blendEnd[4] = {0, 0, 0, 0};
  int32_t shapeValue = 0;
  int32_t placement[2] = {0, 0};
  // An imported picture (Host picture import): 4 bytes a pixel in the
  // order its TIFF tags announce, and the bounding box 990 filled (top,
  // left, bottom, right).
  std::vector<uint8_t> raster;
  int32_t rasterWidth = 0, rasterHeight = 0;
  // A TIFF picture's raster holds its rows as decoded instead (plane by
  // plane for separate planes), rasterRowBytes long each, and the picture's
  // directory (numeric tags) for writing it out again.
  int64_t rasterRowBytes = 0;
  std::map<uint16_t, std::vector<uint32_t>> rasterTiffTags;
  bool rasterBigEndian = false;  // the TIFF file's byte order, which 16-bit rows keep
  Fixed bounds[4] = {0, 0, 0, 0};
  // What adeps 5011 answers for the picture (tests set it): its result, the
  // process bits of byte 1 and the custom colour names (no handles when
  // both are empty).
  bool hasTransform = false;  // adgeometry 805's answer
  xform transform{};
  int32_t epsInfoResult = 0;
  uint8_t epsProcess = 0;
  std::vector<std::string> epsCustomNames;
  // The box's laid-out lines as a test states them (adgetsettext 4326):
  // starts from the box's first character (textStart in the story), flag
  // bits at byte 5 and the record kind (below 0x70000000 a line). When set,
  // 4326 answers them and a final record (kind 0x70000000) whose start is
  // where the next box's text begins (the story's end after the last box);
  // overflowAt >= 0 adds a record of kind 0x7CCCCCCC there before it (the
  // story does not fit the chain). Unset: one line per return.
  struct Line {
    int32_t start = 0;
    uint8_t flags = 0;
    uint32_t kind = 0;
  };
  std::vector<Line> lines;
  int32_t textStart = 0, overflowAt = -1;
  // A laid-out chain instead (set on the chain's first box): each box takes
  // layoutLines lines of at most layoutChars characters, a line ending
  // after a return. The last box's final record is of kind 0x7CCCCCCC,
  // at the text that does not fit, when the story overflows the chain.
  int32_t layoutChars = 0, layoutLines = 0;
  // Bytes 46 and 47 of a text box's record (adadbox 4640).
  uint8_t description46 = 3, description47 = 0;
  uint8_t noMasterImport = 0;    // the record's flags byte adadbox 4640 hands out for a text box
  // A text box's background as adadbox 4640 hands it out: byte 4
  // (negative: none), the colour at 6 and the shade at 8.
  int8_t background = -1;
  int16_t backgroundColour = 0;
  Fixed backgroundShade = 0x10000;
};

// A custom colour name the print group knows (adprint 5012, 5013).
struct CustomColor {
  bool cmyk = true;
  uint16_t components[4] = {0, 0, 0, 0};
  std::string hostName;
};

inline constexpr Fixed kPageWidth = 612 << 16, kPageHeight = 792 << 16;

// A paragraph style sheet as the model keeps it: the record without its
// tabs handle, and the tab list every fetch copies into a new one.
struct ParaStyleSheet {
  parastylerec record{};
  std::vector<tabentry> tabs;
};

// A colour of a document's list: its name, its own (1), library (2) and
// third (3) specifications (model 0: none) and the properties 384 answers,
// which the test sets (besides spot 1 and the process inks' 107).
struct Color {
  int16_t number = 0;
  std::string name;  // Mac Roman
  colorspec own{}, library{}, third{};
  std::set<int32_t> properties;
  bool spot = false;                  // 385, setting 1
  bool flag2 = false;                 // 385, setting 2
  uint8_t halftone[24] = {0};         // 382, 383
  int16_t kind = 1;                   // 403, 404: 2 multi-ink
  std::vector<std::vector<uint8_t>> inks;  // 411: the 28-byte ink entries
  // What 376 answers: the model code (0: the own specification's) and the
  // component; 4697's match (0: itself).
  OSType modelCode = 0;
  int32_t modelComponent = 0;
  int16_t closestMatch = 0;
};

// A page of a layout's page list: its spread (from 1), its name as typed and
// its rectangle (top, left, bottom, right) in the spread's coordinates.
struct Page {
  int16_t spread = 1;
  std::string name;  // Mac Roman
  Fixed rect[4] = {0, 0, 0, 0};
  std::string label;  // adpage 1124's page label (Mac Roman), empty for none
  Fixed margins[4] = {0, 0, 0, 0};  // top, bottom, left, right
  std::array<std::vector<adguiderec>, 2> guides;  // directions 1 and 2, as adguide 3898 took them
};

inline constexpr size_t kPrintVarsSize = 376;  // the host's print settings record

struct Layout {
  int16_t number = 0;
  int32_t ref = 0;
  int32_t project = 0;
  std::string name;  // Mac Roman
  WindowRef window = nullptr;
  bool library = false, neverSaved = true, discarding = false, mastersShown = false;
  bool valid = true;  // addoc 513
  int16_t master = 0;
  Point rulerOrigin{0, 0};
  int16_t spreads = 1;
  uint8_t description64 = 0;  // byte 64 of the description record (addoc 4127); 0x02 not rasterized
  std::vector<int32_t> boxes;
  std::vector<txtattrib> charSets;
  std::vector<paraattrib> paraSets;
  std::vector<int16_t> charStyles, paraStyles;  // of each set: 0-based style sheet, -1 none
  std::vector<std::vector<tabentry>> tabSpecs;  // by a paragraph's tabindex
  Handle tabSpecBlock = nullptr;                 // handed out by 512, host-owned
  Fixed viewScale = 0x10000;
  uint8_t units[2] = {4, 4};  // horizontal and vertical measurement unit codes (4 points)
  int16_t pagesPerSpread = 1;  // pages of kPageWidth side by side
  std::vector<int16_t> recalculations;  // the modes of 501 calls
  // Style sheets by 0-based host number; names zero-terminated, at most 63.
  std::vector<ParaStyleSheet> paraStyleSheets;
  std::vector<txtstylerec> charStyleSheets;
  // The hyphenation exception setting adtext 1977 answers, and its result.
  int16_t hyphExceptionSetting = 12;
  int32_t hyphExceptionResult = 0;
  // The host language of each character set (adtext 1986), 0 when not given.
  std::vector<int16_t> charSetLanguages;
  std::vector<hjrec> hjSets;  // by number; set 0 "Standard" in a new document
  // The plug-ins the document says it needs (addoc 498, 499), in order.
  struct RequiredExt {
    OSType pluginId = 0;
    int16_t version = 0;
    uint8_t flag = 0;
    bool operator==(const RequiredExt&) const = default;
  };
  std::vector<RequiredExt> requiredExts;
  // Colours in list order (372 hands out pointers into them): 0 white, 1
  // black, 2 red, 3 green, 4 blue, 5 cyan, 6 magenta, 7 yellow in a new
  // document, named by the host's 'STR#' 7000.
  std::deque<Color> colors;
  Handle colorList = nullptr;  // names the colour list to the colour functions
  // The font list and its details (glue/Records/Font.h), made at the first
  // 771 or 772; the document keeps them.
  Handle fontList = nullptr, fontDetails = nullptr;
  Handle formats = nullptr;  // names the text-format table to the text functions
  int32_t slugs = 0;
  std::map<int16_t, int32_t> numberedSlugs;
  // Pages in sequence order (page n at n - 1), made by Model::addPages.
  std::vector<Page> pages;
  std::map<int16_t, int32_t> spreadBoxes;  // the box 1125 answers for a spread
  std::map<int16_t, int32_t> spreadUniqueIds;  // a spread's unique id (Model::spreadUniqueId)
  bool facingPages = false, isTemplate = false;
  int16_t currentPage = 1;
  Fixed pageWidth = kPageWidth, pageHeight = kPageHeight;
  std::array<uint8_t, kPrintVarsSize> printVars{};
  std::vector<int16_t> changes;  // the modes of 493 calls
  Handle textSpecs = nullptr;    // 1987's handle, host-owned, made empty at the first call
  std::map<int16_t, std::array<std::vector<adguiderec>, 2>> spreadGuides;  // by spread, directions 1 and 2
  int viewInvalidations = 0;  // addoc 758 calls
  std::vector<std::string> listNames;  // the layout's lists (adlist 1007), Mac Roman
  std::array<uint8_t, 16> lastSaveAs{};  // addoc 2930's record (byte 0: the file version)
};

// A line style: what 448 and 450 answer.
struct LineStyle {
  int16_t number = 0;
  std::string name;  // Mac Roman
  uint8_t byte171 = 0;
};

// An export through a filter that adfilter 738 asked for: the export-format
// number (the handle's first int16), the scope (1 selection, 2 story) and
// the box.
struct FilterExport {
  int16_t format = 0;
  int16_t scope = 0;
  int32_t box = 0;
  bool operator==(const FilterExport&) const = default;
};

// A print style: its id and name, and the data plug-ins keep with it by
// owner (5149, 5150). An owner in `foreign` holds data written in the other
// byte order: the first read fires 1045 and the data is ours after.
struct PrintStyle {
  int32_t id = 0;
  std::string name;
  std::map<uint32_t, std::string> data;
  std::set<uint32_t> foreign;
};

struct Project {
  int32_t ref = 0;
  std::string name, file;
  std::vector<int32_t> layouts;
  int32_t slugs = 0;
  bool closed = false;
};

// A custom undo record a plug-in handed over (adundo 4479) and the plug-in
// it goes back to.
struct UndoRecord {
  void* object = nullptr;
  uint32_t owner = 0;
  int16_t kind = 0;
  std::string plugin;
};
// One step of the host's undo journal: what the host itself undoes and
// redoes (none for a step of plug-in records only) and the records.
struct UndoStep {
  std::vector<UndoRecord> records;
  std::function<void()> hostUndo, hostRedo;
};
// An undo type registered with 4485.
struct UndoType {
  uint32_t owner = 0;
  int16_t resFile = 0, listId = 0, undoItem = 0, redoItem = 0;
};

class Model {
 public:
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  Project& newProject(const std::string& name);
  Layout& newLayout(Project& project, const std::string& name);
  Box& addTextBox(Layout& layout, const std::string& text, int16_t spread = 0, int16_t page = 0);
  Box& addPictureBox(Layout& layout, int16_t spread = 0, int16_t page = 0);
  // Links text box `next` after `box` in a chain: they share one story.
  void chain(Box& box, Box& next) {
    next.story = box.story;
    box.next = next.ref;
    next.prev = box.ref;
  }
  // A group of boxes of the layout (nested groups allowed).
  Box& addGroup(Layout& layout, const std::vector<int32_t>& members);
  // Takes a box out of its layout, its chain and its group, and frees what
  // belongs to it (its slug collections, those of its contents); the number
  // finds nothing afterwards.
  void removeBox(int32_t ref);
  // Takes a box out as removeBox does, handing back what puts it back.
  std::unique_ptr<Box> detachBox(int32_t ref);
  // Puts a detached box back at its place in its layout's order (the
  // position it had), relinking its chain neighbours and its group.
  void reattachBox(std::unique_ptr<Box> box, size_t position);
  // A new box in place of `ref` with its unique id, contents and links: the
  // host's replacement when a box's content kind changes. Answers the new
  // box (the old one is gone).
  Box& replaceBox(int32_t ref, uint8_t contentKind);
  // The position of a box in its layout's order, or the count.
  size_t positionOf(int32_t ref);
  // Makes a layout (and a box of it, or none) current.
  void makeCurrent(Layout* layout, Box* box = nullptr);

  Layout* layoutByNumber(int16_t number);
  // The layouts in the order they were made, the clipboard first; null past the end.
  // A layout closes: it leaves the open ones, its handles with it (boxes
  // and stories stay in the model).
  void closeLayout(int32_t ref);
  Layout* layoutAt(size_t index) { return index < layouts_.size() ? layouts_[index].get() : nullptr; }
  Layout* layoutByRef(int32_t ref);
  Layout* layoutOfWindow(WindowRef window);
  Box* box(int32_t ref);
  Story* storyOfText(Handle text);
  Layout* layoutOfFormats(Handle formats);
  // The layout of a colour list; a null list names the current document's.
  Layout* layoutOfColors(Handle list);
  Layout* layoutOfStory(const Story& story) { return layoutByRef(story.layout); }
  // A character set like `base` with another runkind (found or added).
  int32_t charSetWithRunKind(Layout& layout, int32_t base, int32_t runkind);
  // The attribute set of these attributes and style sheet (0-based, -1
  // none), found or added.
  static int32_t charSet(Layout& layout, const txtattrib& attributes, int16_t style);
  static int32_t paraSet(Layout& layout, const paraattrib& attributes, int16_t style);
  // The tab specification of these entries, found or added.
  static int16_t tabSpec(Layout& layout, const std::vector<tabentry>& entries);
  // Adds a style sheet (its name cut to 63 characters, a paragraph style's
  // tab list copied out of its handle); false when the name exists.
  static bool addStyle(Layout& layout, const parastylerec& record);
  static bool addStyle(Layout& layout, const txtstylerec& record);
  // The character set of the character at `offset` (the last one at the end).
  static int32_t charSetAt(const Story& story, int32_t offset);
  // Inserts characters of character set `set` (-1: the story's typing set,
  // else the set of the character before) and moves the selection past them
  // when it lies at or after the offset. Appending at the end takes
  // amortised constant time. paramErr for an offset outside the story.
  int32_t insertText(Story& story, int32_t offset, const void* characters, int32_t count, int32_t set = -1);
  // Two characters around [start, end): the same as inserting close at end
  // in the set of the character before it, then open at start in the set
  // found there, with the story's bytes moved once instead of twice.
  int32_t insertAround(Story& story, int32_t start, int32_t end, char open, char close);
  // Characters owned by a plug-in (their set's runkind is the owner), like
  // the character before otherwise: hidden markers of older link formats.
  int32_t insertOwned(Story& story, int32_t offset, const std::string& characters, uint32_t owner);
  // Every insertion (count > 0) and deletion (count < 0) of a story's
  // characters at offset is told to these, after the change: fakes that
  // keep ranges in stories follow the text.
  std::vector<std::function<void(const Story&, int32_t offset, int32_t count)>> textEdits;
  void textEdited(const Story& story, int32_t offset, int32_t count) {
    for (auto& f : textEdits) f(story, offset, count);
  }
  Project* project(int32_t ref);
  // A slug collection: id -> a copy of the data.
  std::map<uint32_t, std::string>* slugs(int32_t collection);
  int32_t newCollection();
  // The slug collection of a box's content (adbox 4841), by box and content.
  std::map<std::pair<int32_t, const void*>, int32_t> contentSlugs;
  int32_t newRef() { return nextRef_++; }
  // The unique id of a spread (adbox 2919 on its spread box, the layout
  // DOM's spread "ID"), issued when first asked.
  int32_t spreadUniqueId(Layout& layout, int16_t spread) {
    int32_t& id = layout.spreadUniqueIds[spread];
    if (!id) id = nextUnique_++;
    return id;
  }
  size_t layoutCount() const { return layouts_.size(); }  // the clipboard's counted
  // Pages of `perSpread[k]` pages in spread k + 1, named by their sequence
  // numbers and laid side by side from the spread's left edge, of the
  // layout's page size; the layout's spread count follows.
  void addPages(Layout& layout, const std::vector<int>& perSpread);
  // An extended-I/O file handle (adxio) over an open data fork; the model
  // disposes of it.
  Handle xioFile(int16_t refNum);
  // One not yet open (0 as its reference) that remembers the file: adxio
  // 4093 opens it.
  Handle xioFile(const FSSpec& spec);
  // Takes a handle out of the model's list and disposes of it.
  void disposeXioFile(Handle file);

  int16_t currentDocument = -1;
  // The document a file or project operation is about (adfile 670); -1:
  // the current document.
  int16_t operationDocument = -1;
  int32_t openFlags = 0;  // addoc 4054: the flags of the document being opened
  int32_t currentBox = 0;
  int32_t* currentBoxVariable() { return &currentBox; }
  int32_t editingBox = 0;
  int16_t tool = 1;             // adsystem 1886, 1881
  EventRecord currentEvent{};   // adapplication 142, the idle record's event
  Fixed inchSetting = 0x10000;    // adprefs 1208's p: points per inch = 72 x (2 - p)
  int windowUpdates = 0;          // adwap 2059 calls
  std::vector<int32_t> colourMenuRebuilds, styleMenuRebuilds;  // the arguments of admenu 1031, 1032
  std::vector<FilterExport> filterExports;
  // The files adfilter 741 was asked to import: (filter position, flags).
  std::vector<std::pair<int16_t, int32_t>> filterImports;
  std::vector<std::string> undo;  // the undo journal
  std::vector<int32_t> selections, scrolls;  // adbox 209 and 210 calls
  struct ShownRange {
    int32_t box, start, end;
    bool operator==(const ShownRange&) const = default;
  };
  std::vector<ShownRange> shownRanges;  // adtext 1950: a range 855 placed, brought into view
  std::vector<UndoStep> undoSteps, redoSteps;  // Host::undo, redo
  std::vector<UndoRecord> pendingRecords;      // handed over, not yet made current by 4480
  std::vector<UndoType> undoTypes;
  std::vector<uint32_t> undoHiddenCodes;  // adundo 4675: hidden text kept with the text undo
  bool undoStepOpen = false;  // between Host::beginUndoStep and endUndoStep
  int16_t undoState = 0;  // what 4495 answers: 1 while undoing, 2 while redoing
  int openCompoundSteps = 0;      // 4481 calls not yet closed by 4482
  int displayUpdates = 0;         // 1936 calls
  uint8_t appSetting = 1;         // the application setting of adprefs 1246/1247
  uint8_t cursorFlag = 0;         // adcursor 433, set by 430
  std::vector<int32_t> missingFontReports;  // the documents of 766 calls
  std::vector<std::pair<int32_t, int32_t>> fontUsageDialogs;  // the two words of each 1892 call
  bool decimalComma = false;      // measurements written with "," (a host setting)
  int16_t fontListDocument = -1;  // chosen by 4721; -1 the current document
  // The families' 'FOND' resources (set by tests): adfont 4792 hands out a
  // host-owned handle of the bytes.
  std::map<int16_t, std::vector<uint8_t>> fondResources;
  std::map<int16_t, Handle> fondHandles;
  // Hyphenation methods installed with adhandj 922, in install order, and
  // the language-support record adsystem 4939 copies out (set by tests).
  std::vector<HyphenationMethod> hyphenationMethods;
  uint8_t languageSupport[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // The application's twelve line styles: the filters name 1 dotted and 5
  // double, and tagged text keeps every number up to 11.
  std::vector<LineStyle> lineStyles{{0, "Solid"},         {1, "Dotted"},           {2, "Dotted 2"},
                                    {3, "Dash Dot"},      {4, "All Dots"},         {5, "Double"},
                                    {6, "Thin-Thick"},    {7, "Thick-Thin"},       {8, "Thin-Thick-Thin"},
                                    {9, "Thick-Thin-Thick"}, {10, "Triple"},       {11, "Dashed"}};
  std::array<uint8_t, kPrintVarsSize> printVars{};  // the application's print settings
  // The blend kinds plug-ins added to the colour model (adcolor 333).
  struct BlendKind {
    std::string name;  // Mac Roman
    OSType owner = 0;
    int16_t id = 0;
    int32_t flags = 0, value = 0;
  };
  std::vector<BlendKind> blendKinds;
  std::vector<std::string> printRanges;               // the blocks 2938 was given, in order
  // What adutility 2028 to 2030 sent to the running print job's PostScript
  // stream; 2030 ends its line with "\n".
  std::string printStream;
  std::vector<size_t> printWrites;  // the length of each of those writes, in order
  // adutility 4356 (the collect progress): the index (from 1) whose step
  // answers cancel; 0 never.
  int32_t collectCancelAt = 0;
  std::string collectReport;    // what adutility 3904 wrote
  int32_t reportWriteError = 0;  // the next 3904 write fails with it (then 0)
  uint8_t pageSeparators[2] = {'-', ','};            // range, list (3765)
  std::map<uint32_t, std::string> scrap;            // the clipboard by type (adutility 2031 to 2033)
  int32_t extendedError = 0;                          // adxerr 4393's recorded code
  std::vector<int32_t> extendedErrorReports;          // 2443's
  std::vector<int32_t> addTabRequests;                // the codes 2054 was given
  std::vector<Handle> xioFiles;
  // adtiff 1924: the (tag, value) pairs a picture import was given.
  std::vector<std::pair<int16_t, int32_t>> tiffTags;
  uint8_t picturePreview = 0;  // adsysdef 3092, 3093: the picture preview setting
  int16_t printValue1462 = 0;  // what adprint 1462 answers
  std::map<std::string, CustomColor> customColors;
  // Names whose colours the host keeps under another name: adcolor 4886
  // adds them under it and 4699 answers its number.
  std::map<std::string, std::string> colorStoredAs;
  int32_t printOptionWord = 0;    // adprint 4015, 4016
  OSType outputModel = 0x56434D4B;  // 'VCMK': what 374 answers
  std::vector<int32_t> outputModes;  // the modes 374 was given
  // The host's colour contexts (adcx 438): the depth of its context stack,
  // which a test raises and lowers around the 352 calls it fires.
  int32_t cxStackDepth = 0;
  // The open file of the picture being imported: what a null xio handle
  // stands for (0: none).
  int16_t pictureBeingRead = 0;
  // Models whose shades are not applied to work values (adcc 267 answers no).
  std::set<OSType> shadesNotThroughWork;
  uint8_t mapCMYKEPS = 0;          // ADGetMapCMYKEPS
  // The character attribute records adtext 1986 last handed out (host-owned).
  Handle textAttributeRecords = nullptr;
  // The folder of the application that addoc 4014 names without a scratch
  // record (POSIX); empty: the main bundle's folder.
  std::string applicationFolder;
  // Slugs held in the other byte order, (collection, id): reading one
  // (adbox 4837) fires 121 with its bytes first, and it is native after.
  std::set<std::pair<int32_t, uint32_t>> foreignSlugs;
  // Colour management of output (adcolor 4712): the managed output space
  // ('VRGB', 'VCMK', ...; 0 unknown) and whether management is in force.
  OSType managedOutputSpace = 0;
  bool outputManaged = false;
  std::vector<std::pair<Handle, int32_t>> printResets;  // adprint 4657's arguments
  // Print styles (vfhost/PrintStyles.h) and the pictures adxmetalist 2469
  // put in dialog items, by item.
  std::vector<PrintStyle> printStyles;
  std::map<ADWord, int32_t> itemPictures;

 private:
  void noteInsertion(Story& story, int32_t offset, int32_t count, int32_t set, int32_t n);
  std::vector<std::unique_ptr<Project>> projects_;
  std::vector<std::unique_ptr<Layout>> layouts_;
  static void DisposeLayoutHandles(Layout& layout);
  void dropCollection(int32_t collection);
  std::vector<std::unique_ptr<Box>> boxes_;
  std::map<int32_t, std::map<uint32_t, std::string>> collections_;
  int32_t nextRef_ = 0x10000;
  int32_t nextUnique_ = 1;
  int16_t nextNumber_ = 1;
  int32_t nextProject_ = 1;
};

Model& model();

// Item `index` of 'STR#' `id` in the host's own resource file (not the
// chain), Mac Roman; empty when the file, the list or the item is missing.
std::string HostString(int16_t id, int16_t index);

}  // namespace vfhost
