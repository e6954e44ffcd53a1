// The named host-side fakes: each a function that adds one fake through
// Host::addFake, registered by its plug-in id (Fakes/Fakes.cpp) for tests and
// for `vfhost --fake ID`.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "glue/Records/Print.h"
#include "glue/Records/Scripting.h"
#include "vfhost/Host.h"

namespace vfhost::fakes {

// Adds the fake registered under id; null when none is.
Fake* Install(uint32_t id);

// 'PRBP', standing in for the peer probe: ten private codes and a group of
// five functions, function k answering argument * 10 + k (each call logged
// "fake PRBP k").
Fake& ProbePeer();

// The plug-ins the XML plug-in looks up at setup, each a base code and its
// groups: 'VRPL', the placeholder plug-in, eight codes and three groups (or
// fewer, for tests): its base and text groups keep placeholders
// (PlaceholderList below), the relation group traps; 'VLoP', web
// tools, four codes and five groups; 'FLTA', tables, 40 codes and one
// group; 'VLOw', articles, two codes and one group.
Fake& Placeholder(int groups = 3);
// The placeholders the fake keeps, ids from 1 per project (the project is
// the collection). A text placeholder occupies [start, end) of its story,
// its boundary characters included; a box placeholder names its box.
struct PlaceholderRec {
  uint32_t id = 0, owner = 0;
  int16_t type = 0;  // 1 box, 4 text
  int32_t collection = 0, box = 0;
  Handle story = nullptr;
  int32_t start = 0, end = 0;
  std::string aux;  // the auxiliary data
};
// The list reads like a vector. Mutable access (an element, an iterator,
// the vector itself) counts as a change, after which the fake rebuilds the
// indexes it keeps beside the list (by story, by collection). Offsets the
// fake moves lazily are put in place before any access.
class PlaceholderStore {
 public:
  using value_type = PlaceholderRec;
  using size_type = size_t;
  using reference = PlaceholderRec&;
  using const_reference = const PlaceholderRec&;
  using iterator = std::vector<PlaceholderRec>::iterator;
  using const_iterator = std::vector<PlaceholderRec>::const_iterator;

  explicit PlaceholderStore(void (*settle)() = nullptr) : settle_(settle) {}

  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  const PlaceholderRec& operator[](size_t i) const { return items()[i]; }
  const PlaceholderRec& front() const { return items().front(); }
  const PlaceholderRec& back() const { return items().back(); }
  const std::vector<PlaceholderRec>& items() const {
    if (pending_ && settle_) settle_();
    return list_;
  }

  iterator begin() { return vec().begin(); }
  iterator end() { return vec().end(); }
  PlaceholderRec& operator[](size_t i) { return vec()[i]; }
  PlaceholderRec& front() { return vec().front(); }
  PlaceholderRec& back() { return vec().back(); }
  void push_back(const PlaceholderRec& p) { vec().push_back(p); }
  iterator erase(const_iterator at) { return vec().erase(at); }
  void clear() { vec().clear(); }
  std::vector<PlaceholderRec>& vec() {
    items();
    ++changes_;
    return list_;
  }

  // For the fake itself, which keeps its indexes in step.
  std::vector<PlaceholderRec>& raw() { return list_; }
  uint64_t changes() const { return changes_; }
  void setPending(bool pending) { pending_ = pending; }

