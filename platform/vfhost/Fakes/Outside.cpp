// The plug-ins the XML and PDF export plug-ins look up at setup: what they
// find of them is a base code and groups published one after the other. Their
// functions are not called yet: each word traps, naming the fake and its slot.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "carbonlite/MacMemory.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Edits.h"
#include "glue/Records/Filter.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Fakes.h"
#include "vfhost/Model.h"

namespace vfhost::fakes {
namespace {

// Registers a plug-in whose words are all zero. One that already has codes is returned as it is,
// so a repeated call adds no second set of groups, and the codes and groups of the first call
// stay.
Fake& Make(uint32_t id, int32_t codes, int groups, int words) {
  Fake& f = host().addFake(id);
  if (f.plugin().codeRuns.empty()) {
    f.codes(codes);
    for (int g = 0; g < groups; ++g) f.group(std::vector<ADWord>(size_t(words), 0));
  }
  return f;
}

}  // namespace

// Callers fill this set directly: the reference is to the one static set that words 22 and 28 of
// WebTools look in at each call, so an insert shows in the next answer.
std::set<int16_t>& WebDocuments() {
  static std::set<int16_t> docs;
  return docs;
}

// Function 28 of the first group tells web documents from layouts.
Fake& WebTools() {
  Fake& f = host().addFake(FourCC("VLoP"));
  if (f.plugin().codeRuns.empty()) {
    f.codes(4);
    std::vector<ADWord> first(29, 0);
    first[28] = Fake::Word(+[](int16_t doc) -> int32_t { return WebDocuments().count(doc) ? 1 : 0; });
    // Place 22: the same answer for the current document, into a byte.
    first[22] = Fake::Word(+[](uint8_t* answer) {
      if (answer) *answer = WebDocuments().count(model().currentDocument) ? 1 : 0;
    });
    f.group(first);
    // Word 6 of the form group: a box's form-element kind.
    std::vector<ADWord> form(7, 0);
    form[6] = Fake::Word(+[](int32_t box, int16_t* kind) -> int32_t {
      // The count comes first because operator[] alone would add an entry for a box that has none;
      // such a box answers kind 0.
      if (kind) *kind = FormKinds().count(box) ? FormKinds()[box] : int16_t(0);
      return 0;
    });
    f.group(form);
    // Groups are told apart by their order, so two groups of zero words fill places 2 and 3 and
    // the rollover words land in place 4.
    for (int g = 2; g < 4; ++g) f.group(std::vector<ADWord>(4, 0));
    std::vector<ADWord> rollover(4, 0);
    rollover[1] = Fake::Word(+[](int32_t box, uint8_t* is) -> int32_t {
      if (is) *is = RolloverBoxes().count(box) ? 1 : 0;
      return 0;
    });
    f.group(rollover);
  }
  return f;
}
std::set<int32_t>& RolloverBoxes() {
  static std::set<int32_t> boxes;
  return boxes;
}
std::map<int32_t, int16_t>& FormKinds() {
  static std::map<int32_t, int16_t> kinds;
  return kinds;
}
std::set<int32_t>& TableBoxes() {
  static std::set<int32_t> boxes;
  return boxes;
}
uint8_t& OpiByte() {
  static uint8_t b = 0;
  return b;
}
Fake& Opi() {
  Fake& f = host().addFake(FourCC("FOPI"));
  if (f.plugin().codeRuns.empty()) {
    f.codes(4);
    std::vector<ADWord> words(8, 0);
    words[4] = Fake::Word(+[](uint8_t* flag) -> int32_t {
      if (flag) *flag = OpiByte();
      return 0;
    });
    f.group(words);
  }
  return f;
}
HyperlinkData& Hyperlinked() {
  static HyperlinkData d;
  return d;
}
namespace {
// Writes a length byte and then the characters, with no closing zero. A name of 300 characters is
// cut to 255, so the buffer at out needs room for up to 256 bytes.
void PutName(const std::string& n, unsigned char* out) {
  out[0] = uint8_t(n.size() < 255 ? n.size() : 255);
  std::memcpy(out + 1, n.data(), out[0]);
}
}  // namespace
Fake& Hyperlinks(int groups) {
  // With fewer than two groups the words stay zero and nothing answers from Hyperlinked(). The
  // first call decides, since a plug-in that has its codes is not filled again.
  if (groups < 2) return Make(FourCC("HYP\0"), 4, groups, 8);
  Fake& f = host().addFake(FourCC("HYP\0"));
  if (!f.plugin().codeRuns.empty()) return f;
  f.codes(4);
  std::vector<ADWord> first(8, 0), refs(8, 0);
  // An unknown ref or a null out gives -1 and writes nothing; the words of the second group fail
  // in the same way.
  first[2] = Fake::Word(+[](int32_t, int32_t ref, hyperlinkrec* out) -> int32_t {
    auto it = Hyperlinked().records.find(ref);
    if (it == Hyperlinked().records.end() || !out) return -1;
    *out = it->second;
    return 0;
  });
  // The key is the exact pair of box and offset: a link stored at {5, 10} is found for offset 10
  // but not for 11. The other numbers passed in are ignored.
  refs[0] = Fake::Word(+[](int32_t box, int32_t at, int32_t, int32_t, int32_t* ref, int32_t) -> int32_t {
    auto it = Hyperlinked().textLinks.find({box, at});
    if (it == Hyperlinked().textLinks.end() || !ref) return -1;
    *ref = it->second;
    return 0;
  });
  refs[2] = Fake::Word(+[](int32_t box, int32_t at, int32_t, int32_t, unsigned char* name, int32_t) -> int32_t {
    auto it = Hyperlinked().textAnchors.find({box, at});
    if (it == Hyperlinked().textAnchors.end() || !name) return -1;
    PutName(it->second, name);
    return 0;
  });
  refs[5] = Fake::Word(+[](int32_t box, int32_t* ref) -> int32_t {
    auto it = Hyperlinked().boxLinks.find(box);
    if (it == Hyperlinked().boxLinks.end() || !ref) return -1;
    *ref = it->second;
    return 0;
  });
  refs[7] = Fake::Word(+[](int32_t box, unsigned char* name) -> int32_t {
    auto it = Hyperlinked().boxAnchors.find(box);
    if (it == Hyperlinked().boxAnchors.end() || !name) return -1;
    PutName(it->second, name);
    return 0;
  });
  f.group(first);
  f.group(refs);
  return f;
}
Fake& Tables() {
  Fake& f = host().addFake(FourCC("FLTA"));
  if (f.plugin().codeRuns.empty()) {
    f.codes(40);
    std::vector<ADWord> words(39, 0);
    words[10] = Fake::Word(+[](int32_t box, uint8_t* is) -> int32_t {
      if (is) *is = TableBoxes().count(box) ? 1 : 0;
      return 0;
    });
    // A box in no table answers 0. The walk does not stop at a hit, so a box listed under tables 3
    // and 8 answers 8, the later key of the map.
    words[13] = Fake::Word(+[](int32_t box, int32_t* table) -> int32_t {
      if (table) *table = 0;
      for (auto& [t, cells] : TableCells())
        if (table && std::find(cells.begin(), cells.end(), box) != cells.end()) *table = t;
      return 0;
    });
    // Hands out the cells as a fresh NewPtr block that the fake keeps no hold of, so releasing it
    // falls to the caller. Three cells make a block of 12 bytes and a count of 3.
    words[38] = Fake::Word(+[](int32_t table, int16_t* count, int32_t** boxes) -> int32_t {
      if (count) *count = 0;
      if (boxes) *boxes = nullptr;
      auto it = TableCells().find(table);
      // An unknown table is no error: the result is 0, with the count 0 and the pointer null as
      // set above.
      if (it == TableCells().end() || !count || !boxes) return 0;
      *boxes = reinterpret_cast<int32_t*>(NewPtr(Size(it->second.size() * sizeof(int32_t))));
      // The count is written only after this check, so a failed allocation leaves it at 0 beside
      // the null pointer.
      if (!*boxes) return int32_t(memFullErr);
      std::copy(it->second.begin(), it->second.end(), *boxes);
      *count = int16_t(it->second.size());
      return 0;
    });
    f.group(words);
  }
  return f;
}
std::map<int32_t, std::vector<int32_t>>& TableCells() {
  static std::map<int32_t, std::vector<int32_t>> cells;
  return cells;
}
// Replaces a table by a duplicate of its box and returns the duplicate's ref. One event goes out
// while the table is still in the model and one after it has been detached, both inside a single
// undo step.
int32_t TableToText(int32_t table) {
  // Tables() registers the plug-in if nobody has yet, so there is a first code run to take the
  // base from.
  const int32_t base = Tables().plugin().codeRuns.front().first;
  tblTableToTextRec r{};
  r.table = table;
  r.applies = 1;
  // One host step: its undo puts the table back with its placeholders.
  struct Gone {
    std::unique_ptr<Box> box;
    size_t position = 0;
    std::vector<PlaceholderRec> placeholders;
  };
  // Shared, because the undo function is handed over before the box, its position and the
  // placeholders are known; it sees what the lines below fill in.
  auto gone = std::make_shared<Gone>();
  host().beginUndoStep(
      [gone, table] {
        // The box is empty if the step never got as far as detaching it, or if an earlier undo has
        // already moved it back; then nothing is put back twice.
        if (!gone->box) return;
        model().reattachBox(std::move(gone->box), gone->position);
        TableBoxes().insert(table);
        for (const PlaceholderRec& p : gone->placeholders) PlaceholderList().push_back(p);
        gone->placeholders.clear();
      },
      nullptr);
  host().fire(base + 34, &r);
  const int32_t text = host().duplicateBox(table);
  Box* t = model().box(table);
  // Read while the table is still in the model, as text placeholders are matched by this handle. A
  // table without a story matches box placeholders only.
  Handle story = t && t->story ? t->story->text : nullptr;
  auto ofTable = [&](const PlaceholderRec& p) {
    return (p.type == 1 && p.box == table) || (p.type == 4 && story && p.story == story);
  };
  // Copied before the erase below, which would otherwise lose the records the undo puts back.
  for (const PlaceholderRec& p : PlaceholderList())
    if (ofTable(p)) gone->placeholders.push_back(p);
  std::erase_if(PlaceholderList().vec(), ofTable);
  // The position has to be asked for before the box is detached, while the model still lists it.
  gone->position = model().positionOf(table);
  gone->box = model().detachBox(table);
  TableBoxes().erase(table);
  // Both fields are set again because the handlers of the first event got this same record by
  // address and could have changed it.
  r.table = table;
  r.applies = 1;
  host().fire(base + 35, &r);
  host().endUndoStep();
  return text;
}
// The event goes out first, so its handlers still find the cell boxes in the model. For a table
// without an entry the lookup in the loop adds an empty one, which the erase takes away again.
void DeleteTableCells(int32_t table) {
  tblPreDeleteRowsColsRec r{};
  r.table = table;
  host().fire(Tables().plugin().codeRuns.front().first + 32, &r);
  for (int32_t cell : TableCells()[table]) model().removeBox(cell);
  TableCells().erase(table);
}
std::map<int32_t, std::vector<int32_t>>& ArticleBoxes() {
  static std::map<int32_t, std::vector<int32_t>> articles;
  return articles;
}
// Word 0: the box with an index of the article at a list position (0 past
// its end); word 1: the article's number of boxes; word 4: the number of
// articles.
Fake& Articles() {
  Fake& f = host().addFake(FourCC("VLOw"));
  if (f.plugin().codeRuns.empty()) {
    f.codes(2);
    std::vector<ADWord> words(5, 0);
    words[0] = Fake::Word(+[](int32_t article, int32_t index) -> int32_t {
      auto it = ArticleBoxes().find(article);
      // The negative test comes before the cast, which would turn -1 into a huge number. An
      // article of two boxes answers indexes 0 and 1, and 0 from index 2 on.
      if (it == ArticleBoxes().end() || index < 0 || size_t(index) >= it->second.size()) return 0;
      return it->second[size_t(index)];
    });
    words[1] = Fake::Word(+[](int32_t article) -> int32_t {
      auto it = ArticleBoxes().find(article);
      return it == ArticleBoxes().end() ? 0 : int32_t(it->second.size());
    });
    words[4] = Fake::Word(+[]() -> int32_t { return int32_t(ArticleBoxes().size()); });
    f.group(words);
  }
  return f;
}

}  // namespace vfhost::fakes