 private:
  std::vector<PlaceholderRec> list_;
  uint64_t changes_ = 0;
  void (*settle_)() = nullptr;
  bool pending_ = false;
};
PlaceholderStore& PlaceholderList();
// The boundary characters a new text placeholder puts around its content.
constexpr char kPlaceholderOpen = '[', kPlaceholderClose = ']';
Fake& WebTools();
// The document numbers function 28 of the web-tools fake's first group
// answers as web documents (1); others 0. Function 22 gives the current
// document's answer into a byte.
std::set<int16_t>& WebDocuments();
Fake& Tables();
Fake& Articles();
// The boxes slot 1 of the web-tools fake's fifth group answers as rollovers
// and those slot 10 of the tables fake's group answers as tables (its other
// words trap).
std::set<int32_t>& RolloverBoxes();
// The form-element kind word 6 of the web-tools fake's second group answers
// for a box (0 when not listed).
std::map<int32_t, int16_t>& FormKinds();
std::set<int32_t>& TableBoxes();
// The tables fake's cells: its slot 13 answers the table of a cell box,
// slot 38 (function 39) a pointer block of a table's cell boxes and their
// count. TableToText fires base + 34, puts the table's content into a new
// text box (duplicateBox: its placeholders are pasted), takes the table out
// and fires base + 35 in one undo step (its undo puts the table back with its
// placeholders), answering the new box; DeleteTableCells fires base
// + 32 and takes the table's cells out.
std::map<int32_t, std::vector<int32_t>>& TableCells();
int32_t TableToText(int32_t table);
void DeleteTableCells(int32_t table);
// The boxes of each article of the articles fake by its list position, which
// words 0 (a box by index) and 1 (the count) of its group answer; word 4
// answers the number of articles.
std::map<int32_t, std::vector<int32_t>>& ArticleBoxes();

// Outside plug-ins the PDF export plug-in looks up at setup (every word
// traps but the OPI fake's word 4): 'FOPI', OPI, four codes and one group of
// eight words; 'HYP\0',
// hyperlinks, four codes and two groups of eight (or fewer, for tests).
Fake& Opi();
// The byte word 4 of the OPI fake fills (its other words trap).
uint8_t& OpiByte();
Fake& Hyperlinks(int groups = 2);
// What the hyperlinks fake answers when it has both groups: reference
// table word 0 the link reference at (box, text position), word 2 the
// anchor name there, words 5 and 7 the same of a whole box; word 2 of the
// first table the link record of a reference. Unlisted ones answer -1.
struct HyperlinkData {
  std::map<std::pair<int32_t, int32_t>, int32_t> textLinks;
  std::map<std::pair<int32_t, int32_t>, std::string> textAnchors;
  std::map<int32_t, int32_t> boxLinks;
  std::map<int32_t, std::string> boxAnchors;
  std::map<int32_t, hyperlinkrec> records;
};
HyperlinkData& Hyperlinked();

// 'FCLR', the colour plug-in as the export options dialog meets it: twenty
// codes, a group whose word 0 is cm_on (answering `on`), the print dialog's
// add-tabs 234 adding a one-popup pane (code base+7, resource 29500 of the
// host) while `on`, and the Get Picture pane's code base+8. The pane keeps
// the messages it got (with their values) and sends 0x28000008 to its
// dialog and the dialog's panes when its popup changes; 0x2800000F sets
// `deviceN`.
struct ColourFake {
  bool on = true;
  int32_t pane = 0;  // the pane's dialog
  uint8_t deviceN = 0;
  std::vector<std::pair<int32_t, int32_t>> messages, getPictureMessages;
};
Fake& Colour();
ColourFake& ColourPaneState();

// 'NMTS', the style manager, ten private codes and its group of ten
// functions: slot 0 (registration, logged "fake NMTS 0") answers whether it
// accepts the caller; the other slots trap.
Fake& StyleManager(bool accepts = true);

// 'VFSp', the host's spell-check service: 14 private codes and a group
// whose word 0 takes an alternative speller's language record (logged
// "fake VFSp 0") and keeps its list in SpellLanguages(); the other words
// trap. SpellBase() is its first code (0 while it is absent).
Fake& SpellService();
std::vector<int16_t>& SpellLanguages();
int32_t SpellBase();

// 'VSXs', the scripting plug-in: ten private codes and a group of twelve
// words (or none, for tests): word 5 takes a plug-in's event records (50
// bytes each) and their count (logged "fake VSXs 5"), word 0 its
// object-handler record (logged "fake VSXs 0"), words 1, 3 and 11 its
// containment entries, properties and event entries (glue/Records/
// Scripting.h; logged "fake VSXs 1", 3, 11); the others trap. What they
// were handed is kept in Scripted(), with the answers they give.
inline constexpr size_t kScriptingEventSize = 50;
struct ScriptingCalls {
  std::vector<uint8_t> events;  // the records as handed, count x 50 bytes
  int32_t eventCount = 0;
  const void* handlers = nullptr;
  std::string handlerPlugin;  // the plug-in that handed the record over
  int32_t answer5 = 0, answer0 = 0;
  // Words 1, 3 and 11: containment entries, (class, property) pairs and
  // event entries as handed, with their answers.
  std::vector<aecontainmentrec> containments;
  std::vector<std::pair<OSType, OSType>> properties;
  std::vector<aeeventhookrec> eventHooks;
  int32_t answer1 = 0, answer3 = 0, answer11 = 0;
};
Fake& Scripting(bool withGroup = true);
ScriptingCalls& Scripted();
// Sends a request through the handler record's event handler (its fourth
// word), with the plug-in that handed it over on the stack; paramErr
// without a record.
int32_t SendScriptingRequest(aerequestrec& request);
// Sends a request to handler word `word` of that record (1 count, 2
// exists, 3 event, 4 create, 6 delete, 7 get and 8 set a property); a get
// fills the request's reply.
int32_t SendObjectRequest(int word, aerequestrec& request);

}  // namespace vfhost::fakes