// 'FCLR' standing in for the colour plug-in's print profiles pane.
namespace vfhost::fakes {
namespace {

constexpr int32_t kColourPaneResource = 29500;

ColourFake& ColourState() {
  static ColourFake s;
  return s;
}

// The first code of the registered plug-in, or 0 while it is absent or has no codes. It is looked
// up at each call because ColourAddTabs is a plain function and cannot capture the base Colour()
// got.
int32_t ColourBase() {
  for (auto& p : host().plugins())
    if (p->id == FourCC("FCLR") && !p->codeRuns.empty()) return p->codeRuns.front().first;
  return 0;
}

// The pane: one popup (item 1); a choice in it is an output profile change,
// announced to the dialog as the print profiles pane announces one.
int32_t ColourPane(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  ColourFake& s = ColourState();
  // Logged before any branch, so messages the pane does not handle are recorded too.
  s.messages.emplace_back(r->message, int32_t(r->value));
  Dialog* d = dialogs().current();
  if (r->message == kDlgCreate) {
    if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) {
      c->resourceid = kColourPaneResource;
      c->kind = 2;
    }
    s.pane = d ? d->id : 0;
  } else if (r->message == kDlgDeclare && d && d->item(1)) {
    d->item(1)->list = d->item(1)->popup = true;
  } else if (r->message == 0x2800000F) {
    // Only the low byte is kept: a value of 0x101 is stored as 1. The early return leaves the
    // result field as it came.
    s.deviceN = uint8_t(r->value & 0xFF);
    return 0;  // not handled
  } else if (r->message == kDlgItem && r->item == 1 && d && d->parentDialog) {
    // The owning dialog hears of the change before its panes do. A pane without a parent dialog
    // announces nothing.
    if (Dialog* owner = dialogs().find(d->parentDialog)) {
      dialogs().send(*owner, 0x28000008, 0, 0);
      for (Dialog* pane : dialogs().panesOf(*owner)) dialogs().send(*pane, 0x28000008, 0, 0);
    }
  }
  // Messages that match no branch above also end here and count as handled.
  r->result = 1;
  return 0;
}

// Only records the message; unlike ColourPane it leaves the result field alone.
int32_t ColourGetPicture(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  ColourState().getPictureMessages.emplace_back(r->message, int32_t(r->value));
  return 0;
}

// Print dialog add-tabs: the pane goes to the record's tab control.
int32_t ColourAddTabs(void* record) {
  auto* r = static_cast<adgenericaddtabrec*>(record);
  // While the switch is off no tab is added, in step with word 0, which then answers 0.
  if (!ColourState().on) return 0;
  dialogs().addPane(ADWord(r->dialog), ColourBase() + 7, 0);
  return 0;
}

}  // namespace

Fake& Colour() {
  Fake& f = host().addFake(FourCC("FCLR"));
  if (f.plugin().codeRuns.empty()) {
    const int32_t base = f.codes(20);
    std::vector<ADWord> group(8, 0);
    group[0] = Fake::Word(+[]() -> uint8_t { return ColourState().on ? 1 : 0; });
    f.group(group);
    // 234 is a code as it stands, whereas the next two are counted from the plug-in's own base;
    // base + 7 must match the code ColourAddTabs passes to addPane.
    f.on(234, &ColourAddTabs);
    f.on(base + 7, &ColourPane);
    f.on(base + 8, &ColourGetPicture);
  }
  return f;
}

ColourFake& ColourPaneState() { return ColourState(); }

}  // namespace vfhost::fakes
